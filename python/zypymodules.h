// The functions of the bridge's own modules and the state the modules keep for the interpreter's
// life. The method tables (names, flags, doc strings) are in zypymodules.cpp.
#pragma once
#include <Python.h>

namespace zypy {

// ZyStack.
PyObject* ZyStack_Open(PyObject*, PyObject* args, PyObject* kw);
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
PyObject* Zy_random(PyObject*, PyObject*);
PyObject* Zy_example(PyObject*, PyObject* args, PyObject* kw);

// Forgets what the modules keep of the interpreter (the datetime interface); before finalising.
void ReleaseModuleState();

}  // namespace zypy
