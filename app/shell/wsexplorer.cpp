/*
 * Works on an attachment pane's store through node positions: a tree item hands in a position,
 * NodeAt turns it into a node, or a void field when it is gone, and the item commands act on the
 * result. A second part serves chart markups: one registration is kept per sink, and registering,
 * editing or deleting ends in a refresh that posts the events of the registered sets to their
 * sinks. The store is normally owned by the workspace's attachment list, so closing saves it,
 * clears the pane's own pointers and only then releases it.
 */
#include "app/shell/wsexplorer.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/shell/tavrinapp.h"
#include "halvex/event.h"
#include "halvex/nesting.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace wsexp {

const std::vector<MenuEntry>& ExplorerMenu() {
  static const std::vector<MenuEntry> menu = {
      {kPopupRoot, ID_NEW_FOLDER, L"New &Folder"},
      {kPopupRoot, ID_FILE_WSPACE_SAVE, L"&Save"},
      {kPopupRoot, ID_FILE_WSPACE_DEFRAG, L"&Defragment"},
      {kPopupRoot, ID_FILE_WSPACE_CHECK, L"&Check"},
      {kPopupRoot, ID_PROPERTIES_FILENAME, L"P&roperties"},
      {kPopupRoot, 0, nullptr},
      {kPopupRoot, ID_RELEASE, L"Release from Workspace"},
      {kPopupMiscellaneous, ID_NEW_FOLDER, L"New &Folder"},
      {kPopupMiscellaneous, ID_RENAME, L"Re&name\tF2"},
      {kPopupMiscellaneous, ID_REMOVE_FOLDER, L"&Remove Folder"},
      {kPopupMiscellaneous, ID_FOLDER_PROPERTIES, L"Folder &Properties"},
  };
  return menu;
}

bool Handles(UINT id) {
  switch (id) {
    case ID_NEW_FOLDER:
    case ID_REMOVE_FOLDER:
    case ID_RENAME:
    case ID_FOLDER_PROPERTIES:
    case ID_FILE_WSPACE_SAVE:
    case ID_FILE_WSPACE_DEFRAG:
    case ID_FILE_WSPACE_CHECK:
    case ID_PROPERTIES_FILENAME:
    case ID_RELEASE: return true;
    default: return id >= ID_SORT_TYPES && id <= ID_SORT_ACCESS;
  }
}

std::vector<cmdreg::ExplorerEntry> CommandEntries() {
  std::vector<cmdreg::ExplorerEntry> out;
  for (const MenuEntry& e : ExplorerMenu()) {
    const wchar_t* popup = e.popup == kPopupRoot ? L"Root(0)" : L"Miscellaneous(5)";
    // The separator has a null text and id 0, which Handles rejects, so it is listed with an empty
    // text and Gate::None.
    out.push_back({popup, e.id, e.text ? e.text : L"", Handles(e.id) ? cmdreg::Gate::Runs : cmdreg::Gate::None});
  }
  return out;
}

// A key-up gives Default. Enter and Escape go to the edit control only while a label is being
// edited; F2 gives Rename even then, since that test does not look at editing.
KeyAction KeyFor(int key, bool keyDown, bool editing, int keyF2, int keyF6) {
  if (keyDown && editing && (key == 13 || key == 27)) return KeyAction::ToEditControl;
  if (keyDown && key == keyF2) return KeyAction::Rename;
  if (keyDown && key == keyF6) return KeyAction::PrintAttributes;
  return KeyAction::Default;
}

bool ConfirmRemoval(Asker& asker, const QevmsgField& node, bool isFolder) {
  const std::wstring name = node.c_name() ? node.c_name() : L"";
  const std::uint32_t held = node.r_Desc().GetCount();
  std::wstring text;
  // Only a folder with children gets the warning with a count: 1 reads "1 item", 3 reads "3
  // items". An empty folder gets the short question.
  if (isFolder && held > 0)
    text = plat::wformat(L"Are you sure you wish to remove a NON-empty folder?\nThe folder \"%s\" holds %u item%s; "
                         L"they go with it.",
                         name.c_str(), static_cast<unsigned>(held), held == 1 ? L"" : L"s");
  else
    text = plat::wformat(L"Are you sure you wish to remove %s \"%s\"?", isFolder ? L"the folder" : L"the item",
                         name.c_str());
  return asker.Ask(name, text, AskButtons::YesNoCancel, AskIcon::Question) == AskAnswer::Yes;
}

