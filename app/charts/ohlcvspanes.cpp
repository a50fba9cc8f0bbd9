#include "app/charts/ohlcvspanes.h"

#include <algorithm>

#include "platform/text.h"

namespace charts {

namespace {

bool Same(const std::wstring& a, const wchar_t* b) { return b && plat::icompare(a.c_str(), b) == 0; }

constexpr PaneType kTypes[] = {
    {L"OHLCv", L"OHLC", L"OHLCv", 0, L"Price", true, false},
    {L"Volume", nullptr, nullptr, 32956, L"Volume", false, false},
    {L"Shorts", nullptr, nullptr, 32968, L"Shorts", false, false},
    {L"MACD", nullptr, nullptr, 32960, L"MACD", false, false},
    {L"PPO", nullptr, nullptr, 32973, L"PPO", false, false},
    {L"RSI", nullptr, nullptr, 32953, L"RSI", false, false},
    {L"SLOPE", nullptr, nullptr, 32971, L"SLOPE", false, false},
    {L"StochRSI", nullptr, nullptr, 32962, L"StochRSI", false, false},
    {L"MFI", nullptr, nullptr, 32965, L"MFI", false, false},
    {L"MSA", nullptr, nullptr, 32969, L"MSA", false, false},
    {L"WmR", L"Williams", L"WmR", 32958, L"WmR", false, false},
    {L"CCI", nullptr, nullptr, 32943, L"CCI", false, false},
    {L"OBV", nullptr, nullptr, 32950, L"OBV", false, false},
    {L"Aroon", nullptr, nullptr, 32940, L"Aroon", false, false},
    {L"STO", nullptr, nullptr, 32959, L"STO", false, false},
    {L"DPO", nullptr, nullptr, 32948, L"DPO", false, false},
    {L"ATR", nullptr, nullptr, 32941, L"ATR", false, false},
    {L"Coppock", nullptr, nullptr, 32946, L"Coppock", false, false},
    {L"ROC", nullptr, nullptr, 32951, L"ROC", false, false},
    {L"STDEV", L"StdDev", L"STDEV", 32952, L"STDEV", false, false},
    {L"TRIX", nullptr, nullptr, 32954, L"TRIX", false, false},
    {L"PMO", nullptr, nullptr, 32966, L"PMO", false, false},
    {L"PVO", nullptr, nullptr, 32967, L"PVO", false, false},
    {L"Chaikin", nullptr, nullptr, 32944, L"Chaikin", false, false},
    {L"CMF", nullptr, nullptr, 32945, L"CMF", false, false},
    {L"ADX", nullptr, nullptr, 32942, L"ADX", false, false},
    {L"VORTEX", nullptr, nullptr, 32957, L"VORTEX", false, false},
    {L"EFI", nullptr, nullptr, 32947, L"EFI", false, false},
    {L"TSI", nullptr, nullptr, 32955, L"TSI", false, false},
    {L"KST", nullptr, nullptr, 32949, L"KST", false, false},
    {L"Ratio", nullptr, nullptr, 32970, L"Ratio", false, false},
    {L"EhlerFT", nullptr, nullptr, 32972, L"EhlerFT", false, false},
    {L"PBars", nullptr, nullptr, 32963, L"PBars", false, false},
    {L"Markups", nullptr, nullptr, 32964, nullptr, false, true},
};

// The add commands in id order from 32940.
constexpr const wchar_t* kAddTypes[] = {
    L"Aroon", L"ATR",    L"ADX", L"CCI",      L"Chaikin", L"CMF",     L"Coppock", L"EFI",     L"DPO",
    L"KST",   L"OBV",    L"ROC", L"STDEV",    L"RSI",     L"TRIX",    L"TSI",     L"Volume",  L"VORTEX",
    L"WmR",   L"STO",    L"MACD", L"Shades",  L"StochRSI", L"PBars",  L"Markups", L"MFI",     L"PMO",
    L"PVO",   L"Shorts", L"MSA", L"Ratio",    L"SLOPE",   L"EhlerFT", L"PPO"};

constexpr const wchar_t* kLegacy[] = {
    L"OHLCv", L"OHLC",    L"Aroon", L"ATR",   L"ADX",    L"CCI",  L"Chaikin", L"CMF",    L"Coppock",
    L"EhlerFT", L"EFI",   L"DPO",   L"KST",   L"Ratio",  L"MACD", L"OBV",     L"PBars",  L"ROC",
    L"RSI",   L"StochRSI", L"MFI",  L"PMO",   L"PVO",    L"Shades", L"StdDev", L"STO",   L"TRIX",
    L"TSI",   L"Volume",  L"Shorts", L"VORTEX", L"Williams", L"Markups"};

}  // namespace

std::span<const PaneType> PaneTypes() { return kTypes; }

const PaneType* FindPaneType(const std::wstring& name) {
  for (const PaneType& t : kTypes)
    if (Same(name, t.type) || Same(name, t.legacyName)) return &t;
  return nullptr;
}

std::vector<const PaneType*> AddablePaneTypes() {
  std::vector<const PaneType*> out;
  for (const PaneType& t : kTypes)
    if (t.addCommand) out.push_back(&t);
  std::sort(out.begin(), out.end(),
            [](const PaneType* a, const PaneType* b) { return plat::icompare(a->type, b->type) < 0; });
  return out;
}

bool IsPaneTypeName(const std::wstring& name) { return FindPaneType(name) || Same(name, L"Shades"); }

std::wstring AddCommandType(unsigned id) {
  if (id < 32940 || id >= 32940 + std::size(kAddTypes)) return L"";
  return kAddTypes[id - 32940];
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
  p.rename = p.windowName != nodeName;
  return p;
}

std::span<const wchar_t* const> LegacyChartNodes() { return kLegacy; }

}  // namespace charts
