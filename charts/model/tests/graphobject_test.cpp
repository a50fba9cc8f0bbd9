// The chart object root: lifetime, flags, the recalculation mask and its immediate steps, windows
// and invalidation, the shared reference-address groups, sinks on a real hub, script debug output.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "charts/model/graphobject.h"
#include "charts/model/tests/chartwnd_fake.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"

namespace {

// Records the layout steps it is asked to run; a hook may act inside a step.
class SpyObject : public GraphObject {
 public:
  using GraphObject::GraphObject;
  // The window is attached after the base is built with its parent, so one constructor can make a
  // root, an object with its own window or one without.
  explicit SpyObject(GraphObject* parent, ChartWnd* wnd = nullptr) : GraphObject(parent) { SetWnd(wnd); }
  // The call is recorded before the hook runs, so a hook that throws still leaves its entry in the
  // list. The base step comes last and is skipped after a throw.
  int RecalcLayout(DWORD mask, int flag) override {
    calls.push_back({mask, flag});
    if (onLayout) onLayout(mask);
    return GraphObject::RecalcLayout(mask, flag);
  }
  ~SpyObject() override {
    if (destroyed) *destroyed = true;
  }
  struct Call {
    DWORD mask;
    int flag;
  };
  std::vector<Call> calls;
  std::function<void(DWORD)> onLayout;
  // Points at a flag owned by the test, which must outlive the object because the destructor
  // writes through it.
  bool* destroyed = nullptr;
};

TEST(GraphObjectBasics, NewObjectAndReferenceCounting) {
  bool gone = false;
  auto* o = new SpyObject(static_cast<GraphObject*>(nullptr));
  o->destroyed = &gone;
  EXPECT_EQ(1u, o->GetRefCount());
  EXPECT_EQ(CRect(0, 0, 10, 10), o->GetObjectRect());
  EXPECT_EQ(1u, o->StateFlags());
  EXPECT_EQ(1u, o->IsObjectEoD());
  EXPECT_EQ(1, o->IsVisualsEoD());
  EXPECT_EQ(1, o->GetPendingRedraw());
  EXPECT_TRUE(o->GetObjectType().empty());
  EXPECT_TRUE(o->GetUniqueKey().empty());
  EXPECT_TRUE(o->PythonSerialise().empty());
  EXPECT_EQ(1, o->IsValid(0));

  EXPECT_EQ(2u, o->AddRef());
  // Release returns the count that is left, so 1 means the object still exists and 0 means it has
  // just been destroyed; the pointer must not be used after that.
  EXPECT_EQ(1u, o->Release(0));
  EXPECT_FALSE(gone);
  EXPECT_EQ(0u, o->Release(0));
  EXPECT_TRUE(gone);
}

TEST(GraphObjectBasics, UniqueTagsAreMadeOnceInRequestOrder) {
  GraphObject a, b;
  const std::wstring first = a.GetUniqueTag();
  // "UniqueTag" has 9 characters and the number is padded to 4 digits, giving 13; the number
  // therefore starts at position 9.
  ASSERT_EQ(13u, first.size());
  ASSERT_EQ(0u, first.rfind(L"UniqueTag", 0));
  // The counter is shared between objects, and earlier tests may have advanced it. The test reads
  // the current number and expects the next one instead of a fixed value.
  const int n = std::stoi(first.substr(9));
  EXPECT_EQ(first, a.GetUniqueTag());  // asking again does not advance the counter
  wchar_t next[32];
  std::swprintf(next, 32, L"UniqueTag%04d", n + 1);
  EXPECT_EQ(next, b.GetUniqueTag());
}

TEST(GraphObjectBasics, StateFlagsAndAdvisorLocks) {
  GraphObject o;
  // The first argument holds the bits to set and the second the bits to clear. A new object starts
  // at 0x1, so the flags are now 0x201, and ObjectEoD(0) takes off only the 0x1.
  o.SetEALocks(0x200, 0);
  o.ObjectEoD(0);
  EXPECT_EQ(0x200u, o.IsObjectEoD());  // still enabled as a prerequisite
  EXPECT_EQ(0x200u, o.IsEAprerequisite());
  o.ClearEALocks();
  EXPECT_EQ(0u, o.IsObjectEoD());

  EXPECT_EQ(0u, o.SetEALocks(0x100, 0x100) & 0x100);  // the clear wins
  // The return value is the resulting flags. ClearEALocks below then drops 0x80 and leaves 0x100.
  EXPECT_EQ(0x180u, o.SetEALocks(0x180, 0));
  EXPECT_EQ(0x80u, o.IsLocked(0x80));
  o.ClearEALocks();
  EXPECT_EQ(0x100u, o.StateFlags());  // created-for-advisor is not a lock

  // The flags follow the item they are bound to.
  QevmsgField node(L"Series");
  QevmsgField eod = node.DeclareItem(L"EoD", o.r_StateFlags());
  // Once bound, a change made through the object is written to the stored item: 0x100 from above
  // plus 0x1 gives the 0x101 read back from the node.
  o.r_StateFlags().Bind(eod);
  o.ObjectEoD(1);
  EXPECT_EQ(0x101, eod.c_int());

  GraphObject root, child(&root);
  EXPECT_EQ(0u, child.IsTemplate());
  // The bit is set on the root only, so the child's answer has to come from a look up the parent
  // chain.
  root.SetEALocks(0x10000, 0);
  EXPECT_EQ(0x10000u, child.IsTemplate());
}

TEST(GraphObjectBasics, ErrorTextAndFocus) {
  GraphObject o;
  EXPECT_EQ(3, o.ObjectinError(3, L"bad period"));
  EXPECT_EQ(L"bad period", o.GetObjectinErrorText());
  // A null text changes the code but not the message. A zero code is the reset: it empties the
  // message even when a text is passed with it.
  EXPECT_EQ(4, o.ObjectinError(4, nullptr));  // keeps the text
  EXPECT_EQ(L"bad period", o.GetObjectinErrorText());
  EXPECT_EQ(0, o.ObjectinError(0, L"ignored"));
  EXPECT_TRUE(o.GetObjectinErrorText().empty());
  EXPECT_EQ(0, o.IsObjectinError());
}

// The negate mask acts when the mask is read, not when it is set. With mask 0x6 and negate 0x2 the
// summary is 0x6 at first, GetRecalcMask returns 0x4, and the summary is 0x4 from then on.
TEST(GraphObjectRecalc, NegateMaskIsRemovedOnReadButNotFromTheSummary) {
  struct Row {
    DWORD mask, negate, read, summaryAfter;
  };
  // The rows cover a partial overlap, no negate bits, a full overlap, negating an empty mask, and
  // the top bit surviving while the lowest is removed.
  const Row rows[] = {
      {0x6, 0x2, 0x4, 0x4},
      {0x6, 0x0, 0x6, 0x6},
      {0x6, 0x6, 0x0, 0x0},
      {0x0, 0xFF, 0x0, 0x0},
      {0x80000001, 0x1, 0x80000000, 0x80000000},
  };
  for (const Row& r : rows) {
    // The object needs a parent here: a lone object is its own root and would add 0x1 to its own
    // mask, upsetting the expected values.
    GraphObject root, o(&root);
    o.SetNegateMask(r.negate, 0);
    o.SetRecalcMask(r.mask, 0);
    EXPECT_EQ(r.mask, o.GetRecalcSummary()) << std::hex << r.mask;  // stored unchanged until read
    EXPECT_EQ(r.read, o.GetRecalcMask()) << std::hex << r.mask << " " << r.negate;
    EXPECT_EQ(r.summaryAfter, o.GetRecalcSummary());
  }
  GraphObject o;
  // Bits to add come first and bits to remove second, so 0x3 with 0x1 removed leaves 0x2.
  EXPECT_EQ(0x3u, o.SetNegateMask(0x3, 0));
  EXPECT_EQ(0x2u, o.SetNegateMask(0, 0x1));
}

TEST(GraphObjectRecalc, FirstPendingStepMarksTheRoot) {
  GraphObject root, child(&root);
  // The child's mask goes from zero to non-zero, and that change is what sets 0x1 on the root.
  child.SetRecalcMask(0x4, 0);
  EXPECT_EQ(0x1u, root.GetRecalcSummary());
  GraphObject lone;  // a root marks itself
  // Being its own root, the object ends up with the requested 0x4 and the mark 0x1, together 0x5.
  EXPECT_EQ(0x5u, lone.SetRecalcMask(0x4, 0));
  // Clearing the root makes a second mark visible if one were set. The child still holds 0x4, so
  // adding 0x8 gives 0xC there and leaves the root at zero.
  root.RecalcLayout(0, 1);  // clears the root
  child.SetRecalcMask(0x8, 0);
  EXPECT_EQ(0u, root.GetRecalcSummary());  // the child had work pending already
  EXPECT_EQ(0xCu, child.GetRecalcSummary());
  EXPECT_EQ(0x8u, child.SetRecalcMask(0, 0x4));
}

TEST(GraphObjectRecalc, BaseLayoutStepReturnsAndClearsOnlyWhenFinal) {
  GraphObject root, o(&root);
  o.SetRecalcMask(0x24, 0);
  EXPECT_EQ(0, o.RecalcLayout(0x24, 0));
  EXPECT_EQ(0x24u, o.GetRecalcSummary());
  // The final call passes a zero mask and still returns 0x24, so the result comes from the stored
  // bits and not from the argument.
  EXPECT_EQ(0x24, o.RecalcLayout(0, 1));
  EXPECT_EQ(0u, o.GetRecalcSummary());
}

// Root with the stack window, a chart object with its own window, a series without one.
struct ChartTree {
  // The windows are declared before the objects that point at them, and each parent before its
  // child. Members are destroyed in reverse order, so nothing outlives what it points to.
  FakeChartWnd rootWnd, chartWnd;
  SpyObject root{static_cast<GraphObject*>(nullptr), &rootWnd};
  SpyObject chart{&root, &chartWnd};
  SpyObject series{&chart};
};

// The object that runs a step and the window that is invalidated are separate choices. Bit
// 0x10000000 runs on the root but invalidates the chart window, while 0x400 and 0x10 run on the
// chart and invalidate the root window.
TEST(GraphObjectRecalc, ImmediateBitsRunTheirStepOnTheirTargetAndInvalidate) {
  enum Target { kRoot, kChart };
  struct Row {
    DWORD bit;
    Target target;
    bool chartInvalidate;  // else the root window
  };
  const Row rows[] = {
      {0x2000, kRoot, false},  {0x40000000, kRoot, false}, {0x2000000, kRoot, false}, {0x10000000, kRoot, true},
      {0x400, kChart, false},  {0x800, kRoot, false},      {0x10, kChart, false},
  };
  for (const Row& r : rows) {
    // A fresh tree for each row starts the call lists, masks and invalidation counts from nothing,
    // so exact counts can be checked.
    ChartTree t;
    t.series.SetRecalcMask(r.bit, 0);
    SpyObject& target = r.target == kRoot ? t.root : t.chart;
    SpyObject& other = r.target == kRoot ? t.chart : t.root;
    ASSERT_EQ(1u, target.calls.size()) << std::hex << r.bit;
    EXPECT_EQ(r.bit, target.calls[0].mask);
    // The step runs with flag 0, which is not the final pass, so the series still holds its bit
    // afterwards.
    EXPECT_EQ(0, target.calls[0].flag);
    EXPECT_TRUE(other.calls.empty()) << std::hex << r.bit;
    EXPECT_TRUE(t.series.calls.empty());
    EXPECT_EQ(r.chartInvalidate ? 1 : 0, t.chartWnd.invalidations) << std::hex << r.bit;
    EXPECT_EQ(r.chartInvalidate ? 0 : 1, t.rootWnd.invalidations) << std::hex << r.bit;
    EXPECT_EQ(r.bit, t.series.GetRecalcSummary());
    EXPECT_EQ(0u, GraphObject::ReentryBits());
  }
  ChartTree t;  // a bit outside the seven runs nothing
  t.series.SetRecalcMask(0x4, 0);
  EXPECT_TRUE(t.root.calls.empty());
  EXPECT_TRUE(t.chart.calls.empty());
  EXPECT_EQ(0, t.rootWnd.invalidations + t.chartWnd.invalidations);
}

// The order follows neither the bit values nor the way the mask is written: 0x2000 runs first,
// then 0x10000000, then 0x800. Each object keeps its own list, so the place of 0x10 among the
// root's steps is not checked here.
TEST(GraphObjectRecalc, SeveralImmediateBitsRunInTheFixedOrder) {
  ChartTree t;
  t.series.SetRecalcMask(0x10 | 0x800 | 0x2000 | 0x10000000, 0);
  std::vector<DWORD> order;
  for (auto& c : t.root.calls) order.push_back(c.mask);
  EXPECT_EQ((std::vector<DWORD>{0x2000, 0x10000000, 0x800}), order);
  ASSERT_EQ(1u, t.chart.calls.size());
  EXPECT_EQ(0x10u, t.chart.calls[0].mask);
}

TEST(GraphObjectRecalc, AStepIsNotRerunFromInsideItself) {
  ChartTree t;
  int inner = 0;
  // The hook requests the step that is running. The guard bit 0x2000 is set at that point, so the
  // nested request must skip the step; without the guard the two calls would recurse without end.
  t.root.onLayout = [&](DWORD bit) {
    if (bit != 0x2000) return;
    EXPECT_EQ(0x2000u, GraphObject::ReentryBits());
    t.chart.SetRecalcMask(0x2000, 0);  // the same bit, from anywhere below
    ++inner;
  };
  t.series.SetRecalcMask(0x2000, 0);
  EXPECT_EQ(1, inner);
  // The root ran the step once although it was requested twice, first from the series and then
  // from inside the hook.
  EXPECT_EQ(1u, t.root.calls.size());
  EXPECT_EQ(0x2000u, t.chart.GetRecalcSummary());  // the inner call still records the bit
  EXPECT_EQ(0u, GraphObject::ReentryBits());
}

TEST(GraphObjectRecalc, AThrowingStepIsReportedAndClearsTheGuard) {
  peertest::TextLog log;
  ChartTree t;
  // Gives the series a known mask before the failures. 0x8 runs no step of its own, and since work
  // is now pending, later requests do not mark the root again.
  t.series.SetRecalcMask(0x8, 0);
  // One throw for each kind that has to be handled: the runtime's own event, a standard exception
  // and a value of some other type.
  t.root.onLayout = [&](DWORD bit) {
    if (bit == 0x800) Zypevent::MakeEvent(Zypevent::kError)->Message(L"layout broke")->Throw();
    if (bit == 0x400) throw std::runtime_error("bad geometry");
    if (bit == 0x10) throw 7;
  };
  // The chart needs the hook too, because 0x400 and 0x10 run there while 0x800 runs on the root.
  t.chart.onLayout = t.root.onLayout;
  struct Row {
    DWORD bit;
    const wchar_t* report;
  };
  const Row rows[] = {{0x800, L"layout broke"}, {0x400, L"bad geometry"}, {0x10, L"Unknown exception"}};
  for (const Row& r : rows) {
    // The call returns 0x8 in every row, so a bit whose step threw is not added to the mask.
    EXPECT_EQ(0x8u, t.series.SetRecalcMask(r.bit, 0)) << std::hex << r.bit;  // the mask is left as it was
    EXPECT_EQ(0u, GraphObject::ReentryBits());
    EXPECT_TRUE(log.Has(r.report)) << log.All();
  }
  EXPECT_TRUE(log.Has({L"GraphObject::SetRecalcMask", L"bad geometry"})) << log.All();
  // The guard is clear: the step runs again next time.
  t.root.onLayout = nullptr;
  // The failed 0x800 call was recorded before its hook threw, so the list is emptied to count only
  // the new run.
  t.root.calls.clear();
  t.series.SetRecalcMask(0x800, 0);
  EXPECT_EQ(1u, t.root.calls.size());
}

TEST(GraphObjectLayout, StyleChangesAndMovesRelayoutOnce) {
  SpyObject o(static_cast<GraphObject*>(nullptr));
  // The bits to remove come first and the bits to add second. The return value is true even when
  // nothing changes, so only the call count shows whether a layout ran.
  EXPECT_TRUE(o.ModifyStyle(0, 0x20));
  EXPECT_EQ(1u, o.calls.size());
  EXPECT_TRUE(o.ModifyStyle(0x1, 0x20));  // no change
  EXPECT_EQ(1u, o.calls.size());
  // Removing 0x20 and adding 0x4 in one call costs one layout, not two; its flag of 1 makes it a
  // final pass.
  EXPECT_TRUE(o.ModifyStyle(0x20, 0x4));
  EXPECT_EQ(0x4u, o.GetStyle());
  ASSERT_EQ(2u, o.calls.size());
  EXPECT_EQ(1, o.calls[1].flag);

  RECT r{5, 6, 50, 60};
  // Moving stores the rectangle and runs a layout, which brings the count from 2 to 3.
  o.MoveObject(&r);
  EXPECT_EQ(CRect(5, 6, 50, 60), o.GetObjectRect());
  EXPECT_EQ(3u, o.calls.size());
  o.SetObjectRect(RECT{0, 0, 1, 1});
  EXPECT_EQ(3u, o.calls.size());  // setting the rectangle alone does not relayout

  // The left and top edges belong to the rectangle, the right and bottom edges do not. So (10,20)
  // and (29,39) hit, while x = 30 or y = 40 misses.
  o.SetObjectRect(RECT{10, 20, 30, 40});
  const struct {
    int x, y;
    int hit;
  } pts[] = {{10, 20, 1}, {29, 39, 1}, {30, 25, 0}, {15, 40, 0}, {9, 25, 0}, {15, 19, 0}};
  for (const auto& p : pts) EXPECT_EQ(p.hit, o.ContextHitTest(CPoint(p.x, p.y))) << p.x << "," << p.y;
}

TEST(GraphObjectWindows, TreeLookupsAndChartSink) {
  ChartTree t;
  EXPECT_EQ(&t.root, t.series.GetRootObject());
  EXPECT_EQ(&t.rootWnd, t.series.GetRootWnd());
  // The series has no window, so the nearest one above it is used, which is the chart's and not
  // the root's.
  EXPECT_EQ(&t.chartWnd, t.series.GetParentWnd());
  EXPECT_EQ(&t.chart, t.series.GetChartObject());
  EXPECT_EQ(&t.chart, t.chart.GetChartObject());
  GraphObject lone, loneChild(&lone);
  // With no window anywhere in the tree, the topmost object is returned as the chart object.
  EXPECT_EQ(&lone, loneChild.GetChartObject());
  EXPECT_EQ(nullptr, loneChild.GetParentWnd());
  EXPECT_EQ(nullptr, loneChild.GetSafeHDC());

  CDC* dc = t.series.GetSafeHDC();
  EXPECT_EQ(&t.chartWnd.canvas, dc);
  // A device context obtained through GetSafeHDC has to be given back to the window it came from.
  // The zero count below also shows that the call without a handle took none.
  t.chartWnd.ReleaseDC(dc);
  t.chartWnd.handle = nullptr;
  EXPECT_EQ(nullptr, t.series.GetSafeHDC());  // a window without a handle gives nothing
  EXPECT_EQ(0, t.chartWnd.dcsOut);

  // Repeated calls return the same registry object, and a side nobody has set reads as band 0.
  EXPECT_EQ(t.series.GetRegistry(), t.series.GetRegistry());
  EXPECT_EQ(0, t.series.GetRegistry()->side[3].band);
}

TEST(GraphObjectWindows, InvalidationMarksTheWindowOwnerOnceUntilPainted) {
  ChartTree t;
  EXPECT_EQ(1, t.series.InvalidateParentWnd());
  // The pending flag is put on the object that owns the window, here the chart, and not on the
  // series that asked.
  EXPECT_EQ(GPAINT_PENDING, t.chart.GetPaintState(0xF));
  EXPECT_EQ(1, t.chartWnd.invalidations);
  EXPECT_TRUE(t.chartWnd.lastErase);
  EXPECT_EQ(1, t.series.InvalidateParentWnd());  // an update region is pending: no second invalidate
  EXPECT_EQ(1, t.chartWnd.invalidations);

  EXPECT_EQ(1, t.series.InvalidateRootWnd());
  EXPECT_EQ(GPAINT_PENDING, t.root.GetPaintState(GPAINT_PENDING));
  EXPECT_EQ(1, t.rootWnd.invalidations);

  // The chart window is not invalidated while the stack window waits for its paint.
  t.chartWnd.updateRegion = false;
  EXPECT_EQ(1, t.series.InvalidateChartWnd());
  EXPECT_EQ(1, t.chartWnd.invalidations);
  // With both windows painted, the same request goes through and the count rises from 1 to 2.
  t.rootWnd.updateRegion = false;
  EXPECT_EQ(1, t.series.InvalidateChartWnd());
  EXPECT_EQ(2, t.chartWnd.invalidations);

  // A window without a handle counts as none: each request returns 0 and no pending flag is left
  // on its owner, which would otherwise wait for a paint that cannot come.
  FakeChartWnd noHandle(false);
  GraphObject bare(&noHandle, nullptr, 0), below(&bare);
  EXPECT_EQ(0, below.InvalidateParentWnd());
  EXPECT_EQ(0, below.InvalidateRootWnd());
  EXPECT_EQ(0, below.InvalidateChartWnd());
  EXPECT_EQ(0u, bare.GetPaintState(0xF));
  GraphObject none;
  EXPECT_EQ(0, none.InvalidateParentWnd() + none.InvalidateRootWnd() + none.InvalidateChartWnd());
}

TEST(GraphObjectWindows, PaintStateAndScriptSwitches) {
  GraphObject o;
  EXPECT_TRUE(o.IsPaintModeEoD());
  EXPECT_EQ(0x9u, o.SetPaintState(0x9, 0));
  EXPECT_FALSE(o.IsPaintModeEoD());
  EXPECT_EQ(1, o.PYCB_GetPaintEoD());  // only 0x4 switches script painting off
  // Sets 0x4 and clears 0x8, which turns the 0x9 from above into 0x5.
  o.SetPaintState(0x4, 0x8);
  EXPECT_EQ(0, o.PYCB_GetPaintEoD());
  // The script switches return the new value, and the plain getters then report the same state.
  EXPECT_EQ(0, o.PYCB_VisualsEoD(0));
  EXPECT_EQ(0, o.IsVisualsEoD());
  EXPECT_EQ(0, o.PYCB_Invalidate(0));
  EXPECT_EQ(0, o.GetPendingRedraw());
}

// The guard takes a reference and raises the paint flag for as long as it holds an object;
// assignment moves both to the new one.
TEST(SafePaintModeGuard, HoldsOneObjectWithItsFlag) {
  GraphObject* a = new GraphObject;
  GraphObject* b = new GraphObject;
  {
    SafePaintMode hold(a);
    EXPECT_EQ(a, static_cast<GraphObject*>(hold));
    EXPECT_EQ(2u, a->GetRefCount());
    EXPECT_EQ(1, a->IsPaintMode());
    hold = a;  // the same object: nothing changes
    EXPECT_EQ(2u, a->GetRefCount());
    // The old object is let go in full, its flag lowered and its count back to 1, and the new one
    // takes its place with a count of 2.
    hold = b;
    EXPECT_EQ(0, a->IsPaintMode());
    EXPECT_EQ(1u, a->GetRefCount());
    EXPECT_EQ(1, b->IsPaintMode());
    EXPECT_EQ(2u, b->GetRefCount());
  }
  EXPECT_EQ(0, b->IsPaintMode());
  EXPECT_EQ(1u, b->GetRefCount());
  // The guard dropped only the references it took; the ones from construction still belong to the
  // test.
  a->Release();
  b->Release();
}

// Compares nodes with IsSame, which asks whether two handles refer to one stored node and not
// whether their contents match.
TEST(GraphObjectProps, BindingShareTheRootsGlobals) {
  QevmsgField chartNode(L"Chart"), seriesNode(L"Series");
  // The root starts as scanning and the series does not, so the 1 read from the series further
  // down can only come from the binding.
  GraphObject root(1), series;
  // With no parent given, the object creates the Globals node under the attributes of its own
  // tree. Objects bound below it share that node and do not make another.
  root.CreateGridProps(nullptr, chartNode);
  ASSERT_TRUE(chartNode.r_Attr().Exists(L"Globals"));
  EXPECT_TRUE(root.r_GridPropsGlobal().IsSame(chartNode.r_Attr().SelectObject(L"Globals")));
  series.CreateGridProps(&root, seriesNode);
  EXPECT_EQ(&root, series.GetParentObject());
  EXPECT_EQ(1, series.IsScanning());  // copied from the parent
  EXPECT_TRUE(series.r_GridPropsGlobal().IsSame(root.r_GridPropsGlobal()));
  EXPECT_TRUE(series.r_Props().IsSame(seriesNode));
  // Resetting lets go of the parent and of both node handles.
  series.ResetGridProps();
  EXPECT_EQ(nullptr, series.GetParentObject());
  EXPECT_TRUE(series.r_Props().IsVoid());
  EXPECT_TRUE(series.r_GridPropsGlobal().IsVoid());
  EXPECT_TRUE(seriesNode.IsField());  // the stored tree itself stays
}

// The two ADX objects sit under different forms, so an address shared between them must be stored
// at the root they have in common.
TEST(GraphObjectProps, ReferenceAddressesAreSharedPerStackAndOldNamesCarriedOver) {
  QevmsgField stack(L"Stack"), f1(L"Form1"), f2(L"Form2");
  GraphObject root, formA, formB, adxA, adxB;
  root.CreateGridProps(nullptr, stack);
  formA.CreateGridProps(&root, f1);
  formB.CreateGridProps(&root, f2);
  adxA.CreateGridProps(&formA, f1);
  adxB.CreateGridProps(&formB, f2);

  // An entry stored before the short names changed.
  QevmsgField group = root.r_GridPropsGlobal().DeclareItem(L"ZypmsgChart").DeclareItem(L"OHLCvRefURLs");
  // The entry is stored under the old name StdDev before anything asks for STDEV, so the later
  // request has something to carry over.
  group.DeclareItem(L"StdDev").DeclareItem(L"Wiki", QevmsgData(L"https://example.org/stdev"));

  QevmsgField a = adxA.CreateGridProps_OHLCvRefURLs(&adxA, L"ADX");
  // Written through the first handle and read through the second below, which works only because
  // both refer to one node.
  a.SelectItem(L"Wiki").SetData(QevmsgData(L"https://example.org/adx"));
  QevmsgField b = adxB.CreateGridProps_OHLCvRefURLs(nullptr, L"ADX");
  EXPECT_TRUE(a.IsSame(b));
  EXPECT_STREQ(L"https://example.org/adx", b.SelectItem(L"Wiki").c_wstr());
  // An entry without an address exists as empty text, so callers can read or set it without
  // declaring it first.
  EXPECT_STREQ(L"", b.SelectItem(L"UTube1").c_wstr());
  EXPECT_EQ(hvx::kWText2, b.SelectItem(L"UTube1").c_type());

  QevmsgField sd = adxB.CreateGridProps_OHLCvRefURLs(nullptr, L"STDEV");
  EXPECT_STREQ(L"https://example.org/stdev", sd.SelectItem(L"Wiki").c_wstr());
  // The old entry is moved, not copied: its address is now under STDEV and the StdDev name is
  // gone, so the two cannot drift apart.
  EXPECT_FALSE(group.Exists(L"StdDev"));

  // Each kind has its own group.
  QevmsgField tool = adxA.CreateGridProps_DToolRefURLs(nullptr, L"ADX");
  // The short name ADX is used in both kinds, and the parent group is what keeps their addresses
  // apart.
  EXPECT_FALSE(tool.IsSame(a));
  EXPECT_STREQ(L"DToolRefURLs", tool.GetParent().c_name());

  // Stored addresses are opened only as web addresses.
  a.SelectItem(L"UTube1").SetData(QevmsgData(L"file:///etc/passwd"));
  // The stored text is a file address, so the call returns false instead of opening it. A name
  // with no entry gives the same result.
  EXPECT_FALSE(GraphObject::OpenRefURL(a, L"UTube1"));
  EXPECT_FALSE(GraphObject::OpenRefURL(a, L"Missing"));
}

TEST(GraphObjectDebug, MessagesPrintOnlyWithDebugOnInTheirTree) {
  GraphObject root, child(&root);
  testing::internal::CaptureStdout();
  child.PythonDebugMsg(L"%s.GetDSetDATE('%s',%i)\n", L"ZyScanner", L"DATEmax", 5);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());

