// Local-socket ("named pipe") transport: two hubs over one name, the held name refused, a stale
// socket file replaced, and the listener that turns into the link under the default handlers.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>

#include "peer/connections/tests/xport_test_util.h"
#include "peer/connections/transports/zypeerconpipe.h"

namespace {

using xport::HubPair;
using xport::ReportLog;
using xport::WaitUntil;

std::wstring UniqueName(const char* tag) {
  return L"\\\\.\\pipe\\xport-" + std::wstring(tag, tag + std::strlen(tag)) + L"-" + std::to_wstring(getpid());
}

struct PipeLink : xport::XportTest {};

// The service connection becomes the link when a client arrives and hands the name to a spawned
// listener: under the default ACCEPT handler the link stays up and logs in, and the spawned
// listener takes the next client.
TEST_F(PipeLink, TwoHubsExchangeAndTheListenerBecomesTheLink) {
  HubPair hubs;
  const std::wstring name = UniqueName("pair");
  auto* svc = ZypeerConPipe::ServiceFactory(L"Srv", name.c_str());
  svc->SetZypadomain(L"*");  // any hub may log in
  EXPECT_EQ(svc->TrustClass(), 1);
  SafeConRef<ZypeerCon> holdSvc(svc);
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  auto* cli = ZypeerConPipe::ClientFactory(L"Srv", name.c_str());
  SafeConRef<ZypeerCon> holdCli(cli);
  ASSERT_TRUE(WaitUntil([&] { return peertest::UnixListening(ZypeerConPipe::SocketPath(name)); }));
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return cli->HasState(0x20) && svc->HasState(0x20); })) << "no login";
  EXPECT_EQ(svc->GetMode(), ZypeerCon_Accept);
  EXPECT_EQ(svc->GetPeerProcessId(), getpid());
  EXPECT_EQ(cli->TrustClass(), 1);
  hubs.ExchangeBothWays(50);
  // The spawned listener serves a second client of the same name.
  xport::EchoHub third(L"Third");
  std::thread thirdThread = third.SpawnHub();
  auto* cli2 = ZypeerConPipe::ClientFactory(L"Srv", name.c_str());
  SafeConRef<ZypeerCon> holdCli2(cli2);
  ASSERT_EQ(third.PostZypeerCon(cli2), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return cli2->HasState(0x20); })) << "the spawned listener did not accept";
  third.PostZypeerMsg(new ZypeerMsg(L"Third", L"Srv", L"Ping", "3", 1));
  EXPECT_TRUE(WaitUntil([&] { return hubs.srv.count.load() == 51; }));
  third.CloseHub();
  thirdThread.join();
}

// A second service on a name that a live service holds is refused, not joined; the first goes on.
TEST_F(PipeLink, HeldNameIsRefused) {
  ReportLog log;
  HubPair hubs;
  const std::wstring name = UniqueName("held");
  auto* first = ZypeerConPipe::ServiceFactory(L"Srv", name.c_str());
  first->SetZypadomain(L"*");  // any hub may log in
  ASSERT_EQ(hubs.srv.PostZypeerCon(first), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return peertest::UnixListening(ZypeerConPipe::SocketPath(name)); }));
  auto* second = ZypeerConPipe::ServiceFactory(L"Srv2", name.c_str());
  second->SetZypadomain(L"*");  // any hub may log in
  ASSERT_EQ(hubs.cli.PostZypeerCon(second), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return log.Count(L"refused: the name already has an instance") == 1; })) << log.All();
  auto* cli = ZypeerConPipe::ClientFactory(L"Srv", name.c_str());
  xport::EchoHub other(L"Other");
  std::thread t = other.SpawnHub();
  ASSERT_EQ(other.PostZypeerCon(cli), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return GetZypmsgHubConCount(hubs.srv.GetHubID()) == 2; }));
  other.CloseHub();
  t.join();
}

// A socket file left by a process that ended is replaced; the service then accepts.
TEST_F(PipeLink, StaleSocketFileIsReplaced) {
  const std::wstring name = UniqueName("stale");
  const std::string path = ZypeerConPipe::SocketPath(name);
  ASSERT_FALSE(path.empty());
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sun{};
    sun.sun_family = AF_UNIX;
    std::memcpy(sun.sun_path, path.data(), path.size());
    unlink(path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sun), sizeof sun), 0);
    close(fd);  // the file stays, nobody listens
  }
  HubPair hubs;
  auto* svc = ZypeerConPipe::ServiceFactory(L"Srv", name.c_str());
  svc->SetZypadomain(L"*");  // any hub may log in
  SafeConRef<ZypeerCon> holdSvc(svc);
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  auto* cli = ZypeerConPipe::ClientFactory(L"Srv", name.c_str());
  cli->SetRestartDelay(100);
  SafeConRef<ZypeerCon> holdCli(cli);
  ASSERT_TRUE(WaitUntil([&] { return svc->IsAssociated(); }));
  ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return cli->HasState(0x20); }));
  hubs.ExchangeBothWays(2);
}

// A client and a second service that come while the first service has bound its name but does not
// listen yet: the client is not refused, and the second service finds the name live, not stale.
struct BeforeListen {
  static inline std::atomic<bool> armed{false};
  static inline std::function<void()> act;
  static void Hook() {
    if (armed.exchange(false)) act();
  }
};

