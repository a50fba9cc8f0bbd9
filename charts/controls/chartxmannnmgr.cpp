/*
 * Drives one kind of moving average in a price pane from a property tree. A unit's list text is
 * parsed into periods, and each period with the unit is formatted into a tag that names the series
 * in the form, its menu item and its pen node. CreateGridProps has to seat `mgrProps` first;
 * before that UnitNode gives a void field and pens fall back to defaults. AddMenuItems fills
 * `menuTable`, which OnDSeriesRange needs to turn a command id back into a period. Edits on the
 * list page come back through On_ZypmsgProperties, which stores them with UpdateGridProps and
 * builds the page again.
 */
#include "charts/controls/chartxmannnmgr.h"

#include <cwctype>
#include <memory>

#include <wx/app.h>
#include <wx/utils.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/model/axismenus.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "charts/model/graphform.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/text.h"
#include "uihelpers/texthelpers.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {

// In the order eod, manage, copy, paste, first, last. Simple averages have 33302 to 33379, room
// for 78 menu entries; exponential ones have 33404 to 33479, room for 76.
const MAnnnIds kSimpleIds{33298, 33299, 33300, 33301, 33302, 33379};
const MAnnnIds kExpIds{33400, 33401, 33402, 33403, 33404, 33479};

// Indexed by period unit, 1 (yearly) to 5 (daily). Slot 0 only keeps the index equal to the unit:
// DeclareLists and UnitNode stay within 1 to 5.
const wchar_t* const kDefaultLists[6] = {
    L"",
    L"2,3,4,5,6,7,8,9,10",
    L"2,3,4,5,6,7,8,9,10,11,12,15,18,21,24",
    L"2,3,4,5,6,7,8,9,10,11,12,15,18,21",
    L"2,3,4,5,6,7,8,10,12,14,16,18,20,24,28,32,36,40,44,48,52",
    L"2,3,4,5,10,15,20,25,30,35,40,45,50,60,70,80,90,100,200,300",
};

bool Matches(const std::wstring& s, const wchar_t* pattern) { return CString_Wildcard(CString(s.c_str()), pattern, 1); }

// The pen is stored as its raw bytes, so the layout of LOGPENcrx is the stored format; changing
// the struct changes what stored trees mean.
QevmsgData PenRecord(const LOGPENcrx& p) { return QevmsgData(&p, sizeof p, hvx::kRecord); }

LOGPENcrx PenFrom(const QevmsgField& item, const LOGPENcrx& fallback) {
  const QevmsgData& d = item.c_data();
  // A value of another type or one too short for a whole pen gives the fallback. A longer record
  // is accepted and only its leading bytes are read.
  if (!hvx::IsBinaryType(d.c_type()) || d.c_size() < sizeof(LOGPENcrx)) return fallback;
  LOGPENcrx p;
  std::memcpy(&p, d.data(), sizeof p);
  return p;
}

void DeclareLists(QevmsgField node) {
  for (int unit = 1; unit <= 5; ++unit)
    node.DeclareItem(GraphLabelxMAnnn::UnitNodeName(unit), QevmsgData(kDefaultLists[unit], hvx::kWText2));
}

}  // namespace

// Order and duplicates are kept. For example L"2, 10,,abc,0,1000,5" gives 2, 10, 5: the empty
// entry, the letters, the zero and the four-digit number each drop out alone.
std::vector<int> ChartxMAnnnMgr::ParseList(const std::wstring& text) {
  std::vector<int> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // An entry runs to the next comma; only its digits count, and one without any is skipped.
    long value = 0;
    bool digits = false, bad = false;
    for (; i < text.size() && text[i] != L','; ++i) {
      if (std::iswdigit(text[i])) {
        // Growth stops at 100000, so a long run of digits cannot overflow: the largest value
        // reached is 99999 * 10 + 9 = 999999, which the 999 limit below still rejects.
        if (value < 100000) value = value * 10 + (text[i] - L'0');
        digits = true;
      } else if (text[i] != L' ') {
        // One foreign character spoils the whole entry: "5x" gives nothing, not 5.
        bad = true;
      }
    }
    // Steps over the comma. After the last entry this goes one past the end, which the outer
    // condition takes as finished.
    ++i;
    if (digits && !bad && value > 0 && value <= 999) out.push_back(static_cast<int>(value));
  }
  return out;
}

