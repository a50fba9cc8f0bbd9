#include "app/shell/mainframe.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include <wx/apptrait.h>
#include <wx/display.h>
#include <wx/artprov.h>
#include <wx/choicdlg.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/dialog.h>
#include <wx/ffile.h>
#include <wx/sizer.h>
#include <wx/textentry.h>
#include <wx/menu.h>
#include <wx/printdlg.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/weakref.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/shell/gridpropsview.h"
#include "app/shell/workspacepane.h"
#include "app/shell/wsexplorerview.h"
#include "app/shell/wxfilechooser.h"
#include "app/shell/outputwnd.h"
#include "app/shell/ribbonmenu.h"
#include "app/shell/tavrinapp.h"
#include "charts/controls/chartctrl.h"
#include "charts/model/axis.h"
#include "platform/text.h"
#include "platform/ui/icons.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/zypclipboard.h"

#include <wx/docview.h>
#include <wx/aui/dockart.h>
#include <wx/ribbon/art.h>

#include "app/shell/activetabs.h"
#include "app/shell/framecommands.h"
#include "app/shell/tabframes.h"
#include "dialogs/sets/presetsdlg.h"
#include "uicontrols/ribbondatepicker.h"

namespace {

CMainFrame* g_pMainFrame = nullptr;

constexpr short kPaneOrder = static_cast<short>(0xFF81);  // -127: offered after the frame's own targets
// Weights of the right dock's panes (the docking manager gives an unweighted pane 100000).
constexpr int kPropsDockShare = 200000, kScriptsDockShare = 100000;

const char* PaneName(int id) {
  switch (id) {
    case COutputWnd::kPaneId: return "Output";
    case CWorkspacePane::kPaneId: return "Workspace";
    case CWSGridPropsView::kPaneId: return "Properties";
  }
  return "";
}

int PaneOfCommand(UINT id) {
  switch (id) {
    case shellcmd::ID_VIEW_OUTPUTWND: return COutputWnd::kPaneId;
    case shellcmd::ID_VIEW_PROPERTIES_BAR: return CWSGridPropsView::kPaneId;
    case shellcmd::ID_VIEW_WORKSPACE_BAR: return CWorkspacePane::kPaneId;
  }
  return 0;
}

// A narrow pane shows one tab of several: its strip scrolls to the selected tab, so the caption on
// show names the tree under it.
void ShowSelectedTab(wxAuiNotebook* book) {
  const int sel = book->GetSelection();
  wxAuiTabCtrl* ctrl = nullptr;
  int idx = 0;
  if (sel != wxNOT_FOUND && book->FindTab(book->GetPage(static_cast<size_t>(sel)), &ctrl, &idx) && ctrl)
    ctrl->MakeTabVisible(idx, ctrl);
}

}  // namespace

CMainFrame::PaneWindowMaker& CMainFrame::PaneWindowFactory() {
  static PaneWindowMaker make;
  return make;
}

CMainFrame::WorkspacePaneMaker& CMainFrame::WorkspacePaneFactory() {
  static WorkspacePaneMaker make;
  return make;
}

CMainFrame::AttachFactoryMaker& CMainFrame::AttachPaneFactory() {
  static AttachFactoryMaker make;
  return make;
}

// The frame's side of the attachment panes: explorer windows as pages of each side's notebook.
class CMainFrame::AttachHost : public CAttachPaneHost, public CRestartPoster {
 public:
  AttachHost(CMainFrame* frame, Asker& asker) : m_frame(frame), m_asker(&asker), m_wx(frame) {}
  Asker* m_testAsker = nullptr;
  CFileChooser* m_testChooser = nullptr;

  Asker& PaneAsker() override { return m_testAsker ? *m_testAsker : *m_asker; }
  CFileChooser& PaneChooser() override { return m_testChooser ? *m_testChooser : m_wx; }
  wxAuiNotebook* Book(const CAttachPaneCore& pane) const {
    return pane.Kind() == AttachKind::Advisor ? m_frame->m_rightBook : m_frame->m_leftBook;
  }
  CWSExplorerView* View(const CAttachPaneCore& pane) const { return pane.window; }

  bool CreatePaneWindow(CAttachPaneCore& pane, std::size_t, const std::wstring& caption, int id) override {
    wxAuiNotebook* book = Book(pane);
    CWSExplorerView* view = PaneWindowFactory() ? PaneWindowFactory()(pane, PaneAsker(), book, id) : nullptr;
    if (!view) {
      view = new CWSExplorerView(pane);
      if (!view->Create(book, id)) {
        delete view;
        return false;
      }
    }
    view->Hide();
    view->SetName(wxString(caption));
    pane.window = view;
    view->postFrame = [frame = m_frame](UINT m, WPARAM w, LPARAM l) { PostMessage(frame->GetSafeHwnd(), m, w, l); };
    view->onCaption = [book, view](const std::wstring& c) {
      const int i = book->GetPageIndex(view);
      if (i != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(i), wxString(c));
    };
    m_frame->RegisterTarget(view, kPaneOrder);
    return true;
  }
  void DockAsTab(CAttachPaneCore& pane) override {
    wxAuiNotebook* book = Book(pane);
    CWSExplorerView* view = View(pane);
    if (!view || book->GetPageIndex(view) != wxNOT_FOUND) return;
    // after the last page of its kind
    size_t at = 0;
    for (size_t i = 0; i < book->GetPageCount(); ++i)
      if (auto* v = dynamic_cast<CWSExplorerView*>(book->GetPage(i)); v && v->Core().Kind() == pane.Kind()) at = i + 1;
      else if (auto* w = dynamic_cast<CWSExplorerView*>(book->GetPage(i)); w && w->Core().Kind() < pane.Kind()) at = i + 1;
    const wxString caption = pane.Store() ? wxString(pane.Caption()) : view->GetName();
    book->InsertPage(at, view, caption, true);
    m_frame->m_aui.GetPane(book).Show(true);
    m_frame->m_aui.Update();
    ShowSelectedTab(book);
  }
  void ClosePaneWindow(CAttachPaneCore& pane) override {
    CWSExplorerView* view = View(pane);
    if (!view) return;
    wxAuiNotebook* book = Book(pane);
    m_frame->RemoveTarget(view);
    const int i = book->GetPageIndex(view);
    if (i != wxNOT_FOUND) book->RemovePage(static_cast<size_t>(i));
    pane.window = nullptr;
    view->Destroy();
    if (book->GetPageCount() == 0) m_frame->m_aui.GetPane(book).Show(false);
    if (m_heldLayouts == 0)
      m_frame->m_aui.Update();
    else
      m_layoutDue = true;
  }
  // Closing every pane (a workspace closed, the program's exit) lays the frame out once, at the
  // end, not once a pane: each layout sizes and repaints the whole frame.
  template <class F>
  auto WithOneLayout(F&& close) {
    ++m_heldLayouts;
    struct Release {
      AttachHost* host;
      ~Release() {
        if (--host->m_heldLayouts == 0 && std::exchange(host->m_layoutDue, false)) host->m_frame->m_aui.Update();
      }
    } release{this};
    return close();
  }
  void RecordTreeSession(CAttachPaneCore& pane) override {
    if (CWSExplorerView* view = View(pane)) view->RecordTreeSession();
  }
  void RefreshPane(CAttachPaneCore& pane) override {
    if (CWSExplorerView* view = View(pane)) view->RefreshView();
  }
  void RefreshWorkspacePane() override { m_frame->m_workspace->RefreshView(); }
  void ResetWorkspacePane() override { m_frame->m_workspace->ResetView(); }
  void ShowStandardPanes() override {
    // the panes the last run's layout hid stay hidden when its workspace comes back
    if (std::exchange(m_frame->m_layoutRestored, false)) return;
    m_frame->ShowPane(CWorkspacePane::kPaneId, true);
    m_frame->ShowPane(CWSGridPropsView::kPaneId, true);
  }
  void ShowEventsPane() override { m_frame->ShowPane(COutputWnd::kPaneId, true); }
  void SetFrameTitle(const std::wstring& title) override { m_frame->SetTitle(wxString(title)); }
  void BeginWaitCursor() override { wxBeginBusyCursor(); }
  void EndWaitCursor() override {
    if (wxIsBusy()) wxEndBusyCursor();
  }
  // CRestartPoster
  void PostThread(UINT message, WPARAM wParam, LPARAM lParam) override {
    PostThreadMessage(CWndApp_GetMainThreadId(), message, wParam, lParam);
  }
  void PostHtmlURL(const std::wstring& url, int external) override { CWndApp_PostHtmlURL(url.c_str(), external); }

 private:
  CMainFrame* m_frame;
  Asker* m_asker;
  CWxFileChooser m_wx;
  int m_heldLayouts = 0;
  bool m_layoutDue = false;
};

// Wakes the GUI loop when the "MFC" pump has something: its wake descriptor is watched by the loop.
class CMainFrame::WakeHandler : public wxEventLoopSourceHandler {
 public:
  explicit WakeHandler(CMainFrame* frame) : m_frame(frame) {}
  void OnReadWaiting() override { m_frame->PumpNow(); }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override {}

 private:
  CMainFrame* m_frame;
};

