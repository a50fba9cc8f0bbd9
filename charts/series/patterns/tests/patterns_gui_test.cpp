// The detectors in a real price pane under a display: right clicks on their labels open menus
// 4026 and 4045 through the real pop-up and a chosen item reaches the label; the labels' pages and
// every pattern page fill a real properties pane. The picture goes beside the test binary
// (artefacts/detectors.png); with VANTELO_SCREENSHOTS set it also replaces
// docs/screenshots/detectors.png.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/series/patterns/graphdseriesharmonics.h"
#include "charts/series/patterns/graphdseriesreversals.h"
#include "charts/series/patterns/graphdseriestdemark.h"
#include "platform/canvas.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

constexpr int kW = 1000, kH = 420, kBars = 520, kShown = 90;

class PatternsGui : public PaneTest {};

std::vector<std::wstring> Texts(wxMenu* menu) {
  std::vector<std::wstring> out;
  for (wxMenuItem* it : menu->GetMenuItems()) out.push_back(it->IsSeparator() ? L"-" : it->GetItemLabelText().ToStdWstring());
  return out;
}

// Right-clicks the label; the texts of the pop-up the label showed, with `choose` carried out from
// it while it is open. Another pop-up (the label missed) is closed at once and gives nothing.
std::vector<std::wstring> RightClick(ChartOHLCCtrl* pane, GraphLabel* label, UINT choose, std::wstring* sub = nullptr) {
  const CRect lr = label->GetObjectRect();
  const wxPoint screen = pane->ClientToScreen(wxPoint(lr.left + 4, (lr.top + lr.bottom) / 2));
  using Popdown = void (*)(void*);
  auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
  if (!popdown) return {};
  wxMenu* own = label->DoContextMenu(pane, CPoint());  // loaded once: the one the click shows
  if (!own) return {};
  bool shown = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    shown = true;
    own->SendEvent(CommandWxId(choose));  // to the menu, then the window that shows it
    popdown(own->m_menu);
  });
  // Every pop-up passes the hook just before it shows: the label's own is left to the timer, any
  // other is closed once it is up.
  wxTimer missed;
  SetChartPopupHook([&](wxMenu& other) {
    if (&other == own) return;
    timer.Stop();
    missed.Bind(wxEVT_TIMER, [&other, popdown](wxTimerEvent&) { popdown(other.m_menu); });
    missed.StartOnce(150);
  });
  timer.StartOnce(300);
  pane->OnContextMenuAt(CPoint(screen.x, screen.y), false);
  SetChartPopupHook({});
  if (!shown) return {};
  if (sub)
    for (wxMenuItem* it : own->GetMenuItems())
      if (it->GetSubMenu())
        *sub += it->GetItemLabelText().ToStdWstring() + L":" + std::to_wstring(it->GetSubMenu()->GetMenuItemCount()) + L" ";
  return Texts(own);
}

std::vector<std::wstring> ItemNames(CZypropertiesWnd& pane) {
  std::vector<std::wstring> out;
  QevmsgField& own = pane.Model().OwnTree();
  for (std::uint32_t i = 0; i < own.r_Desc().GetCount(); ++i) out.emplace_back(QevmsgField(own.r_Desc().GetAt(i)).c_name());
  return out;
}

}  // namespace

