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

// ---- labels drawn at once on a device context ----

namespace {

enum class Hue { Red, Green, Blue, Any };

// Where the pixels of one hue lie on an off-screen canvas (right and bottom exclusive); a pixel
// counts when its channel leads the other two, so smoothed edges count too.
struct Ink {
  int count = 0;
  int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
  int CentreX() const { return (left + right) / 2; }
};
Ink InkOf(plat::ImageCanvas& c, Hue hue, int fromY = 0, int toY = 1 << 20) {
  Ink ink;
  for (int y = std::max(fromY, 0); y < std::min(toY, c.height()); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const COLORREF p = c.pixel(x, y);
      const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
      const bool hit = hue == Hue::Red     ? r > g + 60 && r > b + 60
                       : hue == Hue::Green ? g > r + 60 && g > b + 60
                       : hue == Hue::Blue  ? b > r + 60 && b > g + 60
                                           : r + g + b < 600;
      if (!hit) continue;
      ++ink.count;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  return ink;
}

// A linear axis of 0..100 over 200 pixels with its label band laid out (labels on without a
// series) and label fonts 1 to 3 in red, blue and green.
std::unique_ptr<GraphAxisLinear> LabelledAxis(int position, int x, int y, DWORD set, DWORD clear) {
  auto a = std::make_unique<GraphAxisLinear>(L"Price", 1);
  a->SetSize(position, x, y, 200, 60);
  a->SetStyle(AXIS_STYLE_LABELS | set, clear);
  a->SetScale(0, 0, 100);
  for (int i = 0; i < 6 && a->RecalcLayout(0, 1); ++i) {
  }
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 160, 0)};
  for (int level = 1; level <= 3; ++level) {
    LOGFONTcrx f = a->LabelFont(level).Get();
    f.textColor = colours[level - 1];
    a->LabelFont(level) = f;
  }
  return a;
}

}  // namespace

