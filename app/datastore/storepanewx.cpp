/*
 * Joins the store tree's window to m_pane, the object that holds the rules for the store's items.
 * Tree, mouse and menu events arrive here, ItemOf turns the tree node into a QVStoreItem, and
 * m_pane decides what the event means; this code then updates the tree, its images and the
 * properties list. In the other direction m_pane reaches the window through hooks that Create
 * fills in, for dialogs, file choosers, posted commands and selection. Menu commands act on the
 * tree's selection at the moment they run, so clicks and right clicks select first. Create must
 * succeed before the other methods are used, because it makes the tree, toolbar, sink and
 * broadcast pump they rely on.
 */
#include "app/datastore/storepanewx.h"

#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "dialogs/config/marketdlg.h"
#include "dialogs/config/rootdlgs.h"
#include "dialogs/config/storedlgs.h"
#include "dialogs/sets/datedsets.h"
#include "dialogs/sets/dsetdlgs.h"
#include "dialogs/webupdate/webupdate.h"
#include "dialogs/importui/aiurlsdlg.h"
#include "dialogs/importui/importdlgs.h"
#include "dialogs/split/splitframe.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "uihelpers/apphelpers.h"
#include "app/datastore/sortimages.h"
#include "app/shell/panetoolbars.h"
#include "app/shell/viewrequests.h"
#include "uicontrols/files/dragitems.h"
#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "uicontrols/zypmsgtreectrl.h"
#include "uihelpers/proplisttag.h"
#include "uihelpers/zypclipboard.h"
#include "platform/text.h"
#include "platform/messages.h"
#include "platform/wxids.h"

// The codes in the sink map must agree with their senders: 0xBF1 is what ShowProperties passes to
// CreatePropList, and kAiTestCode is what the manageAi hook registers and gives to its dialog.
BEGIN_ZYPEER_MSGMAP(QVStoreWxPane) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(QVStoreWxPane)
  ZYP_ON_SNC_FIELD(0xBF1, On_ZypmsgProperties)
  ZYP_ON_SNC_FIELD(qvsview::kAiTestCode, On_TestAiURL)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(QVStoreWxPane) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(QVStoreWxPane) END_ZYPEER_CONMAP()

QVStoreWxPane::QVStoreWxPane(QVStoreView& view, Asker& asker)
    : CWSExplorerView(view), m_view(view), m_pane(view.Core(), asker), m_peer(nullptr, 0, view.Core()) {}

// The broadcasts are cancelled while m_pump still exists, because GetSafeHwnd answers from it and
// returns null after the reset. Resetting it here, and not leaving it to member destruction, also
// ends its callback, which captures this, before m_peer and the property lists are destroyed.
QVStoreWxPane::~QVStoreWxPane() {
  CWnd_BCastCancel(this);
  m_pump.reset();
}

// Runs as the callback of m_pump. The two messages tested are the two that Create registers for;
// another message would be dropped without effect.
void QVStoreWxPane::OnBroadcast(const MSG& m) {
  if (m.message == appmsg::kItemActive) {
    WindowProc(m.message, m.wParam, m.lParam);
  } else if (m.message == appmsg::kSaveAllPanes) {
    wxBusyCursor wait;
    m_pane.SaveAllBroadcast();
  }
}

