// The import dialogs on a display: a 1,000,000-line file parsed through the single import's view
// beside the model's own parse of it, one scrolled frame of that list, and the bulk dialog opened
// on a market of 3,000 sets up to its first paint. Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include "app/datastore/generator.h"
#include "app/datastore/qvstore.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/importui/importdlgs.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// Runs a private event loop until done() holds, and returns without it once 5000 has passed on
// plat::tick_ms. Benchmarks need this because main() never starts the application's own loop.
void Pump(const std::function<bool()>& done) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + 5000;
  while (!done() && plat::tick_ms() < end) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    // Waits up to one millisecond for an event instead of spinning; done() is asked again first so
    // that a condition just met adds no wait to a timed section.
    if (!done()) loop.DispatchTimeout(1);
  }
}

// One code's million days, as the period import reads them.
const std::string& MillionLines() {
  // The first call writes the file and later calls in the process return the same path.
  static const std::string path = [] {
    const fs::path p = fs::temp_directory_path() / "vantelo_bench_import_1m.txt";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    // The fixed seed gives the same prices from run to run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 1000000; ++i) {
      // Close lies within 3% of open: an open of 50 gives a close from 48.5 to 51.5. High and low
      // are then set 1% outside the pair, so low <= open, close <= high holds on each line.
      const double open = 10 + 90 * u(rng), close = open * (0.97 + 0.06 * u(rng));
      const double high = std::max(open, close) * 1.01, low = std::min(open, close) * 0.99;
      std::fprintf(f, "C001,%02d%02d%02d,%.3f,%.3f,%.3f,%.3f,%d\n", (i / 336) % 100, 1 + (i / 28) % 12, 1 + i % 28,
                   open, high, low, close, 1000 + i % 100000);
    }
    std::fclose(f);
    return p.string();
  }();
  return path;
}

struct PeriodSet {
  ZypmsgMgr store{L"Store"};
  // Declared in store, so store has to stay the earlier member.
  QevmsgField set{store.DeclareItem(L"C001")};
  QevmsgField folder{L"Parsers"};
  PeriodSet() { ParsingDefs4OHLCvPeriod(folder, 1); }
  void Seat(QVStoreParseOHLCvDSetModel& m) {
    m.SubClass_AsOHLCvWebUpdate(QevmsgField(), set, QevmsgField(folder.SelectObject(L"OHLCvPeriod")), L"Metastock-TXT",
                                plat::from_utf8(MillionLines()));
  }
};

// Paints what is invalid now, the list's own windows (rows, header) included.
void PaintNow(wxWindow& w) {
  // Update() paints at once rather than from a later event, which keeps the painting inside the
  // timed section.
  w.Update();
  for (wxWindow* c : w.GetChildren()) PaintNow(*c);
}

// Sends the button event straight to the control's handler; it rises to the dialog, where the view
// binds by id. ProcessEvent is synchronous, so a parse has finished when this returns.
void Click(wxWindow& top, int id) {
  wxWindow* w = top.FindWindow(id);
  wxCommandEvent e(wxEVT_BUTTON, w->GetId());
  e.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(e);
}

