// The shared part of the contract, sell and booking dialogs.
#include "dialogs/portfolio/foliodlg.h"

#include <cmath>
#include <cwchar>

#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"

// Holds the fields of one contract between its stored item and the boxes of a dialog, and carries
// out the inserting and saving. ReadContract fills the members, the Exchange methods move them to
// and from the boxes, and InsertContract or SaveContract writes them. A contract without a parent
// is a new one not yet filed; DoOKCommon, InsertContract and DoAction all test for that.
// SynchroniseFolders must run before ReadContract and before any insert, because both use m_tx.
// The map below routes the reply with the stock's name to its handler.
BEGIN_ZYPEER_MSGMAP(FolioTradeDlg)
  ZYP_ON_MSG(L"DStoreStockDetailsRSP", On_DStoreStockDetailsRSP)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(FolioTradeDlg)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(FolioTradeDlg)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(FolioTradeDlg)
END_ZYPEER_CONMAP()

namespace {

// A text read as the file holds it, the default when it is absent: reading writes nothing.
std::wstring TextOf(const QevmsgObject& o, const wchar_t* dflt) {
  // An absent item gives the default, but an item that exists without a text gives an empty
  // string.
  if (o.IsVoid()) return dflt;
  const wchar_t* text = QevmsgField(o).c_wstr();
  return text ? text : L"";
}

}  // namespace

// A null or void contract is replaced by an unnamed item with no parent, so later code can use
// m_contract without testing it, and HasParent tells a new contract from a filed one.
FolioTradeDlg::FolioTradeDlg(wchar_t kind, const QevmsgField& first, const QevmsgField* contract, wxWindow* parentWnd)
    : m_kind(kind), m_parentWnd(parentWnd) {
  m_first.Seat(first);
  if (contract && !contract->IsVoid())
    m_contract.Seat(*contract);
  else
    m_contract.Seat(QevmsgField(L""));
}

FolioTradeDlg::~FolioTradeDlg() = default;

void FolioTradeDlg::ReportError(const wchar_t* function, const std::wstring& text, const wchar_t* advice) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", Module(function).c_str())->Message(L"%s", text.c_str());
  if (advice) e->Advice(L"%s", advice);
  e->Cancel(true);
}

bool FolioTradeDlg::SynchroniseFolders(const wchar_t* module, bool catchInside) {
  // When no folder is found m_tx keeps its void state; ReadContract then skips the account details
  // and InsertContract refuses to file.
  auto step = [&] {
    QevmsgField found = folio::FindFolder(m_first, folio::kTransaction, module);
    if (!found.IsVoid()) m_tx.Seat(found);
  };
  if (!catchInside) {
    step();
    return true;
  }
  return dlgframe::Guard(module, step);
}

