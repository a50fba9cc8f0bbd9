// The overlay rows on the indicator frame, off screen: band corners and brushes, the cloud's
// shifted dates and its brush by sign, x placement per line, aliased GDI lines clipped to the
// plot, the replay cursor; Chandelier's two labels on one node; legend order, clamps and pastes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "charts/model/graphdrawcolor.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"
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

// Closes around 20 that rise and fall, so that bands have width and the cloud changes side.
void Wave(Rig& g, int n, double start = 0) {
  for (int i = 0; i < n; ++i) {
    const double c = 20 + 8 * std::sin((i + start) * 0.3);
    g.Ohlc(kDay + i, L'D', c, c + 1.5, c - 1.5, c);
  }
}

struct Drawn {
  plat::RecordingCanvas rc{1000, 1000};
  explicit Drawn(Rig& g) {
    plat::Graphics gr(rc);
    g.s->DoDraw(&rc, gr);
  }
};

plat::ARGB BrushArgb(GraphLabelOsc& l, int style) { return LOGBRUSHcrx2ARGB(l.Brush(style)); }

}  // namespace

TEST(OverlayFrame, LegendOrderTagsAndOverlayAnswer) {
  const struct {
    const OscRow& row;
    std::vector<std::pair<const wchar_t*, int>> labels;
  } cases[] = {
      {OscRow_BB(), {{L"BB", 20001}}},
      {OscRow_Chandelier(), {{L"Chandelier-Short", 20011}, {L"Chandelier-Long", 20012}}},
      {OscRow_Donchian(), {{L"Donchian", 29100}}},
      {OscRow_Ichimoku(), {{L"Ichimoku", 24025}}},
      {OscRow_Keltner(), {{L"Keltner", 24040}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::to_utf8(c.row.shortName));
    Rig g(c.row);
    Wave(g, 30);
    g.Recalc();
    for (const auto& [tag, order] : c.labels) {
      auto* l = dynamic_cast<GraphLabelOsc*>(g.s->SelectLabel(tag, 0));
      ASSERT_NE(nullptr, l) << plat::to_utf8(tag);
      EXPECT_EQ(order, l->GetOrder());
      EXPECT_EQ(1, l->IsOverlay());  // the series itself is not marked here
    }
  }
}

TEST(OverlayFrame, BandsLinesAndPlacementOnTheRecordingCanvas) {
  // Bollinger: one quad per pair of bars with both bands, corners previous-upper, upper, lower,
  // previous-lower, in the fill brush; a bar without values breaks the band.
  {
    Rig g(OscRow_BB());
    Wave(g, 12);
    g.Ohlc(kDay + 12, L'D', 0, 0, 0, 0);  // close 0: no values
    for (int i = 13; i < 16; ++i) g.Ohlc(kDay + i, L'D', 20, 21, 19, 20 + i % 2);
    g.Recalc();
    Drawn d(g);
    const auto quads = Calls(d.rc, "gp.FillPolygon");
    ASSERT_EQ(11u + 2u, quads.size());
    const int half = static_cast<int>(g.s->BarCenterOS());
    const OscItem* a = g.At(3);
    const OscItem* b = g.At(4);
    const auto& q = quads[3]->args;  // colour, then four corners
    ASSERT_EQ(9u, q.size());
    EXPECT_EQ(BrushArgb(*g.Label(), 0), static_cast<plat::ARGB>(q[0]));
    const double want[] = {double(g.axes.Axis2devX(a->date) + half), double(g.axes.Axis2devY(a->v[kBBUpper])),
                           double(g.axes.Axis2devX(b->date) + half), double(g.axes.Axis2devY(b->v[kBBUpper])),
                           double(g.axes.Axis2devX(b->date) + half), double(g.axes.Axis2devY(b->v[kBBLower])),
                           double(g.axes.Axis2devX(a->date) + half), double(g.axes.Axis2devY(a->v[kBBLower]))};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(want[i], q[static_cast<std::size_t>(i + 1)]) << i;
    // The caption's values are those of the last bar drawn.
    EXPECT_DOUBLE_EQ(g.At(15)->v[kBBLower], g.Label()->Cached(2));
    // A switched-off brush fills nothing; the lines stay.
    LOGBRUSHcrx off = g.Label()->Brush(0);
    off.enabled = 0;
    g.Label()->Holders().StyleItem(0).SetData(QevmsgData(&off, sizeof off, 32));
    Drawn d2(g);
    EXPECT_TRUE(Calls(d2.rc, "gp.FillPolygon").empty());
    EXPECT_EQ(6u, Calls(d2.rc, "gp.DrawLines").size());  // three lines, each in two runs
  }
  // Keltner and Chandelier: GDI lines at their own x offsets, clipped to the plot.
  {
    Rig g(OscRow_Keltner());
    Wave(g, 30);
    g.Recalc();
    g.Label()->SetParam(0, 5);
    g.Recalc();
    Drawn d(g);
    const auto segs = Calls(d.rc, "LineTo");
    ASSERT_EQ(2u * (30 - 5), segs.size());  // two lines of 26 points
    const int half = static_cast<int>(g.s->BarCenterOS());
    EXPECT_EQ(double(g.axes.Axis2devX(g.At(5)->date) + half), segs[0]->args[2]);  // upper: half the pitch
    EXPECT_EQ(double(g.axes.Axis2devX(g.At(5)->date)), segs[25]->args[2]);        // lower: the date itself
    EXPECT_TRUE(Calls(d.rc, "gp.DrawLines").empty());
  }
  {
    Rig g(OscRow_Chandelier());
    g.s->SetDrawStyle(3);
    Wave(g, 10);
    g.Recalc();
    Drawn d(g);
    const auto segs = Calls(d.rc, "LineTo");
    ASSERT_EQ(18u, segs.size());
    const double x1 = g.axes.Axis2devX(g.At(1)->date);
    EXPECT_EQ(x1 + g.s->BarSize(), segs[0]->args[2]);       // short: the bar width
    EXPECT_EQ(x1 + g.s->BarCenterOS(), segs[9]->args[2]);   // long: half the pitch
    EXPECT_EQ(double(RGB(255, 0, 0)), segs[0]->args[4]);
    EXPECT_EQ(double(RGB(0, 0, 255)), segs[9]->args[4]);
    // Only the long line drawn: no short segments.
    g.s->SetDrawStyle(1);
    Drawn d1(g);
    EXPECT_EQ(9u, Calls(d1.rc, "LineTo").size());
  }
}

TEST(OverlayFrame, GdiLinesHaveNoAntialiasedPixelsAndStayInThePlot) {
  Rig g(OscRow_Chandelier());
  g.s->SetDrawStyle(3);
  Wave(g, 60);
  g.Recalc();
  // The form's plot: its rectangle less the frame (no axes here).
  g.form->SetRecalcMask(0x900, 0);
  g.form->RecalcLayout_FormSync();
  const CRect plot = g.form->GetClientRectGraphIS();
  ASSERT_GT(plot.Width(), 500);
  plat::ImageCanvas img(400, 1000);
  plat::Graphics gr(img);
  g.s->DoDraw(&img, gr);
  int blue = 0, red = 0;
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 400; ++x) {
      const COLORREF p = img.pixel(x, y);
      blue += p == RGB(0, 0, 255);
      red += p == RGB(255, 0, 0);
      ASSERT_TRUE(p == RGB(255, 255, 255) || p == RGB(0, 0, 255) || p == RGB(255, 0, 0)) << x << "," << y;
      if (x < plot.left || x >= plot.right || y < plot.top || y >= plot.bottom) { ASSERT_EQ(RGB(255, 255, 255), p) << x << "," << y; }
    }
  EXPECT_GT(blue, 100);
  EXPECT_GT(red, 100);
}

