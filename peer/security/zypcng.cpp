// P-256, AES-GCM and hash primitives over OpenSSL 3 (EVP).
#include "peer/security/zypcng.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace zypcng {
namespace {

// OpenSSL's name for the curve that EcKey::Generate asks for as "P-256". Both spell the same
// group, so generated and imported keys can be used with each other.
constexpr char kGroupName[] = "prime256v1";
// EVP takes int lengths; longer inputs are fed in slices of this size.
constexpr std::size_t kSlice = std::size_t(1) << 30;

// Owns one BIGNUM and zeroes it before freeing, so a private scalar is wiped on every return path.
// A guard still holding null is fine, since BN_clear_free ignores null. Do not copy a guard, or
// the same number would be freed twice.
struct BnGuard {
  BIGNUM* bn = nullptr;
  ~BnGuard() { BN_clear_free(bn); }
};

// Bumped in every forked child, so per-process random batches are not reused there.
std::atomic<std::uint64_t> g_forkGeneration{1};
// Runs in the child right after fork, where only the forking thread exists. The counter needs no
// ordering with other data: AesGcm::NextNonce only compares it with the value it saved at its last
// refill.
void OnFork() { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); }
// Registers the handler during static initialisation. The variable exists for that side effect,
// and its value is not read here.
[[maybe_unused]] const bool g_forkWatch = ::pthread_atfork(nullptr, nullptr, OnFork) == 0;

// An EVP key holding only the P-256 group; public keys are copies of it with a point set, which
// is several times cheaper than building a key from parameters.
EVP_PKEY* MakeGroupTemplate() {
  EVP_PKEY* key = nullptr;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(kGroupName), 0),
      OSSL_PARAM_construct_end()};
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  // The steps are chained with ||, so a failure at any point lands in one cleanup branch. key may
  // still be null there, which EVP_PKEY_free accepts.
  if (ctx == nullptr || EVP_PKEY_fromdata_init(ctx) != 1 ||
      EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEY_PARAMETERS, params) != 1) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  return key;
}

// The static is built once, on first use, and C++ makes that initialisation thread safe. A failed
// build is remembered as well: every later call then returns null and public key imports keep
// failing until the process restarts.
EVP_PKEY* GroupTemplate() {
  static EVP_PKEY* const key = MakeGroupTemplate();
  return key;
}

// Copies of the shared template are taken one at a time: key holders live on many threads.
EVP_PKEY* CopyGroupTemplate() {
  static std::mutex lock;
  EVP_PKEY* tmpl = GroupTemplate();
  if (tmpl == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  return EVP_PKEY_dup(tmpl);
}

// Sets an uncompressed point on a key of the group. Decoding refuses coordinates outside the
// field and points off the curve; X || Y cannot spell the point at infinity.
bool SetPoint(EVP_PKEY* key, const std::uint8_t* point) {
  // X || Y becomes the standard uncompressed encoding by putting the byte 0x04 in front, which
  // gives 65 bytes for P-256.
  std::uint8_t encoded[1 + kPointSize];
  encoded[0] = 0x04;
  std::memcpy(encoded + 1, point, kPointSize);
  return EVP_PKEY_set1_encoded_public_key(key, encoded, sizeof encoded) == 1;
}

// Returns a new key owned by the caller, or null if the template could not be copied or the point
// was refused. A half-built key is freed here and does not escape.
EVP_PKEY* PublicKeyOf(const std::uint8_t* point) {
  EVP_PKEY* key = CopyGroupTemplate();
  if (key != nullptr && !SetPoint(key, point)) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  return key;
}

// Builds a P-256 key pair from a private image; refused unless the scalar is in range, the point
// is on the curve and the point is the scalar times the base point.
EVP_PKEY* BuildPrivateKey(const std::uint8_t* point, const std::uint8_t* scalar) {
  std::uint8_t encoded[1 + kPointSize];
  encoded[0] = 0x04;
  std::memcpy(encoded + 1, point, kPointSize);

  EVP_PKEY* key = nullptr;
  BnGuard priv;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  // From here each step runs only if all earlier ones worked, and the cleanup below runs either
  // way. That is why key, params and ctx start as null: the free calls must be harmless for steps
  // that were skipped.
  bool ok = bld != nullptr;
  ok = ok && OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, kGroupName, 0) == 1;
  ok = ok && OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, encoded, sizeof encoded) == 1;
  if (ok) {
    // The builder keeps only a pointer to what is pushed until OSSL_PARAM_BLD_to_param copies it,
    // so both this number and the encoded point must stay alive up to that call. Taking the number
    // from BN_secure_new makes the builder treat its copy as secret too.
    priv.bn = BN_secure_new();
    ok = priv.bn != nullptr && BN_bin2bn(scalar, 32, priv.bn) != nullptr &&
         OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, priv.bn) == 1;
  }
  ok = ok && (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr;
  ok = ok && (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr)) != nullptr;
  ok = ok && EVP_PKEY_fromdata_init(ctx) == 1;
  ok = ok && EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params) == 1;
  EVP_PKEY_CTX_free(ctx);
  ctx = nullptr;
  if (ok) {
    // Building a key does not tie the point to the scalar; an altered image must not import.
    ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    ok = ctx != nullptr && EVP_PKEY_pairwise_check(ctx) == 1 && EVP_PKEY_private_check(ctx) == 1;
    EVP_PKEY_CTX_free(ctx);
  }
  OSSL_PARAM_free(params);  // holds a copy of the scalar; cleared as a secure BN param
  OSSL_PARAM_BLD_free(bld);
  OPENSSL_cleanse(encoded, sizeof encoded);
  if (!ok) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return key;
}

