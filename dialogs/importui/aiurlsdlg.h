// AI query addresses: the repository beside a market or data set ("CManageAiURLsDlg" holding
// "AiURLs"), its six built-in entries, and the dialog that lists and edits the entries on a working
// copy. Its "Test" buttons post the address template to the opener's sink.
#pragma once
#include <cstdint>
#include <string>

#include "dialogs/frame/dlgframe.h"

// The host of the built-in addresses: one secure address of the AI chat service.
inline constexpr const wchar_t* kAiURLsHost = L"https://chatgpt.com";

// Declares the six built-in entries (missing ones, or all with force) and returns the repository.
QevmsgField CommonChartDefs4AiURLs(QevmsgField repository, int force);

class CManageAiURLsDlg : public TavrinDlg {
 public:
  static constexpr int IDD = 2056;
  static constexpr int kList = 2030, kTag = 2148, kToolTip = 2149, kDescription = 2099, kAddress = 2181,
                       kAction = 2020, kTest = 2182, kClearTests = 2183;
  static constexpr int ID_EDIT = 32775, ID_APPEND = 32777, ID_DELETE = 32778, ID_MOVEUP = 32780,
                       ID_MOVEDOWN = 32782;
  enum Mode { kModeNone = 0, kModeEdit = 1, kModeInsert = 2, kModeAppend = 3, kModeDelete = 4 };

  // With create: the repository declared on node. Without: the nearest one of node and its
  // ancestors, or the error "Item has no AiURLs repository in hierarchy".
  static QevmsgField GetAiURLsObject(const QevmsgField& node, bool create);

  explicit CManageAiURLsDlg(const QevmsgField& repository, wxWindow* parent = nullptr);

  const DlgDef& Def() const override;
  const wchar_t* ClassName() const override { return L"CManageAiURLsDlg"; }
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

  // Set by the opener before the dialog runs.
  std::wstring m_title;
  std::uint32_t m_testSink = 0;  // 0: no test sink
  std::uint32_t m_testCode = 0;

  Mode GetMode() const { return m_mode; }
  bool Modified() const { return m_modified; }
  int CurrentIndex() const { return m_current; }
  const QevmsgField& WorkingCopy() const { return m_copy; }

  void OnEditItem();
  void OnItemAppend();
  void OnItemDelete();
  void OnBtnClickedSaveAiURL();
  void OnBtnClickedTest();
  void OnBtnClickedClearTests();

 private:
  void Populate();
  void PostTest(const std::wstring& address, std::int64_t on);
  QevmsgField EntryAt(int index) const;

  QevmsgField m_repository;
  QevmsgField m_copy;
  wxWindow* m_parent;
  bool m_modified = false;
  std::wstring m_tag, m_toolTip, m_description, m_address;
  int m_current = -1;  // list row
  int m_loaded = -1;   // index of the current entry in the working copy
  Mode m_mode = kModeNone;
};