  // The switch is set on the root and the child prints, so the setting is looked up through the
  // tree.
  root.SetPythonDebug(1);
  testing::internal::CaptureStdout();
  child.PythonDebugMsg(L"%s=%.2f%% caf\u00e9\n", L"gain", 12.5);
  // The wide text comes out as UTF-8, where the accented letter takes two bytes.
  EXPECT_EQ("gain=12.50% caf\xc3\xa9\n", testing::internal::GetCapturedStdout());

  const std::wstring longText(3000, L'x');
  testing::internal::CaptureStdout();
  child.PythonDebugMsg(L"%s", longText.c_str());
  // A message is cut at 2047 characters: of the 3000 passed in, the rest is dropped without an
  // error.
  EXPECT_EQ(std::string(2047, 'x'), testing::internal::GetCapturedStdout());
}

// Sinks on a real hub whose thread is the test thread.
class GraphObjectSinks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears whatever runtime state an earlier test may have left, so that the start on the next
    // line begins from nothing.
    CleanupZypmsg();
    StartupZypmsg(64);
    ASSERT_TRUE(hub.CreateHub(nullptr, 15));
    stackSink = hub.CreateTargetSink(L"ChartStack_Sink");
    chartSink = hub.CreateTargetSink(L"ThisChart_Sink");
  }
  void TearDown() override {
    // The hub is closed while the runtime is still up, and the runtime is cleaned up after it.
    hub.CloseHub();
    CleanupZypmsg();
    Zypevent::ClearZypevent();
  }
  peertest::PlainHub hub{L"Host"};
  std::uint32_t stackSink = 0, chartSink = 0;
};

