// Off-screen probes of the frame's drawing: histogram bars in order and filled only when large
// enough, gaps at missing values, the replay limit, levels with fills, and the legend box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/canvas.h"
#include "platform/text.h"

using namespace oscfix;

namespace {

std::vector<const plat::CanvasCall*> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<const plat::CanvasCall*> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(&c);
  return out;
}

// A zig-zag of closes around 40 with a few large swings, so the histogram has tall and flat bars.
std::vector<double> Wave(int n) {
  std::vector<double> c;
  for (int i = 0; i < n; ++i) c.push_back(40 + 6 * std::sin(i * 0.45) + (i % 9 == 0 ? 3 : 0));
  return c;
}

}  // namespace

TEST(OscFrameDraw, HistogramBarsRunLeftToRightAndFillOnlyWhenLargeEnough) {
  for (std::uint32_t width : {4u, 6u, 14u}) {  // 14: wider than a day's ten pixels, bars crowd
    SCOPED_TRACE(width);
    Rig g(OscRow_MACD());
    g.Closes(Wave(80));
    g.Recalc();
    g.Label()->SetParam(0, 3), g.Label()->SetParam(1, 6), g.Label()->SetParam(2, 4);
    g.Recalc();
    g.s->BarSize() = width;
    plat::RecordingCanvas rc(1000, 1000);
    plat::Graphics gr(rc);
    g.s->DoDraw(&rc, gr);
    const auto outlines = Calls(rc, "gp.DrawRectangle");
    ASSERT_EQ(80u, outlines.size());  // one per bar, the flat first one too
    int filled = 0, expectFilled = 0;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
      const auto& a = outlines[i]->args;  // x, y, w, h, colour, pen width
      if (i > 0) {
        const auto& p = outlines[i - 1]->args;
        EXPECT_GT(a[0], p[0] + p[2]) << i;  // strictly right of the previous bar
      }
      expectFilled += a[2] > 2 && a[3] > 2;
      EXPECT_EQ(1.0, a[5]);
    }
    for (const auto* f : Calls(rc, "gp.FillRectangle")) {
      EXPECT_GT(f->args[2], 2);
      EXPECT_GT(f->args[3], 2);
      ++filled;
    }
    EXPECT_EQ(expectFilled, filled);
    EXPECT_GT(filled, 10);
    EXPECT_LT(filled, 80);  // some bars are too flat to fill
  }
}

TEST(OscFrameDraw, MissingValuesBreakTheLinesAndTheReplayCursorEndsThem) {
  Rig g(OscRow_MACD());
  std::vector<double> closes = Wave(30);
  closes[12] = 0;  // takes no part: every value of the bar missing
  g.Closes(closes);
  g.Recalc();
  {
    plat::RecordingCanvas rc(1000, 1000);
    plat::Graphics gr(rc);
    g.s->DoDraw(&rc, gr);
    const auto runs = Calls(rc, "gp.DrawLines");
    ASSERT_EQ(4u, runs.size());  // two runs of the MACD line, two of the signal
    const std::size_t points[] = {12, 17, 12, 17};
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(3 + 2 * points[i], runs[i]->args.size()) << i;
    EXPECT_DOUBLE_EQ(g.At(29)->v[kMacdSmoothed], g.Label()->Cached(0));  // smoothing on: the drawn line
    EXPECT_DOUBLE_EQ(g.At(29)->v[kMacdSignal], g.Label()->Cached(1));
    EXPECT_DOUBLE_EQ(g.At(29)->v[kMacdLine] - g.At(29)->v[kMacdSignal], g.Label()->Cached(2));
  }
  // With the replay limit on, nothing after the cursor is drawn or cached.
  g.s->SetReplayCursor(1, g.At(20)->date);
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  g.s->DoDraw(&rc, gr);
  const int lastX = g.axes.Axis2devX(g.At(20)->date) + static_cast<int>(g.s->BarCenterOS());
  for (const auto* c : Calls(rc, "gp.DrawLines"))
    for (std::size_t i = 3; i < c->args.size(); i += 2) EXPECT_LE(c->args[i], lastX);
  for (const auto* c : Calls(rc, "gp.DrawRectangle")) EXPECT_LE(c->args[0], g.axes.Axis2devX(g.At(20)->date) + 1);
  EXPECT_EQ(21u, Calls(rc, "gp.DrawRectangle").size() + 1);  // bar 12 has no histogram
  EXPECT_DOUBLE_EQ(g.At(20)->v[kMacdSmoothed], g.Label()->Cached(0));
  // Without smoothing the line drawn, and cached, is the MACD itself.
  OscCoreOf(g.s)->SetSmoothing(0);
  g.Recalc();
  plat::RecordingCanvas rc2(1000, 1000);
  plat::Graphics gr2(rc2);
  g.s->DoDraw(&rc2, gr2);
  EXPECT_DOUBLE_EQ(g.At(20)->v[kMacdLine], g.Label()->Cached(0));
  EXPECT_EQ(M, g.At(20)->v[kMacdSmoothed]);
}

