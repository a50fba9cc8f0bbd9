// Markup base and the message frame of the registering kinds.
#include "charts/markups/graphmarkup.h"

#include <cstdio>
#include <exception>
#include <utility>

#include <wx/app.h>
#include <wx/utils.h>

#include "charts/model/axis.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/base/graphdseries.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/texthelpers.h"


// Carries the behaviour that chart markups share. CreateGridProps binds the style and tag members
// to settings nodes; a changed style or data set raises bit 0x200, and a committing RecalcLayout
// turns that bit into a call of the kind's RecalcDSet. DoDrawLegend saves the pixels under the
// legend box, UndoLegend puts them back, and DoDraw discards them. For peer traffic,
// BuildMarkupMsg makes a message, PostMarkupMsg gives it away, and CatchReturned recognises it by
// its owner tag when it comes back, swapping to the user-interface thread before it marks the
// error. Series, data set and form are counted references, released in the destructor.
const MarkupMessageNames kEventsMessages = {L"WSEventsReg", L"WSEventsEdit", L"WSEventsDelete", 2844,
                                            L"EventsPath",  L"WildcardEvents", L"EventsId",   L"EventId"};
// The values are positional and must follow the member order of MarkupMessageNames. BuildMarkupMsg
// sends the code as "ZypsysID" and uses the path name as a field name, so a shades message carries
// 2850 and a "ShadesPath" field.
const MarkupMessageNames kShadesMessages = {L"WSShadesReg", L"WSShadesEdit", L"WSShadesDelete", 2850,
                                            L"ShadesPath",  L"WildcardShades", L"ShadesId",   L"ShadeId"};

using namespace chartcmd;

namespace {

constexpr LabelMenuItem kEvents2[] = {{L"Edit...", kObjectEdit, 0},
                                      {L"Copy", kObjectCopy, 0},
                                      {L"Paste", kObjectPaste, 0},
                                      {L"Delete...", kObjectDelete, 0},
                                      {L"Properties", kMarkupProperties, 0}};
// Shared by the announcements and the time lines. There is no edit entry, and deletion sends
// kDToolDelete where the events' menu sends kObjectDelete, so the two commands need separate
// handling.
constexpr LabelMenuItem kAnnouncements1[] = {{L"Delete...", kDToolDelete, 0},
                                             {L"Copy", kObjectCopy, 0},
                                             {L"Paste", kObjectPaste, 0},
                                             {L"Properties", kMarkupProperties, 0}};
// the trade kinds offer the same entries as the events
constexpr MarkupSubmenu kMenu4053[] = {{L"Events(2)", kEvents2},
                                       {L"Announcements(1)", kAnnouncements1},
                                       {L"Timelines(4)", kAnnouncements1},
                                       {L"Modelling(3)", kEvents2},
                                       {L"Portfolio(5)", kEvents2}};

}  // namespace

std::span<const MarkupSubmenu> MarkupMenu4053() { return kMenu4053; }

std::vector<MarkupSubmenu> MarkupLabelMenus() {
  std::vector<MarkupSubmenu> out;
  AppendTradeLabelMenus(out);
  AppendBoxLabelMenus(out);
  AppendDivnLabelMenus(out);
  AppendShadeLabelMenus(out);
  return out;
}

// The match is exact and case-sensitive, including the bracketed number; a null or unknown name
// gives null. The result points into the static table, so the caller must not free it.
const MarkupSubmenu* MarkupMenu4053(const wchar_t* name) {
  for (const MarkupSubmenu& m : kMenu4053)
    if (name && std::wstring_view(m.name) == name) return &m;
  return nullptr;
}

MarkupWaitCursor::MarkupWaitCursor() {
  // Notifications can arrive on pump threads, and wxWidgets' busy cursor belongs to the main
  // thread of a GUI application. Elsewhere m_on stays false.
  if (wxTheApp && wxTheApp->IsGUI() && wxIsMainThread()) {
    wxBeginBusyCursor();
    m_on = true;
  }
}

MarkupWaitCursor::~MarkupWaitCursor() {
  // wxWidgets counts nested busy cursors, so an end may follow only a begin made by this same
  // object.
  if (m_on) wxEndBusyCursor();
}

GraphMarkup::GraphMarkup(Kind kind, const wchar_t* type, const wchar_t* name, int calcStyle, int plotStyle,
                         GraphDSeries* series)
    : m_kind(kind), m_pSeries(series), m_strType(type ? type : L""), m_nPlotStyle(plotStyle), m_nCalcStyle(calcStyle) {
  m_strObjectType = L"Markup";
  m_strUniqueTag = name ? name : L"";
  if (m_pSeries) m_pSeries->AddRef();
  m_props.m_guid = zprops::NewGuid();
}

