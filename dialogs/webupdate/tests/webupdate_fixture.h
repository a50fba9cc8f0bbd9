// What the web-update tests share: a store with a market, a data set and an index set, a download
// folder, a peer hub for the monitors' pumps, an event log, a small HTTP server on 127.0.0.1 and
// an opener that downloads from it as a browser does (a ".part" file renamed when complete).
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/webupdate/webupdate.h"
#include "halvex/event.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace wutest {

namespace fs = std::filesystem;
inline std::string u8(const std::wstring& w) { return plat::to_utf8(w); }
inline std::wstring w(const std::string& s) { return plat::from_utf8(s); }

// Events reported while a test runs (from any thread).
class EventLog {
 public:
  struct Entry {
    int cls;
    std::wstring module, message;
    std::vector<std::wstring> lines, advice;
  };
  EventLog() { Zypevent::Register4Zypevents(kId, &Capture, 0xFFFFFFFFu, this); }
  ~EventLog() { Zypevent::Unregister4Zypevents(kId); }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> hold(m);
    return entries;
  }
  std::vector<std::wstring> Errors() {
    std::vector<std::wstring> out;
    for (const Entry& e : Entries())
      if (e.cls == Zypevent::kError) out.push_back(e.message);
    return out;
  }
  bool Has(const std::wstring& message) {
    for (const Entry& e : Entries())
      if (e.message == message) return true;
    return false;
  }

 private:
  static constexpr int kId = 36060;
  static int Capture(int, void* user, Zypevent* e) {
    Entry entry{e->GetClass(), e->GetModule(), e->GetMessageCount() ? e->GetMessage(0) : L"", {}, {}};
    for (std::uint32_t i = 0; i < e->GetMessageCount(); ++i) entry.lines.push_back(e->GetMessage(i));
    for (std::uint32_t i = 0; i < e->GetAdviceCount(); ++i) entry.advice.push_back(e->GetAdvice(i));
    auto* self = static_cast<EventLog*>(user);
    {
      std::lock_guard<std::mutex> hold(self->m);
      self->entries.push_back(entry);
    }
    e->Cancel(false);
    return 0;
  }
  std::mutex m;
  std::vector<Entry> entries;
};

// A store: AU / ASX (market) / BHP (OHLCv set) and SPX (index set).
struct Store {
  ZypmsgMgr store{L"Store"};
  QevmsgField market, bhp, spx;
  Store() {
    QevmsgField country(store.DeclareItem(L"AU"));
    country.r_Attr().DeclareItem(L"$Country");
    market.Seat(country.DeclareItem(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
    bhp.Seat(Set(market, L"BHP", L"$OHLCvs"));
    spx.Seat(Set(market, L"SPX", L"$IndexDSet"));
  }
  static QevmsgField Set(QevmsgField& parent, const wchar_t* name, const wchar_t* marker) {
    QevmsgField set(parent.DeclareItem(name));
    set.r_Attr().DeclareItem(L"$DataSet");
    set.r_Attr().DeclareItem(marker);
    return set;
  }
};

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> next{0};
    m_dir = fs::temp_directory_path() / ("webupdate_" + std::to_string(::getpid()) + "_" + std::to_string(next++));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_dir, ec);
  }
  const fs::path& path() const { return m_dir; }
  std::wstring wpath() const { return w(m_dir.string()); }
  // A file with the given last-write time (seconds since the epoch; 0: now).
  fs::path Write(const std::string& name, std::time_t mtime = 0, const std::string& text = "x\n") const {
    const fs::path p = m_dir / name;
    std::ofstream(p, std::ios::binary) << text;
    if (mtime) {
      const timespec times[2] = {{mtime, 0}, {mtime, 0}};
      EXPECT_EQ(0, ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW));
    }
    return p;
  }

 private:
  fs::path m_dir;
};

// The pumps' hub.
class Peer {
 public:
  Peer() {
    CleanupZypmsg();
    StartupZypmsg(64);
    hub = std::make_unique<peertest::PlainHub>(L"WEBUPDATE");
    thread = hub->SpawnHub();
  }
  ~Peer() {
    hub->CloseHub();
    if (thread.joinable()) thread.join();
    hub.reset();
    CleanupZypmsg();
  }
  std::unique_ptr<peertest::PlainHub> hub;
  std::thread thread;
};

inline double Ole(std::time_t t) { return plat::ole_from_time_t(t); }

// Waits for the dialog's posted commands and runs them on this thread until pred holds (bounded).
template <class Pred>
bool RunUntil(WebUpdateDlg& dlg, Pred pred, int ms = peertest::kBoundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (dlg.WaitPosted(int(left.count()))) dlg.DispatchPosted();
  }
  return true;
}

// ---- a small HTTP server on 127.0.0.1 ------------------------------------------------------------

