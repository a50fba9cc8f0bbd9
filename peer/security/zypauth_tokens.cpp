// Login and acknowledge tokens, relay attestations and revocation-list blocks.
#include <algorithm>
#include <cstring>
#include <new>

#include "peer/security/zypauth.h"
#include "peer/security/zypauth_internal.h"
#include "peer/security/zypsignpool.h"

namespace zypauth {

using detail::Field;
using detail::Label;
using detail::ToUtf8;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds the exact bytes a login signature covers. BuildLogin and VerifyLogin both call it with
// the signer first and the peer second, so a token made for one peer fails under another peer's
// name.
bool LoginMessage(Bytes& m, const wchar_t* signer, const wchar_t* peer, const std::uint8_t* nonce,
                  const std::uint8_t* time8, const std::uint8_t* binding) {
  std::string s, p;
  if (!ToUtf8(signer, s) || !ToUtf8(peer, p)) return false;
  // A missing binding goes in as a field of zero length. A token signed with a binding therefore
  // does not verify without it, or the other way round.
  return Label(m, detail::kLoginLabel) && Field(m, s) && Field(m, p) && Field(m, nonce, kNonceSize) &&
         Field(m, time8, 8) && Field(m, binding, binding ? kBindingSize : 0);
}

// The acknowledge counterpart of LoginMessage. It carries no time, because freshness rests on the
// nonce, which the verifier supplies itself.
bool AckMessage(Bytes& m, const wchar_t* signer, const wchar_t* peer, const std::uint8_t* nonce,
                const std::uint8_t* binding) {
  std::string s, p;
  if (!ToUtf8(signer, s) || !ToUtf8(peer, p)) return false;
  return Label(m, detail::kAckLabel) && Field(m, s) && Field(m, p) && Field(m, nonce, kNonceSize) &&
         Field(m, binding, binding ? kBindingSize : 0);
}

// The fields a relay attestation covers; `leaf` gives a batch leaf's form (its own label).
bool RelayMessage(Bytes& m, const std::uint8_t* origin, std::size_t originLength, const wchar_t* source,
                  const wchar_t* destination, const wchar_t* name, const std::uint8_t* time8, const void* body,
                  std::uint64_t bodyLength, bool leaf = false) {
  std::string s, d, n;
  if (!ToUtf8(source, s) || !ToUtf8(destination, d)) return false;
  // A null name leaves n empty, so null and "" produce the same signed bytes.
  if (name != nullptr && !ToUtf8(name, n)) return false;
  std::uint8_t digest[32];
  static const std::uint8_t kNothing = 0;
  // The body enters the message only as its SHA-256, which keeps the signed bytes small however
  // large the body is. A null body is hashed as zero bytes through a valid pointer.
  if (!zypcng::Sha256(body ? body : &kNothing, body ? bodyLength : 0, digest)) return false;
  return (leaf ? Label(m, detail::kRelayLeafLabel) : Label(m, detail::kRelayLabel)) &&
         Field(m, origin, originLength) && Field(m, s) && Field(m, d) && Field(m, n) && Field(m, time8, 8) &&
         Field(m, digest, sizeof digest);
}

// Checks the magic and version of a PA block.
AuthResult CheckHeader(const std::uint8_t* token) {
  // Reads three bytes without a length check, so callers must test the token's length first.
  if (token[0] != 'P' || token[1] != 'A') return AuthMalformed;
  if (token[2] != 2) return AuthBadVersion;
  return AuthOk;
}

// The skew the caller sees is truncated to 32 bits; the window test uses the whole difference, so a
// token time 2^32 s away cannot pass as fresh.
bool OutsideWindow(std::int64_t now, std::uint64_t tokenTime, std::int32_t window, long* skew) {
  // The subtraction is done unsigned because the token time can be any 64-bit value and signed
  // overflow would be undefined. A positive difference means the token is older than now.
  std::int64_t diff = std::int64_t(std::uint64_t(now) - tokenTime);
  // A time above the signed range can wrap round to a small difference: with now = 100 and a token
  // time of 2^64 - 1, diff is 101. The flag keeps that from counting as fresh.
  bool wrapped = (tokenTime > 0x7FFFFFFFFFFFFFFFull);
  if (skew) *skew = long(std::int32_t(std::uint32_t(std::uint64_t(diff))));
  // A window of zero or less turns the freshness test off, wrapped times included; the skew has
  // been reported by then.
  if (window <= 0) return false;
  if (wrapped) return true;
  // Both edges are inclusive: with a window of 300, differences of 300 and -300 pass while 301 and
  // -301 are stale.
  return diff > window || diff < -std::int64_t(window);
}

}  // namespace

