// Record lists that make their records in blocks: records of several kinds and sizes in one list,
// each keeping its own fields and place, and every one destroyed with the list or its emptying;
// the change stamps and first changed places that copies of the records are brought up to date by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "charts/model/graphdset.h"

namespace {

int g_alive = 0;

// Two kinds of record of different sizes; each owns heap memory (a record left undestroyed leaks)
// and stamps every field with its number, so one record written over another shows.
struct SmallRec : GraphDSet {
  SmallRec() { ++g_alive; }
  ~SmallRec() override { --g_alive; }
  std::vector<int> owned = std::vector<int>(3, 7);
  int stamp = 0;
};
struct BigRec : GraphDSet {
  BigRec() { ++g_alive; }
  ~BigRec() override { --g_alive; }
  std::vector<int> owned = std::vector<int>(5, 9);
  double pad[40] = {};
};

void Stamp(GraphDSet* r, int n) {
  r->date = r->x = r->open = r->close = double(n);
  if (auto* s = dynamic_cast<SmallRec*>(r)) s->stamp = n;
  if (auto* b = dynamic_cast<BigRec*>(r))
    for (double& d : b->pad) d = double(n);
}

bool Intact(const GraphDSet* r, int n) {
  if (r->date != n || r->x != n || r->open != n || r->close != n) return false;
  if (auto* s = dynamic_cast<const SmallRec*>(r)) return s->stamp == n && s->owned.size() == 3;
  if (auto* b = dynamic_cast<const BigRec*>(r)) {
    for (double d : b->pad)
      if (d != n) return false;
    return b->owned.size() == 5;
  }
  return false;
}

// Runs of each kind, longer and shorter than a block holds, with records the list is handed.
void Fill(GraphDSetList& list, std::vector<GraphDSet*>& made) {
  int n = 0;
  for (int run : {3, 700, 1, 1500, 2, 9}) {
    for (int i = 0; i < run; ++i) made.push_back(list.Emplace<SmallRec>()), Stamp(made.back(), n++);
    for (int i = 0; i < run / 2 + 1; ++i) made.push_back(list.Emplace<BigRec>()), Stamp(made.back(), n++);
    list.AddTail(std::make_unique<SmallRec>());
    made.push_back(list[list.GetCount() - 1]), Stamp(made.back(), n++);
  }
}

}  // namespace

TEST(GraphDSetList, RecordsMadeInBlocksKeepTheirFieldsAndPlacesAndDieWithTheList) {
  g_alive = 0;
  {
    TGraphDSetList<GraphDSet> list;  // the typed list makes its records the same way
    GraphDSetList& any = list;
    std::vector<GraphDSet*> made;
    Fill(any, made);
    ASSERT_EQ(list.GetCount(), made.size());
    EXPECT_EQ(g_alive, static_cast<int>(made.size()));
    for (std::size_t i = 0; i < made.size(); ++i) {
      ASSERT_EQ(list[i], made[i]) << i;
      EXPECT_TRUE(Intact(list[i], static_cast<int>(i))) << i;
    }
    list.RemoveAll();
    EXPECT_EQ(g_alive, 0);
    EXPECT_TRUE(list.IsEmpty());
    // Emptied and filled again, then left for the destructor.
    made.clear();
    Fill(any, made);
    for (int i = 0; i < 600; ++i) list.Append()->date = -1;
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(Intact(list[i], static_cast<int>(i))) << i;
    EXPECT_EQ(g_alive, static_cast<int>(made.size()));
  }
  EXPECT_EQ(g_alive, 0);
}

