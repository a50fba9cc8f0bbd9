// The data-store pane's decisions without a window: what a tree item is (one table gives its
// image, popup of menu 326, click command and double-click action), the menus built from that
// table, renaming an item in place with its directory or file, and the store, country, market
// and data-set commands. The wx pane forwards tree items here as (position, root item) pairs and
// gives the hooks (dialogs, posts, monitors); tests give recording ones.
//
// Threads: the user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/shell/commandregistry.h"
#include "platform/messages.h"
#include "app/datastore/monitor.h"
#include "app/datastore/qvstore.h"
#include "platform/types.h"

class DlgCancelUndo;

namespace qvsview {

// Item kinds, in the order the pane tells them apart.
enum class Kind {
  Vacant,         // no item (empty space)
  Root,           // the tree's root item
  Country,
  Market,         // the market itself
  Markups,        // the markups folder itself
  MarkupsFolder,  // a folder inside a markups folder
  Folder,         // any other folder
  OHLCvs,         // the OHLCv data set itself
  Day,            // "D" and two digits inside an OHLCv set
  MonthYear,      // "M" and two digits, or "Y" and four, inside an OHLCv set
  PeriodOther,    // another node inside an OHLCv set
  IndexDSet,      // the index data set itself
  IndexInner,     // a node inside an index data set
  ShadeSet,
  EventSet,
  TimeSet,
  TradeSet,
  Other,          // none of these, or a position that is no longer a node
};

enum class DblAction { None, ListView, IndexListView, Command };

// Click: a command run directly, nothing, or the root properties.
constexpr UINT kClickNothing = 0, kClickRootProperties = 0xFFFFFFFFu;

struct KindRow {
  Kind kind;
  int image;        // -1: the folder image (1, 2 while expanded)
  int popup;        // of menu 326
  UINT click;       // command, kClickNothing or kClickRootProperties
  DblAction dbl;
  UINT dblCommand;  // for DblAction::Command
};
const KindRow& Row(Kind kind);
int ImageOf(Kind kind, bool expanded);

// Menu 326: popup names and entries (a sub-popup's entries carry its name).
constexpr int kPopupCount = 16;
const wchar_t* PopupName(int popup);
struct MenuEntry {
  int popup;
  UINT id;  // 0: separator
  const wchar_t* text;
  const wchar_t* sub = nullptr;
};
const std::vector<MenuEntry>& StoreMenu();
std::vector<MenuEntry> PopupEntries(int popup);
// The pop-ups as the command registry reads them (StoreMenu with each entry's handler).
cmdreg::ExplorerTable CommandTable();

// Commands and messages.
constexpr UINT ID_DSTORE_SAVE = 33330, ID_DSTORE_RELEASE = 33331, ID_DEFRAGMENT = 33303, ID_FOLDER_FLUSH = 33326,
               ID_ROOT_CONFIG = 33302, ID_COUNTRY_NEW = 33306, ID_COUNTRY_CONFIG = 33328,
               ID_COUNTRY_PROPS = 33332, ID_MARKET_NEW = 33309, ID_MARKET_CONFIG = 33320, ID_MARKET_PROPS = 33321,
               ID_MARKUP_CONFIG = 33324, ID_MARKUP_PROPS = 33325, ID_FOLDER_PROPS = 33334, ID_OHLCVS_NEW = 33310,
               ID_OHLCVS_EDIT = 33301, ID_OHLCVS_PROPS = 33357, ID_OHLCVS_VIEW = 33361, ID_POST2CHART = 40424,
               ID_INDEX_PROPS = 40487, ID_SHADE_PROPS = 33354, ID_EVENT_PROPS = 40420, ID_TIME_PROPS = 40404,
               ID_EDIT_SHADESET = 33355, ID_EDIT_EVENTSET = 33351, ID_EDIT_TIMESET = 33349, ID_RENAME = 33360,
               ID_AIURL_FIRST = 40702, ID_AIURL_LAST = 40799, ID_AIURL_RUN = 40701, ID_AIURL_MANAGE = 40700,
               ID_BULK_OHLCV = 33350, ID_BULK_SHORTS = 33352, ID_STOCK_SPLIT = 32840, ID_SET_SCAN = 33114;
// The AI test sink's code.
constexpr UINT kAiTestCode = 0xB24;

// "%li bytes" under a million, "%.3f Mbytes" under a billion, "%.3f Gbytes" from there.
std::wstring SizeText(std::uint64_t bytes);
// The first of base, "base(0)" ... "base(8)" that parent does not hold; empty when all ten are taken.
std::wstring NewChildName(const QevmsgField& parent, const wchar_t* base);

// An AI query address from its template: "<stockcode>" (any case) becomes the code when there is
// one, "<exchange>" (any case) the exchange; both percent-encoded. Empty unless the result is an
// http or https address.
std::wstring AiAddress(const std::wstring& tmpl, const std::wstring& code, const std::wstring& exchange);

// One row of a property list: the heading it sits under, its name, value and description.
struct PropRow {
  std::wstring heading, name, value, description;
};

// The stock-details answer of a store: the first data set in store order (folders walked depth
// first, nothing else descended into) marked "$DataSet" or "OHLCv", not an index set, whose name
// matches code as a pattern ("*", "?"). An older "StockName" of the match becomes "DSetName".
// Fills reply with "StkCde" (the code) holding copies of "DSetName" and "ExchangeCode"; false and
// reply untouched without a match.
bool StockDetails(ZypmsgMgr& store, const std::wstring& code, QevmsgField& reply);

// The configuration and set dialogs the commands open; the hook answers 1 for OK.
enum class Dialog {
  RootConfig, CountryConfig, MarketConfig, MarkupsConfig, OHLCvsConfig,
  FolderConfig,     // parent: the store's root
  ShadesetEdit, EventsetEdit, TimesetEdit,
  IndexDSetConfig,
  IndexDSetWebUpdate,
  OHLCvsWebUpdate,  // parent: the data set's parent
  PeriodUpdate,     // the data set paged in and sorted; parent: its parent
  BulkOHLCv,        // the bulk imports: node the market or folder, parent its parent
  BulkShorts,
  StockSplit,       // parent: the data set, node: the day
};

// A file dialog the exchange commands show: save or open, default extension, initial name, the
// filter ("text|pattern|...||") and title. The hook answers the chosen path, empty for Cancel.
struct FileAsk {
  bool save = true;
  std::wstring ext, name, filter, title;
  bool overwritePrompt = false;
};

// Removal, flush, copy and sort commands.
constexpr UINT ID_ITEM_REMOVE = 33359, ID_COUNTRY_REMOVE = 33308, ID_ITEM_FLUSH = 33327, ID_ITEM_CACHE = 40800,
               ID_ASSERT_VALID = 33304, ID_COUNTRY_RENAME = 33307, ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635,
               ID_EDIT_PASTE = 57637, ID_SORT_TYPES = 145, ID_SORT_ALPHA = 146, ID_SORT_FOLDERS = 147,
               ID_SORT_ACCESS = 148, ID_MARKUP_NEW = 33322, ID_FOLDER_NEW = 33329, ID_EVENTSET_NEW = 33358,
               ID_TIMESET_NEW = 33348, ID_SHADESET_NEW = 33353, ID_INDEX_NEW = 40483, ID_FOLDER_CONFIG = 40426,
               ID_INDEX_CONFIG = 40485, ID_INDEX_VIEW = 40489, ID_INDEX_WEBUPDATE = 40488, ID_OHLCVS_WEBUPDATE = 40458, ID_ITEM_PROPS = 33305,
               ID_MARKET_EXPORT = 33337, ID_OHLCVS_EXPORT = 33340, ID_MARKET_IMPORT = 33338,
               ID_OHLCVS_IMPORT = 33339, ID_ITEM_EXPORT = 32807, ID_SHADES_EXPORT = 33356, ID_MARKUP_IMPORT = 33342,
               ID_MARKUP_IMPORT2 = 32806, ID_PERIOD_UPDATE = 33115;
// The commands the pane's window runs (its command map): the others go on to the explorer base.
const std::vector<UINT>& HandledCommands();
bool Handles(UINT command);

struct PaneHooks {
  // Runs a dialog on the node (parent given where the dialog takes one); 1 for OK.
  std::function<int(Dialog, QevmsgField& parent, QevmsgField& node)> runDialog;
  // Switches one download-folder monitor (on: started when its rebuilt job list is not empty).
  std::function<int(QVStoreMonitorKind, bool)> enableMonitor;
  // WM_APP + 281 to the main frame (lParam: 1 to save the store first, else 0).
  std::function<void(UINT, WPARAM, LPARAM)> postFrame;
  // The list-view messages to the application's thread.
  std::function<void(UINT, WPARAM, LPARAM)> postThread;
  // WM_COMMAND to the pane itself.
  std::function<void(UINT id)> postCommand;
  // Fired triggers and expansions the tree follows (parent or node position).
  std::function<void(std::uint64_t)> expand;
  // Release after No to the save question: neither the frame nor the pane's end saves the store.
  std::function<void()> doNotSave;
  // Defragment: the tree let go of the store before the save, rebuilt after it.
  std::function<void()> detachTree, refreshView;
  // The address for a browser tab (WM_APP + 271).
  std::function<void(const std::wstring&)> postHtml;
  // The active view: 1 a price-chart tab, 2 a scanner tab, 0 anything else; the post to it.
  std::function<int()> activeView;
  std::function<void(UINT, WPARAM, LPARAM)> postActiveView;
  // The properties pane emptied after a configuration dialog.
  std::function<void()> emptyProperties;
  // The file dialogs of the exchange commands.
  std::function<std::wstring(const FileAsk&)> chooseFile;
  // A tree item made the selection (new event and shade sets before their editor opens).
  std::function<void(std::uint64_t)> select;
  // The AI query address dialog on a repository with its title; the pane's test sink is
  // registered for the dialog's run only.
  std::function<int(QevmsgField& repository, const std::wstring& title)> manageAi;
};

// One AI query entry of the last built submenu, under its command number.
struct AiEntry {
  std::uint64_t pos = 0;  // the data set the menu was built for
  std::wstring tag, url, toolTip, description;
};

class QVStorePane {
 public:
  QVStorePane(QVStoreCore& core, Asker& asker) : m_core(core), m_asker(asker) {}
  PaneHooks hooks;
  // The pane's window as the frame knows it (a CWSExplorerView*), sent with the release.
  WPARAM window = 0;