TEST_F(GraphObjectSinks, StackSinkIsFoundUpTheTargetsAndCancelledOnDestruction) {
  auto* form = new GraphObject;
  // The sink search goes through hub targets. The series is not registered itself, so it depends
  // on its parent being one.
  hub.RegisterTarget(form, 0);
  auto* series = new GraphObject(form);
  EXPECT_EQ(stackSink, series->RegisterCStackCtrlSink(1));  // found from its parent object
  EXPECT_EQ(stackSink, series->GetChartSinkID());
  ZypmsgSinkRegister(stackSink, series, 2846);
  ZypmsgSinkRegister(stackSink, form, 2846);
  // The result is the number of listeners reached: the series and the form. Destroying the series
  // lowers it to 1, so no registration is left pointing at a deleted object.
  EXPECT_EQ(2, PostZypmsgSink(stackSink, 2846, nullptr, 1, 0));
  series->Release();
  EXPECT_EQ(1, PostZypmsgSink(stackSink, 2846, nullptr, 1, 0));  // only the form is left

  EXPECT_EQ(stackSink, form->RegisterCStackCtrlSink(1));
  // Passing 0 cancels the object's registrations on the sink as well as forgetting its id, so the
  // next post reaches nobody.
  EXPECT_EQ(0u, form->RegisterCStackCtrlSink(0));
  EXPECT_EQ(0, PostZypmsgSink(stackSink, 2846, nullptr, 1, 0));
  EXPECT_EQ(0u, form->GetCStackSink());
  // The target is removed from the hub before the form goes, so the hub does not keep a pointer to
  // it.
  hub.RemoveTarget(form);
  form->Release();
  EXPECT_EQ(1, ZypmsgSinkIsValid(stackSink));  // the stack's own sink stays
}

