// Start-up decisions: a workspace named on the command line, the sample workspace in the recent
// list, the workspace root's defaults.
#include <sys/stat.h>

#include "app/shell/tests/fixture.h"
#include "halvex/testing/damage.h"

using namespace shelltest;

namespace {

// Calls the application's start-up functions directly and checks what they leave behind: the open
// store, the recent list, the host's recorded calls, the logged events and the files on disk.
// Workspace files are built in the fixture's folder and named through a parsed command line, as a
// user would do it. The application's state is static, so the tables that touch it reset it before
// each case. Settings, recent files and window placement are written, saved and read back through
// a second settings object, so the values compared come from disk.
class Startup : public ShellTest {};

// A workspace whose item "Lost" keeps its descendants in a section that is damaged.
void MakeDamagedWorkspace(const fs::path& p) {
  MakeStore(p, {L"$Kelmws"}, {{L"Stocks", L"PrimaryCharts"}, {L"Notes", nullptr}});
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(p, 0));
  // A fatal assertion in this helper leaves only the helper; the calling test goes on with
  // whatever file is there.
  ASSERT_TRUE(s);
  QevmsgField lost = s->DeclareItem(L"Lost");
  lost.r_Desc().SetPermissions(4, 0);
  for (int i = 0; i < 3; ++i) lost.DeclareItem((L"Chart" + std::to_wstring(i)).c_str());
  ASSERT_TRUE(s->Save());
  // The manager is destroyed before the file is damaged, so no open store is working on it when
  // its bytes change.
  s.reset();
  ASSERT_TRUE(hvxtest::DamageSection(p));
}

TEST_F(Startup, CommandLineWorkspaceTable) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool opens;
    const wchar_t* reported;  // part of the reported event, or null
    // The count matters too: the number of questions asked must equal the number of answers, so an
    // empty list means no question may be asked.
    std::vector<AskAnswer> answers = {};  // to the questions asked, in order
  };
  // The last two cases build the same damaged file, so the answer alone decides whether it opens.
  const std::vector<Case> cases = {
      {"a workspace",
       [](const fs::path& p) { MakeStore(p, {L"$Kelmws"}, {{L"Stocks", L"PrimaryCharts"}, {L"Notes", nullptr}}); },
       true, nullptr},
      {"a tree without $Kelmws", [](const fs::path& p) { MakeStore(p, {L"$QVStore"}, {{L"Stocks", nullptr}}); }, false,
       L"Invalid or corrupted Vantelo workspace file"},
      {"an unreadable file",
       [](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << "not a store at all";
       },
       false, nullptr},
      {"a missing file", [](const fs::path&) {}, false, nullptr},
      {"a portfolio", [](const fs::path& p) { MakeStore(p, {L"$WSFolio"}, {{L"Stocks", nullptr}}); }, false,
       L"is a portfolio file, not a workspace file"},
      {"a damaged section, opened as it is", MakeDamagedWorkspace, true, nullptr, {AskAnswer::Yes}},
      {"a damaged section, left alone", MakeDamagedWorkspace, false, L"Not opened", {AskAnswer::No}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTavrinApp::ResetForTests();
    const fs::path path = dir / "Mine.Kelmws";
    // The cases share one path. Without this, "a missing file" would find the text left by "an
    // unreadable file".
    fs::remove(path);
    c.make(path);
    // A missing file counts as an empty string, here and in the comparison at the end, so a
    // refused open that created a file with content would fail too.
    const std::string before = fs::exists(path) ? ReadBytes(path) : "";
    const char* argv[] = {"vantelo", path.c_str(), nullptr};
    CTavrinCommandLine cmd = CTavrinCommandLine::Parse(2, argv);
    ASSERT_EQ(CTavrinCommandLine::FileOpen, cmd.shell);
    RecordingHost host;
    for (AskAnswer a : c.answers) host.asker.Push(a);
    EventLog log;
    // The result is true whether or not the file opens, and the command becomes FileNothing in
    // both cases: a refused file does not stop start-up, and the open is not left to be tried
    // again.
    EXPECT_TRUE(CTavrinApp::PreProcessShellCommand(cmd, host));
    EXPECT_EQ(CTavrinCommandLine::FileNothing, cmd.shell);
    ASSERT_EQ(c.answers.size(), host.asker.Asked().size());
    if (!c.answers.empty()) {
      EXPECT_EQ(W(path), host.asker.Asked()[0].caption);
      EXPECT_NE(host.asker.Asked()[0].text.find(L".Lost"), std::wstring::npos);
    }
    if (c.opens) {
      ASSERT_NE(nullptr, CTavrinApp::m_workspace.store);
      ZypmsgMgr& ws = *CTavrinApp::m_workspace.store;
      // Stocks was made with PrimaryCharts, and the opened workspace has it as Charts instead.
      EXPECT_TRUE(ws.Exists(L"Charts"));
      EXPECT_FALSE(ws.Exists(L"Stocks"));
      EXPECT_TRUE(ws.Exists(L"Notes"));  // no PrimaryCharts below it: kept
      // Only the damaged case has Lost. Its three charts could not be read, so the item stays but
      // counts 0 children.
      if (ws.Exists(L"Lost")) {
        EXPECT_EQ(0u, ws.SelectItem(L"Lost").r_Desc().GetCount()) << "what could not be read is gone";
        EXPECT_TRUE(ws.IsModified()) << "the next save writes what could be read";
        EXPECT_NE(0, ws.Save());
      }
      // MakeStore was given $Kelmws alone, yet all six attributes must be there once the workspace
      // is open.
      for (const wchar_t* a : {L"$Kelmws", L"ZURezav", L"QDStore", L"WDStore", L"WSFolio", L"$Root"})
        EXPECT_TRUE(ws.r_Attr().Exists(a)) << plat::to_utf8(a);
      EXPECT_EQ(std::vector<std::string>{"post 257"}, host.calls);
      EXPECT_EQ(W(path), CTavrinApp::m_recent[0]);
      EXPECT_TRUE(log.texts.empty());
    } else {
      EXPECT_EQ(nullptr, CTavrinApp::m_workspace.store);
      EXPECT_TRUE(host.calls.empty());
      EXPECT_EQ(0u, CTavrinApp::m_recent.Count());
      // A null "reported" only drops the check of the wording; a refusal must still log at least
      // one event.
      EXPECT_FALSE(log.texts.empty());
      if (c.reported) { EXPECT_TRUE(log.Has(c.reported)); }
      if (c.reported) { EXPECT_TRUE(log.Has(W(path))); }
    }
    if (!c.opens) { EXPECT_EQ(before, fs::exists(path) ? ReadBytes(path) : ""); }  // a refused file is never written
  }
}

