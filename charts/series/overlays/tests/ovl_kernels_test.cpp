// The overlay kernels: hand-computed cases for the rules that are easy to get wrong, and every
// column of every kernel against tables computed apart from them (reference/ovl_reference.py,
// output committed) over the oscillators' 600-bar daily fixture, their 40-bar edge fixture and a
// weekly unit made from the daily one. Values agree to 1e-9 of their size; a missing value must
// be missing on both sides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "charts/series/overlays/kernels/ovlkernels.h"

#ifndef VANTELO_OVL_REFERENCE_DIR
#define VANTELO_OVL_REFERENCE_DIR "."
#endif
#ifndef VANTELO_OSC_REFERENCE_DIR
#define VANTELO_OSC_REFERENCE_DIR "."
#endif

namespace osc {
namespace {

constexpr double M = kMissing;

struct OwnBars {
  std::vector<double> date, open, high, low, close, volume;
  Bars View() const { return {date, open, high, low, close, volume}; }
  void Add(double h, double l, double c) {
    date.push_back(45292.0 + static_cast<double>(date.size()));
    open.push_back(c), high.push_back(h), low.push_back(l), close.push_back(c), volume.push_back(1);
  }
};

// ---- hand-computed cases ------------------------------------------------------------------------

TEST(OverlayKernels, BollingerDeviationIsTheWindowsSpreadAroundTheCurrentMean) {
  OwnBars b;
  for (double c : {10.0, 12.0, 0.0, 14.0, 20.0}) b.Add(c + 1, c - 1, c);
  const BollingerOut r = Bollinger(b.View(), 3, 2.0);
  // Bar 1 alone: no spread. Bar 3 (close 0): nothing, and it stays out of the window.
  EXPECT_EQ(10.0, r.upper[0]);
  EXPECT_EQ(10.0, r.lower[0]);
  EXPECT_EQ(M, r.middle[2]);
  // Bar 4: window 10, 12, 14: mean 12, population deviation sqrt(8/3).
  EXPECT_DOUBLE_EQ(12.0, r.middle[3]);
  EXPECT_NEAR(12.0 + 2.0 * std::sqrt(8.0 / 3.0), r.upper[3], 1e-12);
  // Bar 5: 12, 14, 20: mean 46/3; the spread around that mean, not around older means.
  const double mean = 46.0 / 3.0;
  const double var = ((12 - mean) * (12 - mean) + (14 - mean) * (14 - mean) + (20 - mean) * (20 - mean)) / 3.0;
  EXPECT_NEAR(mean - 2.0 * std::sqrt(var), r.lower[4], 1e-12);
}

TEST(OverlayKernels, DonchianIncludesTheCurrentBarAndSkipsBarsWithoutRange) {
  OwnBars b;
  b.Add(5, 1, 3);
  b.Add(M, 0.5, 3);  // no high: out of the window, no bounds
  b.Add(4, 2, 3);
  b.Add(9, 3, 3);
  const DonchianOut r = Donchian(b.View(), 2);
  EXPECT_EQ(5.0, r.upper[0]);
  EXPECT_EQ(1.0, r.lower[0]);
  EXPECT_EQ(M, r.upper[1]);
  EXPECT_EQ(5.0, r.upper[2]);  // bars 1 and 3
  EXPECT_EQ(1.0, r.lower[2]);
  EXPECT_EQ(9.0, r.upper[3]);  // bars 3 and 4
  EXPECT_EQ(2.0, r.lower[3]);
  EXPECT_EQ(5.5, r.mean[3]);
}

TEST(OverlayKernels, ChandelierFirstBarAndLineMask) {
  OwnBars b;
  b.Add(12, 10, 11);
  b.Add(13, 9, 12);
  ChandelierParams p;
  p.lines = 1;  // long only
  ChandelierOut r = Chandelier(b.View(), p);
  EXPECT_EQ(12.0 - 3.0 * 2.0, r.exitLong[0]);
  EXPECT_EQ(M, r.exitShort[0]);
  EXPECT_EQ(M, r.exitShort[1]);
  // Bar 2: true range max(4, |13-11|, |9-11|) = 4; ATR (21 * 2 + 4) / 22.
  EXPECT_DOUBLE_EQ((21.0 * 2.0 + 4.0) / 22.0, r.atr[1]);
  EXPECT_DOUBLE_EQ(13.0 - 3.0 * (46.0 / 22.0), r.exitLong[1]);
  p.lines = 3;
  p.multShort = 1.0;
  r = Chandelier(b.View(), p);
  EXPECT_EQ(10.0 + 1.0 * 2.0, r.exitShort[0]);
  EXPECT_DOUBLE_EQ(9.0 + 46.0 / 22.0, r.exitShort[1]);
}

TEST(OverlayKernels, IchimokuChikouLagsAndSenkouAIsTheMeanOfTheLines) {
  OwnBars b;
  for (int i = 0; i < 8; ++i) b.Add(10.0 + i, 5.0 + i, 7.0 + i);
  const IchimokuOut r = Ichimoku(b.View(), {2, 3, 4, 3});
  // Bar 3: Tenkan over bars 2-3 (11+6... (12 + 6) / 2), Kijun over 1-3 ((12 + 5) / 2).
  EXPECT_EQ(9.0, r.tenkan[2]);
  EXPECT_EQ(8.5, r.kijun[2]);
  EXPECT_EQ(8.75, r.senkouA[2]);
  EXPECT_EQ(8.5, r.senkouB[2]);  // window of 4 holds bars 1-3
  // Chikou of bar 1 is the close of bar 3; the last two bars have none.
  EXPECT_EQ(9.0, r.chikou[0]);
  EXPECT_EQ(14.0, r.chikou[5]);
  EXPECT_EQ(M, r.chikou[6]);
  EXPECT_EQ(M, r.chikou[7]);
}

TEST(OverlayKernels, KeltnerSeedsTheAverageWithTheMeanOfNCloses) {
  OwnBars b;
  for (int i = 0; i < 21; ++i) b.Add(101.0 + i, 99.0 + i, 100.0 + i);
  const KeltnerOut r = Keltner(b.View(), {20, 10, 3.0});
  EXPECT_EQ(M, r.ema[18]);
  EXPECT_EQ(M, r.upper[18]);
  EXPECT_EQ(2.0, r.atr[0]);  // the first bar's own range
  // Bar 2: true range max(2, |102-100|, |100-100|) = 2: ATR stays 2.
  EXPECT_DOUBLE_EQ(2.0, r.atr[1]);
  EXPECT_DOUBLE_EQ(109.5, r.ema[19]);  // mean of 100..119
  EXPECT_DOUBLE_EQ(2.0 / 21.0 * 120.0 + 19.0 / 21.0 * 109.5, r.ema[20]);
  EXPECT_DOUBLE_EQ(r.ema[20] - 3.0 * r.atr[20], r.lower[20]);
}

TEST(OverlayKernels, PeriodsBelowOneAreTakenAsOneAndEmptyInputGivesEmptyColumns) {
  OwnBars b;
  b.Add(5, 1, 3);
  b.Add(6, 2, 4);
  EXPECT_EQ(4.0, Bollinger(b.View(), 0, 2.0).upper[1]);
  EXPECT_EQ(6.0, Donchian(b.View(), -3).upper[1]);
  EXPECT_EQ(2.0, Donchian(b.View(), 0).lower[1]);
  EXPECT_EQ(4.0, Ichimoku(b.View(), {0, 0, 0, 0}).chikou[1]);
  EXPECT_EQ(4.0, Keltner(b.View(), {0, 0, 1.0}).ema[1]);
  const OwnBars none;
  EXPECT_TRUE(Bollinger(none.View(), 20, 2).upper.empty());
  EXPECT_TRUE(Chandelier(none.View(), {}).tr.empty());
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
  const std::string path = std::string(VANTELO_OVL_REFERENCE_DIR) + "/" + name + ".csv";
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

OwnBars ReadFixture(const std::string& path) {
  OwnBars b;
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

const OwnBars& Fixture(const std::string& name) {
  static const OwnBars main = ReadFixture(std::string(VANTELO_OSC_REFERENCE_DIR) + "/fixture.csv");
  static const OwnBars edge = ReadFixture(std::string(VANTELO_OSC_REFERENCE_DIR) + "/fixture_edge.csv");
  static const OwnBars weekly = ReadFixture(std::string(VANTELO_OVL_REFERENCE_DIR) + "/weekly.csv");
  return name == "edge" ? edge : name == "weekly" ? weekly : main;
}

void Compare(const std::string& where, const Column& ours, const Column& want) {
  ASSERT_EQ(want.size(), ours.size()) << where;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == kMissing || ours[i] == kMissing) {
      EXPECT_EQ(want[i], ours[i]) << where << " bar " << i;
      continue;
    }
    EXPECT_NEAR(want[i], ours[i], 1e-9 * std::max(1.0, std::fabs(want[i]))) << where << " bar " << i;
  }
}

using Run = std::function<Cols(const Bars&)>;

void CheckTable(const std::string& table, const std::map<std::string, Run>& runs) {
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
      Compare(table + " " + setName + " " + name, ours.at(name), want);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0u);
}

TEST(OverlayKernels, MatchTheReferenceTables) {
  auto bb = [](int n, double k) {
    return [=](const Bars& b) {
      BollingerOut r = Bollinger(b, n, k);
      return Cols{{"upper", r.upper}, {"middle", r.middle}, {"lower", r.lower}};
    };
  };
  CheckTable("bb", {{"default", bb(20, 2.0)}, {"p1", bb(1, 2.0)}, {"p3", bb(3, 1.5)}});
  auto dc = [](int n) {
    return [=](const Bars& b) {
      DonchianOut r = Donchian(b, n);
      return Cols{{"upper", r.upper}, {"lower", r.lower}, {"mean", r.mean}};
    };
  };
  CheckTable("donchian", {{"default", dc(20)}, {"p1", dc(1)}, {"p3", dc(3)}});
  auto ch = [](ChandelierParams p) {
    return [=](const Bars& b) {
      ChandelierOut r = Chandelier(b, p);
      return Cols{{"tr", r.tr}, {"atr", r.atr}, {"long", r.exitLong}, {"short", r.exitShort}};
    };
  };
  CheckTable("chandelier", {{"default", ch({22, 22, 3.0, 3.0, 3})},
                            {"long", ch({5, 22, 2.5, 3.0, 1})},
                            {"short", ch({22, 4, 3.0, 1.5, 2})},
                            {"mixed", ch({3, 7, 2.0, 1.0, 3})}});
  auto ic = [](IchimokuParams p) {
    return [=](const Bars& b) {
      IchimokuOut r = Ichimoku(b, p);
      return Cols{{"tenkan", r.tenkan}, {"kijun", r.kijun}, {"chikou", r.chikou}, {"senkouA", r.senkouA},
                  {"senkouB", r.senkouB}};
    };
  };
  CheckTable("ichimoku", {{"default", ic({9, 26, 52, 26})}, {"small", ic({2, 3, 5, 4})}, {"p1", ic({1, 1, 1, 1})}});
  auto kc = [](KeltnerParams p) {
    return [=](const Bars& b) {
      KeltnerOut r = Keltner(b, p);
      return Cols{{"ema", r.ema}, {"atr", r.atr}, {"upper", r.upper}, {"lower", r.lower}};
    };
  };
  CheckTable("keltner", {{"default", kc({20, 10, 3.0})}, {"small", kc({3, 2, 1.5})}, {"p1", kc({1, 1, 0.5})}});
}

}  // namespace
}  // namespace osc
