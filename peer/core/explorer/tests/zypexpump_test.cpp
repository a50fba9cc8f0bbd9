// The explorer of a hub over real connections: clients are raw socket ends speaking the frame
// format to connections the explorer accepted; the hub's own peer is another socket end.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/codec/zypframe.h"
#include "peer/connections/tests/con_link_fixture.h"
#include "peer/connections/transports/zypeerconwsa.h"
#include "peer/connections/zypeercon.h"
#include "peer/core/explorer/zypexpump.h"
#include "peer/core/runtime/zypmsgexp.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeermsg.h"
#include "peer/security/store/keystore.h"
#include "peer/security/zypcng.h"
#include "peer/testing/peertest.h"

namespace {

using peertest::kBoundMs;
using peertest::PlainHub;
using peertest::WaitUntil;
using Reports = peertest::TextLog;

// An accepted stream link: reading nothing means the other end has gone.
class PairCon : public ZypeerCon {
 public:
  explicit PairCon(int fd) : ZypeerCon(L"", nullptr) {
    SetMode(ZypeerCon_Accept);
    SetFileHandle(fd);
  }
  bool RecvZeroIsOrderlyClose() const override { return true; }
};

// A listening service whose "accepts" are socket ends the test hands it.
class PairListener : public ZypeerCon {
 public:
  explicit PairListener(const wchar_t* addr) : ZypeerCon(addr, nullptr) { SetMode(ZypeerCon_SERVICE); }
  void Listened() { PostNotice(zypcon::kListen); }
  void Incoming(int fd) {
    {
      std::lock_guard<std::mutex> hold(m_m);
      m_fds.push_back(fd);
    }
    PostNotice(zypcon::kAccept);
  }
  ZypeerCon* AcceptSpawn(ZypeerCon*) override {
    int fd;
    {
      std::lock_guard<std::mutex> hold(m_m);
      if (m_fds.empty()) return nullptr;
      fd = m_fds.front();
      m_fds.pop_front();
    }
    return ZypeerCon::AcceptSpawn(new PairCon(fd));
  }

 private:
  std::mutex m_m;
  std::deque<int> m_fds;
};

// The hub's own outgoing link to a peer, on one socket end.
class PairPeerCon : public ZypeerCon {
 public:
  PairPeerCon(const wchar_t* addr, int fd) : ZypeerCon(addr, nullptr) {
    SetMode(ZypeerCon_Connect);
    SetRestartDelay(0);
    SetFileHandle(fd);
  }
  // The transport's connect has completed.
  void Connected() {
    if (GetPort()->Associate(int(GetFileHandle()), GetCompletionKey()) != 0) ADD_FAILURE() << "associate";
    SetAssociated(true);
    m_connect = MakeOVERLAPPED(0);
    PostOVERLAPPED(m_connect);
  }
};

// The far end of a link: writes message images, reads frames.
class RawEnd {
 public:
  explicit RawEnd(int fd) : m_fd(fd) {}
  ~RawEnd() { Close(); }
  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  void Send(ZypeerMsg* raw) {
    std::unique_ptr<ZypeerMsg> m(raw);
    const std::uint32_t n = m->PrepareZypiomage();
    ASSERT_GT(n, 0u);
    ASSERT_EQ(write(m_fd, m->Zypiomage(), n), ssize_t(n));
  }
  // The next message, null when none came within the bound.
  std::unique_ptr<ZypeerMsg> Recv(int ms = kBoundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::vector<std::uint8_t> frame;
    for (;;) {
      if (m_reader.Next(frame) == zypframe::FrameReader::Result::kFrame)
        return std::unique_ptr<ZypeerMsg>(ZypeerMsg::FromBytes(frame.data(), frame.size()));
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) return nullptr;
      std::uint8_t buf[8192];
      const ssize_t k = read(m_fd, buf, sizeof buf);
      if (k <= 0) return nullptr;
      m_reader.Feed(buf, std::size_t(k));
    }
  }
  // The next message named `name`, skipping others.
  std::unique_ptr<ZypeerMsg> RecvNamed(const wchar_t* name) {
    for (;;) {
      auto m = Recv();
      if (!m || std::wstring(m->c_name()) == name) return m;
    }
  }
  int fd() const { return m_fd; }

 private:
  int m_fd;
  zypframe::FrameReader m_reader;
};

std::wstring Str(const wchar_t* s) { return s ? s : L""; }
std::string Narrow(const wchar_t* s) {
  const std::wstring w = Str(s);
  return std::string(w.begin(), w.end());
}

// One command item of a control message.
struct Cmd {
  const wchar_t* name;
  int id = 0;
  bool verbose = false;
};

ZypeerMsg* Ctrl(const wchar_t* src, const wchar_t* hub, std::initializer_list<Cmd> cmds) {
  auto* m = new ZypeerMsg(src, hub, L"ZypexpumpCtrl", nullptr, 0);
  QevmsgField body = m->r_datn();
  for (const Cmd& c : cmds) {
    QevmsgField item = body.r_Desc().PushBack(c.name);
    if (c.id) item.r_Attr().PushBack(L"ID", QevmsgData(static_cast<std::int32_t>(c.id)));
    if (c.verbose) item.r_Attr().PushBack(L"Dsc", QevmsgData(L""));
  }
  return m;
}

