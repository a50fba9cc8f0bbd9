/*
 * Window side of the scripts map: it turns menu, toolbar, tree and drag events into calls on the
 * CWSEAdvisorView core and brings the tree back in line with the result. Each command takes the
 * tree's current selection as a store position plus a root flag, so a handler that means another
 * item selects it first. OnMenu reports what RunCommand raises, and OnUpdateUI asks the core's
 * enable rules. Commands for other tabs leave as messages carrying a store id and a position,
 * which the receiver looks up again. RegisterScriptingPanes hooks the pane into the main frame and
 * supplies the message targets.
 */
#include "app/scripting/scriptsmapwx.h"
#include "app/scripting/scriptwatch.h"

#include "app/scripting/scanviewwx.h"
#include "app/shell/activetabs.h"
#include "app/shell/activeviews.h"
#include "app/shell/viewrequests.h"

#include <cstdio>
#include <cstring>
#include <list>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/menu.h>

#include "app/scripting/scripttab.h"
#include "app/shell/mainframe.h"
#include "app/shell/tavrinapp.h"
#include "app/workspace/wschartscore.h"
#include "dialogs/config/rootdlgs.h"
#include "dialogs/workspace/wsdlgs.h"
#include "halvex/event.h"
#include "platform/msgsink.h"
#include "platform/ui/icons.h"
#include "platform/wxids.h"
#include "python/ZypmsgPython.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/proplisttag.h"
#include "uihelpers/zypclipboard.h"

namespace {

constexpr const wchar_t* kClipFormat = L"EAdvisorCBFormat";

// One property-list identity per list, made once per pane.
bool ClipboardHasScript() {
  // wx needs the clipboard open before it can be queried. When the lock fails the answer is false,
  // so paste shows as disabled until a later update.
  wxClipboardLocker lock;
  return !!lock && wxTheClipboard->IsSupported(wxDataFormat(wxString(kClipFormat)));
}

}  // namespace

CWSEAdvisorPane::CWSEAdvisorPane(CWSEAdvisorView& core) : CWSExplorerView(core), m_map(core) {
  // The index is the list that ShowProperties picks: 0 explorer, 1 map entry, 2 folder, 3 script.
  for (int i = 0; i < 4; ++i) m_tags[i] = PropListTag(this, 0x5C1A7000u, i, "EAdvisor");
}

bool CWSEAdvisorPane::Create(wxWindow* parent, int id) {
  // The base has to run first, since the tree and toolbar used below come from it.
  if (!CWSExplorerView::Create(parent, id)) return false;
  CZypmsgTreeCtrl* tree = GetTree();
  auto& filters = tree->GetListZypmsgFilters();
  filters.clear();
  for (const wchar_t* f : {L"$Folder", L"$DataSet", L"$Script", L"$EventSet", L"$TimeSet", L"$Root"}) filters.push_back(f);
  // The root is told apart by its tree item, not its position, and the core takes that as a
  // separate flag in all such calls.
  UseKindImages([this](const wxTreeItemId& item, bool expanded) {
    return m_map.ImageOf(GetTree()->GetItemZypos(item), item == GetTree()->GetRootItem(), expanded);
  });
  GetToolBar()->AddSeparator();
  GetToolBar()->AddTool(wsadv::ID_SORT_ALPHA, "Sort", icons::Get("sort", 16), "Sort options");
  // wx shows tools added after the toolbar was built only once Realize has run again.
  GetToolBar()->Realize();
  // bound after the base: these run first and skip what they leave to it
  Bind(wxEVT_MENU, &CWSEAdvisorPane::OnMenu, this);
  Bind(wxEVT_UPDATE_UI, &CWSEAdvisorPane::OnUpdateUI, this);
  // The button carries the id of the alphabetical sort but opens the sort menu. The toolbar's
  // handler sees the click before the pane does and does not skip it, so OnMenu never takes it for
  // a sort command.
  GetToolBar()->Bind(wxEVT_TOOL, &CWSEAdvisorPane::OnSortButton, this, wsadv::ID_SORT_ALPHA);
  tree->Bind(wxEVT_CONTEXT_MENU, &CWSEAdvisorPane::OnContext, this);
  tree->Bind(wxEVT_TREE_END_LABEL_EDIT, &CWSEAdvisorPane::OnEndLabel, this);
  tree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CWSEAdvisorPane::OnActivated, this);
  tree->Bind(wxEVT_TREE_BEGIN_DRAG, &CWSEAdvisorPane::OnBeginDrag, this);
  tree->Bind(wxEVT_TREE_SEL_CHANGED, &CWSEAdvisorPane::OnSelChanged, this);
  return true;
}