// Returns false when the base cannot create its window or when the target sink cannot be made. The
// order matters: the base supplies the tree and toolbar used below, the hooks are in place before
// events are bound, and the broadcast registration comes after the pump.
bool QVStoreWxPane::Create(wxWindow* parent, int id) {
  if (!CWSExplorerView::Create(parent, id)) return false;
  // the store's messages reach the pane's child; sink notices the pane itself
  try {
    m_sink = CreateTargetSink(L"WSDStoreSink");
  } catch (Zypevent* e) {
    // The event stops here, so the caller sees a plain false and no exception.
    e->Cancel();
    return false;
  }
  RegisterTarget(&m_peer, 0);
  CZypmsgTreeCtrl* tree = GetTree();
  for (const wchar_t* f : {L"$Folder", L"$DataSet", L"$ShadeSet", L"$EventSet", L"$TimeSet", L"$Country", L"$Root",
                           L"$TradeSet"})
    tree->GetListZypmsgFilters().push_back(f);
  // The item is built afresh at each request, so the image follows the node's present state and
  // not its state when the tree was filled.
  UseKindImages([this](const wxTreeItemId& item, bool expanded) { return m_pane.DisplayImage(ItemOf(item), expanded); });
  // The command is posted, not run in place, so it reaches OnMenu after the code that asked for it
  // has returned. CommandWxId maps the command to a wx id, and OnMenu maps it back with
  // CommandFromWxId.
  m_pane.hooks.postCommand = [this](UINT cmd) {
    wxCommandEvent e(wxEVT_MENU, CommandWxId(cmd));
    wxPostEvent(this, e);
  };
  // postFrame is tested at the time of the call, so it may be set after Create has run; while it
  // is unset the message is dropped.
  m_pane.hooks.postFrame = [this](UINT m, WPARAM w, LPARAM l) {
    if (postFrame) postFrame(m, w, l);
  };
  m_pane.hooks.doNotSave = [this] { m_view.SetDoNotSave(); };
  m_pane.hooks.postThread = [](UINT m, WPARAM w, LPARAM l) { PostThreadMessage(CWndApp_GetMainThreadId(), m, w, l); };
  m_pane.hooks.postHtml = [](const std::wstring& url) { CWndApp_PostHtmlURL(url.c_str(), 0); };
  // the frame compares it with the CWSExplorerView* it keeps: the same base, not this class's address
  m_pane.window = PaneWindowParam(this);
  m_pane.hooks.runDialog = [this](qvsview::Dialog d, QevmsgField& parent, QevmsgField& node) {
    return RunDialog(d, parent, node);
  };
  // An empty function and not an unset hook: calling an unset std::function would throw.
  m_pane.hooks.emptyProperties = [] {};
  m_pane.hooks.chooseFile = [this](const qvsview::FileAsk& a) -> std::wstring {
    // no overwrite prompt here: the pane asks once the extension is added to the name
    const long style = a.save ? wxFD_SAVE : wxFD_OPEN;
    // Trailing bars are cut because wx reads the filter as pairs of description and pattern. For
    // example "Text|*.txt||" becomes "Text|*.txt", while the bar inside the pair stays.
    std::wstring filter = a.filter;
    while (!filter.empty() && filter.back() == L'|') filter.pop_back();
    // The last folder is remembered per extension, or per filter text when the request has no
    // extension, so different kinds of file keep separate folders.
    const std::wstring kind = a.ext.empty() ? filter : a.ext;
    wxFileDialog dlg(nullptr, wxString(a.title), CWndApp_ChooserFolder(kind), wxString(a.name), wxString(filter),
                     style);
    // An empty string is the answer for a cancelled dialog, and the remembered folder then stays
    // as it was.
    if (dlg.ShowModal() != wxID_OK) return {};
    std::wstring path = dlg.GetPath().ToStdWstring();
    CWndApp_RememberChooserFolder(kind, path);
    // The search for a dot starts at the last slash, so a dot in a folder name does not count as
    // an extension. With ext "csv", "/data.v2/prices" becomes "/data.v2/prices.csv", while
    // "/data.v2/prices.txt" is kept. The extension is given without its dot, which is added here.
    const std::size_t slash = path.find_last_of(L'/');
    if (!a.ext.empty() && path.find(L'.', slash == std::wstring::npos ? 0 : slash) == std::wstring::npos)
      path += L"." + a.ext;
    return path;
  };
  m_pane.hooks.manageAi = [this](QevmsgField& repo, const std::wstring& title) {
    CManageAiURLsDlg dlg(repo, this);
    dlg.m_title = title;
    dlg.m_testSink = m_sink;
    dlg.m_testCode = qvsview::kAiTestCode;
    // the dialog's tests reach the pane while it runs, whatever ends it
    RegisterWithTargetSink(m_sink, qvsview::kAiTestCode);
    // Being declared after dlg, this guard is destroyed before it, on a normal return and on an
    // exception alike, so the registration ends while the dialog object still exists.
    struct Cancel {
      ZypeerTarget* target;
      std::uint32_t sink;
      ~Cancel() { target->CancelTargetSinkRegistration(sink, qvsview::kAiTestCode); }
    } cancel{this, m_sink};
    return dlg.DoModal();
  };
  // Pending triggers are drained before the lookup, so that a node made just before this call can
  // be found by its position. When the tree has no node for the position, the selection stays as
  // it is.
  m_pane.hooks.select = [this](std::uint64_t pos) {
    GetTree()->DrainTriggers();
    if (wxTreeItemId it = GetTree()->IsItem(pos); it.IsOk()) GetTree()->SelectItem(it);
  };
  // bound after the base: these run first and do not pass the events on
  tree->Bind(wxEVT_CONTEXT_MENU, &QVStoreWxPane::OnContext, this);
  tree->Bind(wxEVT_TREE_END_LABEL_EDIT, &QVStoreWxPane::OnEndLabel, this);
  tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &QVStoreWxPane::OnActivated, this);
  tree->Bind(wxEVT_TREE_BEGIN_DRAG, &QVStoreWxPane::OnBeginDrag, this);
  tree->Bind(wxEVT_LEFT_UP, &QVStoreWxPane::OnLeftUp, this);
  // Bound on the pane itself, which is also where postCommand and Click post their events, so
  // popup entries and posted commands take the same path.
  Bind(wxEVT_MENU, &QVStoreWxPane::OnMenu, this);
  // the sort menu button: its popup's commands are enabled on the root and folders and checked by
  // the item's "DSort"; it shows the image of the current sort command
  GetToolBar()->AddSeparator();
  WSDStoreViewMenuButton().AddTo(GetToolBar(), SortToolId(), "Sort");
  GetToolBar()->Realize();
  ShowSortImage(GetToolBar(), SortToolId(), m_view.SortOption());
  // The pump must exist before the two registrations below, because GetSafeHwnd returns null until
  // it does.
  m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) { OnBroadcast(m); });
  CWnd_BCastRegister(this, appmsg::kItemActive, TRUE);
  CWnd_BCastRegister(this, appmsg::kSaveAllPanes, TRUE);
  // the popup's edit commands answer here: asked on, their state would come from the tab in front
  // (a chart's Cut is for its drawings), which enabled the store's Cut that the pane never runs
  for (UINT id : {qvsview::ID_EDIT_COPY, qvsview::ID_EDIT_CUT, qvsview::ID_EDIT_PASTE})
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) { e.Enable(EditEnabled(id, GetTree()->GetSelection())); },
         CommandWxId(id));
  // The loop takes the whole range of ids from ID_SORT_TYPES to ID_SORT_ACCESS, so the sort
  // commands must keep consecutive numbers. Each handler captures its own id by value.
  for (UINT id = qvsview::ID_SORT_TYPES; id <= qvsview::ID_SORT_ACCESS; ++id)
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
      const QVStoreItem item = ItemOf(GetTree()->GetSelection());
      // Without a selection the && stops before m_pane.Enabled is asked, and the command is
      // disabled.
      e.Enable(GetTree()->GetSelection().IsOk() && m_pane.Enabled(id, item));
      e.Check(m_pane.SortChecked(item, id));
    }, CommandWxId(id));
  return true;
}

