// ZySeries, ZySeriesob, ZyChart and ZyDraw driven from Python against a windowless chart stack:
// a price pane over 300 bars with an advisor series "QVA", a recording series and a reversal
// detector.
#include <cstring>
#include <filesystem>
#include <sstream>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphform.h"
#include "charts/series/patterns/graphdseriesreversals.h"
#include "charts/series/price/graphdseriesqva.h"
#include "charts/tools/graphdtooltext.h"
#include "platform/canvas.h"
#include "python/tests/py_fixture.h"
#include "python/zypymodules.h"

using namespace pytest;

namespace {

// A series that counts what it is asked, so that a call refused before it is seen to be refused.
class RecordingSeries : public GraphDSeries {
 public:
  // Registers under the name "Rec", which the scripts pass to DSeriesOpen and which SetUp relies
  // on when it attaches the series to the form.
  RecordingSeries() : GraphDSeries(L"Rec", 1, 1, 0) {}
  // Counts the call before handing it to the base class, so a read that finds no value is counted
  // as well. A count of zero therefore means the binding turned the call away before it reached
  // the series.
  double GetValue_d(const wchar_t* name, int unit, int offset) override {
    ++valueCalls;
    return GraphDSeries::GetValue_d(name, unit, offset);
  }
  std::int32_t GetValue_i(const wchar_t* name, int unit, int offset) override {
    ++valueCalls;
    return GraphDSeries::GetValue_i(name, unit, offset);
  }
  std::int32_t SetConfig_i(const wchar_t* name, std::int32_t value) override {
    // Gives the bindings a C++ exception to catch. SetConfig_i(r, "Boom", 1) must come back to
    // Python as a ValueError ending in "Vantelo exception" instead of unwinding through the
    // interpreter. The name is compared with its case, and other names take the normal path.
    if (std::wstring(name) == L"Boom") throw std::runtime_error("boom");
    return GraphDSeries::SetConfig_i(name, value);
  }
  // Total of the GetValue_d and GetValue_i calls together. GetValue_dt is not overridden here, so
  // a date read shows up only if it passes through one of those two.
  int valueCalls = 0;
};

// Fixture for these tests: SetUp puts "QVA" and "Rec" beside the main series of the price pane,
// and a test that needs a tag container or a reversal detector attaches it through the helpers.
// The scripts reach the same objects by name, so a test can run a script and then inspect the C++
// side through the pointers kept here.
class ZySeriesTest : public PyStackTest {
 protected:
  void SetUp() override {
    // Has to come first, because the lines below already use the price pane and its main series.
    PyStackTest::SetUp();
    form = price->GetGraphForm();
    // Each series goes through the same steps: create, give it grid properties, attach it to the
    // form, fill it, then Release. Release gives up the fixture's own reference, so from then on
    // the raw pointer is good only while the form keeps the series. A release before the attach
    // would leave nothing holding it.
    qva = new GraphDSeriesQVA(L"QVA", DSQVA_SHADES);
    qva->CreateGridProps(form, chart);
    form->AttachDSeries(qva, L"Period", L"Price");
    const auto& bars = price->mainSeries->GetGraphDSet();
    // Only the date and the close are taken from the price bars; open, high, low and volume are a
    // constant 1. The advisor series thus has a bar on each date of the price series, which shade
    // and tag calls need in order to find their bar.
    for (std::size_t i = 0; i < bars.GetCount(); ++i)
      qva->AppendOHLCv(bars[i]->date, L'D', 1, 1, 1, bars[i]->close, 1);
    // The mask names what is to be recalculated, so it is set before RecalcDSet runs.
    qva->SetRecalcMask(SERIES_RECALC_DATA, 0);
    qva->RecalcDSet();
    // Unit 5 is the day, the last of the range Year to Day that BarCount accepts, and the unit the
    // scripts pass in their shade and tag calls.
    qva->SetPUnits(5);
    qva->Release();
    rec = new RecordingSeries;
    rec->CreateGridProps(form, chart);
    form->AttachDSeries(rec, L"Period", L"Price");
    // Feeds the recorder from the data set of the main series, so it has price bars behind it and
    // a read refused in a test is not refused for want of data.
    rec->AttachOHLCvsDSet(price->mainSeries->GetOHLCvsDSet());
    rec->Release();
  }
  // The tag container of the price pane.
  GraphFormDTools* AttachDTools() {
    // The container hangs on the price pane's form, and the returned pointer is borrowed: after
    // Release the form keeps it alive. Call this before a script uses Tag, since the new tags are
    // looked up in this container.
    auto* tools = new GraphFormDTools(L"DTools");
    tools->CreateGridProps(price, chart);
    form->AttachDTools(tools, L"Period", L"Price");
    tools->Release();
    return tools;
  }
  // A reversal detector over six bars, the fifth a bullish engulfing.
  GraphDSeriesReversals* AttachReversals() {
    // The fourth bar falls from 11 to 10.5 and the fifth rises from 10.4 to 11.2, so the fifth
    // body covers the fourth completely. The three falling bars before them supply the downtrend
    // that a bullish engulfing reverses. Changing these numbers can change which pattern the
    // detector reports.
    auto* r = new GraphDSeriesReversals(L"Reversals-A", 8);
    r->CreateGridProps(form, chart);
    form->AttachDSeries(r, L"Period", L"Price");
    r->Release();
    const double b[][4] = {{14.2, 14.3, 13.9, 14},  {13.2, 13.3, 12.9, 13},   {12.2, 12.3, 11.9, 12},
                           {11, 11.2, 10.3, 10.5},  {10.4, 11.3, 10.3, 11.2}, {11.2, 11.3, 11.1, 11.25}};
    // Dates run on by one day from 45292, so the engulfing bar, i = 4, is dated 45296.
    // PatternObjectsAnswerByKind expects exactly that date from the pattern object.
    for (int i = 0; i < 6; ++i) r->AppendOHLCv(45292 + i, L'D', b[i][0], b[i][1], b[i][2], b[i][3], 1);
    r->SetRecalcMask(SERIES_RECALC_DATA, 0);
    r->RecalcDSet();
    return r;
  }
  // Handed to CreateGridProps for each series and container made here, as the grid category they
  // share.
  QevmsgField chart{L"Chart"};
  // The form belongs to the price pane. This pointer and the two below are borrowed and are filled
  // in by SetUp, so they are null until it has run.
  GraphForm* form = nullptr;
  GraphDSeriesQVA* qva = nullptr;
  RecordingSeries* rec = nullptr;
};

// The shared part of every table script: a call helper that answers repr or "Type: text".
const char* kCall = R"PY(
import ZyStack, ZyChart as C, ZySeries as S, ZySeriesob as O, ZyDraw as D, datetime
h = ZyStack.Open("CView", "this")
c = ZyStack.ChartOpen(h, "OHLCv")
def call(src):
    try:
        return repr(eval(src))
    except (ValueError, TypeError) as e:
        return type(e).__name__ + ": " + str(e)
def check(rows):
    bad = [(label, got, want) for label, src, want in rows for got in [call(src)] if got != want]
    assert not bad, "\n".join(repr(b) for b in bad)
)PY";

