// The generic host pane: its form, the label's commands as direct calls, a switch of the period
// unit, and a paint off-screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "charts/model/ohlcvsdset.h"
#include "charts/series/oscillators/frame/oschostpane.h"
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

TEST(OscHostPane, BuildsTheFormAndCarriesOutTheLabelCommands) {
  OscHostPane pane(OscRow_MACD());
  GraphForm* form = pane.GetGraphForm();
  ASSERT_NE(nullptr, form);
  EXPECT_EQ(pane.Series(), form->SelectDSeries(L"MACD"));
  EXPECT_EQ(pane.PeriodAxis(), pane.Series()->GetMapAxisX());
  EXPECT_EQ(pane.ValueAxis(), pane.Series()->GetMapAxisY());
  EXPECT_EQ(L"MACD", pane.ValueAxis()->GetTag());
  EXPECT_TRUE(pane.r_GridProps().Exists(L"DSeriesMACD"));
  EXPECT_EQ(nullptr, pane.Label());  // made by the first recalculation

  GraphOHLCvsDSet* set = Bars(200);
  pane.AttachBars(set);
  set->Release();
  pane.Recalculate();
  ASSERT_NE(nullptr, pane.Label());
  EXPECT_TRUE(QevmsgField(pane.r_GridProps().SelectObject(L"DSeriesMACD")).Exists(L"MACD"));

  bool enabled = false, checked = true;
  ASSERT_TRUE(pane.OnUpdateLabelCommand(ID_OSC_BUYSIGNALS, enabled, checked));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(checked);
  EXPECT_TRUE(pane.OnLabelCommand(ID_OSC_BUYSIGNALS));
  EXPECT_EQ(1, pane.Series()->GetBuySignals());
  ASSERT_TRUE(pane.OnUpdateLabelCommand(ID_OSC_BUYSIGNALS, enabled, checked));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(pane.OnLabelCommand(ID_OSC_SELLSIGNALS));
  EXPECT_EQ(1, pane.Series()->GetSellSignals());
  EXPECT_FALSE(pane.Series()->BuySignalList().empty());

  // Smoothing only changes the drawn line.
  const OscItem* last = static_cast<const OscItem*>(pane.Series()->GetLastDSet());
  const double macd = last->v[kMacdLine];
  ASSERT_TRUE(pane.OnLabelCommand(ID_OSC_SMOOTHING));
  EXPECT_EQ(0u, pane.Core()->GetSmoothing());
  EXPECT_EQ(GDSET_MISSING, last->v[kMacdSmoothed]);
  EXPECT_EQ(macd, last->v[kMacdLine]);
  ASSERT_TRUE(pane.OnLabelCommand(ID_OSC_SMOOTHING));
  EXPECT_NE(GDSET_MISSING, last->v[kMacdSmoothed]);

  EXPECT_FALSE(pane.OnLabelCommand(33134));  // "Signal Line" is not a MACD command
  const auto& menu = OscRow_MACD().menu;
  ASSERT_EQ(7u, menu.size());
  EXPECT_EQ(32795u, menu.back().command);
}

TEST(OscHostPane, PaintsTheUnitShownAndSwitchesUnits) {
  OscHostPane pane(OscRow_PPO(), nullptr);
  GraphOHLCvsDSet* set = Bars(300);
  pane.AttachBars(set);
  set->Release();
  pane.Recalculate();
  const GraphDSetList& items = pane.Series()->GetGraphDSet();
  pane.Show(items[100]->date, items[items.GetCount() - 1]->date);
  ASSERT_TRUE(pane.PaintInto(800, 250));
  plat::BackBuffer* frame = pane.ComposedFrame();
  ASSERT_NE(nullptr, frame);
  // The histogram's brush (RGB 128, 0, 129 at opacity 40) shows somewhere in the plot.
  int tinted = 0;
  for (int y = 0; y < frame->height(); ++y)
    for (int x = 0; x < frame->width(); ++x) {
      const COLORREF c = frame->pixel(x, y);
      tinted += (c & 0xFF) > (c >> 8 & 0xFF) + 10 && (c >> 16 & 0xFF) > (c >> 8 & 0xFF) + 10;
    }
  EXPECT_GT(tinted, 50);
  EXPECT_NE(0.0, pane.Label()->Cached(1));
  // The picture goes beside the test binary, for a look.
  plat::ImageCanvas picture(800, 250);
  picture.pasteRect(pane.Screen()->copyRect({0, 0, 800, 250}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_EQ(plat::GpStatus::Ok, picture.writePng((dir / "ppo-pane.png").string()));

  // Weekly: the drawn line has one point per weekly bar in view, and only those get a pixel.
  pane.Recalculate(PU_WEEKLY);
  plat::RecordingCanvas rc(800, 250);
  plat::Graphics gr(rc);
  pane.Series()->DoDraw(&rc, gr);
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
