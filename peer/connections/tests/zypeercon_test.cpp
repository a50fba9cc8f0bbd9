#include "peer/connections/zypeercon.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/codec/zypeeriodmx.h"
#include "peer/connections/codec/zypframe.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "peer/connections/tests/con_link_fixture.h"
#include "peer/connections/tests/con_test_util.h"
#include "peer/connections/transports/zypeercondmx.h"
#include "peer/connections/transports/zypeerconwsa.h"
#include "peer/connections/codec/zypeeriodmx.h"

namespace {

using contest::CatchTarget;
using contest::Msg;

// A connection on one end of a socket pair, its completions served by the test.
struct Link : contest::SocketPairCon {
  // Handles one completion as the connection's send path does; false when none
  // came.
  bool Serve(std::uint32_t wait = 5000) {
    plat::Completion c;
    if (port.Get(c, wait) != plat::GetResult::Completion) return false;
    auto* r = OVERLAPPEDcon::FromOverlapped(c.record);
    EXPECT_EQ(c.error, 0u);
    con->releaseOVERLAPPED(r);
    if (r == con->SendRecord()) con->SendNext();
    return true;
  }
  // Reads frames off the far end until n messages are in.
  std::vector<std::unique_ptr<ZypeerMsg>> ReadFar(std::size_t n) {
    std::vector<std::unique_ptr<ZypeerMsg>> got;
    zypframe::FrameReader reader;
    std::vector<std::uint8_t> frame;
    std::uint8_t buf[4096];
    while (got.size() < n) {
      auto r = reader.Next(frame);
      if (r == zypframe::FrameReader::Result::kFrame) {
        got.emplace_back(ZypeerMsg::FromBytes(frame.data(), frame.size()));
        continue;
      }
      if (r == zypframe::FrameReader::Result::kRefused) break;
      ssize_t k = read(far, buf, sizeof buf);
      if (k <= 0) break;
      reader.Feed(buf, std::size_t(k));
    }
    return got;
  }
};

std::vector<std::wstring> Names(const std::vector<std::unique_ptr<ZypeerMsg>>& v) {
  std::vector<std::wstring> n;
  for (auto& m : v) n.push_back(m ? m->c_name() : L"<bad>");
  return n;
}

}  // namespace

// Posting to an idle link starts the sender; messages queued meanwhile leave by
// priority, equals in posting order; a message too large for the link is
// answered to its sender and the rest go on.
TEST_F(Link, QueuedMessagesLeaveByPriorityOversizeAnswered) {
  con->MakeIoRecords(4096);
  con->GetZypeerio()->SetMaxSendSize(400);
  con->PostZypeerMsg(Msg(L"First", 5));
  ASSERT_TRUE(Serve());  // the kick: First goes out
  ASSERT_NE(con->InFlight(), nullptr);
  for (auto [name, p] : std::vector<std::pair<const wchar_t*, int>>{{L"P5a", 5}, {L"P5b", 5}, {L"P3", 3}, {L"P1", 1}})
    con->PostZypeerMsg(Msg(name, static_cast<unsigned char>(p)));
  con->PostZypeerMsg(Msg(L"Huge", 0, 1000));
  EXPECT_EQ(con->GetZypeerMsgCount(), 5u);
  while (con->InFlight() != nullptr) ASSERT_TRUE(Serve());
  EXPECT_EQ(Names(ReadFar(5)), (std::vector<std::wstring>{L"First", L"P1", L"P3", L"P5a", L"P5b"}));
  ASSERT_EQ(owner.caught.size(), 1u);
  EXPECT_STREQ(owner.caught[0]->c_name(), L"ZypmsgException");
  EXPECT_FALSE(con->HasQueuedOVERLAPPED());
  EXPECT_EQ(con->RefCount(), 1);
}

// A link that closes owes every sender an answer: the message in flight and the
// whole queue.
TEST_F(Link, UndeliveredMessagesAnsweredOnClose) {
  con->MakeIoRecords(4096);
  con->PostZypeerMsg(Msg(L"A", 1));
  ASSERT_TRUE(Serve());  // the kick: A is written
  plat::Completion c;
  ASSERT_EQ(port.Get(c, 5000),
            plat::GetResult::Completion);  // its write is done, A still in flight
  con->releaseOVERLAPPED(OVERLAPPEDcon::FromOverlapped(c.record));
  con->PostZypeerMsg(Msg(L"B", 2));
  con->PostZypeerMsg(Msg(L"C", 2));
  con->PostZypeerMsg(Msg(L"ZypmsgException", 2));  // nobody is told about an answer that fails
  EXPECT_EQ(con->AnswerUndelivered(), 4u);
  EXPECT_EQ(con->GetZypeerMsgCount(), 0u);
  EXPECT_EQ(con->InFlight(), nullptr);
  ASSERT_EQ(owner.caught.size(), 3u);
  for (auto& m : owner.caught) EXPECT_STREQ(m->c_name(), L"ZypmsgException");
  EXPECT_FALSE(con->HasQueuedOVERLAPPED());
  EXPECT_EQ(con->RefCount(), 1);
}

