// CMainFrame: the program's one main window and, at the same time, the peer hub "MFC". It docks
// the output, workspace and properties panes around a notebook of tabs, carries the ribbon, the
// tab pop-up and the key table built from the command registry (commandregistry.h) and the status
// bar, and runs the "MFC" pump on the GUI thread: the wx loop drains it, and items swapped to the
// frame with 0x9FFF are delivered there. A command goes to its scope's target: the frame's own
// handlers, or the tab shown (activetabs.h) when the row is of that tab's scope.
//
// For later pieces: AddTabPage puts a tab into the notebook; SetMessageHandler takes a window
// message posted to the frame's handle (WM_APP + 257, 258, 269, 288 ...); GetSafeHwnd is the handle
// that context swaps and posts go to; GetPumpId the "MFC" pump.
//
// Threads: every member runs on the GUI thread; the hub runs on its own thread.
#pragma once
#include <functional>
#include <map>
#include <memory>

#include <wx/aui/aui.h>
#include <wx/frame.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "app/shell/attachpanes.h"
#include "app/shell/commandregistry.h"
#include "app/shell/commands.h"
#include "app/shell/framecommands.h"
#include "app/shell/wsrestore.h"
#include "app/shell/opentabs.h"
#include "peer/Quorvan.h"
#include "platform/sinkpump.h"
#include "uihelpers/asker.h"

class COutputWnd;
class CWorkspacePane;
class CWSGridPropsView;
class wxEventLoopSource;
class wxRibbonButtonBar;
class wxTextCtrl;
class wxBoxSizer;
class CWSExplorerView;
class CMFCRibbonDatePickerControl;

class CMainFrame : public wxFrame, public ZypeerHub {
 public:
  static constexpr std::size_t kAttachPanes = 13;  // 0-7 data stores, 8-9 portfolios, 10-11 models, 12 scripts

  CMainFrame();
  ~CMainFrame() override;
  // The program's main frame once created; null before and after.
  static CMainFrame* Main();
  // Makes and creates the window of an attachment pane whose kind has its own (the data-store
  // explorer); null leaves the pane to the generic explorer window. Set by the program.
  using PaneWindowMaker = std::function<CWSExplorerView*(CAttachPaneCore&, Asker&, wxWindow* parent, int id)>;
  static PaneWindowMaker& PaneWindowFactory();
  // Makes and creates the workspace explorer docked at the left (its window a child of parent).
  // Set by the program, as is the maker of the attachment panes' cores: without both the frame
  // is not created.
  using WorkspacePaneMaker = std::function<CWorkspacePane*(wxWindow* parent, WorkspaceDocument& workspace)>;
  static WorkspacePaneMaker& WorkspacePaneFactory();
  using AttachFactoryMaker = std::function<std::unique_ptr<CAttachPaneFactory>()>;
  static AttachFactoryMaker& AttachPaneFactory();
  // Creates the window and everything in it; false when a part failed (start-up ends).
  bool Create(Asker& asker);

  HWND GetSafeHwnd() const { return m_sink ? m_sink->handle() : nullptr; }
  std::uint32_t GetPumpId() const { return m_pumpId; }
  wxAuiManager& GetAuiManager() { return m_aui; }
  wxAuiNotebook* GetTabs() const { return m_tabs; }
  wxRibbonBar* GetRibbon() const { return m_ribbon; }
  COutputWnd* GetOutputWnd() const { return m_output; }
  CWorkspacePane* GetWorkspaceView() const { return m_workspace; }
  CWSGridPropsView* GetPropertiesWnd() const { return m_props; }

  // Adds a tab page (the notebook becomes its parent); selected when select is set.
  bool AddTabPage(wxWindow* page, const wxString& caption, bool select = true);

  // A command of the table handled outside the frame (the application's About, Exit, Console);
  // commands without a handler are shown disabled.

  // Takes window messages posted to GetSafeHwnd() with this number.
  void SetMessageHandler(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);
  // Runs a message as the window procedure would (posted messages arrive here).
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnZypeerTarget(WPARAM wParam, LPARAM lParam);
  // Posts a command to the frame as a menu event.
  void PostCommand(UINT id);