TEST(OverlayFrame, CloudShiftsByTheCalendarTakesItsBrushBySignAndStopsAtTheReplayCursor) {
  // A Friday's cloud point lies 36 days later; weekly bars move 26 weeks; months keep the day
  // where the month has it.
  const double friday = kDay + 4;
  EXPECT_EQ(friday + 36, IchimokuCloudDate(friday, 5));
  EXPECT_EQ(friday + 182, IchimokuCloudDate(friday, 4));
  EXPECT_EQ(45322.0 + 790, IchimokuCloudDate(45322.0, 3));  // 31 Jan 2024 -> 31 Mar 2026
  EXPECT_EQ(45351.0 + 9496, IchimokuCloudDate(45351.0, 1));  // 29 Feb 2024 -> 28 Feb 2050

  Rig g(OscRow_Ichimoku());
  Wave(g, 40);
  GraphLabelOsc& l = *[&] {
    g.Recalc();
    return g.Label();
  }();
  l.SetParam(0, 2), l.SetParam(1, 3), l.SetParam(3, 5);
  g.Recalc();
  Drawn d(g);
  const auto quads = Calls(d.rc, "gp.FillPolygon");
  ASSERT_FALSE(quads.empty());
  const int half = static_cast<int>(g.s->BarCenterOS());
  const plat::ARGB aob = (BrushArgb(l, 5) & 0xFFFFFFu) | 0x20000000u, boa = (BrushArgb(l, 6) & 0xFFFFFFu) | 0x20000000u;
  int seenA = 0, seenB = 0;
  for (const auto* q : quads) {
    // The quad's right edge is this bar's point: find the bar by its shifted x.
    const int x = static_cast<int>(q->args[3]);
    const OscItem* bar = nullptr;
    for (std::size_t i = 0; i < 40; ++i)
      if (g.axes.Axis2devX(IchimokuCloudDate(g.At(i)->date, 5)) + half == x) bar = g.At(i);
    ASSERT_NE(nullptr, bar) << x;
    const bool aAbove = bar->v[kIcSenkouA] > bar->v[kIcSenkouB];
    EXPECT_EQ(aAbove ? aob : boa, static_cast<plat::ARGB>(q->args[0]));
    (aAbove ? seenA : seenB)++;
  }
  EXPECT_GT(seenA, 0);
  EXPECT_GT(seenB, 0);
  // With the replay cursor on bar 20, the cloud ends at bar 20's cloud date and no line passes it.
  g.s->SetReplayCursor(1, g.At(20)->date);
  Drawn r(g);
  const double cloudEnd = g.axes.Axis2devX(IchimokuCloudDate(g.At(20)->date, 5)) + half;
  const double lineEnd = g.axes.Axis2devX(g.At(20)->date) + half;
  double rightmost = 0;
  for (const auto* q : Calls(r.rc, "gp.FillPolygon"))
    for (std::size_t i = 1; i < q->args.size(); i += 2) rightmost = std::max(rightmost, q->args[i]);
  EXPECT_EQ(cloudEnd, rightmost);
  const auto runs = Calls(r.rc, "gp.DrawLines");
  ASSERT_EQ(5u, runs.size());
  for (std::size_t k = 2; k < runs.size(); ++k)  // Tenkan, Kijun, Chikou at their own dates
    for (std::size_t i = 3; i < runs[k]->args.size(); i += 2) EXPECT_LE(runs[k]->args[i], lineEnd);
}

