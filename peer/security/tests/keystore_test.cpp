// Key containers, their protection at rest, public-key files and the store's self-test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "peer/security/store/keyprotect.h"
#include "peer/security/store/keystore.h"
#include "peer/security/tests/testutil.h"

namespace {

using namespace zypcng;
using sectest::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Every test gets a master key of its own, away from the real account's.
class MasterKeyEnvironment : public ::testing::Environment {
 public:
  // GoogleTest calls this before the first test, and some tests call it again through g_env after
  // they pointed the store elsewhere. A repeated call replaces the folder, so the tests that
  // follow start with a new master key and cannot open keys sealed under the old one.
  void SetUp() override {
    m_dir = std::make_unique<TempDir>();
    store::SetMasterKeyFolder(m_dir->File("account").c_str());
  }
  // The store is pointed away from the folder before the folder object is released.
  void TearDown() override {
    store::SetMasterKeyFolder(nullptr);
    m_dir.reset();
  }

 private:
  std::unique_ptr<TempDir> m_dir;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new MasterKeyEnvironment);

// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns one. If the export fails, the test is marked failed and goes on with whatever is in
// the buffer.
Bytes PointOf(const EcdsaP256& key) {
  Bytes p(64);
  EXPECT_TRUE(key.ExportPublic(p.data()));
  return p;
}
Bytes PointOf(const EcdhP256& key) {
  Bytes p(64);
  EXPECT_TRUE(key.ExportPublic(p.data()));
  return p;
}

// Adding n to i, instead of subtracting it from the size, keeps the unsigned arithmetic from
// wrapping when the file is shorter than the needle.
bool Contains(const Bytes& hay, const std::uint8_t* needle, std::size_t n) {
  for (std::size_t i = 0; i + n <= hay.size(); ++i)
    if (std::memcmp(hay.data() + i, needle, n) == 0) return true;
  return false;
}

// Recomputes the digest at bytes 16 to 47 over the 16 bytes before it and the payload from byte 48
// on. A case that calls this gets past the integrity check, so its refusal must come from the
// changed field. The buffer needs at least 48 bytes.
void Redigest(Bytes& f) {
  Bytes hashed(f.begin(), f.begin() + 16);
  hashed.insert(hashed.end(), f.begin() + 48, f.end());
  ASSERT_TRUE(Sha256(hashed.data(), hashed.size(), f.data() + 16));
}

// TMPDIR is pointed at a folder of the test's own, so anything the self-test leaves shows up as an
// entry there. The second run would also stumble over files left by the first.
TEST(KeyStore, SelfTestPassesTwiceAndLeavesNothing) {
  TempDir tmp;
  const char* old = std::getenv("TMPDIR");
  // Copied before setenv, because changing the environment may invalidate the pointer from getenv.
  // An unset variable is remembered through the null pointer and unset again below, not set to an
  // empty text.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  EXPECT_TRUE(StoreSelfTest());
  EXPECT_TRUE(StoreSelfTest());
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_TRUE(sectest::fs::is_empty(tmp.path()));
}

// The codes are written as plain numbers, so renumbering a result breaks this test even if its
// name stays. 14 and -1 lie just outside the known range and must fall back to the general text.
TEST(KeyStore, ResultTexts) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {
      {0, "ok"},
      {1, "invalid argument"},
      {2, "file I/O failed"},
      {3, "file not found"},
      {4, "file already exists"},
      {5, "malformed file"},
      {6, "unsupported container version"},
      {7, "integrity check failed (file corrupted)"},
      {8, "DPAPI protect failed"},
      {9, "DPAPI unprotect failed (wrong machine, wrong user, or tampered)"},
      {10, "invalid or unusable key material"},
      {11, "identity file permissions are too permissive"},
      {12, "not supported on this platform"},
      {13, "key is on the revocation list"},
      {14, "unknown error"},
      {-1, "unknown error"},
  };
  for (const Case& c : cases) EXPECT_STREQ(IdResultText(c.value), c.text) << c.value;
}

