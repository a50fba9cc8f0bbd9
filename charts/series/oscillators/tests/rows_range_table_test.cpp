// The range rows through the whole frame: every row fed the 600-bar reference unit equals the
// tables computed apart from the kernels (tests/reference), crossings included; units computed
// from an interleaved list equal fresh computations after a period-unit switch; flat input gives
// missing values and never NaN through every row; and each row's own steps by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/oscillators/tests/frame_fixture.h"

#ifndef VANTELO_OSC_REFERENCE_DIR
// The build can define the directory of the reference tables; otherwise the working directory is
// used. A file that cannot be opened there yields no rows, which the 600-bar checks then report.
#define VANTELO_OSC_REFERENCE_DIR "."
#endif

using namespace oscfix;

namespace {

// getline splits at commas but gives nothing for an empty field after the last comma, so that
// field is added by hand. "a,b," becomes "a", "b" and "", which keeps the count in step with the
// header when the last column is missing.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::string f;
  std::istringstream in(line);
  while (std::getline(in, f, ',')) out.push_back(f);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

// An empty field stands for a missing value and becomes M, the marker the items hold themselves,
// so missing bars can be compared directly.
double Number(const std::string& s) { return s.empty() ? M : std::strtod(s.c_str(), nullptr); }

// Rows of one reference file for one set: column name -> values by bar.
std::map<std::string, std::vector<double>> Table(const std::string& file, const std::string& set) {
  // The first line that is neither empty nor a # line is taken as the header. Later rows are kept
  // only if their first field equals the set. Values are appended in file order, so index i of a
  // column is bar i only while the file lists the bars in order.
  std::ifstream in(std::string(VANTELO_OSC_REFERENCE_DIR) + "/" + file + ".csv");
  std::map<std::string, std::vector<double>> out;
  std::vector<std::string> header;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = Fields(line);
    if (header.empty()) {
      header = f;
      continue;
    }
    if (f[0] != set) continue;
    // The first two fields are not values: field 0 is the set and field 1 is skipped. A row
    // shorter than the header adds nothing to its last columns, and those then fail the size check
    // of 600.
    for (std::size_t c = 2; c < f.size() && c < header.size(); ++c) out[header[c]].push_back(Number(f[c]));
  }
  return out;
}

struct Bar {
  double date, open, high, low, close, volume;
};
// One header line is dropped without a look at its content, and # lines are not skipped here,
// unlike in Table. Field 0 is ignored; fields 1 to 6 fill Bar in its member order, so each row
// needs at least seven fields.
std::vector<Bar> MainFixture() {
  std::ifstream in(std::string(VANTELO_OSC_REFERENCE_DIR) + "/fixture.csv");
  std::vector<Bar> bars;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = Fields(line);
    bars.push_back({Number(f[1]), Number(f[2]), Number(f[3]), Number(f[4]), Number(f[5]), Number(f[6])});
  }
  return bars;
}

// Appends the bars in list order under one period unit. The rig must be recalculated afterwards
// before its values can be read.
void Feed(Rig& g, const std::vector<Bar>& bars, wchar_t unit = L'D') {
  for (const Bar& b : bars) g.s->AppendOHLCv(b.date, unit, b.open, b.high, b.low, b.close, b.volume);
}

// A missing value matches only a missing value. Otherwise the tolerance is relative above 1 and
// absolute below: for 250 it is 2.5e-7, for 0.2 it is 1e-9. A NaN makes the last comparison false
// and so counts as a mismatch.
bool Near(double want, double got) {
  if (want == M || got == M) return want == got;
  return std::fabs(want - got) <= 1e-9 * std::max(1.0, std::fabs(want));
}

// One run of a row against one set of a reference file. The file name carries neither directory
// nor extension, since Table adds both. The params go into the label by position, and a list
// shorter than the label's holders leaves the rest as they are.
struct Case {
  const OscRow* row;
  std::string file, set;
  std::vector<std::pair<std::string, int>> columns;  // table column -> item column
  std::int32_t calcType = 0;                         // nonzero: set before computing
  std::vector<double> params = {};                   // label params in order (none: defaults)
};

}  // namespace