CMainFrame::CMainFrame() : ZypeerHub(L"MFC"), m_pumpTimer(this) {
  if (CTavrinApp::m_settings) m_appLook = CTavrinApp::m_settings->GetInt(L"Settings", L"ApplicationLook", static_cast<int>(shellcmd::ID_VIEW_APPLOOK_VS_2008));
}

CMainFrame* CMainFrame::Main() { return g_pMainFrame; }

CMainFrame::~CMainFrame() {
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  CTavrinApp::m_workspace.tabs.SetSource(nullptr);
  // the panes still held go with the frame, each saving its store
  if (m_table) {
    for (std::size_t i = 0; i < CAttachPaneTable::kEntries; ++i)
      if (CAttachPaneCore* pane = m_table->Entry(i)) m_attachHost->ClosePaneWindow(*pane);
    m_table.reset();
  }
  CWndApp_SetMainWindow(nullptr);
  GraphAxis::SetMainWindow(nullptr);
  ChartCtrl::SetMainWindow(nullptr);
  m_pumpTimer.Stop();
  if (m_wakeSource) {
    delete m_wakeSource;
    m_wakeSource = nullptr;
  }
  if (m_workspaceTarget) RemoveTarget(m_workspaceTarget);
  // the properties pane closes its sink in this frame's hub: it goes before the hub does
  if (m_props) {
    m_props->Destroy();
    m_props = nullptr;
  }
  if (GetHubID() != 0 && m_pumpId != 0) CloseZypmsgPump();
  m_pumpId = 0;
  CloseHub();
  if (m_hubThread.joinable()) m_hubThread.join();
  m_aui.UnInit();
}

wxRect CMainFrame::StartRect(bool& maximized) const {
  WindowPlacement place{0, 0, 1280, 800};
  const bool recorded = CTavrinApp::m_settings && WindowPlacement::Read(*CTavrinApp::m_settings, place);
  // the screen it was on when that one is still there, else the first
  int screen = recorded ? wxDisplay::GetFromPoint(wxPoint(place.x + place.width / 2, place.y + place.height / 2))
                        : wxNOT_FOUND;
  if (screen == wxNOT_FOUND) screen = 0;
  const wxRect area = wxDisplay(static_cast<unsigned>(screen)).GetClientArea();
  if (!recorded) {
    place.x = area.x + (area.width - place.width) / 2;
    place.y = area.y + (area.height - place.height) / 2;
  }
  maximized = place.maximized;
  place = place.FittedTo(area.x, area.y, area.width, area.height);
  return wxRect(place.x, place.y, place.width, place.height);
}

bool CMainFrame::Create(Asker& asker) {
  bool maximized = false;
  m_normalRect = StartRect(maximized);
  if (!wxFrame::Create(nullptr, wxID_ANY, "Vantelo", m_normalRect.GetPosition(), m_normalRect.GetSize())) return false;
  if (maximized) Maximize(true);
  m_sink = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) { WindowProc(m.message, m.wParam, m.lParam); });
  m_aui.SetManagedWindow(this);
  m_aui.SetFlags(wxAUI_MGR_DEFAULT | wxAUI_MGR_ALLOW_ACTIVE_PANE | wxAUI_MGR_LIVE_RESIZE);
  // The pane holding the focus shows the active caption. The manager marks only a pane whose own
  // window takes the focus; in ours it lands deeper (a tree, a list, a grid, a chart's pane).
  Bind(wxEVT_CHILD_FOCUS, [this](wxChildFocusEvent& e) {
    e.Skip();
    for (wxWindow* w = e.GetWindow(); w && w != this; w = w->GetParent()) {
      wxAuiPaneInfo& pane = m_aui.GetPane(w);
      if (!pane.IsOk()) continue;
      if (pane.HasFlag(wxAuiPaneInfo::optionActive)) return;
      wxAuiPaneInfoArray& panes = m_aui.GetAllPanes();
      for (std::size_t i = 0; i < panes.GetCount(); ++i) panes.Item(i).SetFlag(wxAuiPaneInfo::optionActive, &panes.Item(i) == &pane);
      Refresh();
      return;
    }
  });

  m_tabs = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_SPLIT | wxAUI_NB_CLOSE_ON_ALL_TABS |
                                 wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_WINDOWLIST_BUTTON);
  m_tabs->Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_UP, &CMainFrame::OnTabMenu, this);
  CreateRibbon();
  m_aui.AddPane(m_ribbon, wxAuiPaneInfo().Name("Ribbon").Top().CaptionVisible(false).Floatable(false).Dockable(false)
                              .Resizable(false).PaneBorder(false).MinSize(-1, m_ribbon->GetBestSize().y)
                              .BestSize(-1, m_ribbon->GetBestSize().y).Layer(10));
  m_aui.AddPane(m_tabs, wxAuiPaneInfo().Name("Tabs").CenterPane().PaneBorder(false));

  wxStatusBar* status = CreateStatusBar(4);
  if (!status) return false;
  const int widths[] = {-1, 50, 50, 50};
  status->SetStatusWidths(4, widths);
  SetStatusText("Ready", 0);

  if (!CreateStandardPanes(asker)) return false;
  CreateAttachmentPanes(asker);
  if (CTavrinApp::m_settings) RestoreDockLayout(ReadDockLayout(*CTavrinApp::m_settings));
  m_aui.Update();

  // The hub: in-process only. It takes no login and no sealing, so nothing outside the process
  // may ever reach it: no listener, link or transport is attached to it.
  RequireAuth(false);
  RequireSeal(false);
  m_hubThread = SpawnHub();
  if (!m_hubThread.joinable()) return false;
  m_pumpId = CreateZypmsgPump(GetHubID(), L"MFC", this);
  if (!m_pumpId) return false;
  SetZypmsgUiThread(m_pumpId);
  if (ZypmsgPumpWake* wake = GetZypmsgPumpHANDLE(); wake && wake->Fd() >= 0) {
    m_wakeHandler = std::make_unique<WakeHandler>(this);
    m_wakeSource = wxEventLoopBase::AddSourceForFD(wake->Fd(), m_wakeHandler.get(), wxEVENT_SOURCE_INPUT);
  }
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PumpNow(); }, m_pumpTimer.GetId());
  m_workspaceTarget = m_workspace->PaneTarget();
  RegisterTarget(m_workspaceTarget, kPaneOrder);
  CWndApp_SetMainWindow(GetSafeHwnd());
  GraphAxis::SetMainWindow(GetSafeHwnd());
  ChartCtrl::SetMainWindow(GetSafeHwnd());

  wxQueueEvent(m_workspace->PaneWindow(), new wxCommandEvent(wxEVT_MENU, CWorkspacePane::kCmdProperties));

  // The ExternalURL switch lives in the configuration store.
  try {
    if (QevmsgField* config = CTavrinApp::GetZypconfig()) {
      const BOOL off = 0;
      QevmsgField ext = config->DeclareItem(L"Home").DeclareItem(L"ExternalURL", QevmsgData(&off, sizeof off, hvx::kBool));
      g_bExternalURL = ext.c_int() ? 1 : 0;
    }
  } catch (...) {
    Zypevent_ReportCaught(L"CMainFrame::OnCreate");
  }

  g_pMainFrame = this;
  BindFrameCommands();
  OnAppLook(static_cast<UINT>(m_appLook));
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateCommand, this);
  Bind(wxEVT_IDLE, &CMainFrame::OnIdleStatus, this);
  Bind(wxEVT_IDLE, &CMainFrame::OnIdleFlags, this);
  Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
  Bind(wxEVT_MOUSEWHEEL, &CMainFrame::OnMouseWheel, this);
  Bind(wxEVT_QUERY_END_SESSION, [](wxCloseEvent& e) { e.Veto(); });
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
    e.Skip();
    if (m_output) m_output->UpdateFonts();
  });
  // A user's drag of the frame: the chart tabs skip their work until the button is let go.
  auto geometry = [this] {
    if (m_sizing.OnGeometryChange()) m_sizingTimer.Start(50);
  };
  // the rectangle the window returns to from maximized is the one kept for the next start
  auto normal = [this] {
    if (!IsMaximized() && !IsIconized() && !IsFullScreen()) m_normalRect = GetRect();
  };
  Bind(wxEVT_SIZE, [geometry, normal](wxSizeEvent& e) {
    geometry();
    normal();
    e.Skip();
  });
  Bind(wxEVT_MOVE, [geometry, normal](wxMoveEvent& e) {
    geometry();
    normal();
    e.Skip();
  });
  m_sizingTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!m_sizing.Poll()) return;
    m_sizingTimer.Stop();
    if (wxView* tab = activetabs::Current(); tab && tab->GetFrame()) tab->GetFrame()->Refresh(true);
  });
  return true;
}

