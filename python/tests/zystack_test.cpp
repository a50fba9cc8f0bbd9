// ZyStack, ZyTrade and ZyMarkup driven from Python against a windowless chart stack.
#include <map>

#include <cmath>
#include <fstream>
#include <sstream>

#include "charts/model/axis.h"
#include "charts/model/graphform.h"
#include "python/tests/py_fixture.h"
#include "python/zypyhelpers.h"

using namespace pytest;

namespace {

// Fixture for the ZyStack calls. It gives the running stack one shown and one hidden chart, so
// that a script can meet both "exists" and "disabledChart" answers without creating anything
// first.
class ZyStackTest : public PyStackTest {
 protected:
  // The base runs first because the lines below already use its stack and price pane.
  void SetUp() override {
    PyStackTest::SetUp();
    rsi = MakePane(L"RSI", 0);
    stack->AddTailChartCtrl(rsi);
    price->r_StateFlags() = 0x1;
    rsi->r_StateFlags() = 0x0;  // in the stack, not shown
  }
  // Kept so that a test can read back the flags a script changed through the stack.
  TestPane* rsi = nullptr;
};

// Each row: a label, the call as Python source and what it answers (repr of the value, or the
// error's type and text). Rows run in order on one stack; `h` is the running stack's handle.
const char* kTable = R"PY(
import ZyStack as Z, datetime
h = Z.Open("CView", "this")
def call(src):
    try:
        return repr(eval(src))
    except (ValueError, TypeError) as e:
        return type(e).__name__ + ": " + str(e)
rows = [
    ("Open", 'Z.Open("cview", "THIS") == h', "True"),
    ("Open child", 'Z.Open("CView", "that")', "ValueError: ZyStack_Open() Unknown Stack"),
    ("Open parent", 'Z.Open("CWnd", "this")', "ValueError: ZyStack_Open() Unknown parent"),
    ("Open parser", 'Z.Open("CView")', "TypeError: ZyStack_Open() takes exactly 2 arguments (1 given)"),
    ("StackType", 'Z.StackType(h)', "'OHLCvs'"),
    ("StackType parser", 'Z.StackType("x")', "TypeError: 'str' object cannot be interpreted as an integer"),
    ("StackType 0", 'Z.StackType(0)', "ValueError: ZyStack_StackType() Invalid handle"),
    ("StackType other", 'Z.StackType(h + 1)', "ValueError: ZyStack_StackType() Invalid handle"),
    ("Summary ohlc", 'Z.ChartSummary(h, "ohlc")', "'exists'"),
    ("Summary OHLCvs", 'Z.ChartSummary(h, "OHLCVS")', "'exists'"),
    ("Summary hidden", 'Z.ChartSummary(h, "rsi")', "'disabledChart'"),
    ("Summary none", 'Z.ChartSummary(h, "MACD")', "'nochart'"),
    ("ChartType", 'Z.ChartType(h, "OHLCv")', "'Test'"),
    ("ChartType hidden", 'Z.ChartType(h, "RSI")', "'disabledChart'"),
    ("ChartType none", 'Z.ChartType(h, "MACD")', "'nochart'"),
    ("ChartType keywords", 'Z.ChartType(hCStack=h, sChartName="RSI")', "ValueError: ZyStack_ChartType() Invalid parameter list"),
    ("ChartOpen none", 'Z.ChartOpen(h, "MACD")', "ValueError: ZyStack_ChartOpen() Unknown chart"),
    ("ChartOpen", 'Z.ChartOpen(h, "ohlc") == Z.ChartOpen(h, "OHLCv") != 0', "True"),
    ("ChartCreate existing", 'Z.ChartCreate(h, "OHLC")', "ValueError: ZyStack_ChartCreate() Unknown chart"),
    ("ChartCreate", 'Z.ChartCreate(h, "ATR") == Z.ChartOpen(h, "atr")', "True"),
    ("ChartCreate refused", 'Z.ChartCreate(h, "Unknown")', "ValueError: ZyStack_ChartCreate() Unknown chart"),
    ("StockCode", 'Z.StockCode(h)', "''"),
    ("PeriodUnits", 'Z.PeriodUnits(h)', "'Day'"),
    ("PUnits", 'Z.Getenvar_i(h, "punits")', "5"),
    ("PUnits 6", 'Z.Setenvar_i(h, "PUnits", 6)', "ValueError: ZyStack_Setenvar_i() PUnits out of range 1 to 5"),
    ("PUnits 0", 'Z.Setenvar_i(h, "PUnits", 0)', "ValueError: ZyStack_Setenvar_i() PUnits out of range 1 to 5"),
    ("PUnits kept", 'Z.PeriodUnits(h)', "'Day'"),
    ("PUnits 3", 'Z.Setenvar_i(h, "PUNITS", 3)', "3"),
    ("PUnits name", 'Z.Getenvar_s(h, "PUnits")', "'Month'"),
    ("PaintEoD off", 'Z.Setenvar_i(h, "PaintEoD", 0)', "0"),
    ("PaintEoD read", 'Z.Getenvar_i(h, "painteod")', "0"),
    ("PaintEoD on", 'Z.Setenvar_i(h, "PaintEoD", 1), Z.Getenvar_i(h, "PaintEoD")', "(1, 1)"),
    ("ModelLimits", 'Z.Setenvar_i(h, "ModelLimitsEoD", 4), Z.Getenvar_i(h, "MODELLIMITSEOD")', "(4, 4)"),
    ("Getenvar_i unknown", 'Z.Getenvar_i(h, "StockCode")', "ValueError: ZyStack_Getenvar_i() Unknown environment variable"),
    ("Setenvar_i unknown", 'Z.Setenvar_i(h, "Colour", 1)', "ValueError: ZyStack_Setenvar_i() Unknown environment variable"),
    ("Getenvar_s unknown", 'Z.Getenvar_s(h, "PaintEoD")', "ValueError: ZyStack_Getenvar_s() Unknown environment variable"),
    ("Getenvar_s code", 'Z.Getenvar_s(h, "stockcode")', "''"),
    ("Getenvar_d unknown", 'Z.Getenvar_d(h, "Colour")', "0.0"),
    ("Getenvar_d 0", 'Z.Getenvar_d(0, "ModelEnd")', "ValueError: ZyStack_Getenvar_d(hCStack,sEnvarName) Invalid hCStack"),
    ("Getenvar_d args", 'Z.Getenvar_d(h)', "ValueError: ZyStack_Getenvar_d(hCStack,sEnvarName) Invalid parameter list"),
    ("Getenvar_dt 0", 'Z.Getenvar_dt(0, "ModelEnd")', "ValueError: ZyStack_Getenvar_dt(hCStack,sEnvarName) Invalid hCStack"),
    ("Getenvar_dt args", 'Z.Getenvar_dt(h, 1)', "ValueError: ZyStack_Getenvar_dt(hCStack,sEnvarName) Invalid parameter list"),
    ("Getenvar_dt unknown", 'Z.Getenvar_dt(h, "Colour")', "datetime.datetime(1899, 12, 30, 0, 0)"),
    ("Declvar_i", 'Z.Declvar_i(h, "n", 5)', "5"),
    ("Declvar_i kept", 'Z.Declvar_i(h, "n", 9)', "5"),
    ("Declvar_i kept 0", 'Z.Declvar_i(h, "n", 9, 0)', "5"),
    ("Declvar_i overwrite", 'Z.Declvar_i(h, "n", 9, 1)', "9"),
    ("Getvar_i", 'Z.Getvar_i(h, "n")', "9"),
    ("Getvar_i case", 'Z.Getvar_i(h, "N")', "ValueError: ZyStack_Getvar_i() Vantelo exception"),
    ("Getvar_d of int", 'Z.Getvar_d(h, "n")', "ValueError: ZyStack_Getvar_d() Vantelo exception"),
    ("Setvar_d undeclared", 'Z.Setvar_d(h, "n", 1.5)', "ValueError: ZyStack_Setvar_d() Vantelo exception"),
    ("Declvar_d", 'Z.Declvar_d(h, "n", 2.5)', "2.5"),
    ("Setvar_d", 'Z.Setvar_d(h, "n", 3.25), Z.Getvar_d(h, "n"), Z.Getvar_i(h, "n")', "(3.25, 3.25, 9)"),
    ("Setvar_i", 'Z.Setvar_i(h, "n", -4)', "-4"),
    ("Declvar_i args", 'Z.Declvar_i(h, "n")', "ValueError: ZyStack_Declvar_i() Invalid parameter list"),
    ("Getvar_i keywords", 'Z.Getvar_i(h, name="n")', "ValueError: ZyStack_Getvar_i() Invalid parameter list"),
    ("CA_Update 6", 'Z.CA_Update(h, 5, 0, 6, 1)', "ValueError: ZyStack_CA_Update() Invalid shade bar type"),
    ("CA_Update -1", 'Z.CA_Update(h, 5, 0, -1, 1)', "ValueError: ZyStack_CA_Update() Invalid shade bar type"),
    ("CA_Update 5", 'Z.CA_Update(h, 5, 0, 5, 1)', "0"),
    ("ShadeBarMask", 'Z.PYCB_ShadeBarMask(h, 5, 3)', "0"),
    ("ShadeBarClear", 'Z.PYCB_ShadeBarClear(h, 5)', "0"),
    ("Rewind", 'Z.Rewind(h)', "0"),
    ("Step", 'Z.Step(h, 5, 2)', "0"),
    ("Step args", 'Z.Step(h, 5)', "ValueError: ZyStack_Step() Invalid parameter list"),
    ("DATE", 'Z.DATE(h)', "datetime.datetime(2024, 3, 15, 12, 0)"),
]
bad = [(label, got, want) for label, src, want in rows for got in [call(src)] if got != want]
assert not bad, "\n".join(repr(b) for b in bad)
)PY";

