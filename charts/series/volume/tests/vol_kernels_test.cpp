// The volume-oscillator kernels: hand-worked cases for the rules that are easy to get wrong (and
// the mended faults: a missing volume, periods of 0, a window without flow, the PVO with its low
// period above the high one), and every column against tables computed apart from them
// (reference/vol_reference.py, output committed) over a 600-bar daily fixture and a 40-bar edge
// fixture. Values agree to 1e-9 of their size; a missing value must be missing on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "charts/series/oscillators/tests/osc_test_bars.h"
#include "charts/series/volume/kernels/volkernels.h"

#ifndef VANTELO_VOL_REFERENCE_DIR
#define VANTELO_VOL_REFERENCE_DIR "."
#endif

namespace osc {
namespace {

constexpr double M = kMissing;

struct VolBars {
  std::vector<double> date, open, high, low, close, volume;
  Bars View() const { return {date, open, high, low, close, volume}; }
  void Add(double h, double l, double c, double v) {
    date.push_back(45292.0 + static_cast<double>(date.size()));
    open.push_back(c), high.push_back(h), low.push_back(l), close.push_back(c), volume.push_back(v);
  }
};

// ---- hand-worked cases ----------------------------------------------------------------------------

TEST(VolumeKernels, ObvStartsAtZeroWithoutCalcAndSkipsBarsItCannotTake) {
  VolBars b;
  b.Add(11, 9, 10, 500);  // first taken: OBV 0, no calculation value
  b.Add(12, 10, 11, 300);  // up: +300
  b.Add(12, 10, 11, 900);  // unchanged close: unchanged
  b.Add(12, 10, 0, 400);   // close 0: not taken
  b.Add(12, 10, 10, M);    // no volume: not taken
  b.Add(12, 10, 10.5, 0);  // zero volume: taken, unchanged
  b.Add(12, 10, 10, 200);  // down from 10.5 (the last taken close): -200
  const ObvOut r = Obv(b.View());
  EXPECT_EQ((Column{0, 300, 300, M, M, 300, 100}), r.obv);
  EXPECT_EQ((Column{M, 300, 300, M, M, 300, 100}), r.calc);
}

TEST(VolumeKernels, ChaikinLineAndOscillatorByHand) {
  VolBars b;
  b.Add(12, 10, 12, 1000);  // at its high: +1000
  b.Add(12, 10, 10, 400);   // at its low: -400
  b.Add(12, 10, 11, 700);   // in the middle: 0
  b.Add(12, 10, 11.5, M);   // no volume: no part in the line or the means
  b.Add(12, 11.99995, 12, 800);  // a range of 0.00005: multiplier 0
  b.Add(14, 10, 13, 400);   // (3 - 1) / 4 = 0.5: +200
  const ChaikinOut r = Chaikin(b.View(), 3, 10);
  EXPECT_EQ((Column{1000, 600, 600, 0, 600, 800}), r.ad);
  // One usable bar: none; two and three: both windows hold the same bars.
  EXPECT_EQ(M, r.chaikin[0]);
  EXPECT_EQ(0.0, r.chaikin[1]);
  EXPECT_EQ(0.0, r.chaikin[2]);
  EXPECT_EQ(M, r.chaikin[3]);
  // Fourth usable bar: slow (1000, 600, 600, 600) minus fast (600, 600, 600).
  EXPECT_DOUBLE_EQ(700.0 - 600.0, r.chaikin[4]);
  // Fifth: slow mean 3600 / 5 minus fast (600, 600, 800).
  EXPECT_DOUBLE_EQ(720.0 - 2000.0 / 3.0, r.chaikin[5]);
}

TEST(VolumeKernels, ChaikinOfARisingLineIsNegative) {
  VolBars b;
  for (int i = 0; i < 30; ++i) b.Add(12, 10, 12, 1000);
  const ChaikinOut r = Chaikin(b.View(), 3, 10);
  for (int i = 3; i < 30; ++i) EXPECT_LT(r.chaikin[static_cast<std::size_t>(i)], 0.0) << i;
  // Full windows: mean of the last 10 minus the last 3 of a line rising by 1000 a bar.
  EXPECT_DOUBLE_EQ(-3500.0, r.chaikin[29]);
}

TEST(VolumeKernels, CmfMultipliersWindowAndAMissingVolume) {
  VolBars b;
  b.Add(10, 10, 10, 100);  // flat: multiplier 1
  b.Add(12, 10, 10, 300);  // at its low: -1
  b.Add(12, 10, 11, 200);  // middle: 0
  b.Add(12, 10, 11, M);    // no volume: out of the window, no values
  b.Add(12, 10, 12, 0);    // zero volume: in the window, flow 0
  const CmfOut r = Cmf(b.View(), 3);
  EXPECT_EQ((Column{100, -300, 0, M, 0}), r.mfv);
  EXPECT_DOUBLE_EQ(1.0, r.cmf[0]);
  EXPECT_DOUBLE_EQ(-200.0 / 400.0, r.cmf[1]);
  EXPECT_DOUBLE_EQ(-200.0 / 600.0, r.cmf[2]);
  EXPECT_EQ(M, r.cmf[3]);
  // The window of 3 holds bars 2, 3 and 5: the missing-volume bar took no slot.
  EXPECT_DOUBLE_EQ(-300.0 / 500.0, r.cmf[4]);
  // A window whose volumes are all 0 has no CMF; a period of 1 gives the bar's own multiplier.
  VolBars z;
  z.Add(12, 10, 12, 0);
  z.Add(12, 10, 11.5, 40);
  EXPECT_EQ(M, Cmf(z.View(), 1).cmf[0]);
  EXPECT_DOUBLE_EQ(0.5, Cmf(z.View(), 1).cmf[1]);
}

TEST(VolumeKernels, EfiSmoothsWithTwoOverNPlusTwoFromZero) {
  VolBars b;
  b.Add(11, 9, 10, 100);
  b.Add(11, 9, 12, 50);   // force 2 x 50 = 100
  b.Add(11, 9, 15, 0);    // zero volume: skipped
  b.Add(11, 9, 11, 10);   // force (11 - 12) x 10 against the bar before the skipped one
  b.Add(11, 9, 11, 10);   // unchanged close: force 0 pulls towards 0
  const EfiOut r = Efi(b.View(), 20);
  const double a = 2.0 / 22.0;
  EXPECT_EQ(0.0, r.force[0]);
  EXPECT_EQ(0.0, r.efi[0]);
  EXPECT_DOUBLE_EQ(100.0 * a, r.efi[1]);
  EXPECT_EQ(M, r.efi[2]);
  EXPECT_EQ(-10.0, r.force[3]);
  EXPECT_DOUBLE_EQ(100.0 * a + a * (-10.0 - 100.0 * a), r.efi[3]);
  EXPECT_DOUBLE_EQ(r.efi[3] * (1.0 - a), r.efi[4]);
}

TEST(VolumeKernels, MfiFlowsWindowAndNoFlow) {
  VolBars b;
  b.Add(12, 10, 11, 100);  // T 11, no flow: no MFI at all
  b.Add(12, 10, 11, 100);  // equal T: still no flow
  b.Add(13, 11, 12, 100);  // T 12 up: +1200
  b.Add(12, 10, 11, 200);  // T 11 down: -2200
  b.Add(12, 10, 11, 0);    // zero volume: skipped
  b.Add(14, 12, 13, 100);  // T 13 up: +1300
  const MfiOut r = Mfi(b.View(), 3);
  EXPECT_EQ(M, r.mfi[0]);
  EXPECT_EQ(M, r.mfi[1]);
  // Rising flow only: the ratio 1,000,000.
  EXPECT_DOUBLE_EQ(100.0 - 100.0 / 1000001.0, r.mfi[2]);
  EXPECT_DOUBLE_EQ(100.0 - 100.0 / (1200.0 / 2200.0 + 1.0), r.mfi[3]);
  EXPECT_EQ(M, r.mfi[4]);
  // Window of 3: bars 3, 4 and 6; bar 3's flow counts though its previous bar has left.
  EXPECT_DOUBLE_EQ(100.0 - 100.0 / (2500.0 / 2200.0 + 1.0), r.mfi[5]);
  // A steadily falling typical price gives 0 once the window holds only falling steps.
  VolBars f;
  for (int i = 0; i < 6; ++i) f.Add(30.0 - i, 28.0 - i, 29.0 - i, 100);
  EXPECT_EQ(0.0, Mfi(f.View(), 3).mfi[5]);
  // Prices whose sum overflows: no typical price, and no column holds an infinity.
  VolBars huge;
  huge.Add(12, 10, 11, 100);
  huge.Add(DBL_MAX, DBL_MAX, DBL_MAX, 100);
  const MfiOut h = Mfi(huge.View(), 3);
  EXPECT_EQ(M, h.typical[1]);
  for (const Column* c : {&h.typical, &h.positive, &h.negative, &h.mfi})
    for (double v : *c) EXPECT_TRUE(std::isfinite(v)) << v;
}

TEST(VolumeKernels, PvoSeedsAveragesAndSignal) {
  VolBars b;
  for (double v : {100.0, 200.0, 0.0, 300.0, 400.0, 500.0}) b.Add(11, 9, 10, v);
  const PvoOut r = Pvo(b.View(), {2, 3, 2});
  EXPECT_EQ(M, r.fast[0]);
  EXPECT_EQ(150.0, r.fast[1]);
  EXPECT_EQ(M, r.fast[2]);  // zero volume: not counted
  EXPECT_EQ(M, r.pvo[1]);
  // Third counted bar: slow = mean 200, fast = 2/3 x 300 + 1/3 x 150 = 250; PVO 25; signal seed.
  EXPECT_DOUBLE_EQ(250.0, r.fast[3]);
  EXPECT_DOUBLE_EQ(200.0, r.slow[3]);
  EXPECT_DOUBLE_EQ(25.0, r.pvo[3]);
  EXPECT_EQ(r.pvo[3], r.signal[3]);
  EXPECT_EQ(0.0, r.hist[3]);
  const double fast4 = 2.0 / 3.0 * 400.0 + 250.0 / 3.0, slow4 = 0.5 * 400.0 + 0.5 * 200.0;
  const double pvo4 = (fast4 - slow4) / slow4 * 100.0;
  EXPECT_DOUBLE_EQ(pvo4, r.pvo[4]);
  EXPECT_DOUBLE_EQ(25.0 / 3.0 + 2.0 / 3.0 * pvo4, r.signal[4]);
  // A low period of 1: the fast average is the bar's own volume.
  EXPECT_EQ(400.0, Pvo(b.View(), {1, 3, 2}).fast[4]);
}

TEST(VolumeKernels, PvoWithTheLowPeriodAboveTheHighOneStillGetsASignal) {
  VolBars b;
  for (int i = 0; i < 40; ++i) b.Add(11, 9, 10, 1000.0 + 37.0 * (i % 7));
  const PvoOut r = Pvo(b.View(), {26, 12, 9});
  EXPECT_EQ(M, r.pvo[24]);
  ASSERT_NE(M, r.pvo[25]);
  EXPECT_EQ(r.pvo[25], r.signal[25]);
  for (int i = 26; i < 40; ++i) EXPECT_NE(M, r.signal[static_cast<std::size_t>(i)]) << i;
}

TEST(VolumeKernels, PeriodsBelowOneAreTakenAsOne) {
  VolBars b;
  b.Add(12, 10, 12, 1000);
  b.Add(12, 10, 10, 400);
  b.Add(13, 11, 12, 500);
  const ChaikinOut c0 = Chaikin(b.View(), 0, -1), c1 = Chaikin(b.View(), 1, 1);
  EXPECT_EQ(c1.chaikin, c0.chaikin);
  EXPECT_EQ(0.0, c0.chaikin[2]);  // one bar in each window: not 0/0
  const PvoOut p0 = Pvo(b.View(), {0, 0, 0}), p1 = Pvo(b.View(), {1, 1, 1});
  EXPECT_EQ(p1.pvo, p0.pvo);
  EXPECT_EQ(0.0, p0.pvo[0]);
  EXPECT_EQ(Cmf(b.View(), 1).cmf, Cmf(b.View(), 0).cmf);
  EXPECT_EQ(Mfi(b.View(), 1).mfi, Mfi(b.View(), -5).mfi);
  EXPECT_EQ(Efi(b.View(), 1).efi, Efi(b.View(), -1).efi);
  const VolBars none;
  EXPECT_TRUE(Obv(none.View()).obv.empty());
  EXPECT_TRUE(Pvo(none.View(), {}).signal.empty());
}

// ---- reference tables ---------------------------------------------------------------------------

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

double ParseValue(const std::string& s) { return s.empty() ? kMissing : std::strtod(s.c_str(), nullptr); }

using Cols = std::map<std::string, Column>;

std::map<std::string, Cols> ReadTable(const std::string& name) {
  const std::string path = std::string(VANTELO_VOL_REFERENCE_DIR) + "/" + name + ".csv";
  std::ifstream in(path);
  std::map<std::string, Cols> sets;
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return sets;
  }
  std::string line;
  std::vector<std::string> columns;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = SplitCsv(line);
    if (columns.empty()) {
      columns.assign(f.begin() + 2, f.end());
      continue;
    }
    for (std::size_t c = 0; c < columns.size() && c + 2 < f.size(); ++c)
      sets[f[0]][columns[c]].push_back(ParseValue(f[c + 2]));
  }
  return sets;
}

