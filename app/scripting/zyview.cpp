// ZyView: the tab a script runs for, the view-tab table and the scan table, and the registration
// of the program's modules with the bridge.
#include <Python.h>

#include <cstdlib>
#include <map>
#include <string>
#include <memory>
#include <unordered_map>

#include "app/scripting/zymodules.h"
#include "app/scripting/zystackvars.h"
#include "charts/controls/graphcstack.h"
#include "charts/model/graphobject.h"
#include "platform/text.h"
#include "python/zypyhelpers.h"
#include "uihelpers/apphelpers.h"

using namespace zypy;

namespace {

// Ids of live views. They start far from the chart registries' ids and are never reused.
struct ViewIds {
  // The two maps are inverses and change together: ZyView_Handle fills both and
  // ZyView_ReleaseCViewTab erases from both. The addresses are only compared, never followed, so
  // chart views and scan views can share one number space.
  std::unordered_map<const void*, std::int64_t> byView;
  std::unordered_map<std::int64_t, const void*> byId;
  // Moves forward only. Even ZyView_ReleaseAll leaves it alone, so a handle a script kept from
  // before finds nothing instead of naming a newer view.
  std::int64_t next = 0x3B6D000000005LL;
};
// A local static is built on the first call, so the maps exist whatever order the program's
// globals are initialized in. The two table functions below rely on the same rule.
ViewIds& Ids() {
  static ViewIds ids;
  return ids;
}

// Owns the records Open makes, keyed by the view's id. A pointer from ZyView_FindCViewTab stays
// good as other records come and go, until its own is erased.
std::map<std::int64_t, std::unique_ptr<tagPYCB_CViewTab>>& ViewTable() {
  static std::map<std::int64_t, std::unique_ptr<tagPYCB_CViewTab>> table;
  return table;
}

// Owns the scan records, keyed by ids from the same ZyView_Handle, which is why one id can clear
// both tables on release.
std::map<std::int64_t, std::unique_ptr<tagPYCB_CScanTab>>& ScanTable() {
  static std::map<std::int64_t, std::unique_ptr<tagPYCB_CScanTab>> table;
  return table;
}

bool Is(const char* given, const wchar_t* name) { return plat::iequals(Wide(given), name); }

// On a mismatch, drops the exception PyArg_ParseTuple raised before Fail states the module's own
// text; the caller then only returns null. The types behind out must match the format, which the
// compiler does not check here.
template <typename... A>
bool ParseOr(PyObject* args, const char* format, const char* text, A*... out) {
  if (PyArg_ParseTuple(args, format, out...)) return true;
  PyErr_Clear();
  Fail(text);
  return false;
}

// Null for a scan record, whose chartView is null, and for a chart view that is not a ZyViewTab.
ZyViewTab* TabOf(const tagPYCB_CViewTab* r) { return r ? dynamic_cast<ZyViewTab*>(r->chartView) : nullptr; }

// The chart stack of a record's view: the tab's own, or for the running view the running stack.
GraphCStack* StackOfRecord(const tagPYCB_CViewTab* r) {
  if (!r) return nullptr;
  if (ZyViewTab* tab = TabOf(r)) return &tab->TabCStack();
  if (r->scanView) return r->scanView->ScanCStack();
  const ZyRunContext* ctx = Context();
  // A chart view that is no ZyViewTab has a stack here only while its own script runs. Without the
  // comparison, its record would be given the stack of whatever view is running.
  if (r->chartView && ctx && ctx->view == r->chartView) return ctx->stack;
  return nullptr;
}

// Gives the handle of the view the current script runs for, making its record on the first
// successful call. Outside a run there is no context, and so no view to open.
PyObject* Open(PyObject*, PyObject* args) {
  const char* name = nullptr;
  if (!PyArg_ParseTuple(args, "s:ZyView_Open", &name)) return nullptr;
  const ZyRunContext* ctx = Context();
  const void* view = nullptr;
  // The chart view wins when the context has both. Whichever is picked here fixes the id, so the
  // address given on release has to be the same one.
  if (ctx) view = ctx->view ? static_cast<const void*>(ctx->view) : static_cast<const void*>(ctx->scanView);
  if (!view) return Fail("ZyView_Open() Unknown View type (OHLCvs, FPigure & ScanOHLCvs)");
  const std::int64_t id = ZyView_Handle(view);
  // A view that already has a record returns here whatever the name; "This" is required only to
  // make the record. The id is assigned before that test, so it exists even if the name is
  // refused.
  if (ViewTable().count(id)) return PyLong_FromLongLong(id);
  if (!Is(name, L"This")) return Fail("ZyView_Open() Unknown parent");
  auto r = std::make_unique<tagPYCB_CViewTab>();
  r->handle = id;
  r->chartView = ctx->view;
  r->scanView = ctx->scanView;
  ViewTable()[id] = std::move(r);
  return PyLong_FromLongLong(id);
}

PyObject* TabbedViewType(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  if (!ParseOr(args, "L:ZyView_TabbedViewType", "ZyView_TabbedViewType() Invalid parameter list(hCView)", &h))
    return nullptr;
  auto it = ViewTable().find(h);
  if (it == ViewTable().end() || !it->second) return Fail("ZyView_TabbedViewType() Invalid CView handle");
  const tagPYCB_CViewTab& r = *it->second;
  // The handle is kept both as key and in the record, and the two must agree before the record is
  // used.
  if (r.handle != it->first) return Fail("ZyView_TabbedViewType() Internal corruption");
  const char* type = r.chartView ? "OHLCvs" : r.scanView ? "CScanOHLCvs" : "Unknown";
  return PyUnicode_FromString(type);
}

// Turns a view handle into a stack handle, a different number: it comes from StackHandle, and
// ZyView_StackOf resolves it when a variable function gets it.
PyObject* OpenCStack(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  if (!ParseOr(args, "L:ZyView_OpenCStack", "ZyView_OpenCStack(hCView) Invalid parameter list", &h)) return nullptr;
  tagPYCB_CViewTab* r = ZyView_FindCViewTab(h);
  if (!r) return Fail("ZyView_OpenCStack() Invalid CViewtab handle");
  GraphCStack* stack = StackOfRecord(r);
  if (!stack) return Fail("Only CView's of OHLCvs and PFigure type support CStack's");
  return PyLong_FromLongLong(StackHandle(stack));
}

// Makes the scan record on the first call; later calls for the same scan view return the same id.
PyObject* OpenCScanner(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  if (!ParseOr(args, "L:ZyView_OpenCScanner", "ZyView_OpenCScanner(hCView) Invalid parameter list", &h))
    return nullptr;
  auto it = ViewTable().find(h);
  if (it == ViewTable().end() || !it->second || it->second->handle != it->first)
    return Fail("ZyView_OpenCScanner() Invalid CViewtab handle");
  ZyScanView* scan = it->second->scanView;
  if (!scan) return Fail("ZyView_OpenCScanner() Unknown Scanner type (OHLCvs, FPigure)");
  // The id is that of the scan view, not h itself. For a record without a chart view both are the
  // same number, since Open took its id from the scan view too.
  const std::int64_t id = ZyView_Handle(scan);
  if (auto s = ScanTable().find(id); s != ScanTable().end()) {
    if (!s->second || s->second->handle != id) return Fail("ZyView_OpenCScanner() Corrupted CScantab handle");
    return PyLong_FromLongLong(id);
  }
  auto r = std::make_unique<tagPYCB_CScanTab>();
  r->handle = id;
  r->scanView = scan;
  r->stack = scan->ScanCStack();
  ScanTable()[id] = std::move(r);
  return PyLong_FromLongLong(id);
}

// The variable functions: any stack handle the running view or a tab record names.
constexpr zyvars::Binding kVars{"ZyView", [](long long h) { return ZyView_StackOf(h); }};

// The paint flag: 1 while the tab paints (paint-state bit 4 clear).
int PaintEoD(ZyViewTab& tab) { return tab.TabObject().GetPaintState(GPAINT_VISUALSOFF) ? 0 : 1; }

PyObject* Getenvar_i(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!ParseOr(args, "Ls:ZyView_Getenvar_i", "ZyView_Getenvar_i() Invalid parameter list", &h, &name)) return nullptr;
  tagPYCB_CViewTab* r = ZyView_FindCViewTab(h);
  if (!r) return Fail("ZyView_Getenvar_i() Invalid CViewtab handle");
  ZyViewTab* tab = TabOf(r);
  long v = 0;
  // Starting from the tab makes a record without a ZyViewTab end in the same "Unknown environment
  // variable" as a misspelled name.
  bool known = tab != nullptr;
  if (!Guard("ZyView_Getenvar_i", [&] {
        if (!tab) return;
        if (Is(name, L"PUnits"))
          v = tab->TabPeriodUnits();
        else if (Is(name, L"PaintEoD"))
          v = PaintEoD(*tab);
        else
          known = false;
      }))
    return nullptr;
  if (!known) return Fail("ZyView_Getenvar_i() Unknown environment variable");
  return PyLong_FromLong(v);
}

