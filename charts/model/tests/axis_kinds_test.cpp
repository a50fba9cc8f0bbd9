// The logarithmic and period axes on chart trees: marks, mode and unit switches keeping their
// masks, fall-backs, shared settings, calendar labels and stores left unmodified by painting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <cmath>
#include <set>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphformat.h"
#include "charts/model/tests/axis_fixture.h"

using namespace axistest;

namespace {

void Settle(GraphAxis& a) {
  for (int i = 0; i < 6 && a.RecalcLayout(0, 1); ++i) {
  }
}

std::vector<const plat::CanvasCall*> LinesOf(const plat::RecordingCanvas& rc, COLORREF colour, plat::ARGB alpha = 255) {
  std::vector<const plat::CanvasCall*> out;
  for (const auto& c : rc.calls())
    if (c.op == "gp.DrawLines" && std::uint32_t(c.args[0]) == plat::COLORREF2ARGB(colour, BYTE(alpha))) out.push_back(&c);
  return out;
}

std::vector<std::wstring> DrawnTexts(const plat::RecordingCanvas& rc) {
  std::vector<std::wstring> out;
  for (const auto& c : rc.calls())
    if (c.op == "gp.DrawString") out.push_back(c.text);
  return out;
}

double Date(int y, int m, int d) { return COleDateTime(y, m, d).m_dt; }

}  // namespace

// ---- linear ----

// A 2.5 step on values of two digits and more drew 22.5 as "22" and 27.5 as "28": every label,
// drawn or measured for the band, must read as the value of its mark.
TEST(LinearAxis, LabelsReadAsTheValuesOfTheirMarks) {
  struct Case {
    double lo, hi;
    double step;  // the step the range takes, so a row tests what it means to
  };
  for (const Case& c : {Case{21.3, 39.6, 2.5}, Case{12, 30, 2.5}, Case{105, 142, 5}, Case{0.21, 0.29, 0.01},
                        Case{-37, -17, 2.5}}) {
    StubSeries s(L"S", nullptr, nullptr);  // outlives the axis, which holds it
    GraphAxisLinear a(L"Price", 1);
    s.mapY = &a;
    s.precision = 2;
    s.vmin = s.ymin = c.lo;
    s.vmax = s.ymax = c.hi;
    a.AttachDSeries(&s);
    a.SetSize(GS_LEFT, 60, 500, 400, 40);
    a.SetScale(0, c.lo, c.hi);
    Settle(a);
    ASSERT_DOUBLE_EQ(a.LabelStep(), c.step) << c.lo;
    a.SetLabellings(0x80 | 0x1000, 0xFFFFFFFF);
    auto onAMark = [&](const std::wstring& text, double step) {
      const double v = std::stod(text), q = (v - a.ScaledLimitMin()) / step;
      return std::fabs(q - std::round(q)) < 1e-6;
    };
    GraphAxis::LabelCursor cursor;
    int measured = 0;
    for (GraphAxis::LabelCursor* pos = a.EnumLabels(cursor); pos; ++measured) {
      const std::wstring text = a.GetNextLabel(pos);
      EXPECT_TRUE(onAMark(text, c.step)) << c.lo << ": " << std::string(text.begin(), text.end());
    }
    EXPECT_GT(measured, 4) << c.lo;
    plat::RecordingCanvas rc(600, 600);
    plat::Graphics g(rc);
    a.DoDraw(&rc, g);
    const auto texts = DrawnTexts(rc);
    EXPECT_GT(texts.size(), 4u) << c.lo;
    for (const std::wstring& text : texts)
      EXPECT_TRUE(onAMark(text, a.MinorStep())) << c.lo << ": " << std::string(text.begin(), text.end());
  }
}

// ---- logarithmic ----

