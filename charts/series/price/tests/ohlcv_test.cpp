#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/storedrecord.h"
#include "halvex/holders.h"
#include "charts/series/base/tests/series_fixture.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/graphdseriespbars.h"
#include "charts/series/price/graphlabelohlc.h"
#include "platform/canvas.h"

namespace {

constexpr double M = GDSET_MISSING;
// 45292 is Monday 1 January 2024.
constexpr double kMon = 45292;

std::vector<plat::CanvasCall> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<plat::CanvasCall> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(c);
  return out;
}

SOHLCvItem* At(GraphDSeriesOHLCv& s, std::size_t i) { return static_cast<SOHLCvItem*>(s.GetGraphDSet()[i]); }

// A price series on a scanner's chart.
struct ScanningOHLCv : GraphDSeriesOHLCv {
  explicit ScanningOHLCv(DrawStyleOHLCv_e style) : GraphDSeriesOHLCv(L"OHLCv", style) { m_bScanning = 1; }
};

// A series with its label, mapped linearly: one day is ten pixels, one price unit ten pixels.
struct Rig {
  explicit Rig(DrawStyleOHLCv_e style, bool scanning = false)
      : series(scanning ? new ScanningOHLCv(style) : new GraphDSeriesOHLCv(L"OHLCv", style)) {
    series->SetAxisMap(&axes);
    label = new GraphLabelOHLC(series, L"OHLCv");
  }
  ~Rig() {
    label->Release();
    series->Release();
  }
  void Bar(double date, double o, double h, double l, double c) { series->AppendOHLCv(date, L'D', o, h, l, c, 1000); }
  void Recalc() {
    series->SetRecalcMask(SERIES_RECALC_DATA, 0);
    series->RecalcDSet();
    series->SetPUnits(5);
    label->BindDrawStyle();
  }
  LinearSeriesAxes axes{kMon, kMon + 100, 0, 100, 0, 0, 1000, 1000};
  GraphDSeriesOHLCv* series;
  GraphLabelOHLC* label;
  plat::RecordingCanvas rc{1000, 1000};
  plat::Graphics gr{rc};
};

}  // namespace

TEST(PriceSeries, WeekendDailyBarsAreDroppedAndCounted) {
  GraphDSeriesOHLCv s(L"OHLCv", DSOHLCV_CANDLE);
  s.AppendOHLCv(kMon - 2, L'D', 1, 1, 1, 1, 1);  // Saturday
  s.AppendOHLCv(kMon - 1, L'D', 1, 1, 1, 1, 1);  // Sunday
  s.AppendOHLCv(kMon - 1, L'W', 1, 1, 1, 1, 1);  // a weekly bar on a Sunday stays
  s.AppendOHLCv(kMon - 1, 5, 1, 1, 1, 1, 1);     // numeric daily: checked too
  s.AppendOHLCvs(kMon - 1, 5, 1, 1, 1, 1, 1, 0, 0);  // but not in the shorts form
  s.AppendOHLCv(kMon, L'D', 1, 1, 1, 1, 1);
  EXPECT_EQ(3, s.GetCount_());
  EXPECT_EQ(3u, s.GetWeekendDropped());
  EXPECT_EQ(4, At(s, 0)->nPUnits);
  EXPECT_EQ(kMon, s.ValueXmax());

  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Set");
  set->AppendOHLCvsDSet(kMon - 2, L'D', 1, 1, 1, 1, 1, 0, 0);
  set->AppendOHLCvsDSet(kMon, L'D', 1, 1, 1, 1, 1, 0, 0);
  s.AttachOHLCvsDSet(set);  // the count is per attach
  set->Release();
  EXPECT_EQ(1, s.GetCount_());
  EXPECT_EQ(1u, s.GetWeekendDropped());
}