TEST_F(ZySeriesTest, SeriesCallsAnswerAndFailWithTheirTexts) {
  std::ostringstream closes;
  const auto& bars = price->mainSeries->GetGraphDSet();
  // Seventeen significant digits are enough for a double to survive the trip through text
  // unchanged. The script compares the closes with ==, so fewer digits would make equal values
  // look different.
  closes.precision(17);
  closes << "closes = [";
  // The list keeps the order of the data set, because the script expects offset i to read bars[i]:
  // offset 0 gives closes[0] and offset 299 gives closes[299].
  for (std::size_t i = 0; i < bars.GetCount(); ++i) closes << bars[i]->close << ",";
  closes << "]\n";
  // Rows run in order and some depend on earlier ones: the shade set by "shade 300" must still be
  // there until "clear" wipes it. That shade reads back as 44 because only the low byte survives,
  // 300 - 256 = 44. Wanted texts are Python reprs, so strings carry their own quotes. The date
  // read of "Close" gives 1899-12-30, which is day zero of the OLE date scale.
  Ok(std::string(kCall) + closes.str() + R"PY(
p = C.DSeriesOpen(c, "OHLCvs")
q = C.DSeriesOpen(c, "QVA")
r = C.DSeriesOpen(c, "Rec")
assert [S.GetValue_d(p, "Close", 5, i) for i in range(300)] == closes
assert [S.GetValue_d(p, "close", 0, i) for i in (0, 299)] == [closes[0], closes[299]]
check([
    ("past the end", 'S.GetValue_d(p, "Close", 5, 300)', "None"),
    ("unit 9", 'S.GetValue_d(p, "Close", 9, 0)', "None"),
    ("unknown name", 'S.GetValue_d(p, "Colour", 5, 0)', "None"),
    ("offset -1", 'S.GetValue_d(r, "Close", 5, -1)', "ValueError: ZySeries_GetValue_d() Only backwards offsets allowed"),
    ("offset -1 i", 'S.GetValue_i(r, "Close", 5, -1)', "ValueError: ZySeries_GetValue_i() Only backwards offsets allowed"),
    ("offset -1 dt", 'S.GetValue_dt(r, "DATE", 5, -1)', "ValueError: ZySeries_GetValue_dt() Only backwards offsets allowed"),
    ("handle 0 d", 'S.GetValue_d(0, "Close", 5, 0)', "ValueError: ZySeries_GetValue_d() Invalid handle"),
    ("handle chart d", 'S.GetValue_d(c, "Close", 5, 0)', "ValueError: ZySeries_GetValue_d() Invalid handle"),
    ("handle 0 i", 'S.GetValue_i(0, "Close", 5, 0)', "ValueError: ZySeries_GetValue_i() Invalid DSeries handle"),
    ("handle 0 dt", 'S.GetValue_dt(0, "DATE", 5, 0)', "ValueError: ZySeries_GetValue_dt() Invalid DSeries handle"),
    ("args d", 'S.GetValue_d(p, "Close", 5)', "ValueError: ZySeries_GetValue_d() Invalid parameter list"),
    ("dt Close", 'S.GetValue_dt(p, "Close", 5, 0)', "datetime.datetime(1899, 12, 30, 0, 0)"),
    ("dt DATE", 'S.GetValue_dt(p, "DATE", 5, 0)', "datetime.datetime(2021, 1, 4, 0, 0)"),
    ("BarCount 0", 'S.BarCount(p, 0)', "300"),
    ("BarCount kw", 'S.BarCount(hDSeries=p, ePUnits=5)', "300"),
    ("BarCount year", 'S.BarCount(p, 1)', "0"),
    ("BarCount 6", 'S.BarCount(p, 6)', "ValueError: ZySeries_BarCount() PUnits out of range (Year - Day)"),
    ("BarCount args", 'S.BarCount(p)', "ValueError: ZySeries_BarCount(hDSeries,ePUnits) Invalid parameter list"),
    ("BarCount 0 handle", 'S.BarCount(0, 5)', "ValueError: ZySeries.BarCount() Invalid DSeries handle"),
    ("GetParam_i", 'S.GetParam_i(r, "Period")', "ValueError: ZySeries.GetParam_i() Invalid DSeries value"),
    ("GetParam_d", 'S.GetParam_d(r, "Period")', "ValueError: ZySeries.GetParam_d() Invalid DSeries value"),
    ("SetParam_i", 'S.SetParam_i(r, "Period", 3)', "ValueError: ZySeries.SetParam_i() Invalid DSeries parameter"),
    ("GetParam_i handle", 'S.GetParam_i(0, "Period")', "ValueError: ZySeries_GetParam_i() Invalid handle"),
    ("SetConfig_i", 'S.SetConfig_i(p, "SignalBUY", 1)', "-2147483648.0"),
    ("SetConfig_i handle", 'S.SetConfig_i(0, "SignalBUY", 1)', "ValueError: ZySeries_SetConfig_i() Invalid DSeries handle"),
    ("SetConfig_i caught", 'S.SetConfig_i(r, "Boom", 1)', "ValueError: ZySeries_SetConfig() Vantelo exception"),
    ("GetObject base", 'S.GetObject(p, "Pattern", 5, 0, "First")', "0"),
    ("shade 300", 'S.PYCB_SetShadeBar(q, 5, 3, 2, 300), S.EA_GetShadeBar(q, 5, 3, 2)', "(0, 44)"),
    ("shade other", 'S.EA_GetShadeBar(q, 5, 3, 1)', "0"),
    ("shade 6", 'S.PYCB_SetShadeBar(q, 5, 3, 6, 1)', "ValueError: ZySeries_PYCB_SetShadeBar() Vantelo exception"),
    ("shade class", 'S.PYCB_SetShadeBar(p, 5, 3, 2, 1)', "ValueError: ZySeries_PYCB_SetShadeBar() Invalid DSeriesCTA object"),
    ("shade handle", 'S.PYCB_SetShadeBar(0, 5, 3, 2, 1)', "ValueError: ZySeries_PYCB_SetShadeBar() Invalid DSeries handle"),
    ("clear class", 'S.PYCB_ShadeBarClear(p, 5)', "ValueError: ZySeries_PYCB_ShadeBarClear() Invalid DSeriesCTA object"),
    ("clear handle", 'S.PYCB_ShadeBarClear(0, 5)', "ValueError: ZySeries_PYCB_ShadeBarClear() Invalid DSeries handle"),
    ("select class", 'S.EA_GetShadeBar(p, 5, 3, 2)', "ValueError: ZySeries_EA_GetShadeBar() Invalid CTA series object"),
    ("clear", 'S.PYCB_ShadeBarClear(q, 0), S.EA_GetShadeBar(q, 5, 3, 2)', "(0, 0)"),
    ("PUnits", 'S.Getenvar_s(p, "punits")', "'Unknown'"),
    ("Getenvar_s unknown", 'S.Getenvar_s(p, "Summary")', "ValueError: ZySeries_Getenvar_s() Unknown environment variable"),
    ("Getenvar_i unknown", 'S.Getenvar_i(p, "PUnits")', "ValueError: ZySeries_Getenvar_i() Unknown environment variable"),
    ("Setenvar_i unknown", 'S.Setenvar_i(p, "PUnits", 1)', "ValueError: ZySeries_Setenvar_i() Unknown environment variable"),
    ("PaintEoD", 'S.Setenvar_i(p, "PAINTEOD", 0), S.Getenvar_i(p, "painteod")', "(0, 1)"),
    ("Summary", 'S.Setenvar_s(r, "summary", "Up 3%")', "0"),
    ("Summary unknown", 'S.Setenvar_s(p, "Note", "x")', "ValueError: ZySeries_Setenvar_s() Unknown environment variable"),
    ("Exists", 'S.Exists("ohlcvs", "OHLCv", "DATE")', "'Exists'"),
    ("Exists kw", 'S.Exists(Chart="OHLCv", DSeries="OHLCv")', "'invalidItem'"),
    ("Exists item", 'S.Exists("OHLCv", "OHLCv", "Close")', "'invalidItem'"),
    ("Exists series case", 'S.Exists("OHLCv", "ohlcv", "DATE")', "'noDSeries'"),
    ("Exists chart", 'S.Exists("MACD", "OHLCv", "DATE")', "'nochart'"),
]);
)PY");
  // The refused offsets never reached the series; the shade type was reported once.
  EXPECT_EQ(0, rec->valueCalls);
  // The script wrote the variable as "summary" in lower case; reading the text back from the C++
  // object shows that the name matched and that the value reached the series itself.
  EXPECT_EQ(L"Up 3%", zypy::SeriesSummary(*rec));
  int shadeEvents = 0;
  // find() == 0 asks for lines that begin with the text, so a line that merely mentions it further
  // on is not counted. Only the "shade 6" row uses a bad shade type, hence the single event
  // expected.
  for (const Reported& r : events.Events()) shadeEvents += r.Line().find(L"Shade bar type (6)") == 0;
  EXPECT_EQ(1, shadeEvents);
}

