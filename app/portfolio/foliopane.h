// The portfolio and model explorer panes without their windows: the attachment of one portfolio
// (".Kelmpfo") or model (".Kelmpmo") file, what each tree item is, the command table with its
// enable rules, the sort flags, the property lists, the commands that open the account, folder,
// contract and payment dialogs, removal (always with the bookings undone on both sides), copy and
// paste, item import and export, renaming, and the services the chart markups register with.
// The wx pane forwards its tree items here by node position.
//
// Threads: the user-interface thread only (the peer side swaps there before calling in).
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "app/shell/commandregistry.h"
#include "platform/messages.h"
#include "app/shell/attachpanes.h"

class CWSFolioView;
class DlgCancelUndo;
class ZypeerTarget;

namespace wsfolio {

// What a command does; the two panes give it different ids.
enum class Cmd {
  None,
  SortTypes, SortAlpha, SortFolders, SortAccess,
  Release, Configure, Save, Defrag, AssertValid, Properties,
  NewAccount, EditAccount, AccountProperties, Rename, Remove,
  EditTransactions, ViewTransactions, ParseTrans, Buy, Sell, TransactionsProperties,
  ContractEdit, ContractRemove, ContractProperties,
  EditDividends, ViewDividends, ParseDivns, PaymentNew, PaymentEdit, PaymentRemove,
  FolderProperties, Copy, Paste, Cut, NewFolder, Import, Export,
  NoHandler,  // listed in the menus, handled by no one: always disabled
};

struct CommandRow {
  UINT id;
  Cmd cmd;
  const wchar_t* text;
};
// The pane's command table (menu resource 323 or 324 and the toolbar).
const std::vector<CommandRow>& Commands(bool model);
Cmd CommandOf(UINT id, bool model);
UINT IdOf(Cmd cmd, bool model);

// Commands of the portfolio pane (menu resource 323 and the toolbar) and of the model pane (324).
// The portfolio pane's own:
constexpr UINT ID_FOLIO_RELEASE = 40350, ID_FOLIO_CONFIGURE = 40351, ID_FOLIO_SAVE = 40354, ID_FOLIO_DEFRAG = 40352,
               ID_FOLIO_ASSERT_VALID = 40353, ID_FOLIO_PROPERTIES = 40356, ID_FOLIO_NEW_ACCOUNT = 40357,
               ID_FOLIO_EDIT_ACCOUNT = 40358, ID_FOLIO_ACCOUNT_PROPERTIES = 40355, ID_FOLIO_ACCOUNT_RENAME = 40381,
               ID_FOLIO_ACCOUNT_REMOVE = 40382, ID_FOLIO_EDIT_TRANSACTIONS = 40359,
               ID_FOLIO_VIEW_TRANSACTIONS = 40364, ID_FOLIO_BULK_ADDITIONS = 40361, ID_FOLIO_BUY = 40407,
               ID_FOLIO_SELL = 40408, ID_FOLIO_TRANSACTIONS_PROPERTIES = 40369, ID_FOLIO_CONTRACT_EDIT = 40362,
               ID_FOLIO_CONTRACT_REMOVE = 40370, ID_FOLIO_CONTRACT_PROPERTIES = 40363,
               ID_FOLIO_EDIT_DIVIDENDS = 40372, ID_FOLIO_VIEW_DIVIDENDS = 40373, ID_FOLIO_BULK_DIVIDENDS = 40374,
               ID_FOLIO_PAYMENT_NEW = 40376, ID_FOLIO_PAYMENT_EDIT = 40377, ID_FOLIO_PAYMENT_REMOVE = 40378,
               ID_FOLIO_DIVIDENDS_PROPERTIES = 40375, ID_FOLIO_PAYMENT_PROPERTIES = 40379;
// the model pane's own:
constexpr UINT ID_MODEL_RELEASE = 40320, ID_MODEL_CONFIGURE = 40318, ID_MODEL_SAVE = 40319, ID_MODEL_DEFRAG = 40315,
               ID_MODEL_ASSERT_VALID = 40316, ID_MODEL_PROPERTIES = 40317, ID_MODEL_NEW_ACCOUNT = 40314,
               ID_MODEL_EDIT_ACCOUNT = 40321, ID_MODEL_ACCOUNT_RENAME = 40323, ID_MODEL_ACCOUNT_REMOVE = 40322,
               ID_MODEL_ACCOUNT_PROPERTIES = 40324, ID_MODEL_EDIT_TRANSACTIONS = 40325,
               ID_MODEL_VIEW_TRANSACTIONS = 40326, ID_MODEL_TRANSACTIONS_PROPERTIES = 40327,
               ID_MODEL_TRADE_EDIT = 40328, ID_MODEL_TRADE_REMOVE = 40329, ID_MODEL_TRADE_PROPERTIES = 40330;
// and those both share with the other explorers (the sort options among them):
constexpr UINT ID_RENAME = 33360, ID_REMOVE_FOLDER = 40380, ID_FOLDER_PROPERTIES = 32788, ID_NEW_FOLDER = 32779,
               ID_EDIT_COPY = 57634, ID_EDIT_PASTE = 57637, ID_EDIT_CUT = 57635, ID_IMPORT = 32806,
               ID_EXPORT = 32807, ID_POSITIONS_PROPERTIES = 33162, ID_SORT_TYPES = 145, ID_SORT_ALPHA = 146,
               ID_SORT_FOLDERS = 147, ID_SORT_ACCESS = 148;
// The property lists' sink code.
constexpr std::uint32_t kPropertiesSink = 3057;
constexpr std::uint32_t kDefaultSort = 17;
// Dialogs run as child targets of the pane with this order.
constexpr short kDialogOrder = -127;
// Sinks the registrants name for their notifications.
constexpr std::uint32_t kTradeSinkCode = 2835, kDividendSinkCode = 2839;
// Half a second, in days: the least change of stamp a notification walk sends.
constexpr double kHalfSecond = 5.787037037037037e-6;

enum class ItemKind { None, Root, Account, Transactions, Dividends, Position, Contract, Payment, Folder, Other };
// The submenu of menu 323 (324) for a kind: root 0, account 1, transactions 2, position 3,
// contract 4, other 5, none 6, dividends 7, payment 8 (the model pane has neither of the last two).
int PopupFor(ItemKind kind, bool model);
struct MenuEntry {
  int popup;
  UINT id;  // 0: a separator
  const wchar_t* text;
};
const std::vector<MenuEntry>& ContextMenu(bool model);
// The pop-ups as the command registry reads them (ContextMenu, run unless Commands gives no handler).
cmdreg::ExplorerTable CommandTable(bool model);
// The sort button's menu ("PortfolioExplorer" / "ModellingExplorer" of menu 173), also the "Sort"
// sub-menu of the pop-ups of the kinds below.
const std::vector<MenuEntry>& SortMenu();
bool HasSortMenu(ItemKind kind);

// The state around the pane that the enable rules read.
struct Env {
  bool clipboardFormat = true;  // "ZURezavCBFormat" registered
  bool clipboardData = false;   // its data on the clipboard
};

// A property list as the properties pane shows it.
struct PropRow {
  std::wstring name, value, help;
};
struct PropList {
  std::wstring combo, heading, headingHelp;
  std::vector<PropRow> rows;
};

// "%.3f Gbytes" from 1e9 bytes, "%li bytes" below 1e6, else "%.3f Mbytes".
std::wstring SizeText(std::uint64_t bytes);
// The group attributes of Sort4Folder for the flags: with 32 the types of the pane, with 16 the
// folders, else a name no node carries.
std::vector<std::wstring> SortGroups(std::uint32_t flags, bool model);

// ---- dialogs -------------------------------------------------------------------------------------

enum class Dlg {
  FolioAccount,      // CWSFolioAccountDlg (root, account or none)
  ModelAccount,      // CWSModelAccountDlg
  FolioTransaction,  // CWSFolioTransactionDlg (transactions folder)
  FolioDividends,    // CWSFolioDividendsDlg (dividends folder)
  ModelTransaction,  // CWSModelTransactionDlg (transactions folder)
  FolioPayment,      // CWSFolioPaymentDlg (dividends folder or payment, payment or none)
  ParseTrans,        // CWSFolioParseTransDlg (node)
  ParseDivns,        // CWSFolioParseDivnsDlg (ParseFormats, dividends folder)
  Contract,          // CWSFolioContractDlg (kind, folder, contract or none)
  Sell,              // CWSTradeSellDlg (kind, folder, sell or none)
  ModelTrade,        // CWSTradeCreateModelDlg (contract, contract)
  ConfigureFolio,    // QVFolioConfigureDlg (Config node)
  ConfigureModel,    // QVModelConfigureDlg (Config node)
};
const wchar_t* DlgClassName(Dlg kind);

// What the pane hands an opener: the nodes the dialog seats its handles on, and its mode.
struct DlgRequest {
  Dlg kind;
  wchar_t fileKind = L'F';  // 'F' portfolio, 'M' model
  QevmsgField first{};      // the folder (or node) the dialog works in
  QevmsgField item{};       // void: a new item
  QevmsgField extra{};      // ParseFormats of the dividend import
  int mode = 0;             // 1 save, 2 insert
  std::wstring name{};      // the configuration dialog's name
  // Called by the opener after the dialog's own button wrote what the user asked for (Save,
  // Insert, Post; an import's Save): Cancel keeps that.
  std::function<void()> wrote{};
  bool written = false;  // it did
};
constexpr int kIdOk = 1, kIdCancel = 2, kNotAvailable = -1;
// Opens one dialog modally; kIdOk, kIdCancel or kNotAvailable (with a pending event saying why).
class FolioDialogs {
 public:
  virtual ~FolioDialogs() = default;
  virtual int Open(CWSFolioView& pane, DlgRequest& request) = 0;
};

// ---- registrations --------------------------------------------------------------------------------

// One registrant of the trade or dividend notifications, keyed by its sink id.
struct SrvRegs {
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::uint32_t sinkId = 0;
  std::uint32_t replyId = 0;
  std::wstring path;
  std::wstring wildcard;
  double last = 0;  // OLE date of the last notification; 0 for a new registration
  bool lastValid = true;
};

}  // namespace wsfolio