TEST(PriceSeries, BarsCopyIntoAnotherSeriesWithOrWithoutShorts) {
  GraphDSeriesOHLCv s(L"OHLCv", DSOHLCV_CANDLE);
  s.AppendOHLCvs(kMon, L'D', 1, 4, 0.5, 2, 100, 500, 7);
  s.AppendOHLCv(kMon + 1, L'W', 2, 5, 1.5, 3, 200);
  s.SetPUnits(4);

  GraphDSeriesIndex withShorts(L"Index", DSINDEX_LINE);
  s.AppendIntoOHLCvs(&withShorts);
  ASSERT_EQ(2, withShorts.GetCount_());
  const auto* a = static_cast<const SIndexItem*>(withShorts.GetGraphDSet()[0]);
  const auto* b = static_cast<const SIndexItem*>(withShorts.GetGraphDSet()[1]);
  EXPECT_EQ(kMon, a->date);
  EXPECT_EQ(5, a->nPUnits);
  EXPECT_EQ(2, a->value);
  EXPECT_EQ(500, a->shorts);
  EXPECT_EQ(7, a->ShortsPoT);
  EXPECT_EQ(4, b->nPUnits);
  EXPECT_EQ(M, b->shorts);
  EXPECT_EQ(4, withShorts.PeriodUnits());
  EXPECT_TRUE(withShorts.GetRecalcMask() & SERIES_RECALC_DATA);

  // The plain copy leaves the short figures behind and numbers the bars.
  GraphDSeriesOHLCv plain(L"Copy", DSOHLCV_LINE);
  withShorts.AppendIntoIndexv(&plain);
  ASSERT_EQ(2, plain.GetCount_());
  EXPECT_EQ(M, At(plain, 0)->shorts);
  EXPECT_EQ(0, At(plain, 0)->ShortsPoT);
  EXPECT_EQ(1u, At(plain, 1)->index);
  EXPECT_EQ(5, At(plain, 1)->high);
  EXPECT_EQ(4, At(plain, 1)->nPUnits);
}

// A scanner's chart makes the marks when it draws its candles; they are the ones a chart makes
// with its data.
TEST(PriceSeries, TrendFlagsShadowMarksAndHeikinAshi) {
  for (const bool scanning : {false, true}) {
    SCOPED_TRACE(scanning ? "scanning" : "not scanning");
    Rig r(DSOHLCV_CANDLE, scanning);
    r.Bar(kMon + 0, 10, 12, 9, 11);     // first complete: no flags, no HA
    r.Bar(kMon + 1, 11, 13, 10, 12);    // up
    r.Bar(kMon + 2, 12, 12, 10, 10);    // down, below its open, no shadows
    r.Bar(kMon + 3, M, 12, 10, 11);     // incomplete: skipped, breaks Heikin-Ashi
    r.Bar(kMon + 4, 10, 11, 10, 11);    // compares with bar 2; no HA after the gap
    r.Bar(kMon + 7, 11, 11.5, 10.5, 11);  // equal close counts as up; HA from bar 4's own prices
    r.Recalc();
    if (scanning) {
      EXPECT_EQ(0, At(*r.series, 2)->trend);
      r.series->DoDraw_Candles(&r.rc, r.gr, r.label);
      r.series->DoDraw_HeikinAshi(&r.rc, r.gr, r.label);
    }
    struct Row {
      int trend, noShadow;
      double haOpen, haClose;
      int haTrend;
    } rows[] = {
        {0, 0, M, M, 0},
        {1, 0, 10.5, 11.5, 1},
        {6, 2, 11.5, 11.0, 6},
        {0, 0, M, M, 0},
        {1, 1, M, M, 0},
        {1, 0, 10.5, 11.0, 1},
    };
    for (std::size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const SOHLCvItem* it = At(*r.series, i);
      EXPECT_EQ(rows[i].trend, it->trend);
      EXPECT_EQ(rows[i].noShadow, it->noShadow);
      EXPECT_DOUBLE_EQ(rows[i].haOpen, it->haOpen);
      EXPECT_DOUBLE_EQ(rows[i].haClose, it->haClose);
      EXPECT_EQ(rows[i].haTrend, it->haTrend);
    }
    EXPECT_EQ(9.0, r.series->ValueYmin(5));
    EXPECT_EQ(13.0, r.series->ValueYmax(5));
  }
}