// Feeds each row the same bars, computes it as the case asks, and compares the chosen item columns
// with the table bar by bar. A new row or period set needs only another entry in the list.
TEST(OscRowsRangeTable, EveryRowThroughTheFrameEqualsTheReferenceTable) {
  const std::vector<Bar> bars = MainFixture();
  ASSERT_EQ(600u, bars.size());
  // Calculation types 2, 1 and 3 select the full, fast and slow stochastic, and each case reads
  // the column pair of its own kind. In the cases with other periods, the levels of CCI, WmR and
  // the RSI rows follow the period in holders 1 and 2.
  const std::vector<Case> cases = {
      {&OscRow_VORTEX(), "vortex", "main/default",
       {{"vmPlus", kVortexVMplus}, {"vmMinus", kVortexVMminus}, {"trueRange", kVortexTrueRange},
        {"viPlus", kVortexVIplus}, {"viMinus", kVortexVIminus}}},
      {&OscRow_ATR(), "atr", "main/default", {{"tr", kAtrTr}, {"atr", kAtrAtr}}},
      {&OscRow_CCI(), "cci", "main/default",
       {{"typical", kCciTypical}, {"meanTP", kCciMeanTP}, {"meanDeviation", kCciMeanDeviation}, {"cci", kCciCci}}},
      {&OscRow_WmR(), "wmr", "main/default", {{"wmr", kWmrWmr}}},
      {&OscRow_RSI(), "rsi", "main/default",
       {{"gain", kRsiGain}, {"loss", kRsiLoss}, {"gainAvg", kRsiGainAvg}, {"lossAvg", kRsiLossAvg}, {"rsi", kRsiRsi}}},
      {&OscRow_StochRSI(), "stochrsi", "main/default", {{"rsi", kRsiRsi}, {"stochRsi", kRsiStochRsi}}},
      {&OscRow_Aroon(), "aroon", "main/default", {{"up", kAroonHi}, {"down", kAroonLo}, {"diff", kAroonDiff}}},
      {&OscRow_ADX(), "adx", "main/default",
       {{"dmPlus", kAdxDMplus}, {"dmMinus", kAdxDMminus}, {"trueRange", kAdxTrueRange},
        {"trueRangeAvg", kAdxTrueRangeAvg}, {"diPlus", kAdxDIplus}, {"diMinus", kAdxDIminus}, {"adx", kAdxAdx}}},
      {&OscRow_STO(), "stochastic", "main/full", {{"rawK", kStoRawK}, {"k", kStoFullK}, {"d", kStoFullD}}, 2},
      {&OscRow_STO(), "stochastic", "main/fast", {{"rawK", kStoRawK}, {"k", kStoFastK}, {"d", kStoFastD}}, 1},
      {&OscRow_STO(), "stochastic", "main/slow", {{"rawK", kStoRawK}, {"k", kStoSlowK}, {"d", kStoSlowD}}, 3},
      {&OscRow_EhlerFT(), "fisher", "main/default", {{"fisher", kFisherFisher}, {"trigger", kFisherTrigger}}},
      {&OscRow_STDEV(), "stdev", "main/default", {{"stdev", kStdevStdev}}},
      // Other periods reach the kernels through the label's holders in the rows' order.
      {&OscRow_VORTEX(), "vortex", "main/alt", {{"viPlus", kVortexVIplus}, {"viMinus", kVortexVIminus}}, 0, {5}},
      {&OscRow_ATR(), "atr", "main/alt", {{"atr", kAtrAtr}}, 0, {5}},
      {&OscRow_CCI(), "cci", "main/alt", {{"cci", kCciCci}}, 0, {5, 100, -100}},
      {&OscRow_WmR(), "wmr", "main/alt", {{"wmr", kWmrWmr}}, 0, {5, -20, -80}},
      {&OscRow_RSI(), "rsi", "main/alt", {{"rsi", kRsiRsi}}, 0, {5, 70, 30}},
      {&OscRow_StochRSI(), "stochrsi", "main/alt", {{"stochRsi", kRsiStochRsi}}, 0, {5, 0.8, 0.2}},
      {&OscRow_Aroon(), "aroon", "main/alt", {{"up", kAroonHi}, {"down", kAroonLo}}, 0, {5}},
      {&OscRow_ADX(), "adx", "main/alt", {{"adx", kAdxAdx}, {"diPlus", kAdxDIplus}}, 0, {5}},
      {&OscRow_STO(), "stochastic", "main/full_alt", {{"k", kStoFullK}, {"d", kStoFullD}}, 2, {5, 4, 2}},
      {&OscRow_STO(), "stochastic", "main/slow_alt", {{"k", kStoSlowK}, {"d", kStoSlowD}}, 3, {5, 4, 2}},
      {&OscRow_STO(), "stochastic", "main/fast_alt", {{"k", kStoFastK}, {"d", kStoFastD}}, 1, {5, 4, 2}},
      {&OscRow_EhlerFT(), "fisher", "main/alt", {{"fisher", kFisherFisher}}, 0, {5}},
      {&OscRow_STDEV(), "stdev", "main/alt", {{"stdev", kStdevStdev}}, 0, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.set);
    Rig g(*c.row);
    Feed(g, bars);
    // Set ahead of the first calculation, because the type decides which pair of stochastic
    // columns is filled.
    if (c.calcType) g.s->SetCalcType(c.calcType);
    g.Recalc();
    // The label exists only after a calculation, so other periods need two passes: the first makes
    // the label with its defaults, the second computes with the values written into it.
    if (!c.params.empty()) {
      for (std::size_t i = 0; i < c.params.size(); ++i) g.Label()->SetParam(static_cast<int>(i), c.params[i]);
      g.Recalc();
    }
    g.core->EnsureOnRequest(5);  // the workings nothing draws are computed when asked for
    const auto table = Table(c.file, c.set);
    for (const auto& [name, col] : c.columns) {
      const auto it = table.find(name);
      // Stops here on a misspelt column name, since the next line would read through the end
      // iterator.
      ASSERT_NE(it, table.end()) << name;
      ASSERT_EQ(600u, it->second.size()) << name;
      int bad = 0;
      for (std::size_t i = 0; i < 600; ++i) {
        const double got = g.At(i)->v[static_cast<std::size_t>(col)];
        // The counter is raised for each mismatch, but only the first three are printed. The check
        // after the loop still reports the full number.
        if (!Near(it->second[i], got) && bad++ < 3)
          ADD_FAILURE() << name << " bar " << i << ": " << it->second[i] << " vs " << got;
      }
      EXPECT_EQ(0, bad) << name;
    }
  }
}