// A value read whose arguments are plain ints and a str answers as the same read through the
// argument format (ints and strs of subclasses go that way): values of every unit, far back and
// past the end, the default unit, and every refusal (out of range, NUL in the name, wrong types).
TEST_F(ZySeriesTest, PlainValueArgumentsReadAsThroughTheFormat) {
  // Each argument tuple is run twice for each of the three functions, once as it stands and once
  // with exact ints and strs wrapped in subclasses; True, 1.0 and bytes pass through unwrapped.
  // The oversized values catch silent narrowing: 2**32 + 5 cut to 32 bits would be the valid unit
  // 5. An OverflowError is not caught by answer() and would fail the script. The closing asserts
  // pin some answers, because two paths that were wrong in the same way would still agree.
  Ok(std::string(kCall) + R"PY(
p = C.DSeriesOpen(c, "OHLCvs")
r = C.DSeriesOpen(c, "Rec")
class I(int): pass
class T(str): pass
def wrapped(a):
    return I(a) if type(a) is int else T(a) if type(a) is str else a
def answer(f, args):
    try:
        return repr(f(*args))
    except (ValueError, TypeError) as e:
        return type(e).__name__ + ": " + str(e)
rows = []
for f in (S.GetValue_d, S.GetValue_i, S.GetValue_dt):
    for args in ((p, "Close", 5, 0), (p, "close", 0, 299), (p, "Close", 5, 300), (p, "DATE", 5, 17),
                 (p, "Open", 1, 0), (p, "High", 4, 3), (p, "Volume", 5, 120), (p, "Colour", 5, 0),
                 (p, "Close", 9, 0), (p, "Close", -1, 0), (r, "Close", 5, -1), (r, "Close", 5, 2**31),
                 (p, "Close", 2**32 + 5, 0), (p, "Close", 5, -2**31 - 1), (2**63, "Close", 5, 0),
                 (0, "Close", 5, 0), (c, "Close", 5, 0), (p, "Cl\0ose", 5, 0), (p, "Close", 5, 1.0),
                 (p, "Close", True, 0), (p, b"Close", 5, 0), (p, "Close", 5), (p, "Close", 5, 0, 0),
                 (p, "Cl\u00f6se", 5, 0), (p, "\ud800", 5, 0)):
        rows.append((f.__name__, args, answer(f, args), answer(f, tuple(wrapped(a) for a in args))))
bad = [row for row in rows if row[2] != row[3]]
assert not bad, "\n".join(repr(b) for b in bad)
got = {(name, args): plain for name, args, plain, _ in rows}
# the table reads values and meets each refusal
assert got[("GetValue_d", (p, "Close", 5, 300))] == "None"
assert got[("GetValue_d", (p, "close", 0, 299))] not in ("None", "0.0")
assert got[("GetValue_d", (r, "Close", 5, 2**31))].endswith("Invalid parameter list")
assert got[("GetValue_d", (p, "Close", 2**32 + 5, 0))].endswith("Invalid parameter list")
assert got[("GetValue_d", (p, "Cl\0ose", 5, 0))].endswith("Invalid parameter list")
assert got[("GetValue_d", (r, "Close", 5, -1))].endswith("Only backwards offsets allowed")
assert got[("GetValue_d", (0, "Close", 5, 0))].endswith("Invalid handle")
)PY");
}

