// A 1920 x 1080 price pane over 10,000 daily bars carrying 100 harmonic patterns (five point
// labels, their ratio levels and three link labels each) over 500 drawing lines: a full repaint,
// one drag move of a pattern's point with its snap, and one tool's recalculation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphcontainers.h"
#include "charts/tools/graphdtoollines.h"
#include "charts/tools/graphhtools.h"
#include "charts/testing/stackruntime.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kBars = 10000, kShown = 250, kLines = 500, kPatterns = 100;

// Lays the 500 lines first and the patterns after them, each in its own container on the same
// form, and paints the result before a benchmark begins.
struct Pane {
  StackRuntime rt;  // first in, last out
  // The lines are laid whatever patternCount is and use up the same random numbers, so panes with
  // different counts carry identical lines.
  explicit Pane(int patternCount = kPatterns) {
    pane = std::make_unique<PricePane>(kWidth, kHeight, kBars, kShown);
    pane->ctrl.SetScanning(1);
    rt.tab.RegisterTarget(&pane->ctrl, 2);
    pane->ctrl.Create(L"Bench", L"Price", 0, RECT{0, 0, kWidth, kHeight}, nullptr, 1, nullptr);
    auto* dtools = new GraphFormDTools(L"DTools");
    dtools->CreateGridProps(&pane->ctrl, pane->chart);
    pane->form->AttachDTools(dtools, L"Period", L"Price");
    // The local pointer is still used to attach the lines below, relying on the form's hold on the
    // container.
    dtools->Release();
    htools = new GraphFormHTools(L"HTools");
    htools->CreateGridProps(&pane->ctrl, pane->chart);
    pane->form->AttachHTools(htools, L"Period", L"Price");
    htools->Release();
    pane->ctrl.PaintInto(kWidth, kHeight);
    GraphAxis* price = pane->form->SelectAxis(L"Price");
    const CRect g = pane->form->GetClientRectGraphIS();
    const auto& items = pane->series->GetGraphDSet();
    // A fixed seed repeats the same layout on each run, and the first rnd(210) gives 117.
    std::uint32_t seed = 7;
    auto rnd = [&](int n) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    auto date = [&](int offset) { return items[kBars - kShown + offset]->date; };
    auto value = [&](int y) { return price->Device2worldY(y); };
    for (int i = 0; i < kLines; ++i) {
      // The latest possible end is offset 209 + 10 + 29 = 248, within the 250 bars shown.
      const int b1 = rnd(kShown - 40), b2 = b1 + 10 + rnd(30);
      const std::wstring tag = L"T" + std::to_wstring(i);
      auto* l = new GraphDToolLine(L"DTools", tag.c_str());
      // The view is copied, changed and written back, so the members not set here keep the values
      // the line was constructed with.
      DToolViewLine v = l->View();
      v.X1 = date(b1), v.X2 = date(b2), v.version = dtool::kViewVersion;
      v.Y1 = value(g.top + 20 + rnd(g.Height() - 80)), v.Y2 = value(g.top + 20 + rnd(g.Height() - 80));
      *l->r_View() = v;
      l->SetMapAxisX(L"Period");
      l->SetMapAxisY(L"Price");
      l->SetDSeries(L"OHLCv");
      l->Attach2Form(pane->form);
      dtools->AttachItem(l);
      l->UpdateGridProp(L"TagState", QevmsgData(l->TagState() | dtool::kStatePlaced));
      l->Release();
    }
    for (int i = 0; i < patternCount; ++i) {
      const std::wstring tag = L"H" + std::to_wstring(i);
      // Gartleys: five B and C levels, up to five D levels; every other one bearish.
      GraphHTool* t = i % 2 ? static_cast<GraphHTool*>(new GraphHToolBearish(L"HTools", tag.c_str(), HToolBearGartley))
                            : static_cast<GraphHTool*>(new GraphHToolBullish(L"HTools", tag.c_str(), HToolBullGartley));
      t->SetMapAxisX(L"Period");
      t->SetMapAxisY(L"Price");
      t->SetDSeries(L"OHLCv");
      t->Attach2Form(pane->form);
      htools->AttachItem(t);
      // The first bar is at most 189, which puts D at 234 or earlier. The height leaves at least
      // 40 pixels under X, the lowest point at y + 200. The pane must be taller than 300 pixels.
      const int b = rnd(kShown - 60), y = g.top + 60 + rnd(g.Height() - 300);
      _Bullxabcd* p = t->r_Points();
      // In pixels, XA is 200 high, AB comes back 120 (0.6 of it), BC returns 80 and D ends 170
      // below A, or 0.85 of XA.
      p->Xdate = date(b), p->Xprice = value(y + 200);
      p->Adate = date(b + 10), p->Aprice = value(y);
      p->Bdate = date(b + 20), p->Bprice = value(y + 120);
      p->Cdate = date(b + 30), p->Cprice = value(y + 40);
      p->Ddate = date(b + 45), p->Dprice = value(y + 170);
      t->Release();
      // Even places hold bullish patterns and odd ones bearish; the benchmarks below count on this
      // order. The pointers are borrowed from the container.
      patterns.push_back(t);
    }
    pane->ctrl.Invalidate();
    pane->ctrl.PaintInto(kWidth, kHeight);
  }
  ~Pane() {
    // The control must leave the target table before it is destroyed, and the runtime outlives
    // both.
    rt.tab.RemoveTarget(&pane->ctrl);
    pane.reset();
  }
  std::unique_ptr<PricePane> pane;
  GraphFormHTools* htools = nullptr;
  std::vector<GraphHTool*> patterns;
};

