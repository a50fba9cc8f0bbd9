// The chart pane without a window: the chain, creation and its registrations, the sink handlers
// and their registration moves, the layout passes and the zoom window.
#include <memory>

#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/model/tests/form_stubs.h"

namespace {

// Both directions of the chain from its head agree with `expected`.
void ExpectChain(const std::vector<ChartCtrl*>& expected) {
  // This must come first: front() and back() on an empty vector are undefined, and the assertion
  // returns from the helper.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(nullptr, expected.front()->PrevChart());
  EXPECT_EQ(nullptr, expected.back()->NextChart());
  // Each neighbouring pair is checked in both directions, so a link repaired on one side only is
  // caught. With a single control the loop does not run and the two null checks above are the
  // whole test.
  for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
    EXPECT_EQ(expected[i + 1], expected[i]->NextChart()) << i;
    EXPECT_EQ(expected[i], expected[i + 1]->PrevChart()) << i;
  }
}

// Four controls linked in the order 0, 1, 2, 3. The index names the control and not its place:
// after a swap, ch[1] is still the same object wherever it stands in the chain.
struct Chain {
  Chain() {
    for (int i = 0; i < 4; ++i) c.push_back(std::make_unique<ChartCtrl>(L"Test", L"Pane"));
    // The first control is linked with no neighbour at all and becomes the head; the others then
    // follow their predecessor.
    c[0]->LinkChart(nullptr, nullptr);
    for (int i = 1; i < 4; ++i) c[i]->LinkChart(c[i - 1].get(), nullptr);
  }
  ChartCtrl* operator[](int i) { return c[i].get(); }
  std::vector<std::unique_ptr<ChartCtrl>> c;
};

}  // namespace

TEST(PaneChain, LinkSwapAndUnlinkKeepBothDirections) {
  Chain ch;
  ExpectChain({ch[0], ch[1], ch[2], ch[3]});

  // Only a next control: inserted just before it; only a previous one: just after it.
  auto a = std::make_unique<ChartCtrl>(L"Test", L"A");
  a->LinkChart(nullptr, ch[2]);
  ExpectChain({ch[0], ch[1], a.get(), ch[2], ch[3]});
  a->UnlinkChart();
  ExpectChain({ch[0], ch[1], ch[2], ch[3]});
  a->LinkChart(ch[3], nullptr);
  ExpectChain({ch[0], ch[1], ch[2], ch[3], a.get()});
  a->UnlinkChart();

  // The numbers are controls, not positions, and the steps build on each other: the first row
  // turns 0, 1, 2, 3 into 0, 2, 1, 3, and the second starts from there. Reordering the rows would
  // break the expected results.
  struct Step {
    int x, y;
    std::vector<int> after;
  };
  const Step steps[] = {
      {1, 2, {0, 2, 1, 3}},  // neighbours, upper first
      {1, 2, {0, 1, 2, 3}},  // neighbours, lower first (1 is below 2 now)
      {0, 3, {3, 1, 2, 0}},  // the two ends
      {3, 0, {0, 1, 2, 3}},
      {2, 2, {0, 1, 2, 3}},  // with itself
      {0, 1, {1, 0, 2, 3}},  // head with its neighbour
  };
  for (const Step& s : steps) {
    ch[s.x]->SwapChart(ch[s.y]);
    std::vector<ChartCtrl*> want;
    for (int i : s.after) want.push_back(ch[i]);
    SCOPED_TRACE(testing::Message() << "swap " << s.x << " with " << s.y);
    ExpectChain(want);
  }
  // Unlinking from the middle joins the neighbours; destroying does the same.
  ch[0]->UnlinkChart();
  EXPECT_EQ(nullptr, ch[0]->PrevChart());
  EXPECT_EQ(nullptr, ch[0]->NextChart());
  ExpectChain({ch[1], ch[2], ch[3]});
  // Resetting the slot destroys control 2 but keeps the vector's size, so the other indices still
  // name the same controls.
  ch.c[2].reset();
  ExpectChain({ch[1], ch[3]});
}

