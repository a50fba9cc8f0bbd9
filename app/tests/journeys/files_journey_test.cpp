// Files the program keeps, as a user meets them. Two instances on one file: the workspace, a
// portfolio, a model and a scripts map each saved by another instance of the program while this one
// has them open; when the user here then changes the same file and saves, the save is refused with
// a message naming the file, and the other instance's save stays on disk whole. A settings file that
// cannot be read is named in the events list at start, left alone, and no first-start wizard runs.
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/mainframe.h"
#include "app/shell/outputwnd.h"
#include "app/tests/journeys/journey.h"
#include "halvex/store.h"
#include "platform/text.h"

namespace journey::files_journey {
namespace {

// What another instance of the program leaves in the file: an item of its own, saved. A file this
// instance holds (its workspace) takes no other instance's save: another program replaces it then
// (saved beside it and renamed over it, as a synchronising tool does).
void SaveFromAnotherInstance(const fs::path& file, bool held = false) {
  std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(file.wstring().c_str(), 0));
  ASSERT_NE(nullptr, other) << file;
  other->r_Attr().DeclareItem(L"SavedByTheOtherInstance");
  if (!held) {
    ASSERT_NE(0, other->Save()) << file;
    return;
  }
  ASSERT_EQ(0, other->Save()) << "another instance saved a workspace this one holds";
  Zypevent::ClearZypevent();
  const fs::path beside = file.parent_path() / "replacement.tmp";
  ASSERT_NE(0, other->Save(beside.wstring().c_str()));
  other.reset();
  fs::rename(beside, file);
}

bool HoldsTheOtherInstancesSave(const fs::path& file) {
  std::unique_ptr<ZypmsgMgr> read(ZypmsgMgr::Factory(file.wstring().c_str(), 0));
  return read && read->r_Attr().Exists(L"SavedByTheOtherInstance");
}

using Instances = Journey;

TEST_F(Instances, ASaveOverAFileAnotherInstanceSavedIsRefusedAndLosesNothing) {
  const struct {
    const char* pane;    // the explorer the user changes the file in
    const char* item;    // the item right-clicked there
    const char* change;  // the pop-up entry that changes the file
    const char* file;
    bool held;  // held by this instance: another program replaces it
  } rows[] = {
      {"Workspace Explorer", "SampleWorkspace", "New Folder", "SampleWorkspace.Kelmws", true},
      {"Portfolio Attachment", "SamplePortfolio", "New Folder", "SamplePortfolio.Kelmpfo", false},
      {"Modelling Attachment", "SampleModelling", "New Folder", "SampleModelling.Kelmpmo", false},
      {"Python Scripts Map Explorer", "SampleScriptsmap|PythonScripts", "Remove Map", "SampleScriptsmap.Kelmpsm", false},
  };
  // the attachments lie where the wizard copied them, somewhere under the home
  auto find = [&](const char* name) {
    for (const auto& e : fs::recursive_directory_iterator(Home()))
      if (e.path().filename() == name) return e.path();
    return fs::path();
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const fs::path file = find(row.file);
    ASSERT_FALSE(file.empty());
    SaveFromAnotherInstance(file, row.held);

    // this instance changes the same file and saves everything
    wxTreeCtrl* tree = ExplorerTree(row.pane);
    ASSERT_NE(nullptr, tree) << row.pane;
    const wxTreeItemId item = FindItem(tree, row.item);
    ASSERT_TRUE(item.IsOk()) << row.item;
    if (std::string(row.change).starts_with("Remove")) AnswerNextQuestion(AskAnswer::Yes);  // it asks first
    RightClickPick(tree, item, row.change);
    Settle();
    const std::size_t before = Errors().size();
    PressRibbon("File", "Save All");
    Settle();

    bool told = false;
    const std::vector<std::wstring> errors = Errors();
    for (std::size_t i = before; i < errors.size(); ++i)
      told = told || (errors[i].find(L"changed on disk") != std::wstring::npos &&
                       errors[i].find(file.filename().wstring()) != std::wstring::npos);
    EXPECT_TRUE(told) << "the refused save was not reported naming the file";
    EXPECT_TRUE(HoldsTheOtherInstancesSave(file)) << "this instance's save wrote over the other's";
    SaveShot(&Frame(), std::string("instances-") + fs::path(row.file).stem().string());
  }
  // Exit names the attached files whose changes cannot be saved before anything closes; Yes
  // exits, and the other instance's saves stay on disk
  AnswerNextQuestion(AskAnswer::Yes, L"cannot be saved");
  Restart(AskAnswer::No);
  bool asked = false;
  for (const Question& q : Questions())
    asked = asked || (q.text.find(L"These attached files hold changes that cannot be saved") != std::wstring::npos &&
                      q.text.find(L"SamplePortfolio.Kelmpfo") != std::wstring::npos);
  EXPECT_TRUE(asked) << "Exit did not say which attached files cannot be saved";
  for (const auto& row : rows) EXPECT_TRUE(HoldsTheOtherInstancesSave(find(row.file))) << row.file;
}

// The settings: another instance exits (writing its settings) while this one runs; this one's exit,
// after the user resized its window, keeps what the other saved and adds its own window size.
TEST_F(Instances, SettingsOfBothInstancesAreKept) {
  fs::path file;
  for (const auto& e : fs::recursive_directory_iterator(Home()))
    if (e.path().filename() == "Settings.Zypconfig") file = e.path();
  ASSERT_FALSE(file.empty()) << "no settings file under the home";
  SaveFromAnotherInstance(file);
  Frame().SetSize(wxRect(40, 30, 900, 640));
  Settle();
  Restart();
  EXPECT_TRUE(HoldsTheOtherInstancesSave(file));
  std::unique_ptr<ZypmsgMgr> read(ZypmsgMgr::Factory(file.wstring().c_str(), 0));
  ASSERT_NE(nullptr, read);
  QevmsgObject window = read->SelectObject(L"Window");
  ASSERT_FALSE(window.IsVoid()) << "this instance's window place was not saved";
  QevmsgObject width = QevmsgField(window).SelectObject(L"Width");
  ASSERT_FALSE(width.IsVoid());
  EXPECT_EQ(900, QevmsgField(width).c_data().c_int());
  EXPECT_EQ(wxSize(900, 640), Frame().GetSize()) << "the next start did not take this instance's size";
}

// A folder where the settings file should be (as a run under another user can leave an unreadable
// file): the next start says so in the events list, which opens by itself, runs on defaults, asks
// no first-start question and leaves the folder as it is.
TEST_F(Instances, UnreadableSettingsAreNamedAtStartAndLeftAlone) {
  fs::path file;
  for (const auto& e : fs::recursive_directory_iterator(Home()))
    if (e.path().filename() == "Settings.Zypconfig") file = e.path();
  ASSERT_FALSE(file.empty());
  fs::remove(file);
  fs::create_directory(file);
  Restart();
  EXPECT_TRUE(fs::is_directory(file)) << "left as it is";
  ASSERT_TRUE(Frame().IsPaneShown(COutputWnd::kPaneId)) << "the events list did not open";
  COutputWnd* out = FindFirst<COutputWnd>(&Frame());
  ASSERT_NE(nullptr, out);
  wxString listed;
  for (unsigned i = 0; i < out->EventsList()->GetCount(); ++i) listed += out->EventsList()->GetString(i) + "\n";
  EXPECT_TRUE(listed.Contains("The settings file cannot be read")) << listed;
  EXPECT_TRUE(listed.Contains("Settings.Zypconfig")) << listed;
  EXPECT_EQ(std::vector<wxString>{"ALM0 Daily"}, TabTitles()) << "the workspace opened as before";
  SaveShot(&Frame(), "unreadable-settings");
  fs::remove(file);
}

}  // namespace
}  // namespace journey::files_journey
