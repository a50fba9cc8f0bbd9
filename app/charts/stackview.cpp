/*
 * Hosts the chart stack of one tab: the window, the legend and the panes that the document's stack
 * links together. Create takes the stack from the document and OnInitialUpdate then opens the
 * sinks; notices, posted messages and command rows end in the interaction modes or in a
 * recalculation. Work is marked as bits in the view's own mask and in the shown panes, and
 * RecalcLayout runs it in passes, the view's steps ahead of the panes. Layout is mostly asked for
 * by a posted relayout message and never done by a paint. Teardown undoes the registrations while
 * the window handle still exists.
 */
#include "app/charts/stackview.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include <wx/dcclient.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "app/charts/chartsguard.h"
#include "app/charts/chartsshell.h"
#include "app/charts/ohlcvspanes.h"
#include "app/charts/stackdroptarget.h"
#include "app/charts/stackintake.h"
#include "app/charts/tabrows.h"
#include "app/charts/wschartsdoc.h"
#include "app/shell/activetabs.h"
#include "app/shell/commandregistry.h"
#include "app/shell/wsdocument.h"
#include "app/shell/viewrequests.h"
#include "charts/model/chartcommands.h"
#include "charts/controls/chartctrl.h"
#include "charts/model/axisscale.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphform.h"
#include "charts/model/graphformitems.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/sinkpump.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uihelpers/stringparser.h"
#include "uihelpers/zypclipboard.h"
#include "uicontrols/props/propsmodel.h"

using namespace charts;

namespace {

// A pane as the modes see it.
class PaneModes : public StackModePane {
 public:
  explicit PaneModes(ChartCtrl* c) : m_c(c) {}
  bool IsObjectEnabled() const override { return (m_c->StateFlags() & GOBJ_ENABLED) != 0; }
  void DToolItemEoD(std::uint32_t k) override { m_c->DToolItemEoD(k); }
  void HToolItemEoD(std::uint32_t k) override { m_c->HToolItemEoD(k); }
  void DCurveItemEoD(std::uint32_t k) override { m_c->DCurveItemEoD(k); }
  // EnumDTools gives a position and GetNextFormDTool moves it on, so the loop ends when the
  // position runs out. A pane without a form has nothing to erase.
  void EraseAllDTools() override {
    GraphForm* form = m_c->GetGraphForm();
    if (!form) return;
    for (auto pos = form->EnumDTools(); pos;)
      if (GraphFormDTools* tools = form->GetNextFormDTool(pos)) tools->RemoveItem(L"*", L"*");
  }

 private:
  // Borrowed from the stack: the adapter never deletes the pane, so it must not be used once the
  // pane has gone.
  ChartCtrl* m_c;
};

// The codes the view takes from its stack sink.
constexpr std::uint32_t kViewCodes[] = {CSTK_DTOOL,     CSTK_HTOOL,      CSTK_REPLAYPLAY, CSTK_CTRLCHART,
                                        kSnkAxis,       kSnkDataChanged, kSnkPortfolio};

// Indexed by the period unit, 1 to 5; slot 0 is a filler so that unit 4 reads "Week" with no
// offset. SetPeriodUnits turns other units away before it indexes.
constexpr const wchar_t* kUnitNodes[] = {L"", L"Year", L"Qtr", L"Mon", L"Week", L"Day"};

// The file name without folder and last extension: "tools/trend.py" gives "trend", and an empty
// path gives an empty name.
std::wstring FileStem(const std::wstring& path) {
  return std::filesystem::path(path).stem().wstring();
}

// Ties the busy cursor to a scope, so an exception or an early return inside a long step still
// takes it down. wxWidgets counts nested calls, so one of these may live inside another.
class WaitCursor {
 public:
  WaitCursor() { wxBeginBusyCursor(); }
  ~WaitCursor() { wxEndBusyCursor(); }
};

}  // namespace

// Mapping a code in these tables does not subscribe the view to it: OnInitialUpdate registers the
// codes of kViewCodes on the stack sink, and the destructor cancels that same list.
BEGIN_ZYPEER_MSGMAP(CStackView)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(CStackView)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CStackView)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(CStackView)
    ZYP_ON_SNC(CSTK_DTOOL, On_DToolItem)
    ZYP_ON_SNC(CSTK_HTOOL, On_HToolItem)
    ZYP_ON_SNC(CSTK_DCURVE, On_DCurveItem)
    ZYP_ON_SNC(CSTK_REPLAYPLAY, On_Toggle)
    ZYP_ON_SNC(CSTK_CTRLCHART, On_CtrlChart)
    ZYP_ON_SNC_FIELD(kSnkAxis, On_CtrlExtraAxis)
    ZYP_ON_SNC(kSnkReplay, On_ReplayChange)
    ZYP_ON_SNC(kSnkDataChanged, On_DataChange)
    ZYP_ON_SNC(kSnkPortfolio, On_CtrlPortfolioLoad)
    ZYP_ON_SNC_FIELD(kSnkAiTest, On_TestAiURL)
    ZYP_ON_SNC_FIELD(CSTK_REQUEST, On_ChartCtrl)
END_ZYPEER_SNKMAP()

CStackView::CStackView()
    : m_propsGuid(zprops::NewGuid()), m_dtoolFirst(axis::kNoValue), m_dtoolLast(axis::kNoValue) {
  m_pParentWnd = this;
  m_asker = &MessageBoxAsker();
  // The legend object exists from here, but its window is made in OnInitialUpdate. Code that needs
  // the window therefore tests GetHandle as well as the pointer.
  m_legend = new GraphLegend(GraphLegend::LEGEND_OHLCV);
}

CStackView* g_pLastWebAddressView = nullptr;

