/*
 * Checks the index series and its label from appended bars through to recorded drawing calls. The
 * Rig puts one series on a form with linear axes, Daily adds bars, Recalc recomputes them and
 * Paint draws onto a recording canvas whose calls are then counted by operation name. Bars must be
 * recalculated before a paint, and the tests fetch the label only after a recalculation. The
 * remaining tests use bare series to check the stored settings and the weekend filter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/model/graphform.h"
#include "charts/series/price/graphdseriesindex.h"
#include "platform/canvas.h"

namespace {

constexpr double M = GDSET_MISSING;
constexpr double kMon = 45292;  // Monday 1 January 2024

std::vector<plat::CanvasCall> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<plat::CanvasCall> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(c);
  return out;
}

// Builds an edit for the label's UpdateGridProps: a 32-bit unsigned item that carries the
// $LabelOHLCv attribute. The tests below expect 1 back for such an item.
QevmsgField Marked(const wchar_t* name, std::uint32_t v) {
  QevmsgField f(name, QevmsgData(&v, sizeof v, hvx::kUInt32));
  f.r_Attr().DeclareItem(L"$LabelOHLCv", QevmsgData(L"", hvx::kWText2));
  return f;
}

// An index on a pane: one day ten pixels, one point ten pixels.
struct Rig {
  // The members declared below are initialised before this body runs, so chart and axes are ready
  // for use here. The form gets its settings first, since the series is then given that form as
  // its root, and the series has axes and settings before it is attached.
  explicit Rig(std::int32_t style = DSINDEX_LINE, const wchar_t* tag = L"Adjacent-1") {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    s = new GraphDSeriesIndex(tag, static_cast<DrawStyleIndex_e>(style));
    s->SetasOverlay(1);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", tag);
    // The parameter hides the member of the same name, hence this->. The copy is kept because the
    // destructor needs the tag to find the series on the form.
    this->tag = tag;
  }
  // The rig gives up its own reference to the series, then the form drops the series by tag, and
  // the form goes last. The series pointer is not used after the first step.
  ~Rig() {
    s->Release();
    form->RemoveDSeries(tag.c_str());
    form->Release();
  }
  // The weekday counts from Monday and must stay within 0 to 4: 5 and 6 would fall on a weekend,
  // where the series drops daily bars. One close serves as open, high, low and close.
  void Daily(std::size_t weekday, double close) { s->AppendOHLCv(kMon + weekday, L'D', close, close, close, close, 1); }
  // Marks the data stale before recomputing, then selects the chart's unit: 5 is daily, and the
  // weekly test passes 4.
  void Recalc(int unit = 5) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(unit);
  }
  // Earlier calls are cleared so that a count after Paint covers that one paint only.
  void Paint() {
    rc.clearCalls();
    s->DoDraw(&rc, gr);
  }
  std::wstring tag;
  QevmsgField chart{L"Chart"};
  LinearSeriesAxes axes{kMon, kMon + 100, 0, 100, 0, 0, 1000, 1000};
  GraphForm* form;
  GraphDSeriesIndex* s;
  plat::RecordingCanvas rc{1000, 1000};
  // Draws through rc, so it must stay declared after it.
  plat::Graphics gr{rc};
};

}  // namespace

// The tree is filled before the series exists, as a stored one would be. CreateGridProps must take
// up the existing DSeriesIndex node, remove the three old children and leave other children alone.
TEST(IndexSeries, SettingsNodeDropsThePriceNodesOfOlderTrees) {
  QevmsgField chart(L"Chart");
  QevmsgField node = chart.DeclareItem(L"DSeriesIndex", QevmsgData(L"", hvx::kWText2));
  for (const wchar_t* old : {L"Price", L"DSeriesCandles", L"DSeriesPercent"}) node.DeclareItem(old);
  node.DeclareItem(L"Kept");
  auto* s = new GraphDSeriesIndex(L"Index", DSINDEX_LINE);
  s->CreateGridProps(nullptr, chart);
  EXPECT_TRUE(s->r_Properties().IsField());
  EXPECT_EQ(node.c_name(), std::wstring(s->r_Properties().c_name()));
  for (const wchar_t* old : {L"Price", L"DSeriesCandles", L"DSeriesPercent"}) EXPECT_FALSE(node.Exists(old)) << old;
  EXPECT_TRUE(node.Exists(L"Kept"));
  s->Release();
}

TEST(IndexSeries, WeekendDailyBarsAreDroppedAndCounted) {
  GraphDSeriesIndex s(L"Adjacent-1", DSINDEX_LINE);
  s.AppendOHLCv(kMon - 2, L'D', 1, 1, 1, 1, 1);       // Saturday
  s.AppendOHLCv(kMon - 1, 5, 1, 1, 1, 1, 1);          // Sunday, numeric daily
  s.AppendOHLCvs(kMon - 1, L'D', 1, 1, 1, 1, 1, 0, 0);  // Sunday
  s.AppendOHLCv(kMon - 2, L'W', 1, 1, 1, 1, 1);       // a weekly bar on a Saturday stays
  s.AppendOHLCvs(kMon - 1, 5, 1, 1, 1, 1, 1, 7, 3);   // numeric daily in the shorts form stays
  s.AppendOHLCv(kMon, L'D', 1, 1, 1, 1, 1);
  // Six bars go in and the first three are dropped. The weekly bar, the numeric daily bar of the
  // shorts form and the Monday bar remain, so index 1 below is the bar with the shorts.
  EXPECT_EQ(3, s.GetCount_());
  EXPECT_EQ(3u, s.GetWeekendDropped());
  const auto* shorts = static_cast<const SIndexItem*>(s.GetGraphDSet()[1]);
  EXPECT_EQ(5, shorts->nPUnits);
  EXPECT_EQ(3, shorts->ShortsPoT);
  GraphDSeriesIndex empty(L"Opposing-1", DSINDEX_LINE);
  EXPECT_EQ(M, empty.GetLastValue(L"Close"));
}

TEST(IndexSeries, WeeklyChartDrawsAndRangesFromDailyBars) {
  Rig g;
  for (std::size_t d = 0; d < 5; ++d) g.Daily(d, 10 + static_cast<double>(d));
  g.s->AppendOHLCv(kMon + 4, L'W', 1, 90, 1, 50, 1);  // a weekly bar far outside the daily closes
  g.Recalc(4);
  double lo = 0, hi = 0;
  g.s->SummariseLimitsX(kMon, kMon + 30, lo, hi);
  // The weekly bar would stretch the range to 1 and 90, or to its close of 50. The limits 10 and
  // 14 show that only the daily closes count, even with the weekly unit selected.
  EXPECT_EQ(10.0, lo);
  EXPECT_EQ(14.0, hi);
  g.Paint();
  const auto polys = Calls(g.rc, "gp.DrawLines");
  ASSERT_EQ(1u, polys.size());
  // A recorded polyline has three leading arguments and then an x and a y for each point, so five
  // points give 13. A sixth point from the weekly bar would give 15.
  EXPECT_EQ(3 + 2 * 5u, polys[0].args.size());  // five daily points
  EXPECT_EQ(14.0, g.s->GetLabel()->GetLastValue());
}

// The limit is the number of successive missing closes a line may span. With limit 1, the closes
// 10, M, 12, 13 give one polyline; in 10, M, M, 13, 14 the second gap exceeds the limit, so the
// lone 10 counts as one run and 13 to 14 as another.
TEST(IndexSeries, SkipLimitBridgesOrBreaksTheLine) {
  struct Row {
    std::uint32_t limit;
    std::vector<double> closes;
    std::size_t polylines;
  } rows[] = {
      {1, {10, M, 12, 13}, 1},     // one gap bridged
      {1, {10, M, M, 13, 14}, 2},  // two in a row break
      {0, {10, 11, M, 13, 14}, 2},  // 0 breaks at every gap
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.limit);
    Rig g;
    for (std::size_t i = 0; i < r.closes.size(); ++i) g.Daily(i, r.closes[i]);
    g.Recalc();
    g.s->GetLabel()->BindDrawStyle();  // as the page does before it shows the items
    ASSERT_EQ(1, g.s->GetLabel()->UpdateGridProps(Marked(L"SkipsLimit", r.limit), 0));
    g.Paint();
    EXPECT_EQ(r.polylines, Calls(g.rc, "gp.DrawLines").size());
  }
}

TEST(IndexSeries, UnknownStyleIsReplacedAndThatPaintDrawsNothing) {
  // Style 3 is not one the index series draws. The first paint only puts DSINDEX_LINE in its
  // place, and the line appears with the second paint.
  Rig g(3);
  for (std::size_t d = 0; d < 3; ++d) g.Daily(d, 10);
  g.Recalc();
  g.Paint();
  EXPECT_EQ(DSINDEX_LINE, g.s->GetDrawStyle());
  EXPECT_TRUE(Calls(g.rc, "gp.DrawLines").empty());
  g.Paint();
  EXPECT_EQ(1u, Calls(g.rc, "gp.DrawLines").size());
}

TEST(IndexSeries, StepsBreakOutsideTheShownDatesOnly) {
  Rig g(DSINDEX_STEPS);
  g.Daily(0, 10);
  g.Daily(1, M);  // neither breaks nor moves the steps
  g.Daily(2, 12);
  g.Daily(3, 13);
  g.Recalc();
  g.axes.SetDates(kMon, kMon + 100);
  g.Paint();
  // Each step between two bars with closes takes two DrawLines calls. Bars 0, 2 and 3 make two
  // steps, hence four calls; bar 1 is passed over.
  EXPECT_EQ(2u * 2u, Calls(g.rc, "gp.DrawLines").size());  // 0-2 and 2-3
  EXPECT_EQ(13.0, g.s->GetLabel()->GetLastValue());
  // Showing from the second bar: the first is outside and starts the steps afresh.
  g.axes.SetDates(kMon + 1, kMon + 100);
  g.Paint();
  // Only the step from bar 2 to bar 3 is left. Had bar 0 still served as a starting point, there
  // would be four calls again.
  EXPECT_EQ(1u * 2u, Calls(g.rc, "gp.DrawLines").size());
  // The last bar without a close: the label shows 0.
  g.Daily(4, M);
  g.Recalc();
  g.Paint();
  EXPECT_EQ(0.0, g.s->GetLabel()->GetLastValue());
}

TEST(IndexLabel, OrderKeysTextsCommandsAndScriptValues) {
  struct Row {
    const wchar_t* tag;
    std::int32_t order;
  } rows[] = {{L"Adjacent-2", 10012}, {L"Opposing-3", 10013}, {L"Adjacent", 10001}, {L"Other", 10001}};
  // In these rows the number after the dash is added to 10010, whether the tag is Adjacent or
  // Opposing; a tag without a number gets 10001.
  for (const Row& r : rows) {
    Rig g(DSINDEX_LINE, r.tag);
    g.Recalc();
    ASSERT_NE(nullptr, g.s->GetLabel());
    EXPECT_EQ(r.order, g.s->GetLabel()->GetOrder()) << r.tag;
  }
  Rig g;
  g.Daily(0, 10);
  g.Daily(1, 11);
  g.Recalc();
  GraphLabelIndex* label = g.s->GetLabel();
  // Position 0 means that the title starts with this text; what follows the comma is left open.
  EXPECT_EQ(0u, label->TitleText().find(L"Adjacent-1  (Line, "));
  label->OnLabelContextRange(ID_INDEX_STEPS);
  EXPECT_EQ(DSINDEX_STEPS, g.s->GetDrawStyle());
  EXPECT_NE(std::wstring::npos, label->TitleText().find(L"(Stepline, "));
  bool checked = false;
  EXPECT_TRUE(label->OnUpdateLabelContextRange(ID_INDEX_STEPS, checked));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(label->OnUpdateLabelContextRange(33182, checked));
  // Colours are kept per style.
  label->BindDrawStyle();
  EXPECT_EQ(1, label->UpdateGridProps(Marked(L"ColorUp", 0x00FF00), 0));
  label->OnLabelContextRange(ID_INDEX_LINE);
  // Binding again after the style command points the colour items at the line style. Its ColorUp
  // is still 0, although the steps style has just received 0x00FF00.
  label->BindDrawStyle();
  EXPECT_EQ(0u, label->ColorUp());
  // Field names match without regard to case, and a bar index past the end gives GDSET_MISSING.
  EXPECT_EQ(11.0, g.s->GetValue_d(L"close", 5, 1));
  EXPECT_EQ(M, g.s->GetValue_d(L"Close", 5, 9));
  // Without a name the date maps to the bar's close; with "Date" it maps to the bar's own date.
  EXPECT_EQ(11.0, g.s->MapDate2value(kMon + 1, nullptr));
  EXPECT_EQ(kMon + 1, g.s->MapDate2value(kMon + 1, L"Date"));
  EXPECT_EQ(std::wstring(L"Steps"), g.s->GetDrawType_s(2));
  EXPECT_EQ(std::wstring(L"Index"), g.s->GetDrawType_s(9));
}
