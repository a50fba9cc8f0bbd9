/*
 * Shows a scripted stock scan in a document tab, with a painted legend above a list of result
 * rows. The document loads the scanner item; on its first update the view builds an engine object
 * around that document's scan and lets the legend and list read from it. Commands from menus and
 * the ribbon, timer ticks and idle slices go through RunCommand, which calls the engine and then
 * refreshes table, legend, status and ribbon. The engine exists only between OnInitialUpdate and
 * the destructor, so most entry points test m_engine first. Automatic runs go slice by slice, with
 * display updates held back until a slice ends.
 */
#include "app/scripting/scanviewwx.h"

#include <map>

#include <wx/aui/auibook.h>
#include <wx/dcbuffer.h>
#include <wx/dnd.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/commands.h"
#include "app/shell/doctemplates.h"
#include "app/shell/framecommands.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tabrestore.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "app/workspace/wschartscore.h"
#include "app/workspace/wschartsdialogs.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/msgsink.h"
#include "platform/text.h"
#include "uicontrols/files/dragitems.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uicontrols/ribbondatepicker.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/asker.h"
#include "uihelpers/ctrlhelpers.h"
#include "uihelpers/wndbcast.h"
#include "uihelpers/zypclipboard.h"
#include "charts/model/graphformat.h"
#include "platform/messages.h"

// RegisterScanTemplate hands out the class info of both classes, and these macros let wxWidgets
// create objects from it. Both classes therefore need a default constructor.
wxIMPLEMENT_DYNAMIC_CLASS(CWSAdvisorScanDocWx, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CWSAdvisorScanViewWx, wxView);

// Number of live scanner views, raised in the constructor and lowered in the destructor.
// PostContextCategory sends it to the main window.
int g_nWSAdvisorScanView = 0;

namespace {

constexpr int kListId = 20001;

CMFCRibbonDatePickerControl* RefDatePicker() {
  CMainFrame* main = CMainFrame::Main();
  return main ? main->RibbonDatePicker(ID_EDT_SCAN_REFDATE) : nullptr;
}

// The per-user store of the result list's column widths.
QevmsgField HeadersConfig() {
  QevmsgField* config = CTavrinApp::GetZypconfig();
  // Without a configuration store an empty field comes back. Both callers test IsField() and then
  // neither load nor save widths.
  if (!config) return {};
  QevmsgField classes(config->r_Desc().DeclareItem(L"Classes"));
  QevmsgField mine(classes.r_Desc().DeclareItem(L"CWSAdvisorScanView"));
  return QevmsgField(mine.r_Desc().DeclareItem(L"Headers"));
}

// The result list reads its rows from the engine.
class ScanList : public wxListCtrl {
 public:
  // With wxLC_VIRTUAL the control stores no text and asks OnGetItemText for the cells it draws.
  // ScanTableChanged must therefore tell it the row count whenever the engine's rows change.
  ScanList(wxWindow* parent, const CWSAdvisorScanViewWx& view)
      : wxListCtrl(parent, kListId, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxBORDER_SIMPLE),
        m_view(view) {}
  wxString OnGetItemText(long item, long column) const override {
    const CWSAdvisorScanView* engine = m_view.Engine();
    // The control's item count can lag behind the engine's rows until the next SetItemCount, so an
    // index past the end gives an empty cell instead of reading out of bounds.
    if (!engine || item < 0 || static_cast<std::size_t>(item) >= engine->Rows().size()) return {};
    const ScanRow& r = engine->Rows()[static_cast<std::size_t>(item)];
    // A row may hold fewer cells than there are columns; the missing ones show as blank.
    return column >= 0 && static_cast<std::size_t>(column) < r.cells.size() ? wxString(r.cells[static_cast<std::size_t>(column)])
                                                                            : wxString();
  }

 private:
  // A plain reference, so the list must not outlive the view. The view's destructor destroys the
  // list itself for that reason.
  const CWSAdvisorScanViewWx& m_view;
};

// What the window takes: the store paths the explorers drag (a script of the scripts map as
// ".pyw" 516 or ".pys" 518, a store folder 515, a price data set 513; UTF-16LE bytes) and files.
class ScanDrop : public wxDropTarget {
 public:
  // The target offers several formats at once through one composite. SetDataObject passes the
  // composite to the drop target, and the composite owns the objects added to it, so the raw
  // pointers kept here stay valid as long as the target does.
  explicit ScanDrop(CWSAdvisorScanViewWx& view) : m_view(view), m_composite(new wxDataObjectComposite) {
    for (unsigned format : {dragitem::kScriptPyw, dragitem::kScriptPys, dragitem::kStoreFolder, dragitem::kDataSet}) {
      auto* o = new wxCustomDataObject(dragitem::DataFormat(format));
      // m_kinds is still empty only on the first pass, which makes the first format in the loop
      // the preferred one.
      m_composite->Add(o, m_kinds.empty());
      m_kinds.push_back({format, o});
    }
    m_files = new wxFileDataObject;
    m_composite->Add(m_files);
    SetDataObject(m_composite);
  }
  wxDragResult OnData(wxCoord, wxCoord, wxDragResult def) override {
    // GetData fills the composite with the dropped data. It has to succeed before
    // GetReceivedFormat or the objects' contents mean anything.
    if (!GetData()) return wxDragNone;
    const wxDataFormat got = m_composite->GetReceivedFormat();
    for (const auto& [format, object] : m_kinds) {
      if (object->GetFormat() != got) continue;
      const std::wstring path = dragitem::Decode(object->GetData(), object->GetSize());
      // A path the view refuses is reported as wxDragNone, so the drag source does not take the
      // drop as done.
      return m_view.DropStorePath(format, path) ? def : wxDragNone;
    }
    // files only with the copy effect
    if (got == m_files->GetFormat() && def == wxDragCopy) {
      std::vector<std::wstring> files;
      for (const wxString& n : m_files->GetFilenames()) files.push_back(n.ToStdWstring());
      return m_view.DropFiles(files) ? def : wxDragNone;
    }
    return wxDragNone;
  }