TEST(OscFrameDraw, LegendBoxFitsItsLinesInBothModes) {
  Rig g(OscRow_MACD());
  g.Closes({10, 11, 12, 0, 13, 12});
  g.Recalc();
  plat::RecordingCanvas probe(1000, 1000);
  plat::Graphics gr(probe);
  g.s->DoDraw(&probe, gr);  // places the items
  struct Case {
    int x;  // cursor over this item
    int mode;
    std::vector<std::wstring> want;
  };
  const double a = g.At(4)->v[kMacdLine], s = g.At(4)->v[kMacdSignal];
  const Case cases[] = {
      {3, 1, {L"MACD", L"M:", L"S:", L"H:", L"BoS:", L"BoSage:"}},
      {3, 11,
       {L"DSeriesMACD", L"GetValue_d('MACD',5,0)=null", L"GetValue_d('MACDsignal',5,0)=null",
        L"GetValue_d('MACDiff',5,0)=null", L"GetValue_i('BoS',5,0)=null", L"GetValue_i('BoSage',5,0)=null"}},
      {4, 1,
       {L"MACD", plat::wformat(L"M: %.2f", a), plat::wformat(L"S: %f", s), plat::wformat(L"H: %.2f", a - s),
        plat::wformat(L"BoS: %i", g.At(4)->BoS), plat::wformat(L"BoSage: %i", g.At(4)->BoSage)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x * 100 + c.mode);
    plat::RecordingCanvas rc(1000, 1000);
    g.s->DoDrawLegend(&rc, CPoint(g.At(static_cast<std::size_t>(c.x))->xDevice, 500), nullptr, c.mode);
    std::vector<std::wstring> texts;
    int widest = 0;
    for (const auto* t : Calls(rc, "TextOut")) {
      texts.push_back(t->text);
      const RECT r = CDC_GetStringRect(&rc, t->text);
      widest = std::max(widest, static_cast<int>(r.right - r.left));
    }
    ASSERT_EQ(c.want.size() + 1, texts.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(c.want[i], texts[i]);
    EXPECT_EQ(0u, texts.back().find(L"Dte=")) << texts.back();
    const auto boxes = Calls(rc, "Rectangle");
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(widest + 6, boxes[0]->args[2] - boxes[0]->args[0]);
  }
}

TEST(OscFrameDraw, CaptionPiecesCarryTheRowsFormatsAndColours) {
  Rig g(OscRow_PPO());
  g.Closes(Wave(20));
  g.Recalc();
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  g.s->DoDraw(&rc, gr);
  const auto pieces = g.Label()->CaptionPieces();
  ASSERT_EQ(3u, pieces.size());
  EXPECT_EQ(plat::wformat(L"PPO (12,26,9) %.3f,", g.Label()->Cached(0)), pieces[0].text);
  EXPECT_EQ(plat::wformat(L"%.3f,", g.Label()->Cached(1)), pieces[1].text);
  EXPECT_EQ(plat::wformat(L"%.3f ", g.Label()->Cached(2)), pieces[2].text);
  EXPECT_EQ(g.Label()->GetLabelFont().textColor, pieces[0].colour);
  EXPECT_EQ(OscRGB(255, 0, 0), pieces[1].colour);  // the signal pen's colour
  EXPECT_EQ(OscRGB(0, 0, 0), pieces[2].colour);    // "HistogramColor", declared black
  // drawn: the pure red piece is darkened in its hue until it reads on white; black stays black
  g.Label()->ObjectEoD(1);
  plat::RecordingCanvas caption(1000, 1000);
  plat::Graphics cgr(caption);
  g.Label()->DoDraw(&caption, cgr);
  int drawn = 0;
  for (const plat::CanvasCall* c : Calls(caption, "gp.DrawString")) {
    const COLORREF colour = plat::ARGB2COLORREF(static_cast<plat::ARGB>(c->args[2]));
    if (c->text == pieces[1].text) {
      ++drawn;
      EXPECT_GE(plat::ContrastRatio(colour, RGB(255, 255, 255)), 4.5);
      EXPECT_EQ(0, GetGValue(colour) + GetBValue(colour));
      EXPECT_GT(GetRValue(colour), 150);
    }
    if (c->text == pieces[2].text) { EXPECT_EQ(RGB(0, 0, 0), colour); }
  }
  EXPECT_EQ(1, drawn);
}

namespace {
// A row with a level filled above it and a fill to zero, only for this probe.
const OscRow& LevelsRow() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"TestLevels";
    r.seriesNode = L"DSeriesTestLevels";
    r.columns = 1;
    r.params = {{.key = L"OBought", .holder = OscHolder::kDouble, .def = 20, .isPeriod = false}};
    r.styles = {{.key = L"PenLine", .pen = OscPen(0, 1, 0)},
                {.key = L"BrushOBought", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(0, 0, 255), 0, 40, 1)},
                {.key = L"BrushZero", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(0, 255, 0), 0, 40, 1)}};
    r.values = {{.name = L"Line", .a = 0}};
    // The line is the close less 30: it runs from -20 to 30 and back.
    r.compute = [](const osc::Bars& b, const OscParamValues&, OscColumns& out) {
      out[0].resize(b.size());
      for (std::size_t i = 0; i < b.size(); ++i) out[0][i] = osc::Counted(b.Close(i)) ? b.Close(i) - 30 : osc::kMissing;
    };
    r.fills = {{.column = 0, .brush = 2}};
    r.levels = {{.param = 0, .pen = 0, .fillBrush = 1, .fillColumn = 0, .fillSide = 1}};
    r.lines = {{.column = 0, .style = 0, .cached = 0}};
    return r;
  }();
  return row;
}
}  // namespace

