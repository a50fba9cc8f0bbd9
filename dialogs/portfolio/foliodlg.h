// What the contract, sell and booking dialogs share: the contract they edit in a transaction
// folder of a portfolio or model file, its boxes, the Action button by mode, creating and touching
// the contract item, OK, the Test button and the stock-details answer.
//
// From the program: construct on the caller's nodes (the dialog seats its handles on them, so its
// writes reach the caller's tree at once), set m_nMode, register the dialog as a child target
// (order -127) of the pane and DoModal(). Tests attach fake controls and a scripted asker.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "datastore/TavrinDStore.h"
#include "dialogs/frame/dlgframe.h"
#include "dialogs/sets/openaddress.h"

class wxWindow;

// The peer base comes first: the peer maps call their handlers through it.
class FolioTradeDlg : public CDStoreTarget, public TavrinDlg {
  DECLARE_ZYPEER_MAPS(FolioTradeDlg, CDStoreTarget)

 public:
  // Control ids shared by the three resources.
  static constexpr int kAccId = 2105, kAccName = 2107, kHin = 2109, kCntNum = 2110, kCode = 2064, kStockName = 2066,
                       kBuySell = 2065, kDate = 2016, kQty = 2062, kUnitPrice = 2100, kTrdVal = 2063, kBrkage = 2102,
                       kGST = 2097, kTotVal = 2067, kWebRef = 2058, kTest = 2029, kComments = 2027, kAction = 2020,
                       kBookings = 2139, kStatus = 2143;
  enum Mode { kNone = 0, kSave = 1, kInsert = 2, kAppend = 3, kDelete = 4, kFree = 5 };

  ~FolioTradeDlg() override;
  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }

  // The stock-details answer; off the user-interface thread it swaps itself there first.
  virtual int On_DStoreStockDetailsRSP(ZypeerMsg* msg);

  int m_nMode = kNone;
  wchar_t m_kind = L'F';
  // Who opens the Test address (tests pass a recorder).
  AddressOpener* opener = &DesktopOpener();

  // State, as the boxes show it.
  std::wstring m_name, m_accId, m_accName, m_hin, m_cntNum, m_code, m_stockName, m_webRef, m_comments;
  double m_date = 0;
  bool m_dateValid = true;
  std::uint32_t m_qty = 0, m_booked = 0;
  double m_gst = 0, m_unitPrice = 0, m_trdVal = 0, m_brkage = 0, m_totVal = 0;
  wchar_t m_type = L'B';
  std::uint64_t m_pos = 0;

  QevmsgField& Contract() { return m_contract; }
  QevmsgField& TransactionFolder() { return m_tx; }

  void OnReturn() override;
  std::wstring TitleName() const override { return m_name; }

 protected:
  FolioTradeDlg(wchar_t kind, const QevmsgField& first, const QevmsgField* contract, wxWindow* parentWnd);

  // Steps of the handlers.
  bool SynchroniseFolders(const wchar_t* module, bool catchInside);
  void ReadContract(bool moveAttributes);
  void FillBuySell();
  void SelectBuySell();
  // The boxes of the contract part; save false fills them.
  bool ExchangeContract(bool save);
  // The trade's own fields, from the stock code to the trade date.
  bool ExchangeTradeFields(bool save);
  bool ExchangeDate(bool save, int id, double& date, bool& valid, double& shown);
  // A number box shows a price or an amount rounded as the program shows them; read back unedited
  // it leaves the value as it was, so opening and closing a trade changes no stored value.
  enum class Shown { Amount, Price };
  bool ExchangeNumber(bool save, int id, double& value, Shown as = Shown::Amount);
  bool ExchangeCount(bool save, int id, std::uint32_t& value);
  void RefillBookings(int listId, const QevmsgField& contract);
  // The trade value while it is not typed: quantity x unit price; and a purchase's total value:
  // that plus brokerage and GST. A value given so follows the amounts as they are retyped; one the
  // user typed stays.
  void DefaultTradeValue(std::uint32_t qty, double unitPrice);
  virtual bool GivesTotalValue() const { return false; }
  // Action by mode.
  void DoAction();
  // A new sell is named after its contract id; a new buy by date, type and code.
  virtual bool NamesByContractId() const { return false; }
  virtual const wchar_t* StockDetailsAdvice() const { return L"DStore stock details request failed"; }
  bool InsertContract(bool sellNaming);
  void SaveContract();
  double TouchContract();
  bool DoOKCommon();
  void RequestStockDetails();
  void OpenWebRef();
  // A read-back failure or an edit refused: reported as an error event of the module.
  void ReportError(const wchar_t* function, const std::wstring& text, const wchar_t* advice = nullptr);

  QevmsgField m_first, m_tx, m_contract;
  wxWindow* m_parentWnd = nullptr;
  double m_dateShown = 0;  // what the picker was last given or gave
  std::wstring m_givenTrdVal, m_givenTotVal;  // the defaults last given, as their boxes show them
  std::map<int, std::wstring> m_numbersShown;  // the text each number box was last given
};
