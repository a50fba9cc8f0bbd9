// The script runner and both runs, through the embedded interpreter.
#include <thread>

#include "python/tests/py_fixture.h"

using namespace pytest;

namespace {

// Runs Python snippets through the advisor and scan entry points and checks the answer, where a
// failure ends up and what state is left behind. One table of scripts feeds both entry points,
// since they agree on the outcome but differ in reporting: an advisor failure arrives in the
// fixture's event log, a scan failure waits as the calling thread's pending event. The interpreter
// lives on from case to case, so a case that changes a process-wide setting, such as the root
// check, the environment variable or the run watch, has to put it back.
class RunnerTest : public PyStackTest {};

// One script and its expected outcome. A failing row sets either text or part; a succeeding row
// leaves both null, because the checks stop before reading them.
struct RunCase {
  const char* name;
  const char* script;
  int answer;           // of the advisor run
  const wchar_t* text;  // the event's message (exact), or null
  const wchar_t* part;  // a part of it, or null
};

// Raising PYCB_return ends a script early as a success, as the unreached 1/0 in the second row
// shows, while PYCB_error fails it with the script's own text. sys.exit is an ordinary failure and
// must not end the host process. The non-ASCII row goes in as UTF-8 bytes and has to come out as
// the same characters in wide text.
const RunCase kRunCases[] = {
    {"return", "import PYCB\nraise PYCB.PYCB_return()\n", 1, nullptr, nullptr},
    {"return later", "import PYCB\ndef f():\n    raise PYCB.PYCB_return('done')\nf()\nx = 1/0\n", 1, nullptr, nullptr},
    {"error text", "import PYCB\nraise PYCB.PYCB_error('bad RSI')\n", 0, L"bad RSI", nullptr},
    {"error without text", "import PYCB\nraise PYCB.PYCB_error()\n", 0, L"PyRun_SimpleString() failed", nullptr},
    {"division", "x = 1\ny = x / 0\n", 0, nullptr, L"ZeroDivisionError: division by zero"},
    {"syntax", "def f(:\n    pass\n", 0, nullptr, L"SyntaxError: invalid syntax"},
    {"empty", "", 1, nullptr, nullptr},
    {"top-level import", "import math\ndef f():\n    return math.sqrt(16)\nassert f() == 4.0\n", 1, nullptr, nullptr},
    {"non-ASCII", "import PYCB\nraise PYCB.PYCB_error('Kurs f\xc3\xa4llt \xe2\x80\x93 5 \xe2\x82\xac')\n", 0,
     L"Kurs f\u00e4llt \u2013 5 \u20ac", nullptr},
    {"system exit", "import sys\nsys.exit(3)\n", 0, nullptr, L"SystemExit: 3"},
};

TEST_F(RunnerTest, AdvisorRunsAnswerAndReport) {
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.name);
    events.Clear();
    EXPECT_EQ(c.answer, Run(c.script));
    bool pending = false;
    TakePending(&pending);
    EXPECT_FALSE(pending);  // an advisor run reports its failure itself
    const auto ev = events.Events();
    if (c.answer == 1) {
      EXPECT_TRUE(ev.empty());
      continue;
    }
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(L"ExpertAdvisor_RunScript", ev[0].module);
    if (c.text) {
      EXPECT_EQ(c.text, ev[0].Line());
    }
    if (c.part) {
      EXPECT_NE(std::wstring::npos, ev[0].Line().find(c.part)) << plat::to_utf8(ev[0].Line());
      // A script that did not compile has no traceback, only the formatted error.
      const bool compiled = std::wstring(c.part).find(L"SyntaxError") == std::wstring::npos;
      // Compares two truths, so it checks both directions: the division and system exit rows must
      // have a traceback, the syntax row must not.
      EXPECT_EQ(compiled, ev[0].Line().find(L"Traceback") != std::wstring::npos) << plat::to_utf8(ev[0].Line());
    }
    ASSERT_EQ(2u, ev[0].advice.size());
    EXPECT_EQ(L"Refer Vantelo Diagnostic Console for further details", ev[0].advice[0]);
    const bool emptyText = c.text && std::wstring(c.text) == L"PyRun_SimpleString() failed";
    // Only the error raised without text has the [x] in front of the check box's name.
    EXPECT_EQ(emptyText ? L"Activate via [Home] ribbon bar tab >> [x] Console Window check box"
                        : L"Activate via [Home] ribbon bar tab >> Console Window check box",
              ev[0].advice[1]);
  }
  // The interpreter is still usable and nothing was left set.
  EXPECT_EQ(1, Run("x = 2"));
  EXPECT_EQ(nullptr, g_vpGraphCStack);
  EXPECT_EQ(nullptr, g_vpCViewOHLCvs);
  EXPECT_EQ(nullptr, g_vpCViewPFigure);
}

