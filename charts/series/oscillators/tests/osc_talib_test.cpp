// The kernels against an independent library's indicators on a clean series near 100, where
// both define the same quantity: equal to 1e-9 wherever both have values (or, where only the
// seeding differs, once its effect has decayed). Built only with a reference source tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "charts/series/oscillators/kernels/osckernels.h"
#include "charts/series/oscillators/tests/osc_test_bars.h"

extern "C" {
#include "ta_libc.h"
}

namespace osc {
namespace {

using test::M;
using test::RandomBars;
using test::TestBars;

// The tail comparisons start at bar 400 of these 600, which leaves recursive averages room to
// forget how they were seeded.
constexpr int kBars = 600;

// Built on the first call and kept for the whole run, so the library is initialised once. Each
// test calls this before its first reference function, which the initialisation relies on.
const TestBars& Clean() {
  static const TestBars bars = [] {
    TA_Initialize();
    return RandomBars(kBars, 42, false);
  }();
  return bars;
}

// Runs a reference function that writes one or two outputs from outBegIdx on and spreads its
// outputs over the bar indices (missing before outBegIdx).
struct RefOut {
  Column a, b;
};
using RefCall = std::function<TA_RetCode(int* beg, int* nb, double* a, double* b)>;
// A call that writes only `a` leaves `b` at its initial zeros, so out.b then holds 0 rather than
// missing over the output range and must not be compared.
RefOut Reference(const RefCall& call) {
  std::vector<double> a(kBars), b(kBars);
  int beg = 0, nb = 0;
  EXPECT_EQ(call(&beg, &nb, a.data(), b.data()), TA_SUCCESS);
  RefOut out{MissingColumn(kBars), MissingColumn(kBars)};
  for (int k = 0; k < nb; ++k) {
    // Outputs are packed from index 0. With beg = 5, a[0] belongs to bar 5 and bars 0 to 4 stay
    // missing.
    out.a[beg + k] = a[k];
    out.b[beg + k] = b[k];
  }
  return out;
}

// Compares where both have values from bar `from` on; at least `minCompared` bars must be.
void ExpectSame(const Column& mine, const Column& ref, std::size_t from, double tol,
                const std::string& what, std::size_t minCompared = 100) {
  std::size_t compared = 0;
  for (std::size_t i = from; i < mine.size(); ++i) {
    // Bars where either side is missing are skipped, so a different warm-up length alone does not
    // fail a test.
    if (mine[i] == M || ref[i] == M) continue;
    ++compared;
    ASSERT_NEAR(mine[i], ref[i], tol) << what << " bar " << i;
  }
  // Without this count, a column that is missing throughout would pass with nothing compared.
  EXPECT_GE(compared, minCompared) << what;
}

// The slowest average, 26 bars, keeps 25/27 of a seeding difference per bar. Over the roughly 370
// bars before the tail that shrinks it below 1e-12, well inside the tolerance.
TEST(OscReference, MacdAndPpoTailsAfterTheSeedsDecay) {
  const TestBars& b = Clean();
  const MacdOut m = Macd(b.View(), {12, 26, 9});
  const RefOut r = Reference([&](int* beg, int* nb, double* a, double* c) {
    // The library also writes a histogram and needs a buffer for it; the values are discarded.
    static std::vector<double> hist(kBars);
    return TA_MACD(0, kBars - 1, b.close.data(), 12, 26, 9, beg, nb, a, c, hist.data());
  });
  ExpectSame(m.line, r.a, kBars - 200, 1e-9, "MACD", 200);
  ExpectSame(m.signal, r.b, kBars - 200, 1e-9, "MACD signal", 200);

  const MacdOut p = Ppo(b.View(), {12, 26, 9});
  const RefOut rp = Reference([&](int* beg, int* nb, double* a, double*) {
    return TA_PPO(0, kBars - 1, b.close.data(), 12, 26, TA_MAType_EMA, beg, nb, a);
  });
  ExpectSame(p.line, rp.a, kBars - 200, 1e-9, "PPO", 200);
}

TEST(OscReference, RocFromThePeriodPlusFirstBar) {
  const TestBars& b = Clean();
  for (int n : {1, 5, 20}) {
    const RefOut r = Reference([&](int* beg, int* nb, double* a, double*) {
      return TA_ROC(0, kBars - 1, b.close.data(), n, beg, nb, a);
    });
    // Demanding kBars - n comparisons means every bar from n on must have a value on both sides,
    // for n = 20 all 580 of them.
    ExpectSame(Roc(b.View(), n), r.a, n, 1e-9, "ROC " + std::to_string(n), kBars - n);
  }
}

TEST(OscReference, TrixTail) {
  const TestBars& b = Clean();
  const RefOut r = Reference([&](int* beg, int* nb, double* a, double*) {
    return TA_TRIX(0, kBars - 1, b.close.data(), 15, beg, nb, a);
  });
  // Only the TRIX line is compared; the 9 has no counterpart in the library call.
  ExpectSame(Trix(b.View(), {15, 9}).trix, r.a, kBars - 200, 1e-9, "TRIX", 200);
}

TEST(OscReference, RangeIndicatorsWhereBothHaveValues) {
  const TestBars& b = Clean();
  const double *h = b.high.data(), *l = b.low.data(), *c = b.close.data();

  const RefOut cci = Reference([&](int* beg, int* nb, double* a, double*) {
    return TA_CCI(0, kBars - 1, h, l, c, 20, beg, nb, a);
  });
  // These windowed indicators carry no seed forward, so the comparison can start at bar 0 instead
  // of in the tail.
  ExpectSame(Cci(b.View(), 20).cci, cci.a, 0, 1e-9, "CCI");

  const RefOut willr = Reference([&](int* beg, int* nb, double* a, double*) {
    return TA_WILLR(0, kBars - 1, h, l, c, 14, beg, nb, a);
  });
  ExpectSame(WmR(b.View(), 14), willr.a, 0, 1e-9, "Williams %R");

  const RefOut fast = Reference([&](int* beg, int* nb, double* a, double* d) {
    return TA_STOCHF(0, kBars - 1, h, l, c, 14, 3, TA_MAType_SMA, beg, nb, a, d);
  });
  const StoOut f = Stochastic(b.View(), {StoKind::kFast, 14, 3, 3});
  ExpectSame(f.k, fast.a, 0, 1e-9, "fast %K");
  ExpectSame(f.d, fast.b, 0, 1e-9, "fast %D");

  const RefOut slow = Reference([&](int* beg, int* nb, double* a, double* d) {
    return TA_STOCH(0, kBars - 1, h, l, c, 14, 3, TA_MAType_SMA, 3, TA_MAType_SMA, beg, nb, a, d);
  });
  const StoOut s = Stochastic(b.View(), {StoKind::kSlow, 14, 3, 3});
  ExpectSame(s.k, slow.a, 0, 1e-9, "slow %K");
  ExpectSame(s.d, slow.b, 0, 1e-9, "slow %D");

  const RefOut sd = Reference([&](int* beg, int* nb, double* a, double*) {
    // The factor 1.0 leaves the deviation unscaled. The library divides by the 20 values, not by
    // 19, so the kernel must do the same to match.
    return TA_STDDEV(0, kBars - 1, c, 20, 1.0, beg, nb, a);
  });
  ExpectSame(StdDev(b.View(), 20), sd.a, 0, 1e-9, "STDEV");

  const RefOut atr = Reference([&](int* beg, int* nb, double* a, double*) {
    return TA_ATR(0, kBars - 1, h, l, c, 14, beg, nb, a);
  });
  // Wilder's smoothing keeps 13/14 of a seeding difference per bar, so only the last 200 bars are
  // compared.
  ExpectSame(Atr(b.View(), 14).atr, atr.a, kBars - 200, 1e-9, "ATR tail", 200);
}

}  // namespace
}  // namespace osc
