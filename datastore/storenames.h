// Names of a data store's folders on disk, shared by the program and the dialogs: the one
// spelling of each extension, the check a name passes before it becomes part of a path, and the
// case-blind match of a path with what the disk holds.
#pragma once
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>

namespace qvs {

namespace fs = std::filesystem;

// Directory extensions, each written in one spelling.
inline constexpr const wchar_t* kCountryExt = L".Kelmcountry";
inline constexpr const wchar_t* kMarketExt = L".Kelmmarket";
inline constexpr const wchar_t* kMarkupExt = L".Kelmmarkup";
inline constexpr const wchar_t* kFolderExt = L".Kelmfolder";

// Whether a name may become one part of a path on disk: not empty, not "." or "..", no separator,
// NUL or control character, no leading or trailing blank, no trailing dot, at most 200
// characters. Inner dots are fine ("My.Data"). why (when given) says what is wrong.
bool IsSafePathName(std::wstring_view name, std::wstring* why = nullptr);

// The path with its parts below the store directory in the spelling found on disk: a part that
// does not exist in that spelling but exists in another (case ignored) is renamed to the wanted
// spelling (files written on a case-blind disk). A spelling `owned` answers true for is another
// node's file or folder: it is never taken nor renamed, and the part counts as missing. Answers
// the path whether or not it exists.
fs::path MatchOnDisk(const fs::path& storeDir, const fs::path& path,
                     const std::function<bool(const fs::path&)>& owned = {});

// The entry of dir whose name equals name ignoring case (the exact spelling first); empty when
// there is none.
fs::path FindCaseBlind(const fs::path& dir, std::wstring_view name);

}  // namespace qvs
