// The panes of a price-chart tab by type name: one table of the kinds the tab can make, how a
// stored pane node names its kind and its window, and the window name of one more pane of a kind.
// No windows here; the tab makes the panes through the constructors the pane libraries register.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "charts/controls/panes/panekinds.h"

namespace charts {

// A row of the chart pane kinds' table (the panes of the stack among them).
using PaneType = ChartPaneKind;

// The row of a type name (any case; "Williams" and "StdDev" are their rows' older names; "OHLC"
// the price chart's). Null for "Shades" and unknown names.
const PaneType* FindPaneType(const std::wstring& name);
// The kinds a user can add (those with an add command), by name in any case.
std::vector<const PaneType*> AddablePaneTypes();
// True for a name the tab knows as a pane kind, "Shades" included.
bool IsPaneTypeName(const std::wstring& name);

// The type of an add command (32940 to 32973, "Shades" among them); empty for any other id.
std::wstring AddCommandType(unsigned id);

// The window name of a new pane of a type: the type while no node of that name exists, then
// "%s-%02i" with 1 and 2; nothing when all three are taken.
constexpr int kMaxPanesOfAKind = 3;
std::optional<std::wstring> NextPaneWindowName(const std::wstring& type,
                                               const std::function<bool(const std::wstring&)>& taken);
// "Attempt to exceed %i %s items in chart stack" for a type.
std::wstring TooManyPanesText(const std::wstring& type);

// How a stored pane node is made again: the kind from the node's value (which the pane writes),
// the window from its name; a node without a value (older items) names its kind by its name.
struct StoredPane {
  const PaneType* row = nullptr;  // null: not a pane node
  std::wstring type;              // the row's type
  std::wstring windowName;        // the name the node keeps or gets
  bool rename = false;            // the node is to take windowName
};
StoredPane ResolveStoredPane(const std::wstring& nodeName, const std::wstring& nodeValue);

// The window name a pane of a row gets for a requested name (older names take the new ones).
std::wstring PaneWindowName(const PaneType& row, const std::wstring& requested);

// The nodes of the tab settings that older versions kept there.
std::span<const wchar_t* const> LegacyChartNodes();

}  // namespace charts