// A send takes a batch off the queue in one write: at most the message bound,
// in priority order and posting order among equals; a message too large for the
// link in the middle of the queue is answered and the rest still go.
TEST_F(Link, BatchKeepsOrderAndAnswersOversize) {
  con->MakeIoRecords(4096);
  con->GetZypeerio()->SetMaxSendSize(400);
  constexpr int kCount = 100;
  std::vector<std::pair<int, std::wstring>> expect;  // (priority, name), sent in this order
  for (int i = 0; i < kCount; ++i) {
    const int p = (i * 7) % 4;
    const std::wstring name = L"M" + std::to_wstring(i);
    if (i == 40) {
      con->PostZypeerMsg(Msg(L"Huge", static_cast<unsigned char>(p), 1000));
      continue;
    }
    con->PostZypeerMsg(Msg(name, static_cast<unsigned char>(p)));
    expect.emplace_back(p, name);
  }
  std::stable_sort(expect.begin(), expect.end(), [](auto& x, auto& y) { return x.first < y.first; });
  ASSERT_TRUE(Serve());  // the kick takes the first batch
  EXPECT_EQ(con->InFlightCount(), ZypeerCon::kSendBatchMessages);
  EXPECT_EQ(con->GetZypeerMsgCount(), std::size_t(kCount - 64 - 1)) << "Huge was answered inside the batch";
  ASSERT_EQ(owner.caught.size(), 1u);
  EXPECT_STREQ(owner.caught[0]->c_name(), L"ZypmsgException");
  int writes = 1;
  while (con->InFlight() != nullptr) {
    ASSERT_TRUE(Serve());
    ++writes;
  }
  EXPECT_EQ(writes, 3) << "two batches, then the completion that finds the queue empty";
  std::vector<std::wstring> want;
  for (auto& e : expect) want.push_back(e.second);
  EXPECT_EQ(Names(ReadFar(want.size())), want);
  EXPECT_FALSE(con->HasQueuedOVERLAPPED());
  EXPECT_EQ(con->RefCount(), 1);
}

// The byte bound ends a batch too; no frame is cut to fit it.
TEST_F(Link, BatchStopsAtTheByteBound) {
  con->MakeIoRecords(4096);
  constexpr std::size_t kData = 2000;
  std::unique_ptr<ZypeerMsg> probe(Msg(L"B00", 1, kData));
  probe->PrepareZypiomage();
  const std::size_t frame = probe->ZypiomageSize();
  constexpr int kCount = 40;
  for (int i = 0; i < kCount; ++i) con->PostZypeerMsg(Msg(L"B" + std::to_wstring(10 + i), 1, kData));
  ASSERT_TRUE(Serve());
  const std::size_t n = con->InFlightCount();
  EXPECT_GE(n * frame, ZypeerCon::kSendBatchBytes);
  EXPECT_LT((n - 1) * frame, ZypeerCon::kSendBatchBytes);
  while (con->InFlight() != nullptr) ASSERT_TRUE(Serve());
  auto got = ReadFar(kCount);
  ASSERT_EQ(got.size(), std::size_t(kCount));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(got[i]);
    EXPECT_EQ(got[i]->c_name(), L"B" + std::to_wstring(10 + i));
    EXPECT_EQ(got[i]->DataSize(), kData);
  }
}

// A link that closes with a batch in flight answers every message of it, then
// the queue.
TEST_F(Link, CloseWithBatchInFlightAnswersEveryMessage) {
  con->MakeIoRecords(4096);
  for (int i = 0; i < 10; ++i) con->PostZypeerMsg(Msg(L"F" + std::to_wstring(i), 1));
  ASSERT_TRUE(Serve());  // the kick: all ten are written at once
  ASSERT_EQ(con->InFlightCount(), 10u);
  plat::Completion c;
  ASSERT_EQ(port.Get(c, 5000), plat::GetResult::Completion);  // written, not yet handled
  con->releaseOVERLAPPED(OVERLAPPEDcon::FromOverlapped(c.record));
  for (int i = 0; i < 3; ++i) con->PostZypeerMsg(Msg(L"Q" + std::to_wstring(i), 1));
  EXPECT_EQ(con->AnswerUndelivered(), 13u);
  EXPECT_EQ(con->InFlightCount(), 0u);
  EXPECT_EQ(con->GetZypeerMsgCount(), 0u);
  ASSERT_EQ(owner.caught.size(), 13u);
  for (auto& m : owner.caught) EXPECT_STREQ(m->c_name(), L"ZypmsgException");
  EXPECT_EQ(con->RefCount(), 1);
}

