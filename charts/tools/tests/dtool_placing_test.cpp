// Tools placed, dragged, escaped, pasted and commanded through the chart pane.
#include <cmath>
#include <cstring>
#include <functional>

#include "charts/tools/graphdtoolfibs.h"
#include "charts/tools/graphdtoolshapes.h"
#include "charts/tools/graphdtooltext.h"
#include "charts/tools/tests/dtool_fixture.h"

using namespace dtool;

namespace {

bool Reddish(COLORREF c) { return GetRValue(c) > 180 && GetGValue(c) < 110 && GetBValue(c) < 110; }
bool Bluish(COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 110 && GetGValue(c) < 110; }

// Of 21 points along the segment, how many have a pixel of the colour within one pixel.
template <typename Is>
int InkAlong(plat::BackBuffer& c, CPoint a, CPoint b, Is is) {
  int n = 0;
  for (int i = 0; i <= 20; ++i) {
    const CPoint p(a.x + (b.x - a.x) * i / 20, a.y + (b.y - a.y) * i / 20);
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy)
      for (int dx = -1; dx <= 1 && !found; ++dx) found = is(c.pixel(p.x + dx, p.y + dy));
    n += found;
  }
  return n;
}

// The tree a tool's copy puts on the clipboard.
QevmsgField CopyOf(GraphDTool* t) {
  QevmsgField tree(L"GraphDTools", QevmsgData(t->GetDToolType()));
  tree.r_Attr().CopyFrom(t->r_Props().r_Attr());
  tree.r_Desc().CopyFrom(t->r_Props().r_Desc());
  return tree;
}

}  // namespace

TEST_F(ToolTest, ALinePlacedWithTheMouseIsMappedStoredAndDrawn) {
  Attach();
  ChartCtrl& c = pane->ctrl;
  c.DToolItemEoD(1);
  auto* line = dynamic_cast<GraphDToolLine*>(c.dtoolDrawn);
  ASSERT_NE(nullptr, line);
  EXPECT_EQ(static_cast<GraphAxis*>(period), line->GetMapAxisX());
  EXPECT_EQ(price, line->GetMapAxisY());
  EXPECT_EQ(static_cast<GraphDSeries*>(series), line->GetDSeries());
  EXPECT_EQ(32u, line->Mask());
  const CPoint m = Mid();
  c.OnMouseMoveAt(0, m);
  ASSERT_TRUE(c.PaintInto(W, H));  // the composition draws the tool being placed over kept pixels
  ASSERT_TRUE(line->HasSavedBackground());
  const std::uint64_t composed = c.CompositionCount();

  // Moves redraw it on the screen buffer without composing the pane again.
  const CPoint to(m.x + 60, m.y - 40);
  c.OnMouseMoveAt(0, to);
  EXPECT_EQ(composed, c.CompositionCount());
  EXPECT_FALSE(c.HasUpdateRegion());
  DToolViewLine v = line->View();
  const CPoint e1(period->Axis2devX(v.X1, 0), price->Axis2devY(v.Y1, 0));
  const CPoint e2(period->Axis2devX(v.X2, 0), price->Axis2devY(v.Y2, 0));
  // Dotted in the edit pen while it is placed.
  EXPECT_GE(InkAlong(*c.Screen(), e1, e2, Bluish), 8);
  EXPECT_EQ(0, InkAlong(*c.Screen(), e1, e2, Reddish));
  EXPECT_TRUE(line->TouchedRect().Width() > 0);

  c.OnLButtonUpAt(0, to);
  EXPECT_EQ(nullptr, c.dtoolDrawn);
  ASSERT_EQ(line, dtools->SelectItem(line->GetTag().c_str()));
  QevmsgField stored = Box().SelectObject(line->GetTag().c_str());
  ASSERT_FALSE(stored.IsVoid());
  EXPECT_TRUE(stored.r_Attr().Exists(L"$DToolLine"));
  EXPECT_EQ(72u, QevmsgField(stored.SelectObject(L"LineView")).c_data().c_size());
  QevmsgField trend = stored.SelectObject(L"TrendItem");
  EXPECT_EQ(std::wstring(L"Period"), QevmsgField(trend.SelectObject(L"AxisTagX")).c_wstr());
  EXPECT_EQ(std::wstring(L"OHLCv"), QevmsgField(trend.SelectObject(L"DSeriesTag")).c_wstr());
  EXPECT_EQ(kStateDeclared | kStatePlaced, line->TagState());
  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(W, H));
  EXPECT_GE(InkAlong(*c.Screen(), e1, e2, Reddish), 18);  // solid in the draw pen once placed
}

