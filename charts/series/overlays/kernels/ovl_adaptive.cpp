// Kernels of the adaptive and trend overlays: Kaufman's and the MESA adaptive averages, the
// parabolic SAR, the TD moving averages and ZigZag.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "charts/series/overlays/kernels/ovlkernels.h"

namespace osc {

namespace {

bool HasRange(double high, double low) { return Present(high) && Present(low); }

}  // namespace

// ---- KAMA ----------------------------------------------------------------------------------------

namespace {

struct KamaState {
  double volatility, kama;
  // How many of the newest steps are 0 (equal closes): the window is flat once its len steps
  // all are, told by the count rather than by a sum of steps that rounding may leave a hair
  // above 0.
  std::size_t still;
};

// The average's step, kama + sc (c - kama), as (1 - sc) kama + sc c: the chain from one bar to
// the next is then a product and a sum rather than a difference, a product and a sum, which
// bounds the whole kernel. The two forms differ by rounding only.
inline double KamaStep(double kama, double sc, double c) { return (1.0 - sc) * kama + sc * c; }

// Closes from..to (counts taken, past the first full window), without the tests of the bars
// one by one: whether every close was finite (and not the missing value) is found on the way,
// beside the chains, where a pass of its own would read them all once more; false means the
// caller takes the bars again. erOut[k], kamaOut[k]: the bar of close k; kEr, kKama: which
// columns are stored.
// The smoothing constants (the window's sum, a division) do not depend on the average, whose
// chain from one bar to the next bounds the kernel: they are worked out a block ahead, in the
// same loop as the average over the block before, so that the two run side by side rather than
// the average waiting on the division of its own bar. A function of its own so that the
// running values stay in registers.
template <bool kEr, bool kKama>
[[gnu::always_inline]] inline bool KamaSteadyIn(const double* cl, std::size_t from, std::size_t to, std::size_t len,
                                                double span, double slow, KamaState& s, double* erOut,
                                                double* kamaOut) {
  double volatility = s.volatility, kama = s.kama;
  std::size_t still = s.still;
  // The closes' magnitudes summed: the sum stays below DBL_MAX only if every close is finite and
  // not the missing value (a NaN or a term at DBL_MAX carries through), with one addition a bar
  // where a test would take three. A sum that overflows on sound closes only sends the caller
  // back to the bars one by one.
  double magnitudes = 0.0;
  // The smoothing constant of close k.
  auto rate = [&](std::size_t k) {
    const double* at = cl + k;
    const double c = at[0];
    magnitudes += std::fabs(c);
    const double in = std::fabs(c - at[-1]);
    volatility += in;
    volatility -= std::fabs(*(at - len) - *(at - len - 1));  // at[-len] would wrap the unsigned offset
    // A bar that moves cannot end a flat window, and most bars move: the count of still steps
    // is kept on the others only (the one before a still step tells whether the run goes on).
    bool flat = false;
    if (in == 0.0) [[unlikely]] {
      still = at[-1] - at[-2] == 0.0 ? still + 1 : 1;
      flat = still >= len;
      if (flat) volatility = 0.0;
    }
    // (std::min as Smaller does, 1 unless the ratio is below it, NaN included, without the
    // zero-extension Smaller's intrinsic leaves in the chain.)
    const double er = flat ? 1.0 : std::min(1.0, std::fabs(c - *(at - len)) / volatility);
    if constexpr (kEr) erOut[k] = er;
    return (er * span + slow) * (er * span + slow);
  };
  auto average = [&](std::size_t k, double sc) {
    kama = KamaStep(kama, sc, cl[k]);
    if constexpr (kKama) kamaOut[k] = kama;
  };
  constexpr std::size_t kAhead = 128;
  double ahead[2][kAhead];
  // Block [k, k + m) has its constants in ahead[at]; the next block's are made beside its average.
  std::size_t k = from, m = std::min(kAhead, to - from), at = 0;
  for (std::size_t j = 0; j < m; ++j) ahead[at][j] = rate(k + j);
  while (m > 0) {
    const std::size_t next = k + m, mNext = std::min(kAhead, to - next);
    const double* sc = ahead[at];
    double* scNext = ahead[at ^ 1];
    for (std::size_t j = 0; j < mNext; ++j) {  // mNext <= m: only the last block is short
      scNext[j] = rate(next + j);
      average(k + j, sc[j]);
    }
    for (std::size_t j = mNext; j < m; ++j) average(k + j, sc[j]);
    k = next, m = mNext, at ^= 1;
  }
  if (cl[to - 1] - cl[to - 2] != 0.0) still = 0;
  s = {volatility, kama, still};
  return magnitudes < DBL_MAX;
}

// Built for the wider vector units as well: their three-operand forms spare the register copies
// that are a good share of this loop's instructions (the same operations, so the same values).
// Calls go through the clones' resolver, so they are never inlined; clang refuses noinline here.
#if defined(VANTELO_NO_TARGET_CLONES)
#define KAMA_CLONES noinline
#else
#define KAMA_CLONES target_clones("avx2", "default")
#endif
#define KAMA_STEADY(name, er, kama)                                                                 \
  __attribute__((KAMA_CLONES)) bool name(                                                           \
      const double* cl, std::size_t from, std::size_t to, std::size_t len, double span, double slow, \
      KamaState& s, double* erOut, double* kamaOut) {                                               \
    return KamaSteadyIn<er, kama>(cl, from, to, len, span, slow, s, erOut, kamaOut);                \
  }
KAMA_STEADY(KamaSteadyBoth, true, true)
KAMA_STEADY(KamaSteadyKama, false, true)
KAMA_STEADY(KamaSteadyEr, true, false)
#undef KAMA_STEADY
#undef KAMA_CLONES

}  // namespace

KamaOut Kama(const Bars& bars, const KamaParams& p) {
  const std::size_t n = bars.size();
  KamaOut out;
  if (!p.kama && !p.er) return out;
  // Every bar is written once, a bar without a close with the missing value.
  if (p.kama) out.kama = ColumnPool::TakeSized(n);
  if (p.er) out.er = ColumnPool::TakeSized(n);
  double* const kamaAt = out.kama.data();
  double* const erAt = out.er.data();
  const std::size_t len = static_cast<std::size_t>(AtLeastOne(p.periodsER));
  const double fast = 2.0 / (AtLeastOne(p.periodsFast) + 1.0), slow = 2.0 / (AtLeastOne(p.periodsSlow) + 1.0);
  const double span = fast - slow;
  // The closes taken so far, side by side: the window is the last len + 1 of them (the oldest is
  // the reference), and the sum of their absolute steps runs along. Until a bar without a close
  // they are read in place (close k is bar k's); from there on they are copied apart.
  const std::size_t closes = std::min(n, bars.close.size());
  const double* const cs = bars.close.data();
  Column own;
  bool apart = false;
  const double* cl = cs;
  std::size_t k = 0;  // closes taken
  KamaState st{0.0, 0.0, 0};
  // Bar i with close c, the k-th taken (cl[k] is c).
  auto take = [&](std::size_t i, double c) {
    if (k > 0) {
      const double step = std::fabs(c - cl[k - 1]);
      st.volatility += step;
      st.still = step == 0.0 ? st.still + 1 : 0;
    }
    // The close before the reference leaves; so does its step to the reference.
    if (k > len) st.volatility -= std::fabs(cl[k - len] - cl[k - len - 1]);
    const bool flat = st.still >= std::min(k, len);
    if (flat) st.volatility = 0.0;
    const double reference = cl[k > len ? k - len : 0];
    const double er = flat ? 1.0 : Smaller(1.0, std::fabs(c - reference) / st.volatility);
    const double sc = (er * span + slow) * (er * span + slow);
    st.kama = k > 0 ? KamaStep(st.kama, sc, c) : c;
    if (p.er) erAt[i] = er;
    if (p.kama) kamaAt[i] = Store(st.kama);
    ++k;
  };
  // Bars [b, e), whose closes are taken next, through the loop without tests; false: a close
  // was missing, and nothing is taken.
  auto steady = [&](std::size_t b, std::size_t e) {
    const KamaState before = st;
    const std::size_t owned = own.size();
    if (apart) {
      own.insert(own.end(), cs + b, cs + e);
      cl = own.data();
    }
    // Close k is bar b: the columns seen from close 0.
    double* const er = p.er ? erAt + (b - k) : nullptr;
    double* const kama = p.kama ? kamaAt + (b - k) : nullptr;
    const std::size_t to = k + (e - b);
    bool finite;
    if (p.er && p.kama)
      finite = KamaSteadyBoth(cl, k, to, len, span, slow, st, er, kama);
    else if (p.kama)
      finite = KamaSteadyKama(cl, k, to, len, span, slow, st, er, kama);
    else
      finite = KamaSteadyEr(cl, k, to, len, span, slow, st, er, kama);
    if (finite) {
      k = to;
      return true;
    }
    st = before;
    if (apart) own.resize(owned);
    return false;
  };
  // Once the first window is full, stretches of bars go through the loop without tests, until
  // one holds a bar without a close (the columns it wrote are written again). From then on the
  // closes are checked a block at a time first, and a stretch of clean blocks, held to a size
  // whose closes stay in the cache from the check to the loop, goes through the loop; other
  // blocks go bar by bar.
  constexpr std::size_t kBlock = 256, kStretch = 32 * kBlock;
  bool hopeful = true;
  auto clean = [&](std::size_t b, std::size_t m) { return b + m <= closes && AllPresent(cs + b, m); };
  for (std::size_t b = 0; b < n;) {
    const std::size_t m = std::min(kBlock, n - b);
    if (hopeful && k > len && b + m <= closes) {
      const std::size_t e = b + std::min(kStretch, closes - b);
      if (steady(b, e)) {
        b = e;
        continue;
      }
      hopeful = false;
    }
    if (k > len && clean(b, m)) {
      std::size_t e = b + m;
      while (e < n && e - b < kStretch && clean(e, std::min(kBlock, n - e))) e += std::min(kBlock, n - e);
      steady(b, e);
      b = e;
      continue;
    }
    for (std::size_t i = b; i < b + m; ++i) {
      const double c = bars.Close(i);
      if (!Present(c)) {
        if (p.er) erAt[i] = kMissing;
        if (p.kama) kamaAt[i] = kMissing;
        if (!apart) {
          apart = true;
          own = ColumnPool::Take(n);
          own.assign(cs, cs + k);
          cl = own.data();
        }
        continue;
      }
      if (apart) {
        own.push_back(c);
        cl = own.data();
      }
      take(i, c);
    }
    b += m;
  }
  if (apart) ColumnPool::Give(std::move(own));
  return out;
}

// ---- MAMA ----------------------------------------------------------------------------------------

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

// The quantities read further back than the previous bar, and how far back they are read.
enum MamaQuantity : int { kPrice, kSmooth, kDetrender, kI1, kQ1, kMamaHistories };
constexpr std::size_t kMamaBack = 6;
constexpr std::size_t kMamaBlock = 256;

// The running state between blocks of bars: the last kMamaBack values of each quantity with a
// history, oldest first (filled with the first bar's at the start: its price for the price,
// smooth and detrender, 0 for the others), and the single values. `wild`: a price once lay past
// kTamePrice, after which every bar is tested.
struct MamaRun {
  double last[kMamaHistories][kMamaBack] = {};
  double i2 = 0, q2 = 0, re = 0, im = 0, period = 0, smoothPeriod = 0, phase = 0, mama = 0, fama = 0;
  bool started = false, wild = false;
};

// Both arctangents of a bar in one call: every value the loop keeps in a register is saved once
// around the pair instead of around each (all of them are the caller's to save).
struct Angles {
  double first, second;
};
[[gnu::noinline]] Angles Arctangents(double a, double b) { return {std::atan(a), std::atan(b)}; }

// Prices this far inside the range keep every value of the recurrences finite (with limits
// within 0 and 1 the averages stay between the prices): a block of them needs no Store().
constexpr double kTamePrice = 1e100;

struct MamaCols {
  double *mama, *fama, *period, *smoothPeriod;
};

// Bars [from, to). kChecked: any bar, tested; otherwise every bar has a tame high and low, the
// state started and never wild. The whole state is copied into locals for the block, so that
// the chain from one bar to the next never passes through memory and no column store can be
// taken to change it; each history runs on through the block, so that a value j bars back is at
// a fixed distance from the bar's own slot.
template <bool kChecked>
void MamaBars(const Bars& bars, std::size_t from, std::size_t to, double fastLimit, double slowLimit,
              MamaRun& state, MamaCols out) {
  MamaRun st = state;
  double hist[kMamaHistories][kMamaBack + kMamaBlock];
  for (int q = 0; q < kMamaHistories; ++q) std::copy_n(st.last[q], kMamaBack, hist[q]);
  std::size_t at = kMamaBack;  // the slot of the bar's own values
  double i2 = st.i2, q2 = st.q2, re = st.re, im = st.im, period = st.period, smoothPeriod = st.smoothPeriod,
         phase = st.phase, mama = st.mama, fama = st.fama;
  for (std::size_t i = from; i < to; ++i) {
    double high, low;
    if constexpr (kChecked) {
      high = bars.High(i), low = bars.Low(i);
      if (!HasRange(high, low)) {
        out.mama[i] = out.fama[i] = out.period[i] = out.smoothPeriod[i] = kMissing;
        continue;
      }
    } else {
      high = bars.high[i], low = bars.low[i];
    }
    const double p = (high + low) / 2.0;
    if constexpr (kChecked) {
      st.wild |= !(std::fabs(high) <= kTamePrice && std::fabs(low) <= kTamePrice);
      if (!st.started) {
        for (int q : {kPrice, kSmooth, kDetrender}) std::fill_n(hist[q], kMamaBack, p);
        mama = fama = p;
        st.started = true;
      }
    }
    // j bars back of quantity q.
    auto back = [&](int q, std::size_t j) { return hist[q][at - j]; };
    hist[kPrice][at] = p;
    const double sm = (4.0 * p + 3.0 * back(kPrice, 1) + 2.0 * back(kPrice, 2) + back(kPrice, 3)) / 10.0;
    hist[kSmooth][at] = sm;
    const double a = 0.075 * period + 0.54;
    const double det =
        (0.0962 * sm + 0.5769 * back(kSmooth, 2) - 0.5769 * back(kSmooth, 4) - 0.0962 * back(kSmooth, 6)) * a;
    hist[kDetrender][at] = det;
    const double q1 =
        (0.0962 * det + 0.5769 * back(kDetrender, 2) - 0.5769 * back(kDetrender, 4) - 0.0962 * back(kDetrender, 6)) * a;
    hist[kQ1][at] = q1;
    const double i1 = back(kDetrender, 3);
    hist[kI1][at] = i1;
    const double ji = (0.0962 * i1 + 0.5769 * back(kI1, 2) - 0.5769 * back(kI1, 4) - 0.0962 * back(kI1, 6)) * a;
    const double jq = (0.0962 * q1 + 0.5769 * back(kQ1, 2) - 0.5769 * back(kQ1, 4) - 0.0962 * back(kQ1, 6)) * a;
    ++at;
    const double newI2 = 0.2 * (i1 - jq) + 0.8 * i2;
    const double newQ2 = 0.2 * (q1 + ji) + 0.8 * q2;
    re = 0.2 * (newI2 * i2 + newQ2 * q2) + 0.8 * re;
    im = 0.2 * (newI2 * q2 - newQ2 * i2) + 0.8 * im;
    i2 = newI2, q2 = newQ2;
    const bool hasCycle = im != 0.0 && re != 0.0, hasPhase = i1 != 0.0;
    const Angles angles = Arctangents(hasCycle ? im / re : 0.0, hasPhase ? q1 / i1 : 0.0);
    double cycle = hasCycle ? 360.0 / (angles.first * kDegrees) : 0.0;
    if (cycle > 1.5 * period) cycle = 1.5 * period;
    if (cycle < 0.67 * period) cycle = 0.67 * period;
    if (cycle < 6.0) cycle = 6.0;
    if (cycle > 50.0) cycle = 50.0;
    period = 0.2 * cycle + 0.8 * period;
    smoothPeriod = 0.33 * period + 0.67 * smoothPeriod;
    const double newPhase = hasPhase ? angles.second * kDegrees : 0.0;
    double deltaPhase = phase - newPhase;
    phase = newPhase;
    if (deltaPhase < 1.0) deltaPhase = 1.0;
    double alpha = fastLimit / deltaPhase;
    if (alpha < slowLimit) alpha = slowLimit;
    mama = alpha * p + (1.0 - alpha) * mama;
    fama = 0.5 * alpha * mama + (1.0 - 0.5 * alpha) * fama;
    if constexpr (kChecked) {
      out.mama[i] = Store(mama);
      out.fama[i] = Store(fama);
      out.period[i] = Store(period);
      out.smoothPeriod[i] = Store(smoothPeriod);
    } else {
      out.mama[i] = mama;
      out.fama[i] = fama;
      out.period[i] = period;
      out.smoothPeriod[i] = smoothPeriod;
    }
  }
  for (int q = 0; q < kMamaHistories; ++q) std::copy_n(hist[q] + at - kMamaBack, kMamaBack, st.last[q]);
  st.i2 = i2, st.q2 = q2, st.re = re, st.im = im, st.period = period, st.smoothPeriod = smoothPeriod;
  st.phase = phase, st.mama = mama, st.fama = fama;
  state = st;
}

// Whether every value of [from, to) of v lies within the tame prices (NaN does not): two values
// an instruction where SSE2 is there.
bool TamePrices(const double* v, std::size_t from, std::size_t to) {
  std::size_t i = from;
  bool ok = true;
#if defined(__SSE2__)
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff)), tame = _mm_set1_pd(kTamePrice);
  __m128d all = _mm_cmpeq_pd(tame, tame);
  for (; i + 2 <= to; i += 2) all = _mm_and_pd(all, _mm_cmple_pd(_mm_and_pd(_mm_loadu_pd(v + i), magnitude), tame));
  ok = _mm_movemask_pd(all) == 3;