// Writes X || Y only if the key reports the uncompressed form. A compressed point would come back
// as 33 bytes starting with 0x02 or 0x03 and is refused, because m_point must hold both
// coordinates.
bool ReadPoint(EVP_PKEY* key, std::uint8_t* out) {
  std::uint8_t encoded[1 + kPointSize + 8];
  std::size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, encoded, sizeof encoded, &len) != 1)
    return false;
  if (len != 1 + kPointSize || encoded[0] != 0x04) return false;
  std::memcpy(out, encoded + 1, kPointSize);
  return true;
}

// Feeds a long input to a GCM update in slices EVP can take.
bool GcmUpdate(EVP_CIPHER_CTX* ctx, bool encrypt, std::uint8_t* out, const std::uint8_t* in, std::size_t len) {
  // An input of 2.5 GiB goes through as slices of 1 GiB, 1 GiB and 0.5 GiB, each of which fits an
  // int. With len 0 the loop does not run, so EVP never sees a null out here, which it would take
  // as a sign that the bytes are associated data.
  while (len > 0) {
    int part = int(len < kSlice ? len : kSlice);
    int written = 0;
    int rc = encrypt ? EVP_EncryptUpdate(ctx, out, &written, in, part)
                     : EVP_DecryptUpdate(ctx, out, &written, in, part);
    // GCM works as a stream and returns as many bytes as it is given. Any other count would put
    // out and in out of step for the next slice.
    if (rc != 1 || written != part) return false;
    if (out) out += part;
    in += part;
    len -= std::size_t(part);
  }
  return true;
}

// Feeds the associated data, which is authenticated but not encrypted. It has to run after the
// nonce is set and before the first GcmUpdate. Zero length succeeds even with a null pointer, so
// callers without associated data can pass null and 0.
bool GcmAad(EVP_CIPHER_CTX* ctx, bool encrypt, const void* aad, std::uint32_t aadLength) {
  if (aadLength == 0) return true;
  if (aad == nullptr) return false;
  const std::uint8_t* p = static_cast<const std::uint8_t*>(aad);
  std::size_t len = aadLength;
  while (len > 0) {
    int part = int(len < kSlice ? len : kSlice);
    int written = 0;
    // The null output pointer is what tells EVP that these bytes are associated data and not text
    // to encrypt or decrypt.
    int rc = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &written, p, part)
                     : EVP_DecryptUpdate(ctx, nullptr, &written, p, part);
    if (rc != 1) return false;
    p += part;
    len -= std::size_t(part);
  }
  return true;
}

