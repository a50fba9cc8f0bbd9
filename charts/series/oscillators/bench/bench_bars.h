// The synthetic daily bars the kernel benchmarks run on: a random walk of closes with highs and
// lows around them, five-day weeks, one fixed seed. Volumes are constant unless the kernels under
// test read them.
#pragma once
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "charts/series/oscillators/kernels/osc_common.h"

namespace benchpair {

struct Series {
  std::vector<double> date, open, high, low, close, volume;
  osc::Bars View() const { return {date, open, high, low, close, volume}; }
};

// n bars, made once per size and kept for the program's life.
inline const Series& Data(std::size_t n, bool varyVolume = false) {
  static std::vector<std::pair<std::pair<std::size_t, bool>, Series>> cache;
  for (auto& [key, s] : cache)
    if (key.first == n && key.second == varyVolume) return s;
  Series s;
  std::mt19937 rng(17);
  std::normal_distribution<double> step(0.0, 1.0);
  std::uniform_real_distribution<double> vol(2e4, 9e5);
  double c = 100.0, d = 30000.0;
  for (std::size_t i = 0; i < n; ++i) {
    d += (i % 5 == 4) ? 3.0 : 1.0;
    c = std::max(1.0, c + step(rng));
    s.date.push_back(d);
    s.open.push_back(c);
    s.high.push_back(c + std::fabs(step(rng)));
    s.low.push_back(c - std::fabs(step(rng)));
    s.close.push_back(c);
    s.volume.push_back(varyVolume ? std::floor(vol(rng)) : 1000.0);
  }
  cache.emplace_back(std::make_pair(n, varyVolume), std::move(s));
  return cache.back().second;
}

}  // namespace benchpair
