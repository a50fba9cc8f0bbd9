/*
 * Runs the portfolio and modelling attachments of a workspace: it creates, opens or restores the
 * tree file, tells its items apart by their marker attributes, and carries out the explorer pane's
 * commands on them. A command id becomes a Cmd through the Commands table, IsCommandEnabled
 * decides from KindOf whether it applies, and a method then opens a dialog, changes the tree or
 * fills a property list. One class serves both kinds of file, switched by m_model. Notify sends
 * copies of changed contracts and payments to the chart markups registered for them.
 */
#include "app/portfolio/foliopane.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/portfolio/foliolists.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/treefiles.h"
#include "dialogs/frame/dlgframe.h"
#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "halvex/nesting.h"
#include "peer/core/zypeermsg.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uicontrols/zypmsgtreectrl.h"

namespace fs = std::filesystem;

namespace wsfolio {

// CommandOf and IdOf both take the first matching row, so the order matters where a Cmd stands
// twice. Rename and Remove each have an account id and a general id; the account id comes first
// and is the one IdOf returns.
const std::vector<CommandRow>& Commands(bool model) {
  static const std::vector<CommandRow> folio = {
      {ID_SORT_TYPES, Cmd::SortTypes, L"Group T&ypes"},
      {ID_SORT_ALPHA, Cmd::SortAlpha, L"&Sort Alphabetically"},
      {ID_SORT_FOLDERS, Cmd::SortFolders, L"Group &Folders"},
      {ID_SORT_ACCESS, Cmd::SortAccess, L"Sort by Acc&ess"},
      {ID_FOLIO_RELEASE, Cmd::Release, L"Release from Workspace"},
      {ID_FOLIO_CONFIGURE, Cmd::Configure, L"Configure..."},
      {ID_FOLIO_SAVE, Cmd::Save, L"&Save"},
      {ID_FOLIO_DEFRAG, Cmd::Defrag, L"Defragment"},
      {ID_FOLIO_ASSERT_VALID, Cmd::AssertValid, L"Assert Valid"},
      {ID_FOLIO_PROPERTIES, Cmd::Properties, L"Properties"},
      {ID_FOLIO_NEW_ACCOUNT, Cmd::NewAccount, L"New Account"},
      {ID_FOLIO_EDIT_ACCOUNT, Cmd::EditAccount, L"Configure..."},
      {ID_FOLIO_ACCOUNT_PROPERTIES, Cmd::AccountProperties, L"Properties"},
      {ID_FOLIO_ACCOUNT_RENAME, Cmd::Rename, L"Rename"},
      {ID_RENAME, Cmd::Rename, L"Rename"},
      {ID_FOLIO_ACCOUNT_REMOVE, Cmd::Remove, L"Remove"},
      {ID_REMOVE_FOLDER, Cmd::Remove, L"Remove"},
      {ID_FOLIO_EDIT_TRANSACTIONS, Cmd::EditTransactions, L"Configure..."},
      {ID_FOLIO_VIEW_TRANSACTIONS, Cmd::ViewTransactions, L"View Transactions"},
      {ID_FOLIO_BULK_ADDITIONS, Cmd::ParseTrans, L"Bulk Additions..."},
      {ID_FOLIO_BUY, Cmd::Buy, L"&Buy"},
      {ID_FOLIO_SELL, Cmd::Sell, L"&Sell"},
      {ID_FOLIO_TRANSACTIONS_PROPERTIES, Cmd::TransactionsProperties, L"Properties"},
      {ID_FOLIO_CONTRACT_EDIT, Cmd::ContractEdit, L"Contract Edit..."},
      {ID_FOLIO_CONTRACT_REMOVE, Cmd::ContractRemove, L"Remove..."},
      {ID_FOLIO_CONTRACT_PROPERTIES, Cmd::ContractProperties, L"Properties"},
      {ID_FOLIO_EDIT_DIVIDENDS, Cmd::EditDividends, L"Edit..."},
      {ID_FOLIO_VIEW_DIVIDENDS, Cmd::ViewDividends, L"View Dividends"},
      {ID_FOLIO_BULK_DIVIDENDS, Cmd::ParseDivns, L"Bulk Additions..."},
      {ID_FOLIO_PAYMENT_NEW, Cmd::PaymentNew, L"Add Payment..."},
      {ID_FOLIO_PAYMENT_EDIT, Cmd::PaymentEdit, L"Edit..."},
      {ID_FOLIO_PAYMENT_REMOVE, Cmd::PaymentRemove, L"Remove..."},
      {ID_FOLDER_PROPERTIES, Cmd::FolderProperties, L"Properties"},
      {ID_EDIT_COPY, Cmd::Copy, L"Copy"},
      {ID_EDIT_PASTE, Cmd::Paste, L"Paste"},
      {ID_EDIT_CUT, Cmd::Cut, L"Cut"},
      {ID_NEW_FOLDER, Cmd::NewFolder, L"New Folder"},
      {ID_IMPORT, Cmd::Import, L"Import..."},
      {ID_EXPORT, Cmd::Export, L"Export..."},
      {ID_POSITIONS_PROPERTIES, Cmd::NoHandler, L"Properties"},
      {ID_FOLIO_DIVIDENDS_PROPERTIES, Cmd::NoHandler, L"Properties"},
      {ID_FOLIO_PAYMENT_PROPERTIES, Cmd::NoHandler, L"Properties"},
  };
  // Here Cmd::Properties stands twice, and ID_MODEL_PROPERTIES must stay ahead of
  // ID_POSITIONS_PROPERTIES for IdOf to return it. Rows with NoHandler keep an id known while
  // IsCommandEnabled leaves it disabled.
  static const std::vector<CommandRow> models = {
      {ID_SORT_TYPES, Cmd::SortTypes, L"Group T&ypes"},
      {ID_SORT_ALPHA, Cmd::SortAlpha, L"&Sort Alphabetically"},
      {ID_SORT_FOLDERS, Cmd::SortFolders, L"Group &Folders"},
      {ID_SORT_ACCESS, Cmd::SortAccess, L"Sort by Acc&ess"},
      {ID_MODEL_RELEASE, Cmd::Release, L"Release from Workspace"},
      {ID_MODEL_CONFIGURE, Cmd::Configure, L"Configure..."},
      {ID_MODEL_SAVE, Cmd::Save, L"&Save"},
      {ID_MODEL_DEFRAG, Cmd::Defrag, L"Defragment"},
      {ID_MODEL_ASSERT_VALID, Cmd::AssertValid, L"Assert Valid"},
      {ID_MODEL_PROPERTIES, Cmd::Properties, L"Properties"},
      {ID_POSITIONS_PROPERTIES, Cmd::Properties, L"Properties"},
      {ID_MODEL_NEW_ACCOUNT, Cmd::NewAccount, L"New Account"},
      {ID_MODEL_EDIT_ACCOUNT, Cmd::EditAccount, L"Configure..."},
      {ID_MODEL_ACCOUNT_RENAME, Cmd::Rename, L"Rename"},
      {ID_RENAME, Cmd::Rename, L"Rename"},
      {ID_MODEL_ACCOUNT_REMOVE, Cmd::Remove, L"Remove"},
      {ID_REMOVE_FOLDER, Cmd::Remove, L"Remove"},
      {ID_MODEL_ACCOUNT_PROPERTIES, Cmd::AccountProperties, L"Properties"},
      {ID_MODEL_EDIT_TRANSACTIONS, Cmd::EditTransactions, L"Configure..."},
      {ID_MODEL_VIEW_TRANSACTIONS, Cmd::ViewTransactions, L"View Transactions"},
      {ID_MODEL_TRANSACTIONS_PROPERTIES, Cmd::TransactionsProperties, L"Properties"},
      {ID_MODEL_TRADE_EDIT, Cmd::ContractEdit, L"Trade Edit..."},
      {ID_MODEL_TRADE_REMOVE, Cmd::ContractRemove, L"Remove..."},
      {ID_MODEL_TRADE_PROPERTIES, Cmd::ContractProperties, L"Properties"},
      {ID_FOLDER_PROPERTIES, Cmd::FolderProperties, L"Properties"},
      {ID_NEW_FOLDER, Cmd::NewFolder, L"New Folder"},
      // the Positions submenu's entries: no handler in the model pane
      {ID_EDIT_CUT, Cmd::NoHandler, L"Cut"},
      {ID_EDIT_COPY, Cmd::NoHandler, L"Copy"},
      {ID_EDIT_PASTE, Cmd::NoHandler, L"Paste"},
      {ID_FOLIO_BULK_ADDITIONS, Cmd::NoHandler, L"Bulk Update..."},
      {ID_EXPORT, Cmd::NoHandler, L"Export..."},
  };
  return model ? models : folio;
}

// An id that is not in the table gives Cmd::None, which IsCommandEnabled refuses just as it
// refuses NoHandler.
Cmd CommandOf(UINT id, bool model) {
  for (const CommandRow& r : Commands(model))
    if (r.id == id) return r.cmd;
  return Cmd::None;
}

// The way back from command to id, used by clicks and double clicks. Returns 0 when this kind of
// pane has no such command, as for PaymentEdit in a model.
UINT IdOf(Cmd cmd, bool model) {
  for (const CommandRow& r : Commands(model))
    if (r.cmd == cmd) return r.id;
  return 0;
}

// The number is the popup column of ContextMenu and also the index into the names in
// CommandEntries, so all three must change together. A model has no pop-ups 7 and 8; dividend and
// payment kinds fall to 5 there, as do folders and other items.
int PopupFor(ItemKind kind, bool model) {
  switch (kind) {
    case ItemKind::Root: return 0;
    case ItemKind::Account: return 1;
    case ItemKind::Transactions: return 2;
    case ItemKind::Position: return 3;
    case ItemKind::Contract: return 4;
    case ItemKind::None: return 6;
    case ItemKind::Dividends: return model ? 5 : 7;
    case ItemKind::Payment: return model ? 5 : 8;
    default: return 5;
  }
}

namespace {

// The flag is a template argument so that each kind has a function without parameters, whose
// address CommandTable can put in its table.
template <bool model>
std::vector<cmdreg::ExplorerEntry> CommandEntries() {
  static const wchar_t* const names[] = {L"Root(0)",  L"Account(1)", L"Transactions(2)", L"Position(3)",  L"Contract(4)",
                                         L"Other(5)", L"None(6)",    L"Dividends(7)",    L"Payment(8)"};
  std::vector<cmdreg::ExplorerEntry> out;
  for (const MenuEntry& e : ContextMenu(model)) {
    const Cmd cmd = CommandOf(e.id, model);
    const bool handled = cmd != Cmd::None && cmd != Cmd::NoHandler;
    // A pop-up number without a name is shown as the number in brackets, for instance (9), so a
    // new pop-up does not read past the array.
    std::wstring popup = e.popup >= 0 && e.popup < 9 ? names[e.popup] : L"(" + std::to_wstring(e.popup) + L")";
    // Separators are listed too: their null text becomes an empty string, and their id has no
    // command, so their gate is None.
    out.push_back({std::move(popup), e.id, e.text ? e.text : L"", handled ? cmdreg::Gate::Runs : cmdreg::Gate::None});
  }
  // the pop-ups of the kinds that sort carry the sort menu below their entries
  std::vector<int> sorted;
  // Several kinds share a pop-up, so each pop-up number is kept once. With the present HasSortMenu
  // the result is 0, 1 and 5, which adds three times the four sort entries.
  for (ItemKind k : {ItemKind::Root, ItemKind::Account, ItemKind::Transactions, ItemKind::Dividends, ItemKind::Position,
                     ItemKind::Contract, ItemKind::Payment, ItemKind::Folder, ItemKind::Other, ItemKind::None})
    if (HasSortMenu(k) && std::find(sorted.begin(), sorted.end(), PopupFor(k, model)) == sorted.end())
      sorted.push_back(PopupFor(k, model));
  for (int popup : sorted)
    for (const MenuEntry& e : SortMenu()) {
      const Cmd cmd = CommandOf(e.id, model);
      const bool handled = cmd != Cmd::None && cmd != Cmd::NoHandler;
      // The index needs no range check here, because the numbers come from PopupFor, which stays
      // within 0 to 8.
      out.push_back({std::wstring(names[popup]) + L"|Sort", e.id, e.text, handled ? cmdreg::Gate::Runs : cmdreg::Gate::None});
    }
  return out;
}

}  // namespace

// The entries are handed over as a function, not as a finished list, so nothing is built until the
// table's user calls it.
cmdreg::ExplorerTable CommandTable(bool model) {
  if (model) return {cmdreg::Scope::ModelExplorer, L"CWSModelView", &CommandEntries<true>};
  return {cmdreg::Scope::FolioExplorer, L"CWSFolioView", &CommandEntries<false>};
}

// The entries of all pop-ups in one list, each tagged with its PopupFor number and standing in
// display order. An entry with id 0 and no text is a separator. An id used here also needs a row
// in Commands, or it stays disabled.
const std::vector<MenuEntry>& ContextMenu(bool model) {
  static const std::vector<MenuEntry> folio = {
      {0, ID_FOLIO_NEW_ACCOUNT, L"New Account"}, {0, ID_NEW_FOLDER, L"New Folder"}, {0, 0, nullptr}, {0, ID_EDIT_PASTE, L"Paste"},
      {0, ID_IMPORT, L"Import..."}, {0, 0, nullptr}, {0, ID_FOLIO_SAVE, L"&Save"}, {0, ID_FOLIO_DEFRAG, L"Defragment"},
      {0, ID_FOLIO_ASSERT_VALID, L"Assert Valid"}, {0, ID_FOLIO_CONFIGURE, L"Configure..."}, {0, 0, nullptr},
      {0, ID_FOLIO_RELEASE, L"Release from Workspace"}, {0, 0, nullptr}, {0, ID_FOLIO_PROPERTIES, L"Properties"},
      {1, ID_FOLIO_EDIT_ACCOUNT, L"Configure..."}, {1, ID_FOLIO_ACCOUNT_RENAME, L"Rename"}, {1, ID_FOLIO_ACCOUNT_REMOVE, L"Remove"}, {1, 0, nullptr},
      {1, ID_EXPORT, L"Export..."}, {1, 0, nullptr}, {1, ID_FOLIO_ACCOUNT_PROPERTIES, L"Properties"},
      {2, ID_FOLIO_BUY, L"&Buy"}, {2, ID_FOLIO_SELL, L"&Sell"}, {2, 0, nullptr}, {2, ID_FOLIO_VIEW_TRANSACTIONS, L"View Transactions"},
      {2, ID_FOLIO_BULK_ADDITIONS, L"Bulk Additions..."}, {2, ID_FOLIO_EDIT_TRANSACTIONS, L"Configure..."}, {2, 0, nullptr}, {2, ID_FOLIO_TRANSACTIONS_PROPERTIES, L"Properties"},
      {3, ID_EDIT_CUT, L"Cut"}, {3, ID_EDIT_COPY, L"Copy"}, {3, ID_EDIT_PASTE, L"Paste"}, {3, ID_FOLIO_BULK_ADDITIONS, L"Bulk Update..."},
      {3, ID_EXPORT, L"Export..."}, {3, 0, nullptr}, {3, ID_POSITIONS_PROPERTIES, L"Properties"},
      {4, ID_FOLIO_CONTRACT_EDIT, L"Contract Edit..."}, {4, ID_FOLIO_CONTRACT_REMOVE, L"Remove..."}, {4, 0, nullptr}, {4, ID_FOLIO_CONTRACT_PROPERTIES, L"Properties"},
      {5, ID_NEW_FOLDER, L"New Folder"}, {5, ID_RENAME, L"Rename"}, {5, ID_REMOVE_FOLDER, L"Remove"}, {5, 0, nullptr},
      {5, ID_EDIT_COPY, L"Copy"}, {5, ID_EDIT_PASTE, L"Paste"}, {5, ID_EDIT_CUT, L"Cut"}, {5, 0, nullptr}, {5, ID_IMPORT, L"Import..."},
      {5, ID_EXPORT, L"Export..."}, {5, 0, nullptr}, {5, ID_FOLDER_PROPERTIES, L"Properties"},
      {6, ID_FOLIO_NEW_ACCOUNT, L"New Account"}, {6, 0, nullptr}, {6, ID_FOLIO_PROPERTIES, L"Properties"},
      {7, ID_FOLIO_PAYMENT_NEW, L"Add Payment..."}, {7, ID_FOLIO_VIEW_DIVIDENDS, L"View Dividends"}, {7, ID_FOLIO_BULK_DIVIDENDS, L"Bulk Additions..."},
      {7, ID_FOLIO_EDIT_DIVIDENDS, L"Edit..."}, {7, 0, nullptr}, {7, ID_FOLIO_DIVIDENDS_PROPERTIES, L"Properties"},
      {8, ID_FOLIO_PAYMENT_EDIT, L"Edit..."}, {8, ID_FOLIO_PAYMENT_REMOVE, L"Remove..."}, {8, 0, nullptr}, {8, ID_FOLIO_PAYMENT_PROPERTIES, L"Properties"},
  };
  static const std::vector<MenuEntry> models = {
      {0, ID_MODEL_NEW_ACCOUNT, L"New Account"}, {0, ID_NEW_FOLDER, L"New Folder"}, {0, 0, nullptr}, {0, ID_MODEL_SAVE, L"&Save"},
      {0, ID_MODEL_DEFRAG, L"Defragment"}, {0, ID_MODEL_ASSERT_VALID, L"Assert Valid"}, {0, ID_MODEL_CONFIGURE, L"Configure..."}, {0, 0, nullptr},
      {0, ID_MODEL_RELEASE, L"Release from Workspace"}, {0, 0, nullptr}, {0, ID_MODEL_PROPERTIES, L"Properties"},
      {1, ID_MODEL_EDIT_ACCOUNT, L"Configure..."}, {1, ID_MODEL_ACCOUNT_RENAME, L"Rename"}, {1, ID_MODEL_ACCOUNT_REMOVE, L"Remove"}, {1, 0, nullptr},
      {1, ID_MODEL_ACCOUNT_PROPERTIES, L"Properties"},
      {2, ID_MODEL_VIEW_TRANSACTIONS, L"View Transactions"}, {2, ID_MODEL_EDIT_TRANSACTIONS, L"Configure..."}, {2, 0, nullptr}, {2, ID_MODEL_TRANSACTIONS_PROPERTIES, L"Properties"},
      {3, ID_EDIT_CUT, L"Cut"}, {3, ID_EDIT_COPY, L"Copy"}, {3, ID_EDIT_PASTE, L"Paste"}, {3, ID_FOLIO_BULK_ADDITIONS, L"Bulk Update..."},
      {3, ID_EXPORT, L"Export..."}, {3, 0, nullptr}, {3, ID_POSITIONS_PROPERTIES, L"Properties"},
      {4, ID_MODEL_TRADE_EDIT, L"Trade Edit..."}, {4, ID_MODEL_TRADE_REMOVE, L"Remove..."}, {4, 0, nullptr}, {4, ID_MODEL_TRADE_PROPERTIES, L"Properties"},
      {5, ID_NEW_FOLDER, L"New Folder"}, {5, ID_RENAME, L"Rename"}, {5, ID_REMOVE_FOLDER, L"Remove"}, {5, 0, nullptr},
      {5, ID_FOLDER_PROPERTIES, L"Properties"},
      {6, ID_MODEL_NEW_ACCOUNT, L"New Account"}, {6, 0, nullptr}, {6, ID_MODEL_PROPERTIES, L"Properties"},
  };
  return model ? models : folio;
}

// The popup column is not used for these: CommandEntries puts the four entries under every pop-up
// whose kind passes HasSortMenu.
const std::vector<MenuEntry>& SortMenu() {
  static const std::vector<MenuEntry> menu = {{0, ID_SORT_ALPHA, L"&Sort Alphabetically"},
                                              {0, ID_SORT_ACCESS, L"Sort by Acc&ess"},
                                              {0, ID_SORT_FOLDERS, L"Group &Folders"},
                                              {0, ID_SORT_TYPES, L"Group T&ypes"}};
  return menu;
}

bool HasSortMenu(ItemKind kind) { return kind == ItemKind::Root || kind == ItemKind::Folder || kind == ItemKind::Account; }

// Decimal units with three places: 999999 gives "999999 bytes", 2500000 gives "2.500 Mbytes" and
// 1000000000 gives "1.000 Gbytes". The gigabyte test comes first, so the last line is left with
// the range between the two limits.
std::wstring SizeText(std::uint64_t bytes) {
  if (bytes >= 1000000000ull) return plat::wformat(L"%.3f Gbytes", static_cast<double>(bytes) / 1e9);
  if (bytes < 1000000ull) return plat::wformat(L"%li bytes", static_cast<long>(bytes));
  return plat::wformat(L"%.3f Mbytes", static_cast<double>(bytes) / 1e6);
}

// The markers whose items are grouped ahead of others. Bit 32 is tested first and its lists
// already contain $Folder, so bit 16 changes nothing while 32 is set. With neither bit the list
// still holds one name rather than being empty.
std::vector<std::wstring> SortGroups(std::uint32_t flags, bool model) {
  if (flags & 32) {
    if (model) return {L"$Folder", L"$Account", L"$Transaction"};
    return {L"$Folder", L"$Transaction", L"$Dividends"};
  }
  if (flags & 16) return {L"$Folder"};
  return {L"$N0th1ng$"};
}

// OpenDialog puts this name in its warning when a dialog is not available.
const wchar_t* DlgClassName(Dlg kind) {
  switch (kind) {
    case Dlg::FolioAccount: return L"CWSFolioAccountDlg";
    case Dlg::ModelAccount: return L"CWSModelAccountDlg";
    case Dlg::FolioTransaction: return L"CWSFolioTransactionDlg";
    case Dlg::FolioDividends: return L"CWSFolioDividendsDlg";
    case Dlg::ModelTransaction: return L"CWSModelTransactionDlg";
    case Dlg::FolioPayment: return L"CWSFolioPaymentDlg";
    case Dlg::ParseTrans: return L"CWSFolioParseTransDlg";
    case Dlg::ParseDivns: return L"CWSFolioParseDivnsDlg";
    case Dlg::Contract: return L"CWSFolioContractDlg";
    case Dlg::Sell: return L"CWSTradeSellDlg";
    case Dlg::ModelTrade: return L"CWSTradeCreateModelDlg";
    case Dlg::ConfigureFolio: return L"QVFolioConfigureDlg";
    case Dlg::ConfigureModel: return L"QVModelConfigureDlg";
  }
  return L"";
}

}  // namespace wsfolio

