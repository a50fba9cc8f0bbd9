// A chart column off-screen: the legend strip above a price pane with the crosshair drawn over
// the composed frame. The picture goes beside the test binary (artefacts/chart-window.png); with
// VANTELO_SCREENSHOTS set it also replaces docs/screenshots/chart-window.png.
#include <cstdlib>
#include <filesystem>

#include "charts/controls/graphlegend.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphshades.h"

#ifndef VANTELO_SOURCE_DIR
// Without a definition from the build, the documentation picture is written relative to the
// working directory. It matters only when VANTELO_SCREENSHOTS is set.
#define VANTELO_SOURCE_DIR "."
#endif

TEST_F(PaneTest, LegendAbovePricePanePicture) {
  plat::setUiFontFamily(L"DejaVu Sans");
  // The picture is 800 by 424: the strip takes rows 0 to 43, so row y of the pane lies at LH + y
  // in the column.
  constexpr int W = 800, LH = 44, PH = 380;
  GraphLegend legend(1);
  for (LOGFONTcrx* f : {&legend.TitleFont(), &legend.DetailsFont()}) {
    const char16_t face[] = u"DejaVu Sans";
    // The whole name is zeroed first so that no tail of a longer name remains. The copy then
    // brings 12 units, the 11 characters and their terminator.
    std::fill(std::begin(f->lf.lfFaceName), std::end(f->lf.lfFaceName), u'\0');
    std::copy(std::begin(face), std::end(face), f->lf.lfFaceName);
  }
  legend.SetMargins(6, 2, 6, 0);
  legend.Code() = L"ABC";
  legend.StockName() = L"Alpha Beta Corp ";
  legend.Exchange() = L"NYSE";
  legend.Currency() = L"USD";
  legend.CopyrightStamp() = L"Sample Quotes";

  PricePane p(W, PH, 500, 110);
  ChartCtrl& c = p.ctrl;
  // A shaded period under the candles.
  auto* shades = new GraphFormShades(L"Private", true);
  p.form->AttachShades(shades, L"Period", L"Price");
  shades->Release();
  SChartShade band;
  band.begin = p.series->GetGraphDSet()[420]->date;
  band.end = p.series->GetGraphDSet()[445]->date;
  band.colour = RGB(255, 236, 160);
  band.shown = 1;
  QevmsgField shade(L"Earnings", QevmsgData(&band, sizeof band, hvx::kRecord));
  ASSERT_EQ(1, c.On_CtrlShades(&shade, 1, 1));
  // This first paint lays the pane out. The bar's device position and the graph rectangle read
  // below depend on it.
  ASSERT_TRUE(c.PaintInto(W, PH));
  const std::uint32_t driver = tab.CreateTargetSink(L"Inspect_Sink");
  c.On_CtrlChart(1, driver);
  const CRect g = p.form->GetClientRectGraphOS();
  const int bar = 470;
  const auto* item = static_cast<const SOHLCvItem*>(p.series->GetGraphDSet()[bar]);
  // The item's xDevice is not the middle of the bar, so the centre offset is added to put the
  // crosshair on it.
  const int x = item->xDevice + static_cast<int>(p.series->BarCenterOS());
  c.On_Cursor(x, (g.top + g.bottom) / 2);

  SOHLCvSummary s;
  s.open = item->open;
  s.high = item->high;
  s.low = item->low;
  s.close = item->close;
  s.volume = item->volume;
  s.date = item->date;
  s.nPUnits = 5;
  QevmsgField notice(L"SOHLCvSummary", QevmsgData(&s, sizeof s, hvx::kRecord));
  ASSERT_EQ(1, legend.On_ZypmsgChartNotn(&notice, 0, 0));

  plat::ImageCanvas column(W, LH + PH);
  legend.SetObjectRect(CRect(0, 0, W, LH));
  {
    // The inner block ends the drawing object before the canvas is pasted into and written.
    plat::Graphics gr(column);
    gr.setSmoothingMode(4);
    legend.DoDraw(&column, gr);
  }
  // The screen buffer is copied and not the composed frame, because the crosshair is drawn only
  // over the former.
  column.pasteRect(c.Screen()->copyRect({0, 0, W, PH}), {0, LH});

  // If the binary was started by its bare name, the parent path is empty and the folder is made in
  // the working directory.
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, column.writePng((dir / "chart-window.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              column.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/chart-window.png"));
  }

  // The crosshair's vertical line is on the bar's centre, over the pane only.
  EXPECT_EQ(RGB(192, 192, 192), column.pixel(x, LH + g.top + 2));
  int legendInk = 0;
  for (int yy = 0; yy < LH; ++yy)
    for (int xx = 0; xx < W; ++xx) legendInk += column.pixel(xx, yy) != RGB(255, 255, 255);
  // Of the strip's 35200 pixels more than 200 must differ from pure white. The low bound shows
  // that something was drawn without tying the test to exact glyph shapes.
  EXPECT_GT(legendInk, 200);
}
