// A price chart with an event set, two shade sets and time lines, painted off screen in the chart
// control's order. The picture goes beside the test binary (artefacts/markups.png); with
// VANTELO_SCREENSHOTS set it also replaces docs/screenshots/markups.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "charts/markups/graphmarkups.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "uihelpers/coletime.h"

#ifndef VANTELO_SOURCE_DIR
// Without a source directory from the build, the screenshot path starts at the working directory.
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

// Builds 300 bars from a fixed seed, so the picture shows the same prices on each run. The counter
// i moves on only when a bar is kept, while day also steps over weekends, so the bars cover 60
// calendar weeks.
GraphOHLCvsDSet* MakeBars() {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  double close = 40;
  std::uint32_t seed = 4321;
  auto noise = [&] {
    // The unsigned 32-bit product wraps, which the generator relies on. Dropping the low 8 bits
    // leaves 24, so the result runs from -0.5 up to but not including 0.5.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 0, day = 0; i < 300; ++day) {
    const double date = 44200 + day;
    // Day 2 of the OLE date count is a Monday, so remainders 5 and 6 are Saturday and Sunday. The
    // first date gives 44198 % 7 = 0, a Monday.
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close * (1 + 0.01 * noise());
    close = open * (1 + 0.01 * std::sin(i * 0.04) + 0.025 * noise());
    // The high starts from the larger of open and close and the low from the smaller, so a bar's
    // range encloses its body.
    const double high = std::max(open, close) * (1 + 0.01 * std::fabs(noise()));
    const double low = std::min(open, close) * (1 - 0.01 * std::fabs(noise()));
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, 1e6, 0, 0);
    ++i;
  }
  return set;
}

int Ymd(double date) { return COleTime_YYYYMMDD(COleDateTime(date)); }

// Repeats the form's layout and the stack's alignment until neither reports a change. The |= runs
// the second call even when the first has already reported one, and the cap of six passes ends a
// layout that does not settle.
void Layout(GraphForm* form) {
  for (int changed = 1, passes = 0; changed && passes < 6; ++passes) {
    changed = form->RecalcLayout(0, 1);
    changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
  }
}

}  // namespace