TEST(OverlayFrame, ChandelierLabelsShareOneNodeAndKeepTheirOwnMenuItem) {
  Rig g(OscRow_Chandelier());
  g.s->SetCalcType(3);
  g.s->SetDrawStyle(3);
  Wave(g, 30);
  g.Recalc();
  auto* shortLabel = dynamic_cast<GraphLabelOsc*>(g.s->SelectLabel(L"Chandelier-Short", 0));
  auto* longLabel = dynamic_cast<GraphLabelOsc*>(g.s->SelectLabel(L"Chandelier-Long", 0));
  ASSERT_NE(nullptr, shortLabel);
  ASSERT_NE(nullptr, longLabel);
  EXPECT_TRUE(shortLabel->r_GridProps().IsSame(longLabel->r_GridProps()));
  EXPECT_STREQ(L"Chandelier", shortLabel->r_GridProps().c_name());
  // An edit through one label is what the other reads.
  const int before = longLabel->ParamInt(1);
  EXPECT_EQ(1, shortLabel->UpdateGridProps(Marked(OscRow_Chandelier(), L"PeriodsLong", I32(150)), 0));
  EXPECT_EQ(99, longLabel->ParamInt(1));
  EXPECT_NE(before, longLabel->ParamInt(1));
  auto commands = [](const GraphLabelOsc& l) {
    std::vector<UINT> out;
    for (const LabelMenuItem& m : l.MenuItems()) out.push_back(m.command);
    return out;
  };
  EXPECT_EQ((std::vector<UINT>{32944, 0, 33182, 33183, 0, 33100}), commands(*shortLabel));
  EXPECT_EQ((std::vector<UINT>{32945, 0, 33182, 33183, 0, 33100}), commands(*longLabel));
  EXPECT_NE(std::wstring::npos, shortLabel->CaptionText().find(L",short) "));
  EXPECT_NE(std::wstring::npos, longLabel->CaptionText().find(L",long) "));

  // Only the long line on: the short exit stays missing, the legend shows "SHORT:", and "Short"
  // is answered by the base.
  g.s->SetCalcType(1);
  g.s->SetDrawStyle(1);
  g.Recalc();
  EXPECT_FALSE(shortLabel->IsObjectEoD());
  EXPECT_TRUE(longLabel->IsObjectEoD());
  auto* series = static_cast<GraphDSeriesOsc*>(g.s);
  const auto lines = series->LegendLines(g.At(29), 1, 0);
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(L"SHORT:", lines[1]);
  EXPECT_EQ(plat::wformat(L"LONG: %.2f", g.At(29)->v[kChLong]), lines[2]);
  g.s->PYCB_FastForward(PU_DAILY);
  g.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(M, g.s->GetValue_d(L"Short", 5, 0));
  EXPECT_DOUBLE_EQ(g.At(29)->v[kChLong], g.s->GetValue_d(L"long", 5, 0));
  EXPECT_DOUBLE_EQ(3.0, g.s->GetParam_d(L"LONGmultATR"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string::npos, out.find("DSeriesChandelier.GetValue_d('Short'")) << out;
  EXPECT_NE(std::string::npos, out.find("DSeriesChandelier.GetValue_d('long','Day',0)=")) << out;
  EXPECT_NE(std::string::npos, out.find("DSeriesChandelier.GetParam_d('LONGmultATR')=3.00")) << out;
}

TEST(OverlayFrame, EditsClampAndStoredValuesTheKernelCannotTakeAreBroughtIntoRange) {
  const struct {
    const OscRow& row;
    const wchar_t* key;
    double entered, stored;
  } edits[] = {
      {OscRow_Ichimoku(), L"PeriodsTenkan", 1, 2},   {OscRow_Ichimoku(), L"PeriodsTenkan", 40, 30},
      {OscRow_Ichimoku(), L"PeriodsSenkou", 200, 104}, {OscRow_Donchian(), L"PeriodsPC", 3, 5},
      {OscRow_Donchian(), L"PeriodsPC", 80, 50},     {OscRow_Keltner(), L"PeriodsEMA", 2, 5},
      {OscRow_Keltner(), L"OffsetsATR", 0.1, 0.5},   {OscRow_Chandelier(), L"PeriodsLong", 0, 1},
      {OscRow_Chandelier(), L"PeriodsShort", 150, 99}, {OscRow_BB(), L"SMAperiods", 500, 500},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(plat::to_utf8(e.key) + " " + std::to_string(e.entered));
    Rig g(e.row);
    Wave(g, 10);
    g.Recalc();
    const int i = e.row.ParamIndex(e.key);
    ASSERT_GE(i, 0);
    const bool dbl = e.row.params[static_cast<std::size_t>(i)].holder == OscHolder::kDouble;
    EXPECT_EQ(1, g.Label()->UpdateGridProps(
                     Marked(e.row, e.key, dbl ? F64(e.entered) : I32(static_cast<std::int32_t>(e.entered))), 0));
    EXPECT_EQ(e.stored, g.Label()->Param(i));
  }
  // Stored trees: a window below 1 becomes the nearest value of its edit range (1 without one);
  // an old "PenBands" of the Ichimoku label is its Chikou pen.
  const struct {
    const OscRow& row;
    const wchar_t* key;
    double stored, loaded;
  } loads[] = {{OscRow_BB(), L"SMAperiods", 0, 1},
               {OscRow_Ichimoku(), L"PeriodsKijun", -4, 10},
               {OscRow_Keltner(), L"PeriodsATR", 0, 5},
               {OscRow_Chandelier(), L"PeriodsShort", 0, 1}};
  for (const auto& l : loads) {
    SCOPED_TRACE(plat::to_utf8(l.key));
    QevmsgField chart(L"Chart");
    QevmsgField label = chart.DeclareItem(l.row.seriesNode, QevmsgData(L"", hvx::kWText2))
                            .DeclareItem(l.row.shortName, QevmsgData(L"", hvx::kWText2));
    label.DeclareItem(l.key, I32(static_cast<std::int32_t>(l.stored)));
    if (&l.row == &OscRow_Ichimoku()) {
      const LOGPEN pen = OscPen(0, 3, RGB(1, 2, 3));
      label.DeclareItem(L"PenBands", QevmsgData(&pen, sizeof pen, 32));
    }
    Rig g(l.row, chart);
    Wave(g, 10);
    g.Recalc();
    EXPECT_EQ(l.loaded, g.Label()->Param(l.row.ParamIndex(l.key)));
    if (&l.row == &OscRow_Ichimoku()) {
      EXPECT_EQ(RGB(1, 2, 3), g.Label()->Pen(l.row.StyleIndex(L"PenChikou")).lopnColor);
      EXPECT_FALSE(g.Label()->r_GridProps().Exists(L"PenBands"));
    }
  }
}

TEST(OverlayFrame, PasteTakesParametersOnlyWithTheFlagAndIgnoresOtherLabels) {
  const struct {
    const OscRow& row;
    const wchar_t* param;
    const wchar_t* pen;
  } cases[] = {{OscRow_BB(), L"SMAperiods", L"PenBands"},
               {OscRow_Chandelier(), L"PeriodsLong", L"PenLong"},
               {OscRow_Donchian(), L"PeriodsPC", L"PenBandPC"},
               {OscRow_Ichimoku(), L"PeriodsKijun", L"PenKijun"},
               {OscRow_Keltner(), L"PeriodsEMA", L"PenChannels"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::to_utf8(c.row.shortName));
    Rig g(c.row);
    Wave(g, 10);
    g.Recalc();
    GraphLabelOsc& l = *g.Label();
    const int pi = c.row.ParamIndex(c.param), si = c.row.StyleIndex(c.pen);
    const double before = l.Param(pi);
    auto tree = [&](const wchar_t* text) {
      QevmsgField t(L"GraphLabel", QevmsgData(text, hvx::kWText2));
      t.DeclareItem(c.param, I32(12));
      const LOGPEN pen = OscPen(0, 2, RGB(9, 8, 7));
      t.DeclareItem(c.pen, QevmsgData(&pen, sizeof pen, 32));
      return t;
    };
    testing::internal::CaptureStdout();
    QevmsgField foreign = tree(c.row.shortName == std::wstring(L"BB") ? L"Keltner" : L"BB");
    l.PasteGridProps(foreign, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("not a")) << out;
    EXPECT_EQ(before, l.Param(pi));
    EXPECT_NE(RGB(9, 8, 7), l.Pen(si).lopnColor);
    QevmsgField own = tree(c.row.shortName);
    l.PasteGridProps(own, 0);  // the chart's Paste: cosmetics only
    EXPECT_EQ(before, l.Param(pi));
    EXPECT_EQ(RGB(9, 8, 7), l.Pen(si).lopnColor);
    l.PasteGridProps(own, 1);
    EXPECT_EQ(12.0, l.Param(pi));
  }
}

TEST(OverlayFrame, WeeklyBarsLeaveDailyValuesBitIdentical) {
  for (const OscRow* row : {&OscRow_BB(), &OscRow_Chandelier(), &OscRow_Donchian(), &OscRow_Ichimoku(),
                            &OscRow_Keltner()}) {
    SCOPED_TRACE(plat::to_utf8(row->shortName));
    Rig daily(*row), mixed(*row);
    for (int i = 0; i < 80; ++i) {
      const double c = 20 + 8 * std::sin(i * 0.3) + (i % 7 == 3 ? 2.5 : 0);
      if (i % 5 == 0) mixed.Ohlc(kDay + i, L'W', c, c + 4, c - 4, c + 1);  // a coarser bar first
      daily.Ohlc(kDay + i, L'D', c, c + 1.5, c - 1.5, c);
      mixed.Ohlc(kDay + i, L'D', c, c + 1.5, c - 1.5, c);
    }
    daily.Recalc();
    mixed.Recalc();
    const auto& a = daily.Unit(PU_DAILY);
    const auto& b = mixed.Unit(PU_DAILY);
    ASSERT_EQ(80u, a.size());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(16u, mixed.Unit(PU_WEEKLY).size());
    for (std::size_t i = 0; i < a.size(); ++i)
      for (int c = 0; c < row->columns; ++c)
        ASSERT_EQ(0, std::memcmp(&a[i]->v[c], &b[i]->v[c], sizeof(double))) << i << " column " << c;
  }
}

TEST(OverlayFrame, FurtherHolderKindsDeclareLoadEditAndPaste) {
  // A test row (not registered): Donchian with a word, a switch, a short text and a font.
  static const OscRow row = [] {
    OscRow r = OscRow_Donchian();
    r.shortName = L"TestHolders";
    r.seriesNode = L"DSeriesTestHolders";
    r.dropNodes.clear();
    r.params.push_back({.key = L"Flags", .holder = OscHolder::kDWord, .def = 7, .isPeriod = false});
    r.params.push_back({.key = L"Shown", .holder = OscHolder::kBool, .def = 1, .isPeriod = false});
    LOGFONTcrx font{};
    font.textColor = RGB(1, 2, 3);
    r.styles.push_back({.key = L"Caption", .kind = OscStyleKind::kText, .text = L"abc"});
    r.styles.push_back({.key = L"Font", .kind = OscStyleKind::kFont, .font = font});
    return r;
  }();
  QevmsgField chart(L"Chart");
  QevmsgField stored = chart.DeclareItem(row.seriesNode, QevmsgData(L"", hvx::kWText2))
                           .DeclareItem(row.shortName, QevmsgData(L"", hvx::kWText2));
  const std::uint32_t nine = 9;
  stored.DeclareItem(L"Flags", QevmsgData(&nine, sizeof nine, hvx::kUInt32));
  Rig g(row, chart);
  Wave(g, 5);
  g.Recalc();
  GraphLabelOsc& l = *g.Label();
  const int flags = row.ParamIndex(L"Flags"), shown = row.ParamIndex(L"Shown");
  const int caption = row.StyleIndex(L"Caption"), font = row.StyleIndex(L"Font");
  EXPECT_EQ(9.0, l.Param(flags));  // the stored value wins
  EXPECT_EQ(1.0, l.Param(shown));
  EXPECT_EQ(L"abc", l.Holders().Text(caption));
  EXPECT_EQ(RGB(1, 2, 3), l.Holders().Font(font).textColor);
  EXPECT_EQ(RGB(1, 2, 3), l.Colour(font));
  const std::int32_t off = 0;
  EXPECT_EQ(1, l.UpdateGridProps(Marked(row, L"Shown", QevmsgData(&off, sizeof off, hvx::kBool)), 0));
  EXPECT_EQ(0.0, l.Param(shown));
  EXPECT_EQ(1, l.UpdateGridProps(Marked(row, L"Caption", QevmsgData(L"xyz", 26)), 0));
  EXPECT_EQ(L"xyz", l.Holders().Text(caption));
  QevmsgField paste(L"GraphLabel", QevmsgData(L"TestHolders", hvx::kWText2));
  LOGFONTcrx pasted{};
  pasted.textColor = RGB(7, 8, 9);
  paste.DeclareItem(L"Font", QevmsgData(&pasted, sizeof pasted, 32));
  paste.DeclareItem(L"Flags", QevmsgData(&nine, sizeof nine, hvx::kUInt32));
  l.SetParam(flags, 4);
  l.PasteGridProps(paste, 0);
  EXPECT_EQ(RGB(7, 8, 9), l.Holders().Font(font).textColor);
  EXPECT_EQ(4.0, l.Param(flags));  // a parameter: only with the flag
}

// ---- the adaptive and trend overlays ----------------------------------------------------------------

namespace {

const OscRow& TdA() { return OscRow_TDMA(L"TDMAI-A"); }

// Prices that rise for 8 bars and fall for 8 (15 % legs around 20), so that every overlay turns.
void Swings(Rig& g, int n) {
  for (int i = 0; i < n; ++i) {
    const int k = i % 16;
    const double c = 20 + (k < 8 ? k : 16 - k) * 0.5;
    g.Ohlc(kDay + i, L'D', c, c + 0.4, c - 0.4, c);
  }
}

}  // namespace

TEST(OverlayFrame, AdaptiveOverlaysTagsLabelsAndOrder) {
  const struct {
    const OscRow& row;
    const wchar_t* seriesTag;
    const wchar_t* label;
    int order;
  } cases[] = {
      {OscRow_KAMA(), L"Kaufman", L"KAMA", 24030},       {OscRow_MAMA(), L"EhlersMAMA", L"MAMA", 24050},
      {OscRow_SAR(), L"SAR", L"SAR", 24070},             {TdA(), L"TDMAI-A", L"TDMAI-A", 29152},
      {OscRow_TDMA(L"TDMAI-B"), L"TDMAI-B", L"TDMAI-B", 29153}, {OscRow_TDMA(L"TDMAI-C"), L"TDMAI-C", L"TDMAI-C", 29154},
      {OscRow_ZigZag(), L"ZigZag", L"ZigZag", 29170},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::to_utf8(c.label));
    Rig g(c.row);
    Swings(g, 40);
    g.Recalc();
    EXPECT_EQ(std::wstring(c.seriesTag), g.s->GetTag());
    EXPECT_EQ(g.s, g.form->SelectDSeries(c.seriesTag));
    auto* l = dynamic_cast<GraphLabelOsc*>(g.s->SelectLabel(c.label, 0));
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(c.order, l->GetOrder());
    EXPECT_EQ(1, l->IsOverlay());
  }
  // The static factory finds the form's "Kaufman" series rather than making a second one.
  Rig g(OscRow_KAMA());
  QevmsgField parent(L"P");
  EXPECT_EQ(g.s, GraphDSeriesKAMA::OverlayFactory(g.form, parent, g.form, L"Period", L"KAMA"));
}

