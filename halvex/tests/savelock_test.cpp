// Saves that cannot be sure what they replace: two saves of one file at the same moment, a file
// another instance holds, a read-only file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "halvex/halvex.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

class SaveLock : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("halvex-savelock-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    Zypevent::ClearZypevent();
  }
  void TearDown() override {
    plat::set_rename_hook({});
    plat::set_lock_holder_hook({});
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& e : fs::directory_iterator(dir)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
    Zypevent::ClearZypevent();
  }
  // A store file holding Item = 0.
  fs::path Made(const char* name) {
    const fs::path file = dir / name;
    std::unique_ptr<ZypmsgMgr> made(ZypmsgMgr::Factory(file, 2, 2024, 0));
    made->DeclareItem(L"Item", QevmsgData(std::int32_t(0)));
    EXPECT_TRUE(made->Save());
    return file;
  }
  fs::path dir;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int ItemOf(const fs::path& file) {
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, 0));
  return s ? s->SelectItem(L"Item").c_int() : -1;
}

// The pending event's first line, taken.
std::wstring Refusal() {
  Zypevent* e = Zypevent::GetZypevent();
  std::wstring text = e && e->GetMessageCount() ? e->GetMessage(0) : L"(no event)";
  if (e) e->Cancel(false);
  return text;
}

void Change(ZypmsgMgr& s, int value) {
  s.SelectItem(L"Item").SetData(QevmsgData(std::int32_t(value)));
  s.SetModified();
}

// How the second saver comes to the file.
enum class Way { Own, Settings, Overwrite, SaveAs };
struct Row {
  const char* what;
  Way way;
};
// The savers of every kind of file the program keeps: its own file, read and saved (workspace,
// portfolio, model, scripts map, a data set's cache); a settings or configuration store (mode 3);
// a save the user allowed to replace a changed file (a data store's root, whose store lock keeps
// other writers out; a damaged portfolio saved anyway); another store saved onto the file.
const Row kRows[] = {{"workspace, portfolio, model, scripts map, data set cache", Way::Own},
                     {"settings, configuration", Way::Settings},
                     {"data store root, damaged portfolio saved anyway", Way::Overwrite},
                     {"another file saved as onto it", Way::SaveAs}};

// The second saver's store, opened on the file as it is before the first saver's save.
std::unique_ptr<ZypmsgMgr> OpenSecond(const fs::path& dir, const fs::path& file, Way way) {
  if (way == Way::SaveAs) {
    std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(dir / "elsewhere.hvx", 2, 2024, 0));
    other->DeclareItem(L"Item", QevmsgData(std::int32_t(0)));
    return other;
  }
  std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(file, way == Way::Settings ? 3 : 0));
  if (s && way == Way::Overwrite) s->AllowOverwrite();
  return s;
}

int SaveSecond(ZypmsgMgr& s, const fs::path& file, Way way) {
  return way == Way::SaveAs ? s.Save(file.wstring().c_str()) : s.Save();
}