// Hides wxWindow::Refresh: this one rebuilds the tree, so tree item ids taken before the call must
// not be used after it. Code that wants a plain repaint has to write wxWindow::Refresh.
std::wstring QVStoreWxPane::Refresh() {
  std::wstring caption = RefreshView();
  // Position 0 stands for no item. The rebuilt nodes start without bold, so the remembered
  // position is cleared to match them.
  m_pane.SetBoldItem(0);
  if (GetTree()->GetRootItem().IsOk()) ApplyImages(GetTree()->GetRootItem());
  return caption;
}

// The clipboard is looked at for Paste alone, and only after the pane's own rule has allowed the
// command.
bool QVStoreWxPane::EditEnabled(UINT command, const wxTreeItemId& item) const {
  return m_pane.Enabled(command, ItemOf(item)) &&
         (command != qvsview::ID_EDIT_PASTE || Zypmsg_ClipboardHolds(CTavrinApp::m_cfZURezav));
}

// An invalid id gives a default item, which lets callers pass a selection or hit result without
// testing it first. The result holds a position in the store and not a tree id, so m_pane needs to
// know nothing of the tree.
QVStoreItem QVStoreWxPane::ItemOf(const wxTreeItemId& item) const {
  if (!item.IsOk()) return {};
  return QVStoreItem{GetTree()->GetItemZypos(item), item == GetTree()->GetRootItem()};
}

// The caller owns the returned menu, and submenus are deleted with it. An invalid item asks for
// the popup of empty space. The popup number is written to popupOut when that pointer is given.
wxMenu* QVStoreWxPane::BuildPopup(const wxTreeItemId& item, int* popupOut) {
  const int popup = m_pane.ContextPopup(ItemOf(item), !item.IsOk());
  if (popupOut) *popupOut = popup;
  auto* menu = new wxMenu;
  // Submenus are keyed by their title, so entries that name the same one share it even when they
  // are not next to each other in the table. The submenu stands where its first entry appears.
  std::map<std::wstring, wxMenu*> subs;
  for (const qvsview::MenuEntry& entry : qvsview::PopupEntries(popup)) {
    wxMenu* into = menu;
    if (entry.sub) {
      wxMenu*& sub = subs[entry.sub];
      if (!sub) {
        sub = new wxMenu;
        menu->AppendSubMenu(sub, wxString(entry.sub));
      }
      into = sub;
    }
    const int id = CommandWxId(entry.id);
    const QVStoreItem it = ItemOf(item);
    using namespace qvsview;
    switch (entry.id) {
      case ID_ITEM_FLUSH:
      case ID_ITEM_CACHE:
        into->AppendCheckItem(id, wxString(entry.text));
        // The mark is set after the append, since a menu can check only an item it already holds.
        into->Check(id, entry.id == ID_ITEM_FLUSH ? m_pane.IsPagedOut(it) : m_pane.IsLoaded(it));
        break;
      default: into->Append(id, wxString(entry.text));
    }
    if (entry.id == ID_EDIT_COPY || entry.id == ID_EDIT_CUT || entry.id == ID_EDIT_PASTE)
      into->Enable(id, EditEnabled(entry.id, item));
  }
  // the AI query entries of an OHLCv set: "Run AiURL" becomes their submenu
  const std::vector<std::wstring> tags = popup == 4 ? m_pane.AddMenuItemsAiURLs(ItemOf(item)) : std::vector<std::wstring>();
  const int run = CommandWxId(qvsview::ID_AIURL_RUN);
  // without addresses there is nothing to run
  if (tags.empty() && menu->FindItem(run)) menu->Enable(run, false);
  if (!tags.empty())
    if (wxMenuItem* entry = menu->FindItem(run)) {
      auto* sub = new wxMenu;
      for (std::size_t i = 0; i < tags.size(); ++i) {
        // Tag number i gets command ID_AIURL_FIRST + i, so the first tag has ID_AIURL_FIRST
        // itself. OnMenu passes commands of this range to RunAiURL.
        const UINT cmd = static_cast<UINT>(qvsview::ID_AIURL_FIRST + i);
        // numbers beyond the last command are listed but run nothing
        const int wxId = cmd <= qvsview::ID_AIURL_LAST ? CommandWxId(cmd) : wxID_ANY;
        sub->AppendCheckItem(wxId, wxString(tags[i]));
        if (cmd <= qvsview::ID_AIURL_LAST) sub->Check(wxId, m_pane.LastAiCommand() == cmd);
      }
      // The position and label are read before Destroy, which deletes the entry. The submenu then
      // goes in at the same place with the same id and label.
      const size_t at = static_cast<size_t>(menu->GetMenuItems().IndexOf(entry));
      const wxString text = entry->GetItemLabel();
      menu->Destroy(entry);
      menu->Insert(at, run, text, sub);
    }
  return menu;
}