// Day 45366 counted from 30 December 1899, and .5 for half a day. Installed as the stack's clock,
// it makes the table's DATE row answer the same on every run.
double FixedClock() { return 45366.5; }  // 15 March 2024, noon

// Runs the table and then checks from C++ what the script left behind. The rows share state, so
// their order matters: PUnits 6 and 0 are refused, "PUnits kept" still reads 'Day', and only then
// does 3 turn it into 'Month'. Mismatches are collected in `bad`, so one run shows each failing
// row and not just the first.
TEST_F(ZyStackTest, CallsAnswerAndFailWithTheirTexts) {
  // Must precede the script, whose last row asks for DATE.
  stack->SetClock(&FixedClock);
  Ok(kTable);
  // The one accepted PUnits write was 3; the refused 6 and 0 left no trace.
  EXPECT_EQ(PU_MONTHLY, stack->periodUnit);
  EXPECT_EQ(4, stack->modelLimitsEoD);
  // The script wrote 0 and then 1, so the last write is what remains.
  EXPECT_EQ(1, stack->paintFlag);
  EXPECT_TRUE(price->StateFlags() & 0x80);  // opened by the script: advisor-locked
  EXPECT_EQ(2, owner.creates);               // "ATR", and "Unknown" which the tab refused
  ChartCtrl* atr = stack->FindChartCtrl(L"ATR");
  ASSERT_NE(nullptr, atr);
  // One row both creates and opens ATR, so this flag does not tell which of the two calls set it.
  EXPECT_TRUE(atr->StateFlags() & 0x80);
  // Each undeclared variable was reported once, by the stack.
  std::vector<std::wstring> reported;
  // Module and line are joined so that one comparison covers the source, the text and the order of
  // the events.
  for (const Reported& r : events.Events()) reported.push_back(r.module + L": " + r.Line());
  // Integer and double variables are kept apart: "n" was declared as an integer 5, yet Getvar_d
  // and Setvar_d on "n" fail until Declvar_d makes a double of that name. Names are also
  // case-sensitive, hence the failure for "N". The table's other errors, such as bad arguments or
  // unknown charts, report no event, so three entries is the full list.
  EXPECT_EQ((std::vector<std::wstring>{L"GraphCStack::Getvar_i: Integer variable [N] has not been declared",
                                       L"GraphCStack::Getvar_d: Double variable [n] has not been declared",
                                       L"GraphCStack::Setvar_d: Double variable [n] has not been declared"}),
            reported);
}

