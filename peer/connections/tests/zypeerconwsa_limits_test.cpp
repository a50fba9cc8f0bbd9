// TCP service under descriptor pressure: a listener that outlives running out of descriptors, the
// descriptor reserve, and peers that never log in.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peer/connections/tests/exception_poster.h"
#include "peer/connections/tests/xport_test_util.h"
#include "peer/connections/transports/zypeerconwsa.h"

namespace {

using xport::ReportLog;
using xport::WaitUntil;

// A raw loopback client that never logs in, from `from` (0: the kernel's choice); -1 when no
// descriptor was left for it.
int RawConnect(std::uint16_t port, const char* from = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (from) {
    sockaddr_in own{};
    own.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from, &own.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the service closed this raw client's link (end of file or reset).
bool PeerClosed(int fd) {
  char b;
  const ssize_t n = ::recv(fd, &b, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Runs in a child process of its own (the descriptor limit is per process). Returns what went
// wrong, or nothing.
std::string ServiceOutlivesDescriptorExhaustion(bool useReserve) {
  // A limit a little above what the runtime already holds.
  int highest = 0;
  for (int fd = 0; fd < 4096; ++fd)
    if (::fcntl(fd, F_GETFD) >= 0) highest = fd;
  const rlim_t limit = rlim_t(highest) + 160;
  const rlimit low{limit, limit};
  if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return "setrlimit failed";
  ReportLog log;
  xport::HubPair hubs;
  auto* svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
  svc->SetZypadomain(L"Cli");
  svc->SetListenScope(ZypeerConScope_Loopback);
  if (!useReserve) svc->SetAcceptDescriptorReserve(0);
  // Every idle peer here comes from one address: the descriptors, not its share, are under test.
  svc->SetMaxUnauthPerSource(0);
  SafeConRef<ZypeerCon> holdSvc(svc);
  if (hubs.srv.PostZypeerCon(svc) != nullptr) return "service not posted";
  if (!WaitUntil([&] { return svc->GetIPort() != 0; })) return "service never listened";
  const std::uint16_t port = svc->GetIPort();

  // One peer dropped at a short deadline first: the sanitizer's type check probes memory through a
  // pipe the first time it meets a type, which it cannot open once every descriptor is taken.
  svc->SetLoginDeadline(100);
  const int warm = RawConnect(port);
  if (warm < 0 || !WaitUntil([&] { return PeerClosed(warm); })) return "the warm-up peer was not dropped";
  // Gone for good (its count is given back as it is deleted), not deleted while descriptors run out.
  if (!WaitUntil([&] { return svc->GetAcceptedCount() == 0; })) return "the warm-up peer was never deleted";
  ::close(warm);
  svc->SetLoginDeadline(ZypeerCon::kDefaultLoginDeadlineMs);

  std::vector<int> raws, fillers;
  if (useReserve) {
    // Idle peers until the service refuses one for its reserve.
    while (svc->GetReserveRefusals() == 0 && raws.size() < 200) {
      const int fd = RawConnect(port);
      if (fd < 0) return "ran out of descriptors before the reserve refused a peer";
      raws.push_back(fd);
      WaitUntil([&] { return svc->GetReserveRefusals() > 0 || svc->GetAcceptedCount() >= raws.size(); }, 2000);
    }
    if (svc->GetReserveRefusals() == 0) return "the reserve never refused";
    if (!WaitUntil([&] { return PeerClosed(raws.back()); })) return "the refused peer was kept";
    if (svc->GetAcceptShortages() != 0) return "the reserve let accept run out of descriptors";
  } else {
    // Every descriptor taken, then one given back for a peer the service cannot accept.
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      fillers.push_back(fd);
    }
    if (fillers.empty()) return "no descriptor to fill";
    ::close(fillers.back());
    fillers.pop_back();
    const int fd = RawConnect(port);
    if (fd < 0) return "no descriptor for the starved peer";
    raws.push_back(fd);
    if (!WaitUntil([&] { return svc->GetAcceptShortages() >= 3; })) return "the service did not retry its accept";
    if (!svc->IsAssociated() || svc->GetFileHandle() < 0) return "the listening socket was closed";
    if (log.Count(L"Accept held") != 1) return "the shortage was not reported exactly once";
    if (log.Has(L"Overlapped accept failed")) return "the shortage was reported as a failed accept";
  }

  // Freed: the held peers go, and an honest peer logs in.
  for (int fd : fillers) ::close(fd);
  for (int fd : raws) ::close(fd);
  auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", port);
  cli->SetRestartDelay(100);
  SafeConRef<ZypeerCon> holdCli(cli);
  if (hubs.cli.PostZypeerCon(cli) != nullptr) return "client not posted";
  if (!WaitUntil([&] { return cli->HasState(0x20); })) return "the honest peer never logged in";
  return {};
}

struct WsaLimits : xport::XportTest {};

TEST_F(WsaLimits, ServiceSurvivesRunningOutOfDescriptors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#if VANTELO_VPTR_CHECKS
  // The sanitizer's type check opens a pipe whenever its cache misses; with every descriptor taken
  // that fails and is reported as a fault of the object checked. Such builds run only the variant
  // that keeps a reserve; the other runs in builds without the type checks.
  const bool variants[] = {true};
#else
  const bool variants[] = {false, true};
#endif
  for (bool reserve : variants) {
    EXPECT_EXIT(
        {
          const std::string why = ServiceOutlivesDescriptorExhaustion(reserve);
          std::fprintf(stderr, "%s\n", why.empty() ? "ok" : why.c_str());
          std::_Exit(why.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "ok")
        << (reserve ? "with the descriptor reserve" : "without a reserve");
  }
}

// Peers that connect and never log in (one of them trickling a byte) are dropped at the deadline;
// the service's slots come back.
TEST_F(WsaLimits, SilentPeersAreDroppedAtTheLoginDeadline) {
  ReportLog log;
  xport::HubPair hubs;
  auto* svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
  svc->SetListenScope(ZypeerConScope_Loopback);
  EXPECT_EQ(svc->GetLoginDeadline(), ZypeerCon::kDefaultLoginDeadlineMs);
  svc->SetLoginDeadline(300);
  SafeConRef<ZypeerCon> holdSvc(svc);
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));
  std::vector<int> raws;
  for (int i = 0; i < 4; ++i) {
    raws.push_back(RawConnect(svc->GetIPort()));
    ASSERT_GE(raws.back(), 0);
  }
  ASSERT_EQ(::send(raws[0], "Z", 1, MSG_NOSIGNAL), 1);
  // Each link has its own deadline from its accept: on a busy machine the first may be dropped
  // before the last is accepted, so all four need never be counted at once. Each one's drop says
  // why.
  for (int fd : raws) EXPECT_TRUE(WaitUntil([&] { return PeerClosed(fd); })) << "a silent peer kept its link";
  EXPECT_TRUE(WaitUntil([&] { return log.Count(L"Login timed out") == int(raws.size()); })) << log.All();
  EXPECT_TRUE(WaitUntil([&] { return svc->GetAcceptedCount() == 0; }));
  for (int fd : raws) ::close(fd);
}

// With default settings one address cannot hold the listener's slots with links that never log in:
// from 127.0.0.2 the accept after its share is refused, while an honest peer on 127.0.0.1 still
// logs in, and a logged-in link no longer counts against its address.
TEST_F(WsaLimits, OneSourceCannotHoldTheSlotsWithoutLoggingIn) {
  xport::HubPair hubs;
  auto* svc = ZypeerConWsa::ServiceFactory(L"Srv", 0);
  svc->SetZypadomain(L"Cli");
  svc->SetListenScope(ZypeerConScope_Loopback);
  const int share = svc->GetMaxUnauthPerSource();
  EXPECT_EQ(share, ZypeerAcceptLimits::kDefaultMaxUnauthPerSource);
  ASSERT_GT(share, 0) << "on by default";
  ASSERT_LT(share, svc->GetMaxAccepted() / 2);
  SafeConRef<ZypeerCon> holdSvc(svc);
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));

  std::vector<int> hostile;
  bool refused = false;
  while (!refused && hostile.size() < std::size_t(share) + 20) {
    const int fd = RawConnect(svc->GetIPort(), "127.0.0.2");
    ASSERT_GE(fd, 0) << "no connection from 127.0.0.2";
    hostile.push_back(fd);
    ASSERT_TRUE(WaitUntil([&] { return svc->GetAcceptedCount() == hostile.size() || PeerClosed(fd); }));
    refused = PeerClosed(fd);
  }
  EXPECT_TRUE(refused) << "127.0.0.2 was never refused";
  EXPECT_EQ(hostile.size(), std::size_t(share) + 1);
  EXPECT_EQ(svc->GetAcceptedCount(), std::uint32_t(share));

  auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", svc->GetIPort());
  SafeConRef<ZypeerCon> holdCli(cli);
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return cli->HasState(0x20); })) << "the honest peer never logged in";
  EXPECT_TRUE(WaitUntil([&] { return svc->GetAcceptedCount() == std::uint32_t(share) + 1; }));
  sockaddr_in one{};
  one.sin_family = AF_INET;
  one.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::uint64_t honest = ZypeerConWsa::SourceKeyOf(reinterpret_cast<sockaddr*>(&one), sizeof one);
  EXPECT_TRUE(WaitUntil([&] { return svc->GetUnauthCountFromSource(honest) == 0; }))
      << "a logged-in link still counts as not logged in";
  for (int fd : hostile) ::close(fd);
  EXPECT_TRUE(WaitUntil([&] { return svc->GetAcceptedCount() == 1; }));
}