#endif
  for (; i < to; ++i) ok &= std::fabs(v[i]) <= kTamePrice;
  return ok;
}

}  // namespace

MamaOut Mama(const Bars& bars, double fastLimit, double slowLimit) {
  const std::size_t n = bars.size();
  MamaOut out{ColumnPool::TakeSized(n), ColumnPool::TakeSized(n), ColumnPool::TakeSized(n), ColumnPool::TakeSized(n)};
  const MamaCols cols{out.mama.data(), out.fama.data(), out.period.data(), out.smoothPeriod.data()};
  MamaRun st;
  const bool tameLimits = fastLimit >= 0.0 && fastLimit <= 1.0 && slowLimit >= 0.0 && slowLimit <= 1.0;
  for (std::size_t from = 0; from < n; from += kMamaBlock) {
    const std::size_t to = std::min(n, from + kMamaBlock);
    if (tameLimits && st.started && !st.wild && to <= bars.high.size() && to <= bars.low.size() &&
        TamePrices(bars.high.data(), from, to) && TamePrices(bars.low.data(), from, to))
      MamaBars<false>(bars, from, to, fastLimit, slowLimit, st, cols);
    else
      MamaBars<true>(bars, from, to, fastLimit, slowLimit, st, cols);
  }
  return out;
}