// --- batch trees ---

namespace detail {

// Gives the smallest d with 2^d >= count: 0 and 1 give 0, 4 gives 2, 5 gives 3. The builder and
// the verifier both use it, so they agree on the path length from the count alone.
unsigned RelayTreeDepth(std::size_t count) {
  unsigned d = 0;
  while ((std::size_t(1) << d) < count) ++d;
  return d;
}

// Appends the leaf's place to its message before hashing, so a leaf proves its index as well as
// its content and cannot be presented at another place.
bool RelayLeafHash(const Bytes& leafMessage, std::uint8_t index, Hash32& out) {
  Bytes m;
  m.reserve(leafMessage.size() + 3);
  m = leafMessage;
  return Field(m, &index, 1) && zypcng::Sha256(m.data(), m.size(), out.data());
}

namespace {
// All inputs are copied into b before out is written, so out may be the same object as left or
// right. RelayRootFromPath depends on this.
bool NodeHash(const Hash32& left, const Hash32& right, Hash32& out) {
  std::uint8_t b[65];
  b[0] = 1;  // a leaf's hashed bytes start with 0 (its label's length), so the two never meet
  std::memcpy(b + 1, left.data(), 32);
  std::memcpy(b + 33, right.data(), 32);
  return zypcng::Sha256(b, sizeof b, out.data());
}
// The value for unused places in the bottom level. It has a label of its own, so it is not the
// hash of a message.
bool PadHash(Hash32& out) {
  Bytes m;
  return Label(m, kRelayPadLabel) && zypcng::Sha256(m.data(), m.size(), out.data());
}
}  // namespace

// Hashes the leaves upward level by level and, if asked, records each leaf's sibling hashes on the
// way. With one leaf the depth is 0, the root is the leaf itself and the paths are empty.
bool RelayTreeBuild(const std::vector<Hash32>& leaves, Hash32& root, std::vector<Hash32>* paths) {
  if (leaves.empty() || leaves.size() > kRelayBatchMaxCount) return false;
  const unsigned depth = RelayTreeDepth(leaves.size());
  // The bottom level is always a full power of two. Five leaves give depth 3 and 8 places, the
  // last 3 filled with the pad hash.
  std::vector<Hash32> level(std::size_t(1) << depth);
  std::copy(leaves.begin(), leaves.end(), level.begin());
  if (leaves.size() < level.size()) {
    Hash32 pad;
    if (!PadHash(pad)) return false;
    std::fill(level.begin() + std::ptrdiff_t(leaves.size()), level.end(), pad);
  }
  // Paths lie end to end, depth hashes per real leaf, lowest level first; pad places get none.
  if (paths) paths->assign(leaves.size() * depth, Hash32{});
  for (unsigned d = 0; d < depth; ++d) {
    // At level d, leaf i sits under node i >> d, and flipping the lowest bit gives that node's
    // sibling. Leaf 5 takes node 4, then 3, then 0. This must run before the level is replaced by
    // its parents.
    if (paths)
      for (std::size_t i = 0; i < leaves.size(); ++i) (*paths)[i * depth + d] = level[(i >> d) ^ 1];
    std::vector<Hash32> up(level.size() / 2);
    for (std::size_t i = 0; i < up.size(); ++i)
      if (!NodeHash(level[2 * i], level[2 * i + 1], up[i])) return false;
    level.swap(up);
  }
  root = level[0];
  return true;
}

// Recomputes the root from one leaf and its path, the reverse of what RelayTreeBuild recorded. The
// caller must make sure that path holds 32 * depth bytes.
bool RelayRootFromPath(const Hash32& leaf, std::size_t index, unsigned depth, const std::uint8_t* path, Hash32& root) {
  Hash32 h = leaf, sibling;
  for (unsigned d = 0; d < depth; ++d) {
    std::memcpy(sibling.data(), path + 32 * d, 32);
    // Bit d of the index tells whether the running hash is a right child, in which case the
    // sibling goes on the left. For index 5 (binary 101) the sibling is left, right, then left.
    if (!((index >> d) & 1 ? NodeHash(sibling, h, h) : NodeHash(h, sibling, h))) return false;
  }
  root = h;
  return true;
}

// Builds the bytes the one batch signature covers. The count is signed because the verifier
// derives the tree depth from it and uses it to bound the index.
bool RelayRootMessage(Bytes& m, const std::uint8_t* origin, std::size_t originLength, const std::uint8_t* time8,
                      std::uint8_t count, const Hash32& root) {
  return Label(m, kRelayRootLabel) && Field(m, origin, originLength) && Field(m, time8, 8) && Field(m, &count, 1) &&
         Field(m, root.data(), root.size());
}

}  // namespace detail