// Compares the signal and its age on each bar exactly, without a tolerance, then ties the number
// of fresh signals to the lists of buy and sell signals.
TEST(OscRowsRangeTable, AroonAndFisherCrossingsEqualTheReferenceTable) {
  const std::vector<Bar> bars = MainFixture();
  for (const auto& [row, file] : {std::pair<const OscRow*, std::string>{&OscRow_Aroon(), "aroon_crossings"},
                                  {&OscRow_EhlerFT(), "fisher_crossings"}}) {
    SCOPED_TRACE(file);
    Rig g(*row);
    Feed(g, bars);
    g.Recalc();
    const auto table = Table(file, "main/default");
    ASSERT_EQ(600u, table.at("bos").size());
    int bad = 0, crossings = 0;
    for (std::size_t i = 0; i < 600; ++i) {
      const OscItem* it = g.At(i);
      // A crossing is counted on the bar where a signal is present with age 0. A bar without a
      // signal is left out by the second condition, whatever its age.
      crossings += it->BoSage == 0 && it->BoS != 0;
      if ((it->BoS != table.at("bos")[i] || it->BoSage != table.at("bosAge")[i]) && bad++ < 3)
        ADD_FAILURE() << "bar " << i << ": " << table.at("bos")[i] << "/" << table.at("bosAge")[i] << " vs " << it->BoS
                      << "/" << it->BoSage;
    }
    EXPECT_EQ(0, bad);
    // Guards against an empty success: a table and a series that both held no signals would agree
    // on each bar.
    EXPECT_GT(crossings, 5);
    // Each crossing must appear once in one of the two lists, so their sizes together equal the
    // count taken from the items.
    EXPECT_EQ(g.s->BuySignalList().size() + g.s->SellSignalList().size(), static_cast<std::size_t>(crossings));
  }
}