// The order matters. Triggers are dropped by window handle, and GetSafeHwnd takes that handle from
// the pump, so this has to happen before the pump is reset. The document's stack goes last, after
// the panes have been taken out of it and the legend deleted.
CStackView::~CStackView() {
  if (g_pLastWebAddressView == this) g_pLastWebAddressView = nullptr;
  // The window base class deletes the drop target after this destructor body has run, so the
  // target is detached from the view first.
  if (m_dropTarget) m_dropTarget->Detach();
  if (m_replaySink) ZypmsgSinkCancel(m_replaySink, this, kSnkReplay);
  charts::Guarded(L"CStackView::~CStackView", [&] {
    // StackIf instead of Stack, because a view whose Create was refused or never called has no
    // document to ask.
    if (GraphCStack* stack = StackIf()) stack->SetOwner(nullptr);
    if (GraphCStack* stack = StackIf()) stack->RemoveAllChartCtrl();
    // Zero when OnInitialUpdate never ran; then there is nothing to cancel. The registrations are
    // cancelled before the sinks themselves are closed.
    if (m_stackSink) {
      for (std::uint32_t code : kViewCodes)
        ZypmsgSinkCancel(m_stackSink, this, code);
      if (m_legend) ZypmsgForgetTarget(m_legend);
      CloseTargetSink(0);
    }
    if (GraphCStack* stack = StackIf()) RemoveTarget(stack);
    if (m_registered && m_doc) m_doc->RemoveTarget(this);
    if (Workspace() && GetSafeHwnd()) Workspace()->DropTriggers(0xFFFFFFFFu, GetSafeHwnd(), 0);
    if (ZypmsgMgr* store = storeid::Find(m_dsetStoreId); store && GetSafeHwnd())
      store->DropTriggers(0xFFFFFFFFu, GetSafeHwnd(), 0);
    ZypmsgForgetTarget(this);
  });
  // From here on GetSafeHwnd returns null, so nothing below may depend on the window handle.
  m_pump.reset();
  if (m_legend) {
    RemoveTarget(m_legend);
    delete std::exchange(m_legend, nullptr);  // a child window: gone before the window goes
  }
  // the stack's panes were this window's and it is the stack's root: it goes with the view
  if (m_doc) m_doc->DropStack();
}

GraphCStack* CStackView::StackIf() const { return m_doc ? m_doc->Stack() : nullptr; }
// Needs a document that holds a stack, which is the case after Create has called MakeStack and
// until DropStack. Code that can run outside that span uses StackIf and tests the result.
GraphCStack& CStackView::Stack() const { return *m_doc->Stack(); }
std::int32_t& CStackView::AdvisorLimits() { return Stack().modelLimitsEoD; }

// The document makes its stack before the window exists. If making the window fails, m_doc stays
// set, and the destructor is what drops the stack again.
bool CStackView::Create(wxWindow* parent, CWSChartsDoc* doc, int id) {
  if (!doc) return false;  // the stack shown is the document's
  m_doc = doc;
  doc->MakeStack(*this);
  if (!wxWindow::Create(parent, id, wxDefaultPosition, parent ? parent->GetClientSize() : wxDefaultSize,
                        wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE))
    return false;
  // Tells wxWidgets that the paint handler fills the whole background, which OnPaintEvent does by
  // clearing to white; without it the system would erase first and the tab would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The pump supplies the handle that GetSafeHwnd returns and delivers posted messages to
  // OnWindowMessage. Until it exists, PostCommand and the relayout requests do nothing.
  m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) { OnWindowMessage(m); });
  Bind(wxEVT_SIZE, &CStackView::OnSizeEvent, this);
  Bind(wxEVT_CHAR_HOOK, &CStackView::OnCharHook, this);
  Bind(wxEVT_PAINT, &CStackView::OnPaintEvent, this);
  Bind(wxEVT_IDLE, &CStackView::OnIdleEvent, this);
  Bind(wxEVT_KEY_DOWN, &CStackView::OnKeyDown, this);
  BindCommands();
  Stack().SetOwner(this);
  return true;
}

// A key that is not taken is skipped, so the normal handling goes on. Keys with modifiers are
// never offered to the modes.
void CStackView::OnKeyDown(wxKeyEvent& e) {
  if (e.HasModifiers() || !PreTranslateKey(e.GetKeyCode())) e.Skip();
}

// Makes no pane here. Both callers allow for null: the overload below returns null, and AddPaneOf
// adds nothing to the stack.
ChartCtrl* CStackView::CreateChartCtrl(const std::wstring&, const std::wstring&) { return nullptr; }

// The type doubles as the pane's name, with no search for a free one as in AddPaneOf. The pane
// joins the stack before the recalculation bits are set, since those are handed out through the
// stack.
ChartCtrl* CStackView::CreateChartCtrl(GraphCStack& stack, const std::wstring& type) {
  ChartCtrl* pane = CreateChartCtrl(type, type);
  if (!pane) return nullptr;
  stack.AddTailChartCtrl(pane);
  pane->SetEALocks(256, 0);
  SetRecalcMask(kBitsPaneChange, 0);
  InvalidateRootWnd();
  return pane;
}

// The pane is shown before the bits are set because SetRecalcMask reaches the shown panes and
// would pass over one still hidden.
void CStackView::ShowChartCtrl(GraphCStack& stack, ChartCtrl* ctrl) {
  if (!ctrl) return;
  ShowPane(ctrl, true);
  stack.ReorderChartCtrl();
  SetRecalcMask(kBitsPaneChange, 0);
  InvalidateRootWnd();
}

// Tries three ways in turn: a hidden pane with the same command id is shown again, otherwise a new
// pane gets the next free window name, otherwise the call throws. With two panes of one id, one
// shown and one hidden, the hidden one comes back and nothing is created.
void CStackView::AddPaneOf(unsigned id, const std::wstring& type, const wchar_t* module) {
  charts::Guarded(module, [&] {
    for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart())
      if (c->GetCommandId() == id && !(c->StateFlags() & GOBJ_ENABLED)) {
        ShowPane(c, true);
        Stack().ReorderChartCtrl();
        SetRecalcMask(kBitsPaneChange, 0);
        InvalidateRootWnd();
        return;
      }
    // An empty type yields no name at all and so ends in the same error as a type whose names are
    // used up.
    const auto name =
        type.empty() ? std::nullopt : NextPaneWindowName(type, [&](const std::wstring& n) { return HasPaneNode(n); });
    if (!name)
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"%s", module)
          ->Message(L"%s", TooManyPanesText(type).c_str())
          ->Advice(L"Sequence abandoned")
          ->Throw();
    if (ChartCtrl* pane = CreateChartCtrl(type, *name)) {
      Stack().AddTailChartCtrl(pane);
      // Announces the new pane to whoever watches the chart item; without a workspace or a seated
      // item there is nobody to tell.
      if (Workspace() && m_chartItem.IsField()) Workspace()->TriggerINSERT(m_chartItem);
      Stack().ReorderChartCtrl();
    }
    SetRecalcMask(kBitsPaneChange, 0);
    InvalidateRootWnd();
  });
}

// With no chart item seated the answer is false, so every candidate name counts as free.
bool CStackView::HasPaneNode(const std::wstring& name) {
  return m_chartItem.IsField() && m_chartItem.r_Desc().Exists(name.c_str());
}

bool CStackView::PropertiesShown() {
  ChartPropsPort& port = DefaultChartPropsPort();
  return port.Available() && port.Shows(this, m_propsGuid);
}

// Does nothing when the page is already up, so repeated commands do not fill it twice. The pane is
// bound to this view and page id before the rows are added, and expanded once they are there.
void CStackView::ShowPropertiesPage(const std::function<void(CZypropertiesWnd*)>& fill) {
  ChartPropsPort& port = DefaultChartPropsPort();
  if (!port.Available() || port.Shows(this, m_propsGuid)) return;
  port.Bind(this, m_propsGuid, CSTK_PROPERTIES);
  fill(port.Pane());
  port.ExpandAll();
}

