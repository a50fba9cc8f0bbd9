// Kernels built on the bars' ranges: VORTEX, ATR, ADX, CCI, Williams %R, Aroon, the Stochastic
// and the Ehlers Fisher transform.
#include <algorithm>
#include <array>
#include <cmath>

#include "charts/series/oscillators/kernels/osckernels.h"

namespace osc {

namespace {

// True range against the previous counted close: the bar's own range when high and low are
// present (else `ownDefault`), widened by the gap to the previous close on either side.
double TrueRange(double high, double low, double prevClose, double ownDefault) {
  const bool hp = Present(high), lp = Present(low);
  double tr = hp && lp ? high - low : ownDefault;
  if (Present(prevClose)) {
    if (hp) {
      const double up = std::fabs(high - prevClose);
      tr = Present(tr) ? Larger(tr, up) : up;
    }
    if (lp) {
      const double down = std::fabs(low - prevClose);
      tr = Present(tr) ? Larger(tr, down) : down;
    }
  }
  return tr;
}

double Ratio(double num, double den) { return den == 0.0 ? kMissing : Store(num / den); }

// The sum of |v[t] - mean| over m values, in four running sums: one sum would make each bar wait
// for m additions in a row. (The order of the additions moves the result by rounding only.)
double SumOfDistances(const double* v, std::size_t m, double mean) {
  std::size_t t = 0;
  double s = 0.0;
#if defined(__SSE2__)
  const __m128d mu = _mm_set1_pd(mean), sign = _mm_set1_pd(-0.0);
  __m128d a = _mm_setzero_pd(), b = _mm_setzero_pd();
  for (; t + 4 <= m; t += 4) {
    a = _mm_add_pd(a, _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(v + t), mu)));
    b = _mm_add_pd(b, _mm_andnot_pd(sign, _mm_sub_pd(_mm_loadu_pd(v + t + 2), mu)));
  }
  a = _mm_add_pd(a, b);
  s = _mm_cvtsd_f64(a) + _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
#endif
  for (; t < m; ++t) s += std::fabs(v[t] - mean);
  return s;
}

// A bar's high and low as extreme windows take them: a missing one never wins.
double SlotHigh(double h) { return Present(h) ? h : -HUGE_VAL; }
double SlotLow(double l) { return Present(l) ? l : HUGE_VAL; }

}  // namespace

VortexOut Vortex(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  VortexOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n),
                MissingColumn(n)};
  if (period < 1) return out;
  const int cap = WindowCap(period, n);
  WindowSum sp(cap), sm(cap), st(cap);
  bool havePrev = false;
  double ph = kMissing, pl = kMissing, pc = kMissing;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    const double h = bars.High(i), l = bars.Low(i);
    if (havePrev) {
      if (Present(h) && Present(pl)) sp.Push(out.vmPlus[i] = Store(std::fabs(h - pl)));
      if (Present(l) && Present(ph)) sm.Push(out.vmMinus[i] = Store(std::fabs(l - ph)));
      const double tr = TrueRange(h, l, pc, kMissing);
      if (Present(tr)) st.Push(out.trueRange[i] = tr);
      // Windows that got nothing on this bar still count their earlier bars.
      out.viPlus[i] = Ratio(sp.Sum(), st.Sum());
      out.viMinus[i] = Ratio(sm.Sum(), st.Sum());
    }
    havePrev = true;
    ph = h;
    pl = l;
    pc = c;
  }
  return out;
}

AtrOut Atr(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  AtrOut out;
  if (period >= 1 && n > 0 && bars.high.size() >= n && bars.low.size() >= n &&
      AllWithin(bars.close.data(), n, 0.0, kTame) && AllTame(bars.high.data(), n) && AllTame(bars.low.data(), n)) {
    // Every bar counted with a high and a low, all tame (the usual unit): no checks per bar, the
    // columns written once, in order, without the fill.
    BlockColumns<2> cols({&out.tr, &out.atr}, n);
    WilderMean atr(period);
    const double *hs = bars.high.data(), *ls = bars.low.data(), *cs = bars.close.data();
    double pc = cs[0];
    for (std::size_t b0 = 0; b0 < n; b0 += cols.kBlock) {
      const std::size_t m = std::min(cols.kBlock, n - b0);
      double* const oTr = cols[0];
      double* const oAtr = cols[1];
      for (std::size_t j = 0; j < m; ++j) {
        const std::size_t i = b0 + j;
        const double h = hs[i], l = ls[i];
        // The first bar has no previous close: its own range.
        const double tr = i == 0 ? h - l : Larger(Larger(h - l, std::fabs(h - pc)), std::fabs(l - pc));
        oTr[j] = Store(tr);
        oAtr[j] = Store(atr.Add(tr));
        pc = cs[i];
      }
      cols.Flush(m);
    }
    return out;
  }
  out = {MissingColumn(n), MissingColumn(n)};
  if (period < 1) return out;
  WilderMean atr(period);
  double pc = kMissing;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    const double tr = TrueRange(bars.High(i), bars.Low(i), pc, 0.0);
    out.tr[i] = Store(tr);
    out.atr[i] = Store(atr.Add(tr));
    pc = c;
  }
  return out;
}

// ADX in passes over each block of bars, every column written once (from the block's buffers):
// the true range, the movements, their windows, the smoothed range and the DI lines, then the
// index from the DI lines. Split so that each loop is short: the divisions of one bar (the
// smoothing, the DI scale, the index) then overlap with the next bars' instead of queueing
// behind them. The windows get a slot on every counted bar, so each pair shares one ring
// position, count and rebuild; each window keeps the exact-zero rule of WindowSum (its sum is 0
// once its last non-zero input has left) and its rebuild every `cap` removals, oldest slot first.
namespace {

// The push that last gave a non-zero: `push` when x is not 0, else `last`.
std::size_t LastNonZero(double x, std::size_t last, std::size_t push) { return Pick(x != 0.0, last, push); }

// The windows of the two movements (always present).
struct MoveWindows {
  double *a, *b;
  std::size_t cap;
  std::size_t count = 0, next = 0, removals = 0, pushes = 0;
  std::size_t nzUp = 0, nzDown = 0;  // the push that last gave a non-zero, 0 for none
  double sUp = 0.0, sDown = 0.0;

