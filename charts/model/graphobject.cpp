#include "charts/model/graphobject.h"

#include <cstdarg>
#include <cstdio>
#include <exception>

#include <wx/menu.h>

#include "charts/model/graphstatics.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/zypclipboard.h"

namespace {

// Process-wide, user-interface thread only.
std::uint32_t g_reentryBits = 0;
std::int32_t g_tagCounter = 0;
UINT g_clipboardFormat = 0;

bool HasHandle(const ChartWnd* wnd) { return wnd && wnd->GetSafeHwnd() != nullptr; }

}  // namespace

// --- sink map ------------------------------------------------------------------------------------

const ZYP_SNKMAP GraphObject::ZypeerSnkMap = {&ZypeerTarget::ZypeerSnkMap, &GraphObject::_ZypeerSnkEntries[0]};
const ZYP_SNKMAP_ENTRY GraphObject::_ZypeerSnkEntries[] = {
    ZYP_ON_SNC_FIELD(GOBJ_PROPSCODE, On_ZypmsgProperties)
END_ZYPEER_SNKMAP()

const ZYP_SNKMAP* GraphObject::GetZypeerSnkMap() const { return &ZypeerSnkMap; }

int GraphObject::On_ZypmsgProperties(QevmsgField*, std::uint64_t, std::int64_t) { return 1; }

// --- construction ----------------------------------------------------------------------------

GraphObject::GraphObject() = default;

GraphObject::GraphObject(int scanning) : m_bScanning(scanning) {}

GraphObject::GraphObject(GraphObject* parent) : m_pParentObject(parent) {}

GraphObject::GraphObject(ChartWnd* wnd, const RECT* rect, int scanning) : m_pParentWnd(wnd), m_bScanning(scanning) {
  if (rect) m_rect = *rect;
}

GraphObject::~GraphObject() {
  try {
    m_props.Release();
    m_pRegistry.reset();
    delete m_pMenu;
    m_pMenu = nullptr;
    if (m_nCStackSink && ZypmsgSinkIsValid(m_nCStackSink)) ZypmsgSinkCancel(m_nCStackSink, this, 0);
    m_nCStackSink = 0;
    if (m_nObjectSink && ZypmsgSinkIsValid(m_nObjectSink)) ZypmsgSinkClose(m_nObjectSink);
    m_nObjectSink = 0;
  } catch (...) {
    Zypevent_ReportCaught(L"GraphObject::~GraphObject");
  }
}

// --- tree --------------------------------------------------------------------------------------

void GraphObject::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  if (parent) m_bScanning = parent->m_bScanning;
  m_pParentObject = parent;
  if (!m_nodeOwn.IsSame(node)) m_nodeOwn.Seat(node);
  if (parent) {
    m_nodeGlobal.Seat(parent->GetRootObject()->m_nodeGlobal);
  } else {
    m_nodeGlobal.Seat(m_nodeOwn.r_Attr().DeclareItem(L"Globals"));
  }
}

QevmsgField GraphObject::DeclareRefURLs(GraphObject* from, const wchar_t* group, const wchar_t* name) {
  GraphObject* root = (from ? from : this)->GetRootObject();
  if (root->m_nodeGlobal.IsVoid() || !name) return QevmsgField();
  QevmsgField chart = root->m_nodeGlobal.DeclareItem(L"ZypmsgChart");
  QevmsgField entries = chart.DeclareItem(group);
  if (entries.IsVoid()) return QevmsgField();
  if (std::wstring(group) == L"OHLCvRefURLs") {
    // Entries stored under older short names are carried over once.
    static const wchar_t* const kRenames[][2] = {{L"StdDev", L"STDEV"}, {L"Williams", L"Wmr"}, {L"PChan", L"Donchian"}};
    for (const auto& r : kRenames)
      if (entries.Exists(r[0]) && !entries.Exists(r[1])) QevmsgRefactor_Rename(entries, r[0], r[1]);
  }
  QevmsgField entry = entries.DeclareItem(name);
  if (entry.IsVoid()) return entry;
  entry.DeclareItem(L"Wiki", QevmsgData(L"", hvx::kWText2));
  entry.DeclareItem(L"UTube1", QevmsgData(L"", hvx::kWText2));
  return entry;
}