TEST(OverlayFrame, KamaCaptionAndScriptKeys) {
  Rig g(OscRow_KAMA());
  g.Closes({10, 11, 10, 11, 12});
  g.Recalc();
  Drawn d(g);
  EXPECT_EQ(1u, Calls(d.rc, "gp.DrawLines").size());
  const double last = g.At(4)->v[kKamaValue];
  EXPECT_EQ(plat::wformat(L"KAMA%c (10,2,30) %.3f ", static_cast<int>(g.Label()->MakeEAsummary()), last),
            g.Label()->CaptionText());
  const auto* first = static_cast<const OscItem*>(g.s->CA_SelectDSet(PU_DAILY, 0));
  ASSERT_NE(nullptr, first);
  EXPECT_DOUBLE_EQ(first->v[kKamaValue], g.s->GetValue_d(L"kama", PU_DAILY, 0));
  EXPECT_EQ(2, g.s->GetParam_i(L"FASTperiods"));
}

TEST(OverlayFrame, MamaFillsByWhichLineIsOnTopAndRecordsOneSignalPerCrossing) {
  Rig g(OscRow_MAMA());
  Swings(g, 64);
  g.Recalc();
  const auto& items = g.Unit(PU_DAILY);
  // Buy and sell records alternate, one per change of the state, each at a bar that has it.
  const auto& buys = g.s->BuySignalList();
  const auto& sells = g.s->SellSignalList();
  ASSERT_FALSE(buys.empty());
  ASSERT_FALSE(sells.empty());
  EXPECT_LE(std::abs(static_cast<long>(buys.size()) - static_cast<long>(sells.size())), 1);
  std::size_t changes = 0;
  for (std::size_t i = 1; i < items.size(); ++i) changes += items[i]->BoS != items[i - 1]->BoS;
  EXPECT_EQ(buys.size() + sells.size(), changes);
  for (const auto& b : buys) {
    const OscItem* it = nullptr;
    for (OscItem* x : items)
      if (x->date == b.date2) it = x;
    ASSERT_NE(nullptr, it);
    EXPECT_EQ(1, it->BoS);
    EXPECT_EQ(0, it->BoSage);
    EXPECT_DOUBLE_EQ((b.valueA1 + b.valueA2) / 2.0, b.valueB1);
  }
  // Each quad is filled in the brush of the bar's own order: FAMA above MAMA short, else long.
  Drawn d(g);
  const auto quads = Calls(d.rc, "gp.FillPolygon");
  const int iLong = OscRow_MAMA().StyleIndex(L"BrushLong"), iShort = OscRow_MAMA().StyleIndex(L"BrushShort");
  const plat::ARGB longArgb = BrushArgb(*g.Label(), iLong), shortArgb = BrushArgb(*g.Label(), iShort);
  ASSERT_EQ(items.size() - 1, quads.size());
  for (std::size_t i = 1; i < items.size(); ++i) {
    const bool famaOnTop = items[i]->v[kMamaFama] > items[i]->v[kMamaValue];
    EXPECT_EQ(famaOnTop ? shortArgb : longArgb, static_cast<plat::ARGB>(quads[i - 1]->args[0])) << i;
  }
  // "BoS" answers from the lines where they differ, else the stored state.
  auto* at = static_cast<OscItem*>(g.s->CA_SelectDSet(PU_DAILY, 0));
  ASSERT_NE(nullptr, at);
  at->v[kMamaFama] = at->v[kMamaValue];
  at->BoS = -1;
  EXPECT_EQ(-1, g.s->GetValue_i(L"BoS", PU_DAILY, 0));
  at->BoS = 1;
  EXPECT_EQ(1, g.s->GetValue_i(L"BoS", PU_DAILY, 0));
  at->v[kMamaFama] = at->v[kMamaValue] + 1;
  EXPECT_EQ(-1, g.s->GetValue_i(L"bos", PU_DAILY, 0));
  at->v[kMamaFama] = at->v[kMamaValue] - 1;
  at->BoS = -1;
  EXPECT_EQ(1, g.s->GetValue_i(L"BoS", PU_DAILY, 0));
}

