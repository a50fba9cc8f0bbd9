// Diagnostic run of the whole key and list store against files in a private temporary folder.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "peer/security/store/filestore.h"
#include "peer/security/store/keystore.h"

namespace zypcng {
namespace {

namespace fs = std::filesystem;

// Steps 2 and 9 of RunChecks need signing input, and sizeof counts the closing zero byte. Sign and
// Verify in step 2 therefore both pass sizeof - 1, and they must keep passing the same length or
// the signature no longer matches.
const char kStoreSignedText[] = "store self-test signature";  // 25 bytes
static_assert(sizeof kStoreSignedText - 1 == 25);
const char kFirstName[] = "Store.Alpha";
const char kSecondName[] = "Store.Beta";
// An explicit time, so that step 20 can append it and compare the value read back exactly.
constexpr std::int64_t kPastTime = 1262304000;  // 2010-01-01

// Gives the bytes as stored, without the container or list checks. A missing file counts as
// failure, because only IdOk yields true. The text-file limit applies to key containers read this
// way too.
bool ReadRaw(const std::string& path, std::vector<std::uint8_t>& out) {
  return store::ReadWholeFile(path.c_str(), kTextFileLimit, out) == IdOk;
}
// Replaces the whole content, so a caller that wants to change a file passes the full new bytes.
bool WriteRaw(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return store::ReplaceTextFile(path.c_str(), bytes.data(), bytes.size()) == IdOk;
}
// Adds a line by reading the file, extending it in memory and writing it back. This gets past the
// argument checks of the Append functions, which take whole points and so cannot be made to write
// a short token. The file must exist already, and the line must bring its own newline.
bool AppendRaw(const std::string& path, const char* line) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRaw(path, bytes)) return false;
  bytes.insert(bytes.end(), line, line + std::strlen(line));
  return WriteRaw(path, bytes);
}
// Compares the needle at each possible offset. A 144-byte file and a 32-byte needle give offsets 0
// to 112. The size test returns early when the needle cannot fit.
bool Contains(const std::vector<std::uint8_t>& hay, const std::uint8_t* needle, std::size_t n) {
  if (hay.size() < n) return false;
  for (std::size_t i = 0; i + n <= hay.size(); ++i)
    if (std::memcmp(hay.data() + i, needle, n) == 0) return true;
  return false;
}
bool SamePoint(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, kPointSize) == 0; }

// Rewrites a key container's header field and its digest, as a newer writer would.
bool Redigest(std::vector<std::uint8_t>& f) {
  // The digest covers the first 16 header bytes and the payload behind the header, but not its own
  // field, which starts at byte 16. The buffer must hold at least a whole header, or the iterators
  // run past its end.
  std::vector<std::uint8_t> hashed(f.begin(), f.begin() + 16);
  hashed.insert(hashed.end(), f.begin() + kContainerHeaderSize, f.end());
  return Sha256(hashed.data(), hashed.size(), f.data() + 16);
}

// One allow-list row, copied out of the callback. When hasAgreement is false the agreement bytes
// are zero.
struct Entry {
  std::string name;
  std::uint8_t identity[kPointSize];
  bool hasAgreement;
  std::uint8_t agreement[kPointSize];
};
// The user pointer must be the address of a std::vector<Entry>, as the cast has no way to check
// it. A null agreement means a row without the optional key. Name and points are copied, so the
// list does not depend on the caller's buffers after the call.
void CollectEntry(void* user, const char* name, const std::uint8_t* identity, const std::uint8_t* agreement) {
  auto& list = *static_cast<std::vector<Entry>*>(user);
  Entry e{name, {}, agreement != nullptr, {}};
  std::memcpy(e.identity, identity, kPointSize);
  if (agreement) std::memcpy(e.agreement, agreement, kPointSize);
  list.push_back(e);
}
// One revocation entry as the loader reports it: the revoked point and its time.
struct Revoked {
  std::uint8_t point[kPointSize];
  std::int64_t when;
};
// Counterpart of CollectEntry for the revocation list; here user must point to a
// std::vector<Revoked>.
void CollectRevoked(void* user, const std::uint8_t* point, std::int64_t when) {
  auto& list = *static_cast<std::vector<Revoked>*>(user);
  Revoked r{{}, when};
  std::memcpy(r.point, point, kPointSize);
  list.push_back(r);
}