  // Panes by id (149 output, 220 workspace, 150 properties).
  bool IsPaneShown(int id);
  void ShowPane(int id, bool show);
  void TogglePane(int id);
  // Ribbon context categories (hidden at start).
  void ShowContextCategory(UINT id, bool show);
  bool IsContextCategoryShown(UINT id) const;

  // The attachment panes: the table (entries 0-7 data stores, 8-9 portfolios, 10-11 models, 12 the
  // scripts map), the window of an entry, and each side's notebook of explorers (wx's docking has
  // no tab groups of panes: each side's dock pane is a notebook whose pages are the explorers).
  CAttachPaneTable& Attachments() { return *m_table; }
  CAttachPaneCore* AttachPane(std::size_t i) const { return m_table ? m_table->Entry(i) : nullptr; }
  CWSExplorerView* AttachView(std::size_t i) const;
  wxAuiNotebook* GetExplorerBook(bool right) const { return right ? m_rightBook : m_leftBook; }
  CAttachPaneCore* FindWSModelView(const wchar_t* name) const;
  // The trading and news-feed addresses of the open workspace.
  CFrameAddresses& Addresses() { return m_addresses; }
  // Where the attachment commands ask and choose files (the message box and the wx file dialog
  // unless a test sets its own).
  void SetAttachmentDialogs(Asker* asker, CFileChooser* chooser);
  // Save All: every attachment pane saves its store (failures reported).
  void SaveAllPanes();
  // WM_APP + 257: the workspace restore.
  LRESULT OnRefreshWorkspace();

  // Runs the "MFC" pump now (the wx loop does it by itself).
  std::size_t PumpNow();
  // Menus of the tab's context menu, by the active kind; null when no tab view is active.
  wxMenu* CreateTabMenu() const;
  // The frame commands: the pane toggles (149, 32772, 32925), a look (205-219), WM_APP + 269, the
  // web links, the external-browser switch, resizing, release notes and the closing groups.
  void OnViewPane(UINT id);
  void OnAppLook(UINT id);
  int AppLookInForce() const { return m_appLook; }
  LRESULT OnContextCategory(WPARAM category, LPARAM lParam);
  void OnWebLink(UINT id);
  void OnCloseGroup(UINT id);
  // The date picker of a DatePicker command once its page was first shown (owned by its ribbon
  // panel); null before, and for other commands.
  CMFCRibbonDatePickerControl* RibbonDatePicker(UINT id) const;
  int DatePickerInstalls() const { return static_cast<int>(m_datePickers.size()); }
  // Where the release notes and local files open (the desktop's default application unless a test
  // sets its own).
  std::function<bool(const std::wstring&)> openLocalFile;
  // A ribbon button's label as the last update asked (the table's text when none did).
  wxString RibbonText(UINT id, const wxRibbonButtonBar* bar = nullptr) const;  // bar: the one button of several
  // The ribbon's edit boxes by command id: false when the ribbon has no such box. Setting leaves
  // a box that has the focus as the user is typing it.
  bool RibbonEditText(UINT id, std::wstring& text) const;
  void SetRibbonEditText(UINT id, const std::wstring& text);
  wxTextCtrl* RibbonEdit(UINT id) const;
  // The menu of a drop-down button of a ribbon page as it opens: the table's entries, then the
  // active tab's (RibbonMenuEvent), their states set by the update handlers.
  wxMenu* CreateRibbonMenu(const wxString& page, UINT button);

 protected:
  bool TryBefore(wxEvent& e) override;

