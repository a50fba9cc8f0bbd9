// Hub authentication state: posture, keys, allow-list and revocation look-ups, replay caches and
// the published posture copy.
#include "peer/security/zypauth.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "halvex/tree.h"
#include "peer/security/store/filestore.h"
#include "peer/security/zypauth_internal.h"

namespace zypauth {

using zypcng::IdResult;

// Holds a hub's authentication state and answers questions about it. Setters change plain members
// and end in Publish, which packs the posture into atomic words, so TryReadPosture can read it
// without the owner's lock while ReadPosture reads the members directly. Key loading, allow-list
// look-ups and the own-key check all ask IsPointRevoked, which treats a configured but unloaded or
// stale revocation list as revoking every key. Arm names the first thing that keeps the hub from
// enforcing what it requires. The replay caches record accepted nonces, relay attestations and
// seals, and the seal cache adds a time floor that covers entries it has dropped.
const char* AuthArmText(std::int32_t result) {
  switch (result) {
    case 0: return "armed - identity loaded, allow-list has peers";
    case 1: return "armed - auth not required";
    case 2: return "no identity key - SetIdentity(path,true) or ProvisionAuth()";
    case 3: return "no allow-list - SetAllowList(path) names who may log in";
    case 4: return "allow-list unreadable - missing, or a line that will not parse";
    case 5: return "allow-list names nobody - this hub would refuse every peer";
    case 6: return "no revocation list - SetRevocationList(path), or RequireRevocation(false)";
    case 7: return "revocation list unreadable - missing, or a line that will not parse";
    case 8: return "armed - every class this hub will hold is open";
  }
  return "unknown arm result";
}

// The case numbers must stay in step with the AuthResult values. The strings are literals, so a
// caller may keep the pointer and must not free it, and an unlisted number still gives a printable
// text.
const char* AuthResultText(std::int32_t result) {
  switch (result) {
    case 0: return "ok";
    case 1: return "authentication not configured";
    case 2: return "bad arguments";
    case 3: return "no identity key loaded (cannot sign)";
    case 4: return "no auth block, or malformed";
    case 5: return "unsupported auth block version";
    case 6: return "claimed address is not in the allow-list";
    case 7: return "signature does not verify";
    case 8: return "timestamp outside the freshness window";
    case 9: return "nonce already seen (replay)";
    case 10: return "key is revoked (or the revocation list is configured and unreadable)";
    case 11: return "internal error";
    case 12: return "replay cache full of fresh entries (refused until they expire)";
  }
  return "unknown";
}

// Same scheme for revocation block results, with its own numbering: 7 means a bad signature in
// AuthResultText but an old epoch here, so a result must go to the matching function.
const char* RevResultText(std::int32_t result) {
  switch (result) {
    case 0: return "ok";
    case 1: return "bad arguments";
    case 2: return "not a revocation list block";
    case 3: return "unsupported revocation list version";
    case 4: return "no revocation authority configured";
    case 5: return "not signed by the configured authority";
    case 6: return "revocation list signature did not verify";
    case 7: return "revocation list epoch is not newer";
    case 8: return "no identity to sign a revocation list with";
    case 9: return "no revocation list file configured";
    case 10: return "internal error";
  }
  return "unknown";
}

namespace detail {

// Clears out first, so a failed conversion leaves no text from an earlier call. Null is an error,
// while an empty string succeeds with empty output.
bool ToUtf8(const wchar_t* text, std::string& out) {
  out.clear();
  if (text == nullptr) return false;
  if (*text == 0) return true;  // an empty address converts to an empty field
  return zypcng::Utf16ToUtf8(text, out);
}

// Appends to out, so the order of calls fixes the byte layout of whatever is later signed or
// hashed.
bool Field(std::vector<std::uint8_t>& out, const void* data, std::size_t length) {
  return zypcng::AppendField(out, data, length);
}
// Passes the length explicitly, so an embedded zero byte does not cut the field short.
bool Field(std::vector<std::uint8_t>& out, const std::string& text) { return Field(out, text.data(), text.size()); }

// The order n of the P-256 group, big-endian.
static const std::uint8_t kOrder[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                        0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};

// s or n - s, whichever is lower.
void LowS(const std::uint8_t* s, std::uint8_t* out) {
  // half = n >> 1
  std::uint8_t half[32];
  // Shifts the 32-byte order right by one bit, carrying each byte's lowest bit into the top of the
  // next. The leading FF FF FF FF 00 becomes 7F FF FF FF 80.
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    half[i] = std::uint8_t((kOrder[i] >> 1) | (carry << 7));
    carry = kOrder[i] & 1u;
  }
  // Both numbers are big-endian and of equal length, so a byte-wise compare is a numeric compare.
  // A value equal to half counts as low and is copied unchanged.
  bool high = std::memcmp(s, half, 32) > 0;
  if (!high) {
    std::memcpy(out, s, 32);
    return;
  }
  // Computes n - s from the last byte up. If the last byte of s is 0x52, then 0x51 - 0x52 is -1,
  // so 255 is stored and 1 is borrowed from the byte before it.
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    int d = int(kOrder[i]) - int(s[i]) - borrow;
    borrow = d < 0 ? 1 : 0;
    out[i] = std::uint8_t(d + (borrow ? 256 : 0));
  }
}

}  // namespace detail