TEST(PaneChain, ReorderListsShownControlsInChainOrder) {
  Chain ch;
  // The list starts with a stale entry to show that the function empties it, even when there is
  // nothing to add.
  std::vector<ChartCtrl*> list{ch[2]};
  for (int i = 0; i < 4; ++i) ch[i]->r_StateFlags() = 0;
  EXPECT_EQ(0, ChartCtrl_Reorder(list, ch[2]));
  EXPECT_TRUE(list.empty());

  ch[3]->r_StateFlags() = GOBJ_ENABLED;
  ch[1]->r_StateFlags() = GOBJ_EAPREREQ;  // shown by a script
  // The call is given the last control, yet control 1 is listed first: the walk goes back to the
  // head before it collects. The result is the number of controls listed.
  EXPECT_EQ(2, ChartCtrl_Reorder(list, ch[3]));
  EXPECT_EQ((std::vector<ChartCtrl*>{ch[1], ch[3]}), list);
}

TEST_F(PaneTest, ScanningPaneRegistersEverythingWithoutAWindow) {
  RecordingCtrl* c = NewPane();
  EXPECT_EQ(nullptr, c->GetSafeHwnd());
  EXPECT_EQ(100, c->ReferenceHeight());
  EXPECT_EQ(stackSink, c->GetChartCtrlSink());
  ASSERT_NE(0u, c->GetOwnSink());
  // The vectors are compared in order, so this fixes the sequence of registrations as well as the
  // set. The pane's own sink comes first, then seven codes at the stack's sink.
  const std::vector<SinkCall> want = {
      {'r', c->GetOwnSink(), 2849}, {'r', stackSink, 2842}, {'r', stackSink, 2817}, {'r', stackSink, 2819},
      {'r', stackSink, 2820},       {'r', stackSink, 2827}, {'r', stackSink, 2824}, {'r', stackSink, 2848}};
  EXPECT_EQ(want, c->calls);
  EXPECT_TRUE(c->GetRecalcMask() & CHART_RECALC_SHADESETS);

  // The registrations are real: a notice posted to the stack's sink reaches the pane.
  tab.PostZypeerSnc(stackSink, CSTK_PERIOD, 4, 0);
  // A posted notice waits in the queue, so the period changes only after the pump has run.
  Pump();
  EXPECT_EQ(4u, c->OHLCvPeriod());
  tab.RemoveTarget(c);
  c->Release();
}

TEST_F(PaneTest, PaneOutlivingTheStackSinkClosesOnlyItsOwn) {
  RecordingCtrl* c = NewPane();
  const std::uint32_t own = c->GetOwnSink();
  // The stack's sink is closed while the pane still holds its id, which is the state the pane must
  // cope with when it goes.
  ASSERT_EQ(1, ZypmsgSinkClose(stackSink));
  // The id comes back for the next sink; the pane must leave that one alone.
  const std::uint32_t reused = tab.CreateTargetSink(L"Other_Sink");
  FakeTab listener;
  hub.RegisterTarget(&listener, 3);
  // A listener on the new sink makes the reused id a live sink of somebody else before the pane is
  // destroyed.
  ASSERT_EQ(1, ZypmsgSinkRegister(reused, &listener, 0));
  tab.RemoveTarget(c);
  c->Release();
  // The pane has closed the sink it created, while the one that took over the stack's old id stays
  // open.
  EXPECT_EQ(0, ZypmsgSinkIsValid(own));
  EXPECT_EQ(1, ZypmsgSinkIsValid(reused));
  hub.RemoveTarget(&listener);
}

