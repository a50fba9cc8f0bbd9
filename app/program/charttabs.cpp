#include "app/program/charttabs.h"

#include <utility>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "app/charts/chartsshell.h"
#include "app/charts/tabohlcvs.h"
#include "app/charts/tabpfigure.h"
#include "app/program/pfiguretab.h"
#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/commands.h"
#include "charts/model/chartcommands.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "app/shell/doctemplates.h"
#include "app/shell/tabrestore.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinapp.h"
#include "platform/msgsink.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/wndbcast.h"

wxIMPLEMENT_DYNAMIC_CLASS(CWSChartsDocWx, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CTabViewChartOHLCvsWx, wxView);

namespace {

// What the chart tabs ask of the program's shell.
class ProgramChartsShell : public ChartsShell {
 public:
  ZypeerTarget* MainTarget() override { return CMainFrame::Main(); }
  TabKind ActiveChartTabKind() const override {
    if (activetabs::ActiveOf<CTabViewChartOHLCvsWx>()) return TabKind::PriceChart;
    if (activetabs::ActiveOf<CTabViewChartPFigureWx>()) return TabKind::PFigure;
    return TabKind::None;
  }
  void PostMainWindow(std::uint32_t msg, std::uint64_t w, std::int64_t l) override {
    if (CMainFrame* main = CMainFrame::Main()) PostMessage(main->GetSafeHwnd(), msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
  }
  void Broadcast(std::uint32_t msg, std::uint64_t w, std::int64_t l) override {
    CWnd_BCastMessage(msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l));
  }
  bool FrameSizing() const override { return g_bMainFrameSizing != 0; }
  bool RibbonEditText(unsigned id, std::wstring& text) const override {
    CMainFrame* main = CMainFrame::Main();
    return main && main->RibbonEditText(id, text);
  }
  void SetRibbonEditText(unsigned id, const std::wstring& text) override {
    if (CMainFrame* main = CMainFrame::Main()) main->SetRibbonEditText(id, text);
  }
  void DeclareAiDefaults(QevmsgField& workspaceRoot) override {
    CommonChartDefs4AiURLs(CManageAiURLsDlg::GetAiURLsObject(workspaceRoot, true), 0);
  }
};

}  // namespace

// --- document -------------------------------------------------------------------------------------------

CWSChartsDocWx::CWSChartsDocWx() : m_charts(std::make_unique<CWSChartsDoc>()) {
  // an edit found as the chart settles: the tab's title shows it
  m_charts->SetModifiedListener([this] { ShowModified(); });
}

CWSChartsDocWx::~CWSChartsDocWx() = default;

bool CWSChartsDocWx::OnOpenDocument(const wxString& path) {
  if (!m_charts->OnOpenDocument(path.ToStdWstring().c_str())) return false;
  SetFilename(path, false);
  SetTitle(wxString(m_charts->GetTitle()));
  Modify(false);
  return true;
}

void CWSChartsDocWx::Modify(bool modified) {
  m_charts->SetModifiedFlag(modified);
  ShowModified();
}

void CWSChartsDocWx::ShowModified() {
  // the title first: a change of the flag has the view show it (OnChangeFilename)
  SetTitle(wxString(m_charts->GetTitle()));
  wxDocument::Modify(m_charts->IsModified());
}

// --- view -----------------------------------------------------------------------------------------------

template <typename StackT>
ChartTabViewWx<StackT>::~ChartTabViewWx() {
  if (m_frame) m_frame->ViewGone(this);
}

template <typename StackT>
bool ChartTabViewWx<StackT>::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* main = CMainFrame::Main();
  if (!main || !main->GetTabs()) return false;
  m_frame = new CChildFrame(main->GetTabs(), doc->GetUserReadableName());
  m_frame->SetView(this);
  SetFrame(m_frame);
  return true;
}

template <typename StackT>
void ChartTabViewWx<StackT>::OnUpdate(wxView*, wxObject*) {
  if (m_started || !Doc() || !m_frame) return;
  m_started = true;
  // the page was made before the document was opened: it takes the document's title now
  OnChangeFilename();
  if (g_bMoreTabRequestsQueued) {
    // Not built before the queue is drained: by then only one page is shown. Until built, the
    // workspace item stays as stored and the restart entry is written as it was read.
    m_deferred = true;
    Doc()->Charts().m_strTabKind = StackT::kRestartKind;
    CallAfter([this] {
      if (!m_deferred || !IsShownPage()) return;
      Build();
      if (m_stack && activetabs::Current() == this) StackActivated(true);
    });
    return;
  }
  Build();
}

template <typename StackT>
void ChartTabViewWx<StackT>::OnChangeFilename() {
  auto* book = m_frame ? dynamic_cast<wxAuiNotebook*>(m_frame->GetParent()) : nullptr;
  const int i = book && Doc() ? book->GetPageIndex(m_frame) : wxNOT_FOUND;
  if (i != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(i), Doc()->GetTitle());
}

