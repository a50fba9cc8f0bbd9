// A 1920 x 1080 price pane over 10,000 daily bars carrying 500 drawing tools of all fourteen
// kinds, a third of them with text (tags, notes, retracements with eight labels): a full repaint,
// a drag move of a retracement and of a note, picking one tool, and repaints by the tools' count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphcontainers.h"
#include "charts/tools/graphdtoolbars.h"
#include "charts/tools/graphdtoolfibs.h"
#include "charts/tools/graphdtoollines.h"
#include "charts/tools/graphdtoolshapes.h"
#include "charts/tools/graphdtooltext.h"
#include "charts/testing/stackruntime.h"
#include "platform/canvas/bandworkers.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kBars = 10000, kShown = 250, kTools = 500;
using dtool::kViewVersion;

// Builds the chart, fills it with tools and paints it, so a benchmark's loop starts from a
// finished pane. A negative onlyKind mixes the kinds, while 0 to 16 gives every tool the switch's
// kind of that number.
struct Pane {
  StackRuntime rt;  // first in, last out
  explicit Pane(int tools = kTools, int onlyKind = -1) {
    pane = std::make_unique<PricePane>(kWidth, kHeight, kBars, kShown);
    pane->ctrl.SetScanning(1);
    rt.tab.RegisterTarget(&pane->ctrl, 2);
    pane->ctrl.Create(L"Bench", L"Price", 0, RECT{0, 0, kWidth, kHeight}, nullptr, 1, nullptr);
    dtools = new GraphFormDTools(L"DTools");
    dtools->CreateGridProps(&pane->ctrl, pane->chart);
    pane->form->AttachDTools(dtools, L"Period", L"Price");
    // This gives up the creating reference while dtools stays in use until the benchmark ends, so
    // the pointer relies on the form's hold on the container.
    dtools->Release();
    // The pane is painted once before its client rectangle and price axis are used below to turn
    // pixels into dates and prices.
    pane->ctrl.PaintInto(kWidth, kHeight);
    GraphAxis* price = pane->form->SelectAxis(L"Price");
    const CRect g = pane->form->GetClientRectGraphIS();
    const auto& items = pane->series->GetGraphDSet();
    // The fixed seed gives the same layout on each run. Each tool draws four numbers whatever its
    // kind, so tool i has the same bars and heights in every mix and count.
    std::uint32_t seed = 7;
    auto rnd = [&](int n) {
      // The unsigned product wraps on purpose. The low eight bits are dropped because they repeat
      // soonest in such a generator. The first call gives seed 1025555898, shifted 4006077, so
      // rnd(210) returns 117. n must be above zero.
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    // Offset 0 is bar 9750 and offset 249 the last bar, 9999; a larger offset would run past the
    // bars asked for.
    auto date = [&](int offset) { return items[kBars - kShown + offset]->date; };
    auto value = [&](int y) { return price->Device2worldY(y); };
    for (int i = 0; i < tools; ++i) {
      // b1 is 0 to 209 and b2 lies 10 to 39 bars after it, so the latest offset is 248, still
      // inside the 250 shown.
      const int b1 = rnd(kShown - 40), b2 = b1 + 10 + rnd(30);
      // Heights start 60 pixels below the top and end at least 100 above the bottom, which leaves
      // room for the second lines placed 40 or 80 pixels lower. The pane must be taller than 160
      // pixels for rnd to get a positive range.
      const int y1 = g.top + 60 + rnd(g.Height() - 160), y2 = g.top + 60 + rnd(g.Height() - 160);
      const std::wstring tag = L"T" + std::to_wstring(i);
      const wchar_t* t = tag.c_str();
      GraphDTool* tool = nullptr;
      // A third of them carry text: tags, notes and retracements in turn.
      const int kind = onlyKind >= 0 ? onlyKind : i % 3 == 0 ? 14 + (i / 3) % 3 : i % 11;
      // In the mix, tools 0, 3 and 6 get kinds 14, 15 and 16 and tool 9 starts again at 14; the
      // others take i % 11, so tool 13 gets kind 2.
      switch (kind) {
        case 14: {
          // As in the other cases, the whole view is replaced through the writable pointer, and
          // members left to the closing braces become zero or their defaults.
          auto* x = new GraphDToolTag(L"DTools", t);
          *x->r_View() = DToolViewTag{64, kViewVersion, date(b1), value(y1), date(b2), value(y2), {}};
          tool = x;
          break;
        }
        case 15: {
          auto* x = new GraphDToolNotes(L"DTools", t);
          *x->r_View() = DToolViewNotes{88, kViewVersion, {}, date(b2), value(y2), date(b1), value(y1), {}};
          tool = x;
          break;
        }
        case 16: {
          // Both lines span the same two dates, the second 80 pixels below the first, which sets
          // the height the levels are spread over.
          auto* x = new GraphDToolFibiVert(L"DTools", t);
          *x->r_View() = DToolViewFibiVert{56, kViewVersion, date(b1), date(b2), value(y1), date(b1), date(b2), value(y1 + 80)};
          tool = x;
          break;
        }
        case 0: case 1: {
          auto* x = new GraphDToolLine(L"DTools", t);
          *x->r_View() = DToolViewLine{72, kViewVersion, date(b1), date(b2), value(y1), value(y2), {}};
          tool = x;
          break;
        }
        case 2: {
          auto* x = new GraphDToolFibiFans(L"DTools", t);
          *x->r_View() = DToolViewFibiFans{80, kViewVersion, date(b1), value(y1), date(b2), value(y2), {}};
          tool = x;
          break;
        }
        case 3: {
          // This kind is placed by one date alone; b2, y1 and y2 are drawn but not used.
          auto* x = new GraphDToolFibiHorz(L"DTools", t);
          *x->r_View() = DToolViewFibiHorz{56, kViewVersion, date(b1), {}};
          tool = x;
          break;
        }
        case 4: case 5: {
          // The casts give both branches of the conditional one type, the shared base through
          // which the view is then written.
          GraphDToolBar* x = kind == 4 ? static_cast<GraphDToolBar*>(new GraphDToolPBar(L"DTools", t))
                                         : static_cast<GraphDToolBar*>(new GraphDToolSRBar(L"DTools", t));
          *x->r_View() = DToolViewBar{72, kViewVersion, date(b1), date(b2), value(y1), {}};
          tool = x;
          break;
        }
        case 6: case 7: case 8: {
          GraphDToolShape* x = kind == 6   ? static_cast<GraphDToolShape*>(new GraphDToolCircle(L"DTools", t))
                               : kind == 7 ? static_cast<GraphDToolShape*>(new GraphDToolEllipse(L"DTools", t))
                                             : static_cast<GraphDToolShape*>(new GraphDToolBlock(L"DTools", t));
          *x->r_View() = DToolViewShape{64, kViewVersion, date(b1), value(y1), {}};
          tool = x;
          break;
        }
        default: {
          GraphDToolTwinLines* x = kind == 9   ? static_cast<GraphDToolTwinLines*>(new GraphDToolChannel(L"DTools", t))
                                   : i % 2 == 0 ? static_cast<GraphDToolTwinLines*>(new GraphDToolWedge(L"DTools", t))
                                                : static_cast<GraphDToolTwinLines*>(new GraphDToolFlag(L"DTools", t));
          *x->r_View() = DToolViewChannel{104, kViewVersion, date(b1), date(b2), value(y1), value(y2),
                                          date(b1), date(b2), value(y1 + 40), value(y2 + 40), {}};
          tool = x;
          break;
        }
      }
      // The axis names must match those given to AttachDTools, since the tool finds its axes by
      // name.
      tool->SetMapAxisX(L"Period");
      tool->SetMapAxisY(L"Price");
      tool->SetDSeries(L"OHLCv");
      tool->Attach2Form(pane->form);
      dtools->AttachItem(tool);
      // The placed bit is added to the state the tool already has, so its other bits survive.
      tool->UpdateGridProp(L"TagState", QevmsgData(tool->TagState() | dtool::kStatePlaced));
      tool->Release();
      // The list holds plain pointers after the tool's own reference is released, so they are good
      // only while the container keeps the tools.
      all.push_back(tool);
    }
    // The tools came after the first paint, so the pane is painted again here, outside any timed
    // loop. The pick benchmark reads the device extents of its block after this paint.
    pane->ctrl.Invalidate();
    pane->ctrl.PaintInto(kWidth, kHeight);
  }
  // The control leaves the target table while it still exists, and the pane is destroyed before
  // the runtime it was registered with.
  ~Pane() {
    rt.tab.RemoveTarget(&pane->ctrl);
    pane.reset();
  }
  // Returns the earliest tool created of type T, or null if there is none. In the full mix that is
  // tool 6 for a retracement and tool 3 for a note.
  template <typename T>
  T* First() {
    for (GraphDTool* t : all)
      if (auto* x = dynamic_cast<T*>(t)) return x;
    return nullptr;
  }
  std::unique_ptr<PricePane> pane;
  GraphFormDTools* dtools = nullptr;
  std::vector<GraphDTool*> all;
};

// The picture, to look at: VANTELO_BENCH_PNG names a folder.
void WritePicture(Pane& p, const std::string& name) {
  // Without the variable, or without a composed frame, nothing is written.
  const char* dir = std::getenv("VANTELO_BENCH_PNG");
  plat::BackBuffer* frame = p.pane->ctrl.ComposedFrame();
  if (dir && frame) frame->copyRect({0, 0, kWidth, kHeight}).writePng(std::string(dir) + "/" + name + ".png");
}

void BM_AllKindsFullRepaint500(benchmark::State& state) {
  Pane p;
  // Read after the pane is built, so the set-up paints stay out of the count; the difference is
  // then divided by the iterations.
  const unsigned long long flushes = plat::canvas_detail::bandQueueFlushes();
  for (auto _ : state) {
    p.pane->ctrl.Invalidate();
    p.pane->ctrl.PaintInto(kWidth, kHeight);
  }
  // How often a paint's queue of lines, fills and labels was drawn before its end.
  state.counters["flushes"] =
      benchmark::Counter(double(plat::canvas_detail::bandQueueFlushes() - flushes), benchmark::Counter::kAvgIterations);
  WritePicture(p, "tools-all-kinds");
}
BENCHMARK(BM_AllKindsFullRepaint500)->Unit(benchmark::kMillisecond);

// Repaints with 0, 125, 250 and 500 tools: the tools' share grows linearly.
void BM_AllKindsRepaintByTools(benchmark::State& state) {
  // Smaller counts are the head of the same sequence, so 125 tools are the first 125 of the 500,
  // and 0 gives the cost of the bare pane.
  Pane p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    p.pane->ctrl.Invalidate();
    p.pane->ctrl.PaintInto(kWidth, kHeight);
  }
}
BENCHMARK(BM_AllKindsRepaintByTools)->Arg(0)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// 500 tools of one kind (the numbers of the table above), for each kind's share of a repaint.
void BM_RepaintOneKind(benchmark::State& state) {
  Pane p(kTools, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    p.pane->ctrl.Invalidate();
    p.pane->ctrl.PaintInto(kWidth, kHeight);
  }
  WritePicture(p, "tools-kind-" + std::to_string(state.range(0)));
}
// Kinds 0 and 1 both give lines, and 10 to 13 all give the same alternation of wedges and flags,
// so those rows should agree with each other.
BENCHMARK(BM_RepaintOneKind)->DenseRange(0, 16)->Unit(benchmark::kMillisecond);

