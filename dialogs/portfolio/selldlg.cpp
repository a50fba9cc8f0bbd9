// The sell allocation dialog.
#include "dialogs/portfolio/selldlg.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "dialogs/portfolio/contractdlg.h"
#include "dialogs/portfolio/foliotree.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace {

// The diagnostic dumps of the booking trees go to standard output (the diagnostic console), never
// to the user's events list.
void DebugDump(const wchar_t* module, const wchar_t* what, const QevmsgField& node) {
  // ToText yields wide text while the console stream takes bytes, so the dump is converted to
  // UTF-8 before it is written.
  const std::wstring text = std::wstring(module) + L": " + what + L"\n" + node.ToText(1) + L"\n";
  std::fputs(plat::to_utf8(text).c_str(), stdout);
}

}  // namespace

// The body sets m_type to 'S', which DoStatusUpdate later passes to StatusWord. The default
// openDetails captures this and reads m_first and m_parentWnd when it is called, so it must not be
// called after the dialog is gone. Assigning another function replaces the whole modal step.
CWSTradeSellDlg::CWSTradeSellDlg(wchar_t kind, const QevmsgField& first, const QevmsgField* sell, wxWindow* parentWnd)
    : FolioTradeDlg(kind, first, sell, parentWnd) {
  m_type = L'S';
  openDetails = [this](QevmsgField& parcel) {
    CWSFolioContractDlg details(L'F', m_first, &parcel, m_parentWnd);
    // The parcel handed over is already a stored contract, so the contract dialog starts in save
    // mode instead of insert mode.
    details.m_nMode = kSave;
    // The details dialog is a local object, so its address is registered only around the modal
    // loop. It has to be removed before the function returns, or the target list would keep a
    // pointer to a dead dialog.
    RegisterTarget(&details, -127);
    details.DoModal();
    RemoveTarget(&details);
  };
}

