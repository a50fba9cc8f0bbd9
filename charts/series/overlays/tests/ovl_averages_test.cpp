// The single moving averages off screen: the tag grammar and the factory, the values per unit
// (own unit, the copy into coarser units, smoothing, weekend bars), drawing on the recording
// canvas (gaps, mask and unit), the label's menu state, edits and pastes across kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "charts/model/axismenus.h"
#include "charts/model/graphform.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "platform/canvas.h"
#include "platform/text.h"

namespace {

constexpr double M = GDSET_MISSING;
constexpr double kMonday = 45292;  // 1 January 2024

QevmsgData U32(std::uint32_t v) { return QevmsgData(&v, sizeof v, hvx::kUInt32); }
QevmsgData I32(std::int32_t v) { return QevmsgData(&v, sizeof v, hvx::kInt32); }

// One average on a bare form, below a manager-like node that carries the pen lists.
struct AvgRig {
  AvgRig(int kind, std::uint32_t period, int unit) {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    mgr = chart.DeclareItem(L"DSeriesMgrSMA");
    QevmsgField lists = mgr.r_Attr().DeclareItem(kind == 1 ? L"GraphLabelSMA" : L"GraphLabelEMA", I32(0));
    for (const wchar_t* u : {L"Year", L"Quarter", L"Month", L"Week", L"Day"})
      lists.DeclareItem(u, QevmsgData(L"2,3", hvx::kWText2));
    s = new GraphDSeriesxMAnnn(kind, period, unit);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, mgr, nullptr);
    form->AttachDSeries(s, L"Period", L"Price");
    s->ObjectEoD(1);
  }
  ~AvgRig() {
    const std::wstring tag = s->GetTag();
    s->Release();
    form->RemoveDSeries(tag.c_str());
    form->Release();
  }
  void Day(int i, double close) { s->AppendOHLCv(kMonday + i, L'D', close, close + 1, close - 1, close, 100); }
  void Bar(double date, wchar_t unit, double close) { s->AppendOHLCv(date, unit, close, close + 1, close - 1, close, 100); }
  void Recalc(int shown = 5) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(shown);
  }
  std::vector<double> Averages(int unit, bool smoothed = false) const {
    std::vector<double> out;
    for (const SMAnnnItem* it : s->Items(unit)) out.push_back(smoothed ? it->smoothed : it->average);
    return out;
  }
  std::size_t Runs() {
    plat::RecordingCanvas rc{1000, 1000};
    plat::Graphics gr(rc);
    s->DoDraw(&rc, gr);
    std::size_t n = 0;
    for (const auto& c : rc.calls()) n += c.op == std::string("gp.DrawLines") ? 1 : 0;
    return n;
  }

  QevmsgField chart{L"Chart"};
  QevmsgField mgr;
  LinearSeriesAxes axes{kMonday - 10, kMonday + 100, 0, 100, 0, 0, 1000, 1000};
  GraphForm* form = nullptr;
  GraphDSeriesxMAnnn* s = nullptr;
};

void ExpectColumn(const std::vector<double>& want, const std::vector<double>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == M)
      EXPECT_EQ(M, got[i]) << i;
    else
      EXPECT_NEAR(want[i], got[i], 1e-12) << i;
  }
}

struct UI : AxisCmdUI {
  UINT id;
  bool enabled = true;
  int check = 0;
  std::wstring text;
  explicit UI(UINT i) : id(i) {}
  UINT Id() const override { return id; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int c) override { check = c; }
  void SetRadio(bool on) override { check = on ? 1 : 0; }
  void SetText(const std::wstring& t) override { text = t; }
};

}  // namespace

