// The pattern every script module function follows: check the run context, parse the arguments
// (the format names the function after its colon), turn handles back into objects, work inside a
// guard that reports any event once, and answer a new value or fail with a ValueError whose text
// begins with the function's qualified name.
//
// Everything here needs the interpreter's lock, which a module function always holds.
#pragma once
#include <Python.h>

#include <cstdint>
#include <string>
#include <thread>

#include "halvex/event.h"

class GraphCStack;
class ZyChartView;
class ZyScanView;

// The run in progress, as the running thread sees it.
struct ZyRunContext {
  enum Kind { kAdvisor, kScan };
  Kind kind = kAdvisor;
  GraphCStack* stack = nullptr;  // advisor runs
  ZyChartView* view = nullptr;   // advisor runs
  ZyScanView* scanView = nullptr;  // scan runs
};

// Publishes a run context for the calling thread (and mirrors it in the g_vp* pointers) and
// restores the previous one when it ends, however the run ends.
class ZyRunScope {
 public:
  explicit ZyRunScope(const ZyRunContext& ctx);
  ~ZyRunScope();
  ZyRunScope(const ZyRunScope&) = delete;
  ZyRunScope& operator=(const ZyRunScope&) = delete;

 private:
  const ZyRunContext* m_prevCtx;
  std::uint64_t m_prevSerial;
  std::thread::id m_prevThread;
  void* m_prev[4];
};

namespace zypy {

// The context of the run in progress; null outside a run and on every thread but the running one
// (a thread a script started sees none, so it never reaches chart objects).
const ZyRunContext* Context();
// A number of its own for each run (0 outside a run), so that what a run made can die with it.
std::uint64_t RunSerial();
// The chart stack the run works on: the advisor's stack, or in a scan run the scanner view's own
// stack. Null outside a run.
GraphCStack* RunningStack();
// RunningStack, or null with ValueError "Null Vantelo pointer".
GraphCStack* NeedStack();

// Stack handles: registry ids, never addresses. Only the running stack's own id is accepted.
std::int64_t StackHandle(GraphCStack* stack);
bool IsStackHandle(GraphCStack* stack, std::int64_t handle);

// Sets ValueError(text) and answers null.
PyObject* Fail(const std::string& text);
// Sets ValueError("<qname>() <what>") and answers null.
PyObject* Fail(const char* qname, const char* what);

// Runs the work; an event is reported (cancelled) once, a class-library exception becomes an event
// of the function, anything else an error event "Unknown exception". After a caught failure sets
// ValueError "<qname>() Vantelo exception" and answers false.
template <typename F>
bool Guard(const char* qname, F&& work) {
  const std::wstring module = std::wstring(qname, qname + std::char_traits<char>::length(qname));
  if (Zypevent_Guard(module.c_str(), std::forward<F>(work))) return true;
  Fail(qname, "Vantelo exception");
  return false;
}

// Texts: scripts speak UTF-8; the system's texts are wide.
std::wstring Wide(const char* text);
PyObject* Text(const std::wstring& text);

// An OLE date as a naive datetime with 0 microseconds, through the "datetime.datetime_CAPI"
// capsule (imported once unless `fresh`). Components that cannot be had are -1, so datetime raises
// its own error.
PyObject* DateTime(double oleDate, bool fresh = false);

// The period unit's name ("Year" .. "Day", else "Unknown").
const char* PeriodUnitName(int unit);

}  // namespace zypy