void BM_FullRepaint100Patterns500Tools(benchmark::State& state) {
  Pane p;
  for (auto _ : state) {
    p.pane->ctrl.Invalidate();
    p.pane->ctrl.PaintInto(kWidth, kHeight);
  }
  // Summed after timing and reported beside it, so a run whose patterns fell out of view can be
  // told from a fast one.
  int drawn = 0;
  for (GraphHTool* t : p.patterns) drawn += t->IsVisibleTool();
  // The picture, to look at: VANTELO_BENCH_PNG names a folder.
  const char* dir = std::getenv("VANTELO_BENCH_PNG");
  if (plat::BackBuffer* frame = p.pane->ctrl.ComposedFrame(); dir && frame)
    frame->copyRect({0, 0, kWidth, kHeight}).writePng(std::string(dir) + "/htools.png");
  state.counters["patterns_drawn"] = drawn;
}
BENCHMARK(BM_FullRepaint100Patterns500Tools)->Unit(benchmark::kMillisecond);

// The same pane with 0 and 100 patterns: the patterns' share of the frame.
void BM_FullRepaintByPatterns(benchmark::State& state) {
  // Both runs carry the same 500 lines, so the difference between their times is what the 100
  // patterns cost.
  Pane p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    p.pane->ctrl.Invalidate();
    p.pane->ctrl.PaintInto(kWidth, kHeight);
  }
}
BENCHMARK(BM_FullRepaintByPatterns)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

// One move of a pattern's C: the point, its snap to the nearest level, and the pattern drawn
// again over the pixels kept under it.
void BM_PointDragWithSnap(benchmark::State& state) {
  Pane p;
  // The cast is unchecked and holds because place 0 is created as a bullish pattern; changing the
  // order of creation would break it.
  auto* t = static_cast<GraphHToolBullish*>(p.patterns[0]);
  ChartCtrl& c = p.pane->ctrl;
  GraphAxis* ax = p.pane->period;
  GraphAxis* ay = p.pane->form->SelectAxis(L"Price");
  const _Bullxabcd pts = t->Points();
  // Half a bar's pitch, rounded: a bar of 5 and a gap of 2 give 4. It shifts the point sideways
  // from the pixel the axis gives for C's date.
  const int half = static_cast<int>((p.pane->series->BarSize() + p.pane->series->BarGap() + 1) / 2);
  const CPoint at(ax->World2devX(pts.Cdate, 0) + half, ay->World2devY(pts.Cprice, 0));
  // The hit test has to find C before editing is switched on; on a miss the run ends with an error
  // and nothing is timed.
  if (!t->EditHitTest(0, at)) {
    state.SkipWithError("C was not hit");
    return;
  }
  // Focus, edit mode and the saved pixels are set up in this order before the first move, and
  // focus and edit mode are undone in reverse after the loop.
  t->FocusEoD(1);
  t->DoItemEdit(1);
  plat::Graphics gr(*c.Screen());
  t->DoDraw_Save(c.Screen(), gr, nullptr);
  int i = 0;
  for (auto _ : state) {
    // The pointer moves only vertically, from 15 pixels above C to 14 below, then jumps back up,
    // so the price to be snapped changes with each move.
    t->DoMouseMove(c.Screen(), &gr, CPoint(at.x, at.y + (i % 30) - 15));
    ++i;
  }
  t->DoItemEdit(0);
  t->FocusEoD(0);
}
BENCHMARK(BM_PointDragWithSnap)->Unit(benchmark::kMicrosecond);

void BM_RecalcDSetOneTool(benchmark::State& state) {
  Pane p;
  // Place 1 is a bearish pattern. The loop only recalculates it, with no painting in the measured
  // time.
  GraphHTool* t = p.patterns[1];
  for (auto _ : state) benchmark::DoNotOptimize(t->RecalcDSet());
}
BENCHMARK(BM_RecalcDSetOneTool)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
