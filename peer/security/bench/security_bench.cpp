// Speed of the primitives the links lean on: signatures, agreement and the frame cipher.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "peer/security/zypcng.h"

namespace {

// An array, not a pointer, so that sizeof gives the message length: 46 characters and the closing
// zero, 47 bytes. Signing and verifying both use sizeof and so agree on it.
const char kMessage[] = "a login token's signed fields, about this long";

void BM_EcdsaSign(benchmark::State& state) {
  zypcng::EcdsaP256 key;
  key.Generate();
  std::uint8_t sig[64];
  for (auto _ : state) {
    if (!key.Sign(kMessage, sizeof kMessage, sig)) state.SkipWithError("sign failed");
    // Makes the signature count as used, so the work that produced it can't be optimised away.
    benchmark::DoNotOptimize(sig);
  }
}
BENCHMARK(BM_EcdsaSign);

void BM_EcdsaVerify(benchmark::State& state) {
  // Two objects, so that verification runs on a key holding only the imported public point, as a
  // receiver would have it.
  zypcng::EcdsaP256 key, pub;
  key.Generate();
  std::uint8_t point[64], sig[64];
  key.ExportPublic(point);
  pub.ImportPublic(point);
  // One signature is made before the loop and verified over and over; import and signing stay
  // outside the timing.
  key.Sign(kMessage, sizeof kMessage, sig);
  for (auto _ : state) {
    if (!pub.Verify(kMessage, sizeof kMessage, sig)) state.SkipWithError("verify failed");
  }
}
BENCHMARK(BM_EcdsaVerify);

// One agreement with a peer point as it arrives on the wire (imported and checked each time).
void BM_EcdhDerive(benchmark::State& state) {
  zypcng::EcdhP256 own, peer;
  own.Generate();
  peer.Generate();
  std::uint8_t point[64], secret[32];
  // The peer's key pair only serves to produce a valid point; the loop combines that point with
  // the private key of own.
  peer.ExportPublic(point);
  for (auto _ : state) {
    if (!own.DeriveRawSecret(point, secret)) state.SkipWithError("derive failed");
    benchmark::DoNotOptimize(secret);
  }
}
BENCHMARK(BM_EcdhDerive);

void BM_AesGcmEncrypt64KiB(benchmark::State& state) {
  std::uint8_t key[32];
  zypcng::RandomBytes(key, sizeof key);
  zypcng::AesGcm gcm;
  // The key is set once, so the loop measures encryption under a ready key and not the key set-up.
  gcm.SetKey(key, sizeof key);
  // The sealed blob is 28 bytes longer than the plaintext, 65564 bytes in all; the decrypting
  // benchmark relies on the same size.
  std::vector<std::uint8_t> plain(65536, 0x42), blob(65536 + 28);
  for (auto _ : state) {
    if (!gcm.Encrypt(plain.data(), plain.size(), "hdr", 3, blob.data(), blob.size()))
      state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(blob.data());
  }
  // Only the plaintext counts towards the throughput, not the 28 extra bytes or the header: 100
  // iterations are 6553600 bytes.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_AesGcmEncrypt64KiB);

void BM_AesGcmDecrypt64KiB(benchmark::State& state) {
  std::uint8_t key[32];
  zypcng::RandomBytes(key, sizeof key);
  zypcng::AesGcm gcm;
  gcm.SetKey(key, sizeof key);
  std::vector<std::uint8_t> plain(65536, 0x42), blob(65536 + 28), out(65536);
  // The header given here must be repeated exactly in Decrypt, since GCM authenticates it along
  // with the data. Decrypt writes to a separate buffer, so the blob stays valid for each
  // iteration.
  gcm.Encrypt(plain.data(), plain.size(), "hdr", 3, blob.data(), blob.size());
  for (auto _ : state) {
    if (!gcm.Decrypt(blob.data(), blob.size(), "hdr", 3, out.data(), out.size()))
      state.SkipWithError("decrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_AesGcmDecrypt64KiB);

// OpenSSL's own loops, as its speed command runs them, measured in the same process and under the
// same load as the wrappers above: sign and verify of a fixed digest with a prepared context,
// derivation with a peer set once, and GCM updates without nonce, associated data or tag.
void BM_OpenSsl_EcdsaSign(benchmark::State& state) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  // One init allows any number of sign calls on the context, which keeps the set-up out of the
  // loop.
  EVP_PKEY_sign_init(ctx);
  unsigned char digest[32] = {1}, sig[80];
  for (auto _ : state) {
    // The length is both input and output: the buffer size goes in, the signature size comes out.
    // It is reset each time because DER signatures vary in length, and a short one would leave too
    // small a size for the next call. A P-256 signature takes at most 72 bytes, so 80 suffice.
    std::size_t len = sizeof sig;
    if (EVP_PKEY_sign(ctx, sig, &len, digest, sizeof digest) != 1) state.SkipWithError("sign failed");
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
}
BENCHMARK(BM_OpenSsl_EcdsaSign);

void BM_OpenSsl_EcdsaVerify(benchmark::State& state) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  EVP_PKEY_sign_init(ctx);
  unsigned char digest[32] = {1}, sig[80];
  std::size_t len = sizeof sig;
  EVP_PKEY_sign(ctx, sig, &len, digest, sizeof digest);
  // Switches the same context from signing to verifying, so it must follow the signing call. From
  // here len is the exact signature length, which verification needs.
  EVP_PKEY_verify_init(ctx);
  for (auto _ : state) {
    if (EVP_PKEY_verify(ctx, sig, len, digest, sizeof digest) != 1) state.SkipWithError("verify failed");
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
}
BENCHMARK(BM_OpenSsl_EcdsaVerify);

void BM_OpenSsl_EcdhDerive(benchmark::State& state) {
  EVP_PKEY* own = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  EVP_PKEY* peer = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr);
  EVP_PKEY_derive_init(ctx);
  // The peer can be set only after derive_init. Doing it here leaves just the derivation in the
  // loop, unlike BM_EcdhDerive, which passes raw point bytes every time.
  EVP_PKEY_derive_set_peer(ctx, peer);
  unsigned char secret[32];
  for (auto _ : state) {
    std::size_t len = sizeof secret;
    if (EVP_PKEY_derive(ctx, secret, &len) != 1) state.SkipWithError("derive failed");
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  EVP_PKEY_free(own);
}
BENCHMARK(BM_OpenSsl_EcdhDerive);

void BM_OpenSsl_AesGcmUpdate64KiB(benchmark::State& state) {
  unsigned char key[32] = {}, iv[12] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex2(ctx, EVP_aes_256_gcm(), key, iv, nullptr);
  std::vector<std::uint8_t> buf(65536, 0x42);
  for (auto _ : state) {
    int len = 0;
    // Encrypts in place, so each round takes the previous output as its input. The context is
    // never finalised: all rounds form one continuing message.
    if (EVP_EncryptUpdate(ctx, buf.data(), &len, buf.data(), int(buf.size())) != 1) state.SkipWithError("update failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 65536);
  EVP_CIPHER_CTX_free(ctx);
}
BENCHMARK(BM_OpenSsl_AesGcmUpdate64KiB);

}  // namespace

BENCHMARK_MAIN();