TEST(OscRowsRangeTable, StochasticUnitsEqualFreshComputationsAfterAUnitSwitch) {
  // Daily and weekly bars interleaved; the weekly unit is shown while both are computed, then the
  // daily one. Every unit's values equal the kernel run over that unit alone.
  const std::vector<Bar> bars = MainFixture();
  Rig g(OscRow_STO());
  std::vector<Bar> daily, weekly;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // Each third bar goes to the weekly unit: bars 0 and 1 are daily, bar 2 is weekly, and so on.
    // Of 600 bars that makes 400 daily and 200 weekly ones, mixed in the order they are appended.
    const bool w = i % 3 == 2;
    (w ? weekly : daily).push_back(bars[i]);
    g.s->AppendOHLCv(bars[i].date, w ? L'W' : L'D', bars[i].open, bars[i].high, bars[i].low, bars[i].close, 0);
  }
  g.s->SetCalcType(3);
  // Unit 4 is the weekly one and 5 the daily one. The daily values are checked as well, although
  // the weekly unit is the one shown.
  g.Recalc(4);
  // The first pass checks the values after the calculation with the weekly unit shown. The switch
  // at the end of that pass makes the second pass check them again with the daily unit shown.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [unit, list] : {std::pair<int, const std::vector<Bar>*>{5, &daily}, {4, &weekly}}) {
      std::vector<double> d, o, h, l, c, v;
      for (const Bar& b : *list) d.push_back(b.date), o.push_back(b.open), h.push_back(b.high), l.push_back(b.low),
                                      c.push_back(b.close), v.push_back(0);
      // The kernel gets the unit's bars alone, with the slow kind and periods 14, 3 and 3 to match
      // calculation type 3 and the row's defaults. A value leaking in from the other unit would
      // show as a difference.
      const osc::StoOut fresh = osc::Stochastic({d, o, h, l, c, v}, {osc::StoKind::kSlow, 14, 3, 3});
      const auto items = g.Unit(unit);
      ASSERT_EQ(items.size(), fresh.k.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        // Store brings the kernel's result into the form the items hold. Both sides come from the
        // same computation, so they must be equal exactly.
        EXPECT_EQ(osc::Store(fresh.k[i]), items[i]->v[kStoSlowK]) << unit << " " << i;
        EXPECT_EQ(osc::Store(fresh.d[i]), items[i]->v[kStoSlowD]) << unit << " " << i;
      }
    }
    g.s->SetRecalcMask(SERIES_RECALC_DATA, 0);  // the chart's unit switch marks the series
    g.s->SetPUnits(5);
    g.s->RecalcDSet();
  }
}

// Sixty bars with open, high, low and close all at 50 give zero ranges and zero changes, the input
// on which ratios turn into 0 / 0.
TEST(OscRowsRangeTable, FlatInputGivesMissingNeverNaNThroughEveryRow) {
  const OscRow* rows[] = {&OscRow_VORTEX(), &OscRow_ATR(), &OscRow_CCI(), &OscRow_WmR(),     &OscRow_RSI(),
                          &OscRow_StochRSI(), &OscRow_Aroon(), &OscRow_ADX(), &OscRow_STO(), &OscRow_EhlerFT(),
                          &OscRow_STDEV()};
  for (const OscRow* row : rows) {
    SCOPED_TRACE(std::string(row->shortName, row->shortName + std::wcslen(row->shortName)));
    Rig g(*row);
    for (int i = 0; i < 60; ++i) g.s->AppendOHLCv(kDay + i, L'D', 50, 50, 50, 50, 100);
    g.Recalc();
    for (OscItem* it : g.Unit(5)) {
      for (int c = 0; c < row->columns; ++c) {
        const double v = it->v[static_cast<std::size_t>(c)];
        // NaN equals nothing, not even itself, so it fails both halves of the condition. Only M or
        // a finite number passes.
        EXPECT_TRUE(v == M || std::isfinite(v)) << c;
      }
      EXPECT_TRUE(it->value == M || std::isfinite(it->value));
    }
    // The limits must stay finite even for rows whose main value is missing on all bars, because
    // the axis is scaled from them.
    EXPECT_TRUE(std::isfinite(g.s->ValueYmin(5)));
    EXPECT_TRUE(std::isfinite(g.s->ValueYmax(5)));
  }
  // Where a flat window would divide by zero, the value is missing.
  const std::pair<const OscRow*, int> divides[] = {{&OscRow_VORTEX(), kVortexVIplus}, {&OscRow_CCI(), kCciCci},
                                                   {&OscRow_WmR(), kWmrWmr},         {&OscRow_ADX(), kAdxAdx},
                                                   {&OscRow_ADX(), kAdxDIplus},      {&OscRow_STO(), kStoRawK},
                                                   {&OscRow_StochRSI(), kRsiStochRsi}};
  for (const auto& [row, col] : divides) {
    Rig g(*row);
    for (int i = 0; i < 60; ++i) g.s->AppendOHLCv(kDay + i, L'D', 50, 50, 50, 50, 100);
    g.Recalc();
    // Holds from the first bar on, not just once the window is full. For WmR, for example, the
    // highest high less the lowest low is 50 - 50 = 0 on each bar.
    for (OscItem* it : g.Unit(5)) EXPECT_EQ(M, it->v[static_cast<std::size_t>(col)]) << col;
  }
}

