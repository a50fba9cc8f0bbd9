// The wizard without a window: the whole install over temporary user folders with the generated
// samples, the overwrite questions and their reach, plans after going back, the script limits,
// failed copies, the attach and its workspace check, and the set-up check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "wizard/TavrinWizard.h"

namespace fs = std::filesystem;

namespace {

// Drives the wizard the way a user would, pressing Next and Prev, then checks the step rows, the
// recorded events and the files on disk. The fixture gives a test its own home and shared folder,
// Open builds a wizard on the real samples or on a made-up installation, and NextTo presses Next
// up to a page; reaching page 5 runs the install and the attach. Answers come from asker, so they
// must be pushed before the step that asks. Part of the wizard's state is global: a new wizard
// resets it, so tests set or read it while their wizard is alive.
std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }
fs::path P(const std::wstring& w) { return fs::path(plat::to_utf8(w)); }

// Raw bytes of the whole file, so that comparing two reads shows whether a workspace was changed.
// A file that cannot be opened gives the same empty string as an empty one.
std::string Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Keeps the formatted text of events raised while it lives. Registration hands over this, so the
// destructor has to unregister under the same kId before the object is gone.
class EventLog {
 public:
  EventLog() { Zypevent::Register4Zypevents(kId, &EventLog::Got, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(kId); }
  std::vector<std::wstring> texts;
  // Counts events, not occurrences: the comparison adds 0 or 1, so an event that holds the phrase
  // twice still counts once.
  int Count(const std::wstring& part) const {
    int n = 0;
    for (const auto& t : texts) n += t.find(part) != std::wstring::npos;
    return n;
  }

 private:
  static constexpr int kId = 7261;
  // Static because registration takes a plain function; user is the this pointer given there.
  static int Got(int, void* user, Zypevent* e) {
    static_cast<EventLog*>(user)->texts.push_back(e->Format());
    e->Cancel(false);
    return 0;
  }
};

// The generated samples of this build: the test program runs from <build>/bin.
fs::path BuildRoot() { return P(CWinApp_ModuleFolderPath()).parent_path().parent_path(); }

// The asker is a fixture member and the wizards are locals of the test bodies, so the address
// given to a wizard stays valid until the wizard is gone.
class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/wizard-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    tmp = pattern;
    fs::create_directories(tmp / "home");
    // Set before a wizard opens, because OnInitDialog works out the destinations and creates the
    // product folders. With the real values the install would land in the home of whoever runs the
    // tests.
    setenv("HOME", (tmp / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (tmp / "home/.local/share").c_str(), 1);
    setenv("XDG_DATA_DIRS", (tmp / "common").c_str(), 1);
    // A fatal failure in SetUp keeps the test body from running, so a build without samples stops
    // here with its reason.
    ASSERT_TRUE(fs::is_directory(BuildRoot() / "share/vantelo/WS&Attachments")) << "samples not generated";
  }
  void TearDown() override {
    // With an error_code remove_all reports a file system error instead of throwing, so a clean-up
    // problem does not change the test's result.
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }
  // Per-user and shared destinations.
  fs::path Local() const { return P(CWinApp_LocalAppDataFilePath(L"Vantelo")); }
  // The store goes here as long as the shared folder can be written; otherwise CommonDestination
  // falls back to the folder Local() names and checks on this path fail.
  fs::path Common() const { return P(CWinApp_ProgramDataFilePath(L"Vantelo")); }
  fs::path WsTarget() const { return Local() / "SampleWorkspace.Kelmws"; }

