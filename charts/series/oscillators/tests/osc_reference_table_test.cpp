// The kernels against tables computed apart from them (tests/reference/osc_reference.py, output
// committed beside it) over one 600-bar unit with weekends and holidays, missing closes, highs and
// lows, closes of 0, a flat stretch, jumps and a steady climb; every column of every kernel, for
// the default parameters and other sets. Values agree to 1e-9 of their size, or of the column's
// mean size where a value passes near 0 (a difference of two averages cannot do better); a
// missing value must be missing on both sides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "charts/series/oscillators/kernels/osckernels.h"

#ifndef VANTELO_OSC_REFERENCE_DIR
// Without the build's own setting the tables are looked for in the working directory, so the test
// must then be run from the directory that holds them.
#define VANTELO_OSC_REFERENCE_DIR "."
#endif

namespace osc {
namespace {

using Cols = std::map<std::string, Column>;

// Cuts at every comma, with no support for quoted fields. std::getline gives no last field when
// the line ends in a comma, though there it means a missing value in the last column. The extra
// empty field restores it: "a,," yields "a" and "" from the loop and a third "" from the check
// below, so the field counts tested by the readers hold.
std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) out.push_back(field);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

// An empty field is a missing value. Otherwise strtod must consume the whole field; leftover text,
// even a stray carriage return, fails the test, but the number read so far is still returned, so
// the row keeps its place and later bars stay aligned.
double ParseValue(const std::string& s) {
  if (s.empty()) return kMissing;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  EXPECT_EQ(*end, '\0') << "bad number in a reference table: " << s;
  return v;
}

// One table file: per parameter set, its columns by name, one value per bar.
struct Table {
  // Column names in header order, without the two leading fields. One list serves every set in the
  // file.
  std::vector<std::string> columns;
  // Keyed by fixture and set name together, such as "main/default", which is how RunSets builds
  // the names it looks up.
  std::map<std::string, Cols> sets;
};

// Reads one table. The first line that is neither empty nor starts with '#' is the header; each
// later one is one bar of one set. Values are appended in file order, so the rows of a set must
// stand in bar order, though rows of different sets may be mixed. An unreadable file adds a
// failure and gives an empty table.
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
      // The first two fields are not columns: the first names the set and the second is not read.
      // The header must have at least these two, or the range would begin past its end.
      t.columns.assign(f.begin() + 2, f.end());
      header = false;
      continue;
    }
    // A row of the wrong width is dropped whole, so every column of the set stays equally long.
    // The set is then one bar short, which the size check in Check reports again.
    if (f.size() != t.columns.size() + 2) {
      ADD_FAILURE() << path << ": row with " << f.size() << " fields: " << line;
      continue;
    }
    // The first row of a set creates its entry, and likewise each column on the next line.
    Cols& cols = t.sets[f[0]];
    for (std::size_t c = 0; c < t.columns.size(); ++c) cols[t.columns[c]].push_back(ParseValue(f[c + 2]));
  }
  return t;
}

// A fixture's bars, as the kernels read them.
struct FixtureBars {
  std::vector<double> date, open, high, low, close, volume;
  // The six vectors share one type, so a changed order here would still compile and feed the
  // kernels the wrong prices.
  Bars View() const { return {date, open, high, low, close, volume}; }
};

// Field 0 of a row is not read; the six after it are date, open, high, low, close and volume.
// Unlike ReadTable, this takes the first line as the header whatever it holds, and reports blank
// or '#' lines after it as bad rows unless they happen to have seven fields.
FixtureBars ReadFixture(const std::string& file) {
  FixtureBars b;
  const std::string path = std::string(VANTELO_OSC_REFERENCE_DIR) + "/" + file;
  std::ifstream in(path);
  // ASSERT macros return void and cannot be used in a function with a result. An unreadable file
  // therefore goes on to give a fixture without bars.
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
}

// "main": 600 bars with gaps, zero closes, a flat stretch and jumps; "edge": 40 bars that start
// flat, lose prices early, triple and then fall and rise steadily.
const char* const kFixtures[] = {"main", "edge"};