QevmsgField GraphObject::CreateGridProps_OHLCvRefURLs(GraphObject* from, const wchar_t* name) {
  return DeclareRefURLs(from, L"OHLCvRefURLs", name);
}
QevmsgField GraphObject::CreateGridProps_DToolRefURLs(GraphObject* from, const wchar_t* name) {
  return DeclareRefURLs(from, L"DToolRefURLs", name);
}
QevmsgField GraphObject::CreateGridProps_DCurveRefURLs(GraphObject* from, const wchar_t* name) {
  return DeclareRefURLs(from, L"DCurveRefURLs", name);
}
QevmsgField GraphObject::CreateGridProps_HToolRefURLs(GraphObject* from, const wchar_t* name) {
  return DeclareRefURLs(from, L"HToolRefURLs", name);
}
QevmsgField GraphObject::CreateGridProps_RToolRefURLs(GraphObject* from, const wchar_t* name) {
  return DeclareRefURLs(from, L"RToolRefURLs", name);
}

void GraphObject::CopyGridProps(QevmsgField&, int) {}

void GraphObject::PasteGridProps(QevmsgField&, int) { InvalidateParentWnd(); }

int GraphObject::UpdateGridProps(const QevmsgField&, DWORD) { return 0; }

void GraphObject::ResetGridProps() {
  m_pParentObject = nullptr;
  m_nodeOwn.Release();
  m_nodeGlobal.Release();
}

CMFCPropertyGridProperty* GraphObject::LatchRefURLs(RefURLDeclare declare, CZypropertiesWnd* pane,
                                                    CMFCPropertyGridProperty* group, const std::wstring& name,
                                                    const wchar_t* youtubeLabel) {
  QevmsgField entry = (this->*declare)(m_pParentObject, name.c_str());
  if (!pane || entry.IsVoid()) return group;
  QevmsgField wiki = entry.SelectObject(L"Wiki");
  if (!wiki.IsVoid()) {
    pane->AddItem_URL(group, wiki, L"Wiki Button URL", L"URL to be activated upon WIKI button presses");
    pane->SetToolbarURLmap(L"Wiki", wiki.c_wstr());
  }
  QevmsgField tube = entry.SelectObject(L"UTube1");
  if (!tube.IsVoid()) {
    pane->AddItem_URL(group, tube, youtubeLabel, L"URL to be activated upon Youtube button presses");
    pane->SetToolbarURLmap(L"Youtube1", tube.c_wstr());
  }
  return group;
}

CMFCPropertyGridProperty* GraphObject::LatchWithZypropsWnd_OHLCvRefURLs(CZypropertiesWnd* pane,
                                                                        CMFCPropertyGridProperty* group,
                                                                        const std::wstring& name) {
  return LatchRefURLs(&GraphObject::CreateGridProps_OHLCvRefURLs, pane, group, name, L"Youtube Button URL");
}
CMFCPropertyGridProperty* GraphObject::LatchWithZypropsWnd_DToolRefURLs(CZypropertiesWnd* pane,
                                                                        CMFCPropertyGridProperty* group,
                                                                        const std::wstring& name) {
  return LatchRefURLs(&GraphObject::CreateGridProps_DToolRefURLs, pane, group, name, L"Youtube1 Button URL");
}
CMFCPropertyGridProperty* GraphObject::LatchWithZypropsWnd_DCurveRefURLs(CZypropertiesWnd* pane,
                                                                         CMFCPropertyGridProperty* group,
                                                                         const std::wstring& name) {
  return LatchRefURLs(&GraphObject::CreateGridProps_DCurveRefURLs, pane, group, name, L"Youtube1 Button URL");
}
CMFCPropertyGridProperty* GraphObject::LatchWithZypropsWnd_HToolRefURLs(CZypropertiesWnd* pane,
                                                                        CMFCPropertyGridProperty* group,
                                                                        const std::wstring& name) {
  return LatchRefURLs(&GraphObject::CreateGridProps_HToolRefURLs, pane, group, name, L"Youtube1 Button URL");
}
CMFCPropertyGridProperty* GraphObject::LatchWithZypropsWnd_RToolRefURLs(CZypropertiesWnd* pane,
                                                                        CMFCPropertyGridProperty* group,
                                                                        const std::wstring& name) {
  return LatchRefURLs(&GraphObject::CreateGridProps_RToolRefURLs, pane, group, name, L"Youtube1 Button URL");
}

bool GraphObject::OpenRefURL(const QevmsgField& entry, const wchar_t* item) {
  QevmsgField url = entry.SelectObject(item);
  if (url.IsVoid()) return false;
  return CWndApp_OpenExternalURL(url.c_wstr());
}

bool GraphObject::AssertValidObject(const QevmsgObject& node) const { return QevmsgField(node).AssertValid(); }

