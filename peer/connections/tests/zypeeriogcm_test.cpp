/*
 * Checks a cipher for frames by sealing text on one end of a pair and opening it on the other.
 * Pair gives both ends the same 32-byte key with opposite roles, Seal writes an 8-byte head and
 * encrypts the text bound to it, and Open tells whether the receiving end accepts the result. Each
 * direction keeps its own counter, so frames must be opened in the order they were sealed. A
 * refused frame leaves the receiver's counter alone, which lets a test try damaged copies before
 * the genuine frame.
 */
#include "peer/connections/codec/zypeeriogcm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "halvex/event.h"
#include "peer/connections/codec/zypframe.h"

namespace {

struct Pair {
  ZypeerioGcm initiator, responder;
  explicit Pair(std::uint64_t limit = ZypeerioGcm::kNoLimit) : initiator(limit), responder(limit) {
    std::uint8_t key[32];
    for (int i = 0; i < 32; ++i) key[i] = std::uint8_t(i * 11 + 1);
    initiator.SetKey(key, 32, 1, 0);
    responder.SetKey(key, 32, 0, 0);
  }
};

struct Sealed {
  std::uint8_t head[8];
  std::vector<std::uint8_t> payload;
};

Sealed Seal(ZypeerioGcm& c, const std::string& text) {
  Sealed s;
  s.payload.resize(c.SealedSize(std::int64_t(text.size())));
  // The head is written before Encrypt because the cipher binds it to the payload. Its size counts
  // the head too, so 5 characters give a 33-byte payload and a size of 41.
  zypframe::WriteHead(s.head, std::uint32_t(s.payload.size() + 8), 1);
  EXPECT_NE(c.Encrypt(text.data(), s.payload.data(), std::int64_t(text.size()), s.head, 8), 0);
  return s;
}

bool Open(ZypeerioGcm& c, const Sealed& s, std::string* out = nullptr) {
  // Sizes are unsigned, so without this test a payload under 28 bytes would wrap to a huge buffer
  // length.
  std::vector<std::uint8_t> clear(s.payload.size() >= 28 ? s.payload.size() - 28 : 0);
  int ok = c.Decrypt(s.payload.data(), std::int64_t(s.payload.size()), clear.data(), s.head, 8);
  if (ok && out) out->assign(clear.begin(), clear.end());
  return ok != 0;
}

}  // namespace

TEST(FrameCipher, SelfTestPasses) { EXPECT_TRUE(GcmCryptoSelfTest()); }

TEST(FrameCipher, BothDirectionsOpenInOrder) {
  Pair p;
  for (int i = 0; i < 5; ++i) {
    std::string got;
    ASSERT_TRUE(Open(p.responder, Seal(p.initiator, "ping " + std::to_string(i)), &got));
    EXPECT_EQ(got, "ping " + std::to_string(i));
    ASSERT_TRUE(Open(p.initiator, Seal(p.responder, "pong"), &got));
    EXPECT_EQ(got, "pong");
  }
  EXPECT_EQ(p.initiator.SendCounter(), 5u);
  EXPECT_EQ(p.responder.RecvCounter(), 5u);
}

TEST(FrameCipher, RefusesReplayReorderDropAndReflection) {
  Pair p;
  Sealed a = Seal(p.initiator, "first"), b = Seal(p.initiator, "second"), c = Seal(p.initiator, "third");
  EXPECT_FALSE(Open(p.initiator, a));  // reflected back to its sender
  EXPECT_FALSE(Open(p.responder, b));  // ahead of its turn (reordered, or 'a' dropped)
  EXPECT_TRUE(Open(p.responder, a));
  EXPECT_FALSE(Open(p.responder, a));  // replayed
  EXPECT_TRUE(Open(p.responder, b));
  EXPECT_TRUE(Open(p.responder, c));
  // A refused frame does not move the receiver on.
  Sealed d = Seal(p.initiator, "fourth");
  Sealed forged = d;
  forged.payload[14] ^= 0x80;
  EXPECT_FALSE(Open(p.responder, forged));
  EXPECT_TRUE(Open(p.responder, d));
}

TEST(FrameCipher, HeadIsBoundAndTamperingFails) {
  Pair p;
  Sealed s = Seal(p.initiator, "bound to its head");
  for (std::size_t pos : {std::size_t(0), std::size_t(12), s.payload.size() - 1}) {
    Sealed t = s;
    t.payload[pos] ^= 1;
    EXPECT_FALSE(Open(p.responder, t)) << pos;
  }
  Sealed flags = s;
  // The size is unchanged and the check word matches, so the head is valid by itself; the refusal
  // comes from the cipher having bound flags 1.
  zypframe::WriteHead(flags.head, std::uint32_t(s.payload.size() + 8), 2);  // other image flags
  EXPECT_FALSE(Open(p.responder, flags));
  Sealed shortFrame = s;
  shortFrame.payload.pop_back();
  EXPECT_FALSE(Open(p.responder, shortFrame));
  EXPECT_TRUE(Open(p.responder, s));
}

TEST(FrameCipher, SizesAndEmptyPlaintext) {
  Pair p;
  EXPECT_EQ(p.initiator.SealedSize(0), 28);
  EXPECT_EQ(p.initiator.OpenedSize(28), 0);
  EXPECT_EQ(p.initiator.OpenedSize(27), 0);
  Sealed empty = Seal(p.initiator, "");
  ASSERT_EQ(empty.payload.size(), 28u);
  EXPECT_FALSE(Open(p.responder, empty));  // an empty payload is never a frame
}

TEST(FrameCipher, WrongKeyLengthThrowsAndLeavesUnkeyed) {
  for (int len : {16, 31, 33}) {
    ZypeerioGcm c;
    // One byte longer than an accepted key, so the 33 case still reads inside the array.
    std::uint8_t key[33] = {};
    try {
      c.SetKey(key, len, 1, 0);
      ADD_FAILURE() << "no throw for " << len;
    } catch (Zypevent* e) {
      e->Cancel(false);
    }
    EXPECT_FALSE(c.IsKeyed());
    std::uint8_t out[40];
    EXPECT_EQ(c.Encrypt("abc", out, 3, nullptr, 0), 0);
  }
}

TEST(FrameCipher, RefusesBeforeTheCounterWraps) {
  Pair p(3);
  // Three frames use up the limit of 3; the next Encrypt must return 0 instead of going on.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Open(p.responder, Seal(p.initiator, "x")));
  EXPECT_TRUE(p.initiator.SendExhausted());
  std::uint8_t out[64], head[8] = {};
  EXPECT_EQ(p.initiator.Encrypt("x", out, 1, head, 8), 0);
}
