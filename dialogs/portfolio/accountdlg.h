// The account dialogs of portfolio and model files: an account's name and description, and on OK
// its three standard folders, so that an account made here is complete and an older one gains a
// folder it lacks.
#pragma once
#include <string>

#include "dialogs/frame/dlgframe.h"

class FolioAccountDlg : public TavrinDlg {
 public:
  static constexpr int kName = 2004, kDescription = 2000;

  int DoModal() { return TavrinDlg::DoModal(m_parentWnd); }

  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  std::wstring TitleName() const override { return m_name; }

  QevmsgField& Account() { return m_account; }

  std::wstring m_name, m_description;

 protected:
  // parentNode: where accounts live (the file's root); account null: a new account.
  FolioAccountDlg(const QevmsgField& parentNode, const QevmsgField* account, wxWindow* parentWnd);
  virtual const wchar_t* DuplicateText() const = 0;
  static DlgDef MakeDef(int idd, const wchar_t* caption, const wchar_t* kindWord);

 private:
  // Whether a child of the parent node other than the account is named name (case-blind).
  bool NameTaken(const std::wstring& name) const;
  // Names the account (placing a new one below the parent node), writes the description and
  // declares the markers and the three folders, keeping stored values.
  void Place();

  QevmsgField m_parent, m_account;
  wxWindow* m_parentWnd = nullptr;
};

class CWSFolioAccountDlg : public FolioAccountDlg {
 public:
  CWSFolioAccountDlg(const QevmsgField& parentNode, const QevmsgField* account, wxWindow* parentWnd = nullptr)
      : FolioAccountDlg(parentNode, account, parentWnd) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSFolioAccountDlg"; }

 protected:
  const wchar_t* DuplicateText() const override { return L"Portfolio account name already exists"; }
};

class CWSModelAccountDlg : public FolioAccountDlg {
 public:
  CWSModelAccountDlg(const QevmsgField& parentNode, const QevmsgField* account, wxWindow* parentWnd = nullptr)
      : FolioAccountDlg(parentNode, account, parentWnd) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CWSModelAccountDlg"; }

 protected:
  const wchar_t* DuplicateText() const override { return L"Modelling account name already exists"; }
};
