// VORTEX, ATR, CCI and WmR on the frame: first bars by hand, the unit limits each row keeps,
// levels kept as stored, older nodes upgraded, script names and the legend in both modes.
#include <gtest/gtest.h>

#include <string>

#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/canvas.h"

using namespace oscfix;

namespace {

template <class S>
std::vector<std::wstring> Legend(Rig& g, std::size_t i, int mode) {
  return dynamic_cast<S*>(g.s)->LegendLines(g.At(i), mode, 500);
}

// A chart tree whose series node holds a label node with some stored items.
QevmsgField StoredChart(const wchar_t* seriesNode, const wchar_t* labelNode,
                        const std::vector<std::pair<const wchar_t*, QevmsgData>>& items) {
  QevmsgField chart(L"Chart");
  QevmsgField series = chart.DeclareItem(seriesNode, QevmsgData(L"", hvx::kWText2));
  QevmsgField label = series.DeclareItem(labelNode, QevmsgData(L"", hvx::kWText2));
  for (const auto& [name, value] : items) label.DeclareItem(name, value);
  return chart;
}

}  // namespace

TEST(OscRowsRange, VortexSecondBarAndBothLinesWidenBothLimits) {
  Rig g(OscRow_VORTEX());
  g.Closes({10, 11, 0, 12});
  g.Recalc();
  // Bars span close +-1. Bar 2: VM+ = |12 - 9| = 3, VM- = |10 - 11| = 1, TR = 2.
  EXPECT_EQ(M, g.At(0)->v[kVortexVIplus]);
  EXPECT_DOUBLE_EQ(1.5, g.At(1)->v[kVortexVIplus]);
  EXPECT_DOUBLE_EQ(0.5, g.At(1)->v[kVortexVIminus]);
  EXPECT_EQ(M, g.At(1)->value);  // no main value
  EXPECT_EQ(M, g.At(2)->v[kVortexVIplus]);  // close 0 takes no part
  // Bar 4 refers to bar 2: VM+ = |13 - 10| = 3, VM- = |11 - 12| = 1, TR = 2; sums over two bars.
  EXPECT_DOUBLE_EQ(1.5, g.At(3)->v[kVortexVIplus]);
  // The negative line lowers the minimum below 1 and the positive one raises the maximum.
  EXPECT_DOUBLE_EQ(0.5, g.s->ValueYmin(5));
  EXPECT_DOUBLE_EQ(1.5, g.s->ValueYmax(5));
  g.s->PYCB_FastForward(PU_DAILY);
  EXPECT_DOUBLE_EQ(1.5, g.s->GetValue_d(L"viplus", 5, 0));
  EXPECT_DOUBLE_EQ(0.5, g.s->GetValue_d(L"VIminus", 5, 0));
  EXPECT_DOUBLE_EQ(3.0, g.s->GetValue_d(L"VM+", 5, 0));
  EXPECT_EQ(14, g.s->GetParam_i(L"vtxPeriods"));
  const auto shortForm = Legend<GraphDSeriesOsc>(g, 1, 1);
  ASSERT_EQ(4u, shortForm.size());
  EXPECT_EQ(L"VORTEX", shortForm[0]);
  EXPECT_EQ(L"VIplus: 1.50", shortForm[1]);
  EXPECT_EQ(L"VIminus: 0.50", shortForm[2]);
  const auto script = Legend<GraphDSeriesOsc>(g, 2, 11);
  EXPECT_EQ(L"DSeriesVORTEX", script[0]);
  EXPECT_EQ(L"GetValue_d('VIplus',5,0)=null", script[1]);
  EXPECT_EQ(L"GetValue_d('VIminus',5,0)=null", script[2]);
  EXPECT_EQ(L"VORTEX (14) +VI 0.00, -VI 0.00", g.Label()->CaptionText());
}