TEST(OscRowsRangeTable, AroonSteadyRiseStylesAndLimits) {
  Rig g(OscRow_Aroon());
  std::vector<double> closes;
  for (int i = 0; i < 30; ++i) closes.push_back(10 + i);
  g.Closes(closes);
  g.Recalc();
  EXPECT_EQ(M, g.At(0)->v[kAroonHi]);
  // Values start with the second bar and do not wait for 25 bars. The newest bar has the highest
  // high, which is place 2 of 2, hence 100.
  EXPECT_DOUBLE_EQ(100.0, g.At(1)->v[kAroonHi]);
  // The lowest low is the older bar, place 1 of 2, hence 50. By bar 29 it is place 1 of 25, which
  // gives 4, and the difference is 100 - 4 = 96.
  EXPECT_DOUBLE_EQ(50.0, g.At(1)->v[kAroonLo]);
  EXPECT_DOUBLE_EQ(4.0, g.At(29)->v[kAroonLo]);  // N = 25 full: the oldest place
  EXPECT_DOUBLE_EQ(96.0, g.At(29)->v[kAroonDiff]);
  double lo = 0, hi = 0;
  // The limits depend on the style: the two lines lie within 0 and 100, while their difference can
  // reach from -100 to 100. The series is recalculated after each change of style before the
  // limits are read.
  g.s->SetDrawStyle(6);  // the Up and Down lines, as the pane makes it
  g.Recalc();
  g.s->SummariseLimitsX(kDay, kDay + 40, lo, hi);
  EXPECT_DOUBLE_EQ(0.0, lo);
  EXPECT_DOUBLE_EQ(100.0, hi);
  g.s->SetDrawStyle(1);  // the oscillator
  g.Recalc();
  g.s->SummariseLimitsX(kDay, kDay + 40, lo, hi);
  EXPECT_DOUBLE_EQ(-100.0, lo);
  EXPECT_DOUBLE_EQ(100.0, hi);
  EXPECT_EQ(25, g.s->GetParam_i(L"AROONPERIODS"));
  EXPECT_EQ(L"AROON  (25)", g.Label()->CaptionText());
  // A stored period of 0 is brought to 1; an edit of -3 as well (no range otherwise).
  g.Label()->UpdateGridProps(Marked(g.row, L"PeriodsAroon", I32(-3)), 0);
  EXPECT_EQ(1, g.Label()->ParamInt(0));
  // The value is kept as entered. The CCI cuts its period at 40 and the STDEV at 250, but this row
  // has no such limit at 300.
  g.Label()->UpdateGridProps(Marked(g.row, L"PeriodsAroon", I32(300)), 0);
  EXPECT_EQ(300, g.Label()->ParamInt(0));
}

TEST(OscRowsRangeTable, AdxFirstBarLeavesTheMinimumAtZero) {
  Rig g(OscRow_ADX());
  g.Closes({10, 11, 12, 11});
  g.Recalc();
  EXPECT_DOUBLE_EQ(0.0, g.At(0)->v[kAdxDIplus]);
  EXPECT_EQ(M, g.At(0)->v[kAdxAdx]);      // nothing has moved yet
  EXPECT_DOUBLE_EQ(0.0, g.s->ValueYmin(5));  // a missing ADX never becomes the minimum
  // From bar 0 to bar 1 the high rises from 11 to 12 and the low from 9 to 10, so there is upward
  // movement only. DI- is 0, and the difference of the two lines over their sum is 100 percent.
  EXPECT_DOUBLE_EQ(100.0, g.At(1)->v[kAdxAdx]);
  EXPECT_DOUBLE_EQ(100.0, g.s->ValueYmax(5));
  const auto lines = dynamic_cast<GraphDSeriesOsc*>(g.s)->LegendLines(g.At(0), 1, 500);
  // The legend leaves the text empty after the letter for a missing ADX, while the DI+ of 0 on the
  // same bar is a real value and is printed.
  EXPECT_EQ(L"A:", lines[1]);
  EXPECT_EQ(L"DI+: 0.000000", lines[2]);
}

