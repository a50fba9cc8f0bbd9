/*
 * Shows a data set as a tab with an editable list, and reopens such tabs at a restart. The
 * document resolves its path to a store and a node; OnCreate then makes the tab frame and the
 * message pump, and the first OnUpdate builds the list and fills it. Later fills all go through
 * RefreshContents, whether asked for by a command, an import or a paging notice. The pump's window
 * handle receives the store's delete trigger, which closes the tab. m_closing stops refills and
 * repeated closing once the end has begun, and the store is checked for being open before it is
 * used by commands.
 */
#include "app/datastore/zurezavview.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "app/datastore/raise.h"
#include "app/shell/doctemplates.h"
#include "app/shell/mainframe.h"
#include "app/shell/activetabs.h"
#include "app/shell/tabframes.h"
#include "app/shell/tabrestore.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"
#include "dialogs/import/importmodel.h"
#include "dialogs/sets/dsetdlgs.h"
#include "halvex/event.h"
#include "platform/sinkpump.h"
#include "platform/text.h"
#include "platform/wxids.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uicontrols/zypwndmsg.h"
#include "uihelpers/ctrlhelpers.h"
#include "uihelpers/wndbcast.h"


// The class information lets the document templates create these objects at run time, which needs
// a default constructor in each class.
wxIMPLEMENT_DYNAMIC_CLASS(CZURezavDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CZURezavListView, wxView);
wxIMPLEMENT_DYNAMIC_CLASS(CTabViewListIndexDSet, wxView);

namespace {

using zurezav::Align;

// The header's face and size ("MS Serif", 17; see app/datastore/listheader.h).
constexpr const wchar_t* kHeaderFace = L"MS Serif";
constexpr int kHeaderSize = 17;

}  // namespace

// --- document -------------------------------------------------------------------------------------------

bool CZURezavDoc::OnOpenDocument(const wxString& path) {
  const wchar_t* module = L"CZURezavDoc::OnOpenDocument";
  bool ok = false;
  // An event thrown inside leaves ok false, because ok is set only as the last step.
  Zypevent_Guard(module, [&] {
    ZypmsgMgr* store = nullptr;
    std::uint64_t pos = 0;
    if (!zurezav::OpenDocPath(path.ToStdWstring(), store, pos, module)) return;
    m_node.Seat(store->Zypos2Object(pos, 1));
    if (m_node.IsVoid()) throw qvs::Error(module)->Message(L"The data set is no longer in its store");
    m_store = store;
    m_pos = pos;
    SetFilename(path, false);
    Modify(false);
    // Called explicitly because Modify refreshes the title only when the flag changes, and a newly
    // opened document is usually unmodified already.
    UpdateTitle();
    ok = true;
  });
  return ok;
}

void CZURezavDoc::WriteRestart(QevmsgField& workspaceRoot, bool active) {
  // The store pointer is looked up among the open stores before it is dereferenced, since the
  // store may have been closed under the tab. m_viewKind stays empty until a view has built its
  // list, and without it a restart could not tell which list to open.
  if (!m_store || !IsOpenStore(m_store) || m_viewKind.empty()) return;
  zurezav::RecordRestart(workspaceRoot, *m_store, m_pos, m_viewKind.c_str(), active);
}

void CZURezavDoc::Modify(bool modified) {
  // Compared before the base call, which overwrites the old flag.
  const bool changed = modified != IsModified();
  wxDocument::Modify(modified);
  if (changed) UpdateTitle();
}

void CZURezavDoc::UpdateTitle() {
  const std::wstring name = m_node.IsField() ? m_node.c_name() : std::wstring();
  const wxString title(zurezav::DocTitle(name, IsModified()));
  SetTitle(title);
  for (wxObject* o : GetViews()) {
    CChildFrame* frame = ChildFrameOf(static_cast<wxView*>(o));
    // The caption belongs to the notebook, not to the frame, so it is set through the page index.
    // A view without a frame, or a frame outside a notebook, is passed over.
    auto* book = frame ? dynamic_cast<wxAuiNotebook*>(frame->GetParent()) : nullptr;
    const int i = book ? book->GetPageIndex(frame) : wxNOT_FOUND;
    if (i != wxNOT_FOUND) book->SetPageText(static_cast<size_t>(i), title);
  }
}

