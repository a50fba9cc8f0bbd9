// ZySeries and ZySeriesob: one data series of a chart, and one pattern object a pattern series
// found. Both forward each call to the object's own operation; what a name means is its business.
#include "charts/controls/graphcstack.h"
#include "charts/model/graphform.h"
#include "charts/model/graphsvrdseriesob.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/price/graphdseriesqva.h"
#include "platform/text.h"
#include "python/ZypmsgPython.h"
#include "python/zypyhelpers.h"
#include "python/zypending.h"
#include "python/zypymodules.h"

#include <climits>
#include <cstring>

namespace zypy {
namespace {

// Chart objects answer these for a value they do not have.
constexpr double kNoDouble = -9.9999999e300;
// The smallest 32-bit integer, held in 64 bits so that it compares with long long results without
// narrowing. A genuine value of -2147483648 cannot be told from a missing one.
constexpr long long kNoInt = -2147483648LL;

// The series a handle names in the running stack; null outside a run or for any other id.
GraphDSeries* SeriesOf(long long handle) {
  // The stack is asked for anew on each call and no series pointer is kept between calls, so a
  // handle is resolved against the run in progress only. Handle 0 stands for no series and is
  // turned away without a lookup.
  GraphCStack* stack = RunningStack();
  return stack && handle ? stack->Handle2DSeries(handle) : nullptr;
}

// The same rule for pattern objects, but through the stack's Handle2DSeriesob.
GraphsvrDSeriesob* SeriesobOf(long long handle) {
  GraphCStack* stack = RunningStack();
  return stack && handle ? stack->Handle2DSeriesob(handle) : nullptr;
}

// Positional parse whose mismatch becomes "<qname>() Invalid parameter list".
template <typename... A>
bool ParseList(PyObject* args, const char* format, const char* qname, A*... out) {
  // Format and out must agree in number and type, which the compiler does not check. Each "s"
  // stores a pointer into the script's own str object, valid only while args is alive; that covers
  // the running call, but the pointer must not be kept.
  if (PyArg_ParseTuple(args, format, out...)) return true;
  // Python's own error, be it a wrong count, a wrong type or an int out of range, is dropped here,
  // so that the script sees one ValueError text for all of them.
  PyErr_Clear();
  Fail(qname, "Invalid parameter list");
  return false;
}

// A name widened for one call into a per-thread buffer (no allocation once it has grown): the
// value functions run in scripts' inner loops.
const wchar_t* WideTmp(const char* text) {
  // The returned pointer is good only until the next WideTmp on the same thread. Two calls within
  // one expression would both point at the second text, so a function that needs two names has to
  // use Wide.
  thread_local std::wstring buffer;
  buffer.clear();
  for (const char* c = text; *c; ++c) {
    // The cast matters where char is signed: the byte 0xC3 would otherwise be -61 and pass as
    // ASCII. Below 0x80 a UTF-8 byte equals its character code, so it can be copied as it is.
    if (static_cast<unsigned char>(*c) >= 0x80) {
      // The assignment replaces the characters pushed so far, as Wide converts the whole text from
      // its start. For "Größe" the loop has pushed "Gr" when it meets the first byte of "ö", and
      // then starts over.
      buffer = Wide(text);
      break;
    }
    buffer.push_back(static_cast<wchar_t>(*c));
  }
  return buffer.c_str();
}

// Guard with the event module given wide, so that nothing is built unless the work fails.
template <typename F>
bool GuardW(const wchar_t* module, const char* qname, F&& work) {
  // The caller has to give the same name twice, wide and narrow, because nothing here checks that
  // they agree. The value functions use this instead of Guard, which builds a wide string on each
  // call.
  if (Zypevent_Guard(module, std::forward<F>(work))) return true;
  Fail(qname, "Vantelo exception");
  return false;
}

// Guard whose event module and failure text differ.
template <typename F>
bool GuardAs(const wchar_t* module, const std::string& failure, F&& work) {
  // The failure text is taken as it stands, with no "<qname>() " put before it. It is a
  // std::string and so is built even when the work succeeds.
  if (Zypevent_Guard(module, std::forward<F>(work))) return true;
  Fail(failure);
  return false;
}

// 0 and negative units mean the series' own unit; a positive one passes unchecked, so 9 stays 9. A
// caller that needs a valid unit has to test the range afterwards, as BarCount does.
int UnitOr(GraphDSeries* s, int unit) { return unit <= 0 ? s->PeriodUnits() : unit; }

bool SameNoCase(const std::wstring& a, const wchar_t* b) { return plat::iequals(a, b); }

}  // namespace

// --- ZySeries -----------------------------------------------------------------------------------

PyObject* ZySeries_Exists(PyObject*, PyObject* args, PyObject* kw) {
  // Comes before the parse, so that outside a run the script hears of the missing stack even if
  // its arguments are wrong too. NeedStack has already set the error.
  GraphCStack* stack = NeedStack();
  if (!stack) return nullptr;
  // The names stand in the order of the format's letters, and the null ends the list. Only Chart
  // is required; DSeries and Item keep their empty defaults when left out.
  static const char* kKeywords[] = {"Chart", "DSeries", "Item", nullptr};
  const char *chartName = nullptr, *seriesTag = "", *item = "";
  // Unlike the handle functions, this one leaves Python's own TypeError in place for a bad
  // argument list.
  if (!PyArg_ParseTupleAndKeywords(args, kw, "s|ss:ZySeries_Exists", const_cast<char**>(kKeywords), &chartName,
                                   &seriesTag, &item))
    return nullptr;
  std::wstring name = Wide(chartName);
  // Changes the name in place, so the lookup below has to come after it and use name, not
  // chartName.
  Refactor_OHLCvs(name);
  ChartCtrl* chart = stack->FindChartCtrl(name.c_str());
  // From here on a negative finding is a text and not an exception. The tests go from the outside
  // in, chart, series, item, so the answer names the first thing that fails: a disabled chart
  // reads "disabledChart" even if the series is missing as well.
  if (!chart) return PyUnicode_FromString("nochart");
  if (!chart->IsObjectEoD()) return PyUnicode_FromString("disabledChart");
  GraphForm* form = chart->GetGraphForm();
  // dynamic_cast passes a null through, so a chart without a form, an unknown tag and a found
  // object that is not a GraphDSeries all end as "noDSeries".
  auto* series = form ? dynamic_cast<GraphDSeries*>(form->SelectDSeries(Wide(seriesTag).c_str())) : nullptr;
  if (!series) return PyUnicode_FromString("noDSeries");
  if (!series->IsObjectEoD()) return PyUnicode_FromString("disabledDSeries");
  // isValidItem answers 0 for a valid item, hence the comparison with 0.
  return PyUnicode_FromString(series->isValidItem(Wide(item).c_str()) == 0 ? "Exists" : "invalidItem");
}

PyObject* ZySeries_BarCount(PyObject*, PyObject* args, PyObject* kw) {
  if (!NeedStack()) return nullptr;
  static const char* kKeywords[] = {"hDSeries", "ePUnits", nullptr};
  long long h = 0;
  int unit = 0;
  // Both arguments are required, and the keyword form lets a script name them. The failure text
  // spells out the parameter names, so this does not go through ParseList.
  if (!PyArg_ParseTupleAndKeywords(args, kw, "Li:ZySeries_BarCount", const_cast<char**>(kKeywords), &h, &unit)) {
    PyErr_Clear();
    return Fail("ZySeries_BarCount(hDSeries,ePUnits) Invalid parameter list");
  }
  GraphDSeries* s = SeriesOf(h);
  if (!s) return Fail("ZySeries.BarCount() Invalid DSeries handle");
  // The default comes before the range check, so a unit of 0 becomes the series' own unit, which
  // is then tested like a given one.
  unit = UnitOr(s, unit);
  if (unit < 1 || unit > 5) return Fail("ZySeries_BarCount", "PUnits out of range (Year - Day)");
  // The call below uses Zypevent_Guard directly, because Guard would set a ValueError on failure,
  // and Python raises a SystemError when a function returns a value while an error is set.
  long count = 0;
  // A caught failure is reported and answered as -1, not raised.
  if (!Zypevent_Guard(L"ZySeries_BarCount", [&] { count = s->GetBarCount(unit); })) count = -1;
  return PyLong_FromLong(count);
}

PyObject* ZySeries_GetParam_i(PyObject*, PyObject* args, PyObject*) {
  if (!NeedStack()) return nullptr;
  long long h = 0;
  const char* name = nullptr;
  if (!ParseList(args, "Ls:ZySeries_GetParam_i", "ZySeries_GetParam_i", &h, &name))
    return nullptr;
  GraphDSeries* s = SeriesOf(h);
  if (!s) return Fail("ZySeries_GetParam_i", "Invalid handle");
  long long v = 0;
  // The widened name is a temporary that lives until the call has returned, which is long enough
  // for c_str() to be used by the series but not to be kept by it.
  if (!Guard("ZySeries_GetParam_i", [&] { v = s->GetParam_i(Wide(name).c_str()); })) return nullptr;
  // Only the exact marker counts as missing here, whereas GetValue_i also treats anything below it
  // as missing. A parameter without a value is an error; a value read would answer None.
  if (v == kNoInt) return Fail("ZySeries.GetParam_i() Invalid DSeries value");
  return PyLong_FromLongLong(v);
}

PyObject* ZySeries_GetParam_d(PyObject*, PyObject* args, PyObject*) {
  if (!NeedStack()) return nullptr;
  long long h = 0;
  const char* name = nullptr;
  if (!ParseList(args, "Ls:ZySeries_GetParam_d", "ZySeries_GetParam_d", &h, &name))
    return nullptr;
  GraphDSeries* s = SeriesOf(h);
  if (!s) return Fail("ZySeries_GetParam_d", "Invalid handle");
  double v = 0;
  if (!Guard("ZySeries_GetParam_d", [&] { v = s->GetParam_d(Wide(name).c_str()); })) return nullptr;
  // The comparison is strict: -1e301 is refused, while -9.9999999e300 itself is still returned as
  // a number.
  if (v < kNoDouble) return Fail("ZySeries.GetParam_d() Invalid DSeries value");
  return PyFloat_FromDouble(v);
}

PyObject* ZySeries_SetParam_i(PyObject*, PyObject* args, PyObject*) {
  if (!NeedStack()) return nullptr;
  long long h = 0;
  const char* name = nullptr;
  int value = 0;
  if (!ParseList(args, "Lsi:ZySeries_SetParam_i", "ZySeries_SetParam_i", &h, &name,
               &value))
    return nullptr;
  GraphDSeries* s = SeriesOf(h);
  if (!s) return Fail("ZySeries_SetParam_i", "Invalid handle");
  std::int32_t r = 0;
  if (!Guard("ZySeries_SetParam_i", [&] { r = s->SetParam_i(Wide(name).c_str(), value); })) return nullptr;
  // The series shows that it took the value by answering the same number. Setting 5 and getting 5
  // returns 5 to the script; any other answer becomes a ValueError.
  if (r != value) return Fail("ZySeries.SetParam_i() Invalid DSeries parameter");
  return PyLong_FromLong(r);
}

namespace {
// The four arguments of a value read ("Lsii") taken straight from the tuple when they are plain
// ints in range and a str without NULs, as the format takes them; false for anything else, which
// the format then converts or refuses as it always has. Scripts read values in their inner loops,
// where the format's parse cost more than the read.
bool PlainValueArgs(PyObject* args, long long& h, const char*& name, int& unit, int& offset) {
  // The item macros below do no checking of their own, so type and size have to be settled first.
  if (!PyTuple_CheckExact(args) || PyTuple_GET_SIZE(args) != 4) return false;
  PyObject* handle = PyTuple_GET_ITEM(args, 0);
  PyObject* text = PyTuple_GET_ITEM(args, 1);
  PyObject* ints[2] = {PyTuple_GET_ITEM(args, 2), PyTuple_GET_ITEM(args, 3)};
  // CheckExact also turns away subclasses. True, for one, is a bool and not a plain int, and is
  // left to the format's parse, which takes it as 1.
  if (!PyLong_CheckExact(handle) || !PyUnicode_CheckExact(text) || !PyLong_CheckExact(ints[0]) ||
      !PyLong_CheckExact(ints[1]))
    return false;
  int overflow = 0;
  // This form reports a number that does not fit through overflow and raises nothing, so there is
  // no Python error to clear before returning false.
  const long long hv = PyLong_AsLongLongAndOverflow(handle, &overflow);
  if (overflow) return false;
  long iv[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    iv[i] = PyLong_AsLongAndOverflow(ints[i], &overflow);
    // A long may be wider than an int. With a 64-bit long, 3000000000 converts without overflow
    // but would be cut by the cast below; the test sends it to the format's parse, which refuses
    // it.
    if (overflow || iv[i] < INT_MIN || iv[i] > INT_MAX) return false;
  }
  Py_ssize_t size = 0;
  // The UTF-8 text is cached inside the str object, so name stays valid as long as the argument
  // tuple holds that object, and nothing is to be freed.
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (!utf8) {
    // A str with a lone surrogate has no UTF-8 form and raises here. The error is cleared so that
    // the second parse starts without one pending.
    PyErr_Clear();
    return false;
  }
  // A NUL inside the text makes the two lengths differ: for "Cl\0se" strlen gives 2 and size is 5.
  // Without this test the series would be asked for "Cl".
  if (std::strlen(utf8) != static_cast<std::size_t>(size)) return false;
  // The results are written only after all checks have passed, so a false answer leaves the
  // caller's variables as they were for the second parse.
  h = hv;
  name = utf8;
  unit = static_cast<int>(iv[0]);
  offset = static_cast<int>(iv[1]);
  return true;
}

// The common head of the three value functions: parse, resolve, default the unit, refuse a
// negative offset; the series is not asked before all of it passed.
GraphDSeries* ValueArgs(PyObject* args, const char* format, const char* qname, const char* handleText,
                        const char*& name, int& unit, int& offset) {
  long long h = 0;
  // ParseList runs only when the quick path declined, and it sets the error if it fails too. The
  // format has to be "Lsii" plus the name, to match the order PlainValueArgs reads.
  if (!PlainValueArgs(args, h, name, unit, offset) && !ParseList(args, format, qname, &h, &name, &unit, &offset))
    return nullptr;
  // The value functions have no NeedStack test. Outside a run no series is found, so the script
  // gets the handle text and not the one about a null pointer.
  GraphDSeries* s = SeriesOf(h);
  if (!s) {
    Fail(qname, handleText);
    return nullptr;
  }
  unit = UnitOr(s, unit);
  // Offset 0 is allowed, and larger numbers reach further back; -1 is refused. The series decides
  // what an offset beyond its data gives.
  if (offset < 0) {
    Fail(qname, "Only backwards offsets allowed");
    return nullptr;
  }
  return s;
}
}  // namespace

PyObject* ZySeries_GetValue_d(PyObject*, PyObject* args, PyObject*) {
  const char* name = nullptr;
  int unit = 0, offset = 0;
  GraphDSeries* s = ValueArgs(args, "Lsii:ZySeries_GetValue_d", "ZySeries_GetValue_d", "Invalid handle", name, unit,
                              offset);
  if (!s) return nullptr;
  double v = 0;
  // WideTmp's buffer is used up within this one call, so sharing it between calls does no harm.
  if (!GuardW(L"ZySeries_GetValue_d", "ZySeries_GetValue_d", [&] { v = s->GetValue_d(WideTmp(name), unit, offset); }))
    return nullptr;
  // A missing value is None and not an error, so a script can test for it in a loop without
  // catching exceptions. NaN compares false and goes back as a float.
  if (v < kNoDouble) Py_RETURN_NONE;
  return PyFloat_FromDouble(v);
}

PyObject* ZySeries_GetValue_i(PyObject*, PyObject* args, PyObject*) {
  const char* name = nullptr;
  int unit = 0, offset = 0;
  GraphDSeries* s = ValueArgs(args, "Lsii:ZySeries_GetValue_i", "ZySeries_GetValue_i", "Invalid DSeries handle",
                              name, unit, offset);
  if (!s) return nullptr;
  long long v = 0;
  if (!GuardW(L"ZySeries_GetValue_i", "ZySeries_GetValue_i", [&] { v = s->GetValue_i(WideTmp(name), unit, offset); }))
    return nullptr;
  // Uses <= where GetParam_i uses ==, so a 64-bit result below -2147483648 reads as None too.
  if (v <= kNoInt) Py_RETURN_NONE;
  return PyLong_FromLongLong(v);
}

PyObject* ZySeries_GetValue_dt(PyObject*, PyObject* args, PyObject*) {
  const char* name = nullptr;
  int unit = 0, offset = 0;
  GraphDSeries* s = ValueArgs(args, "Lsii:ZySeries_GetValue_dt", "ZySeries_GetValue_dt", "Invalid DSeries handle",
                              name, unit, offset);
  if (!s) return nullptr;
  double v = 0;
  if (!Guard("ZySeries_GetValue_dt", [&] { v = s->GetValue_dt(Wide(name).c_str(), unit, offset); })) return nullptr;
  // Written as !(v > 0) so that NaN also becomes 0; a test for v <= 0 would let it through to the
  // date conversion.
  if (!(v > 0)) v = 0;  // no value (or a negative date) reads as the day-zero date
  return DateTime(v);
}

PyObject* ZySeries_GetObject(PyObject*, PyObject* args, PyObject*) {
  long long h = 0, ref = 0;
  const char *type = nullptr, *verb = nullptr;
  int unit = 0;
  // The order is handle, type, unit, reference, verb, and the format and the pointers have to stay
  // in step with it.
  if (!ParseList(args, "LsiLs:ZySeries_GetObject", "ZySeries_GetObject", &h, &type,
               &unit, &ref, &verb))
    return nullptr;
  GraphDSeries* s = SeriesOf(h);
  if (!s) return Fail("ZySeries_GetObject", "Invalid handle");
  unit = UnitOr(s, unit);
  long long ob = 0;
  // Type and verb are two texts in one call, so both go through Wide; WideTmp would give the same
  // buffer for both.
  if (!Guard("ZySeries_GetObject",
             [&] { ob = s->GetObject(Wide(type).c_str(), unit, ref, Wide(verb).c_str()); }))
    return nullptr;
  // The answer is passed on as it is, with no marker test, so a result of 0 reaches the script as
  // 0 and not as None or an error.
  return PyLong_FromLongLong(ob);
}

PyObject* ZySeries_SetConfig_i(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  const char* name = nullptr;
  int value = 0;
  if (!ParseList(args, "Lsi:ZySeries_SetConfig_i", "ZySeries_SetConfig_i", &h, &name,
               &value))
    return nullptr;
  GraphDSeries* s = SeriesOf(h);
  if (!s) return Fail("ZySeries_SetConfig_i", "Invalid DSeries handle");
  std::int32_t r = 0;
  // The event carries the name with _i and the script's error text the name without it, which is
  // why GuardAs is used here in place of Guard.
  if (!GuardAs(L"ZySeries_SetConfig_i", "ZySeries_SetConfig() Vantelo exception",
               [&] { r = s->SetConfig_i(Wide(name).c_str(), value); }))
    return nullptr;
  // The result is a float, so an answer of 3 reads as 3.0 in the script. It is not compared with
  // the value that was set, unlike in SetParam_i.
  return PyFloat_FromDouble(static_cast<double>(r));
}

namespace {
// The advisor series a handle names; null with the handle or class text.
GraphDSeriesQVA* AdvisorOf(long long h, const char* qname, const char* handleText, const char* classText) {
  // The two failures are kept apart: handleText when the id names no series, classText when it
  // names one of another class. In both cases the error is already set when null comes back, so
  // callers just return.
  GraphDSeries* s = SeriesOf(h);
  if (!s) {
    Fail(qname, handleText);
    return nullptr;
  }
  auto* qva = dynamic_cast<GraphDSeriesQVA*>(s);
  if (!qva) Fail(qname, classText);
  return qva;
}
}  // namespace

PyObject* ZySeries_PYCB_SetShadeBar(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int unit = 0, offset = 0, type = 0, value = 0;
  if (!ParseList(args, "Liiii:ZySeries_PYCB_SetShadeBar", "ZySeries_PYCB_SetShadeBar", &h,
               &unit, &offset, &type, &value))
    return nullptr;
  GraphDSeriesQVA* qva =
      AdvisorOf(h, "ZySeries_PYCB_SetShadeBar", "Invalid DSeries handle", "Invalid DSeriesCTA object");
  if (!qva) return nullptr;
  long r = 0;
  // Unit and offset go to the series as given: there is no default for 0 and no refusal of a
  // negative offset as in the value functions. GuardPending is not given the narrow name for the
  // error, so the ValueError is set here when it answers false.
  if (!GuardPending(L"ZySeries_PYCB_SetShadeBar", [&] { r = qva->PYCB_ShadeBarUpdate(unit, offset, type, value); }))
    return Fail("ZySeries_PYCB_SetShadeBar", "Vantelo exception");
  return PyLong_FromLong(r);
}

PyObject* ZySeries_PYCB_ShadeBarClear(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int unit = 0;
  if (!ParseList(args, "Li:ZySeries_PYCB_ShadeBarClear", "ZySeries_PYCB_ShadeBarClear", &h,
               &unit))
    return nullptr;
  GraphDSeriesQVA* qva =
      AdvisorOf(h, "ZySeries_PYCB_ShadeBarClear", "Invalid DSeries handle", "Invalid DSeriesCTA object");
  if (!qva) return nullptr;
  if (!Guard("ZySeries_PYCB_ShadeBarClear", [&] { qva->PYCB_ShadeBarClear(unit); })) return nullptr;
  // The series gives no result to pass on, so 0 only says that the call ended without an event.
  return PyLong_FromLong(0);
}

PyObject* ZySeries_EA_GetShadeBar(PyObject*, PyObject* args, PyObject*) {
  long long h = 0;
  int unit = 0, offset = 0, type = 0;
  if (!ParseList(args, "Liii:ZySeries_EA_GetShadeBar", "ZySeries_EA_GetShadeBar", &h,
               &unit, &offset, &type))
    return nullptr;
  GraphDSeriesQVA* qva = AdvisorOf(h, "ZySeries_EA_GetShadeBar", "Invalid handle", "Invalid CTA series object");
  if (!qva) return nullptr;
  long r = 0;
  // Reads through PYCB_ShadeBarSelect, with unit and offset passed as given, as in the setter.
  if (!GuardPending(L"ZySeries_EA_GetShadeBar", [&] { r = qva->PYCB_ShadeBarSelect(unit, offset, type); }))
    return Fail("ZySeries_EA_GetShadeBar", "Vantelo exception");
  return PyLong_FromLong(r);
}

namespace {
template <typename... A>
GraphDSeries* EnvarArgs(PyObject* args, const char* format, const char* qname, const char*& name, A*... more) {
  // The format has to begin with "Ls" for handle and name; the pointers in more follow for the
  // letters after that, for example "Lsi" with &value. Null always comes with an error set, either
  // by ParseList or by the handle test.
  long long h = 0;
  if (!ParseList(args, format, qname, &h, &name, more...)) return nullptr;
  GraphDSeries* s = SeriesOf(h);
  if (!s) Fail(qname, "Invalid handle");
  return s;
}
}  // namespace

PyObject* ZySeries_Getenvar_i(PyObject*, PyObject* args, PyObject*) {
  const char* name = nullptr;
  GraphDSeries* s = EnvarArgs(args, "Ls:ZySeries_Getenvar_i", "ZySeries_Getenvar_i", name);
  if (!s) return nullptr;
  // Names are compared without regard to case, so "painteod" works too. The test comes before the
  // guard: an unknown name is the script's mistake and raises a ValueError without reporting an
  // event.
  if (!SameNoCase(Wide(name), L"PaintEoD")) return Fail("ZySeries_Getenvar_i", "Unknown environment variable");
  long r = 0;
  if (!Guard("ZySeries_Getenvar_i", [&] { r = s->PYCB_GetPaintEoD(); })) return nullptr;
  return PyLong_FromLong(r);
}

PyObject* ZySeries_Getenvar_s(PyObject*, PyObject* args, PyObject*) {
  const char* name = nullptr;
  GraphDSeries* s = EnvarArgs(args, "Ls:ZySeries_Getenvar_s", "ZySeries_Getenvar_s", name);
  if (!s) return nullptr;
  if (!SameNoCase(Wide(name), L"PUnits")) return Fail("ZySeries_Getenvar_s", "Unknown environment variable");
  return PyUnicode_FromString("Unknown");
}

PyObject* ZySeries_Setenvar_i(PyObject*, PyObject* args, PyObject*) {
  const char* name = nullptr;
  int value = 0;
  GraphDSeries* s = EnvarArgs(args, "Lsi:ZySeries_Setenvar_i", "ZySeries_Setenvar_i", name, &value);
  if (!s) return nullptr;
  if (!SameNoCase(Wide(name), L"PaintEoD")) return Fail("ZySeries_Setenvar_i", "Unknown environment variable");
  if (!Guard("ZySeries_Setenvar_i", [&] { s->PYCB_VisualsEoD(value); })) return nullptr;
  // Answers the number the script gave, not one read back from the series.
  return PyLong_FromLong(value);
}

PyObject* ZySeries_Setenvar_s(PyObject*, PyObject* args, PyObject*) {
  const char *name = nullptr, *text = nullptr;
  GraphDSeries* s = EnvarArgs(args, "Lss:ZySeries_Setenvar_s", "ZySeries_Setenvar_s", name, &text);
  if (!s) return nullptr;
  if (!SameNoCase(Wide(name), L"Summary")) return Fail("ZySeries_Setenvar_s", "Unknown environment variable");
  // SetSeriesSummary throws an event when the series has no properties; the guard turns that into
  // a ValueError, so the function must not be called here without it.
  if (!Guard("ZySeries_Setenvar_s", [&] { SetSeriesSummary(*s, Wide(text)); })) return nullptr;
  return PyLong_FromLong(0);
}

// The summary text is kept with the series' own properties, so it is stored with the chart.
void SetSeriesSummary(GraphDSeries& series, const std::wstring& text) {
  // Has to be a reference: the item must be declared in the series' own field, not in a copy.
  QevmsgField& props = series.r_DSeriesProps();
  // Throws and does not answer a failure, so a caller needs a guard around it. The event names the
  // series by its tag.
  if (!props.IsField())
    throw Zypevent::MakeEvent(1)->Module_(L"ZySeries_Setenvar_s")->Message(L"DSeries [%s] keeps no properties",
                                                                          series.GetTag().c_str());
  props.DeclareItem(L"Summary", QevmsgData(text), 1);
}

std::wstring SeriesSummary(GraphDSeries& series) {
  QevmsgField item = series.r_DSeriesProps().SelectItem(L"Summary");
  // The field is tested before its data is read, and the data's type before its text, so a missing
  // or non-text item gives an empty string.
  return item.IsField() && item.c_data().IsText() ? std::wstring(item.c_data().c_wstr()) : std::wstring();
}

// --- ZySeriesob ---------------------------------------------------------------------------------

namespace {
// The common path of the six pattern object functions: parse, resolve the handle, widen the name,
// run work inside the guard. The work makes the Python result itself, and the caller returns it
// unchanged.
template <typename Work>
PyObject* Seriesob(PyObject* args, const char* format, Work&& work) {
  // The function's name is cut from the format: in "Ls:ZySeriesob_GetValue_d" the first three
  // characters are skipped. A format with more letters before the colon would need another offset.
  const char* qname = format + 3;  // after "Ls:"
  long long h = 0;
  const char* verb = nullptr;
  if (!ParseList(args, format, qname, &h, &verb)) return nullptr;
  GraphsvrDSeriesob* ob = SeriesobOf(h);
  if (!ob) return Fail(qname, "Invalid handle");
  const std::wstring name = Wide(verb);
  PyObject* result = nullptr;
  bool failed = false;
  // Two kinds of failure meet here. An event makes Guard set the error and answer false. A refusal
  // by the work is no event: it has already set its own ValueError and raised the failed flag, and
  // that error must be left as it is.
  if (!Guard(qname, [&] { result = work(*ob, name, failed); })) return nullptr;
  if (failed) return nullptr;
  return result;
}
}  // namespace

PyObject* ZySeriesob_GetValue_d(PyObject*, PyObject* args, PyObject*) {
  return Seriesob(args, "Ls:ZySeriesob_GetValue_d", [](GraphsvrDSeriesob& ob, const std::wstring& n, bool&) {
    const double v = ob.GetValue_d(n);
    // None is returned as a counted reference like any other result, hence Py_NewRef; without it
    // the caller would release a reference nobody took.
    return v < kNoDouble ? Py_NewRef(Py_None) : PyFloat_FromDouble(v);
  });
}

PyObject* ZySeriesob_GetValue_i(PyObject*, PyObject* args, PyObject*) {
  return Seriesob(args, "Ls:ZySeriesob_GetValue_i", [](GraphsvrDSeriesob& ob, const std::wstring& n, bool&) {
    const long long v = ob.GetValue_i(n);
    return v <= kNoInt ? Py_NewRef(Py_None) : PyLong_FromLongLong(v);
  });
}

PyObject* ZySeriesob_GetValue_b(PyObject*, PyObject* args, PyObject*) {
  return Seriesob(args, "Ls:ZySeriesob_GetValue_b", [](GraphsvrDSeriesob& ob, const std::wstring& n, bool&) {
    // The answer stays a number, so a script gets an int such as 0 or 1 and not a Python bool.
    const long long v = ob.GetValue_b(n);
    return v <= kNoInt ? Py_NewRef(Py_None) : PyLong_FromLongLong(v);
  });
}

PyObject* ZySeriesob_GetValue_s(PyObject*, PyObject* args, PyObject*) {
  return Seriesob(args, "Ls:ZySeriesob_GetValue_s", [](GraphsvrDSeriesob& ob, const std::wstring& n, bool&) {
    const std::wstring v = ob.GetValue_s(n);
    // An empty text reads as None, so a script cannot tell a text that is empty from one the
    // object does not have.
    return v.empty() ? Py_NewRef(Py_None) : Text(v);
  });
}

PyObject* ZySeriesob_GetParam_d(PyObject*, PyObject* args, PyObject*) {
  // The value functions leave this test out and answer "Invalid handle" outside a run. Here the
  // missing stack is reported first, before the arguments are looked at.
  if (!NeedStack()) return nullptr;
  return Seriesob(args, "Ls:ZySeriesob_GetParam_d", [](GraphsvrDSeriesob& ob, const std::wstring& n, bool& failed) {
    const double v = ob.GetParam_d(n);
    if (v < kNoDouble) {
      failed = true;
      return Fail("ZySeriesob.GetParam_d() Invalid DSeriesob value");
    }
    return PyFloat_FromDouble(v);
  });
}

PyObject* ZySeriesob_GetParam_i(PyObject*, PyObject* args, PyObject*) {
  // The same test as in GetParam_d but with its own error text, which is why RunningStack is asked
  // and not NeedStack.
  if (!RunningStack()) return Fail("Null Vantelo Stack pointer");
  return Seriesob(args, "Ls:ZySeriesob_GetParam_i", [](GraphsvrDSeriesob& ob, const std::wstring& n, bool& failed) {
    const long long v = ob.GetParam_i(n);
    // Only the exact marker is refused here; the value functions above use <= and answer None.
    if (v == kNoInt) {
      failed = true;
      return Fail("ZySeriesob.GetParam_i() Invalid DSeriesob value");
    }
    return PyLong_FromLongLong(v);
  });
}

}  // namespace zypy
