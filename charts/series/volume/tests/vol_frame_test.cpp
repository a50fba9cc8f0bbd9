// The volume rows on the indicator frame, off screen: every row through the whole frame against
// the reference tables, clamps at edit, load and paste, the fills of CMF and MFI on the recording
// canvas, the PVO's histogram and crossings, limits, legends, captions and script answers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "charts/model/graphdrawcolor.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "charts/series/volume/rows/vol_rows.h"
#include "platform/canvas.h"
#include "platform/text.h"

#ifndef VANTELO_VOL_REFERENCE_DIR
#define VANTELO_VOL_REFERENCE_DIR "."
#endif

using namespace oscfix;

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::string f;
  std::istringstream in(line);
  while (std::getline(in, f, ',')) out.push_back(f);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

double Number(const std::string& s) { return s.empty() ? M : std::strtod(s.c_str(), nullptr); }

std::map<std::string, std::vector<double>> Table(const std::string& file, const std::string& set) {
  std::ifstream in(std::string(VANTELO_VOL_REFERENCE_DIR) + "/" + file + ".csv");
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
    for (std::size_t c = 2; c < f.size() && c < header.size(); ++c) out[header[c]].push_back(Number(f[c]));
  }
  return out;
}

void FeedFixture(Rig& g) {
  std::ifstream in(std::string(VANTELO_VOL_REFERENCE_DIR) + "/vol_main.csv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = Fields(line);
    g.s->AppendOHLCv(Number(f[1]), L'D', Number(f[2]), Number(f[3]), Number(f[4]), Number(f[5]), Number(f[6]));
  }
}

std::vector<const plat::CanvasCall*> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<const plat::CanvasCall*> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(&c);
  return out;
}

struct Drawn {
  plat::RecordingCanvas rc{1000, 1000};
  explicit Drawn(Rig& g) {
    plat::Graphics gr(rc);
    g.s->DoDraw(&rc, gr);
  }
};

// A polygon's corners from its recorded arguments (colour first).
std::vector<plat::Point> Corners(const plat::CanvasCall& c) {
  std::vector<plat::Point> out;
  for (std::size_t i = 1; i + 1 < c.args.size(); i += 2)
    out.push_back({static_cast<int>(c.args[i]), static_cast<int>(c.args[i + 1])});
  return out;
}

void SwitchOff(GraphLabelOsc& l, const wchar_t* brushKey) {
  const int si = l.Row().StyleIndex(brushKey);
  LOGBRUSHcrx off = l.Brush(si);
  off.enabled = 0;
  l.Holders().StyleItem(si).SetData(QevmsgData(&off, sizeof off, 32));
}

}  // namespace

