/*
 * Looks up kinds of chart pane in a shared table by type name, older name or command id, and
 * settles what a pane's window is called. Stored nodes go through the same case-insensitive search
 * as typed names, then through the window naming rule. The rows handed out point at the table's
 * elements and are not the caller's to free.
 */
#include "app/charts/ohlcvspanes.h"

#include <algorithm>

#include "platform/text.h"

namespace charts {

namespace {

// A null b matches nothing, so a row without an older name can be passed straight in.
bool Same(const std::wstring& a, const wchar_t* b) { return b && plat::icompare(a.c_str(), b) == 0; }

constexpr const wchar_t* kLegacy[] = {
    L"OHLCv", L"OHLC",    L"Aroon", L"ATR",   L"ADX",    L"CCI",  L"Chaikin", L"CMF",    L"Coppock",
    L"EhlerFT", L"EFI",   L"DPO",   L"KST",   L"Ratio",  L"MACD", L"OBV",     L"PBars",  L"ROC",
    L"RSI",   L"StochRSI", L"MFI",  L"PMO",   L"PVO",    L"Shades", L"StdDev", L"STO",   L"TRIX",
    L"TSI",   L"Volume",  L"Shorts", L"VORTEX", L"Williams", L"Markups"};

}  // namespace

const PaneType* FindPaneType(const std::wstring& name) {
  // Rows outside the stack are skipped even when their name matches.
  for (const PaneType& t : ChartPaneKinds())
    if (t.stackPane && (Same(name, t.type) || Same(name, t.legacyName))) return &t;
  return nullptr;
}

std::vector<const PaneType*> AddablePaneTypes() { return AddablePaneKinds(); }

bool IsPaneTypeName(const std::wstring& name) { return FindPaneType(name) || Same(name, L"Shades"); }

std::wstring AddCommandType(unsigned id) {
  const PaneType* t = FindPaneKindByCommand(id);
  return t ? t->type : L"";
}

std::optional<std::wstring> NextPaneWindowName(const std::wstring& type,
                                               const std::function<bool(const std::wstring&)>& taken) {
  if (!taken(type)) return type;
  for (int i = 1; i < kMaxPanesOfAKind; ++i) {
    std::wstring name = plat::wformat(L"%s-%02i", type.c_str(), i);
    if (!taken(name)) return name;
  }
  return std::nullopt;
}

std::wstring TooManyPanesText(const std::wstring& type) {
  return plat::wformat(L"Attempt to exceed %i %s items in chart stack", kMaxPanesOfAKind, type.c_str());
}

std::wstring PaneWindowName(const PaneType& row, const std::wstring& requested) {
  // An older name gives way to the row's legacyWindow, or to its type when that is null; a
  // numbered name such as "RSI-01" passes through unchanged.
  if (requested.empty() || Same(requested, row.legacyName)) return row.legacyWindow ? row.legacyWindow : row.type;
  return requested;
}

StoredPane ResolveStoredPane(const std::wstring& nodeName, const std::wstring& nodeValue) {
  StoredPane p;
  // the value names the kind when it is one; an older node only has its name
  p.row = FindPaneType(nodeValue);
  if (!p.row) p.row = FindPaneType(nodeName);
  if (!p.row) return p;
  p.type = p.row->type;
  p.windowName = PaneWindowName(*p.row, nodeName);
  // This comparison is exact, so a difference in case alone also asks for a rename.
  p.rename = p.windowName != nodeName;
  return p;
}

std::span<const wchar_t* const> LegacyChartNodes() { return kLegacy; }

}  // namespace charts
