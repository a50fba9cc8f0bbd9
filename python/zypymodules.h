// The functions of the bridge's own modules and the state the modules keep for the interpreter's
// life. The method tables (names, flags, doc strings) are in zypymodules.cpp.
#pragma once
#include <Python.h>

#include <string>

// The declaration is enough, since this header only takes references to the series; code that
// calls the two summary functions with a series of its own needs the full class.
class GraphDSeries;

namespace zypy {

// ZyStack.
PyObject* ZyStack_Open(PyObject*, PyObject* args, PyObject* kw);
// These follow Python's rule for module functions: args and kw are borrowed, and the result is a
// new reference, or null with an exception set. The whole ZyStack group is registered in the
// keyword form, so kw is null when the script names no argument.
PyObject* ZyStack_StackType(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_ChartSummary(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Prerequisites(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_ChartType(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_ChartOpen(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_ChartCreate(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_DATE(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_PeriodUnits(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_StockCode(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Rewind(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Step(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_CA_Update(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_PYCB_ShadeBarClear(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_PYCB_ShadeBarMask(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Declvar_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Declvar_d(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Getvar_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Getvar_d(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Setvar_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Setvar_d(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Getenvar_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Setenvar_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Getenvar_s(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Getenvar_d(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyStack_Getenvar_dt(PyObject*, PyObject* args, PyObject* kw);

// ZyTrade, ZyMarkup and the functions ZyDraw shares with them.
PyObject* ZyTrade_Trade(PyObject*, PyObject* args, PyObject* kw);
// Two parameters only, because it is registered without arguments: Python passes null as the
// second one. The tables of ZyDraw, ZyTrade and ZyMarkup all list it.
PyObject* Zy_random(PyObject*, PyObject*);
// Listed by both ZyDraw and ZyMarkup, so a change to its arguments shows in both modules.
PyObject* Zy_example(PyObject*, PyObject* args, PyObject* kw);

// ZySeries.
PyObject* ZySeries_Exists(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_BarCount(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_GetParam_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_GetParam_d(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_SetParam_i(PyObject*, PyObject* args, PyObject* kw);
// The numeric value reads answer None when the series has no such value, where the GetParam
// functions raise a ValueError. A unit of 0 or less means the series' own period unit, and a
// negative offset is refused.
PyObject* ZySeries_GetValue_d(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_GetValue_i(PyObject*, PyObject* args, PyObject* kw);
// Has no None answer: a missing or negative date comes back as the day-zero date.
PyObject* ZySeries_GetValue_dt(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_GetObject(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_SetConfig_i(PyObject*, PyObject* args, PyObject* kw);
// The three shade bar functions accept only a handle whose series is a GraphDSeriesQVA and fail
// with a ValueError for any other series.
PyObject* ZySeries_PYCB_SetShadeBar(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_PYCB_ShadeBarClear(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_EA_GetShadeBar(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_Getenvar_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_Getenvar_s(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_Setenvar_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeries_Setenvar_s(PyObject*, PyObject* args, PyObject* kw);
// The series' summary text ("Summary" of ZySeries.Setenvar_s), kept in its own properties.
void SetSeriesSummary(GraphDSeries& series, const std::wstring& text);
// Empty when no summary was stored or the stored item is not text, so a caller cannot tell a
// missing summary from an empty one.
std::wstring SeriesSummary(GraphDSeries& series);

// ZySeriesob.
PyObject* ZySeriesob_GetValue_d(PyObject*, PyObject* args, PyObject* kw);
// As with the series, a GetValue function answers None for a missing value, while the two GetParam
// functions below raise a ValueError.
PyObject* ZySeriesob_GetValue_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeriesob_GetValue_b(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeriesob_GetValue_s(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeriesob_GetParam_d(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZySeriesob_GetParam_i(PyObject*, PyObject* args, PyObject* kw);

// ZyChart.
PyObject* ZyChart_Prerequisites(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyChart_DSeriesExists(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyChart_DSeriesType(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyChart_DSeriesOpen(PyObject*, PyObject* args, PyObject* kw);
// This and the next function are registered as positional, so their kw is always null when Python
// calls them; the other ZyChart functions take keywords.
PyObject* ZyChart_PYCB_ShadeBarUpdate(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyChart_PYCB_ShadeBarSelect(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyChart_Getenvar_i(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyChart_Setenvar_i(PyObject*, PyObject* args, PyObject* kw);

// ZyDraw.
PyObject* ZyDraw_Tag(PyObject*, PyObject* args, PyObject* kw);
// Positional, as is RemoveTags; of this group only Tag is registered with keywords.
PyObject* ZyDraw_AttachTag(PyObject*, PyObject* args, PyObject* kw);
PyObject* ZyDraw_RemoveTags(PyObject*, PyObject* args, PyObject* kw);

// Forgets what the modules keep of the interpreter (the datetime interface); before finalising.
void ReleaseModuleState();

}  // namespace zypy
