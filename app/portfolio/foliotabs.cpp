/*
 * Shows one folder of an open store, transactions or dividends, as a list in a tab. The document
 * turns a text path into a store and a position, the view makes the frame and a message pump, and
 * the first update builds the list. Filter commands, refresh and edits made elsewhere meet in
 * RefreshContents, which refills the rows the virtual list reads. Deleting the folder closes the
 * tab. Work put off with CallAfter holds a weak reference, since the view may be gone by then.
 */
#include "app/portfolio/foliotabs.h"

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/sizer.h>

#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/doctemplates.h"
#include "app/shell/framecommands.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "platform/sinkpump.h"
#include "platform/wxids.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/ctrlhelpers.h"
#include "uihelpers/wndbcast.h"
#include "platform/messages.h"
#include "app/shell/viewrequests.h"

// Live views per class, kept by constructor and destructor; the main frame is posted the count, 0
// once the last has gone.
int g_nWSFolioTransView = 0, g_nWSFolioDivnsView = 0, g_nWSModelTransView = 0;

wxIMPLEMENT_DYNAMIC_CLASS(CWSFolioDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CWSModelDoc, CWSFolioDoc);
wxIMPLEMENT_DYNAMIC_CLASS(CWSFolioTransView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CWSFolioDivnsView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CWSModelTransView, wxView);

namespace {
constexpr int kListId = 20001;
}  // namespace

// --- documents ----------------------------------------------------------------------------------------

bool CWSFolioDoc::OnOpenDocument(const wxString& path) {
  const wchar_t* module = Module();
  // Turned true as the last step, so a path that does not parse or an event raised on the way
  // leaves the open refused.
  bool ok = false;
  Zypevent_Guard(module, [&] {
    ZypmsgMgr* store = nullptr;
    std::int64_t pos = 0;
    // only a store the application holds open, by value: never an address read from the text
    if (!ParseStoreItemPath(path.ToStdWstring(), store, pos, module)) return;
    QevmsgField folder;
    // The position comes from text: it must be above 0 and still a field of the store before it is
    // turned into an object, else the folder stays void and the error below is raised.
    if (pos > 0 && store->IsField(static_cast<std::uint64_t>(pos))) folder.Seat(store->Zypos2Object(static_cast<std::uint64_t>(pos)));
    if (folder.IsVoid())
      Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module)->Message(L"The folder is no longer in its file")->Throw();
    m_folder.Seat(folder);
    m_store = store;
    m_pos = static_cast<std::uint64_t>(pos);
    SetFilename(path, false);
    Modify(false);
    // Needed although Modify can update the title: it does so only when the flag changes, and a
    // new document is already unmodified.
    UpdateTitle();
    ok = true;
  });
  return ok;
}

void CWSFolioDoc::Modify(bool modified) {
  // Compared before the base call, which overwrites the flag.
  const bool changed = modified != IsModified();
  wxDocument::Modify(modified);
  if (changed) UpdateTitle();
}

// A modified folder named Cash shows as Cash*. The notebook keeps its own page text, so the tab of
// each view is set as well; a view whose frame is not a notebook page is passed over.
void CWSFolioDoc::UpdateTitle() {
  const std::wstring name = m_folder.IsField() ? m_folder.c_name() : std::wstring();
  const wxString title(name + (IsModified() ? L"*" : L""));
  SetTitle(title);
  for (wxObject* o : GetViews()) {
    CChildFrame* frame = ChildFrameOf(static_cast<wxView*>(o));
    auto* book = frame ? dynamic_cast<wxAuiNotebook*>(frame->GetParent()) : nullptr;
    const int i = book ? book->GetPageIndex(frame) : wxNOT_FOUND;
    if (i != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(i), title);
  }
}

// --- list ---------------------------------------------------------------------------------------------

CWSFolioListCtrl::CWSFolioListCtrl(wxWindow* parent, const folist::Rows& rows, bool noHeader)
    : wxListCtrl(parent, kListId, wxPoint(10, 10), wxSize(390, 190),
                 wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SUNKEN | wxLC_HRULES | wxLC_VRULES | (noHeader ? wxLC_NO_HEADER : 0)),
      m_rows(rows) {}

// Called by wxWidgets for the cells it needs, as the list is virtual. The rows belong to the view,
// so the item count must not exceed what they hold.
wxString CWSFolioListCtrl::OnGetItemText(long item, long column) const {
  return wxString(m_rows.Cell(static_cast<std::size_t>(item), static_cast<int>(column)));
}