TEST(OscRowsRange, VortexWindowLimitsCoverBothLines) {
  Rig g(OscRow_VORTEX());
  g.Closes({10, 11, 12});
  g.Recalc();
  double lo = 0, hi = 0;
  g.s->SummariseLimitsX(kDay, kDay + 10, lo, hi);
  EXPECT_DOUBLE_EQ(0.5, lo);  // the negative line
  EXPECT_DOUBLE_EQ(1.5, hi);  // the positive line
}

TEST(OscRowsRange, AtrFirstBarGapsAndRunningMean) {
  Rig g(OscRow_ATR());
  g.Closes({10, 15, 9});
  g.Recalc();
  // The first bar's own range; a gap up (16 - 10); a gap down (15 - 8); the mean of the three.
  EXPECT_DOUBLE_EQ(2.0, g.At(0)->v[kAtrTr]);
  EXPECT_DOUBLE_EQ(2.0, g.At(0)->v[kAtrAtr]);
  EXPECT_DOUBLE_EQ(6.0, g.At(1)->v[kAtrTr]);
  EXPECT_DOUBLE_EQ(7.0, g.At(2)->v[kAtrTr]);
  EXPECT_DOUBLE_EQ(5.0, g.At(2)->v[kAtrAtr]);
  EXPECT_DOUBLE_EQ(5.0, g.At(2)->calc);  // what the signal line follows
  g.s->PYCB_FastForward(PU_DAILY);
  EXPECT_DOUBLE_EQ(7.0, g.s->GetValue_d(L"tr", 5, 0));
  EXPECT_DOUBLE_EQ(5.0, g.s->GetValue_d(L"Calc", 5, 0));
  EXPECT_EQ(0, g.s->GetValue_i(L"BoS", 5, 0));
  const auto lines = Legend<GraphDSeriesOscSignal>(g, 2, 1);
  EXPECT_EQ(L"A: 5.00", lines[1]);
  EXPECT_EQ(L"TR: 7.000000", lines[2]);
  EXPECT_EQ(L"ATR  (14) 0.000", g.Label()->CaptionText());
}

TEST(OscRowsRange, CciLevelsKeepTheirStoredValues) {
  // A chart saved with levels 150 and -120 and a wider pen reopens with them.
  QevmsgField stored =
      StoredChart(L"DSeriesCCI", L"CCI", {{L"OBought", F64(150)}, {L"OSold", F64(-120)}, {L"PeriodsCCI", I32(7)}});
  Rig g(OscRow_CCI(), stored);
  g.Closes({10, 12, 11, 13});
  g.Recalc();
  ASSERT_NE(nullptr, g.Label());
  EXPECT_DOUBLE_EQ(150.0, g.Label()->Param(1));
  EXPECT_DOUBLE_EQ(-120.0, g.Label()->Param(2));
  EXPECT_EQ(7, g.Label()->ParamInt(0));
  // An edit of a level is kept as well, and the window's limits keep both levels in view.
  g.Label()->UpdateGridProps(Marked(g.row, L"OBought", F64(175)), 0);
  EXPECT_DOUBLE_EQ(175.0, g.Label()->Param(1));
  double lo = 0, hi = 0;
  g.s->SummariseLimitsX(kDay, kDay + 10, lo, hi);
  EXPECT_DOUBLE_EQ(-120.0, lo);
  EXPECT_DOUBLE_EQ(175.0, hi);
  // Period edits clamp to 5..40.
  g.Label()->UpdateGridProps(Marked(g.row, L"PeriodsCCI", I32(2)), 0);
  EXPECT_EQ(5, g.Label()->ParamInt(0));
  g.Label()->UpdateGridProps(Marked(g.row, L"PeriodsCCI", I32(60)), 0);
  EXPECT_EQ(40, g.Label()->ParamInt(0));
}

