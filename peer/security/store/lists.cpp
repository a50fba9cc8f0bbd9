// Allow-list and revocation-list files: parsing, look-ups and appends.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "peer/security/store/filestore.h"
#include "peer/security/store/keystore.h"

namespace zypcng {
namespace {

// Reads and extends two line-based text files, one mapping peer names to public keys and one
// naming revoked points. Both loaders parse line by line and hand each entry to a callback; the
// look-ups are built on them with a small search state passed through the user pointer. The append
// functions validate and format a single line, then share a locked read, add and replace step.
// What they write must stay acceptable to the loaders, because one malformed line makes a load
// fail.
constexpr std::size_t kNameMax = 255;

// Each header line starts with "#" so the loaders skip it, and the final line feed puts the first
// entry on a line of its own.
constexpr char kAllowHeader[] =
    "# Quorvan peer allow-list:\n"
    "#   <identity> <identity key, hex> [<agreement key, hex>]\n";

constexpr char kRevocationHeader[] =
    "# Quorvan revocation list:\n"
    "#   <public point, hex> [<revoked-at, epoch seconds>]  # why\n"
    "# A listed point is refused wherever it appears - login and\n"
    "# sealing, identity keys and agreement keys alike. The timestamp\n"
    "# is a record, not a window: it is never compared to the clock.\n";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// 1 to 19 decimal digits that fit a signed 64-bit time.
bool ParseTime(std::string_view token, std::int64_t& out) {
  // The largest 64-bit time, 9223372036854775807, has 19 digits. Some 19-digit values are still
  // too large, and from_chars reports those as out of range.
  if (token.empty() || token.size() > 19) return false;
  // from_chars would accept a leading minus, so the digit check is what keeps negative times out.
  for (char c : token)
    if (c < '0' || c > '9') return false;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
  return ec == std::errc() && end == token.data() + token.size();
}

// Entries are delivered as they are parsed. When a later line is malformed, the callback has
// already seen the earlier ones, so a caller must not rely on them until IdOk comes back.
IdResult LoadAllow(const char* path, AllowListCallback callback, void* user) {
  if (store::CheckPath(path) != IdOk || callback == nullptr) return IdInvalidArgument;
  std::vector<std::uint8_t> text;
  if (IdResult r = store::ReadWholeFile(path, kTextFileLimit, text)) return r;
  return store::ForEachLine(text, [&](std::string_view line) {
    store::Tokens t = store::Tokenize(line);
    // Blank lines and pure comments produce no tokens.
    if (t.count == 0) return IdOk;
    if (t.count == 1 || t.token[0].size() > kNameMax) return IdMalformed;
    std::uint8_t identity[kPointSize];
    std::uint8_t agreement[kPointSize];
    if (!store::DecodePointHex(t.token[1], identity)) return IdMalformed;
    bool hasAgreement = t.count >= 3;
    if (hasAgreement && !store::DecodePointHex(t.token[2], agreement)) return IdMalformed;
    // The token is a view into the file text without a terminating zero, and the callback expects
    // a C string.
    std::string name(t.token[0]);
    callback(user, name.c_str(), identity, hasAgreement ? agreement : nullptr);
    return IdOk;
  });
}

IdResult LoadRevocation(const char* path, RevocationCallback callback, void* user) {
  if (store::CheckPath(path) != IdOk || callback == nullptr) return IdInvalidArgument;
  std::vector<std::uint8_t> text;
  if (IdResult r = store::ReadWholeFile(path, kTextFileLimit, text)) return r;
  return store::ForEachLine(text, [&](std::string_view line) {
    store::Tokens t = store::Tokenize(line);
    if (t.count == 0) return IdOk;
    // The reason follows a "#" and never reaches the tokens, so a valid entry has only a point and
    // perhaps a time.
    if (t.count > 2) return IdMalformed;
    std::uint8_t point[kPointSize];
    if (!store::DecodePointHex(t.token[0], point)) return IdMalformed;
    std::int64_t when = 0;
    if (t.count == 2 && !ParseTime(t.token[1], when)) return IdMalformed;
    callback(user, point, when);
    return IdOk;
  });
}

// Read, add, replace -- under the list's lock, so a concurrent appender cannot drop this line
// (for a revocation list that would silently un-revoke a key).
IdResult AppendLine(const char* path, const char* header, const std::string& entry) {
  // Held until the function returns, so the replacement is finished before another appender can
  // read the list.
  store::ListLock lock(path);
  if (!lock.locked()) return IdFileIo;
  std::vector<std::uint8_t> content;
  IdResult r = store::ReadWholeFile(path, kTextFileLimit, content);
  if (r == IdFileNotFound) {
    content.assign(header, header + std::strlen(header));
  } else if (r != IdOk) {
    return r;
  }
  // A file edited by hand may lack its last line feed; without this the new entry would run on
  // into the previous line and spoil both.
  if (!content.empty() && content.back() != '\n') content.push_back('\n');
  content.insert(content.end(), entry.begin(), entry.end());
  if (content.size() > kTextFileLimit) return IdMalformed;  // it could not be read back
  return store::ReplaceTextFile(path, content.data(), content.size());
}


}  // namespace

IdResult LoadAllowList(const char* path, AllowListCallback callback, void* user) {
  return GuardStoreStep([&] { return LoadAllow(path, callback, user); });
}

IdResult AppendAllowList(const char* path, const char* name, const std::uint8_t* identity,
                         const std::uint8_t* agreement) {
  return GuardStoreStep([&] {
    if (store::CheckPath(path) != IdOk || name == nullptr || identity == nullptr) return IdInvalidArgument;
    std::size_t length = std::strlen(name);
    if (length < 1 || length > kNameMax) return IdInvalidArgument;
    // Whitespace would split the name into several tokens, and "#" would turn the rest of the line
    // into a comment, so the entry could not be read back.
    for (std::size_t i = 0; i < length; ++i)
      if (IsSpace(name[i]) || name[i] == '#') return IdInvalidArgument;
    // No length check is needed: 255 name bytes, two tabs and two 128-digit keys come to 513, well
    // under kLineLimit.
    std::string entry(name);
    entry += '\t';
    entry += store::EncodeHexLower(identity, kPointSize);
    if (agreement) {
      entry += '\t';
      entry += store::EncodeHexLower(agreement, kPointSize);
    }
    entry += '\n';
    return AppendLine(path, kAllowHeader, entry);
  });
}

// Goes through the whole file even after a match, so a malformed line further down still fails the
// look-up. identityOut may be filled by then and counts only with IdOk. IdFileNotFound stands for
// a missing file as well as for an unlisted name.
IdResult FindAllowed(const char* path, const char* name, std::uint8_t* identityOut, std::uint8_t* agreementOut,
                     bool* hasAgreement) {
  return GuardStoreStep([&] {
    if (store::CheckPath(path) != IdOk || name == nullptr || identityOut == nullptr) return IdInvalidArgument;
    if (hasAgreement) *hasAgreement = false;
    if (agreementOut) std::memset(agreementOut, 0, kPointSize);
    struct Search {
      const char* name;
      std::uint8_t* identity;
      std::uint8_t* agreement;
      bool* hasAgreement;
      bool found = false;
    } search{name, identityOut, agreementOut, hasAgreement};
    IdResult r = LoadAllow(
        path,
        [](void* user, const char* entryName, const std::uint8_t* identity, const std::uint8_t* agreement) {
          Search& s = *static_cast<Search*>(user);
          // The first entry with the exact name wins, so appending a second one for the same name
          // doesn't change the answer.
          if (s.found || std::strcmp(entryName, s.name) != 0) return;
          s.found = true;
          std::memcpy(s.identity, identity, kPointSize);
          if (agreement) {
            if (s.agreement) std::memcpy(s.agreement, agreement, kPointSize);
            if (s.hasAgreement) *s.hasAgreement = true;
          }
        },
        &search);
    if (r != IdOk) return r;
    return search.found ? IdOk : IdFileNotFound;
  });
}

IdResult LoadRevocationList(const char* path, RevocationCallback callback, void* user) {
  return GuardStoreStep([&] { return LoadRevocation(path, callback, user); });
}

IdResult AppendRevocationList(const char* path, const std::uint8_t* point, std::int64_t revokedAt,
                              const char* reason) {
  return GuardStoreStep([&] {
    if (store::CheckPath(path) != IdOk || point == nullptr) return IdInvalidArgument;
    // If the clock can't be read, time() gives -1, and the next check refuses it.
    if (revokedAt == 0) revokedAt = std::int64_t(std::time(nullptr));
    if (revokedAt < 0) return IdInvalidArgument;
    char fingerprint[kFingerprintSize];
    if (!Fingerprint(point, fingerprint)) return IdFileIo;
    std::string entry = store::EncodeHexLower(point, kPointSize);
    entry += '\t';
    entry += std::to_string(static_cast<long long>(revokedAt));
    entry += "\t# ";
    entry += fingerprint;
    entry += ' ';
    if (reason) {
      // A line break inside the reason would end the comment and leave the rest to be parsed as an
      // entry of its own.
      for (const char* p = reason; *p; ++p)
        if (*p != '\r' && *p != '\n') entry += *p;
    }
    // A line the loader would refuse would make the whole list unreadable.
    if (entry.size() > kLineLimit) return IdInvalidArgument;
    // Added after the length check because ForEachLine measures lines without their line feed.
    // With a ten-digit time the fixed part takes 182 bytes, leaving 3914 for the reason.
    entry += '\n';
    return AppendLine(path, kRevocationHeader, entry);
  });
}

// *revoked is an answer only together with IdOk. A missing or malformed list returns its error
// with *revoked still false, so callers must test the result first.
IdResult IsRevoked(const char* path, const std::uint8_t* point, bool* revoked) {
  return GuardStoreStep([&] {
    if (store::CheckPath(path) != IdOk || point == nullptr || revoked == nullptr) return IdInvalidArgument;
    *revoked = false;
    struct Check {
      const std::uint8_t* point;
      bool hit = false;
    } check{point};
    IdResult r = LoadRevocation(
        path,
        [](void* user, const std::uint8_t* listed, std::int64_t) {
          Check& c = *static_cast<Check*>(user);
          // Decoded bytes are compared, so the case of the hex digits doesn't matter. The time is
          // ignored: being listed is enough.
          if (std::memcmp(listed, c.point, kPointSize) == 0) c.hit = true;
        },
        &check);
    if (r != IdOk) return r;
    *revoked = check.hit;
    return IdOk;
  });
}

}  // namespace zypcng