 private:
  bool CreateStandardPanes(Asker& asker);
  void CreateRibbon();
  void OnClose(wxCloseEvent& e);
  void OnUpdateCommand(wxUpdateUIEvent& e);
  void OnRibbonButton(wxRibbonButtonBarEvent& e);
  void OnRibbonDropdown(wxRibbonButtonBarEvent& e);
  void OnIdleStatus(wxIdleEvent& e);
  void OnCharHook(wxKeyEvent& e);
  // A command to the window with the focus and the windows around it inside the frame; false when
  // none of them took it.
  bool RouteToFocus(UINT command);
  void OnMouseWheel(wxMouseEvent& e);
  void OnTabMenu(wxAuiNotebookEvent& e);
  // What the commands' needs are checked against, as things stand.
  cmdreg::Flags CommandFlags() const;
  // The same, taken once per idle before the ribbon asks its buttons' states.
  void OnIdleFlags(wxIdleEvent& e);
  void ArmTimer();
  void ShowRibbonText(wxRibbonButtonBar& bar, const wxUpdateUIEvent& e);
  void AddRibbonEdit(wxRibbonButtonBar& bar, const shellcmd::Command& c);
  struct RibbonLabelState {
    wxString table, shown;
  };
  std::map<std::pair<const wxRibbonButtonBar*, UINT>, RibbonLabelState> m_ribbonLabels;
  cmdreg::Flags m_flags;  // as of the last idle: the enable states read these
  std::map<wxWindow*, wxBoxSizer*> m_ribbonEditColumns;
  std::multimap<UINT, wxTextCtrl*> m_ribbonEdits;

  std::uint32_t m_pumpId = 0;
  std::unique_ptr<plat::WxSinkPump> m_sink;
  std::thread m_hubThread;
  wxEventLoopSource* m_wakeSource = nullptr;
  wxTimer m_pumpTimer;
  framecmd::FrameSizingTracker m_sizing{[] { return wxGetMouseState().ButtonIsDown(wxMOUSE_BTN_ANY); }};
  wxTimer m_sizingTimer;
  wxAuiManager m_aui;
  wxRibbonBar* m_ribbon = nullptr;
  std::map<UINT, wxRibbonPage*> m_contextPages;
  wxAuiNotebook* m_tabs = nullptr;
  COutputWnd* m_output = nullptr;
  CWorkspacePane* m_workspace = nullptr;  // its window is the frame's child
  ZypeerTarget* m_workspaceTarget = nullptr;
  CWSGridPropsView* m_props = nullptr;
  class AttachHost;
  std::unique_ptr<AttachHost> m_attachHost;
  std::unique_ptr<CAttachPaneFactory> m_paneFactory;
  std::unique_ptr<CAttachPaneTable> m_table;
  wxAuiNotebook* m_leftBook = nullptr;
  wxAuiNotebook* m_rightBook = nullptr;
  CFrameAddresses m_addresses;
  void CreateAttachmentPanes(Asker& asker);
  std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_handlers;
  class WakeHandler;
  std::unique_ptr<WakeHandler> m_wakeHandler;
  int m_appLook = shellcmd::ID_VIEW_APPLOOK_VS_2008;
  int m_office2007Style = 0;
  std::map<UINT, CMFCRibbonDatePickerControl*> m_datePickers;
  // Puts a date picker in place of each DatePicker command's button of the page (once: the button
  // goes). The caller lays the ribbon out.
  bool InstallDatePickers(wxRibbonPage& page);  // true when it made one
  void BindFrameCommands();
  // The frame's rows' handlers (the registry's rows of the frame, on this frame as their target).
  static void HandleFrameRows();
  void OnReleaseNotes();
  void OnWindowManager();
  void OnTabPageClose(wxAuiNotebookEvent& e);
  void OnTabPageChanged(wxAuiNotebookEvent& e);
  // The workspace tabs open now, in the order shown, and the selected one.
  OpenTabs::Now OpenTabsNow() const;
  // The window's place and the dock layout: taken from the settings as the frame is made, written
  // back as it closes.
  wxRect StartRect(bool& maximized) const;
  void RestoreDockLayout(const std::wstring& layout);
  void RecordPlacement();
  wxRect m_normalRect;  // the last rectangle while neither maximized nor iconized
  bool m_layoutRestored = false;  // the first workspace shown keeps the restored layout's panes
};
