// The axis base and the value axes as objects: placing and device mapping, scaling modes and
// limits, the layout steps and their bits, degenerate ranges, drawing on a recording canvas.
#include <gtest/gtest.h>

#include <cmath>

#include "charts/model/axislinear.h"
#include "charts/model/tests/axis_fixture.h"

using namespace axistest;
using axis::kNoValue;

namespace {

// A linear axis placed and scaled over [lo, hi] (dynamic scaling, limits set directly).
std::unique_ptr<GraphAxisLinear> Linear(int position, int x, int y, int length, double lo, double hi) {
  auto a = std::make_unique<GraphAxisLinear>(L"Price", 1);
  a->SetSize(position, x, y, length, 40);
  a->SetScale(0, lo, hi);
  a->RecalcLayout(0, 1);
  return a;
}

}  // namespace

TEST(AxisPlacing, LimitsCheckOnBothOrientations) {
  GraphAxis h(L"H"), v(L"V");
  h.SetSize(GS_BOTTOM, 100, 500, 200, 0);
  v.SetSize(GS_LEFT, 50, 400, 300, 0);
  struct Case {
    GraphAxis* axis;
    int device, want;
  };
  for (const Case& c : {Case{&h, 99, -1}, Case{&h, 100, 0}, Case{&h, 300, 0}, Case{&h, 301, 1}, Case{&v, 401, -1},
                        Case{&v, 400, 0}, Case{&v, 100, 0}, Case{&v, 99, 1}})
    EXPECT_EQ(c.axis->LimitsCheck(c.device), c.want) << c.device;
  EXPECT_TRUE(h.IsHorz());
  EXPECT_TRUE(v.IsVert());
  EXPECT_EQ(h.Sign(), 1);
  GraphAxis right(L"R");
  right.SetSize(GS_RIGHT_EXTRA1, 600, 400, 300, 0);
  EXPECT_EQ(right.Sign(), -1);
  EXPECT_TRUE(right.IsOpposed());
  EXPECT_TRUE(right.IsTemplated());
}

TEST(AxisPlacing, DeviceMappingRoundsAtFourTenthsAndClampsAtTheOrigin) {
  // 0..100 over 100 px of a bottom axis: one unit a pixel.
  auto a = Linear(GS_BOTTOM, 10, 300, 100, 0, 100);
  ASSERT_DOUBLE_EQ(a->UnitsPerDevice(), 1.0);
  EXPECT_EQ(a->World2devX(2.59, 0), 12);
  EXPECT_EQ(a->World2devX(2.6, 0), 13);
  // Across a horizontal axis a positive offset goes up, into the pane.
  EXPECT_EQ(a->World2devY(50, 7), 300 - 7);
  EXPECT_DOUBLE_EQ(a->Dev2ValueX(10), 0);
  EXPECT_DOUBLE_EQ(a->Dev2ValueX(-5), 0);
  EXPECT_DOUBLE_EQ(a->Dev2ValueX(35), 25);
  EXPECT_DOUBLE_EQ(a->Device2worldX(5), 0);
  EXPECT_DOUBLE_EQ(a->Device2worldX(60), 50);
  auto v = Linear(GS_LEFT, 40, 300, 100, 0, 100);
  EXPECT_EQ(v->Scale2device(55), 40);  // a vertical axis maps along y only
  EXPECT_EQ(v->World2devX(55, 3), 43);
}

TEST(AxisLimits, ScaledLimitExponentChangesRaiseTheirSteps) {
  struct Case {
    bool max;
    double from, to;
    int result;
    DWORD bits;
  };
  for (const Case& c : {Case{true, 150, 180, 0, 0}, Case{true, 150, 1500, 1, 0x30000}, Case{false, 150, 1500, 1, 0x18000},
                        Case{false, 150, 150, 0, 0}}) {
    GraphAxis a(L"A");
    if (c.max) a.SetScaledLimitMax(c.from); else a.SetScaledLimitMin(c.from);
    a.SetNegateMask(0, 0xFFFFFFFF);
    a.RecalcLayout(0, 1);  // empties the mask
    a.SetScaledLimitMax(a.ScaledLimitMax());
    EXPECT_EQ(c.max ? a.SetScaledLimitMax(c.to) : a.SetScaledLimitMin(c.to), c.result) << c.to;
    EXPECT_EQ(a.GetRecalcSummary() & 0x7C000, c.bits) << c.to;
    EXPECT_EQ(c.max ? a.ScaledLimitMax() : a.ScaledLimitMin(), c.to);
  }
}