using namespace wsfolio;

namespace {

// Only makes the event; the caller adds messages and must end with Throw(). The module goes in
// through %s, so a percent sign in it is not read as a format.
Zypevent* Error(const std::wstring& module) { return Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module.c_str()); }

// Refuses (throws) pasted or imported items that, put below target with all they hold, would nest
// deeper than a portfolio may: asked of every one before the first goes in.
void CheckRoomFor(const QevmsgDesc& items, const QevmsgField& target, const wchar_t* module) {
  for (std::uint32_t i = 0, n = items.GetCount(); i < n; ++i) {
    const QevmsgField item = items.GetAt(i);
    const QevmsgAttr& a = item.r_Attr();
    // Paste and import leave out items with none of these markers, so such items must not cause a
    // refusal here either.
    if (!a.Exists(L"$Folder") && !a.Exists(L"$DataSet") && !a.Exists(L"$ShadeSet")) continue;
    if (!Qevmsg_HasRoomForCopy(target, item, module)) {
      // The failed check has left an event behind; it gets the advice added and is thrown, which
      // ends the command before anything was added.
      Zypevent* e = Zypevent::GetZypevent();
      e->Advice(L"Nothing was added: choose a folder higher up the portfolio")->Throw();
    }
  }
}

// A missing field and a field without text both give an empty string, so callers test for
// emptiness alone.
std::wstring Text(const QevmsgField& data, const wchar_t* name) {
  if (!data.Exists(name)) return {};
  const wchar_t* t = data.SelectItem(name).c_wstr();
  return t ? t : L"";
}