// Fields missing from the contract leave their members at the values they had, except the date,
// which becomes now, and the three texts, which get their defaults.
void FolioTradeDlg::ReadContract(bool moveAttributes) {
  QevmsgField& c = m_contract;
  m_name = c.c_name();
  if (!m_tx.IsVoid()) {
    m_accId = TextOf(m_tx.r_Attr().SelectObject(L"AccId"), L"");
    m_accName = TextOf(m_tx.r_Attr().SelectObject(L"AccNam"), L"");
    m_hin = TextOf(m_tx.r_Attr().SelectObject(L"HIN"), L"");
  }
  struct Text {
    const wchar_t* name;
    const wchar_t* dflt;
    std::wstring* into;
  } texts[] = {{folio::kDescription, L"<Description>", &m_stockName},
               {folio::kWebRef, L"", &m_webRef},
               {folio::kComments, L"", &m_comments}};
  for (const Text& t : texts) {
    // The move has to come first, since the read below looks only among the child items.
    if (moveAttributes && c.r_Attr().Exists(t.name)) QevmsgRefactor_Move(c, t.name);
    *t.into = TextOf(c.SelectObject(t.name), t.dflt);
  }
  if (c.Exists(folio::kCntNum)) m_cntNum = folio::ReadText(c, folio::kCntNum);
  if (c.Exists(folio::kCde)) {
    m_code = folio::ReadText(c, folio::kCde);
    // an old mistyped code of the program's first sample files
    if (m_code == L"GXD") c.DeclareItem(folio::kCde, QevmsgData(L"GDX"), 1);
  }
  // Read after the description, so a stored company name replaces the one taken from there.
  if (c.Exists(folio::kCpyDsc)) m_stockName = folio::ReadText(c, folio::kCpyDsc);
  if (c.Exists(folio::kQty)) m_qty = folio::ToCount(folio::ReadDouble(c, folio::kQty));
  if (c.Exists(folio::kQtyBkd)) m_booked = folio::ToCount(folio::ReadDouble(c, folio::kQtyBkd));
  m_date = plat::ole_now();
  if (c.Exists(folio::kDte)) m_date = folio::ReadDouble(c, folio::kDte);
  m_dateValid = folio::IsValidDate(m_date);
  if (c.Exists(folio::kGST)) m_gst = folio::ReadDouble(c, folio::kGST);
  if (c.Exists(folio::kUntPrc)) m_unitPrice = folio::ReadDouble(c, folio::kUntPrc);
  if (c.Exists(folio::kBrkage)) m_brkage = folio::ReadDouble(c, folio::kBrkage);
  if (c.Exists(folio::kTrdTyp)) m_type = folio::ReadTradeType(c);
  if (c.Exists(folio::kTrdVal)) m_trdVal = folio::ReadDouble(c, folio::kTrdVal);
  if (c.Exists(folio::kTotVal)) m_totVal = folio::ReadDouble(c, folio::kTotVal);
  // stored values that are the defaults of the stored amounts follow them when they are retyped
  m_givenTrdVal = FolioNumber(static_cast<double>(m_qty) * m_unitPrice);
  // A stored total is treated as a default only if it equals this sum. With trade value 250,
  // brokerage 20 and GST 2 the sum is 272: a stored 272 will follow later edits, a stored 300
  // counts as the user's own.
  m_givenTotVal = FolioNumber(m_trdVal + m_brkage + m_gst);
}

// The first letters matter: SelectBuySell and InsertContract recognise the trade type by them.
void FolioTradeDlg::FillBuySell() {
  Ctl().ComboReset(kBuySell);
  Ctl().ComboAdd(kBuySell, L"Buy", 1);
  Ctl().ComboAdd(kBuySell, L"Sell", static_cast<std::uint64_t>(-1));
}

void FolioTradeDlg::SelectBuySell() {
  for (int i = 0, n = Ctl().ComboCount(kBuySell); i < n; ++i) {
    const std::wstring t = Ctl().ComboText(kBuySell, i);
    if (!t.empty() && t[0] == m_type) Ctl().ComboSetSel(kBuySell, i);
  }
}

// Remembers the text put in each box. When the same text is found on saving, the member is left
// alone, so digits that the display format drops are not lost by merely opening or refreshing the
// dialog.
bool FolioTradeDlg::ExchangeNumber(bool save, int id, double& value, Shown as) {
  if (!save) {
    const std::wstring text = as == Shown::Price ? FolioPrice(value) : FolioAmount(value);
    Ctl().SetText(id, text);
    m_numbersShown[id] = text;
    return true;
  }
  const std::wstring text = Ctl().GetText(id);
  if (auto shown = m_numbersShown.find(id); shown != m_numbersShown.end() && shown->second == text) return true;
  std::wstring why;
  // Numbers outside plus or minus 1e15 and unreadable texts are refused; the remaining boxes of
  // the caller's chain are then not read.
  if (!dlgframe::ReadDouble(text, -1e15, 1e15, value, why)) {
    Refuse(id, why);
    return false;
  }
  return true;
}

// Accepts the full range of the 32-bit member, 0 to 4294967295.
bool FolioTradeDlg::ExchangeCount(bool save, int id, std::uint32_t& value) {
  if (!save) {
    Ctl().SetText(id, std::to_wstring(value));
    return true;
  }
  std::wstring why;
  if (!dlgframe::ReadUInt(Ctl().GetText(id), 0, 0xFFFFFFFFu, value, why)) {
    Refuse(id, why);
    return false;
  }
  return true;
}