TEST(AxisLimits, SetScaleWithCodeZeroAlwaysRaisesTheScaleStep) {
  GraphAxis a(L"A");
  a.SetScale(0xFFFFFFFF, 1, 2);
  a.RecalcLayout(0, 1);
  a.SetScale(0xFFFFFFFF, 1, 2);  // same code and limits: nothing
  EXPECT_EQ(a.GetRecalcSummary() & AXIS_RECALC_SCALE, 0u);
  a.SetScale(0, 1, 2);
  EXPECT_NE(a.GetRecalcSummary() & AXIS_RECALC_SCALE, 0u);
}

TEST(AxisLimits, ScalingModes) {
  GraphAxisLinear a(L"Price", 1);
  StubSeries s(L"S", nullptr, &a), tool(L"T", &a, nullptr);
  s.ymin = 40;
  s.ymax = 130;
  tool.xmin = 20;
  tool.xmax = 90;
  a.AttachDSeries(&s);
  a.AttachDTools(&tool);
  a.SetScale(0, 50, 100);
  struct Case {
    DWORD mode;
    double lo, hi;
  };
  // Manual limits 0 and 0 only widen: the range takes 0 in.
  for (const Case& c : {Case{AXIS_STYLE_DYNAMIC, 50, 100}, Case{AXIS_STYLE_MANUAL, 0, 100}, Case{AXIS_STYLE_DSERIES, 20, 130}}) {
    a.SetStyle(c.mode, kScalingBits);
    EXPECT_EQ(a.GetViewLimitMin(), c.lo) << c.mode;
    EXPECT_EQ(a.GetViewLimitMax(), c.hi) << c.mode;
  }
  // A missing extent never replaces one.
  s.ymin = kNoValue;
  EXPECT_EQ(a.GetViewLimitMin(), 20);
  a.RemoveDTools(L"T");
  a.RemoveDSeries(L"S");
  EXPECT_EQ(s.GetRefCount(), 1u);
}

TEST(AxisLimits, VerticalLimitsComeFromTheSeriesViews) {
  GraphAxisLinear a(L"Price", 1);
  a.SetSize(GS_LEFT, 40, 300, 200, 40);
  StubSeries s1(L"S1", nullptr, &a), s2(L"S2", nullptr, &a);
  s1.vmin = 10;
  s1.vmax = 50;
  s2.vmin = kNoValue;
  s2.vmax = 80;
  a.AttachDSeries(&s1);
  a.AttachDSeries(&s2);
  EXPECT_EQ(s1.GetRefCount(), 2u);
  std::vector<AxisClient*> walked;
  for (std::size_t pos = a.EnumDSeries(); pos;) walked.push_back(a.GetNextDSeries(pos));
  EXPECT_EQ(walked, (std::vector<AxisClient*>{&s1, &s2}));
  EXPECT_EQ(a.GetDSeries(L"S2"), &s2);
  EXPECT_EQ(a.GetDSeries(L"s2"), nullptr);  // tags compare exactly
  a.RecalcLayout(0, 1);
  EXPECT_EQ(a.LimitMin(), 10);
  EXPECT_EQ(a.LimitMax(), 80);
  a.RemoveDSeries(L"S1");
  a.RemoveDSeries(L"S2");
  a.RecalcLayout(0, 1);
  EXPECT_EQ(a.LimitMin(), kNoValue);
  EXPECT_EQ(a.LimitMax(), kNoValue);
  a.RemoveDSeries(L"none");  // not attached: the limits step is still raised
  EXPECT_NE(a.GetRecalcSummary() & AXIS_RECALC_LIMITS, 0u);
}

TEST(AxisLimits, SmallReadsAndRefusals) {
  GraphAxis base(L"Tag");
  EXPECT_EQ(base.GetType_s(0), L"UnknownTag");
  GraphAxisLinear lin(L"RSI", 1);
  EXPECT_EQ(lin.GetType_s(0), L"Linear-RSI");
  EXPECT_EQ(lin.GetType_s(4), L"Period");
  GraphAxis extra(L"E");
  extra.SetSize(GS_LEFT_EXTRA1, 0, 300, 200, 30);
  EXPECT_EQ(extra.SetWidthAdj(5), 0);
  EXPECT_EQ(extra.WidthAdj(), 1);
  GraphAxis main(L"M");
  main.SetSize(GS_LEFT, 0, 300, 200, 30);
  EXPECT_EQ(main.SetWidthAdj(1), 0);
  EXPECT_EQ(main.SetWidthAdj(3), 1);
}

