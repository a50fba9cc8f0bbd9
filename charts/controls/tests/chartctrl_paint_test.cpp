// Off-screen probes of a price pane: what the composed frame holds, overlays over it, and the
// release notice that removes a series.
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"

namespace {

constexpr COLORREF kInspect = RGB(192, 192, 192);

// Pixels where the screen differs from the composed frame, outside the given strips.
int DiffOutside(ChartCtrl& c, const std::vector<CRect>& strips) {
  plat::BackBuffer* s = c.Screen();
  plat::BackBuffer* f = c.ComposedFrame();
  int n = 0;
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) {
      bool inside = false;
      for (const CRect& r : strips) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (!inside) n += s->pixel(x, y) != f->pixel(x, y);
    }
  return n;
}

}  // namespace

TEST_F(PaneTest, CrosshairMovesOverTheComposedFrame) {
  PricePane p(400, 240, 300, 120);
  ChartCtrl& c = p.ctrl;
  ASSERT_TRUE(c.PaintInto(400, 240));
  ASSERT_EQ(1u, c.CompositionCount());
  const CRect g = p.form->GetClientRectGraphOS();
  ASSERT_GT(g.Width(), 100);
  ASSERT_GT(g.Height(), 100);

  c.On_CtrlChart(1, 0);  // no driver: nothing is drawn
  EXPECT_EQ(0, DiffOutside(c, {}));
  const std::uint32_t driver = tab.CreateTargetSink(L"Inspect_Sink");
  c.On_CtrlChart(1, driver);
  ASSERT_EQ(driver, c.InspectSink());

  CPoint at;
  for (int i = 0; i < 100; ++i) {
    at = CPoint(g.left + 5 + (i * 7) % (g.Width() - 10), g.top + 5 + (i * 3) % (g.Height() - 10));
    c.On_Cursor(at.x, at.y);
  }
  EXPECT_EQ(1u, c.CompositionCount());
  EXPECT_EQ(at, c.InspectLines());
  // The lines and the series' legend box for the bar under them; nothing else left behind.
  const CRect box = c.InspectLegendBox();
  ASSERT_FALSE(box.isEmpty());
  EXPECT_EQ(static_cast<GraphDSeries*>(p.series), c.LegendSeries());
  EXPECT_LT(std::abs((box.left + box.right) / 2 - at.x), 200);
  const std::vector<CRect> lines = {CRect(at.x - 2, g.top, at.x + 2, g.bottom), CRect(g.left, at.y - 2, g.right, at.y + 2),
                                    box};
  EXPECT_EQ(0, DiffOutside(c, lines));
  EXPECT_GT(DiffOutside(c, {CRect(at.x - 2, g.top, at.x + 2, g.bottom), CRect(g.left, at.y - 2, g.right, at.y + 2)}), 50);
  EXPECT_EQ(kInspect, c.Screen()->pixel(at.x, (g.top + g.bottom) / 2));
  EXPECT_EQ(kInspect, c.Screen()->pixel((g.left + g.right) / 2, at.y));

  // A full repaint composes again and puts the crosshair back where it was.
  c.Invalidate();
  ASSERT_TRUE(c.PaintInto(400, 240));
  EXPECT_EQ(2u, c.CompositionCount());
  EXPECT_EQ(at, c.InspectLines());
  EXPECT_EQ(kInspect, c.Screen()->pixel(at.x, g.top + 1));
  ASSERT_FALSE(c.InspectLegendBox().isEmpty());
  EXPECT_EQ(0, DiffOutside(c, {lines[0], lines[1], c.InspectLegendBox()}));

  // Erasing leaves exactly the frame; a point outside the graph draws no line.
  c.On_Inspect(0, 1);
  EXPECT_EQ(CPoint(-1, -1), c.InspectLines());
  EXPECT_EQ(0, DiffOutside(c, {}));
}