  // A wizard on the build's samples (or another installation root's program folder).
  std::unique_ptr<QVStartupWizardDlg> Open(const fs::path& programFolder = {}) {
    auto w = std::make_unique<QVStartupWizardDlg>(nullptr, nullptr, &asker);
    // The check cuts a final bin from this folder, so passing tmp/inst/bin makes tmp/inst the
    // installation root. The bin folder itself need not exist.
    if (!programFolder.empty()) w->SetModuleFolder(W(programFolder) + L"/");
    EXPECT_TRUE(w->OnInitDialog());
    return w;
  }
  // Needs a wizard whose OnInitDialog succeeded: without its pages Next changes nothing and the
  // loop would not end.
  static void NextTo(QVStartupWizardDlg& w, int page) {
    while (w.Page() < page) w.OnBtnClickedNext();
  }
  // Reads a list as name=value strings, from the attribute first and else from the plain
  // descendant, the same order the attach uses. An unreadable workspace, a missing list and an
  // empty list all give an empty vector.
  static std::vector<std::wstring> Entries(const fs::path& ws, const wchar_t* list) {
    std::vector<std::wstring> out;
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(ws, 0));
    if (!s) return out;
    QevmsgObject l = s->r_Attr().SelectObject(list);
    if (l.IsVoid()) l = s->SelectObject(list);
    if (l.IsVoid()) return out;
    QevmsgField f(l);
    for (std::uint32_t i = 0; i < f.r_Desc().GetCount(); ++i) {
      QevmsgField e = f.r_Desc().GetAt(i);
      out.push_back(std::wstring(e.c_name()) + L"=" + (e.c_wstr() ? e.c_wstr() : L""));
    }
    return out;
  }
  // Compares the whole row, indentation and suffix included, so "file" does not match "file
  // (Attach to Workspace)".
  static bool HasRow(const QVStartupWizardDlg& w, const std::wstring& row) {
    for (const auto& r : w.StepsPage()->Rows())
      if (r == row) return true;
    return false;
  }
  // Counts rows that contain the text, which suits checks that a kind of row is absent or not
  // doubled.
  static int RowsWith(const QVStartupWizardDlg& w, const std::wstring& part) {
    int n = 0;
    for (const auto& r : w.StepsPage()->Rows()) n += r.find(part) != std::wstring::npos;
    return n;
  }

  fs::path tmp;
  ScriptedAsker asker;
  EventLog events;
};

// Stops at page 4 to look at the preview before the last Next installs, so the two halves tell
// planned rows from real copies.
TEST_F(WizardTest, FreshInstallCopiesEverythingAndAttachesOneEntryPerList) {
  auto w = Open();
  EXPECT_EQ(L"Vantelo Startup Wizard [" + CWndApp_GetUsername() + L"] - Page 1 of 6", w->Caption());
  EXPECT_FALSE(w->PrevEnabled());
  NextTo(*w, 4);
  EXPECT_EQ(L"Install", w->NextText());
  EXPECT_TRUE(HasRow(*w, L"          SampleDatastore.Kelmqvs file (Attach to Workspace)"));
  EXPECT_TRUE(HasRow(*w, L"          SamplePortfolio.Kelmpfo file (Attach to Workspace)"));
  EXPECT_TRUE(HasRow(*w, L"          AboveAverage50.pys"));
  EXPECT_TRUE(HasRow(*w, L"          TrendModel.pya"));
  EXPECT_FALSE(fs::exists(WsTarget()));  // preview copies nothing
  w->OnBtnClickedNext();
  EXPECT_EQ(5, w->Page());
  EXPECT_EQ(L"Close", w->CancelText());
  EXPECT_FALSE(w->PrevShown());
  EXPECT_FALSE(w->NextShown());
  EXPECT_EQ(0, RowsWith(*w, L"(FAILED)"));
  // 1 needs the copies, the attach and the absence of any "(FAILED)" row together.
  EXPECT_EQ(1, w->InstallResult());  // page 6 reports success
  EXPECT_EQ(W(WsTarget()), g_strWorkspaceCopied);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(events.texts.empty()) << plat::to_utf8(events.texts.front());

  // the shared folder was writable here: the store went there
  const fs::path store = Common() / "SampleDatastore.Kelmqvs";
  const fs::path att = Local() / "WS&Attachments";
  // Comparing the full vector proves both the path and that the list holds exactly one entry.
  EXPECT_EQ(std::vector<std::wstring>{L"WSD=" + W(store)}, Entries(WsTarget(), L"QVStore"));
  EXPECT_EQ(std::vector<std::wstring>{L"WSP=" + W(att / "SamplePortfolio.Kelmpfo")}, Entries(WsTarget(), L"WSFolio"));
  EXPECT_EQ(std::vector<std::wstring>{L"WSm=" + W(att / "SampleModelling.Kelmpmo")}, Entries(WsTarget(), L"WSModel"));
  EXPECT_EQ(std::vector<std::wstring>{L"WSS=" + W(att / "SampleScriptsmap.Kelmpsm")}, Entries(WsTarget(), L"WScripts"));
  // A copied file could be present yet damaged, so each one is opened as a store. For the data
  // store that is the root file inside its folder.
  for (const fs::path& p : {store / "Kelmqvs.Kelmroot", att / "SamplePortfolio.Kelmpfo", att / "SampleModelling.Kelmpmo",
                            att / "SampleScriptsmap.Kelmpsm", WsTarget()}) {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(p, 0));
    EXPECT_NE(nullptr, s) << p;
  }
  EXPECT_TRUE(fs::exists(Local() / "PythonScripts/AboveAverage50.pys"));
  EXPECT_TRUE(fs::exists(Local() / "PythonScripts/TrendModel.pya"));
}

