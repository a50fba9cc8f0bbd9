// The security protocol: arming, tokens, relay attestation, revocation blocks, sealed bodies, the
// replay caches and the published posture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <mutex>
#include <thread>

#include "halvex/tree.h"
#include "peer/security/store/keystore.h"
#include "peer/security/tests/testutil.h"
#include "peer/security/zypauth.h"
#include "peer/security/zypauth_internal.h"
#include "peer/security/zypseal.h"
#include "peer/security/zypsignpool.h"

namespace {

using namespace zypauth;
using sectest::TempDir;
using Bytes = std::vector<std::uint8_t>;

// A settable clock for the freshness and pruning tests.
std::atomic<std::int64_t> g_now{0};
// g_now is shared by the whole test program and keeps its last value from test to test, so a test
// that installs this clock with SetClock sets g_now first. Being a plain function, it can be
// handed to several hubs at once, which then agree on the time to the second.
std::int64_t TestClock() { return g_now.load(); }

// A hub state with its identity and allow-list on disk.
struct Hub {
  // The auth object loads its identity from keyPath, while key and point hold the same key pair
  // outside it, so tests can put the point into lists without asking the hub for it.
  HubAuth auth;
  zypcng::EcdsaP256 key;
  PeerPoint point{};
  std::string keyPath;
};

// Each test starts with two hubs that name each other in their allow-lists and hold no revocation
// list. Logins, acks and relays therefore verify in both directions, yet Arm() reports
// ArmNoRevocationList until a test sets a list or waives it.
class ProtoTest : public ::testing::Test {
 protected:
  // The key goes through a file because SetIdentity takes a path. The helper returns void and
  // fills its argument because the ASSERT macros can only be used in functions without a return
  // value.
  void MakeHub(Hub& hub, const char* tag) {
    hub.keyPath = m_dir.File(std::string(tag) + ".key");
    ASSERT_TRUE(hub.key.Generate());
    ASSERT_TRUE(hub.key.ExportPublic(hub.point.data()));
    ASSERT_EQ(zypcng::SaveIdentity(hub.keyPath.c_str(), hub.key, zypcng::IdProtectNone, true), zypcng::IdOk);
    ASSERT_EQ(hub.auth.SetIdentity(hub.keyPath.c_str(), false, zypcng::IdProtectNone), zypcng::IdOk);
  }
  // Entries are added one at a time, and one name may be given twice with different hubs, which
  // gives that name two keys. The hubs must already have their points when this runs. It returns a
  // value, so failures are reported with EXPECT instead of ASSERT.
  std::string AllowList(const char* tag, std::initializer_list<std::pair<const char*, const Hub*>> entries) {
    std::string path = m_dir.File(std::string(tag) + ".acl");
    for (auto& e : entries)
      EXPECT_EQ(zypcng::AppendAllowList(path.c_str(), e.first, e.second->point.data(), nullptr), zypcng::IdOk);
    return path;
  }
  // Both keys must exist before either list is written, since each list holds the other hub's
  // point. The server knows its peer as Auth.Client and the client knows its peer as Auth.Server,
  // the two names the login tests use.
  void SetUp() override {
    MakeHub(server, "server");
    MakeHub(client, "client");
    ASSERT_EQ(server.auth.SetAllowList(AllowList("srv", {{"Auth.Client", &client}}).c_str()), zypcng::IdOk);
    ASSERT_EQ(client.auth.SetAllowList(AllowList("cli", {{"Auth.Server", &server}}).c_str()), zypcng::IdOk);
  }

  // Declared before the hubs, so it is destroyed after them and the directory object outlives the
  // objects that loaded files from it.
  TempDir m_dir;
  Hub server, client;
};

TEST(SelfTests, AllPassAndRepeat) {
  // The second round shows that a self-test leaves nothing behind, in memory or on disk, that
  // makes the next one fail.
  for (int run = 0; run < 2; ++run) {
    EXPECT_TRUE(zypseal::SealSelfTest()) << "run " << run;
    EXPECT_TRUE(zypauth::AuthSelfTest()) << "run " << run;
  }
}

// Fixture paths are named by tag and process, listed, and deleted together with their side files.
TEST(SelfTests, FixturePathsAreListedAndDeleted) {
  const std::string a = zypauth::SelfTestTempPath("srvkey"), b = zypauth::SelfTestTempPath("revoke");
  ASSERT_FALSE(a.empty());
  const std::string pid = std::to_string(::getpid());
  EXPECT_TRUE(a.ends_with("/zypauth_srvkey_" + pid + ".tmp")) << a;
  EXPECT_EQ(std::filesystem::path(a).parent_path(), std::filesystem::path(b).parent_path());
  // The .lock name was never handed out by SelfTestTempPath. Its removal below shows that the
  // cleanup also covers side files that belong to a listed path.
  for (const std::string& p : {a, b, b + ".lock"}) std::ofstream(p) << "x";
  zypauth::DeleteSelfTestFiles();
  for (const std::string& p : {a, b, b + ".lock"}) EXPECT_FALSE(std::filesystem::exists(p)) << p;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(a).parent_path())) << "the private folder stayed";
  EXPECT_TRUE(zypauth::AuthSelfTest()) << "a self-test after a cleanup";
}

TEST(ResultTexts, FixedTexts) {
  // The codes are written as bare numbers on purpose: renumbering a result breaks this test as
  // well as rewording its text. Numbers without a text get a fallback, which for arming is worded
  // differently from the others.
  EXPECT_STREQ(AuthArmText(2), "no identity key - SetIdentity(path,true) or ProvisionAuth()");
  EXPECT_STREQ(AuthArmText(99), "unknown arm result");
  EXPECT_STREQ(AuthResultText(10), "key is revoked (or the revocation list is configured and unreadable)");
  EXPECT_STREQ(AuthResultText(-1), "unknown");
  EXPECT_STREQ(RevResultText(7), "revocation list epoch is not newer");
  EXPECT_STREQ(zypseal::SealResultText(11), "sealed body is outside the freshness window");
  EXPECT_STREQ(zypseal::SealResultText(12), "unknown");
  EXPECT_STREQ(zypseal::SealResultText(13), "unknown");
}

// Every arming outcome, in the order of the checks.
TEST_F(ProtoTest, ArmingTable) {
  TempDir dir;
  // This file is never written, so loading it fails with IdFileNotFound. The two files below exist
  // and hold just a comment: as an allow-list that counts as empty and stops arming, as a
  // revocation list it is acceptable.
  std::string missing = dir.File("missing.acl");
  std::string empty = dir.File("empty.acl");
  sectest::WriteFile(empty, std::string("# nobody\n"));
  std::string rev = dir.File("rev.txt");
  sectest::WriteFile(rev, std::string("# none\n"));
  // setup runs on a newly made HubAuth, so no row inherits state from another. expected is
  // compared both with what Arm() returns and with the arm field of the published posture.
  struct Row {
    const char* what;
    std::function<void(HubAuth&)> setup;
    ArmResult expected;
  };
  std::string identity = server.keyPath;
  std::string allow = server.auth.AuthAllowListPath();
  // Rows that test a later check need an identity first, because the missing identity is reported
  // before any list is looked at. The value 0 compared here and below is the success code.
  auto keyed = [&](HubAuth& h) { ASSERT_EQ(h.SetIdentity(identity.c_str(), false, zypcng::IdProtectNone), 0); };
  const Row rows[] = {
      {"fresh", [](HubAuth&) {}, ArmNoIdentity},
      {"auth off", [](HubAuth& h) { h.RequireAuth(false); }, ArmAuthOff},
      {"classes 1-2 open above floor 1",
       [](HubAuth& h) {
         // With the trust floor at 1 the hub holds no class 0 links, so opening classes 1 and 2
         // leaves nothing that needs a login. The hub then counts as armed without an identity.
         h.RequireTrustAtLeast(1);
         h.SetLinkPolicy(1, 1);
         h.SetLinkPolicy(2, 1);
       },
       ArmAllOpen},
      {"only class 2 open",
       [](HubAuth& h) {
         // Class 1 is still held and still closed, so peers of that class must log in and the
         // missing identity matters again.
         h.RequireTrustAtLeast(1);
         h.SetLinkPolicy(2, 1);
       },
       ArmNoIdentity},
      {"class 0 cannot be opened",
       [](HubAuth& h) {
         // The request to open class 0 has no effect. No floor is set in this row, so class 0 is
         // still held and closed, and opening the other two classes does not reach ArmAllOpen.
         h.SetLinkPolicy(0, 1);
         h.SetLinkPolicy(1, 1);
         h.SetLinkPolicy(2, 1);
       },
       ArmNoIdentity},
      {"no allow-list", keyed, ArmNoAllowList},
      {"unreadable allow-list",
       [&](HubAuth& h) {
         // The failed load still leaves the path configured, which is why Arm() answers
         // "unreadable" here and "no allow-list" in the row above.
         keyed(h);
         EXPECT_EQ(h.SetAllowList(missing.c_str()), zypcng::IdFileNotFound);
       },
       ArmAllowListUnreadable},
      {"empty allow-list",
       [&](HubAuth& h) {
         keyed(h);
         EXPECT_EQ(h.SetAllowList(empty.c_str()), 0);
       },
       ArmAllowListEmpty},
      {"no revocation list",
       [&](HubAuth& h) {
         // A revocation list is required by default: identity and allow-list alone are not enough,
         // and the row that arms without a list has to call RequireRevocation(false).
         keyed(h);
         EXPECT_EQ(h.SetAllowList(allow.c_str()), 0);
       },
       ArmNoRevocationList},
      {"unreadable revocation list",
       [&](HubAuth& h) {
         keyed(h);
         EXPECT_EQ(h.SetAllowList(allow.c_str()), 0);
         EXPECT_EQ(h.SetRevocationList(dir.File("none.rev").c_str()), zypcng::IdFileNotFound);
       },
       ArmRevocationUnreadable},
      {"revocation not required",
       [&](HubAuth& h) {
         keyed(h);
         EXPECT_EQ(h.SetAllowList(allow.c_str()), 0);
         h.RequireRevocation(false);
       },
       ArmOk},
      {"armed",
       [&](HubAuth& h) {
         keyed(h);
         EXPECT_EQ(h.SetAllowList(allow.c_str()), 0);
         EXPECT_EQ(h.SetRevocationList(rev.c_str()), 0);
       },
       ArmOk},
  };
  // Nothing else touches the hub here, so TryReadPosture has no writer to collide with and must
  // succeed. The second comparison catches a setter that changes the arming state without
  // publishing it.
  for (const Row& row : rows) {
    HubAuth h;
    row.setup(h);
    EXPECT_EQ(h.Arm(), row.expected) << row.what;
    Posture p;
    ASSERT_TRUE(h.TryReadPosture(p));
    EXPECT_EQ(p.arm, row.expected) << row.what << " (published)";
  }
  // The position in this array is the numeric arm result, so the order matters as much as the
  // wording. Three of the nine states count as armed: 0, 1 and 8.
  static const char* const texts[] = {
      "armed - identity loaded, allow-list has peers",
      "armed - auth not required",
      "no identity key - SetIdentity(path,true) or ProvisionAuth()",
      "no allow-list - SetAllowList(path) names who may log in",
      "allow-list unreadable - missing, or a line that will not parse",
      "allow-list names nobody - this hub would refuse every peer",
      "no revocation list - SetRevocationList(path), or RequireRevocation(false)",
      "revocation list unreadable - missing, or a line that will not parse",
      "armed - every class this hub will hold is open",
  };
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(AuthArmText(i), texts[i]);
    EXPECT_EQ(IsArmed(i), i == 0 || i == 1 || i == 8);
  }
}