// Switches one series from full to fast to slow and checks that the pair in use follows the kind,
// while a pair computed earlier stays readable.
TEST(OscRowsRangeTable, StochasticKindsKeepTheOtherPairs) {
  Rig g(OscRow_STO());
  g.Closes({10, 12, 11, 13, 12, 14, 15});
  g.Recalc();
  EXPECT_EQ(2, g.s->GetCalcType());  // a new series is a full stochastic
  const double fullK = g.At(6)->v[kStoFullK];
  // Seven bars are fewer than the period of 14, so a value here also shows that a partly filled
  // window is enough.
  ASSERT_NE(M, fullK);
  // The K column mirrors the pair of the kind in use: the full one here, the fast one after the
  // switch below.
  EXPECT_EQ(fullK, g.At(6)->v[kStoK]);
  EXPECT_EQ(M, g.At(6)->v[kStoFastK]);
  EXPECT_EQ(1, OscStoSetKind(*g.s, 1));
  // The raw column is left out of a normal calculation, so it must be requested before it can be
  // compared. The fast %K is the raw stochastic without smoothing, hence the equality.
  g.core->EnsureOnRequest(5);
  EXPECT_EQ(g.At(6)->v[kStoRawK], g.At(6)->v[kStoFastK]);
  EXPECT_EQ(fullK, g.At(6)->v[kStoFullK]);  // still there for scripts
  EXPECT_EQ(g.At(6)->v[kStoFastK], g.At(6)->v[kStoK]);
  g.s->PYCB_FastForward(PU_DAILY);
  EXPECT_DOUBLE_EQ(fullK, g.s->GetValue_d(L"fullk", 5, 0));
  EXPECT_EQ(M, g.s->GetValue_d(L"K", 5, 0));  // not a script name
  // The caption changes with the kind at once. The fast form shows no smoothing period for %K, the
  // slow form shows it after the 14.
  EXPECT_EQ(L"Fast STO  %K(14) %D(3) 0.0, 0.0 ", g.Label()->CaptionText());
  OscStoSetKind(*g.s, 3);
  EXPECT_EQ(L"Slow STO  %K(14,3) %D(3) 0.0, 0.0", g.Label()->CaptionText());
  EXPECT_DOUBLE_EQ(0.0, g.s->ValueYmin(5));
  EXPECT_DOUBLE_EQ(100.0, g.s->ValueYmax(5));
}

TEST(OscRowsRangeTable, FisherMissingHighAndCrossingAge) {
  Rig g(OscRow_EhlerFT());
  g.s->AppendOHLCv(kDay, L'D', 10, 11, 9, 10, 1);
  g.s->AppendOHLCv(kDay + 1, L'D', 10, 13, 11, 12, 1);
  g.s->AppendOHLCv(kDay + 2, L'D', 10, M, 11, 12, 1);  // no high: no values
  g.s->AppendOHLCv(kDay + 3, L'D', 10, 12, 12, 0, 1);  // the close is not read
  g.Recalc();
  EXPECT_DOUBLE_EQ(0.0, g.At(0)->v[kFisherFisher]);
  EXPECT_DOUBLE_EQ(0.0, g.At(0)->v[kFisherTrigger]);
  EXPECT_EQ(M, g.At(2)->v[kFisherFisher]);
  EXPECT_EQ(M, g.At(2)->v[kFisherTrigger]);
  EXPECT_EQ(0, g.At(3)->BoS);  // its previous bar has no values: not tested
  ASSERT_NE(M, g.At(3)->v[kFisherFisher]);
  // The trigger is the Fisher value of the last bar that had one. Bar 2 is skipped, so bar 3 takes
  // the value of bar 1.
  EXPECT_DOUBLE_EQ(g.At(1)->v[kFisherFisher], g.At(3)->v[kFisherTrigger]);
  // The name is accepted with a small or a capital first letter; the script debug test asks for it
  // with a capital S.
  EXPECT_EQ(10, g.s->GetParam_i(L"signalPeriods"));
  const auto lines = dynamic_cast<GraphDSeriesOsc*>(g.s)->LegendLines(g.At(2), 11, 500);
  // Mode 11 writes each line as the script call that would fetch the value, with null for a bar
  // that has none.
  EXPECT_EQ(L"GetValue_d('EhlerFT',5,0)=null", lines[1]);
  EXPECT_EQ(L"GetValue_i('BoS',5,0)=null", lines[3]);
}