// The batch in its write is still the link's until the write completes: it counts against the cap
// and with the queue budget, so a peer that stops reading holds the link to its cap in all.
TEST_F(Link, BatchInFlightCountsAgainstTheCapAndTheBudget) {
  con->MakeIoRecords(4096);
  const std::uint64_t cost = 4 + ZypeerSendQueue::kMsgOverhead;
  con->SetMaxSendQueued(10 * cost);
  const std::int64_t base = GetZypmsgLinkQueued();
  for (int i = 0; i < 10; ++i) con->PostZypeerMsg(Msg(L"F" + std::to_wstring(i), 1));
  ASSERT_TRUE(Serve());  // the kick: all ten are written at once
  ASSERT_EQ(con->InFlightCount(), 10u);
  ASSERT_EQ(con->GetZypeerMsgCount(), 0u);
  EXPECT_EQ(con->GetSendQueuedBytes(), 10 * cost);
  EXPECT_EQ(GetZypmsgLinkQueued() - base, 10);
  con->PostZypeerMsg(Msg(L"Over", 1));
  EXPECT_EQ(con->GetSendRefusals(), 1u) << "a post past the cap went in while the batch was in flight";
  EXPECT_EQ(con->GetZypeerMsgCount(), 0u);
  ASSERT_TRUE(Serve());  // written: the batch is settled and room comes back
  EXPECT_EQ(con->InFlight(), nullptr);
  EXPECT_EQ(con->GetSendQueuedBytes(), 0u);
  EXPECT_EQ(GetZypmsgLinkQueued(), base);
  con->PostZypeerMsg(Msg(L"After", 1));
  EXPECT_EQ(con->GetSendRefusals(), 1u);
  ASSERT_TRUE(Serve());
  while (con->InFlight() != nullptr) ASSERT_TRUE(Serve());
  EXPECT_EQ(GetZypmsgLinkQueued(), base);
  std::vector<std::wstring> want;
  for (int i = 0; i < 10; ++i) want.push_back(L"F" + std::to_wstring(i));
  want.push_back(L"After");
  EXPECT_EQ(Names(ReadFar(want.size())), want);
  ASSERT_EQ(owner.caught.size(), 1u);
  EXPECT_STREQ(owner.caught[0]->c_name(), L"ZypmsgException");
}

// A record in flight cannot be posted again; draining gives its reference back.
TEST_F(Link, RecordsHoldTheConnection) {
  con->MakeIoRecords(64);
  OVERLAPPEDcon* r = con->RecvRecord();
  con->PostOVERLAPPED(r);
  EXPECT_TRUE(con->HasQueuedOVERLAPPED());
  EXPECT_EQ(con->RefCount(), 2);
  std::wstring text;
  try {
    con->PostOVERLAPPED(r);
  } catch (Zypevent* e) {
    text = e->GetMessage(0);
    e->Cancel(false);
  }
  EXPECT_EQ(text, L"Passed OVERLAPPEDcon buffer locked");
  con->DrainOVERLAPPED(r);
  EXPECT_FALSE(con->HasQueuedOVERLAPPED());
  EXPECT_EQ(con->RefCount(), 1);
  plat::Completion c;
  EXPECT_EQ(port.Get(c, 5000),
            plat::GetResult::Completion);  // the drained packet, not handled again
}