 private:
  CWSAdvisorScanViewWx& m_view;
  wxDataObjectComposite* m_composite;  // owned by the target
  // Format number and data object in pairs, so that OnData can pass the number on to
  // DropStorePath. The objects belong to the composite.
  std::vector<std::pair<unsigned, wxCustomDataObject*>> m_kinds;
  wxFileDataObject* m_files = nullptr;
};

const wchar_t* UnitName(int unit) {
  static const wchar_t* names[] = {L"Unknown", L"Year", L"Quarter", L"Month", L"Week", L"Day"};
  // Units 1 to 5 run from Year to Day and any other value falls back to entry 0. Unit 3 gives
  // "Month", while 0, 6 or a negative unit gives "Unknown".
  return names[unit >= 1 && unit <= 5 ? unit : 0];
}

}  // namespace

// --- document -------------------------------------------------------------------------------------------

bool CWSAdvisorScanDocWx::OnOpenDocument(const wxString& path) {
  const std::wstring p = path.ToStdWstring();
  // The scan object opens the path by itself and the wxDocument version is not called, so file
  // name, title and modified flag are set by hand below. On failure none of them is touched.
  if (!m_scan.OnOpenDocument(p.c_str())) return false;
  m_pos = m_scan.ScannerItem().GetZypos();
  SetFilename(path, false);
  SetTitle(wxString(m_scan.Title()));
  Modify(false);
  return true;
}

// --- view -----------------------------------------------------------------------------------------------

CWSAdvisorScanViewWx::CWSAdvisorScanViewWx() : m_timer(this, kScanTimerId), m_propsGuid(zprops::NewGuid()) {
  // Counted here and taken off in the destructor, so the number stays right even for a view whose
  // OnCreate fails.
  ++g_nWSAdvisorScanView;
  Bind(wxEVT_TIMER, &CWSAdvisorScanViewWx::OnTimer, this, kScanTimerId);
  cmdreg::HandleWith(&HandleScanRows);
}

// The order of the steps matters. The timer stops first so that no tick reaches a view being taken
// apart. The properties check needs the engine's peer target, saving the widths needs the list,
// and the peer target must leave the main window before the engine that holds it is freed.
CWSAdvisorScanViewWx::~CWSAdvisorScanViewWx() {
  m_timer.Stop();
  --g_nWSAdvisorScanView;
  // The shared properties pane is emptied only if it is still alive and still shows this view's
  // scan. If something else has been loaded into it since, it is left alone.
  if (m_properties.r_pZypropertiesWnd && CZypropertiesWnd::IsLivePane(m_properties.r_pZypropertiesWnd) &&
      m_engine && m_properties.IsLoaded(&m_engine->PeerTarget(), m_propsGuid))
    CZypropertiesWnd::EmptyDefaultWnd();
  m_properties.Release();
  // The counter has already been lowered, so the posted count no longer includes this view.
  // Closing the last scanner tab posts 0.
  PostContextCategory();
  if (m_engine) m_engine->OnDestroy();
  SaveColumnWidths();
  // the list reads the engine: it goes first
  if (m_list) std::exchange(m_list, nullptr)->Destroy();
  if (m_engine)
    if (CMainFrame* main = CMainFrame::Main()) main->RemoveTarget(&m_engine->PeerTarget());
  m_engine.reset();
  // The frame was given this view as its view and source in OnCreate, so it is told last that the
  // view is gone.
  if (m_frame) m_frame->ViewGone(this);
}

int CWSAdvisorScanViewWx::Count() { return g_nWSAdvisorScanView; }

wxListCtrl* CWSAdvisorScanViewWx::List() const { return m_list; }

ZypmsgMgr* CWSAdvisorScanViewWx::TabStore() const {
  auto* doc = dynamic_cast<CWSAdvisorScanDocWx*>(GetDocument());
  return doc ? doc->Scan().Workspace() : nullptr;
}

