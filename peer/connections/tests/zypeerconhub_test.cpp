// Connections posted to a running hub: the life notices run on the hub's pumps
// through the installed connection operations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "peer/connections/zypeercon.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/connections/tests/hub_test_util.h"

namespace {

using contest::PlainHub;
using contest::Reports;
using contest::WaitUntil;

// A client connection with no transport behind it; tells when it is deleted.
class BareCon : public ZypeerCon {
 public:
  BareCon(const wchar_t* addr, std::atomic<bool>* gone) : ZypeerCon(addr, nullptr), m_gone(gone) {
    SetMode(ZypeerCon_Connect);
  }
  ~BareCon() override { m_gone->store(true); }

 private:
  std::atomic<bool>* m_gone;
};

using HubLife = contest::RuntimeTest;

// A closed client restarts after its restart delay when that is 100 ms or
// more; below that the link ends and the connection is deleted. Messages still
// queued when it closes are answered, not lost.
TEST_F(HubLife, RestartAtOneHundredMillisecondsNotNinetyNine) {
  for (std::int64_t delay : {std::int64_t(100), std::int64_t(99)}) {
    PlainHub hub(L"Host");
    std::thread hubThread = hub.SpawnHub();
    ASSERT_TRUE(hubThread.joinable());
    std::atomic<bool> gone{false};
    auto* con = new BareCon(L"Host.Peer", &gone);
    con->SetRestartDelay(delay);
    ASSERT_NE(hub.PostZypeerCon(con), con) << "not posted";
    ASSERT_TRUE(WaitUntil([&] { return con->GetHubId() != 0; }));
    con->PostZypeerMsg(new ZypeerMsg(L"Host", L"Host.Peer/x", L"Pending", "p", 1));
    EXPECT_EQ(con->GetZypeerMsgCount(), 1u);  // no link yet: it waits
    con->Close();
    if (delay >= 100) {
      ASSERT_TRUE(WaitUntil([&] { return con->RestartTimerId() != 0; })) << delay;
      ASSERT_TRUE(WaitUntil([&] { return con->RestartTimerId() == 0; })) << "restart never fired";
      EXPECT_FALSE(gone.load());
      EXPECT_EQ(con->GetZypeerMsgCount(), 0u);  // answered by the close
    } else {
      ASSERT_TRUE(WaitUntil([&] { return gone.load(); })) << "a link below 100 ms was kept";
    }
    hub.CloseHub();
    hubThread.join();
    EXPECT_TRUE(WaitUntil([&] { return gone.load(); })) << "the hub's close left the connection";
  }
}

// A target whose "DropTwice" handler drops a connection twice with two events, both on the
// hub's pump: the CLOSE the first drop posts cannot be handled before the second drop. The
// handler then gives its reference back, so only the CLOSE notice holds the connection.
// Targets are linked into a hub's tree only while no pump walks it: before the hub runs.
class Dropper : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Dropper, ZypeerTarget)
 public:
  Dropper(ZypeerTarget* parent, ZypeerCon* con) : ZypeerTarget(parent, 1), m_con(con) {}
  int On_DropTwice(ZypeerMsg*) {
    m_con->Drop(Zypevent::MakeEvent(Zypevent::kError)->Message(L"first drop"));
    m_con->Drop(Zypevent::MakeEvent(Zypevent::kError)->Message(L"second drop"));
    m_con = nullptr;
    done.store(true);
    return 1;
  }
  std::atomic<bool> done{false};

 private:
  SafeConRef<ZypeerCon> m_con;
};
BEGIN_ZYPEER_MSGMAP(Dropper)
  ZYP_ON_MSG(L"DropTwice", On_DropTwice)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Dropper) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Dropper) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Dropper) END_ZYPEER_CONMAP()

