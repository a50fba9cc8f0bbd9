#include "app/scripting/scanviewwx.h"

#include <wx/aui/auibook.h>
#include <wx/dcbuffer.h>
#include <wx/dnd.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/shell/activeviews.h"
#include "app/shell/doctemplates.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinapp.h"
#include "app/workspace/wschartscore.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/asker.h"
#include "charts/model/graphformat.h"

wxIMPLEMENT_DYNAMIC_CLASS(CWSAdvisorScanDocWx, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CWSAdvisorScanViewWx, wxView);

int g_nWSAdvisorScanView = 0;

namespace {

constexpr int kListId = 20001;

// The result list reads its rows from the engine.
class ScanList : public wxListCtrl {
 public:
  ScanList(wxWindow* parent, const CWSAdvisorScanViewWx& view)
      : wxListCtrl(parent, kListId, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxBORDER_SIMPLE),
        m_view(view) {}
  wxString OnGetItemText(long item, long column) const override {
    const CWSAdvisorScanView* engine = m_view.Engine();
    if (!engine || item < 0 || static_cast<std::size_t>(item) >= engine->Rows().size()) return {};
    const ScanRow& r = engine->Rows()[static_cast<std::size_t>(item)];
    return column >= 0 && static_cast<std::size_t>(column) < r.cells.size() ? wxString(r.cells[static_cast<std::size_t>(column)])
                                                                            : wxString();
  }

 private:
  const CWSAdvisorScanViewWx& m_view;
};

// Dropped files: ".pys" scripts.
class ScanFileDrop : public wxFileDropTarget {
 public:
  explicit ScanFileDrop(CWSAdvisorScanViewWx& view) : m_view(view) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::wstring> files;
    for (const wxString& n : names) files.push_back(n.ToStdWstring());
    return m_view.DropFiles(files);
  }

 private:
  CWSAdvisorScanViewWx& m_view;
};

const wchar_t* UnitName(int unit) {
  static const wchar_t* names[] = {L"Unknown", L"Year", L"Quarter", L"Month", L"Week", L"Day"};
  return names[unit >= 1 && unit <= 5 ? unit : 0];
}

}  // namespace

// --- document -------------------------------------------------------------------------------------------

bool CWSAdvisorScanDocWx::OnOpenDocument(const wxString& path) {
  const std::wstring p = path.ToStdWstring();
  if (!m_scan.OnOpenDocument(p.c_str())) return false;
  m_pos = m_scan.ScannerItem().GetZypos();
  SetFilename(path, false);
  SetTitle(wxString(m_scan.Title()));
  Modify(false);
  return true;
}

bool CWSAdvisorScanDocWx::OnCloseDocument() {
  if (!m_recorded) {
    m_recorded = true;
    bool active = false;
    for (wxObject* v : GetViews())
      if (v == g_pRestartActiveView) active = true;
    m_scan.OnCloseDocument(g_bRecordRestarts != 0, active);
  }
  return wxDocument::OnCloseDocument();
}

// --- view -----------------------------------------------------------------------------------------------

CWSAdvisorScanViewWx::CWSAdvisorScanViewWx() : m_timer(this, kScanTimerId) {
  ++g_nWSAdvisorScanView;
  Bind(wxEVT_TIMER, &CWSAdvisorScanViewWx::OnTimer, this, kScanTimerId);
}

CWSAdvisorScanViewWx::~CWSAdvisorScanViewWx() {
  m_timer.Stop();
  --g_nWSAdvisorScanView;
  if (g_pActiveWSAdvisorScanView == this) g_pActiveWSAdvisorScanView = nullptr;
  if (g_pActiveTabView == this) g_pActiveTabView = nullptr;
  if (g_pRestartActiveView == this) g_pRestartActiveView = nullptr;
  if (m_engine) m_engine->OnDestroy();
  // the list reads the engine: it goes first
  if (m_list) std::exchange(m_list, nullptr)->Destroy();
  if (m_engine)
    if (CMainFrame* main = CMainFrame::Main()) main->RemoveTarget(&m_engine->PeerTarget());
  m_engine.reset();
  if (m_frame) m_frame->ViewGone(this);
}

