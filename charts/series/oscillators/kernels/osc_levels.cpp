// Kernels over windows of close-to-close changes and closes: RSI, StochRSI and STDEV.
#include <cmath>

#include "charts/series/oscillators/kernels/osckernels.h"

namespace osc {

namespace {

// RSI from the plain window sums of gains and losses, RS capped at `cap` when the mean loss is
// below `tiny`. 100 - 100 / (RS + 1) is written as 100 G / (G + L): one division a bar, and
// exactly 0 without gains.
double RsiOf(double gainAvg, double lossAvg, double tiny, double cap, bool absolute) {
  if (lossAvg < tiny) return 100.0 - 100.0 / (cap + 1.0);
  const double g = absolute ? std::fabs(gainAvg) : gainAvg;
  return 100.0 * g / (g + lossAvg);
}

}  // namespace

RsiOut Rsi(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  // Gains, losses and their means read 0 on bars that got none.
  RsiOut out{Column(n, 0.0), Column(n, 0.0), Column(n, 0.0), Column(n, 0.0), MissingColumn(n)};
  if (period < 1) return out;
  const int cap = WindowCap(period, n);
  WindowSum gains(cap), losses(cap);
  const std::size_t full = static_cast<std::size_t>(period);
  const double perBar = 1.0 / period;  // a product where a division would stall every bar
  const double* close = bars.close.data();
  std::size_t i = 0;
  // The first counted bar only provides the first comparison.
  while (i < n && !Counted(close[i])) ++i;
  if (i == n) return out;
  double ref = close[i++];  // close of the last counted bar
  for (; i < n; ++i) {
    const double c = close[i];
    if (!Counted(c)) continue;
    const double g = PositivePart(c - ref), l = PositivePart(ref - c);
    out.gain[i] = g;
    out.loss[i] = l;
    gains.PushPresent(g);
    losses.PushPresent(l);
    ref = c;
    if (gains.Slots() != full) continue;
    const double ga = gains.Sum() * perBar, la = losses.Sum() * perBar;
    out.gainAvg[i] = Store(ga);
    out.lossAvg[i] = Store(la);
    out.rsi[i] = Store(RsiOf(ga, la, 1e-10, 1e10, true));
  }
  return out;
}

StochRsiOut StochRsi(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  StochRsiOut out{MissingColumn(n), MissingColumn(n)};
  if (period < 1) return out;
  // Its own RSI: the first counted bar enters the window with no change and is no reference,
  // so the second also enters with none; the first RSI stands on the period-th counted bar
  // (the second for a period of 1).
  const int cap = WindowCap(period, n);
  WindowSum gains(cap), losses(cap);
  const double perBar = 1.0 / period;
  double ref = kMissing;
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    double g = 0.0, l = 0.0;
    if (ref != kMissing) {
      g = PositivePart(c - ref);
      l = PositivePart(ref - c);
    }
    gains.PushPresent(g);
    losses.PushPresent(l);
    if (first) {
      first = false;
      continue;
    }
    if (gains.Slots() == static_cast<std::size_t>(period))
      out.rsi[i] = Store(RsiOf(gains.Sum() * perBar, losses.Sum() * perBar, 0.001, 1e6, false));
    ref = c;
  }

  // The RSI values in order (all present), then their highest and lowest over `period` values.
  auto at = std::make_unique_for_overwrite<std::size_t[]>(n);
  auto vals = std::make_unique_for_overwrite<double[]>(n);
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    at[m] = i;
    vals[m] = out.rsi[i];
    m += Present(out.rsi[i]);
  }
  SlidingExtreme<false> hi(vals.get(), m, cap);
  SlidingExtreme<true> lo(vals.get(), m, cap);
  for (std::size_t k = 0; k < m; ++k) {
    const double r = vals[k], top = hi.Next().value, bottom = lo.Next().value;
    const double span = top - bottom;
    if (std::fabs(span) > 0.001) out.stochRsi[at[k]] = Store((r - bottom) / span);
  }
  return out;
}

Column StdDev(const Bars& bars, int period) {
  Column out = MissingColumn(bars.size());
  if (period < 1) return out;
  WindowStats w(WindowCap(period, bars.size()));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    w.Push(c);
    out[i] = Store(std::sqrt(w.PopulationVariance()));
  }
  return out;
}

}  // namespace osc
