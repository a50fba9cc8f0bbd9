// The contract every kernel keeps, checked over one table of all of them: empty and short input,
// unusable periods, skipped bars, missing prices, flat prices, no NaN or infinity anywhere, and
// bars appended one at a time giving the one-pass values.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>

#include "charts/series/oscillators/kernels/osckernels.h"
#include "charts/series/oscillators/tests/osc_test_bars.h"

namespace osc {
namespace {

using test::M;
using test::RandomBars;
using test::TestBars;

// Runs a kernel with its defaults (no period given) or with every period set to one value.
using Runner = std::function<std::vector<Column>(const Bars&, std::optional<int>)>;

struct KernelRow {
  const char* name;
  Runner run;               // the main column first
  int lookahead = 0;        // later bars a value still waits for (DPO writes back)
  bool skipsOnClose = true;  // false: a bar takes no part when its high or low is missing
  std::optional<double> flat;  // every present main value on flat prices; none: all missing
};

int Or(std::optional<int> p, int def) { return p ? *p : def; }

std::vector<KernelRow> Rows() {
  std::vector<KernelRow> rows;
  auto macd = [](bool ppo) {
    return [ppo](const Bars& b, std::optional<int> p) {
      const MacdParams m{Or(p, 12), Or(p, 26), Or(p, 9)};
      const MacdOut o = ppo ? Ppo(b, m) : Macd(b, m);
      // The smoothed drawn line restarts after a skipped bar by design; its own test covers it.
      return std::vector<Column>{o.line, o.signal, o.emaLow, o.emaHigh};
    };
  };
  rows.push_back({"MACD", macd(false), 0, true, 0.0});
  rows.push_back({"PPO", macd(true), 0, true, 0.0});
  rows.push_back({"PMO",
                  [](const Bars& b, std::optional<int> p) {
                    const PmoOut o = Pmo(b, {Or(p, 35), Or(p, 20), Or(p, 9)});
                    return std::vector<Column>{o.pmo, o.signal, o.roc, o.smooth1};
                  },
                  0, true, 0.0});
  rows.push_back({"TRIX",
                  [](const Bars& b, std::optional<int> p) {
                    const TrixOut o = Trix(b, {Or(p, 15), Or(p, 9)});
                    return std::vector<Column>{o.trix, o.signal, o.ema1, o.ema2, o.ema3};
                  },
                  0, true, 0.0});
  rows.push_back({"KST",
                  [](const Bars& b, std::optional<int> p) {
                    KstParams k;
                    if (p) {
                      for (int j = 0; j < 4; ++j) k.roc[j] = k.sma[j] = *p;
                      k.signal = *p;
                    }
                    const KstOut o = Kst(b, k);
                    std::vector<Column> cols{o.kst, o.signal};
                    for (int j = 0; j < 4; ++j) cols.push_back(o.roc[j]), cols.push_back(o.sma[j]);
                    return cols;
                  },
                  0, true, 0.0});
  rows.push_back({"TSI",
                  [](const Bars& b, std::optional<int> p) {
                    const TsiOut o = Tsi(b, {Or(p, 25), Or(p, 13), Or(p, 7)});
                    return std::vector<Column>{o.tsi, o.signal};
                  },
                  0, true, 0.0});
  rows.push_back({"Coppock",
                  [](const Bars& b, std::optional<int> p) {
                    const CoppockOut o = Coppock(b, {Or(p, 14), Or(p, 11), Or(p, 10)});
                    return std::vector<Column>{o.coppock, o.rateA, o.rateB};
                  },
                  0, true, 0.0});
  rows.push_back({"ROC", [](const Bars& b, std::optional<int> p) { return std::vector<Column>{Roc(b, Or(p, 20))}; },
                  0, true, 0.0});
  // DPO's last n - h bars wait for later bars: 10 with the default 20, at most 150 here.
  rows.push_back({"DPO", [](const Bars& b, std::optional<int> p) { return std::vector<Column>{Dpo(b, Or(p, 20))}; },
                  150, true, 0.0});
  for (SlopeFit fit : {SlopeFit::kLinear, SlopeFit::kPoly2, SlopeFit::kSavitzkyGolay}) {
    const char* name = fit == SlopeFit::kLinear ? "SLOPE linear" : fit == SlopeFit::kPoly2 ? "SLOPE poly2" : "SLOPE SG";
    rows.push_back({name,
                    [fit](const Bars& b, std::optional<int> p) {
                      const SlopeOut o = Slope(b, {fit, Or(p, fit == SlopeFit::kLinear ? 20 : 5), true, Or(p, 25)});
                      return std::vector<Column>{o.slope, o.smoothed};
                    },
                    0, true, fit == SlopeFit::kSavitzkyGolay ? std::optional<double>(0.0) : std::nullopt});
  }
  rows.push_back({"VORTEX",
                  [](const Bars& b, std::optional<int> p) {
                    const VortexOut o = Vortex(b, Or(p, 14));
                    return std::vector<Column>{o.viPlus, o.viMinus, o.vmPlus, o.vmMinus, o.trueRange};
                  },
                  0, true, std::nullopt});
  rows.push_back({"ATR",
                  [](const Bars& b, std::optional<int> p) {
                    const AtrOut o = Atr(b, Or(p, 14));
                    return std::vector<Column>{o.atr, o.tr};
                  },
                  0, true, 0.0});
  rows.push_back({"CCI",
                  [](const Bars& b, std::optional<int> p) {
                    const CciOut o = Cci(b, Or(p, 20));
                    return std::vector<Column>{o.cci, o.typical, o.meanTP, o.meanDeviation};
                  },
                  0, true, std::nullopt});
  rows.push_back({"WmR", [](const Bars& b, std::optional<int> p) { return std::vector<Column>{WmR(b, Or(p, 14))}; },
                  0, true, std::nullopt});
  rows.push_back({"RSI",
                  [](const Bars& b, std::optional<int> p) {
                    const RsiOut o = Rsi(b, Or(p, 14));
                    return std::vector<Column>{o.rsi};
                  },
                  0, true, 100.0});
  rows.push_back({"StochRSI",
                  [](const Bars& b, std::optional<int> p) {
                    const StochRsiOut o = StochRsi(b, Or(p, 14));
                    return std::vector<Column>{o.stochRsi, o.rsi};
                  },
                  0, true, std::nullopt});
  rows.push_back({"Aroon",
                  [](const Bars& b, std::optional<int> p) {
                    const AroonOut o = Aroon(b, Or(p, 25));
                    return std::vector<Column>{o.diff, o.up, o.down};
                  },
                  0, true, 0.0});
  rows.push_back({"ADX",
                  [](const Bars& b, std::optional<int> p) {
                    const AdxOut o = Adx(b, Or(p, 14));
                    return std::vector<Column>{o.adx, o.diPlus, o.diMinus, o.dmPlus, o.dmMinus, o.trueRange, o.trueRangeAvg};
                  },
                  0, true, std::nullopt});
  for (StoKind kind : {StoKind::kFast, StoKind::kFull, StoKind::kSlow}) {
    const char* name = kind == StoKind::kFast ? "STO fast" : kind == StoKind::kFull ? "STO full" : "STO slow";
    rows.push_back({name,
                    [kind](const Bars& b, std::optional<int> p) {
                      const StoOut o = Stochastic(b, {kind, Or(p, 14), Or(p, 3), Or(p, 3)});
                      return std::vector<Column>{o.k, o.d, o.rawK};
                    },
                    0, true, std::nullopt});
  }
  rows.push_back({"EhlerFT",
                  [](const Bars& b, std::optional<int> p) {
                    const FisherOut o = Fisher(b, Or(p, 10));
                    return std::vector<Column>{o.fisher, o.trigger};
                  },
                  0, false, 0.0});
  rows.push_back({"STDEV", [](const Bars& b, std::optional<int> p) { return std::vector<Column>{StdDev(b, Or(p, 20))}; },
                  0, true, 0.0});
  return rows;
}

bool Valid(double v) { return v == M || std::isfinite(v); }

void ExpectAllValid(const std::vector<Column>& cols, std::size_t n, const std::string& what) {
  for (std::size_t c = 0; c < cols.size(); ++c) {
    ASSERT_EQ(cols[c].size(), n) << what << " column " << c;
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_TRUE(Valid(cols[c][i])) << what << " column " << c << " bar " << i << ": " << cols[c][i];
  }
}

TEST(OscKernelContract, EveryKernelIsInTheTable) {
  // MACD, PPO, PMO, TRIX, KST (Ratio's too), TSI, Coppock, ROC, DPO, three SLOPE fits, VORTEX,
  // ATR, CCI, WmR, RSI, StochRSI, Aroon, ADX, three Stochastic kinds, EhlerFT, STDEV.
  EXPECT_EQ(Rows().size(), 25u);
}

TEST(OscKernelContract, EmptyInputGivesEmptyColumns) {
  const TestBars none;
  for (const KernelRow& r : Rows())
    for (const Column& c : r.run(none.View(), std::nullopt)) EXPECT_TRUE(c.empty()) << r.name;
}

TEST(OscKernelContract, PeriodsBelowOneGiveMissingValuesOnly) {
  const TestBars bars = RandomBars(60, 3, false);
  for (int bad : {0, -1, -50}) {
    for (const KernelRow& r : Rows()) {
      const auto cols = r.run(bars.View(), bad);
      ExpectAllValid(cols, bars.size(), r.name);
      for (const Column& c : cols)
        for (double v : c) ASSERT_EQ(v, M) << r.name << " period " << bad;
    }
  }
}

TEST(OscKernelContract, NoNaNOrInfinityOnGappedRandomBars) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const TestBars bars = RandomBars(600, seed, true);
    for (const KernelRow& r : Rows())
      // Longer than the input, and far longer: a stored period of any size costs no memory.
      for (std::optional<int> p : {std::optional<int>(), std::optional<int>(1), std::optional<int>(2),
                                   std::optional<int>(700), std::optional<int>(INT_MAX)}) {
        const auto cols = r.run(bars.View(), p);
        ExpectAllValid(cols, bars.size(), std::string(r.name) + " seed " + std::to_string(seed));
        // Something is computed with the usual periods on a long series.
        if (!p && std::string(r.name) != "DPO") {
          std::size_t present = 0;
          for (double v : cols[0]) present += Present(v);
          EXPECT_GT(present, bars.size() / 2) << r.name;
        }
      }
  }
}