TEST(KeyStore, TamperedContainersAreRefused) {
  TempDir dir;
  const std::string good = dir.File("id.key"), bad = dir.File("bad.key");
  EcdsaP256 key;
  ASSERT_TRUE(key.Generate());
  ASSERT_EQ(SaveIdentity(good.c_str(), key, IdProtectDefault, false), IdOk);
  const Bytes raw = sectest::ReadFile(good);
  ASSERT_GE(raw.size(), 49u);

  // Each row changes one good container. Rows without Redigest leave the stored digest as it was,
  // so they show which error wins when the content is damaged. Rows with Redigest carry a matching
  // digest and reach the later checks of version, protection, length and sealing. Bytes 12 to 15
  // hold the payload length, low byte first, so adding 1 to byte 12 announces one byte more than
  // the file has.
  struct Case {
    const char* what;
    void (*mutate)(Bytes&);
    IdResult want;
  } cases[] = {
      {"payload bit flipped", [](Bytes& f) { f[48] ^= 0x01; }, IdIntegrity},
      {"digest bit flipped", [](Bytes& f) { f[20] ^= 0x80; }, IdIntegrity},
      {"truncated to 49 bytes", [](Bytes& f) { f.resize(49); }, IdMalformed},
      {"shorter than a header", [](Bytes& f) { f.resize(47); }, IdMalformed},
      {"empty file", [](Bytes& f) { f.clear(); }, IdMalformed},
      {"wrong magic", [](Bytes& f) { f[0] = std::uint8_t(~f[0]); }, IdMalformed},
      {"extra byte", [](Bytes& f) { f.push_back(0); }, IdMalformed},
      {"version 2", [](Bytes& f) { f[8] = 2; Redigest(f); }, IdUnsupportedVersion},
      {"protection 3", [](Bytes& f) { f[10] = 3; Redigest(f); }, IdMalformed},
      {"length 0", [](Bytes& f) { std::memset(f.data() + 12, 0, 4); Redigest(f); }, IdMalformed},
      {"length beyond the file", [](Bytes& f) { f[12] += 1; Redigest(f); }, IdMalformed},
      {"sealed image opened under protection 2", [](Bytes& f) { f[10] = 2; Redigest(f); }, IdUnprotectFailed},
      {"sealed image stored as plain", [](Bytes& f) { f[10] = 0; Redigest(f); }, IdMalformed},
      {"sealed bit flipped, digest fixed", [](Bytes& f) { f[60] ^= 0x01; Redigest(f); }, IdUnprotectFailed},
  };
  for (const Case& c : cases) {
    // Each row works on a new copy of the good file.
    Bytes f = raw;
    c.mutate(f);
    sectest::WriteFile(bad, f);
    EcdsaP256 loaded;
    IdResult r = LoadIdentity(bad.c_str(), loaded);
    EXPECT_EQ(r, c.want) << c.what << ": " << IdResultText(r);
    // A refused load must leave the key object empty, not half filled.
    EXPECT_FALSE(loaded.HasKey()) << c.what;
  }
  EXPECT_STREQ(IdResultText(IdIntegrity), "integrity check failed (file corrupted)");

  // A plain (protection 0) image must still be a whole key.
  EcdsaP256 plain;
  ASSERT_TRUE(plain.Generate());
  ASSERT_EQ(SaveIdentity(good.c_str(), plain, IdProtectNone, true), IdOk);
  Bytes f = sectest::ReadFile(good);
  // 48 header bytes plus the bare 96-byte image of point and scalar. The changes below rely on
  // this layout.
  ASSERT_EQ(f.size(), 144u);
  f[48] ^= 0x01;  // X no longer matches the scalar
  // With a right digest the file passes the integrity check, so the mismatch between point and
  // scalar must be found by checking the key itself.
  Redigest(f);
  sectest::WriteFile(bad, f);
  EcdsaP256 loaded;
  EXPECT_EQ(LoadIdentity(bad.c_str(), loaded), IdBadKey);
  f = sectest::ReadFile(good);
  f.pop_back();
  // One byte was removed, so the length field goes from 96 to 95 and the file is 143 bytes. Length
  // and digest agree with the content, which leaves the wrong image size as the only reason to
  // refuse.
  f[12] = 95;
  Redigest(f);
  sectest::WriteFile(bad, f);
  EXPECT_EQ(LoadIdentity(bad.c_str(), loaded), IdMalformed);
}