MamaStateOut MamaState(std::span<const double> mama, std::span<const double> fama) {
  const std::size_t n = std::min(mama.size(), fama.size());
  MamaStateOut out{std::vector<std::int32_t>(n, 0), std::vector<std::int32_t>(n, 0), {}};
  std::int32_t d = 0, age = 0;
  bool started = false;
  for (std::size_t i = 1; i < n; ++i) {
    if (!Present(mama[i - 1]) || !Present(fama[i - 1])) continue;
    if (started) ++age;
    // A bar without its own values compares as neither above nor below.
    const bool both = Present(mama[i]) && Present(fama[i]);
    if ((d == 0 || d == -1) && both && mama[i] > fama[i]) {
      out.signals.push_back({i, i - 1, true});
      d = 1, started = true, age = 0;
    } else if ((d == 0 || d == 1) && both && fama[i] > mama[i]) {
      out.signals.push_back({i, i - 1, false});
      d = -1, started = true, age = 0;
    }
    out.state[i] = d;
    out.age[i] = age;
  }
  return out;
}

// ---- SAR -----------------------------------------------------------------------------------------

namespace {

// The level held within the two previous bars' range. Rarely taken, so a branch: a min or max
// would add its latency to the level's chain from one bar to the next. (The same values as
// Smaller and Larger, NaN included.)
[[gnu::always_inline]] inline void HoldAtMost(double& v, double bound) {
  if (__builtin_expect(bound < v, 0)) {
    v = bound;
    asm("" : "+x"(v));  // keeps the branch a branch
  }
}
[[gnu::always_inline]] inline void HoldAtLeast(double& v, double bound) {
  if (__builtin_expect(bound > v, 0)) {
    v = bound;
    asm("" : "+x"(v));
  }
}

// Wilder's walk from the third usable bar on: P and Q are the two usable bars before the
// current one (their prices, and Q's level).
struct SarWalk {
  double af, afMax;
  double pH = 0.0, pL = 0.0, qH = 0.0, qL = 0.0, qSar = 0.0, ep = 0.0, factor = 0.0;
  bool rising = true;

