#include "peer/connections/codec/zypeerio.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "peer/connections/codec/zypframe.h"
#include "peer/connections/tests/con_test_util.h"
#include "peer/core/zypeermsg.h"

namespace {

// One end of a link: a socket, a completion port and the codec's records, as a
// connection has.
template <class Codec>
struct EndOf : contest::PortIo {
  int fd = -1;
  Codec codec;
  OVERLAPPEDcon send, recv;
  std::vector<std::unique_ptr<ZypeerMsg>> cypherEx;

  explicit EndOf(int sock) : fd(sock) {
    codec.Register(this);
    EXPECT_EQ(port.Associate(fd, 1), 0u);
    recv.expected = 4096;
    recv.buffer.resize(4096);
    send.owner = recv.owner = this;
  }
  ~EndOf() override { plat::io_close(fd); }

  std::wstring GetIoAddress() const override { return L"peer"; }
  std::wstring GetIoHubAddress() const override { return L"hub"; }
  void PostCypherEx(ZypeerMsg* m) override { cypherEx.emplace_back(m); }

  // Waits for one completion and handles it as a connection does.
  std::vector<std::unique_ptr<ZypeerMsg>> Pump() {
    std::vector<std::unique_ptr<ZypeerMsg>> got;
    plat::Completion c;
    if (port.Get(c, 5000) != plat::GetResult::Completion) {
      ADD_FAILURE() << "no completion";
      return got;
    }
    auto* r = OVERLAPPEDcon::FromOverlapped(c.record);
    releaseOVERLAPPED(r);
    EXPECT_EQ(c.error, 0u);
    if (r == &recv) {
      r->readMarker = 0;
      r->received += c.bytes;
      while (ZypeerMsg* m = codec.RecvZypeerMsg(fd, &recv)) got.emplace_back(m);
    }
    return got;
  }
  // Sends and waits for the write's completion.
  int SendWait(ZypeerMsg& m) {
    int rc = codec.SendZypeerMsg(fd, &m, &send);
    if (rc == Zypeerio::kSent) Pump();
    return rc;
  }
  // Receives until n messages are in.
  std::vector<std::unique_ptr<ZypeerMsg>> Receive(std::size_t n) {
    std::vector<std::unique_ptr<ZypeerMsg>> all;
    if (!recv.inUse)
      while (ZypeerMsg* m = codec.RecvZypeerMsg(fd, &recv)) all.emplace_back(m);
    for (int guard = 0; all.size() < n && guard < 1000; ++guard)
      for (auto& m : Pump()) all.push_back(std::move(m));
    return all;
  }
};

using End = EndOf<Zypeerio>;

struct Pair : ::testing::Test {
  std::unique_ptr<End> a, b;
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    a = std::make_unique<End>(sv[0]);
    b = std::make_unique<End>(sv[1]);
  }
  void Key() {
    std::uint8_t key[32] = {1, 2, 3};
    auto* ca = new ZypeerioGcm();
    auto* cb = new ZypeerioGcm();
    ca->SetKey(key, 32, 1, 0);
    cb->SetKey(key, 32, 0, 0);
    a->codec.PostZypcrypto(ca);
    b->codec.PostZypcrypto(cb);
  }
};

ZypeerMsg Msg(const wchar_t* name, std::size_t size = 5) {
  std::string data(size, 'x');
  return ZypeerMsg(L"src", L"dst", name, data.data(), unsigned(data.size()));
}

// A codec that overrides the sealing pair: it counts what passes and masks the payload of every
// frame it writes (after the base sealing), unmasking before the base opens it. Only a path that
// uses both hooks' results gets the messages across.
class MaskingCodec : public Zypeerio {
 public:
  const std::uint8_t* EncryptZypiomageSwap(const std::uint8_t* image, std::uint32_t size,
                                           std::uint32_t* outSize) override {
    ++encrypted;
    const std::uint8_t* frame = Zypeerio::EncryptZypiomageSwap(image, size, outSize);
    if (frame == nullptr) return nullptr;
    masked.assign(frame, frame + *outSize);
    for (std::size_t i = 8; i < masked.size(); ++i) masked[i] ^= 0x5A;
    return masked.data();
  }
  const std::uint8_t* DecryptZypiomageSwap(const std::uint8_t* frame, std::size_t n, std::size_t* clearSize) override {
    ++decrypted;
    unmasked.assign(frame, frame + n);
    for (std::size_t i = 8; i < unmasked.size(); ++i) unmasked[i] ^= 0x5A;
    return Zypeerio::DecryptZypiomageSwap(unmasked.data(), unmasked.size(), clearSize);
  }
  int encrypted = 0, decrypted = 0;
  std::vector<std::uint8_t> masked, unmasked;
};