bool RefuseSiblingName(Asker& asker, const QevmsgField& node, const std::wstring& name) {
  if (!node.HasParent()) return false;
  const QevmsgField parent = node.GetParent();
  const QevmsgDesc& siblings = parent.r_Desc();
  for (std::uint32_t i = 0; i < siblings.GetCount(); ++i) {
    const QevmsgField other = siblings.GetAt(i);
    // Skipping the node itself lets a rename change only the letter case, "data" to "Data", which
    // would otherwise match its own old name.
    if (other.IsSame(node) || !other.c_name() || !plat::iequals(other.c_name(), name)) continue;
    asker.Ask(name,
              plat::wformat(L"An item named \"%s\" is already in this folder\nChoose another name", name.c_str()),
              AskButtons::OK, AskIcon::Warning);
    return true;
  }
  return false;
}

}  // namespace wsexp

namespace {
double Now() { return plat::ole_now(); }

// Raises the pending refusal of an item that would nest too deep, with what the user can do.
[[noreturn]] void RaiseTooDeep() {
  Zypevent* e = Zypevent::GetZypevent();
  if (!e) Zypevent::ThrowZypevent();
  e->Advice(L"Make the folder higher up the tree")->Throw();
  throw e;  // not reached
}
}  // namespace

CWSExplorerCore::CWSExplorerCore(Asker& asker, const wchar_t* paneName) : m_asker(asker), m_paneName(paneName) {}

CWSExplorerCore::~CWSExplorerCore() {
  // a derived pane closes its own store first; this covers the base's
  if (m_store) CloseStore();
}

void CWSExplorerCore::CloseStore() {
  ZypmsgMgr* store = m_store;
  if (!store) return;
  // The guard keeps a failed save from stopping the close, so the store is released either way.
  if (!m_doNotSave && SavesAtClose()) Zypevent_Guard(L"CWSExplorerView::~CWSExplorerView", [&] { SaveAttachmentMgr(); });
  WorkspaceDocument* owner = m_owner;
  // Cleared before the store is deleted, so the pane is not left with a dangling pointer and a
  // second CloseStore returns at once.
  m_store = nullptr;
  m_owner = nullptr;
  m_regs.clear();
  // Close deletes the store when the owner lists it. Without an owner, or when the store is not
  // listed, the pane deletes it itself; testing the result prevents a double delete.
  if (!owner || !owner->attachments.Close(store)) delete store;
}

void CWSExplorerCore::SaveAttachmentMgr() {
  ZypmsgMgr* s = Store();
  // an unchanged store keeps its file's bytes and time
  std::error_code ec;
  // An unchanged store is still written when its file has disappeared.
  if (s && !s->IsModified() && std::filesystem::exists(plat::to_utf8(s->GetFilename()), ec)) return;
  if (s && !s->Save()) {
    if (Zypevent* e = Zypevent::GetZypevent()) e->Module_(L"CWSExplorerView::SaveAttachmentMgr")->Throw();
    Zypevent::ThrowZypevent();
  }
}

void CWSExplorerCore::AssertValidStore() const {
  ZypmsgMgr* s = Store();
  if (s && !s->AssertValid()) {
    Zypevent* e = Zypevent::GetZypevent();
    if (!e) e = Zypevent::MakeEvent(Zypevent::kError)->Message(L"The store failed its self-check");
    e->Module_(L"CWSExplorerView::OnFileWSpaceAssertValid")->Throw();
  }
}

QevmsgField CWSExplorerCore::NodeAt(std::uint64_t pos) const {
  ZypmsgMgr* s = Store();
  // Positions come from tree items and messages and can outlive their node, so IsField is asked
  // before the position is turned into an object. Position 0 means none. Callers test the result
  // with IsField.
  if (!s || !pos || !s->IsField(pos)) return QevmsgField();
  return QevmsgField(s->Zypos2Object(pos));
}