  void Push(double up, double down) {
    if (count == cap) {  // the oldest slot leaves
      sUp -= a[next];
      sDown -= b[next];
      ++removals;
    } else {
      ++count;
    }
    a[next] = up;
    b[next] = down;
    next = next + 1 == cap ? 0 : next + 1;
    ++pushes;
    nzUp = LastNonZero(up, nzUp, pushes);
    nzDown = LastNonZero(down, nzDown, pushes);
    sUp += up;
    sDown += down;
    if (removals >= cap) {
      removals = 0;
      sUp = sDown = 0.0;
      for (std::size_t k = 0, t = next; k < cap; ++k, t = t + 1 == cap ? 0 : t + 1) {
        sUp += a[t];
        sDown += b[t];
      }
    }
  }
  // The DI lines: 100 * mean / avg, with the means' count in the one division; none while the
  // unit has not moved yet.
  void Lines(double avg, double& diP, double& diM) const {
    diP = diM = kMissing;
    if (avg > 0.0) {
      const double scale = 100.0 / (avg * static_cast<double>(count));
      diP = Store((pushes - nzUp >= count ? 0.0 : sUp) * scale);
      diM = Store((pushes - nzDown >= count ? 0.0 : sDown) * scale);
    }
  }
};

// Mean of the true ranges so far, then Wilder's smoothing by the division (see WilderMean).
struct RangeMean {
  int period;
  int wn = 0;
  double wc = 0.0, avg = 0.0;
  double Add(double tr) {
    if (wn < period) {
      ++wn;
      wc = wn;
    }
    avg = wn == 1 ? tr : ((wc - 1.0) * avg + tr) / wc;
    return avg;
  }
};

// The ADX's columns, in AdxOut's order, for the current block (null for those not taken).
std::array<double*, 7> AdxBlock(BlockColumns<7>& cols) {
  return {cols[0], cols[1], cols[2], cols[3], cols[4], cols[5], cols[6]};
}

// 100 |P - M| / (P + M) of the mean DI lines, from the windows' sums and the counts of values
// present in them; over equal counts the counts cancel. None without a mean of either line, or
// while the means sum to 0.01 or less.
double IndexOfFull(double sp, double sm, double least);
double IndexOfSums(double sp, double sm, std::size_t presP, std::size_t presM) {
  if (presP > 0 && presP == presM) return IndexOfFull(sp, sm, 0.01 * static_cast<double>(presP));
  if (presP > 0 && presM > 0) {
    const double pm = sp / static_cast<double>(presP), mm = sm / static_cast<double>(presM);
    if (pm + mm > 0.01) return Store(100.0 * std::fabs(pm - mm) / (pm + mm));
  }
  return kMissing;
}
// The index of two sums over equal counts: none unless they exceed `least`.
double IndexOfFull(double sp, double sm, double least) {
  return sp + sm > least ? Store(100.0 * std::fabs(sp - sm) / (sp + sm)) : kMissing;
}

// The index from the means of the DI lines, which may be missing. A DI value is finite or the
// missing value (the kernel stores it so), so one comparison tells which.
struct IndexWindows {
  double *p, *m;
  std::size_t cap;
  std::size_t count = 0, next = 0, removals = 0, pushes = 0;
  std::size_t nzP = 0, nzM = 0, presP = 0, presM = 0;
  double sP = 0.0, sM = 0.0;

  static bool Set(double v) { return v > kMissing; }
  static double Part(double v) { return Set(v) ? v : 0.0; }
  double Push(double diP, double diM) {
    if (count == cap) {
      const double oldP = p[next], oldM = m[next];
      presP -= Set(oldP);
      presM -= Set(oldM);
      sP -= Part(oldP);
      sM -= Part(oldM);
      ++removals;
    } else {
      ++count;
    }
    p[next] = diP;
    m[next] = diM;
    next = next + 1 == cap ? 0 : next + 1;
    ++pushes;
    presP += Set(diP);
    presM += Set(diM);
    const double xP = Part(diP), xM = Part(diM);
    nzP = LastNonZero(xP, nzP, pushes);
    nzM = LastNonZero(xM, nzM, pushes);
    sP += xP;
    sM += xM;
    if (removals >= cap) {
      removals = 0;
      sP = sM = 0.0;
      for (std::size_t k = 0, t = next; k < cap; ++k, t = t + 1 == cap ? 0 : t + 1) {
        sP += Part(p[t]);
        sM += Part(m[t]);
      }
    }
    return IndexOfSums(pushes - nzP >= count ? 0.0 : sP, pushes - nzM >= count ? 0.0 : sM, presP, presM);
  }
};

// kWork, kDi and kIndex: which columns are stored (the workings, the DI lines, the index). The
// index needs the DI lines whether they are stored or not; without either, neither the
// movements' windows nor the index are run.
template <bool kWork, bool kDi, bool kIndex>
[[gnu::noinline]] void AdxRun(const Bars& bars, int period, AdxOut& out) {
  constexpr bool kLines = kDi || kIndex;
  const std::size_t n = bars.size();
  BlockColumns<7> cols({kWork ? &out.dmPlus : nullptr, kWork ? &out.dmMinus : nullptr,
                        kWork ? &out.trueRange : nullptr, kWork ? &out.trueRangeAvg : nullptr,
                        kDi ? &out.diPlus : nullptr, kDi ? &out.diMinus : nullptr, kIndex ? &out.adx : nullptr},
                       n);
  constexpr std::size_t kBlock = BlockColumns<7>::kBlock;
  // The block's DI lines when the caller does not take them.
  alignas(16) double diPlus[kLines && !kDi ? kBlock : 1], diMinus[kLines && !kDi ? kBlock : 1];
  // Without the lines the windows stay empty: an offset into no storage is undefined.
  const std::size_t cap = kLines ? static_cast<std::size_t>(WindowCap(period, n)) : 0;
  std::vector<double> ring(4 * cap);  // two pairs of windows side by side
  MoveWindows moves{ring.data(), ring.data() + cap, cap};
  IndexWindows index{ring.data() + 2 * cap, ring.data() + 3 * cap, cap};
  RangeMean range{period};
  const double* const close = bars.close.data();
  const double* const hs = bars.high.data();
  const double* const ls = bars.low.data();
  const std::size_t nh = std::min(n, bars.high.size()), nl = std::min(n, bars.low.size());
  bool havePrev = false, prevTame = false;
  double ph = kMissing, pl = kMissing, pc = kMissing;

  for (std::size_t b0 = 0; b0 < n; b0 += kBlock) {
    const std::size_t m = std::min(kBlock, n - b0);
    auto [oDmP, oDmM, oTr, oAvg, oDiP, oDiM, oAdx] = AdxBlock(cols);
    if constexpr (!kDi) oDiP = diPlus, oDiM = diMinus;
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t i = b0 + j;
      const double c = close[i];
      if (!Counted(c)) {
        if constexpr (kWork) oDmP[j] = oDmM[j] = oTr[j] = oAvg[j] = kMissing;
        if constexpr (kLines) oDiP[j] = oDiM[j] = kMissing;
        continue;
      }
      const double h = i < nh ? hs[i] : kMissing, l = i < nl ? ls[i] : kMissing;
      // Prices this far inside the range (this bar's and the previous one's) have finite
      // differences: no checks on them below.
      const bool tame = (std::fabs(h) < kTame) & (std::fabs(l) < kTame) & (c < kTame);
      double tr = 0.0, up = 0.0, down = 0.0;
      if (tame & prevTame) {
        tr = Larger(Larger(h - l, std::fabs(h - pc)), std::fabs(l - pc));
        up = PositivePart(h - ph);
        down = PositivePart(pl - l);
      } else if (!havePrev) {
        tr = Present(h) && Present(l) ? h - l : 0.0;
      } else {
        tr = TrueRange(h, l, pc, 0.0);
        // Both movements stand; neither cancels the other.
        if (Present(h) && Present(ph)) up = PositivePart(h - ph);
        if (Present(l) && Present(pl)) down = PositivePart(pl - l);
      }
      if constexpr (kWork) {
        oTr[j] = Store(tr);
        oDmP[j] = Store(up);
        oDmM[j] = Store(down);
      }
      havePrev = true;
      prevTame = tame;
      ph = h;
      pl = l;
      pc = c;
      const double avg = range.Add(tr);
      if constexpr (kWork) oAvg[j] = Store(avg);
      if constexpr (kLines) {
        moves.Push(up, down);
        moves.Lines(avg, oDiP[j], oDiM[j]);
      }
    }
    for (std::size_t j = 0; kIndex && j < m; ++j)
      oAdx[j] = Counted(close[b0 + j]) ? index.Push(oDiP[j], oDiM[j]) : kMissing;
    cols.Flush(m);
  }
}

