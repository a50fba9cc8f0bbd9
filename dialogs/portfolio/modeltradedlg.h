// The modelled-trade dialog: from a chart (mode 5) it posts a trade to the model pane of the chosen
// model file, which files and books it; from the model pane (mode 1) it saves the entered values
// into a modelled buy. Its static MakeContractName names every model contract.
//
// From a chart: construct on the chart's "MarkupModels" node without a contract, set the mode, the
// store list and the stock, date and price members, register the dialog as a child target (order
// -127) and DoModal(). A refused post comes back as an error reply that the dialog reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/portfolio/foliodlg.h"
#include "platform/oledate.h"

class CWSTradeCreateModelDlg : public FolioTradeDlg {
  DECLARE_ZYPEER_MAPS(CWSTradeCreateModelDlg, FolioTradeDlg)

 public:
  static constexpr int kAttachment = 2113, kAccount = 2114, kUserTag = 2109;
  enum { kPost = 5 };

  CWSTradeCreateModelDlg(const QevmsgField& first, const QevmsgField* contract, wxWindow* parentWnd = nullptr);
  static const wchar_t* GetThisClassName() { return L"CWSTradeCreateModelDlg"; }

  // "M%04d%02d%02d-<type>-<code>[-n]"; year, month and day are -1 for an invalid date. Returns 0.
  static int MakeContractName(const plat::OleDateTime& date, wchar_t type, const wchar_t* code, int n,
                              std::wstring& out);

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSTradeCreateModelDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  void OnCommand(int id) override;
  void OnReturn() override;
  std::wstring TitleName() const override { return m_name; }

  // The error reply of a refused post: 1 when it answers this dialog's post (reported), else 0.
  virtual int On_WSModelTradePostCatch(ZypeerMsg* msg);
  std::uint64_t PostId() const { return m_postId; }

  // Set by the openers.
  const std::vector<ZypmsgMgr*>* m_pListStores = nullptr;  // the attached stores (mode 5)

  // State beyond the contract part.
  ZypmsgMgr* m_selectedStore = nullptr;
  std::wstring m_storeName, m_accountName, m_userTag;
  QevmsgField& Settings() { return m_settings; }
  int PopulateWSModels();
  int PopulateWSModelAccounts();
  // The entry of a list named `name` (ignoring case), else the first entry; -1 for an empty list.
  int RememberedOrFirst(int combo, const std::wstring& name);
  void OnCboSelChangeMDStore();
  void OnCboSelChangeMDStoreAccounts();

 private:
  bool SynchroniseModelFolders();
  void Action();
  ZypeerMsg* BuildPost();
  int m_lastStoreSel = -2, m_lastAccountSel = -2;
  std::uint64_t m_postId;  // "WParam" of this dialog's posts
  QevmsgField m_settings;
};