// --- list and header -------------------------------------------------------------------------------------

CZURezavListCtrl::CZURezavListCtrl(wxWindow* parent, const zurezav::CZURezavRows& rows)
    : CEditableListCtrl(parent, kListCtrlId, wxPoint(10, 10), wxSize(390, 190),
                        wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxBORDER_SUNKEN | wxLC_HRULES | wxLC_VRULES),
      m_rows(rows) {}

// The virtual list stores no texts and asks here whenever it paints. An item beyond the rows, or a
// negative one, which the cast makes huge, gets an empty text from Cell.
wxString CZURezavListCtrl::OnGetItemText(long item, long column) const {
  return wxString(m_rows.Cell(static_cast<std::size_t>(item), static_cast<int>(column)));
}

// --- views ----------------------------------------------------------------------------------------------

CZURezavListBase::ImportRunner& CZURezavListBase::ImportDialogRunner() {
  // Returned by reference so that the program can install its import dialog. While it is empty,
  // OnImport raises an event instead.
  static ImportRunner runner;
  return runner;
}

CZURezavListBase::CZURezavListBase(zurezav::ListKind kind, const wchar_t* className)
    : m_kind(kind), m_className(className), m_rows(kind) {
  cmdreg::HandleWith(&HandleListRows);
}

void CZURezavListBase::HandleListRows() {
  using T = CZURezavListBase;
  // The handlers are plain function pointers, so the lambdas passed in cannot capture; they get
  // the view as their argument from OnFront. A command without a state function passes null.
  auto handle = [](UINT id, void (*run)(T&, UINT), void (*state)(T&, UINT, cmdreg::State&) = nullptr) {
    cmdreg::Handle(cmdreg::Scope::DataSetList, id, activetabs::OnFront<cmdreg::Scope::DataSetList, T>(run, state));
  };
  handle(ID_REFRESH_DSET, [](T& t, UINT) { t.OnRefresh(); });
  handle(ID_DSET_CONFIGURE, [](T& t, UINT) { t.OnDSetConfigure(); }, [](T& t, UINT, cmdreg::State& s) { s.enabled = t.KindShown(); });
  handle(ID_DSET_IMPORT, [](T& t, UINT) { t.OnImport(); });
}

bool CZURezavListBase::KindShown() const { return activetabs::CurrentKind() == TabKind(); }

CZURezavListBase::~CZURezavListBase() {
  // Set first, so that a refill still queued or a late paging notice does nothing during the
  // teardown.
  m_closing = true;
  SaveWidths();
  // The triggers are tied to the pump's window handle, so they must be dropped while the pump
  // still exists, and only if the store is still open.
  if (StoreOpen() && GetSafeHwnd()) Doc()->Store()->DropTriggers(0xFFFFFFFFu, GetSafeHwnd(), 0);
  if (GetSafeHwnd()) CZypropertiesWnd::DetachDefaultWnd(GetSafeHwnd());
  // The callback captures this view, so it is cut off before the members go.
  m_rows.onStale = nullptr;
  m_pump.reset();
  if (m_frame) m_frame->ViewGone(this);
}

HWND CZURezavListBase::GetSafeHwnd() const { return m_pump ? m_pump->handle() : nullptr; }

// Guards against a store detached while its tab stays open: the pointer is only compared with the
// open stores, not followed.
bool CZURezavListBase::StoreOpen() const { return Doc() && Doc()->Store() && IsOpenStore(Doc()->Store()); }

ZypmsgMgr* CZURezavListBase::TabStore() const { return Doc() ? Doc()->Store() : nullptr; }
std::int64_t CZURezavListBase::TabItemPos() const { return Doc() ? static_cast<std::int64_t>(Doc()->SetPos()) : 0; }

void CZURezavListBase::ActivateTab() {
  if (m_frame) m_frame->ActivateTab();
}