template <typename StackT>
bool ChartTabViewWx<StackT>::IsShownPage() const {
  auto* book = m_frame ? dynamic_cast<wxAuiNotebook*>(m_frame->GetParent()) : nullptr;
  return book && book->GetSelection() != wxNOT_FOUND && book->GetPageIndex(m_frame) == book->GetSelection();
}

namespace {

void CollectWindows(wxWindow* w, std::vector<wxWindow*>& out) {
  out.push_back(w);
  for (wxWindow* child : w->GetChildren()) CollectWindows(child, out);
}

// Runs `done` once every window below `root` has handled what waits in its queue now (a chart's
// restored commands: its averages, its indicators). A window closed first leaves it unrun.
void AfterQueued(wxWindow* root, std::function<void()> done) {
  std::vector<wxWindow*> all;
  CollectWindows(root, all);
  auto left = std::make_shared<std::size_t>(all.size());
  auto run = std::make_shared<std::function<void()>>(std::move(done));
  for (wxWindow* w : all)
    w->CallAfter([left, run] {
      if (--*left == 0) (*run)();
    });
}

}  // namespace

template <typename StackT>
void ChartTabViewWx<StackT>::Build() {
  const bool late = std::exchange(m_deferred, false);
  if (!Doc() || !m_frame) return;
  // built late: its item may have left the workspace meanwhile (a built tab closes at once then)
  ZypmsgMgr* ws = Doc()->Charts().Workspace();
  if (late && (!ws || !ws->IsField(Doc()->Charts().ItemPos()))) {
    CallAfter([this] { CloseTab(); });
    return;
  }
  // the chart's defaults and settings moved on from older versions, written as it is built, are
  // no change of the user's
  auto opening = std::make_shared<WorkspaceOpening>(ws);
  wxPanel* client = m_frame->ClientArea();
  m_stack = new StackT;
  if (!m_stack->Create(client, &Doc()->Charts())) {
    m_stack->Destroy();
    m_stack = nullptr;
    return;
  }
  client->GetSizer()->Add(m_stack, 1, wxEXPAND);
  m_frame->Layout();
  m_stack->OnInitialUpdate();
  // the chart's restored commands wait in its windows' queues: they are part of the opening too
  AfterQueued(m_stack, [opening] { opening->Loaded(); });
}

template <typename StackT>
bool ChartTabViewWx<StackT>::OnClose(bool deleteWindow) {
  if (!wxView::OnClose(deleteWindow)) return false;
  // the stack goes before its document: its panes still read the document's data set
  if (m_stack) {
    m_stack->Destroy();
    m_stack = nullptr;
  }
  return true;
}

template <typename StackT>
ZypmsgMgr* ChartTabViewWx<StackT>::TabStore() const {
  return Doc() ? Doc()->Charts().Workspace() : nullptr;
}

template <typename StackT>
std::int64_t ChartTabViewWx<StackT>::TabItemPos() const {
  return Doc() ? static_cast<std::int64_t>(Doc()->Charts().ItemPos()) : -1;
}

template <typename StackT>
IWebRefOrigin* ChartTabViewWx<StackT>::TabWebRefOrigin() const {
  return m_stack;
}

template <typename StackT>
void ChartTabViewWx<StackT>::ActivateTab() {
  if (m_frame) m_frame->ActivateTab();
}

template <typename StackT>
void ChartTabViewWx<StackT>::CloseTab() {
  if (m_frame) m_frame->CloseTab();
}

template <typename StackT>
void ChartTabViewWx<StackT>::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
  if (activate && m_deferred && !g_bMoreTabRequestsQueued) Build();
  if (m_stack) StackActivated(activate);
  wxView::OnActivateView(activate, activeView, deactiveView);
}

template class ChartTabViewWx<CTabViewChartOHLCvs>;
template class ChartTabViewWx<CTabViewChartPFigure>;

void CTabViewChartOHLCvsWx::StackActivated(bool activate) {
  m_stack->OnActivateView(activate);
}

void RegisterChartTabs() {
  static ProgramChartsShell shell;
  SetChartsShell(&shell);
  // the chart tabs' rows carry their handlers before any chart tab is shown
  cmdreg::HandleWith(&CStackView::HandleStackRows);
  cmdreg::HandleWith(&CTabViewChartOHLCvs::HandlePriceRows);
  cmdreg::HandleWith(&CTabViewChartPFigure::HandlePFigureRows);
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (std::wstring(t.view) == L"CTabViewChartOHLCvs") {
      t.docClass = wxCLASSINFO(CWSChartsDocWx);
      t.viewClass = wxCLASSINFO(CTabViewChartOHLCvsWx);
    }
  // the entry WriteRestartRecord writes: the chart item's position in the workspace
  tabrestore::Register(L"$COHLCvsChartView", tabrestore::WorkspaceItemKind(appmsg::kReqChartOHLCvs));
  RegisterPFigureTab();
}