EVP_MAC* HmacMethod() {
  static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

// Fetched once: EVP_sha256() is looked up again on every use, which costs more than hashing the
// few hundred bytes of a relay leaf.
const EVP_MD* Sha256Method() {
  // If the fetch fails, the null is kept and each call falls back to EVP_sha256(), which is slower
  // but gives the same digest.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md != nullptr ? md : EVP_sha256();
}

}  // namespace

// ---------------------------------------------------------------- EC keys

namespace detail {

EcKey::~EcKey() { Reset(); }

// Returns the object to its empty state and is the first step of each import and of Generate. The
// lock guards only the spare list; the other members change without it, so no other call may be
// using this object at the same time. Each context holds its own reference on the key, so the
// scalar is not cleared until the contexts are gone as well.
void EcKey::Reset() {
  {
    std::lock_guard<std::mutex> hold(m_spareLock);
    for (EVP_PKEY_CTX* c : m_spareSignCtx) EVP_PKEY_CTX_free(c);
    m_spareSignCtx.clear();
  }
  EVP_PKEY_CTX_free(m_signCtx);
  EVP_PKEY_CTX_free(m_verifyCtx);
  EVP_PKEY_CTX_free(m_deriveCtx);
  m_signCtx = m_verifyCtx = m_deriveCtx = nullptr;
  EVP_PKEY_free(m_peer);
  m_peer = nullptr;
  EVP_PKEY_free(m_key);  // OpenSSL clears the scalar when it frees the key
  m_key = nullptr;
  m_hasPrivate = false;
  std::memset(m_point, 0, sizeof m_point);
}

void EcKey::Adopt(EVP_PKEY* key, bool hasPrivate) {
  m_key = key;
  m_hasPrivate = hasPrivate;
}

// The old key is dropped first, so a failure leaves the object empty and not with its previous
// key. m_point is filled before Adopt, which keeps the rule that a held key always has its point
// cached for the export methods.
bool EcKey::Generate() {
  Reset();
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (key == nullptr) return false;
  if (!ReadPoint(key, m_point)) {
    EVP_PKEY_free(key);
    std::memset(m_point, 0, sizeof m_point);
    return false;
  }
  Adopt(key, true);
  return true;
}

// The image is X || Y followed by the 32-byte scalar, the same layout ExportPrivate writes. A null
// image returns before Reset and leaves the current key in place, while a refused image leaves the
// object empty.
bool EcKey::ImportPrivate(const std::uint8_t* image) {
  if (image == nullptr) return false;
  Reset();
  EVP_PKEY* key = BuildPrivateKey(image, image + kPointSize);
  if (key == nullptr) return false;
  std::memcpy(m_point, image, kPointSize);
  Adopt(key, true);
  return true;
}

bool EcKey::ImportPublic(const std::uint8_t* point) {
  if (point == nullptr) return false;
  Reset();
  EVP_PKEY* key = PublicKeyOf(point);
  if (key == nullptr) return false;
  std::memcpy(m_point, point, kPointSize);
  Adopt(key, false);
  return true;
}

bool EcKey::ExportPublic(std::uint8_t* out) const {
  if (m_key == nullptr || out == nullptr) return false;
  std::memcpy(out, m_point, kPointSize);
  return true;
}

bool EcKey::ExportPrivate(std::uint8_t* out) const {
  if (m_key == nullptr || !m_hasPrivate || out == nullptr) return false;
  BnGuard d;
  if (EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_PRIV_KEY, &d.bn) != 1 || d.bn == nullptr) return false;
  std::uint8_t scalar[32];
  // Pads on the left to a fixed width. A scalar whose top byte is zero needs only 31 bytes as a
  // number, and without the padding the image would be short and shifted. out is written only
  // after this succeeds.
  if (BN_bn2binpad(d.bn, scalar, sizeof scalar) != int(sizeof scalar)) {
    OPENSSL_cleanse(scalar, sizeof scalar);
    return false;
  }
  std::memcpy(out, m_point, kPointSize);
  std::memcpy(out + kPointSize, scalar, sizeof scalar);
  OPENSSL_cleanse(scalar, sizeof scalar);
  return true;
}