// Several threads post while pump threads serve completions: nothing is lost or
// sent twice, and each poster's messages (equal priority) arrive in its order.
TEST_F(Link, ConcurrentPostersKeepOrderAndLoseNothing) {
  con->MakeIoRecords(4096);
  constexpr int kThreads = 4, kEach = 1500;
  std::atomic<bool> stop{false};
  std::vector<std::thread> pumps;
  for (int i = 0; i < 2; ++i)
    pumps.emplace_back([&] {
      while (!stop.load()) Serve(20);
    });
  std::vector<std::unique_ptr<ZypeerMsg>> got;
  std::thread reader([&] { got = ReadFar(kThreads * kEach); });
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) con->PostZypeerMsg(Msg(L"T" + std::to_wstring(t) + L"_" + std::to_wstring(i), 4));
    });
  for (auto& p : posters) p.join();
  reader.join();
  // The last write's bytes reach the far end before its completion is queued: the pumps go on
  // until the sender has taken it and gone idle, or the port would end holding the record's
  // reference on the connection (and the batch in flight with it).
  const bool idle = peertest::WaitUntil([&] { return con->InFlight() == nullptr && !con->HasQueuedOVERLAPPED(); });
  stop = true;
  for (auto& p : pumps) p.join();
  ASSERT_TRUE(idle) << "the sender never went idle";
  EXPECT_EQ(port.Pending(), 0u);
  EXPECT_EQ(con->RefCount(), 1);
  ASSERT_EQ(got.size(), std::size_t(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (auto& m : got) {
    ASSERT_TRUE(m);
    std::wstring n = m->c_name();
    int t = n[1] - L'0';
    int i = std::stoi(n.substr(3));
    EXPECT_EQ(i, next[t]) << "poster " << t;
    next[t] = i + 1;
  }
  EXPECT_TRUE(owner.caught.empty());
}

namespace {

// The same link owned by a hub that signs what it sends: every message of its own leaves with an
// origin attestation, a batch of them sharing a signed tree.
struct SignedLink : Link {
  linktest::KeyRing keys;
  linktest::Hub hub{L"hub.a", true};
  void SetUp() override {
    Link::SetUp();
    keys.Enrol({{&hub, L"hub.a"}});
    hub.RequireRelayAuth(true);
    con->SetOwner(&hub);
    con->MakeIoRecords(4096);
  }
  void TearDown() override {
    con->SetOwner(&owner);  // the hub goes before the connection does
    Link::TearDown();
  }
  // The size of the signed tree each attestation belongs to, in arrival order; checks that the
  // attestation holds as a receiver checks it.
  std::vector<int> TreeSizes(const std::vector<std::unique_ptr<ZypeerMsg>>& got) {
    std::vector<int> sizes;
    for (const auto& m : got) {
      std::uint64_t len = 0;
      const auto* att = static_cast<const std::uint8_t*>(m->GetRelayAttest(&len));
      if (att == nullptr || len < 80 || att[2] != 2) {
        ADD_FAILURE() << "no batched attestation on " << linktest::Narrow(m->c_name());
        continue;
      }
      wchar_t origin[64];
      EXPECT_EQ(zypauth::AuthOk, hub.VerifyRelay(m->GetSource(), m->GetScopeOrDestin(), m->c_name(), m->Data(),
                                                 m->DataSize(), att, len, origin, 64));
      const std::size_t n = (std::size_t(att[3]) << 8) | att[4];
      const int count = att[77 + n], index = att[78 + n];
      if (index == 0) sizes.push_back(count);
    }
    return sizes;
  }
};

}  // namespace

// Messages queued while a write is in flight leave in batches whose trees are full: a batch that
// fills a tree and finds fewer than a tree's worth behind it leaves that tail to the next batch,
// where what arrived meanwhile joins it under one signature. A tail is never held back once the
// link has nothing else to write, and a batch smaller than a tree leaves whole at once.
TEST_F(SignedLink, BatchesEndWhereTheirTreesAreFull) {
  struct Row {
    std::vector<int> rounds;  // messages posted before each completion is served
    std::vector<int> trees;   // the signed trees they leave in
  } rows[] = {
      {{100, 28}, {64, 64}},
      {{100}, {64, 36}},
      {{40, 10}, {40, 10}},
      {{200}, {64, 64, 64, 8}},
  };
  const std::string body(200, 'b');
  int sent = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.rounds));
    int total = 0;
    for (int n : r.rounds) {
      for (int i = 0; i < n; ++i) {
        const std::wstring name = L"S" + std::to_wstring(sent + total++);
        con->PostZypeerMsg(new ZypeerMsg(L"hub.a", L"hub.b", name.c_str(), body.data(), unsigned(body.size())));
      }
      ASSERT_TRUE(Serve());
    }
    while (con->InFlight() != nullptr) ASSERT_TRUE(Serve());
    EXPECT_EQ(con->GetZypeerMsgCount(), 0u);
    const auto got = ReadFar(std::size_t(total));
    ASSERT_EQ(got.size(), std::size_t(total));
    for (int i = 0; i < total; ++i) ASSERT_EQ(got[std::size_t(i)]->c_name(), L"S" + std::to_wstring(sent + i));
    EXPECT_EQ(TreeSizes(got), r.trees);
    sent += total;
  }
}

// Takes the next receive completion of the connection's port and hands it to the connection.
template <class Con>
void HandleNextRecv(plat::CompletionPort& port, Con* con) {
  plat::Completion c;
  ASSERT_EQ(port.Get(c, 5000), plat::GetResult::Completion);
  auto* r = OVERLAPPEDcon::FromOverlapped(c.record);
  con->releaseOVERLAPPED(r);
  con->OnRecvCompletion(c.error, c.bytes, r);
}

namespace {

// A connection whose budget the test presses and whose deliveries and timers it
// records.
class HeldCon : public ZypeerCon {
 public:
  HeldCon() : ZypeerCon(L"hub.b", nullptr) {}
  bool pressed = false;
  bool orderlyZero = false;
  std::size_t pressAfter = 0;  // the budget becomes pressed once this many messages are delivered
  int timers = 0;
  std::vector<std::unique_ptr<ZypeerMsg>> delivered;
  bool RecvZeroIsOrderlyClose() const override { return orderlyZero; }
  std::uint32_t SetPITimer(std::int64_t, std::uint32_t) override { return std::uint32_t(++timers); }