TEST_F(WizardTest, NoForAnExistingWorkspaceKeepsItAndAttachesNothing) {
  {
    fs::create_directories(Local());
    // Builds a workspace that differs from the sample by its own QVStore entry. The inner scope
    // closes it before its bytes are read.
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(WsTarget().c_str(), 2, 2024, 0));
    ASSERT_NE(nullptr, s);
    s->r_Attr().DeclareItem(L"$Kelmws");
    s->r_Attr().DeclareItem(L"QVStore").r_Desc().PushBack(L"QVS", QevmsgData(std::wstring(L"/mine")));
    ASSERT_TRUE(s->Save());
  }
  const std::string before = Bytes(WsTarget());
  // One answer is enough: the workspace is the only target that exists in this fresh home.
  asker.Push(AskAnswer::No);
  auto w = Open();
  NextTo(*w, 5);
  ASSERT_EQ(1u, asker.Asked().size());
  EXPECT_EQ(W(BuildRoot() / "share/vantelo/WS&Attachments/SampleWorkspace.Kelmws"), asker.Asked()[0].caption);
  EXPECT_NE(std::wstring::npos, asker.Asked()[0].text.find(L"\t: Destination= " + W(WsTarget())));
  EXPECT_EQ(AskButtons::YesNoCancel, asker.Asked()[0].buttons);
  // An empty path is what makes both attach steps return without opening a workspace.
  EXPECT_TRUE(g_strWorkspaceCopied.empty());
  EXPECT_EQ(before, Bytes(WsTarget()));
  EXPECT_EQ(0, RowsWith(*w, L"(Attach to Workspace)"));
}