bool CMainFrame::CreateStandardPanes(Asker& asker) {
  m_output = new COutputWnd(this, asker);
  m_output->onHide = [this] { ShowPane(COutputWnd::kPaneId, false); };
  m_output->onError = [this] {
    if (IsPaneShown(COutputWnd::kPaneId)) return false;
    ShowPane(COutputWnd::kPaneId, true);
    return true;
  };
  m_aui.AddPane(m_output, wxAuiPaneInfo().Name(PaneName(COutputWnd::kPaneId)).Caption("Output").Bottom()
                              .BestSize(600, 180).MinSize(200, 80).CloseButton(true).MaximizeButton(false).Hide());
  if (!WorkspacePaneFactory() || !AttachPaneFactory()) {
    std::fputs("CMainFrame::Create: the program installed no workspace or attachment panes\n", stderr);
    return false;
  }
  m_workspace = WorkspacePaneFactory()(this, CTavrinApp::m_workspace);
  if (!m_workspace) return false;
  wxWindow* workspace = m_workspace->PaneWindow();
  m_workspace->onCaption = [this, workspace](const std::wstring& c) {
    m_aui.GetPane(workspace).Caption(wxString(c));
    m_aui.Update();
  };
  m_aui.AddPane(workspace, wxAuiPaneInfo().Name(PaneName(CWorkspacePane::kPaneId)).Caption(CWorkspacePane::kCaption)
                                 .Left().BestSize(260, 400).MinSize(150, 100).CloseButton(true));
  m_props = new CWSGridPropsView;
  if (!m_props->Create(this)) return false;
  wxAuiPaneInfo props = wxAuiPaneInfo().Name(PaneName(CWSGridPropsView::kPaneId)).Caption("Properties").Right()
                            .BestSize(280, 400).MinSize(150, 100).CloseButton(true);
  // The right dock shares its height by these weights: the rows of properties want the room more
  // than the scripts map's short tree under them (at 700 pixels high, eight rows and the
  // description instead of five).
  props.dock_proportion = kPropsDockShare;
  m_aui.AddPane(m_props, props);
  return true;
}

void CMainFrame::CreateAttachmentPanes(Asker& asker) {
  const long style = wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_WINDOWLIST_BUTTON;
  m_leftBook = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(260, 300), style);
  m_rightBook = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, wxSize(260, 300), style);
  m_aui.AddPane(m_leftBook, wxAuiPaneInfo().Name("Attachments").Caption("Attachments").Left().Position(1)
                                .BestSize(260, 300).MinSize(150, 100).CloseButton(false).Hide());
  wxAuiPaneInfo scripts = wxAuiPaneInfo().Name("Scripts").Caption("Python Scripts").Right().Position(1)
                              .BestSize(260, 300).MinSize(150, 100).CloseButton(false).Hide();
  scripts.dock_proportion = kScriptsDockShare;
  m_aui.AddPane(m_rightBook, scripts);
  for (wxAuiNotebook* book : {m_leftBook, m_rightBook}) {
    book->Bind(wxEVT_SIZE, [this, book](wxSizeEvent& e) {
      e.Skip();
      CallAfter([book] { ShowSelectedTab(book); });
    });
    book->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [book](wxAuiNotebookEvent& e) {
      e.Skip();
      ShowSelectedTab(book);
    });
  }
  m_attachHost = std::make_unique<AttachHost>(this, asker);
  m_paneFactory = AttachPaneFactory()();
  m_table = std::make_unique<CAttachPaneTable>(*m_attachHost, *m_paneFactory);

  SetMessageHandler(appmsg::kRefreshWorkspace, [this](WPARAM, LPARAM) { return OnRefreshWorkspace(); });
  SetMessageHandler(appmsg::kCloseAttachments, [this](WPARAM, LPARAM) {
    return m_attachHost->WithOneLayout([this] { return m_table->OnCloseAttachments(); });
  });
  const std::pair<UINT, AttachKind> drops[] = {{appmsg::kDropStorePane, AttachKind::DataStore},
                                               {appmsg::kDropFolioPane, AttachKind::Folio},
                                               {appmsg::kDropModelPane, AttachKind::Model},
                                               {appmsg::kDropAdvisorPane, AttachKind::Advisor}};
  for (auto [message, kind] : drops)
    SetMessageHandler(message, [this, kind = kind](WPARAM w, LPARAM l) {
      for (std::size_t i = 0; i < CAttachPaneTable::kEntries; ++i)
        if (CWSExplorerView* v = AttachView(i); v && PaneWindowParam(v) == w) return m_table->OnDrop(kind, v, l != 0);
      return LRESULT(1);
    });
  SetMessageHandler(appmsg::kItemActive, [this](WPARAM w, LPARAM l) {
    for (std::size_t i = 0; i < CAttachPaneTable::kEntries; ++i)
      if (CWSExplorerView* v = AttachView(i)) v->WindowProc(appmsg::kItemActive, w, l);
    return LRESULT(0);
  });
}

namespace {

using shellcmd::ID_FILE_NEW_QVSTORE, shellcmd::ID_FILE_OPEN_QVSTORE, shellcmd::ID_FILE_NEW_PORTFOLIO,
    shellcmd::ID_FILE_OPEN_PORTFOLIO, shellcmd::ID_FILE_NEW_WSMODEL, shellcmd::ID_FILE_OPEN_WSMODEL,
    shellcmd::ID_FILE_NEW_WSADVISOR, shellcmd::ID_FILE_OPEN_WSADVISOR;

// The attachment a File command makes or opens (enabled with a workspace open: the rows' needs).
AttachKind AttachKindOf(UINT id) {
  switch (id) {
    case ID_FILE_NEW_PORTFOLIO:
    case ID_FILE_OPEN_PORTFOLIO: return AttachKind::Folio;
    case ID_FILE_NEW_WSMODEL:
    case ID_FILE_OPEN_WSMODEL: return AttachKind::Model;
    case ID_FILE_NEW_WSADVISOR:
    case ID_FILE_OPEN_WSADVISOR: return AttachKind::Advisor;
    default: return AttachKind::DataStore;
  }
}

}  // namespace

CWSExplorerView* CMainFrame::AttachView(std::size_t i) const {
  CAttachPaneCore* pane = AttachPane(i);
  return pane ? pane->window : nullptr;
}

void CMainFrame::SetAttachmentDialogs(Asker* asker, CFileChooser* chooser) {
  m_attachHost->m_testAsker = asker;
  m_attachHost->m_testChooser = chooser;
}

void CMainFrame::SaveAllPanes() {
  for (std::size_t i = 0; i < CAttachPaneTable::kEntries; ++i)
    if (CAttachPaneCore* pane = AttachPane(i); pane && pane->Store())
      Zypevent_Guard(L"CWSExplorerView::OnFileWSpaceSave", [&] {
        m_attachHost->RecordTreeSession(*pane);
        pane->SaveAttachmentMgr();
      });
}

LRESULT CMainFrame::OnRefreshWorkspace() {
  // the restore's own writes (lists declared, names moved on from older versions) are no change
  // of the user's; each tab it asks for marks its own opening writes the same way
  WorkspaceOpening opening(CTavrinApp::m_workspace.store);
  const LRESULT done = RestoreWorkspace(*m_table, *m_attachHost, m_addresses);
  opening.Loaded();
  return done;
}

namespace {
// Every drawing context a ribbon window opens (one per button added, per size asked, per paint)
// takes the window's font and colours, and a window with none of its own asks the toolkit for its
// defaults each time, building a style context: most of the ribbon's start-up. Each ribbon window
// asks once. (Giving them looks of their own instead styles each widget anew, which costs more.)
template <class Base>
class LooksOnce : public Base {
 public:
  using Base::Base;
  wxVisualAttributes GetDefaultAttributes() const override {
    if (!m_looks) m_looks = Base::GetDefaultAttributes();
    return *m_looks;
  }

 private:
  mutable std::optional<wxVisualAttributes> m_looks;
};

// A ribbon panel lays its controls out only on a size event and not while collapsed: one that
// opens again at the size it had while collapsed (a page laid out while hidden, or sizes changed
// by a new art) gets no size event and would keep its controls at their collapsed size, an empty
// box with a label. Opening lays them out.
class CRibbonGroup : public LooksOnce<wxRibbonPanel> {
 public:
  using LooksOnce::LooksOnce;

 protected:
  void DoSetSize(int x, int y, int width, int height, int sizeFlags) override {
    const bool was = IsMinimised();
    wxRibbonPanel::DoSetSize(x, y, width, height, sizeFlags);
    if (was && !IsMinimised()) Layout();
  }
};

// A collapsed group opens its buttons in a window of its own (the bar moved into a panel there)
// which the toolkit closes only when it loses the focus: a click on a button there takes no
// focus, and a frame moved or sized leaves it where it was, hiding what it covers.
wxRibbonPanel* OpenedGroupOf(wxRibbonButtonBar* bar) {
  auto* panel = bar ? wxDynamicCast(bar->GetParent(), wxRibbonPanel) : nullptr;
  return panel && panel->GetExpandedDummy() ? panel->GetExpandedDummy() : nullptr;
}

void CloseOpenedGroups(wxRibbonBar& ribbon) {
  for (size_t i = 0; i < ribbon.GetPageCount(); ++i) {
    wxRibbonPage* page = ribbon.GetPage(i);
    for (wxWindow* child : page->GetChildren())
      if (auto* panel = wxDynamicCast(child, wxRibbonPanel); panel && panel->GetExpandedPanel()) {
        panel->HideExpanded();
        // the page was laid out while the group's buttons were away: again, so it opens if it fits
        page->Realize();
        break;
      }
  }
}

wxString RibbonLabel(const wxString& text) {
  wxString label(text);
  label.Replace("&", "");
  return label;
}
}  // namespace

