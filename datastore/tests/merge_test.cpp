// Merges of data sets, field by field and in date order, and the split factors they keep right.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datastore/TavrinDStore.h"
#include "datastore/testing/dstoretest.h"
#include "halvex/event.h"

using dstore::kMissing;
using dstoretest::Bar;
using dstoretest::BarShorts;
using dstoretest::DayNode;
using dstoretest::MakeSet;

namespace {

// The expectation is non-fatal because a function that returns a value cannot use the ASSERT
// macros. On a node without a readable record the test is marked as failed and goes on with
// whatever b holds.
dstore::Bar Read(const QevmsgField& node) {
  dstore::Bar b;
  EXPECT_TRUE(dstore::ReadBar(node.c_data(), b)) << "no record on " << node.ToText().size();
  return b;
}

// Joins the names of the direct children in stored order, each followed by a space, so expected
// strings end in one too: "Y2019 Y2020 ". A node without children gives an empty string.
std::wstring Names(const QevmsgField& node) {
  std::wstring all;
  for (std::uint32_t i = 0; i < node.r_Desc().GetCount(); ++i) all += std::wstring(node.r_Desc().GetAt(i).c_name()) + L" ";
  return all;
}

// Every day in walk order, as yyyymmdd.
std::vector<int> DayDates(const QevmsgField& set) {
  std::vector<int> dates;
  ZypmsgRecurs w(set);
  while (w.Next()) {
    dstore::Bar b;
    // A day whose record ReadBar refuses is left out silently, so comparing two date lists also
    // shows whether unreadable days were carried over.
    if (w.c_name()[0] == L'D' && dstore::ReadBar(w.c_data(), b)) dates.push_back(b.date);
  }
  return dates;
}

// The levels (years down to weeks) of the set, by name, whose children are not in a section.
std::wstring LevelsWithoutSection(const QevmsgField& set) {
  std::wstring missing;
  ZypmsgRecurs w(set);
  bool descend = true;
  // The flag passed in was set from the node visited before, and decides whether the walk enters
  // that node's children. Days and names that are no period turn it off, so nothing below them is
  // checked.
  while (w.Next(descend)) {
    const wchar_t u = dstore::PeriodUnitOf(w.c_name());
    descend = u != 0 && u != L'D';
    if (descend && w.r_Desc().GetPermissions(4) != 4u) missing += std::wstring(w.c_name()) + L" ";
  }
  return missing;
}

// The levels above one day whose children are not in a section.
std::wstring PathWithoutSection(const QevmsgField& set, int date) {
  std::wstring missing;
  QevmsgField at = DayNode(set, date);
  while (at.HasParent()) {
    // Moving up comes before the check, so the day itself is not tested but the topmost node, the
    // set, is. The loop ends once that node has no parent.
    at.Seat(at.GetParent());
    if (at.r_Desc().GetPermissions(4) != 4u) missing += std::wstring(at.c_name()) + L" ";
  }
  return missing;
}

}  // namespace

// Every level the merge creates or merges into keeps its children in a section (permission 4),
// not only the data set's node: a set merged into an empty one, and one whose new year, quarter,
// month and week go into an existing set.
TEST(Merge, EveryLevelKeepsItsChildrenInASection) {
  // Two whole years, so that the copied tree holds several nodes at the levels under the set.
  QevmsgField src = MakeSet(dstoretest::History({.seed = 5, .from = 20190101, .to = 20201231}));
  QevmsgField dest(L"Dest");
  ASSERT_EQ(QVStore_MergeOHLCvsItems(dest, src, L'Y', 0), 1);
  EXPECT_EQ(dest.r_Desc().GetPermissions(4), 4u);
  EXPECT_EQ(LevelsWithoutSection(dest), L"");

  // Into a set written elsewhere: the levels the merge goes down into and those it copies in.
  QevmsgField held = MakeSet(dstoretest::History({.seed = 6, .from = 20201101, .to = 20201231}));
  // The overlap with held, 15 to 31 December 2020, makes the merge go down into existing levels,
  // while January 2021 needs a new year. The first and last days of this set therefore stand for
  // the two kinds of path checked below.
  QevmsgField more = MakeSet(dstoretest::History({.seed = 7, .from = 20201215, .to = 20210131}));
  ASSERT_EQ(QVStore_MergeOHLCvsItems(held, more, L'Y', 0), 1);
  for (int date : {DayDates(more).front(), DayDates(more).back()})
    EXPECT_EQ(PathWithoutSection(held, date), L"") << date;
  QevmsgField index(L"Index");
  ASSERT_EQ(QVStore_MergeIndexDSetItems(index, src, L'Y', 0), 1);
  EXPECT_EQ(LevelsWithoutSection(index), L"");
}