bool FolioTradeDlg::ExchangeDate(bool save, int id, double& date, bool& valid, double& shown) {
  if (!save) {
    if (valid) Ctl().SetDateTime(id, date);
    // Read back from the picker instead of copied from date, because the picker may hold something
    // else, above all when date is invalid and was never set.
    shown = Ctl().GetDateTime(id);
    return true;
  }
  // the picker cannot hold an invalid date: it counts only once the user has changed it
  const double now = Ctl().GetDateTime(id);
  if (now != shown) {
    // the picker keeps the day; a stored time of that day stays
    if (!valid || folio::ChronoDay(now) != folio::ChronoDay(date)) date = now;
    // Example: with date 45000.75 and the picker moved from 45000 to 45001 the day differs, so
    // date becomes 45001. Had the picker reported another time within day 45000, the stored .75
    // would remain.
    valid = folio::IsValidDate(date);
    shown = now;
  }
  return true;
}

// The order is the order of refusal: the first bad box stops the chain, and the fields after it
// keep their old values.
bool FolioTradeDlg::ExchangeTradeFields(bool save) {
  return Exchange(save, kCode, m_code) && Exchange(save, kStockName, m_stockName) &&
         Exchange(save, kWebRef, m_webRef) && Exchange(save, kComments, m_comments) &&
         ExchangeCount(save, kQty, m_qty) && ExchangeNumber(save, kUnitPrice, m_unitPrice, Shown::Price) &&
         ExchangeNumber(save, kTrdVal, m_trdVal) && ExchangeNumber(save, kBrkage, m_brkage) &&
         ExchangeNumber(save, kGST, m_gst) && ExchangeNumber(save, kTotVal, m_totVal) &&
         ExchangeDate(save, kDate, m_date, m_dateValid, m_dateShown);
}

// The account id and name are shown only; they belong to the folder, not to the contract.
bool FolioTradeDlg::ExchangeContract(bool save) {
  bool ok = Exchange(save, kCntNum, m_cntNum) && ExchangeTradeFields(save);
  if (!save) {
    Ctl().SetText(kAccId, m_accId);
    Ctl().SetText(kAccName, m_accName);
  }
  return ok;
}

// Rebuilds the list of bookings, which are the children of the booked quantity item, and restores
// the user's choice by its text because positions in the list can shift.
void FolioTradeDlg::RefillBookings(int listId, const QevmsgField& contract) {
  const int before = Ctl().ComboGetSel(listId);
  const std::wstring selected = before >= 0 ? Ctl().ComboText(listId, before) : std::wstring();
  Ctl().ComboReset(listId);
  QevmsgObject booked = contract.SelectObject(folio::kQtyBkd);
  // Without a booked quantity there are no bookings, and the combo stays empty.
  if (booked.IsVoid()) return;
  QevmsgField holder(booked);
  const QevmsgDesc& d = holder.r_Desc();
  for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
    QevmsgField e = d.GetAt(i);
    Ctl().ComboAdd(listId, e.c_name(), e.GetZypos());
  }
  // Starts from the first entry, or -1 for an empty list, and is replaced below if the former text
  // is still there.
  int sel = Ctl().ComboCount(listId) > 0 ? 0 : -1;
  for (int i = 0, n = Ctl().ComboCount(listId); i < n && before >= 0; ++i)
    if (Ctl().ComboText(listId, i) == selected) sel = i;
  Ctl().ComboSetSel(listId, sel);
}

// Fills in values the user has not given, trade value first because the total is built on it. A
// value is replaced when it is not positive or still equals the last default.
void FolioTradeDlg::DefaultTradeValue(std::uint32_t qty, double unitPrice) {
  // compared as the boxes show them: a value read back from its box is the one given
  if (unitPrice > 0 && qty != 0 && (!(m_trdVal > 0) || FolioNumber(m_trdVal) == m_givenTrdVal)) {
    // Quantity 100 at 2.50 gives 250. If the quantity becomes 200 while the box still shows 250,
    // that matches the last default and turns into 500; had the user typed 260, it would stay.
    m_trdVal = static_cast<double>(qty) * unitPrice;
    m_givenTrdVal = FolioNumber(m_trdVal);
  }
  // a purchase's total cost; a sale's proceeds, and a model's totals (its pane works them out),
  // are left alone
  if (GivesTotalValue() && m_type == L'B' && m_trdVal > 0 && (!(m_totVal > 0) || FolioNumber(m_totVal) == m_givenTotVal)) {
    // Continuing the example, 500 with brokerage 20 and GST 2 gives 522, and a later change of
    // brokerage moves it too while it is still the default.
    m_totVal = m_trdVal + m_brkage + m_gst;
    m_givenTotVal = FolioNumber(m_totVal);
  }
}

