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
