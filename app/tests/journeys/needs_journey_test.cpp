// A ribbon button that acts on something the chart holds is offered only while the chart holds it:
// Erase All while the chart shown has a drawing tool, the placing tools while it has bars.
#include <wx/image.h>

#include "app/tests/journeys/journey.h"

#include "charts/controls/chartohlcctrl.h"

namespace journey::needs_journey {
namespace {

constexpr const char* kPage = "Price Chart";

class Needs : public Journey {};

TEST_F(Needs, EraseAllIsOfferedWhileTheChartHoldsADrawing) {
  OpenFromWorkspace("ALM0 Daily");
  ChartOHLCCtrl* pane = FindFirst<ChartOHLCCtrl>(ActiveTab());
  ASSERT_NE(nullptr, pane);
  EXPECT_TRUE(RibbonState(kPage, "Trend Line").enabled) << "the chart has bars: its tools are offered";
  EXPECT_FALSE(RibbonState(kPage, "Erase All").enabled) << "offered on a chart with no drawing";

  PressRibbon(kPage, "Trend Line");
  ASSERT_TRUE(DragDraws(pane)) << "the trend line was not drawn";
  EXPECT_TRUE(RibbonState(kPage, "Erase All").enabled) << "greyed with a trend line on the chart";

  const std::size_t asked = Questions().size();
  const wxImage drawn = Shot(pane);
  AnswerNextQuestion(AskAnswer::Yes);
  PressRibbon(kPage, "Erase All");
  Settle();
  EXPECT_EQ(asked + 1, Questions().size()) << "Erase All asked nothing";
  EXPECT_FALSE(SameImage(drawn, Shot(pane))) << "the trend line stayed";
  EXPECT_FALSE(RibbonState(kPage, "Erase All").enabled) << "offered again with nothing left to erase";

  // another chart tab in front: its own drawings count, not the first one's
  PressRibbon(kPage, "Trend Line");
  ASSERT_TRUE(DragDraws(pane)) << "the second trend line was not drawn";
  OpenFromWorkspace("ALM0 P&F");
  EXPECT_TRUE(RibbonState("Point && Figure", "Trend Line").enabled) << "the point-and-figure chart has bars";
  ASSERT_TRUE(SelectTab("ALM0 Daily"));
  Settle();
  EXPECT_TRUE(RibbonState(kPage, "Erase All").enabled) << "greyed back on the chart with the trend line";
}

}  // namespace
}  // namespace journey::needs_journey
