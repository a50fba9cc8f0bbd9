/*
 * Maps marker attributes on a node to the place its data has on disk, and checks paths against the
 * store directory. The markers decide which extension a node gets, and DiskPathOf climbs the
 * parents to turn a node into a path. The upgrade functions replace old marker names in the node
 * itself; the lookups here know only the new names, so a node with old markers has to be upgraded
 * first. The two path checks differ: IsInsideStore follows links before comparing, while
 * PlainBelowStore refuses them below the store.
 */
#include "app/datastore/qvskinds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>

#include "app/datastore/raise.h"
#include "platform/text.h"

namespace qvs {

bool Has(const QevmsgObject& node, const wchar_t* marker) {
  return node.IsField() && QevmsgField(node).r_Attr().Exists(marker);
}

namespace {
void UpgradeMarker(const QevmsgObject& node, const wchar_t* old, const wchar_t* now) {
  // When both names are present the old one is dropped, because a rename would collide with the
  // marker already there.
  QevmsgField f(node);
  if (!f.IsField() || !f.r_Attr().Exists(old)) return;
  if (f.r_Attr().Exists(now))
    f.r_Attr().Delete(old);
  else
    QevmsgRefactor_Rename(f.r_Attr(), old, now);
}
}  // namespace

void UpgradeOHLCvsMarkers(const QevmsgObject& node) {
  UpgradeMarker(node, L"$OHLCv", L"$OHLCvs");
  // Runs on the result of the line above: a node with both old names has $OHLCvs by now, so this
  // one is deleted, not renamed.
  UpgradeMarker(node, L"OHLCv", L"$OHLCvs");
}
void UpgradeIndexMarkers(const QevmsgObject& node) { UpgradeMarker(node, L"$DSetIndex", L"$IndexDSet"); }

// The first match wins, so the order matters for a node with several markers. Null means the node
// is no cache node.
const wchar_t* CacheExtension(const QevmsgObject& node) {
  if (Has(node, L"$OHLCvs")) return kOHLCvsExt;
  if (Has(node, L"$IndexDSet")) return kIndexDSetExt;
  if (Has(node, L"$EventSet")) return kEventsExt;
  if (Has(node, L"$ShadeSet")) return kShadesExt;
  if (Has(node, L"$TimeSet")) return kTimesExt;
  return nullptr;
}

bool IsCacheNode(const QevmsgObject& node) { return CacheExtension(node) != nullptr; }

// Checks the form only: Y2024 and M03 pass, but so does M99. A letter other than Y, M or D gives
// false.
bool IsPeriodName(const wchar_t* name, wchar_t letter) {
  if (!name) return false;
  std::size_t digits = letter == L'Y' ? 4 : (letter == L'M' || letter == L'D') ? 2 : 0;
  if (!digits || name[0] != letter || std::wcslen(name) != digits + 1) return false;
  for (std::size_t i = 1; i <= digits; ++i)
    if (name[i] < L'0' || name[i] > L'9') return false;
  return true;
}

// Climbs from cache node through folders, market, markup and country to the root; each level may
// be absent, but the order is fixed. A top node without a parent or $Root adds no part of its own.
std::optional<fs::path> DiskPathOf(const fs::path& storeDir, const QevmsgObject& node) {
  if (!node.IsField()) return std::nullopt;
  QevmsgField at(node);
  std::vector<std::wstring> parts;  // from the node upwards
  auto take = [&](const QevmsgField& n, const wchar_t* ext) {
    std::wstring why;
    if (!IsSafePathName(n.c_name(), &why))
      Error(L"QVStoreView::GetItemDiskPath")
          ->Message(L"Item name[%s] cannot name a file or folder: %s", n.c_name(), why.c_str())
          ->Throw();
    parts.push_back(std::wstring(n.c_name()) + ext);
  };
  if (const wchar_t* ext = CacheExtension(at)) {
    take(at, ext);
    at.Seat(at.GetParent());
  }
  if (Has(at, L"$Folder")) {
    // A node may carry $Folder beside a higher marker; stopping there lets the steps below give it
    // that level's extension.
    while (at.IsField() && Has(at, L"$Folder") && !Has(at, L"$Market") && !Has(at, L"$Markup") &&
           !Has(at, L"$Country") && !Has(at, L"$Root")) {
      take(at, kFolderExt);
      at.Seat(at.GetParent());
    }
  }
  if (Has(at, L"$Market")) {
    take(at, kMarketExt);
    at.Seat(at.GetParent());
  }
  if (Has(at, L"$Markup")) {
    take(at, kMarkupExt);
    at.Seat(at.GetParent());
  }
  if (Has(at, L"$Country")) {
    take(at, kCountryExt);
    at.Seat(at.GetParent());
  }
  if (Has(at, L"$Root")) {
    parts.push_back(kOldRootDir);
  } else if (!at.IsField() || at.HasParent()) {
    // the walk did not end at the store's root: this node has no place on disk (a trade set, a
    // day node, a kind under a parent it cannot have)
    return std::nullopt;
  }
  fs::path p = storeDir;
  // Parts were gathered leaf first, so they are joined in reverse.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) p /= plat::to_utf8(*it);
  return p;
}

namespace {
// The path with every existing link followed; a part that does not exist yet is kept as it is.
fs::path Resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}
}  // namespace

bool IsInsideStore(const fs::path& storeDir, const fs::path& path) {
  const fs::path base = Resolved(storeDir);
  const fs::path p = Resolved(path);
  auto b = base.begin(), e = base.end();
  auto q = p.begin();
  for (; b != e; ++b, ++q) {
    if (b->empty()) continue;  // a trailing separator
    if (q == p.end() || *q != *b) return false;
  }
  // Something must remain after the store's parts, so the store directory itself is not inside.
  for (; q != p.end(); ++q)
    if (!q->empty()) return true;
  return false;
}

// Compares parts as written, without resolving them, and sets *exists only when it returns true.
// With store /s and path /s/a/b where a is missing, b still has its name checked, and the result
// is true with *exists false.
bool PlainBelowStore(const fs::path& storeDir, const fs::path& path, bool* exists) {
  auto q = path.begin(), end = path.end();
  for (const fs::path& b : storeDir) {
    if (b.empty()) continue;  // a trailing separator names no part
    if (q == end || *q != b || b == "." || b == "..") return false;
    ++q;
  }
  if (q == end) return false;
  // one lstat a part below the store: a part missing has nothing below it to follow
  std::string at = storeDir.string();
  bool found = true;
  int parts = 0;
  for (; q != end; ++q) {
    const std::string& name = q->native();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    ++parts;
    if (!found) continue;
    if (at.empty() || at.back() != '/') at += '/';
    at += name;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      // Only a missing part is acceptable; any other failure, such as a plain file used as a
      // folder, rejects the path.
      if (errno != ENOENT) return false;
      found = false;
    } else if (S_ISLNK(st.st_mode)) {
      return false;
    }
  }
  if (exists) *exists = found;
  return parts != 0;
}

// Bit 0x20 is tested first, so 0x30 gives the full list. The result is never empty.
std::vector<std::wstring> SortGroups(std::uint32_t bits) {
  if (bits & 0x20)
    return {L"$Folder", L"$OHLCvs", L"$EventSet", L"$TimeSet", L"$ShadeSet", L"$Markup", L"$Country", L"$Market"};
  if (bits & 0x10) return {L"$Folder"};
  return {L"$N0th1ng$"};
}

}  // namespace qvs
