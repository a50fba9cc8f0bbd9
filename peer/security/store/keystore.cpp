// Private-key containers, public-key files and fingerprints.
#include "peer/security/store/keystore.h"

#include <cstring>
#include <string>
#include <vector>

#include "peer/security/store/filestore.h"
#include "peer/security/store/keyprotect.h"

namespace zypcng {
namespace {

using store::KeyKind;

// Turns P-256 private keys into binary containers and back, and public keys into commented hex
// text files. Saving exports the key, seals it unless protection is 0, puts a header with magic,
// version, protection, length and digest in front, and hands the bytes to the file helpers.
// Loading walks the same steps backwards and stops at the first check that fails, so the result
// code names the layer that refused. The exported functions only choose key type and kind for the
// templates and run them inside GuardStoreStep, which turns an exception into IdFileIo.
constexpr std::uint8_t kIdentityMagic[8] = {'Z', 'y', 'p', 'I', 'D', 'K', 'Y', 0x1A};
constexpr std::uint8_t kAgreementMagic[8] = {'Z', 'y', 'p', 'A', 'G', 'K', 'Y', 0x1A};
constexpr std::uint16_t kContainerVersion = 1;
// Header: magic (8), version (u16), protection (u16), payload length (u32), digest (32).
constexpr std::size_t kHashedHeader = 16;
// The digest sits at offset 16, right after the bytes it covers, and 16 + 32 gives the 48-byte
// header. A plain 96-byte image therefore makes a 144-byte file.
static_assert(kHashedHeader + kDigestSize == kContainerHeaderSize);
static_assert(kContainerHeaderSize + kPrivateImageSize == 144);

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
// Low byte first whatever the host byte order, so containers move between machines: a length of 96
// is stored as 60 00 00 00 in hex.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::uint16_t GetU16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t GetU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Separate magics keep the kinds apart: an agreement container given to LoadIdentity fails the
// magic comparison with IdMalformed before anything is unsealed.
const std::uint8_t* MagicOf(KeyKind kind) { return kind == KeyKind::Identity ? kIdentityMagic : kAgreementMagic; }

// Digest over the first 16 header bytes and the payload.
bool ContainerDigest(const std::uint8_t* header, const std::uint8_t* payload, std::size_t size, std::uint8_t* out) {
  // The copy may hold an unsealed private image when protection is 0, which is why it is wiped
  // whether or not the hash succeeded.
  std::vector<std::uint8_t> hashed(header, header + kHashedHeader);
  hashed.insert(hashed.end(), payload, payload + size);
  bool ok = Sha256(hashed.data(), hashed.size(), out);
  SecureWipe(hashed.data(), hashed.size());
  return ok;
}

// Clears the buffer on every way out, early returns and exceptions included. Only the final
// allocation is wiped, so size the vector before secret bytes go in; growing it later would leave
// a copy in the freed block.
struct Wiped {
  std::vector<std::uint8_t> bytes;
  ~Wiped() { SecureWipe(bytes.data(), bytes.size()); }
};

template <typename Key>
IdResult SaveKey(KeyKind kind, const char* path, const Key& key, int protection, bool overwrite) {
  // IdOk is 0, so this form returns on failures only.
  if (IdResult r = store::CheckPath(path)) return r;
  if (protection == -1) protection = 1;
  if (protection < 0 || protection > 2) return IdInvalidArgument;

  Wiped image;
  image.bytes.resize(kPrivateImageSize);
  // ExportPrivate gets no size, so the buffer must already have kPrivateImageSize bytes.
  if (!key.ExportPrivate(image.bytes.data())) return IdBadKey;

  Wiped payload;
  if (protection == 0) {
    payload.bytes = image.bytes;
  } else if (!store::ProtectImage(kind, protection, image.bytes.data(), payload.bytes) || payload.bytes.empty() ||
             payload.bytes.size() > kContainerMaxPayload) {
    return IdProtectFailed;
  }
  SecureWipe(image.bytes.data(), image.bytes.size());
  if (payload.bytes.empty() || payload.bytes.size() > kContainerMaxPayload) return IdInvalidArgument;

  Wiped file;
  file.bytes.resize(kContainerHeaderSize + payload.bytes.size());
  std::uint8_t* h = file.bytes.data();
  // The first 16 header bytes must be complete before ContainerDigest runs, since it hashes them
  // along with the payload. A field changed after that would make every later load end in
  // IdIntegrity.
  std::memcpy(h, MagicOf(kind), 8);
  PutU16(h + 8, kContainerVersion);
  PutU16(h + 10, std::uint16_t(protection));
  PutU32(h + 12, std::uint32_t(payload.bytes.size()));
  std::memcpy(h + kContainerHeaderSize, payload.bytes.data(), payload.bytes.size());
  if (!ContainerDigest(h, payload.bytes.data(), payload.bytes.size(), h + kHashedHeader)) return IdFileIo;
  return store::ReplaceKeyFile(path, file.bytes.data(), file.bytes.size(), !overwrite);
}

// Checks go from cheap to costly, and each makes the next one possible: size before header fields,
// exact length before hashing, digest before unsealing. Because of that order a damaged file
// reports IdIntegrity, while IdUnprotectFailed is left for an intact file whose seal doesn't open.
template <typename Key>
IdResult LoadKey(KeyKind kind, const char* path, Key& key) {
  if (IdResult r = store::CheckPath(path)) return r;
  store::RemoveStaleKeyTemps(path);
  Wiped file;
  // IdFileNotFound has to pass through unchanged, because LoadOrCreateKey takes it as the signal
  // to create a key.
  if (IdResult r = store::ReadWholeFile(path, kKeyFileLimit, file.bytes)) return r;
  const std::vector<std::uint8_t>& f = file.bytes;
  if (f.size() < kContainerHeaderSize) return IdMalformed;
  if (std::memcmp(f.data(), MagicOf(kind), 8) != 0) return IdMalformed;
  if (GetU16(f.data() + 8) != kContainerVersion) return IdUnsupportedVersion;
  std::uint16_t protection = GetU16(f.data() + 10);
  std::uint32_t length = GetU32(f.data() + 12);
  // The file size must match exactly, so both a truncated file and one with trailing bytes are
  // refused. With length 96, only a 144-byte file passes.
  if (protection > 2 || length == 0 || length > kContainerMaxPayload || f.size() != kContainerHeaderSize + length)
    return IdMalformed;
  std::uint8_t digest[kDigestSize];
  if (!ContainerDigest(f.data(), f.data() + kContainerHeaderSize, length, digest)) return IdFileIo;
  if (!ConstantTimeEqual(digest, f.data() + kHashedHeader, kDigestSize)) return IdIntegrity;

  Wiped image;
  if (protection == 0) {
    image.bytes.assign(f.begin() + kContainerHeaderSize, f.end());
  } else if (!store::UnprotectImage(kind, protection, f.data() + kContainerHeaderSize, length, image.bytes) ||
             image.bytes.empty() || image.bytes.size() > kContainerMaxPayload) {
    return IdUnprotectFailed;
  }
  // With protection 0 this buffer held the bare key, so it is cleared as soon as the image has
  // been copied out.
  SecureWipe(file.bytes.data(), file.bytes.size());
  // ImportPrivate receives only a pointer; a shorter image would make it read past the end of the
  // buffer.
  if (image.bytes.size() != kPrivateImageSize) return IdMalformed;
  return key.ImportPrivate(image.bytes.data()) ? IdOk : IdBadKey;
}

// Creates a key only when the file is missing. A damaged, foreign or unreadable container returns
// its own error and stays in place, so an existing key is never replaced by a fresh one.
template <typename Key>
IdResult LoadOrCreateKey(KeyKind kind, const char* path, Key& key, bool* created, int protection) {
  if (created) *created = false;
  if (IdResult r = store::CheckPath(path)) return r;
  IdResult r = LoadKey(kind, path, key);
  if (r != IdFileNotFound) return r;
  Key fresh;
  if (!fresh.Generate()) return IdBadKey;
  // Saving without overwrite settles a race between two creators: the later one gets IdFileExists,
  // drops its fresh key and loads the stored one, with *created still false.
  r = SaveKey(kind, path, fresh, protection, false);
  if (r == IdFileExists) return LoadKey(kind, path, key);  // another process made it meanwhile
  if (r != IdOk) return r;
  // Hand the caller the key as stored.
  Wiped image;
  image.bytes.resize(kPrivateImageSize);
  if (!fresh.ExportPrivate(image.bytes.data()) || !key.ImportPrivate(image.bytes.data())) return IdBadKey;
  if (created) *created = true;
  return IdOk;
}

// Every explanatory line starts with "#", which the tokenizer skips, so the 128 hex digits of the
// point are the only token in the file. The purpose text must stay on one line, or its remainder
// would be read as tokens.
template <typename Key>
IdResult SavePublic(const char* kindWord, const char* purpose, const char* path, const Key& key) {
  if (IdResult r = store::CheckPath(path)) return r;
  std::uint8_t point[kPointSize];
  char fingerprint[kFingerprintSize];
  if (!key.ExportPublic(point) || !Fingerprint(point, fingerprint)) return IdBadKey;
  std::string text;
  text += "# Quorvan ";
  text += kindWord;
  text += " public key - P-256, raw X||Y, hex.\n";
  text += "# Publishable: this is the half a peer needs in order to\n";
  text += "# ";
  text += purpose;
  text += "\n# fingerprint: ";
  text += fingerprint;
  text += "\n";
  text += store::EncodeHexLower(point, kPointSize);
  text += "\n";
  return store::ReplaceTextFile(path, text.data(), text.size());
}

// Takes the first token that decodes as a point and passes over other words, so labels around the
// key do no harm. No such token at all gives IdMalformed; a decoded point that the key class
// refuses gives IdBadKey.
template <typename Key>
IdResult LoadPublic(const char* path, Key& key) {
  if (IdResult r = store::CheckPath(path)) return r;
  std::vector<std::uint8_t> text;
  if (IdResult r = store::ReadWholeFile(path, kTextFileLimit, text)) return r;
  std::uint8_t point[kPointSize];
  bool found = false;
  IdResult r = store::ForEachLine(text, [&](std::string_view line) {
    // Returning IdOk instead of stopping lets ForEachLine go on checking the remaining lines for
    // excess length and zero bytes.
    if (found) return IdOk;
    store::Tokens t = store::Tokenize(line);
    for (int i = 0; i < t.count && !found; ++i) found = store::DecodePointHex(t.token[i], point);
    return IdOk;
  });
  if (r != IdOk) return r;
  if (!found) return IdMalformed;
  return key.ImportPublic(point) ? IdOk : IdBadKey;
}


}  // namespace

// Returns string literals, so the caller has nothing to free. Values outside the enumeration leave
// the switch and reach the last return.
const char* IdResultText(IdResult result) {
  switch (result) {
    case IdOk: return "ok";
    case IdInvalidArgument: return "invalid argument";
    case IdFileIo: return "file I/O failed";
    case IdFileNotFound: return "file not found";
    case IdFileExists: return "file already exists";
    case IdMalformed: return "malformed file";
    case IdUnsupportedVersion: return "unsupported container version";
    case IdIntegrity: return "integrity check failed (file corrupted)";
    case IdProtectFailed: return "DPAPI protect failed";
    case IdUnprotectFailed: return "DPAPI unprotect failed (wrong machine, wrong user, or tampered)";
    case IdBadKey: return "invalid or unusable key material";
    case IdPermissions: return "identity file permissions are too permissive";
    case IdUnsupported: return "not supported on this platform";
    case IdRevoked: return "key is on the revocation list";
  }
  return "unknown error";
}

IdResult LoadIdentity(const char* path, EcdsaP256& key) {
  return GuardStoreStep([&] { return LoadKey(KeyKind::Identity, path, key); });
}
IdResult LoadAgreement(const char* path, EcdhP256& key) {
  return GuardStoreStep([&] { return LoadKey(KeyKind::Agreement, path, key); });
}
// The kind must match the key type, since it selects both the magic and the label bound into the
// seal. LoadIdentity has to pass the same one to open the file.
IdResult SaveIdentity(const char* path, const EcdsaP256& key, IdProtection protection, bool overwrite) {
  return GuardStoreStep([&] { return SaveKey(KeyKind::Identity, path, key, protection, overwrite); });
}
IdResult SaveAgreement(const char* path, const EcdhP256& key, IdProtection protection, bool overwrite) {
  return GuardStoreStep([&] { return SaveKey(KeyKind::Agreement, path, key, protection, overwrite); });
}
IdResult LoadOrCreateIdentity(const char* path, EcdsaP256& key, bool* created, IdProtection protection) {
  return GuardStoreStep([&] { return LoadOrCreateKey(KeyKind::Identity, path, key, created, protection); });
}
IdResult LoadOrCreateAgreement(const char* path, EcdhP256& key, bool* created, IdProtection protection) {
  return GuardStoreStep([&] { return LoadOrCreateKey(KeyKind::Agreement, path, key, created, protection); });
}

IdResult SavePublicKey(const char* path, const EcdsaP256& key) {
  return GuardStoreStep([&] {
    return SavePublic("identity", "trust this identity. It cannot sign anything.", path, key);
  });
}
IdResult SaveAgreementPublicKey(const char* path, const EcdhP256& key) {
  return GuardStoreStep([&] {
    return SavePublic("agreement", "seal a body to this peer. It cannot open one.", path, key);
  });
}
IdResult LoadPublicKey(const char* path, EcdsaP256& key) {
  return GuardStoreStep([&] { return LoadPublic(path, key); });
}
IdResult LoadAgreementPublicKey(const char* path, EcdhP256& key) {
  return GuardStoreStep([&] { return LoadPublic(path, key); });
}

// The caller supplies kPointSize bytes at point. Sixteen digest bytes give 32 digits, and a dash
// before every second byte except the first adds 7, so 39 characters and the zero fill
// kFingerprintSize exactly. A digest starting 0A F3 1C begins "0AF3-1C".
bool Fingerprint(const std::uint8_t* point, char* out) {
  if (point == nullptr || out == nullptr) return false;
  std::uint8_t digest[kDigestSize];
  if (!Sha256(point, kPointSize, digest)) return false;
  static const char kDigits[] = "0123456789ABCDEF";
  char* p = out;
  for (int i = 0; i < 16; ++i) {
    if (i > 0 && i % 2 == 0) *p++ = '-';
    *p++ = kDigits[digest[i] >> 4];
    *p++ = kDigits[digest[i] & 0xF];
  }
  *p = 0;
  return true;
}

}  // namespace zypcng