VolBars ReadFixture(const std::string& name) {
  VolBars b;
  const std::string path = std::string(VANTELO_VOL_REFERENCE_DIR) + "/vol_" + name + ".csv";
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = SplitCsv(line);
    if (f.size() != 7) continue;
    b.date.push_back(ParseValue(f[1]));
    b.open.push_back(ParseValue(f[2]));
    b.high.push_back(ParseValue(f[3]));
    b.low.push_back(ParseValue(f[4]));
    b.close.push_back(ParseValue(f[5]));
    b.volume.push_back(ParseValue(f[6]));
  }
  return b;
}

const VolBars& Fixture(const std::string& name) {
  static const VolBars main = ReadFixture("main");
  static const VolBars edge = ReadFixture("edge");
  return name == "edge" ? edge : main;
}

// scale: the size each value is compared to (want itself without one).
void Compare(const std::string& where, const Column& ours, const Column& want, const Column* scale) {
  ASSERT_EQ(want.size(), ours.size()) << where;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == kMissing || ours[i] == kMissing) {
      EXPECT_EQ(want[i], ours[i]) << where << " bar " << i;
      continue;
    }
    const double size = scale && i < scale->size() && (*scale)[i] != kMissing ? (*scale)[i] : want[i];
    EXPECT_NEAR(want[i], ours[i], 1e-9 * std::max({1.0, std::fabs(want[i]), std::fabs(size)})) << where << " bar " << i;
  }
}

