#include "app/charts/ohlcvscommands.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <map>

namespace charts {

namespace {

using H = TabHandler;
constexpr TabCommand kCommands[] = {
    {32822, 32826, L"ID_CHART_PERIOD_YEARLY..ID_CHART_PERIOD_DAILY", H::DataPeriod},
    {32830, 32838, L"ID_ZOOM_3MONTHS..ID_ZOOM_WHOLEPERIOD", H::Zoom},
    {32874, 32874, L"ID_ZOOM_AUTO", H::ZoomAuto},
    {32815, 32815, L"Properties...", H::Properties},
    {32902, 32902, L"ID_SPIN_BAR_SIZE", H::BarSize},
    {32903, 32903, L"ID_SPIN_BAR_GAP", H::BarGap},
    {32901, 32901, L"ID_BTN_ADD_CHART", H::AddChartButton},
    {32940, 32990, L"ID_CHART_ADD_Aroon..", H::ChartAdd},
    {33000, 33005, L"ID_BTN_STACK_NOSCROLL..ID_BTN_STACK_DYNAMIC", H::StackType},
    {33006, 33006, L"ID_BTN_ENABLE_ITEM", H::EnableItemButton},
    {33006, 33105, L"pane list", H::PaneList},
    {32870, 32870, L"Copy Image to Clipboard", H::StackView},
    {40423, 40423, L"&Refresh\tF5", H::StackView},
    {40429, 40429, L"Configure OHLCvs Chart...", H::StackView},
    {33252, 33252, L"Configure OHLCvs Axis...", H::StackView},
    {32852, 32852, L"ID_OHLCv_INSPECT", H::StackView},
    {40460, 40460, L"ID_CHART_INSPECT_PYTHON", H::StackView},
    {33192, 33192, L"ID_OHLCv_REPLAY", H::StackView},
    {33256, 33256, L"ID_OHLCv_EAdvisor", H::StackView},
    {33265, 33265, L"ID_DCURVE_BTN_LIMITS", H::StackView},
    {33233, 33233, L"ID_DTOOL_BTN_LIMITS", H::StackView},
    {40451, 40451, L"ID_HTOOL_BTN_LIMITS", H::StackView},
    {40452, 40452, L"ID_HTOOL_BTN_BULLISH", H::StackView},
    {40453, 40453, L"ID_HTOOL_BTN_BEARISH", H::StackView},
    {33200, 33200, L"ID_DTOOL_BTN_Trendlines", H::MenuButton},
    {33220, 33220, L"ID_DTOOL_BTN_Fibonacci", H::MenuButton},
    {33226, 33226, L"ID_DTOOL_BTN_Bars", H::MenuButton},
    {33210, 33210, L"ID_DTOOL_BTN_Shapes", H::MenuButton},
    {33227, 33227, L"ID_DTOOL_BTN_Words", H::MenuButton},
    {33238, 33238, L"ID_DCURVES_BTN", H::MenuButton},
    {33201, 33201, L"drawing tool", H::StackView},
    {33204, 33204, L"drawing tool", H::StackView},
    {33202, 33202, L"drawing tool", H::StackView},
    {33203, 33203, L"drawing tool", H::StackView},
    {33223, 33223, L"drawing tool", H::StackView},
    {33221, 33221, L"drawing tool", H::StackView},
    {33222, 33222, L"drawing tool", H::StackView},
    {33111, 33111, L"drawing tool", H::StackView},
    {33145, 33145, L"drawing tool", H::StackView},
    {33150, 33150, L"drawing tool", H::StackView},
    {33151, 33151, L"drawing tool", H::StackView},
    {33152, 33152, L"drawing tool", H::StackView},
    {33228, 33228, L"drawing tool", H::StackView},
    {33229, 33229, L"drawing tool", H::StackView},
    {33157, 33157, L"ID_DTOOL_ERASE_ALL", H::StackView},
    {40432, 40450, L"ID_HTOOL_BTN_GARTLEY_BULL..", H::StackView},
    {33257, 33257, L"ID_DCURVE_BTN_LINEAR", H::StackView},
    {33258, 33258, L"curve fit", H::StackView},
    {33260, 33260, L"curve fit", H::StackView},
    {33259, 33259, L"curve fit", H::StackView},
    {33261, 33261, L"curve fit", H::StackView},
    // the replay command's second entry is never reached
    {33192, 33192, L"ID_OHLCv_REPLAY", H::MenuButton},
};

std::map<unsigned, const void*>& PaneMap() {
  static std::map<unsigned, const void*> map;
  return map;
}

}  // namespace

std::span<const TabCommand> TabCommands() { return kCommands; }

const TabCommand* FindTabCommand(unsigned id) {
  for (const TabCommand& c : kCommands)
    if (id >= c.first && id <= c.last) return &c;
  return nullptr;
}

std::optional<int> ParseRibbonNumber(const std::wstring& text, int lo, int hi) {
  const wchar_t* s = text.c_str();
  while (std::iswspace(*s)) ++s;
  if (!*s) return std::nullopt;
  wchar_t* end = nullptr;
  errno = 0;
  const long long v = std::wcstoll(s, &end, 0);
  if (end == s || errno == ERANGE) return std::nullopt;
  while (std::iswspace(*end)) ++end;
  if (*end) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<int>(v);
}

std::uint32_t ClampDaysInWeek(std::int64_t edited) { return static_cast<std::uint32_t>(std::clamp<std::int64_t>(edited, 5, 7)); }

namespace {

// An item kept as an attribute or a child.
QevmsgField ItemOf(QevmsgField& node, const wchar_t* name) {
  if (!node.IsField()) return QevmsgField();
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