const MAnnnIds& MAnnnIdsOf(int kind) { return kind == MANNN_EXPONENTIAL ? kExpIds : kSimpleIds; }

// Only the sink map has an entry: GOBJ_PROPSCODE is the code ManageMAnnnList hands to Bind, so
// edits on the bound page arrive in On_ZypmsgProperties.
BEGIN_ZYPEER_MSGMAP(ChartxMAnnnMgr)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(ChartxMAnnnMgr)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ChartxMAnnnMgr)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(ChartxMAnnnMgr)
    ZYP_ON_SNC_FIELD(GOBJ_PROPSCODE, On_ZypmsgProperties)
END_ZYPEER_SNKMAP()

ChartxMAnnnMgr::ChartxMAnnnMgr(GraphForm* f, CalcTypeMAnnn_e kind)
    : calcType(kind == MANNN_EXPONENTIAL ? MANNN_EXPONENTIAL : MANNN_SIMPLE), mgrPropsGuid(zprops::NewGuid()), form(f) {
  // Paired with the Release in the destructor. The pointers given to SetOwner are not counted, so
  // whoever sets them has to replace them before those objects go.
  if (form) form->AddRef();
  m_strObjectType = calcType == MANNN_EXPONENTIAL ? L"EMAnnnMgr" : L"SMAnnnMgr";
}

ChartxMAnnnMgr::~ChartxMAnnnMgr() {
  if (form) form->Release();
}

// The price series decides when its unit is 1 to 5; otherwise the chart's period is used. With
// neither, the result can be 0, and the chart's value is not range-checked here, so UnitNode and
// PageMAnnnList test the range themselves.
int ChartxMAnnnMgr::GetPUnits() const {
  const int unit = priceSeries ? priceSeries->PeriodUnits() : 0;
  if (unit >= 1 && unit <= 5) return unit;
  return ownerChart ? static_cast<int>(ownerChart->OHLCvPeriod()) : unit;
}

ChartPropsPort& ChartxMAnnnMgr::Port() {
  return ownerChart ? ownerChart->PropsPort() : DefaultChartPropsPort();
}

// --- tree --------------------------------------------------------------------------------------------------

void ChartxMAnnnMgr::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // The renames come before the declare below, so a node under the DSeriesSMA or DSeriesEMA name
  // is found with its contents instead of a new one being made beside it.
  QevmsgRefactor_Rename(node.r_Desc(), L"DSeriesSMA", L"DSeriesMgrSMA");
  QevmsgRefactor_Rename(node.r_Desc(), L"DSeriesEMA", L"DSeriesMgrEMA");
  const wchar_t* own = IsEMAnnnMgr() ? L"DSeriesMgrEMA" : L"DSeriesMgrSMA";
  if (!mgrProps.IsField()) mgrProps.Seat(node.DeclareItem(own));
  mgrProps.r_Desc().SetPermissions(4, 0);
  mgrProps.Delete(L"MAnnn");
  mgrProps.Delete(L"DSeries");
  // The base class gets the manager's own node, not the caller's, so its properties land below the
  // DSeriesMgr node.
  GraphObject::CreateGridProps(parent, mgrProps);
  mgrProps.r_Attr().Delete(L"CUnits");
  DeclareLists(mgrProps.r_Attr().DeclareItem(IsEMAnnnMgr() ? L"GraphLabelEMA" : L"GraphLabelSMA",
                                             QevmsgData(std::int32_t(0))));
  // The same five default lists are declared a second time in the root's global properties, under
  // a name per kind. Without a parent or a root with such properties this step is skipped.
  if (GraphObject* root = parent ? parent->GetRootObject() : nullptr; root && root->r_GridPropsGlobal().IsField())
    DeclareLists(root->r_GridPropsGlobal().DeclareItem(IsEMAnnnMgr() ? L"ChartEMAnnnMgr" : L"ChartSMAnnnMgr"));
  // Series nodes have no place below the manager. The nodes named by an average's tag stay, as
  // RecreateAverages rebuilds the averages from them.
  for (const wchar_t* old :
       {L"DSeriesOHLC", L"DSeriesHL", L"DSeriesCandles", L"DSeriesLine", L"DSeriesBars", L"DSeriesPercent"})
    mgrProps.Delete(old);
}