class Explorer : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(8);
    m_base = g_ZypeerMsgInstances.load();
    Zypevent::ClearZypevent();
    m_hubThread = hub.SpawnHub();
    ASSERT_TRUE(m_hubThread.joinable());
  }
  void TearDown() override {
    clients.clear();
    hub.CloseHub();
    if (m_hubThread.joinable()) m_hubThread.join();
    CleanupZypmsg();
    EXPECT_EQ(0u, GetZypmsgCount(0xFFFFFFFFu)) << "items left in the process";
    EXPECT_EQ(m_base, g_ZypeerMsgInstances.load()) << "messages leaked or freed twice";
    Zypevent::ClearZypevent();
  }

  // An explorer explicitly allowed on this unauthenticated hub, with a listener.
  ZypeerExpump* StartExplorer() {
    ZypeerExpump* e = ZypeerExpump::ZypeerExpump_ACTIVATE(&hub, nullptr, ZypexpAuth::AllowUnauthenticated);
    if (!e) return nullptr;
    listener = new PairListener(L"Svc.Door");
    if (e->PostZypeerCon(listener) != nullptr) return nullptr;
    if (!WaitUntil([&] { return listener->GetHubId() != 0; })) return nullptr;
    listener->Listened();
    return e;
  }
  // A client connected to the explorer (not logged in yet).
  RawEnd& Connect() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    clients.push_back(std::make_unique<RawEnd>(sv[1]));
    listener->Incoming(sv[0]);
    return *clients.back();
  }
  // Logs a client in; its slot address, or empty when refused.
  std::wstring Login(RawEnd& c) {
    c.Send(new ZypeerMsg(L"", L"", L"ZypmsgLogin", nullptr, 0));
    auto ack = c.Recv();
    if (!ack || Str(ack->c_name()) != L"ZypmsgLoginAck") return std::wstring();
    // The acknowledgement carries the slot number, little-endian, which the address ends with.
    const std::wstring slot = Str(ack->GetDestin());
    EXPECT_EQ(ack->DataSize(), 4u);
    if (ack->DataSize() == 4) {
      const auto* b = static_cast<const std::uint8_t*>(ack->Data());
      const std::uint32_t n = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
      EXPECT_EQ(slot.substr(slot.rfind(L"XC")), L"XC" + std::to_wstring(n));
    }
    return slot;
  }
  // A marker that goes from the client through the explorer and the hub and back: when it is
  // in, everything the client sent before it has been acted on and answered.
  std::unique_ptr<ZypeerMsg> SendMarker(RawEnd& c, const std::wstring& src) {
    const std::wstring name = L"Marker" + std::to_wstring(++m_markers);
    c.Send(new ZypeerMsg(src.c_str(), (src + L".Mark").c_str(), name.c_str(), "m", 1));
    return std::unique_ptr<ZypeerMsg>(new ZypeerMsg(L"", L"", name.c_str(), nullptr, 0));
  }
  void Settle(RawEnd& c, const std::wstring& src) {
    auto want = SendMarker(c, src);
    ASSERT_NE(c.RecvNamed(want->c_name()), nullptr) << "the marker did not come back";
  }
  void CtrlAndSettle(RawEnd& c, const std::wstring& src, std::initializer_list<Cmd> cmds) {
    c.Send(Ctrl(src.c_str(), L"Svc", cmds));
    Settle(c, src);
  }

  PlainHub hub{L"Svc"};
  PairListener* listener = nullptr;
  std::vector<std::unique_ptr<RawEnd>> clients;
  std::uint32_t m_base = 0;
  int m_markers = 0;
  std::thread m_hubThread;
};

// The explorer reads the hub's insides and carries messages into it: on a hub that does not
// require authentication it starts only when asked for explicitly.
TEST_F(Explorer, StartsOnAnUnauthenticatedHubOnlyWhenOptedIn) {
  Reports reports;
  EXPECT_EQ(ZypeerExpump::ZypeerExpump_ACTIVATE(&hub), nullptr);
  EXPECT_EQ(hub.GetZypeerExpump(), nullptr);
  EXPECT_TRUE(reports.Has({L"will not start", L"does not require authentication"})) << "no clear refusal";

  Zypevent* thrown = nullptr;
  try {
    ZypeerExpump::DynamicCreate(&hub);
  } catch (Zypevent* e) {
    thrown = e;
  }
  ASSERT_NE(thrown, nullptr);
  thrown->Cancel(false);
  EXPECT_EQ(hub.GetZypeerExpump(), nullptr);

  ZypeerExpump* e = ZypeerExpump::ZypeerExpump_ACTIVATE(&hub, nullptr, ZypexpAuth::AllowUnauthenticated);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(hub.GetZypeerExpump(), e);
  EXPECT_TRUE(ZypmsgPumpExists(e->GetExpumpID()));
  // A second activation keeps the running explorer and deletes the one offered.
  auto* spare = new ZypeerExpump(&hub, ZypexpAuth::AllowUnauthenticated);
  EXPECT_EQ(ZypeerExpump::ZypeerExpump_ACTIVATE(&hub, spare), e);
  // Destroyed directly, it leaves the hub without an explorer (and nothing for it to delete).
  const std::uint32_t pump = e->GetExpumpID();
  EXPECT_EQ(ZypeerExpump::ZypeerExpump_DESTROY(e), nullptr);
  EXPECT_EQ(hub.GetZypeerExpump(), nullptr);
  EXPECT_FALSE(ZypmsgPumpExists(pump));
}