TEST(OscRowsRange, CciSecondBarAndFlatWindow) {
  Rig g(OscRow_CCI());
  g.Closes({10, 12, 12, 12});
  g.Label() ? void() : g.Recalc();
  g.Label()->SetParam(0, 2);
  g.Recalc();
  EXPECT_EQ(M, g.At(0)->v[kCciCci]);
  // Typical prices 10 and 12: each one mean deviation from their mean.
  EXPECT_NEAR(1 / 0.015, g.At(1)->v[kCciCci], 1e-9);
  EXPECT_EQ(M, g.At(3)->v[kCciCci]);  // equal typical prices: no deviation to divide by
  EXPECT_LE(g.s->ValueYmin(5), 0.0);
  EXPECT_DOUBLE_EQ(1 / 0.015, g.s->ValueYmax(5));
  const auto lines = Legend<GraphDSeriesOscSignal>(g, 3, 1);
  EXPECT_EQ(L"C:", lines[1]);
}

TEST(OscRowsRange, WmrExtremesAndFixedRange) {
  Rig g(OscRow_WmR());
  g.s->AppendOHLCv(kDay, L'D', 10, 11, 9, 10, 1);
  g.s->AppendOHLCv(kDay + 1, L'D', 10, 12, 10, 12, 1);  // closes on the highest high
  g.s->AppendOHLCv(kDay + 2, L'D', 10, 11, 8, 8, 1);    // closes on the lowest low
  g.s->AppendOHLCv(kDay + 3, L'D', 10, M, M, 10, 1);    // no high or low of its own
  g.Recalc();
  EXPECT_EQ(M, g.At(0)->v[kWmrWmr]);
  EXPECT_DOUBLE_EQ(0.0, g.At(1)->v[kWmrWmr]);
  EXPECT_DOUBLE_EQ(-100.0, g.At(2)->v[kWmrWmr]);
  EXPECT_DOUBLE_EQ(-50.0, g.At(3)->v[kWmrWmr]);
  EXPECT_DOUBLE_EQ(-100.0, g.s->ValueYmin(5));
  EXPECT_DOUBLE_EQ(0.0, g.s->ValueYmax(5));
  double lo = 0, hi = 0;
  g.s->SummariseLimitsX(kDay, kDay + 10, lo, hi);
  EXPECT_DOUBLE_EQ(-100.0, lo);
  EXPECT_DOUBLE_EQ(0.0, hi);
  EXPECT_EQ(L"Wm %R  (14) 0.00,", g.Label()->CaptionText());
}

TEST(OscRowsRange, WmrOlderNodesAreUpgraded) {
  // The older series node and label node take the new names and keep their items.
  {
    Rig g(OscRow_WmR(), StoredChart(L"DSeriesWilliams", L"Williams", {{L"PeriodsWmR", I32(9)}}));
    g.Closes({10, 11, 12});
    g.Recalc();
    EXPECT_TRUE(g.chart.Exists(L"DSeriesWmR"));
    EXPECT_FALSE(g.chart.Exists(L"DSeriesWilliams"));
    ASSERT_NE(nullptr, g.Label());
    EXPECT_EQ(9, g.Label()->ParamInt(0));
  }
  // A label node of the older layout starts again from the defaults.
  {
    Rig g(OscRow_WmR(),
          StoredChart(L"DSeriesWmR", L"WmR", {{L"PeriodsWilliams", I32(9)}, {L"PeriodsWmR", I32(9)}, {L"OBought", F64(-5)}}));
    g.Closes({10, 11, 12});
    g.Recalc();
    ASSERT_NE(nullptr, g.Label());
    EXPECT_EQ(14, g.Label()->ParamInt(0));
    EXPECT_DOUBLE_EQ(-20.0, g.Label()->Param(1));
    QevmsgField series = g.chart.SelectObject(L"DSeriesWmR");
    QevmsgField label = series.SelectObject(L"WmR");
    EXPECT_FALSE(label.Exists(L"PeriodsWilliams"));
  }
}

