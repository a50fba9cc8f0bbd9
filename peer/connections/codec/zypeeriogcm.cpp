/*
 * Seals and opens frames with AES-256-GCM, using a separate key for each direction, both derived
 * from the one installed key. A sealed frame is a 12-byte nonce, ciphertext as long as the clear
 * text, and a 16-byte tag. The nonce is a counter that the receiver checks against its own, so
 * frames must be opened in the order they were sealed. SetKey must come before Encrypt and
 * Decrypt, and the two ends must pass opposite roles.
 */
#include "peer/connections/codec/zypeeriogcm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "halvex/event.h"
#include "peer/security/zypcng.h"

namespace {

// Direction labels of the per-direction frame keys (fixed ASCII, identical in every hub).
constexpr char kLabelI2R[] = "ZypFrameKeyI2R";  // request side to answering side
constexpr char kLabelR2I[] = "ZypFrameKeyR2I";
static_assert(sizeof(kLabelI2R) - 1 >= 9 && sizeof(kLabelI2R) - 1 <= 15);

// Four zero bytes, then the counter in little-endian order: 0x0102 gives 0 0 0 0 2 1 0 0 0 0 0 0.
// Distinct counters give distinct nonces, which GCM requires under one key.
void MakeNonce(std::uint64_t counter, std::uint8_t* out12) {
  std::memset(out12, 0, 4);
  for (int i = 0; i < 8; ++i) out12[4 + i] = std::uint8_t(counter >> (8 * i));
}

// On failure *ctx may still hold a context; SetKey's Clear frees it.
bool KeyContext(evp_cipher_ctx_st** ctx, bool encrypt, const std::uint8_t* key) {
  *ctx = EVP_CIPHER_CTX_new();
  if (*ctx == nullptr) return false;
  return encrypt ? EVP_EncryptInit_ex2(*ctx, EVP_aes_256_gcm(), key, nullptr, nullptr) == 1
                 : EVP_DecryptInit_ex2(*ctx, EVP_aes_256_gcm(), key, nullptr, nullptr) == 1;
}

}  // namespace

ZypeerioGcm::ZypeerioGcm(std::uint64_t counterLimit) : m_limit(counterLimit) {}

ZypeerioGcm::~ZypeerioGcm() { Clear(); }

void ZypeerioGcm::Clear() {
  // Freeing a context cleanses its key schedule.
  EVP_CIPHER_CTX_free(m_enc);
  EVP_CIPHER_CTX_free(m_dec);
  m_enc = m_dec = nullptr;
  // The counters may restart only because the keys go with them. Installing the same key again
  // would repeat nonces, so each installation needs a fresh key.
  m_sendCounter = m_recvCounter = 0;
  m_keyed = false;
}

// The old key is dropped first, so a call that throws leaves the cipher unkeyed rather than on its
// former key.
void ZypeerioGcm::SetKey(const std::uint8_t* key, int length, int role, int /*reserved*/) {
  Clear();
  if (key == nullptr || length != kKeySize) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerioGcm::SetKey")
        ->Message(L"AES-256-GCM requires a %u byte key, got %d", unsigned(kKeySize), length)
        ->Throw();
  }
  std::uint8_t keys[2 * kKeySize];
  // The labels go in without their terminating null. Both ends derive the same two keys, and the
  // role picks which one sends: nonzero sends with the first and receives with the second, zero
  // the reverse.
  bool ok = zypcng::HkdfSha256(key, kKeySize, nullptr, 0, kLabelI2R, sizeof(kLabelI2R) - 1, keys, kKeySize) &&
            zypcng::HkdfSha256(key, kKeySize, nullptr, 0, kLabelR2I, sizeof(kLabelR2I) - 1, keys + kKeySize,
                               kKeySize);
  const std::uint8_t* sendKey = role ? keys : keys + kKeySize;
  const std::uint8_t* recvKey = role ? keys + kKeySize : keys;
  ok = ok && KeyContext(&m_enc, true, sendKey) && KeyContext(&m_dec, false, recvKey);
  // The contexts have set up their own key schedules by now, so the stack copy is wiped on success
  // and failure alike.
  OPENSSL_cleanse(keys, sizeof(keys));
  if (!ok) {
    Clear();
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerioGcm::SetKey")
        ->Message(L"AES-256-GCM key installation failed")
        ->Throw();
  }
  m_keyed = true;
}

