// ZyChart and ZyDraw: one chart of the running stack (its series, advisor shade bars and painting
// switch), and the marks a script puts on a chart (tag tools, advisor tags).
#include <cstdio>

#include "charts/controls/graphcstack.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphform.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/price/graphdseriesqva.h"
#include "charts/tools/graphdtooltext.h"
#include "halvex/tree.h"
#include "platform/text.h"
#include "python/ZypmsgPython.h"
#include "python/zypyhelpers.h"
#include "python/zypending.h"
#include "python/zypymodules.h"

namespace zypy {
namespace {

// Null when there is no stack, when the handle is 0, or when the stack does not resolve it.
// Callers can therefore pass RunningStack() unchecked and answer all three cases with one handle
// error.
ChartCtrl* ChartOf(GraphCStack* stack, long long handle) {
  return stack && handle ? stack->Handle2Chart(handle) : nullptr;
}

// Parses like PyArg_ParseTuple but replaces Python's own error with the module's text. Functions
// that call PyArg_ParseTuple directly, such as DSeriesOpen, let Python's TypeError through
// instead.
template <typename... A>
bool ParseOr(PyObject* args, const char* format, const std::string& text, A*... out) {
  if (PyArg_ParseTuple(args, format, out...)) return true;
  PyErr_Clear();
  // The comma drops Fail's null result; the error it has set is what counts.
  return Fail(text), false;
}

// Runs the work under the event guard and turns a failure into a Python error with the caller's
// text. Variables the work fills in are to be used only after a true answer.
template <typename F>
bool GuardAs(const wchar_t* module, const std::string& failure, F&& work) {
  if (Zypevent_Guard(module, std::forward<F>(work))) return true;
  Fail(failure);
  return false;
}

// Names as DSeriesExists and DSeriesOpen look them up.
std::wstring LookupName(const char* given) {
  std::wstring n = Wide(given);
  // These comparisons are exact: "OHLCvs" becomes "OHLCv" and "MAMA" becomes "EhlersMAMA", while
  // "mama" passes through unchanged.
  if (n == L"OHLCv" || n == L"OHLCvs") return L"OHLCv";
  if (n == L"MAMA") return L"EhlersMAMA";
  return n;
}

GraphPaneSeries* FindSeries(ChartCtrl* chart, const std::wstring& tag) {
  // A chart without a form counts as one without the series, so callers need only one null check.
  GraphForm* form = chart->GetGraphForm();
  return form ? form->SelectDSeries(tag.c_str()) : nullptr;
}

// "nodseries", "disabled" or null for a series that is switched on.
const char* SeriesState(GraphPaneSeries* s) {
  if (!s) return "nodseries";
  if (!s->IsObjectEoD()) return "disabled";
  return nullptr;
}

// Separates two kinds of null: with `present` false the chart has no series tagged QVA, with
// `present` true it has one of another type. ShadeArgs turns these into different messages.
GraphDSeriesQVA* AdvisorSeries(ChartCtrl* chart, bool& present) {
  GraphPaneSeries* s = FindSeries(chart, L"QVA");
  present = s != nullptr;
  return dynamic_cast<GraphDSeriesQVA*>(s);
}

}  // namespace

// --- ZyChart ------------------------------------------------------------------------------------

PyObject* ZyChart_Prerequisites(PyObject*, PyObject* args, PyObject* kw) {
  // Returning null relies on NeedStack having set the Python error.
  GraphCStack* stack = NeedStack();
  if (!stack) return nullptr;
  static const char* kKeywords[] = {"hChart", "DSeries", nullptr};
  long long h = 0;
  // The series name is optional, and this stays in place when the script leaves it out.
  const char* name = "";
  if (!PyArg_ParseTupleAndKeywords(args, kw, "L|s:ZyChart_Prerequisites", const_cast<char**>(kKeywords), &h, &name)) {
    PyErr_Clear();
    return Fail("ZyChart.Prerequisites() Invalid arguments");
  }
  ChartCtrl* chart = ChartOf(stack, h);
  if (!chart) return Fail("ZyChart.Prerequisites() Invalid chart handle");
  const char* answer = nullptr;
  if (!GuardAs(L"ZyChart_Prerequisites", "ZyChart.Prerequisits() Vantelo exception", [&] {
        const std::wstring given = Wide(name);
        // The name is tried as written, and only MAMA has a second try under its internal tag.
        // LookupName is not used here, so "OHLCvs" is looked up literally.
        GraphPaneSeries* s = FindSeries(chart, given);
        if (!s && given == L"MAMA") s = FindSeries(chart, L"EhlersMAMA");
        if (!s) {
          // Whether the chart could make it is learnt from DSeriesExists afterwards.
          chart->CreateEASeries(given.c_str());
          answer = "created";
        } else if (!s->IsObjectEoD()) {
          // Switches on a series that exists but is off. DSeriesOpen passes 0x280, which is this
          // bit plus 0x80.
          s->SetEALocks(0x200, 0);
          answer = "enabled";
        } else {
          answer = "exists";
        }
      }))
    return nullptr;
  // Each branch above sets the answer, so it is never null once the guard has succeeded.
  return PyUnicode_FromString(answer);
}

PyObject* ZyChart_DSeriesExists(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  // Without a stack the parse is skipped, so the error set by NeedStack is not overwritten.
  if (!stack ||
      !ParseOr(args, "Ls:ZyChart.DSeriesExists", "ZyChart.DSeriesExists() Invalid arguments", &h, &name))
    return nullptr;
  ChartCtrl* chart = ChartOf(stack, h);
  if (!chart) return Fail("ZyChart_DSeriesExists() Invalid handle");
  const char* state = nullptr;
  if (!GuardAs(L"ZyChart_DSeriesExists", "ZyChart.DSeriesExists() Vantelo exception", [&] {
        state = SeriesState(FindSeries(chart, LookupName(name)));
        // A null state stands for a series that is present and switched on.
        if (!state) state = "exists";
      }))
    return nullptr;
  return PyUnicode_FromString(state);
}

PyObject* ZyChart_DSeriesType(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  // Here a bad argument keeps Python's own TypeError, unlike in DSeriesExists.
  if (!stack || !PyArg_ParseTuple(args, "Ls:ZyChart.DSeriesType", &h, &name)) return nullptr;
  ChartCtrl* chart = ChartOf(stack, h);
  if (!chart) return Fail("ZyChart.DSeriesType() Invalid handle");
  PyObject* result = nullptr;
  if (!GuardAs(L"ZyChart_DSeriesType", "ZyChart.DSeriesType() Vantelo exception", [&] {
        // Done before the lookup, so the series is read after the layout pass.
        static_cast<GraphObject*>(chart)->RecalcLayout(0, 1);
        std::wstring n = Wide(name);
        // Differs from LookupName in one point: MAMA is matched without regard to case, so "mama"
        // finds the series here but not through DSeriesExists.
        if (n == L"OHLCv" || n == L"OHLCvs")
          n = L"OHLCv";
        else if (plat::iequals(n, L"MAMA"))
          n = L"EhlersMAMA";
        GraphPaneSeries* s = FindSeries(chart, n);
        // A missing or disabled series is an answer, not an error. The return leaves only the
        // lambda, and the guard counts it as success.
        if (const char* state = SeriesState(s)) {
          result = PyUnicode_FromString(state);
          return;
        }
        // A series that is not a GraphDSeries yields an empty type name instead of failing.
        auto* ds = dynamic_cast<GraphDSeries*>(s);
        std::wstring type = ds ? ds->GetDSeriesType() : std::wstring();
        // Maps internal type names back to the ones scripts use, the reverse of the lookup above:
        // "OHLC" in any case becomes "OHLCvs", "EhlersMAMA" becomes "MAMA", and any type
        // containing "TDMA" becomes "TDMAI-A".
        if (plat::iequals(type, L"OHLC") || plat::iequals(type, L"OHLCv"))
          type = L"OHLCvs";
        else if (type == L"EhlersMAMA")
          type = L"MAMA";
        else if (type.find(L"TDMA") != std::wstring::npos)
          type = L"TDMAI-A";
        result = Text(type);
      }))
    return nullptr;
  return result;
}

PyObject* ZyChart_DSeriesOpen(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  const char* name = nullptr;
  if (!stack || !PyArg_ParseTuple(args, "Ls:ZyChart.DSeriesOpen", &h, &name)) return nullptr;
  ChartCtrl* chart = ChartOf(stack, h);
  if (!chart) return Fail("ZyChart.DSeriesOpen() Invalid handle");
  long long handle = 0;
  // Tells "no such series" apart from a failure inside the guard, which has already set its own
  // error.
  bool found = false;
  if (!GuardAs(L"ZyChart_DSeriesOpen", "ZyChart.DSeriesOpen() Vantelo exception", [&] {
        // A series of another type is treated like a missing one, since the cast gives null for
        // both.
        auto* s = dynamic_cast<GraphDSeries*>(FindSeries(chart, LookupName(name)));
        if (!s) return;
        found = true;
        // The series is locked before its handle goes out to the script.
        s->SetEALocks(0x280, 0);
        handle = stack->HandleOf(s);
      }))
    return nullptr;
  if (!found) return Fail("ZyChart.DSeriesOpen() Unknown DSeries");
  return PyLong_FromLongLong(handle);
}

namespace {
// The chart's advisor series for the two shade-bar functions; null with the function's text.
GraphDSeriesQVA* ShadeArgs(GraphCStack* stack, long long h, const std::string& qname) {
  // The checks run from the outside in, chart, then series, then its type, so the script learns
  // the first thing that is wrong.
  ChartCtrl* chart = ChartOf(stack, h);
  if (!chart) return Fail(qname + "() Invalid handle"), nullptr;
  bool present = false;
  GraphDSeriesQVA* qva = AdvisorSeries(chart, present);
  if (!present) return Fail(qname + "() Missing CTA series object"), nullptr;
  if (!qva) return Fail(qname + "() Interval inconsistency"), nullptr;
  return qva;
}
}  // namespace

PyObject* ZyChart_PYCB_ShadeBarUpdate(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  int unit = 0, offset = 0, type = 0, value = 0;
  if (!stack || !ParseOr(args, "Liiii:ZyChart.PYCB_ShadeBarUpdate",
                         "ZyChart.PYCB_ShadeBarUpdate() Invalid parameter list", &h, &unit, &offset, &type, &value))
    return nullptr;
  // ShadeArgs has already set the error when it answers null, so the caller just returns.
  GraphDSeriesQVA* qva = ShadeArgs(stack, h, "ZyChart.PYCB_ShadeBarUpdate");
  if (!qva) return nullptr;
  if (!GuardPending(L"ZyChart_PYCB_ShadeBarUpdate", [&] { qva->PYCB_ShadeBarUpdate(unit, offset, type, value); }))
    return Fail("ZyChart.PYCB_ShadeBarUpdate() Vantelo exception");
  // Echoes the value passed in, not anything read back from the series.
  return PyLong_FromLong(value);
}

PyObject* ZyChart_PYCB_ShadeBarSelect(PyObject*, PyObject* args, PyObject*) {
  GraphCStack* stack = NeedStack();
  long long h = 0;
  int unit = 0, offset = 0, type = 0;
  if (!stack || !ParseOr(args, "Liii:ZyChart_PYCB_ShadeBarSelect",
                         "ZyChart_PYCB_ShadeBarSelect() Invalid parameter list", &h, &unit, &offset, &type))
    return nullptr;
  GraphDSeriesQVA* qva = ShadeArgs(stack, h, "ZyChart_PYCB_ShadeBarSelect");
  if (!qva) return nullptr;
  long r = 0;
  // Unlike the update, this call hands the series' own answer back to the script.
  if (!GuardPending(L"ZyChart_PYCB_ShadeBarSelect", [&] { r = qva->PYCB_ShadeBarSelect(unit, offset, type); }))
    return Fail("ZyChart_PYCB_ShadeBarSelect", "Vantelo exception");
  return PyLong_FromLong(r);
}

PyObject* ZyChart_Getenvar_i(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  if (!ParseOr(args, "Ls:ZyChart_Getenvar_i", "ZyChart_Getenvar_i() Invalid parameter list", &h, &name))
    return nullptr;
  // RunningStack may be null here; ChartOf then answers null too, and the script sees an invalid
  // handle.
  ChartCtrl* chart = ChartOf(RunningStack(), h);
  if (!chart) return Fail("ZyChart_Getenvar_i", "Invalid handle");
  // The handle is checked before the name, so a call with both wrong reports the handle. PaintEoD
  // is the one variable known here, in any case.
  if (!plat::iequals(Wide(name), L"PaintEoD")) return Fail("ZyChart_Getenvar_i", "Unknown environment variable");
  long r = 0;
  if (!Guard("ZyChart_Getenvar_i", [&] { r = static_cast<GraphObject*>(chart)->PYCB_GetPaintEoD(); }))
    return nullptr;
  return PyLong_FromLong(r);
}

PyObject* ZyChart_Setenvar_i(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  int value = 0;
  if (!ParseOr(args, "Lsi:ZyChart_Setenvar_i", "ZyChart_Setenvar_i() Invalid parameter list", &h, &name, &value))
    return nullptr;
  ChartCtrl* chart = ChartOf(RunningStack(), h);
  if (!chart) return Fail("ZyChart_Setenvar_i", "Invalid handle");
  if (!plat::iequals(Wide(name), L"PaintEoD")) return Fail("ZyChart_Setenvar_i", "Unknown environment variable");
  if (!Guard("ZyChart_Setenvar_i", [&] { static_cast<GraphObject*>(chart)->PYCB_VisualsEoD(value); })) return nullptr;
  // Answers the value given, as ZyStack's Setenvar_i does, so a script can use the call as an
  // expression.
  return PyLong_FromLong(value);
}

// --- ZyDraw -------------------------------------------------------------------------------------

PyObject* ZyDraw_Tag(PyObject*, PyObject* args, PyObject* kw) {
  GraphCStack* stack = NeedStack();
  if (!stack) return nullptr;
  static const char* kKeywords[] = {"Chart", "Tag", "Tagmsg", nullptr};
  const char *chartName = nullptr, *tagText = "", *tagMsg = "";
  // Only the chart name is required; both texts default to empty.
  if (!PyArg_ParseTupleAndKeywords(args, kw, "s|ss:ZyDraw_Tag", const_cast<char**>(kKeywords), &chartName, &tagText,
                                   &tagMsg))
    return nullptr;
  const std::wstring chartW = Wide(chartName), textW = Wide(tagText), msgW = Wide(tagMsg);
  // Only this copy is rewritten for the lookup. The messages and the printed line keep the name as
  // the script gave it.
  std::wstring lookup = chartW;
  Refactor_OHLCvs(lookup);
  ChartCtrl* chart = stack->FindChartCtrl(lookup.c_str());
  // A missing chart is answered with text and raises nothing, so a script has to compare the
  // result to notice it.
  if (!chart) return PyUnicode_FromString("Nominated Chart does not exist");
  // A failure here is reported and the answer stays 0: the script goes on without its tag.
  Zypevent_Guard(L"ZyDraw_Tag", [&] {
    GraphForm* form = chart->GetGraphForm();
    // Either a missing form or a missing tool layer leaves this null. Once the check below has
    // passed, the form is known to exist and can be used without another test.
    GraphFormDTools* tools = form ? form->SelectDTools(L"DTools") : nullptr;
    if (!tools) throw Zypevent::MakeEvent(1)->Module_(L"ZyDraw_Tag")->Message(L"Chart has no drawing tools");
    // Every name "Tag[0]" .. "Tag[255]" taken: a tag is never made without one.
    if (tools->GetUniqueItemTag(L"Tag").empty())
      throw Zypevent::MakeEvent(1)->Module_(L"ZyDraw_Tag")->Message(L"No free tag name on chart [%s]", chartW.c_str());
    // The main series supplies the tag's height, so no tag is created when there is none. That
    // case and a failed Create share one message.
    auto* main = dynamic_cast<GraphDSeries*>(form->SelectDSeries(form->m_strMainSeriesTag.c_str()));
    GraphDToolTag* tag = main ? GraphDToolTag::Create(form) : nullptr;
    if (!tag)
      throw Zypevent::MakeEvent(1)->Module_(L"ZyDraw_Tag")->Message(L"Chart [%s] has no main series", chartW.c_str());
    tag->UpdateGridProp(L"TagText", QevmsgData(textW));
    // The braces zero the fields that are not set below, so the record written as raw bytes holds
    // no leftover values in them.
    DToolViewTag view{};
    view.size = 64;
    view.version = 30101;
    // The tag and its tip share one point: the replay cursor's date across, and the main series'
    // value at that date up. X must be set first because Y is looked up from it.
    view.X = view.TipX = chart->GetReplayCursor();
    view.Y = view.TipY = main->MapDate2value(view.X, L"Y");
    // Passed as a record of bytes with its size, so a change to the layout of DToolViewTag changes
    // what is stored.
    tag->UpdateGridProp(L"TagView", QevmsgData(&view, sizeof view, hvx::kRecord));
    // The third text appears only in this printed line; it is not set on the tag.
    Qevmsg_fwprintf(stdout, L"ZyDraw_Tag Chart=%s Tag=%s Tagmsg=%s\n", chartW.c_str(), textW.c_str(), msgW.c_str());
    // Standard output may be buffered, and the flush makes the line visible while the script is
    // still running.
    std::fflush(stdout);
    // Comes last, so the repaint is requested once the tag has both its text and its position.
    static_cast<GraphObject*>(chart)->InvalidateChartWnd();
  });
  return PyLong_FromLong(0);
}

PyObject* ZyDraw_AttachTag(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int unit = 0;
  const char *text = nullptr, *text2 = nullptr;
  if (!ParseOr(args, "Liss:ZyDraw_AttachTags", "ZyDraw_AttachTags() Invalid parameter list", &h, &unit, &text, &text2))
    return nullptr;
  ChartCtrl* chart = ChartOf(RunningStack(), h);
  if (!chart) return Fail("ZyDraw_AttachTags() Invalid Chart handle");
  bool present = false;
  GraphDSeriesQVA* qva = AdvisorSeries(chart, present);
  // Missing and wrong-typed series get the same message here, so `present` is not looked at.
  if (!qva) return Fail("ZyDraw_AttachTags() Missing CTA object");
  unsigned long long id = 0;
  // The id answered is what RemoveTags takes to remove this one tag.
  if (!GuardAs(L"ZyDraw_AttachTag", "ZyDraw_AttachTag() Vantelo exception",
               [&] { id = qva->PYCB_TagAttach(unit, Wide(text).c_str(), Wide(text2).c_str()); }))
    return nullptr;
  return PyLong_FromUnsignedLongLong(id);
}

// RemoveTags(c[, tag]): the tag AttachTag answered, or every tag of the chart's advisor series
// when it is 0 or left out; answers how many went.
PyObject* ZyDraw_RemoveTags(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  // Stays 0 when the script gives no tag, which selects the removal of every tag.
  unsigned long long tag = 0;
  // The K format reads an unsigned 64-bit value, matching the type AttachTag returns.
  if (!ParseOr(args, "L|K:ZyDraw_RemoveTags", "ZyDraw_RemoveTags() Invalid parameter list", &h, &tag)) return nullptr;
  ChartCtrl* chart = ChartOf(RunningStack(), h);
  if (!chart) return Fail("ZyDraw_RemoveTags() Invalid Chart handle");
  bool present = false;
  GraphDSeriesQVA* qva = AdvisorSeries(chart, present);
  if (!qva) return Fail("ZyDraw_RemoveTags() Missing CTA object");
  std::int32_t removed = 0;
  if (!GuardAs(L"ZyDraw_RemoveTags", "ZyDraw_RemoveTags() Vantelo exception",
               [&] { removed = qva->PYCB_TagRemove(tag); }))
    return nullptr;
  return PyLong_FromLong(removed);
}

}  // namespace zypy