// --- references and small virtuals ---------------------------------------------------------------

std::uint32_t GraphObject::AddRef() { return ++m_nRefCount; }

std::uint32_t GraphObject::Release(int) {
  const std::uint32_t left = --m_nRefCount;
  if (left == 0) {
    // Sink notices reach graph objects on the hub's thread; none may be running when the parts go.
    ForgetZypeerTarget();
    delete this;
  }
  return left;
}

std::uint32_t GraphObject::GetRefCount() { return m_nRefCount; }

void GraphObject::ClearEALocks() { m_stateFlags = static_cast<std::int32_t>(StateFlags() & ~(GOBJ_EALOCKED | GOBJ_EAPREREQ)); }

std::uint32_t GraphObject::SetEALocks(std::uint32_t set, std::uint32_t clear) {
  const std::uint32_t flags = (StateFlags() | set) & ~clear;
  m_stateFlags = static_cast<std::int32_t>(flags);
  return flags;
}

void GraphObject::PythonDebugMsg(const wchar_t* format, ...) const {
  const GraphObject* root = this;
  while (root->m_pParentObject) root = root->m_pParentObject;
  if (!m_bPythonDebug && !root->m_bPythonDebug) return;
  try {
    std::wstring text;
    if (format) {
      va_list ap;
      va_start(ap, format);
      text = plat::vwformat(format, ap);
      va_end(ap);
    }
    if (text.size() > 2047) text.resize(2047);
    const std::string out = plat::to_utf8(text);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  } catch (...) {
    std::fputs("Python debug message exception\n\r", stdout);
  }
}

std::wstring GraphObject::PythonSerialise() { return std::wstring(); }

int GraphObject::PYCB_VisualsEoD(int on) { return m_bVisuals = on; }

int GraphObject::PYCB_GetPaintEoD() { return (m_dwPaintState & GPAINT_VISUALSOFF) ? 0 : 1; }

int GraphObject::PYCB_Invalidate(int on) { return m_bPendingRedraw = on; }

// --- layout ----------------------------------------------------------------------------------

void GraphObject::MoveObject(const RECT* rect) {
  if (rect) m_rect = *rect;
  RecalcLayout(0, 1);
}

int GraphObject::RecalcLayout(DWORD, int flag) {
  if (!flag) return 0;
  const std::uint32_t mask = m_dwRecalcMask;
  m_dwRecalcMask = 0;
  return static_cast<int>(mask);
}

std::uint32_t GraphObject::SetRecalcMask(DWORD set, DWORD clear) {
  // Steps run at once, in this order; a step already running further up the call chain is not
  // started again.
  static constexpr DWORD kImmediate[] = {0x2000, 0x40000000, 0x2000000, 0x10000000, 0x400, 0x800, 0x10};
  try {
    for (DWORD bit : kImmediate) {
      if (!(set & bit) || (g_reentryBits & bit)) continue;
      g_reentryBits |= bit;
      GraphObject* target = (bit == 0x400 || bit == 0x10) ? GetChartObject() : GetRootObject();
      target->RecalcLayout(bit, 0);
      g_reentryBits &= ~bit;
      if (bit == 0x10000000)
        InvalidateChartWnd();
      else
        InvalidateRootWnd();
    }
    if (m_dwRecalcMask == 0 && set != 0) GetRootObject()->m_dwRecalcMask |= 0x1;
    m_dwRecalcMask = (m_dwRecalcMask & ~clear) | set;
  } catch (...) {
    Zypevent_ReportCaught(L"GraphObject::SetRecalcMask");
    g_reentryBits = 0;
  }
  return m_dwRecalcMask;
}

std::uint32_t GraphObject::ReentryBits() { return g_reentryBits; }

std::uint32_t GraphObject::SetNegateMask(DWORD set, DWORD clear) {
  return m_dwNegateMask = (m_dwNegateMask & ~clear) | set;
}

std::uint32_t GraphObject::GetRecalcSummary() { return m_dwRecalcMask; }

int GraphObject::DoRecalcMask(DWORD) { return 0; }

int GraphObject::ContextHitTest(const CPoint& pt) {
  return pt.x >= m_rect.left && pt.x < m_rect.right && pt.y >= m_rect.top && pt.y < m_rect.bottom;
}

bool GraphObject::ModifyStyle(DWORD remove, DWORD add) {
  const std::uint32_t style = (m_dwStyle & ~remove) | add;
  if (style != m_dwStyle) {
    m_dwStyle = style;
    RecalcLayout(0, 1);
  }
  return true;
}

