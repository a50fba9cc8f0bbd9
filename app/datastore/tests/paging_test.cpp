// Page bits and the disk through page-in, page-out and the save walk; damaged caches and the
// questions they raise; the cache store of a new data set.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "app/datastore/tests/fixture.h"
#include "datastore/testing/dstoretest.h"
#include "halvex/testing/damage.h"
#include "halvex/testing/eventlog.h"
#include "platform/paths.h"

namespace qvstest {
namespace {

using dstoretest::Day;

constexpr std::uint32_t kBits = kZypPageModified | kZypPageLoaded | kZypPagedOut | kZypPageRewrite;

struct FileId {
  bool exists = false;
  ino_t ino = 0;
  timespec mtime{};
  bool operator==(const FileId& o) const {
    return exists == o.exists && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};
FileId Id(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  return FileId{true, st.st_ino, st.st_mtim};
}

std::vector<Day> Days(int from, int count, double close) {
  std::vector<Day> out;
  for (int i = 0; i < count; ++i) out.push_back(dstoretest::Bar(from + i, 1, 2, 0.5, close + i, 100));
  return out;
}

// Dates of a set's day nodes, and the close of one.
std::vector<int> DatesOf(const QevmsgField& set) {
  std::vector<int> out;
  ZypmsgRecurs walk(set, false);
  while (walk.Next()) {
    dstore::Bar b;
    if (walk.c_name()[0] == L'D' && dstore::ReadBar(walk.c_data(), b)) out.push_back(b.date);
  }
  return out;
}

class Paging : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    pane = &NewPane();
    pane->NewQVStoreMgr(tmp / "P.Kelmqvs");
    store = pane->Store();
    market.Seat(NewMarket(L"C", L"M"));
  }
  // A country with one market, both with their folders.
  QevmsgField NewMarket(const wchar_t* country, const wchar_t* name) {
    QevmsgField root;
    root.Seat(*store);
    QevmsgField c(root.r_Desc().PushBack(country));
    c.r_Attr().DeclareItem(L"$Country");
    c.r_Attr().DeclareItem(L"$Folder");
    QevmsgField m(c.r_Desc().PushBack(name));
    m.r_Attr().DeclareItem(L"$Market");
    m.r_Attr().DeclareItem(L"$Folder");
    pane->MakeQVStoreFolder(c);
    pane->MakeQVStoreFolder(m);
    return m;
  }
  QevmsgField NewSet(const wchar_t* name, const std::vector<Day>& days) {
    QevmsgField set(market.r_Desc().PushBack(name));
    set.r_Attr().DeclareItem(L"$DataSet");
    set.r_Attr().DeclareItem(L"$OHLCvs");
    for (const Day& d : days) dstoretest::AddDay(set, d);
    store->PageState(set, kZypPageLoaded | kZypPageModified, 0);
    return set;
  }
  fs::path Cache(const QevmsgField& set) { return *pane->GetItemDiskPath(set); }
  // A paged-out set of eight years whose cache took two one-day saves, the last added at the
  // file's end; returns the file's size before that save (0 when that went wrong).
  std::uintmax_t SetOfTwoDaySaves(QevmsgField& set, std::vector<Day>& years) {
    years.clear();  // enough that a day's save adds a small part at the file's end
    for (int year = 2016; year <= 2023; ++year)
      for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 20; ++day)
          years.push_back(dstoretest::Bar(year * 10000 + month * 100 + day, 1, 2, 0.5, 3, 10));
    for (const Day& d : years) dstoretest::AddDay(set, d);
    store->PageState(set, kZypPageLoaded | kZypPageModified, 0);
    if (pane->PageDatasetOut(set.GetZypos(), true) != 0) return 0;
    // the first day's save writes the file whole (folding its earlier years); the next adds at its end
    std::uintmax_t first = 0;
    for (int day : {20231221, 20231222}) {
      first = fs::file_size(Cache(set));
      dstoretest::AddDay(set, dstoretest::Bar(day, 1, 2, 0.5, 9, 10));
      store->PageState(set, kZypPageModified, 0);
      if (pane->PageDatasetOut(set.GetZypos(), true) != 0) return 0;
    }
    EXPECT_GT(fs::file_size(Cache(set)), first) << "the day was added at the file's end";
    return fs::file_size(Cache(set)) > first ? first : 0;
  }
  // The files kept aside beside a damaged cache.
  std::vector<fs::path> KeptAside(const fs::path& cache) {
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(cache.parent_path()))
      if (e.path().filename().string().rfind(cache.filename().string() + ".damaged-", 0) == 0) aside.push_back(e.path());
    return aside;
  }
  std::uint32_t Bits(const QevmsgField& set) { return store->PageState(set, 0, 0) & kBits; }
  // The dates held by a set's cache file.
  std::vector<int> CachedDates(const QevmsgField& set) {
    std::unique_ptr<ZypmsgMgr> c(ZypmsgMgr::Factory(Cache(set), 0));
    if (!c) return {};
    return DatesOf(QevmsgField(*c));
  }
  QVStoreCore* pane = nullptr;
  ZypmsgMgr* store = nullptr;
  QevmsgField market;
};

enum class Op { In, Out, OutDrop };
enum class Disk { Absent, Created, Rewritten, Untouched };

