// Shared pieces of the transport tests: hubs that count what reaches them, a report log and a
// bounded wait.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"

namespace xport {

constexpr int kBoundMs = 15000;

template <typename F>
bool WaitUntil(F f, int ms = kBoundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A hub with authentication off that records every "Ping" it is sent: its body and source.
class EchoHub : public ZypeerHub {
  DECLARE_ZYPEER_MAPS(EchoHub, ZypeerHub)
 public:
  explicit EchoHub(const wchar_t* addr) : ZypeerHub(addr) {
    RequireAuth(false);
    RequireSeal(false);
  }
  int On_Ping(ZypeerMsg* m) {
    std::lock_guard<std::mutex> hold(lock);
    bodies.emplace_back(static_cast<const char*>(m->Data()), m->DataSize());
    sources.emplace_back(m->GetSource());
    count.fetch_add(1);
    return 1;
  }
  std::vector<std::string> Bodies() {
    std::lock_guard<std::mutex> hold(lock);
    return bodies;
  }
  std::wstring Source(std::size_t i) {
    std::lock_guard<std::mutex> hold(lock);
    return i < sources.size() ? sources[i] : L"";
  }
  std::mutex lock;
  std::vector<std::string> bodies;
  std::vector<std::wstring> sources;
  std::atomic<int> count{0};
};

// Every reported event's text.
class ReportLog {
 public:
  ReportLog() {
    m_prev = Zypevent::SetTextSink(
        [](int, const wchar_t* text, void* user) {
          auto* self = static_cast<ReportLog*>(user);
          std::lock_guard<std::mutex> hold(self->m_lock);
          self->m_texts.emplace_back(text);
        },
        this, &m_prevUser);
  }
  ~ReportLog() { Zypevent::SetTextSink(m_prev, m_prevUser); }
  int Count(const wchar_t* needle) {
    std::lock_guard<std::mutex> hold(m_lock);
    int n = 0;
    for (const auto& t : m_texts) n += t.find(needle) != std::wstring::npos;
    return n;
  }
  std::string All() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::string all;
    for (const auto& t : m_texts) all += std::string(t.begin(), t.end()) + "\n";
    return all;
  }

 private:
  std::mutex m_lock;
  std::vector<std::wstring> m_texts;
  ZypeventTextSink m_prev = nullptr;
  void* m_prevUser = nullptr;
};

// A started runtime; at the end no message may be left over.
struct XportTest : ::testing::Test {
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(16);
    base = g_ZypeerMsgInstances.load();
  }
  void TearDown() override {
    CleanupZypmsg();
    EXPECT_EQ(base, g_ZypeerMsgInstances.load()) << "messages leaked or freed twice";
  }
  std::uint32_t base = 0;
};

// Two running hubs.
struct HubPair {
  EchoHub srv{L"Srv"};
  EchoHub cli{L"Cli"};
  std::thread srvThread, cliThread;
  HubPair() {
    srvThread = srv.SpawnHub();
    cliThread = cli.SpawnHub();
  }
  ~HubPair() {
    cli.CloseHub();
    srv.CloseHub();
    if (cliThread.joinable()) cliThread.join();
    if (srvThread.joinable()) srvThread.join();
  }
  // Sends `n` pings each way and waits for all of them.
  void ExchangeBothWays(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string up = "up" + std::to_string(i), down = "down" + std::to_string(i);
      cli.PostZypeerMsg(new ZypeerMsg(L"Cli", L"Srv", L"Ping", up.data(), unsigned(up.size())));
      srv.PostZypeerMsg(new ZypeerMsg(L"Srv", L"Cli", L"Ping", down.data(), unsigned(down.size())));
    }
    ASSERT_TRUE(WaitUntil([&] { return srv.count.load() >= n && cli.count.load() >= n; }))
        << srv.count.load() << " up, " << cli.count.load() << " down";
    const auto up = srv.Bodies();
    const auto down = cli.Bodies();
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(up[i], "up" + std::to_string(i));
      EXPECT_EQ(down[i], "down" + std::to_string(i));
    }
  }
};

}  // namespace xport