// A fresh page id makes the page on screen no longer count as this view's, so ShowPropertiesPage
// does not return early when the posted command runs and the rows are built anew.
void CStackView::RenewPropertiesPage(unsigned command) {
  if (!PropertiesShown()) return;
  InvalidateRootWnd();
  m_propsGuid = zprops::NewGuid();
  PostCommand(command);
}

void CStackView::OnIdleEvent(wxIdleEvent& e) {
  e.Skip();
  // The client can change with no size event (a scroll bar the toolkit shows in the window, then
  // lays over the content): the panes follow it, or a restart shows them laid out for the other.
  if (m_stackClient != wxDefaultSize && GetClientSize() != m_stackClient) {
    m_stackClient = wxDefaultSize;  // one relayout asked for until it has run
    m_ownMask |= kRecalcStackLayout | kRecalcStackMargins;
    // The 1 in wParam asks the relayout to repaint the tree as well.
    if (HWND h = GetSafeHwnd()) PostMessage(h, appmsg::kStackRelayout, 1, 0);
  }
  if (!m_doc) return;
  // the first quiet moment ends the opening (its declared defaults and first layout): what the
  // item holds then is the chart as it was opened; after it, a change of the item is an edit
  if (!std::exchange(m_opened, true)) {
    m_doc->SetModifiedFlag(false);
    return;
  }
  m_doc->RefreshModified();
}

void CStackView::BindCommands() {
  // the panes offer the placing commands on their chart-area pop-up too
  std::vector<ChartPlacingCommand> placing;
  // The panes use a family type of their own, so the view's three families are translated one by
  // one; whatever is neither Drawing nor Harmonic goes over as Curve.
  for (const ToolCommand& c : ToolCommands()) {
    using P = ChartPlacingCommand::Family;
    const P family = c.family == ToolFamily::Drawing ? P::Drawing : c.family == ToolFamily::Harmonic ? P::Harmonic : P::Curve;
    placing.push_back({c.id, c.label, family});
  }
  ChartCtrl::SetPlacingCommands(std::move(placing));
  // the chart tabs' rows run on the stack of the tab shown
  cmdreg::HandleWith(&HandleStackRows);
}

// Works on no particular view: the handlers get the view to act on as an argument, looked up when
// the command arrives. They are therefore plain functions and may capture nothing.
void CStackView::HandleStackRows() {
  using T = CStackView;
  using cmdreg::State;
  auto handle = [](unsigned id, void (*run)(T&, UINT), void (*state)(T&, UINT, State&) = nullptr) {
    cmdreg::Handle(cmdreg::Scope::ChartTab, id, activetabs::OnFront<cmdreg::Scope::ChartTab, T>(run, state));
  };
  // the modes' rows (tools armed, cursors and edit modes, drop-downs, the chart's dialogs) are
  // carried by the modes; the view's own below replace theirs
  for (const cmdreg::Row* r : cmdreg::RowsOf(cmdreg::Scope::ChartTab))
    for (unsigned id = r->id; id <= r->last; ++id)
      handle(id, [](T& t, UINT id) { t.m_modes.OnCommand(id); },
             [](T& t, UINT id, State& s) {
               // OnUpdateCommand answers false for an id the modes do not know, and such a row is
               // shown disabled and unchecked.
               bool enabled = false, checked = false;
               s.enabled = t.m_modes.OnUpdateCommand(id, enabled, checked) && enabled;
               s.checked = checked;
             });
  // The advisor rerun has its own guard, apart from the one inside OnRefreshOHLCvsDSet, and is
  // done only for an advisor that is already loaded.
  handle(kCmdRefresh, [](T& t, UINT) {
    t.OnRefreshOHLCvsDSet();
    // the advisor follows the new data
    if (t.AdvisorLoaded() && TheStackServices().PythonInstalled())
      charts::Guarded(L"CStackView::OnRefreshOHLCvsDSet", [&] { t.RunAdvisorScript(1); });
  });
  // Shared by the local and the global run row, with the id choosing the path. A row needs a path
  // and an installed Python, and stays off while the services report an elevated process.
  auto advisorState = [](T& t, UINT id, State& s) {
    StackServices& services = TheStackServices();
    const std::wstring& path = id == kCmdAdvisorRun ? t.m_strLocalAdvisor : t.m_strGlobalAdvisor;
    s.enabled = !path.empty() && services.PythonInstalled() && !services.Elevated();
  };
  handle(kCmdAdvisorRun, [](T& t, UINT) { t.OnBtnEAdvisorRun(); }, advisorState);
  handle(kCmdAdvisorRunGlobal, [](T& t, UINT) { t.OnBtnEAdvisorRunGlobal(); }, advisorState);
  handle(kCmdAdvisorStop, [](T& t, UINT) { t.OnBtnEAdvisorStop(); }, [](T& t, UINT, State& s) {
    s.enabled = TheStackServices().PythonInstalled() != 0;
    s.checked = t.AdvisorLoaded();
  });
  for (const WebRefCommand& w : kWebRefCommands)
    handle(w.id, [](T& t, UINT id) { t.OnWebReference(id); }, [](T& t, UINT id, State& s) {
      // The handler cannot capture the table entry, so the slot is found again by id. A reference
      // without an address stays disabled.
      for (const WebRefCommand& r : kWebRefCommands)
        if (r.id == id) s.enabled = !t.m_webRefs[r.slot].first.empty();
      s.text = t.WebRefText(id);
    });
  handle(kCmdAiManage, [](T& t, UINT) { t.OnBtnAiManageURLs(); });
}

bool CStackView::TryBefore(wxEvent& e) {
  const bool menu = e.GetEventType() == wxEVT_MENU, update = e.GetEventType() == wxEVT_UPDATE_UI;
  // A menu event that has climbed up from a pane is taken as handled here and travels no further.
  if (menu && dynamic_cast<ChartCtrl*>(e.GetPropagatedFrom())) return true;
  // a pane hands its own stack a tab's command (a placing tool its pop-up offers): the row's handler
  // runs on this view, whichever tab is shown
  if ((menu || update) && !e.GetPropagatedFrom() && dynamic_cast<ChartCtrl*>(e.GetEventObject())) {
    const unsigned id = CommandFromWxId(e.GetId());
    // An id without a row falls through to the ordinary wxWidgets handling, and so does the state
    // query below.
    if (menu) return OnChartCommand(id) || wxWindow::TryBefore(e);
    bool enabled = false, checked = false;
    if (!OnUpdateChartCommand(id, enabled, checked)) return wxWindow::TryBefore(e);
    // The casts rest on the tests above: a menu event has already returned, so this can only be an
    // update event.
    static_cast<wxUpdateUIEvent&>(e).Enable(enabled);
    static_cast<wxUpdateUIEvent&>(e).Check(checked);
    return true;
  }
  return wxWindow::TryBefore(e);
}

