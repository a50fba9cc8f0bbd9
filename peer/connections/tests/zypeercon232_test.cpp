// Serial transport over two pseudo-terminal pairs joined by a bridge that passes whole frames and
// puts line noise before each one.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "peer/connections/codec/zypframe.h"
#include "peer/connections/tests/xport_test_util.h"
#include "peer/connections/transports/zypeercon232.h"

namespace {

using xport::HubPair;
using xport::ReportLog;
using xport::WaitUntil;

struct Pty {
  int master = -1;
  int slave = -1;  // held open so the line never hangs up under the test
  std::string path;
  bool Open() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    path = ptsname(master);
    slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return false;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    return true;
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// Copies whole frames between the two masters, each preceded by noise bytes.
class Bridge {
 public:
  Bridge(int a, int b) : m_a(a), m_b(b), m_thread([this] { Run(); }) {}
  ~Bridge() {
    m_stop = true;
    m_thread.join();
  }
  std::atomic<int> frames{0};

 private:
  void Run() {
    zypframe::FrameReader fromA(0xFFFFFF), fromB(0xFFFFFF);
    static const std::uint8_t kNoise[] = {0x00, 0xFF, 0xA4, 0x13, 0x37, 0x5A, 0x00, 0x00, 0xA4, 0xA4, 0x7E};
    std::vector<std::uint8_t> frame;
    std::uint8_t buf[65536];
    while (!m_stop) {
      pollfd p[2] = {{m_a, POLLIN, 0}, {m_b, POLLIN, 0}};
      if (poll(p, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & POLLIN)) continue;
        const ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) continue;
        zypframe::FrameReader& r = i == 0 ? fromA : fromB;
        r.Feed(buf, std::size_t(n));
        while (r.Next(frame) == zypframe::FrameReader::Result::kFrame) {
          const int to = i == 0 ? m_b : m_a;
          WriteAll(to, kNoise, sizeof kNoise);
          WriteAll(to, frame.data(), frame.size());
          frames.fetch_add(1);
        }
      }
    }
  }
  int m_a, m_b;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

struct SerialLink : xport::XportTest {};

// Two hubs log in over a serial line and exchange messages both ways; noise before every frame is
// skipped by the reader's resynchronisation.
TEST_F(SerialLink, TwoHubsExchangeThroughLineNoise) {
  Pty a, b;
  ASSERT_TRUE(a.Open() && b.Open());
  ZypeerCon232::MapComPort(41, a.path);
  ZypeerCon232::MapComPort(42, b.path);
  Bridge bridge(a.master, b.master);
  HubPair hubs;
  auto* svc = ZypeerCon232::ServiceFactory(L"Srv", 41);
  svc->SetZypadomain(L"Cli");  // the hubs it serves
  EXPECT_EQ(svc->GetDeviceName(), L"\\\\.\\COM41");
  SafeConRef<ZypeerCon> holdSvc(svc);
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return svc->IsAssociated(); }));
  auto* cli = ZypeerCon232::ClientFactory(L"Srv", 42);
  SafeConRef<ZypeerCon> holdCli(cli);
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return cli->HasState(0x20) && svc->HasState(0x20); })) << "no login";
  EXPECT_EQ(svc->GetMode(), ZypeerCon_Accept);
  hubs.ExchangeBothWays(40);
  EXPECT_GE(bridge.frames.load(), 82);
  ZypeerCon232::MapComPort(41, "");
  ZypeerCon232::MapComPort(42, "");
}

// A line that does not exist, or one held by another connection, fails to open.
TEST_F(SerialLink, MissingOrHeldLineFailsToOpen) {
  ReportLog log;
  Pty a;
  ASSERT_TRUE(a.Open());
  ZypeerCon232::MapComPort(43, "/dev/nonexistent-line");
  ZypeerCon232::MapComPort(44, a.path);
  HubPair hubs;
  auto* missing = ZypeerCon232::ClientFactory(L"Nowhere", 43);
  missing->SetRestartDelay(0);
  ASSERT_EQ(hubs.cli.PostZypeerCon(missing), nullptr);
  auto* holder = ZypeerCon232::ServiceFactory(L"Srv", 44);
  holder->SetZypadomain(L"Cli");  // the hubs it serves
  SafeConRef<ZypeerCon> hold(holder);
  ASSERT_EQ(hubs.srv.PostZypeerCon(holder), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return holder->IsAssociated(); }));
  auto* second = ZypeerCon232::ClientFactory(L"Srv", 44);
  second->SetRestartDelay(0);
  ASSERT_EQ(hubs.cli.PostZypeerCon(second), nullptr);
  ASSERT_TRUE(WaitUntil([&] {
    return log.Count(L"CreateFile(\\\\.\\COM43) failed") == 1 && log.Count(L"CreateFile(\\\\.\\COM44) failed") == 1;
  })) << log.All();
  EXPECT_EQ(log.Count(L"Check assignment for \\\\.\\COM43"), 1);
  ZypeerCon232::MapComPort(43, "");
  ZypeerCon232::MapComPort(44, "");
}

}  // namespace