TEST(Merge, IntoAnEmptySetCopiesEveryLevel) {
  // Shorts start in the middle of the second year, so the copied days include records with and
  // without them, and the last day, compared as a whole record below, is one that has them.
  QevmsgField src = MakeSet(dstoretest::History({.seed = 3, .from = 20190101, .to = 20201231, .shortsFrom = 20200601}));
  QevmsgField dest(L"Dest");
  EXPECT_EQ(QVStore_MergeOHLCvsItems(dest, src, L'Y', 0), 1);
  EXPECT_EQ(dest.CountNodes(), src.CountNodes());
  EXPECT_EQ(Names(dest), L"Y2019 Y2020 ");
  EXPECT_EQ(DayDates(dest), DayDates(src));
  EXPECT_EQ(dest.r_Desc().GetPermissions(4), 4u) << "the set keeps its levels in a section";
  QevmsgField d = DayNode(dest, DayDates(src).back());
  EXPECT_EQ(d.c_data(), DayNode(src, DayDates(src).back()).c_data());
}

TEST(Merge, DaysMergeFieldByField) {
  // open: source present; high: source zero; low: source missing; close: destination absent;
  // volume: destination zero
  struct Case {
    // Passed straight to the merge as its last argument; the five doubles after it are the values
    // expected in the destination's day afterwards.
    int overwrite;
    double open, high, low, close, volume;
  };
  const Case cases[] = {
      {0, 10, 11, 9, 10.4, 300},  // only absent values are filled
      {1, 20, 11, 9, 10.4, 300},  // present source values win; zero and missing never do
  };
  for (const Case& c : cases) {
    // Both sets hold the same single day, so the merge has to combine two records instead of
    // copying a node. Traced for open: the destination has 10 and the source 20, which leaves 10
    // with overwrite 0 and gives 20 with overwrite 1.
    QevmsgField dest = MakeSet({Bar(20200106, 10, 11, 9, kMissing, 0)});
    QevmsgField src = MakeSet({Bar(20200106, 20, 0, kMissing, 10.4, 300)});
    QVStore_MergeOHLCvsItems(dest, src, L'Y', c.overwrite);
    const dstore::Bar b = Read(DayNode(dest, 20200106));
    // Exact comparison is fine here, since a merged field is taken over from one side and not
    // calculated.
    EXPECT_EQ(b.open, c.open) << c.overwrite;
    EXPECT_EQ(b.high, c.high) << c.overwrite;
    EXPECT_EQ(b.low, c.low) << c.overwrite;
    EXPECT_EQ(b.close, c.close) << c.overwrite;
    EXPECT_EQ(b.volume, c.volume) << c.overwrite;
  }
}

// Values written behind with Overwrite off carry a fill-only mask: with overwrite on they still
// only fill, the other fields are replaced; the mask never reaches the merged set, neither on a
// matched node nor inside a copied one.
TEST(Merge, FillOnlyFieldsOnlyFillAndTheirMaskStaysBehind) {
  QevmsgField dest = MakeSet({Bar(20200106, 10, 11, kMissing, 10.5, 0)});
  // The first day exists in the destination and is merged by field. The second lies in February, a
  // month the destination lacks, so it arrives as part of a copied branch.
  QevmsgField src = MakeSet({Bar(20200106, 20, 21, 19, 20.5, 300), Bar(20200210, 1, 2, 0.5, 1.5, 10)});
  QevmsgField matched = DayNode(src, 20200106);
  // The mask is a set of bits, one for each field. High and close are left out of it, so they
  // follow the overwrite argument: high goes from 11 to 21, while open stays at 10 although the
  // source has 20.
  dstore::SetFillOnlyMask(matched, dstore::kFillOpen | dstore::kFillLow | dstore::kFillVolume);
  QevmsgField copied = DayNode(src, 20200210);
  dstore::SetFillOnlyMask(copied, dstore::kFillClose);
  EXPECT_EQ(dstore::FillOnlyMask(copied), dstore::kFillClose);

  QVStore_MergeOHLCvsItems(dest, src, L'Y', 1);
  const dstore::Bar b = Read(DayNode(dest, 20200106));
  EXPECT_EQ(b.open, 10) << "present and fill-only: kept";
  EXPECT_EQ(b.high, 21) << "not fill-only: replaced";
  EXPECT_EQ(b.low, 19) << "absent: filled";
  EXPECT_EQ(b.close, 20.5);
  EXPECT_EQ(b.volume, 300) << "zero counts as absent";
  // A fill-only field in a copied day still arrives with its value, as there was nothing in the
  // destination for it to give way to.
  EXPECT_EQ(Read(DayNode(dest, 20200210)).close, 1.5);
  ZypmsgRecurs w(dest, true);
  while (w.Next()) EXPECT_FALSE(w.r_Attr().Exists(dstore::kFillOnlyAttr)) << w.c_name();

  // Dropping works on the whole set: both days, in different months, read a mask of 0 afterwards.
  dstore::DropFillOnlyMasks(src);
  EXPECT_EQ(dstore::FillOnlyMask(DayNode(src, 20200106)), 0u);
  EXPECT_EQ(dstore::FillOnlyMask(DayNode(src, 20200210)), 0u);
}

