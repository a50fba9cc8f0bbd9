// Real panes painted off-screen through the platform device context: the PPO pane shows its
// histogram in the unit shown and draws one point per bar of another unit once switched; the
// picture goes beside the test binary (artefacts/ppo-pane.png) for a look.
#include <filesystem>

#include "charts/controls/panes/tests/panes_fixture.h"
#include "charts/series/oscillators/frame/osclabel.h"
#include "charts/series/oscillators/frame/oscseries.h"
#include "charts/series/oscillators/rows/osc_macd.h"
#include "platform/canvas.h"

namespace {

// Weekday bars from a Monday with a weekly bar after every fifth.
GraphOHLCvsDSet* Bars(int n) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  double close = 50;
  for (int i = 0, day = 0; i < n; ++day) {
    const double date = 45292 + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    close = std::max(1.0, close + 2 * std::sin(i * 0.3) + (i % 13 == 0 ? -3 : 0.2));
    set->AppendOHLCvsDSet(date, L'D', close, close + 1, close - 1, close, 1000, 0, 0);
    if (i % 5 == 4) set->AppendOHLCvsDSet(date, L'W', close, close + 2, close - 2, close, 5000, 0, 0);
    ++i;
  }
  return set;
}

}  // namespace

TEST_F(PanesTest, PPOPanePaintsTheUnitShownAndSwitchesUnits) {
  IndicatorCtrl* pane = Make(L"PPO");
  GraphDSeries* s = pane->OwnSeries();
  GraphOHLCvsDSet* set = Bars(300);
  s->AttachOHLCvsDSet(set);
  set->Release();
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  s->SetPUnits(PU_DAILY);
  const GraphDSetList& items = s->GetGraphDSet();
  pane->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, items[100]->date, items[items.GetCount() - 1]->date);
  pane->SetZoomPeriod(items[100]->date, items[items.GetCount() - 1]->date);
  ASSERT_TRUE(pane->PaintInto(800, 250));
  plat::BackBuffer* frame = pane->ComposedFrame();
  ASSERT_NE(nullptr, frame);
  // The histogram's brush (RGB 128, 0, 129 at opacity 40) shows somewhere in the plot.
  int tinted = 0;
  for (int y = 0; y < frame->height(); ++y)
    for (int x = 0; x < frame->width(); ++x) {
      const COLORREF c = frame->pixel(x, y);
      tinted += (c & 0xFF) > (c >> 8 & 0xFF) + 10 && (c >> 16 & 0xFF) > (c >> 8 & 0xFF) + 10;
    }
  EXPECT_GT(tinted, 50);
  auto* label = dynamic_cast<GraphLabelOsc*>(pane->OwnLabel());
  ASSERT_NE(nullptr, label);
  EXPECT_NE(0.0, label->Cached(1));
  plat::ImageCanvas picture(800, 250);
  picture.pasteRect(pane->Screen()->copyRect({0, 0, 800, 250}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_EQ(plat::GpStatus::Ok, picture.writePng((dir / "ppo-pane.png").string()));

  // Weekly: the drawn line has one point per weekly bar in view, and only those get a pixel.
  s->SetPUnits(PU_WEEKLY);
  plat::RecordingCanvas rc(800, 250);
  plat::Graphics gr(rc);
  s->DoDraw(&rc, gr);
  int weekly = 0, placedDaily = 0;
  for (std::size_t i = 0; i < items.GetCount(); ++i) {
    weekly += items[i]->nPUnits == PU_WEEKLY && items[i]->date >= items[100]->date;
    placedDaily += items[i]->nPUnits == PU_DAILY && items[i]->xDevice != -1 && i < 50;
  }
  std::size_t points = 0;
  for (const auto& c : rc.calls())
    if (c.op == "gp.DrawLines") points += (c.args.size() - 3) / 2;
  EXPECT_EQ(static_cast<std::size_t>(2 * weekly), points);  // the line and its signal
  EXPECT_EQ(0, placedDaily);
}

TEST_F(PanesTest, MACDLabelPopupCommandsActOnTheSeries) {
  IndicatorCtrl* pane = Make(L"MACD");
  Feed(pane);
  GraphDSeries* s = pane->OwnSeries();
  OscSeriesCore* core = OscCoreOf(s);
  ASSERT_NE(nullptr, core);
  // Smoothing only changes the drawn line.
  const auto* last = static_cast<const OscItem*>(s->GetLastDSet());
  const double macd = last->v[kMacdLine];
  ASSERT_EQ(1, pane->OnChartCommand(32829));
  EXPECT_EQ(0u, core->GetSmoothing());
  EXPECT_EQ(GDSET_MISSING, last->v[kMacdSmoothed]);
  EXPECT_EQ(macd, last->v[kMacdLine]);
  ASSERT_EQ(1, pane->OnChartCommand(32829));
  EXPECT_NE(GDSET_MISSING, last->v[kMacdSmoothed]);
  // Buy signals switched on record crossings.
  ASSERT_EQ(1, pane->OnChartCommand(32827));
  EXPECT_FALSE(s->BuySignalList().empty());
}
