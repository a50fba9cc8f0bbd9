#include "peer/connections/codec/zypeeriodmx.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/codec/zypframe.h"
#include "peer/connections/tests/con_test_util.h"
#include "peer/core/zypeermsg.h"

namespace {

// A connection as far as a codec sees it: a port, the records and a pairing
// flag.
template <typename Codec>
struct Host : contest::PortIo {
  Codec codec;
  OVERLAPPEDcon send, recv;
  bool paired = true;

  Host() {
    codec.Register(this);
    recv.expected = 64;
    recv.buffer.resize(64);
  }
  std::wstring GetIoAddress() const override { return L"far"; }
  std::wstring GetIoHubAddress() const override { return L"near"; }
  void PostCypherEx(ZypeerMsg* m) override { delete m; }
  std::uintptr_t GetUDState() const override { return paired ? 1 : 0; }

  // Takes one completion (or none within the wait); releases its record.
  OVERLAPPEDcon* Take(std::uint32_t* error = nullptr, std::uint32_t* bytes = nullptr, std::uint32_t wait = 5000) {
    plat::Completion c;
    if (port.Get(c, wait) != plat::GetResult::Completion) return nullptr;
    auto* r = OVERLAPPEDcon::FromOverlapped(c.record);
    releaseOVERLAPPED(r);
    if (error) *error = c.error;
    if (bytes) *bytes = c.bytes;
    return r;
  }
};
using DmxHost = Host<ZypeerioDmx>;

std::intptr_t H(Zypeerio& c) { return reinterpret_cast<std::intptr_t>(&c); }

ZypeerMsg Msg(const wchar_t* name) { return ZypeerMsg(L"s", L"d", name, "abc", 3u); }

std::wstring EventText(Zypevent* e) {
  std::wstring t = e->GetMessage(0);
  e->Cancel(false);
  return t;
}

}  // namespace

// Either order works: a send parks until the peer receives, a receive parks
// until the peer sends; each side's record completes on its own port.
TEST(ZypeerioDmx, SendAndReceiveMeetInEitherOrder) {
  DmxHost a, b;
  ZypeerMsg first = Msg(L"First"), second = Msg(L"Second");

  ASSERT_EQ(a.codec.SendZypeerMsg(H(b.codec), &first, &a.send), Zypeerio::kSent);
  EXPECT_EQ(a.codec.PendingSend(), &a.send);
  std::unique_ptr<ZypeerMsg> got(b.codec.RecvZypeerMsg(H(a.codec), &b.recv));
  ASSERT_TRUE(got);
  EXPECT_STREQ(got->c_name(), L"First");
  EXPECT_EQ(a.codec.PendingSend(), nullptr);
  std::uint32_t err = 1;
  EXPECT_EQ(a.Take(&err), &a.send) << "the sender's record completes when the peer takes the image";
  EXPECT_EQ(err, 0u);

  EXPECT_EQ(b.codec.RecvZypeerMsg(H(a.codec), &b.recv), nullptr);
  EXPECT_EQ(b.codec.PendingRecv(), &b.recv);
  EXPECT_EQ(b.Take(nullptr, nullptr, 0), nullptr) << "a parked receive does not complete by itself";
  ASSERT_EQ(a.codec.SendZypeerMsg(H(b.codec), &second, &a.send), Zypeerio::kSent);
  EXPECT_EQ(b.Take(&err), &b.recv) << "the send wakes the parked receive";
  got.reset(b.codec.RecvZypeerMsg(H(a.codec), &b.recv));
  ASSERT_TRUE(got);
  EXPECT_STREQ(got->c_name(), L"Second");
  EXPECT_EQ(a.Take(), &a.send);
  EXPECT_EQ(a.refs, 0);
  EXPECT_EQ(b.refs, 0);

  // A second send while one is parked is a fault of the caller.
  ASSERT_EQ(a.codec.SendZypeerMsg(H(b.codec), &first, &a.send), Zypeerio::kSent);
  OVERLAPPEDcon other;
  std::wstring text;
  try {
    a.codec.SendZypeerMsg(H(b.codec), &second, &other);
  } catch (Zypevent* e) {
    text = EventText(e);
  }
  EXPECT_EQ(text, L"Previous SendZypeerMsg outstanding\nADVICE\t: Bug(SNHappen)");
  a.codec.Reset();
  EXPECT_EQ(a.codec.PendingSend(), nullptr);
}