TEST_F(ProtoTest, SettersClampAndSealReaders) {
  HubAuth h;
  // Negative windows read back as 0, and 0 means no time limit, as the tests that set a window to
  // 0 show. A trust level of 3 and a link class of 7 lie outside the classes 0 to 2 and read back
  // as 0 too.
  h.SetAuthWindow(-5);
  h.SetSealWindow(-1);
  h.RequireTrustAtLeast(3);
  EXPECT_EQ(h.GetAuthWindow(), 0);
  EXPECT_EQ(h.GetSealWindow(), 0);
  EXPECT_EQ(h.GetRequiredTrust(), 0);
  EXPECT_EQ(h.GetLinkPolicy(7), 0);
  EXPECT_EQ(h.AddSealReader(nullptr), zypcng::IdInvalidArgument);
  EXPECT_EQ(h.AddSealReader(L""), zypcng::IdInvalidArgument);
  // Seven readers is the limit because a sealed body has at most eight slots and the recipient
  // takes one. The eighth name, R7, is refused even though it is new.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(h.AddSealReader((L"R" + std::to_wstring(i)).c_str()), 0);
  EXPECT_EQ(h.AddSealReader(L"R7"), zypcng::IdMalformed);
  h.ClearSealReaders();
  EXPECT_EQ(h.AddSealReader(L"A"), 0);
  // Names are compared exactly, so a repeated "A" is refused while "a" counts as a different
  // reader. The list was cleared first, so the refusal comes from the duplicate and not from the
  // limit of seven.
  EXPECT_EQ(h.AddSealReader(L"A"), zypcng::IdMalformed);
  EXPECT_EQ(h.AddSealReader(L"a"), 0);
}

// Paths are handed out as copies: a copy taken before the path changes keeps its text.
TEST_F(ProtoTest, ListPathsAreCopies) {
  std::string before = server.auth.AuthAllowListPath();
  ASSERT_FALSE(before.empty());
  std::string other = m_dir.File("other.acl");
  // The load fails because the file does not exist, but the hub still takes over the new path. The
  // copy in before must keep the old text.
  EXPECT_EQ(server.auth.SetAllowList(other.c_str()), zypcng::IdFileNotFound);
  EXPECT_NE(before, server.auth.AuthAllowListPath());
  EXPECT_EQ(server.auth.AuthAllowListPath(), other);
  EXPECT_TRUE(HubAuth().AuthRevocationListPath().empty());
}

TEST_F(ProtoTest, FailedAllowListReloadKeepsEntries) {
  std::string path = server.auth.AuthAllowListPath();
  // The name is right but the point cannot be parsed, so the reload fails as a whole. The hub then
  // reports itself as not armed, while the entries it loaded earlier stay in memory and still let
  // the client's token verify.
  sectest::WriteFile(path, std::string("Auth.Client zz-not-a-point\n"));
  EXPECT_NE(server.auth.ReloadAllowList(), 0);
  EXPECT_EQ(server.auth.Arm(), ArmAllowListUnreadable);
  std::uint8_t token[91], nonce[16];
  ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), 0);
  EXPECT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), AuthOk);
}

// Each field of a login token, changed, gives its own result.
TEST_F(ProtoTest, LoginTamperTable) {
  // Both hubs run on one frozen clock, so a token's time equals the server's time exactly. The
  // rows one second outside the 300 s window then cannot drift back inside it on a slow machine.
  g_now = std::int64_t(std::time(nullptr));
  server.auth.SetClock(&TestClock);
  client.auth.SetClock(&TestClock);
  // length is what the server is told, apart from the size of the buffer: the "short" row keeps
  // all 91 bytes but announces 90.
  struct Row {
    const char* what;
    std::function<void(Bytes&)> change;
    std::uint64_t length;
    AuthResult expected;
  };
  // The offsets follow the token's layout: two magic bytes, the version at 2, a 16-byte nonce from
  // 3, the big-endian time from 19 and the 64-byte signature from 27 to 90. The results also fix
  // the order of the checks. A time moved by 1 s is inside the window and fails on the signature,
  // while one moved by 301 s is already stale, although its signature is broken as well.
  const Row rows[] = {
      {"unchanged", [](Bytes&) {}, 91, AuthOk},
      {"longer buffer", [](Bytes& t) { t.push_back(0xEE); }, 92, AuthOk},
      {"short", [](Bytes&) {}, 90, AuthMalformed},
      {"magic P", [](Bytes& t) { t[0] = 'Q'; }, 91, AuthMalformed},
      {"magic A", [](Bytes& t) { t[1] = 'B'; }, 91, AuthMalformed},
      {"version", [](Bytes& t) { t[2] = 3; }, 91, AuthBadVersion},
      {"nonce", [](Bytes& t) { t[10] ^= 0x80; }, 91, AuthBadSignature},
      {"time +1 s", [](Bytes& t) { zypcng::WriteU64BE(&t[19], zypcng::ReadU64BE(&t[19]) + 1); }, 91, AuthBadSignature},
      {"time -301 s", [](Bytes& t) { zypcng::WriteU64BE(&t[19], zypcng::ReadU64BE(&t[19]) - 301); }, 91, AuthStale},
      {"time +301 s", [](Bytes& t) { zypcng::WriteU64BE(&t[19], zypcng::ReadU64BE(&t[19]) + 301); }, 91, AuthStale},
      // A time 2^32 s ahead truncates to a skew of 0; it must still count as stale.
      {"time +2^32 s", [](Bytes& t) { zypcng::WriteU64BE(&t[19], zypcng::ReadU64BE(&t[19]) + (1ull << 32)); }, 91,
       AuthStale},
      {"signature r", [](Bytes& t) { t[27] ^= 1; }, 91, AuthBadSignature},
      {"signature s", [](Bytes& t) { t[90] ^= 1; }, 91, AuthBadSignature},
  };
  // A new token per row brings a new nonce, so an accepted row cannot turn a later one into a
  // replay.
  for (const Row& row : rows) {
    std::uint8_t nonce[16], seen[16];
    Bytes token(91);
    ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token.data(), 91, nonce), 0);
    row.change(token);
    long skew = 12345;
    EXPECT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", token.data(), row.length, seen, &skew),
              row.expected)
        << row.what;
    // The server hands back the nonce from the token, which the ack is later made over. The second
    // try runs for the longer buffer too: a trailing byte does not turn the token into a new one.
    if (row.expected == AuthOk) {
      EXPECT_EQ(std::memcmp(seen, nonce, 16), 0);
      EXPECT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", token.data(), row.length, seen), AuthReplay)
          << row.what;
    }
  }
  // Arguments and roles.
  std::uint8_t token[91], nonce[16];
  EXPECT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token, 90, nonce), AuthBadArgs);
  ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), 0);
  EXPECT_EQ(server.auth.VerifyLogin(nullptr, L"Auth.Server", token, 91, nonce), AuthBadArgs);
  // Swapping the names makes the server look up Auth.Server as the peer, and its list does not
  // hold that name. In the next check the peer is listed, but the token was signed for another
  // server name, so the signature fails instead.
  EXPECT_EQ(server.auth.VerifyLogin(L"Auth.Server", L"Auth.Client", token, 91, nonce), AuthNotListed);
  EXPECT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Other", token, 91, nonce), AuthBadSignature);
}

