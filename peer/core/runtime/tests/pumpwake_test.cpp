// The pollable wake of an ordinary pump: what makes its descriptor readable, from which thread.
#include <poll.h>

#include "peer/core/runtime/tests/runtime_test_util.h"

using namespace rtt;

namespace {

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1 && (p.revents & POLLIN);
}

class PumpWake : public RuntimeTest {};

TEST_F(PumpWake, PostsSignalsAndSetsFromOtherThreadsMakeTheDescriptorReadable) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  ZypmsgPumpWake* wake = GetZypmsgPumpHANDLE();
  ASSERT_NE(nullptr, wake);
  const int fd = wake->Fd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fd, wake->Fd());  // one descriptor per pump
  EXPECT_FALSE(Readable(fd, 0));

  const std::vector<std::pair<const char*, std::function<void()>>> wakers = {
      {"a posted message", [me] { PostZypmsg(NewMsg(), me, false); }},
      {"a close signal", [me] { SignalZypmsgPump(me, 1); }},
      {"the event set", [me] { SetZypmsgEvent(me); }},
  };
  for (const auto& [what, wakeIt] : wakers) {
    std::thread other(wakeIt);
    EXPECT_TRUE(Readable(fd, 10000)) << what;
    other.join();
    wake->Drain();
    EXPECT_FALSE(Readable(fd, 0)) << what;
    std::uint32_t sig = 0;
    PumpZypmsg(0, sig);  // takes the item or the signal, so the next round starts empty
  }
  EXPECT_EQ(1u, t.count.load());
}

TEST_F(PumpWake, ASetBeforeTheDescriptorExistsIsNotLost) {
  LogTarget hubT, t;
  HubThread hub(L"Host.Hub", &hubT);
  CreateZypmsgPump(hub.id(), L"Worker", &t);
  const std::uint32_t me = plat::thread_id();
  std::thread([me] { PostZypmsg(NewMsg(), me, false); }).join();
  EXPECT_TRUE(Readable(GetZypmsgPumpHANDLE()->Fd(), 0));
  EXPECT_TRUE(PumpUntil([&] { return t.count.load() == 1; }));
}

}  // namespace
