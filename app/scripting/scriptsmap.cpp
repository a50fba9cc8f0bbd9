#include "app/scripting/scriptsmap.h"

#include <cwctype>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/shell/tavrinapp.h"
#include "app/shell/treefiles.h"
#include "halvex/event.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"
#include "uicontrols/files/filehelpers.h"

namespace fs = std::filesystem;

namespace wsadv {

const std::vector<MenuEntry>& ScriptsMapMenu() {
  static const std::vector<MenuEntry> menu = {
      {0, ID_RELEASE, L"Release from Workspace"},
      {0, ID_CONFIGURE, L"Configure..."},
      {0, ID_SAVE, L"&Save"},
      {0, 0, nullptr},
      {0, ID_DEFRAG, L"Defragment"},
      {0, ID_ASSERT_VALID, L"Assert Valid"},
      {0, 0, nullptr},
      {0, ID_MAP_EXPERTS, L"Map Python Experts..."},
      {0, ID_ROOT_PROPERTIES, L"Properties"},
      {1, ID_CONFIGURE_MAP, L"Configure Map..."},
      {1, ID_REMOVE_MAP, L"Remove Map"},
      {1, ID_RENAME, L"Rename"},
      {1, ID_REFRESH, L"Refresh\tDble Left Click"},
      {1, ID_MAP_PROPERTIES, L"Properties"},
      {2, ID_EDIT_CUT, L"Cut"},
      {2, ID_EDIT_COPY, L"Copy"},
      {2, ID_EDIT_PASTE, L"Paste"},
      {2, ID_NEW_FOLDER, L"New Folder"},
      {2, ID_RENAME, L"Rename"},
      {2, ID_REFRESH, L"Refresh\tDble Left Click"},
      {2, ID_FOLDER_PROPERTIES, L"Properties"},
      {3, ID_RUN_LOCAL, L"Run as LOCAL Script\tDble Left Click"},
      {3, ID_VIEW_SCRIPT, L"View Script"},
      {3, ID_RUN_GLOBAL, L"Run as GLOBAL Script"},
      {3, ID_SET_SCAN, L"Set Scan Script"},
      {3, ID_EDIT_COPY, L"Copy"},
      {3, ID_RENAME, L"Rename"},
      {3, ID_REMOVE_SCRIPT, L"Delete Script File"},
      {3, ID_SCRIPT_PROPERTIES, L"Properties"},
      {4, ID_RELEASE, L"Release from Workspace"},
      {4, ID_ROOT_PROPERTIES, L"Properties"},
  };
  return menu;
}

int PopupFor(ItemKind kind) {
  switch (kind) {
    case ItemKind::None: return 4;
    case ItemKind::Root: return 0;
    case ItemKind::Map: return 1;
    case ItemKind::Folder: return 2;
    case ItemKind::Script: return 3;
    default: return 6;
  }
}

const std::vector<MenuEntry>& SortMenu() {
  static const std::vector<MenuEntry> menu = {{4, ID_SORT_ALPHA, L"&Sort Alphabetically"},
                                              {4, ID_SORT_ACCESS, L"Sort by Acc&ess"},
                                              {4, ID_SORT_FOLDERS, L"Group &Folders"},
                                              {4, ID_SORT_TYPES, L"Group T&ypes"}};
  return menu;
}

bool HasSortMenu(int popup) { return popup == 0 || popup == 2; }

std::wstring SizeText(std::uint64_t bytes) {
  if (bytes >= 1000000000ull) return plat::wformat(L"%.3f Gbytes", static_cast<double>(bytes) / 1e9);
  if (bytes >= 1000000ull) return plat::wformat(L"%.3f Mbytes", static_cast<double>(bytes) / 1e6);
  return plat::wformat(L"%llu bytes", static_cast<unsigned long long>(bytes));
}

char ScriptKind(const std::wstring& name) {
  if (Wildcard(L"*.pyw", name.c_str())) return 'w';
  if (Wildcard(L"*.pya", name.c_str())) return 'a';
  if (Wildcard(L"*.pys", name.c_str())) return 's';
  return 0;
}

bool IsSafeFileLabel(const std::wstring& label) {
  if (label.empty() || label == L"." || label == L".." || label[0] == L'.') return false;
  for (wchar_t c : label)
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace wsadv

namespace {

using wsadv::ItemKind;

Zypevent* Error(const wchar_t* module) { return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module); }

std::wstring TextOf(const QevmsgField& f) { return f.IsField() && f.c_wstr() ? f.c_wstr() : L""; }

std::wstring AttrText(const QevmsgField& node, const wchar_t* name) {
  QevmsgObject o = QevmsgField(node).r_Attr().SelectObject(name);
  return o.IsField() ? TextOf(QevmsgField(o)) : L"";
}

int AttrInt(const QevmsgField& node, const wchar_t* name) {
  QevmsgObject o = QevmsgField(node).r_Attr().SelectObject(name);
  return o.IsField() ? QevmsgField(o).c_int() : 0;
}

fs::path PathOf(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }
std::wstring WPath(const fs::path& p) { return plat::from_utf8(p.string()); }

// One script or sub-folder of a mapped folder, as the map lists it.
struct Listed {
  std::wstring name, full;
  bool folder = false;
};

// The scripts and sub-folders of a folder in the order the disk gives them (byNode: without names
// over 62 characters).
std::vector<Listed> ListFolder(const fs::path& where, bool byNode) {
  std::vector<Listed> out;
  CEnumFilesinFolder files(WPath(where).c_str());
  while (files.GetNextFile()) {
    const DWORD attr = files.GetFindData().dwFileAttributes;
    if (attr != FILE_ATTRIBUTE_NORMAL && attr != 0x20 && attr != FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring name = files.GetFilename();
    if (name == L"." || name == L"..") continue;
    if (byNode && name.size() > 62) continue;
    const bool folder = attr == FILE_ATTRIBUTE_DIRECTORY;
    if (folder || wsadv::ScriptKind(name)) out.push_back({name, WPath(where / PathOf(name)), folder});
  }
  return out;
}

constexpr std::uint32_t kDefaultSort = 17;

}  // namespace

CWSEAdvisorView::CWSEAdvisorView(Asker& asker, WorkspaceDocument& workspace)
    : CWSFileAttachCore(asker, workspace, AttachKind::Advisor) {
  onRestoreOpened = [this](ZypmsgMgr& s) {
    s.RegisterPaging([this](std::uint64_t pos) { return RefreshFolder(pos, true); }, nullptr);
  };
}

CWSEAdvisorView::~CWSEAdvisorView() {
  if (ZypmsgMgr* s = Store()) s->ClearPaging();
  CloseStore();
}

void CWSEAdvisorView::NewMgr(const std::wstring& path) {
  const wchar_t* module = L"CWSEAdvisorView::NewWSAdvisorMgr";
  if (Store())
    Error(module)
        ->Message(L"Previously opened Python Scripts map exists")
        ->SetFParam(L"lpszFilename", QevmsgData(path))
        ->Throw();
  if (FindCustomState(AttachKind::Advisor, path))
    Error(module)->Message(L"Python Scripts map previously opened")->SetFParam(L"lpszFilename", QevmsgData(path))->Throw();
  CWSFileAttachCore::NewMgr(path);
  AfterAttach();
}

void CWSEAdvisorView::OpenMgr(const std::wstring& path) {
  const wchar_t* module = L"CWSEAdvisorView::OpenWSAdvisorMgr";
  if (Store())
    Error(module)
        ->Message(L"Previously opened Python Scripts Map exists")
        ->SetFParam(L"lpszFilename", QevmsgData(path))
        ->Throw();
  if (FindCustomState(AttachKind::Advisor, path))
    Error(module)->Message(L"Python Scripts map previously opened")->SetFParam(L"lpszFilename", QevmsgData(path))->Throw();
  {
    // only a scripts map is taken: any other file would be rewritten as one at the next save
    std::unique_ptr<ZypmsgMgr> s(OpenTreeFile(path, &m_asker));
    if (!s) Zypevent::ThrowZypevent();
    RequireTreeFileKind(*s, L"$WSAdvisors", path, module, L"Invalid or corrupted Python Scripts map file");
  }
  CWSFileAttachCore::OpenMgr(path);
  DeclareFilename();
  AfterAttach();
}

void CWSEAdvisorView::RestoreMgr(const std::wstring& path) {
  CWSFileAttachCore::RestoreMgr(path);
  RebuildFromDisk();
}

void CWSEAdvisorView::AfterAttach() {
  if (ZypmsgMgr* s = Store()) s->RegisterPaging([this](std::uint64_t pos) { return RefreshFolder(pos, true); }, nullptr);
  RebuildFromDisk();
}

std::wstring CWSEAdvisorView::Caption() const {
  if (!Store()) return IdleCaption();
  return L"Python Scripts Map Explorer - " + WPath(PathOf(AttachmentPath()).filename());
}

QevmsgField CWSEAdvisorView::Node(std::uint64_t pos, bool isRoot) const {
  ZypmsgMgr* s = Store();
  if (!s) return QevmsgField();
  if (isRoot) return QevmsgField(*s);
  return NodeAt(pos);
}

void CWSEAdvisorView::RebuildFromDisk() {
  ZypmsgMgr* s = Store();
  if (!s) return;
  QevmsgField root(*s);
  if (!root.r_Attr().Exists(L"$WSAdvisors") || !root.GetZypos())
    Error(L"CWSEAdvisorView::RefreshView")
        ->Message(L"%s", AttachmentPath().c_str())
        ->Message(L"Cannot isolate Python Scripts map entry point in nominated file")
        ->Throw();
  root.r_Attr().Delete(L"$WSFolio");
  QevmsgDesc& children = root.r_Desc();
  // A map entry that already lists its folder as it is on disk is left alone: emptied and listed
  // again it would hold the same, under new positions, and the map would be saved at every close.
  std::vector<bool> current(children.GetCount(), false);
  for (std::uint32_t i = 0; i < children.GetCount(); ++i) {
    QevmsgField child = children.GetAt(i);
    if (!child.r_Attr().Exists(L"$EAMap")) continue;
    current[i] = ListsAsOnDisk(child);
    if (!current[i]) child.r_Desc().Truncate(0);
  }
  root.r_Attr().Delete(L"Restarts");
  for (std::uint32_t i = 0; i < children.GetCount(); ++i)
    if (!current[i]) RefreshFolder(children.GetAt(i).GetZypos(), true);
}

bool CWSEAdvisorView::ListsAsOnDisk(const QevmsgField& entry) const {
  const fs::path where = DirectoryOf(entry);
  std::error_code ec;
  if (where.empty() || !fs::is_directory(where, ec)) return false;
  fs::directory_iterator probe(where, ec);
  if (ec) return false;  // the refresh reports it
  const std::vector<Listed> files = ListFolder(where, true);
  const QevmsgDesc& items = entry.r_Desc();
  if (items.GetCount() != files.size()) return false;
  for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
    const QevmsgField item = items.GetAt(i);
    const Listed& l = files[i];
    if (l.name != item.c_name() || TextOf(item) != l.full || item.r_Desc().GetCount() != 0) return false;
    const QevmsgAttr& attrs = item.r_Attr();
    if (attrs.GetCount() != 1) return false;
    const QevmsgField kind = attrs.GetAt(0);
    if (std::wstring(kind.c_name()) != (l.folder ? L"$Folder" : L"$Script") || kind.c_type() != hvx::kInt32 || kind.c_int() != 1)
      return false;
  }
  return true;
}

fs::path CWSEAdvisorView::DirectoryOf(const QevmsgField& node) const {
  std::wstring dir = AttrText(node, L"MappeDirectory");
  if (dir.empty() && node.r_Attr().Exists(L"$Folder")) dir = TextOf(node);
  dir = CFile_PreprocessPath(dir.c_str());
  if (dir.empty()) return {};
  fs::path where = PathOf(dir);
  if (where.is_relative()) where = PathOf(AttachmentPath()).parent_path() / where;
  return where;
}

namespace {
// Whether `inner` is `outer` or lies below it (both without links or dots).
bool Within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  for (auto i = inner.begin(); o != outer.end(); ++i, ++o)
    if (i == inner.end() || *i != *o) return false;
  return true;
}
}  // namespace