bool CWSExplorerCore::IsFolderItem(std::uint64_t pos, bool isRoot) const {
  if (isRoot) return false;
  QevmsgField n = NodeAt(pos);
  return n.IsField() && n.HasParent() && n.r_Attr().Exists(L"$Folder");
}

bool CWSExplorerCore::IsNonFolderItem(std::uint64_t pos, bool isRoot, bool none) const {
  if (none) return true;
  if (isRoot) return false;
  return !IsFolderItem(pos, isRoot);
}

int CWSExplorerCore::ItemImage(std::uint64_t pos, bool expanded) const {
  QevmsgField n = NodeAt(pos);
  if (!n.IsField()) return 7;
  const QevmsgAttr& a = n.r_Attr();
  // The first mark found decides: a node with both $DataSet and $Folder shows 7, not 1 or 2. A
  // node that is gone also gets 7.
  if (a.Exists(L"$DataSet")) return 7;
  if (a.Exists(L"$Folder")) return expanded ? 2 : 1;
  if (a.Exists(L"$ShadeSet")) return 8;
  if (a.Exists(L"$Root")) return 0;
  return 7;
}

std::wstring CWSExplorerCore::NewFolderName(const QevmsgField& node) {
  if (!node.Exists(L"Folder")) return L"Folder";
  // Fills the first gap: with "Folder", "Folder(0)" and "Folder(2)" present, i = 1 gives
  // "Folder(1)".
  for (int i = 0; i <= 8; ++i) {
    const std::wstring name = plat::wformat(L"Folder(%i)", i);
    if (!node.Exists(name.c_str())) return name;
  }
  return L"";
}

std::uint64_t CWSExplorerCore::NewFolder(std::uint64_t pos, bool isRoot) {
  ZypmsgMgr* s = Store();
  if (!s) return 0;
  QevmsgField node = isRoot ? QevmsgField(*s) : NodeAt(pos);
  if (!node.IsField() || !(isRoot || IsFolderItem(pos, false))) return 0;
  const std::wstring name = NewFolderName(node);
  if (name.empty()) return 0;
  // the folder and its mark go in together or not at all
  if (!Qevmsg_HasRoomBelow(node, 2, name.c_str(), L"CWSExplorerView::OnNewFolder")) RaiseTooDeep();
  // Room was checked for two levels, the folder and the mark below it. Checking only the folder
  // could leave one without $Folder when the mark is refused, and IsFolderItem would not recognise
  // it.
  QevmsgField folder = node.r_Desc().PushBack(name.c_str());
  if (!folder.IsField()) Zypevent::ThrowZypevent();
  folder.r_Attr().DeclareItem(L"$Folder");
  s->TriggerINSERT(node);
  return folder.GetZypos();
}

bool CWSExplorerCore::Rename(std::uint64_t pos, const std::wstring& text) {
  if (text.empty() || !Qevmsg_IsValidItemname(text.c_str())) return false;
  QevmsgField n = NodeAt(pos);
  if (n.IsField() && wsexp::RefuseSiblingName(m_asker, n, text)) return false;
  if (n.IsField()) {
    n.c_name(text.c_str(), 0);
    Store()->SetModified();
  }
  return true;
}

bool CWSExplorerCore::RemoveFolder(std::uint64_t pos, bool isRoot) {
  if (!IsFolderItem(pos, isRoot)) return false;
  QevmsgField n = NodeAt(pos);
  if (!wsexp::ConfirmRemoval(m_asker, n, true)) return false;
  if (m_bold && !Store()->IsField(m_bold)) m_bold = 0;
  n.Drop();
  return true;
}

void CWSExplorerCore::RemoveItem(std::uint64_t pos) {
  QevmsgField n = NodeAt(pos);
  // Asks the user nothing; the parent test keeps the store's root from being dropped.
  if (n.IsField() && n.HasParent()) n.Drop();
}

