// What a price-chart tab takes in, timed on 30 years of daily bars at 1920 x 1080: a data set
// dropped on the tab through its drop target to the painted frame of every pane (target under
// 100 ms); the shade copies of three sets of 1,000 shades (under 10 ms); and the advisor's reruns
// per data change, counted with a runner that does nothing (at most one).
// Run under a display: scripts/xvfb-exec.sh build/bench/bin/app_charts_intake_bench
#include <fstream>

#include "app/charts/bench/tabbench.h"
#include "app/charts/stackdroptarget.h"
#include "app/charts/stackintake.h"
#include "app/charts/tabohlcvs.h"
#include "charts/model/ohlcvsdset.h"

using tabbench::PumpUntil;

namespace {

// A runner that only counts.
class CountingServices : public charts::StackServices {
 public:
  int PythonInstalled() override { return 1; }
  bool Elevated() override { return false; }
  int RunAdvisor(CStackView&, GraphCStack&, const std::string&) override {
    ++runs;
    return 1;
  }
  long runs = 0;
};

// Two 30-year data sets and a shade set of 1,000 shades, with a workspace, a hub and a pump.
struct Bed : tabbench::StoreBed {
  CountingServices services;
  std::wstring shadePath;

  Bed() : StoreBed("intake-bench", false, 2, true) {
    for (std::uint64_t pos : gen.others) {
      QevmsgField n(pane->Store()->Zypos2Object(pos));
      if (!n.r_Attr().Exists(L"$ShadeSet")) continue;
      n.r_Desc().Truncate();
      for (int i = 0; i < 1000; ++i) {
        QevmsgField s = n.r_Desc().PushBack(plat::wformat(L"Shade%i", i).c_str(), QevmsgData(std::int32_t(19950101 + i)));
        s.r_Attr().DeclareItem(L"Begin", QevmsgData(std::int32_t(19950101 + i)));
        s.r_Attr().DeclareItem(L"End", QevmsgData(std::int32_t(19950201 + i)));
        s.r_Attr().DeclareItem(L"Colour", QevmsgData(std::uint32_t(0x80FF80)));
      }
      shadePath = Qevmsg_GetPath(n);
      break;
    }
    std::ofstream(dir / "advisor.pya") << "pass\n";
    charts::SetStackServices(&services);
  }
  ~Bed() { charts::SetStackServices(nullptr); }
  QevmsgField NewItem(bool templ) {
    QevmsgField it = QevmsgField(*workspace).r_Desc().PushBack(L"Chart");
    it.r_Attr().DeclareItem(L"$Charts");
    if (templ) it.r_Attr().DeclareItem(L"$Template");
    it.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(SetPath(0)));
    it.r_Attr().DeclareItem(L"Pivot-Day");
    for (const wchar_t* p : {L"OHLCv", L"MACD"}) it.r_Desc().PushBack(p).SetData(QevmsgData(p, hvx::kWText2));
    return it;
  }
};

Bed* g_bed = nullptr;

using Tab = tabbench::Tab<CTabViewChartOHLCvs>;

// A data set dropped on a template chart, as the explorer's drag makes it, to the painted frame.
void BM_DropDataSetToPaintedFrame(benchmark::State& state) {
  Tab t(g_bed->NewItem(true));
  t.PaintedAfter({}, true);
  const std::string bytes[2] = {dragitem::Encode(g_bed->SetPath(0)), dragitem::Encode(g_bed->SetPath(1))};
  int flip = 0;
  for (auto _ : state) {
    const auto before = t.Counts();
    const std::wstring want = (++flip & 1) ? L"S1" : L"S0";
    if (t.tab->DropTarget()->DeliverForTest(charts::kDragOHLCvs, bytes[flip & 1], 400, 400) != DROPEFFECT_COPY)
      state.SkipWithError("the drop was refused");
    const bool painted = t.PaintedAfter(before, true) && PumpUntil([&] {
      GraphOHLCvsDSet* set = t.tab->Stack().GetOHLCvsDSet();
      return set && set->GetOHLCvsDSetname() == want;
    });
    if (!painted) state.SkipWithError("no painted frame of the dropped set");
  }
}

// Three held sets of 1,000 shades copied again from their store.
void BM_RecalcShadesy(benchmark::State& state) {
  QevmsgField item = g_bed->NewItem(false);
  Tab t(item);
  QevmsgField shadesy = item.r_Desc().DeclareItem(L"Shadesy");
  for (int i = 0; i < 3; ++i) {
    QevmsgField e = shadesy.r_Desc().PushBack(plat::wformat(L"Set%i", i).c_str(), QevmsgData(g_bed->shadePath));
    e.r_Attr().DeclareItem(L"$Shadeset");
  }
  for (auto _ : state) t.tab->Recalc_Shadesy(item);
  if (shadesy.r_Desc().GetAt(2).r_Desc().GetCount() != 1000) state.SkipWithError("the shades were not copied");
}

// Data changes with an advisor loaded: each a new bar, the series' notices and the tab's paint;
// the advisor runs once per change, never for what its own run recalculated.
void BM_AdvisorRerunsPerDataChange(benchmark::State& state) {
  QevmsgField item = g_bed->NewItem(false);
  item.r_Attr().DeclareItem(L"EA1", QevmsgData((g_bed->dir / "advisor.pya").wstring()));
  Tab t(item);
  t.PaintedAfter({}, true);
  t.tab->OnChartCommand(charts::kCmdAdvisorRun);
  PumpUntil([] { return false; }, 200);
  long changes = 0;
  const long first = g_bed->services.runs;
  for (auto _ : state) {
    GraphOHLCvsDSet* set = t.tab->Stack().GetOHLCvsDSet();
    const OHLCvsDSet* last = set->GetOHLCvsDataset()->GetTail();
    set->AppendOHLCvsDSet(last->date + 1, L'D', last->close, last->close + 1, last->close - 1, last->close, 1000, 0, 0);
    ++changes;
    const long before = g_bed->services.runs;
    for (int i = 0; i < 3; ++i) PostZypmsgSink(t.tab->StackSink(), charts::kSnkDataChanged, nullptr, 1, 0);
    t.tab->Refresh();
    PumpUntil([&] { return g_bed->services.runs > before; }, 2000);
    PumpUntil([] { return false; }, 100);  // anything a run would set off itself
  }
  state.counters["reruns_per_change"] = double(g_bed->services.runs - first) / double(changes ? changes : 1);
}

BENCHMARK(BM_DropDataSetToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RecalcShadesy)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AdvisorRerunsPerDataChange)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return tabbench::Main(argc, argv, g_bed); }