#if defined(__SSE2__)
// The sum of a window's pairs of slots, oldest first from `from` (the rebuild of a running sum),
// each slot as `part` takes it: two plain runs, no wrap to test per slot.
template <typename Part>
__m128d SumPairs(const double* r, std::size_t cap, std::size_t from, Part part) {
  __m128d s = _mm_setzero_pd();
  for (std::size_t t = from; t < cap; ++t) s = _mm_add_pd(s, part(_mm_loadu_pd(r + 2 * t)));
  for (std::size_t t = 0; t < from; ++t) s = _mm_add_pd(s, part(_mm_loadu_pd(r + 2 * t)));
  return s;
}

// The runs of exact zeros that end a window's pushes on both sides, in 32-bit lanes (each side's
// count in both halves of its pair) so that a compare gives a mask of whole pairs; a run as long
// as the window sets that side's sum to 0.
struct ZeroRuns {
  __m128i run;
  ZeroRuns(std::size_t plus, std::size_t minus)
      : run(_mm_set_epi32(static_cast<int>(minus), static_cast<int>(minus), static_cast<int>(plus),
                          static_cast<int>(plus))) {}
  // Takes the next pair; returns the mask of the sides the window keeps.
  __m128d Push(__m128d v, __m128i cap) {
    const __m128i z = _mm_castpd_si128(_mm_cmpeq_pd(v, _mm_setzero_pd()));
    run = _mm_and_si128(_mm_sub_epi32(run, z), z);  // one more where zero, else 0
    return _mm_castsi128_pd(_mm_cmplt_epi32(run, cap));
  }
  std::size_t Plus() const { return static_cast<std::size_t>(_mm_cvtsi128_si32(run)); }
  std::size_t Minus() const { return static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(run, run))); }
};