// Derives a replay key from the message and its signature: the buffer holds SHA-256 of the
// message, then r, then the low form of s, and is hashed once more. False means key must not be
// used.
bool SignedItemKey(const void* message, std::size_t length, const std::uint8_t* sig64, ReplayKey& key) {
  if (message == nullptr || sig64 == nullptr) return false;
  std::uint8_t buffer[96];
  if (!zypcng::Sha256(message, length, buffer)) return false;
  std::memcpy(buffer + 32, sig64, 32);
  // In ECDSA (r, s) and (r, n - s) both verify for the same message. Without folding them to one
  // form, flipping s would give an accepted item a new replay key.
  detail::LowS(sig64 + 32, buffer + 64);
  return zypcng::Sha256(buffer, sizeof buffer, key.data());
}

// Hashes the 9-byte label and two 64-byte points, 137 bytes in all. Swapping first64 and second64
// gives a different hash, so both ends must agree on which point comes first.
bool KeyXBindingHash(const std::uint8_t* first64, const std::uint8_t* second64, std::uint8_t* out32) {
  if (first64 == nullptr || second64 == nullptr || out32 == nullptr) return false;
  std::uint8_t buffer[9 + 128];
  // The offsets 9 and 73 below are written out by hand, so a label of another length must stop the
  // build.
  static_assert(sizeof(detail::kKeyXLabel) - 1 == 9);
  std::memcpy(buffer, detail::kKeyXLabel, 9);
  std::memcpy(buffer + 9, first64, 64);
  std::memcpy(buffer + 73, second64, 64);
  return zypcng::Sha256(buffer, sizeof buffer, out32);
}

// A cheap test of prefix and length that proves nothing about the rest of the block. The length is
// tested before the bytes are read, so short buffers are not overrun.
bool LooksLikeAuthBlock(const void* buffer, std::uint64_t length) {
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  return p != nullptr && length > 2 && p[0] == 'P' && p[1] == 'A';
}

// Tells relay blocks from auth blocks by the second byte, 'R' against 'A', and wants at least 77
// bytes.
bool LooksLikeRelayBlock(const void* buffer, std::uint64_t length) {
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  return p != nullptr && length > 76 && p[0] == 'P' && p[1] == 'R';
}

// --- state ---

static std::int64_t SystemClock() { return std::int64_t(std::time(nullptr)); }

// Publishing here lets TryReadPosture report the real defaults before the first setter has run.
HubAuth::HubAuth() { Publish(); }
HubAuth::~HubAuth() = default;  // the key holders wipe their own material

// The clock pointer is atomic because TryReadPosture calls Now without the owner's lock. Null goes
// back to the system clock.
void HubAuth::SetClock(ClockFn clock) {
  m_clock.store(clock, std::memory_order_release);
  Publish();
}

std::int64_t HubAuth::Now() const {
  ClockFn clock = m_clock.load(std::memory_order_acquire);
  return clock ? clock() : SystemClock();
}

void HubAuth::RequireAuth(bool on) { m_requireAuth = on; Publish(); }
void HubAuth::RequireRelayAuth(bool on) { m_requireRelayAuth = on; Publish(); }
void HubAuth::RefuseRelayReplay(bool on) { m_refuseRelayReplay = on; Publish(); }
void HubAuth::RefuseSealReplay(bool on) { m_refuseSealReplay = on; Publish(); }
void HubAuth::RequireSeal(bool on) { m_requireSeal = on; Publish(); }
void HubAuth::RequireSealBroadcast(bool on) { m_requireSealBroadcast = on; Publish(); }
void HubAuth::RequireRevocation(bool on) { m_requireRevocation = on; Publish(); }
void HubAuth::WaiveEndToEndInProcess(bool on) { m_waiveInProcess = on; Publish(); }
// A negative window becomes 0, which turns off expiry by age: login nonces and relay keys are then
// not pruned at all.
void HubAuth::SetAuthWindow(int seconds) { m_authWindow = seconds < 0 ? 0 : seconds; Publish(); }
// With 0, AdmitSeal drops entries for lack of room and not for age.
void HubAuth::SetSealWindow(int seconds) { m_sealWindow = seconds < 0 ? 0 : seconds; Publish(); }
// With 0, FreshAt treats revocation knowledge as fresh however old it is.
void HubAuth::SetMaxRevocationStaleness(int seconds) { m_maxStaleness = seconds < 0 ? 0 : seconds; Publish(); }

// A value outside 0 to 2 is ignored and the old floor stays, unlike the time setters, which clamp.
void HubAuth::RequireTrustAtLeast(std::int32_t trust) {
  if (trust < 0 || trust > 2) return;
  m_requiredTrust = trust;
  Publish();
}

// Class 0 is ignored here as well as out-of-range values, so wire links cannot be opened through
// this setter. Any non-zero policy counts as open.
void HubAuth::SetLinkPolicy(std::int32_t trust, std::int32_t policy) {
  if (trust != 1 && trust != 2) return;
  m_linkOpen[trust] = policy != 0;
  Publish();
}

// An out-of-range class answers 0 rather than an error, so callers should check the range if they
// need to tell the two apart.
std::int32_t HubAuth::GetLinkPolicy(std::int32_t trust) const {
  if (trust < 0 || trust > 2) return 0;
  return m_linkOpen[trust] ? ZypeerLinkPolicy_Open : ZypeerLinkPolicy_Full;
}

// Looks at the classes from the trust floor up. With a floor of 1, classes 1 and 2 must both be
// open; with a floor of 2, class 2 alone decides. A floor of 0 admits wire links, so the answer is
// false.
bool HubAuth::EveryClassOpen() const {
  if (m_requiredTrust < 1) return false;
  for (int c = m_requiredTrust; c <= 2; ++c)
    if (!m_linkOpen[c]) return false;
  return true;
}

