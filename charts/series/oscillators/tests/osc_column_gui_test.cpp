// A chart column in real windows: the legend strip, the candle pane and RSI, MACD and ADX panes
// over ten years of daily bars, painted by their paint events. The picture goes beside the test
// binary (artefacts/oscillators.png); with VANTELO_SCREENSHOTS set it also replaces
// docs/screenshots/oscillators.png.
#include <cstdlib>

#include <wx/frame.h>
#include <wx/panel.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "charts/controls/graphlegend.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/series/oscillators/kernels/osc_common.h"
#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/oscillators/tests/osc_column.h"
#include "platform/canvas.h"
#include "platform/testing/wxtest.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

constexpr int kW = 1200, kLegend = 44, kPrice = 400, kRsi = 200, kMacd = 200, kAdx = 200;
constexpr int kBars = 2610, kShown = 250;  // ten years of weekdays, the last year in view
enum Pane : std::size_t { kPricePane = 0, kRsiPane, kMacdPane, kAdxPane };

void UseDejaVu(LOGFONTcrx& f) {
  const char16_t face[] = u"DejaVu Sans";
  std::fill(std::begin(f.lf.lfFaceName), std::end(f.lf.lfFaceName), u'\0');
  std::copy(std::begin(face), std::end(face), f.lf.lfFaceName);
}

bool Dark(COLORREF c) { return (c & 0xFF) < 140 && (c >> 8 & 0xFF) < 140 && (c >> 16 & 0xFF) < 140; }
// The histogram's purple wash: red and blue well above green.
bool Purple(COLORREF c) {
  const int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
  return r > g + 10 && b > g + 10;
}

class OscColumnGui : public PaneTest {};

}  // namespace

