/*
 * Exercises the series base class through a small fake series that records which units are
 * recomputed and takes each item's close as its value. Tests fill it with bars, raise the data bit
 * and call RecalcDSet before they read ranges, since the ranges are set in that pass. The drawing
 * tests replay calls into a recording canvas and check the coordinates that arrive there. The
 * line-drawing functions are static and keep points between calls, so their test resets them
 * before and after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "charts/model/ohlcvsdset.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/tests/series_fixture.h"
#include "platform/canvas.h"

namespace {

constexpr double M = GDSET_MISSING;

// Items carry the close as their value; a unit's range is its lowest and highest close.
class FakeSeries : public GraphDSeries {
 public:
  FakeSeries() : GraphDSeries(L"Fake", 1, 1, 1) { m_strType = L"Fake"; }
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override {
    auto it = std::make_unique<GraphDSet>();
    it->x = it->date = date;
    it->open = open, it->high = high, it->low = low, it->close = close, it->volume = volume;
    it->value = close;
    it->nPUnits = static_cast<std::uint8_t>(PUnitsFromLetter(unit));
    // -1 marks an item as not drawn yet; the column lookup test relies on this for the bars it
    // never places.
    it->xDevice = -1;
    AddItem(std::move(it));
  }
  void RecalcDSetPUnits(int unit) override {
    order.push_back(unit);
    // M doubles as the mark for no value yet, so a unit without items ends with M for both limits.
    double lo = M, hi = M;
    ForEachOfUnit(unit, [&](const GraphDSet* it) {
      if (lo == M || it->value < lo) lo = it->value;
      if (hi == M || it->value > hi) hi = it->value;
    });
    SetUnitRange(unit, lo, hi);
  }
  // A flat bar, all four prices equal to the close, for tests that only need a value.
  void Add(double date, wchar_t unit, double close) { AppendOHLCv(date, unit, close, close, close, close, 100); }
  std::vector<int> order;
};

GraphDSet* Item(FakeSeries& s, std::size_t i) { return s.GetGraphDSet()[i]; }

}  // namespace

using SeriesRecalc = StackSinkTest;

TEST_F(SeriesRecalc, RecomputesUnitsOneToFiveAndPostsOnce) {
  auto* s = new FakeSeries;
  hub.RegisterTarget(s, 0);
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Set");
  set->AppendOHLCvsDSet(45000, L'D', 1, 2, 0.5, 1.5, 10, 0, 0);
  set->AppendOHLCvsDSet(45000, L'W', 1, 2, 0.5, 1.8, 10, 0, 0);
  s->AttachOHLCvsDSet(set);
  // Drops the test's own reference from Factory; the series goes on using the set it was attached
  // to.
  set->Release();
  EXPECT_EQ(2, s->GetCount_());
  EXPECT_EQ(SERIES_RECALC_DATA, s->GetRecalcMask() & 0x102);  // 0x102 filtered to the data bit

  ASSERT_EQ(1, s->RecalcDSet());
  // Unit 0 is absent from the pass although SetRecalcMask names no unit.
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), s->order);
  EXPECT_EQ(0u, s->GetRecalcMask() & SERIES_RECALC_DATA);
  EXPECT_EQ(0, s->RecalcDSet());  // nothing pending
  // The notice is posted, not sent directly, so the sink counts it only after the queue has been
  // pumped.
  Pump();
  EXPECT_EQ(1, Count(SINK_SERIES_RECALCULATED));

  // A negated data bit: nothing recomputed, and the bit is gone afterwards.
  s->order.clear();
  s->SetNegateMask(SERIES_RECALC_DATA, 0);
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  EXPECT_EQ(0, s->RecalcDSet());
  EXPECT_TRUE(s->order.empty());
  // Lifting the negation does not bring the request back: RecalcDSet has already used up the bit.
  s->SetNegateMask(0, SERIES_RECALC_DATA);
  EXPECT_EQ(0u, s->GetRecalcMask() & SERIES_RECALC_DATA);
  Pump();
  // Still 1, the notice of the first pass: a negated recalculation posts nothing.
  EXPECT_EQ(1, Count(SINK_SERIES_RECALCULATED));
  hub.RemoveTarget(s);
  s->Release();
}

TEST(SeriesMask, OnlyTheDataBitIsRaisedOthersClear) {
  struct Row {
    DWORD before, set, clear, after;
  } rows[] = {
      {0, 0x102, 0, 0x2}, {0, 0x4000, 0, 0}, {0x100, 0, 0x100, 0}, {0x2, 0, 0x2, 0}, {0, 0xFFFFFFFF, 0, 0x2},
  };
  for (const Row& r : rows) {
    FakeSeries s;
    // The qualified call goes round the series' own SetRecalcMask, so the starting bits can
    // include ones, such as 0x100, that it would filter out.
    s.GraphObject::SetRecalcMask(r.before, 0);
    s.SetRecalcMask(r.set, r.clear);
    // Bit 0 is left out of the comparison, so its state cannot fail a row.
    EXPECT_EQ(r.after, s.GetRecalcMask() & 0xFFFFFFFE) << std::hex << r.set << " " << r.clear;
  }
}

TEST(SeriesItems, ABarAppendedAndRecalculatedChangesItsPlaceOnwardsUnlessPassesWriteValues) {
  // Copies of the dates and values (a fitted curve's) read again from the place the list names:
  // after a new bar and a recalculation, the new bar alone when the passes leave values alone,
  // everything when they write them.
  struct KeepingSeries : FakeSeries {
    bool PassesWriteValues() const override { return false; }
  };
  FakeSeries writing;
  KeepingSeries keeping;
  // The cast gives both pointers one type, which the braced list needs for its element type to be
  // deduced.
  for (FakeSeries* s : {&writing, static_cast<FakeSeries*>(&keeping)}) {
    const bool writes = s->PassesWriteValues();
    SCOPED_TRACE(writes);
    for (int i = 0; i < 4; ++i) s->Add(45000 + i, L'D', 10 + i);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    // Taken after the first pass, so that only later changes count against it.
    const GraphDSetList::Stamp stamp = s->GetGraphDSet().ChangeStamp();
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    // Nothing was added since the stamp, so 4, the list's length, means no item changed; 0 means
    // everything has to be read again.
    EXPECT_EQ(writes ? 0u : 4u, s->GetGraphDSet().ChangedFrom(stamp));
    s->Add(45004, L'D', 20);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    // The list now holds five items and the same 4 names the new bar's index, the only place that
    // needs reading.
    EXPECT_EQ(writes ? 0u : 4u, s->GetGraphDSet().ChangedFrom(stamp));
  }
}

TEST(SeriesUnits, OutOfRangeUnitsChangeNothing) {
  FakeSeries s;
  s.Add(45000, L'D', 10);
  s.SetRecalcMask(SERIES_RECALC_DATA, 0);
  s.RecalcDSet();
  s.SetPUnits(5);
  // The values just below and just above the valid range 0 to 5, and one far outside it.
  for (int u : {-1, 6, 99}) {
    SCOPED_TRACE(u);
    EXPECT_EQ(5, s.SetPUnits(u));
    EXPECT_EQ(M, s.ValueYmin(u));
    EXPECT_EQ(M, s.ValueYmax(u));
    EXPECT_EQ(GDSET_NOINT, s.GetDSetprecision(u));
    EXPECT_EQ(-1, s.GetBarCount(u));
    EXPECT_EQ(0, s.RecalcDSet_Precision(u).decimals);
    EXPECT_EQ(M, s.GetValue_d(L"Close", u, 0));
    EXPECT_EQ(nullptr, s.CA_SelectDSet(u, 0));
    EXPECT_EQ(0.0, s.PYCB_Rewind(static_cast<EPUnits>(u)));
    // Starts with one entry, so the check shows that the call empties the vector even for a bad
    // unit.
    std::vector<GraphDSet*> v{nullptr};
    s.GetGraphDSetVector(u, v);
    EXPECT_TRUE(v.empty());
    s.RecalcDSet_Signals(u);
  }
  // The valid unit keeps its range and its bar after all the rejected calls.
  EXPECT_EQ(10.0, s.ValueYmin(5));
  EXPECT_EQ(1, s.GetBarCount(0));
}

TEST(SeriesUnits, SetPUnitsFlagsOnlyOnChange) {
  FakeSeries s;
  s.Add(45000, L'D', 10);
  s.Add(45000, L'W', 20);
  s.SetRecalcMask(SERIES_RECALC_DATA, 0);
  s.RecalcDSet();
  // Letter W is unit 4 and D is unit 5, so the current maximum has to move from 20 to 10 with the
  // unit.
  EXPECT_EQ(4, s.SetPUnits(4));
  EXPECT_EQ(20.0, s.CurrentYmax());
  EXPECT_EQ(5, s.SetPUnits(5));
  EXPECT_EQ(10.0, s.CurrentYmax());
  // Unit 0 answers 1 although the list holds two items, so it is not a count of the whole list.
  EXPECT_EQ(1, s.GetBarCount(0));
  EXPECT_EQ(1, s.GetBarCount(4));
}

TEST(SeriesLookups, DatesAndColumns) {
  FakeSeries s;
  // Daily bars on 10, 11, 12, 15 with a weekly bar between them that lookups must pass over.
  s.Add(10, L'D', 1);
  s.Add(11, L'D', 2);
  s.Add(11, L'W', 9);
  s.Add(12, L'D', 3);
  s.Add(15, L'D', 4);
  s.SetPUnits(5);
  struct DateRow {
    double date;
    // The lookup gives the latest bar at or before the date, 11.5 finding the bar of 11 and 14
    // that of 12; a date before the first bar gives the first.
    double expectClose;
  } dates[] = {{5, 1}, {10, 1}, {11.5, 2}, {12, 3}, {14, 3}, {99, 4}};
  for (const DateRow& r : dates) {
    GraphDSet* it = s.Date2DSetItem(r.date);
    ASSERT_NE(nullptr, it) << r.date;
    EXPECT_EQ(r.expectClose, it->close) << r.date;
  }
  // Drawn at 100, 110, (weekly never drawn), 120, and the last never drawn either.
  Item(s, 0)->xDevice = 100;
  Item(s, 1)->xDevice = 110;
  Item(s, 3)->xDevice = 120;
  // half = (6 + 1 + 1) / 2 = 4
  struct ColRow {
    int x;
    // A bar owns the columns up to its own plus 4: 104 still belongs to the bar at 100, and 105
    // goes to the next. Past 124 comes the last bar, which has no column yet.
    double expectClose;
  } cols[] = {{0, 1}, {104, 1}, {105, 2}, {114, 2}, {115, 3}, {124, 3}, {125, 4}, {5000, 4}};
  for (const ColRow& r : cols) {
    GraphDSet* it = s.Client2DSetItem(r.x);
    ASSERT_NE(nullptr, it) << r.x;
    EXPECT_EQ(r.expectClose, it->close) << r.x;
  }
  // No bar has unit 3, so the lookups find nothing instead of falling back to another unit.
  s.SetPUnits(3);
  EXPECT_EQ(nullptr, s.Date2DSetItem(11));
  EXPECT_EQ(nullptr, s.Client2DSetItem(0));
  EXPECT_EQ(nullptr, s.GetLastDSet());
}

TEST(SeriesLookups, LastValueByKeywordPrefix) {
  FakeSeries s;
  // The earlier daily bar and the weekly bar carry different prices, so an answer taken from the
  // wrong bar shows up in the rows below.
  s.AppendOHLCv(44999, L'D', 1, 3, 0.5, 2, 7);
  s.AppendOHLCv(45000, L'D', 10, 30, 5, 20, 70);
  s.AppendOHLCv(45000, L'W', 11, 31, 6, 21, 71);
  s.SetPUnits(5);
  // A name matches when it is a prefix of a keyword, ignoring case; null and empty names mean the
  // close. CLOSEX is longer than its keyword and matches nothing.
  struct Row {
    const wchar_t* name;
    double expect;
  } rows[] = {{nullptr, 20}, {L"", 20},   {L"c", 20},     {L"CLOSE", 20}, {L"close", 20}, {L"PR", 20},
              {L"l", 5},     {L"low", 5}, {L"O", 10},     {L"hi", 30},    {L"D", 45000},  {L"CLOSEX", M},
              {L"x", M}};
  for (const Row& r : rows) EXPECT_EQ(r.expect, s.GetLastValue(r.name)) << (r.name ? "" : "null");
  s.SetPUnits(3);
  EXPECT_EQ(M, s.GetLastValue(L"C"));
}

TEST(SeriesValues, UnknownNamesAndSignalSwitches) {
  FakeSeries s;
  s.Add(45000, L'D', 10);
  EXPECT_EQ(10.0, s.GetValue_d(L"price", 5, 0));
  EXPECT_EQ(45000.0, s.GetValue_d(L"Date", 5, 0));
  EXPECT_EQ(M, s.GetValue_d(L"Nope", 5, 0));
  EXPECT_EQ(GDSET_NOINT, s.GetValue_i(L"Nope", 5, 0));
  // The date can be read as a value, as above, yet does not count as a valid item.
  EXPECT_EQ(0, s.isValidItem(L"date"));
  EXPECT_NE(0, s.isValidItem(L"Close"));
  // The switch is stored as 1 whatever nonzero number comes in, here 5.
  EXPECT_EQ(1, s.SetConfig_i(L"SignalBUY", 5));
  EXPECT_EQ(1, s.GetBuySignals());
  // A missing lower limit is stored as 0.
  s.SetLimitEA(M, 45001);
  EXPECT_EQ(0.0, s.GetLimitEAFrom());
  EXPECT_EQ(45001.0, s.GetLimitEATo());
  // Signal removal by unit: unit 0 records always go, others only for their unit.
  s.BuySignalList() = {{0}, {5}, {4}};
  s.RecalcDSet_Signals(5);
  ASSERT_EQ(1u, s.BuySignalList().size());
  EXPECT_EQ(4, s.BuySignalList()[0].nPUnits);
}

// --- drawing ---------------------------------------------------------------------------------

namespace {
std::vector<plat::CanvasCall> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<plat::CanvasCall> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(c);
  return out;
}
}  // namespace

TEST(SeriesDrawing, LongLinesJoinAcrossTheBatchSeam) {
  plat::RecordingCanvas rc(4000, 100);
  plat::Graphics gr(rc);
  plat::GpPen pen;
  GraphDSeries::DoDrawLineReset();
  // One point more than a batch of 2,024 holds, so the final flush has to draw a second piece.
  for (int i = 0; i < 2025; ++i) GraphDSeries::DoDrawLine(gr, pen, i, i % 50);
  GraphDSeries::DoDrawLineFlush(gr, pen, 1);
  const auto lines = Calls(rc, "gp.DrawLines");
  ASSERT_EQ(2u, lines.size());
  // Three leading arguments, then an x and a y for each point.
  EXPECT_EQ(3 + 2 * 2024u, lines[0].args.size());
  // The second piece starts at the 2,024th point and goes on to the 2,025th.
  ASSERT_EQ(3 + 2 * 2u, lines[1].args.size());
  EXPECT_EQ(2023, lines[1].args[3]);
  EXPECT_EQ(2024, lines[1].args[5]);

  // A flush without reset keeps the last point; one point alone is dropped.
  rc.clearCalls();
  GraphDSeries::DoDrawLine(gr, pen, 1, 1);
  EXPECT_EQ(0, GraphDSeries::DoDrawLineFlush(gr, pen, 0));
  // The count is 1, not 2: the flush before it dropped the lone point.
  EXPECT_EQ(1u, GraphDSeries::DoDrawLine(gr, pen, 2, 2));
  GraphDSeries::DoDrawLineReset();
}

TEST(SeriesDrawing, SignalMarkersOnlyWhereLinesCross) {
  FakeSeries s;
  s.SetPUnits(5);
  // Ten pixels to each unit in both directions, with value 0 at the bottom row, 1000.
  LinearSeriesAxes axes(0, 100, 0, 100, 0, 0, 1000, 1000);
  s.SetAxisMap(&axes);
  s.SetBuySignals(1);
  // In the first record one line runs from 0 to 10 and the other from 10 to 0 between dates 10 and
  // 20. They meet at date 15, value 5, which is pixel 150, 950. In the second both lines rise by 5
  // and never meet.
  s.BuySignalList() = {
      {5, 10, 0, 10, 20, 10, 0},   // crossing lines: one marker
      {5, 10, 0, 10, 20, 5, 15},   // parallel: none
  };
  // The same crossing as the first buy record, so only the switch can keep it from being drawn.
  s.SellSignalList() = {{5, 10, 0, 10, 20, 10, 0}};  // sell switch off: none
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  s.DoDraw_Signals(&rc, gr);
  const auto circles = Calls(rc, "gp.DrawEllipse");
  ASSERT_EQ(1u, circles.size());
  // centre (150 + 4, 950), radius 8
  EXPECT_EQ(154 - 8, circles[0].args[0]);
  EXPECT_EQ(950 - 8, circles[0].args[1]);
}

TEST(SeriesDrawing, LegendAtTheFarRightOpensLeftAndUndoesOnce) {
  FakeSeries s;
  s.SetObjectRect(RECT{0, 0, 400, 200});
  plat::RecordingCanvas rc(400, 200);
  const CPoint c = s.AllocLegend(&rc, CPoint{395, 20}, SLegendSize{100, 40});
  EXPECT_EQ(395 - 100, c.x);  // opened left of the point
  EXPECT_EQ(60, c.y);         // above the centre: opened downwards
  // Starting at 150, a width of 300 would reach 450 in a box 400 wide. The point lies below the
  // centre, so the legend opens upwards.
  const CPoint edge = s.AllocLegend(&rc, CPoint{150, 195}, SLegendSize{300, 40});
  EXPECT_EQ(400 - 150, edge.x);  // opened right past the edge, pulled back inside
  EXPECT_EQ(195 - 40, edge.y);
  rc.clearCalls();
  s.UndoLegend(&rc);
  // The second call finds nothing left to restore, which the single PasteRect confirms.
  s.UndoLegend(&rc);
  EXPECT_EQ(1u, Calls(rc, "PasteRect").size());
}