// --- views --------------------------------------------------------------------------------------------

CWSFolioListBase::CWSFolioListBase(folist::ListKind kind, int* count, UINT refreshId, UINT context)
    : m_kind(kind), m_count(count), m_refreshId(refreshId), m_context(context), m_rows(kind) {
  ++*m_count;
  cmdreg::HandleWith(&HandleListRows);
}

CWSFolioListBase::~CWSFolioListBase() {
  // Set first, so an edit notice arriving during the teardown queues no refresh.
  m_closing = true;
  if (m_editListener) folist::StopListening(m_editListener);
  SaveWidths();
  // the list may paint once more before its window goes: it no longer reads the rows
  if (m_window && m_list) m_list->SetItemCount(0);
  // The store may have been closed before the tab, so it must still be among the open ones before
  // it is called.
  if (Doc() && Doc()->Store() && IsOpenStore(Doc()->Store()) && GetSafeHwnd())
    Doc()->Store()->DropTriggers(0xFFFFFFFFu, GetSafeHwnd(), 0);
  --*m_count;
  PostContext(*m_count);
  if (GetSafeHwnd()) CZypropertiesWnd::DetachDefaultWnd(GetSafeHwnd());
  // The pump goes only now because its handle identified the view to the triggers and the
  // properties pane above; without it GetSafeHwnd gives null.
  m_pump.reset();
  if (m_frame) m_frame->ViewGone(this);
}

std::wstring CWSFolioListBase::Module(const wchar_t* handler) const {
  return std::wstring(folist::ClassName(m_kind)) + L"::" + handler;
}

// Messages for the view go to the pump's handle, which is null before OnCreate and once the pump
// is reset.
HWND CWSFolioListBase::GetSafeHwnd() const { return m_pump ? m_pump->handle() : nullptr; }
ZypmsgMgr* CWSFolioListBase::TabStore() const { return Doc() ? Doc()->Store() : nullptr; }
std::int64_t CWSFolioListBase::TabItemPos() const { return Doc() ? static_cast<std::int64_t>(Doc()->FolderPos()) : 0; }

void CWSFolioListBase::ActivateTab() {
  if (m_frame) m_frame->ActivateTab();
}

void CWSFolioListBase::CloseTab() {
  if (m_frame) m_frame->CloseTab();
}

void CWSFolioListBase::PostContext(int count) const {
  if (CMainFrame* main = CMainFrame::Main())
    PostMessage(main->GetSafeHwnd(), appmsg::kContextCategory, m_context, static_cast<LPARAM>(count));
}

bool CWSFolioListBase::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* main = CMainFrame::Main();
  if (!main || !main->GetTabs()) return false;
  m_frame = new CChildFrame(main->GetTabs(), doc->GetUserReadableName());
  m_frame->SetView(this);
  SetFrame(m_frame);
  m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) {
    if (m.message == WM_ZypmsgTrigDELETE) OnDeleteTrigger(m.wParam, m.lParam);
  });
  return true;
}

void CWSFolioListBase::OnUpdate(wxView*, wxObject*) {
  if (m_started || !Doc() || !Doc()->Store()) return;
  // Set before the building starts, so a further update, even one from inside it, does not build a
  // second list.
  m_started = true;
  OnInitialUpdate();
}

