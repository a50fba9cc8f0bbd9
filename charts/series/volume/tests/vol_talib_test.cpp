// The volume kernels against an independent library's indicators on a clean 2,000-bar series
// with varied volumes, where both define the same quantity. Built only with a reference source
// tree; CMF and EFI, which the library lacks, are held by the reference tables instead.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "charts/series/oscillators/tests/osc_test_bars.h"
#include "charts/series/volume/kernels/volkernels.h"

extern "C" {
#include "ta_libc.h"
}

namespace osc {
namespace {

using test::M;

using RefCall = std::function<TA_RetCode(int end, int* beg, int* nb, double* a)>;
// The library packs its results from a[0] and reports in beg the bar the first belongs to, so a[k]
// goes to bar beg + k and the bars before beg stay missing. A ten-bar mean reports beg = 9, and
// a[0] lands on bar 9.
Column Reference(std::size_t n, const RefCall& call) {
  std::vector<double> a(n);
  int beg = 0, nb = 0;
  EXPECT_EQ(call(static_cast<int>(n) - 1, &beg, &nb, a.data()), TA_SUCCESS);
  Column out = MissingColumn(n);
  for (int k = 0; k < nb; ++k) out[static_cast<std::size_t>(beg + k)] = a[static_cast<std::size_t>(k)];
  return out;
}

// Both columns must hold a value from bar `from` to the end. The tolerance is relative for
// references beyond 1 in size and absolute below that, so a value near zero does not demand an
// impossible match. A failed ASSERT leaves this helper, not the test that called it.
void ExpectSame(const Column& mine, const Column& ref, std::size_t from, double relTol, const std::string& what) {
  std::size_t compared = 0;
  for (std::size_t i = from; i < mine.size(); ++i) {
    ASSERT_NE(M, ref[i]) << what << " bar " << i;
    ASSERT_NE(M, mine[i]) << what << " bar " << i;
    ASSERT_NEAR(mine[i], ref[i], relTol * std::max(1.0, std::fabs(ref[i]))) << what << " bar " << i;
    ++compared;
  }
  // Without a least count, an empty column or a `from` past the end would pass with nothing
  // compared.
  EXPECT_GE(compared, 100u) << what;
}

// Built once, at the first call. The library is initialised here too, so a test has to call
// Clean() before it makes a library call.
const test::TestBars& Clean() {
  static const test::TestBars b = [] {
    TA_Initialize();
    test::TestBars t = test::RandomBars(2000, 53, false);
    std::mt19937 rng(5353);
    std::uniform_real_distribution<double> u(20000.0, 900000.0);
    // Whole volumes keep running sums exact: 2,000 bars of at most 900,000 stay far below the 2^53
    // a double holds without rounding.
    for (double& v : t.volume) v = std::floor(u(rng));
    return t;
  }();
  return b;
}

TEST(VolumeReference, ObvIsTheLibrarysLessTheFirstVolume) {
  const test::TestBars& t = Clean();
  const std::size_t n = t.size();
  const ObvOut r = Obv(t.View());
  Column ref = Reference(n, [&](int end, int* beg, int* nb, double* a) {
    return TA_OBV(0, end, t.close.data(), t.volume.data(), beg, nb, a);
  });
  // The library starts its line at the first bar's volume and the kernel at 0, a constant shift
  // along the whole line.
  for (double& v : ref) v -= t.volume[0];
  ExpectSame(r.obv, ref, 0, 1e-12, "OBV");
}

TEST(VolumeReference, ChaikinLineAndOscillatorMatchAdAndTwoSimpleMeans) {
  const test::TestBars& t = Clean();
  const std::size_t n = t.size();
  const ChaikinOut r = Chaikin(t.View(), 3, 10);
  const Column ad = Reference(n, [&](int end, int* beg, int* nb, double* a) {
    return TA_AD(0, end, t.high.data(), t.low.data(), t.close.data(), t.volume.data(), beg, nb, a);
  });
  ExpectSame(r.ad, ad, 0, 1e-9, "A/D line");
  auto sma = [&](int period) {
    return Reference(n, [&, period](int end, int* beg, int* nb, double* a) {
      return TA_SMA(0, end, ad.data(), period, beg, nb, a);
    });
  };
  const Column slow = sma(10), fast = sma(3);
  Column osc = MissingColumn(n);
  // The expected sign is the ten-bar mean less the three-bar mean: a line running 1 to 10 gives
  // 5.5 - 9 = -3.5. Bar 9 is the first with a ten-bar mean.
  for (std::size_t i = 9; i < n; ++i) osc[i] = slow[i] - fast[i];
  // The difference of two means of a line in the millions: compared to the line's size.
  std::size_t compared = 0;
  for (std::size_t i = 9; i < n; ++i, ++compared)
    ASSERT_NEAR(r.chaikin[i], osc[i], 1e-9 * std::max(1.0, std::fabs(ad[i]))) << "Chaikin bar " << i;
  EXPECT_GE(compared, 100u);
}

TEST(VolumeReference, MfiMatchesFromItsFullWindow) {
  const test::TestBars& t = Clean();
  const std::size_t n = t.size();
  const MfiOut r = Mfi(t.View(), 14);
  const Column ref = Reference(n, [&](int end, int* beg, int* nb, double* a) {
    return TA_MFI(0, end, t.high.data(), t.low.data(), t.close.data(), t.volume.data(), 14, beg, nb, a);
  });
  // Fourteen money flows need fifteen typical prices, since a flow's direction comes from the bar
  // before, so the first value is on bar 14.
  ExpectSame(r.mfi, ref, 14, 1e-9, "MFI");
}

TEST(VolumeReference, PvoAveragesAreTheLibrarysEmaAndTheSignalConverges) {
  const test::TestBars& t = Clean();
  const std::size_t n = t.size();
  const PvoOut r = Pvo(t.View(), {12, 26, 9});
  auto ema = [&](const double* in, int period) {
    return Reference(n, [&, in, period](int end, int* beg, int* nb, double* a) {
      return TA_EMA(0, end, in, period, beg, nb, a);
    });
  };
  const Column fast = ema(t.volume.data(), 12), slow = ema(t.volume.data(), 26);
  ExpectSame(r.fast, fast, 11, 1e-9, "PVO fast average");
  ExpectSame(r.slow, slow, 25, 1e-9, "PVO slow average");
  Column pvo = MissingColumn(n);
  for (std::size_t i = 25; i < n; ++i) pvo[i] = (fast[i] - slow[i]) / slow[i] * 100.0;
  ExpectSame(r.pvo, pvo, 25, 1e-9, "PVO");
  // The signal is seeded by the first PVO, the library's by a mean of nine: equal once that has
  // decayed.
  const Column signal = ema(r.pvo.data() + 25, 9);
  Column shifted = MissingColumn(n);
  for (std::size_t i = 0; i + 25 < n; ++i) shifted[i + 25] = signal[i];
  ExpectSame(r.signal, shifted, n - 500, 1e-9, "PVO signal");
}

}  // namespace
}  // namespace osc
