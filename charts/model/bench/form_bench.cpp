// Chart pane speed: a five-pane stack laid out and painted, hit tests in a crowded pane, and one
// replay step fanned out over the series of four panes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphform.h"
#include "charts/model/graphshades.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"

namespace {

// Every date in this bench counts from this day: the bars, the period axis range, the shades and
// the value limits of the tools.
constexpr double kDay0 = 45000;

// A series that answers hit tests with nothing and steps a cursor of its own over the bars.
class BenchSeries : public GraphPaneSeries {
 public:
  // A null set gives a series without a cursor, and its replay calls then answer 0. With a set,
  // each series holds a cursor of its own and must release it.
  BenchSeries(const wchar_t* tag, GraphOHLCvsDSet* set) : m_tag(tag), m_curs(set ? GraphOHLCvsCurs::Factory(set) : nullptr) {}
  ~BenchSeries() override {
    if (m_curs) m_curs->Release();
  }
  const std::wstring& GetTag() const override { return m_tag; }
  void Attach2Form(GraphForm*) override {}
  // Listed once on each axis it maps through, so value axes scale to its range.
  void SetMapAxisX(GraphAxis* a) override { Relist(m_x, a); }
  void SetMapAxisY(GraphAxis* a) override { Relist(m_y, a); }
  // The visible range is fixed at 12.5 to 117.25, so a value axis has something to scale. The data
  // limits further down answer kNoValue instead.
  double VPortYmin() override { return 12.5; }
  double VPortYmax() override { return 117.25; }
  GraphAxis* GetMapAxisX() override { return m_x; }
  GraphAxis* GetMapAxisY() override { return m_y; }
  double ValueXmin() override { return axis::kNoValue; }
  double ValueXmax() override { return axis::kNoValue; }
  double ValueYmin(int) override { return axis::kNoValue; }
  double ValueYmax(int) override { return axis::kNoValue; }
  void SetPUnits(EPUnits) override {}
  void AttachOHLCvsDSet(GraphOHLCvsDSet*) override {}
  int GetCount_() const override { return 1; }
  void DoDrawSplits(CDC*, plat::Graphics&, LOGPENcrx&, LOGFONTcrx&, DWORD) override {}
  void* SelectItem(const CPoint&, int) override { return nullptr; }
  double PYCB_Rewind(EPUnits u) override { return m_curs ? m_curs->PYCB_Rewind(u) : 0; }
  double PYCB_FastForward(EPUnits u) override { return m_curs ? m_curs->PYCB_FastForward(u) : 0; }
  double PYCB_SetCursorPos(double d, EPUnits u) override { return m_curs ? m_curs->PYCB_SetCursorPos(d, u) : 0; }
  // An answer of 0 means that no step was made; the replay benchmark takes the same answer from a
  // pane as its cue to rewind.
  int PYCB_Step(EPUnits u, int n) override { return m_curs ? m_curs->PYCB_Step(u, n) : 0; }
  void SetReplayCursor(int, double) override {}
  void SetLimitEA(double, double) override {}

 private:
  // Moves the series from one axis list to another. Mapping to the same axis again returns at
  // once, so the series is not listed twice. The old axis finds the entry by tag, and the held
  // pointer is updated before the new axis is called, so a GetMapAxis call made from there already
  // gives the new axis. A null axis only removes the listing.
  void Relist(GraphAxis*& held, GraphAxis* axis) {
    if (held == axis) return;
    if (held) held->RemoveDSeries(m_tag.c_str());
    held = axis;
    if (axis) axis->AttachDSeries(this);
  }
  std::wstring m_tag;
  GraphOHLCvsCurs* m_curs;
  GraphAxis* m_x = nullptr;
  GraphAxis* m_y = nullptr;
};

class BenchLabel : public GraphPaneLabel {
 public:
  // The box covers x from 0 to 80 and y from 0 to 14, which keeps it away from the hit-test point
  // (700, 200).
  BenchLabel() { m_rect = CRect(0, 0, 80, 14); }
  int GetOrder() const override { return 0; }
  GraphObject* GetOwnerDSeries() const override { return nullptr; }
  GraphObject* GetOwnerMarkup() const override { return nullptr; }
  void DropOwner(GraphObject*) override {}
};

class BenchTool : public GraphPaneDTool {
 public:
  // The index makes each tag distinct, such as TLine[7], while the tag of the owning set is the
  // same for all tools.
  explicit BenchTool(int i) : m_tag(L"TLine[" + std::to_wstring(i) + L"]") {}
  const std::wstring& GetTag() const override { return m_tag; }
  const std::wstring& GetDToolsTag() const override { return m_ctag; }
  void CreateGridProps(GraphObject* parent, QevmsgField& tree) override {
    QevmsgField own(tree);
    GraphObject::CreateGridProps(parent, own);
  }
  int IsMapped() override { return 1; }
  // Only x = -1 counts as a hit. The benchmark asks at x = 700, so no tool ends the search early.
  int EditHitTest(int, const CPoint& pt) override { return pt.x == -1; }
  int ContextHitTest(int, const CPoint& pt, int) override { return pt.x == -1; }
  void DoDraw_Save(CDC*, plat::Graphics&, const RECT*) override {}
  void Attach2Form(GraphForm*) override {}
  GraphAxis* GetMapAxisX() override { return nullptr; }
  GraphAxis* GetMapAxisY() override { return nullptr; }
  double ValueXmin() override { return kDay0; }
  double ValueXmax() override { return kDay0 + 10; }
  double ValueYmin(int) override { return 1; }
  double ValueYmax(int) override { return 2; }

