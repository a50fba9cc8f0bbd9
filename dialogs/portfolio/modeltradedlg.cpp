// The modelled-trade dialog.
#include "dialogs/portfolio/modeltradedlg.h"

#include <atomic>
#include <limits>
#include <memory>

#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"

// Lets the user enter a modelled trade and post it to an account of an attached model file. The
// dialog starts in kPost mode, where Action sends the fields as a message; once that is accepted
// it turns to kSave and writes later changes straight into m_contract. OnInitDialog fills the
// fields from the contract first and from the settings on the tree's root second. DoStatusUpdate
// begins by reading the controls back into the members, so a member changed in code must be
// written to its control before that call or the change is lost. A failed post comes back to
// On_WSModelTradePostCatch.
BEGIN_ZYPEER_MSGMAP(CWSTradeCreateModelDlg)
  ZYP_ON_MSG(L"ZypmsgException", On_WSModelTradePostCatch)
  ZYP_ON_MSG(L"WSModelTradePost", On_WSModelTradePostCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CWSTradeCreateModelDlg)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CWSTradeCreateModelDlg)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CWSTradeCreateModelDlg)
END_ZYPEER_CONMAP()

namespace {

constexpr const wchar_t* kNoStores = L"Could not find any attached modelling data stores.";
constexpr const wchar_t* kNoAccounts = L"Could not find any Accounts in the selected modelling data store.";
constexpr const wchar_t* kAccountsAdvice = L"Accounts can be created via the Root and Folder context menus.";

// Raises an error event and ends it here with Cancel, where the fail helper in
// SynchroniseModelFolders throws instead. The texts go through "%s" so that a percent sign in one
// is not read as a format.
void Report(const std::wstring& module, const wchar_t* text, std::initializer_list<const wchar_t*> advices) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module.c_str())->Message(L"%s", text);
  for (const wchar_t* a : advices) e->Advice(L"%s", a);
  e->Cancel(true);
}

// Each dialog takes its own number from here, and the atomic step keeps the numbers distinct
// across threads. The first dialog gets 0x5D0000001, the second 0x5D00001F4.
std::atomic<std::uint64_t> g_postIds{0x5D0000001ULL};

// A missing item and a field without text both give an empty string; the null test is needed
// because a std::wstring must not be built from a null pointer.
std::wstring TextOf(const QevmsgField& node, const wchar_t* name) {
  QevmsgObject o = node.SelectObject(name);
  if (!o.IsField()) return {};
  const wchar_t* t = QevmsgField(o).c_wstr();
  return t ? t : L"";
}

}  // namespace

CWSTradeCreateModelDlg::CWSTradeCreateModelDlg(const QevmsgField& first, const QevmsgField* contract,
                                               wxWindow* parentWnd)
    : FolioTradeDlg(L'M', first, contract, parentWnd), m_postId(g_postIds.fetch_add(0x1F3)) {
  m_nMode = kPost;
  m_type = L'B';
  m_pos = 0;
  // the settings live on the root of the tree the dialog opens in; the old name moves over
  QevmsgField root = Qevmsg_GetRoot(m_first);
  // Without a root above it, the node the dialog was opened on serves as the root.
  if (root.IsVoid()) root.Seat(m_first);
  if (!root.IsVoid()) {
    QevmsgAttr attrs = root.r_Attr();
    // Renamed only while the new name is free, so settings already stored under it are kept. This
    // has to come before the DeclareItem below, which creates the new name and would leave the old
    // settings behind.
    if (attrs.Exists(L"CWSModelTradeDlg") && !attrs.Exists(L"CWSTradeCreateModelDlg"))
      QevmsgRefactor_Rename(attrs, L"CWSModelTradeDlg", L"CWSTradeCreateModelDlg");
    m_settings.Seat(root.r_Attr().DeclareItem(L"CWSTradeCreateModelDlg", QevmsgData(L""), 0));
    // The settings are an attribute; descendants of the root under either name are dropped, since
    // the account list is filled from the root's descendants and would show them as accounts.
    root.r_Desc().Delete(L"CWSModelTradeDlg");
    root.r_Desc().Delete(L"CWSTradeCreateModelDlg");
  }
}