TEST_F(WizardTest, ExistingStoreReplacedAndKeptWhenTheCopyFails) {
  // a fake installation whose store can vanish between preview and install
  const fs::path root = tmp / "inst";
  fs::create_directories(root / "bin");
  fs::copy(BuildRoot() / "share", root / "share", fs::copy_options::recursive);
  // The order matters: the first round leaves a complete store and workspace behind, and the
  // second needs them for its questions and its failure.
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    const fs::path target = Common() / "SampleDatastore.Kelmqvs";
    fs::create_directories(target);
    std::ofstream(target / "mine.txt") << "earlier store";
    asker.Push(AskAnswer::Yes);  // the store question
    // Pushed in the first round but used in the second, since no workspace exists yet in the
    // first. The second round then has five answers for five questions: workspace, store and three
    // attachments.
    if (!fail) asker.Push(AskAnswer::Yes);  // the workspace copied by the first round
    for (int i = 0; i < (fail ? 3 : 0); ++i) asker.Push(AskAnswer::Yes);  // the attachments
    auto w = Open(root / "bin");
    NextTo(*w, 4);
    // Removed after the preview has planned the copy, so the failure happens inside the install
    // and not at the question.
    if (fail) fs::remove_all(root / "share/vantelo/WS&Attachments/SampleDatastore.Kelmqvs");
    w->OnBtnClickedNext();
    if (fail) {
      EXPECT_TRUE(fs::exists(target / "mine.txt"));  // the earlier store is whole
      EXPECT_TRUE(HasRow(*w, L"          SampleDatastore.Kelmqvs (FAILED)"));
      EXPECT_EQ(1, events.Count(L"Copy from: "));
    } else {
      EXPECT_FALSE(fs::exists(target / "mine.txt"));
      EXPECT_TRUE(fs::exists(target / "Kelmqvs.Kelmroot"));
      EXPECT_EQ(0, RowsWith(*w, L"(FAILED)"));
    }
    // no staging folder is left behind
    for (const auto& e : fs::directory_iterator(Common()))
      EXPECT_EQ(std::string::npos, e.path().filename().string().find("wizard-")) << e.path();
    w.reset();
    fs::remove_all(Local() / "PythonScripts");  // the scripts would ask again
    fs::create_directories(Local() / "PythonScripts");
  }
}

TEST_F(WizardTest, ClearedAttachOrCopyBoxesHoldTheirItemsBack) {
  auto w = Open();
  // Boxes are changed after Open, because OnInitDialog sets them to 1.
  w->DatastorePage()->m_bAttach = 0;
  w->AttachmentsPage()->m_bAttach[1] = 0;  // the model
  // Clearing the copy box also drops the attach, so the file is absent and its list stays empty.
  w->AttachmentsPage()->m_bCopy[2] = 0;    // the scripts map
  NextTo(*w, 5);
  EXPECT_TRUE(Entries(WsTarget(), L"QVStore").empty());
  EXPECT_EQ(1u, Entries(WsTarget(), L"WSFolio").size());
  EXPECT_TRUE(Entries(WsTarget(), L"WSModel").empty());
  EXPECT_TRUE(Entries(WsTarget(), L"WScripts").empty());
  EXPECT_TRUE(HasRow(*w, L"          SampleDatastore.Kelmqvs file"));
  EXPECT_TRUE(HasRow(*w, L"          SampleModelling.Kelmpmo file"));
  EXPECT_FALSE(fs::exists(Local() / "WS&Attachments/SampleScriptsmap.Kelmpsm"));
}