int CWSAdvisorScanViewWx::Count() { return g_nWSAdvisorScanView; }

wxListCtrl* CWSAdvisorScanViewWx::List() const { return m_list; }

ZypmsgMgr* CWSAdvisorScanViewWx::TabStore() const { return GetDocument() ? CTavrinApp::m_pWSpaceMgr : nullptr; }

std::int64_t CWSAdvisorScanViewWx::TabItemPos() const {
  auto* d = dynamic_cast<CWSAdvisorScanDocWx*>(GetDocument());
  return d && d->Scan().ScannerItem().IsField() ? static_cast<std::int64_t>(d->Scan().ScannerItem().GetZypos()) : 0;
}

bool CWSAdvisorScanViewWx::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* main = CMainFrame::Main();
  if (!main || !main->GetTabs()) return false;
  m_frame = new CChildFrameScan(main->GetTabs(), doc->GetUserReadableName());
  m_frame->SetView(this);
  m_frame->SetSource(this);
  SetFrame(m_frame);
  return true;
}

void CWSAdvisorScanViewWx::OnUpdate(wxView*, wxObject*) {
  if (m_started || !GetDocument()) return;
  m_started = true;
  OnInitialUpdate();
}

void CWSAdvisorScanViewWx::OnInitialUpdate() {
  wxPanel* client = m_frame ? m_frame->ClientArea() : nullptr;
  if (!client) return;
  auto* doc = static_cast<CWSAdvisorScanDocWx*>(GetDocument());
  m_engine = std::make_unique<CWSAdvisorScanView>(doc->Scan(), this);
  // the view's peer target under the main window's, so that its charts' sinks have a hub
  if (CMainFrame* main = CMainFrame::Main()) main->RegisterTarget(&m_engine->PeerTarget(), static_cast<short>(0xFF81));
  m_legend = new wxPanel(client, wxID_ANY, wxDefaultPosition, wxSize(200, 78));
  m_legend->SetBackgroundStyle(wxBG_STYLE_PAINT);
  m_legend->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(m_legend);
    dc.SetBackground(wxBrush(wxColour(250, 250, 244)));
    dc.Clear();
    if (!m_engine) return;
    const ScanLegend& l = m_engine->Legend();
    dc.SetFont(wxFontInfo(11).Bold());
    dc.SetTextForeground(wxColour(20, 40, 110));
    dc.DrawText(wxString(l.name), 8, 4);
    dc.SetFont(wxFontInfo(9));
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(wxString(l.detail.empty() ? l.description : l.detail), 8, 24);
    dc.SetTextForeground(wxColour(80, 80, 80));
    dc.DrawText(wxString(L"Script: " + l.scriptPath), 8, 42);
    dc.DrawText(wxString(L"Dataset: " + l.folder), 8, 58);
    const std::wstring right = plat::wformat(L"Ref %s   %s   Look back %i", COleTime_Format(l.refDate, L"%Y-%m-%d").c_str(),
                                             UnitName(l.periodUnit), l.lbPeriods);
    const wxSize sz = dc.GetTextExtent(wxString(right));
    dc.DrawText(wxString(right), m_legend->GetClientSize().x - sz.x - 10, 4);
    if (!l.stamp.empty()) dc.DrawText(wxString(l.stamp), m_legend->GetClientSize().x - 300, 24);
  });
  m_list = new ScanList(client, *this);
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    if (m_engine) m_engine->m_nSelectedRow = static_cast<int>(e.GetIndex());
  });
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
    if (!m_engine) return;
    m_engine->m_nSelectedRow = static_cast<int>(e.GetIndex());
    RunCommand(ID_SCAN_VIEW_CHART);
  });
  m_list->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
    wxMenu menu;
    if (m_engine && m_engine->m_nSelectedRow >= 0) {
      menu.Append(ID_SCAN_VIEW_CHART, "View Scan Chart");
    } else {
      menu.Append(ID_BTN_SCAN_STEP, "Step");
      menu.Append(ID_BTN_SCAN_PAUSE, "Pause");
      menu.Append(ID_BTN_SCAN_AUTO, "Run Auto");
      menu.Append(ID_BTN_SCAN_REWIND, "Rewind");
    }
    menu.Append(40417, "Properties...");
    for (unsigned id : {ID_SCAN_VIEW_CHART, ID_BTN_SCAN_STEP, ID_BTN_SCAN_PAUSE, ID_BTN_SCAN_AUTO, ID_BTN_SCAN_REWIND})
      if (menu.FindItem(static_cast<int>(id))) menu.Enable(static_cast<int>(id), CommandEnabled(id));
    const int id = m_list->GetPopupMenuSelectionFromUser(menu);
    if (id != wxID_NONE && id != 40417) RunCommand(static_cast<unsigned>(id));
  });
  m_list->SetDropTarget(new ScanFileDrop(*this));
  client->GetSizer()->Add(m_legend, 0, wxEXPAND);
  client->GetSizer()->Add(m_list, 1, wxEXPAND);
  m_engine->OnInitialUpdate();
  // the tab was made before the document knew its item: it takes the scanner's name now
  if (auto* book = dynamic_cast<wxAuiNotebook*>(m_frame->GetParent())) {
    const int i = book->GetPageIndex(m_frame);
    if (i != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(i), wxString(doc->Scan().Title()));
  }
  m_frame->Layout();
  ScanTableChanged();
}