TEST(OverlayFrame, SarCirclesAtTheBarCentreUpToTheReplayCursor) {
  Rig g(OscRow_SAR());
  Swings(g, 40);
  g.Ohlc(kDay + 40, L'D', 0, M, M, 0);  // no range: no level, no circle
  g.Recalc();
  Drawn d(g);
  const auto circles = Calls(d.rc, "gp.DrawEllipse");
  ASSERT_EQ(40u, circles.size());
  const int half = static_cast<int>(g.s->BarCenterOS());
  const OscItem* it = g.At(17);
  const auto& a = circles[17]->args;
  EXPECT_EQ(g.axes.Axis2devX(it->date) + half - 2, a[0]);
  EXPECT_EQ(g.axes.Axis2devY(it->v[kSarLevel]) - 2, a[1]);
  EXPECT_EQ(4.0, a[2]);
  EXPECT_EQ(4.0, a[3]);
  EXPECT_DOUBLE_EQ(g.At(39)->v[kSarLevel], g.Label()->Cached(0));
  EXPECT_EQ(M, g.At(1)->value);  // the two starting bars carry a level but no base value
  EXPECT_EQ(g.At(2)->v[kSarLevel], g.At(2)->value);
  // The trend is left out of the calculation; a script's read computes it: the kernel's, bar by bar.
  std::vector<double> dates, opens, highs, lows, closes, volumes;
  for (const OscItem* it : g.Unit(PU_DAILY))
    dates.push_back(it->date), opens.push_back(it->open), highs.push_back(it->high), lows.push_back(it->low),
        closes.push_back(it->close), volumes.push_back(it->volume);
  const osc::SarOut want = osc::Sar({dates, opens, highs, lows, closes, volumes}, 0.02, 0.2);
  const std::vector<OscItem*>& unit = g.Unit(PU_DAILY);
  int read = 0;
  for (int k = 0; k < 50; ++k) {
    const auto at = std::find(unit.begin(), unit.end(), g.s->CA_SelectDSet(PU_DAILY, k));
    if (at == unit.end()) continue;
    ++read;
    EXPECT_EQ(static_cast<std::int32_t>(want.trend[static_cast<std::size_t>(at - unit.begin())]),
              g.s->GetValue_i(L"AoB", PU_DAILY, k))
        << k;
  }
  EXPECT_GT(read, 3);
  g.s->SetReplayCursor(1, kDay + 9);
  Drawn replay(g);
  EXPECT_EQ(10u, Calls(replay.rc, "gp.DrawEllipse").size());
  // SARv is the level's change against the next item, relative to this one.
  const double c = g.s->GetValue_d(L"SAR", PU_DAILY, 3), n = g.s->GetValue_d(L"SAR", PU_DAILY, 4);
  EXPECT_DOUBLE_EQ((c - n) / c, g.s->GetValue_d(L"SARv", PU_DAILY, 3));
  EXPECT_NE(GDSET_NOINT, g.s->GetValue_i(L"AoB", PU_DAILY, 3));
}

