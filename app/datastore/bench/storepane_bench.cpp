// The store pane over a store of 20 markets of 5,000 data sets (100,000 sets, no bars in memory):
// attaching it and showing it with its markets painted (target under 500 ms), expanding one market
// to its 5,000 children (under 300 ms, children made on expansion, nothing paged in), sorting that
// market (under 100 ms), a stock-details request walking the 100,000 sets (under 20 ms), and
// renaming a market whose folder holds 5,000 cache files (under 50 ms, one directory move).
// Run under a display: scripts/xvfb-exec.sh build/release-bench/bin/app_datastore_pane_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "app/datastore/bench/widestore.h"
#include "app/datastore/generator.h"
#include "app/datastore/storepanewx.h"
#include "app/shell/tavrinapp.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"
#include "platform/testing/wxbenchmain.h"
#include "platform/wxids.h"

namespace fs = std::filesystem;

namespace {


// Paints what is invalid now, the tree's own window included.
void PaintNow(wxWindow* w) {
  w->Update();
  for (wxWindow* c : w->GetChildren()) PaintNow(c);
}

struct Quiet : Asker {
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::Cancel; }
} quiet;

fs::path Scratch(const char* name) {
  fs::path p = fs::temp_directory_path() / ("qvs-panebench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// A saved store: 4 countries of 5 markets, 5,000 clean sets each; and a market of 5,000 sets
// written to their cache files, for the rename.
struct Bed {
  fs::path dir = Scratch("wide");
  fs::path storeDir = dir / "W.Kelmqvs";
  fs::path cachedDir = dir / "C.Kelmqvs";
  std::unique_ptr<ZypmsgMgr> workspace;
  peertest::PlainHub hub{L"MFC"};
  std::thread hubThread;
  Bed() {
    StartupZypmsg(64);
    hubThread = hub.SpawnHub();
    CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    workspace.reset(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
    CTavrinApp::m_workspace.store = workspace.get();
    {
      QVStoreCore core(quiet, CTavrinApp::m_workspace);
      core.NewQVStoreMgr(storeDir);
      core.SaveCustomState();
      GenerateWideStore(core);
      core.SaveAttachmentMgr();
    }
    {
      QVStoreCore core(quiet, CTavrinApp::m_workspace);
      core.NewQVStoreMgr(cachedDir);
      core.SaveCustomState();
      qvs::GeneratorOptions o;
      o.countries = 1;
      o.marketsPerCountry = 1;
      o.folderDepth = 0;
      o.sets = 5000;
      o.years = 0;
      o.months = 1;
      o.flushedShare = 1;
      o.otherSets = false;
      qvs::GenerateQVStore(core, o);
      core.SaveAttachmentMgr();
    }
    CTavrinApp::m_workspace.attachments.Clear();
  }
  ~Bed() {
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    CloseZypmsgPump();
    hub.CloseHub();
    hubThread.join();
    CleanupZypmsg();
    fs::remove_all(dir);
  }
};
Bed* g_bed = nullptr;

// The pane in a frame over a store opened from path, with its countries expanded (markets shown).
struct Shown {
  std::unique_ptr<QVStoreView> view = std::make_unique<QVStoreView>(quiet, CTavrinApp::m_workspace);
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Datastore Explorer", wxPoint(0, 0), wxSize(380, 900));
  QVStoreWxPane* pane = nullptr;
  explicit Shown(const fs::path& path) {
    frame->Show();
    // The bed listed the store in the workspace, so it comes back as a restored attachment.
    view->RestoreMgr(plat::from_utf8(path.string()));
    pane = new QVStoreWxPane(*view, quiet);
    if (!pane->Create(frame, 1234)) {
      delete pane;
      pane = nullptr;
      return;
    }
    frame->Layout();
    pane->Refresh();
    CZypmsgTreeCtrl* tree = pane->GetTree();
    tree->Expand(tree->GetRootItem());
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(tree->GetRootItem(), cookie); c.IsOk();
         c = tree->GetNextChild(tree->GetRootItem(), cookie))
      tree->Expand(c);
    PaintNow(frame);
  }
  ~Shown() {
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    view.reset();
    CTavrinApp::m_workspace.attachments.Clear();
  }
  // The first market of the first country.
  wxTreeItemId Market() const {
    CZypmsgTreeCtrl* tree = pane->GetTree();
    wxTreeItemIdValue a, b;
    const wxTreeItemId country = tree->GetFirstChild(tree->GetRootItem(), a);
    for (wxTreeItemId m = tree->GetFirstChild(country, b); m.IsOk(); m = tree->GetNextChild(country, b))
      if (tree->GetItemText(m).StartsWith("Market")) return m;
    return {};
  }
};

void BM_AttachAndShow20Markets(benchmark::State& state) {
  for (auto _ : state) {
    auto shown = std::make_unique<Shown>(g_bed->storeDir);
    state.PauseTiming();
    if (!shown->pane || !shown->Market().IsOk()) state.SkipWithError("no market shown");
    shown.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AttachAndShow20Markets)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExpandMarketOf5000(benchmark::State& state) {
  Shown shown(g_bed->storeDir);
  if (!shown.pane) {
    state.SkipWithError("no pane");
    return;
  }
  CZypmsgTreeCtrl* tree = shown.pane->GetTree();
  const wxTreeItemId market = shown.Market();
  ZypmsgMgr* store = shown.view->Store();
  for (auto _ : state) {
    tree->Expand(market);
    tree->ScrollTo(market);
    PaintNow(shown.frame);
    state.PauseTiming();
    if (tree->GetChildrenCount(market, false) != 5000) state.SkipWithError("not 5,000 children");
    // nothing paged in: no set of the market is in memory
    QevmsgField m = store->Zypos2Field(tree->GetItemZypos(market));
    for (std::uint32_t i = 0; i < m.r_Desc().GetCount(); ++i)
      if (store->PageState(m.r_Desc().GetAt(i), 0, 0) & kZypPageLoaded) {
        state.SkipWithError("a set was paged in");
        break;
      }
    tree->Collapse(market);
    tree->DeleteChildren(market);
    tree->SetItemHasChildren(market, true);
    PaintNow(shown.frame);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExpandMarketOf5000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Alphabetical and by type in turn, so that each run reorders the 5,000 children.
void BM_SortMarketOf5000(benchmark::State& state) {
  Shown shown(g_bed->storeDir);
  if (!shown.pane) {
    state.SkipWithError("no pane");
    return;
  }
  CZypmsgTreeCtrl* tree = shown.pane->GetTree();
  const wxTreeItemId market = shown.Market();
  tree->Expand(market);
  tree->SelectItem(market);
  PaintNow(shown.frame);
  UINT command = qvsview::ID_SORT_ALPHA;
  for (auto _ : state) {
    wxCommandEvent cmd(wxEVT_MENU, CommandWxId(command));
    shown.pane->GetEventHandler()->ProcessEvent(cmd);
    PaintNow(shown.frame);
    command = command == qvsview::ID_SORT_ALPHA ? qvsview::ID_SORT_TYPES : qvsview::ID_SORT_ALPHA;
  }
}
BENCHMARK(BM_SortMarketOf5000)->Unit(benchmark::kMillisecond)->Iterations(6);

// The whole walk: a code that no set has, then the last set's code.
void BM_StockDetails100000Sets(benchmark::State& state) {
  // The core goes (and saves) while its store is still listed.
  {
    QVStoreCore core(quiet, CTavrinApp::m_workspace);
    core.RestoreQVStoreMgr(g_bed->storeDir);
    QevmsgField root(*core.Store());
    // The data set the walk meets last: the markups folder and other trailing folders hold none.
    QevmsgField last;
    std::vector<QevmsgField> work{root};
    while (!work.empty()) {
      QevmsgField c = work.back();
      work.pop_back();
      if (qvs::Has(c, L"$DataSet")) last.Seat(c);
      for (std::uint32_t k = c.r_Desc().GetCount(); k-- > 0;) work.push_back(c.r_Desc().GetAt(k));
    }
    if (!last.IsField()) state.SkipWithError("no data set");
    const std::wstring code = state.range(0) ? std::wstring(last.c_name()) : L"NOSUCHCODE";
    for (auto _ : state) {
      QevmsgField reply(L"Reply");
      const bool found = qvsview::StockDetails(*core.Store(), code, reply);
      if (found != (state.range(0) != 0)) state.SkipWithError("wrong answer");
    }
  }
  CTavrinApp::m_workspace.attachments.Clear();
}
BENCHMARK(BM_StockDetails100000Sets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// Two names in turn: the market's folder of 5,000 cache files moves each time.
void BM_RenameMarketOf5000CacheFiles(benchmark::State& state) {
  // The core goes (and saves) while its store is still listed.
  {
    QVStoreCore core(quiet, CTavrinApp::m_workspace);
    core.RestoreQVStoreMgr(g_bed->cachedDir);
    qvsview::QVStorePane pane(core, quiet);
    const QevmsgField countryNode = QevmsgField(*core.Store()).r_Desc().GetAt(0);
    QevmsgField market;
    for (std::uint32_t i = 0; i < countryNode.r_Desc().GetCount() && !market.IsField(); ++i)
      if (QevmsgField c = countryNode.r_Desc().GetAt(i); c.r_Attr().Exists(L"$Market")) market.Seat(c);
    const QVStoreItem item{market.GetZypos(), false};
    const fs::path country = g_bed->cachedDir / (plat::to_utf8(QevmsgField(market.GetParent()).c_name()) + ".Kelmcountry");
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(country / (plat::to_utf8(market.c_name()) + ".Kelmmarket")))
      files += e.is_regular_file() ? 1 : 0;
    if (files < 5000) state.SkipWithError("fewer than 5,000 cache files");
    int i = 0;
    for (auto _ : state) {
      const std::wstring name = (i++ % 2) ? L"Market0" : L"Renamed";
      if (!pane.Rename(item, name)) state.SkipWithError("not renamed");
    }
  }
  CTavrinApp::m_workspace.attachments.Clear();
}
BENCHMARK(BM_RenameMarketOf5000CacheFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  return vtest::WxBenchmarkMain(argc, argv, [](int& argc, char** argv) {
    Bed bed;
    g_bed = &bed;
    vtest::RunBenchmarks(argc, argv);
    g_bed = nullptr;
  });
}