// Each pane side puts its labels outside the plotting area, beside the mark of their value: the
// ink is checked against the side's anchor and alignment (labels upright).
TEST(AxisLabelsOnADC, LabelsSitBesideTheirMarksOutsideThePlot) {
  enum class Along { CentredOnX, EndsAtX, StartsAtX };
  struct Case {
    const char* what;
    int position, ox, oy;
    DWORD set, clear;
    Along along;
    // the text's baseline below the anchor row (before the cell descent): "bottom" aligned texts
    // end at the anchor; the vertical neither-variant moves down by half font 1's height; top
    // aligned texts start at it
    enum { kBottom, kBottomHalfDown, kTop } across;
  };
  const DWORD kAlign = AXIS_STYLE_ALIGN1 | AXIS_STYLE_ALIGN2 | AXIS_STYLE_PORTRAIT;
  const Case cases[] = {
      {"bottom", GS_BOTTOM, 100, 250, AXIS_STYLE_LANDSCAPE, kAlign, Along::CentredOnX, Case::kBottom},
      // Without 0x400 the band is as deep as the widest label, and the text ends at its far side.
      {"bottom, band of the widest label", GS_BOTTOM, 100, 250, 0, kAlign | AXIS_STYLE_LANDSCAPE, Along::CentredOnX,
       Case::kBottom},
      {"top", GS_TOP, 100, 100, 0, kAlign, Along::CentredOnX, Case::kBottom},
      {"left", GS_LEFT, 150, 300, 0, kAlign, Along::EndsAtX, Case::kBottomHalfDown},
      {"left, first variant", GS_LEFT, 150, 300, AXIS_STYLE_ALIGN1, kAlign & ~AXIS_STYLE_ALIGN1, Along::EndsAtX,
       Case::kTop},
      {"right", GS_RIGHT, 250, 300, 0, kAlign, Along::StartsAtX, Case::kBottomHalfDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = LabelledAxis(c.position, c.ox, c.oy, c.set, c.clear);
    const auto& geo = a->GetAxisGeometry();
    const int o = geo[axisgeo::kLabelOffset];
    ASSERT_GT(o, 0);
    plat::ImageCanvas dc(400, 400);
    EXPECT_FALSE(a->DoLabel(&dc, 50.0, L"88", 1, false));
    const Ink ink = InkOf(dc, Hue::Red);
    ASSERT_GT(ink.count, 20) << "nothing drawn";
    EXPECT_EQ(0, InkOf(dc, Hue::Blue).count);
    const plat::FontMetrics fm = plat::Font::fromRecord(a->LabelFont(1).Get(), dc.dpi())->metrics();
    int x = 0, y = 0;  // the anchor
    if (a->IsHorz()) {
      x = a->World2devX(50.0, 0);
      // Outside: below a bottom axis, above a top one.
      y = c.position == GS_BOTTOM ? c.oy + o + geo[axisgeo::kLabelSize] : c.oy - o;
      if (c.position == GS_BOTTOM && !(c.set & AXIS_STYLE_LANDSCAPE)) {
        ASSERT_NE(geo[axisgeo::kLabelSize], geo[axisgeo::kLabelHeight]) << "the case needs a band of another depth";
      }
    } else {
      y = a->World2devY(50.0, 0);
      x = c.position == GS_LEFT ? c.ox - o : c.ox + o;
    }
    switch (c.along) {
      case Along::CentredOnX:
        EXPECT_NEAR(ink.CentreX(), x, 2);
        break;
      case Along::EndsAtX:
        EXPECT_LE(ink.right, x);
        EXPECT_GE(ink.right, x - 3);
        break;
      case Along::StartsAtX:
        EXPECT_GE(ink.left, x);
        EXPECT_LE(ink.left, x + 3);
        break;
    }
    const int halfFont = std::abs(a->LabelFont(1).Get().lf.lfHeight) / 2;
    const int baseline = c.across == Case::kTop               ? y + fm.cellAscent
                         : c.across == Case::kBottomHalfDown ? y + halfFont - fm.cellDescent
                                                             : y - fm.cellDescent;
    // Digits stand on the baseline.
    EXPECT_NEAR(ink.bottom, baseline, 1);
    if (c.position == GS_BOTTOM) { EXPECT_GT(ink.top, c.oy); }
    if (c.position == GS_TOP) { EXPECT_LT(ink.bottom, c.oy); }
    if (c.position == GS_LEFT) { EXPECT_LT(ink.right, c.ox); }
    if (c.position == GS_RIGHT) { EXPECT_GT(ink.left, c.ox); }
  }
}

// Colours come from the level's font; a lower level landing on the last label wipes it, a higher
// one does not; measuring draws nothing but moves the last label; the context's state comes back.
TEST(AxisLabelsOnADC, LevelsColoursAndWipes) {
  // Left axis, first variant: right and top aligned, so a label's rectangle is its text cell.
  auto a = LabelledAxis(GS_LEFT, 150, 300, AXIS_STYLE_ALIGN1, AXIS_STYLE_ALIGN2 | AXIS_STYLE_PORTRAIT);
  plat::ImageCanvas dc(400, 400);
  const plat::FontHandle before = plat::Font::fromRecord(GraphAxis::DefaultFont(-11, 700, 8), dc.dpi());
  dc.selectFont(before);
  dc.setTextColor(RGB(1, 2, 3));
  dc.setTextAlign(plat::TA_BASELINE);

  a->DoLabel(&dc, 50.0, L"2222", 2, false);
  EXPECT_GT(InkOf(dc, Hue::Blue).count, 20);
  EXPECT_EQ(0, InkOf(dc, Hue::Red).count);
  EXPECT_EQ(2, a->LastLabelLevel());

  // Level 1 on it: the level-2 label goes, whatever of it the new text does not cover.
  a->DoLabel(&dc, 50.0, L"1", 1, false);
  EXPECT_EQ(0, InkOf(dc, Hue::Blue).count);
  const Ink one = InkOf(dc, Hue::Red);
  EXPECT_GT(one.count, 5);

  // Level 3 overlapping the level-1 label from some pixels lower: drawn, the level-1 label kept.
  const int y45 = a->World2devY(45.0, 0);
  ASSERT_GE(y45 - a->World2devY(50.0, 0), 6);
  ASSERT_LE(y45 - a->World2devY(50.0, 0), 12);
  a->DoLabel(&dc, 45.0, L"333", 3, false);
  EXPECT_GT(InkOf(dc, Hue::Green).count, 10);
  EXPECT_GT(InkOf(dc, Hue::Red, 0, y45).count, 0) << "the level-1 label was wiped";

  // Measuring only: no ink where it would go, but it is the last label now.
  const int y10 = a->World2devY(10.0, 0);
  a->DoLabel(&dc, 10.0, L"9999", 1, true);
  EXPECT_EQ(0, InkOf(dc, Hue::Any, y10 - 2, y10 + 30).count);
  EXPECT_EQ(y10, a->LastLabelRect().top);
  EXPECT_EQ(1, a->LastLabelLevel());
  // The font-level overload has label fonts 1 to 4 only.
  EXPECT_FALSE(a->DoLabel(&dc, 10.0, L"5555", 5, false));
  EXPECT_EQ(0, InkOf(dc, Hue::Any, y10 - 2, y10 + 30).count);

  EXPECT_EQ(before, dc.font());
  EXPECT_EQ(RGB(1, 2, 3), dc.textColor());
  EXPECT_EQ(plat::TA_BASELINE, dc.textAlign());
}