TEST_F(Paging, StartBitsThroughEachOperationGiveTheEndBitsAndTheDisk) {
  // the node holds: with 2 the cache's 10 days plus day 11; with 4 nothing; with 1|4 an edit of day
  // 3 and a new day 12; with none the 10 days of an import made before any save
  struct Row {
    const char* name;
    std::uint32_t start;
    bool cached;  // a cache file of days 1..10 exists
    Op op;
    int answer;
    std::uint32_t end;
    Disk disk;
    std::vector<int> inMemory, onDisk;  // days (1..12) afterwards
  };
  const std::vector<int> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<int> eleven = ten, twelve = ten;
  eleven.push_back(11);
  twelve.push_back(12);
  const Row rows[] = {
      {"in: never saved", 0, false, Op::In, 1, 3, Disk::Absent, ten, {}},
      {"in: loaded", 2, true, Op::In, 1, 2, Disk::Untouched, eleven, ten},
      {"in: paged out", 4, true, Op::In, 0, 2, Disk::Untouched, ten, ten},
      {"in: edits while out", 5, true, Op::In, 0, 3, Disk::Untouched, twelve, ten},
      {"out: clean", 2, true, Op::Out, 1, 2, Disk::Untouched, eleven, ten},
      {"out: clean, drop", 2, true, Op::OutDrop, 1, 4, Disk::Untouched, {}, ten},
      {"out: never loaded, drop", 0, true, Op::OutDrop, 1, 4, Disk::Untouched, {}, ten},
      {"out: content no cache holds, drop", 0, false, Op::OutDrop, 0, 4, Disk::Created, {}, ten},
      {"out: new", 3, false, Op::Out, 0, 2, Disk::Created, eleven, eleven},
      {"out: modified", 3, true, Op::Out, 0, 2, Disk::Rewritten, eleven, eleven},
      {"out: modified, drop", 3, true, Op::OutDrop, 0, 4, Disk::Rewritten, {}, eleven},
      {"out: edits while out", 5, true, Op::OutDrop, 0, 4, Disk::Rewritten, {}, twelve},
      {"out: rewrite, loaded", 11, true, Op::Out, 0, 2, Disk::Rewritten, eleven, eleven},
      // edits once written are dropped: kept, each later save and page-in would merge them again
      {"out: rewrite while out keeps the cache", 13, true, Op::Out, 0, 4, Disk::Rewritten, {}, twelve},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::wstring name = L"S" + std::to_wstring(n++);
    QevmsgField set = NewSet(name.c_str(), Days(1, 10, 10));
    if (r.cached) {
      ASSERT_EQ(pane->PageDatasetOut(set.GetZypos(), true), 0);
    }
    ASSERT_EQ(fs::exists(Cache(set)), r.cached);
    set.r_Desc().Truncate(0);
    if (r.start & kZypPageLoaded) {
      for (const Day& d : Days(1, 11, 10)) dstoretest::AddDay(set, d);
    } else if (r.start & kZypPagedOut) {
      if (r.start & kZypPageModified) {
        dstoretest::AddDay(set, dstoretest::Bar(3, 1, 2, 0.5, 99, 100));
        dstoretest::AddDay(set, dstoretest::Bar(12, 1, 2, 0.5, 12, 100));
      }
    } else if (!r.cached || r.op == Op::In) {
      for (const Day& d : Days(1, 10, 10)) dstoretest::AddDay(set, d);
    }
    store->PageState(set, 0, kBits);
    store->PageState(set, r.start, 0);
    const FileId before = Id(Cache(set));
    int answer = r.op == Op::In ? pane->PageDatasetIn(set.GetZypos())
                                : pane->PageDatasetOut(set.GetZypos(), r.op == Op::OutDrop);
    EXPECT_EQ(answer, r.answer);
    EXPECT_EQ(Bits(set), r.end);
    const FileId after = Id(Cache(set));
    switch (r.disk) {
      case Disk::Absent: EXPECT_FALSE(after.exists); break;
      case Disk::Created: EXPECT_TRUE(!before.exists && after.exists); break;
      case Disk::Rewritten: EXPECT_TRUE(before.exists && after.exists && !(before == after)); break;
      case Disk::Untouched: EXPECT_TRUE(before == after); break;
    }
    EXPECT_EQ(DatesOf(set), r.inMemory);
    if (after.exists) {
      EXPECT_EQ(CachedDates(set), r.onDisk);
    }
    if (r.start == 5 && r.op == Op::In) {
      dstore::Bar b;
      ASSERT_TRUE(dstore::ReadBar(dstoretest::DayNode(set, 3).c_data(), b));
      EXPECT_EQ(b.close, 99) << "the edit wins over the cache";
    }
  }
}

TEST_F(Paging, EditsWhilePagedOutKeepTheCachedShortPositions) {
  QevmsgField set = NewSet(L"S", {dstoretest::BarShorts(20240102, 1, 2, 0.5, 1.5, 100, 777, 12)});
  ASSERT_EQ(pane->PageDatasetOut(set.GetZypos(), true), 0);
  // an import writes a 44-byte bar for the same day into the paged-out set
  dstoretest::AddDay(set, dstoretest::Bar(20240102, 1, 2, 0.5, 1.75, 200));
  store->PageState(set, kZypPageModified, 0);
  ASSERT_EQ(pane->PageDatasetIn(set.GetZypos()), 0);
  dstore::Bar b;
  const QevmsgData& v = dstoretest::DayNode(set, 20240102).c_data();
  ASSERT_TRUE(dstore::ReadBar(v, b));
  EXPECT_EQ(v.c_size(), 56u);
  EXPECT_EQ(b.close, 1.75);
  EXPECT_EQ(b.volume, 200);
  EXPECT_EQ(b.shorts, 777);
  EXPECT_EQ(b.share, 12);
}

TEST_F(Paging, RewriteDropsRemovedDaysAndASecondSaveWritesNothing) {
  QevmsgField set = NewSet(L"S", Days(20240101, 20, 5));
  QevmsgField never = NewSet(L"Never", Days(20240101, 3, 5));
  pane->SaveAttachmentMgr();
  ASSERT_EQ(pane->PageDatasetOut(never.GetZypos(), true), 1);
  const FileId neverId = Id(Cache(never));
  EXPECT_EQ(CachedDates(set).size(), 20u);
  // days removed from the loaded set, marked modified and rewrite
  QevmsgField month(QevmsgField(set.r_Desc().GetAt(0)).r_Desc().GetAt(0));
  month.r_Desc().Truncate(10);
  store->PageState(set, kZypPageModified | kZypPageRewrite, 0);
  pane->SaveAttachmentMgr();
  EXPECT_EQ(CachedDates(set), DatesOf(set));
  EXPECT_EQ(CachedDates(set).size(), 10u);
  const FileId saved = Id(Cache(set));
  pane->SaveAttachmentMgr();
  pane->PageDatasetSave(QevmsgField(*store), 0, false);
  EXPECT_TRUE(Id(Cache(set)) == saved) << "nothing modified: nothing written";
  pane->PageDatasetSave(QevmsgField(*store), 0, true);  // flush
  EXPECT_TRUE(Id(Cache(set)) == saved);
  EXPECT_TRUE(Id(Cache(never)) == neverId);
  EXPECT_EQ(Bits(never), kZypPagedOut);
  EXPECT_EQ(Bits(set), kZypPagedOut);
}

// Whether a cache file keeps a set's year `year` as one section (the year's own, none below it),
// and how many years the cache holds.
struct YearForm {
  int years = 0;
  bool folded = false;
};
YearForm FormOf(const fs::path& cache, int year) {
  YearForm out;
  std::unique_ptr<ZypmsgMgr> c(ZypmsgMgr::Factory(cache, 0));
  if (!c) return out;
  QevmsgField root(*c);
  for (std::uint32_t i = 0; i < root.r_Desc().GetCount(); ++i) {
    QevmsgField y(root.r_Desc().GetAt(i));
    if (dstore::PeriodUnitOf(y.c_name()) != L'Y') continue;
    ++out.years;
    if (std::wcstol(y.c_name() + 1, nullptr, 10) != year) continue;
    bool below = false;
    ZypmsgRecurs w(y, false);
    while (w.Next())
      if (w.r_Desc().GetPermissions(4)) below = true;
    out.folded = y.r_Desc().GetPermissions(4) && !below;
  }
  return out;
}