// Two drops of a healthy link post one CLOSE: the first event is reported when
// it closes, the second is discarded; the link then ends and is deleted.
TEST_F(HubLife, TwoDropsCloseOnceAndReportTheFirstEvent) {
  Reports reports;
  PlainHub hub(L"Host");
  std::atomic<bool> gone{false};
  auto* con = new BareCon(L"Host.Peer", &gone);
  con->SetRestartDelay(0);
  Dropper dropper(&hub, con);
  std::thread hubThread = hub.SpawnHub();
  ASSERT_TRUE(hubThread.joinable());
  ASSERT_NE(hub.PostZypeerCon(con), con);
  ASSERT_TRUE(WaitUntil([&] { return con->GetHubId() != 0; }));
  PostZypmsg(new ZypeerMsg(L"Host", L"Host", L"DropTwice", "d", 1), hub.GetHubID());
  ASSERT_TRUE(WaitUntil([&] { return dropper.done.load(); }));
  // the dropper's reference is gone; the CLOSE notice holds its own
  ASSERT_TRUE(WaitUntil([&] { return gone.load(); }));
  EXPECT_EQ(reports.Count(L"first drop"), 1);
  EXPECT_EQ(reports.Count(L"second drop"), 0);
  hub.CloseHub();
  hubThread.join();
}

// Parks inside the receive completion until the test has dropped the link from its own thread,
// then writes to the record as any codec does; notes which threads reset it.
struct Parking {
  std::atomic<int> inside{0};
  std::atomic<bool> dropped{false};
  std::atomic<std::thread::id> pump{};
  std::atomic<int> resetsElsewhere{0};
};
class ParkingCodec : public Zypeerio {
 public:
  explicit ParkingCodec(Parking* p) : m_p(p) {}
  ZypeerMsg* RecvZypeerMsg(std::intptr_t, OVERLAPPEDcon* rec) override {
    m_p->pump.store(std::this_thread::get_id());
    m_p->inside.fetch_add(1);
    WaitUntil([&] { return m_p->dropped.load(); });  // bounded: a broken test does not hang the hub
    rec->received = 0;
    rec->readMarker = 0;
    return nullptr;
  }
  void Reset() override {
    if (std::this_thread::get_id() != m_p->pump.load()) m_p->resetsElsewhere.fetch_add(1);
    Zypeerio::Reset();
  }

 private:
  Parking* m_p;
};

class ParkingCon : public BareCon {
 public:
  ParkingCon(std::atomic<bool>* gone, Parking* p) : BareCon(L"Host.Peer", gone) {
    SetZypeerio(new ParkingCodec(p));
    SetRestartDelay(0);  // the link ends with its CLOSE and the connection goes
  }
};

// A drop from another thread while the hub's pump is inside a completion of the link: the record
// the pump is using and the codec it is reading stay whole until the pump is done with them.
// Each round parks the pump inside the receive completion, drops the link from the test thread,
// then lets the pump write to the record (freed under it before: a use after free) and waits for
// the connection to go.
TEST_F(HubLife, DropFromAnotherThreadLeavesTheRecordsToThePump) {
  PlainHub hub(L"Host");
  std::thread hubThread = hub.SpawnHub();
  ASSERT_TRUE(hubThread.joinable());
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    Parking park;
    std::atomic<bool> gone{false};
    auto* con = new ParkingCon(&gone, &park);
    ASSERT_NE(hub.PostZypeerCon(con), con);
    ASSERT_TRUE(WaitUntil([&] { return con->GetHubId() != 0; }));
    {
      SafeConRef<ZypeerCon> hold(con);
      con->MakeIoRecords(64);
      con->SetAssociated(true);
      con->RearmRecv();
      ASSERT_TRUE(WaitUntil([&] { return park.inside.load() == 1; }));
      con->Drop(nullptr);
      EXPECT_FALSE(con->IsAssociated());
      park.dropped.store(true);
    }
    ASSERT_TRUE(WaitUntil([&] { return gone.load(); })) << "the dropped connection stayed";
    EXPECT_EQ(park.resetsElsewhere.load(), 0) << "the codec was reset off the pump";
    EXPECT_EQ(park.inside.load(), 1);
  }
  hub.CloseHub();
  hubThread.join();
}

}  // namespace