TEST_F(PaneTest, DriverRequestsMoveRegistrations) {
  // Each row describes one move: the pane already follows oldSink and is asked to follow newSink.
  // The expected calls are a close at the old sink, then a register at the new one. Zero means no
  // sink, and an unchanged sink gives no calls.
  struct Row {
    std::uint64_t type;
    std::uint32_t oldSink, newSink;
    bool enabled;
    std::vector<SinkCall> want;
  };
  const Row rows[] = {
      {1, 0, 7, true, {{'r', 7, 2819}}},
      {1, 7, 7, true, {}},
      {11, 7, 9, true, {{'c', 7, 2819}, {'r', 9, 2819}}},
      {1, 7, 0, true, {{'c', 7, 2819}}},
      {2, 0, 7, true, {{'r', 7, 2843}}},
      {2, 7, 9, true, {{'c', 7, 2843}, {'r', 9, 2843}}},
      {2, 7, 9, false, {{'c', 7, 2843}}},  // a refused replay stops the running one
      {2, 0, 9, false, {}},
      {3, 5, 6, true, {{'c', 5, 2847}, {'r', 6, 2847}}},
      {3, 5, 6, false, {{'c', 5, 2847}}},
      {4, 0, 4, true, {{'r', 4, 2848}}},
      {4, 4, 4, true, {}},
      {6, 3, 8, true, {{'c', 3, 2827}, {'r', 8, 2827}}},
      {8, 0, 6, false, {}},
      {8, 2, 6, true, {{'c', 2, 2824}, {'r', 6, 2824}}},
  };
  for (const Row& r : rows) {
    RecordingCtrl c;
    c.live = false;
    // The pane is brought to the old sink while its switches still have their initial values. The
    // calls made on the way are dropped, so that only the move itself is compared.
    c.On_CtrlChart(r.type, r.oldSink);
    c.calls.clear();
    const std::uint32_t on = r.enabled ? 1 : 0;
    // The switches are set after the old sink is in place; otherwise a refused request such as
    // replay from 7 to 9 would have no running registration to close.
    c.replayEnabled = c.advisorEnabled = c.dcurveEnabled = c.dtoolEnabled = c.htoolEnabled = on;
    EXPECT_EQ(1, c.On_CtrlChart(r.type, r.newSink));
    EXPECT_EQ(r.want, c.calls) << "type " << r.type << " " << r.oldSink << "->" << r.newSink << " on " << on;
  }
  // The cursor driver moves 2818 and resets the click count.
  RecordingCtrl c;
  c.live = false;
  // This sets the step to 3, so the 0 checked below must come from the change of driver. The
  // repeated call with sink 5 adds no registration, and sink 6 closes 5 first.
  c.On_InspectCtrl(1, 3);
  EXPECT_EQ(3, c.ItemStep());
  c.On_Inspect(5, 2);
  c.On_Inspect(5, 2);
  c.On_Inspect(6, 2);
  EXPECT_EQ((std::vector<SinkCall>{{'r', 5, 2818}, {'c', 5, 2818}, {'r', 6, 2818}}), c.calls);
  EXPECT_EQ(0, c.ItemStep());
  EXPECT_EQ(2u, c.inspectMode);
}

TEST_F(PaneTest, ReplayAndAdvisorLimitsWithoutStoredDates) {
  RecordingCtrl c;
  c.live = false;
  c.SetZoomPeriod(45000, 45100);
  c.On_CtrlChart(2, 7);
  // The limit defaults to the middle of the zoom window, 45000 + 100 / 2 = 45050, and the cursor
  // stands 2 later.
  EXPECT_DOUBLE_EQ(45050, c.GetReplayLimit());
  EXPECT_DOUBLE_EQ(45052, c.GetReplayCursor());
  // Stored dates stay.
  RecordingCtrl d;
  d.live = false;
  d.SetZoomPeriod(45000, 45100);
  d.replayLimit = 45010;
  d.replayCursor = 45011;
  d.On_CtrlChart(2, 7);
  EXPECT_DOUBLE_EQ(45010, d.GetReplayLimit());
  EXPECT_DOUBLE_EQ(45011, d.GetReplayCursor());
  // Advisor limits default to the zoom window.
  d.On_CtrlChart(3, 8);
  EXPECT_DOUBLE_EQ(45000, d.advisorStart);
  EXPECT_DOUBLE_EQ(45100, d.advisorStop);
}