// The node under the pointer is selected before the popup opens, because OnMenu works on the
// selection and is not told which node was clicked. On empty space the selection is cleared, so a
// command chosen there does not act on the node selected before.
void QVStoreWxPane::OnContext(wxContextMenuEvent& e) {
  CZypmsgTreeCtrl* tree = GetTree();
  tree->SetFocus();
  const wxPoint at = e.GetPosition();
  if (at == wxDefaultPosition) return;  // from the keyboard: the focus only
  int flags = 0;
  const wxTreeItemId hit = tree->HitTest(tree->ScreenToClient(at), flags);
  if (hit.IsOk())
    tree->SelectItem(hit);
  else
    tree->UnselectAll();
  // PopupMenu returns after the popup has closed, so the menu can be freed at the end of this
  // method.
  std::unique_ptr<wxMenu> menu(BuildPopup(hit));
  PopupMenu(menu.get(), ScreenToClient(at));
}

// The store is renamed first and the label follows only if that succeeded, so a refused name
// leaves the old text. A cancelled edit, an empty name or an invalid item changes nothing and
// returns false.
bool QVStoreWxPane::EndLabelEdit(const wxTreeItemId& item, const wxString& text, bool cancelled) {
  if (cancelled || text.empty() || !item.IsOk()) return false;
  const std::wstring name = text.ToStdWstring();
  if (!m_pane.Rename(ItemOf(item), name)) return false;
  GetTree()->SetItemText(item, text);
  return true;
}

void QVStoreWxPane::OnEndLabel(wxTreeEvent& e) {
  // the control never applies the text itself: a rename that took sets the label
  e.Veto();
  EndLabelEdit(e.GetItem(), e.GetLabel(), e.IsEditCancelled());
}

// Works on the selection and not on the event's item. The bold mark moves only when DoubleClick
// returns true.
void QVStoreWxPane::OnActivated(wxTreeEvent& e) {
  const wxTreeItemId item = GetTree()->GetSelection();
  if (!item.IsOk()) return;
  Zypevent_Guard(L"QVStoreView::OnNMDblclk", [&] {
    // Read before DoubleClick, because that call may change the remembered position; unlike
    // OnBeginDrag, this method does not set it itself.
    const std::uint64_t previous = m_pane.BoldItem();
    if (!m_pane.DoubleClick(ItemOf(item))) return;
    // The old mark is cleared before the new one is set. When both are the same node, the reverse
    // order would leave it without bold.
    if (wxTreeItemId old = GetTree()->IsItem(previous); old.IsOk()) GetTree()->SetItemBold(old, false);
    GetTree()->SetItemBold(item, true);
  });
  (void)e;
}

// A format of 0 means the item cannot be dragged, and the result is then null.
wxCustomDataObject* QVStoreWxPane::MakeDragData(const wxTreeItemId& item) const {
  const QVStoreItem it = ItemOf(item);
  const UINT format = m_pane.DragFormat(it);
  if (!format) return nullptr;
  auto* data = new wxCustomDataObject(dragitem::DataFormat(format));
  const std::string bytes = dragitem::Encode(m_pane.DragPath(it));
  // SetData copies the bytes, so the local string may go out of scope. The length is the string's
  // size, without a closing zero.
  data->SetData(bytes.size(), bytes.data());
  return data;
}

void QVStoreWxPane::OnBeginDrag(wxTreeEvent& e) {
  const wxTreeItemId item = e.GetItem();
  Zypevent_Guard(L"QVStoreView::OnTvnBeginDrag", [&] {
    // The data is made before anything changes, so an attempt to drag an item that does not allow
    // it leaves the bold mark where it was.
    std::unique_ptr<wxCustomDataObject> data(MakeDragData(item));
    if (!data) return;
    const std::uint64_t previous = m_pane.BoldItem();
    if (wxTreeItemId old = GetTree()->IsItem(previous); old.IsOk()) GetTree()->SetItemBold(old, false);
    m_pane.SetBoldItem(GetTree()->GetItemZypos(item));
    GetTree()->SetItemBold(item, true);
    wxDropSource source(*data, GetTree());
    // Blocks until the drop ends. The source refers to the data object without owning it, so data
    // is declared first and outlives it.
    source.DoDragDrop(wxDrag_AllowMove);
  });
}