// The file name without folders and without its last extension: "growth.v2.dat" gives "growth.v2".
std::wstring BaseName(const std::wstring& path) { return plat::from_utf8(fs::path(plat::to_utf8(path)).stem().string()); }

// A stored value as the properties pane shows it.
std::wstring ValueText(const QevmsgField& f) {
  const QevmsgData& d = f.c_data();
  switch (d.c_type()) {
    // %g keeps six significant digits and drops trailing zeros: 12.50 shows as 12.5, and 1234567
    // as 1.23457e+06.
    case hvx::kDouble: return plat::wformat(L"%g", d.c_double());
    case hvx::kInt32: return plat::wformat(L"%d", d.c_int());
    default: break;
  }
  // Text is shown as stored; ToText is the fallback for values that have no text of their own.
  if (const wchar_t* t = d.c_wstr()) return t;
  const std::wstring text = f.ToText(0);
  return text;
}

std::wstring AttrOrItem(const QevmsgField& n, const wchar_t* name, bool* present = nullptr) {
  // An attribute wins over a child item of the same name. The present flag lets a caller tell a
  // missing value from an empty one, so that an empty description still gets its row.
  QevmsgObject a = n.r_Attr().SelectObject(name);
  if (!a.IsField()) a = n.r_Desc().SelectObject(name);
  if (present) *present = a.IsField();
  return a.IsField() ? ValueText(QevmsgField(a)) : std::wstring();
}

// The contract nodes of a subtree: nodes carrying "$Contract" are taken and not entered.
template <typename F>
void WalkMarked(const QevmsgField& top, const wchar_t* marker, F f) {
  // The marker is the caller's choice, and top itself is not handed to f even if it carries it: it
  // is always entered.
  std::vector<QevmsgField> stack{top};
  while (!stack.empty()) {
    QevmsgField n = stack.back();
    stack.pop_back();
    if (!n.IsSame(top) && n.r_Attr().Exists(marker)) {
      f(n);
      continue;
    }
    const QevmsgDesc& d = n.r_Desc();
    // Pushed in reverse, so that f sees the marked nodes in stored order.
    for (std::uint32_t i = d.GetCount(); i-- > 0;) stack.push_back(d.GetAt(i));
  }
}

}  // namespace

// --- attachment ---------------------------------------------------------------------------------------

CWSFolioView::CWSFolioView(Asker& asker, WorkspaceDocument& workspace, bool model)
    : CWSFileAttachCore(asker, workspace, model ? AttachKind::Model : AttachKind::Folio), m_model(model) {}

CWSFolioView::~CWSFolioView() {
  CloseStore();
  m_trades.clear();
  m_divns.clear();
}

std::wstring CWSFolioView::Caption() const {
  // Without an open store there is no file name to show, so the idle caption stands in.
  if (!Store()) return IdleCaption();
  return plat::wformat(m_model ? L"Modelling Attachment - %s" : L"Portfolio Attachment - %s",
                       BaseName(Store()->GetFilename()).c_str());
}

void CWSFolioView::NewMgr(const std::wstring& path) {
  const std::wstring module = m_model ? L"CWSModelView::NewWSModelMgr" : L"CWSFolioView::NewWSFolioMgr";
  // Both refusals come before the factory call, so a refused request does not touch the file on
  // disk.
  if (Store())
    Error(module)->SetFParam(L"lpszFilename", QevmsgData(path))->Message(L"Previously opened Personnel Data Store exists")->Throw();
  if (FindCustomState(Kind(), path))
    Error(module)->SetFParam(L"lpszFilename", QevmsgData(path))->Message(L"Personnel Data Store previously opened")->Throw();
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(path.c_str(), 2, 2024, 0));
  if (!s) Zypevent::ThrowZypevent();
  s->c_name(BaseName(path).c_str(), 0);
  // The marker is what CheckAndUpgrade and a later OpenMgr look for. It is declared before the
  // first save, so the new file can be opened again even if nothing more is stored in it.
  s->r_Attr().DeclareItem(RootMarker());
  if (!s->Save()) Zypevent::ThrowZypevent();
  // listed like every attachment store, so that its list tabs can bind it
  m_workspace.InsertDStore(s.get());
  // Up to here the unique_ptr owns the store and closes it if a step throws; release() passes it
  // to the attachment.
  SetStore(s.release(), path, m_workspace);
  listedPath = path;
  CheckAndUpgrade();
}

void CWSFolioView::OpenMgr(const std::wstring& path) {
  const std::wstring module = m_model ? L"CWSModelView::OpenWSModelMgr" : L"CWSFolioView::OpenWSFolioMgr";
  // A pane holds one store at a time, and a path may be attached once in the workspace; both are
  // checked before the file is opened.
  if (Store())
    Error(module)->SetFParam(L"lpszFilename", QevmsgData(path))
        ->Message(m_model ? L"Previously opened Modelling already exists" : L"Previously opened Portfolio already exists")
        ->Throw();
  if (FindCustomState(Kind(), path))
    Error(module)->SetFParam(L"lpszFilename", QevmsgData(path))
        ->Message(m_model ? L"Modelling previously opened" : L"Portfolio previously opened")
        ->Throw();
  std::unique_ptr<ZypmsgMgr> s(OpenTreeFile(path, &m_asker));
  if (!s) Zypevent::ThrowZypevent();
  // only a file of this kind is taken: any other would be rewritten as this one at the next save
  RequireTreeFileKind(*s, RootMarker(), path, module.c_str(),
                      m_model ? L"Invalid or corrupted Modelling file" : L"Invalid or corrupted Portfolio file");
  // Comes after the kind check and before the store is listed, so a file refused by either check
  // never reaches the workspace.
  CheckTreeFileSections(*s, path, TreeFileKindOfMarker(RootMarker()), m_asker, module.c_str());
  m_workspace.InsertDStore(s.get());
  // The raw pointer is kept because the path is still to be declared on the store after ownership
  // has moved.
  ZypmsgMgr* store = s.release();
  SetStore(store, path, m_workspace);
  listedPath = path;
  store->r_Attr().DeclareItem(L"Filename", QevmsgData(path), 1);
  CheckAndUpgrade();
}

void CWSFolioView::RestoreMgr(const std::wstring& path) {
  const std::wstring module = m_model ? L"CWSModelView::RestoreWSModelMgr" : L"CWSFolioView::RestoreWSFolioMgr";
  // Set before the first check, so the path remains known when the restore fails.
  listedPath = path;
  if (Store())
    Error(module)->Message(m_model ? L"Previously opened Modelling Attachment exists"
                                   : L"Previously opened Portfolio Attachment exists")
        ->Throw();
  // The reverse of the test in NewMgr and OpenMgr: a restore needs the workspace to list this path
  // already.
  if (!FindCustomState(Kind(), path))
    Error(module)->Message(m_model ? L"Modelling Attachment does not exist" : L"Portfolio Attachment does not exist")
        ->Message(L"%s", path.c_str())
        ->Throw();
  std::unique_ptr<ZypmsgMgr> s(OpenTreeFile(path, &m_asker));
  if (!s) {
    // The event left by the failed open says more than a new one, so it is reused if there is one.
    Zypevent* e = Zypevent::GetZypevent();
    if (!e) e = Zypevent::MakeEvent(Zypevent::kError);
    e->Module_(L"%s", module.c_str())->Throw();
  }
  RequireTreeFileKind(*s, RootMarker(), path, module.c_str(),
                      m_model ? L"Invalid or corrupted Modelling file" : L"Invalid or corrupted Portfolio file");
  CheckTreeFileSections(*s, path, TreeFileKindOfMarker(RootMarker()), m_asker, module.c_str());
  m_workspace.InsertDStore(s.get());
  SetStore(s.release(), path, m_workspace);
  try {
    CheckAndUpgrade();
  } catch (...) {
    // a file that is not of this kind is left as it is on disk
    SetDoNotSave();
    CloseStore();
    // The ban on saving is meant for this one close; it is lifted again before the error goes on
    // to the caller.
    SetDoNotSave(false);
    throw;
  }
}