void CWSAdvisorScanViewWx::ScanTableChanged() {
  if (!m_list || !m_engine) return;
  const auto& cols = m_engine->Columns();
  if (static_cast<std::size_t>(m_list->GetColumnCount()) != cols.size()) {
    m_list->DeleteAllColumns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
      std::wstring title = cols[i].title;
      for (wchar_t& c : title)
        if (c == L'\n') c = L' ';
      m_list->InsertColumn(static_cast<long>(i), wxString(title), wxLIST_FORMAT_LEFT,
                           cols[i].record ? 90 : cols[i].width);
    }
  }
  m_list->SetItemCount(static_cast<long>(m_engine->Rows().size()));
  m_list->Refresh();
}

void CWSAdvisorScanViewWx::ScanLegendChanged() {
  if (m_legend) m_legend->Refresh();
}

void CWSAdvisorScanViewWx::ScanStatusChanged() {
  if (m_frame) m_frame->UpdateStatus();
}

void CWSAdvisorScanViewWx::ScanTimer(bool on) {
  if (on && !m_timer.IsRunning())
    m_timer.Start(50);
  else if (!on)
    m_timer.Stop();
}

void CWSAdvisorScanViewWx::OnTimer(wxTimerEvent&) {
  if (m_engine && m_engine->TimerWantsStep()) RunCommand(ID_BTN_SCAN_AUTO);
}

void CWSAdvisorScanViewWx::ScanPostRewind() {
  if (CMainFrame* main = CMainFrame::Main())
    main->CallAfter([view = wxWeakRef<wxEvtHandler>(this), this] {
      if (view && m_engine) RunCommand(ID_BTN_SCAN_REWIND);
    });
}

void CWSAdvisorScanViewWx::ScanCloseFrame() {
  if (!m_frame) return;
  if (CMainFrame* main = CMainFrame::Main())
    main->CallAfter([tab = wxWeakRef<CChildFrame>(m_frame)] {
      if (tab) tab->CloseTab();
    });
}

bool CWSAdvisorScanViewWx::ScanConfirmScript(QevmsgField& item, const std::wstring& path) {
  return wsch::ConfirmItemScript(item, path, MessageBoxAsker());
}

void CWSAdvisorScanViewWx::ScanPostChartItem(std::uint64_t pos) {
  if (CMainFrame* main = CMainFrame::Main())
    PostMessage(main->GetSafeHwnd(), WM_CHARTVIEWSCANRESULT, reinterpret_cast<WPARAM>(CTavrinApp::m_pWSpaceMgr),
                static_cast<LPARAM>(pos));
}

