// Directory watches: which changes arrive, for which entry, and what the directory's own end says.
#include "platform/dirwatch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Gives each test a watched folder with a subfolder, a sibling folder outside it, and a DirWatch.
// Changes pile up in seen, so a test can wait for one event and then examine the earlier ones too.
class DirWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("dirwatch-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed run with the same process id may have left this folder behind.
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    other = dir.string() + "-other";
    fs::create_directories(other);
    ASSERT_GE(watch.fd(), 0) << watch.error();
  }
  void TearDown() override {
    fs::remove_all(dir);
    fs::remove_all(other);
  }
  // Reads changes until `until` holds for one of them (bounded); every change read is kept.
  bool ReadUntil(const std::function<bool(const plat::DirWatch::Change&)>& until) {
    // At most 100 polls of 100 ms each, so a change that never comes fails the test after about
    // ten seconds instead of hanging it.
    for (int round = 0; round < 100; ++round) {
      pollfd p{watch.fd(), POLLIN, 0};
      if (::poll(&p, 1, 100) < 0) return false;
      // Read appends to seen, so only entries from this index on are new to the predicate.
      const std::size_t from = seen.size();
      if (!watch.Read(seen)) return false;
      for (std::size_t i = from; i < seen.size(); ++i)
        if (until(seen[i])) return true;
    }
    return false;
  }
  // Joins the bits of all events read so far for one name, since create, modify and close arrive
  // as separate changes. A name never seen gives 0.
  std::uint32_t MaskOf(const std::string& name) const {
    std::uint32_t m = 0;
    for (const auto& c : seen)
      if (c.name == name) m |= c.mask;
    return m;
  }
  // The temporary stream is closed at the end of the statement, and that close is what raises
  // IN_CLOSE_WRITE.
  static void Write(const fs::path& p, const char* text) { std::ofstream(p) << text; }

  fs::path dir, other;
  plat::DirWatch watch;
  std::vector<plat::DirWatch::Change> seen;
};

TEST_F(DirWatchTest, WrittenAndMovedInFilesAreReportedFinishedByName) {
  const int wd = watch.Add(dir);
  ASSERT_GE(wd, 0);
  Write(dir / "a.csv", "1");
  ASSERT_TRUE(ReadUntil([](const auto& c) { return c.name == "a.csv" && plat::DirWatch::Finished(c.mask); }));
  EXPECT_TRUE(MaskOf("a.csv") & IN_CREATE);
  EXPECT_TRUE(MaskOf("a.csv") & IN_CLOSE_WRITE);
  EXPECT_EQ(wd, seen.back().watch);

  // Written outside the watched folder, so the rename is the only thing the watch can see: the
  // mask must be IN_MOVED_TO alone, with no create or close.
  Write(other / "b.csv", "2");
  fs::rename(other / "b.csv", dir / "b.csv");
  ASSERT_TRUE(ReadUntil([](const auto& c) { return c.name == "b.csv"; }));
  EXPECT_EQ(std::uint32_t(IN_MOVED_TO), MaskOf("b.csv"));
  EXPECT_TRUE(plat::DirWatch::Finished(MaskOf("b.csv")));
  EXPECT_FALSE(plat::DirWatch::Finished(IN_CREATE | IN_MODIFY));  // still being written
}

TEST_F(DirWatchTest, SubdirectoryEntriesAreNotReported) {
  ASSERT_GE(watch.Add(dir), 0);
  Write(dir / "sub" / "deep.csv", "1");
  Write(dir / "top.csv", "1");  // a marker after the deep one
  // Events of one inotify queue come in order, so once top.csv has arrived, a report for the
  // earlier deep.csv would already be in seen.
  ASSERT_TRUE(ReadUntil([](const auto& c) { return c.name == "top.csv" && (c.mask & IN_CLOSE_WRITE); }));
  EXPECT_EQ(0u, MaskOf("deep.csv"));
}

TEST_F(DirWatchTest, OneWatchPerDirectoryAndMissingDirectoriesFail) {
  const int a = watch.Add(dir);
  // inotify returns the existing descriptor when the same directory is added again, so the count
  // below is 2 after three calls.
  EXPECT_EQ(a, watch.Add(dir));
  EXPECT_NE(a, watch.Add(other));
  EXPECT_EQ(2u, watch.Count());
  int err = 0;
  EXPECT_EQ(-1, watch.Add(dir / "missing", &err));
  EXPECT_EQ(ENOENT, err);
  Write(dir / "file", "x");
  EXPECT_EQ(-1, watch.Add(dir / "file", &err));  // a file is no directory
  EXPECT_EQ(ENOTDIR, err);
}

TEST_F(DirWatchTest, ARemovedDirectoryReportsItsEnd) {
  const int wd = watch.Add(other);
  ASSERT_GE(wd, 0);
  fs::remove_all(other);
  // The end is matched by watch number, not by name, because the event concerns the directory
  // itself and not an entry in it.
  ASSERT_TRUE(ReadUntil([&](const auto& c) { return c.watch == wd && plat::DirWatch::Gone(c.mask); }));
}

}  // namespace
