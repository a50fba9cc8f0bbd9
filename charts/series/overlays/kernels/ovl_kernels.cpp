// Kernels of the price overlays: Bollinger bands, Donchian channels, Chandelier exits, the
// Ichimoku cloud and Keltner channels.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "charts/series/overlays/kernels/ovlkernels.h"

namespace osc {

namespace {


// The midpoint of a window's highest and lowest price, the one present when only one is.
double Midpoint(double hi, double lo) {
  const bool h = Present(hi), l = Present(lo);
  if (h && l) return Store((hi + lo) / 2.0);
  return h ? hi : l ? lo : kMissing;
}

// High - low (0 when either is missing), widened by the gap to a present previous close.
double RangeWithGap(double high, double low, double prevClose) {
  const bool hp = Present(high), lp = Present(low);
  double tr = hp && lp ? high - low : 0.0;
  if (Present(prevClose)) {
    if (hp) tr = Larger(tr, std::fabs(high - prevClose));
    if (lp) tr = Larger(tr, std::fabs(low - prevClose));
  }
  return Store(tr);
}

// The bands of m bars from their windows' means and variances: each value Store()d as the
// scalar form gives it, two bars to an instruction.
void Bands(const double* mean, const double* var, std::size_t m, double k, double* up, double* mid, double* lo) {
  std::size_t j = 0;
#if defined(__SSE2__)
  const __m128d kk = _mm_set1_pd(k), most = _mm_set1_pd(DBL_MAX), sign = _mm_set1_pd(-0.0),
                missing = _mm_set1_pd(kMissing);
  auto store = [&](__m128d v) {  // Store(): |v| <= DBL_MAX (NaN fails) or the missing value
    const __m128d ok = _mm_cmple_pd(_mm_andnot_pd(sign, v), most);
    return _mm_or_pd(_mm_and_pd(ok, v), _mm_andnot_pd(ok, missing));
  };
  for (; j + 2 <= m; j += 2) {
    const __m128d mu = _mm_loadu_pd(mean + j), kd = _mm_mul_pd(kk, _mm_sqrt_pd(_mm_loadu_pd(var + j)));
    _mm_storeu_pd(mid + j, store(mu));
    _mm_storeu_pd(up + j, store(_mm_add_pd(mu, kd)));
    _mm_storeu_pd(lo + j, store(_mm_sub_pd(mu, kd)));
  }
#endif
  for (; j < m; ++j) {
    const double mu = mean[j], d = std::sqrt(var[j]);
    mid[j] = Store(mu);
    up[j] = Store(mu + k * d);
    lo[j] = Store(mu - k * d);
  }
}

}  // namespace

BollingerOut Bollinger(const Bars& bars, int period, double k) {
  const std::size_t n = bars.size();
  WindowStats window(WindowCap(AtLeastOne(period), n));
  const double* const close = bars.close.data();
  if (!AllCounted(close, n)) {
    BollingerOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n)};
    for (std::size_t i = 0; i < n; ++i) {
      const double c = close[i];
      if (!Counted(c)) continue;
      window.Push(c);
      const double mid = window.Mean();
      const double d = std::sqrt(window.PopulationVariance());
      out.middle[i] = Store(mid);
      out.upper[i] = Store(mid + k * d);
      out.lower[i] = Store(mid - k * d);
    }
    return out;
  }
  // Every bar counted (the usual unit): a block's means and variances first, the window's state
  // in registers once it is full, then the block's bands; each column written once.
  BollingerOut out;
  BlockColumns<3> cols({&out.upper, &out.middle, &out.lower}, n);
  constexpr std::size_t kBlock = BlockColumns<3>::kBlock;
  alignas(16) double mean[kBlock], var[kBlock];
  for (std::size_t b0 = 0; b0 < n; b0 += kBlock) {
    const std::size_t m = std::min(kBlock, n - b0);
    std::size_t j = 0;
    for (; j < m && !window.Full(); ++j) {
      window.Push(close[b0 + j]);
      mean[j] = window.Mean();
      var[j] = window.PopulationVariance();
    }
    window.PushFull(close + b0 + j, m - j, mean + j, var + j);
    Bands(mean, var, m, k, cols[0], cols[1], cols[2]);
    cols.Flush(m);
  }
  return out;
}

