// The DeMark counting kernel: setups, countdowns and combo counts over one unit's closes in time
// order, written as mark characters. It knows nothing of series, trees or canvases.
//
// Threads: any.
#pragma once
#include <cfloat>
#include <cstdint>
#include <span>

namespace tdemark {

constexpr double kMissing = -DBL_MAX;
// Count n (1 to 19) is character n of the table.
constexpr wchar_t kGlyphs[] = L"0123456789ABCDEFGHIJ";
constexpr std::uint32_t kMaxCount = 19;
// Targets past the table's end would have no glyph: every target is held to 1..19.
constexpr std::uint32_t HoldTarget(std::uint32_t n) { return n < 1 ? 1 : n > kMaxCount ? kMaxCount : n; }
// The glyph of a count; counts past the table show its last glyph.
constexpr wchar_t Glyph(std::uint32_t n) { return kGlyphs[n > kMaxCount ? kMaxCount : n]; }

constexpr wchar_t kFirst = L'O', kLast = L'C', kBuildup = L'B', kPlus = L'+';

// Option bits.
constexpr std::uint32_t kSequential = 1, kCombo = 2, kCountdown = 4, kTags = 8, kProjection = 16, kAverage = 32;

struct Marks {
  wchar_t setupBuy = 0, setupSell = 0, countBuy = 0, countSell = 0, comboBuy = 0, comboSell = 0;
};

// Bars whose close is missing take part in nothing; their marks of the pass are cleared.
void Setup(std::span<const double> close, std::span<Marks> marks, std::uint32_t lookback, std::uint32_t length);
void Countdown(std::span<const double> close, std::span<Marks> marks, std::uint32_t lookback, std::uint32_t target);
void Combo(std::span<const double> close, std::span<Marks> marks, std::uint32_t lookback, std::uint32_t target);

}  // namespace tdemark
