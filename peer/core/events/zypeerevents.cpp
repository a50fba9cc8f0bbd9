// ZypeerEvents: the events hub forwarding reported events to a remote log peer.
#include "peer/core/events/zypeerevents.h"

#include <atomic>
#include <string>

#include "peer/core/events/zypevents.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace {

std::atomic<const ZypeerEventsConOps*> g_ops{nullptr};
const ZypeerEventsConOps* Ops() { return g_ops.load(std::memory_order_acquire); }

constexpr std::uint32_t kLoggedInState = 32;

[[noreturn]] void ThrowEvent(Zypevent* e) { throw e; }

Zypevent* NoOps(const wchar_t* module) {
  return Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->Message(L"No log connection operations installed")
      ->Advice(L"Link the TCP connection classes");
}

// The login data text: the UTF-16LE bytes of the text and its terminator.
std::string LoginData(const wchar_t* text) {
  std::string bytes;
  plat::append_utf16le(bytes, text ? text : L"");
  bytes.append(2, '\0');
  return bytes;
}

// The text a peer sent as login data; stops at the first terminator, never reads past size.
std::wstring DataText(const void* data, unsigned int size) {
  std::wstring t = plat::read_utf16le(data, size / 2);
  const auto nul = t.find(L'\0');
  if (nul != std::wstring::npos) t.resize(nul);
  return t;
}

}  // namespace

const ZypeerEventsConOps* ZypeerEvents_SetConOps(const ZypeerEventsConOps* ops) {
  return g_ops.exchange(ops, std::memory_order_acq_rel);
}

BEGIN_ZYPEER_MSGMAP(ZypeerEvents)
  // A forwarded event that could not be delivered comes back wrapped; it is dropped, since
  // reporting it would forward it again.
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"ZypmsgError", On_ZypmsgErrorCatch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(ZypeerEvents) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(ZypeerEvents) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(ZypeerEvents)
  ZYP_ON_CON(10, L"*", 0, On_ConStartup)
  ZYP_ON_CON(2, L"*", 0, On_SinkConnect)
  ZYP_ON_CON_LOGINACK(L"*", 0, On_SinkLoginAck)
  ZYP_ON_CON(5, L"*", 0, On_SinkClose)
END_ZYPEER_CONMAP()

ZypeerEvents::ZypeerEvents(const wchar_t* hubAddress) : ZypeerHub(hubAddress) {}

ZypeerEvents::ZypeerEvents(const ZypeerEvents& o)
    : ZypeerHub(const_cast<ZypeerEvents&>(o).GetZypaddrHub()),
      m_nEventSinkID(o.m_nEventSinkID.load()),
      m_destination(o.m_destination),
      m_nClassMask(o.m_nClassMask),
      m_bLoggedIn(o.m_bLoggedIn.load()),
      m_nReconnectMs(o.m_nReconnectMs.load()) {}

ZypeerEvents::~ZypeerEvents() {
  CancelEventCB();
  CloseHub();
}

void ZypeerEvents::AssertValid() const { ZypeerHub::AssertValid(); }

ZypeerEvents* ZypeerEvents::WsaLogFactory(const wchar_t* hubAddress, const wchar_t* destination, const wchar_t* host,
                                          unsigned short port, std::uint32_t classMask) {
  auto* ev = new ZypeerEvents(hubAddress);
  ev->m_nClassMask = classMask;
  if (!ev->StartWsaLog(destination, host, port)) {
    delete ev;
    return nullptr;
  }
  return ev;
}

int ZypeerEvents::StartWsaLog(const wchar_t* destination, const wchar_t* host, unsigned short port) {
  const ZypeerEventsConOps* o = Ops();
  if (!o || !o->clientFactory) {
    NoOps(L"ZypeerEvents::StartWsaLog")->Cancel(true);
    return 0;
  }
  std::thread th = SpawnHub();
  if (!th.joinable()) return 0;
  th.detach();  // CloseHub waits on the hub's exit event
  m_destination = destination ? destination : L"";
  ZypeerCon* con = o->clientFactory(destination, host, port);
  if (!con) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerEvents::StartWsaLog")
        ->Message(L"No connection to [%s] at %s:%i", m_destination.c_wstr(), host ? host : L"", static_cast<int>(port))
        ->Cancel(true);
    return 1;  // the hub runs; nothing is forwarded
  }
  if (ZypeerCon* left = ZypeerHub::PostZypeerCon(con)) {
    (void)left;  // a refused post has ended the connection and left the reason pending
    if (Zypevent* e = Zypevent::GetZypevent()) e->Cancel(true);
  }
  return 1;
}

int ZypeerEvents::On_SinkConnect(ZypeerCon* con, unsigned int, unsigned short) {
  m_bLoggedIn = false;
  try {
    const ZypeerEventsConOps* o = Ops();
    if (!o || !o->login) ThrowEvent(NoOps(L"ZypeerEvents::On_SinkConnect"));
    // The connection's own CONNECT step arms the link, so the acknowledgement can be read.
    if (o->onConnect) o->onConnect(con);
    const std::string data = LoginData(m_destination.c_wstr());
    o->login(con, L"", data.data(), static_cast<unsigned int>(data.size()));
    return zyp::kHandled;
  } catch (Zypevent* e) {
    e->Cancel(true);
    CloseHub();
    return zyp::kDropCon;
  }
}