// Each logged-in client gets the first free slot, XC0 to XC31; the 33rd is refused and its link
// ends. A client naming itself at login is refused too.
TEST_F(Explorer, ThirtyTwoSlotsThenRefusal) {
  Reports reports;
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  for (int n = 0; n < 32; ++n) {
    RawEnd& c = Connect();
    ASSERT_EQ(Login(c), L"Svc.XC" + std::to_wstring(n)) << n;
  }
  RawEnd& late = Connect();
  late.Send(new ZypeerMsg(L"", L"", L"ZypmsgLogin", nullptr, 0));
  EXPECT_EQ(late.Recv(), nullptr) << "the 33rd client was answered";
  EXPECT_TRUE(WaitUntil([&] { return reports.Has({L"No free ECid exploration slots available", L"Connection request denied"}); }));

  // A client presenting an address of its own is refused.
  RawEnd& named = Connect();
  named.Send(new ZypeerMsg(L"Svc.Mine", L"", L"ZypmsgLogin", nullptr, 0));
  EXPECT_EQ(named.Recv(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return reports.Has({L"Null Zypaddr expected, not [Svc.Mine]", L"Connection request denied"}); }));
}

// The registration tables: R appends (replacing the client's own entry of that filter, or all of
// them for filter 0), D removes, Q registers nothing; a control from under a slot registers the
// slot.
TEST_F(Explorer, RegisterQueryDropTables) {
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  RawEnd& c = Connect();
  const std::wstring me = Login(c);
  ASSERT_EQ(me, L"Svc.XC0");
  using Pmp = std::vector<std::pair<std::wstring, std::uint32_t>>;
  auto pumps = [&] {
    Pmp out;
    for (const auto& r : e->PmpRegistrations()) out.emplace_back(r.client, r.pumpId);
    return out;
  };
  auto cons = [&] {
    std::vector<std::pair<std::wstring, std::int64_t>> out;
    for (const auto& r : e->ConRegistrations()) out.emplace_back(r.client, r.conId);
    return out;
  };
  struct Step {
    std::vector<Cmd> cmds;
    Pmp pumpsAfter;
    std::size_t consAfter;
    std::size_t hubsAfter;
  };
  const std::vector<Step> steps = {
      {{{L"RPmp", 5}}, {{me, 5}}, 0, 0},
      {{{L"RPmp", 5}}, {{me, 5}}, 0, 0},
      {{{L"RPmp", 7}}, {{me, 5}, {me, 7}}, 0, 0},
      {{{L"DPmp", 7}}, {{me, 5}}, 0, 0},
      {{{L"RPmp", 0}}, {{me, 0}}, 0, 0},
      {{{L"QPmp", 0}, {L"QCon"}}, {{me, 0}}, 0, 0},
      {{{L"RCon", 3}, {L"RCon", 4}, {L"RHub"}}, {{me, 0}}, 2, 1},
      {{{L"DCon", 3}}, {{me, 0}}, 1, 1},
      {{{L"DCon", 0}, {L"DHub"}, {L"DPmp", 0}}, {}, 0, 0},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    c.Send([&] {
      auto* m = new ZypeerMsg(me.c_str(), L"Svc", L"ZypexpumpCtrl", nullptr, 0);
      for (const Cmd& cmd : s.cmds) {
        QevmsgField item = m->r_datn().r_Desc().PushBack(cmd.name);
        if (cmd.id) item.r_Attr().PushBack(L"ID", QevmsgData(static_cast<std::int32_t>(cmd.id)));
      }
      return m;
    }());
    Settle(c, me);
    if (HasFatalFailure()) return;
    EXPECT_EQ(pumps(), s.pumpsAfter) << "step " << i;
    EXPECT_EQ(cons().size(), s.consAfter) << "step " << i;
    EXPECT_EQ(e->HubRegistrations().size(), s.hubsAfter) << "step " << i;
  }
  // From an address under the slot: the slot is registered.
  CtrlAndSettle(c, me + L".Tool.Pane", {{L"RHub"}});
  ASSERT_EQ(e->HubRegistrations().size(), 1u);
  EXPECT_EQ(e->HubRegistrations()[0].client, me);
}

