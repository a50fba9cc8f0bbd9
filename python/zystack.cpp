// ZyStack: the chart stack of the running advisor script (or the scanner's own stack in a scan).
#include <cwctype>

#include "charts/controls/graphcstack.h"
#include "platform/oledate.h"
#include "python/ZypmsgPython.h"
#include "python/zypyhelpers.h"
#include "python/zypymodules.h"
#include "platform/text.h"

namespace zypy {
namespace {

// Names from a script are matched without regard to case, so "punits" and "PUnits" pick the same
// branch in the calls below.
bool SameNoCase(const std::wstring& a, const wchar_t* b) {
  return plat::iequals(a, b);
}

// The chart-name rule: "OHLC" and "OHLCv" mean the price chart.
std::wstring ChartName(const char* name) {
  // Chart names go through this step before a lookup or a creation, so a script may use either
  // spelling of the price chart. Names of variables and environment variables use Wide alone and
  // are not rewritten.
  std::wstring n = Wide(name);
  Refactor_OHLCvs(n);
  return n;
}

// The running stack when the handle names it; otherwise null with "<qname>() <invalid>" (or the
// context error when no run is in progress on this thread).
GraphCStack* Resolve(GraphCStack* stack, long long handle, const char* qname, const char* invalid = "Invalid handle") {
  // The handle is only compared with the stack the caller got from NeedStack. It is not used to
  // look a stack up, so a handle of another stack ends in Fail.
  if (IsStackHandle(stack, handle)) return stack;
  Fail(qname, invalid);
  return nullptr;
}

// Positional parse whose mismatch becomes "<qname>() Invalid parameter list".
template <typename... A>
bool Parse(PyObject* args, const char* format, const char* qname, A*... out) {
  // Optional arguments that are left out do not touch their outputs, so callers must initialise
  // those first. The char pointers that "s" yields belong to the str objects in args and stay good
  // only while args lives.
  if (PyArg_ParseTuple(args, format, out...)) return true;
  // PyArg_ParseTuple has already set its own exception. It is cleared so that the script sees the
  // one text of Fail in its place.
  PyErr_Clear();
  Fail(qname, "Invalid parameter list");
  return false;
}

PyObject* Int(long v) { return PyLong_FromLong(v); }

}  // namespace

// Gives a script the handle that the other calls ask for. It uses RunningStack and not NeedStack,
// so the lack of a run is reported with this call's own text. The parent name is checked before
// that, so a wrong parent is reported even when nothing runs. A parse error keeps Python's own
// message here.
PyObject* ZyStack_Open(PyObject*, PyObject* args, PyObject*) {
  const char *parent = nullptr, *child = nullptr;
  if (!PyArg_ParseTuple(args, "ss:ZyStack_Open", &parent, &child)) return nullptr;
  if (!SameNoCase(Wide(parent), L"CView")) return Fail("ZyStack_Open", "Unknown parent");
  GraphCStack* stack = RunningStack();
  if (!stack) return Fail("ZyStack_Open", "null CView environment");
  long long handle = 0;
  if (!Guard("ZyStack_Open", [&] {
        // Both tests must hold: the child is "this" and the stack says it is a CStack. Otherwise
        // handle stays 0, which is read below as not found.
        if (SameNoCase(Wide(child), L"this") && stack->IsCStack()) handle = StackHandle(stack);
      }))
    return nullptr;
  if (!handle) return Fail("ZyStack_Open", "Unknown Stack");
  return PyLong_FromLongLong(handle);
}

// Shows the order the handle calls share: get the stack, parse, check the handle, then ask the
// stack inside Guard. The handle cannot be checked before the first two steps have given both
// values. A false from Guard ends the call with null, and the result object is not built.
PyObject* ZyStack_StackType(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  // The || stops at a null stack, so the arguments are not parsed after NeedStack has failed and
  // its error is the one that stands.
  if (!stack || !PyArg_ParseTuple(args, "L:ZyStack_StackType", &h)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_StackType")) return nullptr;
  // type points only at string literals, so it stays good after the lambda has returned.
  const char* type = "Unknown";
  if (!Guard("ZyStack_StackType", [&] { type = stack->IsOHLC() ? "OHLCvs" : "Unknown"; })) return nullptr;
  return PyUnicode_FromString(type);
}

namespace {
// "nochart", "disabledChart" or null for an enabled chart (then `chart` is set).
const char* ChartState(GraphCStack* stack, const std::wstring& name, ChartCtrl*& chart) {
  // chart is also set for a disabled chart, so callers must judge by the returned text and not by
  // whether chart is null.
  chart = stack->FindChartCtrl(name.c_str());
  if (!chart) return "nochart";
  if (!chart->IsObjectEoD()) return "disabledChart";
  return nullptr;
}
}  // namespace

// Only reports and changes nothing: "nochart", "disabledChart" or "exists". ZyStack_Prerequisites
// makes the same distinction but acts on it.
PyObject* ZyStack_ChartSummary(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !PyArg_ParseTuple(args, "Ls:ZyStack_ChartSummary", &h, &name)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_ChartSummary")) return nullptr;
  const char* state = nullptr;
  if (!Guard("ZyStack_ChartSummary", [&] {
        ChartCtrl* chart = nullptr;
        state = ChartState(stack, ChartName(name), chart);
        // Null from ChartState means an enabled chart. It needs a text here, because
        // PyUnicode_FromString cannot take null.
        if (!state) state = "exists";
      }))
    return nullptr;
  return PyUnicode_FromString(state);
}

// Makes sure a chart is there and enabled, and answers with what it had to do. An absent chart
// gives "created", a disabled one "enabled", and one that needed nothing "exists".
PyObject* ZyStack_Prerequisites(PyObject*, PyObject* args, PyObject* kw) {
  GraphCStack* stack = NeedStack();
  if (!stack) return nullptr;
  static const char* kKeywords[] = {"hStack", "Chart", nullptr};
  long long h = 0;
  const char* name = nullptr;
  // The bar in "L|s" makes Chart optional. When it is left out, name stays null and goes on to
  // Wide through ChartName.
  if (!PyArg_ParseTupleAndKeywords(args, kw, "L|s:ZyStack_Prerequisites", const_cast<char**>(kKeywords), &h, &name)) {
    PyErr_Clear();
    return Fail("ZyStack_Prerequisites", "Invalid arguments");
  }
  if (!Resolve(stack, h, "ZyStack_Prerequisites")) return nullptr;
  const char* answer = nullptr;
  if (!Guard("ZyStack_Prerequisites", [&] {
        // The name is converted once, so the lookup and a creation that follows it use the same
        // spelling.
        const std::wstring chartName = ChartName(name);
        ChartCtrl* chart = stack->FindChartCtrl(chartName.c_str());
        if (!chart) {
          // Whether the owner made it is not looked at: the request was made.
          stack->PYCB_CreateChartCtrl(chartName.c_str());
          answer = "created";
        } else if (chart->IsObjectEoD()) {
          answer = "exists";
        } else {
          // This is the chart that ZyStack_ChartSummary calls "disabledChart": it was found, but
          // IsObjectEoD is false.
          stack->PYCB_EnableChartCtrl(chart);
          answer = "enabled";
        }
      }))
    return nullptr;
  return PyUnicode_FromString(answer);
}

// A missing or disabled chart is no error here. The script gets "nochart" or "disabledChart" as an
// ordinary string, in the place where the type would stand, and has to compare the text.
PyObject* ZyStack_ChartType(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !Parse(args, "Ls:ZyStack_ChartType", "ZyStack_ChartType", &h, &name)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_ChartType")) return nullptr;
  // The Python string is made inside the lambda and handed out through result. If making it fails,
  // result is null and Python's error is already set, so returning it as it is passes the error
  // on.
  PyObject* result = nullptr;
  if (!Guard("ZyStack_ChartType", [&] {
        ChartCtrl* chart = nullptr;
        if (const char* state = ChartState(stack, ChartName(name), chart)) {
          result = PyUnicode_FromString(state);
          return;
        }
        std::wstring type = chart->GetChartType();
        // The type gets the same rewriting as the names scripts pass in, so both follow one
        // spelling for the price chart.
        Refactor_OHLCvs(type);
        result = Text(type);
      }))
    return nullptr;
  return result;
}

// Looks a chart up and returns its handle. Unlike ZyStack_ChartType it does not ask IsObjectEoD,
// so a disabled chart is opened too.
PyObject* ZyStack_ChartOpen(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !Parse(args, "Ls:ZyStack_ChartOpen", "ZyStack_ChartOpen", &h, &name)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_ChartOpen")) return nullptr;
  long long handle = 0;
  if (!Guard("ZyStack_ChartOpen", [&] {
        ChartCtrl* chart = stack->FindChartCtrl(ChartName(name).c_str());
        // Leaving here returns from the lambda only. handle is still 0, so the "Unknown chart"
        // error is raised after Guard, and no locks were set.
        if (!chart) return;
        chart->SetEALocks(0x80, 0);
        handle = stack->HandleOf(chart);
      }))
    return nullptr;
  if (!handle) return Fail("ZyStack_ChartOpen", "Unknown chart");
  return PyLong_FromLongLong(handle);
}

PyObject* ZyStack_ChartCreate(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !Parse(args, "Ls:ZyStack_ChartCreate", "ZyStack_ChartCreate", &h, &name)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_ChartCreate")) return nullptr;
  long long handle = 0;
  if (!Guard("ZyStack_ChartCreate", [&] {
        // No lookup comes first, so a name that already exists is left to PYCB_CreateChartCtrl.
        // Unlike ZyStack_Prerequisites, this call looks at the outcome: a handle of 0 becomes an
        // error.
        handle = stack->HandleOf(stack->PYCB_CreateChartCtrl(ChartName(name).c_str()));
      }))
    return nullptr;
  if (!handle) return Fail("ZyStack_ChartCreate", "Unknown chart");
  return PyLong_FromLongLong(handle);
}

PyObject* ZyStack_DATE(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  if (!stack || !Parse(args, "L:ZyStack_DATE", "ZyStack_DATE", &h)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_DATE")) return nullptr;
  double date = 0;
  if (!Guard("ZyStack_DATE", [&] {
        date = stack->stackDate;
        // The operative date is unset until replay gives one: the stack's clock stands in.
        if (date <= 0.01) date = stack->Now();
      }))
    return nullptr;
  return DateTime(date, true);
}

PyObject* ZyStack_PeriodUnits(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  if (!stack || !Parse(args, "L:ZyStack_PeriodUnits", "ZyStack_PeriodUnits", &h)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_PeriodUnits")) return nullptr;
  // Gives the unit's name. ZyStack_Getenvar_i with "PUnits" gives the same field as a number.
  return PyUnicode_FromString(PeriodUnitName(stack->periodUnit));
}

PyObject* ZyStack_StockCode(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  if (!stack || !Parse(args, "L:ZyStack_StockCode", "ZyStack_StockCode", &h)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_StockCode")) return nullptr;
  std::wstring code;
  // The code is copied into a local inside Guard, and the Python string is built from that copy
  // afterwards.
  if (!Guard("ZyStack_StockCode", [&] { code = stack->StockCode(); })) return nullptr;
  return Text(code);
}

PyObject* ZyStack_Rewind(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  if (!stack || !Parse(args, "L:ZyStack_Rewind", "ZyStack_Rewind", &h)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Rewind")) return nullptr;
  long r = 0;
  // The script receives the number PYCB_Rewind returns, unchanged. Its meaning is set by the stack
  // and not here.
  if (!Guard("ZyStack_Rewind", [&] { r = stack->PYCB_Rewind(); })) return nullptr;
  return Int(r);
}

PyObject* ZyStack_Step(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  int units = 0, count = 0;
  // "Lii" makes both units and count required, so there is no default step.
  if (!stack || !Parse(args, "Lii:ZyStack_Step", "ZyStack_Step", &h, &units, &count)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Step")) return nullptr;
  long r = 0;
  if (!Guard("ZyStack_Step", [&] { r = stack->PYCB_Step(static_cast<EPUnits>(units), count); })) return nullptr;
  return Int(r);
}

PyObject* ZyStack_CA_Update(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  int units = 0, offset = 0, type = 0, value = 0;
  if (!stack || !Parse(args, "Liiii:ZyStack_CA_Update", "ZyStack_CA_Update", &h, &units, &offset, &type, &value))
    return nullptr;
  if (!Resolve(stack, h, "ZyStack_CA_Update")) return nullptr;
  // One comparison covers both ends: -1 cast to unsigned is 4294967295, which is above 5, so just
  // 0 to 5 pass. It stands before Guard, so a bad type never reaches the stack.
  if (static_cast<unsigned>(type) > 5) return Fail("ZyStack_CA_Update", "Invalid shade bar type");
  long r = 0;
  if (!Guard("ZyStack_CA_Update", [&] {
        r = stack->PYCB_ShadeBarUpdate(static_cast<EPUnits>(units), offset, static_cast<unsigned>(type), value);
      }))
    return nullptr;
  return Int(r);
}

// Takes the period unit but no offset or type, so a script cannot name a single bar here as it can
// in ZyStack_CA_Update.
PyObject* ZyStack_PYCB_ShadeBarClear(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  int units = 0;
  if (!stack || !Parse(args, "Li:ZyStack_PYCB_ShadeBarClear", "ZyStack_PYCB_ShadeBarClear", &h, &units))
    return nullptr;
  if (!Resolve(stack, h, "ZyStack_PYCB_ShadeBarClear")) return nullptr;
  long r = 0;
  if (!Guard("ZyStack_PYCB_ShadeBarClear", [&] { r = stack->PYCB_ShadeBarClear(static_cast<EPUnits>(units)); }))
    return nullptr;
  return Int(r);
}

PyObject* ZyStack_PYCB_ShadeBarMask(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  int units = 0, mask = 0;
  if (!stack || !Parse(args, "Lii:ZyStack_PYCB_ShadeBarMask", "ZyStack_PYCB_ShadeBarMask", &h, &units, &mask))
    return nullptr;
  if (!Resolve(stack, h, "ZyStack_PYCB_ShadeBarMask")) return nullptr;
  long r = 0;
  if (!Guard("ZyStack_PYCB_ShadeBarMask", [&] {
        // The mask is parsed as a signed int and its bits are then taken as unsigned. A script
        // that wants all 32 bits passes -1, which becomes 0xFFFFFFFF; passing 4294967295 overflows
        // "i" and ends as "Invalid parameter list".
        r = static_cast<long>(stack->PYCB_ShadeBarMask(static_cast<EPUnits>(units), static_cast<unsigned>(mask)));
      }))
    return nullptr;
  return Int(r);
}

PyObject* ZyStack_Declvar_i(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  int value = 0, overwrite = 0;
  // overwrite is optional and is 0 when left out, so a script must pass it to ask for anything
  // else.
  if (!stack || !Parse(args, "Lsi|i:ZyStack_Declvar_i", "ZyStack_Declvar_i", &h, &name, &value, &overwrite))
    return nullptr;
  if (!Resolve(stack, h, "ZyStack_Declvar_i")) return nullptr;
  long r = 0;
  // The script gets back what the stack returns and not its own value, so it can see if the two
  // differ.
  if (!Guard("ZyStack_Declvar_i", [&] { r = stack->Declvar_i(Wide(name), value, overwrite); })) return nullptr;
  return Int(r);
}

PyObject* ZyStack_Declvar_d(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  double value = 0;
  int overwrite = 0;
  // "d" also takes a Python int, so 2 arrives as 2.0. The reverse does not hold: a float given to
  // ZyStack_Declvar_i fails the parse.
  if (!stack || !Parse(args, "Lsd|i:ZyStack_Declvar_d", "ZyStack_Declvar_d", &h, &name, &value, &overwrite))
    return nullptr;
  if (!Resolve(stack, h, "ZyStack_Declvar_d")) return nullptr;
  double r = 0;
  if (!Guard("ZyStack_Declvar_d", [&] { r = stack->Declvar_d(Wide(name), value, overwrite); })) return nullptr;
  return PyFloat_FromDouble(r);
}

PyObject* ZyStack_Getvar_i(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !Parse(args, "Ls:ZyStack_Getvar_i", "ZyStack_Getvar_i", &h, &name)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Getvar_i")) return nullptr;
  long r = 0;
  // There is no test for an undeclared name here. Whatever Getvar_i answers is passed to the
  // script as the value.
  if (!Guard("ZyStack_Getvar_i", [&] { r = stack->Getvar_i(Wide(name)); })) return nullptr;
  return Int(r);
}

PyObject* ZyStack_Getvar_d(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !Parse(args, "Ls:ZyStack_Getvar_d", "ZyStack_Getvar_d", &h, &name)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Getvar_d")) return nullptr;
  double r = 0;
  // The name is all that is passed on, so which kind of variable is read depends on the call the
  // script chose, _i or _d.
  if (!Guard("ZyStack_Getvar_d", [&] { r = stack->Getvar_d(Wide(name)); })) return nullptr;
  return PyFloat_FromDouble(r);
}

PyObject* ZyStack_Setvar_i(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  int value = 0;
  if (!stack || !Parse(args, "Lsi:ZyStack_Setvar_i", "ZyStack_Setvar_i", &h, &name, &value)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Setvar_i")) return nullptr;
  long r = 0;
  // As with the declaring calls, the result is the stack's answer and not an echo of value.
  if (!Guard("ZyStack_Setvar_i", [&] { r = stack->Setvar_i(Wide(name), value); })) return nullptr;
  return Int(r);
}

PyObject* ZyStack_Setvar_d(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  double value = 0;
  if (!stack || !Parse(args, "Lsd:ZyStack_Setvar_d", "ZyStack_Setvar_d", &h, &name, &value)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Setvar_d")) return nullptr;
  double r = 0;
  // Same path as ZyStack_Setvar_i, but with doubles from the parse to the returned float.
  if (!Guard("ZyStack_Setvar_d", [&] { r = stack->Setvar_d(Wide(name), value); })) return nullptr;
  return PyFloat_FromDouble(r);
}

// --- environment variables ----------------------------------------------------------------------

PyObject* ZyStack_Getenvar_i(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !Parse(args, "Ls:ZyStack_Getenvar_i", "ZyStack_Getenvar_i", &h, &name)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Getenvar_i")) return nullptr;
  // Starts true and is cleared only by the last else, so a new variable needs just its own branch.
  // The error waits until Guard is done, which keeps a wrong name apart from a failure inside
  // Guard.
  bool known = true;
  long r = 0;
  if (!Guard("ZyStack_Getenvar_i", [&] {
        const std::wstring n = Wide(name);
        if (SameNoCase(n, L"PUnits"))
          r = stack->periodUnit;
        else if (SameNoCase(n, L"PaintEoD"))
          r = stack->PYCB_GetPaintEoD();
        else if (SameNoCase(n, L"ModelLimitsEoD"))
          r = stack->modelLimitsEoD;
        else
          known = false;
      }))
    return nullptr;
  if (!known) return Fail("ZyStack_Getenvar_i", "Unknown environment variable");
  return Int(r);
}

PyObject* ZyStack_Setenvar_i(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  int value = 0;
  if (!stack || !Parse(args, "Lsi:ZyStack_Setenvar_i", "ZyStack_Setenvar_i", &h, &name, &value)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Setenvar_i")) return nullptr;
  // Carries the error text out of the lambda. It points at string literals, so it is still good
  // when Fail reads it.
  const char* failure = nullptr;
  long r = 0;
  if (!Guard("ZyStack_Setenvar_i", [&] {
        const std::wstring n = Wide(name);
        if (SameNoCase(n, L"PUnits")) {
          // 0 and 6 are refused before the cast, so SwapPeriodUnits sees only 1 to 5. The return
          // leaves the lambda alone, and the error is raised below.
          if (value < 1 || value > 5) {
            failure = "PUnits out of range 1 to 5";
            return;
          }
          stack->SwapPeriodUnits(static_cast<EPUnits>(value));
          // Read back from the stack after the swap, so the script learns the unit in force. The
          // two branches below return the value it passed in.
          r = stack->periodUnit;
        } else if (SameNoCase(n, L"PaintEoD")) {
          stack->PYCB_VisualsEoD(value);
          r = value;
        } else if (SameNoCase(n, L"ModelLimitsEoD")) {
          stack->PYCB_ModelLimitsEoD(value);
          r = value;
        } else {
          failure = "Unknown environment variable";
        }
      }))
    return nullptr;
  // Must come before the return of r, which is still 0 after a refused value or an unknown name
  // and would look like a result.
  if (failure) return Fail("ZyStack_Setenvar_i", failure);
  return Int(r);
}

// The string variables are a list of their own. "PUnits" gives the unit's name here and its number
// in ZyStack_Getenvar_i, while "PaintEoD" is unknown to this call.
PyObject* ZyStack_Getenvar_s(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !Parse(args, "Ls:ZyStack_Getenvar_s", "ZyStack_Getenvar_s", &h, &name)) return nullptr;
  if (!Resolve(stack, h, "ZyStack_Getenvar_s")) return nullptr;
  bool known = true;
  std::wstring r;
  if (!Guard("ZyStack_Getenvar_s", [&] {
        const std::wstring n = Wide(name);
        if (SameNoCase(n, L"PUnits"))
          r = Wide(PeriodUnitName(stack->periodUnit));
        else if (SameNoCase(n, L"StockCode"))
          r = stack->StockCode();
        else
          known = false;
      }))
    return nullptr;
  if (!known) return Fail("ZyStack_Getenvar_s", "Unknown environment variable");
  return Text(r);
}

namespace {
// Getenvar_d and Getenvar_dt: their texts repeat the argument names.
bool EnvarArgs(PyObject* args, const char* format, const char* prefix, GraphCStack*& stack, std::wstring& name) {
  stack = NeedStack();
  if (!stack) return false;
  long long h = 0;
  const char* text = nullptr;
  if (!PyArg_ParseTuple(args, format, &h, &text)) {
    PyErr_Clear();
    // The prefix already holds the argument list, so the one-text form of Fail is used. Resolve
    // would add its own "()" after the name. A bad handle, for example, reads
    // "ZyStack_Getenvar_d(hCStack,sEnvarName) Invalid hCStack".
    Fail(std::string(prefix) + " Invalid parameter list");
    return false;
  }
  if (!IsStackHandle(stack, h)) {
    Fail(std::string(prefix) + " Invalid hCStack");
    return false;
  }
  // Copied into a wstring, so the caller does not depend on the char pointer. stack and name may
  // be used only when this function returns true.
  name = Wide(text);
  return true;
}
}  // namespace

PyObject* ZyStack_Getenvar_d(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = nullptr;
  std::wstring name;
  if (!EnvarArgs(args, "Ls:ZyStack_Getenvar_d", "ZyStack_Getenvar_d(hCStack,sEnvarName)", stack, name)) return nullptr;
  double r = 0;
  // The name is not compared with a list here, unlike in the _i and _s calls. The stack's
  // Getenvar_d decides what it knows.
  if (!Guard("ZyStack_Getenvar_d", [&] { r = stack->Getenvar_d(name); })) return nullptr;
  return PyFloat_FromDouble(r);
}

PyObject* ZyStack_Getenvar_dt(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = nullptr;
  std::wstring name;
  if (!EnvarArgs(args, "Ls:ZyStack_Getenvar_dt", "ZyStack_Getenvar_dt(hCStack,sEnvarName)", stack, name))
    return nullptr;
  double r = 0;
  if (!Guard("ZyStack_Getenvar_dt", [&] { r = stack->Getenvar_dt(name); })) return nullptr;
  // The stack gives the date as a double, and it becomes a Python object only after Guard has
  // succeeded.
  return DateTime(r);
}

}  // namespace zypy
