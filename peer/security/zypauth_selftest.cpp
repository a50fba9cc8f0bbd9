// Self-tests of the hub authentication state: tokens, allow-lists, revocation, relay attestation,
// seal replay and revocation distribution. Fixture files live in a private temporary folder.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peer/security/store/filestore.h"
#include "peer/security/zypauth.h"
#include "peer/security/zypauth_internal.h"
#include "peer/security/zypseal.h"

namespace zypauth {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The process's list of fixture files and the private folder that holds them.
struct FixtureList {
  // Guards both fields below. The mutex is not recursive, so SelfTestFiles::Path must call
  // SelfTestTempPath without holding it.
  std::mutex lock;
  // Made on first need by ok() or SelfTestTempPath. The list itself is never destroyed, so no
  // static destructor releases this folder; DeleteAll and DeleteSelfTestFiles do it by reset().
  std::unique_ptr<zypcng::store::TempFolder> folder;
  // One entry for each path handed out and not yet deleted, from every test in the process. An
  // empty list is what tells DeleteAll that the folder may go.
  std::vector<std::string> paths;
};

FixtureList& Fixtures() {
  static FixtureList* list = new FixtureList;  // outlives every static destructor that might test
  return *list;
}

// The empty suffix stands for the file itself, the others for companions that may lie beside it,
// such as the public key or the last applied epoch. Many fixtures have none of these, so a failed
// remove is ignored.
void RemoveFixture(const std::string& p) {
  for (const char* suffix : {"", ".lock", ".epoch", ".pub"}) std::remove((p + suffix).c_str());
}

// The fixture files of one test, every one deleted when the test ends, passed or failed (a
// sub-test's cleanup leaves the files of the test around it alone).
class SelfTestFiles {
 public:
  // Runs on an early return and on an exception as well, so a test needs no cleanup code of its
  // own.
  ~SelfTestFiles() { DeleteAll(); }
  // Makes the folder if there is none yet, and tries again if an earlier attempt failed. Tests
  // call it before their first fixture, so that a missing temporary folder is reported as such and
  // not as a later file error.
  bool ok() const {
    FixtureList& f = Fixtures();
    std::lock_guard<std::mutex> hold(f.lock);
    if (!f.folder || !f.folder->ok()) f.folder = std::make_unique<zypcng::store::TempFolder>();
    return f.folder->ok();
  }
  std::string Path(const char* tag) {
    std::string path = SelfTestTempPath(tag);
    // Remembered here as well as in the shared list, so that DeleteAll removes this test's files
    // and leaves those of a test still running.
    m_paths.push_back(path);
    return path;
  }
  void DeleteAll() {
    FixtureList& f = Fixtures();
    std::lock_guard<std::mutex> hold(f.lock);
    for (const std::string& p : m_paths) {
      RemoveFixture(p);
      auto it = std::find(f.paths.begin(), f.paths.end(), p);
      // The entry may be gone already if DeleteSelfTestFiles ran in between, hence the check
      // before the erase.
      if (it != f.paths.end()) f.paths.erase(it);
    }
    m_paths.clear();
    if (f.paths.empty()) f.folder.reset();  // the folder goes with its last file
  }

 private:
  std::vector<std::string> m_paths;
};

}  // namespace

// The name is built from the tag and the process id: tag "srvkey" in process 1234 gives
// "zypauth_srvkey_1234.tmp". The same tag gives the same path again, so tests whose files exist
// together need different tags; the append helpers would otherwise add to each other's lists.
// Returns an empty string when no folder can be made, and lists nothing then.
std::string SelfTestTempPath(const char* tag) {
  FixtureList& f = Fixtures();
  std::lock_guard<std::mutex> hold(f.lock);
  if (!f.folder || !f.folder->ok()) f.folder = std::make_unique<zypcng::store::TempFolder>();
  if (!f.folder->ok()) return {};
  // snprintf cuts a longer name instead of overrunning. The fixed parts take 13 characters and the
  // process id at most 20, so a tag of up to 62 characters always fits whole.
  char name[96];
  std::snprintf(name, sizeof name, "zypauth_%s_%lu.tmp", tag ? tag : "", static_cast<unsigned long>(::getpid()));
  std::string path = f.folder->File(name);
  f.paths.push_back(path);
  return path;
}

// Unlike SelfTestFiles::DeleteAll, this removes the files of every test, including one still
// running, so call it when no self-test is active.
void DeleteSelfTestFiles() {
  FixtureList& f = Fixtures();
  std::lock_guard<std::mutex> hold(f.lock);
  for (const std::string& p : f.paths) RemoveFixture(p);
  f.paths.clear();
  f.folder.reset();
}

namespace {

// Generates a key pair, writes the 64-byte public point to `point` and saves the key unprotected
// at `path`. The tests load it back through SetIdentity, so the file format is exercised too; the
// point goes into allow-lists and revocation lists.
bool NewIdentity(const std::string& path, zypcng::EcdsaP256& key, std::uint8_t* point) {
  return key.Generate() && key.ExportPublic(point) &&
         zypcng::SaveIdentity(path.c_str(), key, zypcng::IdProtectNone, true) == zypcng::IdOk;
}

// Replaces the whole file with the text, without its terminating zero. The append helpers add to a
// file instead, so this is the way to plant damaged or empty lists.
bool WriteText(const std::string& path, const char* text) {
  return zypcng::store::ReplaceTextFile(path.c_str(), text, std::strlen(text)) == zypcng::IdOk;
}

// Runs named cases in order; the first failure is remembered (and printed when a prefix is given).
class Cases {
 public:
  // A null prefix makes the run silent: the first failure is still remembered, but nothing is
  // printed.
  explicit Cases(const char* prefix) : m_prefix(prefix) {}
  // The arguments are evaluated before the call, so the work inside a check still runs after an
  // earlier failure and only its result is ignored. Long loops and dependent sections must
  // therefore test ok() themselves.
  bool operator()(bool passed, const char* text) {
    // Later failures are usually consequences of the first, so only the first one is reported.
    if (!m_ok) return false;
    if (!passed) {
      m_ok = false;
      if (m_prefix) {
        std::fprintf(stderr, "[zypauth] %s case failed: %s\n", m_prefix, text);
        std::fflush(stderr);
      }
    }
    return m_ok;
  }
  bool ok() const { return m_ok; }

