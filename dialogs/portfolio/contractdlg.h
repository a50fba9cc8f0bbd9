// The contract dialog: a bought contract of a portfolio (or model) account, new or open for
// editing. Its static MakeContractName names every portfolio contract.
#pragma once
#include <string>

#include "dialogs/portfolio/foliodlg.h"
#include "platform/oledate.h"

class CWSFolioContractDlg : public FolioTradeDlg {
 public:
  static constexpr int kMatch = 2140;

  // contract null: a new contract, filed by Insert (or OK) in the year folder of its date.
  CWSFolioContractDlg(wchar_t kind, const QevmsgField& first, const QevmsgField* contract,
                      wxWindow* parentWnd = nullptr);
  static const wchar_t* GetThisClassName() { return L"CWSFolioContractDlg"; }

  // Builds a contract item name into out; returns 0.
  static int MakeContractName(wchar_t kind, const plat::OleDateTime& date, wchar_t type, const wchar_t* code, int n,
                              std::wstring& out);

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSFolioContractDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;

 protected:
  bool GivesTotalValue() const override { return true; }
};