TEST_F(PaneTest, ContextItemsAreTakenOnlyForThisPane) {
  RecordingCtrl c, other;
  c.live = other.live = false;
  // Pointers to members let one loop body check the three kinds of item, each with its own context
  // and drawn field.
  struct Row {
    std::uint64_t type;
    GraphObject* ChartCtrl::*context;
    GraphObject* ChartCtrl::*drawn;
  };
  const Row rows[] = {{5, &ChartCtrl::dcurveContext, &ChartCtrl::dcurveDrawn},
                      {7, &ChartCtrl::dtoolContext, &ChartCtrl::dtoolDrawn},
                      {9, &ChartCtrl::htoolContext, &ChartCtrl::htoolDrawn}};
  for (const Row& r : rows) {
    auto* item = new GraphObject;
    // A plain assignment adds no reference, so the count of 1 below shows that a request naming
    // another pane took nothing.
    c.*r.context = item;
    EXPECT_EQ(1, c.On_CtrlChart(r.type, reinterpret_cast<std::int64_t>(&other)));
    EXPECT_EQ(nullptr, c.*r.drawn) << r.type;
    EXPECT_EQ(1u, item->GetRefCount());
    // The request carries the pane's address as an integer. The cast settles that it is the
    // address of the ChartCtrl part before the type is lost.
    c.On_CtrlChart(r.type, reinterpret_cast<std::int64_t>(static_cast<ChartCtrl*>(&c)));
    EXPECT_EQ(item, c.*r.drawn) << r.type;
    // One reference is the test's and the other belongs to the drawn field, so the item outlives
    // the Release at the end of the loop body.
    EXPECT_EQ(2u, item->GetRefCount());
    EXPECT_TRUE(item->IsFocusEoD());
    c.*r.context = nullptr;
    item->Release();
  }
  // The stack's end of placing (a zero first parameter) drops what is being placed.
  c.On_DToolItem(1, 0);
  // A non-zero first parameter leaves the placed tool alone; only the zero in the next call drops
  // it.
  EXPECT_NE(nullptr, c.dtoolDrawn);
  c.On_DToolItem(0, 0);
  c.On_HToolItem(0, 0);
  c.On_DCurveItem(0, 0);
  EXPECT_EQ(nullptr, c.dtoolDrawn);
  EXPECT_EQ(nullptr, c.htoolDrawn);
  EXPECT_EQ(nullptr, c.dcurveDrawn);
}

// The driver's type 7 puts the pane's context tool into editing, not only into focus; types 5
// and 9 leave their items' editing alone.
TEST_F(PaneTest, DriverEditRequestPutsTheToolIntoEditing) {
  RecordingCtrl c;
  c.live = false;
  const auto self = reinterpret_cast<std::int64_t>(static_cast<ChartCtrl*>(&c));
  // The item is held as a GraphPaneItem because the context fields are plain GraphObject pointers,
  // through which the editing state cannot be asked.
  struct Row {
    std::uint64_t type;
    GraphObject* ChartCtrl::*context;
    GraphObject* ChartCtrl::*drawn;
    GraphPaneItem* item;
    int editing;
  };
  auto* tool = new formtest::StubDTool(L"DTools", L"Line1", L"Line");
  auto* harmonic = new formtest::StubHTool(L"HTools", L"Bat1", L"Bat");
  auto* curve = new formtest::StubDCurve(L"DCurves", L"Fit1", L"Linear");
  const Row rows[] = {{7, &ChartCtrl::dtoolContext, &ChartCtrl::dtoolDrawn, tool, 1},
                      {5, &ChartCtrl::dcurveContext, &ChartCtrl::dcurveDrawn, curve, 0},
                      {9, &ChartCtrl::htoolContext, &ChartCtrl::htoolDrawn, harmonic, 0}};
  for (const Row& r : rows) {
    c.*r.context = r.item;
    EXPECT_EQ(0, r.item->IsItemEdit());
    c.On_CtrlChart(r.type, self);
    EXPECT_EQ(r.item, c.*r.drawn) << r.type;
    EXPECT_TRUE(r.item->IsFocusEoD()) << r.type;
    EXPECT_EQ(r.editing, r.item->IsItemEdit()) << r.type;
    // The context is cleared by hand since it holds no reference of its own and the items are
    // released at the end of the test.
    c.*r.context = nullptr;
  }
  // The pane lets go of its drawn items first, so the releases below give up the last references
  // the test knows of.
  c.On_DToolItem(0, 0);
  c.On_HToolItem(0, 0);
  c.On_DCurveItem(0, 0);
  tool->Release();
  harmonic->Release();
  curve->Release();
}