TEST(VolumeFrame, EveryRowThroughTheFrameEqualsTheReferenceTable) {
  const struct {
    const OscRow* row;
    std::string file, set;
    std::vector<std::pair<std::string, int>> columns;
    std::vector<double> params;  // label params in order (none: the defaults)
  } cases[] = {
      {&OscRow_OBV(), "obv", "main/default", {{"obv", kObvObv}, {"calc", kObvCalc}}, {}},
      {&OscRow_Chaikin(), "chaikin", "main/default", {{"ad", kChaikinAd}, {"chaikin", kChaikinOsc}}, {}},
      {&OscRow_Chaikin(), "chaikin", "main/swap", {{"chaikin", kChaikinOsc}}, {10, 3}},
      {&OscRow_CMF(), "cmf", "main/default", {{"cmf", kCmfCmf}, {"mfv", kCmfMfv}}, {}},
      {&OscRow_CMF(), "cmf", "main/p5", {{"cmf", kCmfCmf}}, {5}},
      {&OscRow_EFI(), "efi", "main/default", {{"force", kEfiForce}, {"efi", kEfiEfi}}, {}},
      {&OscRow_EFI(), "efi", "main/p5", {{"efi", kEfiEfi}}, {5}},
      {&OscRow_MFI(), "mfi", "main/default",
       {{"typical", kMfiTypical}, {"positive", kMfiPositive}, {"negative", kMfiNegative}, {"mfi", kMfiMfi}}, {}},
      {&OscRow_MFI(), "mfi", "main/p5", {{"mfi", kMfiMfi}}, {5, 70, 30}},
      {&OscRow_PVO(), "pvo", "main/default",
       {{"fast", kPvoFast}, {"slow", kPvoSlow}, {"pvo", kPvoPvo}, {"signal", kPvoSignal}, {"hist", kPvoHist}}, {}},
      {&OscRow_PVO(), "pvo", "main/swap", {{"pvo", kPvoPvo}, {"signal", kPvoSignal}}, {26, 12, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.set);
    Rig g(*c.row);
    FeedFixture(g);
    g.Recalc();
    if (!c.params.empty()) {
      for (std::size_t i = 0; i < c.params.size(); ++i) g.Label()->SetParam(static_cast<int>(i), c.params[i]);
      g.Recalc();
    }
    const auto table = Table(c.file, c.set);
    for (const auto& [name, col] : c.columns) {
      const auto it = table.find(name);
      ASSERT_NE(it, table.end()) << name;
      ASSERT_EQ(600u, it->second.size()) << name;
      for (std::size_t i = 0; i < 600; ++i) {
        const double want = it->second[i], got = g.At(i)->v[static_cast<std::size_t>(col)];
        if (want == M || got == M)
          ASSERT_EQ(want, got) << name << " bar " << i;
        else
          ASSERT_NEAR(want, got, 1e-6 * std::max(1.0, std::fabs(want))) << name << " bar " << i;
      }
    }
  }
}

TEST(VolumeFrame, EditsLoadsAndPastesKeepPeriodsInRange) {
  // Edits: the page's ranges (CMF 5-50, EFI 5-100, MFI 5-40); no upper limit elsewhere, but
  // nothing below 1.
  const struct {
    const OscRow& row;
    const wchar_t* key;
    std::int32_t edit, want;
  } edits[] = {
      {OscRow_CMF(), L"PeriodsCMF", 3, 5},        {OscRow_CMF(), L"PeriodsCMF", 80, 50},
      {OscRow_EFI(), L"PeriodsEFI", 2, 5},        {OscRow_EFI(), L"PeriodsEFI", 500, 100},
      {OscRow_MFI(), L"PeriodsMFI", 2, 5},        {OscRow_MFI(), L"PeriodsMFI", 60, 40},
      {OscRow_Chaikin(), L"PeriodsFast", 0, 1},   {OscRow_Chaikin(), L"PeriodsSlow", -1, 1},
      {OscRow_Chaikin(), L"PeriodsSlow", 250, 250}, {OscRow_PVO(), L"EMAperiodLow", 0, 1},
      {OscRow_PVO(), L"EMAPeriodPVO", -4, 1},     {OscRow_PVO(), L"EMAperiodHigh", 400, 400},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(plat::to_utf8(e.key) + " " + std::to_string(e.edit));
    Rig g(e.row);
    g.Closes({10, 11, 12});
    g.Recalc();
    EXPECT_EQ(1, g.Label()->UpdateGridProps(Marked(e.row, e.key, I32(e.edit)), 0));
    EXPECT_EQ(e.want, g.Label()->ParamInt(e.row.ParamIndex(e.key)));
  }
  // Load: a stored period of 0 is brought to 1 when the label declares its items.
  {
    QevmsgField chart(L"Chart");
    QevmsgField node = chart.DeclareItem(L"DSeriesChaikin", QevmsgData(L"", hvx::kWText2));
    QevmsgField label = node.DeclareItem(L"Chaikin", QevmsgData(L"", hvx::kWText2));
    label.DeclareItem(L"PeriodsFast", I32(0));
    Rig g(OscRow_Chaikin(), chart);
    g.Closes({10, 11, 12});
    g.Recalc();
    EXPECT_EQ(1, g.Label()->ParamInt(0));
    EXPECT_EQ(0.0, g.At(2)->v[kChaikinOsc]);  // one bar in each window, not 0/0
  }
  // Paste: the Chaikin label's own Paste (flags 0) takes the pen, not the periods; the PVO's
  // takes its periods whatever the flags, and a period of 0 becomes 1.
  {
    Rig g(OscRow_Chaikin());
    g.Closes({10, 11});
    g.Recalc();
    QevmsgField t(L"GraphLabel", QevmsgData(L"chaikin", hvx::kWText2));
    t.DeclareItem(L"PeriodsFast", I32(7));
    const LOGPEN pen = OscPen(0, 2, RGB(9, 8, 7));
    t.DeclareItem(L"PenChaikin", QevmsgData(&pen, sizeof pen, 32));
    g.Label()->PasteGridProps(t, 0);
    EXPECT_EQ(3, g.Label()->ParamInt(0));
    EXPECT_EQ(RGB(9, 8, 7), g.Label()->Pen(0).lopnColor);
  }
  {
    Rig g(OscRow_PVO());
    g.Closes({10, 11});
    g.Recalc();
    QevmsgField t(L"GraphLabel", QevmsgData(L"PVO", hvx::kWText2));
    t.DeclareItem(L"EMAperiodLow", I32(0));
    t.DeclareItem(L"EMAperiodHigh", I32(30));
    g.Label()->PasteGridProps(t, 0);
    EXPECT_EQ(1, g.Label()->ParamInt(0));
    EXPECT_EQ(30, g.Label()->ParamInt(1));
  }
}

TEST(VolumeFrame, CmfAndEfiFillBothSidesOfZeroPerSegment) {
  for (const OscRow* row : {&OscRow_CMF(), &OscRow_EFI()}) {
    SCOPED_TRACE(plat::to_utf8(row->shortName));
    Rig g(*row);
    // Closes at the high, then at the low, then at the high: the lines cross zero twice.
    g.Ohlc(kDay, L'D', 10, 12, 10, 12, 100);
    g.Ohlc(kDay + 1, L'D', 10, 12, 10, 10, 300);
    g.Ohlc(kDay + 2, L'D', 10, 14, 10, 14, 900);
    g.Recalc();
    if (row == &OscRow_EFI()) {
      // EFI: 0, -2 x 300 smoothed, +4 x 900 smoothed; scale the axis to see it.
      g.axes = LinearSeriesAxes{kDay, kDay + 100, -300, 300, 0, 0, 1000, 1000};
    }
    const double v0 = g.At(1)->v[static_cast<std::size_t>(row->main)], v1 = g.At(2)->v[static_cast<std::size_t>(row->main)];
    ASSERT_LT(v0, 0.0);
    ASSERT_GT(v1, 0.0);
    Drawn d(g);
    const auto fills = Calls(d.rc, "gp.FillPolygon");
    // Segment 2-3 crosses zero upwards: its part above and its part below, cut at one pixel.
    ASSERT_GE(fills.size(), 2u);
    const auto above = Corners(*fills[fills.size() - 2]), below = Corners(*fills[fills.size() - 1]);
    const int y0 = g.axes.Axis2devY(0.0), ofs = static_cast<int>(g.s->BarCenterOS());
    const plat::Point a{g.axes.Axis2devX(g.At(1)->date) + ofs, g.axes.Axis2devY(v0)};
    const plat::Point b{g.axes.Axis2devX(g.At(2)->date) + ofs, g.axes.Axis2devY(v1)};
    const int xc = a.x + (y0 - a.y) * (b.x - a.x) / (b.y - a.y);
    EXPECT_EQ((std::vector<plat::Point>{{a.x, y0}, a, {xc, y0}}), below);
    EXPECT_EQ((std::vector<plat::Point>{{xc, y0}, b, {b.x, y0}}), above);
    // A switched-off brush fills nothing; the line stays.
    SwitchOff(*g.Label(), row == &OscRow_CMF() ? L"BrushCMF" : L"BrushFill");
    Drawn off(g);
    EXPECT_TRUE(Calls(off.rc, "gp.FillPolygon").empty());
    EXPECT_EQ(1u, Calls(off.rc, "gp.DrawLines").size());
  }
}

TEST(VolumeFrame, MfiFillsOnlyBeyondItsLevels) {
  Rig g(OscRow_MFI());
  g.axes = LinearSeriesAxes{kDay, kDay + 100, 0, 100, 0, 0, 1000, 1000};
  auto typical = [&](double t, double v) { g.Ohlc(kDay + static_cast<double>(g.s->GetGraphDSet().GetCount()), L'D', t, t + 1, t - 1, t, v); };
  // Period 5. From bar 2 on: a fall then a rise (MFI about 29 -> ~55), then a jump up (-> ~85).
  typical(50, 100);
  typical(49, 200);   // falling only: MFI 0
  typical(50, 120);   // rising 6000 vs falling 9800: about 38
  typical(52, 1000);  // rising dominates: above 70
  g.Recalc();
  g.Label()->SetParam(0, 5);
  g.Recalc();
  const double m1 = g.At(1)->v[kMfiMfi], m2 = g.At(2)->v[kMfiMfi], m3 = g.At(3)->v[kMfiMfi];
  ASSERT_EQ(0.0, m1);
  ASSERT_GT(m2, 30.0);
  ASSERT_LT(m2, 70.0);
  ASSERT_GT(m3, 70.0);
  Drawn d(g);
  const auto fills = Calls(d.rc, "gp.FillPolygon");
  // Bar 1 -> 2 leaves the oversold region: its part below 30 only; bar 2 -> 3 rises through 70:
  // its part above 70 only; nothing of either segment between the levels.
  ASSERT_EQ(2u, fills.size());
  const int ofs = static_cast<int>(g.s->BarCenterOS());
  auto at = [&](std::size_t i) {
    return plat::Point{g.axes.Axis2devX(g.At(i)->date) + ofs, g.axes.Axis2devY(g.At(i)->v[kMfiMfi])};
  };
  const int yS = g.axes.Axis2devY(30.0), yO = g.axes.Axis2devY(70.0);
  for (const auto* f : fills)
    for (const plat::Point& p : Corners(*f)) EXPECT_TRUE(p.y >= yS || p.y <= yO) << p.x << "," << p.y;
  EXPECT_EQ(at(1), Corners(*fills[1])[1]);  // the oversold fill starts at the low end
  EXPECT_EQ(at(3), Corners(*fills[0])[1]);  // the overbought fill ends at the high end

  // One jump from below the oversold level to above the overbought one fills both end parts.
  Rig j(OscRow_MFI());
  j.axes = g.axes;
  auto add = [&](double t, double v) {
    j.Ohlc(kDay + static_cast<double>(j.s->GetGraphDSet().GetCount()), L'D', t, t + 1, t - 1, t, v);
  };
  add(50, 100);
  add(49, 500);
  add(60, 5000);
  j.Recalc();
  ASSERT_LT(j.At(1)->v[kMfiMfi], 30.0);
  ASSERT_GT(j.At(2)->v[kMfiMfi], 70.0);
  Drawn dj(j);
  const auto both = Calls(dj.rc, "gp.FillPolygon");
  ASSERT_EQ(2u, both.size());
  for (const auto* f : both) EXPECT_EQ(3u, Corners(*f).size());
  // A switched-off brush fills nothing on its side.
  SwitchOff(*j.Label(), L"BrushOBought");
  Drawn dOff(j);
  EXPECT_EQ(1u, Calls(dOff.rc, "gp.FillPolygon").size());
}

TEST(VolumeFrame, PvoHistogramLeftToRightAndCrossings) {
  Rig g(OscRow_PVO());
  // Low 1, high 2, signal 2: the histogram has the sign of the PVO's move from the last signal.
  const double volumes[] = {100, 100, 200, 50, 0, 400, 800, 1600, 100, 100};
  for (std::size_t i = 0; i < std::size(volumes); ++i) g.Ohlc(kDay + static_cast<double>(i), L'D', 10, 11, 9, 10, volumes[i]);
  g.Recalc();
  g.Label()->SetParam(0, 1);
  g.Label()->SetParam(1, 2);
  g.Label()->SetParam(2, 2);
  g.Recalc();
  auto hist = [&](std::size_t i) { return g.At(i)->v[kPvoHist]; };
  // Bar 1: the first PVO equals its signal (an empty bar, no crossing can start there).
  ASSERT_EQ(0.0, hist(1));
  ASSERT_GT(hist(2), 0.0);  // touching on bar 1, rising after: no crossing
  ASSERT_LT(hist(3), 0.0);  // a sell crossing
  ASSERT_EQ(M, hist(4));    // zero volume: no values
  ASSERT_GT(hist(5), 0.0);  // the zero-volume bar between hides this crossing
  ASSERT_GT(hist(6), 0.0);
  const struct {
    std::size_t bar;
    std::int32_t bos, age;
  } want[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, -1, 0}, {4, -1, 1}, {5, 0, 0}, {6, -1, 2}, {7, -1, 3}};
  for (const auto& w : want) {
    EXPECT_EQ(w.bos, g.At(w.bar)->BoS) << "bar " << w.bar;
    EXPECT_EQ(w.age, g.At(w.bar)->BoSage) << "bar " << w.bar;
  }
  EXPECT_TRUE(g.s->BuySignalList().empty() || g.s->BuySignalList().front().date2 > g.At(7)->date);
  ASSERT_FALSE(g.s->SellSignalList().empty());
  EXPECT_EQ(g.At(3)->date, g.s->SellSignalList().front().date2);
  // The bars go left to right, each from its date's pixel, between the zero line and its value.
  Drawn d(g);
  std::vector<int> lefts;
  for (const auto* r : Calls(d.rc, "gp.DrawRectangle")) lefts.push_back(static_cast<int>(r->args[0]));
  ASSERT_GE(lefts.size(), 5u);
  for (std::size_t i = 1; i < lefts.size(); ++i) EXPECT_LT(lefts[i - 1], lefts[i]);
  EXPECT_DOUBLE_EQ(hist(9), g.Label()->Cached(2));
}