TEST(LogAxis, DecadesMultiplesAndTenthsOverEightToOneTwenty) {
  GraphAxisLog10 a(L"Price", 1);
  a.Log10Subclass(1);
  a.SetSize(GS_LEFT, 60, 500, 400, 40);
  a.SetScale(0, 8, 120);
  Settle(a);
  ASSERT_TRUE(a.IsLogScale());
  ASSERT_EQ(a.GetType(), 2);
  a.SetLabellings(0, 0xFFFFFFFF);
  // Decade grid lines only.
  a.SetAnnotations(0x1, 0xFFFFFFFF);
  plat::RecordingCanvas rc(600, 600);
  plat::Graphics g(rc);
  a.DoDraw(&rc, g);
  std::set<int> ys;
  for (const auto* l : LinesOf(rc, 0xE6E3E3)) ys.insert(int(l->args[4]));
  EXPECT_EQ(ys, (std::set<int>{a.World2devY(10, 0), a.World2devY(100, 0)}));
  EXPECT_EQ(a.World2devY(8, 0), 500);
  EXPECT_EQ(a.World2devY(120, 0), 100);
  // Secondary grid lines: every multiple of the decades 1, 10 and 100; tertiary tics ten each.
  rc.clearCalls();
  a.SetAnnotations(0x2 | 0x400, 0xFFFFFFFF);
  a.DoDraw(&rc, g);
  EXPECT_EQ(LinesOf(rc, 0xEDEBEB).size(), 27u + 270u);
}

TEST(LogAxis, NoSecondaryAnnotationKeepsOnlyTheDecadeLabel) {
  GraphAxisLog10 a(L"Price", 1);
  a.Log10Subclass(1);
  a.SetSize(GS_LEFT, 60, 500, 400, 40);
  a.SetScale(0, 8, 120);
  Settle(a);
  a.SetAnnotations(0, 0xFFFFFFFF);
  a.SetLabellings(0x80 | 0x1000, 0xFFFFFFFF);  // decade and secondary labels
  plat::RecordingCanvas rc(600, 600);
  plat::Graphics g(rc);
  a.DoDraw(&rc, g);
  // Per decade one secondary label at the decade itself, which loses to the decade label; the
  // decade 1 lies below the range, so its secondary label stays.
  const auto texts = DrawnTexts(rc);
  EXPECT_EQ(std::multiset<std::wstring>(texts.begin(), texts.end()), (std::multiset<std::wstring>{L"1.0", L"10", L"100"}));
}

TEST(LogAxis, RangesAtOrBelowZeroAreDrawnLinearly) {
  for (auto [lo, hi] : {std::pair{0.0, 100.0}, {-1.0, 50.0}}) {
    GraphAxisLog10 a(L"Price", 1);
    a.Log10Subclass(1);
    a.SetSize(GS_LEFT, 60, 500, 400, 40);
    a.SetScale(0, lo, hi);
    Settle(a);
    EXPECT_FALSE(a.IsLogScale());
    ASSERT_TRUE(a.IsScaled());
    EXPECT_TRUE(std::isfinite(a.UnitsPerDevice()));
    plat::RecordingCanvas rc(600, 600);
    plat::Graphics g(rc);
    a.DoDraw(&rc, g);
    for (const auto& c : rc.calls())
      for (double v : c.args) EXPECT_TRUE(std::isfinite(v)) << c.op;
    EXPECT_EQ(a.World2devY(a.ScaledLimitMin(), 0), 500);
  }
}

TEST(LogAxis, EachModeKeepsItsOwnMasks) {
  ChartTree t;
  GraphAxisLog10 a(L"Price", 1);
  a.SetSize(GS_LEFT, 60, 500, 400, 40);
  a.CreateGridProps(&t.root, t.formNode);
  EXPECT_EQ(a.GetLog10Subclass(), 0);
  a.SetAnnotations(0x101, 0xFFFFFFFF);
  a.SetLabellings(0x100, 0xFFFFFFFF);
  a.OnDAxisContextRange(axiscmd::kLogarithmic);
  EXPECT_EQ(a.GetAnnotations(), 0x1C03u);  // the logarithmic defaults
  EXPECT_EQ(a.GetLabellings(), 0x1080u);
  a.SetAnnotations(0x4, 0xFFFFFFFF);
  a.OnDAxisContextRange(axiscmd::kLinear);
  EXPECT_EQ(a.GetAnnotations(), 0x101u);
  EXPECT_EQ(a.GetLabellings(), 0x100u);
  a.OnDAxisContextRange(axiscmd::kLogarithmic);
  EXPECT_EQ(a.GetAnnotations(), 0x4u);
  // The mode is stored with the axis: a new axis on the same tree starts in it.
  GraphAxisLog10 b(L"Price", 1);
  b.CreateGridProps(&t.root, t.formNode);
  EXPECT_EQ(b.GetLog10Subclass(), 1);
  EXPECT_EQ(b.GetAnnotations(), 0x4u);
}