// The lines of a unit whose every bar is counted with a tame high and low (the usual unit): no
// checks per bar, one loop per block after the ranges and movements (two bars to an instruction).
// The plus and minus sides of the movements' windows, the DI lines and the index's windows ride
// in one register as (plus, minus), one instruction for both; each side takes the same operations
// in the same order as in AdxRun, so every value is AdxRun's. The smoothing's chain of divisions
// sets the pace; the rest of a bar goes beside it. A block whose windows are full and whose DI
// lines (for the index) are all present takes a lean loop: no counts to keep, no presence to
// test, the rebuild where a ring wraps, the zero rule a mask from the runs of zeros.
template <bool kWork, bool kDi, bool kIndex>
[[gnu::noinline]] void AdxWhole(const Bars& bars, int period, AdxOut& out) {
  const std::size_t n = bars.size();
  BlockColumns<7> cols({kWork ? &out.dmPlus : nullptr, kWork ? &out.dmMinus : nullptr,
                        kWork ? &out.trueRange : nullptr, kWork ? &out.trueRangeAvg : nullptr,
                        kDi ? &out.diPlus : nullptr, kDi ? &out.diMinus : nullptr, kIndex ? &out.adx : nullptr},
                       n);
  constexpr std::size_t kBlock = BlockColumns<7>::kBlock;
  const std::size_t cap = static_cast<std::size_t>(WindowCap(period, n));
  const double capD = static_cast<double>(cap), least = 0.01 * capD;
  // Pairs: the movements' slots, then the DI lines' slots.
  std::vector<double> ring(4 * cap);
  double* const mv = ring.data();
  double* const dl = mv + 2 * cap;
  auto slot = [](const double* r, std::size_t t) { return _mm_loadu_pd(r + 2 * t); };
  const double* const hs = bars.high.data();
  const double* const ls = bars.low.data();
  const double* const cs = bars.close.data();
  const __m128d miss = _mm_set1_pd(kMissing), most = _mm_set1_pd(DBL_MAX), sign = _mm_set1_pd(-0.0),
                zero = _mm_setzero_pd();
  // The sides a window keeps, by two bits (1: plus, 2: minus) of the sides whose sum is 0.
  const __m128d keep[4] = {_mm_castsi128_pd(_mm_set1_epi64x(-1)), _mm_castsi128_pd(_mm_set_epi64x(-1, 0)),
                           _mm_castsi128_pd(_mm_set_epi64x(0, -1)), zero};
  auto store = [&](__m128d v) {  // Store() on both sides
    const __m128d ok = _mm_cmple_pd(_mm_andnot_pd(sign, v), most);
    return _mm_or_pd(_mm_and_pd(ok, v), _mm_andnot_pd(ok, miss));
  };
  auto asIs = [](__m128d v) { return v; };
  auto present = [&](__m128d v) { return _mm_and_pd(v, _mm_cmpgt_pd(v, miss)); };
  int wn = 0;
  double wc = 0.0, wcLess = 0.0, avg = 0.0;
  // The movements' windows (always present).
  __m128d sMv = zero;
  std::size_t count = 0, next = 0, removals = 0, pushes = 0, nzUp = 0, nzDown = 0;
  // The index's windows over the DI lines, which may be missing.
  __m128d sDl = zero;
  std::size_t xCount = 0, xNext = 0, xRemovals = 0, xPushes = 0, nzP = 0, nzM = 0, presP = 0, presM = 0;
  alignas(16) double trs[kBlock];
  // The DI lines of this block and of the one before, whose index is made beside this block's
  // smoothing: its divisions then wait on nothing and fill the time the smoothing's chain leaves.
  __m128d moves[kBlock], disA[kIndex ? kBlock : 1], disB[kIndex ? kBlock : 1];
  __m128d* dis = disA;
  __m128d* prevDis = disB;
  double* prevAdx = nullptr;
  std::size_t prevM = 0;

  // The index of bar q of the block before, from its DI lines.
  auto index = [&](const __m128d* from, double* to, std::size_t q) __attribute__((always_inline)) {
    const __m128d di = from[q];
    if (xCount == cap) {
      const __m128d old = slot(dl, xNext), set = _mm_cmpgt_pd(old, miss);
      const int bits = _mm_movemask_pd(set);
      presP -= bits & 1;
      presM -= bits >> 1;
      sDl = _mm_sub_pd(sDl, _mm_and_pd(old, set));
      ++xRemovals;
    } else {
      ++xCount;
    }
    _mm_storeu_pd(dl + 2 * xNext, di);
    xNext = xNext + 1 == cap ? 0 : xNext + 1;
    ++xPushes;
    const __m128d set = _mm_cmpgt_pd(di, miss);
    const int bits = _mm_movemask_pd(set);
    presP += bits & 1;
    presM += bits >> 1;
    const __m128d part = _mm_and_pd(di, set);
    const int dlNz = _mm_movemask_pd(_mm_cmpneq_pd(part, zero));
    nzP = Pick(dlNz & 1, nzP, xPushes);
    nzM = Pick(dlNz & 2, nzM, xPushes);
    sDl = _mm_add_pd(sDl, part);
    if (xRemovals >= cap) [[unlikely]] {
      xRemovals = 0;
      sDl = SumPairs(dl, cap, xNext, present);
    }
    const int xZeros = static_cast<int>(xPushes - nzP >= xCount) | (static_cast<int>(xPushes - nzM >= xCount) << 1);
    const __m128d spm = _mm_and_pd(sDl, keep[xZeros]);
    to[q] = IndexOfSums(_mm_cvtsd_f64(spm), _mm_cvtsd_f64(_mm_unpackhi_pd(spm, spm)), presP, presM);
  };
  // Whether the index of the block before may take the lean loop over this block's m bars.
  auto indexLean = [&](std::size_t m) {
    if (!kIndex) return true;
    if (prevM < m || xCount != cap || presP != cap || presM != cap || xRemovals != xNext) return false;
    __m128d all = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    for (std::size_t q = 0; q < m; ++q) all = _mm_and_pd(all, _mm_cmpgt_pd(prevDis[q], miss));
    return _mm_movemask_pd(all) == 3;
  };
  // The lean loop's counts fit its 32-bit lanes.
  const bool leanFits = n < (std::size_t{1} << 30);
  const __m128i cap32 = _mm_set1_epi32(static_cast<int>(leanFits ? cap : 0));

  for (std::size_t b0 = 0; b0 < n; b0 += kBlock) {
    const std::size_t m = std::min(kBlock, n - b0);
    const auto [oDmP, oDmM, oTr, oAvg, oDiP, oDiM, oAdx] = AdxBlock(cols);
    // The true range against the previous close and both movements; the unit's first bar has its
    // own range and no movement.
    std::size_t j = 0;
    if (b0 == 0) {
      trs[0] = hs[0] - ls[0];
      moves[0] = zero;
      j = 1;
    }
    for (; j + 2 <= m; j += 2) {
      const std::size_t i = b0 + j;
      const __m128d h = _mm_loadu_pd(hs + i), l = _mm_loadu_pd(ls + i);
      const __m128d h1 = _mm_loadu_pd(hs + i - 1), l1 = _mm_loadu_pd(ls + i - 1), c1 = _mm_loadu_pd(cs + i - 1);
      // Larger(a, b) is max(b, a): the operand order of AdxRun.
      const __m128d t = _mm_max_pd(_mm_andnot_pd(sign, _mm_sub_pd(h, c1)), _mm_sub_pd(h, l));
      _mm_storeu_pd(trs + j, _mm_max_pd(_mm_andnot_pd(sign, _mm_sub_pd(l, c1)), t));
      const __m128d up = _mm_max_pd(_mm_sub_pd(h, h1), zero), down = _mm_max_pd(_mm_sub_pd(l1, l), zero);
      moves[j] = _mm_unpacklo_pd(up, down);
      moves[j + 1] = _mm_unpackhi_pd(up, down);
    }
    for (; j < m; ++j) {
      const std::size_t i = b0 + j;
      const double h = hs[i], l = ls[i], c1 = cs[i - 1];
      trs[j] = Larger(Larger(h - l, std::fabs(h - c1)), std::fabs(l - c1));
      moves[j] = _mm_set_pd(PositivePart(ls[i - 1] - l), PositivePart(h - hs[i - 1]));
    }

    if (leanFits && wn >= period && count == cap && removals == next && indexLean(m)) {
      // The lean loop: the same operations on the same values, without the tests. Two bars a
      // step past the smoothing's chain: the DI lines' scales, the index and the columns go two
      // bars to an instruction (one division for two), the windows' pushes one bar after another.
      ZeroRuns mvRuns(pushes - nzUp, pushes - nzDown), dlRuns(xPushes - nzP, xPushes - nzM);
      // The movements' windows take a bar's pair; their sums as the DI lines take them.
      auto pushMoves = [&](__m128d mvNew) __attribute__((always_inline)) {
        sMv = _mm_add_pd(_mm_sub_pd(sMv, slot(mv, next)), mvNew);
        _mm_storeu_pd(mv + 2 * next, mvNew);
        if (++next == cap) [[unlikely]] {
          next = 0;
          sMv = SumPairs(mv, cap, 0, asIs);
        }
        return _mm_and_pd(sMv, mvRuns.Push(mvNew, cap32));
      };
      // The index's windows take the block before's DI lines of a bar; their sums likewise.
      auto pushLines = [&](__m128d dOld) __attribute__((always_inline)) {
        sDl = _mm_add_pd(_mm_sub_pd(sDl, slot(dl, xNext)), dOld);
        _mm_storeu_pd(dl + 2 * xNext, dOld);
        if (++xNext == cap) [[unlikely]] {
          xNext = 0;
          sDl = SumPairs(dl, cap, 0, asIs);
        }
        return _mm_and_pd(sDl, dlRuns.Push(dOld, cap32));
      };
      const __m128d scaleBy = _mm_set1_pd(capD), hundred = _mm_set1_pd(100.0), leastBoth = _mm_set1_pd(least);
      // The next block's prices are read before its first loop asks for them: this loop reads
      // none, so nothing would fetch them ahead, and that loop would wait on memory.
      const std::size_t ahead = b0 + kBlock;
      for (j = 0; j + 2 <= m; j += 2) {
        if ((j & 6) == 0 && ahead + j < n) {  // a line of each every eight bars
          __builtin_prefetch(hs + ahead + j);
          __builtin_prefetch(ls + ahead + j);
          __builtin_prefetch(cs + ahead + j);
        }
        const double a0 = (wcLess * avg + trs[j]) / wc;
        avg = (wcLess * a0 + trs[j + 1]) / wc;
        const __m128d avgs = _mm_set_pd(avg, a0);
        const __m128d mv0 = moves[j], mv1 = moves[j + 1];
        if constexpr (kWork) {
          _mm_storeu_pd(oTr + j, _mm_load_pd(trs + j));
          _mm_storeu_pd(oDmP + j, _mm_unpacklo_pd(mv0, mv1));
          _mm_storeu_pd(oDmM + j, _mm_unpackhi_pd(mv0, mv1));
          _mm_storeu_pd(oAvg + j, store(avgs));
        }
        const __m128d s0 = pushMoves(mv0), s1 = pushMoves(mv1);
        // 100 / (avg * count) for both bars; a bar whose average is not above 0 has no lines.
        const __m128d scales = _mm_div_pd(hundred, _mm_mul_pd(avgs, scaleBy)), up = _mm_cmpgt_pd(avgs, zero);
        const __m128d up0 = _mm_unpacklo_pd(up, up), up1 = _mm_unpackhi_pd(up, up);
        const __m128d di0 = _mm_or_pd(_mm_and_pd(up0, store(_mm_mul_pd(s0, _mm_unpacklo_pd(scales, scales)))),
                                      _mm_andnot_pd(up0, miss));
        const __m128d di1 = _mm_or_pd(_mm_and_pd(up1, store(_mm_mul_pd(s1, _mm_unpackhi_pd(scales, scales)))),
                                      _mm_andnot_pd(up1, miss));
        if constexpr (kDi) {
          _mm_storeu_pd(oDiP + j, _mm_unpacklo_pd(di0, di1));
          _mm_storeu_pd(oDiM + j, _mm_unpackhi_pd(di0, di1));
        }
        if constexpr (kIndex) {
          dis[j] = di0;
          dis[j + 1] = di1;
          const __m128d x0 = pushLines(prevDis[j]), x1 = pushLines(prevDis[j + 1]);
          // IndexOfFull on both bars: (plus, plus) and (minus, minus) of the two.
          const __m128d sp = _mm_unpacklo_pd(x0, x1), sm = _mm_unpackhi_pd(x0, x1);
          const __m128d sum = _mm_add_pd(sp, sm), over = _mm_cmpgt_pd(sum, leastBoth);
          const __m128d q = store(_mm_div_pd(_mm_mul_pd(hundred, _mm_andnot_pd(sign, _mm_sub_pd(sp, sm))), sum));
          _mm_storeu_pd(prevAdx + j, _mm_or_pd(_mm_and_pd(over, q), _mm_andnot_pd(over, miss)));
        }
      }
      for (; j < m; ++j) {
        const double tr = trs[j];
        const __m128d mvNew = moves[j];
        avg = (wcLess * avg + tr) / wc;
        if constexpr (kWork) {
          oTr[j] = tr;
          _mm_storel_pd(oDmP + j, mvNew);
          _mm_storeh_pd(oDmM + j, mvNew);
          oAvg[j] = Store(avg);
        }
        const __m128d sums = pushMoves(mvNew);
        __m128d di = miss;
        if (avg > 0.0) di = store(_mm_mul_pd(sums, _mm_set1_pd(100.0 / (avg * capD))));
        if constexpr (kDi) {
          _mm_storel_pd(oDiP + j, di);
          _mm_storeh_pd(oDiM + j, di);
        }
        if constexpr (kIndex) {
          dis[j] = di;
          const __m128d spm = pushLines(prevDis[j]);
          prevAdx[j] = IndexOfFull(_mm_cvtsd_f64(spm), _mm_cvtsd_f64(_mm_unpackhi_pd(spm, spm)), least);
        }
      }
      pushes += m;
      removals = next;
      nzUp = pushes - mvRuns.Plus();
      nzDown = pushes - mvRuns.Minus();
      if constexpr (kIndex) {
        xPushes += m;
        xRemovals = xNext;
        nzP = xPushes - dlRuns.Plus();
        nzM = xPushes - dlRuns.Minus();
      }
    } else {
      // The smoothing, the movements' windows and the DI lines, and beside them the index of the
      // block before: a bar's own index would wait on two divisions after its smoothing and hold
      // up the next bars' smoothing behind them.
      for (j = 0; j < m; ++j) {
        const double tr = trs[j];
        const __m128d mvNew = moves[j];
        // RangeMean's steps, its warm-up apart: once the period is reached the count stays.
        if (wn < period) [[unlikely]] {
          ++wn;
          wc = wn;
          wcLess = wc - 1.0;
          avg = wn == 1 ? tr : (wcLess * avg + tr) / wc;
        } else {
          avg = (wcLess * avg + tr) / wc;
        }
        if constexpr (kWork) {
          oTr[j] = tr;
          _mm_storel_pd(oDmP + j, mvNew);
          _mm_storeh_pd(oDmM + j, mvNew);
          oAvg[j] = Store(avg);
        }
        // The movements' windows.
        if (count == cap) {
          sMv = _mm_sub_pd(sMv, slot(mv, next));
          ++removals;
        } else {
          ++count;
        }
        _mm_storeu_pd(mv + 2 * next, mvNew);
        next = next + 1 == cap ? 0 : next + 1;
        ++pushes;
        const int mvNz = _mm_movemask_pd(_mm_cmpneq_pd(mvNew, zero));
        nzUp = Pick(mvNz & 1, nzUp, pushes);
        nzDown = Pick(mvNz & 2, nzDown, pushes);
        sMv = _mm_add_pd(sMv, mvNew);
        if (removals >= cap) [[unlikely]] {
          removals = 0;
          sMv = SumPairs(mv, cap, next, asIs);
        }
        // The DI lines.
        __m128d di = miss;
        if (avg > 0.0) [[likely]] {
          const double scale = 100.0 / (avg * static_cast<double>(count));
          const int zeros =
              static_cast<int>(pushes - nzUp >= count) | (static_cast<int>(pushes - nzDown >= count) << 1);
          di = store(_mm_mul_pd(_mm_and_pd(sMv, keep[zeros]), _mm_set1_pd(scale)));
        }
        if constexpr (kDi) {
          _mm_storel_pd(oDiP + j, di);
          _mm_storeh_pd(oDiM + j, di);
        }
        if constexpr (kIndex) {
          dis[j] = di;
          if (j < prevM) index(prevDis, prevAdx, j);
        }
      }
    }
    if constexpr (kIndex) {
      for (j = m; j < prevM; ++j) index(prevDis, prevAdx, j);
      std::swap(dis, prevDis);
      prevAdx = oAdx;
      prevM = m;
    }
    cols.Flush(m);
  }
  if constexpr (kIndex)
    for (std::size_t q = 0; q < prevM; ++q) index(prevDis, prevAdx, q);
}
#endif