// An invalid date is passed on as NaN, which ContractName writes as -1 parts, and a negative n
// counts as 0. For 45366, 'B', "XYZ" and n = 1 the name is "M20240315-B-XYZ-1"; with an invalid
// date and n = 0 it is "M-001-1-1-B-XYZ". The result is 0 in every case.
int CWSTradeCreateModelDlg::MakeContractName(const plat::OleDateTime& date, wchar_t type, const wchar_t* code, int n,
                                             std::wstring& out) {
  const double ole = date.m_valid ? date.m_dt : std::numeric_limits<double>::quiet_NaN();
  out = folio::ContractName(L'M', ole, type, code ? code : L"", n > 0 ? static_cast<unsigned>(n) : 0u);
  return 0;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. kAction is one button for two jobs: DoStatusUpdate changes its "Post" to "Save" with the
// mode.
const DlgDef& CWSTradeCreateModelDlg::Def() const {
  static const DlgDef def{
      2023,
      L"Modelled Transaction",
      {
          {0, CtlKind::Label, L"Attachment:"},
          {kAttachment, CtlKind::Combo, L"", 0, 0, true},
          {0, CtlKind::Label, L"Account:"},
          {kAccount, CtlKind::Combo, L"", 0, 0, true},
          {0, CtlKind::Label, L"User Tag:"},
          {kUserTag, CtlKind::Edit, L"", 127},
          {0, CtlKind::Group, L"Transaction:"},
          {0, CtlKind::Label, L"Contract Id:"},
          {kCntNum, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Label, L"Stock Code:"},
          {kCode, CtlKind::Edit, L"", 15, 0, true},
          {0, CtlKind::Label, L"Stock Name:"},
          {kStockName, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Label, L"Buy-Sell:"},
          {kBuySell, CtlKind::Combo, L"", 0, 0, true},
          {0, CtlKind::Label, L"Trade Date:"},
          {kDate, CtlKind::Date},
          {0, CtlKind::Label, L"Quantity:"},
          {kQty, CtlKind::Edit, L"", 0, 0, true},
          {0, CtlKind::Label, L"Unit Price:"},
          {kUnitPrice, CtlKind::Edit},
          {0, CtlKind::Label, L"Trade Value:"},
          {kTrdVal, CtlKind::Edit},
          {0, CtlKind::Label, L"Brokerage:"},
          {kBrkage, CtlKind::Edit},
          {0, CtlKind::Label, L"GST:"},
          {kGST, CtlKind::Edit},
          {0, CtlKind::Label, L"Total Value:"},
          {kTotVal, CtlKind::Edit},
          {0, CtlKind::Label, L"Ref URL:"},
          {kWebRef, CtlKind::Edit, L"", 255},
          {kTest, CtlKind::Button, L"Test"},
          {0, CtlKind::Label, L"Comments:"},
          {kComments, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Group, L""},
          {0, CtlKind::Note, L"1. Trade date is taken to be period cursor position at which dialog was activated."},
          {0, CtlKind::Note, L"2. Trade price is last or closing price for cursor position at which dialog was activated."},
          {0, CtlKind::Note, L"3. Stock code is taken from the primary chart for the view."},
          {kAction, CtlKind::Button, L"Post"},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

// --- lists ------------------------------------------------------------------------------------------------

int CWSTradeCreateModelDlg::PopulateWSModels() {
  // When posting, each entry carries its store's pointer as item data, which OnCboSelChangeMDStore
  // casts back. The pointer is not owned, so an entry is good only as long as its store is
  // attached.
  Ctl().ComboReset(kAttachment);
  if (m_nMode == kPost) {
    if (m_pListStores)
      for (ZypmsgMgr* store : *m_pListStores)
        if (store && QevmsgField(*store).r_Attr().Exists(folio::kModelRoot))
          Ctl().ComboAdd(kAttachment, store->GetRootname(), reinterpret_cast<std::uintptr_t>(store));
  } else {
    // Outside kPost the list is just a display of m_storeName, which must be set beforehand; the
    // data 0 means no store behind it.
    Ctl().ComboSetSel(kAttachment, Ctl().ComboAdd(kAttachment, m_storeName, 0));
  }
  // Noted after the refill so that DoDataExchange does not take the new selection for a choice by
  // the user.
  m_lastStoreSel = Ctl().ComboGetSel(kAttachment);
  return Ctl().ComboCount(kAttachment);
}

// Needs m_selectedStore when posting and m_accountName otherwise. The result is 0 when there is no
// store to list and 1 in the other cases, even for an empty list, so callers ask the combo for its
// count.
int CWSTradeCreateModelDlg::PopulateWSModelAccounts() {
  Ctl().ComboReset(kAccount);
  m_lastAccountSel = -1;
  if (m_nMode == kPost) {
    if (!m_selectedStore) return 0;
    QevmsgField root(*m_selectedStore);
    const QevmsgDesc& d = root.r_Desc();
    for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) Ctl().ComboAdd(kAccount, d.GetAt(i).c_name(), i);
  } else {
    Ctl().ComboSetSel(kAccount, Ctl().ComboAdd(kAccount, m_accountName, 0));
  }
  m_lastAccountSel = Ctl().ComboGetSel(kAccount);
  return 1;
}

// Names are compared case-blind. With "Main" and "Growth" in the list, "growth" gives 1, an
// unknown name gives 0 and an empty list gives -1.
int CWSTradeCreateModelDlg::RememberedOrFirst(int combo, const std::wstring& name) {
  const int n = Ctl().ComboCount(combo);
  for (int i = 0; i < n; ++i)
    if (plat::iequals(Ctl().ComboText(combo, i), name)) return i;
  return n > 0 ? 0 : -1;
}

// Store and name are cleared first, so that losing the selection leaves no store behind for the
// account list to read.
void CWSTradeCreateModelDlg::OnCboSelChangeMDStore() {
  m_selectedStore = nullptr;
  m_storeName.clear();
  const int sel = Ctl().ComboGetSel(kAttachment);
  // Must be recorded before DoStatusUpdate: that call goes through DoDataExchange, which compares
  // the selection with this value and would enter this handler again without end.
  m_lastStoreSel = sel;
  if (sel < 0) return;
  m_storeName = Ctl().ComboText(kAttachment, sel);
  m_selectedStore = reinterpret_cast<ZypmsgMgr*>(static_cast<std::uintptr_t>(Ctl().ComboData(kAttachment, sel)));
  DoStatusUpdate();
  PopulateWSModelAccounts();
  if (Ctl().ComboCount(kAccount) == 0)
    Report(Module(L"OnCboSelChangeMDStore"), kNoAccounts, {kAccountsAdvice});
}

// As in the store handler, the selection is recorded before the update to stop a second entry.
// Here a lost selection keeps m_accountName, so a remembered account outlives a refill of the
// list.
void CWSTradeCreateModelDlg::OnCboSelChangeMDStoreAccounts() {
  const int sel = Ctl().ComboGetSel(kAccount);
  m_lastAccountSel = sel;
  if (sel >= 0) m_accountName = Ctl().ComboText(kAccount, sel);
  DoStatusUpdate();
}

// Takes file, folder and account from the contract's place in the tree, replacing names read from
// its fields. The first one not found throws, so the steps after it do not run.
bool CWSTradeCreateModelDlg::SynchroniseModelFolders() {
  return dlgframe::Guard(Module(L"SynchroniseFolders"), [&] {
    const std::wstring module = Module(L"SynchroniseFolders");
    auto fail = [&](const wchar_t* text) {
      Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module.c_str())->Message(L"%s", text)->Throw();
    };
    QevmsgField root = Qevmsg_GetRoot(m_first);
    if (root.IsVoid()) fail(L"Failed to find Account root");
    // Set before the call below, which outside kPost shows this name as its one entry; the account
    // name further down follows the same order.
    m_storeName = root.c_name();
    PopulateWSModels();
    QevmsgField tx = Qevmsg_FindParentWithAttr(m_first, folio::kTransaction);
    if (tx.IsVoid()) fail(L"Failed to find Transaction parent");
    m_tx.Seat(tx);
    QevmsgField account = Qevmsg_FindParentWithAttr(m_first, folio::kAccount);
    if (account.IsVoid()) fail(L"Failed to find Account parent");
    m_accountName = account.c_name();
    PopulateWSModelAccounts();
  });
}

// --- opening ------------------------------------------------------------------------------------------------

bool CWSTradeCreateModelDlg::OnInitDialog() {
  ReadCaption();
  FillBuySell();
  if (Ctl().ComboCount(kBuySell) > 0) Ctl().ComboSetSel(kBuySell, 0);
  Guard(L"OnInitDialog", [&] {
    QevmsgField& c = m_contract;
    if (c.Exists(L"WSMStore")) m_storeName = TextOf(c, L"WSMStore");
    if (c.Exists(L"WSMStoreAccount")) m_accountName = TextOf(c, L"WSMStoreAccount");
    // what the opener set stays unless the contract holds it
    const double date = m_date;
    const bool dateValid = m_dateValid;
    const std::wstring stockName = m_stockName;
    // Overwrites the members, which is why the opener's date and stock name were copied just
    // above.
    ReadContract(true);
    if (!c.Exists(folio::kDte)) {
      m_date = date;
      // A date the opener set without its flag still counts when it is a calendar date.
      m_dateValid = dateValid || folio::IsValidDate(date);
    }
    if (!c.Exists(folio::kCpyDsc) && !stockName.empty()) m_stockName = stockName;
    m_userTag = dlgframe::DeclareText(c, folio::kUsrTag, L"");
    m_name = c.c_name();
    SelectBuySell();
    // Puts the loaded values into the controls first, because DoStatusUpdate would otherwise read
    // the old control contents over them.
    DoDataExchange(false);
    DoStatusUpdate();
    if (m_nMode == kPost) {
      // The contract's own store name wins; the one remembered from the last trade fills in only
      // when there is none.
      if (m_storeName.empty()) m_storeName = TextOf(m_settings, L"MDStore");
      const std::wstring wanted = m_storeName;
      PopulateWSModels();
      // the remembered model file, else (first use, or it is no longer attached) the first attached
      Ctl().ComboSetSel(kAttachment, RememberedOrFirst(kAttachment, wanted));
      // Called directly because it sets m_selectedStore, without which the account list below
      // stays empty.
      OnCboSelChangeMDStore();
      if (m_accountName.empty()) m_accountName = TextOf(m_settings, L"MDStoreAccount");
      PopulateWSModelAccounts();
      if (const int i = RememberedOrFirst(kAccount, m_accountName); i >= 0) {
        Ctl().ComboSetSel(kAccount, i);
        // Kept in step with the selection just made, so the next exchange does not see it as a
        // change.
        m_lastAccountSel = i;
        m_accountName = Ctl().ComboText(kAccount, i);
      }
      // The last trade's quantity is a default for a contract that gave 0. ToCount drops sign and
      // fraction: -100.7 becomes 100.
      if (m_qty == 0 && m_settings.Exists(folio::kQty))
        m_qty = folio::ToCount(folio::ReadDouble(m_settings, folio::kQty));
      if (m_booked == 0 && m_settings.Exists(folio::kQtyBkd))
        m_booked = folio::ToCount(folio::ReadDouble(m_settings, folio::kQtyBkd));
    } else {
      SynchroniseModelFolders();
    }
    DoDataExchange(false);
    DoStatusUpdate();
    // At most one of the two errors is raised: without a store the account list is empty as well,
    // and the second message would mislead.
    if (Ctl().ComboCount(kAttachment) == 0 && m_storeName.empty())
      Report(Module(L"OnInitDialog"), kNoStores,
             {L"Modelling data stores can be attached via Ribbon Bar.",
              L"Refer [Data Stores] tab, Modelling buttons for further details."});
    else if (Ctl().ComboCount(kAccount) == 0 && m_accountName.empty())
      Report(Module(L"OnInitDialog"), kNoAccounts, {kAccountsAdvice});
  });
  return true;
}

// A user tag that fails to exchange stops the trade fields from being exchanged. When saving, the
// list handlers run even after such a failure, and the result still reports it.
bool CWSTradeCreateModelDlg::DoDataExchange(bool save) {
  bool ok = Exchange(save, kUserTag, m_userTag) && ExchangeTradeFields(save);
  if (!save) {
    Ctl().SetText(kCntNum, m_name);
    return ok;
  }
  // a new choice in either list (the view tells only that something changed)
  if (Ctl().ComboGetSel(kAttachment) != m_lastStoreSel) OnCboSelChangeMDStore();
  if (Ctl().ComboGetSel(kAccount) != m_lastAccountSel) OnCboSelChangeMDStoreAccounts();
  return ok;
}

void CWSTradeCreateModelDlg::DoStatusUpdate() {
  // Typed text is taken in before anything is written back, so a refresh does not wipe an edit in
  // progress.
  DoDataExchange(true);
  const int sel = Ctl().ComboGetSel(kBuySell);
  const std::wstring buySell = sel >= 0 ? Ctl().ComboText(kBuySell, sel) : std::wstring();
  if (m_nMode == kNone)
    Ctl().SetText(kAction, L"");
  else if (m_nMode == kSave)
    Ctl().SetText(kAction, L"Save");
  else if (m_nMode == kPost)
    Ctl().SetText(kAction, L"Post");
  const bool post = m_nMode == kPost;
  // Contract id, code, date and price are fixed by the opener or the contract and stay locked in
  // each mode. Side, file, account and tag can be changed only until the trade is posted.
  for (int id : {kCntNum, kCode, kDate, kUnitPrice}) Ctl().Enable(id, false);
  for (int id : {kBuySell, kAttachment, kAccount, kUserTag}) Ctl().Enable(id, post);
  Ctl().SetText(kUserTag, m_userTag);
  DefaultTradeValue(m_qty, m_unitPrice);
  // Post needs a quantity and a side: with 0 in the quantity the button is grey. Save has no such
  // condition.
  Ctl().Enable(kAction, !(post && (m_qty == 0 || buySell.empty())));
  if (post) Ctl().Enable(1, true);
  std::wstring title = L"Modelling Transaction";
  if (!post)
    title = m_type == L'B'   ? L"Modelling BUY Transaction"
            : m_type == L'S' ? L"Modelling SELL Transaction"
                             : L"Modelling UNKNOWN Transaction";
  Ctl().SetTitle(title + L" - " + m_name);
  DoDataExchange(false);
}

// --- Post and Save ------------------------------------------------------------------------------------------

ZypeerMsg* CWSTradeCreateModelDlg::BuildPost() {
  const int sel = Ctl().ComboGetSel(kBuySell);
  const std::wstring buySell = sel >= 0 ? Ctl().ComboText(kBuySell, sel) : std::wstring();
  // Held by a unique_ptr so that an exception while the fields are added frees the message;
  // release at the end hands it to the caller, who must delete or post it.
  std::unique_ptr<ZypeerMsg> msg(new ZypeerMsg(L"MFC", L"MFC", L"WSModelTradePost", nullptr, 0));
  AssignOwnership(msg.get());
  QevmsgField data = msg->r_datn();
  QevmsgDesc d = data.r_Desc();
  d.PushBack(L"WSMStore", QevmsgData(m_storeName));
  d.PushBack(L"WSMStoreAccount", QevmsgData(m_accountName));
  d.PushBack(folio::kCde, QevmsgData(m_code));
  d.PushBack(folio::kCpyDsc, QevmsgData(m_stockName));
  // The name is sent only for a contract that already sits in a tree; otherwise the id goes out
  // empty.
  d.PushBack(folio::kCntNum, QevmsgData(m_contract.HasParent() ? m_name : std::wstring()));
  d.PushBack(folio::kDte, QevmsgData(m_date));
  // With another or no side chosen, "TrdTyp" is left out of the message and m_type keeps its
  // value.
  if (!buySell.empty() && (buySell[0] == L'B' || buySell[0] == L'S')) {
    m_type = buySell[0];
    d.PushBack(folio::kTrdTyp, folio::TradeTypeValue(m_type));
  }
  d.PushBack(folio::kBrkage, QevmsgData(m_brkage));
  d.PushBack(folio::kTotVal, QevmsgData(m_totVal));
  d.PushBack(folio::kTotValBkd, QevmsgData(0.0));
  d.PushBack(folio::kTrdVal, QevmsgData(m_trdVal));
  d.PushBack(folio::kTrdValBkd, QevmsgData(0.0));
  d.PushBack(folio::kUntPrc, QevmsgData(m_unitPrice));
  d.PushBack(folio::kQty, QevmsgData(static_cast<double>(m_qty)));
  d.PushBack(folio::kQtyBkd, QevmsgData(static_cast<double>(m_booked)));
  d.PushBack(folio::kGST, QevmsgData(m_gst));
  d.PushBack(folio::kGSTBkd, QevmsgData(0.0));
  d.PushBack(L"TrdPoL", QevmsgData(0.0));
  d.PushBack(L"TrdPoLBkd", QevmsgData(0.0));
  d.PushBack(folio::kWebRef, QevmsgData(m_webRef));
  d.PushBack(folio::kComments, QevmsgData(m_comments));
  d.PushBack(folio::kUsrTag, QevmsgData(m_userTag));
  // the reply is matched by this dialog's own number (and the message's owner)
  d.PushBack(L"WParam", QevmsgData(m_postId));
  return msg.release();
}

// Does nothing when a field cannot be read. The pointer is declared outside the guarded block so
// that the delete at the end also covers a message built but not yet posted when something throws.
void CWSTradeCreateModelDlg::Action() {
  if (!DoDataExchange(true)) return;
  DefaultTradeValue(m_qty, m_unitPrice);
  ZypeerMsg* pending = nullptr;
  Guard(L"OnBtnClickedSaveAiURL", [&] {
    QevmsgField& c = m_contract;
    if (m_nMode == kSave) {
      TouchContract();
      // Flag 0 keeps the file and account names the contract already holds, while the fields with
      // flag 1 are overwritten.
      c.DeclareItem(L"WSMStore", QevmsgData(m_storeName), 0);
      c.DeclareItem(L"WSMStoreAccount", QevmsgData(m_accountName), 0);
      c.DeclareItem(folio::kCpyDsc, QevmsgData(m_stockName), 1);
      c.DeclareItem(folio::kBrkage, QevmsgData(m_brkage), 1);
      c.DeclareItem(folio::kTotVal, QevmsgData(m_totVal), 1);
      c.DeclareItem(folio::kTrdVal, QevmsgData(m_trdVal), 1);
      c.DeclareItem(folio::kUntPrc, QevmsgData(m_unitPrice), 1);
      c.DeclareItem(folio::kQty, QevmsgData(static_cast<double>(m_qty)), 1);
      c.DeclareItem(folio::kGST, QevmsgData(m_gst), 1);
      c.DeclareItem(folio::kWebRef, QevmsgData(m_webRef), 1);
      c.DeclareItem(folio::kComments, QevmsgData(m_comments), 1);
      c.DeclareItem(folio::kUsrTag, QevmsgData(m_userTag), 1);
      // the booking wrote these: they stay
      c.DeclareItem(folio::kTrdValBkd, QevmsgData(0.0), 0);
      c.DeclareItem(folio::kQtyBkd, QevmsgData(static_cast<double>(m_booked)), 0);
      c.DeclareItem(folio::kGSTBkd, QevmsgData(0.0), 0);
    } else if (m_nMode == kPost) {
      pending = BuildPost();
      TouchContract();
      // What comes back is a message that was not taken: it is deleted and the event thrown, which
      // skips the lines below, so the mode stays kPost and the settings are not touched.
      ZypeerMsg* left = PostZypeerMsg(pending);
      // Cleared at once, because the message now belongs to the receiver or to left, and the final
      // delete would free it twice.
      pending = nullptr;
      if (left) {
        delete left;
        Zypevent::ThrowZypevent();
      }
      // From here the button saves into the contract instead of sending the trade again.
      m_nMode = kSave;
      m_pos = c.GetZypos();
    }
    // Read back by the next dialog on this tree as its defaults for file, account and quantities.
    if (!m_settings.IsVoid()) {
      m_settings.DeclareItem(L"MDStore", QevmsgData(m_storeName), 1);
      m_settings.DeclareItem(L"MDStoreAccount", QevmsgData(m_accountName), 1);
      m_settings.DeclareItem(folio::kQty, QevmsgData(static_cast<double>(m_qty)), 1);
      m_settings.DeclareItem(folio::kQtyBkd, QevmsgData(static_cast<double>(m_booked)), 1);
    }
    DoDataExchange(false);
    DoStatusUpdate();
  });
  delete pending;
}

// Serves both message names in the map. 0 means the message is not for this dialog: it must be
// wrapped, and the post inside it must carry this dialog's number and ownership. With two dialogs
// open, each thus reports just its own failed post.
int CWSTradeCreateModelDlg::On_WSModelTradePostCatch(ZypeerMsg* msg) {
  if (!msg || !msg->IsWrapped()) return 0;
  ZypeerMsg& posted = (*msg)[1];
  QevmsgObject w = posted.r_datn().SelectObject(L"WParam");
  if (!w.IsField() || QevmsgField(w).c_data().c_uint64() != m_postId || !HasOwnership(&posted)) return 0;
  Zypevent* e = msg->ExtractZypevent();
  // A failure that brought no event still gets one, so that the advice below has something to hang
  // on.
  if (!e) e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", Module(L"On_WSModelTradePostCatch").c_str());
  e->Advice(L"Modelling post trade request abandoned");
  e->Cancel(true);
  return 1;
}

void CWSTradeCreateModelDlg::OnCommand(int id) {
  switch (id) {
    case kAction: Action(); break;
    case kTest: OpenWebRef(); break;
    default: break;
  }
}

// Enter acts as the Post or Save button; in kNone mode it has no effect.
void CWSTradeCreateModelDlg::OnReturn() {
  if (m_nMode == kSave || m_nMode == kPost) OnCommand(kAction);
}

// Reads the fields into the members but neither posts nor saves; false tells that a field could
// not be read.
bool CWSTradeCreateModelDlg::OnOK() { return DoDataExchange(true); }
