// ZyTrade (the model-trade request of a chart), and the functions ZyMarkup and ZyDraw share.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "charts/controls/graphcstack.h"
#include "charts/model/graphform.h"
#include "platform/text.h"
#include "python/zypyhelpers.h"
#include "python/zypymodules.h"

namespace zypy {

// Takes no stack handle and works on the running stack. Only Chart is required. A missing chart
// comes back as a string and not as an exception, so a script must tell that text from the number
// it gets otherwise.
PyObject* ZyTrade_Trade(PyObject*, PyObject* args, PyObject* kw) {
  GraphCStack* stack = NeedStack();
  if (!stack) return nullptr;
  static const char* kKeywords[] = {"Chart", "Type", "Modelmsg", nullptr};
  const char *chartName = nullptr, *type = nullptr, *message = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "s|ss:ZyTrade_Trade", const_cast<char**>(kKeywords), &chartName, &type,
                                   &message))
    return nullptr;
  // Type and Modelmsg are null when left out. They go into the printed line but not into the
  // posted tree.
  const std::wstring name = Wide(chartName), wtype = Wide(type), wmessage = Wide(message);
  ChartCtrl* chart = stack->FindChartCtrl(name.c_str());
  if (!chart) return PyUnicode_FromString("Nominated Chart does not exist");
  // Stays 0 when the chart has no graph form or no period axis, and the script then gets 0.
  long posted = 0;
  Zypevent_Guard(L"ZyModel_Trade", [&] {
    GraphForm* form = chart->GetGraphForm();
    GraphAxis* period = form ? form->SelectAxis(L"Period") : nullptr;
    // Without a period axis the date has no position the receiver could map back: post nothing.
    if (!period) return;
    const double date = stack->stackDate;
    QevmsgField tree(L"");
    tree.DeclareItem(L"CPointx", QevmsgData(static_cast<std::uint32_t>(period->World2devX(date, 0))), 1);
    tree.DeclareItem(L"CPointy", QevmsgData(static_cast<std::uint32_t>(0)), 1);
    tree.DeclareItem(L"TrdDte", QevmsgData(date), 1);
    tree.DeclareItem(L"UntPrc", QevmsgData(1.234), 1);
    // The chart's address travels along as a 64-bit number, so the chart must still exist if the
    // receiver turns it back into a pointer.
    posted = chart->PostZypeerSnc(chart->GetChartCtrlSink(), 2837, tree,
                                  static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(chart)), 0);
    std::printf("ZyTrade.Trade(Chart='%s', Type='%s', Modelmsg='%s')=%li\n", plat::to_utf8(name).c_str(),
                plat::to_utf8(wtype).c_str(), plat::to_utf8(wmessage).c_str(), posted);
    // Output to a pipe or file is usually held in a buffer. The flush makes the line appear at
    // once.
    std::fflush(stdout);
  });
  return PyLong_FromLong(posted);
}

// A digit, reseeded from the clock's seconds at every call (two calls in one second agree).
PyObject* Zy_random(PyObject*, PyObject*) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The remainder keeps the result between 0 and 9.
  return PyLong_FromLong(std::rand() % 10);
}

PyObject* Zy_example(PyObject*, PyObject* args, PyObject* kw) {
  static const char* kKeywords[] = {"obj", "number", nullptr};
  PyObject* obj = nullptr;
  int number = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "Oi", const_cast<char**>(kKeywords), &obj, &number)) return nullptr;
  if (number < 0) {
    // The caller's own obj becomes the value of the ValueError, so a script can find it in the
    // exception. PyErr_SetObject takes its own reference, so the borrowed obj needs no extra one.
    // A number of 0 or more returns None.
    PyErr_SetObject(PyExc_ValueError, obj);
    return nullptr;
  }
  Py_RETURN_NONE;
}

}  // namespace zypy