// The selection and its item are read once at the top. Cases that delete or rebuild nodes must
// therefore return without using sel again.
void QVStoreWxPane::OnMenu(wxCommandEvent& e) {
  using namespace qvsview;
  const UINT cmd = CommandFromWxId(e.GetId());
  CZypmsgTreeCtrl* tree = GetTree();
  const wxTreeItemId sel = tree->GetSelection();
  const QVStoreItem item = ItemOf(sel);
  // Shows a newly made node: made is its position, with 0 for nothing created. The triggers are
  // drained first so that the tree knows the node, then the parent is expanded, its images are
  // set, and the new node is selected if the tree has it.
  auto expandNew = [&](std::uint64_t made) {
    if (!made || !sel.IsOk()) return;
    tree->DrainTriggers();
    tree->Expand(sel);
    ApplyImages(sel);
    if (wxTreeItemId it = tree->IsItem(made); it.IsOk()) tree->SelectItem(it);
  };
  // Commands that this pane does not claim are skipped before the switch, so they travel on to
  // other handlers.
  if (!Handles(cmd)) {
    e.Skip();  // the explorer base's own commands
    return;
  }
  switch (cmd) {
    case ID_DSTORE_SAVE: m_pane.Save(); return;
    case ID_DSTORE_RELEASE: m_pane.Release(); return;
    case ID_DEFRAGMENT:
      // Set before Defragment runs, so that m_pane can have the tree rebuilt through the hook.
      m_pane.hooks.refreshView = [this] { Refresh(); };
      m_pane.Defragment();
      return;
    case ID_FOLDER_FLUSH: {
      wxBusyCursor wait;
      m_pane.Flush(item);
      // The rebuild makes sel stale, which is why the case ends right after it.
      Refresh();
      return;
    }
    case ID_ROOT_CONFIG: m_pane.RootConfigure(); return;
    case ID_COUNTRY_CONFIG: m_pane.CountryConfig(item); return;
    case ID_MARKET_CONFIG: m_pane.MarketConfig(item); return;
    case ID_MARKUP_CONFIG: m_pane.MarkupConfig(item); return;
    case ID_COUNTRY_NEW: expandNew(m_pane.CountryNew(item)); return;
    case ID_MARKET_NEW: expandNew(m_pane.MarketNew(item)); return;
    case ID_OHLCVS_NEW: expandNew(m_pane.OHLCvsNew(item)); return;
    case ID_POST2CHART: m_pane.Post2Chart(item); return;
    case ID_BULK_OHLCV:
    case ID_BULK_SHORTS: m_pane.BulkImport(item, cmd); return;
    case ID_PERIOD_UPDATE: m_pane.PeriodUpdate(item); return;
    case ID_STOCK_SPLIT: m_pane.StockSplit(item); return;
    case ID_AIURL_MANAGE: m_pane.ManageAiURLs(item); return;
    case ID_SET_SCAN: m_pane.SetScan(item); return;
    case ID_OHLCVS_VIEW:
      // The request is posted only for an OHLCvs item. It carries the store's id and the item's
      // position as plain numbers, so the receiver gets no pointer into this pane.
      if (m_pane.KindOf(item) == Kind::OHLCvs && m_pane.hooks.postThread)
        m_pane.hooks.postThread(appmsg::kReqDataSetList, static_cast<WPARAM>(storeid::Of(m_view.Store())),
                                static_cast<LPARAM>(item.pos));
      return;
    case ID_RENAME:
    case ID_COUNTRY_RENAME:
      // This only opens the label editor, and not on the root; the rename itself happens in
      // OnEndLabel when the edit ends.
      if (sel.IsOk() && !item.isRoot) {
        tree->SetFocus();
        tree->EditLabel(sel);
      }
      return;
    case ID_MARKUP_NEW: expandNew(m_pane.MarkupNew(item)); return;
    case ID_FOLDER_NEW: expandNew(m_pane.FolderNew(item)); return;
    case ID_EVENTSET_NEW:
    case ID_TIMESET_NEW:
    case ID_SHADESET_NEW:
    case ID_INDEX_NEW: {
      const std::uint64_t made = m_pane.SetNew(item, cmd);
      // Time sets and index sets are expanded to and selected. For the other two kinds the
      // returned position is not used, and the selection stays on the parent.
      if (cmd == ID_TIMESET_NEW || cmd == ID_INDEX_NEW) expandNew(made);
      return;
    }
    case ID_FOLDER_CONFIG: m_pane.FolderConfig(item); return;
    case ID_ITEM_PROPS:
    case ID_COUNTRY_PROPS:
    case ID_MARKET_PROPS:
    case ID_MARKUP_PROPS:
    case ID_FOLDER_PROPS:
    case ID_OHLCVS_PROPS:
    case ID_INDEX_PROPS:
    case ID_SHADE_PROPS:
    case ID_EVENT_PROPS:
    case ID_TIME_PROPS: ShowProperties(cmd, sel); return;
    case ID_EDIT_SHADESET:
    case ID_EDIT_EVENTSET:
    case ID_EDIT_TIMESET: m_pane.EditSet(item, cmd); return;
    case ID_INDEX_CONFIG: m_pane.EditIndexDSet(item); return;
    case ID_OHLCVS_EDIT: m_pane.EditOHLCvs(item); return;
    case ID_INDEX_VIEW: m_pane.ViewIndexDSet(item); return;
    case ID_INDEX_WEBUPDATE: m_pane.IndexDSetWebUpdate(item); return;
    case ID_OHLCVS_WEBUPDATE: m_pane.OHLCvsWebUpdate(item); return;
    case ID_MARKET_EXPORT: m_pane.MarketExport(item); return;
    case ID_OHLCVS_EXPORT: m_pane.OHLCvsExport(item); return;
    case ID_ITEM_EXPORT: m_pane.ItemExport(item, false); return;
    case ID_SHADES_EXPORT: m_pane.ItemExport(item, true); return;
    case ID_MARKET_IMPORT:
    case ID_OHLCVS_IMPORT:
    case ID_MARKUP_IMPORT:
    case ID_MARKUP_IMPORT2: {
      const bool done = cmd == ID_MARKET_IMPORT   ? m_pane.MarketImport(item)
                        : cmd == ID_OHLCVS_IMPORT ? m_pane.OHLCvsImport(item)
                                                  : m_pane.MarkupImport(item);
      if (done) {
        wxBusyCursor wait;
        tree->DrainTriggers();
        ApplyImages(tree->GetRootItem());
      }
      return;
    }
    case ID_ITEM_REMOVE:
    case ID_COUNTRY_REMOVE: {
      wxBusyCursor wait;
      // The tree node goes only after the store has removed the item, so a refused removal leaves
      // both in step.
      if (sel.IsOk() && m_pane.Remove(item)) tree->Delete(sel);
      return;
    }
    case ID_ITEM_FLUSH:
    case ID_ITEM_CACHE: {
      wxBusyCursor wait;
      // The flag is true for the cache command and false for flush; a false result leaves the node
      // as it was.
      if (sel.IsOk() && m_pane.FlushSet(item, cmd == ID_ITEM_CACHE)) {
        tree->Collapse(sel);
        tree->DeleteChildren(sel);
        // With its children deleted the node would lose its expander. The mark keeps it, so the
        // user can open the node again and have the children supplied anew.
        tree->SetItemHasChildren(sel, true);
        // Qualified on purpose: an unqualified Refresh would rebuild the whole tree and not just
        // repaint it.
        wxWindow::Refresh();
        wxWindow::Update();
      }
      return;
    }
    case ID_ASSERT_VALID: {
      wxBusyCursor wait;
      m_pane.AssertValid(item);
      return;
    }
    case ID_SORT_TYPES:
    case ID_SORT_ALPHA:
    case ID_SORT_FOLDERS:
    case ID_SORT_ACCESS: {
      // The toolbar image changes only when the view has accepted the option as its setting. The
      // selected item is sorted below in either case.
      if (SortCommandSticks(cmd) && m_view.SetSortOption(cmd)) ShowSortImage(GetToolBar(), SortToolId(), cmd);
      if (!sel.IsOk()) return;
      const std::uint32_t bits = m_pane.Sort(item, cmd);
      std::uint32_t flags = 0;
      std::vector<std::wstring> groups;
      // The tree is reordered only if Sort returned a nonzero value and the core then supplied the
      // flags and groups for this item.
      if (bits && m_view.Core().Sort4Folder(item, flags, groups))
        CZypmsgTreeCtrl_Sort4Folder(*tree, sel, flags, std::list<std::wstring>(groups.begin(), groups.end()),
                                    0xFFFFFFFFu);
      return;
    }
    case ID_EDIT_COPY: {
      if (sel.IsOk()) tree->SelectCutItem(wxTreeItemId());
      QevmsgField clip = m_pane.Copy(item);
      // Nothing is put on the clipboard when the item gives no field to copy or when the clipboard
      // format is 0.
      if (clip.IsField() && CTavrinApp::m_cfZURezav) {
        wxBusyCursor wait;
        Zypmsg_Copy2Clipboard(nullptr, CTavrinApp::m_cfZURezav, clip);
      }
      return;
    }
    // Returning without Skip ends the command here, so it is not passed on to another handler.
    case ID_EDIT_CUT: return;
    case ID_EDIT_PASTE: {
      // The rule is tested again because a command event can arrive without the menu entry's state
      // having been checked.
      if (!CTavrinApp::m_cfZURezav || !m_pane.Enabled(ID_EDIT_PASTE, item)) return;
      wxBusyCursor wait;
      QevmsgField clip(L"QVStore");
      if (!Zypmsg_Clipboard2Paste(nullptr, CTavrinApp::m_cfZURezav, clip)) return;
      // An empty result means that nothing was pasted. Otherwise the triggers are drained before
      // expanding, so the new nodes exist when the images are set from the root down.
      if (!m_pane.Paste(item, clip).empty()) {
        tree->DrainTriggers();
        if (sel.IsOk()) tree->Expand(sel);
        ApplyImages(tree->GetRootItem());
      }
      return;
    }
    default:
      if (cmd >= ID_AIURL_FIRST && cmd <= ID_AIURL_LAST) {
        m_pane.RunAiURL(cmd, item);
        return;
      }
  }
  e.Skip();  // the explorer base's own commands
}