void CWSFolioView::CheckAndUpgrade() {
  ZypmsgMgr* s = Store();
  // Without a store there is nothing to check, so this is no error.
  if (!s) return;
  // The marker decides the kind and the position is needed to address items; lacking either, the
  // file cannot be shown and the call throws.
  if (!s->r_Attr().Exists(RootMarker()) || !s->GetZypos())
    Error(m_model ? L"CWSModelView::RefreshView" : L"CWSFolioView::RefreshView")
        ->Message(L"%s", BaseName(s->GetFilename()).c_str())
        ->Message(m_model ? L"Cannot isolate WSModel entry point in nominated file"
                          : L"Cannot isolate WSFolio entry point in nominated file")
        ->Throw();
  QevmsgField root(*s);
  const std::uint32_t before = root.r_Attr().Exists(L"$Version") ? root.r_Attr().SelectItem(L"$Version").c_uint() : 0;
  // A file without $Version counts as version 0. The upgrade returns the version reached; if it
  // differs from the one before, the store is marked modified so that the next save writes the new
  // names.
  if (folio::UpgradeTradeNames(root, FileKind()) != before) s->SetModified();
  // The program-wide configuration may not exist; the view then goes without stored settings.
  if (CTavrinApp::m_pZypconfig) AttachViewConfig(*CTavrinApp::m_pZypconfig);
}

QevmsgField CWSFolioView::AttachViewConfig(QevmsgField& node) {
  // The old node is let go first, so a void argument leaves the view with no configuration at all.
  m_config.Release();
  if (!node.IsField()) return QevmsgField();
  // These two names are the keys the view's settings are kept under; a changed spelling would lead
  // to a different, empty node.
  m_config.Seat(node.r_Desc().DeclareItem(m_model ? L"CWSModelView" : L"CWFolioView"));
  return m_config;
}

// --- items ------------------------------------------------------------------------------------------

QevmsgField CWSFolioView::Node(std::uint64_t pos, bool isRoot) const {
  // For the root the position is ignored and the store itself is the node.
  if (isRoot && Store()) return QevmsgField(*Store());
  return NodeAt(pos);
}

bool CWSFolioView::Carries(std::uint64_t pos, const wchar_t* marker) const {
  QevmsgField n = NodeAt(pos);
  // The parent test keeps the root out: even if it carried the marker, it must not be edited or
  // removed as an ordinary item.
  return n.IsField() && n.HasParent() && n.r_Attr().Exists(marker);
}

bool CWSFolioView::IsAccountItem(std::uint64_t pos) const { return Carries(pos, L"$Account"); }
bool CWSFolioView::IsTransactionsItem(std::uint64_t pos) const { return Carries(pos, L"$Transaction"); }
bool CWSFolioView::IsDividendsItem(std::uint64_t pos) const { return Carries(pos, L"$Dividends"); }
bool CWSFolioView::IsPositionItem(std::uint64_t pos) const { return Carries(pos, L"$Position"); }
bool CWSFolioView::IsContractItem(std::uint64_t pos) const { return Carries(pos, L"$Contract"); }
bool CWSFolioView::IsPaymentItem(std::uint64_t pos) const { return Carries(pos, L"$Payment"); }

// The order of the tests decides for a node with several markers: an account that is also marked
// $Folder counts as an account. For the root, only an open store matters.
ItemKind CWSFolioView::KindOf(std::uint64_t pos, bool isRoot) const {
  if (isRoot) return Store() ? ItemKind::Root : ItemKind::None;
  QevmsgField n = NodeAt(pos);
  if (!n.IsField() || !n.HasParent()) return ItemKind::None;
  const QevmsgAttr& a = n.r_Attr();
  if (a.Exists(L"$Account")) return ItemKind::Account;
  if (a.Exists(L"$Transaction")) return ItemKind::Transactions;
  // A model never yields Dividends or Payment, so the dialogs for them stay out of reach; such a
  // node goes on to the later tests.
  if (!m_model && a.Exists(L"$Dividends")) return ItemKind::Dividends;
  if (a.Exists(L"$Position")) return ItemKind::Position;
  if (a.Exists(L"$Contract")) return ItemKind::Contract;
  if (!m_model && a.Exists(L"$Payment")) return ItemKind::Payment;
  if (a.Exists(L"$Folder")) return ItemKind::Folder;
  return ItemKind::Other;
}

bool CWSFolioView::IsNonFolderItemOf(std::uint64_t pos, bool isRoot) const {
  // A model leaves the answer to the general test. For a portfolio, the named kinds are settled
  // first and only the rest is asked whether it is a folder.
  if (m_model) return IsNonFolderItem(pos, isRoot);
  switch (KindOf(pos, isRoot)) {
    case ItemKind::Root:
    case ItemKind::Account:
    case ItemKind::Transactions:
    case ItemKind::Dividends:
    case ItemKind::Position:
    case ItemKind::Contract:
    case ItemKind::Payment: return false;
    default: return !IsFolderItem(pos, isRoot);
  }
}

// Positions, contracts and payments have no name here and show as Unknown; an item that cannot be
// found shows as NULL.
std::wstring CWSFolioView::GetItemTypeName(std::uint64_t pos, bool isRoot) const {
  if (!Store() || (!isRoot && !NodeAt(pos).IsField())) return L"NULL";
  switch (KindOf(pos, isRoot)) {
    case ItemKind::Root: return L"Root";
    case ItemKind::Account: return L"Account";
    case ItemKind::Transactions: return L"Transaction";
    case ItemKind::Dividends: return L"Dividend";
    case ItemKind::Folder: return L"Folder";
    default: return L"Unknown";
  }
}

// --- commands ---------------------------------------------------------------------------------------

bool CWSFolioView::IsCommandEnabled(UINT id, std::uint64_t pos, bool isRoot, bool any, const Env& env) const {
  // With nothing selected the kind is None, which turns off the commands that are tied to a kind
  // below.
  const ItemKind kind = any ? KindOf(pos, isRoot) : ItemKind::None;
  // The root counts as a folder as soon as a store is open, so it can be sorted, pasted into and
  // given new folders.
  const bool folder = isRoot ? Store() != nullptr : IsFolderItem(pos, false);
  switch (CommandOf(id, m_model)) {
    case Cmd::SortTypes:
    case Cmd::SortAlpha:
    case Cmd::SortFolders:
    case Cmd::SortAccess: return any && folder;
    case Cmd::Release:
    case Cmd::Properties:
    case Cmd::AccountProperties:
    case Cmd::TransactionsProperties:
    case Cmd::ContractProperties:
    case Cmd::FolderProperties: return true;
    case Cmd::Configure:
    case Cmd::AssertValid: return Store() != nullptr;
    // Saving is offered only while there are unsaved changes.
    case Cmd::Save: return Store() && Store()->IsModified();
    case Cmd::Defrag: return Store() && !BoldItem();
    case Cmd::NewAccount: return Store() && kind == ItemKind::Root;
    case Cmd::EditAccount:
    case Cmd::Rename: return kind == ItemKind::Account;
    // an account's three folders go only with their account
    case Cmd::Remove:
      // A folder marked as transactions or dividends has its own kind and so fails this test.
      // Contracts are accepted here in a model only; in a portfolio they go through
      // ContractRemove.
      return kind == ItemKind::Account || kind == ItemKind::Folder || (m_model && kind == ItemKind::Contract);
    case Cmd::EditTransactions:
    case Cmd::ViewTransactions:
    case Cmd::ParseTrans:
    case Cmd::Buy:
    case Cmd::Sell: return kind == ItemKind::Transactions;
    case Cmd::ContractEdit:
    case Cmd::ContractRemove: return kind == ItemKind::Contract;
    case Cmd::EditDividends:
    case Cmd::ViewDividends:
    case Cmd::ParseDivns:
    case Cmd::PaymentNew: return kind == ItemKind::Dividends;
    case Cmd::PaymentEdit:
    case Cmd::PaymentRemove: return kind == ItemKind::Payment;
    case Cmd::Copy: return !m_model && any && !isRoot && folder && env.clipboardFormat;
    // Paste may go to the root while Copy may not start from it. Copy needs just the registered
    // format; Paste also needs data in it.
    case Cmd::Paste: return !m_model && any && folder && env.clipboardFormat && env.clipboardData;
    case Cmd::NewFolder: return any && folder;
    case Cmd::Import:
    case Cmd::Export: return !m_model && any && !isRoot && NodeAt(pos).IsField();
    // Known commands that are shown but stay disabled; Cut has its row in the portfolio table and
    // still ends here.
    case Cmd::Cut:
    case Cmd::NoHandler:
    case Cmd::None: return false;
  }
  return false;
}

// A click shows the properties that fit the item. Dividend folders, positions and payments have no
// properties command of their own, so they show the folder's properties if they are folders,
// otherwise the attachment's.
UINT CWSFolioView::ClickCommand(std::uint64_t pos, bool isRoot) const {
  switch (KindOf(pos, isRoot)) {
    case ItemKind::None:
    case ItemKind::Root: return IdOf(Cmd::Properties, m_model);
    case ItemKind::Account: return IdOf(Cmd::AccountProperties, m_model);
    case ItemKind::Transactions: return IdOf(Cmd::TransactionsProperties, m_model);
    case ItemKind::Contract: return IdOf(Cmd::ContractProperties, m_model);
    default:
      return IsFolderItem(pos, isRoot) ? IdOf(Cmd::FolderProperties, m_model) : IdOf(Cmd::Properties, m_model);
  }
}

CWSFolioView::DoubleClick CWSFolioView::DoubleClickAction(std::uint64_t pos, bool isRoot) const {
  DoubleClick d;
  switch (KindOf(pos, isRoot)) {
    // Handled, yet with neither message nor command: a double click on an account starts nothing
    // here.
    case ItemKind::Account: d.handled = true; break;
    case ItemKind::Transactions:
      d.handled = true;
      // List folders answer with a message that asks for a list tab, whereas contracts and
      // payments answer with a command id.
      d.message = m_model ? appmsg::kReqModelTrans : appmsg::kReqFolioTrans;
      break;
    case ItemKind::Contract:
      d.handled = true;
      d.command = IdOf(Cmd::ContractEdit, m_model);
      break;
    case ItemKind::Dividends:
      d.handled = true;
      d.message = appmsg::kReqFolioDivns;
      break;
    case ItemKind::Payment:
      d.handled = true;
      d.command = IdOf(Cmd::PaymentEdit, m_model);
      break;
    default: break;
  }
  return d;
}

