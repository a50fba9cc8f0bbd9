// A price pane for the off-screen probes: a "OHLCv" control whose form has a daily period axis at
// the bottom, a price axis on the left and a candle series over `bars` weekday bars.
#pragma once
#include <algorithm>
#include <cmath>

#include "charts/controls/chartctrl.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"

inline GraphOHLCvsDSet* MakeWeekdayBars(int bars, double firstDate = 44200) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  double close = 40;
  std::uint32_t seed = 12345;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 0, day = 0; i < bars; ++day) {
    const double date = firstDate + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close * (1 + 0.01 * noise());
    close = std::max(1.0, open * (1 + 0.012 * std::sin(i * 0.05) + 0.03 * noise()));
    const double high = std::max(open, close) * (1 + 0.01 * std::fabs(noise()));
    const double low = std::min(open, close) * (1 - 0.01 * std::fabs(noise()));
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, 1e6 + i * 1000, 0, 0);
    ++i;
  }
  return set;
}

// A form with a daily period axis "Period" at the bottom and a price axis "Price" on the left,
// its cosmetics declared in `chart`.
inline GraphForm* MakePriceForm(int w, int h, QevmsgField& chart) {
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, w, h));
  form->CreateGridProps(nullptr, chart);
  form->m_ePUnits = PU_DAILY;
  static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0))->SetPUnits(PU_DAILY);
  form->AttachAxis(L"Price", GS_LEFT, 0);
  return form;
}

// The pane owns its form; the series and axes belong to the form.
struct PricePane {
  PricePane(int w, int h, int bars, int shown) : ctrl(L"OHLCv", L"Price") {
    form = MakePriceForm(w, h, chart);
    period = static_cast<GraphAxisPeriod*>(form->SelectAxis(L"Period"));
    series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
    series->CreateGridProps(form, chart);
    series->BarSize() = 3;
    form->AttachDSeries(series, L"Period", L"Price");
    GraphOHLCvsDSet* set = MakeWeekdayBars(bars);
    series->AttachOHLCvsDSet(set);
    set->Release();
    series->Release();  // the form keeps its own reference
    const auto& items = series->GetGraphDSet();
    first = items[bars - shown]->date;
    last = items[bars - 1]->date;
    period->SetScale(0, first, last);
    ctrl.AttachForm(form);
    ctrl.SetObjectRect(CRect(0, 0, w, h));
    ctrl.SetZoomPeriod(first, last);
  }
  QevmsgField chart{L"Chart"};
  ChartCtrl ctrl;
  GraphForm* form = nullptr;
  GraphAxisPeriod* period = nullptr;
  GraphDSeriesOHLCv* series = nullptr;
  double first = 0, last = 0;
};