fs::path CWSEAdvisorView::ListedPath(const QevmsgField& item, bool container, const wchar_t* module) const {
  // A map file comes from anywhere: the path its item holds decides nothing until the map's own
  // entries and the disk agree with it.
  auto refuse = [&](const std::wstring& what) {
    Error(module)
        ->Message(L"%s", what.c_str())
        ->Message(L"The file is not inside a folder this scripts map maps")
        ->Advice(L"Nothing was changed")
        ->Throw();
  };
  std::vector<std::wstring> names;
  QevmsgField entry = item;
  while (entry.IsField() && entry.HasParent() && entry.GetParent().HasParent()) {
    names.push_back(entry.c_name());
    entry.Seat(entry.GetParent());
  }
  const std::wstring shown = TextOf(item).empty() ? std::wstring(item.c_name()) : TextOf(item);
  if (!entry.IsField() || !entry.HasParent() || !entry.r_Attr().Exists(L"$EAMap")) refuse(shown);
  const fs::path mapped = DirectoryOf(entry);
  if (mapped.empty()) refuse(shown);
  fs::path path = mapped;
  for (auto n = names.rbegin(); n != names.rend(); ++n) {
    if (n->empty() || *n == L"." || *n == L".." || n->find_first_of(L"/\\") != std::wstring::npos) refuse(shown);
    path /= PathOf(*n);
  }
  if (!names.empty() && PathOf(TextOf(item)).lexically_normal() != path.lexically_normal()) refuse(shown);
  std::error_code ec;
  const fs::path realMapped = fs::weakly_canonical(mapped, ec);
  const fs::path realHolder = fs::weakly_canonical(container ? path : path.parent_path(), ec);
  if (ec || !Within(realHolder, realMapped)) refuse(shown);
  return path;
}