  // The walk's start from the first two usable bars: the level both of them show.
  void Start(double h0, double l0, double h1, double l1) {
    rising = !(h1 < h0 && l1 > l0);  // a second bar inside the first starts falling
    ep = rising ? h0 : l0;
    qSar = rising ? l0 : h0;
    factor = af;
    pH = h0, pL = l0, qH = h1, qL = l1;
  }
  // The level of the next usable bar. A new extreme comes on a good share of the bars, at
  // random: it moves the extreme and the factor without a branch.
  double Step(double h, double l) {
    double sar;
    if (rising) {
      factor = IfGreater(qH, ep, factor, Smaller(factor + af, afMax));
      ep = Larger(ep, qH);
      sar = qSar + factor * (ep - qSar);
      HoldAtMost(sar, qL);
      HoldAtMost(sar, pL);
      if (sar > l) {
        sar = ep;
        rising = false;
        ep = l;
        factor = af;
      }
    } else {
      factor = IfGreater(ep, qL, factor, Smaller(factor + af, afMax));
      ep = Smaller(ep, qL);
      sar = qSar + factor * (ep - qSar);
      HoldAtLeast(sar, qH);
      HoldAtLeast(sar, pH);
      if (h > sar) {
        sar = ep;
        rising = true;
        ep = h;
        factor = af;
      }
    }
    // Store() by a branch never taken in practice: as a select it would stand in the level's
    // chain from one bar to the next.
    if (!(std::fabs(sar) <= DBL_MAX)) [[unlikely]]
      sar = kMissing;
    pH = qH, pL = qL;
    qH = h, qL = l, qSar = sar;
    return sar;
  }
};

}  // namespace