TEST(OscFrameDraw, LevelFillsStopAtTheLevelAndZeroFillsStopAtZero) {
  Rig g(LevelsRow());
  g.Closes({10, 40, 60, 55, 0, 45, 20});
  g.Recalc();
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  g.s->DoDraw(&rc, gr);
  const int yLevel = g.axes.Axis2devY(20), yZero = g.axes.Axis2devY(0);
  std::vector<const plat::CanvasCall*> above, zero;
  for (const auto* c : Calls(rc, "gp.FillPolygon")) {
    const auto argb = static_cast<std::uint32_t>(c->args[0]);  // blue: the level's brush, green: zero's
    ((argb & 0xFF) == 0xFF ? above : zero).push_back(c);
  }
  // The level: segments 1-2 (20 -> 30, crossing 20 at once), 2-3 and the part of 5-6 above 20;
  // every point on the level's row or above it (smaller y).
  ASSERT_FALSE(above.empty());
  for (const auto* c : above)
    for (std::size_t i = 2; i < c->args.size(); i += 2) EXPECT_LE(c->args[i], yLevel) << i;
  // The bar without a value leaves a gap: no polygon spans bars 3 to 5.
  const int x3 = g.axes.Axis2devX(g.At(3)->date), x5 = g.axes.Axis2devX(g.At(5)->date);
  for (const auto* c : Calls(rc, "gp.FillPolygon")) {
    bool left = false, right = false;
    for (std::size_t i = 1; i < c->args.size(); i += 2) {
      left |= c->args[i] < x3 + 4;
      right |= c->args[i] > x5;
    }
    EXPECT_FALSE(left && right);
  }
  // Zero fills: each polygon closes on the zero row.
  ASSERT_FALSE(zero.empty());
  for (const auto* c : zero) {
    bool onZero = false;
    for (std::size_t i = 2; i < c->args.size(); i += 2) onZero |= c->args[i] == yZero;
    EXPECT_TRUE(onZero);
  }
  // The level line spans the visible range.
  bool levelLine = false;
  for (const auto* c : Calls(rc, "gp.DrawLines"))
    levelLine |= c->args.size() == 7 && c->args[4] == yLevel && c->args[6] == yLevel &&
                 c->args[3] == g.axes.Axis2devX(kDay) && c->args[5] == g.axes.Axis2devX(kDay + 100);
  EXPECT_TRUE(levelLine);
}
