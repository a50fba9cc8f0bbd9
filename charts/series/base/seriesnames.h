// Item names of the series' stored records, matched the way the stored trees match them.
#pragma once
#include "platform/text.h"

namespace seriesname {
// Case-insensitive; a missing name or key matches nothing.
inline bool Named(const wchar_t* name, const wchar_t* key) { return name && key && plat::iequals(name, key); }
inline const wchar_t* Safe(const wchar_t* s) { return s ? s : L""; }
}  // namespace seriesname
