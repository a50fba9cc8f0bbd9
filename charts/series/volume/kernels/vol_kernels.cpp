// Kernels of the volume oscillators: OBV, Chaikin oscillator, Chaikin money flow, Elder force
// index, money flow index and the percentage volume oscillator.
#include <cmath>

#include "charts/series/volume/kernels/volkernels.h"

namespace osc {

namespace {

int AtLeastOne(int period) { return period < 1 ? 1 : period; }

// Money-flow multiplier of a bar: where it closed in its range, -1 at the low to 1 at the high.
// A range of 0.0001 or less counts as none: multiplier 0.
double Multiplier(double h, double l, double c) {
  const double range = h - l;
  return std::fabs(range) > 0.0001 ? ((c - l) - (h - c)) / range : 0.0;
}

}  // namespace

ObvOut Obv(const Bars& bars) {
  const std::size_t n = bars.size();
  ObvOut out{MissingColumn(n), MissingColumn(n)};
  bool first = true;
  double obv = 0.0, prevClose = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i), v = Bars::At(bars.volume, i);
    // A missing volume is the most negative number: "0 or more" leaves it out.
    if (!Counted(c) || !(v >= 0.0) || !Present(v)) continue;
    if (first) {
      obv = 0.0;
      first = false;
      out.obv[i] = 0.0;
    } else {
      if (c > prevClose) obv += v;
      else if (c < prevClose) obv -= v;
      out.obv[i] = out.calc[i] = Store(obv);
    }
    prevClose = c;
  }
  return out;
}

ChaikinOut Chaikin(const Bars& bars, int fast, int slow) {
  const std::size_t n = bars.size();
  ChaikinOut out{Column(n, 0.0), MissingColumn(n)};
  WindowSum fastWin(WindowCap(AtLeastOne(fast), n)), slowWin(WindowCap(AtLeastOne(slow), n));
  double ad = 0.0;
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double h = bars.High(i), l = bars.Low(i), c = bars.Close(i), v = Bars::At(bars.volume, i);
    if (!Present(h) || !Present(l) || !Present(c) || !Present(v)) continue;
    ad = Store(ad + Multiplier(h, l, c) * v);
    out.ad[i] = ad;
    fastWin.PushPresent(ad);
    slowWin.PushPresent(ad);
    if (any) out.chaikin[i] = Store(slowWin.Sum() / static_cast<double>(slowWin.Slots()) -
                                    fastWin.Sum() / static_cast<double>(fastWin.Slots()));
    any = true;
  }
  return out;
}

CmfOut Cmf(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  CmfOut out{MissingColumn(n), MissingColumn(n)};
  const int cap = WindowCap(AtLeastOne(period), n);
  WindowSum vol(cap), flow(cap);
  for (std::size_t i = 0; i < n; ++i) {
    const double h = bars.High(i), l = bars.Low(i), c = bars.Close(i), v = Bars::At(bars.volume, i);
    if (!Present(h) || !Present(l) || !Present(c) || !Present(v)) continue;
    // A flat bar counts wholly as buying: multiplier 1.
    const double mfv = Store((h == l ? 1.0 : ((c - l) - (h - c)) / (h - l)) * v);
    out.mfv[i] = mfv;
    vol.Push(v);
    flow.Push(mfv);
    const double sv = vol.Sum();
    if (sv > 0.0) out.cmf[i] = Store(flow.Sum() / sv);
  }
  return out;
}

EfiOut Efi(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  EfiOut out{MissingColumn(n), MissingColumn(n)};
  const double a = 2.0 / (AtLeastOne(period) + 2.0);
  bool first = true;
  double efi = 0.0, prevClose = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i), v = Bars::At(bars.volume, i);
    if (!Counted(c) || !Counted(v)) continue;
    const double force = first ? 0.0 : (c - prevClose) * v;
    efi = first ? 0.0 : efi + a * (force - efi);
    first = false;
    out.force[i] = Store(force);
    out.efi[i] = Store(efi);
    prevClose = c;
  }
  return out;
}

MfiOut Mfi(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  MfiOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  const int cap = WindowCap(AtLeastOne(period), n);
  WindowSum pos(cap), neg(cap);
  bool first = true;
  double prevTypical = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double h = bars.High(i), l = bars.Low(i), c = bars.Close(i), v = Bars::At(bars.volume, i);
    if (!Counted(h) || !Counted(l) || !Counted(c) || !Counted(v)) continue;
    const double t = (h + l + c) / 3.0;
    double p = 0.0, q = 0.0;
    if (!first) {
      const double raw = t * v;
      if (t > prevTypical) p = raw;
      else if (t < prevTypical) q = raw;
    }
    first = false;
    prevTypical = t;
    out.typical[i] = t;
    out.positive[i] = Store(p);
    out.negative[i] = Store(q);
    pos.PushPresent(p);
    neg.PushPresent(q);
    const double sp = pos.Sum(), sq = neg.Sum();
    // No flow at all in the window: no share of it exists.
    if (sp <= 0.001 && sq <= 0.001) continue;
    const double ratio = sq > 0.001 ? sp / sq : 1000000.0;
    out.mfi[i] = Store(100.0 - 100.0 / (ratio + 1.0));
  }
  return out;
}

PvoOut Pvo(const Bars& bars, const PvoParams& p) {
  const std::size_t n = bars.size();
  PvoOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  const long low = AtLeastOne(p.low), high = AtLeastOne(p.high);
  const double aL = 2.0 / (low + 1.0), aH = 2.0 / (high + 1.0), aS = 2.0 / (AtLeastOne(p.signal) + 1.0);
  long count = 0;
  double fast = kMissing, slow = kMissing, signal = kMissing, sumL = 0.0, sumH = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = Bars::At(bars.volume, i);
    if (!Counted(v)) continue;
    ++count;
    if (count < low) {
      sumL += v;
    } else if (count == low) {
      fast = (sumL + v) / static_cast<double>(low);
    } else {
      fast = aL * v + (1.0 - aL) * fast;
    }
    if (count < high) {
      sumH += v;
    } else if (count == high) {
      slow = (sumH + v) / static_cast<double>(high);
    } else {
      slow = aH * v + (1.0 - aH) * slow;
    }
    out.fast[i] = Store(fast);
    out.slow[i] = Store(slow);
    if (count < high || !Present(fast)) continue;
    const double pvo = Store((fast - slow) / slow * 100.0);
    if (!Present(pvo)) continue;
    // Seeded by the first PVO (the slow average's bar, or the fast one's when that comes later).
    signal = Present(signal) ? (1.0 - aS) * signal + aS * pvo : pvo;
    out.pvo[i] = pvo;
    out.signal[i] = Store(signal);
    out.hist[i] = Difference(pvo, signal);
  }
  return out;
}

}  // namespace osc