TEST_F(PatternsGui, LabelMenusFromRightClicksAndThePages) {
  plat::setUiFontFamily(L"DejaVu Sans");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Detectors", wxPoint(0, 0), wxSize(kW + 420, kH + 40));
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, kH));
  auto* props = new CZypropertiesWnd(L"");
  ASSERT_TRUE(props->Create(frame));
  props->SetSize(kW, 0, 400, kH);

  GraphObject root;
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  auto* price = new ChartOHLCCtrl(L"OHLCv");
  tab.RegisterTarget(price, static_cast<short>(0xFF81));
  price->CreateGridProps(&root, node);
  price->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, price->Create(0, RECT{0, 0, kW, kH}, panel, 20001));
  // Latched into the form as the stack does: every series the pane makes gets the bars.
  GraphOHLCvsDSet* set = MakeWeekdayBars(kBars);
  price->GetGraphForm()->LatchOHLCvsDSet(set);
  set->Release();
  price->mainSeries->SetPUnits(PU_DAILY);
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return price->EmaMgr() != nullptr; }));

  ASSERT_EQ(1, price->OnChartCommand(ohlccmd::kReversalsA));
  ASSERT_EQ(1, price->OnChartCommand(ohlccmd::kTDemark));
  auto* rev = dynamic_cast<GraphDSeriesReversals*>(price->Series(L"Reversals-A"));
  auto* td = dynamic_cast<GraphDSeriesTDemark*>(price->Series(L"TDemark"));
  ASSERT_NE(nullptr, rev);
  ASSERT_NE(nullptr, td);
  const auto& items = price->mainSeries->GetGraphDSet();
  price->SetZoomPeriod(items[kBars - kShown]->date, items[kBars - 1]->date);
  price->Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return price->CompositionCount() > 0 && rev->GetLabel() && td->GetLabel(); }));
  EXPECT_EQ(static_cast<std::size_t>(kBars), rev->UnitItems(PU_DAILY).size());
  GraphLabelReversals* rl = rev->GetLabel();
  GraphLabelTDemark* tl = td->GetLabel();
  ASSERT_TRUE(PumpUntil([&] { return rl->GetObjectRect().Width() > 20 && tl->GetObjectRect().Width() > 20; }));

  // Menu 4026: only this series' switch, the popups, and the EMA item chosen turns the line off.
  std::wstring subs;
  std::vector<std::wstring> offered = RightClick(price, rl, 33882, &subs);
  EXPECT_EQ((std::vector<std::wstring>{L"Reversals-A", L"-", L"EMA", L"-", L"Bullish", L"Bearish", L"-", L"Copy",
                                       L"Paste", L"-", L"Properties"}),
            offered);
  EXPECT_EQ(L"Bullish:22 Bearish:22 ", subs);
  EXPECT_FALSE(rl->EMALine());

  // Menu 4045: "Sequential" chosen.
  offered = RightClick(price, tl, 33106);
  EXPECT_EQ((std::vector<std::wstring>{L"TDemark", L"-", L"Countdown", L"Sequential", L"Combo", L"-",
                                       L"Moving Average", L"-", L"Tags", L"Projection", L"-", L"Copy", L"Paste", L"-",
                                       L"Properties"}),
            offered);
  EXPECT_EQ(9u, tl->Options());

  // The labels' pages: their own items carry their markers.
  rl->LatchWithZypropsWnd(props, nullptr);
  EXPECT_EQ(L"Reversals Overlay Label", props->GetComboBox()->GetValue().ToStdWstring());
  std::vector<std::wstring> names = ItemNames(*props);
  for (const wchar_t* key : {L"PeriodsEMA", L"PenBox", L"BrushBull", L"BrushBear", L"PenEMA"})
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), key)) << std::wstring(key);
  props->ClearPropList();
  tl->LatchWithZypropsWnd(props, nullptr);
  names = ItemNames(*props);
  for (const wchar_t* key : {L"PeriodSetupLB", L"PeriodCombo", L"PenBuildup", L"FontCombo"})
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), key)) << std::wstring(key);
  EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), L"TDemarkOptions"));

  // Every pattern page: its combo tag and its two reference items; defaults fill empty items
  // only, and shared addresses are shared.
  for (const auto& page : GraphDSeriesReversals::PatternPages()) {
    SCOPED_TRACE(std::wstring(page.set));
    props->ClearPropList();
    rev->LatchWithZypropsWnd_Pattern(page, props, nullptr);
    EXPECT_EQ(std::wstring(page.comboTag), props->GetComboBox()->GetValue().ToStdWstring());
    names = ItemNames(*props);
    EXPECT_EQ((std::vector<std::wstring>{L"Wiki", L"UTube1"}), names);
    QevmsgField entry = rev->CreateGridProps_RToolRefURLs(rev->GetParentObject(), page.set);
    EXPECT_EQ(std::wstring(page.video ? page.video : L""), entry.SelectItem(L"UTube1").c_wstr());
  }
  const auto* inside = GraphDSeriesReversals::FindPage(0x80, true);
  const auto* outside = GraphDSeriesReversals::FindPage(0x800, true);
  ASSERT_TRUE(inside && outside);
  EXPECT_EQ(std::wstring(inside->video), outside->video);
  QevmsgField hammer = rev->CreateGridProps_RToolRefURLs(rev->GetParentObject(), L"Bullish-Hammer");
  hammer.SelectItem(L"Wiki").SetData(QevmsgData(L"https://example.org/mine", hvx::kWText2));
  rev->LatchWithZypropsWnd_Pattern(*GraphDSeriesReversals::FindPage(0x4, true), props, nullptr);
  EXPECT_EQ(std::wstring(L"https://example.org/mine"), hammer.SelectItem(L"Wiki").c_wstr());
  // No pattern selected: the series adds nothing.
  props->ClearPropList();
  rev->SelectItem(CPoint(-100, -100), 0);
  EXPECT_EQ(nullptr, rev->LatchWithZypropsWnd(props, nullptr));
  EXPECT_TRUE(ItemNames(*props).empty());

  // The picture.
  price->Invalidate();
  const std::uint64_t before = price->CompositionCount();
  ASSERT_TRUE(PumpUntil([&] { return price->CompositionCount() > before; }));
  EXPECT_GE(rev->Drawn().size(), 2u);
  plat::ImageCanvas shot(kW, kH);
  shot.pasteRect(price->Screen()->copyRect({0, 0, kW, kH}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, shot.writePng((dir / "detectors.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok, shot.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/detectors.png"));
  }

  tab.RemoveTarget(price);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

TEST_F(PatternsGui, HarmonicsFromThePaneMenuAndItsLabelMenuOnARightClick) {
  plat::setUiFontFamily(L"DejaVu Sans");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Harmonics", wxPoint(0, 0), wxSize(kW + 420, kH + 40));
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, kH));
  auto* props = new CZypropertiesWnd(L"");
  ASSERT_TRUE(props->Create(frame));
  props->SetSize(kW, 0, 400, kH);
  GraphObject root;
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  auto* price = new ChartOHLCCtrl(L"OHLCv");
  tab.RegisterTarget(price, static_cast<short>(0xFF81));
  price->CreateGridProps(&root, node);
  price->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, price->Create(0, RECT{0, 0, kW, kH}, panel, 20001));
  // A random walk: swings of every size.
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Walk");
  std::uint32_t seed = 2024;
  auto uniform = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  double close = 40;
  for (int i = 0, day = 0; i < 300; ++day) {
    const double date = 44200 + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close;
    // One draw a statement: the order of draws inside one expression is the compiler's.
    const double big = uniform();
    const double small = uniform();
    close = open * (1 + 0.04 * (big - 0.5) + 0.02 * (small - 0.5));
    const double below = uniform();
    const double above = uniform();
    set->AppendOHLCvsDSet(date, L'D', open, std::max(open, close) * (1 + 0.008 * above),
                          std::min(open, close) * (1 - 0.008 * below), close, 1e6, 0, 0);
    ++i;
  }
  price->GetGraphForm()->LatchOHLCvsDSet(set);
  set->Release();
  price->mainSeries->SetPUnits(PU_DAILY);
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return price->EmaMgr() != nullptr; }));

  // The pane's menu command makes the real series, which finds patterns once painted.
  ASSERT_EQ(1, price->OnChartCommand(ohlccmd::kHarmonicsA));
  auto* har = dynamic_cast<GraphDSeriesHarmonics*>(price->Series(L"Harmonics-A"));
  ASSERT_NE(nullptr, har);
  const auto& items = price->mainSeries->GetGraphDSet();
  price->SetZoomPeriod(items[150]->date, items[299]->date);
  price->Invalidate();
  ASSERT_TRUE(PumpUntil([&] { return price->CompositionCount() > 0 && har->GetLabel(); }));
  GraphLabelHarmonics* hl = har->GetLabel();
  ASSERT_TRUE(PumpUntil([&] { return hl->GetObjectRect().Width() > 20 && !har->Drawn().empty(); }));

  // Menu 4072 on a right click on the label: bullish "De-Select All" chosen from its pop-up.
  std::wstring subs;
  const std::vector<std::wstring> offered = RightClick(price, hl, 33674, &subs);
  EXPECT_EQ((std::vector<std::wstring>{L"Harmonics-A", L"-", L"Bullish", L"Bearish", L"-", L"Limit High",
                                       L"ZigZag Line", L"Limit Low", L"-", L"Absolute", L"Percentage", L"-", L"Copy",
                                       L"Paste", L"-", L"Properties"}),
            offered);
  EXPECT_EQ(L"Bullish:14 Bearish:14 ", subs);
  EXPECT_EQ(0x601u, hl->BullMask());
  int bullish = 0;
  for (HarmonicsItem* it : har->UnitItems(PU_DAILY)) bullish += it->pattern && it->pattern->bullish;
  EXPECT_EQ(0, bullish);

  // The label's page.
  hl->LatchWithZypropsWnd(props, nullptr);
  EXPECT_EQ(L"Harmonics Overlay Label", props->GetComboBox()->GetValue().ToStdWstring());
  const std::vector<std::wstring> names = ItemNames(*props);
  for (const wchar_t* key : {L"ZigZagXApc", L"BullishOSpc", L"BearishOSpc", L"PenBull", L"BrushBull", L"PenBear",
                             L"BrushBear"})
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), key)) << std::wstring(key);
  EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), L"HToolBullish"));

  tab.RemoveTarget(price);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
