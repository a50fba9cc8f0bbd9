// Shared fixtures of the runtime tests: counting targets, a hub on its own thread, fake connections.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "platform/iocp.h"
#include "platform/sync.h"

namespace rtt {

// Runs f and gives the thrown event (the caller owns it), or null.
inline Zypevent* Thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (Zypevent* e) {
    return e;
  }
  return nullptr;
}

inline bool Says(Zypevent* ev, const wchar_t* needle) {
  if (!ev) return false;
  bool found = ev->GetModule().find(needle) != std::wstring::npos;
  for (std::uint32_t i = 0; i < ev->GetMessageCount(); ++i)
    if (ev->GetMessage(i).find(needle) != std::wstring::npos) found = true;
  return found;
}

// Thrown by f, mentions needle; frees the event.
inline ::testing::AssertionResult ThrowsWith(const std::function<void()>& f, const wchar_t* needle) {
  Zypevent* ev = Thrown(f);
  if (!ev) return ::testing::AssertionFailure() << "nothing thrown";
  std::wstring text = ev->Format();
  const bool ok = Says(ev, needle);
  ev->Cancel(false);
  if (ok) return ::testing::AssertionSuccess();
  std::string narrow(text.begin(), text.end());
  return ::testing::AssertionFailure() << "event without the expected text: " << narrow;
}

inline HRESULT ThrownCode(const std::function<void()>& f) {
  Zypevent* ev = Thrown(f);
  if (!ev) return -1;
  HRESULT c = ev->GetHRESULT();
  ev->Cancel(false);
  return c;
}

// What a target saw, in order.
struct Seen {
  unsigned kind;
  unsigned code;
  std::wstring name;
  std::uint32_t thread;
  std::uint64_t wParam;
};

// A target that handles everything and logs it. It stands for a hub's target: messages to
// "Host.Hub" are its own.
class LogTarget : public ZypeerTarget {
 public:
  const wchar_t* GetZypaddrHub() override { return L"Host.Hub"; }
  int On_ZypeerMsg(const wchar_t*, unsigned int kind, unsigned short number, ZypeerMsg* msg, void*,
                   ZYP_MSGHANDLERINFO*) override {
    count.fetch_add(1, std::memory_order_relaxed);
    if (keepLog) Log({kind, number, msg ? msg->c_name() : L"", plat::thread_id(), 0});
    if (onMsg) return onMsg(msg);
    return 1;
  }
  int On_ZypeerSys(unsigned int kind, unsigned short code, std::uint64_t w, std::int64_t, void*,
                   ZYP_SYSHANDLERINFO*) override {
    count.fetch_add(1, std::memory_order_relaxed);
    Log({kind, code, L"", plat::thread_id(), w});
    return 1;
  }
  int On_ZypeerCon(const Zypaddr&, unsigned int kind, unsigned short type, ZypeerMsg*, ZypeerCon*,
                   ZYP_CONHANDLERINFO*) override {
    count.fetch_add(1, std::memory_order_relaxed);
    Log({kind, type, L"", plat::thread_id(), 0});
    return 1;
  }
  int On_ZypeerSnc(unsigned int kind, unsigned short code, std::uint64_t w, std::int64_t, void*,
                   ZYP_SNKHANDLERINFO*) override {
    count.fetch_add(1, std::memory_order_relaxed);
    Log({kind, code, L"", plat::thread_id(), w});
    return 1;
  }
  void Log(const Seen& s) {
    std::lock_guard<std::mutex> lock(m);
    log.push_back(s);
    cv.notify_all();
  }
  // Waits (bounded) until the log holds n entries.
  bool WaitFor(std::size_t n, int ms = 10000) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return log.size() >= n; });
  }
  std::vector<Seen> Log() {
    std::lock_guard<std::mutex> lock(m);
    return log;
  }
  std::atomic<std::uint64_t> count{0};
  bool keepLog = true;
  std::function<int(ZypeerMsg*)> onMsg;
  std::mutex m;
  std::condition_variable cv;
  std::vector<Seen> log;
};

// A hub created and pumped on its own thread until signal 1.
class HubThread {
 public:
  explicit HubThread(const wchar_t* addr, ZypeerTarget* target, std::uint32_t maxPumps = 15,
                     std::uint32_t concurrency = 8) {
    m_thread = std::thread([=, this] {
      try {
        m_id = CreateZypmsgHub(addr, target, maxPumps, concurrency);
      } catch (Zypevent* ev) {
        m_error = ev;
        m_ready.Set();
        return;
      }
      m_ready.Set();
      std::uint32_t sig = 0;
      for (;;) {
        PumpZypmsg(1000, sig);
        if (sig == 1) break;
      }
      CloseZypmsgHub();
    });
    m_ready.Wait(10000);
  }
  ~HubThread() { Stop(); }
  void Stop() {
    if (!m_thread.joinable()) return;
    if (m_id) SignalZypmsgPump(m_id, 1);
    m_thread.join();
    if (m_error) m_error->Cancel(false);
    m_error = nullptr;
  }
  std::uint32_t id() const { return m_id; }
  Zypevent* error() const { return m_error; }

 private:
  std::thread m_thread;
  std::uint32_t m_id = 0;
  Zypevent* m_error = nullptr;
  plat::Event m_ready{true, false};
};

// Starts the runtime for a test and cleans it up afterwards.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(64);
    m_baseMsgs = g_ZypeerMsgInstances.load();
  }
  void TearDown() override {
    // Whichever the thread has: an ordinary pump, or its own hub.
    if (Zypevent* ev = Thrown([] { CloseZypmsgPump(); })) ev->Cancel(false);
    CloseZypmsgHub();
    CleanupZypmsg();
    EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu)) << "items left in the process";
    EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load()) << "messages leaked or freed twice";
  }
  static ZypeerMsg* NewMsg(const wchar_t* name = L"Tick") {
    static const char payload[] = "v=1";
    return new ZypeerMsg(L"Host.Hub", L"Host.Hub", name, payload, sizeof payload);
  }
  std::uint32_t m_baseMsgs = 0;
};

// Pumps the calling thread (timeout 0) until pred holds or the bound passes.
inline bool PumpUntil(const std::function<bool()>& pred, int ms = 10000) {
  const std::uint64_t end = plat::tick_ms() + static_cast<std::uint64_t>(ms);
  std::uint32_t sig = 0;
  while (!pred()) {
    if (plat::tick_ms() > end) return false;
    PumpZypmsg(5, sig);
  }
  return true;
}

}  // namespace rtt
