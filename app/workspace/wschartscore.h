// The workspace explorer without a window: the kinds of workspace items, their images, popups and
// open messages, the upgrade of stored chart items, the command table and its enable rules, the
// property lists, new items, configuration, removal, rename, sorting, and the item exchange
// (export and import files ".Kelmws#Items", the "WSChartsCBFormat" clipboard block). The wx pane
// (CWSChartsView) forwards its tree items here by node position.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "app/shell/commandregistry.h"
#include "platform/messages.h"
#include "app/shell/filechooser.h"
#include "halvex/halvex.h"
#include "platform/types.h"
#include "uihelpers/asker.h"

class WorkspaceDocument;

class WSChartsDialogs;
class wxWindow;

namespace wsch {

// Kind markers (value-less attributes) and the fields the pane reads.
inline constexpr const wchar_t *kFolder = L"$Folder", *kCharts = L"$Charts", *kPFigure = L"$PFigure",
                               *kSeasonal = L"$Seasonal", *kEAscan = L"$EAscan", *kRatio = L"$OHLCvsRatio",
                               *kTemplate = L"$Template", *kRoot = L"$Root", *kUnconfirmed = L"$EAUnconfirmed";

// Commands.
constexpr UINT ID_WS_CONFIG = 33509, ID_WS_SAVE = 33510, ID_WS_DEFRAG = 33515, ID_WS_ASSERTVALID = 33516,
               ID_NEW_FOLDER = 33501, ID_NEW_OHLCV = 33525, ID_NEW_PFIGURE = 33511, ID_NEW_SEASONAL = 33934,
               ID_NEW_SCANNER = 40371, ID_FOLDER_CONFIG = 40427, ID_CONFIG_OHLCVS = 33527,
               ID_CONFIG_PFIGURE = 33517, ID_CONFIG_SCANNER = 33239, ID_CONFIG_ITEM = 33936,
               ID_VIEW_OHLCVS = 33526, ID_VIEW_PFIGURE = 33512, ID_VIEW_SCANNER = 33240, ID_EDIT_CUT = 57635,
               ID_EDIT_COPY = 57634, ID_EDIT_PASTE = 57637, ID_REMOVE = 33502, ID_REMOVE2 = 33528,
               ID_RENAME = 33503, ID_RENAME2 = 33529, ID_IMPORT = 33523, ID_EXPORT_FOLDER = 33519,
               ID_EXPORT_OHLCVS = 33520, ID_EXPORT_PFIGURE = 33521, ID_EXPORT_SCANNER = 33522,
               ID_EXPORT_ITEM = 32938, ID_PROPS_WORKSPACE = 33513, ID_PROPS_FOLDER = 32788,
               ID_PROPS_OHLCVS = 33504, ID_PROPS_PFIGURE = 33505, ID_PROPS_SEASONAL = 32937,
               ID_PROPS_SCANNER = 33132, ID_PROPS_HOVER = 33514, ID_SORT_TYPES = 145, ID_SORT_ALPHA = 146,
               ID_SORT_FOLDERS = 147, ID_SORT_ACCESS = 148, ID_PROPERTIES_TAB = 32815;
// The properties pane's edit notice (sink code).
constexpr UINT kPropsSinkCode = 3057;

enum class Kind { None, Root, Folder, Charts, PFigure, Seasonal, Scanner, Ratio, Other };

bool HasMarker(const QevmsgObject& node, const wchar_t* marker);
// The kind in the display order ("$Charts", "$Folder", "$PFigure", "$Seasonal", "$EAscan", root,
// "$OHLCvsRatio"); None for a void handle.
Kind KindOf(const QevmsgField& node);
// The kind tests of the handlers: false for the root and for a void node.
bool IsFolder(const QevmsgField& n);
bool IsCharts(const QevmsgField& n);
bool IsPFigure(const QevmsgField& n);
bool IsSeasonal(const QevmsgField& n);
bool IsScanner(const QevmsgField& n);
bool IsRatio(const QevmsgField& n);
// An OHLCvs, point-and-figure, ratio, seasonal or scanner item.
bool IsChartOrScan(const QevmsgField& n);
// That, or a folder.
bool IsFolderOrItem(const QevmsgField& n);
bool IsRootOrFolder(const QevmsgField& n);

// The image of the tree's image list (16 pixels: 0 plain, 3 chart, 4/5 folder, 6 root, 7 P&F,
// 8 scanner, 9 template chart, 10 template P&F).
int ImageOf(const QevmsgField& node, bool expanded);
constexpr int kImageCount = 11;
// The context-menu popup of menu 310 for an item (7 "Vacant" for no item).
int PopupOf(const QevmsgField& node);
const wchar_t* PopupName(int popup);
// The properties list a click shows.
UINT ClickPropertiesOf(const QevmsgField& node);
// The open message of an item: double-click order (OHLCvs, P&F, seasonal, scanner) or the View
// command's (OHLCvs, P&F, scanner, seasonal); 0 for a kind that opens nothing.
UINT OpenMessageOf(const QevmsgField& node, bool viewOrder);

// Brings a stored chart item to the current layout in place; true when anything changed.
bool UpgradeChartItem(QevmsgField& item);

// The workspace file's size for the properties list.
std::wstring SizeText(std::uint64_t bytes);
// The first of "Folder", "Folder(0)" ... "Folder(8)" that the node has no child of; empty when all
// ten are taken.
std::wstring NewFolderName(const QevmsgField& node);

// Sorting: the node's "WSort" (default 17), the marker list for the flags, the flags after a sort
// command, and whether a sort command shows checked.
std::uint32_t SortFlagsOf(const QevmsgField& node);
std::list<std::wstring> SortMarkers(std::uint32_t flags);
std::uint32_t SortCommandFlags(std::uint32_t flags, UINT cmd);
bool SortChecked(std::uint32_t flags, UINT cmd);

// One entry of menu 310.
struct MenuEntry {
  int popup;
  UINT id;  // 0 a separator
  const wchar_t* text;
};
const std::vector<MenuEntry>& ContextMenu();
// The commands the pane runs (its command map); the others go on to the explorer base.
const std::vector<UINT>& PaneCommands();
// The pop-ups as the command registry reads them (ContextMenu, run when PaneCommands holds it).
cmdreg::ExplorerTable CommandTable();

// A read-only property list as the properties pane shows it.
struct PropRow {
  std::wstring label, value, description;
};
struct PropList {
  UINT cmd = 0;
  std::wstring combo, heading, headingDescription;
  std::vector<PropRow> rows;
};

// Whether an item brought in from outside (import, paste) carries a script path that runs with
// the user's rights ("EA1", "EAdvisorFile"); such items get "$EAUnconfirmed". Marks every kind
// item of the subtree that holds one; returns the count marked.
int MarkUnconfirmedScripts(QevmsgField& subtree);
// Before the first run of an item's script: an item marked "$EAUnconfirmed" asks with the script's
// full path; Yes removes the mark (true), anything else refuses the run (false). Unmarked items
// answer true without asking.
bool ConfirmItemScript(QevmsgField& item, const std::wstring& scriptPath, Asker& asker);

}  // namespace wsch