int ZypeerioGcm::Encrypt(const void* in, void* out, std::int64_t n, const void* aad, int aadLength) {
  // The upper bound keeps the sealed size within a signed 32-bit integer, as the cipher calls take
  // int lengths.
  if (!m_keyed || out == nullptr || n < 0 || n > 0x7FFFFFFF - kOverhead || (n > 0 && in == nullptr)) return 0;
  if (aadLength < 0 || (aadLength > 0 && aad == nullptr)) return 0;
  if (m_sendCounter >= m_limit) return 0;  // never reuse a nonce: the link must be keyed again
  auto* o = static_cast<std::uint8_t*>(out);
  MakeNonce(m_sendCounter, o);
  std::uint8_t* c = o + 12;
  int len = 0, tail = 0;
  // Passing only the nonce keeps the key already set in the context. The additional data is
  // authenticated but not written to the output, so the receiver must supply the same bytes.
  bool ok = EVP_EncryptInit_ex2(m_enc, nullptr, nullptr, o, nullptr) == 1 &&
            (aadLength == 0 ||
             EVP_EncryptUpdate(m_enc, nullptr, &len, static_cast<const std::uint8_t*>(aad), aadLength) == 1) &&
            (n == 0 || EVP_EncryptUpdate(m_enc, c, &len, static_cast<const std::uint8_t*>(in), int(n)) == 1) &&
            EVP_EncryptFinal_ex(m_enc, c + n, &tail) == 1 && tail == 0 &&
            EVP_CIPHER_CTX_ctrl(m_enc, EVP_CTRL_GCM_GET_TAG, 16, c + n) == 1;
  if (!ok) {
    // The counter has not moved, so the next call uses this nonce again; wiping the output keeps
    // two results under one nonce from existing.
    OPENSSL_cleanse(o, std::size_t(n) + kOverhead);
    return 0;
  }
  ++m_sendCounter;
  return 1;
}

int ZypeerioGcm::Decrypt(const void* in, std::int64_t n, void* out, const void* aad, int aadLength) {
  // A frame must carry at least one clear byte: 28 bytes are refused, 29 open to one.
  if (!m_keyed || in == nullptr || out == nullptr || n <= kOverhead || n > 0x7FFFFFFF) return 0;
  if (aadLength < 0 || (aadLength > 0 && aad == nullptr)) return 0;
  if (m_recvCounter >= m_limit) return 0;
  const auto* i = static_cast<const std::uint8_t*>(in);
  std::uint8_t expected[12];
  MakeNonce(m_recvCounter, expected);
  if (std::memcmp(expected, i, 12) != 0) return 0;  // replayed, reordered, dropped before or forged
  std::int64_t clear = n - kOverhead;
  auto* o = static_cast<std::uint8_t*>(out);
  std::uint8_t tag[16];
  // Copied because the control call takes a non-const pointer and the input is const.
  std::memcpy(tag, i + n - 16, 16);
  int len = 0, tail = 0;
  // Clear bytes reach the output before the final call checks the tag, so the caller may use them
  // only when the result is 1.
  bool ok = EVP_DecryptInit_ex2(m_dec, nullptr, nullptr, i, nullptr) == 1 &&
            (aadLength == 0 ||
             EVP_DecryptUpdate(m_dec, nullptr, &len, static_cast<const std::uint8_t*>(aad), aadLength) == 1) &&
            EVP_DecryptUpdate(m_dec, o, &len, i + 12, int(clear)) == 1 &&
            EVP_CIPHER_CTX_ctrl(m_dec, EVP_CTRL_GCM_SET_TAG, 16, tag) == 1 &&
            EVP_DecryptFinal_ex(m_dec, o + clear, &tail) == 1 && tail == 0;
  if (!ok) {
    OPENSSL_cleanse(o, std::size_t(clear));  // never hand out unauthenticated bytes
    return 0;
  }
  // Advanced only on success, so a refused frame does not stop the expected one from opening
  // afterwards.
  ++m_recvCounter;
  return 1;
}

