// SLOPE on the frame: the three fits switched by the label's commands, the smoothing switch,
// zero crossings of the drawn value with the signal line off, edit ranges, the older key, the
// page of the current fit and the script names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "charts/series/oscillators/rows/osc_slope.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "charts/series/oscillators/tests/osc_test_bars.h"
#include "platform/canvas.h"

using oscfix::I32;
using oscfix::kDay;
using oscfix::Marked;
using oscfix::Rig;

namespace {

// The sine moves the closes up and down and the ramp lifts them slowly, so the slope takes both
// signs. No close falls below 10 - 3 = 7, so no bar is skipped for a close of 0.
std::vector<double> Wobble(std::size_t n) {
  std::vector<double> c;
  for (std::size_t i = 0; i < n; ++i) c.push_back(10.0 + 3.0 * std::sin(0.7 * static_cast<double>(i)) + 0.2 * i);
  return c;
}

// Builds the kernel's input from the closes given to the rig. Each bar is one day after the last,
// starting at kDay, with the high 1 above the close and the low 1 below it.
osc::test::TestBars BarsOf(const std::vector<double>& closes) {
  osc::test::TestBars b;
  for (std::size_t i = 0; i < closes.size(); ++i) b.Add(kDay + static_cast<double>(i), closes[i] + 1, closes[i] - 1, closes[i]);
  return b;
}

// The row's column against a kernel column, missing where the kernel's is.
void ExpectColumn(const Rig& g, int column, const osc::Column& want, const char* what) {
  // A failed ASSERT in a void helper leaves only the helper. It stops the loop from reading past
  // the end of the shorter column, but the calling test goes on.
  ASSERT_EQ(want.size(), g.Unit(5).size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const double got = g.Unit(5)[i]->v[column];
    // A NaN or infinite kernel value must reach the row as missing too, so neither is compared as
    // a number.
    if (osc::IsMissing(want[i]) || !std::isfinite(want[i]))
      EXPECT_TRUE(osc::IsMissing(got)) << what << " bar " << i;
    else
      EXPECT_DOUBLE_EQ(want[i], got) << what << " bar " << i;
  }
}

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

QevmsgData U32(std::uint32_t v) { return QevmsgData(&v, sizeof v, hvx::kUInt32); }

}  // namespace