void CZURezavListBase::CloseTab() {
  if (m_frame) m_frame->CloseTab();
}

bool CZURezavListBase::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* main = CMainFrame::Main();
  if (!main || !main->GetTabs()) return false;
  // As a child window the frame belongs to the notebook, which is why the destructor only notifies
  // it and does not delete it.
  m_frame = new CChildFrame(main->GetTabs(), doc->GetUserReadableName());
  m_frame->SetView(this);
  SetFrame(m_frame);
  // Made before the list is built, since OnInitialUpdate needs its handle for the delete trigger.
  m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) { OnMessage(m); });
  return true;
}

void CZURezavListBase::OnUpdate(wxView*, wxObject*) {
  // The list is built once. An update that comes before the document has its store leaves
  // m_started false, so a later one can still do the work.
  if (m_started || !Doc() || !Doc()->Store()) return;
  m_started = true;
  OnInitialUpdate();
}

void CZURezavListBase::OnInitialUpdate() {
  wxPanel* client = m_frame ? m_frame->ClientArea() : nullptr;
  if (!client) return;
  auto* window = new wxPanel(client, wxID_ANY);
  m_window = window;
  client->GetSizer()->Add(window, 1, wxEXPAND);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  window->SetSizer(sizer);
  // The list keeps a reference to m_rows and reads cells from it directly, so a refill needs only
  // a new item count and a repaint.
  m_list = new CZURezavListCtrl(window, m_rows);
  m_list->m_nEndEditMessage = appmsg::kEndCellEdit;
  CListCtrl_GridLines(*m_list, 1);
  // Stands in for the list's own header, which is switched off by wxLC_NO_HEADER.
  m_strip = new CListHeaderStrip(window, m_list);
  sizer->Add(m_strip, 0, wxEXPAND);
  sizer->Add(m_list, 1, wxEXPAND);

  // The order matters: ReadColumns looks the set up in the store that Attach names, and both the
  // list columns and Cell depend on the columns it makes.
  m_rows.Attach(Doc()->Store(), Doc()->SetPos());
  m_rows.ReadColumns();
  const auto& cols = m_rows.Cols();
  std::vector<ListHeaderColumn> captions;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const wxListColumnFormat f = cols[i].align == Align::Right    ? wxLIST_FORMAT_RIGHT
                                 : cols[i].align == Align::Centre ? wxLIST_FORMAT_CENTRE
                                                                  : wxLIST_FORMAT_LEFT;
    m_list->InsertColumn(static_cast<long>(i), wxString(cols[i].title), f, cols[i].width);
    // The same alignment once more, in the header strip's own constants.
    const int format = cols[i].align == Align::Right ? HDF_RIGHT : cols[i].align == Align::Centre ? HDF_CENTER : HDF_LEFT;
    captions.push_back({cols[i].title, cols[i].width, format});
  }
  // Saved widths can only be applied to columns that exist, so this follows the insertion loop and
  // replaces the default widths set there. The path must match the one in SaveWidths.
  if (QevmsgField* config = CTavrinApp::GetZypconfig()) {
    QevmsgField classes(config->r_Desc().DeclareItem(L"Classes"));
    QevmsgField mine(classes.r_Desc().DeclareItem(zurezav::WidthsClassName(m_kind)));
    QevmsgField headers(mine.r_Desc().DeclareItem(L"Headers"));
    CListCtrl_DeserialiseHeader(*m_list, headers);
  }
  m_strip->Build(captions, kHeaderFace, kHeaderSize);

  m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnNMDblClick(); });
  window->Bind(ZYP_EVT_WINDOW_MESSAGE, [this](ZypWindowMessageEvent& e) {
    // Other messages are skipped so that further handlers can still see them.
    if (e.message == appmsg::kEndCellEdit) e.result = OnEndCellEdit(e.wParam, e.lParam);
    else e.Skip();
  });
  window->Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});  // no context menu
  client->Layout();

  // The trigger is limited to this set's position and arrives through the pump in OnMessage.
  if (GetSafeHwnd()) Doc()->Store()->CreateTrigger(kZypTrigDelete, GetSafeHwnd(), Doc()->SetPos());
  // From here on WriteRestart has a view kind to record.
  Doc()->m_viewKind = zurezav::ViewKindName(m_kind);
  // a flush (or any paging) of the set: the rows are made again once it is over
  m_rows.onStale = [this] {
    // Several paging notices in a row are gathered into one queued refill.
    if (m_refillPosted || m_closing) return;
    m_refillPosted = true;
    CallAfter([this] {
      // Cleared before the refill, so that paging noticed afterwards can queue a new one.
      m_refillPosted = false;
      if (!m_closing) RefreshContents();
    });
  };
  RefreshContents();
}