// Reports raised without a destination reach the registered clients whose filter is 0 or the
// report's value, each on its own link.
TEST_F(Explorer, ReportsFanOutByFilter) {
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  RawEnd& a = Connect();
  RawEnd& b = Connect();
  RawEnd& c = Connect();
  const std::wstring sa = Login(a), sb = Login(b), sc = Login(c);
  ASSERT_EQ(sc, L"Svc.XC2");
  const std::uint32_t hubPump = hub.GetHubID();
  CtrlAndSettle(a, sa, {{L"RPmp", 0}});
  CtrlAndSettle(b, sb, {{L"RPmp", int(hubPump)}});
  CtrlAndSettle(c, sc, {{L"RPmp", 5}});
  ZypexpReportPmp(hub.GetHubID(), hubPump, nullptr, 1);
  for (RawEnd* r : {&a, &b}) {
    auto m = r->RecvNamed(L"ZypexpumpPmp");
    ASSERT_NE(m, nullptr);
    // The registrations' own answers were taken while settling: this is the report's copy.
    EXPECT_EQ(m->r_datn().c_uint(), hubPump);
  }
  // C's filter does not take it: once A and B have theirs, the next thing C gets is its marker.
  auto mark = SendMarker(c, sc);
  auto next = c.Recv();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(Str(next->c_name()), Str(mark->c_name()));
}

// The three reports carry the fields their readers rely on.
TEST_F(Explorer, HubPumpAndConnectionReportFields) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  RawEnd peer(sv[1]);
  auto* link = new PairPeerCon(L"Svc.Peer", sv[0]);
  ASSERT_EQ(hub.PostZypeerCon(link), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return link->GetHubId() != 0; }));
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  RawEnd& c = Connect();
  const std::wstring me = Login(c);
  ASSERT_FALSE(me.empty());

  c.Send(Ctrl(me.c_str(), L"Svc", {{L"QHub"}}));
  auto h = c.RecvNamed(L"ZypexpumpHub");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Str(h->GetSource()), L"Svc");
  EXPECT_EQ(Str(h->GetDestin()), me);
  QevmsgField hd = h->r_datn();
  EXPECT_TRUE(hd.Exists(L"Machine"));
  EXPECT_TRUE(hd.Exists(L"Executable"));
  EXPECT_EQ(Str(hd.SelectItem(L"Executable").c_wstr()), L"peer_explorer_tests");
  QevmsgField hubTree = hd.SelectItem(L"{ZypeerHub}");
  ASSERT_FALSE(hubTree.IsVoid());
  EXPECT_EQ(Str(hubTree.SelectItem(L"Zypaddr").c_wstr()), L"Svc");

  c.Send(Ctrl(me.c_str(), L"Svc", {{L"QPmp", int(e->GetExpumpID())}}));
  auto p = c.RecvNamed(L"ZypexpumpPmp");
  ASSERT_NE(p, nullptr);
  QevmsgField pd = p->r_datn();
  EXPECT_EQ(pd.c_uint(), e->GetExpumpID());
  QevmsgField pump = pd.SelectItem(L"Expump");
  ASSERT_FALSE(pump.IsVoid());
  EXPECT_EQ(pump.SelectItem(L"PumpID").c_uint(), e->GetExpumpID());
  EXPECT_EQ(Str(pump.SelectItem(L"Function").c_wstr()), L"Anon");
  EXPECT_EQ(Str(pump.SelectItem(L"Class").c_wstr()), L"ZypeerCon");

  // Whatever id is asked, every connection of the hub is answered (the explorer's own are not).
  c.Send(Ctrl(me.c_str(), L"Svc", {{L"QCon", 12345}}));
  auto k = c.RecvNamed(L"ZypexpumpCon");
  ASSERT_NE(k, nullptr);
  QevmsgField conTree = k->r_datn().SelectItem(L"Svc.Peer");
  ASSERT_FALSE(conTree.IsVoid());
  EXPECT_EQ(conTree.r_Attr().SelectItem(L"ConID").c_data().c_uint64(), link->GetZypconID());
  EXPECT_NE(link->GetZypconID(), 0u);
  EXPECT_EQ(conTree.r_Attr().SelectItem(L"ConMode").c_int(), ZypeerCon_Connect);
  EXPECT_TRUE(conTree.r_Attr().Exists(L"Zypaddr"));
  EXPECT_EQ(k->r_datn().c_int(), static_cast<std::int32_t>(link->GetZypconID()));
}

// A logged-in client's message for a peer of the hub leaves through the hub's link to that peer;
// a client that sends before it has logged in loses its link, and nothing it sent reaches the hub.
TEST_F(Explorer, ClientToHubRoutingOnlyAfterLogin) {
  Reports reports;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  RawEnd peer(sv[1]);
  auto* link = new PairPeerCon(L"Svc.Peer", sv[0]);
  ASSERT_EQ(hub.PostZypeerCon(link), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return link->GetHubId() != 0; }));
  link->Connected();
  auto login = peer.Recv();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(Str(login->c_name()), L"ZypmsgLogin");

  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  RawEnd& early = Connect();
  // Before login: the message claims the first slot's address.
  early.Send(new ZypeerMsg(L"Svc.XC0", L"Svc.Peer.Desk", L"Early", "e", 1));
  EXPECT_EQ(early.Recv(), nullptr) << "a client that sent before login kept its link";
  EXPECT_TRUE(WaitUntil([&] { return reports.Has({L"Application message received before login"}); }));
  RawEnd& c = Connect();
  const std::wstring me = Login(c);
  ASSERT_EQ(me, L"Svc.XC0");
  c.Send(new ZypeerMsg((me + L".Tool").c_str(), L"Svc.Peer.Desk", L"Late", "l", 1));
  auto got = peer.Recv();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(Str(got->c_name()), L"Late") << "a message sent before login reached the hub";
  EXPECT_EQ(Str(got->GetSource()), me + L".Tool");

  // The other way: a message of the hub for a place under the client's slot goes out on its link.
  delete hub.PostZypeerMsg(new ZypeerMsg(L"Svc", (me + L".Tool").c_str(), L"Note", "n", 1));
  auto note = c.RecvNamed(L"Note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(Str(note->GetSource()), L"Svc");
}

