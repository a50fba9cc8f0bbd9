// A TCP peer that accepts the link and never reads, under posters at full speed with the link's
// default cap: the link's queue may hold more than the process's whole message budget, yet the
// write deadline still drops the link with its report, the queue is given back and answered, and
// local posting goes on. Repeat with --gtest_repeat=N.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/tests/exception_poster.h"
#include "peer/connections/tests/xport_test_util.h"
#include "peer/connections/transports/zypeerconwsa.h"

namespace {

using xport::ReportLog;
using xport::WaitUntil;

// Answering some fifty thousand messages takes the address-checked build half a minute.
constexpr int kAnswerBoundMs = 600000;

struct WsaStall : xport::XportTest {
  // Posts `each` messages from each of `threads` threads to a link whose peer never reads; the link
  // is dropped at a short deadline once everything has met it.
  void Run(int threads, int each) {
    ReportLog log;
    xport::HubPair hubs;
    const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(lfd, 0);
    const int small = 4096;
    ASSERT_EQ(::setsockopt(lfd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(lfd, 1), 0);
    ASSERT_EQ(::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len), 0);

    auto* cli = ZypeerConWsa::ClientFactory(L"Srv", L"127.0.0.1", ntohs(sa.sin_port));
    ASSERT_EQ(cli->GetMaxSendQueued(), ZypeerCon::kDefaultMaxSendQueued);
    cli->SetSendDeadline(0);  // set once everything has met the link
    cli->SetRestartDelay(600000);
    SafeConRef<ZypeerCon> holdCli(cli);
    ASSERT_EQ(hubs.cli.PostZypeerCon(cli), nullptr);
    const int peer = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(WaitUntil([&] { return cli->IsAssociated() && cli->GetFileHandle() >= 0; }));

    std::vector<std::unique_ptr<Poster>> posters;
    for (int t = 0; t < threads; ++t) posters.push_back(std::make_unique<Poster>(&hubs.cli));
    std::vector<std::thread> ts;
    const std::string body(256, 'b');
    for (int t = 0; t < threads; ++t)
      ts.emplace_back([&, t] {
        Poster& p = *posters[std::size_t(t)];
        for (int i = 0; i < each; ++i) {
          try {
            p.PostZypeerMsg(p.ZypeerMsgFactory(L"Srv", L"Ping", body.data(), short(body.size())));
          } catch (Zypevent* e) {
            e->Cancel(false);  // a full budget: this one is not the link's
          }
        }
      });
    for (auto& t : ts) t.join();
    // The hub's pump routes in order: once a mark posted now reaches it, everything above has met
    // the link. The mark is a local post and may find the budget full until the hub catches up.
    const std::string mark = "mark";
    ASSERT_TRUE(WaitUntil([&] {
      try {
        hubs.cli.PostZypeerMsg(new ZypeerMsg(L"Cli", L"Cli", L"Ping", mark.data(), unsigned(mark.size())));
        return true;
      } catch (Zypevent* e) {
        e->Cancel(false);
        return false;
      }
    })) << "no local post was taken while the link filled";
    ASSERT_TRUE(WaitUntil([&] { return hubs.cli.count.load() == 1; }));
    const auto answered = [&](int which) {
      int n = 0;
      for (auto& p : posters) n += p->Count(which);
      return n;
    };
    const int held = int(cli->GetZypeerMsgCount() + cli->InFlightCount());
    EXPECT_EQ(GetZypmsgLinkQueued(), held);
    ASSERT_GT(held, 0);
    ASSERT_TRUE(WaitUntil([&] { return answered(0) == int(cli->GetSendRefusals()); }))
        << answered(0) << " of " << cli->GetSendRefusals() << " refusals told";

    cli->SetSendDeadline(200);
    EXPECT_TRUE(log.WaitFor(L"Send timed out", kAnswerBoundMs)) << held << " held; " << log.All().substr(0, 2000);
    EXPECT_TRUE(WaitUntil([&] { return !cli->IsAssociated(); }));
    EXPECT_TRUE(WaitUntil([&] { return cli->GetZypeerMsgCount() == 0 && GetZypmsgLinkQueued() == 0; }))
        << cli->GetZypeerMsgCount() << " queued, " << GetZypmsgLinkQueued() << " counted";
    EXPECT_TRUE(WaitUntil([&] { return answered(1) == held; }, kAnswerBoundMs)) << answered(1) << " of " << held << " answered";
    EXPECT_EQ(answered(2), 0);
    // Once the answers are taken, local posting goes on: the first try is taken.
    hubs.cli.PostZypeerMsg(new ZypeerMsg(L"Cli", L"Cli", L"Ping", mark.data(), unsigned(mark.size())));
    EXPECT_TRUE(WaitUntil([&] { return hubs.cli.count.load() == 2; }));
    hubs.cli.CloseHub();  // no reply is dispatched to the posters any more
    posters.clear();
    ::close(peer);
    ::close(lfd);
  }
};

// More messages than the budget holds, all to the link.
TEST_F(WsaStall, OnePosterAtFullSpeed) { Run(1, 60000); }
TEST_F(WsaStall, FourPostersAtFullSpeed) { Run(4, 15000); }

}  // namespace