void CZURezavListBase::RefreshContents() {
  if (!m_list) return;
  Zypevent_Guard(Module(L"RefreshContents").c_str(), [&] {
    if (!StoreOpen()) throw qvs::Error(Module(L"RefreshContents").c_str())->Message(L"The data store is no longer attached");
    // The list is emptied first, so that no paint asks for rows while they are being rebuilt.
    m_list->SetItemCount(0);
    ++m_fills;
    m_rows.Refill();
  });
  // Runs after a failed fill too, and then shows what m_rows holds: the former rows if the store
  // was closed, none if the page-in failed.
  m_list->SetItemCount(static_cast<long>(m_rows.Count()));
  m_list->Refresh();
}

void CZURezavListBase::OnMessage(const MSG& m) {
  if (m.message == WM_ZypmsgTrigDELETE) OnDSetDeleteTrigger(m.wParam, m.lParam);
}

void CZURezavListBase::OnNMDblClick() {
  Zypevent_Guard(Module(L"OnNMDblClick").c_str(), [&] {
    if (!m_list) return;
    int col = -1;
    // The cell is found from the mouse position, not from the event. Outside the rows the answer
    // is negative, and a column of -1 is refused by Editable.
    const int row = m_list->GetRowFromPoint(m_list->ScreenToClient(wxGetMousePosition()), &col);
    if (row < 0 || !m_rows.Editable(col)) return;
    LRESULT result = 0;
    m_list->OnNMDblClick(&result);
  });
}

LRESULT CZURezavListBase::OnEndCellEdit(WPARAM, LPARAM lParam) {
  const auto* info = reinterpret_cast<const ZypNMLVDISPINFO*>(lParam);
  // A null text means that the edit was cancelled, as in the Win32 list-view notifications, so
  // nothing is written.
  if (!info || !info->item.pszText || !m_list) return 1;
  wxBusyCursor wait;
  Zypevent_Guard(Module(L"OnEndCellEdit").c_str(), [&] {
    const int row = info->item.iItem, col = info->item.iSubItem;
    if (row < 0) return;
    // The returned text is not needed here, because the repaint below fetches it through Cell.
    m_rows.EndEdit(static_cast<std::size_t>(row), col, info->item.pszText);
  });
  // Also after a failed edit, so that the cell shows the row's value again and not the typed text.
  m_list->RefreshItem(info->item.iItem);
  return 1;
}

void CZURezavListBase::OnDSetDeleteTrigger(WPARAM wParam, LPARAM lParam) {
  // Both the store and the position must match, since the same position can exist in another
  // store.
  if (!Doc() || !storeid::IsTriggerOf(lParam, Doc()->Store()) ||
      static_cast<std::uint64_t>(wParam) != Doc()->SetPos() || m_closing)
    return;
  // Set before the close is queued, so that a second trigger does not queue another and no refill
  // reaches for the deleted set.
  m_closing = true;
  // not from inside the message pump this view owns, nor from a call queued on the view itself
  wxWeakRef<CZURezavListBase> self(this);
  // The weak reference turns null if the view is destroyed before the queued call runs.
  wxTheApp->CallAfter([self] {
    if (self) self->CloseTab();
  });
}

