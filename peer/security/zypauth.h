// A hub's authentication state: its keys, posture flags, freshness windows, allow-list, revoked
// set, seal readers and replay caches, with the login, acknowledge and relay tokens and the
// revocation-list blocks built on them.
//
// HubAuth takes no lock: its owner (the hub) serialises every call. The one exception is
// TryReadPosture, which any thread may call at any time; it reads a copy that every state change
// publishes and never waits. Nothing here throws.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "peer/security/replaycache.h"
#include "peer/security/store/keystore.h"
#include "peer/security/zypcng.h"

class QevmsgField;

// Trust class of a link: 0 a network peer, 1 the same machine, 2 the same process.
enum ZypeerConTrust_e : std::int32_t {
  ZypeerConTrust_Wire = 0,
  ZypeerConTrust_Local = 1,
  ZypeerConTrust_InProcess = 2,
};

enum ZypeerLinkPolicy_e : std::int32_t {
  ZypeerLinkPolicy_Full = 0,
  ZypeerLinkPolicy_Open = 1,
};

namespace zypauth {

enum ArmResult : std::int32_t {
  ArmOk = 0,
  ArmAuthOff = 1,
  ArmNoIdentity = 2,
  ArmNoAllowList = 3,
  ArmAllowListUnreadable = 4,
  ArmAllowListEmpty = 5,
  ArmNoRevocationList = 6,
  ArmRevocationUnreadable = 7,
  ArmAllOpen = 8,
};
const char* AuthArmText(std::int32_t result);
inline bool IsArmed(std::int32_t result) { return result == ArmOk || result == ArmAuthOff || result == ArmAllOpen; }

enum AuthResult : std::int32_t {
  AuthOk = 0,
  AuthNotConfigured = 1,
  AuthBadArgs = 2,
  AuthNoIdentity = 3,
  AuthMalformed = 4,
  AuthBadVersion = 5,
  AuthNotListed = 6,
  AuthBadSignature = 7,
  AuthStale = 8,
  AuthReplay = 9,
  AuthRevoked = 10,
  AuthInternal = 11,
  // The replay cache is full of entries still inside the freshness window: refused rather than
  // forgetting one of them (a forgotten entry could be replayed).
  AuthReplayCacheFull = 12,
};
const char* AuthResultText(std::int32_t result);

enum RevResult : std::int32_t {
  RevOk = 0,
  RevBadArgs = 1,
  RevNotABlock = 2,
  RevBadVersion = 3,
  RevNoAuthority = 4,
  RevWrongIssuer = 5,
  RevBadSignature = 6,
  RevNotNewer = 7,
  RevNoIdentity = 8,
  RevNoFile = 9,
  RevInternal = 10,
};
const char* RevResultText(std::int32_t result);

inline constexpr std::size_t kLoginTokenSize = 91;
inline constexpr std::size_t kAckTokenSize = 67;
inline constexpr std::size_t kNonceSize = 16;
inline constexpr std::size_t kBindingSize = 32;
inline constexpr std::size_t kRelayFixedSize = 77;
// A batched attestation (version 2) adds the batch's count, the message's place in it and the path
// to the batch's signed root: 79 + n + 32 * depth bytes.
inline constexpr std::size_t kRelayBatchFixedSize = 79;
inline constexpr std::size_t kRelayBatchMaxCount = 64;
inline constexpr std::size_t kRelayBatchMaxDepth = 6;
// The largest attestation of either form; callers give a buffer of this size.
inline constexpr std::size_t kRelayMaxSize = 255 + kRelayBatchFixedSize + 32 * kRelayBatchMaxDepth;
inline constexpr std::size_t kRevMaxEntries = 4096;
inline constexpr std::size_t kMaxSealReaders = 7;
inline constexpr std::size_t kReplayCacheLimit = 4096;
inline constexpr std::uint64_t RevListLen(std::uint64_t n) { return 141 + 72 * n; }

// SHA-256 of the key-exchange label and the two ephemeral points, in the order given.
bool KeyXBindingHash(const std::uint8_t* first64, const std::uint8_t* second64, std::uint8_t* out32);
bool LooksLikeAuthBlock(const void* buffer, std::uint64_t length);
bool LooksLikeRelayBlock(const void* buffer, std::uint64_t length);

// The replay key of a signed item: SHA-256 over the digest of the signed content, r and the low
// form of s. (r, s) and (r, n - s) both verify, so keying on the raw signature would let a flipped
// copy of an accepted item through.
bool SignedItemKey(const void* message, std::size_t length, const std::uint8_t* sig64, ReplayKey& key);

// A snapshot of a hub's posture.
struct Posture {
  bool authRequired = false;
  bool canSign = false;
  std::int32_t arm = 0;
  bool relayAuthRequired = false;
  bool relayReplayRefused = false;
  bool sealReplayRefused = false;
  bool sealRequired = false;
  bool sealBroadcastRequired = false;
  bool canOpen = false;
  bool revocationRequired = false;
  bool revocationConfigured = false;
  bool revocationUsable = false;
  bool revocationFresh = false;
  std::int64_t revocationEpoch = 0;
  std::int32_t linkPolicy[3] = {0, 0, 0};
  std::int32_t requiredTrust = 0;
  bool endToEndWaivedInProcess = false;
};

// Wall-clock seconds since 1970; tests may replace the source.
using ClockFn = std::int64_t (*)();

class HubAuth {
 public:
  HubAuth();
  ~HubAuth();
  HubAuth(const HubAuth&) = delete;
  HubAuth& operator=(const HubAuth&) = delete;