TEST(Merge, RecordsKeepTheirShortsAndSplitsAndMonthsTheirBars) {
  // Both modes run on fresh sets, because what is checked here has to survive with overwrite on as
  // well as off. Of the values below, just the day's open depends on the mode.
  for (int overwrite = 0; overwrite < 2; ++overwrite) {
    QevmsgField dest = MakeSet({BarShorts(20200106, 10, 11, 9, 10, 100, 5000, 250), Bar(20200107, 10, 11, 9, 10, 100)},
                               {{.date = 20200107, .type = 2, .before = 4, .after = 1}});
    // the month carries a bar of its own
    QevmsgField month(dest.SelectItem(L"Y2020").SelectItem(L"M01"));
    // Replaces the data MakeSet gave the month node with a real bar. The handle is kept and read
    // again after the merge, which works because the merge changes the existing node in place.
    month.SetData(dstoretest::Record(dstoretest::ToBar(Bar(20200101, 9, 12, 8, 11, 1000))));
    month.r_Attr().DeclareItem(L"Note", QevmsgData(L"kept"));

    QevmsgField src = MakeSet({Bar(20200106, 12, 13, 11, 12, 200), Bar(20200107, 12, 13, 11, 12, 200)});
    QevmsgField srcMonth(src.SelectItem(L"Y2020").SelectItem(L"M01"));
    // Note exists on both sides and Extra on the source alone. The destination's Note stays "kept"
    // even with overwrite 1, so overwriting applies to the bar fields and not to attributes that
    // are already there.
    srcMonth.r_Attr().DeclareItem(L"Note", QevmsgData(L"other"));
    srcMonth.r_Attr().DeclareItem(L"Extra", QevmsgData(std::int32_t(4)));
    QVStore_MergeOHLCvsItems(dest, src, L'Y', overwrite);

    QevmsgField d6 = DayNode(dest, 20200106);
    // The 56 bytes include the shorts and share fields that the plain 44-byte record lacks. Taking
    // over the source record whole would lose 5000 and 250, so its fields have to be merged into
    // the longer one.
    EXPECT_EQ(d6.c_data().c_size(), 56u) << "a 44-byte source never shortens a record";
    dstore::Bar b = Read(d6);
    EXPECT_EQ(b.shorts, 5000);
    EXPECT_EQ(b.share, 250);
    EXPECT_EQ(b.open, overwrite ? 12 : 10);

    QevmsgField d7 = DayNode(dest, 20200107);
    ASSERT_TRUE(d7.r_Attr().Exists(L"Split")) << overwrite;
    // The source's day has no split record, and that absence must not remove the destination's.
    EXPECT_EQ(QevmsgField(d7.r_Attr().SelectItem(L"Split")).SelectItem(L"Type").c_uint(), 2u);

    // the source month is a placeholder: the destination's month bar stays whole
    b = Read(month);
    EXPECT_EQ(b.open, 9);
    EXPECT_EQ(b.volume, 1000);
    EXPECT_STREQ(month.r_Attr().SelectItem(L"Note").c_wstr(), L"kept");
    EXPECT_EQ(month.r_Attr().SelectItem(L"Extra").c_int(), 4) << "missing attributes are gained";
  }
  // a month bar from the source fills a placeholder
  QevmsgField dest = MakeSet({Bar(20200106, 10, 11, 9, 10, 100)});
  QevmsgField src = MakeSet({Bar(20200106, 10, 11, 9, 10, 100)});
  // The reverse of the loop above: here the source month has the bar and the destination's has
  // none, so the high of 12 comes across even with overwrite 0.
  QevmsgField(src.SelectItem(L"Y2020").SelectItem(L"M01"))
      .SetData(dstoretest::Record(dstoretest::ToBar(Bar(20200101, 9, 12, 8, 11, 1000))));
  QVStore_MergeOHLCvsItems(dest, src, L'Y', 0);
  EXPECT_EQ(Read(dest.SelectItem(L"Y2020").SelectItem(L"M01")).high, 12);
}