TEST(PriceSeries, CandleGeometry) {
  Rig r(DSOHLCV_CANDLE);
  r.Bar(kMon + 1, 10, 14, 9, 12);      // body 10..12
  r.Bar(kMon + 1.04, 12, 13, 11, 11);  // same column as the first: pushed right
  r.Bar(kMon + 3, 11, 12, 10, 11);     // flat body: a line
  r.Bar(kMon + 4, 10.95, 12, 10, 10.9);  // thin falling body, down brush on: outlined only
  r.Recalc();
  r.series->DoDraw_Candles(&r.rc, r.gr, r.label);
  const auto rects = Calls(r.rc, "gp.DrawRectangle");
  ASSERT_EQ(3u, rects.size());
  // first candle: K = ceil(10 + 0.05) = 11, from 11 to 17
  EXPECT_EQ(11, rects[0].args[0]);
  EXPECT_EQ(6, rects[0].args[2]);
  // second: K = ceil(10.4 + 0.05) = 11 again, so its left edge moves past the first candle and
  // its gap (19) while its right edge stays K + 6: the corners 17..19
  EXPECT_EQ(17, rects[1].args[0]);
  EXPECT_EQ(2, rects[1].args[2]);
  EXPECT_EQ(1, rects[2].args[3]);  // one pixel tall
  EXPECT_EQ(1u, r.label->BrushDown().enabled);
  EXPECT_TRUE(Calls(r.rc, "gp.FillRectangle").empty());
  // The flat body: a horizontal line from left to right at the close row.
  bool flat = false;
  for (const auto& l : Calls(r.rc, "gp.DrawLines"))
    if (l.args.size() == 7 && l.args[3] == 31 && l.args[5] == 37 && l.args[4] == l.args[6]) flat = true;
  EXPECT_TRUE(flat);
  EXPECT_EQ(31, At(*r.series, 2)->xDevice);
}

TEST(PriceSeries, OhlcTicksAndLineGaps) {
  Rig r(DSOHLCV_OHLC);
  r.Bar(kMon + 1, 10, 14, 9, 12);
  r.Recalc();
  r.series->DoDraw_OHLC(&r.rc, r.gr, r.label);
  const auto lines = Calls(r.rc, "gp.DrawLines");
  ASSERT_EQ(3u, lines.size());
  // c = 10 + (6 + 1) / 2 = 13
  EXPECT_EQ(13, lines[1].args[3]);
  EXPECT_EQ(8, lines[1].args[5]);   // tick = 6 - 1 - 1 / 2 = 5 with the default width
  EXPECT_EQ(18, lines[2].args[5]);

  Rig g(DSOHLCV_LINE);
  g.Bar(kMon + 0, 1, 1, 1, 10);
  g.Bar(kMon + 1, M, M, M, M);  // one gap: bridged
  g.Bar(kMon + 2, 1, 1, 1, 11);
  g.Bar(kMon + 3, M, M, M, M);  // two gaps: broken
  g.Bar(kMon + 4, M, M, M, M);
  g.Bar(kMon + 7, 1, 1, 1, 12);
  g.Bar(kMon + 8, 1, 1, 1, 13);
  g.Recalc();
  ASSERT_EQ(1u, g.label->SkipsLimit());
  g.series->DoDraw_Line(&g.rc, g.gr, g.label);
  const auto polys = Calls(g.rc, "gp.DrawLines");
  ASSERT_EQ(2u, polys.size());
  EXPECT_EQ(3 + 2 * 2u, polys[0].args.size());
  EXPECT_EQ(3 + 2 * 2u, polys[1].args.size());
  EXPECT_EQ(13.0, g.label->GetLastValue());
}