// Gives 0 when the document is of another type or has no scanner item. OnActivateView takes 0 as
// "nothing to announce".
std::int64_t CWSAdvisorScanViewWx::TabItemPos() const {
  auto* d = dynamic_cast<CWSAdvisorScanDocWx*>(GetDocument());
  return d && d->Scan().ScannerItem().IsField() ? static_cast<std::int64_t>(d->Scan().ScannerItem().GetZypos()) : 0;
}

// Makes only the tab frame. The legend, list and engine wait for the first OnUpdate, when the
// document is attached. Without a main window or its tabs the view cannot be created.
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
  // Set before the call, so an update arriving during the set-up cannot build a second engine and
  // a second pair of windows.
  m_started = true;
  OnInitialUpdate();
}

// Builds engine, legend and list in that order, then starts the engine. Without a client area
// nothing is built, and the tests of m_engine elsewhere turn later commands into no-ops.
void CWSAdvisorScanViewWx::OnInitialUpdate() {
  wxPanel* client = m_frame ? m_frame->ClientArea() : nullptr;
  if (!client) return;
  auto* doc = static_cast<CWSAdvisorScanDocWx*>(GetDocument());
  // The engine works on the document's scan and gets this view as its second argument. The
  // document's scan must therefore outlive the engine.
  m_engine = std::make_unique<CWSAdvisorScanView>(doc->Scan(), this);
  // the view's peer target under the main window's, so that its charts' sinks have a hub
  if (CMainFrame* main = CMainFrame::Main()) main->RegisterTarget(&m_engine->PeerTarget(), static_cast<short>(0xFF81));
  m_legend = new wxPanel(client, wxID_ANY, wxDefaultPosition, wxSize(200, 78));
  // wxAutoBufferedPaintDC requires this style; the handler then clears the whole background
  // itself.
  m_legend->SetBackgroundStyle(wxBG_STYLE_PAINT);
  m_legend->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(m_legend);
    // Default colour when no outer brush is enabled. The brush colour below keeps red in its
    // lowest byte, so an lbColor of 0xF4FAFA splits into 250, 250, 244, which is this same
    // default.
    wxColour background(250, 250, 244);
    // an enabled outer background brush of the scanner paints the legend
    if (m_engine)
      if (const LOGBRUSHcrx b = m_engine->Brush(kBrushOBG); b.enabled)
        background.Set(b.lb.lbColor & 0xFF, (b.lb.lbColor >> 8) & 0xFF, (b.lb.lbColor >> 16) & 0xFF);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    if (!m_engine) return;
    const ScanLegend& l = m_engine->Legend();
    dc.SetFont(wxFontInfo(11).Bold());
    dc.SetTextForeground(wxColour(20, 40, 110));
    dc.DrawText(wxString(l.name), 8, 4);
    dc.SetFont(wxFontInfo(9));
    dc.SetTextForeground(*wxBLACK);
    // The detail text takes precedence; the description fills the line while there is no detail.
    dc.DrawText(wxString(l.detail.empty() ? l.description : l.detail), 8, 24);
    dc.SetTextForeground(wxColour(80, 80, 80));
    dc.DrawText(wxString(L"Script: " + l.scriptPath), 8, 42);
    dc.DrawText(wxString(L"Dataset: " + l.folder), 8, 58);
    const std::wstring right = plat::wformat(L"Ref %s   %s   Look back %i", COleTime_Format(l.refDate, L"%Y-%m-%d").c_str(),
                                             UnitName(l.periodUnit), l.lbPeriods);
    // The text is measured so that it can end 10 pixels before the right edge. In a panel 600
    // wide, a text of 180 starts at x = 410.
    const wxSize sz = dc.GetTextExtent(wxString(right));
    dc.DrawText(wxString(right), m_legend->GetClientSize().x - sz.x - 10, 4);
    if (!l.stamp.empty()) dc.DrawText(wxString(l.stamp), m_legend->GetClientSize().x - 300, 24);
  });
  m_list = new ScanList(client, *this);
  // the automatic run's slices between the timer's ticks (unbound when the view goes)
  m_list->Bind(wxEVT_IDLE, &CWSAdvisorScanViewWx::OnIdle, this);
  // The engine keeps the selected row. CommandEnabled, the context menu and the chart command all
  // read it from there.
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    if (m_engine) m_engine->m_nSelectedRow = static_cast<int>(e.GetIndex());
  });
  // a click on the list shows the scanner's properties
  m_list->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    // Skip lets the list go on with its own mouse handling, without which its normal reaction to
    // the click could be lost.
    e.Skip();
    if (m_engine && !ScanPropertiesShown()) ShowProperties();
  });
  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
    if (!m_engine) return;
    // The row is stored first because RunCommand takes no row argument and opens the chart for
    // m_nSelectedRow.
    m_engine->m_nSelectedRow = static_cast<int>(e.GetIndex());
    RunCommand(ID_SCAN_VIEW_CHART);
  });
  m_list->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
    wxMenu menu;
    // With a row selected the menu offers its chart; otherwise it offers the run controls. The
    // enabling loop below therefore looks each id up before touching it.
    if (m_engine && m_engine->m_nSelectedRow >= 0) {
      menu.Append(ID_SCAN_VIEW_CHART, "View Scan Chart");
    } else {
      menu.Append(ID_BTN_SCAN_STEP, "Step");
      menu.Append(ID_BTN_SCAN_PAUSE, "Pause");
      menu.Append(ID_BTN_SCAN_AUTO, "Run Auto");
      menu.Append(ID_BTN_SCAN_REWIND, "Rewind");
    }
    menu.Append(ID_SCAN_LIST_PROPERTIES, "Properties...");
    for (unsigned id : {ID_SCAN_VIEW_CHART, ID_BTN_SCAN_STEP, ID_BTN_SCAN_PAUSE, ID_BTN_SCAN_AUTO, ID_BTN_SCAN_REWIND})
      if (menu.FindItem(static_cast<int>(id))) menu.Enable(static_cast<int>(id), CommandEnabled(id));
    // The choice comes back as a return value, and is wxID_NONE when the menu is dismissed.
    const int id = m_list->GetPopupMenuSelectionFromUser(menu);
    if (id != wxID_NONE && id != static_cast<int>(ID_SCAN_LIST_PROPERTIES)) RunCommand(static_cast<unsigned>(id));
  });
  // The window takes ownership of the drop target, so it goes with the list and is not deleted
  // here.
  m_list->SetDropTarget(new ScanDrop(*this));
  // Proportion 0 keeps the legend at its own height, and the list's 1 gives it the rest of the
  // tab.
  client->GetSizer()->Add(m_legend, 0, wxEXPAND);
  client->GetSizer()->Add(m_list, 1, wxEXPAND);
  // Called only after the legend and list exist, since ScanTableChanged and ScanLegendChanged have
  // nothing to update without them.
  m_engine->OnInitialUpdate();
  // the tab was made before the document knew its item: it takes the scanner's name now
  if (auto* book = dynamic_cast<wxAuiNotebook*>(m_frame->GetParent())) {
    const int i = book->GetPageIndex(m_frame);
    if (i != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(i), wxString(doc->Scan().Title()));
  }
  m_frame->Layout();
  // Creates the columns. This must come before the saved widths are applied, because those need
  // columns to apply to.
  ScanTableChanged();
  // the widths of "StockCode" and "Comments" as the last scanner tab left them
  if (QevmsgField headers = HeadersConfig(); headers.IsField()) CListCtrl_DeserialiseHeader(*m_list, headers);
  SyncRibbon();
}