 protected:
  void DeliverReceived(ZypeerMsg* msg) override {
    delivered.emplace_back(msg);
    if (delivered.size() == pressAfter) pressed = true;
  }
  bool BudgetPressed() const override { return pressed; }
  bool BudgetRelieved() const override { return !pressed; }
};

struct Recv : ::testing::Test {
  plat::CompletionPort port{1};
  HeldCon* con = new HeldCon();
  SafeConRef<ZypeerCon> hold{con};
  int far = -1;
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    far = sv[1];
    con->SetPort(&port);
    con->SetFileHandle(sv[0]);
    con->SetAssociated(true);
    ASSERT_EQ(port.Associate(sv[0], con->GetCompletionKey()), 0u);
    con->MakeIoRecords(4096);
  }
  void TearDown() override {
    con->SetAssociated(false);
    plat::io_close(int(con->GetFileHandle()));
    close(far);
    plat::Completion c;
    while (port.Get(c, 50) == plat::GetResult::Completion)
      con->releaseOVERLAPPED(OVERLAPPEDcon::FromOverlapped(c.record));
  }
  void WriteFrames(int n) {
    for (int i = 0; i < n; ++i) {
      std::unique_ptr<ZypeerMsg> m(Msg(L"M" + std::to_wstring(i), 1));
      m->PrepareZypiomage();
      ASSERT_EQ(write(far, m->Zypiomage(), m->ZypiomageSize()), ssize_t(m->ZypiomageSize()));
    }
  }
  // Takes the next receive completion and handles it.
  void Step() { HandleNextRecv(port, con); }
};

}  // namespace

// Under a pressed budget the loop stops between messages and the hold is
// counted once, however many messages wait; reading resumes on the first tick
// at which the budget is relieved.
TEST_F(Recv, BackpressureHoldsOncePerHold) {
  WriteFrames(5);
  con->pressAfter = 2;
  con->RearmRecv();
  while (!con->IsRecvThrottled()) Step();
  EXPECT_EQ(con->delivered.size(), 2u) << "the loop stops between messages";
  EXPECT_FALSE(con->RecvRecord()->inUse) << "no read is issued while held";
  con->OnRecvCompletion(0, 0, con->RecvRecord());  // a stray wake-up while held
  EXPECT_EQ(con->delivered.size(), 2u);
  EXPECT_EQ(con->GetRecvThrottleCount(), 1u);
  EXPECT_EQ(con->timers, 1);
  con->OnBackpressureTick();  // still pressed: waits again
  EXPECT_TRUE(con->IsRecvThrottled());
  EXPECT_EQ(con->timers, 2);
  con->pressed = false;
  con->OnBackpressureTick();
  EXPECT_FALSE(con->IsRecvThrottled());
  while (con->delivered.size() < 5) Step();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(con->delivered[i]->c_name(), L"M" + std::to_wstring(i));
  EXPECT_EQ(con->GetRecvThrottleCount(), 1u);
}

// A hold is traced, with the budget in use, only when some sink takes trace events.
TEST_F(Recv, HeldReadIsTracedOnlyWhenTracesAreWanted) {
  for (bool wanted : {false, true}) {
    static bool s_wanted;
    s_wanted = wanted;
    static const ZypmsgEventOps fake = {[] { return 1; }, [](std::uint32_t) { return s_wanted; }};
    const ZypmsgEventOps* prev = ZypmsgRuntime_SetEventOps(&fake);
    peertest::TextLog log;
    con->pressed = true;
    con->pressAfter = 0;
    EXPECT_TRUE(con->HoldRecvForBackpressure());
    ZypmsgRuntime_SetEventOps(prev);
    EXPECT_EQ(log.Has({L"Read held: ", L"message budget in use", L"Backpressure, resumes when the budget recovers"}),
              wanted)
        << log.All();
    con->pressed = false;
    con->OnBackpressureTick();
    EXPECT_FALSE(con->IsRecvThrottled());
  }
}

// A read error ends the link with the error as result code; a zero-byte read is
// the end of the stream only where the transport says so.
TEST_F(Recv, FailuresAndEndOfStream) {
  struct Case {
    std::uint32_t error;
    bool orderly;
    std::uint32_t expect;  // 0: no failure
  } cases[] = {
      {plat::kErrNetnameDeleted, false, plat::kErrNetnameDeleted}, {0, true, plat::kErrHandleEof}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    con->orderlyZero = c.orderly;
    OVERLAPPEDcon* r = con->RecvRecord();
    r->readMarker = 1;
    std::uint32_t code = 0;
    try {
      con->OnRecvCompletion(c.error, 0, r);
    } catch (Zypevent* e) {
      code = std::uint32_t(e->GetHRESULT());
      EXPECT_EQ(e->GetMessage(0), L"Receive failure");
      e->Cancel(false);
    }
    EXPECT_EQ(code, c.expect);
    if (r->inUse) {  // the loop issued a read: let it complete later in TearDown
      break;
    }
  }
  con->SetAssociated(false);
}