  // --- flags and values ---
  void RequireAuth(bool on);
  void RequireRelayAuth(bool on);
  void RefuseRelayReplay(bool on);
  void RefuseSealReplay(bool on);
  void RequireSeal(bool on);
  void RequireSealBroadcast(bool on);
  void RequireRevocation(bool on);
  void WaiveEndToEndInProcess(bool on);
  void SetAuthWindow(int seconds);
  void SetSealWindow(int seconds);
  void SetMaxRevocationStaleness(int seconds);
  void RequireTrustAtLeast(std::int32_t trust);
  void SetLinkPolicy(std::int32_t trust, std::int32_t policy);

  bool IsAuthRequired() const { return m_requireAuth; }
  bool IsRelayAuthRequired() const { return m_requireRelayAuth; }
  bool IsRelayReplayRefused() const { return m_refuseRelayReplay; }
  bool IsSealReplayRefused() const { return m_refuseSealReplay; }
  bool IsSealRequired() const { return m_requireSeal; }
  bool IsSealBroadcastRequired() const { return m_requireSealBroadcast; }
  bool IsRevocationRequired() const { return m_requireRevocation; }
  bool IsEndToEndWaivedInProcess() const { return m_waiveInProcess; }
  int GetAuthWindow() const { return m_authWindow; }
  int GetSealWindow() const { return m_sealWindow; }
  int GetMaxRevocationStaleness() const { return m_maxStaleness; }
  std::int32_t GetLinkPolicy(std::int32_t trust) const;
  std::int32_t GetRequiredTrust() const { return m_requiredTrust; }
  bool EveryClassOpen() const;

  // --- keys ---
  zypcng::IdResult SetIdentity(const char* path, bool create, zypcng::IdProtection protection);
  zypcng::IdResult SetAgreementKey(const char* path, bool create, zypcng::IdProtection protection);
  bool CanAuthSign() const { return m_identityLoaded; }
  bool CanSeal() const { return m_identityLoaded; }
  bool CanOpen() const { return m_agreementLoaded; }
  bool GetAgreementPublic(std::uint8_t* out64) const;
  bool GetIdentityPublic(std::uint8_t* out64) const;
  // Loads or creates the identity at path, writes "<path>.pub" and the fingerprint (buffer of at
  // least 40 bytes, may be null); *publicMissing tells whether the public-key file was missing.
  zypcng::IdResult ProvisionAuth(const char* path, char* fingerprint, std::uint64_t size, bool* publicMissing,
                                 zypcng::IdProtection protection);

  // --- seal readers ---
  zypcng::IdResult AddSealReader(const wchar_t* name);
  void ClearSealReaders();
  const std::vector<std::wstring>& SealReaders() const { return m_sealReaders; }

  // --- allow-list, revocation ---
  zypcng::IdResult SetAllowList(const char* path);
  zypcng::IdResult ReloadAllowList();
  zypcng::IdResult SetRevocationList(const char* path);
  zypcng::IdResult ReloadRevocationList();
  zypcng::IdResult SetRevocationAuthority(const std::uint8_t* point64);
  // Copies: the hub hands them out after releasing its lock. Empty when absent.
  std::string AuthAllowListPath() const { return m_allowPath; }
  std::string AuthRevocationListPath() const { return m_revPath; }
  bool IsAllowListLoaded() const { return m_allowLoaded; }
  bool IsRevocationConfigured() const { return m_revConfigured; }
  bool IsRevocationLoaded() const { return m_revLoaded; }
  bool HasRevocationAuthority() const { return m_authoritySet; }
  std::int64_t RevocationEpoch() const { return m_revEpoch; }
  std::int64_t LastApplied() const { return m_lastApplied; }

