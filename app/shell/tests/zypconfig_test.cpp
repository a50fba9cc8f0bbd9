// The per-user configuration store: migration from the older name, a damaged store kept aside,
// the console switch bound to it; the diagnostics console's hold on the standard streams.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "app/shell/tests/fixture.h"

using namespace shelltest;

namespace {

class Zypconfig : public ShellTest {};

// A store with a marker item and the console switch.
void MakeConfig(const fs::path& p, const wchar_t* marker, BOOL console) {
  ZypmsgMgr* s = ZypmsgMgr::Factory(p, 2, 2024, 0);
  ASSERT_NE(nullptr, s);
  s->DeclareItem(L"Classes").DeclareItem(marker);
  s->DeclareItem(L"Home").DeclareItem(L"ConsoleWindow", QevmsgData(&console, sizeof console, hvx::kBool));
  ASSERT_NE(0, s->Save());
  delete s;
}

TEST_F(Zypconfig, MigrationTable) {
  struct Case {
    const char* what;
    bool old, current, damaged;
    const wchar_t* marker;  // the marker the opened store holds, or null for a new store
    BOOL console;
    // in the current store's place, something that cannot be read: "folder", "fifo" or "mode"
    // (a file its owner may not read); the system's reason the warning gives
    const char* unreadable = nullptr;
    const wchar_t* reason = nullptr;
  };
  const Case cases[] = {
      {"only the old name", true, false, false, L"FromOld", 1},
      {"both names", true, true, false, L"FromCurrent", 0},
      {"neither", false, false, false, nullptr, 0},
      {"a damaged current store", false, true, true, nullptr, 0},
      {"a folder in its place", false, false, false, nullptr, 0, "folder", L"Is a directory"},
      {"a FIFO in its place", false, false, false, nullptr, 0, "fifo", L"not a regular file"},
      {"a file its owner may not read", false, false, false, nullptr, 0, "mode", L"Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unreadable && std::string(c.unreadable) == "mode" && ::geteuid() == 0) {
      std::printf("skipped \"%s\": permissions do not bind the superuser\n", c.what);
      continue;
    }
    CTavrinApp::ResetForTests();
    for (auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    const fs::path current = dir / "Vantelo.Zypconfig", older = dir / "Tavrin.Zypconfig";
    if (c.old) MakeConfig(older, L"FromOld", 1);
    std::string damagedBytes;
    if (c.current && !c.damaged) MakeConfig(current, L"FromCurrent", 0);
    if (c.damaged) {
      MakeConfig(current, L"Lost", 1);
      damagedBytes = ReadBytes(current);
      damagedBytes[damagedBytes.size() / 2] ^= 0x5A;
      std::ofstream(current, std::ios::binary | std::ios::trunc) << damagedBytes;
    }
    if (c.unreadable) {
      const std::string what = c.unreadable;
      if (what == "folder") {
        fs::create_directory(current);
      } else if (what == "fifo") {
        ASSERT_EQ(0, ::mkfifo(current.c_str(), 0600));
      } else {
        MakeConfig(current, L"Kept", 1);
        fs::permissions(current, fs::perms::owner_write);
      }
    }
    const std::string unreadableBytes = c.unreadable && std::string(c.unreadable) == "mode" ? ReadBytes(current) : "";
    EventLog log;
    QevmsgField* root = CTavrinApp::GetZypconfig(current, older);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, CTavrinApp::GetZypconfig(current, older));  // one store for the process
    EXPECT_FALSE(fs::exists(older));
    QevmsgObject classes = root->SelectObject(L"Classes");
    if (c.marker) {
      ASSERT_FALSE(classes.IsVoid());
      EXPECT_TRUE(QevmsgField(classes).Exists(c.marker));
    } else {
      EXPECT_TRUE(classes.IsVoid());
    }
    EXPECT_EQ(c.console, static_cast<BOOL>(CTavrinApp::m_bConsoleWindow));
    EXPECT_TRUE(QevmsgField(root->SelectObject(L"Home")).Exists(L"ConsoleWindow"));
    if (c.unreadable) {
      // Not damage: reported with the system's reason, left where it is, never written over.
      ASSERT_EQ(1u, log.classes.size()) << log.texts.size();
      EXPECT_EQ(Zypevent::kError, log.classes[0]);  // the events list opens for it
      EXPECT_TRUE(log.Has(c.reason)) << plat::to_utf8(log.texts[0]);
      EXPECT_TRUE(log.Has(W(current)));
      for (auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find("damaged")) << e.path();
      CTavrinApp::ExitInstance();
      EXPECT_EQ(std::string(c.unreadable) == "folder", fs::is_directory(current));
      EXPECT_EQ(std::string(c.unreadable) == "fifo", fs::is_fifo(current));
      if (std::string(c.unreadable) == "mode") {
        fs::permissions(current, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(unreadableBytes, ReadBytes(current));
      }
      continue;
    }
    if (c.damaged) {
      // The damaged file is kept, byte for byte, under a name the warning gives.
      fs::path backup;
      for (auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("Vantelo.Zypconfig.damaged-", 0) == 0) backup = e.path();
      ASSERT_FALSE(backup.empty());
      EXPECT_EQ(damagedBytes, ReadBytes(backup));
      ASSERT_EQ(1u, log.classes.size());
      EXPECT_EQ(Zypevent::kWarning, log.classes[0]);
      EXPECT_TRUE(log.Has(W(backup)));
    } else {
      EXPECT_TRUE(log.texts.empty());
    }
    // The switch writes through to the store.
    CTavrinApp::m_bConsoleWindow = 1;
    EXPECT_EQ(1, QevmsgField(QevmsgField(root->SelectObject(L"Home")).SelectObject(L"ConsoleWindow")).c_int());
  }
}

// The exit saves the settings and writes nothing on the standard output the user did not ask for.
TEST_F(Zypconfig, ExitSavesTheStoreAndPrintsNothing) {
  const fs::path current = dir / "Vantelo.Zypconfig", older = dir / "Tavrin.Zypconfig";
  ASSERT_NE(nullptr, CTavrinApp::GetZypconfig(current, older));
  CTavrinApp::m_bConsoleWindow = 1;
  testing::internal::CaptureStdout();
  CTavrinApp::ExitInstance();
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(nullptr, CTavrinApp::m_pZypconfig);
  ZypmsgMgr* s = ZypmsgMgr::Factory(current, 0);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(1, QevmsgField(QevmsgField(s->SelectObject(L"Home")).SelectObject(L"ConsoleWindow")).c_int());
  delete s;
}

struct FdId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FdId& o) const { return dev == o.dev && ino == o.ino; }
};
FdId IdOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return {st.st_dev, st.st_ino};
}

TEST_F(Zypconfig, ConsoleToggledTwiceRestoresTheStreams) {
  const FdId out = IdOf(1), err = IdOf(2);
  CDiagConsole console;
  std::mutex m;
  std::string seen;
  console.SetTextSink([&](const std::string& t) {
    std::lock_guard<std::mutex> lock(m);
    seen += t;
  });
  CTavrinApp::OnConsoleWindow(console);
  ASSERT_TRUE(console.IsOpen());
  EXPECT_EQ(1, static_cast<BOOL>(CTavrinApp::m_bConsoleWindow));
  EXPECT_FALSE(IdOf(1) == out);
  std::printf("to the console\n");
  std::fprintf(stderr, "errors too\n");
  CTavrinApp::OnConsoleWindow(console);
  EXPECT_FALSE(console.IsOpen());
  EXPECT_EQ(0, static_cast<BOOL>(CTavrinApp::m_bConsoleWindow));
  EXPECT_TRUE(IdOf(1) == out);
  EXPECT_TRUE(IdOf(2) == err);
  std::lock_guard<std::mutex> lock(m);
  EXPECT_NE(std::string::npos, seen.find("to the console\n"));
  EXPECT_NE(std::string::npos, seen.find("errors too\n"));
}

}  // namespace