template <bool kWork, bool kDi, bool kIndex>
void AdxChoose(const Bars& bars, int period, AdxOut& out) {
#if defined(__SSE2__)
  const std::size_t n = bars.size();
  // Closes counted and tame, highs and lows present and tame.
  if ((kDi || kIndex) && n > 1 && bars.high.size() >= n && bars.low.size() >= n &&
      AllWithin(bars.close.data(), n, 0.0, kTame) && AllTame(bars.high.data(), n) && AllTame(bars.low.data(), n)) {
    AdxWhole<kWork, kDi, kIndex>(bars, period, out);
    return;
  }
#endif
  AdxRun<kWork, kDi, kIndex>(bars, period, out);
}

// The kernel for the parts taken, chosen once: each combination is its own loop.
template <bool kWork>
void AdxLines(const Bars& bars, int period, const AdxParts& parts, AdxOut& out) {
  if (parts.lines && parts.index)
    AdxChoose<kWork, true, true>(bars, period, out);
  else if (parts.index)
    AdxChoose<kWork, false, true>(bars, period, out);
  else if (parts.lines)
    AdxChoose<kWork, true, false>(bars, period, out);
  else if constexpr (kWork)
    AdxChoose<kWork, false, false>(bars, period, out);
}

}  // namespace

AdxOut Adx(const Bars& bars, int period, AdxParts parts) {
  const std::size_t n = bars.size();
  AdxOut out;
  if (period < 1) {
    if (parts.workings)
      for (Column* c : {&out.dmPlus, &out.dmMinus, &out.trueRange, &out.trueRangeAvg}) *c = MissingColumn(n);
    if (parts.lines) out.diPlus = MissingColumn(n), out.diMinus = MissingColumn(n);
    if (parts.index) out.adx = MissingColumn(n);
    return out;
  }
  if (parts.workings)
    AdxLines<true>(bars, period, parts, out);
  else
    AdxLines<false>(bars, period, parts, out);
  return out;
}