// One drag move of a whole tool by its centre handle, from the chart's mouse handling.
template <typename T>
void DragMove(benchmark::State& state, CPoint (*handle)(T*, GraphAxis*, GraphAxis*)) {
  Pane p;
  ChartCtrl& c = p.pane->ctrl;
  T* tool = p.First<T>();
  GraphAxis* ax = p.pane->period;
  GraphAxis* ay = p.pane->form->SelectAxis(L"Price");
  // Brought to the front of the pane's middle, where nothing else is picked first.
  const CRect g = p.pane->form->GetClientRectGraphIS();
  tool->MoveToPoint(CPoint((g.left + g.right) / 2, g.top + 80));
  c.Invalidate();
  c.PaintInto(kWidth, kHeight);
  // Taken after the move, since the handle's pixel comes from the tool's new position.
  const CPoint h = handle(tool, ax, ay);
  c.OnLButtonDownAt(0x4, h);
  // Another tool could have taken the press; the run then ends with an error instead of timing the
  // wrong drag.
  if (c.dtoolDrawn != tool) {
    state.SkipWithError("the tool was not picked");
    return;
  }
  // One move and a paint come before the count is read, so compositions made by starting the drag
  // are not blamed on the timed moves.
  c.OnMouseMoveAt(0, h);
  c.PaintInto(kWidth, kHeight);
  const std::uint64_t composed = c.CompositionCount();
  int i = 0;
  for (auto _ : state) {
    // The offsets cycle through 40 columns and 25 rows, so consecutive moves differ and the path
    // repeats after 200 moves. Step 40, for example, is 0 across and 15 down.
    c.OnMouseMoveAt(0, CPoint(h.x + (i % 40), h.y + (i % 25)));
    ++i;
  }
  // The timing stands only if moves leave the composed pane alone; a single composition in the
  // loop turns the result into an error.
  if (c.CompositionCount() != composed) state.SkipWithError("a drag move composed the pane");
  c.OnLButtonUpAt(0, h);
}

