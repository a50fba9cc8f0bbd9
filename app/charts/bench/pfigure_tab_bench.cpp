// The point-and-figure tab on 30 years of daily bars at 1920 x 1080: opening to the first painted
// frame (target under 100 ms), one scroll step (column, row, page, wheel notch) to the painted
// frame (under 16 ms) and a box-size mode switch (under 50 ms); and the whole-box arithmetic alone.
// Run under a display: scripts/xvfb-exec.sh build/release-bench/bin/app_charts_pfigure_bench
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <memory>
#include <thread>

#include "app/charts/bench/thirtyyears.h"
#include "app/charts/pfigurezoom.h"
#include "app/charts/tabpfigure.h"
#include "app/charts/wschartsdoc.h"
#include "charts/controls/panes/pfigurepane.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"

using namespace charts::pfigure;

namespace {

template <class F>
bool PumpUntil(F done) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + 5000;
  while (!done() && plat::tick_ms() < end) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    std::uint32_t sig = 0;
    PumpZypmsg(1, sig);
    if (done()) break;
    loop.DispatchTimeout(1);
  }
  return done();
}

class MainTarget : public ZypeerTarget {};

struct Bed : ThirtyYearStore {
  peertest::PlainHub hub{L"Host"};
  std::thread hubThread;
  MainTarget main;
  Bed() : ThirtyYearStore("pfigure-bench", false) {
    StartupZypmsg(64);
    hubThread = hub.SpawnHub();
    SetZypmsgUiThread(CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub));
    hub.RegisterTarget(&main, 1);
  }
  QevmsgField NewItem() {
    QevmsgField it = QevmsgField(*workspace).r_Desc().PushBack(L"Boxes");
    it.r_Attr().DeclareItem(L"$PFigure");
    it.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(SetPath()));
    it.r_Desc().PushBack(L"PFigure");
    return it;
  }
  ~Bed() {
    hub.RemoveTarget(&main);
    CloseZypmsgPump();
    hub.CloseHub();
    hubThread.join();
    CleanupZypmsg();
  }
};

struct Tab {
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;
  std::unique_ptr<CWSChartsDoc> doc = std::make_unique<CWSChartsDoc>();
  wxFrame* frame = nullptr;
  CTabViewChartPFigure* tab = nullptr;
  explicit Tab(QevmsgField item) {
    doc->OnOpenDocument(plat::wformat(L"7|%I64i", (long long)item.GetZypos()).c_str());
    frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1920, 1080));
    tab = new CTabViewChartPFigure;
    tab->Create(frame, doc.get());
    frame->Show();
    tab->SetSize(frame->GetClientSize());
    tab->OnInitialUpdate();
  }
  ~Tab() {
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  }
  std::uint64_t Count() const { return tab->PFigureChart() ? tab->PFigureChart()->CompositionCount() : 0; }
  void PaintedAfter(std::uint64_t before) {
    PumpUntil([&] { return Count() > before; });
  }
};

Bed* g_bed = nullptr;

void BM_OpenTabToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto t = std::make_unique<Tab>(g_bed->NewItem());
    t->PaintedAfter(0);
    if (!t->tab->PFigureChart()) state.SkipWithError("no point-and-figure pane");
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
}

// 0 column, 1 row, 2 page, 3 wheel notch; back and forth so the window stays inside the series.
template <int Kind>
void BM_ScrollStep(benchmark::State& state) {
  Tab t(g_bed->NewItem());
  t.PaintedAfter(0);
  for (int i = 0; i < 3; ++i) t.tab->PreTranslateKey(WXK_PAGEDOWN);
  for (int i = 0; i < 10; ++i) t.tab->PreTranslateKey(WXK_UP);
  t.tab->RecalcLayout(0, 1);
  int flip = 0;
  for (auto _ : state) {
    const std::uint64_t before = t.Count();
    const bool odd = (++flip & 1) != 0;
    if (Kind == 0) t.tab->PreTranslateKey(odd ? WXK_RIGHT : WXK_LEFT);
    if (Kind == 1) t.tab->PreTranslateKey(odd ? WXK_UP : WXK_DOWN);
    if (Kind == 2) t.tab->PreTranslateKey(odd ? WXK_PAGEDOWN : WXK_PAGEUP);
    if (Kind == 3) t.tab->OnMouseWheel(odd ? 120 : -120);
    t.tab->RecalcLayout(0, 1);
    t.tab->Refresh();
    t.PaintedAfter(before);
  }
}

void BM_ModeSwitch(benchmark::State& state) {
  Tab t(g_bed->NewItem());
  t.PaintedAfter(0);
  int flip = 0;
  for (auto _ : state) {
    const std::uint64_t before = t.Count();
    t.tab->OnChartCommand((++flip & 1) ? kModePercent : kModeTraditional);
    t.tab->RecalcLayout(0, 1);
    t.PaintedAfter(before);
  }
}

void BM_ClampAndBars(benchmark::State& state) {
  Zoom z;
  SetDataLimits(z, 0, 2400, 20, 400);
  VisibleCounts(z, 1900, 900, 17);
  int flip = 0;
  for (auto _ : state) {
    HScroll(z, (++flip & 1) ? charts::zoom::HCode::PageRight : charts::zoom::HCode::PageLeft, 0, 0);
    benchmark::DoNotOptimize(ClampZoom(z));
    std::uint32_t bits = 0;
    benchmark::DoNotOptimize(HorzScrollBar(z, bits));
    benchmark::DoNotOptimize(VertScrollBar(z, 33001, 1100, 900));
  }
}

BENCHMARK(BM_OpenTabToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollStep<0>)->Name("BM_ScrollStep/column")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScrollStep<1>)->Name("BM_ScrollStep/row")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScrollStep<2>)->Name("BM_ScrollStep/page")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ScrollStep<3>)->Name("BM_ScrollStep/wheel")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ModeSwitch)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ClampAndBars);

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  if (!wxEntryStart(wxArgc, wxArgv)) return 1;
  wxTheApp->CallOnInit();
  {
    Bed bed;
    g_bed = &bed;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_bed = nullptr;
  }
  wxEntryCleanup();
  return 0;
}