TEST(OscRowsRange, RsiFromPlainSumsWithItsCaps) {
  Rig g(OscRow_RSI());
  g.Recalc();
  g.Label()->SetParam(kRsiPeriods, 3);
  g.Closes({10, 11, 12, 13, 14, 13, 12, 11, 10, 9});
  g.Recalc();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(M, g.At(i)->v[kRsiRsi]) << i;
  // Only gains over the window: the cap of 10^10 for RS, shown as 100.
  EXPECT_NEAR(100.0, g.At(3)->v[kRsiRsi], 1e-7);
  EXPECT_NEAR(100.0, g.At(4)->v[kRsiRsi], 1e-7);
  // Gains 1, 1 and a loss of 1 over the window: RS 2.
  EXPECT_NEAR(100.0 - 100.0 / 3.0, g.At(5)->v[kRsiRsi], 1e-9);
  EXPECT_DOUBLE_EQ(0.0, g.At(9)->v[kRsiRsi]);  // only losses
  EXPECT_DOUBLE_EQ(g.At(9)->v[kRsiRsi], g.At(9)->calc);  // the signal line follows the RSI
  EXPECT_DOUBLE_EQ(0.0, g.s->ValueYmin(5));
  EXPECT_DOUBLE_EQ(100.0, g.s->ValueYmax(5));
}

TEST(OscRowsRange, RsiLevelAnswersTheIntegerQueryCut) {
  Rig g(OscRow_RSI());
  g.Closes({10, 11, 12});
  g.Recalc();
  g.Label()->UpdateGridProps(Marked(g.row, L"OBought", F64(72.6)), 0);
  g.Label()->UpdateGridProps(Marked(g.row, L"OSold", F64(-0.5)), 0);
  EXPECT_EQ(72, g.s->GetParam_i(L"obought"));
  EXPECT_EQ(0, g.s->GetParam_i(L"OSold"));  // towards zero
  EXPECT_EQ(14, g.s->GetParam_i(L"RSIperiods"));
  EXPECT_EQ(0, g.s->GetParam_i(L"StochRSIperiods"));  // the signal base: no signal label yet
}

TEST(OscRowsRange, RsiLevelsOfAnotherTypeTakeTheDefaults) {
  Rig g(OscRow_RSI(), StoredChart(L"DSeriesRSI", L"RSI", {{L"OBought", I32(75)}, {L"OSold", F64(25)}}));
  g.Closes({10, 11, 12});
  g.Recalc();
  EXPECT_DOUBLE_EQ(70.0, g.Label()->Param(kRsiOBought));  // stored as an integer: replaced
  EXPECT_DOUBLE_EQ(25.0, g.Label()->Param(kRsiOSold));    // a double stays
}

TEST(OscRowsRange, StochRsiLevelSurvivesRecalculationAndReopen) {
  QevmsgField saved;
  {
    Rig g(OscRow_StochRSI());
    g.Closes({10, 11, 12, 11, 13, 12, 14, 13, 12, 15});
    g.Recalc();
    g.Label()->UpdateGridProps(Marked(g.row, L"OBought", F64(0.9)), 0);
    g.Label()->UpdateGridProps(Marked(g.row, L"PeriodsRSI", I32(6)), 0);  // recalculates at once
    EXPECT_DOUBLE_EQ(0.9, g.Label()->Param(kRsiOBought));
    g.Recalc();
    EXPECT_DOUBLE_EQ(0.9, g.Label()->Param(kRsiOBought));
    EXPECT_DOUBLE_EQ(0.2, g.Label()->Param(kRsiOSold));
    saved = g.chart.Clone();
  }
  Rig again(OscRow_StochRSI(), saved);
  again.Closes({10, 11, 12});
  again.Recalc();
  EXPECT_DOUBLE_EQ(0.9, again.Label()->Param(kRsiOBought));
  EXPECT_EQ(6, again.Label()->ParamInt(kRsiPeriods));
  again.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  EXPECT_DOUBLE_EQ(0.9, again.s->GetParam_d(L"OBought"));
  EXPECT_EQ(0, again.s->GetParam_i(L"OBought"));  // not an integer name here: the signal base
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("DSeriesStochRSI.GetParam_d('OBought')=0.90\n\r")) << out;
}

