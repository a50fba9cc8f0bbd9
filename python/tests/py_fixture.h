// Shared by the bridge's tests: the process set-up (root may run scripts, a decoy python3 first on
// PATH), a log of reported events, a windowless chart stack with a price pane over 300 weekday bars
// under a fake tab, and helpers that run scripts through the embedded interpreter.
#pragma once
#include <Python.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "charts/controls/tests/stack_fixture.h"
#include "halvex/event.h"
#include "python/ZypmsgPython.h"
#include "platform/text.h"
#include "python/zypyhooks.h"

namespace pytest {

struct Reported {
  std::wstring module;
  std::vector<std::wstring> lines;
  std::vector<std::wstring> advice;
  std::wstring Line(std::size_t i = 0) const { return i < lines.size() ? lines[i] : std::wstring(); }
};

// Collects the events reported (cancelled) while it lives.
class EventLog {
 public:
  EventLog() { Zypevent::Register4Zypevents(kId, &EventLog::Take, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(kId); }
  std::vector<Reported> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
  }
  static Reported From(const Zypevent& e) {
    Reported r;
    r.module = e.GetModule();
    for (std::uint32_t i = 0; i < e.GetMessageCount(); ++i) r.lines.push_back(e.GetMessage(i));
    for (std::uint32_t i = 0; i < e.GetAdviceCount(); ++i) r.advice.push_back(e.GetAdvice(i));
    return r;
  }

 private:
  static constexpr int kId = 9731;
  static int Take(int, void* user, Zypevent* e) {
    auto* self = static_cast<EventLog*>(user);
    {
      std::lock_guard<std::mutex> lock(self->m_mutex);
      self->m_events.push_back(From(*e));
    }
    delete e;
    return 0;
  }
  std::mutex m_mutex;
  std::vector<Reported> m_events;
};

// The calling thread's pending event, taken; an empty record when none.
inline Reported TakePending(bool* had = nullptr) {
  Zypevent* e = Zypevent::GetZypevent();
  if (had) *had = e != nullptr;
  if (!e) return {};
  Reported r = EventLog::From(*e);
  delete e;
  return r;
}

// Before any interpreter starts: CI runs as root, and a python3 shim first on PATH must not
// decide which Python is embedded.
inline std::filesystem::path PrepareProcess() {
  static const std::filesystem::path decoy = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("vantelo-py-decoy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"python3", "python3.11", "python"}) {
      std::ofstream(dir / name) << "#!/bin/sh\necho decoy\nexit 3\n";
      std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (dir.string() + ":" + (path ? path : "/usr/bin")).c_str(), 1);
    ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
    return dir;
  }();
  return decoy;
}

// Evaluates a Python expression in the interpreter (started) and answers its str().
inline std::string Eval(const char* expr) {
  PyGILState_STATE g = PyGILState_Ensure();
  std::string out;
  PyObject* dict = PyDict_New();
  PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins());
  if (PyObject* r = PyRun_String(expr, Py_eval_input, dict, dict)) {
    if (PyObject* s = PyObject_Str(r)) {
      out = PyUnicode_AsUTF8(s);
      Py_DECREF(s);
    }
    Py_DECREF(r);
  } else {
    PyErr_Print();
    out = "<error>";
  }
  Py_DECREF(dict);
  PyGILState_Release(g);
  return out;
}

// The scanner view a scan runs against: its own stack, category scanner.
class TestScanView : public ZyScanView {
 public:
  explicit TestScanView(GraphCStack* s) : stack(s) {}
  GraphCStack* ScanCStack() override { return stack; }
  GraphCStack* stack;
};

// A chart tab's stack with a price pane "OHLCv" over 300 weekday bars, owned by the fake tab.
class PyStackTest : public StackTest {
 protected:
  void SetUp() override {
    PrepareProcess();
    StackTest::SetUp();
    price = MakePane(L"OHLCv", 300);
    stack->AddTailChartCtrl(price);
    stack->SetOwner(&owner);
    stack->dataKind = 1;
    stack->periodUnit = PU_DAILY;
  }
  void TearDown() override {
    Zypevent::ClearZypevent();
    StackTest::TearDown();
  }
  int Run(const std::string& script) { return ExpertAdvisor_RunScript(nullptr, stack.get(), script.c_str()); }
  // Runs the script and expects success, showing what was reported otherwise.
  void Ok(const std::string& script) {
    events.Clear();
    const int rc = Run(script);
    std::string why;
    for (const Reported& r : events.Events())
      for (const auto& l : r.lines) why += plat::to_utf8(l) + "\n";
    EXPECT_EQ(1, rc) << why;
  }
  TestPane* price = nullptr;
  EventLog events;
};

}  // namespace pytest