// The last year keeps its months in sections of their own; when a later year arrives, the year
// before keeps them while saves add at the cache's end, and the first save that writes the file
// whole folds it into one section, for a set loaded and for one paged out that took its days
// while out; later saves keep it so.
TEST_F(Paging, TheYearBeforeANewYearIsFoldedByTheFirstSaveWritingItsCacheWhole) {
  std::vector<Day> days;
  for (int month = 1; month <= 12; month += 3) days.push_back(dstoretest::Bar(20230003 + month * 100, 1, 2, 0.5, 1, 10));
  QevmsgField loaded = NewSet(L"L", days), out = NewSet(L"O", days);
  pane->SaveAttachmentMgr();
  pane->PageDatasetOut(out.GetZypos(), true);  // saved: dropped from memory
  ASSERT_EQ(Bits(out), kZypPagedOut);
  // a day more, written by adding to the files: the last year's months get sections of their own
  for (QevmsgField* set : {&loaded, &out}) {
    dstoretest::AddDay(*set, dstoretest::Bar(20231229, 1, 2, 0.5, 1, 10));
    store->PageState(*set, kZypPageModified, 0);
  }
  days.push_back(dstoretest::Bar(20231229, 1, 2, 0.5, 1, 10));
  pane->SaveAttachmentMgr();
  for (QevmsgField* set : {&loaded, &out}) {
    const YearForm f = FormOf(Cache(*set), 2023);
    EXPECT_EQ(f.years, 1);
    EXPECT_FALSE(f.folded) << S(set->c_name()) << ": the last year keeps its months apart";
  }
  // days of the new year until each file was written whole (the unused bytes of many saves
  // adding at its end passed the used ones)
  std::map<std::wstring, int> wholeAt;
  for (int day = 20240102; day < 20240131 && wholeAt.size() < 2; ++day) {
    SCOPED_TRACE(day);
    std::vector<ino_t> inos;
    for (QevmsgField* set : {&loaded, &out}) {
      inos.push_back(Id(Cache(*set)).ino);
      dstoretest::AddDay(*set, dstoretest::Bar(day, 1, 2, 0.5, 1, 10));
      store->PageState(*set, kZypPageModified, 0);
    }
    days.push_back(dstoretest::Bar(day, 1, 2, 0.5, 1, 10));
    pane->SaveAttachmentMgr();
    for (std::size_t i = 0; i < 2; ++i) {
      QevmsgField* set = i ? &out : &loaded;
      SCOPED_TRACE(S(set->c_name()));
      if (Id(Cache(*set)).ino != inos[i]) wholeAt.emplace(set->c_name(), day);
      const YearForm f = FormOf(Cache(*set), 2023);
      EXPECT_EQ(f.years, 2);
      EXPECT_EQ(f.folded, wholeAt.count(set->c_name()) != 0);
      EXPECT_EQ(CachedDates(*set).size(), days.size());
    }
  }
  ASSERT_EQ(wholeAt.size(), 2u) << "no save wrote a cache whole";
  EXPECT_GT(wholeAt.begin()->second, 20240102) << "the first day of the new year wrote the file whole";
}

// A set's day costs its cache about the same bytes whatever the day and however long the set's
// history: the first day of a new year (the year before keeps its sections until the file is
// written whole) and a later day, into sets of two and of eight years, loaded or paged out, each
// add at the file's end about what the day is, not a year of bars nor a table that grows with the
// years; over the weeks after, the year before is folded by the save that writes the file whole,
// never by one adding at its end (which would write its year again).
TEST_F(Paging, ADaysSaveAddsAboutTheDayWhateverTheDayAndTheHistory) {
  struct Row {
    const wchar_t* name;
    int years;
    bool out;
  } rows[] = {{L"Two", 2, false}, {L"Eight", 8, false}, {L"TwoOut", 2, true}, {L"EightOut", 8, true}};
  std::vector<QevmsgField> sets;
  for (const Row& r : rows) {
    std::vector<Day> days;
    for (int year = 2024 - r.years; year <= 2023; ++year)
      for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 20; ++day)
          days.push_back(dstoretest::Bar(year * 10000 + month * 100 + day, 1, 2, 0.5, 1 + day, 10 + month));
    QevmsgField set = NewSet(r.name, {});
    QevmsgField src = dstoretest::MakeSet(days);
    EXPECT_EQ(QVStore_MergeOHLCvsItems(set, src, L'Y', 0), 1);
    sets.push_back(set);
  }
  pane->SaveAttachmentMgr();
  for (std::size_t i = 0; i < sets.size(); ++i)
    if (rows[i].out) pane->PageDatasetOut(sets[i].GetZypos(), true);
  for (int day : {20240102, 20240103, 20240104}) {
    for (std::size_t i = 0; i < sets.size(); ++i) {
      dstoretest::AddDay(sets[i], dstoretest::Bar(day, 1, 2, 0.5, 3, 10));
      store->PageState(sets[i], kZypPageModified, 0);
    }
    std::vector<std::uintmax_t> before, added;
    std::vector<ino_t> inos;
    for (const QevmsgField& set : sets) before.push_back(fs::file_size(Cache(set))), inos.push_back(Id(Cache(set)).ino);
    pane->SaveAttachmentMgr();
    for (std::size_t i = 0; i < sets.size(); ++i) {
      SCOPED_TRACE(S(rows[i].name) + " " + std::to_string(day));
      EXPECT_EQ(Id(Cache(sets[i])).ino, inos[i]) << "written whole";
      added.push_back(fs::file_size(Cache(sets[i])) - before[i]);
      EXPECT_LT(added[i], 2000u) << "of " << before[i];
      EXPECT_EQ(CachedDates(sets[i]).size(), std::size_t(rows[i].years) * 240 + std::size_t(day - 20240101));
      // the set's own section, written at every save, holds a record a year (some 90 bytes); the
      // table's entries (64 bytes each, 13 a year) are not written again
      if (rows[i].years == 8) EXPECT_LT(added[i], added[i - 1] + 600) << "eight years' set, over two years' " << added[i - 1];
      EXPECT_FALSE(FormOf(Cache(sets[i]), 2023).folded) << "the year before was folded, its year written again";
    }
  }
  std::vector<int> more;
  for (int day = 20240105; day <= 20240131; ++day) more.push_back(day);
  for (int day = 20240201; day <= 20240210; ++day) more.push_back(day);
  std::vector<bool> whole(sets.size(), false);
  for (int day : more) {
    SCOPED_TRACE(day);
    std::vector<ino_t> inos;
    for (QevmsgField& set : sets) {
      inos.push_back(Id(Cache(set)).ino);
      dstoretest::AddDay(set, dstoretest::Bar(day, 1, 2, 0.5, 3, 10));
      store->PageState(set, kZypPageModified, 0);
    }
    pane->SaveAttachmentMgr();
    for (std::size_t i = 0; i < sets.size(); ++i) {
      SCOPED_TRACE(S(rows[i].name));
      whole[i] = whole[i] || Id(Cache(sets[i])).ino != inos[i];
      EXPECT_EQ(FormOf(Cache(sets[i]), 2023).folded, whole[i]) << "folded only by a save writing the file whole";
    }
  }
  for (std::size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE(S(rows[i].name));
    EXPECT_EQ(CachedDates(sets[i]).size(), std::size_t(rows[i].years) * 240 + 3 + more.size());
  }
  EXPECT_TRUE(whole[0]) << "the two years' set was never written whole: the fold is not seen";
}

// Every node below a set with its name, its record and its attributes (with their own lists), in
// stored order.
std::vector<std::string> ValuesOf(const QevmsgField& set) {
  std::vector<std::string> out;
  std::vector<std::pair<QevmsgField, std::string>> work{{set, ""}};
  while (!work.empty()) {
    auto [n, at] = work.back();
    work.pop_back();
    const QevmsgData v = n.c_data();
    std::string line = at + "/" + S(n.c_name()) + "=" + std::to_string(v.c_type()) + ":";
    for (std::size_t i = 0; i < v.c_size(); ++i) line += std::to_string(int(v.data()[i])) + ",";
    out.push_back(line);
    for (const QevmsgList* list : {static_cast<const QevmsgList*>(&n.r_Attr()), static_cast<const QevmsgList*>(&n.r_Desc())})
      for (std::uint32_t i = list->GetCount(); i-- > 0;)
        work.emplace_back(list->GetAt(i), line.substr(0, line.find('=')) + (list == &n.r_Attr() ? "@" : ""));
  }
  return out;
}