TEST_F(GraphObjectSinks, OwnSinkIsMadeOnceAndClosedWithTheObject) {
  auto* markup = new GraphObject;
  const std::uint32_t own = markup->CreateObjectCtrlSink();
  ASSERT_NE(0u, own);
  // A second request returns the existing id, so registrations made on the first one stay good.
  EXPECT_EQ(own, markup->CreateObjectCtrlSink());
  EXPECT_EQ(1, markup->RegisterObjectCtrlSink(7));
  EXPECT_EQ(1, PostZypmsgSink(own, 7, nullptr, 0, 0));
  markup->Release();
  EXPECT_EQ(0, ZypmsgSinkIsValid(own));
}

TEST_F(GraphObjectSinks, ChartSinkOffCancelsTheObjectAndItsParent) {
  GraphObject label;
  hub.RegisterTarget(&label, 0);
  GraphObject series(&label);
  EXPECT_EQ(chartSink, series.RegisterPChartCtrlSink(1));
  ZypmsgSinkRegister(chartSink, &series, 5);
  ZypmsgSinkRegister(chartSink, &label, 5);
  // Switching off from the series also removes the parent's registration, though label never made
  // the call itself; the post below therefore reaches neither.
  EXPECT_EQ(0u, series.RegisterPChartCtrlSink(0));
  EXPECT_EQ(0, PostZypmsgSink(chartSink, 5, nullptr, 0, 0));
  hub.RemoveTarget(&label);

  GraphObject orphan;  // no hub target above it: nothing is found
  EXPECT_EQ(0u, orphan.RegisterCStackCtrlSink(1));
}