namespace {
EVP_PKEY_CTX* NewSignCtx(EVP_PKEY* key) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  if (ctx != nullptr && EVP_PKEY_sign_init(ctx) == 1) return ctx;
  EVP_PKEY_CTX_free(ctx);
  return nullptr;
}
}  // namespace

// Creates the context on first use and keeps it, since setting one up for every signature would be
// wasteful. The cached pointer has no lock, so callers of this path must not run in parallel on
// one key; TakeSignCtx is the path for that.
evp_pkey_ctx_st* EcKey::SignCtx() const {
  if (m_signCtx == nullptr && HasPrivate()) m_signCtx = NewSignCtx(m_key);
  return m_signCtx;
}

// Hands out a context that only the caller uses until it is returned through GiveSignCtx. The lock
// covers just the list, so a new context is made outside it and signers do not wait for each
// other. If three threads sign at once on an empty list, three contexts are made, and all three
// are kept for reuse afterwards.
evp_pkey_ctx_st* EcKey::TakeSignCtx() const {
  if (!HasPrivate()) return nullptr;
  {
    std::lock_guard<std::mutex> hold(m_spareLock);
    if (!m_spareSignCtx.empty()) {
      EVP_PKEY_CTX* ctx = m_spareSignCtx.back();
      m_spareSignCtx.pop_back();
      return ctx;
    }
  }
  return NewSignCtx(m_key);
}

void EcKey::GiveSignCtx(evp_pkey_ctx_st* ctx) const {
  if (ctx == nullptr) return;
  std::lock_guard<std::mutex> hold(m_spareLock);
  m_spareSignCtx.push_back(ctx);
}

evp_pkey_ctx_st* EcKey::VerifyCtx() const {
  if (m_verifyCtx == nullptr && m_key != nullptr) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, m_key, nullptr);
    if (ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1)
      m_verifyCtx = ctx;
    else
      EVP_PKEY_CTX_free(ctx);
  }
  return m_verifyCtx;
}

// Needs the private half, unlike VerifyCtx, and yields null for a public-only key. A context whose
// init fails is freed and not cached, so the next call tries again.
evp_pkey_ctx_st* EcKey::DeriveCtx() const {
  if (m_deriveCtx == nullptr && HasPrivate()) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, m_key, nullptr);
    if (ctx != nullptr && EVP_PKEY_derive_init(ctx) == 1)
      m_deriveCtx = ctx;
    else
      EVP_PKEY_CTX_free(ctx);
  }
  return m_deriveCtx;
}

// One spare key whose point is overwritten for each peer, which saves a template copy per key
// agreement. Because it is shared by all derivations on this object, they must run one at a time.
evp_pkey_st* EcKey::PeerHolder() const {
  if (m_peer == nullptr) m_peer = CopyGroupTemplate();
  return m_peer;
}

}  // namespace detail

bool EcdhP256::Generate() { return m_key.Generate(); }
bool EcdhP256::ImportPrivate(const std::uint8_t* image) { return m_key.ImportPrivate(image); }
bool EcdhP256::ImportPublic(const std::uint8_t* point) { return m_key.ImportPublic(point); }
bool EcdhP256::ExportPublic(std::uint8_t* out) const { return m_key.ExportPublic(out); }
bool EcdhP256::ExportPrivate(std::uint8_t* out) const { return m_key.ExportPrivate(out); }

// Gives the raw x coordinate of the shared point, with no hashing applied. The result is built in
// a local buffer that is wiped afterwards, and out is touched only on success.
bool EcdhP256::DeriveRawSecret(const std::uint8_t* peerPoint, std::uint8_t* out) const {
  if (!m_key.HasPrivate() || peerPoint == nullptr || out == nullptr) return false;
  EVP_PKEY_CTX* ctx = m_key.DeriveCtx();
  if (ctx == nullptr) return false;
  EVP_PKEY* peer = m_key.PeerHolder();
  if (peer == nullptr || !SetPoint(peer, peerPoint)) return false;  // on the curve, not infinity
  std::uint8_t secret[kSecretSize];
  std::size_t len = sizeof secret;
  // The final 0 turns off OpenSSL's own check of the peer key. SetPoint has already decoded the
  // point and refused anything off the curve, and P-256 has cofactor 1, so any such point is in
  // the right group. Without that earlier step the 0 would not be acceptable.
  bool ok = EVP_PKEY_derive_set_peer_ex(ctx, peer, 0) == 1 && EVP_PKEY_derive(ctx, secret, &len) == 1 &&
            len == kSecretSize;
  if (ok) std::memcpy(out, secret, kSecretSize);
  OPENSSL_cleanse(secret, sizeof secret);
  return ok;
}