GraphMarkup::~GraphMarkup() {
  m_items.clear();
  // The member is already null when Release runs, so code reached from that call finds no pointer
  // to an object on its way out. The same holds for the data set and the form below.
  if (m_pSeries) std::exchange(m_pSeries, nullptr)->Release();
  if (m_pDSet) std::exchange(m_pDSet, nullptr)->Release();
  if (m_pForm) std::exchange(m_pForm, nullptr)->Release();
  m_pLegendBack.reset();
}

const std::wstring& GraphMarkup::GetTag() const {
  // Each call overwrites m_strType, so GetMarkupType returns the kind word only until the first
  // GetTag. The returned reference is to that member and follows later changes.
  m_strType = m_strLabelUserTag.Get();
  return m_strType;
}

const std::wstring& GraphMarkup::GetLabelTag() const {
  // An empty cache means it must be read again; CreateGridProps and UpdateGridProps clear it
  // whenever the user tag may have changed.
  if (m_strLabelTag.empty()) m_strLabelTag = m_strLabelUserTag.Get();
  return m_strLabelTag;
}

void GraphMarkup::RenewPropsIdentity() { m_props.m_guid = zprops::NewGuid(); }

void GraphMarkup::CalloutSelected(bool changed, const std::wstring& webRef, int type) {
  // Choosing the same callout again keeps the GUID; a different one gets a fresh GUID.
  if (changed) RenewPropsIdentity();
  if (type == 1) {
    // handed on as text; the receiver decides what may open (web addresses only)
    if (!webRef.empty()) CWndApp_PostHtmlURL(webRef.c_str(), 1);
  } else if (type == 2 || type == 4) {
    m_nSelectType = type;
  }
}

void GraphMarkup::CreateGridProps(GraphObject* owner, QevmsgField& parent) {
  QevmsgField node = m_nodeOwn.IsField() ? QevmsgField(m_nodeOwn) : parent.DeclareItem(L"Markup");
  // settings of an older layout
  if (node.Exists(L"BuySignals")) node.r_Attr().Truncate(0);
  node.Delete(L"Events");
  m_nPlotStyle.Bind(node.r_Attr().DeclareItem(L"PlotStyle", m_nPlotStyle.c_data()));
  m_nCalcStyle.Bind(node.r_Attr().DeclareItem(L"CalcStyle", m_nCalcStyle.c_data()));
  m_strLabelUserTag.Bind(node.r_Attr().DeclareItem(L"LabelUserTag", m_strLabelUserTag.c_data()));
  // The user tag may now come from the node, so the cached copy is dropped.
  m_strLabelTag.clear();
  GraphObject::CreateGridProps(owner, node);
  m_stateFlags.Bind(node.DeclareItem(L"EoD", m_stateFlags.c_data()));
}

int GraphMarkup::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  // The "$Markup" attribute marks an item as one of the markup's own. Of those, just the label tag
  // is taken here and other names return 0; the tag then also goes on to the base class.
  if (item.r_Attr().Exists(L"$Markup")) {
    QevmsgField f(item);
    if (!plat::iequals(f.c_name(), L"LabelUserTag")) return 0;
    const QevmsgData& d = item.c_data();
    m_strLabelUserTag = d.IsText() ? std::wstring(d.c_wstr()) : d.ToString();
    m_strLabelTag.clear();
  }
  return GraphObject::UpdateGridProps(item, flags);
}

void GraphMarkup::AppendDSet(double x, int xSet, double y, int ySet) {
  // The record is kept even when a flag is 0; the flags decide only whether a value widens the
  // extent. X values 5, 3 and 9, all flagged, leave m_ext[0] at 3 and m_ext[1] at 9.
  m_items.push_back({x, xSet, y, ySet});
  if (xSet) {
    // The missing value is the lowest double, so no real x lies below it and the minimum needs an
    // explicit test. The maximum needs none, since an ordinary value compares greater.
    if (m_ext[0] == MARKUP_MISSING || m_ext[0] > x) m_ext[0] = x;
    if (x > m_ext[1]) m_ext[1] = x;
  }
  if (ySet) {
    if (m_ext[2] == MARKUP_MISSING || m_ext[2] > y) m_ext[2] = y;
    if (y > m_ext[3]) m_ext[3] = y;
  }
}

// Leaves both outputs untouched, so a caller must set them beforehand unless the kind overrides
// this.
void GraphMarkup::SummariseLimitsX(double, double, double&, double&) {}

void GraphMarkup::AttachOHLCvsDSet(GraphOHLCvsDSet* set) {
  if (m_pDSet) m_pDSet->Release();
  m_pDSet = set;
  if (m_pDSet) m_pDSet->AddRef();
  SetRecalcMask(0x200, 0);
}

void GraphMarkup::Attach2Form(GraphForm* form) {
  // The new form is referenced before the old one is released, so attaching the same form again
  // cannot drop its last reference in between.
  if (form) form->AddRef();
  if (m_pForm) m_pForm->Release();
  m_pForm = form;
}