// A closing slot connection takes its client's registrations with it and frees the slot; a
// connection that held no slot is reported and closed all the same.
TEST_F(Explorer, ClosingALinkFreesItsSlotAndRegistrations) {
  Reports reports;
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  RawEnd& a = Connect();
  RawEnd& b = Connect();
  ASSERT_EQ(Login(a), L"Svc.XC0");
  ASSERT_EQ(Login(b), L"Svc.XC1");
  CtrlAndSettle(a, L"Svc.XC0", {{L"RHub"}, {L"RPmp", 0}, {L"RCon", 0}});
  CtrlAndSettle(b, L"Svc.XC1", {{L"RHub"}});
  a.Close();
  ASSERT_TRUE(WaitUntil([&] { return !e->ConExists(L"Svc.XC0"); })) << "the closed link kept its slot";
  EXPECT_TRUE(e->PmpRegistrations().empty());
  EXPECT_TRUE(e->ConRegistrations().empty());
  ASSERT_EQ(e->HubRegistrations().size(), 1u);
  EXPECT_EQ(e->HubRegistrations()[0].client, L"Svc.XC1");
  RawEnd& again = Connect();
  EXPECT_EQ(Login(again), L"Svc.XC0");

  // The idle client's accept is its own notice, not ordered with the other client's traffic: wait
  // for the connection itself.
  const int before = EnumZypexpCon(e->GetExpumpID(), nullptr) + 1;
  RawEnd& idle = Connect();
  ASSERT_TRUE(WaitUntil([&] { return EnumZypexpCon(e->GetExpumpID(), nullptr) == before; }));
  idle.Close();
  EXPECT_TRUE(WaitUntil([&] { return EnumZypexpCon(e->GetExpumpID(), nullptr) == before - 1; }));
  EXPECT_TRUE(WaitUntil([&] { return reports.Has({L"Unknown connection closure"}); }));
}

// The explorer serves a real TCP listener: a client connecting over loopback logs in to a slot
// and is answered on that link.
TEST_F(Explorer, ServesClientsOverLoopbackTcp) {
  ZypeerExpump* e = ZypeerExpump::ZypeerExpump_ACTIVATE(&hub, nullptr, ZypexpAuth::AllowUnauthenticated);
  ASSERT_NE(e, nullptr);
  auto* svc = ZypeerConWsa::ServiceFactory(L"Svc.Tcp", 0);
  svc->SetFamily(ZypeerConFamily_IPv4);
  svc->SetListenScope(ZypeerConScope_Loopback);
  ASSERT_EQ(e->PostZypeerCon(svc), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; })) << "the explorer's TCP service never listened";
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(svc->GetIPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  clients.push_back(std::make_unique<RawEnd>(fd));
  RawEnd& c = *clients.back();
  const std::wstring me = Login(c);
  ASSERT_EQ(me, L"Svc.XC0");
  c.Send(Ctrl(me.c_str(), L"Svc", {{L"QHub"}}));
  auto answer = c.RecvNamed(L"ZypexpumpHub");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(Str(answer->GetDestin()), me);
}

// The explorer finds its clients by address and signals them by pattern: a drop signal to every
// slot ends their links and frees the slots.
TEST_F(Explorer, QueryAndSignalClientsByAddress) {
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  RawEnd& a = Connect();
  RawEnd& b = Connect();
  ASSERT_EQ(Login(a), L"Svc.XC0");
  ASSERT_EQ(Login(b), L"Svc.XC1");
  SafeConRef<ZypeerCon> found;
  ASSERT_TRUE(e->ConQuery(L"Svc.XC1", found));
  EXPECT_EQ(found->GetZypaddress(), L"Svc.XC1");
  EXPECT_TRUE(found->HasState(3 | ZypeerConState::kLoggedIn)) << "a slot client is marked and stays logged in";
  found = nullptr;
  EXPECT_FALSE(e->ConQuery(L"Svc.XC2", found));
  EXPECT_FALSE(found);
  EXPECT_FALSE(e->ConSignal(L"Svc.XC9", 1, nullptr, 0));
  EXPECT_TRUE(e->ConSignal(L"Svc.XC*", 1, nullptr, 0));
  EXPECT_EQ(a.Recv(), nullptr);
  EXPECT_EQ(b.Recv(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return !e->ConExists(L"Svc.XC0") && !e->ConExists(L"Svc.XC1"); }));
  EXPECT_TRUE(e->ConExists(L"Svc.Door")) << "the listener does not match the pattern";
}