using WSFolioSrvCntRegs = wsfolio::SrvRegs;
using WSFolioSrvDvnRegs = wsfolio::SrvRegs;

class CWSFolioView : public CWSFileAttachCore {
 public:
  CWSFolioView(Asker& asker, WorkspaceDocument& workspace) : CWSFolioView(asker, workspace, false) {}
  ~CWSFolioView() override;

  bool IsModel() const { return m_model; }
  wchar_t FileKind() const { return m_model ? L'M' : L'F'; }
  const wchar_t* SortAttr() const { return m_model ? L"MSort" : L"FSort"; }
  const wchar_t* RootMarker() const { return m_model ? L"$WSModel" : L"$WSFolio"; }

  // ---- attachment -----------------------------------------------------------------------------
  void NewMgr(const std::wstring& path) override;
  void OpenMgr(const std::wstring& path) override;
  void RestoreMgr(const std::wstring& path) override;
  std::wstring Caption() const override;
  // The tree's side of RefreshView: raises "Cannot isolate WSFolio entry point in nominated file"
  // for a root without the marker, else runs the version upgrade. The wx pane then binds the tree.
  void CheckAndUpgrade();
  // Declares "CWFolioView" ("CWSModelView") below the configuration node and seats the pane's
  // view configuration on it; the seated item. Each binding of the tree runs it with the per-user
  // configuration when that is loaded.
  QevmsgField AttachViewConfig(QevmsgField& node);
  const QevmsgField& ViewConfig() const { return m_config; }