TEST(PriceSeries, ANewBarRecalculatedChangesOnlyItsOwnPlace) {
  // A fitted curve after a new bar reads from the place the item list names: the passes must not
  // send it back over every bar, or each new bar costs a read of the whole history.
  Rig g(DSOHLCV_CANDLE);
  for (int d = 0; d < 5; ++d) g.Bar(kMon + d, 10, 12, 9, 11 + d);
  g.Recalc();
  const GraphDSetList::Stamp stamp = g.series->GetGraphDSet().ChangeStamp();
  g.Recalc();
  EXPECT_EQ(5u, g.series->GetGraphDSet().ChangedFrom(stamp));
  g.Bar(kMon + 7, 10, 12, 9, 20);
  g.Recalc();
  EXPECT_EQ(5u, g.series->GetGraphDSet().ChangedFrom(stamp));
  EXPECT_EQ(20.0, At(*g.series, 5)->value);
}

TEST(PriceSeries, ReplayCutsLaterBarsAndTheSummary) {
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
  form->CreateGridProps(nullptr, chart);
  auto* s = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  LinearSeriesAxes axes{kMon, kMon + 100, 0, 100, 0, 0, 1000, 1000};
  s->SetAxisMap(&axes);
  s->CreateGridProps(form, chart);
  form->AttachDSeries(s, L"Period", L"Price");
  for (int d = 0; d < 5; ++d) s->AppendOHLCv(kMon + d, L'D', 10, 12, 9, 11 + d, 100 + d);
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  s->SetPUnits(5);
  ASSERT_NE(nullptr, s->GetLabel());
  s->SetReplayCursor(1, kMon + 2);
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  s->DoDraw(&rc, gr);
  EXPECT_EQ(3u, Calls(rc, "gp.DrawRectangle").size());
  EXPECT_EQ(13.0, s->GetSummary().close);
  EXPECT_EQ(kMon + 2, s->GetSummary().date);
  EXPECT_EQ(-1, At(*s, 3)->xDevice);
  // Styles without marks: the summary of "Bar" is all zeros.
  s->SetDrawStyle(DSOHLCV_BAR);
  rc.clearCalls();
  s->DoDraw(&rc, gr);
  EXPECT_EQ(0.0, s->GetSummary().close);
  EXPECT_EQ(5, s->GetSummary().nPUnits);
  EXPECT_TRUE(Calls(rc, "gp.DrawLines").empty());
  s->Release();
  form->RemoveDSeries(L"OHLCv");
  form->Release();
}

using PriceNotice = StackSinkTest;

TEST_F(PriceNotice, ReceiverReadsTheSummaryAfterTheSeriesIsGone) {
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
  form->CreateGridProps(nullptr, chart);
  hub.RegisterTarget(form, 0);
  auto* s = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_LINE);
  LinearSeriesAxes axes{kMon, kMon + 100, 0, 100, 0, 0, 1000, 1000};
  s->SetAxisMap(&axes);
  s->CreateGridProps(form, chart);
  form->AttachDSeries(s, L"Period", L"Price");
  s->Release();  // the form holds it
  s->AppendOHLCv(kMon, L'D', 10, 12, 9, 11, 500);
  s->AppendOHLCv(kMon + 1, L'D', 11, 14, 10, 13.5, 700);
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  s->SetPUnits(5);
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  s->DoDraw(&rc, gr);
  form->RemoveDSeries(L"OHLCv");  // the last reference: the series is freed before delivery
  Pump();
  ASSERT_EQ(1, Count(SINK_SERIES_LASTBAR));
  SOHLCvSummary got;
  for (const StackNotice& n : receiver.notices) {
    if (n.code == SINK_SERIES_LASTBAR) {
      ASSERT_TRUE(SOHLCvSummaryFromField(n.field, got));
    }
  }
  EXPECT_EQ(0, got.reserved);
  EXPECT_EQ(11.0, got.open);
  EXPECT_EQ(13.5, got.close);
  EXPECT_EQ(14.0, got.high);
  EXPECT_EQ(700.0, got.volume);
  EXPECT_EQ(kMon + 1, got.date);
  EXPECT_EQ(5, got.nPUnits);
  hub.RemoveTarget(form);
  form->Release();
}