  // The kind of a tree item (none: Vacant).
  Kind KindOf(const QVStoreItem& item, bool none = false) const;
  // TVN_GETDISPINFO: image (same for selected) and, inside an OHLCv set, the child count.
  int DisplayImage(const QVStoreItem& item, bool expanded, std::uint32_t* children = nullptr) const;
  int ContextPopup(const QVStoreItem& item, bool none) const { return Row(KindOf(item, none)).popup; }
  UINT ClickCommand(const QVStoreItem& item, bool none) const { return Row(KindOf(item, none)).click; }
  // NM_DBLCLK: true when something opened (the item becomes bold).
  bool DoubleClick(const QVStoreItem& item);
  // WM_COMMAND 33360 and TVN_BEGINDRAG: the drag format (513, 514, 515) of an item, 0 when it does
  // not drag; the data is the node's path in the store.
  UINT DragFormat(const QVStoreItem& item) const;
  std::wstring DragPath(const QVStoreItem& item) const;

  // TVN_ENDLABELEDIT: true when the node took the name (the label follows). Errors are reported
  // under "QVStoreView::OnTvnEndLabelEditTree" and change nothing further.
  bool Rename(const QVStoreItem& item, const std::wstring& text);

  // 33330: caches written (kept in memory), then the store saved.
  void Save();
  // 33331: the two questions; the frame is asked to save only after Yes to the first.
  void Release();
  // 33303: enabled with a store and no bold item; the store saved compacted.
  bool CanDefragment() const { return m_core.Store() && m_bold == 0; }
  void Defragment();
  // 33326 on the root or a folder: directories made, caches written and dropped, store saved.
  void Flush(const QVStoreItem& item);
  // The four configuration dialogs; monitors restarted after OK.
  void RootConfigure();
  void CountryConfig(const QVStoreItem& item);
  void MarketConfig(const QVStoreItem& item);
  void MarkupConfig(const QVStoreItem& item);
  // New country under the root (or a folder), market under a country, OHLCv set in a market:
  // the new node's position, 0 when nothing was made.
  std::uint64_t CountryNew(const QVStoreItem& item);
  std::uint64_t MarketNew(const QVStoreItem& item);
  std::uint64_t OHLCvsNew(const QVStoreItem& item);
  // WM_APP + 268.
  void SaveAllBroadcast();

