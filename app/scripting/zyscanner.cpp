// ZyScanner: the scanner view that runs a scan script, its chart stack and its environment. The
// twin of ZyStack for the scanner's own stack, reached through the scan table ZyView.OpenCScanner
// fills, or (variables, GetDSetDATE) through the live scanner view a handle names.
#include <Python.h>

#include <algorithm>
#include <vector>

#include "app/scripting/zymodules.h"
#include "app/scripting/zystackvars.h"
#include "charts/controls/graphcstack.h"
#include "charts/model/ohlcvscurs.h"
#include "platform/text.h"
#include "python/zypyhelpers.h"

using namespace zypy;

namespace {

// The list behind the three LiveView functions at the end. It does not own its views, so a view
// must be taken out before it is destroyed. Being a local static, it is built on first use and is
// ready even for a very early registration.
std::vector<ZyScanView*>& Live() {
  static std::vector<ZyScanView*> views;
  return views;
}

bool Is(const char* given, const wchar_t* name) { return plat::iequals(Wide(given), name); }

// The chart methods here all send the script's name through this function, so lookup and creation
// see the same rewritten spelling. A name passed on raw could miss a chart that was created under
// its rewritten form.
std::wstring ChartName(const char* name) {
  std::wstring n = Wide(name ? name : "");
  Refactor_OHLCvs(n);
  return n;
}

// Positional parse whose mismatch becomes "<qname>() Invalid parameter list".
template <typename... A>
bool Parse(PyObject* args, const char* format, const char* qname, A*... out) {
  if (PyArg_ParseTuple(args, format, out...)) return true;
  // Clearing comes before Fail so that the pending Python error is gone. The function name after
  // the colon in `format` therefore never reaches the script; `qname` alone decides the text.
  PyErr_Clear();
  Fail(qname, "Invalid parameter list");
  return false;
}

// The record of a handle in the scan table; null with "<qname>() Invalid handle" (a handle the
// table does not hold, its view gone, or 0).
tagPYCB_CScanTab* Record(long long h, const char* qname) {
  tagPYCB_CScanTab* r = h ? ZyView_FindCScanTab(h) : nullptr;
  if (!r) Fail(qname, "Invalid handle");
  return r;
}

// Stricter than Record, because the record must also hold a stack. Methods that can answer from
// the view alone, such as CScanType and the environment getters, call Record and test the stack
// themselves.
GraphCStack* TableStack(long long h, const char* qname) {
  tagPYCB_CScanTab* r = Record(h, qname);
  if (!r) return nullptr;
  if (!r->stack) return Fail(qname, "Invalid handle"), nullptr;
  return r->stack;
}

// The handle taken as the scanner view itself: only a live one.
GraphCStack* LiveStack(long long h) {
  // The handle is only compared with those of registered views, and a view is used only after a
  // match. No Python error is set here, so a caller that returns null to Python must set one, as
  // DirectStack does.
  ZyScanView* v = ZyScanner_LiveView(h);
  return v ? v->ScanCStack() : nullptr;
}

// Adds the error text that LiveStack leaves out. LiveStack itself goes into the variables binding
// as a plain lookup.
GraphCStack* DirectStack(long long h, const char* qname) {
  GraphCStack* s = LiveStack(h);
  if (!s) Fail(qname, "Invalid handle");
  return s;
}

// Gives null for a null record, a null view, or a view of another class. Callers treat all three
// alike, as an environment name they do not know.
ZyScanTab* TabOf(tagPYCB_CScanTab* r) { return r ? dynamic_cast<ZyScanTab*>(r->scanView) : nullptr; }

PyObject* Open(PyObject*, PyObject* args, PyObject*) {
  const char *parent = nullptr, *child = nullptr;
  if (!PyArg_ParseTuple(args, "ss:ZyScanner_Open", &parent, &child)) return nullptr;
  if (!Is(parent, L"CView")) return Fail("ZyScanner_Open", "Unknown parent");
  const ZyRunContext* ctx = Context();
  // Either pointer is enough to pass this test. A context with a stack but no scanner view gets
  // through and fails below with "Unknown Stack".
  if (!ctx || (!ctx->scanView && !ctx->stack)) return Fail("ZyScanner_Open", "null CView environment");
  GraphCStack* stack = RunningStack();
  // The handle is made from the view, yet the running stack must be a scanner's too. Both have to
  // agree before the script gets a number.
  if (Is(child, L"this") && ctx->scanView && stack && stack->IsCScanner())
    return PyLong_FromLongLong(ZyView_Handle(ctx->scanView));
  return Fail("ZyScanner_Open", "Unknown Stack");
}

PyObject* CScanType(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  if (!PyArg_ParseTuple(args, "L:ZyScanner_CScanType", &h)) return nullptr;
  if (!h) return Fail("ZyScanner_CScanType", "Invalid handle");
  tagPYCB_CScanTab* r = Record(h, "ZyScanner_CScanType");
  if (!r) return nullptr;
  // A record without a view is still a valid record, so it gives "CScanUnknown" and not an
  // exception. Only a handle without a record raises.
  return PyUnicode_FromString(r->scanView ? "CScanOHLCvs" : "CScanUnknown");
}

PyObject* ChartSummary(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "Ls:ZyScanner_ChartSummary", &h, &name)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_ChartSummary");
  if (!stack) return nullptr;
  // This value stands when the lookup finds nothing. "disabledChart" means that the chart is there
  // but IsObjectEoD is false, the state in which Prerequisites answers "enabled".
  const char* state = "nochart";
  if (!Guard("ZyScanner_ChartSummary", [&] {
        if (ChartCtrl* c = stack->FindChartCtrl(ChartName(name).c_str())) state = c->IsObjectEoD() ? "exists" : "disabledChart";
      }))
    return nullptr;
  return PyUnicode_FromString(state);
}