// Declares as it looks up: a missing label or list is created with the unit's default text, so a
// valid unit gets a node once `mgrProps` is seated.
QevmsgField ChartxMAnnnMgr::UnitNode(int unit) {
  if (unit < 1 || unit > 5 || !mgrProps.IsField()) return QevmsgField();
  QevmsgField label = mgrProps.r_Attr().DeclareItem(IsEMAnnnMgr() ? L"GraphLabelEMA" : L"GraphLabelSMA",
                                                    QevmsgData(std::int32_t(unit)));
  return label.DeclareItem(GraphLabelxMAnnn::UnitNodeName(unit), QevmsgData(kDefaultLists[unit], hvx::kWText2));
}

void ChartxMAnnnMgr::SynchroniseGridProps() {
  QevmsgField n = UnitNode(GetPUnits());
  if (n.IsField()) unitList.Seat(n);
}

std::vector<int> ChartxMAnnnMgr::CurrentPeriods() {
  // Seated again on each call, since the unit of the series or chart may have changed since the
  // last one.
  SynchroniseGridProps();
  if (!unitList.IsField() || !unitList.c_data().IsText()) return {};
  return ChartxMAnnnMgr::ParseList(unitList.c_wstr());
}

// The pen is a child of the unit's list node, which is why copying a list takes its pens along.
// The tag is parsed only for its period, which picks the default pen; the list used is the current
// unit's, whatever unit the tag names.
LOGPENcrx ChartxMAnnnMgr::ResolveSMAnnnPen(const std::wstring& tag) {
  SynchroniseGridProps();
  int kind = 0, period = 0, unit = 0;
  GraphLabelxMAnnn::ParseMAnnnTag(tag, kind, period, unit);
  const LOGPENcrx def = GraphLabelxMAnnn::DefaultPen(static_cast<std::uint32_t>(period));
  if (!unitList.IsField()) return def;
  return PenFrom(unitList.DeclareItem(tag.c_str(), PenRecord(def)), def);
}

// --- menu --------------------------------------------------------------------------------------------------

int ChartxMAnnnMgr::AddMenuItems(ChartMenu& menu) {
  const std::vector<int> periods = CurrentPeriods();
  const int unit = GetPUnits();
  const MAnnnIds& ids = MAnnnIdsOf(calcType);
  // The pattern covers the averages of all units. Their ids are cleared first because ids go by
  // position in the list: an average left with an old id would answer for another period in
  // OnUpdateDSeriesRange.
  const std::wstring all = std::wstring(Prefix()) + L"*";
  if (form)
    for (auto pos = form->EnumDSeries(); pos;) {
      GraphPaneSeries* s = form->GetNextDSeries(pos);
      if (Matches(s->GetTag(), all.c_str())) s->SetObjectID(0);
    }
  menuTable.clear();
  for (std::size_t n = 0; n < periods.size(); ++n) {
    // A simple list of 5, 10, 20 gets the ids 33302, 33303 and 33304. Periods past the last id of
    // the range get no menu item.
    const UINT id = ids.first + static_cast<UINT>(n);
    if (id > ids.last) break;
    menuTable.emplace_back(id, periods[n]);
    const std::wstring tag = GraphLabelxMAnnn::FormatMAnnnTag(calcType, static_cast<std::uint32_t>(periods[n]), unit);
    // Each item goes in front of the same fixed item, so the menu keeps the order of the list.
    menu.InsertBefore(ids.eod, id, tag, true);
    // An average already drawn takes the id of its item; the check mark is found by that id.
    if (GraphPaneSeries* s = form ? form->SelectDSeries(tag.c_str()) : nullptr) s->SetObjectID(id);
  }
  return 1;
}