// A loaded set's saves read back as the set holds it through edits of every kind (a day added, a
// close changed, a day removed, a month copied over, a split on a day, a day of a new year, a day
// of a folded year),
// and each adds to its cache about what changed: a day added to a long last year, a small part of
// that year (copying the year whole wrote it all again at every save).
TEST_F(Paging, ALoadedSetsSavesWriteWhatChangedAndReadBackAsTheSetHoldsIt) {
  std::vector<Day> days;
  for (int year = 2021; year <= 2023; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 20; ++day)
        days.push_back(dstoretest::Bar(year * 10000 + month * 100 + day, 1, 2, 0.5, 1 + day, 10 + month));
  QevmsgField set = NewSet(L"L", {});
  QevmsgField src = dstoretest::MakeSet(days);
  ASSERT_EQ(QVStore_MergeOHLCvsItems(set, src, L'Y', 0), 1);
  pane->SaveAttachmentMgr();
  ASSERT_EQ(Bits(set) & kZypPageModified, 0u);
  const std::uintmax_t first = fs::file_size(Cache(set));
  const ino_t ino = Id(Cache(set)).ino;
  auto merge = [&](int date, double close) {
    QevmsgField one = dstoretest::MakeSet({dstoretest::Bar(date, 1, 2, 0.5, close, 10)});
    ASSERT_EQ(QVStore_MergeOHLCvsItems(set, one, L'Y', 1), 1);
  };
  struct Step {
    const char* name;
    std::function<void()> edit;
    double most;  // of the first save's bytes, the most this save may add (0: it may write the file whole)
  };
  const Step steps[] = {
      {"a day added to the last year", [&] { merge(20231221, 7); }, 0.15},
      {"a close changed", [&] { merge(20230510, 9); }, 0.15},
      {"a day removed",
       [&] { QevmsgField(QevmsgField(set.r_Desc().SelectObject(L"Y2023")).r_Desc().SelectObject(L"M03")).r_Desc().Delete(L"D05"); },
       0.15},
      {"a month copied over by one of the same days",
       [&] {
         std::vector<Day> april;
         for (int day = 1; day <= 20; ++day) april.push_back(dstoretest::Bar(20230400 + day, 1, 2, 0.5, 50 + day, 10));
         QevmsgField other = dstoretest::MakeSet(april);
         QevmsgField(QevmsgField(set.r_Desc().SelectObject(L"Y2023")).r_Desc().SelectObject(L"M04")) =
             QevmsgField(QevmsgField(other.r_Desc().SelectObject(L"Y2023")).r_Desc().SelectObject(L"M04"));
       },
       0.15},
      {"a split on a day", [&] { dstoretest::AddSplit(set, dstoretest::Split{20230610, 1, 1, 2, 1.0, -1, -1, -1}); }, 0.15},
      {"a day of a new year", [&] { merge(20240102, 3); }, 0.6},
      {"a day of a folded year", [&] { merge(20210321, 4); }, 0.6},
      {"two days a year apart", [&] { merge(20220101, 5), merge(20240103, 6); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::uintmax_t before = fs::file_size(Cache(set));
    step.edit();
    store->PageState(set, kZypPageModified, 0);
    pane->SaveAttachmentMgr();
    EXPECT_EQ(Bits(set) & kZypPageModified, 0u);
    const std::uintmax_t after = fs::file_size(Cache(set));
    if (step.most > 0) {
      EXPECT_EQ(Id(Cache(set)).ino, ino) << "added at the file's end";
      EXPECT_LT(double(after - before), step.most * double(first)) << after - before << " bytes added of " << first;
    }
    std::unique_ptr<ZypmsgMgr> c(ZypmsgMgr::Factory(Cache(set), 0));
    ASSERT_NE(c, nullptr);
    QevmsgField root(*c);
    const std::vector<std::string> cached = ValuesOf(root), held = ValuesOf(set);
    const auto [a, b] = std::mismatch(cached.begin(), cached.end(), held.begin(), held.end());
    EXPECT_TRUE(a == cached.end() && b == held.end())
        << "cache " << (a == cached.end() ? "(end)" : *a) << "\nset   " << (b == held.end() ? "(end)" : *b);
  }
}

TEST_F(Paging, TheSaveWalkWritesIndexDataSetsAndSetsToo) {
  QevmsgField root;
  root.Seat(*store);
  QevmsgField index(root.r_Desc().PushBack(L"Idx"));
  index.r_Attr().DeclareItem(L"$IndexDSet");
  dstoretest::AddDay(index, dstoretest::Bar(20240105, 1, 2, 0.5, 1.5, 0));
  QevmsgField events(market.r_Desc().PushBack(L"Ev"));
  events.r_Attr().DeclareItem(L"$EventSet");
  events.r_Desc().PushBack(L"E1", QevmsgData(5));
  for (QevmsgField* n : {&index, &events}) store->PageState(*n, kZypPageModified | kZypPageLoaded, 0);
  pane->PageDatasetSave(root, 0, true);
  for (QevmsgField* n : {&index, &events}) {
    SCOPED_TRACE(S(n->c_name()));
    EXPECT_TRUE(fs::exists(Cache(*n)));
    EXPECT_EQ(Bits(*n), kZypPagedOut);
    EXPECT_EQ(n->r_Desc().GetCount(), 0u);
    ASSERT_EQ(pane->PageDatasetIn(n->GetZypos()), 0);
    EXPECT_EQ(n->r_Desc().GetCount(), 1u);
  }
  EXPECT_TRUE(fs::exists(tmp / "P.Kelmqvs" / "Idx.QVIndexDSet"));
}

TEST_F(Paging, ADamagedCacheAtPageInIsNullifiedWithAdvice) {
  QevmsgField set = NewSet(L"S", Days(20240101, 5, 5));
  ASSERT_EQ(pane->PageDatasetOut(set.GetZypos(), true), 0);
  std::ofstream(Cache(set), std::ios::binary | std::ios::trunc) << "damaged";
  try {
    pane->PageDatasetIn(set.GetZypos());
    FAIL() << "no event";
  } catch (Zypevent* e) {
    ZypSafePtr<Zypevent> keep(e);
    ASSERT_EQ(e->GetAdviceCount(), 3u);
    EXPECT_EQ(e->GetAdvice(0), L"Corrupted dataset will be nullified");
    EXPECT_EQ(e->GetAdvice(1), L"Dataset will be re-created during next save operation");
    EXPECT_EQ(e->GetAdvice(2), L"Alternatively may be deleted and re-created via explorer");
  }
  EXPECT_EQ(Bits(set), kZypPageModified | kZypPagedOut);
}

TEST_F(Paging, ADamagedCacheAtPageOutAsksYesNoOrCancel) {
  struct Row {
    AskAnswer answer;
    bool raised;
    int result;
    bool rewritten;
  } rows[] = {{AskAnswer::Yes, false, 0, true}, {AskAnswer::No, false, 0, false}, {AskAnswer::Cancel, true, 0, false}};
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(n);
    QevmsgField set = NewSet((L"S" + std::to_wstring(n++)).c_str(), Days(20240101, 5, 5));
    ASSERT_EQ(pane->PageDatasetOut(set.GetZypos(), false), 0);
    std::ofstream(Cache(set), std::ios::binary | std::ios::trunc) << "damaged";
    store->PageState(set, kZypPageModified, 0);
    asker.Push(r.answer);
    const std::size_t asked = asker.Asked().size();
    bool raised = false;
    int result = -1;
    try {
      result = pane->PageDatasetOut(set.GetZypos(), false);
    } catch (Zypevent* e) {
      raised = true;
      e->Cancel(false);
    }
    ASSERT_EQ(asker.Asked().size(), asked + 1);
    const auto& q = asker.Asked().back();
    EXPECT_EQ(q.caption, plat::from_utf8(Cache(set).string()));
    EXPECT_EQ(q.text, L"Cached Dataset has found to be corrupted\nOverwrite corrupted file(Yes), Skip file flush(No)or "
                      L"Abandon flush sequence (Cancel)");
    EXPECT_EQ(q.buttons, AskButtons::YesNoCancel);
    EXPECT_EQ(raised, r.raised);
    if (!raised) {
      EXPECT_EQ(result, r.result);
    }
    EXPECT_EQ(CachedDates(set).size(), r.rewritten ? 5u : 0u);
    EXPECT_EQ(Bits(set) & kZypPageModified, r.rewritten ? 0u : kZypPageModified) << "asked again next time";
  }
}

// A cache whose last save reached the disk without its sections (power lost before they did)
// while the save before is whole: the page-out offers that save and writes the set into it; no
// bar of it is deleted, and the damaged file is kept beside it.
TEST_F(Paging, ACacheWhoseLastSaveIsDamagedOffersTheSaveBeforeAndDeletesNoBar) {
  std::vector<Day> years;
  QevmsgField set = NewSet(L"S", {});
  const std::uintmax_t first = SetOfTwoDaySaves(set, years);
  ASSERT_GT(first, 0u);
  const fs::path cache = Cache(set);
  std::vector<int> kept = CachedDates(set);
  ASSERT_EQ(kept.size(), years.size() + 2);
  kept.pop_back();  // the day of the save damaged below
  std::string bytes = ReadAll(cache);
  std::uint64_t table = 0;
  std::memcpy(&table, bytes.data() + bytes.size() - 64 + 16, 8);
  ASSERT_LT(first + 64, table);
  std::fill(bytes.begin() + std::ptrdiff_t(first + 64), bytes.begin() + std::ptrdiff_t(table), '\0');
  std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes;

  dstoretest::AddDay(set, dstoretest::Bar(20231223, 1, 2, 0.5, 9, 10));
  store->PageState(set, kZypPageModified, 0);
  asker.Push(AskAnswer::Yes);
  const std::size_t asked = asker.Asked().size();
  EXPECT_EQ(pane->PageDatasetOut(set.GetZypos(), true), 0);
  ASSERT_EQ(asker.Asked().size(), asked + 1);
  EXPECT_NE(asker.Asked().back().text.find(L"can be opened"), std::wstring::npos)
      << plat::to_utf8(asker.Asked().back().text);
  kept.push_back(20231223);
  EXPECT_EQ(CachedDates(set), kept);
  const std::vector<fs::path> aside = KeptAside(cache);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(ReadAll(aside[0]) == bytes) << "the damaged file is kept as it was";
}

// A cache whose last save was finished and damaged later (a flipped bit in its trailer): reading
// the set in asks first. Yes keeps the damaged file aside and reads the set from the save before;
// No reads nothing, writes nothing and says what cannot be read, with no word of re-creating the
// set (its earlier save is still there).
TEST_F(Paging, ReadingInASetWhoseLastSaveIsDamagedAsksFirst) {
  int n = 0;
  for (AskAnswer answer : {AskAnswer::Yes, AskAnswer::No}) {
    const bool yes = answer == AskAnswer::Yes;
    SCOPED_TRACE(yes ? "Yes" : "No");
    std::vector<Day> years;
    QevmsgField set = NewSet((L"S" + std::to_wstring(n++)).c_str(), {});
    const std::uintmax_t first = SetOfTwoDaySaves(set, years);
    ASSERT_GT(first, 0u);
    const fs::path cache = Cache(set);
    std::vector<int> earlier = CachedDates(set);
    earlier.pop_back();  // the day of the save damaged
    ASSERT_EQ(Bits(set), kZypPagedOut);
    const std::string damaged = hvxtest::DamageLastSave(cache);
    ASSERT_FALSE(damaged.empty());

    asker.Push(answer);
    const std::size_t asked = asker.Asked().size();
    std::wstring said;
    bool raised = false;
    try {
      EXPECT_EQ(pane->PageDatasetIn(set.GetZypos()), 0);
    } catch (Zypevent* e) {
      ZypSafePtr<Zypevent> keep(e);
      raised = true;
      for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) said += e->GetMessage(i) + L"\n";
      for (std::uint32_t i = 0; i < e->GetAdviceCount(); ++i) said += e->GetAdvice(i) + L"\n";
    }
    ASSERT_EQ(asker.Asked().size(), asked + 1) << "not asked: " << plat::to_utf8(said);
    const auto& q = asker.Asked().back();
    EXPECT_EQ(q.caption, plat::from_utf8(cache.string()));
    EXPECT_NE(q.text.find(L"cannot be read"), std::wstring::npos) << plat::to_utf8(q.text);
    EXPECT_NE(q.text.find(L"can be opened"), std::wstring::npos) << plat::to_utf8(q.text);
    EXPECT_EQ(q.buttons, AskButtons::YesNo);
    EXPECT_EQ(raised, !yes) << plat::to_utf8(said);
    if (yes) {
      EXPECT_EQ(DatesOf(set), earlier) << "the set is not the save before";
      EXPECT_EQ(Bits(set), kZypPageLoaded);
      EXPECT_TRUE(ReadAll(cache) == damaged.substr(0, first)) << "the file is not its earlier save";
      const std::vector<fs::path> aside = KeptAside(cache);
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_TRUE(ReadAll(aside[0]) == damaged) << "the damaged file is not kept as it was";
    } else {
      EXPECT_NE(said.find(L"cannot be read"), std::wstring::npos) << plat::to_utf8(said);
      EXPECT_EQ(said.find(L"nullified"), std::wstring::npos) << plat::to_utf8(said);
      EXPECT_EQ(said.find(L"re-created"), std::wstring::npos) << plat::to_utf8(said);
      EXPECT_EQ(Bits(set), kZypPagedOut) << "the set would be written over its file";
      EXPECT_TRUE(ReadAll(cache) == damaged);
      EXPECT_TRUE(KeptAside(cache).empty());
      // the answer holds: the set's next read says the same without asking again
      const std::size_t once = asker.Asked().size();
      bool again = false;
      try {
        pane->PageDatasetIn(set.GetZypos());
      } catch (Zypevent* e) {
        ZypSafePtr<Zypevent> keep(e);
        again = true;
      }
      EXPECT_TRUE(again) << "the second read did not say why the set is not read";
      EXPECT_EQ(asker.Asked().size(), once) << "asked again after No";
      EXPECT_EQ(Bits(set), kZypPagedOut);
    }
  }
}