using Run = std::function<Cols(const Bars&)>;

// scaleBy: a column whose size each column's values are compared to (the oscillator, a
// difference of two means of the accumulation/distribution line, to the line).
void CheckTable(const std::string& table, const std::map<std::string, Run>& runs, const char* scaleBy = nullptr) {
  const auto sets = ReadTable(table);
  ASSERT_FALSE(sets.empty()) << table;
  std::size_t checked = 0;
  for (const auto& [setName, cols] : sets) {
    const std::string fixture = setName.substr(0, setName.find('/'));
    const std::string params = setName.substr(setName.find('/') + 1);
    const auto run = runs.find(params);
    ASSERT_NE(runs.end(), run) << table << ": no parameters named " << params;
    const Cols ours = run->second(Fixture(fixture).View());
    for (const auto& [name, want] : cols) {
      ASSERT_EQ(1u, ours.count(name)) << table << ": no column " << name;
      const auto scale = scaleBy ? cols.find(scaleBy) : cols.end();
      Compare(table + " " + setName + " " + name, ours.at(name), want, scale == cols.end() ? nullptr : &scale->second);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
}

TEST(VolumeKernels, SpareColumnsNeverShowTheirOldValues) {
  using Run = std::function<std::vector<Column>(const Bars&)>;
  const std::pair<const char*, Run> kernels[] = {
      {"OBV", [](const Bars& b) { auto o = Obv(b); return std::vector<Column>{o.obv, o.calc}; }},
      {"Chaikin", [](const Bars& b) { auto o = Chaikin(b, 3, 10); return std::vector<Column>{o.ad, o.chaikin}; }},
      {"CMF", [](const Bars& b) { auto o = Cmf(b, 20); return std::vector<Column>{o.cmf, o.mfv}; }},
      {"EFI", [](const Bars& b) { auto o = Efi(b, 13); return std::vector<Column>{o.force, o.efi}; }},
      {"MFI", [](const Bars& b) { auto o = Mfi(b, 14); return std::vector<Column>{o.typical, o.positive, o.negative, o.mfi}; }},
      {"PVO", [](const Bars& b) { auto o = Pvo(b, {}); return std::vector<Column>{o.fast, o.slow, o.pvo, o.signal, o.hist}; }},
  };
  // Every bar with its four values (the kernels' fast paths), and with gaps and missing volumes.
  for (bool gaps : {false, true}) {
    test::TestBars bars = test::RandomBars(3000, 21, gaps);
    for (std::size_t i = 0; i < bars.size(); ++i)
      bars.volume[i] = gaps && i % 17 == 5 ? M : 1000.0 + static_cast<double>((i * 7919) % 5000);
    for (const auto& [name, run] : kernels)
      test::ExpectSparesNeverShow(bars.View(), run, std::string(name) + (gaps ? " with gaps" : ""));
  }
}

// Bars that take no part leave every other bar's values as they were. Where a stretch of bars
// all have their values, the kernels take a loop without tests of each bar; a bar without a volume
// every few bars sends the same bars through the tested loop. Both must give the same
// values to the bit, over lengths around whole windows (where running sums are taken afresh).
TEST(VolumeKernels, BarsThatTakeNoPartChangeNoOtherValue) {
  using Run = std::function<std::vector<Column>(const Bars&, int)>;
  const std::pair<const char*, Run> kernels[] = {
      {"Chaikin", [](const Bars& b, int p) { auto o = Chaikin(b, (p + 1) / 2, p); return std::vector<Column>{o.ad, o.chaikin}; }},
      {"MFI", [](const Bars& b, int p) { auto o = Mfi(b, p); return std::vector<Column>{o.typical, o.positive, o.negative, o.mfi}; }},
      {"PVO", [](const Bars& b, int p) { auto o = Pvo(b, {(p + 1) / 2, p, 9}); return std::vector<Column>{o.fast, o.slow, o.pvo, o.signal, o.hist}; }},
  };
  const test::TestBars walk = test::RandomBars(700, 33, false);
  for (const auto& [name, run] : kernels)
    for (int period : {1, 2, 14, 40})
      for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t(period), std::size_t(period) + 1,
                            std::size_t(3 * period), std::size_t(3 * period) + 1, std::size_t{700}}) {
        test::TestBars all = walk.Prefix(n);
        for (std::size_t i = 0; i < n; ++i) all.volume[i] = 500.0 + static_cast<double>((i * 7919) % 3000);
        // Flat stretches: bars without flow, windows that sum to 0.
        for (std::size_t i = n / 2; i < n / 2 + n / 5; ++i) all.high[i] = all.low[i] = all.close[i] = 80.0;
        // The same bars with one that takes no part before the first and after every 9th.
        test::TestBars gappy;
        std::vector<std::size_t> at;  // where each bar of `all` went
        for (std::size_t i = 0; i <= n; ++i) {
          if (i % 9 == 0) {
            gappy.Add(45000.0 + static_cast<double>(gappy.size()), i % 2 ? M : 81.0, 79.0, 80.0);
            gappy.volume.back() = M;
          }
          if (i == n) break;
          at.push_back(gappy.size());
          gappy.Add(all.date[i], all.high[i], all.low[i], all.close[i]);
          gappy.volume.back() = all.volume[i];
        }
        const auto quick = run(all.View(), period), tested = run(gappy.View(), period);
        for (std::size_t c = 0; c < quick.size(); ++c)
          for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(tested[c][at[i]]), std::bit_cast<std::uint64_t>(quick[c][i]))
                << name << " period " << period << " of " << n << " column " << c << " bar " << i << ": "
                << quick[c][i] << " against " << tested[c][at[i]];
      }
}

