// Definitions of the bridge's seven modules and the init functions of all twelve. The tables are
// what scripts see through help(): names, flags and doc strings stay as they have always read.
#include "python/zypymodules.h"

#include "python/ZypmsgPython.h"

namespace {

// Python's method type for keyword functions.
template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction Kw() {
  // The step through void (*)() is the generic function-pointer type that compilers accept without
  // a cast-type warning. The stored type then claims two parameters while F takes three, so the
  // pointer may only be called through a table entry whose flags include METH_KEYWORDS: that flag
  // is what makes Python convert it back and pass the keyword dictionary as the third argument.
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

// Python's method type for positional functions, over the same three-argument functions.
template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyObject* Va(PyObject* self, PyObject* args) {
  // A real two-parameter function, one instance for each F, so its address fits PyMethodDef
  // without a cast. F always gets a null keyword dictionary here. Python itself refuses keyword
  // arguments with a TypeError for a METH_VARARGS entry, before F is entered.
  return F(self, args, nullptr);
}

// The flags tell Python how to call the pointer beside them and must match its real signature:
// kVarargs goes with Va, kKeywords with Kw. A mismatch compiles and then calls the function with
// the wrong number of arguments.
constexpr int kVarargs = METH_VARARGS;
// Python has no calling form for METH_KEYWORDS alone; it has to be combined with METH_VARARGS.
constexpr int kKeywords = METH_VARARGS | METH_KEYWORDS;
// Python passes null as the second argument and raises a TypeError itself if the script gives any
// argument.
constexpr int kNoargs = METH_NOARGS;

using namespace zypy;

// Python keeps pointers into this table in the function objects it creates, so the table needs
// static storage and has to outlive the module. The all-null last entry ends the list; new entries
// go before it, since what follows it is not seen. All functions of this table take keywords.
PyMethodDef g_ZyStackMethods[] = {
    {"Open", Kw<ZyStack_Open>(), kKeywords, "Open(obj,sCWndParent,sCWndChild) Returns reference handle"},
    {"StackType", Kw<ZyStack_StackType>(), kKeywords, "StackType(obj, CStack) Returns category type"},
    {"ChartSummary", Kw<ZyStack_ChartSummary>(), kKeywords, "ChartExists(obj, sChartName) Returns state summary string"},
    {"Prerequisites", Kw<ZyStack_Prerequisites>(), kKeywords,
     "Prerequisites(obj, sChartName) Creates temporary chart Prerequisites"},
    {"ChartType", Kw<ZyStack_ChartType>(), kKeywords, "ChartType(obj, sChartName ) Returns chart type"},
    {"ChartOpen", Kw<ZyStack_ChartOpen>(), kKeywords, "ChartOpen(obj, sChartName ) Returns reference handle"},
    {"ChartCreate", Kw<ZyStack_ChartCreate>(), kKeywords,
     "ChartCreate(obj, sChartName ) Creates chart and return reference handle"},
    {"DATE", Kw<ZyStack_DATE>(), kKeywords, "DATE(obj, sChartName ) Returns operative chart DATE"},
    {"PeriodUnits", Kw<ZyStack_PeriodUnits>(), kKeywords, "PeriodUnits(obj) Chart Stack stepping period query function"},
    {"StockCode", Kw<ZyStack_StockCode>(), kKeywords, "StockCode(obj) Chart stock code"},
    {"Rewind", Kw<ZyStack_Rewind>(), kKeywords, "Rewind(obj) Chart stack position pointers"},
    {"Step", Kw<ZyStack_Step>(), kKeywords, "Step(obj) Chart stack position pointers"},
    {"CA_Update", Kw<ZyStack_CA_Update>(), kKeywords, "CA_Update(obj) Chart stack Custom Analyzer update"},
    {"PYCB_ShadeBarClear", Kw<ZyStack_PYCB_ShadeBarClear>(), kKeywords, "PYCB_ShadeBarClear(obj) Clear all shade bars"},
    {"PYCB_ShadeBarMask", Kw<ZyStack_PYCB_ShadeBarMask>(), kKeywords, "PYCB_ShadeBarMask(obj) Set shade bars mask"},
    {"Declvar_i", Kw<ZyStack_Declvar_i>(), kKeywords, "Declvar_i(obj) Declare integer variable"},
    {"Declvar_d", Kw<ZyStack_Declvar_d>(), kKeywords, "Declvar_d(obj) Declare double variable"},
    {"Getvar_i", Kw<ZyStack_Getvar_i>(), kKeywords, "Getvar_i(obj) Get integer value"},
    {"Getvar_d", Kw<ZyStack_Getvar_d>(), kKeywords, "Getvar_d(obj) Get double value"},
    {"Setvar_i", Kw<ZyStack_Setvar_i>(), kKeywords, "Setvar_i(obj) Set integer variable value"},
    {"Setvar_d", Kw<ZyStack_Setvar_d>(), kKeywords, "Setvar_d(obj) Set double integer value"},
    {"Getenvar_i", Kw<ZyStack_Getenvar_i>(), kKeywords,
     "Getenvar_i(obj, hCStack, sEnvarName ) Fetch CStack environment variable  integer value"},
    {"Setenvar_i", Kw<ZyStack_Setenvar_i>(), kKeywords,
     "Setenvar_i(obj, hCStack, sEnvarName ) Sets CStack environment variable integer value"},
    {"Getenvar_s", Kw<ZyStack_Getenvar_s>(), kKeywords,
     "Getenvar_s(obj, hCStack, sEnvarName ) Fetch CStack environment variable string value"},
    {"Getenvar_d", Kw<ZyStack_Getenvar_d>(), kKeywords,
     "Getvarenv_d(obj, hCStack, sEnvarName ) Fetch CStack environment variable double value"},
    {"Getenvar_dt", Kw<ZyStack_Getenvar_dt>(), kKeywords,
     "Getenvar_dt(obj, hCStack, sEnvarName ) Fetch CStack environment variable datetime value"},
    {nullptr, nullptr, 0, nullptr}};

// The two shade bar functions are positional and go through Va, the rest take the keyword form.
// When an entry moves from one form to the other, the wrapper and the flag have to change
// together.
PyMethodDef g_ZyChartMethods[] = {
    {"DSeriesExists", Kw<ZyChart_DSeriesExists>(), kKeywords, "DSeriesExists(obj, sDSeriesName) Returns state summary string"},
    {"DSeriesType", Kw<ZyChart_DSeriesType>(), kKeywords, "DSeriesType(obj, sDSeriesName ) Returns DSeries type"},
    {"DSeriesOpen", Kw<ZyChart_DSeriesOpen>(), kKeywords, "DSeriesOpen(obj, sDSeriesName ) Returns reference handle"},
    {"Prerequisites", Kw<ZyChart_Prerequisites>(), kKeywords, "Prerequisites(obj, sDSeriesName) Returns state summary string"},
    {"PYCB_ShadeBarUpdate", Va<ZyChart_PYCB_ShadeBarUpdate>, kVarargs,
     "Value(obj, hDSeries, ePUnits, sVName, iOffset ) Update shade bar status"},
    {"PYCB_ShadeBarSelect", Va<ZyChart_PYCB_ShadeBarSelect>, kVarargs,
     "Value(obj, hDSeries, ePUnits, sVName, iOffset ) Select shade bar status"},
    {"Getenvar_i", Kw<ZyChart_Getenvar_i>(), kKeywords,
     "Value(obj, hChart, sEnvarName ) Fetch ChartCtrl environment variable integer value"},
    {"Setenvar_i", Kw<ZyChart_Setenvar_i>(), kKeywords,
     "Value(obj, hChart, sEnvarName ) Sets ChartCtrl environment variable integer value"},
    {nullptr, nullptr, 0, nullptr}};

// The handle-based value, parameter, object and shade bar functions are positional, which spares
// the calls a script makes in its loops a keyword dictionary. The name in the first column is what
// scripts call; the name in error texts comes from the function itself, for example GetValue_d
// here and ZySeries_GetValue_d there.
PyMethodDef g_ZySeriesMethods[] = {
    {"Exists", Kw<ZySeries_Exists>(), kKeywords, "Exists(obj, Chart, DSeries) DSeries state query function"},
    {"BarCount", Kw<ZySeries_BarCount>(), kKeywords, "BarCount(obj, hDSeries ) DSeries data item count"},
    {"GetParam_i", Va<ZySeries_GetParam_i>, kVarargs, "Param(obj, hDSeries, sParam) DSeries get integer param function"},
    {"SetParam_i", Va<ZySeries_SetParam_i>, kVarargs, "Param(obj, hDSeries, sParam) DSeries set param function"},
    {"GetParam_d", Va<ZySeries_GetParam_d>, kVarargs, "Param(obj, hDSeries, sParam) DSeries get double param function"},
    {"GetValue_d", Va<ZySeries_GetValue_d>, kVarargs,
     "Value(obj, hDSeries, ePUnits, sVName, iOffset) DSeries double value select function"},
    {"GetValue_dt", Va<ZySeries_GetValue_dt>, kVarargs,
     "Value(obj, hDSeries, ePUnits, sVName, iOffset) DSeries datetime value select function"},
    {"GetValue_i", Va<ZySeries_GetValue_i>, kVarargs,
     "Value(obj, hDSeries, ePUnits, sVName, iOffset) DSeries integer value select function"},
    {"GetObject", Va<ZySeries_GetObject>, kVarargs,
     "Value(obj, hDSeries, ePUnits, sOType, sOVerb, hORef) DSeries get object function"},
    {"SetConfig_i", Va<ZySeries_SetConfig_i>, kVarargs,
     "Config(obj, hDSeries, sConfig, iValue) DSeries set configuration function"},
    {"PYCB_SetShadeBar", Va<ZySeries_PYCB_SetShadeBar>, kVarargs,
     "Value(obj, hDSeries, ePUnits, sVName, iOffset) DSeries update shade bar"},
    {"PYCB_ShadeBarClear", Va<ZySeries_PYCB_ShadeBarClear>, kVarargs,
     "PYCB_ShadeBarClear(obj, hDSeries, ePUnits) Clear DSeries shade bars for period units"},
    {"EA_GetShadeBar", Va<ZySeries_EA_GetShadeBar>, kVarargs,
     "Value(obj, hDSeries, ePUnits, sVName, iOffset) Select shade bar status"},
    {"Getenvar_i", Kw<ZySeries_Getenvar_i>(), kKeywords,
     "Value(obj, hDSeries, sEnvarName) Get DSeries environment variable integer value"},
    {"Getenvar_s", Kw<ZySeries_Getenvar_s>(), kKeywords,
     "Value(obj, hDSeries, sEnvarName) Get DSeries environment variable string value"},
    {"Setenvar_i", Kw<ZySeries_Setenvar_i>(), kKeywords,
     "Value(obj, hDSeries, sEnvarName, iEnvarvalue) Set DSeries environment variable integer value"},
    {"Setenvar_s", Kw<ZySeries_Setenvar_s>(), kKeywords,
     "Value(obj, hDSeries, sEnvarName. sEnvarvalue) Set DSeries environment variable string value"},
    {nullptr, nullptr, 0, nullptr}};

// All six are positional and take the same two arguments, a handle and a name, because they share
// one parser in zyseries.cpp.
PyMethodDef g_ZySeriesobMethods[] = {
    {"GetParam_i", Va<ZySeriesob_GetParam_i>, kVarargs, "Param(obj, hDSeriesob) DSeriesob get integer param function"},
    {"GetParam_d", Va<ZySeriesob_GetParam_d>, kVarargs, "Param(obj, hDSeriesob) DSeriesob get double param function"},
    {"GetValue_d", Va<ZySeriesob_GetValue_d>, kVarargs, "Value(obj, hDSeriesob) DSeriesob value select function"},
    {"GetValue_i", Va<ZySeriesob_GetValue_i>, kVarargs, "Value(obj, hDSeriesob) DSeriesob value select function"},
    {"GetValue_b", Va<ZySeriesob_GetValue_b>, kVarargs, "Value(obj, hDSeriesob) DSeriesob value select function"},
    {"GetValue_s", Va<ZySeriesob_GetValue_s>, kVarargs, "Value(obj, hDSeriesob) DSeriesob value select function"},
    {nullptr, nullptr, 0, nullptr}};

// Zy_example and Zy_random appear in more than one module's table. That is fine: each module gets
// function objects of its own over the same C function. Zy_random already has Python's
// two-parameter form, so it needs neither Kw nor Va.
PyMethodDef g_ZyDrawMethods[] = {
    {"Tag", Kw<ZyDraw_Tag>(), kKeywords, "Tag(obj, kwargs) Draw chart tag function"},
    {"RemoveTags", Va<ZyDraw_RemoveTags>, kVarargs, "RemoveTags(obj, args) Draw Remove tags function"},
    {"AttachTag", Va<ZyDraw_AttachTag>, kVarargs, "AttachTag(obj, args) Attach tag function"},
    {"example", Kw<Zy_example>(), kKeywords, "Tag(obj, kwargs) Draw chart tag function"},
    {"random", Zy_random, kNoargs, "Generate random number betweeen 0-9"},
    {nullptr, nullptr, 0, nullptr}};

PyMethodDef g_ZyTradeMethods[] = {
    {"Trade", Kw<ZyTrade_Trade>(), kKeywords, "Trade(obj, kwargs) Activates model trade dialog"},
    {"random", Zy_random, kNoargs, "Generate random number betweeen 0-9"},
    {nullptr, nullptr, 0, nullptr}};

PyMethodDef g_ZyMarkupMethods[] = {
    {"example", Kw<Zy_example>(), kKeywords, "example(obj, number)Example function"},
    {"random", Zy_random, kNoargs, "Generate random number betweeen 0-9"},
    {nullptr, nullptr, 0, nullptr}};

// The initialiser is positional and follows the field order of PyModuleDef: head, name, doc, state
// size, methods, slots, traverse, clear, free. A size of -1 says that the module keeps its state
// in globals and so does not support sub-interpreters. The null slots make it a single-phase
// module, the kind PyModule_Create2 accepts.
PyModuleDef Def(const char* name, const char* doc, PyMethodDef* methods) {
  return PyModuleDef{PyModuleDef_HEAD_INIT, name, doc, -1, methods, nullptr, nullptr, nullptr, nullptr};
}

// The definitions are neither const nor temporary, because Python writes into them when it creates
// a module and refers to them for as long as the module lives. Def stores only the address of the
// method table, so a definition does not depend on the table's entries being filled in first.
PyModuleDef g_ZyStackDef = Def("ZyStack", "Python-Vantelo CStack series of functions", g_ZyStackMethods);
PyModuleDef g_ZyChartDef = Def("ZyChart", "Python-Vantelo Chart series of functions", g_ZyChartMethods);
PyModuleDef g_ZyDrawDef = Def("ZyDraw", "Python-Vantelo Drawing series of functions", g_ZyDrawMethods);
PyModuleDef g_ZySeriesDef = Def("ZySeries", "Python-Vantelo DSeries of functions", g_ZySeriesMethods);
PyModuleDef g_ZySeriesobDef = Def("ZySeriesob", "Python-Vantelo DSeriesob of functions", g_ZySeriesobMethods);
PyModuleDef g_ZyTradeDef = Def("ZyTrade", "Python-Vantelo Trading series of functions", g_ZyTradeMethods);
PyModuleDef g_ZyMarkupDef = Def("ZyMarkup", "Python-Vantelo Markup series of functions", g_ZyMarkupMethods);

// Handed to PyModule_Create2 as the C API version the module was built for. If it differs from the
// interpreter's own, Python gives a RuntimeWarning on import and does not refuse the module.
constexpr int kApiVersion = 1013;

// The seven definitions above are objects, so their addresses are not null; the test matters for
// the five definitions reached through pointers. Null is then returned with no Python error set,
// and the interpreter turns that into a SystemError on import instead of reading through a null
// pointer.
PyObject* Create(PyModuleDef* def) { return def ? PyModule_Create2(def, kApiVersion) : nullptr; }

}  // namespace

extern "C" {
// Python finds a module's init function by its name, PyInit_ followed by the module name, so these
// need C linkage and must be renamed together with the module. Each returns a new module object,
// or null if creating it failed.
PyObject* PyInit_ZyStack() { return Create(&g_ZyStackDef); }
PyObject* PyInit_ZyChart() { return Create(&g_ZyChartDef); }
PyObject* PyInit_ZyDraw() { return Create(&g_ZyDrawDef); }
PyObject* PyInit_ZySeries() { return Create(&g_ZySeriesDef); }
PyObject* PyInit_ZySeriesob() { return Create(&g_ZySeriesobDef); }
PyObject* PyInit_ZyTrade() { return Create(&g_ZyTradeDef); }
PyObject* PyInit_ZyMarkup() { return Create(&g_ZyMarkupDef); }
// From here on the definitions live elsewhere and are reached through pointers. A pointer is read
// when the module is imported, not at program start, so it has to be set before the first import.
PyObject* PyInit_ZyRoot() { return Create(g_pPyModuleDef_ZyRoot); }
PyObject* PyInit_ZyHelpers() { return Create(g_pPyModuleDef_ZyHelpers); }
PyObject* PyInit_ZyView() { return Create(g_pPyModuleDef_ZyView); }
PyObject* PyInit_ZyScanner() { return Create(g_pPyModuleDef_ZyScanner); }
// Module and pointer names differ here: scripts import ZyModelling, while the pointer ends in
// ZyModel.
PyObject* PyInit_ZyModelling() { return Create(g_pPyModuleDef_ZyModel); }
}
