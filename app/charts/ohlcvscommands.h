// The price-chart tab's command ids, the ribbon's bar size and gap edits, and the menu of the
// stack's panes. No windows here: the tab's handlers are its registry rows' (tabohlcvs.cpp).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/charts/tabcommands.h"
#include "halvex/tree.h"

namespace charts {

constexpr unsigned kCmdStackProperties = charts::pricecmd::kProperties;
constexpr unsigned kCmdBarSize = charts::pricecmd::kBarSize;
constexpr unsigned kCmdBarGap = charts::pricecmd::kBarGap;
constexpr unsigned kCmdAddChart = charts::pricecmd::kAddChart;
constexpr unsigned kCmdEnableItem = charts::pricecmd::kEnableItem;
constexpr unsigned kCmdPaneListFirst = charts::pricecmd::kPaneListFirst;
constexpr unsigned kCmdPaneListLast = charts::pricecmd::kPaneListLast;
constexpr unsigned kCmdAiLocalMenu = charts::stackcmd::kAiSpawnLocal;
constexpr unsigned kCmdAiGlobalMenu = charts::stackcmd::kAiSpawnGlobal;
constexpr unsigned kCmdAiLocalFirst = charts::stackcmd::kAiLocalFirst;
constexpr unsigned kCmdAiGlobalFirst = charts::stackcmd::kAiGlobalFirst;
constexpr int kMaxStackPanes = 99;

// A ribbon edit's text as an integer in [lo, hi]: "0x" hexadecimal, a leading 0 octal, else
// decimal; surrounding blanks allowed, anything else refused.
std::optional<int> ParseRibbonNumber(const std::wstring& text, int lo, int hi);
inline std::optional<int> ParseBarSize(const std::wstring& text) { return ParseRibbonNumber(text, 1, 99); }
inline std::optional<int> ParseBarGap(const std::wstring& text) { return ParseRibbonNumber(text, 0, 99); }

// "Days in Week" as stored: 5 to 7.
std::uint32_t ClampDaysInWeek(std::int64_t edited);

// One AI query address of the workspace's repository.
struct AiAddress {
  std::wstring name, url, toolTip, description;
  bool operator==(const AiAddress&) const = default;
};
// The repository of a node: its attribute "CManageAiURLsDlg" holding "AiURLs"; void when absent.
QevmsgField AiRepository(QevmsgField& node);
// One entry per child of the repository, in order: its name and its "AiURL", "ToolTip" and
// "Description" texts.
std::vector<AiAddress> ReadAiAddresses(QevmsgField repository);
// A drop-down menu of the addresses: ids from `firstId` in list order.
std::vector<std::pair<unsigned, AiAddress>> AiMenu(const std::vector<AiAddress>& list, unsigned firstId);

// The pane-list menu: shared by every price-chart tab and valid for the menu opened last. A
// pane is only ever compared, never reached through the map, so a pane of a closed tab does no
// harm: an id acts in a tab only when its pane is one of that tab's.
class PaneListMenu {
 public:
  // Maps 33007 + position to each pane (at most 99); the ids in order.
  static std::vector<unsigned> Build(std::span<const void* const> panes);
  // The pane of the id when it is one of `own`; null otherwise.
  static const void* Lookup(unsigned id, std::span<const void* const> own);
  static void Clear();
};

}  // namespace charts
