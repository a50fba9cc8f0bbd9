// For tests and benchmarks of browser tabs: serves one HTML page on 127.0.0.1 (a port the system
// picks) to every request until destroyed, and counts the requests.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

#include "platform/text.h"

// A single background thread answers connections one after another, each closed after its one
// reply.
class LoopbackPageServer {
 public:
  explicit LoopbackPageServer(std::string body) : m_body(std::move(body)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The zeroed sin_port made bind pick a free port, so the number has to be read back for Url.
    socklen_t n = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
    m_port = ntohs(a.sin_port);
    ::listen(m_fd, 8);
    // Started last, since Run uses m_fd; clients connecting before the first accept wait in the
    // listen backlog.
    m_thread = std::thread([this] { Run(); });
  }
  ~LoopbackPageServer() {
    // The thread must be joined before m_fd is closed, as Run still polls and accepts on it.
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
  // Counts accepted connections, whatever recv returned.
  std::atomic<int> requests{0};

 private:
  void Run() {
    const std::string all = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                            std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      // The 50 ms timeout brings an idle loop back to check m_stop.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0) continue;
      char buf[4096];
      (void)::recv(c, buf, sizeof buf, 0);
      // Counted before the reply goes out, so a client holding the page finds its request already
      // included.
      ++requests;
      (void)::send(c, all.data(), all.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  const std::string m_body;
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
