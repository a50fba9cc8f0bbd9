// The dividend payment dialog.
#include "dialogs/portfolio/paymentdlg.h"

#include <algorithm>
#include <cwchar>

#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

// Shows one dividend payment and files or updates it as a field under a year folder. On opening,
// the stored values go into the members and then into the controls; from there each action reads
// the controls back into the members before it uses them. Action either creates a new item and
// then writes its values, or rewrites an item that already has a parent. After a successful insert
// the payment field is re-seated on the filed item and the mode changes, so later writes reach
// that same item.
constexpr const wchar_t* kDCRNo = L"DCRNo";
constexpr const wchar_t* kDivnTyp = L"DivnTyp";
constexpr const wchar_t* kDteExDivn = L"DteExDivn";
constexpr const wchar_t* kDtePayment = L"DtePayment";
constexpr const wchar_t* kUntDivn = L"UntDivn";
constexpr const wchar_t* kAmtUnfranked = L"AmtUnfranked";
constexpr const wchar_t* kAmtFranked = L"AmtFranked";
constexpr const wchar_t* kAmtTot = L"AmtTot";
constexpr const wchar_t* kCdtFranked = L"CdtFranked";

}  // namespace

CWSFolioPaymentDlg::CWSFolioPaymentDlg(const QevmsgField& start, const QevmsgField* payment, wxWindow* parentWnd)
    : m_parentWnd(parentWnd) {
  // Where there is no payment to edit, the dialog works on a new field without a parent.
  // HasParent() later tells such an unfiled payment from a filed one.
  m_start.Seat(start);
  if (payment && !payment->IsVoid())
    m_payment.Seat(*payment);
  else
    m_payment.Seat(QevmsgField(L""));
}