bool HubAuth::GetAgreementPublic(std::uint8_t* out64) const {
  if (out64 == nullptr || !m_agreementLoaded || !m_agreement) return false;
  return m_agreement->ExportPublic(out64);
}

bool HubAuth::GetIdentityPublic(std::uint8_t* out64) const {
  if (out64 == nullptr || !m_identityLoaded || !m_identity) return false;
  return m_identity->ExportPublic(out64);
}

// Loads into a local key and installs it as the last step, so on any failure the hub keeps the
// identity it had.
IdResult HubAuth::SetIdentity(const char* path, bool create, zypcng::IdProtection protection) {
  if (path == nullptr || *path == 0) return zypcng::IdInvalidArgument;
  std::unique_ptr<zypcng::EcdsaP256> key(new (std::nothrow) zypcng::EcdsaP256);
  if (!key) return zypcng::IdFileIo;
  IdResult r = create ? zypcng::LoadOrCreateIdentity(path, *key, nullptr, protection) : zypcng::LoadIdentity(path, *key);
  if (r != zypcng::IdOk) return r;
  PeerPoint point;
  if (!key->ExportPublic(point.data())) return zypcng::IdBadKey;
  // IdRevoked is also returned when a revocation list is configured but unloaded or stale, since
  // IsPointRevoked then answers true for every key. A list therefore has to be readable before a
  // key can be set.
  if (IsPointRevoked(point.data())) return zypcng::IdRevoked;
  m_identity = std::move(key);
  m_identityLoaded = true;
  Publish();
  return zypcng::IdOk;
}

// Follows the same load, check and install order as SetIdentity, for the key that opens seals. The
// two keys are independent, and a failure here leaves the identity untouched.
IdResult HubAuth::SetAgreementKey(const char* path, bool create, zypcng::IdProtection protection) {
  if (path == nullptr || *path == 0) return zypcng::IdInvalidArgument;
  std::unique_ptr<zypcng::EcdhP256> key(new (std::nothrow) zypcng::EcdhP256);
  if (!key) return zypcng::IdFileIo;
  IdResult r =
      create ? zypcng::LoadOrCreateAgreement(path, *key, nullptr, protection) : zypcng::LoadAgreement(path, *key);
  if (r != zypcng::IdOk) return r;
  PeerPoint point;
  if (!key->ExportPublic(point.data())) return zypcng::IdBadKey;
  if (IsPointRevoked(point.data())) return zypcng::IdRevoked;
  m_agreement = std::move(key);
  m_agreementLoaded = true;
  Publish();
  return zypcng::IdOk;
}

// Installs the identity, then writes its public half to path plus ".pub" and optionally returns a
// fingerprint. The identity is installed first, so a later error, such as a failed save, still
// leaves it in use.
IdResult HubAuth::ProvisionAuth(const char* path, char* fingerprint, std::uint64_t size, bool* publicMissing,
                                zypcng::IdProtection protection) {
  // The fingerprint buffer is checked before any work, so a buffer that is too small does not
  // leave the job half done.
  if (path == nullptr || *path == 0 || (fingerprint != nullptr && size < zypcng::kFingerprintSize))
    return zypcng::IdInvalidArgument;
  try {
    IdResult r = SetIdentity(path, true, protection);
    if (r != zypcng::IdOk) return r;
    zypcng::EcdsaP256 local;
    r = zypcng::LoadIdentity(path, local);
    if (r != zypcng::IdOk) return r;
    std::string pubPath = std::string(path) + ".pub";
    // Must run before SavePublicKey, since after the save the file would be found and the flag
    // would say nothing about the earlier state.
    if (publicMissing) {
      zypcng::EcdsaP256 probe;
      *publicMissing = zypcng::LoadPublicKey(pubPath.c_str(), probe) != zypcng::IdOk;
    }
    r = zypcng::SavePublicKey(pubPath.c_str(), local);
    if (r != zypcng::IdOk) return r;
    if (fingerprint) {
      PeerPoint point;
      if (!local.ExportPublic(point.data()) || !zypcng::Fingerprint(point.data(), fingerprint))
        return zypcng::IdBadKey;
    }
    return zypcng::IdOk;
  } catch (...) {
    return zypcng::IdFileIo;
  }
}

// A full list and a duplicate name both give IdMalformed. Names are compared exactly, including
// case. The readers are not part of the posture, so nothing is published.
IdResult HubAuth::AddSealReader(const wchar_t* name) {
  if (name == nullptr || *name == 0) return zypcng::IdInvalidArgument;
  if (m_sealReaders.size() >= kMaxSealReaders) return zypcng::IdMalformed;
  for (const std::wstring& r : m_sealReaders)
    if (r == name) return zypcng::IdMalformed;
  try {
    m_sealReaders.emplace_back(name);
  } catch (...) {
    return zypcng::IdFileIo;
  }
  return zypcng::IdOk;
}

void HubAuth::ClearSealReaders() { m_sealReaders.clear(); }

// --- allow-list ---

struct AllowLoader {
  std::vector<HubAuth::AllowEntry> entries;
  bool bad = false;
  // Runs once per entry as the loader's callback. It returns nothing, so a bad entry or failed
  // allocation is noted in bad and ReloadAllowList turns that into an error. Exceptions stop here
  // so that they do not pass through the loader.
  static void Add(void* user, const char* name, const std::uint8_t* identity, const std::uint8_t* agreement) {
    auto* self = static_cast<AllowLoader*>(user);
    if (name == nullptr || *name == 0 || identity == nullptr) {
      self->bad = true;
      return;
    }
    try {
      HubAuth::AllowEntry e;
      e.name = name;
      std::memcpy(e.identity.data(), identity, 64);
      e.hasAgreement = agreement != nullptr;
      // The agreement key is optional. hasAgreement tells a missing key from a real one, and the
      // zero fill only keeps the array defined.
      if (agreement) std::memcpy(e.agreement.data(), agreement, 64);
      else e.agreement.fill(0);
      self->entries.push_back(std::move(e));
    } catch (...) {
      self->bad = true;
    }
  }
};