namespace {

class ChangingForm : public GraphForm {
 public:
  ChangingForm() : GraphForm(L"GraphForm", CRect(0, 0, 200, 100)) {}
  // The base class does the real layout, but its answer is replaced by 1, which reports a change
  // each time. Layout therefore never settles, and only the pane's own limit ends the passes.
  int RecalcLayout(DWORD mask, int deep) override {
    ++passes;
    GraphForm::RecalcLayout(mask, deep);
    return 1;
  }
  int passes = 0;
};

}  // namespace

TEST_F(PaneTest, LayoutIsCutAfterSixPassesAndStillPaints) {
  RecordingCtrl c;
  c.live = false;
  auto* form = new ChangingForm;
  c.AttachForm(form);
  ASSERT_TRUE(c.PaintInto(200, 100));
  EXPECT_EQ(1u, c.CompositionCount());
  // Six passes before the paint, one inside the drawing.
  EXPECT_EQ(kChartMaxLayoutPasses + 1, form->passes);
  // Cutting the passes short must still clear the running mark.
  EXPECT_EQ(0u, c.GetPaintState(GPAINT_RUNNING));
}

TEST_F(PaneTest, StackSuppressionPaintsNothing) {
  GraphObject stack;
  QevmsgField chart(L"Chart");
  // The stack gets its properties first so that it can serve as the parent the pane looks to for
  // suppression.
  stack.CreateGridProps(nullptr, chart);
  RecordingCtrl c;
  c.live = false;
  c.CreateGridProps(&stack, chart);
  c.AttachForm(new GraphForm(L"GraphForm", CRect(0, 0, 200, 100)));
  // The first argument sets bits and the second clears them, so both the pane and its stack are
  // marked pending here.
  c.SetPaintState(GPAINT_PENDING, 0);
  stack.SetPaintState(GPAINT_PENDING, 0);
  EXPECT_FALSE(c.PaintInto(200, 100));
  EXPECT_EQ(0u, c.CompositionCount());
  EXPECT_EQ(nullptr, c.ComposedFrame());
  EXPECT_EQ(GPAINT_PENDING, c.GetPaintState(0xFF));
  // Only the stack's bit is cleared. The pane's own pending mark does not stop the paint, which
  // then clears that mark itself.
  stack.SetPaintState(0, GPAINT_PENDING);
  EXPECT_TRUE(c.PaintInto(200, 100));
  EXPECT_EQ(0u, c.GetPaintState(GPAINT_PENDING | GPAINT_RUNNING));
}

TEST_F(PaneTest, ZoomWindowRequestsOneRecalculation) {
  RecordingCtrl c;
  c.live = false;
  c.RecalcLayout(0, 1);  // clears what creation left
  // A changed window answers non-zero and sets the viewport bit, which the next layout pass uses
  // up.
  EXPECT_NE(0, c.SetZoomPeriod(100, 200));
  EXPECT_TRUE(c.GetRecalcMask() & CHART_RECALC_VPORT);
  c.RecalcLayout(0, 1);
  EXPECT_FALSE(c.GetRecalcMask() & CHART_RECALC_VPORT);
  // The same limits again are no change: the answer is 0 and the bit stays clear, so repeating a
  // zoom costs no second recalculation.
  EXPECT_EQ(0, c.SetZoomPeriod(100, 200));
  EXPECT_FALSE(c.GetRecalcMask() & CHART_RECALC_VPORT);
}