  // ---- items ----------------------------------------------------------------------------------
  wsfolio::ItemKind KindOf(std::uint64_t pos, bool isRoot) const;
  bool IsAccountItem(std::uint64_t pos) const;
  bool IsTransactionsItem(std::uint64_t pos) const;
  bool IsDividendsItem(std::uint64_t pos) const;
  bool IsPositionItem(std::uint64_t pos) const;
  bool IsContractItem(std::uint64_t pos) const;
  bool IsPaymentItem(std::uint64_t pos) const;
  // The portfolio's own rule (the model pane keeps the base's).
  bool IsNonFolderItemOf(std::uint64_t pos, bool isRoot) const;
  std::wstring GetItemTypeName(std::uint64_t pos, bool isRoot) const;

  // ---- commands -------------------------------------------------------------------------------
  bool IsCommandEnabled(UINT id, std::uint64_t pos, bool isRoot, bool any, const wsfolio::Env& env) const;
  // What a click and a double click do: the command to run (0 for none). A double click on a
  // folder that opens a list answers the list's message through `post` instead.
  UINT ClickCommand(std::uint64_t pos, bool isRoot) const;
  struct DoubleClick {
    bool handled = false;  // the item becomes the bold item
    UINT command = 0;      // posted to the pane
    UINT message = 0;      // posted to the application thread (store, position)
  };
  DoubleClick DoubleClickAction(std::uint64_t pos, bool isRoot) const;
  // The message of "View Transactions" / "View Dividends" for the item, 0 for none.
  UINT ViewMessage(wsfolio::Cmd cmd) const;

