// Project Wycheproof vectors against the primitives: every "valid" case must pass and every
// "invalid" one must be refused. Forms the primitives cannot express (compressed points, other
// signature lengths) count as refused.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <cstring>

#include "peer/security/tests/json.h"
#include "peer/security/tests/testutil.h"
#include "peer/security/zypcng.h"

namespace {

using testjson::Hex;
using testjson::Value;

// Loads a vector file, or skips (fails under CI) when the folder is missing.
bool LoadVectors(const char* name, Value& out) {
  // Returns false with out untouched when the file is missing. Under CI the failure is already
  // recorded here, so the caller only has to stop.
  sectest::fs::path file = sectest::VectorDir() / name;
  std::error_code ec;
  // With the error_code overload, a path that cannot be examined reads as missing instead of
  // throwing out of the test.
  if (!sectest::fs::exists(file, ec)) {
    if (sectest::RunningInCi()) {
      ADD_FAILURE() << "test vectors missing under CI: " << file;
    } else {
      std::cout << "[  SKIPPED ] test vectors not found: " << file << "\n";
    }
    return false;
  }
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  out = testjson::Parser(text).Parse();
  return true;
}

// This has to be a macro: GTEST_SKIP and the plain return must leave the test body itself, and v
// must be declared in that body's scope. Under CI it returns without skipping, so the failure
// recorded by LoadVectors is what the test reports.
#define LOAD_OR_SKIP(name, v)                                   \
  Value v;                                                      \
  if (!LoadVectors(name, v)) {                                  \
    if (!sectest::RunningInCi()) GTEST_SKIP() << "no vectors";  \
    return;                                                     \
  }

// Counts the cases a test really went through. Each test compares the totals with fixed numbers at
// its end, so a changed vector file, lost cases or a wrong group filter fails instead of passing
// with little or nothing checked.
struct Tally {
  int valid = 0, invalid = 0, acceptable = 0;
  void Count(const std::string& result) {
    if (result == "valid") ++valid;
    else if (result == "invalid") ++invalid;
    else ++acceptable;
  }
};

// The public point d*G of a scalar, as X || Y, for building a private image.
bool PointOfScalar(const std::vector<std::uint8_t>& scalar, std::uint8_t* out) {
  // Writes 64 bytes to out on success and leaves out untouched on failure. The scalar is read as
  // big-endian.
  EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  EC_POINT* point = EC_POINT_new(group);
  BIGNUM* d = BN_bin2bn(scalar.data(), int(scalar.size()), nullptr);
  std::uint8_t encoded[65];
  // The scalar goes in the generator's position of EC_POINT_mul and the other point and factor are
  // null, so the result is d*G alone. The uncompressed encoding is 1 + 32 + 32 = 65 bytes, and
  // copying from encoded + 1 drops the leading format byte.
  bool ok = group && point && d && EC_POINT_mul(group, point, d, nullptr, nullptr, nullptr) == 1 &&
            EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, encoded, sizeof encoded, nullptr) == 65;
  if (ok) std::memcpy(out, encoded + 1, 64);
  // The OpenSSL free functions accept null, so this one exit also serves when an allocation above
  // failed.
  BN_free(d);
  EC_POINT_free(point);
  EC_GROUP_free(group);
  return ok;
}

TEST(Wycheproof, EcdsaP256Sha256RawSignatures) {
  LOAD_OR_SKIP("ecdsa_secp256r1_sha256_p1363_test.json", v);
  Tally tally;
  for (const Value& group : v["testGroups"].items) {
    std::vector<std::uint8_t> pub = Hex(group["publicKey"]["uncompressed"].text);
    ASSERT_EQ(pub.size(), 65u);
    zypcng::EcdsaP256 key;
    // ImportPublic takes the bare 64-byte X || Y, so the format byte of the 65-byte vector key is
    // stepped over.
    ASSERT_TRUE(key.ImportPublic(pub.data() + 1));
    for (const Value& t : group["tests"].items) {
      std::vector<std::uint8_t> msg = Hex(t["msg"].text);
      std::vector<std::uint8_t> sig = Hex(t["sig"].text);
      const std::string& result = t["result"].text;
      // Verify is given no signature length, so the size test must come first; a signature of any
      // other length is refused without calling it.
      bool accepted = sig.size() == 64 && key.Verify(msg.data(), msg.size(), sig.data());
      if (result == "valid") {
        EXPECT_TRUE(accepted) << "tcId " << t["tcId"].integer();
      } else if (result == "invalid") {
        EXPECT_FALSE(accepted) << "tcId " << t["tcId"].integer();
      }
      tally.Count(result);
    }
  }
  // Cases with any result other than "valid" or "invalid" are tallied but neither their verdict
  // nor their number is checked.
  EXPECT_EQ(tally.valid, 173);
  EXPECT_EQ(tally.invalid, 89);
}

