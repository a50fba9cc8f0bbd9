// Two copies of the program on one workspace. The copy started second is told which copy has the
// workspace and opens it read-only: its saves are refused and the other copy's file stays as it
// is; File > Exit after the refused save keeps its window open and says so. Once the other copy
// has closed the workspace, this copy saves it.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/shell/mainframe.h"
#include "app/shell/tavrinwx.h"
#include "app/tests/journeys/journey.h"
#include "halvex/store.h"
#include "platform/text.h"

namespace journey::twocopies_journey {
namespace {

std::string Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Another copy of the program with the workspace open: a process that opens it as the program
// does (the store read, then held) and keeps it until told to close it.
class OtherCopy {
 public:
  OtherCopy() = default;
  OtherCopy(const OtherCopy&) = delete;
  OtherCopy& operator=(const OtherCopy&) = delete;
  ~OtherCopy() { Close(); }
  // False when it could not take the workspace.
  bool Open(const fs::path& workspace) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(m_close) != 0) return false;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(ready[0]);
      ::close(m_close[1]);
      std::unique_ptr<ZypmsgMgr> ws(ZypmsgMgr::Factory(workspace.wstring().c_str(), 0));
      const char held = ws && ws->Hold() ? 'y' : 'n';
      char c;
      if (::write(ready[1], &held, 1) != 1 || ::read(m_close[0], &c, 1) < 0) ::_exit(2);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(m_close[0]);
    char held = 0;
    const bool ok = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
    ::close(ready[0]);
    return ok;
  }
  // The other copy closes the workspace (unsaved) and ends.
  void Close() {
    if (m_pid <= 0) return;
    ::close(m_close[1]);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = 0;
  }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = 0;
  int m_close[2] = {-1, -1};
};

using TwoCopies = Journey;

TEST_F(TwoCopies, TheSecondCopyIsToldWhichHasTheWorkspaceAndOpensItReadOnly) {
  OtherCopy other;
  // this copy exits; the other copy opens the workspace; this copy starts again on it
  Restart(AskAnswer::No, [&] {
    ASSERT_TRUE(other.Open(Workspace())) << "the other copy could not take the workspace";
    AnswerNextQuestion(AskAnswer::OK, L"is open in process " + std::to_wstring(other.Pid()));
  });
  Question told;
  for (const Question& q : Questions())
    if (q.text.find(L"is open in process") != std::wstring::npos) told = q;
  ASSERT_FALSE(told.text.empty()) << "not told";
  EXPECT_EQ(plat::from_utf8(Workspace().filename().string()), told.caption);
  EXPECT_NE(std::wstring::npos, told.text.find(L"It opens here read-only")) << plat::to_utf8(told.text);
  ASSERT_NE(nullptr, ExplorerTree("Workspace Explorer")) << "the workspace did not open";

  // a change here, saved: refused, naming the other copy; its file is kept as it is
  const std::string theirs = Bytes(Workspace());
  wxTreeCtrl* tree = ExplorerTree("Workspace Explorer");
  const wxTreeItemId root = FindItem(tree, "SampleWorkspace");
  ASSERT_TRUE(root.IsOk());
  RightClickPick(tree, root, "New Folder");
  Settle();
  std::size_t before = Errors().size();
  PressRibbon("File", "Save Workspace");
  Settle();
  bool refused = false;
  for (std::size_t i = before; i < Errors().size(); ++i)
    refused = refused || Errors()[i].find(L"is in use by process " + std::to_wstring(other.Pid())) != std::wstring::npos;
  EXPECT_TRUE(refused) << "the refused save was not reported naming the other copy";
  EXPECT_EQ(theirs, Bytes(Workspace()));

  // File > Exit, Yes to saving: the save is refused, the window stays and says so
  AnswerNextQuestion(AskAnswer::Yes, L"Save workspace changes?");
  AnswerNextQuestion(AskAnswer::OK, L"The workspace was not saved");
  PressRibbon("File", "Exit");
  Settle();
  ASSERT_NE(nullptr, App().GetMainFrame()) << "the program exited with its changes unsaved";
  EXPECT_TRUE(Frame().IsShownOnScreen());
  const std::wstring notSaved = Questions().back().text;
  EXPECT_NE(std::wstring::npos, notSaved.find(L"is in use by process " + std::to_wstring(other.Pid())))
      << plat::to_utf8(notSaved);
  EXPECT_NE(std::wstring::npos, notSaved.find(L"Vantelo stays open")) << plat::to_utf8(notSaved);
  EXPECT_EQ(theirs, Bytes(Workspace()));
  SaveShot(&Frame(), "twocopies-exit-refused");

  // the other copy closes the workspace: this one's change is saved now
  other.Close();
  before = Errors().size();
  PressRibbon("File", "Save Workspace");
  Settle();
  EXPECT_EQ(before, Errors().size()) << plat::to_utf8(Errors().back());
  EXPECT_NE(theirs, Bytes(Workspace())) << "the change was not saved";
  std::unique_ptr<ZypmsgMgr> saved(ZypmsgMgr::Factory(Workspace().wstring().c_str(), 0));
  EXPECT_NE(nullptr, saved);
}

}  // namespace
}  // namespace journey::twocopies_journey
