// Properties, clipboard, context menu and commands of the axis base.
#include <cstring>
#include <memory>

#include <wx/menu.h>
#include <wx/utils.h>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/gdirecords.h"

namespace {
template <class H>
bool SameItem(H& holder, const QevmsgField& item) {
  return holder.IsBound() && holder.Item().IsSame(item);
}

// A holder takes an edited item's value unless the item is its own (already written) or the
// value is the same: every stored write marks the workspace modified.
template <class T>
void Take(Zypc_vBlob<T>& holder, const QevmsgField& item) {
  if (SameItem(holder, item)) return;
  Zypc_vBlob<T> read;
  read.Bind(item);
  const T v = read.Get();
  const T cur = holder.Get();
  if (std::memcmp(&v, &cur, sizeof(T)) != 0) holder = v;
}
template <class T, std::uint8_t Ty>
void Take(ZypScalarHolder<T, Ty>& holder, const QevmsgField& item) {
  if (SameItem(holder, item)) return;
  ZypScalarHolder<T, Ty> read;
  read.Bind(item);
  if (read.Get() != holder.Get()) holder = read.Get();
}

void FontPrecision7(Zypc_vBlob<LOGFONTcrx>& f) {
  LOGFONTcrx v = f.Get();
  if (v.lf.lfOutPrecision != 7) {
    v.lf.lfOutPrecision = 7;
    f = v;
  }
}
}  // namespace

void GraphAxis::SetMainWindow(HWND window) { CWndApp_SetMainWindow(window); }

// --- sink map -------------------------------------------------------------------------------------