// The store's save writes many caches at once; a damaged one among them is still asked about once,
// by the page-out that the save falls back to, and every other set is written and clean.
TEST_F(Paging, ASaveOfManySetsAsksOnceAboutADamagedCache) {
  std::vector<QevmsgField> sets;
  for (int i = 0; i < 40; ++i) sets.push_back(NewSet((L"M" + std::to_wstring(i)).c_str(), Days(20240101, 5, 5)));
  pane->SaveAttachmentMgr();
  for (QevmsgField& set : sets) {
    ASSERT_EQ(CachedDates(set).size(), 5u);
    ASSERT_EQ(Bits(set) & kZypPageModified, 0u);
    dstoretest::AddDay(set, dstoretest::Bar(20240110, 1, 2, 0.5, 1.5, 10));
    store->PageState(set, kZypPageModified, 0);
  }
  std::ofstream(Cache(sets[17]), std::ios::binary | std::ios::trunc) << "damaged";
  asker.Push(AskAnswer::Yes);
  const std::size_t asked = asker.Asked().size();
  pane->SaveAttachmentMgr();
  EXPECT_EQ(asker.Asked().size(), asked + 1);
  EXPECT_EQ(asker.Asked().back().caption, plat::from_utf8(Cache(sets[17]).string()));
  for (std::size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CachedDates(sets[i]).size(), 6u);
    EXPECT_EQ(Bits(sets[i]) & kZypPageModified, 0u);
  }
}