// Makes a chart available and tells what it took: a chart that is ready is left alone ("exists"),
// one that is found but not ready gets a SetEALocks call ("enabled"), and a missing one is created
// ("created"). The order matters, since creation is tried only after the lookup has failed.
PyObject* Prerequisites(PyObject*, PyObject* args, PyObject* kw) {
  // There must be one name per unit in the format, in the same order, and the null ends the list.
  // These are the keywords a script may use, so renaming one breaks callers.
  static const char* kKeywords[] = {"hCScanner", "Chart", nullptr};
  long long h = 0;
  const char* name = "";
  if (!PyArg_ParseTupleAndKeywords(args, kw, "L|s:ZyScanner_Prerequisites", const_cast<char**>(kKeywords), &h,
                                   &name)) {
    PyErr_Clear();
    return Fail("ZyScanner_Prerequisites", "Invalid arguments");
  }
  GraphCStack* stack = TableStack(h, "ZyScanner_Prerequisites");
  if (!stack) return nullptr;
  const char* answer = nullptr;
  if (!Guard("ZyScanner_Prerequisites", [&] {
        const std::wstring chartName = ChartName(name);
        ChartCtrl* chart = stack->FindChartCtrl(chartName.c_str());
        if (chart && chart->IsObjectEoD()) {
          answer = "exists";
        } else if (chart) {
          chart->SetEALocks(0x200, 0);
          answer = "enabled";
        } else if (stack->PYCB_CreateChartCtrl(chartName.c_str())) {
          answer = "created";
        }
      }))
    return nullptr;
  // Reached when the chart was missing and could not be created. The message carries the name as
  // the script spelled it, not the rewritten one, so asking for "X" gives
  // "ZyScanner_Prerequisites(X) failed".
  if (!answer) return Fail(std::string("ZyScanner_Prerequisites(") + name + ") failed");
  return PyUnicode_FromString(answer);
}

