// Whole stores: a generated store's root file stays small, saves killed at random points leave
// only whole files, a full disk fails a save without losing anything, and a retry writes it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>

#include "app/datastore/generator.h"
#include "app/datastore/tests/fixture.h"
#include "datastore/testing/dstoretest.h"
#include "platform/testing/longform.h"

namespace qvstest {
namespace {

using Stores = StoreTest;

// The close of the first day of a set, as held in memory or in its cache file.
double FirstClose(const QevmsgField& set) {
  ZypmsgRecurs walk(set, false);
  while (walk.Next()) {
    dstore::Bar b;
    if (walk.c_name()[0] == L'D' && dstore::ReadBar(walk.c_data(), b)) return b.close;
  }
  return 0;
}
std::uint64_t DayCount(const QevmsgField& set) {
  std::uint64_t n = 0;
  ZypmsgRecurs walk(set, false);
  while (walk.Next()) n += walk.c_name()[0] == L'D';
  return n;
}
// Sets the close of every set's first day and marks it modified.
void EditFirstDays(QVStoreCore& pane, const std::vector<std::uint64_t>& sets, double close) {
  for (std::uint64_t pos : sets) {
    QevmsgField set(pane.Store()->Zypos2Object(pos));
    ZypmsgRecurs walk(set, false);
    while (walk.Next()) {
      if (walk.c_name()[0] != L'D') continue;
      dstore::Bar b;
      dstore::ReadBar(walk.c_data(), b);
      b.close = close;
      dstore::WriteBar(walk.r_Data(), b);
      break;
    }
    pane.Store()->PageState(set, kZypPageModified, 0);
  }
}

// Short form: 600 sets; bars kept in the root file still grow it far past the 2 % allowed.
TEST_F(Stores, TheRootFileDoesNotGrowWithTheBarsAndReopeningReadsTheCaches) {
  const int sets = vtest::ShortOrLong(600, 3000);
  qvs::GeneratorOptions o;
  o.sets = sets;
  o.countries = 3;
  o.flushedShare = 1.0;
  std::uintmax_t sizes[2];
  qvs::GeneratedStore made;
  for (int years : {0, 1}) {
    o.years = 0;
    o.months = years * 3;
    const fs::path dir = tmp / ("G" + std::to_string(years) + ".Kelmqvs");
    QVStoreCore& pane = NewPane();
    pane.NewQVStoreMgr(dir);
    made = qvs::GenerateQVStore(pane, o);
    EXPECT_EQ(made.sets.size(), std::size_t(sets));
    pane.SaveAttachmentMgr();
    sizes[years] = fs::file_size(dir / "Kelmqvs.Kelmroot");
    if (years) {
      EXPECT_GT(made.bars, std::uint64_t(sets) * 50);
      pane.SaveCustomState();
    }
  }
  EXPECT_LT(sizes[1], sizes[0] + sizes[0] / 50) << sizes[0] << " without bars, " << sizes[1] << " with";
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();
  QVStoreCore& back = NewPane();
  back.RestoreQVStoreMgr(tmp / "G1.Kelmqvs");
  // 20 different sets: a set paged in by an earlier pick would hold its content already
  std::vector<std::uint64_t> picks = made.sets;
  std::shuffle(picks.begin(), picks.end(), std::mt19937(5));
  picks.resize(20);
  for (std::uint64_t pos : picks) {
    QevmsgField set(back.Store()->Zypos2Object(pos));
    ASSERT_TRUE(set.IsField());
    EXPECT_EQ(set.r_Desc().GetCount(), 0u) << "content comes from the cache only";
    ASSERT_EQ(back.PageDatasetIn(set.GetZypos()), 0);
    EXPECT_GT(DayCount(set), 50u);
  }
}

// The acceptable first closes of each set: what its cache held before the save and what the save
// writes.
std::map<std::uint64_t, double> CachedFirstCloses(QVStoreCore& pane, const std::vector<std::uint64_t>& sets) {
  std::map<std::uint64_t, double> out;
  for (std::uint64_t pos : sets) {
    QevmsgField set(pane.Store()->Zypos2Object(pos));
    std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(*pane.GetItemDiskPath(set), 0));
    out[pos] = cache ? FirstClose(QevmsgField(*cache)) : -1;
  }
  return out;
}

// Short form: 150 sets and 6 kills. A save that writes any file in place leaves a torn file in
// most kills, since the kills fall anywhere inside a whole save.
TEST_F(Stores, SavesKilledAtRandomPointsLeaveOnlyWholeFiles) {
  const fs::path dir = tmp / "K.Kelmqvs";
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(dir);
  qvs::GeneratorOptions o;
  o.sets = vtest::ShortOrLong(150, 500);
  o.years = 0;
  o.months = 1;
  o.lastYear = 2024;
  o.flushedShare = 0;
  qvs::GeneratedStore made = qvs::GenerateQVStore(pane, o);
  pane.SaveAttachmentMgr();
  std::map<std::uint64_t, std::uint64_t> days;
  for (std::uint64_t pos : made.sets) days[pos] = DayCount(QevmsgField(pane.Store()->Zypos2Object(pos)));

  auto saveInChild = [&] {
    pid_t child = ::fork();
    if (child == 0) {
      try {
        pane.SaveAttachmentMgr();
      } catch (Zypevent* e) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    return child;
  };
  // how long a whole save takes here, so the kills fall inside it
  EditFirstDays(pane, made.sets, 1000);
  auto t0 = std::chrono::steady_clock::now();
  pid_t timed = saveInChild();
  int status = 0;
  ASSERT_EQ(::waitpid(timed, &status, 0), timed);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  RecordProperty("whole_save_us", static_cast<int>(whole.count()));

  std::mt19937 rng(11);
  const int rounds = vtest::ShortOrLong(6, 20);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    std::map<std::uint64_t, double> before = CachedFirstCloses(pane, made.sets);
    const double next = 2000 + round;
    EditFirstDays(pane, made.sets, next);
    pid_t child = saveInChild();
    const long wait = static_cast<long>(rng() % static_cast<unsigned>(whole.count() + 1));
    timespec ts{wait / 1000000, (wait % 1000000) * 1000};
    ::nanosleep(&ts, nullptr);
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    ASSERT_TRUE(ZypmsgMgr_IsValid(dir / "Kelmqvs.Kelmroot"));
    std::unique_ptr<ZypmsgMgr> root(ZypmsgMgr::Factory(dir / "Kelmqvs.Kelmroot", 0));
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->AssertValid());
    int newer = 0;
    for (std::uint64_t pos : made.sets) {
      QevmsgField set(pane.Store()->Zypos2Object(pos));
      const fs::path cache = *pane.GetItemDiskPath(set);
      ASSERT_TRUE(ZypmsgMgr_IsValid(cache)) << cache;
      std::unique_ptr<ZypmsgMgr> c(ZypmsgMgr::Factory(cache, 0));
      ASSERT_TRUE(c);
      QevmsgField content(*c);
      EXPECT_EQ(DayCount(content), days[pos]) << cache;
      const double close = FirstClose(content);
      EXPECT_TRUE(close == before[pos] || close == next) << cache << ": " << close;
      newer += close == next;
      EXPECT_TRUE(root->Zypos2Object(pos).IsField()) << "every set is in the root file";
    }
    RecordProperty("round" + std::to_string(round) + "_new", newer);
  }
  // afterwards a save in this process completes and leaves no temporary file behind
  pane.SaveAttachmentMgr();
  std::size_t temps = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    temps += e.path().extension() == ".tmp";
  EXPECT_EQ(temps, 0u);
}