const ZYP_SNKMAP GraphAxis::ZypeerSnkMap = {&GraphObject::ZypeerSnkMap, &GraphAxis::_ZypeerSnkEntries[0]};
const ZYP_SNKMAP_ENTRY GraphAxis::_ZypeerSnkEntries[] = {
    ZYP_ON_SNC_FIELD(GOBJ_PROPSCODE, On_ZypmsgProperties)
END_ZYPEER_SNKMAP()

const ZYP_SNKMAP* GraphAxis::GetZypeerSnkMap() const { return &ZypeerSnkMap; }

int GraphAxis::On_ZypmsgProperties(QevmsgField* item, std::uint64_t, std::int64_t) {
  if (!ZypeerTarget::ZypeerContext(GetZypmsgUiThread())) {
    if (HWND main = CWndApp_GetMainWindow()) return ZypeerContextSwap(main, kZypmsgSwapMessage);
    return ZypeerContextSwap(GetZypmsgUiThread());
  }
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  if (!pane) return 0;
  if (std::memcmp(&pane->GetGuid(), &m_guid, sizeof(GUID)) != 0) return 1;
  if (item) UpdateGridProps(*item, 1);
  CZypropertiesWnd::EmptyDefaultWnd();
  OnDAxisProperties();
  InvalidateParentWnd();
  return 1;
}

// --- binding ----------------------------------------------------------------------------------------

std::vector<GraphAxis::ItemRef> GraphAxis::CopyList() {
  return {{L"StyleBMask", 0, &m_style},      {L"AnnoBMask", 0, &m_anno},         {L"LabelBMask", 0, &m_labels},
          {L"PenAxis", 1, &m_penAxis},       {L"FontTitle", 2, &m_fontTitle},    {L"FontLabel1", 2, &m_fontLabel[0]},
          {L"FontLabel2", 2, &m_fontLabel[1]}, {L"FontLabel3", 2, &m_fontLabel[2]}, {L"FontLabel4", 2, &m_fontLabel[3]},
          {L"FontLabel5", 2, &m_fontLabel[4]}, {L"PenAnno1", 1, &m_penAnno1},     {L"PenAnno2", 1, &m_penAnno2},
          {L"TicAnno1", 3, &m_ticAnno1},     {L"TicAnno2", 3, &m_ticAnno2}};
}

bool GraphAxis::CopyItem(QevmsgField& into, const ItemRef& r) {
  if (into.Exists(r.name)) return false;
  switch (r.kind) {
    case 0: into.DeclareItem(r.name, static_cast<ZYPDWORD*>(r.holder)->c_data()); break;
    case 1: into.DeclareItem(r.name, static_cast<Zypc_vBlob<LOGPENcrx>*>(r.holder)->c_data()); break;
    case 2: into.DeclareItem(r.name, static_cast<Zypc_vBlob<LOGFONTcrx>*>(r.holder)->c_data()); break;
    default: into.DeclareItem(r.name, static_cast<Zypint32*>(r.holder)->c_data()); break;
  }
  return true;
}

bool GraphAxis::PasteItem(const QevmsgField& from, const ItemRef& r) {
  if (!from.Exists(r.name)) return false;
  const QevmsgField item = from.SelectItem(r.name);
  switch (r.kind) {
    case 0: Take(*static_cast<ZYPDWORD*>(r.holder), item); break;
    case 1: Take(*static_cast<Zypc_vBlob<LOGPENcrx>*>(r.holder), item); break;
    case 2: Take(*static_cast<Zypc_vBlob<LOGFONTcrx>*>(r.holder), item); break;
    default: Take(*static_cast<Zypint32*>(r.holder), item); break;
  }
  return true;
}

void GraphAxis::CreateGridProps(GraphObject* owner, QevmsgField& node) {
  const std::wstring title = GetTitle();
  if (m_nodeAxis.IsVoid()) m_nodeAxis.Seat(node.DeclareItem(L"GraphAxis"));
  GraphObject* root = owner ? owner->GetRootObject() : nullptr;
  QevmsgField ps1;
  if (root && !root->r_GridPropsGlobal().IsVoid()) ps1.Seat(root->r_GridPropsGlobal().DeclareItem(L"GraphAxisPS1"));
  if (!ps1.IsVoid() && IsTemplated() && !m_penAxis.IsBound()) {
    // One pen for the lines of every extra axis of the chart.
    LOGPEN2LOGPENcrx(ps1, L"PenAxis");
    m_penAxis.Bind(ps1.DeclareItem(L"PenAxis", m_penAxis.c_data()));
  } else {
    QevmsgRefactor_Delete(m_nodeAxis, L"PenAxis");
  }
  m_nodeAxis.DeclareItem(L"Title", QevmsgData(title, hvx::kWText2));
  m_style.Bind(m_nodeAxis.DeclareItem(L"StyleBMask", m_style.c_data()));
  if (!(m_style.Get() & kScalingBits)) SetStyle(AXIS_STYLE_DYNAMIC, 0);
  for (const ItemRef& r : CopyList()) {
    if (r.kind == 0 && r.holder == &m_style) continue;
    const bool bound = r.kind == 0   ? static_cast<ZYPDWORD*>(r.holder)->IsBound()
                       : r.kind == 1 ? static_cast<Zypc_vBlob<LOGPENcrx>*>(r.holder)->IsBound()
                       : r.kind == 2 ? static_cast<Zypc_vBlob<LOGFONTcrx>*>(r.holder)->IsBound()
                                     : static_cast<Zypint32*>(r.holder)->IsBound();
    if (bound) {
      QevmsgRefactor_Delete(m_nodeAxis, r.name);
      continue;
    }
    if (r.holder == &m_penAnno1 || r.holder == &m_penAnno2) LOGPEN2LOGPENcrx(m_nodeAxis, r.name);
    switch (r.kind) {
      case 0: static_cast<ZYPDWORD*>(r.holder)->Bind(m_nodeAxis.DeclareItem(r.name, static_cast<ZYPDWORD*>(r.holder)->c_data())); break;
      case 1: {
        auto* h = static_cast<Zypc_vBlob<LOGPENcrx>*>(r.holder);
        h->Bind(m_nodeAxis.DeclareItem(r.name, h->c_data()));
        break;
      }
      case 2: {
        auto* h = static_cast<Zypc_vBlob<LOGFONTcrx>*>(r.holder);
        h->Bind(m_nodeAxis.DeclareItem(r.name, h->c_data()));
        break;
      }
      default: static_cast<Zypint32*>(r.holder)->Bind(m_nodeAxis.DeclareItem(r.name, static_cast<Zypint32*>(r.holder)->c_data())); break;
    }
  }
  m_manualMin.Bind(m_nodeAxis.DeclareItem(L"ManualLimitMin", m_manualMin.c_data()));
  m_manualMax.Bind(m_nodeAxis.DeclareItem(L"ManualLimitMax", m_manualMax.c_data()));
  m_flip.Bind(m_nodeAxis.DeclareItem(L"AxisFlip", m_flip.c_data()));
  SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS | AXIS_RECALC_TITLES | AXIS_RECALC_MARGINS, 0);
  GraphObject::CreateGridProps(owner, m_nodeAxis);
}