TEST(VolumeFrame, LimitsPerRow) {
  // Chaikin's unit limits always hold 0 and 100 and widen beyond them.
  {
    Rig g(OscRow_Chaikin());
    for (int i = 0; i < 6; ++i) g.Ohlc(kDay + i, L'D', 10, 12, 10, 12, 1000);
    g.Recalc();
    EXPECT_EQ(100.0, g.s->ValueYmax(5));
    EXPECT_LT(g.s->ValueYmin(5), -100.0);  // slow minus fast of a rising line
    Rig t(OscRow_Chaikin());
    t.Ohlc(kDay, L'D', 10, 12, 10, 11, 10);
    t.Ohlc(kDay + 1, L'D', 10, 12, 10, 11, 10);
    t.Recalc();
    EXPECT_EQ(0.0, t.s->ValueYmin(5));
    EXPECT_EQ(100.0, t.s->ValueYmax(5));
  }
  // MFI: fixed 0 and 100 in the unit and in view.
  {
    Rig g(OscRow_MFI());
    for (int i = 0; i < 6; ++i) g.Ohlc(kDay + i, L'D', 10, 11 + i % 2, 9, 10 + i % 2, 100);
    g.Recalc();
    EXPECT_EQ(0.0, g.s->ValueYmin(5));
    EXPECT_EQ(100.0, g.s->ValueYmax(5));
    double lo = 0, hi = 0;
    g.s->SummariseLimitsX(kDay, kDay + 10, lo, hi);
    EXPECT_EQ(0.0, lo);
    EXPECT_EQ(100.0, hi);
  }
  // OBV: zero is not forced into the visible range.
  {
    Rig g(OscRow_OBV());
    g.Closes({10, 11, 12, 13, 12});
    g.Recalc();
    double lo = 0, hi = 0;
    g.s->SummariseLimitsX(kDay + 1, kDay + 10, lo, hi);
    EXPECT_EQ(100.0, lo);
    EXPECT_EQ(300.0, hi);
  }
  // PVO: the view from the PVO, its signal and their difference.
  {
    Rig g(OscRow_PVO());
    for (int i = 0; i < 40; ++i) g.Ohlc(kDay + i, L'D', 10, 11, 9, 10, 1000.0 + 300.0 * (i % 5));
    g.Recalc();
    double lo = 0, hi = 0;
    g.s->SummariseLimitsX(kDay, kDay + 40, lo, hi);
    double wantLo = 1e300, wantHi = -1e300;
    for (int i = 25; i < 40; ++i)
      for (int c : {kPvoPvo, kPvoSignal, kPvoHist}) {
        wantLo = std::min(wantLo, g.At(static_cast<std::size_t>(i))->v[static_cast<std::size_t>(c)]);
        wantHi = std::max(wantHi, g.At(static_cast<std::size_t>(i))->v[static_cast<std::size_t>(c)]);
      }
    EXPECT_EQ(wantLo, lo);
    EXPECT_EQ(wantHi, hi);
  }
}