TEST_F(ToolTest, EscapeRestoresADraggedEndAndAZeroKindEndsTheDrag) {
  Attach();
  ChartCtrl& c = pane->ctrl;
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(W, H));
  const DToolViewLine before = line->View();
  const CPoint e2(period->Axis2devX(before.X2, 0), price->Axis2devY(before.Y2, 0));
  for (int round = 0; round < 2; ++round) {
    c.OnLButtonDownAt(0x4, e2);  // shift picks the placed tool
    ASSERT_EQ(line, c.dtoolDrawn);
    ASSERT_EQ(3, line->EditHitState());
    c.OnMouseMoveAt(0, CPoint(e2.x + 30, e2.y + 30));
    ASSERT_NE(before.X2, line->View().X2);
    if (round == 0)
      c.OnEscapeKey();
    else
      c.On_DToolItem(0, 0);  // the requester ends the placing
    EXPECT_EQ(nullptr, c.dtoolDrawn);
    const DToolViewLine after = line->View();
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before)) << round;
    EXPECT_EQ(0, line->IsEditEoD());
  }
  // A drag that ended with the button is kept.
  c.OnLButtonDownAt(0x4, e2);
  c.OnMouseMoveAt(0, CPoint(e2.x + 30, e2.y + 30));
  c.OnLButtonUpAt(0, CPoint(e2.x + 30, e2.y + 30));
  const DToolViewLine moved = line->View();
  c.OnEscapeKey();
  const DToolViewLine kept = line->View();
  EXPECT_EQ(0, std::memcmp(&moved, &kept, sizeof moved));
  EXPECT_NE(before.X2, kept.X2);
}

