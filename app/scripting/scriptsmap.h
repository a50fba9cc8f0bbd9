// The script-map explorer pane without its window: a scripts-map file names directories of the
// disk ("maps"); the pane mirrors each as a tree of sub-directories and script files ("*.pys"
// scanner, "*.pya" advisor, "*.pyw" either), and copies, pastes, renames and deletes script files.
// The map file keeps the map entries and their settings; folders and scripts are re-read from the
// disk at every rebuild.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/commandregistry.h"
#include "platform/messages.h"
#include "app/shell/attachpanes.h"
#include "uicontrols/files/dragitems.h"

namespace wsadv {

// Commands of menu 325 and the pane's toolbar.
constexpr UINT ID_RELEASE = 33197, ID_CONFIGURE = 40400, ID_SAVE = 33251, ID_MAP_EXPERTS = 33242,
               ID_ROOT_PROPERTIES = 40403, ID_CONFIGURE_MAP = 33243, ID_REMOVE_MAP = 33244, ID_REFRESH = 40471,
               ID_MAP_PROPERTIES = 33250, ID_EDIT_CUT = 57635, ID_EDIT_COPY = 57634, ID_EDIT_PASTE = 57637,
               ID_NEW_FOLDER = 32779, ID_RENAME = 33247, ID_FOLDER_PROPERTIES = 32788, ID_RUN_LOCAL = 33245,
               ID_RUN_GLOBAL = 40406, ID_VIEW_SCRIPT = 33248, ID_SET_SCAN = 40413, ID_SCRIPT_PROPERTIES = 33249,
               ID_REMOVE_SCRIPT = 33246, ID_DEFRAG = 40401, ID_ASSERT_VALID = 40402, ID_SORT_TYPES = 145,
               ID_SORT_ALPHA = 146, ID_SORT_FOLDERS = 147, ID_SORT_ACCESS = 148;
// The property lists' sink code.
constexpr std::uint32_t kPropertiesSink = 3057;
// Drag formats of the three script kinds.
constexpr UINT kDragPyw = dragitem::kScriptPyw, kDragPya = dragitem::kScriptPya, kDragPys = dragitem::kScriptPys;

enum class ItemKind { None, Root, Map, Folder, Script, Other };

// The context menu's sub-menus: 0 root, 1 map entry, 2 folder, 3 script, 4 vacant space, 6 other.
struct MenuEntry {
  int popup;
  UINT id;  // 0: a separator
  const wchar_t* text;
};
const std::vector<MenuEntry>& ScriptsMapMenu();
// Whether the pane handles the command (its enable rules know it).
bool Handles(UINT id);
// The pop-ups as the command registry reads them (ScriptsMapMenu, run when Handles).
cmdreg::ExplorerTable CommandTable();
int PopupFor(ItemKind kind);
// The sort button's menu (resource 173, "ScriptsMap"), also the "Sort" sub-menu of the root's and
// a folder's pop-ups.
const std::vector<MenuEntry>& SortMenu();
bool HasSortMenu(int popup);

// "%.3f Gbytes", "%.3f Mbytes", else "%I64u bytes" (store) or "%i bytes" (script file).
std::wstring SizeText(std::uint64_t bytes);

// A property list as the properties pane shows it.
struct PropRow {
  std::wstring name, value, help;
};
struct PropList {
  std::wstring combo, heading, headingHelp;
  std::vector<PropRow> rows;
};

// The state around the pane that the enable rules read.
struct Env {
  bool chartTabActive = false;  // a price or point-and-figure chart tab is active
  bool elevated = false;
  bool clipboardFormat = false;  // "EAdvisorCBFormat" registered
  bool clipboardData = false;    // its data on the clipboard
};

// The script kind of a file name (case-sensitive, as the listing matches): 'w', 'a', 's' or 0.
char ScriptKind(const std::wstring& name);
// A label a file or folder can be renamed to: no separator, not "." or "..", no NUL or control
// character, no leading dot.
bool IsSafeFileLabel(const std::wstring& label);

}  // namespace wsadv

class CWSEAdvisorView : public CWSFileAttachCore {
 public:
  CWSEAdvisorView(Asker& asker, WorkspaceDocument& workspace);
  ~CWSEAdvisorView() override;

  // Attachment life: the map is rebuilt from the disk after each. Open takes only a file marked
  // as a scripts map.
  void NewMgr(const std::wstring& path) override;
  void OpenMgr(const std::wstring& path) override;
  void RestoreMgr(const std::wstring& path) override;
  std::wstring Caption() const override;

