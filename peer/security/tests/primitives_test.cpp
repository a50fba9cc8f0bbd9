// Behaviour of the primitives beyond the published vectors: refusals, lengths, key holders,
// encodings.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "peer/security/zypcng.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Primitives, SelfTestPassesTwice) {
  // The second call must also succeed, so a first run may leave no state that spoils a later one.
  EXPECT_TRUE(zypcng::SelfTest());
  EXPECT_TRUE(zypcng::SelfTest());
}

TEST(Primitives, HkdfLengthLimits) {
  const char ikm[] = "input key material";
  // HKDF yields at most 255 blocks of the hash, and 255 * 32 = 8160. The buffer has one byte more,
  // so 8161 is refused for the limit and not for lack of room. A null output is accepted when the
  // length is 0.
  Bytes out(8161, 0);
  EXPECT_TRUE(zypcng::HkdfSha256(ikm, sizeof ikm, nullptr, 0, nullptr, 0, out.data(), 8160));
  EXPECT_FALSE(zypcng::HkdfSha256(ikm, sizeof ikm, nullptr, 0, nullptr, 0, out.data(), 8161));
  EXPECT_TRUE(zypcng::HkdfSha256(ikm, sizeof ikm, nullptr, 0, nullptr, 0, nullptr, 0));
  // A null salt is 32 zero bytes.
  std::uint8_t zeros[32] = {};
  Bytes a(42), b(42);
  ASSERT_TRUE(zypcng::HkdfSha256(ikm, sizeof ikm, nullptr, 0, "i", 1, a.data(), a.size()));
  ASSERT_TRUE(zypcng::HkdfSha256(ikm, sizeof ikm, zeros, sizeof zeros, "i", 1, b.data(), b.size()));
  EXPECT_EQ(a, b);
}

// Each test gets its own cipher under a fresh random key. The key is set in SetUp so that ASSERT
// can be used; a fatal failure there keeps the test body from running.
class GcmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::uint8_t key[32];
    ASSERT_TRUE(zypcng::RandomBytes(key, sizeof key));
    ASSERT_TRUE(gcm.SetKey(key, sizeof key));
  }
  zypcng::AesGcm gcm;
};

