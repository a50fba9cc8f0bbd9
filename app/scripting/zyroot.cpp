// ZyRoot and ZyHelpers: where a script runs (advisor tab or scanner), the environment's chart stack
// and its variables, the program's build and version, and date differences in period units.
#include <Python.h>

#include "app/scripting/zymodules.h"
#include "charts/controls/graphcstack.h"
#include "platform/text.h"
#include "python/zypyhelpers.h"
#include "uihelpers/coletime.h"

using namespace zypy;

namespace {

// The script's text is widened before the test because the known names are wide literals. Case is
// ignored, so "THIS" and "build" match as well as "this" and "Build".
bool Is(const char* given, const wchar_t* name) { return plat::iequals(Wide(given), name); }

// Parses positional arguments and replaces Python's own parse message with `text`. `out` must hold
// one pointer per unit in `format`, in the same order and of the matching C type, because the
// variadic call checks neither count nor type.
template <typename... A>
bool ParseOr(PyObject* args, const char* format, const char* text, A*... out) {
  if (PyArg_ParseTuple(args, format, out...)) return true;
  // Drops the exception the failed parse left pending, so that the script sees the text given to
  // Fail and not Python's wording.
  PyErr_Clear();
  Fail(text);
  return false;
}

PyObject* Instance(PyObject*, PyObject*) {
  GraphCStack* stack = NeedStack();
  if (!stack) return nullptr;
  // The instance number is the stack's run counter read as it stands; nothing here advances it.
  return PyLong_FromLong(stack->runCount);
}

PyObject* ClearConsole(PyObject*, PyObject*) {
  if (!NeedStack()) return nullptr;
  // The console call is static and does not use the stack. The check above only keeps the call
  // from running for a script that has no environment.
  if (!Guard("ZyRoot_ClearConsole", [] { GraphCStack::ClearConsole(); })) return nullptr;
  Py_RETURN_NONE;
}

// Classifies a parent and child pair of names. An unknown child or parent is not an error: it
// comes back as "CWndChildUnknown" or "CWndParentUnknown", and the script has to compare the
// string. Bad arguments and a missing stack under CView do raise.
PyObject* CWndType(PyObject*, PyObject* args, PyObject*) {
  const char *parent = nullptr, *child = nullptr;
  if (!PyArg_ParseTuple(args, "ss:ZyRoot_CWndType", &parent, &child)) return nullptr;
  const ZyRunContext* ctx = Context();
  const bool self = Is(child, L"this");
  if (Is(parent, L"CView")) {
    GraphCStack* stack = RunningStack();
    if (!stack) return Fail("ZyRoot_CWndType() null CView environment");
    const char* kind = "CWndChildUnknown";
    // Category 3 with data kind 1 has to be tested before plain category 3, or such a stack would
    // be reported as "CStack". Category 2 has no plain fallback: with another data kind it stays
    // "CWndChildUnknown".
    if (self && stack->category == 3 && stack->dataKind == 1)
      kind = "CStackOHLCvs";
    else if (self && stack->category == 2 && stack->dataKind == 1)
      kind = "CScanOHLCvs";
    else if (self && stack->category == 3)
      kind = "CStack";
    return PyUnicode_FromString(kind);
  }
  if (Is(parent, L"CViewTabs")) {
    // Here the view pointers of the run context decide and the stack is not consulted. `view` is
    // tested first, so it wins if both are set, and a null context leaves the kind unknown without
    // an error.
    const char* kind = "CWndChildUnknown";
    // A point-and-figure tab is never told apart: its pointers are never set.
    if (self && ctx && ctx->view)
      kind = "CViewOHLCvs";
    else if (self && ctx && ctx->scanView)
      kind = "CScanOHLCvs";
    return PyUnicode_FromString(kind);
  }
  return PyUnicode_FromString("CWndParentUnknown");
}

// The environment stack when its category is `category`; the category text comes before the
// argument is looked at.
GraphCStack* InCategory(int category, const char* text) {
  GraphCStack* stack = NeedStack();
  if (!stack) return nullptr;
  // Fail yields a Python object pointer, which does not fit this return type, so the comma runs it
  // for its error and then gives null.
  if (stack->category != category) return Fail(text), nullptr;
  return stack;
}

// Once the category check has passed, the stack is known to be there, so "exists" is the only
// string ever returned. Each other outcome is an exception, and a script cannot wait for a
// "missing" answer.
PyObject* StackExists(PyObject*, PyObject* args, PyObject*) {
  if (!InCategory(3, "ZyRoot_StackExists() operation only valid for EAdvisor environment")) return nullptr;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s:ZyRoot_StackExists", &name)) return nullptr;
  if (!Is(name, L"this")) return Fail("ZyRoot_StackExists() Unknown category");
  return PyUnicode_FromString("exists");
}

// The name is checked but never used for a lookup: the handle always stands for the stack the
// script is running on.
PyObject* StackOpen(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = InCategory(3, "ZyRoot_StackOpen() operation only valid for Advisor environment");
  if (!stack) return nullptr;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s:ZyRoot_StackOpen", &name)) return nullptr;
  if (!Is(name, L"this")) return Fail("ZyRoot_StackOpen() Unknown category");
  return PyLong_FromLongLong(StackHandle(stack));
}

PyObject* CScannerExists(PyObject*, PyObject* args, PyObject*) {
  if (!InCategory(2, "ZyRoot_ScannerExists() operation only valid for scanning environment")) return nullptr;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s:ZyRoot_ScannerExists", &name)) return nullptr;
  if (!Is(name, L"this")) return Fail("ZyRoot_ScannerExists() Unknown scanner");
  return PyUnicode_FromString("exists");
}

PyObject* CScannerType(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = InCategory(2, "ZyRoot_ScannerType() operation only valid for scanning environment");
  if (!stack) return nullptr;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s:ZyRoot_ScannerType", &name)) return nullptr;
  if (!Is(name, L"this")) return Fail("ZyRoot_ScannerType() Unknown category");
  return Text(stack->CategoryType());
}

PyObject* CScannerOpen(PyObject*, PyObject* args, PyObject*) {
  if (!InCategory(2, "ZyRoot_CScannerOpen() operation only valid for scanning environment")) return nullptr;
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s:ZyRoot_CScannerOpen", &name)) return nullptr;
  if (!Is(name, L"this")) return Fail("ZyRoot_CScannerOpen() Unknown category");
  // The stack above proves the category, but the handle is made from the view in the run context.
  // A null context is passed on as a null view.
  const ZyRunContext* ctx = Context();
  // The scanner view's own id: the same number ZyView.Open and OpenCScanner answer.
  return PyLong_FromLongLong(ZyView_Handle(ctx ? ctx->scanView : nullptr));
}

// `overwrite` follows the bar in the format, so a script may leave it out and it stays 0. The
// reply is the stack's return value, not an echo of the script's argument.
PyObject* Declvar_i(PyObject*, PyObject* args) {
  GraphCStack* stack = NeedStack();
  const char* name = nullptr;
  int value = 0, overwrite = 0;
  // The stack is tested first in the condition. Without one the arguments are never parsed, so the
  // argument text cannot replace the error that NeedStack has set.
  if (!stack || !ParseOr(args, "si|i:ZyRoot_Declvar_i", "ZyRoot_Declvar_i() Invalid arguments", &name, &value,
                         &overwrite))
    return nullptr;
  long r = 0;
  if (!Guard("ZyRoot_Declvar_i", [&] { r = stack->Declvar_i(Wide(name), value, overwrite); })) return nullptr;
  return PyLong_FromLong(r);
}

// The `d` unit takes a Python int as well as a float, so Declvar_d("x", 3) hands 3.0 to the stack.
PyObject* Declvar_d(PyObject*, PyObject* args) {
  GraphCStack* stack = NeedStack();
  const char* name = nullptr;
  double value = 0;
  int overwrite = 0;
  if (!stack || !ParseOr(args, "sd|i:ZyRoot_Declvar_d", "ZyRoot_Declvar_d() Invalid arguments", &name, &value,
                         &overwrite))
    return nullptr;
  double r = 0;
  if (!Guard("ZyRoot_Declvar_d", [&] { r = stack->Declvar_d(Wide(name), value, overwrite); })) return nullptr;
  return PyFloat_FromDouble(r);
}

// Both arguments are required. A number that does not fit a C int, such as 3000000000, fails in
// the parse, so the script gets the argument text and the stack is not touched.
PyObject* Setvar_i(PyObject*, PyObject* args) {
  GraphCStack* stack = NeedStack();
  const char* name = nullptr;
  int value = 0;
  if (!stack || !ParseOr(args, "si:ZyRoot_Setvar_i", "ZyRoot_Setvar_i() Invalid arguments", &name, &value))
    return nullptr;
  long r = 0;
  if (!Guard("ZyRoot_Setvar_i", [&] { r = stack->Setvar_i(Wide(name), value); })) return nullptr;
  return PyLong_FromLong(r);
}

PyObject* Setvar_d(PyObject*, PyObject* args) {
  GraphCStack* stack = NeedStack();
  const char* name = nullptr;
  double value = 0;
  if (!stack || !ParseOr(args, "sd:ZyRoot_Setvar_d", "ZyRoot_Setvar_d() Invalid arguments", &name, &value))
    return nullptr;
  double r = 0;
  if (!Guard("ZyRoot_Setvar_d", [&] { r = stack->Setvar_d(Wide(name), value); })) return nullptr;
  return PyFloat_FromDouble(r);
}

PyObject* Getvar_i(PyObject*, PyObject* args) {
  GraphCStack* stack = NeedStack();
  const char* name = nullptr;
  // The format demands a second integer whose value is never read: Getvar_i("n", 0) works, while
  // Getvar_i("n") fails with the argument text. Taking it out of the format would break scripts
  // that pass it.
  int unused = 0;
  if (!stack || !ParseOr(args, "si:ZyRoot_Getvar_i", "ZyRoot_Getvar_i() Invalid arguments", &name, &unused))
    return nullptr;
  long r = 0;
  if (!Guard("ZyRoot_Getvar_i", [&] { r = stack->Getvar_i(Wide(name)); })) return nullptr;
  return PyLong_FromLong(r);
}

PyObject* Getvar_d(PyObject*, PyObject* args) {
  GraphCStack* stack = NeedStack();
  const char* name = nullptr;
  // Required and then ignored, as in Getvar_i. An int is accepted here too, since `d` converts it.
  double unused = 0;
  if (!stack || !ParseOr(args, "sd:ZyRoot_Getvar_d", "ZyRoot_Getvar_d() Invalid arguments", &name, &unused))
    return nullptr;
  double r = 0;
  if (!Guard("ZyRoot_Getvar_d", [&] { r = stack->Getvar_d(Wide(name)); })) return nullptr;
  return PyFloat_FromDouble(r);
}

// Asks for no stack, so the build number can be read whatever the script is running on. "Build",
// in any case, is the one name known here; the version has its own getter because it is text.
PyObject* Getenvar_i(PyObject*, PyObject* args, PyObject*) {
  const char* name = nullptr;
  if (!ParseOr(args, "s:ZyRoot_Getenvar_i", "ZyRoot_Getenvar_i() Invalid parameter list", &name)) return nullptr;
  if (!Is(name, L"Build")) return Fail("ZyRoot_Getenvar_i() Unknown environment variable");
  return PyLong_FromLong(3714);
}

PyObject* Getenvar_s(PyObject*, PyObject* args, PyObject*) {
  const char* name = nullptr;
  if (!ParseOr(args, "s:ZyScanner_Getenvar_s", "ZyRoot_Getenvar_s() Invalid parameter list", &name)) return nullptr;
  if (!Is(name, L"Version")) return Fail("ZyRoot_Getenvar_s() Unknown environment variable");
  return PyUnicode_FromString("3.1.00");
}

// The two doubles are OLE dates: whole days counted from 30 December 1899 with the time of day as
// the fraction, so 2.0 is 1 January 1900.
PyObject* ZypUnits_Diff(PyObject*, PyObject* args) {
  double d1 = 0, d2 = 0;
  int units = 0;
  if (!PyArg_ParseTuple(args, "ddi:ZypUnits_Diff", &d1, &d2, &units)) return nullptr;
  long long diff = 0;
  bool known = true;
  if (!Guard("ZypUnits_Diff", [&] {
        const COleDateTime a(d1), b(d2);
        // A unit such as 0 or 6 falls to the default branch, which leaves `diff` at 0 and clears
        // `known`. Without that flag the script could not tell a wrong unit from two dates with no
        // difference.
        switch (units) {
          case 1: diff = COleTime_YearsDiff(a, b); break;
          case 2: diff = COleTime_QuartersDiff(a, b); break;
          case 3: diff = COleTime_MonthsDiff(a, b); break;
          case 4: diff = COleTime_WeeksDiff(a, b); break;
          case 5: diff = COleTime_DaysDiff(a, b); break;
          default: known = false;
        }
      }))
    return nullptr;
  // Not an error: the script is told which units there are.
  if (!known) return PyUnicode_FromString("Invalide PUnits 1=Year, 2=Quarter, 3=month, 4=week, 5=day");
  return PyLong_FromLongLong(diff);
}

// Gives a three-argument function the pointer type a method table stores. The step through a plain
// void function pointer avoids compiler warnings about casting between unlike function types. The
// table row must carry the keyword flag, so that Python calls the function with all three
// arguments.
template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction Kw() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

constexpr int kVarargs = METH_VARARGS;
// Python picks the call form from the flag alone. The flag in a row must therefore agree with the
// function's real parameters; a mismatch calls it with the wrong number of arguments.
constexpr int kKeywords = METH_VARARGS | METH_KEYWORDS;
constexpr int kNoargs = METH_NOARGS;

// Python function objects keep pointers into this table, so it must outlive the module, which
// static storage ensures. The row of nulls ends the table and has to stay last.
PyMethodDef g_rootMethods[] = {
    {"Instance", Instance, kNoargs, "Instance(obj) Returns instance number"},
    {"ClearConsole", ClearConsole, kNoargs, "ClearConsole(obj) Clear contents of Diagnostics Console Window"},
    {"CWndType", Kw<CWndType>(), kKeywords, "CWndType(obj) Type of underlying Vantelo window"},
    {"StackExists", Kw<StackExists>(), kKeywords, "StackExists(obj, CStack) Returns state summary string"},
    {"StackOpen", Kw<StackOpen>(), kKeywords, "StackOpen(obj, CStack) Returns reference handle"},
    {"CScannerExists", Kw<CScannerExists>(), kKeywords, "CScannerExists(obj, CScanner) Returns state summary string"},
    {"CScannerType", Kw<CScannerType>(), kKeywords, "CScannerType(obj, CScanner) Returns category type"},
    {"CScannerOpen", Kw<CScannerOpen>(), kKeywords, "CScannerOpen(obj, CScanner) Returns reference handle"},
    {"Declvar_i", Declvar_i, kVarargs, "Declvar_i(obj) Declare integer variable"},
    {"Declvar_d", Declvar_d, kVarargs, "Declvar_d(obj) Declare double variable"},
    {"Setvar_i", Setvar_i, kVarargs, "Setvar_i(obj) Set integer variable value"},
    {"Setvar_d", Setvar_d, kVarargs, "Setvar_d(obj,name,value) Set double variable value"},
    {"Getvar_i", Getvar_i, kVarargs, "Getvar_i(obj) Get integer variable value"},
    {"Getvar_d", Getvar_d, kVarargs, "Getvar_d(obj) Get double variable value"},
    {"Getenvar_i", Kw<Getenvar_i>(), kKeywords, "Value(obj, sEnvarName ) Fetch Root environment variable integer value"},
    {"Getenvar_s", Kw<Getenvar_s>(), kKeywords, "Value(obj, sEnvarName ) Fetch Root environment variable string value"},
    {nullptr, nullptr, 0, nullptr}};

PyMethodDef g_helpersMethods[] = {
    {"ZypUnits_Diff", ZypUnits_Diff, kVarargs, "ZypUnits_Diff(obj) Diiference in PUnits between DATE's"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef g_rootDef{PyModuleDef_HEAD_INIT, "ZyRoot", "Python-Vantelo Root series of functions", -1, g_rootMethods,
                      nullptr, nullptr, nullptr, nullptr};
PyModuleDef g_helpersDef{PyModuleDef_HEAD_INIT, "ZyHelpers", "Python-Vantelo Helpers series of functions", -1,
                         g_helpersMethods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Hands out the definition and creates nothing. The pointer stays valid for the whole run because
// the definition is static.
PyModuleDef* ZyRoot_ModuleDef() { return &g_rootDef; }
PyModuleDef* ZyHelpers_ModuleDef() { return &g_helpersDef; }
