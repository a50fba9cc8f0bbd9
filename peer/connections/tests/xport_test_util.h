// Shared pieces of the transport tests: hubs that count what reaches them, a report log and a
// bounded wait.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"

namespace xport {

constexpr int kBoundMs = 15000;

// Transport tests wait longer than the rest: real sockets, several hops.
template <typename F>
bool WaitUntil(F f, int ms = kBoundMs) {
  return peertest::WaitUntil(f, ms);
}

// A hub with authentication off that records every "Ping" it is sent: its body and source.
class EchoHub : public peertest::PlainHub {
  DECLARE_ZYPEER_MAPS(EchoHub, ZypeerHub)
 public:
  explicit EchoHub(const wchar_t* addr) : PlainHub(addr) {}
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

using ReportLog = peertest::TextLog;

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