// Each page's Cancel at its overwrite question, over an earlier install.
TEST_F(WizardTest, CancelAtEachPageHasThatPagesReach) {
  {
    auto first = Open();
    NextTo(*first, 5);
  }
  // Cancel ends the first three pages' steps with 0, while on the scripts page it leaves one
  // category and the step still returns 1.
  struct Case {
    int page;          // the page whose step asks
    int result;        // what its step answers
    const wchar_t* last;  // the last row left
  } cases[] = {
      {0, 0, L"     1.1 Copy Sample Workspace file to: "},
      {1, 0, L"     2.1 Copy Sample Datastore files to: "},
      {2, 0, L"     3.1 Copy Sample Portfolio attachment to: "},
      {3, 1, L"     4.3 Copy sample modelling files to: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    auto w = Open();
    QVStartupWizardPage* pages[] = {w->WorkspacePage(), w->DatastorePage(), w->AttachmentsPage(), w->ScriptsPage()};
    // scripts: Cancel leaves the category; the next two ask for each of their files
    asker.Push(AskAnswer::Cancel);
    if (c.page == 3)
      for (int i = 0; i < 3; ++i) asker.Push(AskAnswer::No);
    // Calls the page's step directly, so the pages before it add no rows and ask nothing.
    EXPECT_EQ(c.result, pages[c.page]->WizardStepThru(w->StepsPage()));
    EXPECT_EQ(0u, asker.Pending());
    const auto& rows = w->StepsPage()->Rows();
    ASSERT_FALSE(rows.empty());
    // Position 0 means the row starts with this text; the destination path after it varies from
    // run to run.
    EXPECT_EQ(0u, rows.back().find(c.last)) << plat::to_utf8(rows.back());
    EXPECT_TRUE(pages[c.page]->Plan().empty());
  }
}

TEST_F(WizardTest, ScriptsTakeTenPerCategoryAndNothingAboveTheLimit) {
  const fs::path root = tmp / "inst";
  const fs::path py = root / "share/vantelo/PythonScripts";
  fs::create_directories(py);
  // Left empty, but it must exist or the set-up check would refuse this installation.
  fs::create_directories(root / "share/vantelo/WS&Attachments");
  for (int i = 0; i < 12; ++i) std::ofstream(py / ("scan" + std::to_string(i) + ".pys")) << "# scan\n";
  // 1200000 bytes is the largest size taken; the next file is one byte over and must be left out.
  std::ofstream(py / "Big.pya") << std::string(1200000, '#');
  std::ofstream(py / "TooBig.pya") << std::string(1200001, '#');
  std::ofstream(py / "myMODELrun.pya") << "# model\n";
  std::ofstream(py / "notes.txt") << "not a script\n";
  auto w = Open(root / "bin");
  w->ScriptsPage()->WizardStepThru(w->StepsPage());
  EXPECT_EQ(10, RowsWith(*w, L".pys"));
  EXPECT_TRUE(HasRow(*w, L"          Big.pya"));
  EXPECT_EQ(0, RowsWith(*w, L"TooBig"));
  EXPECT_EQ(0, RowsWith(*w, L"notes"));
  // the model script is listed under the modelling category, after its item line
  const auto& rows = w->StepsPage()->Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(L"          myMODELrun.pya", rows.back());
  // Ten of the twelve scanner scripts, Big.pya and myMODELrun.pya: 10 + 1 + 1.
  EXPECT_EQ(12u, w->ScriptsPage()->Plan().size());
  // category tests directly
  EXPECT_TRUE(QVStartupWizard3Dlg::InCategory(L"a.PYS", QVStartupWizard3Dlg::kScanner));
  EXPECT_FALSE(QVStartupWizard3Dlg::InCategory(L"Remodel.pya", QVStartupWizard3Dlg::kAdvisor));
  EXPECT_TRUE(QVStartupWizard3Dlg::InCategory(L"Remodel.pya", QVStartupWizard3Dlg::kModelling));
}

TEST_F(WizardTest, FailedCopiesGetFailedRows) {
  // destinations that cannot take a file: a folder where the workspace file goes, files where
  // the attachments and scripts folders go (refused even to an administrator)
  fs::create_directories(WsTarget());
  // A path below a plain file counts as absent, so the attachments and scripts are planned without
  // a question and fail only when copied.
  fs::create_directories(Local());
  std::ofstream(Local() / "WS&Attachments") << "x";
  std::ofstream(Local() / "PythonScripts") << "x";
  asker.Push(AskAnswer::Yes);  // the workspace "exists"
  auto w = Open();
  NextTo(*w, 4);
  // Still -1 at page 4, because the install has not run.
  EXPECT_EQ(-1, w->InstallResult());
  NextTo(*w, 5);
  // With no workspace copied both attach steps return 1, so it is the "(FAILED)" rows that turn
  // the result into 0.
  EXPECT_EQ(0, w->InstallResult());  // page 6 does not call it a success
  EXPECT_TRUE(HasRow(*w, L"          " + W(BuildRoot() / "share/vantelo/WS&Attachments/SampleWorkspace.Kelmws") + L" (FAILED)"));
  EXPECT_TRUE(HasRow(*w, L"          SamplePortfolio.Kelmpfo (FAILED)"));
  EXPECT_TRUE(HasRow(*w, L"          SampleScriptsmap.Kelmpsm (FAILED)"));
  EXPECT_TRUE(HasRow(*w, L"          AboveAverage50.pys (FAILED)"));
  EXPECT_EQ(1, events.Count(L"Python SampleScriptsmap copy failed"));
  EXPECT_TRUE(g_strWorkspaceCopied.empty());
}

TEST_F(WizardTest, PrevThenNextRebuildsTheRowsAndAsksAgain) {
  { auto first = Open(); NextTo(*first, 5); }
  // A new wizard over the earlier install finds the targets in place, so its steps have something
  // to ask.
  auto w = Open();
  asker.Push(AskAnswer::Yes);  // workspace
  w->OnBtnClickedNext();
  asker.Push(AskAnswer::Yes);  // data store
  w->OnBtnClickedNext();
  EXPECT_EQ(2, w->Page());
  const std::vector<std::wstring> rows = w->StepsPage()->Rows();
  EXPECT_TRUE(HasRow(*w, L"          SampleDatastore.Kelmqvs file (Attach to Workspace)"));
  // Prev also runs a page's step, but with g_bWizardForward at 0 the step returns before it
  // touches rows, plan or questions.
  w->OnBtnClickedPrev();
  w->OnBtnClickedPrev();
  w->OnBtnClickedPrev();  // stays on page 1 of 6
  EXPECT_EQ(0, w->Page());
  EXPECT_EQ(rows, w->StepsPage()->Rows());  // going back lists nothing anew
  asker.Push(AskAnswer::No);  // workspace, asked again
  w->OnBtnClickedNext();
  EXPECT_EQ(0u, asker.Pending());
  // The workspace page starts at row 0, so running it again cuts the whole list, later pages
  // included.
  EXPECT_EQ(0, RowsWith(*w, L"2. Copy Datastore"));  // the later pages' rows went
  EXPECT_FALSE(g_bWorkspaceCopyPlanned);
  asker.Push(AskAnswer::Yes);  // data store, asked again
  w->OnBtnClickedNext();
  EXPECT_EQ(0u, asker.Pending());
  EXPECT_TRUE(HasRow(*w, L"          SampleDatastore.Kelmqvs file"));  // no attach without the workspace
  EXPECT_EQ(1, RowsWith(*w, L"2. Copy Datastore"));
}

TEST_F(WizardTest, AttachRefusesAWorkspaceWithoutItsMarker) {
  { auto first = Open(); NextTo(*first, 5); }
  {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(WsTarget(), 0));
    ASSERT_NE(nullptr, s);
    // Without $Kelmws the file still opens as a store, which leaves the marker check as the reason
    // for refusal.
    s->r_Attr().Delete(L"$Kelmws");
    ASSERT_TRUE(s->Save());
  }
  const std::string before = Bytes(WsTarget());
  auto w = Open();
  // Set by hand, and after Open, since the constructor clears the path. The attachments page also
  // refuses to attach unless the stage is 5.
  g_strWorkspaceCopied = W(WsTarget());
  g_nWizardStage = 5;
  EXPECT_EQ(0, w->DatastorePage()->RunWizardATTACH());
  EXPECT_EQ(0, w->AttachmentsPage()->RunWizardATTACH(L""));
  // One event from each page: the attachments page stops at its first item instead of reporting
  // all three.
  EXPECT_EQ(2, events.Count(L"Invalid or corrupted Vantelo workspace file"));
  EXPECT_EQ(1, events.Count(W(WsTarget())) >= 1 ? 1 : 0);
  // The marker is checked before anything is changed or saved, so the refused file keeps its
  // bytes.
  EXPECT_EQ(before, Bytes(WsTarget()));
}