AuthResult HubAuth::CheckListed(const wchar_t* name) const {
  bool allRevoked = false;
  int usable = CountAllowedKeys(name, &allRevoked);
  // Tested before the count, so that a name whose keys are all revoked is reported as revoked and
  // not as unlisted.
  if (allRevoked) return AuthRevoked;
  if (usable == 0) return AuthNotListed;
  return AuthOk;
}

// A name may have several entries, so each unrevoked key is tried until one fits, and signer
// receives that key. The two flags separate an unknown name, a name with only revoked keys and a
// signature that fits no usable key.
AuthResult HubAuth::VerifyByAllowList(const std::string& name, const Bytes& message, const std::uint8_t* sig64,
                                       PeerPoint* signer) const {
  bool listed = false, anyUsable = false;
  for (const AllowEntry& e : m_allow) {
    if (e.name != name) continue;
    listed = true;
    if (IsPointRevoked(e.identity.data())) continue;
    anyUsable = true;
    // A signature this thread's receive batch already checked, on these bytes under this key.
    if (const RelayVerifyBatch* batch = RelayVerifyBatch::Current()) {
      // Verdict 1 settles the call and 0 rules out this key only. Any other value means there is
      // no stored answer, and the signature is checked directly below.
      const int verdict = batch->Verdict(e.identity, message, sig64);
      if (verdict == 1) {
        if (signer) *signer = e.identity;
        return AuthOk;
      }
      if (verdict == 0) continue;
    }
    zypcng::EcdsaP256 key;
    if (!key.ImportPublic(e.identity.data())) return AuthInternal;
    if (key.Verify(message.data(), message.size(), sig64)) {
      if (signer) *signer = e.identity;
      return AuthOk;
    }
  }
  if (!listed) return AuthNotListed;
  if (!anyUsable) return AuthRevoked;
  return AuthBadSignature;
}

// Tells whether this batch root already passed a signature check. The allow list and the
// revocations are consulted again each time, so removing or revoking the signer's key also ends
// the shortcut.
bool HubAuth::IsRootVerified(const ReplayKey& key, const std::string& name) const {
  for (const VerifiedRoot& v : m_verifiedRoots) {
    if (!v.used || v.key != key) continue;
    // Still listed under that name and not revoked since.
    for (const AllowEntry& e : m_allow)
      if (e.name == name && e.identity == v.signer && !IsPointRevoked(e.identity.data())) return true;
    return false;
  }
  return false;
}

// --- login ---

