// Frame cipher of the peer link: the interface the codec consults and its AES-256-GCM form.
//
// A sealed payload of n clear bytes is n + 28 bytes: 12-byte nonce, ciphertext, 16-byte tag.
// The session key agreed by the key exchange is never used directly: each direction gets its own
// key (HKDF-SHA-256 with a direction label), so a frame sent back to its sender does not open.
// The nonce is 4 zero bytes then a 64-bit little-endian counter per direction; the receiver
// requires exactly the next counter, so a replayed, reordered or dropped frame does not open, and
// a refused frame does not advance it. The frame head is bound as associated data. A direction
// whose counter reaches its limit refuses to seal or open: the link must be dropped and keyed
// again before a nonce could repeat.
#pragma once
#include <cstdint>

struct evp_cipher_ctx_st;

class ZypeerioCrypto {
 public:
  virtual ~ZypeerioCrypto() = default;
  // key, length, role (1: this side sent the key-exchange request), reserved.
  virtual void SetKey(const std::uint8_t* key, int length, int role, int reserved) = 0;
  virtual void SetBlockSize(int size) = 0;
  // Non-zero on success. aad: the frame head the payload travels under (may be null with length 0).
  virtual int Encrypt(const void* in, void* out, std::int64_t n, const void* aad, int aadLength) = 0;
  virtual int Decrypt(const void* in, std::int64_t n, void* out, const void* aad, int aadLength) = 0;
  virtual std::uint32_t GetOptions() = 0;
  virtual std::int64_t SealedSize(std::int64_t n) { return n; }
  virtual std::int64_t OpenedSize(std::int64_t n) { return n; }
};

class ZypeerioGcm : public ZypeerioCrypto {
 public:
  static constexpr int kKeySize = 32;
  static constexpr int kOverhead = 28;
  static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

  // counterLimit: frames per direction before the cipher refuses (the default never wraps).
  explicit ZypeerioGcm(std::uint64_t counterLimit = kNoLimit);
  ~ZypeerioGcm() override;
  ZypeerioGcm(const ZypeerioGcm&) = delete;
  ZypeerioGcm& operator=(const ZypeerioGcm&) = delete;

  // Throws a Zypevent on a wrong length or a refused key and leaves the cipher unkeyed.
  void SetKey(const std::uint8_t* key, int length, int role, int reserved) override;
  void SetBlockSize(int) override {}
  int Encrypt(const void* in, void* out, std::int64_t n, const void* aad, int aadLength) override;
  int Decrypt(const void* in, std::int64_t n, void* out, const void* aad, int aadLength) override;
  std::uint32_t GetOptions() override { return 0; }
  std::int64_t SealedSize(std::int64_t n) override { return n < 0 ? 0 : n + kOverhead; }
  std::int64_t OpenedSize(std::int64_t n) override { return n >= kOverhead ? n - kOverhead : 0; }

  bool IsKeyed() const { return m_keyed; }
  std::uint64_t SendCounter() const { return m_sendCounter; }
  std::uint64_t RecvCounter() const { return m_recvCounter; }
  // Whether the send direction has used up its counter (the link must be dropped).
  bool SendExhausted() const { return m_sendCounter >= m_limit; }

 private:
  void Clear();
  evp_cipher_ctx_st* m_enc = nullptr;  // send direction only (its own thread may use it)
  evp_cipher_ctx_st* m_dec = nullptr;  // receive direction only
  std::uint64_t m_sendCounter = 0;
  std::uint64_t m_recvCounter = 0;
  std::uint64_t m_limit;
  bool m_keyed = false;
};

// Checks the cipher against its size rules, sequencing, tampering, reflection and a wrong key.
bool GcmCryptoSelfTest();
