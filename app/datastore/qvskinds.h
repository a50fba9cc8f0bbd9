// Node kinds of a data store, told by marker attributes, and the disk form of each node.
//
// A data store is a directory "<name>.Kelmqvs" holding the root file "Kelmqvs.Kelmroot" and a tree
// of directories (countries, markets, markups folders, folders) and cache files (one per data set
// and set) that mirrors the tree of the root file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/storenames.h"
#include "halvex/tree.h"

namespace qvs {

namespace fs = std::filesystem;

inline constexpr const wchar_t* kRootFileName = L"Kelmqvs.Kelmroot";
inline constexpr const wchar_t* kStoreExt = L".Kelmqvs";
inline constexpr const wchar_t* kOldRootDir = L"Root.Kelmqvs";

// Directory and cache-file extensions, each written in one spelling.
// (countries, markets, markups folders and folders: datastore/storenames.h)
inline constexpr const wchar_t* kOHLCvsExt = L".KelmOHLCvs";
inline constexpr const wchar_t* kIndexDSetExt = L".QVIndexDSet";
inline constexpr const wchar_t* kEventsExt = L".KelmEvents";
inline constexpr const wchar_t* kTimesExt = L".KelmTimes";
inline constexpr const wchar_t* kShadesExt = L".KelmShades";

bool Has(const QevmsgObject& node, const wchar_t* marker);
// Older markers: "$OHLCv" and "OHLCv" become "$OHLCvs"; "$DSetIndex" becomes "$IndexDSet".
void UpgradeOHLCvsMarkers(const QevmsgObject& node);
void UpgradeIndexMarkers(const QevmsgObject& node);

// Data sets and sets: the nodes whose content lives in a cache file.
bool IsCacheNode(const QevmsgObject& node);
// The cache-file extension of a node, null for a node without a cache file.
const wchar_t* CacheExtension(const QevmsgObject& node);

// Names of content nodes: 'Y' and four digits, 'M' or 'D' and two.
bool IsPeriodName(const wchar_t* name, wchar_t letter);

// The disk form of a node under the store directory: the store root maps to the directory
// itself, countries, markets, markups folders and folders to directories, data sets and sets to
// cache files. Nothing for a node without a disk form (a trade set, a day node, a node placed
// where its kind cannot be). Raises (module "QVStoreView::GetItemDiskPath") when a name on the
// way cannot name a file.
std::optional<fs::path> DiskPathOf(const fs::path& storeDir, const QevmsgObject& node);

// Whether path lies strictly inside the store directory once links are followed (for paths that
// do not exist yet, their existing part).
bool IsInsideStore(const fs::path& storeDir, const fs::path& path);

// Whether path is the store directory joined with plain names (no "." or "..") of which none that
// exists is a link: its real path is then the store's own followed by those names, inside the
// store, with no realpath walk of the whole path (a save walk checks every set's file). exists
// tells whether the whole path exists. False leaves the question to IsInsideStore.
bool PlainBelowStore(const fs::path& storeDir, const fs::path& path, bool* exists = nullptr);

// The grouping of a folder's children by its "DSort" bits (declared 17 when absent): 0x20 groups
// by kind, 0x10 puts folders first, otherwise no grouping.
std::vector<std::wstring> SortGroups(std::uint32_t bits);

}  // namespace qvs
