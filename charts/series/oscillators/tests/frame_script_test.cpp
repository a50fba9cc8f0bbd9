// Script queries of the frame: names in any case, unknown names to the base, no item, missing
// sides of a difference, the stored age and the exact debug lines.
#include <gtest/gtest.h>

#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/tests/frame_fixture.h"

using namespace oscfix;

// Drives oscillator series through a Rig: closes go in, Recalc fills the items, PYCB_FastForward
// places the cursor, and script calls by verb, period unit and bar offset are compared with the
// columns stored in those items. Most expectations read g.At(i) instead of fixed numbers, so they
// check lookup and routing more than the arithmetic. One test supplies its own row to reach the
// signal base. The last two cover date mapping with an edit of the smoothing, and the factory
// working on a bare form.
TEST(OscFrameScript, ValuesParamsAndDebugLines) {
  Rig g(OscRow_MACD());
  g.Closes({10, 11, 12, 11, 10, 0});
  g.Recalc();
  g.s->PYCB_FastForward(PU_DAILY);
  g.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  // The cursor rests on the last bar: its close of 0 leaves every value missing.
  EXPECT_EQ(M, g.s->GetValue_d(L"macd", 5, 0));
  EXPECT_EQ(M, g.s->GetValue_d(L"MACDiff", 5, 0));  // missing sides: missing, never 0
  // Offset -1 steps back from the cursor on bar 5 to bar 4, whose close is 10, so the value
  // exists. The result is kept because the expected debug text is built from it.
  const double m = g.s->GetValue_d(L"MACD", 5, -1);
  EXPECT_DOUBLE_EQ(g.At(4)->v[kMacdLine], m);
  EXPECT_DOUBLE_EQ(g.At(4)->v[kMacdLine] - g.At(4)->v[kMacdSignal], g.s->GetValue_d(L"MACDIFF", 5, -1));
  EXPECT_DOUBLE_EQ(10.0, g.s->GetValue_d(L"Close", 5, -1));  // to the base
  // Overwritten after Recalc, so an answer of 49 can only come from the stored field and not from
  // a fresh count.
  g.At(4)->BoSage = 49;
  EXPECT_EQ(49, g.s->GetValue_i(L"bosage", 5, -1));  // the stored age
  EXPECT_EQ(GDSET_NOINT, g.s->GetValue_i(L"Nothing", 5, -1));
  EXPECT_EQ(GDSET_NOINT, g.s->GetValue_i(L"BoS", 1, 0));  // no yearly item
  EXPECT_EQ(12, g.s->GetParam_i(L"ema1PERIODS"));
  EXPECT_EQ(GDSET_NOINT, g.s->GetParam_i(L"Nothing"));
  const std::string out = testing::internal::GetCapturedStdout();
  // These three lines must open the output, in the order of the first three queries; a query added
  // before them breaks the match at position 0. The verb is echoed in the caller's spelling, and
  // the value is printed with two decimals.
  const std::string want = std::string("DSeriesMACD.GetValue_d('macd','Day',0)=null\n\r") +
                           "DSeriesMACD.GetValue_d('MACDiff','Day',0)=null\n\r" +
                           "DSeriesMACD.GetValue_d('MACD','Day',-1)=" + [&] {
                             char b[64];
                             std::snprintf(b, sizeof b, "%.2f", m);
                             return std::string(b);
                           }() + "\n\r";
  EXPECT_EQ(0u, out.find(want)) << out;
  EXPECT_NE(std::string::npos, out.find("DSeriesMACD.GetValue_i('bosage','Day',-1)=49\n\r")) << out;
  // The base logs under DSeries with the unit as a number (5), while the frame logs under the
  // row's node name with the unit as a word ('Day').
  EXPECT_NE(std::string::npos, out.find("DSeries.GetValue_i('Nothing',5,-1)=Unknown Verb error\n\r")) << out;
  EXPECT_NE(std::string::npos, out.find("DSeriesMACD.GetValue_i('BoS','Year',0)=nullerror\n\r")) << out;
  EXPECT_NE(std::string::npos, out.find("DSeriesMACD.GetParam_i('ema1PERIODS')=12\n\r")) << out;
  EXPECT_NE(std::string::npos, out.find("DSeries.GetParam_i('Nothing')=Unknown Verb error\n\r")) << out;
}

TEST(OscFrameScript, NoLabelYetAnswersZeroForParameters) {
  Rig g(OscRow_PPO());
  g.Closes({10, 11});
  // Recalc is not called here. A parameter then answers 0, while a value without an item still
  // answers GDSET_NOINT.
  EXPECT_EQ(0, g.s->GetParam_i(L"EMA1periods"));
  EXPECT_EQ(GDSET_NOINT, g.s->GetValue_i(L"BoS", 1, 0));
}

