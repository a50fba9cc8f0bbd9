// Script answers of the range rows whose debug line writes a missing value with a word of its
// own ("Nodata", "NULL") or with the number itself, where the frame writes "null".
#pragma once
#include "charts/model/graphformat.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "platform/text.h"

namespace oscrange {

inline constexpr wchar_t kNodata[] = L"Nodata";
inline constexpr wchar_t kNULL[] = L"NULL";
inline constexpr wchar_t kNumber[] = L"";  // the missing value printed as a number

template <const wchar_t* Word>
bool ValueWithWord(OscSeriesCore& s, const wchar_t* name, int unit, int offset, double& out) {
  const OscRow& row = s.Row();
  const int vi = row.ValueIndex(name);
  if (vi < 0) return false;
  const OscValue& v = row.values[static_cast<std::size_t>(vi)];
  if (v.kind == OscValueKind::kBoS || v.kind == OscValueKind::kBoSage) return false;
  const auto* it = static_cast<const OscItem*>(s.Series().CA_SelectDSet(unit, offset));
  if (!it) {
    out = GDSET_MISSING;
    return true;
  }
  out = s.ValueOf(*it, vi);
  if (out == GDSET_MISSING && Word[0])
    s.Series().PythonDebugMsg(L"%s.GetValue_d('%s','%s',%i)=%s\n\r", row.Prefix(), name, GetPUnits_s(unit), offset, Word);
  else
    s.Series().PythonDebugMsg(L"%s.GetValue_d('%s','%s',%i)=%.2f\n\r", row.Prefix(), name, GetPUnits_s(unit), offset, out);
  return true;
}

}  // namespace oscrange