TEST(OscKernelContract, WindowsLongerThanTheInputRunOverTheBarsSoFar) {
  // Any window longer than the input behaves alike; the exponential averages take their
  // weight from the period and are left out.
  const TestBars bars = RandomBars(300, 8, true);
  for (const KernelRow& r : Rows()) {
    const std::string name = r.name;
    if (name == "MACD" || name == "PPO" || name == "PMO" || name == "TRIX" || name == "TSI" ||
        name.rfind("SLOPE", 0) == 0)
      continue;
    EXPECT_EQ(r.run(bars.View(), 301), r.run(bars.View(), INT_MAX)) << name;
  }
}

TEST(OscKernelContract, SpareColumnsNeverShowTheirOldValues) {
  // Units with every bar counted (the kernels' fast paths) and with gaps.
  for (bool gaps : {false, true}) {
    const TestBars bars = RandomBars(3000, 21, gaps);
    for (const KernelRow& r : Rows())
      test::ExpectSparesNeverShow(
          bars.View(), [&](const Bars& b) { return r.run(b, std::nullopt); },
          std::string(r.name) + (gaps ? " with gaps" : ""));
  }
}

TEST(OscKernelContract, ShortInputIsComputedOverTheBarsSoFar) {
  // Fewer bars than any period: values stay valid and a bar once computed keeps its value
  // when the series grows (checked at length below); here only that nothing breaks.
  for (std::size_t n : {1u, 2u, 3u}) {
    const TestBars bars = RandomBars(n, 11, false);
    for (const KernelRow& r : Rows()) ExpectAllValid(r.run(bars.View(), std::nullopt), n, r.name);
  }
}

