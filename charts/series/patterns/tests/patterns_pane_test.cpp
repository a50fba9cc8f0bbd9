// The price pane with the pattern detectors: its commands make the real series over two years of
// daily bars, the labels' menu commands reach the labels through the pane, and the picture of
// both (the last four months) goes beside the test binary (artefacts/pattern-detectors.png) and,
// with VANTELO_SCREENSHOTS set, to docs/screenshots/pattern-detectors.png.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "charts/controls/tests/ohlc_fixture.h"
#include "charts/model/graphformgeom.h"
#include "charts/series/patterns/graphdseriesharmonics.h"
#include "charts/tools/graphhtool.h"
#include "charts/series/patterns/graphdseriesreversals.h"
#include "charts/series/patterns/graphdseriestdemark.h"
#include "platform/text.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

using namespace ohlccmd;

namespace {

int Ink(plat::ImageCanvas& c, COLORREF colour, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += c.pixel(x, y) == colour;
  return n;
}

// Weekday bars of a random walk (2 % a day) with wicks: swings of every size, so patterns form.
GraphOHLCvsDSet* MakeWalkBars(int bars, double firstDate = 44200) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Walk");
  std::uint32_t seed = 2024;
  auto uniform = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  double close = 40;
  for (int i = 0, day = 0; i < bars; ++day) {
    const double date = firstDate + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close;
    // One draw a statement: the order of draws inside one expression is the compiler's.
    const double big = uniform();
    const double small = uniform();
    close = open * (1 + 0.04 * (big - 0.5) + 0.02 * (small - 0.5));
    const double high = std::max(open, close) * (1 + 0.008 * uniform());
    const double low = std::min(open, close) * (1 - 0.008 * uniform());
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, 1e6, 0, 0);
    ++i;
  }
  return set;
}

}  // namespace

TEST_F(OHLCTest, PricePaneMakesTheDetectorsRoutesTheirLabelsAndDrawsThem) {
  plat::setUiFontFamily(L"DejaVu Sans");
  constexpr int W = 1000, H = 420;
  TestOHLC* p = MakePane(node, true, 0);
  p->ProcessPendingEvents();
  GraphOHLCvsDSet* set = MakeWeekdayBars(520);
  p->GetGraphForm()->LatchOHLCvsDSet(set);
  set->Release();

  ASSERT_EQ(1, p->OnChartCommand(kReversalsA));
  auto* rev = dynamic_cast<GraphDSeriesReversals*>(p->Series(L"Reversals-A"));
  ASSERT_NE(nullptr, rev);
  EXPECT_TRUE(rev->IsOverlay());
  rev->RecalcDSet();
  GraphLabelReversals* rl = rev->GetLabel();
  ASSERT_NE(nullptr, rl);
  EXPECT_EQ(1, rl->IsOverlay());
  int patterns = 0;
  for (ReversalsItem* it : rev->UnitItems(PU_DAILY)) patterns += it->pattern != nullptr;
  EXPECT_GT(patterns, 10);

  ASSERT_EQ(1, p->OnChartCommand(kTDemark));
  auto* td = dynamic_cast<GraphDSeriesTDemark*>(p->Series(L"TDemark"));
  ASSERT_NE(nullptr, td);
  td->RecalcDSet();
  ASSERT_NE(nullptr, td->GetLabel());
  int completed = 0;
  for (TDemarkItem* it : td->UnitItems(PU_DAILY)) completed += it->setupBuy == L'C' || it->setupSell == L'C';
  EXPECT_GT(completed, 2);

  // The reversal label's own items through the pane: state, then a toggle that searches again.
  p->contextObject = rl;
  EXPECT_EQ(1, State(p, 33801).check);
  EXPECT_TRUE(State(p, 33801).enabled);
  EXPECT_FALSE(State(p, 33820).enabled);
  ASSERT_EQ(1, p->OnChartCommand(33831));  // bullish off
  EXPECT_FALSE(State(p, 33801).enabled);
  int bullish = 0;
  for (ReversalsItem* it : rev->UnitItems(PU_DAILY)) bullish += it->pattern && it->pattern->bullish;
  EXPECT_EQ(0, bullish);
  ASSERT_EQ(1, p->OnChartCommand(33831));
  EXPECT_EQ(1, State(p, 33882).check);
  // The DeMark label's: the mode as a radio group.
  p->contextObject = td->GetLabel();
  EXPECT_EQ(1, State(p, 33107).check);
  ASSERT_EQ(1, p->OnChartCommand(33106));
  EXPECT_EQ(9u, td->GetLabel()->Options());
  EXPECT_EQ(1, State(p, 33106).check);
  EXPECT_EQ(0, State(p, 33107).check);
  ASSERT_EQ(1, p->OnChartCommand(33107));
  p->contextObject = nullptr;

  // The last four months on screen, on a pane the picture's size.
  const CRect whole(0, 0, W, H);
  p->SetObjectRect(whole);
  p->GetGraphForm()->SetObjectRect(whole);
  p->GetGraphForm()->RecalcLayout(0x78800, 0);
  const auto& items = p->PriceSeries()->GetGraphDSet();
  p->SetZoomPeriod(items[items.GetCount() - 85]->date, items[items.GetCount() - 1]->date);
  ASSERT_TRUE(p->PaintInto(W, H));
  plat::ImageCanvas shot(W, H);
  shot.pasteRect(p->Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, shot.writePng((dir / "pattern-detectors.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              shot.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/pattern-detectors.png"));
  }
  EXPECT_GE(rev->Drawn().size(), 2u);
  // The EMA line in its red; the DeMark setup lines in navy.
  EXPECT_GT(Ink(shot, RGB(255, 0, 0), 0, W, 0, H), 50);
  EXPECT_GT(Ink(shot, RGB(0, 0, 128), 0, W, 0, H), 20);

  // Off again: hidden, patterns dropped.
  p->OnChartCommand(kReversalsA);
  EXPECT_FALSE(rev->IsObjectEoD());
  EXPECT_TRUE(rev->Drawn().empty());
}