// Runs the dialog that m_pane asked for through its runDialog hook and returns the dialog's
// result. In most cases node is what is edited and parent is what holds it, and the fields must be
// filled before DoModal opens the window.
int QVStoreWxPane::RunDialog(qvsview::Dialog d, QevmsgField& parent, QevmsgField& node) {
  QVStoreCore& core = m_view.Core();
  // Gives the item's place on disk as wide text, or an empty string when the core has no path for
  // it.
  auto pathOf = [&](const QevmsgField& n) {
    std::optional<fs::path> p = core.GetItemDiskPath(n);
    return p ? plat::from_utf8(p->string()) : std::wstring();
  };
  switch (d) {
    case qvsview::Dialog::RootConfig: {
      QVStoreConfigureDlg dlg(node);
      dlg.m_name = core.Store() ? core.Store()->GetRootname() : std::wstring();
      return dlg.DoModal(this);
    }
    case qvsview::Dialog::CountryConfig: {
      QVStoreConfigCountryDlg dlg(parent, &node);
      dlg.m_name = node.c_name();
      dlg.m_folderPath = pathOf(parent);
      return dlg.DoModal(this);
    }
    case qvsview::Dialog::MarketConfig: {
      QVStoreConfigMarketDlg dlg(node);
      dlg.m_storeName = core.Store() ? core.Store()->GetRootname() : std::wstring();
      dlg.m_name = node.c_name();
      dlg.m_folderPath = pathOf(parent);
      return dlg.DoModal(this);
    }
    case qvsview::Dialog::MarkupsConfig: {
      QVStoreConfigMarkupsDlg dlg(parent, &node);
      dlg.m_name = node.c_name();
      dlg.m_folderPath = pathOf(parent);
      return dlg.DoModal(this);
    }
    case qvsview::Dialog::FolderConfig: {
      QVStoreConfigFolderDlg dlg(parent, &node);
      dlg.m_name = node.c_name();
      // The path is taken from the node's own parent, where the other cases that set a folder path
      // use the parent argument.
      dlg.m_folderPath = pathOf(node.GetParent());
      return dlg.DoModal(this);
    }
    case qvsview::Dialog::ShadesetEdit:
    case qvsview::Dialog::EventsetEdit:
    case qvsview::Dialog::TimesetEdit: {
      // The three editors share a base class, so the name and folder are set once below whichever
      // was made.
      std::unique_ptr<DatedSetDlg> dlg;
      if (d == qvsview::Dialog::ShadesetEdit)
        dlg = std::make_unique<QVStoreShadesetDlg>(parent, &node);
      else if (d == qvsview::Dialog::EventsetEdit)
        dlg = std::make_unique<QVStoreEventsetDlg>(parent, &node);
      else
        dlg = std::make_unique<CTimelinesDlg>(parent, &node);
      dlg->m_name = node.c_name();
      // the time-set editor too: its rename moves the set's page file in this folder
      dlg->m_folderPath = pathOf(parent);
      return dlg->DoModal(this);
    }
    case qvsview::Dialog::IndexDSetConfig: {
      QVStoreIndexDSetDlg dlg(parent, &node);
      dlg.m_store = core.Store();
      dlg.m_folderPath = pathOf(parent);
      return dlg.DoModal(this);
    }
    case qvsview::Dialog::IndexDSetWebUpdate:
    case qvsview::Dialog::OHLCvsWebUpdate: {
      std::unique_ptr<WebUpdateDlg> dlg;
      if (d == qvsview::Dialog::OHLCvsWebUpdate)
        dlg = std::make_unique<QVStoreOHLCvWebUpdateDlg>(node, this);
      else
        dlg = std::make_unique<QVStoreWebIndexUpdateDlg>(node, this);
      // the pane's peer messages reach the dialog first while it runs
      RegisterTarget(dlg.get(), -127);
      dlg->Serialise();
      // its Cancel (the close button) puts back the settings it made as it opened
      return dlg->DoModal(core.Store());
    }
    case qvsview::Dialog::PeriodUpdate: {
      QVStoreParseOHLCvDSetDlg dlg(core.Store(), this);
      return dlg.DoModal4Period(node);
    }
    case qvsview::Dialog::BulkOHLCv: {
      CZURezavParseBulkOHLCvDlg dlg(node, this);
      dlg.Serialise();
      return dlg.DoModal(core.Store());
    }
    case qvsview::Dialog::BulkShorts: {
      CZURezavParseBulkShortsDlg dlg(node, this);
      dlg.Serialise();
      return dlg.DoModal(core.Store());
    }
    case qvsview::Dialog::StockSplit: {
      QVStoreStockSplitFrame dlg(parent, node);
      return dlg.DoModal(this);
    }
    case qvsview::Dialog::OHLCvsConfig: {
      QVStoreOHLCvsetDlg dlg(parent, &node);
      dlg.m_store = core.Store();
      dlg.m_folderPath = pathOf(parent);
      return dlg.DoModal(this);
    }
  }
  // Reached for a Dialog value without a case; callers see it as a dialog that was not accepted.
  return 0;
}

