// The kernels against tables computed apart from them (tests/reference/osc_reference.py, output
// committed beside it) over one 600-bar unit with weekends and holidays, missing closes, highs and
// lows, closes of 0, a flat stretch, jumps and a steady climb; every column of every kernel, for
// the default parameters and other sets. Values agree to 1e-9 of their size, or of the column's
// mean size where a value passes near 0 (a difference of two averages cannot do better); a
// missing value must be missing on both sides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "charts/series/oscillators/kernels/osckernels.h"

#ifndef VANTELO_OSC_REFERENCE_DIR
#define VANTELO_OSC_REFERENCE_DIR "."
#endif

namespace osc {
namespace {

using Cols = std::map<std::string, Column>;

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

double ParseValue(const std::string& s) {
  if (s.empty()) return kMissing;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  EXPECT_EQ(*end, '\0') << "bad number in a reference table: " << s;
  return v;
}

// One table file: per parameter set, its columns by name, one value per bar.
struct Table {
  std::vector<std::string> columns;
  std::map<std::string, Cols> sets;
};

Table ReadTable(const std::string& name) {
  const std::string path = std::string(VANTELO_OSC_REFERENCE_DIR) + "/" + name + ".csv";
  std::ifstream in(path);
  Table t;
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return t;
  }
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = SplitCsv(line);
    if (header) {
      t.columns.assign(f.begin() + 2, f.end());
      header = false;
      continue;
    }
    if (f.size() != t.columns.size() + 2) {
      ADD_FAILURE() << path << ": row with " << f.size() << " fields: " << line;
      continue;
    }
    Cols& cols = t.sets[f[0]];
    for (std::size_t c = 0; c < t.columns.size(); ++c) cols[t.columns[c]].push_back(ParseValue(f[c + 2]));
  }
  return t;
}

// The fixture's bars, as the kernels read them.
struct FixtureBars {
  std::vector<double> date, open, high, low, close, volume;
  Bars View() const { return {date, open, high, low, close, volume}; }
};

const FixtureBars& Fixture() {
  static const FixtureBars bars = [] {
    FixtureBars b;
    const std::string path = std::string(VANTELO_OSC_REFERENCE_DIR) + "/fixture.csv";
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      const auto f = SplitCsv(line);
      if (f.size() != 7) {
        ADD_FAILURE() << "fixture row with " << f.size() << " fields: " << line;
        continue;
      }
      b.date.push_back(ParseValue(f[1]));
      b.open.push_back(ParseValue(f[2]));
      b.high.push_back(ParseValue(f[3]));
      b.low.push_back(ParseValue(f[4]));
      b.close.push_back(ParseValue(f[5]));
      b.volume.push_back(ParseValue(f[6]));
    }
    return b;
  }();
  return bars;
}

const Table& TableOf(const std::string& name) {
  static std::map<std::string, Table> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, ReadTable(name)).first;
  return it->second;
}

// Compares every column of one set; reports the first few differences of each column.
void Check(const std::string& file, const std::string& set, const Cols& got) {
  SCOPED_TRACE(file + " / " + set);
  const Table& t = TableOf(file);
  auto s = t.sets.find(set);
  ASSERT_NE(s, t.sets.end()) << "no set " << set << " in " << file << ".csv";
  ASSERT_FALSE(t.columns.empty());
  const std::size_t n = Fixture().close.size();
  ASSERT_EQ(n, 600u);
  for (const std::string& name : t.columns) {
    auto g = got.find(name);
    ASSERT_NE(g, got.end()) << "the test gives no column " << name;
    const Column& exp = s->second.at(name);
    const Column& col = g->second;
    ASSERT_EQ(exp.size(), n) << name;
    ASSERT_EQ(col.size(), n) << name;
    double scale = 0.0;
    int present = 0;
    for (double v : exp) {
      if (Present(v)) {
        scale += std::fabs(v);
        ++present;
      }
    }
    scale = present ? scale / present : 0.0;
    int reported = 0, bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double e = exp[i], v = col[i];
      bool ok;
      if (IsMissing(e) || IsMissing(v)) {
        ok = IsMissing(e) && IsMissing(v) && !std::isnan(v) && !std::isinf(v);
      } else {
        ok = std::fabs(e - v) <= 1e-9 * std::max(std::fabs(e), scale);
      }
      if (!ok) {
        ++bad;
        if (reported++ < 5) {
          ADD_FAILURE() << name << " bar " << i << ": expected "
                        << (IsMissing(e) ? std::string("missing") : std::to_string(e)) << " got "
                        << (IsMissing(v) ? std::string("missing") : std::to_string(v))
                        << " (exact " << e << " vs " << v << ")";
        }
      }
    }
    EXPECT_EQ(bad, 0) << name << ": " << bad << " of " << n << " bars differ";
  }
}

