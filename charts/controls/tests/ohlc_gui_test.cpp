// A price pane with a real window: its stored overlays come back through the window's queue once
// the event loop runs, not inside Create.
#include <wx/frame.h>
#include <wx/panel.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/ohlcstandins.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "platform/testing/wxtest.h"

class OHLCGuiTest : public PaneTest {};

TEST_F(OHLCGuiTest, StoredOverlaysComeBackThroughTheWindowQueue) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Chart", wxPoint(0, 0), wxSize(800, 400));
  auto* panel = new wxPanel(frame);
  GraphObject root;
  QevmsgField rootNode(L"Tab");
  root.CreateGridProps(nullptr, rootNode);
  QevmsgField node(L"Charts");
  auto* pane = new ChartOHLCCtrl(L"OHLCv");
  QevmsgField item = node.DeclareItem(pane->GetUniqueTag().c_str(), QevmsgData(L"OHLCv", hvx::kWText2));
  item.DeclareItem(L"BollingerBands", QevmsgData(std::int32_t(1)));
  item.DeclareItem(L"ChandelierExit", QevmsgData(std::int32_t(2)));
  item.DeclareItem(L"DSeriesMgrEMA", QevmsgData(std::int32_t(0)));
  tab.RegisterTarget(pane, 2);
  pane->CreateGridProps(&root, node);
  pane->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, pane->Create(0, RECT{0, 0, 800, 300}, panel, 11));
  ASSERT_NE(nullptr, pane->GetHandle());
  // Nothing yet: the commands wait in the queue.
  EXPECT_EQ(nullptr, pane->SmaMgr());
  EXPECT_EQ(nullptr, pane->Series(L"BB"));
  EXPECT_EQ(0, pane->bollingerBandsFlag.Get());
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return pane->EmaMgr() != nullptr; }));

  ASSERT_NE(nullptr, pane->Series(L"BB"));
  EXPECT_TRUE(pane->Series(L"BB")->IsObjectEoD());
  EXPECT_EQ(1, pane->bollingerBandsFlag.Get());
  ASSERT_NE(nullptr, pane->Series(L"Chandelier"));
  EXPECT_EQ(2, pane->Series(L"Chandelier")->GetDrawStyle());
  EXPECT_EQ(2, pane->chandelierExitFlags.Get());
  ASSERT_NE(nullptr, pane->SmaMgr());
  EXPECT_TRUE(pane->SmaMgr()->IsObjectEoD());
  EXPECT_FALSE(pane->EmaMgr()->IsObjectEoD());
  EXPECT_EQ(0, pane->emaMgrFlag.Get());

  // A script's overlay is carried out at once, even with a window.
  GraphDSeries* sar = pane->CreateEASeries(L"SAR");
  ASSERT_NE(nullptr, sar);
  EXPECT_EQ(L"SAR", sar->GetTag());

  tab.RemoveTarget(pane);
  frame->Destroy();  // destroys the pane with its panel
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