// Bad paths and protection values must be refused before anything is written.
TEST(KeyStore, ArgumentsAreChecked) {
  TempDir dir;
  EcdsaP256 key;
  ASSERT_TRUE(key.Generate());
  const std::string path = dir.File("k.key");
  EXPECT_EQ(SaveIdentity(nullptr, key, IdProtectNone, true), IdInvalidArgument);
  EXPECT_EQ(SaveIdentity("", key, IdProtectNone, true), IdInvalidArgument);
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the path is not
  // valid UTF-8.
  EXPECT_EQ(SaveIdentity((dir.path().string() + "/\xC3\x28.key").c_str(), key, IdProtectNone, true), IdInvalidArgument);
  // 3 and -2 are the nearest values outside the accepted range of -1 to 2.
  EXPECT_EQ(SaveIdentity(path.c_str(), key, IdProtection(3), true), IdInvalidArgument);
  EXPECT_EQ(SaveIdentity(path.c_str(), key, IdProtection(-2), true), IdInvalidArgument);
  EXPECT_FALSE(sectest::fs::exists(path));
  EXPECT_EQ(LoadIdentity(nullptr, key), IdInvalidArgument);
  // Starts as true, so the function must clear it even when it refuses the arguments.
  bool created = true;
  EXPECT_EQ(LoadOrCreateIdentity("", key, &created, IdProtectNone), IdInvalidArgument);
  EXPECT_FALSE(created);
  // A missing folder on the way counts as a missing file when loading. Saving into one gives
  // IdFileIo instead, as FailedSavesLeaveNothingBehind shows.
  EXPECT_EQ(LoadIdentity(dir.File("missing/k.key").c_str(), key), IdFileNotFound);
  EXPECT_FALSE(Fingerprint(nullptr, nullptr));
}

// The key path and the temporary name the store would use are both links to a victim file. A save
// that followed either one would overwrite the victim.
TEST(KeyStore, KeyFilesAreOwnerOnlyAndNeverFollowLinks) {
  TempDir dir;
  const std::string path = dir.File("id.key"), victim = dir.File("victim.txt");
  sectest::WriteFile(victim, std::string("do not touch\n"));
  ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
  // A leftover temporary name that is a link is not followed either.
  const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
  ASSERT_EQ(::symlink(victim.c_str(), temp.c_str()), 0);

  // With no umask in force, the 0600 checked below must come from the store itself and not from
  // the process's settings.
  mode_t old = ::umask(0);
  EcdsaP256 key;
  ASSERT_TRUE(key.Generate());
  EXPECT_EQ(SaveIdentity(path.c_str(), key, IdProtectDefault, false), IdFileExists);  // the link is a file
  // Overwriting must replace the link with a regular file, not write through it.
  EXPECT_EQ(SaveIdentity(path.c_str(), key, IdProtectDefault, true), IdOk);
  ::umask(old);

  struct stat st {};
  // lstat looks at the entry itself, so a link still standing here would be seen as a link.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // symlink_status does not follow the link either. A plain exists call would answer for the
  // victim file.
  EXPECT_FALSE(sectest::fs::exists(sectest::fs::symlink_status(temp)));
  Bytes v = sectest::ReadFile(victim);
  EXPECT_EQ(std::string(v.begin(), v.end()), "do not touch\n");
  EcdsaP256 loaded;
  EXPECT_EQ(LoadIdentity(path.c_str(), loaded), IdOk);
}