TEST(Merge, MissingNodesGoInDateOrder) {
  // The gaps are chosen so that new nodes are needed before, between and after existing ones:
  // 2018, 2020 and 2022 among the years, February among the months of 2021, and the 2nd among the
  // days of January.
  QevmsgField dest = MakeSet({Bar(20190603, 1, 1, 1, 1, 1), Bar(20210104, 1, 1, 1, 1, 1),
                              Bar(20210105, 1, 1, 1, 1, 1), Bar(20210301, 1, 1, 1, 1, 1)});
  // A child that is no period sits behind the last year. It must neither stop the search for a
  // place nor be moved: Y2020 goes in front of Y2021, while Y2022 ends up behind Notes.
  dest.r_Desc().PushBack(L"Notes", QevmsgData(L"not a period"));
  QevmsgField src = MakeSet({Bar(20180502, 2, 2, 2, 2, 2), Bar(20200102, 2, 2, 2, 2, 2), Bar(20210102, 2, 2, 2, 2, 2),
                             Bar(20210201, 2, 2, 2, 2, 2), Bar(20220103, 2, 2, 2, 2, 2)});
  QVStore_MergeOHLCvsItems(dest, src, L'Y', 0);
  EXPECT_EQ(Names(dest), L"Y2018 Y2019 Y2020 Y2021 Notes Y2022 ");
  EXPECT_EQ(Names(dest.SelectItem(L"Y2021")), L"M01 M02 M03 ");
  EXPECT_EQ(Names(dest.SelectItem(L"Y2021").SelectItem(L"M01")), L"D02 D04 D05 ");
  const std::vector<int> want = {20180502, 20190603, 20200102, 20210102, 20210104,
                                 20210105, 20210201, 20210301, 20220103};
  // Comparing the whole list checks the order across year and month borders, which the name checks
  // above do for one parent at a time.
  EXPECT_EQ(DayDates(dest), want);
}

TEST(Merge, SkipsShortRecordsAndForeignNodes) {
  // the year and month exist, so the source's days are looked at one by one
  QevmsgField dest = MakeSet({Bar(20200108, 1, 1, 1, 1, 1)});
  dstoretest::Day shortDay = Bar(20200106, 1, 1, 1, 1, 1);
  // One byte less than the plain 44-byte record, so the day has the right name but no complete
  // bar.
  shortDay.size = 43;
  QevmsgField src = MakeSet({shortDay, Bar(20200107, 1, 1, 1, 1, 1)});
  // Shaped like a year with a month below it, so that its name alone is the reason to leave it
  // out.
  QevmsgField foreign(src.r_Desc().PushBack(L"X2020", dstoretest::Placeholder(20200101)));
  foreign.r_Desc().PushBack(L"M01", dstoretest::Placeholder(20200101));
  QVStore_MergeOHLCvsItems(dest, src, L'Y', 1);
  EXPECT_EQ(Names(dest), L"Y2020 ");
  EXPECT_EQ(DayDates(dest), (std::vector<int>{20200107, 20200108}));
  // DayNode gives a handle that tests false when the set has no such day.
  EXPECT_FALSE(DayNode(dest, 20200106));
}

