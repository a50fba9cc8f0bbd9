// The remaining members without a display: RSI's stored style and its lookup, the form factory,
// the older type names, the vortex axis, SLOPE's fits and smoothing, STO's variants, the pages
// that list the series' items, and the markups pane without a series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "charts/controls/panes/tests/panes_fixture.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/oscillators/rows/osc_slope.h"
#include "platform/canvas.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

int FormSeries(GraphForm* f) {
  int n = 0;
  for (auto pos = f->EnumDSeries(); pos; f->GetNextDSeries(pos)) ++n;
  return n;
}

class MarkupLabel : public GraphLabel {
 public:
  MarkupLabel() : GraphLabel(static_cast<GraphDSeries*>(nullptr), L"Events", nullptr) {}
  int IsMarkup() const override { return 1; }
};

}  // namespace

TEST_F(PanesTest, RSIOpensDrawnAsALineWhileStochRSIKeepsItsStoredStyle) {
  const struct {
    const wchar_t* type;
    std::int32_t stored, opened;
  } cases[] = {{L"RSI", 2, 1}, {L"StochRSI", 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.type, c.type + std::wcslen(c.type)));
    QevmsgField stored(L"Stored");
    IndicatorCtrl* first = Make(c.type, c.type, &stored);
    first->OwnSeries()->SetDrawStyle(c.stored);
    Drop(first);
    IndicatorCtrl* again = Make(c.type, c.type, &stored);
    GraphDSeries* s = again->OwnSeries();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(c.opened, s->GetDrawStyle());
    // What the settings hold now: a pane made from them opens the same way.
    Drop(again);
    EXPECT_EQ(c.opened, Make(c.type, c.type, &stored)->OwnSeries()->GetDrawStyle());
  }
  // RSI's value axis: 0x100000 set, 0x40000 and 0x80000 cleared; StochRSI's is the frame's.
  const DWORD rsi = Make(L"RSI", L"R2")->GetGraphForm()->SelectAxis(GS_LEFT)->GetStyle();
  EXPECT_EQ(0x100000u, rsi & 0x1C0000u);
  const DWORD stoch = Make(L"StochRSI", L"S2")->GetGraphForm()->SelectAxis(GS_LEFT)->GetStyle();
  EXPECT_EQ(0u, stoch & 0x100000u);
}

TEST_F(PanesTest, RSILookupFindsTheFormsSeriesAndMakesNothing) {
  auto* p = dynamic_cast<ChartRSICtrl*>(Make(L"RSI"));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(p->OwnSeries(), p->CreateEASeries(L"RSI"));
  const int before = FormSeries(p->GetGraphForm());
  EXPECT_EQ(nullptr, p->CreateEASeries(L"MACD"));
  EXPECT_EQ(before, FormSeries(p->GetGraphForm()));
}

TEST_F(PanesTest, RSIFormFactoryHasFourAxesAndFourContainersWithoutASeries) {
  QevmsgField n(L"Factory");
  GraphForm* f = ChartRSICtrl::GraphFormFactory(scanningRoot.get(), n);
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(CRect(1600, 500, 0, 0), CRect(f->GetObjectRect()));
  EXPECT_EQ(0, FormSeries(f));
  EXPECT_NE(nullptr, dynamic_cast<GraphAxisPeriod*>(f->SelectAxis(GS_BOTTOM)));
  EXPECT_EQ(L"Top", f->SelectAxis(GS_TOP)->GetTag());
  EXPECT_EQ(L"RSI", f->SelectAxis(GS_LEFT)->GetTitle());
  EXPECT_EQ(0x201u, f->SelectAxis(GS_LEFT)->GetAnnotations());
  EXPECT_EQ(L"Right", f->SelectAxis(GS_RIGHT)->GetTag());
  EXPECT_EQ(L"RSI", f->m_strMainSeriesTag);
  EXPECT_NE(nullptr, f->SelectShades(L"Private"));
  EXPECT_NE(nullptr, f->SelectDTools(L"DTools"));
  EXPECT_NE(nullptr, f->SelectHTools(L"HTools"));
  EXPECT_NE(nullptr, f->SelectDCurves(L"DCurves"));
  scanningRoot->RemoveTarget(f);
  f->DetachAll();
  f->Release();
}

