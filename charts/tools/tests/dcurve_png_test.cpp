// Fitted curves on a price pane: a linear fit, a polynomial, an LPPL bubble projected past the
// data and an unfitted curve shown by its projection bars. The picture goes beside the test binary
// (artefacts/fitted-curves.png); with VANTELO_SCREENSHOTS set it also replaces
// docs/screenshots/fitted-curves.png.
#include <cstdlib>
#include <filesystem>

#include "charts/tools/tests/dcurve_fixture.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

TEST_F(CurveTest, FittedCurvesPicture) {
  plat::setUiFontFamily(L"DejaVu Sans");
  // A calm stretch, then a run-up that oscillates faster as it nears its critical time.
  const double tc = 44200 + 260 * 7.0 / 5 + 25;
  auto lppl = [&](double date) {
    const double d = tc - date;
    return std::exp(4.3 - 0.075 * std::pow(d, 0.55) + 0.012 * std::pow(d, 0.55) * std::cos(8.5 * std::log(d)));
  };
  const double join = lppl(44200 + 110 * 7.0 / 5);
  std::vector<Bar> bars = WeekdayBars(260, 44200, [&](int i, double date) {
    if (i < 110) return join + 2 * std::sin((i - 110) * 0.09) + 0.3 * std::sin(i * 1.3);
    return lppl(date) + 0.4 * std::sin(i * 1.7);
  });
  Build(bars, bars.front().date, bars.back().date + 45);
  ChartCtrl& c = pane->ctrl;
  auto* line = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[5].date, bars[80].date, 25);
  auto* poly = Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", bars[60].date, bars[150].date, 15);
  QevmsgField deg(L"PolynDegree", QevmsgData(std::uint32_t{4}));
  deg.r_Attr().DeclareItem(L"$DCurvePolyn");
  poly->UpdateGridProps(deg, 0);
  LOGPENcrx blue = poly->PenCurve();
  blue.lp.lopnColor = RGB(40, 110, 255);
  blue.opacity = 60;
  poly->UpdateGridProps(QevmsgField(L"PenCurve", QevmsgData(&blue, sizeof blue, hvx::kRecord)), 0);
  auto* bubble = Fitted<GraphDCurveBubble>(L"DCurveLPPL0", bars[120].date, bars[259].date, 45);
  // Two bars only: no fit, the bars along the axis stand in for it.
  auto* lone = Fitted<GraphDCurveExponential>(L"DCurveExponential0", bars[95].date, bars[96].date, 10);

  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(W, H));
  plat::ImageCanvas screen(W, H);
  screen.pasteRect(c.Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, screen.writePng((dir / "fitted-curves.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok, screen.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/fitted-curves.png"));
  }

  EXPECT_EQ(1, line->IsVisibleCurve());
  EXPECT_EQ(1, poly->IsVisibleCurve());
  EXPECT_EQ(1, bubble->IsVisibleCurve());
  EXPECT_EQ(0, lone->IsVisibleCurve());
  ASSERT_EQ(0, bubble->IsIndeterminate(5));
  // The bubble's critical time lies after the data and within its projection.
  const SolveLPPL* s = bubble->Solver(5);
  EXPECT_GT(s->tc, bars.back().date);
  EXPECT_LE(s->tc, bars.back().date + 45);
  EXPECT_GT(s->R, 0.8);
}

}  // namespace