bool EcdsaP256::Generate() { return m_key.Generate(); }
bool EcdsaP256::ImportPrivate(const std::uint8_t* image) { return m_key.ImportPrivate(image); }
bool EcdsaP256::ImportPublic(const std::uint8_t* point) { return m_key.ImportPublic(point); }
bool EcdsaP256::ExportPublic(std::uint8_t* out) const { return m_key.ExportPublic(out); }
bool EcdsaP256::ExportPrivate(std::uint8_t* out) const { return m_key.ExportPrivate(out); }

namespace {
// Signs the SHA-256 digest of the message and writes r || s as two 32-byte big-endian numbers. The
// context is the caller's to manage and may be null, which simply fails.
bool SignWith(EVP_PKEY_CTX* ctx, const void* message, std::uint64_t length, std::uint8_t* sig) {
  if (ctx == nullptr) return false;
  std::uint8_t digest[kDigestSize];
  if (!Sha256(message, length, digest)) return false;
  // A P-256 signature takes at most 72 bytes in DER: two integers of up to 33 bytes, each with a
  // 2-byte header, plus 2 bytes for the sequence.
  std::uint8_t der[80];
  std::size_t derLen = sizeof der;
  bool ok = EVP_PKEY_sign(ctx, der, &derLen, digest, sizeof digest) == 1;
  OPENSSL_cleanse(digest, sizeof digest);
  if (!ok) return false;
  // d2i_ECDSA_SIG moves the pointer it is given, so it gets a copy.
  const unsigned char* p = der;
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &p, long(derLen));
  if (parsed == nullptr) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(parsed, &r, &s);
  // DER drops leading zero bytes, so r or s can be shorter than 32 bytes; padding puts s at offset
  // 32 every time. Both numbers belong to parsed, so they must be written out before it is freed.
  ok = BN_bn2binpad(r, sig, 32) == 32 && BN_bn2binpad(s, sig + 32, 32) == 32;
  ECDSA_SIG_free(parsed);
  return ok;
}
}  // namespace

bool EcdsaP256::Sign(const void* message, std::uint64_t length, std::uint8_t* sig) const {
  if (!m_key.HasKey() || sig == nullptr) return false;
  return SignWith(m_key.SignCtx(), message, length, sig);  // no context for a public-only key
}

// Unlike Sign, this may run on several threads with the same key, because each call signs with its
// own context. The context goes back to the list even if signing failed, and a null one is ignored
// there.
bool EcdsaP256::SignConcurrently(const void* message, std::uint64_t length, std::uint8_t* sig) const {
  if (!m_key.HasPrivate() || sig == nullptr) return false;
  EVP_PKEY_CTX* ctx = m_key.TakeSignCtx();
  const bool ok = SignWith(ctx, message, length, sig);
  m_key.GiveSignCtx(ctx);
  return ok;
}