namespace {

// The columns are written once, a block at a time, without a fill: a bar that shows nothing
// writes the missing value (trend 0) itself; the first usable bar's level, known only at the
// second, is written back into its place. kLevels, kTrend: which columns are stored.
template <bool kLevels, bool kTrend>
void SarRun(const Bars& bars, double af, double afMax, SarOut& out) {
  const std::size_t n = bars.size();
  const bool whole = bars.high.size() >= n && bars.low.size() >= n;
  const double* hs = bars.high.data();
  const double* ls = bars.low.data();
  BlockColumns<3> cols({kLevels ? &out.sar : nullptr, kLevels ? &out.value : nullptr, kTrend ? &out.trend : nullptr},
                       n);
  double* const sarAt = out.sar.data();
  double* const trendAt = out.trend.data();
  SarWalk walk{af, afMax};
  int seen = 0;  // usable bars so far, up to 2
  double h0 = 0.0, l0 = 0.0;
  std::size_t p = 0;
  for (std::size_t b0 = 0; b0 < n; b0 += cols.kBlock) {
    const std::size_t m = std::min(cols.kBlock, n - b0);
    double* const oSar = cols[0];
    double* const oValue = cols[1];
    double* const oTrend = cols[2];
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t r = b0 + j;
      const double h = whole ? hs[r] : bars.High(r), l = whole ? ls[r] : bars.Low(r);
      const bool usable = Counted(h) & Counted(l);  // present and above 0
      if (usable && seen == 2) [[likely]] {
        const double sar = walk.Step(h, l);
        if constexpr (kLevels) oSar[j] = oValue[j] = sar;
        if constexpr (kTrend) oTrend[j] = walk.rising ? 1.0 : -1.0;
        continue;
      }
      if constexpr (kLevels) oSar[j] = oValue[j] = kMissing;
      if constexpr (kTrend) oTrend[j] = 0.0;
      if (!usable) continue;
      if (seen == 0) {
        h0 = h, l0 = l, p = r, seen = 1;
        continue;
      }
      walk.Start(h0, l0, h, l);
      if constexpr (kLevels) sarAt[p] = oSar[j] = walk.qSar;
      if constexpr (kTrend) trendAt[p] = walk.rising ? 1.0 : -1.0;
      seen = 2;
    }
    cols.Flush(m);
  }
}

}  // namespace