// Changes a setting of the tab. PUnits gives back the value set, PaintEoD the paint state after
// the change.
PyObject* Setenvar_i(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  int value = 0;
  if (!ParseOr(args, "Lsi:ZyView_Setenvar_i", "ZyView_Setenvar_i() Invalid parameter list", &h, &name, &value))
    return nullptr;
  tagPYCB_CViewTab* r = ZyView_FindCViewTab(h);
  if (!r) return Fail("ZyView_Setenvar_i() Invalid CViewtab handle");
  const bool units = Is(name, L"PUnits"), paint = Is(name, L"PaintEoD");
  // Tested before the tab is looked at, so PUnits 9 is reported as out of range even for a scan
  // record.
  if (units && (value < 1 || value > 5)) return Fail("ZyView_Setenvar_i() PUnits out of range 1 to 5");
  ZyViewTab* tab = TabOf(r);
  if (!tab || (!units && !paint)) return Fail("ZyView_Setenvar_i() Unknown environment variable");
  long v = 0;
  if (!Guard("ZyView_Setenvar_i", [&] {
        if (units) {
          tab->TabSetPeriodUnits(value);
          v = value;
          return;
        }
        // Bit 4 switches painting off, so a script's 1 (paint) clears it, as ZyChart and ZyStack read it.
        GraphObject& ob = tab->TabObject();
        // Anything but 0 counts as paint. After a 0 the bit is set, and Getenvar_i then reads
        // PaintEoD as 0.
        if (value)
          ob.SetPaintState(0, GPAINT_VISUALSOFF);
        else
          ob.SetPaintState(GPAINT_VISUALSOFF, 0);
        v = static_cast<long>(ob.GetPaintState(0xFFFFFFFFu));
      }))
    return nullptr;
  return PyLong_FromLong(v);
}