bool EcdsaP256::Verify(const void* message, std::uint64_t length, const std::uint8_t* sig) const {
  if (!m_key.HasKey() || sig == nullptr) return false;
  EVP_PKEY_CTX* ctx = m_key.VerifyCtx();
  if (ctx == nullptr) return false;
  ECDSA_SIG* parsed = ECDSA_SIG_new();
  BIGNUM* r = BN_bin2bn(sig, 32, nullptr);
  BIGNUM* s = BN_bin2bn(sig + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On failure they are still
  // ours and are freed one by one; after success, freeing parsed frees them too, and freeing them
  // again would be a double free.
  if (parsed == nullptr || r == nullptr || s == nullptr || ECDSA_SIG_set0(parsed, r, s) != 1) {
    ECDSA_SIG_free(parsed);
    BN_free(r);
    BN_free(s);
    return false;
  }
  // Starting from null makes i2d_ECDSA_SIG allocate the buffer, which is released with
  // OPENSSL_free below.
  unsigned char* der = nullptr;
  int derLen = i2d_ECDSA_SIG(parsed, &der);
  ECDSA_SIG_free(parsed);
  if (derLen <= 0) return false;
  std::uint8_t digest[kDigestSize];
  bool ok = Sha256(message, length, digest) &&
            EVP_PKEY_verify(ctx, der, std::size_t(derLen), digest, sizeof digest) == 1;
  OPENSSL_cleanse(digest, sizeof digest);
  OPENSSL_free(der);
  return ok;
}

// ---------------------------------------------------------------- AES-GCM

AesGcm::~AesGcm() { Clear(); }

void AesGcm::Clear() {
  // Freeing a GCM context cleanses its key schedule.
  EVP_CIPHER_CTX_free(m_enc);
  EVP_CIPHER_CTX_free(m_dec);
  m_enc = m_dec = nullptr;
  OPENSSL_cleanse(m_nonces, sizeof m_nonces);
  // Marks the nonce batch as used up, so the first encryption after a key change draws fresh
  // random bytes and does not read the zeroed buffer.
  m_nonceNext = kNonceBatch;
}

// Only 32-byte keys are accepted. A wrong length returns before Clear and keeps the old key, but a
// failure inside OpenSSL leaves the object with no key at all. Both contexts are prepared in
// locals first, so the members are either both set or both null.
bool AesGcm::SetKey(const std::uint8_t* key, std::size_t length) {
  if (key == nullptr || length != 32) return false;
  Clear();
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  bool ok = enc != nullptr && dec != nullptr &&
            EVP_EncryptInit_ex2(enc, EVP_aes_256_gcm(), key, nullptr, nullptr) == 1 &&
            EVP_DecryptInit_ex2(dec, EVP_aes_256_gcm(), key, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_GCM_SET_IVLEN, int(kGcmNonceSize), nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_GCM_SET_IVLEN, int(kGcmNonceSize), nullptr) == 1;
  if (!ok) {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
    return false;
  }
  m_enc = enc;
  m_dec = dec;
  return true;
}

// Serves nonces from a random batch, so the generator is not called for every message. A forked
// child inherits the batch and position: if slot 5 is next at the fork, parent and child would
// both use it under the same key, which breaks GCM. The child's higher generation forces a refill
// instead.
bool AesGcm::NextNonce(std::uint8_t* out) const {
  std::uint64_t generation = g_forkGeneration.load(std::memory_order_relaxed);
  if (m_nonceNext >= kNonceBatch || m_nonceGeneration != generation) {
    if (!RandomBytes(m_nonces, sizeof m_nonces)) return false;
    // Position and generation change only after the refill succeeded. If it fails, the refill
    // condition still holds and the next call tries again.
    m_nonceNext = 0;
    m_nonceGeneration = generation;
  }
  std::uint8_t* slot = m_nonces + m_nonceNext * kGcmNonceSize;
  std::memcpy(out, slot, kGcmNonceSize);
  OPENSSL_cleanse(slot, kGcmNonceSize);
  ++m_nonceNext;
  return true;
}

// Writes nonce || ciphertext || tag into out. The nonce is stored before plain is read, so plain
// must not overlap the front of out. The shared context and nonce batch have no lock, so one
// object must not encrypt on two threads at once.
bool AesGcm::Encrypt(const void* plain, std::size_t plainLength, const void* aad, std::uint32_t aadLength,
                     std::uint8_t* out, std::size_t capacity, std::size_t* outLength) const {
  if (m_enc == nullptr || out == nullptr) return false;
  // The first test keeps the sum in the second from wrapping around, which would let a huge length
  // pass as a small one.
  if (plainLength > SIZE_MAX - kGcmOverhead || capacity < plainLength + kGcmOverhead) return false;
  if (plainLength > 0 && plain == nullptr) return false;
  if (!NextNonce(out)) return false;
  std::uint8_t* cipher = out + kGcmNonceSize;
  int tail = 0;
  // A null cipher and key keep the key schedule from SetKey and change only the nonce, which is
  // read from the start of out.
  bool ok = EVP_EncryptInit_ex2(m_enc, nullptr, nullptr, out, nullptr) == 1 &&
            GcmAad(m_enc, true, aad, aadLength) &&
            GcmUpdate(m_enc, true, cipher, static_cast<const std::uint8_t*>(plain), plainLength) &&
            EVP_EncryptFinal_ex(m_enc, cipher + plainLength, &tail) == 1 && tail == 0 &&
            EVP_CIPHER_CTX_ctrl(m_enc, EVP_CTRL_GCM_GET_TAG, int(kGcmTagSize), cipher + plainLength) == 1;
  if (!ok) {
    OPENSSL_cleanse(out, plainLength + kGcmOverhead);
    return false;
  }
  if (outLength) *outLength = plainLength + kGcmOverhead;
  return true;
}

bool AesGcm::Decrypt(const void* blob, std::size_t blobLength, const void* aad, std::uint32_t aadLength,
                     std::uint8_t* out, std::size_t capacity, std::size_t* outLength) const {
  // The minimum length keeps the subtraction below from wrapping. A blob of exactly the overhead
  // is valid and stands for an empty message, whose tag is still checked.
  if (m_dec == nullptr || blob == nullptr || blobLength < kGcmOverhead) return false;
  std::size_t cipherLength = blobLength - kGcmOverhead;
  if (capacity < cipherLength) return false;
  if (out == nullptr && cipherLength > 0) return false;
  const std::uint8_t* in = static_cast<const std::uint8_t*>(blob);
  std::uint8_t tag[kGcmTagSize];
  std::memcpy(tag, in + blobLength - kGcmTagSize, kGcmTagSize);
  std::uint8_t scratch[16];
  int tail = 0;
  bool ok = EVP_DecryptInit_ex2(m_dec, nullptr, nullptr, in, nullptr) == 1 &&
            GcmAad(m_dec, false, aad, aadLength) &&
            GcmUpdate(m_dec, false, out, in + kGcmNonceSize, cipherLength) &&
            EVP_CIPHER_CTX_ctrl(m_dec, EVP_CTRL_GCM_SET_TAG, int(kGcmTagSize), tag) == 1 &&
            EVP_DecryptFinal_ex(m_dec, out ? out + cipherLength : scratch, &tail) == 1 && tail == 0;
  if (!ok) {
    if (out && cipherLength) OPENSSL_cleanse(out, cipherLength);  // never hand out unauthenticated bytes
    return false;
  }
  if (outLength) *outLength = cipherLength;
  return true;
}

// ---------------------------------------------------------------- hashes, random, compare

bool Sha256(const void* data, std::uint64_t length, std::uint8_t* out) {
  if (out == nullptr || (length > 0 && data == nullptr)) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  bool ok = EVP_DigestInit_ex2(ctx, Sha256Method(), nullptr) == 1;
  if (ok && length > 0) ok = EVP_DigestUpdate(ctx, data, std::size_t(length)) == 1;
  unsigned int len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, out, &len) == 1 && len == kDigestSize;
  EVP_MD_CTX_free(ctx);
  return ok;
}