// ---- period ----

TEST(PeriodAxis, DevicePositionsReadBackTradingDays) {
  ChartTree t;
  GraphAxisPeriod a(L"Period", 5);
  a.CreateGridProps(&t.root, t.formNode);
  ASSERT_EQ(a.SetPUnits(PU_DAILY), PU_DAILY);
  a.SetSize(GS_BOTTOM, 0, 400, 1000, 30);
  a.SetScale(0, Date(2024, 5, 6), Date(2024, 5, 31));  // Monday .. Friday, 20 trading days
  Settle(a);
  ASSERT_TRUE(a.IsScaled());
  for (double d = Date(2024, 5, 6); d <= Date(2024, 5, 31); d += 1) {
    const int x = a.World2devX(d, 0);
    const double back = a.Dev2ValueX(x + 1);
    const int dow = COleDateTime(d).GetDayOfWeek();
    if (dow >= 2 && dow <= 6) {
      EXPECT_EQ(std::floor(back), d) << d;  // a trading day reads back as itself
    } else {
      EXPECT_EQ(x, a.World2devX(d - (dow == 7 ? 1 : 2), 0));  // a weekend day sits on the Friday
    }
  }
}

TEST(PeriodAxis, ThreeMonthsOfDailyDatesLabelMonthsAndWeeks) {
  ChartTree t;
  GraphAxisPeriod a(L"Period", 5);
  a.CreateGridProps(&t.root, t.formNode);
  a.SetPUnits(PU_DAILY);
  a.SetSize(GS_BOTTOM, 0, 400, 900, 30);
  a.SetScale(0, Date(2024, 1, 15), Date(2024, 4, 15));
  Settle(a);
  EXPECT_EQ(a.GetAnnotations(), 0x807u);
  EXPECT_EQ(a.GetLabellings(), 0x420080u);
  plat::RecordingCanvas rc(1000, 500);
  plat::Graphics g(rc);
  a.DoDraw(&rc, g);
  // Monday 4 March is one trading day after "Mar" (Friday 1 March) and overlaps it: the coarser
  // label queued first stays.
  const std::vector<std::wstring> want = {L"22", L"29", L"Feb", L"5",  L"12",  L"19", L"26",
                                          L"Mar", L"11", L"18", L"25", L"Apr", L"8"};
  EXPECT_EQ(DrawnTexts(rc), want);
  // Year, quarter and month grid lines in the month pen where months start (0x807: grid to month).
  EXPECT_EQ(LinesOf(rc, 0xEBEBEB).size(), 3u);
}

// Everything one draw put on the canvas, as text.
static std::vector<std::string> CallsOf(const plat::RecordingCanvas& rc) {
  std::vector<std::string> out;
  for (const auto& c : rc.calls()) {
    std::string line = c.op;
    // appended piece by piece, not " " + ...: gcc 12 at -O2 misreads that insert (-Wrestrict)
    for (double v : c.args) (line += ' ') += std::to_string(v);
    (line += ' ').append(c.text.begin(), c.text.end());
    out.push_back(line);
  }
  return out;
}