PyObject* Getenvar_s(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!ParseOr(args, "Ls:ZyView_Getenvar_s", "ZyView_Getenvar_s() Invalid parameter list", &h, &name)) return nullptr;
  // Any live view, whether or not Open made its record.
  const auto& ids = Ids().byId;
  // 0 is what ZyView_Handle gives for a null view, so it never names one.
  auto it = h ? ids.find(h) : ids.end();
  if (it == ids.end()) return Fail("ZyView_Getenvar_s() Invalid handle");
  if (!Is(name, L"PUnits")) return Fail("ZyView_Getenvar_s() Unknown environment variable");
  GraphCStack* stack = nullptr;
  if (tagPYCB_CViewTab* r = ZyView_FindCViewTab(h)) stack = StackOfRecord(r);
  const ZyRunContext* ctx = Context();
  // Serves a view that has an id but no record: only the running context can then lead to its
  // stack. With no stack at all, unit 0 is passed to PeriodUnitName.
  if (!stack && ctx && ctx->scanView == it->second) stack = ctx->scanView->ScanCStack();
  if (!stack && ctx && ctx->view == it->second) stack = ctx->stack;
  return PyUnicode_FromString(PeriodUnitName(stack ? static_cast<int>(stack->periodUnit) : 0));
}

// Lets a three-argument function stand in a PyMethodDef. Python passes the third argument only
// under METH_KEYWORDS, so an entry using Kw needs kKeywords too; Open takes two arguments and has
// neither.
template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction Kw() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}
constexpr int kKeywords = METH_VARARGS | METH_KEYWORDS;

// Python walks this table up to the null entry, and keeps pointers into it, so it must end with
// that row and live as long as the module.
PyMethodDef g_viewMethods[] = {
    {"Open", Open, METH_VARARGS, "Open(obj,sCViewname) Returns CView reference handle"},
    {"TabbedViewType", Kw<TabbedViewType>(), kKeywords, "TabbedViewType(obj, hCView) Returns Tabbed View type"},
    {"OpenCStack", Kw<OpenCStack>(), kKeywords, "OpenCStack(obj) Returns CStack reference handle"},
    {"OpenCScanner", Kw<OpenCScanner>(), kKeywords, "OpenCScanner(obj) Returns CScanner reference handle"},
    zyvars::Method<kVars, zyvars::Verb::Declvar_i>(),
    zyvars::Method<kVars, zyvars::Verb::Declvar_d>(),
    zyvars::Method<kVars, zyvars::Verb::Getvar_i>(),
    zyvars::Method<kVars, zyvars::Verb::Getvar_d>(),
    zyvars::Method<kVars, zyvars::Verb::Setvar_i>(),
    zyvars::Method<kVars, zyvars::Verb::Setvar_d>(),
    {"Getenvar_i", Kw<Getenvar_i>(), kKeywords,
     "Value(obj, hDSeries, sEnvarName ) Fetch CView environment variable integer value"},
    {"Setenvar_i", Kw<Setenvar_i>(), kKeywords,
     "Value(obj, hDSeries, sEnvarName ) Sets CView environment variable integer value"},
    {"Getenvar_s", Kw<Getenvar_s>(), kKeywords,
     "Value(obj, hDSeries, sEnvarName ) Fetch CView environment variable string value"},
    {nullptr, nullptr, 0, nullptr}};