// The calls build on each other: the hidden RSI is "enabled" by the second call and therefore
// "exists" in the third, and ATR goes from "created" to "exists". "Unknown" also answers "created"
// although the tab refuses it, so that answer means creation was requested, not that a chart is
// there.
TEST_F(ZyStackTest, PrerequisitesCreateEnableOrFindCharts) {
  Ok(R"PY(
import ZyStack as Z
h = Z.Open("CView", "this")
got = [Z.Prerequisites(h), Z.Prerequisites(hStack=h, Chart="rsi"), Z.Prerequisites(h, "RSI"),
       Z.Prerequisites(h, "ohlc"), Z.Prerequisites(h, "ATR"), Z.Prerequisites(h, "ATR"), Z.Prerequisites(h, "Unknown")]
assert got == ["created", "enabled", "exists", "exists", "created", "exists", "created"], got
for bad in ((), ("x",), (h, 1)):
    try:
        Z.Prerequisites(*bad)
        raise AssertionError(bad)
    except ValueError as e:
        assert str(e) == "ZyStack_Prerequisites() Invalid arguments", str(e)
try:
    Z.Prerequisites(0, "RSI")
except ValueError as e:
    assert str(e) == "ZyStack_Prerequisites() Invalid handle", str(e)
)PY");
  // The second ATR call finds the chart made by the first and adds no request.
  EXPECT_EQ(3, owner.creates);  // "", "ATR" and "Unknown" were asked for
  // Only enabling the hidden RSI shows a chart; the "exists" and "created" answers do not.
  EXPECT_EQ(1, owner.shows);
  // The mark that enabling leaves on the chart, different from the 0x80 that the table test looks
  // for after ChartOpen.
  EXPECT_TRUE(rsi->StateFlags() & 0x200);
  EXPECT_NE(nullptr, stack->FindChartCtrl(L"ATR"));
}

