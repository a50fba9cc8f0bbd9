// Allow-list and revocation-list files: parsers, look-ups, appends and concurrent appenders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <set>

#include "peer/security/store/keystore.h"
#include "peer/security/tests/testutil.h"

namespace {

using namespace zypcng;
using sectest::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Writes lower-case digits, two for each byte, so the default 64-byte point becomes 128
// characters. The lists are compared with this text exactly, so the letter case matters. The
// buffer has room for two digits and the terminator snprintf adds.
std::string Hex(const std::uint8_t* p, std::size_t n = 64) {
  std::string s;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", p[i]);
    s += two;
  }
  return s;
}

// One holder makes three unrelated points: each Generate replaces the key, so the point is
// exported before the next round. The checks are EXPECT because gtest's fatal ASSERT returns from
// the function and cannot be used in a constructor.
struct Points {
  std::uint8_t a[64], b[64], c[64];
  Points() {
    EcdsaP256 k;
    for (std::uint8_t* p : {a, b, c}) {
      EXPECT_TRUE(k.Generate());
      EXPECT_TRUE(k.ExportPublic(p));
    }
  }
};

struct Entry {
  std::string name;
  std::string identity;
  std::string agreement;  // empty: none
};
// Collects what the loader hands to its callback, in file order. The lambda captures nothing and
// reaches the vector through `user`. Entries reported before a bad line stay in the vector, so
// callers must check `result` as well as the size.
std::vector<Entry> LoadEntries(const std::string& path, IdResult* result) {
  std::vector<Entry> entries;
  *result = LoadAllowList(
      path.c_str(),
      [](void* user, const char* name, const std::uint8_t* id, const std::uint8_t* agr) {
        // A null agreement pointer, meaning the line has no third token, is kept as an empty
        // string.
        static_cast<std::vector<Entry>*>(user)->push_back({name, Hex(id), agr ? Hex(agr) : ""});
      },
      &entries);
  return entries;
}
// Works like LoadEntries, giving the point in hex with its time. A point listed twice comes back
// twice.
std::vector<std::pair<std::string, std::int64_t>> LoadRevoked(const std::string& path, IdResult* result) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  *result = LoadRevocationList(
      path.c_str(),
      [](void* user, const std::uint8_t* p, std::int64_t when) {
        static_cast<std::vector<std::pair<std::string, std::int64_t>>*>(user)->push_back({Hex(p), when});
      },
      &out);
  return out;
}

TEST(AllowList, AppendWritesHeaderAndEntries) {
  TempDir dir;
  Points p;
  const std::string path = dir.File("peers.acl");
  ASSERT_EQ(AppendAllowList(path.c_str(), "Auth.Client", p.a, nullptr), IdOk);
  ASSERT_EQ(AppendAllowList(path.c_str(), "Auth.Other", p.b, p.c), IdOk);
  Bytes text = sectest::ReadFile(path);
  // Compares the whole file, so it pins the header appearing once, the tab separators, and that an
  // entry without an agreement key also has no trailing tab.
  EXPECT_EQ(std::string(text.begin(), text.end()),
            "# Quorvan peer allow-list:\n"
            "#   <identity> <identity key, hex> [<agreement key, hex>]\n"
            "Auth.Client\t" + Hex(p.a) + "\n" + "Auth.Other\t" + Hex(p.b) + "\t" + Hex(p.c) + "\n");
  IdResult r;
  auto entries = LoadEntries(path, &r);
  ASSERT_EQ(r, IdOk);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Auth.Client");
  EXPECT_EQ(entries[0].agreement, "");
  EXPECT_EQ(entries[1].agreement, Hex(p.c));
}

