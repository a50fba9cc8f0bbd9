/*
 * Tests the standard user folders and the atomic file writer against a real file system. Folder
 * tests redirect environment variables into a temporary directory and check the resulting paths
 * and permissions. Writer tests install hooks that replace the write call or stop just before the
 * rename, then check that the target holds either its old or its new content in full. The hooks
 * and the environment belong to the whole process, so the fixture puts both back after each test.
 */
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, with the environment variables the test changes restored afterwards.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vantelo-paths-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own buffer; the
    // finished name is read back from tmpl.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override {
    // Cleared here as well as in the tests, because a failed ASSERT leaves a test early and its
    // hook would then act on the tests that follow.
    plat::set_write_hook({});
    plat::set_rename_hook({});
    for (auto& [name, value] : m_saved) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    // The overload with an error code does not throw, so a failed cleanup cannot end the run.
    fs::remove_all(m_dir, ec);
  }
  void set_env(const char* name, const std::string& value, bool unset = false) {
    // Only the first change saves the old value. A test that sets XDG_RUNTIME_DIR and later unsets
    // it still gets back what was there before it began.
    if (!m_saved.count(name)) {
      const char* old = std::getenv(name);
      m_saved[name] = {old != nullptr, old ? old : ""};
    }
    if (unset)
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The temporary stream is flushed and closed when the statement ends, so a read right after it
  // sees the whole text.
  static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  // Lists everything in the test folder, which is how a leftover temporary file is noticed. The
  // order is unspecified, so the tests compare lists only when one name is expected.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(m_dir)) out.push_back(e.path().filename().string());
    return out;
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st{};
    // The failure value lies outside the 07777 range, so a missing file can never match an
    // expected mode.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
  }

  fs::path m_dir;
  // Maps a variable name to whether it was set and to its old text; the flag separates an empty
  // variable from an absent one.
  std::map<std::string, std::pair<bool, std::string>> m_saved;
};

TEST_F(PathsTest, XdgFoldersAreCreatedPrivate) {
  set_env("HOME", (m_dir / "home").string());
  set_env("XDG_DATA_HOME", (m_dir / "data").string());
  set_env("XDG_CONFIG_HOME", "relative/ignored");
  set_env("XDG_DOWNLOAD_DIR", "", true);

  const fs::path data = plat::user_data_dir();
  EXPECT_EQ(data, m_dir / "data" / "Vantelo");
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_EQ(mode_of(data), 0700u);
  // The parent did not exist either, so it too must be created with access for the owner only.
  EXPECT_EQ(mode_of(m_dir / "data"), 0700u);

  const fs::path config = plat::config_dir();  // a relative XDG path is ignored
  EXPECT_EQ(config, m_dir / "home" / ".config" / "Vantelo");
  EXPECT_TRUE(fs::is_directory(config));
  EXPECT_EQ(mode_of(config), 0700u);

  EXPECT_EQ(plat::downloads_dir(), m_dir / "home" / "Downloads");
  set_env("XDG_DOWNLOAD_DIR", (m_dir / "dl").string());
  EXPECT_EQ(plat::downloads_dir(), m_dir / "dl");
  EXPECT_EQ(plat::home_dir(), m_dir / "home");

  set_env("TMPDIR", m_dir.string());
  EXPECT_EQ(plat::temp_dir(), m_dir);
}