// Every set the table file holds is one the test runs: a set added to the script is not
// silently left unchecked.
void ExpectSets(const std::string& file, const std::set<std::string>& run) {
  std::set<std::string> have;
  for (const auto& [name, cols] : TableOf(file).sets) have.insert(name);
  EXPECT_EQ(have, run) << file << ".csv";
}

TEST(OscReferenceTable, FixtureHasTheAwkwardBars) {
  const FixtureBars& b = Fixture();
  ASSERT_EQ(b.close.size(), 600u);
  int missingClose = 0, zeroClose = 0, missingHigh = 0, missingLow = 0, flatRun = 0, longestFlat = 0;
  for (std::size_t i = 0; i < b.close.size(); ++i) {
    missingClose += IsMissing(b.close[i]);
    zeroClose += b.close[i] == 0.0;
    missingHigh += IsMissing(b.high[i]);
    missingLow += IsMissing(b.low[i]);
    const bool flat = i > 0 && Present(b.high[i]) && b.high[i] == b.low[i] && b.high[i - 1] == b.high[i];
    flatRun = flat ? flatRun + 1 : 0;
    longestFlat = std::max(longestFlat, flatRun);
    if (i > 0) {
      EXPECT_GT(b.date[i], b.date[i - 1]);
    }
  }
  EXPECT_TRUE(IsMissing(b.close[0])) << "the unit starts with a bar that takes no part";
  EXPECT_GE(missingClose, 3);
  EXPECT_GE(zeroClose, 1);
  EXPECT_GE(missingHigh, 3);
  EXPECT_GE(missingLow, 3);
  EXPECT_GE(longestFlat, 40);
}

TEST(OscReferenceTable, MacdAndPpo) {
  const Bars b = Fixture().View();
  struct Set {
    const char* name;
    MacdParams p;
    double alpha;
  };
  const Set sets[] = {{"default", {12, 26, 9}, 0.5}, {"alt", {5, 35, 4}, 0.3}};
  for (const Set& s : sets) {
    for (bool ppo : {false, true}) {
      const MacdOut o = ppo ? Ppo(b, s.p) : Macd(b, s.p);
      Check(ppo ? "ppo" : "macd", s.name,
            {{"emaLow", o.emaLow},
             {"emaHigh", o.emaHigh},
             {"line", o.line},
             {"signal", o.signal},
             {"smoothed", SmoothLine(o.line, o.signal, s.alpha)}});
    }
  }
  ExpectSets("macd", {"default", "alt"});
  ExpectSets("ppo", {"default", "alt"});
}

TEST(OscReferenceTable, Pmo) {
  const Bars b = Fixture().View();
  const std::pair<const char*, PmoParams> sets[] = {{"default", {35, 20, 9}}, {"alt", {10, 5, 3}}};
  for (const auto& [name, p] : sets) {
    const PmoOut o = Pmo(b, p);
    Check("pmo", name, {{"roc", o.roc}, {"smooth1", o.smooth1}, {"pmo", o.pmo}, {"signal", o.signal}});
  }
  ExpectSets("pmo", {"default", "alt"});
}

TEST(OscReferenceTable, Trix) {
  const Bars b = Fixture().View();
  const std::pair<const char*, TrixParams> sets[] = {{"default", {15, 9}}, {"alt", {5, 3}}};
  for (const auto& [name, p] : sets) {
    const TrixOut o = Trix(b, p);
    Check("trix", name,
          {{"ema1", o.ema1}, {"ema2", o.ema2}, {"ema3", o.ema3}, {"trix", o.trix}, {"signal", o.signal}});
  }
  ExpectSets("trix", {"default", "alt"});
}

