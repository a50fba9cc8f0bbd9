// A price pane painted off-screen end to end: a period axis at the bottom, a logarithmic price
// axis on the left, the candle price series with its label over 500 daily bars. The picture goes
// beside the test binary (artefacts/price-chart.png); with VANTELO_SCREENSHOTS set it also
// replaces the copy the README shows (docs/screenshots/price-chart.png).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/graphlabelohlc.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

constexpr COLORREF kUpFill = RGB(38, 166, 91);
constexpr COLORREF kDownFill = RGB(214, 48, 49);

LOGBRUSHcrx SolidBrush(COLORREF c) {
  LOGBRUSHcrx b{};
  b.lb.lbColor = c;
  b.opacity = 255;
  b.enabled = 1;
  return b;
}

// 500 weekday bars of a wandering price, from Monday 4 January 2021.
GraphOHLCvsDSet* MakeBars() {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  double close = 40;
  std::uint32_t seed = 12345;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 0, day = 0; i < 500; ++day) {
    const double date = 44200 + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close * (1 + 0.01 * noise());
    close = open * (1 + 0.012 * std::sin(i * 0.05) + 0.03 * noise());
    const double high = std::max(open, close) * (1 + 0.01 * std::fabs(noise()));
    const double low = std::min(open, close) * (1 - 0.01 * std::fabs(noise()));
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, 1e6, 0, 0);
    ++i;
  }
  return set;
}

void Layout(GraphForm* form) {
  for (int changed = 1, passes = 0; changed && passes < 6; ++passes) {
    changed = form->RecalcLayout(0, 1);
    changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
  }
}

void Edit(GraphLabelOHLC* label, const wchar_t* name, const QevmsgData& value) {
  QevmsgField item(name, value);
  item.r_Attr().DeclareItem(L"$LabelOHLCv", QevmsgData(L"", hvx::kWText2));
  label->UpdateGridProps(item, 0);
}

}  // namespace

TEST(PricePicture, CandlesOnTheLogPriceAxis) {
  plat::setUiFontFamily(L"DejaVu Sans");
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 800, 400));
  form->CreateGridProps(nullptr, chart);
  form->m_ePUnits = PU_DAILY;
  auto* period = static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0));
  period->SetPUnits(PU_DAILY);
  auto* price = static_cast<GraphAxisLog10*>(form->AttachAxis(L"Price", GS_LEFT, 0));
  price->Log10Subclass(1);

  auto* series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  series->CreateGridProps(form, chart);
  series->BarSize() = 4;
  form->AttachDSeries(series, L"Period", L"Price");
  GraphOHLCvsDSet* set = MakeBars();
  series->AttachOHLCvsDSet(set);
  const auto& items = series->GetGraphDSet();
  ASSERT_EQ(500u, items.GetCount());
  // The latest 110 bars in view.
  period->SetScale(0, items[390]->date, items[499]->date);

  Layout(form);
  // The series changed its unit's range: its axes were flagged for new limits and scale.
  series->SetPUnits(4);
  EXPECT_NE(0u, price->GetRecalcMask() & 0x4000);
  series->SetPUnits(5);
  Layout(form);
  GraphLabelOHLC* label = series->GetLabel();
  ASSERT_NE(nullptr, label);
  label->BindDrawStyle();  // as the label's page does before the user edits it
  const LOGBRUSHcrx upBrush = SolidBrush(kUpFill), downBrush = SolidBrush(kDownFill);
  Edit(label, L"BrushUp", QevmsgData(&upBrush, sizeof upBrush, hvx::kRecord));
  Edit(label, L"BrushDown", QevmsgData(&downBrush, sizeof downBrush, hvx::kRecord));
  Edit(label, L"ColorUp", QevmsgData(std::uint32_t(RGB(20, 90, 50))));
  Edit(label, L"ColorDown", QevmsgData(std::uint32_t(RGB(120, 20, 20))));

  plat::ImageCanvas canvas(800, 400);
  plat::Graphics gr(canvas);
  form->DoDraw_Bckground(&canvas, gr);
  form->DoDraw_Shades(&canvas, gr);
  form->DoDraw_Form(&canvas, gr);
  form->DoDraw_Series(&canvas, gr);
  form->DoDraw_Focus(&canvas, gr);

  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, canvas.writePng((dir / "price-chart.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              canvas.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/price-chart.png"));
  }

  // Body colours at the centres of the drawn candles: filled up and down bodies of their colour.
  int up = 0, down = 0, checked = 0;
  for (std::size_t i = 390; i < 500; ++i) {
    const auto* it = static_cast<const SOHLCvItem*>(items[i]);
    if (it->xDevice < 0) continue;
    const int yo = price->Axis2devY(it->open, 0), yc = price->Axis2devY(it->close, 0);
    if (std::abs(yo - yc) < 6) continue;  // too thin to be filled
    const int m = (it->xDevice + it->xDevice + static_cast<int>(series->BarSize())) >> 1;
    const COLORREF c = canvas.pixel(m, (yo + yc) / 2);
    ++checked;
    if (it->trend == 1) up += c == kUpFill;
    if (it->trend == 6) down += c == kDownFill;
    if (it->trend == 1 || it->trend == 6) {
      EXPECT_TRUE(c == kUpFill || c == kDownFill) << i;
    }
  }
  EXPECT_GT(checked, 20);
  EXPECT_GT(up, 5);
  EXPECT_GT(down, 5);
  // The label's ink at the top left of the plot.
  const CRect lr = label->GetObjectRect();
  ASSERT_GT(lr.Width(), 40);
  int ink = 0;
  for (int y = lr.top; y < lr.bottom; ++y)
    for (int x = lr.left; x < lr.right; ++x) {
      const COLORREF c = canvas.pixel(x, y);
      ink += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
    }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(std::wstring(L"OHLCv  (Candles, Daily)").substr(0, 5), label->TitleText().substr(0, 5));

  set->Release();
  series->AddRef();
  form->RemoveDSeries(L"OHLCv");
  EXPECT_EQ(2u, series->GetRefCount()) << "the axes and the pane let the series go";
  EXPECT_TRUE(period->DSeries().empty());
  series->Release();
  series->Release();
  form->Release();
}