// The path is stored before loading, so it stays set when the load fails and a later
// ReloadAllowList can try the same file again.
IdResult HubAuth::SetAllowList(const char* path) {
  if (path == nullptr || *path == 0) return zypcng::IdInvalidArgument;
  try {
    m_allowPath = path;
  } catch (...) {
    m_allowPath.clear();
    Publish();
    return zypcng::IdFileIo;
  }
  return ReloadAllowList();
}

// Builds the new list aside and swaps it in only when the whole file was good, so a half-read list
// is never used. On failure m_allowLoaded goes false and Arm reports the list as unreadable.
IdResult HubAuth::ReloadAllowList() {
  if (m_allowPath.empty()) return zypcng::IdInvalidArgument;
  AllowLoader loader;
  IdResult r = zypcng::LoadAllowList(m_allowPath.c_str(), &AllowLoader::Add, &loader);
  // The loader's own error takes precedence; bad matters only when the loader thought all was
  // well.
  if (r == zypcng::IdOk && loader.bad) r = zypcng::IdMalformed;
  if (r != zypcng::IdOk) {
    m_allowLoaded = false;
    Publish();
    return r;
  }
  m_allow.swap(loader.entries);
  m_allowLoaded = true;
  Publish();
  return zypcng::IdOk;
}

// --- revocation list ---

struct RevLoader {
  std::vector<PeerPoint> points;
  bool bad = false;
  // Like AllowLoader::Add, this keeps exceptions in and records them in bad. One lost point must
  // fail the whole load, or a revoked key would pass as good.
  static void Add(void* user, const std::uint8_t* point, std::int64_t) {
    auto* self = static_cast<RevLoader*>(user);
    try {
      PeerPoint p;
      std::memcpy(p.data(), point, 64);
      self->points.push_back(p);
    } catch (...) {
      self->bad = true;
    }
  }
};

IdResult HubAuth::SetRevocationList(const char* path) {
  if (path == nullptr || *path == 0) return zypcng::IdInvalidArgument;
  // Set before anything can fail. If the path or the file turns out to be unusable, IsPointRevoked
  // then refuses every key instead of acting as if no list had been asked for.
  m_revConfigured = true;
  try {
    m_revPath = path;
  } catch (...) {
    m_revPath.clear();
    m_revLoaded = false;
    Publish();
    return zypcng::IdFileIo;
  }
  return ReloadRevocationList();
}

// The last applied epoch lives in "<list>.epoch" beside the list, so that a restarted hub still
// refuses blocks it has already applied (or older ones).
static std::string EpochPath(const std::string& listPath) { return listPath + ".epoch"; }

// Reads the stored epoch as plain decimal digits. A missing file is fine, as no epoch has been
// saved yet, but an unreadable or malformed one fails the reload.
IdResult HubAuth::LoadEpochFile() {
  std::vector<std::uint8_t> text;
  std::string path = EpochPath(m_revPath);
  IdResult r = zypcng::store::ReadWholeFile(path.c_str(), 64, text);
  if (r == zypcng::IdFileNotFound) return zypcng::IdOk;
  if (r != zypcng::IdOk) return r;
  std::string s(text.begin(), text.end());
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  // The largest signed 64-bit value has 19 digits. Any 19-digit number fits the unsigned type used
  // below, and the limit check then rejects those too large for the signed one.
  if (s.empty() || s.size() > 19) return zypcng::IdMalformed;
  for (char c : s)
    if (c < '0' || c > '9') return zypcng::IdMalformed;
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
  if (errno != 0 || v > 0x7FFFFFFFFFFFFFFFull) return zypcng::IdMalformed;
  // Only ever raises the epoch. If memory holds 12 and the file says 9, 12 stays, so reloading an
  // old file does not let older blocks back in.
  if (std::int64_t(v) > m_revEpoch) m_revEpoch = std::int64_t(v);
  return zypcng::IdOk;
}

// Writes the digits and a newline, the form LoadEpochFile accepts. It does not touch m_revEpoch,
// and a caller must look at the result to know that the epoch will survive a restart.
bool HubAuth::SaveEpochFile(std::int64_t epoch) {
  try {
    std::string text = std::to_string(static_cast<long long>(epoch)) + "\n";
    std::string path = EpochPath(m_revPath);
    return zypcng::store::ReplaceTextFile(path.c_str(), text.data(), text.size()) == zypcng::IdOk;
  } catch (...) {
    return false;
  }
}

// The list and the epoch file must both load before the new points replace the old ones. On
// failure m_revLoaded goes false, which makes IsPointRevoked refuse every key.
IdResult HubAuth::ReloadRevocationList() {
  if (m_revPath.empty()) return zypcng::IdInvalidArgument;
  RevLoader loader;
  IdResult r;
  try {
    r = zypcng::LoadRevocationList(m_revPath.c_str(), &RevLoader::Add, &loader);
    if (r == zypcng::IdOk && loader.bad) r = zypcng::IdFileIo;
    if (r == zypcng::IdOk) r = LoadEpochFile();
  } catch (...) {
    r = zypcng::IdFileIo;
  }
  if (r != zypcng::IdOk) {
    m_revLoaded = false;
    Publish();
    return r;
  }
  m_revoked.swap(loader.points);
  m_revLoaded = true;
  Publish();
  // Must follow the swap, so that the hub's own keys are tested against the new points. IdRevoked
  // here does not mean the load failed: the list is already in force.
  return IsOwnKeyRevoked() ? zypcng::IdRevoked : zypcng::IdOk;
}

