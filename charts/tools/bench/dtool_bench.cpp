// A 1920 x 1080 price pane over 10,000 daily bars carrying 500 drawing tools (lines, filled
// channels and wedges): a full repaint, one drag move of a tool, placing a new line up to its
// first drawn move, and picking one tool under the mouse.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphcontainers.h"
#include "charts/tools/graphdtoollines.h"
#include "charts/testing/stackruntime.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kBars = 10000, kShown = 250, kTools = 500;

struct Pane {
  StackRuntime rt;  // first in, last out
  explicit Pane(int tools = kTools) {
    pane = std::make_unique<PricePane>(kWidth, kHeight, kBars, kShown);
    // Under the tab, so that the pane's notices have a sink to go to.
    pane->ctrl.SetScanning(1);
    rt.tab.RegisterTarget(&pane->ctrl, 2);
    pane->ctrl.Create(L"Bench", L"Price", 0, RECT{0, 0, kWidth, kHeight}, nullptr, 1, nullptr);
    dtools = new GraphFormDTools(L"DTools");
    dtools->CreateGridProps(&pane->ctrl, pane->chart);
    pane->form->AttachDTools(dtools, L"Period", L"Price");
    dtools->Release();
    pane->ctrl.PaintInto(kWidth, kHeight);
    GraphAxis* price = pane->form->SelectAxis(L"Price");
    const CRect g = pane->form->GetClientRectGraphIS();
    const auto& items = pane->series->GetGraphDSet();
    std::uint32_t seed = 7;
    auto rnd = [&](int n) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    auto date = [&](int offset) { return items[kBars - kShown + offset]->date; };
    auto value = [&](int y) { return price->Device2worldY(y); };
    for (int i = 0; i < tools; ++i) {
      const int b1 = rnd(kShown - 40), b2 = b1 + 10 + rnd(30);
      const int y1 = g.top + 20 + rnd(g.Height() - 80), y2 = g.top + 20 + rnd(g.Height() - 80);
      const std::wstring tag = L"T" + std::to_wstring(i);
      GraphDTool* t = nullptr;
      if (i % 3 == 0) {
        auto* l = new GraphDToolLine(L"DTools", tag.c_str());
        DToolViewLine v = l->View();
        v.X1 = date(b1), v.X2 = date(b2), v.Y1 = value(y1), v.Y2 = value(y2), v.version = dtool::kViewVersion;
        *l->r_View() = v;
        t = l;
      } else {
        GraphDToolTwinLines* c = i % 3 == 1 ? static_cast<GraphDToolTwinLines*>(new GraphDToolChannel(L"DTools", tag.c_str()))
                                            : static_cast<GraphDToolTwinLines*>(new GraphDToolWedge(L"DTools", tag.c_str()));
        DToolViewChannel v = c->View();
        v.XA1 = v.XB1 = date(b1), v.XA2 = v.XB2 = date(b2);
        v.YA1 = value(y1), v.YA2 = value(y2), v.YB1 = value(y1 + 40), v.YB2 = value(y2 + 40);
        *c->r_View() = v;
        t = c;
      }
      t->SetMapAxisX(L"Period");
      t->SetMapAxisY(L"Price");
      t->SetDSeries(L"OHLCv");
      t->Attach2Form(pane->form);
      dtools->AttachItem(t);
      t->UpdateGridProp(L"TagState", QevmsgData(t->TagState() | dtool::kStatePlaced));
      if (auto* c = dynamic_cast<GraphDToolTwinLines*>(t)) {
        LOGBRUSHcrx fill = c->FillBrush();
        fill.enabled = 1;
        QevmsgField brush(L"BrushFill", QevmsgData(&fill, sizeof fill, hvx::kRecord));
        brush.r_Attr().DeclareItem(i % 3 == 1 ? L"$DToolChannel" : L"$DToolWedge");
        c->UpdateGridProps(brush, 0);
      }
      t->Release();
      all.push_back(t);
    }
    pane->ctrl.Invalidate();
    pane->ctrl.PaintInto(kWidth, kHeight);
  }
  ~Pane() {
    rt.tab.RemoveTarget(&pane->ctrl);
    pane.reset();
  }
  std::unique_ptr<PricePane> pane;
  GraphFormDTools* dtools = nullptr;
  std::vector<GraphDTool*> all;
};

