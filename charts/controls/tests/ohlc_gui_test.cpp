// A price pane with a real window: its stored overlays come back through the window's queue once
// the event loop runs, not inside Create.
#include <dlfcn.h>

#include <functional>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/chartohlcseries.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/axismenus.h"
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

namespace {
std::vector<std::wstring> Texts(wxMenu& menu) {
  std::vector<std::wstring> out;
  for (wxMenuItem* it : menu.GetMenuItems())
    out.push_back(it->IsSeparator() ? L"-" : it->GetItemLabelText().ToStdWstring());
  return out;
}
}  // namespace

// Right clicks on the price pane pop, through one path, the menu the choice table names for what
// lies under the point; a choice made in an object's own menu reaches that object.
TEST_F(OHLCGuiTest, RightClicksPopTheMenuOfWhatLiesUnderThePoint) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Chart", wxPoint(0, 0), wxSize(800, 400));
  auto* panel = new wxPanel(frame);
  GraphObject root;
  QevmsgField rootNode(L"Tab");
  root.CreateGridProps(nullptr, rootNode);
  QevmsgField node(L"Charts");
  auto* pane = new ChartOHLCCtrl(L"OHLCv");
  QevmsgField item = node.DeclareItem(pane->GetUniqueTag().c_str(), QevmsgData(L"OHLCv", hvx::kWText2));
  item.DeclareItem(L"BollingerBands", QevmsgData(std::int32_t(1)));
  tab.RegisterTarget(pane, 2);
  pane->CreateGridProps(&root, node);
  pane->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, pane->Create(0, RECT{0, 0, 800, 300}, panel, 11));
  ASSERT_NE(nullptr, pane->mainSeries);
  GraphOHLCvsDSet* set = MakeWeekdayBars(200);
  pane->mainSeries->AttachOHLCvsDSet(set);
  set->Release();
  pane->mainSeries->SetPUnits(PU_DAILY);
  // The window on the last two months of bars, so the candles are drawn wide enough to click.
  const GraphDSetList& bars = pane->mainSeries->GetGraphDSet();
  pane->SetZoomPeriod(bars.GetTail()->date - 60, bars.GetTail()->date);
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return pane->EmaMgr() != nullptr; }));
  ASSERT_TRUE(pane->PaintInto(800, 300));
  GraphForm* form = pane->GetGraphForm();
  ASSERT_NE(nullptr, form);
  const CRect plot = form->GetClientRectGraphOS();

  // A point that satisfies `want`, scanning the pane.
  auto find = [&](const std::function<bool(CPoint)>& want, int step = 3) {
    for (int y = 2; y < 298; y += step)
      for (int x = 2; x < 798; x += step)
        if (want(CPoint(x, y))) return CPoint(x, y);
    return CPoint(-1, -1);
  };
  auto bare = [&](CPoint p) {
    return !form->SelectLabel(p) && !form->SelectMarkup(p, 2) && !form->SelectDTools(0, p, 2) &&
           !form->SelectHTools(0, p, 2) && !form->SelectDCurves(0, p, 2);
  };
  auto inPlot = [&](CPoint p) {
    return p.x >= plot.left && p.x < plot.right && p.y >= plot.top && p.y < plot.bottom;
  };
  // The value axis beside the plotting area, wherever the pane put it.
  GraphAxis* price = nullptr;
  for (int y = 2; y < 298 && !price; y += 3)
    for (int x = 2; x < 798 && !price; x += 3)
      if (GraphAxis* a = form->SelectAxis(CPoint(x, y), 2); a && !inPlot(CPoint(x, y))) price = a;
  ASSERT_NE(nullptr, price);
  GraphPaneLabel* priceLabel = form->SelectLabel(L"OHLCv", nullptr);
  ASSERT_NE(nullptr, priceLabel);
  GraphDSeries* bb = pane->Series(L"BB");
  ASSERT_NE(nullptr, bb);
  GraphPaneLabel* bbLabel = nullptr;
  for (auto pos = form->EnumLabels(); pos;)
    if (GraphPaneLabel* l = form->GetNextLabel(pos); l->GetOwnerDSeries() == bb) bbLabel = l;
  ASSERT_NE(nullptr, bbLabel);

  struct Case {
    const char* what;
    CPoint at;
    std::vector<std::wstring> texts;  // the menu's items as shown
    UINT choose = 0;                  // chosen once shown (0: closed unchosen)
  };
  const Case cases[] = {
      {"price axis", find([&](CPoint p) {
         return bare(p) && !inPlot(p) && !form->SelectDSeries(p, 2) && form->SelectAxis(p, 2) == price;
       }),
       {}, axiscmd::kFlipAxis},
      {"price label", find([&](CPoint p) { return form->SelectLabel(p) == priceLabel; }),
       {L"Copy", L"Paste", L"-", L"Properties"}},
      {"overlay label with a menu of its own", find([&](CPoint p) { return form->SelectLabel(p) == bbLabel; }),
       {L"Bollinger Bands (BB)", L"-", L"Copy", L"Paste", L"-", L"Properties"}},
      // on a candle's side or wick: a dark upright run of eleven pixels (grid lines are light)
      {"price series", find([&](CPoint p) {
         if (!bare(p) || !inPlot(p)) return false;
         for (int dy = -5; dy <= 5; ++dy) {
           const COLORREF c = pane->ComposedFrame()->pixel(p.x, p.y + dy);
           if (GetRValue(c) + GetGValue(c) + GetBValue(c) >= 200) return false;
         }
         return true;
       }, 1),
       {}},
      {"empty plotting area", find([&](CPoint p) { return bare(p) && inPlot(p) && !form->SelectDSeries(p, 2); }),
       {}},
  };
  using Popdown = void (*)(void*);
  auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
  ASSERT_NE(nullptr, popdown);
  const bool flippedBefore = price->IsFlipped();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(-1, c.at.x) << "no such point on the pane";
    wxTimer timer;
    std::vector<std::wstring> shown;
    bool hasFlip = false, hasSma = false;
    wxMenu* popped = nullptr;
    SetChartPopupHook([&](wxMenu& menu) {
      popped = &menu;
      shown = Texts(menu);
      hasFlip = menu.FindItem(CommandWxId(axiscmd::kFlipAxis)) != nullptr;
      hasSma = menu.FindItem(CommandWxId(33298)) != nullptr;
      timer.Bind(wxEVT_TIMER, [&menu, &c, popdown](wxTimerEvent&) {
        if (c.choose) {
          wxCommandEvent choose(wxEVT_MENU, CommandWxId(c.choose));
          choose.SetEventObject(&menu);
          menu.ProcessEvent(choose);
        }
        popdown(menu.m_menu);
      });
      timer.StartOnce(150);
    });
    const wxPoint screen = pane->ClientToScreen(wxPoint(c.at.x, c.at.y));
    pane->OnContextMenuAt(CPoint(screen.x, screen.y), false);
    SetChartPopupHook({});
    ASSERT_FALSE(shown.empty()) << "no menu popped up";
    if (!c.texts.empty()) { EXPECT_EQ(c.texts, shown); }
    const std::string what = c.what;
    // The axis's own menu; the price series answers no hits and offers no menu, so on a candle the
    // plotting area's menu stands for it.
    if (what == "price axis") {
      // The axis's own menu itself, not a copy.
      ASSERT_NE(nullptr, pane->contextAxis);
      EXPECT_EQ(pane->contextAxis->DoContextMenu(pane, c.at), popped);
    }
    EXPECT_EQ(what == "price series" || what == "empty plotting area", hasSma);
    if (what == "price series") { EXPECT_EQ(nullptr, pane->inspectSeries); }
  }
  if (price->DoContextMenu(pane, CPoint{}) && price->DoContextMenu(pane, CPoint{})->FindItem(CommandWxId(axiscmd::kFlipAxis))) {
    EXPECT_NE(flippedBefore, price->IsFlipped()) << "the axis's own menu carried out the choice";
  }
  // A keyboard menu shows nothing.
  bool any = false;
  SetChartPopupHook([&](wxMenu&) { any = true; });
  pane->OnContextMenuAt(CPoint(-1, -1), true);
  SetChartPopupHook({});
  EXPECT_FALSE(any);

  tab.RemoveTarget(pane);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

