// The linear, exponential, polynomial and LPPL fits on a price pane: exact data that a hand can
// check, the units kept apart, degenerate ranges failing clearly.
#include <cmath>
#include <functional>
#include <string_view>

#include "charts/tools/tests/dcurve_fixture.h"

namespace {

constexpr int kDaily = 5, kWeekly = 4;

bool IsFriday(double date) { return (static_cast<int>(date) - 2) % 7 == 4; }

// --- linear ------------------------------------------------------------------------------------------

TEST_F(CurveTest, LinearTwoPointsFitExactly) {
  struct Case {
    double y1, y2;
    const wchar_t* r;
  } cases[] = {{10, 16, L"1.000"}, {16, 10, L"-1.000"}};
  for (const Case& c : cases) {
    std::vector<Bar> bars = WeekdayBars(20, 44200, [](int, double) { return 50.0; });
    bars[5].close = c.y1;
    bars[6].close = c.y2;
    Build(bars);
    auto* line = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[5].date, bars[6].date, 3);
    const double b = (c.y2 - c.y1) / (bars[6].date - bars[5].date);
    EXPECT_NEAR(b, line->B(kDaily), 1e-12);
    EXPECT_NEAR(c.y1 - b * bars[5].date, line->A(kDaily), 1e-7);
    EXPECT_NEAR(c.y1, line->Calculate(kDaily, bars[5].date), 1e-9);
    EXPECT_NEAR(c.y2, line->Calculate(kDaily, bars[6].date), 1e-9);
    EXPECT_EQ(c.r, line->EncodeParameter(L"R"));
    EXPECT_EQ(0, line->IsIndeterminate(kDaily));
    EXPECT_EQ(L"?", line->EncodeParameter(L"C"));
    tab.RemoveTarget(&pane->ctrl);
    pane.reset();
  }
}

TEST_F(CurveTest, LinearKeepsUnitsApartAndStopsAfterTheRange) {
  // Daily closes on a line, with every Friday 5 above it: the weekly closes (Fridays) lie on the
  // line moved up by 5. Bars after the range are wild and must not count.
  auto f = [](int i, double date) { return i >= 60 ? 1000.0 * (i % 3) : 20 + 0.5 * (date - 44200) + (IsFriday(date) ? 5 : 0); };
  std::vector<Bar> days = WeekdayBars(80, 44200, f), bars;
  for (const Bar& d : days) {
    bars.push_back(d);
    if (IsFriday(d.date)) bars.push_back({d.date, d.close, L'W'});
  }
  Build(bars);
  auto* line = Fitted<GraphDCurveLinear>(L"DCurveLinear0", days[0].date, days[59].date, 10);
  ASSERT_EQ(0, line->IsIndeterminate(kWeekly));
  EXPECT_NEAR(0.5, line->B(kWeekly), 1e-12);
  EXPECT_NEAR(25 - 0.5 * 44200, line->A(kWeekly), 1e-7);
  EXPECT_NEAR(1.0, line->R(kWeekly), 1e-12);
  // The daily fit sees the Friday steps: a slope near 0.5, not an exact line.
  ASSERT_EQ(0, line->IsIndeterminate(kDaily));
  EXPECT_NEAR(0.5, line->B(kDaily), 0.05);
  EXPECT_LT(line->R(kDaily), 0.999);
  EXPECT_GT(line->R(kDaily), 0.9);
}

