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

constexpr std::size_t kBlock = BlockColumns<5>::kBlock;

#if defined(__SSE2__)
// A block of m bars whose windows are both full, in three passes: only the windows' sums run from
// bar to bar, both windows in one register; the changes, the means and the index go two bars to
// an instruction beside nothing else. The same operations on the same values as RsiRun's loop.
// c: the block's closes (c[-1] is read); o: the block's columns in RsiOut's order.
// ring: the windows' slots (WindowSum::ToRing).
template <bool kWork>
void RsiLeanBlock(const double* c, std::size_t m, double perBar, WindowSum& gains, WindowSum& losses, double* ring,
                  double* const (&o)[5]) {
  double* const oG = o[0];
  double* const oL = o[1];
  double* const oGa = o[2];
  double* const oLa = o[3];
  double* const oR = o[4];
  // The gains and losses against the close before, as (gain, loss) of each bar.
  __m128d changes[kBlock], sums[kBlock];
  const __m128d zero = _mm_setzero_pd();
  std::size_t j = 0;
  for (; j + 2 <= m; j += 2) {
    const __m128d now = _mm_loadu_pd(c + j), before = _mm_loadu_pd(c + j - 1);
    // max(x, 0) is PositivePart's: x where above 0, else +0.
    const __m128d g = _mm_max_pd(_mm_sub_pd(now, before), zero), l = _mm_max_pd(_mm_sub_pd(before, now), zero);
    if constexpr (kWork) {
      _mm_storeu_pd(oG + j, g);
      _mm_storeu_pd(oL + j, l);
    }
    changes[j] = _mm_unpacklo_pd(g, l);
    changes[j + 1] = _mm_unpackhi_pd(g, l);
  }
  for (; j < m; ++j) {
    const double g = PositivePart(c[j] - c[j - 1]), l = PositivePart(c[j - 1] - c[j]);
    if constexpr (kWork) {
      oG[j] = g;
      oL[j] = l;
    }
    changes[j] = _mm_set_pd(l, g);
  }
  WindowSum::LeanPair w(gains, losses, ring);
  for (j = 0; j < m; ++j) sums[j] = w.Push(changes[j]);
  w.Done(m);
  // The means and the index, RsiOf's bounds and Store() on two bars at once.
  const __m128d per = _mm_set1_pd(perBar), tiny = _mm_set1_pd(1e-10), hundred = _mm_set1_pd(100.0),
                capped = _mm_set1_pd(100.0 - 100.0 / (1e10 + 1.0)), sign = _mm_set1_pd(-0.0),
                most = _mm_set1_pd(DBL_MAX), miss = _mm_set1_pd(kMissing);
  auto store = [&](__m128d v) {
    const __m128d ok = _mm_cmple_pd(_mm_andnot_pd(sign, v), most);
    return _mm_or_pd(_mm_and_pd(ok, v), _mm_andnot_pd(ok, miss));
  };
  for (j = 0; j + 2 <= m; j += 2) {
    const __m128d ga = _mm_mul_pd(_mm_unpacklo_pd(sums[j], sums[j + 1]), per),
                  la = _mm_mul_pd(_mm_unpackhi_pd(sums[j], sums[j + 1]), per);
    if constexpr (kWork) {
      _mm_storeu_pd(oGa + j, store(ga));
      _mm_storeu_pd(oLa + j, store(la));
    }
    const __m128d g = _mm_andnot_pd(sign, ga);
    const __m128d q = _mm_div_pd(_mm_mul_pd(hundred, g), _mm_add_pd(g, la));
    const __m128d low = _mm_cmplt_pd(la, tiny);
    _mm_storeu_pd(oR + j, store(_mm_or_pd(_mm_and_pd(low, capped), _mm_andnot_pd(low, q))));
  }
  for (; j < m; ++j) {
    const double ga = _mm_cvtsd_f64(sums[j]) * perBar, la = _mm_cvtsd_f64(_mm_unpackhi_pd(sums[j], sums[j])) * perBar;
    if constexpr (kWork) {
      oGa[j] = Store(ga);
      oLa[j] = Store(la);
    }
    oR[j] = Store(RsiOf(ga, la, 1e-10, 1e10, true));
  }
}
#endif