// Stores the widths of the first and last columns. With 5 columns the loop deletes 3, 2 and 1,
// leaving 0 and 4; going downwards keeps the remaining indexes valid. The list is spoiled for
// further use, so this belongs to closing only.
void CWSAdvisorScanViewWx::SaveColumnWidths() {
  if (!m_list) return;
  Zypevent_Guard(L"CWSAdvisorScanView::OnDestroy", [&] {
    QevmsgField headers = HeadersConfig();
    if (!headers.IsField()) return;
    // the chart columns come and go with each scan: only the two standing ones are kept
    for (int c = m_list->GetColumnCount() - 2; c >= 1; --c) m_list->DeleteColumn(c);
    // Cuts the stored headers to zero length before the current ones are written, so each save
    // replaces the last one instead of adding to it.
    headers.r_Desc().Truncate(0);
    CListCtrl_SerialiseHeader(*m_list, headers);
  });
}

// Brings the list in line with the engine. Columns are rebuilt only when their number differs;
// otherwise just the row count and the drawing are renewed, which keeps widths and scrolling
// steady during a run.
void CWSAdvisorScanViewWx::ScanTableChanged() {
  // as the status: once after a slice of the automatic run, not for every set
  if (!m_list || !m_engine || m_inAutoSlice) return;
  const auto& cols = m_engine->Columns();
  if (static_cast<std::size_t>(m_list->GetColumnCount()) != cols.size()) {
    // the widths the user gave survive the columns a new chart type inserts
    std::map<wxString, int> widths;
    // Widths are remembered by title and not by index, because an inserted column shifts the
    // indexes of those after it.
    for (int c = 0; c < m_list->GetColumnCount(); ++c) {
      wxListItem col;
      col.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
      if (m_list->GetColumn(c, col)) widths[col.GetText()] = col.GetWidth();
    }
    m_list->DeleteAllColumns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
      // Works on a copy with line breaks turned into spaces: "A\nB" becomes "A B". The widths map
      // was filled from titles already shown, so the lookup must use this same form.
      std::wstring title = cols[i].title;
      for (wchar_t& c : title)
        if (c == L'\n') c = L' ';
      auto kept = widths.find(wxString(title));
      // A remembered width wins. A column seen for the first time gets 90 if it is a record
      // column, and otherwise the width the engine gives.
      m_list->InsertColumn(static_cast<long>(i), wxString(title), wxLIST_FORMAT_LEFT,
                           kept != widths.end() ? kept->second : cols[i].record ? 90 : cols[i].width);
    }
  }
  m_list->SetItemCount(static_cast<long>(m_engine->Rows().size()));
  // Rows can change their text while their number stays the same, so the list is redrawn in any
  // case.
  m_list->Refresh();
}