TEST(OverlayFrame, TdmaNodesLinesAtTheDateTypeTwoAndMenu) {
  QevmsgField chart(L"Chart");
  chart.DeclareItem(L"DSeriesTDMA", QevmsgData(L"old", hvx::kWText2));
  Rig g(TdA(), chart);
  // Twelve rising bars: the twelfth breaks out upwards; the next ones keep rising.
  for (int i = 0; i < 16; ++i) g.Ohlc(kDay + i, L'D', 20 + i * 0.1, 20.5 + i * 0.1, 19.5 + i * 0.1, 20 + i * 0.1);
  g.Recalc();
  EXPECT_FALSE(g.chart.Exists(L"DSeriesTDMA"));
  QevmsgField holder = g.chart.SelectObject(L"TDMA");
  ASSERT_TRUE(holder.IsField());
  QevmsgField node = holder.SelectObject(L"TDMAI-A");
  ASSERT_TRUE(node.IsField());
  EXPECT_EQ(4u, node.r_Desc().GetPermissions(4));
  EXPECT_TRUE(node.SelectObject(L"TDMAI-A").IsField());  // the label's node
  EXPECT_EQ(M, g.At(10)->v[kTdBull]);
  EXPECT_NE(M, g.At(11)->v[kTdBull]);
  EXPECT_EQ(L"TDMAI-A(12,5,4)", g.Label()->CaptionText());
  Drawn d(g);
  const auto lines = Calls(d.rc, "gp.DrawLines");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(g.axes.Axis2devX(g.At(11)->date), lines[0]->args[3]);  // at the date itself
  // Type II keeps the lines of the last type I calculation, whatever the periods become.
  g.Label()->OnLabelContextRange(33243);
  EXPECT_EQ(2, g.s->GetCalcType());
  g.Label()->SetParam(OscRow_TDMA(L"TDMAI-A").ParamIndex(L"PeriodILB"), 3);
  g.Recalc();
  EXPECT_NE(M, g.At(11)->v[kTdBull]);
  EXPECT_EQ(M, g.At(3)->v[kTdBull]);
  EXPECT_EQ(L"TDMA-II (3,5)", g.Label()->CaptionText());
  bool checked = false;
  EXPECT_TRUE(g.Label()->OnUpdateLabelContextRange(33243, checked));
  EXPECT_TRUE(checked);
  g.Label()->OnLabelContextRange(33242);
  g.Recalc();
  EXPECT_NE(M, g.At(3)->v[kTdBull]);
  // The pop-up keeps only its own instance's command.
  std::vector<UINT> ids;
  for (const LabelMenuItem& m : g.Label()->MenuItems()) ids.push_back(m.command);
  EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 33230u));
  EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), 33231u));
  EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), 33232u));
  // A copied "TDMAI-B" label pastes onto this one; the reference entry is "TDMA" alone.
  QevmsgField tree(L"GraphLabel", QevmsgData(L"TDMAI-B", hvx::kWText2));
  const std::uint32_t seven = 7;
  tree.DeclareItem(L"PeriodIaverage", QevmsgData(&seven, sizeof seven, hvx::kUInt32));
  g.Label()->PasteGridProps(tree, 1);
  EXPECT_EQ(7, g.Label()->ParamInt(OscRow_TDMA(L"TDMAI-A").ParamIndex(L"PeriodIaverage")));
  EXPECT_EQ(std::wstring(L"TDMA"), TdA().RefsEntry());
}

