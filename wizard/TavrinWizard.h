// TavrinWizard: the first-run start-up wizard. Six pages copy the sample workspace, data store,
// portfolio, model, scripts map and Python scripts from the installation into the user's folders,
// then record the copies in the copied workspace.
//
// The frame and page classes below are the wizard without its window: they hold the values the
// check boxes show, run the steps (overwrite questions through the Asker, plans, copies, the step
// list's rows) and the attach. DoModal puts the wx window over them; tests drive them directly.
//
// Threads: the user-interface thread only; one wizard at a time (the stage variables are shared).
#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "halvex/tree.h"
#include "uihelpers/asker.h"

class wxWindow;
class wxDialog;

// Wizard stage: 1 browsing forward (preview), 3 after a step back, 4 install, 5 attach.
extern int g_nWizardStage;
// 1 after Next, 0 after Prev: page steps do nothing while it is 0.
extern int g_bWizardForward;
// Nonzero while the sample workspace is to be copied (the workspace page's step sets it).
extern int g_bWorkspaceCopyPlanned;
// The sample workspace file this run's install copied; empty when none.
extern std::wstring g_strWorkspaceCopied;

class QVStartupWizardnDlg;

// What every offering page shares: the installation root, its plan, the step-list rows it owns.
class QVStartupWizardPage {
 public:
  QVStartupWizardPage(Asker& asker, std::wstring root) : m_asker(asker), m_strRoot(std::move(root)) {}
  virtual ~QVStartupWizardPage() = default;
  QVStartupWizardPage(const QVStartupWizardPage&) = delete;
  QVStartupWizardPage& operator=(const QVStartupWizardPage&) = delete;

  // The view's exchange: save true reads the controls into the values, false writes them back.
  // Unset without a window.
  std::function<void(bool save)> updateData;
  void UpdateData(bool save) {
    if (updateData) updateData(save);
  }
  // Sets the initial values (the page's dialog initialisation).
  virtual void OnInitDialog() = 0;
  // Preview (stage below 4) or install (stage 4); 0 only when the user chose Cancel.
  virtual int WizardStepThru(QVStartupWizardnDlg* list) = 0;

  const std::set<std::wstring>& Plan() const { return m_plan; }
  int FirstRow() const { return m_nFirstRow; }
  const std::wstring& Root() const { return m_strRoot; }

 protected:
  // The common beginning: false when the step is to do nothing (going back).
  bool BeginStep(QVStartupWizardnDlg* list);
  void AddStep(const wchar_t* fmt, ...);
  // Whether the target exists: 1 yes, 0 no, -1 the test itself failed (reported; the item is
  // skipped).
  int TargetExists(const std::wstring& target, const wchar_t* module);
  // The overwrite question for an existing target; Yes when there is nothing to ask (preview only).
  AskAnswer AskOverwrite(const std::wstring& source, const wchar_t* question, const std::wstring& target);
  static bool Preview();

  Asker& m_asker;
  std::wstring m_strRoot;
  std::set<std::wstring> m_plan;
  QVStartupWizardnDlg* m_pList = nullptr;
  int m_nFirstRow = -1;
};

// Page 1: the sample workspace.
class QVStartupWizard0Dlg : public QVStartupWizardPage {
 public:
  using QVStartupWizardPage::QVStartupWizardPage;
  ~QVStartupWizard0Dlg() override;
  void OnInitDialog() override;
  int WizardStepThru(QVStartupWizardnDlg* list) override;
  std::wstring Source() const;
  std::wstring Target() const;

  int m_bCopy = 0;
  std::wstring m_strDest;
};

// Page 2: the sample data store (a folder).
class QVStartupWizard1Dlg : public QVStartupWizardPage {
 public:
  using QVStartupWizardPage::QVStartupWizardPage;
  void OnInitDialog() override;
  int WizardStepThru(QVStartupWizardnDlg* list) override;
  // Records the copied store in the copied workspace ("QVStore", entry "WSD"); 1 when attached or
  // nothing was to be attached, 0 after a reported failure.
  int RunWizardATTACH();
  bool AttachEnabled() const { return m_bCopy != 0; }
  std::wstring Source() const;
  std::wstring Target() const;
  // The shared folder when it can be made and written, else the user's own.
  static std::wstring CommonDestination();

  int m_bCopy = 0, m_bAttach = 0;
  std::wstring m_strDest;
};

// Page 3: the portfolio, model and scripts-map attachments.
class QVStartupWizard2Dlg : public QVStartupWizardPage {
 public:
  using QVStartupWizardPage::QVStartupWizardPage;
  void OnInitDialog() override;
  int WizardStepThru(QVStartupWizardnDlg* list) override;
  // Records the three copies ("WSFolio"/"WSP", "WSModel"/"WSm", "WScripts"/"WSS"); the argument is
  // not used. 0 at once outside stage 5.
  int RunWizardATTACH(const std::wstring& unused);
  bool AttachEnabled() const { return g_bWorkspaceCopyPlanned != 0; }
  static const wchar_t* FileName(int item);  // 0 portfolio, 1 model, 2 scripts map
  std::wstring Source(int item) const;
  std::wstring Target(int item) const;

  int m_bCopy[3] = {}, m_bAttach[3] = {};
  std::wstring m_strBase, m_strDest[3];
};