  // RefreshView without the tree: raises "Cannot isolate Python Scripts map entry point in
  // nominated file" for a map without a usable root; empties and re-reads every map entry whose
  // items differ from its folder on disk.
  void RebuildFromDisk();
  // Mirrors one directory into the node at the position: 1 done, 0 nothing to mirror or failed
  // (reported). byNode: the page-in and rebuild path, which skips names over 62 characters.
  // removed: the positions of the children that went.
  int RefreshFolder(std::uint64_t pos, bool byNode, std::vector<std::uint64_t>* removed = nullptr);

  wsadv::ItemKind KindOf(std::uint64_t pos, bool isRoot) const;
  bool IsEAMapItem(std::uint64_t pos) const;
  // The tree's image of a node: 0 root, 1 folder (2 expanded), 8 an event, shade, time or trade
  // set, 7 anything else.
  int ImageOf(std::uint64_t pos, bool isRoot, bool expanded) const;
  bool IsScriptItem(std::uint64_t pos, const wchar_t* wildcard = nullptr) const;

  bool IsCommandEnabled(UINT id, std::uint64_t pos, bool isRoot, bool hasSelection, const wsadv::Env& env) const;

  // "Release from Workspace": the two questions; true when the frame is to drop the pane.
  bool ConfirmRelease();
  // 33244: asks for a map with descendants; true when the entry went.
  bool RemoveMap(std::uint64_t pos);
  // Rename of a script or folder moves it on disk first; root and map entries rename the node.
  // False (reported) when refused or the move failed; nothing changed then.
  bool RenameItem(std::uint64_t pos, bool isRoot, const std::wstring& label);
  // 57634: the "WSscripts" field of a script item (void for anything else).
  QevmsgField CopyField(std::uint64_t pos) const;
  // 57637: copies the clipboard's script into the selected folder; the new file's path. Raises.
  std::wstring PasteFile(std::uint64_t pos, bool isRoot, const QevmsgField& clip);
  // 33246: asks, deletes the file, then the node; true when both went.
  bool RemoveScriptFile(std::uint64_t pos);
  // 32779 under the root or a folder; inside a mapped directory the directory is made too.
  std::uint64_t NewScriptFolder(std::uint64_t pos, bool isRoot);

  // 145-148 on the root or a folder: the new "PySort" and the group list it gives. Raises.
  std::uint32_t Sort4Folder(UINT id, std::uint64_t pos, bool isRoot, std::vector<std::wstring>& groups);
  static std::vector<std::wstring> SortGroups(std::uint32_t pySort);
  bool IsSortChecked(UINT id, std::uint64_t pos, bool isRoot) const;
  UINT SortCommand() const { return m_sortCommand; }

  // The four property lists.
  wsadv::PropList ExplorerProperties() const;
  wsadv::PropList MapProperties(std::uint64_t pos) const;
  wsadv::PropList FolderProperties(std::uint64_t pos) const;
  wsadv::PropList ScriptProperties(std::uint64_t pos) const;

  // The node a command acts on: the store's root, or the item at the position; void without a map.
  QevmsgField CommandNode(std::uint64_t pos, bool isRoot) const { return Node(pos, isRoot); }

  // The drag format of a script item; 0 for anything else.
  UINT DragFormat(std::uint64_t pos) const;

 private:
  QevmsgField Node(std::uint64_t pos, bool isRoot) const;
  // The disk folder a map entry or folder item mirrors (empty when it names none): a relative
  // mapped directory is the map file's neighbour.
  std::filesystem::path DirectoryOf(const QevmsgField& node) const;
  // Whether a map entry's items are already what emptying it and listing its folder would make:
  // the same names in the disk's order, each with its path, its one kind mark and nothing below.
  bool ListsAsOnDisk(const QevmsgField& entry) const;
  // Where an item below one of this map's entries lies on the disk: the entry's mapped folder
  // joined with the names from the entry down to the item. Raises with module (nothing touched)
  // when the item is below no entry, a name would leave its folder, the item's own path names
  // another file, or a folder on the way leads out of the mapped folder (a link). A container
  // (a paste or new folder's target) must lie inside the mapped folder itself.
  std::filesystem::path ListedPath(const QevmsgField& item, bool container, const wchar_t* module) const;
  void AfterAttach();
  std::uint32_t PySortOf(const QevmsgField& node) const;
  UINT m_sortCommand = wsadv::ID_SORT_ALPHA;
};
