// Connections posted to a running hub: the life notices run on the hub's pumps
// through the installed connection operations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"

namespace {

constexpr int kBoundMs = 10000;

template <typename F>
bool WaitUntil(F f) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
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

// A client connection with no transport behind it; tells when it is deleted.
class BareCon : public ZypeerCon {
 public:
  BareCon(const wchar_t* addr, std::atomic<bool>* gone) : ZypeerCon(addr, nullptr), m_gone(gone) {
    SetMode(ZypeerCon_Connect);
  }
  ~BareCon() override { m_gone->store(true); }

 private:
  std::atomic<bool>* m_gone;
};

struct HubLife : ::testing::Test {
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

// A closed client restarts after its restart delay when that is 100 ms or
// more; below that the link ends and the connection is deleted. Messages still
// queued when it closes are answered, not lost.
TEST_F(HubLife, RestartAtOneHundredMillisecondsNotNinetyNine) {
  for (std::int64_t delay : {std::int64_t(100), std::int64_t(99)}) {
    PlainHub hub(L"Host");
    std::thread hubThread = hub.SpawnHub();
    ASSERT_TRUE(hubThread.joinable());
    std::atomic<bool> gone{false};
    auto* con = new BareCon(L"Host.Peer", &gone);
    con->SetRestartDelay(delay);
    ASSERT_NE(hub.PostZypeerCon(con), con) << "not posted";
    ASSERT_TRUE(WaitUntil([&] { return con->GetHubId() != 0; }));
    con->PostZypeerMsg(new ZypeerMsg(L"Host", L"Host.Peer/x", L"Pending", "p", 1));
    EXPECT_EQ(con->GetZypeerMsgCount(), 1u);  // no link yet: it waits
    con->Close();
    if (delay >= 100) {
      ASSERT_TRUE(WaitUntil([&] { return con->RestartTimerId() != 0; })) << delay;
      ASSERT_TRUE(WaitUntil([&] { return con->RestartTimerId() == 0; })) << "restart never fired";
      EXPECT_FALSE(gone.load());
      EXPECT_EQ(con->GetZypeerMsgCount(), 0u);  // answered by the close
    } else {
      ASSERT_TRUE(WaitUntil([&] { return gone.load(); })) << "a link below 100 ms was kept";
    }
    hub.CloseHub();
    hubThread.join();
    EXPECT_TRUE(WaitUntil([&] { return gone.load(); })) << "the hub's close left the connection";
  }
}

}  // namespace

namespace {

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

// Two drops of a healthy link post one CLOSE: the first event is reported when
// it closes, the second is discarded; the link then ends and is deleted.
// Disabled: the hub's pump may handle the first CLOSE between the two drops, and then the second
// drop is a new one. It needs the pump held (both drops on the pump thread) to be deterministic.
TEST_F(HubLife, DISABLED_TwoDropsCloseOnceAndReportTheFirstEvent) {
  Reports reports;
  PlainHub hub(L"Host");
  std::thread hubThread = hub.SpawnHub();
  ASSERT_TRUE(hubThread.joinable());
  std::atomic<bool> gone{false};
  auto* con = new BareCon(L"Host.Peer", &gone);
  con->SetRestartDelay(0);
  ASSERT_NE(hub.PostZypeerCon(con), con);
  ASSERT_TRUE(WaitUntil([&] { return con->GetHubId() != 0; }));
  {
    SafeConRef<ZypeerCon> hold(con);
    con->Drop(Zypevent::MakeEvent(Zypevent::kError)->Message(L"first drop"));
    con->Drop(Zypevent::MakeEvent(Zypevent::kError)->Message(L"second drop"));
  }
  ASSERT_TRUE(WaitUntil([&] { return gone.load(); }));
  EXPECT_EQ(reports.Count(L"first drop"), 1);
  EXPECT_EQ(reports.Count(L"second drop"), 0);
  hub.CloseHub();
  hubThread.join();
}

}  // namespace