// The -1 tells Python that the module keeps its state in globals, here the tables above, and
// cannot be loaded separately per sub-interpreter.
PyModuleDef g_viewDef{PyModuleDef_HEAD_INIT, "ZyView", "Python-Vantelo View Tab series of functions", -1,
                      g_viewMethods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Returns the view's id, assigning one the first time the address is seen. The first view gets
// 0x3B6D000000005 and the second, 0x9E3B further on, 0x3B6D000009E40.
std::int64_t ZyView_Handle(const void* view) {
  if (!view) return 0;
  ViewIds& ids = Ids();
  if (auto it = ids.byView.find(view); it != ids.byView.end()) return it->second;
  const std::int64_t id = ids.next;
  ids.next += 0x9E3B;
  ids.byView.emplace(view, id);
  ids.byId.emplace(id, view);
  return id;
}

tagPYCB_CViewTab* ZyView_FindCViewTab(std::int64_t handle) {
  auto it = ViewTable().find(handle);
  return it == ViewTable().end() ? nullptr : it->second.get();
}

// Null also when the record's own handle differs from its key, the test OpenCScanner makes.
tagPYCB_CScanTab* ZyView_FindCScanTab(std::int64_t handle) {
  auto it = ScanTable().find(handle);
  return it == ScanTable().end() || !it->second || it->second->handle != handle ? nullptr : it->second.get();
}

// Resolves a stack handle for the variable functions. The running stack is tried first, so a
// script can use it even if its view has no record; then each record's present stack is compared
// by its handle.
GraphCStack* ZyView_StackOf(std::int64_t handle) {
  if (!handle) return nullptr;
  if (GraphCStack* running = RunningStack(); IsStackHandle(running, handle)) return running;
  for (auto& [id, r] : ViewTable())
    if (GraphCStack* s = StackOfRecord(r.get()); s && StackHandle(s) == handle) return s;
  return nullptr;
}

// Forgets a view: its records and its id. The address must be the one ZyView_Handle got, as a
// pointer to another base of the same object can differ. If the address is used again later, it
// gets a new id.
void ZyView_ReleaseCViewTab(const void* view) {
  ViewIds& ids = Ids();
  auto it = view ? ids.byView.find(view) : ids.byView.end();
  if (it == ids.byView.end()) return;
  const std::int64_t id = it->second;
  ViewTable().erase(id);
  ScanTable().erase(id);
  ids.byId.erase(id);
  ids.byView.erase(it);
}

void ZyView_ReleaseAll() {
  ViewTable().clear();
  ScanTable().clear();
  Ids().byView.clear();
  Ids().byId.clear();
}

std::size_t ZyView_TableSize() { return ViewTable().size(); }

PyModuleDef* ZyView_ModuleDef() { return &g_viewDef; }

// Publishes the module definitions, or returns false before setting any of them. A null elevated
// means the real IsRunAsAdministrator test; a function given instead replaces it.
bool ZyScripting_RegisterModules(bool (*elevated)()) {
  // root gets the modules only where the runner lets root run scripts at all
  const char* allow = std::getenv("VANTELO_ALLOW_ROOT_SCRIPTS");
  // Exactly "1" counts; "true" or "yes" leaves root refused.
  const bool rootAllowed = allow && std::string(allow) == "1";
  if ((elevated ? elevated() : IsRunAsAdministrator() != 0) && !rootAllowed) return false;
  g_pPyModuleDef_ZyRoot = ZyRoot_ModuleDef();
  g_pPyModuleDef_ZyHelpers = ZyHelpers_ModuleDef();
  g_pPyModuleDef_ZyView = ZyView_ModuleDef();
  g_pPyModuleDef_ZyScanner = ZyScanner_ModuleDef();
  g_pPyModuleDef_ZyModel = ZyModel_ModuleDef();
  return true;
}