// A sink notice's handler still running on the hub's thread when the object's last reference
// goes: the hub forgets the object before its derived parts are destroyed, so the handler finds
// them whole.
std::atomic<bool> g_slowPartsGone{false}, g_slowPartsWhole{false};
constexpr std::uint32_t kNotice = 5, kProbe = 6;

// Its handler stays on the hub's thread while another thread drops the last reference, then
// records whether the derived members were still intact.
class SlowSinkObject : public GraphObject {
 public:
  explicit SlowSinkObject(std::uint32_t sink) : GraphObject(static_cast<GraphObject*>(nullptr)), m_sink(sink) {}
  // A destructor's body runs before the members are destroyed, so the flag goes up while ballast
  // still exists and marks the start of the teardown.
  ~SlowSinkObject() override { g_slowPartsGone = true; }
  int On_ZypeerSnc(unsigned int, unsigned short code, std::uint64_t, std::int64_t, void*, ZYP_SNKHANDLERINFO*) override {
    // The probe is posted only to see whether it is delivered, so it must return at once and not
    // enter the wait below.
    if (code != kNotice) return 1;
    entered.Set();
    // The wait is bounded, so a test that stops early does not block the hub's thread for good.
    releasing.Wait(peertest::kBoundMs);
    // Until the hub has forgotten this object (a probe posted to it reaches nobody) or its parts
    // are being destroyed.
    peertest::WaitUntil([this] { return g_slowPartsGone.load() || PostZypmsgSink(m_sink, kProbe, this, 0, 0) == 0; });
    // The flag is tested first, so ballast is not read once destruction has begun.
    g_slowPartsWhole = !g_slowPartsGone.load() && ballast == std::string(64, 'b');
    return 1;
  }
  plat::Event entered{true, false};
  plat::Event releasing{true, false};

