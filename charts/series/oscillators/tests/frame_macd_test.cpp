// MACD and PPO on the frame: hand-computed first bars, skipped bars, units computed from the
// interleaved list, and the script values.
#include <gtest/gtest.h>

#include <cmath>

#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/text.h"

using namespace oscfix;

namespace {

void Periods(Rig& g, int low, int high, int signal) {
  g.Recalc();  // makes the label
  ASSERT_NE(nullptr, g.Label());
  g.Label()->SetParam(0, low);
  g.Label()->SetParam(1, high);
  g.Label()->SetParam(2, signal);
}

}  // namespace

TEST(OscFrameMacd, FirstBarsByHand) {
  // Periods 2, 3, 2: bar 2 runs on the weight 2/3 for both averages, bar 3 switches the short
  // average to 2/(2+1) while the long one and the signal still warm up on 2/(i+1).
  Rig g(OscRow_MACD());
  Periods(g, 2, 3, 2);
  g.Closes({10, 13, 0, 7, 10});
  g.Recalc();
  const double e1[] = {10, 12, M, 7 * 2.0 / 3 + 12.0 / 3, 0};
  const double e2[] = {10, 12, M, 9.5, 9.75};
  EXPECT_DOUBLE_EQ(e1[0], g.At(0)->v[kMacdEmaLow]);
  EXPECT_DOUBLE_EQ(e2[0], g.At(0)->v[kMacdEmaHigh]);
  EXPECT_DOUBLE_EQ(0.0, g.At(0)->v[kMacdLine]);
  EXPECT_DOUBLE_EQ(0.0, g.At(0)->v[kMacdSignal]);
  EXPECT_DOUBLE_EQ(12.0, g.At(1)->v[kMacdEmaLow]);
  EXPECT_DOUBLE_EQ(12.0, g.At(1)->v[kMacdEmaHigh]);
  // The close of 0 takes no part and keeps every value missing.
  for (int c : {kMacdEmaLow, kMacdEmaHigh, kMacdLine, kMacdSmoothed, kMacdSignal}) EXPECT_EQ(M, g.At(2)->v[c]);
  EXPECT_NEAR(e1[3], g.At(3)->v[kMacdEmaLow], 1e-12);
  EXPECT_NEAR(9.5, g.At(3)->v[kMacdEmaHigh], 1e-12);
  const double m3 = e1[3] - 9.5;
  EXPECT_NEAR(m3, g.At(3)->v[kMacdLine], 1e-12);
  EXPECT_NEAR(m3 * 0.5, g.At(3)->v[kMacdSignal], 1e-12);
  const double e14 = 10 * 2.0 / 3 + e1[3] / 3;
  const double m4 = e14 - 9.75;
  EXPECT_NEAR(m4, g.At(4)->v[kMacdLine], 1e-12);
  EXPECT_NEAR(m3 * 0.5 / 3 + m4 * 2.0 / 3, g.At(4)->v[kMacdSignal], 1e-12);  // past the long period: 2/(2+1)
  EXPECT_DOUBLE_EQ(g.At(4)->v[kMacdLine], g.At(4)->value);  // the base value is the MACD
}

TEST(OscFrameMacd, EachUnitFromTheInterleavedListEqualsItAlone) {
  for (const OscRow* row : {&OscRow_MACD(), &OscRow_PPO()}) {
    SCOPED_TRACE(std::string(row->shortName, row->shortName + std::wcslen(row->shortName)));
    Rig mixed(*row);
    std::vector<Rig*> alone;
    const wchar_t letters[] = {L'Y', L'Q', L'M', L'W', L'D'};
    Rig a1(*row), a2(*row), a3(*row), a4(*row), a5(*row);
    Rig* solo[] = {&a1, &a2, &a3, &a4, &a5};
    double c = 50;
    for (int i = 0; i < 400; ++i) {
      const int u = (i * 7 + i / 3) % 5;
      c = std::max(1.0, c + std::sin(i * 0.3) * 2 + (i % 11 == 0 ? -5 : 0.4));
      const double close = i % 37 == 5 ? 0.0 : c;
      mixed.Bar(kDay + i, letters[u], close);
      solo[u]->Bar(kDay + i, letters[u], close);
    }
    mixed.Recalc();
    for (int u = 1; u <= 5; ++u) {
      solo[u - 1]->Recalc();
      const auto m = mixed.Unit(u), s = solo[u - 1]->Unit(u);
      ASSERT_EQ(m.size(), s.size());
      ASSERT_GT(m.size(), 10u);
      for (std::size_t i = 0; i < m.size(); ++i) {
        for (int col = 0; col < kMacdColumns; ++col) EXPECT_EQ(s[i]->v[col], m[i]->v[col]) << u << ' ' << i;
        EXPECT_EQ(s[i]->BoS, m[i]->BoS);
        EXPECT_EQ(s[i]->BoSage, m[i]->BoSage);
      }
      EXPECT_EQ(solo[u - 1]->s->ValueYmin(u), mixed.s->ValueYmin(u));
      EXPECT_EQ(solo[u - 1]->s->ValueYmax(u), mixed.s->ValueYmax(u));
    }
  }
}