void CMainFrame::CreateRibbon() {
  m_ribbon = new LooksOnce<wxRibbonBar>(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS |
                                            wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS | wxRIBBON_BAR_SHOW_TOGGLE_BUTTON);
  for (const shellcmd::RibbonPage& p : shellcmd::Pages()) {
    // the page's name is its key in the command table; the label is what the user reads, "&&" as "&"
    wxString shown(p.name);
    shown.Replace("&&", "&");
    auto* page = new LooksOnce<wxRibbonPage>(m_ribbon, wxID_ANY, shown);
    page->SetName(wxString(p.name));
    std::map<std::wstring, wxRibbonButtonBar*> groups;
    std::vector<std::wstring> order;
    for (const shellcmd::Command& c : shellcmd::Commands()) {
      // an entry of a drop-down is shown when its button opens
      if (std::wstring(c.page) != p.name || c.menu) continue;
      // the ribbon takes bitmaps, not bundles: the ones for its screen, large and small
      wxBitmap bmp = c.icon ? icons::BitmapFor(c.icon, 32, m_ribbon) : wxNullBitmap;
      wxBitmap smallBmp = c.icon ? icons::BitmapFor(c.icon, 16, m_ribbon) : wxNullBitmap;
      if (!bmp.IsOk()) bmp = wxArtProvider::GetBitmap(wxART_MISSING_IMAGE, wxART_TOOLBAR, wxSize(32, 32));
      wxRibbonButtonBar*& bar = groups[c.group];
      if (!bar) {
        // a narrow window collapses the panel to its icon, which opens the buttons: the first
        // command's image, so the collapsed panel is not an empty box
        auto* panel = new CRibbonGroup(page, wxID_ANY, wxString(c.group), bmp);
        bar = new LooksOnce<wxRibbonButtonBar>(panel);
        bar->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, &CMainFrame::OnRibbonButton, this);
        bar->Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, &CMainFrame::OnRibbonDropdown, this);
      }
      std::wstring help(c.prompt);
      if (auto nl = help.find(L'\n'); nl != std::wstring::npos) help.resize(nl);
      const wxString label = RibbonLabel(c.text);
      const int id = CommandWxId(c.id);
      if (c.kind == shellcmd::Kind::Edit) {
        AddRibbonEdit(*bar, c);
        continue;
      }
      // a date picker's place is a button until its page is first shown (InstallDatePickers)
      const wxRibbonButtonKind kind =
          c.kind == shellcmd::Kind::Button || c.kind == shellcmd::Kind::DatePicker ? wxRIBBON_BUTTON_NORMAL
          : c.kind == shellcmd::Kind::Menu                                         ? wxRIBBON_BUTTON_DROPDOWN
                                                                                   : wxRIBBON_BUTTON_TOGGLE;
      // faded rather than the ribbon's grey copy, which leaves a black line drawing as it was
      bar->AddButton(id, label, bmp, smallBmp, bmp.ConvertToDisabled(),
                     smallBmp.IsOk() ? smallBmp.ConvertToDisabled() : wxNullBitmap, kind, wxString(help));
      m_ribbonLabels[{bar, c.id}] = RibbonLabelState{label, label};
    }
    if (p.context) {
      // Filled by the tabs of that kind; an empty group keeps the page drawable meanwhile.
      if (groups.empty()) new CRibbonGroup(page, wxID_ANY, shown);
      m_contextPages[p.id] = page;
    } else {
      InstallDatePickers(*page);  // a standing page is shown from the start
    }
  }
  for (auto& [panel, column] : m_ribbonEditColumns) {
    (void)column;
    // a panel of edits only: its empty button bar would take room
    for (wxWindow* c : panel->GetChildren())
      if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(c); bar && bar->GetButtonCount() == 0) bar->Hide();
  }
  // the context pages hidden before the one layout (a layout of the whole ribbon each is slow)
  for (auto& [id, page] : m_contextPages) {
    (void)id;
    const int n = m_ribbon->GetPageNumber(page);
    if (n >= 0) m_ribbon->ShowPage(static_cast<size_t>(n), false);
  }
  m_ribbon->Realize();
  m_ribbon->SetActivePage(static_cast<size_t>(1));
  // closed before the frame lays out again, so its group lays out at the new width
  auto closeGroups = [this](wxEvent& e) {
    if (m_ribbon) CloseOpenedGroups(*m_ribbon);
    e.Skip();
  };
  Bind(wxEVT_SIZE, closeGroups);
  Bind(wxEVT_MOVE, closeGroups);
}

void CMainFrame::ShowContextCategory(UINT id, bool show) {
  auto it = m_contextPages.find(id);
  if (it == m_contextPages.end()) return;
  const int n = m_ribbon->GetPageNumber(it->second);
  if (n < 0 || m_ribbon->IsPageShown(static_cast<size_t>(n)) == show) return;  // laid out already
  if (!show && m_ribbon->GetActivePage() == n) {
    // a hidden page's label goes but its panels stay on screen while it is the active one: the
    // page shown at start (Home) takes its place, else the first other shown page
    std::vector<size_t> order{1};
    for (size_t i = 0; i < m_ribbon->GetPageCount(); ++i) order.push_back(i);
    for (size_t i : order)
      if (i < m_ribbon->GetPageCount() && static_cast<int>(i) != n && m_ribbon->IsPageShown(i)) {
        m_ribbon->SetActivePage(i);
        break;
      }
  }
  m_ribbon->ShowPage(static_cast<size_t>(n), show);
  m_ribbon->Realize();
}

bool CMainFrame::IsContextCategoryShown(UINT id) const {
  auto it = m_contextPages.find(id);
  if (it == m_contextPages.end()) return false;
  const int n = m_ribbon->GetPageNumber(it->second);
  return n >= 0 && m_ribbon->IsPageShown(static_cast<size_t>(n));
}

bool CMainFrame::AddTabPage(wxWindow* page, const wxString& caption, bool select) {
  if (!page) return false;
  if (page->GetParent() != m_tabs) page->Reparent(m_tabs);
  return m_tabs->AddPage(page, caption, select);
}

void CMainFrame::SetMessageHandler(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  m_handlers[message] = std::move(handler);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kZypmsgSwapMessage) return OnZypeerTarget(wParam, lParam);
  auto it = m_handlers.find(message);
  if (it != m_handlers.end()) {
    try {
      return it->second(wParam, lParam);
    } catch (...) {
      Zypevent_ReportCaught(L"CMainFrame::WindowProc");
    }
  }
  return 0;
}

LRESULT CMainFrame::OnZypeerTarget(WPARAM wParam, LPARAM lParam) {
  try {
    return CWnd_OnZypeerTarget(wParam, lParam);
  } catch (...) {
    Zypevent_ReportCaught(L"CMainFrame::OnZypeerTarget");
    return 1;
  }
}

void CMainFrame::PostCommand(UINT id) { wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, CommandWxId(id))); }

std::size_t CMainFrame::PumpNow() {
  if (!m_pumpId) return 0;
  if (ZypmsgPumpWake* wake = GetZypmsgPumpHANDLE()) wake->Drain();
  std::size_t handled = 0;
  std::uint32_t sig = 0;
  // A bounded round keeps the window responsive; what is left wakes the loop again.
  for (int i = 0; i < 256; ++i) {
    if (PumpZypmsg(0, sig) != 2) break;
    ++handled;
    if (i == 255) SetZypmsgEvent(m_pumpId);
  }
  ArmTimer();
  return handled;
}

void CMainFrame::ArmTimer() {
  const std::int64_t next = NextZypmsgTimer(m_pumpId);
  if (next == 0xFFFFFFFF) return;
  m_pumpTimer.StartOnce(static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(next, 60000))));
}

bool CMainFrame::IsPaneShown(int id) {
  wxAuiPaneInfo& p = m_aui.GetPane(PaneName(id));
  return p.IsOk() && p.IsShown();
}

void CMainFrame::ShowPane(int id, bool show) {
  wxAuiPaneInfo& p = m_aui.GetPane(PaneName(id));
  if (!p.IsOk()) return;
  p.Show(show);
  m_aui.Update();
}

void CMainFrame::TogglePane(int id) { ShowPane(id, !IsPaneShown(id)); }

CAttachPaneCore* CMainFrame::FindWSModelView(const wchar_t* name) const {
  for (std::size_t i : {10u, 11u}) {
    CAttachPaneCore* p = AttachPane(i);
    if (!p || !p->Store()) continue;
    if (name && plat::iequals(p->Store()->GetRootname(), name)) return p;
  }
  return nullptr;
}