void CWSFolioListBase::OnInitialUpdate() {
  wxPanel* client = m_frame ? m_frame->ClientArea() : nullptr;
  if (!client) return;
  auto* window = new wxPanel(client, wxID_ANY);
  m_window = window;
  client->GetSizer()->Add(window, 1, wxEXPAND);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  window->SetSizer(sizer);
  // True for the two transactions kinds; it both removes the list's native header and adds the
  // strip drawn in its place.
  const bool ownHeader = m_kind != folist::ListKind::FolioDivns;
  m_list = new CWSFolioListCtrl(window, m_rows, ownHeader);
  // the transactions lists: an owner-drawn serif header above a list without its own; the
  // dividends list keeps the list's header
  if (ownHeader) {
    m_strip = new CListHeaderStrip(window, m_list);
    sizer->Add(m_strip, 0, wxEXPAND);
  }
  sizer->Add(m_list, 1, wxEXPAND);
  const auto& cols = folist::Columns(m_kind);
  std::vector<ListHeaderColumn> captions;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const bool right = cols[i].align == folist::Align::Right;
    m_list->InsertColumn(static_cast<long>(i), wxString(cols[i].caption), right ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                         cols[i].width);
    captions.push_back({cols[i].caption, cols[i].width, right ? HDF_RIGHT : HDF_LEFT});
  }
  // the widths stored when a tab of the class last closed
  if (QevmsgField* config = CTavrinApp::GetZypconfig()) {
    // The same three levels as SaveWidths writes. The columns must already be inserted for the
    // widths to land on them.
    QevmsgField classes(config->r_Desc().DeclareItem(L"Classes"));
    QevmsgField mine(classes.r_Desc().DeclareItem(folist::ClassName(m_kind)));
    QevmsgField headers(mine.r_Desc().DeclareItem(L"Headers"));
    CListCtrl_DeserialiseHeader(*m_list, headers);
  }
  if (m_strip) m_strip->Build(captions, L"MS Serif", 17);
  // F5 is the frame's key table's: it runs the refresh of the list shown
  window->Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});  // no context menu
  client->Layout();
  if (GetSafeHwnd()) Doc()->Store()->CreateTrigger(kZypTrigDelete, GetSafeHwnd(), Doc()->FolderPos());
  // after the dialog has stored its values and returned
  m_editListener = folist::ListenToEdits([this](const void* store) {
    if (!Doc() || store != Doc()->Store() || m_closing) return;
    // The view may be deleted before the call comes round: the weak reference is then empty. The
    // second look at m_closing covers a tab that began closing in between.
    wxWeakRef<CWSFolioListBase> self(this);
    wxTheApp->CallAfter([self] {
      if (self && !self->m_closing) self->RefreshContents();
    });
  });
  RefreshContents();
}

void CWSFolioListBase::RefreshContents() {
  if (!m_list) return;
  // With no items the list asks for no cells while the rows are replaced. The count is set again
  // after the guard, so after an event it matches whatever the rows then hold.
  m_list->SetItemCount(0);
  Zypevent_Guard(Module(L"RefreshContents").c_str(), [&] {
    if (!Doc() || !Doc()->Store() || !IsOpenStore(Doc()->Store()))
      Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", Module(L"RefreshContents").c_str())
          ->Message(L"The file is no longer attached")
          ->Throw();
    m_rows.Refill(Doc()->Folder(), m_filters);
    // Filling the rows can change stored data; the store is then marked as modified.
    if (m_rows.Rewritten()) Doc()->Store()->SetModified();
  });
  m_list->SetItemCount(static_cast<long>(m_rows.Count()));
  m_list->Refresh();
}

bool CWSFolioListBase::IsChecked(UINT id) const {
  switch (id) {
    case ID_PORTFOLIO_FILTERS_BUY: return m_filters.buy;
    case ID_PORTFOLIO_FILTERS_SELL: return m_filters.sell;
    case ID_PORTFOLIO_FILTERS_OPEN: return m_filters.open;
    case ID_PORTFOLIO_FILTERS_CLOSED: return m_filters.closed;
    default: return false;
  }
}

bool CWSFolioListBase::Takes(UINT id) const {
  if (!m_window) return false;
  // The dividends view is built with refresh id 0, so the kind decides: it takes filters but never
  // a refresh.
  if (id == m_refreshId) return m_kind != folist::ListKind::FolioDivns;
  return IsFilter(id);
}

namespace {
using FolioList = CWSFolioListBase;
void RunListCommand(FolioList& t, UINT id) {
  if (t.Takes(id)) t.OnCommand(id);
}
void ListCommandState(FolioList& t, UINT id, cmdreg::State& s) {
  s.enabled = t.Takes(id);
  if (s.enabled && t.IsFilter(id)) s.checked = t.IsChecked(id);
}
}  // namespace

void CWSFolioListBase::HandleListRows() {
  using cmdreg::Scope;
  for (const cmdreg::Row* r : cmdreg::RowsOf(Scope::FolioTab))
    cmdreg::Handle(Scope::FolioTab, r->id, activetabs::OnFront<Scope::FolioTab, FolioList>(&RunListCommand, &ListCommandState));
  for (const cmdreg::Row* r : cmdreg::RowsOf(Scope::ModelTab))
    cmdreg::Handle(Scope::ModelTab, r->id, activetabs::OnFront<Scope::ModelTab, FolioList>(&RunListCommand, &ListCommandState));
}

bool CWSFolioListBase::IsFilter(UINT id) {
  return id == ID_PORTFOLIO_FILTERS_BUY || id == ID_PORTFOLIO_FILTERS_SELL || id == ID_PORTFOLIO_FILTERS_OPEN ||
         id == ID_PORTFOLIO_FILTERS_CLOSED;
}