// Returns 0 when the command opens no list tab, which includes dividends in a model.
UINT CWSFolioView::ViewMessage(Cmd cmd) const {
  if (cmd == Cmd::ViewTransactions) return m_model ? appmsg::kReqModelTrans : appmsg::kReqFolioTrans;
  if (cmd == Cmd::ViewDividends && !m_model) return appmsg::kReqFolioDivns;
  return 0;
}

std::uint32_t CWSFolioView::SortFlags(std::uint64_t pos, bool isRoot) const {
  QevmsgField n = Node(pos, isRoot);
  // A node that was never sorted has no attribute; reading the flags does not create one.
  if (!n.IsField() || !n.r_Attr().Exists(SortAttr())) return kDefaultSort;
  return n.r_Attr().SelectItem(SortAttr()).c_uint();
}

std::uint32_t CWSFolioView::SortCommand(UINT id, std::uint64_t pos, bool isRoot) {
  // Remembered before the folder test, so the chosen order is kept even if the item cannot be
  // sorted.
  if (id == ID_SORT_ALPHA || id == ID_SORT_ACCESS) m_sortCommand = id;
  if (!(isRoot ? Store() != nullptr : IsFolderItem(pos, false))) return 0;
  QevmsgField n = Node(pos, isRoot);
  std::uint32_t flags = SortFlags(pos, isRoot);
  switch (id) {
    // Alphabetical (1) and access (4) exclude each other: setting one clears the other. From 1,
    // Sort by Access gives (1 | 4) & ~1 = 4.
    case ID_SORT_ALPHA: flags = (flags | 1u) & ~4u; break;
    case ID_SORT_ACCESS: flags = (flags | 4u) & ~1u; break;
    // The two groupings are switches independent of the order: from 4, Group Types gives 36, and a
    // second click gives 4 again.
    case ID_SORT_TYPES: flags ^= 32u; break;
    case ID_SORT_FOLDERS: flags ^= 16u; break;
    default: return 0;
  }
  // The flags are stored on the node itself, so each folder keeps its own order in the file and
  // the store has to be saved.
  n.r_Attr().DeclareItem(SortAttr(), QevmsgData(flags), 1);
  Store()->SetModified();
  return flags;
}

// Alphabetical or access shows as the order, and the groupings can be ticked beside it. A node
// without stored flags shows the ticks of the default.
bool CWSFolioView::IsSortChecked(UINT id, std::uint64_t pos, bool isRoot) const {
  const std::uint32_t f = SortFlags(pos, isRoot);
  switch (id) {
    case ID_SORT_ALPHA: return f & 1u;
    case ID_SORT_ACCESS: return f & 4u;
    case ID_SORT_TYPES: return f & 32u;
    case ID_SORT_FOLDERS: return f & 16u;
    default: return false;
  }
}

// --- properties ---------------------------------------------------------------------------------------

PropList CWSFolioView::AttachmentProperties() const {
  PropList p;
  p.combo = m_model ? L"Modelling Attachment" : L"Portfolio Attachment";
  p.heading = m_model ? L"Modelling Root" : L"Portfolio Attachment";
  p.headingHelp = m_model ? L"Created via Attachments Tab >> Modelling Panel >> {New...} button and opened via {Attach...} button"
                          : L"Created via Attachments Tab >> Portfolio Panel >> {New...} button and opened via {Attach...} button";
  p.rows.push_back({L"Filename", AttachmentPath(),
                    m_model ? L"Name of the file through which the Modelling data store persists and is serialised"
                            : L"Name of the file through which the Portfolio attachment persists and is serialised"});
  // Without an open store the list ends after the file name.
  if (ZypmsgMgr* s = Store()) {
    std::error_code ec;
    // The error_code form does not throw: a file that cannot be measured shows as 0 bytes instead
    // of stopping the whole list.
    const std::uint64_t size = fs::file_size(fs::path(plat::to_utf8(s->GetFilename())), ec);
    std::wstring text = SizeText(ec ? 0 : size);
    if (m_model && size < 1000000ull) text = plat::wformat(L"%i bytes", static_cast<int>(ec ? 0 : size));
    p.rows.push_back({L"Size", text, m_model ? L"Current size of Modelling data store" : L"Current size of Portfolio data store"});
    QevmsgObject config = s->r_Attr().SelectObject(L"Config");
    if (config.IsField()) {
      // The description may be an attribute or a child of Config; the row is left out only if it
      // is neither.
      bool present = false;
      const std::wstring d = AttrOrItem(QevmsgField(config), L"Description", &present);
      if (present)
        p.rows.push_back({L"Description", d,
                          m_model ? L"Modelling attachment description" : L"Portfolio attachment description"});
    }
  }
  return p;
}

PropList CWSFolioView::FolderProperties(std::uint64_t pos, bool isRoot) const {
  PropList p;
  p.heading = L"Dataspace Folder";
  p.headingHelp = L"Personnel data space folder properties";
  // For an item that is not a folder only the heading is returned.
  if (IsFolderItem(pos, isRoot))
    p.rows.push_back({L"Name", NodeAt(pos).c_name(), L"Name assigned to data space folder in the explorer tree"});
  return p;
}

PropList CWSFolioView::AccountProperties(std::uint64_t pos) const {
  PropList p;
  QevmsgField n = NodeAt(pos);
  p.combo = m_model ? L"Modelling Account" : L"Portfolio Account";
  p.heading = plat::wformat(m_model ? L"Modelling Account - %s" : L"Portfolio Account - %s", n.c_name());
  p.headingHelp = m_model ? L"Modelling Account details" : L"Portfolio Account properties";
  // The heading is still returned for an item that cannot be found; the rows need the node.
  if (!n.IsField()) return p;
  p.rows.push_back({L"Path", Qevmsg_GetPath(n), L"Full Vantelo Account path"});
  p.rows.push_back({L"Type", GetItemTypeName(pos, false), L"Dataset type"});
  bool present = false;
  const std::wstring d = AttrOrItem(n, L"Description", &present);
  if (present)
    p.rows.push_back({L"Description", d, m_model ? L"Modelling Account description" : L"Portfolio Account description"});
  return p;
}

PropList CWSFolioView::TransactionsProperties(std::uint64_t pos) const {
  PropList p;
  QevmsgField n = NodeAt(pos);
  p.combo = m_model ? L"Modelling Account Transactions" : L"Portfolio Account Transactions";
  p.heading = plat::wformat(L"Account Transactions - %s", n.c_name());
  p.headingHelp = m_model ? L"Modelling Transaction details" : L"Account Transaction details";
  if (!n.IsField()) return p;
  p.rows.push_back({L"Path", Qevmsg_GetPath(n),
                    m_model ? L"Full Vantelo Transactions path" : L"Full Vantelo Account Transactions path"});
  p.rows.push_back({L"Type", GetItemTypeName(pos, false), L"Dataset type"});
  const struct {
    const wchar_t *name, *field, *help;
  } rows[] = {{L"Account Id", L"AccId", L"Account identification"},
              {L"HIN", L"HIN", L"Account HIN number"},
              {L"Account Name", L"AccNam", L"Account Name"}};
  // Only the account fields that exist become rows, so a folder without HIN has no such line.
  for (const auto& r : rows) {
    bool present = false;
    const std::wstring v = AttrOrItem(n, r.field, &present);
    if (present) p.rows.push_back({r.name, v, r.help});
  }
  return p;
}

PropList CWSFolioView::ContractProperties(std::uint64_t pos) const {
  PropList p;
  QevmsgField n = NodeAt(pos);
  p.combo = L"Account Contract";
  // Read through the folio helper, so heading and Trade Type row show the same letter.
  const wchar_t type = n.IsField() ? folio::ReadTradeType(n) : 0;
  const std::wstring code = n.IsField() ? folio::ReadText(n, L"Cde") : std::wstring();
  if (m_model)
    p.heading = plat::wformat(L"Modelling Contract - %s", n.c_name());
  else
    p.heading = plat::wformat(L"Account Contract - %s[%lc-%s]", n.c_name(), static_cast<wint_t>(type ? type : L' '),
                              code.c_str());
  p.headingHelp = m_model ? L"Modelling Contract properties" : L"Portfolio Account Contract Details";
  if (!n.IsField()) return p;
  const struct {
    const wchar_t *name, *field, *help;
    // date sends the value through the date format; folioOnly leaves the row out of a model. A
    // null help text marks the row whose help depends on the kind of file.
    bool date, folioOnly;
  } rows[] = {
      {L"Code", L"Cde", L"Stock Code", false, false},
      {L"Description", L"CpyDsc", L"Stock Description", false, false},
      {L"Trade Type", L"TrdTyp", L"Type of Trade B=Buy, S=Sell, etc", false, true},
      {L"Trade Date", L"Dte", nullptr, true, false},
      {L"Quantity", L"Qty", L"TradeQuantity", false, false},
      {L"Unit Price", L"UntPrc", L"Unit Price", false, false},
      {L"Trade Value", L"TrdVal", L"Trade value, exclusive of brokerage and taxes", false, false},
      {L"Brokerage ", L"Brkage", L"Brokerage, including taxes", false, false},
      {L"GST", L"GST", L"Goods and Services Tax", false, false},
      {L"Total Value", L"TotVal", L"Total trade value, including brokerage and taxes", false, false},
      {L"Web reference", L"WebRef", L"Contract note web reference", false, false},
  };
  for (const auto& r : rows) {
    if (r.folioOnly && m_model) continue;
    // A field the contract lacks gets no row; it is not shown as empty or zero.
    if (!n.r_Desc().Exists(r.field)) continue;
    QevmsgField f = n.r_Desc().SelectItem(r.field);
    std::wstring value;
    // One side is made a string so that the texts are compared and not the two pointers.
    if (r.field == std::wstring(L"TrdTyp")) {
      value = type ? std::wstring(1, type) : std::wstring();
    } else if (r.date) {
      plat::OleDateTime d(f.c_double());
      // Same form as the list tabs: four-digit year, padded month and day, or the words for a date
      // that cannot be converted.
      value = d.IsValid() ? plat::wformat(L"%04d-%02d-%02d", d.GetYear(), d.GetMonth(), d.GetDay()) : L"Invalid DateTime";
    } else {
      value = ValueText(f);
    }
    const wchar_t* help = r.help ? r.help : (m_model ? L"Date on which modelled trade occurred" : L"Date on which trade occurred");
    p.rows.push_back({r.name, value, help});
  }
  return p;
}

// Any command without a list of its own shows the attachment's properties.
PropList CWSFolioView::PropertiesFor(Cmd cmd, std::uint64_t pos, bool isRoot) const {
  switch (cmd) {
    case Cmd::AccountProperties: return AccountProperties(pos);
    case Cmd::TransactionsProperties: return TransactionsProperties(pos);
    case Cmd::ContractProperties: return ContractProperties(pos);
    case Cmd::FolderProperties: return FolderProperties(pos, isRoot);
    default: return AttachmentProperties();
  }
}