void CWSAdvisorScanViewWx::ScanLegendChanged() {
  if (m_legend) m_legend->Refresh();
}

void CWSAdvisorScanViewWx::ScanStatusChanged() {
  // within a slice of the automatic run the status shows once, after it: a status-bar text
  // paints at once, and painting it for every set cost more than the scan itself (RunCommand
  // shows the table and the status after every command)
  if (m_frame && !m_inAutoSlice) m_frame->UpdateStatus();
}

void CWSAdvisorScanViewWx::ScanTimer(bool on) {
  // A repeated "on" leaves a running timer alone. Starting it again would begin the 50 ms interval
  // anew and could keep pushing the tick away.
  if (on && !m_timer.IsRunning())
    m_timer.Start(50);
  else if (!on)
    m_timer.Stop();
}

void CWSAdvisorScanViewWx::OnTimer(wxTimerEvent&) {
  // The tick and OnIdle issue the same command after the same question to the engine, so a slice
  // runs the same way whichever comes first.
  if (m_engine && m_engine->TimerWantsStep()) RunCommand(ID_BTN_SCAN_AUTO);
}

// While the automatic run goes on, its next slice follows as soon as the loop is idle again (after
// painting and the user's input), not at the next tick: waiting for the tick left the scan idle
// for 20 ms of every 50. The timer stays the run's switch: a pause, a rewind or the end stops it.
void CWSAdvisorScanViewWx::OnIdle(wxIdleEvent& e) {
  e.Skip();
  if (!m_engine || !m_timer.IsRunning() || !m_engine->TimerWantsStep()) return;
  RunCommand(ID_BTN_SCAN_AUTO);
  // The slice may have ended or paused the run, so the conditions are asked again. RequestMore
  // then brings another idle event without waiting for new input.
  if (m_engine && m_timer.IsRunning() && m_engine->TimerWantsStep()) e.RequestMore();
}

// Puts the rewind off to the main window's event queue, so it runs after the current call has
// returned. The weak reference shows whether the view still exists by then; "this" may be used
// only after that test.
void CWSAdvisorScanViewWx::ScanPostRewind() {
  if (CMainFrame* main = CMainFrame::Main())
    main->CallAfter([view = wxWeakRef<wxEvtHandler>(this), this] {
      if (view && m_engine) RunCommand(ID_BTN_SCAN_REWIND);
    });
}

// Closing the tab can destroy the view and its engine, so it must not happen inside a call coming
// from the engine. The queued step holds only a weak reference to the frame and does nothing if
// the tab is already gone.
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

// The message carries the store's id and the item's position, not pointers into this view, so it
// can still be handled after the tab has closed.
void CWSAdvisorScanViewWx::ScanPostChartItem(std::uint64_t pos) {
  // a view request: the application thread's queue takes it, as it takes the explorer's
  PostThreadMessage(CWndApp_GetMainThreadId(), appmsg::kReqChartScanResult, static_cast<WPARAM>(storeid::Of(TabStore())),
                    static_cast<LPARAM>(pos));
}

void CWSAdvisorScanViewWx::SetRunFlags(unsigned flags) {
  if (m_engine) m_engine->SetRunState(flags);
}

// Used by the ribbon state handler and the context menu. Without an engine every command is
// disabled.
bool CWSAdvisorScanViewWx::CommandEnabled(unsigned id) const {
  if (!m_engine) return false;
  const CWSAdvisorScanView& e = *m_engine;
  switch (id) {
    // A negative last result disables both Step and Run Auto until it changes. Step is also
    // blocked while a step is still running.
    case ID_BTN_SCAN_STEP: return e.LastResult() >= 0 && !e.StepRunning();
    case ID_BTN_SCAN_AUTO: return e.LastResult() >= 0;
    case ID_BTN_SCAN_PAUSE: return (e.RunState() & (kScanAuto | kScanPaused)) != 0;
    case ID_BTN_SCAN_REWIND: return true;
    case ID_SCAN_VIEW_CHART: return e.m_nSelectedRow >= 0;
    case ID_SPIN_LBPERIODS:
    case ID_BTN_REFDATE_TODAY: return e.SettingsEditable();
    // The date cannot be edited while the scan follows today's date; that setting has to be
    // switched off first.
    case ID_EDT_SCAN_REFDATE: return e.SettingsEditable() && !e.RefDateToday();
    case ID_SCAN_CONFIGURE: return activetabs::Current() == this;
    default:
      // The period ids form one unbroken range from yearly to daily, which CommandChecked and
      // RunCommand rely on too.
      if (id >= ID_SCAN_PERIOD_YEARLY && id <= ID_SCAN_PERIOD_DAILY) return e.SettingsEditable();
      return true;
  }
}