int CWSEAdvisorView::RefreshFolder(std::uint64_t pos, bool byNode, std::vector<std::uint64_t>* removed) {
  int result = 0;
  Zypevent_Guard(L"CWSEAdvisorView::RefreshFolder", [&] {
    QevmsgField node = NodeAt(pos);
    if (!node.IsField()) return;
    const fs::path where = DirectoryOf(node);
    if (where.empty()) return;
    std::error_code ec;
    if (!fs::is_directory(where, ec)) return;
    QevmsgDesc& children = node.r_Desc();
    for (std::uint32_t i = 0; i < children.GetCount(); ++i) {
      QevmsgField c = children.GetAt(i);
      if (c.r_Attr().Exists(L"$Folder")) c.r_Attr().DeclareItem(L"$Folder", QevmsgData(std::int32_t{0}), 1);
      if (c.r_Attr().Exists(L"$Script")) c.r_Attr().DeclareItem(L"$Script", QevmsgData(std::int32_t{0}), 1);
    }
    {
      // the listing must start, or the whole folder is abandoned with this pane's own words
      fs::directory_iterator probe(where, ec);
      if (ec)
        Error(L"CWSEAdvisorView::RefreshFolder")
            ->Message(L"[%s] directory access failure", WPath(where).c_str())
            ->Advice(L"Mapped file sequences abandoned")
            ->Throw();
    }
    for (const Listed& l : ListFolder(where, byNode)) {
      QevmsgField f = children.DeclareItem(l.name.c_str());
      f.SetData(QevmsgData(l.full));
      f.r_Attr().DeclareItem(l.folder ? L"$Folder" : L"$Script", QevmsgData(std::int32_t{1}), 1);
    }
    for (std::uint32_t i = children.GetCount(); i-- > 0;) {
      QevmsgField c = children.GetAt(i);
      if (AttrInt(c, L"$Folder") == 0 && AttrInt(c, L"$Script") == 0) {
        if (removed) removed->push_back(c.GetZypos());
        c.Drop();
      }
    }
    result = 1;
  });
  return result;
}