TEST(AllowList, ParserTable) {
  TempDir dir;
  Points p;
  const std::string a = Hex(p.a), b = Hex(p.b);
  std::string upper = a;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  const std::string name255(255, 'n'), name256(256, 'n');
  // `entries` counts the callbacks made, even when the load fails: a good line followed by a bad
  // one gives IdMalformed with 1 entry. The length rows sit on the limit, which leaves out the
  // line feed: "# " plus 4094 bytes is 4096 and passes, plus 4095 is 4097 and fails. The zero-byte
  // row passes the length 6 to std::string, as the literal would otherwise end at "Pe".
  struct Case {
    const char* what;
    std::string text;
    IdResult want;
    std::size_t entries;
  } cases[] = {
      {"empty file", "", IdOk, 0},
      {"comments and blanks", "# x\n\n   \t\n#" + a + "\n", IdOk, 0},
      {"upper-case hex, CRLF", "Peer " + upper + "\r\n", IdOk, 1},
      {"comment glued to a token", "Peer " + a + "# note\n", IdOk, 1},
      {"fourth token ignored", "Peer " + a + " " + b + " extra\n", IdOk, 1},
      {"no final line feed", "Peer " + a, IdOk, 1},
      {"name of 255 bytes", name255 + " " + a + "\n", IdOk, 1},
      {"name of 256 bytes", name256 + " " + a + "\n", IdMalformed, 0},
      {"name only", "Peer\n", IdMalformed, 0},
      {"short identity", "Peer deadbeef\n", IdMalformed, 0},
      {"identity with a non-hex digit", "Peer " + a.substr(0, 127) + "g\n", IdMalformed, 0},
      {"short agreement", "Peer " + a + " deadbeef\n", IdMalformed, 0},
      {"good line then a bad one", "Peer " + a + "\nBad x\n", IdMalformed, 1},
      {"line over 4096 bytes", "# " + std::string(4095, 'x') + "\n", IdMalformed, 0},
      {"line of exactly 4096 bytes", "# " + std::string(4094, 'x') + "\n", IdOk, 0},
      {"zero byte inside a name", std::string("Pe\0er ", 6) + a + "\n", IdMalformed, 0},
  };
  const std::string path = dir.File("t.acl");
  // Every row overwrites the same file. The checks do not stop the loop, so one failing row does
  // not hide the others, and `what` names it.
  for (const Case& c : cases) {
    sectest::WriteFile(path, c.text);
    IdResult r;
    auto entries = LoadEntries(path, &r);
    EXPECT_EQ(r, c.want) << c.what;
    EXPECT_EQ(entries.size(), c.entries) << c.what;
  }
  IdResult r;
  LoadEntries(dir.File("missing.acl"), &r);
  EXPECT_EQ(r, IdFileNotFound);
  // The file still holds the last row's malformed text, so this result shows that a null callback
  // takes precedence over what the file contains.
  EXPECT_EQ(LoadAllowList(path.c_str(), nullptr, nullptr), IdInvalidArgument);
}

TEST(AllowList, FindAllowed) {
  TempDir dir;
  Points p;
  const std::string path = dir.File("peers.acl");
  ASSERT_EQ(AppendAllowList(path.c_str(), "Auth.Client", p.a, nullptr), IdOk);
  ASSERT_EQ(AppendAllowList(path.c_str(), "Auth.Client", p.b, p.c), IdOk);  // rotation: first one wins
  ASSERT_EQ(AppendAllowList(path.c_str(), "Auth.Server", p.b, p.c), IdOk);
  std::uint8_t id[64], agr[64];
  // `has` starts true and `agr` is filled with 0x77, so the later checks for false and for zeros
  // can pass only if FindAllowed wrote both outputs. Otherwise a stale agreement key could be
  // taken for the entry's own.
  bool has = true;
  std::memset(agr, 0x77, sizeof agr);
  ASSERT_EQ(FindAllowed(path.c_str(), "Auth.Client", id, agr, &has), IdOk);
  EXPECT_EQ(Hex(id), Hex(p.a));
  EXPECT_FALSE(has);
  EXPECT_EQ(Hex(agr), std::string(128, '0'));
  ASSERT_EQ(FindAllowed(path.c_str(), "Auth.Server", id, agr, &has), IdOk);
  EXPECT_TRUE(has);
  EXPECT_EQ(Hex(agr), Hex(p.c));
  // The agreement key and its flag may be left out, even for an entry that has one. The identity
  // output is required, as the null case below shows.
  EXPECT_EQ(FindAllowed(path.c_str(), "Auth.Server", id, nullptr, nullptr), IdOk);
  // Names match case-sensitively, and a name that is not listed gives IdFileNotFound although the
  // file itself exists.
  EXPECT_EQ(FindAllowed(path.c_str(), "auth.server", id, nullptr, nullptr), IdFileNotFound);
  EXPECT_EQ(FindAllowed(path.c_str(), "Auth.Nobody", id, nullptr, nullptr), IdFileNotFound);
  EXPECT_EQ(FindAllowed(path.c_str(), "Auth.Client", nullptr, nullptr, nullptr), IdInvalidArgument);
  // A malformed line anywhere fails the search, even after a match.
  std::string text;
  {
    Bytes t = sectest::ReadFile(path);
    text.assign(t.begin(), t.end());
  }
  sectest::WriteFile(path, text + "Broken deadbeef\n");
  EXPECT_EQ(FindAllowed(path.c_str(), "Auth.Client", id, nullptr, nullptr), IdMalformed);
}