// Feeds three functions a series of numbers that are not the running stack's handle: another
// stack's id, the id of a dropped pane, a live chart's id, zero, a negative and a huge value. Each
// must end in the function's own "Invalid handle" error.
TEST_F(ZyStackTest, OnlyTheRunningStacksOwnHandleIsAccepted) {
  // Another tab's stack, whose first id is issued before this stack issues any.
  GraphObject otherRoot;
  GraphCStack other(otherRoot);
  // Asked for first on purpose. If each stack numbered its handles separately, both could begin
  // with the same id, and the script's last assertion would catch that.
  const std::int64_t otherId = other.HandleOf(&other);
  // Asking again for the same object must give the same id, which the script checks by comparing
  // this with Open's answer.
  const std::int64_t own = stack->HandleOf(stack.get());  // what Open answers
  // A pane that has gone: its id was issued, then the stack dropped it.
  TestPane* gone = MakePane(L"Gone", 0);
  stack->AddTailChartCtrl(gone);
  const std::int64_t goneId = stack->HandleOf(gone);
  // A zero here would only repeat the literal 0 in the list and leave the dropped pane untested.
  ASSERT_NE(0, goneId);
  // From here on the id must no longer resolve, although it was once valid on this very stack.
  stack->DropChartCtrl(gone, nullptr);
  // A valid handle of the wrong kind: it names a chart, and the functions called here expect a
  // stack.
  const std::int64_t liveChart = stack->HandleOf(price);
  // The ids are known only at run time, so they are written into the script's text. The largest, 1
  // << 62, still fits a signed 64-bit integer, so it is refused by the handle lookup and not by
  // argument parsing. The expected message is built from each function's __name__.
  std::ostringstream script;
  script << "import ZyStack as Z\n"
         << "h = Z.Open('CView', 'this')\n"
         << "for bad in (" << otherId << ", " << goneId << ", " << liveChart << ", 0, -1, 1 << 62):\n"
         << "    for f, args in ((Z.StackType, ()), (Z.ChartSummary, ('OHLC',)), (Z.Getvar_i, ('n',))):\n"
         << "        try:\n"
         << "            f(bad, *args)\n"
         << "            raise AssertionError((f, bad))\n"
         << "        except ValueError as e:\n"
         << "            assert str(e) == 'ZyStack_' + f.__name__ + '() Invalid handle', (bad, str(e))\n"
         << "assert h == " << own << "\n"
         << "assert h not in (" << otherId << ", " << goneId << ", " << liveChart << ")\n";
  Ok(script.str());
}

// During a scan the script belongs to the scanner's stack, not to the fixture's. Open("CView",
// "this"), which succeeds in the other tests, is refused there.
TEST_F(ZyStackTest, ScanRunsWorkOnTheScannersOwnStack) {
  GraphObject scanRoot;
  GraphCStack scanner(scanRoot);
  scanner.category = 2;
  scanner.dataKind = 1;
  TestScanView view(&scanner);
  EXPECT_EQ(1, ExpertAdvisor_RunScan(&view,
                                     "import ZyStack as Z\n"
                                     "try:\n"
                                     "    Z.Open('CView', 'this')\n"
                                     "    raise AssertionError('opened')\n"
                                     "except ValueError as e:\n"
                                     "    assert str(e) == 'ZyStack_Open() Unknown Stack', str(e)\n"));
  // The refusal was caught inside the script and must leave no event pending for whoever runs
  // next.
  EXPECT_EQ(nullptr, Zypevent::PeekZypevent());
}

