// The harmonic-pattern search over the bars of one period unit: a percentage zigzag whose every
// confirmed swing becomes X and A of candidate patterns, and the scan of the later bars that moves
// B, C and D through the ratio windows of a kind (the fit states of htoolalgo.h).
//
// The scan of a swing may run to the last bar, so a whole pass could grow with the square of the
// bars. Between two bars at which the fit's state can change, every bar lies inside a price band
// that the state fixes; summaries of the lowest low and highest high of groups of bars let the
// scan jump straight to the next bar outside that band. A placed point that follows each new
// extreme (B, C or D) would stop such a jump at every new extreme, and in a slow drift those keep
// coming; the scan passes them too, as long as no other test can fire for any position of the
// point between where it stands and where the run would take it, and then places it once on the
// run's extreme. The bars it passes would change nothing else, so the result is the bar-by-bar
// scan's.
//
// No wx, Halvex or canvas here. Threads: any; no shared state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "charts/series/patterns/htoolalgo.h"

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
  // The lowest low and highest high of bar i and every bar after it, and the first bars that
  // hold them.
  struct Rest {
    Span span;
    std::size_t lowAt, highAt;
  };
  const Rest& From(std::size_t i) const { return m_rest[i]; }
  // The span of both; a bar without a low or high (NaN) adds nothing, as no test of the scan
  // fires on it.
  static Span Join(const Span& s, const Span& e) {
    return {e.low < s.low ? e.low : s.low, e.high > s.high ? e.high : s.high};
  }
  // The first bar at or after `from` whose low is below lt or whose high is above ht; the bar
  // count when none.
  std::size_t NextOutside(std::size_t from, double lt, double ht) const;
  // Takes the bars from `from` on while keep(span) holds for the lowest low and highest high of
  // those taken with the next; returns the first bar not taken (the bar count when all were) and
  // leaves the span of the bars taken in `taken` (start it empty: {inf, -inf}). Whole groups are
  // taken through their summaries, so keep(span) must mean that every bar inside the span passes,
  // in any order.
  template <typename Keep>
  std::size_t Extend(std::size_t from, Span& taken, Keep&& keep) const;

 private:
  static constexpr std::size_t kFan = 8;
  std::size_t m_n;
  std::vector<std::vector<Span>> m_levels;
  std::vector<Rest> m_rest;
};

template <typename Keep>
std::size_t Ranges::Extend(std::size_t from, Span& taken, Keep&& keep) const {
  std::size_t level = 0, i = from;
  for (;;) {
    const std::vector<Span>& row = m_levels[level];
    if (i >= row.size()) return m_n;
    const Span joined = Join(taken, row[i]);
    if (keep(joined)) {
      taken = joined;
      // A finished group goes on through the summaries of the groups after it.
      if (++i % kFan == 0 && level + 1 < m_levels.size()) i /= kFan, ++level;
    } else {
      if (level == 0) return i;
      --level, i *= kFan;  // the bar that stops the run lies in this entry
    }
  }
}

// One bar of a fit's scan: the state table of the detector for the fit's direction, on the bar's
// low and high (bar gives the date of a point it places). Records the bar's index in `points`
// when it places B, C or D.
void Step(HToolAlgo& fit, double low, double high, const Bar& bar, std::size_t index, std::size_t (&points)[5]);

// The band of a state outside which a bar can change the fit: a bar with low >= lt and
// high <= ht leaves it as it is.
void Band(const HToolAlgo& fit, double& lt, double& ht);

// Passes the bars from `from` on that change nothing in the fit but the point its state follows,
// and places that point where they take it; returns the first bar that may change more (the bar
// count when none).
std::size_t Glide(HToolAlgo& fit, std::span<const Bar> bars, const Ranges& ranges, std::size_t from,
                  std::size_t (&points)[5]);

// Fits one kind to the swing x -> a, scanning from `from`; true when it completes. With ranges
// the scan glides between the bars that can change the fit.
bool Fit(HToolAlgo& fit, std::span<const Bar> bars, const Ranges* ranges, std::size_t x, std::size_t a,
         std::size_t from, std::size_t (&points)[5]);

// The zigzag walk and the kinds of each confirmed swing. zigzag receives, per bar, its pivot price
// or -DBL_MAX; found is called for each completed pattern in the walk's order.
void Detect(std::span<const Bar> bars, const Settings& s, std::vector<double>& zigzag,
            const std::function<void(const Found&)>& found);

}  // namespace harmonic
