// The price pane's right click on a drawing tool: the tool's own popup, its unit checks routed
// to the tool under the click.
#include "charts/controls/tests/ohlc_fixture.h"
#include "charts/tools/graphdtoollines.h"

using namespace dtool;

TEST_F(OHLCTest, RightClickOnAChannelShowsItsPopupWithItsChecks) {
  TestOHLC* p = MakeDrained();
  p->PaintInto(800, 250);
  const CRect g = p->GetGraphForm()->GetClientRectGraphIS();
  const CPoint m((g.left + g.right) / 2, (g.top + g.bottom) / 2);
  p->DToolItemEoD(0x4000);
  auto* channel = dynamic_cast<GraphDToolChannel*>(p->dtoolDrawn);
  ASSERT_NE(nullptr, channel);
  const CPoint to(m.x + 150, m.y - 30);
  // The release comes at the point of the last move and must clear dtoolDrawn, so from here on the
  // channel is reached through the pointer taken before it.
  p->OnMouseMoveAt(0, to);
  p->OnLButtonUpAt(0, to);
  ASSERT_EQ(nullptr, p->dtoolDrawn);
  p->Invalidate();
  p->PaintInto(800, 250);
  ASSERT_EQ(1, channel->IsVisibleTool());

  // On line A, half-way.
  GraphAxis* ax = channel->GetMapAxisX();
  GraphAxis* ay = channel->GetMapAxisY();
  const DToolViewChannel v = channel->View();
  // The mean of both ends in device units lies on the drawn line wherever the tool put its ends: x
  // of 200 and 350 gives 275.
  const CPoint onA((ax->World2devX(v.XA1, 0) + ax->World2devX(v.XA2, 0)) / 2,
                   (ay->World2devY(v.YA1, 0) + ay->World2devY(v.YA2, 0)) / 2);
  ChartMenu unused;
  ASSERT_EQ(OHLCMenu::DTool, p->ContextMenuAt(onA, false, unused));
  EXPECT_EQ(channel, p->dtoolContext);
  const ChartMenu* popup = p->ItemPopup(OHLCMenu::DTool);
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(DrawingToolsPopup(10), popup);
  EXPECT_EQ(L"Channel DTool", popup->Entries()[0].text);
  const ChartCmdState daily = State(p, kCmdDaily);
  EXPECT_EQ(1, daily.check);
  EXPECT_FALSE(daily.enabled);
  EXPECT_EQ(0, State(p, kCmdYearly).check);
  p->OnChartCommand(kCmdYearly);
  EXPECT_EQ(1, State(p, kCmdYearly).check);
  // 32 + 2 = 34: two unit bits stand together, so checking yearly adds to the mask and does not
  // replace it.
  EXPECT_EQ(32u | 2u, channel->Mask());
  // Off the tools the popups are the chart's.
  CPoint off(-1, -1);
  // Tries four points 3 pixels inside the corners and keeps the last one the channel does not hit;
  // if it hits all four, off.x stays -1 and the test stops.
  for (CPoint q : {CPoint(g.left + 3, g.top + 3), CPoint(g.left + 3, g.bottom - 3), CPoint(g.right - 3, g.top + 3),
                   CPoint(g.right - 3, g.bottom - 3)})
    if (!channel->ContextHitTest(0, q, 2)) off = q;
  ASSERT_NE(-1, off.x);
  ChartMenu area;
  EXPECT_NE(OHLCMenu::DTool, p->ContextMenuAt(off, false, area));
  EXPECT_EQ(nullptr, p->ItemPopup(OHLCMenu::DTool));
}