void BM_DragMoveRetracement(benchmark::State& state) {
  DragMove<GraphDToolFibiVert>(state, [](GraphDToolFibiVert* t, GraphAxis* ax, GraphAxis* ay) {
    const DToolViewFibiVert v = t->View();
    return CPoint(ax->World2devX(v.XA1, 0), ay->World2devY(v.YA, 0));  // line 1's start
  });
}
BENCHMARK(BM_DragMoveRetracement)->Unit(benchmark::kMicrosecond);

void BM_DragMoveNote(benchmark::State& state) {
  DragMove<GraphDToolNotes>(state, [](GraphDToolNotes* t, GraphAxis* ax, GraphAxis* ay) {
    const DToolViewNotes v = t->View();
    return CPoint(ax->World2devX(v.X, 0), ay->World2devY(v.Y, 0));  // the box centre
  });
}
BENCHMARK(BM_DragMoveNote)->Unit(benchmark::kMicrosecond);

// The tool under the mouse among 500 of all kinds.
void BM_AllKindsPickOneOf500(benchmark::State& state) {
  Pane p;
  GraphDToolShape* block = nullptr;
  // Searching from the end finds the block created last, which is tool 481 in this mix.
  for (auto it = p.all.rbegin(); it != p.all.rend() && !block; ++it)
    if (auto* b = dynamic_cast<GraphDToolBlock*>(*it)) block = b;
  const CPoint on((block->DeviceXmin() + block->DeviceXmax()) / 2, (block->DeviceYmin() + block->DeviceYmax()) / 2);
  const CPoint off(2, 2);
  int i = 0;
  for (auto _ : state) {
    // Even steps test the corner point and odd steps the block's centre, so the reported time is
    // the mean of the two.
    benchmark::DoNotOptimize(p.dtools->SelectItem(0, (i++ & 1) ? on : off, 2));
  }
  // Checked outside the loop: any tool found at the point will do, not just the block.
  if (!p.dtools->SelectItem(0, on, 2)) state.SkipWithError("no tool under the point");
}
BENCHMARK(BM_AllKindsPickOneOf500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