TEST(OscKernelContract, BarsAppendedOneAtATimeGiveTheOnePassValues) {
  const TestBars bars = RandomBars(160, 5, true);
  for (const KernelRow& r : Rows()) {
    const auto full = r.run(bars.View(), std::nullopt);
    for (std::size_t k = 1; k <= bars.size(); ++k) {
      const auto part = r.run(bars.Prefix(k).View(), std::nullopt);
      for (std::size_t c = 0; c < full.size(); ++c)
        for (std::size_t i = 0; i < k; ++i) {
          if (i + r.lookahead < k) {
            ASSERT_EQ(part[c][i], full[c][i]) << r.name << " column " << c << " bar " << i << " of " << k;
          } else if (part[c][i] != M) {  // still waiting: missing or already final
            ASSERT_EQ(part[c][i], full[c][i]) << r.name << " column " << c << " bar " << i << " of " << k;
          }
        }
    }
  }
}

TEST(OscKernelContract, ASkippedBarKeepsTheRunningState) {
  // A bar that takes no part, put anywhere into a clean run, is missing in every column and
  // changes no value of any other bar.
  const TestBars clean = RandomBars(120, 9, false);
  for (const KernelRow& r : Rows()) {
    const auto base = r.run(clean.View(), std::nullopt);
    for (std::size_t at : {0u, 1u, 2u, 30u, 119u}) {
      TestBars with;
      for (std::size_t i = 0; i < clean.size(); ++i) {
        if (i == at) {
          // Close 0 for most; a missing high for the kernel that reads only highs and lows.
          if (r.skipsOnClose) with.Add(clean.date[i] - 0.5, 500, 1, 0.0);
          else with.Add(clean.date[i] - 0.5, M, 1, 250);
        }
        with.Add(clean.date[i], clean.high[i], clean.low[i], clean.close[i]);
      }
      const auto got = r.run(with.View(), std::nullopt);
      for (std::size_t c = 0; c < base.size(); ++c) {
        ASSERT_EQ(got[c][at], M) << r.name << " column " << c << " skipped bar " << at;
        for (std::size_t i = 0; i < clean.size(); ++i) {
          const std::size_t j = i < at ? i : i + 1;
          ASSERT_EQ(got[c][j], base[c][i]) << r.name << " column " << c << " bar " << i;
        }
      }
    }
  }
}