// The frame outlives each paint: what the candles select (their clip to the plot) must not reach
// the next composition, or the axes outside the plot keep the labels of the window before.
TEST_F(PaneTest, MovedWindowComposesAsAFreshPane) {
  PricePane moved(400, 240, 300, 120);
  ASSERT_TRUE(moved.ctrl.PaintInto(400, 240));
  const auto& items = moved.series->GetGraphDSet();
  const double from = items[60]->date, to = items[179]->date;
  ASSERT_NE(0, moved.ctrl.SetZoomPeriod(from, to));
  moved.ctrl.Invalidate();
  ASSERT_TRUE(moved.ctrl.PaintInto(400, 240));
  ASSERT_EQ(2u, moved.ctrl.CompositionCount());

  PricePane fresh(400, 240, 300, 120);
  fresh.ctrl.SetZoomPeriod(from, to);
  ASSERT_TRUE(fresh.ctrl.PaintInto(400, 240));
  plat::BackBuffer* a = moved.ctrl.ComposedFrame();
  plat::BackBuffer* b = fresh.ctrl.ComposedFrame();
  int differ = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 400; ++x) differ += a->pixel(x, y) != b->pixel(x, y);
  EXPECT_EQ(0, differ);
  EXPECT_FALSE(a->clip().has_value());
}

TEST_F(PaneTest, ReplayBarsSitOnTheirDates) {
  PricePane p(400, 240, 300, 120);
  ChartCtrl& c = p.ctrl;
  c.replayLimit = p.series->GetGraphDSet()[250]->date;
  c.replayCursor = p.series->GetGraphDSet()[260]->date;
  ASSERT_TRUE(c.PaintInto(400, 240));
  const std::uint32_t driver = tab.CreateTargetSink(L"Replay_Sink");
  c.On_CtrlChart(2, driver);
  ASSERT_TRUE(c.PaintInto(400, 240));
  const CRect g = p.form->GetClientRectGraphOS();
  const int xl = p.series->World2devX(c.replayLimit) + static_cast<int>(p.series->BarCenterOS());
  const int xc = p.series->World2devX(c.replayCursor) + static_cast<int>(p.series->BarCenterOS());
  ASSERT_LT(xl, xc);
  EXPECT_EQ(RGB(162, 162, 162), c.Screen()->pixel(xl, g.top + 3));
  EXPECT_EQ(RGB(192, 192, 192), c.Screen()->pixel(xc, g.top + 3));
  EXPECT_EQ(0, DiffOutside(c, {CRect(xl - 2, g.top, xl + 2, g.bottom), CRect(xc - 2, g.top, xc + 2, g.bottom)}));
  // The replay stops: both bars go.
  c.replayEnabled = 0;
  c.On_CtrlChart(2, driver);
  ASSERT_TRUE(c.PaintInto(400, 240));
  EXPECT_EQ(0, DiffOutside(c, {}));
}

TEST_F(PaneTest, DaysInWeekComeFromThePeriodAxis) {
  RecordingCtrl bare;
  bare.live = false;
  EXPECT_EQ(5, bare.GetDaysInWeek());
  PricePane p(200, 100, 20, 10);
  p.period->DaysinWeek() = 7;
  EXPECT_EQ(7, p.ctrl.GetDaysInWeek());
}

TEST_F(PaneTest, ReleaseNoticeFreesTheSeries) {
  PricePane p(400, 240, 50, 40);
  GraphDSeriesOHLCv* s = p.series;
  s->AddRef();  // what the sender hands over with the notice
  EXPECT_EQ(1, p.ctrl.On_CtrlReleaseObject(1, reinterpret_cast<std::int64_t>(s)));
  EXPECT_EQ(nullptr, p.form->SelectDSeries(L"OHLCv"));
  // Other notices leave the form alone; LeakSanitizer checks that nothing stayed alive.
  EXPECT_EQ(1, p.ctrl.On_CtrlReleaseObject(3, 0));
}

namespace {

struct CountingOHLCv : GraphDSeriesOHLCv {
  using GraphDSeriesOHLCv::GraphDSeriesOHLCv;
  int RecalcDSet() override {
    ++recalcs;
    return GraphDSeriesOHLCv::RecalcDSet();
  }
  int recalcs = 0;
};

}  // namespace

