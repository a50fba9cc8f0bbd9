// Fixtures of the target and hub tests: a started runtime, a report log, fake connections seen
// through the connection hooks, and small helpers to wait on events with a bound.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "peer/testing/peertest.h"
#include "platform/msgsink.h"
#include "platform/sync.h"

namespace hubt {

using peertest::kBoundMs;
using ReportLog = peertest::TextLog;

inline std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
// ReportLog::All() is UTF-8 already.
inline std::string Narrow(const std::string& s) { return s; }

// Runs f and gives the message of the event it threw ("" when none).
inline std::wstring ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (Zypevent* e) {
    std::wstring text = e->GetMessage(0);
    e->Cancel(false);
    return text;
  }
  return L"";
}

// A condition shared between threads, waited on with a bound.
class Latch {
 public:
  void Add(int n = 1) {
    std::lock_guard<std::mutex> lock(m_m);
    m_count += n;
    m_cv.notify_all();
  }
  bool WaitFor(int n, int ms = kBoundMs) {
    std::unique_lock<std::mutex> lock(m_m);
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_count >= n; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(m_m);
    return m_count;
  }

 private:
  std::mutex m_m;
  std::condition_variable m_cv;
  int m_count = 0;
};

// A connection as the hub and the runtime see it through their hooks. Messages sent on it go to
// `onSend` (which takes ownership) or are kept.
struct FakeCon {
  FakeCon(const wchar_t* a, int m, std::int32_t t = 2) : address(a), mode(m), trust(t) {}
  ~FakeCon() {
    for (ZypeerMsg* m : sent) delete m;
  }
  std::wstring address;
  int mode;
  std::int32_t trust;
  std::uint32_t state = 0x29;
  std::atomic<int> refs{1};
  std::atomic<std::uint32_t> hubId{0};
  plat::CompletionPort* port = nullptr;
  ZypeerHub* hub = nullptr;
  std::atomic<int> drops{0};
  std::atomic<int> startups{0};
  std::vector<unsigned> signals;
  std::mutex m;
  std::vector<ZypeerMsg*> sent;
  std::function<void(ZypeerMsg*)> onSend;
  std::function<void(unsigned)> onSignal;  // runs after the signal is recorded, under the hub lock
  Latch sends;
  // What the default connection handlers asked of it, in order.
  std::vector<std::wstring> calls;
  std::uint32_t restartDelay = 0;
  bool postDestroy = false;
  FakeCon* spawn = nullptr;  // handed out by a listening connection's accept
  void Call(std::wstring what) {
    std::lock_guard<std::mutex> lock(m);
    calls.push_back(std::move(what));
  }
  std::vector<std::wstring> Calls() {
    std::lock_guard<std::mutex> lock(m);
    return calls;
  }

  std::vector<std::wstring> SentTo() {
    std::lock_guard<std::mutex> lock(m);
    std::vector<std::wstring> out;
    for (ZypeerMsg* s : sent) out.emplace_back(s->GetDestin());
    return out;
  }
};
inline FakeCon* F(const ZypeerCon* c) { return reinterpret_cast<FakeCon*>(const_cast<ZypeerCon*>(c)); }
inline ZypeerCon* C(FakeCon* f) { return reinterpret_cast<ZypeerCon*>(f); }

// Installs the fake connection hooks once per process.
void InstallFakeConnections();

// A started runtime per test; at the end no item and no message may be left over.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFakeConnections();
    CleanupZypmsg();
    StartupZypmsg(64);
    m_baseMsgs = g_ZypeerMsgInstances.load();
    Zypevent::ClearZypevent();
  }
  void TearDown() override {
    if (IsZypmsgPumping(0)) {
      try {
        CloseZypmsgPump();
      } catch (Zypevent* e) {
        e->Cancel(false);
      }
    }
    CleanupZypmsg();
    SetZypmsgUiThread(0);
    EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu)) << "items left in the process";
    EXPECT_EQ(m_baseMsgs, g_ZypeerMsgInstances.load()) << "messages leaked or freed twice";
    Zypevent::ClearZypevent();
  }
  std::uint32_t m_baseMsgs = 0;
};

using OpenHub = peertest::PlainHub;

struct Seen {
  std::wstring name;
  std::wstring source;
  std::wstring wrapped;  // for an exception reply: the name of the message it wraps
  std::uint32_t thread;
  std::uint64_t tag;
  std::wstring destin;
  std::string data;
};

// A target below a hub that records what reaches it; `on` may answer a message by name.
class Probe : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Probe, ZypeerTarget)
 public:
  Probe() = default;
  Probe(ZypeerTarget* parent, short order) : ZypeerTarget(parent, order) {}
  int On_Msg(ZypeerMsg* m) {
    if (on) {
      int r = on(m);
      Record(m, L"");
      return r;
    }
    Record(m, L"");
    return 1;
  }
  int On_Failed(ZypeerMsg* m) {
    Record(m, (*m)[1].c_name());
    failures.Add();
    return 1;
  }
  void Record(ZypeerMsg* m, const wchar_t* wrapped) {
    {
      std::lock_guard<std::mutex> lock(mx);
      const char* bytes = static_cast<const char*>(m->Data());
      seen.push_back({m->c_name(), m->GetSource(), wrapped, plat::thread_id(), m->AddrTag(), m->GetDestin(),
                      bytes ? std::string(bytes, m->DataSize()) : std::string()});
    }
    got.Add();
  }
  std::vector<Seen> Log() {
    std::lock_guard<std::mutex> lock(mx);
    return seen;
  }
  std::function<int(ZypeerMsg*)> on;
  std::mutex mx;
  std::vector<Seen> seen;
  Latch got;
  Latch failures;
};
// Posts a message from a target to a destination.
inline void Send(ZypeerTarget& from, const wchar_t* dst, const wchar_t* name) {
  ZypeerMsg* leftover = from.PostZypeerMsg(from.ZypeerMsgFactory(dst, name, "x", 1));
  ASSERT_EQ(nullptr, leftover);
}

}  // namespace hubt