TEST(OscKernelContract, FlatPricesGiveTheirValueOrMissingNeverNaN) {
  TestBars flat;
  for (int i = 0; i < 60; ++i) flat.Add(45000 + i, 100.1, 100.1, 100.1);
  for (const KernelRow& r : Rows()) {
    const auto cols = r.run(flat.View(), std::nullopt);
    ExpectAllValid(cols, flat.size(), r.name);
    std::size_t present = 0;
    for (double v : cols[0]) {
      if (v == M) continue;
      ++present;
      ASSERT_TRUE(r.flat.has_value()) << r.name << " should have no value on flat prices, has " << v;
      EXPECT_NEAR(v, *r.flat, 1e-6) << r.name;
    }
    if (r.flat) {
      EXPECT_GT(present, 0u) << r.name;
    }
  }
}

TEST(OscKernelContract, MissingHighsAndLowsNeverBreakTheCloseKernels) {
  // Closes only: the kernels of the close compute as usual, the range kernels give what their
  // missing prices allow and nothing else.
  const TestBars bars = RandomBars(200, 4, false);
  const std::vector<double> none;
  const Bars closesOnly{bars.date, none, none, none, bars.close, none};
  for (const KernelRow& r : Rows()) {
    const auto withRange = r.run(bars.View(), std::nullopt);
    const auto cols = r.run(closesOnly, std::nullopt);
    ExpectAllValid(cols, bars.size(), r.name);
    const std::string name = r.name;
    const bool readsRange = name == "VORTEX" || name == "ATR" || name == "CCI" || name == "WmR" ||
                            name == "Aroon" || name == "ADX" || name.rfind("STO ", 0) == 0 ||
                            name == "EhlerFT";
    if (!readsRange) {
      EXPECT_EQ(cols, withRange) << name;
    }
  }
}

}  // namespace
}  // namespace osc
