// MACD and PPO computed through the frame against the independent indicator library on a clean
// series near 100: the seeds differ, so only the last 200 of 600 bars are compared (by then
// their effect has decayed below 1e-9). Built only with -DVANTELO_TALIB_DIR.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "ta_libc.h"

using namespace oscfix;

TEST(OscFrameReference, MacdAndPpoTailsEqualTheLibrary) {
  TA_Initialize();
  constexpr int kBars = 600;
  std::vector<double> close(kBars);
  for (int i = 0; i < kBars; ++i) close[i] = 100 + 8 * std::sin(i * 0.07) + 3 * std::cos(i * 0.31) + 0.01 * i;
  std::vector<double> a(kBars), b(kBars), h(kBars);
  int beg = 0, nb = 0;
  ASSERT_EQ(TA_SUCCESS, TA_MACD(0, kBars - 1, close.data(), 12, 26, 9, &beg, &nb, a.data(), b.data(), h.data()));
  std::vector<double> p(kBars);
  int pbeg = 0, pnb = 0;
  ASSERT_EQ(TA_SUCCESS, TA_PPO(0, kBars - 1, close.data(), 12, 26, TA_MAType_EMA, &pbeg, &pnb, p.data()));
  for (const OscRow* row : {&OscRow_MACD(), &OscRow_PPO()}) {
    const bool ppo = row == &OscRow_PPO();
    Rig g(*row);
    for (int i = 0; i < kBars; ++i) g.Bar(kDay + i, L'D', close[i]);
    g.Recalc();
    for (int i = kBars - 200; i < kBars; ++i) {
      const OscItem& it = *g.At(static_cast<std::size_t>(i));
      if (ppo) {
        EXPECT_NEAR(p[i - pbeg], it.v[kMacdLine], 1e-9) << i;
      } else {
        EXPECT_NEAR(a[i - beg], it.v[kMacdLine], 1e-9) << i;
        EXPECT_NEAR(b[i - beg], it.v[kMacdSignal], 1e-9) << i;
        EXPECT_NEAR(h[i - beg], g.core->ValueOf(it, 2), 1e-9) << i;
      }
    }
  }
  TA_Shutdown();
}