void GraphAxis::CopyGridProps(QevmsgField& tree, int flag) {
  QevmsgField into = tree.DeclareItem(L"GraphAxis");
  for (const ItemRef& r : CopyList()) CopyItem(into, r);
  GraphObject::CopyGridProps(into, flag);
}

void GraphAxis::PasteGridProps(QevmsgField& tree, int flag) {
  if (!tree.Exists(L"GraphAxis")) return;
  QevmsgField from = tree.SelectItem(L"GraphAxis");
  for (const ItemRef& r : CopyList()) {
    PasteItem(from, r);
    if (r.holder == &m_style && !(m_style.Get() & kScalingBits)) SetStyle(AXIS_STYLE_DYNAMIC, 0);
  }
  RootRecalc(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES | AXIS_RECALC_MARGINS);
  GraphObject::PasteGridProps(from, flag);
}

int GraphAxis::UpdateGridProps(const QevmsgField& item, DWORD flag) {
  const std::wstring name = item.c_name();
  auto is = [&](const wchar_t* n) { return plat::iequals(name, n); };
  if (is(L"Title")) {
    if (!m_nodeAxis.IsVoid()) {
      QevmsgField t = m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
      if (!t.IsSame(item)) t.SetData(item.c_data());
    }
    RootRecalc(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES);
  } else if (is(L"StyleBMask")) {
    Take(m_style, item);
    if (!(m_style.Get() & AXIS_STYLE_TITLE)) SetStyle(0, AXIS_STYLE_NO_EMPTY_TITLE);
    RootRecalc(0x70000);
    return 1;
  } else if (is(L"AnnoBMask")) {
    Take(m_anno, item);
  } else if (is(L"LabelBMask")) {
    Take(m_labels, item);
    RootRecalc(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES);
  } else if (is(L"PenAxis")) {
    Take(m_penAxis, item);
  } else if (is(L"FontTitle")) {
    Take(m_fontTitle, item);
    FontPrecision7(m_fontTitle);
    RootRecalc(0x70000);
  } else if (is(L"FontLabel1") || is(L"FontLabel2")) {
    auto& f = m_fontLabel[is(L"FontLabel1") ? 0 : 1];
    Take(f, item);
    FontPrecision7(f);
    RootRecalc(AXIS_RECALC_LABELS);
  } else if (is(L"PenAnno1")) {
    Take(m_penAnno1, item);
  } else if (is(L"PenAnno2")) {
    Take(m_penAnno2, item);
  } else if (is(L"TicAnno1")) {
    Take(m_ticAnno1, item);
  } else if (is(L"TicAnno2")) {
    Take(m_ticAnno2, item);
  } else if (is(L"ManualLimitMin") || is(L"ManualLimitMax")) {
    Take(is(L"ManualLimitMin") ? m_manualMin : m_manualMax, item);
    RecalcLayout(AXIS_RECALC_SCALE, 0);
  } else {
    return GraphObject::UpdateGridProps(item, flag);
  }
  InvalidateRootWnd();
  return 1;
}

// --- pages ------------------------------------------------------------------------------------------

AxisPage GraphAxis::BuildPage() {
  AxisPage page;
  AxisPageGroup g{L"Axis Title", L"Axis title details and display management", {}};
  QevmsgField title = m_nodeAxis.IsVoid() ? QevmsgField() : m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
  g.items.push_back({AxisItemKind::Text, L"Axis Title", L"Defines the title that will be applied to the Axis", title, {}});
  g.items.push_back({AxisItemKind::Bnum, L"Title Offset", L"Common offset that will be used for all axis titles",
                     m_style.Item(), {{L"Left", 0x5000}, {L"Centre", 0x9000}, {L"Right", 0x11000}}});
  g.items.push_back({AxisItemKind::Bnum, L"Labels Offset", L"Global offset that will be used for all axis value labels",
                     m_style.Item(), {{L"Left", 0x80}, {L"Centre", 0x100}, {L"Right", 0x200}}});
  g.items.push_back({AxisItemKind::Bnum, L"Primary Annotation",
                     L"Primary annotation style from Grid, Internal & External Tics, Checks or none", m_anno.Item(),
                     axisopt::kPrimaryAnno});
  g.items.push_back({AxisItemKind::Bnum, L"Secondary Annotation",
                     L"Secondary annotation style from Grid, Internal & External Tics, Checks or none", m_anno.Item(),
                     axisopt::kSecondaryAnno});
  page.groups.push_back(std::move(g));
  return page;
}