int ZypeerEvents::On_SinkLoginAck(ZypeerCon* con, const wchar_t* destination, const wchar_t* source,
                                  const void* data, unsigned int size) {
  try {
    if (IsZypeventReg(1u << Zypevent::kTrace)) {
      Zypevent::MakeEvent(Zypevent::kTrace)
          ->Module_(L"%hs(%s)", "ZypeerEvents::On_SinkLoginAck", GetZypaddrHub())
          ->Message(L"Connection [%s] acknowledged", ZypeerTarget_ConAddress(con))
          ->Cancel(true);
    }
    const ZypeerEventsConOps* o = Ops();
    if (!o || !o->onLoginAck || !o->setState) ThrowEvent(NoOps(L"ZypeerEvents::On_SinkLoginAck"));
    o->onLoginAck(con, destination, source);
    if (!data || size == 0 || Zypaddr(ZypeerTarget_ConAddress(con)) != DataText(data, size).c_str())
      ThrowEvent(Zypevent::MakeEvent(Zypevent::kError)
                ->Module_(L"ZypeerEvents::On_SinkLoginAck")
                ->Message(L"Events sink Login denied, connection destroyed"));
    if (!m_nEventSinkID) m_nEventSinkID = CreateZypeventSink(this, true);
    RegZypeventCmd(m_nEventSinkID, zypev::kSet, m_nClassMask);
    o->setState(con, kLoggedInState, 0);
    // Only now: a caller that sees the log up and reports an event must find the sink taking it.
    m_bLoggedIn = true;
    return zyp::kHandled;
  } catch (Zypevent* e) {
    m_bLoggedIn = false;
    e->Cancel(true);
    CloseHub();
    return zyp::kDropCon;
  }
}

int ZypeerEvents::On_SinkClose(ZypeerCon* con, unsigned int, unsigned short) {
  try {
    CancelEventCB();
    FlushZypmsg(GetHubID());
    const ZypeerEventsConOps* o = Ops();
    if (!o || !o->onClose || !o->restart) ThrowEvent(NoOps(L"ZypeerEvents::On_SinkClose"));
    o->onClose(con);
    o->restart(con, m_nReconnectMs);
    m_bLoggedIn = false;
    return zyp::kHandled;
  } catch (Zypevent* e) {
    e->Cancel(true);
    CloseHub();
    m_bLoggedIn = false;
    return zyp::kDropCon;
  }
}

int ZypeerEvents::On_Zypevent(unsigned int, std::uint32_t, Zypevent* ev) {
  if (!ev) return zyp::kHandled;
  // Posted on this hub's own pump: the notifying thread may belong to another hub or have no pump
  // at all, and a post there would throw and lose the event.
  auto* msg = new ZypeerMsg(GetZypaddrHub(), m_destination.c_wstr(), L"ZypmsgError", nullptr, 0);
  try {
    msg->AttachZypevent(ev);
    msg = PostZypeerMsg(msg);
    delete msg;
  } catch (Zypevent* e) {
    e->Cancel(true);
  }
  return zyp::kHandled;
}

int ZypeerEvents::On_ZypmsgErrorCatch(ZypeerMsg*) { return zyp::kHandled; }

std::uint32_t ZypeerEvents::RegisterEventCB(std::uint32_t add, std::uint32_t remove) {
  m_nClassMask = (m_nClassMask | add) & ~remove;
  if (m_nEventSinkID) RegZypeventCmd(m_nEventSinkID, zypev::kSet, m_nClassMask);
  return m_nClassMask;
}

void ZypeerEvents::CancelEventCB() {
  if (const std::uint32_t id = m_nEventSinkID.exchange(0)) CloseZypeventSink(id);
}

void ZypeerEvents::StopLogging() { CancelEventCB(); }

void ZypeerEvents::RunEventsHub() {
  const std::wstring ended = plat::wformat(L"ZypeerEvents(%s) ZypmsgHub terminated", GetZypaddrHub());
  RunZypmsgGuarded(L"ZypeerEvents::RunEventsHub", ended, L"Last resort exception of unknown type", ended.c_str(),
                   [this] {
                     m_nEventSinkID = CreateZypeventSink(this, true);
                     RegZypeventCmd(m_nEventSinkID, zypev::kSet, m_nClassMask);
                     RunHub();
                   });
  CancelEventCB();
}

ZypeerEvents* ZypeerEvents::Destroy(std::uint32_t ms) {
  const std::uint32_t id = GetHubID();
  CloseHub();
  const std::uint64_t until = plat::tick_ms() + (ms + 99) / 100 * 100;
  try {
    while (GetHubID() && id && GetZypmsgCount(id) && plat::tick_ms() < until) {
      plat::Event wait;
      wait.Wait(100);
    }
  } catch (Zypevent* e) {
    e->Cancel(false);  // the hub ended meanwhile
  }
  delete this;
  return nullptr;
}
