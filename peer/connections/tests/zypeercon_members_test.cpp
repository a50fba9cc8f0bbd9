// Connection and codec members: address changes, the stored event, the codec's own timer, the
// acknowledgement hook and the sealing pair.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "peer/connections/codec/zypeerio.h"
#include "peer/connections/codec/zypeeriogcm.h"
#include "peer/connections/tests/con_test_util.h"
#include "peer/connections/tests/hub_test_util.h"
#include "peer/core/zypeerhub.h"
#include "peer/testing/peertest.h"

namespace {

// Changing the hub's address through a connection: the connection address follows only when it
// named the hub itself; the hub takes the new address either way.
TEST(ConMembers, SetZypaddrFollowsOnlyALinkToTheHubItself) {
  struct Case {
    const wchar_t* conAddress;
    const wchar_t* wantAfter;
  } cases[] = {
      {L"Host", L"Host2"},    // the connection named the hub: it follows
      {L"Other", L"Other"},   // a link to another hub keeps its address
  };
  for (const Case& c : cases) {
    peertest::PlainHub hub(L"Host");
    auto* con = new ZypeerCon(c.conAddress, nullptr);
    SafeConRef<ZypeerCon> hold(con);
    con->SetOwner(&hub);
    EXPECT_EQ(con->SetZypaddr(L"Host2"), 1);
    EXPECT_EQ(con->GetZypaddress(), c.wantAfter) << c.conAddress;
    EXPECT_STREQ(hub.GetZypaddrHub(), L"Host2") << c.conAddress;
  }
}

// An event stored through SetZypevent is held, not reported; storing another cancels the first
// without a report either, and the connection reports the one it holds when its close is handled.
TEST(ConMembers, SetZypeventStoresWithoutReporting) {
  peertest::TextLog log;
  auto* con = new ZypeerCon(L"x", nullptr);
  SafeConRef<ZypeerCon> hold(con);
  EXPECT_EQ(con->GetZypevent(), nullptr);
  ZypSafePtr<Zypevent> first(Zypevent::MakeEvent(Zypevent::kError)->Message(L"first stored"));
  Zypevent* raw = first.get();
  con->SetZypevent(first);
  EXPECT_EQ(first.get(), nullptr) << "the holder keeps the event";
  EXPECT_EQ(con->GetZypevent(), raw);
  EXPECT_TRUE(con->HasStoredEvent());
  ZypSafePtr<Zypevent> second(Zypevent::MakeEvent(Zypevent::kError)->Message(L"second stored"));
  raw = second.get();
  con->SetZypevent(second);
  EXPECT_EQ(con->GetZypevent(), raw);
  EXPECT_EQ(log.Count(L"stored"), 0) << log.All();
}

// A codec whose timer handler records what it hears.
class TimedCodec : public Zypeerio {
 public:
  void On_PITimer(bool cancelled, std::uint32_t id, std::uint32_t key) override {
    {
      std::lock_guard<std::mutex> hold(lock);
      heard.push_back({cancelled, id, key});
    }
    if (onFire && !cancelled) onFire();
    Zypeerio::On_PITimer(cancelled, id, key);
  }
  struct Heard {
    bool cancelled;
    std::uint32_t id, key;
  };
  std::vector<Heard> Heard_() {
    std::lock_guard<std::mutex> hold(lock);
    return heard;
  }
  std::mutex lock;
  std::vector<Heard> heard;
  std::function<void()> onFire;
};

// The test thread is the hub: it pumps its own timers.
struct CodecTimer : contest::RuntimeTest {
  void SetUp() override {
    contest::RuntimeTest::SetUp();
    const std::uint32_t id = CreateZypmsgHub(L"Host", &owner, 15, 1);
    ASSERT_NE(id, 0u);
    con->SetHubId(id);
    con->SetOwner(&owner);
  }
  void TearDown() override {
    hold = nullptr;
    CloseZypmsgHub();
    contest::RuntimeTest::TearDown();
  }
  template <typename F>
  static bool PumpUntil(F done) {
    std::uint32_t sig = 0;
    for (int i = 0; i < 1000 && !done(); ++i) PumpZypmsg(5, sig);
    return done();
  }
  contest::CatchTarget owner;
  TimedCodec* codec = new TimedCodec();
  ZypeerCon* con = new ZypeerCon(L"Peer", codec);
  SafeConRef<ZypeerCon> hold{con};
};

// The codec's timer reaches the codec's handler (not the connection's, which would report an id it
// does not know); a cancelled one is heard once as cancelled and never fires; an id that is not
// the codec's is reported.
TEST_F(CodecTimer, FiresToTheCodecAndCancelsOnce) {
  peertest::TextLog log;
  const std::uint32_t id = codec->SetPITimer(10, 77);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(codec->GetPITimerId(), id);
  ASSERT_TRUE(PumpUntil([&] { return !codec->Heard_().empty(); }));
  auto heard = codec->Heard_();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FALSE(heard[0].cancelled);
  EXPECT_EQ(heard[0].id, id);
  EXPECT_EQ(heard[0].key, 77u);
  EXPECT_EQ(codec->GetPITimerId(), 0u);
  EXPECT_EQ(log.Count(L"not handled"), 0) << log.All();

  const std::uint32_t late = codec->SetPITimer(60000, 1);
  ASSERT_NE(late, 0u);
  codec->Reset();
  heard = codec->Heard_();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(heard[1].cancelled);
  EXPECT_EQ(heard[1].id, late);
  EXPECT_EQ(codec->GetPITimerId(), 0u);
  EXPECT_EQ(log.Count(L"not handled"), 0) << log.All();

  codec->On_PITimer(false, 424242, 5);
  EXPECT_TRUE(log.Has({L"PITimer on (", L"not handled"})) << log.All();
}

// A codec timer due at the same moment as a connection timer runs first, even when the connection
// timer was set first; while armed it holds a reference on its connection, as a connection timer does.
TEST_F(CodecTimer, RunsBeforeAConnectionTimerDueAlikeAndHoldsTheConnection) {
  peertest::TextLog log;
  int conFiredFirst = -1;
  codec->onFire = [&] { conFiredFirst = log.Count(L"PITimer not handled") != 0; };
  const std::int32_t refs = con->RefCount();
  std::uint32_t conTimer = 0, codecTimer = 0;
  // Both are set within one tick of the clock, so they fall due at the same moment.
  for (int tries = 0; tries < 100; ++tries) {
    const std::int64_t t0 = ZypmsgClockMs();
    conTimer = con->SetPITimer(30, 1);
    codecTimer = codec->SetPITimer(30, 2);
    if (ZypmsgClockMs() == t0) break;
    CancelZypmsgTimer(conTimer, false);
    codec->Reset();
    codec->heard.clear();
    conTimer = codecTimer = 0;
  }
  ASSERT_NE(conTimer, 0u);
  ASSERT_NE(codecTimer, 0u);
  EXPECT_EQ(con->RefCount(), refs + 2) << "each armed timer holds the connection";
  ASSERT_TRUE(PumpUntil([&] { return log.Count(L"PITimer not handled") != 0 && !codec->Heard_().empty(); }));
  EXPECT_EQ(conFiredFirst, 0) << "the codec's timer runs before the connection's";
  EXPECT_EQ(con->RefCount(), refs);

  // Cancelled, the codec timer lets its reference go too.
  ASSERT_NE(codec->SetPITimer(60000, 3), 0u);
  EXPECT_EQ(con->RefCount(), refs + 1);
  codec->Reset();
  EXPECT_EQ(con->RefCount(), refs);
}

// On_Acknowledge starts an idle sender through its send record; with the record busy it refuses
// and cancels the codec's timer.
TEST_F(CodecTimer, AcknowledgeStartsAnIdleSenderOnly) {
  plat::CompletionPort port{1};
  con->SetPort(&port);
  con->MakeIoRecords(4096);
  EXPECT_TRUE(codec->On_Acknowledge(true)) << "the send record was free";
  EXPECT_TRUE(con->SendRecord()->inUse.load());
  ASSERT_NE(codec->SetPITimer(60000, 3), 0u);
  EXPECT_FALSE(codec->On_Acknowledge(true)) << "the send record is in flight";
  EXPECT_EQ(codec->GetPITimerId(), 0u);
  auto heard = codec->Heard_();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(heard[0].cancelled);
  plat::Completion c;
  ASSERT_EQ(port.Get(c, 5000), plat::GetResult::Completion);
  EXPECT_EQ(OVERLAPPEDcon::FromOverlapped(c.record), con->SendRecord());
  con->releaseOVERLAPPED(con->SendRecord());
  con->SetPort(nullptr);
}

// What the codec writes for a clear frame and reads back: sealed under a cipher and opened to the
// same bytes by the other side; a damaged frame does not open and becomes a cipher notice.
TEST(CodecSealing, EncryptAndDecryptSwapFrames) {
  struct Io : contest::PortIo {
    std::wstring GetIoAddress() const override { return L"peer"; }
    std::wstring GetIoHubAddress() const override { return L"hub"; }
    void PostCypherEx(ZypeerMsg* m) override { notices.emplace_back(m); }
    std::vector<std::unique_ptr<ZypeerMsg>> notices;
  } ioA, ioB;
  Zypeerio a, b;
  a.Register(&ioA);
  b.Register(&ioB);
  ZypeerMsg msg(L"src", L"dst", L"Secret", "payload", 7);
  msg.PrepareZypiomage();
  const auto* image = reinterpret_cast<const std::uint8_t*>(msg.Zypiomage());
  const std::vector<std::uint8_t> clear(image, image + msg.ZypiomageSize());

  std::uint32_t sealedSize = 0;
  std::size_t openedSize = 0;
  EXPECT_EQ(a.EncryptZypiomageSwap(clear.data(), std::uint32_t(clear.size()), &sealedSize), clear.data())
      << "without a cipher the image goes as it is";
  EXPECT_EQ(sealedSize, clear.size());
  EXPECT_EQ(b.DecryptZypiomageSwap(clear.data(), clear.size(), &openedSize), clear.data());
  EXPECT_EQ(openedSize, clear.size());
  std::vector<std::uint8_t> out;

  const std::uint8_t key[32] = {9, 8, 7};
  auto* ca = new ZypeerioGcm();
  auto* cb = new ZypeerioGcm();
  ca->SetKey(key, 32, 1, 0);
  cb->SetKey(key, 32, 0, 0);
  a.PostZypcrypto(ca);
  b.PostZypcrypto(cb);
  struct Case {
    const char* what;
    std::size_t flip;  // byte to damage; 0 for none
    bool opens;
  } cases[] = {{"intact", 0, true}, {"payload damaged", 20, false}, {"head damaged", 2, false}};
  for (const Case& c : cases) {
    const std::uint8_t* sealed = a.EncryptZypiomageSwap(clear.data(), std::uint32_t(clear.size()), &sealedSize);
    ASSERT_NE(sealed, nullptr) << c.what;
    out.assign(sealed, sealed + sealedSize);
    EXPECT_GT(out.size(), clear.size()) << c.what;
    EXPECT_NE(std::vector<std::uint8_t>(out.begin() + 8, out.begin() + 8 + 7),
              std::vector<std::uint8_t>(clear.begin() + 8, clear.begin() + 15));
    if (c.flip) out[c.flip] ^= 0x40;
    const std::size_t before = ioB.notices.size();
    const std::uint8_t* opened = b.DecryptZypiomageSwap(out.data(), out.size(), &openedSize);
    if (c.opens) {
      ASSERT_NE(opened, nullptr) << c.what;
      EXPECT_EQ(std::vector<std::uint8_t>(opened, opened + openedSize), clear) << c.what;
      EXPECT_EQ(ioB.notices.size(), before);
    } else {
      EXPECT_EQ(opened, nullptr) << c.what;
      ASSERT_EQ(ioB.notices.size(), before + 1) << c.what;
      EXPECT_STREQ(ioB.notices.back()->c_name(), L"ZypmsgCypherEx");
      EXPECT_EQ(ioB.notices.back()->DataSize(), out.size()) << "the notice carries the whole frame";
    }
  }
}

// The codec's diagnostic tree names its connection and sizes; the flag travels with a clone.
TEST(CodecSealing, DiagnosticsAndCloneCarryTheEncryptedFlag) {
  struct Named : contest::PortIo {
    std::wstring GetIoAddress() const override { return L"peer"; }
    std::wstring GetIoHubAddress() const override { return L"hub"; }
    void PostCypherEx(ZypeerMsg* m) override { delete m; }
  } named;
  Zypeerio codec;
  codec.m_bEncrypted = true;
  std::unique_ptr<Zypeerio> copy(codec.Clone());
  EXPECT_TRUE(copy->m_bEncrypted);
  QevmsgField bare = codec.SetZypeventFParams();
  EXPECT_STREQ(bare.c_name(), L"Zypeerio");
  EXPECT_LT(bare.r_Desc().Find(L"m_pCon"), 0);
  codec.Register(&named);
  QevmsgField tree = codec.SetZypeventFParams(L"io");
  EXPECT_STREQ(tree.c_name(), L"io");
  EXPECT_GE(tree.r_Desc().Find(L"m_pCon"), 0);
  EXPECT_GE(tree.r_Desc().Find(L"m_bEncrypted"), 0);
  EXPECT_GE(tree.r_Desc().Find(L"m_dwMaxRecvSize"), 0);
}

}  // namespace