TEST(AxisLayout, FullPassRunsEveryStepAndSettles) {
  auto a = std::make_unique<GraphAxisLinear>(L"Price", 1);
  a->SetSize(GS_LEFT, 60, 400, 300, 40);
  a->SetScale(0, 0, 97);
  int passes = 0;
  while (a->RecalcLayout(0, 1) && passes < 10) ++passes;
  EXPECT_LT(passes, 6);
  EXPECT_EQ(a->GetLayoutProgress(), 0u);
  EXPECT_TRUE(a->IsScaled());
  const auto& g = a->GetAxisGeometry();
  EXPECT_GT(g[axisgeo::kLabelBand], g[axisgeo::kLabelOffset]);
  EXPECT_EQ(g[axisgeo::kMargin], g[axisgeo::kTitleGap] + g[axisgeo::kTitleBand] + g[axisgeo::kLabelBand]);
}

TEST(LinearAxis, BottomAxisScalesByTheStepTable) {
  auto a = Linear(GS_BOTTOM, 0, 300, 292, 0, 97);
  EXPECT_DOUBLE_EQ(a->LabelStep(), 10);
  EXPECT_DOUBLE_EQ(a->MinorStep(), 10);
  EXPECT_DOUBLE_EQ(a->ScaledLimitMin(), 0);
  EXPECT_DOUBLE_EQ(a->ScaledLimitMax(), 100);
}

TEST(LinearAxis, FlippedMainAxisPutsTheLargerValueAtItsOrigin) {
  auto a = std::make_unique<GraphAxisLinear>(L"Price", 1);
  a->SetSize(GS_LEFT, 40, 300, 200, 40);
  a->SetScale(0, 0, 100);
  a->RecalcLayout(0, 1);
  const int top = a->World2devY(100, 0), bottom = a->World2devY(0, 0);
  a->OnDAxisContextRange(axiscmd::kFlipAxis);
  a->RecalcLayout(0, 1);
  ASSERT_TRUE(a->IsFlipped());
  EXPECT_EQ(a->World2devY(100, 0), bottom);
  EXPECT_EQ(a->World2devY(0, 0), top);
  // The primary right axis does not flip.
  auto r = std::make_unique<GraphAxisLinear>(L"Price", 1);
  r->SetSize(GS_RIGHT, 400, 300, 200, 40);
  r->OnDAxisContextRange(axiscmd::kFlipAxis);
  EXPECT_FALSE(r->IsFlipped());
}

// Ranges that hung the layout and the walks: a short axis, limits a ulp apart, huge near-equal
// limits. Each lays out, measures and draws, with no scale where none can be drawn.
TEST(LinearAxis, DegenerateRangesLayOutAndDraw) {
  struct Case {
    int length;
    double lo, hi;
  };
  for (const Case& c : {Case{5, 0, 100}, Case{300, 50, std::nextafter(50.0, 100.0)}, Case{300, 1e15, 1e15 + 1},
                        Case{300, 1e15, 1e15 + 4096}, Case{300, -1e300, 1e300}}) {
    auto a = std::make_unique<GraphAxisLinear>(L"Price", 1);
    a->SetSize(GS_LEFT, 60, 400, c.length, 40);
    a->SetScale(0, c.lo, c.hi);
    for (int i = 0; i < 6 && a->RecalcLayout(0, 1); ++i) {
    }
    plat::RecordingCanvas rc(200, 500);
    plat::Graphics g(rc);
    a->DoDraw(&rc, g);
    EXPECT_TRUE(AxisLabels().Empty());
    EXPECT_LT(Calls(rc, "gp.DrawLines").size(), 2000u) << c.lo;
  }
}

TEST(LinearAxis, GridAndTicEndsFollowTheInwardSign) {
  struct Case {
    int position;
    DWORD anno;
    int from, to;  // x offsets from the origin of a primary mark's line
  };
  const int tic = 4, grid = 150;
  const Case cases[] = {
      {GS_LEFT, 0x1, 0, grid},   {GS_RIGHT, 0x1, 0, -grid},       {GS_LEFT, 0x100, 0, tic}, {GS_RIGHT, 0x100, 0, -tic},
      {GS_LEFT, 0x10000, -tic, 0}, {GS_RIGHT, 0x10000, tic, 0}, {GS_LEFT, 0x1000000, -tic, tic},
  };
  for (const Case& c : cases) {
    auto a = std::make_unique<GraphAxisLinear>(L"Price", 1);
    a->SetSize(c.position, 100, 400, 300, 40);
    a->SetGridWidth(grid);
    a->SetScale(0, 0, 97);
    a->RecalcLayout(0, 1);
    a->SetAnnotations(c.anno, 0xFFFFFFFF);
    a->SetLabellings(0, 0xFFFFFFFF);
    plat::RecordingCanvas rc(600, 500);
    plat::Graphics g(rc);
    a->DoDraw(&rc, g);
    const auto lines = Calls(rc, "gp.DrawLines");
    ASSERT_FALSE(lines.empty()) << c.position << " " << c.anno;
    for (const auto& l : lines) {
      EXPECT_EQ(l.args[3] - 100, c.from) << c.position << " " << c.anno;
      EXPECT_EQ(l.args[5] - 100, c.to) << c.position << " " << c.anno;
      EXPECT_EQ(l.args[4], l.args[6]);
    }
  }
}