// A peer that takes the link and never reads from it: what the link holds stays within its cap and
// counts with the queue budget, the poster is told of each message the full link refuses, and at
// the write deadline the link is dropped with a report and every message it still held is answered.
TEST_F(WsaLimits, PeerThatStopsReadingIsBoundedAndDroppedAtTheDeadline) {
  ReportLog log;
  xport::HubPair hubs;
  const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(lfd, 0);
  const int small = 4096;  // kernel buffers that fill long before the link's cap does
  ASSERT_EQ(::setsockopt(lfd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(lfd, 1), 0);
  ASSERT_EQ(::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len), 0);

  constexpr std::uint64_t kCap = 64 * 1024;
  auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", ntohs(sa.sin_port));
  EXPECT_EQ(cli->GetMaxSendQueued(), ZypeerCon::kDefaultMaxSendQueued);
  EXPECT_EQ(cli->GetSendDeadline(), ZypeerCon::kDefaultSendDeadlineMs);
  cli->SetMaxSendQueued(kCap);
  cli->SetSendDeadline(0);  // set below, once the link is seen full
  cli->SetRestartDelay(600000);
  SafeConRef<ZypeerCon> holdCli(cli);
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  const int peer = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(WaitUntil([&] { return cli->IsAssociated() && cli->GetFileHandle() >= 0; }));
  ASSERT_EQ(::setsockopt(int(cli->GetFileHandle()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);

  struct Marks {
    std::uint32_t high = GetZypmsgBudgetHigh(), low = GetZypmsgBudgetLow();
    ~Marks() { SetZypmsgBudgetMarks(high, low); }
  } restore;
  SetZypmsgBudgetMarks(20, 10);
  auto poster = std::make_unique<Poster>(&hubs.cli);
  constexpr int kCount = 2000;
  const std::string body(512, 'b');
  for (int i = 0; i < kCount; ++i)
    ASSERT_EQ(poster->PostZypeerMsg(poster->ZypeerMsgFactory(L"Srv", L"Ping", body.data(), short(body.size()))),
              nullptr);
  // The hub's pump routes in order: once this reaches the hub every message above has met the link.
  const std::string mark = "mark";
  ASSERT_EQ(hubs.cli.PostZypeerMsg(new ZypeerMsg(L"Cli", L"Cli", L"Ping", mark.data(), unsigned(mark.size()))),
            nullptr);
  ASSERT_TRUE(WaitUntil([&] { return hubs.cli.count.load() == 1; }));

  // What the link holds: its queue and the batch its write took (which the sender may still be
  // taking when the hub has routed the last message). The link's own login (no body from a hub
  // without keys) may join a queue already full.
  const auto held = [&] { return cli->GetZypeerMsgCount() + cli->InFlightCount(); };
  const std::uint64_t cost = body.size() + ZypeerSendQueue::kMsgOverhead;
  EXPECT_LE(cli->GetSendQueuedBytes(), kCap + ZypeerSendQueue::kMsgOverhead);
  EXPECT_GT(cli->GetSendRefusals(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return poster->Count(0) == int(cli->GetSendRefusals()); }))
      << poster->Count(0) << " of " << cli->GetSendRefusals() << " refusals told";
  // All of it is part of the budget posters see: they are held back while it is full.
  EXPECT_TRUE(WaitUntil([&] { return GetZypmsgLinkQueued() == std::int64_t(held()); }))
      << GetZypmsgLinkQueued() << " in the budget, " << cli->GetZypeerMsgCount() << " queued, "
      << cli->InFlightCount() << " in flight";
  EXPECT_LE(held(), kCap / cost + 1);
  ASSERT_GT(held(), 20u);
  EXPECT_TRUE(ZypmsgBudgetPressed());
  EXPECT_FALSE(WaitZypmsgBudget(0));
  EXPECT_FALSE(log.Has(L"Send timed out"));

  cli->SetSendDeadline(200);
  EXPECT_TRUE(WaitUntil([&] { return log.Has(L"Send timed out"); })) << log.All();
  EXPECT_TRUE(WaitUntil([&] { return !cli->IsAssociated(); }));
  EXPECT_TRUE(WaitUntil([&] { return cli->GetZypeerMsgCount() == 0 && GetZypmsgLinkQueued() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return poster->Count(1) > 0; })) << "the held messages were not answered";
  EXPECT_EQ(poster->Count(2), 0);
  EXPECT_TRUE(WaitUntil([&] { return WaitZypmsgBudget(0); }));
  hubs.cli.CloseHub();  // no reply is dispatched to the poster any more
  poster.reset();
  ::close(peer);
  ::close(lfd);
}

}  // namespace
