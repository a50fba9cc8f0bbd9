// Key and cipher primitives of the peer library: P-256 agreement and signatures, AES-256-GCM,
// SHA-256, HMAC-SHA-256, HKDF-SHA-256, random bytes, constant-time comparison, secure wipe, and
// the small encodings shared by the token, revocation and sealing formats.
//
// Nothing here throws or logs: every operation answers true or false. Buffers that held secret
// material are wiped before they are released. A key holder is used by one thread at a time
// (AesGcm: one encrypting and one decrypting thread); the free functions are re-entrant.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct evp_pkey_st;
struct evp_pkey_ctx_st;
struct evp_cipher_ctx_st;

// A P-256 public point: X then Y, each 32 bytes big-endian.
using PeerPoint = std::array<std::uint8_t, 64>;

namespace zypcng {

inline constexpr std::size_t kPointSize = 64;         // X || Y
inline constexpr std::size_t kPrivateImageSize = 96;  // X || Y || d
inline constexpr std::size_t kSignatureSize = 64;     // r || s
inline constexpr std::size_t kSecretSize = 32;        // raw agreement secret (X of the shared point)
inline constexpr std::size_t kDigestSize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;
inline constexpr std::size_t kGcmOverhead = kGcmNonceSize + kGcmTagSize;  // 28
inline constexpr std::size_t kHkdfMaxOutput = 255 * 32;                   // 8160
inline constexpr std::size_t kFieldMax = 65535;                           // longest AppendField datum

namespace detail {
// One P-256 key held by OpenSSL plus the cached public point; shared by both key holders.
class EcKey {
 public:
  EcKey() = default;
  ~EcKey();
  EcKey(const EcKey&) = delete;
  EcKey& operator=(const EcKey&) = delete;

  bool Generate();
  bool ImportPrivate(const std::uint8_t* image);
  bool ImportPublic(const std::uint8_t* point);
  bool ExportPublic(std::uint8_t* out) const;
  bool ExportPrivate(std::uint8_t* out) const;
  void Reset();

  bool HasKey() const { return m_key != nullptr; }
  bool HasPrivate() const { return m_key != nullptr && m_hasPrivate; }
  evp_pkey_st* key() const { return m_key; }
  // Operation contexts built on first use and kept with the key (one thread at a time).
  evp_pkey_ctx_st* SignCtx() const;
  // A signing context of the caller's own, null for a public-only key; given back with
  // GiveSignCtx (kept for the next taker, freed with the key).
  evp_pkey_ctx_st* TakeSignCtx() const;
  void GiveSignCtx(evp_pkey_ctx_st* ctx) const;
  evp_pkey_ctx_st* VerifyCtx() const;
  evp_pkey_ctx_st* DeriveCtx() const;
  // A reusable holder for the peer points of DeriveRawSecret.
  evp_pkey_st* PeerHolder() const;

 private:
  void Adopt(evp_pkey_st* key, bool hasPrivate);
  evp_pkey_st* m_key = nullptr;
  bool m_hasPrivate = false;
  std::uint8_t m_point[kPointSize] = {};
  mutable evp_pkey_ctx_st* m_signCtx = nullptr;
  mutable evp_pkey_ctx_st* m_verifyCtx = nullptr;
  mutable evp_pkey_ctx_st* m_deriveCtx = nullptr;
  mutable std::mutex m_spareLock;  // guards m_spareSignCtx
  mutable std::vector<evp_pkey_ctx_st*> m_spareSignCtx;
  mutable evp_pkey_st* m_peer = nullptr;
};
}  // namespace detail

// P-256 key agreement (a hub's agreement key, ephemeral keys of a key exchange).
class EcdhP256 {
 public:
  EcdhP256() = default;
  EcdhP256(const EcdhP256&) = delete;
  EcdhP256& operator=(const EcdhP256&) = delete;

  bool Generate();
  // 96-byte image X || Y || d; refused when the point is off the curve or is not d times the base.
  bool ImportPrivate(const std::uint8_t* image);
  bool ImportPublic(const std::uint8_t* point);  // clears the private flag
  bool ExportPublic(std::uint8_t* out64) const;
  bool ExportPrivate(std::uint8_t* out96) const;
  // The X coordinate of d * peer, unhashed.
  bool DeriveRawSecret(const std::uint8_t* peerPoint, std::uint8_t* out32) const;

  bool HasKey() const { return m_key.HasKey(); }
  bool HasPrivate() const { return m_key.HasPrivate(); }

 private:
  detail::EcKey m_key;
};

// P-256 ECDSA over SHA-256 with raw r || s signatures (identity keys).
class EcdsaP256 {
 public:
  EcdsaP256() = default;
  EcdsaP256(const EcdsaP256&) = delete;
  EcdsaP256& operator=(const EcdsaP256&) = delete;

