#include "peer/connections/zypeerconparts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "halvex/event.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"

namespace {

ZypeerMsg* Msg(const std::wstring& name, unsigned char priority) {
  auto* m = new ZypeerMsg(L"hub.a/src", L"hub.b/dst", name.c_str(), nullptr, 0);
  m->SetPriority(priority);
  return m;
}

// Empties the queue until Take returns null. Each message taken belongs to the caller, so its name
// is copied before the delete.
std::vector<std::wstring> Drain(ZypeerSendQueue& q) {
  std::vector<std::wstring> names;
  while (ZypeerMsg* m = q.Take()) {
    names.push_back(m->c_name());
    delete m;
  }
  return names;
}

// Catches what a connection hands back towards its hub.
class CatchTarget : public ZypeerTarget {
 public:
  ZypeerMsg* PostZypeerMsg(ZypeerMsg* msg) override {
    // The vector takes ownership, so replies are freed with the target.
    caught.emplace_back(msg);
    return nullptr;
  }
  const wchar_t* GetZypaddrHub() override { return L"hub.a"; }
  std::vector<std::unique_ptr<ZypeerMsg>> caught;
};

}  // namespace

TEST(ConState, SetClearAndMasks) {
  ZypeerConState s;
  EXPECT_EQ(s.SetState(0x08, 0), 0x08u);
  // HasState wants every bit of the mask: 0x08 is set but 0x20 is not. GetState returns whichever
  // masked bits are set, so 0x2A still yields 0x08.
  EXPECT_FALSE(s.HasState(0x28));
  EXPECT_NE(s.GetState(0x2A), 0u);
  EXPECT_EQ(s.SetState(0x24, 0), 0x2Cu);
  // The state was 0x2C, so a result of 0x01 shows that the link bits cover 0x2C and that clearing
  // them spares the bit set in the same call.
  EXPECT_EQ(s.SetState(0x01, ZypeerConState::kLinkBits), 0x01u);
  EXPECT_EQ(s.SetState(0x40, 0x40), 0x41u);  // set wins over clear of the same bit
}

// Each thread owns one bit and toggles it many times; with a torn read-modify-write another
// thread's bit would be lost or resurrected.
TEST(ConState, ConcurrentWritersLoseNoBits) {
  ZypeerConState s;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&s, t] {
      const std::uint32_t bit = 1u << t;
      for (int i = 0; i < 20000; ++i) {
        s.SetState(bit, 0);
        s.SetState(0, bit);
      }
      // Each thread ends with its bit set, so eight threads must leave 0xFF.
      s.SetState(bit, 0);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(s.GetState(0xFFFFFFFF), 0xFFu);
}

TEST(SendQueue, PriorityThenPostingOrder) {
  struct Case {
    std::vector<std::pair<const wchar_t*, unsigned char>> in;
    std::vector<std::wstring> out;
  } cases[] = {
      {{{L"a", 5}, {L"b", 5}, {L"c", 3}, {L"d", 1}}, {L"d", L"c", L"a", L"b"}},
      {{{L"a", 2}, {L"b", 2}, {L"c", 2}}, {L"a", L"b", L"c"}},
      {{{L"a", 1}, {L"b", 9}, {L"c", 5}, {L"d", 5}, {L"e", 1}, {L"f", 0}}, {L"f", L"a", L"e", L"c", L"d", L"b"}},
  };
  for (auto& c : cases) {
    ZypeerSendQueue q;
    // The lowest number leaves first and equals keep posting order: in the last case f (0) leads,
    // then a and e (1), c and d (5), and b (9).
    for (auto& [name, p] : c.in) q.Insert(Msg(name, p));
    EXPECT_EQ(q.Count(), c.in.size());
    EXPECT_EQ(Drain(q), c.out);
    EXPECT_EQ(q.Count(), 0u);
  }
}

TEST(SendQueue, ConcurrentPostersKeepEachOnesOrder) {
  ZypeerSendQueue q;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&q, t] {
      for (int i = 0; i < 500; ++i) q.Insert(Msg(std::to_wstring(t) + L":" + std::to_wstring(i), 3));
    });
  for (auto& th : threads) th.join();
  int next[4] = {};
  for (const std::wstring& n : Drain(q)) {
    int t = n[0] - L'0';
    // Threads may interleave, but each one's numbers must come out as 0, 1, 2 and so on.
    EXPECT_EQ(std::stoi(n.substr(2)), next[t]++);
  }
  for (int t = 0; t < 4; ++t) EXPECT_EQ(next[t], 500);
}

TEST(AcceptLimits, MaxAcceptedAndPerSource) {
  ZypeerAcceptLimits lim;
  // A negative maximum is stored as 0, which means no limit.
  lim.SetMaxAccepted(-5);
  EXPECT_EQ(lim.maxAccepted, 0);
  EXPECT_FALSE(lim.AtCapacity());
  lim.SetMaxAccepted(2);
  EXPECT_EQ(lim.AcceptedCount(), 0u);
  // The returned handle holds the slot until it is reset or released.
  auto first = lim.Count(7);
  auto second = lim.Count(0);
  EXPECT_TRUE(lim.AtCapacity());  // the third peer is refused
  first.reset();                  // one goes away: accepting resumes
  EXPECT_FALSE(lim.AtCapacity());
  EXPECT_EQ(lim.AcceptedCount(), 1u);

  lim.SetMaxPerSource(1);
  EXPECT_FALSE(lim.SourceAtCapacity(7));
  auto third = lim.Count(7);
  EXPECT_TRUE(lim.SourceAtCapacity(7));
  EXPECT_FALSE(lim.SourceAtCapacity(8));
  // Key 0 is exempt from the per-source limit, though the handle in second still counts towards
  // the total.
  EXPECT_FALSE(lim.SourceAtCapacity(0));
  third->Release();
  third->Release();  // idempotent
  EXPECT_EQ(lim.sources->Count(7), 0u);
  // The one left is second; a repeated release that counted twice would give 0.
  EXPECT_EQ(lim.AcceptedCount(), 1u);
}

TEST(Undeliverable, SenderGetsExceptionReply) {
  CatchTarget owner;
  ZypeerConAnswerUndeliverable(&owner, Msg(L"Quote", 3), L"Undeliverable message", L"Connection closed");
  ASSERT_EQ(owner.caught.size(), 1u);
  ZypeerMsg* reply = owner.caught[0].get();
  EXPECT_STREQ(reply->c_name(), L"ZypmsgException");
  EXPECT_STREQ(reply->GetDestin(), L"hub.a/src");
  // The extracted event is disposed of with Cancel, not delete.
  std::unique_ptr<Zypevent, void (*)(Zypevent*)> ev(reply->ExtractZypevent(), [](Zypevent* e) {
    if (e) e->Cancel(false);
  });
  ASSERT_TRUE(ev);
  EXPECT_EQ(std::uint32_t(ev->GetHRESULT()), 0x1000001u);
  EXPECT_EQ(ev->GetAdvice(0), L"Connection closed");

  // An exception reply that cannot leave is dropped, not answered again.
  ZypeerConAnswerUndeliverable(&owner, Msg(L"ZypmsgException", 3), nullptr, nullptr);
  EXPECT_EQ(owner.caught.size(), 1u);
}
