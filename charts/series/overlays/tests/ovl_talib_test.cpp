// The overlay kernels against an independent library's indicators on a clean series near 100,
// where both define the same quantity: equal to 1e-9 from the bar where the library's window is
// full; the average true ranges (seeded differently) once the seed has decayed. Built only with a
// reference source tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "charts/series/oscillators/tests/osc_test_bars.h"
#include "charts/series/overlays/kernels/ovlkernels.h"

extern "C" {
#include "ta_libc.h"
}

namespace osc {
namespace {

using test::M;

struct RefOut {
  Column a, b, c;
};
using RefCall = std::function<TA_RetCode(int end, int* beg, int* nb, double* a, double* b, double* c)>;
RefOut Reference(std::size_t n, const RefCall& call) {
  std::vector<double> a(n), b(n), c(n);
  int beg = 0, nb = 0;
  EXPECT_EQ(call(static_cast<int>(n) - 1, &beg, &nb, a.data(), b.data(), c.data()), TA_SUCCESS);
  RefOut out{MissingColumn(n), MissingColumn(n), MissingColumn(n)};
  for (int k = 0; k < nb; ++k) out.a[beg + k] = a[k], out.b[beg + k] = b[k], out.c[beg + k] = c[k];
  return out;
}

void ExpectSame(const Column& mine, const Column& ref, std::size_t from, double tol, const std::string& what) {
  std::size_t compared = 0;
  for (std::size_t i = from; i < mine.size(); ++i) {
    ASSERT_NE(M, ref[i]) << what << " bar " << i;
    ASSERT_NE(M, mine[i]) << what << " bar " << i;
    ASSERT_NEAR(mine[i], ref[i], tol) << what << " bar " << i;
    ++compared;
  }
  EXPECT_GE(compared, 100u) << what;
}

const test::TestBars& Clean(std::size_t n) {
  static const test::TestBars b600 = [] {
    TA_Initialize();
    return test::RandomBars(600, 42, false);
  }();
  static const test::TestBars b2000 = test::RandomBars(2000, 43, false);
  return n == 600 ? b600 : b2000;
}

TEST(OverlayReference, WindowsMatchTheLibraryFromTheirFullBar) {
  const test::TestBars& t = Clean(600);
  const Bars b = t.View();
  const double* h = t.high.data();
  const double* l = t.low.data();
  const double* c = t.close.data();
  const std::size_t n = t.close.size();

  const BollingerOut bb = Bollinger(b, 20, 2.0);
  const RefOut rb = Reference(n, [&](int end, int* beg, int* nb, double* u, double* m, double* lo) {
    return TA_BBANDS(0, end, c, 20, 2.0, 2.0, TA_MAType_SMA, beg, nb, u, m, lo);
  });
  ExpectSame(bb.upper, rb.a, 19, 1e-9, "BB upper");
  ExpectSame(bb.middle, rb.b, 19, 1e-9, "BB middle");
  ExpectSame(bb.lower, rb.c, 19, 1e-9, "BB lower");

  const DonchianOut dc = Donchian(b, 20);
  const RefOut rmax = Reference(n, [&](int end, int* beg, int* nb, double* a, double*, double*) {
    return TA_MAX(0, end, h, 20, beg, nb, a);
  });
  const RefOut rmin = Reference(n, [&](int end, int* beg, int* nb, double* a, double*, double*) {
    return TA_MIN(0, end, l, 20, beg, nb, a);
  });
  ExpectSame(dc.upper, rmax.a, 19, 0.0, "Donchian upper");
  ExpectSame(dc.lower, rmin.a, 19, 0.0, "Donchian lower");

  const IchimokuOut ic = Ichimoku(b, {});
  auto mid = [&](int period) {
    return Reference(n, [&, period](int end, int* beg, int* nb, double* a, double*, double*) {
      return TA_MIDPRICE(0, end, h, l, period, beg, nb, a);
    });
  };
  ExpectSame(ic.tenkan, mid(9).a, 8, 1e-9, "Tenkan");
  ExpectSame(ic.kijun, mid(26).a, 25, 1e-9, "Kijun");
  ExpectSame(ic.senkouB, mid(52).a, 51, 1e-9, "Senkou B");

  const KeltnerOut kc = Keltner(b, {});
  const RefOut rema = Reference(n, [&](int end, int* beg, int* nb, double* a, double*, double*) {
    return TA_EMA(0, end, c, 20, beg, nb, a);
  });
  ExpectSame(kc.ema, rema.a, 19, 1e-9, "Keltner average");
}

TEST(OverlayReference, AverageTrueRangesMatchOnceTheSeedHasDecayed) {
  const test::TestBars& t = Clean(2000);
  const std::size_t n = t.close.size();
  const double* h = t.high.data();
  const double* l = t.low.data();
  const double* c = t.close.data();
  auto atr = [&](int period) {
    return Reference(n, [&, period](int end, int* beg, int* nb, double* a, double*, double*) {
      return TA_ATR(0, end, h, l, c, period, beg, nb, a);
    });
  };
  const KeltnerOut kc = Keltner(t.View(), {20, 10, 3.0});
  ExpectSame(kc.atr, atr(10).a, n - 200, 1e-9, "Keltner ATR");
  ChandelierParams p;
  p.lines = 1;  // the long exit's smoothing stays in the column
  const ChandelierOut ch = Chandelier(t.View(), p);
  ExpectSame(ch.atr, atr(22).a, n - 200, 1e-9, "Chandelier ATR");
}


// KAMA with the library's fixed constants (2 and 30): the seeds differ (the library starts at
// the close before its first output), which the last 200 of 2,000 bars have long forgotten.
TEST(OverlayReference, KamaMatchesOnceTheSeedHasDecayed) {
  const test::TestBars& t = Clean(2000);
  const std::size_t n = t.close.size();
  const KamaOut mine = Kama(t.View(), {10, 2, 30});
  const RefOut ref = Reference(n, [&](int end, int* beg, int* nb, double* a, double*, double*) {
    return TA_KAMA(0, end, t.close.data(), 10, beg, nb, a);
  });
  ExpectSame(mine.kama, ref.a, n - 200, 1e-9, "KAMA");
}

// MAMA and FAMA fed the median price: the start-up differs (the library's own warm-up), the
// recurrences are the same, so the last 1,000 of 3,000 bars agree.
TEST(OverlayReference, MamaMatchesAfterTheStartUp) {
  const test::TestBars t = test::RandomBars(3000, 44, false);
  const std::size_t n = t.close.size();
  std::vector<double> median(n);
  for (std::size_t i = 0; i < n; ++i) median[i] = (t.high[i] + t.low[i]) / 2.0;
  const MamaOut mine = Mama(t.View(), 0.5, 0.05);
  const RefOut ref = Reference(n, [&](int end, int* beg, int* nb, double* a, double* b, double*) {
    return TA_MAMA(0, end, median.data(), 0.5, 0.05, beg, nb, a, b);
  });
  ExpectSame(mine.mama, ref.a, n - 1000, 1e-9, "MAMA");
  ExpectSame(mine.fama, ref.b, n - 1000, 1e-9, "FAMA");
}

// SAR: the library turns on a low equal to the level and bounds the reversal level by the bar's
// own high (low), and starts by its own rule. On bars without either (reversal bars made to lie
// within the extreme point; equal lows do not occur on random prices) both agree from the first
// reversal where they are on the same side.
TEST(OverlayReference, SarMatchesFromTheFirstCommonReversal) {
  test::TestBars t = test::RandomBars(2000, 45, false);
  const std::size_t n = t.close.size();
  SarOut mine;
  bool settled = false;
  for (int pass = 0; pass < 5000 && !settled; ++pass) {
    mine = Sar(t.View(), 0.02, 0.2);
    bool changed = false;
    for (std::size_t i = 2; i < n && !changed; ++i) {
      if (mine.trend[i] == mine.trend[i - 1] || mine.trend[i - 1] == 0) continue;
      // A turn at i: the level is the extreme point; the bar must not reach beyond it.
      if (mine.trend[i] < 0 && t.high[i] > mine.sar[i]) t.high[i] = mine.sar[i], changed = true;
      if (mine.trend[i] > 0 && t.low[i] < mine.sar[i]) t.low[i] = mine.sar[i], changed = true;
    }
    settled = !changed;
  }
  ASSERT_TRUE(settled);
  const RefOut ref = Reference(n, [&](int end, int* beg, int* nb, double* a, double*, double*) {
    return TA_SAR(0, end, t.high.data(), t.low.data(), 0.02, 0.2, beg, nb, a);
  });
  std::size_t from = n;
  for (std::size_t i = 3; i < n && from == n; ++i) {
    if (mine.trend[i] == mine.trend[i - 1] || ref.a[i] == M) continue;
    const bool refRising = ref.a[i] <= t.low[i];
    if (refRising == (mine.trend[i] > 0)) from = i;
  }
  ASSERT_LT(from, n / 10) << "no common reversal early on";
  std::size_t turns = 0;
  for (std::size_t i = from + 1; i < n; ++i) turns += mine.trend[i] != mine.trend[i - 1];
  EXPECT_GT(turns, 50u);
  ExpectSame(mine.sar, ref.a, from, 1e-9, "SAR");
}

// The moving averages' kernels: the simple average equals the library's from its full window on
// (before it ours has the mean so far, the library nothing); the exponential one, seeded with the
// first close where the library seeds with the first window's mean, once that seed has decayed.
TEST(OverlayReference, AveragesMatchTheLibrary) {
  const test::TestBars& t = Clean(2000);
  const std::size_t n = t.close.size();
  for (int period : {2, 5, 20, 60}) {  // the library takes periods from 2
    SCOPED_TRACE(period);
    Column sma(n), ema(n);
    avg::Sma(t.close.data(), n, period, sma.data());
    avg::Ema(t.close.data(), n, period, ema.data());
    const RefOut rs = Reference(n, [&](int end, int* beg, int* nb, double* a, double*, double*) {
      return TA_SMA(0, end, t.close.data(), period, beg, nb, a);
    });
    const RefOut re = Reference(n, [&](int end, int* beg, int* nb, double* a, double*, double*) {
      return TA_EMA(0, end, t.close.data(), period, beg, nb, a);
    });
    ExpectSame(sma, rs.a, static_cast<std::size_t>(period - 1), 1e-9, "SMA");
    // (1 - 2 / (p + 1))^k below 1e-12 of the price for the seed's difference.
    const std::size_t settled = static_cast<std::size_t>(std::ceil(std::log(1e-13) / std::log(1.0 - 2.0 / (period + 1)))) +
                                static_cast<std::size_t>(period);
    ASSERT_LT(settled + 100, n);
    ExpectSame(ema, re.a, settled, 1e-9, "EMA");
    // The first window still differs: the seeds are not the same.
    if (period >= 5) { EXPECT_GT(std::fabs(ema[period] - re.a[period]), 1e-9); }
  }
}

}  // namespace
}  // namespace osc