AuthResult HubAuth::BuildLogin(const wchar_t* signer, const wchar_t* peer, std::uint8_t* out, std::uint64_t capacity,
                               std::uint8_t* nonceOut16, const std::uint8_t* binding32) {
  // The token holds the header at 0, the nonce at 3, the time at 19 and the signature at 27. The
  // names and the binding are signed but not carried, so the verifier must supply the same ones.
  if (signer == nullptr || peer == nullptr || out == nullptr || nonceOut16 == nullptr || capacity < kLoginTokenSize)
    return AuthBadArgs;
  if (!m_identityLoaded || !m_identity) return AuthNoIdentity;
  try {
    std::uint8_t nonce[kNonceSize];
    if (!zypcng::RandomBytes(nonce, sizeof nonce)) return AuthInternal;
    std::uint8_t time8[8];
    zypcng::WriteU64BE(time8, std::uint64_t(Now()));
    Bytes m;
    if (!LoginMessage(m, signer, peer, nonce, time8, binding32)) return AuthInternal;
    out[0] = 'P';
    out[1] = 'A';
    out[2] = 2;
    std::memcpy(out + 3, nonce, kNonceSize);
    std::memcpy(out + 19, time8, 8);
    if (!m_identity->Sign(m.data(), m.size(), out + 27)) return AuthInternal;
    // The caller gets the nonce only once signing has succeeded, and needs it later to check the
    // peer's acknowledgement with VerifyAck.
    std::memcpy(nonceOut16, nonce, kNonceSize);
    return AuthOk;
  } catch (...) {
    return AuthInternal;
  }
}

// Runs the cheap checks first: shape, listing, time and replay come before the signature. The
// nonce output is written only on full success.
AuthResult HubAuth::VerifyLogin(const wchar_t* claimed, const wchar_t* own, const std::uint8_t* token,
                                std::uint64_t length, std::uint8_t* nonceOut16, long* skew,
                                const std::uint8_t* binding32) {
  if (skew) *skew = 0;
  if (claimed == nullptr || own == nullptr || token == nullptr || nonceOut16 == nullptr) return AuthBadArgs;
  if (length < kLoginTokenSize) return AuthMalformed;
  if (AuthResult h = CheckHeader(token); h != AuthOk) return h;
  if (AuthResult l = CheckListed(claimed); l != AuthOk) return l;
  const std::uint8_t* nonce = token + 3;
  if (OutsideWindow(Now(), zypcng::ReadU64BE(token + 19), m_authWindow, skew)) return AuthStale;
  // Zeroed first, so any bytes of the key beyond the nonce are the same in every lookup.
  ReplayKey key{};
  std::memcpy(key.data(), nonce, kNonceSize);
  // An early exit that spares a signature check for a nonce already seen.
  if (m_loginCache.Contains(key)) return AuthReplay;
  try {
    Bytes m;
    if (!LoginMessage(m, claimed, own, nonce, token + 19, binding32)) return AuthInternal;
    std::string name;
    if (!ToUtf8(claimed, name)) return AuthInternal;
    AuthResult r = VerifyByAllowList(name, m, token + 27);
    if (r != AuthOk) return r;
    // The nonce is admitted only after the signature holds, so a token that fails verification
    // cannot use up a nonce.
    r = AdmitLoginNonce(nonce);
    if (r != AuthOk) return r;
    std::memcpy(nonceOut16, nonce, kNonceSize);
    return AuthOk;
  } catch (...) {
    return AuthInternal;
  }
}

// --- acknowledge ---

AuthResult HubAuth::BuildAck(const wchar_t* signer, const wchar_t* peer, const std::uint8_t* nonce16,
                             std::uint8_t* out, std::uint64_t capacity, const std::uint8_t* binding32) {
  // The token is just the header and, from offset 3, the signature. The nonce is not carried,
  // since the other side already has it.
  if (signer == nullptr || peer == nullptr || nonce16 == nullptr || out == nullptr || capacity < kAckTokenSize)
    return AuthBadArgs;
  if (!m_identityLoaded || !m_identity) return AuthNoIdentity;
  try {
    Bytes m;
    if (!AckMessage(m, signer, peer, nonce16, binding32)) return AuthInternal;
    out[0] = 'P';
    out[1] = 'A';
    out[2] = 2;
    if (!m_identity->Sign(m.data(), m.size(), out + 3)) return AuthInternal;
    return AuthOk;
  } catch (...) {
    return AuthInternal;
  }
}