ItemKind CWSEAdvisorView::KindOf(std::uint64_t pos, bool isRoot) const {
  if (!Store()) return ItemKind::None;
  if (isRoot) return ItemKind::Root;
  QevmsgField n = NodeAt(pos);
  if (!n.IsField()) return ItemKind::None;
  if (!n.HasParent()) return ItemKind::Root;
  const QevmsgAttr& a = n.r_Attr();
  if (a.Exists(L"$EAMap")) return ItemKind::Map;
  if (a.Exists(L"$Folder")) return ItemKind::Folder;
  if (a.Exists(L"$Script")) return ItemKind::Script;
  return ItemKind::Other;
}

int CWSEAdvisorView::ImageOf(std::uint64_t pos, bool isRoot, bool expanded) const {
  QevmsgField n = Node(pos, isRoot);
  if (!n.IsField()) return 7;
  const QevmsgAttr& a = n.r_Attr();
  if (a.Exists(L"$DataSet")) return 7;
  if (a.Exists(L"$ShadeSet") || a.Exists(L"$EventSet") || a.Exists(L"$TimeSet") || a.Exists(L"$TradeSet")) return 8;
  if (a.Exists(L"$Root")) return 0;
  if (a.Exists(L"$Folder")) return expanded ? 2 : 1;
  return 7;
}

bool CWSEAdvisorView::IsEAMapItem(std::uint64_t pos) const { return KindOf(pos, false) == ItemKind::Map; }

bool CWSEAdvisorView::IsScriptItem(std::uint64_t pos, const wchar_t* wildcard) const {
  if (KindOf(pos, false) != ItemKind::Script) return false;
  if (!wildcard || !*wildcard) return true;
  return Wildcard(wildcard, NodeAt(pos).c_name());
}