// kWork: whether the workings are stored; the index is the same either way.
template <bool kWork>
void RsiRun(const Bars& bars, int period, RsiOut& out) {
  const std::size_t n = bars.size();
  const int cap = WindowCap(period, n);
  WindowSum gains(cap), losses(cap);
  const std::size_t full = static_cast<std::size_t>(period);
  const double perBar = 1.0 / period;  // a product where a division would stall every bar
  const double* close = bars.close.data();
  if (n > 0 && AllCounted(close, n)) {
    // Every bar counted (the usual unit): the columns written once, in order, without the fill.
    BlockColumns<5> cols({kWork ? &out.gain : nullptr, kWork ? &out.loss : nullptr, kWork ? &out.gainAvg : nullptr,
                          kWork ? &out.lossAvg : nullptr, &out.rsi},
                         n);
    double ref = close[0];
#if defined(__SSE2__)
    // The lean blocks' slots, held there from the first lean block on (on 16 bytes, as new gives).
    static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);
    std::vector<double> pairs(2 * static_cast<std::size_t>(cap));
    double* const ring = pairs.data();
    bool inRing = false;
#endif
    for (std::size_t b0 = 0; b0 < n; b0 += cols.kBlock) {
      const std::size_t m = std::min(cols.kBlock, n - b0);
      double* const oG = cols[0];
      double* const oL = cols[1];
      double* const oGa = cols[2];
      double* const oLa = cols[3];
      double* const oR = cols[4];
#if defined(__SSE2__)
      if (b0 > 0 && gains.Slots() == full && WindowSum::CanLeanPair(gains, losses)) {
        if (!inRing) WindowSum::ToRing(gains, losses, ring);
        inRing = true;
        RsiLeanBlock<kWork>(close + b0, m, perBar, gains, losses, ring, {oG, oL, oGa, oLa, oR});
        ref = close[b0 + m - 1];
        cols.Flush(m);
        continue;
      }
      if (inRing) WindowSum::FromRing(gains, losses, ring);
      inRing = false;
#endif
      for (std::size_t j = b0 == 0 ? 1 : 0; j < m; ++j) {
        const double c = close[b0 + j];
        const double g = PositivePart(c - ref), l = PositivePart(ref - c);
        if constexpr (kWork) {
          oG[j] = g;
          oL[j] = l;
        }
        gains.PushPresent(g);
        losses.PushPresent(l);
        ref = c;
        if (gains.Slots() != full) {
          if constexpr (kWork) oGa[j] = oLa[j] = 0.0;
          oR[j] = kMissing;
          continue;
        }
        const double ga = gains.Sum() * perBar, la = losses.Sum() * perBar;
        if constexpr (kWork) {
          oGa[j] = Store(ga);
          oLa[j] = Store(la);
        }
        oR[j] = Store(RsiOf(ga, la, 1e-10, 1e10, true));
      }
      if (b0 == 0) {  // the first bar only provides the first comparison
        if constexpr (kWork) oG[0] = oL[0] = oGa[0] = oLa[0] = 0.0;
        oR[0] = kMissing;
      }
      cols.Flush(m);
    }
    return;
  }
  if constexpr (kWork)
    for (Column* c : {&out.gain, &out.loss, &out.gainAvg, &out.lossAvg}) *c = FilledColumn(n, 0.0);
  out.rsi = MissingColumn(n);
  std::size_t i = 0;
  // The first counted bar only provides the first comparison.
  while (i < n && !Counted(close[i])) ++i;
  if (i == n) return;
  double ref = close[i++];  // close of the last counted bar
  for (; i < n; ++i) {
    const double c = close[i];
    if (!Counted(c)) continue;
    const double g = PositivePart(c - ref), l = PositivePart(ref - c);
    if constexpr (kWork) {
      out.gain[i] = g;
      out.loss[i] = l;
    }
    gains.PushPresent(g);
    losses.PushPresent(l);
    ref = c;
    if (gains.Slots() != full) continue;
    const double ga = gains.Sum() * perBar, la = losses.Sum() * perBar;
    if constexpr (kWork) {
      out.gainAvg[i] = Store(ga);
      out.lossAvg[i] = Store(la);
    }
    out.rsi[i] = Store(RsiOf(ga, la, 1e-10, 1e10, true));
  }
}

}  // namespace

RsiOut Rsi(const Bars& bars, int period, RsiParts parts) {
  const std::size_t n = bars.size();
  // Gains, losses and their means read 0 on bars that got none.
  RsiOut out;
  if (period < 1) {
    if (parts.workings)
      for (Column* c : {&out.gain, &out.loss, &out.gainAvg, &out.lossAvg}) *c = FilledColumn(n, 0.0);
    out.rsi = MissingColumn(n);
    return out;
  }
  if (parts.workings)
    RsiRun<true>(bars, period, out);
  else
    RsiRun<false>(bars, period, out);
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
  // The highest and lowest of the last `period` RSI values, taken as each one comes.
  StreamRange range(static_cast<std::size_t>(cap));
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
    ref = c;
    if (gains.Slots() != static_cast<std::size_t>(period)) continue;
    const double r = Store(RsiOf(gains.Sum() * perBar, losses.Sum() * perBar, 0.001, 1e6, false));
    out.rsi[i] = r;
    if (!Present(r)) continue;
    const StreamRange::Extremes e = range.Push(r, r);
    const double top = e.high.value, bottom = e.low.value;
    const double span = top - bottom;
    if (std::fabs(span) > 0.001) out.stochRsi[i] = Store((r - bottom) / span);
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