void BM_ModelParse1M(benchmark::State& state) {
  PeriodSet s;
  for (auto _ : state) {
    QVStoreParseOHLCvDSetModel m(&s.store);
    s.Seat(m);
    // With no view to do it, the model is initialised by hand before the parse.
    m.OnInitDialog();
    m.OnBnClickedParse();
    if (m.ParsedRows() != 1000000) state.SkipWithError("rows lost");
  }
}
BENCHMARK(BM_ModelParse1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Parse pressed in the shown dialog, up to the list painted.
void BM_ViewParse1M(benchmark::State& state) {
  PeriodSet s;
  for (auto _ : state) {
    state.PauseTiming();
    QVStoreParseOHLCvDSetModel m(&s.store);
    s.Seat(m);
    auto view = importdlg::MakeView(nullptr, m);
    view->Show();
    Pump([&] { return view->IsShownOnScreen(); });
    auto* list = dynamic_cast<wxListCtrl*>(view->FindWindow(importdlg::kList));
    // Events left over from showing the dialog are worked off before the clock starts again.
    Pump([] { return !wxTheApp->HasPendingEvents(); });
    state.ResumeTiming();
    Click(*view, importdlg::kParse);
    PaintNow(*list);
    state.PauseTiming();
    if (list->GetItemCount() != 1000000) state.SkipWithError("rows not shown");
    // The view refers to the model, so it goes first, and with the clock stopped.
    view.reset();
    Pump([] { return !wxTheApp->HasPendingEvents(); });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ViewParse1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One page scrolled in the list of a million rows and painted.
void BM_ScrollFrame1M(benchmark::State& state) {
  PeriodSet s;
  QVStoreParseOHLCvDSetModel m(&s.store);
  s.Seat(m);
  auto view = importdlg::MakeView(nullptr, m);
  view->Show();
  Pump([&] { return view->IsShownOnScreen(); });
  Click(*view, importdlg::kParse);
  auto* list = dynamic_cast<wxListCtrl*>(view->FindWindow(importdlg::kList));
  Pump([] { return !wxTheApp->HasPendingEvents(); });
  long top = 0;
  // At least one row, so the step below is never zero.
  const long page = std::max(1, list->GetCountPerPage());
  for (auto _ : state) {
    // Jumps 37 pages so that the target is not already in view, and wraps early enough for a full
    // page. With 20 rows a page the step is 740, and 999,740 is followed by 1,000,480 % 999,980 =
    // 500.
    top = (top + 37 * page) % (1000000 - page);
    list->EnsureVisible(top);
    PaintNow(*list);
  }
  view.reset();
  Pump([] { return !wxTheApp->HasPendingEvents(); });
}
BENCHMARK(BM_ScrollFrame1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bulk dialog on a market of 3,000 sets, from its construction to its first paint.
void BM_OpenBulkDialog3000(benchmark::State& state) {
  // The process id keeps two runs at once from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("vantelo_bench_bulk_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::unique_ptr<ZypmsgMgr> ws(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
  CTavrinApp::m_workspace.store = ws.get();
  ScriptedAsker asker;
  {
    QVStoreCore pane(asker, CTavrinApp::m_workspace);
    pane.NewQVStoreMgr(dir / "G.Kelmqvs");
    qvs::GeneratorOptions o;
    o.countries = 1;
    o.marketsPerCountry = 1;
    o.folderDepth = 3;
    o.sets = 3000;
    o.years = 0;
    o.months = 1;
    o.otherSets = false;
    const qvs::GeneratedStore made = qvs::GenerateQVStore(pane, o);
    // Climbs from the first generated set to the nearest ancestor marked $Market, which is where
    // the bulk model starts.
    QevmsgField market(pane.Store()->Zypos2Object(made.sets[0]));
    while (market.IsField() && !market.r_Attr().Exists(L"$Market")) market.Seat(market.GetParent());
    for (auto _ : state) {
      CZURezavParseBulkOHLCvModel m(market);
      m.Serialise();
      m.Prepare(pane.Store(), L"/tmp/eod.txt", L"StockEasy-TXT");
      auto view = importdlg::MakeView(nullptr, m);
      bool painted = false;
      // The handler holds a reference to painted, so the view is reset below before painted goes
      // out of scope. Skip() lets the normal painting continue.
      view->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        painted = true;
        e.Skip();
      });
      view->Show();
      Pump([&] { return painted; });
      state.PauseTiming();
      view.reset();
      Pump([] { return !wxTheApp->HasPendingEvents(); });
      state.ResumeTiming();
    }
  }
  CTavrinApp::m_workspace.attachments.Clear();
  // The global workspace holds a bare pointer, so it is cleared before ws destroys the store.
  CTavrinApp::m_workspace.store = nullptr;
  ws.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenBulkDialog3000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The instance has to be set before wxEntryStart, which otherwise creates its own application
  // object.
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) return 2;  // needs a display: run under xvfb-run
  wxTheApp->CallOnInit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