TEST(AllowList, AppendRefusesUnreadableNames) {
  TempDir dir;
  Points p;
  const std::string path = dir.File("peers.acl");
  // Each of these names would not survive being read back: a space or tab splits tokens, '#'
  // starts a comment, a line feed ends the line, and 256 bytes is one over the parser's limit.
  // Since one malformed line fails every look-up in the file, they must be stopped at the append.
  for (std::string bad : {std::string(""), std::string("two words"), std::string("tab\there"), std::string("hash#tag"),
                          std::string("line\nfeed"), std::string(256, 'x')})
    EXPECT_EQ(AppendAllowList(path.c_str(), bad.c_str(), p.a, nullptr), IdInvalidArgument) << bad;
  EXPECT_EQ(AppendAllowList(path.c_str(), nullptr, p.a, nullptr), IdInvalidArgument);
  EXPECT_EQ(AppendAllowList(path.c_str(), "ok", nullptr, nullptr), IdInvalidArgument);
  EXPECT_EQ(AppendAllowList("", "ok", p.a, nullptr), IdInvalidArgument);
  // The refused appends must not even create the file with its header.
  EXPECT_FALSE(sectest::fs::exists(path));
  EXPECT_EQ(AppendAllowList(path.c_str(), std::string(255, 'x').c_str(), p.a, nullptr), IdOk);
  // An existing file without a final line feed gets one before the new entry.
  sectest::WriteFile(path, std::string("# hand-edited"));
  ASSERT_EQ(AppendAllowList(path.c_str(), "Peer", p.a, nullptr), IdOk);
  IdResult r;
  // Without the added line feed, the new entry would run on behind "# hand-edited" and be read as
  // part of that comment, giving 0 entries.
  EXPECT_EQ(LoadEntries(path, &r).size(), 1u);
  EXPECT_EQ(r, IdOk);
}