TEST_F(RunnerTest, ScanRunsLeaveTheirFailurePending) {
  TestScanView view(stack.get());
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.name);
    events.Clear();
    EXPECT_EQ(c.answer, ExpertAdvisor_RunScan(&view, c.script));
    EXPECT_TRUE(events.Events().empty());  // nothing reported: the caller takes it
    bool pending = false;
    // Taking the event on every row keeps one row's failure from being mistaken for the next
    // one's.
    const Reported r = TakePending(&pending);
    EXPECT_EQ(c.answer == 0, pending);
    if (!pending) continue;
    EXPECT_EQ(L"ExpertAdvisor_RunScan", r.module);
    const bool emptyText = c.text && std::wstring(c.text) == L"PyRun_SimpleString() failed";
    if (emptyText) {
      // The table holds the advisor's wording; the scan run puts the status -1 into the same
      // message.
      EXPECT_EQ(L"PyRun_SimpleString()=-1 failed", r.Line());
    } else if (c.text) {
      EXPECT_EQ(c.text, r.Line());
    }
    if (c.part) {
      EXPECT_NE(std::wstring::npos, r.Line().find(c.part));
    }
    ASSERT_EQ(2u, r.advice.size());
    // Unlike in the advisor run, this advice is the same on every failing row, the error without
    // text included.
    EXPECT_EQ(L"Activate via [Home] ribbon bar tab >> Console Window check box", r.advice[1]);
  }
  EXPECT_EQ(nullptr, g_vpGraphCStack);
  EXPECT_EQ(nullptr, g_vpCViewScanOHLCvs);
}

TEST_F(RunnerTest, EachRunStartsWithFreshNamesAndRerunsReuseTheCompiledScript) {
  Ok("kept = 1\nimport ZyStack\nh = ZyStack.Open('CView', 'this')\nZyStack.Declvar_i(h, 'first', 1)\n");
  events.Clear();
  // The names of the run before must be gone, so reading kept fails although that run succeeded.
  EXPECT_EQ(0, Run("print(kept)\n"));
  ASSERT_EQ(1u, events.Events().size());
  EXPECT_NE(std::wstring::npos, events.Events()[0].Line().find(L"NameError: name 'kept' is not defined"));

  std::string script;
  for (int i = 0; i < 100; ++i) script += "v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  // A fresh set of names must still call itself __main__, or scripts that guard their main part
  // with that test would skip it.
  script += "assert __name__ == '__main__'\n";
  Ok(script);
  // Counted after the first run has compiled the script, so an unchanged count after the second
  // run means that nothing was added to the cache.
  const std::size_t cached = zypy::CachedScripts();
  Ok(script);
  EXPECT_EQ(cached, zypy::CachedScripts());
}

// The owner of the stack, asked for a chart while a script runs, sees the run and tries another.
class NestingOwner : public FakeOwner {
 public:
  // Reached from ZyStack.ChartCreate while the outer script is still running on this thread, so
  // both ways of reading the context must give the outer stack. The base class then makes the
  // chart, which lets the outer script's own assert hold.
  ChartCtrl* CreateChartCtrl(GraphCStack& stack, const std::wstring& type) override {
    seenStack = ExpertAdvisor_GetvpGraphCStack();
    seenGlobal = g_vpGraphCStack;
    nested = ExpertAdvisor_RunScript(nullptr, &stack, "import ZyStack\n");
    return FakeOwner::CreateChartCtrl(stack, type);
  }
  void* seenStack = nullptr;
  void* seenGlobal = nullptr;
  // A run answers 0 or 1, so starting at -1 lets a 0 prove that the nested run was really made and
  // refused.
  int nested = -1;
};

TEST_F(RunnerTest, ARunStartedDuringARunIsRefused) {
  NestingOwner nesting;
  nesting.parent = &tab;
  stack->SetOwner(&nesting);
  // Ok expects 1 from the outer run: refusing the inner run must not fail the script that led to
  // it.
  Ok("import ZyStack\nh = ZyStack.Open('CView', 'this')\nassert ZyStack.ChartCreate(h, 'ATR') != 0\n");
  EXPECT_EQ(0, nesting.nested);
  EXPECT_EQ(stack.get(), nesting.seenStack);
  EXPECT_EQ(stack.get(), nesting.seenGlobal);
  bool found = false;
  // The refusal is logged even though the outer run succeeds, so the log is searched for it.
  for (const Reported& r : events.Events())
    found |= r.module == L"ExpertAdvisor_RunScript" && r.Line() == L"Python script run already in progress";
  EXPECT_TRUE(found);
  EXPECT_EQ(nullptr, ExpertAdvisor_GetvpGraphCStack());
  // The stack belongs to the fixture and outlives this local owner, so it gets its usual owner
  // back first.
  stack->SetOwner(&owner);
}