// The three fixed commands return at once. Any other id is looked up in the table of the last
// AddMenuItems and toggles its average: removed when the form has it, made when not. An id not in
// the table only causes a redraw.
void ChartxMAnnnMgr::OnDSeriesRange(UINT id) {
  const MAnnnIds& ids = MAnnnIdsOf(calcType);
  if (id == ids.manage) {
    ManageMAnnnList();
    return;
  }
  if (id == ids.copy) {
    OnMAPUnitsCopy();
    return;
  }
  if (id == ids.paste) {
    OnMAPUnitsPaste();
    return;
  }
  for (const auto& [entry, period] : menuTable) {
    if (entry != id) continue;
    const std::wstring tag = GraphLabelxMAnnn::FormatMAnnnTag(calcType, static_cast<std::uint32_t>(static_cast<int>(period)), GetPUnits());
    if (form && form->SelectDSeries(tag.c_str())) {
      // The form holds the only reference: removing releases the average.
      form->RemoveDSeries(tag.c_str());
      // The stored node goes too, otherwise RecreateAverages would bring the removed average back.
      if (mgrProps.IsField()) mgrProps.Delete(tag.c_str());
    } else if (GraphDSeriesxMAnnn* s = DSeriesMAnnnFactory(static_cast<int>(period))) {
      s->SetObjectID(id);
      s->ObjectEoD(1);
      // Gives back the creation reference of DSeriesMAnnnFactory; the form keeps the average alive
      // from here.
      s->Release();
    }
    break;
  }
  InvalidateChartWnd();
}

void ChartxMAnnnMgr::OnUpdateDSeriesRange(ChartCmdUI& ui) {
  const MAnnnIds& ids = MAnnnIdsOf(calcType);
  const UINT id = ui.Id();
  if (id == ids.manage || id == ids.copy) {
    ui.Enable(true);
    return;
  }
  if (id == ids.paste) {
    OnUpdateMAPUnitsPaste(ui);
    return;
  }
  // The periods can be chosen only while the manager itself is switched on, the state ObjectEoD
  // sets.
  ui.Enable(IsObjectEoD() != 0);
  ui.SetCheck(0);
  // The cast selects the lookup by command id rather than by tag.
  if (GraphPaneSeries* s = form ? form->SelectDSeries(static_cast<std::uint32_t>(id)) : nullptr) {
    ui.SetCheck(1);
    // 0x380 is the mask PYCB_DSeriesMAnnnFactory locks with, so an average held by a script shows
    // its check mark but cannot be toggled from the menu.
    if (s->IsLocked(0x380)) ui.Enable(false);
  }
}

// --- averages ----------------------------------------------------------------------------------------------

GraphDSeriesxMAnnn* ChartxMAnnnMgr::DSeriesMAnnnFactory(int period) {
  if (!form || period < 1) return nullptr;
  const int unit = GetPUnits();
  const LOGPENcrx pen = ResolveSMAnnnPen(GraphLabelxMAnnn::FormatMAnnnTag(calcType, static_cast<std::uint32_t>(period), unit));
  auto* s = new GraphDSeriesxMAnnn(calcType, period, unit);
  s->CreateGridProps(ownerChart, mgrProps, &pen);
  form->AttachDSeries(s, L"Period", L"Price");
  return s;
}

// The unit comes from the caller and may differ from the pane's, so the pen is read from that
// unit's list directly; ResolveSMAnnnPen would look in the current unit's. The returned pointer is
// borrowed in both cases: the form owns the average.
GraphDSeriesxMAnnn* ChartxMAnnnMgr::PYCB_DSeriesMAnnnFactory(int period, int unit) {
  if (!form || (calcType != MANNN_SIMPLE && calcType != MANNN_EXPONENTIAL)) return nullptr;
  const std::wstring tag = GraphLabelxMAnnn::FormatMAnnnTag(calcType, static_cast<std::uint32_t>(period), unit);
  // A script asking twice for one average gets the one already drawn.
  if (auto* existing = dynamic_cast<GraphDSeriesxMAnnn*>(form->SelectDSeries(tag.c_str()))) return existing;
  LOGPENcrx pen = GraphLabelxMAnnn::DefaultPen(static_cast<std::uint32_t>(period));
  if (QevmsgField list = UnitNode(unit); list.IsField())
    pen = PenFrom(list.DeclareItem(tag.c_str(), PenRecord(pen)), pen);
  auto* s = new GraphDSeriesxMAnnn(calcType, period, unit);
  s->CreateGridProps(ownerChart, mgrProps, &pen);
  s->ObjectEoD(1);
  form->AttachDSeries(s, L"Period", L"Price");
  s->Release();
  s->SetEALocks(0x380, 0);
  s->RecalcLayout(2, 1);
  return s;
}

