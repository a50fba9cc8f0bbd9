// KST and Ratio on the frame: the first bars by hand, periods of 1, Ratio equal to KST on the
// same bars, crossings without age, Ratio's own legend and its menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "charts/model/ohlcvsdset.h"
#include "charts/series/oscillators/tests/oschostpane.h"
#include "charts/series/oscillators/rows/osc_kst.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/text.h"

using namespace oscfix;

namespace {

void AllPeriods(Rig& g, int v) {
  g.Recalc();  // makes the label
  ASSERT_NE(nullptr, g.Label());
  for (int i = 0; i < 9; ++i) g.Label()->SetParam(i, v);
}

std::vector<double> Wave(int n) {
  std::vector<double> closes;
  for (int i = 0; i < n; ++i) closes.push_back(50 + 8 * std::sin(i * 0.35) + (i % 11 == 0 ? 0 : 0.1 * i));
  closes[7] = 0;  // a skipped bar inside the run
  return closes;
}

}  // namespace

TEST(OscRowKst, FirstBarsByHandAndPeriodsOfOne) {
  Rig g(OscRow_KST());
  AllPeriods(g, 2);
  g.Closes({10, 0, 12, 9});
  g.Recalc();
  // The first counted bar: every rate 0, so KST and signal 0.
  EXPECT_EQ(0.0, g.At(0)->v[kKstLine]);
  EXPECT_EQ(0.0, g.At(0)->v[kKstSignal]);
  for (int c = 0; c < kKstColumns; ++c) EXPECT_EQ(M, g.At(1)->v[c]) << c;
  // Against the close 2 counted bars back (the first close while fewer): +20, means over 2.
  const double r2 = 20, sma2 = (0 + r2) / 2, kst2 = sma2 * (1 + 2 + 3 + 4);
  EXPECT_NEAR(r2, g.At(2)->v[kKstRoc1], 1e-12);
  EXPECT_NEAR(kst2, g.At(2)->v[kKstLine], 1e-12);
  EXPECT_NEAR(kst2 / 2, g.At(2)->v[kKstSignal], 1e-12);
  const double r3 = -10, sma3 = (r2 + r3) / 2, kst3 = sma3 * 10;
  EXPECT_NEAR(r3, g.At(3)->v[kKstRoc4], 1e-12);
  EXPECT_NEAR(kst3, g.At(3)->v[kKstLine], 1e-12);
  EXPECT_NEAR((kst2 + kst3) / 2, g.At(3)->v[kKstSignal], 1e-12);
  EXPECT_EQ(2, g.s->GetParam_i(L"signalperiods"));

  // Periods of 1 are one-bar rates, not 0.
  AllPeriods(g, 1);
  g.Recalc();
  EXPECT_NEAR(20 * 10, g.At(2)->v[kKstLine], 1e-12);
  EXPECT_NEAR(-25 * 10, g.At(3)->v[kKstLine], 1e-12);
}

TEST(OscRowKst, RatioEqualsKstOnTheSameBarsAndCrossesWithoutAge) {
  Rig k(OscRow_KST()), r(OscRow_Ratio());
  const std::vector<double> closes = Wave(120);
  for (Rig* g : {&k, &r}) {
    AllPeriods(*g, 3);
    g->Closes(closes);
    g->Closes(closes, L'W');
    g->Recalc();
  }
  int buys = 0, sells = 0;
  for (int u = 0; u < 5; ++u) {
    const auto& a = k.Unit(u);
    const auto& b = r.Unit(u);
    ASSERT_EQ(a.size(), b.size()) << u;
    for (std::size_t i = 0; i < a.size(); ++i) {
      for (int c = 0; c < kKstColumns; ++c) EXPECT_EQ(a[i]->v[c], b[i]->v[c]) << u << " " << i << " " << c;
      EXPECT_EQ(a[i]->BoS, b[i]->BoS);
      EXPECT_EQ(0, b[i]->BoSage);
      if (i > 0 && a[i]->BoS != a[i - 1]->BoS) (a[i]->BoS > 0 ? buys : sells) += 1;
    }
  }
  EXPECT_GT(buys, 1);
  EXPECT_GT(sells, 1);
  EXPECT_EQ(3, r.s->GetParam_i(L"ROC4periods"));
}

TEST(OscRowKst, RatioLegendCaptionAndMenu) {
  Rig g(OscRow_Ratio());
  g.Closes({10, 0, 12});
  g.Recalc();
  auto* series = static_cast<GraphDSeriesOsc*>(g.s);
  const auto lines = series->LegendLines(g.At(2), 1, 0);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(0u, lines[0].find(L"X: ")) << lines[0];
  EXPECT_EQ(plat::wformat(L"T: %f", g.At(2)->v[kKstLine]), lines[1]);
  EXPECT_EQ(plat::wformat(L"E: %f", g.At(2)->v[kKstSignal]), lines[2]);
  const auto gap = series->LegendLines(g.At(1), 1, 0);
  ASSERT_EQ(3u, gap.size());
  EXPECT_EQ(L"T:", gap[1]);
  EXPECT_EQ(L"E:", gap[2]);
  EXPECT_EQ(0u, g.Label()->CaptionText().find(L"Ratio")) << g.Label()->CaptionText();
  EXPECT_NE(std::wstring::npos, g.Label()->CaptionText().find(L"(10,15,20,30,10,10,10,15,9)"));
  EXPECT_EQ(L"", OscCheckRow(OscRow_Ratio()));
  EXPECT_EQ(L"", OscCheckRow(OscRow_KST()));
}

// "Quotient..." carries the pane's Hide command: it is offered disabled and does nothing; both
// rows' "Properties" reach the label.
TEST(OscRowKst, QuotientIsDisabledAndPropertiesReachTheLabel) {
  for (const OscRow* row : {&OscRow_Ratio(), &OscRow_KST()}) {
    OscHostPane pane(*row);
    GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
    for (int i = 0; i < 30; ++i) set->AppendOHLCvsDSet(45292 + i, L'D', 50 + i, 51 + i, 49 + i, 50 + i, 1000, 0, 0);
    pane.AttachBars(set);
    set->Release();
    pane.Recalculate();
    ASSERT_NE(nullptr, pane.Label());
    bool enabled = true, checked = true;
    if (row == &OscRow_Ratio()) {
      EXPECT_FALSE(pane.OnUpdateLabelCommand(kRatioQuotientCommand, enabled, checked));
      EXPECT_FALSE(enabled);
      EXPECT_FALSE(pane.OnLabelCommand(kRatioQuotientCommand));
    }
    ASSERT_TRUE(pane.OnUpdateLabelCommand(row->propertiesCommand, enabled, checked)) << row->shortName;
    EXPECT_TRUE(enabled);
  }
  EXPECT_EQ(33578u, OscRow_Ratio().propertiesCommand);
  EXPECT_EQ(32934u, OscRow_KST().propertiesCommand);
}