wxMenu* CMainFrame::CreateTabMenu() const {
  static const std::pair<TabViewKind, const char*> kinds[] = {
      {TabViewKind::ChartOHLCvs, "Price Chart"},  {TabViewKind::ChartPFigure, "Point && Figure"},
      {TabViewKind::WebView2, "Browser"},         {TabViewKind::FolioTrans, "Portfolio"},
      {TabViewKind::FolioDivns, "Portfolio"},     {TabViewKind::ModelTrans, "Model"},
      {TabViewKind::ScriptPython, "Python Script"}, {TabViewKind::AdvisorScan, "Scan"},
      {TabViewKind::ZURezavList, "Data Set"},
  };
  const TabViewKind shown = activetabs::CurrentKind();
  for (const auto& [kind, title] : kinds) {
    if (kind != shown) continue;
    auto* menu = new wxMenu(title);
    // the registry's rows for the tab pop-up: the frame's, and the shown tab's own
    const cmdreg::Scope scope = cmdreg::ScopeOf(kind);
    for (const cmdreg::Row& r : cmdreg::Rows())
      if (r.tabPopup && (r.scope == cmdreg::Scope::Frame || cmdreg::Reaches(r.scope, scope)))
        menu->Append(CommandWxId(r.id), wxString(r.tabPopup), wxString(r.Help()));
    return menu;
  }
  return nullptr;
}

void CMainFrame::OnTabMenu(wxAuiNotebookEvent&) {
  std::unique_ptr<wxMenu> menu(CreateTabMenu());
  if (!menu) return;
  // the entries' states and texts as the tab gives them (a browser tab greys the references its
  // chart has not and names the others' sites)
  for (wxMenuItem* item : menu->GetMenuItems()) {
    wxUpdateUIEvent state(item->GetId());
    state.SetEventObject(this);
    if (!ProcessWindowEvent(state)) continue;
    if (state.GetSetEnabled()) item->Enable(state.GetEnabled());
    if (state.GetSetText()) item->SetItemLabel(state.GetText());
  }
  menu->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    wxCommandEvent cmd(wxEVT_MENU, e.GetId());
    cmd.SetEventObject(this);
    ProcessWindowEvent(cmd);
  });
  PopupMenu(menu.get());
}

cmdreg::Flags CMainFrame::CommandFlags() const {
  cmdreg::Flags f;
  f.workspace = CTavrinApp::m_workspace.store != nullptr;
  f.anyTab = !AllTabViews().empty();
  f.shown = activetabs::Current() ? cmdreg::ScopeOf(activetabs::CurrentKind()) : cmdreg::Scope::Frame;
  if (const auto* tab = activetabs::ActiveOf<cmdreg::FlagSource>()) tab->AddFlags(f);
  return f;
}

void CMainFrame::OnIdleFlags(wxIdleEvent& e) {
  e.Skip();
  // the frame's idle comes before its children's: the ribbon's buttons then read these
  m_flags = CommandFlags();
}

bool CMainFrame::TryBefore(wxEvent& e) {
  // A command of the registry runs its row's handler, which finds its own target: the frame, or
  // what runs the commands of the tab shown when the row is of that tab's scope.
  if (e.GetEventType() == wxEVT_MENU || e.GetEventType() == wxEVT_UPDATE_UI) {
    const bool update = e.GetEventType() == wxEVT_UPDATE_UI;
    auto* bar = update ? dynamic_cast<wxRibbonButtonBar*>(e.GetEventObject()) : nullptr;
    const UINT id = CommandFromWxId(e.GetId());
    const cmdreg::Scope shown = activetabs::Current() ? cmdreg::ScopeOf(activetabs::CurrentKind()) : cmdreg::Scope::Frame;
    const cmdreg::Row* row = cmdreg::FindFor(id, shown);
    // a state asked for reads the idle's flags; a command run reads them as they are now
    if (row && row->needs && !cmdreg::Meets(row->needs, update ? m_flags : CommandFlags())) {
      // what it needs is missing: shown disabled, and a click that slipped through runs nothing
      if (update) {
        static_cast<wxUpdateUIEvent&>(e).Enable(false);
        if (bar) ShowRibbonText(*bar, static_cast<wxUpdateUIEvent&>(e));
      }
      return true;
    }
    // without its target the command runs nothing and shows disabled
    if (row && row->handler) {
      if (!update) {
        row->handler.Run(id);
        return true;
      }
      auto& u = static_cast<wxUpdateUIEvent&>(e);
      cmdreg::State state;
      u.Enable(row->handler.StateOf(id, state) && state.enabled);
      if (state.checked) u.Check(*state.checked);
      if (state.text) u.SetText(wxString(*state.text));
      if (bar) ShowRibbonText(*bar, u);
      return true;
    }
    if (bar) {
      // the ribbon applies only the enabled and checked states: a text set by a view goes back to
      // the table's once no view answers
      ShowRibbonText(*bar, static_cast<wxUpdateUIEvent&>(e));
    }
  }
  return wxFrame::TryBefore(e);
}

void CMainFrame::AddRibbonEdit(wxRibbonButtonBar& bar, const shellcmd::Command& c) {
  wxWindow* panel = bar.GetParent();
  wxSizer* sizer = panel->GetSizer();
  if (!sizer) {
    sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(&bar, 0, wxEXPAND);
    panel->SetSizer(sizer);
  }
  wxBoxSizer*& column = m_ribbonEditColumns[panel];
  if (!column) {
    column = new wxBoxSizer(wxVERTICAL);
    sizer->Add(column, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
  }
  std::wstring help(c.prompt);
  if (auto nl = help.find(L'\n'); nl != std::wstring::npos) help.resize(nl);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(panel, wxID_ANY, RibbonLabel(c.text)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  // wx windows take ids below 32767: the box has its own, and asks for its state by the command's
  auto* edit = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(64, -1), wxTE_PROCESS_ENTER);
  edit->SetToolTip(wxString(help));
  row->Add(edit, 0, wxALIGN_CENTER_VERTICAL);
  column->Add(row, 0, wxBOTTOM, 3);
  m_ribbonEdits.emplace(c.id, edit);
  // the command reads the box: run it on Return, or on leaving a box that was typed in
  const UINT id = c.id;
  edit->Bind(wxEVT_TEXT_ENTER, [this, id, edit](wxCommandEvent&) {
    edit->DiscardEdits();
    PostCommand(id);
  });
  edit->Bind(wxEVT_UPDATE_UI, [this, id, edit](wxUpdateUIEvent&) {
    wxUpdateUIEvent state(CommandWxId(id));
    state.SetEventObject(edit);
    if (!ProcessWindowEvent(state)) return;
    if (state.GetSetEnabled() && edit->IsEnabled() != state.GetEnabled()) edit->Enable(state.GetEnabled());
  });
  edit->Bind(wxEVT_KILL_FOCUS, [this, id, edit](wxFocusEvent& e) {
    e.Skip();
    if (!edit->IsModified()) return;
    edit->DiscardEdits();
    PostCommand(id);
  });
}

bool CMainFrame::RibbonEditText(UINT id, std::wstring& text) const {
  auto it = m_ribbonEdits.find(id);
  if (it == m_ribbonEdits.end()) return false;
  text = it->second->GetValue().ToStdWstring();
  return true;
}

void CMainFrame::SetRibbonEditText(UINT id, const std::wstring& text) {
  auto it = m_ribbonEdits.find(id);
  if (it == m_ribbonEdits.end()) return;
  wxTextCtrl* edit = it->second;
  // what the user is typing stays
  if (edit->HasFocus() || edit->GetValue() == wxString(text)) return;
  edit->ChangeValue(wxString(text));
}

wxTextCtrl* CMainFrame::RibbonEdit(UINT id) const {
  auto it = m_ribbonEdits.find(id);
  return it == m_ribbonEdits.end() ? nullptr : it->second;
}

wxString CMainFrame::RibbonText(UINT id, const wxRibbonButtonBar* bar) const {
  for (const auto& [key, label] : m_ribbonLabels)
    if (key.second == id && (!bar || key.first == bar)) return label.shown;
  return {};
}

void CMainFrame::ShowRibbonText(wxRibbonButtonBar& bar, const wxUpdateUIEvent& e) {
  auto it = m_ribbonLabels.find({&bar, CommandFromWxId(e.GetId())});
  if (it == m_ribbonLabels.end()) return;
  const wxString label = e.GetSetText() ? RibbonLabel(e.GetText()) : it->second.table;
  if (label == it->second.shown) return;
  it->second.shown = label;
  bar.SetButtonText(e.GetId(), label);
  bar.Realize();
  if (wxWindow* panel = bar.GetParent()) panel->Layout();
}

void CMainFrame::OnRibbonButton(wxRibbonButtonBarEvent& e) {
  const int id = e.GetId();
  auto run = [this, id] {
    wxCommandEvent cmd(wxEVT_MENU, id);
    cmd.SetEventObject(this);
    ProcessWindowEvent(cmd);
  };
  // a collapsed group's window closes first (it would cover the chart drawn on or a dialog the
  // command opens), once the bar is done with the click that is moving it back
  if (wxRibbonPanel* group = OpenedGroupOf(e.GetBar())) {
    CallAfter([group = wxWeakRef<wxRibbonPanel>(group), run] {
      if (group && group->GetExpandedPanel()) group->HideExpanded();
      run();
    });
    return;
  }
  run();
}

wxMenu* CMainFrame::CreateRibbonMenu(const wxString& page, UINT button) {
  auto* menu = new wxMenu();
  auto append = [menu](UINT id, const wxString& text, const wxString& help, bool check) {
    menu->Append(CommandWxId(id), text, help, check ? wxITEM_CHECK : wxITEM_NORMAL);
  };
  for (const shellcmd::Command* c : shellcmd::MenuEntries(page.ToStdWstring().c_str(), button)) {
    std::wstring help(c->prompt);
    if (auto nl = help.find(L'\n'); nl != std::wstring::npos) help.resize(nl);
    append(c->id, wxString(c->text), wxString(help), c->kind != shellcmd::Kind::Button);
  }
  // what only the active tab knows: it is the notebook's current page, or inside it
  RibbonMenuEvent entries(button);
  entries.SetEventObject(this);
  std::function<bool(wxWindow*)> ask = [&](wxWindow* w) {
    if (w->GetEventHandler()->ProcessEventLocally(entries)) return true;
    for (wxWindow* child : w->GetChildren())
      if (ask(child)) return true;
    return false;
  };
  if (wxWindow* tab = m_tabs ? m_tabs->GetCurrentPage() : nullptr) ask(tab);
  for (const RibbonMenuEvent::Entry& entry : entries.entries)
    append(entry.id, wxString(entry.text), wxString(entry.help), entry.check);
  // the recent workspaces, numbered as the user reads them
  if (button == shellcmd::ID_FILE_RECENT_MENU)
    for (std::size_t i = 0; i < CTavrinApp::m_recent.Count() && i < 9; ++i)
      if (const std::wstring path = CTavrinApp::m_recent[i]; !path.empty())
        menu->Append(CommandWxId(shellcmd::ID_FILE_MRU_FIRST + static_cast<UINT>(i)),
                     wxString::Format("&%zu %s", i + 1, wxString(path)), wxString(path));
  // The entries' states as the views give them for the buttons.
  for (wxMenuItem* item : menu->GetMenuItems()) {
    wxUpdateUIEvent state(item->GetId());
    state.SetEventObject(this);
    if (!ProcessWindowEvent(state)) continue;
    if (state.GetSetEnabled()) item->Enable(state.GetEnabled());
    if (state.GetSetChecked() && item->IsCheckable()) item->Check(state.GetChecked());
    if (state.GetSetText()) item->SetItemLabel(state.GetText());
  }
  // a choice runs as the command it stands for, as a button's click does
  menu->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
    wxCommandEvent cmd(wxEVT_MENU, e.GetId());
    cmd.SetEventObject(this);
    ProcessWindowEvent(cmd);
  });
  return menu;
}