// --- dialogs ------------------------------------------------------------------------------------------

// Deep enough for every level of a portfolio or model file.
constexpr int kWholeFile = 64;

DlgCancelUndo CWSFolioView::Keeper() const {
  DlgCancelUndo kept(Store(), {}, 0);
  // Takes in the whole tree below the root, because a dialog may change nodes far from the item it
  // was opened for, such as the other side of a booking.
  if (Store()) kept.Add(QevmsgField(*Store()), kWholeFile, kWholeFile);
  return kept;
}

int CWSFolioView::OpenDialog(DlgRequest& request, DlgCancelUndo* kept) {
  // Counted up before the dialog opens, whatever its result, since a dialog may write before it is
  // closed.
  ++m_contractChanges;
  // a dialog writes into the file as it opens (fields with their defaults, its parser settings)
  // and a trade's Save or Post writes before OK: what was written since the last of those goes
  // with Cancel
  std::optional<DlgCancelUndo> own;
  // A caller that changes the tree before opening passes the state it kept beforehand; otherwise
  // the state is kept here, just before the dialog opens.
  DlgCancelUndo& keep = kept ? *kept : own.emplace(Keeper());
  // The dialog calls this after writing something that is to stay. The kept state is taken anew,
  // so a later Cancel undoes only what came after; written tells the caller that a cancelled
  // dialog has stored something.
  request.wrote = [&] {
    request.written = true;
    keep = Keeper();
  };
  FolioDialogs* d = m_dialogs ? m_dialogs : &ProgramFolioDialogs();
  const int r = d->Open(*this, request);
  // The function refers to local variables of this call and must not outlive it inside the
  // request.
  request.wrote = nullptr;
  // Every result but OK is undone, including that of a dialog that is not available, so the tree
  // is restored before the warning is thrown.
  if (r != kIdOk) keep.Undo();
  // Comes after the undo decision, so the list tabs refill from the final state of the store.
  if (r == kIdOk) folist::NotifyEdited(Store());
  if (r == kNotAvailable) {
    Zypevent* e = Zypevent::GetZypevent();
    if (!e)
      e = Zypevent::MakeEvent(Zypevent::kWarning)
              ->Message(L"The %s dialog is not available in this program", DlgClassName(request.kind));
    e->Throw();
  }
  return r;
}

// Cancel is also the answer when nothing could be opened, so callers need just one test for "not
// done".
int CWSFolioView::NewAccount() {
  if (!Store()) return kIdCancel;
  DlgRequest r{m_model ? Dlg::ModelAccount : Dlg::FolioAccount};
  r.fileKind = FileKind();
  r.first.Seat(QevmsgField(*Store()));
  const int result = OpenDialog(r);
  if (result == kIdOk) {
    // the dialog places the new account below the root; the last account added is marked
    QevmsgField root(*Store());
    const QevmsgDesc& d = root.r_Desc();
    // Goes through all children of the root and marks each that holds Transactions but has no
    // $Account yet. Without the marker KindOf would not see an account, and the commands for one
    // would stay disabled.
    for (std::uint32_t i = d.GetCount(); i-- > 0;) {
      QevmsgField a = d.GetAt(i);
      if (a.r_Desc().Exists(L"Transactions") && !a.r_Attr().Exists(L"$Account")) a.r_Attr().DeclareItem(L"$Account");
    }
    // Told after the marking, so that a window that redraws now finds the new item with its final
    // kind.
    Store()->TriggerINSERT(root);
  }
  return result;
}

int CWSFolioView::EditAccount(std::uint64_t pos) {
  if (!IsAccountItem(pos)) return kIdCancel;
  DlgRequest r{m_model ? Dlg::ModelAccount : Dlg::FolioAccount};
  r.fileKind = FileKind();
  // The dialog gets the root as well as the account itself; NewAccount leaves item empty, and that
  // is the difference between the two requests.
  r.first.Seat(QevmsgField(*Store()));
  r.item.Seat(NodeAt(pos));
  const int result = OpenDialog(r);
  if (result == kIdOk) Store()->TriggerUPDATE(r.item);
  return result;
}

int CWSFolioView::EditTransactions(std::uint64_t pos) {
  if (!IsTransactionsItem(pos)) return kIdCancel;
  DlgRequest r{m_model ? Dlg::ModelTransaction : Dlg::FolioTransaction};
  r.fileKind = FileKind();
  r.first.Seat(NodeAt(pos));
  // Both places name the same folder: it is where the dialog works and also what it edits.
  r.item.Seat(r.first);
  return OpenDialog(r);
}

int CWSFolioView::EditDividends(std::uint64_t pos) {
  if (m_model || !IsDividendsItem(pos)) return kIdCancel;
  DlgRequest r{Dlg::FolioDividends};
  r.first.Seat(NodeAt(pos));
  r.item.Seat(r.first);
  return OpenDialog(r);
}

int CWSFolioView::ParseTrans(std::uint64_t pos) {
  QevmsgField n = NodeAt(pos);
  if (m_model || !n.IsField() || !n.r_Attr().Exists(L"$Transaction")) return kIdCancel;
  // Kept before the two deletions below, so that a Cancel brings the parser settings back too.
  // OpenDialog would otherwise keep the state after they were gone.
  DlgCancelUndo kept = Keeper();
  QevmsgField root(*Store());
  root.r_Desc().Delete(L"Utils");
  root.r_Attr().Delete(L"ParseFormats");
  DlgRequest r{Dlg::ParseTrans};
  r.first.Seat(n);
  const int result = OpenDialog(r, &kept);
  // the folder pages its trades once some were filed (a Cancel leaves it as it was)
  if (result == kIdOk || r.written) n.r_Desc().SetPermissions(4, 0);
  if (result == kIdOk) NotifyTradeRegistrations();
  return result;
}

int CWSFolioView::ParseDivns(std::uint64_t pos) {
  if (m_model || !IsDividendsItem(pos)) return kIdCancel;
  // As in ParseTrans, taken before the settings are touched. Here ParseFormats is not deleted but
  // declared and passed to the dialog as extra.
  DlgCancelUndo kept = Keeper();
  QevmsgField root(*Store());
  root.r_Desc().Delete(L"Utils");
  DlgRequest r{Dlg::ParseDivns};
  r.extra.Seat(root.r_Attr().DeclareItem(L"ParseFormats"));
  r.first.Seat(NodeAt(pos));
  const int result = OpenDialog(r, &kept);
  if (result == kIdOk || r.written) r.first.r_Desc().SetPermissions(4, 0);
  if (result == kIdOk) NotifyDividendRegistrations();
  return result;
}

int CWSFolioView::ContractNew(std::uint64_t folderPos, bool sell) {
  if (!IsTransactionsItem(folderPos)) return kIdCancel;
  DlgRequest r{sell ? Dlg::Sell : Dlg::Contract};
  r.fileKind = FileKind();
  r.first.Seat(NodeAt(folderPos));
  // Mode 2 asks for a new entry below first; ContractEdit and PaymentEdit use mode 1 with an
  // existing item.
  r.mode = 2;
  int result = kIdCancel;
  try {
    result = OpenDialog(r);
  } catch (...) {
    // A dialog may have posted trades before it failed; the markups are told of them and the error
    // then goes on.
    NotifyTradeRegistrations();
    throw;
  }
  if (result == kIdOk) Store()->TriggerUPDATE(r.first);
  // Not tied to OK, because a trade can be posted and the dialog then cancelled. Contracts without
  // a new stamp are not sent again in a portfolio.
  NotifyTradeRegistrations();
  return result;
}

int CWSFolioView::ContractEdit(std::uint64_t pos) {
  if (!IsContractItem(pos)) return kIdCancel;
  QevmsgField c = NodeAt(pos);
  const wchar_t type = folio::ReadTradeType(c);
  DlgRequest r{Dlg::Contract};
  // The stored letter picks the dialog, and a sale uses the same one in both kinds of file. A
  // contract with any other letter cannot be edited and counts as cancelled.
  if (type == L'B')
    r.kind = m_model ? Dlg::ModelTrade : Dlg::Contract;
  else if (type == L'S')
    r.kind = Dlg::Sell;
  else
    return kIdCancel;
  r.fileKind = FileKind();
  r.first.Seat(c);
  r.item.Seat(c);
  r.mode = 1;
  const int result = OpenDialog(r);
  if (result == kIdOk) Store()->TriggerUPDATE(c);
  NotifyTradeRegistrations();
  return result;
}

int CWSFolioView::PaymentNew(std::uint64_t folderPos) {
  if (m_model || !IsDividendsItem(folderPos)) return kIdCancel;
  DlgRequest r{Dlg::FolioPayment};
  r.first.Seat(NodeAt(folderPos));
  r.mode = 2;
  const int result = OpenDialog(r);
  // The folder is reported, not the payment: it is the folder's content that has changed.
  if (result == kIdOk) Store()->TriggerUPDATE(r.first);
  NotifyDividendRegistrations();
  return result;
}

int CWSFolioView::PaymentEdit(std::uint64_t pos) {
  if (m_model || !IsPaymentItem(pos)) return kIdCancel;
  DlgRequest r{Dlg::FolioPayment};
  r.first.Seat(NodeAt(pos));
  // The payment stands in both places, whereas PaymentNew passes its folder and no item.
  r.item.Seat(r.first);
  r.mode = 1;
  const int result = OpenDialog(r);
  if (result == kIdOk) NotifyDividendRegistrations();
  return result;
}

int CWSFolioView::Configure() {
  if (!Store()) return kIdCancel;
  // Must come before Config is declared: for a file that has none yet, Cancel then takes the newly
  // made node away again.
  DlgCancelUndo kept = Keeper();
  DlgRequest r{m_model ? Dlg::ConfigureModel : Dlg::ConfigureFolio};
  r.first.Seat(Store()->r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})));
  r.name = Store()->GetRootname();
  return OpenDialog(r, &kept);
}

// --- removal ---------------------------------------------------------------------------------------------