  // Root properties: rows of name, value.
  std::vector<std::pair<std::wstring, std::wstring>> RootProperties() const;
  // Country, market and OHLCv lists (empty for another kind); the tag goes to tag.
  std::vector<PropRow> CountryProperties(const QVStoreItem& item, std::wstring* tag = nullptr) const;
  std::vector<PropRow> MarketProperties(const QVStoreItem& item, std::wstring* tag = nullptr) const;
  std::vector<PropRow> OHLCvsProperties(const QVStoreItem& item, std::wstring* tag = nullptr) const;

  // The AI query submenu of an OHLCv data set itself: the set's nearest repository (made with its
  // default entries when missing) gives one entry per item, numbered from 40702; each number's
  // record is rewritten in the table. The tags in order; empty (table untouched) for another item.
  std::vector<std::wstring> AddMenuItemsAiURLs(const QVStoreItem& item);
  const std::map<UINT, AiEntry>& AiTable() const { return m_ai; }
  UINT LastAiCommand() const { return m_lastAi; }
  // 40702-40799 on a market or an OHLCv set itself: the address posted (empty when nothing ran).
  std::wstring RunAiURL(UINT id, const QVStoreItem& item);
  // 40700 on a market or an OHLCv set itself: the repository made with its defaults, then the
  // dialog through the hook. The dialog's answer, 0 when it did not run.
  int ManageAiURLs(const QVStoreItem& item);
  // The AI dialog's test (0xB24): with on, the address filled from the selected OHLCv set itself
  // and posted (the address; empty when nothing opened); without, the browser tabs closed.
  std::wstring TestAiURL(const std::wstring& address, bool on, const QVStoreItem& selected);
  // 33350 and 33352 on a market or a folder inside one: the bulk import dialog on it (33352 first
  // declares the country's "ImportFormats"). False when the item does not take the command.
  bool BulkImport(const QVStoreItem& item, UINT command);
  // 33115 on an OHLCv set: paged in, the country's "ImportFormats" declared, its days sorted,
  // then the period-update dialog.
  bool PeriodUpdate(const QVStoreItem& item);
  // 32840 on a day inside an OHLCv set: the set paged in, the split dialog on the day; after OK
  // the set's splits worked into its bars. True when the dialog answered OK.
  bool StockSplit(const QVStoreItem& item);
  // 40424 and 33114: to the active price-chart or scanner tab (the hook says which is active).
  bool Post2Chart(const QVStoreItem& item);
  bool SetScan(const QVStoreItem& item);