 private:
  std::uint32_t m_sink;
  std::string ballast = std::string(64, 'b');
};

// Uses a hub on its own thread, since the handler and the release have to overlap; with the hub on
// the test thread they could only follow one another.
TEST(GraphObjectRelease, TheLastReleaseWaitsForAHandlerOnTheHubThread) {
  CleanupZypmsg();
  StartupZypmsg(64);
  peertest::PlainHub hub{L"Host"};
  std::thread hubThread = hub.SpawnHub();
  ASSERT_TRUE(hubThread.joinable());
  CreateZypmsgPump(hub.GetHubID(), L"Test", &hub);
  const std::uint32_t sink = ZypmsgSinkCreate(L"Slow");
  g_slowPartsGone = false;
  g_slowPartsWhole = false;
  auto* object = new SlowSinkObject(sink);
  ASSERT_EQ(1, ZypmsgSinkRegister(sink, object, kNotice));
  ASSERT_EQ(1, ZypmsgSinkRegister(sink, object, kProbe));
  ASSERT_EQ(1, PostZypmsgSink(sink, kNotice, nullptr, 0, 0));
  // Release must not start before the handler is running, or the test would pass without the
  // overlap it is about.
  ASSERT_TRUE(object->entered.Wait(peertest::kBoundMs));
  object->releasing.Set();
  // The handler is let go on the line above but still waits for the hub to forget the object.
  // Release therefore has to remove the object from the hub first, then wait for the handler, and
  // only then destroy the derived parts.
  EXPECT_EQ(0u, object->Release(0));
  EXPECT_TRUE(g_slowPartsGone.load());
  EXPECT_TRUE(g_slowPartsWhole.load()) << "the handler ran on while the object's parts were destroyed";
  ZypmsgSinkClose(sink);
  CloseZypmsgPump();
  hub.CloseHub();
  // The join comes after CloseHub, which ends the hub's thread, and before the runtime that thread
  // uses is cleaned up.
  hubThread.join();
  CleanupZypmsg();
  Zypevent::ClearZypevent();
}

}  // namespace
