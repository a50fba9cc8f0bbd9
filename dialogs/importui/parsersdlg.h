// The parser manager of the import dialogs: lists the entries of one parser folder and edits,
// appends and deletes them on a working copy, which reaches the folder only through OK.
// Pre-installed entries (without "$Edit") are marked "*" and keep their definition.
#pragma once
#include <string>

#include "dialogs/frame/dlgframe.h"

class CManageParsersOHLCvDlg : public TavrinDlg {
 public:
  static constexpr int IDD = 2003;
  static constexpr int kList = 2030, kTag = 2148, kDefinition = 2098, kAction = 2020;
  static constexpr int ID_EDIT = 32775, ID_APPEND = 32777, ID_DELETE = 32778, ID_MOVEUP = 32780,
                       ID_MOVEDOWN = 32782;
  enum Mode { kModeNone = 0, kModeSave = 1, kModeAppend = 3, kModeDelete = 4 };

  // Keeps a handle on the folder and works on a copy of it.
  explicit CManageParsersOHLCvDlg(const QevmsgField& folder, wxWindow* parent = nullptr);

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CManageParsersOHLCvDlg"; }
  bool OnInitDialog() override;
  bool OnOK() override;
  bool DoDataExchange(bool save) override;
  void DoStatusUpdate() override;
  std::wstring TitleName() const override { return m_title; }
  void OnCommand(int id) override;
  void OnListSelected(int listId, int row) override;
  std::vector<MenuEntry> OnContextMenu(int hitRow, bool keyboard) override;
  bool MenuEnabled(int id) override;
  int DoModal() { return TavrinDlg::DoModal(m_parent); }

  // The caption the opener gives (empty: none).
  std::wstring m_title;

  Mode GetMode() const { return m_mode; }
  bool Changed() const { return m_changed; }
  int ContextRow() const { return m_context; }
  const QevmsgField& WorkingCopy() const { return m_copy; }

  void OnEditItem();
  void OnItemAppend();
  void OnItemDelete();
  void OnBtnClickedSave();

 private:
  void Populate();
  QevmsgField EntryAt(int index) const;

  QevmsgField m_folder;
  QevmsgField m_copy;
  wxWindow* m_parent;
  bool m_changed = false;
  std::wstring m_tag, m_definition;
  int m_context = -1;
  int m_loaded = -1;  // index of the loaded entry in the working copy
  Mode m_mode = kModeNone;
};
