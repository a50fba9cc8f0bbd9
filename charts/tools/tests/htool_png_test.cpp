// A bullish Gartley and a bearish Crab on a price pane, the Crab focused. The picture goes beside
// the test binary (artefacts/harmonic-tools.png); with VANTELO_SCREENSHOTS set it also replaces
// docs/screenshots/harmonic-tools.png.
#include <cstdlib>
#include <filesystem>

#include "charts/tools/tests/htool_fixture.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

TEST_F(HToolTest, HarmonicToolsPicture) {
  plat::setUiFontFamily(L"DejaVu Sans");
  Attach();
  ChartCtrl& c = pane->ctrl;
  const CRect g = form->GetClientRectGraphIS();
  auto at = [&](double frac) { return price->Device2worldY(g.bottom - static_cast<int>(frac * g.Height())); };
  const int bullBars[5] = {203, 214, 224, 232, 244};
  const double bullPrices[5] = {at(0.08), at(0.62), at(0.30), at(0.50), at(0.20)};
  auto* bull = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 1, bullBars, bullPrices);
  // A fitted bearish pattern stands the other way up: X above A.
  const int bearBars[5] = {250, 260, 270, 278, 292};
  const double bearPrices[5] = {at(0.62), at(0.30), at(0.45), at(0.38), at(0.90)};
  auto* bear = PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 14, bearBars, bearPrices);
  bear->FocusEoD(1);
  ASSERT_TRUE(Repaint());
  plat::ImageCanvas screen(W, H);
  screen.pasteRect(c.Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, screen.writePng((dir / "harmonic-tools.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              screen.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/harmonic-tools.png"));
  }
  EXPECT_EQ(1, bull->IsVisibleTool());
  EXPECT_EQ(1, bear->IsVisibleTool());
}