TEST_F(ToolTest, WholeToolsPastedLandVisibleAtTheClickPoint) {
  Attach();
  ChartCtrl& c = pane->ctrl;
  const CPoint m = Mid();
  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", CPoint(m.x + 120, m.y - 50));
  auto* wedge = Placed<GraphDToolWedge>(L"Wedge[0]", CPoint(m.x + 120, m.y - 50));
  auto* flag = Placed<GraphDToolFlag>(L"Flag[0]", CPoint(m.x - 120, m.y + 50));
  // One copied tool, then a set of two.
  QevmsgField one = CopyOf(channel);
  QevmsgField set(L"GraphDTools");
  for (GraphDTool* t : {static_cast<GraphDTool*>(wedge), static_cast<GraphDTool*>(flag)}) {
    QevmsgField item = set.r_Desc().PushBack(t->GetTag().c_str(), QevmsgData(t->GetTag()));
    item.r_Attr().CopyFrom(t->r_Props().r_Attr());
    item.r_Desc().CopyFrom(t->r_Props().r_Desc());
  }
  c.contextPoint = CPoint(m.x - 200, m.y + 20);
  EXPECT_EQ(1, c.PasteDTools(one));
  EXPECT_EQ(2, c.PasteDTools(set));
  ASSERT_EQ(6, dtools->GetCount());
  ASSERT_TRUE(c.PaintInto(W, H));
  std::vector<GraphDToolTwinLines*> pasted;
  for (auto pos = dtools->EnumItems(); pos;) {
    auto* t = dynamic_cast<GraphDToolTwinLines*>(dtools->GetNextItem(pos));
    if (t && t != channel && t != wedge && t != flag) pasted.push_back(t);
  }
  ASSERT_EQ(3u, pasted.size());
  const GraphDToolTwinLines* sources[] = {channel, wedge, flag};
  // Dates fall on bars: the first point lands within a bar's width of the click.
  const int bar = period->World2devX(BarDate(251), 0) - period->World2devX(BarDate(250), 0);
  for (std::size_t i = 0; i < 3; ++i) {
    GraphDToolTwinLines* t = pasted[i];
    SCOPED_TRACE(testing::Message() << i);
    EXPECT_EQ(const_cast<GraphDToolTwinLines*>(sources[i])->GetDToolType(), t->GetDToolType());
    EXPECT_EQ(1, t->IsVisibleTool());
    EXPECT_EQ(0, t->IsBarDrawn());
    EXPECT_NE(sources[i]->GetTag(), t->GetTag());
    const DToolViewChannel v = t->View(), s = const_cast<GraphDToolTwinLines*>(sources[i])->View();
    const CPoint a1(period->World2devX(v.XA1, 0), price->World2devY(v.YA1, 0));
    EXPECT_NEAR(c.contextPoint.x, a1.x, bar);
    EXPECT_NEAR(c.contextPoint.y, a1.y, 2);
    // Shape kept: the other ends keep their offsets from the first.
    const int dxs = period->World2devX(s.XB2, 0) - period->World2devX(s.XA1, 0);
    const int dxv = period->World2devX(v.XB2, 0) - a1.x;
    EXPECT_NEAR(dxs, dxv, bar);
    EXPECT_NEAR(s.YB1 - s.YA1, v.YB1 - v.YA1, std::fabs(s.YB1 - s.YA1) * 0.05 + 0.2);
    QevmsgField trend = QevmsgField(t->r_Props()).SelectObject(L"TrendItem");
    EXPECT_EQ(t->GetTag(), std::wstring(QevmsgField(trend.SelectObject(L"Tag")).c_wstr()));
  }
}

TEST_F(ToolTest, PopupCommandsGoToTheToolUnderTheClick) {
  Attach();
  ChartCtrl& c = pane->ctrl;
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  ChartCmdState none(kCmdDaily);
  c.OnUpdateChartCommand(none);
  EXPECT_FALSE(none.enabled);  // no tool under the click
  c.dtoolContext = line;
  ChartCmdState daily(kCmdDaily);
  c.OnUpdateChartCommand(daily);
  EXPECT_FALSE(daily.enabled);
  EXPECT_EQ(1, daily.check);
  c.OnChartCommand(kCmdYearly + 3);
  EXPECT_EQ(48u, line->Mask());
  ChartCmdState weekly(kCmdYearly + 3);
  c.OnUpdateChartCommand(weekly);
  EXPECT_TRUE(weekly.enabled);
  EXPECT_EQ(1, weekly.check);
  // Paste on the tool follows its own kind.
  zcharts::Statics().lastCopiedKind = L"GraphDTools";
  zcharts::Statics().lastCopiedType = L"Channel";
  ChartCmdState paste(kCmdPaste);
  c.OnUpdateChartCommand(paste);
  EXPECT_FALSE(paste.enabled);
  EXPECT_EQ(L"Paste (Channel DTools)", paste.text);
  zcharts::Statics().lastCopiedType = L"Line";
  ChartCmdState again(kCmdPaste);
  c.OnUpdateChartCommand(again);
  EXPECT_TRUE(again.enabled);
  c.dtoolContext = nullptr;
}