TEST_F(RunnerTest, RootRunsScriptsOnlyWhenAllowed) {
  // Stands in for the real check, so that the rows come out the same whichever user runs the
  // tests.
  zypy::SetElevatedCheck([] { return true; });
  struct {
    const char* allow;  // null: unset
    // Only the exact value 1 allows scripts; unset, 0 and yes all refuse.
    int answer;
  } rows[] = {{nullptr, 0}, {"0", 0}, {"yes", 0}, {"1", 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.allow ? row.allow : "(unset)");
    if (row.allow)
      ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", row.allow, 1);
    else
      ::unsetenv("VANTELO_ALLOW_ROOT_SCRIPTS");
    events.Clear();
    // Cleared on each row, so that a variable from another row cannot pass for this one's.
    stack->ClearAllvars();
    EXPECT_EQ(row.answer, Run("import ZyStack\nZyStack.Declvar_i(ZyStack.Open('CView', 'this'), 'ran', 1)\n"));
    // Declaring the name again with 0 answers the script's stored 1 if it ran and 0 if it did not,
    // which shows that a refused script never got as far as its first statements.
    EXPECT_EQ(row.answer == 1, stack->Declvar_i(L"ran", 0, 0) == 1);
    const auto ev = events.Events();
    if (row.answer == 1) {
      EXPECT_TRUE(ev.empty());
      continue;
    }
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(L"Application has been run as root (superuser privileges)", ev[0].Line());
    // the user learns what allows it
    ASSERT_EQ(2u, ev[0].advice.size());
    EXPECT_EQ(L"Python scripting has been blocked", ev[0].advice[0]);
    EXPECT_NE(std::wstring::npos, ev[0].advice[1].find(L"VANTELO_ALLOW_ROOT_SCRIPTS=1"));
    // The scan run refuses the same way and leaves it pending.
    TestScanView view(stack.get());
    EXPECT_EQ(0, ExpertAdvisor_RunScan(&view, "pass"));
    EXPECT_EQ(L"Application has been run as root (superuser privileges)", TakePending().Line());
  }
  ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
  // Later cases share this process, and PrepareProcess sets the variable just once, so the
  // variable and the check are both put back by hand.
  zypy::SetElevatedCheck(nullptr);
}

TEST_F(RunnerTest, TheEmbeddedInterpreterIsDebiansWhateverIsOnPath) {
  const auto decoy = PrepareProcess();
  // Eval needs a started interpreter, which this run provides.
  Ok("pass");
  EXPECT_EQ("/usr", Eval("__import__('sys').prefix"));
  EXPECT_EQ("/usr/bin/python3.11", Eval("__import__('sys').executable"));
  // Finding the decoy here proves that the shim really is first on PATH, so the two answers above
  // were not reached through it.
  EXPECT_EQ((decoy / "python3").string(), Eval("__import__('shutil').which('python3')"));
  EXPECT_EQ("True", Eval("any(p.endswith('dist-packages') for p in __import__('sys').path)"));
  EXPECT_EQ("1", Eval("__import__('sys').flags.utf8_mode"));
  std::wstring path;
  EXPECT_EQ(1, PythonAutomation_GetInstalledPath(path));
  EXPECT_EQ(L"/usr", path);
  EXPECT_EQ(1, PythonAutomation_IsInstalled());
}

// The worker uses a handle opened by the running thread, and the script joins it, so its calls are
// refused while the run context is still set for the other thread. An exception in a Python thread
// does not reach the script that started it; the worker therefore collects the texts in a list,
// and the script's assert turns them into the run's answer.
TEST_F(RunnerTest, AThreadTheScriptStartedSeesNoRunContext) {
  Ok("import threading, ZyStack\n"
     "h = ZyStack.Open('CView', 'this')\n"
     "seen = []\n"
     "def worker():\n"
     "    for f in (lambda: ZyStack.StackType(h), lambda: ZyStack.Declvar_i(h, 'fromThread', 1)):\n"
     "        try:\n"
     "            f()\n"
     "            seen.append('ran')\n"
     "        except ValueError as e:\n"
     "            seen.append(str(e))\n"
     "    try:\n"
     "        ZyStack.Open('CView', 'this')\n"
     "    except ValueError as e:\n"
     "        seen.append(str(e))\n"
     "t = threading.Thread(target=worker)\n"
     "t.start()\n"
     "t.join()\n"
     "assert seen == ['Null Vantelo pointer', 'Null Vantelo pointer', 'ZyStack_Open() null CView environment'], seen\n"
     "assert ZyStack.StackType(h) == 'OHLCvs'\n");
  EXPECT_EQ(0, stack->Declvar_i(L"fromThread", 0, 0));  // the thread never reached the stack
}