TEST(OscRowsRange, StochRsiOlderNodeAndRsiScaleLevels) {
  // An RSI node of an older chart becomes the StochRSI's; its RSI-scale levels take the defaults.
  Rig g(OscRow_StochRSI(), StoredChart(L"DSeriesRSI", L"StochRSI", {{L"OBought", F64(70)}, {L"OSold", F64(0.3)}}));
  g.Closes({10, 11, 12, 11, 13});
  g.Recalc();
  EXPECT_TRUE(g.chart.Exists(L"DSeriesStochRSI"));
  EXPECT_DOUBLE_EQ(0.8, g.Label()->Param(kRsiOBought));
  EXPECT_DOUBLE_EQ(0.3, g.Label()->Param(kRsiOSold));
  EXPECT_DOUBLE_EQ(0.0, g.s->ValueYmin(5));
  EXPECT_DOUBLE_EQ(1.0, g.s->ValueYmax(5));
  // No value of its own feeds a signal line or the base value.
  for (OscItem* it : g.Unit(5)) {
    EXPECT_EQ(M, it->calc);
    EXPECT_EQ(M, it->value);
  }
  EXPECT_EQ(L"StochRSI  (14) 0.00", g.Label()->CaptionText());
}

namespace {

struct Drawn {
  std::vector<std::vector<double>> fills;  // points x0, y0, x1, y1 ...
  std::vector<int> levelRows;              // y of each horizontal line across the view
};

Drawn Paint(Rig& g) {
  plat::RecordingCanvas rc{1000, 1000};
  plat::Graphics gr{rc};
  g.s->DoDraw(&rc, gr);
  Drawn d;
  for (const plat::CanvasCall& c : rc.calls()) {
    if (std::getenv("OSC_DUMP")) {
      std::fprintf(stderr, "%s", c.op.c_str());
      for (double a : c.args) std::fprintf(stderr, " %g", a);
      std::fprintf(stderr, "\n");
    }
    if (c.op == "gp.FillPolygon") d.fills.emplace_back(c.args.begin() + 1, c.args.end());
    // colour, width, style, then the points
    if (c.op == "gp.DrawLines" && c.args.size() == 7 && c.args[4] == c.args[6] && c.args[3] == 0 && c.args[5] == 1000)
      d.levelRows.push_back(static_cast<int>(c.args[4]));
  }
  return d;
}

// Every point's y of a polygon on one side of a row (inclusive).
bool Above(const std::vector<double>& poly, int row) {
  for (std::size_t i = 1; i < poly.size(); i += 2)
    if (poly[i] > row) return false;
  return true;
}
bool Below(const std::vector<double>& poly, int row) {
  for (std::size_t i = 1; i < poly.size(); i += 2)
    if (poly[i] < row) return false;
  return true;
}

}  // namespace