wsadv::Env CWSEAdvisorPane::Env() const {
  // A set environment callback replaces all of the state below.
  if (environment) return environment();
  wsadv::Env env;
  const TabViewKind shown = activetabs::CurrentKind();
  env.chartTabActive = shown == TabViewKind::ChartOHLCvs || shown == TabViewKind::ChartPFigure;
  // the runner's own rule: root runs scripts where VANTELO_ALLOW_ROOT_SCRIPTS=1 allows it
  env.elevated = PythonAutomation_RootRefused();
  // clipboardData stays false here. OnUpdateUI fills it in for the paste command only.
  env.clipboardFormat = CTavrinApp::m_cfEAdvisor != 0;
  return env;
}

// Without a selection any and isRoot are false and the position is 0, so callers need any to tell
// that from a real item.
std::uint64_t CWSEAdvisorPane::Selected(bool& isRoot, bool& any) const {
  const wxTreeItemId item = GetTree()->GetSelection();
  any = item.IsOk();
  isRoot = any && item == GetTree()->GetRootItem();
  return any ? GetTree()->GetItemZypos(item) : 0;
}

// An empty target drops the command silently. The receiver gets the store back with storeid::Find
// and must expect null there.
void CWSEAdvisorPane::Post(const std::function<void(UINT, WPARAM, LPARAM)>& to, UINT message, std::uint64_t pos) {
  // the map travels as its id, looked up when the message is handled
  if (to) to(message, static_cast<WPARAM>(storeid::Of(m_map.Store())), static_cast<LPARAM>(pos));
}

void CWSEAdvisorPane::RefreshItem(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  CZypmsgTreeCtrl* tree = GetTree();
  const std::uint64_t pos = tree->GetItemZypos(item);
  if (item == tree->GetRootItem()) {
    // The store has to match the disk before RefreshView builds the tree from it.
    m_map.RebuildFromDisk();
    RefreshView();
    return;
  }
  // the tree lets go of the items whose nodes the refresh drops
  std::vector<std::uint64_t> before;
  // The child positions are read before RefreshFolder runs, because afterwards the node no longer
  // lists the children that went. All children leave the tree, not only those whose files are
  // gone, and RefreshZypmsg then works from the refreshed node.
  QevmsgField node = tree->GetItemItem(item);
  for (std::uint32_t i = 0; i < node.r_Desc().GetCount(); ++i) before.push_back(node.r_Desc().GetAt(i).GetZypos());
  for (std::uint64_t p : before)
    if (wxTreeItemId child = tree->MappedItem(p); child.IsOk()) tree->Delete(child);
  // With byNode false, names over 62 characters are not skipped. The result is not needed: 0 means
  // nothing to mirror or a failure already reported, and the tree is redrawn in both cases.
  m_map.RefreshFolder(pos, false);
  tree->RefreshZypmsg(item);
  // Expanding an item that is already open does nothing, so it is closed first.
  tree->Collapse(item);
  tree->Expand(item);
}

// Fills m_shown from the core, then copies it row by row into the shared properties pane. Without
// a default properties pane only m_shown changes. A command other than the three item lists, such
// as ID_ROOT_PROPERTIES, gives the explorer's list and ignores the position.
void CWSEAdvisorPane::ShowProperties(UINT command, std::uint64_t pos) {
  Zypevent_Guard(L"CWSEAdvisorView::OnProperties", [&] {
    int which = 0;
    switch (command) {
      case wsadv::ID_MAP_PROPERTIES: which = 1; m_shown = m_map.MapProperties(pos); break;
      case wsadv::ID_FOLDER_PROPERTIES: which = 2; m_shown = m_map.FolderProperties(pos); break;
      case wsadv::ID_SCRIPT_PROPERTIES: which = 3; m_shown = m_map.ScriptProperties(pos); break;
      default: m_shown = m_map.ExplorerProperties(); break;
    }
    CZypropertiesWnd* pane = CZypropertiesWnd::GetDefaultWnd();
    if (!pane) return;
    // The list shown before is let go before the new one is made under its own tag.
    m_props.Release();
    pane = m_props.CreatePropList(this, m_tags[which], wsadv::kPropertiesSink);
    if (!pane) return;
    pane->SetComboTag(m_shown.combo.c_str());
    CMFCPropertyGridProperty* group = pane->AddGroup_HEADING(nullptr, m_shown.heading.c_str(), m_shown.headingHelp.c_str());
    // The value is passed before the name, the reverse of the field order in PropRow.
    for (const wsadv::PropRow& row : m_shown.rows) pane->AddGroup(group, row.value.c_str(), row.name.c_str(), row.help.c_str());
  });
}