TEST(Merge, AMonthWhereYearsBelongIsRefused) {
  struct Case {
    // A pointer to the merge function lets one loop check that both merges refuse the same input,
    // each naming itself as the module and giving its own advice.
    int (*merge)(QevmsgField&, const QevmsgField&, wchar_t, int);
    const wchar_t* module;
    const wchar_t* advice;
  };
  const Case cases[] = {
      {&QVStore_MergeOHLCvsItems, L"QVStore_MergeOHLCvsItems", L"Internal OHLCvs dataset corruption"},
      {&QVStore_MergeIndexDSetItems, L"QVStore_MergeIndexDSetItems", L"Internal IndexDSet corruption"},
  };
  for (const Case& c : cases) {
    QevmsgField dest(L"Dest");
    QevmsgField src = MakeSet({Bar(20200106, 1, 1, 1, 1, 1)});
    // Added after MakeSet has built Y2020, so the merge meets a good year first and the misplaced
    // month second.
    src.r_Desc().PushBack(L"M02", dstoretest::Placeholder(20200201));
    // Events are thrown as pointers. Starting from null makes a merge that does not throw fail at
    // the assertion below instead of reading through a bad pointer.
    Zypevent* e = nullptr;
    try {
      c.merge(dest, src, L'Y', 0);
    } catch (Zypevent* thrown) {
      e = thrown;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetModule(), c.module);
    EXPECT_EQ(e->GetMessage(0), L"Recursive period units mismatch[Y vs M]");
    EXPECT_EQ(e->GetAdvice(0), c.advice);
    // Comes after the last read of the event, which must not be used once it has been cancelled.
    e->Cancel(false);
    EXPECT_EQ(Names(dest), L"Y2020 ") << "what came before the fault stays";
  }
}

TEST(Merge, OlderHistoryComesFirstAndIsAdjustedForLaterSplits) {
  // a preprocessed set with a 1:2 split, then two older years merged in
  const auto days = dstoretest::History({.seed = 5, .from = 20200101, .to = 20201231});
  QevmsgField dest = MakeSet(days, {{.date = days[days.size() / 2].date, .type = 1, .before = 1, .after = 2}});
  ASSERT_EQ(QVStorePreprocess_OHLCvsSplits(dest), 1);
  // Taken before the merge, because the first date in this list tells where the base marker was.
  // Afterwards the set starts in 2018 and that day is an ordinary one.
  const std::vector<int> before = DayDates(dest);
  QevmsgField older = MakeSet(dstoretest::History({.seed = 6, .from = 20180101, .to = 20191231}));
  QVStore_MergeOHLCvsItems(dest, older, L'Y', 0);

  EXPECT_EQ(Names(dest), L"Y2018 Y2019 Y2020 ");
  QevmsgField oldFirst = DayNode(dest, before.front());
  EXPECT_FALSE(oldFirst.r_Attr().Exists(L"Split")) << "the old base marker is gone";
  QevmsgField first = DayNode(dest, DayDates(dest).front());
  ASSERT_TRUE(first.r_Attr().Exists(L"Split"));
  QevmsgField marker(first.r_Attr().SelectItem(L"Split"));
  // The marker's own value is the number of splits it covers, here one. Its price factor is 1 / 2
  // = 0.5, which turns prices from before the split into prices comparable with those after it.
  EXPECT_EQ(marker.c_uint(), 1u);
  EXPECT_DOUBLE_EQ(marker.SelectItem(L"PFactor").c_double(), 0.5);

  OHLCvsPeriodList list;
  DStoreExtract_OHLCvsItems(dest, list);
  double lastDay = 0;
  // Read from the stored record, which holds the unadjusted price. The merge renews the factors,
  // and the adjustment itself is made at extraction.
  const dstore::Bar raw = Read(DayNode(dest, 20180102));
  for (const OHLCvsPeriod& p : list) {
    // The list also holds the longer periods, whose dates would break the strict order that is
    // checked for days.
    if (p.unit != u'D') continue;
    EXPECT_GT(p.date, lastDay);
    lastDay = p.date;
    // Period dates are OLE day counts held as doubles, so 2 January 2018 is 43102. Whole days have
    // exact values, which makes the equality test reliable.
    if (p.date == COleDateTime(2018, 1, 2).m_dt) {
      EXPECT_DOUBLE_EQ(p.close, raw.close * 0.5);
    }
  }
}