// The first call reads both fixtures, and they live until the program ends, so the references and
// views taken from them stay valid. Any name other than "edge" gives the main fixture.
const FixtureBars& FixtureOf(const std::string& name) {
  static const FixtureBars main = ReadFixture("fixture.csv");
  static const FixtureBars edge = ReadFixture("fixture_edge.csv");
  return name == "edge" ? edge : main;
}

// Reads each table once per process. Map entries do not move when others are added, so the
// returned references stay valid. A failed read is cached as well: its "cannot read" appears once,
// and later uses fail for want of their sets.
const Table& TableOf(const std::string& name) {
  static std::map<std::string, Table> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, ReadTable(name)).first;
  return it->second;
}

// Compares every column of one set; reports the first few differences of each column.
void Check(const std::string& file, const std::string& set, std::size_t n, const Cols& got) {
  // Adds the table and set to every failure below, whose own messages name only the column and
  // bar.
  SCOPED_TRACE(file + " / " + set);
  const Table& t = TableOf(file);
  auto s = t.sets.find(set);
  // A failed ASSERT leaves Check alone; RunSets goes on with the next set.
  ASSERT_NE(s, t.sets.end()) << "no set " << set << " in " << file << ".csv";
  ASSERT_FALSE(t.columns.empty());
  // The table decides what is compared. A listed column that the test does not supply fails, while
  // a supplied column that the table lacks passes unnoticed.
  for (const std::string& name : t.columns) {
    auto g = got.find(name);
    ASSERT_NE(g, got.end()) << "the test gives no column " << name;
    const Column& exp = s->second.at(name);
    const Column& col = g->second;
    ASSERT_EQ(exp.size(), n) << name;
    ASSERT_EQ(col.size(), n) << name;
    // Mean absolute value of the expected column over its present values, the floor for the
    // tolerance below. It stays 0 when none is present, and then no bar reaches the numeric
    // comparison.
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
      // One missing side is enough to come here, and then both must be. The marker is an ordinary
      // finite number, so a NaN or an infinity from a kernel fails even if IsMissing were to
      // accept it.
      if (IsMissing(e) || IsMissing(v)) {
        ok = IsMissing(e) && IsMissing(v) && !std::isnan(v) && !std::isinf(v);
      } else {
        // The larger of the value and the column's mean size sets the tolerance. With a mean size
        // of 50, an expected 0.001 may be off by 5e-8 and an expected 200 by 2e-7. A NaN in the
        // column compares false and so fails.
        ok = std::fabs(e - v) <= 1e-9 * std::max(std::fabs(e), scale);
      }
      if (!ok) {
        ++bad;
        // Only the first five differences are printed, but all are counted for the summary after
        // the loop.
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

// One parameter set: its name in the table and the kernel run with it.
struct ParamSet {
  // The part after the slash in the table's set name; RunSets puts the fixture's name before it.
  std::string name;
  // Returns the kernel's columns under the table's column names.
  std::function<Cols(const Bars&)> run;
};

constexpr int kBig = 1000;  // longer than any fixture: windows never fill

// The sets "p1", "p3" and "big": one period given to every period of the oscillator.
std::vector<ParamSet> Uniform(const std::function<Cols(const Bars&, int)>& run) {
  std::vector<ParamSet> out;
  // Each closure takes its own copy of the kernel and the period, since it runs long after this
  // loop has ended.
  for (auto [name, p] : {std::pair<const char*, int>{"p1", 1}, {"p3", 3}, {"big", kBig}})
    out.push_back({name, [run, p = p](const Bars& b) { return run(b, p); }});
  return out;
}

// Runs every set over every fixture, and checks that the table holds no set the test leaves out
// (`elsewhere`: sets a disabled test runs).
void RunSets(const std::string& file, const std::vector<ParamSet>& sets,
             const std::vector<std::string>& elsewhere = {}) {
  // Names of all sets accounted for, entered whether or not their values agreed, so a wrong value
  // is not reported a second time as a missing set.
  std::set<std::string> run;
  for (const char* fixture : kFixtures) {
    const FixtureBars& bars = FixtureOf(fixture);
    const Bars b = bars.View();
    for (const ParamSet& s : sets) {
      const std::string name = std::string(fixture) + "/" + s.name;
      Check(file, name, bars.close.size(), s.run(b));
      run.insert(name);
    }
    for (const std::string& e : elsewhere) run.insert(std::string(fixture) + "/" + e);
  }
  std::set<std::string> have;
  for (const auto& [name, cols] : TableOf(file).sets) have.insert(name);
  // The names must match both ways: a set added to the table without a test fails here, as does a
  // tested or listed set that the table lacks.
  EXPECT_EQ(have, run) << file << ".csv";
}

// Takes the first list by value and appends to that copy, so the caller's list is unchanged.
std::vector<ParamSet> With(std::vector<ParamSet> a, const std::vector<ParamSet>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Guards the fixtures themselves: if they were regenerated without gaps, zeros or a flat stretch,
// the table tests could still pass while no longer covering those cases.
TEST(OscReferenceTable, FixturesHoldTheAwkwardBars) {
  const FixtureBars& b = FixtureOf("main");
  ASSERT_EQ(b.close.size(), 600u);
  int missingClose = 0, zeroClose = 0, missingHigh = 0, missingLow = 0, flatRun = 0, longestFlat = 0;
  for (std::size_t i = 0; i < b.close.size(); ++i) {
    missingClose += IsMissing(b.close[i]);
    zeroClose += b.close[i] == 0.0;
    missingHigh += IsMissing(b.high[i]);
    missingLow += IsMissing(b.low[i]);
    // Counts a bar without range whose high equals the previous bar's. The Present test is needed
    // because two missing prices also compare equal. The first bar at a new level does not count,
    // so a run of 40 takes at least 41 bars in a row with the same high.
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
  const FixtureBars& e = FixtureOf("edge");
  ASSERT_EQ(e.close.size(), 40u);
  EXPECT_EQ(e.high[0], e.low[0]) << "the edge unit starts without range";
}

// Serves Macd and Ppo, which return the same type. Only "smoothed" depends on alpha: SmoothLine
// computes it here from the finished line and signal, so a difference in that column alone points
// to SmoothLine.
Cols MacdCols(const MacdOut& o, double alpha) {
  return {{"emaLow", o.emaLow},
          {"emaHigh", o.emaHigh},
          {"line", o.line},
          {"signal", o.signal},
          {"smoothed", SmoothLine(o.line, o.signal, alpha)}};
}

TEST(OscReferenceTable, Macd) {
  // Returns a closure holding copies of the parameters, because it is called later, from RunSets.
  auto run = [](MacdParams p, double alpha) {
    return [p, alpha](const Bars& b) { return MacdCols(Macd(b, p), alpha); };
  };
  RunSets("macd", With({{"default", run({12, 26, 9}, 0.5)}, {"alt", run({5, 35, 4}, 0.3)}},
                       Uniform([](const Bars& b, int p) { return MacdCols(Macd(b, {p, p, p}), 0.5); })));
}

TEST(OscReferenceTable, Ppo) {
  auto run = [](MacdParams p, double alpha) {
    return [p, alpha](const Bars& b) { return MacdCols(Ppo(b, p), alpha); };
  };
  RunSets("ppo", With({{"default", run({12, 26, 9}, 0.5)}, {"alt", run({5, 35, 4}, 0.3)}},
                      Uniform([](const Bars& b, int p) { return MacdCols(Ppo(b, {p, p, p}), 0.5); })));
}

Cols PmoCols(const PmoOut& o) {
  return {{"roc", o.roc}, {"smooth1", o.smooth1}, {"pmo", o.pmo}, {"signal", o.signal}};
}

TEST(OscReferenceTable, Pmo) {
  RunSets("pmo", With({{"default", [](const Bars& b) { return PmoCols(Pmo(b, {35, 20, 9})); }},
                       {"alt", [](const Bars& b) { return PmoCols(Pmo(b, {10, 5, 3})); }}},
                      Uniform([](const Bars& b, int p) { return PmoCols(Pmo(b, {p, p, p})); })));
}

Cols TrixCols(const TrixOut& o) {
  return {{"ema1", o.ema1}, {"ema2", o.ema2}, {"ema3", o.ema3}, {"trix", o.trix}, {"signal", o.signal}};
}

TEST(OscReferenceTable, Trix) {
  RunSets("trix", With({{"default", [](const Bars& b) { return TrixCols(Trix(b, {15, 9})); }},
                        {"alt", [](const Bars& b) { return TrixCols(Trix(b, {5, 3})); }}},
                       Uniform([](const Bars& b, int p) { return TrixCols(Trix(b, {p, p})); })));
}

Cols KstCols(const KstOut& o) {
  // The four rates and their averages are stored from index 0 but named from 1 in the table:
  // roc[0] is "roc1" and sma[3] is "sma4".
  Cols cols{{"kst", o.kst}, {"signal", o.signal}};
  for (int k = 0; k < 4; ++k) {
    cols["roc" + std::to_string(k + 1)] = o.roc[k];
    cols["sma" + std::to_string(k + 1)] = o.sma[k];
  }
  return cols;
}

// Builds the parameters from whole arrays, so that one expression can give a set or, for the
// uniform sets, repeat one period nine times.
KstParams KstOf(std::array<int, 4> rocs, std::array<int, 4> smas, int signal) {
  KstParams p;
  for (int k = 0; k < 4; ++k) {
    p.roc[k] = rocs[k];
    p.sma[k] = smas[k];
  }
  p.signal = signal;
  return p;
}

// KST and Ratio run one kernel.
TEST(OscReferenceTable, Kst) {
  const KstParams alt = KstOf({1, 5, 7, 11}, {2, 3, 4, 5}, 4);
  RunSets("kst", With({{"default", [](const Bars& b) { return KstCols(Kst(b, KstParams{})); }},
                       {"alt", [alt](const Bars& b) { return KstCols(Kst(b, alt)); }}},
                      Uniform([](const Bars& b, int p) { return KstCols(Kst(b, KstOf({p, p, p, p}, {p, p, p, p}, p))); })));
}

Cols TsiCols(const TsiOut& o) { return {{"tsi", o.tsi}, {"signal", o.signal}}; }

TEST(OscReferenceTable, Tsi) {
  RunSets("tsi", With({{"default", [](const Bars& b) { return TsiCols(Tsi(b, {25, 13, 7})); }},
                       {"alt", [](const Bars& b) { return TsiCols(Tsi(b, {5, 3, 2})); }}},
                      Uniform([](const Bars& b, int p) { return TsiCols(Tsi(b, {p, p, p})); })));
}

Cols CoppockCols(const CoppockOut& o) {
  return {{"rateA", o.rateA}, {"rateB", o.rateB}, {"coppock", o.coppock}};
}

TEST(OscReferenceTable, Coppock) {
  RunSets("coppock", With({{"default", [](const Bars& b) { return CoppockCols(Coppock(b, {14, 11, 10})); }},
                           {"alt", [](const Bars& b) { return CoppockCols(Coppock(b, {5, 8, 6})); }}},
                          Uniform([](const Bars& b, int p) { return CoppockCols(Coppock(b, {p, p, p})); })));
}

// Single-column kernels over one period.
std::vector<ParamSet> Periods(const std::string& column, Column (*kernel)(const Bars&, int),
                              std::vector<std::pair<std::string, int>> named, bool uniform = true) {
  // The column name and kernel are copied into each closure. Passing false for `uniform` leaves
  // out "p1", "p3" and "big" together; a caller that wants some of them names them itself.
  std::vector<ParamSet> out;
  for (const auto& [name, p] : named)
    out.push_back({name, [column, kernel, p = p](const Bars& b) { return Cols{{column, kernel(b, p)}}; }});
  if (uniform)
    out = With(out, Uniform([column, kernel](const Bars& b, int p) { return Cols{{column, kernel(b, p)}}; }));
  return out;
}

TEST(OscReferenceTable, Roc) { RunSets("roc", Periods("roc", Roc, {{"default", 20}, {"p7", 7}})); }

// A period of 1 has no middle bar to write to: not in the table.
TEST(OscReferenceTable, Dpo) {
  // "p3" and "big" are named by hand because the uniform sets would bring "p1" along, and RunSets
  // would then look for a set that the table does not have.
  RunSets("dpo", Periods("dpo", Dpo, {{"default", 20}, {"p5", 5}, {"p6", 6}, {"p3", 3}, {"big", kBig}}, false));
}

TEST(OscReferenceTable, Slope) {
  auto run = [](SlopeFit fit, int period, bool smooth, int smoothPeriods) {
    return [=](const Bars& b) {
      // Both columns are handed over even with smoothing off. The table has one column list for
      // all its sets, so Check wants a value per bar in each listed column whatever the flag.
      const SlopeOut o = Slope(b, {fit, period, smooth, smoothPeriods});
      return Cols{{"slope", o.slope}, {"smoothed", o.smoothed}};
    };
  };
  using F = SlopeFit;
  // Written out in full, since the set names carry the fit and the smoothing settings vary from
  // set to set. Only the linear fit is run with kBig.
  RunSets("slope", {
                       {"linear", run(F::kLinear, 20, false, 25)},
                       {"linear_smooth", run(F::kLinear, 20, true, 25)},
                       {"poly2", run(F::kPoly2, 5, false, 25)},
                       {"poly2_smooth", run(F::kPoly2, 8, true, 4)},
                       {"sg", run(F::kSavitzkyGolay, 5, false, 25)},
                       {"sg_smooth", run(F::kSavitzkyGolay, 6, true, 3)},
                       {"linear_p3", run(F::kLinear, 3, true, 1)},
                       {"poly2_p3", run(F::kPoly2, 3, false, 25)},
                       {"sg_p3", run(F::kSavitzkyGolay, 3, false, 25)},
                       {"linear_p1", run(F::kLinear, 1, true, 3)},
                       {"poly2_p1", run(F::kPoly2, 1, false, 25)},
                       {"sg_p1", run(F::kSavitzkyGolay, 1, false, 25)},
                       {"linear_big", run(F::kLinear, kBig, true, kBig)},
                   });
}

// Multi-column kernels over one period: the default, another and the uniform sets.
template <typename Out>
std::vector<ParamSet> PeriodSets(Out (*kernel)(const Bars&, int), Cols (*cols)(const Out&), int def, int alt) {
  // Joins a kernel to the function that names its columns. `Out` is deduced from both pointers, so
  // pairing a kernel with another kernel's function does not compile.
  auto one = [kernel, cols](const Bars& b, int p) { return cols(kernel(b, p)); };
  return With({{"default", [one, def](const Bars& b) { return one(b, def); }},
               {"alt", [one, alt](const Bars& b) { return one(b, alt); }}},
              Uniform(one));
}

// The keys here and in the functions below must match the table's header letter for letter; a
// misspelt one fails in Check as a column the test does not give.
Cols VortexCols(const VortexOut& o) {
  return {{"vmPlus", o.vmPlus}, {"vmMinus", o.vmMinus}, {"trueRange", o.trueRange},
          {"viPlus", o.viPlus}, {"viMinus", o.viMinus}};
}
Cols AtrCols(const AtrOut& o) { return {{"tr", o.tr}, {"atr", o.atr}}; }
Cols CciCols(const CciOut& o) {
  return {{"typical", o.typical}, {"meanTP", o.meanTP}, {"meanDeviation", o.meanDeviation}, {"cci", o.cci}};
}
Cols RsiCols(const RsiOut& o) {
  return {{"gain", o.gain}, {"loss", o.loss}, {"gainAvg", o.gainAvg}, {"lossAvg", o.lossAvg}, {"rsi", o.rsi}};
}
Cols StochRsiCols(const StochRsiOut& o) { return {{"rsi", o.rsi}, {"stochRsi", o.stochRsi}}; }
Cols AroonCols(const AroonOut& o) { return {{"up", o.up}, {"down", o.down}, {"diff", o.diff}}; }
Cols AdxCols(const AdxOut& o) {
  return {{"dmPlus", o.dmPlus},   {"dmMinus", o.dmMinus}, {"trueRange", o.trueRange},
          {"trueRangeAvg", o.trueRangeAvg}, {"diPlus", o.diPlus}, {"diMinus", o.diMinus},
          {"adx", o.adx}};
}
Cols FisherCols(const FisherOut& o) { return {{"fisher", o.fisher}, {"trigger", o.trigger}}; }

TEST(OscReferenceTable, Vortex) { RunSets("vortex", PeriodSets(Vortex, VortexCols, 14, 5)); }
TEST(OscReferenceTable, Atr) { RunSets("atr", PeriodSets(Atr, AtrCols, 14, 5)); }
TEST(OscReferenceTable, Cci) { RunSets("cci", PeriodSets(Cci, CciCols, 20, 5)); }
TEST(OscReferenceTable, WmR) { RunSets("wmr", Periods("wmr", WmR, {{"default", 14}, {"alt", 5}})); }
TEST(OscReferenceTable, Rsi) { RunSets("rsi", PeriodSets(Rsi, RsiCols, 14, 5)); }
TEST(OscReferenceTable, StochRsi) { RunSets("stochrsi", PeriodSets(StochRsi, StochRsiCols, 14, 5)); }
TEST(OscReferenceTable, Aroon) { RunSets("aroon", PeriodSets(Aroon, AroonCols, 25, 5)); }
TEST(OscReferenceTable, Adx) {
  // The lambda fixes the two-argument call, which returns every column. The unary plus turns it
  // into a function pointer, because deducing `Out` does not apply the lambda's own conversion.
  RunSets("adx", PeriodSets(+[](const Bars& b, int period) { return Adx(b, period); }, AdxCols, 14, 5));
}
TEST(OscReferenceTable, Fisher) { RunSets("fisher", PeriodSets(Fisher, FisherCols, 10, 5)); }
TEST(OscReferenceTable, StdDev) {
  // The table's five sets are shared between this test and the next, each naming the other's as
  // run elsewhere. A set added to the table must go into one test's own list and the other's
  // `elsewhere`, or one of them fails.
  RunSets("stdev", Periods("stdev", StdDev, {{"default", 20}, {"alt", 5}, {"big", kBig}}, false), {"p1", "p3"});
}
TEST(OscReferenceTable, StdDevShortWindows) {
  RunSets("stdev", Periods("stdev", StdDev, {{"p1", 1}, {"p3", 3}}, false), {"default", "alt", "big"});
}

TEST(OscReferenceTable, Stochastic) {
  std::vector<ParamSet> sets;
  for (auto [kind, word] : {std::pair<StoKind, std::string>{StoKind::kFull, "full"},
                            {StoKind::kFast, "fast"},
                            {StoKind::kSlow, "slow"}}) {
    // Copies the kind under its own name so that the inner closure, which outlives this pass of
    // the loop, can hold it. The arguments follow the order of StoParams: k, d, x.
    auto run = [kind = kind](int k, int d, int x) {
      return [=](const Bars& b) {
        const StoOut o = Stochastic(b, {kind, k, d, x});
        return Cols{{"rawK", o.rawK}, {"k", o.k}, {"d", o.d}};
      };
    };
    // Five sets for each of three kinds make 15 per fixture, 30 in the table. Uniform is not used
    // because its plain names "p1", "p3" and "big" would be the same for every kind.
    sets.push_back({word, run(14, 3, 3)});
    sets.push_back({word + "_alt", run(5, 4, 2)});
    sets.push_back({word + "_p1", run(1, 1, 1)});
    sets.push_back({word + "_p3", run(3, 3, 3)});
    sets.push_back({word + "_big", run(kBig, kBig, kBig)});
  }
  RunSets("stochastic", sets);
}

}  // namespace
}  // namespace osc