TEST_F(WizardTest, AttachUsesAnOlderPlainListAndRenamesTheAdvisorList) {
  { auto first = Open(); NextTo(*first, 5); }
  {
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(WsTarget(), 0));
    ASSERT_NE(nullptr, s);
    // Moves the list from the attributes to a plain descendant with two entries, so the attach has
    // an older list to find and old entries to replace.
    s->r_Attr().Delete(L"WSFolio");
    QevmsgField old = s->r_Desc().PushBack(L"WSFolio");
    old.r_Desc().PushBack(L"PDS", QevmsgData(std::wstring(L"/a")));
    old.r_Desc().PushBack(L"PDS", QevmsgData(std::wstring(L"/b")));
    // WScripts is removed so that the renamed WSAdvisor can take its place.
    s->r_Attr().Delete(L"WScripts");
    s->r_Attr().DeclareItem(L"WSAdvisor").r_Desc().PushBack(L"WSA", QevmsgData(std::wstring(L"/c")));
    ASSERT_TRUE(s->Save());
  }
  auto w = Open();
  g_strWorkspaceCopied = W(WsTarget());
  g_nWizardStage = 5;
  EXPECT_EQ(1, w->AttachmentsPage()->RunWizardATTACH(L""));
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(WsTarget(), 0));
  ASSERT_NE(nullptr, s);
  EXPECT_FALSE(s->r_Attr().Exists(L"WSFolio"));
  // /a and /b are gone and the new path is alone: the older list was reused and emptied, not
  // extended.
  EXPECT_EQ(1u, QevmsgField(s->SelectObject(L"WSFolio")).r_Desc().GetCount());
  EXPECT_FALSE(s->r_Attr().Exists(L"WSAdvisor"));
  EXPECT_EQ(std::vector<std::wstring>{L"WSS=" + W(Local() / "WS&Attachments/SampleScriptsmap.Kelmpsm")},
            Entries(WsTarget(), L"WScripts"));
}