std::uint32_t GraphMarkup::SetRecalcMask(DWORD set, DWORD clear) {
  // Bits other than 0x200 are filtered out of both masks: a set of 0x8300 reaches the base as
  // 0x200.
  return GraphObject::SetRecalcMask(set & 0x200u, clear & 0x200u);
}

int GraphMarkup::RecalcLayout(DWORD flags, int commit) {
  if (flags) SetRecalcMask(flags & 0x200u, 0);
  if (commit) {
    // Negated bits go first, so a negated 0x200 suppresses the recalculation below. Without commit
    // the request just stays in the mask.
    m_dwRecalcMask &= ~m_dwNegateMask;
    if (m_dwRecalcMask & 0x200u) {
      if (m_pForm) RecalcDSet();
      m_dwRecalcMask &= ~0x200u;
    }
  }
  // The base does not get 0x8000 and 0x100: flags of 0x8300 arrive there as 0x200.
  return GraphObject::RecalcLayout(flags & ~(0x8000u | 0x100u), commit);
}

int GraphMarkup::SetDrawStyle(int style) {
  // Setting the current style again costs nothing; a new one is recalculated at once because the
  // call commits.
  if (style != m_nPlotStyle.Get()) {
    m_nPlotStyle = style;
    RecalcLayout(0x200, 1);
  }
  return m_nPlotStyle;
}

int GraphMarkup::SetCalcType(int type) {
  if (type != m_nCalcStyle.Get()) {
    m_nCalcStyle = type;
    RecalcLayout(0x200, 1);
  }
  return m_nCalcStyle;
}

int GraphMarkup::SetBuySignals(int on) {
  // Here the flag is merely stored, without the recalculation that SetDrawStyle starts.
  m_bBuySignals = on;
  return m_bBuySignals;
}

int GraphMarkup::SetSellSignals(int on) {
  m_bSellSignals = on;
  return m_bSellSignals;
}

int GraphMarkup::ObjectEoD(int on) {
  // The pane's labels belong to several owners, so the state is passed just to those of this
  // markup. GetNextLabel moves p on, which is what ends the loop.
  if (m_pForm)
    for (auto p = m_pForm->EnumLabels(); p;)
      if (GraphPaneLabel* l = m_pForm->GetNextLabel(p); l->GetOwnerMarkup() == this) l->ObjectEoD(on);
  const int r = GraphObject::ObjectEoD(on);
  if (r) RecalcDSet();
  return r;
}

void GraphMarkup::DoDraw(CDC*, plat::Graphics&) {
  // Once the pane is redrawn the saved pixels are out of date; emptying them makes a later
  // UndoLegend do nothing.
  if (m_pLegendBack) m_pLegendBack->Empty();
}

CMFCPropertyGridProperty* GraphMarkup::LatchWithZypropsWnd(CZypropertiesWnd*, CMFCPropertyGridProperty*) {
  return nullptr;
}

wxMenu* GraphMarkup::DoContextMenu(wxWindow*, const CPoint&) { return nullptr; }

CPoint GraphMarkup::DoDrawLegend(CDC* dc, plat::Graphics&, CPoint pt, CSize size) {
  const CRect client = m_pForm ? m_pForm->GetClientRect() : CRect(0, 0, 0, 0);
  const int midX = (client.left + client.right) / 2, midY = (client.top + client.bottom) / 2;
  // x and y are the centre of the box, moved one full box size from the point towards the middle
  // of the pane. In a pane 200 wide, a point at 90 with a box 100 wide gives 190; the limits below
  // pull that back to 150, so the box spans 100 to 200.
  int x = pt.x + (midX < pt.x ? -size.cx : size.cx);
  int y = pt.y + (midY < pt.y ? -size.cy : size.cy);
  const int hw = size.cx / 2, hh = size.cy / 2;
  if (x - hw <= client.left)
    x = client.left + hw;
  else if (x + hw > client.right)
    x = client.right - hw;
  if (y - hh <= client.top)
    y = client.top + hh;
  else if (y + hh > client.bottom)
    y = client.bottom - hh;
  // Without a device context the position is still worked out, but no background is saved.
  if (dc) {
    if (!m_pLegendBack) m_pLegendBack = std::make_unique<CBitmapExt>();
    const RECT r{x - hw, y - hh, x + size.cx, y + size.cy};
    m_pLegendBack->SaveFromDC(dc, &r);
  }
  return {x, y};
}

void GraphMarkup::UndoLegend(CDC* dc) {
  if (!m_pLegendBack || m_pLegendBack->IsEmpty()) return;
  if (dc) m_pLegendBack->Restore2DC(dc);
  // Emptied even when there was no device context to restore to, so one saved background is put
  // back at most once.
  m_pLegendBack->Empty();
}