TEST_F(Paging, ANewDataSetsCacheNameAlreadyTakenAsksFirst) {
  const fs::path path = tmp / "P.Kelmqvs" / "C.Kelmcountry" / "M.Kelmmarket" / "New.KelmOHLCvs";
  enum Kind { Damaged, Ours, Foreign };
  auto make = [&](Kind k) {
    fs::remove(path);
    if (k == Damaged) {
      std::ofstream(path, std::ios::binary) << "damaged";
      return;
    }
    std::unique_ptr<ZypmsgMgr> c(ZypmsgMgr::Factory(path, 2, 2048, 0));
    if (k == Ours) c->r_Attr().DeclareItem(L"$OHLCvs");
    c->DeclareItem(L"Y2024", QevmsgData(1));
    ASSERT_TRUE(c->Save());
  };
  struct Row {
    Kind kind;
    AskAnswer answer;
    AskButtons buttons;
    const wchar_t* textStart;
    bool made;      // a store is answered
    bool reused;    // holding the old content
  } rows[] = {
      {Damaged, AskAnswer::OK, AskButtons::OKCancel, L"Nominated *.KelmOHLCvs file already exists with either\ncorrupted", true, false},
      {Damaged, AskAnswer::Cancel, AskButtons::OKCancel, L"Nominated *.KelmOHLCvs file already exists with either", false, false},
      {Ours, AskAnswer::Yes, AskButtons::YesNoCancel, L"Nominated *.KelmOHLCvs file already exists and\nappears to contain 'OHLCvs'", true, false},
      {Ours, AskAnswer::No, AskButtons::YesNoCancel, L"Nominated *.KelmOHLCvs file already exists and", true, true},
      {Ours, AskAnswer::Cancel, AskButtons::YesNoCancel, L"Nominated *.KelmOHLCvs file already exists and", false, false},
      {Foreign, AskAnswer::OK, AskButtons::OKCancel, L"Nominated *.KelmOHLCvs file already exists but does\nnot appear to contain 'OHLCvs'", true, false},
      {Foreign, AskAnswer::Cancel, AskButtons::OKCancel, L"Nominated *.KelmOHLCvs file already exists but does", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(&r - rows));
    make(r.kind);
    asker.Push(r.answer);
    std::unique_ptr<ZypmsgMgr> made(pane->MakeOHLCvZypmsgMgr(market, L"New"));
    const auto& q = asker.Asked().back();
    EXPECT_EQ(q.caption, plat::from_utf8(path.string()));
    EXPECT_EQ(q.buttons, r.buttons);
    EXPECT_EQ(q.text.rfind(r.textStart, 0), 0u) << S(q.text);
    EXPECT_EQ(made != nullptr, r.made);
    if (!made) {
      EXPECT_TRUE(fs::exists(path)) << "cancel keeps the file";
      continue;
    }
    EXPECT_EQ(made->SelectObject(L"Y2024").IsField(), r.reused);
    if (!r.reused) {
      EXPECT_EQ(made->GetRootname(), L"New");
      EXPECT_TRUE(made->r_Attr().Exists(L"$OHLCvs"));
    }
  }
  EXPECT_EQ(asker.Pending(), 0u);
  fs::remove(path);
  std::unique_ptr<ZypmsgMgr> fresh(pane->MakeIndexDSetZypmsgMgr(market, L"Idx"));
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->r_Attr().Exists(L"$IndexDSet"));
  EXPECT_TRUE(fs::exists(path.parent_path() / "Idx.QVIndexDSet"));
}

// Sets, markets and folders whose names differ only by case: neither takes, renames or deletes
// the other's file or folder, and a new twin is refused before anything is asked.
TEST_F(Paging, NamesThatDifferOnlyByCaseNeverTouchEachOthersFiles) {
  QevmsgField big = NewSet(L"S3", Days(20240101, 22, 5));
  ASSERT_EQ(pane->PageDatasetOut(big.GetZypos(), true), 0);
  const fs::path bigCache = Cache(big);
  const FileId before = Id(bigCache);

  // a set made beside it in the tree (an import) writes its own file
  QevmsgField small = NewSet(L"s3", Days(20240301, 3, 7));
  ASSERT_EQ(pane->PageDatasetOut(small.GetZypos(), true), 0);
  EXPECT_EQ(Id(bigCache), before);
  EXPECT_EQ(CachedDates(small).size(), 3u);
  ASSERT_EQ(pane->PageDatasetIn(big.GetZypos()), 0);
  EXPECT_EQ(DatesOf(big).size(), 22u);
  pane->PageDatasetOut(big.GetZypos(), true);

  // a new set through the dialogs: refused with a message, nothing asked, nothing renamed
  const std::size_t asked = asker.Asked().size();
  for (const wchar_t* name : {L"s3", L"S0"}) {
    SCOPED_TRACE(S(name));
    Zypevent::ClearZypevent();
    std::unique_ptr<ZypmsgMgr> made(pane->MakeOHLCvZypmsgMgr(market, name));
    if (std::wstring(name) == L"S0") {  // no twin: made as ever
      EXPECT_TRUE(made);
      continue;
    }
    EXPECT_FALSE(made);
    const Zypevent* e = Zypevent::PeekZypevent();
    ASSERT_TRUE(e);
    EXPECT_NE(e->GetMessage(0).find(L"differs only by case"), std::wstring::npos) << S(e->GetMessage(0));
  }
  Zypevent::ClearZypevent();
  EXPECT_EQ(asker.Asked().size(), asked);
  EXPECT_EQ(Id(bigCache), before);
  EXPECT_EQ(CachedDates(big).size(), 22u);

  // markets and folders: a twin is refused, the first keeps its folder and spelling
  const fs::path country = tmp / "P.Kelmqvs" / "C.Kelmcountry";
  QevmsgField c(market.GetParent());
  struct Row {
    const wchar_t* name;
    const wchar_t* marker;
    const char* existing;
  } rows[] = {{L"m", L"$Market", "M.Kelmmarket"}, {L"f", L"$Folder", "F.Kelmfolder"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(S(r.name));
    if (std::wstring(r.marker) == L"$Folder") {
      QevmsgField first(c.r_Desc().PushBack(L"F"));
      first.r_Attr().DeclareItem(L"$Folder");
      pane->MakeQVStoreFolder(first);
    }
    ASSERT_TRUE(fs::is_directory(country / r.existing));
    QevmsgField twin(c.r_Desc().PushBack(r.name));
    twin.r_Attr().DeclareItem(r.marker);
    twin.r_Attr().DeclareItem(L"$Folder");
    EXPECT_NE(Raised([&] { pane->MakeQVStoreFolder(twin); }).find(L"differs only by case"), std::wstring::npos);
    EXPECT_TRUE(fs::is_directory(country / r.existing));
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(country)) entries += plat::iequals(plat::from_utf8(e.path().filename().string()), plat::from_utf8(r.existing));
    EXPECT_EQ(entries, 1u);
  }
  EXPECT_EQ(CachedDates(big).size(), 22u);
}