void CMainFrame::OnRibbonDropdown(wxRibbonButtonBarEvent& e) {
  const UINT button = CommandFromWxId(e.GetId());
  // the button's page is the one shown (a collapsed group opens its buttons in a window of its own)
  wxRibbonPage* page = m_ribbon->GetPage(static_cast<int>(m_ribbon->GetActivePage()));
  if (!page) return;
  std::unique_ptr<wxMenu> menu(CreateRibbonMenu(page->GetName(), button));
  if (menu->GetMenuItemCount()) e.PopupMenu(menu.get());
  if (wxRibbonPanel* group = OpenedGroupOf(e.GetBar())) {
    CallAfter([group = wxWeakRef<wxRibbonPanel>(group)] {
      if (group && group->GetExpandedPanel()) group->HideExpanded();
    });
  }
}

void CMainFrame::OnUpdateCommand(wxUpdateUIEvent& e) {
  if (cmdreg::Known(CommandFromWxId(e.GetId()))) e.Enable(false);  // a command of the registry nobody carries yet
  else e.Skip();
}

void CMainFrame::OnIdleStatus(wxIdleEvent& e) {
  e.Skip();
  if (!GetStatusBar()) return;
  const struct {
    int field;
    wxKeyCode key;
    const char* text;
  } keys[] = {{1, WXK_CAPITAL, "CAP"}, {2, WXK_NUMLOCK, "NUM"}, {3, WXK_SCROLL, "SCRL"}};
  for (const auto& k : keys) {
    bool on = false;
    try {
      on = wxGetKeyState(k.key);
    } catch (...) {
    }
    const wxString want = on ? k.text : "";
    if (GetStatusBar()->GetStatusText(k.field) != want) SetStatusText(want, k.field);
  }
}

void CMainFrame::OnCharHook(wxKeyEvent& e) {
  // the edit keys reach the pane with the focus as its pop-up's Copy, Paste and Cut; a text box
  // keeps its own
  if (const UINT edit = framecmd::EditCommandOfKey(e.GetKeyCode(), e.GetModifiers()); edit && RouteToFocus(edit)) return;
  // the key table: a key runs its command in the scope shown, wherever the focus is
  const cmdreg::Scope shown = activetabs::Current() ? cmdreg::ScopeOf(activetabs::CurrentKind()) : cmdreg::Scope::Frame;
  if (const cmdreg::Row* r = cmdreg::KeyCommand({e.GetKeyCode(), e.GetModifiers()}, shown)) {
    wxCommandEvent cmd(wxEVT_MENU, CommandWxId(r->id));
    cmd.SetEventObject(this);
    if (ProcessWindowEvent(cmd)) return;
  }
  if (e.GetKeyCode() == WXK_ESCAPE) {
    const TabViewKind kind = activetabs::CurrentKind();
    if (kind == TabViewKind::ChartOHLCvs || kind == TabViewKind::ChartPFigure) {
      wxKeyEvent copy(e);
      copy.SetEventType(wxEVT_KEY_DOWN);
      if (activetabs::Current()->ProcessEventLocally(copy)) return;
    }
  }
  e.Skip();
}

bool CMainFrame::RouteToFocus(UINT command) {
  wxWindow* focus = FindFocus();
  if (!focus || dynamic_cast<wxTextEntryBase*>(focus)) return false;
  wxCommandEvent cmd(wxEVT_MENU, CommandWxId(command));
  for (wxWindow* w = focus; w && w != this && !w->IsTopLevel(); w = w->GetParent()) {
    cmd.SetEventObject(w);
    if (w->GetEventHandler()->ProcessEventLocally(cmd)) return true;
  }
  return false;
}

void CMainFrame::OnMouseWheel(wxMouseEvent& e) {
  if (e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL && activetabs::CurrentKind() == TabViewKind::ChartOHLCvs &&
      activetabs::Current()->GetFrame()) {
    activetabs::Current()->GetFrame()->GetEventHandler()->ProcessEvent(e);
    return;
  }
  e.Skip();
}

void CMainFrame::OnClose(wxCloseEvent& e) {
  // With a workspace open, closing runs the Exit command and its save question.
  if (CTavrinApp::m_workspace.store && e.CanVeto()) {
    e.Veto();
    PostCommand(shellcmd::ID_APP_EXIT_CMD);
    return;
  }
  RecordPlacement();
  Destroy();
}

void CMainFrame::RecordPlacement() {
  if (!CTavrinApp::m_settings) return;
  const bool maximized = IsMaximized();
  const wxRect r = maximized || IsIconized() ? m_normalRect : GetRect();
  WindowPlacement{r.x, r.y, r.width, r.height, maximized}.Write(*CTavrinApp::m_settings);
  WriteDockLayout(*CTavrinApp::m_settings, m_aui.SavePerspective().ToStdWstring());
}

void CMainFrame::RestoreDockLayout(const std::wstring& layout) {
  if (layout.empty()) return;
  const wxAuiPaneInfoArray built = m_aui.GetAllPanes();
  // a layout the docking manager cannot read leaves the panes as built
  if (!m_aui.LoadPerspective(wxString(layout), false)) return;
  for (size_t i = 0; i < built.GetCount(); ++i) {
    const wxAuiPaneInfo& was = built.Item(i);
    wxAuiPaneInfo& now = m_aui.GetPane(was.window);
    if (!now.IsOk()) continue;
    // the tabs and the ribbon are the frame's own, a pane the layout does not name is newer than
    // it: both stay as built; the texts are this run's
    if (was.window == m_tabs || was.window == m_ribbon || !wxString(layout).Contains("name=" + was.name + ";")) {
      now = was;
      continue;
    }
    now.Caption(was.caption);
    // the attachment notebooks show once an attachment docks in them
    if (was.window == m_leftBook || was.window == m_rightBook) now.Show(was.IsShown());
  }
  m_layoutRestored = true;
}

OpenTabs::Now CMainFrame::OpenTabsNow() const {
  OpenTabs::Now now;
  if (!m_tabs) return now;
  struct Shown {
    wxAuiTabCtrl* ctrl;
    int at;
    WorkspaceTab* tab;
  };
  std::vector<Shown> shown;
  std::vector<wxAuiTabCtrl*> ctrls;  // a split notebook: its tab rows in the order first met
  const int selected = m_tabs->GetSelection();
  for (std::size_t i = 0; i < m_tabs->GetPageCount(); ++i) {
    wxWindow* page = m_tabs->GetPage(i);
    auto* frame = dynamic_cast<CChildFrame*>(page);
    wxView* view = frame ? frame->GetView() : nullptr;
    auto* tab = view ? dynamic_cast<WorkspaceTab*>(view->GetDocument()) : nullptr;
    if (!tab) continue;
    wxAuiTabCtrl* ctrl = nullptr;
    int at = static_cast<int>(i);
    if (!m_tabs->FindTab(page, &ctrl, &at)) at = static_cast<int>(i);
    if (std::find(ctrls.begin(), ctrls.end(), ctrl) == ctrls.end()) ctrls.push_back(ctrl);
    shown.push_back({ctrl, at, tab});
    if (static_cast<int>(i) == selected) now.active = tab;
  }
  auto row = [&](wxAuiTabCtrl* c) { return std::find(ctrls.begin(), ctrls.end(), c) - ctrls.begin(); };
  std::stable_sort(shown.begin(), shown.end(), [&](const Shown& a, const Shown& b) {
    return row(a.ctrl) != row(b.ctrl) ? row(a.ctrl) < row(b.ctrl) : a.at < b.at;
  });
  for (const Shown& s : shown) now.tabs.push_back(s.tab);
  return now;
}