// Null removes the authority, which also ends the staleness rule, as FreshAt requires an authority
// for it.
IdResult HubAuth::SetRevocationAuthority(const std::uint8_t* point64) {
  if (point64 == nullptr) {
    m_authority.fill(0);
    m_authoritySet = false;
    Publish();
    return zypcng::IdOk;
  }
  // Checks the listed points alone. IsPointRevoked would refuse every candidate while the list is
  // unloaded or stale.
  if (IsListedRevoked(point64)) return zypcng::IdRevoked;
  zypcng::EcdsaP256 probe;
  // The import is a test of the point; a bad one is refused before the current authority is
  // overwritten.
  if (!probe.ImportPublic(point64)) return zypcng::IdBadKey;
  std::memcpy(m_authority.data(), point64, 64);
  m_authoritySet = true;
  Publish();
  return zypcng::IdOk;
}

// Returns the first obstacle, so the order decides what an operator is told to fix next. Fully
// open links are tested before the identity and lists because they arm the hub without them. No
// clock is read, so the value stored by Publish does not go out of date as time passes.
ArmResult HubAuth::Arm() const {
  if (!m_requireAuth) return ArmAuthOff;
  if (EveryClassOpen()) return ArmAllOpen;
  if (!m_identityLoaded) return ArmNoIdentity;
  if (m_allowPath.empty()) return ArmNoAllowList;
  if (!m_allowLoaded) return ArmAllowListUnreadable;
  if (m_allow.empty()) return ArmAllowListEmpty;
  if (m_revConfigured && !m_revLoaded) return ArmRevocationUnreadable;
  if (m_requireRevocation && !m_revConfigured) return ArmNoRevocationList;
  return ArmOk;
}

// Takes its inputs as arguments so that live members and published words follow one rule. With a
// bound of 3600 and a last applied time of 1000, 4600 is still fresh and 4601 is not. A last
// applied time of 0 is never fresh once the rule is on.
static bool FreshAt(std::int32_t maxStaleness, bool authoritySet, std::int64_t lastApplied, std::int64_t now) {
  if (maxStaleness <= 0 || !authoritySet) return true;
  if (lastApplied == 0) return false;
  if (now < lastApplied) return true;  // a clock that went back
  return now - lastApplied <= maxStaleness;
}

bool HubAuth::IsRevocationFresh() const { return FreshAt(m_maxStaleness, m_authoritySet, m_lastApplied, Now()); }

// Without a configured list there is nothing to fail, so this is true; otherwise the list must be
// both loaded and fresh.
bool HubAuth::IsRevocationUsable() const { return !m_revConfigured || (m_revLoaded && IsRevocationFresh()); }

// A plain search of the points in memory. It ignores whether the list is loaded or fresh, so
// IsPointRevoked is the one to ask before accepting a key.
bool HubAuth::IsListedRevoked(const std::uint8_t* point64) const {
  if (point64 == nullptr) return false;
  for (const PeerPoint& p : m_revoked)
    if (std::memcmp(p.data(), point64, 64) == 0) return true;
  return false;
}

bool HubAuth::IsPointRevoked(const std::uint8_t* point64) const {
  if (point64 == nullptr || !m_revConfigured) return false;
  // Fails closed: a list that cannot be relied on revokes every key. This line must come before
  // the search, which would otherwise answer from old points.
  if (!m_revLoaded || !IsRevocationFresh()) return true;
  return IsListedRevoked(point64);
}

bool HubAuth::IsOwnKeyRevoked() const {
  // An unloaded list gives false, so a read failure is not reported as the hub's own key being
  // revoked. A loaded but stale list still gives true through IsPointRevoked.
  if (!m_revConfigured || !m_revLoaded) return false;
  PeerPoint p;
  if (m_identityLoaded && m_identity && m_identity->ExportPublic(p.data()) && IsPointRevoked(p.data())) return true;
  if (m_agreementLoaded && m_agreement && m_agreement->ExportPublic(p.data()) && IsPointRevoked(p.data())) return true;
  return false;
}

// A name may have several entries, and the ones not revoked are counted. allRevoked separates the
// two ways to get 0: two entries, both revoked, set it to true, while an unlisted name leaves it
// false.
int HubAuth::CountAllowedKeys(const wchar_t* name, bool* allRevoked) const {
  if (allRevoked) *allRevoked = false;
  std::string utf8;
  try {
    if (name == nullptr || !zypcng::Utf16ToUtf8(name, utf8)) return 0;
  } catch (...) {
    return 0;
  }
  int listed = 0, usable = 0;
  for (const AllowEntry& e : m_allow) {
    if (e.name != utf8) continue;
    ++listed;
    if (!IsPointRevoked(e.identity.data())) ++usable;
  }
  if (allRevoked) *allRevoked = listed > 0 && usable == 0;
  return usable;
}