TEST(Wycheproof, EcdhP256RawPoints) {
  LOAD_OR_SKIP("ecdh_secp256r1_ecpoint_test.json", v);
  Tally tally;
  for (const Value& group : v["testGroups"].items) {
    for (const Value& t : group["tests"].items) {
      std::vector<std::uint8_t> pub = Hex(t["public"].text);
      std::vector<std::uint8_t> priv = Hex(t["private"].text);
      std::vector<std::uint8_t> shared = Hex(t["shared"].text);
      const std::string& result = t["result"].text;
      const long long id = t["tcId"].integer();
      tally.Count(result);

      // The private scalar as exactly 32 bytes (the files pad with a zero byte or drop leading zeros).
      while (priv.size() > 32 && priv.front() == 0) priv.erase(priv.begin());
      ASSERT_LE(priv.size(), 32u);
      // For example, a 33-byte scalar with a leading zero has lost that byte by now, and a 31-byte
      // one gets a single zero in front. Zeros at the front leave the big-endian value unchanged.
      priv.insert(priv.begin(), 32 - priv.size(), 0);
      // The private image is X || Y || d, 32 bytes each. The vectors give only d, so the public
      // half is computed from it first.
      std::uint8_t image[96];
      ASSERT_TRUE(PointOfScalar(priv, image)) << "tcId " << id;
      std::memcpy(image + 64, priv.data(), 32);
      zypcng::EcdhP256 own;
      ASSERT_TRUE(own.ImportPrivate(image)) << "tcId " << id;

      std::uint8_t secret[32];
      bool agreed = false;
      // 0x04 marks an uncompressed point. Any other form never reaches the primitives and leaves
      // agreed false, which counts as a refusal.
      if (pub.size() == 65 && pub[0] == 0x04) {
        zypcng::EcdhP256 peer;
        bool imported = peer.ImportPublic(pub.data() + 1);
        bool derived = own.DeriveRawSecret(pub.data() + 1, secret);
        // Import and agreement apply the same point checks.
        EXPECT_EQ(imported, derived) << "tcId " << id;
        agreed = derived;
      }
      if (result == "valid") {
        // This must be an ASSERT: secret is filled only by the agreement, so the comparison below
        // must not run after a failed one.
        ASSERT_TRUE(agreed) << "tcId " << id;
        EXPECT_EQ(0, std::memcmp(secret, shared.data(), 32)) << "tcId " << id;
      } else if (result == "invalid") {
        // Cases that are neither valid nor invalid may be refused, but once an agreement succeeds
        // its secret has to be the expected one.
        EXPECT_FALSE(agreed) << "tcId " << id;
      } else if (agreed) {
        EXPECT_EQ(0, std::memcmp(secret, shared.data(), 32)) << "tcId " << id;
      }
    }
  }
  EXPECT_EQ(tally.valid, 330);
  EXPECT_EQ(tally.invalid, 24);
}

