// The country, folder and markups dialogs of a data store, and the renames that move a node's
// folder on disk with its name.
#pragma once
#include <string>

#include "dialogs/frame/dlgframe.h"

// The texts of one kind of rename: the module, the folder's extension and a row per failure.
struct StoreRenameKind {
  const wchar_t* module;
  const wchar_t* ext;
  const wchar_t* missing;  // null: a missing old folder is no failure
  const wchar_t* missingAdvice;
  const wchar_t* both;
  const wchar_t* bothAdvice;
  const wchar_t* newExists;  // null: no check of its own
  const wchar_t* newExistsAdvice;
  const wchar_t* failed;
  const wchar_t* information;
};

namespace storerename {
extern const StoreRenameKind kCountry, kMarket, kMarkups, kFolder;
}

// Renames the folder "<folderPath>/<oldName><ext>" to "<folderPath>/<newName><ext>" (found on disk
// whatever the letter case) and then the node (when given). Refuses a name that cannot be part of
// a path before anything is built. A change of letter case alone moves nothing on disk. Returns 1;
// throws the failure as a Zypevent pointer, also the calling thread's pending event.
int StoreRename(const StoreRenameKind& kind, QevmsgField* node, const std::wstring& folderPath,
                const std::wstring& oldName, const std::wstring& newName);

// Shared by the three dialogs: a name, its old value, the parent's folder and a description.
class StoreNodeDlg : public TavrinDlg {
 public:
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  std::wstring TitleName() const override { return m_name; }

  std::wstring m_name;        // set by the caller (country and markups dialogs)
  std::wstring m_folderPath;  // the folder on disk of the node's parent
  const std::wstring& OldName() const { return m_oldName; }
  const std::wstring& Description() const { return m_description; }
  QevmsgField& Node() { return m_node; }

 protected:
  static constexpr int kName = 2004, kDescription = 2000;
  StoreNodeDlg() = default;
  static DlgDef MakeDef(int idd, const wchar_t* caption, const wchar_t* nameLabel, const wchar_t* descLabel);
  virtual bool CreatesNodes() const = 0;
  virtual const wchar_t* DuplicateText() const { return L""; }
  virtual const StoreRenameKind& RenameKind() const = 0;

  QevmsgField m_parent;
  QevmsgField m_node;
  std::wstring m_oldName, m_description;
};

class QVStoreConfigCountryDlg : public StoreNodeDlg {
 public:
  // node null: a new country, added to the parent at OK.
  QVStoreConfigCountryDlg(const QevmsgField& parent, const QevmsgField* node);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVStoreConfigCountryDlg"; }
  static int RenameCountry(QevmsgField* node, const std::wstring& folderPath, const std::wstring& oldName,
                           const std::wstring& newName);

 protected:
  bool CreatesNodes() const override { return true; }
  const wchar_t* DuplicateText() const override { return L"Datastore country name already exists"; }
  const StoreRenameKind& RenameKind() const override { return storerename::kCountry; }
};

class QVStoreConfigMarkupsDlg : public StoreNodeDlg {
 public:
  QVStoreConfigMarkupsDlg(const QevmsgField& parent, const QevmsgField* node);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVStoreConfigMarkupsDlg"; }
  static int RenameMarkups(QevmsgField* node, const std::wstring& folderPath, const std::wstring& oldName,
                           const std::wstring& newName);

 protected:
  bool CreatesNodes() const override { return true; }
  const wchar_t* DuplicateText() const override { return L"Datastore markups name already exists"; }
  const StoreRenameKind& RenameKind() const override { return storerename::kMarkups; }
};

class QVStoreConfigFolderDlg : public StoreNodeDlg {
 public:
  // The handle is seated on second when it is given, else on first.
  QVStoreConfigFolderDlg(const QevmsgField& first, const QevmsgField* second);
  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"QVStoreConfigFolderDlg"; }
  static int RenameFolder(QevmsgField* node, const std::wstring& folderPath, const std::wstring& oldName,
                          const std::wstring& newName);

 protected:
  bool CreatesNodes() const override { return false; }
  const StoreRenameKind& RenameKind() const override { return storerename::kFolder; }
};