// The index runs over usable entries, the same ones CountAllowedKeys counts. If a name has keys A,
// B and C and A is revoked, index 0 gives B, 1 gives C and 2 gives false. A reload between calls
// can shift the positions.
bool HubAuth::AllowedIdentityAt(const wchar_t* name, int index, std::uint8_t* out64) const {
  std::string utf8;
  if (name == nullptr || out64 == nullptr || index < 0) return false;
  try {
    if (!zypcng::Utf16ToUtf8(name, utf8)) return false;
  } catch (...) {
    return false;
  }
  for (const AllowEntry& e : m_allow) {
    if (e.name != utf8 || IsPointRevoked(e.identity.data())) continue;
    // The index goes down only for a matching, usable entry, so skipped entries take up no
    // position.
    if (index-- == 0) {
      std::memcpy(out64, e.identity.data(), 64);
      return true;
    }
  }
  return false;
}

// Returns the first usable agreement key in list order. Entries without one are passed over, so
// false can also mean that the name is listed with an identity alone.
bool HubAuth::AllowedAgreementOf(const wchar_t* name, std::uint8_t* out64) const {
  std::string utf8;
  if (name == nullptr || out64 == nullptr) return false;
  try {
    if (!zypcng::Utf16ToUtf8(name, utf8)) return false;
  } catch (...) {
    return false;
  }
  for (const AllowEntry& e : m_allow) {
    if (e.name != utf8 || !e.hasAgreement || IsPointRevoked(e.agreement.data())) continue;
    std::memcpy(out64, e.agreement.data(), 64);
    return true;
  }
  return false;
}

bool HubAuth::AddRevokedPoint(const std::uint8_t* point64, std::int64_t time) {
  if (point64 == nullptr || m_revPath.empty()) return false;
  // The file is written first, so a failed append leaves memory unchanged and a point held in
  // memory has also reached the file.
  if (zypcng::AppendRevocationList(m_revPath.c_str(), point64, time, "distributed") != zypcng::IdOk) return false;
  try {
    PeerPoint p;
    std::memcpy(p.data(), point64, 64);
    m_revoked.push_back(p);
  } catch (...) {
    // On file but not in memory: make every key count as revoked until a reload.
    m_revLoaded = false;
    Publish();
    return false;
  }
  Publish();
  return true;
}

// --- replay caches ---

AuthResult HubAuth::AdmitLoginNonce(const std::uint8_t* nonce16) {
  // The key is zeroed first because the nonce need not fill it; leftover bytes would make equal
  // nonces look different.
  ReplayKey key{};
  std::memcpy(key.data(), nonce16, kNonceSize);
  const std::int64_t now = Now();
  try {
    if (m_authWindow >= 1) {
      // A nonce accepted at time a came with a token time t, |a - t| <= w; it can pass the window
      // again only while |now - t| <= w, so once |now - a| > 2w it can go.
      const std::int64_t span = 2 * std::int64_t(m_authWindow);
      // With a window of 60 the span is 120, so a nonce stored at 1000 is kept up to 1120 and
      // expires at 1121. The second test drops entries lying far in the future after the clock was
      // set back.
      auto expired = [&](std::int64_t t) { return now - t > span || t - now > span; };
      m_loginCache.Prune(expired, [](std::int64_t) {}, m_loginCache.size() >= kReplayCacheLimit);
    } else if (m_loginCache.size() >= kReplayCacheLimit) {
      // Without a window no token ever expires, so no nonce may be forgotten.
      return AuthReplayCacheFull;
    }
    m_loginCache.Add(key, now);
  } catch (...) {
    return AuthInternal;
  }
  return AuthOk;
}

// Keeps relay keys from SignedItemKey style hashing or similar by arrival time, with the same
// double-window expiry as login nonces.
AuthResult HubAuth::AdmitRelay(const ReplayKey& key) {
  const std::int64_t now = Now();
  try {
    if (m_authWindow >= 1) {
      const std::int64_t span = 2 * std::int64_t(m_authWindow);
      auto expired = [&](std::int64_t t) { return now - t > span || t - now > span; };
      m_relayCache.Prune(expired, [](std::int64_t) {}, m_relayCache.size() >= kReplayCacheLimit);
    }
    // Tested after pruning, so expired entries make room first. A cache still full refuses the new
    // item, since dropping a fresh key would let its attestation be used again. With a window of 0
    // nothing is pruned and the refusal lasts.
    if (m_relayCache.size() >= kReplayCacheLimit) return AuthReplayCacheFull;
    m_relayCache.Add(key, now);
  } catch (...) {
    return AuthInternal;
  }
  return AuthOk;
}

bool HubAuth::IsSealReplay(const ReplayKey& key, std::int64_t sealTime) const {
  // A body sealed in the same second as the floor may be one that was evicted: refuse it.
  if (m_sealFloor != 0 && sealTime <= m_sealFloor) return true;
  return m_sealCache.Contains(key);
}

// Call it after IsSealReplay has passed the body. Each time dropped from the cache is fed to the
// floor, so forgetting a key never makes its body acceptable again.
void HubAuth::AdmitSeal(const ReplayKey& key, std::int64_t sealTime) {
  const std::int64_t now = Now();
  auto raise = [&](std::int64_t t) {
    if (t > m_sealFloor) m_sealFloor = t;
  };
  if (m_sealWindow >= 1) {
    // Entries outside the window can no longer open; dropping them raises the floor past them.
    const std::int64_t w = m_sealWindow;
    // With a window of 600 and the time at 5000, a seal from 4399 is 601 seconds old and goes,
    // raising the floor to 4399.
    auto expired = [&](std::int64_t t) { return now - t > w; };
    m_sealCache.Prune(expired, raise, m_sealCache.size() >= kReplayCacheLimit);
  }
  // Makes room even when every entry is fresh. The price is that unseen bodies sealed at or before
  // the raised floor are refused too.
  while (m_sealCache.size() >= kReplayCacheLimit) {
    std::int64_t t = 0;
    m_sealCache.DropOldest(&t);
    raise(t);
  }
  // Stored under the seal time, not the arrival time as in the other caches, because the floor is
  // compared with seal times.
  m_sealCache.Add(key, sealTime);
}