void BM_FullRepaint500Tools(benchmark::State& state) {
  Pane p;
  for (auto _ : state) {
    p.pane->ctrl.Invalidate();
    p.pane->ctrl.PaintInto(kWidth, kHeight);
  }
  // The picture, to look at: VANTELO_BENCH_PNG names a folder.
  const char* dir = std::getenv("VANTELO_BENCH_PNG");
  if (plat::BackBuffer* frame = p.pane->ctrl.ComposedFrame(); dir && frame)
    frame->copyRect({0, 0, kWidth, kHeight}).writePng(std::string(dir) + "/tools-lines.png");
}
BENCHMARK(BM_FullRepaint500Tools)->Unit(benchmark::kMillisecond);

// Full repaints with 0, 250 and 500 tools: the tools' share grows linearly.
void BM_FullRepaintByTools(benchmark::State& state) {
  Pane p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    p.pane->ctrl.Invalidate();
    p.pane->ctrl.PaintInto(kWidth, kHeight);
  }
}
BENCHMARK(BM_FullRepaintByTools)->Arg(0)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

// One move of a dragged line end: no composition of the pane.
void BM_DragMove(benchmark::State& state) {
  Pane p;
  ChartCtrl& c = p.pane->ctrl;
  auto* line = static_cast<GraphDToolLine*>(p.all[0]);
  GraphAxis* ax = p.pane->period;
  GraphAxis* ay = p.pane->form->SelectAxis(L"Price");
  const DToolViewLine v = line->View();
  const CPoint e2(ax->Axis2devX(v.X2, 0), ay->Axis2devY(v.Y2, 0));
  c.OnLButtonDownAt(0x4, e2);
  if (c.dtoolDrawn != line) {
    state.SkipWithError("the line was not picked");
    return;
  }
  c.OnMouseMoveAt(0, e2);        // the first move focuses it and composes once
  c.PaintInto(kWidth, kHeight);  // keeping the pixels under it
  const std::uint64_t composed = c.CompositionCount();
  int i = 0;
  for (auto _ : state) {
    c.OnMouseMoveAt(0, CPoint(e2.x + (i % 40), e2.y + (i % 25)));
    ++i;
  }
  if (c.CompositionCount() != composed) state.SkipWithError("a drag move composed the pane");
  c.OnLButtonUpAt(0, e2);
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMicrosecond);

// From the line command to the first drawn move of the new line.
void BM_PlaceToFirstMove(benchmark::State& state) {
  Pane p;
  ChartCtrl& c = p.pane->ctrl;
  const CRect g = p.pane->form->GetClientRectGraphIS();
  const CPoint m((g.left + g.right) / 2, (g.top + g.bottom) / 2);
  for (auto _ : state) {
    c.DToolItemEoD(1);
    c.OnMouseMoveAt(0, m);
    c.PaintInto(kWidth, kHeight);
    state.PauseTiming();
    c.DToolItemEoD(0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlaceToFirstMove)->Unit(benchmark::kMillisecond);

// The tool under the mouse among 500.
void BM_PickOneOf500(benchmark::State& state) {
  Pane p;
  auto* last = static_cast<GraphDToolTwinLines*>(p.all[kTools - 1]);
  GraphAxis* ax = p.pane->period;
  GraphAxis* ay = p.pane->form->SelectAxis(L"Price");
  const DToolViewChannel v = last->View();
  const CPoint on((ax->World2devX(v.XB1, 0) + ax->World2devX(v.XB2, 0)) / 2,
                  (ay->World2devY(v.YB1, 0) + ay->World2devY(v.YB2, 0)) / 2);
  const CPoint off(2, 2);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.dtools->SelectItem(0, (i++ & 1) ? on : off, 2));
  }
  if (!p.dtools->SelectItem(0, on, 2)) state.SkipWithError("no tool under the point");
}
BENCHMARK(BM_PickOneOf500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