TEST(VolumeFrame, ObvTakesUnitNumbersAndItsFirstBarHasNoValue) {
  Rig g(OscRow_OBV());
  g.s->AppendOHLCv(kDay, static_cast<wchar_t>(5), 10, 11, 9, 10, 100);
  g.s->AppendOHLCv(kDay + 1, static_cast<wchar_t>(5), 11, 12, 10, 11, 1234567);
  g.s->AppendOHLCv(kDay + 2, static_cast<wchar_t>(7), 11, 12, 10, 11, 100);  // no unit: never taken
  g.s->AppendOHLCv(kDay + 7, L'W', 11, 12, 10, 11, 100);
  EXPECT_EQ(5, g.At(0)->nPUnits);
  EXPECT_EQ(0, g.At(2)->nPUnits);
  EXPECT_EQ(4, g.At(3)->nPUnits);
  g.Recalc();
  EXPECT_EQ(0.0, g.At(0)->v[kObvObv]);
  EXPECT_EQ(M, g.At(0)->value);
  EXPECT_EQ(M, g.At(0)->calc);
  EXPECT_EQ(1234567.0, g.At(1)->calc);
  EXPECT_EQ(M, g.At(2)->v[kObvObv]);
  // The caption with thousands separators; the legend's values without decimals.
  Drawn d(g);
  EXPECT_EQ(L"OBV  1,234,567", g.Label()->CaptionText().substr(0, 3) + L" " + g.Label()->CaptionText().substr(4));
  auto* s = dynamic_cast<GraphDSeriesOscSignal*>(g.s);
  ASSERT_NE(nullptr, s);
  const auto plain = s->LegendLines(g.At(1), 1, 500);
  ASSERT_EQ(3u, plain.size());
  EXPECT_EQ(L"OBV: 1234567", plain[1]);
  EXPECT_EQ(0u, plain[2].find(L"Dte=")) << plat::to_utf8(plain[2]);
  EXPECT_EQ(std::wstring::npos, plain[2].find(L'.')) << plat::to_utf8(plain[2]);
  EXPECT_EQ(L"GetValue_d('OBV',5,0)=1234567", s->LegendLines(g.At(1), 11, 500)[1]);
}

