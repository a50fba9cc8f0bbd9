// The point-and-figure pane without a display: its form on the two point-and-figure axes, the
// old switches dropped, the box-mode request to the tab, the tab's setters, the band toggles,
// the chart page and edits through the price series, and Create's answer for a failed window.
#include <gtest/gtest.h>

#include "charts/controls/panes/pfigurepane.h"
#include "charts/controls/panes/tests/panes_fixture.h"
#include "charts/model/axispfigure.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"

namespace {

// Takes the tab's place as receiver of the box-mode request and keeps what it was sent as plain
// text, so a test can compare name and content in one string.
class ModeReceiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(ModeReceiver, ZypeerTarget)
 public:
  // Joins the tag of the message and the names of its direct items, with no separator between
  // items: a "PFigureCtrl" tree holding one item "Percent" is kept as "PFigureCtrl:Percent". A
  // null tree is answered with 0 and leaves no entry.
  int On_Mode(QevmsgField* tree, std::uint64_t, std::int64_t) {
    if (!tree) return 0;
    std::wstring items;
    for (std::uint32_t i = 0; i < tree->r_Desc().GetCount(); ++i) items += tree->r_Desc().GetAt(i).c_name();
    received.push_back(std::wstring(tree->c_name()) + L":" + items);
    return 1;
  }
  // One entry per request, in order of arrival. The test clears it before each command, so a size
  // of 1 means that this command sent exactly one request.
  std::vector<std::wstring> received;
};

// The sink map below holds the one entry of these four maps, so On_Mode is reached through the
// sink registration and not by a direct call.
BEGIN_ZYPEER_MSGMAP(ModeReceiver)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(ModeReceiver)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ModeReceiver)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(ModeReceiver)
    ZYP_ON_SNC_FIELD(CSTK_PFIGURE_MODE, On_Mode)
END_ZYPEER_SNKMAP()

class PFigurePane : public PanesTest {
 protected:
  // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns a pointer.
  ChartPFigureCtrl* MakePF(QevmsgField* where = nullptr) {
    auto* p = dynamic_cast<ChartPFigureCtrl*>(Make(L"PFigure", L"PFigure", where));
    EXPECT_NE(nullptr, p);
    return p;
  }
};

}  // namespace

TEST_F(PFigurePane, FormOnTwoPointAndFigureAxesWithThePriceSeries) {
  ChartPFigureCtrl* p = MakePF();
  GraphForm* f = p->GetGraphForm();
  EXPECT_EQ(L"PFigure", f->GetObjectType());
  const struct {
    int side;
    const wchar_t* tag;
    const wchar_t* title;
  } faces[] = {{GS_BOTTOM, L"PFigure", L"Non-linear Time (Years)"}, {GS_LEFT, L"Price", L"Price"}};
  for (const auto& a : faces) {
    // The cast gives null for a missing axis and for an axis of another class, so one check covers
    // both; the side is printed to tell which row failed.
    auto* axis = dynamic_cast<GraphAxisPFigure*>(f->SelectAxis(a.side));
    ASSERT_NE(nullptr, axis) << a.side;
    EXPECT_EQ(a.tag, axis->GetTag());
    EXPECT_EQ(a.title, axis->GetTitle());
    EXPECT_EQ(1u, axis->GetAnnotations());
    EXPECT_EQ(32u, axis->GetLabellings());
    // 4128 is 4096 + 32: both bits must be set, and the mask leaves the other style bits free to
    // change.
    EXPECT_EQ(4128u, axis->GetStyle() & 4128u);
  }
  EXPECT_EQ(L"Top", f->SelectAxis(GS_TOP)->GetTag());
  // 12320 is 8192 + 4096 + 32, so the top axis must have neither of the two bits asked for above,
  // nor 8192.
  EXPECT_EQ(0u, f->SelectAxis(GS_TOP)->GetStyle() & 12320u);
  EXPECT_EQ(L"Right", f->SelectAxis(GS_RIGHT)->GetTag());
  GraphDSeriesPFigure* s = p->PriceSeries();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(L"OHLCv", s->GetTag());
  EXPECT_EQ(s, p->mainSeries);
  EXPECT_EQ(L"OHLCv", f->m_strMainSeriesTag);
  // The cursor, replay and limit read-outs look the series up by this name.
  EXPECT_EQ(L"OHLCv", p->mainSeriesName);
  EXPECT_NE(nullptr, f->SelectShades(L"Private"));
  EXPECT_NE(nullptr, f->SelectDTools(L"DTools"));
  EXPECT_EQ(nullptr, f->SelectHTools(L"HTools"));
  EXPECT_EQ(nullptr, f->SelectDCurves(L"DCurves"));
  // The inspect command keeps the cursor on the price series.
  Feed(p);
  ASSERT_NE(nullptr, p->OwnLabel());
  p->OnChartCommand(32803);
  EXPECT_EQ(L"OHLCv", p->mainSeriesName);
}