TEST_F(RunnerTest, RunsMayComeFromAnyThread) {
  Ok("pass");  // started on this thread
  int answer = -1;
  std::thread worker([&] {
    answer = Run("import ZyStack, threading\n"
                 "h = ZyStack.Open('CView', 'this')\n"
                 "ZyStack.Declvar_i(h, 'worker', 7)\n");
  });
  // The worker can finish only if this thread gave up the interpreter's lock after its own run;
  // were it still held, this join would wait for ever. Joining first also makes it sound to read
  // answer without a lock.
  worker.join();
  EXPECT_EQ(1, answer);
  EXPECT_EQ(7, stack->Getvar_i(L"worker"));
  Ok("import ZyStack\nassert ZyStack.Getvar_i(ZyStack.Open('CView', 'this'), 'worker') == 7\n");
}

TEST(RefactorOHLCvs, OnlyThePriceChartNamesChange) {
  // A name matches as a whole or not at all: ohlc and OhLcV are rewritten, while ohlcvs keeps its
  // lower case and OHLCx is not taken for OHLC with something after it.
  const std::pair<const wchar_t*, const wchar_t*> rows[] = {
      {L"OHLC", L"OHLCvs"}, {L"ohlc", L"OHLCvs"}, {L"OhLcV", L"OHLCvs"}, {L"OHLCvs", L"OHLCvs"},
      {L"ohlcvs", L"ohlcvs"}, {L"OHLCx", L"OHLCx"}, {L"", L""}, {L"RSI", L"RSI"}};
  for (const auto& [in, out] : rows) {
    std::wstring name = in;
    Refactor_OHLCvs(name, 0);
    EXPECT_EQ(out, name) << plat::to_utf8(in);
  }
}

}  // namespace

namespace {
// A watch that stops the script once it has been asked `stopAfter` times (never with 0), and keeps
// what it was handed.
struct RecordingWatch : zypy::RunWatch {
  int stopAfter = 0, asked = 0, ended = 0;
  bool endedStopped = false;
  std::string printed;
  // With stopAfter 3 the first two calls raise asked to 1 and 2 and answer true; the third raises
  // it to 3 and answers false, as does every later one.
  bool Running() override { return stopAfter == 0 || ++asked < stopAfter; }
  void Printed(const std::string& text) override { printed += text; }
  void Ended(bool stopped) override {
    ++ended;
    endedStopped = stopped;
  }
};
}  // namespace

// While a run goes on, the program is asked between the script's steps whether it goes on: a "no"
// stops a script that would never end, with a readable reason; what the script prints reaches the
// program too; every run ends once.
TEST_F(RunnerTest, AWatchSeesTheOutputAndStopsAScriptThatNeverEnds) {
  RecordingWatch watch;
  zypy::SetRunWatch(&watch);
  struct Unset {
    // Also runs when a failed ASSERT leaves the test early. It is declared after the watch and so
    // destroyed before it, which means the bridge never holds a pointer to a watch that is gone.
    ~Unset() { zypy::SetRunWatch(nullptr); }
  } unset;
  Ok("print('first line')\nimport sys\nsys.stderr.write('to stderr\\n')\n");
  EXPECT_EQ("first line\nto stderr\n", watch.printed);
  EXPECT_EQ(1, watch.ended);
  EXPECT_FALSE(watch.endedStopped);
  EXPECT_EQ(0, watch.asked) << "a short run is not watched";

  watch.stopAfter = 3;
  events.Clear();
  EXPECT_EQ(0, Run("n = 0\nwhile True:\n    n += 1\n"));
  EXPECT_EQ(3, watch.asked);
  // The count runs over the watch's whole life: one end for the printing script and one for this
  // loop.
  EXPECT_EQ(2, watch.ended);
  EXPECT_TRUE(watch.endedStopped);
  const auto ev = events.Events();
  ASSERT_EQ(1u, ev.size());
  EXPECT_EQ(L"Script stopped by the user", ev[0].Line());
  // a script that catches everything is stopped all the same, and the scan run stops too
  watch.asked = 0;
  // With the count back at 0, the scan too is allowed two askings before the third says no.
  TestScanView view(stack.get());
  EXPECT_EQ(0, ExpertAdvisor_RunScan(&view, "while True:\n    try:\n        pass\n    except:\n        pass\n"));
  EXPECT_EQ(L"Script stopped by the user", TakePending().Line());
  // the next run is not stopped by what was asked for the last one
  watch.stopAfter = 0;
  Ok("x = sum(range(1000))\n");
  // Four runs have ended by now: the printing script, the endless loop, the scan and this sum. The
  // flag holds what the last of them passed, so the earlier stops no longer show.
  EXPECT_EQ(4, watch.ended);
  EXPECT_FALSE(watch.endedStopped);
}
