// Time to build the dialogs from their tables, and the market dialog with a parser folder of 200
// templates from construction to its first paint. Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "dialogs/config/marketdlg.h"
#include "dialogs/config/rootdlgs.h"
#include "dialogs/config/storedlgs.h"
#include "dialogs/frame/dlgview.h"
#include "dialogs/split/splitframe.h"
#include "platform/sync.h"

namespace {

void Pump(const std::function<bool()>& done) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + 5000;
  while (!done() && plat::tick_ms() < end) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    if (!done()) loop.DispatchTimeout(1);
  }
}

struct MarketTree {
  QevmsgField root{L"Store"};
  QevmsgField market;
  MarketTree() {
    QevmsgField country(root.DeclareItem(L"Australia"));
    country.r_Attr().DeclareItem(L"$Country");
    market.Seat(country.DeclareItem(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
    QevmsgField folder(QevmsgField(country.r_Attr().DeclareItem(L"Parsers")).DeclareItem(L"OHLCvEoD"));
    for (int i = 0; i < 200; ++i) {
      QevmsgField entry(folder.DeclareItem((L"Template " + std::to_wstring(1000 - i)).c_str()));
      entry.r_Attr().DeclareItem(L"Parse", QevmsgData(L"<Code>,<YYYY><MM><DD>,<Open>,<High>,<Low>,<Close>,<Volume>"));
    }
  }
};

void BM_MarketDialogToFirstPaint(benchmark::State& state) {
  MarketTree tree;
  ScriptedAsker asker;
  for (auto _ : state) {
    QVStoreConfigMarketDlg dlg(tree.market);
    dlg.m_name = L"ASX";
    dlg.m_storeName = L"Shares";
    auto* view = new TavrinDlgView(nullptr, dlg, asker);
    bool painted = false;
    view->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
      painted = true;
      e.Skip();
    });
    view->Show();
    Pump([&] { return painted; });
    state.PauseTiming();
    // Deleted now, while its model lives: Destroy() would leave it for an idle time after the
    // model has gone, and its destructor detaches from the model.
    delete view;
    Pump([] { return !wxTheApp->HasPendingEvents(); });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MarketDialogToFirstPaint)->Unit(benchmark::kMillisecond);

template <class Make>
void BuildView(benchmark::State& state, Make make) {
  ScriptedAsker asker;
  for (auto _ : state) {
    auto dlg = make();
    auto* view = new TavrinDlgView(nullptr, *dlg, asker);
    state.PauseTiming();
    // Deleted now, while its model lives: Destroy() would leave it for an idle time after the
    // model has gone, and its destructor detaches from the model.
    delete view;
    Pump([] { return !wxTheApp->HasPendingEvents(); });
    state.ResumeTiming();
  }
}

void BM_BuildRootDialog(benchmark::State& state) {
  QevmsgField config(L"Config");
  BuildView(state, [&] { return std::make_unique<QVStoreConfigureDlg>(config); });
}
BENCHMARK(BM_BuildRootDialog)->Unit(benchmark::kMillisecond);

void BM_BuildCountryDialog(benchmark::State& state) {
  QevmsgField root(L"Store");
  QevmsgField country(root.DeclareItem(L"Australia"));
  BuildView(state, [&] { return std::make_unique<QVStoreConfigCountryDlg>(root, &country); });
}
BENCHMARK(BM_BuildCountryDialog)->Unit(benchmark::kMillisecond);

void BM_BuildPriceStoreDialog(benchmark::State& state) {
  QevmsgField config(L"Config");
  BuildView(state, [&] { return std::make_unique<CZURezavConfigDlg>(config); });
}
BENCHMARK(BM_BuildPriceStoreDialog)->Unit(benchmark::kMillisecond);

void BM_BuildMarketDialog(benchmark::State& state) {
  MarketTree tree;
  BuildView(state, [&] { return std::make_unique<QVStoreConfigMarketDlg>(tree.market); });
}
BENCHMARK(BM_BuildMarketDialog)->Unit(benchmark::kMillisecond);

void BM_BuildSplitDialog(benchmark::State& state) {
  QevmsgField set(L"BHP");
  QevmsgField day(set.DeclareItem(L"D05"));
  BuildView(state, [&] { return std::make_unique<QVStoreStockSplitFrame>(set, day); });
}
BENCHMARK(BM_BuildSplitDialog)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return 2;  // needs a display: run under xvfb-run
  wxTheApp->CallOnInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
