// Shared pieces of the tests that run connections on live hubs: a bounded wait, a hub without
// authentication, and a sink that keeps the texts of reported events.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"

namespace contest {

using peertest::kBoundMs;
using peertest::PlainHub;
using peertest::WaitUntil;
using Reports = peertest::TextLog;

// Starts the runtime for one test and checks that every message it made is gone at the end.
struct RuntimeTest : ::testing::Test {
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(8);
    base = g_ZypeerMsgInstances.load();
  }
  void TearDown() override {
    CleanupZypmsg();
    EXPECT_EQ(base, g_ZypeerMsgInstances.load()) << "messages leaked or freed twice";
  }
  std::uint32_t base = 0;
};

}  // namespace contest