TEST(OverlayFrame, ZigZagLineTagsAndOptions) {
  Rig g(OscRow_ZigZag());
  Swings(g, 40);  // legs of 4 from 20 to 24: about 17 and 14 percent
  g.Recalc();
  std::vector<const OscItem*> turns;
  for (std::size_t i = 0; i < 40; ++i)
    if (g.At(i)->v[kZzPrice] != M) turns.push_back(g.At(i));
  ASSERT_GE(turns.size(), 5u);
  Drawn d(g);
  // One line per leg in the line pen (width 2), and with the default options (1, 2, 4, 8) a price
  // tag at each turn.
  auto legs = [](const Drawn& dr) {
    std::size_t n = 0;
    for (const auto* c : Calls(dr.rc, "gp.DrawLines")) n += c->args[1] == 2.0;
    return n;
  };
  EXPECT_EQ(turns.size() - 1, legs(d));
  std::vector<std::wstring> texts;
  for (const auto* c : Calls(d.rc, "gp.DrawString")) texts.push_back(c->text);
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), plat::wformat(L"%.2f", turns[1]->high)));
  GraphLabelOsc& l = *g.Label();
  // "Percentage" replaces "Absolute": the tag of the first rising leg reads "+<pct>pc".
  l.OnLabelContextRange(33060);
  bool checked = false;
  EXPECT_TRUE(l.OnUpdateLabelContextRange(33060, checked));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(l.OnUpdateLabelContextRange(33059, checked));
  EXPECT_FALSE(checked);
  Drawn pct(g);
  const double leg = (turns[1]->high - turns[0]->low) / turns[0]->low * 100.0;
  texts.clear();
  for (const auto* c : Calls(pct.rc, "gp.DrawString")) texts.push_back(c->text);
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), plat::wformat(L"+%.1fpc", leg)));
  // Without "Line", "Limit High" and "Limit Low" nothing is drawn.
  for (UINT id : {33056u, 33057u, 33058u}) l.OnLabelContextRange(id);
  Drawn none(g);
  EXPECT_EQ(0u, legs(none));
  EXPECT_TRUE(Calls(none.rc, "gp.DrawLines").empty());
  EXPECT_TRUE(Calls(none.rc, "gp.DrawString").empty());
  EXPECT_EQ(std::uint32_t{kZzPercentage}, static_cast<std::uint32_t>(l.Param(1)));
}