bool CWSAdvisorScanViewWx::CommandChecked(unsigned id) const {
  if (!m_engine) return false;
  const CWSAdvisorScanView& e = *m_engine;
  switch (id) {
    case ID_BTN_REFDATE_TODAY: return e.RefDateToday();
    case ID_BTN_SCAN_STEP: return (e.RunState() & kScanStepMark) != 0;
    case ID_BTN_SCAN_AUTO: return (e.RunState() & kScanAuto) != 0;
    case ID_BTN_SCAN_PAUSE: return (e.RunState() & kScanPaused) != 0;
    case ID_BTN_PYTHON_CALLBACKS: return e.PythonDebug();
    default:
      // The offset in the id range plus 1 is the period unit. ID_SCAN_PERIOD_YEARLY + 2 gives 3,
      // the unit UnitName calls "Month", so just one period shows as checked.
      return id >= ID_SCAN_PERIOD_YEARLY && id <= ID_SCAN_PERIOD_DAILY &&
             e.PeriodUnits() == static_cast<std::int32_t>(id - ID_SCAN_PERIOD_YEARLY + 1);
  }
}

// Registers one pair of handlers for every command row of the scanner tab: the first runs the
// command, the second reports its state. New rows in that scope need no code here, only cases in
// RunCommand and, where needed, in CommandEnabled and CommandChecked.
void CWSAdvisorScanViewWx::HandleScanRows() {
  using T = CWSAdvisorScanViewWx;
  for (const cmdreg::Row* r : cmdreg::RowsOf(cmdreg::Scope::ScanTab))
    cmdreg::Handle(cmdreg::Scope::ScanTab, r->id,
                   activetabs::OnFront<cmdreg::Scope::ScanTab, T>(
                       [](T& t, UINT id) {
                         if (t.m_engine) t.RunCommand(id);
                       },
                       [](T& t, UINT id, cmdreg::State& s) {
                         s.enabled = t.CommandEnabled(id);
                         if (!t.m_engine) return;
                         const shellcmd::Command* row = shellcmd::Find(id);
                         // Only rows of the Check kind get a checked state; the others keep what
                         // the state object already held.
                         if (row && row->kind == shellcmd::Kind::Check) s.checked = t.CommandChecked(id);
                         // These two ids also serve as the occasion to bring the ribbon's number
                         // and date in line with the engine whenever their state is asked for.
                         if (id == ID_SPIN_LBPERIODS || id == ID_BTN_REFDATE_TODAY) t.SyncRibbon();
                       }));
}

void CWSAdvisorScanViewWx::SyncRibbon() {
  // The ribbon is shared by all tabs, so a view that is not the current one must not write its
  // values there.
  if (!m_engine || activetabs::Current() != this) return;
  CMainFrame* main = CMainFrame::Main();
  if (!main) return;
  main->SetRibbonEditText(ID_SPIN_LBPERIODS, std::to_wstring(m_engine->LBPeriods()));
  if (CMFCRibbonDatePickerControl* picker = RefDatePicker()) {
    picker->SetEnabled(CommandEnabled(ID_EDT_SCAN_REFDATE));
    // OLE dates count days, with the time as the fraction. Cutting both sides to whole numbers
    // makes 45000.25 and 45000.75 equal, so the running clock in "today" mode does not redraw the
    // picker. An open popup is left alone too.
    const double shown = m_engine->RefDateToday() ? plat::ole_now() : m_engine->RefDate();
    // the day is what the picker shows: redraw only when it changes
    if (!picker->IsPopupOpen() && static_cast<long long>(static_cast<double>(picker->GetDate())) !=
                                      static_cast<long long>(shown))
      picker->SetDate(plat::OleDateTime(shown));
  }
}

// Uses m_engine without a test, as do OnRefDatePicked, ConfigureScanner and ShowProperties.
// RunCommand and the list's click handler check it before calling them; a new caller must do the
// same.
void CWSAdvisorScanViewWx::OnLBPeriodsEdited() {
  CMainFrame* main = CMainFrame::Main();
  std::wstring text;
  if (main && main->RibbonEditText(ID_SPIN_LBPERIODS, text)) m_engine->SetLBPeriodsText(text);
}

void CWSAdvisorScanViewWx::OnRefDatePicked() {
  if (CMFCRibbonDatePickerControl* picker = RefDatePicker()) m_engine->SetRefDate(picker->GetDate());
}

void CWSAdvisorScanViewWx::ConfigureScanner() {
  Zypevent_Guard(L"CWSAdvisorScanView::OnConfigureScanner", [&] {
    QevmsgField& item = m_engine->Doc().ScannerItem();
    WSChartsDialogs* dialogs = TheWSChartsDialogs();
    // The dialog is given the item together with its parent, so an item without one cannot be
    // configured.
    if (!dialogs || !item.IsField() || !item.HasParent()) return;
    QevmsgField parent = item.GetParent();
    const std::vector<ZypmsgMgr*> stores = m_engine->Doc().Attachments().Attached();
    // Any result but 1 leaves here, before the time stamp is changed or the scan is rewound.
    if (dialogs->Run(WSChartsDialogs::Dialog::EAdvisorScan, parent, item, item.c_name(), stores, m_frame) != 1) return;
    Qevmsg_SetTStamp(item, -1);
    if (CMainFrame* main = CMainFrame::Main())
      main->CallAfter([view = wxWeakRef<wxEvtHandler>(this), this] {
        // Runs from the event queue after this command has finished, and the view may have closed
        // meanwhile. The rewind comes first, so the item is not reloaded in the middle of a run.
        if (!view || !m_engine) return;
        RunCommand(ID_BTN_SCAN_REWIND);
        RunCommand(ID_SCAN_REFRESH);
      });
  });
}

