/*
 * Turns ribbon text, stored tree nodes and pane pointers into checked values for the price-chart
 * tab. Parsing and the address functions keep no state: AiRepository finds the node,
 * ReadAiAddresses copies its texts and AiMenu numbers them. The pane menu instead keeps one static
 * map shared by its callers, so Build must run before Lookup, and each Build drops the previous
 * ids.
 */
#include "app/charts/ohlcvscommands.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <map>

namespace charts {

namespace {

std::map<unsigned, const void*>& PaneMap() {
  static std::map<unsigned, const void*> map;
  return map;
}

}  // namespace

std::optional<int> ParseRibbonNumber(const std::wstring& text, int lo, int hi) {
  const wchar_t* s = text.c_str();
  while (std::iswspace(*s)) ++s;
  if (!*s) return std::nullopt;
  wchar_t* end = nullptr;
  // wcstoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
  // refuse a good number.
  errno = 0;
  // Base 0 reads the prefix: "010" gives 8, while "08" stops at the 8 and is refused below as
  // trailing text.
  const long long v = std::wcstoll(s, &end, 0);
  if (end == s || errno == ERANGE) return std::nullopt;
  while (std::iswspace(*end)) ++end;
  if (*end) return std::nullopt;
  // The range is tested at full width, before the cast to int could change the value.
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

std::uint32_t ClampDaysInWeek(std::int64_t edited) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(edited, 5, 7)); }

namespace {

// An item kept as an attribute or a child.
QevmsgField ItemOf(QevmsgField& node, const wchar_t* name) {
  if (!node.IsField()) return QevmsgField();
  // An attribute wins over a child of the same name.
  QevmsgField f = node.r_Attr().SelectItem(name);
  return f.IsVoid() ? node.r_Desc().SelectItem(name) : f;
}

std::wstring TextOf(QevmsgField f) {
  if (f.IsVoid()) return L"";
  const QevmsgData& v = f.c_data();
  return v.IsText() ? std::wstring(v.c_wstr(), v.c_wlen()) : std::wstring();
}

}  // namespace

QevmsgField AiRepository(QevmsgField& node) {
  QevmsgField dlg = ItemOf(node, L"CManageAiURLsDlg");
  return ItemOf(dlg, L"AiURLs");
}

std::vector<AiAddress> ReadAiAddresses(QevmsgField repository) {
  std::vector<AiAddress> out;
  if (!repository.IsField()) return out;
  QevmsgDesc& children = repository.r_Desc();
  for (std::uint32_t i = 0; i < children.GetCount(); ++i) {
    QevmsgField c = children.GetAt(i);
    out.push_back({c.c_name(), TextOf(ItemOf(c, L"AiURL")), TextOf(ItemOf(c, L"ToolTip")),
                   TextOf(ItemOf(c, L"Description"))});
  }
  return out;
}

std::vector<std::pair<unsigned, AiAddress>> AiMenu(const std::vector<AiAddress>& list, unsigned firstId) {
  std::vector<std::pair<unsigned, AiAddress>> out;
  for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(firstId + static_cast<unsigned>(i), list[i]);
  return out;
}

std::vector<unsigned> PaneListMenu::Build(std::span<const void* const> panes) {
  auto& map = PaneMap();
  map.clear();
  std::vector<unsigned> ids;
  // Panes past the last id are left out: they get neither a map entry nor a returned id.
  for (std::size_t i = 0; i < panes.size() && kCmdPaneListFirst + i <= kCmdPaneListLast; ++i) {
    const unsigned id = kCmdPaneListFirst + static_cast<unsigned>(i);
    map[id] = panes[i];
    ids.push_back(id);
  }
  return ids;
}

const void* PaneListMenu::Lookup(unsigned id, std::span<const void* const> own) {
  const auto& map = PaneMap();
  const auto it = map.find(id);
  if (it == map.end()) return nullptr;
  return std::find(own.begin(), own.end(), it->second) != own.end() ? it->second : nullptr;
}

void PaneListMenu::Clear() { PaneMap().clear(); }

}  // namespace charts