TEST(OverlayFrame, AdaptiveOverlayEditsLoadsAndPastesAreHeldInRange) {
  const struct {
    const OscRow& row;
    const wchar_t* key;
    double entered, stored;
  } edits[] = {
      {OscRow_KAMA(), L"PeriodsFast", -1, 1},     {OscRow_KAMA(), L"PeriodsER", 5000, 999},
      {OscRow_MAMA(), L"FastLimit", 1.5, 0.99},   {OscRow_MAMA(), L"SlowLimit", 0.7, 0.5},  // not above fast
      {OscRow_MAMA(), L"SlowLimit", 0.001, 0.01}, {OscRow_SAR(), L"AF", 0.005, 0.01},
      {OscRow_SAR(), L"AFmax", 0.8, 0.5},         {TdA(), L"PeriodILB", 0, 1},
      {TdA(), L"PeriodIExtend", -3, 1},          {OscRow_ZigZag(), L"PercentZigZag", 0.5, 5},
      {OscRow_ZigZag(), L"PercentZigZag", 80, 75},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(plat::to_utf8(e.key) + " " + std::to_string(e.entered));
    Rig g(e.row);
    Swings(g, 20);
    g.Recalc();
    const int i = e.row.ParamIndex(e.key);
    ASSERT_GE(i, 0);
    const bool dbl = e.row.params[static_cast<std::size_t>(i)].holder == OscHolder::kDouble;
    EXPECT_EQ(1, g.Label()->UpdateGridProps(
                     Marked(e.row, e.key, dbl ? F64(e.entered) : I32(static_cast<std::int32_t>(e.entered))), 0));
    EXPECT_DOUBLE_EQ(e.stored, g.Label()->Param(i));
  }
  // A MAMA node stored with the slow limit above the fast one, and a paste that does the same.
  QevmsgField chart(L"Chart");
  QevmsgField label = chart.DeclareItem(L"DSeriesMAMA", QevmsgData(L"", hvx::kWText2))
                          .DeclareItem(L"MAMA", QevmsgData(L"", hvx::kWText2));
  label.DeclareItem(L"FastLimit", F64(0.3));
  label.DeclareItem(L"SlowLimit", F64(2.0));
  Rig g(OscRow_MAMA(), chart);
  Swings(g, 20);
  g.Recalc();
  EXPECT_DOUBLE_EQ(0.3, g.Label()->Param(0));
  EXPECT_DOUBLE_EQ(0.3, g.Label()->Param(1));
  QevmsgField tree(L"GraphLabel", QevmsgData(L"MAMA", hvx::kWText2));
  tree.DeclareItem(L"FastLimit", F64(5.0));
  tree.DeclareItem(L"SlowLimit", F64(-1.0));
  g.Label()->PasteGridProps(tree, 1);
  EXPECT_DOUBLE_EQ(0.99, g.Label()->Param(0));
  EXPECT_DOUBLE_EQ(0.01, g.Label()->Param(1));
  for (const OscItem* it : g.Unit(PU_DAILY)) {
    EXPECT_GE(it->v[kMamaValue], 19.0);  // never diverging
    EXPECT_LE(it->v[kMamaValue], 25.0);
  }
}
