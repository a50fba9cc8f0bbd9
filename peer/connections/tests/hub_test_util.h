// Shared pieces of the tests that run connections on live hubs: a bounded wait, a hub without
// authentication, and a sink that keeps the texts of reported events.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"

namespace contest {

constexpr int kBoundMs = 10000;

// Polls f until it holds or the generous bound passes.
template <typename F>
bool WaitUntil(F f, int boundMs = kBoundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class PlainHub : public ZypeerHub {
 public:
  explicit PlainHub(const wchar_t* addr) : ZypeerHub(addr) {
    RequireAuth(false);
    RequireSeal(false);
  }
};

struct Reports {
  std::mutex m;
  std::vector<std::wstring> texts;
  ZypeventTextSink prev = nullptr;
  void* prevUser = nullptr;
  Reports() {
    prev = Zypevent::SetTextSink(
        [](int, const wchar_t* text, void* user) {
          auto* self = static_cast<Reports*>(user);
          std::lock_guard<std::mutex> hold(self->m);
          self->texts.emplace_back(text);
        },
        this, &prevUser);
  }
  ~Reports() { Zypevent::SetTextSink(prev, prevUser); }
  int Count(const wchar_t* needle) {
    std::lock_guard<std::mutex> hold(m);
    int n = 0;
    for (const auto& t : texts) n += t.find(needle) != std::wstring::npos;
    return n;
  }
};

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
