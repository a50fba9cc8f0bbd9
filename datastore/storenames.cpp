/*
 * Checks names before they go into a store path and finds disk entries whose spelling differs in
 * case. Both lookups convert file names from UTF-8 and compare them as wide text. Their file
 * system calls report through an error_code, so a folder that cannot be listed reads as one with
 * no match.
 */
#include "datastore/storenames.h"

#include <cwctype>
#include <system_error>

#include "platform/text.h"

namespace qvs {

bool IsSafePathName(std::wstring_view name, std::wstring* why) {
  auto refuse = [&](const wchar_t* text) {
    if (why) *why = text;
    return false;
  };
  if (name.empty()) return refuse(L"the name is empty");
  if (name == L"." || name == L"..") return refuse(L"the name is a folder reference");
  if (name.size() > 200) return refuse(L"the name is longer than 200 characters");
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\') return refuse(L"the name holds a path separator");
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return refuse(L"the name holds a control character");
  }
  // The no-break space (0xA0) and the ideographic space (0x3000) are named outright because
  // iswspace depends on the current locale.
  auto blank = [](wchar_t c) { return c == L' ' || c == 0xA0 || c == 0x3000 || std::iswspace(static_cast<wint_t>(c)); };
  if (blank(name.front()) || blank(name.back())) return refuse(L"the name begins or ends with a blank");
  if (name.back() == L'.') return refuse(L"the name ends with a dot");
  return true;
}

fs::path FindCaseBlind(const fs::path& dir, std::wstring_view name) {
  std::error_code ec;
  const fs::path exact = dir / plat::to_utf8(name);
  // symlink_status does not follow links, so a link with a missing target still counts as an
  // existing entry.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (plat::iequals(plat::from_utf8(it->path().filename().string()), name)) return it->path();
  return {};
}

fs::path MatchOnDisk(const fs::path& storeDir, const fs::path& path,
                     const std::function<bool(const fs::path&)>& owned) {
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::path rel = path.lexically_relative(storeDir);
  // A path that is not below the store comes back as given, so nothing outside the store is
  // renamed.
  if (rel.empty() || *rel.begin() == "..") return path;
  fs::path at = storeDir;
  for (const fs::path& part : rel) {
    // The part is looked up under a parent already brought to its wanted spelling, so the order
    // from the store downwards matters.
    fs::path want = at / part;
    if (!fs::exists(want, ec)) {
      const std::wstring name = plat::from_utf8(part.string());
      fs::path found;
      for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
        if (plat::iequals(plat::from_utf8(it->path().filename().string()), name) && !(owned && owned(it->path()))) {
          found = it->path();
          break;
        }
      }
      if (found.empty()) return path;  // missing in every spelling
      fs::rename(found, want, ec);
      if (ec) return found;  // it cannot be renamed: use it as it is spelled
    }
    at = want;
  }
  return at;
}

}  // namespace qvs