// With the auth window at 0 no nonce may ever be forgotten: once the cache is full of them, further
// logins are refused with a result of their own instead of letting an old token in again.
TEST_F(ProtoTest, LoginNonceCacheWithoutWindowFailsClosed) {
  server.auth.SetAuthWindow(0);
  std::uint8_t first[91], token[91], nonce[16];
  ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", first, 91, nonce), 0);
  ASSERT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", first, 91, nonce), AuthOk);
  // The loop starts at 1 because the first token already holds an entry, so the cache ends up with
  // exactly kReplayCacheLimit of them. The next login must then be refused even though its token
  // is genuine and new.
  for (std::size_t i = 1; i < kReplayCacheLimit; ++i) {
    ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), 0);
    ASSERT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), AuthOk) << i;
  }
  ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), 0);
  EXPECT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), AuthReplayCacheFull);
  // A known nonce is still reported as a replay when the cache is full, so the lookup comes before
  // the check for room.
  EXPECT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", first, 91, nonce), AuthReplay);
  EXPECT_STREQ(AuthResultText(AuthReplayCacheFull), "replay cache full of fresh entries (refused until they expire)");
}

TEST_F(ProtoTest, LoginNonceCachePrunesByTime) {
  g_now = 1'800'000'000;
  server.auth.SetClock(&TestClock);
  client.auth.SetClock(&TestClock);
  std::uint8_t token[91], nonce[16];
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), 0);
    ASSERT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), AuthOk);
  }
  // Old entries are dropped while a login is being verified. At exactly 600 s the five entries are
  // still kept, so the next login makes 6. One second later those five are 601 s old and go, which
  // leaves the entry that is 1 s old and the new one: 2.
  EXPECT_EQ(server.auth.LoginNonceCount(), 5u);
  // A token accepted now can be replayed only while it is fresh: 2 x 300 s later the entry can go.
  g_now += 600;
  ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), 0);
  ASSERT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), AuthOk);
  EXPECT_EQ(server.auth.LoginNonceCount(), 6u);
  g_now += 1;
  ASSERT_EQ(client.auth.BuildLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), 0);
  ASSERT_EQ(server.auth.VerifyLogin(L"Auth.Client", L"Auth.Server", token, 91, nonce), AuthOk);
  EXPECT_EQ(server.auth.LoginNonceCount(), 2u);
}

TEST_F(ProtoTest, AckAndBinding) {
  std::uint8_t e1[64], e2[64], b1[32], b2[32];
  // The two inputs only have to differ. Hashing them in the other order must give another binding,
  // so b2 serves below as a well-formed but wrong value.
  for (int i = 0; i < 64; ++i) {
    e1[i] = std::uint8_t(i * 3);
    e2[i] = std::uint8_t(200 - i);
  }
  ASSERT_TRUE(KeyXBindingHash(e1, e2, b1));
  ASSERT_TRUE(KeyXBindingHash(e2, e1, b2));
  ASSERT_NE(std::memcmp(b1, b2, 32), 0);
  std::uint8_t nonce[16], ack[67];
  for (int i = 0; i < 16; ++i) nonce[i] = std::uint8_t(i);
  ASSERT_EQ(server.auth.BuildAck(L"Auth.Server", L"Auth.Client", nonce, ack, 67, b1), 0);
  EXPECT_EQ(client.auth.VerifyAck(L"Auth.Server", L"Auth.Client", nonce, ack, 67, b1), AuthOk);
  EXPECT_EQ(client.auth.VerifyAck(L"Auth.Server", L"Auth.Client", nonce, ack, 67, b1), AuthOk) << "no cache for acks";
  // The binding and the nonce are both covered by the ack's signature. Another binding, a left-out
  // binding or another nonce therefore fails as a bad signature, while a wrong length or version
  // byte is noticed before the signature counts.
  EXPECT_EQ(client.auth.VerifyAck(L"Auth.Server", L"Auth.Client", nonce, ack, 67, b2), AuthBadSignature);
  EXPECT_EQ(client.auth.VerifyAck(L"Auth.Server", L"Auth.Client", nonce, ack, 67), AuthBadSignature);
  std::uint8_t other[16] = {1};
  EXPECT_EQ(client.auth.VerifyAck(L"Auth.Server", L"Auth.Client", other, ack, 67, b1), AuthBadSignature);
  EXPECT_EQ(client.auth.VerifyAck(L"Auth.Server", L"Auth.Client", nonce, ack, 66, b1), AuthMalformed);
  ack[2] = 1;
  EXPECT_EQ(client.auth.VerifyAck(L"Auth.Server", L"Auth.Client", nonce, ack, 67, b1), AuthBadVersion);
  EXPECT_EQ(HubAuth().BuildAck(L"A", L"B", nonce, ack, 67), AuthNoIdentity);
}

// (r, s) and (r, n - s) both verify; a relay attestation with the other s must still be a replay.
TEST_F(ProtoTest, RelayReplayKeyIgnoresSignatureMalleability) {
  static const char body[] = "body";
  std::uint8_t att[kRelayMaxSize];
  std::uint64_t len = 0;
  wchar_t origin[64];
  ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", L"N", body, 4, att, sizeof att, &len), 0);
  ASSERT_EQ(server.auth.VerifyRelay(L"S", L"D", L"N", body, 4, att, len, origin, 64), AuthOk);
  Bytes flipped(att, att + len);
  // n - s
  static const std::uint8_t n[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                     0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
  // This is a big-endian subtraction, from the last byte to the first, over the final 32 bytes of
  // the attestation, where s is stored. If the last byte of s is 0x60, then 0x51 - 0x60 is -15, so
  // 241 is stored and 1 is borrowed from the next byte.
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    int d = int(n[i]) - int(att[len - 32 + i]) - borrow;
    borrow = d < 0;
    flipped[len - 32 + i] = std::uint8_t(d + (borrow ? 256 : 0));
  }
  // A hub with an empty replay cache accepts the flipped form. That proves the refusal by the
  // server below comes from its cache and not from a broken signature.
  HubAuth fresh;
  ASSERT_EQ(fresh.SetAllowList(server.auth.AuthAllowListPath().c_str()), 0);
  ASSERT_EQ(fresh.VerifyRelay(L"S", L"D", L"N", body, 4, flipped.data(), len, origin, 64), AuthOk)
      << "the flipped signature verifies on its own";
  EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", L"N", body, 4, flipped.data(), len, origin, 64), AuthReplay);
  // A refused attestation leaves an empty origin, so a caller that ignores the result does not
  // read a name from the buffer.
  EXPECT_EQ(origin[0], 0);
}

// An attestation is exactly its signed fields: one with bytes appended is refused as malformed on
// its first showing, not left for the replay cache to catch once the genuine one has passed.
TEST_F(ProtoTest, RelayAttestationWithBytesAppendedIsRefused) {
  static const char body[] = "body";
  std::uint8_t att[kRelayMaxSize];
  std::uint64_t len = 0;
  wchar_t origin[64];
  ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", L"N", body, 4, att, sizeof att, &len), 0);
  // The lengths cover a single stray byte, 32 bytes, which is one path entry of the batch form,
  // and 64 bytes, the size of a signature. The unpadded attestation is verified last, so the cache
  // cannot be what refuses the padded ones.
  for (std::size_t extra : {1u, 32u, 64u}) {
    Bytes padded(att, att + len);
    padded.insert(padded.end(), extra, 0);
    EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", L"N", body, 4, padded.data(), padded.size(), origin, 64),
              AuthMalformed)
        << extra;
  }
  EXPECT_EQ(server.auth.RelayReplayCount(), 0u);
  EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", L"N", body, 4, att, len, origin, 64), AuthOk);
}