// Null puts the message-box asker back, so m_asker is never left null.
void CStackView::SetAsker(Asker* asker) { m_asker = asker ? asker : &MessageBoxAsker(); }

HWND CStackView::GetSafeHwnd() const { return m_pump ? m_pump->handle() : nullptr; }

void CStackView::Invalidate(BOOL erase) { Refresh(erase != FALSE); }

void CStackView::OnInitialUpdate() {
  charts::Guarded(L"CStackView::OnInitialUpdate", [&] {
    // Both bars start with an empty range, so no scrolling is offered yet.
    SetScrollbar(wxVERTICAL, 0, 0, 0);
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    // The flag keeps a second call from registering with the document twice and tells the
    // destructor whether there is a registration to remove.
    if (m_doc && !m_registered) {
      m_doc->RegisterTarget(this, -127);
      m_registered = true;
    }
    RegisterTarget(&Stack(), -127);
    m_stackSink = CreateTargetSink(L"ChartStack_Sink");
    for (std::uint32_t code : kViewCodes)
      ZypmsgSinkRegister(m_stackSink, this, code);
    m_axisSink = CreateTargetSink(L"AxisFormSync_Sink");
    Stack().stackSink = m_stackSink;
    // the legend finds the stack sink through the view when its window is made
    if (m_legend && !m_legend->GetHandle()) {
      RegisterTarget(m_legend, -127);
      // A first position across the top of the client area; RecalcStackLayout gives the legend its
      // real rectangle later.
      m_legend->Create(0, RECT{0, 0, GetClientSize().x, m_legendHeight}, this, 1);
    }
    if (!m_dropTarget) {
      m_dropTarget = new ChartTabDropTarget(this);
      SetDropTarget(m_dropTarget);  // the window owns it
    }
  });
}

// Opens the prices without letting a failure out: the exception becomes a one-line notice in the
// legend and the result is null, so the chart can still open. The stored notice also tells
// OnRefreshOHLCvsDSet that the last opening failed.
GraphOHLCvsDSet* CStackView::OpenPriceDataSet() {
  m_noDataNotice.clear();
  if (m_legend) m_legend->Notice().clear();
  if (!m_doc) return nullptr;
  try {
    return m_doc->DSeriesDSetFactory(m_legend, 0);
  } catch (...) {
    Zypevent* e = CaughtEvent(L"CWSChartsDoc::DSeriesDSetFactory", std::current_exception());
    // what the user is to fix, in a line: the store to attach, or the set that is not in it
    QevmsgField item = m_doc->ChartItem().r_Attr().SelectItem(L"DataSetPath");
    const std::wstring path = item.IsVoid() || !item.c_wstr() ? L"" : item.c_wstr();
    const std::vector<std::wstring> parts = plat::tokenize(path, L".");
    std::wstring code;
    // Keeps the last part that is not empty, so both "main.daily.ABC" and "main.daily.ABC." give
    // "ABC".
    for (const std::wstring& p : parts)
      if (!p.empty()) code = p;
    const std::wstring root = ChartPathRootName(path.c_str());
    // Tested from the outside in: no path at all, then a root with no attached store, and whatever
    // remains is put down to the data set.
    if (path.empty())
      m_noDataNotice = L"No prices: the chart names no data set";
    else if (!m_doc->Attachments().FindDStore(root.c_str()))
      m_noDataNotice = L"No prices: data store \"" + root + L"\" is not attached to the workspace";
    else
      m_noDataNotice = L"No prices: data set \"" + code + L"\" is not in data store \"" + root + L"\"";
    Zypevent::ClearZypevent();
    if (m_legend) {
      // A code the legend already shows is kept; the one cut from the path only fills a gap.
      if (m_legend->Code().empty()) m_legend->Code() = code;
      m_legend->Notice() = m_noDataNotice;
      m_legend->Invalidate();
    }
    e->Cancel(true);
  }
  return nullptr;
}

// Seats the view's settings node once and ties the two stored options to items below it, each
// declared with the value the option holds at that moment. The debug flag is then read back
// through its binding and applied, because the item may hold another value.
std::int32_t CStackView::AttachViewConfig(QevmsgField& settings) {
  if (!m_viewConfig.IsField()) m_viewConfig.Seat(settings.r_Attr().DeclareItem(L"ZypmsgChartView", QevmsgData(L"")));
  CreateGridProps(nullptr, m_viewConfig);
  m_periodUnits.Bind(m_viewConfig.r_Attr().DeclareItem(L"PeriodUnits", m_periodUnits.c_data()));
  m_pythonDebug.Bind(m_viewConfig.r_Attr().DeclareItem(L"PythonDebug", m_pythonDebug.c_data()));
  SetPythonDebug(m_pythonDebug.Get());
  return m_pythonDebug.Get();
}

void CStackView::SetPeriodUnits(std::int32_t unit) {
  m_periodUnits.Set(unit);
  QevmsgField unitsItem = m_viewConfig.r_Attr().SelectItem(L"PeriodUnits");
  // An armed placing tool does not survive a change of unit. Refreshing the prices comes through
  // here too and so disarms as well.
  m_modes.DisarmAll();
  // Must stay ahead of the table lookup. Unit 9, for example, calls again with 4, which is in
  // range, so the call nests once and the chart ends on "Week", with 4 stored.
  if (unit < 1 || unit > 5) {
    SetPeriodUnits(4);
    return;
  }
  if (!unitsItem.IsVoid()) m_periodNode.Seat(unitsItem.r_Desc().DeclareItem(kUnitNodes[unit], QevmsgData(L"")));
  // Walks the whole stack and not just the shown panes, so a pane shown later already has the
  // current unit.
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) c->SetPUnits(static_cast<std::uint32_t>(unit));
  Stack().SwapPeriodUnits(static_cast<EPUnits>(unit));
  InvalidateRootWnd();
}

QevmsgField* CStackView::ChartItem() { return m_doc ? &m_doc->ChartItem() : nullptr; }

ZypmsgMgr* CStackView::Workspace() const { return m_doc ? m_doc->Workspace() : nullptr; }