// Builds a chart tree with the older node names before the rig is made, then checks that the
// series takes the new name and still uses the stored period of 2.
TEST(OscRowsRangeTable, StdevWindowAndOlderNames) {
  QevmsgField chart(L"Chart");
  QevmsgField node = chart.DeclareItem(L"DSeriesStdDev", QevmsgData(L"", hvx::kWText2));
  QevmsgField label = node.DeclareItem(L"StdDev", QevmsgData(L"", hvx::kWText2));
  label.DeclareItem(L"PeriodsStdDev", I32(2));
  Rig g(OscRow_STDEV(), chart);
  g.Closes({10, 12, 14});
  g.Recalc();
  EXPECT_TRUE(g.chart.Exists(L"DSeriesSTDEV"));
  ASSERT_NE(nullptr, g.Label());
  EXPECT_EQ(2, g.Label()->ParamInt(0));  // the older label node's period
  // A single bar has no spread, so the result is 0 and not missing.
  EXPECT_DOUBLE_EQ(0.0, g.At(0)->v[kStdevStdev]);
  // The mean is 11 and both deviations are 1, so the variance is (1 + 1) / 2 = 1. Dividing by n -
  // 1 would give about 1.414 instead.
  EXPECT_DOUBLE_EQ(1.0, g.At(1)->v[kStdevStdev]);  // 10, 12: the population deviation
  EXPECT_DOUBLE_EQ(1.0, g.At(2)->v[kStdevStdev]);  // 12, 14 with n = 2
  g.Label()->UpdateGridProps(Marked(g.row, L"PeriodsStdDev", I32(400)), 0);
  EXPECT_EQ(250, g.Label()->ParamInt(0));
}

// Compares the debug output as whole lines: the prefix, the name as the script wrote it, the word
// for a missing value and the \n\r at the end. That word differs between rows (Nodata, NULL,
// null), so no common text can replace the strings.
TEST(OscRowsRangeTable, ScriptDebugLinesOfTheRangeRows) {
  struct Case {
    const OscRow* row;
    const wchar_t* name;
    std::string missingLine;
  };
  const Case cases[] = {
      {&OscRow_ATR(), L"tr", "DSeriesATR.GetValue_d('tr','Day',0)=Nodata\n\r"},
      {&OscRow_CCI(), L"CCI", "DSeriesCCI.GetValue_d('CCI','Day',0)=Nodata\n\r"},
      {&OscRow_ADX(), L"adx", "DSeriesADX.GetValue_d('adx','Day',0)=NULL\n\r"},
      {&OscRow_RSI(), L"RSI", "DSeriesRSI.GetValue_d('RSI','Day',0)=NULL\n\r"},
      {&OscRow_StochRSI(), L"StochRSI", "DSeriesStockRSI.GetValue_d('StochRSI','Day',0)=NULL\n\r"},
      {&OscRow_VORTEX(), L"VIplus", "DSeriesVORTEX.GetValue_d('VIplus','Day',0)=null\n\r"},
  };
  for (const Case& c : cases) {
    Rig g(*c.row);
    g.Closes({10, 11, 0});  // the cursor's bar takes no part
    g.Recalc();
    g.s->PYCB_FastForward(PU_DAILY);
    g.s->SetPythonDebug(1);
    // Starts after the setup so that only the query's own line is caught. gtest allows one capture
    // at a time, so each must be fetched before the next begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ(M, g.s->GetValue_d(c.name, 5, 0));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.missingLine, out);
  }
  Rig g(OscRow_ADX());
  g.Closes({10, 11});
  g.Recalc();
  g.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  // The parameter query reports itself as GetValue_i in this row and in the Fisher row below, and
  // the expected texts follow that.
  EXPECT_EQ(14, g.s->GetParam_i(L"adxPeriods"));
  EXPECT_EQ("DSeriesADX.GetValue_i('adxPeriods')=14\n\r", testing::internal::GetCapturedStdout());
  Rig f(OscRow_EhlerFT());
  f.Closes({10, 11});
  f.Recalc();
  f.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  // Two names answer with the same period. Both calls run inside one capture, so the expected text
  // holds both lines in call order, each with the name that was asked for.
  EXPECT_EQ(10, f.s->GetParam_i(L"SignalPeriods"));
  EXPECT_EQ(10, f.s->GetParam_i(L"EhlerFTperiods"));
  EXPECT_EQ("DSeriesEhlerFT.GetValue_i('SignalPeriods')=10\n\rDSeriesEhlerFT.GetValue_i('EhlerFTperiods')=10\n\r",
            testing::internal::GetCapturedStdout());
}