// The time goes into the contract item's own data, not into a child, and replaces the contract id
// that InsertContract puts there.
double FolioTradeDlg::TouchContract() {
  const double now = plat::ole_now();
  m_contract.SetData(QevmsgData(now));
  return now;
}

bool FolioTradeDlg::InsertContract(bool sellNaming) {
  // Both checks come before anything is written, so a refusal leaves the file as it was.
  if (m_code.empty() || m_cntNum.empty()) {
    ReportError(L"OnBtnClickedSaveAiURL", L"Please enter the stock code and the contract id first");
    return false;
  }
  if (m_tx.IsVoid()) {
    ReportError(L"OnBtnClickedSaveAiURL", L"The contract has no transaction folder to be filed in");
    return false;
  }
  // The type comes from the combo, not from m_type. Anything that does not begin with B, including
  // no selection, is filed as a sale.
  const int sel = Ctl().ComboGetSel(kBuySell);
  const std::wstring buySell = sel >= 0 ? Ctl().ComboText(kBuySell, sel) : std::wstring();
  const wchar_t type = !buySell.empty() && buySell[0] == L'B' ? L'B' : L'S';
  std::wstring name;
  QevmsgField year;
  // Two ways of naming: a contract named by its id must be unique within the year folder and is
  // refused if taken, while the other way needs the folder first to find a name that is free in
  // it.
  if (sellNaming) {
    name = m_cntNum;
    // refused before the year folder is made: nothing is written
    QevmsgObject y = m_tx.SelectObject(folio::YearFolderName(m_date).c_str());
    if (!y.IsVoid() && QevmsgField(y).Exists(name.c_str())) {
      ReportError(L"OnOK", L"Transaction Identification already exists");
      return false;
    }
    year.Seat(folio::DeclareYearFolder(m_tx, m_date));
  } else {
    year.Seat(folio::DeclareYearFolder(m_tx, m_date));
    name = folio::FreeContractName(year, m_kind, m_date, type, m_code);
  }
  m_type = type;
  QevmsgField item(year.DeclareItem(name.c_str(), QevmsgData(m_cntNum), 0));
  if (item.IsVoid()) Zypevent::ThrowZypevent();
  item.r_Attr().DeclareItem(folio::kContract, QevmsgData::Date(plat::ole_now()), 0);
  // what a new contract node held before it was filed goes with it
  if (!m_contract.HasParent()) {
    // Children that the new item already has are skipped. This must be done before m_contract is
    // seated on the new item, since the old node is reached through it.
    const QevmsgDesc& d = m_contract.r_Desc();
    for (std::uint32_t i = 0, n = d.GetCount(); i < n; ++i) {
      QevmsgField f = d.GetAt(i);
      if (!item.Exists(f.c_name())) item.r_Desc().PushBack(f);
    }
  }
  m_contract.Seat(item);
  m_name = name;
  QevmsgField& c = m_contract;
  // From here m_contract is the filed item. The final 1 overwrites, so the members win over values
  // carried across from the unfiled node.
  c.DeclareItem(folio::kCde, QevmsgData(m_code), 1);
  c.DeclareItem(folio::kCpyDsc, QevmsgData(m_stockName), 1);
  c.DeclareItem(folio::kCntNum, QevmsgData(m_cntNum), 1);
  c.DeclareItem(folio::kDte, QevmsgData::Date(m_date), 1);
  c.DeclareItem(folio::kTrdTyp, folio::TradeTypeValue(type), 1);
  c.DeclareItem(folio::kBrkage, QevmsgData(m_brkage), 1);
  c.DeclareItem(folio::kTotVal, QevmsgData(m_totVal), 1);
  // A contract named by its id starts with booked values of zero, the other kind with the full
  // total and trade value.
  c.DeclareItem(folio::kTotValBkd, QevmsgData(sellNaming ? 0.0 : m_totVal), 1);
  c.DeclareItem(folio::kTrdVal, QevmsgData(m_trdVal), 1);
  c.DeclareItem(folio::kTrdValBkd, QevmsgData(sellNaming ? 0.0 : m_trdVal), 1);
  c.DeclareItem(folio::kUntPrc, QevmsgData(m_unitPrice), 1);
  c.DeclareItem(folio::kUntPrcBkd, QevmsgData(0.0), 1);
  c.DeclareItem(folio::kQty, QevmsgData(static_cast<double>(m_qty)), 1);
  c.DeclareItem(folio::kQtyBkd, QevmsgData(0.0), 1);
  c.DeclareItem(folio::kGST, QevmsgData(m_gst), 1);
  c.DeclareItem(folio::kGSTBkd, QevmsgData(0.0), 1);
  c.DeclareItem(folio::kBkd, QevmsgData(L""), 0);
  c.DeclareItem(folio::kWebRef, QevmsgData(m_webRef), 1);
  c.DeclareItem(folio::kComments, QevmsgData(m_comments), 1);
  m_booked = 0;
  // Leaves insert mode, so the next press of the action button saves this contract and does not
  // file a second one.
  m_nMode = kSave;
  m_pos = c.GetZypos();
  return true;
}

