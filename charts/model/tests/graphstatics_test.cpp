// The library statics and the pattern-object root.
#include <gtest/gtest.h>

#include <cfloat>
#include <utility>
#include <vector>

#include "charts/model/graphstatics.h"
#include "charts/model/graphsvrdseriesob.h"
#include "platform/oledate.h"

namespace {

// The point buffer has its full size before use: 2024 zeroed points with a count of 0, so index
// 2023 is the last one.
TEST(ChartStatics, InPlaceBeforeTheFirstChartObject) {
  const zcharts::ChartStatics& s = zcharts::Statics();
  EXPECT_EQ(2024u, s.polyline.points.size());
  EXPECT_EQ(0u, s.polyline.count);
  EXPECT_EQ(plat::Point{}, s.polyline.points[2023]);
  // OLE dates count days from 30 December 1899, so the last day of 1899 is 1.0 and not 0.
  double lastDay1899 = 0;
  ASSERT_TRUE(plat::ole_from_parts(1899, 12, 31, 0, 0, 0, lastDay1899));
  EXPECT_EQ(lastDay1899, s.baseDate);
  EXPECT_EQ(&s, &zcharts::Statics());
}

TEST(ChartStatics, AColourMapIsFilledByTheFirstLabelOfItsKindOnly) {
  zcharts::PeriodColourMap16 map;
  const std::vector<std::pair<std::int16_t, COLORREF>> first{{20, RGB(255, 0, 0)}, {50, RGB(0, 0, 255)}};
  const std::vector<std::pair<std::int16_t, COLORREF>> second{{20, RGB(0, 255, 0)}};
  EXPECT_TRUE(zcharts::FillColourMapOnce(map, first));
  // A map that already has entries refuses a second fill: key 20 stays red and the size stays 2,
  // with no merging of the new pair.
  EXPECT_FALSE(zcharts::FillColourMapOnce(map, second));
  EXPECT_EQ(2u, map.size());
  EXPECT_EQ(RGB(255, 0, 0), map.at(20));
}

TEST(GraphsvrDSeriesob, TheBaseAnswersMissingValuesForEveryName) {
  GraphsvrDSeriesob ob;
  for (const std::wstring name : {L"", L"Target", L"XA"}) {
    EXPECT_EQ(-DBL_MAX, ob.GetValue_d(name));
    // The hexadecimal literal is unsigned; the cast turns it into the smallest 32-bit integer, the
    // whole-number counterpart of -DBL_MAX.
    EXPECT_EQ(std::int32_t(0x80000000u), ob.GetValue_i(name));
    EXPECT_EQ(0, ob.GetValue_b(name));
    EXPECT_TRUE(ob.GetValue_s(name).empty());
    EXPECT_EQ(-DBL_MAX, ob.GetParam_d(name));
    EXPECT_EQ(std::int32_t(0x80000000u), ob.GetParam_i(name));
  }
  EXPECT_TRUE(ob.PythonSerialise().empty());
  EXPECT_EQ(nullptr, ob.GetParentObject());
}

}  // namespace