TEST(LinearAxis, ExtraAxisDrawsNoPrimaryGridNorTics) {
  auto a = std::make_unique<GraphAxisLinear>(L"RSI", 0);
  a->SetSize(GS_LEFT_EXTRA1, 100, 400, 300, 40);
  a->SetScale(0, 0, 97);
  a->RecalcLayout(0, 1);
  a->SetAnnotations(0x1, 0xFFFFFFFF);
  plat::RecordingCanvas rc(600, 500);
  plat::Graphics g(rc);
  a->DoDraw(&rc, g);
  const auto lines = Calls(rc, "gp.DrawLines");
  ASSERT_EQ(lines.size(), 1u);  // the extra axis's own line only
  EXPECT_EQ(lines[0].args[3], lines[0].args[5]);
}

TEST(LinearAxis, SecondaryLabelsStopWithoutASecondaryAnnotation) {
  // 0..0.5 over 60 px of a bottom axis: step 0.25 with minor 0.05.
  auto a = Linear(GS_BOTTOM, 0, 300, 600, 0, 3);
  ASSERT_LT(a->MinorStep(), a->LabelStep());
  a->SetLabellings(0x1000, 0xFFFFFFFF);  // secondary labels only
  a->SetAnnotations(0, 0xFFFFFFFF);
  plat::RecordingCanvas rc(700, 400);
  plat::Graphics g(rc);
  const auto marks = axis::StepMarks(a->ScaledLimitMin(), a->ScaledLimitMax(), a->LabelStep());
  a->SetAnnotations(0x200, 0xFFFFFFFF);
  // With a secondary annotation every minor step has a label candidate; without, one per step.
  a->DoDraw(&rc, g);
  const size_t with = Calls(rc, "gp.DrawLines").size();
  EXPECT_GT(with, marks.size());
  rc.clearCalls();
  a->SetAnnotations(0, 0xFFFFFFFF);
  a->DoDraw(&rc, g);
  EXPECT_TRUE(Calls(rc, "gp.DrawLines").empty());
}

TEST(AxisTitles, BandsByStyleAndTitle) {
  struct Case {
    DWORD set, clear;
    const wchar_t* title;
    bool band;
  };
  // 0x20 annotation on; 0x1000 title shown; 0x2000 no band for an empty title.
  for (const Case& c : {Case{0x20, 0x3000, L"", true}, Case{0x2020, 0x1000, L"", false}, Case{0x1020, 0x2000, L"Price", true},
                        Case{0x0, 0x1020, L"Price", false}}) {
    GraphAxis a(L"A");
    a.SetSize(GS_BOTTOM, 0, 300, 400, 30);
    a.SetStyle(c.set, c.clear);
    a.SetTitle(c.title);
    a.RecalcLayout(AXIS_RECALC_TITLES, 1);
    const auto& g = a.GetAxisGeometry();
    EXPECT_EQ(g[axisgeo::kTitleBand] > 0, c.band) << std::hex << c.set;
    if (c.band) {
      EXPECT_EQ(g[axisgeo::kTitleGap], g[axisgeo::kTitleHeight] / 4 + 1);
    }
  }
}

TEST(AxisTitles, ACentredTitleWiderThanTheAxisStartsBeforeTheOrigin) {
  GraphAxis a(L"A");
  a.SetSize(GS_BOTTOM, 100, 300, 20, 30);
  a.SetStyle(0x1020, 0x14000);
  a.SetTitle(L"A title far wider than twenty pixels");
  a.RecalcLayout(AXIS_RECALC_ALL, 1);
  plat::RecordingCanvas rc(400, 400);
  plat::Graphics g(rc);
  a.DoDraw(&rc, g);
  const auto texts = Calls(rc, "gp.DrawString");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_LT(texts[0].args[0], 100);
  // The hit rectangle spans the axis and its assigned depth below it.
  EXPECT_EQ(a.GetObjectRect(), (CRect{100, 300, 120, 330}));
}