  // 145-148 on the selected root or folder: the flags written (0: not a root or folder).
  std::uint32_t SortCommand(UINT id, std::uint64_t pos, bool isRoot);
  std::uint32_t SortFlags(std::uint64_t pos, bool isRoot) const;  // kDefaultSort when absent
  bool IsSortChecked(UINT id, std::uint64_t pos, bool isRoot) const;

  // The property lists (null item: the attachment's).
  wsfolio::PropList AttachmentProperties() const;
  wsfolio::PropList FolderProperties(std::uint64_t pos, bool isRoot) const;
  wsfolio::PropList AccountProperties(std::uint64_t pos) const;
  wsfolio::PropList TransactionsProperties(std::uint64_t pos) const;
  wsfolio::PropList ContractProperties(std::uint64_t pos) const;
  wsfolio::PropList PropertiesFor(wsfolio::Cmd cmd, std::uint64_t pos, bool isRoot) const;

  // Dialog commands: each returns the opener's answer (kIdOk, kIdCancel, kNotAvailable).
  // New items are found afterwards by the tree through the store's insert trigger.
  int NewAccount();
  int EditAccount(std::uint64_t pos);
  int EditTransactions(std::uint64_t pos);
  int EditDividends(std::uint64_t pos);
  int ParseTrans(std::uint64_t pos);
  int ParseDivns(std::uint64_t pos);
  int ContractNew(std::uint64_t folderPos, bool sell);
  int ContractEdit(std::uint64_t pos);
  int PaymentNew(std::uint64_t folderPos);
  int PaymentEdit(std::uint64_t pos);
  int Configure();
  // Removal: asks as each command does, undoes every booking of every contract in the subtree on
  // both sides, then drops the node. True when it went.
  bool ContractRemove(std::uint64_t pos);
  bool PaymentRemove(std::uint64_t pos);
  bool ItemRemove(std::uint64_t pos, bool isRoot);
  // Release: the two questions; true when the frame is to drop the pane.
  bool ConfirmRelease();

  // Copy: the field "WSFolio" holding a copy of the folder item (void for anything else).
  QevmsgField CopyField(std::uint64_t pos, bool isRoot) const;
  // Paste: the clipboard's folders into the root or folder; the names they took.
  std::vector<std::wstring> PasteField(std::uint64_t pos, bool isRoot, const QevmsgField& clip);
  // Item import of a ".Kelm#Dataset" file below the item; raises for a foreign or damaged file.
  std::vector<std::wstring> ImportFile(std::uint64_t pos, const std::wstring& path);
  // Item export: a store named "Kelmws" with the value "WSFolio" holding a copy of the item.
  void ExportFile(std::uint64_t pos, const std::wstring& path) const;
  // Label edit: an account may not take a sibling account's name.
  bool RenameItem(std::uint64_t pos, const std::wstring& label);

