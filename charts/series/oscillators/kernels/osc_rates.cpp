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

Column Roc(const Bars& bars, int period) {
  Column out = MissingColumn(bars.size());
  if (period < 1) return out;
  RateOfChange roc(WindowCap(period, bars.size()));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double c = bars.Close(i);
    if (Counted(c)) out[i] = Store(roc.Add(c));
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