// The relay cache forgets entries only once they can no longer pass the window; while all of them
// are fresh it refuses new attestations rather than forgetting one.
TEST_F(ProtoTest, RelayCachePrunesByTimeAndFailsClosed) {
  g_now = 1'800'000'000;
  server.auth.SetClock(&TestClock);
  client.auth.SetClock(&TestClock);
  // The short window keeps the numbers small: an attestation is fresh for 10 s and its cache entry
  // can be dropped once more than 20 s have passed.
  server.auth.SetAuthWindow(10);
  static const char body[] = "x";
  std::uint8_t first[kRelayMaxSize], att[kRelayMaxSize];
  std::uint64_t firstLen = 0, len = 0;
  wchar_t origin[64];
  ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", nullptr, body, 1, first, sizeof first, &firstLen), 0);
  ASSERT_EQ(server.auth.VerifyRelay(L"S", L"D", nullptr, body, 1, first, firstLen, origin, 64), AuthOk);
  // Together with the first attestation this fills the cache to kReplayCacheLimit. The clock
  // stands still meanwhile, so no entry is old enough to make room for the next one.
  for (std::size_t i = 1; i < kReplayCacheLimit; ++i) {
    ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", nullptr, body, 1, att, sizeof att, &len), 0);
    ASSERT_EQ(server.auth.VerifyRelay(L"S", L"D", nullptr, body, 1, att, len, origin, 64), AuthOk) << i;
  }
  ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", nullptr, body, 1, att, sizeof att, &len), 0);
  EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", nullptr, body, 1, att, len, origin, 64), AuthReplayCacheFull);
  g_now += 10;  // still inside the window: still a replay
  EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", nullptr, body, 1, first, firstLen, origin, 64), AuthReplay);
  g_now += 11;  // more than twice the window after acceptance: expired everywhere
  EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", nullptr, body, 1, first, firstLen, origin, 64), AuthStale);
  ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", nullptr, body, 1, att, sizeof att, &len), 0);
  EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", nullptr, body, 1, att, len, origin, 64), AuthOk);
  // At 21 s all the earlier entries have passed twice the window of 10 s. They make room for the
  // new attestation, which is the one entry left.
  EXPECT_EQ(server.auth.RelayReplayCount(), 1u);
}

TEST_F(ProtoTest, RelayOriginCapacityAndRevokedOwnKey) {
  static const char body[] = "b";
  std::uint8_t att[kRelayMaxSize];
  std::uint64_t len = 0;
  // Four characters cannot hold "Auth.Client" and its terminator. The attestation is entered in
  // the replay cache before that is noticed, so trying again with the same attestation gives
  // AuthReplay: a caller has to bring a large enough buffer the first time.
  wchar_t origin[4];
  ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", nullptr, body, 1, att, 10, &len), AuthBadArgs);
  ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", nullptr, body, 1, att, sizeof att, &len), 0);
  EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", nullptr, body, 1, att, len, origin, 4), AuthBadArgs);
  EXPECT_EQ(server.auth.VerifyRelay(L"S", L"D", nullptr, body, 1, att, len, origin, 4), AuthReplay)
      << "the cache entry stays";
  std::wstring longOrigin(256, L'a');
  EXPECT_EQ(client.auth.AttestRelay(longOrigin.c_str(), L"S", L"D", nullptr, body, 1, att, sizeof att, &len),
            AuthBadArgs);
  // A hub whose own key is revoked does not attest.
  std::string rev = m_dir.File("own.rev");
  ASSERT_EQ(zypcng::AppendRevocationList(rev.c_str(), client.point.data(), 0, "retired"), 0);
  // The result IdRevoked says that the hub's own key is on the list it just loaded. The list is in
  // force all the same, and attesting is refused from then on.
  EXPECT_EQ(client.auth.SetRevocationList(rev.c_str()), zypcng::IdRevoked);
  EXPECT_EQ(client.auth.AttestRelay(L"Auth.Client", L"S", L"D", nullptr, body, 1, att, sizeof att, &len), AuthRevoked);
}

// --- batched relay attestations ---

struct RelayMsg {
  // src is signed as a field of its own, separate from the origin name in the attestation, even
  // though the batch tests give both the same text.
  std::wstring src, dst, name;
  std::string body;
};

// The messages differ in their body alone. Using one message's block for another must therefore
// fail on the body, with the names all equal.
std::vector<RelayMsg> RelayMsgs(std::size_t count) {
  std::vector<RelayMsg> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back({L"Auth.Client", L"Far.Hub", L"Ping", "body " + std::to_string(i)});
  return out;
}

// The other low/high form of the signature's s, which verifies as well.
Bytes FlipS(const Bytes& att, std::size_t sOffset) {
  static const std::uint8_t n[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                     0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
  Bytes out = att;
  // Unlike in the single form, s is not at the end of a batch block, because the tree path follows
  // the signature. The caller therefore passes the offset, and the bytes around s are copied
  // unchanged.
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    int d = int(n[i]) - int(att[sOffset + std::size_t(i)]) - borrow;
    borrow = d < 0;
    out[sOffset + std::size_t(i)] = std::uint8_t(d + (borrow ? 256 : 0));
  }
  return out;
}

class BatchRelayTest : public ProtoTest {
 protected:
  // The origin text stands inside the block, so the fields after it move with its length. With 11
  // characters the signature starts at 11 + 13 = 24, the message count is at 88, the message's
  // place at 89 and the path from 90.
  static constexpr std::size_t kOrigin = 11;  // "Auth.Client"
  // The client's attestations of `msgs` made as one send batch, as they would leave.
  std::vector<Bytes> AttestBatch(const std::vector<RelayMsg>& msgs, std::size_t* signatures = nullptr) {
    // Each block has its full size from the start and the vector does not grow afterwards. The
    // batch writes into these buffers in Finish(), long after AttestRelay returned, so they must
    // not move.
    std::vector<std::array<std::uint8_t, kRelayMaxSize>> blocks(msgs.size());
    // The batch is not passed to AttestRelay. While this object exists, calls on the same thread
    // join it by themselves, and outside it AttestRelay makes the single form.
    RelaySignBatch batch;
    for (std::size_t i = 0; i < msgs.size(); ++i) {
      std::uint64_t len = 0;
      EXPECT_EQ(client.auth.AttestRelay(L"Auth.Client", msgs[i].src.c_str(), msgs[i].dst.c_str(), msgs[i].name.c_str(),
                                        msgs[i].body.data(), msgs[i].body.size(), blocks[i].data(), kRelayMaxSize, &len),
                AuthOk);
    }
    // Before this call the blocks have no signature and no path, although AttestRelay already
    // answered AuthOk. The final length comes from LeafBlockSize, since the length given earlier
    // is not that of the finished block.
    batch.Finish();
    if (signatures) *signatures = batch.Size();
    std::vector<Bytes> out;
    for (std::size_t i = 0; i < msgs.size(); ++i) {
      EXPECT_TRUE(batch.LeafSigned(i)) << i;
      out.emplace_back(blocks[i].data(), blocks[i].data() + batch.LeafBlockSize(i));
    }
    return out;
  }
  AuthResult Verify(HubAuth& by, const RelayMsg& m, const Bytes& att) {
    wchar_t origin[64];
    const AuthResult r = by.VerifyRelay(m.src.c_str(), m.dst.c_str(), m.name.c_str(), m.body.data(), m.body.size(),
                                        att.data(), att.size(), origin, 64);
    // While a receive batch collects, AuthOk is provisional, because the signature has only been
    // queued. The origin is compared only when the answer is final.
    const RelayVerifyBatch* collecting = RelayVerifyBatch::Current();
    if (r == AuthOk && !(collecting && collecting->Collecting())) {
      EXPECT_EQ(std::wstring(L"Auth.Client"), origin);
    }
    return r;
  }
};

// A batch costs one signature per 64 messages; each message then verifies on its own, in any
// order, and the batch takes one replay entry. The single form (version 1) is still made outside a
// batch and still understood.
TEST_F(BatchRelayTest, OneSignatureATreeAndEachMessageVerifiesOnItsOwn) {
  // The sizes sit around the limit of 64 messages a tree: one message alone, a tree exactly full,
  // one message too many, and several trees with a partly filled last one.
  for (std::size_t count : {1, 2, 3, 64, 65, 200}) {
    SCOPED_TRACE(count);
    const auto msgs = RelayMsgs(count);
    std::size_t signatures = 0;
    const auto blocks = AttestBatch(msgs, &signatures);
    // Rounds up to whole trees: 64 messages need (64 + 63) / 64 = 1 signature, 65 need 2 and 200
    // need 4.
    EXPECT_EQ((count + 63) / 64, signatures);
    // The server keeps its cache from one round to the next, so each round is measured against the
    // count it started with.
    const std::size_t entries = server.auth.RelayReplayCount();
    for (std::size_t k = count; k-- > 0;) {
      // The last tree may hold fewer messages. For message 199 of 200 the tree starts at 199 / 64
      // * 64 = 192, so it holds 200 - 192 = 8, while the trees before it hold 64.
      const std::size_t inTree = std::min<std::size_t>(64, count - k / 64 * 64);
      EXPECT_EQ(2, blocks[k][2]);
      // The block grows by one 32-byte entry for each level of the tree, so a message alone in its
      // tree carries the shortest block and one in a full tree the longest.
      EXPECT_EQ(kOrigin + kRelayBatchFixedSize + 32 * detail::RelayTreeDepth(inTree), blocks[k].size()) << k;
      EXPECT_EQ(inTree, blocks[k][kOrigin + 77]);
      EXPECT_EQ(k % 64, blocks[k][kOrigin + 78]);
      EXPECT_EQ(AuthOk, Verify(server.auth, msgs[k], blocks[k])) << k;
    }
    EXPECT_EQ(entries + signatures, server.auth.RelayReplayCount());
  }
  const RelayMsg single{L"Auth.Client", L"Far.Hub", L"Ping", "single"};
  std::uint8_t att[kRelayMaxSize];
  std::uint64_t len = 0;
  ASSERT_EQ(client.auth.AttestRelay(L"Auth.Client", single.src.c_str(), single.dst.c_str(), single.name.c_str(),
                                    single.body.data(), single.body.size(), att, sizeof att, &len),
            AuthOk);
  EXPECT_EQ(1, att[2]);
  EXPECT_EQ(kOrigin + kRelayFixedSize, len);
  EXPECT_EQ(AuthOk, Verify(server.auth, single, Bytes(att, att + len)));
}