TEST(OscRowsRange, LevelFillsBoundedByTheirLinesAndTheMediumLine) {
  struct Pane {
    const OscRow* row;
    double low, high, medium;
    int period;
  };
  // Closes 10, 11, 12, 9, 13: the RSI over one change falls to 0 and rises to 100; the StochRSI
  // over two goes from 0 to 1 on the last two bars.
  for (const Pane& p : {Pane{&OscRow_RSI(), 0, 100, 50, 1}, Pane{&OscRow_StochRSI(), 0, 1, 0.5, 2}}) {
    SCOPED_TRACE(std::string(p.row->shortName, p.row->shortName + std::wcslen(p.row->shortName)));
    Rig g(*p.row);
    g.axes = LinearSeriesAxes{kDay, kDay + 100, p.low, p.high, 0, 0, 1000, 1000};
    g.Recalc();
    g.Label()->SetParam(kRsiPeriods, p.period);  // a stored period the page would not allow
    g.Closes({10, 11, 12, 9, 13});
    g.Recalc();
    const int ob = g.axes.Axis2devY(g.Label()->Param(kRsiOBought)), os = g.axes.Axis2devY(g.Label()->Param(kRsiOSold));
    Drawn d = Paint(g);
    // The levels and the medium line, across the view.
    ASSERT_EQ(3u, d.levelRows.size());
    EXPECT_EQ(ob, d.levelRows[0]);
    EXPECT_EQ(g.axes.Axis2devY(p.medium), d.levelRows[1]);
    EXPECT_EQ(os, d.levelRows[2]);
    // The segment from the bottom (a fall) straight to the top (a rise) fills both regions,
    // each on its own side of its own line.
    int over = 0, under = 0;
    for (const auto& poly : d.fills) {
      over += Above(poly, ob);
      under += Below(poly, os);
      EXPECT_TRUE(Above(poly, ob) || Below(poly, os));
    }
    EXPECT_GE(over, 1);
    EXPECT_GE(under, 1);
    // A switched-off brush fills nothing.
    LOGBRUSHcrx off = g.Label()->Brush(5);
    off.enabled = 0;
    g.Label()->UpdateGridProps(Marked(g.row, L"BrushOSold", QevmsgData(&off, sizeof off, hvx::kBlob)), 0);
    d = Paint(g);
    for (const auto& poly : d.fills) EXPECT_TRUE(Above(poly, ob));
    EXPECT_GE(d.fills.size(), 1u);
  }
}

TEST(OscRowsRange, WmrMediumLineAtMinusFifty) {
  Rig g(OscRow_WmR());
  g.axes = LinearSeriesAxes{kDay, kDay + 100, -100, 0, 0, 0, 1000, 1000};
  g.Closes({10, 12, 11, 9, 13});
  g.Recalc();
  const Drawn d = Paint(g);
  ASSERT_EQ(3u, d.levelRows.size());
  EXPECT_EQ(g.axes.Axis2devY(-20), d.levelRows[0]);
  EXPECT_EQ(g.axes.Axis2devY(-50), d.levelRows[1]);
  EXPECT_EQ(g.axes.Axis2devY(-80), d.levelRows[2]);
}

TEST(OscRowsRange, RsiDrawingStyleIsReadApartFromTheCalculationType) {
  // The style picks the range, the label drawn from and the label the level query reads; the
  // calculation type only what is calculated. A style other than 2 is taken back to 1.
  struct Case {
    const OscRow* calc;
    std::int32_t style, styleAfter;
    double hi;
    bool draws;  // the label the style reads exists (the calculation made it)
  } cases[] = {{&OscRow_RSI(), 1, 1, 100, true},        {&OscRow_RSI(), 2, 2, 1, false},
               {&OscRow_StochRSI(), 2, 2, 1, true},     {&OscRow_StochRSI(), 1, 1, 100, false},
               {&OscRow_StochRSI(), 7, 1, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.calc == &OscRow_RSI() ? "RSI" : "StochRSI") << " style " << c.style);
    Rig g(*c.calc);
    g.Closes({10, 11, 12, 9, 13, 12, 14, 11, 15, 13, 16, 12, 17, 14, 18, 15, 19});
    g.Recalc();
    g.s->SetDrawStyle(c.style);
    g.s->RecalcDSet();  // the layout pass before a paint
    double lo = -1, hi = -1;
    g.s->SummariseLimitsX(kDay, kDay + 100, lo, hi);
    EXPECT_EQ(c.styleAfter, g.s->GetDrawStyle());
    EXPECT_DOUBLE_EQ(0.0, lo);
    EXPECT_DOUBLE_EQ(c.hi, hi);
    plat::RecordingCanvas rc{1000, 1000};
    plat::Graphics gr{rc};
    g.s->DoDraw(&rc, gr);
    EXPECT_EQ(c.draws, !rc.calls().empty());
    // The level as the drawn label holds it, or 0 without that label.
    const double level = c.draws ? g.Label()->Param(kRsiOBought) : 0.0;
    EXPECT_DOUBLE_EQ(level, c.hi == 1 ? g.s->GetParam_d(L"OBought") : g.s->GetParam_i(L"OBought"));
  }
}
