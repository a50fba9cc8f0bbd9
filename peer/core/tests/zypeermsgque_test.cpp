/*
 * Checks how a message queue orders, owns and signals its messages. Small helpers build messages
 * whose payload is an int id and drain a queue into (priority, id) pairs, so order can be compared
 * as plain values. Single-threaded cases cover placement, copying, clearing and the event, and the
 * last test runs four producers against one consumer.
 */
#include "peer/core/zypeermsgque.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {
ZypeerMsg* Prio(unsigned char p, int id) {
  // The payload points at a parameter that is gone after the return, so IdOf relies on the message
  // holding its own copy.
  auto* m = new ZypeerMsg(L"A", L"B", L"Q", &id, sizeof id);
  m->SetPriority(p);
  return m;
}
int IdOf(const ZypeerMsg* m) { return *static_cast<const int*>(m->Data()); }

// Drains the queue into (priority, id) pairs, head first.
std::vector<std::pair<int, int>> Drain(ZypeerMsgQue& q) {
  std::vector<std::pair<int, int>> out;
  // Remove hands over ownership, hence the delete, and returns null once the queue is empty.
  while (ZypeerMsg* m = q.Remove()) {
    out.emplace_back(m->Priority(), IdOf(m));
    delete m;
  }
  return out;
}
}  // namespace

TEST(ZypeerMsgQue, PriorityInsertion) {
  using V = std::vector<std::pair<int, int>>;
  // Lower numbers leave first and equal ones keep arrival order: a 5 added to 5, 5, 9 lands behind
  // both 5s and ahead of the 9.
  struct {
    std::vector<int> queued;  // priorities, appended in order (ids 0, 1, ...)
    int added;                // priority of the message appended last (id 99)
    V expected;
  } cases[] = {
      {{5, 5, 9}, 5, {{5, 0}, {5, 1}, {5, 99}, {9, 2}}},
      {{5, 5, 9}, 1, {{1, 99}, {5, 0}, {5, 1}, {9, 2}}},
      {{5, 5, 9}, 9, {{5, 0}, {5, 1}, {9, 2}, {9, 99}}},
      {{9}, 1, {{9, 0}, {1, 99}}},  // fewer than two waiting: tail
      {{}, 3, {{3, 99}}},
  };
  for (const auto& c : cases) {
    ZypeerMsgQue q;
    for (std::size_t i = 0; i < c.queued.size(); ++i) q.Append(Prio(static_cast<unsigned char>(c.queued[i]), static_cast<int>(i)));
    EXPECT_EQ(q.Append(Prio(static_cast<unsigned char>(c.added), 99)), nullptr);
    EXPECT_EQ(q.GetCount(), c.expected.size());
    EXPECT_EQ(Drain(q), c.expected);
    EXPECT_TRUE(q.IsEmpty());
  }
}

TEST(ZypeerMsgQue, HeadInsertionCopiesEventAndFlush) {
  // Compared again after the queue's scope closes, so a message leaked or deleted twice shifts the
  // count.
  std::uint32_t before = g_ZypeerMsgInstances.load();
  plat::Event ev(true);
  {
    ZypeerMsgQue q(&ev);
    EXPECT_EQ(q.GetEvent(), &ev);
    EXPECT_EQ(q.Remove(), nullptr);
    EXPECT_FALSE(ev.IsSet()) << "removing from an empty queue leaves the event alone";
    q.Append(Prio(1, 0));
    EXPECT_TRUE(ev.IsSet());
    ev.Reset();
    q.Append(static_cast<ZypeerMsg*>(nullptr));
    EXPECT_TRUE(ev.IsSet()) << "a null message is not queued, but the event is set";
    EXPECT_EQ(q.GetCount(), 1u);
    ev.Reset();
    q.Append(Prio(0, 1));
    // By priority 200 would go last; Preppend ignores that and puts it at the head.
    q.Preppend(Prio(200, 2));
    EXPECT_TRUE(ev.IsSet());

    ZypeerMsg posted(L"A", L"B", L"Copy", nullptr, 0u);
    ZypeerMsg_SetPosted(&posted, true);
    // Passing by reference queues a copy, so the stack object stays the caller's; the result is
    // the new count.
    EXPECT_EQ(q.Append(posted), 4u);

    ZypeerMsg* head = q.Remove();
    EXPECT_EQ(head->Priority(), 200);
    delete head;
    q.Flush();
    EXPECT_EQ(q.GetCount(), 0u);
    q.Append(Prio(1, 5));
    q.Append(Prio(1, 6));
  }  // the destructor deletes what is left
  EXPECT_EQ(g_ZypeerMsgInstances.load(), before);

  ZypeerMsgQue silent;
  ZypeerMsg m(L"X");
  ZypeerMsg_SetPosted(&m, true);
  silent.Append(m);
  ZypeerMsg* copy = silent.Remove();
  EXPECT_EQ(ZypeerMsg_IsPosted(copy), 0);
  delete copy;
}

TEST(ZypeerMsgQue, ProducersAndConsumerSeeEveryMessageOnce) {
  plat::Event ev(false);
  ZypeerMsgQue q(&ev);
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([&, t] {
      // Thread t owns ids from t * 2000 to t * 2000 + 1999, so no two messages share an id.
      for (int i = 0; i < kEach; ++i) q.Append(Prio(static_cast<unsigned char>(i % 7), t * kEach + i));
    });
  std::set<int> seen;
  while (seen.size() < static_cast<std::size_t>(kThreads * kEach)) {
    ZypeerMsg* m = q.Remove();
    // The event may still be set for messages already taken, so a wake-up only leads to another
    // Remove.
    if (!m) {
      ASSERT_TRUE(ev.Wait(30000)) << "no message within the bound";
      continue;
    }
    EXPECT_TRUE(seen.insert(IdOf(m)).second);
    delete m;
  }
  for (auto& p : producers) p.join();
  EXPECT_EQ(q.Remove(), nullptr);
}