TEST_F(PanesTest, OlderTypeNamesOpenTheCurrentPaneWithTheirStoredSettings) {
  const struct {
    const wchar_t* old;
    const wchar_t* current;
  } cases[] = {{L"StdDev", L"STDEV"}, {L"Williams", L"WmR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.old, c.old + std::wcslen(c.old)));
    QevmsgField stored(L"Stored");
    QevmsgField old = stored.DeclareItem(c.old, QevmsgData(c.old, hvx::kWText2));
    std::int32_t seven = 7;
    old.DeclareItem(L"Kept", QevmsgData(&seven, sizeof seven, hvx::kInt32));
    EXPECT_NE(nullptr, FindChartPane(c.old));
    IndicatorCtrl* p = Make(c.old, c.old, &stored);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.current, p->GetChartType());
    EXPECT_TRUE(stored.SelectItem(c.old).IsVoid());
    QevmsgField now = stored.SelectItem(c.current);
    ASSERT_FALSE(now.IsVoid());
    EXPECT_TRUE(now.IsSame(p->r_GridProps()));
    EXPECT_EQ(7, now.SelectItem(L"Kept").c_int());
  }
}

// The stack's period axes share one annotation mask per unit; VORTEX keeps its own exact 3, made
// between two neighbours that keep the shared one, through a change of unit, an edit and a reopen.
TEST_F(PanesTest, VortexKeepsItsOwnPeriodAnnotationsAndLeavesTheStacksAlone) {
  ASSERT_FALSE(scanningRoot->r_GridPropsGlobal().IsVoid());  // else no mask is shared at all
  auto period = [](IndicatorCtrl* p) { return p->GetGraphForm()->SelectAxis(GS_BOTTOM); };
  IndicatorCtrl* before = Make(L"ADX", L"Before");
  IndicatorCtrl* vortex = Make(L"VORTEX", L"Vortex");
  IndicatorCtrl* after = Make(L"CCI", L"After");
  ASSERT_TRUE(before && vortex && after);
  const DWORD daily = GraphAxisPeriod::DefaultAnnoMask(PU_DAILY), weekly = GraphAxisPeriod::DefaultAnnoMask(PU_WEEKLY);
  ASSERT_NE(0x3u, daily);
  EXPECT_EQ(0x3u, period(vortex)->GetAnnotations());
  EXPECT_EQ(daily, period(before)->GetAnnotations());
  EXPECT_EQ(daily, period(after)->GetAnnotations());

  for (IndicatorCtrl* p : {before, vortex, after}) p->SetPUnits(PU_WEEKLY);
  EXPECT_EQ(0x3u, period(vortex)->GetAnnotations());
  EXPECT_EQ(weekly, period(before)->GetAnnotations());
  EXPECT_EQ(weekly, period(after)->GetAnnotations());

  // An edit of the vortex mask is its own; one of the shared mask passes it by.
  period(vortex)->SetAnnotations(0x1, 0xFFFFFFFF);
  period(after)->SetAnnotations(0x100, 0);
  EXPECT_EQ(0x1u, period(vortex)->GetAnnotations());
  EXPECT_EQ(weekly | 0x100, period(before)->GetAnnotations());

  // Reopened from the stored tree, the vortex pane keeps its edited mask.
  Drop(vortex);
  IndicatorCtrl* again = Make(L"VORTEX", L"Vortex");
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(0x1u, period(again)->GetAnnotations());
  EXPECT_EQ(weekly | 0x100, period(after)->GetAnnotations());
}