// Compares DateTime with Python's own date arithmetic for ordinary values, then checks a date
// before the epoch and two that cannot be represented.
TEST_F(ZyStackTest, DatesBecomeDatetimesCountedFrom1899) {
  Ok("pass");  // the interpreter runs
  // The lines below call the Python C API directly, which requires holding the interpreter lock
  // until the release at the end.
  PyGILState_STATE g = PyGILState_Ensure();
  PyObject* datetime = PyImport_ImportModule("datetime");
  ASSERT_NE(nullptr, datetime);
  // Day zero of the count, to which each offset is added.
  PyObject* base = PyObject_CallMethod(datetime, "datetime", "iii", 1899, 12, 30);
  // Chosen around the edges of the conversion. 45366.999994 lies 86399.48 seconds into its day and
  // must round to 23:59:59, not spill into the next day. 2958465.99999 falls on 31 December 9999,
  // the last day datetime can hold. A third of a day is 28800 seconds, or 08:00:00.
  for (double ole : {0.0, 45366.5, 45366.999994, 2958465.99999, 36526.0, 1.0 / 3}) {
    // Adds the value to any failure message, since the assertions in the loop are the same for
    // each one.
    SCOPED_TRACE(ole);
    PyObject* got = zypy::DateTime(ole);
    ASSERT_NE(nullptr, got);
    // The same instant by Python's own arithmetic, to the nearest second.
    PyObject* delta = PyObject_CallMethod(datetime, "timedelta", "iL", 0, static_cast<long long>(std::llround(ole * 86400)));
    PyObject* want = PyNumber_Add(base, delta);
    EXPECT_EQ(1, PyObject_RichCompareBool(got, want, Py_EQ))
        << PyUnicode_AsUTF8(PyObject_Str(got)) << " vs " << PyUnicode_AsUTF8(PyObject_Str(want));
    Py_XDECREF(want);
    Py_XDECREF(delta);
    Py_DECREF(got);
  }
  // Before the epoch the fraction still counts forward.
  PyObject* early = zypy::DateTime(-1.25);
  // For -1.25 the whole part steps back one day to 29 December and the .25 adds six hours. Plain
  // addition would give 28 December 18:00 instead.
  ASSERT_NE(nullptr, early);
  PyObject* text = PyObject_Str(early);
  EXPECT_STREQ("1899-12-29 06:00:00", PyUnicode_AsUTF8(text));
  Py_DECREF(text);
  Py_DECREF(early);
  // A date with no calendar form: datetime's own error.
  for (double bad : {double(NAN), 1e9}) {
    // NaN is no date at all, and a billion days lies far beyond the year 9999.
    EXPECT_EQ(nullptr, zypy::DateTime(bad));
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    // A pending exception would disturb the next Python call, so it is cleared before the loop
    // goes on.
    PyErr_Clear();
  }
  Py_DECREF(base);
  Py_DECREF(datetime);
  PyGILState_Release(g);
}

// Walks through the three sources of DATE in order of preference: the stack's own date, the
// installed clock, and the system time.
TEST_F(ZyStackTest, OperativeDateOrTheStacksClock) {
  stack->SetClock(&FixedClock);
  // Exactly 366.5 minus 0.25 days before the fixed clock, so an answer taken from the wrong source
  // shows up as the wrong year.
  stack->stackDate = 45000.25;
  Ok("import ZyStack as Z, datetime\n"
     "h = Z.Open('CView', 'this')\n"
     "assert Z.DATE(h) == datetime.datetime(2023, 3, 15, 6, 0), Z.DATE(h)\n");
  // Positive but too small to count as a date, so the clock answers instead.
  stack->stackDate = 0.01;
  Ok("import ZyStack as Z, datetime\n"
     "assert Z.DATE(Z.Open('CView', 'this')) == datetime.datetime(2024, 3, 15, 12, 0)\n");
  // Without a clock the answer is the current local time. It is bracketed by two readings of
  // now(), with a second's slack on either side because DATE answers whole seconds.
  stack->SetClock(nullptr);
  Ok("import ZyStack as Z, datetime\n"
     "before = datetime.datetime.now().replace(microsecond=0)\n"
     "d = Z.DATE(Z.Open('CView', 'this'))\n"
     "after = datetime.datetime.now()\n"
     "assert before - datetime.timedelta(seconds=1) <= d <= after + datetime.timedelta(seconds=1), (before, d, after)\n"
     "assert d.microsecond == 0 and d.tzinfo is None\n");
}