  bool Generate();
  bool ImportPrivate(const std::uint8_t* image);
  bool ImportPublic(const std::uint8_t* point);
  bool ExportPublic(std::uint8_t* out64) const;
  bool ExportPrivate(std::uint8_t* out96) const;
  // Signs SHA-256 of the whole message; callers pass the message, never a digest.
  bool Sign(const void* message, std::uint64_t length, std::uint8_t* sig64) const;
  bool Verify(const void* message, std::uint64_t length, const std::uint8_t* sig64) const;
  // Sign and Verify reuse one context of the key and are for one thread at a time; this form takes
  // a context of its own, so several threads may sign with one key at once.
  bool SignConcurrently(const void* message, std::uint64_t length, std::uint8_t* sig64) const;

  bool HasKey() const { return m_key.HasKey(); }
  bool HasPrivate() const { return m_key.HasPrivate(); }

 private:
  detail::EcKey m_key;
};

// AES-256-GCM. A sealed blob is nonce (12) || ciphertext || tag (16); every Encrypt draws a
// fresh random nonce.
class AesGcm {
 public:
  AesGcm() = default;
  ~AesGcm();
  AesGcm(const AesGcm&) = delete;
  AesGcm& operator=(const AesGcm&) = delete;

  bool SetKey(const std::uint8_t* key, std::size_t length);  // length must be 32
  bool Encrypt(const void* plain, std::size_t plainLength, const void* aad, std::uint32_t aadLength,
               std::uint8_t* out, std::size_t capacity, std::size_t* outLength = nullptr) const;
  // Any tag mismatch fails and leaves no plaintext in the output.
  bool Decrypt(const void* blob, std::size_t blobLength, const void* aad, std::uint32_t aadLength,
               std::uint8_t* out, std::size_t capacity, std::size_t* outLength = nullptr) const;

  bool HasKey() const { return m_enc != nullptr; }

 private:
  void Clear();
  bool NextNonce(std::uint8_t* out) const;
  // Nonces are drawn from the random source in batches (one draw per call costs as much as
  // sealing 10 KiB); a batch is never used twice and is dropped in a forked child.
  static constexpr std::size_t kNonceBatch = 32;
  evp_cipher_ctx_st* m_enc = nullptr;
  evp_cipher_ctx_st* m_dec = nullptr;
  mutable std::uint8_t m_nonces[kNonceBatch * kGcmNonceSize] = {};
  mutable std::size_t m_nonceNext = kNonceBatch;
  mutable std::uint64_t m_nonceGeneration = 0;
};

bool Sha256(const void* data, std::uint64_t length, std::uint8_t* out32);
bool HmacSha256(const void* key, std::uint32_t keyLength, const void* data, std::uint64_t length,
                std::uint8_t* out32);
// RFC 5869; a null or empty salt means 32 zero bytes; at most 8160 bytes of output.
bool HkdfSha256(const void* ikm, std::size_t ikmLength, const void* salt, std::size_t saltLength,
                const void* info, std::size_t infoLength, std::uint8_t* out, std::size_t outLength);
bool RandomBytes(void* buffer, std::uint32_t length);
// Examines every byte; no early exit.
bool ConstantTimeEqual(const void* a, const void* b, std::uint64_t length);
void SecureWipe(void* buffer, std::size_t length);

// Runs the primitives' known-answer and consistency checks; true when all pass. Prints nothing.
bool SelfTest();

// --- encodings shared by the token, revocation and sealing formats ---

void WriteU64BE(std::uint8_t* out8, std::uint64_t value);
std::uint64_t ReadU64BE(const std::uint8_t* in8);

// Appends a 2-byte big-endian length and the bytes. A datum longer than 65,535 bytes cannot be
// encoded without ambiguity: it is refused (false) and nothing is appended.
bool AppendField(std::vector<std::uint8_t>& out, const void* data, std::uint64_t length);

// Strict conversions: a lone surrogate, an overlong form, U+0000, a value above U+10FFFF or a
// truncated sequence fails. The wchar_t forms carry one code point per unit (wchar_t is UTF-32
// here); a UTF-16 surrogate pair stored in two wchar_t units is accepted as its code point.
bool Utf16ToUtf8(const char16_t* text, std::string& out);
bool Utf16ToUtf8(const wchar_t* text, std::string& out);
// Converts exactly the given bytes; writes a terminating zero, which must fit in the capacity.
bool Utf8ToUtf16(const void* bytes, std::size_t length, char16_t* out, std::size_t capacity);
bool Utf8ToUtf16(const void* bytes, std::size_t length, wchar_t* out, std::size_t capacity);

}  // namespace zypcng