void GraphMarkup::GDIp_SetClip(plat::Graphics& gr) {
  if (!m_pAxisX || !m_pAxisY) return;
  const int x = m_pAxisX->GetOriginX(), y = m_pAxisX->GetOriginY() - m_pAxisY->GetLength();
  gr.setClip(plat::Rect{x, y, x + m_pAxisX->GetLength() + m_pAxisX->GetOriginX(), y + m_pAxisX->GetOriginY()});
}

double GraphMarkup::Client2valueY(int y) const {
  if (!m_pAxisY) return MARKUP_MISSING;
  return m_pAxisY->Dev2ValueY(y);
}

// --- message frame ---------------------------------------------------------------------------

ZypeerMsg* GraphMarkup::BuildMarkupMsg(const wchar_t* name, const MarkupMessageNames& names, const std::wstring& path) {
  // The message is a raw pointer owned by this method until it returns, hence the delete on an
  // exception; afterwards it belongs to the caller, who normally hands it to PostMarkupMsg.
  auto* msg = new ZypeerMsg(L"MFC", L"MFC", name, nullptr, 0);
  try {
    AssignOwnership(msg);
    QevmsgField data = msg->r_datn();
    // The markup is named by its owner tag: the pane hands it back, and a returned message is
    // matched against it; an address would be meaningless (and unsafe) on the other side.
    data.DeclareItem(L"wParam", QevmsgData(GetOwnerTag()), 1);
    data.DeclareItem(L"lParam", QevmsgData(std::int64_t{0}), 1);
    data.DeclareItem(L"SinkID", QevmsgData(CreateObjectCtrlSink()), 1);
    data.DeclareItem(L"ZypsysID", QevmsgData(names.code), 1);
    data.DeclareItem(names.pathField, QevmsgData(path), 1);
  } catch (...) {
    delete msg;
    throw;
  }
  return msg;
}

// Takes over the message: a posted one has left our hands and an unposted one is deleted here, so
// the caller must not use it afterwards. The result is 1 either way and says nothing about
// delivery.
int GraphMarkup::PostMarkupMsg(ZypeerMsg* msg, const char* banner) {
  if (banner) {
    std::fprintf(stdout, "%s\n", banner);
    msg->Print(stdout);
  }
  std::fflush(stdout);
  // unposted (no hub linked): the runtime recorded why
  delete PostZypeerMsg(msg);
  return 1;
}

int GraphMarkup::SwapToUiThread() {
  const std::uint32_t ui = GetZypmsgUiThread();
  // Zero when no user-interface thread is known or we already run on it. A caller must return a
  // nonzero result at once, before changing anything.
  if (!ui || ZypeerContext(ui)) return 0;
  if (HWND main = CWndApp_GetMainWindow()) return ZypeerContextSwap(main, kZypmsgSwapMessage);
  return ZypeerContextSwap(ui);
}

void GraphMarkup::AfterNotification() {
  // The data are rebuilt before the window is invalidated, so the repaint shows the new state.
  RecalcDSet();
  ObjectinError(0, nullptr);
  InvalidateParentWnd();
}

int GraphMarkup::CatchReturned(ZypeerMsg* msg, const wchar_t* errorText, const std::vector<std::wstring>& advice,
                               bool report, bool markError) {
  // A return always comes wrapped in an exception reply. A bare message of the markup's own is one on
  // its way out (its chart is offered it before the pane that serves it): it must pass on, untouched.
  if (!msg || msg->WrappedDepth() == 0) return 0;
  ZypeerMsg& sent = (*msg)[1];
  QevmsgField w = sent.r_datn().SelectItem(L"wParam");
  // Ownership is checked before the thread swap, so another markup's message is turned down
  // without one.
  if (!w.IsField() || w.c_data().c_uint64() != GetOwnerTag()) return 0;
  // the error mark and the window belong to the user-interface thread
  if (int swap = SwapToUiThread()) return swap;
  if (markError) ObjectinError(1, errorText ? errorText : m_strError.c_str());
  InvalidateParentWnd();
  Zypevent* e = msg->ExtractZypevent();
  // A reply without an event gets one made from the sent name, such as "WSEventsReg returned". The
  // advice has to be added before Cancel, which is the last use of the event.
  if (!e) e = Zypevent::MakeEvent(Zypevent::kError)->Message(L"%s returned", sent.c_name());
  for (const std::wstring& line : advice) e->Advice(L"%s", line.c_str());
  e->Cancel(report);
  return 1;
}

// --- label ----------------------------------------------------------------------------------

GraphLabelMarkup::GraphLabelMarkup(GraphMarkup* markup, const wchar_t* tag, int order)
    : GraphLabel(static_cast<GraphObject*>(markup), tag, nullptr) {
  m_nOrder = order;
  m_strObjectType = L"GraphLabel";
}