// A message of a signed batch passes only with exactly the fields, place and path it was signed
// with; a changed one is refused while the rest of its batch still passes, once each.
TEST_F(BatchRelayTest, RefusesWhatTheBatchDidNotSignAndEveryReplay) {
  const auto msgs = RelayMsgs(5);
  const auto blocks = AttestBatch(msgs);
  const std::size_t place = kOrigin + 78, path = kOrigin + 79, sig = kOrigin + 13;
  struct Case {
    const char* what;
    std::function<void(RelayMsg&, Bytes&)> change;
    AuthResult expected;
  };
  // All changes are made to message 3 of 5. A count of 6 needs a path as long as 5 does, so the
  // length fits and the signature has to catch it, while a count of 9 needs one more level and
  // fails on length alone. Places run from 0 to 4, so 5 is malformed, whereas 2 is a valid place
  // that leads to another root.
  const Case cases[] = {
      {"body", [](RelayMsg& m, Bytes&) { m.body[0] ^= 1; }, AuthBadSignature},
      {"source", [](RelayMsg& m, Bytes&) { m.src = L"Auth.Client.Other"; }, AuthBadSignature},
      {"destination", [](RelayMsg& m, Bytes&) { m.dst = L"Far.Other"; }, AuthBadSignature},
      {"name", [](RelayMsg& m, Bytes&) { m.name = L"Pong"; }, AuthBadSignature},
      {"another message's block", [&](RelayMsg&, Bytes& b) { b = blocks[1]; }, AuthBadSignature},
      {"place", [&](RelayMsg&, Bytes& b) { b[place] = 2; }, AuthBadSignature},
      {"place past the count", [&](RelayMsg&, Bytes& b) { b[place] = 5; }, AuthMalformed},
      {"count", [&](RelayMsg&, Bytes& b) { b[place - 1] = 6; }, AuthBadSignature},
      {"count with a longer path", [&](RelayMsg&, Bytes& b) { b[place - 1] = 9; }, AuthMalformed},
      {"count of none", [&](RelayMsg&, Bytes& b) { b[place - 1] = 0; }, AuthMalformed},
      {"path", [&](RelayMsg&, Bytes& b) { b[path + 40] ^= 0x20; }, AuthBadSignature},
      {"path cut short", [&](RelayMsg&, Bytes& b) { b.resize(b.size() - 32); }, AuthMalformed},
      {"junk appended", [&](RelayMsg&, Bytes& b) { b.push_back(0); }, AuthMalformed},
      {"a path too many", [&](RelayMsg&, Bytes& b) { b.insert(b.end(), 32, 0x5A); }, AuthMalformed},
      {"signature lost", [&](RelayMsg&, Bytes& b) { std::fill(b.begin() + std::ptrdiff_t(sig), b.begin() + std::ptrdiff_t(sig + 64), 0); }, AuthBadSignature},
      {"signature", [&](RelayMsg&, Bytes& b) { b[sig + 3] ^= 1; }, AuthBadSignature},
      {"read as a single attestation", [&](RelayMsg&, Bytes& b) { b[2] = 1; }, AuthMalformed},  // longer than one
      {"version", [&](RelayMsg&, Bytes& b) { b[2] = 3; }, AuthBadVersion},
  };
  for (const Case& c : cases) {
    // Each case changes its own copies, since msgs and blocks are verified unchanged afterwards.
    RelayMsg m = msgs[3];
    Bytes b = blocks[3];
    c.change(m, b);
    EXPECT_EQ(c.expected, Verify(server.auth, m, b)) << c.what;
  }
  EXPECT_EQ(0u, server.auth.RelayReplayCount()) << "nothing refused enters the replay cache";
  for (std::size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(AuthOk, Verify(server.auth, msgs[i], blocks[i])) << i;
  // All five messages share one cache entry, yet each passes exactly once. The entry therefore has
  // to remember which places of the tree were already seen, not just the batch.
  EXPECT_EQ(1u, server.auth.RelayReplayCount());
  for (std::size_t i = 0; i < msgs.size(); ++i) {
    EXPECT_EQ(AuthReplay, Verify(server.auth, msgs[i], blocks[i])) << i;
    EXPECT_EQ(AuthReplay, Verify(server.auth, msgs[i], FlipS(blocks[i], sig + 32))) << "other s, " << i;
  }
  // The flipped signature is valid in itself: another hub takes it, once.
  HubAuth other;
  ASSERT_EQ(other.SetAllowList(server.auth.AuthAllowListPath().c_str()), 0);
  // The new hub sees the flipped signature first and the original second. The replay is recognised
  // in this order as well, so the key does not depend on which form of s arrives first.
  EXPECT_EQ(AuthOk, Verify(other, msgs[2], FlipS(blocks[2], sig + 32)));
  EXPECT_EQ(AuthReplay, Verify(other, msgs[2], blocks[2]));
  // Without replay refusal each passes again.
  server.auth.RefuseRelayReplay(false);
  EXPECT_EQ(AuthOk, Verify(server.auth, msgs[4], blocks[4]));
}

// A batch root once verified spares the other messages the signature check only while the key
// that verified it is still usable.
TEST_F(BatchRelayTest, VerifiedBatchRootCountsOnlyWhileItsSignerIsUsable) {
  HubAuth recv;
  // The origin name gets two keys, so it still has a usable one after the client's key is revoked.
  // The last message then has to fail because that other key did not sign it, not because the
  // origin has no key left.
  ASSERT_EQ(recv.SetAllowList(AllowList("two", {{"Auth.Client", &client}, {"Auth.Client", &server}}).c_str()), 0);
  const std::string rev = m_dir.File("recv.rev");
  sectest::WriteFile(rev, std::string("# empty\n"));
  ASSERT_EQ(recv.SetRevocationList(rev.c_str()), 0);
  const auto msgs = RelayMsgs(3);
  const auto blocks = AttestBatch(msgs);
  // The first message has its batch signature checked, and the second can rely on the root already
  // verified. Revoking the signer before the third shows that the remembered root is not enough by
  // itself.
  EXPECT_EQ(AuthOk, Verify(recv, msgs[0], blocks[0]));
  EXPECT_EQ(AuthOk, Verify(recv, msgs[1], blocks[1]));
  ASSERT_TRUE(recv.AddRevokedPoint(client.point.data(), 0));
  EXPECT_EQ(AuthBadSignature, Verify(recv, msgs[2], blocks[2])) << "the origin's other key did not sign";
}

// While a receive batch collects, the messages of one signed batch queue its root once; after the
// check each passes, and a changed one is still refused.
TEST_F(BatchRelayTest, ReceiveBatchChecksABatchRootOnce) {
  const auto msgs = RelayMsgs(64);
  const auto blocks = AttestBatch(msgs);
  // The forged message borrows the block of message 10 but has another body, so its path leads to
  // a different root. That root is queued separately, which is why two checks are waiting and not
  // one.
  RelayMsg forged = msgs[10];
  forged.body = "forged";
  RelayVerifyBatch collect;
  for (std::size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(AuthOk, Verify(server.auth, msgs[i], blocks[i]));
  // The result is ignored because it means nothing until Run() has checked the queued signatures.
  // The answer that counts is asked for again below.
  Verify(server.auth, forged, blocks[10]);
  EXPECT_EQ(2u, collect.Size()) << "the root, and the root the forged message leads to";
  collect.Run();
  EXPECT_EQ(AuthBadSignature, Verify(server.auth, forged, blocks[10]));
  // The same 64 messages pass here although they were shown once while collecting. The collecting
  // pass therefore must not have put them into the replay cache.
  for (std::size_t i = 0; i < msgs.size(); ++i) EXPECT_EQ(AuthOk, Verify(server.auth, msgs[i], blocks[i])) << i;
}

// A batch whose root cannot be signed leaves every one of its messages without an attestation.
TEST_F(BatchRelayTest, UnsignedTreeLeavesItsMessagesUnattested) {
  auto pub = std::make_shared<zypcng::EcdsaP256>();  // a public key alone cannot sign
  ASSERT_TRUE(pub->ImportPublic(client.point.data()));
  // The block is laid out by hand with a one-character origin, so the signature field starts at 1
  // + 13 = 14 and ends at byte 77, the range compared at the end.
  std::array<std::uint8_t, kRelayMaxSize> block{'P', 'R', 2, 0, 1, 'O'};
  RelaySignBatch batch;
  ASSERT_TRUE(batch.AddLeaf(pub, Bytes{1, 2, 3}, block.data(), 1));
  ASSERT_TRUE(batch.AddLeaf(pub, Bytes{4, 5, 6}, block.data(), 1));
  batch.Finish();
  EXPECT_FALSE(batch.LeafSigned(0));
  EXPECT_FALSE(batch.LeafSigned(1));
  // A size of 0 tells the sender that there is nothing to attach, so a message of a failed batch
  // does not go out with a half-built block.
  EXPECT_EQ(0u, batch.LeafBlockSize(0));
  EXPECT_EQ(std::vector<std::uint8_t>(64, 0), std::vector<std::uint8_t>(block.begin() + 14, block.begin() + 78))
      << "no signature left in the block";
}

// --- revocation blocks ---

TEST_F(ProtoTest, RevocationEpochSurvivesRestart) {
  std::string issuerRev = m_dir.File("issuer.rev");
  std::string recvRev = m_dir.File("recv.rev");
  ASSERT_EQ(zypcng::AppendRevocationList(issuerRev.c_str(), client.point.data(), 0, "x"), 0);
  sectest::WriteFile(recvRev, std::string("# empty\n"));
  ASSERT_EQ(server.auth.SetRevocationList(issuerRev.c_str()), 0);
  Bytes old(RevListLen(1)), newer(RevListLen(1));
  std::uint64_t oldLen = 0, newLen = 0;
  // Both blocks carry the same single revoked key and differ in their epoch, 5 and 6. What is
  // accepted or refused below is therefore decided by the epoch and not by the contents.
  ASSERT_EQ(server.auth.IssueRevocationList(5, old.data(), old.size(), &oldLen), 0);
  ASSERT_EQ(server.auth.IssueRevocationList(6, newer.data(), newer.size(), &newLen), 0);

  g_now = 1'800'000'000;
  std::uint64_t added = 0;
  {
    // The inner scope stands for the hub's first run. When recv is destroyed, what it learned
    // survives only in the files next to its revocation list, and the second recv starts from
    // those.
    HubAuth recv;
    recv.SetClock(&TestClock);
    ASSERT_EQ(recv.SetRevocationList(recvRev.c_str()), 0);
    // The receiver accepts blocks signed by this point. The server is the issuer, so its point has
    // to be set before a list is applied.
    ASSERT_EQ(recv.SetRevocationAuthority(server.point.data()), 0);
    recv.SetMaxRevocationStaleness(3600);
    ASSERT_EQ(recv.ApplyRevocationList(newer.data(), newLen, &added), RevOk);
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(recv.RevocationEpoch(), 6);
  }
  // The restarted hub is stale until a newer list comes; the old (and the same) list must not make
  // it look fresh again.
  HubAuth recv;
  recv.SetClock(&TestClock);
  ASSERT_EQ(recv.SetRevocationList(recvRev.c_str()), 0);
  ASSERT_EQ(recv.SetRevocationAuthority(server.point.data()), 0);
  recv.SetMaxRevocationStaleness(3600);
  // The epoch is read back from disk but the freshness is not: this object has not applied a list
  // yet, so with a staleness limit set it starts as not fresh. Epoch 5 is older and 6 is equal,
  // and neither is accepted.
  EXPECT_EQ(recv.RevocationEpoch(), 6);
  EXPECT_FALSE(recv.IsRevocationFresh());
  EXPECT_EQ(recv.ApplyRevocationList(old.data(), oldLen, &added), RevNotNewer);
  EXPECT_EQ(recv.ApplyRevocationList(newer.data(), newLen, &added), RevNotNewer);
  EXPECT_FALSE(recv.IsRevocationFresh());
  EXPECT_FALSE(recv.IsRevocationUsable());

  // A damaged epoch file fails the load (every key then counts as revoked) rather than resetting.
  sectest::WriteFile(recvRev + ".epoch", std::string("six\n"));
  HubAuth damaged;
  EXPECT_EQ(damaged.SetRevocationList(recvRev.c_str()), zypcng::IdMalformed);
  EXPECT_FALSE(damaged.IsRevocationUsable());
  // The server's point is on no list at all. It counts as revoked because the hub cannot tell
  // which lists it has already seen.
  EXPECT_TRUE(damaged.IsPointRevoked(server.point.data()));
}

TEST_F(ProtoTest, RevocationStalenessFollowsTheClock) {
  std::string rev = m_dir.File("stale.rev");
  sectest::WriteFile(rev, std::string("# empty\n"));
  ASSERT_EQ(server.auth.SetRevocationList(rev.c_str()), 0);
  Bytes block(RevListLen(0));
  std::uint64_t len = 0, added = 0;
  // The block can be issued from a list without entries, and its length is then just the fixed
  // part. The epoch is a big-endian 64-bit number at byte 3.
  ASSERT_EQ(server.auth.IssueRevocationList(0, block.data(), block.size(), &len), 0);
  EXPECT_EQ(len, RevListLen(0));
  EXPECT_EQ(zypcng::ReadU64BE(block.data() + 3), 0u) << "epoch 0 writes n";

  g_now = 1'800'000'000;
  HubAuth h;
  h.SetClock(&TestClock);
  std::string hrev = m_dir.File("h.rev");
  sectest::WriteFile(hrev, std::string("# empty\n"));
  ASSERT_EQ(h.SetRevocationList(hrev.c_str()), 0);
  ASSERT_EQ(h.SetRevocationAuthority(server.point.data()), 0);
  h.SetMaxRevocationStaleness(100);
  ASSERT_EQ(server.auth.IssueRevocationList(3, block.data(), block.size(), &len), 0);
  ASSERT_EQ(h.ApplyRevocationList(block.data(), len, &added), RevOk);
  EXPECT_TRUE(h.IsRevocationFresh());
  // The limit is inclusive: a list applied 100 s ago is still fresh and at 101 s it is not. The
  // epoch stays 3 after that, because age affects the use of the list and not its place in the
  // sequence.
  g_now += 100;
  EXPECT_TRUE(h.IsRevocationFresh());
  g_now += 1;
  EXPECT_FALSE(h.IsRevocationFresh());
  // The client's key was never revoked. Once the list is too old the hub cannot know that any
  // more, so it refuses the key.
  EXPECT_TRUE(h.IsPointRevoked(client.point.data())) << "stale revocation refuses every key";
  Posture p;
  ASSERT_TRUE(h.TryReadPosture(p));
  EXPECT_FALSE(p.revocationFresh);
  EXPECT_FALSE(p.revocationUsable);
  EXPECT_EQ(p.revocationEpoch, 3);
  g_now -= 1000;  // a clock behind the last application counts as fresh
  EXPECT_TRUE(h.IsRevocationFresh());
}

// --- sealed bodies ---

struct Reader {
  // The private half opens a sealed body and the point is what a sender seals to. This is an
  // agreement key, separate from the signing keys held in Hub.
  zypcng::EcdhP256 key;
  PeerPoint point{};
};

TEST(Seal, LayoutAndEveryByteFlip) {
  zypcng::EcdsaP256 sender;
  ASSERT_TRUE(sender.Generate());
  PeerPoint senderPt;
  ASSERT_TRUE(sender.ExportPublic(senderPt.data()));
  Reader r;
  ASSERT_TRUE(r.key.Generate());
  ASSERT_TRUE(r.key.ExportPublic(r.point.data()));
  static const char payload[19] = "eighteen chars....";
  // One reader costs 234 bytes on top of the payload, so 19 bytes need 234 + 19 = 253, and a
  // buffer of 252 is refused. The same figure gives the limit of LooksSealed further down: 234
  // bytes would leave no payload, 235 is the shortest possible body.
  Bytes body(253);
  std::uint64_t len = 0;
  ASSERT_EQ(zypseal::Seal(sender, r.point.data(), L"A", L"B", payload, 19, body.data(), 252, &len), zypseal::SealBadArgs);
  ASSERT_EQ(zypseal::Seal(sender, r.point.data(), L"A", L"B", payload, 19, body.data(), 253, &len, 1234), 0);
  ASSERT_EQ(len, 253u);
  // These offsets fix the layout: version at 0, time at 1 to 8, the sender's 64 bytes for the key
  // agreement from 9, the number of readers at 73 and the first slot from 74. The slot begins with
  // an 8-byte tag that a reader can work out from its own point.
  EXPECT_EQ(body[0], 2);
  EXPECT_EQ(zypcng::ReadU64BE(&body[1]), 1234u);
  EXPECT_EQ(body[73], 1);
  EXPECT_EQ(zypseal::SealReaderCount(body.data(), len), 1u);
  std::uint8_t tag[8];
  ASSERT_TRUE(zypseal::SealSlotTag(&body[9], r.point.data(), tag));
  EXPECT_EQ(std::memcmp(tag, &body[74], 8), 0);
  Bytes plain(19);
  std::uint64_t got = 0;
  std::int64_t when = 0;
  // The body carries the time 1234 and still opens, because zypseal::Open reports the time without
  // judging it. The window is applied by HubAuth::OpenFrom.
  ASSERT_EQ(zypseal::Open(r.key, senderPt.data(), L"A", L"B", body.data(), len, plain.data(), 19, &got, &when), 0);
  EXPECT_EQ(when, 1234);
  EXPECT_EQ(zypseal::Open(r.key, senderPt.data(), L"A", L"B", body.data(), len, plain.data(), 18, &got, &when),
            zypseal::SealBadArgs);
  for (std::size_t i = 0; i < len; ++i) {
    for (std::uint8_t bit : {0x01, 0x80}) {
      // Flipping the same bit again after the call restores the body, so each round tests a single
      // changed bit. The output length must be 0 on failure, which keeps a caller from using a
      // partly filled buffer.
      body[i] ^= bit;
      std::int32_t res =
          zypseal::Open(r.key, senderPt.data(), L"A", L"B", body.data(), len, plain.data(), 19, &got, &when);
      body[i] ^= bit;
      EXPECT_NE(res, zypseal::SealOk) << "byte " << i;
      EXPECT_EQ(got, 0u);
    }
  }
  EXPECT_FALSE(zypseal::LooksSealed(body.data(), 234));
  EXPECT_TRUE(zypseal::LooksSealed(body.data(), 235));
  body[0] = 3;
  EXPECT_EQ(zypseal::Open(r.key, senderPt.data(), L"A", L"B", body.data(), len, plain.data(), 19, &got, &when),
            zypseal::SealBadLayout);
}

TEST(Seal, EightReadersAcceptedNineRefused) {
  zypcng::EcdsaP256 sender;
  ASSERT_TRUE(sender.Generate());
  PeerPoint senderPt;
  ASSERT_TRUE(sender.ExportPublic(senderPt.data()));
  Reader readers[9];
  Bytes points;
  for (Reader& r : readers) {
    ASSERT_TRUE(r.key.Generate());
    ASSERT_TRUE(r.key.ExportPublic(r.point.data()));
    points.insert(points.end(), r.point.begin(), r.point.end());
  }
  // The buffer has room for nine readers, so the refusal of the ninth comes from the limit and not
  // from lack of space.
  Bytes body(zypseal::SealedSize(9, 100));
  Bytes payload(100, 0x5A);
  std::uint64_t len = 0;
  EXPECT_EQ(zypseal::SealTo(sender, points.data(), 9, L"A", L"B", payload.data(), 100, body.data(), body.size(), &len),
            zypseal::SealBadReaders);
  EXPECT_EQ(zypseal::SealTo(sender, points.data(), 0, L"A", L"B", payload.data(), 100, body.data(), body.size(), &len),
            zypseal::SealBadReaders);
  ASSERT_EQ(zypseal::SealTo(sender, points.data(), 8, L"A", L"B", payload.data(), 100, body.data(), body.size(), &len), 0);
  EXPECT_EQ(len, zypseal::SealedSize(8, 100));
  for (int i = 0; i < 8; ++i) {
    Bytes plain(100);
    std::uint64_t got = 0;
    std::int64_t when = 0;
    ASSERT_EQ(zypseal::Open(readers[i].key, senderPt.data(), L"A", L"B", body.data(), len, plain.data(), 100, &got, &when),
              0)
        << i;
    EXPECT_EQ(plain, payload);
  }
  Bytes plain(100);
  std::uint64_t got = 0;
  std::int64_t when = 0;
  // The ninth key was left out when sealing, so no slot has its tag and the answer is SealNoSlot
  // rather than a failed decryption.
  EXPECT_EQ(zypseal::Open(readers[8].key, senderPt.data(), L"A", L"B", body.data(), len, plain.data(), 100, &got, &when),
            zypseal::SealNoSlot);
  // The second of two 64-byte points is overwritten with the first. SealTo refuses such a list, so
  // removing duplicates is the job of its caller, which SealFor does in the next test.
  Bytes twice(points.begin(), points.begin() + 128);
  std::memcpy(twice.data() + 64, twice.data(), 64);
  EXPECT_EQ(zypseal::SealTo(sender, twice.data(), 2, L"A", L"B", payload.data(), 100, body.data(), body.size(), &len),
            zypseal::SealBadReaders);
}

// A hub seals to the recipient and its readers; duplicates collapse; a ninth point is refused.
TEST_F(ProtoTest, SealForReadersAndOpenFrom) {
  std::string acl = m_dir.File("send.acl");
  Reader readers[9];
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(readers[i].key.Generate());
    ASSERT_TRUE(readers[i].key.ExportPublic(readers[i].point.data()));
    std::string name = "R";  // appended, not "R" + ...: gcc 12 at -O2 misreads that insert (-Wrestrict)
    name += std::to_string(i);
    // All names share one signing point and differ in their agreement point, since that is the one
    // a body is sealed to.
    ASSERT_EQ(zypcng::AppendAllowList(acl.c_str(), name.c_str(), server.point.data(), readers[i].point.data()), 0);
  }
  // Dup is another name for the agreement point of R1. Adding both as readers below gives two
  // names but one slot, so together with the recipient R0 the body has 2 readers and not 3.
  ASSERT_EQ(zypcng::AppendAllowList(acl.c_str(), "Dup", server.point.data(), readers[1].point.data()), 0);
  HubAuth& sender = client.auth;
  ASSERT_EQ(sender.SetAllowList(acl.c_str()), 0);
  // R1 to R7 plus the recipient R0 make 8 points, the most a body can hold.
  for (int i = 1; i < 8; ++i) ASSERT_EQ(sender.AddSealReader((L"R" + std::to_wstring(i)).c_str()), 0);
  Bytes out(4096), plain(64);
  std::uint64_t len = 0, got = 0;
  ASSERT_EQ(sender.SealFor(L"Auth.Client", L"R0", "hi", 2, out.data(), out.size(), &len), 0);
  EXPECT_EQ(zypseal::SealReaderCount(out.data(), len), 8u);
  sender.ClearSealReaders();
  ASSERT_EQ(sender.AddSealReader(L"Dup"), 0);
  ASSERT_EQ(sender.AddSealReader(L"R1"), 0);
  ASSERT_EQ(sender.SealFor(L"Auth.Client", L"R0", "hi", 2, out.data(), out.size(), &len), 0);
  EXPECT_EQ(zypseal::SealReaderCount(out.data(), len), 2u) << "one point listed twice is sealed once";
  sender.ClearSealReaders();
  for (int i = 2; i < 9; ++i) ASSERT_EQ(sender.AddSealReader((L"R" + std::to_wstring(i)).c_str()), 0);
  ASSERT_EQ(sender.AddSealReader(L"R1"), zypcng::IdMalformed) << "seven readers at most";
  sender.ClearSealReaders();
  for (int i = 2; i < 9; ++i) ASSERT_EQ(sender.AddSealReader((L"R" + std::to_wstring(i)).c_str()), 0);
  // recipient R1 plus seven readers R2..R8 is eight points: accepted.
  std::uint64_t scratch = 0;
  EXPECT_EQ(sender.SealFor(L"Auth.Client", L"Nobody", "hi", 2, out.data(), out.size(), &scratch),
            zypseal::SealNoAgreement);
  EXPECT_EQ(HubAuth().SealFor(L"A", L"B", "hi", 2, out.data(), out.size(), &scratch), zypseal::SealNoIdentity);
  ASSERT_EQ(sender.SealFor(L"Auth.Client", L"R1", "hi", 2, out.data(), out.size(), &len), 0);

  // Opening for a hub: window and replay.
  HubAuth reader;
  std::string readerAgr = m_dir.File("r.agr");
  // This hub plays R1: it loads the private half of the point listed under that name and names the
  // sender with its signing point, which it needs to verify the body.
  ASSERT_EQ(zypcng::SaveAgreement(readerAgr.c_str(), readers[1].key, zypcng::IdProtectNone, true), 0);
  std::string racl = m_dir.File("reader.acl");
  ASSERT_EQ(zypcng::AppendAllowList(racl.c_str(), "Auth.Client", client.point.data(), nullptr), 0);
  ASSERT_EQ(reader.SetAllowList(racl.c_str()), 0);
  EXPECT_EQ(reader.OpenFrom(L"Auth.Client", L"R1", out.data(), len, plain.data(), plain.size(), &got),
            zypseal::SealNoAgreement);
  ASSERT_EQ(reader.SetAgreementKey(readerAgr.c_str(), false, zypcng::IdProtectNone), 0);
  EXPECT_EQ(reader.OpenFrom(L"Stranger", L"R1", out.data(), len, plain.data(), plain.size(), &got),
            zypseal::SealNoIdentity);
  // The two refused attempts before this one, without a key and with an unknown sender, did not
  // enter the body in the replay cache, or this first real opening would fail.
  ASSERT_EQ(reader.OpenFrom(L"Auth.Client", L"R1", out.data(), len, plain.data(), plain.size(), &got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(reader.OpenFrom(L"Auth.Client", L"R1", out.data(), len, plain.data(), plain.size(), &got),
            zypseal::SealReplay);
  EXPECT_EQ(got, 0u);
  EXPECT_NE(std::memcmp(plain.data(), "hi", 2), 0) << "a refused replay wipes the output";

  const std::int64_t now = std::int64_t(std::time(nullptr));
  // The body is dated two days back, which is outside the default window.
  ASSERT_EQ(sender.SealFor(L"Auth.Client", L"R1", "hi", 2, out.data(), out.size(), &len, now - 2 * 86400), 0);
  EXPECT_EQ(reader.OpenFrom(L"Auth.Client", L"R1", out.data(), len, plain.data(), plain.size(), &got), zypseal::SealStale);
  EXPECT_EQ(got, 0u);
  reader.SetSealWindow(0);
  // The body refused as stale a moment ago opens once the window is 0, so a stale refusal does not
  // count as having seen it.
  EXPECT_EQ(reader.OpenFrom(L"Auth.Client", L"R1", out.data(), len, plain.data(), plain.size(), &got), 0);
}

// A sealed body with its signature's s replaced by n - s still verifies; it must not open twice.
TEST_F(ProtoTest, SealReplayKeyIgnoresSignatureMalleability) {
  Reader r;
  ASSERT_TRUE(r.key.Generate());
  ASSERT_TRUE(r.key.ExportPublic(r.point.data()));
  std::string agr = m_dir.File("m.agr"), acl = m_dir.File("m.acl"), racl = m_dir.File("mr.acl");
  ASSERT_EQ(zypcng::SaveAgreement(agr.c_str(), r.key, zypcng::IdProtectNone, true), 0);
  ASSERT_EQ(zypcng::AppendAllowList(acl.c_str(), "Auth.Server", server.point.data(), r.point.data()), 0);
  ASSERT_EQ(zypcng::AppendAllowList(racl.c_str(), "Auth.Client", client.point.data(), nullptr), 0);
  ASSERT_EQ(client.auth.SetAllowList(acl.c_str()), 0);
  HubAuth recv;
  ASSERT_EQ(recv.SetAllowList(racl.c_str()), 0);
  ASSERT_EQ(recv.SetAgreementKey(agr.c_str(), false, zypcng::IdProtectNone), 0);
  Bytes body(512), plain(64);
  std::uint64_t len = 0, got = 0;
  ASSERT_EQ(client.auth.SealFor(L"Auth.Client", L"Auth.Server", "payload", 7, body.data(), body.size(), &len), 0);
  ASSERT_EQ(recv.OpenFrom(L"Auth.Client", L"Auth.Server", body.data(), len, plain.data(), plain.size(), &got), 0);
  std::uint8_t low[32];
  // LowS writes the smaller of s and n - s. If that differs from the s in the body, it already is
  // the other form. Otherwise s was the smaller one and n - s is worked out by hand, so the test
  // has a changed signature in either case.
  detail::LowS(&body[len - 32], low);
  Bytes flipped(body.begin(), body.begin() + std::ptrdiff_t(len));
  if (std::memcmp(low, &body[len - 32], 32) != 0) {
    std::memcpy(&flipped[len - 32], low, 32);
  } else {
    static const std::uint8_t n[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17,
                                       0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
      int d = int(n[i]) - int(body[len - 32 + i]) - borrow;
      borrow = d < 0;
      flipped[len - 32 + i] = std::uint8_t(d + (borrow ? 256 : 0));
    }
  }
  // Makes sure the bytes really differ, since an unchanged body would be refused as a replay as
  // well and the test would prove nothing.
  ASSERT_NE(flipped, Bytes(body.begin(), body.begin() + std::ptrdiff_t(len)));
  EXPECT_EQ(recv.OpenFrom(L"Auth.Client", L"Auth.Server", flipped.data(), len, plain.data(), plain.size(), &got),
            zypseal::SealReplay);
}

// --- posture ---

// TryReadPosture answers while another thread holds the owner's lock, and never tears a snapshot
// while the owner keeps changing the state.
TEST_F(ProtoTest, TryReadPostureNeverBlocks) {
  std::mutex hubLock;
  std::atomic<bool> held{false}, stop{false};
  // One call changes several published fields at once (the link policy and the arm result): every
  // snapshot must show them agreeing.
  server.auth.RequireTrustAtLeast(1);
  // Class 1 stays open, so class 2 alone decides between the two results: open gives ArmAllOpen,
  // closed gives ArmNoRevocationList because the fixture sets no such list. That is the pair of
  // fields each snapshot is checked for.
  server.auth.SetLinkPolicy(1, 1);
  std::thread owner([&] {
    // The lock is held for the whole life of the thread. If reading the posture needed the owner's
    // lock, the reads below could not get through.
    std::lock_guard<std::mutex> lock(hubLock);
    held = true;
    for (std::uint32_t i = 0; !stop; ++i) server.auth.SetLinkPolicy(2, (i & 1u) ? 1 : 0);
  });
  while (!held) std::this_thread::yield();
  EXPECT_FALSE(hubLock.try_lock());
  int reads = 0;
  // A busy writer may leave no quiet moment in a fixed number of tries on a loaded machine: keep
  // trying (within a generous bound) until some reads got through.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // At least 20000 tries are made. After that the loop goes on only while fewer than 100 reads
  // succeeded and the 30 s are not over.
  for (int i = 0; i < 20000 || (reads < 100 && std::chrono::steady_clock::now() < bound); ++i) {
    Posture p;
    // A failed try means that no consistent snapshot could be taken just then. It is simply tried
    // again, and p is not looked at.
    if (!server.auth.TryReadPosture(p)) continue;
    ++reads;
    const bool allOpen = p.linkPolicy[2] == 1;
    ASSERT_EQ(p.arm, allOpen ? ArmAllOpen : ArmNoRevocationList) << "torn snapshot";
    ASSERT_EQ(p.linkPolicy[1], 1);
    ASSERT_EQ(p.requiredTrust, 1);
    ASSERT_TRUE(p.authRequired);
    ASSERT_TRUE(p.canSign);
  }
  stop = true;
  owner.join();
  EXPECT_GT(reads, 0);
  Posture published, direct;
  // The writer has been joined, so this read cannot collide and must succeed. The published copy
  // then has to match what ReadPosture returns directly.
  ASSERT_TRUE(server.auth.TryReadPosture(published));
  server.auth.ReadPosture(direct);
  EXPECT_EQ(std::memcmp(&published.linkPolicy, &direct.linkPolicy, sizeof direct.linkPolicy), 0);
  EXPECT_EQ(published.arm, direct.arm);
  EXPECT_EQ(published.revocationUsable, direct.revocationUsable);
}

TEST_F(ProtoTest, DiagnosticItems) {
  QevmsgField tree(L"hub");
  Posture p;
  server.auth.RequireSeal(false);
  ASSERT_TRUE(server.auth.TryReadPosture(p));
  HubAuth::SerialisePosture(tree, &p, 0);
  EXPECT_EQ(tree.SelectItem(L"PostureOk").c_uint(), 1u);
  EXPECT_EQ(tree.SelectItem(L"AuthRequired").c_uint(), 1u);
  EXPECT_EQ(tree.SelectItem(L"AuthCanSign").c_uint(), 1u);
  EXPECT_EQ(tree.SelectItem(L"SealReq").c_uint(), 0u);
  EXPECT_EQ(tree.SelectItem(L"AuthArm").c_uint(), std::uint32_t(ArmNoRevocationList));
  EXPECT_TRUE(tree.Exists(L"TrustFloor"));
  QevmsgField busy(L"hub");
  // A null posture stands for a snapshot that could not be read. Just PostureOk = 0 is expected
  // then, with AuthRequired left out, so a reader of the tree does not take missing values for
  // real settings.
  HubAuth::SerialisePosture(busy, nullptr, 0);
  EXPECT_EQ(busy.SelectItem(L"PostureOk").c_uint(), 0u);
  EXPECT_FALSE(busy.Exists(L"AuthRequired"));
}

TEST_F(ProtoTest, ProvisionAuth) {
  HubAuth h;
  std::string path = m_dir.File("prov.key");
  char fp[40];
  bool missing = false;
  // The fingerprint has 39 characters and needs 40 bytes with its terminator. The size is checked
  // before a key is made, so the refused call leaves neither a file nor a loaded identity.
  EXPECT_EQ(h.ProvisionAuth(path.c_str(), fp, 39, &missing, zypcng::IdProtectNone), zypcng::IdInvalidArgument);
  EXPECT_FALSE(h.CanAuthSign());
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(h.ProvisionAuth(path.c_str(), fp, sizeof fp, &missing, zypcng::IdProtectNone), 0);
  EXPECT_TRUE(missing);
  EXPECT_TRUE(h.CanAuthSign());
  EXPECT_EQ(std::strlen(fp), 39u);
  // The second call finds the file, so missing turns false and the same fingerprint comes back.
  // Provisioning at each start is therefore harmless: it does not replace an existing key.
  char again[40];
  ASSERT_EQ(h.ProvisionAuth(path.c_str(), again, sizeof again, &missing, zypcng::IdProtectNone), 0);
  EXPECT_FALSE(missing);
  EXPECT_STREQ(fp, again);
}

}  // namespace