SarOut Sar(const Bars& bars, double af, double afMax, SarParts parts) {
  SarOut out;
  if (parts.levels && parts.trend)
    SarRun<true, true>(bars, af, afMax, out);
  else if (parts.levels)
    SarRun<true, false>(bars, af, afMax, out);
  else if (parts.trend)
    SarRun<false, true>(bars, af, afMax, out);
  return out;
}

// ---- TD moving averages --------------------------------------------------------------------------

namespace {

// The highest key over the bars of a window that can be emptied: bars k > start - 1 and
// k > newest - lb. Keys kept strictly decreasing from the front; equal keys keep the newer one.
class BreakoutWindow {
 public:
  explicit BreakoutWindow(long lb) : lb_(lb) {}
  void Clear(long next) {
    q_.clear();
    start_ = next;
  }
  void Push(long k, double key) {
    while (!q_.empty() && q_.front().first <= k - lb_) q_.pop_front();
    while (!q_.empty() && q_.back().second <= key) q_.pop_back();
    q_.push_back({k, key});
  }
  // The window holds lb bars (the newest is k) and none has a key above `key`.
  bool Breaks(long k, double key) const { return k - start_ + 1 >= lb_ && !q_.empty() && q_.front().second <= key; }

 private:
  long lb_;
  long start_ = 0;
  std::deque<std::pair<long, double>> q_;
};

}  // namespace