// The map's dialogs: the root's description (40400), a new map entry (33242), an entry's folder
// and hints (33243, the entry bold while it is open). OK fires the store's update trigger.
void CWSEAdvisorPane::Configure(UINT command, std::uint64_t pos, bool isRoot, bool any) {
  ZypmsgMgr* store = m_map.Store();
  // The enable rules are asked again, so a command that arrives while its item is disabled does
  // nothing.
  if (!store || !m_map.IsCommandEnabled(command, pos, isRoot, any, Env())) return;
  QevmsgField root(*store);
  // what a dialog writes as it opens (the configuration made for it, its fields' defaults) goes
  // with its Cancel; the map's folders below are the disk's, left as they are
  DlgCancelUndo kept(store, {}, 0);
  if (command == wsadv::ID_CONFIGURE) {
    // Recorded before DeclareItem, which may create the Config item; the other way round, Cancel
    // would leave that item behind.
    kept.Add(root, 3, -1);
    REDezavazConfigureDlg dlg(root.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})));
    dlg.m_name = store->GetRootname();
    // A result of 1 is OK. Any other result leaves the update trigger alone.
    if (kept.Keep(dlg.DoModal(this)) == 1) store->TriggerUPDATE(root);
    return;
  }
  if (command == wsadv::ID_MAP_EXPERTS) {
    CMapEAdvisorsDlg dlg(root, nullptr, this);
    if (dlg.DoModal() == 1) store->TriggerUPDATE(root);
    return;
  }
  QevmsgField entry = m_map.CommandNode(pos, false);
  if (!entry.IsField()) return;
  CZypmsgTreeCtrl* tree = GetTree();
  const wxTreeItemId item = tree->MappedItem(pos);
  if (item.IsOk()) tree->SetItemBold(item, true);
  int result = 2;
  try {
    kept.Add(entry, 2, -1);
    CMapEAdvisorsDlg dlg(entry.GetParent(), &entry, this);
    result = kept.Keep(dlg.DoModal());
  } catch (...) {
    // A dialog that raises must not leave the entry bold, so the mark is put back before the
    // exception goes on to OnMenu.
    if (item.IsOk()) tree->SetItemBold(item, pos == m_map.BoldItem());
    throw;
  }
  // Bold is compared with BoldItem instead of simply cleared, so an item that carries the lasting
  // mark keeps it.
  if (item.IsOk()) tree->SetItemBold(item, pos == m_map.BoldItem());
  if (result == 1) store->TriggerUPDATE(entry);
}