// Code, date and trade type are not written: the contract was filed under them, and changing them
// here would leave it in a folder or under a name that no longer fits.
void FolioTradeDlg::SaveContract() {
  QevmsgField& c = m_contract;
  c.DeclareItem(folio::kCpyDsc, QevmsgData(m_stockName), 1);
  c.DeclareItem(folio::kCntNum, QevmsgData(m_cntNum), 1);
  c.DeclareItem(folio::kBrkage, QevmsgData(m_brkage), 1);
  c.DeclareItem(folio::kTotVal, QevmsgData(m_totVal), 1);
  c.DeclareItem(folio::kTrdVal, QevmsgData(m_trdVal), 1);
  c.DeclareItem(folio::kUntPrc, QevmsgData(m_unitPrice), 1);
  c.DeclareItem(folio::kQty, QevmsgData(static_cast<double>(m_qty)), 1);
  c.DeclareItem(folio::kGST, QevmsgData(m_gst), 1);
  // a model file's booking raises the booked values: they are kept there
  const int overwrite = folio::IsModelFile(c) ? 0 : 1;
  for (const wchar_t* booked : {folio::kTotValBkd, folio::kTrdValBkd, folio::kUntPrcBkd, folio::kGSTBkd})
    c.DeclareItem(booked, QevmsgData(0.0), overwrite);
  c.DeclareItem(folio::kWebRef, QevmsgData(m_webRef), 1);
  c.DeclareItem(folio::kComments, QevmsgData(m_comments), 1);
  folio::DeclareBooked(c);
}

void FolioTradeDlg::DoAction() {
  if (!DoDataExchange(true)) return;
  // quantity and price boxes raise no notices: the default trade value is due before writing
  DefaultTradeValue(m_qty, m_unitPrice);
  Guard(L"OnBtnClickedSaveAiURL", [&] {
    switch (m_nMode) {
      case kAppend:
        m_nMode = kSave;
        m_pos = m_contract.GetZypos();
        break;
      case kDelete: m_pos = 0; break;
      case kSave: SaveContract(); break;
      case kInsert:
        // A refused insert leaves mode, boxes and contract untouched, so the user can correct the
        // entry and try again.
        if (!InsertContract(NamesByContractId())) return;
        break;
      default: return;  // nothing is written in modes 0 and 5
    }
    // DoStatusUpdate begins by reading the boxes, so the members must be shown before it.
    DoDataExchange(false);
    DoStatusUpdate();
    DoDataExchange(false);
    // Only a filed contract gets the time of change; an unfiled one has nowhere to be stored.
    if (m_contract.HasParent()) TouchContract();
  });
}

