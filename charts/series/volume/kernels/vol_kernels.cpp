// Kernels of the volume oscillators: OBV, Chaikin oscillator, Chaikin money flow, Elder force
// index, money flow index and the percentage volume oscillator.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "charts/series/volume/kernels/volkernels.h"

namespace osc {

namespace {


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
  const std::size_t nv = std::min(bars.volume.size(), n);
  const double* close = bars.close.data();
  const double* vol = bars.volume.data();
  double* obvOut = out.obv.data();
  double* calcOut = out.calc.data();
  std::size_t i = 0;
  double obv = 0.0, prevClose = 0.0;
  // A missing volume is the most negative number: "0 or more" leaves it out.
  auto taken = [&](std::size_t k, double& v) {
    v = k < nv ? vol[k] : kMissing;
    return Counted(close[k]) && v >= 0.0 && v <= DBL_MAX;
  };
  double v = 0.0;
  for (; i < n; ++i) {
    if (!taken(i, v)) continue;
    obvOut[i] = 0.0;  // the first taken bar: 0, and no calculation value
    prevClose = close[i];
    ++i;
    break;
  }
  for (; i < n; ++i) {
    if (!taken(i, v)) continue;
    const double c = close[i];
    // Up adds the volume, down subtracts it, unchanged keeps: without a branch on the close.
    obv += (static_cast<double>(c > prevClose) - static_cast<double>(c < prevClose)) * v;
    obvOut[i] = calcOut[i] = Store(obv);
    prevClose = c;
  }
  return out;
}

namespace {

struct Hlcv {
  const double *high, *low, *close, *volume;
};

// Chaikin's bars from `from` on when every bar has all four values and both windows are full
// (from >= the larger window): the values leaving the windows are the line's own, f and w bars
// back. A function of its own so that the running values stay in registers.
[[gnu::noinline]] void ChaikinSteady(Hlcv in, std::size_t from, std::size_t n, std::size_t f, std::size_t w,
                                     std::size_t rebuildEvery, std::size_t sinceRebuild, double ad, double sumF,
                                     double sumW, double* adOut, double* oscOut) {
  const std::size_t cap = std::max(f, w);
  const double perF = 1.0 / static_cast<double>(f), perW = 1.0 / static_cast<double>(w);
  for (std::size_t i = from; i < n; ++i) {
    const double next = ad + Multiplier(in.high[i], in.low[i], in.close[i]) * in.volume[i];
    if (std::fabs(next) <= DBL_MAX) [[likely]]
      ad = next;
    else
      ad = kMissing;
    adOut[i] = ad;
    sumF += ad - adOut[i - f];
    sumW += ad - adOut[i - w];
    if (++sinceRebuild >= rebuildEvery) {
      sinceRebuild = 0;
      sumF = sumW = 0.0;
      // Newest first, as the ring is read.
      for (std::size_t j = 1; j <= cap; ++j) {
        const double v = adOut[i + 1 - j];
        if (j <= w) sumW += v;
        if (j <= f) sumF += v;
      }
    }
    oscOut[i] = Store(sumW * perW - sumF * perF);
  }
}

}  // namespace

ChaikinOut Chaikin(const Bars& bars, int fast, int slow) {
  const std::size_t n = bars.size();
  ChaikinOut out;
  const std::size_t f = static_cast<std::size_t>(WindowCap(AtLeastOne(fast), n));
  const std::size_t w = static_cast<std::size_t>(WindowCap(AtLeastOne(slow), n));
  // One ring of the line's last values serves both windows; each keeps its running sum, taken
  // afresh from the ring every few hundred values so that rounding cannot drift.
  const std::size_t cap = std::max(f, w);
  std::vector<double> ring(cap, 0.0);
  std::size_t count = 0, pos = 0, leaveF = cap - f, leaveW = cap - w, sinceRebuild = 0;
  double ad = 0.0, sumF = 0.0, sumW = 0.0;
  const double perF = 1.0 / static_cast<double>(f), perW = 1.0 / static_cast<double>(w);
  const std::size_t rebuildEvery = std::max<std::size_t>(4 * cap, 256);
  const std::size_t nh = std::min(bars.high.size(), n), nl = std::min(bars.low.size(), n),
                    nv = std::min(bars.volume.size(), n);
  // Every bar with all four values (the usual case): past the first full window the line's
  // values leaving the windows are read back from the line itself, without the ring and the
  // tests of each bar (same values, same order of operations). Every value is then written, so
  // the columns need no fill.
  const bool all = nh == n && nl == n && nv == n && AllPresent(bars.high.data(), n) &&
                   AllPresent(bars.low.data(), n) && AllPresent(bars.close.data(), n) &&
                   AllPresent(bars.volume.data(), n);
  if (all) {
    out = {ColumnPool::TakeSized(n), ColumnPool::TakeSized(n)};
    if (n > 0) out.chaikin[0] = kMissing;  // the first bar has no oscillator
  } else {
    out = {FilledColumn(n, 0.0), MissingColumn(n)};
  }
  double* adOut = out.ad.data();
  double* oscOut = out.chaikin.data();
  const std::size_t split = all ? std::min(n, cap) : n;
  for (std::size_t i = 0; i < split; ++i) {
    const double h = i < nh ? bars.high[i] : kMissing, l = i < nl ? bars.low[i] : kMissing, c = bars.close[i],
                 v = i < nv ? bars.volume[i] : kMissing;
    if (!(Present(h) & Present(l) & Present(c) & Present(v))) continue;
    // Store() by a branch that is never taken in practice: as a select it would stand in the
    // line's chain from one bar to the next.
    const double next = ad + Multiplier(h, l, c) * v;
    if (std::fabs(next) <= DBL_MAX) [[likely]]
      ad = next;
    else
      ad = kMissing;
    adOut[i] = ad;
    // The values leaving each window, f and w places back (0 while the window fills: the ring
    // starts at 0).
    sumF += ad - ring[leaveF];
    sumW += ad - ring[leaveW];
    ring[pos] = ad;
    pos = pos + 1 == cap ? 0 : pos + 1;
    leaveF = leaveF + 1 == cap ? 0 : leaveF + 1;
    leaveW = leaveW + 1 == cap ? 0 : leaveW + 1;
    ++count;
    if (++sinceRebuild >= rebuildEvery && count >= cap) {
      sinceRebuild = 0;
      sumF = sumW = 0.0;
      // Newest first, back from the place before pos.
      std::size_t k = pos;
      for (std::size_t j = 1; j <= cap; ++j) {
        k = k == 0 ? cap - 1 : k - 1;
        if (j <= w) sumW += ring[k];
        if (j <= f) sumF += ring[k];
      }
    }
    if (count < 2) continue;
    // Full windows by a product; while either fills, both by the same division, so that windows
    // holding the same values give exactly 0.
    const bool full = count >= cap;
    const double meanF = full ? sumF * perF : sumF / static_cast<double>(std::min(count, f));
    const double meanW = full ? sumW * perW : sumW / static_cast<double>(std::min(count, w));
    oscOut[i] = Store(meanW - meanF);
  }
  if (split < n)
    ChaikinSteady({bars.high.data(), bars.low.data(), bars.close.data(), bars.volume.data()}, split, n, f, w,
                  rebuildEvery, sinceRebuild, ad, sumF, sumW, adOut, oscOut);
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
  MfiOut out;
  for (Column* c : {&out.typical, &out.positive, &out.negative, &out.mfi}) *c = ColumnPool::Take(n);
  const std::size_t cap = static_cast<std::size_t>(WindowCap(AtLeastOne(period), n));
  // The flows of the last `cap` usable bars and their running sums (taken afresh once per
  // window length, so that a stretch without flow sums to 0 again).
  std::vector<double> pos(cap, 0.0), neg(cap, 0.0);
  std::size_t count = 0, at = 0, sinceRebuild = 0;
  double sp = 0.0, sq = 0.0, prevTypical = 0.0;
  const std::size_t nh = std::min(bars.high.size(), n), nl = std::min(bars.low.size(), n),
                    nv = std::min(bars.volume.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    const double h = i < nh ? bars.high[i] : kMissing, l = i < nl ? bars.low[i] : kMissing, c = bars.close[i],
                 v = i < nv ? bars.volume[i] : kMissing;
    if (!(Counted(h) & Counted(l) & Counted(c) & Counted(v))) {
      for (Column* col : {&out.typical, &out.positive, &out.negative, &out.mfi}) col->push_back(kMissing);
      continue;
    }
    const double t = (h + l + c) / 3.0;
    const double raw = count > 0 ? t * v : 0.0;
    const double p = t > prevTypical ? raw : 0.0, q = t < prevTypical ? raw : 0.0;
    prevTypical = t;
    if (count >= cap) {
      sp -= pos[at];
      sq -= neg[at];
    }
    pos[at] = p;
    neg[at] = q;
    at = at + 1 == cap ? 0 : at + 1;
    ++count;
    sp += p;
    sq += q;
    if (++sinceRebuild >= cap && count >= cap) {
      sinceRebuild = 0;
      sp = sq = 0.0;
      for (std::size_t k = 0; k < cap; ++k) sp += pos[k], sq += neg[k];
    }
    out.typical.push_back(t);
    out.positive.push_back(Store(p));
    out.negative.push_back(Store(q));
    // No flow at all in the window: no share of it exists.
    if (sp <= 0.001 && sq <= 0.001) {
      out.mfi.push_back(kMissing);
      continue;
    }
    const double ratio = sq > 0.001 ? sp / sq : 1000000.0;
    out.mfi.push_back(Store(100.0 - 100.0 / (ratio + 1.0)));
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