// The first saver stops at its rename (its file written, checked and about to replace the old
// one); the second saver then saves the same file from start to end; then the first goes on. Both
// savers read the file before either saved. One of them must be refused, and what is on disk is
// the change of the one that was not.
TEST_F(SaveLock, OfTwoSavesOfOneFileInOneProcessOneIsRefused) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const fs::path file = Made("shared.hvx");
    std::unique_ptr<ZypmsgMgr> first(ZypmsgMgr::Factory(file, 0));
    std::unique_ptr<ZypmsgMgr> second = OpenSecond(dir, file, row.way);
    ASSERT_TRUE(first && second);
    Change(*first, 1);
    Change(*second, 2);

    std::mutex m;
    std::condition_variable cv;
    bool atRename = false, go = false;
    std::thread::id waiting;  // the first saver's thread: only its save stops at the rename
    plat::set_rename_hook([&](const fs::path&, const fs::path&) {
      std::unique_lock<std::mutex> lock(m);
      if (std::this_thread::get_id() != waiting) return true;
      atRename = true;
      cv.notify_all();
      // bounded: a save that waited for the first would hang the test instead of failing it
      cv.wait_for(lock, std::chrono::seconds(60), [&] { return go; });
      return true;
    });
    int firstSaved = -1;
    std::wstring firstWhy;
    std::thread saver([&] {
      {
        std::lock_guard<std::mutex> lock(m);
        waiting = std::this_thread::get_id();
      }
      firstSaved = first->Save();
      if (!firstSaved) firstWhy = Refusal();
    });
    {
      std::unique_lock<std::mutex> lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return atRename; }))
          << "the first save never reached its rename";
    }
    const int secondSaved = SaveSecond(*second, file, row.way);
    const std::wstring secondWhy = secondSaved ? L"" : Refusal();
    {
      std::lock_guard<std::mutex> lock(m);
      go = true;
    }
    cv.notify_all();
    saver.join();
    plat::set_rename_hook({});

    EXPECT_EQ(firstSaved, 1) << plat::to_utf8(firstWhy);
    EXPECT_EQ(secondSaved, 0) << "both saves said saved; the second's change is gone";
    EXPECT_NE(secondWhy.find(L"is in use by another window of this program (process " + std::to_wstring(::getpid())),
              std::wstring::npos)
        << plat::to_utf8(secondWhy);
    EXPECT_EQ(ItemOf(file), 1);
    EXPECT_TRUE(second->IsModified()) << "the refused change stays to be saved elsewhere";
    first.reset();
    second.reset();
    fs::remove(file);
  }
}

