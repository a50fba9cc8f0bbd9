// Kernels of the volume oscillators: OBV, Chaikin oscillator, Chaikin money flow, Elder force
// index, money flow index and the percentage volume oscillator.
#include <algorithm>
#include <array>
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

// Bars this far inside the range give finite multipliers, flows, typical prices and sums: a
// block of such values needs neither tests of each bar nor Store().
constexpr double kTameValue = 1e100;

// Whether every value of the K columns over [from, to) is above `above` and at most `atMost`.
// The columns in one pass, two bars a step: the smallest and largest value so far, and whether any
// was NaN (which the minimum and maximum may pass by), each a chain of one instruction a step.
template <std::size_t K>
bool BlockWithin(const std::array<const double*, K>& cols, std::size_t from, std::size_t to, double above,
                 double atMost) {
  double lo = DBL_MAX, hi = -DBL_MAX;
  bool nan = false;
  std::size_t i = from;
#if defined(__SSE2__)
  __m128d mn = _mm_set1_pd(DBL_MAX), mx = _mm_set1_pd(-DBL_MAX), un = _mm_setzero_pd();
  for (; i + 2 <= to; i += 2) {
    __m128d x[K];
    for (std::size_t k = 0; k < K; ++k) x[k] = _mm_loadu_pd(cols[k] + i);
    __m128d smallest = x[0], largest = x[0], odd = _mm_cmpunord_pd(x[0], x[K > 1 ? 1 : 0]);
    for (std::size_t k = 1; k < K; ++k) smallest = _mm_min_pd(smallest, x[k]), largest = _mm_max_pd(largest, x[k]);
    for (std::size_t k = 2; k < K; k += 2) odd = _mm_or_pd(odd, _mm_cmpunord_pd(x[k], x[k + 1 < K ? k + 1 : k]));
    mn = _mm_min_pd(mn, smallest);
    mx = _mm_max_pd(mx, largest);
    un = _mm_or_pd(un, odd);
  }
  mn = _mm_min_sd(mn, _mm_unpackhi_pd(mn, mn));
  mx = _mm_max_sd(mx, _mm_unpackhi_pd(mx, mx));
  lo = _mm_cvtsd_f64(mn), hi = _mm_cvtsd_f64(mx), nan = _mm_movemask_pd(un) != 0;
#endif
  for (; i < to; ++i)
    for (const double* c : cols) lo = std::min(lo, c[i]), hi = std::max(hi, c[i]), nan |= c[i] != c[i];
  return !nan && lo > above && hi <= atMost;
}

// Whether every value of the four columns over [from, to) lies within kTameValue either way (a
// missing value, NaN and infinity do not): by the sum of their squares, which no value past the
// bound can keep below its square and no NaN passes, two values to three instructions.
bool TameMagnitudes(Hlcv in, std::size_t from, std::size_t to) {
  double sum = 0.0;
  std::size_t i = from;
#if defined(__SSE2__)
  __m128d acc = _mm_setzero_pd();
  for (; i + 2 <= to; i += 2) {
    const __m128d h = _mm_loadu_pd(in.high + i), l = _mm_loadu_pd(in.low + i), c = _mm_loadu_pd(in.close + i),
                  v = _mm_loadu_pd(in.volume + i);
    acc = _mm_add_pd(acc, _mm_add_pd(_mm_add_pd(_mm_mul_pd(h, h), _mm_mul_pd(l, l)),
                                     _mm_add_pd(_mm_mul_pd(c, c), _mm_mul_pd(v, v))));
  }
  sum = _mm_cvtsd_f64(_mm_add_sd(acc, _mm_unpackhi_pd(acc, acc)));
#endif
  for (; i < to; ++i) sum += in.high[i] * in.high[i] + in.low[i] * in.low[i] + in.close[i] * in.close[i] + in.volume[i] * in.volume[i];
  return sum <= kTameValue * kTameValue;
}

// Whether bars [from, to) all have four values above `above` and at most kTameValue.
bool TameBlock(Hlcv in, std::size_t from, std::size_t to, std::size_t nh, std::size_t nl, std::size_t nv,
               double above) {
  return to <= nh && to <= nl && to <= nv &&
         BlockWithin<4>({in.high, in.low, in.close, in.volume}, from, to, above, kTameValue);
}