// KST and Ratio run one kernel.
TEST(OscReferenceTable, Kst) {
  const Bars b = Fixture().View();
  KstParams def;
  KstParams alt;
  const int rocs[4] = {1, 5, 7, 11}, smas[4] = {2, 3, 4, 5};
  for (int k = 0; k < 4; ++k) {
    alt.roc[k] = rocs[k];
    alt.sma[k] = smas[k];
  }
  alt.signal = 4;
  const std::pair<const char*, KstParams> sets[] = {{"default", def}, {"alt", alt}};
  for (const auto& [name, p] : sets) {
    const KstOut o = Kst(b, p);
    Cols cols{{"kst", o.kst}, {"signal", o.signal}};
    for (int k = 0; k < 4; ++k) {
      cols["roc" + std::to_string(k + 1)] = o.roc[k];
      cols["sma" + std::to_string(k + 1)] = o.sma[k];
    }
    Check("kst", name, cols);
  }
  ExpectSets("kst", {"default", "alt"});
}

TEST(OscReferenceTable, Tsi) {
  const Bars b = Fixture().View();
  const std::pair<const char*, TsiParams> sets[] = {{"default", {25, 13, 7}}, {"alt", {5, 3, 2}}};
  for (const auto& [name, p] : sets) {
    const TsiOut o = Tsi(b, p);
    Check("tsi", name, {{"tsi", o.tsi}, {"signal", o.signal}});
  }
  ExpectSets("tsi", {"default", "alt"});
}

TEST(OscReferenceTable, Coppock) {
  const Bars b = Fixture().View();
  const std::pair<const char*, CoppockParams> sets[] = {{"default", {14, 11, 10}}, {"alt", {5, 8, 6}}};
  for (const auto& [name, p] : sets) {
    const CoppockOut o = Coppock(b, p);
    Check("coppock", name, {{"rateA", o.rateA}, {"rateB", o.rateB}, {"coppock", o.coppock}});
  }
  ExpectSets("coppock", {"default", "alt"});
}

TEST(OscReferenceTable, Roc) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 20}, {"p7", 7}, {"p1", 1}};
  for (const auto& [name, p] : sets) Check("roc", name, {{"roc", Roc(b, p)}});
  ExpectSets("roc", {"default", "p7", "p1"});
}

TEST(OscReferenceTable, Dpo) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 20}, {"p5", 5}, {"p6", 6}};
  for (const auto& [name, p] : sets) Check("dpo", name, {{"dpo", Dpo(b, p)}});
  ExpectSets("dpo", {"default", "p5", "p6"});
}

TEST(OscReferenceTable, Slope) {
  const Bars b = Fixture().View();
  const std::pair<const char*, SlopeParams> sets[] = {
      {"linear", {SlopeFit::kLinear, 20, false, 25}},
      {"linear_smooth", {SlopeFit::kLinear, 20, true, 25}},
      {"poly2", {SlopeFit::kPoly2, 5, false, 25}},
      {"poly2_smooth", {SlopeFit::kPoly2, 8, true, 4}},
      {"sg", {SlopeFit::kSavitzkyGolay, 5, false, 25}},
      {"sg_smooth", {SlopeFit::kSavitzkyGolay, 6, true, 3}},
  };
  for (const auto& [name, p] : sets) {
    const SlopeOut o = Slope(b, p);
    Check("slope", name, {{"slope", o.slope}, {"smoothed", o.smoothed}});
  }
  ExpectSets("slope", {"linear", "linear_smooth", "poly2", "poly2_smooth", "sg", "sg_smooth"});
}

TEST(OscReferenceTable, Vortex) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 14}, {"alt", 5}};
  for (const auto& [name, p] : sets) {
    const VortexOut o = Vortex(b, p);
    Check("vortex", name,
          {{"vmPlus", o.vmPlus},
           {"vmMinus", o.vmMinus},
           {"trueRange", o.trueRange},
           {"viPlus", o.viPlus},
           {"viMinus", o.viMinus}});
  }
  ExpectSets("vortex", {"default", "alt"});
}

