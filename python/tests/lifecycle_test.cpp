// Interpreter start-up and finalisation happen once per process, so each case runs in a process of
// its own (a death-test child) and exits 0 when every expectation held.
#include <Python.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "python/tests/py_fixture.h"

using namespace pytest;

namespace {

// Checks what the bridge answers at the edges of an interpreter's life: never started, failed to
// start, finalised, and finalised while a script's thread remains. Every case prepares the process
// first, makes the run and finalise calls in the order under test, and ends through Done, which
// turns the expectations that failed in the child into the exit code its parent checks.
class LifecycleTest : public ::testing::Test {
 protected:
  // The threadsafe style runs the test binary again for the child instead of carrying on from a
  // bare fork, so the child does not inherit an interpreter or locks from its parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Ends the child: 0 when nothing failed in it.
[[noreturn]] void Done() {
  // _Exit skips static destructors and exit handlers and need not flush open streams, so the
  // failure messages are flushed first.
  std::fflush(nullptr);
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

// The second call shows that a call which found nothing to finalise does not change the next
// answer.
TEST_F(LifecycleTest, FinalisingANeverStartedInterpreterAnswersZero) {
  EXPECT_EXIT(
      {
        PrepareProcess();
        EXPECT_EQ(0, PythonAutomation_Finalise());
        EXPECT_EQ(0, PythonAutomation_Finalise());
        Done();
      },
      ::testing::ExitedWithCode(0), "");
}

// The program name points at a path that does not exist, so start-up fails. Advisor failures go to
// the event log while the scan's failure waits on the thread, which is why the log still holds two
// events after three failed runs.
TEST_F(LifecycleTest, AFailedStartUpIsRememberedForEveryLaterRun) {
  EXPECT_EXIT(
      {
        PrepareProcess();
        EventLog events;
        zypy::SetProgramName(L"/nonexistent/bin/python3.11");
        for (int i = 0; i < 2; ++i) {
          EXPECT_EQ(0, ExpertAdvisor_RunScript(nullptr, nullptr, "x = 1"));
          const auto ev = events.Events();
          // Each run adds one event, so index i is the one this run reported. A failing ASSERT
          // returns out of the statement before Done, which the death test itself counts as a
          // failure.
          ASSERT_EQ(std::size_t(i + 1), ev.size());
          EXPECT_EQ(L"PythonAutomation_GetInstalledPath", ev[i].module);
          EXPECT_EQ(L"Python3.11 not installed on this machine", ev[i].Line());
          ASSERT_EQ(1u, ev[i].advice.size());
          EXPECT_EQ(L"Automation facilities disabled", ev[i].advice[0]);
        }
        EXPECT_FALSE(Py_IsInitialized());
        // A scan run answers the same and leaves it for its caller.
        ExpertAdvisor_RunScan(nullptr, "x = 1");
        EXPECT_EQ(L"Python3.11 not installed on this machine", TakePending().Line());
        EXPECT_EQ(2u, events.Events().size());
        std::wstring path = L"stale";
        EXPECT_EQ(0, PythonAutomation_GetInstalledPath(path));
        EXPECT_EQ(L"", path);
        EXPECT_EQ(0, PythonAutomation_Finalise());
        Done();
      },
      ::testing::ExitedWithCode(0), "");
}

// The first finalisation answers its own result and the last one 0 because nothing is left to
// finalise. Runs in between are refused with an event; they do not start a second interpreter.
TEST_F(LifecycleTest, NoRunAfterFinalisation) {
  EXPECT_EXIT(
      {
        PrepareProcess();
        EventLog events;
        EXPECT_EQ(1, ExpertAdvisor_RunScript(nullptr, nullptr, "import datetime, traceback\n"));
        EXPECT_EQ(0, PythonAutomation_Finalise());
        EXPECT_FALSE(Py_IsInitialized());
        EXPECT_EQ(0, ExpertAdvisor_RunScript(nullptr, nullptr, "x = 1"));
        const auto ev = events.Events();
        ASSERT_EQ(1u, ev.size());
        EXPECT_EQ(L"Python interpreter has been finalised", ev[0].Line());
        EXPECT_EQ(0, ExpertAdvisor_RunScan(nullptr, "x = 1"));
        EXPECT_EQ(L"Python interpreter has been finalised", TakePending().Line());
        EXPECT_EQ(0, PythonAutomation_Finalise());
        Done();
      },
      ::testing::ExitedWithCode(0), "");
}

// Python joins non-daemon threads when it finalises, hence the -1 and the event here. The skipped
// finalisation still closes the bridge: later runs are refused and a second call answers 0.
TEST_F(LifecycleTest, ExitDoesNotWaitForAThreadAScriptLeft) {
  EXPECT_EXIT(
      {
        PrepareProcess();
        EventLog events;
        // The thread waits on an event nobody sets; finalising would wait for it for ever.
        EXPECT_EQ(1, ExpertAdvisor_RunScript(nullptr, nullptr,
                                             "import threading, PYCB\n"
                                             "PYCB.stop = threading.Event()\n"
                                             "threading.Thread(target=PYCB.stop.wait, name='left').start()\n"));
        EXPECT_EQ(-1, PythonAutomation_Finalise());
        const auto ev = events.Events();
        ASSERT_EQ(1u, ev.size());
        EXPECT_EQ(L"PythonAutomation_Finalise", ev[0].module);
        EXPECT_EQ(L"1 Python script thread(s) still running", ev[0].Line());
        EXPECT_EQ(0, ExpertAdvisor_RunScript(nullptr, nullptr, "x = 1"));
        EXPECT_EQ(0, PythonAutomation_Finalise());
        Done();
      },
      ::testing::ExitedWithCode(0), "");
}

// Python does not join daemon threads at shutdown, so a blocked one must not turn the answer into
// -1.
TEST_F(LifecycleTest, DaemonThreadsDoNotHoldFinalisationBack) {
  EXPECT_EXIT(
      {
        PrepareProcess();
        EXPECT_EQ(1, ExpertAdvisor_RunScript(nullptr, nullptr,
                                             "import threading, PYCB\n"
                                             "PYCB.stop = threading.Event()\n"
                                             "threading.Thread(target=PYCB.stop.wait, daemon=True).start()\n"));
        EXPECT_EQ(0, PythonAutomation_Finalise());
        Done();
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
