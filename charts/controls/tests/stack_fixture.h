// Shared by the stack tests: a fake tab that owns the stack's sink (and answers the stack's direct
// requests), panes that count their deletion and open their driver fields, and a price pane
// built on the heap so a stack can own it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/controls/graphcstack.h"
#include "charts/markups/graphmarkups.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"

// A pane that counts how often panes are deleted and lets tests set its drivers.
class TestPane : public RecordingCtrl {
 public:
  explicit TestPane(const wchar_t* name = L"Pane") : RecordingCtrl(name) { SetScanning(1); }
  ~TestPane() override { ++deleted; }
  void SetReplaySink(std::uint32_t s) { replaySink = s; }
  void SetAdvisorSink(std::uint32_t s) { advisorSink = s; }
  void SetUnit(std::uint32_t u) { periodUnit = u; }
  void SetStackSink(std::uint32_t s) { stackSink = s; }
  QevmsgField& StackProps() { return stackProps; }
  QevmsgField& ChartProps() { return chartProps; }
  LOGPENcrx InspectPenForTest() const { return inspectPen; }
  static inline int deleted = 0;
};

// Gives a pane a form: a daily period axis "Period" at the bottom, a price axis on the left and a
// line series "OHLCv" over `bars` weekday bars (none for 0).
inline void GiveForm(ChartCtrl* pane, int bars, int w = 800, int h = 300) {
  QevmsgField chart(L"Chart");
  GraphForm* form = MakePriceForm(w, h, chart);
  auto* period = static_cast<GraphAxisPeriod*>(form->SelectAxis(L"Period"));
  pane->AttachForm(form);
  pane->SetObjectRect(CRect(0, 0, w, h));
  pane->mainSeriesName = L"OHLCv";
  if (bars <= 0) return;
  auto* series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_LINE);
  series->CreateGridProps(form, chart);
  form->AttachDSeries(series, L"Period", L"Price");
  GraphOHLCvsDSet* set = MakeWeekdayBars(bars);
  series->AttachOHLCvsDSet(set);
  set->Release();
  pane->mainSeries = series;
  series->Release();
  const auto& items = series->GetGraphDSet();
  period->SetScale(0, items[0]->date, items[bars - 1]->date);
  pane->SetZoomPeriod(items[0]->date, items[bars - 1]->date);
}

// The tab: owns "ChartStack_Sink", records what reaches it and makes panes when the stack asks.
class FakeOwner : public ZypeerTarget, public GraphCStackOwner {
  DECLARE_ZYPEER_MAPS(FakeOwner, ZypeerTarget)
 public:
  struct Notice {
    std::uint32_t code;
    std::uint64_t w;
    std::int64_t l;
    std::wstring child;  // 2829: the request's one child
    std::wstring value;
  };
  int On_Request(QevmsgField* tree, std::uint64_t w, std::int64_t l) {
    Notice n{CSTK_REQUEST, w, l, {}, {}};
    if (tree && tree->r_Desc().GetCount()) {
      QevmsgField c = tree->r_Desc().GetAt(0);
      n.child = c.c_name();
      if (c.c_data().IsText()) n.value = c.c_data().c_wstr();
    }
    notices.push_back(n);
    return 1;
  }
  int On_Plain(std::uint32_t code, std::uint64_t w, std::int64_t l) {
    notices.push_back({code, w, l, {}, {}});
    return 1;
  }
  int On_2842(std::uint64_t w, std::int64_t l) { return On_Plain(CSTK_CTRLCHART, w, l); }
  int On_2841(std::uint64_t w, std::int64_t l) { return On_Plain(CSTK_REPLAYPLAY, w, l); }
  int On_2843(std::uint64_t w, std::int64_t l) { return On_Plain(CSTK_REPLAY, w, l); }
  int On_2847(std::uint64_t w, std::int64_t l) { return On_Plain(CSTK_EADVISOR, w, l); }
  int On_2822(std::uint64_t w, std::int64_t l) { return On_Plain(2822, w, l); }
  int On_2830(std::uint64_t w, std::int64_t l) { return On_Plain(2830, w, l); }
  int On_2831(std::uint64_t w, std::int64_t l) { return On_Plain(2831, w, l); }
  int On_2833(std::uint64_t w, std::int64_t l) { return On_Plain(2833, w, l); }

  std::vector<Notice> Of(std::uint32_t code) const {
    std::vector<Notice> out;
    for (const Notice& n : notices)
      if (n.code == code) out.push_back(n);
    return out;
  }

  ChartCtrl* CreateChartCtrl(GraphCStack& stack, const std::wstring& type) override {
    ++creates;
    if (type == L"Unknown") return nullptr;
    auto* pane = new TestPane(type.c_str());
    parent->RegisterTarget(pane, 20);
    pane->Create(L"Test", type.c_str(), 0, RECT{0, 0, 10, 10}, nullptr, 1, nullptr);
    stack.AddTailChartCtrl(pane);
    pane->r_StateFlags() = static_cast<std::int32_t>(pane->StateFlags() | GOBJ_EACREATED);
    return pane;
  }
  void ShowChartCtrl(GraphCStack& stack, ChartCtrl*) override {
    ++shows;
    stack.ReorderChartCtrl();
  }

  std::vector<Notice> notices;
  int creates = 0, shows = 0;
  ZypeerTarget* parent = nullptr;
};


// A stack under the tab, with the fake owner listening on the tab's sink.
class StackTest : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    hub.RegisterTarget(&owner, 4);
    owner.parent = &tab;
    for (std::uint32_t code : std::initializer_list<std::uint32_t>{CSTK_REQUEST, CSTK_CTRLCHART, CSTK_REPLAYPLAY, CSTK_REPLAY, CSTK_EADVISOR, 2822u,
                               2830u, 2831u, 2833u})
      ZypmsgSinkRegister(stackSink, &owner, code);
    root.CreateGridProps(nullptr, rootNode);
    stack = std::make_unique<GraphCStack>(root);
    tab.RegisterTarget(stack.get(), 3);
    stack->stackSink = stackSink;
    TestPane::deleted = 0;
  }
  void TearDown() override {
    if (stack) tab.RemoveTarget(stack.get());
    stack.reset();
    ZypmsgSinkCancel(stackSink, &owner, 0);
    hub.RemoveTarget(&owner);
    PaneTest::TearDown();
  }
  // A created pane under the tab (no window), not yet in the stack.
  TestPane* MakePane(const wchar_t* name, int bars = 0) {
    auto* p = new TestPane(name);
    tab.RegisterTarget(p, 10);
    EXPECT_EQ(1, p->Create(L"Test", name, 0, RECT{0, 0, 10, 10}, nullptr, 1, nullptr));
    if (bars >= 0) GiveForm(p, bars);
    return p;
  }
  FakeOwner owner;
  GraphObject root;
  QevmsgField rootNode{L"Tab"};
  std::unique_ptr<GraphCStack> stack;
};