// The same with two processes: the first saver is a child process stopped at its rename.
TEST_F(SaveLock, OfTwoSavesOfOneFileInTwoProcessesOneIsRefused) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const fs::path file = Made("shared.hvx");
    std::unique_ptr<ZypmsgMgr> second = OpenSecond(dir, file, row.way);
    ASSERT_TRUE(second);
    Change(*second, 2);
    int atRename[2], go[2];
    ASSERT_EQ(::pipe(atRename), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::unique_ptr<ZypmsgMgr> first(ZypmsgMgr::Factory(file, 0));
      if (!first) ::_exit(3);
      Change(*first, 1);
      plat::set_rename_hook([&](const fs::path&, const fs::path&) {
        char c = 'r';
        if (::write(atRename[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(4);
        return true;
      });
      ::_exit(first->Save() ? 0 : 1);
    }
    char c = 0;
    const bool reached = ::read(atRename[0], &c, 1) == 1;
    const int secondSaved = reached ? SaveSecond(*second, file, row.way) : -1;
    const std::wstring secondWhy = secondSaved == 0 ? Refusal() : L"";
    (void)!::write(go[1], "g", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {atRename[0], atRename[1], go[0], go[1]}) ::close(fd);
    ASSERT_TRUE(reached) << "the first save never reached its rename";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the first save (1 refused, 3 not opened)";
    EXPECT_EQ(secondSaved, 0) << "both saves said saved; the second's change is gone";
    EXPECT_NE(secondWhy.find(L"is in use by process " + std::to_wstring(child)), std::wstring::npos)
        << plat::to_utf8(secondWhy);
    EXPECT_EQ(ItemOf(file), 1);
    second.reset();
    fs::remove(file);
  }
}

// A store that holds its file (the workspace one instance edits) keeps every other save out for
// as long as it is open, its own saves included, and the hold follows its saves to their files.
TEST_F(SaveLock, AHeldFileTakesNoOtherSaveUntilItsHolderCloses) {
  const fs::path file = Made("held.hvx");
  std::unique_ptr<ZypmsgMgr> holder(ZypmsgMgr::Factory(file, 0));
  ASSERT_TRUE(holder->Hold());
  EXPECT_TRUE(holder->IsHeld());

  // another store of this process: told who has the file, refused on every save
  std::unique_ptr<ZypmsgMgr> other(ZypmsgMgr::Factory(file, 0));
  EXPECT_FALSE(other->Hold());
  const std::wstring told = Refusal();
  EXPECT_NE(told.find(L"is open in another window of this program (process " + std::to_wstring(::getpid())),
            std::wstring::npos)
      << plat::to_utf8(told);
  EXPECT_FALSE(other->IsHeld());
  Change(*other, 7);
  EXPECT_FALSE(other->CheckSave());
  EXPECT_NE(Refusal().find(L"is in use by"), std::wstring::npos);
  EXPECT_EQ(other->Save(), 0);
  EXPECT_NE(Refusal().find(L"is in use by"), std::wstring::npos);
  std::unique_ptr<ZypmsgMgr> stranger(ZypmsgMgr::Factory(dir / "stranger.hvx", 2, 2024, 0));
  EXPECT_EQ(stranger->Save(file.wstring().c_str()), 0) << "saved as onto a held file";
  EXPECT_NE(Refusal().find(L"is in use by"), std::wstring::npos);
  EXPECT_EQ(ItemOf(file), 0);

  // the holder saves, and keeps the file it wrote
  Change(*holder, 1);
  ASSERT_TRUE(holder->CheckSave()) << plat::to_utf8(Refusal());
  ASSERT_TRUE(holder->Save()) << plat::to_utf8(Refusal());
  EXPECT_TRUE(holder->IsHeld());
  EXPECT_EQ(other->Save(), 0);
  EXPECT_NE(Refusal().find(L"is in use by"), std::wstring::npos);
  EXPECT_EQ(ItemOf(file), 1);

  // saved under another name, it holds that one; the first file is free again
  const fs::path moved = dir / "moved.hvx";
  ASSERT_TRUE(holder->Save(moved.wstring().c_str()));
  EXPECT_TRUE(holder->IsHeld());
  std::unique_ptr<ZypmsgMgr> later(ZypmsgMgr::Factory(file, 0));
  EXPECT_TRUE(later->Hold()) << plat::to_utf8(Refusal());
  std::unique_ptr<ZypmsgMgr> onMoved(ZypmsgMgr::Factory(moved, 0));
  EXPECT_FALSE(onMoved->Hold());
  Zypevent::ClearZypevent();

  // closed, the holder lets go; the store refused before finds the file saved since it read it
  holder.reset();
  onMoved.reset();
  std::unique_ptr<ZypmsgMgr> next(ZypmsgMgr::Factory(moved, 0));
  EXPECT_TRUE(next->Hold());
  later.reset();
  EXPECT_EQ(other->Save(), 0);
  EXPECT_NE(Refusal().find(L"changed on disk since it was opened here"), std::wstring::npos);

  // a store not yet written takes the hold with its first save
  std::unique_ptr<ZypmsgMgr> fresh(ZypmsgMgr::Factory(dir / "fresh.hvx", 4, 2024, 0));
  EXPECT_TRUE(fresh->Hold());
  EXPECT_FALSE(fresh->IsHeld());
  ASSERT_TRUE(fresh->Save());
  EXPECT_TRUE(fresh->IsHeld());
}

// A store whose file another store saved over since it was read holds nothing when it asks to: its
// lock would be on the file it read, which no longer stands at the path. It is told so, and the
// file at the path stays free for the store that reads it now.
TEST_F(SaveLock, AFileSavedOverSinceItWasReadIsNotHeld) {
  const fs::path file = Made("saved-over.hvx");
  std::unique_ptr<ZypmsgMgr> stale(ZypmsgMgr::Factory(file, 0));
  {
    std::unique_ptr<ZypmsgMgr> writer(ZypmsgMgr::Factory(file, 0));
    Change(*writer, 3);
    ASSERT_TRUE(writer->Save()) << plat::to_utf8(Refusal());
  }
  EXPECT_FALSE(stale->Hold());
  EXPECT_NE(Refusal().find(L"changed on disk since it was opened here"), std::wstring::npos);
  EXPECT_FALSE(stale->IsHeld());
  std::unique_ptr<ZypmsgMgr> fresh(ZypmsgMgr::Factory(file, 0));
  EXPECT_TRUE(fresh->Hold()) << plat::to_utf8(Refusal());
  EXPECT_TRUE(fresh->IsHeld());
  EXPECT_EQ(ItemOf(file), 3);
}

// A save that meets the lock of another saver, which lets go before it can be named (its save
// ended just then), goes on to its checks: the user is told what that save did, not that an
// unknown program holds the file.
TEST_F(SaveLock, AHolderWhoseSaveJustEndedIsNotTakenForAnUnknownProgram) {
  const fs::path file = Made("just-saved.hvx");
  std::unique_ptr<ZypmsgMgr> stale(ZypmsgMgr::Factory(file, 0));
  {
    std::unique_ptr<ZypmsgMgr> writer(ZypmsgMgr::Factory(file, 0));
    Change(*writer, 5);
    ASSERT_TRUE(writer->Save()) << plat::to_utf8(Refusal());
  }
  Change(*stale, 7);
  for (const char* call : {"CheckSave", "Save"}) {
    SCOPED_TRACE(call);
    int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    plat::set_lock_holder_hook([&](int) {
      if (holder >= 0) ::close(holder);
      holder = -1;
    });
    EXPECT_FALSE(std::string(call) == "Save" ? stale->Save() : stale->CheckSave());
    plat::set_lock_holder_hook({});
    EXPECT_EQ(holder, -1) << "the save met the lock";
    if (holder >= 0) ::close(holder);
    const std::wstring why = Refusal();
    EXPECT_NE(why.find(L"changed on disk since it was opened here"), std::wstring::npos) << plat::to_utf8(why);
  }
  EXPECT_EQ(ItemOf(file), 5);
}

// Another process holding the file is named with its process id and computer.
TEST_F(SaveLock, TheHolderIsNamedByProcessAndComputer) {
  const fs::path file = Made("held.hvx");
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<ZypmsgMgr> holder(ZypmsgMgr::Factory(file, 0));
    const char c = holder && holder->Hold() ? 'y' : 'n';
    char d;
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &d, 1) != 1) ::_exit(2);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::unique_ptr<ZypmsgMgr> mine(ZypmsgMgr::Factory(file, 0));
  EXPECT_FALSE(mine->Hold());
  const std::wstring told = Refusal();
  Change(*mine, 5);
  EXPECT_EQ(mine->Save(), 0);
  const std::wstring refused = Refusal();
  (void)!::write(done[1], "d", 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  std::string program;  // a child has its parent's program name
  std::getline(std::ifstream("/proc/self/comm"), program);
  const std::wstring who = L"process " + std::to_wstring(child) + L" (" + plat::from_utf8(program) + L")";
  const std::wstring on = plat::from_utf8(std::string(" on ") + host);
  for (const std::wstring& text : {told, refused}) {
    EXPECT_NE(text.find(who), std::wstring::npos) << plat::to_utf8(text);
    EXPECT_NE(text.find(on), std::wstring::npos) << plat::to_utf8(text);
  }
  EXPECT_EQ(ItemOf(file), 0);
  EXPECT_TRUE(mine->Save()) << "the holder gone, the file as this store read it: " << plat::to_utf8(Refusal());
  EXPECT_EQ(ItemOf(file), 5);
}