TEST_F(Startup, WithoutAFileNothingOpens) {
  // The argument is an option and must not be taken for a file path.
  const char* argv[] = {"vantelo", "--sync", nullptr};
  CTavrinCommandLine cmd = CTavrinCommandLine::Parse(2, argv);
  RecordingHost host;
  EXPECT_TRUE(CTavrinApp::PreProcessShellCommand(cmd, host));
  EXPECT_EQ(CTavrinCommandLine::FileNothing, cmd.shell);
  EXPECT_EQ(nullptr, CTavrinApp::m_workspace.store);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(Startup, RootWithoutANameTakesTheFileName) {
  QevmsgField root(L"");
  CTavrinApp::DeclareWorkspaceRoot(root, L"/home/me/My Shares.Kelmws");
  // The name is the path's last part without its extension: "/home/me/My Shares.Kelmws" gives "My
  // Shares".
  EXPECT_STREQ(L"My Shares", root.c_name());
  for (const wchar_t* a : {L"$Kelmws", L"ZURezav", L"QDStore", L"WDStore", L"WSFolio", L"$Root"})
    EXPECT_TRUE(root.r_Attr().Exists(a)) << plat::to_utf8(a);
  QevmsgField named(L"Kept");
  // Folio1 is a marker inside an attribute that is already there; it would be lost if WSFolio were
  // made anew.
  named.r_Attr().DeclareItem(L"WSFolio").DeclareItem(L"Folio1");
  CTavrinApp::DeclareWorkspaceRoot(named, L"/x/Other.Kelmws");
  EXPECT_STREQ(L"Kept", named.c_name());
  EXPECT_TRUE(QevmsgField(named.r_Attr().SelectItem(L"WSFolio")).Exists(L"Folio1"));  // present: left alone
}

// A program in a folder named bin has that folder swapped for WS&Attachments; in any other folder,
// the sample is looked for beside the program.
TEST_F(Startup, SamplePathReplacesTheBinFolder) {
  EXPECT_EQ(L"/opt/vantelo/WS&Attachments/SampleWorkspace.Kelmws",
            CTavrinApp::SampleWorkspacePath(L"/opt/vantelo/bin/vantelo"));
  EXPECT_EQ(L"/opt/vantelo/SampleWorkspace.Kelmws", CTavrinApp::SampleWorkspacePath(L"/opt/vantelo/vantelo"));
}

TEST_F(Startup, InitMRUTable) {
  struct Case {
    const char* what;
    bool sampleExists;
    const wchar_t* first;  // the recent list's first entry before, or null
    bool added;
  };
  const Case cases[] = {
      {"empty list, sample present", true, nullptr, true},
      {"first entry taken", true, L"/data/Own.Kelmws", false},
      {"sample missing", false, nullptr, false},
  };
  const fs::path program = dir / "bin" / "vantelo";
  // Only the program's folder is made, as InitMRU is given the path and no program file has to
  // exist.
  fs::create_directories(program.parent_path());
  const fs::path sample = dir / "WS&Attachments" / "SampleWorkspace.Kelmws";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTavrinApp::ResetForTests();
    // The first two cases leave a sample on disk, which would make "sample missing" add it.
    fs::remove_all(sample.parent_path());
    if (c.sampleExists) {
      fs::create_directories(sample.parent_path());
      MakeStore(sample, {L"$Kelmws"});
    }
    if (c.first) CTavrinApp::m_recent.Add(c.first);
    CTavrinApp::InitMRU(W(program));
    if (c.added) {
      EXPECT_EQ(W(sample), CTavrinApp::m_recent[0]);
    } else {
      // Entry 0 of an empty list may be read and gives an empty string.
      EXPECT_EQ(c.first ? std::wstring(c.first) : L"", CTavrinApp::m_recent[0]);
      EXPECT_EQ(c.first ? 1u : 0u, CTavrinApp::m_recent.Count());
    }
    EXPECT_EQ(nullptr, CTavrinApp::m_workspace.store);  // nothing is opened
  }
}

