// The key and list store: private-key containers, public-key text files, fingerprints, the
// allow-list and the revocation list. Every operation answers a zypcng::IdResult; nothing throws.
// Paths are UTF-8 text.
#pragma once
#include <cstdint>

#include "peer/security/zypcng.h"

namespace zypcng {

enum IdResult : std::int32_t {
  IdOk = 0,
  IdInvalidArgument = 1,
  IdFileIo = 2,
  IdFileNotFound = 3,
  IdFileExists = 4,
  IdMalformed = 5,
  IdUnsupportedVersion = 6,
  IdIntegrity = 7,
  IdProtectFailed = 8,
  IdUnprotectFailed = 9,
  IdBadKey = 10,
  IdPermissions = 11,
  IdUnsupported = 12,
  IdRevoked = 13,
};

// Fixed English text of a result; any value is accepted ("unknown error" for the rest).
const char* IdResultText(IdResult result);
inline const char* IdResultText(int result) { return IdResultText(IdResult(result)); }

// Protection of a private key at rest: 0 none (the image is stored as it is), 1 this machine
// (-1 means 1), 2 this user. On this platform 1 and 2 both seal the image under the user's
// master key (see peer/security/README.md).
enum IdProtection : std::int32_t {
  IdProtectDefault = -1,
  IdProtectNone = 0,
  IdProtectMachine = 1,
  IdProtectUser = 2,
};

inline constexpr std::size_t kContainerHeaderSize = 48;
inline constexpr std::size_t kContainerMaxPayload = 65536;
inline constexpr std::size_t kKeyFileLimit = kContainerHeaderSize + kContainerMaxPayload;  // 65584
inline constexpr std::size_t kTextFileLimit = 4194304;
inline constexpr std::size_t kLineLimit = 4096;
inline constexpr std::size_t kFingerprintSize = 40;  // 39 characters and the terminating zero

// --- private-key containers ---
IdResult LoadIdentity(const char* path, EcdsaP256& key);
IdResult LoadAgreement(const char* path, EcdhP256& key);
IdResult SaveIdentity(const char* path, const EcdsaP256& key, IdProtection protection, bool overwrite);
IdResult SaveAgreement(const char* path, const EcdhP256& key, IdProtection protection, bool overwrite);
// Loads the key, or makes and saves a new one when the file is missing; a file another process
// created meanwhile is adopted.
IdResult LoadOrCreateIdentity(const char* path, EcdsaP256& key, bool* created, IdProtection protection);
IdResult LoadOrCreateAgreement(const char* path, EcdhP256& key, bool* created, IdProtection protection);

// --- publishable public-key text files ---
IdResult SavePublicKey(const char* path, const EcdsaP256& key);
IdResult SaveAgreementPublicKey(const char* path, const EcdhP256& key);
IdResult LoadPublicKey(const char* path, EcdsaP256& key);
IdResult LoadAgreementPublicKey(const char* path, EcdhP256& key);

// SHA-256 of the point, its first 16 bytes as "XXXX-XXXX-...-XXXX" (39 characters and a zero)
// into out, which holds at least kFingerprintSize bytes.
bool Fingerprint(const std::uint8_t* point, char* out);

// --- allow-list and revocation list ---
// The name is a zero-terminated copy and the points point into a buffer, valid during the call.
using AllowListCallback = void (*)(void* user, const char* name, const std::uint8_t* identity,
                                   const std::uint8_t* agreement /* may be null */);
using RevocationCallback = void (*)(void* user, const std::uint8_t* point, std::int64_t revokedAt /* 0: none */);

IdResult LoadAllowList(const char* path, AllowListCallback callback, void* user);
// Appends one entry (creating the file with its header); concurrent appenders of one file are
// serialised, so no entry is lost.
IdResult AppendAllowList(const char* path, const char* name, const std::uint8_t* identity,
                         const std::uint8_t* agreement /* may be null */);
IdResult FindAllowed(const char* path, const char* name, std::uint8_t* identityOut,
                     std::uint8_t* agreementOut /* may be null */, bool* hasAgreement /* may be null */);

IdResult LoadRevocationList(const char* path, RevocationCallback callback, void* user);
// revokedAt 0 means now; a negative time is refused. The reason may be null.
IdResult AppendRevocationList(const char* path, const std::uint8_t* point, std::int64_t revokedAt,
                              const char* reason);
IdResult IsRevoked(const char* path, const std::uint8_t* point, bool* revoked);

// Exercises the whole store against files in a private temporary folder; true when every check
// held. Prints nothing.
bool StoreSelfTest();

// Runs a store step; an exception (allocation failure) becomes a file error.
template <typename Fn>
IdResult GuardStoreStep(Fn&& fn) {
  try {
    return fn();
  } catch (...) {
    return IdFileIo;
  }
}

}  // namespace zypcng