TEST_F(OHLCTest, PricePaneMakesTheHarmonicsSeriesRoutesItsLabelAndDrawsPatterns) {
  plat::setUiFontFamily(L"DejaVu Sans");
  constexpr int W = 1000, H = 420;
  TestOHLC* p = MakePane(node, true, 0);
  p->ProcessPendingEvents();
  GraphOHLCvsDSet* set = MakeWalkBars(400);
  p->GetGraphForm()->LatchOHLCvsDSet(set);
  set->Release();

  ASSERT_EQ(1, p->OnChartCommand(kHarmonicsB));
  auto* har = dynamic_cast<GraphDSeriesHarmonics*>(p->Series(L"Harmonics-B"));
  ASSERT_NE(nullptr, har);
  EXPECT_TRUE(har->IsOverlay());
  har->RecalcDSet();
  GraphLabelHarmonics* hl = har->GetLabel();
  ASSERT_NE(nullptr, hl);
  EXPECT_EQ(24022, hl->GetOrder());
  // A finer trigger than the default, through the label's page item.
  QevmsgField trigger(L"ZigZagXApc");
  trigger.SetData(QevmsgData(4.0));
  trigger.r_Attr().DeclareItem(L"$LabelHarmonics", QevmsgData(L"", hvx::kWText2));
  hl->UpdateGridProps(trigger, 0);
  har->RecalcLayout(SERIES_RECALC_DATA, 1);
  har->RecalcDSet();
  std::vector<HarmonicsItem*> withPattern;
  int pivots = 0;
  for (HarmonicsItem* it : har->UnitItems(PU_DAILY)) {
    if (it->pattern) withPattern.push_back(it);
    pivots += it->zigzag != GDSET_MISSING;
  }
  EXPECT_GT(pivots, 10);
  ASSERT_GE(withPattern.size(), 2u);

  // The label's own items through the pane.
  p->contextObject = hl;
  EXPECT_EQ(1, State(p, 33661).check);
  EXPECT_TRUE(State(p, 33661).enabled);
  EXPECT_FALSE(State(p, 33669).enabled);  // HaS
  EXPECT_EQ(1, State(p, 33694).check);  // "Absolute" by default
  EXPECT_EQ(0, State(p, 33695).check);
  ASSERT_EQ(1, p->OnChartCommand(33675));  // bullish off: searched again at once
  EXPECT_FALSE(State(p, 33661).enabled);
  int bullish = 0;
  for (HarmonicsItem* it : har->UnitItems(PU_DAILY)) bullish += it->pattern && it->pattern->bullish;
  EXPECT_EQ(0, bullish);
  ASSERT_EQ(1, p->OnChartCommand(33675));
  ASSERT_EQ(1, p->OnChartCommand(33695));  // percentage labels
  EXPECT_EQ(0x17u, hl->Options());
  ASSERT_EQ(1, p->OnChartCommand(33694));
  EXPECT_EQ(0xFu, hl->Options());
  p->contextObject = nullptr;
  withPattern.clear();
  for (HarmonicsItem* it : har->UnitItems(PU_DAILY))
    if (it->pattern) withPattern.push_back(it);
  ASSERT_FALSE(withPattern.empty());

  // The last pattern on screen with the bars around it.
  const GraphsvrDSeriesobHarmonic* ob = withPattern.back()->pattern;
  const CRect whole(0, 0, W, H);
  p->SetObjectRect(whole);
  p->GetGraphForm()->SetObjectRect(whole);
  p->GetGraphForm()->RecalcLayout(0x78800, 0);
  p->SetZoomPeriod(ob->items[0]->date - 20, ob->items[4]->date + 25);
  // Alone, the pane takes its axis margins from itself, as its stack would give them.
  GraphForm* form = p->GetGraphForm();
  for (int round = 0; round < 2; ++round) {
    for (int changed = 1, passes = 0; changed && passes < 6; ++passes) {
      changed = form->RecalcLayout(0, 1);
      changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
    }
    ASSERT_TRUE(p->PaintInto(W, H));  // the first paint measures the axis labels
  }
  plat::ImageCanvas shot(W, H);
  shot.pasteRect(p->Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, shot.writePng((dir / "harmonics.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok, shot.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/harmonics.png"));
  }
  EXPECT_FALSE(har->Drawn().empty());
  EXPECT_NE(har->Drawn().end(), std::find(har->Drawn().begin(), har->Drawn().end(), ob));
  EXPECT_TRUE(static_cast<GraphHTool*>(ob->Tool())->IsVisibleTool());

  // Off again: hidden, patterns and tools dropped; on again: searched again.
  p->OnChartCommand(kHarmonicsB);
  EXPECT_FALSE(har->IsObjectEoD());
  EXPECT_TRUE(har->Drawn().empty());
  EXPECT_EQ(0, har->HTools()->GetCount());
}
