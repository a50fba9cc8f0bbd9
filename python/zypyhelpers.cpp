/*
 * Finds the chart stack of the run in progress and carries text, dates and errors over to Python.
 * Stack lookups go through Context(), so they give null on any thread but the one running the
 * script. Functions that build Python objects need the interpreter's lock and return null with a
 * Python error set on failure.
 */
#include "python/zypyhelpers.h"

#include <datetime.h>

#include "charts/controls/graphcstack.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "python/ZypmsgPython.h"
#include "python/zypymodules.h"

namespace {
PyDateTime_CAPI* g_datetime = nullptr;  // the capsule's table; lives as long as the interpreter
}

GraphCStack* zypy::RunningStack() {
  const ZyRunContext* ctx = Context();
  if (!ctx) return nullptr;
  if (ctx->kind == ZyRunContext::kAdvisor) return ctx->stack;
  return ctx->scanView ? ctx->scanView->ScanCStack() : nullptr;
}

GraphCStack* zypy::NeedStack() {
  GraphCStack* stack = RunningStack();
  if (!stack) Fail("Null Vantelo pointer");
  return stack;
}

std::int64_t zypy::StackHandle(GraphCStack* stack) { return stack ? stack->HandleOf(stack) : 0; }

// Zero is StackHandle's answer for no stack, so it never matches.
bool zypy::IsStackHandle(GraphCStack* stack, std::int64_t handle) {
  return handle != 0 && stack && StackHandle(stack) == handle;
}

PyObject* zypy::Fail(const std::string& text) {
  // An exception already pending is kept, so the more exact cause reaches the script.
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, text.c_str());
  return nullptr;
}

PyObject* zypy::Fail(const char* qname, const char* what) { return Fail(std::string(qname) + "() " + what); }

std::wstring zypy::Wide(const char* text) { return text ? plat::from_utf8(text) : std::wstring(); }

PyObject* zypy::Text(const std::wstring& text) {
  const std::string utf8 = plat::to_utf8(text);
  return PyUnicode_FromStringAndSize(utf8.data(), static_cast<Py_ssize_t>(utf8.size()));
}

PyObject* zypy::DateTime(double oleDate, bool fresh) {
  PyDateTime_CAPI* api = g_datetime;
  if (!api || fresh) {
    api = static_cast<PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
    if (!api) return nullptr;
    g_datetime = api;
  }
  plat::DateParts p;
  // A date that cannot be converted becomes year -1, which datetime's range check rejects with
  // ValueError.
  if (!plat::ole_to_parts(oleDate, p)) p = {-1, -1, -1, -1, -1, -1, 0, 0};
  return api->DateTime_FromDateAndTime(p.year, p.month, p.day, p.hour, p.minute, p.second, 0, Py_None,
                                       api->DateTimeType);
}

const char* zypy::PeriodUnitName(int unit) {
  switch (unit) {
    case 1: return "Year";
    case 2: return "Quarter";
    case 3: return "Month";
    case 4: return "Week";
    case 5: return "Day";
    default: return "Unknown";
  }
}

// Finalisation calls this first, as the table's pointer must not outlive the interpreter.
void zypy::ReleaseModuleState() { g_datetime = nullptr; }
