// The shapes the members' rows share: the menus' pop-ups and the page texts. Only the row files
// include this.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "charts/controls/panes/indicatorctrl.h"

namespace panerows {

using R = ChartMenuRow;
// These are command ids, not positions. kSignals puts kBuy and kSell into a menu and
// kSignalToggles maps the same two ids to their actions, so a value changed here moves the item
// and its action together.
constexpr UINT kBuy = 32827, kSell = 32828, kSmooth = 32829, kCopy = 33182, kPaste = 33183;

// The path brings its own leading slash because the fixed prefix ends at the host name. Each call
// stores one more string that is not freed before exit, so this suits the one-time building of a
// static row, not code that runs repeatedly.
inline const wchar_t* Wiki(const wchar_t* path) {
  // A deque, because push_back on it leaves the existing elements where they are and the pointers
  // already handed out stay valid. A vector would move its strings as it grows, and a short string
  // kept inside the object would then change its address.
  static std::deque<std::wstring> kept;  // rows are static: the addresses live as long
  kept.push_back(std::wstring(L"https://en.wikipedia.org") + path);
  return kept.back().c_str();
}
// The topic goes into the query as it stands, without escaping, so the caller joins the words with
// plus signs, as in "vortex+indicator".
inline const wchar_t* Video(const wchar_t* topic) {
  static std::deque<std::wstring> kept;
  kept.push_back(std::wstring(L"https://www.youtube.com/results?search_query=") + topic);
  return kept.back().c_str();
}

// Selects the rows of the "Markups" sub-menu in ChartRows. kFull lists time lines, portfolio,
// dividends and modelling positions; kNoDividends leaves out the dividends alone; kShort keeps
// only dividends and time lines of these four, in that order.
enum class Markups { kFull, kShort, kNoDividends };

// The chart pop-up: the member's leading items, the "Markups" sub-menu, the frame's items and its
// own "Properties".
inline std::vector<R> ChartRows(UINT properties, std::vector<R> lead = {}, Markups markups = Markups::kFull) {
  std::vector<R> r = std::move(lead);
  // The separator belongs to the lead, so a pop-up without leading items does not open with a
  // stray line.
  if (!r.empty()) r.push_back({0, nullptr});
  r.push_back({kMenuPopup, L"Markups"});
  r.push_back({32809, L"New Flag"});
  r.push_back({32807, L"Splits", true});
  r.push_back({0, nullptr});
  r.push_back({33980, L"Shade Series..."});
  r.push_back({33020, L"Event Series..."});
  if (markups != Markups::kShort) {
    r.push_back({33015, L"Time Lines..."});
    r.push_back({33025, L"Portfolio Positions..."});
    if (markups == Markups::kFull) r.push_back({33203, L"Dividend Payments..."});
    r.push_back({33153, L"Modelling Positions..."});
  } else {
    r.push_back({33203, L"Dividend Payments..."});
    r.push_back({33015, L"Time Lines..."});
  }
  r.push_back({kMenuEnd, nullptr});
  // These rows are the same for every member. The SLOPE row looks for id 32831 in the finished
  // list and erases the first match, so that id should stand here only once.
  for (R x : std::initializer_list<R>{{32808, L"Period Axis", true},
                                      {0, nullptr},
                                      {32937, L"Hide"},
                                      {32939, L"Remove"},
                                      {0, nullptr},
                                      {32930, L"Shuffle Up"},
                                      {32932, L"Shuffle Down"},
                                      {0, nullptr},
                                      {32799, L"Copy Image"},
                                      {kCopy, L"Copy"},
                                      {kPaste, L"Paste"},
                                      {0, nullptr},
                                      {32831, L"Delete all Drawing Items..."},
                                      {33158, L"Modelling Trade..."},
                                      {0, nullptr}})
    r.push_back(x);
  r.push_back({properties, L"Properties"});
  return r;
}

// The constructor takes the label rows, the chart page's id and the chart's leading items. A row
// that needs one of the other fields builds a named MenuShape, changes the field and moves the
// shape into Menu; a braced list passed straight to Menu leaves them at their defaults.
struct MenuShape {
  MenuShape(std::vector<R> l, UINT properties, std::vector<R> lead = {})
      : label(std::move(l)), chartProperties(properties), chartLead(std::move(lead)) {}
  std::vector<R> label;
  UINT chartProperties;
  std::vector<R> chartLead;
  Markups markups = Markups::kFull;
  bool axisShort = false;          // "Dynamic Scaling" and "Properties" only
  const wchar_t* periodTitle = nullptr;  // default "PeriodAxis(3)"
  const wchar_t* trendTitle = nullptr;   // default "<short>Trend(5)"
  bool trendCopy = true;                 // the trend popup's "Copy"
  UINT trendProperties = 32859;
  const wchar_t* axisTitle = nullptr;    // default "<short>Axis(2)"
  // Menu only compares this with 4: a larger value adds the spare and trend pop-ups, while 4 or
  // less ends the menu after the period axis.
  int popups = 6;
};

// The number in a default title is the pop-up's index in the vector, so the order of the push_back
// calls must hold; the SLOPE row, for one, takes menu[1] as the chart pop-up. The shape comes in
// by value so its row lists can be moved out.
inline std::vector<PanePopup> Menu(const wchar_t* shortName, MenuShape m) {
  const std::wstring s = shortName;
  std::vector<PanePopup> menu;
  menu.push_back({s + L"Label(0)", std::move(m.label)});
  menu.push_back({s + L"Chart(1)", ChartRows(m.chartProperties, std::move(m.chartLead), m.markups)});
  std::vector<R> axis = m.axisShort ? std::vector<R>{{33583, L"Dynamic Scaling"}, {0, nullptr}, {33588, L"Properties"}}
                                    : std::vector<R>{{33583, L"Dynamic Scaling"},
                                                     {33584, L"DSeries Scaling"},
                                                     {33585, L"Manual Scaling"},
                                                     {0, nullptr},
                                                     {33588, L"Properties"}};
  menu.push_back({m.axisTitle ? std::wstring(m.axisTitle) : s + L"Axis(2)", std::move(axis)});
  menu.push_back({m.periodTitle ? m.periodTitle : L"PeriodAxis(3)", {{33586, L"Properties"}}});
  // The two go together: the trend pop-up keeps index 5 only because the spare one fills index 4.
  if (m.popups > 4) {
    menu.push_back({L"Spare(4)", {{32822, L"Empty Menu"}}});
    menu.push_back({m.trendTitle ? std::wstring(m.trendTitle) : s + L"Trend(5)",
                    m.trendCopy ? std::vector<R>{{32833, L"Delete"}, {32963, L"Copy"}, {0, nullptr}, {m.trendProperties, L"Properties"}}
                                : std::vector<R>{{32833, L"Delete"}, {0, nullptr}, {m.trendProperties, L"Properties"}}});
  }
  return menu;
}

// With an empty lead the result is Copy, Paste, a separator and "Properties", four rows. With
// kSignalLine it is six, the item and its separator coming first.
inline std::vector<R> LabelRows(std::vector<R> lead, UINT properties) {
  std::vector<R> r = std::move(lead);
  if (!r.empty()) r.push_back({0, nullptr});
  r.push_back({kCopy, L"Copy"});
  r.push_back({kPaste, L"Paste"});
  r.push_back({0, nullptr});
  r.push_back({properties, L"Properties"});
  return r;
}

inline const std::vector<R> kSignalLine{{33134, L"Signal Line", true}};
inline const std::vector<R> kSignals{{kBuy, L"Buy Signals", true}, {kSell, L"Sell Signals", true}};
// An entry gives the first and last id of a range, both included, so a single command such as
// 33134 names itself twice.
inline const std::vector<PaneExtra> kSignalRanges{{33128, 33132, PaneAction::kLabelRange}, {33134, 33134, PaneAction::kSeriesRange}};
inline const std::vector<PaneExtra> kSignalToggles{{kBuy, kBuy, PaneAction::kBuySignals}, {kSell, kSell, PaneAction::kSellSignals}};

// The texts every row shares the pattern of.
inline void Texts(IndicatorRow& r, const wchar_t* type, const wchar_t* className, const wchar_t* combo, const wchar_t* group,
           const wchar_t* description) {
  r.type = type;
  r.className = className;
  r.comboTag = combo;
  r.refGroup = group;
  r.refDescription = description;
}

}  // namespace panerows
