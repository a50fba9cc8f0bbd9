// Shared by the series tests: a hub on the test thread with the chart stack's sink, and a
// receiver that keeps what reaches that sink.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "charts/series/base/graphdseries.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"

struct StackNotice {
  std::uint32_t code = 0;
  std::uint64_t wParam = 0;
  QevmsgField field;
};

class StackReceiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(StackReceiver, ZypeerTarget)
 public:
  int On_Recalculated(std::uint64_t w, std::int64_t) {
    notices.push_back({SINK_SERIES_RECALCULATED, w, {}});
    return 1;
  }
  int On_LastBar(QevmsgField* f, std::uint64_t w, std::int64_t) {
    notices.push_back({SINK_SERIES_LASTBAR, w, f ? f->Clone() : QevmsgField{}});
    return 1;
  }
  std::vector<StackNotice> notices;
};

class StackSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(64);
    ASSERT_TRUE(hub.CreateHub(nullptr, 15));
    stackSink = hub.CreateTargetSink(L"ChartStack_Sink");
    ZypmsgSinkRegister(stackSink, &receiver, 0);
  }
  void TearDown() override {
    ZypmsgSinkCancel(stackSink, &receiver, 0);
    hub.CloseHub();
    CleanupZypmsg();
    Zypevent::ClearZypevent();
  }
  // Delivers what waits on the test thread's hub.
  void Pump() {
    std::uint32_t sig = 0;
    PumpZypmsg(0, sig);
  }
  int Count(std::uint32_t code) const {
    int n = 0;
    for (const StackNotice& s : receiver.notices) n += s.code == code;
    return n;
  }
  peertest::PlainHub hub{L"Host"};
  std::uint32_t stackSink = 0;
  StackReceiver receiver;
};