namespace wsadv {
namespace {

// What the enable rules read of the pane and its selection.
struct GateState {
  bool store = false, modified = false, bold = false;
  ItemKind kind = ItemKind::None;
  char script = 0;
  Env env;
};

// The enable rule of a command the pane handles; none for a command it does not handle (Cut
// among them: a script is copied, never moved).
std::optional<bool> EnableRule(UINT id, const GateState& g) {
  const ItemKind kind = g.kind;
  const Env& env = g.env;
  const char script = g.script;
  const bool folderish = kind == ItemKind::Root || kind == ItemKind::Map || kind == ItemKind::Folder;
  switch (id) {
    case ID_RELEASE: return true;
    case ID_CONFIGURE:
    case ID_MAP_EXPERTS:
    case ID_ROOT_PROPERTIES: return g.store;
    case ID_SAVE: return g.store && g.modified;
    case ID_CONFIGURE_MAP:
    case ID_REMOVE_MAP:
    case ID_MAP_PROPERTIES: return kind == ItemKind::Map;
    case ID_REFRESH: return folderish;
    case ID_EDIT_COPY: return kind == ItemKind::Script && env.clipboardFormat;
    case ID_EDIT_PASTE: return folderish && env.clipboardData;
    case ID_NEW_FOLDER: return folderish;
    case ID_RENAME: return kind == ItemKind::Script || kind == ItemKind::Folder || kind == ItemKind::Map;
    case ID_RUN_LOCAL:
    case ID_RUN_GLOBAL: return (script == 'a' || script == 'w') && env.chartTabActive && !env.elevated;
    case ID_VIEW_SCRIPT:
    case ID_REMOVE_SCRIPT:
    case ID_SCRIPT_PROPERTIES: return kind == ItemKind::Script;
    case ID_FOLDER_PROPERTIES: return kind == ItemKind::Folder;
    case ID_SET_SCAN: return script == 's' || script == 'w';
    case ID_SORT_TYPES:
    case ID_SORT_ALPHA:
    case ID_SORT_FOLDERS:
    case ID_SORT_ACCESS: return folderish;
    case ID_DEFRAG: return g.store && !g.bold;
    case ID_ASSERT_VALID: return g.store;
    default: return std::nullopt;
  }
}

}  // namespace

bool Handles(UINT id) { return EnableRule(id, {}).has_value(); }

cmdreg::ExplorerTable CommandTable() {
  static const wchar_t* const names[] = {L"Root(0)", L"Map(1)", L"Folder(2)", L"Script(3)", L"Vacant(4)"};
  auto entries = [] {
    std::vector<cmdreg::ExplorerEntry> out;
    for (const MenuEntry& e : ScriptsMapMenu()) {
      std::wstring popup = e.popup >= 0 && e.popup < 5 ? names[e.popup] : L"(" + std::to_wstring(e.popup) + L")";
      out.push_back({std::move(popup), e.id, e.text ? e.text : L"", Handles(e.id) ? cmdreg::Gate::Runs : cmdreg::Gate::None});
    }
    for (int popup = 0; popup < 5; ++popup)
      if (HasSortMenu(popup))
        for (const MenuEntry& e : SortMenu())
          out.push_back({std::wstring(names[popup]) + L"|Sort", e.id, e.text, Handles(e.id) ? cmdreg::Gate::Runs : cmdreg::Gate::None});
    return out;
  };
  return {cmdreg::Scope::ScriptsMap, L"CWSEAdvisorPane", entries};
}

}  // namespace wsadv

bool CWSEAdvisorView::IsCommandEnabled(UINT id, std::uint64_t pos, bool isRoot, bool any,
                                       const wsadv::Env& env) const {
  using namespace wsadv;
  ZypmsgMgr* s = Store();
  GateState g;
  g.store = s != nullptr;
  g.modified = s && s->IsModified();
  g.kind = any ? KindOf(pos, isRoot) : ItemKind::None;
  g.script = g.kind == ItemKind::Script ? ScriptKind(NodeAt(pos).c_name()) : 0;
  g.bold = s && id == ID_DEFRAG && BoldItem();
  g.env = env;
  // the menus' commands the pane does not handle stay disabled
  return EnableRule(id, g).value_or(false);
}

