// The dividend payment dialog: one payment of an account's "Dividends" folder, filed in the year
// folder of its payment date. Insert (mode 2) files a new payment, after which the same button
// saves (mode 1); OK stores the reference texts and closes.
#pragma once
#include <cstdint>
#include <string>

#include "dialogs/frame/dlgframe.h"
#include "dialogs/sets/openaddress.h"

class CWSFolioPaymentDlg : public TavrinDlg {
 public:
  static constexpr int kAccId = 2105, kAccName = 2107, kHin = 2109, kCode = 2064, kStockName = 2066,
                       kRefId = 2125, kType = 2119, kExDate = 2117, kPayDate = 2017, kQty = 2062,
                       kUnitDivn = 2118, kUnfranked = 2121, kFranked = 2122, kTotal = 2123, kCredit = 2124,
                       kWebRef = 2058, kTest = 2029, kComments = 2027, kAction = 2020;
  enum Mode { kNone = 0, kSave = 1, kInsert = 2 };

  // start: the dividends folder for a new payment (payment null), the payment itself for an edit.
  CWSFolioPaymentDlg(const QevmsgField& start, const QevmsgField* payment, wxWindow* parentWnd = nullptr);
  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSFolioPaymentDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;
  void OnReturn() override;
  std::wstring TitleName() const override { return m_name; }

  QevmsgField& Payment() { return m_payment; }
  QevmsgField& Folder() { return m_folder; }

  int m_nMode = kNone;
  AddressOpener* opener = &DesktopOpener();
  std::uint64_t m_pos = 0;

  std::wstring m_name, m_accId, m_accName, m_hin, m_code, m_stockName, m_refId, m_webRef, m_comments;
  wchar_t m_type = 0;  // 'I', 'F', 'S' or 0 for none
  double m_exDate = 0, m_payDate = 0;
  std::uint32_t m_qty = 0;
  double m_unitDivn = 0, m_unfranked = 0, m_franked = 0, m_total = 0, m_credit = 0;

 private:
  bool ExchangeNumber(bool save, int id, double& value);
  void DefaultTotal();
  // Action: Insert files the payment (false when refused), Save writes the editable fields.
  bool CreatePaymentItem();
  void WriteFields(bool all);
  bool Insert();
  void OnBtnClickedSaveAiURL();
  double TouchPayment();
  void Refused(const wchar_t* function, const wchar_t* text);

  QevmsgField m_start, m_folder, m_payment;
  wxWindow* m_parentWnd = nullptr;
};