// Here nonce16 must be the nonce BuildLogin handed out for this exchange. There is no time window
// or replay cache, so a fresh nonce for each login is what ties the answer to it.
AuthResult HubAuth::VerifyAck(const wchar_t* signer, const wchar_t* own, const std::uint8_t* nonce16,
                              const std::uint8_t* token, std::uint64_t length, const std::uint8_t* binding32) {
  if (signer == nullptr || own == nullptr || nonce16 == nullptr || token == nullptr) return AuthBadArgs;
  if (length < kAckTokenSize) return AuthMalformed;
  if (AuthResult h = CheckHeader(token); h != AuthOk) return h;
  try {
    Bytes m;
    if (!AckMessage(m, signer, own, nonce16, binding32)) return AuthInternal;
    if (AuthResult l = CheckListed(signer); l != AuthOk) return l;
    std::string name;
    if (!ToUtf8(signer, name)) return AuthInternal;
    return VerifyByAllowList(name, m, token + 3);
  } catch (...) {
    return AuthInternal;
  }
}

// --- relay attestation ---

AuthResult HubAuth::AttestRelay(const wchar_t* origin, const wchar_t* source, const wchar_t* destination,
                                const wchar_t* name, const void* body, std::uint64_t bodyLength, std::uint8_t* out,
                                std::uint64_t capacity, std::uint64_t* outLength) {
  if (outLength) *outLength = 0;
  if (origin == nullptr || source == nullptr || destination == nullptr || out == nullptr || outLength == nullptr)
    return AuthBadArgs;
  if (body == nullptr && bodyLength != 0) return AuthBadArgs;
  if (!m_identityLoaded || !m_identity) return AuthNoIdentity;
  // With a send batch open the message becomes a leaf of the batch's tree, signed once for all.
  RelaySignBatch* batch = RelaySignBatch::Current();
  try {
    std::string o;
    // The batch's final size is not known yet, so each leaf's buffer must have room for a path of
    // the greatest depth.
    const std::size_t room = batch ? kRelayBatchFixedSize + 32 * kRelayBatchMaxDepth : kRelayFixedSize;
    if (!ToUtf8(origin, o) || o.empty() || o.size() >= 256 || capacity < o.size() + room) return AuthBadArgs;
    // Nothing is attested until the revocation list is loaded, because without it the state of the
    // own key is unknown.
    if (IsOwnKeyRevoked() || !m_revLoaded) return AuthRevoked;
    const std::size_t n = o.size();
    std::uint8_t time8[8];
    const std::uint64_t now = std::uint64_t(Now());
    // In a batch the time comes from the batch, because VerifyRelay uses the block's single time
    // field for both the leaf and the signed root message.
    zypcng::WriteU64BE(time8, batch ? batch->LeafTime(now) : now);
    Bytes m;
    if (!RelayMessage(m, reinterpret_cast<const std::uint8_t*>(o.data()), n, source, destination, name, time8, body,
                      bodyLength, batch != nullptr))
      return AuthInternal;
    out[0] = 'P';
    out[1] = 'R';
    out[2] = batch ? 2 : 1;
    out[3] = std::uint8_t(n >> 8);
    out[4] = std::uint8_t(n);
    std::memcpy(out + 5, o.data(), n);
    std::memcpy(out + 5 + n, time8, 8);
    // The block is completed only when the batch is signed, so out must stay valid until then. The
    // length reported here leaves out the path.
    if (batch) {
      // The signature, place and path are written when the batch is signed (its LeafBlockSize).
      if (!batch->AddLeaf(m_identity, m, out, n)) return AuthInternal;
      *outLength = n + kRelayBatchFixedSize;
      return AuthOk;
    }
    // The signature follows the 5 header bytes, the n origin bytes and the 8 time bytes, hence 13
    // + n.
    if (!m_identity->Sign(m.data(), m.size(), out + 13 + n)) return AuthInternal;
    *outLength = n + kRelayFixedSize;
    return AuthOk;
  } catch (...) {
    return AuthInternal;
  }
}