 private:
  const char* m_prefix;
  bool m_ok = true;
};

// A built login token with the nonce its builder got back. The client has to keep that nonce,
// because the server's acknowledgement is checked against it.
struct Login {
  std::uint8_t token[kLoginTokenSize];
  std::uint8_t nonce[kNonceSize];
};

AuthResult Build(HubAuth& signer, const wchar_t* from, const wchar_t* to, Login& out,
                 const std::uint8_t* binding = nullptr) {
  return signer.BuildLogin(from, to, out.token, sizeof out.token, out.nonce, binding);
}

// For cases where only the result counts: the nonce that VerifyLogin returns is dropped. A
// successful call still records the nonce in the verifier, so the same token gives AuthReplay the
// next time.
AuthResult Verify(HubAuth& verifier, const wchar_t* claimed, const wchar_t* own, const std::uint8_t* token,
                  std::uint64_t length, long* skew = nullptr, const std::uint8_t* binding = nullptr) {
  std::uint8_t nonce[kNonceSize];
  return verifier.VerifyLogin(claimed, own, token, length, nonce, skew, binding);
}

// Runs the numbered sections in order on shared states. They depend on each other: an accepted
// token is used up at its verifier, and altered windows are put back before the next section. The
// plain returns on check.ok() stop the run where later sections would only build on a failure.
bool MainCases(Cases& check, SelfTestFiles& files) {
  const wchar_t* kServer = L"Auth.Server";
  const wchar_t* kClient = L"Auth.Client";
  // 1. fixtures
  zypcng::EcdsaP256 srvKey, cliKey, rogueKey, cli2Key;
  std::uint8_t srvPt[64], cliPt[64], roguePt[64], cli2Pt[64];
  // The hubs load keys and lists from files only, so every key and list of the test needs a path.
  const std::string srvkey = files.Path("srvkey"), clikey = files.Path("clikey"), rogue = files.Path("rogue");
  const std::string srvacl = files.Path("srvacl"), cliacl = files.Path("cliacl");
  if (!check(NewIdentity(srvkey, srvKey, srvPt) && NewIdentity(clikey, cliKey, cliPt) &&
                 NewIdentity(rogue, rogueKey, roguePt),
             "fixture identities"))
    return false;
  // Each side lists only the other side's name and key. The rogue key is on neither list, and the
  // null argument leaves the agreement column empty because logins do not need it.
  if (!check(zypcng::AppendAllowList(srvacl.c_str(), "Auth.Client", cliPt, nullptr) == zypcng::IdOk &&
                 zypcng::AppendAllowList(cliacl.c_str(), "Auth.Server", srvPt, nullptr) == zypcng::IdOk,
             "fixture allow-lists"))
    return false;
  // rogueState gets an identity but no allow-list: it can sign anything, and section 5 uses it as
  // a verifier that knows nobody.
  HubAuth server, client, rogueState;
  if (!check(server.SetIdentity(srvkey.c_str(), false, zypcng::IdProtectNone) == 0 &&
                 server.SetAllowList(srvacl.c_str()) == 0 &&
                 client.SetIdentity(clikey.c_str(), false, zypcng::IdProtectNone) == 0 &&
                 client.SetAllowList(cliacl.c_str()) == 0 &&
                 rogueState.SetIdentity(rogue.c_str(), false, zypcng::IdProtectNone) == 0 &&
                 server.AllowListCount() == 1 && server.CanAuthSign() && client.CanAuthSign(),
             "fixture states"))
    return false;

  // 2. login, acknowledge, replay
  Login login;
  // Must come out equal to the nonce the client was given, since the server signs its
  // acknowledgement over this value.
  std::uint8_t got[kNonceSize];
  check(Build(client, kClient, kServer, login) == AuthOk, "build login");
  check(server.VerifyLogin(kClient, kServer, login.token, kLoginTokenSize, got) == AuthOk &&
            std::memcmp(got, login.nonce, kNonceSize) == 0,
        "verify login");
  std::uint8_t ack[kAckTokenSize];
  check(server.BuildAck(kServer, kClient, login.nonce, ack, sizeof ack) == AuthOk, "build ack");
  // The acknowledgement is 67 bytes, too short for a 64-byte signature and a 16-byte nonce
  // together, so the client has to supply the nonce from its own login.
  check(client.VerifyAck(kServer, kClient, login.nonce, ack, sizeof ack) == AuthOk, "verify ack");
  // The same bytes were accepted above and are still fresh, so only the remembered nonce can
  // refuse them.
  check(Verify(server, kClient, kServer, login.token, kLoginTokenSize) == AuthReplay, "login replay");

  // 3. tampering
  Login l2;
  // The claimed name is listed but the signature is not by its key, so the answer is
  // AuthBadSignature. The next case claims a name that is not listed at all and gets
  // AuthNotListed.
  check(Build(rogueState, kClient, kServer, l2) == 0 && Verify(server, kClient, kServer, l2.token, 91) == AuthBadSignature,
        "rogue key");
  check(Build(rogueState, L"Auth.Admin", kServer, l2) == 0 &&
            Verify(server, L"Auth.Admin", kServer, l2.token, 91) == AuthNotListed,
        "unlisted claim");
  // The intended peer is part of what is signed. A token made for Auth.Other therefore fails as a
  // bad signature at Auth.Server, though the key and the claimed name are right.
  check(Build(client, kClient, L"Auth.Other", l2) == 0 && Verify(server, kClient, kServer, l2.token, 91) == AuthBadSignature,
        "other peer");
  // l2 is the untouched base for the altered copies below. Refused copies do not use it up.
  check(Build(client, kClient, kServer, l2) == 0, "build");
  Login t = l2;
  // The token is 2 bytes of magic, 1 of version, 16 of nonce, 8 of time and 64 of signature, 91 in
  // all. The signature thus starts at 27, and this flips a bit in its eleventh byte.
  t.token[27 + 10] ^= 0x04;
  check(Verify(server, kClient, kServer, t.token, 91) == AuthBadSignature, "signature bit");
  t = l2;
  // Byte 3 is the first byte of the nonce, which the signature covers.
  t.token[3] ^= 0x01;
  check(Verify(server, kClient, kServer, t.token, 91) == AuthBadSignature, "nonce bit");
  check(Verify(server, kClient, kServer, l2.token, 90) == AuthMalformed, "length 90");
  t = l2;
  // Inverting both bytes gives a wrong magic whatever its value is.
  t.token[0] = std::uint8_t(~t.token[0]);
  t.token[1] = std::uint8_t(~t.token[1]);
  check(Verify(server, kClient, kServer, t.token, 91) == AuthMalformed, "magic");
  t = l2;
  t.token[2] = 0x63;
  check(Verify(server, kClient, kServer, t.token, 91) == AuthBadVersion, "version");

  // 4. freshness
  t = l2;
  // The time is a big-endian count of seconds at offset 19, after magic, version and nonce. Moving
  // it back by 100000 puts it far outside the 300-second window.
  zypcng::WriteU64BE(t.token + 19, zypcng::ReadU64BE(t.token + 19) - 100000);
  long skew = 0;
  // The changed time also breaks the signature, so getting AuthStale shows that freshness is
  // checked first. The skew is about 100000; the bound of 99000 leaves room for the time the test
  // itself takes.
  check(Verify(server, kClient, kServer, t.token, 91, &skew) == AuthStale && skew >= 99000, "old token");
  server.SetAuthWindow(0);
  // A window of 0 switches the freshness check off. The same token then gets as far as the
  // signature, which no longer matches the changed time.
  check(Verify(server, kClient, kServer, t.token, 91) == AuthBadSignature, "window off");
  // Back to the default window, which the later sections on this state rely on.
  server.SetAuthWindow(300);

  // 5. missing pieces
  HubAuth bare;
  check(Build(bare, kClient, kServer, t) == AuthNoIdentity, "no identity");
  // With no list loaded a verifier refuses every name as not listed; it does not fall back to
  // accepting.
  check(Verify(rogueState, kClient, kServer, l2.token, 91) == AuthNotListed, "no allow-list");

  // 6, 7. block shapes and binding hash
  check(LooksLikeAuthBlock(l2.token, 91) && !LooksLikeAuthBlock("hello", 5), "auth block shape");
  std::uint8_t a[64], b[64], c[64], h1[32], h2[32], h3[32], h4[32];
  // Three different 64-byte patterns. They need not be points on the curve, because the binding
  // hash works on the bytes alone.
  for (int i = 0; i < 64; ++i) {
    a[i] = std::uint8_t(i);
    b[i] = std::uint8_t(0xA0 ^ i);
    c[i] = std::uint8_t(0x55 + i);
  }
  // Equal input gives an equal hash, another second point changes it, and so does swapping the two
  // points. Both ends of a link must therefore pass the points in the same order. A null point
  // makes the call fail.
  check(KeyXBindingHash(a, b, h1) && KeyXBindingHash(a, b, h2) && std::memcmp(h1, h2, 32) == 0 &&
            KeyXBindingHash(a, c, h3) && std::memcmp(h1, h3, 32) != 0 && KeyXBindingHash(b, a, h4) &&
            std::memcmp(h1, h4, 32) != 0 && !KeyXBindingHash(nullptr, b, h2),
        "binding hash");

  // 8. bound tokens
  check(Build(client, kClient, kServer, l2, h1) == 0 && Verify(server, kClient, kServer, l2.token, 91, nullptr, h1) == 0,
        "bound login");
  // One token is refused twice, each time for its signature and not as a replay: a login that
  // fails verification does not enter its nonce. A bound login is also refused by a verifier that
  // passes no binding, so a binding cannot be silently ignored.
  check(Build(client, kClient, kServer, l2, h1) == 0 &&
            Verify(server, kClient, kServer, l2.token, 91, nullptr, h3) == AuthBadSignature &&
            Verify(server, kClient, kServer, l2.token, 91) == AuthBadSignature,
        "login with another binding");
  // The opposite direction: leaving the binding out when signing does not satisfy a verifier that
  // expects one.
  check(Build(client, kClient, kServer, l2) == 0 &&
            Verify(server, kClient, kServer, l2.token, 91, nullptr, h1) == AuthBadSignature,
        "unbound login where a binding is expected");
  // The acknowledgement follows the same rule as the login: both sides must pass the same binding,
  // or both must pass none.
  check(server.BuildAck(kServer, kClient, l2.nonce, ack, sizeof ack, h1) == 0 &&
            client.VerifyAck(kServer, kClient, l2.nonce, ack, sizeof ack, h1) == 0 &&
            client.VerifyAck(kServer, kClient, l2.nonce, ack, sizeof ack, h3) == AuthBadSignature &&
            client.VerifyAck(kServer, kClient, l2.nonce, ack, sizeof ack) == AuthBadSignature,
        "bound ack");
  check(server.BuildAck(kServer, kClient, l2.nonce, ack, sizeof ack) == 0 &&
            client.VerifyAck(kServer, kClient, l2.nonce, ack, sizeof ack, h1) == AuthBadSignature,
        "unbound ack where a binding is expected");
  if (!check.ok()) return false;

  // 9. key rotation and revocation
  const std::string clikey2 = files.Path("clikey2"), srvacl2 = files.Path("srvacl2"), revoke = files.Path("revoke");
  // Two keys under one name are how a rotation overlaps: the old and the new key both log in until
  // the old one is revoked.
  check(NewIdentity(clikey2, cli2Key, cli2Pt) &&
            zypcng::AppendAllowList(srvacl2.c_str(), "Auth.Client", cliPt, nullptr) == 0 &&
            zypcng::AppendAllowList(srvacl2.c_str(), "Auth.Client", cli2Pt, nullptr) == 0,
        "rotation fixtures");
  HubAuth rot, client2;
  // client2 needs no allow-list, since it only signs. rot uses the server's key but has its own
  // allow-list and its own nonce cache.
  check(rot.SetIdentity(srvkey.c_str(), false, zypcng::IdProtectNone) == 0 && rot.SetAllowList(srvacl2.c_str()) == 0 &&
            client2.SetIdentity(clikey2.c_str(), false, zypcng::IdProtectNone) == 0,
        "rotation states");
  Login k1, k2, kr;
  check(Build(client, kClient, kServer, k1) == 0 && Verify(rot, kClient, kServer, k1.token, 91) == 0 &&
            Build(client2, kClient, kServer, k2) == 0 && Verify(rot, kClient, kServer, k2.token, 91) == 0 &&
            Build(rogueState, kClient, kServer, kr) == 0 && Verify(rot, kClient, kServer, kr.token, 91) == AuthBadSignature,
        "both rotated keys log in");
  check(zypcng::AppendRevocationList(revoke.c_str(), cliPt, 0, "rotated out") == 0 &&
            rot.SetRevocationList(revoke.c_str()) == 0 && rot.RevokedCount() == 1,
        "revocation list loads");
  // With one of two keys revoked, the name still has a usable key. The revoked key is then simply
  // not tried, and its login fails as AuthBadSignature. Fresh tokens are built because rot has
  // already accepted the earlier ones.
  check(Build(client, kClient, kServer, k1) == 0 && Verify(rot, kClient, kServer, k1.token, 91) == AuthBadSignature &&
            Build(client2, kClient, kServer, k2) == 0 && Verify(rot, kClient, kServer, k2.token, 91) == 0,
        "revoked first key");
  // Appending changes only the file; the state sees the new entry after the reload.
  check(zypcng::AppendRevocationList(revoke.c_str(), cli2Pt, 0, "compromised") == 0 &&
            rot.ReloadRevocationList() == 0 && rot.RevokedCount() == 2,
        "second revocation");
  // Once no usable key is left for a listed name the answer changes from AuthBadSignature to
  // AuthRevoked.
  check(Build(client2, kClient, kServer, k2) == 0 && Verify(rot, kClient, kServer, k2.token, 91) == AuthRevoked,
        "every key revoked");
  check(Build(rogueState, L"Auth.Admin", kServer, kr) == 0 &&
            Verify(rot, L"Auth.Admin", kServer, kr.token, 91) == AuthNotListed,
        "unlisted after revocation");

  // 10. unreadable revocation list
  const std::string revbad = files.Path("revbad");
  HubAuth unread;
  check(unread.SetIdentity(srvkey.c_str(), false, zypcng::IdProtectNone) == 0 &&
            unread.SetAllowList(srvacl.c_str()) == 0,
        "unreadable-list state");
  // A configured list that cannot be read refuses everyone, even a key that nobody revoked,
  // because the state cannot know who is on it. The path is kept despite the error, so the reloads
  // below need no new SetRevocationList.
  check(unread.SetRevocationList(revbad.c_str()) == zypcng::IdFileNotFound && !unread.IsRevocationUsable() &&
            Build(client, kClient, kServer, k1) == 0 && Verify(unread, kClient, kServer, k1.token, 91) == AuthRevoked,
        "missing list refuses everyone");
  // k1 is tried again here and in the next check. That works because a refused login does not
  // enter its nonce; the last check accepts it.
  check(WriteText(revbad, "not-a-hex-point\n") && unread.ReloadRevocationList() == zypcng::IdMalformed &&
            !unread.IsRevocationUsable() && Verify(unread, kClient, kServer, k1.token, 91) == AuthRevoked,
        "damaged list refuses everyone");
  // A file with only a comment is a valid list with no entries, which differs from a missing or
  // damaged one: logins work again.
  check(WriteText(revbad, "# empty but valid\n") && unread.ReloadRevocationList() == 0 && unread.IsRevocationUsable() &&
            unread.RevokedCount() == 0 && Verify(unread, kClient, kServer, k1.token, 91) == 0,
        "empty list");

  // 11. self-revocation
  const std::string revself = files.Path("revself");
  // Two states for the two orders. With the identity first, loading the list reports IdRevoked but
  // the list still takes effect; with the list first, the revoked identity is refused and the
  // state cannot sign.
  HubAuth selfA, selfB;
  check(zypcng::AppendRevocationList(revself.c_str(), srvPt, 0, "server key retired") == 0 &&
            selfA.SetIdentity(srvkey.c_str(), false, zypcng::IdProtectNone) == 0 &&
            selfA.SetRevocationList(revself.c_str()) == zypcng::IdRevoked && selfA.RevokedCount() == 1,
        "own key on the list");
  check(selfB.SetRevocationList(revself.c_str()) == 0 &&
            selfB.SetIdentity(srvkey.c_str(), false, zypcng::IdProtectNone) == zypcng::IdRevoked && !selfB.CanAuthSign(),
        "revoked identity does not load");
  if (!check.ok()) return false;

  // 12. relay attestation
  static const char kBody[37] = "relay self-test body, 36 bytes long.";
  const wchar_t* kSrc = L"Auth.Client.Widget";
  const wchar_t* kDst = L"Auth.Leaf";
  const wchar_t* kName = L"ZypmsgBCast";
  std::uint8_t att[kRelayMaxSize], att2[kRelayMaxSize];
  // Holds the length written by each AttestRelay. It varies with the origin's name, so verifiers
  // must get this value and not the buffer's size.
  std::uint64_t alen = 0, alen2 = 0;
  wchar_t origin[256];
  // "Auth.Client" is 11 bytes in UTF-8 and the fixed part 77, so the block has 88 bytes.
  check(client.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att, sizeof att, &alen) == 0 && alen == 11 + 77,
        "attest");
  // The origin is not an argument of the check: it is read from the block and handed back once the
  // signature has been verified under a key listed for it.
  check(server.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == 0 &&
            std::wstring(origin) == kClient,
        "verify relay");
  // The source is signed but need not lie under the origin's name, so an origin may attest for a
  // source called anything.
  check(client.AttestRelay(kClient, L"Somewhere.Else", kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == 0 &&
            server.VerifyRelay(L"Somewhere.Else", kDst, kName, kBody, 36, att2, alen2, origin, 256) == 0,
        "any source");
  static const char kOther[37] = "relay self-test body, 36 bytes LONG.";
  // Body, body length, message name and destination are changed one at a time, and each breaks the
  // signature. kOther has the same length as kBody, so the first case depends on the content
  // alone.
  check(server.VerifyRelay(kSrc, kDst, kName, kOther, 36, att, alen, origin, 256) == AuthBadSignature &&
            server.VerifyRelay(kSrc, kDst, kName, kBody, 35, att, alen, origin, 256) == AuthBadSignature &&
            server.VerifyRelay(kSrc, kDst, L"ZypmsgUCast", kBody, 36, att, alen, origin, 256) == AuthBadSignature &&
            server.VerifyRelay(kSrc, L"Auth.Other", kName, kBody, 36, att, alen, origin, 256) == AuthBadSignature,
        "relay content changes");
  // The origin buffer must be empty after a refusal; otherwise a caller that overlooked the result
  // could act on a name nobody proved.
  check(rogueState.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == 0 &&
            server.VerifyRelay(kSrc, kDst, kName, kBody, 36, att2, alen2, origin, 256) == AuthBadSignature &&
            origin[0] == 0,
        "rogue relay");
  check(rogueState.AttestRelay(L"Auth.Rogue", kSrc, kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == 0 &&
            server.VerifyRelay(kSrc, kDst, kName, kBody, 36, att2, alen2, origin, 256) == AuthNotListed,
        "unlisted origin");
  check(client.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == 0, "attest again");
  Bytes r(att2, att2 + alen2);
  // One byte less than the fixed part, so no name of any length could fit.
  check(server.VerifyRelay(kSrc, kDst, kName, kBody, 36, r.data(), 76, origin, 256) == AuthMalformed, "relay length 76");
  {
    Bytes x = r;
    x[0] = std::uint8_t(~x[0]);
    x[1] = std::uint8_t(~x[1]);
    check(server.VerifyRelay(kSrc, kDst, kName, kBody, 36, x.data(), x.size(), origin, 256) == AuthMalformed,
          "relay magic");
    x = r;
    x[2] = 0x63;
    check(server.VerifyRelay(kSrc, kDst, kName, kBody, 36, x.data(), x.size(), origin, 256) == AuthBadVersion,
          "relay version");
    // Bytes 3 and 4 hold the length of the origin's name, high byte first. 65535 reaches past the
    // end of the block and 0 means no name; both are refused as malformed before any key is looked
    // up.
    for (int n : {65535, 0}) {
      x = r;
      x[3] = std::uint8_t(n >> 8);
      x[4] = std::uint8_t(n);
      check(server.VerifyRelay(kSrc, kDst, kName, kBody, 36, x.data(), x.size(), origin, 256) == AuthMalformed,
            "relay name length");
    }
    x = r;
    x[3] = 0;
    x[4] = 4;
    // The name occupies bytes 5 to 15, so removing 9 to 15 leaves "Auth". The block shrinks from
    // 88 to 81 bytes, which is 77 + 4, so it is well formed and fails only because "Auth" is not
    // listed.
    x.erase(x.begin() + 9, x.begin() + 16);  // "Auth.Client" cut to "Auth", the block to its length
    check(server.VerifyRelay(kSrc, kDst, kName, kBody, 36, x.data(), x.size(), origin, 256) == AuthNotListed,
          "relay short origin");
    x = r;
    // The byte 0xFF cannot occur in UTF-8, so the name is rejected as malformed and never reaches
    // the allow-list.
    x[5] = 0xFF;
    check(server.VerifyRelay(kSrc, kDst, kName, kBody, 36, x.data(), x.size(), origin, 256) == AuthMalformed,
          "relay origin not UTF-8");
    x = r;
    const std::size_t n = 11;
    // The time follows the name: with n = 11 it lies at offset 16, and the signature fills bytes
    // 24 to 87.
    zypcng::WriteU64BE(x.data() + 5 + n, zypcng::ReadU64BE(x.data() + 5 + n) - 100000);
    long rskew = 0;
    check(server.VerifyRelay(kSrc, kDst, kName, kBody, 36, x.data(), x.size(), origin, 256, &rskew) == AuthStale &&
              rskew >= 99000,
          "old relay");
  }
  // A message without name and body is legal. Null must mean the same when signing and when
  // verifying, or the signature would not match.
  check(client.AttestRelay(kClient, kSrc, kDst, nullptr, nullptr, 0, att2, sizeof att2, &alen2) == 0 &&
            server.VerifyRelay(kSrc, kDst, nullptr, nullptr, 0, att2, alen2, origin, 256) == 0,
        "empty relay");
  check(bare.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == AuthNoIdentity,
        "relay without identity");
  // The two kinds of block must not be taken for each other, since the shape is tested before
  // anything is verified.
  check(LooksLikeRelayBlock(att, alen) && !LooksLikeRelayBlock(l2.token, 91) && !LooksLikeAuthBlock(att, alen),
        "relay block shape");
  if (!check.ok()) return false;

  // 13. relay replay
  HubAuth relayOff, relayOn, relayOther;
  // These verifiers have an allow-list and no identity: checking an attestation needs no key of
  // one's own.
  for (HubAuth* h : {&relayOff, &relayOn, &relayOther})
    check(h->SetAllowList(srvacl.c_str()) == 0, "relay verifier setup");
  relayOff.RefuseRelayReplay(false);
  check(client.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att, sizeof att, &alen) == 0, "attest for replay");
  check(relayOff.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == 0 &&
            relayOff.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == 0,
        "replay allowed when off");
  check(relayOn.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == 0 &&
            relayOn.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == AuthReplay && origin[0] == 0,
        "replay refused");
  {
    // The same attestation with s replaced by n - s also verifies: it must still count as a replay.
    Bytes flipped(att, att + alen);
    // The signature is the last 64 bytes, r and then s, so s starts at alen - 32. LowS writes its
    // low form: if s was high, the copy now holds n - s and is already the flipped one.
    detail::LowS(att + alen - 32, flipped.data() + alen - 32);
    // s was low already, so LowS changed nothing and n - s has to be computed here.
    if (std::memcmp(flipped.data() + alen - 32, att + alen - 32, 32) == 0) {
      static const std::uint8_t kN[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                          0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
      int borrow = 0;
      // Big-endian subtraction from the last byte up. A negative difference borrows from the next
      // higher byte: d = -3 stores 253 and sets borrow to 1.
      for (int i = 31; i >= 0; --i) {
        int d = int(kN[i]) - int(att[alen - 32 + i]) - borrow;
        borrow = d < 0;
        flipped[alen - 32 + i] = std::uint8_t(d + (borrow ? 256 : 0));
      }
    }
    check(relayOn.VerifyRelay(kSrc, kDst, kName, kBody, 36, flipped.data(), alen, origin, 256) == AuthReplay,
          "flipped signature is a replay");
  }
  // The same content, perhaps in the same second, gets a new signature. The replay key includes r,
  // so this is a new item and not a replay.
  check(client.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == 0 &&
            relayOn.VerifyRelay(kSrc, kDst, kName, kBody, 36, att2, alen2, origin, 256) == 0,
        "another attestation verifies");
  // Each state has its own cache, so an attestation seen by one hub remains valid at another.
  check(relayOther.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == 0, "another hub accepts once");
  // The entry is made only after verification succeeds. Otherwise a copy with a changed body could
  // block the genuine message that follows.
  check(client.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == 0 &&
            relayOn.VerifyRelay(kSrc, kDst, kName, kOther, 36, att2, alen2, origin, 256) == AuthBadSignature &&
            relayOn.VerifyRelay(kSrc, kDst, kName, kBody, 36, att2, alen2, origin, 256) == 0,
        "refused attempt does not enter the cache");
  relayOn.SetAuthWindow(0);
  // Switching the freshness window off does not switch off or empty the replay cache.
  check(relayOn.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == AuthReplay,
        "replay refused with the window off");
  relayOn.SetAuthWindow(300);
  if (!check.ok()) return false;
  // Fill the cache with fresh attestations: it refuses further ones rather than forgetting the first.
  HubAuth filler;
  // This puts att into the cache as the first entry, which the last check of the section looks
  // for.
  check(filler.SetAllowList(srvacl.c_str()) == 0 &&
            filler.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == 0,
        "fill setup");
  // Starts at 1 because att is already held: 4095 more make 4096, the limit. The whole fill must
  // finish inside the 300-second window, as only entries still fresh make a full cache refuse. The
  // test of check.ok() avoids thousands of pointless signatures after a failure.
  for (std::size_t i = 1; i < kReplayCacheLimit && check.ok(); ++i)
    check(client.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == 0 &&
              filler.VerifyRelay(kSrc, kDst, kName, kBody, 36, att2, alen2, origin, 256) == 0,
          "fill the relay cache");
  check(client.AttestRelay(kClient, kSrc, kDst, kName, kBody, 36, att2, sizeof att2, &alen2) == 0 &&
            filler.VerifyRelay(kSrc, kDst, kName, kBody, 36, att2, alen2, origin, 256) == AuthReplayCacheFull,
        "a full cache of fresh entries refuses");
  // The answer is AuthReplay and not AuthReplayCacheFull, so the search for a known entry comes
  // before the check for room.
  check(filler.VerifyRelay(kSrc, kDst, kName, kBody, 36, att, alen, origin, 256) == AuthReplay,
        "the first attestation is still a replay");
  return check.ok();
}

}  // namespace

// Runs the main cases first and skips the two sub-tests if they fail. The main cases run without a
// prefix and print nothing; the sub-tests print their first failure.
bool AuthSelfTest() {
  try {
    bool ok;
    {
      // The inner block ends this object's life before the sub-tests start, so the main fixtures
      // are deleted by then.
      SelfTestFiles files;
      Cases check(nullptr);
      ok = files.ok() && MainCases(check, files);
    }
    if (!ok) return false;
    // Both results are stored before they are combined, so a failure in one sub-test does not hide
    // the result of the other.
    bool seal = SealReplaySelfTest();
    bool dist = RevDistSelfTest();
    return seal && dist;
  } catch (...) {
    // An exception counts as a failed test and does not leave the function.
    return false;
  }
}

// One sender seals to a recipient modelled by several separate states, because each has its own
// replay cache and some cases need an empty one. The last part overfills a cache to test the floor
// that replaces evicted entries.
bool SealReplaySelfTest() {
  try {
    SelfTestFiles files;
    Cases check("seal-replay");
    if (!check(files.ok(), "private temporary folder")) return false;
    const wchar_t* kFrom = L"Auth.Client";
    const wchar_t* kTo = L"Auth.Server";
    const std::string recipagr = files.Path("recipagr"), sendacl = files.Path("sendacl");
    const std::string sendkey = files.Path("sendkey"), recipkey = files.Path("recipkey"),
                      recipacl = files.Path("recipacl");
    zypcng::EcdhP256 agr;
    zypcng::EcdsaP256 sendId, recipId;
    std::uint8_t agrPt[64], sendPt[64], recipPt[64];
    if (!check(agr.Generate(), "generate recipient agreement key")) return false;
    if (!check(zypcng::SaveAgreement(recipagr.c_str(), agr, zypcng::IdProtectNone, true) == 0,
               "save recipient agreement key"))
      return false;
    if (!check(agr.ExportPublic(agrPt), "export recipient agreement point")) return false;
    // Sealing needs the recipient's agreement point, so the sender's list carries agrPt in its
    // extra column. Opening needs only the sender's identity point. recipId merely fills the
    // identity column; no state loads it.
    if (!check(NewIdentity(sendkey, sendId, sendPt) && NewIdentity(recipkey, recipId, recipPt) &&
                   zypcng::AppendAllowList(sendacl.c_str(), "Auth.Server", recipPt, agrPt) == 0 &&
                   zypcng::AppendAllowList(recipacl.c_str(), "Auth.Client", sendPt, nullptr) == 0,
               "write sender allow-list with agreement column"))
      return false;
    HubAuth sender;
    if (!check(sender.SetIdentity(sendkey.c_str(), false, zypcng::IdProtectNone) == 0, "sender identity")) return false;
    if (!check(sender.SetAllowList(sendacl.c_str()) == 0, "sender allow-list")) return false;
    // Gives a fresh state the sender's name and the shared agreement key, so all recipients can
    // open the same bodies. r1 is set up step by step below for more exact failure texts.
    auto recipient = [&](HubAuth& h) {
      return h.SetAllowList(recipacl.c_str()) == 0 &&
             h.SetAgreementKey(recipagr.c_str(), false, zypcng::IdProtectNone) == 0;
    };
    HubAuth r1;
    if (!check(r1.SetAllowList(recipacl.c_str()) == 0, "recipient allow-list")) return false;
    if (!check(r1.SetAgreementKey(recipagr.c_str(), false, zypcng::IdProtectNone) == 0, "recipient agreement key"))
      return false;

    static const char kPayload[40] = "seal replay self-test payload, 39 bytes";
    Bytes body(512), body2(512), plain(128);
    std::uint64_t len = 0, len2 = 0, got = 0;
    if (!check(sender.SealFor(kFrom, kTo, kPayload, 39, body.data(), body.size(), &len) == 0, "seal")) return false;
    check(r1.IsSealReplayRefused(), "default is ON");
    r1.RefuseSealReplay(false);
    check(r1.OpenFrom(kFrom, kTo, body.data(), len, plain.data(), plain.size(), &got) == 0, "open once with refusal off");
    check(got == 39 && std::memcmp(plain.data(), kPayload, 39) == 0, "opened plaintext matches");
    check(r1.OpenFrom(kFrom, kTo, body.data(), len, plain.data(), plain.size(), &got) == 0, "open twice with refusal off");
    HubAuth r2;
    check(recipient(r2), "refusing recipient setup");
    check(r2.OpenFrom(kFrom, kTo, body.data(), len, plain.data(), plain.size(), &got) == 0, "first open with refusal on");
    check(r2.OpenFrom(kFrom, kTo, body.data(), len, plain.data(), plain.size(), &got) == zypseal::SealReplay,
          "second open is refused as a replay");
    // plain still holds the text from the accepted open just before, so finding none of it now
    // shows that the refused call cleared it and did not merely return early. The loop looks at
    // every offset from 0 to 89, the last one where 39 bytes fit in 128.
    bool clean = got == 0;
    for (std::size_t i = 0; i + 39 <= plain.size(); ++i)
      if (std::memcmp(plain.data() + i, kPayload, 39) == 0) clean = false;
    check(clean, "refused replay leaves no plaintext behind");
    check(sender.SealFor(kFrom, kTo, kPayload, 39, body2.data(), body2.size(), &len2) == 0,
          "second seal of identical plaintext");
    // Replay is judged on the sealed bytes and not on the text: sending the same words twice is
    // legitimate and must open both times.
    check(len2 == len && std::memcmp(body.data(), body2.data(), len) != 0, "two seals of one plaintext differ on the wire");
    check(r2.OpenFrom(kFrom, kTo, body2.data(), len2, plain.data(), plain.size(), &got) == 0,
          "second seal still opens under refusal");
    HubAuth r3;
    check(recipient(r3), "second recipient setup");
    check(r3.OpenFrom(kFrom, kTo, body.data(), len, plain.data(), plain.size(), &got) == 0,
          "one body is not a replay at a second recipient");
    HubAuth r4;
    check(recipient(r4), "poison recipient setup");
    {
      // A copy with one flipped bit is refused first, then the genuine body goes to the same
      // state. If refused bodies were remembered, the second would be taken for a replay.
      Bytes bad(body.begin(), body.begin() + std::ptrdiff_t(len));
      bad[len - 100] ^= 0x10;
      check(r4.OpenFrom(kFrom, kTo, bad.data(), len, plain.data(), plain.size(), &got) != 0, "tampered body is refused");
    }
    check(r4.OpenFrom(kFrom, kTo, body.data(), len, plain.data(), plain.size(), &got) == 0,
          "a refused body did not poison the cache");
    if (!check.ok()) return false;

    // Seal replay differs from relay replay: a full cache evicts entries and keeps accepting. To
    // make up for that it raises a floor, and bodies sealed at or before the floor are refused
    // even though their entries are gone.
    HubAuth ring;
    check(recipient(ring), "ring recipient setup");
    const std::int64_t now = std::int64_t(std::time(nullptr));
    Bytes old(512);
    std::uint64_t oldLen = 0;
    // An explicit seal time makes this body clearly older than the fillers. One hour is well
    // within the default seal window of 86400 seconds, so it still opens.
    check(sender.SealFor(kFrom, kTo, kPayload, 39, old.data(), old.size(), &oldLen, now - 3600) == 0,
          "seal a body an hour ago");
    check(ring.OpenFrom(kFrom, kTo, old.data(), oldLen, plain.data(), plain.size(), &got) == 0 &&
              ring.OpenFrom(kFrom, kTo, old.data(), oldLen, plain.data(), plain.size(), &got) == zypseal::SealReplay,
          "the oldest body opens, and is then held");
    Bytes first, middle, last, filler(512);
    // With the old body, 4098 bodies enter a cache of 4096, so two are evicted: the old one, then
    // a filler from the earliest second. The first, the middle (2049 of 4097) and the last filler
    // are kept for the checks below.
    for (std::size_t i = 1; i <= kReplayCacheLimit + 1 && check.ok(); ++i) {
      std::uint64_t fl = 0;
      check(sender.SealFor(kFrom, kTo, kPayload, 39, filler.data(), filler.size(), &fl) == 0, "seal a filler body");
      check(ring.OpenFrom(kFrom, kTo, filler.data(), fl, plain.data(), plain.size(), &got) == 0, "open a filler body");
      if (i == 1) first.assign(filler.begin(), filler.begin() + std::ptrdiff_t(fl));
      if (i == 2049) middle.assign(filler.begin(), filler.begin() + std::ptrdiff_t(fl));
      last.assign(filler.begin(), filler.begin() + std::ptrdiff_t(fl));
    }
    if (!check.ok()) return false;
    // Its entry has been evicted, so the refusal comes from the floor and not from the cache.
    check(ring.OpenFrom(kFrom, kTo, old.data(), oldLen, plain.data(), plain.size(), &got) == zypseal::SealReplay,
          "an evicted body older than the floor is REFUSED");
    // Above the old body's own time, which shows that a filler was evicted too and not just the
    // old body.
    check(ring.SealReplayFloor() > now - 3600, "the floor was actually raised");
    // The floor is inclusive: a body of the floor's own second may be one that was evicted.
    check(ring.OpenFrom(kFrom, kTo, first.data(), first.size(), plain.data(), plain.size(), &got) == zypseal::SealReplay,
          "a same-second evicted body is refused too");
    std::uint64_t nl = 0;
    // The first second past the floor. Sealing at the current time could fall into the floor's own
    // second on a fast machine, and the body would rightly be refused.
    check(sender.SealFor(kFrom, kTo, kPayload, 39, filler.data(), filler.size(), &nl, ring.SealReplayFloor() + 1) == 0,
          "seal a body after the floor was raised");
    check(ring.OpenFrom(kFrom, kTo, filler.data(), nl, plain.data(), plain.size(), &got) == 0,
          "a new body still opens with the floor standing");
    // This body opened once and must stay refused, whether its entry or the floor answers. The
    // same holds for the middle one.
    check(ring.OpenFrom(kFrom, kTo, last.data(), last.size(), plain.data(), plain.size(), &got) == zypseal::SealReplay,
          "the newest body is still refused");
    check(ring.OpenFrom(kFrom, kTo, middle.data(), middle.size(), plain.data(), plain.size(), &got) == zypseal::SealReplay,
          "a body from the middle is still refused");
    check(ring.CanOpen() && sender.CanSeal(), "recipient can open / sender can seal");
    return check.ok();
  } catch (...) {
    return false;
  }
}

// Four keys play the parts: the authority that signs lists, a rogue issuer, a victim to be
// revoked, and an extra point for a later list. One receiver, recv, goes through the whole
// sequence, so its epoch and revoked set carry over from step to step.
bool RevDistSelfTest() {
  try {
    SelfTestFiles files;
    Cases check("rev-dist");
    if (!check(files.ok(), "private temporary folder")) return false;
    const wchar_t* kClient = L"Auth.Client";
    const wchar_t* kServer = L"Auth.Server";
    zypcng::EcdsaP256 authKey, rogueKey, victimKey, extraKey;
    std::uint8_t authPt[64], roguePt[64], victimPt[64], extraPt[64];
    if (!check(authKey.Generate() && rogueKey.Generate() && victimKey.Generate() && extraKey.Generate(),
               "generate fixture keys"))
      return false;
    if (!check(authKey.ExportPublic(authPt) && rogueKey.ExportPublic(roguePt) && victimKey.ExportPublic(victimPt) &&
                   extraKey.ExportPublic(extraPt),
               "export fixture points"))
      return false;
    // extraKey is not saved: only its public point is needed, as an entry in a list.
    const std::string rdauth = files.Path("rdauth"), rdrogue = files.Path("rdrogue"), rdvic = files.Path("rdvic");
    if (!check(zypcng::SaveIdentity(rdauth.c_str(), authKey, zypcng::IdProtectNone, true) == 0 &&
                   zypcng::SaveIdentity(rdrogue.c_str(), rogueKey, zypcng::IdProtectNone, true) == 0 &&
                   zypcng::SaveIdentity(rdvic.c_str(), victimKey, zypcng::IdProtectNone, true) == 0,
               "save fixture keys"))
      return false;
    const std::string recvrev = files.Path("rdrecvrev"), recvacl = files.Path("rdrecvacl"),
                      issrev = files.Path("rdissrev");
    // The file has to exist before the receiver names it, because a missing list would make it
    // refuse every login, including the one expected to succeed below.
    check(WriteText(recvrev, "# empty\n"), "seed empty receiver revocation file");
    check(zypcng::AppendAllowList(recvacl.c_str(), "Auth.Client", victimPt, nullptr) == 0, "seed receiver allow-list");
    check(zypcng::AppendRevocationList(issrev.c_str(), victimPt, 0, "compromised") == 0, "seed issuer revocation file");
    HubAuth issuer;
    check(issuer.SetIdentity(rdauth.c_str(), false, zypcng::IdProtectNone) == 0 &&
              issuer.SetRevocationList(issrev.c_str()) == 0,
          "issuer setup");
    // Room for 8 entries, 141 + 72 * 8 = 717 bytes, though one will be used.
    Bytes block(RevListLen(8));
    std::uint64_t blen = 0;
    check(issuer.IssueRevocationList(10, block.data(), block.size(), &blen) == 0, "issue a list");
    // One entry gives 141 + 72 = 213 bytes.
    check(blen == RevListLen(1) && blen == 213, "issued length matches RevListLen(1)");
    // Cut to the real length, since the altered copies below pass their vector's size as the
    // block's length.
    block.resize(blen);
    HubAuth recv;
    check(recv.SetAllowList(recvacl.c_str()) == 0 && recv.SetRevocationList(recvrev.c_str()) == 0, "receiver setup");
    HubAuth victim;
    check(victim.SetIdentity(rdvic.c_str(), false, zypcng::IdProtectNone) == 0, "victim setup");
    Login vl;
    // The starting point: the victim's key works, so its later refusal must come from the
    // distributed list.
    check(Build(victim, kClient, kServer, vl) == 0 && Verify(recv, kClient, kServer, vl.token, 91) == 0,
          "victim logs in before the revocation");
    check(!recv.HasRevocationAuthority(), "default has no authority");
    std::uint64_t added = 0;
    check(recv.ApplyRevocationList(block.data(), blen, &added) == RevNoAuthority,
          "a list is refused with no authority configured");
    check(recv.SetRevocationAuthority(authPt) == 0, "configure the authority");
    if (!check.ok()) return false;

    const std::string roguerev = files.Path("rdroguerev");
    HubAuth rogue;
    check(zypcng::AppendRevocationList(roguerev.c_str(), victimPt, 0, "compromised") == 0 &&
              rogue.SetIdentity(rdrogue.c_str(), false, zypcng::IdProtectNone) == 0 &&
              rogue.SetRevocationList(roguerev.c_str()) == 0,
          "seed rogue issuer list");
    Bytes rblock(RevListLen(8));
    std::uint64_t rlen = 0;
    // Epoch 99 is far newer than anything the receiver has seen, so the refusal that follows can
    // only be due to the issuer.
    check(rogue.IssueRevocationList(99, rblock.data(), rblock.size(), &rlen) == 0 && rlen == RevListLen(1),
          "rogue issues a well-formed list");
    check(recv.ApplyRevocationList(rblock.data(), rlen, &added) == RevWrongIssuer,
          "a list from a non-authority is refused as wrong issuer");
    check(recv.RevokedCount() == 0, "the rogue list revoked nothing");
    // Applies a copy of the good block with one bit changed at the given offset. The original
    // stays intact for the real application further down.
    auto flipped = [&](std::size_t offset) {
      Bytes x = block;
      x[offset] ^= 0x01;
      return recv.ApplyRevocationList(x.data(), x.size(), &added);
    };
    check(flipped(blen - 1) == RevBadSignature, "a flipped signature bit is refused");
    // Entries start at 13, after 2 bytes of magic, 1 of version, 8 of epoch and 2 of count; this
    // hits the first entry's point.
    check(flipped(13 + 5) == RevBadSignature, "a flipped entry bit is refused");
    // The last byte of the epoch: 10 becomes 11, which would still be newer, so only the signature
    // can catch it.
    check(flipped(10) == RevBadSignature, "a flipped epoch bit is refused");
    check(recv.RevokedCount() == 0, "no tampered list revoked anything");
    // An empty list already takes 141 bytes, so 140 is too short for any block.
    check(recv.ApplyRevocationList(block.data(), 140, &added) == RevNotABlock, "a truncated block is refused as format");
    {
      Bytes x = block;
      // The low byte of the count. Two entries would need 285 bytes and the block has 213, so the
      // length does not fit and the signature is never reached.
      x[12] = 2;
      check(recv.ApplyRevocationList(x.data(), x.size(), &added) == RevNotABlock,
            "a count larger than the buffer is refused as format");
      x = block;
      x[1] = 'X';
      check(recv.ApplyRevocationList(x.data(), x.size(), &added) == RevNotABlock, "a bad magic is refused as format");
      x = block;
      x[2] = 2;
      check(recv.ApplyRevocationList(x.data(), x.size(), &added) == RevBadVersion,
            "an unknown version is refused as version");
    }
    check(recv.ApplyRevocationList(block.data(), blen, &added) == 0, "the authority's list applies");
    check(added == 1, "one point was added");
    check(recv.RevocationEpoch() == 10, "the epoch was recorded");
    // The victim's key is the only one listed for its name, hence AuthRevoked and not
    // AuthBadSignature.
    check(Build(victim, kClient, kServer, vl) == 0 && Verify(recv, kClient, kServer, vl.token, 91) == AuthRevoked,
          "the victim is refused after the distributed revocation");
    bool onDisk = false;
    // Reads the file itself and not the receiver's memory, to show that the revocation would
    // survive a restart.
    check(zypcng::IsRevoked(recvrev.c_str(), victimPt, &onDisk) == 0 && onDisk, "applied points are on disk");
    // The epoch must be strictly greater than the last one applied; an equal epoch counts as
    // already seen.
    check(recv.ApplyRevocationList(block.data(), blen, &added) == RevNotNewer, "the same list again is stale");
    {
      // A restarted hub reads the last applied epoch from beside its list.
      HubAuth restarted;
      // Without the stored epoch a restarted hub would begin at 0 and accept any old list of the
      // authority again.
      check(restarted.SetRevocationList(recvrev.c_str()) == 0 && restarted.SetRevocationAuthority(authPt) == 0 &&
                restarted.RevocationEpoch() == 10 &&
                restarted.ApplyRevocationList(block.data(), blen, &added) == RevNotNewer,
            "a restarted hub refuses the list it already applied");
    }
    Bytes older(RevListLen(8));
    std::uint64_t olen = 0;
    // Issuing puts no lower limit on the epoch here; refusing to go back is the receiver's job.
    check(issuer.IssueRevocationList(9, older.data(), older.size(), &olen) == 0, "issue an older epoch");
    check(recv.ApplyRevocationList(older.data(), olen, &added) == RevNotNewer, "a lower epoch is refused as stale");
    if (!check.ok()) return false;

    const std::string iss2rev = files.Path("rdiss2rev");
    HubAuth issuer2;
    // The same authority key with a different list: it names the extra point and leaves out the
    // victim.
    check(zypcng::AppendRevocationList(iss2rev.c_str(), extraPt, 0, "compromised") == 0 &&
              issuer2.SetIdentity(rdauth.c_str(), false, zypcng::IdProtectNone) == 0 &&
              issuer2.SetRevocationList(iss2rev.c_str()) == 0,
          "seed a second issuer list without the victim");
    check(!issuer2.IsListedRevoked(victimPt), "the second list does not contain the victim");
    Bytes newer(RevListLen(8));
    std::uint64_t nlen = 0;
    check(issuer2.IssueRevocationList(20, newer.data(), newer.size(), &nlen) == 0, "issue a newer list");
    // Applying merges: the block's points are added to those already held, and nothing is removed.
    // A key once revoked stays revoked even if a later list omits it.
    check(recv.ApplyRevocationList(newer.data(), nlen, &added) == 0, "the newer list applies");
    check(added == 1 && recv.IsListedRevoked(extraPt), "it added its own point");
    check(recv.IsListedRevoked(victimPt), "the omitted point was NOT un-revoked");
    check(Build(victim, kClient, kServer, vl) == 0 && Verify(recv, kClient, kServer, vl.token, 91) == AuthRevoked,
          "the victim is still refused after the omitting list");
    // A higher epoch with known points is accepted, and `added` counts only points that were new,
    // here 0.
    check(issuer2.IssueRevocationList(21, newer.data(), newer.size(), &nlen) == 0 &&
              recv.ApplyRevocationList(newer.data(), nlen, &added) == 0 && added == 0,
          "a re-issued identical set adds nothing");
    HubAuth noFile;
    check(noFile.SetRevocationAuthority(authPt) == 0, "authority with no revocation file");
    // The revocations of a list that cannot be written down would be lost at the next restart, so
    // it is refused outright.
    check(noFile.ApplyRevocationList(newer.data(), nlen, &added) == RevNoFile,
          "a list with nowhere durable to go is refused");
    if (!check.ok()) return false;

    const std::string selfrev = files.Path("rdselfrev");
    HubAuth issuer3;
    // The identity is loaded before the list that revokes it. In the other order SetIdentity would
    // refuse the key, and this state could not sign its own revocation.
    check(issuer3.SetIdentity(rdauth.c_str(), false, zypcng::IdProtectNone) == 0, "authority compromised");
    check(zypcng::AppendRevocationList(selfrev.c_str(), authPt, 0, "compromised") == 0 &&
              issuer3.SetRevocationList(selfrev.c_str()) == zypcng::IdRevoked,
          "seed self-revoking issuer list");
    Bytes selfBlock(RevListLen(8));
    std::uint64_t slen = 0;
    // The state can still sign a list though its own key is on it, so an authority is able to
    // announce that its key must no longer be believed.
    check(issuer3.IssueRevocationList(30, selfBlock.data(), selfBlock.size(), &slen) == 0,
          "issue the self-revoking list");
    check(recv.HasRevocationAuthority(), "self-revoke receiver setup");
    check(recv.ApplyRevocationList(selfBlock.data(), slen, &added) == 0, "the self-revoking list applies");
    // Applying the list revokes the point that signed it, and the receiver drops its authority at
    // once. It accepts no further list until another authority is set.
    check(!recv.HasRevocationAuthority(), "and the authority is gone");
    // The missing authority is reported ahead of the epoch, which would be RevNotNewer here.
    check(recv.ApplyRevocationList(selfBlock.data(), slen, &added) == RevNoAuthority,
          "so the next list from it is refused");
    check(recv.SetRevocationAuthority(authPt) == zypcng::IdRevoked, "a revoked point cannot be named as the authority");
    if (!check.ok()) return false;

    HubAuth stale;
    check(stale.GetMaxRevocationStaleness() == 0 && stale.IsRevocationFresh(), "staleness is off by default");
    const std::string stalerev = files.Path("rdstalerev");
    check(zypcng::AppendRevocationList(stalerev.c_str(), victimPt, 0, "compromised") == 0,
          "seed the stale policy's revocation file");
    // A limit in seconds on the age of the last applied list; 0 means no limit.
    stale.SetMaxRevocationStaleness(3600);
    check(stale.SetAllowList(recvacl.c_str()) == 0 && stale.SetRevocationList(stalerev.c_str()) == 0,
          "stale-policy receiver setup");
    // With no authority no list could ever arrive to refresh the state, so the limit has no effect
    // yet.
    check(stale.IsRevocationFresh() && stale.IsRevocationUsable(), "a limit with no authority does not refuse");
    // Naming an authority starts the check, and as no list has been applied the state is stale at
    // once. roguePt serves only as some point that is not revoked.
    check(stale.SetRevocationAuthority(roguePt) == 0 && !stale.IsRevocationFresh(),
          "an authority and no list yet is stale");
    check(!stale.IsRevocationUsable(), "and that makes revocation unusable");
    // Staleness makes revocation unusable but must not block this call, or a stale hub could never
    // be given the authority whose list would make it fresh.
    check(stale.SetRevocationAuthority(extraPt) == 0, "a stale hub can still be pointed at a new authority");
    check(stale.SetRevocationAuthority(victimPt) == zypcng::IdRevoked,
          "a genuinely revoked point is still refused while stale");
    check(stale.SetRevocationAuthority(authPt) == 0, "put the real authority back");
    // The only point in this block is already in the file; what makes the state fresh is the
    // application itself, not a new entry.
    check(stale.ApplyRevocationList(block.data(), blen, &added) == 0 && stale.IsRevocationFresh() &&
              stale.IsRevocationUsable(),
          "applying a list makes it fresh");
    stale.SetMaxRevocationStaleness(0);
    check(stale.GetMaxRevocationStaleness() == 0 && stale.IsRevocationFresh(), "zero disables the check");
    // A negative limit is stored as 0, so the check is off and not permanently failing.
    stale.SetMaxRevocationStaleness(-5);
    check(stale.GetMaxRevocationStaleness() == 0, "a negative limit clamps to off");
    check(stale.SetRevocationAuthority(nullptr) == 0 && !stale.HasRevocationAuthority(), "a null authority clears it");
    return check.ok();
  } catch (...) {
    return false;
  }
}

}  // namespace zypauth
