#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "peer/connections/zypeercon.h"
#include "peer/core/zypeermsg.h"
#include "peer/core/zypeertarget.h"
#include "peer/connections/tests/con_test_util.h"

namespace {

using contest::CatchTarget;
using contest::Msg;

// The first message line of what `f` throws ("" when nothing).
template <typename F>
std::wstring Thrown(F f) {
  try {
    f();
  } catch (Zypevent* e) {
    std::wstring text = e->GetMessageCount() ? e->GetMessage(0) : L"?";
    e->Cancel(false);
    return text;
  }
  return L"";
}

// A connection (not posted to any hub) on one end of a socket pair; the test
// hands its completions to the connection's handler.
struct Life : contest::SocketPairCon {
  void SetUp() override {
    contest::SocketPairCon::SetUp();
    if (HasFatalFailure()) return;
    con->MakeIoRecords(4096);
    con->SetAssociated(true);
    con->SetState(ZypeerConState::kArmed, 0);
  }
  // Handles one completion as a pump thread does; false when none came.
  bool Serve() {
    plat::Completion c;
    if (port.Get(c, 5000) != plat::GetResult::Completion) return false;
    SafeConRef<ZypeerCon> pump(con);
    EXPECT_TRUE(con->On_QueuedCompletionStatus(c.error, c.bytes, OVERLAPPEDcon::FromOverlapped(c.record)));
    return true;
  }
  bool FarSeesEnd() {
    char b[16];
    ssize_t n;
    while ((n = read(far, b, sizeof b)) > 0) {
    }
    return n == 0;
  }
};

// Close-when-idle: with nothing in flight the link drops at once; with a
// message in flight it drops when the queue runs dry, unless a wake-up came in
// between.
TEST_F(Life, CloseWhenIdleSignals) {
  struct Case {
    bool busy;
    bool wake;
    bool dropped;
  };
  for (Case k : {Case{false, false, true}, Case{true, false, true}, Case{true, true, false}}) {
    TearDown();
    hold = nullptr;
    con = new ZypeerCon(L"hub.b", nullptr);
    hold = con;
    SetUp();
    plat::Completion written;
    if (k.busy) {
      con->PostZypeerMsg(Msg(L"A", 1));
      ASSERT_TRUE(Serve());  // the kick: A is written and in flight
      ASSERT_NE(con->InFlight(), nullptr);
      ASSERT_EQ(port.Get(written, 5000), plat::GetResult::Completion);  // held back: A stays in flight
    }
    con->Signal(5, nullptr, 0);
    ASSERT_TRUE(Serve());
    EXPECT_EQ(con->HasState(ZypeerConState::kCloseIdle), k.busy);  // a drop clears the link bits
    if (k.wake) {
      con->Signal(9, nullptr, 0);
      ASSERT_TRUE(Serve());
      EXPECT_FALSE(con->HasState(ZypeerConState::kCloseIdle));
    }
    if (k.busy) {  // A's write completes
      SafeConRef<ZypeerCon> pump(con);
      con->On_QueuedCompletionStatus(written.error, written.bytes, OVERLAPPEDcon::FromOverlapped(written.record));
    }
    EXPECT_EQ(!con->IsAssociated(), k.dropped) << k.busy << k.wake;
    EXPECT_EQ(con->GetState(ZypeerConState::kArmed) == 0, k.dropped);
    EXPECT_EQ(con->GetFileHandle() < 0, k.dropped);
    if (k.dropped) {
      EXPECT_TRUE(FarSeesEnd());
    }
    EXPECT_FALSE(con->HasQueuedOVERLAPPED());
    EXPECT_EQ(con->RefCount(), 1);
    EXPECT_TRUE(owner.caught.empty());
  }
}

// Hub close (kind 3) marks the connection for destruction; kind 1 drops it; an
// unknown kind is refused and its record freed.
TEST_F(Life, SignalKinds) {
  con->Signal(1, nullptr, 0);
  ASSERT_TRUE(Serve());
  EXPECT_FALSE(con->IsAssociated());
  EXPECT_TRUE(FarSeesEnd());

  EXPECT_FALSE(con->PostDestroyState());
  con->Signal(3, nullptr, 0);
  ASSERT_TRUE(Serve());
  EXPECT_TRUE(con->PostDestroyState());

  const std::uint32_t data = 7;
  con->Signal(42, &data, sizeof data);
  EXPECT_EQ(Thrown([&] { Serve(); }), L"Unhandled OVERLAPPEDcon object");
  EXPECT_EQ(con->RefCount(), 1);
}

// A drop keeps the first event and discards later ones; a record in flight
// survives the drop and is deleted quietly when it completes.
TEST_F(Life, DropKeepsFirstEventAndSparesRecordsInFlight) {
  con->RearmRecv();  // the receive record is now in flight
  con->Drop(Zypevent::MakeEvent(Zypevent::kError)->Message(L"first"));
  EXPECT_TRUE(con->HasStoredEvent());
  con->Drop(Zypevent::MakeEvent(Zypevent::kError)->Message(L"second"));  // cancelled unreported
  EXPECT_TRUE(con->HasStoredEvent());
  EXPECT_EQ(con->SendRecord(), nullptr);
  ASSERT_NE(con->RecvRecord(), nullptr);
  ASSERT_TRUE(Serve());  // its completion finds the link gone
  EXPECT_EQ(con->RecvRecord(), nullptr);
  EXPECT_EQ(con->RefCount(), 1);
  EXPECT_TRUE(FarSeesEnd());
}

// A write that fails ends the link with "Send failed"; operations that belong
// to a notice refuse outside it.
TEST_F(Life, FailuresRaised) {
  con->PostZypeerMsg(Msg(L"A", 1));
  ASSERT_TRUE(Serve());  // A written, in flight
  plat::Completion c;
  ASSERT_EQ(port.Get(c, 5000), plat::GetResult::Completion);
  EXPECT_EQ(Thrown([&] { con->On_QueuedCompletionStatus(32, 0, OVERLAPPEDcon::FromOverlapped(c.record)); }),
            L"Send failed");
  EXPECT_EQ(Thrown([&] { con->OnClose(); }), L"Requires ON_ZypeerCon_CLOSE handler state");
  EXPECT_EQ(Thrown([&] { con->OnShutdown(); }), L"Requires ON_ZypeerCon_SHUTDOWN handler state");
  con->SetMode(ZypeerCon_Connect);
  EXPECT_EQ(Thrown([&] { con->Restart(100); }), L"Requires ON_ZypeerCon_CLOSE handler state");
  EXPECT_EQ(Thrown([&] { con->On_PITimer(false, 12345, 0); }), L"");  // reported, not thrown
  // The message in flight when the link failed is answered when it closes.
  EXPECT_EQ(con->AnswerUndelivered(), 1u);
  ASSERT_EQ(owner.caught.size(), 1u);
  EXPECT_STREQ(owner.caught[0]->c_name(), L"ZypmsgException");
}

}  // namespace