TEST(RevocationList, AppendAndCheck) {
  TempDir dir;
  Points p;
  const std::string path = dir.File("revoked.lst");
  // Starts as true to show that IsRevoked clears the flag even when it fails. False therefore
  // means "not listed" only together with IdOk.
  bool revoked = true;
  EXPECT_EQ(IsRevoked(path.c_str(), p.a, &revoked), IdFileNotFound);
  EXPECT_FALSE(revoked);
  // A time of 0 asks for the current time, so the stored value is checked to lie between this
  // reading and a later one.
  const std::int64_t before = std::time(nullptr);
  ASSERT_EQ(AppendRevocationList(path.c_str(), p.a, 0, "leaked\r\n# on a laptop"), IdOk);
  ASSERT_EQ(AppendRevocationList(path.c_str(), p.b, 1262304000, nullptr), IdOk);
  ASSERT_EQ(AppendRevocationList(path.c_str(), p.a, 0, nullptr), IdOk);  // the same point twice is fine
  EXPECT_EQ(AppendRevocationList(path.c_str(), p.c, -1, "x"), IdInvalidArgument);
  // With 128 hex digits in front, a reason of 4000 bytes makes a line of more than 4096 bytes, the
  // longest the allow-list parser accepts.
  EXPECT_EQ(AppendRevocationList(path.c_str(), p.c, 5, std::string(4000, 'r').c_str()), IdInvalidArgument);

  Bytes raw = sectest::ReadFile(path);
  std::string text(raw.begin(), raw.end());
  char fp[kFingerprintSize];
  ASSERT_TRUE(Fingerprint(p.b, fp));
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this header.
  EXPECT_EQ(text.rfind("# Quorvan revocation list:\n"
                       "#   <public point, hex> [<revoked-at, epoch seconds>]  # why\n"
                       "# A listed point is refused wherever it appears - login and\n"
                       "# sealing, identity keys and agreement keys alike. The timestamp\n"
                       "# is a record, not a window: it is never compared to the clock.\n",
                       0),
            0u);
  // The trailing comment holds the point's fingerprint and then the reason. A null reason leaves
  // just the space after the fingerprint.
  EXPECT_NE(text.find(Hex(p.b) + "\t1262304000\t# " + fp + " \n"), std::string::npos);
  EXPECT_NE(text.find("leaked# on a laptop\n"), std::string::npos);  // line breaks of the reason dropped

  IdResult r;
  auto listed = LoadRevoked(path, &r);
  ASSERT_EQ(r, IdOk);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_GE(listed[0].second, before);
  EXPECT_LE(listed[0].second, std::int64_t(std::time(nullptr)));
  EXPECT_EQ(listed[1], std::make_pair(Hex(p.b), std::int64_t(1262304000)));
  EXPECT_EQ(IsRevoked(path.c_str(), p.a, &revoked), IdOk);
  EXPECT_TRUE(revoked);
  // Both refused appends above were for this point, so finding it absent shows that they left no
  // line behind.
  EXPECT_EQ(IsRevoked(path.c_str(), p.c, &revoked), IdOk);
  EXPECT_FALSE(revoked);
  EXPECT_EQ(IsRevoked(path.c_str(), p.c, nullptr), IdInvalidArgument);
}

TEST(RevocationList, ParserTable) {
  TempDir dir;
  Points p;
  const std::string a = Hex(p.a);
  // A missing time reads as 0. Counting digits is not enough to catch overflow:
  // 9223372036854775807, the largest accepted time, and the refused 9999999999999999999 both have
  // 19. `when` is compared only in rows that expect IdOk.
  struct Case {
    const char* what;
    std::string text;
    IdResult want;
    std::int64_t when;  // of the first entry, when there is one
  } cases[] = {
      {"point only", a + "\n", IdOk, 0},
      {"point and time", a + " 1700000000\n", IdOk, 1700000000},
      {"time then comment", a + "\t42\t# why\n", IdOk, 42},
      {"largest time", a + " 9223372036854775807\n", IdOk, INT64_MAX},
      {"19 digits beyond the range", a + " 9999999999999999999\n", IdMalformed, 0},
      {"20 digits", a + " 10000000000000000000\n", IdMalformed, 0},
      {"signed time", a + " +5\n", IdMalformed, 0},
      {"non-numeric time", a + " yesterday\n", IdMalformed, 0},
      {"third token", a + " 5 extra\n", IdMalformed, 0},
      {"short point", "deadbeef\n", IdMalformed, 0},
      {"a bad line among good ones", a + "\n" + "zz\n" + a + "\n", IdMalformed, 0},
  };
  const std::string path = dir.File("r.lst");
  for (const Case& c : cases) {
    sectest::WriteFile(path, c.text);
    IdResult r;
    auto listed = LoadRevoked(path, &r);
    EXPECT_EQ(r, c.want) << c.what;
    if (c.want == IdOk) {
      // Fatal, because the next line reads the first element.
      ASSERT_FALSE(listed.empty()) << c.what;
      EXPECT_EQ(listed[0].second, c.when) << c.what;
    }
    bool revoked = true;
    EXPECT_EQ(IsRevoked(path.c_str(), p.a, &revoked), c.want) << c.what;
    // In the last row the point stands both before and after the bad line, yet the flag must be
    // false with IdMalformed. A caller has to look at the result before it believes the flag.
    EXPECT_EQ(revoked, c.want == IdOk) << c.what;
  }
}