// The item is selected first because a posted command runs later, in OnMenu, and acts on the
// selection. The root list is shown at once and not posted. For empty space the selection stays,
// and ClickCommand is told that no item was hit.
void QVStoreWxPane::Click(const wxTreeItemId& item) {
  if (item.IsOk()) GetTree()->SelectItem(item);
  m_lastClick = m_pane.ClickCommand(ItemOf(item), !item.IsOk());
  if (m_lastClick == qvsview::kClickRootProperties) {
    ShowProperties(m_lastClick, item);
  } else if (m_lastClick != qvsview::kClickNothing) {
    wxCommandEvent cmd(wxEVT_MENU, CommandWxId(m_lastClick));
    wxPostEvent(this, cmd);
  }
}

void QVStoreWxPane::ShowProperties(UINT command, const wxTreeItemId& at) {
  using namespace qvsview;
  const QVStoreItem item = ItemOf(at);
  // ID_ITEM_PROPS is the general request: it is replaced by the command for the item's kind, or by
  // the root list when no item is given. The list lookup and the switch below work with the
  // replaced value.
  if (command == ID_ITEM_PROPS) command = at.IsOk() ? m_pane.PropertiesCommand(item) : kClickRootProperties;
  const bool root = command == kClickRootProperties;
  Zypevent_Guard(root ? L"QVStoreView::OnRootQVStoreProperties" : L"QVStoreView::OnItemProperties", [&] {
    // the lists' identities: one per command, made once per pane
    auto list = std::find_if(m_lists.begin(), m_lists.end(), [&](const PropList& l) { return l.command == command; });
    // The number of lists made so far goes into the new tag: the first list gets 0, the second 1,
    // which keeps the identities apart. The shown position starts at all ones because 0 is what
    // the root list records.
    if (list == m_lists.end()) {
      m_lists.push_back({command, PropListTag(this, 0x0B5700E0u, static_cast<int>(m_lists.size()), "QVStore"),
                         ~std::uint64_t(0)});
      // push_back may move the vector's storage, so the iterator is taken again from the end.
      list = std::prev(m_lists.end());
    }
    if (!root && !item.pos) return;
    // An item whose list is still loaded is not rebuilt. The root list skips this test and is
    // built anew at each request.
    if (!root && m_props.IsLoaded(this, list->tag) && list->shown == item.pos) return;
    std::wstring tag, heading, help;
    std::vector<PropRow> rows;
    switch (command) {
      case kClickRootProperties:
        tag = L"Datastore Attachment";
        heading = L"Datastore Root";
        help = L"Created via Attachments Tab >> Datastore Panel >> {New...} button and opened via {Attach...} button";
        for (auto& [name, value] : m_pane.RootProperties()) {
          // Two names have their own description; other root rows get the text about the size.
          const wchar_t* d = name == L"Filename"
                                 ? L"Name of the disk file through which the Datastore Attachment persists and is "
                                   L"serialised"
                             : name == L"Description"
                                 ? L"Datastore description.  Refer Datastore Explorer Configuration Dialog for further "
                                   L"details"
                                 : L"Current size of Datastore.  Make use of Defragment and Flush context menu items "
                                   L"to recover space";
          rows.push_back({heading, name, value, d});
        }
        break;
      case ID_COUNTRY_PROPS: rows = m_pane.CountryProperties(item, &tag); help = L"Datastore Country properties"; break;
      case ID_MARKET_PROPS:
        rows = m_pane.MarketProperties(item, &tag);
        help = L"Datastore Country-Market properties";
        break;
      case ID_MARKUP_PROPS: rows = m_pane.MarkupProperties(item, &tag); help = L"Datastore Markup properties"; break;
      case ID_FOLDER_PROPS: rows = m_pane.FolderProperties(item, &tag); help = L"Datastore Folder properties"; break;
      case ID_OHLCVS_PROPS:
        rows = m_pane.OHLCvsProperties(item, &tag);
        help = L"Datastore Country-Market-OHLCvs properties";
        break;
      case ID_INDEX_PROPS:
        rows = m_pane.IndexDSetProperties(item, &tag);
        help = L"Datastore Country-Market-IndexDSet properties";
        break;
      default: rows = m_pane.SetProperties(item, command, &tag); break;
    }
    CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
    if (!pane) return;
    // The earlier binding is dropped before a new list is made. This comes after the null test, so
    // without a properties pane the binding stays untouched.
    m_props.Release();
    pane = m_props.CreatePropList(this, list->tag, 0xBF1);
    // Recorded before the test for empty rows, so a list that came out empty still counts as
    // showing this item.
    list->shown = root ? 0 : item.pos;
    if (!pane || rows.empty()) return;
    pane->SetComboTag(tag.c_str());
    // rows carry their heading; a heading written "name|description" carries its description
    CMFCPropertyGridProperty* group = nullptr;
    std::wstring current;
    for (const PropRow& r : rows) {
      // A group starts whenever the heading differs from the row before. Rows of one heading must
      // therefore be adjacent: headings A, B, A would make three groups.
      if (!group || r.heading != current) {
        current = r.heading;
        // "Prices|Daily bars" gives a group named "Prices" described by "Daily bars". Plain
        // "Prices" takes the help text as its description, or the heading itself when help is
        // empty, as it is for lists from SetProperties.
        const std::size_t bar = current.find(L'|');
        const std::wstring name = bar == std::wstring::npos ? current : current.substr(0, bar);
        const std::wstring desc = bar == std::wstring::npos ? (help.empty() ? current : help) : current.substr(bar + 1);
        group = pane->AddGroup_HEADING(nullptr, name.c_str(), desc.c_str());
      }
      pane->AddGroup(group, r.value.c_str(), r.name.c_str(), r.description.c_str());
    }
  });
}