void CWSAdvisorScanViewWx::SetRunFlags(unsigned flags) {
  if (m_engine) m_engine->SetRunState(flags);
}

bool CWSAdvisorScanViewWx::CommandEnabled(unsigned id) const {
  if (!m_engine) return false;
  const CWSAdvisorScanView& e = *m_engine;
  switch (id) {
    case ID_BTN_SCAN_STEP: return e.LastResult() >= 0 && !e.StepRunning();
    case ID_BTN_SCAN_AUTO: return e.LastResult() >= 0;
    case ID_BTN_SCAN_PAUSE: return (e.RunState() & (kScanAuto | kScanPaused)) != 0;
    case ID_BTN_SCAN_REWIND: return true;
    case ID_SCAN_VIEW_CHART: return e.m_nSelectedRow >= 0;
    case ID_SPIN_LBPERIODS:
    case ID_BTN_REFDATE_TODAY: return e.SettingsEditable();
    case ID_EDT_SCAN_REFDATE: return e.SettingsEditable() && !e.RefDateToday();
    default:
      if (id >= ID_SCAN_PERIOD_YEARLY && id <= ID_SCAN_PERIOD_DAILY) return e.SettingsEditable();
      return true;
  }
}

void CWSAdvisorScanViewWx::RunCommand(unsigned id) {
  if (!m_engine) return;
  CWSAdvisorScanView& e = *m_engine;
  switch (id) {
    case ID_BTN_SCAN_STEP: e.OnBtnEAdvisorStep(); break;
    case ID_BTN_SCAN_AUTO: e.OnRunAuto(); break;
    case ID_BTN_SCAN_PAUSE: e.OnBtnEAdvisorPause(); break;
    case ID_BTN_SCAN_REWIND: e.OnBtnEAdvisorRewind(); break;
    case ID_SCAN_VIEW_CHART: e.OnOHLCvsChartView(e.m_nSelectedRow); break;
    case ID_SCAN_REFRESH:
      e.OnBtnEAdvisorRewind();
      e.RefreshScannerItem();
      break;
    case ID_BTN_REFDATE_TODAY: e.ToggleRefDateToday(); break;
    case ID_BTN_PYTHON_CALLBACKS: e.TogglePythonDebug(); break;
    case ID_BTN_PYTHON_CLEAR_CONSOLE: GraphCStack::ClearConsole(); break;
    default:
      if (id >= ID_SCAN_PERIOD_YEARLY && id <= ID_SCAN_PERIOD_DAILY) e.OnDataPeriod(id);
      break;
  }
  ScanTableChanged();
  ScanLegendChanged();
  ScanStatusChanged();
}

bool CWSAdvisorScanViewWx::DropFiles(const std::vector<std::wstring>& files) {
  return m_engine && m_engine->OnDrop(L"", L"", false, files);
}

bool CWSAdvisorScanViewWx::OnClose(bool deleteWindow) {
  // closing during the automatic run waits for the next tick
  if (m_engine && !m_engine->RequestClose()) return false;
  return wxView::OnClose(deleteWindow);
}

void CWSAdvisorScanViewWx::ActivateTab() {
  if (m_frame) m_frame->ActivateTab();
}

void CWSAdvisorScanViewWx::CloseTab() {
  if (m_frame) m_frame->CloseTab();
}

void CWSAdvisorScanViewWx::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
  if (activate) {
    g_pActiveTabView = this;
    g_pActiveWSAdvisorScanView = this;
  } else if (g_pActiveWSAdvisorScanView == this) {
    g_pActiveWSAdvisorScanView = nullptr;
  }
  wxView::OnActivateView(activate, activeView, deactiveView);
}

void RegisterScanTemplate() {
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (t.number == 11) {
      t.docClass = wxCLASSINFO(CWSAdvisorScanDocWx);
      t.viewClass = wxCLASSINFO(CWSAdvisorScanViewWx);
    }
}