// Runs the steps in order and stops at the first failure. They share files, so the order matters:
// the identity saved in step 2 is read again in steps 3, 7 and 15, and its raw bytes feed step 4.
// Step 13 spoils the first allow-list, which is why step 18 starts a second one. The scratch file
// is overwritten in steps 4 and 5, removed in step 6 and must be absent when step 8 begins.
bool RunChecks(const store::TempFolder& dir) {
  const std::string idPath = dir.File("identity.key");
  const std::string pubPath = dir.File("identity.pub");
  const std::string aclPath = dir.File("allow.acl");
  const std::string scratch = dir.File("scratch.key");
  const std::string agrPath = dir.File("agreement.key");
  const std::string agr2Path = dir.File("agreement2.key");
  const std::string agrPubPath = dir.File("agreement.pub");
  const std::string acl2Path = dir.File("allow2.acl");
  const std::string revPath = dir.File("revoked.lst");

  // 1. Missing files.
  {
    EcdsaP256 k;
    // Has to come before the steps that create these two files. A missing file must be told apart
    // from an unreadable or malformed one.
    if (LoadIdentity(idPath.c_str(), k) != IdFileNotFound || LoadPublicKey(pubPath.c_str(), k) != IdFileNotFound)
      return false;
  }
  // 2. Save with protection -1, load, sign and verify.
  EcdsaP256 identity;
  // The reference point for the rest of the run; steps 6, 7, 9, 10 and 20 use it too.
  std::uint8_t idPoint[kPointSize];
  if (!identity.Generate() || !identity.ExportPublic(idPoint)) return false;
  if (SaveIdentity(idPath.c_str(), identity, IdProtectDefault, true) != IdOk) return false;
  {
    EcdsaP256 loaded;
    std::uint8_t point[kPointSize], sig[kSignatureSize];
    if (LoadIdentity(idPath.c_str(), loaded) != IdOk || !loaded.ExportPublic(point) || !SamePoint(point, idPoint))
      return false;
    // The loaded key signs and the original verifies, so this passes only if the private half
    // survived the round trip, not just the public point compared above.
    if (!loaded.Sign(kStoreSignedText, sizeof kStoreSignedText - 1, sig) || !identity.Verify(kStoreSignedText, sizeof kStoreSignedText - 1, sig))
      return false;
  }
  // 3. The raw container: header fields, and no clear scalar.
  std::vector<std::uint8_t> raw;
  // Receives the exported private image in steps 3, 9 and 14, and is wiped after each use.
  std::uint8_t image[kPrivateImageSize];
  // The size test stands first so that the fixed offsets below exist: 49 is the 48-byte header
  // plus one payload byte. The magic is seven letters and 0x1A. Bytes 8 and 9 hold version 1, low
  // byte first, and bytes 10 and 11 hold the protection. The default is stored as the concrete
  // value 1, not as -1.
  if (!ReadRaw(idPath, raw) || raw.size() < 49 || std::memcmp(raw.data(), "ZypIDKY\x1A", 8) != 0 || raw[8] != 1 ||
      raw[9] != 0 || raw[10] != 1 || raw[11] != 0)
    return false;
  if (!identity.ExportPrivate(image)) return false;
  // The private scalar is the last 32 bytes of the image, behind the 64-byte point. The result
  // goes into a flag so that the wipe runs before either return.
  bool leaked = Contains(raw, image + 64, 32);
  SecureWipe(image, sizeof image);
  if (leaked) return false;
  // 4. Tampered copies.
  {
    // Pairs a kind of damage with the one result it must give; another error code fails the check
    // as well.
    struct Case {
      int kind;
      IdResult want;
    } cases[] = {{0, IdIntegrity}, {1, IdMalformed}, {2, IdMalformed}, {3, IdMalformed}, {4, IdUnsupportedVersion}};
    for (const Case& c : cases) {
      // Each case damages a fresh copy, so the changes do not add up.
      std::vector<std::uint8_t> f = raw;
      switch (c.kind) {
        // The payload changes while the stored digest stays, so the two disagree.
        case 0: f[kContainerHeaderSize] ^= 0x01; break;
        // The header is whole but only one payload byte is left, fewer than the header announces.
        // The digest is wrong here too, so expecting IdMalformed also pins down that the length
        // problem is the one reported.
        case 1: f.resize(49); break;
        case 2: f[0] = std::uint8_t(~f[0]); break;
        case 3: f.push_back(0); break;
        case 4:
          // The digest is recomputed after the change; otherwise the refusal could come from a
          // digest mismatch instead of the version.
          f[8] = 2;
          if (!Redigest(f)) return false;
          break;
      }
      EcdsaP256 k;
      if (!WriteRaw(scratch, f) || LoadIdentity(scratch.c_str(), k) != c.want) return false;
    }
  }
  // 5. Protection 0.
  {
    EcdsaP256 plain, loaded;
    std::uint8_t a[kPointSize], b[kPointSize];
    std::vector<std::uint8_t> f;
    // Without protection the payload is the bare 96-byte image, so the file is 48 + 96 = 144 bytes
    // and both protection bytes are zero. Overwriting is allowed because step 4 left a damaged
    // file under this name.
    if (!plain.Generate() || SaveIdentity(scratch.c_str(), plain, IdProtectNone, true) != IdOk ||
        LoadIdentity(scratch.c_str(), loaded) != IdOk || !plain.ExportPublic(a) || !loaded.ExportPublic(b) ||
        !SamePoint(a, b) || !ReadRaw(scratch, f) || f.size() != 144 || f[10] != 0 || f[11] != 0)
      return false;
  }
  // 6. A public-only key cannot be saved, and leaves no file.
  {
    std::error_code ec;
    // Step 5 left a file here. It must go first, or the exists test below could not tell whether
    // the refused save wrote anything. The error_code overload reports a failure without throwing.
    fs::remove(scratch, ec);
    EcdsaP256 publicOnly;
    if (!publicOnly.ImportPublic(idPoint) || SaveIdentity(scratch.c_str(), publicOnly, IdProtectDefault, true) != IdBadKey ||
        fs::exists(scratch, ec))
      return false;
  }
  // 7. No overwrite.
  {
    EcdsaP256 other, loaded;
    std::uint8_t point[kPointSize];
    // A different key with overwrite off must be refused, and the reload then proves that the
    // refusal left the first key in place.
    if (!other.Generate() || SaveIdentity(idPath.c_str(), other, IdProtectDefault, false) != IdFileExists ||
        LoadIdentity(idPath.c_str(), loaded) != IdOk || !loaded.ExportPublic(point) || !SamePoint(point, idPoint))
      return false;
  }
  // 8. Load or create.
  {
    EcdsaP256 first, second;
    bool created = false;
    std::uint8_t a[kPointSize], b[kPointSize];
    // The scratch file is absent after step 6, so this call has to create the key.
    if (LoadOrCreateIdentity(scratch.c_str(), first, &created, IdProtectDefault) != IdOk || !created) return false;
    // The flag still holds true from the first call, so the function must write false itself when
    // it only loads.
    if (LoadOrCreateIdentity(scratch.c_str(), second, &created, IdProtectDefault) != IdOk || created) return false;
    if (!first.ExportPublic(a) || !second.ExportPublic(b) || !SamePoint(a, b)) return false;
  }
  // 9. Public-key file.
  {
    EcdsaP256 pub;
    std::uint8_t point[kPointSize], sig[kSignatureSize];
    std::vector<std::uint8_t> f;
    // A key read from a public file must carry the same point and yet refuse to sign. The
    // signature buffer is not looked at.
    if (SavePublicKey(pubPath.c_str(), identity) != IdOk || LoadPublicKey(pubPath.c_str(), pub) != IdOk ||
        !pub.ExportPublic(point) || !SamePoint(point, idPoint) || pub.Sign("x", 1, sig) || !ReadRaw(pubPath, f))
      return false;
    if (!identity.ExportPrivate(image)) return false;
    leaked = Contains(f, image + 64, 32);
    SecureWipe(image, sizeof image);
    if (leaked) return false;
  }
  // 10. Fingerprints.
  {
    char a[kFingerprintSize], b[kFingerprintSize], c[kFingerprintSize];
    std::uint8_t bent[kPointSize];
    std::memcpy(bent, idPoint, kPointSize);
    // One flipped bit is enough to require another fingerprint. Fingerprint must accept the bent
    // bytes even if they are no longer a point on the curve.
    bent[10] ^= 0x04;
    // The length 39 is eight groups of four characters plus seven dashes, which puts the first
    // dashes at indexes 4 and 9.
    if (!Fingerprint(idPoint, a) || !Fingerprint(idPoint, b) || !Fingerprint(bent, c) || std::strcmp(a, b) != 0 ||
        std::strlen(a) != 39 || a[4] != '-' || a[9] != '-' || std::strcmp(a, c) == 0)
      return false;
  }
  // 11. Allow-list of two names.
  EcdsaP256 peerA, peerB;
  std::uint8_t pointA[kPointSize], pointB[kPointSize];
  if (!peerA.Generate() || !peerB.Generate() || !peerA.ExportPublic(pointA) || !peerB.ExportPublic(pointB)) return false;
  // The list does not exist yet, so the first append must also create it.
  if (AppendAllowList(aclPath.c_str(), kFirstName, pointA, nullptr) != IdOk ||
      AppendAllowList(aclPath.c_str(), kSecondName, pointB, nullptr) != IdOk)
    return false;
  {
    std::vector<Entry> entries;
    // Rows must come back in the order they were appended, and a null agreement on append must
    // read back as none.
    if (LoadAllowList(aclPath.c_str(), CollectEntry, &entries) != IdOk || entries.size() != 2 ||
        entries[0].hasAgreement || entries[1].hasAgreement || entries[0].name != kFirstName ||
        entries[1].name != kSecondName || !SamePoint(entries[0].identity, pointA) ||
        !SamePoint(entries[1].identity, pointB))
      return false;
  }
  // 12. Look-ups and refused names.
  {
    std::uint8_t found[kPointSize], agreement[kPointSize];
    bool has = true;
    // The buffer is filled with a non-zero pattern, and has starts as true, so the look-up must
    // clear both itself when the row has no agreement key.
    std::memset(agreement, 0xA5, sizeof agreement);
    if (FindAllowed(aclPath.c_str(), kSecondName, found, nullptr, nullptr) != IdOk || !SamePoint(found, pointB)) return false;
    if (FindAllowed(aclPath.c_str(), kSecondName, found, agreement, &has) != IdOk || has) return false;
    for (std::uint8_t byte : agreement)
      if (byte != 0) return false;
    // An unknown name gives the same result as a missing file. Names compare by case, so
    // store.beta does not match Store.Beta. A name with a space or an empty name is refused on
    // append.
    if (FindAllowed(aclPath.c_str(), "Store.Nobody", found, nullptr, nullptr) != IdFileNotFound ||
        FindAllowed(aclPath.c_str(), "store.beta", found, nullptr, nullptr) != IdFileNotFound ||
        AppendAllowList(aclPath.c_str(), "Store Gamma", pointA, nullptr) != IdInvalidArgument ||
        AppendAllowList(aclPath.c_str(), "", pointA, nullptr) != IdInvalidArgument)
      return false;
  }
  // 13. A short hex token spoils the allow-list.
  {
    std::vector<Entry> entries;
    // Eight hex digits cannot hold a point. The load as a whole reports IdMalformed although two
    // good rows stand before the bad one. From here on this list is unusable.
    if (!AppendRaw(aclPath, "Store.Bad\tdeadbeef\n") || LoadAllowList(aclPath.c_str(), CollectEntry, &entries) != IdMalformed)
      return false;
  }
  // 14. Agreement key.
  EcdhP256 agreement;
  // Kept outside the block because steps 17 and 18 compare against it.
  std::uint8_t agrPoint[kPointSize];
  {
    EcdhP256 k, loaded, ephemeral;
    if (LoadAgreement(agrPath.c_str(), k) != IdFileNotFound) return false;
    std::uint8_t point[kPointSize], ephPoint[kPointSize], s1[kSecretSize], s2[kSecretSize];
    if (!agreement.Generate() || !agreement.ExportPublic(agrPoint) ||
        SaveAgreement(agrPath.c_str(), agreement, IdProtectDefault, true) != IdOk ||
        LoadAgreement(agrPath.c_str(), loaded) != IdOk || !loaded.ExportPublic(point) || !SamePoint(point, agrPoint))
      return false;
    // Both sides must reach the same secret: the loaded private key with the ephemeral point, and
    // the ephemeral private key with the saved key's point. The outcome is held in a flag so that
    // both secrets are wiped before a failure returns.
    bool same = ephemeral.Generate() && ephemeral.ExportPublic(ephPoint) && loaded.DeriveRawSecret(ephPoint, s1) &&
                ephemeral.DeriveRawSecret(agrPoint, s2) && std::memcmp(s1, s2, kSecretSize) == 0;
    SecureWipe(s1, sizeof s1);
    SecureWipe(s2, sizeof s2);
    std::vector<std::uint8_t> f;
    if (!same || !ReadRaw(agrPath, f) || f.size() < 8 || std::memcmp(f.data(), "ZypAGKY\x1A", 8) != 0) return false;
    if (!agreement.ExportPrivate(image)) return false;
    leaked = Contains(f, image + 64, 32);
    SecureWipe(image, sizeof image);
    if (leaked) return false;
  }
  // 15. Kinds do not cross.
  {
    EcdsaP256 asIdentity;
    EcdhP256 asAgreement;
    // Both files are valid containers from steps 2 and 14. Only the kind differs, shown by the
    // magic, and that alone must make the load fail.
    if (LoadIdentity(agrPath.c_str(), asIdentity) != IdMalformed || LoadAgreement(idPath.c_str(), asAgreement) != IdMalformed)
      return false;
  }
  // 16. Load or create an agreement key.
  {
    EcdhP256 first, second;
    bool created = false;
    std::uint8_t a[kPointSize], b[kPointSize];
    // A new path, because step 14 already filled the first one. The chain runs left to right, so
    // created is read after each call and before the next one changes it.
    if (LoadOrCreateAgreement(agr2Path.c_str(), first, &created, IdProtectDefault) != IdOk || !created ||
        LoadOrCreateAgreement(agr2Path.c_str(), second, &created, IdProtectDefault) != IdOk || created ||
        !first.ExportPublic(a) || !second.ExportPublic(b) || !SamePoint(a, b))
      return false;
  }
  // 17. Agreement public-key file.
  {
    EcdhP256 pub;
    std::uint8_t point[kPointSize], secret[kSecretSize];
    // The public half must load and match, but it has no scalar, so deriving a secret with it must
    // fail.
    if (SaveAgreementPublicKey(agrPubPath.c_str(), agreement) != IdOk ||
        LoadAgreementPublicKey(agrPubPath.c_str(), pub) != IdOk || !pub.ExportPublic(point) ||
        !SamePoint(point, agrPoint) || pub.DeriveRawSecret(agrPoint, secret))
      return false;
  }
  // 18. Allow-list with an agreement column.
  {
    // The agreement column is optional per row: the first row has one, the second does not.
    if (AppendAllowList(acl2Path.c_str(), kFirstName, pointA, agrPoint) != IdOk ||
        AppendAllowList(acl2Path.c_str(), kSecondName, pointB, nullptr) != IdOk)
      return false;
    std::vector<Entry> entries;
    if (LoadAllowList(acl2Path.c_str(), CollectEntry, &entries) != IdOk || entries.size() != 2 ||
        !entries[0].hasAgreement || entries[1].hasAgreement)
      return false;
    std::uint8_t found[kPointSize], agr[kPointSize];
    bool has = false;
    if (FindAllowed(acl2Path.c_str(), kFirstName, found, agr, &has) != IdOk || !has || !SamePoint(found, pointA) ||
        !SamePoint(agr, agrPoint))
      return false;
    // has is still true from the look-up above, so this row must set it back to false.
    if (FindAllowed(acl2Path.c_str(), kSecondName, found, agr, &has) != IdOk || has) return false;
  }
  // 19. A short agreement token spoils it.
  {
    // The identity token is a full, valid one, which leaves the short third column as the only
    // cause for refusal.
    std::string line = std::string("Store.Gamma\t") + store::EncodeHexLower(pointA, kPointSize) + "\tdeadbeef\n";
    std::vector<Entry> entries;
    if (!AppendRaw(acl2Path, line.c_str()) || LoadAllowList(acl2Path.c_str(), CollectEntry, &entries) != IdMalformed)
      return false;
  }
  // 20. Revocation list.
  std::vector<std::uint8_t> goodList;
  {
    bool revoked = true;
    // A missing list is an error of its own, so a caller does not mistake it for "not revoked".
    if (IsRevoked(revPath.c_str(), pointA, &revoked) != IdFileNotFound) return false;
    // The second reason contains a line break. Written as it is, it would put "out" on a line of
    // its own; the look-ups and the count of two below require that it does not disturb the list.
    if (AppendRevocationList(revPath.c_str(), pointA, 0, "key left the building") != IdOk ||
        AppendRevocationList(revPath.c_str(), pointB, kPastTime, "rotated\r\nout") != IdOk)
      return false;
    if (IsRevoked(revPath.c_str(), pointA, &revoked) != IdOk || !revoked) return false;
    if (IsRevoked(revPath.c_str(), pointB, &revoked) != IdOk || !revoked) return false;
    // A point that is not listed gives IdOk with the flag false, so both the result and the flag
    // have to be looked at.
    if (IsRevoked(revPath.c_str(), idPoint, &revoked) != IdOk || revoked) return false;
    std::vector<Revoked> listed;
    if (LoadRevocationList(revPath.c_str(), CollectRevoked, &listed) != IdOk || listed.size() != 2 ||
        listed[1].when != kPastTime || !SamePoint(listed[1].point, pointB))
      return false;
    // Revoking the same point twice is allowed, and so is a null reason.
    if (AppendRevocationList(revPath.c_str(), pointA, 0, nullptr) != IdOk ||
        IsRevoked(revPath.c_str(), pointA, &revoked) != IdOk || !revoked)
      return false;
    // Snapshot of the three good entries, the base for the next step.
    if (!ReadRaw(revPath, goodList)) return false;
  }
  // 21. Malformed revocation lines, and recovery.
  {
    bool revoked = false;
    // The point is listed near the top, yet one bad line at the end must make the whole answer
    // IdMalformed.
    if (!AppendRaw(revPath, "deadbeef\n") || IsRevoked(revPath.c_str(), pointA, &revoked) != IdMalformed) return false;
    // Starts from the snapshot, not the current file, so that the unreadable time is the only bad
    // line.
    std::vector<std::uint8_t> bad = goodList;
    std::string line = store::EncodeHexLower(pointA, kPointSize) + "\tyesterday\n";
    bad.insert(bad.end(), line.begin(), line.end());
    if (!WriteRaw(revPath, bad) || IsRevoked(revPath.c_str(), pointA, &revoked) != IdMalformed) return false;
    // Putting the good bytes back must make the look-up work again, so the earlier refusals came
    // from the file's content alone.
    if (!WriteRaw(revPath, goodList) || IsRevoked(revPath.c_str(), pointA, &revoked) != IdOk || !revoked) return false;
  }
  return true;
}

}  // namespace

// Runs the checks only if the temporary folder could be made. The folder object lives inside the
// try block, so its destructor runs on success, on failure and when an exception unwinds.
bool StoreSelfTest() {
  try {
    store::TempFolder dir;
    return dir.ok() && RunChecks(dir);
  } catch (...) {
    // An exception, such as a failed allocation, counts as a failed self-test and does not reach
    // the caller.
    return false;
  }
}

}  // namespace zypcng