// Checks the block's shape, origin and time, then rebuilds the signed message from the caller's
// own arguments, so a changed body, name or route fails the signature. A batched block is first
// led up to its root, and the origin's signature is checked on that.
AuthResult HubAuth::VerifyRelay(const wchar_t* source, const wchar_t* destination, const wchar_t* name,
                                const void* body, std::uint64_t bodyLength, const std::uint8_t* att,
                                std::uint64_t length, wchar_t* originOut, std::uint64_t originCapacity, long* skew) {
  if (skew) *skew = 0;
  if (originOut && originCapacity) originOut[0] = 0;
  if (source == nullptr || destination == nullptr || att == nullptr || originOut == nullptr || originCapacity == 0)
    return AuthBadArgs;
  if (body == nullptr && bodyLength != 0) return AuthBadArgs;
  // This minimum makes the fixed header bytes readable before the origin length is known.
  if (length <= 76 || att[0] != 'P' || att[1] != 'R') return AuthMalformed;
  if (att[2] != 1 && att[2] != 2) return AuthBadVersion;
  const bool batched = att[2] == 2;
  const std::size_t n = (std::size_t(att[3]) << 8) | att[4];
  // The block's length is exact: bytes past the signed fields are no part of what was attested.
  if (n == 0 || n >= 256 || length < n + (batched ? kRelayBatchFixedSize : kRelayFixedSize)) return AuthMalformed;
  // A batched block's exact length depends on its path, so it is tested below once the count is
  // read.
  if (!batched && length != n + kRelayFixedSize) return AuthMalformed;
  std::uint8_t count = 0, index = 0;
  unsigned depth = 0;
  if (batched) {
    // Count and index follow the signature, which occupies offsets 13 + n to 76 + n.
    count = att[77 + n];
    index = att[78 + n];
    depth = detail::RelayTreeDepth(count);
    // An index at or past the count would name a pad place. For a count of 5 the depth is 3, so
    // exactly 96 path bytes must follow the fixed part.
    if (count == 0 || count > kRelayBatchMaxCount || index >= count ||
        length != n + kRelayBatchFixedSize + 32 * std::uint64_t(depth))
      return AuthMalformed;
  }
  // The origin has at most 255 bytes and UTF-8 never yields more UTF-16 units than bytes, so 256
  // units also hold the terminator.
  wchar_t origin[256];
  if (!zypcng::Utf8ToUtf16(att + 5, n, origin, 256)) return AuthMalformed;
  if (AuthResult l = CheckListed(origin); l != AuthOk) return l;
  const std::uint8_t* time8 = att + 5 + n;
  // The time is used before it is proven, but it is part of the signed message, so an altered one
  // fails the signature check later.
  if (OutsideWindow(Now(), zypcng::ReadU64BE(time8), m_authWindow, skew)) return AuthStale;
  try {
    Bytes m;
    if (!RelayMessage(m, att + 5, n, source, destination, name, time8, body, bodyLength, batched))
      return AuthInternal;
    if (batched) {
      // The message's leaf leads up to the root the origin signed.
      detail::Hash32 leaf, root;
      if (!detail::RelayLeafHash(m, index, leaf) ||
          !detail::RelayRootFromPath(leaf, index, depth, att + n + kRelayBatchFixedSize, root))
        return AuthInternal;
      // From here on m holds the root message, so the signature and the key below concern the
      // whole batch and not this leaf.
      m.clear();
      if (!detail::RelayRootMessage(m, att + 5, n, time8, count, root)) return AuthInternal;
    }
    const std::uint8_t* sig = att + 13 + n;
    const std::string o(reinterpret_cast<const char*>(att + 5), n);
    ReplayKey key;
    // For a batch the key is the same for all its leaves, and serves both the verified-root table
    // and the replay cache. It stays unset when neither needs it, and is not read then.
    if ((batched || m_refuseRelayReplay) && !SignedItemKey(m.data(), m.size(), sig, key)) return AuthInternal;
    const bool known = batched && IsRootVerified(key, o);
    // AuthOk on this path means only that the check was queued; originOut is still the empty
    // string.
    if (RelayVerifyBatch* batch = RelayVerifyBatch::Current(); batch && batch->Collecting()) {
      // Collecting: queue the check under each usable key of the origin and change nothing; the
      // verification proper comes later, in order. A batch root is queued once.
      if (!known)
        for (const AllowEntry& e : m_allow)
          if (e.name == o && !IsPointRevoked(e.identity.data())) batch->Add(e.identity, m, sig);
      return AuthOk;
    }
    if (!known) {
      PeerPoint signer;
      AuthResult r = VerifyByAllowList(o, m, sig, &signer);
      if (r != AuthOk) return r;
      if (batched) {
        // The table is a ring: once full, the oldest root is overwritten and merely costs another
        // signature check if it turns up again.
        m_verifiedRoots[m_verifiedNext] = VerifiedRoot{key, signer, true};
        m_verifiedNext = (m_verifiedNext + 1) % kVerifiedRoots;
      }
    }
    if (m_refuseRelayReplay) {
      // A batch is one entry; its places seen so far are the entry's marks.
      std::uint64_t* marks = m_relayCache.Marks(key);
      // Each place in a batch has its own bit, so index 5 is 0x20, and the index must stay below
      // 64. A single attestation has no bit: finding its key in the cache is already a replay.
      const std::uint64_t bit = batched ? std::uint64_t(1) << index : 0;
      if (marks != nullptr && (!batched || (*marks & bit) != 0)) return AuthReplay;
      // The first leaf to arrive admits the batch; later leaves find the entry and pass as long as
      // their own bit is clear.
      if (marks == nullptr) {
        AuthResult r = AdmitRelay(key);
        if (r != AuthOk) return r;
        // Looked up again because the entry did not exist before AdmitRelay.
        marks = m_relayCache.Marks(key);
      }
      if (marks) *marks |= bit;
    }
    std::size_t units = std::wcslen(origin) + 1;
    if (units > originCapacity) return AuthBadArgs;
    std::memcpy(originOut, origin, units * sizeof(wchar_t));
    return AuthOk;
  } catch (...) {
    return AuthInternal;
  }
}