DonchianOut Donchian(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  DonchianOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  // The bars with both prices, side by side; their windows by blocks (no branch per bar). When
  // every bar has both, the bars' own columns serve as they are.
  const bool all = bars.high.size() >= n && bars.low.size() >= n && AllPresent(bars.high.data(), n) &&
                   AllPresent(bars.low.data(), n);
  std::vector<std::size_t> at;
  std::vector<double> highs, lows;
  if (!all) {
    for (std::size_t i = 0; i < n; ++i) {
      const double h = bars.High(i), l = bars.Low(i);
      if (!Present(h) || !Present(l)) continue;
      at.push_back(i), highs.push_back(h), lows.push_back(l);
    }
  }
  const std::size_t m = all ? n : at.size();
  if (m == 0) return out;
  const auto cap = static_cast<std::size_t>(WindowCap(AtLeastOne(period), m));
  const double* hs = all ? bars.high.data() : highs.data();
  const double* ls = all ? bars.low.data() : lows.data();
  // A chunk of slots at a time, each with the cap - 1 slots before it (whose partial windows are
  // dropped): the block passes' scratch then stays within a chunk rather than growing with the
  // input, where at a million bars it no longer fits any cache. The extremes are the same values
  // however the blocks fall.
  const std::size_t chunk = std::max<std::size_t>(cap, 8192 / cap * cap);
  for (std::size_t s = 0; s < m; s += chunk) {
    const std::size_t e = std::min(m, s + chunk), back = std::min(s, cap - 1), from = s - back;
    SlidingExtreme<false> hi(hs + from, e - from, cap);
    SlidingExtreme<true> lo(ls + from, e - from, cap);
    for (std::size_t k = from; k < s; ++k) hi.Next(), lo.Next();
    for (std::size_t k = s; k < e; ++k) {
      const double u = hi.Next().value, d = lo.Next().value;
      const std::size_t i = all ? k : at[k];
      out.upper[i] = u;
      out.lower[i] = d;
      out.mean[i] = Store((u + d) / 2.0);
    }
  }
  return out;
}