// Two processes append 500 lines each to one file: none may be lost. A lost revocation line
// would silently un-revoke a key.
template <typename AppendFn>
void RaceAppenders(const std::string& path, AppendFn append) {
  // The pipe is a starting gate. Both children block in read until every write end is closed,
  // which happens when the parent closes its own after the second fork. Each child must close its
  // inherited write end first, or it would never see the end of the pipe.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  pid_t child[2];
  for (int c = 0; c < 2; ++c) {
    child[c] = ::fork();
    ASSERT_GE(child[c], 0);
    if (child[c] == 0) {
      ::close(gate[1]);
      char byte;
      (void)!::read(gate[0], &byte, 1);
      // A child reports only through its exit status and leaves with _exit, so it does not run the
      // parent's clean-up, such as destructors and exit handlers, or carry on with the remaining
      // tests.
      for (int i = 0; i < 500; ++i)
        if (append(c, i) != IdOk) ::_exit(1);
      ::_exit(0);
    }
  }
  ::close(gate[0]);
  ::close(gate[1]);
  // The file is complete only once both children have been reaped, so callers read it after this
  // function returns. A fatal check here leaves only this helper; the calling test goes on.
  for (pid_t pid : child) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(RevocationList, ConcurrentAppendersLoseNoLine) {
  TempDir dir;
  const std::string path = dir.File("revoked.lst");
  // Distinct valid-looking points are not needed by the list: any 64 bytes are recorded.
  RaceAppenders(path, [&](int c, int i) {
    // Writer and counter go into the first three bytes, so all 1000 points differ. For i = 300
    // they are c, 1, 44.
    std::uint8_t point[64] = {};
    point[0] = std::uint8_t(c);
    point[1] = std::uint8_t(i >> 8);
    point[2] = std::uint8_t(i);
    return AppendRevocationList(path.c_str(), point, 1000 + i, "race");
  });
  IdResult r;
  auto listed = LoadRevoked(path, &r);
  ASSERT_EQ(r, IdOk);
  // The list size shows lost or extra lines; the set shows whether a line was repeated in place of
  // another.
  std::set<std::string> distinct;
  for (auto& e : listed) distinct.insert(e.first);
  EXPECT_EQ(listed.size(), 1000u);
  EXPECT_EQ(distinct.size(), 1000u);
}

TEST(AllowList, ConcurrentAppendersLoseNoLine) {
  TempDir dir;
  Points p;
  const std::string path = dir.File("peers.acl");
  RaceAppenders(path, [&](int c, int i) {
    // The key is the same in all entries, so the name alone tells them apart, for example
    // "Peer1.499".
    std::string name = "Peer" + std::to_string(c) + "." + std::to_string(i);
    return AppendAllowList(path.c_str(), name.c_str(), p.a, nullptr);
  });
  IdResult r;
  auto entries = LoadEntries(path, &r);
  ASSERT_EQ(r, IdOk);
  std::set<std::string> names;
  for (auto& e : entries) names.insert(e.name);
  EXPECT_EQ(entries.size(), 1000u);
  EXPECT_EQ(names.size(), 1000u);
  // The header was written once.
  Bytes raw = sectest::ReadFile(path);
  std::string text(raw.begin(), raw.end());
  EXPECT_EQ(text.find("# Quorvan peer allow-list:"), 0u);
  // Starting at offset 1 skips the header found at 0. Both writers start with no file, so each
  // might take itself for the first and write a header.
  EXPECT_EQ(text.find("# Quorvan peer allow-list:", 1), std::string::npos);
}

}  // namespace