// Rebuilds the averages from the nodes below `mgrProps` whose names carry this kind's prefix. A
// node that yields no average is deleted.
void ChartxMAnnnMgr::RecreateAverages() {
  if (!mgrProps.IsField() || !form) return;
  mgrProps.r_Desc().SetPermissions(4, 0);
  const std::wstring pattern = std::wstring(Prefix()) + L"#*";
  // The index moves on only past a child that stays: after DeleteAt the next child sits at the
  // same index.
  for (std::uint32_t i = 0; i < mgrProps.r_Desc().GetCount();) {
    QevmsgField child = mgrProps.r_Desc().GetAt(i);
    if (!Matches(child.c_name(), pattern.c_str())) {
      ++i;
      continue;
    }
    GraphDSeriesxMAnnn* s = nullptr;
    // One bad node must not stop the rest. Whatever is thrown, `s` stays null and the node is
    // dropped below.
    try {
      s = GraphDSeriesxMAnnn::Factory(child);
    } catch (Zypevent* e) {
      e->Cancel(false);
    } catch (...) {
    }
    if (!s) {
      mgrProps.r_Desc().DeleteAt(i);
      continue;
    }
    s->CreateGridProps(ownerChart, mgrProps, nullptr);
    // An average that is switched off is not attached, so the Release below gives up the only
    // reference taken here; its node stays in the tree.
    if (s->IsObjectEoD()) form->AttachDSeries(s, L"Period", L"Price");
    s->Release();
    ++i;
  }
}

// Switches only this kind's averages of the current unit; those of other units keep their state.
// The manager's own state follows, which the menu items read.
int ChartxMAnnnMgr::ObjectEoD(int on) {
  SynchroniseGridProps();
  const std::wstring pattern = GraphLabelxMAnnn::FormatMAnnnWildcard(calcType, GetPUnits());
  if (form)
    for (auto pos = form->EnumDSeries(); pos;) {
      GraphPaneSeries* s = form->GetNextDSeries(pos);
      if (Matches(s->GetTag(), pattern.c_str()) && dynamic_cast<GraphDSeriesxMAnnn*>(s)) s->ObjectEoD(on);
    }
  return GraphObject::ObjectEoD(on);
}

void ChartxMAnnnMgr::RecalcDSetPUnits(int unit) {
  if (!form) return;
  for (auto pos = form->EnumDSeries(); pos;)
    if (auto* s = dynamic_cast<GraphDSeriesxMAnnn*>(form->GetNextDSeries(pos))) {
      // The walk covers the averages of both kinds in the form, not just this manager's, so each
      // one's own type chooses the calculation; 2 is MANNN_EXPONENTIAL.
      if (s->GetCalcType() == 2)
        s->RecalcDSet_EMA(unit);
      else
        s->RecalcDSet_SMA(unit);
    }
}

// --- the list page -----------------------------------------------------------------------------------------

ChartPage ChartxMAnnnMgr::PageMAnnnList(std::wstring* comboTag) {
  ChartPage page;
  const int unit = GetPUnits();
  // Guards the index into the unit words below; the caller gets a page without groups.
  if (unit < 1 || unit > 5) return page;
  SynchroniseGridProps();
  static const wchar_t* kUnitWords[6] = {L"", L"Yearly", L"Quarterly", L"Monthly", L"Weekly", L"Daily"};
  const std::wstring p = Prefix();
  // Unit 5 with simple averages gives "Daily SMA Menu List Management".
  if (comboTag) *comboTag = plat::wformat(L"%s %s Menu List Management", kUnitWords[unit], p.c_str());
  const bool ema = IsEMAnnnMgr();
  ChartPageGroup list{p + L"nnnMgr",
                      ema ? L"Exponential Moving Averages (EMA) menu list definition"
                          : L"Simple Moving Averages (SMA) menu list definition",
                      {}};
  list.items.push_back({ChartItemKind::Value, p + L" Menu List",
                        L"Menu list of " + p + L"'s.  Used to populate selection context menu.", unitList, {}, 0});
  ChartPageGroup pens{p + L" Menu List Pens",
                      ema ? L"Exponential Moving Average (EMA) menu list pens management"
                          : L"Simple Moving Average (SMA) menu list pens management",
                      {}};
  for (int period : CurrentPeriods()) {
    const std::wstring tag = GraphLabelxMAnnn::FormatMAnnnTag(calcType, static_cast<std::uint32_t>(period), unit);
    // Called for its effect: it declares a missing pen, so that SelectItem below finds a node to
    // show.
    ResolveSMAnnnPen(tag);
    pens.items.push_back({ChartItemKind::Pen, tag + L" Pen", L"Pen used to draw the" + tag + L" moving average",
                          unitList.SelectItem(tag.c_str()), {}, 0});
  }
  page.groups.push_back(std::move(list));
  page.groups.push_back(std::move(pens));
  return page;
}

