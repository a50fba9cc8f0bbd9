// Kernels of the volume oscillators: OBV, Chaikin oscillator, Chaikin money flow, Elder force
// index, money flow index and the percentage volume oscillator.
#include <algorithm>
#include <bit>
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

// Kernels go over a unit in blocks of this many bars; one pass over a block's values tells
// whether its loop may skip the tests of each bar.
constexpr std::size_t kBlock = 128;

// Every value of v[0, len) above `above` and at most `atMost`, for a range well inside the
// doubles. Minimum, maximum and a sum (NaN shows there, where the minimum and maximum may pass
// it by): three instructions to two values, with the values read once from memory.
bool BlockWithin(const double* v, std::size_t len, double above, double atMost) {
  double lo = DBL_MAX, hi = -DBL_MAX, sum = 0.0;
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128d mn = _mm_set1_pd(DBL_MAX), mx = _mm_set1_pd(-DBL_MAX), sm = _mm_setzero_pd();
  for (; i + 2 <= len; i += 2) {
    const __m128d x = _mm_loadu_pd(v + i);
    mn = _mm_min_pd(mn, x);
    mx = _mm_max_pd(mx, x);
    sm = _mm_add_pd(sm, x);
  }
  mn = _mm_min_sd(mn, _mm_unpackhi_pd(mn, mn));
  mx = _mm_max_sd(mx, _mm_unpackhi_pd(mx, mx));
  sm = _mm_add_sd(sm, _mm_unpackhi_pd(sm, sm));
  lo = _mm_cvtsd_f64(mn), hi = _mm_cvtsd_f64(mx), sum = _mm_cvtsd_f64(sm);
#endif
  for (; i < len; ++i) lo = std::min(lo, v[i]), hi = std::max(hi, v[i]), sum += v[i];
  return lo > above && hi <= atMost && sum == sum;
}

// Bars this far inside the range give finite multipliers, flows, typical prices and sums: a
// block of such values needs neither tests of each bar nor Store().
constexpr double kTameValue = 1e100;

// Whether bars [from, to) all have four values above `above` and at most kTameValue.
bool TameBlock(Hlcv in, std::size_t from, std::size_t to, std::size_t nh, std::size_t nl, std::size_t nv,
               double above) {
  const std::size_t len = to - from;
  return to <= nh && to <= nl && to <= nv && BlockWithin(in.close + from, len, above, kTameValue) &&
         BlockWithin(in.high + from, len, above, kTameValue) && BlockWithin(in.low + from, len, above, kTameValue) &&
         BlockWithin(in.volume + from, len, above, kTameValue);
}

// Chaikin's running state: the line's values of the usable bars in a ring as long as the next
// power of two at or above the larger window (the slot of a usable bar is its number; the
// values leaving the windows are f and w numbers back, 0 while a window fills), the line and both
// windows' running sums, taken afresh from the ring every few hundred values so that rounding
// cannot drift. `wild`: the line once went past kTameLine, after which every bar is tested.
struct ChaikinState {
  ChaikinState(std::size_t fast, std::size_t slow)
      : f(fast), w(slow), cap(std::max(f, w)), mask(std::bit_ceil(cap) - 1), rebuildEvery(std::max<std::size_t>(4 * cap, 256)),
        perF(1.0 / static_cast<double>(f)), perW(1.0 / static_cast<double>(w)), ring(mask + 1, 0.0) {}
  std::size_t f, w, cap, mask, rebuildEvery, count = 0, untilRebuild = rebuildEvery;
  double perF, perW, ad = 0.0, sumF = 0.0, sumW = 0.0;
  bool wild = false;
  std::vector<double> ring;
};
constexpr double kTameLine = 1e250;