// --- ZyTrade, ZyMarkup --------------------------------------------------------------------------

class TradeSink : public ZypeerTarget {
  // Declares the message maps that are defined after the class; the two must stay together.
  DECLARE_ZYPEER_MAPS(TradeSink, ZypeerTarget)
 public:
  // A flat copy of one received message, taken while the handler runs, so that a test need not
  // hold on to the message's tree.
  struct Post {
    std::uint64_t w;
    std::int64_t l;
    std::vector<std::wstring> names;
    std::uint32_t x = 0, y = 0;
    double date = 0, price = 0;
  };
  // Records each field's name in order, known or not, so that an extra, missing or reordered field
  // fails the comparison. The four fields of interest are also stored by value.
  int On_Trade(QevmsgField* tree, std::uint64_t w, std::int64_t l) {
    Post p{w, l, {}};
    // A message without a tree is still recorded, with an empty name list.
    if (tree)
      for (std::uint32_t i = 0; i < tree->r_Desc().GetCount(); ++i) {
        QevmsgField item = tree->r_Desc().GetAt(i);
        p.names.push_back(item.c_name());
        const std::wstring n = item.c_name();
        if (n == L"CPointx") p.x = item.c_data().c_uint();
        if (n == L"CPointy") p.y = item.c_data().c_uint();
        if (n == L"TrdDte") p.date = item.c_data().c_double();
        if (n == L"UntPrc") p.price = item.c_data().c_double();
      }
    posts.push_back(p);
    return 1;
  }
  std::vector<Post> posts;
};

// Only the sink map has an entry: it routes 2837 to On_Trade, the same number the fixture
// subscribes to.
BEGIN_ZYPEER_MSGMAP(TradeSink)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(TradeSink)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(TradeSink)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(TradeSink)
    ZYP_ON_SNC_FIELD(2837, On_Trade)
END_ZYPEER_SNKMAP()

class ZyTradeTest : public ZyStackTest {
 protected:
  void SetUp() override {
    ZyStackTest::SetUp();
    // The sink joins the hub before it subscribes, and TearDown undoes the two in reverse.
    hub.RegisterTarget(&sink, 6);
    ZypmsgSinkRegister(stackSink, &sink, 2837);
    bare = MakePane(L"Bare", -1);  // no form, so no period axis
    stack->AddTailChartCtrl(bare);
  }
  void TearDown() override {
    // The subscription and the target go before the base tears down, because both calls still use
    // the base's objects.
    ZypmsgSinkCancel(stackSink, &sink, 0);
    hub.RemoveTarget(&sink);
    ZyStackTest::TearDown();
  }
  TradeSink sink;
  TestPane* bare = nullptr;
};

// Of the four calls only the first posts a request. An unknown chart is answered with text, and a
// chart without a period axis with 0.
TEST_F(ZyTradeTest, TradePostsTheModelTradeRequestOfTheChart) {
  // The fixture listens on stackSink; if the chart used another sink, a missing post would prove
  // nothing.
  ASSERT_EQ(stackSink, price->GetChartCtrlSink());
  // Fixes the trade date, from which both TrdDte and CPointx are expected to follow.
  stack->stackDate = 44300.0;
  Ok("import ZyTrade\n"
     "assert ZyTrade.Trade('OHLCv', 'Buy', 'note') != 0\n"
     "assert ZyTrade.Trade(Chart='MACD') == 'Nominated Chart does not exist'\n"
     "assert ZyTrade.Trade('ohlc') == 'Nominated Chart does not exist'\n"  // no chart-name rule here
     "assert ZyTrade.Trade('Bare') == 0\n");                                 // no period axis: nothing posted
  // The request is posted, so the sink's record is read only after the queue has been pumped.
  Pump();
  ASSERT_EQ(1u, sink.posts.size());
  const auto& p = sink.posts[0];
  EXPECT_EQ((std::vector<std::wstring>{L"CPointx", L"CPointy", L"TrdDte", L"UntPrc"}), p.names);
  // Recomputed through the chart's own axis, so the check does not depend on the pane's width in
  // pixels.
  EXPECT_EQ(static_cast<std::uint32_t>(price->GetGraphForm()->SelectAxis(L"Period")->World2devX(44300.0, 0)), p.x);
  // Zero is also the default of Post, so a positive value shows the field really carried a
  // position.
  EXPECT_GT(p.x, 0u);
  EXPECT_EQ(0u, p.y);
  EXPECT_EQ(44300.0, p.date);
  EXPECT_EQ(1.234, p.price);
  // The message carries the address of the ChartCtrl base, which need not equal that of the
  // TestPane, hence the cast first.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(static_cast<ChartCtrl*>(price)), p.w);
  EXPECT_EQ(0, p.l);
  EXPECT_TRUE(events.Events().empty());
}