void CWSFolioView::Remove(QevmsgField node) {
  // The shared path for contracts, accounts and folders. It tells the windows, lets the folio
  // helper remove the node with its contracts, and throws if that is refused. Callers ask the user
  // beforehand and notify the registrations afterwards.
  ++m_contractChanges;
  if (waitCursor) waitCursor(true);
  // the tabs listing the node (or a folder in it) close; a refused removal shows it again
  QevmsgField parent = node.GetParent();
  // the store tells only the windows watching the node itself: the list folders inside it first
  std::vector<QevmsgField> lists;
  {
    std::vector<QevmsgField> stack{node};
    while (!stack.empty()) {
      QevmsgField n = stack.back();
      stack.pop_back();
      // Contracts and payments are not entered, which keeps the walk short in large accounts.
      if (n.r_Attr().Exists(L"$Contract") || n.r_Attr().Exists(L"$Payment")) continue;
      if (!n.IsSame(node) && (n.r_Attr().Exists(L"$Transaction") || n.r_Attr().Exists(L"$Dividends"))) lists.push_back(n);
      const QevmsgDesc& d = n.r_Desc();
      for (std::uint32_t i = d.GetCount(); i-- > 0;) stack.push_back(d.GetAt(i));
    }
  }
  // The windows are told before the nodes go, while what they show still exists.
  for (QevmsgField& l : lists) Store()->TriggerDELETE(l);
  Store()->TriggerDELETE(node);
  std::wstring why;
  // On refusal the reason comes back in why, and the parent is reported as changed so that the
  // node shows up again.
  const bool ok = folio::RemoveContracts(node, why);
  if (!ok && parent.IsField()) Store()->TriggerINSERT(parent);
  // Switched off before the throw below, so the wait cursor does not stay on after an error.
  if (waitCursor) waitCursor(false);
  if (!ok)
    Error(m_model ? L"CWSModelView::OnItemRemove" : L"CWSFolioView::OnItemRemove")
        ->Message(L"%s", why.c_str())
        ->Advice(L"Nothing was removed")
        ->Throw();
  Store()->SetModified();
}

bool CWSFolioView::ContractRemove(std::uint64_t pos) {
  if (!IsContractItem(pos)) return false;
  QevmsgField c = NodeAt(pos);
  const std::wstring caption = std::wstring(L"Contract - ") + c.c_name();
  // Only Yes removes; No, Cancel and closing the question all leave the contract in place.
  if (m_asker.Ask(caption, L"Are you sure you wish to delete contract details?\nSuch details may be manually re-established later.",
                  AskButtons::YesNoCancel, AskIcon::Question) != AskAnswer::Yes)
    return false;
  Remove(c);
  NotifyTradeRegistrations();
  return true;
}

bool CWSFolioView::PaymentRemove(std::uint64_t pos) {
  if (m_model || !IsPaymentItem(pos)) return false;
  QevmsgField p = NodeAt(pos);
  const std::wstring caption = std::wstring(L"Dividend - ") + p.c_name();
  if (m_asker.Ask(caption, L"Are you sure you wish to delete payment details?\nSuch details may be manually re-established later.",
                  AskButtons::YesNoCancel, AskIcon::Question) != AskAnswer::Yes)
    return false;
  // Watching windows are told first and the payment is dropped second. It is dropped directly,
  // without the contract removal that Remove goes through.
  Store()->TriggerDELETE(p);
  p.Drop();
  Store()->SetModified();
  NotifyDividendRegistrations();
  return true;
}

bool CWSFolioView::ItemRemove(std::uint64_t pos, bool isRoot) {
  // Applies the menu's own rule again, so a call that does not come from the menu cannot remove a
  // transactions or dividends folder.
  if (!IsCommandEnabled(IdOf(Cmd::Remove, m_model), pos, isRoot, true, Env{})) return false;
  QevmsgField n = NodeAt(pos);
  // The question is asked only for a folder that still holds something; anything else goes without
  // one.
  if (IsFolderItem(pos, isRoot) && n.r_Desc().GetCount() > 0 &&
      m_asker.Ask(n.c_name(), L"Are you sure you wish to remove a NON-empty folder?", AskButtons::YesNo,
                  AskIcon::Question) != AskAnswer::Yes)
    return false;
  Remove(n);
  NotifyTradeRegistrations();
  return true;
}

bool CWSFolioView::ConfirmRelease() {
  // A path that is attached but not open has no store to name, so the path itself is the caption.
  const std::wstring caption = Store() ? BaseName(Store()->GetFilename()) : AttachmentPath();
  if (Store() && Store()->IsModified()) {
    const AskAnswer a = m_asker.Ask(caption, m_model ? L"Save Vantelo-Modelling file changes?" : L"Save Vantelo-Portfolio file changes?",
                                    AskButtons::YesNoCancel, AskIcon::Question);
    // Cancel ends the release at once; No goes on without saving.
    if (a == AskAnswer::Cancel) return false;
    // The save is done before the second question, so a No to that one leaves the file attached
    // and already saved. A failed save throws, and the file stays attached.
    if (a == AskAnswer::Yes && !Store()->Save()) Zypevent::ThrowZypevent();
  }
  const wchar_t* question =
      m_model ? L"Are you sure you wish to release this Vantelo-Modelling file from the Workspace?\nCertain chart markups "
                L"may have data dependencies.\nNOTES: However, it may be re-attached to the Workspace later."
              : L"Are you sure you wish to remove this Vantelo-Portfolio file from the Workspace?\nCertain chart markups "
                L"may have data dependencies.\nNOTES: However, it may be re-attached to the Workspace later.";
  return m_asker.Ask(caption, question, AskButtons::YesNo, AskIcon::Question) == AskAnswer::Yes;
}

// --- clipboard, import, export, rename --------------------------------------------------------------------

QevmsgField CWSFolioView::CopyField(std::uint64_t pos, bool isRoot) const {
  if (m_model || isRoot || !IsFolderItem(pos, false)) return QevmsgField();
  // The copy travels inside a field of this name, because PasteField goes through the children of
  // what it is given. It is a clone, so later edits of the folder do not reach it.
  QevmsgField field(L"WSFolio");
  field.r_Desc().PushBack(NodeAt(pos).Clone());
  return field;
}

std::vector<std::wstring> CWSFolioView::PasteField(std::uint64_t pos, bool isRoot, const QevmsgField& clip) {
  std::vector<std::wstring> names;
  if (m_model || !(isRoot ? Store() != nullptr : IsFolderItem(pos, false)) || !clip.IsField()) return names;
  QevmsgField target = Node(pos, isRoot);
  const QevmsgDesc& items = clip.r_Desc();
  // All items are checked before the first is added, so a paste either has room for everything or
  // changes nothing.
  CheckRoomFor(items, target, L"CWSFolioView::OnEditPaste");
  for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
    // A fresh clone per paste lets the same clipboard content be pasted several times.
    QevmsgField item = items.GetAt(i).Clone();
    const QevmsgAttr& a = item.r_Attr();
    if (!a.Exists(L"$Folder") && !a.Exists(L"$DataSet") && !a.Exists(L"$ShadeSet")) continue;
    const std::wstring name = item.c_name();
    if (target.r_Desc().Exists(name.c_str())) {
      // If "Growth" exists, the copy becomes "Growth - Copy", then "Growth - Copy(1)", "Growth -
      // Copy(2)" and so on until a name is free in the target.
      std::wstring candidate = name + L" - Copy";
      for (int n = 1; target.r_Desc().Exists(candidate.c_str()); ++n) candidate = plat::wformat(L"%s - Copy(%i)", name.c_str(), n);
      item.c_name(candidate.c_str(), 0);
    }
    // bookings name their counter-contracts inside this file: a pasted copy carries none
    WalkMarked(item, L"$Contract", [](QevmsgField& c) {
      if (c.r_Desc().Exists(L"QtyBkd")) {
        QevmsgField b = c.r_Desc().SelectItem(L"QtyBkd");
        // Both parts must go: the children list the single bookings and the value is their
        // quantity. At 0.0 the pasted contract has nothing booked.
        b.r_Desc().Truncate(0);
        b.SetData(QevmsgData(0.0));
      }
    });
    names.push_back(item.c_name());
    ++m_contractChanges;
    target.r_Desc().PushBack(item);
    // Told once for each item, while the store is marked modified once at the end and only if
    // something was added.
    Store()->TriggerINSERT(target);
  }
  if (!names.empty()) Store()->SetModified();
  return names;
}

std::vector<std::wstring> CWSFolioView::ImportFile(std::uint64_t pos, const std::wstring& path) {
  const wchar_t* module = m_model ? L"CWSModelView::OnItemImport" : L"CWSFolioView::OnItemImport";
  std::vector<std::wstring> names;
  QevmsgField target = NodeAt(pos);
  if (m_model || !target.IsField()) return names;
  // Owned here, so the file is closed on every way out, including the throws below.
  std::unique_ptr<ZypmsgMgr> file(OpenTreeFile(path, &m_asker));
  if (!file) {
    Zypevent* e = Zypevent::GetZypevent();
    if (!e) e = Zypevent::MakeEvent(Zypevent::kError);
    e->Module_(L"%s", module)->Throw();
  }
  // Root name and root value are the two marks ExportFile writes; both are compared without regard
  // to case, and either one missing refuses the file.
  if (!plat::iequals(file->GetRootname(), L"Kelmws"))
    Error(module)->Message(L"Dataset import file not Personnel Data Store compatible")->Throw();
  const wchar_t* value = QevmsgField(*file).c_wstr();
  if (!value || !plat::iequals(value, L"WSFolio"))
    Error(module)->Message(L"Dataset import file not .Kelm#Dataset compatible chunk")->Throw();
  RequireWholeImportFile(*file, path, module, m_model ? L"Nothing in the model was changed" : L"Nothing in the portfolio was changed");
  QevmsgField root(*file);
  const QevmsgDesc& items = root.r_Desc();
  // Like the checks before it, this comes ahead of the first change to the portfolio.
  CheckRoomFor(items, target, module);
  for (std::uint32_t i = 0; i < items.GetCount(); ++i) {
    QevmsgField item = items.GetAt(i);
    const QevmsgAttr& a = item.r_Attr();
    if (!a.Exists(L"$Folder") && !a.Exists(L"$DataSet") && !a.Exists(L"$ShadeSet")) continue;
    // The name is made unique within the target before the copy is added; an item for which none
    // is found is passed over.
    const std::wstring name = ZypmsgTreeCtrl_UniqueItemName(target, item.c_name(), 100);
    if (name.empty()) continue;
    QevmsgField copy = item.Clone();
    copy.c_name(name.c_str(), 0);
    target.r_Desc().PushBack(copy);
    names.push_back(name);
    Store()->TriggerINSERT(target);
  }
  if (!names.empty()) Store()->SetModified();
  // the imported file is closed unsaved
  return names;
}

void CWSFolioView::ExportFile(std::uint64_t pos, const std::wstring& path) const {
  // The root has no parent and cannot be exported as an item.
  QevmsgField item = NodeAt(pos);
  if (m_model || !item.IsField() || !item.HasParent()) return;
  WriteTreeFileWhole(
      path,
      [&](ZypmsgMgr& file) {
        // Name and value together are what ImportFile asks for; changed here alone, the exported
        // files could no longer be read back.
        file.c_name(L"Kelmws", 0);
        QevmsgField root(file);
        root.SetData(QevmsgData(std::wstring(L"WSFolio")));
        // A copy that could not be added stops the export with an error, so no file is passed off
        // as complete.
        if (!root.r_Desc().PushBack(item).IsField()) Zypevent::ThrowZypevent();
      },
      L"CWSFolioView::OnItemExport");
}