bool CWSEAdvisorView::ConfirmRelease() {
  ZypmsgMgr* s = Store();
  const std::wstring caption = WPath(PathOf(AttachmentPath()).filename());
  if (s && s->IsModified()) {
    const AskAnswer a =
        m_asker.Ask(caption, L"Save Vantelo-Python Scripts map file changes?", AskButtons::YesNoCancel, AskIcon::Question);
    if (a == AskAnswer::Cancel) return false;
    if (a == AskAnswer::Yes) SaveAttachmentMgr();
  }
  return m_asker.Ask(caption,
                     L"Are you sure you wish to remove this Vantelo-Python Scripts map file from the Workspace?\n"
                     L"Certain charts may have data dependencies.\n"
                     L"NOTES: However, it may be re-attached to the Workspace later.",
                     AskButtons::YesNoCancel, AskIcon::Question) == AskAnswer::Yes;
}

bool CWSEAdvisorView::RemoveMap(std::uint64_t pos) {
  if (!IsEAMapItem(pos)) return false;
  QevmsgField n = NodeAt(pos);
  if (n.r_Desc().GetCount() > 0 &&
      m_asker.Ask(n.c_name(), L"Are you sure you wish to remove a NON-empty Python Scripts map?",
                  AskButtons::YesNoCancel, AskIcon::Question) != AskAnswer::Yes)
    return false;
  if (BoldItem() && !Store()->IsField(BoldItem())) SetBoldItem(0);
  n.Drop();
  Store()->SetModified();
  return true;
}

bool CWSEAdvisorView::RenameItem(std::uint64_t pos, bool isRoot, const std::wstring& label) {
  bool done = false;
  Zypevent_Guard(L"CWSEAdvisorView::OnTvnEndLabelEditTree", [&] {
    const ItemKind kind = KindOf(pos, isRoot);
    const bool onDisk = kind == ItemKind::Script || kind == ItemKind::Folder;
    if (label.empty() || kind == ItemKind::None) return;
    // the item-name rule refuses every ".", so a file keeps the file-name rule instead
    if (!onDisk && !Qevmsg_IsValidItemname(label.c_str())) return;
    QevmsgField n = Node(pos, isRoot);
    if (onDisk) {
      // the label names a file in the same directory, nothing else
      if (!wsadv::IsSafeFileLabel(label) || label.size() > 255)
        Error(L"CWSEAdvisorView::OnTvnEndLabelEditTree")->Message(L"Invalid file name %s", label.c_str())->Throw();
      const fs::path from = ListedPath(n, false, L"CWSEAdvisorView::OnTvnEndLabelEditTree");
      const fs::path to = from.parent_path() / PathOf(label);
      std::error_code ec;
      if (fs::exists(fs::symlink_status(to, ec))) ec = std::make_error_code(std::errc::file_exists);
      else
        fs::rename(from, to, ec);
      if (ec)
        Error(L"CWSEAdvisorView::OnTvnEndLabelEditTree")
            ->Message(L"%s rename to %s failed", WPath(from).c_str(), WPath(to).c_str())
            ->Throw();
      // the item names its file by its new path: a later rename or delete acts on that file
      n.SetData(QevmsgData(WPath(to)));
    }
    n.c_name(label.c_str(), 0);
    Store()->SetModified();
    done = true;
  });
  return done;
}

QevmsgField CWSEAdvisorView::CopyField(std::uint64_t pos) const {
  if (!IsScriptItem(pos)) return QevmsgField();
  QevmsgField item = NodeAt(pos);
  QevmsgField field(L"WSscripts");
  field.SetData(QevmsgData(TextOf(item)));
  field.r_Desc().PushBack(item.Clone());
  return field;
}

std::wstring CWSEAdvisorView::PasteFile(std::uint64_t pos, bool isRoot, const QevmsgField& clip) {
  const wchar_t* module = L"CWSEAdvisorView::OnEditPaste";
  const ItemKind kind = KindOf(pos, isRoot);
  if (kind != ItemKind::Root && kind != ItemKind::Map && kind != ItemKind::Folder) return L"";
  const std::wstring source = TextOf(clip);
  QevmsgField target = Node(pos, isRoot);
  const fs::path from = PathOf(source);
  if (source.empty() || kind == ItemKind::Root || !from.has_filename())
    Error(module)->Message(L"Copy Python Experts script file failed")->Message(L"From:%s", source.c_str())->Throw();
  const fs::path dir = ListedPath(target, true, module);
  const std::wstring stem = WPath(from.stem()), ext = WPath(from.extension());
  fs::path dest = dir / from.filename();
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(dest, ec)); ++n) {
    if (n > 9) Error(module)->Message(L"Paste file limit reached")->Message(L"%s", WPath(dest).c_str())->Throw();
    dest = dir / PathOf(plat::wformat(L"%s - Copy(%i)%s", stem.c_str(), n, ext.c_str()));
  }
  if (!fs::copy_file(from, dest, fs::copy_options::none, ec) || ec)
    Error(module)
        ->Message(L"Copy Python Experts script file failed")
        ->Message(L"From:%s", source.c_str())
        ->Message(L"To:%s", WPath(dest).c_str())
        ->Throw();
  return WPath(dest);
}