namespace {

// The names of a tree's items in order.
std::vector<std::wstring> ItemNames(const QevmsgField& tree) {
  std::vector<std::wstring> names;
  for (std::uint32_t i = 0; i < tree.r_Desc().GetCount(); ++i) names.emplace_back(tree.r_Desc().GetAt(i).c_name());
  return names;
}

// Every diagnostic tree of the connection classes: root name and value, item names in order.
TEST(ConDiagnostics, TreeNamesAndOrder) {
  SafeConRef<ZypeerCon> con(new ZypeerCon(L"Srv.Cli", nullptr));
  con->SetZypadomain(L"Srv.*");
  SafeConRef<ZypeerCon> acc(new ZypeerCon(L"Srv.Cli", nullptr));
  acc->SetMode(ZypeerCon_Accept);
  SafeConRef<ZypeerConWsa> wsa(ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", 4711));
  ASSERT_TRUE(wsa->AllowAcceptFrom(L"10.0.0.0/8"));
  SafeConRef<ZypeerConDmx> dmx(ZypeerConDmx::ServiceFactory(L"Svc", L"Quotes"));
  const std::vector<std::wstring> base = {L"Zypaddress", L"Zypadomain", L"ConMode",    L"LoginTimerID", L"AuthDone",
                                          L"AuthPeer",   L"KeyXDone",   L"Cypher",     L"OffProcess",   L"TrustClass",
                                          L"Trust"};
  std::vector<std::wstring> accepted = base;
  accepted.erase(accepted.begin() + 3);  // no restart timer on an accepted link
  std::vector<std::wstring> dmxItems = {L"ServiceName"};
  dmxItems.insert(dmxItems.end(), base.begin(), base.end());
  const std::vector<std::wstring> params = {L"m_oThisZypaddr", L"m_oThatZypaddr", L"m_oZypadomain", L"m_nZypconID"};
  struct Row {
    const char* what;
    QevmsgField tree;
    const wchar_t* root;
    std::vector<std::wstring> items;
  } rows[] = {
      {"Serialise", con->Serialise(), L"{ZypeerCon}", base},
      {"Serialise named", con->Serialise(L"Mine"), L"Mine", base},
      {"Serialise accepted", acc->Serialise(), L"{ZypeerCon}", accepted},
      {"SetZypeventFParams", con->SetZypeventFParams(), L"ZypeerCon", params},
      {"SetZypeventFParams named", con->SetZypeventFParams(L"Con"), L"Con", params},
      {"Wsa Serialise", wsa->Serialise(), L"{ZypeerConWsa}",
       {L"IPaddress", L"IPort", L"Family", L"ListenScope", L"ListenAddress", L"AcceptPrefixes", L"{ZypeerCon}"}},
      {"Wsa SetZypeventFParams", wsa->SetZypeventFParams(), L"ZypeerConWsa",
       {L"ZypeerCon", L"m_oSocket", L"m_oSocketAccept", L"m_sIPaddress", L"m_nIPort", L"m_eFamily", L"m_eListenScope",
        L"m_sListenAddress", L"AcceptPrefixes"}},
      {"Dmx Serialise", dmx->Serialise(), L"{ZypeerConDmx}", dmxItems},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_STREQ(r.root, r.tree.c_name());
    EXPECT_EQ(r.items, ItemNames(r.tree));
  }
  // Values and descriptions.
  QevmsgField t = con->Serialise();
  EXPECT_STREQ(L"Srv.Cli", t.SelectItem(L"Zypaddress").c_wstr());
  EXPECT_STREQ(L"Srv.*", t.SelectItem(L"Zypadomain").c_wstr());
  EXPECT_STREQ(L"Assigned connection address domain", t.SelectItem(L"Zypadomain").r_Attr().SelectItem(L"Dsc").c_wstr());
  EXPECT_EQ(0u, t.SelectItem(L"AuthDone").c_uint());
  EXPECT_EQ(1u, t.SelectItem(L"OffProcess").c_uint());
  EXPECT_EQ(0u, t.SelectItem(L"TrustClass").c_uint());
  QevmsgField w = wsa->Serialise(L"Link");
  EXPECT_STREQ(L"{ZypeerConWsa}", w.c_wstr());
  EXPECT_EQ(4711u, w.SelectItem(L"IPort").c_uint());
  EXPECT_EQ(1u, w.SelectItem(L"AcceptPrefixes").c_uint());
  EXPECT_STREQ(L"127.0.0.1", w.SelectItem(L"IPaddress").c_wstr());
  QevmsgField d = dmx->Serialise();
  EXPECT_STREQ(L"Quotes", d.SelectItem(L"ServiceName").c_wstr());
  EXPECT_EQ(0u, d.SelectItem(L"OffProcess").c_uint());
  EXPECT_EQ(2u, d.SelectItem(L"TrustClass").c_uint());
  QevmsgField p = con->SetZypeventFParams();
  EXPECT_STREQ(L"Srv.Cli", p.SelectItem(L"m_oThatZypaddr").c_wstr());
  EXPECT_STREQ(L"Srv.*", p.SelectItem(L"m_oZypadomain").c_wstr());
}

// The summary names hub, connection and domain; an event the connection raises carries its tree.
TEST(ConDiagnostics, SummaryAndEventParameters) {
  SafeConRef<ZypeerCon> con(new ZypeerCon(L"Srv.Cli", nullptr));
  con->SetZypadomain(L"Srv.*");
  EXPECT_STREQ(L"[ZypeerCon Hub=, Con=Srv.Cli, Domain=Srv.*]", con->GetVisualRTSummary());
  try {
    con->Login(L"", nullptr, 0);  // outside a CONNECT notice
    FAIL() << "not refused";
  } catch (Zypevent* e) {
    QevmsgField self = e->GetFParam(L"this");
    EXPECT_EQ((std::vector<std::wstring>{L"m_oThisZypaddr", L"m_oThatZypaddr", L"m_oZypadomain", L"m_nZypconID"}),
              ItemNames(self));
    EXPECT_STREQ(L"Srv.Cli", self.SelectItem(L"m_oThatZypaddr").c_wstr());
    e->Cancel(false);
  }
}

// The one text of the address constructor is both the peer's address and the domain its logins
// must lie within; the default constructor leaves both empty (no domain: any login).
TEST(ConAddress, AddressConstructorSetsAddressAndDomain) {
  SafeConRef<ZypeerCon> named(new ZypeerCon(L"Peers.East", nullptr));
  EXPECT_EQ(named->GetZypaddress(), L"Peers.East");
  EXPECT_STREQ(named->GetZypadomain().c_wstr(), L"Peers.East");
  EXPECT_TRUE(named->GetZypadomain().IsMapped(L"Peers.East"));
  EXPECT_FALSE(named->GetZypadomain().IsMapped(L"Peers.West"));
  SafeConRef<ZypeerCon> bare(new ZypeerCon());
  EXPECT_TRUE(bare->GetZypaddress().empty());
  EXPECT_TRUE(bare->GetZypadomain().IsNull());
}

// The receiving end of an in-process pair: paired as far as its codec asks.
class HeldDmxCon : public HeldCon {
 public:
  HeldDmxCon() { SetZypeerio(new ZypeerioDmx()); }
  std::uintptr_t GetUDState() const override { return 1; }
};

// The sending end as far as its codec sees it: a port and a send record.
struct DmxSender : ZypeerConIo {
  plat::CompletionPort port{1};
  ZypeerioDmx codec;
  OVERLAPPEDcon send;
  DmxSender() { codec.Register(this); }
  void prepareOVERLAPPED(OVERLAPPEDcon* r) override { r->inUse = 1; }
  std::int32_t releaseOVERLAPPED(OVERLAPPEDcon* r) override {
    r->inUse = 0;
    return 1;
  }
  void PostOVERLAPPED(OVERLAPPEDcon* r, std::uint32_t error) override {
    prepareOVERLAPPED(r);
    port.Post(1, 0, &r->ov, error);
  }
  OVERLAPPEDcon* DropOVERLAPPED(OVERLAPPEDcon*, bool) override { return nullptr; }
  std::wstring GetIoAddress() const override { return L"hub.b"; }
  std::wstring GetIoHubAddress() const override { return L"hub.a"; }
  void PostCypherEx(ZypeerMsg* m) override { delete m; }
  std::uintptr_t GetUDState() const override { return 1; }
  bool SendCompleted() {
    plat::Completion c;
    if (port.Get(c, 5000) != plat::GetResult::Completion) return false;
    releaseOVERLAPPED(OVERLAPPEDcon::FromOverlapped(c.record));
    return OVERLAPPEDcon::FromOverlapped(c.record) == &send && c.error == 0;
  }
};

}  // namespace

// An in-process pair with its receiving end associated on a port of its own; Step delivers the
// next completion the receiving end is handed.
class RecvDmx : public ::testing::Test {
 protected:
  RecvDmx() {
    con->SetPort(&port);
    con->SetFileHandle(reinterpret_cast<std::intptr_t>(&far.codec));
    con->SetAssociated(true);
    con->MakeIoRecords(64);
  }
  ~RecvDmx() override {
    con->SetAssociated(false);
    con->GetZypeerio()->Reset();
    plat::Completion c;
    while (port.Get(c, 0) == plat::GetResult::Completion) con->releaseOVERLAPPED(OVERLAPPEDcon::FromOverlapped(c.record));
  }
  void Step() { HandleNextRecv(port, con); }
  plat::CompletionPort port{1};
  HeldDmxCon* con = new HeldDmxCon();
  SafeConRef<ZypeerCon> hold{con};
  DmxSender far;
};

// Images cross an in-process pair in batches written straight into one buffer: each batch
// carries exactly its own messages in order, whatever their shape, and a plain message arrives
// compact, reads as sent, and leaves again as the image it came as, unread.
TEST_F(RecvDmx, BatchesCarryTheirOwnImagesAndPlainOnesStayCompact) {
  const std::string big(1500, 'x');
  std::vector<std::unique_ptr<ZypeerMsg>> sent;
  std::vector<std::string> images;  // what each message's own image is
  auto make = [&](int i) {
    const std::wstring name = L"M" + std::to_wstring(i);
    const std::string data = i % 3 == 1 ? big : "px=" + std::to_string(i);
    auto m = std::make_unique<ZypeerMsg>(L"hub.a.t", L"hub.b.t", name.c_str(), data.data(), unsigned(data.size()));
    if (i % 4 == 2) m->SetScope(L"hub.*");
    ZypeerMsg copy(*m);
    const std::uint32_t n = copy.PrepareZypiomage();
    images.emplace_back(reinterpret_cast<const char*>(copy.Zypiomage()), n);
    return m;
  };
  auto batch = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      sent.push_back(make(i));
      const bool compact = sent.back()->IsCompact();
      ASSERT_EQ(far.codec.AppendZypeerMsg(sent.back().get()), Zypeerio::kSent);
      EXPECT_EQ(sent.back()->IsCompact(), compact) << "appended without building its tree";
    }
    far.codec.FlushZypeerMsgs(reinterpret_cast<std::intptr_t>(con->GetZypeerio()), &far.send);
  };
  batch(0, 7);
  con->RearmRecv();
  Step();
  ASSERT_EQ(con->delivered.size(), 7u);
  EXPECT_TRUE(far.SendCompleted());
  batch(7, 8);  // a batch of one after a batch of seven: it wakes the parked read
  Step();
  ASSERT_EQ(con->delivered.size(), 8u);
  EXPECT_TRUE(far.SendCompleted());
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ZypeerMsg& got = *con->delivered[i];
    const bool plain = i % 3 != 1 && i % 4 != 2;
    EXPECT_EQ(got.IsCompact(), plain);
    EXPECT_EQ(std::wstring(got.c_name()), L"M" + std::to_wstring(i));
    EXPECT_STREQ(got.GetSource(), L"hub.a.t");
    EXPECT_STREQ(got.GetDestin(), L"hub.b.t");
    ASSERT_EQ(got.DataSize(), sent[i]->DataSize());
    EXPECT_EQ(std::memcmp(got.Data(), sent[i]->Data(), got.DataSize()), 0);
    std::vector<std::uint8_t> again;
    ASSERT_GT(got.AppendZypiomage(again), 0u);
    EXPECT_EQ(std::string(again.begin(), again.end()), images[i]) << "sent on as it came";
    EXPECT_EQ(got.IsCompact(), plain);
  }
}