int ChartxMAnnnMgr::ManageMAnnnList() {
  ChartPropsPort& port = Port();
  if (!port.Available() || !form) return 0;
  // Bound with the manager's own GUID, which On_ZypmsgProperties checks before it accepts an edit.
  port.Bind(this, mgrPropsGuid, GOBJ_PROPSCODE);
  std::wstring combo;
  ChartPage page = PageMAnnnList(&combo);
  if (CZypropertiesWnd* pane = port.Pane()) {
    if (!combo.empty()) pane->SetComboTag(combo.c_str());
    RenderChartPage(pane, nullptr, page);
  }
  port.ExpandAll();
  return 0;
}

// Only items with the $ChartxMAnnnMgr attribute belong to the list page; others go to the base
// class. The name then tells a unit's list from a pen named by its tag. Returns 1 when the value
// was stored, 0 when the name fits neither or its node is not there.
int ChartxMAnnnMgr::UpdateGridProps(const QevmsgField& item, DWORD mode) {
  QevmsgField f(item);
  if (!f.r_Attr().Exists(L"$ChartxMAnnnMgr")) return GraphObject::UpdateGridProps(item, mode);
  QevmsgField label = mgrProps.r_Attr().SelectItem(IsEMAnnnMgr() ? L"GraphLabelEMA" : L"GraphLabelSMA");
  const std::wstring name = item.c_name();
  for (int unit = 1; unit <= 5; ++unit)
    if (plat::iequals(name.c_str(), GraphLabelxMAnnn::UnitNodeName(unit))) {
      if (!label.IsField()) return 0;
      label.DeclareItem(GraphLabelxMAnnn::UnitNodeName(unit), item.c_data(), 1);
      return 1;
    }
  int kind = 0, period = 0, unit = 0;
  // The unit in the tag chooses the list, so a pen edit reaches the right one even if the pane has
  // moved to another unit.
  if (!GraphLabelxMAnnn::ParseMAnnnTag(name, kind, period, unit) || unit < 1 || unit > 5) return 0;
  QevmsgField list = UnitNode(unit);
  if (!list.IsField()) return 0;
  list.DeclareItem(name.c_str(), item.c_data(), 1);
  return 1;
}

int ChartxMAnnnMgr::On_ZypmsgProperties(QevmsgField* tree, std::uint64_t, std::int64_t) {
  // On another thread the call is handed to the user-interface thread and its result returned.
  if (!ZypeerTarget::ZypeerContext(GetZypmsgUiThread())) return ZypeerContextSwap(GetZypmsgUiThread());
  ChartPropsPort& port = Port();
  if (!port.Available()) return 0;
  // The pane shows something else by now: the message counts as handled, but nothing is stored.
  if (!port.Shows(this, mgrPropsGuid)) return 1;
  if (tree) UpdateGridProps(*tree, 1);
  InvalidateParentWnd();
  // The whole page is built again, because a changed list also changes which pens it shows.
  ManageMAnnnList();
  return 1;
}

// --- copy and paste ----------------------------------------------------------------------------------------

std::wstring ChartxMAnnnMgr::ListName() {
  return std::wstring(Prefix()) + L"nnn" + GraphLabelxMAnnn::UnitNodeName(GetPUnits());
}