 private:
  std::wstring m_tag;
  std::wstring m_ctag = L"DTools";
};

// Appends n daily records on consecutive calendar days, weekends included, in rising date order.
// The caller owns the returned reference and must release it.
GraphOHLCvsDSet* MakeBars(int n) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"DSet");
  for (int i = 0; i < n; ++i) set->AppendOHLCvsDSet(kDay0 + i, L'D', 10, 11, 9, 10 + (i % 7), 1000, 0, 0);
  return set;
}

// Five panes of 1920 x 216 with a period axis, a scaled value axis, backgrounds and 100 shades
// each.
struct Stack {
  explicit Stack(int shadesPerPane = 100) {
    for (int i = 0; i < 5; ++i) {
      auto* f = new GraphForm(L"Pane", CRect(0, i * 216, 1920, (i + 1) * 216));
      // The axis spans 730 days. With the default 100 shades the last one runs from day 693 to day
      // 696, so all of them lie in the visible range.
      f->AttachAxis(L"Period", GS_BOTTOM, 0)->SetScale(0, kDay0, kDay0 + 730);
      f->AttachAxis(L"Value", GS_LEFT, 0);
      // A series gives the value axis a range to scale and label; it draws nothing.
      auto* series = new BenchSeries(L"S", nullptr);
      f->AttachDSeries(series, L"Period", L"Value");
      // Drops the creating reference once the series is attached; the shades below are handled the
      // same way. The stack itself keeps only the pane pointers.
      series->Release();
      auto* shades = new GraphFormShades(L"Private", false);
      for (int s = 0; s < shadesPerPane; ++s)
        shades->AppendItem(1, L"S", kDay0 + 7 * s, kDay0 + 7 * s + 3, 0, 0, RGB(230, 230, 200), 1);
      f->AttachShades(shades, L"Period", L"Value");
      shades->Release();
      panes.push_back(f);
    }
  }
  // Each pane lets go of what is attached to it before the stack gives up its own reference.
  ~Stack() {
    for (GraphForm* f : panes) {
      f->DetachAll();
      f->Release();
    }
  }
  // Passes until nothing changes, as the chart control and the stack owner run them.
  int Layout() {
    // Answers the number of the pass that changed nothing, so the count includes that confirming
    // pass: a stack that settles at once gives 1. An answer of 7 means that the sixth pass still
    // changed something.
    for (int pass = 1; pass <= 6; ++pass) {
      int changed = 0;
      std::vector<SFormGeometry> calc;
      for (GraphForm* f : panes) {
        changed |= f->RecalcLayout(0, 1);
        // The geometry is copied for every pane before any merging, because the merged result
        // depends on the whole stack and not on the panes visited so far.
        calc.push_back(*f->GetCalcGeometry());
      }
      const SFormGeometry merged = FormGeometry_MergeStack(calc);
      // The |= form calls SynchroniseStack on each pane even when an earlier one has already
      // reported a change; a short-circuiting || would leave the later panes unsynchronised in
      // this pass.
      for (GraphForm* f : panes) changed |= f->SynchroniseStack(merged);
      if (!changed) return pass;
    }
    return 7;
  }
  // The order of the loops matters: each pane is finished before the next, and within a pane the
  // background goes first because later layers are drawn over earlier ones.
  void Paint(CDC* dc, plat::Graphics& gr) {
    for (GraphForm* f : panes) {
      f->DoDraw_Bckground(dc, gr);
      f->DoDraw_Shades(dc, gr);
      f->DoDraw_Form(dc, gr);
      f->DoDraw_Series(dc, gr);
      f->DoDraw_DTools(dc, gr);
      f->DoDraw_HTools(dc, gr);
      f->DoDraw_Markups(dc, gr);
      f->DoDraw_DCurves(dc, gr);
      f->DoDraw_Focus(dc, gr);
    }
  }
  std::vector<GraphForm*> panes;
};

// The flip alternates between two sizes, 1880 x 208 and 1920 x 216 per pane. The first iteration
// uses the smaller one, which differs from the size at construction, so no iteration repeats the
// rectangle already set. The counter shows the passes of the last iteration.
void BM_StackLayoutAfterResize(benchmark::State& state) {
  Stack stack;
  stack.Layout();
  int passes = 0, flip = 0;
  for (auto _ : state) {
    // A new height for every pane: everything is placed and scaled again.
    flip ^= 1;
    for (std::size_t i = 0; i < stack.panes.size(); ++i)
      stack.panes[i]->SetObjectRect(CRect(0, int(i) * 216, 1920 - flip * 40, int(i + 1) * 216 - flip * 8));
    passes = stack.Layout();
  }
  state.counters["passes"] = passes;
}
BENCHMARK(BM_StackLayoutAfterResize)->Unit(benchmark::kMillisecond);