bool CWSEAdvisorView::RemoveScriptFile(std::uint64_t pos) {
  if (!IsScriptItem(pos)) return false;
  QevmsgField n = NodeAt(pos);
  const std::wstring path = WPath(ListedPath(n, false, L"CWSEAdvisorView::OnItemRemove"));
  if (m_asker.Ask(path,
                  L"Are you sure you wish permanently to remove this script file?\nIt cannot be recovered after deletion",
                  AskButtons::YesNo, AskIcon::Question) != AskAnswer::Yes)
    return false;
  std::error_code ec;
  if (!fs::remove(PathOf(path), ec) || ec)
    Error(L"CWSEAdvisorView::OnItemRemove")->Message(L"Script file deletion failed")->Message(L"%s", path.c_str())->Throw();
  if (BoldItem() == pos) SetBoldItem(0);
  n.Drop();
  Store()->SetModified();
  return true;
}

std::uint64_t CWSEAdvisorView::NewScriptFolder(std::uint64_t pos, bool isRoot) {
  const ItemKind kind = KindOf(pos, isRoot);
  if (kind != ItemKind::Root && kind != ItemKind::Map && kind != ItemKind::Folder) return 0;
  QevmsgField parent = Node(pos, isRoot);
  const std::wstring name = NewFolderName(parent);
  if (name.empty()) return 0;
  // inside a mapped directory the folder is made on disk too, or the next refresh would drop it
  const bool onDisk = !AttrText(parent, L"MappeDirectory").empty() || (kind == ItemKind::Folder && !TextOf(parent).empty());
  std::wstring full;
  if (onDisk) {
    const fs::path p = ListedPath(parent, true, L"CWSEAdvisorView::OnNewFolder") / PathOf(name);
    std::error_code ec;
    fs::create_directory(p, ec);
    if (ec)
      Error(L"CWSEAdvisorView::OnNewFolder")->Message(L"[%s] directory access failure", WPath(p).c_str())->Throw();
    full = WPath(p);
  }
  QevmsgField folder = parent.r_Desc().PushBack(name.c_str(), full.empty() ? QevmsgData(std::uint64_t{0}) : QevmsgData(full));
  folder.r_Attr().DeclareItem(L"$Folder", full.empty() ? QevmsgData(std::uint64_t{0}) : QevmsgData(std::int32_t{1}));
  Store()->TriggerINSERT(parent);
  return folder.GetZypos();
}

std::uint32_t CWSEAdvisorView::PySortOf(const QevmsgField& node) const {
  QevmsgObject o = QevmsgField(node).r_Attr().SelectObject(L"PySort");
  return o.IsField() ? QevmsgField(o).c_uint() : kDefaultSort;
}

std::vector<std::wstring> CWSEAdvisorView::SortGroups(std::uint32_t pySort) {
  std::vector<std::wstring> groups;
  if (pySort & 0x20) groups = {L"$Folder", L"$EAMap"};
  else if (pySort & 0x10) groups = {L"$Folder"};
  else groups = {L"$N0th1ng$"};
  return groups;
}

std::uint32_t CWSEAdvisorView::Sort4Folder(UINT id, std::uint64_t pos, bool isRoot, std::vector<std::wstring>& groups) {
  using namespace wsadv;
  const ItemKind kind = KindOf(pos, isRoot);
  if (kind != ItemKind::Root && kind != ItemKind::Map && kind != ItemKind::Folder)
    Error(L"CWSEAdvisorView::Sort4Folder")->Message(L"Select the scripts map or one of its folders")->Throw();
  if (id == ID_SORT_ALPHA || id == ID_SORT_ACCESS) m_sortCommand = id;
  QevmsgField node = Node(pos, isRoot);
  std::uint32_t v = PySortOf(node);
  switch (id) {
    case ID_SORT_ALPHA: v = (v | 1u) & ~4u; break;
    case ID_SORT_ACCESS: v = (v | 4u) & ~1u; break;
    case ID_SORT_TYPES: v ^= 0x20u; break;
    case ID_SORT_FOLDERS: v ^= 0x10u; break;
    default: break;
  }
  node.r_Attr().DeclareItem(L"PySort", QevmsgData(v), 1);
  Store()->SetModified();
  groups = SortGroups(v);
  return v;
}