// Once the pair is broken nothing parks: requests come back at once as aborted.
TEST(ZypeerioDmx, UnpairedRequestsComeBackAborted) {
  DmxHost a, b;
  a.paired = false;
  ZypeerMsg m = Msg(L"Lost");
  EXPECT_EQ(a.codec.SendZypeerMsg(H(b.codec), &m, &a.send), Zypeerio::kSent);
  EXPECT_EQ(a.codec.RecvZypeerMsg(H(b.codec), &a.recv), nullptr);
  EXPECT_EQ(a.codec.PendingSend(), nullptr);
  EXPECT_EQ(a.codec.PendingRecv(), nullptr);
  for (int i = 0; i < 2; ++i) {
    std::uint32_t err = 0;
    ASSERT_NE(a.Take(&err), nullptr);
    EXPECT_EQ(err, plat::kErrOperationAborted);
  }
}

// An image whose check word does not complement its head is refused, and the
// sender still completes.
TEST(ZypeerioDmx, CorruptedImageRefused) {
  DmxHost a, b;
  std::uint8_t image[16] = {};
  zypframe::StoreLe32(image, 0xA4000010u);
  zypframe::StoreLe32(image + 4, 0x12345678u);
  {
    std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
    ZypeerMsg m = Msg(L"X");
    ASSERT_EQ(a.codec.SendZypeerMsg(H(b.codec), &m, &a.send), Zypeerio::kSent);
    a.send.lent = image;  // a damaged image in place of the message's
    a.send.received = sizeof image;
    std::wstring text;
    try {
      delete b.codec.RecvZypeerMsg(H(a.codec), &b.recv);
    } catch (Zypevent* e) {
      text = EventText(e);
    }
    EXPECT_EQ(text, L"Corrupted VBListIOmage header (a4000010 + 12345678) compliment");
  }
  EXPECT_EQ(a.Take(), &a.send);
}

// The foreign stream: 10 data bytes leave as 14 bytes with the length in front
// and come back as a "Zypmsg_3rdParty" message; a length above the receive
// capacity stops the stream.
TEST(ZypeerioBSTR, LengthPrefixedRecords) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Host<ZypeerioBSTR> tx, rx;
  ASSERT_EQ(tx.port.Associate(sv[0], 1), 0u);
  ASSERT_EQ(rx.port.Associate(sv[1], 1), 0u);
  ZypeerMsg m(L"s", L"d", L"Any", "0123456789", 10u);
  ASSERT_EQ(tx.codec.SendZypeerMsg(sv[0], &m, &tx.send), Zypeerio::kSent);
  ASSERT_EQ(tx.Take(), &tx.send);

  std::vector<std::unique_ptr<ZypeerMsg>> got;
  if (ZypeerMsg* g = rx.codec.RecvZypeerMsg(sv[1], &rx.recv)) got.emplace_back(g);
  std::vector<std::uint8_t> wire;
  for (int guard = 0; got.empty() && guard < 100; ++guard) {
    std::uint32_t bytes = 0;
    ASSERT_EQ(rx.Take(nullptr, &bytes), &rx.recv);
    wire.insert(wire.end(), rx.recv.buffer.begin(), rx.recv.buffer.begin() + bytes);
    rx.recv.received += bytes;
    while (ZypeerMsg* g = rx.codec.RecvZypeerMsg(sv[1], &rx.recv)) got.emplace_back(g);
  }
  const std::vector<std::uint8_t> expect = {0x0E, 0, 0, 0, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(wire, expect);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0]->c_name(), L"Zypmsg_3rdParty");
  EXPECT_STREQ(got[0]->GetSource(), L"far");
  ASSERT_EQ(got[0]->DataSize(), 10u);
  EXPECT_EQ(std::memcmp(got[0]->Data(), "0123456789", 10), 0);

  const std::uint8_t huge[4] = {0x01, 0x00, 0x01, 0x00};  // 65537 bytes
  ASSERT_EQ(write(sv[0], huge, 4), 4);
  std::uint32_t bytes = 0;
  ASSERT_EQ(rx.Take(nullptr, &bytes), &rx.recv);
  rx.recv.received += bytes;
  std::wstring text;
  try {
    rx.codec.RecvZypeerMsg(sv[1], &rx.recv);
  } catch (Zypevent* e) {
    text = EventText(e);
  }
  EXPECT_NE(text.find(L"Attempted buffer overrun"), std::wstring::npos);
  plat::io_close(sv[0]);
  plat::io_close(sv[1]);
}

