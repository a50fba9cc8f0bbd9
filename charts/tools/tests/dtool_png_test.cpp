// The four kinds on a price pane, one focused and one shown only by its orphan bar. The picture
// goes beside the test binary (artefacts/drawing-tools.png); with VANTELO_SCREENSHOTS set it also
// replaces docs/screenshots/drawing-tools.png.
#include <cstdlib>
#include <filesystem>

#include "charts/tools/tests/dtool_fixture.h"

#ifndef VANTELO_SOURCE_DIR
// Used when the build passes no source folder; the screenshot path then starts at the working
// directory.
#define VANTELO_SOURCE_DIR "."
#endif

// Each tool is created through Placed and then has its view overwritten, so its final position
// comes from at() and not from the point handed to Placed. The checks at the end run after the
// paint and read the same image that is written to disk.
TEST_F(ToolTest, DrawingToolsPicture) {
  plat::setUiFontFamily(L"DejaVu Sans");
  Attach();
  ChartCtrl& c = pane->ctrl;
  const CRect g = form->GetClientRectGraphIS();
  // Turns a bar number and a height into a view's date and price. The height is a fraction of the
  // graph counted up from its bottom edge: with a graph 400 pixels high, 0.15 is 60 pixels above
  // the bottom. The price comes from the axis as it is scaled now, so a later change of scale
  // would move the tools in the picture.
  auto at = [&](int bar, double frac) {
    return std::pair<double, double>(BarDate(bar), price->Device2worldY(g.bottom - static_cast<int>(frac * g.Height())));
  };
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  // A copy is changed and written back whole through r_View, which keeps the members that are not
  // set here.
  DToolViewLine lv = line->View();
  std::tie(lv.X1, lv.Y1) = at(205, 0.15);
  std::tie(lv.X2, lv.Y2) = at(290, 0.80);
  *line->r_View() = lv;

  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", Mid());
  DToolViewChannel cv = channel->View();
  // Both lines span bars 215 to 262 and rise by 0.26 of the height, so they run parallel, 0.20
  // apart.
  std::tie(cv.XA1, cv.YA1) = at(215, 0.62);
  std::tie(cv.XA2, cv.YA2) = at(262, 0.88);
  std::tie(cv.XB1, cv.YB1) = at(215, 0.42);
  std::tie(cv.XB2, cv.YB2) = at(262, 0.68);
  *channel->r_View() = cv;
  // Starting from the channel's own brush keeps its colour, which the green check at the end
  // depends on.
  LOGBRUSHcrx fill = channel->FillBrush();
  fill.enabled = 1;
  fill.opacity = 70;
  // The edit is a field named after the property, holding the whole brush as one record and
  // carrying the attribute of the tool's own kind.
  QevmsgField brush(L"BrushFill", QevmsgData(&fill, sizeof fill, hvx::kRecord));
  brush.r_Attr().DeclareItem(L"$DToolChannel");
  channel->UpdateGridProps(brush, 0);

  auto* wedge = Placed<GraphDToolWedge>(L"Wedge[0]", Mid());
  DToolViewWedge wv = wedge->View();
  // The gap between the lines shrinks from 0.35 of the height to 0.06, so they converge without
  // crossing.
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
  // Both lines fall by 0.08 and stay 0.14 apart, a small parallel flag sloping down.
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
  // Switched off before the paint, which then leaves this line only its orphan bar.
  orphan->ObjectEoD(0);

  // The views were written directly through r_View, so the pane is invalidated by hand to have the
  // paint compose it with the new positions.
  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(W, H));
  plat::ImageCanvas screen(W, H);
  screen.pasteRect(c.Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  // An existing folder is no error, so repeated runs work; a real failure throws and fails the
  // test.
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, screen.writePng((dir / "drawing-tools.png").string()));
  // Only the presence of the variable counts, so even an empty value turns the copy on.
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              screen.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/drawing-tools.png"));
  }

  // The casts give the braced list one element type, which the loop needs to deduce it. The orphan
  // is left out because the opposite is expected of it.
  for (GraphDTool* t : {static_cast<GraphDTool*>(line), static_cast<GraphDTool*>(channel), static_cast<GraphDTool*>(wedge),
                        static_cast<GraphDTool*>(flag)}) {
    EXPECT_EQ(1, t->IsVisibleTool()) << std::string(t->GetDToolType().begin(), t->GetDToolType().end());
    EXPECT_EQ(0, t->IsBarDrawn());
  }
  EXPECT_EQ(1, orphan->IsBarDrawn());
  // The channel is filled between its lines (green over the candles' white).
  const int cx = period->World2devX((cv.XA1 + cv.XA2) / 2, 0);
  // Midway along, the lines are at about 0.75 and 0.55 of the height, so the sampled pixel lies
  // near 0.65, well away from both.
  const int cy = (price->World2devY((cv.YA1 + cv.YA2) / 2, 0) + price->World2devY((cv.YB1 + cv.YB2) / 2, 0)) / 2;
  const COLORREF inside = screen.pixel(cx, cy);
  // The fill is translucent, so its exact colour depends on what lies beneath. Comparing channels
  // is enough: plain white has green equal to red and would fail.
  EXPECT_GT(GetGValue(inside), GetRValue(inside));
}

