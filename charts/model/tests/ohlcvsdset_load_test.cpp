/*
 * Checks how the two kinds of data set hand their records to a chart series. A recording series
 * stands in as the target and notes the arguments of each append, so that a load can be compared
 * field by field with what was put into the set. The price load replaces whatever the series held,
 * passes the bars on in list order, ties the series to the set and flags its data for
 * recalculation. The point-and-figure load just empties the series and flags it. Objects are
 * reference counted, and the tests hold theirs through smart pointers that release.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "charts/model/ohlcvsdset.h"
#include "charts/series/base/graphdseries.h"

namespace {

// Keeps every bar handed to it, with the fields the base item has no room for.
class RecordingSeries : public GraphDSeries {
 public:
  RecordingSeries() : GraphDSeries(L"Rec", 1, 1, 1) {}
  struct Bar {
    double date;
    wchar_t letter;
    double open, high, low, close, volume, shorts;
    std::int32_t flag;
  };
  // Notes the arguments first, then adds a plain item with just the date, so that the item count
  // of the base class grows as it would with a real series.
  void AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close, double volume,
                    double shorts, std::int32_t flag) override {
    bars.push_back({date, unit, open, high, low, close, volume, shorts, flag});
    auto it = std::make_unique<GraphDSet>();
    it->date = date;
    AddItem(std::move(it));
  }
  std::vector<Bar> bars;
};

// Deleter that gives back one reference in place of deleting, so an object also held elsewhere
// lives on.
struct Owned {
  void operator()(GraphObject* o) const { o->Release(); }
};

}  // namespace

TEST(DataSetLoad, FillsTheSeriesInListOrderAndMarksIt) {
  struct Case {
    const char* name;
    int records;   // appended out of date order on purpose: the list order is what counts
    int stale;     // items the series held before the load
  };
  const Case cases[] = {{"empty set empties the series", 0, 2}, {"one bar", 1, 0}, {"several over stale", 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<GraphOHLCvsDSet, Owned> set(GraphOHLCvsDSet::Factory(L"Set"));
    // Each field gets a value of its own, so swapped arguments show up: bar 1 is weekly, dated
    // 45009, with open 2, high 3, low 1.5, close 2.5, volume 100, shorts 7 and flag 1.
    for (int i = 0; i < c.records; ++i)
      set->AppendOHLCvsDSet(45010 - i, i % 2 ? L'W' : L'D', 1 + i, 2 + i, 0.5 + i, 1.5 + i, 100 * i, 7 * i, i);
    std::unique_ptr<RecordingSeries, Owned> s(new RecordingSeries);
    for (int i = 0; i < c.stale; ++i) s->AppendOHLCvs(40000 + i, L'D', 1, 1, 1, 1, 1, 0, 0);
    // Drops the notes of the stale appends but leaves the items in the series, so the load still
    // has something to remove.
    s->bars.clear();
    // Starting from an empty mask shows that the data flag found later was set by the load.
    s->SetRecalcMask(0, 0xFFFFFFFF);

    ASSERT_EQ(s.get(), set->LoadOHLCvsDSet_NLR(s.get()));
    EXPECT_EQ(set.get(), s->GetOHLCvsDSet());
    ASSERT_EQ(static_cast<std::size_t>(c.records), s->bars.size());
    EXPECT_EQ(c.records, s->GetCount_());
    for (int i = 0; i < c.records; ++i) {
      const auto& b = s->bars[static_cast<std::size_t>(i)];
      EXPECT_EQ(45010 - i, b.date);
      EXPECT_EQ(i % 2 ? L'W' : L'D', b.letter);
      EXPECT_EQ(1 + i, b.open);
      EXPECT_EQ(2 + i, b.high);
      EXPECT_EQ(0.5 + i, b.low);
      EXPECT_EQ(1.5 + i, b.close);
      EXPECT_EQ(100 * i, b.volume);
      EXPECT_EQ(7 * i, b.shorts);
      EXPECT_EQ(i, b.flag);
    }
    EXPECT_EQ(SERIES_RECALC_DATA, s->GetRecalcMask() & SERIES_RECALC_DATA);
    s.reset();  // the series' reference goes back; ours keeps the set alive
    EXPECT_EQ(c.records, static_cast<int>(set->GetOHLCvsDataset()->GetCount()));
  }
  std::unique_ptr<GraphOHLCvsDSet, Owned> set(GraphOHLCvsDSet::Factory(L"Set"));
  EXPECT_EQ(nullptr, set->LoadOHLCvsDSet_NLR(nullptr));
}

TEST(DataSetLoad, PointAndFigureLoadOnlyEmptiesAndMarks) {
  std::unique_ptr<GraphPFigureDSet, Owned> set(GraphPFigureDSet::Factory(L"PF"));
  EXPECT_EQ(nullptr, set->LoadPFigureDSet(nullptr));
  // The set is given a record, so an empty series afterwards is the doing of the load and not of
  // an empty source.
  set->AppendPFigureDSet(45000, L'D', 1, 2, 0.5, 1.5, 10, 0, 0);
  for (int stale : {0, 3}) {
    SCOPED_TRACE(stale);
    std::unique_ptr<RecordingSeries, Owned> s(new RecordingSeries);
    for (int i = 0; i < stale; ++i) s->AppendOHLCvs(40000 + i, L'D', 1, 1, 1, 1, 1, 0, 0);
    s->bars.clear();
    s->SetRecalcMask(0, 0xFFFFFFFF);
    ASSERT_EQ(s.get(), set->LoadPFigureDSet(s.get()));
    EXPECT_EQ(0, s->GetCount_());
    EXPECT_TRUE(s->bars.empty());
    // Unlike the price load, the series gets no link to the set it was loaded from.
    EXPECT_EQ(nullptr, s->GetOHLCvsDSet());
    EXPECT_EQ(SERIES_RECALC_DATA, s->GetRecalcMask() & SERIES_RECALC_DATA);
  }
}
