// A chart column for the picture test and the repaint benchmark: a candle price pane over a
// generated daily set, and oscillator host panes below it on the same bars and zoom window.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "charts/controls/chartctrl.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphformgeom.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/oscillators/tests/oschostpane.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/testing/lineup.h"

// Weekday bars from `firstDate` on: a random walk carried by slow swings of a few months, so the
// oscillators reach their levels and cross zero in any year.
inline GraphOHLCvsDSet* OscDailySet(int bars, double firstDate = 42009 /* Mon 5 Jan 2015 */) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  std::uint32_t seed = 20150105u;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  double close = 60;
  for (int i = 0, day = 0; i < bars; ++day) {
    const double date = firstDate + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double drift = 0.0025 * std::sin(i * 0.045) + 0.0015 * std::sin(i * 0.011 + 1) + 0.0002;
    const double open = close * (1 + 0.006 * noise());
    close = std::max(1.0, open * (1 + drift + 0.04 * noise()));
    const double high = std::max(open, close) * (1 + 0.012 * std::fabs(noise()));
    const double low = std::min(open, close) * (1 - 0.012 * std::fabs(noise()));
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, 2e6 * (1 + noise()), 0, 0);
    ++i;
  }
  return set;
}

// The price pane: daily period axis at the bottom, price axis on the right (as the oscillator
// panes have theirs, so the plots line up), candles.
class OscPricePane : public ChartCtrl {
 public:
  OscPricePane(GraphOHLCvsDSet* set, int w, int h) : ChartCtrl(L"OHLCv", L"Price") {
    mainSeriesName = L"OHLCv";
    m_form = new GraphForm(L"GraphForm", CRect(0, 0, w, h));
    m_form->CreateGridProps(nullptr, r_GridProps());
    m_form->m_ePUnits = PU_DAILY;
    m_period = static_cast<GraphAxisPeriod*>(m_form->AttachAxis(L"Period", GS_BOTTOM, 0));
    m_period->SetPUnits(PU_DAILY);
    m_value = m_form->AttachAxis(L"Price", GS_RIGHT, 0);
    m_series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
    m_series->CreateGridProps(m_form, r_GridProps());
    m_series->BarSize() = 3;
    m_form->AttachDSeries(m_series, L"Period", L"Price");
    m_series->AttachOHLCvsDSet(set);
    m_series->Release();  // the form keeps its own reference
    AttachForm(m_form);
    SetObjectRect(CRect(0, 0, w, h));
  }
  void Show(double from, double to) {
    m_period->SetScale(0, from, to);
    SetZoomPeriod(from, to);
  }
  GraphDSeriesOHLCv* Series() const { return m_series; }
  GraphAxisPeriod* PeriodAxis() const { return m_period; }
  GraphAxis* ValueAxis() const { return m_value; }

 private:
  GraphForm* m_form = nullptr;
  GraphAxisPeriod* m_period = nullptr;
  GraphAxis* m_value = nullptr;
  GraphDSeriesOHLCv* m_series = nullptr;
};

// The column's panes over one set: the price pane, then one host pane per row, all `width` wide.
// The panes are made with new: a windowed column hands them to its parent window, an off-screen
// one deletes them itself (Release()).
struct OscColumn {
  struct Slot {
    const OscRow* row;
    int height;
    std::int32_t drawStyle = 1;
  };
  OscColumn(int width, int priceHeight, const std::vector<Slot>& slots, int bars) : w(width) {
    set = OscDailySet(bars);
    price = new OscPricePane(set, width, priceHeight);
    heights.push_back(priceHeight);
    for (const Slot& s : slots) {
      const RECT r{0, 0, width, s.height};
      auto* pane = new OscHostPane(*s.row, &r, s.drawStyle);
      pane->AttachBars(set);
      pane->Recalculate();
      panes.push_back(pane);
      heights.push_back(s.height);
    }
    const auto& items = price->Series()->GetGraphDSet();
    for (std::size_t i = 0; i < items.GetCount(); ++i) dates.push_back(items[i]->date);
  }
  ~OscColumn() {
    if (owner) {
      delete price;
      for (OscHostPane* p : panes) delete p;
    }
    set->Release();
  }
  std::vector<ChartCtrl*> All() const {
    std::vector<ChartCtrl*> all{price};
    all.insert(all.end(), panes.begin(), panes.end());
    return all;
  }
  // Shows `shown` bars from bar `first` in every pane.
  void Zoom(int first, int shown) {
    const double from = dates[static_cast<std::size_t>(first)], to = dates[static_cast<std::size_t>(first + shown - 1)];
    price->Show(from, to);
    for (OscHostPane* p : panes) p->Show(from, to);
  }
  // Top of pane i (0: the price pane) in the column, below `above` pixels of legend.
  int Top(std::size_t i, int above) const {
    int y = above;
    for (std::size_t k = 0; k < i; ++k) y += heights[k];
    return y;
  }
  // Lines up the panes' plots as the chart stack does: each pane's side widths become the widest
  // of the column, passes until nothing changes.
  int Layout() { return LineUpColumn(All()); }
  bool PaintAll() {
    Layout();
    bool ok = true;
    const std::vector<ChartCtrl*> all = All();
    for (std::size_t i = 0; i < all.size(); ++i) ok = all[i]->PaintInto(w, heights[i]) && ok;
    return ok;
  }

  int w;
  bool owner = true;  // false once the panes are windows of a parent
  GraphOHLCvsDSet* set = nullptr;
  OscPricePane* price = nullptr;
  std::vector<OscHostPane*> panes;
  std::vector<int> heights;
  std::vector<double> dates;
};