TEST(MovingAverageTags, GrammarAndFactory) {
  EXPECT_EQ(L"SMA005d", GraphLabelxMAnnn::FormatMAnnnTag(1, 5, 5));
  EXPECT_EQ(L"EMA200w", GraphLabelxMAnnn::FormatMAnnnTag(2, 200, 4));
  EXPECT_EQ(L"EMA#q", GraphLabelxMAnnn::FormatMAnnnWildcard(2, 2));
  const struct {
    const wchar_t* name;
    bool made;
    int kind, period, unit;
  } rows[] = {
      {L"SMA000d", false, 0, 0, 0}, {L"SMA1000d", false, 0, 0, 0}, {L"SMA020x", false, 0, 0, 0},
      {L"sma020d", false, 0, 0, 0}, {L"SMAd", false, 0, 0, 0},     {L"Rainbow", false, 0, 0, 0},
      {L"EMA5q", true, 2, 5, 2},    {L"SMA001d", true, 1, 1, 5},   {L"SMA999y", true, 1, 999, 1},
      {L"EMA020m", true, 2, 20, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(plat::to_utf8(r.name));
    QevmsgField node(r.name, I32(0));
    GraphDSeriesxMAnnn* s = GraphDSeriesxMAnnn::Factory(node);
    ASSERT_EQ(r.made, s != nullptr);
    if (!s) continue;
    EXPECT_EQ(r.kind, s->GetCalcType());
    EXPECT_EQ(static_cast<std::uint32_t>(r.period), s->Periods());
    EXPECT_EQ(static_cast<std::uint32_t>(r.unit), s->CUnits());
    EXPECT_TRUE(s->r_Properties().IsSame(node));
    s->Release();
  }
}

TEST(MovingAverageValues, HandTablesMissingClosesAndWeekends) {
  {
    AvgRig g(1, 3, 5);
    for (int i = 0; i < 4; ++i) g.Day(i, 10 + i);
    g.Recalc();
    ExpectColumn({10, 10.5, 11, 12}, g.Averages(5));
  }
  {
    AvgRig g(2, 3, 5);
    for (int i = 0; i < 4; ++i) g.Day(i, 10 + i);
    g.Recalc();
    ExpectColumn({10, 10.5, 11.25, 12.125}, g.Averages(5));
  }
  {
    // A missing close has no average and leaves the window alone; Saturday and Sunday are no items.
    AvgRig g(1, 2, 5);
    g.Day(0, 10);
    g.Day(1, M);
    g.Day(2, 14);
    g.Day(5, 99);  // Saturday
    g.Day(6, 99);  // Sunday
    g.Day(7, 20);
    g.Recalc();
    ASSERT_EQ(4u, g.s->Items(5).size());
    ExpectColumn({10, M, 12, 17}, g.Averages(5));
  }
}

TEST(MovingAverageValues, CoarserUnitsShowTheLastValueOfTheirPeriod) {
  // Two weeks: each weekly bar before its five daily bars, as the data set places them.
  AvgRig g(1, 2, 5);
  for (int w = 0; w < 2; ++w) {
    g.Bar(kMonday + 7 * w, L'W', 50);
    for (int d = 0; d < 5; ++d) g.Bar(kMonday + 7 * w + d, L'D', 10 + 5 * w + d);
  }
  g.Recalc(4);
  // Daily: 10 10.5 11.5 12.5 13.5 | 14.5 15.5 16.5 17.5 18.5; each week keeps its Friday's.
  ExpectColumn({13.5, 18.5}, g.Averages(4));
  ExpectColumn({10, 10.5, 11.5, 12.5, 13.5, 14.5, 15.5, 16.5, 17.5, 18.5}, g.Averages(5));
  // The coarser copy carries no smoothed value; drawn on the weekly chart while the mask lets it.
  ExpectColumn({M, M}, g.Averages(4, true));
  g.s->Label()->SetMask(g.s->Label()->Mask() | (1u << 4));
  EXPECT_EQ(1u, g.Runs());
  EXPECT_TRUE(g.s->Label()->IsObjectEoD());
  EXPECT_DOUBLE_EQ(18.5, g.s->Label()->LastValue());
  // Without the weekly bit nothing is drawn and the label is off on that chart.
  g.s->Label()->SetMask(1u << 5);
  EXPECT_EQ(0u, g.Runs());
  EXPECT_FALSE(g.s->Label()->IsObjectEoD());
}

TEST(MovingAverageValues, SmoothingAndAFinerUnitNeverDrawn) {
  AvgRig g(1, 1, 4);  // weekly, one bar: the average is the close
  for (int w = 0; w < 4; ++w) g.Bar(kMonday + 7 * w, L'W', 10 + 10 * w);
  g.Recalc(4);
  g.s->Label()->SetSmoothPeriods(3);  // alpha 0.5
  g.Recalc(4);
  ExpectColumn({10, 15, 22.5, 31.25}, g.Averages(4, true));
  // A weekly average is never drawn on a daily chart, whatever the mask says.
  g.s->Label()->SetMask(0x3E);
  g.s->SetPUnits(5);
  EXPECT_EQ(0u, g.Runs());
}

TEST(MovingAverageDrawing, SkipsLimitBridgesOrBreaks) {
  const struct {
    int missing;
    std::uint32_t limit;
    std::size_t runs;
  } rows[] = {{1, 1, 1}, {2, 1, 2}, {2, 2, 1}, {1, 0, 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.missing * 10 + static_cast<int>(r.limit));
    AvgRig g(1, 1, 5);
    int day = 0;
    for (int i = 0; i < 3; ++i) g.Day(day++, 20);
    for (int i = 0; i < r.missing; ++i) g.Day(day++, M);
    for (int i = 0; i < 3; ++i) g.Day(day++, 30);
    g.Recalc();
    g.s->Label()->SetSkipsLimit(r.limit);
    EXPECT_EQ(r.runs, g.Runs());
  }
}

TEST(MovingAverageLabel, MenuStateFollowsUnitAndMask) {
  AvgRig g(1, 20, 4);
  g.Recalc(4);
  GraphLabelxMAnnn* l = g.s->Label();
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(23020, l->GetOrder());
  l->SetMask((1u << 4) | (1u << 2));
  const struct {
    UINT id;
    bool enabled;
    int check;
  } rows[] = {{33382, true, 0}, {33383, true, 1}, {33384, true, 0}, {33385, false, 1}, {33386, false, 0},
              {33381, true, 0}, {33380, true, 1}, {33387, false, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    UI ui(r.id);
    l->OnUpdateLabelContextRange(ui);
    EXPECT_EQ(r.enabled, ui.enabled);
    EXPECT_EQ(r.check, ui.check);
  }
  UI own(33380);
  l->OnUpdateLabelContextRange(own);
  EXPECT_EQ(L"SMA020w", own.text);
  l->OnLabelContextRange(33383);  // quarterly off
  l->OnLabelContextRange(33381);  // smoothing on
  EXPECT_EQ(1u << 4, l->Mask());
  EXPECT_EQ(1u, l->SmoothEoD());
}

TEST(MovingAverageLabel, EditsClampAndPastesCrossKinds) {
  AvgRig g(1, 20, 5);
  g.Recalc();
  GraphLabelxMAnnn* l = g.s->Label();
  ASSERT_NE(nullptr, l);
  auto edit = [&](const wchar_t* name, const QevmsgData& v) {
    QevmsgField f(name, v);
    f.r_Attr().DeclareItem(L"$LabelMAnnn", QevmsgData(L"", hvx::kWText2));
    return l->UpdateGridProps(f, 0);
  };
  const struct {
    const wchar_t* name;
    std::int32_t value, want;
  } rows[] = {{L"SmoothPeriods", 0, 1}, {L"SmoothPeriods", 80, 50}, {L"SkipsLimit", 20, 12},
              {L"Units", -1, 0},        {L"Units", 9, 5}};
  for (const auto& r : rows) {
    SCOPED_TRACE(plat::to_utf8(r.name) + std::to_string(r.value));
    ASSERT_EQ(1, edit(r.name, I32(r.value)));
    EXPECT_EQ(r.want, l->r_GridProps().SelectItem(r.name).c_int());
  }
  EXPECT_EQ(0, edit(L"Nothing", I32(1)));

  // An exponential weekly label's copy pastes onto this one: pen and smoothing, 0 periods held at 1.
  AvgRig other(2, 50, 4);
  other.Recalc(4);
  GraphLabelxMAnnn* src = other.s->Label();
  ASSERT_NE(nullptr, src);
  LOGPENcrx pen = src->Pen();
  pen.lp.lopnColor = 0x123456;
  src->SetPen(pen);
  src->SetSmoothEoD(1);
  QevmsgField tree = src->MakeCopy();
  EXPECT_TRUE(tree.Exists(L"PenMAnnn"));
  QevmsgField clip(L"GraphLabel", QevmsgData(L"EMA050w", hvx::kWText2));
  clip.r_Desc() += tree.r_Desc();
  clip.SelectItem(L"SmoothPeriods").SetData(U32(0));
  clip.SelectItem(L"SkipsLimit").SetData(U32(30));
  l->PasteGridProps(clip, 1);
  EXPECT_EQ(COLORREF(0x123456), l->Pen().lp.lopnColor);
  EXPECT_EQ(1u, l->SmoothEoD());
  EXPECT_EQ(1u, l->SmoothPeriods());
  EXPECT_EQ(12u, l->SkipsLimit());
  EXPECT_EQ(20u, l->Periods());  // the period and unit stay this label's
  EXPECT_EQ(5, l->Units());
  // A tree of another overlay changes nothing.
  QevmsgField mma(L"GraphLabel", QevmsgData(L"MMA", hvx::kWText2));
  mma.DeclareItem(L"PenMAnnn", QevmsgData(&pen, sizeof pen, hvx::kRecord));
  pen.lp.lopnColor = 0x654321;
  mma.SelectItem(L"PenMAnnn").SetData(QevmsgData(&pen, sizeof pen, hvx::kRecord));
  l->PasteGridProps(mma, 1);
  EXPECT_EQ(COLORREF(0x123456), l->Pen().lp.lopnColor);
}

// --- multiple moving averages and the rainbow --------------------------------------------------

#include "charts/series/overlays/averages/ovl_fans.h"

namespace {

template <class Series>
struct FanRig {
  FanRig() {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    s = new Series(L"", 8);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"Price");
    s->ObjectEoD(1);
  }
  ~FanRig() {
    const std::wstring tag = s->GetTag();
    s->Release();
    form->RemoveDSeries(tag.c_str());
    form->Release();
  }
  void Bar(double date, wchar_t unit, double close) { s->AppendOHLCv(date, unit, close, close + 1, close - 1, close, 100); }
  void Recalc(int shown = 5) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(shown);
  }
  GraphLabelOsc* Label() { return OscCoreOf(s)->Label(); }
  QevmsgField Node(const wchar_t* key) { return Label()->r_GridProps().SelectItem(key); }
  std::vector<plat::CanvasCall> Draw() {
    plat::RecordingCanvas rc{1000, 1000};
    plat::Graphics gr(rc);
    s->DoDraw(&rc, gr);
    return {rc.calls().begin(), rc.calls().end()};
  }
  QevmsgField chart{L"Chart"};
  LinearSeriesAxes axes{kMonday - 10, kMonday + 100, 0, 100, 0, 0, 1000, 1000};
  GraphForm* form = nullptr;
  Series* s = nullptr;
};

std::vector<int> Periods(const FanUnit& u) {
  std::vector<int> out;
  for (const FanLine& l : u.lines) out.push_back(l.period);
  return out;
}

std::size_t Count(const std::vector<plat::CanvasCall>& calls, const char* op) {
  std::size_t n = 0;
  for (const auto& c : calls) n += c.op == std::string(op) ? 1 : 0;
  return n;
}

}  // namespace

