// Kernels built on exponential averages of the close: MACD, PPO, PMO, TRIX and TSI.
#include <cmath>

#include "charts/series/oscillators/kernels/osckernels.h"

namespace osc {

namespace {

// Each kernel walks one unit's bars once in list order and returns full-length columns aligned
// with them, holding its running averages only for the call. A bar without a counted close stays
// missing in every column and advances no average, and a period below 1 leaves all columns
// missing. MACD and PPO share one core. That core and Trix each have a block-wise path for units
// where every close counts, whose arithmetic must match the general loop below it. SmoothLine
// instead works on columns already calculated.
MacdOut MacdCore(const Bars& bars, const MacdParams& p, bool percent) {
  const std::size_t n = bars.size();
  const bool valid = p.low >= 1 && p.high >= 1 && p.signal >= 1;
  WarmEma e1(p.low, p.low), e2(p.high, p.high);
  // With high 26 and signal 9, the signal's weight falls to 2/27 at its 26th input, then rises to
  // 2/10 from the 27th.
  WarmEma sig(p.high, p.signal);  // the signal's warm-up runs on the long period
  const double* const close = bars.close.data();
  if (valid && n > 0 && AllCounted(close, n)) {
    // Every bar counted (the usual unit): each value stored once, without the fill.
    MacdOut out;
    // The columns are sized without a fill, so the loop must write all four values for every bar.
    BlockColumns<4> cols({&out.emaLow, &out.emaHigh, &out.line, &out.signal}, n);
    for (std::size_t b0 = 0; b0 < n; b0 += cols.kBlock) {
      const std::size_t m = std::min(cols.kBlock, n - b0);
      double* const oLow = cols[0];
      double* const oHigh = cols[1];
      double* const oLine = cols[2];
      double* const oSig = cols[3];
      for (std::size_t j = 0; j < m; ++j) {
        const double c = close[b0 + j];
        const double a = e1.Add(c), b = e2.Add(c);
        // With a = 51 and b = 50 the line is 1 for MACD and 2 for PPO.
        const double line = percent ? (a - b) / b * 100.0 : a - b;
        oLow[j] = Store(a);
        oHigh[j] = Store(b);
        oLine[j] = Store(line);
        oSig[j] = Store(sig.Add(line));
      }
      // Moves the block pointers on, which is why they are fetched again at the top of each block.
      cols.Flush(m);
    }
    return out;
  }
  MacdOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  if (!valid) return out;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    const double a = e1.Add(c), b = e2.Add(c);
    const double line = percent ? (a - b) / b * 100.0 : a - b;
    out.emaLow[i] = Store(a);
    out.emaHigh[i] = Store(b);
    out.line[i] = Store(line);
    out.signal[i] = Store(sig.Add(line));
  }
  return out;
}

}  // namespace

MacdOut Macd(const Bars& bars, const MacdParams& p) { return MacdCore(bars, p, false); }
MacdOut Ppo(const Bars& bars, const MacdParams& p) { return MacdCore(bars, p, true); }

Column SmoothLine(const Column& line, const Column& signal, double alpha) {
  Column out = MissingColumn(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!Present(line[i])) continue;
    // The i == 0 test must come first, as i - 1 would wrap; a signal shorter than the line counts
    // as missing past its end.
    const bool restart = i == 0 || !Present(line[i - 1]) || i - 1 >= signal.size() ||
                         !Present(signal[i - 1]) || !Present(out[i - 1]);
    out[i] = restart ? line[i] : Store(alpha * line[i] + (1.0 - alpha) * out[i - 1]);
  }
  return out;
}

PmoOut Pmo(const Bars& bars, const PmoParams& p) {
  const std::size_t n = bars.size();
  PmoOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  if (p.first < 1 || p.second < 1 || p.signal < 1) return out;
  // The first two averages weigh by 2 / period, the signal by 2 / (period + 1); all start at 0
  // rather than at their first input.
  Ema s1(2.0 / p.first, 0.0), pmo(2.0 / p.second, 0.0), sig(Ema::AlphaOf(p.signal), 0.0);
  double prev = kMissing;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    if (prev == kMissing) {
      out.roc[i] = out.smooth1[i] = out.pmo[i] = out.signal[i] = 0.0;
    } else {
      const double r = (c - prev) / prev * 100.0;
      out.roc[i] = Store(r);
      out.smooth1[i] = Store(s1.Add(r));
      // Needs s1 already advanced for this bar. With periods 20, 10 and 9, a first change of 2%
      // gives smooth1 0.2, pmo 0.2 * (10 * 0.2) = 0.4 and signal 0.08.
      out.pmo[i] = Store(pmo.Add(10.0 * s1.Value()));
      out.signal[i] = Store(sig.Add(pmo.Value()));
    }
    // Reached only by counted bars, so the next change spans any skipped ones.
    prev = c;
  }
  return out;
}