TEST_F(Startup, RecentListKeepsFourNewestWithoutRepeats) {
  CRecentFileList list(4);
  // After e the list is e, d, c, b, with a pushed out. Adding c again moves it to the front
  // instead of repeating it: c, e, d, b.
  for (const wchar_t* f : {L"a", L"b", L"c", L"d", L"e", L"c"}) list.Add(f);
  ASSERT_EQ(4u, list.Count());
  EXPECT_EQ(L"c", list[0]);
  EXPECT_EQ(L"e", list[1]);
  EXPECT_EQ(L"d", list[2]);
  EXPECT_EQ(L"b", list[3]);
  auto settings = CAppSettings::Open(dir / "settings");
  ASSERT_TRUE(settings);
  list.WriteList(*settings);
  ASSERT_TRUE(settings->Save());
  // The first object is gone before the file is opened again, so the second one can only know what
  // Save wrote.
  settings.reset();
  auto again = CAppSettings::Open(dir / "settings");
  ASSERT_TRUE(again);
  CRecentFileList read(4);
  read.ReadList(*again);
  ASSERT_EQ(4u, read.Count());
  EXPECT_EQ(L"c", read[0]);
  EXPECT_EQ(L"b", read[3]);
  EXPECT_EQ(210, again->GetInt(L"Settings", L"ApplicationLook", 210));
}

