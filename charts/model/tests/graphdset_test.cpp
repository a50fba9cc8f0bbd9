// Record lists that make their records in blocks: records of several kinds and sizes in one list,
// each keeping its own fields and place, and every one destroyed with the list or its emptying.
#include <gtest/gtest.h>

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