  // ---- markups folders, folders and sets ----
  // 33322, 33329 and the new-set commands (33358, 33348, 33353, 40483): the new node's position,
  // 0 when nothing was made (all ten names taken: reported).
  std::uint64_t MarkupNew(const QVStoreItem& item);
  std::uint64_t FolderNew(const QVStoreItem& item);
  std::uint64_t SetNew(const QVStoreItem& item, UINT command);
  // 40426; 33355, 33351, 33349; 40485.
  void FolderConfig(const QVStoreItem& item);
  void EditSet(const QVStoreItem& item, UINT command);
  void EditIndexDSet(const QVStoreItem& item);
  // 33301 on an OHLCv set itself: its configuration dialog, the set kept in memory meanwhile.
  void EditOHLCvs(const QVStoreItem& item);
  // 40489: the list view posted; 40488: the web-update dialog through the dialog hook.
  bool ViewIndexDSet(const QVStoreItem& item);
  void IndexDSetWebUpdate(const QVStoreItem& item);
  void OHLCvsWebUpdate(const QVStoreItem& item);
  // 33305: the property-list command for the item (kClickRootProperties for the root list).
  UINT PropertiesCommand(const QVStoreItem& item) const;
  // 33325 (declares "Description" on the markups folder when absent), 33334, 33354, 40420,
  // 40404, 40487: rows, empty for an item of another kind.
  std::vector<PropRow> MarkupProperties(const QVStoreItem& item, std::wstring* tag = nullptr) const;
  std::vector<PropRow> FolderProperties(const QVStoreItem& item, std::wstring* tag = nullptr) const;
  std::vector<PropRow> SetProperties(const QVStoreItem& item, UINT command, std::wstring* tag = nullptr) const;
  std::vector<PropRow> IndexDSetProperties(const QVStoreItem& item, std::wstring* tag = nullptr) const;