// The pane lays itself out before every paint until the layout answers 0, and a paint of a pane
// under a tab waits while the tab has a repaint pending. A tool that, once placed, keeps
// answering a change would hold every paint of its pane back: the pane stays blank.
TEST_F(ToolTest, APlacedToolOfEveryKindLeavesTheLayoutAtRest) {
  Attach();
  ChartCtrl& c = pane->ctrl;
  const CPoint m = Mid();
  for (std::uint32_t kind : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u, 2048u, 4096u, 0x4000u}) {
    c.DToolItemEoD(kind);
    ASSERT_NE(nullptr, c.dtoolDrawn) << kind;
    c.OnLButtonDownAt(0, m);
    c.OnMouseMoveAt(0, m);
    c.OnMouseMoveAt(0, CPoint(m.x + 20, m.y + 10));
    c.OnLButtonUpAt(0, CPoint(m.x + 20, m.y + 10));
    ASSERT_EQ(nullptr, c.dtoolDrawn) << kind;
    c.DToolItemEoD(0);
    // the tab asks its panes for a layout (a zoom, a new width): the bits reach every tool
    c.SetRecalcMask(0x800000, 0);
    int passes = 0;
    while (c.RecalcLayout(0, 1) && passes < 2 * kChartMaxLayoutPasses) ++passes;
    EXPECT_LT(passes, kChartMaxLayoutPasses) << kind;
    EXPECT_EQ(0, c.RecalcLayout(0, 1)) << kind;
  }
  EXPECT_EQ(14, dtools->GetCount());
}

// A new tool that follows the pointer whole is carried by the drag that places it: the press that
// starts the drag does not let go of it (a press that misses its handles used to, and the drag
// then left the tool where the pointer had first come).
TEST_F(ToolTest, ANewToolFollowingThePointerIsCarriedByTheDrag) {
  Attach();
  ChartCtrl& c = pane->ctrl;
  auto dev = [&](double x, double y) { return CPoint(period->World2devX(x, 0), price->World2devY(y, 0)); };
  auto mid = [](CPoint a, CPoint b) { return CPoint((a.x + b.x) / 2, (a.y + b.y) / 2); };
  // the point of each kind that follows the pointer
  const std::pair<std::uint32_t, std::function<CPoint(GraphObject*)>> kinds[] = {
      {1, [&](GraphObject* o) { const auto v = dynamic_cast<GraphDToolLine*>(o)->View(); return mid(dev(v.X1, v.Y1), dev(v.X2, v.Y2)); }},
      {4, [&](GraphObject* o) { const auto v = dynamic_cast<GraphDToolFibiVert*>(o)->View(); return mid(dev(v.XA1, v.YA), dev(v.XA2, v.YB)); }},
      {16, [&](GraphObject* o) { const auto v = dynamic_cast<GraphDToolFibiFans*>(o)->View(); return mid(dev(v.X1, v.Y1), dev(v.X2, v.Y2)); }},
      {256, [&](GraphObject* o) { const auto v = dynamic_cast<GraphDToolShape*>(o)->View(); return dev(v.X, v.Y); }},
      {1024, [&](GraphObject* o) { const auto v = dynamic_cast<GraphDToolTag*>(o)->View(); return dev(v.X, v.Y); }},
      {2048, [&](GraphObject* o) { const auto v = dynamic_cast<GraphDToolNotes*>(o)->View(); return dev(v.X, v.Y); }},
  };
  const CPoint m = Mid(), to(m.x + 60, m.y + 40);
  const int bar = period->World2devX(BarDate(251), 0) - period->World2devX(BarDate(250), 0);
  for (const auto& [kind, follower] : kinds) {
    c.DToolItemEoD(kind);
    GraphObject* tool = c.dtoolDrawn;
    ASSERT_NE(nullptr, tool) << kind;
    c.OnMouseMoveAt(0, CPoint(m.x - 3, m.y - 2));
    c.OnMouseMoveAt(0, m);
    const CPoint before = follower(tool);
    c.OnLButtonDownAt(0, m);
    for (int i = 1; i <= 4; ++i) c.OnMouseMoveAt(0, CPoint(m.x + (to.x - m.x) * i / 4, m.y + (to.y - m.y) * i / 4));
    const CPoint after = follower(tool);
    c.OnLButtonUpAt(0, to);
    ASSERT_EQ(nullptr, c.dtoolDrawn) << kind;
    EXPECT_NEAR(before.x + 60, after.x, bar) << kind;
    EXPECT_NEAR(before.y + 40, after.y, 1) << kind;
    dtools->RemoveItem(L"*", L"*");
  }
}