// Runs one command on the selection as it stands at the call. It may raise, so callers need a
// catch; OnMenu and OnActivated have one.
void CWSEAdvisorPane::RunCommand(UINT command) {
  bool isRoot = false, any = false;
  const std::uint64_t pos = Selected(isRoot, any);
  CZypmsgTreeCtrl* tree = GetTree();
  using namespace wsadv;
  switch (command) {
    case ID_RELEASE:
      // The last argument tells the frame whether the pane has a store: 1 with one, 0 without.
      if (m_map.ConfirmRelease() && postFrame)
        postFrame(appmsg::kDropAdvisorPane, PaneWindowParam(this), m_map.Store() ? 1 : 0);
      return;
    case ID_SAVE: {
      wxBusyCursor wait;
      // Without a map there is nothing to save and no error; a failed save raises and is reported
      // by OnMenu.
      if (m_map.Store() && !m_map.Store()->Save()) Zypevent::ThrowZypevent();
      return;
    }
    case ID_REMOVE_MAP: {
      wxBusyCursor wait;
      // The tree item is fetched before the removal, while the selection still stands for the
      // entry. It leaves the tree only when the core says the entry went, so a refused question
      // changes nothing on screen.
      const wxTreeItemId item = tree->GetSelection();
      if (m_map.RemoveMap(pos) && item.IsOk()) tree->Delete(item);
      return;
    }
    case ID_REFRESH: RefreshItem(tree->GetSelection()); return;
    case ID_EDIT_COPY: {
      QevmsgField field = m_map.CopyField(pos);
      // The field is void for anything but a script, and the clipboard then keeps what it had.
      if (!field.IsField()) return;
      Zypmsg_Copy2Clipboard(nullptr, CTavrinApp::m_cfEAdvisor, field);
      field.Print(stdout, 0, 1);
      return;
    }
    case ID_EDIT_PASTE: {
      QevmsgField clip;
      // Missing or unreadable clipboard data ends the command quietly, while a failure inside
      // PasteFile raises and is reported.
      if (!Zypmsg_Clipboard2Paste(nullptr, CTavrinApp::m_cfEAdvisor, clip)) return;
      m_map.PasteFile(pos, isRoot, clip);
      return;
    }
    case ID_NEW_FOLDER:
      // The parent is opened so that the new folder can be seen; a result of 0 means none was
      // made.
      if (m_map.NewScriptFolder(pos, isRoot) && any) tree->Expand(tree->GetSelection());
      return;
    case ID_RENAME:
      // This only opens the label editor. The rename itself happens in OnEndLabel.
      if (any) tree->EditLabel(tree->GetSelection());
      return;
    case ID_RUN_LOCAL:
    case ID_RUN_GLOBAL:
      // The check matters here because a double click comes straight from OnActivated, without a
      // menu item that could have been disabled.
      if (!m_map.IsCommandEnabled(command, pos, isRoot, any, Env())) return;
      Post(postChartTabs, command == ID_RUN_LOCAL ? appmsg::kRunLocalAdvisor : appmsg::kRunGlobalAdvisor, pos);
      return;
    case ID_VIEW_SCRIPT:
      if (m_map.IsScriptItem(pos)) Post(postApp, appmsg::kReqScriptPython, pos);
      return;
    case ID_SET_SCAN:
      if (m_map.IsCommandEnabled(command, pos, isRoot, any, Env())) Post(postScanner, appmsg::kAdvisorScan, pos);
      return;
    case ID_REMOVE_SCRIPT: {
      // As with a map entry, the item is fetched first and dropped only after file and node have
      // both gone.
      const wxTreeItemId item = tree->GetSelection();
      if (m_map.RemoveScriptFile(pos) && item.IsOk()) tree->Delete(item);
      return;
    }
    case ID_CONFIGURE:
    case ID_MAP_EXPERTS:
    case ID_CONFIGURE_MAP: Configure(command, pos, isRoot, any); return;
    case ID_ROOT_PROPERTIES:
    case ID_MAP_PROPERTIES:
    case ID_FOLDER_PROPERTIES:
    case ID_SCRIPT_PROPERTIES: ShowProperties(command, pos); return;
    case ID_SORT_TYPES:
    case ID_SORT_ALPHA:
    case ID_SORT_FOLDERS:
    case ID_SORT_ACCESS: {
      std::vector<std::wstring> groups;
      // The core stores the new sort setting first and names the groups it gives; the tree is then
      // ordered by that same value, so setting and display agree.
      const std::uint32_t v = m_map.Sort4Folder(command, pos, isRoot, groups);
      const std::list<std::wstring> markers(groups.begin(), groups.end());
      CZypmsgTreeCtrl_Sort4Folder(*tree, tree->GetSelection(), v, markers, 0xFFFFFFFFu);
      return;
    }
    default: return;
  }
}