// A file its owner made read-only is not replaced by a save (the rename would go round its mode),
// whether the store read it, reaches it through a link, or is saved onto it.
TEST_F(SaveLock, AReadOnlyFileIsNotRewritten) {
  const fs::path file = Made("ro.hvx");
  fs::create_symlink("ro.hvx", dir / "link.hvx");
  const struct {
    const char* what;
    const char* open;  // the store's own file, or null: another store saved onto it
  } rows[] = {{"its own file", "ro.hvx"}, {"through a link", "link.hvx"}, {"saved onto", nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    const std::string before = ReadAll(file);
    std::unique_ptr<ZypmsgMgr> s(row.open ? ZypmsgMgr::Factory(dir / row.open, 0)
                                          : ZypmsgMgr::Factory(dir / "other.hvx", 2, 2024, 0));
    ASSERT_TRUE(s);
    if (!row.open) s->DeclareItem(L"Item", QevmsgData(std::int32_t(0)));
    Change(*s, 9);
    const std::wstring target = row.open ? std::wstring() : file.wstring();
    EXPECT_EQ(s->Save(target.empty() ? nullptr : target.c_str()), 0);
    const std::wstring why = Refusal();
    EXPECT_NE(why.find(L"is read-only"), std::wstring::npos) << plat::to_utf8(why);
    EXPECT_EQ(ReadAll(file), before);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // made writable by its owner, it takes the save
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_TRUE(s->Save(target.empty() ? nullptr : target.c_str())) << plat::to_utf8(Refusal());
    EXPECT_EQ(ItemOf(file), 9);
    Change(*s, 0);
    ASSERT_TRUE(s->Save(target.empty() ? nullptr : target.c_str()));
  }
}

}  // namespace