void CStackView::ResolveStockDetails() {
  if (!m_doc || !m_legend) return;
  QevmsgField* node = m_doc->GetOHLCvsDSet_r();
  if (!node) Zypevent::ThrowZypevent();
  m_legend->Code() = node->c_name();
  m_strStockCode = node->c_name();
  // the data set's details are read, never declared: showing a chart writes nothing into the store
  auto detail = [node](const wchar_t* name, const wchar_t* absent) {
    // SelectObject and not SelectItem, as an absent detail is normal here and a failed SelectItem
    // leaves a failure behind for the next report.
    const QevmsgField f(node->r_Attr().SelectObject(name));
    const wchar_t* text = f.IsVoid() ? nullptr : f.c_wstr();
    return std::wstring(text ? text : absent);
  };
  m_legend->Exchange() = detail(L"ExchangeCode", L"Exchange");
  // Has to come before the next read, which asks for the name DSetName.
  QevmsgRefactor_Rename(node->r_Attr(), L"StockName", L"DSetName");
  m_legend->StockName() = detail(L"DSetName", L"<Stock Name>");
  m_strStockName = m_legend->StockName();
  QevmsgField& settings = m_chartSettings.IsField() ? m_chartSettings : m_doc->ChartItem();
  QevmsgField description = settings.r_Attr().SelectItem(L"Description");
  if (!description.IsVoid()) m_legend->ChartDescription() = description.c_wstr();
  QevmsgField stamp = settings.r_Attr().SelectItem(L"CopyrightStamp");
  // Cleared first, so a stamp that has been removed or unchecked does not linger in the legend.
  m_legend->CopyrightStamp().clear();
  // "Check" is declared as 0 when the stamp has none, so a stamp shows only after it has been
  // switched on.
  if (!stamp.IsVoid() && stamp.r_Attr().DeclareItem(L"Check", QevmsgData(std::int32_t(0))).c_int())
    m_legend->CopyrightStamp() = stamp.c_wstr();
  static const wchar_t* const kRefs[6] = {L"StockHPageURL", L"StockWikiURL", L"StockBlog1URL",
                                          L"StockBlog2URL", L"StockStat1URL", L"StockStat2URL"};
  // Each slot holds the full address and the domain cut from it; the address decides whether the
  // menu row is enabled, the domain serves as its text.
  for (int i = 0; i < 6; ++i) {
    m_webRefs[i].first = detail(kRefs[i], L"");
    m_webRefs[i].second = CLParser_ExtractDomain(m_webRefs[i].first.c_str());
  }
  WatchDataSet(*node);
  // the advisor paths come with the advisor runs
  m_strLocalAdvisor = m_doc->ChartItem().r_Attr().Exists(L"EA1") ? m_doc->ChartItem().r_Attr().SelectItem(L"EA1").c_wstr()
                                                                 : L"";
  m_strLocalAdvisorName = FileStem(m_strLocalAdvisor);
  m_legend->Invalidate();
}

// --- recalculation ------------------------------------------------------------------------------

std::uint32_t CStackView::SetRecalcMask(DWORD set, DWORD clear) {
  // Hidden panes get no bits, which is why code that shows a pane does so before it sets them. The
  // return value is the view's own mask and says nothing about the panes.
  for (ChartCtrl* c : Stack().ShownCharts()) c->SetRecalcMask(set, clear);
  return m_ownMask = ApplyRecalcMask(m_ownMask, set, clear);
}

// Tells whether work is due, not all of it: the view's own bits win, otherwise the first shown
// pane with work answers. Bits in the negate mask are dropped from the own mask for good, not just
// left out of the answer.
std::uint32_t CStackView::GetRecalcSummary() {
  m_ownMask &= ~GetNegateMask();
  if (m_ownMask) return m_ownMask;
  for (ChartCtrl* c : Stack().ShownCharts())
    if (std::uint32_t s = c->GetRecalcSummary()) return s;
  return 0;
}

std::uint32_t CStackView::SetPaintState(DWORD set, DWORD clear) {
  const std::uint32_t state = GraphObject::SetPaintState(set, clear);
  // The stack shares just the two bits of 0xc: setting 0x5 sets both bits on the view but passes
  // 0x4 to the stack.
  Stack().SetPaintState(set & 0xc, clear & 0xc);
  return state;
}

// The due bits are read once at the start. A bit that a step raises on the way stays in m_ownMask
// for a later pass, even if its step comes further down here. Date and tool limits run before
// layout, and layout before margins, which measure the result. Nonzero means another pass is
// wanted.
int CStackView::RunOwnSteps() {
  const std::uint32_t due = m_ownMask & ~GetNegateMask();
  int result = 0;
  if (due & kRecalcDateLimits) result |= RecalcDateLimits();
  if (due & kRecalcDToolLimits) result |= RecalcDToolLimits();
  if (due & (kRecalcStackLayout | kRecalcStackLayoutToo)) result |= RecalcStackLayout();
  if (due & kRecalcStackMargins) result |= RecalcStackMargins();
  return result;
}

int CStackView::RecalcLayout(DWORD mask, int flags) {
  WaitCursor wait;
  m_ownMask = ApplyRecalcMask(m_ownMask, mask, 0);
  // The list is taken once, so every pass sees the same panes. With three shown panes there are
  // four parts: part 0 is the view, part 1 is shown[0] and part 3 is shown[2].
  const std::vector<ChartCtrl*> shown = Stack().ShownCharts();
  // the view's own steps go first in every pass, then the visible panes
  return RunLayoutPasses(mask, flags, shown.size() + 1, [&](std::size_t i, std::uint32_t bits, int f) {
    return i == 0 ? RunOwnSteps() : shown[i - 1]->RecalcLayout(bits, f);
  });
}

int CStackView::RecalcDateLimits() {
  // The bit is cleared before the follow-up bits are merged in, so the merge has the last word on
  // what is still due.
  m_ownMask &= ~kRecalcDateLimits;
  m_ownMask = ApplyRecalcMask(m_ownMask, kRecalcAfterLimits, 0);
  m_dates = CalcDateLimits(Stack().GetOHLCvsDSet());
  return 0;
}

// Finds the earliest and latest position covered by the drawing tools of the shown panes. Tools
// spanning 10 to 20 and 15 to 40 give 10 and 40; an end without a value is ignored, and with no
// tools both limits stay at kNoValue.
int CStackView::RecalcDToolLimits() {
  m_ownMask &= ~kRecalcDToolLimits;
  double lo = axis::kNoValue, hi = axis::kNoValue;
  for (ChartCtrl* c : Stack().ShownCharts()) {
    GraphForm* form = c->GetGraphForm();
    if (!form) continue;
    for (auto pos = form->EnumDTools(); pos;) {
      GraphFormDTools* tools = form->GetNextFormDTool(pos);
      if (!tools) continue;
      for (auto it = tools->EnumItems(); it;) {
        auto* tool = dynamic_cast<GraphPaneDTool*>(tools->GetNextItem(it));
        if (!tool) continue;
        const double a = tool->ValueXmin(), b = tool->ValueXmax();
        if (a != axis::kNoValue && (lo == axis::kNoValue || a < lo)) lo = a;
        if (b != axis::kNoValue && (hi == axis::kNoValue || b > hi)) hi = b;
      }
    }
  }
  // Follow-up work is raised only when a limit has moved; otherwise each pass would ask for the
  // next one and the layout would not settle.
  if (lo != m_dtoolFirst || hi != m_dtoolLast) {
    m_dtoolFirst = lo;
    m_dtoolLast = hi;
    m_ownMask = ApplyRecalcMask(m_ownMask, kRecalcAfterLimits, 0);
  }
  return 0;
}