TEST(VolumeFrame, PvoLegendAndCaption) {
  Rig g(OscRow_PVO());
  for (int i = 0; i < 30; ++i) g.Ohlc(kDay + i, L'D', 10, 11, 9, 10, 1000.0 + 100.0 * (i % 3));
  g.Recalc();
  auto* s = dynamic_cast<GraphDSeriesOsc*>(g.s);
  ASSERT_NE(nullptr, s);
  const OscItem* it = g.At(29);
  const auto plain = s->LegendLines(it, 1, 500);
  ASSERT_EQ(3u, plain.size());  // no date line
  EXPECT_EQ(L"PVO", plain[0]);
  EXPECT_EQ(plat::wformat(L"S: %f", it->v[kPvoSignal]), plain[2]);
  const auto script = s->LegendLines(it, 11, 500);
  ASSERT_EQ(5u, script.size());
  EXPECT_EQ(L"DSeriesPVO", script[0]);
  EXPECT_EQ(plat::wformat(L"GetValue_i('BoS',5,0)=%i", it->BoS), script[3]);
  EXPECT_EQ(L"GetValue_i('BoSage',5,0)=null", s->LegendLines(g.At(3), 11, 500)[4]);
  Drawn d(g);
  const auto pieces = g.Label()->CaptionPieces();
  ASSERT_EQ(3u, pieces.size());
  EXPECT_EQ(plat::wformat(L"PVO(12,26,9) %.3f, ", it->v[kPvoPvo]), pieces[0].text);
  EXPECT_EQ(RGB(255, 0, 0), pieces[1].colour);
}