TEST_F(WizardTest, SetupCheckCutsOnlyAFinalBinAndReportsEachMissingFolder) {
  auto make = [&](const fs::path& root) {
    fs::create_directories(root / "share/vantelo/PythonScripts");
    fs::create_directories(root / "share/vantelo/WS&Attachments");
  };
  // Covers a final bin, a folder without one, and BIN in capitals below a folder whose name starts
  // with "Bin". The second root keeps its slash because an uncut folder is returned as given.
  struct Case {
    fs::path program, root;
  } cases[] = {
      {tmp / "Apps/Vantelo/bin", tmp / "Apps/Vantelo"},
      {tmp / "Apps/Plain", tmp / "Apps/Plain/"},
      {tmp / "Binaries/App/BIN", tmp / "Binaries/App"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    make(c.root);
    QVStartupWizardDlg w(nullptr, nullptr, &asker);
    w.SetModuleFolder(W(c.program) + L"/");
    EXPECT_EQ(1, w.IsStandardSetup());
    EXPECT_EQ(W(c.root), w.InstallRoot());
  }
  EXPECT_TRUE(events.texts.empty());
  QVStartupWizardDlg missing(nullptr, nullptr, &asker);
  missing.SetModuleFolder(W(tmp / "Nowhere/bin") + L"/");
  EXPECT_EQ(0, missing.IsStandardSetup());
  // Counted before OnInitDialog, which runs the same check again and adds two more events. Two
  // here means the second folder is checked although the first is missing.
  EXPECT_EQ(2, events.Count(L"Non-standard Vantelo setup"));
  EXPECT_EQ(2, events.Count(L"Missing folder, sequence abandoned"));
  EXPECT_FALSE(missing.OnInitDialog());
}

TEST_F(WizardTest, ASecondWizardStartsAfresh) {
  {
    auto first = Open();
    NextTo(*first, 1);
    first->OnBtnClickedPrev();
    // Leaves a cleared box and a backward direction behind, the two things a later wizard must not
    // inherit.
    first->WorkspacePage()->m_bCopy = 0;
    EXPECT_EQ(0, g_bWizardForward);
  }
  auto w = Open();
  EXPECT_EQ(1, g_bWizardForward);
  EXPECT_EQ(1, g_bWorkspaceCopyPlanned);
  NextTo(*w, 5);
  EXPECT_FALSE(g_strWorkspaceCopied.empty());
}

}  // namespace
