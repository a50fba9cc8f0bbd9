// The data-set list tab on 30 years of daily bars (paged out, as a stored set usually is): opening
// the tab to its filled and painted list (target under 150 ms), a refill with F5 to the painted
// list, and one cell edit through the end-of-edit message to the repainted row (under 5 ms).
// Run under a display: scripts/xvfb-exec.sh build/release-bench/bin/app_datastore_list_bench
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/docview.h>
#include <wx/evtloop.h>

#include "app/charts/bench/thirtyyears.h"
#include "app/datastore/zurezavview.h"
#include "app/shell/doctemplates.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/tabframes.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/testing/wxbenchmain.h"

namespace {

// Runs queued events without entering a main loop. The local loop is made the active one for the
// length of this call.
void Pump() {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  // Handling one event can queue others, so the two queues are emptied in three rounds. The fixed
  // number also makes the function return when events keep coming.
  for (int i = 0; i < 3; ++i) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
  }
}

// Paints what is invalid now, the list's own window included.
void PaintNow(wxWindow* w) {
  // Update repaints at once, within the measured time, instead of leaving the work to a later turn
  // of the event loop. Direct children are covered, deeper ones are not.
  w->Update();
  for (wxWindow* c : w->GetChildren()) c->Update();
}

struct Bed : ThirtyYearStore {
  struct Silent : Asker {
    AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::Cancel; }
  } silent;
  CMainFrame* frame = nullptr;
  wxDocManager docs;
  wxDocTemplate* templ = nullptr;
  Bed() : ThirtyYearStore("list-bench", true) {
    StartupZypmsg(64);
    RegisterZURezavTemplates();
    // Entry 0 is read from the table of templates, so the registration above has to come first.
    const CTavrinDocTemplate& t = TavrinDocTemplates()[0];
    templ = new wxDocTemplate(&docs, "List", "", "", "", wxString(t.document), wxString(t.view), t.docClass,
                              t.viewClass);
    InstallFramePanes();
    frame = new CMainFrame;
    frame->Create(silent);
    frame->SetSize(0, 0, 1600, 1000);
    frame->Show();
    Pump();
  }
  ~Bed() {
    // Documents are closed while their frame still exists. Destroying a frame is deferred by wx,
    // so Pump lets the deletion happen before the message runtime is cleaned up.
    docs.CloseDocuments(true);
    frame->Destroy();
    Pump();
    CleanupZypmsg();
  }
  // The document path is the store's address and the set's position as decimal numbers: address
  // 4096 and position 77 give "4096:77". It has meaning only in this process and while that store
  // is open.
  std::wstring Path() const {
    return plat::wformat(L"%lld:%lld", static_cast<long long>(reinterpret_cast<std::intptr_t>(pane->Store())),
                         static_cast<long long>(gen.sets[0]));
  }
  // The last entry of AllTabViews is taken as the tab just opened. The result is null when there
  // is no view or when that view is not a data-set list.
  CZURezavListBase* Open() {
    OpenDocTemplate(templ, Path(), &CTavrinApp::m_workspace);
    std::vector<ITabView*> v = AllTabViews();
    return v.empty() ? nullptr : dynamic_cast<CZURezavListBase*>(v.back());
  }
};

Bed* g_bed = nullptr;

void BM_OpenTabFilledAndPainted(benchmark::State& state) {
  for (auto _ : state) {
    // as stored: paged out
    state.PauseTiming();
    g_bed->pane->PageDatasetOut(g_bed->gen.sets[0], true);
    state.ResumeTiming();
    CZURezavListBase* view = g_bed->Open();
    if (!view || view->List()->GetItemCount() < 7000) state.SkipWithError("no list");
    g_bed->frame->GetTabs()->Layout();
    PaintNow(view->List());
    state.PauseTiming();
    // The tab is closed off the clock, so that the next pass opens a new one instead of finding
    // this one.
    g_bed->docs.CloseDocuments(true);
    Pump();
    state.ResumeTiming();
  }
}

void BM_RefillF5(benchmark::State& state) {
  CZURezavListBase* view = g_bed->Open();
  Pump();
  for (auto _ : state) {
    view->OnRefresh();
    PaintNow(view->List());
  }
  g_bed->docs.CloseDocuments(true);
  Pump();
}

void BM_CellEdit(benchmark::State& state) {
  CZURezavListBase* view = g_bed->Open();
  Pump();
  const int rows = view->List()->GetItemCount();
  int i = 0;
  for (auto _ : state) {
    const std::wstring text = std::to_wstring(10 + i % 50) + L".25";
    ZypNMLVDISPINFO info;
    // The stride scatters the edits over the list. With 7,500 rows the first three edits fall on
    // rows 0, 419 and 838.
    info.item.iItem = (i * 7919) % rows;
    info.item.iSubItem = 6;  // Close
    // The pointer refers to the buffer of text, which lives to the end of this pass and so
    // outlasts the handler call.
    info.item.pszText = text.c_str();
    view->List()->EnsureVisible(info.item.iItem);
    // The scroll may have invalidated the whole list. Painting that off the clock leaves the
    // repaint after the edit as the one measured.
    state.PauseTiming();
    PaintNow(view->List());
    state.ResumeTiming();
    view->OnEndCellEdit(kListCtrlId, reinterpret_cast<LPARAM>(&info));
    PaintNow(view->List());
    ++i;
  }
  g_bed->docs.CloseDocuments(true);
  Pump();
}

BENCHMARK(BM_OpenTabFilledAndPainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefillF5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vtest::WxBenchmarkMain(argc, argv, [](int& argc, char** argv) {
    // The bed outlives the benchmark run, and g_bed is cleared before the bed is torn down.
    Bed bed;
    g_bed = &bed;
    vtest::RunBenchmarks(argc, argv);
    g_bed = nullptr;
  });
}