TEST_F(PFigurePane, OldSwitchesAreDroppedAndTheNewOnesDeclared) {
  QevmsgField stored(L"Stored");
  QevmsgField pane = stored.DeclareItem(L"PFigure", QevmsgData(L"PFigure", hvx::kWText2));
  std::int32_t one = 1;
  pane.DeclareItem(L"PricebyVolume", QevmsgData(&one, sizeof one, hvx::kInt32));
  pane.DeclareItem(L"PricebyShorts", QevmsgData(&one, sizeof one, hvx::kInt32));
  ChartPFigureCtrl* p = MakePF(&stored);
  QevmsgField own = p->r_GridProps();
  EXPECT_TRUE(own.SelectItem(L"PricebyVolume").IsVoid());
  EXPECT_TRUE(own.SelectItem(L"PricebyShorts").IsVoid());
  ASSERT_FALSE(own.SelectItem(L"DSeriesPBV").IsVoid());
  // The old items were stored as 1, so a 0 here shows that their values are not carried over to
  // the new names.
  EXPECT_EQ(0, own.SelectItem(L"DSeriesPBV").c_int());
  EXPECT_EQ(0, own.SelectItem(L"DSeriesPBS").c_int());
}

TEST_F(PFigurePane, BoxModeIsAskedOfTheTabAndTheMarkFollowsTheSeries) {
  ModeReceiver stack;
  hub.RegisterTarget(&stack, 4);
  ASSERT_EQ(1, ZypmsgSinkRegister(stackSink, &stack, CSTK_PFIGURE_MODE));
  ChartPFigureCtrl* p = MakePF();
  GraphDSeriesPFigure* s = p->PriceSeries();
  const std::int32_t before = s->GetCalcType();
  // The type numbers do not follow the order of the rows: Percent is 3 and Manual is 2. Each row
  // ties a command to the item name it sends and the type the tab answers with.
  const struct {
    UINT id;
    const wchar_t* item;
    CalcTypePFigure_e type;
  } modes[] = {{ID_PFIGURE_TRADITIONAL, L"Traditional", CalcTypePFigure_e(1)},
               {ID_PFIGURE_PERCENT, L"Percent", CalcTypePFigure_e(3)},
               {ID_PFIGURE_MANUAL, L"Manual", CalcTypePFigure_e(2)}};
  for (const auto& m : modes) {
    stack.received.clear();
    p->OnChartCommand(m.id);
    // The request is looked for only after pending messages have been handled, not straight after
    // the command.
    Pump();
    ASSERT_EQ(1u, stack.received.size());
    EXPECT_EQ(std::wstring(L"PFigureCtrl:") + m.item, stack.received[0]);
    EXPECT_EQ(before, s->GetCalcType());  // unchanged until the tab answers
  }
  for (const auto& m : modes) {
    // Plays the tab's answer. Each pass checks all three items, so the mark of the mode before
    // must also have gone.
    EXPECT_EQ(0u, p->SetChartStyle(m.type));
    for (const auto& other : modes) EXPECT_EQ(other.id == m.id ? 1 : 0, State(p, other.id).check);
  }
  // Without the price series the box-mode items are disabled.
  p->GetGraphForm()->RemoveDSeries(L"OHLCv");
  // The pane holds its own pointer to the series beside the form's list, so the test clears both
  // to get a pane without one.
  p->mainSeries = nullptr;
  EXPECT_FALSE(State(p, ID_PFIGURE_PERCENT).enabled);
  EXPECT_EQ(0u, p->SetGridSize(9));
  // The receiver is a local object and the hub outlives it, so it must be taken out before the
  // test returns.
  hub.RemoveTarget(&stack);
}

TEST_F(PFigurePane, GridSizeAndZoomFromTheTab) {
  ChartPFigureCtrl* p = MakePF();
  Feed(p);
  GraphDSeriesPFigure* s = p->PriceSeries();
  p->SetGridSize(12);
  EXPECT_EQ(12u, s->GetGridSize());
  // Clears the pending data recalculation, so the checks that follow show what SetGridSize alone
  // does: 12 again leaves the flag clear, while 14 sets it.
  s->RecalcDSet();
  ASSERT_EQ(0u, s->GetRecalcMask() & SERIES_RECALC_DATA);
  p->SetGridSize(12);
  EXPECT_EQ(0u, s->GetRecalcMask() & SERIES_RECALC_DATA);
  p->SetGridSize(14);
  EXPECT_NE(0u, s->GetRecalcMask() & SERIES_RECALC_DATA);

  EXPECT_NE(0, p->SetZoomPeriod(2.0, 40.0, 10.0, 30.0));
  GraphAxis* price = p->GetGraphForm()->SelectAxis(L"Price");
  EXPECT_EQ(10.0, price->GetViewLimitMin());
  EXPECT_EQ(30.0, price->GetViewLimitMax());
  // The answer tells whether the time period changed, not the price limits: 2 to 40 stays, so it
  // is 0, yet the price view still moves from 10..30 to 12..28.
  EXPECT_EQ(0, p->SetZoomPeriod(2.0, 40.0, 12.0, 28.0));  // the same period
  EXPECT_EQ(12.0, price->GetViewLimitMin());
  // The next layout sets the time axis' view to the zoom period.
  p->RecalcLayout(CHART_RECALC_VPORT, 1);
  GraphAxis* time = p->GetGraphForm()->SelectAxis(L"PFigure");
  EXPECT_EQ(2.0, time->GetViewLimitMin());
  EXPECT_EQ(40.0, time->GetViewLimitMax());
}