TEST_F(ZySeriesTest, ExistsTellsSwitchedOffChartsAndSeries) {
  TestPane* rsi = MakePane(L"RSI", 10);
  // The pane must be in the stack before the script runs, otherwise Exists would answer 'nochart'
  // instead of 'disabledChart'.
  stack->AddTailChartCtrl(rsi);
  // Clearing the whole state word is how a pane or a series is switched off here. It remains
  // findable by name, which is what separates the disabled answers from 'nochart' and 'noDSeries'.
  rsi->r_StateFlags() = 0;
  rec->r_StateFlags() = 0;
  Ok(std::string(kCall) + R"PY(
check([
    ("chart off", 'S.Exists("RSI", "OHLCv", "DATE")', "'disabledChart'"),
    ("series off", 'S.Exists("OHLCv", "Rec", "DATE")', "'disabledDSeries'"),
])
)PY");
}

TEST_F(ZySeriesTest, ChartCallsTranslateOpenLockAndShade) {
  rec->r_StateFlags() = 0;  // switched off
  // Row order matters: the two 'disabled' answers for "Rec" have to come before "Prereq enable",
  // which switches the series on for the rows after it. "Open same" is a chained comparison, so it
  // demands that both names give the same handle and that the handle is not 0. PYCB_ShadeBarUpdate
  // answers the 300 it was given, while the stored shade reads back as 300 - 256 = 44.
  Ok(std::string(kCall) + R"PY(
check([
    ("Exists OHLCvs", 'C.DSeriesExists(c, "OHLCvs")', "'exists'"),
    ("Exists ohlcv", 'C.DSeriesExists(c, "ohlcv")', "'nodseries'"),
    ("Exists off", 'C.DSeriesExists(c, "Rec")', "'disabled'"),
    ("Exists args", 'C.DSeriesExists(c)', "ValueError: ZyChart.DSeriesExists() Invalid arguments"),
    ("Exists handle", 'C.DSeriesExists(h, "QVA")', "ValueError: ZyChart_DSeriesExists() Invalid handle"),
    ("Type price", 'C.DSeriesType(c, "OHLCv")', "'OHLCvs'"),
    ("Type QVA", 'C.DSeriesType(c, "QVA")', "'QVA'"),
    ("Type off", 'C.DSeriesType(c, "Rec")', "'disabled'"),
    ("Type mama", 'C.DSeriesType(c, "mama")', "'nodseries'"),
    ("Type handle", 'C.DSeriesType(0, "QVA")', "ValueError: ZyChart.DSeriesType() Invalid handle"),
    ("Open case", 'C.DSeriesOpen(c, "ohlcvs")', "ValueError: ZyChart.DSeriesOpen() Unknown DSeries"),
    ("Open handle", 'C.DSeriesOpen(0, "QVA")', "ValueError: ZyChart.DSeriesOpen() Invalid handle"),
    ("Open same", 'C.DSeriesOpen(c, "OHLCv") == C.DSeriesOpen(c, "OHLCvs") != 0', "True"),
    ("Prereq enable", 'C.Prerequisites(c, "Rec")', "'enabled'"),
    ("Prereq then", 'C.DSeriesExists(c, "Rec")', "'exists'"),
    ("Prereq exists", 'C.Prerequisites(hChart=c, DSeries="QVA")', "'exists'"),
    ("Prereq unknown", 'C.Prerequisites(c, "Nonesuch"), C.DSeriesExists(c, "Nonesuch")', "('created', 'nodseries')"),
    ("Prereq args", 'C.Prerequisites("x")', "ValueError: ZyChart.Prerequisites() Invalid arguments"),
    ("Prereq handle", 'C.Prerequisites(h, "QVA")', "ValueError: ZyChart.Prerequisites() Invalid chart handle"),
    ("Update", 'C.PYCB_ShadeBarUpdate(c, 5, 2, 0, 300), C.PYCB_ShadeBarSelect(c, 5, 2, 0)', "(300, 44)"),
    ("Update 6", 'C.PYCB_ShadeBarUpdate(c, 5, 2, 6, 1)', "ValueError: ZyChart.PYCB_ShadeBarUpdate() Vantelo exception"),
    ("Select 6", 'C.PYCB_ShadeBarSelect(c, 5, 2, 6)', "ValueError: ZyChart_PYCB_ShadeBarSelect() Vantelo exception"),
    ("Update args", 'C.PYCB_ShadeBarUpdate(c, 5, 2, 6)', "ValueError: ZyChart.PYCB_ShadeBarUpdate() Invalid parameter list"),
    ("Select args", 'C.PYCB_ShadeBarSelect(c, 5)', "ValueError: ZyChart_PYCB_ShadeBarSelect() Invalid parameter list"),
    ("Paint", 'C.Setenvar_i(c, "PaintEoD", 1), C.Getenvar_i(c, "PAINTEOD")', "(1, 1)"),
    ("Getenvar unknown", 'C.Getenvar_i(c, "PUnits")', "ValueError: ZyChart_Getenvar_i() Unknown environment variable"),
    ("Setenvar unknown", 'C.Setenvar_i(c, "PUnits", 1)', "ValueError: ZyChart_Setenvar_i() Unknown environment variable"),
    ("Getenvar handle", 'C.Getenvar_i(0, "PaintEoD")', "ValueError: ZyChart_Getenvar_i() Invalid handle"),
    ("Setenvar args", 'C.Setenvar_i(c, "PaintEoD")', "ValueError: ZyChart_Setenvar_i() Invalid parameter list"),
])
)PY");
  // DSeriesOpen locked the price series for the advisor and marked it as switched on by a script;
  // the stack's ClearEALocks takes the advisor lock away again.
  EXPECT_EQ(0x280u, price->mainSeries->StateFlags() & 0x280u);
  // The mask 0x280 joins two flags: 0x80 is the advisor lock and 0x200 the mark of having been
  // switched on by a script. The price series was opened and carries both; this one has the mark
  // without the lock, which shows that Prerequisites does not lock.
  EXPECT_EQ(0x200u, rec->StateFlags() & 0x280u);  // enabled by Prerequisites, never opened
  stack->ClearEALocks();
  // Tests the lock bit alone, so the check says nothing about whether the 0x200 mark outlives
  // ClearEALocks.
  EXPECT_EQ(0u, price->mainSeries->StateFlags() & 0x80u);
}

