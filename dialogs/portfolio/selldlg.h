// The sell allocation dialog: a sell contract, new or open for editing, and the bought parcels of
// the same stock it is booked against. UndoBookedTrade reverses every booking of a sell.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/portfolio/foliodlg.h"

class CWSTradeSellDlg : public FolioTradeDlg {
 public:
  static constexpr int kParcels = 2060, kParcelName = 2111, kAvailable = 2073, kAllocate = 2141, kUndo = 2142,
                       kDetails = 2140;

  // kind 'F' (portfolio) or 'M' (model); sell null: a new sell.
  CWSTradeSellDlg(wchar_t kind, const QevmsgField& first, const QevmsgField* sell, wxWindow* parentWnd = nullptr);
  static const wchar_t* GetThisClassName() { return L"CWSTradeSellDlg"; }

  // Undoes every booking of the sell on both sides: 1, or 0 after a reported failure.
  static int UndoBookedTrade(QevmsgField& sell);

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSTradeSellDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;
  void OnListSelected(int listId, int row) override;
  std::wstring TitleName() const override { return m_name; }

  // Opens the contract dialog on a parcel (Details...); tests replace it.
  std::function<void(QevmsgField& parcel)> openDetails;

  std::wstring m_title, m_userTag;
  int m_row = -1;
  QevmsgField m_parcel;
  std::uint64_t m_parcelPos = 0;
  std::wstring m_parcelName, m_parcelCode, m_parcelStockName, m_parcelWebRef, m_parcelComments;
  double m_parcelDate = 0, m_parcelUnitPrice = 0;
  std::uint32_t m_parcelQty = 0, m_parcelBooked = 0, m_available = 0;

  void PopulateTradeItems();
  void OnBtnClickedAllocate();
  void OnBtnClickedUndo();

 protected:
  bool NamesByContractId() const override { return true; }
  const wchar_t* StockDetailsAdvice() const override { return L"QVStore stock details request failed"; }

 private:
  bool m_synchronised = false;
  void ReadParcel();
  void Reselect();
};