TEST_F(PFigurePane, BandTogglesReturnToTheStartAndDropOverlaySwitchesOff) {
  ChartPFigureCtrl* p = MakePF();
  Feed(p);
  GraphDSeriesPFigure* s = p->PriceSeries();
  // Member pointers let one loop run the same steps on both bands: flag reads the pane's switch
  // and shown reads the state of the series.
  const struct {
    UINT id;
    const wchar_t* tag;
    std::int32_t (ChartPFigureCtrl::*flag)() const;
    int (GraphDSeriesPFigure::*shown)() const;
  } bands[] = {{ID_PFIGURE_PBV, L"PBV", &ChartPFigureCtrl::PBVFlag, &GraphDSeriesPFigure::IsPriceByVolume},
               {ID_PFIGURE_PBS, L"PBS", &ChartPFigureCtrl::PBSFlag, &GraphDSeriesPFigure::IsPriceByShorts}};
  for (const auto& b : bands) {
    EXPECT_EQ(0, State(p, b.id).check);
    p->OnChartCommand(b.id);
    EXPECT_EQ(1, (p->*b.flag)());
    EXPECT_EQ(1, (s->*b.shown)());
    EXPECT_EQ(1, State(p, b.id).check);
    // The toggle must reach three places that have to agree: the pane's flag, the series and the
    // stored setting, from which a later pane restores the band.
    EXPECT_EQ(1, p->r_GridProps().SelectItem(b.id == ID_PFIGURE_PBV ? L"DSeriesPBV" : L"DSeriesPBS").c_int());
    auto* label = dynamic_cast<GraphLabel*>(p->GetGraphForm()->SelectLabel(b.tag, nullptr));
    ASSERT_NE(nullptr, label);
    EXPECT_TRUE(label->IsObjectEoD());
    // "Drop Overlay" on the band's label switches it off.
    p->contextObject = label;
    p->OnChartCommand(ID_PFIGURE_DROP_OVERLAY);
    EXPECT_EQ(0, (p->*b.flag)());
    EXPECT_EQ(0, (s->*b.shown)());
    // The same label pointer is read after the drop, so switching a band off must hide its label
    // and not delete it.
    EXPECT_FALSE(label->IsObjectEoD());
    // Dropping again does nothing: the band is off.
    p->OnChartCommand(ID_PFIGURE_DROP_OVERLAY);
    // A plain toggle would bring the band back to 1 here; the drop has to look at the current
    // state first.
    EXPECT_EQ(0, (p->*b.flag)());
    p->contextObject = nullptr;
  }
}

TEST_F(PFigurePane, ChartPageAndEditsGoThroughThePriceSeries) {
  ChartPFigureCtrl* p = MakePF();
  Feed(p);
  p->OnChartCommand(33951);
  EXPECT_EQ(L"PFigure Chart", p->LastPage().comboTag);
  EXPECT_EQ(L"External (PFigure) Web References", p->LastPage().group);
  EXPECT_TRUE(p->LastPage().seriesItems);
  EXPECT_TRUE(p->LastPage().gridExpanded);
  // An item only the price series knows is applied by it; one nobody knows is refused.
  std::int32_t radius = 9;
  QevmsgField edit(L"SignalRadius", QevmsgData(&radius, sizeof radius, hvx::kInt32));
  EXPECT_EQ(1, p->On_ZypmsgProperties(&edit, 0, 0));
  QevmsgField nobody(L"Nobody", QevmsgData(&radius, sizeof radius, hvx::kInt32));
  EXPECT_EQ(0, p->On_ZypmsgProperties(&nobody, 0, 0));
  // Unlike "Nobody", this name, enclosed in question marks, is answered with 1 although it is no
  // item of the series.
  QevmsgField whatever(L"?Whatever?", QevmsgData(L"x", hvx::kWText2));
  EXPECT_EQ(1, p->On_ZypmsgProperties(&whatever, 0, 0));
}

TEST_F(PFigurePane, FailedWindowMakesCreateAnswerZeroThoughThePaneIsBuilt) {
  // A pane that is not scanning needs a parent window: without one the window fails.
  auto* p = new ChartPFigureCtrl(L"PFigure");
  p->SetPUnits(PU_DAILY);
  tab.RegisterTarget(p, static_cast<short>(0xFF81));
  p->CreateGridProps(&root, node);
  // Guards the premise of the test: a scanning pane does not need a parent, so the null parent
  // below would prove nothing.
  ASSERT_FALSE(p->IsScanning());
  EXPECT_EQ(0, p->Create(0, RECT{0, 0, 400, 200}, nullptr, 20001));
  // The 0 speaks for the window alone. Form and series are there after the failure, so a caller
  // must not take 0 to mean that nothing was built.
  ASSERT_NE(nullptr, p->GetGraphForm());
  EXPECT_NE(nullptr, p->PriceSeries());
  made.push_back(p);
}