// A set's market folder replaced by a link after the set was written and read back cleanly: the
// checks of the next page-in and save look at the folders on the way again, not at what they
// found the time before.
TEST_F(Paging, AFolderTurnedIntoALinkBetweenWritesIsCheckedAgain) {
  enum Target { Outside, OtherSetsFolder, CopyInside };
  struct Row {
    Target target;
    const wchar_t* raised;  // null: read as before
  } rows[] = {
      {Outside, L"outside the store"},
      {OtherSetsFolder, L"is a link to the file of S"},
      {CopyInside, nullptr},
  };
  const fs::path dir = pane->StoreDir(), folder = dir / "C.Kelmcountry" / "M.Kelmmarket";
  QevmsgField twin(NewMarket(L"C2", L"M2").r_Desc().PushBack(L"S"));
  twin.r_Attr().DeclareItem(L"$DataSet");
  twin.r_Attr().DeclareItem(L"$OHLCvs");
  for (const Day& d : Days(20230101, 3, 5)) dstoretest::AddDay(twin, d);
  store->PageState(twin, kZypPageLoaded | kZypPageModified, 0);
  ASSERT_EQ(pane->PageDatasetOut(twin.GetZypos(), true), 0);
  const std::string twinBytes = ReadAll(Cache(twin));

  QevmsgField set = NewSet(L"S", Days(20240101, 5, 5));
  ASSERT_EQ(pane->PageDatasetOut(set.GetZypos(), true), 0);
  ASSERT_EQ(pane->PageDatasetIn(set.GetZypos()), 0);  // the checks pass once on plain folders
  pane->PageDatasetOut(set.GetZypos(), true);  // unchanged: dropped unwritten
  const std::vector<int> dates = CachedDates(set);
  ASSERT_EQ(dates.size(), 5u);
  const fs::path kept = tmp / "kept", outside = tmp / "outside", copy = dir / "Copy";
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    fs::rename(folder, kept);
    switch (r.target) {
      case Outside: fs::copy(kept, outside); fs::create_directory_symlink(outside, folder); break;
      case OtherSetsFolder: fs::create_directory_symlink(dir / "C2.Kelmcountry" / "M2.Kelmmarket", folder); break;
      case CopyInside: fs::copy(kept, copy); fs::create_directory_symlink(copy, folder); break;
    }
    if (r.raised) {
      const std::wstring text = Raised([&] { pane->PageDatasetIn(set.GetZypos()); });
      EXPECT_NE(text.find(r.raised), std::wstring::npos) << S(text);
      EXPECT_EQ(Bits(set) & kZypPageLoaded, 0u);
      dstoretest::AddDay(set, dstoretest::Bar(20240301, 1, 2, 0.5, 1.5, 10));
      store->PageState(set, kZypPageModified, 0);
      EXPECT_NE(Raised([&] { pane->PageDatasetOut(set.GetZypos(), true); }).find(r.raised), std::wstring::npos);
      EXPECT_EQ(Bits(set) & kZypPageModified, kZypPageModified) << "kept in memory";
      EXPECT_EQ(ReadAll(Cache(twin)), twinBytes);
      if (r.target == Outside) EXPECT_EQ(ReadAll(outside / "S.KelmOHLCvs"), ReadAll(kept / "S.KelmOHLCvs"));
      set.r_Desc().Truncate(0);  // the next row starts clean
      store->PageState(set, 0, kZypPageModified);
    } else {
      EXPECT_EQ(pane->PageDatasetIn(set.GetZypos()), 0);
      EXPECT_EQ(DatesOf(set), dates);
      pane->PageDatasetOut(set.GetZypos(), true);
    }
    fs::remove(folder);
    fs::rename(kept, folder);
    std::error_code ec;
    fs::remove_all(outside, ec);
    fs::remove_all(copy, ec);
  }
}