TEST(OscRowsRangeTable, StochasticOlderLabelTakesItsSmoothingFromPeriodsD) {
  QevmsgField chart(L"Chart");
  QevmsgField node = chart.DeclareItem(L"GraphDSeriesSTO", QevmsgData(L"", hvx::kWText2));
  QevmsgField label = node.DeclareItem(L"STO", QevmsgData(L"", hvx::kWText2));
  label.DeclareItem(L"PeriodsD", I32(5));
  Rig g(OscRow_STO(), chart);
  g.Closes({10, 11, 12});
  g.Recalc();
  EXPECT_TRUE(g.chart.Exists(L"DSeriesSTO"));
  ASSERT_NE(nullptr, g.Label());
  // The stored 5 differs from the default of 3 for both periods, so a 5 in the smoothing holder
  // can only have come from the stored item.
  EXPECT_EQ(5, g.Label()->ParamInt(kStoPeriodsD));
  EXPECT_EQ(5, g.Label()->ParamInt(kStoPeriodsX));  // absent: created with the value of "PeriodsD"
  g.s->PYCB_FastForward(PU_DAILY);
  EXPECT_EQ(5, g.s->GetParam_i(L"xperiods"));
}

TEST(OscRowsRangeTable, WorkingsNothingDrawsWaitForAReaderAndFollowTheInputs) {
  // The ADX's smoothed true range, the raw stochastic and the RSI's mean loss: left out of a
  // calculation, computed when a reader asks, kept until the unit is computed again, then computed
  // afresh from the new inputs.
  const std::vector<Bar> bars = MainFixture();
  std::vector<double> d, o, h, l, c, v;
  for (const Bar& b : bars) d.push_back(b.date), o.push_back(b.open), h.push_back(b.high), l.push_back(b.low),
                            c.push_back(b.close), v.push_back(b.volume);
  const osc::Bars view{d, o, h, l, c, v};
  // One working column to watch, a drawn column of the same row as a control, the label holder of
  // the period, and the kernel call that gives the expected column. The lambdas capture nothing,
  // which lets them convert to the plain function pointer.
  struct Probe {
    const OscRow* row;
    int column, drawn, param;
    osc::Column (*kernel)(const osc::Bars&, int period);
  };
  const Probe probes[] = {
      {&OscRow_ADX(), kAdxTrueRangeAvg, kAdxAdx, 0,
       [](const osc::Bars& b, int period) { return osc::Adx(b, period).trueRangeAvg; }},
      {&OscRow_STO(), kStoRawK, kStoK, kStoPeriodsK,
       [](const osc::Bars& b, int period) { return osc::Stochastic(b, {.k = period}).rawK; }},
      {&OscRow_RSI(), kRsiLossAvg, kRsiRsi, kRsiPeriods,
       [](const osc::Bars& b, int period) { return osc::Rsi(b, period).lossAvg; }},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.column);
    Rig g(*p.row);
    Feed(g, bars);
    g.Recalc();
    const auto column = [&](std::size_t i) { return g.At(i)->v[static_cast<std::size_t>(p.column)]; };
    // The default of 14 comes first and needs no change to the label. The second round with 5
    // shows that a new calculation discards the column filled on request in the first round.
    for (const int period : {14, 5}) {
      SCOPED_TRACE(period);
      if (period != 14) {
        g.Label()->SetParam(p.param, period);
        g.Recalc();
      }
      int left = 0, drawn = 0;
      for (std::size_t i = 0; i < bars.size(); ++i) {
        left += column(i) == M;
        // The control: the drawn column must hold values on more than 500 of the 600 bars, so the
        // empty working column cannot be explained by a calculation that did not run.
        drawn += g.At(i)->v[static_cast<std::size_t>(p.drawn)] != M;
      }
      EXPECT_EQ(static_cast<int>(bars.size()), left);
      EXPECT_GT(drawn, 500);
      g.core->EnsureOnRequest(5);
      const osc::Column want = p.kernel(view, period);
      int bad = 0;
      for (std::size_t i = 0; i < bars.size(); ++i)
        if (osc::Store(want[i]) != column(i) && bad++ < 3)
          ADD_FAILURE() << "bar " << i << ": " << want[i] << " vs " << column(i);
      EXPECT_EQ(0, bad);
      // Kept: a second request computes nothing.
      g.At(300)->v[static_cast<std::size_t>(p.column)] = 12345.0;
      // A fresh computation would overwrite the 12345 planted on bar 300. It survives this
      // request, and the recalculation for the next period clears it, since the count of missing
      // bars must again be 600.
      g.core->EnsureOnRequest(5);
      EXPECT_EQ(12345.0, column(300));
    }
  }
}
