// For tests and benchmarks of browser tabs: serves one HTML page on 127.0.0.1 (a port the system
// picks) to every request until destroyed, counts the requests and keeps their targets.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text.h"

class LoopbackPageServer {
 public:
  explicit LoopbackPageServer(std::string body) : m_body(std::move(body)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
    m_port = ntohs(a.sin_port);
    ::listen(m_fd, 8);
    m_thread = std::thread([this] { Run(); });
  }
  ~LoopbackPageServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
  }
  LoopbackPageServer(const LoopbackPageServer&) = delete;
  LoopbackPageServer& operator=(const LoopbackPageServer&) = delete;
  // path starts with '/'
  std::wstring Url(const std::string& path) const {
    return plat::wformat(L"http://127.0.0.1:%i%hs", m_port, path.c_str());
  }
  std::atomic<int> requests{0};
  // Whether a request asked for target (path and query as sent).
  bool Requested(const std::string& target) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::find(m_targets.begin(), m_targets.end(), target) != m_targets.end();
  }

 private:
  void Run() {
    const std::string all = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                            std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      Keep(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0));
      ++requests;
      (void)::send(c, all.data(), all.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  // "GET <target> HTTP/1.1": the target
  void Keep(const std::string& head) {
    const std::size_t from = head.find(' '), to = from == std::string::npos ? from : head.find(' ', from + 1);
    if (to == std::string::npos) return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_targets.push_back(head.substr(from + 1, to - from - 1));
  }
  const std::string m_body;
  mutable std::mutex m_lock;
  std::vector<std::string> m_targets;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