TEST_F(ZySeriesTest, ShadeBarsWithoutAdvisorSeries) {
  // Takes away the series that shade and advisor tag calls work on, while the chart handle stays
  // valid. The errors must therefore name the missing object and not the handle. The qva pointer
  // is not to be used after this line, since the fixture gave up its reference in SetUp.
  form->RemoveDSeries(L"QVA");
  Ok(std::string(kCall) + R"PY(
check([
    ("Update", 'C.PYCB_ShadeBarUpdate(c, 5, 2, 0, 1)', "ValueError: ZyChart.PYCB_ShadeBarUpdate() Missing CTA series object"),
    ("Select", 'C.PYCB_ShadeBarSelect(c, 5, 2, 0)', "ValueError: ZyChart_PYCB_ShadeBarSelect() Missing CTA series object"),
    ("AttachTag", 'D.AttachTag(c, 5, "a", "b")', "ValueError: ZyDraw_AttachTags() Missing CTA object"),
    ("RemoveTags", 'D.RemoveTags(c)', "ValueError: ZyDraw_RemoveTags() Missing CTA object"),
])
)PY");
}

TEST_F(ZySeriesTest, PatternObjectsAnswerByKind) {
  // Attached before the script runs, so that DSeriesOpen can find "Reversals-A" by name.
  AttachReversals();
  // Asking twice for the first pattern must give the same handle, so a script may compare handles.
  // An unknown name is answered with 0 by GetValue_b but with None by the other three value
  // functions. A handle of the wrong kind, such as the series handle s, is refused, while an
  // unknown verb in GetObject gives 0 without an exception.
  Ok(std::string(kCall) + R"PY(
s = C.DSeriesOpen(c, "Reversals-A")
first = S.GetObject(s, "Reversals", 5, 0, "First")
assert first != 0 and S.GetObject(s, "Reversals", 5, 0, "First") == first
check([
    ("Type", 'O.GetValue_s(first, "type")', "'BULL_ENGULFING'"),
    ("IsBullish", 'O.GetValue_b(first, "IsBullish")', "1"),
    ("IsBearish", 'O.GetValue_b(first, "IsBearish")', "0"),
    ("unknown b", 'O.GetValue_b(first, "Colour")', "0"),
    ("unknown s", 'O.GetValue_s(first, "Colour")', "None"),
    ("unknown d", 'O.GetValue_d(first, "Colour")', "None"),
    ("unknown i", 'O.GetValue_i(first, "Colour")', "None"),
    ("Sentiment", 'O.GetValue_i(first, "Sentiment")', "1"),
    ("DATE", 'O.GetValue_d(first, "DATE")', "45296.0"),
    ("GetParam_i", 'O.GetParam_i(first, "Period")', "ValueError: ZySeriesob.GetParam_i() Invalid DSeriesob value"),
    ("GetParam_d", 'O.GetParam_d(first, "Period")', "ValueError: ZySeriesob.GetParam_d() Invalid DSeriesob value"),
    ("handle 0", 'O.GetValue_i(0, "Type")', "ValueError: ZySeriesob_GetValue_i() Invalid handle"),
    ("series handle", 'O.GetValue_b(s, "IsBullish")', "ValueError: ZySeriesob_GetValue_b() Invalid handle"),
    ("args", 'O.GetValue_s(first)', "ValueError: ZySeriesob_GetValue_s() Invalid parameter list"),
    ("no verb", 'S.GetObject(s, "Reversals", 5, 0, "Sideways")', "0"),
])
)PY");
}

