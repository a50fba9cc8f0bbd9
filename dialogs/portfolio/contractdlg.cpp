// The contract dialog.
#include "dialogs/portfolio/contractdlg.h"

#include "dialogs/portfolio/foliotree.h"
#include <limits>

#include "halvex/event.h"

// Edits one buy or sell contract, or collects the fields of a new one and files it in the year
// folder of its date. Most of the work is in FolioTradeDlg: this class supplies the layout, the
// order of the opening steps and the rules for which boxes are open in which mode. Values pass
// from contract to members in ReadContract, from members to boxes and back in DoDataExchange, and
// to the contract through DoAction or DoOKCommon. DoStatusUpdate ties these together and is run
// after each change of mode.
CWSFolioContractDlg::CWSFolioContractDlg(wchar_t kind, const QevmsgField& first, const QevmsgField* contract,
                                         wxWindow* parentWnd)
    : FolioTradeDlg(kind, first, contract, parentWnd) {}

int CWSFolioContractDlg::MakeContractName(wchar_t kind, const plat::OleDateTime& date, wchar_t type,
                                          const wchar_t* code, int n, std::wstring& out) {
  // An invalid date is handed on as NaN, a null code as an empty text and a negative n as 0, so
  // ContractName gets a defined value for each argument.
  const double ole = date.m_valid ? date.m_dt : std::numeric_limits<double>::quiet_NaN();
  out = folio::ContractName(kind, ole, type, code ? code : L"", n > 0 ? static_cast<unsigned>(n) : 0u);
  return 0;
}

const DlgDef& CWSFolioContractDlg::Def() const {
  static const DlgDef def{
      2021,
      L"Portfolio Transaction",
      {
          {0, CtlKind::Label, L"Account Id:"},
          {kAccId, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Account Name:"},
          {kAccName, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"User Tag:"},
          {kHin, CtlKind::Edit, L"", 127},
          {0, CtlKind::Group, L"Transaction:"},
          {0, CtlKind::Label, L"Contract Id:"},
          {kCntNum, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Label, L"Stock Code:"},
          {kCode, CtlKind::Edit, L"", 15, 0, true},
          {0, CtlKind::Label, L"Stock Name:"},
          {kStockName, CtlKind::Edit, L"", 127, 0, true},
          {0, CtlKind::Label, L"Buy-Sell:"},
          {kBuySell, CtlKind::Combo},
          {0, CtlKind::Label, L"Trade Date:"},
          {kDate, CtlKind::Date},
          {0, CtlKind::Label, L"Quantity:"},
          {kQty, CtlKind::Edit},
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
          {0, CtlKind::Label, L"Bookings:"},
          {kBookings, CtlKind::Combo, L"", 0, 1},
          {kMatch, CtlKind::Button, L"Match"},
          {0, CtlKind::Group, L""},
          {kStatus, CtlKind::Label, L""},
          {kAction, CtlKind::Button, L"Save"},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

// The combo is filled before SelectBuySell searches it, and the folder is found before
// ReadContract takes the account id, name and user tag from it.
bool CWSFolioContractDlg::OnInitDialog() {
  ReadCaption();
  FillBuySell();
  // This call stands outside the Guard below, hence true: it catches its own failure, and the
  // contract is still read without account details.
  SynchroniseFolders(L"CWSFolioContractDlg::SynchroniseFolders", true);
  Guard(L"OnInitDialog", [&] {
    // With true, texts kept as attributes are moved to child items before they are read, which
    // changes the contract on opening.
    ReadContract(true);
    SelectBuySell();
    DoDataExchange(false);
    DoStatusUpdate();
    RequestStockDetails();
  });
  return true;
}

bool CWSFolioContractDlg::DoDataExchange(bool save) {
  const bool ok = ExchangeContract(save);
  // Shown only: what is typed in this box is not read back into m_hin.
  if (!save) Ctl().SetText(kHin, m_hin);
  return ok;
}

void CWSFolioContractDlg::DoStatusUpdate() {
  DoDataExchange(true);
  static const wchar_t* const kLabels[] = {L"", L"Save", L"Insert", L"Append", L"Delete"};
  // The mode is the index into the labels, so their order must match the mode constants. A mode
  // outside 0 to 4 leaves the button's text as it is.
  if (m_nMode >= 0 && m_nMode <= 4) Ctl().SetText(kAction, kLabels[m_nMode]);
  const bool insert = m_nMode == kInsert, free = m_nMode == kFree;
  Ctl().Enable(kCntNum, true);
  // Code and date can be changed only before filing, since they decide the contract's name and
  // year folder.
  Ctl().Enable(kCode, insert);
  Ctl().Enable(kDate, insert);
  Ctl().Enable(kBuySell, free);
  Ctl().Enable(kHin, free);
  Ctl().Enable(kAccId, false);
  Ctl().Enable(kAccName, false);
  // Uses the quantity and price read from the boxes at the top; the closing exchange shows the
  // result.
  DefaultTradeValue(m_qty, m_unitPrice);
  // Only an insert can be blocked, and only while the code or the contract id is empty. OK stays
  // enabled because DoOKCommon asks for the missing one by name.
  Ctl().Enable(kAction, !(insert && (m_code.empty() || m_cntNum.empty())));
  if (insert) Ctl().Enable(1, true);
  // Taken from the contract each time, so the status word compares the present booked quantity
  // with the quantity in the box.
  m_booked = folio::ToCount(folio::DeclareBooked(m_contract).c_double());
  Ctl().SetText(kStatus, folio::StatusWord(m_type, m_qty, m_booked));
  RefillBookings(kBookings, m_contract);
  Ctl().Enable(kMatch, false);
  std::wstring title = L"Portfolio Transaction";
  if (!free)
    title = m_type == L'B' ? L"Portfolio BUY Transaction"
                           : m_type == L'S' ? L"Portfolio SELL Transaction" : L"Portfolio UNKNOWN Transaction";
  Ctl().SetTitle(title + L" - " + m_name);
  DoDataExchange(false);
}

void CWSFolioContractDlg::OnCommand(int id) {
  switch (id) {
    case kAction: DoAction(); break;
    case kTest: OpenWebRef(); break;
    default: break;
  }
}

// Files a contract that has no parent yet; for one already filed it writes the texts but not the
// amounts, which need the action button.
bool CWSFolioContractDlg::OnOK() { return DoOKCommon(); }