// Page 4: the Python scripts, three categories from one folder.
class QVStartupWizard3Dlg : public QVStartupWizardPage {
 public:
  static constexpr int kScanner = 0, kAdvisor = 1, kModelling = 2;
  static constexpr int kMaxFiles = 10;
  static constexpr unsigned long long kMaxBytes = 1200000;
  using QVStartupWizardPage::QVStartupWizardPage;
  void OnInitDialog() override;
  int WizardStepThru(QVStartupWizardnDlg* list) override;
  // A category whose source folder is missing has its box cleared; BoxEnabled says whether it
  // may be set.
  void ApplyControlStates();
  bool BoxEnabled(int category) const;
  // Whether a file name belongs to a category (wildcards, case-blind).
  static bool InCategory(const std::wstring& name, int category);

  int m_bBox[3] = {};
  std::wstring m_strDest[3], m_strSource[3];
};

// Page 5 and 6: the step list.
class QVStartupWizardnDlg {
 public:
  explicit QVStartupWizardnDlg(std::wstring root) : m_strRoot(std::move(root)) {}
  void OnInitDialog() {}
  // Inserts a row at index (last + 1) and answers its index.
  int AddRow(const std::wstring& text);
  int DeleteStepsFrom(int row);
  const std::vector<std::wstring>& Rows() const { return m_rows; }
  int LastRow() const { return m_nLast; }
  static constexpr const wchar_t* kColumn = L"Day";
  static constexpr int kColumnWidth = 800;

 private:
  std::wstring m_strRoot;
  std::vector<std::wstring> m_rows;
  int m_nLast = -1;
};

// The frame: navigation, the set-up check, the product folders, install and attach.
class QVStartupWizardDlg {
 public:
  // workspace: the caller's workspace node (may be null); parent: the owner window (null: the
  // main window). The asker is the one the overwrite questions go through (null: the message box).
  QVStartupWizardDlg(QevmsgField* workspace, wxWindow* parent, Asker* asker = nullptr);
  ~QVStartupWizardDlg();
  QVStartupWizardDlg(const QVStartupWizardDlg&) = delete;
  QVStartupWizardDlg& operator=(const QVStartupWizardDlg&) = delete;

  // Runs the window modally: 2 (IDCANCEL) when it ends, -1 when it cannot be made.
  long DoModal();
  // Makes the window without running it (its pages included) and answers it; the wizard owns it.
  wxDialog* Create();
  // 1 when both source folders exist; else 0 with one reported event per missing folder.
  int IsStandardSetup();

  // The program's folder the check starts from (the running program's unless set).
  void SetModuleFolder(const std::wstring& folder) {
    m_strModuleFolder = folder;
    m_moduleFolderSet = true;
  }

  // Headless steps (the window calls these).
  // Set-up check, pages, title, first status update, product folders. False when the set-up is not
  // standard (the window then closes itself) or a page could not be made.
  bool OnInitDialog();
  void DoStatusUpdate();
  void OnBtnClickedPrev();
  void OnBtnClickedNext();
  int DoVanteloSetup();
  int RunWizardEXECUTE();
  int RunWizardATTACH();

  // What the window shows.
  int Page() const { return m_nPage; }
  const std::wstring& Title() const { return m_strTitle; }
  const std::wstring& Caption() const { return m_strCaption; }
  bool PrevShown() const { return m_bPrevShown; }
  bool PrevEnabled() const { return m_bPrevEnabled; }
  bool NextShown() const { return m_bNextShown; }
  const std::wstring& NextText() const { return m_strNext; }
  const std::wstring& CancelText() const { return m_strCancel; }
  const std::wstring& InstallRoot() const { return m_strRoot; }
  const std::wstring& ScriptsSource() const { return m_strScripts; }
  const std::wstring& AttachmentsSource() const { return m_strAttachments; }
  // After the install (page 6): 1 every planned copy and attachment was made, 0 one failed or the
  // install stopped, -1 not run.
  int InstallResult() const { return m_nInstalled; }

  QVStartupWizard0Dlg* WorkspacePage() const { return m_pPage0.get(); }
  QVStartupWizard1Dlg* DatastorePage() const { return m_pPage1.get(); }
  QVStartupWizard2Dlg* AttachmentsPage() const { return m_pPage2.get(); }
  QVStartupWizard3Dlg* ScriptsPage() const { return m_pPage3.get(); }
  QVStartupWizardnDlg* StepsPage() const { return m_pPagen.get(); }

  // Called after every status update (the window follows the model); the wait cursor.
  std::function<void()> onStatus;
  std::function<void(bool on)> waitCursor;

  static constexpr const wchar_t* kTemplateCaption = L"Vantelo Startup Wizard";

 private:
  Asker& m_asker;
  QevmsgField m_workspace;
  wxWindow* m_parent;
  std::wstring m_strTitle, m_strCaption, m_strModuleFolder, m_strRoot, m_strScripts, m_strAttachments;
  bool m_moduleFolderSet = false;
  std::unique_ptr<QVStartupWizard0Dlg> m_pPage0;
  std::unique_ptr<QVStartupWizard1Dlg> m_pPage1;
  std::unique_ptr<QVStartupWizard2Dlg> m_pPage2;
  std::unique_ptr<QVStartupWizard3Dlg> m_pPage3;
  std::unique_ptr<QVStartupWizardnDlg> m_pPagen;
  int m_nPage = 0;
  int m_nInstalled = -1;
  bool m_bPrevShown = true, m_bPrevEnabled = false, m_bNextShown = true;
  std::wstring m_strNext = L"Next >>", m_strCancel = L"Cancel";
  wxDialog* m_window = nullptr;
};