// The window's typical prices are kept twice over in a buffer of two windows, so that the
// deviation runs over consecutive values and checks none of them while the whole window is
// present; the columns go out a block of bars at a time. kWork: whether the workings are stored;
// the index is the same either way.
namespace {
template <bool kWork>
void CciRun(const Bars& bars, int period, CciOut& out) {
  const std::size_t n = bars.size();
  const std::size_t cap = static_cast<std::size_t>(WindowCap(period, n));
  std::vector<double> tps(2 * cap);
  std::size_t w = 0, count = 0;  // next slot; slots filled
  WindowSum sum(static_cast<int>(cap));
  const double perCap = 1.0 / static_cast<double>(cap);
  const std::size_t nh = std::min(n, bars.high.size()), nl = std::min(n, bars.low.size());
  const double* const close = bars.close.data();
  bool first = true;
  BlockColumns<4> cols({kWork ? &out.typical : nullptr, kWork ? &out.meanTP : nullptr,
                        kWork ? &out.meanDeviation : nullptr, &out.cci},
                       n);
  for (std::size_t b0 = 0; b0 < n; b0 += cols.kBlock) {
    const std::size_t k = std::min(cols.kBlock, n - b0);
    double* const oTp = cols[0];
    double* const oMean = cols[1];
    double* const oDev = cols[2];
    double* const oCci = cols[3];
    // The index's numerators and denominators, divided two at a time after the block (the same
    // quotients); a bar without an index divides 0 by 1 and is written missing.
    alignas(16) double num[BlockColumns<4>::kBlock], den[BlockColumns<4>::kBlock];
    bool has[BlockColumns<4>::kBlock];
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t i = b0 + j;
      const double c = close[i];
      if constexpr (kWork) oTp[j] = oMean[j] = oDev[j] = kMissing;
      num[j] = 0.0;
      den[j] = 1.0;
      has[j] = false;
      if (!Counted(c)) continue;
      const double h = i < nh ? bars.high[i] : kMissing, l = i < nl ? bars.low[i] : kMissing;
      const double tp = Present(h) && Present(l) ? Store((h + l + c) / 3.0) : kMissing;
      if constexpr (kWork) oTp[j] = tp;
      tps[w] = tps[w + cap] = tp;
      w = w + 1 == cap ? 0 : w + 1;
      count += count < cap;
      sum.Push(tp);
      if (first) {  // the unit's first counted bar has nothing to compare with
        first = false;
        continue;
      }
      // Mean deviation of the window's typical prices from the window's current mean.
      const double* v = tps.data() + (count == cap ? w : 0);
      double mean, dev;
      if (sum.Present() == cap) {  // a full window, all present
        // The mean by a division as ever: the index takes a close typical price less the mean,
        // where a last-place change in the mean would show; the deviation only scales it.
        mean = sum.Sum() / static_cast<double>(cap);
        dev = SumOfDistances(v, cap, mean) * perCap;
      } else {
        mean = sum.Mean();
        if (!Present(mean)) continue;
        dev = 0.0;
        for (std::size_t t = 0; t < count; ++t)
          if (Present(v[t])) dev += std::fabs(v[t] - mean);
        dev /= static_cast<double>(sum.Present());
      }
      if constexpr (kWork) {
        oMean[j] = Store(mean);
        oDev[j] = Store(dev);
      }
      if (!Present(tp) || !(dev > 1e-12 * std::fabs(mean))) continue;  // flat window: no index
      num[j] = tp - mean;
      den[j] = dev * 0.015;
      has[j] = true;
    }
    std::size_t j = 0;
#if defined(__SSE2__)
    for (; j + 2 <= k; j += 2) _mm_storeu_pd(oCci + j, _mm_div_pd(_mm_load_pd(num + j), _mm_load_pd(den + j)));
#endif
    for (; j < k; ++j) oCci[j] = num[j] / den[j];
    for (j = 0; j < k; ++j) oCci[j] = has[j] ? Store(oCci[j]) : kMissing;
    cols.Flush(k);
  }
}
}  // namespace