// A batch taken over from the peer is delivered whole although the budget
// presses in its middle (the peer counts it as sent); the hold then keeps the
// next batch with its sender until the budget is relieved.
TEST_F(RecvDmx, HoldKeepsTheNextBatchNotTheOneTaken) {
  std::vector<std::unique_ptr<ZypeerMsg>> msgs;
  auto flush = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      msgs.emplace_back(Msg(L"M" + std::to_wstring(i), 1));
      ASSERT_EQ(far.codec.AppendZypeerMsg(msgs.back().get()), Zypeerio::kSent);
    }
    far.codec.FlushZypeerMsgs(reinterpret_cast<std::intptr_t>(con->GetZypeerio()), &far.send);
  };
  flush(0, 5);
  con->pressAfter = 2;
  con->RearmRecv();
  Step();
  EXPECT_EQ(con->delivered.size(), 5u) << "the batch taken over is delivered whole";
  EXPECT_TRUE(con->IsRecvThrottled());
  EXPECT_TRUE(far.SendCompleted());
  flush(5, 8);
  EXPECT_EQ(con->delivered.size(), 5u);
  EXPECT_FALSE(con->RecvRecord()->inUse) << "nothing reads while held";
  con->pressed = false;
  con->OnBackpressureTick();
  Step();
  ASSERT_EQ(con->delivered.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(con->delivered[i]->c_name(), L"M" + std::to_wstring(i));
  EXPECT_TRUE(far.SendCompleted());
  EXPECT_EQ(con->GetRecvThrottleCount(), 1u);
}