TEST(MultipleAverages, ListsAndLines) {
  const struct {
    const wchar_t* text;
    std::vector<int> periods;
  } rows[] = {{L"5,10,0,20", {5, 10}}, {L"", {}}, {L" 3, 5,,8", {3, 5, 8}}, {L"x,5", {}}, {L"7", {7}}};
  for (const auto& r : rows) EXPECT_EQ(r.periods, MMAPeriodList(r.text)) << plat::to_utf8(r.text);

  FanRig<GraphDSeriesMMA> g;
  for (int i = 0; i < 4; ++i) g.Bar(kMonday + i, L'D', 10 + i);
  g.Bar(kMonday + 4, L'D', 0);  // no close: no point, not in the averages
  g.Recalc();
  const FanUnit& u = g.s->Lines(5);
  EXPECT_EQ((std::vector<int>{3, 5, 8, 10, 12, 15, 30, 35, 40, 45, 50, 60}), Periods(u));
  ASSERT_EQ(4u, u.dates.size());
  ExpectColumn({M, 10.5, 11, 12}, u.lines[0].values);
  EXPECT_EQ(g.Label()->Pen(0).lopnColor, u.lines[0].pen.lopnColor);
  EXPECT_EQ(g.Label()->Pen(1).lopnColor, u.lines[11].pen.lopnColor);
  // Exponential lines start at the first close (not at alpha times it).
  g.Label()->OnLabelContextRange(33045);
  ExpectColumn({10, 10.5, 11.25, 12.125}, g.s->Lines(5).lines[0].values);
  bool checked = false;
  EXPECT_TRUE(g.Label()->OnUpdateLabelContextRange(33045, checked));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(g.Label()->OnUpdateLabelContextRange(33044, checked));
  EXPECT_FALSE(checked);
  EXPECT_TRUE(g.Label()->OnUpdateLabelContextRange(33048, checked));
  EXPECT_FALSE(g.Label()->OnUpdateLabelContextRange(33046, checked));
  EXPECT_EQ(L"MMA(EMA) (3,5,8,10,12,15)(30,35,40,45,50,60)", g.Label()->CaptionText());
}

