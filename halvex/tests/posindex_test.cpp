// The store's position index: lookups, refusals and the highest position against a plain map over
// runs made and freed as page-ins and page-outs make them, and the room it gives back once most of
// a store's nodes are gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "halvex/src/store_ctx.h"

namespace {

using hvx::Node;
using hvx::PosIndex;

// Distinct addresses to file under positions; the index never looks inside them.
struct Nodes {
  explicit Nodes(std::size_t n) : block(std::make_unique<char[]>(n)) {}
  Node* operator[](std::uint64_t i) const { return reinterpret_cast<Node*>(block.get() + i); }
  std::unique_ptr<char[]> block;
};

void ExpectSame(const PosIndex& index, const std::map<std::uint64_t, Node*>& want) {
  ASSERT_EQ(index.size(), want.size());
  EXPECT_EQ(index.maxPos(), want.empty() ? 0 : want.rbegin()->first);
  std::map<std::uint64_t, Node*> seen;
  index.for_each([&](std::uint64_t pos, Node* n) { EXPECT_TRUE(seen.emplace(pos, n).second) << pos; });
  EXPECT_EQ(seen, want);
  for (const auto& [pos, n] : want) ASSERT_EQ(index.get(pos), n) << pos;
}

TEST(HalvexPosIndex, MatchesAMapOverRunsMadeAndFreed) {
  constexpr std::uint64_t kSpace = 1 << 20;
  Nodes nodes(kSpace + 1);
  std::mt19937_64 rng(7);
  PosIndex index;
  std::map<std::uint64_t, Node*> want;
  std::uint64_t next = 1;
  auto put = [&](std::uint64_t pos, Node* n) {
    const bool fresh = !want.count(pos);
    ASSERT_EQ(index.insert(pos, n), fresh) << pos;
    if (fresh) want[pos] = n;
  };
  for (int round = 0; round < 400; ++round) {
    switch (rng() % 6) {
      case 0:
      case 1: {  // a tree read or copied in: a run of new positions
        const std::uint64_t len = 1 + rng() % 3000;
        if (next + len >= kSpace) next = 1 + rng() % 64;
        for (std::uint64_t p = next; p < next + len; ++p) put(p, nodes[p]);
        next += len;
        break;
      }
      case 2: {  // a tree freed: a run of held positions from where a random one stands
        if (want.empty()) break;
        auto it = want.lower_bound(1 + rng() % next);
        for (std::uint64_t len = rng() % 4000; it != want.end() && len; --len) {
          index.erase(it->first, it->second);
          it = want.erase(it);
        }
        break;
      }
      case 3:  // scattered nodes made and freed
        for (int k = 0; k < 50; ++k) {
          const std::uint64_t p = 1 + rng() % (kSpace - 1);
          if (rng() % 2)
            put(p, nodes[p]);
          else if (auto it = want.find(p); it != want.end()) {
            index.erase(p, it->second);
            want.erase(it);
          }
        }
        break;
      case 4:  // a position taken again, and an erase naming another node, change nothing
        if (!want.empty()) {
          auto it = want.lower_bound(1 + rng() % next);
          if (it == want.end()) it = want.begin();
          EXPECT_FALSE(index.insert(it->first, nodes[0]));
          index.erase(it->first, nodes[0]);
          index.erase(it->first + kSpace, it->second);
        }
        break;
      case 5:  // positions never held, and 0, which is no node's
        EXPECT_FALSE(index.insert(0, nodes[1]));
        for (int k = 0; k < 50; ++k) {
          const std::uint64_t p = rng() % (2 * kSpace);
          auto it = want.find(p);
          ASSERT_EQ(index.get(p), it == want.end() ? nullptr : it->second) << p;
        }
        break;
    }
    if (round % 40 == 0) ExpectSame(index, want);
  }
  ExpectSame(index, want);
  for (const auto& [pos, n] : want) index.erase(pos, n);
  want.clear();
  ExpectSame(index, want);
  index.clear();
  ExpectSame(index, want);
}

TEST(HalvexPosIndex, GivesItsRoomBackWhenMostNodesGo) {
  // a store of sets read whole, then paged out but for one node in 5,000
  constexpr std::uint64_t kNodes = 400000;
  Nodes nodes(kNodes + 1);
  PosIndex index;
  for (std::uint64_t p = 1; p <= kNodes; ++p) ASSERT_TRUE(index.insert(p, nodes[p]));
  const std::size_t full = index.bytes();
  EXPECT_LT(full, kNodes * 12) << "more than a pointer and a half a node";
  for (std::uint64_t p = 1; p <= kNodes; ++p)
    if (p % 5000) index.erase(p, nodes[p]);
  EXPECT_EQ(index.size(), kNodes / 5000);
  EXPECT_LT(index.bytes(), 64 * 1024u) << "of " << full << " bytes when full";
  for (std::uint64_t p = 5000; p <= kNodes; p += 5000) EXPECT_EQ(index.get(p), nodes[p]);
  EXPECT_EQ(index.maxPos(), kNodes);
  for (std::uint64_t p = 5000; p <= kNodes; p += 5000) index.erase(p, nodes[p]);
  EXPECT_EQ(index.bytes(), 0u);
  EXPECT_EQ(index.get(kNodes), nullptr);
}

}  // namespace