// Chaikin's running state: the line's values of the usable bars in order, after `cap` zeros (what
// a filling window lets go), and the line and both windows' running sums, taken afresh from the
// values every few hundred bars so that rounding cannot drift. The values leaving the windows
// are f and w places back. The history keeps room for a block: when it runs out the last `cap`
// values move to its front. `wild`: the line once went past kTameLine, after which every bar is
// tested.
struct ChaikinState {
  ChaikinState(std::size_t fast, std::size_t slow)
      : f(fast), w(slow), cap(std::max(f, w)), rebuildEvery(std::max<std::size_t>(4 * cap, 256)),
        perF(1.0 / static_cast<double>(f)), perW(1.0 / static_cast<double>(w)), line(2 * cap + kBlock, 0.0), top(cap) {}
  std::size_t f, w, cap, rebuildEvery, untilRebuild = rebuildEvery, count = 0;
  double perF, perW, ad = 0.0, sumF = 0.0, sumW = 0.0;
  bool wild = false;
  std::vector<double> line;
  std::size_t top;  // values in `line`

  // Room for the values of one more block.
  void MakeRoom() {
    if (top + kBlock <= line.size()) return;
    std::copy(line.begin() + static_cast<std::ptrdiff_t>(top - cap), line.begin() + static_cast<std::ptrdiff_t>(top),
              line.begin());
    top = cap;
  }
  // After each `rebuildEvery` usable bars: the sums afresh, newest value first.
  void CountDown() {
    if (--untilRebuild != 0) return;
    untilRebuild = rebuildEvery;
    sumF = sumW = 0.0;
    for (std::size_t j = 1; j <= cap; ++j) {
      const double x = line[top - j];
      if (j <= w) sumW += x;
      if (j <= f) sumF += x;
    }
  }
};
constexpr double kTameLine = 1e250;

// Any bars [from, to), each tested.
void ChaikinTested(Hlcv in, std::size_t from, std::size_t to, std::size_t nh, std::size_t nl, std::size_t nv,
                   ChaikinState& st, double* adOut, double* oscOut) {
  for (std::size_t i = from; i < to; ++i) {
    const double h = i < nh ? in.high[i] : kMissing, l = i < nl ? in.low[i] : kMissing, c = in.close[i],
                 v = i < nv ? in.volume[i] : kMissing;
    if (!(Present(h) & Present(l) & Present(c) & Present(v))) {
      adOut[i] = 0.0;
      oscOut[i] = kMissing;
      continue;
    }
    const double next = st.ad + Multiplier(h, l, c) * v;
    // Store() by a branch that is never taken in practice: as a select it would stand in the
    // line's chain from one bar to the next.
    if (std::fabs(next) <= DBL_MAX) [[likely]]
      st.ad = next;
    else
      st.ad = kMissing;
    st.wild |= !(std::fabs(st.ad) <= kTameLine);
    adOut[i] = st.ad;
    st.sumF += st.ad - st.line[st.top - st.f];
    st.sumW += st.ad - st.line[st.top - st.w];
    st.line[st.top++] = st.ad;
    ++st.count;
    st.CountDown();
    if (st.count < 2) {
      oscOut[i] = kMissing;
      continue;
    }
    // Full windows by a product; while either fills, both by the same division, so that windows
    // holding the same values give exactly 0.
    const bool full = st.count >= st.cap;
    const double meanF = full ? st.sumF * st.perF : st.sumF / static_cast<double>(std::min(st.count, st.f));
    const double meanW = full ? st.sumW * st.perW : st.sumW / static_cast<double>(std::min(st.count, st.w));
    oscOut[i] = Store(meanW - meanF);
  }
}