TEST(MultipleAverages, EachUnitKeepsItsLinesAndOutOfRangePointsAreJoinedOver) {
  FanRig<GraphDSeriesMMA> g;
  g.Recalc();  // the label comes with the first calculation
  g.Node(L"ShortTerm").SetData(QevmsgData(L"1", hvx::kWText2));
  g.Node(L"LongTerm").SetData(QevmsgData(L"", hvx::kWText2));
  for (int w = 0; w < 3; ++w) {
    g.Bar(kMonday + 7 * w, L'W', 40 + w);
    for (int d = 0; d < 5; ++d) g.Bar(kMonday + 7 * w + d, L'D', w == 1 && d == 2 ? 500 : 20 + d);
  }
  g.Recalc(5);
  EXPECT_EQ(15u, g.s->Lines(5).dates.size());
  EXPECT_EQ(3u, g.s->Lines(4).dates.size());
  // The weekly chart's lines without a recalculation: two segments over the three weekly bars.
  g.s->SetPUnits(4);
  g.Label()->OnLabelContextRange(33045);  // exponential: every bar a point
  g.s->SetPUnits(4);
  {
    const auto rc = g.Draw();
    ASSERT_EQ(1u, Count(rc, "gp.DrawLines"));
  }
  // Daily: a close far above the value axis is left out and its neighbours are joined.
  g.s->SetPUnits(5);
  ASSERT_EQ(500.0, g.s->Lines(5).lines[0].values[7]);
  const auto rc = g.Draw();
  ASSERT_EQ(1u, Count(rc, "gp.DrawLines"));
  for (const auto& c : rc) {
    if (c.op == std::string("gp.DrawLines")) { EXPECT_EQ(3u + 2u * 14u, c.args.size()); }  // colour, width, dash, 14 points
  }
}

