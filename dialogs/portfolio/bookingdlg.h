// The booking dialog: one bought contract booked against other bought contracts of the same
// stock, with the sell dialog's arithmetic seen from the contract's side. The library exports it;
// nothing in the program opens it.
#pragma once
#include <cstdint>
#include <string>

#include "dialogs/portfolio/foliodlg.h"

class CWSFolioBookingDlg : public FolioTradeDlg {
 public:
  // The booked contract's group.
  static constexpr int kBookedCode = 2068, kBookedName = 2069, kBookedDate = 2017, kBookedQty = 2071,
                       kBookedPrice = 2104, kMatched = 2072, kCandidates = 2060;
  // The selected contract's group (kCntNum, kCode, kStockName, kBuySell, kDate, kQty, kUnitPrice of
  // the base) and the buttons.
  static constexpr int kSelBooked = 2073, kSelBookings = 2140, kAllocate = 2141, kUndo = 2142;

  CWSFolioBookingDlg(const QevmsgField& first, const QevmsgField& booked, wxWindow* parentWnd = nullptr);
  static const wchar_t* GetThisClassName() { return L"CWSFolioBookingDlg"; }

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSFolioBookingDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;
  void OnListSelected(int listId, int row) override;

  void PopulateTradeItems();
  void OnBtnClickedAllocate();
  void OnBtnClickedUndo();

  // The selected contract, as its boxes show it.
  int m_row = -1;
  QevmsgField m_selected;
  std::wstring m_selName, m_selCode, m_selStockName;
  double m_selDate = 0, m_selUnitPrice = 0;
  bool m_selDateValid = true;
  std::uint32_t m_selQty = 0, m_selBooked = 0;
  wchar_t m_selType = L'B';
  // The booked contract's own texts and values (the shared boxes show the selected contract's
  // once a row is selected).
  std::wstring m_ownWebRef, m_ownComments;
  double m_ownGst = 0, m_ownBrkage = 0, m_ownTrdVal = 0, m_ownTotVal = 0;

 private:
  void LoadSelected();
  void AfterBooking();
  double m_selDateShown = 0, m_bookedDateShown = 0;
};
