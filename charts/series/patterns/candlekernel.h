// The candlestick-reversal kernel: the measures and classes of a bar, the EMA trend filter, and
// the 17 bullish and 17 bearish pattern tests as rows (bit, name, bars, conditions). It works on
// one unit's bars in time order and knows nothing of series, trees or canvases.
//
// Threads: any; a pass touches only the bars it is given.
#pragma once
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace candle {

constexpr double kMissing = -DBL_MAX;

// Class words: bit 0x1 marks a computed word (the doji word is written only for a doji).
namespace cls {
constexpr std::uint32_t kComputed = 0x1;
// body
constexpr std::uint32_t kLong = 0x4, kShort = 0x8, kBlack = 0x10, kWhite = 0x20;
// shadows
constexpr std::uint32_t kUpper = 0x4, kSmallUpper = 0x8, kLower = 0x10, kSmallLower = 0x20, kEven = 0x40,
                        kShaven = 0x80;
// doji
constexpr std::uint32_t kDoji = 0x2;
// gap of a bar towards the one before it
constexpr std::uint32_t kGapUp = 0x2, kGapDown = 0x4, kFullGapUp = 0x8, kFullGapDown = 0x10;
constexpr std::uint32_t kAnyGapUp = kGapUp | kFullGapUp, kAnyGapDown = kGapDown | kFullGapDown;
// body of a bar towards the one before it
constexpr std::uint32_t kInside = 0x2, kEngulfs = 0x4, kShiftedUp = 0x8, kShiftedDown = 0x40;
}  // namespace cls

// One bar as the series holds it: its prices and what a pass leaves on it.
struct Bar {
  double O = 0, H = 0, L = 0, C = 0;  // open, high, low, close
  double ema = kMissing;
  std::int32_t rising = 0, falling = 0;
  std::uint32_t bits = 0;
  std::int32_t age = -1;
};

// A bar as the tests see it: prices, trend, measures and class words. A pass keeps only the last
// four in a ring of its own, so the bars it walks carry none of this.
struct Candle {
  double O = 0, H = 0, L = 0, C = 0;
  double ema = kMissing;
  std::int32_t rising = 0, falling = 0;
  double body = 0, shortBody = 0, longBody = 0, upper = 0, lower = 0, range = 0;
  std::uint8_t gapClass = 0, dojiClass = 0, shadowClass = 0, bodyClass = 0, bodyRelation = 0;
  bool thresholds = false;  // the unit's first valid bar has none: neither long nor short
};

// Open, high, low and close all present.
bool IsValid(const Bar& b);
// Body, range and shadows, each 0 below 0.001 in magnitude.
void Measure(Candle& b);
// Each class is computed when first asked for and kept in its word; the answer is the word AND
// the bits asked for.
std::uint32_t BodyClass(Candle& b, std::uint32_t bits);
std::uint32_t ShadowClass(Candle& b, std::uint32_t bits);
std::uint32_t DojiClass(Candle& b, std::uint32_t bits);
// Of `later` towards `earlier` (the bar just before it); kept on the later bar.
std::uint32_t GapClass(const Candle& earlier, Candle& later, std::uint32_t bits);
std::uint32_t BodyRelation(const Candle& earlier, Candle& later, std::uint32_t bits);

// The bars a test sees: b[0] = B0 (newest) ... b[3] = B3.
struct Window {
  std::array<Candle*, 4> b{};
};

struct PatternRow {
  std::uint32_t bit;
  const wchar_t* name;
  int bars;  // how many of B0, B1, ... the pattern spans
  bool (*test)(Window& w);
};

// In the order they are tried; the mask's bit 0x1 enables a direction.
extern const std::array<PatternRow, 17> kBullish;
extern const std::array<PatternRow, 17> kBearish;
constexpr std::uint32_t kMaskBits = 0x3FFFF;
constexpr std::uint32_t kEnable = 0x1;

// The first row of the direction whose bit is in the mask and whose test passes; null when none.
// A mask of one row tests it as the pass made for that row does.
const PatternRow* FirstMatch(const std::array<PatternRow, 17>& rows, std::uint32_t mask, Window& w);

// An EMA period below 1 would give a factor of 2 or more: such a period is taken as 4.
constexpr std::uint32_t UsablePeriod(std::uint32_t n) { return n < 1 ? 4 : n; }

struct Found {
  std::size_t index;  // of B0 in the span
  std::array<std::size_t, 4> bars;  // B0..B3 in the span
  const PatternRow* row;
  bool bullish;
  // The bars the test passed on, valid during the call only; a pass for one pattern fills in
  // only what that pattern reads.
  const Window* window;
};

// One pass over a unit's bars in time order: EMA, runs, ages, measures, thresholds, and the
// tests from the fourth valid bar on (bullish first, one pattern per bar). Bars with a missing
// price get no EMA and no pattern and are not the previous bar of the next. A single enabled
// pattern runs a pass made for it: its test is called directly, not through the row.
void Pass(std::span<Bar* const> bars, std::uint32_t bullMask, std::uint32_t bearMask, std::uint32_t periodsEMA,
          const std::function<void(const Found&)>& onFound);

}  // namespace candle
