// The four kinds on a price pane, one focused and one shown only by its orphan bar. The picture
// goes beside the test binary (artefacts/drawing-tools.png); with VANTELO_SCREENSHOTS set it also
// replaces docs/screenshots/drawing-tools.png.
#include <cstdlib>
#include <filesystem>

#include "charts/tools/tests/dtool_fixture.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

TEST_F(ToolTest, DrawingToolsPicture) {
  plat::setUiFontFamily(L"DejaVu Sans");
  Attach();
  ChartCtrl& c = pane->ctrl;
  const CRect g = form->GetClientRectGraphIS();
  auto at = [&](int bar, double frac) {
    return std::pair<double, double>(BarDate(bar), price->Device2worldY(g.bottom - static_cast<int>(frac * g.Height())));
  };
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  DToolViewLine lv = line->View();
  std::tie(lv.X1, lv.Y1) = at(205, 0.15);
  std::tie(lv.X2, lv.Y2) = at(290, 0.80);
  *line->r_View() = lv;

  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", Mid());
  DToolViewChannel cv = channel->View();
  std::tie(cv.XA1, cv.YA1) = at(215, 0.62);
  std::tie(cv.XA2, cv.YA2) = at(262, 0.88);
  std::tie(cv.XB1, cv.YB1) = at(215, 0.42);
  std::tie(cv.XB2, cv.YB2) = at(262, 0.68);
  *channel->r_View() = cv;
  LOGBRUSHcrx fill = channel->FillBrush();
  fill.enabled = 1;
  fill.opacity = 70;
  QevmsgField brush(L"BrushFill", QevmsgData(&fill, sizeof fill, hvx::kRecord));
  brush.r_Attr().DeclareItem(L"$DToolChannel");
  channel->UpdateGridProps(brush, 0);

  auto* wedge = Placed<GraphDToolWedge>(L"Wedge[0]", Mid());
  DToolViewWedge wv = wedge->View();
  std::tie(wv.XA1, wv.YA1) = at(268, 0.10);
  std::tie(wv.XA2, wv.YA2) = at(296, 0.30);
  std::tie(wv.XB1, wv.YB1) = at(268, 0.45);
  std::tie(wv.XB2, wv.YB2) = at(296, 0.36);
  *wedge->r_View() = wv;
  LOGBRUSHcrx wf = wedge->FillBrush();
  wf.enabled = 1;
  wf.opacity = 60;
  wf.lb.lbColor = RGB(255, 200, 80);
  QevmsgField wbrush(L"BrushFill", QevmsgData(&wf, sizeof wf, hvx::kRecord));
  wbrush.r_Attr().DeclareItem(L"$DToolWedge");
  wedge->UpdateGridProps(wbrush, 0);

  auto* flag = Placed<GraphDToolFlag>(L"Flag[0]", Mid());
  DToolViewWedge fv = flag->View();
  std::tie(fv.XA1, fv.YA1) = at(222, 0.20);
  std::tie(fv.XA2, fv.YA2) = at(240, 0.12);
  std::tie(fv.XB1, fv.YB1) = at(222, 0.34);
  std::tie(fv.XB2, fv.YB2) = at(240, 0.26);
  *flag->r_View() = fv;
  flag->FocusEoD(1);

  auto* orphan = Placed<GraphDToolLine>(L"TLine[1]", Mid());
  DToolViewLine ov = orphan->View();
  std::tie(ov.X1, ov.Y1) = at(245, 0.5);
  std::tie(ov.X2, ov.Y2) = at(250, 0.6);
  *orphan->r_View() = ov;
  orphan->ObjectEoD(0);

  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(W, H));
  plat::ImageCanvas screen(W, H);
  screen.pasteRect(c.Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, screen.writePng((dir / "drawing-tools.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              screen.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/drawing-tools.png"));
  }

  for (GraphDTool* t : {static_cast<GraphDTool*>(line), static_cast<GraphDTool*>(channel), static_cast<GraphDTool*>(wedge),
                        static_cast<GraphDTool*>(flag)}) {
    EXPECT_EQ(1, t->IsVisibleTool()) << std::string(t->GetDToolType().begin(), t->GetDToolType().end());
    EXPECT_EQ(0, t->IsBarDrawn());
  }
  EXPECT_EQ(1, orphan->IsBarDrawn());
  // The channel is filled between its lines (green over the candles' white).
  const int cx = period->World2devX((cv.XA1 + cv.XA2) / 2, 0);
  const int cy = (price->World2devY((cv.YA1 + cv.YA2) / 2, 0) + price->World2devY((cv.YB1 + cv.YB2) / 2, 0)) / 2;
  const COLORREF inside = screen.pixel(cx, cy);
  EXPECT_GT(GetGValue(inside), GetRValue(inside));
}