void CWSFolioListBase::OnCommand(UINT id) {
  switch (id) {
    case ID_PORTFOLIO_FILTERS_BUY: m_filters.buy = !m_filters.buy; break;
    case ID_PORTFOLIO_FILTERS_SELL: m_filters.sell = !m_filters.sell; break;
    case ID_PORTFOLIO_FILTERS_OPEN: m_filters.open = !m_filters.open; break;
    case ID_PORTFOLIO_FILTERS_CLOSED: m_filters.closed = !m_filters.closed; break;
    default:
      // The refresh id changes no filter and goes on to the refill; another id ends here without
      // one.
      if (id != m_refreshId) return;
  }
  wxBusyCursor wait;
  RefreshContents();
  if (m_window) m_window->Refresh();
}

// wParam is the deleted item's position and lParam names the store; both must match, since a
// position alone does not tell stores apart.
void CWSFolioListBase::OnDeleteTrigger(WPARAM wParam, LPARAM lParam) {
  if (!Doc() || !storeid::IsTriggerOf(lParam, Doc()->Store()) ||
      static_cast<std::uint64_t>(wParam) != Doc()->FolderPos() || m_closing)
    return;
  m_closing = true;
  // Closing here would destroy the pump whose callback is still running, so it waits for the event
  // loop.
  wxWeakRef<CWSFolioListBase> self(this);
  wxTheApp->CallAfter([self] {
    if (self) self->CloseTab();
  });
}

void CWSFolioListBase::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
  if (!activate && deactiveView == this && CZypropertiesWnd::GetDefaultWnd()) CZypropertiesWnd::EmptyDefaultWnd();
  if (activate && activeView == this) {
    PostContext(*m_count);
    if (Doc() && Doc()->Store() && IsOpenStore(Doc()->Store()))
      CWnd_BCastMessage(appmsg::kItemActive, static_cast<WPARAM>(storeid::Of(Doc()->Store())),
                        static_cast<LPARAM>(Doc()->FolderPos()));
  }
  wxView::OnActivateView(activate, activeView, deactiveView);
}

void CWSFolioListBase::SaveWidths() {
  // A tab that never built its list has no widths, and saving would wipe those stored earlier.
  if (!m_window || !m_list || !m_started) return;
  Zypevent_Guard(Module(L"OnDestroy").c_str(), [&] {
    QevmsgField* config = CTavrinApp::m_pZypconfig;
    if (!config) return;
    QevmsgField classes(config->r_Desc().DeclareItem(L"Classes"));
    QevmsgField mine(classes.r_Desc().DeclareItem(folist::ClassName(m_kind)));
    QevmsgField headers(mine.r_Desc().DeclareItem(L"Headers"));
    // Emptied first so the new widths replace the old ones instead of following them.
    headers.r_Desc().Truncate(0);
    CListCtrl_SerialiseHeader(*m_list, headers);
  });
}

// The three views differ only in list kind, counter, refresh id and context. Both portfolio views
// share a context but count separately.
CWSFolioTransView::CWSFolioTransView()
    : CWSFolioListBase(folist::ListKind::FolioTrans, &g_nWSFolioTransView, ID_FOLIO_REFRESH,
                       framecmd::kCtxPortfolio) {}
CWSFolioDivnsView::CWSFolioDivnsView()
    : CWSFolioListBase(folist::ListKind::FolioDivns, &g_nWSFolioDivnsView, 0,
                       framecmd::kCtxPortfolio) {}
CWSModelTransView::CWSModelTransView()
    : CWSFolioListBase(folist::ListKind::ModelTrans, &g_nWSModelTransView, ID_MODEL_REFRESH,
                       framecmd::kCtxModelling) {}

// Fills the program's template table in place: 8 becomes portfolio transactions, 9 portfolio
// dividends, 10 model transactions. It must run before a tab of these kinds is opened.
void RegisterPortfolioTemplates() {
  for (CTavrinDocTemplate& t : TavrinDocTemplates()) {
    if (t.number == 8) {
      t.docClass = wxCLASSINFO(CWSFolioDoc);
      t.viewClass = wxCLASSINFO(CWSFolioTransView);
    } else if (t.number == 9) {
      t.docClass = wxCLASSINFO(CWSFolioDoc);
      t.viewClass = wxCLASSINFO(CWSFolioDivnsView);
    } else if (t.number == 10) {
      t.docClass = wxCLASSINFO(CWSModelDoc);
      t.viewClass = wxCLASSINFO(CWSModelTransView);
    }
  }
}
