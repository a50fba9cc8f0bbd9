// The moving averages on the price pane: three single averages from the managers' lists, the
// multiple averages, the rainbow and the standard pivots on a daily chart, made by the pane's
// commands and drawn. The picture goes beside the test binary (artefacts/moving-averages.png)
// and, with VANTELO_SCREENSHOTS set, to docs/screenshots/moving-averages.png.
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <tuple>
#include <vector>

#include "charts/controls/tests/ohlc_fixture.h"
#include "charts/series/overlays/averages/ovl_fans.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "charts/series/overlays/pivots/ovl_pivot.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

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

// The weekday bars with the coarser bars of every unit before the days of their period, as the
// data set places them: each dated at its period's start, spanning its days' prices.
GraphOHLCvsDSet* WithPeriodBars(GraphOHLCvsDSet* daily) {
  struct Bar {
    double date, open, high, low, close, volume;
  };
  std::vector<Bar> days;
  const auto& list = *daily->GetOHLCvsDataset();
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    const GraphDSet* d = list[i];
    days.push_back({d->date, d->open, d->high, d->low, d->close, d->volume});
  }
  auto start = [](double date, int unit) {
    const COleDateTime t(date);
    switch (unit) {
      case 1: return COleTime_SoYear(t).m_dt;
      case 2: return COleTime_SoQuarter(t).m_dt;
      case 3: return COleTime_SoMonth(t).m_dt;
      default: return COleTime_SoWeek(t).m_dt;
    }
  };
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  const wchar_t letters[] = L"?YQMW";
  std::array<double, 5> current{};
  for (std::size_t i = 0; i < days.size(); ++i) {
    for (int unit = 1; unit <= 4; ++unit) {
      const double s0 = std::floor(start(days[i].date, unit));
      if (s0 == current[static_cast<std::size_t>(unit)]) continue;
      current[static_cast<std::size_t>(unit)] = s0;
      Bar b = days[i];
      for (std::size_t j = i + 1; j < days.size() && std::floor(start(days[j].date, unit)) == s0; ++j) {
        b.high = std::max(b.high, days[j].high);
        b.low = std::min(b.low, days[j].low);
        b.close = days[j].close;
        b.volume += days[j].volume;
      }
      set->AppendOHLCvsDSet(s0, letters[unit], b.open, b.high, b.low, b.close, b.volume, 0, 0);
    }
    set->AppendOHLCvsDSet(days[i].date, L'D', days[i].open, days[i].high, days[i].low, days[i].close, days[i].volume,
                          0, 0);
  }
  daily->Release();
  return set;
}

}  // namespace

TEST_F(OHLCTest, PricePaneDrawsTheMovingAveragesRainbowAndPivots) {
  plat::setUiFontFamily(L"DejaVu Sans");
  constexpr int W = 900, H = 360;
  TestOHLC* p = MakePane(node, true, 0);
  p->ProcessPendingEvents();
  GraphOHLCvsDSet* set = WithPeriodBars(MakeWeekdayBars(2600));
  p->GetGraphForm()->LatchOHLCvsDSet(set);
  set->Release();

  // The fans first, so that the single averages are drawn over them.
  for (UINT id : {kRainbow, kMMA, kPivotStandard}) ASSERT_EQ(1, p->OnChartCommand(id)) << id;
  // SMA020d, SMA050d and EMA200d from the default daily lists.
  for (ChartxMAnnnMgr* mgr : {p->SmaMgr(), p->EmaMgr()}) {
    ASSERT_NE(nullptr, mgr);
    ChartMenu menu = p->ChartAreaMenu();
    mgr->AddMenuItems(menu);
  }
  for (UINT id : {33308u, 33314u, 33422u}) ASSERT_EQ(1, p->OnChartCommand(id)) << id;
  for (const wchar_t* tag : {L"SMA020d", L"SMA050d", L"EMA200d"}) {
    auto* s = dynamic_cast<GraphDSeriesxMAnnn*>(p->Series(tag));
    ASSERT_NE(nullptr, s) << plat::to_utf8(tag);
    s->RecalcDSet();
    ASSERT_NE(nullptr, s->Label()) << plat::to_utf8(tag);
    EXPECT_NE(GDSET_MISSING, s->Items(PU_DAILY).back()->average);
  }

  auto* mma = dynamic_cast<GraphDSeriesMMA*>(p->Series(L"MMA"));
  auto* rainbow = dynamic_cast<GraphDSeriesRainbow*>(p->Series(L"Rainbow"));
  auto* pivots = dynamic_cast<GraphDSeriesPIVOT*>(p->Series(L"PIVOTS"));
  ASSERT_NE(nullptr, mma);
  ASSERT_NE(nullptr, rainbow);
  ASSERT_NE(nullptr, pivots);
  for (GraphDSeries* s : {static_cast<GraphDSeries*>(mma), static_cast<GraphDSeries*>(rainbow),
                          static_cast<GraphDSeries*>(pivots)})
    s->RecalcDSet();
  EXPECT_EQ(12u, mma->Lines(PU_DAILY).lines.size());
  EXPECT_EQ(53u, rainbow->Lines(PU_DAILY).lines.size());
  EXPECT_FALSE(pivots->Levels(kPivotStd, PU_DAILY).empty());

  // The labels' own items reach them through the chart's routes 33038-33042 and 33044-33048.
  for (auto [series, simple, exp, props] : {std::tuple{static_cast<GraphDSeriesFan*>(mma), 33044u, 33045u, 33048u},
                                            std::tuple{static_cast<GraphDSeriesFan*>(rainbow), 33038u, 33039u, 33042u}}) {
    GraphLabelOsc* label = OscCoreOf(series)->Label();
    ASSERT_NE(nullptr, label);
    p->contextObject = label;
    EXPECT_TRUE(State(p, exp).enabled);
    EXPECT_EQ(0, State(p, exp).check);
    EXPECT_TRUE(State(p, props).enabled);
    ASSERT_EQ(1, p->OnChartCommand(exp));
    EXPECT_EQ(1, State(p, exp).check);
    ASSERT_EQ(1, p->OnChartCommand(simple));
    EXPECT_EQ(1, State(p, simple).check);
  }
  p->contextObject = nullptr;

  // The last half year on screen.
  const auto& items = p->PriceSeries()->GetGraphDSet();
  p->SetZoomPeriod(items[items.GetCount() - 130]->date, items[items.GetCount() - 1]->date);
  ASSERT_TRUE(p->PaintInto(W, H));
  plat::ImageCanvas shot(W, H);
  shot.pasteRect(p->Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, shot.writePng((dir / "moving-averages.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              shot.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/moving-averages.png"));
  }
  // The rainbow's GDI lines carry their exact gradient colours; the first line's is the minimum's.
  const FanUnit& fan = rainbow->Lines(PU_DAILY);
  EXPECT_GT(Ink(shot, fan.lines.front().colour, 0, W, 0, H), 50);
  EXPECT_GT(Ink(shot, fan.lines[26].colour, 0, W, 0, H), 50);
  // The single averages over the fans: SMA020d in its (darkened) cyan, EMA200d in its blue.
  EXPECT_GT(Ink(shot, GraphLabelxMAnnn::DefaultPen(20).lp.lopnColor, 0, W, 0, H), 50);
  EXPECT_GT(Ink(shot, RGB(0, 0, 255), 0, W, 0, H), 50);
}