TEST(MarkupsPicture, EventsShadesAndTimeLinesOverPrices) {
  plat::setUiFontFamily(L"DejaVu Sans");
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 900, 450));
  form->CreateGridProps(nullptr, chart);
  form->m_ePUnits = PU_DAILY;
  auto* period = static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0));
  period->SetPUnits(PU_DAILY);
  form->AttachAxis(L"Price", GS_LEFT, 0);
  auto* series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  series->CreateGridProps(form, chart);
  series->BarSize() = 4;
  form->AttachDSeries(series, L"Period", L"Price");
  GraphOHLCvsDSet* set = MakeBars();
  series->AttachOHLCvsDSet(set);
  const auto& items = series->GetGraphDSet();
  // These are the last 120 bars: bar 180 falls 36 weeks in, on 44452, and bar 299 on 44617, so 165
  // calendar days are shown. The offsets used below count those days from the first, not bars.
  const double from = items[180]->date, to = items[299]->date;
  period->SetScale(0, from, to);
  Layout(form);

  QevmsgField events(L"MarkupEvents"), lines(L"MarkupTimelines"), stack(L"Shadesy");
  auto* e = new GraphMarkupEvents(L"Earnings");
  e->CreateGridProps(form, events);
  form->AttachMarkup(e, L"Period", L"Price");
  // Gives up the test's own reference once the form has the markup. The pointer is used again
  // further down, so it relies on the form keeping the markup until DetachAll.
  e->Release();
  const struct {
    const wchar_t* name;
    // Both are in calendar days; a length of 0 gives an event that begins and ends on the same
    // date, as for the AGM.
    int offset, length;
  } evs[] = {{L"Q3 results", 30, 1}, {L"AGM", 72, 0}, {L"Dividend", 92, 2}, {L"Q4 results", 140, 1}};
  for (const auto& ev : evs) {
    QevmsgField r(ev.name);
    r.DeclareItem(L"Begin", QevmsgData(std::int32_t(Ymd(from + ev.offset))));
    r.DeclareItem(L"End", QevmsgData(std::int32_t(Ymd(from + ev.offset + ev.length))));
    e->ApplyRecord(&r);
  }
  QevmsgField grid(L"Grid");
  const struct {
    const wchar_t* name;
    COLORREF colour;
    int spans[2][2];
  } sets[] = {{L"Shades-A", RGB(0, 200, 0), {{20, 35}, {110, 140}}}, {L"Shades-B", RGB(230, 120, 0), {{55, 62}, {80, 81}}}};
  for (const auto& s : sets) {
    QevmsgField node = stack.DeclareItem(s.name);
    node.r_Attr().DeclareItem(L"$Shades");
    int n = 0;
    for (const auto& span : s.spans) {
      QevmsgField item = node.DeclareItem((L"S" + std::to_wstring(++n)).c_str());
      item.DeclareItem(L"Begin", QevmsgData(std::int32_t(Ymd(from + span[0]))));
      item.DeclareItem(L"End", QevmsgData(std::int32_t(Ymd(from + span[1]))));
    }
    auto* m = new GraphMarkupShades(s.name);
    m->CreateGridProps(form, grid, node);
    form->AttachMarkup(m, L"Period", L"Price");
    m->Release();
    LOGBRUSHcrx brush{};
    brush.lb.lbColor = s.colour;
    brush.opacity = 50;
    brush.enabled = 1;
    // The brush travels as the raw bytes of the struct, so the size passed must be that of the
    // whole LOGBRUSHcrx.
    QevmsgField edit(L"BrushShade", QevmsgData(&brush, sizeof brush, hvx::kRecord));
    edit.r_Attr().DeclareItem(L"$LabelShades");
    m->Label()->UpdateGridProps(edit, 0);
    m->RecalcLayout(0, 1);
  }
  auto* t = new GraphMarkupTimelines(L"Eras");
  t->CreateGridProps(form, lines);
  form->AttachMarkup(t, L"Period", L"Price");
  t->Release();
  t->AppendItem(L"Rate rise", from + 50, from + 50, L"", L"", L"");
  t->AppendItem(L"Election", from + 113, from + 117, L"", L"", L"");
  // Ends 390 days before the first date shown, so this is the one item expected to stay undrawn.
  t->AppendItem(L"Long ago", from - 400, from - 390, L"", L"", L"");
  // The markups were attached after the first layout, so the form is laid out again before
  // painting.
  Layout(form);

  plat::ImageCanvas canvas(900, 450);
  plat::Graphics gr(canvas);
  // Later calls paint over earlier ones: the shades lie behind the candles, and the event and time
  // line markups on top of them.
  form->DoDraw_Bckground(&canvas, gr);
  form->DoDraw_Shades(&canvas, gr);
  form->DoDraw_Form(&canvas, gr);
  form->DoDraw_Series(&canvas, gr);
  form->DoDraw_Markups(&canvas, gr);
  form->DoDraw_Focus(&canvas, gr);

  // every event box on the chart, the far time line left out
  for (const auto& it : e->Items()) EXPECT_TRUE(RECT_Overlap(it->box, form->GetClientRect()));
  // The indexes follow the order of the AppendItem calls, so 2 is the far time line and 0 the
  // first one.
  EXPECT_EQ(0, t->Items()[2]->drawn);
  EXPECT_EQ(1, t->Items()[0]->drawn);

  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  // A failed ASSERT returns from the test at once, so the releases at the end do not run then.
  ASSERT_EQ(plat::GpStatus::Ok, canvas.writePng((dir / "markups.png").string()));
  // Only the presence of the variable counts; its value is not read.
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok, canvas.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/markups.png"));
  }
  series->Release();
  set->Release();
  form->DetachAll();
  form->Release();
}