// The merge steps of an import: each merges or throws an event object (Zypevent*) that ends the
// import. The item or folder is the incoming node, target the workspace node merged into.
void CWSChartsView_ImportItem(const QevmsgField& item, QevmsgField& target, Asker& asker);
void CWSChartsView_ImportFolder(const QevmsgField& folder, QevmsgField& target, Asker& asker);

class CWSChartsCore {
 public:
  CWSChartsCore(Asker& asker, CFileChooser& chooser);
  CWSChartsCore(const CWSChartsCore&) = delete;
  CWSChartsCore& operator=(const CWSChartsCore&) = delete;

  // The workspace shown (null: none open; every command does nothing).
  void SetStore(ZypmsgMgr* store) {
    m_store = store;
    m_bold = 0;
  }
  ZypmsgMgr* Store() const { return m_store; }
  // The program's workspace: its store saves with the open tabs, and its attachments are what the
  // dialogs offer (none without it).
  void SetWorkspace(WorkspaceDocument* workspace) { m_workspace = workspace; }
  // The node at a position; void when there is no workspace or the position is not a field.
  QevmsgField Node(std::uint64_t pos) const;

  // What the core needs of its window: posting the open messages to the application's thread,
  // sorting a folder's items (the tree reorders the store and its items), and the wait cursor.
  std::function<void(UINT msg, WPARAM w, LPARAM l)> postThread;
  std::function<void(std::uint64_t pos, std::uint32_t flags, const std::list<std::wstring>& markers)> sortFolder;
  std::function<void(bool on)> waitCursor;
  wxWindow* owner = nullptr;  // the window handed to the dialogs
  // The dialogs (the installed ones when null).
  WSChartsDialogs* dialogs = nullptr;