std::int32_t CStackView::SumReferenceHeights() {
  std::int32_t sum = 0;
  for (ChartCtrl* c : Stack().ShownCharts()) sum += c->ReferenceHeight();
  return sum;
}

// Zero until the legend's window exists.
int CStackView::GetLegendHeight() {
  if (!m_legend || !m_legend->GetHandle()) return 0;
  return m_legend->GetRect().height;
}

int CStackView::RecalcStackLayout() {
  m_ownMask &= ~(kRecalcStackLayout | kRecalcStackLayoutToo);
  StackLayoutIn in;
  const wxSize client = GetClientSize();
  // Remembered so that OnIdleEvent can notice a client area that changed without a size event.
  m_stackClient = client;
  in.clientWidth = client.x;
  in.clientHeight = client.y;
  in.legend = m_legend && m_legend->GetHandle();
  in.legendHeight = m_legendHeight;
  in.stackType = m_stackTypeID.Get();
  in.stackHeight = static_cast<int>(m_stackHeight.Get());
  const std::vector<ChartCtrl*> shown = Stack().ShownCharts();
  for (ChartCtrl* c : shown) in.referenceHeights.push_back(c->ReferenceHeight());
  const StackLayoutOut out = LayoutStack(in);
  // Written back only when the layout settled on another type, so an ordinary relayout leaves the
  // stored setting alone.
  if (out.stackType != in.stackType) m_stackTypeID.Set(out.stackType);
  if (out.resetScroll) SetScrollPos(wxVERTICAL, 0);
  if (in.legend) {
    m_legend->wxWindow::SetSize(out.legend.left, out.legend.top, out.legend.width(), out.legend.height());
    m_legend->SetSize(RECT{out.legend.left, out.legend.top, out.legend.right, out.legend.bottom});
  }
  // The rectangles come back in the order the reference heights went in, so index i means the same
  // pane in both lists.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const plat::Rect& r = out.controls[i];
    if (shown[i]->GetHandle()) shown[i]->SetSize(r.left, r.top, r.width(), r.height());
    // In the pane's own coordinates: a pane placed at top 300 with 800 by 200 pixels gets 0, 0,
    // 800, 200. Panes without a window get it too.
    shown[i]->SetObjectRect(CRect(0, 0, r.width(), r.height()));
  }
  return 0;
}

// Brings the plot areas of the shown panes to common margins. While something still changes, the
// bit is raised again and 1 asks for another pass; once nothing changes the bit stays clear and
// the passes can end.
int CStackView::RecalcStackMargins() {
  m_ownMask &= ~kRecalcStackMargins;
  std::vector<GraphForm*> forms;
  std::vector<SFormGeometry> geometry;
  // Panes without a form are left out, and the two lists grow together so that the index given to
  // the callback below finds the form its geometry belongs to.
  for (ChartCtrl* c : Stack().ShownCharts())
    if (GraphForm* f = c->GetGraphForm()) forms.push_back(f), geometry.push_back(*f->GetCalcGeometry());
  const StackMarginsOut out = StackMarginsStep(geometry, GetClientSize().x, [&](std::size_t i, const SFormGeometry& g) {
    return forms[i]->SynchroniseStack(g) != 0;
  });
  if (m_legend) m_legend->SetMargins(out.legendLeft, 0, out.legendRight, 0);
  m_plotWidth = out.plotWidth;
  if (out.changed) {
    m_ownMask |= kRecalcStackMargins;
    return 1;
  }
  return 0;
}

// --- refresh, activation, window messages ---------------------------------------------------------

void CStackView::OnRefreshOHLCvsDSet() {
  charts::Guarded(L"CStackView::OnRefreshOHLCvsDSet", [&] {
    WaitCursor wait;
    if (!m_doc) return;
    GraphOHLCvsDSet* set = m_doc->DSeriesDSetFactory(m_legend, 1);
    if (!m_noDataNotice.empty()) {
      // the prices are there now (a store attached since): the stock's texts with them
      m_noDataNotice.clear();
      if (m_legend) m_legend->Notice().clear();
      ResolveStockDetailsQuietly();
    }
    Stack().LatchOHLCvsDSet(set);
    SetRecalcMask(kRecalcRefresh, 0);
    RecalcDateLimits();
    SetPeriodUnits(m_periodUnits.Get());
    RecalcLayout(0xFFFFFFFFu, 1);
    SetRecalcMask(kRecalcRefresh, 0);
    InvalidateRootWnd();
    Refresh();
  });
}

// wxWidgets names scroll directions as if vertical, so LINEUP means one line to the left. Anything
// not listed, the release of the thumb included, ends the scroll.
charts::zoom::HCode CStackView::HScrollCode(wxEventType t) {
  using charts::zoom::HCode;
  if (t == wxEVT_SCROLLWIN_LINEUP) return HCode::LineLeft;
  if (t == wxEVT_SCROLLWIN_LINEDOWN) return HCode::LineRight;
  if (t == wxEVT_SCROLLWIN_PAGEUP) return HCode::PageLeft;
  if (t == wxEVT_SCROLLWIN_PAGEDOWN) return HCode::PageRight;
  if (t == wxEVT_SCROLLWIN_TOP) return HCode::Left;
  if (t == wxEVT_SCROLLWIN_BOTTOM) return HCode::Right;
  if (t == wxEVT_SCROLLWIN_THUMBTRACK) return HCode::ThumbTrack;
  return HCode::EndScroll;
}

int CStackView::On_ChartCtrl(QevmsgField* data, std::uint64_t w, std::int64_t) {
  if (int s = SwapToUi()) return s;
  if (!data) return 0;
  // The first notice value identifies the pane that sent the request.
  return OnChartRequests(*data, PaneOf(w));
}