namespace {
// A row on the signal base, only for this test (not registered): the rate of change.
const OscRow& SignalBaseRow() {
  // Static, so the reference returned stays valid for as long as a series may use the row.
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"TestROC";
    r.seriesNode = L"DSeriesTestROC";
    r.base = OscBase::kSignal;
    r.columns = 1;
    // The default of 2 lies below editMin and still takes effect: the test reads 2 back and the
    // rate looks back two bars.
    r.params = {{.key = L"PeriodsROC", .def = 2, .editMin = 5, .editMax = 250, .script = L"ROCperiods"}};
    r.styles = {{.key = L"PenROC", .pen = OscPen(0, 1, 0)}};
    r.values = {{.name = L"ROC", .a = 0}};
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) { out[0] = osc::Roc(b, p.Int(0)); };
    r.limits.unitColumns = {0};
    r.lines = {{.column = 0, .style = 0, .cached = 0}};
    return r;
  }();
  return row;
}
}  // namespace

TEST(OscFrameScript, SignalBaseRowFeedsTheSignalLineAndKeepsItsVerbs) {
  Rig g(SignalBaseRow());
  ASSERT_NE(nullptr, dynamic_cast<GraphDSeriesSignal*>(g.s));
  ASSERT_EQ(nullptr, dynamic_cast<GraphDSeriesSignal*>(Rig(OscRow_MACD()).s));
  g.Closes({10, 11, 12, 15});
  g.Recalc();
  g.s->PYCB_FastForward(PU_DAILY);
  // Bar 3 looks back two bars to the close of 11: 4 / 11 * 100, about 36.36.
  EXPECT_DOUBLE_EQ((15 - 11) / 11.0 * 100, g.At(3)->v[0]);
  EXPECT_DOUBLE_EQ(g.At(3)->v[0], g.At(3)->calc);
  EXPECT_DOUBLE_EQ(g.At(3)->v[0], g.s->GetValue_d(L"roc", 5, 0));
  EXPECT_DOUBLE_EQ(g.At(3)->v[0], g.s->GetValue_d(L"Calc", 5, 0));  // the signal base's verb
  EXPECT_EQ(0, g.s->GetValue_i(L"BoS", 5, 0));                      // the signal base answers 0
  EXPECT_EQ(2, g.s->GetParam_i(L"ROCperiods"));
}

TEST(OscFrameScript, MapDateLastValueAndTheSmoothingItems) {
  for (const OscRow* row : {&OscRow_MACD(), &OscRow_PPO()}) {
    Rig g(*row);
    g.Closes({10, 11, 12, 11});
    g.Recalc();
    // Taken before the smoothing is edited, so the same number later proves that the line itself
    // did not move.
    const double d = g.At(2)->date, line = g.At(2)->v[kMacdLine];
    EXPECT_EQ(line, g.s->MapDate2value(d, nullptr));
    EXPECT_EQ(line, g.s->MapDate2value(d, L"Y"));
    EXPECT_EQ(line, g.s->MapDate2value(d, L"MACD"));
    EXPECT_EQ(d, g.s->MapDate2value(d, L"X"));
    EXPECT_EQ(d, g.s->MapDate2value(d, L"Date"));
    EXPECT_EQ(0.0, g.s->MapDate2value(d, L"T"));
    EXPECT_EQ(11.0, g.s->GetLastValue(L"Close"));
    g.s->SetPUnits(1);  // no yearly items
    EXPECT_EQ(M, g.s->GetLastValue(L"Close"));
    // Back to daily before the edit and the second Recalc, which need the daily items.
    g.s->SetPUnits(5);

    // "Smoothing" edited on the series' page: MACD marks the series for the next layout, PPO
    // recalculates at once; either way only the drawn line changes.
    std::uint32_t off = 0;
    ASSERT_EQ(1, g.s->UpdateGridProps(QevmsgField(L"Smoothing", QevmsgData(&off, 4, hvx::kUInt32)), 0));
    EXPECT_EQ(0u, g.core->GetSmoothing());
    // Equality of two bools: the bit must be set for MACD and clear for PPO. It has to be read
    // before the next Recalc.
    EXPECT_EQ(row == &OscRow_MACD(), (g.s->GetRecalcMask() & SERIES_RECALC_DATA) != 0);
    g.Recalc();
    // With smoothing at 0 the smoothed column holds the missing value, not a copy of the line.
    EXPECT_EQ(M, g.At(2)->v[kMacdSmoothed]);
    EXPECT_EQ(line, g.At(2)->v[kMacdLine]);
    EXPECT_TRUE(QevmsgField(g.chart.SelectObject(row->seriesNode)).Exists(L"SmoothingAlpha"));
  }
}

TEST(OscFrameScript, FactoryFindsTheFormsSeriesOrMakesAnOverlay) {
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 400, 300));
  form->CreateGridProps(nullptr, chart);
  // Both axes are attached before the factory runs, since it is given them by name.
  form->AttachAxis(L"Period", GS_BOTTOM, 0);
  form->AttachAxis(L"Price", GS_LEFT, 0);
  GraphDSeriesOsc* made = GraphDSeriesOsc::Factory(OscRow_MACD(), form, chart, form, L"Period", L"Price");
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(1, made->IsOverlay());
  EXPECT_EQ(1, made->GetDrawStyle());
  EXPECT_TRUE(chart.Exists(L"DSeriesMACD"));
  // The second call returns the same pointer, so no second overlay is made.
  EXPECT_EQ(made, GraphDSeriesOsc::Factory(OscRow_MACD(), form, chart, form, L"Period", L"Price"));
  form->RemoveDSeries(L"MACD");
  form->Release();
}