CciOut Cci(const Bars& bars, int period, CciParts parts) {
  const std::size_t n = bars.size();
  CciOut out;
  if (period < 1) {
    if (parts.workings)
      for (Column* c : {&out.typical, &out.meanTP, &out.meanDeviation}) *c = MissingColumn(n);
    out.cci = MissingColumn(n);
    return out;
  }
  if (parts.workings)
    CciRun<true>(bars, period, out);
  else
    CciRun<false>(bars, period, out);
  return out;
}

Column WmR(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  Column out = MissingColumn(n);
  if (period < 1 || n == 0) return out;
  const std::size_t cap = WindowCap(period, n);
  StreamRange w(cap);
  const std::size_t nh = std::min(n, bars.high.size()), nl = std::min(n, bars.low.size());
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.close[i];
    if (!Counted(c)) continue;
    const StreamRange::Extremes e =
        w.Push(SlotHigh(i < nh ? bars.high[i] : kMissing), SlotLow(i < nl ? bars.low[i] : kMissing));
    const double hi = e.high.value, lo = e.low.value;
    // The first counted bar has nothing to compare with; a window without a high or a low, or
    // a flat one, gives no value (the infinities of empty windows fail the comparison too).
    if (first || !(hi > lo)) {
      first = false;
      continue;
    }
    out[i] = Store((hi - c) / (hi - lo) * -100.0);
  }
  return out;
}

namespace {

// Aroon of a unit whose every bar is counted with a high and a low: every bar a slot, both lines
// on every bar but the first, the columns written once. Over a full window the place's share is
// one of cap values, taken from a table computed by the same expression rather than divided
// per bar.
AroonOut AroonWhole(const Bars& bars, std::size_t cap) {
  const std::size_t n = bars.size();
  AroonOut out;
  BlockColumns<3> cols({&out.up, &out.down, &out.diff}, n);
  std::vector<double> share(cap + 1);
  for (std::size_t p = 1; p <= cap; ++p)
    share[p] = 100.0 * static_cast<double>(p) / static_cast<double>(cap);
  StreamRange w(cap);
  const double* const hs = bars.high.data();
  const double* const ls = bars.low.data();
  for (std::size_t b0 = 0; b0 < n; b0 += cols.kBlock) {
    const std::size_t m = std::min(cols.kBlock, n - b0);
    double* const oUp = cols[0];
    double* const oDown = cols[1];
    double* const oDiff = cols[2];
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t i = b0 + j;
      const StreamRange::Extremes e = w.Push(hs[i], ls[i]);
      // Places count from 1 for the window's oldest slot.
      const std::size_t k = i + 1;
      double up, down;
      if (k >= cap) {
        const std::size_t first = k - cap;
        up = share[e.high.at - first + 1];
        down = share[e.low.at - first + 1];
      } else {
        up = 100.0 * static_cast<double>(e.high.at + 1) / static_cast<double>(k);
        down = 100.0 * static_cast<double>(e.low.at + 1) / static_cast<double>(k);
      }
      oUp[j] = up;
      oDown[j] = down;
      oDiff[j] = up - down;
    }
    if (b0 == 0) oUp[0] = oDown[0] = oDiff[0] = kMissing;  // the first bar has no window yet
    cols.Flush(m);
  }
  return out;
}

}  // namespace

AroonOut Aroon(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  const std::size_t nh = std::min(n, bars.high.size()), nl = std::min(n, bars.low.size());
  if (period >= 1 && n > 0 && nh == n && nl == n && AllCounted(bars.close.data(), n) &&
      AllPresent(bars.high.data(), n) && AllPresent(bars.low.data(), n))
    return AroonWhole(bars, static_cast<std::size_t>(WindowCap(period, n)));
  AroonOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  if (period < 1 || n == 0) return out;
  const std::size_t cap = WindowCap(period, n);
  StreamRange w(cap);
  std::size_t k = 0;  // counted bars before this one
  for (std::size_t i = 0; i < n; ++i) {
    if (!Counted(bars.close[i])) continue;
    const StreamRange::Extremes e =
        w.Push(SlotHigh(i < nh ? bars.high[i] : kMissing), SlotLow(i < nl ? bars.low[i] : kMissing));
    const SlotValue hi = e.high, lo = e.low;
    if (k++ == 0) continue;
    // Places count from 1 for the window's oldest slot.
    const std::size_t slots = k < cap ? k : cap, first = k - slots;
    const bool up = hi.value != StreamRange::kNoHigh, down = lo.value != StreamRange::kNoLow;
    if (up) out.up[i] = 100.0 * static_cast<double>(hi.at - first + 1) / static_cast<double>(slots);
    if (down) out.down[i] = 100.0 * static_cast<double>(lo.at - first + 1) / static_cast<double>(slots);
    if (up && down) out.diff[i] = out.up[i] - out.down[i];
  }
  return out;
}