TEST(PriceLabel, OrderKeysStylesAndIndependentColours) {
  struct Row {
    const wchar_t* tag;
    int order;
  } rows[] = {{L"OHLCv", 10001},       {L"Adjacent", 10001}, {L"Adjacent-2", 10012}, {L"Adj-1", 10011},
              {L"Opposing-3", 10013}, {L"Opp-4", 10001}};
  for (const Row& r : rows) EXPECT_EQ(r.order, GraphLabelOHLC::OrderForTag(r.tag)) << r.tag;

  QevmsgField chart(L"Chart");
  GraphObject root;
  root.CreateGridProps(nullptr, chart);
  auto* s = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  s->CreateGridProps(&root, chart);
  auto* l = new GraphLabelOHLC(s, L"OHLCv");
  l->CreateGridProps(&root, s->r_Properties());
  l->BindDrawStyle();
  EXPECT_EQ(0u, l->ColorUp());
  // Edit the candle colour through the page's marked item.
  QevmsgField edit(L"ColorUp", QevmsgData(std::uint32_t(0x00AA00)));
  edit.r_Attr().DeclareItem(L"$LabelOHLCv", QevmsgData(L"", hvx::kWText2));
  EXPECT_EQ(1, l->UpdateGridProps(edit, 0));
  EXPECT_EQ(0x00AA00u, l->ColorUp());
  s->SetDrawStyle(DSOHLCV_HEIKINASHI);
  l->BindDrawStyle();
  EXPECT_EQ(0u, l->ColorUp());  // the Heikin-Ashi node keeps its own
  s->SetDrawStyle(DSOHLCV_CANDLE);
  l->BindDrawStyle();
  EXPECT_EQ(0x00AA00u, l->ColorUp());
  EXPECT_EQ(0, l->UpdateGridProps(QevmsgField(L"ColorUp", QevmsgData(std::uint32_t(1))), 0));  // unmarked
  // A copied label's tree pastes into the style nodes it shares with this label.
  QevmsgField copied(L"GraphLabel", QevmsgData(L"OHLCv", hvx::kWText2));
  copied.DeclareItem(L"OHLCv");
  copied.DeclareItem(L"Candles").DeclareItem(L"ColorUp", QevmsgData(std::uint32_t(0x112233)));
  l->PasteGridProps(copied, 0);
  l->BindDrawStyle();
  EXPECT_EQ(0x112233u, l->ColorUp());
  s->SetDrawStyle(DSOHLCV_PERCENT);
  s->SetPUnits(5);
  EXPECT_EQ(std::wstring(L"None  (Daily)"), l->TitleText());
  l->Release();
  s->Release();
}

// --- price bars --------------------------------------------------------------------------------

