// Sealed bodies, and a hub's sealing and opening with its keys, allow-list, readers and replay cache.
#include "peer/security/zypseal.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "peer/security/zypauth.h"
#include "peer/security/zypauth_internal.h"

namespace zypseal {

using zypauth::detail::Field;
using zypauth::detail::Label;
using zypauth::detail::ToUtf8;
using Bytes = std::vector<std::uint8_t>;

// Takes a plain integer because HubAuth::SealFor and OpenFrom return their results that way. The
// texts are string literals, so the caller never frees them, and a value without a case yields
// "unknown".
const char* SealResultText(std::int32_t result) {
  switch (result) {
    case 0: return "ok";
    case 1: return "bad arguments";
    case 2: return "no sender identity key";
    case 3: return "no agreement key";
    case 4: return "not a sealed body";
    case 5: return "sender signature did not verify";
    case 6: return "authentication tag did not verify";
    case 7: return "key is revoked";
    case 8: return "internal error";
    case 9: return "sealed body already opened (replay)";
    case 10: return "sealed body version not understood";
    case 11: return "sealed body is outside the freshness window";
  }
  return "unknown";
}

// A test of length alone. 234 is what a one-reader body takes around its plaintext: 74 bytes of
// header, a 68-byte slot, 28 bytes of nonce and tag, and a 64-byte signature. The layout byte is
// left to Open.
bool LooksSealed(const void* buffer, std::uint64_t length) { return buffer != nullptr && length > 234; }

std::uint32_t SealReaderCount(const void* buffer, std::uint64_t length) {
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  // The length test comes before the reads: byte 73 holds the reader count and exists only from 74
  // bytes up. Other layouts, including layout 1, answer 0.
  if (p == nullptr || length <= 73 || p[0] != 2) return 0;
  const std::uint32_t k = p[73];
  // The count comes from the body itself, so it is bounded before it sizes anything. The length
  // must also hold that many slots, which lets OpenLayout2 subtract SealedSize(k, 0) without
  // wrapping.
  if (k < 1 || k > kMaxReaders || length < SealedSize(k, 0)) return 0;
  return k;
}

// The tag is the first 8 bytes of SHA-256 over a label, the ephemeral point and the reader's
// point. It lets a reader find its slot without trial decryption, and it differs from body to body
// because SealTo makes a new ephemeral key each time.
bool SealSlotTag(const std::uint8_t* ephemeral64, const std::uint8_t* readerPoint64, std::uint8_t* out8) {
  if (ephemeral64 == nullptr || readerPoint64 == nullptr || out8 == nullptr) return false;
  try {
    Bytes m;
    std::uint8_t digest[32];
    if (!Label(m, zypauth::detail::kSealTagLabel) || !Field(m, ephemeral64, 64) || !Field(m, readerPoint64, 64) ||
        !zypcng::Sha256(m.data(), m.size(), digest))
      return false;
    std::memcpy(out8, digest, 8);
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

// Wipes a fixed buffer when it goes out of scope.
template <std::size_t N>
struct Secret {
  std::uint8_t b[N] = {};
  // Runs on every way out, early returns and exceptions included. The explicit wipes further down
  // only shorten the time a secret stays in memory.
  ~Secret() { zypcng::SecureWipe(b, N); }
};

// The fields every layout-2 derivation starts with after its label.
bool Head(Bytes& m, std::uint8_t layout, const std::uint8_t* time8, const std::string& from, const std::string& to,
          const std::uint8_t* e64) {
  // The sealing and opening sides must feed the same values in the same order. Since both names
  // are included, a body presented under another from or to fails its signature check.
  return Field(m, &layout, 1) && Field(m, time8, 8) && Field(m, from) && Field(m, to) && Field(m, e64, 64);
}
// Covers the reader count and all tags in slot order, so adding, dropping or reordering readers
// changes each input built with it.
bool Slots(Bytes& m, std::uint8_t k, const std::uint8_t* tags) { return Field(m, &k, 1) && Field(m, tags, 8u * k); }

bool KeyFromSecret(const std::uint8_t* raw, const std::uint8_t* e64, const char* label, std::uint8_t* out32) {
  // The ephemeral point is the salt, and the label separates the wrapping key of layout 2 from the
  // content key of layout 1. The label length is fixed at 15, so a label passed here must have at
  // least 15 bytes.
  return zypcng::HkdfSha256(raw, 32, e64, 64, label, 15, out32, 32);
}

// Tags of every slot of a layout-2 body, packed.
void CollectTags(const std::uint8_t* slots, std::uint32_t k, std::uint8_t* tags) {
  for (std::uint32_t j = 0; j < k; ++j) std::memcpy(tags + 8 * j, slots + kSlotSize * j, 8);
}

}  // namespace

// Encrypts the body once under a random content key, then wraps that key separately for each
// reader, so a further reader costs one slot and not another copy of the body. The sender's
// signature over everything comes last. outLength stays 0 until the end; on any other result the
// contents of out are to be ignored.
SealResult SealTo(const zypcng::EcdsaP256& sender, const std::uint8_t* readers, std::uint32_t k, const wchar_t* from,
                  const wchar_t* to, const void* body, std::uint64_t length, std::uint8_t* out, std::uint64_t capacity,
                  std::uint64_t* outLength, std::int64_t sealTime) {
  if (outLength) *outLength = 0;
  if (readers == nullptr || from == nullptr || to == nullptr || out == nullptr || outLength == nullptr ||
      (body == nullptr && length != 0))
    return SealBadArgs;
  if (k == 0 || k > kMaxReaders) return SealBadReaders;
  // The bound on length is tested first so that the size sums below cannot wrap.
  if (length > (1ull << 40) || capacity < SealedSize(k, length)) return SealBadArgs;
  // Two equal points would give two slots with the same tag, and the opening side takes only the
  // first match.
  for (std::uint32_t a = 0; a < k; ++a)
    for (std::uint32_t b = a + 1; b < k; ++b)
      if (std::memcmp(readers + 64 * a, readers + 64 * b, 64) == 0) return SealBadReaders;
  try {
    std::string f, t;
    if (!ToUtf8(from, f) || !ToUtf8(to, t)) return SealInternal;
    // A sealTime of 0 means the current time, so 0 itself cannot be sealed as a time.
    const std::uint64_t when = sealTime != 0 ? std::uint64_t(sealTime) : std::uint64_t(std::time(nullptr));
    std::uint8_t time8[8];
    zypcng::WriteU64BE(time8, when);
    zypcng::EcdhP256 eph;
    std::uint8_t e[64];
    if (!eph.Generate() || !eph.ExportPublic(e)) return SealInternal;
    std::uint8_t tags[8 * kMaxReaders];
    // All tags are needed before anything is encrypted, because the associated data of the body
    // and of each wrapped key covers the complete list.
    for (std::uint32_t j = 0; j < k; ++j)
      if (!SealSlotTag(e, readers + 64 * j, tags + 8 * j)) return SealInternal;
    const std::uint8_t kb = std::uint8_t(k);
    std::uint8_t* slots = out + 74;
    std::uint8_t* blob = slots + kSlotSize * k;

    Secret<32> contentKey;
    if (!zypcng::RandomBytes(contentKey.b, 32)) return SealInternal;
    Bytes ad;
    // The closing empty field is part of the format; both opening functions append it too.
    if (!Label(ad, zypauth::detail::kSealAdLabel) || !Head(ad, 2, time8, f, t, e) || !Slots(ad, kb, tags) ||
        !Field(ad, nullptr, 0))
      return SealInternal;
    {
      zypcng::AesGcm gcm;
      std::size_t written = 0;
      if (!gcm.SetKey(contentKey.b, 32) ||
          !gcm.Encrypt(body, length, ad.data(), std::uint32_t(ad.size()), blob, length + zypcng::kGcmOverhead, &written) ||
          written != length + zypcng::kGcmOverhead)
        return SealInternal;
    }
    for (std::uint32_t j = 0; j < k; ++j) {
      std::uint8_t* slot = slots + kSlotSize * j;
      // The slot starts with the clear tag, followed by the wrapped key.
      std::memcpy(slot, tags + 8 * j, 8);
      Secret<32> raw, kek;
      // Fails when the reader's point cannot be used for agreement, hence a result about the
      // agreement key and not an internal error.
      if (!eph.DeriveRawSecret(readers + 64 * j, raw.b)) return SealNoAgreement;
      if (!KeyFromSecret(raw.b, e, zypauth::detail::kSealWrapLabel, kek.b)) return SealInternal;
      zypcng::SecureWipe(raw.b, 32);
      Bytes wad;
      // Ending with this slot's own tag ties the wrapped key to its slot; moved to another one, it
      // no longer authenticates.
      if (!Label(wad, zypauth::detail::kSealWrapAdLabel) || !Head(wad, 2, time8, f, t, e) || !Slots(wad, kb, tags) ||
          !Field(wad, tags + 8 * j, 8))
        return SealInternal;
      zypcng::AesGcm wrap;
      std::size_t written = 0;
      // 60 is the 12-byte nonce, the 32-byte content key and the 16-byte tag.
      if (!wrap.SetKey(kek.b, 32) ||
          !wrap.Encrypt(contentKey.b, 32, wad.data(), std::uint32_t(wad.size()), slot + 8, 60, &written) || written != 60)
        return SealInternal;
    }
    zypcng::SecureWipe(contentKey.b, 32);
    out[0] = 2;
    std::memcpy(out + 1, time8, 8);
    std::memcpy(out + 9, e, 64);
    out[73] = kb;
    Bytes m;
    // The signature covers the encrypted body and the complete slots, so it can be checked without
    // any decryption key.
    if (!Label(m, zypauth::detail::kSealSigLabel) || !Head(m, 2, time8, f, t, e) || !Slots(m, kb, tags) ||
        !Field(m, blob, length + zypcng::kGcmOverhead) || !Field(m, slots, kSlotSize * k))
      return SealInternal;
    const std::uint64_t total = SealedSize(k, length);
    // The signature takes the last 64 bytes, where the opening side looks for it by counting back
    // from the end.
    if (!sender.Sign(m.data(), m.size(), out + total - 64)) return SealNoIdentity;
    *outLength = total;
    return SealOk;
  } catch (...) {
    return SealInternal;
  }
}

SealResult Seal(const zypcng::EcdsaP256& sender, const std::uint8_t* readerPoint, const wchar_t* from,
                const wchar_t* to, const void* body, std::uint64_t length, std::uint8_t* out, std::uint64_t capacity,
                std::uint64_t* outLength, std::int64_t sealTime) {
  return SealTo(sender, readerPoint, 1, from, to, body, length, out, capacity, outLength, sealTime);
}

namespace {

// The last step of both layouts: the body opens under the content key with the layout's associated
// data; m is the exact length the body must have.
SealResult OpenBody(const std::uint8_t* contentKey, const std::uint8_t* blob, std::uint64_t blobLength,
                    const Bytes& ad, std::uint8_t* out, std::uint64_t m, const std::uint8_t* time8,
                    std::uint64_t* outLength, std::int64_t* sealTime) {
  zypcng::AesGcm gcm;
  std::size_t got = 0;
  // An empty body may come with a null out, so the decryption is given this byte as a valid
  // address with a capacity of 0.
  std::uint8_t dummy = 0;
  if (!gcm.SetKey(contentKey, 32) ||
      !gcm.Decrypt(blob, blobLength, ad.data(), std::uint32_t(ad.size()), m ? out : &dummy, m ? m : 0, &got))
    return SealBadTag;
  // The cipher succeeded but the length is not the expected one; the plaintext already written is
  // wiped before refusing.
  if (got != m) {
    if (m) zypcng::SecureWipe(out, m);
    return SealBadTag;
  }
  // The time is handed out only after the body has authenticated.
  if (sealTime) *sealTime = std::int64_t(zypcng::ReadU64BE(time8));
  *outLength = m;
  return SealOk;
}

// Checks the sender's signature before using the own private key, then finds the own slot by tag,
// unwraps the content key and opens the body. Each field list must match the one SealTo built,
// byte for byte.
SealResult OpenLayout2(const zypcng::EcdhP256& own, const std::uint8_t* senderPoint, const std::string& f,
                       const std::string& t, const std::uint8_t* sealed, std::uint64_t length, std::uint8_t* out,
                       std::uint64_t capacity, std::uint64_t* outLength, std::int64_t* sealTime) {
  const std::uint32_t k = SealReaderCount(sealed, length);
  if (k == 0) return SealNotSealed;
  const std::uint64_t m = length - SealedSize(k, 0);
  if (capacity < m) return SealBadArgs;
  const std::uint8_t* time8 = sealed + 1;
  const std::uint8_t* e = sealed + 9;
  const std::uint8_t kb = std::uint8_t(k);
  const std::uint8_t* slots = sealed + 74;
  const std::uint8_t* blob = slots + kSlotSize * k;
  const std::uint64_t blobLength = m + zypcng::kGcmOverhead;
  std::uint8_t tags[8 * kMaxReaders];
  CollectTags(slots, k, tags);

  Bytes msg;
  if (!Label(msg, zypauth::detail::kSealSigLabel) || !Head(msg, 2, time8, f, t, e) || !Slots(msg, kb, tags) ||
      !Field(msg, blob, blobLength) || !Field(msg, slots, kSlotSize * k))
    return SealInternal;
  zypcng::EcdsaP256 senderKey;
  if (!senderKey.ImportPublic(senderPoint)) return SealInternal;
  // OpenFrom relies on this result coming before any decryption: it is the one that makes it try
  // the sender's next identity key.
  if (!senderKey.Verify(msg.data(), msg.size(), sealed + length - 64)) return SealBadSignature;

  std::uint8_t ownPoint[64], ownTag[8];
  if (!own.ExportPublic(ownPoint)) return SealNoAgreement;
  if (!SealSlotTag(e, ownPoint, ownTag)) return SealInternal;
  // k serves as "not found", since valid slots run from 0 to k - 1. Reaching the refusal below
  // means the sender did sign the body, but not for this key.
  std::uint32_t slot = k;
  for (std::uint32_t j = 0; j < k && slot == k; ++j)
    if (zypcng::ConstantTimeEqual(tags + 8 * j, ownTag, 8)) slot = j;
  if (slot == k) return SealNoSlot;

  Secret<32> raw, kek, contentKey;
  // Own private key times the ephemeral point gives the same secret as SealTo's ephemeral key
  // times this reader's point.
  if (!own.DeriveRawSecret(e, raw.b)) return SealNoAgreement;
  if (!KeyFromSecret(raw.b, e, zypauth::detail::kSealWrapLabel, kek.b)) return SealInternal;
  zypcng::SecureWipe(raw.b, 32);
  Bytes wad;
  // ownTag equals the tag of the slot found, so this matches the associated data the sender used
  // for that slot.
  if (!Label(wad, zypauth::detail::kSealWrapAdLabel) || !Head(wad, 2, time8, f, t, e) || !Slots(wad, kb, tags) ||
      !Field(wad, ownTag, 8))
    return SealInternal;
  {
    zypcng::AesGcm wrap;
    std::size_t got = 0;
    if (!wrap.SetKey(kek.b, 32) ||
        !wrap.Decrypt(slots + kSlotSize * slot + 8, 60, wad.data(), std::uint32_t(wad.size()), contentKey.b, 32, &got) ||
        got != 32)
      return SealBadTag;
  }
  zypcng::SecureWipe(kek.b, 32);
  Bytes ad;
  if (!Label(ad, zypauth::detail::kSealAdLabel) || !Head(ad, 2, time8, f, t, e) || !Slots(ad, kb, tags) ||
      !Field(ad, nullptr, 0))
    return SealInternal;
  return OpenBody(contentKey.b, blob, blobLength, ad, out, m, time8, outLength, sealTime);
}

// Layout 1 serves a single reader: there is no count and no slots, and the content key is derived
// directly from the agreement secret. Like layout 2, it verifies the signature before deriving
// anything.
SealResult OpenLayout1(const zypcng::EcdhP256& own, const std::uint8_t* senderPoint, const std::string& f,
                       const std::string& t, const std::uint8_t* sealed, std::uint64_t length, std::uint8_t* out,
                       std::uint64_t capacity, std::uint64_t* outLength, std::int64_t* sealTime) {
  if (length < 165) return SealNotSealed;
  // 165 is 1 + 8 + 64 bytes of header, 28 of nonce and tag, and 64 of signature. A length of 265
  // means a plaintext of 100.
  const std::uint64_t m = length - 165;
  if (capacity < m) return SealBadArgs;
  const std::uint8_t layout = 1;
  const std::uint8_t* time8 = sealed + 1;
  const std::uint8_t* e = sealed + 9;
  const std::uint8_t* blob = sealed + 73;
  // 137 is the 73-byte header plus the signature; for a length of 265 the blob has 128 bytes, 100
  // + 28.
  const std::uint64_t blobLength = length - 137;
  Bytes msg;
  if (!Label(msg, zypauth::detail::kSealSigLabel) || !Field(msg, &layout, 1) || !Field(msg, time8, 8) ||
      !Field(msg, f) || !Field(msg, t) || !Field(msg, e, 64) || !Field(msg, blob, blobLength))
    return SealInternal;
  zypcng::EcdsaP256 senderKey;
  if (!senderKey.ImportPublic(senderPoint)) return SealInternal;
  if (!senderKey.Verify(msg.data(), msg.size(), sealed + length - 64)) return SealBadSignature;
  Secret<32> raw, contentKey;
  if (!own.DeriveRawSecret(e, raw.b)) return SealNoAgreement;
  bool derived = KeyFromSecret(raw.b, e, zypauth::detail::kSealContentLabel, contentKey.b);
  zypcng::SecureWipe(raw.b, 32);
  if (!derived) return SealInternal;
  Bytes ad;
  if (!Label(ad, zypauth::detail::kSealAdLabel) || !Field(ad, &layout, 1) || !Field(ad, time8, 8) || !Field(ad, f) ||
      !Field(ad, t) || !Field(ad, e, 64) || !Field(ad, nullptr, 0))
    return SealInternal;
  return OpenBody(contentKey.b, blob, blobLength, ad, out, m, time8, outLength, sealTime);
}

}  // namespace

SealResult Open(const zypcng::EcdhP256& own, const std::uint8_t* senderPoint, const wchar_t* from, const wchar_t* to,
                const std::uint8_t* sealed, std::uint64_t length, std::uint8_t* out, std::uint64_t capacity,
                std::uint64_t* outLength, std::int64_t* sealTime) {
  if (outLength) *outLength = 0;
  if (sealTime) *sealTime = 0;
  if (senderPoint == nullptr || from == nullptr || to == nullptr || sealed == nullptr || outLength == nullptr)
    return SealBadArgs;
  if (length == 0) return SealNotSealed;
  // A null out is accepted with a capacity of 0, which is enough to open an empty body.
  if (out == nullptr && capacity != 0) return SealBadArgs;
  try {
    std::string f, t;
    if (!ToUtf8(from, f) || !ToUtf8(to, t)) return SealInternal;
    // The first byte selects the layout. It is not yet authenticated here, but each layout's
    // signature input includes its number.
    if (sealed[0] == 1) return OpenLayout1(own, senderPoint, f, t, sealed, length, out, capacity, outLength, sealTime);
    if (sealed[0] == 2) return OpenLayout2(own, senderPoint, f, t, sealed, length, out, capacity, outLength, sealTime);
    return SealBadLayout;
  } catch (...) {
    return SealInternal;
  }
}

}  // namespace zypseal

namespace zypauth {

// Collects the agreement points of the recipient and of the configured readers, then seals for all
// of them. One reader without a usable key fails the whole call, so a body is never sealed with a
// reader silently left out.
std::int32_t HubAuth::SealFor(const wchar_t* from, const wchar_t* to, const void* body, std::uint64_t length,
                              std::uint8_t* out, std::uint64_t capacity, std::uint64_t* outLength,
                              std::int64_t sealTime) {
  if (outLength) *outLength = 0;
  if (from == nullptr || to == nullptr) return zypseal::SealBadArgs;
  if (!m_identityLoaded || !m_identity) return zypseal::SealNoIdentity;
  std::uint8_t points[64 * zypseal::kMaxReaders];
  std::uint32_t k = 0;
  // Turns a failed key lookup into a reason: revoked when the name's keys are all revoked or the
  // revocation data cannot be used, otherwise no agreement key.
  auto missing = [&](const wchar_t* name) -> std::int32_t {
    bool allRevoked = false;
    CountAllowedKeys(name, &allRevoked);
    if (!IsRevocationUsable() || allRevoked) return zypseal::SealRevoked;
    return zypseal::SealNoAgreement;
  };
  if (!AllowedAgreementOf(to, points)) return missing(to);
  k = 1;
  for (const std::wstring& reader : m_sealReaders) {
    std::uint8_t p[64];
    if (!AllowedAgreementOf(reader.c_str(), p)) return missing(reader.c_str());
    bool seen = false;
    // SealTo refuses duplicate points, so a reader that shares a key with the recipient or an
    // earlier reader is skipped. Recipient A with readers A and B gives two slots.
    for (std::uint32_t j = 0; j < k && !seen; ++j) seen = std::memcmp(points + 64 * j, p, 64) == 0;
    if (seen) continue;
    // Tested after the duplicate check, so a repeated key does not count towards the limit.
    if (k == zypseal::kMaxReaders) return zypseal::SealBadReaders;
    std::memcpy(points + 64 * k, p, 64);
    ++k;
  }
  return zypseal::SealTo(*m_identity, points, k, from, to, body, length, out, capacity, outLength, sealTime);
}

// Opens the body with the sender's allowed identity keys, then applies the freshness window and
// the replay cache. Those two run after decryption, so a refusal there has to wipe plaintext
// already in out; outLength is set only when everything has passed.
std::int32_t HubAuth::OpenFrom(const wchar_t* from, const wchar_t* to, const std::uint8_t* sealed,
                               std::uint64_t length, std::uint8_t* out, std::uint64_t capacity,
                               std::uint64_t* outLength) {
  if (outLength) *outLength = 0;
  if (from == nullptr || to == nullptr) return zypseal::SealBadArgs;
  if (!m_agreementLoaded || !m_agreement) return zypseal::SealNoAgreement;
  bool allRevoked = false;
  int usable = CountAllowedKeys(from, &allRevoked);
  if (allRevoked || !IsRevocationUsable()) return zypseal::SealRevoked;
  if (usable == 0) return zypseal::SealNoIdentity;  // no identity listed for the sender
  std::uint64_t got = 0;
  std::int64_t sealTime = 0;
  // Stays the answer if not even the first identity can be fetched.
  std::int32_t r = zypseal::SealBadSignature;
  for (int i = 0; i < usable; ++i) {
    std::uint8_t point[64];
    if (!AllowedIdentityAt(from, i, point)) break;
    r = zypseal::Open(*m_agreement, point, from, to, sealed, length, out, capacity, &got, &sealTime);
    // Only a signature mismatch can be cured by another of the sender's keys; any other result is
    // final.
    if (r != zypseal::SealBadSignature) break;
  }
  if (r != zypseal::SealOk) return r;
  auto refuse = [&](std::int32_t result) {
    // Limits the wipe to the caller's buffer.
    std::uint64_t n = got < capacity ? got : capacity;
    if (n) zypcng::SecureWipe(out, n);
    return result;
  };
  if (m_sealWindow >= 1) {
    const std::int64_t now = Now();
    const std::int64_t diff = now - sealTime;
    // The window applies in both directions and its edges are accepted: with a window of 300 and
    // now at 1000, times 700 to 1300 pass and 699 is stale. A stored time with its top bit set
    // reads as negative and is refused. A window below 1 turns the check off.
    if (sealTime < 0 || diff > m_sealWindow || diff < -std::int64_t(m_sealWindow)) return refuse(zypseal::SealStale);
  }
  if (m_refuseSealReplay) {
    ReplayKey key;
    // The body opened, so it has at least 165 bytes and length - 64 cannot wrap.
    if (!SignedItemKey(sealed, length - 64, sealed + length - 64, key)) return refuse(zypseal::SealInternal);
    if (IsSealReplay(key, sealTime)) return refuse(zypseal::SealReplay);
    try {
      // Admitted only after every other check, so a refused body never takes a place in the cache.
      // If recording fails, the body is refused as well, because a second opening could not be
      // recognised.
      AdmitSeal(key, sealTime);
    } catch (...) {
      return refuse(zypseal::SealInternal);
    }
  }
  if (outLength) *outLength = got;
  return zypseal::SealOk;
}

}  // namespace zypauth