// The fans have no cursor legend of their own: the set-up only, nothing drawn, the point (10, 10).
template <class Series>
void ExpectNoLegendBox() {
  FanRig<Series> g;
  for (int i = 0; i < 30; ++i) g.Bar(kMonday + i, L'D', 10 + i);
  g.Recalc();
  plat::RecordingCanvas rc{1000, 1000};
  const SLegendSize size{};
  EXPECT_EQ(CPoint(10, 10), g.s->DoDrawLegend(&rc, CPoint(500, 400), &size, 0));
  for (const auto& c : rc.calls()) {
    const std::string op = c.op;
    EXPECT_TRUE(op == "SelectFont" || op == "SetTextColor") << op;
  }
}

TEST(FanLegends, MultipleAndRainbowDrawNoLegendBox) {
  ExpectNoLegendBox<GraphDSeriesMMA>();
  ExpectNoLegendBox<GraphDSeriesRainbow>();
}

TEST(Rainbow, PeriodsColoursAndRanges) {
  const std::vector<int> def = RainbowPeriods(3, 100, 0.05);
  ASSERT_EQ(53u, def.size());
  EXPECT_EQ(32, def[29]);
  EXPECT_EQ((std::vector<int>{34, 36}), std::vector<int>(def.begin() + 30, def.begin() + 32));
  EXPECT_EQ((std::vector<int>{55, 58, 61, 64, 67, 70, 73, 77, 81, 85, 89, 93, 98}),
            std::vector<int>(def.end() - 13, def.end()));
  EXPECT_EQ(RainbowPeriods(5, 10, 0.05), RainbowPeriods(10, 5, 0.05));
  EXPECT_EQ((std::vector<int>{5, 6, 7, 8}), RainbowPeriods(5, 8, 0));
  EXPECT_EQ(1000u, RainbowPeriods(-5, 1000000, 0).size() + 1);  // held to 1..999
  EXPECT_EQ(COLORREF(0x7F7F7F), RainbowColour(50, 100, 0x000000, 0xFEFEFE));  // half-way
  EXPECT_EQ(COLORREF(0xFEFEFE), RainbowColour(100, 100, 0x000000, 0xFEFEFE));

  FanRig<GraphDSeriesRainbow> g;
  for (int i = 0; i < 20; ++i) g.Bar(kMonday + i, L'D', 30 + i % 3);
  g.Recalc();
  EXPECT_EQ(53u, g.s->Lines(5).lines.size());
  EXPECT_EQ(COLORREF(0x8B6F91), g.Label()->Colour(0));
  EXPECT_EQ(53u, Count(g.Draw(), "MoveTo"));
  // Stored or pasted values that would divide by zero or run away are held.
  QevmsgField tree(L"GraphLabel", QevmsgData(L"Rainbow", hvx::kWText2));
  tree.DeclareItem(L"PeriodsMin", I32(0));
  tree.DeclareItem(L"PeriodsMax", I32(0));
  double step = 40.0;
  tree.DeclareItem(L"PeriodsInc", QevmsgData(&step, sizeof step, hvx::kDouble));
  g.Label()->PasteGridProps(tree, 1);
  EXPECT_EQ(1.0, g.Label()->Param(0));
  EXPECT_EQ(1.0, g.Label()->Param(1));
  EXPECT_EQ(1.0, g.Label()->Param(2));
  g.Recalc();
  EXPECT_EQ(1u, g.s->Lines(5).lines.size());
}

