// The library-wide objects of the chart library: made when the library loads, before the first
// chart object, and freed when it unloads. User-interface thread only; nothing is locked.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "halvex/tree.h"
#include "platform/canvas.h"
#include "platform/types.h"

namespace zcharts {

// The point batch of series line drawing.
constexpr std::size_t kPolylinePoints = 2024;
struct PolylineBuffer {
  std::array<plat::Point, kPolylinePoints> points{};
  std::uint32_t count = 0;
};

// Period length to colour, one map per label kind; the first label of its kind fills its map.
using PeriodColourMap = std::map<std::int32_t, COLORREF>;
using PeriodColourMap16 = std::map<std::int16_t, COLORREF>;

struct ChartStatics {
  PolylineBuffer polyline;
  // 1899-12-31 00:00: base of the daily date transforms of the period axis.
  double baseDate = 1.0;
  // Where a chart control loads the prompt of the highlighted menu command.
  std::wstring menuPrompt;
  // The kind and type of the last settings tree copied to the clipboard.
  std::wstring lastCopiedKind;
  std::wstring lastCopiedType;
  // The tree itself, so that a paste command can tell whether anything of it would apply.
  QevmsgField lastCopiedTree;
  PeriodColourMap coloursBB;
  PeriodColourMap16 coloursKeltner;
  PeriodColourMap coloursMMA;
  PeriodColourMap coloursRainbow;
  PeriodColourMap coloursxMAnnn;
};

ChartStatics& Statics();

// Fills a label kind's colour map with its pairs unless an earlier label of the kind did; true
// when this call filled it.
template <class Map, class Pairs>
bool FillColourMapOnce(Map& map, const Pairs& pairs) {
  if (!map.empty()) return false;
  for (const auto& [period, colour] : pairs) map.emplace(period, colour);
  return true;
}

}  // namespace zcharts