TEST(Merge, IndexSetsMergeTheSameWayWithoutSplitFactors) {
  QevmsgField dest = MakeSet({Bar(20200106, 100, 110, 90, 105, kMissing)},
                             {{.date = 20200106, .type = 1, .before = 1, .after = 2}});
  // An older day in the source would make the price merge renew its factors, because the first day
  // changes. Here neither that nor the split record on the existing day may lead to any.
  QevmsgField src = MakeSet({Bar(20190102, 95, 99, 94, 98, kMissing), Bar(20200106, 101, 111, 91, 104, kMissing)});
  QVStore_MergeIndexDSetItems(dest, src, L'Y', 1);
  EXPECT_EQ(Names(dest), L"Y2019 Y2020 ");
  EXPECT_EQ(Read(DayNode(dest, 20200106)).close, 104);
  QevmsgField rec(DayNode(dest, 20200106).r_Attr().SelectItem(L"Split"));
  EXPECT_FALSE(rec.Exists(L"PFactor")) << "index sets are never preprocessed";
  // The new first day is where a base marker would have been put.
  EXPECT_FALSE(DayNode(dest, 20190102).r_Attr().Exists(L"Split"));
}

TEST(Merge, LeavesSplitFactorsAloneWhenNeitherTheFirstDayNorTheSplitsChange) {
  const auto days = dstoretest::History({.seed = 8, .from = 20200101, .to = 20201231});
  QevmsgField dest = MakeSet(days, {{.date = days[100].date, .type = 1, .before = 1, .after = 2}});
  ASSERT_EQ(QVStorePreprocess_OHLCvsSplits(dest), 1);
  // marks the base marker, so a rerun of the preprocessing would show
  QevmsgField marker(DayNode(dest, days.front().date).r_Attr().SelectItem(L"Split"));
  // One split of 1 into 2 gives 0.5, so 0.125 cannot come out of the calculation: if it is still
  // there after the merge, nothing recalculated it.
  marker.SelectItem(L"PFactor").SetData(QevmsgData(0.125));
  // Starts in June, after the destination's first day, and brings no splits. With overwrite on,
  // prices do change, which alone must not trigger the preprocessing.
  QevmsgField src = MakeSet(dstoretest::History({.seed = 9, .from = 20200601, .to = 20210301}));
  QVStore_MergeOHLCvsItems(dest, src, L'Y', 1);
  EXPECT_EQ(marker.SelectItem(L"PFactor").c_double(), 0.125);
}

TEST(Merge, InAStoreTheMergeIsSavedAndReadingWritesNothing) {
  // The process id in the name keeps test runs at the same time from using one another's file.
  const std::wstring path = (std::filesystem::temp_directory_path() /
                             ("dstore-merge-" + std::to_string(::getpid()) + ".hvx")).wstring();
  {
    ZypmsgMgr* s = ZypmsgMgr::Factory(path.c_str(), 2, 2048, 0);
    ASSERT_NE(s, nullptr);
    QevmsgField set = s->DeclareItem(L"BHP");
    dstoretest::AddDay(set, BarShorts(20200106, 10, 11, 9, 10, 100, 50, 2));
    ASSERT_NE(s->Save(), 0);
    // The store is deleted before the file is opened again, so what is read below comes from disk
    // and not from the nodes built here.
    delete s;
  }
  ZypmsgMgr* s = ZypmsgMgr::Factory(path.c_str(), 0);
  ASSERT_NE(s, nullptr);
  QevmsgField set = s->SelectItem(L"BHP");
  OHLCvsPeriodList list;
  DStoreExtract_OHLCvsItems(set, list);
  // A single day yields five periods: the day itself and four longer ones that contain it.
  EXPECT_EQ(list.size(), 5u);
  EXPECT_FALSE(s->IsModified()) << "extraction writes nothing";
  // Overwrites one existing day and adds an older year, so both a changed record and new nodes
  // have to survive the save.
  QVStore_MergeOHLCvsItems(set, MakeSet({Bar(20200106, 12, 13, 11, 12, 200), Bar(20190102, 1, 2, 1, 2, 3)}), L'Y', 1);
  EXPECT_TRUE(s->IsModified());
  ASSERT_NE(s->Save(), 0);
  delete s;

  s = ZypmsgMgr::Factory(path.c_str(), 0);
  ASSERT_NE(s, nullptr);
  // The handle still refers to the store just deleted, so it must be seated in the reopened one
  // before it is used again.
  set.Seat(s->SelectItem(L"BHP"));
  EXPECT_EQ(Names(set), L"Y2019 Y2020 ");
  const dstore::Bar b = Read(DayNode(set, 20200106));
  EXPECT_EQ(b.close, 12);
  // The shorts came from the first save and the close of 12 from the merge, so the record on disk
  // combines both.
  EXPECT_EQ(b.shorts, 50);
  delete s;
  std::filesystem::remove(path);
}