PyObject* ChartType(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!Parse(args, "Ls:ZyScanner_ChartType", "ZyScanner_ChartType", &h, &name)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_ChartType");
  if (!stack) return nullptr;
  std::wstring type;
  if (!Guard("ZyScanner_ChartType", [&] {
        ChartCtrl* c = stack->FindChartCtrl(ChartName(name).c_str());
        if (!c)
          type = L"nochart";
        else if (!c->IsObjectEoD())
          type = L"disabledChart";
        else {
          // The type text gets the same rewrite as chart names, so it does not reach the script in
          // the stack's raw spelling.
          type = c->GetChartType();
          Refactor_OHLCvs(type);
        }
      }))
    return nullptr;
  return Text(type);
}

PyObject* ChartOpen(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!Parse(args, "Ls:ZyScanner_ChartType", "ZyScanner_ChartOpen", &h, &name)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_ChartOpen");
  if (!stack) return nullptr;
  long long handle = 0;
  if (!Guard("ZyScanner_ChartOpen", [&] {
        ChartCtrl* c = stack->FindChartCtrl(ChartName(name).c_str());
        // Leaves only the lambda. The handle stays 0 and is turned into "Unknown chart" below, so
        // a script never receives 0 as a handle.
        if (!c) return;
        // The layout is recalculated and the lock flag set before the handle is taken, so a script
        // never holds a handle to a chart that has not been through both. IsObjectEoD is not
        // asked, so a chart that ChartType calls disabled can be opened.
        c->RecalcLayout(0, 1);
        c->SetEALocks(0x80, 0);
        handle = stack->HandleOf(c);
      }))
    return nullptr;
  if (!handle) return Fail("ZyScanner_ChartOpen", "Unknown chart");
  return PyLong_FromLongLong(handle);
}

PyObject* ChartCreate(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!Parse(args, "Ls:ZyScanner_ChartCreate", "ZyScanner_ChartCreate", &h, &name)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_ChartCreate");
  if (!stack) return nullptr;
  long long handle = 0;
  if (!Guard("ZyScanner_ChartCreate", [&] {
        // a chart of that name existing before is refused by the stack (null)
        ChartCtrl* c = stack->PYCB_CreateChartCtrl(ChartName(name).c_str());
        if (!c) return;
        c->RecalcLayout(0, 1);
        handle = stack->HandleOf(c);
      }))
    return nullptr;
  // A duplicate name ends here as well, because the refused creation leaves the handle at 0. A
  // script that may find the chart already there can ask ChartSummary first and then use
  // ChartOpen.
  if (!handle) return Fail("ZyScanner_ChartCreate", "Unknown chart");
  return PyLong_FromLongLong(handle);
}

