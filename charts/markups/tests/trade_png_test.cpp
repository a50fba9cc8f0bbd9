// A price chart with portfolio trades, their combined position and dividend payments, painted off
// screen in the chart control's order. The picture goes beside the test binary
// (artefacts/trades.png); with VANTELO_SCREENSHOTS set it also replaces
// docs/screenshots/trades.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "charts/markups/tests/trade_fixture.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

using namespace markuptest;

// Makes 160 weekday bars starting near 4.0. The seed is fixed, so the trades below, which take
// their prices from these closes, have the same amounts on each run.
GraphOHLCvsDSet* MakeBars() {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  double close = 4.0;
  std::uint32_t seed = 97;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The first call turns seed 97 into 1175363148, whose upper 24 bits are 4591262; divided by
    // 2^24, less 0.5, that is about -0.226. The first open is therefore about 4 * (1 - 0.00226) =
    // 3.991.
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 0, day = 0; i < 160; ++day) {
    const double date = 44200 + day;
    // Saturday 44205 gives 44203 % 7 = 5 and is skipped without using up a bar number or a random
    // value.
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close * (1 + 0.01 * noise());
    close = open * (1 + 0.012 * std::sin(i * 0.05) + 0.02 * noise());
    const double high = std::max(open, close) * (1 + 0.008 * std::fabs(noise()));
    const double low = std::min(open, close) * (1 - 0.008 * std::fabs(noise()));
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, 1e6, 0, 0);
    ++i;
  }
  return set;
}

// Laying out and aligning the stack can each disturb the other, so both run in each pass until a
// pass reports no change, with six passes at most.
void Layout(GraphForm* form) {
  for (int changed = 1, passes = 0; changed && passes < 6; ++passes) {
    changed = form->RecalcLayout(0, 1);
    changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
  }
}

}  // namespace

TEST(TradeMarkupsPicture, TradesThePositionAndDividendsOverPrices) {
  plat::setUiFontFamily(L"DejaVu Sans");
  QevmsgField chart(L"Chart"), trades(L"MarkupTrades"), divns(L"MarkupDivns");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 500));
  form->CreateGridProps(nullptr, chart);
  form->m_ePUnits = PU_DAILY;
  auto* period = static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0));
  period->SetPUnits(PU_DAILY);
  GraphAxis* price = form->AttachAxis(L"Price", GS_LEFT, 0);
  auto* series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  series->CreateGridProps(form, chart);
  series->BarSize() = 4;
  form->AttachDSeries(series, L"Period", L"Price");
  GraphOHLCvsDSet* set = MakeBars();
  series->AttachOHLCvsDSet(set);
  const auto& bars = series->GetGraphDSet();
  const double from = bars[40]->date, to = bars[159]->date + 12;  // room for the position at the last bar
  period->SetScale(0, from, to);
  // The extremes start out of reach on the wrong side, so the first bar replaces both. Only bars
  // 40 to 159, the ones on show, take part.
  double lo = 1e9, hi = -1e9;
  for (std::size_t i = 40; i < 160; ++i) {
    lo = std::min(lo, bars[i]->low);
    hi = std::max(hi, bars[i]->high);
  }
  // Widens the price range by 45 per cent below and 30 above, leaving free space around the
  // candles. A range of 4 to 5 would give a scale of 3.55 to 5.3.
  price->SetScale(0, lo - (hi - lo) * 0.45, hi + (hi - lo) * 0.3);

  auto* folio = new GraphMarkupFolio(L"Growth", series);
  folio->CreateGridProps(form, trades);
  form->AttachMarkup(folio, L"Period", L"Price");
  folio->Release();
  auto bar = [&](int i) { return bars[static_cast<std::size_t>(i)]; };
  // The bar numbers must stay within 40 to 159 to fall inside the period shown. C4 has an earlier
  // bar than C3 but is applied after it, so the records do not arrive in date order.
  const struct {
    const wchar_t* key;
    wchar_t type;
    int bar;
    double qty, booked;
  } ts[] = {{L"C1", L'B', 55, 1000, 600}, {L"C2", L'B', 80, 500, 0}, {L"C3", L'S', 104, 600, 600},
            {L"C4", L'B', 92, 800, 0},   {L"C5", L'S', 140, 400, 0}};
  for (const auto& t : ts) {
    const double p = bar(t.bar)->close;
    // Positional, in the order of TradeSpec. With a close of 4, the sale C3 of 600 carries a value
    // of 2400, a total of 2420 and 2400 for both booked amounts; buys leave the booked amounts at
    // zero.
    QevmsgField r = Contract({t.key, t.type, bar(t.bar)->date, t.qty, t.booked, p, p * t.qty, t.type == L'S' ? p * t.booked : 0,
                              p * t.qty + 20, t.type == L'S' ? p * t.booked : 0});
    folio->ApplyRecord(&r);
  }
  auto* d = new GraphMarkupDivns(L"Dividends");
  d->CreateGridProps(form, divns);
  form->AttachMarkup(d, L"Period", L"Price");
  d->Release();
  const struct {
    const wchar_t* key;
    wchar_t type;
    int bar;
    double qty, unit;
  } ps[] = {{L"D1", L'B', 68, 1000, 0.12}, {L"D2", L'S', 115, 900, 0.09}, {L"D3", L'B', 150, 1200, 0.15}};
  for (const auto& p : ps) {
    // Quantity times unit is passed as the total, the same sum Payment makes for the value; D2
    // comes to 900 * 0.09 = 81.
    QevmsgField r = Payment(p.key, p.type, bar(p.bar)->date, p.qty, p.unit, p.qty * p.unit);
    d->ApplyRecord(&r);
  }
  Layout(form);
  // Both recalculations follow the layout, so they run with the axes already settled, and come
  // before the painting that the checks below depend on.
  folio->RecalcDSet();
  d->RecalcDSet();

  plat::ImageCanvas canvas(1000, 500);
  plat::Graphics gr(canvas);
  form->DoDraw_Bckground(&canvas, gr);
  form->DoDraw_Form(&canvas, gr);
  form->DoDraw_Series(&canvas, gr);
  form->DoDraw_Markups(&canvas, gr);
  form->DoDraw_Focus(&canvas, gr);

  for (const auto& t : folio->Items()) EXPECT_EQ(1, t->drawn) << plat::to_utf8(t->key);
  // Buys of 2300 less sales of 1000 leave 1300, so the trades do not cancel out and a combined
  // position remains to be drawn.
  EXPECT_EQ(1, folio->Summary().drawn);
  for (const auto& p : d->Items()) EXPECT_EQ(1, p->drawn) << plat::to_utf8(p->key);
  for (const auto& t : folio->Items()) EXPECT_TRUE(RECT_Overlap(t->box, form->GetClientRect()));

  // With no directory in the program's name the parent path is empty, and the folder is then made
  // in the working directory.
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, canvas.writePng((dir / "trades.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              canvas.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/trades.png"));
  }
  // These two release the references the test took when it made the series and the bars; the
  // markups were released when attached. The form goes last, after letting go of what is attached
  // to it.
  series->Release();
  set->Release();
  form->DetachAll();
  form->Release();
}
