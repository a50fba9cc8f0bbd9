// The booking dialog.
#include "dialogs/portfolio/bookingdlg.h"

#include <algorithm>

#include "dialogs/portfolio/foliotree.h"
#include "dialogs/portfolio/selldlg.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/oledate.h"

// Matches one contract, fixed when the dialog opens, against parcels the user picks from a list.
// Picking a row seats m_selected and loads its values; Allocate and Undo then change both
// contracts through the folio functions, and AfterBooking rereads the two and rebuilds the list.
// m_row is the state the handlers share: while it is negative the GST, brokerage, value, reference
// and comment boxes belong to the booked contract, afterwards to the selected one. The m_own
// copies hold the booked contract's side of those boxes, and OnOK writes back only its comments
// and web reference.
CWSFolioBookingDlg::CWSFolioBookingDlg(const QevmsgField& first, const QevmsgField& booked, wxWindow* parentWnd)
    : FolioTradeDlg(L'F', first, &booked, parentWnd) {
  // the opener writes these too; the contract's own are what it would write
  m_code = folio::ReadText(booked, folio::kCde);
  // Code and date are needed before ReadContract runs, because OnInitDialog fills the candidate
  // list first and filters it by m_code, m_date and m_dateValid.
  if (booked.Exists(folio::kDte)) m_date = folio::ReadDouble(booked, folio::kDte);
  m_dateValid = folio::IsValidDate(m_date);
}