// A report addressed to a client that cannot be reached comes back as an exception, and that
// client's registrations, of every kind and filter, are removed.
TEST_F(Explorer, UndeliveredReportRemovesTheClientsRegistrations) {
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  RawEnd& c = Connect();
  const std::wstring me = Login(c);
  ASSERT_FALSE(me.empty());
  CtrlAndSettle(c, me, {{L"RPmp", 5}, {L"RCon", 5}});
  // A control handed over by the hub for a client on no link: registered, no answer possible
  // for filter 5.
  delete hub.PostZypeerMsg(Ctrl(L"Svc.XC9", L"Svc", {{L"RPmp", 5}, {L"RCon", 5}}));
  ASSERT_TRUE(WaitUntil([&] { return e->PmpRegistrations().size() == 2 && e->ConRegistrations().size() == 2; }));
  // Its hub registration's answer cannot be delivered: all of XC9's entries go.
  delete hub.PostZypeerMsg(Ctrl(L"Svc.XC9", L"Svc", {{L"RHub"}}));
  ASSERT_TRUE(WaitUntil([&] { return e->PmpRegistrations().size() == 1 && e->ConRegistrations().size() == 1; }));
  EXPECT_TRUE(e->HubRegistrations().empty());
  EXPECT_EQ(e->PmpRegistrations()[0].client, me);
  EXPECT_EQ(e->ConRegistrations()[0].client, me);
}

// A target that takes system notices and counts them.
class SysCounter : public ZypeerTarget {
 public:
  int On_ZypeerSys(unsigned int, unsigned short, std::uint64_t, std::int64_t, void*, ZYP_SYSHANDLERINFO*) override {
    ++count;
    return 1;
  }
  std::uint32_t count = 0;
};

// With more than 50,000 items queued in the process a post to the explorer is refused with the
// budget code, and the message is freed; once the queue drains, posts are taken again.
TEST_F(Explorer, PostToTheExplorerRefusedWhileTheProcessQueueIsFull) {
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  SysCounter filler;
  // A pump of this thread on the explorer's own hub holds the items, unpumped.
  ASSERT_NE(0u, CreateZypmsgPump(hub.GetHubID(), L"Filler", &filler));
  // Filled until the runtime itself refuses (the hub and the explorer may hold a few items).
  std::uint32_t posted = 0;
  for (bool full = false; !full && posted <= zypmsg::kBudgetMax + 64;) {
    try {
      PostZypmsg(0, 1, 0, 0);
      ++posted;
    } catch (Zypevent* ev) {
      ev->Cancel(false);
      full = true;
    }
  }
  ASSERT_GE(posted, zypmsg::kBudgetMax - 64);
  ASSERT_LE(posted, zypmsg::kBudgetMax + 1);
  HRESULT code = 0;
  std::wstring text;
  try {
    PostZypexp(Ctrl(L"Svc.XC0", L"Svc", {{L"QHub"}}), e->GetExpumpID(), false);
  } catch (Zypevent* ev) {
    code = ev->GetHRESULT();
    text = ev->GetMessage(0);
    ev->Cancel(false);
  }
  EXPECT_EQ(code, static_cast<HRESULT>(0x1000004));
  EXPECT_EQ(text, L"Zypmsg pump is full, 50000 entries");
  std::uint32_t sig = 0;
  while (PumpZypmsg(0, sig) == 2) {
  }
  EXPECT_EQ(filler.count, posted);
  EXPECT_EQ(PostZypexp(Ctrl(L"Svc.XC0", L"Svc", {{L"QHub"}}), e->GetExpumpID(), false), nullptr);
  CloseZypmsgPump();
}

// The runtime's explorer-connection functions refuse a thread without explorer context and a
// second post of one connection.
TEST(ExplorerRuntime, ConnectionListRefusals) {
  CleanupZypmsg();
  StartupZypmsg(4);
  auto* con = new ZypeerCon(L"A.B", nullptr);
  SafeConRef<ZypeerCon> hold(con);
  for (const wchar_t* fn : {L"PostZypexpCon", L"EnumZypexpCon"}) {
    std::wstring msg;
    try {
      if (std::wstring(fn) == L"PostZypexpCon")
        PostZypexpCon(0, con);
      else
        EnumZypexpCon(0, nullptr);
    } catch (Zypevent* e) {
      msg = e->GetModule();
      e->Cancel(false);
    }
    EXPECT_EQ(msg, fn);
  }
  EXPECT_TRUE(con->PostDestroyState()) << "a refused post keeps the connection it was handed";
  // The queries and the registration mask belong to an explorer's own thread.
  const std::vector<std::pair<const wchar_t*, std::function<void()>>> offThread = {
      {L"QueryZypmsgExp_Hub", [] { QueryZypmsgExp_Hub(L"A.XC0", false); }},
      {L"QueryZypmsgExp_Pmp", [] { QueryZypmsgExp_Pmp(0, L"A.XC0", false); }},
      {L"QueryZypmsgExp_Con", [] { QueryZypmsgExp_Con(0, L"A.XC0", false); }},
      {L"RegisterZypexpump", [] { RegisterZypexpump(1, true); }},
  };
  for (const auto& [module, call] : offThread) {
    std::wstring text;
    try {
      call();
    } catch (Zypevent* e) {
      text = e->GetModule() + L"|" + e->GetMessage(0);
      e->Cancel(false);
    }
    EXPECT_NE(text.find(module), std::wstring::npos) << Narrow(module);
    EXPECT_NE(text.find(L"Zypexplorer context"), std::wstring::npos) << Narrow(text.c_str());
  }
  CleanupZypmsg();
}

