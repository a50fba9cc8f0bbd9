// The stack-variable verbs (Declvar_i/_d, Getvar_i/_d, Setvar_i/_d) that more than one module binds
// over a chart stack: one table of verbs, bound per module with its name and its way of turning a
// handle into a stack. Every text is "<Module>_<Verb>() ..." as the module's other functions say it.
#pragma once
#include <Python.h>

#include <array>
#include <cstddef>
#include <string>

#include "charts/controls/graphcstack.h"
#include "python/zypyhelpers.h"

namespace zyvars {

// A module's binding: its name ("ZyView") and the stack a handle names (null: "Invalid handle").
struct Binding {
  const char* module;
  GraphCStack* (*stackOf)(long long handle);
};

enum class Verb { Declvar_i, Declvar_d, Getvar_i, Getvar_d, Setvar_i, Setvar_d };

struct VerbRow {
  const char* name;
  const char* args;  // the parse format before ":"
  const char* doc;
};

inline constexpr std::array<VerbRow, 6> kVerbs{{
    {"Declvar_i", "Lsi|i", "Declvar_i(obj) Declare integer variable"},
    {"Declvar_d", "Lsd|i", "Declvar_d(obj) Declare double variable"},
    {"Getvar_i", "Ls", "Getvar_i(obj) Get integer value"},
    {"Getvar_d", "Ls", "Getvar_d(obj) Get double value"},
    {"Setvar_i", "Lsi", "Setvar_i(obj) Set integer variable value"},
    {"Setvar_d", "Lsd", "Setvar_d(obj) Set double integer value"},
}};

template <const Binding& B, Verb V>
PyObject* Call(PyObject*, PyObject* args, PyObject*) {
  constexpr const VerbRow& row = kVerbs[static_cast<std::size_t>(V)];
  static const std::string qname = std::string(B.module) + "_" + row.name;
  static const std::string format = std::string(row.args) + ":" + qname;
  constexpr bool isInt = V == Verb::Declvar_i || V == Verb::Getvar_i || V == Verb::Setvar_i;
  long long h = 0;
  const char* name = nullptr;
  int iValue = 0, overwrite = 0;
  double dValue = 0;
  bool parsed = false;
  if constexpr (V == Verb::Declvar_i)
    parsed = PyArg_ParseTuple(args, format.c_str(), &h, &name, &iValue, &overwrite);
  else if constexpr (V == Verb::Declvar_d)
    parsed = PyArg_ParseTuple(args, format.c_str(), &h, &name, &dValue, &overwrite);
  else if constexpr (V == Verb::Getvar_i || V == Verb::Getvar_d)
    parsed = PyArg_ParseTuple(args, format.c_str(), &h, &name);
  else if constexpr (V == Verb::Setvar_i)
    parsed = PyArg_ParseTuple(args, format.c_str(), &h, &name, &iValue);
  else
    parsed = PyArg_ParseTuple(args, format.c_str(), &h, &name, &dValue);
  if (!parsed) {
    PyErr_Clear();
    return zypy::Fail(qname.c_str(), "Invalid parameter list");
  }
  GraphCStack* stack = B.stackOf(h);
  if (!stack) return zypy::Fail(qname.c_str(), "Invalid handle");
  long iResult = 0;
  double dResult = 0;
  if (!zypy::Guard(qname.c_str(), [&] {
        const std::wstring n = zypy::Wide(name);
        if constexpr (V == Verb::Declvar_i) iResult = stack->Declvar_i(n, iValue, overwrite);
        if constexpr (V == Verb::Declvar_d) dResult = stack->Declvar_d(n, dValue, overwrite);
        if constexpr (V == Verb::Getvar_i) iResult = stack->Getvar_i(n);
        if constexpr (V == Verb::Getvar_d) dResult = stack->Getvar_d(n);
        if constexpr (V == Verb::Setvar_i) iResult = stack->Setvar_i(n, iValue);
        if constexpr (V == Verb::Setvar_d) dResult = stack->Setvar_d(n, dValue);
      }))
    return nullptr;
  if constexpr (isInt)
    return PyLong_FromLong(iResult);
  else
    return PyFloat_FromDouble(dResult);
}

template <const Binding& B, Verb V>
PyMethodDef Method() {
  return {kVerbs[static_cast<std::size_t>(V)].name,
          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Call<B, V>)), METH_VARARGS | METH_KEYWORDS,
          kVerbs[static_cast<std::size_t>(V)].doc};
}

}  // namespace zyvars