  ArmResult Arm() const;
  bool IsRevocationFresh() const;
  bool IsRevocationUsable() const;

  bool IsPointRevoked(const std::uint8_t* point64) const;
  bool IsListedRevoked(const std::uint8_t* point64) const;
  bool IsOwnKeyRevoked() const;
  int CountAllowedKeys(const wchar_t* name, bool* allRevoked) const;
  bool AllowedIdentityAt(const wchar_t* name, int index, std::uint8_t* out64) const;
  bool AllowedAgreementOf(const wchar_t* name, std::uint8_t* out64) const;
  std::size_t AllowListCount() const { return m_allow.size(); }
  std::size_t RevokedCount() const { return m_revoked.size(); }
  bool AddRevokedPoint(const std::uint8_t* point64, std::int64_t time);

  // --- login and acknowledge tokens ---
  AuthResult BuildLogin(const wchar_t* signer, const wchar_t* peer, std::uint8_t* out, std::uint64_t capacity,
                        std::uint8_t* nonceOut16, const std::uint8_t* binding32 = nullptr);
  AuthResult VerifyLogin(const wchar_t* claimed, const wchar_t* own, const std::uint8_t* token,
                         std::uint64_t length, std::uint8_t* nonceOut16, long* skew = nullptr,
                         const std::uint8_t* binding32 = nullptr);
  AuthResult BuildAck(const wchar_t* signer, const wchar_t* peer, const std::uint8_t* nonce16, std::uint8_t* out,
                      std::uint64_t capacity, const std::uint8_t* binding32 = nullptr);
  AuthResult VerifyAck(const wchar_t* signer, const wchar_t* own, const std::uint8_t* nonce16,
                       const std::uint8_t* token, std::uint64_t length, const std::uint8_t* binding32 = nullptr);

  // --- relay attestation ---
  AuthResult AttestRelay(const wchar_t* origin, const wchar_t* source, const wchar_t* destination,
                         const wchar_t* name, const void* body, std::uint64_t bodyLength, std::uint8_t* out,
                         std::uint64_t capacity, std::uint64_t* outLength);
  AuthResult VerifyRelay(const wchar_t* source, const wchar_t* destination, const wchar_t* name, const void* body,
                         std::uint64_t bodyLength, const std::uint8_t* attestation, std::uint64_t length,
                         wchar_t* originOut, std::uint64_t originCapacity, long* skew = nullptr);

  // --- revocation-list blocks ---
  RevResult IssueRevocationList(std::int64_t epoch, std::uint8_t* out, std::uint64_t capacity,
                                std::uint64_t* outLength);
  RevResult ApplyRevocationList(const std::uint8_t* block, std::uint64_t length, std::uint64_t* added);

  // --- sealed bodies (results are zypseal::SealResult values) ---
  std::int32_t SealFor(const wchar_t* from, const wchar_t* to, const void* body, std::uint64_t length,
                       std::uint8_t* out, std::uint64_t capacity, std::uint64_t* outLength,
                       std::int64_t sealTime = 0);
  std::int32_t OpenFrom(const wchar_t* from, const wchar_t* to, const std::uint8_t* sealed, std::uint64_t length,
                        std::uint8_t* out, std::uint64_t capacity, std::uint64_t* outLength);
  std::int64_t SealReplayFloor() const { return m_sealFloor; }
  std::size_t SealReplayCount() const { return m_sealCache.size(); }
  std::size_t RelayReplayCount() const { return m_relayCache.size(); }
  std::size_t LoginNonceCount() const { return m_loginCache.size(); }

  // --- posture ---
  // The state as last published; never waits. False only when a writer kept changing it during
  // every attempt (the caller then reports the posture as unreadable).
  bool TryReadPosture(Posture& out) const;
  // The publication count: it moves with every state change (odd while one is being published).
  // Read without a lock, it tells a caller whether a posture it read before may have changed.
  const std::atomic<std::uint32_t>& PostureSeq() const { return m_postureSeq; }
  // Fills the snapshot from the state directly (under the owner's lock).
  void ReadPosture(Posture& out) const;
  // The security items of the hub's diagnostic tree: "PostureOk", and the posture items when a
  // snapshot is given. Booleans as 0 or 1, numbers as unsigned 32-bit, the epoch as 64-bit.
  static void SerialisePosture(QevmsgField& tree, const Posture* posture, int flags);