// Every kind on one pane, the retracement focused. The picture goes beside the test binary
// (artefacts/drawing-tools-2.png); with VANTELO_SCREENSHOTS set it also replaces
// docs/screenshots/drawing-tools-2.png.
#include "charts/tools/graphdtoolbars.h"
#include "charts/tools/graphdtoolfibs.h"
#include "charts/tools/graphdtoolshapes.h"
#include "charts/tools/graphdtooltext.h"

using dtool::kViewVersion;

// Here each view is replaced whole instead of being read and changed, so the leading number and
// kViewVersion must be given as well, and empty trailing braces zero what follows the coordinates.
TEST_F(ToolTest, DrawingToolsPictureOfEveryKind) {
  plat::setUiFontFamily(L"DejaVu Sans");
  Attach();
  ChartCtrl& c = pane->ctrl;
  const CRect g = form->GetClientRectGraphIS();
  auto date = [&](int bar) { return BarDate(bar); };
  auto px = [&](double frac) { return price->Device2worldY(g.bottom - static_cast<int>(frac * g.Height())); };
  // Sends one property edit as a single field. The attribute has to be the one belonging to the
  // tool's kind, and it differs even between the two bars.
  auto edit = [](GraphDTool* t, const wchar_t* name, const QevmsgData& value, const wchar_t* attr) {
    QevmsgField f(name, value);
    f.r_Attr().DeclareItem(attr);
    t->UpdateGridProps(f, 0);
  };
  auto text = [](const wchar_t* s) { return QevmsgData(std::wstring(s), hvx::kWText2); };
  auto brush = [](COLORREF color, int opacity) {
    // Members not set below stay zero, unlike in the first picture, where the tool's own brush is
    // the starting point.
    LOGBRUSHcrx b{};
    b.lb.lbColor = color;
    b.opacity = static_cast<std::uint32_t>(opacity);
    b.enabled = 1;
    return QevmsgData(&b, sizeof b, hvx::kRecord);
  };

  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  *line->r_View() = DToolViewLine{72, kViewVersion, date(202), date(222), px(0.30), px(0.55), {}};

  // Member order differs between views: the line takes both dates and then both prices, while the
  // fans take date, price, date, price. All are plain numbers, so a swap would still compile.
  auto* fans = Placed<GraphDToolFibiFans>(L"FibiFans[0]", Mid());
  *fans->r_View() = DToolViewFibiFans{80, kViewVersion, date(204), px(0.05), date(226), px(0.30), {}};

  auto* zones = Placed<GraphDToolFibiHorz>(L"FibiHorz[0]", Mid());
  *zones->r_View() = DToolViewFibiHorz{56, kViewVersion, date(212), {}};

  auto* fib = Placed<GraphDToolFibiVert>(L"Fibonacci[0]", Mid());
  *fib->r_View() = DToolViewFibiVert{56, kViewVersion, date(232), date(256), px(0.62), date(232), date(256), px(0.95)};
  // A stronger level pen than the default light grey, which reads like the grid here.
  LOGPEN levels{2, {1, 1}, RGB(230, 140, 0)};
  // Built by hand because the edit helper always declares an attribute, and this field is sent
  // with none.
  QevmsgField levelPen(L"PenFibs", QevmsgData(&levels, sizeof levels, hvx::kRecord));
  fib->UpdateGridProps(levelPen, 0);

  auto* pbar = Placed<GraphDToolPBar>(L"PBar[0]", Mid());
  *pbar->r_View() = DToolViewBar{72, kViewVersion, date(268), date(290), px(0.93), {}};
  edit(pbar, L"PBarText1", text(L"Earnings run"), L"$TrendPBar");
  // Fixed text that agrees with the bars above, 290 - 268 = 22; nothing updates it if the dates
  // change.
  edit(pbar, L"PBarText2", text(L"22 days"), L"$TrendPBar");
  edit(pbar, L"BrushPBar", brush(RGB(255, 230, 150), 120), L"$TrendPBar");

  auto* srbar = Placed<GraphDToolSRBar>(L"SRBar[0]", Mid());
  *srbar->r_View() = DToolViewBar{72, kViewVersion, date(258), date(298), px(0.12), {}};
  edit(srbar, L"SRBarText", text(L"Support"), L"$TrendSRBar");
  // The cast fixes the value's type as a 32-bit integer, as for the notes' width and height below.
  edit(srbar, L"SRBarHeight", QevmsgData(std::int32_t(18)), L"$TrendSRBar");
  edit(srbar, L"BrushSRBar", brush(RGB(120, 200, 255), 90), L"$TrendSRBar");

  auto* tag = Placed<GraphDToolTag>(L"Tag[0]", Mid());
  *tag->r_View() = DToolViewTag{64, kViewVersion, date(236), px(0.30), date(244), px(0.45), {}};
  edit(tag, L"TagText", text(L"Breakout"), L"$DToolTag");
  edit(tag, L"URL", text(L"https://example.com/breakout"), L"$DToolTag");

  // The empty braces after the version fill a member that precedes the coordinates; dropping them
  // would shift every date and price by one place.
  auto* notes = Placed<GraphDToolNotes>(L"Notes[0]", Mid());
  *notes->r_View() = DToolViewNotes{88, kViewVersion, {}, date(270), px(0.55), date(282), px(0.35), {}};
  edit(notes, L"NotesText", text(L"Watch volume"), L"$DToolNotes");
  edit(notes, L"NotesWidth", QevmsgData(std::int32_t(120)), L"$DToolNotes");
  edit(notes, L"NotesHeight", QevmsgData(std::int32_t(40)), L"$DToolNotes");
  edit(notes, L"BrushNotes", brush(RGB(255, 255, 180), 200), L"$DToolNotes");

  auto* circle = Placed<GraphDToolCircle>(L"Circle[0]", Mid());
  *circle->r_View() = DToolViewShape{64, kViewVersion, date(291), px(0.70), {}};
  auto* ellipse = Placed<GraphDToolEllipse>(L"Ellipse[0]", Mid());
  *ellipse->r_View() = DToolViewShape{64, kViewVersion, date(214), px(0.80), {}};
  // Ellipse and block get fills of their own, while the circle keeps the brush it was created
  // with.
  edit(ellipse, L"BrushShape", brush(RGB(180, 120, 255), 110), L"$DToolShape");
  auto* block = Placed<GraphDToolBlock>(L"Block[0]", Mid());
  *block->r_View() = DToolViewShape{64, kViewVersion, date(224), px(0.80), {}};
  edit(block, L"BrushShape", brush(RGB(120, 220, 120), 110), L"$DToolShape");

  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", Mid());
  *channel->r_View() = DToolViewChannel{104, kViewVersion, date(240), date(262), px(0.18), px(0.26),
                                        date(240), date(262), px(0.06), px(0.14), {}};
  // Wedge and flag are filled from the channel's view type: line A's two dates and two prices,
  // then line B's. This gap narrows from 0.22 to 0.04, while the flag's stays at 0.08.
  auto* wedge = Placed<GraphDToolWedge>(L"Wedge[0]", Mid());
  *wedge->r_View() = DToolViewChannel{104, kViewVersion, date(286), date(298), px(0.40), px(0.50),
                                      date(286), date(298), px(0.62), px(0.54), {}};
  auto* flag = Placed<GraphDToolFlag>(L"Flag[0]", Mid());
  *flag->r_View() = DToolViewChannel{104, kViewVersion, date(202), date(212), px(0.62), px(0.58),
                                     date(202), date(212), px(0.70), px(0.66), {}};
  fib->FocusEoD(1);

  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(W, H));
  plat::ImageCanvas screen(W, H);
  screen.pasteRect(c.Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, screen.writePng((dir / "drawing-tools-2.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              screen.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/drawing-tools-2.png"));
  }
  // Naming the list's element type lets the different tool pointers convert without casts. No tool
  // is switched off in this picture, so all of them must be visible with no orphan bar.
  for (GraphDTool* t : std::initializer_list<GraphDTool*>{line, fans, zones, fib, pbar, srbar, tag, notes, circle,
                                                          ellipse, block, channel, wedge, flag}) {
    EXPECT_EQ(1, t->IsVisibleTool()) << std::string(t->GetDToolType().begin(), t->GetDToolType().end());
    EXPECT_EQ(0, t->IsBarDrawn());
  }
}