bool CWSExplorerCore::IsCommandEnabled(UINT id, std::uint64_t selected, bool selectedIsRoot, bool hasSelection) const {
  ZypmsgMgr* s = Store();
  switch (id) {
    case wsexp::ID_FILE_WSPACE_SAVE: return s && s->IsModified();
    // Defragment is off while the active tab's item belongs to this store.
    case wsexp::ID_FILE_WSPACE_DEFRAG: return s && !m_bold;
    case wsexp::ID_FILE_WSPACE_CHECK: return s != nullptr;
    case wsexp::ID_NEW_FOLDER: return hasSelection && s && (selectedIsRoot || IsFolderItem(selected, false));
    case wsexp::ID_REMOVE_FOLDER: return hasSelection && IsFolderItem(selected, selectedIsRoot);
    case wsexp::ID_RENAME: return true;
    default: return true;
  }
}

bool CWSExplorerCore::SetSortOption(UINT id) {
  // An option already in force answers false as well: starting from 145, choosing 146 gives true,
  // 146 again gives false, and 149 is out of range.
  if (id < wsexp::ID_SORT_TYPES || id > wsexp::ID_SORT_ACCESS || id == m_sort) return false;
  m_sort = id;
  return true;
}

std::wstring CWSExplorerCore::FolderName(std::uint64_t pos, bool isRoot) const {
  if (!IsFolderItem(pos, isRoot)) return {};
  const QevmsgField n = NodeAt(pos);
  return n.c_name() ? n.c_name() : L"";
}

void CWSExplorerCore::DeclareFilename() {
  if (ZypmsgMgr* s = Store()) s->r_Attr().DeclareItem(L"Filename", QevmsgData(m_path));
}

// --- the event-set service ---------------------------------------------------------------------

CWSExplorerCore::EventsetEditor& CWSExplorerCore::EventsetEditorHook() {
  static EventsetEditor hook;
  return hook;
}

namespace {
QevmsgField Item(const QevmsgField& data, const wchar_t* name) {
  // The data is searched directly first and its attributes second, so the direct match wins when
  // both carry the name. A missing name gives a void field, which Text turns into an empty string.
  QevmsgObject o = data.SelectObject(name);
  if (o.IsField()) return QevmsgField(o);
  return QevmsgField(QevmsgField(data).r_Attr().SelectObject(name));
}
std::wstring Text(const QevmsgField& data, const wchar_t* name) {
  QevmsgField f = Item(data, name);
  return f.IsField() && f.c_wstr() ? f.c_wstr() : L"";
}
}  // namespace

namespace {
// A set kept in a page file of its own holds no events until it is read back.
QevmsgField ReadBack(ZypmsgMgr& store, QevmsgField set) {
  if (!(store.PageState(set, 0, 0) & kZypPageLoaded)) store.PageIn(set.GetZypos());
  return set;
}
}  // namespace

QevmsgField CWSExplorerCore::EventSet(const QevmsgField& data) const {
  ZypmsgMgr* s = Store();
  const std::wstring path = Text(data, L"EventsPath");
  if (!s || path.empty()) return QevmsgField();
  QevmsgObject o = s->RootPath2Object(path.c_str());
  return o.IsField() ? ReadBack(*s, QevmsgField(o)) : QevmsgField();
}

// One registration is kept per sink: sink 7 registering for set A and then for set B ends with a
// single entry, for B. The refresh at the end serves the other registrations too.
int CWSExplorerCore::On_WSEventsReg(const QevmsgField& data) {
  if (!EventSet(data).IsField()) return 0;
  const std::uint32_t sink = Item(data, L"SinkID").c_uint();
  auto it = m_regs.begin();
  while (it != m_regs.end() && it->sinkId != sink) ++it;
  WSExplorerSrvCntRegs& r = it != m_regs.end() ? *it : m_regs.emplace_back();
  // Reset first, so a wildcard, wParam or lParam left out of the new message does not linger from
  // the earlier one.
  r = WSExplorerSrvCntRegs{};
  r.sinkId = sink;
  r.code = Item(data, L"ZypsysID").c_uint();
  r.eventsPath = Text(data, L"EventsPath");
  if (Item(data, L"WildcardEvents").IsField()) r.wildcard = Text(data, L"WildcardEvents");
  if (QevmsgField w = Item(data, L"wParam"); w.IsField()) r.wParam = w.c_data().c_uint64();
  if (QevmsgField l = Item(data, L"lParam"); l.IsField()) r.lParam = l.c_data().c_int64();
  RefreshEventRegistrations();
  return 1;
}