TEST(VolumeKernels, MatchTheReferenceTables) {
  CheckTable("obv", {{"default", [](const Bars& b) {
                       ObvOut r = Obv(b);
                       return Cols{{"obv", r.obv}, {"calc", r.calc}};
                     }}});
  auto ch = [](int f, int s) {
    return [=](const Bars& b) {
      ChaikinOut r = Chaikin(b, f, s);
      return Cols{{"ad", r.ad}, {"chaikin", r.chaikin}};
    };
  };
  CheckTable("chaikin", {{"default", ch(3, 10)}, {"alt", ch(5, 20)}, {"p1", ch(1, 1)}, {"swap", ch(10, 3)},
                         {"zero", ch(0, 0)}},
             "ad");
  auto cmf = [](int n) {
    return [=](const Bars& b) {
      CmfOut r = Cmf(b, n);
      return Cols{{"cmf", r.cmf}, {"mfv", r.mfv}};
    };
  };
  CheckTable("cmf", {{"default", cmf(20)}, {"p1", cmf(1)}, {"p5", cmf(5)}});
  auto efi = [](int n) {
    return [=](const Bars& b) {
      EfiOut r = Efi(b, n);
      return Cols{{"force", r.force}, {"efi", r.efi}};
    };
  };
  CheckTable("efi", {{"default", efi(20)}, {"p1", efi(1)}, {"p5", efi(5)}});
  auto mfi = [](int n) {
    return [=](const Bars& b) {
      MfiOut r = Mfi(b, n);
      return Cols{{"typical", r.typical}, {"positive", r.positive}, {"negative", r.negative}, {"mfi", r.mfi}};
    };
  };
  CheckTable("mfi", {{"default", mfi(14)}, {"p1", mfi(1)}, {"p5", mfi(5)}});
  auto pvo = [](PvoParams p) {
    return [=](const Bars& b) {
      PvoOut r = Pvo(b, p);
      return Cols{{"fast", r.fast}, {"slow", r.slow}, {"pvo", r.pvo}, {"signal", r.signal}, {"hist", r.hist}};
    };
  };
  CheckTable("pvo", {{"default", pvo({12, 26, 9})}, {"alt", pvo({5, 35, 4})}, {"swap", pvo({26, 12, 9})},
                     {"p1", pvo({1, 1, 1})}, {"zero", pvo({0, 0, 0})}});
}

}  // namespace
}  // namespace osc
