// The table of rows: registration at load time, lookups by short name and key.
#include "charts/series/oscillators/frame/oscrow.h"

#include <algorithm>
#include <cwchar>

#include "platform/text.h"

namespace {
std::vector<const OscRow*>& Rows() {
  static std::vector<const OscRow*> rows;
  return rows;
}
}  // namespace

void OscRegisterRow(const OscRow& row) {
  auto& rows = Rows();
  if (std::find(rows.begin(), rows.end(), &row) == rows.end()) rows.push_back(&row);
}

const OscRow* OscFindRow(const wchar_t* shortName) {
  if (!shortName) return nullptr;
  for (const OscRow* r : Rows())
    if (std::wcscmp(r->shortName, shortName) == 0) return r;
  return nullptr;
}

std::vector<const OscRow*> OscAllRows() {
  std::vector<const OscRow*> rows = Rows();
  std::sort(rows.begin(), rows.end(),
            [](const OscRow* a, const OscRow* b) { return std::wcscmp(a->shortName, b->shortName) < 0; });
  return rows;
}

int OscRowIndex(const std::vector<OscParam>& list, const wchar_t* key) {
  for (std::size_t i = 0; key && i < list.size(); ++i)
    if (plat::iequals(list[i].key, key)) return static_cast<int>(i);
  return -1;
}

int OscRowIndex(const std::vector<OscStyle>& list, const wchar_t* key) {
  for (std::size_t i = 0; key && i < list.size(); ++i)
    if (plat::iequals(list[i].key, key)) return static_cast<int>(i);
  return -1;
}

int OscRow::ParamIndex(const wchar_t* key) const { return OscRowIndex(params, key); }
int OscRow::StyleIndex(const wchar_t* key) const { return OscRowIndex(styles, key); }

int OscRow::ValueIndex(const wchar_t* name) const {
  for (std::size_t i = 0; name && i < values.size(); ++i)
    if (plat::iequals(values[i].name, name)) return static_cast<int>(i);
  return -1;
}