TdmaOut Tdma(const Bars& bars, const TdmaParams& p) {
  const std::size_t n = bars.size();
  TdmaOut out{MissingColumn(n), MissingColumn(n)};
  const long lb = AtLeastOne(p.lookBack), e = AtLeastOne(p.extend);
  const std::size_t len = static_cast<std::size_t>(WindowCap(AtLeastOne(p.average), n));
  std::vector<double> lows(len), highs(len);
  std::size_t head = 0, count = 0;
  double sumLow = 0.0, sumHigh = 0.0;
  BreakoutWindow bull(lb), bear(lb);  // B keyed by the low, C by the negated high
  long bullRun = 0, bearRun = 0, k = -1;
  for (std::size_t i = 0; i < n; ++i) {
    const double high = bars.High(i), low = bars.Low(i);
    if (!HasRange(high, low)) continue;
    ++k;
    if (count == len) {
      sumLow -= lows[head], sumHigh -= highs[head];
      head = (head + 1) % len;
      --count;
    }
    const std::size_t at = (head + count) % len;
    lows[at] = low, highs[at] = high;
    ++count;
    sumLow += low, sumHigh += high;
    if (head == 0 && count == len) {
      // Once per window length the sums start afresh, so rounding never piles up.
      sumLow = sumHigh = 0.0;
      for (std::size_t j = 0; j < len; ++j) sumLow += lows[j], sumHigh += highs[j];
    }
    bull.Push(k, low);
    if (bull.Breaks(k, low)) {
      bullRun = e, bearRun = 0;
      bear.Clear(k);
    }
    if (bullRun > 0) {
      out.bull[i] = Store(sumLow / static_cast<double>(count));
      --bullRun;
    }
    bear.Push(k, -high);
    if (bear.Breaks(k, -high)) {
      bearRun = e, bullRun = 0;
      bull.Clear(k + 1);
    }
    if (bearRun > 0) {
      out.bear[i] = Store(sumHigh / static_cast<double>(count));
      --bearRun;
    }
  }
  return out;
}

// ---- ZigZag --------------------------------------------------------------------------------------

Column ZigZag(const Bars& bars, double percent) {
  const std::size_t n = bars.size();
  Column out = MissingColumn(n);
  const double d = percent / 100.0;
  constexpr std::size_t kNone = ~std::size_t(0);
  std::size_t last = kNone, cand = kNone;
  for (std::size_t i = 0; i < n; ++i) {
    const double high = bars.High(i), low = bars.Low(i);
    if (!HasRange(high, low)) continue;
    if (last == kNone) {
      last = i;
      out[i] = bars.Close(i);
      continue;
    }
    if (cand == kNone) {
      const double lh = bars.High(last), ll = bars.Low(last);
      if (high - ll >= ll * d || lh - low >= lh * d) cand = i;
      continue;
    }
    const double ch = bars.High(cand), cl = bars.Low(cand);
    if (ch > bars.High(last)) {
      if (high > ch) {
        cand = i;
      } else if (ch - low >= ch * d) {
        out[cand] = ch;
        last = cand, cand = i;
      }
    } else {
      if (low < cl) {
        cand = i;
      } else if (high - cl >= cl * d) {
        out[cand] = cl;
        last = cand, cand = i;
      }
    }
  }
  if (cand != kNone) out[cand] = bars.Close(cand);
  return out;
}

}  // namespace osc