AxisPage GraphAxis::BuildCommonPage(GraphObject* object) {
  AxisPage page;
  if (!object) return page;
  QevmsgField global = object->r_GridPropsGlobal();
  QevmsgField node = global.IsVoid() ? QevmsgField() : QevmsgField(global.SelectObject(L"GraphAxis"));
  auto at = [&](const wchar_t* key) { return node.IsVoid() ? QevmsgField() : QevmsgField(node.SelectObject(key)); };
  AxisPageGroup a{L"Axis, Titles and Labelling", L"Common axis, titles and labelling cosmetrics", {}};
  a.items.push_back({AxisItemKind::PenCrx, L"Axis Pen", L"Common pen that will be used for all axis base lines", at(L"PenAxis"), {}});
  a.items.push_back({AxisItemKind::Font, L"Title Font", L"Common font that will be used for all axis titles", at(L"FontTitle"), {}});
  a.items.push_back({AxisItemKind::Font, L"Labels Font", L"Common font that will be used for all axis value labels", at(L"FontLabel1"), {}});
  AxisPageGroup b{L"Axis Gridding, Checks and Tics", L"Common vertical axis gridding, checks and tics", {}};
  b.items.push_back({AxisItemKind::PenCrx, L"Primary Pen",
                     L"Common pen that will be used to draw primary axis gridding, checks and tics", at(L"PenAnno1"), {}});
  b.items.push_back({AxisItemKind::PenCrx, L"Secondary Pen",
                     L"Common pen that will be used to draw secondary axis gridding, checks and tics", at(L"PenAnno2"), {}});
  b.items.push_back({AxisItemKind::Int, L"Primary check size", L"Common size of primary axis checks and tics", at(L"TicAnno1"), {}});
  b.items.push_back({AxisItemKind::Int, L"Secondary check size", L"Common size of secondary axis checks and tics", at(L"TicAnno2"), {}});
  page.groups.push_back(std::move(a));
  page.groups.push_back(std::move(b));
  return page;
}

CMFCPropertyGridProperty* GraphAxis::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  AxisPage page = BuildPage();
  return RenderAxisPage(pane, parent, page);
}

CMFCPropertyGridProperty* GraphAxis::LatchWithZypropsWnd(GraphObject* object, CZypropertiesWnd* pane,
                                                         CMFCPropertyGridProperty* parent) {
  AxisPage page = BuildCommonPage(object);
  return RenderAxisPage(pane, parent, page);
}

void GraphAxis::OnDAxisProperties() {
  m_props.Release();
  CZypropertiesWnd* pane = m_props.CreatePropList(this, m_guid, GOBJ_PROPSCODE);
  if (!pane) return;
  LatchWithZypropsWnd(pane, nullptr);
  pane->OnExpandAllProperties();
}

void GraphAxis::OnUpdateDAxisProperties(AxisCmdUI& state) {
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  state.Enable(true);
  state.SetCheck(pane && std::memcmp(&pane->GetGuid(), &m_guid, sizeof(GUID)) == 0 ? 1 : 0);
}

void GraphAxis::DoAxisProperties_(ZypeerTarget* target, unsigned code, bool force) {
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  if (!pane) return;
  if (!force && std::memcmp(&pane->GetGuid(), &m_guid, sizeof(GUID)) == 0) return;
  pane->CreatePropList(target, m_guid, code);
  LatchWithZypropsWnd(pane, nullptr);
}

// --- clipboard ----------------------------------------------------------------------------------------

void GraphAxis::OnObjectCopy() {
  QevmsgField tree(L"GraphAxis");
  CopyGridProps(tree, 1);
  Copy2Clipboard(L"GraphAxis", m_strTag.c_str(), tree);
}