// --- published posture ---

namespace {
// Bit positions in the first posture word. Publish and TryReadPosture must use the same ones, so a
// new flag needs a line in both.
enum PostureBits : std::uint64_t {
  kBitAuth = 1u << 0,
  kBitSign = 1u << 1,
  kBitRelayAuth = 1u << 2,
  kBitRelayReplay = 1u << 3,
  kBitSealReplay = 1u << 4,
  kBitSeal = 1u << 5,
  kBitSealBcast = 1u << 6,
  kBitOpen = 1u << 7,
  kBitRevReq = 1u << 8,
  kBitRevConf = 1u << 9,
  kBitRevLoaded = 1u << 10,
  kBitAuthority = 1u << 11,
  kBitWaive = 1u << 12,
};
}

// Packs the members into words and stores them under a sequence count. A setter that skips this
// call leaves lock-free readers with the old posture.
void HubAuth::Publish() {
  std::uint64_t w[kPostureWords] = {};
  auto bit = [&](bool on, std::uint64_t b) {
    if (on) w[0] |= b;
  };
  bit(m_requireAuth, kBitAuth);
  bit(m_identityLoaded, kBitSign);
  bit(m_requireRelayAuth, kBitRelayAuth);
  bit(m_refuseRelayReplay, kBitRelayReplay);
  bit(m_refuseSealReplay, kBitSealReplay);
  bit(m_requireSeal, kBitSeal);
  bit(m_requireSealBroadcast, kBitSealBcast);
  bit(m_agreementLoaded, kBitOpen);
  bit(m_requireRevocation, kBitRevReq);
  bit(m_revConfigured, kBitRevConf);
  bit(m_revLoaded, kBitRevLoaded);
  bit(m_authoritySet, kBitAuthority);
  bit(m_waiveInProcess, kBitWaive);
  // The arm result takes the low half and the trust floor the high half: arm 3 with floor 2 gives
  // 0x0000000200000003.
  w[1] = std::uint32_t(Arm()) | (std::uint64_t(std::uint32_t(m_requiredTrust)) << 32);
  // One byte per class, holding 0 or 1. ReadPosture reports the enumerators instead, so the two
  // agree only while ZypeerLinkPolicy_Full is 0 and ZypeerLinkPolicy_Open is 1.
  w[2] = std::uint64_t(m_linkOpen[0]) | (std::uint64_t(m_linkOpen[1]) << 8) | (std::uint64_t(m_linkOpen[2]) << 16);
  w[3] = std::uint64_t(m_revEpoch);
  w[4] = std::uint64_t(m_lastApplied);
  // The staleness bound and last applied time are published in place of a ready answer, because
  // freshness can run out with no setter called.
  w[5] = std::uint64_t(std::uint32_t(m_maxStaleness));
  // One writer (the owner, under its lock): odd while the words change. The word stores are
  // releases, so a reader that sees a new word also sees the odd count that came before it.
  std::uint32_t seq = m_postureSeq.load(std::memory_order_relaxed);
  m_postureSeq.store(seq + 1, std::memory_order_relaxed);
  for (int i = 0; i < kPostureWords; ++i) m_postureWords[i].store(w[i], std::memory_order_release);
  // Makes the count even again, for example 4, 5, then 6. The release pairs with the reader's
  // first acquire load, so whoever sees 6 also sees the words stored before it.
  m_postureSeq.store(seq + 2, std::memory_order_release);
}

// Copies the words without a lock and retries if a write overlapped. After 64 failed tries it
// returns false and leaves out untouched, so the caller must treat the posture as unknown.
bool HubAuth::TryReadPosture(Posture& out) const {
  std::uint64_t w[kPostureWords];
  bool got = false;
  for (int attempt = 0; attempt < 64 && !got; ++attempt) {
    std::uint32_t before = m_postureSeq.load(std::memory_order_acquire);
    if (before & 1u) continue;
    // Acquire loads keep the second look at the counter after every word.
    for (int i = 0; i < kPostureWords; ++i) w[i] = m_postureWords[i].load(std::memory_order_acquire);
    // An unchanged even count means that no write overlapped the copy. Any other value discards
    // the words and tries again.
    got = m_postureSeq.load(std::memory_order_relaxed) == before;
  }
  if (!got) return false;
  auto has = [&](std::uint64_t b) { return (w[0] & b) != 0; };
  out.authRequired = has(kBitAuth);
  out.canSign = has(kBitSign);
  out.arm = std::int32_t(std::uint32_t(w[1]));
  out.relayAuthRequired = has(kBitRelayAuth);
  out.relayReplayRefused = has(kBitRelayReplay);
  out.sealReplayRefused = has(kBitSealReplay);
  out.sealRequired = has(kBitSeal);
  out.sealBroadcastRequired = has(kBitSealBcast);
  out.canOpen = has(kBitOpen);
  out.revocationRequired = has(kBitRevReq);
  out.revocationConfigured = has(kBitRevConf);
  out.revocationEpoch = std::int64_t(w[3]);
  // Worked out at reading time with the reader's own call to Now, so a list that went stale since
  // the last Publish is reported as stale.
  out.revocationFresh = FreshAt(std::int32_t(std::uint32_t(w[5])), has(kBitAuthority), std::int64_t(w[4]), Now());
  out.revocationUsable = !out.revocationConfigured || (has(kBitRevLoaded) && out.revocationFresh);
  out.linkPolicy[0] = std::int32_t(w[2] & 0xFF);
  out.linkPolicy[1] = std::int32_t((w[2] >> 8) & 0xFF);
  out.linkPolicy[2] = std::int32_t((w[2] >> 16) & 0xFF);
  out.requiredTrust = std::int32_t(std::uint32_t(w[1] >> 32));
  out.endToEndWaivedInProcess = has(kBitWaive);
  return true;
}