ChandelierOut Chandelier(const Bars& bars, const ChandelierParams& p) {
  const std::size_t n = bars.size();
  const bool both = (p.lines & 3) == 3;
  const bool shared = both && AtLeastOne(p.periodsLong) == AtLeastOne(p.periodsShort);
  // Both exits over one window and every bar with a high and a low (the usual case): the
  // window's highest high and lowest low in one pass, and every exit has a value.
  const bool paired = shared && bars.high.size() >= n && bars.low.size() >= n &&
                      AllPresent(bars.high.data(), n) && AllPresent(bars.low.data(), n);
  // The range and (with either exit) its smoothing are written on every bar: no fill first.
  auto written = [&](bool every) { return every ? ColumnPool::TakeSized(n) : MissingColumn(n); };
  ChandelierOut out{written(true), written(p.lines & 3), written(paired), written(paired)};
  for (std::size_t i = 0; i < n; ++i)
    out.tr[i] = RangeWithGap(bars.High(i), bars.Low(i), i > 0 ? bars.Close(i - 1) : kMissing);
  // Each exit smooths the true range with its own period (seeded by the first bar's own range);
  // the column keeps the smoothing of the last exit computed. Equal periods share one pass.
  auto smooth = [&](int period, Column& dst) {
    const double len = AtLeastOne(period);
    double atr = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      atr = i == 0 ? out.tr[i] : ((len - 1.0) * atr + out.tr[i]) / len;
      dst[i] = Store(atr);
    }
  };
  // The extreme of each exit's window (every bar takes a slot; a missing price only its slot).
  std::vector<double> prices;
  auto exitOf = [&](int period, double mult, bool longExit, const Column& atr, Column& exit) {
    // A column with every price present serves as it is; otherwise a copy with the missing ones
    // as infinities that never win.
    const std::span<const double> own = longExit ? bars.high : bars.low;
    bool all = own.size() >= n;
    for (std::size_t i = 0; all && i < n; ++i) all = Present(own[i]);
    if (!all) {
      prices.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        const double v = longExit ? bars.High(i) : bars.Low(i);
        prices[i] = Present(v) ? v : (longExit ? -HUGE_VAL : HUGE_VAL);
      }
    }
    const double* slots = all ? own.data() : prices.data();
    const auto cap = static_cast<std::size_t>(WindowCap(AtLeastOne(period), n));
    // A chunk of bars at a time, each with the cap - 1 bars before it, as Donchian's channels:
    // the block passes' scratch stays within a chunk instead of growing with the bars.
    const std::size_t chunk = std::max<std::size_t>(cap, 8192 / cap * cap);
    auto run = [&](auto& ext, std::size_t from, std::size_t s, std::size_t e) {
      for (std::size_t i = from; i < s; ++i) ext.Next();
      for (std::size_t i = s; i < e; ++i) {
        const double x = ext.Next().value;
        if (std::fabs(x) <= DBL_MAX) exit[i] = Store(longExit ? x - mult * atr[i] : x + mult * atr[i]);
      }
    };
    for (std::size_t s = 0; s < n; s += chunk) {
      const std::size_t e = std::min(n, s + chunk), from = s - std::min(s, cap - 1);
      if (longExit) {
        SlidingExtreme<false> ext(slots + from, e - from, cap);
        run(ext, from, s, e);
      } else {
        SlidingExtreme<true> ext(slots + from, e - from, cap);
        run(ext, from, s, e);
      }
    }
  };
  if (n == 0) return out;
  if (paired) {
    smooth(p.periodsLong, out.atr);
    PairRange range(bars.high.data(), bars.low.data(), WindowCap(AtLeastOne(p.periodsLong), n));
    constexpr std::size_t kBlock = 256;
    double hi[kBlock], lo[kBlock];
    for (std::size_t b0 = 0; b0 < n; b0 += kBlock) {
      const std::size_t m = std::min(kBlock, n - b0);
      range.Run(m, hi, lo);
      for (std::size_t j = 0; j < m; ++j) {
        const double atr = out.atr[b0 + j];
        out.exitLong[b0 + j] = Store(hi[j] - p.multLong * atr);
        out.exitShort[b0 + j] = Store(lo[j] + p.multShort * atr);
      }
    }
    return out;
  }
  Column shortAtr;
  if (p.lines & 2) {
    Column& dst = both && !shared ? (shortAtr = MissingColumn(n)) : out.atr;
    smooth(p.periodsShort, dst);
    exitOf(p.periodsShort, p.multShort, false, dst, out.exitShort);
  }
  if (p.lines & 1) {
    if (!shared) smooth(p.periodsLong, out.atr);
    exitOf(p.periodsLong, p.multLong, true, out.atr, out.exitLong);
  }
  return out;
}