TEST_F(OscColumnGui, CandlesWithRsiMacdAndAdxPanesPicture) {
  plat::setUiFontFamily(L"DejaVu Sans");
  OscColumn col(kW, kPrice, {{&OscRow_RSI(), kRsi}, {&OscRow_MACD(), kMacd}, {&OscRow_ADX(), kAdx}}, kBars);
  ASSERT_EQ(static_cast<std::size_t>(kBars), col.dates.size());
  const double lastDate = col.dates.back();
  ASSERT_GT(lastDate - col.dates.front(), 3650 - 7);  // ten years of calendar
  col.Zoom(kBars - kShown, kShown);

  // The panes become windows of one panel, stacked under the legend's strip.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Oscillators", wxPoint(0, 0),
                            wxSize(kW, col.Top(col.heights.size(), kLegend)));
  auto* panel = new wxPanel(frame);
  col.owner = false;
  const std::vector<ChartCtrl*> all = col.All();
  for (std::size_t i = 0; i < all.size(); ++i) {
    tab.RegisterTarget(all[i], 2);
    const int top = col.Top(i, kLegend);
    ASSERT_EQ(1, all[i]->Create(L"Test", all[i]->GetChartType().c_str(), 0,
                                RECT{0, top, kW, top + col.heights[i]}, panel, 20 + static_cast<int>(i), nullptr));
  }
  frame->SetClientSize(kW, col.Top(col.heights.size(), kLegend));
  panel->SetSize(frame->GetClientSize());
  frame->Show();
  col.Layout();
  for (ChartCtrl* c : all) c->Invalidate();
  // Each pane composed by its own paint event at its window's size.
  ASSERT_TRUE(PumpUntil([&] {
    for (std::size_t i = 0; i < all.size(); ++i) {
      plat::BackBuffer* s = all[i]->Screen();
      if (all[i]->CompositionCount() == 0 || !s || s->width() != kW || s->height() != col.heights[i]) return false;
    }
    return true;
  }));

  GraphLegend legend(1);
  UseDejaVu(legend.TitleFont());
  UseDejaVu(legend.DetailsFont());
  legend.SetMargins(6, 2, 6, 0);
  legend.Code() = L"SMPL";
  legend.StockName() = L"Sample Industries ";
  legend.Exchange() = L"NYSE";
  legend.Currency() = L"USD";
  legend.CopyrightStamp() = L"Generated quotes";
  const auto* lastBar = static_cast<const SOHLCvItem*>(col.price->Series()->GetGraphDSet()[kBars - 1]);
  SOHLCvSummary s;
  s.open = lastBar->open;
  s.high = lastBar->high;
  s.low = lastBar->low;
  s.close = lastBar->close;
  s.volume = lastBar->volume;
  s.date = lastBar->date;
  s.nPUnits = PU_DAILY;
  QevmsgField notice(L"SOHLCvSummary", QevmsgData(&s, sizeof s, hvx::kRecord));
  ASSERT_EQ(1, legend.On_ZypmsgChartNotn(&notice, 0, 0));

  const int height = col.Top(col.heights.size(), kLegend);
  plat::ImageCanvas column(kW, height);
  column.fillSolidRect({0, 0, kW, height}, RGB(255, 255, 255));
  legend.SetObjectRect(CRect(0, 0, kW, kLegend));
  {
    plat::Graphics gr(column);
    gr.setSmoothingMode(4);
    legend.DoDraw(&column, gr);
  }
  for (std::size_t i = 0; i < all.size(); ++i)
    column.pasteRect(all[i]->Screen()->copyRect({0, 0, kW, col.heights[i]}), {0, col.Top(i, kLegend)});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, column.writePng((dir / "oscillators.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              column.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/oscillators.png"));
  }

  OscHostPane& rsi = *col.panes[0];
  OscHostPane& macd = *col.panes[1];
  OscHostPane& adx = *col.panes[2];

  // RSI keeps 0..100 whatever the window holds; ADX starts at 0.
  EXPECT_EQ(0.0, rsi.ValueAxis()->GetViewLimitMin());
  EXPECT_EQ(100.0, rsi.ValueAxis()->GetViewLimitMax());
  EXPECT_EQ(0.0, rsi.ValueAxis()->ScaledLimitMin());
  EXPECT_EQ(100.0, rsi.ValueAxis()->ScaledLimitMax());
  EXPECT_EQ(0.0, adx.ValueAxis()->ScaledLimitMin());
  EXPECT_GT(adx.ValueAxis()->ScaledLimitMax(), 20.0);

  // The panes' plots line up under the candles: a date falls on the same column in every pane.
  const CRect pricePlot = col.price->GetGraphForm()->GetClientRectGraphOS();
  for (OscHostPane* p : col.panes) {
    const CRect plot = p->GetGraphForm()->GetClientRectGraphOS();
    EXPECT_EQ(pricePlot.left, plot.left) << p->Row().shortName;
    EXPECT_EQ(pricePlot.right, plot.right) << p->Row().shortName;
  }
  const double midDate = col.dates[kBars - kShown / 2];
  const int priceX = col.price->Series()->GetAxisMap()->Axis2devX(midDate);
  for (OscHostPane* p : col.panes) EXPECT_EQ(priceX, p->Series()->GetAxisMap()->Axis2devX(midDate)) << p->Row().shortName;

  // The RSI line passes where its values say, inside its pane's plot; it reaches both levels in
  // a year of swings.
  {
    const int top = col.Top(kRsiPane, kLegend);
    const CRect plot = rsi.GetGraphForm()->GetClientRectGraphOS();
    SeriesAxes* axes = rsi.Series()->GetAxisMap();
    int points = 0, onLine = 0;
    double lo = 100, hi = 0;
    for (std::size_t i = kBars - kShown; i < kBars; ++i) {
      const auto* it = static_cast<const OscItem*>(rsi.Series()->GetGraphDSet()[i]);
      const double v = it->v[kRsiRsi];
      if (osc::IsMissing(v)) continue;
      ++points;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      const int y = axes->Axis2devY(v);
      EXPECT_GE(y, plot.top);
      EXPECT_LE(y, plot.bottom);
      bool ink = false;
      for (int dy = -1; dy <= 1 && !ink; ++dy) ink = Dark(column.pixel(it->xDevice, top + y + dy));
      onLine += ink;
    }
    EXPECT_GT(points, kShown - 5);
    EXPECT_GE(onLine, points * 95 / 100);
    EXPECT_GT(hi, 70.0);
    EXPECT_LT(lo, 30.0);
  }

  // The MACD histogram has bars on both sides of its zero line.
  {
    const int top = col.Top(kMacdPane, kLegend);
    const CRect plot = macd.GetGraphForm()->GetClientRectGraphOS();
    const int y0 = macd.Series()->GetAxisMap()->Axis2devY(0.0);
    ASSERT_GT(y0, plot.top);
    ASSERT_LT(y0, plot.bottom);
    int above = 0, below = 0;  // columns of the plot with filled bar above / below zero
    for (int x = plot.left; x < plot.right; ++x) {
      bool up = false, down = false;
      for (int y = plot.top; y < plot.bottom; ++y) {
        if (!Purple(column.pixel(x, top + y))) continue;
        (y < y0 ? up : down) = true;
      }
      above += up;
      below += down;
    }
    EXPECT_GT(above, 50);
    EXPECT_GT(below, 50);
  }

  // Each caption is whole: its box lies inside the pane, left of the value axis, and holds the
  // value of the last bar.
  for (OscHostPane* p : col.panes) {
    GraphLabelOsc* label = p->Label();
    ASSERT_NE(nullptr, label);
    const CRect box = label->GetObjectRect();
    const CRect plot = p->GetGraphForm()->GetClientRectGraphOS();
    EXPECT_GE(box.left, 0) << p->Row().shortName;
    EXPECT_LE(box.right, plot.right) << p->Row().shortName;
    EXPECT_GT(box.Width(), 40) << p->Row().shortName;
    EXPECT_NE(std::wstring::npos, label->CaptionText().find(L'.')) << p->Row().shortName;
  }

  for (ChartCtrl* c : all) tab.RemoveTarget(c);
  frame->Destroy();  // the panes go with their panel
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