TrixOut Trix(const Bars& bars, const TrixParams& p) {
  const std::size_t n = bars.size();
  const double* const close = bars.close.data();
  if (p.ema >= 1 && p.signal >= 1 && n > 0 && AllCounted(close, n)) {
    // Every bar counted (the usual unit): each value stored once, without the fill.
    const double a = Ema::AlphaOf(p.ema);
    Ema e1(a), e2(a), e3(a), sig(Ema::AlphaOf(p.signal));
    TrixOut out;
    BlockColumns<5> cols({&out.ema1, &out.ema2, &out.ema3, &out.trix, &out.signal}, n);
    for (std::size_t b0 = 0; b0 < n; b0 += cols.kBlock) {
      const std::size_t m = std::min(cols.kBlock, n - b0);
      double* const o1 = cols[0];
      double* const o2 = cols[1];
      double* const o3 = cols[2];
      double* const oT = cols[3];
      double* const oS = cols[4];
      for (std::size_t j = 0; j < m; ++j) {
        // Read before the Add below overwrites it; it is kMissing until the first close seeds e3.
        const double prev3 = e3.Value();
        e3.Add(e2.Add(e1.Add(close[b0 + j])));
        o1[j] = Store(e1.Value());
        o2[j] = Store(e2.Value());
        o3[j] = Store(e3.Value());
        if (prev3 == kMissing) {  // the first bar has no change yet
          // Written explicitly because these columns have no missing fill; the general loop can
          // simply skip.
          oT[j] = oS[j] = kMissing;
          continue;
        }
        const double trix = (e3.Value() - prev3) / prev3 * 100.0;
        oT[j] = Store(trix);
        oS[j] = Store(sig.Add(trix));
      }
      cols.Flush(m);
    }
    return out;
  }
  TrixOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n), MissingColumn(n),
              MissingColumn(n)};
  if (p.ema < 1 || p.signal < 1) return out;
  const double a = Ema::AlphaOf(p.ema);
  Ema e1(a), e2(a), e3(a), sig(Ema::AlphaOf(p.signal));
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    const double prev3 = e3.Value();
    e3.Add(e2.Add(e1.Add(c)));
    out.ema1[i] = Store(e1.Value());
    out.ema2[i] = Store(e2.Value());
    out.ema3[i] = Store(e3.Value());
    // The first counted bar has no change yet; the signal starts at the first TRIX.
    if (prev3 == kMissing) continue;
    const double trix = (e3.Value() - prev3) / prev3 * 100.0;
    out.trix[i] = Store(trix);
    out.signal[i] = Store(sig.Add(trix));
  }
  return out;
}

TsiOut Tsi(const Bars& bars, const TsiParams& p) {
  const std::size_t n = bars.size();
  TsiOut out{MissingColumn(n), MissingColumn(n)};
  if (p.first < 1 || p.second < 1 || p.signal < 1) return out;
  const double a = Ema::AlphaOf(p.first), b = Ema::AlphaOf(p.second);
  // Signed and absolute changes run through the same two weights from 0, which keeps the ratio
  // within -100 to 100 apart from rounding.
  Ema e1(a, 0.0), e2(b, 0.0), a1(a, 0.0), a2(b, 0.0), sig(Ema::AlphaOf(p.signal), 0.0);
  double prev = kMissing;
  for (std::size_t i = 0; i < n; ++i) {
    const double c = bars.Close(i);
    if (!Counted(c)) continue;
    double tsi = 0.0;
    if (prev != kMissing) {
      const double m = c - prev;
      e2.Add(e1.Add(m));
      a2.Add(a1.Add(std::fabs(m)));
      // The denominator is 0 while the close has not moved yet. With both periods 3, closes 10,
      // 12, 11 give 0, then 100 * 0.5 / 0.5 = 100, then 100 * 0.25 / 0.75 = 33.3.
      tsi = a2.Value() == 0.0 ? 0.0 : 100.0 * e2.Value() / a2.Value();
      sig.Add(tsi);
    }
    out.tsi[i] = Store(tsi);
    // On the first counted bar this is the signal's start value, 0, since nothing has been added.
    out.signal[i] = Store(sig.Value());
    prev = c;
  }
  return out;
}

}  // namespace osc