TEST_F(PanesTest, SlopeFitsMoveTheRadioMarkRecalculateAndShowTheLabelAgain) {
  IndicatorCtrl* p = Make(L"SLOPE");
  Feed(p);
  GraphDSeries* s = p->OwnSeries();
  p->contextObject = p->OwnLabel();
  ASSERT_NE(nullptr, p->contextObject);
  EXPECT_EQ(1, State(p, 32903).check);
  const struct {
    UINT id;
    std::int32_t type;
  } fits[] = {{32904, 2}, {32907, 3}, {32903, 1}, {32904, 2}};
  for (const auto& f : fits) {
    s->RecalcDSet();
    ASSERT_EQ(0u, s->GetRecalcMask() & SERIES_RECALC_DATA);
    const bool changes = s->GetCalcType() != f.type;
    const int binds = port.binds;
    p->OnChartCommand(f.id);
    EXPECT_EQ(f.type, s->GetCalcType());
    EXPECT_EQ(changes, (s->GetRecalcMask() & SERIES_RECALC_DATA) != 0) << f.id;
    for (UINT other : {32903u, 32904u, 32907u}) EXPECT_EQ(other == f.id ? 1 : 0, State(p, other).check) << other;
    EXPECT_EQ(binds + 1, port.binds);  // the pane emptied before the label's page
  }
  // "Smoothing" flips the switch the drawing follows (the label's "SmoothEoD") and recalculates
  // at once: the drawn line becomes the smoothed one and back.
  OscSeriesCore* core = OscCoreOf(s);
  GraphLabelOsc* label = core->Label();
  ASSERT_NE(nullptr, label);
  auto drawnIsSmoothed = [&] {
    const std::vector<OscItem*>& items = core->UnitItems(s->PeriodUnits());
    const OscItem* last = items.back();
    return last->v[kSlopeSmoothed] > GDSET_MISSING && last->v[kSlopeDrawn] == last->v[kSlopeSmoothed] &&
           last->v[kSlopeSmoothed] != last->v[kSlopeLine];
  };
  for (int on : {1, 0}) {
    SCOPED_TRACE(on);
    EXPECT_EQ(on ? 0 : 1, State(p, ID_SLOPE_SMOOTHING).check);
    p->OnChartCommand(ID_SLOPE_SMOOTHING);
    EXPECT_EQ(on, State(p, ID_SLOPE_SMOOTHING).check);
    EXPECT_EQ(on, label->ParamInt(kSlopeSmoothEoD));
    EXPECT_EQ(0u, s->GetRecalcMask() & SERIES_RECALC_DATA);  // recalculated at once
    EXPECT_EQ(on == 1, drawnIsSmoothed());
  }
  // Without the series all seven are disabled.
  p->GetGraphForm()->RemoveDSeries(L"SLOPE");
  p->mainSeries = nullptr;
  p->contextObject = nullptr;
  for (UINT id : {32903u, 32904u, 32907u, 32905u, 32827u, 32828u, 33134u}) EXPECT_FALSE(State(p, id).enabled) << id;
  EXPECT_EQ(1, p->OnChartCommand(32904));  // routed, changes nothing
}

TEST_F(PanesTest, StoVariantsSetTheirTypesWithCheckMarksThenShowTheLabelsPage) {
  IndicatorCtrl* p = Make(L"STO");
  Feed(p);
  GraphDSeries* s = p->OwnSeries();
  const struct {
    UINT id;
    std::int32_t type;
  } variants[] = {{32867, 3}, {32868, 2}, {32866, 1}};  // "Slow", "Full", "Fast"
  for (const auto& v : variants) {
    p->contextObject = nullptr;
    p->OnChartCommand(v.id);
    EXPECT_EQ(v.type, s->GetCalcType());
    for (UINT other : {32866u, 32867u, 32868u}) EXPECT_EQ(other == v.id ? 1 : 0, State(p, other).check) << other;
    EXPECT_EQ(p->OwnLabel(), p->contextObject);
    EXPECT_EQ(p->OwnLabel(), p->LastLabelPage());
  }
  p->GetGraphForm()->RemoveDSeries(L"STO");
  p->mainSeries = nullptr;
  for (UINT id : {32866u, 32867u, 32868u}) EXPECT_FALSE(State(p, id).enabled) << id;
}

TEST_F(PanesTest, ChartPagesThatListTheSeriesItems) {
  const struct {
    const wchar_t* type;
    UINT command;
    bool items, expanded;
  } cases[] = {{L"WmR", 32840, true, false},  {L"MSA", 32966, true, true},   {L"PBars", 32975, true, true},
               {L"VORTEX", 32942, false, false}, {L"RSI", 33961, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.type, c.type + std::wcslen(c.type)));
    IndicatorCtrl* p = Make(c.type, c.type);
    p->OnChartCommand(c.command);
    EXPECT_EQ(p, port.target);
    EXPECT_TRUE(zprops::SameGuid(p->ChartPageGuid(), port.guid));
    EXPECT_EQ(c.items, p->LastPage().seriesItems);
    EXPECT_EQ(c.expanded, p->LastPage().gridExpanded);
  }
}