TEST(VolumeFrame, ScriptAnswersAndDebugLines) {
  Rig g(OscRow_Chaikin());
  EXPECT_EQ(0, g.s->GetParam_i(L"PeriodSignal"));  // no label yet: 0 for any key
  g.Closes({10, 11, 12});
  g.Recalc();
  g.s->PYCB_FastForward(PU_DAILY);
  g.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(10, g.s->GetParam_i(L"slowPERIODS"));
  EXPECT_EQ(M, g.s->GetValue_d(L"Chaikin", 5, -2));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, out.find("DSeriesChaikin.GetValue_i('slowPERIODS')=10\n\r")) << out;
  EXPECT_NE(std::string::npos, out.find("DSeriesChaikin.GetValue_d('Chaikin','Day',-2)=Nodata\n\r")) << out;

  Rig c(OscRow_CMF());
  c.Ohlc(kDay, L'D', 10, 12, 10, 11.5, 40);
  c.Recalc();
  c.s->PYCB_FastForward(PU_DAILY);
  c.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(20.0, c.s->GetValue_d(L"mfv", 5, 0));
  EXPECT_EQ(0.5, c.s->GetValue_d(L"CMF", 5, 0));
  EXPECT_EQ(0.5, c.s->MapDate2value(kDay, L"Close"));  // 'C' is the CMF's letter
  const std::string cmf = testing::internal::GetCapturedStdout();
  EXPECT_NE(std::string::npos, cmf.find("DSeriesMFV.GetValue_d('mfv','Day',0)=20.00\n\r")) << cmf;
  EXPECT_NE(std::string::npos, cmf.find("DSeriesCMF.GetValue_d('CMF','Day',0)=0.50\n\r")) << cmf;

  Rig m(OscRow_MFI());
  m.Closes({10, 11});
  m.Recalc();
  m.Label()->SetParam(1, 72.9);
  EXPECT_EQ(72, m.s->GetParam_i(L"OBought"));  // cut toward 0
}

