/*
 * Holds the fixed table of chart pane kinds and the lookups over it. An entry ties a type name to
 * its add command, its flags and, where there is one, a function that makes the control. The
 * makers come from one template, so the table is where a type name meets its C++ class. The
 * lookups hand out pointers into the table, which is constant and lasts as long as the program, so
 * they stay valid and must not be freed. Some entries have no maker, so a caller has to test that
 * field before calling it.
 */
#include "charts/controls/panes/panekinds.h"

#include <algorithm>

#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/panes/pfigurepane.h"
#include "charts/controls/panes/volumepanes.h"
#include "platform/text.h"

namespace {

// One instantiation per class gives the makers a common signature that fits in a constexpr table.
// The class must derive from ChartCtrl and accept a name alone; the caller receives a newly
// allocated pane.
template <typename Pane>
ChartCtrl* MakePaneOfKind(const wchar_t* name) {
  return new Pane(name);
}

// type, older name, its window, add command, advisor axis, price chart, markups, stack pane,
// point-and-figure, maker
constexpr ChartPaneKind kPaneKindRows[] = {
    {L"OHLCv", L"OHLC", L"OHLCv", 0, L"Price", true, false, true, false, nullptr},
    {L"Volume", nullptr, nullptr, 32956, L"Volume", false, false, true, true, &MakePaneOfKind<ChartVolumeCtrl>},
    {L"Shorts", nullptr, nullptr, 32968, L"Shorts", false, false, true, true, &MakePaneOfKind<ChartShortsCtrl>},
    {L"MACD", nullptr, nullptr, 32960, L"MACD", false, false, true, false, &MakePaneOfKind<ChartMACDCtrl>},
    {L"PPO", nullptr, nullptr, 32973, L"PPO", false, false, true, false, &MakePaneOfKind<ChartPPOCtrl>},
    {L"RSI", nullptr, nullptr, 32953, L"RSI", false, false, true, false, &MakePaneOfKind<ChartRSICtrl>},
    {L"SLOPE", nullptr, nullptr, 32971, L"SLOPE", false, false, true, false, &MakePaneOfKind<ChartSLOPECtrl>},
    {L"StochRSI", nullptr, nullptr, 32962, L"StochRSI", false, false, true, false, &MakePaneOfKind<ChartStochRSICtrl>},
    {L"MFI", nullptr, nullptr, 32965, L"MFI", false, false, true, false, &MakePaneOfKind<ChartMFICtrl>},
    {L"MSA", nullptr, nullptr, 32969, L"MSA", false, false, true, false, &MakePaneOfKind<ChartMSACtrl>},
    {L"WmR", L"Williams", L"WmR", 32958, L"WmR", false, false, true, false, &MakePaneOfKind<ChartWmRCtrl>},
    {L"CCI", nullptr, nullptr, 32943, L"CCI", false, false, true, false, &MakePaneOfKind<ChartCCICtrl>},
    {L"OBV", nullptr, nullptr, 32950, L"OBV", false, false, true, false, &MakePaneOfKind<ChartOBVCtrl>},
    {L"Aroon", nullptr, nullptr, 32940, L"Aroon", false, false, true, false, &MakePaneOfKind<ChartAroonCtrl>},
    {L"STO", nullptr, nullptr, 32959, L"STO", false, false, true, false, &MakePaneOfKind<ChartSTOCtrl>},
    {L"DPO", nullptr, nullptr, 32948, L"DPO", false, false, true, false, &MakePaneOfKind<ChartDPOCtrl>},
    {L"ATR", nullptr, nullptr, 32941, L"ATR", false, false, true, false, &MakePaneOfKind<ChartATRCtrl>},
    {L"Coppock", nullptr, nullptr, 32946, L"Coppock", false, false, true, false, &MakePaneOfKind<ChartCoppockCtrl>},
    {L"ROC", nullptr, nullptr, 32951, L"ROC", false, false, true, false, &MakePaneOfKind<ChartROCCtrl>},
    {L"STDEV", L"StdDev", L"STDEV", 32952, L"STDEV", false, false, true, false, &MakePaneOfKind<ChartSTDEVCtrl>},
    {L"TRIX", nullptr, nullptr, 32954, L"TRIX", false, false, true, false, &MakePaneOfKind<ChartTRIXCtrl>},
    {L"PMO", nullptr, nullptr, 32966, L"PMO", false, false, true, false, &MakePaneOfKind<ChartPMOCtrl>},
    {L"PVO", nullptr, nullptr, 32967, L"PVO", false, false, true, false, &MakePaneOfKind<ChartPVOCtrl>},
    {L"Chaikin", nullptr, nullptr, 32944, L"Chaikin", false, false, true, false, &MakePaneOfKind<ChartChaikinCtrl>},
    {L"CMF", nullptr, nullptr, 32945, L"CMF", false, false, true, false, &MakePaneOfKind<ChartCMFCtrl>},
    {L"ADX", nullptr, nullptr, 32942, L"ADX", false, false, true, false, &MakePaneOfKind<ChartADXCtrl>},
    {L"VORTEX", nullptr, nullptr, 32957, L"VORTEX", false, false, true, false, &MakePaneOfKind<ChartVORTEXCtrl>},
    {L"EFI", nullptr, nullptr, 32947, L"EFI", false, false, true, false, &MakePaneOfKind<ChartEFICtrl>},
    {L"TSI", nullptr, nullptr, 32955, L"TSI", false, false, true, false, &MakePaneOfKind<ChartTSICtrl>},
    {L"KST", nullptr, nullptr, 32949, L"KST", false, false, true, false, &MakePaneOfKind<ChartKSTCtrl>},
    {L"Ratio", nullptr, nullptr, 32970, L"Ratio", false, false, true, false, &MakePaneOfKind<ChartRatioCtrl>},
    {L"EhlerFT", nullptr, nullptr, 32972, L"EhlerFT", false, false, true, false, &MakePaneOfKind<ChartEhlerFTCtrl>},
    {L"PBars", nullptr, nullptr, 32963, L"PBars", false, false, true, false, &MakePaneOfKind<ChartPBarsCtrl>},
    {L"Markups", nullptr, nullptr, 32964, nullptr, false, true, true, true, &MakePaneOfKind<ChartMarkupsCtrl>},
    {L"Shades", nullptr, nullptr, 32961, nullptr, false, false, false, true, nullptr},
    {L"PFigure", nullptr, nullptr, 0, nullptr, false, false, false, false, &MakePaneOfKind<ChartPFigureCtrl>},
};

}  // namespace