// Three different refusals: the file exists, the key has no private half, and the parent folder is
// missing. None may leave a file or a temporary, nor harm the key already stored.
TEST(KeyStore, FailedSavesLeaveNothingBehind) {
  TempDir dir;
  const std::string path = dir.File("id.key");
  EcdsaP256 first, second, publicOnly;
  ASSERT_TRUE(first.Generate());
  ASSERT_TRUE(second.Generate());
  ASSERT_EQ(SaveIdentity(path.c_str(), first, IdProtectUser, false), IdOk);
  EXPECT_EQ(SaveIdentity(path.c_str(), second, IdProtectUser, false), IdFileExists);
  Bytes p = PointOf(first);
  ASSERT_TRUE(publicOnly.ImportPublic(p.data()));
  EXPECT_EQ(SaveIdentity(dir.File("pub-only.key").c_str(), publicOnly, IdProtectNone, true), IdBadKey);
  EXPECT_EQ(SaveIdentity(dir.File("no/such/folder.key").c_str(), first, IdProtectNone, true), IdFileIo);
  // Only the first key file is in the folder (the master key lives elsewhere).
  std::vector<std::string> names;
  // Listing the folder catches leftovers under whatever name, which checks on single paths would
  // miss.
  for (const auto& e : sectest::fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"id.key"});
  EcdsaP256 loaded;
  ASSERT_EQ(LoadIdentity(path.c_str(), loaded), IdOk);
  EXPECT_EQ(PointOf(loaded), p);
}