std::wstring EventText(Zypevent* e) {
  std::wstring t = e->GetMessage(0);
  e->Cancel(false);
  return t;
}

}  // namespace

// Clear and sealed messages cross the stream in order, noise in front is
// skipped, and after the cipher is installed the key-exchange messages still
// leave in clear.
TEST_F(Pair, MessagesCrossInOrderClearAndSealed) {
  const std::uint8_t noise[] = {1, 2, 3, 0xA4, 0, 0, 0, 9, 9};
  ASSERT_EQ(write(a->fd, noise, sizeof noise), ssize_t(sizeof noise));
  ZypeerMsg m1 = Msg(L"One", 10), m2 = Msg(L"Two", 3000);
  ASSERT_EQ(a->SendWait(m1), Zypeerio::kSent);
  ASSERT_EQ(a->SendWait(m2), Zypeerio::kSent);
  auto got = b->Receive(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_STREQ(got[0]->c_name(), L"One");
  EXPECT_STREQ(got[1]->c_name(), L"Two");
  EXPECT_EQ(got[1]->DataSize(), 3000u);
  EXPECT_EQ(b->codec.GetSkipped(), sizeof noise);

  Key();
  ZypeerMsg sealed = Msg(L"Secret", 100), keyx = Msg(L"ZypmsgKeyX", 64);
  ASSERT_EQ(a->SendWait(sealed), Zypeerio::kSent);
  auto* gcm = static_cast<ZypeerioGcm*>(a->codec.GetZypcrypto());
  EXPECT_EQ(gcm->SendCounter(), 1u);
  ASSERT_EQ(a->SendWait(keyx), Zypeerio::kSent);
  EXPECT_EQ(gcm->SendCounter(), 1u) << "the key-exchange message must not be sealed";
  ASSERT_EQ(a->SendWait(sealed), Zypeerio::kSent);
  got = b->Receive(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_STREQ(got[0]->c_name(), L"Secret");
  EXPECT_STREQ(got[1]->c_name(), L"Secret");
  // The clear frame between them did not open: a notice carrying the whole
  // frame, stream intact.
  ASSERT_EQ(b->cypherEx.size(), 1u);
  EXPECT_STREQ(b->cypherEx[0]->c_name(), L"ZypmsgCypherEx");
  EXPECT_STREQ(b->cypherEx[0]->GetSource(), L"peer");
  keyx.PrepareZypiomage();
  EXPECT_EQ(b->cypherEx[0]->DataSize(), keyx.ZypiomageSize());
}

// A frame over the agreed maximum is refused before anything is written; at the
// maximum it goes.
TEST_F(Pair, OversizedFrameRefusedBeforeSending) {
  ZypeerMsg probe = Msg(L"Probe", 200);
  probe.PrepareZypiomage();
  const std::uint32_t size = probe.ZypiomageSize();
  for (bool sealed : {false, true}) {
    SCOPED_TRACE(sealed);
    if (sealed) Key();
    const std::uint32_t wire = size + (sealed ? 28 : 0);
    a->codec.SetMaxSendSize(wire - 1);
    EXPECT_EQ(a->codec.SendZypeerMsg(a->fd, &probe, &a->send), Zypeerio::kOversize);
    EXPECT_FALSE(a->send.inUse);
    a->codec.SetMaxSendSize(wire);
    EXPECT_EQ(a->SendWait(probe), Zypeerio::kSent);
    auto got = b->Receive(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(got[0]->c_name(), L"Probe");
  }
}

// Heads the receiver must refuse end the stream with the reason; generation
// flag bits pass.
TEST_F(Pair, RefusedHeadsThrowWithReason) {
  struct Case {
    std::uint32_t word;
    const wchar_t* reason;
  } cases[] = {
      {0xA8000010u, L"a layout this build does not implement"},
      {0x100010A4u, L"opposite endianness"},
      {0x00000010u, L"a pre-sentinel peer"},
      {0xA4000008u, L"Undersized message (8)"},
      {0xA4000000u | 4097u, L"Attempt to exceed maximum (4096) buffer size (4097)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    End rx(sv[0]);
    rx.codec.SetMaxRecvSize(4096);
    std::uint8_t head[8];
    zypframe::StoreLe32(head, c.word);
    zypframe::StoreLe32(head + 4, ~c.word);
    ASSERT_EQ(write(sv[1], head, 8), 8);
    std::wstring text;
    try {
      rx.Receive(1);
    } catch (Zypevent* e) {
      text = EventText(e);
    }
    EXPECT_NE(text.find(c.reason), std::wstring::npos) << std::string(text.begin(), text.end());
    close(sv[1]);
  }
}

// One read and one write at a time; bytes written with a cipher installed must
// have been sealed.
TEST_F(Pair, RecordMisuseIsRefused) {
  b->Receive(0);  // arms the read
  ASSERT_TRUE(b->recv.inUse);
  std::wstring text;
  try {
    b->codec.RecvZypeerMsg(b->fd, &b->recv);
  } catch (Zypevent* e) {
    text = EventText(e);
  }
  EXPECT_EQ(text, L"Receive buffer already in use");
  Key();
  const std::uint8_t bytes[9] = {};
  text.clear();
  try {
    a->codec.Send(a->fd, bytes, sizeof bytes, &a->send);
  } catch (Zypevent* e) {
    text = EventText(e);
  }
  EXPECT_EQ(text, L"Writing bytes with a session cypher installed that nothing consulted");
  EXPECT_FALSE(a->send.inUse);
}

// A clone carries the mask and both sizes only; Reset forgets the cipher.
TEST(Zypeerio, CloneAndReset) {
  Zypeerio c;
  c.SetMaxRecvSize(1000);
  c.SetMaxSendSize(2000);
  c.SetIFmask(0x0F);
  c.SetIFTrace(true);
  c.PostZypcrypto(new ZypeerioGcm());
  std::unique_ptr<Zypeerio> k(c.Clone());
  EXPECT_EQ(k->GetMaxRecvSize(), 1000u);
  EXPECT_EQ(k->GetMaxSendSize(), 2000u);
  EXPECT_EQ(k->GetIFmask(), 0x0Fu);
  EXPECT_FALSE(k->GetIFTrace());
  EXPECT_FALSE(k->IsCypherActive());
  EXPECT_TRUE(c.IsCypherActive());
  c.Reset();
  EXPECT_FALSE(c.IsCypherActive());
  try {
    c.PKeyXChange(nullptr, 0);
    ADD_FAILURE();
  } catch (Zypevent* e) {
    EXPECT_EQ(EventText(e), L"Legacy PKey exchange removed");
  }
}

// Several frames leave in one write, each sealed with its own counter in order
// when a cipher is installed (the key-exchange message still in clear); a frame
// too large for the link frames nothing and the rest still go.
TEST_F(Pair, BatchLeavesInOneWrite) {
  for (bool sealed : {false, true}) {
    SCOPED_TRACE(sealed);
    if (sealed) Key();
    a->codec.SetMaxSendSize(4000);
    ZypeerMsg one = Msg(L"One", 10), big = Msg(L"Big", 5000), two = Msg(L"Two", 3000), keyx = Msg(L"ZypmsgKeyX", 64),
              three = Msg(L"Three", 1);
    for (ZypeerMsg* m : {&one, &big, &two, &keyx, &three})
      EXPECT_EQ(a->codec.AppendZypeerMsg(m), m == &big ? Zypeerio::kOversize : Zypeerio::kSent);
    EXPECT_EQ(a->codec.BatchCount(), 4u);
    const std::size_t bytes = a->codec.BatchBytes();
    a->codec.FlushZypeerMsgs(a->fd, &a->send);
    EXPECT_EQ(a->codec.BatchCount(), 0u);
    plat::Completion c;
    ASSERT_EQ(a->port.Get(c, 5000), plat::GetResult::Completion);
    EXPECT_EQ(OVERLAPPEDcon::FromOverlapped(c.record), &a->send);
    a->releaseOVERLAPPED(&a->send);
    EXPECT_EQ(c.bytes, bytes) << "one write carries the whole batch";
    if (sealed) {
      EXPECT_EQ(static_cast<ZypeerioGcm*>(a->codec.GetZypcrypto())->SendCounter(), 3u);
    }
    auto got = b->Receive(sealed ? 3 : 4);
    std::vector<std::wstring> names;
    for (auto& m : got) names.push_back(m->c_name());
    if (sealed) {
      // The clear key-exchange frame does not open on a keyed receiver; the frames around it do.
      EXPECT_EQ(names, (std::vector<std::wstring>{L"One", L"Two", L"Three"}));
      EXPECT_EQ(b->cypherEx.size(), 1u);
    } else {
      EXPECT_EQ(names, (std::vector<std::wstring>{L"One", L"Two", L"ZypmsgKeyX", L"Three"}));
    }
  }
  EXPECT_EQ(a->refs, 0);
}

// A sealed batch is written as the same bytes as its frames sealed and written one at a time: the
// frames of a batch are sealed where the batch buffer goes on, and the wire must not tell.
TEST(ZypeerioWire, SealedBatchBytesEqualFramesWrittenOneByOne) {
  std::string wire[2];
  for (int batched = 0; batched < 2; ++batched) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    EndOf<Zypeerio> a(sv[0]);
    std::uint8_t key[32] = {7, 8, 9};
    auto* cipher = new ZypeerioGcm();
    cipher->SetKey(key, 32, 1, 0);
    a.codec.PostZypcrypto(cipher);
    // Sizes around the batch buffer's growth, and a clear key-exchange frame among sealed ones.
    ZypeerMsg m1 = Msg(L"One", 32000), m2 = Msg(L"Two", 10), kx = Msg(L"ZypmsgKeyX", 64), m3 = Msg(L"Three", 32000),
              m4 = Msg(L"Four", 3);
    std::size_t expect = 0;
    if (batched) {
      for (ZypeerMsg* m : {&m1, &m2, &kx, &m3, &m4}) ASSERT_EQ(a.codec.AppendZypeerMsg(m), Zypeerio::kSent);
      expect = a.codec.BatchBytes();
      a.codec.FlushZypeerMsgs(a.fd, &a.send);
      a.Pump();
    } else {
      for (ZypeerMsg* m : {&m1, &m2, &kx, &m3, &m4}) ASSERT_EQ(a.SendWait(*m), Zypeerio::kSent);
    }
    ::shutdown(sv[1], SHUT_WR);
    char buf[65536];
    for (;;) {
      pollfd p{sv[1], POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      const ssize_t k = ::read(sv[1], buf, sizeof buf);
      if (k <= 0) break;
      wire[batched].append(buf, std::size_t(k));
    }
    ::close(sv[1]);
    if (batched) {
      EXPECT_EQ(wire[1].size(), expect);
    }
  }
  ASSERT_FALSE(wire[0].empty());
  EXPECT_EQ(wire[0].size(), wire[1].size());
  EXPECT_TRUE(wire[0] == wire[1]) << "the batch's bytes differ from the frames written one at a time";
}

// A link seals each frame from the bytes its message is serialized into, straight into the batch;
// the wire must carry what sealing the message's kept image whole makes (same key, same counters),
// for a compact message, a large one and a large one under a mask that drops one of its items. A
// receiver reading in pieces smaller and larger than a frame opens them, and refuses a frame
// tampered in its payload, its tag or its head, reporting it with its bytes as they came.
TEST(ZypeerioWire, SealedFramesAreTheImageSealedWholeAndOpen) {
  const std::uint8_t key[32] = {7, 1, 4};
  const std::uint32_t masks[] = {0xFFFFFFFFu, ~(1u << 20)};
  std::vector<std::uint8_t> wire;  // under the full mask, for the receivers below
  std::size_t lastAt = 0;          // where the last frame starts in it
  for (std::uint32_t mask : masks) {
    SCOPED_TRACE(mask);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    EndOf<Zypeerio> a(sv[0]);
    a.codec.SetIFmask(mask);
    auto* cipher = new ZypeerioGcm();
    cipher->SetKey(key, 32, 1, 0);
    a.codec.PostZypcrypto(cipher);
    ZypeerMsg small = Msg(L"Small", 200), large = Msg(L"Large", 32000), tail = Msg(L"Tail", 32000);
    large.SetItemValue(20, hvx::RecordTypeFor(5), "extra", 5);
    ZypeerMsg* msgs[] = {&small, &large, &tail};
    for (ZypeerMsg* m : msgs) ASSERT_EQ(a.codec.AppendZypeerMsg(m), Zypeerio::kSent);
    std::vector<std::uint8_t> sent(a.codec.BatchBytes());
    a.codec.FlushZypeerMsgs(a.fd, &a.send);
    a.Pump();
    ASSERT_EQ(::recv(sv[1], sent.data(), sent.size(), MSG_WAITALL), ssize_t(sent.size()));
    ::close(sv[1]);

    ZypeerioGcm whole;
    whole.SetKey(key, 32, 1, 0);
    std::vector<std::uint8_t> expect;
    std::size_t at = 0;
    for (ZypeerMsg* m : msgs) {
      at = expect.size();
      const std::uint32_t n = m->PrepareZypiomage(mask);
      ASSERT_EQ(zypframe::AppendSealedFrame(whole, reinterpret_cast<const std::uint8_t*>(m->Zypiomage()), n, 0, expect),
                zypframe::SealStatus::kOk);
    }
    EXPECT_EQ(sent.size(), expect.size());
    EXPECT_TRUE(sent == expect) << "the sealed frames differ from the images sealed whole";
    if (mask == masks[0]) {
      wire = sent;
      lastAt = at;
    }
  }
  ASSERT_FALSE(wire.empty());

  enum Tamper { kNone, kPayload, kTag, kHead };
  for (std::uint32_t readSize : {4096u, 256u * 1024}) {
    for (Tamper t : {kNone, kPayload, kTag, kHead}) {
      SCOPED_TRACE(testing::Message() << "read " << readSize << " tamper " << int(t));
      std::vector<std::uint8_t> bytes = wire;
      std::uint8_t* last = bytes.data() + lastAt;
      if (t == kPayload) last[8 + 12 + 1000] ^= 1;
      if (t == kTag) bytes.back() ^= 0x80;
      if (t == kHead) {
        // Other image flags under a head that still checks out: only the seal notices.
        const std::uint32_t word = zypframe::LoadLe32(last) ^ (1u << 24);
        zypframe::StoreLe32(last, word);
        zypframe::StoreLe32(last + 4, ~word);
      }
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      EndOf<Zypeerio> b(sv[0]);
      b.recv.expected = readSize;
      auto* cipher = new ZypeerioGcm();
      cipher->SetKey(key, 32, 0, 0);
      b.codec.PostZypcrypto(cipher);
      ASSERT_EQ(::write(sv[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
      // Pumped until every frame is accounted for (a completion that does not come fails the test).
      std::vector<std::unique_ptr<ZypeerMsg>> got;
      while (ZypeerMsg* m = b.codec.RecvZypeerMsg(b.fd, &b.recv)) got.emplace_back(m);
      while (got.size() + b.cypherEx.size() < 3 && !HasFailure())
        for (auto& m : b.Pump()) got.push_back(std::move(m));
      ASSERT_EQ(got.size(), t == kNone ? 3u : 2u);
      EXPECT_STREQ(got[0]->c_name(), L"Small");
      EXPECT_EQ(got[0]->DataSize(), 200u);
      EXPECT_STREQ(got[1]->c_name(), L"Large");
      EXPECT_EQ(std::string(static_cast<const char*>(got[1]->Data()), got[1]->DataSize()), std::string(32000, 'x'));
      if (t == kNone) {
        EXPECT_STREQ(got[2]->c_name(), L"Tail");
        EXPECT_TRUE(b.cypherEx.empty());
      } else {
        ASSERT_EQ(b.cypherEx.size(), 1u);
        const ZypeerMsg& ex = *b.cypherEx[0];
        EXPECT_TRUE(std::equal(last, bytes.data() + bytes.size(), static_cast<const std::uint8_t*>(ex.Data()),
                               static_cast<const std::uint8_t*>(ex.Data()) + ex.DataSize()))
            << "the notice must carry the frame as it came";
      }
      ::close(sv[1]);
    }
  }
}

// Every frame a link writes goes through the codec's EncryptZypiomageSwap and every frame it reads
// through DecryptZypiomageSwap, one at a time or batched, in clear and under a cipher.
TEST(ZypeerioHooks, EveryFramePassesBothHooks) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EndOf<MaskingCodec> a(sv[0]), b(sv[1]);
  for (bool sealed : {false, true}) {
    SCOPED_TRACE(sealed);
    if (sealed) {
      std::uint8_t key[32] = {4, 5, 6};
      auto* ca = new ZypeerioGcm();
      auto* cb = new ZypeerioGcm();
      ca->SetKey(key, 32, 1, 0);
      cb->SetKey(key, 32, 0, 0);
      a.codec.PostZypcrypto(ca);
      b.codec.PostZypcrypto(cb);
    }
    a.codec.encrypted = b.codec.decrypted = 0;
    ZypeerMsg one = Msg(L"One", 10), two = Msg(L"Two", 3000), three = Msg(L"Three", 1);
    ASSERT_EQ(a.SendWait(one), Zypeerio::kSent);
    for (ZypeerMsg* m : {&two, &three}) ASSERT_EQ(a.codec.AppendZypeerMsg(m), Zypeerio::kSent);
    a.codec.FlushZypeerMsgs(a.fd, &a.send);
    a.Pump();
    auto got = b.Receive(3);
    std::vector<std::wstring> names;
    for (auto& m : got) names.push_back(m->c_name());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"One", L"Two", L"Three"}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(got[1]->Data()), got[1]->DataSize()), std::string(3000, 'x'));
    EXPECT_EQ(a.codec.encrypted, 3);
    EXPECT_EQ(b.codec.decrypted, 3);
    EXPECT_TRUE(b.cypherEx.empty());
  }
  EXPECT_EQ(static_cast<ZypeerioGcm*>(a.codec.GetZypcrypto())->SendCounter(), 3u);
}

// A codec whose hook hands back the image it was given, cipher or not: that image may be the
// serializer's scratch, which the next message's image overwrites before the batch is written, so
// the batch must hold a copy of it.
TEST(ZypeerioHooks, ImageHandedBackUnsealedIsCopiedIntoTheBatch) {
  struct PassCodec : Zypeerio {
    const std::uint8_t* EncryptZypiomageSwap(const std::uint8_t* image, std::uint32_t size,
                                             std::uint32_t* outSize) override {
      *outSize = size;
      return image;
    }
  };
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EndOf<PassCodec> a(sv[0]);
  std::uint8_t key[32] = {9};
  auto* cipher = new ZypeerioGcm();
  cipher->SetKey(key, 32, 1, 0);
  a.codec.PostZypcrypto(cipher);
  ZypeerMsg one = Msg(L"One", 3000), two = Msg(L"Two", 20);
  for (ZypeerMsg* m : {&one, &two}) ASSERT_EQ(a.codec.AppendZypeerMsg(m), Zypeerio::kSent);
  std::vector<std::uint8_t> sent(a.codec.BatchBytes());
  a.codec.FlushZypeerMsgs(a.fd, &a.send);
  a.Pump();
  ASSERT_EQ(::recv(sv[1], sent.data(), sent.size(), MSG_WAITALL), ssize_t(sent.size()));
  ::close(sv[1]);
  std::vector<std::uint8_t> expect;
  for (ZypeerMsg* m : {&one, &two}) {
    const std::uint32_t n = m->PrepareZypiomage();
    const auto* p = reinterpret_cast<const std::uint8_t*>(m->Zypiomage());
    expect.insert(expect.end(), p, p + n);
  }
  EXPECT_TRUE(sent == expect) << "the first frame was written from a scratch image overwritten since";
}

// Frames that arrive cut at any point, and several in one read, decode alike.
TEST_F(Pair, FramesSplitAcrossWritesDecode) {
  std::vector<ZypeerMsg> msgs;
  for (std::size_t size : {1, 700, 40, 2000}) msgs.push_back(Msg(L"M", size));
  std::vector<std::uint8_t> wire;
  for (ZypeerMsg& m : msgs) {
    m.PrepareZypiomage();
    const auto* p = reinterpret_cast<const std::uint8_t*>(m.Zypiomage());
    wire.insert(wire.end(), p, p + m.ZypiomageSize());
  }
  // Cuts inside a head, inside a body and right at a frame's end; the tail carries two frames.
  const std::size_t cuts[] = {3, 8, 9, 500, msgs[0].ZypiomageSize() + msgs[1].ZypiomageSize(), wire.size()};
  std::vector<std::unique_ptr<ZypeerMsg>> got;
  b->Receive(0);  // arms the read
  std::size_t from = 0;
  for (std::size_t to : cuts) {
    ASSERT_EQ(write(a->fd, wire.data() + from, to - from), ssize_t(to - from));
    for (auto& m : b->Pump()) got.push_back(std::move(m));
    from = to;
  }
  while (got.size() < msgs.size()) {
    auto more = b->Pump();
    if (more.empty() && !b->recv.inUse) break;
    for (auto& m : more) got.push_back(std::move(m));
  }
  ASSERT_EQ(got.size(), msgs.size());
  for (std::size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(got[i]->DataSize(), msgs[i].DataSize());
  EXPECT_EQ(b->codec.GetSkipped(), 0u);
}