// --- pivot points ------------------------------------------------------------------------------

#include "charts/series/overlays/pivots/ovl_pivot.h"

TEST(PivotPoints, LevelsPerVariant) {
  const struct {
    int variant;
    double open;
    PIVOTS want;  // start, end, R3, R2, R1, PP, S1, S2, S3
  } rows[] = {
      {kPivotStd, 9, {0, 0, 0, 14, 12, 10, 8, 6, 0}},
      {kPivotFib, 9, {0, 0, 14, 12.472, 11.528, 10, 8.472, 7.528, 6}},
      {kPivotDem, 9, {0, 0, 0, 0, 13, 10.5, 9, 0, 0}},   // closed above its open
      {kPivotDem, 11, {0, 0, 0, 0, 11, 9.5, 7, 0, 0}},   // below
      {kPivotDem, 10, {0, 0, 0, 0, 12, 10, 8, 0, 0}},    // at its open: H + L + 2C
      {kPivotDem, M, {0, 0, 0, 0, 13, 10.5, 9, 0, 0}},   // no open: counts as above
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.variant * 100 + r.open);
    const PIVOTS p = PivotLevels(r.variant, r.open, 12, 8, 10);
    const double got[] = {p.R3, p.R2, p.R1, p.PP, p.S1, p.S2, p.S3};
    const double want[] = {r.want.R3, r.want.R2, r.want.R1, r.want.PP, r.want.S1, r.want.S2, r.want.S3};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(want[i], got[i], 1e-9) << i;
  }
  const int sources[] = {0, 1, 1, 2, 3};  // yearly .. daily charts
  for (int u = 1; u <= 5; ++u) EXPECT_EQ(sources[u - 1], PivotSourceUnit(u)) << u;
}