TEST(VolumeFrame, MfiRepairsLevelsStoredAsWholeNumbersAndKeepsItsPageForTheTraditionalIndex) {
  for (const std::int32_t calc : {1, 2}) {
    QevmsgField chart(L"Chart");
    QevmsgField node = chart.DeclareItem(L"DSeriesMFI", QevmsgData(L"", hvx::kWText2));
    QevmsgField label = node.DeclareItem(L"MFI", QevmsgData(L"", hvx::kWText2));
    label.DeclareItem(L"OBought", I32(85));
    label.DeclareItem(L"OSold", F64(15));
    Rig g(OscRow_MFI(), chart);
    g.s->SetCalcType(calc);
    g.Closes({10, 11});
    g.Recalc();
    EXPECT_EQ(calc == 1 ? 70.0 : 0.8, g.Label()->Param(1)) << calc;
    EXPECT_EQ(15.0, g.Label()->Param(2)) << calc;  // a double stays
  }
}

TEST(VolumeFrame, LabelPropertiesPostToTheChartAndMenusKeepTheirIds) {
  const struct {
    const OscRow& row;
    UINT menu, properties;
    bool posts;
  } cases[] = {{OscRow_OBV(), 4064, 32846, false},   {OscRow_Chaikin(), 4016, 33939, true},
               {OscRow_CMF(), 4017, 33945, true},    {OscRow_EFI(), 4019, 32922, false},
               {OscRow_MFI(), 4028, 33978, true},    {OscRow_PVO(), 4051, 33150, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::to_utf8(c.row.shortName));
    EXPECT_EQ(c.menu, c.row.menuId);
    ASSERT_FALSE(c.row.menu.empty());
    EXPECT_EQ(c.properties, c.row.menu.back().command);
    EXPECT_EQ(std::wstring(L"Properties"), c.row.menu.back().text);
    Rig g(c.row);
    g.Closes({10, 11});
    g.Recalc();
    bool checked = false;
    EXPECT_EQ(c.posts, g.Label()->OnUpdateLabelContextRange(c.properties, checked));
  }
  EXPECT_EQ(33579u, OscRow_OBV().overlayMenu.front().command);
}