// A key write killed half way leaves "<file>.<pid>.tmp": the next load or save of that key removes
// it, wiped first, when its writer is gone; a running writer's file (or a look-alike name) stays.
TEST(KeyStore, StaleKeyTemporariesAreWipedAndRemoved) {
  TempDir dir;
  const std::string path = dir.File("id.key");
  EcdsaP256 key;
  ASSERT_TRUE(key.Generate());
  ASSERT_EQ(SaveIdentity(path.c_str(), key, IdProtectNone, true), IdOk);
  // A process id that is certainly gone: a child that has ended and been reaped.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child at once, without running the exit handlers or the rest of the tests a
  // second time.
  if (child == 0) ::_exit(0);
  // Reaping matters: an ended child that has not been waited for still holds its process id and
  // would look like a running writer.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // The filler is as long as an unprotected key container and holds no zero byte, so wiped content
  // is easy to tell from untouched content.
  const std::string secret(144, 'K');
  // ASSERT inside the lambda returns only from the lambda; the test body carries on after a failed
  // open.
  auto write = [&](const std::string& file) {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(secret.data(), 1, secret.size(), f);
    std::fclose(f);
  };
  // stays is the expectation after a load, staysSave after a save. They differ only for this
  // process's own temporary name.
  struct Case {
    std::string name;
    bool stays, staysSave;
  } cases[] = {
      {"id.key." + std::to_string(child) + ".tmp", false, false},      // its writer is gone
      {"id.key." + std::to_string(::getppid()) + ".tmp", true, true},  // a live writer's
      // This process's own: a save writes through that very name, a load leaves it.
      {"id.key." + std::to_string(::getpid()) + ".tmp", true, false},
      {"id.key.x" + std::to_string(child) + ".tmp", true, true},       // not our naming
      {"other.key." + std::to_string(child) + ".tmp", true, true},     // another file's
  };
  for (const std::string& op : {std::string("load"), std::string("save")}) {
    for (const Case& c : cases) write(dir.File(c.name));
    // A second name for the stale file shows what was left in it.
    const std::string peek = dir.File("peek");
    ::unlink(peek.c_str());
    // A hard link keeps the content reachable after the store has removed the temporary name. It
    // has to be made before the load or save runs.
    ASSERT_EQ(::link(dir.File(cases[0].name).c_str(), peek.c_str()), 0);
    if (op == "load") {
      EcdsaP256 loaded;
      ASSERT_EQ(LoadIdentity(path.c_str(), loaded), IdOk);
    } else {
      ASSERT_EQ(SaveIdentity(path.c_str(), key, IdProtectNone, true), IdOk);
    }
    for (const Case& c : cases)
      EXPECT_EQ(sectest::fs::exists(dir.File(c.name)), op == "load" ? c.stays : c.staysSave) << op << ": " << c.name;
    std::ifstream in(peek, std::ios::binary);
    const std::string left((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The content must be zeros of the same length. Removing or truncating the file without
    // overwriting it would fail here.
    EXPECT_EQ(left, std::string(secret.size(), '\0')) << op << ": the stale key image was not wiped";
    // The files that were meant to stay are removed too, so the save round begins with a fresh
    // set.
    for (const Case& c : cases) ::unlink(dir.File(c.name).c_str());
  }
}

// A temporary file of this process id left by an earlier run (the id reused) may hold a key image:
// a key save and the master key's creation overwrite it before they take the name over.
TEST(KeyStore, OwnProcessIdLeftoverIsWipedBeforeReuse) {
  TempDir dir;
  const std::string master = dir.File("account");
  // Made in advance, with owner-only access, because the second case must plant its leftover in
  // the master folder before the store creates a key there.
  ASSERT_EQ(::mkdir(master.c_str(), 0700), 0);
  store::SetMasterKeyFolder(master.c_str());
  const std::string pid = std::to_string(::getpid());
  const std::string secret(144, 'K');
  struct Case {
    const char* what;
    std::string temp;
    IdProtection protect;
  } cases[] = {
      {"key file", dir.File("id.key") + "." + pid + ".tmp", IdProtectNone},
      {"master key", master + "/quorvan-master.key." + pid + ".tmp", IdProtectUser},
  };
  // The order of the cases counts. The first saves without protection. The second uses
  // IdProtectUser, which needs a master key, so the key is created through the planted temporary
  // name.
  for (const Case& c : cases) {
    sectest::WriteFile(c.temp, secret);
    // A second name shows what was left in the file once the temporary name is gone.
    const std::string peek = dir.File("peek");
    ::unlink(peek.c_str());
    ASSERT_EQ(::link(c.temp.c_str(), peek.c_str()), 0);
    EcdsaP256 key;
    ASSERT_TRUE(key.Generate());
    // The first case must save to id.key, since the planted name is derived from it. The second
    // uses another key file, so that only the master key's temporary is being tested.
    const std::string path = dir.File(std::string(c.what == std::string("key file") ? "id" : "other") + ".key");
    ASSERT_EQ(SaveIdentity(path.c_str(), key, c.protect, true), IdOk) << c.what;
    EXPECT_FALSE(sectest::fs::exists(c.temp)) << c.what;
    // Read through the second link, as the temporary name itself is gone by now.
    Bytes left = sectest::ReadFile(peek);
    EXPECT_EQ(std::string(left.begin(), left.end()), std::string(secret.size(), '\0'))
        << c.what << ": the leftover was removed unwiped";
  }
  // Later tests keep a master key of their own, away from the real account's.
  static TempDir later;
  // The folder is static because it must outlive this test; dir and the master key inside it go
  // away when the test returns.
  store::SetMasterKeyFolder(later.File("account").c_str());
}

// Plays several accounts in one process by moving the master key folder. Account A seals the keys,
// B has a different master key and C has none. Then A's own master key is made readable to others
// and damaged, to see that the store neither uses it nor replaces it.
TEST(KeyStore, ProtectedKeysOpenOnlyUnderTheirOwnMasterKey) {
  TempDir dir;
  const std::string userKey = dir.File("user.key"), machineKey = dir.File("machine.key"),
                    plainKey = dir.File("plain.key");
  const std::string accountA = dir.File("accountA"), accountB = dir.File("accountB");
  store::SetMasterKeyFolder(accountA.c_str());
  EcdsaP256 id;
  EcdhP256 agr;
  ASSERT_TRUE(id.Generate());
  ASSERT_TRUE(agr.Generate());
  ASSERT_EQ(SaveIdentity(userKey.c_str(), id, IdProtectUser, false), IdOk);
  ASSERT_EQ(SaveAgreement(machineKey.c_str(), agr, IdProtectMachine, false), IdOk);
  ASSERT_EQ(SaveIdentity(plainKey.c_str(), id, IdProtectNone, false), IdOk);
  Bytes image(96);
  ASSERT_TRUE(id.ExportPrivate(image.data()));
  // The scalar, 32 bytes from offset 64 of the image, must not stand in the protected file.
  EXPECT_FALSE(Contains(sectest::ReadFile(userKey), image.data() + 64, 32));

  struct stat st {};
  // The folder and the master key were created by the protected saves above, so their modes are
  // the store's own choice.
  ASSERT_EQ(::stat(accountA.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((accountA + "/quorvan-master.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Another account with a master key of its own.
  store::SetMasterKeyFolder(accountB.c_str());
  EcdsaP256 other;
  ASSERT_TRUE(other.Generate());
  // This save gives account B a master key. The refusals below then come from a wrong key, not
  // from a missing one.
  ASSERT_EQ(SaveIdentity(dir.File("b.key").c_str(), other, IdProtectUser, false), IdOk);
  EcdsaP256 loaded;
  EcdhP256 loadedAgr;
  EXPECT_EQ(LoadIdentity(userKey.c_str(), loaded), IdUnprotectFailed);
  EXPECT_EQ(LoadAgreement(machineKey.c_str(), loadedAgr), IdUnprotectFailed);
  EXPECT_EQ(LoadIdentity(plainKey.c_str(), loaded), IdOk);  // protection 0 is only the file's mode

  // An account without any master key cannot open it either, and gets none made by loading.
  const std::string accountC = dir.File("accountC");
  store::SetMasterKeyFolder(accountC.c_str());
  EXPECT_EQ(LoadIdentity(userKey.c_str(), loaded), IdUnprotectFailed);
  EXPECT_FALSE(sectest::fs::exists(accountC + "/quorvan-master.key"));

  store::SetMasterKeyFolder(accountA.c_str());
  // The same files open again under A, so the failed attempts did not alter them.
  ASSERT_EQ(LoadIdentity(userKey.c_str(), loaded), IdOk);
  EXPECT_EQ(PointOf(loaded), PointOf(id));
  ASSERT_EQ(LoadAgreement(machineKey.c_str(), loadedAgr), IdOk);
  EXPECT_EQ(PointOf(loadedAgr), PointOf(agr));

  // A master key others can read is not used, and is never replaced.
  const std::string master = accountA + "/quorvan-master.key";
  // 0640 lets the group read the file, which is enough for the store to reject it.
  ASSERT_EQ(::chmod(master.c_str(), 0640), 0);
  EXPECT_EQ(LoadIdentity(userKey.c_str(), loaded), IdUnprotectFailed);
  // Saving must fail too. A new master key in place of this one would leave the keys already
  // sealed under it unreadable for good.
  EXPECT_EQ(SaveIdentity(dir.File("new.key").c_str(), id, IdProtectUser, false), IdProtectFailed);
  EXPECT_FALSE(sectest::fs::exists(dir.File("new.key")));
  ASSERT_EQ(::chmod(master.c_str(), 0600), 0);
  EXPECT_EQ(LoadIdentity(userKey.c_str(), loaded), IdOk);
  // Nor is a damaged one.
  Bytes saved = sectest::ReadFile(master);
  // One byte short. The full copy in saved is written back afterwards, and the old key must then
  // open again.
  sectest::WriteFile(master, Bytes(saved.begin(), saved.end() - 1));
  EXPECT_EQ(LoadIdentity(userKey.c_str(), loaded), IdUnprotectFailed);
  EXPECT_EQ(SaveIdentity(dir.File("new.key").c_str(), id, IdProtectUser, false), IdProtectFailed);
  // The size shows that the damaged file was left as it is, not replaced by a new key.
  EXPECT_EQ(sectest::ReadFile(master).size(), saved.size() - 1);
  sectest::WriteFile(master, saved);
  EXPECT_EQ(LoadIdentity(userKey.c_str(), loaded), IdOk);

  store::SetMasterKeyFolder(nullptr);
  g_env->SetUp();  // back to this program's own master folder
}

// Checks the exact text written, then feeds the reader hand-made files.
TEST(KeyStore, PublicKeyFiles) {
  TempDir dir;
  const std::string path = dir.File("id.pub");
  EcdsaP256 id;
  ASSERT_TRUE(id.Generate());
  Bytes point = PointOf(id);
  char fp[kFingerprintSize];
  ASSERT_TRUE(Fingerprint(point.data(), fp));
  ASSERT_EQ(SavePublicKey(path.c_str(), id), IdOk);
  Bytes text = sectest::ReadFile(path);
  std::string want = std::string("# Quorvan identity public key - P-256, raw X||Y, hex.\n") +
                     "# Publishable: this is the half a peer needs in order to\n" +
                     "# trust this identity. It cannot sign anything.\n" + "# fingerprint: " + fp + "\n";
  ASSERT_GT(text.size(), want.size());
  EXPECT_EQ(std::string(text.begin(), text.begin() + long(want.size())), want);
  // The rest of the file is 128 hex digits for the 64-byte point and one newline, 129 bytes.
  EXPECT_EQ(text.size(), want.size() + 129);

  EcdhP256 agr;
  ASSERT_TRUE(agr.Generate());
  const std::string agrPath = dir.File("agr.pub");
  ASSERT_EQ(SaveAgreementPublicKey(agrPath.c_str(), agr), IdOk);
  Bytes agrText = sectest::ReadFile(agrPath);
  EXPECT_NE(std::string(agrText.begin(), agrText.end()).find("# seal a body to this peer. It cannot open one.\n"),
            std::string::npos);
  EcdhP256 agrPub;
  ASSERT_EQ(LoadAgreementPublicKey(agrPath.c_str(), agrPub), IdOk);
  EXPECT_EQ(PointOf(agrPub), PointOf(agr));

  // The reader takes the first 128-digit hex token anywhere, in either case.
  std::string hex;
  // Upper-case digits on purpose, so the cases below show that the reader does not insist on lower
  // case.
  for (std::uint8_t b : point) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  // 126 digits make only 63 bytes, so no token has the right length. 128 zeros decode to the point
  // (0, 0), which is not on P-256, so the result is a bad key and not a malformed file. In the
  // last case a valid token follows the overlong line, and the file is refused all the same.
  struct Case {
    std::string text;
    IdResult want;
  } cases[] = {
      {"# comment " + hex + "\n", IdMalformed},  // behind a "#"
      {"key: " + hex + " trailing\n", IdOk},
      {"\r\n\t" + hex + "\r\n", IdOk},
      {"nothing here\n", IdMalformed},
      {hex.substr(0, 126) + "\n", IdMalformed},
      {std::string(128, '0') + "\n", IdBadKey},  // hex, but no point
      {std::string(5000, 'a') + "\n" + hex + "\n", IdMalformed},  // overlong line
  };
  for (const Case& c : cases) {
    sectest::WriteFile(path, c.text);
    EcdsaP256 pub;
    EXPECT_EQ(LoadPublicKey(path.c_str(), pub), c.want) << c.text.substr(0, 40);
    if (c.want == IdOk) {
      EXPECT_EQ(PointOf(pub), point);
      std::uint8_t sig[64];
      // The loaded half verifies only, so signing must fail.
      EXPECT_FALSE(pub.Sign("x", 1, sig));
    }
  }
}

// The fingerprint is the first 16 bytes of the digest, in upper-case hex with a dash after every
// two bytes: f5 a5 fd 42 becomes F5A5-FD42. Zero bytes are not a curve point, so the function
// hashes what it gets without checking it.
TEST(KeyStore, FingerprintForm) {
  // SHA-256 of 64 zero bytes begins f5a5fd42d16a2030 2798ef6ed309979b.
  std::uint8_t zero[64] = {};
  char fp[kFingerprintSize];
  ASSERT_TRUE(Fingerprint(zero, fp));
  EXPECT_STREQ(fp, "F5A5-FD42-D16A-2030-2798-EF6E-D309-979B");
}

// Two processes run load-or-create on one path at the same moment; both must end with the same
// key, and only one of them may have made it.
TEST(KeyStore, ConcurrentLoadOrCreateEndsWithOneKey) {
  TempDir dir;
  store::SetMasterKeyFolder(dir.File("account").c_str());  // the master key is raced for too
  // The master key is contested only in the first round, as later rounds find it in place. Each
  // round uses a new key path, so the key file itself is raced for each time.
  for (int round = 0; round < 8; ++round) {
    const std::string path = dir.File("race" + std::to_string(round) + ".key");
    // A starting gate: both children block on reading it, and the parent releases them together by
    // closing its write end. Each child must close its own copy of that end, or the read would
    // never see the end of file.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    int results[2][2];
    pid_t child[2];
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(::pipe(results[c]), 0);
      child[c] = ::fork();
      ASSERT_GE(child[c], 0);
      if (child[c] == 0) {
        ::close(gate[1]);
        char byte;
        (void)!::read(gate[0], &byte, 1);  // returns at end of file, when the parent opens the gate
        EcdsaP256 key;
        bool created = false;
        // The message to the parent is one byte for the created flag and 64 bytes for the point,
        // 65 in all.
        std::uint8_t out[65] = {};
        int rc = LoadOrCreateIdentity(path.c_str(), key, &created, IdProtectUser);
        out[0] = created ? 1 : 0;
        // The exit code carries the result: 10 plus the error, so 12 stands for IdFileIo. The
        // parent expects 0.
        if (rc != IdOk || !key.ExportPublic(out + 1)) ::_exit(10 + rc);
        (void)!::write(results[c][1], out, sizeof out);
        ::_exit(0);
      }
      ::close(results[c][1]);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::uint8_t got[2][65] = {};
    for (int c = 0; c < 2; ++c) {
      int status = 0;
      // Waiting before reading does not block the child, because 65 bytes fit in the pipe's buffer
      // and stay readable after the writer has ended.
      ASSERT_EQ(::waitpid(child[c], &status, 0), child[c]);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
      ASSERT_EQ(::read(results[c][0], got[c], sizeof got[c]), 65);
      ::close(results[c][0]);
    }
    // The flags are 0 or 1, so a sum of 1 means one creator. 2 would mean that both claim to have
    // made the key, and 0 that neither does.
    EXPECT_EQ(got[0][0] + got[1][0], 1) << "exactly one process creates, round " << round;
    EXPECT_EQ(0, std::memcmp(got[0] + 1, got[1] + 1, 64)) << "round " << round;
    // The two children could agree with each other and still differ from the file, so the stored
    // key is compared as well.
    EcdsaP256 onDisk;
    ASSERT_EQ(LoadIdentity(path.c_str(), onDisk), IdOk);
    EXPECT_EQ(0, std::memcmp(PointOf(onDisk).data(), got[0] + 1, 64));
  }
  // The master key folder set above is inside dir, which is about to go away, so the shared
  // environment takes over again.
  g_env->SetUp();
}

}  // namespace