// Each command has to store the fit and recalculate by itself: the columns are compared right
// after it, with no Recalc() in between. The expected values come from calling the kernel directly
// with the same closes.
TEST(OscRowSlope, CommandsSwitchBetweenTheThreeFits) {
  Rig g(OscRow_SLOPE());
  const std::vector<double> closes = Wobble(30);
  g.Closes(closes);
  g.Recalc();
  GraphLabelOsc* l = g.Label();
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(1, g.s->GetCalcType());
  const osc::test::TestBars bars = BarsOf(closes);
  // The label starts on the linear fit, so linear comes last. That way each command, the first
  // included, really changes the fit.
  struct Case {
    UINT command;
    osc::SlopeFit fit;
    int period;
    const wchar_t* caption;
  } cases[] = {{ID_SLOPE_POLY2, osc::SlopeFit::kPoly2, 5, L"SLOPE (Poly2,5) "},
               {ID_SLOPE_SAVITZKY, osc::SlopeFit::kSavitzkyGolay, 5, L"SLOPE (SavitzkyGolay,5) "},
               {ID_SLOPE_LINEAR, osc::SlopeFit::kLinear, 20, L"SLOPE (Linear,20) "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    l->OnLabelContextRange(c.command);
    EXPECT_EQ(static_cast<std::int32_t>(c.fit), g.s->GetCalcType());
    // Smoothing is off here, so the drawn column must repeat the raw slope and the smoothed column
    // must stay missing. The 25 is the default smoothing window.
    const osc::SlopeOut want = osc::Slope(bars.View(), {c.fit, c.period, false, 25});
    ExpectColumn(g, kSlopeLine, want.slope, "slope");
    ExpectColumn(g, kSlopeDrawn, want.slope, "drawn");
    EXPECT_TRUE(osc::IsMissing(g.Unit(5)[29]->v[kSlopeSmoothed]));
    EXPECT_DOUBLE_EQ(want.slope[29], g.Unit(5)[29]->calc);  // feeds the signal line
    for (UINT other : {ID_SLOPE_LINEAR, ID_SLOPE_POLY2, ID_SLOPE_SAVITZKY}) {
      // Starts at true so that the handler has to clear the mark of the two fits not in use, not
      // just set the mark of the current one.
      bool checked = true;
      EXPECT_TRUE(l->OnUpdateLabelContextRange(other, checked));
      EXPECT_EQ(other == c.command, checked) << other;
    }
    // Position 0 means the caption begins with this text; whatever follows it is not checked.
    EXPECT_EQ(0u, l->CaptionText().find(c.caption)) << Narrow(l->CaptionText());
  }
  // Any other type is computed, and kept, as the second-degree fit.
  g.s->SetCalcType(7);
  g.Recalc();
  EXPECT_EQ(2, g.s->GetCalcType());
  ExpectColumn(g, kSlopeLine, osc::Slope(bars.View(), {osc::SlopeFit::kPoly2, 5, false, 25}).slope, "type 7");
}

TEST(OscRowSlope, SmoothingSwitchMakesTheSmoothedSlopeTheDrawnValue) {
  Rig g(OscRow_SLOPE());
  const std::vector<double> closes = Wobble(40);
  g.Closes(closes);
  g.Recalc();
  GraphLabelOsc* l = g.Label();
  ASSERT_NE(nullptr, l);
  // The window is set before the command, so the recalculation that the command brings already
  // smooths over 4.
  l->SetParam(kSlopeSmoothPeriods, 4);
  l->OnLabelContextRange(ID_SLOPE_SMOOTHING);
  EXPECT_EQ(1, g.s->GetParam_i(L"SmoothEoD"));
  bool checked = false;
  EXPECT_TRUE(l->OnUpdateLabelContextRange(ID_SLOPE_SMOOTHING, checked));
  EXPECT_TRUE(checked);
  // One kernel call gives both columns. The raw slope does not depend on the switch, so want.slope
  // serves again below once smoothing is off.
  const osc::SlopeOut want = osc::Slope(BarsOf(closes).View(), {osc::SlopeFit::kLinear, 20, true, 4});
  ExpectColumn(g, kSlopeLine, want.slope, "slope");
  ExpectColumn(g, kSlopeSmoothed, want.smoothed, "smoothed");
  ExpectColumn(g, kSlopeDrawn, want.smoothed, "drawn");
  EXPECT_DOUBLE_EQ(want.smoothed[39], g.Unit(5)[39]->calc);

  // The same command sent again turns smoothing off. The smoothed column must then be emptied, not
  // left with its old values, and the drawn value goes back to the raw slope.
  l->OnLabelContextRange(ID_SLOPE_SMOOTHING);
  EXPECT_EQ(0, g.s->GetParam_i(L"SmoothEoD"));
  for (const OscItem* it : g.Unit(5)) EXPECT_TRUE(osc::IsMissing(it->v[kSlopeSmoothed]));
  ExpectColumn(g, kSlopeDrawn, want.slope, "drawn, off");
}

// Window of three: the slope leaves a positive value for exactly 0 and then rises again. Both
// changes are crossings (a previous value at or below 0 counts), with the signal line off.
TEST(OscRowSlope, CrossingsOfZeroIncludeAValueOfExactlyZero) {
  Rig g(OscRow_SLOPE());
  // With a window of 3 the fitted slope has the sign of last minus first close. Bar 2 gives 10 -
  // 10 = 0, a sell after the rise on bar 1; bar 3 gives 13 - 12 = 1, a buy.
  g.Closes({10, 12, 10, 13, 14, 15});
  g.Recalc();
  g.Label()->SetParam(kSlopeLinear, 3);
  g.Recalc();
  const auto& u = g.Unit(5);
  ASSERT_EQ(6u, u.size());
  EXPECT_TRUE(osc::IsMissing(u[0]->v[kSlopeLine]));
  EXPECT_GT(u[1]->v[kSlopeLine], 0);
  EXPECT_EQ(0.0, u[2]->v[kSlopeLine]);
  EXPECT_GT(u[3]->v[kSlopeLine], 0);
  // Bar 1 has a positive slope but no earlier value to cross from, so its state stays 0. The age
  // is 0 on the bar of a crossing and grows by one a bar after it: the buy on bar 3 is 2 bars old
  // on bar 5.
  struct Want {
    std::int32_t bos, age;
  } want[] = {{0, 0}, {0, 0}, {-1, 0}, {1, 0}, {1, 1}, {1, 2}};
  for (std::size_t i = 0; i < u.size(); ++i) {
    EXPECT_EQ(want[i].bos, u[i]->BoS) << i;
    EXPECT_EQ(want[i].age, u[i]->BoSage) << i;
    EXPECT_TRUE(osc::IsMissing(u[i]->signal)) << i;
  }
  ASSERT_EQ(1u, g.s->SellSignalList().size());
  ASSERT_EQ(1u, g.s->BuySignalList().size());
  // A record runs from the bar before the crossing (date1, valueA1) to the crossing bar (date2,
  // valueA2). Bar 2 therefore ends the sell and starts the buy, with the value 0 in both.
  const _STradeSignal& sell = g.s->SellSignalList()[0];
  EXPECT_EQ(kDay + 1, sell.date1);
  EXPECT_EQ(kDay + 2, sell.date2);
  EXPECT_EQ(0.0, sell.valueA2);
  const _STradeSignal& buy = g.s->BuySignalList()[0];
  EXPECT_EQ(kDay + 2, buy.date1);
  EXPECT_EQ(0.0, buy.valueA1);
  // A second calculation replaces the records instead of adding to them.
  g.Recalc();
  EXPECT_EQ(1u, g.s->BuySignalList().size());
  EXPECT_EQ(1u, g.s->SellSignalList().size());
}

TEST(OscRowSlope, EditsHoldEachWindowToItsRangeAndTheOlderKeyGoes) {
  {
    Rig g(OscRow_SLOPE());
    g.Recalc();
    GraphLabelOsc* l = g.Label();
    ASSERT_NE(nullptr, l);
    // Edits outside the range move to the nearer limit: for PeriodsLINEAR 2 becomes 5 and 250
    // becomes 200. The key in the grid and the script name can differ, as PeriodsPOLYN is read
    // back as PeriodsPOLY2.
    struct Case {
      const wchar_t *key, *script;
      std::uint32_t edit, want;
    } cases[] = {{L"PeriodsLINEAR", L"PeriodsLINEAR", 2, 5},       {L"PeriodsLINEAR", L"PeriodsLINEAR", 250, 200},
                 {L"PeriodsPOLYN", L"PeriodsPOLY2", 41, 40},       {L"PeriodsPOLYN", L"PeriodsPOLY2", 9, 9},
                 {L"PeriodsSAVITZKY", L"PeriodsSAVITZKY", 15, 14}, {L"PeriodsSAVITZKY", L"PeriodsSAVITZKY", 4, 5},
                 {L"SmoothPeriods", L"SmoothPeriods", 400, 400}};
    for (const Case& c : cases) {
      // An edit returns 1 even when its value was moved to a limit, so the result does not tell
      // whether the number was kept.
      EXPECT_EQ(1, l->UpdateGridProps(Marked(OscRow_SLOPE(), c.key, U32(c.edit)), 0));
      EXPECT_EQ(static_cast<std::int32_t>(c.want), g.s->GetParam_i(c.script)) << Narrow(c.key) << " " << c.edit;
    }
  }
  // A stored layout built by hand: the series node holds the label node, which holds the settings.
  // It has to be filled before the rig is made from it.
  QevmsgField chart(L"Chart");
  QevmsgField label = chart.DeclareItem(L"DSeriesSLOPE", QevmsgData(L"", hvx::kWText2))
                          .DeclareItem(L"SLOPE", QevmsgData(L"", hvx::kWText2));
  label.DeclareItem(L"PeriodSLOPE", I32(14));
  label.DeclareItem(L"SmoothPeriods", U32(0));
  label.DeclareItem(L"SmoothEoD", U32(1));
  Rig g(OscRow_SLOPE(), chart);
  // Five closes are far fewer than the linear window of 20, yet slopes are still expected. Only
  // bars without a slope may lack a smoothed one.
  g.Closes({10, 11, 13, 12, 15});
  g.Recalc();
  ASSERT_NE(nullptr, g.Label());
  EXPECT_TRUE(g.Label()->r_GridProps().SelectItem(L"PeriodSLOPE").IsVoid());
  // A stored smoothing window of 0 is taken as 1: the smoothed slope is the slope.
  EXPECT_EQ(1, g.s->GetParam_i(L"SmoothPeriods"));
  for (const OscItem* it : g.Unit(5)) {
    if (osc::IsMissing(it->v[kSlopeLine])) {
      EXPECT_TRUE(osc::IsMissing(it->v[kSlopeSmoothed]));
      continue;
    }
    EXPECT_DOUBLE_EQ(it->v[kSlopeLine], it->v[kSlopeSmoothed]);
  }
}

TEST(OscRowSlope, ScriptNamesAndLegend) {
  Rig g(OscRow_SLOPE());
  g.Closes({10, 12, 10, 13, 14, 15});
  g.Recalc();
  g.Label()->SetParam(kSlopeLinear, 3);
  g.Recalc();
  // Puts the script position on the last daily bar, so offset 0 reads bar 5 and offset -1 reads
  // bar 4.
  g.s->PYCB_FastForward(PU_DAILY);
  const OscItem* last = g.Unit(5).back();
  EXPECT_DOUBLE_EQ(last->v[kSlopeLine], g.s->GetValue_d(L"SLOPE", 5, 0));
  EXPECT_TRUE(osc::IsMissing(g.s->GetValue_d(L"SLOPEs", 5, 0)));
  // With debugging on, each GetValue_d call prints its name, arguments and result. Capture has to
  // start before the calls and end before debugging is switched off.
  g.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(osc::IsMissing(g.s->GetValue_d(L"SLOPEdiff", 5, 0)));
  EXPECT_TRUE(osc::IsMissing(g.s->GetValue_d(L"SLOPEdiffs", 5, 0)));
  EXPECT_DOUBLE_EQ(g.Unit(5)[4]->v[kSlopeLine], g.s->GetValue_d(L"SLOPE", 5, -1));
  const std::string debug = testing::internal::GetCapturedStdout();
  g.s->SetPythonDebug(0);
  EXPECT_NE(std::string::npos, debug.find("DSeriesSLOPE.GetValue_d('SLOPEdiff','")) << debug;
  EXPECT_NE(std::string::npos, debug.find("DSeriesSLOPE.GetValue_d('SLOPEdiffs','")) << debug;
  char shown[64];
  // In the printed call, unit 5 appears as 'Day' and the value has two decimals; a missing value
  // prints as Nodata.
  std::snprintf(shown, sizeof shown, "'SLOPE','Day',-1)=%.2f", g.Unit(5)[4]->v[kSlopeLine]);
  EXPECT_NE(std::string::npos, debug.find(shown)) << debug;
  EXPECT_NE(std::string::npos, debug.find("'SLOPEdiff','Day',0)=Nodata")) << debug;
  EXPECT_TRUE(osc::IsMissing(g.s->GetValue_d(L"SLOPEsignal", 5, 0)));
  EXPECT_EQ(1, g.s->GetValue_i(L"BoS", 5, 0));
  EXPECT_EQ(2, g.s->GetValue_i(L"BoSage", 5, 0));
  struct Param {
    const wchar_t* name;
    std::int32_t want;
  } params[] = {{L"PeriodsLINEAR", 3}, {L"PeriodsPOLY2", 5}, {L"PeriodsSAVITZKY", 5}, {L"SmoothPeriods", 25},
                {L"SmoothEoD", 0}};
  for (const Param& p : params) EXPECT_EQ(p.want, g.s->GetParam_i(p.name)) << Narrow(p.name);
  EXPECT_DOUBLE_EQ(last->v[kSlopeLine], g.s->MapDate2value(last->date, L"M"));
  auto* series = static_cast<GraphDSeriesOscSignal*>(g.s);
  const auto lines = series->LegendLines(g.Unit(5)[2], 1, 0);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ(L"SLOPE", lines[0]);
  EXPECT_EQ(L"SLOPE: 0.00", lines[1]);
  EXPECT_EQ(L"BoS: -1", lines[2]);
  EXPECT_EQ(L"BoSage: 0", lines[3]);
  // Mode 11 labels the lines with the script calls. Bar 0 has no slope, so its BoS also shows null
  // although the stored state is 0.
  const auto first = series->LegendLines(g.Unit(5)[0], 11, 0);
  EXPECT_EQ(L"DSeriesSLOPE", first[0]);
  EXPECT_EQ(L"GetValue_d('SLOPE',5,0)=null", first[1]);
  EXPECT_EQ(L"GetValue_i('BoS',5,0)=null", first[2]);
}

// The signal base's smoothing items stay in the series node and take edits, but the slope is
// smoothed by the label's switch only; signal keys an older layout kept on the node itself go.
TEST(OscRowSlope, SeriesSmoothingItemsAreKeptButDoNotSmooth) {
  QevmsgField chart(L"Chart");
  // These two keys sit directly on the series node, not in the label's node, which is where the
  // older layout kept them.
  QevmsgField node = chart.DeclareItem(L"DSeriesSLOPE", QevmsgData(L"", hvx::kWText2));
  node.DeclareItem(L"BuySignals", I32(1));
  node.DeclareItem(L"SignalRadius", I32(9));
  Rig g(OscRow_SLOPE(), chart);
  g.Closes(Wobble(12));
  g.Recalc();
  QevmsgField series = chart.SelectObject(L"DSeriesSLOPE");
  ASSERT_TRUE(series.IsField());
  EXPECT_TRUE(series.SelectItem(L"BuySignals").IsVoid());
  EXPECT_TRUE(series.SelectItem(L"SignalRadius").IsVoid());
  EXPECT_EQ(1u, series.SelectItem(L"Smoothing").c_data().c_uint());
  EXPECT_EQ(0.5, series.SelectItem(L"SmoothingAlpha").c_data().c_double());
  // Smoothing is already 1 in the series node at this point. Turning it off and changing the alpha
  // must leave this value exactly as it was.
  const double before = g.Unit(5)[11]->v[kSlopeDrawn];
  EXPECT_EQ(1, g.s->UpdateGridProps(QevmsgField(L"Smoothing", U32(0)), 0));
  EXPECT_EQ(1, g.s->UpdateGridProps(QevmsgField(L"SmoothingAlpha", oscfix::F64(0.9)), 0));
  EXPECT_EQ(0u, g.s->GetRecalcMask() & SERIES_RECALC_DATA);  // recalculated at once
  EXPECT_EQ(0u, series.SelectItem(L"Smoothing").c_data().c_uint());
  EXPECT_EQ(before, g.Unit(5)[11]->v[kSlopeDrawn]);
  for (const OscItem* it : g.Unit(5)) EXPECT_TRUE(osc::IsMissing(it->v[kSlopeSmoothed]));
}

// Off-screen: the zero line with the medium pen across the view, the drawn value's line, and the
// crossing marks only while the buy and sell switches are on.
TEST(OscRowSlope, DrawsTheZeroLineTheSlopeAndItsCrossings) {
  Rig g(OscRow_SLOPE());
  g.Closes({10, 12, 10, 13, 14, 15});
  g.Recalc();
  g.Label()->SetParam(kSlopeLinear, 3);
  g.Recalc();
  auto draw = [&](plat::RecordingCanvas& rc) {
    plat::Graphics gr(rc);
    g.s->DoDraw(&rc, gr);
  };
  auto count = [](const plat::RecordingCanvas& rc, const char* op) {
    int n = 0;
    for (const auto& c : rc.calls()) n += c.op == op;
    return n;
  };
  plat::RecordingCanvas off(1000, 1000);
  draw(off);
  const int z = g.axes.Axis2devY(0.0);
  int zero = 0, slopePoints = 0;
  for (const auto& c : off.calls()) {
    if (c.op != "gp.DrawLines") continue;
    // The arguments are three leading values, then x and y pairs. Seven arguments make (7 - 3) / 2
    // = 2 points, whose heights are at 4 and 6. The value at index 1 tells the lines apart: 2 for
    // the zero line, 1 for the slope.
    if (c.args.size() == 7 && c.args[1] == 2 && c.args[4] == z && c.args[6] == z) ++zero;
    if (c.args[1] == 1) slopePoints = static_cast<int>(c.args.size() - 3) / 2;
  }
  EXPECT_EQ(1, zero);
  EXPECT_EQ(5, slopePoints);  // bars 1 to 5 have a slope
  EXPECT_DOUBLE_EQ(g.Unit(5)[5]->v[kSlopeDrawn], g.Label()->Cached(0));
  EXPECT_EQ(0, count(off, "gp.DrawEllipse") + count(off, "gp.FillEllipse"));

  g.s->SetBuySignals(1);
  g.s->SetSellSignals(1);
  plat::RecordingCanvas on(1000, 1000);
  draw(on);
  // One mark for the sell on bar 2 and one for the buy on bar 3. Drawn and filled ellipses are
  // added up, so either way of drawing a mark counts.
  EXPECT_EQ(2, count(on, "gp.DrawEllipse") + count(on, "gp.FillEllipse"));
}