void GraphObject::DoDraw(CDC*, plat::Graphics&) {}

std::uint32_t GraphObject::SetPaintState(DWORD set, DWORD clear) {
  return m_dwPaintState = (m_dwPaintState & ~clear) | set;
}

const CRect& GraphObject::GetObjectRect() const { return m_rect; }

CRect& GraphObject::SetObjectRect(const RECT& rect) {
  m_rect = rect;
  return m_rect;
}

QevmsgField& GraphObject::r_Props() { return m_nodeOwn; }
QevmsgField& GraphObject::r_GridProps() { return m_nodeOwn; }

int GraphObject::ObjectEoD(int on) {
  const std::uint32_t flags = StateFlags();
  m_stateFlags = static_cast<std::int32_t>(on ? (flags | GOBJ_ENABLED) : (flags & ~GOBJ_ENABLED));
  return on;
}

int GraphObject::IsVisualsEoD() { return m_bVisuals; }

int GraphObject::ObjectinError(int error, const wchar_t* text) {
  m_bInError = error;
  if (!error) {
    m_strError.clear();
    return 0;
  }
  if (text) m_strError = text;
  return error;
}

int GraphObject::FocusEoD(int on) { return m_bFocus = on; }

int GraphObject::IsValid(int) const { return 1; }

// --- tree and windows -------------------------------------------------------------------------

GraphObject* GraphObject::GetRootObject() {
  GraphObject* o = this;
  while (o->m_pParentObject) o = o->m_pParentObject;
  return o;
}

ChartWnd* GraphObject::GetRootWnd() { return GetRootObject()->m_pParentWnd; }

ChartWnd* GraphObject::GetParentWnd() {
  for (GraphObject* o = this; o; o = o->m_pParentObject)
    if (o->m_pParentWnd) return o->m_pParentWnd;
  return nullptr;
}

GraphObject* GraphObject::GetChartObject() {
  GraphObject* o = this;
  for (;;) {
    if (o->m_pParentWnd || !o->m_pParentObject) return o;
    o = o->m_pParentObject;
  }
}

std::uint32_t GraphObject::GetChartSinkID() {
  for (GraphObject* o = this;; o = o->m_pParentObject) {
    if (o->m_pParentWnd || !o->m_pParentObject || o->m_nCStackSink) return o->m_nCStackSink;
  }
}

CDC* GraphObject::GetSafeHDC() {
  ChartWnd* wnd = GetParentWnd();
  if (!HasHandle(wnd)) return nullptr;
  return wnd->GetDC();
}

SGraphRegistry* GraphObject::GetRegistry() {
  if (!m_pRegistry) m_pRegistry = std::make_unique<SGraphRegistry>();
  return m_pRegistry.get();
}

const std::wstring& GraphObject::GetUniqueTag() {
  if (m_strUniqueTag.empty()) m_strUniqueTag = plat::wformat(L"UniqueTag%04i", g_tagCounter++);
  return m_strUniqueTag;
}

std::uint32_t GraphObject::IsTemplate() { return GetRootObject()->StateFlags() & GOBJ_TEMPLATE; }

// --- painting ----------------------------------------------------------------------------------

int GraphObject::InvalidateParentWnd() {
  GraphObject* o = this;
  while (o && !o->m_pParentWnd) o = o->m_pParentObject;
  if (!o || !HasHandle(o->m_pParentWnd)) return 0;
  o->m_dwPaintState |= GPAINT_PENDING;
  if (!o->m_pParentWnd->HasUpdateRegion()) o->m_pParentWnd->Invalidate(TRUE);
  return 1;
}

int GraphObject::InvalidateRootWnd() {
  GraphObject* root = GetRootObject();
  if (!HasHandle(root->m_pParentWnd)) return 0;
  root->m_dwPaintState |= GPAINT_PENDING;
  if (!root->m_pParentWnd->HasUpdateRegion()) root->m_pParentWnd->Invalidate(TRUE);
  return 1;
}

int GraphObject::InvalidateChartWnd() {
  GraphObject* chart = GetChartObject();
  if (!HasHandle(chart->m_pParentWnd)) return 0;
  chart->m_dwPaintState |= GPAINT_PENDING;
  ChartWnd* rootWnd = GetRootWnd();
  if (chart->m_pParentWnd->HasUpdateRegion() || (rootWnd && rootWnd->HasUpdateRegion())) return 1;
  chart->m_pParentWnd->Invalidate(TRUE);
  return 1;
}