PyObject* DATE(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  if (!Parse(args, "L:ZyScanner_DATE", "ZyScanner_DATE", &h)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_DATE");
  if (!stack) return nullptr;
  double d = stack->stackDate;
  // A stack date of 0.01 or less, negative ones included, counts as not set and gives way to the
  // stack's Now(). A date of 0 is replaced, while 45000.0 is kept.
  if (d <= 0.01) d = stack->Now();
  return DateTime(d);
}

// The member function is a template argument, so Rewind and FastForward share one body: parse,
// table lookup, guarded call, integer reply. `format` must ask for the handle and nothing else,
// because `h` is the only target supplied.
template <std::int32_t (GraphCStack::*Call)()>
PyObject* CursorCall(PyObject* args, const char* format, const char* qname) {
  long long h = 0;
  if (!Parse(args, format, qname, &h)) return nullptr;
  GraphCStack* stack = TableStack(h, qname);
  if (!stack) return nullptr;
  long r = 0;
  if (!Guard(qname, [&] { r = (stack->*Call)(); })) return nullptr;
  return PyLong_FromLong(r);
}

PyObject* Rewind(PyObject*, PyObject* args, PyObject*) {
  return CursorCall<&GraphCStack::PYCB_Rewind>(args, "L:ZyScanner_Rewind", "ZyScanner_Rewind");
}
PyObject* FastForward(PyObject*, PyObject* args, PyObject*) {
  return CursorCall<&GraphCStack::PYCB_FastForward>(args, "L:ZyScanner_FastForward", "ZyScanner_FastForward");
}

// The count goes to the stack with its sign as the script gave it, and the stack's integer answer
// is returned unchanged.
PyObject* Step(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int units = 0, count = 0;
  if (!Parse(args, "Lii:ZyScanner_Step", "ZyScanner_Step", &h, &units, &count)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_Step");
  if (!stack) return nullptr;
  long r = 0;
  if (!Guard("ZyScanner_Step", [&] { r = stack->PYCB_Step(static_cast<EPUnits>(units), count); })) return nullptr;
  return PyLong_FromLong(r);
}

// The reply is the double the stack returns, not an echo of `pos`. A script that goes on to use
// the position should take it from the reply.
PyObject* SetCursorPos(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  double pos = 0;
  int units = 0;
  if (!Parse(args, "Ldi:ZyScanner_SetCursorPos", "ZyScanner_SetCursorPos", &h, &pos, &units)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_SetCursorPos");
  if (!stack) return nullptr;
  double r = 0;
  if (!Guard("ZyScanner_SetCursorPos", [&] { r = stack->PYCB_SetCursorPos(pos, static_cast<EPUnits>(units)); }))
    return nullptr;
  return PyFloat_FromDouble(r);
}

PyObject* GetCursorPos(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  if (!Parse(args, "L:ZyScanner_SetCursorPos", "ZyScanner_GetCursorPos", &h)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_GetCursorPos");
  if (!stack) return nullptr;
  double r = 0;
  if (!Guard("ZyScanner_GetCursorPos", [&] { r = stack->PYCB_GetCursorPos(); })) return nullptr;
  return PyFloat_FromDouble(r);
}

PyObject* CA_Update(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int units = 0, offset = 0, type = 0, value = 0;
  if (!Parse(args, "Liiii:ZyScanner_CA_Update", "ZyScanner_CA_Update", &h, &units, &offset, &type, &value))
    return nullptr;
  // One unsigned comparison covers both ends: -1 turns into 4294967295 and fails, 5 passes and 6
  // fails. It runs before the handle lookup, so with both wrong the script hears about the type.
  if (static_cast<unsigned>(type) > 5) return Fail("ZyScanner_CA_Update", "Invalid shade bar type");
  GraphCStack* stack = TableStack(h, "ZyScanner_CA_Update");
  if (!stack) return nullptr;
  long r = 0;
  if (!Guard("ZyScanner_CA_Update", [&] {
        r = stack->PYCB_ShadeBarUpdate(static_cast<EPUnits>(units), offset, static_cast<unsigned>(type), value);
      }))
    return nullptr;
  return PyLong_FromLong(r);
}

PyObject* ShadeBarClear(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int units = 0;
  // The error name carries the PYCB_ prefix because that is the name the method table publishes;
  // the function's shorter name is internal.
  if (!Parse(args, "Li:ZyScanner_PYCB_ShadeBarClear", "ZyScanner_PYCB_ShadeBarClear", &h, &units)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_PYCB_ShadeBarClear");
  if (!stack) return nullptr;
  long r = 0;
  if (!Guard("ZyScanner_PYCB_ShadeBarClear", [&] { r = stack->PYCB_ShadeBarClear(static_cast<EPUnits>(units)); }))
    return nullptr;
  return PyLong_FromLong(r);
}

PyObject* ShadeBarMask(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int units = 0, mask = 0;
  if (!Parse(args, "Lii:ZyScanner_PYCB_ShadeBarMask", "ZyScanner_PYCB_ShadeBarMask", &h, &units, &mask))
    return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_PYCB_ShadeBarMask");
  if (!stack) return nullptr;
  long r = 0;
  if (!Guard("ZyScanner_PYCB_ShadeBarMask", [&] {
        // The mask is read as a signed int and cast, so -1 arrives with all 32 bits set. Values
        // above 2147483647 already fail in the parse, so a script has to pass a negative number to
        // set the top bit.
        r = static_cast<long>(stack->PYCB_ShadeBarMask(static_cast<EPUnits>(units), static_cast<unsigned>(mask)));
      }))
    return nullptr;
  return PyLong_FromLong(r);
}

PyObject* ES_Selected(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int selected = 0;
  if (!Parse(args, "Li:ZyScanner_ES_Selected", "ZyScanner_ES_Selected", &h, &selected)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_ES_Selected");
  if (!stack) return nullptr;
  return PyLong_FromLong(stack->ES_Selected(selected));
}

PyObject* StockCode(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  if (!Parse(args, "L:ZyScanner_StockCode", "ZyScanner_StockCode", &h)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_StockCode");
  if (!stack) return nullptr;
  return Text(stack->StockCode());
}

// Reads the same field that Getenvar_i returns for "LBPeriods". Changing it goes through
// Setenvar_i and the view, not through this method.
PyObject* LBPeriods(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  if (!Parse(args, "L:ZyScanner_LBPeriods", "ZyScanner_LBPeriods", &h)) return nullptr;
  GraphCStack* stack = TableStack(h, "ZyScanner_LBPeriods");
  if (!stack) return nullptr;
  return PyLong_FromLong(stack->lookBackCount);
}

// --- environment ----------------------------------------------------------------------------------

PyObject* Getenvar_i(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!Parse(args, "Ls:ZyScanner_Getenvar_i", "ZyScanner_Getenvar_i", &h, &name)) return nullptr;
  tagPYCB_CScanTab* r = Record(h, "ZyScanner_Getenvar_i");
  if (!r) return nullptr;
  // Record is used instead of TableStack because "PaintEoD" needs only the view. When the stack is
  // null, the two stack names fall through to the unknown-variable error and the handle is not
  // called invalid.
  GraphCStack* stack = r->stack;
  if (stack && Is(name, L"PUnits")) return PyLong_FromLong(static_cast<long>(stack->periodUnit));
  if (stack && Is(name, L"LBPeriods")) return PyLong_FromLong(stack->lookBackCount);
  // A constant answer: a script that asks gets 0 and no exception, as long as the record has a
  // view.
  if (r->scanView && Is(name, L"PaintEoD")) return PyLong_FromLong(0);
  return Fail("ZyScanner_Getenvar_i", "Unknown environment variable");
}

PyObject* Getenvar_s(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!Parse(args, "Ls:ZyScanner_Getenvar_s", "ZyScanner_Getenvar_s", &h, &name)) return nullptr;
  tagPYCB_CScanTab* r = Record(h, "ZyScanner_Getenvar_s");
  if (!r) return nullptr;
  // "PUnits" is served twice: Getenvar_i gives the unit's number and this method gives its name.
  if (r->stack && Is(name, L"PUnits")) return PyUnicode_FromString(PeriodUnitName(r->stack->periodUnit));
  return Fail("ZyScanner_Getenvar_s", "Unknown environment variable");
}

PyObject* Setenvar_i(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  int value = 0;
  if (!Parse(args, "Lsi:ZyScanner_Setenvar_i", "ZyScanner_Setenvar_i", &h, &name, &value)) return nullptr;
  tagPYCB_CScanTab* r = Record(h, "ZyScanner_Setenvar_i");
  if (!r) return nullptr;
  GraphCStack* stack = r->stack;
  if (stack && Is(name, L"PUnits")) {
    long out = 0;
    if (!Guard("ZyScanner_Setenvar_i", [&] {
          // The range is tested inside the guarded call because a bad value is reported by
          // throwing. SwapPeriodUnits is then not reached: 1 and 5 are accepted, while 0 and 6
          // leave the stack on its present unit.
          if (value < 1 || value > 5)
            Zypevent::MakeEvent(Zypevent::kError)
                ->Module_(L"ZyScanner_Setenvar_i")
                ->Message(L"PUnits=%i out of range 1-%i", value, 5)
                ->Throw();
          // the stack switches at once: nothing is posted that a pump would have to run
          stack->SwapPeriodUnits(static_cast<EPUnits>(value));
          // Read back after the swap, so the script learns the unit the stack now holds and not
          // merely the number it sent.
          out = static_cast<long>(stack->periodUnit);
        }))
      return nullptr;
    return PyLong_FromLong(out);
  }
  // "PUnits" is set on the stack, but "LBPeriods" goes through the view. If the view is not a
  // ZyScanTab, the name counts as unknown even though the getter can still read the value from the
  // stack.
  ZyScanTab* tab = TabOf(r);
  if (tab && Is(name, L"LBPeriods")) {
    long out = 0;
    if (!Guard("ZyScanner_Setenvar_i", [&] {
          const std::wstring n = Wide(name);
          // Unlike a bad "PUnits", a bad value here raises nothing. With 0 or 101 a debug line is
          // written, ScanSetLBPeriods is skipped and the script gets 0, which it has to check for;
          // 1 and 100 are accepted.
          if (value < 1 || value > 100) {
            tab->ScanObject().PythonDebugMsg(L"CScanner.Setenvar_i('%s',%i)=Valid range 1 to 100\n\r", n.c_str(), value);
            return;
          }
          tab->ScanObject().PythonDebugMsg(L"CScanner.Setenvar_i('%s',%i)\n\r", n.c_str(), value);
          out = tab->ScanSetLBPeriods(value);
        }))
      return nullptr;
    return PyLong_FromLong(out);
  }
  return Fail("ZyScanner_Setenvar_i", "Unknown environment variable");
}

PyObject* Setenvar_s(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char *name = nullptr, *text = nullptr;
  if (!Parse(args, "Lss:ZyScanner_Setenvar_s", "ZyScanner_Setenvar_s", &h, &name, &text)) return nullptr;
  tagPYCB_CScanTab* r = Record(h, "ZyScanner_Setenvar_s");
  if (!r) return nullptr;
  GraphCStack* stack = r->stack;
  // Points at the stack's own string, so one assignment below serves all three names. It stays
  // null both for a null stack and for an unknown name, and the two end in the same error.
  std::wstring* target = nullptr;
  if (stack && Is(name, L"Comments"))
    target = &stack->comments;
  else if (stack && Is(name, L"Description"))
    target = &stack->description;
  else if (stack && Is(name, L"QVStockTypeMask"))
    target = &stack->stockTypeMask;
  if (!target) return Fail("ZyScanner_Setenvar_s", "Unknown environment variable");
  *target = Wide(text);
  // Success is always 0 and failure is an exception, so the number itself tells the script nothing
  // more.
  return PyLong_FromLong(0);
}

// Getenvar_d and Getenvar_dt: the view answers every name ("RefDATE", else 0 with a line).
bool ViewEnvar(PyObject* args, const char* format, const char* qname, const char* listText, double& out) {
  long long h = 0;
  const char* name = nullptr;
  // Does not use Parse, because the message wanted here spells out the parameter list. The steps
  // are the same: clear Python's error, then set this one.
  if (!PyArg_ParseTuple(args, format, &h, &name)) {
    PyErr_Clear();
    Fail(listText);
    return false;
  }
  tagPYCB_CScanTab* r = Record(h, qname);
  if (!r) return false;
  ZyScanTab* tab = TabOf(r);
  if (!tab) {
    Fail(qname, "Unknown environment variable");
    return false;
  }
  // `out` is set only when the call succeeds. Both callers return null on false and do not read
  // it.
  return Guard(qname, [&] { out = tab->GetScanEnvar_d(Wide(name)); });
}

PyObject* Getenvar_d(PyObject*, PyObject* args, PyObject*) {
  double v = 0;
  if (!ViewEnvar(args, "Ls:ZyScanner_Getenvar_d", "ZyScanner_Getenvar_d",
                 "ZyScanner_Getenvar_d(hCSanner,sEnvname) Invalid parameter list", v))
    return nullptr;
  return PyFloat_FromDouble(v);
}

// Takes the same path as Getenvar_d and differs in the last step, where the double is turned into
// a Python date-time. A script can therefore read "RefDATE" in either form.
PyObject* Getenvar_dt(PyObject*, PyObject* args, PyObject*) {
  double v = 0;
  if (!ViewEnvar(args, "Ls:ZyScanner_Getenvar_dt", "ZyScanner_Getenvar_dt",
                 "ZyScanner_Getenvar_dt(hCSanner,sEnvname) Invalid parameter list", v))
    return nullptr;
  return DateTime(v);
}

// --- variables (the handle taken as the view) -------------------------------------------------------

constexpr zyvars::Binding kVars{"ZyScanner", &LiveStack};

// The handle is looked up among the live views, not in the scan table. The call therefore needs no
// table record, but the view must have been registered with ZyScanner_AddLiveView.
PyObject* GetDSetDATE(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* dset = nullptr;
  int units = 0;
  if (!PyArg_ParseTuple(args, "Lsi", &h, &dset, &units)) {
    PyErr_Clear();
    return Fail("ZyScanner_GetDSetDATE(hSCanner,sDSetname,ePUnits) Invalid parameter list");
  }
  GraphCStack* s = DirectStack(h, "ZyScanner_GetDSetDATE");
  if (!s) return nullptr;
  double r = 0;
  if (!Guard("ZyScanner_GetDSetDATE", [&] {
        // Zero or a negative number means the stack's current unit. With the stack on unit 3,
        // passing 0 or -1 uses 3, and passing 4 uses 4.
        const int unit = units <= 0 ? static_cast<int>(s->periodUnit) : units;
        // Without a cursor object `r` stays 0.0, which the script receives as an ordinary result.
        // It should test for 0 before using the number as a date.
        if (GraphOHLCvsCurs* c = s->GetOHLCvsCurs()) r = c->PYCB_GetDSetDATE(L"ZyScanner", Wide(dset).c_str(), unit);
      }))
    return nullptr;
  return PyFloat_FromDouble(r);
}

template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction Kw() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}
constexpr int kKeywords = METH_VARARGS | METH_KEYWORDS;

// Scripts see the strings in the first column, so a C++ function can be renamed freely but a
// string cannot. The zyvars rows are built from kVars, whose lookup is LiveStack; those calls need
// a registered view, where most rows above need a scan table record.
PyMethodDef g_methods[] = {
    {"Open", Kw<Open>(), kKeywords, "Open(obj,sCWndParent,sCWndChild) Returns reference handle"},
    {"CScanType", Kw<CScanType>(), kKeywords, "ScannerType(obj, hScanner) Returns scanner type"},
    {"ChartSummary", Kw<ChartSummary>(), kKeywords, "ChartExists(obj, sChartName) Returns state summary string"},
    {"Prerequisites", Kw<Prerequisites>(), kKeywords,
     "Prerequisites(obj, sChartName) Creates temporary chart Prerequisites"},
    {"ChartType", Kw<ChartType>(), kKeywords, "ChartType(obj, sChartName ) Returns chart type"},
    {"ChartOpen", Kw<ChartOpen>(), kKeywords, "ChartOpen(obj, sChartName ) Returns reference handle"},
    {"ChartCreate", Kw<ChartCreate>(), kKeywords,
     "ChartCreate(obj, sChartName ) Creates chart and return reference handle"},
    {"DATE", Kw<DATE>(), kKeywords, "DATE(obj, sChartName ) Returns operative chart DATE"},
    {"Getenvar_i", Kw<Getenvar_i>(), kKeywords,
     "Value(obj, hScanner, sEnvarName ) Get CScanner environment variable integer value"},
    {"Getenvar_s", Kw<Getenvar_s>(), kKeywords,
     "Value(obj, hScanner, sEnvarName ) Get CScanner environment variable string value"},
    {"Setenvar_i", Kw<Setenvar_i>(), kKeywords,
     "Value(obj, hScanner, sEnvarName, iEnvarvalue ) Set CScanner environment variable integer value"},
    {"Setenvar_s", Kw<Setenvar_s>(), kKeywords,
     "Value(obj, hScanner, sEnvarName, iEnvarvalue ) Set CScanner environment variable string value"},
    {"StockCode", Kw<StockCode>(), kKeywords, "StockCode(obj) Scan stock code"},
    {"LBPeriods", Kw<LBPeriods>(), kKeywords, "StockLBPeriods(obj) Sets Scanner look back periods"},
    {"CA_Update", Kw<CA_Update>(), kKeywords, "CA_Update(obj) Chart stack custom Scanner update"},
    {"PYCB_ShadeBarClear", Kw<ShadeBarClear>(), kKeywords, "PYCB_ShadeBarClear(obj) Clear all shade bars"},
    {"PYCB_ShadeBarMask", Kw<ShadeBarMask>(), kKeywords, "PYCB_ShadeBarMask(obj) Set shade bars mask"},
    {"Rewind", Kw<Rewind>(), kKeywords, "Rewind(obj) Chart stack position pointers"},
    {"Step", Kw<Step>(), kKeywords, "Step(obj) Chart stack position pointers"},
    {"FastForward", Kw<FastForward>(), kKeywords, "FastForward(obj) Chart stack position pointers"},
    {"SetCursorPos", Kw<SetCursorPos>(), kKeywords, "Sets the DSeries cursor position"},
    {"GetCursorPos", Kw<GetCursorPos>(), kKeywords, "Gets the DSeries cursor position"},
    {"GetDSetDATE", Kw<GetDSetDATE>(), kKeywords,
     "GetDSetvar_d(hScanner, sVarname ) Returns requested DSet value (double)"},
    {"ES_Selected", Kw<ES_Selected>(), kKeywords, "ES_Selected(obj) Scan selection result"},
    zyvars::Method<kVars, zyvars::Verb::Declvar_i>(),
    zyvars::Method<kVars, zyvars::Verb::Declvar_d>(),
    zyvars::Method<kVars, zyvars::Verb::Getvar_i>(),
    zyvars::Method<kVars, zyvars::Verb::Getvar_d>(),
    zyvars::Method<kVars, zyvars::Verb::Setvar_i>(),
    zyvars::Method<kVars, zyvars::Verb::Setvar_d>(),
    {"Getenvar_d", Kw<Getenvar_d>(), kKeywords,
     "Value(obj, hScanner, sEnvarName ) Get CScanner environment variable float value"},
    {"Getenvar_dt", Kw<Getenvar_dt>(), kKeywords,
     "Value(obj, hScanner, sEnvarName ) Get CScanner environment variable datetime value"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef g_def{PyModuleDef_HEAD_INIT, "ZyScanner", "Python-Vantelo Scanner series of functions", -1, g_methods,
                  nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Null and repeated registrations are ignored. Each view is therefore listed at most once, and a
// single removal is enough however often it was added.
void ZyScanner_AddLiveView(ZyScanView* view) {
  if (view && std::find(Live().begin(), Live().end(), view) == Live().end()) Live().push_back(view);
}

// Has to run before the view is destroyed, because each later handle lookup walks the stored
// pointers and LiveStack calls into the one that matches. Removing a view that is not listed does
// nothing.
void ZyScanner_RemoveLiveView(ZyScanView* view) { std::erase(Live(), view); }

// Works out the handle of each listed view and compares, instead of turning the number back into a
// pointer. A stale or invented handle thus gives null and is never dereferenced. Zero is refused
// before the search.
ZyScanView* ZyScanner_LiveView(std::int64_t handle) {
  if (!handle) return nullptr;
  for (ZyScanView* v : Live())
    if (ZyView_Handle(v) == handle) return v;
  return nullptr;
}

// As with the other modules, this returns a pointer to a static definition that the caller must
// not free.
PyModuleDef* ZyScanner_ModuleDef() { return &g_def; }
