// ZyRoot, ZyHelpers and ZyView through the embedded interpreter: advisor runs on a chart tab,
// scan runs on a scanner view, and calls from a thread the script left behind.
#include <sstream>

#include "app/scripting/tests/zyfixture.h"
#include "app/scripting/zymodules.h"
#include "python/tests/py_fixture.h"
#include "python/zypyhelpers.h"

using namespace pytest;

namespace {

// A chart tab as the modules see it: the fixture's stack, a period unit and a chart object.
class TestTab : public ZyViewTab {
 public:
  explicit TestTab(GraphCStack* s) : stack(s) {}
  // The handle table keeps this tab's address, so the record must go before the object does.
  // ViewHandlesLiveAsLongAsTheTab resets the tab and relies on this line to make the old handle
  // fail.
  ~TestTab() override { ZyView_ReleaseCViewTab(this); }
  GraphCStack& TabCStack() override { return *stack; }
  std::int32_t TabPeriodUnits() const override { return units; }
  // Sets the tab's own number and the stack's unit together, as a script's Setenvar_i on PUnits
  // expects both to move. Setting 2 leaves units at 2 and the stack at PU_QUARTERLY.
  void TabSetPeriodUnits(std::int32_t u) override {
    units = u;
    stack->SwapPeriodUnits(static_cast<EPUnits>(u));
  }
  GraphObject& TabObject() override { return object; }
  GraphCStack* stack;
  std::int32_t units = 5;
  GraphObject object;
};

class ScanView : public TestScanView {
 public:
  using TestScanView::TestScanView;
  // A scan view can have two records, one from Open and one from OpenCScanner. This one call drops
  // both, which RootAndViewInAScanRun checks after its reset.
  ~ScanView() override { ZyView_ReleaseCViewTab(this); }
};

using zytest::Elevated;
using zytest::NotElevated;

class ZyModulesTest : public PyStackTest {
 protected:
  // The refusal has to be tested first: the definition pointers are still null only until a
  // registration succeeds. The variable stays at 1 afterwards, so the suite also runs under root.
  static void SetUpTestSuite() {
    // Before the interpreter's first start; whatever the user the tests run as. Root gets them
    // only where root may run scripts.
    ::unsetenv("VANTELO_ALLOW_ROOT_SCRIPTS");
    EXPECT_FALSE(ZyScripting_RegisterModules(&Elevated));
    EXPECT_EQ(nullptr, g_pPyModuleDef_ZyRoot);
    ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
    EXPECT_TRUE(ZyScripting_RegisterModules(&Elevated));
    EXPECT_EQ(ZyView_ModuleDef(), g_pPyModuleDef_ZyView);
    // Registering a second time must answer true again and leave the same ZyView definition in
    // place.
    EXPECT_TRUE(ZyScripting_RegisterModules(&NotElevated));
    EXPECT_EQ(ZyView_ModuleDef(), g_pPyModuleDef_ZyView);
  }
  // The base class goes first because it makes root and stack, which the lines below use. The scan
  // view gets a stack of its own, so variables declared in a scan run do not land on the advisor's
  // stack.
  void SetUp() override {
    PyStackTest::SetUp();
    scanStack = std::make_unique<GraphCStack>(root);
    scanStack->category = 2;
    scanStack->dataKind = 1;
    // Weekly differs from the chart tab's starting unit, 5, and is what the scan test reads back
    // as 'Week'.
    scanStack->periodUnit = PU_WEEKLY;
    tab = std::make_unique<TestTab>(stack.get());
    scan = std::make_unique<ScanView>(scanStack.get());
  }
  // Both views hold plain pointers to their stacks, so they are destroyed first, then scanStack,
  // and last the base fixture with the stack that tab points to.
  void TearDown() override {
    tab.reset();
    scan.reset();
    scanStack.reset();
    PyStackTest::TearDown();
  }
  // Runs a script on the chart tab and expects the answer 1. Events are cleared beforehand, so
  // what a test reads from them afterwards belongs to this run alone; on failure the reported
  // lines become the test's message.
  void Advisor(const std::string& script) {
    events.Clear();
    std::string why;
    const int rc = ExpertAdvisor_RunScript(tab.get(), stack.get(), (kCall + script).c_str());
    for (const Reported& r : events.Events())
      for (const auto& l : r.lines) why += plat::to_utf8(l) + "\n";
    EXPECT_EQ(1, rc) << why;
  }
  // Runs a script on the scanner view. Its failure text is taken from the pending report, not from
  // the events, and it is taken after a good run too, so that nothing waits for the next one.
  void Scan(const std::string& script) {
    const int rc = ExpertAdvisor_RunScan(scan.get(), (kCall + script).c_str());
    bool had = false;
    const Reported r = TakePending(&had);
    EXPECT_EQ(1, rc) << plat::to_utf8(r.Line());
  }
  // Put in front of each script: the short module names and the helpers check() and call(). The
  // import statement has no line end of its own, so kCheckRows has to supply what follows it.
  static inline const std::string kCall = "\nimport ZyRoot as R, ZyHelpers as H, ZyView as V, ZyStack" + zytest::kCheckRows;
  std::unique_ptr<GraphCStack> scanStack;
  std::unique_ptr<TestTab> tab;
  std::unique_ptr<ScanView> scan;
};

// Each row holds a label, an expression and the expected repr or error text. Rows run in order and
// share the stack's variables, so moving one changes others: n is declared as 5, a second
// Declvar_i with 7 still answers 5, and only the third argument 1 makes it 7. Later rows read that
// 7, then set 9 through ZyStack and read it back through ZyRoot.
TEST_F(ZyModulesTest, RootInAnAdvisorRun) {
  Advisor(R"PY(
h = ZyStack.Open("CView", "this")
check([
    ("CWndType", 'R.CWndType("cview", "THIS")', "'CStackOHLCvs'"),
    ("CWndType tabs", 'R.CWndType("CViewTabs", "this")', "'CViewOHLCvs'"),
    ("CWndType child", 'R.CWndType("CView", "that")', "'CWndChildUnknown'"),
    ("CWndType tabs child", 'R.CWndType("CViewTabs", "that")', "'CWndChildUnknown'"),
    ("CWndType parent", 'R.CWndType("CFrame", "this")', "'CWndParentUnknown'"),
    ("StackExists", 'R.StackExists("This")', "'exists'"),
    ("StackExists other", 'R.StackExists("that")', "ValueError: ZyRoot_StackExists() Unknown category"),
    ("StackOpen", 'R.StackOpen("this") == h != 0', "True"),
    ("StackOpen other", 'R.StackOpen("that")', "ValueError: ZyRoot_StackOpen() Unknown category"),
    ("ScannerExists", 'R.CScannerExists("this")', "ValueError: ZyRoot_ScannerExists() operation only valid for scanning environment"),
    ("ScannerOpen", 'R.CScannerOpen(5)', "ValueError: ZyRoot_CScannerOpen() operation only valid for scanning environment"),
    ("ScannerType", 'R.CScannerType("this")', "ValueError: ZyRoot_ScannerType() operation only valid for scanning environment"),
    ("Declvar_i", 'R.Declvar_i("n", 5), R.Declvar_i("n", 7), R.Declvar_i("n", 7, 1)', "(5, 5, 7)"),
    ("Getvar_i", 'R.Getvar_i("n", 0)', "7"),
    ("Getvar_i shared", 'ZyStack.Getvar_i(h, "n")', "7"),
    ("Getvar_i alone", 'R.Getvar_i("n")', "ValueError: ZyRoot_Getvar_i() Invalid arguments"),
    ("Getvar_d of int", 'R.Getvar_d("n", 0.0)', "ValueError: ZyRoot_Getvar_d() Vantelo exception"),
    ("Declvar_d", 'R.Declvar_d("x", 1.5)', "1.5"),
    ("Setvar_d", 'R.Setvar_d("x", 2.25), ZyStack.Getvar_d(h, "x")', "(2.25, 2.25)"),
    ("Setvar_i", 'ZyStack.Setvar_i(h, "n", 9), R.Getvar_i("n", 1)', "(9, 9)"),
    ("Setvar_i undeclared", 'R.Setvar_i("m", 1)', "ValueError: ZyRoot_Setvar_i() Vantelo exception"),
    ("Declvar_i args", 'R.Declvar_i("n")', "ValueError: ZyRoot_Declvar_i() Invalid arguments"),
    ("Declvar_d args", 'R.Declvar_d(1, 1.0)', "ValueError: ZyRoot_Declvar_d() Invalid arguments"),
    ("Setvar_d args", 'R.Setvar_d("x")', "ValueError: ZyRoot_Setvar_d() Invalid arguments"),
    ("Build", 'R.Getenvar_i("BUILD")', "3714"),
    ("Version", 'R.Getenvar_s("version")', "'3.1.00'"),
    ("Getenvar_i Version", 'R.Getenvar_i("Version")', "ValueError: ZyRoot_Getenvar_i() Unknown environment variable"),
    ("Getenvar_s Build", 'R.Getenvar_s("Build")', "ValueError: ZyRoot_Getenvar_s() Unknown environment variable"),
    ("Getenvar_i args", 'R.Getenvar_i()', "ValueError: ZyRoot_Getenvar_i() Invalid parameter list"),
    ("Getenvar_s args", 'R.Getenvar_s(3)', "ValueError: ZyRoot_Getenvar_s() Invalid parameter list"),
    ("ClearConsole", 'R.ClearConsole()', "None"),
])
)PY");
  // Two rows above end in "Vantelo exception": reading the integer n as a double, and setting m
  // without declaring it. The script sees only that short text; the reason goes to the events,
  // once for each of the two. A new row that fails this way changes the count.
  int undeclared = 0;
  for (const Reported& r : events.Events()) undeclared += r.Line().find(L"has not been declared") != std::wstring::npos;
  EXPECT_EQ(2, undeclared);
}

// Instance must answer the number of finished runs, 0, 1 and 2 here, and must not raise the
// counter itself. If the call or the run did so, the second round would already fail.
TEST_F(ZyModulesTest, InstanceCountsTheRunsOfTheLoadedScript) {
  stack->runCount = 0;  // the tab loaded the script
  for (int run = 0; run < 3; ++run) {
    Advisor("assert R.Instance() == " + std::to_string(run) + ", R.Instance()\n");
    ++stack->runCount;  // raised by the tab after each run
  }
}

// Shows the order of checks as well as the answers. StackOpen(5) complains about the environment,
// not the argument type, so the environment is tested before parsing; CScannerOpen(5) is allowed
// in a scan and therefore reaches the parser's TypeError. The handles from CScannerOpen, Open and
// OpenCScanner must be one number, however often they are asked for.
TEST_F(ZyModulesTest, RootAndViewInAScanRun) {
  Scan(R"PY(
s = R.CScannerOpen("this")
v = V.Open("This")
check([
    ("CWndType", 'R.CWndType("CView", "this")', "'CScanOHLCvs'"),
    ("CWndType tabs", 'R.CWndType("CViewTabs", "This")', "'CScanOHLCvs'"),
    ("StackOpen first", 'R.StackOpen(5)', "ValueError: ZyRoot_StackOpen() operation only valid for Advisor environment"),
    ("StackExists first", 'R.StackExists(5)', "ValueError: ZyRoot_StackExists() operation only valid for EAdvisor environment"),
    ("ScannerType", 'R.CScannerType("this")', "'OHLCvs'"),
    ("ScannerExists", 'R.CScannerExists("THIS")', "'exists'"),
    ("ScannerExists other", 'R.CScannerExists("x")', "ValueError: ZyRoot_ScannerExists() Unknown scanner"),
    ("ScannerOpen other", 'R.CScannerOpen("x")', "ValueError: ZyRoot_CScannerOpen() Unknown category"),
    ("ScannerOpen parser", 'R.CScannerOpen(5)', "TypeError: ZyRoot_CScannerOpen() argument 1 must be str, not int"),
    ("same handle", 's == v == V.OpenCScanner(v) == V.OpenCScanner(v) != 0', "True"),
    ("TabbedViewType", 'V.TabbedViewType(v)', "'CScanOHLCvs'"),
    ("OpenCStack", 'V.OpenCStack(v) == ZyStack.Open("CView", "this")', "ValueError: ZyStack_Open() Unknown Stack"),
    ("PUnits", 'V.Getenvar_i(v, "PUnits")', "ValueError: ZyView_Getenvar_i() Unknown environment variable"),
    ("PUnits name", 'V.Getenvar_s(v, "punits")', "'Week'"),
    ("Declvar", 'R.Declvar_i("k", 4), V.Getvar_i(V.OpenCStack(v), "k")', "(4, 4)"),
])
)PY");
  // The view already has its id from the script, so this answers the same number and the tables
  // can be searched from C++ under the script's own handle.
  const std::int64_t id = ZyView_Handle(scan.get());
  // An ASSERT, because the next line follows the pointer and a null would crash the test program
  // instead of failing one test.
  ASSERT_NE(nullptr, ZyView_FindCScanTab(id));
  EXPECT_EQ(scanStack.get(), ZyView_FindCScanTab(id)->stack);
  // The script declared k through ZyRoot and read it through a ZyView stack handle; finding 4 here
  // shows that both reached scanStack.
  EXPECT_EQ(4, scanStack->Getvar_i(L"k"));
  scan.reset();  // the view's destructor forgets both records
  EXPECT_EQ(nullptr, ZyView_FindCScanTab(id));
  EXPECT_EQ(nullptr, ZyView_FindCViewTab(id));
}

// The two failing Open rows must come before the first successful Open. Once the tab has a record,
// Open answers its handle for any name, as the run with 'anything' shows, and the "Unknown parent"
// error could no longer be provoked. The rows with v + 1 check that a number next to a real handle
// names nothing.
TEST_F(ZyModulesTest, ViewHandlesLiveAsLongAsTheTab) {
  Advisor(R"PY(
check([
    ("Open parent", 'V.Open("that")', "ValueError: ZyView_Open() Unknown parent"),
    ("Open parser", 'V.Open(1)', "TypeError: ZyView_Open() argument 1 must be str, not int"),
])
v = V.Open("this")
check([
    ("TabbedViewType", 'V.TabbedViewType(v)', "'OHLCvs'"),
    ("OpenCStack", 'V.OpenCStack(v) == R.StackOpen("this") == ZyStack.Open("CView", "this")', "True"),
    ("OpenCScanner", 'V.OpenCScanner(v)', "ValueError: ZyView_OpenCScanner() Unknown Scanner type (OHLCvs, FPigure)"),
    ("TabbedViewType 0", 'V.TabbedViewType(0)', "ValueError: ZyView_TabbedViewType() Invalid CView handle"),
    ("TabbedViewType other", 'V.TabbedViewType(v + 1)', "ValueError: ZyView_TabbedViewType() Invalid CView handle"),
    ("TabbedViewType args", 'V.TabbedViewType()', "ValueError: ZyView_TabbedViewType() Invalid parameter list(hCView)"),
    ("OpenCStack other", 'V.OpenCStack(v + 1)', "ValueError: ZyView_OpenCStack() Invalid CViewtab handle"),
    ("OpenCStack args", 'V.OpenCStack("v")', "ValueError: ZyView_OpenCStack(hCView) Invalid parameter list"),
    ("OpenCScanner other", 'V.OpenCScanner(0)', "ValueError: ZyView_OpenCScanner() Invalid CViewtab handle"),
    ("Declvar_d", 'V.Declvar_d(V.OpenCStack(v), "d", 1.5), V.Getvar_d(V.OpenCStack(v), "d")', "(1.5, 1.5)"),
    ("Declvar 0", 'V.Declvar_i(0, "d", 1)', "ValueError: ZyView_Declvar_i() Invalid handle"),
    ("Getvar_d args", 'V.Getvar_d(V.OpenCStack(v))', "ValueError: ZyView_Getvar_d() Invalid parameter list"),
    ("Getvar_d bogus", 'V.Getvar_d(v, "d")', "ValueError: ZyView_Getvar_d() Invalid handle"),
    ("Setvar_i bogus", 'V.Setvar_i(123456789, "d", 1)', "ValueError: ZyView_Setvar_i() Invalid handle"),
    ("Getvar_i undeclared", 'V.Getvar_i(V.OpenCStack(v), "nope")', "ValueError: ZyView_Getvar_i() Vantelo exception"),
    ("PUnits 0", 'V.Setenvar_i(v, "PUnits", 0)', "ValueError: ZyView_Setenvar_i() PUnits out of range 1 to 5"),
    ("PUnits 2", 'V.Setenvar_i(v, "punits", 2), V.Getenvar_i(v, "PUNITS"), V.Getenvar_s(v, "PUnits")', "(2, 2, 'Quarter')"),
    ("paint off", 'V.Setenvar_i(v, "PaintEoD", 0) & 4, V.Getenvar_i(v, "painteod")', "(4, 0)"),
    ("paint on", 'V.Setenvar_i(v, "PaintEoD", 1) & 4, V.Getenvar_i(v, "PaintEoD")', "(0, 1)"),
    ("Getenvar_s paint", 'V.Getenvar_s(v, "PaintEoD")', "ValueError: ZyView_Getenvar_s() Unknown environment variable"),
    ("Getenvar_s 0", 'V.Getenvar_s(0, "PUnits")', "ValueError: ZyView_Getenvar_s() Invalid handle"),
    ("Getenvar_s other", 'V.Getenvar_s(v + 1, "PUnits")', "ValueError: ZyView_Getenvar_s() Invalid handle"),
    ("Getenvar_i unknown", 'V.Getenvar_i(v, "Colour")', "ValueError: ZyView_Getenvar_i() Unknown environment variable"),
    ("Setenvar_i unknown", 'V.Setenvar_i(v, "Colour", 1)', "ValueError: ZyView_Setenvar_i() Unknown environment variable"),
    ("Getenvar_i 0", 'V.Getenvar_i(0, "PUnits")', "ValueError: ZyView_Getenvar_i() Invalid CViewtab handle"),
    ("Setenvar_i 0", 'V.Setenvar_i(0, "PUnits", 1)', "ValueError: ZyView_Setenvar_i() Invalid CViewtab handle"),
])
)PY");
  // The script tried 0, which is refused as outside 1 to 5, and then 2. The values here show that
  // the accepted one reached both the tab and its stack.
  EXPECT_EQ(2, tab->units);
  EXPECT_EQ(PU_QUARTERLY, stack->periodUnit);
  // PaintEoD works in reverse of the paint-state bit: 0 sets bit 4 and 1 clears it. The script
  // switched painting back on last, so the bit must be clear.
  EXPECT_EQ(0u, tab->object.GetPaintState(GPAINT_VISUALSOFF));
  const std::int64_t id = ZyView_Handle(tab.get());
  // A later run of the same tab gets the same handle, whatever the name.
  Advisor("assert V.Open('anything') == " + std::to_string(id) + "\n");
  // The tab is closed; a script that kept the handle finds nothing behind it.
  tab.reset();
  // The new tab may be allocated at the address just freed. It must still get a different id,
  // which the last assert of the next script checks; handles made from addresses could fail here.
  tab = std::make_unique<TestTab>(stack.get());
  Advisor("check([('closed', 'V.TabbedViewType(" + std::to_string(id) +
          ")', \"ValueError: ZyView_TabbedViewType() Invalid CView handle\")])\n"
          "assert V.Open('This') != " + std::to_string(id) + "\n");
}

// The second thread works while the advisor run is still waiting in join, so the run exists but
// must not be visible from that thread. Calls that need a stack or view fail, while
// Getenvar_i("Build") and ZypUnits_Diff need neither and still answer. CWndType differs by its
// first argument: "CView" raises an error and "CViewTabs" gives a plain string.
TEST_F(ZyModulesTest, OutsideARun) {
  Advisor(R"PY(
import threading
out = []
def late():
    for src in ('R.Instance()', 'R.Declvar_i("n", 1)', 'R.StackOpen("this")', 'R.CWndType("CView", "this")',
                'R.CWndType("CViewTabs", "this")', 'R.Getenvar_i("Build")', 'H.ZypUnits_Diff(45366.0, 45311.0, 3)',
                'V.Open("This")'):
        out.append(call(src))
t = threading.Thread(target=late)
t.start()
t.join()
assert out == ["ValueError: Null Vantelo pointer", "ValueError: Null Vantelo pointer", "ValueError: Null Vantelo pointer",
               "ValueError: ZyRoot_CWndType() null CView environment", "'CWndChildUnknown'", "3714", "2",
               "ValueError: ZyView_Open() Unknown View type (OHLCvs, FPigure & ScanOHLCvs)"], out
)PY");
}

// The five wanted numbers are for units 1 to 5. For 15 March 2024 against 2 January 2023 they are
// 1 year, 4 quarters, 14 months, 63 weeks and 438 days. The week figures match days divided by 7
// and rounded to nearest: 62.57 gives 63, 7.86 gives 8 and 2.29 gives 2. Swapping the dates must
// only change the sign, and a unit outside the range answers a text instead of raising.
TEST_F(ZyModulesTest, UnitDifferencesOverEveryUnit) {
  // 15 March 2024, 20 January 2024, 31 March 2024 (same quarter as 15 March), 2 January 2023.
  // Quarters count calendar quarters: January and March 2024 lie in the same one.
  Advisor(R"PY(
mar15, jan20, mar31, jan2 = 45366.0, 45311.0, 45382.0, 44928.0
rows = []
for label, a, b, want in (("year", mar15, jan2, [1, 4, 14, 63, 438]),
                          ("months", mar15, jan20, [0, 0, 2, 8, 55]),
                          ("same quarter", mar31, mar15, [0, 0, 0, 2, 16])):
    for unit, w in zip(range(1, 6), want):
        rows.append((label + str(unit), 'H.ZypUnits_Diff(%r, %r, %d)' % (a, b, unit), repr(w)))
        rows.append((label + str(unit) + " swapped", 'H.ZypUnits_Diff(%r, %r, %d)' % (b, a, unit), repr(-w)))
rows += [
    ("unit 7", 'H.ZypUnits_Diff(mar15, jan20, 7)', "'Invalide PUnits 1=Year, 2=Quarter, 3=month, 4=week, 5=day'"),
    ("unit 0", 'H.ZypUnits_Diff(mar15, jan20, 0)', "'Invalide PUnits 1=Year, 2=Quarter, 3=month, 4=week, 5=day'"),
    ("parser", 'H.ZypUnits_Diff(mar15, jan20)', "TypeError: ZypUnits_Diff() takes exactly 3 arguments (2 given)"),
]
check(rows)
)PY");
}

}  // namespace