TEST_F(ZySeriesTest, OutsideARunOnlyTheValueFunctionsParse) {
  // The calls are made from a second Python thread, where the bindings find no stack. Functions
  // that need the stack stop there with their null pointer text, whereas the value functions get
  // as far as checking the handle, and 1 is not a valid one. The dictionaries are compared whole,
  // so a call that raised nothing, or something other than ValueError, leaves its name out and
  // fails the test.
  Ok(R"PY(
import threading, ZySeriesob as O, ZySeries as S
out = {}
def late():
    for name, f in (("GetParam_i", lambda: O.GetParam_i(1, "x")), ("GetParam_d", lambda: O.GetParam_d(1, "x")),
                    ("GetValue_i", lambda: O.GetValue_i(1, "x")), ("BarCount", lambda: S.BarCount(1, 5)),
                    ("GetValue_d", lambda: S.GetValue_d(1, "Close", 5, 0))):
        try:
            f()
        except ValueError as e:
            out[name] = str(e)
t = threading.Thread(target=late)
t.start()
t.join()
assert out == {"GetParam_i": "Null Vantelo Stack pointer", "GetParam_d": "Null Vantelo pointer",
               "GetValue_i": "ZySeriesob_GetValue_i() Invalid handle", "BarCount": "Null Vantelo pointer",
               "GetValue_d": "ZySeries_GetValue_d() Invalid handle"}, out
)PY");
}