QevmsgField ChartxMAnnnMgr::MakeListCopy() {
  SynchroniseGridProps();
  QevmsgField tree(IsEMAnnnMgr() ? L"GraphEMAnnnMgr" : L"GraphSMAnnnMgr", QevmsgData(ListName().c_str(), hvx::kWText2));
  // A clone goes into the copy, so the live list node stays where it is.
  if (unitList.IsField()) tree.r_Desc().PushBack(unitList.Clone());
  return tree;
}

void ChartxMAnnnMgr::OnMAPUnitsCopy() {
  QevmsgField holder(L"Placeholder");
  QevmsgField copy = MakeListCopy();
  // Only the children travel in the holder. The root name and the list name go as separate
  // arguments, and the paste tests these two before it reads the tree.
  holder.r_Desc().CopyFrom(copy.r_Desc());
  Copy2Clipboard(copy.c_name(), ListName().c_str(), holder);
}

void ChartxMAnnnMgr::OnMAPUnitsPaste() {
  std::unique_ptr<wxBusyCursor> wait;
  // The busy cursor needs a running GUI application; without one the paste goes on with no cursor.
  // It lasts until the function returns.
  if (wxAppConsole::GetInstance() && wxAppConsole::GetInstance()->IsGUI()) wait = std::make_unique<wxBusyCursor>();
  const std::wstring& kind = LastCopiedKind();
  // The pattern leaves the first letter open, so a simple list can be pasted into the exponential
  // manager and the other way round, but only within the same unit.
  const std::wstring want = L"*MAnnn" + std::wstring(GraphLabelxMAnnn::UnitNodeName(GetPUnits()));
  if (!Matches(kind, L"Graph*MAnnnMgr") || !Matches(LastCopiedType(), want.c_str())) return;
  QevmsgField tree;
  if (!Clipboard2Paste(kind.c_str(), tree)) return;
  PasteGridProps(tree, 0);
  InvalidateParentWnd();
}

void ChartxMAnnnMgr::OnUpdateMAPUnitsPaste(ChartCmdUI& ui) {
  const std::wstring& kind = LastCopiedKind();
  const std::wstring& name = LastCopiedType();
  const std::wstring want = L"*MAnnn" + std::wstring(GraphLabelxMAnnn::UnitNodeName(GetPUnits()));
  // The same two tests as in OnMAPUnitsPaste, so the item is enabled just when the paste would get
  // past them.
  ui.Enable(Matches(kind, L"Graph*MAnnnMgr") && Matches(name, want.c_str()));
  if (name.empty()) return;
  // A copied list is named as a list; anything else as the pane's items name it.
  ui.SetText(Matches(kind, L"Graph*MAnnnMgr") ? plat::wformat(L"Paste (%s List)", name.c_str())
                                              : PasteText(PasteForm::Item, kind, name));
}

void ChartxMAnnnMgr::PasteGridProps(QevmsgField& tree, int) {
  const std::wstring root = tree.c_name();
  if (!plat::iequals(root.c_str(), L"GraphSMAnnnMgr") && !plat::iequals(root.c_str(), L"GraphEMAnnnMgr")) return;
  const int unit = GetPUnits();
  const std::wstring want = L"*MAnnn" + std::wstring(GraphLabelxMAnnn::UnitNodeName(unit));
  // Checked again here, as a tree can arrive without passing through OnMAPUnitsPaste.
  if (!tree.c_data().IsText() || !Matches(tree.c_wstr(), want.c_str())) return;
  QevmsgField pasted = tree.SelectItem(GraphLabelxMAnnn::UnitNodeName(unit));
  SynchroniseGridProps();
  if (!pasted.IsField() || !unitList.IsField()) return;
  // Replaces the list text only; pens already stored below the node stay unless the loop
  // overwrites them.
  unitList.SetData(pasted.c_data());
  // Pens come along only when they are this kind's: a list of the other kind brings its periods.
  for (int period : ChartxMAnnnMgr::ParseList(pasted.c_data().IsText() ? pasted.c_wstr() : L"")) {
    const std::wstring tag = GraphLabelxMAnnn::FormatMAnnnTag(calcType, static_cast<std::uint32_t>(period), unit);
    if (pasted.Exists(tag.c_str())) unitList.DeclareItem(tag.c_str(), pasted.SelectItem(tag.c_str()).c_data(), 1);
  }
}