// The tab that holds a pane answers the states of its own commands, some of whose numbers the
// pane's pop-ups use for other items ("Copy Image" here): the items of a pane's pop-up take their
// states from the pane only, whatever the window the pane sits in says about those numbers (asked
// of the parent, a check on a plain item even stopped the program with a failed assertion).
TEST_F(OHLCGuiTest, PopupItemsTakeTheirStatesFromThePaneOnly) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Chart", wxPoint(0, 0), wxSize(800, 400));
  auto* panel = new wxPanel(frame);
  int parentAsked = 0;
  panel->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& e) {
    ++parentAsked;
    e.Enable(false);
    e.Check(true);
  }, CommandWxId(chartcmd::kCopyImage));
  static int asserts;
  asserts = 0;
  const wxAssertHandler_t before =
      wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString&, const wxString&) { ++asserts; });
  GraphObject root;
  QevmsgField rootNode(L"Tab");
  root.CreateGridProps(nullptr, rootNode);
  QevmsgField node(L"Charts");
  auto* pane = new ChartOHLCCtrl(L"OHLCv");
  tab.RegisterTarget(pane, 2);
  pane->CreateGridProps(&root, node);
  pane->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, pane->Create(0, RECT{0, 0, 800, 300}, panel, 11));
  GraphOHLCvsDSet* set = MakeWeekdayBars(200);
  pane->mainSeries->AttachOHLCvsDSet(set);
  set->Release();
  pane->mainSeries->SetPUnits(PU_DAILY);
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return pane->EmaMgr() != nullptr; }));
  ASSERT_TRUE(pane->PaintInto(800, 300));
  GraphForm* form = pane->GetGraphForm();
  const CRect plot = form->GetClientRectGraphOS();
  CPoint empty(-1, -1);
  for (int y = plot.top + 2; y < plot.bottom && empty.x < 0; y += 3)
    for (int x = plot.left + 2; x < plot.right && empty.x < 0; x += 3)
      if (!form->SelectLabel(CPoint(x, y)) && !form->SelectDSeries(CPoint(x, y), 2)) empty = CPoint(x, y);
  ASSERT_NE(-1, empty.x);

  using Popdown = void (*)(void*);
  auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
  ASSERT_NE(nullptr, popdown);
  wxTimer timer;
  bool shownEnabled = false, shownChecked = true, seen = false;
  SetChartPopupHook([&](wxMenu& menu) {
    // looked at once the pop-up shows, after the toolkit's own update of its items
    timer.Bind(wxEVT_TIMER, [&, m = &menu](wxTimerEvent&) {
      if (wxMenuItem* copy = m->FindItem(CommandWxId(chartcmd::kCopyImage))) {
        seen = true;
        shownEnabled = copy->IsEnabled();
        shownChecked = copy->IsCheckable() && copy->IsChecked();
      }
      popdown(m->m_menu);
    });
    timer.StartOnce(150);
  });
  const wxPoint screen = pane->ClientToScreen(wxPoint(empty.x, empty.y));
  pane->OnContextMenuAt(CPoint(screen.x, screen.y), false);
  SetChartPopupHook({});
  wxSetAssertHandler(before);
  EXPECT_TRUE(seen);
  EXPECT_TRUE(shownEnabled);
  EXPECT_FALSE(shownChecked);
  EXPECT_EQ(0, asserts);
  EXPECT_EQ(0, parentAsked);

  tab.RemoveTarget(pane);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
