// The "Configure..." dialogs of the explorer roots (data store, portfolio, trading model, Python
// advisors map): the root's name shown, its description edited in the root's "Config" node.
#pragma once
#include <string>

#include "dialogs/frame/dlgframe.h"

// One body for the four dialogs; each class is a table of its own.
class ExplorerRootConfigureDlg : public TavrinDlg {
 public:
  // Declares "Description" (default "<Description>") after deleting the obsolete "Monitor4Update";
  // both stay after Cancel.
  bool OnInitDialog() override;
  // Writes the description only: the name is never stored.
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  std::wstring TitleName() const override { return m_name; }

  std::wstring m_name;  // set by the caller to the root's name
  const std::wstring& Description() const { return m_description; }

 protected:
  struct Ids {
    int name, description;
  };
  ExplorerRootConfigureDlg(const QevmsgField& config, Ids ids) : m_ids(ids) { m_config.Seat(config); }
  static DlgDef MakeDef(int idd, const wchar_t* caption, Ids ids, const wchar_t* nameLabel, const wchar_t* who);

 private:
  QevmsgField m_config;
  Ids m_ids;
  std::wstring m_description;
};

class QVStoreConfigureDlg : public ExplorerRootConfigureDlg {
 public:
  explicit QVStoreConfigureDlg(const QevmsgField& config) : ExplorerRootConfigureDlg(config, {2045, 2046}) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVStoreConfigureDlg"; }
};

class QVFolioConfigureDlg : public ExplorerRootConfigureDlg {
 public:
  explicit QVFolioConfigureDlg(const QevmsgField& config) : ExplorerRootConfigureDlg(config, {2131, 2132}) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVFolioConfigureDlg"; }
};

class QVModelConfigureDlg : public ExplorerRootConfigureDlg {
 public:
  explicit QVModelConfigureDlg(const QevmsgField& config) : ExplorerRootConfigureDlg(config, {2133, 2134}) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVModelConfigureDlg"; }
};

class REDezavazConfigureDlg : public ExplorerRootConfigureDlg {
 public:
  explicit REDezavazConfigureDlg(const QevmsgField& config) : ExplorerRootConfigureDlg(config, {2135, 2136}) {}
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"REDezavazConfigureDlg"; }
};