// A batch crosses in one hand-over: the sender's record completes once and the
// receiver returns the messages one per call, in order; a damaged image in the
// middle of a batch is refused after the messages in front of it.
TEST(ZypeerioDmx, BatchCrossesInOneHandOver) {
  DmxHost a, b;
  ZypeerMsg one = Msg(L"One"), two = Msg(L"Two"), three = Msg(L"Three");
  for (ZypeerMsg* m : {&one, &two, &three}) ASSERT_EQ(a.codec.AppendZypeerMsg(m), Zypeerio::kSent);
  EXPECT_EQ(b.codec.RecvZypeerMsg(H(a.codec), &b.recv), nullptr);  // parks
  a.codec.FlushZypeerMsgs(H(b.codec), &a.send);
  EXPECT_EQ(b.Take(), &b.recv) << "one wake-up for the whole batch";
  std::vector<std::wstring> names;
  while (ZypeerMsg* m = b.codec.RecvZypeerMsg(H(a.codec), &b.recv)) {
    names.push_back(m->c_name());
    delete m;
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"One", L"Two", L"Three"}));
  EXPECT_EQ(a.Take(), &a.send);
  EXPECT_EQ(a.Take(nullptr, nullptr, 0), nullptr) << "the sender completes once";
  EXPECT_EQ(b.codec.PendingRecv(), &b.recv);

  one.PrepareZypiomage();
  const auto* image = reinterpret_cast<const std::uint8_t*>(one.Zypiomage());
  std::vector<std::uint8_t> batch(image, image + one.ZypiomageSize());
  std::uint8_t bad[16] = {};
  zypframe::StoreLe32(bad, 0xA4000010u);
  zypframe::StoreLe32(bad + 4, 0x12345678u);
  batch.insert(batch.end(), bad, bad + sizeof bad);
  batch.insert(batch.end(), image, image + one.ZypiomageSize());
  {
    std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
    ASSERT_EQ(a.codec.AppendZypeerMsg(&two), Zypeerio::kSent);
    a.codec.FlushZypeerMsgs(H(b.codec), &a.send);
    a.send.lent = batch.data();  // a damaged image between two sound ones
    a.send.received = std::uint32_t(batch.size());
  }
  ASSERT_EQ(b.Take(), &b.recv);
  std::unique_ptr<ZypeerMsg> first(b.codec.RecvZypeerMsg(H(a.codec), &b.recv));
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->c_name(), L"One");
  EXPECT_EQ(a.Take(), &a.send) << "the sender completes although its batch was damaged";
  std::wstring text;
  try {
    delete b.codec.RecvZypeerMsg(H(a.codec), &b.recv);
  } catch (Zypevent* e) {
    text = EventText(e);
  }
  EXPECT_EQ(text, L"Corrupted VBListIOmage header (a4000010 + 12345678) compliment");
  EXPECT_EQ(a.refs, 0);
  EXPECT_EQ(b.refs, 0);
}

namespace {

std::vector<std::wstring> Names(std::vector<std::unique_ptr<ZypeerMsg>>& got) {
  std::vector<std::wstring> names;
  for (auto& m : got) names.push_back(m->c_name());
  return names;
}

}  // namespace