TEST_F(PathsTest, RuntimeDirectory) {
  set_env("XDG_RUNTIME_DIR", (m_dir / "run").string());
  EXPECT_EQ(plat::runtime_dir(), m_dir / "run");

  set_env("XDG_RUNTIME_DIR", "", true);
  const fs::path rt = plat::runtime_dir();
  EXPECT_EQ(rt, fs::path("/tmp") / ("vantelo-" + std::to_string(getuid())));
  struct stat st{};
  // lstat does not follow links, so a symbolic link at this path would fail the directory check
  // below.
  ASSERT_EQ(::lstat(rt.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

// As root, a child that drops to another user must refuse a fallback folder (or a link to one)
// that is not its own.
TEST_F(PathsTest, RuntimeDirectoryOfSomeoneElseIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a folder for another user";
  const uid_t victim = 65534;
  const fs::path planted = fs::path("/tmp") / ("vantelo-" + std::to_string(victim));
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"folder owned by root", [&] { ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0); }},
      {"link to the user's own folder",
       [&] {
         const fs::path target = m_dir / "theirs";
         ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
         ASSERT_EQ(::chown(target.c_str(), victim, victim), 0);
         // mkdtemp makes the folder 0700. Without this change the other user could not reach the
         // target at all, and the refusal would prove nothing about the link.
         ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
         ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(planted, ec);
    // symlink_status looks at the link itself, so even a dangling link counts as something that
    // could not be removed.
    if (fs::exists(fs::symlink_status(planted))) GTEST_SKIP() << planted << " is in use";
    c.plant();
    set_env("XDG_RUNTIME_DIR", "", true);
    // A process that gives up root cannot take it back, so the check runs in a child and its exit
    // code carries the result: 0 refused, 1 accepted, 3 could not change user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first, because after setuid the process no longer has the right to change
      // it.
      if (setgid(victim) != 0 || setuid(victim) != 0) _exit(3);
      try {
        plat::runtime_dir();
        // _exit skips destructors and exit handlers, which belong to the parent's copy of the test
        // run.
        _exit(1);
      } catch (const std::system_error&) {
        _exit(0);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Removed before the assertions, so a failure does not leave the planted entry in /tmp.
    fs::remove_all(planted, ec);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "exit 1: accepted a folder not its own";
  }
}

TEST_F(PathsTest, UserIdentity) {
  const passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(plat::user_name(), plat::from_utf8(pw->pw_name));
  EXPECT_EQ(plat::runs_elevated(), geteuid() == 0);
}

TEST_F(PathsTest, AtomicWriteReplacesWholeFile) {
  const fs::path target = m_dir / "store.bin";
  write(target, "old content");
  std::string big(1 << 20, 'x');
  // A repeating alphabet makes lost or misplaced pieces visible, which a block of one letter would
  // not.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  std::error_code ec;
  ASSERT_TRUE(plat::atomic_write(target, big.data(), big.size(), &ec, 0600)) << ec.message();
  EXPECT_FALSE(ec);
  EXPECT_EQ(read(target), big);
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"store.bin"});

  // Several writes through one file, then an empty file.
  plat::AtomicFile f;
  ASSERT_TRUE(f.Open(target));
  ASSERT_TRUE(f.Write("ab", 2));
  // A write of no bytes must succeed and add nothing.
  ASSERT_TRUE(f.Write("", 0));
  ASSERT_TRUE(f.Write("cd", 2));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(read(target), "abcd");
  ASSERT_TRUE(plat::atomic_write(target, "", 0));
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(names(), std::vector<std::string>{"store.bin"});
}

TEST_F(PathsTest, StopBeforeRenameKeepsOldFileAndLeavesNoTemp) {
  const fs::path target = m_dir / "store.bin";
  write(target, "old content");
  fs::path seen_temp;
  // Returning false stops the commit after the data is written but before the rename, the last
  // moment at which the old file is still in place.
  plat::set_rename_hook([&](const fs::path& temp, const fs::path& to) {
    seen_temp = temp;
    EXPECT_EQ(to, target);
    EXPECT_EQ(temp.parent_path(), target.parent_path());  // same folder, so the rename is atomic
    EXPECT_EQ(read(temp), "new content");                 // everything was written and flushed
    return false;
  });
  std::error_code ec;
  EXPECT_FALSE(plat::atomic_write(target, "new content", 11, &ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(seen_temp.empty());
  EXPECT_EQ(read(target), "old content");
  EXPECT_FALSE(fs::exists(seen_temp));
  EXPECT_EQ(names(), std::vector<std::string>{"store.bin"});
}

// Each hook stands in for the system write call and misbehaves in one way; ok says whether the
// whole operation should still succeed. Short writes and EINTR must be retried, while errors, zero
// progress and false byte counts must fail.
TEST_F(PathsTest, WriteFaultsFailAndKeepOldFile) {
  using Hook = std::function<long(int, const void*, std::size_t)>;
  struct Case {
    const char* what;
    Hook hook;
    bool ok;
  } cases[] = {
      {"one byte per call", [](int fd, const void* d, std::size_t) { return long(::write(fd, d, 1)); }, true},
      {"interrupted once",
       [n = 0](int fd, const void* d, std::size_t s) mutable {
         if (n++ == 0) {
           errno = EINTR;
           return -1L;
         }
         return long(::write(fd, d, s));
       },
       true},
      {"no progress", [](int, const void*, std::size_t) { return 0L; }, false},
      {"disk full",
       [](int, const void*, std::size_t) {
         errno = ENOSPC;
         return -1L;
       },
       false},
      {"full on the second call",
       [n = 0](int fd, const void* d, std::size_t s) mutable {
         // Half of the data reaches the temporary file before the error, so a partly filled file
         // has to be thrown away.
         if (n++ == 0) return long(::write(fd, d, s / 2));
         errno = ENOSPC;
         return -1L;
       },
       false},
      {"claims more than it wrote",
       [](int fd, const void* d, std::size_t s) { return long(::write(fd, d, s / 2)) >= 0 ? long(s) : -1L; }, false},
      {"claims more than asked", [](int fd, const void* d, std::size_t s) { return long(s + 1); }, false},
  };
  // 31 characters, so a hook that halves the request writes 15 bytes. One case then claims all 31,
  // which adding up return values alone would not detect.
  const std::string fresh = "new content that is long enough";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = m_dir / "store.bin";
    const fs::path absent = m_dir / "absent.bin";
    write(target, "old content");
    plat::set_write_hook(c.hook);
    std::error_code ec;
    EXPECT_EQ(plat::atomic_write(target, fresh.data(), fresh.size(), &ec), c.ok);
    EXPECT_EQ(read(target), c.ok ? fresh : "old content");
    EXPECT_EQ(bool(ec), !c.ok);
    if (!c.ok) {
      EXPECT_FALSE(plat::atomic_write(absent, fresh.data(), fresh.size()));
      EXPECT_FALSE(fs::exists(absent));  // a failed first write creates nothing
    }
    plat::set_write_hook({});
    EXPECT_EQ(names(), std::vector<std::string>{"store.bin"}) << "a temporary file was left behind";
  }
  // Repeats the full-disk case to check which error the caller receives: the errno set in the hook
  // must come through, not just some failure.
  const std::error_code full = [&] {
    plat::set_write_hook([](int, const void*, std::size_t) {
      errno = ENOSPC;
      return -1L;
    });
    std::error_code ec;
    plat::atomic_write(m_dir / "store.bin", "x", 1, &ec);
    plat::set_write_hook({});
    return ec;
  }();
  EXPECT_EQ(full, std::errc::no_space_on_device);
}

TEST_F(PathsTest, OpenFailuresAndAbandonedFiles) {
  plat::AtomicFile f;
  // The parent folder is missing, so no temporary file can be made. Write and Commit on the
  // unopened object must then fail as well.
  EXPECT_FALSE(f.Open(m_dir / "missing" / "file.bin"));
  EXPECT_EQ(f.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_FALSE(f.Commit());

  const fs::path target = m_dir / "kept.bin";
  write(target, "old");
  {
    plat::AtomicFile g;
    ASSERT_TRUE(g.Open(target));
    ASSERT_TRUE(g.Write("new", 3));
    EXPECT_EQ(names().size(), 2u);  // the temporary file beside the target
  }  // destroyed without Commit
  // Destroying the object without Commit discards the new data and removes the temporary file.
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"kept.bin"});
}

}  // namespace