// A cache that is damaged, cannot be opened, is missing or is a link elsewhere, met by a page-in
// and by a store save after an import (edits made while the set was paged out) answered No or Yes.
// Only a file read and found damaged is ever offered for overwriting; nothing else is deleted,
// replaced or read as empty; and the rest of the store (root and other sets) is saved every time.
TEST_F(Paging, DamagedMissingOrForeignCachesLoseNothingAndNeverBlockTheStoresSave) {
  enum Damage { NestedFlip, Folder, Fifo, Missing, LinkOutside, LinkToSibling };
  enum Act { Read, SaveNo, SaveYes };
  struct Row {
    Damage damage;
    Act act;
    const wchar_t* raised;  // a page-in's message holds this
    bool asked;             // the save asks Yes/No/Cancel
  } rows[] = {
      {NestedFlip, Read, L"fails its checksum", false},
      {NestedFlip, SaveNo, nullptr, true},
      {NestedFlip, SaveYes, nullptr, true},
      {Folder, Read, L"a folder stands in its place", false},
      {Folder, SaveNo, nullptr, false},
      {Fifo, Read, L"not a regular file", false},
      {Fifo, SaveYes, nullptr, false},
      {Missing, Read, L"is missing", false},
      {Missing, SaveYes, nullptr, false},
      {LinkOutside, Read, L"outside the store", false},
      {LinkOutside, SaveYes, nullptr, false},
      {LinkToSibling, Read, L"is a link to the file of Other", false},
      {LinkToSibling, SaveYes, nullptr, false},
  };
  QevmsgField other = NewSet(L"Other", Days(20240101, 4, 3));
  ASSERT_EQ(pane->PageDatasetOut(other.GetZypos(), true), 0);
  const fs::path outside = tmp / "outside.KelmOHLCvs";
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&r - rows));
    std::vector<Day> days = Days(20230101, 5, 5);
    for (const Day& d : Days(20240101, 5, 9)) days.push_back(d);
    QevmsgField set = NewSet((L"S" + std::to_wstring(n++)).c_str(), days);
    for (const wchar_t* y : {L"Y2023", L"Y2024"}) QevmsgField(set.r_Desc().SelectObject(y)).r_Desc().SetPermissions(4, 0);
    ASSERT_EQ(pane->PageDatasetOut(set.GetZypos(), true), 0);
    const fs::path cache = Cache(set);
    std::error_code ec;
    switch (r.damage) {
      case NestedFlip: FlipNestedSection(cache); break;
      case Folder: fs::remove(cache); fs::create_directory(cache); break;
      case Fifo: fs::remove(cache); ASSERT_EQ(::mkfifo(cache.c_str(), 0644), 0); break;
      case Missing: fs::remove(cache); break;
      case LinkOutside: fs::rename(cache, outside, ec); fs::create_symlink(outside, cache); break;
      case LinkToSibling: fs::remove(cache); fs::create_symlink(Cache(other), cache); break;
    }
    const std::size_t otherDays = CachedDates(other).size();
    const std::string outsideBytes = ReadAll(outside);
    const FileId before = Id(cache);
    const std::size_t asked = asker.Asked().size();
    if (r.act == Read) {
      const std::wstring text = Raised([&] { pane->PageDatasetIn(set.GetZypos()); });
      EXPECT_NE(text.find(r.raised), std::wstring::npos) << S(text);
      EXPECT_EQ(Bits(set) & kZypPageLoaded, 0u) << "nothing was read as the set";
      EXPECT_EQ(set.r_Desc().GetCount(), 0u);
    } else {
      // an import adds a day while the set is out; the store's root and another set change too
      dstoretest::AddDay(set, dstoretest::Bar(20240301, 1, 2, 0.5, 1.5, 10));
      store->PageState(set, kZypPageModified, 0);
      dstoretest::AddDay(other, dstoretest::Bar(20240301 + n, 1, 2, 0.5, 1.5, 10));
      store->PageState(other, kZypPageModified, 0);
      QevmsgField(*store).r_Attr().DeclareItem((L"Mark" + std::to_wstring(n)).c_str());
      if (r.asked) asker.Push(r.act == SaveYes ? AskAnswer::Yes : AskAnswer::No);
      EXPECT_NO_THROW(pane->SaveAttachmentMgr());
      std::unique_ptr<ZypmsgMgr> root(ZypmsgMgr::Factory(pane->RootFile(), 0));
      ASSERT_TRUE(root);
      EXPECT_TRUE(root->r_Attr().Exists((L"Mark" + std::to_wstring(n)).c_str())) << "the root was saved";
      EXPECT_EQ(Bits(other) & kZypPageModified, 0u);
      const bool rewritten = r.asked && r.act == SaveYes;
      EXPECT_EQ(Bits(set) & kZypPageModified, rewritten ? 0u : kZypPageModified) << "kept in memory";
      if (rewritten) { EXPECT_EQ(CachedDates(set), std::vector<int>{20240301}); }
    }
    EXPECT_EQ(asker.Asked().size(), asked + (r.asked ? 1 : 0));
    if (!(r.asked && r.act == SaveYes) && r.damage != LinkToSibling) {  // the sibling's file is its own to write
      EXPECT_TRUE(Id(cache) == before) << "the file is kept as it is";
    }
    struct stat st {};
    switch (r.damage) {
      case Folder: EXPECT_TRUE(fs::is_directory(cache)); break;
      case Fifo: EXPECT_TRUE(::lstat(cache.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)); break;
      case Missing: EXPECT_FALSE(fs::exists(cache)); break;
      case LinkOutside: EXPECT_EQ(ReadAll(outside), outsideBytes); break;
      case LinkToSibling: EXPECT_TRUE(fs::is_symlink(cache)); break;
      default: break;
    }
    EXPECT_EQ(CachedDates(other).size(), otherDays + (r.act == Read ? 0 : 1)) << "Other holds its own days only";
    fs::remove_all(cache, ec);
    fs::remove(outside, ec);
    store->PageState(set, 0, kZypPageModified);  // the next row starts clean
  }
}

// A full disk at a save of many sets: one report names every set not written and their files (no
// stand-in for a path), every one stays modified in memory, and a retry once there is room
// writes them all.
TEST_F(Paging, AFullDiskReportsEverySetNotWrittenWithItsFileAndARetryWritesThemAll) {
  std::vector<QevmsgField> sets;
  for (int i = 0; i < 4; ++i) sets.push_back(NewSet((L"S" + std::to_wstring(i)).c_str(), Days(20240101, 5, 2 + i)));
  hvxtest::EventLog log;
  plat::set_write_hook([](int, const void*, std::size_t) -> long {
    errno = ENOSPC;
    return -1;
  });
  pane->PageDatasetSave(QevmsgField(*store), 0, false);
  plat::set_write_hook({});
  ASSERT_EQ(1u, log.texts.size()) << "one cause, one report";
  const std::wstring& text = log.texts[0];
  EXPECT_EQ(std::wstring::npos, text.find(L"<file>")) << plat::to_utf8(text);
  EXPECT_NE(std::wstring::npos, text.find(L"4 data set(s) not written: S0, S1, S2, S3")) << plat::to_utf8(text);
  for (const QevmsgField& set : sets) {
    SCOPED_TRACE(plat::to_utf8(set.c_name()));
    EXPECT_NE(std::wstring::npos, text.find(plat::from_utf8(Cache(set).string()))) << plat::to_utf8(text);
    EXPECT_TRUE(Bits(set) & kZypPageModified) << "kept for a retry";
  }
  pane->PageDatasetSave(QevmsgField(*store), 0, false);
  EXPECT_EQ(1u, log.texts.size()) << "the retry writes without a word";
  for (const QevmsgField& set : sets) {
    SCOPED_TRACE(plat::to_utf8(set.c_name()));
    EXPECT_FALSE(Bits(set) & kZypPageModified);
    EXPECT_EQ(5u, CachedDates(set).size());
  }
}

// A cache this user may not read (mode 000, another user's): reported with the system's reason,
// never called damaged, asked about or deleted, at a page-in or at a save after an import.
TEST_F(Paging, ACacheThisUserMayNotOpenIsReportedWithTheReasonAndKept) {
  QevmsgField set = NewSet(L"Locked", Days(20240101, 6, 5));
  ASSERT_EQ(pane->PageDatasetOut(set.GetZypos(), true), 0);
  const fs::path cache = Cache(set);
  const std::string bytes = ReadAll(cache);
  ASSERT_EQ(::chmod(cache.c_str(), 0), 0);
  const FileId before = Id(cache);
  const pid_t child = ::fork();
  if (child == 0) {
    // root reads any file: the test acts as another user
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(20);
    int code = 0;
    const std::wstring text = Raised([&] { pane->PageDatasetIn(set.GetZypos()); });
    if (text.find(L"Permission denied") == std::wstring::npos || text.find(L"corrupt") != std::wstring::npos) code = 10;
    else if (Bits(set) & kZypPageLoaded) code = 11;
    dstoretest::AddDay(set, dstoretest::Bar(20240301, 1, 2, 0.5, 1.5, 10));
    store->PageState(set, kZypPageModified, 0);
    asker.Push(AskAnswer::Yes);  // were it asked, Yes would delete the file
    try {
      pane->SaveAttachmentMgr();  // the store's own file is not this user's to write either
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    Zypevent::ClearZypevent();
    if (!code && !asker.Asked().empty()) code = 12;
    if (!code && !(Id(cache) == before)) code = 13;
    if (!code && !(Bits(set) & kZypPageModified)) code = 14;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 not reported as permission denied, 11 read as the set, 12 asked, "
                                       "13 the file changed, 14 the import's day dropped, 20 no other user";
  EXPECT_TRUE(Id(cache) == before);
  EXPECT_EQ(ReadAll(cache), bytes);
}

}  // namespace
}  // namespace qvstest