// Each iteration lays out a newly built stack. Building and destroying it happen while the clock
// is paused, so only Layout is timed.
void BM_StackFirstLayout(benchmark::State& state) {
  int passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto stack = std::make_unique<Stack>();
    state.ResumeTiming();
    passes = stack->Layout();
    state.PauseTiming();
    stack.reset();
    state.ResumeTiming();
  }
  state.counters["passes"] = passes;
}
BENCHMARK(BM_StackFirstLayout)->Unit(benchmark::kMillisecond);

void BM_StackPaintWithoutSeries(benchmark::State& state) {
  Stack stack;
  // The layout settles before the loop, so the timing holds painting and the canvas flush alone.
  stack.Layout();
  plat::ImageCanvas canvas(1920, 1080);
  plat::Graphics gr(canvas);
  gr.setSmoothingMode(4);
  for (auto _ : state) {
    stack.Paint(&canvas, gr);
    canvas.flush();
  }
}
BENCHMARK(BM_StackPaintWithoutSeries)->Unit(benchmark::kMillisecond);

// Fills one pane with 20 series, 20 labels and 500 drawing tools, then asks every kind of hit test
// about one point. The shade set is attached without items, and no markups, harmonic tools or
// curves are added, so those tests measure little more than the call.
void BM_HitTestCrowdedPane(benchmark::State& state) {
  auto* form = new GraphForm(L"Pane", CRect(0, 0, 1920, 400));
  form->AttachAxis(L"Period", GS_BOTTOM, 0);
  form->AttachAxis(L"Value", GS_LEFT, 0);
  for (int i = 0; i < 20; ++i) {
    auto* s = new BenchSeries((L"S" + std::to_wstring(i)).c_str(), nullptr);
    form->AttachDSeries(s, L"Period", L"Value");
    s->Release();
    auto* l = new BenchLabel();
    form->AttachLabel(l);
    l->Release();
  }
  QevmsgField chart(L"Chart");
  auto* tools = new GraphFormDTools(L"DTools");
  tools->CreateGridProps(nullptr, chart);
  form->AttachDTools(tools, L"", L"");
  for (int i = 0; i < 500; ++i) {
    auto* t = new BenchTool(i);
    tools->AttachItem(t);
    t->Release();
  }
  // The local reference is kept until here because the loop above still adds tools through this
  // pointer.
  tools->Release();
  auto* shades = new GraphFormShades(L"Private", false);
  form->AttachShades(shades, L"Period", L"Value");
  shades->Release();
  const CPoint pt(700, 200);  // over nothing: every test walks its whole list
  for (auto _ : state) {
    benchmark::DoNotOptimize(form->SelectAxis(pt, 0));
    benchmark::DoNotOptimize(form->SelectLabel(pt));
    benchmark::DoNotOptimize(form->SelectDSeries(pt, 0));
    benchmark::DoNotOptimize(form->SelectMarkup(pt, 0));
    benchmark::DoNotOptimize(form->SelectShades(pt));
    benchmark::DoNotOptimize(form->SelectDTools(0, pt, 1));
    benchmark::DoNotOptimize(form->SelectHTools(0, pt, 1));
    benchmark::DoNotOptimize(form->SelectDCurves(0, pt, 1));
  }
  form->DetachAll();
  form->Release();
}
BENCHMARK(BM_HitTestCrowdedPane)->Unit(benchmark::kMicrosecond);

// Four panes with ten series each share one set of 10,000 bars, but each series has its own
// cursor, so one iteration steps 40 series cursors.
void BM_ReplayStepFourPanes(benchmark::State& state) {
  GraphOHLCvsDSet* set = MakeBars(10000);
  std::vector<GraphForm*> panes;
  for (int p = 0; p < 4; ++p) {
    auto* f = new GraphForm(L"Pane", CRect(0, p * 200, 1920, (p + 1) * 200));
    f->LatchOHLCvsDSet(set);
    for (int i = 0; i < 10; ++i) {
      auto* s = new BenchSeries(L"S", set);
      f->AttachDSeries(s, L"", L"");
      s->Release();
    }
    f->PYCB_Rewind(PU_DAILY);
    panes.push_back(f);
  }
  // A pane that can step no further is rewound in place of that step, so the loop can run for any
  // number of iterations on the same bars.
  for (auto _ : state) {
    for (GraphForm* f : panes)
      if (!f->PYCB_Step(PU_DAILY, 1)) f->PYCB_Rewind(PU_DAILY);
  }
  for (GraphForm* f : panes) {
    f->DetachAll();
    f->Release();
  }
  // The set is released last, after the panes have let go of the series whose cursors read it.
  set->Release();
}
BENCHMARK(BM_ReplayStepFourPanes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