TEST_F(PipeLink, NameIsNotTakenOrRefusedBetweenBindAndListen) {
  ReportLog log;
  HubPair hubs;
  xport::EchoHub third(L"Third");
  std::thread thirdThread = third.SpawnHub();
  const std::wstring name = UniqueName("window");
  auto* cli = ZypeerConPipe::ClientFactory(L"Srv", name.c_str());
  cli->SetRestartDelay(60000);  // a refused connect would stay visible
  SafeConRef<ZypeerCon> holdCli(cli);
  auto* second = ZypeerConPipe::ServiceFactory(L"Srv2", name.c_str());
  second->SetZypadomain(L"*");
  BeforeListen::act = [&] {
    ASSERT_EQ(third.PostZypeerCon(cli), nullptr);
    ASSERT_EQ(hubs.cli.PostZypeerCon(second), nullptr);
    // Both block until the first listens; without that they act inside the window.
    WaitUntil([&] { return log.Count(L"CreateFile(") > 0 || peertest::UnixListening(ZypeerConPipe::SocketPath(name)); },
              300);
  };
  BeforeListen::armed = true;
  ZypeerConPipe::SetBeforeListenHookForTests(&BeforeListen::Hook);
  auto* first = ZypeerConPipe::ServiceFactory(L"Srv", name.c_str());
  first->SetZypadomain(L"*");
  SafeConRef<ZypeerCon> holdFirst(first);
  ASSERT_EQ(hubs.srv.PostZypeerCon(first), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return log.Count(L"refused: the name already has an instance") == 1; })) << log.All();
  EXPECT_TRUE(WaitUntil([&] { return cli->HasState(0x20); })) << log.All();
  EXPECT_EQ(log.Count(L"CreateFile("), 0) << log.All();
  EXPECT_EQ(first->GetMode(), ZypeerCon_Accept) << "the client did not reach the first service";
  ZypeerConPipe::SetBeforeListenHookForTests(nullptr);
  third.CloseHub();
  thirdThread.join();
}

// Access texts of another security model and remote names cannot be honoured: both are refused.
TEST_F(PipeLink, CustomAccessAndRemoteNamesAreRefused) {
  ReportLog log;
  HubPair hubs;
  auto* custom = ZypeerConPipe::ServiceFactory(L"Srv", UniqueName("custom").c_str());
  custom->SetZypadomain(L"*");  // any hub may log in
  custom->SetPipeAccess(1, L"D:P(A;;FA;;;WD)");
  custom->SetPipeAccess(3, nullptr);  // ignored
  EXPECT_EQ(custom->GetPipeAccess(), 1);
  ASSERT_EQ(hubs.srv.PostZypeerCon(custom), nullptr);
  auto* remote = ZypeerConPipe::ClientFactory(L"Srv", L"\\\\server\\pipe\\x");
  EXPECT_EQ(remote->TrustClass(), 0);
  remote->SetRestartDelay(0);
  ASSERT_EQ(hubs.cli.PostZypeerCon(remote), nullptr);
  ASSERT_TRUE(WaitUntil([&] {
    return log.Count(L"does not parse") == 1 && log.Count(L"CreateFile(\\\\server\\pipe\\x) failed") == 1;
  })) << log.All();
  EXPECT_TRUE(ZypeerConPipe::SocketPath(L"\\\\server\\pipe\\x").empty());
  EXPECT_TRUE(ZypeerConPipe::SocketPath(L"//./pipe/a/b").empty());
  EXPECT_EQ(ZypeerConPipe::SocketPath(L"//./PIPE/Name"), ZypeerConPipe::SocketPath(L"\\\\.\\pipe\\name"));
}

// The login deadline goes to the connection that became the link: a client that connects and
// never logs in is dropped when it passes, while the spawned listener stays.
TEST_F(PipeLink, LoginDeadlineDropsASilentClient) {
  ReportLog log;
  HubPair hubs;
  const std::wstring name = UniqueName("silent");
  auto* svc = ZypeerConPipe::ServiceFactory(L"Srv", name.c_str());
  svc->SetZypadomain(L"*");  // any hub may log in
  svc->SetLoginDeadline(100);
  ASSERT_EQ(hubs.srv.PostZypeerCon(svc), nullptr);
  const std::string path = ZypeerConPipe::SocketPath(name);
  sockaddr_un sun{};
  sun.sun_family = AF_UNIX;
  std::memcpy(sun.sun_path, path.data(), path.size());
  ASSERT_TRUE(WaitUntil([&] { return peertest::UnixListening(path); }));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sun), sizeof sun), 0);
  ASSERT_EQ(write(fd, "x", 1), 1);  // not a frame: nothing logs in
  EXPECT_TRUE(WaitUntil([&] { return log.Count(L"Login timed out") == 1; })) << log.All();
  char c;
  EXPECT_EQ(read(fd, &c, 1), 0) << "the silent link was not closed";
  close(fd);
  EXPECT_TRUE(WaitUntil([&] { return GetZypmsgHubConCount(hubs.srv.GetHubID()) == 1; }));
  EXPECT_EQ(access(path.c_str(), F_OK), 0) << "the name went with the link";
}

}  // namespace