void CMainFrame::BindFrameCommands() {
  using namespace shellcmd;
  m_tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &CMainFrame::OnTabPageClose, this);
  m_tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CMainFrame::OnTabPageChanged, this);
  // the workspace reads its open tabs from here, in the order the user sees them
  CTavrinApp::m_workspace.tabs.SetSource([this] { return OpenTabsNow(); });
  SetMessageHandler(appmsg::kContextCategory, [this](WPARAM w, LPARAM l) { return OnContextCategory(w, l); });
  SetMessageHandler(appmsg::kCloseBrowserTabs, [this](WPARAM, LPARAM) {
    OnCloseGroup(appmsg::kCloseBrowserTabs);
    return LRESULT(1);
  });
  HandleFrameRows();
}

void CMainFrame::HandleFrameRows() {
  using namespace shellcmd;
  using cmdreg::State;
  auto frame = [](UINT id, void (*run)(CMainFrame&, UINT), void (*state)(CMainFrame&, UINT, State&) = nullptr) {
    cmdreg::Handle(cmdreg::Scope::Frame, id, cmdreg::Handler::Of<CMainFrame>(&CMainFrame::Main, run, state));
  };
  for (UINT id : {ID_FILE_NEW_QVSTORE, ID_FILE_NEW_PORTFOLIO, ID_FILE_NEW_WSMODEL, ID_FILE_NEW_WSADVISOR})
    frame(id, [](CMainFrame& f, UINT id) { f.m_table->OnNew(AttachKindOf(id)); });
  for (UINT id : {ID_FILE_OPEN_QVSTORE, ID_FILE_OPEN_PORTFOLIO, ID_FILE_OPEN_WSMODEL, ID_FILE_OPEN_WSADVISOR})
    frame(id, [](CMainFrame& f, UINT id) { f.m_table->OnOpen(AttachKindOf(id)); });
  for (UINT id : {ID_VIEW_OUTPUTWND, ID_VIEW_PROPERTIES_BAR, ID_VIEW_WORKSPACE_BAR})
    frame(id, [](CMainFrame& f, UINT id) { f.OnViewPane(id); },
          [](CMainFrame& f, UINT id, State& s) { s.checked = f.IsPaneShown(PaneOfCommand(id)); });
  for (UINT id = ID_VIEW_APPLOOK_FIRST; id <= ID_VIEW_APPLOOK_LAST; ++id)
    frame(id, [](CMainFrame& f, UINT id) { f.OnAppLook(id); },
          [](CMainFrame& f, UINT id, State& s) { s.checked = static_cast<int>(id) == f.m_appLook; });
  frame(ID_EDIT_COPYIMAGE_APP, [](CMainFrame& f, UINT) { CWnd_CopyImage2Clipboard(&f, true); });
  frame(
      ID_VIEW_EXTERNAL_URL_SPAWN,
      [](CMainFrame&, UINT) {
        Zypevent_Guard(L"CMainFrame::OnViewExternalSpawnURL", [] { framecmd::ToggleExternalURL(CTavrinApp::GetZypconfig()); });
      },
      [](CMainFrame&, UINT, State& s) { s.checked = g_bExternalURL != 0; });
  frame(ID_TRADING_SPAWN_URL, [](CMainFrame& f, UINT id) { f.OnWebLink(id); });
  for (UINT id = ID_NEWSFEED1_SPAWN_URL; id <= ID_NEWSFEED3_SPAWN_URL; ++id)
    frame(id, [](CMainFrame& f, UINT id) { f.OnWebLink(id); }, [](CMainFrame& f, UINT id, State& s) {
      const wchar_t* url = f.m_addresses.newsFeed[id - ID_NEWSFEED1_SPAWN_URL].c_wstr();
      s.enabled = url && *url;
      if (s.enabled) s.text = framecmd::NewsFeedButtonText(url);
    });
  frame(ID_TOOLS_APP_RESIZE, [](CMainFrame& f, UINT) {
    Zypevent_Guard(L"CMainFrame::OnToolsAppResize", [&f] {
      if (!CTavrinApp::m_workspace.store) return;
      QevmsgField config = CTavrinApp::m_workspace.store->r_Attr().DeclareItem(L"Config");
      RunResizingDialog(config, &f, f.m_tabs);
    });
  });
  frame(ID_HELP_RELEASE_NOTES, [](CMainFrame& f, UINT) { f.OnReleaseNotes(); });
  for (UINT id : {ID_CLOSE_ALL_DOCS, ID_CLOSE_ALL_BUT_ACTIVE, ID_CLOSE_ALL_LIKE_ACTIVE})
    frame(id, [](CMainFrame& f, UINT id) { f.OnCloseGroup(id); });
  // File > Close closes the document in front as its tab's close button does (a document with a
  // Close of its own, the script's, answers first); once the command has returned
  cmdreg::Handle(cmdreg::Scope::Document, ID_FILE_CLOSE,
                 cmdreg::Handler::Of<CMainFrame>(
                     &CMainFrame::Main,
                     [](CMainFrame& f, UINT) {
                       if (auto* v = activetabs::ActiveOf<ITabView>())
                         f.CallAfter([&f, v] {
                           if (activetabs::ActiveOf<ITabView>() == v) v->CloseTab();
                         });
                     },
                     [](CMainFrame&, UINT, State& s) { s.enabled = activetabs::ActiveOf<ITabView>() != nullptr; }));
  // the drop-down of the recent workspaces: its entries run as their own commands
  frame(
      ID_FILE_RECENT_MENU, [](CMainFrame&, UINT) {},
      [](CMainFrame&, UINT, State& s) {
        bool any = false;
        for (std::size_t i = 0; i < CTavrinApp::m_recent.Count() && !any; ++i) any = !CTavrinApp::m_recent[i].empty();
        s.enabled = any;
      });
  // the toolkit's printer settings, kept for the process as the class library keeps them
  frame(ID_FILE_PRINT_SETUP, [](CMainFrame& f, UINT) {
    static wxPageSetupDialogData setup;
    wxPageSetupDialog dlg(&f, &setup);
    if (dlg.ShowModal() == wxID_OK) setup = dlg.GetPageSetupDialogData();
  });
  frame(ID_WINDOW_MANAGER, [](CMainFrame& f, UINT) { f.OnWindowManager(); },
        [](CMainFrame& f, UINT, State& s) { s.enabled = f.m_tabs && f.m_tabs->GetPageCount() > 0; });
}

void CMainFrame::OnReleaseNotes() {
  Zypevent_Guard(L"CMainFrame::OnReleaseNotes", [this] {
    const std::wstring path = framecmd::ReleaseNotesPath(CWinApp_ModuleFolderPath());
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(plat::to_utf8(path), ec)) {
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CMainFrame::OnReleaseNotes")
          ->Message(L"The release notes are not installed: %s", path.empty() ? CWinApp_ModuleFolderPath().c_str() : path.c_str())
          ->Throw();
    }
    if (openLocalFile) {
      openLocalFile(path);
      return;
    }
    // shown by the program itself: a desktop without a text viewer would show nothing
    wxFFile file(wxString(path), "rb");
    wxString text;
    if (!file.IsOpened() || !file.ReadAll(&text, wxConvUTF8))
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"CMainFrame::OnReleaseNotes")
          ->Message(L"The release notes could not be read: %s", path.c_str())
          ->Throw();
    wxDialog dlg(this, wxID_ANY, "Release Notes", wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* notes = new wxTextCtrl(&dlg, wxID_ANY, text, wxDefaultPosition, wxSize(640, 440), wxTE_MULTILINE | wxTE_READONLY);
    notes->SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    // the caret starts at the end of the text and the view follows it: the heading first
    notes->SetInsertionPoint(0);
    notes->ShowPosition(0);
    sizer->Add(notes, 1, wxEXPAND | wxALL, 10);
    sizer->Add(dlg.CreateButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 10);
    dlg.SetSizerAndFit(sizer);
    dlg.ShowModal();
  });
}

// The open tabs by their titles; the one chosen comes to the front.
void CMainFrame::OnWindowManager() {
  if (!m_tabs || !m_tabs->GetPageCount()) return;
  wxArrayString titles;
  for (size_t i = 0; i < m_tabs->GetPageCount(); ++i) titles.Add(m_tabs->GetPageText(i));
  wxSingleChoiceDialog dlg(this, "Open windows", "Windows", titles);
  // sized for a few rows: fitted to one or two titles the list is shorter than its own
  // scrollbar, which the toolkit cannot lay out
  dlg.SetSize(dlg.FromDIP(wxSize(320, 300)));
  if (m_tabs->GetSelection() != wxNOT_FOUND) dlg.SetSelection(m_tabs->GetSelection());
  if (dlg.ShowModal() != wxID_OK || dlg.GetSelection() < 0) return;
  m_tabs->SetSelection(static_cast<size_t>(dlg.GetSelection()));
}