// --- revocation-list blocks ---

namespace {
// Each entry takes 72 bytes, a 64-byte point and an 8-byte time, and all of them enter the message
// as one digest. An empty list hashes zero bytes through a valid pointer.
bool RevMessage(Bytes& m, std::uint64_t epoch, std::uint64_t n, const std::uint8_t* entries, const std::uint8_t* issuer) {
  std::uint8_t e8[8], n8[8], digest[32];
  static const std::uint8_t kNothing = 0;
  zypcng::WriteU64BE(e8, epoch);
  zypcng::WriteU64BE(n8, n);
  if (!zypcng::Sha256(n ? entries : &kNothing, 72 * n, digest)) return false;
  return Label(m, detail::kRevLabel) && Field(m, e8, 8) && Field(m, n8, 8) && Field(m, digest, 32) &&
         Field(m, issuer, 64);
}
}  // namespace

// Signs the hub's current revoked points into one block. With 2 entries they start at 13, the
// issuer's key is at 157, the signature is at 221 and the block ends at 285.
RevResult HubAuth::IssueRevocationList(std::int64_t epoch, std::uint8_t* out, std::uint64_t capacity,
                                       std::uint64_t* outLength) {
  if (out == nullptr || outLength == nullptr) return RevBadArgs;
  *outLength = 0;
  if (!m_identityLoaded || !m_identity) return RevNoIdentity;
  if (!m_revConfigured) return RevNoFile;
  const std::uint64_t n = m_revoked.size();
  if (n > kRevMaxEntries) return RevInternal;
  const std::uint64_t total = RevListLen(n);
  if (capacity < total) return RevBadArgs;
  try {
    // Clearing the block also sets each entry's 8-byte time to zero, since the loop below copies
    // only the 64-byte point.
    std::memset(out, 0, total);
    // Epoch 0 stands for the number of entries, so 3 revoked keys give epoch 3. Receivers take
    // only a higher epoch than their last, so this default advances only when the list grows.
    const std::uint64_t e = epoch == 0 ? n : std::uint64_t(epoch);
    out[0] = 'P';
    out[1] = 'V';
    out[2] = 1;
    zypcng::WriteU64BE(out + 3, e);
    out[11] = std::uint8_t(n >> 8);
    out[12] = std::uint8_t(n);
    for (std::uint64_t i = 0; i < n; ++i) std::memcpy(out + 13 + 72 * i, m_revoked[i].data(), 64);
    std::uint8_t* issuer = out + 13 + 72 * n;
    if (!m_identity->ExportPublic(issuer)) return RevInternal;
    Bytes m;
    if (!RevMessage(m, e, n, out + 13, issuer)) return RevInternal;
    if (!m_identity->Sign(m.data(), m.size(), out + 77 + 72 * n)) return RevInternal;
    *outLength = total;
    return RevOk;
  } catch (...) {
    return RevInternal;
  }
}

