// ROC on the frame: the look-back of N counted bars, a skipped close, the signal base's value,
// edits clamped to 5..250, and the default reference addresses.
#include <gtest/gtest.h>

#include "charts/series/oscillators/rows/osc_roc.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/text.h"

using namespace oscfix;

TEST(OscRowRoc, LooksBackNCountedBars) {
  Rig g(OscRow_ROC());
  g.Recalc();
  ASSERT_NE(nullptr, g.Label());
  g.Label()->SetParam(0, 2);  // as a stored value: the kernel takes it
  g.Closes({10, 15, 0, 20, 10, 5});
  g.Recalc();
  EXPECT_EQ(0.0, g.At(0)->v[kRocLine]);
  EXPECT_NEAR(50, g.At(1)->v[kRocLine], 1e-12);   // fewer bars: against the first close
  EXPECT_EQ(M, g.At(2)->v[kRocLine]);
  EXPECT_NEAR(100, g.At(3)->v[kRocLine], 1e-12);  // doubled over two counted bars
  EXPECT_NEAR(-33.333333333333, g.At(4)->v[kRocLine], 1e-9);
  EXPECT_NEAR(-75, g.At(5)->v[kRocLine], 1e-12);
  // The signal base's value follows the rate.
  EXPECT_NEAR(-75, g.At(5)->calc, 1e-12);
  auto* series = static_cast<GraphDSeriesOscSignal*>(g.s);
  const auto lines = series->LegendLines(g.At(3), 1, 0);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(L"ROC", lines[0]);
  EXPECT_EQ(L"ROC: 100.00", lines[1]);
  EXPECT_EQ(L"ROC:", series->LegendLines(g.At(2), 1, 0)[1]);
  EXPECT_EQ(2, g.s->GetParam_i(L"ROCperiods"));
  EXPECT_NE(std::wstring::npos, g.Label()->CaptionText().find(L"(2)")) << g.Label()->CaptionText();
  EXPECT_NE(std::wstring::npos, g.Label()->CaptionText().find(L"%")) << g.Label()->CaptionText();
}

TEST(OscRowRoc, EditsClampToFiveTo250) {
  Rig g(OscRow_ROC());
  g.Recalc();
  struct Case {
    std::int32_t edit, want;
  } cases[] = {{1, 5}, {300, 250}, {12, 12}};
  for (const Case& c : cases) {
    g.Label()->UpdateGridProps(Marked(OscRow_ROC(), L"PeriodsROC", I32(c.edit)), 0);
    EXPECT_EQ(c.want, g.s->GetParam_i(L"ROCperiods")) << c.edit;
  }
}

TEST(OscRowRoc, ReferenceAddressesStartWithDefaultsAndKeepStoredOnes) {
  {
    Rig g(OscRow_ROC());
    QevmsgField refs = g.s->CreateGridProps_OHLCvRefURLs(nullptr, L"ROC");
    ASSERT_FALSE(refs.IsVoid());
    EXPECT_STREQ(kRocWikiUrl, refs.SelectItem(L"Wiki").c_wstr());
    EXPECT_STREQ(kRocVideoUrl, refs.SelectItem(L"UTube1").c_wstr());
  }
  QevmsgField stored(L"Chart");
  {
    Rig g(OscRow_ROC());
    g.s->CreateGridProps_OHLCvRefURLs(nullptr, L"ROC").SelectItem(L"Wiki").SetData(QevmsgData(L"https://example.org/roc"));
    stored = g.chart;
  }
  Rig again(OscRow_ROC(), stored);
  QevmsgField refs = again.s->CreateGridProps_OHLCvRefURLs(nullptr, L"ROC");
  EXPECT_STREQ(L"https://example.org/roc", refs.SelectItem(L"Wiki").c_wstr());
}