// True only if the default pane is the very one this view filled and it still holds this view's
// content, matched by peer target and m_propsGuid. Another tab's properties in the same pane give
// false.
bool CWSAdvisorScanViewWx::ScanPropertiesShown() {
  CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
  return m_engine && pane && pane == m_properties.r_pZypropertiesWnd &&
         m_properties.IsLoaded(&m_engine->PeerTarget(), m_propsGuid);
}

void CWSAdvisorScanViewWx::ShowProperties() {
  Zypevent_Guard(L"CWSAdvisorScanView::OnScanViewProperties", [&] {
    CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
    QevmsgField& item = m_engine->Doc().ScannerItem();
    if (!pane || !item.IsField()) return;
    // The earlier list is released before a new one is made. The pane is then taken from
    // CreatePropList, which can fail and return null.
    m_properties.Release();
    pane = m_properties.CreatePropList(&m_engine->PeerTarget(), m_propsGuid, 3057);
    if (!pane) return;
    pane->SetComboTag(L"Python Scanner");
    CMFCPropertyGridProperty* scan = pane->AddGroup_HEADING(nullptr, L"Python Scan", L"Python scripted stock scanner");
    pane->AddGroup(scan, item.c_name(), L"Name", L"Name assigned to scanner in the explorer tree");
    const struct {
      const wchar_t *key, *label, *help;
    } texts[] = {{L"Description", L"Description", L"Scan description"},
                 {L"DatasetFolder", L"Dataset Path", L"Datastore path to primary scan dataset folder"},
                 {L"EAdvisorScan", L"Scanner Path", L"Scanner path to mapped python scan file"},
                 {L"EAdvisorFile", L"Python Script", L"Path to the Python scanning script"}};
    for (const auto& t : texts) {
      QevmsgField f = item.r_Attr().SelectItem(t.key);
      // Attributes the item does not have are left out, while one that is present but not text
      // shows an empty value.
      if (!f.IsField()) continue;
      const QevmsgData& d = f.c_data();
      const std::wstring value = d.IsText() ? std::wstring(d.c_wstr(), d.c_wlen()) : std::wstring();
      pane->AddGroup(scan, value.c_str(), t.label, t.help);
    }
    const struct {
      int brush;
      const wchar_t *label, *help;
    } brushes[] = {
        {kBrushIBG, L"Inner BackGround Brush", L"Common Chart Stack Brush used to paint all inner scan backgrounds"},
        {kBrushOBG, L"Outer BackGround Brush", L"Common Chart Stack Brush used to paint all outer scan backgrounds"},
        {kBrushBullish, L"Bullish Shades Brush", L"Common chart stack Brush used for bullish summary, all period units"},
        {kBrushOBought, L"Over Bought Brush", L"Common chart stack brush used for over bought summary, all period units"},
        {kBrushSell, L"Sell Brush", L"Common chart stack brush used for sell summary, all period units"},
        {kBrushBearish, L"Bearish Shades Brush",
         L"Common chart stack Brush used for bearish shade summary, all period units"},
        {kBrushOSold, L"Over Sold Brush", L"Common chart stack brush used for over sold summary, all period units"},
        {kBrushBuy, L"Buy Brush", L"Common chart stack brush used for buy summary, all period units"}};
    CMFCPropertyGridProperty* background = pane->AddGroup_HEADING(nullptr, L"Cosmetics - Background",
                                                                  L"Expert Scanning (ES) background cosmetics");
    CMFCPropertyGridProperty* shades = pane->AddGroup_HEADING(nullptr, L"Cosmetics - Shades",
                                                              L"Custom Scanning Advisor (CSA) shading cosmetics");
    for (const auto& b : brushes) {
      QevmsgField node = m_engine->BrushItem(b.brush);
      // The brush number decides the group: numbers up to kBrushOBG go under background, higher
      // ones under shades. A new brush constant must respect that order.
      if (node.IsField()) pane->AddItem_BRUSHcrx(b.brush <= kBrushOBG ? background : shades, node, b.label, b.help);
    }
  });
}

void CWSAdvisorScanViewWx::PostContextCategory() {
  // The message is posted and not sent, so the main window handles it later. The count travels by
  // value and stays valid even when the sender is being destroyed.
  if (CMainFrame* main = CMainFrame::Main())
    PostMessage(main->GetSafeHwnd(), appmsg::kContextCategory, framecmd::kCtxScriptScan,
                static_cast<LPARAM>(g_nWSAdvisorScanView));
}