// Bars [from, to). kChecked: any bar, tested; otherwise every bar's values are tame, the windows
// are full and the line has never been wild, so no value can overflow.
template <bool kChecked>
[[gnu::always_inline]] inline void ChaikinBars(Hlcv in, std::size_t from, std::size_t to, std::size_t nh,
                                               std::size_t nl, std::size_t nv, ChaikinState& st, double* __restrict adOut,
                                               double* __restrict oscOut) {
  const std::size_t f = st.f, w = st.w, cap = st.cap, mask = st.mask;
  const double perF = st.perF, perW = st.perW;
  double* __restrict ring = st.ring.data();
  std::size_t count = st.count, untilRebuild = st.untilRebuild;
  double ad = st.ad, sumF = st.sumF, sumW = st.sumW;
  bool wild = st.wild;
  for (std::size_t i = from; i < to; ++i) {
    double h, l, c = in.close[i], v;
    if constexpr (kChecked) {
      h = i < nh ? in.high[i] : kMissing, l = i < nl ? in.low[i] : kMissing, v = i < nv ? in.volume[i] : kMissing;
      if (!(Present(h) & Present(l) & Present(c) & Present(v))) {
        adOut[i] = 0.0;
        oscOut[i] = kMissing;
        continue;
      }
    } else {
      h = in.high[i], l = in.low[i], v = in.volume[i];
    }
    const double next = ad + Multiplier(h, l, c) * v;
    if constexpr (kChecked) {
      // Store() by a branch that is never taken in practice: as a select it would stand in the
      // line's chain from one bar to the next.
      if (std::fabs(next) <= DBL_MAX) [[likely]]
        ad = next;
      else
        ad = kMissing;
      wild |= !(std::fabs(ad) <= kTameLine);
    } else {
      ad = next;
    }
    adOut[i] = ad;
    sumF += ad - ring[(count - f) & mask];
    sumW += ad - ring[(count - w) & mask];
    ring[count & mask] = ad;
    ++count;
    if (--untilRebuild == 0) {
      untilRebuild = st.rebuildEvery;
      sumF = sumW = 0.0;
      // Newest first.
      for (std::size_t j = 1; j <= cap; ++j) {
        const double x = ring[(count - j) & mask];
        if (j <= w) sumW += x;
        if (j <= f) sumF += x;
      }
    }
    if constexpr (kChecked) {
      if (count < 2) {
        oscOut[i] = kMissing;
        continue;
      }
      // Full windows by a product; while either fills, both by the same division, so that
      // windows holding the same values give exactly 0.
      const bool full = count >= cap;
      const double meanF = full ? sumF * perF : sumF / static_cast<double>(std::min(count, f));
      const double meanW = full ? sumW * perW : sumW / static_cast<double>(std::min(count, w));
      oscOut[i] = Store(meanW - meanF);
    } else {
      oscOut[i] = sumW * perW - sumF * perF;
    }
  }
  st.count = count, st.untilRebuild = untilRebuild;
  st.ad = ad, st.sumF = sumF, st.sumW = sumW, st.wild = wild;
}

}  // namespace