// --- ZyDraw ---------------------------------------------------------------------------------------

struct TagRecord {
  // Mirrors the stored tag view field by field so that the test can read it by name. The sizes add
  // up without padding: two 4-byte integers, four 8-byte doubles and 24 reserved bytes make 8 + 32
  // + 24 = 64.
  std::uint32_t size, marker;
  double date, value, date2, value2;
  // Expected to be zero in each stored tag, so leftover memory in the view would be noticed.
  unsigned char reserved[24];
};
// Stops the build if a changed field or added padding moves this layout away from the 64 bytes
// that the size field of the record is also checked against.
static_assert(sizeof(TagRecord) == 64);

// Copies the bytes instead of casting the pointer, which keeps clear of the aliasing rules. The
// copy takes sizeof(TagRecord) bytes, so the view type must be at least that long and keep the
// same field order.
TagRecord StoredView(GraphDToolTag* tag) {
  TagRecord r{};
  const DToolViewTag v = tag->View();
  std::memcpy(&r, &v, sizeof r);
  return r;
}

TEST_F(ZySeriesTest, TagsAreMadeAtTheReplayDateWithTheMainSeriesValue) {
  GraphFormDTools* tools = AttachDTools();
  const auto& bars = price->mainSeries->GetGraphDSet();
  // Sets the replay position to bar 120, well away from the ends of the data. A tag placed at the
  // first or last bar instead would then show a different date.
  price->replayCursor = bars[120]->date;
  Ok(R"PY(
import ZyDraw as D
assert D.Tag("ohlcvs", "Breakout", "first") == 0
assert D.Tag(Chart="OHLCv") == 0
assert D.Tag("MACD", "x") == "Nominated Chart does not exist"
)PY");
  // The container names its tags by index from 0. The cast gives null both for a missing item and
  // for one of another type, so the two asserts below cover either case before the pointers are
  // used.
  auto* t0 = dynamic_cast<GraphDToolTag*>(tools->SelectItem(L"Tag[0]"));
  auto* t1 = dynamic_cast<GraphDToolTag*>(tools->SelectItem(L"Tag[1]"));
  ASSERT_NE(nullptr, t0);
  ASSERT_NE(nullptr, t1);
  // The script called Tag three times, but the call for the unknown chart "MACD" answered with a
  // text and must not have left a tag behind.
  EXPECT_EQ(2, tools->GetCount());
  EXPECT_EQ(L"Breakout", t0->Text());
  EXPECT_EQ(L"", t1->Text());
  EXPECT_EQ(static_cast<GraphDSeries*>(price->mainSeries), t0->GetDSeries());
  // Works out the expected height the independent way, by asking the main series for its value on
  // that date.
  const double value = price->mainSeries->MapDate2value(bars[120]->date, L"Y");
  // Guards the comparisons that follow: if the lookup gave 0, a tag whose value was never filled
  // in would match it.
  ASSERT_GT(value, 0);
  // Both tags were made at the same replay date, so they share one set of expected values. The
  // second point of each tag coincides with the first.
  for (GraphDToolTag* t : {t0, t1}) {
    const TagRecord r = StoredView(t);
    EXPECT_EQ(64u, r.size);
    EXPECT_EQ(30101u, r.marker);
    EXPECT_EQ(bars[120]->date, r.date);
    EXPECT_EQ(bars[120]->date, r.date2);
    EXPECT_EQ(value, r.value);
    EXPECT_EQ(value, r.value2);
    for (unsigned char b : r.reserved) EXPECT_EQ(0, b);
  }
  // The picture goes beside the test binary (artefacts/script-tags.png), to look at.
  ASSERT_TRUE(price->PaintInto(800, 300));
  // PaintInto has to succeed first, because the picture is copied out of the pane's own screen
  // buffer at the same 800 by 300 size.
  plat::ImageCanvas picture(800, 300);
  picture.pasteRect(price->Screen()->copyRect({0, 0, 800, 300}), {0, 0});
  // The folder is taken from the program path. If the binary was started by its bare name, the
  // parent path is empty and the artefacts folder is made in the current directory.
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  // Made before the write so that the folder is there for writePng; a folder that already exists
  // is not an error.
  std::filesystem::create_directories(dir);
  EXPECT_EQ(plat::GpStatus::Ok, picture.writePng((dir / "script-tags.png").string()));
}