// Fills the same fields from the live members. These are not atomic, so the call needs the owner's
// lock; other threads use TryReadPosture.
void HubAuth::ReadPosture(Posture& out) const {
  out.authRequired = m_requireAuth;
  out.canSign = m_identityLoaded;
  out.arm = Arm();
  out.relayAuthRequired = m_requireRelayAuth;
  out.relayReplayRefused = m_refuseRelayReplay;
  out.sealReplayRefused = m_refuseSealReplay;
  out.sealRequired = m_requireSeal;
  out.sealBroadcastRequired = m_requireSealBroadcast;
  out.canOpen = m_agreementLoaded;
  out.revocationRequired = m_requireRevocation;
  out.revocationConfigured = m_revConfigured;
  out.revocationFresh = IsRevocationFresh();
  out.revocationUsable = IsRevocationUsable();
  out.revocationEpoch = m_revEpoch;
  for (int c = 0; c < 3; ++c) out.linkPolicy[c] = GetLinkPolicy(c);
  out.requiredTrust = m_requiredTrust;
  out.endToEndWaivedInProcess = m_waiveInProcess;
}

// Writes a posture into the tree under fixed field names, which consumers may look up, so renaming
// one changes the output format. It reads no hub state of its own, only what p holds.
void HubAuth::SerialisePosture(QevmsgField& tree, const Posture* p, int flags) {
  auto u = [](std::uint32_t v) { return QevmsgData(v); };
  auto b = [](bool v) { return QevmsgData(std::uint32_t(v ? 1 : 0)); };
  QevmsgField_SERIALISE(tree, L"PostureOk", b(p != nullptr), flags, L"Security fields below were readable this instant");
  // With no posture, PostureOk is 0 and the other fields are left out, so that unknown is not
  // mistaken for switched off.
  if (p == nullptr) return;
  QevmsgField_SERIALISE(tree, L"AuthRequired", b(p->authRequired), flags, L"Hub requires peers to prove their identity");
  QevmsgField_SERIALISE(tree, L"AuthCanSign", b(p->canSign), flags, L"Hub holds an identity key and can sign a login");
  QevmsgField_SERIALISE(tree, L"AuthArm", u(std::uint32_t(p->arm)), flags, L"Can enforce what it requires: 0 armed, 1 auth off");
  QevmsgField_SERIALISE(tree, L"RelayAuth", b(p->relayAuthRequired), flags, L"Relayed traffic must carry an origin attestation");
  QevmsgField_SERIALISE(tree, L"RelayReplay", b(p->relayReplayRefused), flags, L"An attestation already accepted is refused again");
  QevmsgField_SERIALISE(tree, L"SealReplay", b(p->sealReplayRefused), flags, L"A sealed body already opened is refused again");
  QevmsgField_SERIALISE(tree, L"SealReq", b(p->sealRequired), flags, L"Relayed bodies are sealed, or not sent");
  QevmsgField_SERIALISE(tree, L"SealOpen", b(p->canOpen), flags, L"Hub holds an agreement key and can open a seal");
  QevmsgField_SERIALISE(tree, L"SealBcast", b(p->sealBroadcastRequired), flags, L"The seal requirement extends to broadcasts");
  QevmsgField_SERIALISE(tree, L"WaiveE2E", b(p->endToEndWaivedInProcess), flags, L"Seal and attestation waived for an in-process destination");
  QevmsgField_SERIALISE(tree, L"RevocReq", b(p->revocationRequired), flags, L"Hub demands a revocation position before arming");
  QevmsgField_SERIALISE(tree, L"RevocList", b(p->revocationConfigured), flags, L"A revocation list is configured on this Hub");
  QevmsgField_SERIALISE(tree, L"RevocOk", b(p->revocationUsable), flags, L"Revocation is not refusing logins (1 if none set)");
  QevmsgField_SERIALISE(tree, L"RevocFresh", b(p->revocationFresh), flags, L"Revocation knowledge is within its staleness bound");
  // The epoch is passed as a signed 64-bit value, as the 32-bit form used for the other fields
  // would cut off a large one.
  QevmsgField_SERIALISE(tree, L"RevocEpoch", QevmsgData(std::int64_t(p->revocationEpoch)), flags, L"Epoch of the revocation list this hub has applied");
  QevmsgField_SERIALISE(tree, L"LinkPolWire", u(std::uint32_t(p->linkPolicy[0])), flags, L"Wire links: 0 full handshake (cannot be opened)");
  QevmsgField_SERIALISE(tree, L"LinkPolLocal", u(std::uint32_t(p->linkPolicy[1])), flags, L"Kernel-local links: 0 full handshake, 1 opened");
  QevmsgField_SERIALISE(tree, L"LinkPolProc", u(std::uint32_t(p->linkPolicy[2])), flags, L"In-process links: 0 full handshake, 1 opened");
  QevmsgField_SERIALISE(tree, L"TrustFloor", u(std::uint32_t(p->requiredTrust)), flags, L"Lowest link class this Hub will hold (0 no fence)");
}

}  // namespace zypauth