void CStackView::OnActivateView(bool activate) {
  charts::Guarded(L"CStackView::OnActivateView", [&] {
    // which tab is shown is the shell's to know (activetabs); it also empties the properties pane
    // when another tab comes up
    if (activate && m_contextCategory) {
      // A view without an open-tabs counter reports 0.
      TheChartsShell().PostMainWindow(appmsg::kContextCategory, m_contextCategory, m_openTabs ? *m_openTabs : 0);
      TheChartsShell().Broadcast(appmsg::kItemActive, storeid::Of(Workspace()),
                                 static_cast<std::int64_t>(m_chartItem.GetZypos()));
    }
    if (activate && m_doc) {
      // a chart that never ran an advisor has no "EA1": asking for it by SelectItem would leave a
      // failure behind for the next report
      const QevmsgField ea(m_doc->ChartItem().r_Attr().SelectObject(L"EA1"));
      m_strLocalAdvisor = ea.IsVoid() ? L"" : ea.c_wstr();
      m_strLocalAdvisorName = FileStem(m_strLocalAdvisor);
    }
  });
}

void CStackView::CloseTabFrame() {
  // True means the close cannot be vetoed.
  if (wxWindow* top = wxGetTopLevelParent(this)) top->Close(true);
}

// Receives what was posted to the window, on the thread that runs it. Commands arrive here too, so
// work sent through PostCommand starts after the code that posted it has returned.
void CStackView::OnWindowMessage(const MSG& m) {
  switch (m.message) {
    case WM_ZypmsgTrigUPDATE:
    case WM_ZypmsgTrigDELETE: {
      // Triggers of the watched data set are tried first; what remains counts only if it comes
      // from this workspace and names this chart's item.
      if (OnDataSetTrigger(m)) return;
      if (!m_doc || !storeid::IsTriggerOf(m.lParam, Workspace()) || static_cast<std::uint64_t>(m.wParam) != m_doc->ItemPos())
        return;
      if (m.message == WM_ZypmsgTrigDELETE) {
        CloseTabFrame();
        return;
      }
      charts::Guarded(L"CStackView::OnZypmsgTrigUPDATE", [&] { ResolveStockDetails(); });
      // Posted and not called, so the reload starts after this trigger has been dealt with.
      PostCommand(kCmdRefresh);
      InvalidateRootWnd();
      return;
    }
    case appmsg::kStackRelayout:
      charts::Guarded(L"CStackView::OnRecalcLayout", [&] {
        WaitCursor wait;
        // A layout is not an edit: what a new size writes into the chart item (the bars its width
        // holds) leaves an unchanged chart and workspace unchanged.
        const bool resized = std::exchange(m_laidOutSize, GetClientSize()) != GetClientSize();
        // Null unless the size really changed after the opening was over; in all other cases the
        // modified flags are left as the layout leaves them.
        ZypmsgMgr* ws = resized && m_opened && m_doc ? Workspace() : nullptr;
        // Brings the document's flag up to date before it is read below, so an edit made since the
        // last idle moment is counted as an edit and not wiped with the layout's changes.
        if (ws) m_doc->RefreshModified();
        // Each flag is reset later only if it was clean here, so unsaved work from before the
        // resize stays marked.
        const bool wsClean = ws && !ws->IsModified(), docClean = ws && !m_doc->IsModified();
        RecalcLayout(0, 1);
        if (wsClean) ws->SetModified(false);
        if (docClean) m_doc->SetModifiedFlag(false);
        if (m.wParam) InvalidateRootWnd(), Refresh();
      });
      return;
    case WM_COMMAND: OnChartCommand(static_cast<unsigned>(m.wParam)); return;
    case appmsg::kPostToChart:
      OnAppOHLCvsPost2Chart(storeid::Find(m.wParam), static_cast<std::uint64_t>(m.lParam));
      return;
    case appmsg::kRunLocalAdvisor:
    case appmsg::kRunGlobalAdvisor:
      OnRunAdvisorMessage(m.message == appmsg::kRunGlobalAdvisor, storeid::Find(m.wParam),
                          static_cast<std::uint64_t>(m.lParam));
      return;
    // Carries on a notice that SwapToUi sent over from another thread.
    case kZypmsgSwapMessage: CWnd_OnZypeerTarget(m.wParam, m.lParam); return;
    default: return;
  }
}

bool CStackView::OnChartCommand(unsigned id) {
  return RunTabRow(*this, cmdreg::Scope::ChartTab, id);
}

bool CStackView::OnUpdateChartCommand(unsigned id, bool& enabled, bool& checked) {
  return TabRowState(*this, cmdreg::Scope::ChartTab, id, enabled, checked);
}

// Unlike the layout code this looks at hidden panes too, so a drawing tool on a hidden pane still
// sets the flag. The search stops at the first container that holds one.
void CStackView::AddCommandFlags(cmdreg::Flags& flags) const {
  const GraphOHLCvsDSet* set = Stack().GetOHLCvsDSet();
  flags.bars = set && set->GetOHLCvsDataset()->GetCount() > 0;
  flags.drawing = false;
  for (ChartCtrl* pane : Panes()) {
    const GraphForm* form = pane->GetGraphForm();
    if (!form) continue;
    for (auto pos = form->EnumDTools(); pos && !flags.drawing;)
      if (const GraphFormDTools* tools = form->GetNextFormDTool(pos)) flags.drawing = tools->GetCount() > 0;
  }
}

// Prefers the domain of the stored address, falls back on the command's label, and gives an empty
// text for an id outside the table.
std::wstring CStackView::WebRefText(unsigned id) const {
  for (const WebRefCommand& r : kWebRefCommands)
    if (r.id == id) return m_webRefs[r.slot].second.empty() ? std::wstring(r.label) : m_webRefs[r.slot].second;
  return {};
}

// OnEscape is reached for the Escape key alone, so no other key can end a mode here. When no mode
// takes it, the caller passes the key on.
bool CStackView::PreTranslateKey(int key) { return key == WXK_ESCAPE && m_modes.OnEscape(); }

void CStackView::OnCharHook(wxKeyEvent& e) {
  // keys with Ctrl or Alt are commands of the frame and the notebook, not the chart's
  if (!e.HasModifiers() && PreTranslateKey(e.GetKeyCode())) return;
  e.Skip();
}

void CStackView::OnSizeEvent(wxSizeEvent& e) {
  m_stackClient = wxDefaultSize;  // the relayout posted here lays the panes out in the new client
  // Set on the view alone, as both bits belong to its own steps; the layout they lead to sizes the
  // panes.
  m_ownMask |= kRecalcStackLayout | kRecalcStackMargins;
  if (HWND h = GetSafeHwnd()) PostMessage(h, appmsg::kStackRelayout, 1, 0);
  e.Skip();
}

void CStackView::OnPaintEvent(wxPaintEvent&) {
  // a paint never lays out: the panes and the legend paint themselves
  wxPaintDC dc(this);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  ReleaseHeldPanes();
}