void CMainFrame::OnViewPane(UINT id) {
  const int paneId = PaneOfCommand(id);
  wxAuiPaneInfo& p = m_aui.GetPane(PaneName(paneId));
  if (!p.IsOk() || !p.window) return;
  const bool show = !p.IsShown();
  p.Show(show);
  if (id == shellcmd::ID_VIEW_WORKSPACE_BAR) {
    // the attachment panes follow the workspace pane, in the table's order
    for (std::size_t i : framecmd::kWorkspaceBarOrder) {
      CWSExplorerView* view = AttachView(i);
      if (!view) continue;
      wxAuiNotebook* book = AttachPane(i)->Kind() == AttachKind::Advisor ? m_rightBook : m_leftBook;
      if (book->GetPageIndex(view) == wxNOT_FOUND) continue;
      m_aui.GetPane(book).Show(show);
    }
  }
  m_aui.Update();
  if (show) p.window->SetFocus();
}

void CMainFrame::OnAppLook(UINT id) {
  wxBusyCursor wait;
  const framecmd::AppLook look = framecmd::ChooseAppLook(id, m_office2007Style);
  m_appLook = static_cast<int>(id);
  m_office2007Style = look.office2007Style;
  // The managers stand as art: the plain and older ones draw flat, the rest in the ribbon's own
  // art with the colour of the Office 2007 style.
  using M = framecmd::AppLook;
  const bool flat = look.manager == M::Base || look.manager == M::OfficeXP || look.manager == M::Windows;
  if (m_ribbon) {
    wxRibbonArtProvider* art = flat ? static_cast<wxRibbonArtProvider*>(new wxRibbonAUIArtProvider)
                                    : static_cast<wxRibbonArtProvider*>(new wxRibbonMSWArtProvider);
    m_ribbon->SetArtProvider(art);
    static const wxColour kStyle[] = {wxColour(194, 216, 241), wxColour(83, 83, 83), wxColour(196, 226, 232),
                                      wxColour(208, 212, 221)};
    if (look.manager == M::Office2007 || look.manager == M::Windows7)
      m_ribbon->GetArtProvider()->SetColourScheme(kStyle[look.office2007Style & 3], wxColour(255, 223, 114),
                                                  look.manager == M::Windows7 ? wxColour(0, 0, 0) : *wxBLACK);
    // Commands nobody carries are disabled; the art providers draw a disabled label in the colour
    // of an enabled one, so only the faint icon told them apart: their labels are greyed.
    wxRibbonArtProvider* drawn = m_ribbon->GetArtProvider();
    const wxColour label = drawn->GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR);
    const auto grey = [](unsigned char c) { return static_cast<unsigned char>((c + 2 * 150) / 3); };
    drawn->SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR,
                     wxColour(grey(label.Red()), grey(label.Green()), grey(label.Blue())));
    m_ribbon->Realize();
  }
  m_aui.SetFlags(look.smartDocking ? (m_aui.GetFlags() | wxAUI_MGR_VENETIAN_BLINDS_HINT) & ~wxAUI_MGR_RECTANGLE_HINT
                                   : (m_aui.GetFlags() | wxAUI_MGR_RECTANGLE_HINT) & ~wxAUI_MGR_VENETIAN_BLINDS_HINT);
  if (m_output) m_output->UpdateFonts();
  m_aui.Update();
  Refresh(true);
  Update();
  if (CTavrinApp::m_settings) {
    CTavrinApp::m_settings->SetInt(L"Settings", L"ApplicationLook", m_appLook);
    CTavrinApp::m_settings->Save();
  }
}

LRESULT CMainFrame::OnContextCategory(WPARAM category, LPARAM lParam) {
  framecmd::ActiveKinds a;
  const TabViewKind kind = activetabs::CurrentKind();
  a.chartOHLCvs = kind == TabViewKind::ChartOHLCvs;
  a.chartPFigure = kind == TabViewKind::ChartPFigure;
  a.folioList = kind == TabViewKind::FolioTrans || kind == TabViewKind::FolioDivns;
  a.modelTrans = kind == TabViewKind::ModelTrans;
  a.scriptPython = kind == TabViewKind::ScriptPython;
  a.advisorScan = kind == TabViewKind::AdvisorScan;
  const framecmd::ContextDecision d = framecmd::DecideContextCategory(static_cast<UINT>(category), lParam, a);
  if (d.action == framecmd::ContextDecision::Ignore) return 1;
  const bool show = d.action == framecmd::ContextDecision::Show;
  auto it = m_contextPages.find(static_cast<UINT>(category));
  wxRibbonPage* page = it != m_contextPages.end() ? it->second : nullptr;
  // the page's date pickers are made as it is first shown, and laid out at once
  if (show && page && InstallDatePickers(*page)) {
    m_ribbon->Realize();
    m_ribbon->Refresh();
    m_ribbon->Update();
  }
  ShowContextCategory(static_cast<UINT>(category), show);
  if (show && page) m_ribbon->SetActivePage(page);
  return 1;
}

bool CMainFrame::InstallDatePickers(wxRibbonPage& page) {
  bool installed = false;
  for (const shellcmd::Command& c : shellcmd::Commands()) {
    if (c.kind != shellcmd::Kind::DatePicker || c.menu || page.GetName() != wxString(c.page)) continue;
    const int id = CommandWxId(c.id);
    for (wxWindow* child : page.GetChildren()) {
      auto* panel = wxDynamicCast(child, wxRibbonPanel);
      if (!panel) continue;
      wxRibbonButtonBar* bar = nullptr;
      for (wxWindow* w : panel->GetChildren())  // the panel may hold an edit's label too
        if (auto* b = dynamic_cast<wxRibbonButtonBar*>(w); b && b->GetItemById(id)) bar = b;
      if (!bar) continue;
      bar->DeleteButton(id);
      m_ribbonLabels.erase({bar, c.id});
      auto* picker = new CMFCRibbonDatePickerControl(panel, static_cast<int>(c.id), c.text);
      picker->SetRibbonBar(m_ribbon);
      const wxString text(c.row ? c.row->caption : std::wstring(c.text));
      picker->SetHelpText(text);
      picker->SetToolTip(text);
      wxSizer* sizer = panel->GetSizer();
      if (!sizer) {
        sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(bar, 0, wxEXPAND);
        panel->SetSizer(sizer);
      }
      sizer->Add(picker, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
      if (bar->GetButtonCount() == 0) bar->Hide();
      m_datePickers[c.id] = picker;
      installed = true;
      break;
    }
  }
  return installed;
}

CMFCRibbonDatePickerControl* CMainFrame::RibbonDatePicker(UINT id) const {
  auto it = m_datePickers.find(id);
  return it == m_datePickers.end() ? nullptr : it->second;
}

void CMainFrame::OnWebLink(UINT id) {
  using namespace shellcmd;
  std::wstring url;
  if (id == ID_TRADING_SPAWN_URL) {
    if (!m_addresses.LoadTradingURL()) return;
    url = m_addresses.trading.c_wstr() ? m_addresses.trading.c_wstr() : L"";
  } else if (id >= ID_NEWSFEED1_SPAWN_URL && id <= ID_NEWSFEED3_SPAWN_URL) {
    const wchar_t* t = m_addresses.newsFeed[id - ID_NEWSFEED1_SPAWN_URL].c_wstr();
    url = t ? t : L"";
  }
  if (!url.empty()) CWndApp_PostHtmlURL(url.c_str(), 0);
}

void CMainFrame::OnCloseGroup(UINT id) {
  // the tab shown, as the tabs know it; the document manager's view may be another pane's
  ITabView* shown = dynamic_cast<ITabView*>(activetabs::Current());
  for (ITabView* v : framecmd::ViewsToClose(id, AllTabViews(), shown)) v->CloseTab();
}

void CMainFrame::OnTabPageClose(wxAuiNotebookEvent& e) {
  auto* frame = dynamic_cast<CChildFrame*>(m_tabs->GetPage(static_cast<size_t>(e.GetSelection())));
  if (!frame) {
    e.Skip();
    return;
  }
  // the frame closes itself, or refuses
  e.Veto();
  CallAfter([this, frame] {
    for (size_t i = 0; i < m_tabs->GetPageCount(); ++i)
      if (m_tabs->GetPage(i) == frame) {
        frame->CloseTab();
        return;
      }
  });
}

void CMainFrame::OnTabPageChanged(wxAuiNotebookEvent& e) {
  e.Skip();
  auto viewAt = [this](int i) -> wxView* {
    if (i < 0 || static_cast<size_t>(i) >= m_tabs->GetPageCount()) return nullptr;
    auto* f = dynamic_cast<CChildFrame*>(m_tabs->GetPage(static_cast<size_t>(i)));
    return f ? f->GetView() : nullptr;
  };
  if (wxView* old = viewAt(e.GetOldSelection())) old->Activate(false);
  ShowTabView(viewAt(e.GetSelection()));
}