// A view of the table in its written order, without copying; OHLCv comes first and PFigure last.
std::span<const ChartPaneKind> ChartPaneKinds() { return kPaneKindRows; }

// Lists the kinds that can be added to the stack. Both conditions matter: OHLCv is a stack pane
// but has command 0, and Shades has a command but is not a stack pane, so neither is returned.
std::vector<const ChartPaneKind*> AddablePaneKinds() {
  std::vector<const ChartPaneKind*> out;
  for (const ChartPaneKind& k : kPaneKindRows)
    if (k.stackPane && k.addCommand) out.push_back(&k);
  // Orders the list by type name instead of table order. Only the pointers move; the table is
  // constant and keeps its own order.
  std::sort(out.begin(), out.end(),
            [](const ChartPaneKind* a, const ChartPaneKind* b) { return plat::icompare(a->type, b->type) < 0; });
  return out;
}

// Finds the kind behind an add command, or null for a number not in the table. It does not check
// stackPane, so 32961 yields Shades, which AddablePaneKinds leaves out and which has no maker.
const ChartPaneKind* FindPaneKindByCommand(unsigned addCommand) {
  // Zero marks a kind without a command. Without this test, 0 would match OHLCv, the first entry
  // that holds it.
  if (!addCommand) return nullptr;
  // The nonzero commands in the table are all different, so the first match is the only one. A new
  // kind needs an unused number, or the later of the two entries could never be found.
  for (const ChartPaneKind& k : kPaneKindRows)
    if (k.addCommand == addCommand) return &k;
  return nullptr;
}
