// The folder dialogs: the broker account details ("AccId", "AccNam", "HIN") of an account's
// transactions or dividends folder, found from the node the dialog is opened on.
#pragma once
#include <string>

#include "dialogs/frame/dlgframe.h"

class FolioFolderDlg : public TavrinDlg {
 public:
  static constexpr int kAccId = 2105, kAccName = 2107, kHin = 2109;

  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }

  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  std::wstring TitleName() const override { return m_accId; }

  // The folder found (void when the search reached the top of the tree).
  QevmsgField& Folder() { return m_folder; }

  std::wstring m_accId, m_accName, m_hin;

 protected:
  FolioFolderDlg(const QevmsgField& node, const wchar_t* marker, wxWindow* parentWnd);
  static DlgDef MakeDef(int idd, const wchar_t* caption, const wchar_t* group, bool titleFollows);

 private:
  QevmsgField m_start, m_folder;
  const wchar_t* m_marker;
  wxWindow* m_parentWnd = nullptr;
};

// A portfolio account's "Transactions" folder; the title follows the account id as it is typed.
class CWSFolioTransactionDlg : public FolioFolderDlg {
 public:
  explicit CWSFolioTransactionDlg(const QevmsgField& node, wxWindow* parentWnd = nullptr);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSFolioTransactionDlg"; }
};

// A portfolio account's "Dividends" folder. The second node is the callers' and unused.
class CWSFolioDividendsDlg : public FolioFolderDlg {
 public:
  explicit CWSFolioDividendsDlg(const QevmsgField& node, const QevmsgField* second = nullptr,
                                wxWindow* parentWnd = nullptr);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSFolioDividendsDlg"; }
};

// A modelling account's "Transactions" folder.
class CWSModelTransactionDlg : public FolioFolderDlg {
 public:
  explicit CWSModelTransactionDlg(const QevmsgField& node, const QevmsgField* second = nullptr,
                                  wxWindow* parentWnd = nullptr);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSModelTransactionDlg"; }
};