// --- sinks -----------------------------------------------------------------------------------

std::uint32_t GraphObject::CreateObjectCtrlSink() {
  if (!m_nObjectSink) m_nObjectSink = ZypmsgSinkCreate(GuidToString(zprops::NewGuid()).c_str());
  return m_nObjectSink;
}

int GraphObject::RegisterObjectCtrlSink(std::uint32_t code) { return ZypmsgSinkRegister(m_nObjectSink, this, code); }

std::uint32_t GraphObject::RegisterCStackCtrlSink(int on) {
  if (on) {
    if (!m_nCStackSink) {
      m_nCStackSink = LookupTargetSink(L"ChartStack_Sink");
      if (!m_nCStackSink && m_pParentObject) m_nCStackSink = m_pParentObject->LookupTargetSink(L"ChartStack_Sink");
    }
    return m_nCStackSink;
  }
  if (m_nCStackSink) {
    const std::uint32_t id = m_nCStackSink;
    m_nCStackSink = 0;
    ZypmsgSinkCancel(id, this, 0);
  }
  return 0;
}

std::uint32_t GraphObject::RegisterPChartCtrlSink(int on) {
  if (on) {
    if (!m_nPChartSink) {
      m_nPChartSink = LookupTargetSink(L"ThisChart_Sink");
      if (!m_nPChartSink && m_pParentObject) m_nPChartSink = m_pParentObject->LookupTargetSink(L"ThisChart_Sink");
    }
    return m_nPChartSink;
  }
  if (m_nPChartSink) {
    const std::uint32_t id = m_nPChartSink;
    m_nPChartSink = 0;
    ZypmsgSinkCancel(id, this, 0);
    if (m_pParentObject) ZypmsgSinkCancel(id, m_pParentObject, 0);
  }
  return 0;
}

// --- clipboard -------------------------------------------------------------------------------

UINT GraphObject::ClipboardFormat() {
  if (!g_clipboardFormat) g_clipboardFormat = Zypmsg_RegisterClipboardFormat(L"GraphObjectCBFormat");
  return g_clipboardFormat;
}

const std::wstring& GraphObject::LastCopiedKind() { return zcharts::Statics().lastCopiedKind; }
const std::wstring& GraphObject::LastCopiedType() { return zcharts::Statics().lastCopiedType; }

QevmsgField GraphObject::CopyTree(const wchar_t* kind, const wchar_t* type, QevmsgField& node) {
  QevmsgField tree(kind ? kind : L"", QevmsgData(type ? type : L"", hvx::kWText2));
  if (!node.IsVoid()) {
    tree.r_Attr().CopyFrom(node.r_Attr());
    tree.r_Desc().CopyFrom(node.r_Desc());
  }
  return tree;
}

int GraphObject::Copy2Clipboard(const wchar_t* kind, const wchar_t* type, QevmsgField& node) {
  ChartWnd* wnd = GetParentWnd();
  if (!wnd) return 0;
  const UINT format = ClipboardFormat();
  auto& statics = zcharts::Statics();
  statics.lastCopiedKind.clear();
  statics.lastCopiedType.clear();
  statics.lastCopiedTree.Release();
  QevmsgField tree = CopyTree(kind, type, node);
  Zypmsg_Copy2Clipboard(wnd->GetSafeHwnd(), format, tree);
  statics.lastCopiedKind = kind ? kind : L"";
  statics.lastCopiedType = type ? type : L"";
  statics.lastCopiedTree = tree;
  return 1;
}

int GraphObject::Clipboard2Paste(const wchar_t* kind, QevmsgField& tree) {
  ChartWnd* wnd = GetParentWnd();
  QevmsgField pasted;
  if (!Zypmsg_Clipboard2Paste(wnd ? wnd->GetSafeHwnd() : nullptr, ClipboardFormat(), pasted)) return 0;
  if (pasted.IsVoid() || !plat::iequals(pasted.c_name(), kind ? kind : L"")) return 0;
  tree = pasted;
  return 1;
}

// --- SafePaintMode ---------------------------------------------------------------------------

SafePaintMode& SafePaintMode::operator=(GraphObject* obj) {
  if (obj == m_pObject) return *this;
  if (m_pObject) {
    m_pObject->PaintModeEoD(0);
    m_pObject->Release(0);
  }
  m_pObject = obj;
  if (m_pObject) {
    m_pObject->AddRef();
    m_pObject->PaintModeEoD(1);
  }
  return *this;
}