namespace {

struct PivotRig {
  explicit PivotRig(std::int32_t flags) {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    s = new GraphDSeriesPIVOT(L"PIVOTS", flags);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"Price");
    s->SetDrawStyle(flags);
    s->SetCalcType(flags);
    s->ObjectEoD(flags);
  }
  ~PivotRig() {
    s->Release();
    form->RemoveDSeries(L"PIVOTS");
    form->Release();
  }
  void Recalc(int shown) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(shown);
  }
  GraphLabelOsc* Label(int v) { return s->VariantLabel(v); }
  QevmsgField chart{L"Chart"};
  LinearSeriesAxes axes{kMonday - 40, kMonday + 160, 0, 100, 0, 0, 1000, 1000};
  GraphForm* form = nullptr;
  GraphDSeriesPIVOT* s = nullptr;
};

}  // namespace

TEST(PivotPoints, EachPeriodsLevelsSpanTheNextPeriod) {
  PivotRig g(2);
  // January and February 2024 as monthly bars; a quarterly bar; daily bars in January.
  g.s->AppendOHLCv(kMonday, L'Q', 20, 40, 10, 30, 0);
  g.s->AppendOHLCv(kMonday, L'M', 20, 30, 15, 25, 0);
  for (int d = 0; d < 5; ++d) g.s->AppendOHLCv(kMonday + d, L'D', 20, 21, 19, 20, 0);
  g.s->AppendOHLCv(kMonday + 31, L'M', 25, 33, 24, 30, 0);
  g.s->AppendOHLCv(kMonday + 60, L'M', M, M, M, M, 0);  // no prices: no record
  g.Recalc(5);
  const std::vector<PIVOTS>& daily = g.s->Levels(kPivotStd, 5);
  ASSERT_EQ(2u, daily.size());
  EXPECT_EQ(kMonday + 31, daily[0].start);                         // 1 February
  EXPECT_NEAR(kMonday + 59 + 86399.0 / 86400.0, daily[0].end, 1e-6);  // 29 February 23:59:59
  EXPECT_NEAR((30 + 15 + 25) / 3.0, daily[0].PP, 1e-9);
  EXPECT_EQ(kMonday + 60, daily[1].start);  // February's levels over March
  // Weekly charts take the quarterly bar; monthly ones the yearly bars (none here).
  ASSERT_EQ(1u, g.s->Levels(kPivotStd, 4).size());
  EXPECT_EQ(kMonday + 91, g.s->Levels(kPivotStd, 4)[0].start);  // 1 April
  EXPECT_TRUE(g.s->Levels(kPivotStd, 3).empty());

  // Drawn from the next period's first day to one bar pitch beyond its end; the legend keeps
  // the last period drawn.
  plat::RecordingCanvas rc{1000, 1000};
  plat::Graphics gr(rc);
  g.s->DoDraw(&rc, gr);
  std::vector<const plat::CanvasCall*> lines;
  for (const auto& c : rc.calls())
    if (c.op == std::string("gp.DrawLines")) lines.push_back(&c);
  ASSERT_EQ(10u, lines.size());  // PP, S1, S2, R1, R2 of two records
  const auto& a = lines[0]->args;
  ASSERT_GE(a.size(), 7u);
  const int pitch = static_cast<int>(g.s->BarSize() + g.s->BarGap());
  EXPECT_EQ(double(g.axes.Axis2devX(daily[0].start)), a[3]);
  EXPECT_EQ(double(g.axes.Axis2devX(daily[0].end) + pitch), a[5]);
  EXPECT_EQ(0.0, a[2]);  // the pivot itself in a solid line
  EXPECT_NE(0.0, lines[1]->args[2]);
  EXPECT_NEAR(daily[1].PP, g.Label(kPivotStd)->Cached(3), 1e-9);
}