void CWSEAdvisorPane::OnMenu(wxCommandEvent& e) {
  const UINT command = CommandFromWxId(e.GetId());
  switch (command) {
    // The id is rewritten to the base explorer's own before the event is skipped, so the handler
    // bound earlier recognises it.
    case wsadv::ID_DEFRAG: e.SetId(wsexp::ID_FILE_WSPACE_DEFRAG); e.Skip(); return;
    case wsadv::ID_ASSERT_VALID: e.SetId(wsexp::ID_FILE_WSPACE_CHECK); e.Skip(); return;
    case wsexp::ID_FILE_WSPACE_SAVE:
    case wsexp::ID_FILE_WSPACE_DEFRAG:
    case wsexp::ID_FILE_WSPACE_CHECK:
    case CWSExplorerView::kCmdRelease:
      // Release is the one base command handled here: it leaves the switch and runs below as
      // ID_RELEASE. Save, defragment and check go on to the base.
      if (command == CWSExplorerView::kCmdRelease) break;
      e.Skip();
      return;
    default: break;
  }
  try {
    RunCommand(command == CWSExplorerView::kCmdRelease ? wsadv::ID_RELEASE : command);
  } catch (...) {
    Zypevent_ReportCaught(L"CWSEAdvisorView::OnCommand");
  }
}

void CWSEAdvisorPane::OnUpdateUI(wxUpdateUIEvent& e) {
  // a window's own update (the pane's, its tree's) rises here too; it is no command, and
  // answering it would disable the window and so the whole pane
  if (auto* w = dynamic_cast<wxWindow*>(e.GetEventObject()); w && w->GetId() == e.GetId()) {
    e.Skip();
    return;
  }
  const UINT command = CommandFromWxId(e.GetId());
  // The base answers the updates for its own four commands.
  if (command == wsexp::ID_FILE_WSPACE_SAVE || command == wsexp::ID_FILE_WSPACE_DEFRAG ||
      command == wsexp::ID_FILE_WSPACE_CHECK || command == static_cast<UINT>(CWSExplorerView::kCmdRelease)) {
    e.Skip();
    return;
  }
  bool isRoot = false, any = false;
  const std::uint64_t pos = Selected(isRoot, any);
  wsadv::Env env = Env();
  // Update events keep coming while the program is idle, so the clipboard is opened only when
  // paste itself is being asked about.
  if (command == wsadv::ID_EDIT_PASTE) env.clipboardData = ClipboardHasScript();
  e.Enable(m_map.IsCommandEnabled(command, pos, isRoot, any, env));
  // The sort ids run without a gap from 145 to 148, so a range test covers the four. A new sort
  // command outside that range would get no tick.
  if (command >= wsadv::ID_SORT_TYPES && command <= wsadv::ID_SORT_ACCESS) e.Check(m_map.IsSortChecked(command, pos, isRoot));
}

void CWSEAdvisorPane::OnContext(wxContextMenuEvent& e) {
  CZypmsgTreeCtrl* tree = GetTree();
  const wxPoint at = e.GetPosition();
  tree->SetFocus();
  // A menu asked for from the keyboard has no mouse position; the tree then only takes the focus.
  if (at == wxDefaultPosition) return;
  int flags = 0;
  // The event gives screen coordinates, while HitTest wants the tree's own.
  const wxTreeItemId hit = tree->HitTest(tree->ScreenToClient(at), flags);
  wsadv::ItemKind kind = wsadv::ItemKind::None;
  if (hit.IsOk()) {
    // The commands act on the selection, so the item under the mouse has to be selected before the
    // menu opens.
    tree->SelectItem(hit);
    kind = m_map.KindOf(tree->GetItemZypos(hit), hit == tree->GetRootItem());
  } else {
    // Without this, a command picked over vacant space would act on the item selected earlier.
    tree->UnselectAll();
  }
  wxMenu menu;
  FillScriptsMapMenu(menu, wsadv::PopupFor(kind));
  // PopupMenu returns only after the menu has closed, so a local menu lives long enough.
  PopupMenu(&menu, ScreenToClient(at));
}

namespace {

// The table writes a mouse hint after a tab ("Refresh\tDble Left Click"). wx would read the hint
// as an accelerator and complain it knows no such key, so the label is the text before the tab
// (what a user and the journeys pick by) and the hint becomes the item's help.
wxMenuItem* AppendEntry(wxMenu& menu, int id, const wchar_t* text, wxItemKind kind) {
  const wxString all(text);
  // A text without a tab becomes the label whole, and its hint is empty.
  const wxString label = all.BeforeFirst('\t'), hint = all.AfterFirst('\t').Strip(wxString::both);
  return menu.Append(id, label, hint, kind);
}

}  // namespace