const DlgDef& CWSFolioPaymentDlg::Def() const {
  // Built on the first call and shared by every later one. Captions and frames carry id 0 because
  // no code here addresses them.
  static const DlgDef def{
      2025,
      L"Payment Details Management Dialog",
      {
          {0, CtlKind::Group, L"Transaction Account Details:"},
          {0, CtlKind::Label, L"Account Id:"},
          {kAccId, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Account Name:"},
          {kAccName, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"HIN:"},
          {kHin, CtlKind::Edit, L"", 127},
          {0, CtlKind::Group, L"Dividend Payment Details:"},
          {0, CtlKind::Label, L"Stock Code:"},
          {kCode, CtlKind::Edit, L"", 15, 0, true},
          {0, CtlKind::Label, L"Stock Name:"},
          {kStockName, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Label, L"Reference Id:"},
          {kRefId, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Label, L"Type:"},
          {kType, CtlKind::Combo, L"", 0, 1},
          {0, CtlKind::Label, L"Ex-divn Date:"},
          {kExDate, CtlKind::Date},
          {0, CtlKind::Label, L"Payment Date:"},
          {kPayDate, CtlKind::Date},
          {0, CtlKind::Label, L"Quantity:"},
          {kQty, CtlKind::Edit},
          {0, CtlKind::Label, L"Divn per Unit:"},
          {kUnitDivn, CtlKind::Edit},
          {0, CtlKind::Label, L"Unfranked Amount:"},
          {kUnfranked, CtlKind::Edit},
          {0, CtlKind::Label, L"Franked Amount:"},
          {kFranked, CtlKind::Edit},
          {0, CtlKind::Label, L"Total Dividend:"},
          {kTotal, CtlKind::Edit},
          {0, CtlKind::Label, L"Franking Credit:"},
          {kCredit, CtlKind::Edit},
          {0, CtlKind::Group, L"External Dividend References & Comments:"},
          {0, CtlKind::Label, L"Ref URL:"},
          {kWebRef, CtlKind::Edit, L"", 255},
          {kTest, CtlKind::Button, L"Test"},
          {0, CtlKind::Label, L"Comments:"},
          {kComments, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Group, L""},
          {kAction, CtlKind::Button, L"Action"},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

// Raises the error event but leaves the control flow to the caller, which returns false itself
// after the call.
void CWSFolioPaymentDlg::Refused(const wchar_t* function, const wchar_t* text) {
  Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", Module(function).c_str())->Message(L"%s", text)->Cancel(true);
}

bool CWSFolioPaymentDlg::OnInitDialog() {
  ReadCaption();
  Ctl().ComboReset(kType);
  for (const wchar_t* t : {L"Interim", L"Final", L"Special"}) Ctl().ComboAdd(kType, t, 0);
  // Both dates start as the current time, so a new payment has usable dates; stored dates replace
  // them further down.
  m_exDate = m_payDate = plat::ole_now();
  Guard(L"OnInitDialog", [&] {
    // The search begins at the start field, which may be the dividends folder or a payment. If
    // nothing is found, m_folder stays void and CreatePaymentItem later refuses to file.
    QevmsgField found = folio::FindFolder(m_start, folio::kDividends, Module(L"SynchroniseFolders"));
    if (!found.IsVoid()) {
      m_folder.Seat(found);
      const QevmsgAttr& a = m_folder.r_Attr();
      for (auto [name, into] :
           {std::pair{L"AccId", &m_accId}, std::pair{L"AccNam", &m_accName}, std::pair{L"HIN", &m_hin}}) {
        QevmsgObject v = a.SelectObject(name);
        // An account attribute that is absent leaves its member empty.
        if (!v.IsVoid()) *into = QevmsgField(v).c_wstr();
      }
    }
  });
  Guard(L"OnInitDialog", [&] {
    QevmsgField& p = m_payment;
    // The description is declared for the time the dialog is open; OnOK deletes it again.
    dlgframe::DeclareText(p, folio::kDescription, L"<Description>");
    m_webRef = dlgframe::DeclareText(p, folio::kWebRef, L"");
    m_comments = dlgframe::DeclareText(p, folio::kComments, L"");
    m_name = p.c_name();
    // Each value is read only if it exists, so a missing one keeps its default: an empty text, a
    // zero number or the current date.
    if (p.Exists(kDCRNo)) m_refId = folio::ReadText(p, kDCRNo);
    if (p.Exists(folio::kCde)) m_code = folio::ReadText(p, folio::kCde);
    if (p.Exists(folio::kCpyDsc)) m_stockName = folio::ReadText(p, folio::kCpyDsc);
    if (p.Exists(folio::kQty)) m_qty = folio::ToCount(folio::ReadDouble(p, folio::kQty));
    if (p.Exists(kDteExDivn)) m_exDate = folio::ReadDouble(p, kDteExDivn);
    if (p.Exists(kDtePayment)) m_payDate = folio::ReadDouble(p, kDtePayment);
    struct Num {
      const wchar_t* name;
      double* into;
    };
    for (const Num& n : {Num{kUntDivn, &m_unitDivn}, Num{kAmtUnfranked, &m_unfranked}, Num{kAmtFranked, &m_franked},
                         Num{kAmtTot, &m_total}, Num{kCdtFranked, &m_credit}})
      if (p.Exists(n.name)) *n.into = folio::ReadDouble(p, n.name);
    QevmsgObject t = p.SelectObject(kDivnTyp);
    if (!t.IsVoid()) {
      const QevmsgData& v = QevmsgField(t).c_data();
      // The type may be stored as text or as a number. Text gives its first character, a number
      // its low 16 bits as a character: "Final" and 70 both give 'F'. Anything but I, F or S
      // becomes 0, no type.
      const wchar_t c = v.IsText() ? v.c_wstr()[0] : static_cast<wchar_t>(v.c_uint() & 0xFFFF);
      m_type = c == L'I' || c == L'F' || c == L'S' ? c : 0;
    }
  });
  // The members must reach the controls first, because DoStatusUpdate starts by reading the
  // controls and would otherwise replace the loaded values with blank ones.
  DoDataExchange(false);
  DoStatusUpdate();
  return true;
}

bool CWSFolioPaymentDlg::ExchangeNumber(bool save, int id, double& value) {
  if (!save) {
    Ctl().SetText(id, FolioNumber(value));
    return true;
  }
  std::wstring why;
  // Amounts from -1e15 to 1e15 are accepted. A refused entry returns false, which stops the &&
  // chain in DoDataExchange at that field.
  if (!dlgframe::ReadDouble(Ctl().GetText(id), -1e15, 1e15, value, why)) {
    Refuse(id, why);
    return false;
  }
  return true;
}

bool CWSFolioPaymentDlg::DoDataExchange(bool save) {
  // When saving, a refusal ends the exchange at once: the members already read keep their new
  // values and the later ones keep their old values.
  bool ok = Exchange(save, kCode, m_code) && Exchange(save, kStockName, m_stockName) &&
            Exchange(save, kRefId, m_refId) && Exchange(save, kWebRef, m_webRef) &&
            Exchange(save, kComments, m_comments);
  if (!ok) return false;
  if (save) {
    std::wstring why;
    // The quantity is a whole number that must fit 32 bits, from 0 to 4294967295.
    if (!dlgframe::ReadUInt(Ctl().GetText(kQty), 0, 0xFFFFFFFFu, m_qty, why)) {
      Refuse(kQty, why);
      return false;
    }
    const int sel = Ctl().ComboGetSel(kType);
    const std::wstring t = sel >= 0 ? Ctl().ComboText(kType, sel) : std::wstring();
    // The first letter of the chosen entry is the type code, so "Special" gives 'S' and no
    // selection gives 0. The entries must keep distinct first letters.
    m_type = t.empty() ? 0 : t[0];
    m_exDate = Ctl().GetDateTime(kExDate);
    m_payDate = Ctl().GetDateTime(kPayDate);
  } else {
    Ctl().SetText(kAccId, m_accId);
    Ctl().SetText(kAccName, m_accName);
    Ctl().SetText(kHin, m_hin);
    Ctl().SetText(kQty, std::to_wstring(m_qty));
    int sel = -1;
    // The entry is found by its letter, not by a fixed index, so the order of the list does not
    // matter. Type 0 leaves the selection at -1.
    for (int i = 0, n = Ctl().ComboCount(kType); i < n; ++i) {
      const std::wstring t = Ctl().ComboText(kType, i);
      if (m_type && !t.empty() && t[0] == m_type) sel = i;
    }
    Ctl().ComboSetSel(kType, sel);
    Ctl().SetDateTime(kExDate, m_exDate);
    Ctl().SetDateTime(kPayDate, m_payDate);
  }
  return ExchangeNumber(save, kUnitDivn, m_unitDivn) && ExchangeNumber(save, kUnfranked, m_unfranked) &&
         ExchangeNumber(save, kFranked, m_franked) && ExchangeNumber(save, kTotal, m_total) &&
         ExchangeNumber(save, kCredit, m_credit);
}

void CWSFolioPaymentDlg::DefaultTotal() {
  // Fills in the total only while it is not above zero, so an entered positive total is kept. A
  // quantity of 200 at 0.15 per unit gives 30.
  if (m_unitDivn > 0 && m_qty != 0 && !(m_total > 0)) m_total = static_cast<double>(m_qty) * m_unitDivn;
}

void CWSFolioPaymentDlg::DoStatusUpdate() {
  // Takes in what is typed before anything is derived from it; the last call writes the members
  // back, including a total that was just filled in.
  DoDataExchange(true);
  const bool insert = m_nMode == kInsert;
  Ctl().SetText(kAction, m_nMode == kSave ? L"Save" : insert ? L"Insert" : L"Action");
  Ctl().Enable(kRefId, true);
  Ctl().Enable(kType, true);
  // The code and both dates can be edited only before filing. The code and payment date decide the
  // item's name and folder, and WriteFields(false) skips all three.
  for (int id : {kCode, kExDate, kPayDate}) Ctl().Enable(id, insert);
  for (int id : {kAccId, kAccName, kHin}) Ctl().Enable(id, false);
  // An insert needs both a code and a reference id, the same condition CreatePaymentItem checks
  // before filing.
  Ctl().Enable(kAction, !(insert && (m_code.empty() || m_refId.empty())));
  if (insert) Ctl().Enable(1, true);
  DefaultTotal();
  Ctl().SetTitle(m_caption + L" - " + m_name);
  DoDataExchange(false);
}

bool CWSFolioPaymentDlg::CreatePaymentItem() {
  if (m_code.empty() || m_refId.empty()) {
    Questions().Ask(m_caption, L"Please enter the stock code and the reference id.", AskButtons::OK,
                    AskIcon::Warning);
    return false;
  }
  if (m_folder.IsVoid()) {
    Refused(L"CreatePaymentItem", L"The payment has no dividends folder to be filed in");
    return false;
  }
  plat::DateParts d{};
  // The date must pass both checks before its month and day are used in the name and its year
  // folder is looked up.
  if (!plat::ole_to_parts(m_payDate, d) || !folio::IsValidDate(m_payDate)) {
    Refused(L"CreatePaymentItem", L"The payment date is not a calendar date");
    return false;
  }
  wchar_t base[64];
  // Month and day come first, each with two digits: code ABC paid on 5 March gives the stem
  // "0305-ABC".
  std::swprintf(base, 64, L"%02i%02i-", d.month, d.day);
  const std::wstring stem = base + m_code;
  // the same payment entered again (code, payment day and reference id) is refused
  QevmsgObject y = m_folder.SelectObject(folio::YearFolderName(m_payDate).c_str());
  if (!y.IsVoid()) {
    const QevmsgField yearFolder(y);
    const QevmsgDesc& desc = yearFolder.r_Desc();
    for (std::uint32_t i = 0, n = desc.GetCount(); i < n; ++i) {
      QevmsgField other = desc.GetAt(i);
      const std::wstring name = other.c_name();
      // The stem must be followed by the end of the name or a hyphen: "0305-ABC" and "0305-ABC-1"
      // match, while "0305-ABCD" belongs to another code. Case is ignored.
      const bool sameStem = plat::iequals(std::wstring_view(name).substr(0, std::min(name.size(), stem.size())), stem) &&
                            (name.size() == stem.size() || name[stem.size()] == L'-');
      if (sameStem && other.Exists(kDCRNo) && plat::iequals(folio::ReadText(other, kDCRNo), m_refId)) {
        Refused(L"OnOK", L"Contract Identification already exists");
        return false;
      }
    }
  }
  QevmsgField year(folio::DeclareYearFolder(m_folder, m_payDate));
  // a second payment of a code on one day (a final and a special dividend) is a payment of its own
  std::wstring name = stem;
  // Takes the first free name: "0305-ABC", then "0305-ABC-1", then "0305-ABC-2".
  for (unsigned n = 1; year.Exists(name.c_str()); ++n) name = stem + L"-" + std::to_wstring(n);
  QevmsgField item(year.DeclareItem(name.c_str(), QevmsgData(name), 0));
  if (item.IsVoid()) Zypevent::ThrowZypevent();
  item.r_Attr().DeclareItem(folio::kPayment, QevmsgData::Date(plat::ole_now()), 0);
  // what the unfiled payment held (its texts) goes with it
  if (!m_payment.HasParent()) {
    // This must run before m_payment is re-seated on the new item, since the old field is the
    // source. Fields the item already has are not added twice.
    const QevmsgDesc& desc = m_payment.r_Desc();
    for (std::uint32_t i = 0, n = desc.GetCount(); i < n; ++i) {
      QevmsgField f = desc.GetAt(i);
      if (!item.Exists(f.c_name())) item.r_Desc().PushBack(f);
    }
  }
  m_payment.Seat(item);
  m_name = name;
  return true;
}

void CWSFolioPaymentDlg::WriteFields(bool all) {
  QevmsgField& p = m_payment;
  auto text = [&](const wchar_t* n, const std::wstring& v) { dlgframe::WriteText(p, n, v); };
  auto num = [&](const wchar_t* n, double v) {
    // A number that cannot be declared ends the whole write through ThrowZypevent; the fields
    // written before it are not undone here.
    if (p.DeclareItem(n, QevmsgData(v), 1).IsVoid()) Zypevent::ThrowZypevent();
  };
  if (all) text(folio::kCde, m_code);
  text(folio::kCpyDsc, m_stockName);
  num(folio::kQty, static_cast<double>(m_qty));
  text(kDCRNo, m_refId);
  if (all) {
    p.DeclareItem(kDteExDivn, QevmsgData::Date(m_exDate), 1);
    p.DeclareItem(kDtePayment, QevmsgData::Date(m_payDate), 1);
  }
  num(kUntDivn, m_unitDivn);
  // With no type chosen nothing is written, so a type stored earlier remains.
  if (m_type) p.DeclareItem(kDivnTyp, folio::TradeTypeValue(m_type), 1);
  num(kAmtUnfranked, m_unfranked);
  num(kAmtFranked, m_franked);
  num(kAmtTot, m_total);
  num(kCdtFranked, m_credit);
  text(folio::kWebRef, m_webRef);
  text(folio::kComments, m_comments);
}

// Once the item is filed and written, the mode becomes kSave, so the next Action updates this item
// instead of creating a second one. A refusal leaves the mode unchanged.
bool CWSFolioPaymentDlg::Insert() {
  if (!CreatePaymentItem()) return false;
  WriteFields(true);
  m_nMode = kSave;
  m_pos = m_payment.GetZypos();
  return true;
}

double CWSFolioPaymentDlg::TouchPayment() {
  const double now = plat::ole_now();
  // The time of the change is kept as the payment field's own data, apart from its named values.
  m_payment.SetData(QevmsgData::Date(now));
  return now;
}

void CWSFolioPaymentDlg::OnBtnClickedSaveAiURL() {
  if (!DoDataExchange(true)) return;
  // the total is due before it is written, not only at the next status update
  DefaultTotal();
  Guard(L"OnBtnClickedSaveAiURL", [&] {
    if (m_nMode == kInsert) {
      if (!Insert()) return;
    } else if (m_nMode == kSave) {
      // Saving needs an item that is already filed; an unfiled payment is left alone here.
      if (!m_payment.HasParent()) return;
      WriteFields(false);
    } else {
      return;
    }
    // Shows the members, with any defaulted total, before DoStatusUpdate reads the controls again.
    DoDataExchange(false);
    DoStatusUpdate();
    TouchPayment();
  });
}

bool CWSFolioPaymentDlg::OnOK() {
  // Returning false on a refused entry ends OK before anything is stored.
  if (!DoDataExchange(true)) return false;
  DefaultTotal();
  bool ok = true;
  // The lambda cannot return the refusal itself, so it passes it out through ok; both results must
  // be true for OnOK to succeed.
  const bool ran = Guard(L"OnOK", [&] {
    // a payment never filed by Insert is filed now, as Insert files it
    if (!m_payment.HasParent() && !Insert()) {
      ok = false;
      return;
    }
    // For a payment already filed, OK stores the name, comments and web reference; changed amounts
    // are written by Action.
    m_payment.c_name(m_name.c_str(), 0);
    dlgframe::WriteText(m_payment, folio::kComments, m_comments);
    dlgframe::WriteText(m_payment, folio::kWebRef, m_webRef);
    m_payment.Delete(folio::kDescription);
  });
  return ran && ok;
}

void CWSFolioPaymentDlg::OnReturn() {
  // The Return key runs the same path as the Action button.
  if (m_nMode == kSave || m_nMode == kInsert || m_nMode == 3) OnCommand(kAction);
}

void CWSFolioPaymentDlg::OnCommand(int id) {
  if (id == kAction) {
    OnBtnClickedSaveAiURL();
  } else if (id == kTest) {
    // Reads the controls first, so the address being tested is the one now typed, even if it has
    // not been saved.
    if (!DoDataExchange(true)) return;
    OpenStoredAddress(m_webRef, Questions(), *opener, Module(L"OnBtnClickedItemWebRef"));
    DoDataExchange(false);
  }
}
