// The harmonic-pattern search over the bars of one period unit: a percentage zigzag whose every
// confirmed swing becomes X and A of candidate patterns, and the scan of the later bars that moves
// B, C and D through the ratio windows of a kind (the fit states of htoolalgo.h).
//
// The scan of a swing may run to the last bar, so a whole pass could grow with the square of the
// bars. Between two bars at which the fit's state can change, every bar lies inside a price band
// that the state fixes; summaries of the lowest low and highest high of groups of bars let the
// scan jump straight to the next bar outside that band. The bars it jumps over would change
// nothing, so the result is the bar-by-bar scan's.
//
// No wx, Halvex or canvas here. Threads: any; no shared state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "charts/tools/htoolalgo.h"

namespace harmonic {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// One bar with a high and a low.
struct Bar {
  double date;
  double high;
  double low;
  double close;
};

struct Settings {
  double triggerPc = 7.5;  // zigzag reversal, per cent
  double bullTolPc = 5.0;
  double bearTolPc = 5.0;
  std::uint32_t bullMask = 0x7FF;  // bit 0 enables the direction, bits 1..8 the kinds
  std::uint32_t bearMask = 0x7FF;
  std::int32_t unit = 0;  // recorded in each fit state
};

// A completed pattern: the indices of X, A, B, C and D in the bars given and the fit state
// (an HToolBullishAlgo when bullish, else an HToolBearishAlgo).
struct Found {
  bool bullish;
  std::size_t points[5];
  const HToolAlgo* fit;
};

// Lowest lows and highest highs of groups of bars, of groups of those groups, and so on: a jump
// reads a few short runs of neighbouring entries, which stay in the cache.
class Ranges {
 public:
  struct Span {
    double low, high;
  };
  explicit Ranges(std::span<const Bar> bars);
  // Bar i's low and high, from the bottom level.
  const Span& At(std::size_t i) const { return m_levels[0][i]; }
  // The first bar at or after `from` whose low is below lt or whose high is above ht; the bar
  // count when none.
  std::size_t NextOutside(std::size_t from, double lt, double ht) const;

 private:
  static constexpr std::size_t kFan = 8;
  std::size_t m_n;
  std::vector<std::vector<Span>> m_levels;
};

// One bar of a fit's scan: the state table of the detector for the fit's direction, on the bar's
// low and high (bar gives the date of a point it places). Records the bar's index in `points`
// when it places B, C or D.
void Step(HToolAlgo& fit, double low, double high, const Bar& bar, std::size_t index, std::size_t (&points)[5]);

// The band of a state outside which a bar can change the fit: a bar with low >= lt and
// high <= ht leaves it as it is.
void Band(const HToolAlgo& fit, double& lt, double& ht);

// Fits one kind to the swing x -> a, scanning from `from`; true when it completes. With ranges
// the scan jumps between the bars that can change the fit.
bool Fit(HToolAlgo& fit, std::span<const Bar> bars, const Ranges* ranges, std::size_t x, std::size_t a,
         std::size_t from, std::size_t (&points)[5]);

// The zigzag walk and the kinds of each confirmed swing. zigzag receives, per bar, its pivot price
// or -DBL_MAX; found is called for each completed pattern in the walk's order.
void Detect(std::span<const Bar> bars, const Settings& s, std::vector<double>& zigzag,
            const std::function<void(const Found&)>& found);

}  // namespace harmonic