TEST(Wycheproof, AesGcm256With96BitNonces) {
  LOAD_OR_SKIP("aes_gcm_test.json", v);
  Tally tally;
  for (const Value& group : v["testGroups"].items) {
    // Only AES-256 with 12-byte nonces and 16-byte tags is a form of this cipher.
    if (group["keySize"].integer() != 256 || group["ivSize"].integer() != 96 || group["tagSize"].integer() != 128)
      continue;
    for (const Value& t : group["tests"].items) {
      std::vector<std::uint8_t> key = Hex(t["key"].text);
      // Decrypt takes one blob of nonce, ciphertext and tag in that order, so the vector's
      // separate fields are joined. A 16-byte ciphertext gives 12 + 16 + 16 = 44 bytes.
      std::vector<std::uint8_t> blob = Hex(t["iv"].text);
      std::vector<std::uint8_t> aad = Hex(t["aad"].text);
      std::vector<std::uint8_t> msg = Hex(t["msg"].text);
      std::vector<std::uint8_t> ct = Hex(t["ct"].text);
      std::vector<std::uint8_t> tag = Hex(t["tag"].text);
      const std::string& result = t["result"].text;
      const long long id = t["tcId"].integer();
      tally.Count(result);
      blob.insert(blob.end(), ct.begin(), ct.end());
      blob.insert(blob.end(), tag.begin(), tag.end());

      zypcng::AesGcm gcm;
      ASSERT_TRUE(gcm.SetKey(key.data(), key.size()));
      // The extra byte keeps out.data() usable when the ciphertext is empty. The 0xEE fill makes
      // the check for zeros after a refusal meaningful, since a buffer that started as zeros would
      // pass it untouched.
      std::vector<std::uint8_t> out(ct.size() + 1, 0xEE);
      std::size_t outLength = 0;
      bool opened = gcm.Decrypt(blob.data(), blob.size(), aad.data(), std::uint32_t(aad.size()), out.data(),
                                out.size(), &outLength);
      if (result == "valid") {
        ASSERT_TRUE(opened) << "tcId " << id;
        ASSERT_EQ(outLength, msg.size());
        EXPECT_TRUE(std::equal(msg.begin(), msg.end(), out.begin())) << "tcId " << id;
      } else {
        // Unlike the signature and agreement tests, every result other than "valid" must be
        // refused here.
        EXPECT_FALSE(opened) << "tcId " << id;
        // A refused blob leaves no unauthenticated plaintext behind.
        for (std::size_t i = 0; i < ct.size(); ++i) ASSERT_EQ(out[i], 0) << "tcId " << id;
      }
    }
  }
  // Groups passed over by the size filter never reach Count, so these totals cover only the key,
  // nonce and tag sizes tested.
  EXPECT_EQ(tally.valid, 39);
  EXPECT_EQ(tally.invalid, 27);
}

TEST(Wycheproof, HkdfSha256) {
  LOAD_OR_SKIP("hkdf_sha256_test.json", v);
  Tally tally;
  for (const Value& group : v["testGroups"].items) {
    for (const Value& t : group["tests"].items) {
      std::vector<std::uint8_t> ikm = Hex(t["ikm"].text), salt = Hex(t["salt"].text), info = Hex(t["info"].text);
      std::vector<std::uint8_t> okm = Hex(t["okm"].text);
      std::size_t size = std::size_t(t["size"].integer());
      const std::string& result = t["result"].text;
      tally.Count(result);
      // One byte more than requested keeps the buffer non-empty even for a size of 0, while the
      // call is still told the real size.
      std::vector<std::uint8_t> out(size + 1);
      bool ok = zypcng::HkdfSha256(ikm.data(), ikm.size(), salt.data(), salt.size(), info.data(), info.size(),
                                   out.data(), size);
      if (result == "valid") {
        ASSERT_TRUE(ok) << "tcId " << t["tcId"].integer();
        EXPECT_TRUE(std::equal(okm.begin(), okm.end(), out.begin())) << "tcId " << t["tcId"].integer();
        EXPECT_EQ(okm.size(), size);
      } else {
        EXPECT_FALSE(ok) << "tcId " << t["tcId"].integer();
      }
    }
  }
  EXPECT_EQ(tally.valid, 83);
  EXPECT_EQ(tally.invalid, 3);
}

TEST(Wycheproof, HmacSha256) {
  LOAD_OR_SKIP("hmac_sha256_test.json", v);
  Tally tally;
  for (const Value& group : v["testGroups"].items) {
    // The file gives tag sizes in bits, so 128 becomes 16 bytes. The full 32-byte MAC is always
    // computed, and only its first tagBytes are compared.
    std::size_t tagBytes = std::size_t(group["tagSize"].integer() / 8);
    for (const Value& t : group["tests"].items) {
      std::vector<std::uint8_t> key = Hex(t["key"].text), msg = Hex(t["msg"].text), tag = Hex(t["tag"].text);
      const std::string& result = t["result"].text;
      tally.Count(result);
      std::uint8_t mac[32];
      ASSERT_TRUE(zypcng::HmacSha256(key.data(), std::uint32_t(key.size()), msg.data(), msg.size(), mac));
      // Truncated tags compare on their prefix.
      bool match = tag.size() == tagBytes && zypcng::ConstantTimeEqual(mac, tag.data(), tagBytes);
      // A tag whose length differs from its group's size is a mismatch before any byte is
      // compared, so it can satisfy only the refusal branch.
      if (result == "valid") {
        EXPECT_TRUE(match) << "tcId " << t["tcId"].integer();
      } else {
        EXPECT_FALSE(match) << "tcId " << t["tcId"].integer();
      }
    }
  }
  EXPECT_EQ(tally.valid, 66);
  EXPECT_EQ(tally.invalid, 108);
}

}  // namespace