TEST(PriceBars, ChangesAgesAndBars) {
  auto* s = new GraphDSeriesPBars(L"PBars", DSPBARS_BARS);
  const double closes[] = {0, 10, 8, M, 12, 12};
  for (int i = 0; i < 6; ++i) s->AppendOHLCv(kMon + i, L'D', 1, 1, 1, closes[i], 100);
  s->AppendOHLCv(kMon - 1, L'D', 1, 1, 1, 1, 100);  // an earlier date lowers the first date
  EXPECT_EQ(kMon - 1, s->ValueXmin());
  s->RecalcDSetPUnits(5);
  auto item = [&](int i) { return static_cast<PBarsItem*>(s->GetGraphDSet()[i]); };
  EXPECT_EQ(M, item(0)->priceChange);
  EXPECT_EQ(10.0, item(1)->priceChange);
  EXPECT_EQ(M, item(1)->percentChange);  // previous close 0
  EXPECT_EQ(-2.0, item(2)->priceChange);
  EXPECT_DOUBLE_EQ(-20.0, item(2)->percentChange);
  EXPECT_EQ(2, item(2)->PBage);            // a fall passes rises and stops at the first bar
  EXPECT_EQ(M, item(3)->priceChange);      // no close
  EXPECT_EQ(4.0, item(4)->priceChange);    // from the last bar with a close
  EXPECT_EQ(3, item(4)->PBage);            // the rise of 10 three bars back
  EXPECT_EQ(0.0, item(5)->priceChange);
  EXPECT_EQ(1, item(5)->PBage);            // zero counts as a rise: stops at 4

  LinearSeriesAxes axes{kMon, kMon + 100, -50, 50, 0, 0, 1000, 1000};
  s->SetAxisMap(&axes);
  s->SetPUnits(5);
  auto* label = new GraphLabelPBars(s);
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  s->BarSize() = 1;
  s->DoDraw_OppBars(&rc, gr, label);
  EXPECT_TRUE(Calls(rc, "gp.DrawRectangle").empty());
  const auto lines = Calls(rc, "gp.DrawLines");
  ASSERT_EQ(4u, lines.size());  // bars 1, 2, 4 and 5
  EXPECT_EQ(lines[0].args[3], lines[0].args[5]);  // vertical
  EXPECT_EQ(500, lines[0].args[6]);                // to the zero line
  // Opposing on: the fall of bar 2 hangs below zero.
  EXPECT_GT(lines[1].args[4], 500);
  label->SetOpposing(0);
  rc.clearCalls();
  s->DoDraw_OppBars(&rc, gr, label);
  EXPECT_LT(Calls(rc, "gp.DrawLines")[1].args[4], 500);
  EXPECT_EQ(0.0, label->GetLastValue());
  EXPECT_EQ(1, label->GetLastPBage());
  // The inspection box at bar 2, as a script reads it.
  rc.clearCalls();
  s->DoDrawLegend(&rc, CPoint(21, 500), nullptr, 11);
  std::vector<std::wstring> texts;
  for (const auto& c : rc.calls())
    if (c.op == "TextOut") texts.push_back(c.text);
  ASSERT_EQ(5u, texts.size());
  EXPECT_EQ(L"DSeriesPBars", texts[0]);
  EXPECT_EQ(L"GetValue_d('Price',5,0)=-2.00", texts[1]);
  EXPECT_EQ(L"GetValue_d('Percent',5,0)=-20.00", texts[2]);
  EXPECT_EQ(L"GetValue_i('PBage',5,0)=2", texts[3]);
  EXPECT_EQ(0u, texts[4].rfind(L"Dte=03-Jan-2024  Y=", 0)) << texts[4];
  label->Release();
  s->Release();
}