  // The clock used for token times, freshness and the caches (null: the system clock).
  void SetClock(ClockFn clock);
  std::int64_t Now() const;

 private:
  struct AllowEntry {
    std::string name;
    PeerPoint identity;
    PeerPoint agreement;
    bool hasAgreement;
  };
  friend struct AllowLoader;

  AuthResult VerifyByAllowList(const std::string& name, const std::vector<std::uint8_t>& message,
                               const std::uint8_t* sig64, PeerPoint* signer = nullptr) const;
  // Whether a batch root with this replay key was verified under a key still usable for `name`.
  bool IsRootVerified(const ReplayKey& key, const std::string& name) const;
  AuthResult CheckListed(const wchar_t* name) const;
  AuthResult AdmitLoginNonce(const std::uint8_t* nonce16);
  AuthResult AdmitRelay(const ReplayKey& key);
  bool IsSealReplay(const ReplayKey& key, std::int64_t sealTime) const;
  void AdmitSeal(const ReplayKey& key, std::int64_t sealTime);
  zypcng::IdResult LoadEpochFile();
  bool SaveEpochFile(std::int64_t epoch);
  void Publish();

  // Shared: a signature deferred to a send batch keeps the key it was asked of.
  std::shared_ptr<const zypcng::EcdsaP256> m_identity;
  bool m_identityLoaded = false;
  std::unique_ptr<zypcng::EcdhP256> m_agreement;
  bool m_agreementLoaded = false;
  bool m_requireAuth = true;
  bool m_linkOpen[3] = {false, false, false};
  std::int32_t m_requiredTrust = 0;
  bool m_requireRelayAuth = true;
  bool m_refuseRelayReplay = true;
  bool m_refuseSealReplay = true;
  bool m_requireSeal = true;
  bool m_requireSealBroadcast = true;
  bool m_waiveInProcess = false;
  std::vector<std::wstring> m_sealReaders;
  std::int32_t m_authWindow = 300;
  std::int32_t m_sealWindow = 86400;
  std::int64_t m_sealFloor = 0;
  std::vector<AllowEntry> m_allow;
  ReplayCache m_loginCache;
  ReplayCache m_relayCache;
  // Batch roots verified lately, with the key that verified each: the other messages of a batch
  // then cost hashes only.
  struct VerifiedRoot {
    ReplayKey key;
    PeerPoint signer;
    bool used = false;
  };
  static constexpr std::size_t kVerifiedRoots = 32;
  std::array<VerifiedRoot, kVerifiedRoots> m_verifiedRoots{};
  std::size_t m_verifiedNext = 0;
  ReplayCache m_sealCache;
  std::string m_allowPath;
  bool m_allowLoaded = false;
  std::vector<PeerPoint> m_revoked;
  std::string m_revPath;
  bool m_revConfigured = false;
  bool m_revLoaded = true;
  bool m_requireRevocation = true;
  PeerPoint m_authority{};
  bool m_authoritySet = false;
  std::int64_t m_revEpoch = 0;
  std::int64_t m_lastApplied = 0;
  std::int32_t m_maxStaleness = 0;
  std::atomic<ClockFn> m_clock{nullptr};

  // Published copy for TryReadPosture: a sequence lock over atomic words (one writer, the owner).
  static constexpr int kPostureWords = 6;
  mutable std::atomic<std::uint32_t> m_postureSeq{0};
  std::atomic<std::uint64_t> m_postureWords[kPostureWords] = {};
};

// Self-tests; true when every case passed. AuthSelfTest prints the failing case of its two
// sub-tests to the standard error stream.
bool AuthSelfTest();
bool SealReplaySelfTest();
bool RevDistSelfTest();
// Fixture files of the self-tests: "zypauth_<tag>_<pid>.tmp" in a private temporary folder of the
// process (empty when none can be made); every path handed out is listed, and
// DeleteSelfTestFiles deletes every listed file and empties the list.
std::string SelfTestTempPath(const char* tag);
void DeleteSelfTestFiles();

}  // namespace zypauth