void FillScriptsMapMenu(wxMenu& menu, int popup) {
  // Starting as true drops a separator at the top, and the flag also folds neighbours into one:
  // separator, A, separator, separator, B comes out as A, separator, B.
  bool lastSeparator = true;
  for (const wsadv::MenuEntry& entry : wsadv::ScriptsMapMenu()) {
    if (entry.popup != popup) continue;
    if (!entry.id) {
      if (!lastSeparator) menu.AppendSeparator();
      lastSeparator = true;
      continue;
    }
    // OnMenu and OnUpdateUI turn this id back with CommandFromWxId.
    AppendEntry(menu, CommandWxId(entry.id), entry.text, wxITEM_NORMAL);
    lastSeparator = false;
  }
  if (wsadv::HasSortMenu(popup)) {
    // AppendSubMenu hands the sub-menu over to the menu, which deletes it.
    auto* sort = new wxMenu;
    for (const wsadv::MenuEntry& entry : wsadv::SortMenu())
      AppendEntry(*sort, static_cast<int>(entry.id), entry.text, wxITEM_CHECK);
    menu.AppendSubMenu(sort, "Sort");
  }
}

void CWSEAdvisorPane::OnEndLabel(wxTreeEvent& e) {
  if (e.IsEditCancelled()) return;
  const bool isRoot = e.GetItem() == GetTree()->GetRootItem();
  // RenameItem reports its own failures, and the veto makes the tree keep the old label, so it
  // goes on matching the name on the disk.
  if (!m_map.RenameItem(GetTree()->GetItemZypos(e.GetItem()), isRoot, e.GetLabel().ToStdWstring())) e.Veto();
}

// A double click re-reads a map entry or folder, but runs a script in the active chart tab and
// moves the bold mark to it.
void CWSEAdvisorPane::OnActivated(wxTreeEvent& e) {
  try {
    CZypmsgTreeCtrl* tree = GetTree();
    const wxTreeItemId item = e.GetItem();
    const bool isRoot = item == tree->GetRootItem();
    const std::uint64_t pos = tree->GetItemZypos(item);
    switch (m_map.KindOf(pos, isRoot)) {
      case wsadv::ItemKind::Map:
      case wsadv::ItemKind::Folder: RefreshItem(item); return;
      case wsadv::ItemKind::Script: {
        const std::uint64_t previous = m_map.BoldItem();
        // The item marked before may have no tree item at the moment, so both the position and the
        // mapped item are checked.
        if (previous)
          if (wxTreeItemId old = tree->MappedItem(previous); old.IsOk()) tree->SetItemBold(old, false);
        m_map.SetBoldItem(pos);
        tree->SetItemBold(item, true);
        // The selection has to be set before RunCommand, which reads its position from there.
        tree->SelectItem(item);
        RunCommand(wsadv::ID_RUN_LOCAL);
        return;
      }
      default: return;
    }
  } catch (...) {
    Zypevent_ReportCaught(L"CWSEAdvisorView::OnNMDblclk");
  }
}

void CWSEAdvisorPane::OnBeginDrag(wxTreeEvent& e) {
  CZypmsgTreeCtrl* tree = GetTree();
  const std::uint64_t pos = tree->GetItemZypos(e.GetItem());
  const UINT format = m_map.DragFormat(pos);
  // A format of 0 means the item is not a script, and no drag starts.
  if (!format) return;
  // the item's store path, in the format of its kind
  const std::wstring path = tree->GetItemPath(e.GetItem());
  wxCustomDataObject data(dragitem::DataFormat(format));
  const std::string bytes = dragitem::Encode(path);
  data.SetData(bytes.size(), bytes.data());
  tree->SetItemBold(e.GetItem(), true);
  wxDropSource source(data, tree);
  // Returns only when the drag has ended, so the local data object stays valid throughout and the
  // bold mark can be put back right after.
  source.DoDragDrop(wxDrag_AllowMove);
  tree->SetItemBold(e.GetItem(), pos == m_map.BoldItem());
}

