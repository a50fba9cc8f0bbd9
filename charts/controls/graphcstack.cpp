/*
 * Keeps a linked chain of chart panes and drives them as one, passing data set, period unit,
 * replay position, shading and paint state on to them, and holds the variables and handles scripts
 * work with. `chainAnchor` is some pane of the chain, not always its head, and `shownCharts` is
 * reordered from it when a pane is added or dropped. The stack deletes its panes itself but holds
 * counted references on the data set and cursor. A pane's handle has to be forgotten before the
 * pane is deleted. Live stacks are kept in one shared list, through which a series finds the stack
 * that shows it.
 */
#include "charts/controls/graphcstack.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cwctype>

#include "charts/model/graphformat.h"
#include "charts/model/graphsvrdseriesob.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/shownhandles.h"
#include "uihelpers/texthelpers.h"
#include "platform/text.h"

namespace {

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  return plat::iequals(a, b);
}

// Goes through uintptr_t so that the pointer is widened without a sign on a 32-bit build.
std::uint64_t AsParam(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

// --- handles ----------------------------------------------------------------------------------------

std::int64_t GraphCStackHandles::Issue(GraphObject* object, bool counted) {
  if (!object) return 0;
  // One object has one handle: asking again returns the first id, and the `counted` of the first
  // call stands.
  if (auto it = m_byObject.find(object); it != m_byObject.end()) return it->second;
  // Ids advance by an odd stride from an arbitrary base: they look nothing like addresses and
  // are never reused while the process lives.
  static std::atomic<std::int64_t> next{0x5A17000000001LL};
  // Relaxed order is enough, since the ids only have to differ.
  const std::int64_t id = next.fetch_add(0x9E37, std::memory_order_relaxed);
  // A counted entry keeps its object alive until ForgetHandle releases it. Uncounted entries rely
  // on their owner to call Forget in time.
  if (counted) object->AddRef();
  m_byId.emplace(id, Entry{object, counted});
  m_byObject.emplace(object, id);
  return id;
}

GraphObject* GraphCStackHandles::Find(std::int64_t handle) const {
  if (!handle) return nullptr;
  auto it = m_byId.find(handle);
  return it == m_byId.end() ? nullptr : it->second.object;
}

bool GraphCStackHandles::ForgetHandle(std::int64_t handle) {
  auto it = m_byId.find(handle);
  if (it == m_byId.end()) return false;
  // Copied because the erase destroys the entry. Both maps are cleaned before Release, which may
  // destroy the object: by then no lookup can reach it.
  const Entry e = it->second;
  m_byId.erase(it);
  m_byObject.erase(e.object);
  if (e.counted) e.object->Release();
  return true;
}

bool GraphCStackHandles::Forget(GraphObject* object) {
  auto it = m_byObject.find(object);
  return it != m_byObject.end() && ForgetHandle(it->second);
}

// Takes the first entry anew each time, as ForgetHandle erases it and a kept iterator would be
// invalid.
void GraphCStackHandles::Clear() {
  while (!m_byId.empty()) ForgetHandle(m_byId.begin()->first);
}

// --- construction ------------------------------------------------------------------------------------

namespace {
// The live stacks, so that a series can hand a script the handle of an object it found.
std::vector<GraphCStack*>& LiveStacks() {
  // A local static is built on first use, so it does not depend on the order in which other
  // statics are initialised.
  static std::vector<GraphCStack*> stacks;
  return stacks;
}
}  // namespace

GraphCStack::GraphCStack(GraphObject& root) {
  // The pattern series reach the handles of the stacks showing them through these.
  shownhandles::Install(&GraphCStack::IssueShownHandle, &GraphCStack::ShownObject);
  // Only saves reallocations; the chain may grow past ten panes.
  shownCharts.reserve(10);
  m_pParentObject = &root;
  LiveStacks().push_back(this);
}

GraphCStack::~GraphCStack() {
  // Leaves the shared list first, so that no series can ask a stack for a handle while it is being
  // taken down. The handle table is cleared last because removing the panes still uses it.
  std::erase(LiveStacks(), this);
  RemoveAllChartCtrl();
  // The member is null before Release runs, so code called from there does not see a dying cursor.
  if (cursor) std::exchange(cursor, nullptr)->Release();
  if (dataSet) std::exchange(dataSet, nullptr)->Release();
  m_handles.Clear();
}

// --- chain ------------------------------------------------------------------------------------------

ChartCtrl* GraphCStack::GetHeadChartCtrl() const {
  return chainAnchor ? chainAnchor->HeadChart() : nullptr;
}

ChartCtrl* GraphCStack::GetTailChartCtrl() const {
  // The anchor may sit anywhere in the chain, so the tail is found by walking on from it.
  ChartCtrl* c = chainAnchor;
  while (c && c->NextChart()) c = c->NextChart();
  return c;
}

bool GraphCStack::InChain(const ChartCtrl* ctrl) const {
  if (!ctrl) return false;
  for (ChartCtrl* c = GetHeadChartCtrl(); c; c = c->NextChart())
    if (c == ctrl) return true;
  return false;
}

// The first pane becomes the anchor; a later one is linked behind the tail. A pane already in the
// chain is not linked twice but still gets the data set and paint state. Null changes nothing, and
// the anchor is returned either way.
ChartCtrl* GraphCStack::AddTailChartCtrl(ChartCtrl* ctrl) {
  if (!ctrl) return chainAnchor;
  if (!chainAnchor)
    chainAnchor = ctrl;
  else if (!InChain(ctrl))
    ctrl->LinkChart(GetTailChartCtrl(), nullptr);
  ChartCtrl_Reorder(shownCharts, chainAnchor);
  // A pane that joins late gets the data set the others received in LatchOHLCvsDSet.
  if (dataSet && ctrl->GetGraphForm()) ctrl->GetGraphForm()->LatchOHLCvsDSet(dataSet);
  if (m_pParentObject) m_pParentObject->SetRecalcMask(0x20000000, 0);
  ctrl->SetPaintState(GetPaintState(0xFFFFFFFF), 0);
  return chainAnchor;
}

ChartCtrl* GraphCStack::DropChartCtrl(ChartCtrl* ctrl, QevmsgField* parentNode) {
  if (!ctrl || !InChain(ctrl)) return nullptr;  // only what the stack owns is deleted
  // The anchor must leave the pane before it is deleted, or the rest of the chain could no longer
  // be reached. With panes A, B, C and the anchor on B it moves to C; dropping the only pane
  // leaves it null.
  if (ctrl == chainAnchor) chainAnchor = ctrl->NextChart() ? ctrl->NextChart() : ctrl->PrevChart();
  m_handles.Forget(ctrl);
  // A field of its own, because the pane's member goes with the pane.
  QevmsgField node(ctrl->r_GridProps());
  delete ctrl;  // unlinks it from the chain
  // The pane's node goes from the tree it was declared in (the given parent's, normally).
  if (node.IsField()) {
    if (parentNode && parentNode->IsField()) {
      QevmsgDesc& desc = parentNode->r_Desc();
      for (std::uint32_t i = 0; i < desc.GetCount(); ++i)
        if (desc.GetAt(i).IsSame(node)) {
          desc.DeleteAt(i);
          break;
        }
    }
    if (node.IsField()) node.Drop();
  }
  ChartCtrl_Reorder(shownCharts, chainAnchor);
  if (m_pParentObject) m_pParentObject->SetRecalcMask(0x20000000, 0);
  // Null on every path, so a caller can assign the result to the pointer it passed in.
  return nullptr;
}

void GraphCStack::RemoveAllChartCtrl() {
  ChartCtrl* head = GetHeadChartCtrl();
  while (head) {
    // Read before the delete, which takes the link with it.
    ChartCtrl* next = head->NextChart();
    m_handles.Forget(head);
    delete head;
    head = next;
  }
  chainAnchor = nullptr;
  shownCharts.clear();
}

std::int64_t GraphCStack::ReorderChartCtrl() { return ChartCtrl_Reorder(shownCharts, chainAnchor); }

ChartCtrl* GraphCStack::FindChartCtrl(const wchar_t* name) const {
  if (!name) return nullptr;
  std::wstring want = name;
  // Both names lead to the one pane tagged "OHLCv"; case does not matter.
  if (SameNoCase(want, L"OHLCvs")) want = L"OHLCv";
  for (ChartCtrl* c = GetHeadChartCtrl(); c; c = c->NextChart())
    if (SameNoCase(c->GetUniqueTag(), want)) return c;
  return nullptr;
}

GraphForm* GraphCStack::FindGraphForm_(const wchar_t* name) {
  ChartCtrl* c = FindChartCtrl(name);
  return c ? c->GetGraphForm() : nullptr;
}

// The search starts behind `after`, so passing each result back in walks through all panes with
// one command id. Null starts at the head.
ChartCtrl* GraphCStack::FindNextChartCtrl(ChartCtrl* after, std::uint32_t commandId) const {
  ChartCtrl* c = after ? after->NextChart() : GetHeadChartCtrl();
  for (; c; c = c->NextChart())
    if (c->GetCommandId() == commandId) return c;
  return nullptr;
}

void GraphCStack::SwapPeriodUnits(EPUnits unit) {
  // Kept as well as passed on: PYCB_Rewind and PYCB_FastForward use it as their unit.
  periodUnit = unit;
  for (ChartCtrl* c : shownCharts) c->SetPUnits(static_cast<std::uint32_t>(unit));
}

// --- data set and cursor ----------------------------------------------------------------------------

GraphOHLCvsDSet* GraphCStack::LatchOHLCvsDSet(GraphOHLCvsDSet* set) {
  // The cursor was made from the old data set, so it goes before that set is released.
  if (cursor) std::exchange(cursor, nullptr)->Release();
  // Taken before the old reference is given up; otherwise latching the same set again could
  // destroy it in between.
  if (set) set->AddRef();
  if (dataSet) dataSet->Release();
  dataSet = set;
  ForEachChart([set](ChartCtrl* c) {
    if (GraphForm* f = c->GetGraphForm()) f->LatchOHLCvsDSet(set);
  });
  // A null set leaves the stack without a cursor, and the forms have been given null too.
  if (set) cursor = set->GraphOHLCvsCursFactory();
  return set;
}

// Makes the cursor on demand when a data set is there. The caller gets a borrowed pointer, which
// the next LatchOHLCvsDSet releases.
GraphOHLCvsCurs* GraphCStack::GetOHLCvsCurs() {
  if (!cursor && dataSet) cursor = dataSet->GraphOHLCvsCursFactory();
  return cursor;
}

void GraphCStack::ResetStock(QevmsgField& node) {
  stockCode = node.c_name();
  // The name is declared as empty text when missing; a value that is not text also gives an empty
  // name.
  QevmsgField name = node.r_Attr().DeclareItem(L"DSetName", QevmsgData(L"", hvx::kWText2), 0);
  const QevmsgData& v = name.c_data();
  dataSetName = v.IsText() ? std::wstring(v.c_wstr(), v.c_wlen()) : std::wstring();
}

const wchar_t* GraphCStack::CategoryType() const {
  if (dataKind == 1 && category == 3) return L"OHLCv";
  if (dataKind == 1 && category == 2) return L"OHLCvs";
  return L"Unknown";
}

// --- script variables -------------------------------------------------------------------------------

std::int32_t GraphCStack::Declvar_i(const std::wstring& name, std::int32_t value, int overwrite) {
  // The first declaration sets the value; later ones keep it unless `overwrite` is given, so a
  // script can repeat its declarations on each run. After Declvar_i("n",5,0) and Setvar_i("n",7),
  // Declvar_i("n",5,0) returns 7, and with overwrite 1 it returns 5.
  auto [it, made] = intVars.emplace(name, value);
  if (made) return value;
  if (overwrite) it->second = value;
  PythonDebugMsg(L"CStack.Declvar_i('%s',%i,%i)=%i\n\r", name.c_str(), value, overwrite, it->second);
  return it->second;
}

// Kept apart from the integers: one name can exist in both maps with unrelated values.
double GraphCStack::Declvar_d(const std::wstring& name, double value, int overwrite) {
  auto [it, made] = doubleVars.emplace(name, value);
  if (made) return value;
  if (overwrite) it->second = value;
  PythonDebugMsg(L"CStack.Declvar_d('%s',%f,%i)=%f\n\r", name.c_str(), value, overwrite, it->second);
  return it->second;
}

std::int32_t GraphCStack::Getvar_i(const std::wstring& name) {
  // An undeclared name raises an event instead of reading as 0. The lines after the test rely on
  // Throw not coming back, since `it` would be the end iterator.
  auto it = intVars.find(name);
  if (it == intVars.end())
    Zypevent::MakeEvent(1)
        ->Module_(L"GraphCStack::Getvar_i")
        ->Message(L"Integer variable [%s] has not been declared", name.c_str())
        ->Throw();
  PythonDebugMsg(L"CStack.Getvar_i('%s')=%i\n\r", name.c_str(), it->second);
  return it->second;
}

double GraphCStack::Getvar_d(const std::wstring& name) {
  auto it = doubleVars.find(name);
  if (it == doubleVars.end())
    Zypevent::MakeEvent(1)
        ->Module_(L"GraphCStack::Getvar_d")
        ->Message(L"Double variable [%s] has not been declared", name.c_str())
        ->Throw();
  PythonDebugMsg(L"CStack.Getvar_d('%s')=%f\n\r", name.c_str(), it->second);
  return it->second;
}

std::int32_t GraphCStack::Setvar_i(const std::wstring& name, std::int32_t value) {
  // Only declared variables can be set, so a misspelt name raises an event rather than creating a
  // second variable.
  auto it = intVars.find(name);
  if (it == intVars.end())
    Zypevent::MakeEvent(1)
        ->Module_(L"GraphCStack::Setvar_i")
        ->Message(L"Integer variable [%s] has not been declared", name.c_str())
        ->Throw();
  PythonDebugMsg(L"CStack.Setvar_i('%s',%i)=%i\n\r", name.c_str(), value, it->second);
  return it->second = value;
}

double GraphCStack::Setvar_d(const std::wstring& name, double value) {
  auto it = doubleVars.find(name);
  if (it == doubleVars.end())
    Zypevent::MakeEvent(1)
        ->Module_(L"GraphCStack::Setvar_d")
        ->Message(L"Double variable [%s] has not been declared", name.c_str())
        ->Throw();
  PythonDebugMsg(L"CStack.Setvar_d('%s',%f)=%f\n\r", name.c_str(), value, it->second);
  return it->second = value;
}

std::uint64_t GraphCStack::ClearAllvars() {
  // Counted before the maps are emptied; the caller gets the number of variables dropped.
  const std::uint64_t n = intVars.size() + doubleVars.size();
  intVars.clear();
  doubleVars.clear();
  return n;
}

// --- environment ------------------------------------------------------------------------------------

double GraphCStack::EnvironmentValue(const std::wstring& verb, bool& known) {
  // `known` tells an unknown verb from a real value of 0.0, as both return zero.
  known = true;
  if (SameNoCase(verb, L"ModelBegin")) {
    const double v = advisorStart.Get();
    // A negative start reads as 0.
    return v < 0 ? 0.0 : v;
  }
  if (SameNoCase(verb, L"ModelEnd")) {
    const double v = advisorStop.Get();
    // A stop of 0 or less means no fixed end: the stack's clock is returned, so the value moves on
    // between calls.
    return v <= 0 ? m_clock() : v;
  }
  known = false;
  return 0.0;
}

double GraphCStack::Getenvar_d(const std::wstring& verb) {
  bool known = false;
  const double v = EnvironmentValue(verb, known);
  if (!known) {
    PythonDebugMsg(L"CStack.Getenvar_d('%s')=Unknown Verb error\n\r", verb.c_str());
    return 0.0;
  }
  PythonDebugMsg(L"CStack.Getenvar_d('%s')=%f\n\r", verb.c_str(), v);
  return v;
}

double GraphCStack::Getenvar_dt(const std::wstring& verb) {
  bool known = false;
  const double v = EnvironmentValue(verb, known);
  if (!known) {
    PythonDebugMsg(L"CStack.Getenvar_dt('%s')=Unknown Verb error\n\r", verb.c_str());
    return 0.0;
  }
  // The date is formatted only when the stack or its root is tracing. The parent is tested before
  // the root is asked for.
  if (GetPythonDebug() || (m_pParentObject && GetRootObject()->GetPythonDebug())) {
    const std::wstring when = COleTime_Format(COleDateTime(v), L"%Y-%m-%d %H:%M:%S");
    PythonDebugMsg(L"CStack.Getenvar_dt('%s')=%s\n\r", verb.c_str(), when.c_str());
  }
  return v;
}

void GraphCStack::ClearEnvironmentals() {
  environmentText.clear();
  comments.clear();
  ForEachChart([](ChartCtrl* c) { c->environmentText.clear(); });
}

// --- handles ----------------------------------------------------------------------------------------

std::int64_t GraphCStack::HandleOf(GraphObject* object) {
  if (!object) return 0;
  // Only a pane of this chain gets a handle. It is uncounted because the stack deletes its panes
  // itself and forgets the handle first.
  if (auto* c = dynamic_cast<ChartCtrl*>(object)) return InChain(c) ? m_handles.Issue(c, false) : 0;
  // Other objects are counted and live at least as long as their handle. The stack does not count
  // itself: a reference held by its own table would keep it from being released.
  return m_handles.Issue(object, object != this);
}

// The handle comes from the table of the first live stack that shows the series, and 0 means no
// stack does. ShownObject has to search the same way to find it again.
std::int64_t GraphCStack::IssueShownHandle(const GraphDSeries* series, GraphObject* object) {
  if (!series || !object) return 0;
  for (GraphCStack* s : LiveStacks())
    if (s->SeriesShown(series)) return s->HandleOf(object);
  return 0;
}

GraphObject* GraphCStack::ShownObject(const GraphDSeries* series, std::int64_t handle) {
  if (!series || !handle) return nullptr;
  for (GraphCStack* s : LiveStacks())
    if (s->SeriesShown(series)) return s->m_handles.Find(handle);
  return nullptr;
}

bool GraphCStack::SeriesShown(const GraphDSeries* series) const {
  for (ChartCtrl* c = GetHeadChartCtrl(); c; c = c->NextChart()) {
    GraphForm* f = c->GetGraphForm();
    if (!f) continue;
    for (auto pos = f->EnumDSeries(); pos;)
      if (f->GetNextDSeries(pos) == series) return true;
  }
  return false;
}

ChartCtrl* GraphCStack::Handle2Chart(std::int64_t handle) {
  auto* c = dynamic_cast<ChartCtrl*>(m_handles.Find(handle));
  // The cast turns away handles of other objects, for which the script gets null.
  return c && InChain(c) ? c : nullptr;
}

GraphDSeries* GraphCStack::Handle2DSeries(std::int64_t handle) {
  auto* s = dynamic_cast<GraphDSeries*>(m_handles.Find(handle));
  if (!s) return nullptr;
  if (SeriesShown(s)) return s;
  // The table's reference is released here and may have been the last one, so `s` must not be used
  // after this line.
  m_handles.ForgetHandle(handle);  // dropped from its pane: the handle dies with it
  return nullptr;
}

GraphsvrDSeriesob* GraphCStack::Handle2DSeriesob(std::int64_t handle) {
  return dynamic_cast<GraphsvrDSeriesob*>(m_handles.Find(handle));
}

// --- chart creation for scripts ---------------------------------------------------------------------

std::uint32_t GraphCStack::StackSink() {
  // Looked up on first need and then kept. A result of 0 is not kept, so a sink registered later
  // is still found.
  if (!stackSink) stackSink = LookupTargetSink(L"ChartStack_Sink");
  return stackSink;
}

void GraphCStack::PostRequest(const wchar_t* item, const std::wstring& value) {
  const std::uint32_t sink = StackSink();
  // With nobody listening the request is dropped without an error.
  if (!sink) return;
  QevmsgField tree(L"ChartCtrl");
  tree.DeclareItem(item, QevmsgData(value, hvx::kWText2), 1);
  // The stack's address goes along as a plain number to tell the receiver which stack asks; it
  // holds no reference.
  PostZypeerSnc(sink, CSTK_REQUEST, tree, AsParam(this), 0);
}

// Makes a pane only when none of that name exists; for an existing one it returns null, and the
// caller finds it with FindChartCtrl.
ChartCtrl* GraphCStack::PYCB_CreateChartCtrl(const wchar_t* type) {
  if (!type || FindChartCtrl(type)) return nullptr;
  if (m_pOwner) {
    ChartCtrl* made = m_pOwner->CreateChartCtrl(*this, type);
    // The owner's pointer is returned only when it is in the chain; otherwise the pane is looked
    // up by name, which may give null.
    return InChain(made) ? made : FindChartCtrl(type);
  }
  // No owner to ask directly: the tab listening on the sink makes it later.
  PostRequest(L"CreateChartCtrl", type);
  // The posted request is carried out later, so null here does not mean that it failed.
  return FindChartCtrl(type);
}

ChartCtrl* GraphCStack::PYCB_EnableChartCtrl(ChartCtrl* ctrl) {
  if (!ctrl || ctrl->IsObjectEoD()) return ctrl;
  // Set before the pane is asked for, so the flag is already there when it gets shown.
  ctrl->r_StateFlags() = static_cast<std::int32_t>(ctrl->StateFlags() | GOBJ_EAPREREQ);
  if (m_pOwner)
    m_pOwner->ShowChartCtrl(*this, ctrl);
  else
    PostRequest(L"PYCB_ChartCtrlEoD", ctrl->GetChartType());
  return ctrl;
}

// --- replay -----------------------------------------------------------------------------------------

std::int32_t GraphCStack::PYCB_Rewind() {
  // Only panes that are switched on are rewound. The result is that of the stack's own cursor, 0
  // without one.
  ForEachChart([this](ChartCtrl* c) {
    if (c->IsObjectEoD()) c->PYCB_Rewind(periodUnit);
  });
  return cursor ? static_cast<std::int32_t>(cursor->PYCB_Rewind(periodUnit)) : 0;
}

std::int32_t GraphCStack::PYCB_FastForward() {
  ForEachChart([this](ChartCtrl* c) {
    if (c->IsObjectEoD()) c->PYCB_FastForward(periodUnit);
  });
  return cursor ? static_cast<std::int32_t>(cursor->PYCB_FastForward(periodUnit)) : 0;
}

std::int32_t GraphCStack::PYCB_Step(EPUnits unit, std::int32_t count) {
  // Steps every pane, hidden ones too, unlike the rewind and fast forward.
  ForEachChart([&](ChartCtrl* c) { c->PYCB_Step(unit, count); });
  return cursor ? cursor->PYCB_Step(unit, count) : 0;
}

double GraphCStack::PYCB_SetCursorPos(double date, EPUnits unit) {
  ForEachChart([&](ChartCtrl* c) { c->PYCB_SetCursorPos(date, unit); });
  // Goes through GetOHLCvsCurs, so a missing cursor is made first; without a data set the result
  // is 0.0.
  GraphOHLCvsCurs* cur = GetOHLCvsCurs();
  return cur ? cur->PYCB_SetCursorPos(date, unit) : 0.0;
}

double GraphCStack::PYCB_GetCursorPos() {
  GraphOHLCvsCurs* cur = GetOHLCvsCurs();
  return cur ? cur->PYCB_GetCursorPos() : 0.0;
}

std::int32_t GraphCStack::PYCB_ShadeBarClear(EPUnits unit) {
  ForEachChart([&](ChartCtrl* c) {
    // Hidden panes and panes without a form keep their shading; the other two shading calls apply
    // the same test.
    if (c->IsObjectEoD() && c->GetGraphForm()) c->GetGraphForm()->PYCB_ShadeBarClear(unit);
  });
  return 0;
}

std::uint32_t GraphCStack::PYCB_ShadeBarMask(EPUnits unit, std::uint32_t mask) {
  ForEachChart([&](ChartCtrl* c) {
    if (c->IsObjectEoD() && c->GetGraphForm()) c->GetGraphForm()->PYCB_ShadeBarMask(unit, mask);
  });
  return 0;
}

std::int32_t GraphCStack::PYCB_ShadeBarUpdate(EPUnits unit, std::int32_t offset, std::uint32_t type,
                                              std::int32_t value) {
  ForEachChart([&](ChartCtrl* c) {
    if (c->IsObjectEoD() && c->GetGraphForm())
      c->GetGraphForm()->PYCB_ShadeBarUpdate(unit, offset, static_cast<int>(type), value);
  });
  return 0;
}

int GraphCStack::PYCB_VisualsEoD(int on) {
  ForEachChart([on](ChartCtrl* c) { c->PYCB_VisualsEoD(on); });
  GraphObject::PYCB_VisualsEoD(on);
  // The paint bit has the opposite sense: switching on clears GPAINT_VISUALSOFF. The base version
  // is called on purpose of scope, as the stack's own SetPaintState would also go to the panes,
  // which were switched above.
  paintFlag = on;
  // The script reads the switch back through the paint state ("PaintEoD").
  if (on)
    GraphObject::SetPaintState(0, GPAINT_VISUALSOFF);
  else
    GraphObject::SetPaintState(GPAINT_VISUALSOFF, 0);
  return on;
}

int GraphCStack::PYCB_ModelLimitsEoD(int on) {
  // Only the first call saves the setting. If a script switches on and then off, the value from
  // before its first call is still the one ClearEALocks restores.
  if (!(lockFlags & 0x1)) {
    savedModelLimits = modelLimitsEoD;
    lockFlags |= 0x1;
  }
  modelLimitsEoD = on;
  PostZypeerSnc(stackSink, CSTK_CTRLCHART, 3, on ? static_cast<std::int64_t>(stackSink) : 0);
  return on;
}

void GraphCStack::ClearEALocks() {
  ForEachChart([](ChartCtrl* c) {
    c->ClearEALocks();
    if (GraphForm* f = c->GetGraphForm())
      for (auto pos = f->EnumDSeries(); pos;) f->GetNextDSeries(pos)->ClearEALocks();
    // A pane without a window has nothing to redraw.
    if (c->GetHandle()) c->Invalidate();
  });
  if (lockFlags & 0x1) {
    // Restored while the lock bit is still set. With the bit cleared first, this call would save
    // the script's value as the old one and set the bit again.
    PYCB_ModelLimitsEoD(savedModelLimits);
    lockFlags &= ~0x1u;
  }
}

void GraphCStack::DSeriesEoD(const wchar_t* pattern, int on) {
  ForEachChart([&](ChartCtrl* c) {
    if (GraphForm* f = c->GetGraphForm())
      for (auto pos = f->EnumDSeries(); pos;) {
        GraphPaneSeries* s = f->GetNextDSeries(pos);
        // Null means every series. The match is on the series tag, and each pane is redrawn even
        // if nothing in it matched.
        if (CString_Wildcard(s->GetTag(), pattern ? pattern : L"*", 0)) s->ObjectEoD(on);
      }
    c->Invalidate();
  });
}

int GraphCStack::ClearConsoleFd(int fd) {
  // Output sent to a file or pipe is left alone, so no escape sequences end up in it.
  if (!isatty(fd)) return 0;
  static const char kClear[] = "\x1b[H\x1b[2J\x1b[3J";
  // The terminating null is left out, which makes 11 bytes. Returns the number written, or 0 when
  // the write fails.
  const ssize_t n = ::write(fd, kClear, sizeof kClear - 1);
  return n < 0 ? 0 : static_cast<int>(n);
}

void GraphCStack::ClearConsole() {
  // The sequence is written past the stdio buffer, so text still waiting there would otherwise
  // appear after the screen was cleared.
  std::fflush(stdout);
  ClearConsoleFd(STDOUT_FILENO);
}

// --- properties, paint and recalculation ------------------------------------------------------------

void GraphCStack::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  GraphObject::CreateGridProps(parent, node);
  // Without a parent or global properties the three replay dates stay unbound and keep their own
  // values.
  if (!parent) return;
  GraphObject* root = parent->GetRootObject();
  if (!root || root->r_GridPropsGlobal().IsVoid()) return;
  QevmsgField replay = root->r_GridPropsGlobal().DeclareItem(L"MarketReplay");
  // The current value is offered as the default, then the member is bound to the node in the
  // root's global properties, the place the replay dates are shared through.
  advisorStart.Bind(replay.DeclareItem(L"StartEA", advisorStart.c_data()));
  advisorStop.Bind(replay.DeclareItem(L"StopEA", advisorStop.c_data()));
  scanRefDate.Bind(replay.DeclareItem(L"ScanRefDate", scanRefDate.c_data()));
}

std::uint32_t GraphCStack::SetPaintState(DWORD set, DWORD clear) {
  GraphObject::SetPaintState(set, clear);
  // The stack takes all bits, but only those in 0xC go on to the panes: setting 0x5 sets 0x4
  // there.
  ForEachChart([&](ChartCtrl* c) { c->SetPaintState(set & 0xC, clear & 0xC); });
  return m_dwPaintState;
}

int GraphCStack::DoRecalcMask(DWORD mask) {
  int result = 0;
  // The results are combined bit by bit, so every pane is asked and a result from one is not lost
  // to a later zero.
  ForEachChart([&](ChartCtrl* c) { result |= c->DoRecalcMask(mask); });
  return result;
}