TEST_F(Stores, AFullDiskFailsTheSaveLosesNothingAndARetryWritesIt) {
  const fs::path dir = tmp / "F.Kelmqvs";
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(dir);
  qvs::GeneratorOptions o;
  o.sets = 20;
  o.flushedShare = 0;
  qvs::GeneratedStore made = qvs::GenerateQVStore(pane, o);
  pane.SaveAttachmentMgr();
  std::map<fs::path, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path()] = ReadAll(e.path());
  EditFirstDays(pane, made.sets, 4242);

  pid_t child = ::fork();
  if (child == 0) {
    // files may not grow past 4 KB: every cache and the root file are larger
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small{4096, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &small);
    int code = 0;
    // one cause, one report: not one per set
    int reported = 0;
    Zypevent::Register4Zypevents(
        34034, [](int, void* user, Zypevent* e) { ++*static_cast<int*>(user); e->Cancel(false); return 0; },
        1u << Zypevent::kError, &reported);
    try {
      pane.SaveAttachmentMgr();
      code = 10;  // reported success
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    Zypevent::Unregister4Zypevents(34034);
    if (reported != 1) code = code ? code : 15;
    for (const auto& [path, bytes] : files)
      if (ReadAll(path) != bytes) code = code ? code : 11;
    for (std::uint64_t pos : made.sets)
      if (!(pane.Store()->PageState(pane.Store()->Zypos2Object(pos), 0, 0) & kZypPageModified)) code = code ? code : 12;
    rlimit room{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &room);
    try {
      pane.SaveAttachmentMgr();
    } catch (Zypevent* e) {
      ::_exit(13);
    }
    for (std::uint64_t pos : made.sets) {
      QevmsgField set(pane.Store()->Zypos2Object(pos));
      std::unique_ptr<ZypmsgMgr> c(ZypmsgMgr::Factory(*pane.GetItemDiskPath(set), 0));
      if (!c || FirstClose(QevmsgField(*c)) != 4242) code = code ? code : 14;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 success reported, 11 a file changed, 12 a set clean, 13 retry failed, "
                                       "14 retry wrote the wrong content, 15 not one report for the sets' one cause";
}

}  // namespace
}  // namespace qvstest