void CWSExplorerCore::RefreshEventRegistrations() {
  ZypmsgMgr* s = Store();
  for (auto it = m_regs.begin(); it != m_regs.end();) {
    // Sinks that no longer exist are dropped even when no store is attached; without m_valid none
    // is dropped.
    if (m_valid && !m_valid(it->sinkId)) {
      it = m_regs.erase(it);
      continue;
    }
    WSExplorerSrvCntRegs& r = *it++;
    if (!s) continue;
    QevmsgObject o = s->RootPath2Object(r.eventsPath.c_str());
    if (!o.IsField()) continue;
    QevmsgField set = ReadBack(*s, QevmsgField(o));
    std::fprintf(stdout, "--------------RefreshEventRegistrations-------------\n");
    set.Print(stdout, 0, 1);
    if (!set.r_Attr().Exists(L"$EventSet")) continue;
    // The $REFRESH record is posted before the event records, so a sink can tell where a new list
    // begins.
    QevmsgField refresh(L"$REFRESH");
    refresh.r_Attr().DeclareItem(L"$REFRESH", QevmsgData(std::int32_t{0}));
    if (m_post) m_post(r.sinkId, r.code, refresh, r.wParam, r.lParam);
    QevmsgDesc& items = set.r_Desc();
    for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
      QevmsgField item = items.GetAt(i);
      // An event whose data is not yet a double is stamped with the present time in the store
      // itself, which marks the store modified. Later refreshes find the double and leave it
      // alone.
      if (item.c_type() != hvx::kDouble) {
        item.SetData(QevmsgData(Now()));
        s->SetModified();
      }
      // Additions go to the clone, so the set's Description and WebRef and the position are sent
      // without being stored in the event.
      QevmsgField copy = item.Clone();
      for (const wchar_t* name : {L"Description", L"WebRef"}) {
        QevmsgObject a = set.r_Attr().SelectObject(name);
        if (a.IsField()) copy.r_Attr().DeclareItem(name, QevmsgField(a).c_data(), 1);
      }
      // the markup names this event by its position when it asks for a delete
      copy.r_Attr().DeclareItem(L"EventPos", QevmsgData(item.GetZypos()), 1);
      if (m_post) m_post(r.sinkId, r.code, copy, r.wParam, r.lParam);
    }
    r.refreshed = Now();
  }
}

int CWSExplorerCore::On_WSEventsEdit(const QevmsgField& data) {
  QevmsgField set = EventSet(data);
  if (!set.IsField()) return 0;
  QevmsgField parent = set.GetParent();
  // Without a registered editor the refresh still runs and the answer is still 1.
  if (EventsetEditorHook()) EventsetEditorHook()(*this, parent, set);
  RefreshEventRegistrations();
  return 1;
}

int CWSExplorerCore::On_WSEventsDelete(const QevmsgField& data) {
  QevmsgField set = EventSet(data);
  if (!set.IsField()) return 0;
  const std::wstring name = Text(data, L"EventId");
  QevmsgField pos = Item(data, L"EventPos");
  if (pos.IsField()) {
    // one event: tags need not be unique
    QevmsgField n = NodeAt(pos.c_data().c_uint64());
    // A stale position may now belong to another node, so the node has to be a child of this set
    // with the given name. Otherwise nothing is dropped, and the refresh still sends the current
    // list.
    if (n.IsField() && n.GetParent().IsSame(set) && plat::iequals(n.c_name(), name)) {
      n.Drop();
      Store()->SetModified();
    }
  } else {
    // Repeats because several events can share a name. The break ends the loop if Delete removes
    // nothing while Exists still finds the name.
    while (set.r_Desc().Exists(name.c_str()))
      if (set.r_Desc().Delete(name.c_str()) <= 0) break;
    Store()->SetModified();
  }
  RefreshEventRegistrations();
  return 1;
}