// Two batches in flight: once the receiver has taken a batch the sender's send is complete, so it
// fills and flushes the next while the receiver still works through the first; the receiver takes
// that one over before it runs dry (no wake-up for it), and the messages come out in order across
// the boundary. A batch flushed while the receiver holds plenty waits for it.
TEST(ZypeerioDmx, NextBatchIsTakenWhileTheReceiverIsBusy) {
  DmxHost a, b;
  std::vector<ZypeerMsg> sent;
  sent.reserve(80);
  auto flush = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      sent.push_back(Msg((L"M" + std::to_wstring(i)).c_str()));
      ASSERT_EQ(a.codec.AppendZypeerMsg(&sent.back()), Zypeerio::kSent);
    }
    a.codec.FlushZypeerMsgs(H(b.codec), &a.send);
  };
  std::vector<std::unique_ptr<ZypeerMsg>> got;
  auto recv = [&] {
    ZypeerMsg* m = b.codec.RecvZypeerMsg(H(a.codec), &b.recv);
    if (m) got.emplace_back(m);
    return m != nullptr;
  };
  flush(0, ZypeerioDmx::kTakeAheadAt + 4);
  ASSERT_TRUE(recv());
  EXPECT_EQ(a.Take(), &a.send) << "the send completes once the batch is taken, not once it is delivered";
  EXPECT_FALSE(b.codec.TakeAheadWanted()) << "nothing waits yet";
  flush(ZypeerioDmx::kTakeAheadAt + 4, ZypeerioDmx::kTakeAheadAt + 8);
  EXPECT_EQ(b.Take(nullptr, nullptr, 0), nullptr) << "the receiver is busy: no wake-up";
  EXPECT_FALSE(b.codec.TakeAheadWanted()) << "more than a batch's worth is still held";
  while (!b.codec.TakeAheadWanted() && recv()) {
  }
  ASSERT_EQ(got.size(), 4u) << "taken ahead once at most " << ZypeerioDmx::kTakeAheadAt << " are left";
  EXPECT_TRUE(b.codec.TakeAhead(H(a.codec)));
  EXPECT_EQ(a.Take(), &a.send);
  EXPECT_FALSE(b.codec.TakeAheadWanted());
  EXPECT_FALSE(b.codec.TakeAhead(H(a.codec))) << "nothing more to take";
  while (recv()) {
  }
  std::vector<std::wstring> want;
  for (int i = 0; i < int(ZypeerioDmx::kTakeAheadAt) + 8; ++i) want.push_back(L"M" + std::to_wstring(i));
  EXPECT_EQ(Names(got), want);
  EXPECT_EQ(b.codec.PendingRecv(), &b.recv) << "parked once all is delivered";
  EXPECT_EQ(a.Take(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(a.refs, 0);
  EXPECT_EQ(b.refs, 0);
}

// The pair breaks with one batch taken over and not yet delivered and the next one parked: the
// parked send comes back to its connection (which answers its messages), and the messages held
// by the receiver are freed with it, none leaked.
TEST(ZypeerioDmx, BreakingWithBatchesInFlightLeavesNothing) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "receiver destroyed" : "receiver reset");
    DmxHost a;
    auto b = std::make_unique<DmxHost>();
    std::vector<ZypeerMsg> sent;
    sent.reserve(8);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 4; ++i) {
        sent.push_back(Msg(L"M"));
        ASSERT_EQ(a.codec.AppendZypeerMsg(&sent.back()), Zypeerio::kSent);
      }
      a.codec.FlushZypeerMsgs(H(b->codec), &a.send);
      if (round == 0) {
        std::unique_ptr<ZypeerMsg> first(b->codec.RecvZypeerMsg(H(a.codec), &b->recv));
        ASSERT_TRUE(first);
        ASSERT_EQ(a.Take(), &a.send);
      }
    }
    EXPECT_TRUE(b->codec.HoldsReceived());
    EXPECT_EQ(a.codec.PendingSend(), &a.send);
    {
      std::lock_guard<std::recursive_mutex> hold(ZypeerDmxPairingLock());
      OVERLAPPEDcon* back = a.codec.TakePendingSend();
      EXPECT_EQ(back, &a.send);
      EXPECT_EQ(a.send.lent, nullptr);
      b->paired = false;
    }
    EXPECT_FALSE(b->codec.TakeAhead(H(a.codec))) << "nothing is taken from a broken pair";
    if (destroy) {
      b.reset();
    } else {
      b->codec.Reset();
      EXPECT_FALSE(b->codec.HoldsReceived());
    }
  }
}

namespace {

// A host whose records may complete on one thread and be released on another.
struct ThreadedHost : DmxHost {
  std::atomic<int> live{0};
  void prepareOVERLAPPED(OVERLAPPEDcon* r) override {
    r->inUse = 1;
    r->error = 0;
    live.fetch_add(1);
  }
  std::int32_t releaseOVERLAPPED(OVERLAPPEDcon* r) override {
    r->inUse = 0;
    return live.fetch_sub(1) - 1;
  }
};

}  // namespace

// A sender thread and a receiver thread as two hubs run them: the sender flushes a batch whenever
// its send completes, the receiver takes batches over while busy and parks when dry. Every
// message arrives once and in order, whatever the interleaving, and nothing is left held.
TEST(ZypeerioDmx, BatchesCrossBetweenThreadsInOrder) {
  constexpr int kMsgs = 3000;
  ThreadedHost a, b;
  std::vector<int> seen;
  std::thread receiver([&] {
    bool armed = true;  // the receive record is ours to use
    while (int(seen.size()) < kMsgs) {
      if (!armed && b.Take() != &b.recv) break;
      armed = false;
      while (ZypeerMsg* m = b.codec.RecvZypeerMsg(H(a.codec), &b.recv)) {
        seen.push_back(int(std::wcstol(m->c_name() + 1, nullptr, 10)));
        delete m;
        if (b.codec.TakeAheadWanted()) b.codec.TakeAhead(H(a.codec));
      }
    }
  });
  std::vector<std::unique_ptr<ZypeerMsg>> inFlight;
  int next = 0;
  while (next < kMsgs) {
    inFlight.clear();  // the last batch's send completed: its messages may go
    const int n = std::min(kMsgs - next, 1 + next % 70);
    for (int i = 0; i < n; ++i, ++next) {
      inFlight.emplace_back(new ZypeerMsg(Msg((L"M" + std::to_wstring(next)).c_str())));
      ASSERT_EQ(a.codec.AppendZypeerMsg(inFlight.back().get()), Zypeerio::kSent);
    }
    a.codec.FlushZypeerMsgs(H(b.codec), &a.send);
    ASSERT_EQ(a.Take(nullptr, nullptr, 10000), &a.send);
  }
  receiver.join();
  ASSERT_EQ(int(seen.size()), kMsgs);
  for (int i = 0; i < kMsgs; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_FALSE(b.codec.HoldsReceived());
  EXPECT_EQ(a.live.load(), 0);
}