bool FolioTradeDlg::DoOKCommon() {
  if (!DoDataExchange(true)) return false;
  DefaultTradeValue(m_qty, m_unitPrice);
  bool ok = true;
  // Two results are needed: ran is false when something was thrown, ok is false when the lambda
  // returned early because input was missing or the insert was refused. Either one keeps OnOK from
  // succeeding.
  const bool ran = Guard(L"OnOK", [&] {
    if (!m_contract.HasParent()) {
      // a new contract is filed as Insert files it, never left as a bare item
      if (m_code.empty() || m_cntNum.empty()) {
        // what is missing, named, and its box given the focus
        const wchar_t* missing = m_code.empty() && m_cntNum.empty() ? L"the stock code and the contract id"
                                 : m_code.empty()                   ? L"the stock code"
                                                                    : L"the contract id";
        Questions().Ask(m_caption, plat::wformat(L"Please enter %s.", missing), AskButtons::OK, AskIcon::Warning);
        Ctl().Focus(m_code.empty() ? kCode : kCntNum);
        ok = false;
        return;
      }
      // A successful insert also sets m_name, which the renaming below relies on.
      if (!InsertContract(NamesByContractId())) {
        ok = false;
        return;
      }
    }
    m_contract.c_name(m_name.c_str(), 0);
    // For a contract already filed only these texts are written; changed amounts are stored by
    // SaveContract through the action button.
    m_contract.DeclareItem(folio::kComments, QevmsgData(m_comments), 1);
    m_contract.DeclareItem(folio::kWebRef, QevmsgData(m_webRef), 1);
    m_contract.Delete(folio::kDescription);
  });
  return ran && ok;
}

// Return acts as the action button in the three modes that store something; in the others, delete
// among them, it does nothing.
void FolioTradeDlg::OnReturn() {
  if (m_nMode == kSave || m_nMode == kInsert || m_nMode == kAppend) OnCommand(kAction);
}

// Only posts the question. The answer comes later to On_DStoreStockDetailsRSP, so nothing may rely
// on the stock name being fresh when this returns.
void FolioTradeDlg::RequestStockDetails() {
  if (!m_code.empty()) Post_DStoreStockDetailsREQ(nullptr, nullptr, m_code.c_str());
}

void FolioTradeDlg::OpenWebRef() {
  // Reads the boxes first, so the address opened is the one now typed, saved or not.
  if (!DoDataExchange(true)) return;
  OpenStoredAddress(m_webRef, Questions(), *opener, Module(L"OnBtnClickedItemWebRef"));
}

int FolioTradeDlg::On_DStoreStockDetailsRSP(ZypeerMsg* msg) {
  // Replies to requests made by others are left unhandled with 0.
  if (!msg || !HasOwnership(msg)) return 0;
  // The code below changes members and controls, so off the UI thread the message is passed on to
  // the main window's context and nothing more is done here.
  if (!ZypeerContext(GetZypmsgUiThread())) return ZypeerContextSwap(CWndApp_GetMainWindow(), kZypmsgSwapMessage);
  Guard(L"On_DStoreStockDetailsRSP", [&] {
    try {
      QevmsgField data = msg->r_datn();
      QevmsgObject stk = data.SelectObject(L"StkCde");
      if (stk.IsVoid()) return;
      QevmsgField code(stk);
      // The code may have been retyped since the request; a reply for another stock is dropped.
      // Case is ignored.
      if (code.c_data().c_wcsicmp(m_code.c_str()) != 0) return;
      QevmsgObject name = code.SelectObject(L"DSetName");
      if (name.IsVoid()) return;
      m_stockName = QevmsgField(name).c_wstr();
      // The reply can come when no window is attached; the name is then kept in the member without
      // touching controls.
      if (Attached()) DoDataExchange(false);
    } catch (Zypevent* e) {
      // The advice is added before rethrowing, so the outer Guard receives the event complete.
      e->Advice(L"%s", StockDetailsAdvice());
      throw;
    }
  });
  return 1;
}