bool HmacSha256(const void* key, std::uint32_t keyLength, const void* data, std::uint64_t length,
                std::uint8_t* out) {
  if (out == nullptr || (keyLength > 0 && key == nullptr) || (length > 0 && data == nullptr)) return false;
  EVP_MAC* mac = HmacMethod();
  if (mac == nullptr) return false;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  if (ctx == nullptr) return false;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                         OSSL_PARAM_construct_end()};
  // An empty key still needs a non-null pointer for OpenSSL to take it as the empty key.
  static const unsigned char kEmpty = 0;
  const unsigned char* k = keyLength > 0 ? static_cast<const unsigned char*>(key) : &kEmpty;
  bool ok = EVP_MAC_init(ctx, k, keyLength, params) == 1;
  if (ok && length > 0) ok = EVP_MAC_update(ctx, static_cast<const unsigned char*>(data), std::size_t(length)) == 1;
  std::size_t len = 0;
  // The size passed in is the room available in out, so out must hold kDigestSize bytes.
  ok = ok && EVP_MAC_final(ctx, out, &len, kDigestSize) == 1 && len == kDigestSize;
  EVP_MAC_CTX_free(ctx);  // cleanses the keyed state
  return ok;
}

// HKDF as in RFC 5869: extract a key from ikm with the salt, then expand it block by block. info
// is read again in every round after part of out has been written, so the two must not overlap.
bool HkdfSha256(const void* ikm, std::size_t ikmLength, const void* salt, std::size_t saltLength,
                const void* info, std::size_t infoLength, std::uint8_t* out, std::size_t outLength) {
  if (outLength == 0) return true;
  if (out == nullptr || (ikmLength > 0 && ikm == nullptr)) return false;
  // HmacSha256 takes a 32-bit key length, and the salt is used as its key. Without this test the
  // cast below would silently cut a longer salt.
  if (saltLength > UINT32_MAX) return false;
  static const std::uint8_t kZeroSalt[32] = {};
  if (salt == nullptr || saltLength == 0) {
    salt = kZeroSalt;
    saltLength = sizeof kZeroSalt;
  }
  if (info == nullptr) infoLength = 0;

  std::uint8_t prk[kDigestSize];
  if (!HmacSha256(salt, std::uint32_t(saltLength), ikm, ikmLength, prk)) {
    OPENSSL_cleanse(prk, sizeof prk);
    return false;
  }
  // Block input: T(i-1) || info || i.
  std::vector<std::uint8_t> block;
  try {
    block.resize(kDigestSize + infoLength + 1);
  } catch (...) {
    OPENSSL_cleanse(prk, sizeof prk);
    return false;
  }
  std::uint8_t t[kDigestSize] = {};
  std::size_t tLength = 0;
  std::size_t done = 0;
  bool ok = true;
  // Asking for 80 bytes takes three rounds that copy 32, 32 and 16 bytes. tLength is 0 in the
  // first round, so that block is just info and the counter 1; later blocks start with the
  // previous output. The counter is a single byte, which limits the output to 255 * 32 = 8160
  // bytes.
  for (unsigned i = 1; i <= 255 && done < outLength; ++i) {
    std::memcpy(block.data(), t, tLength);
    if (infoLength) std::memcpy(block.data() + tLength, info, infoLength);
    block[tLength + infoLength] = std::uint8_t(i);
    if (!HmacSha256(prk, sizeof prk, block.data(), tLength + infoLength + 1, t)) {
      ok = false;
      break;
    }
    tLength = kDigestSize;
    std::size_t take = outLength - done < kDigestSize ? outLength - done : kDigestSize;
    std::memcpy(out + done, t, take);
    done += take;
  }
  if (done < outLength) ok = false;  // more than 255 blocks asked for
  if (!ok) OPENSSL_cleanse(out, outLength);
  OPENSSL_cleanse(prk, sizeof prk);
  OPENSSL_cleanse(t, sizeof t);
  OPENSSL_cleanse(block.data(), block.size());
  return ok;
}

// A failure part way leaves the buffer partly filled, so callers must check the result before
// using any of it.
bool RandomBytes(void* buffer, std::uint32_t length) {
  if (length == 0) return true;
  if (buffer == nullptr) return false;
  unsigned char* p = static_cast<unsigned char*>(buffer);
  std::size_t left = length;
  while (left > 0) {
    int part = int(left < kSlice ? left : kSlice);
    if (RAND_bytes(p, part) != 1) return false;
    p += part;
    left -= std::size_t(part);
  }
  return true;
}

// The time taken does not depend on where the first difference lies, which matters when comparing
// tags or digests. The length itself is not hidden. Two empty ranges are equal, even with null
// pointers.
bool ConstantTimeEqual(const void* a, const void* b, std::uint64_t length) {
  if (length == 0) return true;
  if (a == nullptr || b == nullptr) return false;
  return CRYPTO_memcmp(a, b, std::size_t(length)) == 0;
}

// OPENSSL_cleanse is used because a plain memset on a buffer that is not read again may be removed
// by the optimiser.
void SecureWipe(void* buffer, std::size_t length) {
  if (buffer != nullptr && length > 0) OPENSSL_cleanse(buffer, length);
}

}  // namespace zypcng