// The period axes of a column walk the calendar once between them. Axes whose views differ in
// any way (first or last date, unit, days in the week), drawn in turn, each still draw their
// own calendar: what each draws equals what it draws after an unrelated view.
TEST(PeriodAxis, AxesDrawnInTurnEachWalkTheirOwnView) {
  struct View {
    int unit, days;
    double from, to;
  };
  const View views[] = {{PU_DAILY, 5, Date(2024, 1, 15), Date(2024, 4, 15)},
                        {PU_WEEKLY, 5, Date(2024, 1, 15), Date(2024, 4, 15)},
                        {PU_DAILY, 7, Date(2024, 1, 15), Date(2024, 4, 15)},
                        {PU_DAILY, 5, Date(2024, 1, 15), Date(2024, 5, 15)},
                        {PU_DAILY, 5, Date(2023, 12, 1), Date(2024, 4, 15)},
                        {PU_DAILY, 6, Date(2024, 1, 15), Date(2024, 4, 15)},
                        // Months that begin on a weekend: a monthly walk steps onto the 1st, a daily
                        // one onto the first trading day.
                        {PU_DAILY, 5, Date(2023, 1, 2), Date(2024, 12, 31)},
                        {PU_MONTHLY, 5, Date(2023, 1, 2), Date(2024, 12, 31)}};
  ChartTree t;
  std::vector<std::unique_ptr<GraphAxisPeriod>> axes;
  auto make = [&](const View& v) {
    auto a = std::make_unique<GraphAxisPeriod>(L"Period", static_cast<unsigned>(v.days));
    a->CreateGridProps(&t.root, t.formNode);
    a->SetPUnits(v.unit);
    a->SetSize(GS_BOTTOM, 0, 400, 900, 30);
    a->SetScale(0, v.from, v.to);
    Settle(*a);
    axes.push_back(std::move(a));
    return axes.back().get();
  };
  auto draw = [](GraphAxisPeriod* a) {
    plat::RecordingCanvas rc(1000, 500);
    plat::Graphics g(rc);
    a->DoDraw(&rc, g);
    return CallsOf(rc);
  };
  GraphAxisPeriod* unrelated = make({PU_DAILY, 5, Date(2019, 3, 4), Date(2019, 9, 30)});
  std::vector<GraphAxisPeriod*> made;
  std::vector<std::vector<std::string>> alone;
  for (const View& v : views) {
    made.push_back(make(v));
    draw(unrelated);
    alone.push_back(draw(made.back()));
    ASSERT_FALSE(alone.back().empty());
  }
  for (std::size_t i = 1; i < alone.size(); ++i) EXPECT_NE(alone[i], alone[0]) << "view " << i;
  // Each view right after each other one.
  for (std::size_t i = 0; i < made.size(); ++i)
    for (std::size_t j = 0; j < made.size(); ++j) {
      draw(made[j]);
      EXPECT_EQ(draw(made[i]), alone[i]) << "view " << i << " after view " << j;
    }
}

TEST(PeriodAxis, UnitSwitchesKeepEachUnitsMasks) {
  ChartTree t;
  GraphAxisPeriod a(L"Period", 5);
  a.CreateGridProps(&t.root, t.formNode);
  a.SetPUnits(PU_DAILY);
  a.SetAnnotations(0x1F, 0xFFFFFFFF);
  EXPECT_EQ(a.SetPUnits(PU_WEEKLY), PU_WEEKLY);
  EXPECT_EQ(a.GetAnnotations(), 0x807u);
  EXPECT_EQ(a.GetLabellings(), 0x21080u);
  a.SetPUnits(PU_DAILY);
  EXPECT_EQ(a.GetAnnotations(), 0x1Fu);
  // The same unit again changes nothing.
  a.SetAnnotations(0x3, 0xFFFFFFFF);
  EXPECT_EQ(a.SetPUnits(PU_DAILY), PU_DAILY);
  EXPECT_EQ(a.GetAnnotations(), 0x3u);
}

TEST(PeriodAxis, AxesOfOneStackShareTheirPens) {
  ChartTree t;
  QevmsgField form2 = t.rootNode.DeclareItem(L"Form2");
  GraphAxisPeriod a(L"Period", 5), b(L"Period", 5);
  a.CreateGridProps(&t.root, t.formNode);
  b.CreateGridProps(&t.root, form2);
  LOGPEN red = a.PeriodPen(3).Get();
  red.lopnColor = RGB(255, 0, 0);
  a.PeriodPen(3) = red;
  EXPECT_EQ(b.PeriodPen(3).Get().lopnColor, RGB(255, 0, 0));
  // Edited in the pane on one of them: both report it handled, no layout for a pen.
  QevmsgField item = t.root.r_GridPropsGlobal().SelectItem(L"GraphAxisPeriod").SelectItem(L"TicMonth");
  item.SetData(QevmsgData(std::int32_t(9)));
  EXPECT_EQ(b.UpdateGridProps(item, 1), 1);
  EXPECT_EQ(a.PeriodTic(2).Get(), 9);
}