TEST_F(CurveTest, AFitSeesEveryChangeOfTheSeriesItems) {
  // A curve keeps the series' dates and values between fits and reads again only the items from
  // the first place changed; after each way of changing the items (some twice before one fit),
  // its refits in both units must equal curves fitted afresh, and differ from its fit before in
  // the unit changed.
  auto edit = [](GraphDSeries* s, int unit, int k, double v) {
    std::vector<GraphDSet*> items;
    s->GetGraphDSetVector(unit, items);
    GraphDSet* it = items[static_cast<std::size_t>(k)];
    it->value = v;
    const GraphDSetList& list = s->GetGraphDSet();
    std::size_t place = 0;
    while (list[place] != it) ++place;
    return place;
  };
  // A bar on the next weekday (a weekly one a week on).
  auto append = [](GraphDSeries* s, wchar_t unit, double close) {
    double date = s->GetLastDSet()->date + (unit == L'W' ? 7 : 1);
    while ((static_cast<int>(date) - 2) % 7 >= 5) ++date;
    s->AppendOHLCv(date, unit, close, close, close, close, 1e6);
  };
  struct Case {
    const char* name;
    int unit;  // whose fit the change moves
    std::function<void(GraphDSeries*)> change;
  } cases[] = {
      {"append", kDaily, [&](GraphDSeries* s) { append(s, L'D', 90); }},
      {"append a weekly bar", kWeekly, [&](GraphDSeries* s) { append(s, L'W', 90); }},
      {"append a bar without a close, then one with", kDaily, [&](GraphDSeries* s) {
         append(s, L'D', GDSET_MISSING);
         append(s, L'D', 90);
       }},
      {"append a zero close", kDaily, [&](GraphDSeries* s) { append(s, L'D', 0); }},
      {"edit in place", kDaily, [&](GraphDSeries* s) {
         edit(s, kDaily, 2, 70);
         s->NoteItemsChanged();
       }},
      {"edit in place, place known", kDaily, [&](GraphDSeries* s) {
         s->NoteItemsChanged(edit(s, kDaily, 9, 70));
       }},
      {"edit a weekly item in place, place known", kWeekly, [&](GraphDSeries* s) {
         s->NoteItemsChanged(edit(s, kWeekly, 1, 70));
       }},
      {"edit in place, place known, then append", kDaily, [&](GraphDSeries* s) {
         s->NoteItemsChanged(edit(s, kDaily, 12, 70));
         append(s, L'D', 5);
       }},
      // The price series' passes leave dates and closes alone (series whose passes write values
      // mark every item changed: the series base's tests); the new bar must still be read.
      {"append, then a recalculation", kDaily, [&](GraphDSeries* s) {
         append(s, L'D', 90);
         s->SetRecalcMask(SERIES_RECALC_DATA, 0);
         s->RecalcDSet();
       }},
      {"unit change", kDaily, [&](GraphDSeries* s) {
         edit(s, kDaily, 4, 70);
         s->SetPUnits(PU_WEEKLY);
       }},
      {"delete", kDaily, [](GraphDSeries* s) { s->DeleteAllItems(); }},
      {"reload", kDaily, [](GraphDSeries* s) {
         GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Other");
         for (int i = 0; i < 20; ++i) set->AppendOHLCvsDSet(44200 + i, L'D', 30.0 - i, 31, 19, 30.0 - i, 1e6, 0, 0);
         s->AttachOHLCvsDSet(set);
         set->Release();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Daily closes rising by one, a weekly bar after each Friday at twice its close.
    std::vector<Bar> bars;
    for (const Bar& d : WeekdayBars(20, 44200, [](int i, double) { return 10.0 + i; })) {
      bars.push_back(d);
      if (IsFriday(d.date)) bars.push_back({d.date, 2 * d.close, L'W'});
    }
    Build(bars);
    const double from = bars.front().date, to = bars.back().date + 20;
    auto* kept = Fitted<GraphDCurveLinear>(L"DCurveLinear0", from, to, 0);
    auto* keptExp = Fitted<GraphDCurveExponential>(L"DCurveExponential0", from, to, 0);
    ASSERT_EQ(0, kept->IsIndeterminate(c.unit));
    const double before = kept->B(c.unit);
    c.change(series);
    for (int u : {kDaily, kWeekly}) kept->RecalcDSetPUnits(u), keptExp->RecalcDSetPUnits(u);
    auto* fresh = Fitted<GraphDCurveLinear>(L"DCurveLinear1", from, to, 0);
    auto* freshExp = Fitted<GraphDCurveExponential>(L"DCurveExponential1", from, to, 0);
    // Every change but the deletion leaves points to fit in the unit it moved.
    const bool fits = std::string_view(c.name) != "delete";
    ASSERT_EQ(!fits, fresh->IsIndeterminate(c.unit));
    ASSERT_EQ(!fits, freshExp->IsIndeterminate(c.unit));
    if (fits) { EXPECT_NE(before, fresh->B(c.unit)); }
    for (int u : {kDaily, kWeekly}) {
      SCOPED_TRACE(u);
      ASSERT_EQ(fresh->IsIndeterminate(u), kept->IsIndeterminate(u));
      ASSERT_EQ(freshExp->IsIndeterminate(u), keptExp->IsIndeterminate(u));
      EXPECT_EQ(fresh->B(u), kept->B(u));
      EXPECT_EQ(fresh->A(u), kept->A(u));
      EXPECT_EQ(freshExp->A(u), keptExp->A(u));
      EXPECT_EQ(freshExp->B(u), keptExp->B(u));
      EXPECT_EQ(freshExp->R(u), keptExp->R(u));
    }
    tab.RemoveTarget(&pane->ctrl);
    pane.reset();
  }
}

TEST_F(CurveTest, ItemsOutOfDateOrderAreTakenAsAWalkTakesThem) {
  // An item whose date an edit moved takes the fit off its sorted fast path: the points are then
  // the items in list order, skipping those before the range and stopping at the first past it.
  // A curve fitted before the edit (reading from the place edited on) and one fitted after it
  // must both fit exactly those points.
  struct Case {
    const char* name;
    int moved;                 // the item whose date changes
    std::function<double(const std::vector<Bar>&)> date;  // its new date
    std::vector<int> taken;    // the items fitted over the range of items 3 to 25
  } cases[] = {
      {"moved before the range", 12, [](const std::vector<Bar>& b) { return b[0].date - 10; },
       {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
      {"moved past the range", 12, [](const std::vector<Bar>& b) { return b[29].date + 100; },
       {3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"moved back inside the range", 12, [](const std::vector<Bar>& b) { return b[5].date; },
       {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bar> bars = WeekdayBars(30, 44200, [](int i, double) { return 10.0 + i + (i % 4) * 0.5; });
    Build(bars);
    auto* kept = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[3].date, bars[25].date, 0);
    ASSERT_EQ(0, kept->IsIndeterminate(kDaily));
    bars[static_cast<std::size_t>(c.moved)].date = c.date(bars);
    series->GetGraphDSet()[static_cast<std::size_t>(c.moved)]->date = bars[static_cast<std::size_t>(c.moved)].date;
    series->NoteItemsChanged(static_cast<std::size_t>(c.moved));
    kept->RecalcDSetPUnits(kDaily);
    auto* fresh = Fitted<GraphDCurveLinear>(L"DCurveLinear1", bars[3].date, bars[25].date, 0);
    // The least-squares line through the points taken.
    double mx = 0, my = 0, sxx = 0, sxy = 0;
    for (int i : c.taken) mx += bars[static_cast<std::size_t>(i)].date, my += bars[static_cast<std::size_t>(i)].close;
    mx /= static_cast<double>(c.taken.size());
    my /= static_cast<double>(c.taken.size());
    for (int i : c.taken) {
      const Bar& b = bars[static_cast<std::size_t>(i)];
      sxx += (b.date - mx) * (b.date - mx);
      sxy += (b.date - mx) * (b.close - my);
    }
    const double slope = sxy / sxx;
    for (GraphDCurveLinear* line : {kept, fresh}) {
      ASSERT_EQ(0, line->IsIndeterminate(kDaily));
      EXPECT_NEAR(slope, line->B(kDaily), 1e-12);
      EXPECT_NEAR(my, line->Calculate(kDaily, mx), 1e-9);
    }
    tab.RemoveTarget(&pane->ctrl);
    pane.reset();
  }
}

TEST_F(CurveTest, LinearFlatAndEmptyRanges) {
  std::vector<Bar> bars = WeekdayBars(30, 44200, [](int, double) { return 42.0; });
  Build(bars);
  auto* line = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[0].date, bars[29].date, 0);
  EXPECT_EQ(0, line->IsIndeterminate(kDaily));
  EXPECT_NEAR(0, line->B(kDaily), 1e-12);
  EXPECT_NEAR(42, line->Calculate(kDaily, bars[10].date), 1e-9);
  EXPECT_EQ(L"?", line->EncodeParameter(L"R"));
  // One point: no line, and no R left over from the fit before.
  line->SetView({bars[3].date, bars[3].date, 0});
  line->SetRecalcMask(4, 0);
  line->RecalcDSet(4, 1);
  EXPECT_EQ(1, line->IsIndeterminate(kDaily));
  EXPECT_EQ(L"?", line->EncodeParameter(L"R"));
}

// --- exponential ------------------------------------------------------------------------------------

TEST_F(CurveTest, ExponentialGrowthGivesItsRate) {
  const double g = 1.003;
  std::vector<Bar> bars = WeekdayBars(120, 44200, [&](int, double date) { return 10 * std::pow(g, date - 44200); });
  Build(bars);
  auto* e = Fitted<GraphDCurveExponential>(L"DCurveExponential0", bars[0].date, bars[119].date, 20);
  ASSERT_EQ(0, e->IsIndeterminate(kDaily));
  EXPECT_NEAR(std::log(g), e->A(kDaily), 1e-12);
  EXPECT_NEAR(std::log(10.0) - std::log(g) * 44200, e->B(kDaily), 1e-8);
  for (int i : {0, 50, 119}) EXPECT_NEAR(bars[static_cast<std::size_t>(i)].close, e->Calculate(kDaily, bars[static_cast<std::size_t>(i)].date), 1e-9 * bars[static_cast<std::size_t>(i)].close);
  EXPECT_NEAR(1.0, e->R(kDaily), 1e-12);
}

TEST_F(CurveTest, ExponentialSkipsNonPositiveValuesAndNeedsThreePoints) {
  std::vector<Bar> bars = WeekdayBars(40, 44200, [](int, double date) { return 5 * std::exp(0.01 * (date - 44200)); });
  bars[10].close = 0;
  bars[11].close = -3;
  Build(bars);
  auto* e = Fitted<GraphDCurveExponential>(L"DCurveExponential0", bars[0].date, bars[39].date, 0);
  ASSERT_EQ(0, e->IsIndeterminate(kDaily));
  EXPECT_NEAR(0.01, e->A(kDaily), 1e-12);
  EXPECT_TRUE(std::isfinite(e->R(kDaily)));
  // Two points only.
  e->SetView({bars[0].date, bars[1].date, 0});
  e->SetRecalcMask(4, 0);
  e->RecalcDSet(4, 1);
  EXPECT_EQ(1, e->IsIndeterminate(kDaily));
}

TEST_F(CurveTest, ExponentialSteepGrowthStaysFinite) {
  // 2 % a day over 250 weekdays: e^(0.02 * 45000) overflows if the date is not taken from the start.
  std::vector<Bar> bars = WeekdayBars(250, 44200, [](int, double date) { return std::exp(0.02 * (date - 44200)); });
  Build(bars);
  auto* e = Fitted<GraphDCurveExponential>(L"DCurveExponential0", bars[0].date, bars[249].date, 30);
  ASSERT_EQ(0, e->IsIndeterminate(kDaily));
  EXPECT_NEAR(0.02, e->A(kDaily), 1e-12);
  const double last = e->Calculate(kDaily, bars[249].date);
  EXPECT_TRUE(std::isfinite(last));
  EXPECT_NEAR(bars[249].close, last, 1e-9 * bars[249].close);
  EXPECT_NEAR(1.0, e->R(kDaily), 1e-12);
}

// --- polynomial -------------------------------------------------------------------------------------

double Quintic(double t) { return 1 + t + t * t + t * t * t + t * t * t * t + t * t * t * t * t; }

TEST_F(CurveTest, PolynomialOfDegreeFiveAtSmallAndLargeDates) {
  for (double first : {2.0, 45002.0}) {
    std::vector<Bar> bars;
    for (int i = 0; i <= 20; ++i) bars.push_back({first + i, Quintic(i)});
    Build(bars);
    auto* p = NewCurve<GraphDCurvePolyn>(L"DCurvePolyn0");
    curves->AttachItem(p);
    QevmsgField deg(L"PolynDegree", QevmsgData(std::uint32_t{5}));
    p->SetView({first, first + 20, 0});
    p->UpdateGridProps(deg, 0);
    p->DoItemEdit(0);
    ASSERT_EQ(5u, p->Degree());
    ASSERT_EQ(0, p->IsIndeterminate(kDaily)) << first;
    for (const Bar& b : bars) EXPECT_NEAR(b.close, p->Calculate(kDaily, b.date), 1e-9 * std::max(1.0, b.close)) << first;
    EXPECT_NEAR(1.0, p->R(kDaily), 1e-12);
    p->Release();
    tab.RemoveTarget(&pane->ctrl);
    pane.reset();
  }
}

TEST_F(CurveTest, PolynomialSixPointParabolaAndFivePoints) {
  // y = 3 - 2x + 0.25x^2 (x in days from the first bar) at six weekdays.
  std::vector<Bar> bars = WeekdayBars(6, 44200, [](int, double date) {
    const double x = date - 44200;
    return 30 - 2 * x + 0.25 * x * x;
  });
  Build(bars);
  auto* p = Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", bars[0].date, bars[5].date, 3);
  ASSERT_EQ(0, p->IsIndeterminate(kDaily));
  for (const Bar& b : bars) EXPECT_NEAR(b.close, p->Calculate(kDaily, b.date), 1e-10);
  EXPECT_NEAR(1.0, p->R(kDaily), 1e-12);
  // Five points at degree 2: coefficients on the page, nothing drawn.
  p->SetView({bars[0].date, bars[4].date, 3});
  p->SetRecalcMask(4, 0);
  p->RecalcDSet(4, 1);
  EXPECT_EQ(1, p->IsIndeterminate(kDaily));
  EXPECT_NE(L"0", p->EncodeParameter(kDaily, L"B0"));
  EXPECT_EQ(L"?", p->EncodeParameter(kDaily, L"R"));
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(bars[static_cast<std::size_t>(i)].close, p->Calculate(kDaily, bars[static_cast<std::size_t>(i)].date), 1e-9);
  plat::ImageCanvas c(W, H);
  Paint(c);
  EXPECT_EQ(0, p->IsVisibleCurve());
}

TEST_F(CurveTest, PolynomialDegreeIsHeldInRange) {
  std::vector<Bar> bars = WeekdayBars(30, 44200, [](int i, double) { return 10.0 + i % 4; });
  Build(bars);
  auto* p = Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", bars[0].date, bars[29].date, 0);
  struct Case {
    std::uint32_t typed, kept;
  } cases[] = {{1, 2}, {12, 9}, {0, 2}, {9, 9}, {4, 4}};
  for (const Case& c : cases) {
    QevmsgField deg(L"PolynDegree", QevmsgData(c.typed));
    EXPECT_EQ(1, p->UpdateGridProps(deg, 0));
    EXPECT_EQ(c.kept, p->Degree());
    EXPECT_EQ(c.kept, QevmsgField(p->r_Props().SelectObject(L"PolynDegree")).c_uint());
  }
  // A stored degree of 12 is brought into range when the curve is loaded.
  QevmsgField box = pane->chart.DeclareItem(L"DCurves[DCurves]");
  QevmsgField item = box.DeclareItem(L"Stored", QevmsgData(L"Stored"));
  item.r_Attr().DeclareItem(L"$DCurvePolyn");
  item.DeclareItem(L"PolynDegree", QevmsgData(std::uint32_t{12}));
  GraphDCurvePolyn loaded(L"DCurves", L"Stored");
  loaded.CreateGridProps(curves, box);
  EXPECT_EQ(9u, loaded.Degree());
  EXPECT_EQ(9u, QevmsgField(item.SelectObject(L"PolynDegree")).c_uint());
}

TEST_F(CurveTest, PolynomialOfHighDegreeOnRawDatesIsAccurate) {
  // A degree-9 fit of a smooth series over two years of weekdays: the old normal equations on
  // raw dates lose every digit here; the fit must reproduce a degree-9 polynomial exactly.
  std::vector<Bar> bars = WeekdayBars(500, 44200, [](int, double date) {
    const double t = (date - 44550) / 350;
    return 100 + 20 * t - 15 * std::pow(t, 3) + 4 * std::pow(t, 9);
  });
  Build(bars);
  auto* p = NewCurve<GraphDCurvePolyn>(L"DCurvePolyn0");
  curves->AttachItem(p);
  p->SetView({bars.front().date, bars.back().date, 0});
  QevmsgField deg(L"PolynDegree", QevmsgData(std::uint32_t{9}));
  p->UpdateGridProps(deg, 0);
  p->DoItemEdit(0);
  ASSERT_EQ(0, p->IsIndeterminate(kDaily));
  for (std::size_t i = 0; i < bars.size(); i += 37) EXPECT_NEAR(bars[i].close, p->Calculate(kDaily, bars[i].date), 1e-9 * bars[i].close);
  p->Release();
}

// --- LPPL -------------------------------------------------------------------------------------------

TEST_F(CurveTest, LPPLOnThePane) {
  // A bubble 20 days before its critical time.
  std::vector<Bar> bars = WeekdayBars(150, 44200, [](int, double) { return 1.0; });
  const double end = bars.back().date, tc = end + 20;
  for (Bar& b : bars) {
    const double d = tc - b.date;
    b.close = std::exp(4.0 - 0.05 * std::pow(d, 0.5) + 0.004 * std::pow(d, 0.5) * std::cos(8 * std::log(d)));
  }
  Build(bars);
  auto* bubble = Fitted<GraphDCurveBubble>(L"DCurveLPPL0", bars[0].date, end, 40);
  const SolveLPPL* s = bubble->Solver(kDaily);
  ASSERT_NE(nullptr, s);
  ASSERT_EQ(0, bubble->IsIndeterminate(kDaily));
  EXPECT_NEAR(tc, s->tc, 3);
  EXPECT_GT(s->R, 0.99);
  // Five points are not enough; six are.
  bubble->SetView({bars[0].date, bars[4].date, 10});
  bubble->SetRecalcMask(4, 0);
  bubble->RecalcDSet(4, 1);
  EXPECT_EQ(1, bubble->IsIndeterminate(kDaily));
  bubble->SetView({bars[0].date, bars[5].date, 10});
  bubble->SetRecalcMask(4, 0);
  bubble->RecalcDSet(4, 1);
  EXPECT_EQ(0, bubble->IsIndeterminate(kDaily));

  auto* anti = Fitted<GraphDCurveAntiBubble>(L"DCurveANTIBUBBLE0", bars[10].date, bars[100].date, 10);
  ASSERT_NE(nullptr, anti->Solver(kDaily));
  EXPECT_EQ(bars[10].date - 1, anti->Solver(kDaily)->tc);
  EXPECT_EQ(5, anti->ContextPopupIndex());
  EXPECT_EQ(3, bubble->ContextPopupIndex());
}

TEST_F(CurveTest, LPPLWithoutExtensionDrawsNothingPastTheCriticalTime) {
  std::vector<Bar> bars = WeekdayBars(80, 44200, [](int i, double) { return 20 + 0.1 * i + std::sin(i * 0.3); });
  // Show ten weekdays past the data so that pixels past tc would be visible.
  std::vector<Bar> shown = bars;
  Build(shown, bars.front().date, bars.back().date + 14);
  const double end = bars.back().date;
  auto* bubble = Fitted<GraphDCurveBubble>(L"DCurveLPPL0", bars[0].date, end, 0);
  const SolveLPPL* s = bubble->Solver(kDaily);
  ASSERT_EQ(0, bubble->IsIndeterminate(kDaily));
  EXPECT_EQ(end + 1, s->tc);
  EXPECT_TRUE(std::isfinite(bubble->Calculate(kDaily, end)));
  plat::ImageCanvas c(W, H);
  Paint(c);
  ASSERT_EQ(1, bubble->IsVisibleCurve());
  const int xEnd = period->Axis2devX(end, 0);
  const CRect g = form->GetClientRectGraphIS();
  int past = 0, before = 0;
  for (int x = xEnd + 9; x < g.right; ++x)
    for (int y = g.top; y < g.bottom; ++y) past += c.pixel(x, y) != RGB(255, 255, 255);
  for (int x = g.left; x < xEnd; ++x)
    for (int y = g.top; y < g.bottom; ++y) before += c.pixel(x, y) != RGB(255, 255, 255);
  EXPECT_GT(before, 100);
  EXPECT_EQ(0, past);
}

}  // namespace