TEST(SeriesSplits, TextsByKindOnTheCurrentUnitOnly) {
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
  form->CreateGridProps(nullptr, chart);
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Set");
  for (int d = 0; d < 5; ++d) set->AppendOHLCvsDSet(kMon + d, L'D', 10, 12, 9, 11, 100, 0, 0);
  set->AppendOHLCvsSplits(kMon + 1, L'D', 1, 1, 2, 0.5);
  set->AppendOHLCvsSplits(kMon + 2, L'D', 2, 10, 1, 10);
  set->AppendOHLCvsSplits(kMon + 3, L'D', 3, 0, 0, 0.25);
  set->AppendOHLCvsSplits(kMon + 4, L'D', 7, 3, 4, 1.333);
  set->AppendOHLCvsSplits(kMon + 4, L'W', 1, 1, 3, 0.3);  // another unit: skipped
  form->LatchOHLCvsDSet(set);
  auto* s = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  LinearSeriesAxes axes{kMon, kMon + 100, 0, 100, 0, 0, 1000, 1000};
  s->SetAxisMap(&axes);
  form->AttachDSeries(s, L"Period", L"Price");
  s->SetPUnits(5);
  // The chart keeps the split pen and font as stored items; the form hands the series those records.
  QevmsgField store(L"ChartProps");
  Zypc_vBlob<LOGPENcrx> pen;
  Zypc_vBlob<LOGFONTcrx> font;
  pen.Bind(store.DeclareItem(L"PenSplits", QevmsgData(L"", hvx::kWText2)));
  font.Bind(store.DeclareItem(L"FontSplits", QevmsgData(L"", hvx::kWText2)));
  pen.Set(LOGPENcrx{});
  LOGFONTcrx f{};
  f.lf.lfHeight = -12;
  font.Set(f);
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  s->SetRecalcMask(0, 0xFFFFFFFFu);
  form->DoDraw_Splits(&rc, gr, *pen.r_data(), *font.r_data(), 0x40);
  const LOGFONTcrx settled = RecordOf<LOGFONTcrx>(store.SelectItem(L"FontSplits").c_data());
  EXPECT_EQ(7, settled.lf.lfOutPrecision) << "the stored font keeps the precision the marks are drawn with";
  EXPECT_EQ(2, settled.lf.lfQuality);
  EXPECT_EQ(-12, settled.lf.lfHeight);
  std::vector<std::wstring> texts;
  for (const auto& c : Calls(rc, "gp.DrawString")) texts.push_back(c.text);
  EXPECT_EQ((std::vector<std::wstring>{L"Split 1 into 2", L"Consolidate 10 from 1", L"Demerger ratio 0.250",
                                       L"Before 3 After 4 Ratio 1.333"}),
            texts);
  EXPECT_EQ(4u + 0, Calls(rc, "gp.DrawLines").size());  // one vertical line per split
  // Settled once: the next paint finds the record right and leaves its bytes where they are.
  const LOGFONTcrx* where = font.r_data();
  rc.clearCalls();
  form->DoDraw_Splits(&rc, gr, *pen.r_data(), *font.r_data(), 0x40);
  EXPECT_EQ(where, font.r_data());
  EXPECT_EQ(0, std::memcmp(&settled, font.r_data(), sizeof settled));
  EXPECT_EQ(4u, Calls(rc, "gp.DrawString").size());
  s->SetasOverlay(1);
  rc.clearCalls();
  form->DoDraw_Splits(&rc, gr, *pen.r_data(), *font.r_data(), 0);
  EXPECT_TRUE(Calls(rc, "gp.DrawString").empty());
  s->Release();
  form->RemoveDSeries(L"OHLCv");
  set->Release();
  form->Release();
}

TEST(PriceSeries, InspectionBoxScriptForm) {
  Rig r(DSOHLCV_CANDLE);
  r.Bar(kMon + 1, 10, 12, 9, 11);
  r.Recalc();
  r.series->SetObjectRect(RECT{0, 0, 1000, 1000});
  r.series->DoDraw_Candles(&r.rc, r.gr, r.label);
  r.rc.clearCalls();
  r.series->DoDrawLegend(&r.rc, CPoint{12, 500}, nullptr, 11);
  std::vector<std::wstring> texts;
  for (const auto& c : Calls(r.rc, "TextOut")) texts.push_back(c.text);
  ASSERT_EQ(8u, texts.size());
  EXPECT_EQ(L"DSeriesOHLC", texts[0]);
  EXPECT_EQ(L"GetValue_d('Open',5,0)=10.00", texts[1]);
  EXPECT_EQ(L"GetValue_d('Close',5,0)=11.00", texts[4]);
  EXPECT_EQ(L"GetValue_d('Shorts',5,0)=null", texts[6]);
  EXPECT_EQ(0u, texts[7].find(L"Dte=02-Jan-2024 Y=50.00"));
  // Over a unit without bars: captions only, the close line in its script form reading GetValue_i.
  r.series->SetPUnits(3);
  r.rc.clearCalls();
  r.series->DoDrawLegend(&r.rc, CPoint{12, 500}, nullptr, 11);
  texts.clear();
  for (const auto& c : Calls(r.rc, "TextOut")) texts.push_back(c.text);
  ASSERT_EQ(7u, texts.size());  // the empty date line is not written
  EXPECT_EQ(L"GetValue_i('Close',3,0)=null", texts[4]);
  r.rc.clearCalls();
  r.series->DoDrawLegend(&r.rc, CPoint{12, 500}, nullptr, 1);
  EXPECT_EQ(L"Close:", Calls(r.rc, "TextOut")[4].text);
}