// Serves fixed bodies by path on an ephemeral port; stops after `limit` requests or when destroyed.
class LocalServer {
 public:
  LocalServer(std::map<std::string, std::string> bodies, int limit) : m_bodies(std::move(bodies)), m_limit(limit) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    EXPECT_EQ(0, ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    EXPECT_EQ(0, ::listen(m_fd, 4));
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~LocalServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
  }
  int port() const { return m_port; }
  int served() const { return m_served.load(); }

 private:
  void Serve() {
    while (!m_stop && m_served < m_limit) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string req;
      char buf[1024];
      while (req.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, std::size_t(n));
      }
      std::string path;
      if (req.rfind("GET ", 0) == 0) path = req.substr(4, req.find(' ', 4) - 4);
      auto it = m_bodies.find(path);
      const std::string body = it == m_bodies.end() ? "not found" : it->second;
      const std::string head = std::string(it == m_bodies.end() ? "HTTP/1.0 404 Not Found" : "HTTP/1.0 200 OK") +
                               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      const std::string out = head + body;
      for (std::size_t at = 0; at < out.size();) {
        const ssize_t n = ::write(c, out.data() + at, out.size() - at);
        if (n <= 0) break;
        at += std::size_t(n);
      }
      ::close(c);
      ++m_served;
    }
  }
  std::map<std::string, std::string> m_bodies;
  int m_limit;
  int m_fd = -1, m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_served{0};
  std::thread m_thread;
};

// GET of a path on 127.0.0.1; the body, or empty on any failure.
inline std::string HttpGet(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(std::uint16_t(port));
  std::string resp;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::write(fd, req.data(), req.size()) == ssize_t(req.size())) {
      char buf[4096];
      for (;;) {
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 5000) <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        resp.append(buf, std::size_t(n));
      }
    }
  }
  ::close(fd);
  const std::size_t at = resp.find("\r\n\r\n");
  if (resp.rfind("HTTP/1.0 200", 0) != 0 || at == std::string::npos) return {};
  return resp.substr(at + 4);
}

// The browser of the tests: records each address; for one of the local server's it fetches the
// page, follows its first link and saves the file into the download folder as "name.part", then
// renames it. No other address is contacted.
class DownloadingOpener : public AddressOpener {
 public:
  DownloadingOpener(int port, fs::path downloads) : m_port(port), m_dir(std::move(downloads)) {}
  bool OpenWeb(const std::wstring& url) override {
    opened.push_back(url);
    const std::string prefix = "http://127.0.0.1:" + std::to_string(m_port);
    const std::string u = u8(url);
    if (u.rfind(prefix + "/", 0) != 0) return true;  // recorded only
    const std::string page = HttpGet(m_port, u.substr(prefix.size()));
    std::smatch m;
    if (!std::regex_search(page, m, std::regex("href=\"(/[^\"]+)\""))) return false;
    const std::string link = m[1];
    const std::string body = HttpGet(m_port, link);
    if (body.empty()) return false;
    const std::string name = link.substr(link.rfind('/') + 1);
    const fs::path part = m_dir / (name + ".part");
    {
      std::ofstream out(part, std::ios::binary);
      out << body;
    }
    fs::rename(part, m_dir / name);
    saved.push_back(m_dir / name);
    return true;
  }
  bool PostToApp(const std::wstring& url) override { return OpenWeb(url); }
  bool OpenFile(const std::wstring& path) override {
    files.push_back(path);
    return true;
  }
  std::vector<std::wstring> opened, files;
  std::vector<fs::path> saved;

 private:
  int m_port;
  fs::path m_dir;
};

// The settings clipboard of the tests.
class FakeClipboard : public SettingsClipboard {
 public:
  void Copy(const wchar_t* blockName, const wchar_t* kind, const QevmsgField& settings) override {
    block = QevmsgField(blockName, QevmsgData(kind));
    block.r_Desc() += settings.r_Desc();
    has = true;
  }
  bool Read(QevmsgField& out) override {
    if (!has) return false;
    out = block;
    return true;
  }
  QevmsgField block{L""};
  bool has = false;
};

// The day record of one day of a set (Y/M/D nodes).
inline bool ReadDay(const QevmsgField& set, int y, int mo, int d, dstore::Bar& bar) {
  QevmsgField yn(set.SelectObject(plat::wformat(L"Y%04d", y).c_str()));
  if (yn.IsVoid()) return false;
  QevmsgField mn(yn.SelectObject(plat::wformat(L"M%02d", mo).c_str()));
  if (mn.IsVoid()) return false;
  QevmsgField dn(mn.SelectObject(plat::wformat(L"D%02d", d).c_str()));
  return dn.IsField() && dstore::ReadBar(dn.c_data(), bar);
}

// Selects the parsing style by tag in the fake list.
inline void ChooseStyle(FakeControls& fc, const std::wstring& tag) {
  auto& combo = fc.combos[webupdate::kStyle];
  for (std::size_t i = 0; i < combo.texts.size(); ++i)
    if (combo.texts[i] == tag) combo.sel = int(i);
}

}  // namespace wutest