// The store's section index against a plain map: owners added, erased (the last section takes the
// place of one erased) and the index emptied and filled again with its storage kept, over owners
// near each other as a store's are; each section's nested owners in the order of the table they
// were linked from, and a table whose nesting names an owner it lacks refused.
TEST(HalvexSectionIndex, MatchesAMapThroughAddsErasesAndRefills) {
  std::mt19937_64 rng(11);
  hvx::SectionIndex index;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    index.clear();
    std::map<std::uint64_t, std::uint64_t> want;  // owner -> its section's size
    const std::uint64_t base = 1 + round * 5000;
    for (int step = 0; step < 20000; ++step) {
      const std::uint64_t owner = base + rng() % 3000;
      if (rng() % 3) {
        auto [it, fresh] = index.try_emplace(owner);
        ASSERT_EQ(fresh, !want.count(owner)) << owner;
        if (fresh) {
          EXPECT_EQ(it->second.size, 0u) << "a reused slot keeps an erased section's fields";
          it->second.size = owner * 3;
          want[owner] = owner * 3;
        }
      } else {
        index.erase(owner);
        want.erase(owner);
      }
      if (step % 4000 == 0) {
        ASSERT_EQ(index.size(), want.size());
        std::map<std::uint64_t, std::uint64_t> seen;
        for (const auto& [o, s] : index) EXPECT_TRUE(seen.emplace(o, s.size).second) << o;
        ASSERT_EQ(seen, want);
        for (std::uint64_t o = base; o < base + 3000; ++o) {
          auto it = index.find(o);
          ASSERT_EQ(it != index.end(), want.count(o) != 0) << o;
          if (it != index.end()) ASSERT_EQ(it->second.size, o * 3) << o;
        }
      }
    }
  }
  // a table: 1 holds 2 and 5, 2 holds 3 and 4; 6 is a top one (its parent the root, 100)
  index.clear();
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> table = {{1, 100}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 100}};
  for (const auto& [owner, parent] : table) index[owner].parent = parent;
  auto at = [&](std::size_t i) { return table[i]; };
  ASSERT_TRUE(index.LinkNested(table.size(), 100, at));
  auto nested = [&](std::uint64_t owner) {
    const auto [first, count] = index.Nested(index.find(owner)->second);
    return std::vector<std::uint64_t>(first, first + count);
  };
  EXPECT_EQ(nested(1), (std::vector<std::uint64_t>{2, 5}));
  EXPECT_EQ(nested(2), (std::vector<std::uint64_t>{3, 4}));
  EXPECT_TRUE(nested(3).empty());
  EXPECT_TRUE(nested(6).empty());
  index.erase(1);  // the last (6) takes its place: the others' lists stay
  EXPECT_EQ(nested(2), (std::vector<std::uint64_t>{3, 4}));
  index[1].parent = 100;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> broken = table;
  broken[4].second = 9;  // 5 nests in an owner the table lacks
  EXPECT_FALSE(index.LinkNested(broken.size(), 100, [&](std::size_t i) { return broken[i]; }));
  for (const auto& [o, s] : index) EXPECT_EQ(s.nestedCount, 0u) << o << ": a refused table leaves no lists";

  // A section paged out again (its list set anew) keeps its place in the lists when the new one
  // fits, and leaves the others' lists as they were.
  index.clear();
  index[1].parent = 100;
  index[2].parent = 100;
  index.SetNested(index[1], {11, 12, 13});
  index.SetNested(index[2], {21});
  const std::uint32_t place = index[1].nestedAt;
  for (int again = 0; again < 3; ++again) {
    index.SetNested(index[1], {14, 15});
    EXPECT_EQ(index[1].nestedAt, place) << "a list that fits took new room";
  }
  EXPECT_EQ(nested(1), (std::vector<std::uint64_t>{14, 15}));
  EXPECT_EQ(nested(2), (std::vector<std::uint64_t>{21}));
  index.SetNested(index[1], {16, 17, 18, 19});  // longer: new room, the others untouched
  EXPECT_EQ(nested(1), (std::vector<std::uint64_t>{16, 17, 18, 19}));
  EXPECT_EQ(nested(2), (std::vector<std::uint64_t>{21}));
}
