// View requests against many open tabs: one walk over the tab views per request, whether the item
// is found (activated) or not (a template is asked). Run from a Release build.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/shell/tavrinapp.h"
#include "app/shell/viewrequests.h"

namespace {

struct Tab : ITabView {
  TabViewKind kind = TabViewKind::ChartOHLCvs;
  ZypmsgMgr* store = nullptr;
  std::int64_t pos = 0, wsPos = -1;
  int activations = 0;
  TabViewKind TabKind() const override { return kind; }
  bool TabHasDocument() const override { return true; }
  ZypmsgMgr* TabStore() const override { return store; }
  std::int64_t TabItemPos() const override { return pos; }
  std::int64_t TabWorkspaceItemPos() const override { return wsPos; }
  void ActivateTab() override { ++activations; }
  void CloseTab() override {}
};

class Host : public CTabRequestHost {
 public:
  std::vector<ITabView*> views;
  std::size_t opened = 0;
  std::vector<ITabView*> TabViews() override { return views; }
  void OpenTemplate(int, const std::wstring&) override { ++opened; }
  void OpenExternalURL(const std::wstring&) override {}
  void OpenLocalFile(const std::wstring&) override {}
  Asker& RequestAsker() override { return MessageBoxAsker(); }
  bool ExternalURLSwitch() const override { return false; }
};

// 1,000 tabs of every kind; the request names the last price chart (found) or an item no tab shows.
void BM_RequestAgainstOpenTabs(benchmark::State& state) {
  const bool found = state.range(1) != 0;
  const auto count = static_cast<std::size_t>(state.range(0));
  auto* ws = reinterpret_cast<ZypmsgMgr*>(std::uintptr_t{0x1000});
  CTavrinApp::m_workspace.store = ws;  // compared only, never read
  std::vector<std::unique_ptr<Tab>> tabs;
  Host host;
  for (std::size_t i = 0; i < count; ++i) {
    auto t = std::make_unique<Tab>();
    t->kind = static_cast<TabViewKind>(1 + i % 10);
    t->store = ws;
    t->pos = static_cast<std::int64_t>(i);
    t->wsPos = static_cast<std::int64_t>(i);
    host.views.push_back(t.get());
    tabs.push_back(std::move(t));
  }
  const LPARAM want = found ? static_cast<LPARAM>(count - 10) : static_cast<LPARAM>(count + 5);
  for (auto _ : state) HandleTabRequest(host, appmsg::kReqChartOHLCvs, static_cast<WPARAM>(storeid::Of(ws)), want);
  state.counters["opened"] = static_cast<double>(host.opened);
  CTavrinApp::m_workspace.store = nullptr;
}
BENCHMARK(BM_RequestAgainstOpenTabs)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
