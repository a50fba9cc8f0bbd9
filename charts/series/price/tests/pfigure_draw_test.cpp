// Drawing the point-and-figure series: box characters by column and row with month marks, the
// visible range, year and row labels through the axes, histograms, and painting that leaves the
// store unmodified.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <utility>

#include "charts/model/axispfigure.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/price/graphlabelpfigure.h"
#include "halvex/store.h"
#include "platform/canvas.h"

namespace {

constexpr double kJan = 45292;  // 1 January 2024

struct Rig {
  Rig() : s(new GraphDSeriesPFigure(L"OHLCv", DSPFIGURE_BOXES)), label(new GraphLabelPFigure(s)) {
    rootNode.Seat(store);
    root.CreateGridProps(nullptr, rootNode);
    s->CreateGridProps(&root, rootNode);
    label->CreateGridProps(&root, s->r_Properties());
    s->SetGridSize(10);
  }
  ~Rig() {
    label->Release();
    s->Release();
  }
  // The traditional example, its last bar in February.
  void Example() {
    const double closes[] = {50, 50.9, 51.2, 52.5, 53.1, 51.0, 49.9};
    const double dates[] = {kJan, kJan + 1, kJan + 2, kJan + 3, kJan + 4, kJan + 5, kJan + 40};
    for (int i = 0; i < 7; ++i) s->AppendOHLCvs(dates[i], L'D', 1, 1, 1, closes[i], 100, 0, 0);
    Recalc();
  }
  void Recalc() {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
  }
  // Texts written, by (column, row) through the linear map.
  std::map<std::pair<int, int>, std::wstring> Boxes(const plat::RecordingCanvas& rc, const LinearSeriesAxes& m) {
    std::map<std::pair<int, int>, std::wstring> out;
    for (const auto& c : rc.calls()) {
      if (c.op != "TextOut") continue;
      const double col = m.Dev2ValueX(int(c.args[0]) - 5);
      const double row = m.Dev2ValueY(int(c.args[1]) + 1);
      out[{int(std::lround(col)), int(std::lround(row))}] += c.text;
    }
    return out;
  }
  ZypmsgMgr store{L"Chart"};
  QevmsgField rootNode;
  GraphObject root;
  GraphDSeriesPFigure* s;
  GraphLabelPFigure* label;
};

TEST(PFigureDraw, BoxCharactersByColumnAndRowWithMonthMarks) {
  Rig r;
  r.Example();
  LinearSeriesAxes m(0, 3, 80, 95, 0, 0, 300, 150);
  r.s->SetAxisMap(&m);
  plat::RecordingCanvas rc(400, 200);
  plat::Graphics gr(rc);
  const PFigureItem* last = r.s->DoDraw_Boxes(&rc, gr, r.label);
  EXPECT_EQ(r.s->Item(6), last);
  const std::map<std::pair<int, int>, std::wstring> want{
      {{1, 87}, L"X"}, {{1, 88}, L"1"}, {{1, 89}, L"X"}, {{1, 90}, L"X"},
      {{2, 89}, L"2"}, {{2, 88}, L"O"}, {{2, 87}, L"O"}, {{2, 86}, L"O"}};
  EXPECT_EQ(want, r.Boxes(rc, m));
  // Colours: black rises, red falls; undrawn items keep -1.
  for (const auto& c : rc.calls()) {
    if (c.op != "TextOut") continue;
    EXPECT_EQ(c.text == L"X" || c.text == L"1" ? 0u : 255u, std::uint32_t(c.args[3])) << c.text;
  }
  EXPECT_EQ(-1, r.s->Item(1)->xDevice);
  EXPECT_EQ(m.Axis2devX(2), r.s->Item(6)->xDevice);
  EXPECT_EQ(m.Axis2devY(86), r.s->Item(6)->yDevice);

  // Only boxes below the visible maximum: the first box at it and the rising run are cut, the
  // falling run steps down unseen until it enters the range.
  LinearSeriesAxes low(0, 3, 80, 87, 0, 0, 300, 150);
  r.s->SetAxisMap(&low);
  plat::RecordingCanvas rc2(400, 200);
  plat::Graphics gr2(rc2);
  r.s->DoDraw_Boxes(&rc2, gr2, r.label);
  const std::map<std::pair<int, int>, std::wstring> cut{{{2, 86}, L"O"}};
  EXPECT_EQ(cut, r.Boxes(rc2, low));

  // Columns outside the view draw nothing.
  LinearSeriesAxes right(1.5, 3, 80, 95, 0, 0, 300, 150);
  r.s->SetAxisMap(&right);
  plat::RecordingCanvas rc3(400, 200);
  plat::Graphics gr3(rc3);
  r.s->DoDraw_Boxes(&rc3, gr3, r.label);
  const auto only = r.Boxes(rc3, right);
  ASSERT_EQ(1u, only.size());  // the first drawn item shows its own box only
  EXPECT_EQ(L"O", only.begin()->second);
}

TEST(PFigureDraw, YearAndRowLabelsGoThroughTheAxes) {
  Rig r;
  // Two years: a rise in 2024, a fall in 2025, and a further fall in 2025.
  const std::pair<double, double> bars[] = {{kJan, 50}, {kJan + 10, 53}, {kJan + 400, 49}, {kJan + 401, 47}};
  for (auto [d, c] : bars) r.s->AppendOHLCvs(d, L'D', 1, 1, 1, c, 100, 0, 0);
  r.Recalc();
  auto* time = new GraphAxisPFigure(PFT_TIME, L"PFigure");
  auto* price = new GraphAxisPFigure(PFT_PRICE, L"Price");
  time->CreateGridProps(&r.root, r.rootNode);
  price->CreateGridProps(&r.root, r.rootNode);
  time->SetSize(GS_BOTTOM, 60, 400, 300, 40);
  price->SetSize(GS_LEFT, 60, 400, 300, 40);
  time->SetScale(0, 0, 3);
  price->SetScale(0, 80, 95);
  for (GraphAxis* a : {static_cast<GraphAxis*>(time), static_cast<GraphAxis*>(price)})
    for (int i = 0; i < 6 && a->RecalcLayout(0, 1); ++i) {
    }
  r.s->SetMapAxisX(time);
  r.s->SetMapAxisY(price);
  plat::RecordingCanvas rc(500, 500);
  plat::Graphics gr(rc);
  r.s->DoDraw_Boxes(&rc, gr, r.label);
  std::map<std::wstring, int> texts;
  for (const auto& c : rc.calls())
    if (c.op == "gp.DrawString") ++texts[c.text];
  EXPECT_EQ(1, texts[L"2024"]);
  EXPECT_EQ(1, texts[L"2025"]);
  EXPECT_GE(texts[L"50.00"] + texts[L"51.00"] + texts[L"52.00"], 1);  // rows priced by the table

  // A second paint writes nothing into the chart's store (fonts included).
  r.store.SetModified(false);
  plat::RecordingCanvas rc2(500, 500);
  plat::Graphics gr2(rc2);
  r.s->DoDraw_Boxes(&rc2, gr2, r.label);
  EXPECT_FALSE(r.store.IsModified());
  r.s->SetMapAxisX(nullptr);
  r.s->SetMapAxisY(nullptr);
  time->Release();
  price->Release();
}

TEST(PFigureDraw, HistogramScalesToTheExtentAndSkipsEmptyVolume) {
  Rig r;
  // Seventy reversals: one column per bar.
  for (int i = 0; i < 70; ++i) r.s->AppendOHLCvs(kJan + i, L'D', 1, 1, 1, i % 2 ? 45 : 50, 100 + i, 0, 0);
  r.Recalc();
  ASSERT_EQ(71, r.s->ValueXmax());
  r.s->RecalcHistogram(false, 10, 60, 40);
  const auto& rows = r.s->PriceByVolumeRows();
  ASSERT_EQ(size_t(GraphDSeriesPFigure::kHistogramRows), rows.size());
  double longest = 0;
  for (const auto& row : rows) longest = std::max(longest, row.up + row.down);
  EXPECT_DOUBLE_EQ(20, longest);
  EXPECT_EQ(r.s->ValueYmin(5), rows[0].lowerRow);

  Rig z;
  for (int i = 0; i < 70; ++i) z.s->AppendOHLCvs(kJan + i, L'D', 1, 1, 1, i % 2 ? 45 : 50, 0, 0, 0);
  z.Recalc();
  z.s->RecalcHistogram(false, 10, 60, 40);
  EXPECT_TRUE(z.s->PriceByVolumeRows().empty());
}

}  // namespace