TEST(GraphDSetList, EveryChangeGivesANewStampAndNoTwoListsShareOne) {
  GraphDSetList a, b;
  EXPECT_FALSE(a.ChangeStamp() == b.ChangeStamp());  // both empty, never changed
  struct Step {
    const char* name;
    void (*change)(GraphDSetList&);
  } steps[] = {
      {"AddTail", [](GraphDSetList& l) { l.AddTail(std::make_unique<GraphDSet>()); }},
      {"Emplace", [](GraphDSetList& l) { l.Emplace<GraphDSet>(); }},
      {"MarkChanged", [](GraphDSetList& l) { l.MarkChanged(); }},
      {"RemoveAll", [](GraphDSetList& l) { l.RemoveAll(); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const GraphDSetList::Stamp before = a.ChangeStamp();
    EXPECT_TRUE(a.ChangeStamp() == before);  // reading changes nothing
    s.change(a);
    EXPECT_FALSE(a.ChangeStamp() == before);
  }
}

TEST(GraphDSetList, ChangedFromNamesTheFirstPlaceWrittenSinceAStamp) {
  // Ten records, a stamp, then changes: the first place they may have written. Stamps of another
  // list, or from before the records were removed, read everything again.
  struct Case {
    const char* name;
    void (*change)(GraphDSetList&);
    std::size_t from;
  } cases[] = {
      {"nothing", [](GraphDSetList&) {}, 10},
      {"AddTail", [](GraphDSetList& l) { l.AddTail(std::make_unique<GraphDSet>()); }, 10},
      {"Emplace twice", [](GraphDSetList& l) { l.Emplace<GraphDSet>(), l.Emplace<GraphDSet>(); }, 10},
      {"MarkChanged at 7", [](GraphDSetList& l) { l.MarkChanged(7); }, 7},
      {"MarkChanged at 7 then at 4", [](GraphDSetList& l) { l.MarkChanged(7), l.MarkChanged(4); }, 4},
      {"MarkChanged at 4 then append", [](GraphDSetList& l) { l.MarkChanged(4), l.Emplace<GraphDSet>(); }, 4},
      {"MarkChanged past the end", [](GraphDSetList& l) { l.MarkChanged(50); }, 10},
      {"MarkChanged anywhere", [](GraphDSetList& l) { l.MarkChanged(); }, 0},
      {"RemoveAll", [](GraphDSetList& l) { l.RemoveAll(); }, 0},
      {"RemoveAll then refill", [](GraphDSetList& l) {
         l.RemoveAll();
         for (int i = 0; i < 12; ++i) l.Emplace<GraphDSet>();
       }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphDSetList list, other;
    for (int i = 0; i < 10; ++i) list.Emplace<GraphDSet>();
    const GraphDSetList::Stamp stamp = list.ChangeStamp();
    c.change(list);
    EXPECT_EQ(c.from, list.ChangedFrom(stamp));
    EXPECT_EQ(list.GetCount(), list.ChangedFrom(list.ChangeStamp()));
    EXPECT_EQ(0u, list.ChangedFrom(other.ChangeStamp()));
  }
}

TEST(GraphDSetList, ChangedFromNeverMissesAChangeHoweverManyFollowAStamp) {
  // A long mixed run of changes, a stamp before each: against every change kept aside, the first
  // place given may be early (old stamps share what the list keeps) but never past a change; the
  // stamp before the last change is answered exactly.
  GraphDSetList list;
  std::vector<GraphDSetList::Stamp> stamps;
  std::vector<std::size_t> froms;  // first place of change i
  std::uint32_t seed = 7;
  for (int i = 0; i < 300; ++i) {
    stamps.push_back(list.ChangeStamp());
    seed = seed * 1664525u + 1013904223u;
    const std::size_t n = list.GetCount();
    const std::size_t at = n ? (seed >> 16) % n : 0;
    switch ((seed >> 12) % 8) {
      case 0: list.MarkChanged(at), froms.push_back(at); break;
      case 1: list.MarkChanged(n / 2), froms.push_back(n / 2); break;
      case 2:
        if ((seed >> 20) % 8 == 0) {
          list.RemoveAll(), froms.push_back(0);
          break;
        }
        [[fallthrough]];
      default: list.Emplace<GraphDSet>(), froms.push_back(n); break;
    }
    for (std::size_t k = 0; k < stamps.size(); ++k) {
      std::size_t truth = list.GetCount();
      for (std::size_t j = k; j < froms.size(); ++j) truth = std::min(truth, froms[j]);
      ASSERT_LE(list.ChangedFrom(stamps[k]), truth) << "change " << i << ", stamp " << k;
      if (k + 1 == stamps.size()) { ASSERT_EQ(truth, list.ChangedFrom(stamps[k])) << "change " << i; }
    }
  }
}

TEST(GraphDSetList, TheLatestChangesAreAnsweredExactlyAfterAnyNumberOfAppends) {
  // A list filled by appends merges its oldest changes at every append: the stamps before the
  // last few appends must still read only the records appended since, however long the list.
  for (int appends : {1, 7, 8, 9, 17, 3000}) {
    SCOPED_TRACE(appends);
    GraphDSetList list;
    std::vector<GraphDSetList::Stamp> stamps;
    for (int i = 0; i < appends; ++i) stamps.push_back(list.ChangeStamp()), list.Emplace<GraphDSet>();
    const std::size_t exact = std::min<std::size_t>(stamps.size(), 7);
    for (std::size_t k = 0; k < stamps.size(); ++k) {
      if (k + exact >= stamps.size()) {
        EXPECT_EQ(k, list.ChangedFrom(stamps[k])) << "stamp " << k;
      } else {
        EXPECT_LE(list.ChangedFrom(stamps[k]), k) << "stamp " << k;
      }
    }
    list.MarkChanged(2);  // an earlier place written answers every stamp from there
    EXPECT_EQ(std::min<std::size_t>(2, list.GetCount() - 1), list.ChangedFrom(stamps.back()));
  }
}

TEST(GraphDSetList, ARecordMadeWhereADroppedListsRecordsWereStartsFromItsDefaults) {
  // Blocks go back to the pool and the next list's records are made in them: none may show a
  // field of the records that were there before.
  auto dirty = [](GraphDSet* r) {
    r->x = r->date = r->open = r->close = r->high = r->low = r->volume = r->value = 77.0;
    r->xDevice = 77, r->nPUnits = 7, r->index = 77;
  };
  for (int round = 0; round < 2; ++round) {
    {
      TGraphDSetList<GraphDSet> old;
      for (int i = 0; i < 3000; ++i) dirty(old.Append());
    }
    TGraphDSetList<GraphDSet> fresh;
    for (int i = 0; i < 3000; ++i) {
      const GraphDSet* r = fresh.Append();
      ASSERT_TRUE(r->x == 0 && r->date == 0 && r->open == 0 && r->close == 0 && r->high == 0 && r->low == 0 &&
                  r->volume == 0 && r->value == GDSET_MISSING && r->xDevice == 0 && r->nPUnits == 0 &&
                  r->index == 0)
          << "record " << i << " of round " << round;
    }
  }
}

// Steps land on the record and position the walk from the start reaches: on a list of one unit
// and on one of mixed units (a year's, a week's and the days' records, as a series holds them),
// for units with many, few and no records, from every kind of start (before the list, past its
// end, every record) and by steps of none, one, further and further out to either end exactly and
// past it, then back in; a cursor stepping on from where its last step left lands alike; records
// appended are seen, and so is a list emptied and filled again.
TEST(GraphDSetList, StepsLandWhereTheWalkDoes) {
  for (const bool mixed : {false, true}) {
    SCOPED_TRACE(mixed ? "mixed units" : "one unit");
    GraphDSetList list;
    auto add = [&](int unit) {
      GraphDSet* r = list.Emplace<SmallRec>();
      Stamp(r, static_cast<int>(list.GetCount()));
      r->nPUnits = static_cast<std::uint8_t>(unit);
    };
    constexpr int kCount = 60;
    auto fill = [&] {
      for (int i = 0; i < kCount; ++i)
        add(!mixed ? PU_DAILY : i % 20 == 0 ? PU_YEARLY : i % 5 == 0 ? PU_WEEKLY : PU_DAILY);
    };
    fill();
    auto same = [&](POSITION start, int unit, int steps) {
      POSITION fast = start, walk = start;
      const GraphDSet* a = GraphDSet_StepPos(list, fast, unit, steps);
      const GraphDSet* b = GraphDSet_WalkPos(list, walk, unit, steps);
      EXPECT_EQ(b, a) << "unit " << unit << " steps " << steps;
      EXPECT_EQ(walk, fast) << "unit " << unit << " steps " << steps;
    };
    const int steps[] = {0,  1,   1,   2,   3,   11,  12,  12, 13, 47, 59, 60, 61, 1000, 62, 5,    2,
                         -1, -1,  -2,  -3,  -11, -12, -13, -47, -59, -60, -61, -1000, -62, -5, -2, 4};
    auto table = [&] {
      std::vector<POSITION> starts{nullptr, PosPastEnd()};
      for (std::size_t i = 0; i < list.GetCount(); ++i) starts.push_back(GraphDSetList::ToPos(i));
      for (POSITION start : starts)
        for (int unit : {PU_DAILY, PU_WEEKLY, PU_YEARLY, PU_MONTHLY})
          for (int n : steps) same(start, unit, n);
    };
    table();

    // a cursor that moves: each step from where the last one left it
    POSITION fast = nullptr, walk = nullptr;
    for (int n : {1, 5, -3, 30, 10, -1, -1, -45, 2, 3, -70, 80, -2, 7})
      for (int unit : {PU_DAILY, PU_WEEKLY}) {
        const GraphDSet* a = GraphDSet_StepPos(list, fast, unit, n);
        EXPECT_EQ(GraphDSet_WalkPos(list, walk, unit, n), a) << n;
        EXPECT_EQ(walk, fast) << n;
      }

    // records appended, among them a month's
    add(PU_MONTHLY);
    add(PU_DAILY);
    add(PU_WEEKLY);
    add(PU_DAILY);
    table();

    // emptied and filled again with years and days taking turns: the places of the last step name
    // other records now
    same(nullptr, PU_DAILY, 5);
    list.RemoveAll();
    for (int i = 0; i < kCount; ++i) add(i % 2 == 0 ? PU_YEARLY : PU_DAILY);
    same(nullptr, PU_DAILY, 6);
    table();
  }
}