// Proves the block completely (shape, issuer, signature, epoch) before it changes any state. It
// only adds revocations: a point missing from the block stays revoked.
RevResult HubAuth::ApplyRevocationList(const std::uint8_t* block, std::uint64_t length, std::uint64_t* added) {
  if (added) *added = 0;
  if (block == nullptr) return RevBadArgs;
  if (length <= 140 || block[0] != 'P' || block[1] != 'V') return RevNotABlock;
  if (block[2] != 1) return RevBadVersion;
  const std::uint64_t n = (std::uint64_t(block[11]) << 8) | block[12];
  // The exact length is settled before any offset that depends on n is used.
  if (n > kRevMaxEntries || length != RevListLen(n)) return RevNotABlock;
  if (!m_authoritySet) return RevNoAuthority;
  if (!m_revConfigured || m_revPath.empty()) return RevNoFile;
  const std::uint8_t* issuer = block + 13 + 72 * n;
  // The key inside the block is used only because it equals the configured authority; a valid
  // signature by another key is not enough.
  if (std::memcmp(issuer, m_authority.data(), 64) != 0) return RevWrongIssuer;
  const std::uint64_t epoch = zypcng::ReadU64BE(block + 3);
  try {
    Bytes m;
    if (!RevMessage(m, epoch, n, block + 13, issuer)) return RevInternal;
    zypcng::EcdsaP256 key;
    if (!key.ImportPublic(issuer)) return RevInternal;
    if (!key.Verify(m.data(), m.size(), block + 77 + 72 * n)) return RevBadSignature;
  } catch (...) {
    return RevInternal;
  }
  // The epoch last applied survives restarts (kept beside the list), so an old block cannot make
  // revocation look fresh again.
  if (epoch > 0x7FFFFFFFFFFFFFFFull || std::int64_t(epoch) <= m_revEpoch) return RevNotNewer;
  std::uint64_t count = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t* entry = block + 13 + 72 * i;
    // Points already listed are skipped, so added reports only new ones.
    if (IsListedRevoked(entry)) continue;
    std::uint64_t t = zypcng::ReadU64BE(entry + 64);
    // A time beyond the signed range is stored as 0. On failure the entries added so far stay, but
    // the epoch does not advance, so the same block can be applied again; clearing m_revLoaded
    // makes AttestRelay refuse meanwhile.
    if (!AddRevokedPoint(entry, t > 0x7FFFFFFFFFFFFFFFull ? 0 : std::int64_t(t))) {
      m_revLoaded = false;
      Publish();
      if (added) *added = count;
      return RevInternal;
    }
    ++count;
  }
  m_revEpoch = std::int64_t(epoch);
  m_lastApplied = Now();
  if (added) *added = count;
  // A list can revoke the authority that signed it. The authority is then dropped, and later
  // blocks get RevNoAuthority until one is set again.
  if (m_authoritySet && IsListedRevoked(m_authority.data())) {
    m_authority.fill(0);
    m_authoritySet = false;
  }
  // The new state is published even if the epoch could not be saved; RevInternal then tells the
  // caller that the epoch was not stored, although the revocations are in force.
  bool saved = SaveEpochFile(m_revEpoch);
  Publish();
  return saved ? RevOk : RevInternal;
}

}  // namespace zypauth