TEST(OscFrameMacd, PpoFirstBarsByHandAndItsLegend) {
  Rig g(OscRow_PPO());
  Periods(g, 2, 3, 2);
  g.Closes({10, 12, 9});
  g.Recalc();
  EXPECT_DOUBLE_EQ(10.0, g.At(0)->v[kMacdEmaLow]);
  EXPECT_DOUBLE_EQ(10.0, g.At(0)->v[kMacdEmaHigh]);
  EXPECT_DOUBLE_EQ(0.0, g.At(0)->v[kMacdLine]);
  EXPECT_DOUBLE_EQ(0.0, g.At(0)->v[kMacdSignal]);
  const double e = 10.0 / 3 + 12 * 2.0 / 3;
  EXPECT_NEAR(e, g.At(1)->v[kMacdEmaHigh], 1e-12);
  EXPECT_NEAR(0.0, g.At(1)->v[kMacdLine], 1e-12);
  const double e1 = 9 * 2.0 / 3 + e / 3, e2 = e * 0.5 + 9 * 0.5;
  const double p = (e1 - e2) / e2 * 100;  // percent of the long average
  EXPECT_NEAR(p, g.At(2)->v[kMacdLine], 1e-12);
  EXPECT_NEAR(p * 0.5, g.At(2)->v[kMacdSignal], 1e-12);
  auto* series = static_cast<GraphDSeriesOsc*>(g.s);
  const auto lines = series->LegendLines(g.At(2), 1, 0);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ(L"PPO", lines[0]);
  EXPECT_EQ(plat::wformat(L"M: %.2f", p), lines[1]);
  EXPECT_EQ(L"M: -3.83", lines[1]);
  EXPECT_EQ(plat::wformat(L"Signal: %f", p * 0.5), lines[2]);
  EXPECT_EQ(plat::wformat(L"Diff: %.2f", p * 0.5), lines[3]);
  EXPECT_EQ(0u, lines[4].find(L"Dte="));
}

// The series hands a unit's columns back once its items hold the values, and the next
// calculation takes the same memory again (a large history would otherwise fault every page of
// its columns in afresh on each recalculation); values are those of a first calculation.
TEST(OscFrameMacd, RecalculationReusesTheColumnsOfTheLastOne) {
  osc::ColumnPool::Clear();
  Rig g(OscRow_MACD());
  std::vector<double> closes;
  for (int i = 0; i < 5000; ++i) closes.push_back(100.0 + 10.0 * std::sin(i / 17.0));
  g.Closes(closes);
  g.Recalc();
  const std::size_t kept = osc::ColumnPool::Spare(), bytes = osc::ColumnPool::SpareBytes();
  EXPECT_GE(kept, 4u);  // MACD's four columns at least
  std::vector<double> first;
  for (std::size_t i = 0; i < closes.size(); ++i)
    for (int c : {kMacdEmaLow, kMacdEmaHigh, kMacdLine, kMacdSignal}) first.push_back(g.At(i)->v[c]);
  g.Recalc();
  EXPECT_EQ(osc::ColumnPool::Spare(), kept);
  EXPECT_EQ(osc::ColumnPool::SpareBytes(), bytes);  // nothing new allocated, nothing dropped
  std::size_t k = 0;
  for (std::size_t i = 0; i < closes.size(); ++i)
    for (int c : {kMacdEmaLow, kMacdEmaHigh, kMacdLine, kMacdSignal}) ASSERT_EQ(first[k++], g.At(i)->v[c]) << i;
  osc::ColumnPool::Clear();
}