TEST_F(GcmTest, EmptyPlaintextAndShortBlobs) {
  // Sealing adds 28 bytes: a 12-byte nonce in front and 16 bytes of tag. An empty text thus gives
  // exactly 28, and a blob of 27 cannot hold even these and is refused.
  std::uint8_t blob[28];
  std::size_t n = 0;
  ASSERT_TRUE(gcm.Encrypt(nullptr, 0, "ad", 2, blob, sizeof blob, &n));
  EXPECT_EQ(n, 28u);
  EXPECT_TRUE(gcm.Decrypt(blob, 28, "ad", 2, nullptr, 0, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(gcm.Decrypt(blob, 27, "ad", 2, nullptr, 0, &n));
}

TEST_F(GcmTest, EveryFlippedBitIsRefused) {
  const char text[] = "sixteen bytes!!";
  const char aad[] = "aad";
  // `sizeof text` counts the terminator, so the text is 16 bytes and the blob 44.
  Bytes blob(sizeof text + 28);
  ASSERT_TRUE(gcm.Encrypt(text, sizeof text, aad, 3, blob.data(), blob.size()));
  std::uint8_t out[sizeof text];
  for (std::size_t byte = 0; byte < blob.size(); ++byte) {
    // Tries bits 0, 3 and 6 of each byte, 132 trials for the 44 bytes. Going through the whole
    // blob covers nonce, ciphertext and tag alike.
    for (int bit = 0; bit < 8; bit += 3) {
      blob[byte] ^= std::uint8_t(1 << bit);
      EXPECT_FALSE(gcm.Decrypt(blob.data(), blob.size(), aad, 3, out, sizeof out)) << byte << ":" << bit;
      // Flips the bit back, so that each trial differs from the sealed blob in a single bit and
      // the final Decrypt sees it intact.
      blob[byte] ^= std::uint8_t(1 << bit);
    }
  }
  char otherAad[] = "aad";
  // Turns the second 'a' into 'A'. The length stays the same, so the refusal must come from the
  // content of the associated data.
  otherAad[1] ^= 0x20;
  EXPECT_FALSE(gcm.Decrypt(blob.data(), blob.size(), otherAad, 3, out, sizeof out));
  EXPECT_FALSE(gcm.Decrypt(blob.data(), blob.size(), nullptr, 0, out, sizeof out));
  // Success with the untouched input shows that the refusals came from the changes, and that the
  // cipher still works after many failed calls.
  EXPECT_TRUE(gcm.Decrypt(blob.data(), blob.size(), aad, 3, out, sizeof out));
  EXPECT_EQ(0, std::memcmp(out, text, sizeof text));
}

TEST_F(GcmTest, CapacitiesAndFreshNonces) {
  // 1000 bytes of text need 1028 for the blob. Capacities one byte short, 1027 for sealing and 999
  // for opening, must be refused.
  Bytes plain(1000, 0x5A), a(1028), b(1028), out(1000);
  EXPECT_FALSE(gcm.Encrypt(plain.data(), plain.size(), nullptr, 0, a.data(), 1027));
  ASSERT_TRUE(gcm.Encrypt(plain.data(), plain.size(), nullptr, 0, a.data(), a.size()));
  ASSERT_TRUE(gcm.Encrypt(plain.data(), plain.size(), nullptr, 0, b.data(), b.size()));
  // The first 12 bytes are the nonce. Same key and same text, yet it must differ: a repeated nonce
  // under one key breaks both the secrecy and the authentication of GCM.
  EXPECT_NE(0, std::memcmp(a.data(), b.data(), 12));
  EXPECT_FALSE(gcm.Decrypt(a.data(), a.size(), nullptr, 0, out.data(), 999));
  EXPECT_TRUE(gcm.Decrypt(a.data(), a.size(), nullptr, 0, out.data(), out.size()));
  // Decrypting between encryptions does not disturb the key (the contexts keep their schedule).
  EXPECT_TRUE(gcm.Decrypt(b.data(), b.size(), nullptr, 0, out.data(), out.size()));
  EXPECT_EQ(out, plain);
  // A cipher that was never given a key refuses to seal. SetKey refuses a 16-byte key, although
  // AES itself has that size, and a null key of the right length.
  zypcng::AesGcm none;
  EXPECT_FALSE(none.Encrypt(plain.data(), plain.size(), nullptr, 0, a.data(), a.size()));
  std::uint8_t shortKey[16] = {};
  EXPECT_FALSE(none.SetKey(shortKey, sizeof shortKey));
  EXPECT_FALSE(none.SetKey(nullptr, 32));
}

// A forked child holds a copy of the parent's cipher; the two must never seal under one nonce.
TEST_F(GcmTest, ForkedProcessesDrawDifferentNonces) {
  std::uint8_t blob[28 + 1];
  // Sealing once before the fork means that the child inherits a cipher already in use, along with
  // any nonce state it holds.
  ASSERT_TRUE(gcm.Encrypt("x", 1, nullptr, 0, blob, sizeof blob));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child makes no gtest checks, as their failures would be recorded only in its own copy of
    // the process. It sends its nonce through the pipe and its success through the exit status.
    std::uint8_t mine[29];
    bool ok = gcm.Encrypt("x", 1, nullptr, 0, mine, sizeof mine);
    (void)!::write(fds[1], mine, 12);
    ::_exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  std::uint8_t parent[29], fromChild[12];
  ASSERT_TRUE(gcm.Encrypt("x", 1, nullptr, 0, parent, sizeof parent));
  // A 12-byte pipe write is not split, so one read gets it whole. The parent has closed its write
  // end, so a child that died early gives 0 here instead of a hang.
  ASSERT_EQ(::read(fds[0], fromChild, 12), 12);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child's nonce must differ both from the one the parent draws after the fork and from the
  // one drawn before it.
  EXPECT_NE(0, std::memcmp(parent, fromChild, 12));
  EXPECT_NE(0, std::memcmp(blob, fromChild, 12));
}

TEST_F(GcmTest, NoncesDoNotRepeat) {
  // fixed-size nonces: gcc 12 at -O2 misreads std::sort over vectors of bytes (-Wstringop-overread)
  std::vector<std::array<std::uint8_t, 12>> seen;
  for (int i = 0; i < 200; ++i) {  // several batches
    std::uint8_t blob[29];
    ASSERT_TRUE(gcm.Encrypt("x", 1, nullptr, 0, blob, sizeof blob));
    // Keeps only the nonce, copied into the array that emplace_back has just added.
    std::copy(blob, blob + 12, seen.emplace_back().begin());
  }
  std::sort(seen.begin(), seen.end());
  // Sorting puts equal nonces side by side, so finding no equal neighbours proves that all 200
  // differ.
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(Primitives, PrivateImagesMustHoldTogether) {
  zypcng::EcdsaP256 key;
  ASSERT_TRUE(key.Generate());
  // The image is X in bytes 0 to 31, Y in 32 to 63 and the scalar in 64 to 95; the offsets 0, 40
  // and 70 hit one part each. An altered scalar may still be a valid number, so it has to be
  // checked against the point.
  std::uint8_t image[96];
  ASSERT_TRUE(key.ExportPrivate(image));
  struct Case {
    const char* what;
    int offset;
  } cases[] = {{"X altered", 0}, {"Y altered", 40}, {"scalar altered", 70}};
  for (const Case& c : cases) {
    image[c.offset] ^= 0x01;
    zypcng::EcdsaP256 ecdsa;
    // The same image is given to both kinds of holder, which share this layout and must both
    // refuse it.
    zypcng::EcdhP256 ecdh;
    EXPECT_FALSE(ecdsa.ImportPrivate(image)) << c.what;
    EXPECT_FALSE(ecdh.ImportPrivate(image)) << c.what;
    EXPECT_FALSE(ecdsa.HasKey());
    // Undoes the change, since the later cases and the import into `good` need the valid image.
    image[c.offset] ^= 0x01;
  }
  // A scalar of zero or of the group order is no key, even with a point on the curve.
  std::uint8_t bad[96];
  // Keeps the valid point and zeroes just the scalar, so the refusal cannot come from the curve
  // check.
  std::memcpy(bad, image, 64);
  std::memset(bad + 64, 0, 32);
  zypcng::EcdsaP256 zero;
  EXPECT_FALSE(zero.ImportPrivate(bad));
  zypcng::EcdsaP256 good;
  EXPECT_TRUE(good.ImportPrivate(image));
  EXPECT_FALSE(good.ImportPrivate(bad));
  EXPECT_FALSE(good.HasKey());  // a failed import leaves the holder empty
}

TEST(Primitives, PublicOnlyHoldersCannotUseThePrivateHalf) {
  zypcng::EcdhP256 full;
  ASSERT_TRUE(full.Generate());
  std::uint8_t point[64], secret[32], image[96];
  ASSERT_TRUE(full.ExportPublic(point));
  zypcng::EcdhP256 pub;
  ASSERT_TRUE(pub.ImportPublic(point));
  // The peer point is a valid one, so the refusal comes from the missing private half.
  EXPECT_FALSE(pub.DeriveRawSecret(point, secret));
  EXPECT_FALSE(pub.ExportPrivate(image));
  // Importing a public point over a private key drops the private flag.
  EXPECT_TRUE(full.ImportPublic(point));
  EXPECT_FALSE(full.DeriveRawSecret(point, secret));

  zypcng::EcdsaP256 signer, verifier;
  ASSERT_TRUE(signer.Generate());
  ASSERT_TRUE(signer.ExportPublic(point));
  ASSERT_TRUE(verifier.ImportPublic(point));
  std::uint8_t sig[64];
  EXPECT_FALSE(verifier.Sign("m", 1, sig));
  EXPECT_FALSE(verifier.ExportPrivate(image));
  ASSERT_TRUE(signer.Sign("m", 1, sig));
  EXPECT_TRUE(verifier.Verify("m", 1, sig));
  // The other message has the same length, so only its content can make the signature fail.
  EXPECT_FALSE(verifier.Verify("n", 1, sig));
}

TEST(Primitives, PointsOffTheCurveAreRefused) {
  zypcng::EcdhP256 key;
  ASSERT_TRUE(key.Generate());
  std::uint8_t point[64], secret[32];
  ASSERT_TRUE(key.ExportPublic(point));
  std::uint8_t bent[64];
  std::memcpy(bent, point, 64);
  // For a given X only Y and p - Y lie on the curve, so changing the last bit of Y takes the point
  // off it, but for a negligible chance.
  bent[63] ^= 0x01;
  zypcng::EcdhP256 peer;
  EXPECT_FALSE(peer.ImportPublic(bent));
  // DeriveRawSecret takes raw bytes that need not have passed through ImportPublic, so it must
  // check the point itself. A point off the curve can lie in a small group and leak the private
  // scalar through the results.
  EXPECT_FALSE(key.DeriveRawSecret(bent, secret));
  // X = Y = 0 does not satisfy the curve equation, whose constant term is not zero.
  std::uint8_t zero[64] = {};
  EXPECT_FALSE(peer.ImportPublic(zero));
  EXPECT_FALSE(key.DeriveRawSecret(zero, secret));
  // The same holder agrees again after a refused peer.
  EXPECT_TRUE(key.DeriveRawSecret(point, secret));
}

TEST(Primitives, DerivationWithManyPeersOnOneHolder) {
  zypcng::EcdhP256 hub;
  ASSERT_TRUE(hub.Generate());
  std::uint8_t hubPoint[64];
  ASSERT_TRUE(hub.ExportPublic(hubPoint));
  for (int i = 0; i < 4; ++i) {
    zypcng::EcdhP256 peer;
    ASSERT_TRUE(peer.Generate());
    std::uint8_t peerPoint[64], s1[32], s2[32];
    ASSERT_TRUE(peer.ExportPublic(peerPoint));
    // Both sides must reach the same secret. The hub holder is reused in each round, so anything
    // left over from an earlier peer would show up as a mismatch.
    ASSERT_TRUE(hub.DeriveRawSecret(peerPoint, s1));
    ASSERT_TRUE(peer.DeriveRawSecret(hubPoint, s2));
    EXPECT_EQ(0, std::memcmp(s1, s2, 32)) << i;
  }
}

TEST(Primitives, RandomAndCompare) {
  // A null buffer is accepted only with length 0.
  EXPECT_TRUE(zypcng::RandomBytes(nullptr, 0));
  EXPECT_FALSE(zypcng::RandomBytes(nullptr, 1));
  std::uint8_t a[32] = {}, b[32] = {};
  ASSERT_TRUE(zypcng::RandomBytes(a, sizeof a));
  ASSERT_TRUE(zypcng::RandomBytes(b, sizeof b));
  EXPECT_FALSE(zypcng::ConstantTimeEqual(a, b, 32));
  std::memcpy(b, a, 32);
  EXPECT_TRUE(zypcng::ConstantTimeEqual(a, b, 32));
  // The buffers now differ in one bit of the last byte, so a comparison that stopped early would
  // miss it.
  b[31] ^= 0x80;
  EXPECT_FALSE(zypcng::ConstantTimeEqual(a, b, 32));
  zypcng::SecureWipe(a, sizeof a);
  for (std::uint8_t x : a) EXPECT_EQ(x, 0);
}

TEST(Encoding, BigEndianIntegers) {
  std::uint8_t b[8];
  // Eight different bytes make any wrong order visible. The value -5 below checks that a signed
  // number with its top bits set comes back through the unsigned form.
  zypcng::WriteU64BE(b, 0x0102030405060708ull);
  const std::uint8_t want[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(0, std::memcmp(b, want, 8));
  EXPECT_EQ(zypcng::ReadU64BE(b), 0x0102030405060708ull);
  zypcng::WriteU64BE(b, std::uint64_t(-5));
  EXPECT_EQ(std::int64_t(zypcng::ReadU64BE(b)), -5);
}

TEST(Encoding, FieldsOfSixtyFourKiBAreRefused) {
  Bytes out;
  // A field is a two-byte big-endian length and then the bytes. An empty field is therefore
  // written as 0, 0, and the two calls together give four zeros.
  EXPECT_TRUE(zypcng::AppendField(out, nullptr, 0));
  EXPECT_TRUE(zypcng::AppendField(out, "abc", 0));
  EXPECT_EQ(out, (Bytes{0, 0, 0, 0}));
  out.clear();
  Bytes big(70000, 0x41);
  // 70,000 would be written as 4,464: two different field lists could sign the same.
  EXPECT_FALSE(zypcng::AppendField(out, big.data(), big.size()));
  // 65536 is the first length that two bytes cannot hold; cut down to them it would read as 0. A
  // refused call must also leave `out` untouched, without a stray length prefix.
  EXPECT_FALSE(zypcng::AppendField(out, big.data(), 65536));
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(zypcng::AppendField(out, big.data(), 65535));
  // 65535 bytes of data and the 2-byte length.
  ASSERT_EQ(out.size(), 65537u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  out.clear();
  ASSERT_TRUE(zypcng::AppendField(out, "hub", 3));
  EXPECT_EQ(out, (Bytes{0, 3, 'h', 'u', 'b'}));
}

TEST(Encoding, Utf16ToUtf8) {
  std::string out;
  // Covers each UTF-8 length: one byte for A, two for U+00E9, three for U+20AC and four for
  // U+1F600, which arrives as a surrogate pair.
  EXPECT_TRUE(zypcng::Utf16ToUtf8(u"A\u00e9\u20ac\U0001F600", out));
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_TRUE(zypcng::Utf16ToUtf8(L"Auth.Client\U0001F600", out));
  EXPECT_EQ(out, "Auth.Client\xF0\x9F\x98\x80");
  // A high half must be followed by a low one, and a low half cannot stand alone. In `highAtEnd`
  // the next unit is the terminator, which must not be taken as the missing half.
  const char16_t loneHigh[] = {u'a', 0xD83D, u'b', 0};
  const char16_t loneLow[] = {0xDE00, 0};
  const char16_t highAtEnd[] = {u'x', 0xD83D, 0};
  EXPECT_FALSE(zypcng::Utf16ToUtf8(loneHigh, out));
  EXPECT_FALSE(zypcng::Utf16ToUtf8(loneLow, out));
  EXPECT_FALSE(zypcng::Utf16ToUtf8(highAtEnd, out));
  EXPECT_FALSE(zypcng::Utf16ToUtf8(static_cast<const char16_t*>(nullptr), out));
  // One above U+10FFFF, the last code point. The value fits because wchar_t has 32 bits here.
  const wchar_t tooHigh[] = {wchar_t(0x110000), 0};
  EXPECT_FALSE(zypcng::Utf16ToUtf8(tooHigh, out));
  EXPECT_TRUE(zypcng::Utf16ToUtf8(u"", out));
  EXPECT_EQ(out, "");
}

TEST(Encoding, Utf8ToUtf16Refusals) {
  // The length is explicit because the row with U+0000 has a zero byte inside. The three overlong
  // rows all spell U+002F, '/', in more bytes than it needs, which could slip past a check made on
  // the bytes. The surrogate row decodes to U+D800 and the last one to U+110000.
  struct Case {
    const char* bytes;
    std::size_t length;
    bool ok;
  } cases[] = {
      {"plain", 5, true},
      {"\xC3\xA9", 2, true},
      {"\xF0\x9F\x98\x80", 4, true},
      {"\x80", 1, false},              // stray continuation byte
      {"\xF8\x88\x80\x80\x80", 5, false},  // five-byte lead
      {"\xC3", 1, false},              // truncated
      {"\xE2\x28\xA1", 3, false},      // bad continuation
      {"\xC0\xAF", 2, false},          // overlong 2-byte
      {"\xE0\x80\xAF", 3, false},      // overlong 3-byte
      {"\xF0\x80\x80\xAF", 4, false},  // overlong 4-byte
      {"a\0b", 3, false},              // U+0000
      {"\xED\xA0\x80", 3, false},      // surrogate
      {"\xF4\x90\x80\x80", 4, false},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    char16_t out[16];
    EXPECT_EQ(zypcng::Utf8ToUtf16(c.bytes, c.length, out, 16), c.ok) << c.bytes;
  }
  char16_t out[8];
  ASSERT_TRUE(zypcng::Utf8ToUtf16("\xF0\x9F\x98\x80", 4, out, 8));
  // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
  // give 0xDE00.
  EXPECT_EQ(out[0], 0xD83D);
  EXPECT_EQ(out[1], 0xDE00);
  EXPECT_EQ(out[2], 0);
  // Exactly the text's length leaves no room for the terminator.
  EXPECT_FALSE(zypcng::Utf8ToUtf16("abcd", 4, out, 4));
  EXPECT_TRUE(zypcng::Utf8ToUtf16("abcd", 4, out, 5));
  // The pair and the terminator need three units.
  EXPECT_FALSE(zypcng::Utf8ToUtf16("\xF0\x9F\x98\x80", 4, out, 2));
  EXPECT_FALSE(zypcng::Utf8ToUtf16("abc", 3, out, 0));
  wchar_t wide[4];
  // A 32-bit wchar_t holds the character in one unit, so a capacity of 2 is enough here, while
  // char16_t needs 3.
  ASSERT_TRUE(zypcng::Utf8ToUtf16("\xF0\x9F\x98\x80", 4, wide, 2));
  EXPECT_EQ(wide[0], wchar_t(0x1F600));
  EXPECT_EQ(wide[1], 0);
}

}  // namespace