bool CWSFolioView::RenameItem(std::uint64_t pos, const std::wstring& label) {
  QevmsgField n = NodeAt(pos);
  if (n.IsField() && IsAccountItem(pos) && !label.empty()) {
    QevmsgField parent = n.GetParent();
    const QevmsgDesc& d = parent.r_Desc();
    for (std::uint32_t i = 0; i < d.GetCount(); ++i) {
      QevmsgField s = d.GetAt(i);
      // Only accounts are held to unique names, compared without regard to case. The account
      // itself is left out, so "growth" may become "Growth".
      if (!s.IsSame(n) && plat::iequals(s.c_name(), label)) {
        Zypevent::MakeEvent(Zypevent::kWarning)
            ->Module_(m_model ? L"CWSModelView::OnTvnEndLabelEdit" : L"CWSFolioView::OnTvnEndLabelEdit")
            ->Message(m_model ? L"Modelling account name already exists" : L"Portfolio account name already exists")
            ->Cancel();
        return false;
      }
    }
  }
  return Rename(pos, label);
}

// --- services for chart markups ---------------------------------------------------------------------------

double CWSFolioView::Now() const { return clock ? clock() : plat::ole_now(); }

int CWSFolioView::Register(const QevmsgField& data, std::list<SrvRegs>& list, const wchar_t* pathField, bool trades) {
  const std::uint32_t sink = data.SelectItem(L"SinkID").c_uint();
  const std::wstring path = Text(data, pathField);
  const std::uint32_t reply = data.SelectItem(L"ZypsysID").c_uint();
  // An unknown path is refused before the list is touched, so an earlier registration of the same
  // sink stays as it was.
  if (!Store() || path.empty() || !Store()->RootPath2Object(path.c_str()).IsField()) return 0;
  auto it = list.begin();
  while (it != list.end() && it->sinkId != sink) ++it;
  SrvRegs& r = it != list.end() ? *it : list.emplace_back();
  // One entry per sink: a second registration overwrites the first. Clearing it also resets the
  // time of its last notification, so nothing left from the old path holds back contracts of the
  // new one.
  r = SrvRegs{};
  r.sinkId = sink;
  r.replyId = reply;
  r.path = path;
  if (data.Exists(L"WildcardStkCde")) r.wildcard = Text(data, L"WildcardStkCde");
  if (data.Exists(L"wParam")) r.wParam = data.SelectItem(L"wParam").c_data().c_uint64();
  if (data.Exists(L"lParam")) r.lParam = data.SelectItem(L"lParam").c_data().c_int64();
  // The new registration gets its first records at once. The call covers the entire list, and for
  // a model it is a refresh, so every trade registration is sent the full set again.
  if (trades)
    NotifyTradeRegistrations(m_model);
  else
    NotifyDividendRegistrations();
  return 1;
}

int CWSFolioView::On_WSFolioTradeReg(const QevmsgField& data) { return Register(data, m_trades, L"TradesPath", true); }
int CWSFolioView::On_WSFolioDivnsReg(const QevmsgField& data) { return Register(data, m_divns, L"DivnsPath", false); }

void CWSFolioView::Notify(std::list<SrvRegs>& list, bool trades, bool refresh) {
  ZypmsgMgr* s = Store();
  const wchar_t* marker = trades ? L"$Contract" : L"$Payment";
  for (auto it = list.begin(); it != list.end();) {
    // Sinks that no longer exist are dropped first, even if no store is open; the rest may then
    // rely on the list keeping its length.
    if (m_notifyValid && !m_notifyValid(it->sinkId))
      it = list.erase(it);
    else
      ++it;
  }
  if (!s) return;
  // one walk per registered folder serves every registration of it
  std::vector<bool> done(list.size(), false);
  // index and j count along with the list iterators, because done is addressed by number.
  std::size_t index = 0;
  for (auto it = list.begin(); it != list.end(); ++it, ++index) {
    if (done[index]) continue;
    // Gathers this registration and all later ones with the same path; done keeps them from being
    // walked a second time.
    std::vector<SrvRegs*> group;
    std::size_t j = index;
    for (auto other = it; other != list.end(); ++other, ++j)
      if (!done[j] && other->path == it->path) {
        group.push_back(&*other);
        done[j] = true;
      }
    QevmsgObject o = s->RootPath2Object(it->path.c_str());
    if (!o.IsField()) continue;  // their last notification stays
    QevmsgField top(o);
    QevmsgField folder = top;
    if (trades && !top.r_Attr().Exists(L"$Transaction")) {
      // The path may name an account instead of its list: the first transactions folder found
      // below it is then used. If there is none, the walk starts at the given node.
      QevmsgField found = Qevmsg_FindChildWithAttr(top, L"$Transaction");
      if (found.IsField()) folder.Seat(found);
    }
    const std::wstring accId = AttrOrItem(folder, L"AccId"), accNam = AttrOrItem(folder, L"AccNam");
    // The earliest last time in the group. A contract that is not new even for that registration
    // can be skipped without looking at the others.
    double oldest = group.front()->last;
    for (SrvRegs* r : group) oldest = std::min(oldest, r->last);
    // the markup clears its items on this record before the full set comes
    if (refresh && m_notify)
      for (SrvRegs* r : group) {
        // A nameless record that carries just $REFRESH; each member gets it before the walk, so
        // that nothing sent afterwards is cleared.
        QevmsgField clear(L"");
        clear.r_Attr().DeclareItem(L"$REFRESH", QevmsgData(std::int32_t{0}));
        m_notify(r->sinkId, r->replyId, clear, r->wParam, r->lParam);
      }
    WalkMarked(folder, marker, [&](QevmsgField& c) {
      if (trades) folio::DeclareBooked(c);
      // The contract's own value is the time of its last change. One without a number is stamped
      // now, which makes it count as new and the store as modified.
      if (c.c_type() != hvx::kDouble) {
        c.SetData(QevmsgData(Now()));
        s->SetModified();
      }
      const double stamp = c.c_double();
      // Written as a negated comparison, so a stamp that is not a number is skipped too. A refresh
      // sends everything, whatever its age.
      if (!refresh && !(stamp - oldest >= kHalfSecond)) return;
      const std::wstring code = folio::ReadText(c, L"Cde");
      QevmsgField copy;
      for (SrvRegs* r : group) {
        // Group members may have been notified at different times and may want different codes, so
        // both tests are repeated for each.
        if ((!refresh && !(stamp - r->last >= kHalfSecond)) || !Wildcard(r->wildcard.c_str(), code.c_str())) continue;
        // Cloned when the first member wants it and then shared by the others; a contract nobody
        // wants is not copied.
        if (copy.IsVoid()) {
          if (m_model && trades) {
            // Declared on the contract before cloning, so that the copy carries both fields.
            c.DeclareItem(L"TrdPoL", QevmsgData(0.0), 0);
            c.DeclareItem(L"TrdPoLBkd", QevmsgData(0.0), 0);
          }
          copy = c.Clone();
          // The account details are added to the copy alone, since the contract in the file does
          // not hold them.
          copy.r_Attr().DeclareItem(L"AccId", QevmsgData(accId), 1);
          copy.r_Attr().DeclareItem(L"AccNam", QevmsgData(accNam), 1);
        }
        if (m_notify) m_notify(r->sinkId, r->replyId, copy, r->wParam, r->lParam);
      }
    });
    // Set after the walk, so stamps given during it are not taken for later changes next time. A
    // group whose path was not found keeps its old time.
    const double now = Now();
    for (SrvRegs* r : group) {
      r->last = now;
      r->lastValid = true;
    }
  }
}

void CWSFolioView::NotifyTradeRegistrations(bool refresh) { Notify(m_trades, true, refresh); }
void CWSFolioView::NotifyDividendRegistrations() { Notify(m_divns, false); }

int CWSFolioView::On_WSFolioTradeEdit(const QevmsgField& data) {
  const std::wstring path = Text(data, L"TradesPath");
  // Returns 0 if the path leads nowhere and 1 once the folder is found, whether or not a trade was
  // edited.
  if (!Store() || path.empty()) return 0;
  QevmsgObject o = Store()->RootPath2Object(path.c_str());
  if (!o.IsField()) return 0;
  const std::wstring id = Text(data, L"PortfolioTrdID");
  QevmsgField folder(o);
  const QevmsgDesc& years = folder.r_Desc();
  // Contracts are looked for one level down, in each child of the folder. An empty id matches
  // nothing.
  for (std::uint32_t i = 0; i < years.GetCount(); ++i) {
    QevmsgField year = years.GetAt(i);
    if (id.empty() || !year.r_Desc().Exists(id.c_str())) continue;
    QevmsgField c = year.r_Desc().SelectItem(id.c_str());
    const wchar_t type = folio::ReadTradeType(c);
    if (type != L'B' && type != L'S') continue;
    DlgRequest r{type == L'B' ? (m_model ? Dlg::ModelTrade : Dlg::Contract) : Dlg::Sell};
    r.fileKind = FileKind();
    // The child folder goes in first and the contract in item, with the dialog chosen by type as
    // in ContractEdit.
    r.first.Seat(year);
    r.item.Seat(c);
    r.mode = 1;
    // A dialog closed without OK ends the search; further children are not tried.
    if (OpenDialog(r) != kIdOk) return 1;
  }
  NotifyTradeRegistrations();
  return 1;
}

// Same lookup and return values as On_WSFolioTradeEdit. No question is asked here, and a refused
// removal throws out of Remove.
int CWSFolioView::On_WSFolioTradeDelete(const QevmsgField& data) {
  const std::wstring path = Text(data, L"TradesPath");
  if (!Store() || path.empty()) return 0;
  QevmsgObject o = Store()->RootPath2Object(path.c_str());
  if (!o.IsField()) return 0;
  const std::wstring id = Text(data, L"PortfolioTrdID");
  QevmsgField folder(o);
  const QevmsgDesc& years = folder.r_Desc();
  for (std::uint32_t i = 0; i < years.GetCount() && !id.empty(); ++i) {
    // The id is looked up again after each removal, so several contracts with the same id in one
    // child all go.
    QevmsgField year = years.GetAt(i);
    // the bookings go with the contract, on both sides
    while (year.r_Desc().Exists(id.c_str())) Remove(year.r_Desc().SelectItem(id.c_str()));
  }
  NotifyTradeRegistrations();
  return 1;
}