IchimokuOut Ichimoku(const Bars& bars, const IchimokuParams& p) {
  const std::size_t n = bars.size();
  IchimokuOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  // The counted bars are the windows' slots (a missing high as -inf, a missing low as +inf); each
  // window's extremes by blocks as the bars come, so that the scratch stays within the windows
  // whatever the number of bars.
  auto cap = [&](int period) { return static_cast<std::size_t>(WindowCap(AtLeastOne(period), n)); };
  StreamRange tenkan(cap(p.tenkan)), kijun(cap(p.kijun)), senkou(cap(p.senkou));
  auto midpoint = [](const StreamRange::Extremes& e) {
    const double h = e.high.value, l = e.low.value;
    return Midpoint(std::fabs(h) <= DBL_MAX ? h : kMissing, std::fabs(l) <= DBL_MAX ? l : kMissing);
  };
  // A counted bar's Chikou is the close `chikou` - 1 counted bars later: the last lag + 1
  // counted bars are kept, and each counted bar gives its close to the oldest of them.
  const auto lag = static_cast<std::size_t>(AtLeastOne(p.chikou)) - 1;
  Ring<std::size_t> back(std::min(lag, n) + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.close[i];
    if (!Counted(c)) continue;
    double h = bars.High(i), l = bars.Low(i);
    h = Present(h) ? h : -HUGE_VAL;
    l = Present(l) ? l : HUGE_VAL;
    const double t = midpoint(tenkan.Push(h, l)), k = midpoint(kijun.Push(h, l));
    out.tenkan[i] = t;
    out.kijun[i] = k;
    out.senkouB[i] = midpoint(senkou.Push(h, l));
    if (Present(t) && Present(k)) out.senkouA[i] = Store((t + k) / 2.0);
    if (back.full()) back.pop_front();
    back.push_back(i);
    if (back.size() == lag + 1) out.chikou[back.front()] = c;
  }
  return out;
}

KeltnerOut Keltner(const Bars& bars, const KeltnerParams& p) {
  const std::size_t n = bars.size();
  const int len = AtLeastOne(p.emaPeriod);
  const double a = 2.0 / (len + 1.0), m = AtLeastOne(p.atrPeriod);
  const double* const close = bars.close.data();
  // Every bar with its three prices, all far inside the range (the usual unit): no bar is
  // skipped, no range checked, and each column is written once rather than filled first.
  if (bars.high.size() >= n && bars.low.size() >= n && AllTame(close, n) && AllTame(bars.high.data(), n) &&
      AllTame(bars.low.data(), n)) {
    KeltnerOut out;
    for (Column* c : {&out.ema, &out.atr, &out.upper, &out.lower}) *c = ColumnPool::TakeSized(n);
    const double *hs = bars.high.data(), *ls = bars.low.data();
    double sum = 0.0, ema = 0.0, atr = 0.0;
    const std::size_t warm = std::min(n, static_cast<std::size_t>(len) - 1);  // bars without an average
    for (std::size_t i = 0; i < n; ++i) {
      const double h = hs[i], l = ls[i], c = close[i];
      if (i == 0) {
        atr = h - l;
      } else {
        const double pc = close[i - 1];
        atr = ((m - 1.0) * atr + Larger(Larger(h - l, std::fabs(h - pc)), std::fabs(l - pc))) / m;
      }
      out.atr[i] = Store(atr);
      if (i < warm) {
        sum += c;
        out.ema[i] = out.upper[i] = out.lower[i] = kMissing;
        continue;
      }
      ema = i == warm ? (sum + c) / len : a * c + (1.0 - a) * ema;
      out.ema[i] = Store(ema);
      out.upper[i] = Store(ema + p.k * atr);
      out.lower[i] = Store(ema - p.k * atr);
    }
    return out;
  }
  KeltnerOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  long counted = 0;
  double sum = 0.0, ema = 0.0, atr = 0.0, prevClose = kMissing;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Present(c)) continue;
    ++counted;
    if (counted < len) {
      sum += c;
    } else if (counted == len) {
      ema = (sum + c) / len;
    } else {
      ema = a * c + (1.0 - a) * ema;
    }
    const double tr = RangeWithGap(bars.High(i), bars.Low(i), prevClose);
    atr = counted == 1 ? tr : ((m - 1.0) * atr + tr) / m;
    out.atr[i] = Store(atr);
    prevClose = c;
    if (counted < len) continue;
    out.ema[i] = Store(ema);
    out.upper[i] = Store(ema + p.k * atr);
    out.lower[i] = Store(ema - p.k * atr);
  }
  return out;
}

}  // namespace osc