  void SetDialogs(wsfolio::FolioDialogs* dialogs) { m_dialogs = dialogs; }
  wsfolio::FolioDialogs* Dialogs() const { return m_dialogs; }
  // The peer target the dialogs register under (the pane's).
  ZypeerTarget* peerParent = nullptr;
  // Wait cursor while long work runs (the wx pane sets it).
  std::function<void(bool)> waitCursor;
  UINT SortOptionCommand() const { return m_sortCommand; }

  // ---- services for chart markups --------------------------------------------------------------
  using SinkPoster = std::function<void(std::uint32_t sink, std::uint32_t code, const QevmsgField& record,
                                        std::uint64_t wParam, std::int64_t lParam)>;
  using SinkValid = std::function<bool(std::uint32_t sink)>;
  void SetNotifySinks(SinkPoster post, SinkValid valid) {
    m_notify = std::move(post);
    m_notifyValid = std::move(valid);
  }
  // Over the message's data: 1 handled, 0 refused (no store or the path is not in it). Events
  // raised inside pass to the caller.
  int On_WSFolioTradeReg(const QevmsgField& data);
  int On_WSFolioDivnsReg(const QevmsgField& data);
  int On_WSFolioTradeEdit(const QevmsgField& data);
  int On_WSFolioTradeDelete(const QevmsgField& data);
  // refresh: every matching contract is sent, after a "$REFRESH" record (the model pane's walks).
  void NotifyTradeRegistrations(bool refresh = false);
  void NotifyDividendRegistrations();
  const std::list<wsfolio::SrvRegs>& TradeRegistrations() const { return m_trades; }
  const std::list<wsfolio::SrvRegs>& DividendRegistrations() const { return m_divns; }
  // The clock of the walks (tests step it).
  std::function<double()> clock;

 protected:
  CWSFolioView(Asker& asker, WorkspaceDocument& workspace, bool model);
  QevmsgField Node(std::uint64_t pos, bool isRoot) const;
  bool Carries(std::uint64_t pos, const wchar_t* marker) const;
  // Cancel puts back what the dialog, and its launcher's preparations since `kept` was taken, wrote
  // (none given: taken now).
  int OpenDialog(wsfolio::DlgRequest& request, DlgCancelUndo* kept = nullptr);
  // The whole file kept aside, as a dialog's Cancel puts it back.
  DlgCancelUndo Keeper() const;
  double Now() const;
  int Register(const QevmsgField& data, std::list<wsfolio::SrvRegs>& list, const wchar_t* pathField, bool trades);
  void Notify(std::list<wsfolio::SrvRegs>& list, bool trades, bool refresh = false);
  // Removal with the bookings undone on both sides; raises with why when refused.
  void Remove(QevmsgField node);
  std::list<wsfolio::SrvRegs>& TradeList() { return m_trades; }
  const SinkPoster& Poster() const { return m_notify; }
  const SinkValid& PosterValid() const { return m_notifyValid; }
  // Counts the pane's own changes of contracts other than posted trades (dialogs, removals,
  // pastes): what the model pane's booking index was built from is then stale.
  std::uint64_t m_contractChanges = 0;

 private:
  bool m_model;
  UINT m_sortCommand = wsfolio::ID_SORT_TYPES;
  wsfolio::FolioDialogs* m_dialogs = nullptr;
  std::list<wsfolio::SrvRegs> m_trades, m_divns;
  QevmsgField m_config;
  SinkPoster m_notify;
  SinkValid m_notifyValid;
};

#include "app/portfolio/modelpane.h"

// The dialogs as the program has them (the modelled-trade and configuration dialogs answer "not
// available" until they exist).
wsfolio::FolioDialogs& ProgramFolioDialogs();