TEST(PeriodAxis, EarlierPerAxisLayoutIsDropped) {
  ChartTree t;
  QevmsgField old = t.formNode.DeclareItem(L"GraphAxisPeriod");
  old.DeclareItem(L"PenWeek", QevmsgData(std::int32_t(1)));
  old.DeclareItem(L"Stale", QevmsgData(std::int32_t(2)));
  GraphAxisPeriod a(L"Period", 5);
  a.CreateGridProps(&t.root, t.formNode);
  QevmsgField node = t.formNode.SelectItem(L"GraphAxisPeriod");
  EXPECT_FALSE(node.Exists(L"PenWeek"));
  EXPECT_FALSE(node.Exists(L"Stale"));
  EXPECT_TRUE(node.Exists(L"GraphAxis"));
}

TEST(AxisPainting, ASecondPaintLeavesTheStoreUnmodified) {
  ChartTree t;
  GraphAxisPeriod p(L"Period", 5);
  GraphAxisLog10 v(L"Price", 1);
  GraphAxisLinear rsi(L"RSI", 1);
  rsi.CreateGridProps(&t.root, t.formNode);
  rsi.SetScale(0, 0, 100);
  p.CreateGridProps(&t.root, t.formNode);
  p.SetPUnits(PU_DAILY);
  v.SetSize(GS_LEFT, 60, 500, 400, 40);
  v.CreateGridProps(&t.root, t.formNode);
  v.Log10Subclass(1);
  p.SetSize(GS_BOTTOM, 60, 500, 800, 30);
  p.SetScale(0, Date(2023, 1, 1), Date(2024, 6, 30));
  v.SetScale(0, 8, 120);
  plat::RecordingCanvas rc(1000, 600);
  plat::Graphics g(rc);
  auto paint = [&] {
    Settle(p);
    Settle(v);
    p.SetSize(GS_BOTTOM, 60, 500, 800, 30);
    v.SetSize(GS_LEFT, 60, 500, 400, 40);
    rsi.SetSize(GS_LEFT, 60, 300, 200, 40);
    Settle(rsi);
    p.DoDraw(&rc, g);
    v.DoDraw(&rc, g);
    rsi.DoDraw(&rc, g);
  };
  paint();
  t.store.SetModified(false);
  paint();
  EXPECT_FALSE(t.store.IsModified());
  EXPECT_FALSE(DrawnTexts(rc).empty());
}

TEST(AxisLabelsQueued, ThousandsSuffixesOnValueAxesOnly) {
  struct Case {
    bool period;
    const wchar_t* text;
    const wchar_t* queued;
  };
  for (const Case& c : {Case{false, L"10000", L"10K"}, Case{false, L"1500000", L"1500K"}, Case{false, L"2000.5", L"2000.5"},
                        Case{true, L"2000", L"2000"}}) {
    std::unique_ptr<GraphAxis> a;
    if (c.period)
      a = std::make_unique<GraphAxisPeriod>(L"Period", 5);
    else
      a = std::make_unique<GraphAxisLinear>(L"Volume", 1);
    a->SetSize(GS_BOTTOM, 0, 300, 400, 30);
    plat::RecordingCanvas rc(500, 400);
    plat::Graphics g(rc);
    AxisLabels().Reset();
    a->DoLabel(g, 0.0, c.text, 1, false);
    ASSERT_EQ(AxisLabels().Size(), 1u);
    EXPECT_EQ(AxisLabels().Labels()[0].text, c.queued);
    a->DoLabelFlush(g);
    EXPECT_EQ(DrawnTexts(rc), std::vector<std::wstring>{c.queued});
    EXPECT_FALSE(a->DoLabelFlush(g));  // an empty queue draws nothing
  }
}