void CZURezavListBase::OnRefresh() {
  wxBusyCursor wait;
  Zypevent_Guard(Module(m_kind == zurezav::ListKind::IndexDSet ? L"OnRefreshIndexDSet" : L"OnRefreshOHLCvsDSet").c_str(),
                 [&] { RefreshContents(); });
  if (m_window) m_window->Refresh();
}

void CZURezavListBase::OnDSetConfigure() {
  if (!StoreOpen() || !KindShown()) return;
  Zypevent_Guard(Module(L"OnDSetConfigure").c_str(), [&] {
    ZypmsgMgr* store = Doc()->Store();
    // Looked up again by position, because paging may have given the set a new handle since the
    // tab was opened.
    QevmsgField set(store->Zypos2Object(Doc()->SetPos()));
    if (set.IsVoid()) return;
    QevmsgField parent = set.GetParent();
    QVStoreOHLCvsetDlg dlg(parent, &set);
    dlg.m_store = store;
    if (dlg.DoModal(m_window) != dlgframe::kIdOk) return;
    // Stamped before the trigger, so that whoever reacts to the update finds the new time stamp.
    Qevmsg_SetTStamp(set, -1, 1);
    store->TriggerUPDATE(set);
    // Posted rather than called, so the refresh runs after this handler has returned and the
    // dialog object is gone.
    wxCommandEvent cmd(wxEVT_MENU, CommandWxId(ID_REFRESH_DSET));
    wxPostEvent(this, cmd);
  });
}

void CZURezavListBase::OnImport() {
  if (!StoreOpen()) return;
  Zypevent_Guard(Module(m_kind == zurezav::ListKind::IndexDSet ? L"OnIndexDSetImport" : L"OnOHLCvImport").c_str(), [&] {
    ZypmsgMgr* store = Doc()->Store();
    QevmsgField root(*store);
    // an older settings node
    if (root.r_Desc().Exists(L"Utils")) root.r_Desc().Delete(L"Utils");
    root.r_Attr().DeclareItem(L"ImportFormats");
    QevmsgField set(store->Zypos2Object(Doc()->SetPos()));
    if (set.IsVoid()) return;
    set.r_Desc().SetPermissions(4, 0);
    QVStoreParseOHLCvDSetModel model(store);
    // The model has to know the set before the dialog runs on it.
    model.Prepare4Period(set);
    ImportRunner& run = ImportDialogRunner();
    if (!run)
      throw qvs::Error(Module(L"OnOHLCvImport").c_str())
          ->Message(L"The price-file import dialog is not available in this program")
          ->Advice(L"Import through the data-store explorer instead");
    // Any answer but OK leaves the rows as they are.
    if (run(m_window, model) != dlgframe::kIdOk) return;
    wxBusyCursor wait;
    RefreshContents();
  });
}

void CZURezavListBase::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
  if (activate) {
    // Only activation is announced, with the store's id and the set's position; the base class is
    // told of both changes.
    if (StoreOpen())
      CWnd_BCastMessage(appmsg::kItemActive, static_cast<WPARAM>(storeid::Of(Doc()->Store())),
                        static_cast<LPARAM>(Doc()->SetPos()));
  }
  wxView::OnActivateView(activate, activeView, deactiveView);
}

void CZURezavListBase::SaveWidths() {
  // the tab's windows may be gone before the view (the frame closing first)
  if (!m_window || !m_list || !m_started) return;
  Zypevent_Guard(Module(L"OnDestroy").c_str(), [&] {
    QevmsgField* config = CTavrinApp::m_pZypconfig;
    if (!config) return;
    // The path depends on the kind of list alone, so OHLCv sets with 11 and with 9 columns share
    // one entry, and the view destroyed last decides what is kept.
    QevmsgField classes(config->r_Desc().DeclareItem(L"Classes"));
    QevmsgField mine(classes.r_Desc().DeclareItem(zurezav::WidthsClassName(m_kind)));
    QevmsgField headers(mine.r_Desc().DeclareItem(L"Headers"));
    // Emptied first, so that entries of an earlier, longer header do not stay behind the new ones.
    headers.r_Desc().Truncate(0);
    CListCtrl_SerialiseHeader(*m_list, headers);
  });
}