const DlgDef& CWSTradeSellDlg::Def() const {
  // The table is built on the first call and then shared by every instance, so the returned
  // reference stays valid for the life of the program. Rows with id 0 are captions and frames that
  // no code here addresses; the other ids have to match the constants that DoDataExchange,
  // DoStatusUpdate and OnCommand use.
  static const DlgDef def{
      2041,
      L"Portfolio SELL Transaction",
      {
          {0, CtlKind::Label, L"Account Id:"},
          {kAccId, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Account Name:"},
          {kAccName, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"HIN:"},
          {kHin, CtlKind::Edit, L"", 127},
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
          {0, CtlKind::Group, L"Bought parcels:"},
          {kParcels, CtlKind::List},
          {0, CtlKind::Label, L"Contract Id:"},
          {kParcelName, CtlKind::Edit, L"", 127},
          {0, CtlKind::Label, L"Available:"},
          {kAvailable, CtlKind::Edit},
          {kAllocate, CtlKind::Button, L"Allocate"},
          {kUndo, CtlKind::Button, L"Undo"},
          {kDetails, CtlKind::Button, L"Details..."},
          {0, CtlKind::Group, L""},
          {kStatus, CtlKind::Label, L""},
          {kAction, CtlKind::Button, L"Save"},
          {1, CtlKind::Button, L"OK"},
          {2, CtlKind::Button, L"Cancel"},
      },
      DlgKeys::Frame};
  return def;
}

// The steps depend on each other: the contract is read, its values are loaded into the controls,
// and only then does the status update run, because that update begins by reading the controls
// back. The method returns true whatever becomes of the guarded steps.
bool CWSTradeSellDlg::OnInitDialog() {
  ReadCaption();
  Guard(L"OnInitDialog", [&] {
    FillBuySell();
    SynchroniseFolders(L"CWSTradeSellDlg::SynchroniseFolders", false);
    // DoStatusUpdate returns at once until this flag is set. If the folder step above leaves the
    // block by an exception, the flag stays false and later status updates leave the controls
    // alone.
    m_synchronised = true;
    Ctl().ListColumns(kParcels, {{L"Portfolio TradeID", 90},
                                 {L"Code", 50},
                                 {L"Trade Date", 100},
                                 {L"Unit Price", 60},
                                 {L"Quantity", 80},
                                 {L"Total Cost", 80},
                                 {L"Matched", 70},
                                 {L"Rem Value", 80}});
    ReadContract(true);
    m_booked = 0;  // read by the status update
    // The tag is fetched before the first exchange because DoDataExchange(false) copies m_userTag
    // into the kHin box.
    m_userTag = dlgframe::DeclareText(m_contract, folio::kUsrTag, L"");
    SelectBuySell();
    DoDataExchange(false);
    m_title = m_caption;
    // For a model the word is swapped wherever it occurs, so "Portfolio SELL Transaction" becomes
    // "Modelling SELL Transaction". The loop ends because the replacement does not contain the
    // word searched for. The 9 is the length of "Portfolio" and has to change with it.
    if (m_kind == L'M')
      for (std::size_t at; (at = m_title.find(L"Portfolio")) != std::wstring::npos;)
        m_title.replace(at, 9, L"Modelling");
    DoStatusUpdate();
    // The list is filtered by m_code and m_date, so it can only be filled once the contract has
    // been read.
    PopulateTradeItems();
    RequestStockDetails();
  });
  return true;
}

// The base exchange moves the contract fields both ways. The three boxes added here are written
// but never read back, since they only display the tag and the selected parcel. The result is that
// of the base exchange, and the allocate and undo handlers stop when it is false.
bool CWSTradeSellDlg::DoDataExchange(bool save) {
  const bool ok = ExchangeContract(save);
  if (!save) {
    Ctl().SetText(kHin, m_userTag);
    Ctl().SetText(kParcelName, m_parcelName);
    Ctl().SetText(kAvailable, std::to_wstring(m_available));
  }
  return ok;
}

// This works as a round trip: it reads the controls into the members, derives the booked count and
// the button states from them, then writes the members back. Callers that changed a member shown
// in an editable control must load the controls first, or the read at the start replaces their
// value with the old text.
void CWSTradeSellDlg::DoStatusUpdate() {
  if (!m_synchronised) return;
  DoDataExchange(true);
  static const wchar_t* const kLabels[] = {L"", L"Save", L"Insert", L"Append", L"Delete"};
  // The mode is used as an index into the five labels, so a value outside 0 to 4 leaves the button
  // text as it is.
  if (m_nMode >= 0 && m_nMode <= 4) Ctl().SetText(kAction, kLabels[m_nMode]);
  const bool insert = m_nMode == kInsert;
  Ctl().Enable(kCntNum, insert);
  Ctl().Enable(kCode, insert);
  Ctl().Enable(kDate, insert);
  for (int id : {kBuySell, kAccId, kAccName, kHin, kParcelName, kAvailable}) Ctl().Enable(id, false);
  DefaultTradeValue(m_qty, m_unitPrice);
  Ctl().Enable(kAction, !(insert && (m_code.empty() || m_cntNum.empty())));
  if (insert) Ctl().Enable(1, true);
  // The booked count is taken from the contract at each update and not counted along in the
  // dialog, so it follows bookings changed elsewhere, for instance in the details dialog.
  m_booked = folio::ToCount(folio::DeclareBooked(m_contract).c_double());
  RefillBookings(kBookings, m_contract);
  Ctl().SetText(kStatus, m_qty == 0 && m_parcelPos != 0 ? L"" : folio::StatusWord(m_type, m_qty, m_booked));
  // Allocation needs room on both sides. With a sell of 100 that has 60 booked and a parcel of 50
  // that has 20 booked, both tests hold and the button is enabled; once either side is full it is
  // disabled.
  Ctl().Enable(kAllocate, m_booked < m_qty && m_parcelBooked < m_parcelQty);
  // The row test is needed besides the count, because m_parcelBooked keeps the figure of the last
  // parcel read after the selection has been dropped.
  Ctl().Enable(kUndo, m_parcelBooked > 0 && m_row >= 0);
  Ctl().Enable(kDetails, m_row >= 0);
  Ctl().SetTitle(m_title + L" - " + m_name);
  DoDataExchange(false);
}

// The parcels are searched from the node that carries the transaction attribute, which is m_first
// itself or one of its parents. Each row keeps its parcel's position as row data; OnListSelected
// turns that back into a node and Reselect uses it to find the row again.
void CWSTradeSellDlg::PopulateTradeItems() {
  Ctl().ListClear(kParcels);
  QevmsgField root = m_first.r_Attr().Exists(folio::kTransaction)
                         ? m_first
                         : Qevmsg_FindParentWithAttr(m_first, folio::kTransaction);
  for (const folio::ParcelRow& r : folio::ListParcels(root, m_code, m_date, m_dateValid))
    Ctl().ListAppend(kParcels, r.cells, r.pos);
}

// The selected parcel stays selected when its row comes back in a rebuilt list.
void CWSTradeSellDlg::Reselect() {
  if (m_row < 0) return;
  // Rows are matched by the stored position and not by index, since a rebuilt list may show the
  // same parcel at another place.
  for (int i = 0, n = Ctl().ListCount(kParcels); i < n; ++i)
    if (Ctl().ListData(kParcels, i) == m_parcelPos) {
      m_row = i;
      Ctl().ListSelect(kParcels, i);
      return;
    }
}

// Copies the parcel node into the members that the display and the buttons use. It must run again
// after each booking change, because the node changes and the copies don't follow. A missing
// quantity or booked amount counts as 0, and a missing date becomes the current time.
void CWSTradeSellDlg::ReadParcel() {
  QevmsgField& p = m_parcel;
  m_parcelName = p.c_name();
  if (p.Exists(folio::kCde)) m_parcelCode = folio::ReadText(p, folio::kCde);
  if (p.Exists(folio::kCpyDsc)) m_parcelStockName = folio::ReadText(p, folio::kCpyDsc);
  m_parcelQty = p.Exists(folio::kQty) ? folio::ToCount(folio::ReadDouble(p, folio::kQty)) : 0;
  m_parcelBooked = p.Exists(folio::kQtyBkd) ? folio::ToCount(folio::ReadDouble(p, folio::kQtyBkd)) : 0;
  // The counts are unsigned, so the comparison comes before the subtraction. With 100 bought and
  // 120 booked the result is 0, where a plain subtraction would wrap to 4294967276.
  m_available = m_parcelQty > m_parcelBooked ? m_parcelQty - m_parcelBooked : 0;
  m_parcelDate = p.Exists(folio::kDte) ? folio::ReadDouble(p, folio::kDte) : plat::ole_now();
  if (p.Exists(folio::kUntPrc)) m_parcelUnitPrice = folio::ReadDouble(p, folio::kUntPrc);
}

void CWSTradeSellDlg::OnListSelected(int listId, int row) {
  if (listId != kParcels) return;
  // The old selection is dropped before anything is looked up, so an invalid row or a failed
  // lookup leaves no parcel for the buttons to act on.
  m_row = -1;
  m_parcel.Release();
  Guard(L"OnTradeItemChanged", [&] {
    if (row >= 0 && row < Ctl().ListCount(kParcels)) {
      const std::uint64_t pos = Ctl().ListData(kParcels, row);
      QevmsgField node;
      // A contract that belongs to a store resolves the position through that store; otherwise it
      // is resolved through m_first.
      if (ZypmsgMgr* store = m_contract.GetStore())
        node.Connectx(store, pos);
      else
        node.Connectx(m_first, pos);
      // Row, position and parcel are set together, and only when the position led to a node.
      if (!node.IsVoid()) {
        m_row = row;
        m_parcelPos = pos;
        m_parcel.Seat(node);
        DebugDump(L"CWSTradeSellDlg::OnTradeItemChanged", L"Parcel", m_parcel);
        ReadParcel();
        m_parcel.DeclareItem(folio::kTrdVal, QevmsgData(0.0), 0);
        m_parcel.DeclareItem(folio::kTotVal, QevmsgData(0.0), 0);
        m_parcelWebRef = dlgframe::DeclareText(m_parcel, folio::kWebRef, L"");
        m_parcelComments = dlgframe::DeclareText(m_parcel, folio::kComments, L"");
      }
    }
    DoDataExchange(false);
  });
  // This stands outside the guarded block so the buttons are brought in line with m_row even when
  // the selection failed.
  DoStatusUpdate();
}

void CWSTradeSellDlg::OnBtnClickedAllocate() {
  if (!DoDataExchange(true)) return;
  Guard(L"OnBtnClickedAllocate", [&] {
    // These tests repeat the conditions of the button and also protect the next line, where either
    // unsigned difference would wrap if more were booked than the quantity.
    if (m_parcel.IsVoid() || m_qty <= m_booked || m_parcelQty <= m_parcelBooked) return;
    // The booking is as large as both sides permit. For a sell of 500 with 200 booked and a parcel
    // of 400 with 250 booked, it is min(300, 150) = 150, which fills the parcel and leaves 150 of
    // the sell open.
    const std::uint32_t q = std::min(m_qty - m_booked, m_parcelQty - m_parcelBooked);
    std::wstring why;
    if (!folio::Allocate(m_contract, m_parcel, static_cast<double>(q), why))
      Zypevent::MakeEvent(Zypevent::kError)->Message(L"%s", why.c_str())->Throw();
    m_contract.r_Desc().SetPermissions(4, 0);
    m_parcel.r_Desc().SetPermissions(4, 0);
    // Both sides are read again from their nodes after the booking, so the dialog shows what was
    // stored and not what it asked for.
    m_booked = folio::ToCount(folio::ReadDouble(m_contract, folio::kQtyBkd));
    ReadParcel();
    DoDataExchange(false);
    DoStatusUpdate();
    // The refill clears the list and with it the selection, so Reselect has to come after it; the
    // last exchange then shows the parcel again.
    PopulateTradeItems();
    Reselect();
    DoDataExchange(false);
    TouchContract();
  });
}

// Undoes only the booking between this sell and the selected parcel, while UndoBookedTrade
// reverses those of the whole sell. The booked entries are dumped before and after, and the
// refresh then runs in the same order as after an allocation.
void CWSTradeSellDlg::OnBtnClickedUndo() {
  if (!DoDataExchange(true)) return;
  Guard(L"OnBtnClickedUndo", [&] {
    if (m_parcel.IsVoid()) return;
    DebugDump(L"CWSTradeSellDlg::OnBtnClickedUndo", L"Before", m_contract.SelectObject(folio::kQtyBkd));
    std::wstring why;
    if (!folio::UndoPair(m_contract, m_parcel, why))
      Zypevent::MakeEvent(Zypevent::kError)->Message(L"%s", why.c_str())->Throw();
    DebugDump(L"CWSTradeSellDlg::OnBtnClickedUndo", L"After", m_contract.SelectObject(folio::kQtyBkd));
    m_booked = folio::ToCount(folio::ReadDouble(m_contract, folio::kQtyBkd));
    ReadParcel();
    DoDataExchange(false);
    DoStatusUpdate();
    PopulateTradeItems();
    Reselect();
    DoDataExchange(false);
    TouchContract();
  });
}

void CWSTradeSellDlg::OnCommand(int id) {
  switch (id) {
    case kAction: DoAction(); break;
    case kTest: OpenWebRef(); break;
    case kAllocate: OnBtnClickedAllocate(); break;
    case kUndo: OnBtnClickedUndo(); break;
    case kDetails:
      // The function member can be replaced or emptied from outside, and calling an empty
      // std::function throws, so it is tested along with the selection.
      if (m_row >= 0 && !m_parcel.IsVoid() && openDetails) {
        openDetails(m_parcel);
        DoStatusUpdate();
        DoDataExchange(false);
      }
      break;
    default: break;
  }
}

bool CWSTradeSellDlg::OnOK() { return DoOKCommon(); }

// Being static, this works on a sell node without an open dialog, so it uses the free Guard with
// its own module name. A guarded body that runs through gives 1 and a raised error gives 0.
int CWSTradeSellDlg::UndoBookedTrade(QevmsgField& sell) {
  constexpr const wchar_t* kModule = L"CWSTradeSellDlg::UndoBookedTrade";
  return dlgframe::Guard(kModule, [&] {
           // The bookings are only undone for a sell that lies below a node with the transaction
           // attribute; a detached node is refused before anything is changed.
           if (Qevmsg_FindParentWithAttr(sell, folio::kTransaction).IsVoid())
             Zypevent::MakeEvent(Zypevent::kError)
                 ->Module_(L"%s", kModule)
                 ->Message(L"Transaction parent NOT located")
                 ->Advice(L"Logic error, SNHappen")
                 ->Throw();
           std::wstring why;
           if (!folio::UndoAllBookings(sell, why))
             Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kModule)->Message(L"%s", why.c_str())->Throw();
         })
             ? 1
             : 0;
}
