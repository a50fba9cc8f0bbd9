// Helpers shared by the peer library's tests and benchmarks: a bounded wait, a log of the texts of
// reported events, and a hub with authentication off.
#pragma once

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "halvex/event.h"
#include "peer/core/zypeerhub.h"
#include "platform/text.h"

namespace peertest {

// Closes a linked pair of hubs and waits for the threads that ran them.
inline void CloseHubPair(ZypeerHub& a, ZypeerHub& b, std::thread& ta, std::thread& tb) {
  a.CloseHub();
  b.CloseHub();
  if (ta.joinable()) ta.join();
  if (tb.joinable()) tb.join();
}

// Generous, so that a loaded sanitizer build does not fail a wait that would have succeeded.
constexpr int kBoundMs = 10000;

// Polls f until it holds or `ms` pass; false on timeout. It yields for the first couple of
// milliseconds (short waits end fast, which benchmarks need), then sleeps between polls so that
// long waits leave the processor to the threads being waited on.
template <typename F>
bool WaitUntil(F f, int ms = kBoundMs) {
  const auto start = std::chrono::steady_clock::now();
  const auto spinEnd = start + std::chrono::milliseconds(2);
  const auto end = start + std::chrono::milliseconds(ms);
  while (!f()) {
    const auto now = std::chrono::steady_clock::now();
    if (now > end) return false;
    if (now < spinEnd)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Takes over the text sink of reported events for its lifetime and keeps every text, from any
// thread; the sink it replaced is put back when it ends. Keeps the tests' reports off stderr.
class TextLog {
 public:
  TextLog() { m_prev = Zypevent::SetTextSink(&TextLog::Sink, this, &m_prevUser); }
  ~TextLog() { Zypevent::SetTextSink(m_prev, m_prevUser); }
  TextLog(const TextLog&) = delete;
  TextLog& operator=(const TextLog&) = delete;

  // How many texts hold `needle`.
  int Count(const wchar_t* needle) {
    std::lock_guard<std::mutex> hold(m_m);
    int n = 0;
    for (const auto& e : m_entries) n += e.second.find(needle) != std::wstring::npos;
    return n;
  }
  // The same, among the events of class `cls` only.
  int Count(int cls, const wchar_t* needle) {
    std::lock_guard<std::mutex> hold(m_m);
    int n = 0;
    for (const auto& e : m_entries) n += e.first == cls && e.second.find(needle) != std::wstring::npos;
    return n;
  }
  bool Has(const wchar_t* needle) { return Count(needle) > 0; }
  // Whether one text holds every needle.
  bool Has(std::initializer_list<const wchar_t*> needles) {
    std::lock_guard<std::mutex> hold(m_m);
    for (const auto& e : m_entries) {
      bool all = true;
      for (const wchar_t* n : needles) all = all && e.second.find(n) != std::wstring::npos;
      if (all) return true;
    }
    return false;
  }
  bool WaitFor(const wchar_t* needle, int ms = kBoundMs) {
    return WaitUntil([&] { return Has(needle); }, ms);
  }
  // Every text, one a line, as UTF-8 (for failure messages).
  std::string All() {
    std::lock_guard<std::mutex> hold(m_m);
    std::string all;
    for (const auto& e : m_entries) all += plat::to_utf8(e.second) + "\n";
    return all;
  }
  std::vector<std::wstring> Texts() {
    std::lock_guard<std::mutex> hold(m_m);
    std::vector<std::wstring> texts;
    texts.reserve(m_entries.size());
    for (const auto& e : m_entries) texts.push_back(e.second);
    return texts;
  }

 private:
  static void Sink(int cls, const wchar_t* text, void* user) {
    auto* self = static_cast<TextLog*>(user);
    std::lock_guard<std::mutex> hold(self->m_m);
    self->m_entries.emplace_back(cls, text ? text : L"");
  }

  std::mutex m_m;
  std::vector<std::pair<int, std::wstring>> m_entries;
  ZypeventTextSink m_prev = nullptr;
  void* m_prevUser = nullptr;
};

// A hub that may start without keys: authentication and sealing off.
class PlainHub : public ZypeerHub {
 public:
  explicit PlainHub(const wchar_t* addr) : ZypeerHub(addr) {
    RequireAuth(false);
    RequireSeal(false);
  }
};

// Whether a socket listens on the Unix-domain `path`. The name appears at bind, a moment before
// the service listens, and a client that connects in between is refused. Read from the kernel's
// table, so asking makes no connection of its own.
inline bool UnixListening(const std::string& path) {
  std::ifstream table("/proc/net/unix");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, proto, flags, type, st, inode, name;
    if (!(fields >> num >> refs >> proto >> flags >> type >> st >> inode >> name)) continue;
    if (name == path && (std::stoul(flags, nullptr, 16) & 0x10000) != 0) return true;
  }
  return false;
}

}  // namespace peertest