bool CWSEAdvisorView::IsSortChecked(UINT id, std::uint64_t pos, bool isRoot) const {
  QevmsgField node = Node(pos, isRoot);
  const std::uint32_t v = node.IsField() ? PySortOf(node) : kDefaultSort;
  switch (id) {
    case wsadv::ID_SORT_ALPHA: return v & 1u;
    case wsadv::ID_SORT_ACCESS: return v & 4u;
    case wsadv::ID_SORT_TYPES: return v & 0x20u;
    case wsadv::ID_SORT_FOLDERS: return v & 0x10u;
    default: return false;
  }
}

wsadv::PropList CWSEAdvisorView::ExplorerProperties() const {
  wsadv::PropList p{L"Python Advisors", L"Python Expert Attachment",
                    L"Created via Attachments Tab >> Expert Scripts Panel >> {New...} button and opened via {Attach...} "
                    L"button",
                    {}};
  ZypmsgMgr* s = Store();
  if (!s) return p;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(PathOf(AttachmentPath()), ec);
  p.rows.push_back({L"Name", s->GetRootname(), L"Name of the Python Experts Explorer"});
  p.rows.push_back({L"Filename", AttachmentPath(),
                    L"Name of the file through which the Python Experts attachment persists and is serialised"});
  p.rows.push_back({L"Size", wsadv::SizeText(ec ? 0 : size), L"Current size of Python Experts data store"});
  QevmsgObject config = QevmsgField(*s).r_Attr().SelectObject(L"Config");
  if (config.IsField()) {
    QevmsgObject d = QevmsgField(config).r_Attr().SelectObject(L"Description");
    if (d.IsField()) p.rows.push_back({L"Description", TextOf(QevmsgField(d)), L"Python Experts attachment description"});
  }
  return p;
}

wsadv::PropList CWSEAdvisorView::MapProperties(std::uint64_t pos) const {
  wsadv::PropList p{L"Python Scripts Map Folder", L"Mapped Python Scripts Folder", L"Created via Root context menu >> Map item",
                    {}};
  QevmsgField n = NodeAt(pos);
  if (!n.IsField()) return p;
  p.rows.push_back({L"Map name", n.c_name(), L"Name allocated to the Python Scripts map"});
  p.rows.push_back({L"Directory name", TextOf(n), L"Name of the mapped directory mapped containing Python Scripts"});
  if (n.r_Attr().Exists(L"Description"))
    p.rows.push_back({L"Description", AttrText(n, L"Description"), L"Mapped Python Scripts folder description"});
  return p;
}

wsadv::PropList CWSEAdvisorView::FolderProperties(std::uint64_t pos) const {
  wsadv::PropList p{L"Python Experts Scripts Folder", L"Python Experts Folder", L"Python Advisor folder properties", {}};
  QevmsgField n = NodeAt(pos);
  if (!n.IsField()) return p;
  p.rows.push_back({L"Name", n.c_name(), L"Name assigned to the directory in the explorer tree"});
  p.rows.push_back({L"Path", TextOf(n), L"Directory path"});
  return p;
}

wsadv::PropList CWSEAdvisorView::ScriptProperties(std::uint64_t pos) const {
  QevmsgField n = NodeAt(pos);
  wsadv::PropList p{L"Python Expert Script File", plat::wformat(L"Python Expert - %s", n.c_name()),
                    L"Python Expert Script properties", {}};
  if (!n.IsField()) return p;
  const std::wstring path = TextOf(n);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(PathOf(path), ec);
  const char kind = wsadv::ScriptKind(n.c_name());
  p.rows.push_back({L"Path", path, L"Full script file path"});
  p.rows.push_back({L"Size", wsadv::SizeText(ec ? 0 : size), L"Current size of Automation script"});
  p.rows.push_back({L"Type", std::wstring(L"Python ") + (kind == 'a' ? L"Advisor" : kind == 's' ? L"Scanner" : L""),
                    L"Script type, from (Python) (Scanner|Advisor)"});
  return p;
}

UINT CWSEAdvisorView::DragFormat(std::uint64_t pos) const {
  if (!IsScriptItem(pos)) return 0;
  switch (wsadv::ScriptKind(NodeAt(pos).c_name())) {
    case 'w': return wsadv::kDragPyw;
    case 'a': return wsadv::kDragPya;
    case 's': return wsadv::kDragPys;
    default: return 0;
  }
}