// A hit counts as an item only on its label or icon. A click on the expander or the indent is
// treated like one on empty space, so opening a branch does not select it here. Skip lets the tree
// do its own mouse handling afterwards.
void QVStoreWxPane::OnLeftUp(wxMouseEvent& e) {
  int flags = 0;
  const wxTreeItemId hit = GetTree()->HitTest(e.GetPosition(), flags);
  Click((flags & wxTREE_HITTEST_ONITEMLABEL) || (flags & wxTREE_HITTEST_ONITEMICON) ? hit : wxTreeItemId());
  e.Skip();
}

// Returns 1 when the properties pane shows one of this pane's repainting lists, and 0 when it does
// not. On another thread the call is handed over to the main window, since the rest touches
// windows.
int QVStoreWxPane::On_ZypmsgProperties(QevmsgField*, std::uint64_t, std::int64_t) {
  if (!ZypeerContext(CWndApp_GetMainThreadId())) return ZypeerContextSwap(CWndApp_GetMainWindow(), kZypmsgSwapMessage);
  CZypropertiesWnd* props = CZypropertiesWnd::GetDefaultWnd();
  if (!props) return 0;
  using namespace qvsview;
  for (const PropList& l : m_lists) {
    // Only these six lists cause a repaint; an edit in a markup, index, event or time list returns
    // 0.
    const bool repaints = l.command == kClickRootProperties || l.command == ID_COUNTRY_PROPS ||
                          l.command == ID_MARKET_PROPS || l.command == ID_FOLDER_PROPS ||
                          l.command == ID_OHLCVS_PROPS || l.command == ID_SHADE_PROPS;
    // The two identities are compared byte by byte, so a list made by some other window, with a
    // different tag, is ignored.
    if (repaints && std::memcmp(&props->GetGuid(), &l.tag, sizeof(GUID)) == 0) {
      wxWindow::Refresh(true);
      return 1;
    }
  }
  return 0;
}

// A message without a value is answered with 1 before the thread is checked, so it causes no swap.
// Otherwise the address is tested on the main thread against the item selected at that moment, and
// a nonzero on becomes true.
int QVStoreWxPane::On_TestAiURL(QevmsgField* value, std::uint64_t on, std::int64_t) {
  if (!value) return 1;
  if (!ZypeerContext(CWndApp_GetMainThreadId())) return ZypeerContextSwap(CWndApp_GetMainWindow(), kZypmsgSwapMessage);
  m_pane.TestAiURL(value->c_wstr(), on != 0, ItemOf(GetTree()->GetSelection()));
  return 1;
}