// Bars [from, to) whose values are all tame, past full windows, the line never wild: nothing
// can overflow, so no test and no Store(). Every bar is usable, so bar i's value goes to the
// history at a fixed offset from i and the leaving ones come from fixed offsets before it. Both
// windows' sums side by side in one register (same operations in each lane as one at a time).
// No rebuild falls inside [from, to).
[[gnu::noinline]] void ChaikinTame(Hlcv in, std::size_t from, std::size_t to, ChaikinState& st,
                                   double* __restrict adOut, double* __restrict oscOut) {
  double* __restrict hist = st.line.data() + st.top - from;
  const double* leaveF = hist - st.f;
  const double* leaveW = hist - st.w;
  double ad = st.ad;
#if defined(__SSE2__)
  __m128d sums = _mm_set_pd(st.sumW, st.sumF);
  const __m128d per = _mm_set_pd(st.perW, st.perF);
  for (std::size_t i = from; i < to; ++i) {
    ad += Multiplier(in.high[i], in.low[i], in.close[i]) * in.volume[i];
    adOut[i] = ad;
    hist[i] = ad;
    const __m128d leaving = _mm_loadh_pd(_mm_load_sd(leaveF + i), leaveW + i);
    sums = _mm_add_pd(sums, _mm_sub_pd(_mm_set1_pd(ad), leaving));
    const __m128d means = _mm_mul_pd(sums, per);
    oscOut[i] = _mm_cvtsd_f64(_mm_unpackhi_pd(means, means)) - _mm_cvtsd_f64(means);
  }
  st.sumF = _mm_cvtsd_f64(sums), st.sumW = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
#else
  double sumF = st.sumF, sumW = st.sumW;
  for (std::size_t i = from; i < to; ++i) {
    ad += Multiplier(in.high[i], in.low[i], in.close[i]) * in.volume[i];
    adOut[i] = ad;
    hist[i] = ad;
    sumF += ad - leaveF[i];
    sumW += ad - leaveW[i];
    oscOut[i] = sumW * st.perW - sumF * st.perF;
  }
  st.sumF = sumF, st.sumW = sumW;
#endif
  st.ad = ad;
  st.top += to - from;
  st.count += to - from;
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
  double* adOut = out.ad.data();
  double* oscOut = out.chaikin.data();
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t to = std::min(n, from + kBlock);
    st.MakeRoom();
    if (st.count < std::max<std::size_t>(st.cap, 1) || st.wild || to > std::min({nh, nl, nv}) ||
        !TameMagnitudes(in, from, to)) {
      ChaikinTested(in, from, to, nh, nl, nv, st, adOut, oscOut);
      continue;
    }
    // The block in two parts when the sums are taken afresh inside it (at most once: that comes
    // every 256 bars or more).
    const std::size_t len = to - from;
    if (st.untilRebuild > len) {
      ChaikinTame(in, from, to, st, adOut, oscOut);
      st.untilRebuild -= len;
      continue;
    }
    const std::size_t mid = from + st.untilRebuild;
    ChaikinTame(in, from, mid, st, adOut, oscOut);
    st.untilRebuild = 1;
    st.CountDown();
    oscOut[mid - 1] = st.sumW * st.perW - st.sumF * st.perF;  // the rebuild's bar, by the fresh sums
    ChaikinTame(in, mid, to, st, adOut, oscOut);
    st.untilRebuild -= to - mid;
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
    out.typ[i] = kChecked ? Store(t) : t;  // three prices near the largest double overflow their sum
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

namespace {

// Volumes this far inside the range keep both averages, the PVO, its signal and the histogram
// finite: a block of them needs no Store().
constexpr double kTameLeast = 1e-100;

struct PvoState {
  explicit PvoState(const PvoParams& p)
      : low(AtLeastOne(p.low)), high(AtLeastOne(p.high)), aL(2.0 / (low + 1.0)), aH(2.0 / (high + 1.0)),
        aS(2.0 / (AtLeastOne(p.signal) + 1.0)) {}
  long low, high;
  double aL, aH, aS;
  long count = 0;
  double fast = kMissing, slow = kMissing, signal = kMissing, sumL = 0.0, sumH = 0.0;
};

struct PvoCols {
  double *fast, *slow, *pvo, *signal, *hist;
};

// One average's step on the count-th counted volume: summed before its period's bar, seeded
// there by the mean, smoothed by `a` after it.
void AverageStep(long count, long period, double a, double v, double& sum, double& avg) {
  if (count < period)
    sum += v;
  else if (count == period)
    avg = (sum + v) / static_cast<double>(period);
  else
    avg = a * v + (1.0 - a) * avg;
}

// Any bars [from, to), each tested.
void PvoTested(const double* vol, std::size_t nv, std::size_t from, std::size_t to, PvoState& st, PvoCols out) {
  for (std::size_t i = from; i < to; ++i) {
    const double v = i < nv ? vol[i] : kMissing;
    double fast = kMissing, slow = kMissing, pvo = kMissing, signal = kMissing, hist = kMissing;
    if (Counted(v)) {
      const long count = ++st.count;
      AverageStep(count, st.low, st.aL, v, st.sumL, st.fast);
      AverageStep(count, st.high, st.aH, v, st.sumH, st.slow);
      fast = Store(st.fast);
      slow = Store(st.slow);
      if (count >= st.high && Present(st.fast)) {
        const double x = Store((st.fast - st.slow) / st.slow * 100.0);
        if (Present(x)) {
          // Seeded by the first PVO (the slow average's bar, or the fast one's when that comes later).
          st.signal = Present(st.signal) ? (1.0 - st.aS) * st.signal + st.aS * x : x;
          pvo = x;
          signal = Store(st.signal);
          hist = Difference(pvo, signal);
        }
      }
    }
    out.fast[i] = fast, out.slow[i] = slow, out.pvo[i] = pvo, out.signal[i] = signal, out.hist[i] = hist;
  }
}

// Bars [from, to) whose volumes are all within [kTameLeast, kTameValue], both averages past their
// seeds and the signal seeded, from finite values: nothing can overflow, so no test and no
// Store(). Both averages side by side in one register (same operations in each lane).
[[gnu::noinline]] void PvoTame(const double* __restrict vol, std::size_t from, std::size_t to, PvoState& st,
                               PvoCols out) {
  double signal = st.signal;
  const double aS = st.aS, keepS = 1.0 - st.aS;
#if defined(__SSE2__)
  __m128d avg = _mm_set_pd(st.slow, st.fast);
  const __m128d a = _mm_set_pd(st.aH, st.aL), keep = _mm_set_pd(1.0 - st.aH, 1.0 - st.aL);
  for (std::size_t i = from; i < to; ++i) {
    avg = _mm_add_pd(_mm_mul_pd(a, _mm_set1_pd(vol[i])), _mm_mul_pd(keep, avg));
    _mm_store_sd(out.fast + i, avg);
    _mm_storeh_pd(out.slow + i, avg);
    const double fast = _mm_cvtsd_f64(avg), slow = _mm_cvtsd_f64(_mm_unpackhi_pd(avg, avg));
    const double pvo = (fast - slow) / slow * 100.0;
    signal = keepS * signal + aS * pvo;
    out.pvo[i] = pvo, out.signal[i] = signal, out.hist[i] = pvo - signal;
  }
  st.fast = _mm_cvtsd_f64(avg), st.slow = _mm_cvtsd_f64(_mm_unpackhi_pd(avg, avg));
#else
  double fast = st.fast, slow = st.slow;
  const double aL = st.aL, aH = st.aH, keepL = 1.0 - st.aL, keepH = 1.0 - st.aH;
  for (std::size_t i = from; i < to; ++i) {
    fast = aL * vol[i] + keepL * fast;
    slow = aH * vol[i] + keepH * slow;
    const double pvo = (fast - slow) / slow * 100.0;
    signal = keepS * signal + aS * pvo;
    out.fast[i] = fast, out.slow[i] = slow, out.pvo[i] = pvo, out.signal[i] = signal, out.hist[i] = pvo - signal;
  }
  st.fast = fast, st.slow = slow;
#endif
  st.signal = signal;
  st.count += static_cast<long>(to - from);
}

}  // namespace

PvoOut Pvo(const Bars& bars, const PvoParams& p) {
  const std::size_t n = bars.size();
  PvoOut out{ColumnPool::TakeSized(n), ColumnPool::TakeSized(n), ColumnPool::TakeSized(n), ColumnPool::TakeSized(n),
             ColumnPool::TakeSized(n)};
  PvoState st(p);
  const PvoCols cols{out.fast.data(), out.slow.data(), out.pvo.data(), out.signal.data(), out.hist.data()};
  const double* vol = bars.volume.data();
  const std::size_t nv = std::min(bars.volume.size(), n);
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t to = std::min(n, from + kBlock);
    // Past both seeds with every value so far finite: the running values stay tame.
    const bool steady = st.count >= std::max(st.low, st.high) && std::fabs(st.fast) <= kTameValue &&
                        std::fabs(st.slow) <= kTameValue && std::fabs(st.signal) <= kTameValue;
    if (steady && to <= nv && BlockWithin<1>({vol}, from, to, kTameLeast, kTameValue))
      PvoTame(vol, from, to, st, cols);
    else
      PvoTested(vol, nv, from, to, st, cols);
  }
  return out;
}

}  // namespace osc