TEST_F(PaneTest, PointAndFigurePaneZoomsItsOwnAxisOnly) {
  QevmsgField chart(L"Chart");
  for (const wchar_t* type : {L"PFigure", L"OHLCv"}) {
    ChartCtrl c(type, L"Pane");
    auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 300, 200));
    form->CreateGridProps(nullptr, chart);
    GraphAxis* period = form->AttachAxis(L"Period", GS_BOTTOM, 0);
    GraphAxis* pf = form->AttachAxis(L"PFigure", GS_LEFT, 0);
    auto* s = new CountingOHLCv(L"Main", DSOHLCV_CANDLE);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"PFigure");
    GraphOHLCvsDSet* set = MakeWeekdayBars(30);
    s->AttachOHLCvsDSet(set);
    set->Release();
    c.AttachForm(form);
    c.RecalcLayout(0, 1);
    // What a layout pass costs the series by itself, without a zoom change.
    int before = s->recalcs;
    c.RecalcLayout(0, 1);
    const int plain = s->recalcs - before;
    before = s->recalcs;
    const double pfMin = pf->GetViewLimitMin(), periodMin = period->GetViewLimitMin();
    ASSERT_NE(0, c.SetZoomPeriod(44210, 44230));
    c.RecalcLayout(0, 1);
    if (std::wstring(type) == L"PFigure") {
      EXPECT_EQ(44210, pf->GetViewLimitMin());
      EXPECT_EQ(44230, pf->GetViewLimitMax());
      EXPECT_EQ(periodMin, period->GetViewLimitMin());
      EXPECT_EQ(plain, s->recalcs - before);
    } else {
      EXPECT_EQ(44210, period->GetViewLimitMin());
      EXPECT_EQ(pfMin, pf->GetViewLimitMin());
      EXPECT_GT(s->recalcs - before, plain);
    }
    s->Release();
  }
}

TEST_F(PaneTest, ReplayLimitDecidesWhetherTheLegendShows) {
  PricePane p(400, 240, 300, 120);
  ChartCtrl& c = p.ctrl;
  ASSERT_TRUE(c.PaintInto(400, 240));
  const std::uint32_t inspect = tab.CreateTargetSink(L"Inspect_Sink");
  const std::uint32_t replay = tab.CreateTargetSink(L"Replay_Sink");
  const auto& items = p.series->GetGraphDSet();
  const auto* bar = items[250];
  const int x = bar->xDevice + static_cast<int>(p.series->BarCenterOS());
  const CRect g = p.form->GetClientRectGraphOS();
  const int y = (g.top + g.bottom) / 2;
  c.replayLimit = items[270]->date;  // later than the bar: known, shown
  c.replayCursor = items[275]->date;
  c.On_CtrlChart(1, inspect);
  c.On_CtrlChart(2, replay);
  c.On_Cursor(x, y);
  EXPECT_FALSE(c.InspectLegendBox().isEmpty());
  c.replayLimit = items[240]->date;  // earlier: the bar is still in the future
  c.On_Cursor(x + 1, y);
  EXPECT_TRUE(c.InspectLegendBox().isEmpty());
  EXPECT_EQ(CPoint(x + 1, y), c.InspectLines());
  // Without a replay the legend follows the inspection style alone.
  c.On_CtrlChart(2, 0);
  c.On_Cursor(x, y);
  EXPECT_FALSE(c.InspectLegendBox().isEmpty());
  c.inspectMode = 0;
  c.On_Cursor(x + 1, y);
  EXPECT_TRUE(c.InspectLegendBox().isEmpty());
}

TEST_F(PaneTest, ScriptVisualsSwitchHoldsThePaneAndItsSeries) {
  PricePane p(300, 200, 100, 60);
  ChartCtrl& c = p.ctrl;
  EXPECT_EQ(0, c.PYCB_VisualsEoD(0));
  EXPECT_EQ(0, p.series->IsVisualsEoD());
  // Painting is held: nothing is composed and the paint is remembered as pending.
  EXPECT_FALSE(c.PaintInto(300, 200));
  EXPECT_EQ(0u, c.CompositionCount());
  c.PYCB_VisualsEoD(1);
  EXPECT_EQ(1, p.series->IsVisualsEoD());
  ASSERT_TRUE(c.PaintInto(300, 200));
  EXPECT_EQ(1u, c.CompositionCount());
  EXPECT_EQ(0, c.GetPendingRedraw());
}