void CStackView::ReleaseHeldPanes() {
  // Read before it is cleared, so one request leads to one round of repaints; clearing it first
  // also keeps those repaints from starting another.
  const bool pending = GetPaintState(GPAINT_PENDING) != 0;
  GraphObject::SetPaintState(0, GPAINT_PENDING);
  if (!pending) return;
  // Only a paint the tree asked for (InvalidateRootWnd) repaints the panes: the tab is also
  // painted for the area of every pane that repaints itself, and invalidating the panes from
  // there again would never end.
  for (ChartCtrl* c : Stack().ShownCharts()) c->Invalidate(FALSE);
  if (m_legend && m_legend->GetHandle()) m_legend->Invalidate(FALSE);
}

// Returns true when the tab was painted. While the frame is being sized it only clears the
// background, and while work is due it puts the paint off and posts a relayout, which invalidates
// the tree and brings the paint back.
bool CStackView::PaintTab(wxDC& dc, bool defer) {
  // Paints deferred in a row before one paints anyway, so a pane that never settles cannot keep
  // the tab from painting.
  constexpr int kMaxDeferrals = 8;
  wxBusyCursor wait;
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  if (TheChartsShell().FrameSizing()) {
    GraphObject::SetPaintState(0, GPAINT_PENDING);
    return false;
  }
  // Counts 0 to 7 put the paint off; with 8 in a row reached, the next one paints although work is
  // still due, and the count starts again.
  if (defer && GetRecalcSummary() && m_deferrals < kMaxDeferrals) {
    ++m_deferrals;
    GraphObject::SetPaintState(0, GPAINT_RUNNING);
    if (HWND h = GetSafeHwnd()) PostMessage(h, appmsg::kStackRelayout, 1, 0);
    return false;
  }
  m_deferrals = 0;
  ReleaseHeldPanes();
  GraphObject::SetPaintState(0, GPAINT_RUNNING);
  return true;
}

// --- sink notices ----------------------------------------------------------------------------------

int CStackView::SwapToUi() {
  if (ZypeerTarget::ZypeerContext(GetZypmsgUiThread())) return 0;
  if (HWND h = GetSafeHwnd()) return ZypeerContextSwap(h, kZypmsgSwapMessage);
  return ZypeerContextSwap(GetZypmsgUiThread());
}

// The pattern of the notice handlers below: change thread first, note the thread, then let the
// modes act. Nothing may come before the swap, since the notice can arrive on another thread.
int CStackView::On_DToolItem(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  m_lastNoticeThread = plat::thread_id();
  return m_modes.OnDTool(w, l);
}
int CStackView::On_HToolItem(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  m_lastNoticeThread = plat::thread_id();
  return m_modes.OnHTool(w, l);
}
int CStackView::On_DCurveItem(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  m_lastNoticeThread = plat::thread_id();
  return m_modes.OnDCurve(w, l);
}
int CStackView::On_Toggle(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  m_lastNoticeThread = plat::thread_id();
  return m_modes.OnToggle(w, l);
}
int CStackView::On_CtrlChart(std::uint64_t w, std::int64_t l) {
  if (int s = SwapToUi()) return s;
  m_lastNoticeThread = plat::thread_id();
  // the view's own posts come back with the on value, a pane's with the pane
  if (l == static_cast<std::int64_t>(m_stackSink) && (w == 5 || w == 7 || w == 9)) return 1;
  return m_modes.On_CtrlChart(w, l);
}

// --- the modes' host -------------------------------------------------------------------------------

std::vector<StackModePane*> CStackView::ModePanes() {
  // The adapters belong to m_modePanes and are replaced on every call, so the pointers returned
  // earlier are dead once this runs again. Hidden panes are included; the caller sorts them out
  // through IsObjectEnabled.
  m_modePanes.clear();
  std::vector<StackModePane*> out;
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) {
    m_modePanes.push_back(std::make_unique<PaneModes>(c));
    out.push_back(m_modePanes.back().get());
  }
  return out;
}

// The source pane is not passed on from here. Before OnInitialUpdate has made the sink, the notice
// is dropped.
void CStackView::PostSink(std::uint32_t code, std::uint64_t w, std::int64_t l, std::int64_t) {
  if (m_stackSink) PostZypmsgSink(m_stackSink, code, nullptr, w, l);
}

void CStackView::PostCommand(unsigned id) {
  if (HWND h = GetSafeHwnd()) PostMessage(h, WM_COMMAND, id, 0);
}

std::int32_t CStackView::TogglePythonDebug() {
  // The negation keeps the stored value at 0 or 1, whatever nonzero number the item held before.
  m_pythonDebug.Set(!m_pythonDebug.Get());
  SetPythonDebug(m_pythonDebug.Get());
  return m_pythonDebug.Get();
}

void CStackView::CopyImage() { CWnd_CopyImage2Clipboard(this, false); }

// --- the panes of the stack ------------------------------------------------------------------------

std::vector<ChartCtrl*> CStackView::Panes() const {
  // Every pane in stack order, hidden ones included; ShownCharts is the call for the visible ones.
  std::vector<ChartCtrl*> out;
  for (ChartCtrl* c = Stack().GetHeadChartCtrl(); c; c = c->NextChart()) out.push_back(c);
  return out;
}

void CStackView::ShowPane(ChartCtrl* pane, bool show) {
  // The enabled flag is set even when the pane has no window yet, and it is what the rest of the
  // view tests.
  pane->ObjectEoD(show ? 1 : 0);
  if (pane->GetHandle()) {
    pane->Show(show);
    pane->Enable(show);
  }
}

// Moves a pane one visible place. In the order A, hidden B, C, moving C up first swaps it with B,
// then with A, and stops there: C, A, B. With nothing shown on that side it ends up at the edge of
// the stack.
void CStackView::ShufflePane(ChartCtrl* pane, bool up) {
  for (;;) {
    ChartCtrl* other = up ? pane->PrevChart() : pane->NextChart();
    if (!other) return;
    pane->SwapChart(other);
    Stack().ReorderChartCtrl();
    // The stored nodes are swapped along with the panes so that the saved order follows the
    // screen, but only when both are seated below the same parent.
    QevmsgField a = pane->r_GridProps(), b = other->r_GridProps();
    if (a.IsField() && b.IsField() && a.GetParent().IsSame(b.GetParent()))
      ZypmsgMgr_Swap(Workspace(), a, b);
    // hidden panes are passed over, up to the first shown one
    if (other->StateFlags() & GOBJ_ENABLED) return;
    if (!(up ? pane->PrevChart() : pane->NextChart())) return;
  }
}

bool CStackView::ConfirmPaneDrop(ChartCtrl* pane, bool ask) {
  if (!ask) return true;
  const std::wstring text =
      L"Are you sure you wish permanently remove item from chart stack?\n"
      L"Alternatively use the Hide menu option and recover item later";
  // No and Cancel both keep the pane; only Yes lets it go.
  return TheAsker().Ask(pane->GetUniqueTag(), text, AskButtons::YesNoCancel, AskIcon::Question) == AskAnswer::Yes;
}