TEST_F(ZySeriesTest, TagOnAFullContainerOrWithoutMainSeriesMakesNothing) {
  GraphFormDTools* tools = AttachDTools();
  // Fills the container to its limit of 256, with each creation required to succeed. The script's
  // tag is then the 257th and has to be turned down.
  for (int i = 0; i < 256; ++i) ASSERT_NE(nullptr, GraphDToolTag::Create(form));
  ASSERT_EQ(256, tools->GetCount());
  // Tag answers 0 here too, just as it does when a tag is made, so a script cannot learn from the
  // answer that the container was full. The unchanged count and the reported event are what show
  // it.
  Ok(R"PY(
import ZyDraw as D
assert D.Tag("OHLCv", "one more") == 0
)PY");
  EXPECT_EQ(256, tools->GetCount());
  ASSERT_EQ(1u, events.Events().size());
  EXPECT_EQ(L"ZyDraw_Tag", events.Events()[0].module);

  // Two null arguments empty the container. Without this the second half would again fail on the
  // full container and would not reach the missing main series.
  tools->RemoveItem(nullptr, nullptr);
  // Points the form at a series name it does not have, so the new tag has nothing to take its
  // value from.
  form->m_strMainSeriesTag = L"Gone";
  Ok(R"PY(
import ZyDraw as D
assert D.Tag("OHLCv", "unbound") == 0
)PY");
  EXPECT_EQ(0, tools->GetCount());
  ASSERT_EQ(1u, events.Events().size());
}

TEST_F(ZySeriesTest, AdvisorTagsAndTheirTexts) {
  // AttachTag answers a nonzero identity that differs from tag to tag, and empty texts are
  // allowed. With unit 1 there is no bar to attach to, and the answer is 0 without an exception.
  // The random row checks the range of a single draw only.
  Ok(std::string(kCall) + R"PY(
first = D.AttachTag(c, 5, "Buy", "why")
assert first != 0 and D.AttachTag(c, 5, "", "") not in (0, first)
check([
    ("no bar", 'D.AttachTag(c, 1, "x", "y")', "0"),
    ("handle", 'D.AttachTag(0, 5, "x", "y")', "ValueError: ZyDraw_AttachTags() Invalid Chart handle"),
    ("args", 'D.AttachTag(c, 5, "x")', "ValueError: ZyDraw_AttachTags() Invalid parameter list"),
    ("RemoveTags", 'D.RemoveTags(1)', "ValueError: ZyDraw_RemoveTags() Invalid Chart handle"),
    ("RemoveTags 2", 'D.RemoveTags(0, 1)', "ValueError: ZyDraw_RemoveTags() Invalid Chart handle"),
    ("RemoveTags args", 'D.RemoveTags("x")', "ValueError: ZyDraw_RemoveTags() Invalid parameter list"),
    ("random", '0 <= D.random() <= 9', "True"),
])
)PY");
  // Two tags are expected although the script makes further calls: the "no bar" row and the
  // refused ones must add nothing. The front entry is the tag attached first.
  ASSERT_EQ(2u, qva->Tags().size());
  EXPECT_EQ(L"Buy", qva->Tags().front().text);
  EXPECT_EQ(L"why", qva->Tags().front().message);
}

// A script takes back the tags it attached: one by the identity AttachTag answered, or all of them.
TEST_F(ZySeriesTest, AdvisorTagsAreRemovedOneByOneOrAll) {
  // The identities must be nonzero because 0 is the answer for a failed attach. Removing by
  // identity answers the number of tags taken away, so a second removal of ids[1] gives 0, as does
  // ids[0] ^ 1, an altered identity that matches no tag at that point.
  Ok(std::string(kCall) + R"PY(
ids = [D.AttachTag(c, 5, t, "") for t in ("a", "b", "c", "d")]
assert 0 not in ids
check([
    ("one", 'D.RemoveTags(c, ids[1])', "1"),
    ("gone already", 'D.RemoveTags(c, ids[1])', "0"),
    ("unknown", 'D.RemoveTags(c, ids[0] ^ 1)', "0"),
    ("tag args", 'D.RemoveTags(c, "x")', "ValueError: ZyDraw_RemoveTags() Invalid parameter list"),
    ("no chart", 'D.RemoveTags(0, ids[0])', "ValueError: ZyDraw_RemoveTags() Invalid Chart handle"),
])
)PY");
  std::vector<std::wstring> left;
  for (const auto& t : qva->Tags()) left.push_back(t.text);
  // Checks order as well as content: taking out "b" must leave the others in the order they were
  // attached.
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"c", L"d"}), left);
  // This second script starts with the three tags left by the first, which shows that they belong
  // to the series and outlive the run that made them. RemoveTags without an identity takes them
  // all and answers 3.
  Ok(std::string(kCall) + R"PY(
assert D.RemoveTags(c) == 3
assert D.RemoveTags(c, 0) == 0
)PY");
  EXPECT_TRUE(qva->Tags().empty());
}

}  // namespace