TEST(PivotPoints, LabelsMenusAndPastes) {
  PivotRig g(2 | 8);
  g.Recalc(5);  // no monthly bars: empty lists, labels made and on
  GraphLabelOsc* std = g.Label(kPivotStd);
  GraphLabelOsc* dem = g.Label(kPivotDem);
  ASSERT_NE(nullptr, std);
  ASSERT_NE(nullptr, dem);
  EXPECT_EQ(nullptr, g.Label(kPivotFib));
  EXPECT_TRUE(std->IsObjectEoD());
  EXPECT_EQ(27091, std->GetOrder());
  EXPECT_EQ(29093, dem->GetOrder());
  EXPECT_NE(std::wstring::npos, std->CaptionText().find(L"0.00, 0.00,  0.00, 0.00, 0.00"));
  EXPECT_TRUE(g.s->r_SeriesNode().Exists(L"PIVOT-Standard"));
  EXPECT_TRUE(g.s->r_SeriesNode().Exists(L"PIVOT-Demark"));
  auto commands = [](const GraphLabelOsc* l) {
    std::vector<UINT> out;
    for (const LabelMenuItem& m : l->MenuItems()) out.push_back(m.command);
    return out;
  };
  EXPECT_EQ((std::vector<UINT>{33921, 0, 33182, 33183, 0, 33930}), commands(std));
  EXPECT_EQ((std::vector<UINT>{33923, 0, 33182, 33183, 0, 33930}), commands(dem));
  // Switching the variant off hides its label and its lines; its list stays.
  g.s->SetDrawStyle(8);
  EXPECT_FALSE(std->IsObjectEoD());
  // Pastes take "PIVOT" trees only, and never the pens.
  const LOGPEN before = std->Pen(kPivotStd);
  QevmsgField other(L"GraphLabel", QevmsgData(L"MMA", hvx::kWText2));
  LOGPEN red = before;
  red.lopnColor = 0x1234;
  other.DeclareItem(L"PenStandard", QevmsgData(&red, sizeof red, hvx::kRecord));
  std->PasteGridProps(other, 0);
  QevmsgField own(L"GraphLabel", QevmsgData(L"PIVOT", hvx::kWText2));
  own.DeclareItem(L"PenStandard", QevmsgData(&red, sizeof red, hvx::kRecord));
  std->PasteGridProps(own, 0);
  EXPECT_EQ(before.lopnColor, std->Pen(kPivotStd).lopnColor);
}