// A block of bars at a time: first each bar's window extremes, then the raw values of the block
// two to an instruction, then the means; the columns are written once, from the block's buffers.
StoOut Stochastic(const Bars& bars, const StoParams& p) {
  const std::size_t n = bars.size();
  StoOut out;
  StoKind kind = p.kind;
  if (kind != StoKind::kFast && kind != StoKind::kSlow) kind = StoKind::kFull;
  const int kSmooth = kind == StoKind::kSlow ? 3 : p.x;
  if (!p.rawK && !p.lines) return out;
  if (p.k < 1 || p.d < 1 || (kind == StoKind::kFull && p.x < 1) || n == 0) {
    if (p.rawK) out.rawK = MissingColumn(n);
    if (p.lines) out.k = MissingColumn(n), out.d = MissingColumn(n);
    return out;
  }

  StreamRange w(WindowCap(p.k, n));
  const std::size_t nh = std::min(n, bars.high.size()), nl = std::min(n, bars.low.size());
  WindowSum kWin(WindowCap(kSmooth, n)), dWin(WindowCap(p.d, n));
  // Means of full windows by a product: three divisions a bar would be most of its time.
  const std::size_t kFull = static_cast<std::size_t>(kSmooth), dFull = static_cast<std::size_t>(p.d);
  const double perK = 1.0 / kSmooth, perD = 1.0 / p.d;
  auto mean = [](const WindowSum& w, std::size_t full, double per) {
    return w.Present() == full ? w.Sum() * per : w.Mean();
  };
  const double* const close = bars.close.data();
  BlockColumns<3> cols({p.rawK ? &out.rawK : nullptr, p.lines ? &out.k : nullptr, p.lines ? &out.d : nullptr}, n);
  constexpr std::size_t kBlock = BlockColumns<3>::kBlock;
  // raw: the block's raw values while the caller does not take them.
  alignas(16) double num[kBlock], den[kBlock], his[kBlock], los[kBlock], raw[kBlock];
  // Every bar counted with a high and a low (the usual unit): the window is the last bars
  // themselves and nothing needs checking.
  const bool whole = nh == n && nl == n && AllCounted(close, n) && AllPresent(bars.high.data(), n) &&
                     AllPresent(bars.low.data(), n);
  PairRange pairs(bars.high.data(), bars.low.data(), WindowCap(p.k, n));
  long counted = 0;
  for (std::size_t b0 = 0; b0 < n; b0 += kBlock) {
    const std::size_t m = std::min(kBlock, n - b0);
    double* const oRaw = p.rawK ? cols[0] : raw;
    double* const oK = cols[1];
    double* const oD = cols[2];
    // The extremes: a bar with a raw value gets its numerator and a positive span; any other
    // (not counted, the unit's first, a flat window or one without a high or a low) a span of 0.
    long c0 = counted;
    if (whole) {
      pairs.Run(m, his, los);
      for (std::size_t j = 0; j < m; ++j) {
        const double hi = his[j], lo = los[j];
        const bool raw = (b0 + j > 0) & (hi > lo);
        num[j] = raw ? 100.0 * (close[b0 + j] - lo) : 0.0;
        den[j] = raw ? hi - lo : 0.0;
      }
    }
    for (std::size_t j = 0; j < m && !whole; ++j) {
      const std::size_t i = b0 + j;
      const double c = close[i];
      num[j] = 0.0;
      den[j] = 0.0;
      if (!Counted(c)) continue;
      // Infinities of a window without a high or a low fail the comparison.
      const StreamRange::Extremes e =
          w.Push(SlotHigh(i < nh ? bars.high[i] : kMissing), SlotLow(i < nl ? bars.low[i] : kMissing));
      const double hi = e.high.value, lo = e.low.value;
      if (++c0 > 1 && hi > lo) {
        num[j] = 100.0 * (c - lo);
        den[j] = hi - lo;
      }
    }
    std::size_t j = 0;
#if defined(__SSE2__)
    for (; j + 2 <= m; j += 2)
      _mm_storeu_pd(oRaw + j, _mm_div_pd(_mm_load_pd(num + j), _mm_load_pd(den + j)));
#endif
    for (; j < m; ++j) oRaw[j] = num[j] / den[j];
    if (!p.lines) {  // a bar that is not counted has a span of 0 too
      for (j = 0; j < m; ++j) oRaw[j] = den[j] > 0.0 ? Store(oRaw[j]) : kMissing;
      counted = c0;  // the next block's first raw value needs the count (the whole unit does not)
      cols.Flush(m);
      continue;
    }
    // The usual block past the unit's first bars: every bar counted with a raw value, all tame,
    // and both windows holding only present values. A present value enters such a window as
    // Push would take it, without Push's checks for missing ones, and the means stay finite.
    const bool tame = whole && counted >= 2 && AllWithin(den, m, 0.0) && AllTame(oRaw, m);
    if (tame && kind == StoKind::kFast && dWin.CanLean() && dWin.Present() == dFull) {
      // %K is the raw value itself, %D the product of its full window's sum.
      WindowSum::Lean dl(dWin);
      for (j = 0; j < m; ++j) {
        oK[j] = oRaw[j];
        oD[j] = dl.Push(oRaw[j]) * perD;
      }
      dl.Done(m);
      counted += static_cast<long>(m);
      cols.Flush(m);
      continue;
    }
    if (tame && kind != StoKind::kFast && kWin.Present() == kWin.Slots() && dWin.Present() == dWin.Slots()) {
      if (kWin.CanLean() && dWin.CanLean() && kWin.Present() == kFull && dWin.Present() == dFull) {
        // Both windows full: their sums kept in registers, and the means their sums' products.
        WindowSum::Lean kl(kWin), dl(dWin);
        for (j = 0; j < m; ++j) {
          const double k = kl.Push(oRaw[j]) * perK;
          oK[j] = k;
          oD[j] = dl.Push(k) * perD;
        }
        kl.Done(m);
        dl.Done(m);
        counted += static_cast<long>(m);
        cols.Flush(m);
        continue;
      }
      for (j = 0; j < m; ++j) {
        kWin.PushPresent(oRaw[j]);
        const double k = mean(kWin, kFull, perK);
        oK[j] = k;
        dWin.PushPresent(k);
        oD[j] = mean(dWin, dFull, perD);
      }
      counted += static_cast<long>(m);
      cols.Flush(m);
      continue;
    }
    for (j = 0; j < m; ++j) {
      const std::size_t i = b0 + j;
      oK[j] = oD[j] = kMissing;
      if (!Counted(close[i])) {
        oRaw[j] = kMissing;
        continue;
      }
      ++counted;
      const double raw = den[j] > 0.0 ? Store(oRaw[j]) : kMissing;
      oRaw[j] = raw;
      // Every mean is over the values present in its window.
      if (kind == StoKind::kFast) {
        oK[j] = raw;
        dWin.Push(raw);
        if (counted > 1) oD[j] = mean(dWin, dFull, perD);
        continue;
      }
      oK[j] = raw;
      kWin.Push(raw);
      if (counted == 1) continue;
      const double k = mean(kWin, kFull, perK);
      oK[j] = k;
      // %D averages the smoothed %K of the bars that had a raw value.
      dWin.Push(Present(raw) ? k : kMissing);
      if (counted == 2) continue;
      oD[j] = mean(dWin, dFull, perD);
    }
    cols.Flush(m);
  }
  return out;
}

FisherOut Fisher(const Bars& bars, int period) {
  const std::size_t n = bars.size();
  FisherOut out{MissingColumn(n), MissingColumn(n)};
  if (period < 1 || n == 0) return out;
  // Slots: the bars with both a high and a low.
  const std::size_t m = std::min({n, bars.high.size(), bars.low.size()});
  // The window repeats the first bar until it is full, which is the extreme over the bars so far.
  const std::size_t cap = WindowCap(period, n);
  StreamRange w(cap);
  double prevValue = 0.0, prevFisher = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const double h = bars.high[i], l = bars.low[i];
    if (!(Present(h) & Present(l))) continue;
    const StreamRange::Extremes e = w.Push(h, l);
    const double hi = e.high.value, lo = e.low.value;
    double v = 0.0;
    if (std::fabs(hi - lo) > 1e-7) v = (((h + l) * 0.5 - lo) / (hi - lo) - 0.5) * 0.66 + prevValue * 0.67;
    if (v > 0.99) v = 0.999;
    if (v < -0.99) v = -0.999;
    const double f = 0.5 * std::log((1.0 + v) / (1.0 - v)) + 0.5 * prevFisher;
    out.fisher[i] = Store(f);
    out.trigger[i] = Store(prevFisher);
    prevValue = v;
    prevFisher = f;
  }
  return out;
}

}  // namespace osc