  // ---- exchange files ----
  // 33337, 33340, 33338, 33339, 32807 / 33356, 33342 / 32806: the file dialog through the hook,
  // then the work; errors reported under the handler's module. True when something was written.
  bool MarketExport(const QVStoreItem& item);
  bool OHLCvsExport(const QVStoreItem& item);
  bool MarketImport(const QVStoreItem& item);
  bool OHLCvsImport(const QVStoreItem& item);
  bool ItemExport(const QVStoreItem& item, bool shadesCommand);
  bool MarkupImport(const QVStoreItem& item);

  // ---- removal, flush, cache, check, sort, copy and paste ----
  // 33359 / 33308: true when the node was dropped (the tree item goes with it).
  bool Remove(const QVStoreItem& item);
  // 33327 and 40800: true when the item's children are to be rebuilt.
  bool FlushSet(const QVStoreItem& item, bool cache);
  // The check marks of 33327 and 40800 (page bits 4 and 2 of the set).
  bool IsPagedOut(const QVStoreItem& item) const;
  bool IsLoaded(const QVStoreItem& item) const;
  // 33304: false when a check found a fault (reported).
  bool AssertValid(const QVStoreItem& item);
  // 145-148: the "DSort" bits after the change, 0 when the item is no root or folder.
  std::uint32_t Sort(const QVStoreItem& item, UINT command);
  // The check mark of a sort command: its "DSort" bit (17 when absent) on the root or a folder.
  bool SortChecked(const QVStoreItem& item, UINT command) const;
  // Whether a command is enabled for the item (the kinds of the copy, paste, removal, flush and
  // sort commands).
  bool Enabled(UINT command, const QVStoreItem& item) const;
  // 57634: the clipboard tree, void when the item cannot be copied.
  QevmsgField Copy(const QVStoreItem& item);
  // 57637: the clipboard tree pasted under the item; the pasted positions.
  std::vector<std::uint64_t> Paste(const QVStoreItem& item, const QevmsgField& clip);

  std::uint64_t BoldItem() const { return m_bold; }
  void SetBoldItem(std::uint64_t pos) { m_bold = pos; }

 private:
  void RestartMonitors();
  void ConfigDialog(const QVStoreItem& item, Dialog dialog, const wchar_t* module);
  QevmsgField NodeOf(const QVStoreItem& item) const;
  std::uint64_t NewFolderChild(const QVStoreItem& item, bool country, const wchar_t* module);
  void RenameStep(const QVStoreItem& item, const std::wstring& text, bool& applied);

  std::wstring AskFile(const FileAsk& ask) const { return hooks.chooseFile ? hooks.chooseFile(ask) : std::wstring(); }
  // What a launcher does around its dialog, kept with it.
  struct KeptRun {
    bool pageIn = false;                       // the node is a set paged in for the dialog
    std::function<void(DlgCancelUndo&)> keep;  // more kept aside, before anything is written
    std::function<void()> prepare;             // what the launcher writes before the dialog opens
  };
  // The dialog through hooks.runDialog; its Cancel puts back what it and the launcher wrote, and
  // a set paged in for it goes out again.
  int RunKept(Dialog d, QevmsgField& parent, QevmsgField& node, const KeptRun& run);
  int RunBold(const QVStoreItem& item, Dialog d, QevmsgField& parent, QevmsgField& node, const KeptRun& run);
  int RunBold(const QVStoreItem& item, Dialog d, QevmsgField& parent, QevmsgField& node) {
    return RunBold(item, d, parent, node, KeptRun{});
  }
  void EditDataSet(const QVStoreItem& item, Kind kind, Dialog dialog, const wchar_t* module);
  void WebUpdate(const QVStoreItem& item, Dialog dialog, const wchar_t* module, const wchar_t* what);

  QVStoreCore& m_core;
  Asker& m_asker;
  std::uint64_t m_bold = 0;
  std::map<UINT, AiEntry> m_ai;
  UINT m_lastAi = 1;
};

}  // namespace qvsview