// The common path for all commands of the tab. Whatever the command did, it ends by refreshing the
// table, legend, status and ribbon, so the single cases need no display code of their own.
void CWSAdvisorScanViewWx::RunCommand(unsigned id) {
  if (!m_engine) return;
  CWSAdvisorScanView& e = *m_engine;
  switch (id) {
    case ID_BTN_SCAN_STEP: e.OnBtnEAdvisorStep(); break;
    case ID_BTN_SCAN_AUTO: {
      // Raises m_inAutoSlice for the length of OnRunAuto and lowers it on leaving the block, even
      // by an exception. The flag must be down before ScanTableChanged and ScanStatusChanged run
      // below, or they would return without showing the slice's results.
      struct Slice {
        bool& on;
        explicit Slice(bool& b) : on(b) { on = true; }
        ~Slice() { on = false; }
      } slice(m_inAutoSlice);
      e.OnRunAuto();
      break;
    }
    case ID_BTN_SCAN_PAUSE: e.OnBtnEAdvisorPause(); break;
    case ID_BTN_SCAN_REWIND: e.OnBtnEAdvisorRewind(); break;
    case ID_SCAN_VIEW_CHART: e.OnOHLCvsChartView(e.m_nSelectedRow); break;
    case ID_SCAN_REFRESH:
      // Rewinds before reloading, so that the item is not refreshed under a scan in progress.
      e.OnBtnEAdvisorRewind();
      e.RefreshScannerItem();
      break;
    case ID_BTN_REFDATE_TODAY: e.ToggleRefDateToday(); break;
    case ID_BTN_PYTHON_CALLBACKS: e.TogglePythonDebug(); break;
    case ID_BTN_PYTHON_CLEAR_CONSOLE: GraphCStack::ClearConsole(); break;
    case ID_SPIN_LBPERIODS: OnLBPeriodsEdited(); break;
    case ID_EDT_SCAN_REFDATE: OnRefDatePicked(); break;
    case ID_SCAN_CONFIGURE: ConfigureScanner(); break;
    case ID_SCAN_PROPERTIES: ShowProperties(); break;
    case ID_SCAN_COPY_IMAGE:
      // Copies the whole client area, legend and list together.
      if (m_frame && m_frame->ClientArea()) CWnd_CopyImage2Clipboard(m_frame->ClientArea(), false);
      break;
    default:
      if (id >= ID_SCAN_PERIOD_YEARLY && id <= ID_SCAN_PERIOD_DAILY) e.OnDataPeriod(id);
      break;
  }
  if (!m_engine) return;
  ScanTableChanged();
  ScanLegendChanged();
  ScanStatusChanged();
  SyncRibbon();
}

bool CWSAdvisorScanViewWx::DropFiles(const std::vector<std::wstring>& files) {
  return m_engine && m_engine->OnDrop(L"", L"", false, files);
}

void CWSAdvisorScanViewWx::SetScanDataset(const std::wstring& folderPath) {
  if (!m_engine) return;
  // Asked before the dataset changes. If the pane was showing this scan it is filled again,
  // because its Dataset Path entry is written only when the list is built.
  const bool shown = ScanPropertiesShown();
  m_engine->OnAppSetScanDataset(folderPath);
  if (shown) ShowProperties();
}

bool CWSAdvisorScanViewWx::DropStorePath(unsigned format, const std::wstring& path) {
  // An empty path is refused for every format, including 513, whose path is otherwise not used.
  if (!m_engine || path.empty()) return false;
  switch (format) {
    // OnDrop takes a script path, a folder path, a data set flag and a list of files. Formats 516
    // and 518 fill the first, 515 the second, and 513 only sets the flag.
    case 516:
    case 518: return m_engine->OnDrop(path, L"", false, {});
    case 515: return m_engine->OnDrop(L"", path, false, {});
    case 513: return m_engine->OnDrop(L"", L"", true, {});
    default: return false;
  }
}

// Returning false while the engine refuses keeps the tab open. The base class gets its turn only
// once the engine agrees.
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
    PostContextCategory();
    // Tells the other windows which item is now active. The store is passed by its id, and a
    // position of 0 means there is no item to announce.
    if (ZypmsgMgr* ws = TabStore(); ws && TabItemPos() > 0)
      CWnd_BCastMessage(appmsg::kItemActive, static_cast<WPARAM>(storeid::Of(ws)),
                        static_cast<LPARAM>(TabItemPos()));
    SyncRibbon();
  }
  // The base class is told of both activation and deactivation, so the call stands outside the
  // test.
  wxView::OnActivateView(activate, activeView, deactiveView);
}

void RegisterScanTemplate() {
  // the entry CWSAdvisorScanDoc::WriteRestart writes: the scanner item's position in the workspace
  tabrestore::Register(L"$CWSAdvisorScanView", tabrestore::WorkspaceItemKind(appmsg::kAdvisorScan));
  // Template 11 receives the classes it needs to create scanner documents and views. The loop
  // changes the table's entry in place through a reference, and the other templates stay as they
  // are.
  for (CTavrinDocTemplate& t : TavrinDocTemplates())
    if (t.number == 11) {
      t.docClass = wxCLASSINFO(CWSAdvisorScanDocWx);
      t.viewClass = wxCLASSINFO(CWSAdvisorScanViewWx);
    }
}