void GraphAxis::OnObjectPaste() {
  std::unique_ptr<wxBusyCursor> wait;
  if (wxTheApp) wait = std::make_unique<wxBusyCursor>();
  QevmsgField tree;
  if (!Clipboard2Paste(L"GraphAxis", tree)) return;
  const QevmsgData& v = tree.c_data();
  const std::wstring type = v.IsText() ? std::wstring(v.c_wstr(), v.c_wlen()) : L"";
  // Settings pass between axes of one tag, whatever its case.
  if (!plat::iequals(type, m_strTag)) return;
  PasteGridProps(tree, 0);
  InvalidateParentWnd();
}

void GraphAxis::OnUpdateObjectPaste(AxisCmdUI& state) {
  const std::wstring& kind = LastCopiedKind();
  const std::wstring& type = LastCopiedType();
  state.Enable(kind == L"GraphAxis" && type == m_strTag);
  if (!type.empty()) state.SetText(AxisPasteText(kind, type));
}

// --- menu ---------------------------------------------------------------------------------------------

wxMenu* GraphAxis::DoContextMenu(wxWindow*, const CPoint&) {
  [[maybe_unused]] SafeModuleResource resources;
  if (m_nSubMenu < 1 || m_nSubMenu >= kAxisMenuCount) return nullptr;
  auto& menu = m_menus[static_cast<std::size_t>(m_nSubMenu)];
  if (!menu) menu.reset(MakeAxisMenu(m_nSubMenu));
  return menu.get();
}

AxisMenuState GraphAxis::MenuState() {
  AxisMenuState s;
  s.style = m_style.Get();
  s.type = GetType();
  s.position = m_position;
  s.flipped = m_flip.Get() != 0;
  if (AxisPane* pane = GetPane()) {
    s.adjacentAxes = pane->AdjacentAxesOn();
    s.opposingAxes = pane->OpposingAxesOn();
    s.paneHasAxis = [pane](const wchar_t* tag) { return pane->SelectAxis(tag) != nullptr; };
  }
  return s;
}

void GraphAxis::NotifyChartStack(UINT command) {
  const wchar_t* tag = AxisStackCommandTag(command);
  if (!tag) return;
  const std::uint32_t sink = RegisterCStackCtrlSink(1);
  if (!sink) return;
  AxisPane* pane = GetPane();
  std::int64_t second;
  if (AxisStackTagNumbered(command))
    second = pane && pane->SelectAxis(tag) ? 2 : 1;
  else if (command == axiscmd::kEnableAdjacent)
    second = pane && pane->AdjacentAxesOn() ? 4 : 3;
  else
    second = pane && pane->OpposingAxesOn() ? 4 : 3;
  QevmsgField field(tag, QevmsgData(tag, hvx::kWText2));
  PostZypeerSnc(sink, 2851, field, reinterpret_cast<std::uint64_t>(GetChartObject()), second);
}

void GraphAxis::OnDAxisContextRange(UINT command) {
  using namespace axiscmd;
  if (const DWORD mode = AxisScalingCommandStyle(command)) {
    SetStyle(mode, kScalingBits);
    InvalidateChartWnd();
  } else if (command == kLogProperties || command == kLinearProperties) {
    OnDAxisProperties();
  } else if (AxisStackCommandTag(command)) {
    NotifyChartStack(command);
  } else if (command == kFlipAxis) {
    if ((m_position >= 2 && m_position <= 5) || (m_position >= 7 && m_position <= 9)) {
      m_flip = m_flip.Get() ? FALSE : TRUE;
      SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
      InvalidateParentWnd();
    }
  }
}

void GraphAxis::OnUpdateDAxisContextRange(AxisCmdUI& state) { AxisUpdateCommand(MenuState(), state); }

void GraphAxis::OnAxisCommand(UINT command) {
  if (command == axiscmd::kCopy)
    OnObjectCopy();
  else if (command == axiscmd::kPaste)
    OnObjectPaste();
  else
    OnDAxisContextRange(command);
}

void GraphAxis::OnUpdateAxisCommand(AxisCmdUI& state) {
  if (state.Id() == axiscmd::kCopy)
    OnUpdateObjectCopy(state);
  else if (state.Id() == axiscmd::kPaste)
    OnUpdateObjectPaste(state);
  else
    OnUpdateDAxisContextRange(state);
}
