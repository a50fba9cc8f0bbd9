// Shared by the chart pane tests: a hub on the test thread, a fake tab that owns the stack's sink,
// and a pane that records its sink registrations (and, when live, also makes them).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "charts/controls/chartctrl.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"

// ('r' register | 'c' cancel, sink, code)
using SinkCall = std::tuple<char, std::uint32_t, std::uint32_t>;

class RecordingCtrl : public ChartCtrl {
 public:
  explicit RecordingCtrl(const wchar_t* name = L"Pane", std::vector<SinkCall>* log = nullptr)
      : ChartCtrl(L"Test", name), out(log ? log : &calls) {}
  int SinkRegister(std::uint32_t sink, std::uint32_t code) override {
    out->emplace_back('r', sink, code);
    return live ? ChartCtrl::SinkRegister(sink, code) : 1;
  }
  int SinkCancel(std::uint32_t sink, std::uint32_t code) override {
    out->emplace_back('c', sink, code);
    return live ? ChartCtrl::SinkCancel(sink, code) : 1;
  }
  std::vector<SinkCall> calls;
  std::vector<SinkCall>* out;
  bool live = true;
};

class FakeTab : public ZypeerTarget {};

class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(64);
    ASSERT_TRUE(hub.CreateHub(nullptr, 15));
    SetZypmsgUiThread(plat::thread_id());
    hub.RegisterTarget(&tab, 1);
    stackSink = tab.CreateTargetSink(L"ChartStack_Sink");
  }
  void TearDown() override {
    hub.RemoveTarget(&tab);
    hub.CloseHub();
    CleanupZypmsg();
    Zypevent::ClearZypevent();
  }
  // A scanning pane under the tab, created (no window).
  RecordingCtrl* NewPane(const wchar_t* name = L"Pane") {
    auto* c = new RecordingCtrl(name);
    c->SetScanning(1);
    tab.RegisterTarget(c, 2);
    EXPECT_EQ(1, c->Create(L"Test", name, 0, RECT{0, 0, 10, 10}, nullptr, 1, nullptr));
    return c;
  }
  void Pump() {
    std::uint32_t sig = 0;
    PumpZypmsg(0, sig);
  }
  peertest::PlainHub hub{L"Host"};
  FakeTab tab;
  std::uint32_t stackSink = 0;
};