CZURezavListView::CZURezavListView()
    : CZURezavListBase(zurezav::ListKind::OHLCvs, L"CZURezavListView") {}
CTabViewListIndexDSet::CTabViewListIndexDSet()
    : CZURezavListBase(zurezav::ListKind::IndexDSet, L"CTabViewListIndexDSet") {}

namespace {

// The data set a list tab's entry names: its store by name, its item by position.
QevmsgObject ListedDataSet(const WorkspaceDocument& workspace, const QevmsgField& entry, ZypmsgMgr*& store) {
  store = workspace.FindDStore(tabrestore::Text(entry, L"QVDStoreName").c_str());
  // RecordRestart stores the position as the entry's value; its name may carry a suffix such as
  // "(2)".
  const std::uint64_t pos = entry.c_data().c_uint64();
  // An unknown store or a position of 0 gives a void item, which the callers tell apart by looking
  // at store.
  QevmsgObject item = store && pos ? store->Zypos2Object(pos) : QevmsgObject();
  // A failed lookup must not leave its event pending, since the callers report the failure in
  // their own way.
  Zypevent::ClearZypevent();
  return item;
}

TabRestoreKind ListRestore(UINT message) {
  TabRestoreKind kind;
  kind.name = [](WorkspaceDocument& workspace, const QevmsgField& entry) {
    ZypmsgMgr* store = nullptr;
    const QevmsgObject item = ListedDataSet(workspace, entry, store);
    // An empty name tells that the entry could not be resolved; unlike reopen, this does not
    // throw.
    return item.IsField() ? std::wstring(item.c_name()) : std::wstring();
  };
  // The message is captured by value, because the lambda lives on after ListRestore has returned.
  kind.reopen = [message](WorkspaceDocument& workspace, QevmsgField& entry, CRestartPoster& poster) {
    ZypmsgMgr* store = nullptr;
    const QevmsgObject item = ListedDataSet(workspace, entry, store);
    const std::wstring storeName = tabrestore::Text(entry, L"QVDStoreName");
    // Checked before the item, since without a store the item is void as well and the message
    // would name the wrong cause.
    if (!store)
      Zypevent::MakeEvent(Zypevent::kError)
          ->Message(L"data store \"%s\" is not attached to this workspace", storeName.c_str())
          ->Throw();
    if (!item.IsField())
      Zypevent::MakeEvent(Zypevent::kError)
          ->Message(L"its data set is no longer in data store \"%s\"", storeName.c_str())
          ->Throw();
    const std::uint64_t pos = item.GetZypos();
    // The tab is not opened here: the request is posted with the store's id and the position, and
    // the message number decides which of the two lists it asks for.
    poster.PostThread(message, static_cast<WPARAM>(storeid::Of(store)), static_cast<LPARAM>(pos));
    return TabReopened{store, pos, L""};
  };
  return kind;
}

}  // namespace

void RegisterZURezavTemplates() {
  // the entries zurezav::RecordRestart writes
  tabrestore::Register(zurezav::ViewKindName(zurezav::ListKind::OHLCvs), ListRestore(appmsg::kReqDataSetList));
  // A further kind name, which ViewKindName does not return; entries that carry it reopen as an
  // OHLCv list.
  tabrestore::Register(L"$CZURezavListView", ListRestore(appmsg::kReqDataSetList));
  tabrestore::Register(zurezav::ViewKindName(zurezav::ListKind::IndexDSet), ListRestore(appmsg::kReqIndexDataSetList));
  // Templates 1 and 2 share the document class and differ only in the view; templates with other
  // numbers are left as they are.
  for (CTavrinDocTemplate& t : TavrinDocTemplates()) {
    if (t.number == 1) {
      t.docClass = wxCLASSINFO(CZURezavDoc);
      t.viewClass = wxCLASSINFO(CZURezavListView);
    } else if (t.number == 2) {
      t.docClass = wxCLASSINFO(CZURezavDoc);
      t.viewClass = wxCLASSINFO(CTabViewListIndexDSet);
    }
  }
}