TEST_F(Explorer, SecondConnectionOfOneAddressIsHandedBack) {
  ZypeerExpump* e = StartExplorer();
  ASSERT_NE(e, nullptr);
  Zypevent::ClearZypevent();
  auto* twin = new PairListener(L"Svc.Door");
  SafeConRef<ZypeerCon> hold(twin);
  EXPECT_EQ(e->PostZypeerCon(twin), twin) << "a second connection of one address was taken";
  const Zypevent* last = Zypevent::PeekZypevent();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetModule(), L"ZypeerExpump::PostZypeerCon");
  Zypevent::ClearZypevent();
  EXPECT_EQ(EnumZypexpCon(e->GetExpumpID(), nullptr), 1);
  twin->Destroy();
}


// On a hub that requires authentication the explorer starts without being asked to, and its
// clients log in as any peer does: a login without the key exchange and a signed block is refused
// by the link's gate, and the client gets no slot.
TEST(ExplorerAuth, ClientsOfAnAuthenticatingHubGoThroughItsLogin) {
  CleanupZypmsg();
  StartupZypmsg(4);
  Reports reports;
  {
    linktest::KeyRing ring;
    ring.Add(L"Sec");
    linktest::Hub hub(L"Sec", true);
    ring.Equip(hub, L"Sec");
    ASSERT_TRUE(hub.IsAuthRequired());
    ASSERT_TRUE(hub.Start()) << "the provisioned hub did not arm: " << hub.AuthArm();
    ZypeerExpump* e = ZypeerExpump::ZypeerExpump_ACTIVATE(&hub);
    ASSERT_NE(e, nullptr) << "refused on a hub that requires authentication";
    auto* door = new PairListener(L"Sec.Door");
    ASSERT_EQ(e->PostZypeerCon(door), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return door->GetHubId() != 0; }));
    door->Listened();
    // Unsigned, and naming a listed identity without proving it: neither gets a client in.
    for (const wchar_t* claim : {L"", L"Sec"}) {
      int sv[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      RawEnd client(sv[1]);
      door->Incoming(sv[0]);
      client.Send(new ZypeerMsg(claim, L"", L"ZypmsgLogin", nullptr, 0));
      EXPECT_EQ(client.Recv(), nullptr) << "a client without credentials was logged in";
      EXPECT_FALSE(e->ConExists(L"Sec.XC0"));
    }
    EXPECT_TRUE(WaitUntil([&] { return reports.Count(L"no session key agreement") >= 2; }));
    hub.Stop();
  }
  CleanupZypmsg();
}

// On a link class the hub has relaxed, logins are not signed: a client that names an identity
// there proves nothing and is refused; one that names nothing gets a slot, as the policy allows.
TEST(ExplorerAuth, RelaxedLinkClientMayNotNameAnIdentity) {
  CleanupZypmsg();
  StartupZypmsg(4);
  Reports reports;
  {
    linktest::KeyRing ring;
    ring.Add(L"Sec");
    linktest::Hub hub(L"Sec", true);
    ring.Equip(hub, L"Sec");
    hub.SetLinkPolicy(ZypeerConTrust_Local, ZypeerLinkPolicy_Open);
    ASSERT_TRUE(hub.Start()) << hub.AuthArm();
    ZypeerExpump* e = ZypeerExpump::ZypeerExpump_ACTIVATE(&hub);
    ASSERT_NE(e, nullptr);
    auto* svc = ZypeerConWsa::ServiceFactory(L"Sec.Tcp", 0);
    svc->SetFamily(ZypeerConFamily_IPv4);
    svc->SetListenScope(ZypeerConScope_Loopback);
    ASSERT_EQ(e->PostZypeerCon(svc), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));
    auto dial = [&] {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(svc->GetIPort());
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
      return std::make_unique<RawEnd>(fd);
    };
    auto named = dial();
    named->Send(new ZypeerMsg(L"Sec", L"", L"ZypmsgLogin", nullptr, 0));
    EXPECT_EQ(named->Recv(), nullptr) << "an unproven identity got a slot";
    EXPECT_TRUE(WaitUntil(
        [&] { return reports.Has({L"Null Zypaddr expected, not [Sec]", L"Connection request denied"}); }));
    auto plain = dial();
    plain->Send(new ZypeerMsg(L"", L"", L"ZypmsgLogin", nullptr, 0));
    auto ack = plain->Recv();
    ASSERT_NE(ack, nullptr);
    EXPECT_EQ(Str(ack->GetDestin()), L"Sec.XC0");
    plain.reset();
    named.reset();
    hub.Stop();
  }
  CleanupZypmsg();
}