ChaikinOut Chaikin(const Bars& bars, int fast, int slow) {
  const std::size_t n = bars.size();
  ChaikinOut out{ColumnPool::TakeSized(n), ColumnPool::TakeSized(n)};
  ChaikinState st(static_cast<std::size_t>(WindowCap(AtLeastOne(fast), n)),
                  static_cast<std::size_t>(WindowCap(AtLeastOne(slow), n)));
  const Hlcv in{bars.high.data(), bars.low.data(), bars.close.data(), bars.volume.data()};
  const std::size_t nh = std::min(bars.high.size(), n), nl = std::min(bars.low.size(), n),
                    nv = std::min(bars.volume.size(), n);
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t to = std::min(n, from + kBlock);
    if (st.count >= std::max<std::size_t>(st.cap, 1) && !st.wild && TameBlock(in, from, to, nh, nl, nv, -kTameValue))
      ChaikinBars<false>(in, from, to, nh, nl, nv, st, out.ad.data(), out.chaikin.data());
    else
      ChaikinBars<true>(in, from, to, nh, nl, nv, st, out.ad.data(), out.chaikin.data());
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

namespace {

// The index from its window's sums: none without any flow, P / Q taken as 1,000,000 when Q is
// next to nothing.
inline double MfiOf(double sp, double sq) {
  if (sp <= 0.001 && sq <= 0.001) return kMissing;
  const double ratio = sq > 0.001 ? sp / sq : 1000000.0;
  return Store(100.0 - 100.0 / (ratio + 1.0));
}

// The running state: the flows of the last `cap` usable bars in a ring as long as the next power
// of two (the slot of a usable bar is its number; the one leaving is `cap` numbers back, 0 while
// the window fills) and their sums, taken afresh from the ring after every `cap` usable bars so
// that a stretch without flow sums to 0 again.
struct MfiState {
  explicit MfiState(std::size_t c) : cap(c), mask(std::bit_ceil(c) - 1), pos(mask + 1, 0.0), neg(mask + 1, 0.0) {}
  std::size_t cap, mask, count = 0, untilRebuild = cap;
  std::vector<double> pos, neg;
  double sp = 0.0, sq = 0.0, prev = 0.0;
};

struct MfiCols {
  double *typ, *pos, *neg, *mfi;
};

// Bars [from, to) of a unit. kChecked: any bar (tested, the first usable one without flow);
// otherwise every bar has its four values within kTameValue and an earlier usable bar exists.
template <bool kChecked>
[[gnu::always_inline]] inline void MfiBars(Hlcv in, std::size_t from, std::size_t to, std::size_t nh, std::size_t nl,
                                           std::size_t nv, MfiState& st, MfiCols out) {
  const std::size_t cap = st.cap, mask = st.mask;
  double* __restrict rp = st.pos.data();
  double* __restrict rq = st.neg.data();
  std::size_t count = st.count, untilRebuild = st.untilRebuild;
  double sp = st.sp, sq = st.sq, prev = st.prev;
  for (std::size_t i = from; i < to; ++i) {
    double h, l, c = in.close[i], v;
    if constexpr (kChecked) {
      h = i < nh ? in.high[i] : kMissing, l = i < nl ? in.low[i] : kMissing, v = i < nv ? in.volume[i] : kMissing;
      if (!(Counted(h) & Counted(l) & Counted(c) & Counted(v))) {
        out.typ[i] = out.pos[i] = out.neg[i] = out.mfi[i] = kMissing;
        continue;
      }
    } else {
      h = in.high[i], l = in.low[i], v = in.volume[i];
    }
    const double t = (h + l + c) / 3.0;
    const double raw = !kChecked || count > 0 ? t * v : 0.0;
    const double p = t > prev ? raw : 0.0, q = t < prev ? raw : 0.0;
    prev = t;
    const std::size_t leave = (count - cap) & mask;
    sp -= rp[leave];
    sq -= rq[leave];
    rp[count & mask] = p;
    rq[count & mask] = q;
    ++count;
    sp += p;
    sq += q;
    if (--untilRebuild == 0) {
      untilRebuild = cap;
      sp = sq = 0.0;
      for (std::size_t k = count - cap; k < count; ++k) sp += rp[k & mask], sq += rq[k & mask];
    }
    out.typ[i] = t;
    out.pos[i] = kChecked ? Store(p) : p;
    out.neg[i] = kChecked ? Store(q) : q;
    out.mfi[i] = MfiOf(sp, sq);
  }
  st.count = count, st.untilRebuild = untilRebuild;
  st.sp = sp, st.sq = sq, st.prev = prev;
}

}  // namespace

MfiOut Mfi(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  MfiOut out;
  for (Column* c : {&out.typical, &out.positive, &out.negative, &out.mfi}) *c = ColumnPool::TakeSized(n);
  MfiState st(static_cast<std::size_t>(WindowCap(AtLeastOne(period), n)));
  const Hlcv in{bars.high.data(), bars.low.data(), bars.close.data(), bars.volume.data()};
  const std::size_t nh = std::min(bars.high.size(), n), nl = std::min(bars.low.size(), n),
                    nv = std::min(bars.volume.size(), n);
  const MfiCols cols{out.typical.data(), out.positive.data(), out.negative.data(), out.mfi.data()};
  // Block by block: one pass over a block's values tells whether any bar needs its tests.
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t to = std::min(n, from + kBlock);
    const bool tame = st.count > 0 && TameBlock(in, from, to, nh, nl, nv, 0.0);
    if (tame)
      MfiBars<false>(in, from, to, nh, nl, nv, st, cols);
    else
      MfiBars<true>(in, from, to, nh, nl, nv, st, cols);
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