// Uses fixed inputs and returns false at the first check that fails.
bool GcmCryptoSelfTest() {
  std::uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = std::uint8_t(0x3C + 7 * i);
  const char text[29] = "frame cipher self-test text.";  // 28 bytes
  const std::uint8_t head[8] = {0x40, 0, 0, 0xA4, 0xBF, 0xFF, 0xFF, 0x5B};
  try {
    ZypeerioGcm a, b;
    if (a.SealedSize(0) != 28 || a.SealedSize(10) != 38 || a.OpenedSize(38) != 10 || a.OpenedSize(28) != 0 ||
        a.OpenedSize(27) != 0 || a.OpenedSize(0) != 0 || a.IsKeyed())
      return false;
    // 56 bytes hold the 28 bytes of text and 28 of overhead.
    std::uint8_t sealed[56], sealed2[56], open[28];
    std::uint8_t big[64] = {};
    if (a.Encrypt("abc", sealed, 3, nullptr, 0) || a.Decrypt(big, 64, open, nullptr, 0)) return false;
    a.SetKey(key, 32, 1, 0);
    b.SetKey(key, 32, 0, 0);
    if (!a.IsKeyed() || !b.IsKeyed()) return false;
    if (!a.Encrypt(text, sealed, 28, head, 8) || std::memcmp(sealed + 12, text, 28) == 0) return false;
    // The same text sealed again must differ, as the counter has moved from 0 to 1.
    if (!a.Encrypt(text, sealed2, 28, head, 8) || std::memcmp(sealed, sealed2, 56) == 0) return false;
    // Tampering with nonce, ciphertext, tag or head, a short frame and the sender's own frame fail.
    for (int pos : {0, 12, 55}) {
      sealed[pos] ^= 1;
      bool opened = b.Decrypt(sealed, 56, open, head, 8);
      sealed[pos] ^= 1;
      if (opened) return false;
    }
    std::uint8_t badHead[8];
    std::memcpy(badHead, head, 8);
    badHead[3] ^= 1;
    if (b.Decrypt(sealed, 56, open, badHead, 8) || b.Decrypt(sealed, 55, open, head, 8)) return false;
    // The nonce matches here, since this side also expects counter 0; only the separate direction
    // key makes it fail.
    if (a.Decrypt(sealed, 56, open, head, 8)) return false;  // reflected
    // Out of order, then in order.
    if (b.Decrypt(sealed2, 56, open, head, 8)) return false;
    if (!b.Decrypt(sealed, 56, open, head, 8) || std::memcmp(open, text, 28) != 0) return false;
    if (b.Decrypt(sealed, 56, open, head, 8)) return false;  // replayed
    if (!b.Decrypt(sealed2, 56, open, head, 8) || std::memcmp(open, text, 28) != 0) return false;
    // A different key does not open.
    ZypeerioGcm a2, c;
    // Both new ciphers start at counter 0, so the nonce check passes and the refusal comes from
    // the key alone.
    a2.SetKey(key, 32, 1, 0);
    key[0] = std::uint8_t(~key[0]);
    c.SetKey(key, 32, 0, 0);
    if (!a2.Encrypt(text, sealed, 28, head, 8) || c.Decrypt(sealed, 56, open, head, 8)) return false;
    return true;
  } catch (Zypevent* e) {
    e->Cancel(false);
    return false;
  }
}
