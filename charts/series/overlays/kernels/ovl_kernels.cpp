// Kernels of the price overlays: Bollinger bands, Donchian channels, Chandelier exits, the
// Ichimoku cloud and Keltner channels.
#include <algorithm>
#include <cmath>

#include "charts/series/overlays/kernels/ovlkernels.h"

namespace osc {

namespace {

int AtLeastOne(int period) { return period < 1 ? 1 : period; }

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

}  // namespace

BollingerOut Bollinger(const Bars& bars, int period, double k) {
  const std::size_t n = bars.size();
  BollingerOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  WindowStats window(WindowCap(AtLeastOne(period), n));
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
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

DonchianOut Donchian(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  DonchianOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  const int cap = WindowCap(AtLeastOne(period), n);
  WindowExtreme hi(WindowExtreme::kHighest, cap), lo(WindowExtreme::kLowest, cap);
  for (std::size_t i = 0; i < n; ++i) {
    const double h = bars.High(i), l = bars.Low(i);
    if (!Present(h) || !Present(l)) continue;
    hi.Push(h);
    lo.Push(l);
    out.upper[i] = hi.Value();
    out.lower[i] = lo.Value();
    out.mean[i] = Store((out.upper[i] + out.lower[i]) / 2.0);
  }
  return out;
}

ChandelierOut Chandelier(const Bars& bars, const ChandelierParams& p) {
  const std::size_t n = bars.size();
  ChandelierOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  for (std::size_t i = 0; i < n; ++i)
    out.tr[i] = RangeWithGap(bars.High(i), bars.Low(i), i > 0 ? bars.Close(i - 1) : kMissing);
  // One exit: its own smoothing of the true range and the extreme of its window.
  auto exitOf = [&](int period, double mult, bool longExit, Column& exit) {
    const int len = AtLeastOne(period);
    const double lenD = len;
    WindowExtreme ext(longExit ? WindowExtreme::kHighest : WindowExtreme::kLowest, WindowCap(len, n));
    double atr = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      atr = i == 0 ? out.tr[i] : ((lenD - 1.0) * atr + out.tr[i]) / lenD;
      out.atr[i] = Store(atr);
      ext.Push(longExit ? bars.High(i) : bars.Low(i));
      const double e = ext.Value();
      if (Present(e)) exit[i] = Store(longExit ? e - mult * atr : e + mult * atr);
    }
  };
  if (p.lines & 2) exitOf(p.periodsShort, p.multShort, false, out.exitShort);
  if (p.lines & 1) exitOf(p.periodsLong, p.multLong, true, out.exitLong);
  return out;
}

IchimokuOut Ichimoku(const Bars& bars, const IchimokuParams& p) {
  const std::size_t n = bars.size();
  IchimokuOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  struct Mid {
    WindowExtreme hi, lo;
    Mid(int period, std::size_t bars)
        : hi(WindowExtreme::kHighest, WindowCap(AtLeastOne(period), bars)),
          lo(WindowExtreme::kLowest, WindowCap(AtLeastOne(period), bars)) {}
    double Push(double h, double l) {
      hi.Push(h);
      lo.Push(l);
      return Midpoint(hi.Value(), lo.Value());
    }
  };
  Mid tenkan(p.tenkan, n), kijun(p.kijun, n), senkou(p.senkou, n);
  // The last `chikou` counted bars: when full, its oldest takes the newest close.
  Ring<std::size_t> lag(static_cast<std::size_t>(WindowCap(AtLeastOne(p.chikou), n)));
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    const double h = bars.High(i), l = bars.Low(i);
    const double t = tenkan.Push(h, l), k = kijun.Push(h, l);
    out.tenkan[i] = t;
    out.kijun[i] = k;
    if (lag.full()) lag.pop_front();
    lag.push_back(i);
    if (lag.size() == static_cast<std::size_t>(AtLeastOne(p.chikou))) out.chikou[lag.front()] = c;
    if (Present(t) && Present(k)) out.senkouA[i] = Store((t + k) / 2.0);
    out.senkouB[i] = senkou.Push(h, l);
  }
  return out;
}

KeltnerOut Keltner(const Bars& bars, const KeltnerParams& p) {
  const std::size_t n = bars.size();
  KeltnerOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  const int len = AtLeastOne(p.emaPeriod);
  const double a = 2.0 / (len + 1.0), m = AtLeastOne(p.atrPeriod);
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
