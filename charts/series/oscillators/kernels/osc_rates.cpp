// Kernels built on rates of change and windows of closes: KST (and Ratio), Coppock, ROC, DPO.
#include "charts/series/oscillators/kernels/osckernels.h"

namespace osc {

KstOut Kst(const Bars& bars, const KstParams& p) {
  const std::size_t n = bars.size();
  KstOut out;
  for (int k = 0; k < 4; ++k) out.roc[k] = out.sma[k] = MissingColumn(n);
  out.kst = out.signal = MissingColumn(n);
  for (int k = 0; k < 4; ++k)
    if (p.roc[k] < 1 || p.sma[k] < 1) return out;
  if (p.signal < 1) return out;

  auto cap = [n](int period) { return WindowCap(period, n); };
  RateOfChange roc[4] = {RateOfChange(cap(p.roc[0])), RateOfChange(cap(p.roc[1])),
                         RateOfChange(cap(p.roc[2])), RateOfChange(cap(p.roc[3]))};
  WindowSum sma[4] = {WindowSum(cap(p.sma[0])), WindowSum(cap(p.sma[1])), WindowSum(cap(p.sma[2])),
                      WindowSum(cap(p.sma[3]))};
  WindowSum sig(cap(p.signal));
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    double kst = 0.0;
    for (int k = 0; k < 4; ++k) {
      const double r = roc[k].Add(c);
      sma[k].Push(r);
      out.roc[k][i] = Store(r);
      out.sma[k][i] = Store(sma[k].Mean());
      kst += (k + 1) * sma[k].Mean();
    }
    sig.Push(kst);
    out.kst[i] = Store(kst);
    out.signal[i] = Store(sig.Mean());
  }
  return out;
}

CoppockOut Coppock(const Bars& bars, const CoppockParams& p) {
  const std::size_t n = bars.size();
  CoppockOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  if (p.rocA < 1 || p.rocB < 1 || p.wma < 1) return out;
  RateOfChange ra(WindowCap(p.rocA, n)), rb(WindowCap(p.rocB, n));
  WindowWma wma(WindowCap(p.wma, n));
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    const double a = ra.Add(c), b = rb.Add(c);
    out.rateA[i] = Store(a);
    out.rateB[i] = Store(b);
    out.coppock[i] = Store(wma.Add(a) + b);
  }
  return out;
}

// Bars are taken a block at a time. A block whose bars are all counted, as are the `period`
// bars before it, reads its reference closes straight from the input, two bars to an
// instruction; any other block goes bar by bar through the ring of the last counted closes.
// Both give the same value for a bar, to the bit.
Column Roc(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  if (period < 1) return MissingColumn(n);
  const std::size_t p = static_cast<std::size_t>(WindowCap(period, n));
  const std::size_t slots = p + 1;  // the ring: the last p + 1 counted closes
  std::vector<double> ring(slots);
  std::size_t w = 0;                // the ring's next slot; counted bar q sits at q % slots
  std::size_t counted = 0, run = 0;  // counted bars so far, and those just before this bar
  bool ringStale = false;            // the last block went straight to the input
  double first = 0.0;
  const double* const c = bars.close.data();
  Column out;
  BlockColumns<1> cols({&out}, n);
  for (std::size_t b0 = 0; b0 < n; b0 += cols.kBlock) {
    const std::size_t k = std::min(cols.kBlock, n - b0);
    double* const o = cols[0];
    // Optimistic: the block is computed from the input and checked as it goes; a block with a
    // bar that takes no part is done again bar by bar.
    bool straight = run >= p;
    if (straight) {
      const double* x = c + b0;
      const double* r = x - p;
      std::size_t j = 0;
      bool all = true;
#if defined(__SSE2__)
      const __m128d hundred = _mm_set1_pd(100.0), top = _mm_set1_pd(DBL_MAX), zero = _mm_setzero_pd();
      const __m128d sign = _mm_set1_pd(-0.0), missing = _mm_set1_pd(kMissing);
      __m128d ok = _mm_castsi128_pd(_mm_set1_epi32(-1));
      for (; j + 2 <= k; j += 2) {
        const __m128d now = _mm_loadu_pd(x + j), ref = _mm_loadu_pd(r + j);
        ok = _mm_and_pd(ok, _mm_and_pd(_mm_cmpgt_pd(now, zero), _mm_cmple_pd(now, top)));  // Counted()
        const __m128d v = _mm_mul_pd(_mm_div_pd(_mm_sub_pd(now, ref), ref), hundred);
        const __m128d finite = _mm_cmple_pd(_mm_andnot_pd(sign, v), top);  // as Store()
        _mm_storeu_pd(o + j, _mm_or_pd(_mm_and_pd(finite, v), _mm_andnot_pd(finite, missing)));
      }
      all = _mm_movemask_pd(ok) == 3;
#endif
      for (; j < k; ++j) {
        all &= Counted(x[j]);
        o[j] = Store((x[j] - r[j]) / r[j] * 100.0);
      }
      straight = all;
    }
    if (straight) {
      counted += k;
      run += k;
      ringStale = true;
    } else {
      if (ringStale) {  // the last p + 1 bars were all counted: they are the ring
        for (std::size_t t = 0; t < slots; ++t) ring[(counted + t) % slots] = c[b0 - slots + t];
        w = counted % slots;
        ringStale = false;
      }
      for (std::size_t j = 0; j < k; ++j) {
        const double x = c[b0 + j];
        if (!Counted(x)) {
          o[j] = kMissing;
          run = 0;
          continue;
        }
        if (counted == 0) first = x;
        ring[w] = x;
        w = w + 1 == slots ? 0 : w + 1;
        // The slot after the newest holds the close p counted bars back, once there is one.
        const double ref = counted >= p ? ring[w] : first;
        o[j] = Store((x - ref) / ref * 100.0);
        ++counted;
        ++run;
      }
    }
    cols.Flush(k);
  }
  return out;
}

Column Dpo(const Bars& bars, int period) {
  Column out = MissingColumn(bars.size());
  // A window that can never fill writes nothing.
  if (period < 1 || static_cast<std::size_t>(period) > bars.size()) return out;
  const std::size_t cap = static_cast<std::size_t>(period);
  const std::size_t h = (cap + 1) / 2;
  WindowSum sum(period);
  std::size_t counted = 0;
  Ring<std::size_t> window(cap);  // bar indices, oldest first
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    if (window.full()) window.pop_front();
    window.push_back(i);
    sum.Push(c);
    // A window writes only once it is full; a window of one bar never does.
    if (++counted < 2 || !window.full()) continue;
    const std::size_t target = window[h - 1];
    out[target] = Store(bars.Close(target) - sum.Mean());
  }
  return out;
}

}  // namespace osc