// The settings file: one that cannot be read is reported with the system's reason and left as it
// is, the program running on defaults; only one that was read and failed its checks is damage,
// kept aside under a dated name.
TEST_F(Startup, SettingsThatCannotBeReadAreLeftAloneAndDamagedOnesKeptAside) {
  enum Kind { Folder, Fifo, Damaged };
  const struct {
    const char* what;
    Kind kind;
    const wchar_t* says;
  } cases[] = {{"a folder", Folder, L"Is a directory"},
               {"a FIFO", Fifo, L"not a regular file"},
               {"a damaged file", Damaged, L"failed its validity test"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The names in the folder are counted at the end, so leftovers of the previous case must go.
    for (auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    const fs::path path = dir / "Settings.Zypconfig";
    std::string bytes;
    if (c.kind == Folder) fs::create_directory(path);
    // Opening a FIFO for reading normally blocks until a writer comes, so the file's type has to
    // be found out without waiting on it.
    if (c.kind == Fifo) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }
    if (c.kind == Damaged) {
      {
        auto made = CAppSettings::Open(path);
        ASSERT_TRUE(made);
        // 7 differs from the default of 210 asked for below, so getting 210 shows that nothing was
        // taken from the damaged file.
        made->SetInt(L"Settings", L"ApplicationLook", 7);
        ASSERT_TRUE(made->Save());
      }
      bytes = ReadBytes(path);
      // XOR with a value other than zero always changes the byte, so the file is sure to differ
      // from the one saved.
      bytes[bytes.size() / 2] ^= 0x5A;
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    EventLog log;
    auto settings = CAppSettings::Open(path);
    ASSERT_TRUE(settings) << "the program runs on defaults";
    EXPECT_EQ(210, settings->GetInt(L"Settings", L"ApplicationLook", 210));
    ASSERT_EQ(1u, log.texts.size());
    EXPECT_EQ(c.kind == Damaged ? Zypevent::kWarning : Zypevent::kError, log.classes[0]) << "an unreadable file is an error: the events list opens for it";
    EXPECT_TRUE(log.Has(c.says)) << plat::to_utf8(log.texts[0]);
    EXPECT_TRUE(log.Has(W(path)));
    settings->SetInt(L"Settings", L"ApplicationLook", 5);
    // Save succeeds for the folder and the FIFO as well, though the checks below show that both
    // stay as they were.
    EXPECT_TRUE(settings->Save());
    settings.reset();
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    if (c.kind == Damaged) {
      ASSERT_EQ(2u, names.size()) << "the damaged file kept aside and a new one";
      // The kept file's name is not known beforehand, so it is found as the one that is not
      // Settings.Zypconfig. It must hold the damaged bytes unchanged.
      for (const std::string& n : names)
        if (n != "Settings.Zypconfig") { EXPECT_EQ(bytes, ReadBytes(dir.path() / n)); }
    } else {
      EXPECT_EQ(std::vector<std::string>{"Settings.Zypconfig"}, names) << "nothing set aside or made";
      EXPECT_EQ(c.kind == Folder, fs::is_directory(path));
      EXPECT_EQ(c.kind == Fifo, fs::is_fifo(path));
    }
  }
}

// The window's place is kept across a write and a read; one recorded on a larger screen (or one
// left of or below this one) comes back whole on the screen it opens on.
TEST_F(Startup, WindowPlacementIsKeptAndFitsTheScreen) {
  {
    auto settings = CAppSettings::Open(dir / "settings");
    ASSERT_TRUE(settings);
    WindowPlacement none;
    EXPECT_FALSE(WindowPlacement::Read(*settings, none)) << "a first start has no placement";
    // The negative x must come back as it was: writing and reading do not fit the window to a
    // screen, which is left to FittedTo.
    WindowPlacement p{-40, 30, 1400, 900, true};
    p.Write(*settings);
    WriteDockLayout(*settings, L"layout2|name=Output;dir=3");
    ASSERT_TRUE(settings->Save());
  }
  auto again = CAppSettings::Open(dir / "settings");
  ASSERT_TRUE(again);
  WindowPlacement read;
  ASSERT_TRUE(WindowPlacement::Read(*again, read));
  EXPECT_EQ(-40, read.x);
  EXPECT_EQ(30, read.y);
  EXPECT_EQ(1400, read.width);
  EXPECT_EQ(900, read.height);
  EXPECT_TRUE(read.maximized);
  EXPECT_EQ(L"layout2|name=Output;dir=3", ReadDockLayout(*again));

  struct Case {
    const char* what;
    WindowPlacement want;
    int ax, ay, aw, ah;
    WindowPlacement got;
  };
  // Size is limited first, then position. With 1600 by 1000 available, a window at 1200, 700 of
  // 800 by 600 would end at 2000, 1300, so it moves to 1600 - 800 = 800 and 1000 - 600 = 400. One
  // of 1920 by 1200 is cut to 1600 by 1000, which leaves 0, 0 as its only place. An area starting
  // at 32 puts the top at 32, not 0.
  const Case cases[] = {
      {"inside: as it was", {100, 50, 800, 600}, 0, 0, 1600, 1000, {100, 50, 800, 600}},
      {"partly off the right and bottom", {1200, 700, 800, 600}, 0, 0, 1600, 1000, {800, 400, 800, 600}},
      {"left of and above the screen", {-300, -20, 800, 600}, 0, 0, 1600, 1000, {0, 0, 800, 600}},
      {"larger than the screen", {10, 10, 1920, 1200}, 0, 0, 1600, 1000, {0, 0, 1600, 1000}},
      {"a work area that does not start at 0", {0, 0, 1920, 1200}, 0, 32, 1280, 768, {0, 32, 1280, 768}},
      {"on a screen since removed", {2000, 100, 800, 600}, 0, 0, 1600, 1000, {800, 100, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowPlacement f = c.want.FittedTo(c.ax, c.ay, c.aw, c.ah);
    EXPECT_EQ(c.got.x, f.x);
    EXPECT_EQ(c.got.y, f.y);
    EXPECT_EQ(c.got.width, f.width);
    EXPECT_EQ(c.got.height, f.height);
  }
}

TEST_F(Startup, AboutTexts) {
  // The whole text is fixed here, so a change of version, build or date must be made here too.
  EXPECT_EQ(L"Vantelo version 3.4.00 build 4403 12th October, 2026", CTavrinApp::AboutVersionText());
  // the embedded interpreter's prefix: the folder its standard library lives under
  const std::wstring python = CTavrinApp::AboutPythonText();
  // The folder name holds the interpreter's minor version, so moving to another one means changing
  // this line.
  EXPECT_TRUE(fs::is_directory(fs::path(plat::to_utf8(python)) / "lib" / "python3.11")) << plat::to_utf8(python);
}

}  // namespace