// A pane painted off-screen: both axes and two years of a wandering price. The picture goes
// beside the test binary (artefacts/pfigure-chart.png).
TEST(PFigurePicture, TwoYearsOnBothFaces) {
  Rig r;
  double close = 50;
  std::uint32_t seed = 777;
  for (int i = 0; i < 500; ++i) {
    seed = seed * 1664525u + 1013904223u;
    close *= 1 + 0.03 * ((seed >> 8) / double(1 << 24) - 0.5) + 0.004 * std::sin(i * 0.03);
    r.s->AppendOHLCvs(kJan + i, L'D', 1, 1, 1, close, 100, 0, 0);
  }
  r.Recalc();
  auto* time = new GraphAxisPFigure(PFT_TIME, L"PFigure");
  auto* price = new GraphAxisPFigure(PFT_PRICE, L"Price");
  time->CreateGridProps(&r.root, r.rootNode);
  price->CreateGridProps(&r.root, r.rootNode);
  time->SetAnnotations(0x1, 0xFFFFFFFE);
  price->SetAnnotations(0x1, 0xFFFFFFFE);
  time->SetLabellings(0x20, ~0x20u);
  time->SetSize(GS_BOTTOM, 60, 560, 700, 40);
  price->SetSize(GS_LEFT, 60, 560, 540, 40);
  time->SetGridWidth(540);
  price->SetGridWidth(700);
  time->SetScale(0, r.s->ValueXmin(), r.s->ValueXmax());
  price->SetScale(0, r.s->ValueYmin(5) - 1, r.s->ValueYmax(5) + 1);
  for (GraphAxis* a : {static_cast<GraphAxis*>(time), static_cast<GraphAxis*>(price)})
    for (int i = 0; i < 6 && a->RecalcLayout(0, 1); ++i) {
    }
  r.s->SetGridSize(static_cast<std::uint32_t>(700 / r.s->ValueXmax()));
  r.s->SetMapAxisX(time);
  r.s->SetMapAxisY(price);
  plat::ImageCanvas img(800, 620);
  plat::Graphics gr(img);
  time->DoDraw(&img, gr);
  price->DoDraw(&img, gr);
  r.s->DoDraw_Boxes(&img, gr, r.label);
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_EQ(plat::GpStatus::Ok, img.writePng((dir / "pfigure-chart.png").string().c_str()));
  int drawn = 0;
  for (std::size_t i = 0; i < r.s->GetGraphDSet().GetCount(); ++i) drawn += r.s->Item(i)->xDevice >= 0;
  EXPECT_GT(drawn, 10);
  r.s->SetMapAxisX(nullptr);
  r.s->SetMapAxisY(nullptr);
  time->Release();
  price->Release();
}