// The random functions answer by the current second, so the three calls are compared only when the
// clock did not tick between them, with up to five tries. The example functions return None, or
// for a negative number raise ValueError with the given object itself as its argument.
TEST_F(ZyTradeTest, SharedSampleFunctions) {
  Ok(R"PY(
import ZyTrade, ZyMarkup, ZyDraw, time
for _ in range(5):
    t = int(time.time())
    a, b, c = ZyTrade.random(), ZyMarkup.random(), ZyDraw.random()
    if int(time.time()) == t:
        break
assert a == b == c and 0 <= a <= 9, (a, b, c)
assert ZyMarkup.example(None, 1) is None
assert ZyDraw.example(obj=[], number=0) is None
marker = ["kept"]
for f in (ZyMarkup.example, ZyDraw.example):
    try:
        f(marker, -1)
        raise AssertionError("no error")
    except ValueError as e:
        assert e.args[0] is marker
try:
    ZyMarkup.example("text", -1)
except ValueError as e:
    assert str(e) == "text"
try:
    ZyTrade.random(1)
    raise AssertionError("took an argument")
except TypeError:
    pass
)PY");
}

// The tables scripts see through help(): names, flags and doc strings.
TEST_F(ZyStackTest, ModuleTablesMatchTheGoldenListing) {
  Ok("pass");
  PyGILState_STATE g = PyGILState_Ensure();
  std::string listing;
  // Function pointer first seen for each name, across the modules.
  std::map<std::string, const void*> shared;
  for (const char* name : {"ZyStack", "ZyChart", "ZyDraw", "ZySeries", "ZySeriesob", "ZyTrade", "ZyMarkup"}) {
    PyObject* m = PyImport_ImportModule(name);
    ASSERT_NE(nullptr, m) << name;
    PyModuleDef* def = PyModule_GetDef(m);
    ASSERT_NE(nullptr, def);
    listing += std::string(name) + " | " + def->m_doc + " | " + std::to_string(def->m_size) + "\n";
    // The method table ends at an entry whose name is null.
    for (PyMethodDef* f = def->m_methods; f && f->ml_name; ++f) {
      listing += std::string("  ") + f->ml_name + " | " + std::to_string(f->ml_flags) + " | " + f->ml_doc + "\n";
      // One function behind every entry of a shared name.
      auto [it, fresh] = shared.emplace(f->ml_name, reinterpret_cast<const void*>(f->ml_meth));
      // Only random and example must share one function. Other names recur with different code
      // behind them, such as Prerequisites in ZyStack and ZyChart.
      if (!fresh && (std::string(f->ml_name) == "random" || std::string(f->ml_name) == "example")) {
        EXPECT_EQ(it->second, reinterpret_cast<const void*>(f->ml_meth)) << name << "." << f->ml_name;
      }
    }
    Py_DECREF(m);
  }
  PyGILState_Release(g);
  // Falls back to the current directory when the variable is not set.
  const char* dir = std::getenv("VANTELO_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/python/tests/modules.golden");
  // Stops here if the file is missing, instead of reporting the whole listing as a difference.
  ASSERT_TRUE(in.good());
  std::stringstream golden;
  golden << in.rdbuf();
  // The match is exact, so a changed name, flag, doc string, state size or table order needs the
  // golden file changed with it.
  EXPECT_EQ(golden.str(), listing);
}

}  // namespace