  // The bold item (the active tab's): 0 for none.
  std::uint64_t BoldItem() const { return m_bold; }
  void SetBoldItem(std::uint64_t pos) { m_bold = pos; }
  // 0x80A4: the store and item position of the active tab.
  void OnActiveTab(const ZypmsgMgr* store, std::uint64_t pos) { m_bold = (store && pos && store == m_store) ? pos : 0; }

  // Command enabling for the selected item (0: none). The clipboard facts come from the window.
  bool IsEnabled(UINT id, std::uint64_t selected, bool formatRegistered, bool formatAvailable) const;
  bool IsChecked(UINT id, std::uint64_t selected) const;
  UINT SortCommand() const { return m_sortCmd; }

  // Double-click or Enter (true: handled, the key is swallowed); the View commands.
  bool OnDoubleClick(std::uint64_t pos);
  void OnViewItem(std::uint64_t pos);
  // 33501: the new folder's position (0: nothing made).
  std::uint64_t NewFolder(std::uint64_t pos);
  // 33525, 33511, 33934, 40371 on a root or folder: the new item's position (0: none).
  std::uint64_t NewItem(std::uint64_t pos, UINT cmd);
  // 33527, 33517, 33239, 33936: true when the dialog said OK.
  bool ConfigureItem(std::uint64_t pos);
  // 40427 and 33509.
  bool ConfigureFolder(std::uint64_t pos);
  bool ConfigureWorkspace();
  // 33502, 33528: true when the node went. The window deletes its tree item when `deleteItem` is
  // given (called after the delete trigger).
  bool Remove(std::uint64_t pos, const std::function<void()>& deleteItem = {});
  // Whether in-place editing may start on the item (never on the root), and its end.
  bool CanRename(std::uint64_t pos) const;
  bool Rename(std::uint64_t pos, const std::wstring& text);
  // 145-148 on a root or folder (146 and 148 also become the menu button's command).
  void OnSortOrder(std::uint64_t pos, UINT cmd);
  void Sort4Folder(std::uint64_t pos);
  // 33510, 33516, 33515 (the window empties its tree first and refreshes after).
  void Save();
  void AssertValid(std::uint64_t pos);
  void Defragment();

  // Properties lists: the list of a command for an item (the workspace list ignores pos), and
  // whether the pane already shows it (then it is not rebuilt). Show records it as shown.
  wsch::PropList BuildProperties(UINT cmd, std::uint64_t pos) const;
  bool IsShown(UINT cmd, std::uint64_t pos) const;
  void MarkShown(UINT cmd, std::uint64_t pos);
  void ForgetShown() { m_shownCmd = 0; }
  UINT ShownList() const { return m_shownCmd; }
  const GUID& ListTag(UINT cmd) const;

  // Exchange.
  bool Export(std::uint64_t pos);
  bool Import(std::uint64_t pos);
  // Export and import to and from a chosen path (the file dialogs are asked by the two above).
  void ExportTo(std::uint64_t pos, const std::wstring& path);
  void ImportFrom(std::uint64_t pos, const std::wstring& path);
  // Copy: the "WSCharts" block of the item (void when the item cannot be copied).
  QevmsgField CopyBlock(std::uint64_t pos) const;
  // Paste: the count of items appended under the item.
  int Paste(std::uint64_t pos, const QevmsgField& block);

 private:
  WSChartsDialogs* Dialogs() const;
  std::vector<ZypmsgMgr*> Attached() const;
  void Wait(bool on) const {
    if (waitCursor) waitCursor(on);
  }

  Asker& m_asker;
  CFileChooser& m_chooser;
  ZypmsgMgr* m_store = nullptr;
  WorkspaceDocument* m_workspace = nullptr;
  std::uint64_t m_bold = 0;
  UINT m_sortCmd = wsch::ID_SORT_ALPHA;
  GUID m_tags[6]{};
  std::uint64_t m_cached[5]{};
  UINT m_shownCmd = 0;
};