TEST_F(PanesTest, MarkupsPaneLaysOutWithoutASeriesAndALabelsPropertiesShowsItsPage) {
  IndicatorCtrl* p = Make(L"Markups");
  ASSERT_NE(nullptr, p);
  GraphForm* f = p->GetGraphForm();
  EXPECT_EQ(0, FormSeries(f));
  EXPECT_EQ(nullptr, p->mainSeries);
  EXPECT_EQ(L"Markups", f->m_strMainSeriesTag);
  EXPECT_EQ(L"Markups", f->SelectAxis(GS_LEFT)->GetTitle());
  EXPECT_NE(nullptr, f->SelectShades(L"Private"));
  EXPECT_NE(nullptr, f->SelectDTools(L"DTools"));
  EXPECT_EQ(nullptr, f->SelectHTools(L"HTools"));
  EXPECT_EQ(nullptr, f->SelectDCurves(L"DCurves"));
  ASSERT_TRUE(p->PaintInto(600, 200));
  EXPECT_GT(f->GetClientRectGraphOS().Width(), 0);
  // The chart page: the control's own, nothing of a series.
  p->OnChartCommand(32975);
  EXPECT_EQ(L"Markups Chart", p->LastPage().comboTag);
  EXPECT_FALSE(p->LastPage().seriesItems);
  // A markup label without a menu of its own: pop-up 0, and its "Properties" shows its page.
  auto* label = new MarkupLabel();
  p->contextObject = label;
  EXPECT_TRUE(State(p, 32969).enabled);
  p->OnChartCommand(32969);
  EXPECT_EQ(label, p->LastLabelPage());
  p->contextObject = nullptr;
  label->Release();
}

// Every remaining member painted off screen over the same bars, the last months in view: each
// pane is composed and its plot holds more than the grid's colours. The picture goes beside the
// test binary (artefacts/remaining-panes.png); with VANTELO_SCREENSHOTS set it also replaces
// docs/screenshots/remaining-panes.png.
TEST_F(PanesTest, RemainingPanesPaintTheirSeries) {
  constexpr int kW = 900, kH = 140, kBars = 400, kShown = 130;
  const wchar_t* types[] = {L"RSI", L"StochRSI", L"SLOPE", L"STDEV", L"TRIX", L"TSI",
                            L"VORTEX", L"MSA", L"PBars", L"Markups"};
  const int n = static_cast<int>(std::size(types));
  GraphOHLCvsDSet* set = MakeWeekdayBars(kBars);
  plat::ImageCanvas column(kW, n * kH);
  column.fillSolidRect({0, 0, kW, n * kH}, RGB(255, 255, 255));
  int y = 0;
  for (const wchar_t* type : types) {
    SCOPED_TRACE(testing::Message() << std::string(type, type + std::wcslen(type)));
    IndicatorCtrl* p = Make(type, type);
    double from = 0, to = 0;
    if (GraphDSeries* s = p->OwnSeries()) {
      s->AttachOHLCvsDSet(set);
      s->SetRecalcMask(SERIES_RECALC_DATA, 0);
      s->RecalcDSet();
      s->SetPUnits(PU_DAILY);
      const GraphDSetList& items = s->GetGraphDSet();
      from = items[items.GetCount() - kShown]->date;
      to = items[items.GetCount() - 1]->date;
    } else {
      from = 44200 + 7.0 * kBars / 5 - 7.0 * kShown / 5;
      to = 44200 + 7.0 * kBars / 5;
    }
    p->GetGraphForm()->SetObjectRect(CRect(0, 0, kW, kH));
    p->SetObjectRect(CRect(0, 0, kW, kH));
    p->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
    p->SetZoomPeriod(from, to);
    ASSERT_TRUE(p->PaintInto(kW, kH));
    plat::BackBuffer* frame = p->ComposedFrame();
    ASSERT_NE(nullptr, frame);
    // Coloured or dark pixels inside the plot: the series (the markups pane has none to draw).
    const CRect plot = p->GetGraphForm()->GetClientRectGraphOS();
    int inked = 0;
    for (int yy = plot.top + 2; yy < plot.bottom - 2; ++yy)
      for (int x = plot.left + 2; x < plot.right - 2; ++x) {
        const COLORREF c = frame->pixel(x, yy);
        const int r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
        inked += std::max({r, g, b}) - std::min({r, g, b}) > 60 || std::max({r, g, b}) < 100;
      }
    if (p->OwnSeries()) {
      EXPECT_GT(inked, 100);
    }
    column.pasteRect(p->Screen()->copyRect({0, 0, kW, kH}), {0, y});
    y += kH;
  }
  set->Release();
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_EQ(plat::GpStatus::Ok, column.writePng((dir / "remaining-panes.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    EXPECT_EQ(plat::GpStatus::Ok,
              column.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/remaining-panes.png"));
  }
}