void CWSEAdvisorPane::OnSelChanged(wxTreeEvent& e) {
  // Skipped at once, so other handlers see the change whichever way this one returns.
  e.Skip();
  CZypmsgTreeCtrl* tree = GetTree();
  const wxTreeItemId item = e.GetItem();
  // When the selection is cleared, the last property list stays up.
  if (!item.IsOk()) return;
  const bool isRoot = item == tree->GetRootItem();
  const std::uint64_t pos = tree->GetItemZypos(item);
  switch (m_map.KindOf(pos, isRoot)) {
    case wsadv::ItemKind::Map: ShowProperties(wsadv::ID_MAP_PROPERTIES, pos); return;
    case wsadv::ItemKind::Folder: ShowProperties(wsadv::ID_FOLDER_PROPERTIES, pos); return;
    case wsadv::ItemKind::Script: ShowProperties(wsadv::ID_SCRIPT_PROPERTIES, pos); return;
    // The root and items of other kinds show the explorer's list, which does not use the position.
    default: ShowProperties(wsadv::ID_ROOT_PROPERTIES, pos); return;
  }
}

// A pick from this menu reaches the pane as an ordinary menu command and goes through OnMenu to
// the sort cases; OnUpdateUI sets the ticks.
void CWSEAdvisorPane::OnSortButton(wxCommandEvent&) {
  wxMenu menu;
  for (const wsadv::MenuEntry& entry : wsadv::SortMenu())
    menu.AppendCheckItem(static_cast<int>(entry.id), wxString(entry.text));
  PopupMenu(&menu);
}

// One set of targets for the whole program, made at the first call.
ScriptCommandTargets& ScriptTargets() {
  static ScriptCommandTargets targets;
  return targets;
}

void RegisterScriptingPanes() {
  ScriptsMapPaneMaker() = [](Asker& asker, WorkspaceDocument& workspace) -> std::unique_ptr<CAttachPaneCore> {
    return std::make_unique<CWSEAdvisorView>(asker, workspace);
  };
  // The factory installed earlier is kept and asked for every pane that is not a scripts map.
  // Without an earlier one such a pane gets null.
  CMainFrame::PaneWindowMaker previous = CMainFrame::PaneWindowFactory();
  CMainFrame::PaneWindowFactory() = [previous](CAttachPaneCore& pane, Asker& asker, wxWindow* parent,
                                               int id) -> CWSExplorerView* {
    auto* map = dynamic_cast<CWSEAdvisorView*>(&pane);
    if (!map) return previous ? previous(pane, asker, parent, id) : nullptr;
    auto* view = new CWSEAdvisorPane(*map);
    // A window that could not be created is deleted here, and the caller gets null.
    if (!view->Create(parent, id)) {
      delete view;
      return nullptr;
    }
    // Posted to the main thread's queue, so the request is handled after the current command has
    // returned.
    view->postApp = [](UINT m, WPARAM w, LPARAM l) { PostThreadMessage(CWndApp_GetMainThreadId(), m, w, l); };
    view->postChartTabs = [](UINT m, WPARAM w, LPARAM l) {
      // The target is looked up at each message, so one set after the pane was made still counts,
      // and with none the command is dropped.
      if (ScriptTargets().chartTabs) ScriptTargets().chartTabs(m, w, l);
    };
    view->postScanner = [](UINT m, WPARAM w, LPARAM l) {
      if (ScriptTargets().scanner) ScriptTargets().scanner(m, w, l);
    };
    return view;
  };
  RegisterScriptTemplate();
  RegisterScanTemplate();
  InstallScriptRunWatch();
  // "Set Scan Script" and the data-store explorer's "Post as Scan Dataset" reach the active scanner
  // tab, unless the program gave a target of its own
  if (!ScriptTargets().scanner)
    ScriptTargets().scanner = [](UINT m, WPARAM w, LPARAM l) {
      // The active scanner tab is looked up for each message.
      auto* scan = activetabs::ActiveOf<CWSAdvisorScanViewWx>();
      ZypmsgMgr* store = storeid::Find(w);
      const auto pos = static_cast<std::uint64_t>(l);
      // The map may have been closed, or the node removed, since the message was sent. The id or
      // the position then finds nothing and the message is dropped.
      if (!scan || !scan->Engine() || !store || !store->IsField(pos)) return;
      // Only this message hands over a dataset; any other one is taken as a scan script.
      if (m == appmsg::kSetScanDataSet) {
        scan->SetScanDataset(store->Zypos2Path(pos));
        return;
      }
      scan->Engine()->OnAppSetScanPythonScript(Qevmsg_GetPath(store->Zypos2Object(pos)));
      // Called after the engine has the new script, so that the legend is brought up to date with
      // it.
      scan->ScanLegendChanged();
    };
}