TEST(OscReferenceTable, Atr) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 14}, {"alt", 5}};
  for (const auto& [name, p] : sets) {
    const AtrOut o = Atr(b, p);
    Check("atr", name, {{"tr", o.tr}, {"atr", o.atr}});
  }
  ExpectSets("atr", {"default", "alt"});
}

TEST(OscReferenceTable, Cci) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 20}, {"alt", 5}};
  for (const auto& [name, p] : sets) {
    const CciOut o = Cci(b, p);
    Check("cci", name,
          {{"typical", o.typical}, {"meanTP", o.meanTP}, {"meanDeviation", o.meanDeviation}, {"cci", o.cci}});
  }
  ExpectSets("cci", {"default", "alt"});
}

TEST(OscReferenceTable, WmR) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 14}, {"alt", 5}};
  for (const auto& [name, p] : sets) Check("wmr", name, {{"wmr", WmR(b, p)}});
  ExpectSets("wmr", {"default", "alt"});
}

TEST(OscReferenceTable, Rsi) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 14}, {"alt", 5}};
  for (const auto& [name, p] : sets) {
    const RsiOut o = Rsi(b, p);
    Check("rsi", name,
          {{"gain", o.gain}, {"loss", o.loss}, {"gainAvg", o.gainAvg}, {"lossAvg", o.lossAvg}, {"rsi", o.rsi}});
  }
  ExpectSets("rsi", {"default", "alt"});
}

TEST(OscReferenceTable, StochRsi) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 14}, {"alt", 5}};
  for (const auto& [name, p] : sets) {
    const StochRsiOut o = StochRsi(b, p);
    Check("stochrsi", name, {{"rsi", o.rsi}, {"stochRsi", o.stochRsi}});
  }
  ExpectSets("stochrsi", {"default", "alt"});
}

TEST(OscReferenceTable, Aroon) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 25}, {"alt", 5}};
  for (const auto& [name, p] : sets) {
    const AroonOut o = Aroon(b, p);
    Check("aroon", name, {{"up", o.up}, {"down", o.down}, {"diff", o.diff}});
  }
  ExpectSets("aroon", {"default", "alt"});
}

TEST(OscReferenceTable, Adx) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 14}, {"alt", 5}};
  for (const auto& [name, p] : sets) {
    const AdxOut o = Adx(b, p);
    Check("adx", name,
          {{"dmPlus", o.dmPlus},
           {"dmMinus", o.dmMinus},
           {"trueRange", o.trueRange},
           {"trueRangeAvg", o.trueRangeAvg},
           {"diPlus", o.diPlus},
           {"diMinus", o.diMinus},
           {"adx", o.adx}});
  }
  ExpectSets("adx", {"default", "alt"});
}

TEST(OscReferenceTable, Stochastic) {
  const Bars b = Fixture().View();
  const std::pair<const char*, StoParams> sets[] = {
      {"full", {StoKind::kFull, 14, 3, 3}},    {"fast", {StoKind::kFast, 14, 3, 3}},
      {"slow", {StoKind::kSlow, 14, 3, 3}},    {"full_alt", {StoKind::kFull, 5, 4, 2}},
      {"fast_alt", {StoKind::kFast, 5, 4, 2}}, {"slow_alt", {StoKind::kSlow, 5, 4, 2}},
  };
  for (const auto& [name, p] : sets) {
    const StoOut o = Stochastic(b, p);
    Check("stochastic", name, {{"rawK", o.rawK}, {"k", o.k}, {"d", o.d}});
  }
  ExpectSets("stochastic", {"full", "fast", "slow", "full_alt", "fast_alt", "slow_alt"});
}

TEST(OscReferenceTable, Fisher) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 10}, {"alt", 5}};
  for (const auto& [name, p] : sets) {
    const FisherOut o = Fisher(b, p);
    Check("fisher", name, {{"fisher", o.fisher}, {"trigger", o.trigger}});
  }
  ExpectSets("fisher", {"default", "alt"});
}

TEST(OscReferenceTable, StdDev) {
  const Bars b = Fixture().View();
  const std::pair<const char*, int> sets[] = {{"default", 20}, {"alt", 5}};
  for (const auto& [name, p] : sets) Check("stdev", name, {{"stdev", StdDev(b, p)}});
  ExpectSets("stdev", {"default", "alt"});
}

}  // namespace
}  // namespace osc