// An explorer client is a hub of its own with an identity the explored hub lists: it logs in over
// loopback TCP through the key exchange and the signed login and is acknowledged with its slot;
// its requests are answered on that link. A client whose identity is not listed is refused.
class ToolHub : public linktest::Hub {
 public:
  explicit ToolHub(const wchar_t* addr) : linktest::Hub(addr, true) {}
  // The explorer names the client's slot in the acknowledgement instead of the client's own
  // address; the tool takes it as the address it speaks from.
  int On_ConLoginAck(ZypeerCon* con, const wchar_t* self, const wchar_t*, const void* data,
                     unsigned int size) override {
    std::lock_guard<std::mutex> hold(m);
    slot = self ? self : L"";
    slotData.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    authenticated = con->IsAuthenticated();
    con->SetState(ZypeerConState::kLoggedIn, 0);
    return 1;
  }
  int RouteZypeerMsg(ZypeerMsg* msg) override {
    if (Str(msg->c_name()) == L"ZypexpumpHub") {
      std::lock_guard<std::mutex> hold(m);
      answers.push_back(Str(msg->GetDestin()));
      return 1;
    }
    return linktest::Hub::RouteZypeerMsg(msg);
  }
  std::wstring Slot() {
    std::lock_guard<std::mutex> hold(m);
    return slot;
  }
  std::mutex m;
  std::wstring slot;
  std::vector<std::uint8_t> slotData;
  bool authenticated = false;
  std::vector<std::wstring> answers;
};

TEST(ExplorerAuth, ListedToolLogsInThroughKeyExchangeAndSignedLogin) {
  CleanupZypmsg();
  StartupZypmsg(4);
  Reports reports;
  {
    linktest::KeyRing ring;
    ring.Add(L"Sec");
    ring.Add(L"Tool");
    linktest::KeyRing strangers;  // keys the explored hub has never seen
    strangers.Add(L"Rogue");
    strangers.Add(L"Sec");
    linktest::Hub hub(L"Sec", true);
    ring.Equip(hub, L"Sec");
    ASSERT_TRUE(hub.Start()) << hub.AuthArm();
    ZypeerExpump* e = ZypeerExpump::ZypeerExpump_ACTIVATE(&hub);
    ASSERT_NE(e, nullptr);
    auto* svc = ZypeerConWsa::ServiceFactory(L"Sec.Tcp", 0);
    svc->SetFamily(ZypeerConFamily_IPv4);
    svc->SetListenScope(ZypeerConScope_Loopback);
    ASSERT_EQ(e->PostZypeerCon(svc), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return svc->GetIPort() != 0; }));

    ToolHub tool(L"Tool");
    ring.Equip(tool, L"Tool");
    ASSERT_TRUE(tool.Start()) << tool.AuthArm();
    auto* link = ZypeerConWsa::ClientFactory(L"Sec", L"127.0.0.1", svc->GetIPort());
    link->SetRestartDelay(0);
    ASSERT_EQ(tool.PostZypeerCon(link), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !tool.Slot().empty(); })) << reports.Count(L"refused");
    EXPECT_EQ(tool.Slot(), L"Sec.XC0");
    {
      std::lock_guard<std::mutex> hold(tool.m);
      EXPECT_EQ(tool.slotData, (std::vector<std::uint8_t>{0, 0, 0, 0}));
      EXPECT_TRUE(tool.authenticated) << "the acknowledgement was not a verified signed block";
    }
    SafeConRef<ZypeerCon> slotCon;
    ASSERT_TRUE(e->ConQuery(L"Sec.XC0", slotCon));
    EXPECT_TRUE(slotCon->IsAuthenticated());
    EXPECT_EQ(slotCon->GetAuthPeer(), L"Tool");
    slotCon = nullptr;
    // A request from the slot is answered on the (encrypted) link.
    delete tool.PostZypeerMsg(Ctrl(L"Sec.XC0", L"Sec", {{L"QHub"}}));
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> hold(tool.m);
      return !tool.answers.empty();
    }));
    {
      std::lock_guard<std::mutex> hold(tool.m);
      EXPECT_EQ(tool.answers[0], L"Sec.XC0");
    }

    // A client with keys of its own that the hub does not list is refused and gets no slot.
    ToolHub rogue(L"Rogue");
    strangers.Equip(rogue, L"Rogue");
    ASSERT_TRUE(rogue.Start()) << rogue.AuthArm();
    auto* rogueLink = ZypeerConWsa::ClientFactory(L"Sec", L"127.0.0.1", svc->GetIPort());
    rogueLink->SetRestartDelay(0);
    ASSERT_EQ(rogue.PostZypeerCon(rogueLink), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return reports.Has({L"Claimed login from [Rogue] refused"}); }));
    EXPECT_TRUE(rogue.Slot().empty());
    EXPECT_FALSE(e->ConExists(L"Sec.XC1"));
    rogue.Stop();
    tool.Stop();
    hub.Stop();
  }
  CleanupZypmsg();
}

}  // namespace