const DlgDef& CWSFolioBookingDlg::Def() const {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. Entries with id 0 are captions and frames that no handler addresses.
  static const DlgDef def{
      2040,
      L"Portfolio Booking Dialog",
      {
          {0, CtlKind::Group, L"Transaction Details:"},
          {0, CtlKind::Label, L"Stock Code:"},
          {kBookedCode, CtlKind::Edit, L"", 15},
          {0, CtlKind::Label, L"Stock Name:"},
          {kBookedName, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Trade Date:"},
          {kBookedDate, CtlKind::Date},
          {0, CtlKind::Label, L"Quantity:"},
          {kBookedQty, CtlKind::Edit},
          {0, CtlKind::Label, L"Unit Price:"},
          {kBookedPrice, CtlKind::Edit},
          {0, CtlKind::Label, L"Matched:"},
          {kMatched, CtlKind::Edit},
          {0, CtlKind::Label, L"Contracts:"},
          {kBookings, CtlKind::Combo, L"", 0, 1},
          {kCandidates, CtlKind::List},
          {0, CtlKind::Group, L"Selected Trade Details:"},
          {0, CtlKind::Label, L"Contract Id:"},
          {kCntNum, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Stock Code:"},
          {kCode, CtlKind::Edit, L"", 15},
          {0, CtlKind::Label, L"Stock Name:"},
          {kStockName, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Buy-Sell:"},
          {kBuySell, CtlKind::Combo},
          {0, CtlKind::Label, L"Trade Date:"},
          {kDate, CtlKind::Date},
          {0, CtlKind::Label, L"Quantity:"},
          {kQty, CtlKind::Edit},
          {0, CtlKind::Label, L"Unit Price:"},
          {kUnitPrice, CtlKind::Edit},
          {0, CtlKind::Label, L"Booked:"},
          {kSelBooked, CtlKind::Edit},
          {0, CtlKind::Label, L"Bookings:"},
          {kSelBookings, CtlKind::Combo, L"", 0, 1},
          {kStatus, CtlKind::Label, L""},
          {kAllocate, CtlKind::Button, L"Allocate"},
          {kUndo, CtlKind::Button, L"Undo"},
          {0, CtlKind::Label, L"GST:"},
          {kGST, CtlKind::Edit},
          {0, CtlKind::Label, L"Brokerage:"},
          {kBrkage, CtlKind::Edit},
          {0, CtlKind::Label, L"Trade Value:"},
          {kTrdVal, CtlKind::Edit},
          {0, CtlKind::Label, L"Total Value:"},
          {kTotVal, CtlKind::Edit},
          {0, CtlKind::Label, L"Ref URL:"},
          {kWebRef, CtlKind::Edit, L"", 255},
          {kTest, CtlKind::Button, L"Test"},
          {0, CtlKind::Label, L"Comments:"},
          {kComments, CtlKind::Edit, L"", 127},
          {0, CtlKind::Group, L""},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

bool CWSFolioBookingDlg::OnInitDialog() {
  ReadCaption();
  Guard(L"OnInitDialog", [&] {
    Ctl().ListColumns(kCandidates, {{L"Transaction Id", 100},
                                    {L"Code", 40},
                                    {L"Trade Date", 75},
                                    {L"Unit Price", 50},
                                    {L"Quantity", 50},
                                    {L"Total Cost", 70},
                                    {L"Unbooked", 50},
                                    {L"Rem Value", 70}});
    PopulateTradeItems();
    FillBuySell();
    // With false nothing is caught inside, so a failure here ends the whole sequence in the
    // surrounding Guard. It has to precede ReadContract, which takes the account details from the
    // folder found.
    SynchroniseFolders(L"CWSFolioBookingDlg::SynchroniseFolders", false);
    ReadContract(false);
    // ReadContract has just filled the shared members from the booked contract, so this is the
    // point where its own values can be copied before a row selection overwrites them.
    m_ownWebRef = m_webRef;
    m_ownComments = m_comments;
    m_ownGst = m_gst, m_ownBrkage = m_brkage, m_ownTrdVal = m_trdVal, m_ownTotVal = m_totVal;
    m_cntNum = m_name;
    DoDataExchange(false);
    DoStatusUpdate();
    RequestStockDetails();
  });
  return true;
}

// The booked and selected contracts' own boxes are written but never read back, so typing in them
// changes no member. Only the six shared boxes go both ways.
bool CWSFolioBookingDlg::DoDataExchange(bool save) {
  if (!save) {
    Ctl().SetText(kBookedCode, m_code);
    Ctl().SetText(kBookedName, m_stockName);
    if (m_dateValid) Ctl().SetDateTime(kBookedDate, m_date);
    Ctl().SetText(kBookedQty, std::to_wstring(m_qty));
    ExchangeNumber(false, kBookedPrice, m_unitPrice, Shown::Price);
    Ctl().SetText(kMatched, std::to_wstring(m_booked));
    Ctl().SetText(kCntNum, m_name);
    Ctl().SetText(kCode, m_selCode);
    Ctl().SetText(kStockName, m_selStockName);
    ExchangeDate(false, kDate, m_selDate, m_selDateValid, m_selDateShown);
    Ctl().SetText(kQty, std::to_wstring(m_selQty));
    ExchangeNumber(false, kUnitPrice, m_selUnitPrice, Shown::Price);
    Ctl().SetText(kSelBooked, std::to_wstring(m_selBooked));
  }
  // the shared boxes
  return ExchangeNumber(save, kGST, m_gst) && ExchangeNumber(save, kBrkage, m_brkage) &&
         ExchangeNumber(save, kTrdVal, m_trdVal) && ExchangeNumber(save, kTotVal, m_totVal) &&
         Exchange(save, kWebRef, m_webRef) && Exchange(save, kComments, m_comments);
}

// Reads the boxes, works out the button states and defaults, then shows the result. Callers that
// have changed a member must call DoDataExchange(false) first, or the old box text is read back
// over it.
void CWSFolioBookingDlg::DoStatusUpdate() {
  DoDataExchange(true);
  if (m_row < 0) {
    m_ownWebRef = m_webRef, m_ownComments = m_comments;
    m_ownGst = m_gst, m_ownBrkage = m_brkage, m_ownTrdVal = m_trdVal, m_ownTotVal = m_totVal;
  }
  for (int id : {kCntNum, kCode, kDate, kBuySell}) Ctl().Enable(id, false);
  // Both sides need quantity left and a row must be selected. With 1000 bought and 400 matched on
  // the booked side but 500 of 500 booked on the selected side, the button is disabled because 500
  // < 500 is false.
  Ctl().Enable(kAllocate, m_booked < m_qty && m_selBooked < m_selQty && m_row >= 0);
  Ctl().Enable(kUndo, m_selBooked > 0 && m_row >= 0);
  // With a row selected m_trdVal is the selected contract's, while m_qty and m_unitPrice remain
  // the booked contract's, so a default worked out then would mix the two.
  if (m_row < 0) DefaultTradeValue(m_qty, m_unitPrice);
  RefillBookings(kBookings, m_contract);
  Ctl().SetTitle(m_caption + L" - " + m_name + (m_type == L'S' ? L"[SELL]" : L""));
  DoDataExchange(false);
}

// Lists the parcels under the nearest parent of m_first that carries the transaction attribute.
// Each row keeps its item's position as row data, which is how OnListSelected and AfterBooking get
// back from a row to a contract.
void CWSFolioBookingDlg::PopulateTradeItems() {
  Ctl().ListClear(kCandidates);
  QevmsgField root = Qevmsg_FindParentWithAttr(m_first, folio::kTransaction);
  // the booked contract is no candidate of its own
  for (const folio::ParcelRow& r : folio::ListParcels(root, m_code, m_date, m_dateValid, &m_contract))
    Ctl().ListAppend(kCandidates, r.cells, r.pos);
}

// Overwrites the shared members with the selected contract's values, so the caller must already
// have saved the booked contract's into the m_own copies. A missing date is taken as now and a
// missing trade type as a buy.
void CWSFolioBookingDlg::LoadSelected() {
  QevmsgField& s = m_selected;
  m_selName = s.c_name();
  m_selCode = folio::ReadText(s, folio::kCde);
  m_selStockName = folio::ReadText(s, folio::kCpyDsc);
  m_selQty = folio::ToCount(folio::ReadDouble(s, folio::kQty));
  m_selBooked = folio::ToCount(folio::ReadDouble(s, folio::kQtyBkd));
  m_selDate = s.Exists(folio::kDte) ? folio::ReadDouble(s, folio::kDte) : plat::ole_now();
  m_selDateValid = folio::IsValidDate(m_selDate);
  m_gst = folio::ReadDouble(s, folio::kGST);
  m_selUnitPrice = folio::ReadDouble(s, folio::kUntPrc);
  m_brkage = folio::ReadDouble(s, folio::kBrkage);
  m_selType = s.Exists(folio::kTrdTyp) ? folio::ReadTradeType(s) : L'B';
  m_trdVal = folio::ReadDouble(s, folio::kTrdVal);
  m_totVal = folio::ReadDouble(s, folio::kTotVal);
  m_webRef = folio::ReadText(s, folio::kWebRef);
  m_comments = folio::ReadText(s, folio::kComments);
  // The combo entry is found by its first letter, the same letter that m_selType holds.
  for (int i = 0, n = Ctl().ComboCount(kBuySell); i < n; ++i)
    if (Ctl().ComboText(kBuySell, i)[0] == m_selType) Ctl().ComboSetSel(kBuySell, i);
  Ctl().SetText(kStatus, m_selBooked < m_selQty ? L"OPEN" : L"CLOSED");
  RefillBookings(kSelBookings, m_selected);
}

void CWSFolioBookingDlg::OnListSelected(int listId, int row) {
  if (listId != kCandidates) return;
  // A refused number ends the change of row here: m_row and m_selected still describe the former
  // selection, and the text stays in its box for correction.
  if (!DoDataExchange(true)) return;
  // Last chance to catch what the user typed for the booked contract, since LoadSelected replaces
  // these members.
  if (m_row < 0) {
    m_ownWebRef = m_webRef, m_ownComments = m_comments;
    m_ownGst = m_gst, m_ownBrkage = m_brkage, m_ownTrdVal = m_trdVal, m_ownTotVal = m_totVal;
  }
  Guard(L"OnTradeItemChanged", [&] {
    // A row outside the list, such as a cleared selection, keeps the contract selected before.
    if (row < 0 || row >= Ctl().ListCount(kCandidates)) return;
    const std::uint64_t pos = Ctl().ListData(kCandidates, row);
    QevmsgField node;
    // The stored position is resolved through the contract's store when it has one, otherwise
    // relative to m_first.
    if (ZypmsgMgr* store = m_contract.GetStore())
      node.Connectx(store, pos);
    else
      node.Connectx(m_first, pos);
    if (node.IsVoid()) return;
    // Set only once the node is known to exist, so m_row and m_selected change together.
    m_row = row;
    m_selected.Seat(node);
    LoadSelected();
  });
  // Must come before DoStatusUpdate, which starts by reading the boxes: the previous contract's
  // texts would otherwise replace those just loaded.
  DoDataExchange(false);
  DoStatusUpdate();
}

// Runs after a successful Allocate or Undo. The booked quantities are read again from the two
// contracts instead of being adjusted by the amount, so the members follow what was actually
// written.
void CWSFolioBookingDlg::AfterBooking() {
  m_booked = folio::ToCount(folio::ReadDouble(m_contract, folio::kQtyBkd));
  m_selBooked = folio::ToCount(folio::ReadDouble(m_selected, folio::kQtyBkd));
  Ctl().SetText(kStatus, m_selBooked < m_selQty ? L"OPEN" : L"CLOSED");
  RefillBookings(kSelBookings, m_selected);
  DoDataExchange(false);
  DoStatusUpdate();
  PopulateTradeItems();
  // The rebuilt list may have other rows in other places, so the selection is found again by
  // position. If the contract is no longer listed, m_row keeps its old value and the shared boxes
  // still count as the selected contract's.
  for (int i = 0, n = Ctl().ListCount(kCandidates); i < n; ++i)
    if (Ctl().ListData(kCandidates, i) == m_selected.GetZypos()) Ctl().ListSelect(kCandidates, m_row = i);
  DoDataExchange(false);
  TouchContract();
}

void CWSFolioBookingDlg::OnBtnClickedAllocate() {
  if (!DoDataExchange(true)) return;
  Guard(L"OnBtnClickedAllocate", [&] {
    // These tests also protect the unsigned subtractions below, which would wrap to a huge
    // quantity if more were booked than held.
    if (m_selected.IsVoid() || m_qty <= m_booked || m_selQty <= m_selBooked) return;
    // Books as much as both sides can take: 1000 held with 400 matched leaves 600, 500 held with
    // 100 booked leaves 400, so q is 400.
    const std::uint32_t q = std::min(m_qty - m_booked, m_selQty - m_selBooked);
    std::wstring why;
    // The throw leaves the lambda, so AfterBooking is skipped. The reason is passed through %s so
    // that a percent sign in it is not read as a format.
    if (!folio::Allocate(m_contract, m_selected, static_cast<double>(q), why))
      Zypevent::MakeEvent(Zypevent::kError)->Message(L"%s", why.c_str())->Throw();
    AfterBooking();
  });
}

// Works on the pair as a whole: no quantity is passed, and the remaining counts come from
// AfterBooking's reread.
void CWSFolioBookingDlg::OnBtnClickedUndo() {
  if (!DoDataExchange(true)) return;
  Guard(L"OnBtnClickedUndo", [&] {
    if (m_selected.IsVoid()) return;
    std::wstring why;
    if (!folio::UndoPair(m_contract, m_selected, why))
      Zypevent::MakeEvent(Zypevent::kError)->Message(L"%s", why.c_str())->Throw();
    AfterBooking();
  });
}

void CWSFolioBookingDlg::OnCommand(int id) {
  switch (id) {
    case kAllocate: OnBtnClickedAllocate(); break;
    case kUndo: OnBtnClickedUndo(); break;
    case kTest: OpenWebRef(); break;
    default: break;
  }
}

bool CWSFolioBookingDlg::OnOK() {
  if (!DoDataExchange(true)) return false;
  // Without a selected row the boxes hold the booked contract's texts, possibly edited since the
  // last copy. With one they hold the selected contract's, which must not be written to this
  // contract.
  if (m_row < 0) m_ownWebRef = m_webRef, m_ownComments = m_comments;
  // only the booked contract's own texts are its to keep
  return Guard(L"OnOK", [&] {
    m_contract.DeclareItem(folio::kComments, QevmsgData(m_ownComments), 1);
    m_contract.DeclareItem(folio::kWebRef, QevmsgData(m_ownWebRef), 1);
    m_contract.Delete(folio::kDescription);
  });
}
