// The logarithmic and period axes on chart trees: marks, mode and unit switches keeping their
// masks, fall-backs, shared settings, calendar labels and stores left unmodified by painting.
#include <gtest/gtest.h>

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
