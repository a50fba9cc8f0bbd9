// The default connection handlers of the root connection map and the default message handlers
// that derived classes bind in their message maps.
#include <atomic>
#include <string>

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeertarget.h"
#include "peer/core/raise.h"

namespace {

// Stored with release and read with acquire, so a handler that sees the pointer also sees the
// table behind it filled in. The table is not copied and has to outlive its use by the handlers.
std::atomic<const ZypeerConLifeOps*> g_lifeOps{nullptr};

// Until the connection classes install their operations, the default handlers take no notice
// (it then counts as not handled).
bool Installed() { return g_lifeOps.load(std::memory_order_acquire) != nullptr; }
// Dereferences without a test, so a handler calls it only after Installed() said yes.
const ZypeerConLifeOps& Life() { return *g_lifeOps.load(std::memory_order_acquire); }

// Falls back to a bare pCon field when there is no table, no eventParams entry or no connection,
// so events can be built before the operations are installed.
QevmsgField LifeConParams(ZypeerCon* con) {
  const ZypeerConLifeOps* o = g_lifeOps.load(std::memory_order_acquire);
  if (o && o->eventParams && con) return o->eventParams(con);
  return QevmsgField(L"pCon");
}

Zypevent* TargetConEvent(int cls, const wchar_t* handler, ZypeerCon* con) {
  return Zypevent::MakeEvent(cls)->Module_(L"ZypeerTarget::%s", handler)->SetFParam(L"pCon", LifeConParams(con));
}

// A trace of the handler, when some event sink takes traces. Extra named values are added by the
// caller through the returned event (null when nobody listens).
Zypevent* Trace(const wchar_t* handler, ZypeerCon* con) {
  if (!ZypmsgTraceWanted()) return nullptr;
  return TargetConEvent(Zypevent::kTrace, handler, con);
}
void TraceNow(const wchar_t* handler, ZypeerCon* con) {
  if (Zypevent* e = Trace(handler, con)) e->Cancel(true);
}

using zypeer::Raise;

}  // namespace

// Null puts the default handlers back to not handled. That must not happen while one of them runs,
// because Life() loads the pointer a second time after Installed().
void ZypeerTarget_SetConLifeOps(const ZypeerConLifeOps* ops) { g_lifeOps.store(ops, std::memory_order_release); }

// --- connection handlers ---------------------------------------------------------------------

int ZypeerTarget::On_ConStartup(ZypeerCon* con, unsigned int, unsigned short) {
  if (!Installed()) return zyp::kNotHandled;
  TraceNow(L"On_ConStartup", con);
  const ZypeerConLifeOps& l = Life();
  l.onStartup(con);
  const int mode = l.mode(con);
  if (mode == 2) {
    l.listen(con);
  } else if (mode == 1) {
    l.connect(con);
  } else {
    Raise(TargetConEvent(Zypevent::kError, L"On_ConStartup", con)
              ->Message(L"Cannot startup connection[%s] for mode (%i)\n", ZypeerTarget_ConAddress(con),
                        mode)
              ->Advice(L"Bug (SNHappen)"));
  }
  return 1;
}

int ZypeerTarget::On_ConListen(ZypeerCon* con, unsigned int, unsigned short) {
  if (!Installed()) return zyp::kNotHandled;
  TraceNow(L"On_ConListen", con);
  const ZypeerConLifeOps& l = Life();
  l.onListen(con);
  l.accept(con);
  return 1;
}

// A connection that is not in mode 2 gets onAcceptAddr with an empty address, and no further
// accept is asked for. In mode 2 accept is called again at the end even when nothing was spawned,
// so that the listener goes on taking connections.
int ZypeerTarget::On_ConAccept(ZypeerCon* con, unsigned int, unsigned short) {
  if (!Installed()) return zyp::kNotHandled;
  TraceNow(L"On_ConAccept", con);
  const ZypeerConLifeOps& l = Life();
  if (l.mode(con) != 2) {
    l.onAcceptAddr(con, L"");
    return 1;
  }
  ZypeerCon* listener = con;
  if (ZypeerCon* spawned = l.onAcceptSpawn(con)) {
    // Some transports turn the listening connection itself into the link and hand the listening
    // role to the spawned one: the notice and the deadline go to whichever is in accepted mode.
    ZypeerCon* accepted = spawned;
    // With con in mode 3 and spawned in mode 2 the roles are swapped: con gets the notice and the
    // deadline, and the accept at the end goes to spawned.
    if (l.mode(con) == 3 && l.mode(spawned) == 2) {
      accepted = con;
      listener = spawned;
    }
    // The notice is posted under the listener's address but carries the accepted connection.
    const std::wstring key = ZypeerTarget_ConAddress(listener);
    PostZypmsg(key.c_str(), zyp::kKindCon, 3, accepted, nullptr, GetHubID());
    l.armLoginDeadline(accepted);
  }
  l.accept(listener);
  return 1;
}

// With a cypher active the key exchange goes first and the login waits for On_ConPKeyXChangeAck;
// otherwise the login is sent straight away.
int ZypeerTarget::On_ConConnect(ZypeerCon* con, unsigned int, unsigned short) {
  if (!Installed()) return zyp::kNotHandled;
  TraceNow(L"On_ConConnect", con);
  const ZypeerConLifeOps& l = Life();
  l.onConnect(con);
  if (l.isCypherActive(con))
    l.pKeyXChange(con, nullptr, 0);
  else
    l.login(con, L"", nullptr, 0);
  return 1;
}

int ZypeerTarget::On_ConPKeyXChange(ZypeerCon* con, const void* data, unsigned int size) {
  if (!Installed()) return zyp::kNotHandled;
  TraceNow(L"On_ConPKeyXChange", con);
  const ZypeerConLifeOps& l = Life();
  l.onPKeyXChange(con, data, size);
  l.pKeyXChangeAck(con, nullptr, 0);
  return 1;
}

// Takes in the other side's data, then sends the login that On_ConConnect put off.
int ZypeerTarget::On_ConPKeyXChangeAck(ZypeerCon* con, const void* data, unsigned int size) {
  if (!Installed()) return zyp::kNotHandled;
  TraceNow(L"On_ConPKeyXChangeAck", con);
  const ZypeerConLifeOps& l = Life();
  l.onPKeyXChangeAck(con, data, size);
  l.login(con, L"", nullptr, 0);
  return 1;
}

// Login data and an address already in use are both raised as errors here, ahead of onLogin and
// loginAck. A class that expects login data needs its own handler.
int ZypeerTarget::On_ConLogin(ZypeerCon* con, const wchar_t* peer, const void* data, unsigned int size) {
  if (!Installed()) return zyp::kNotHandled;
  const wchar_t* a = peer ? peer : L"";
  if (Zypevent* e = Trace(L"On_ConLogin", con)) e->SetFParam(L"strThatZypaddr", QevmsgData(a))->Cancel(true);
  if (data || size) {
    Raise(TargetConEvent(Zypevent::kError, L"On_ConLogin", con)
              ->SetFParam(L"strThatZypaddr", QevmsgData(a))
              ->Message(L"Remote login request contains login data")
              ->Advice(L"Implement a custom handler"));
  }
  const std::wstring own = ZypeerTarget_ConAddress(con);
  // An empty address and the connection's own one skip the search; otherwise a connection already
  // in the hub under that name would be found as its own duplicate.
  if (*a && own != a && GetZypeerHub()->ConExists(a)) {
    Raise(TargetConEvent(Zypevent::kError, L"On_ConLogin", con)
              ->SetFParam(L"strThatZypaddr", QevmsgData(a))
              ->Message(L"ZypeerCon with nominated strThatZypaddr=%s already exists", a)
              ->Advice(L"Duplicate ZypeerCon's for ZypeerHub attempted"));
  }
  const ZypeerConLifeOps& l = Life();
  l.onLogin(con, a);
  l.loginAck(con, a, nullptr, 0);
  return 1;
}

int ZypeerTarget::On_ConLoginAck(ZypeerCon* con, const wchar_t* self, const wchar_t* peer, const void* data,
                                 unsigned int size) {
  if (!Installed()) return zyp::kNotHandled;
  const wchar_t* t = self ? self : L"";
  const wchar_t* a = peer ? peer : L"";
  // Shared by the trace and the error, so both show the two addresses and the size.
  auto named = [&](Zypevent* e) {
    return e->SetFParam(L"strThisZypaddr", QevmsgData(t))
        ->SetFParam(L"strThatZypaddr", QevmsgData(a))
        ->SetFParam(L"iSize", QevmsgData(static_cast<std::uint32_t>(size)));
  };
  if (Zypevent* e = Trace(L"On_ConLoginAck", con)) named(e)->Cancel(true);
  if (data || size) {
    Raise(named(TargetConEvent(Zypevent::kError, L"On_ConLoginAck", con))
              ->Message(L"Remote MSG_ZypeerLoginAck contains data")
              ->Advice(L"Implement custom handler"));
  }
  Life().onLoginAck(con, t, a);
  return 1;
}

// Restarts the connection or answers kDropCon. A restart needs mode 1, no postDestroyState and a
// delay of at least 100, so 99 drops and 100 restarts. The values are read after onClose, which
// may have changed them.
int ZypeerTarget::On_ConClose(ZypeerCon* con, unsigned int, unsigned short) {
  if (!Installed()) return zyp::kNotHandled;
  TraceNow(L"On_ConClose", con);
  const ZypeerConLifeOps& l = Life();
  l.onClose(con);
  const std::uint32_t delay = l.restartDelay(con);
  if (delay >= 100 && l.mode(con) == 1 && !l.postDestroyState(con)) {
    l.restart(con, delay);
    return 1;
  }
  return zyp::kDropCon;
}

// Follows the rule of On_ConClose, except that mode 2 is restarted as well.
int ZypeerTarget::On_ConShutdown(ZypeerCon* con, unsigned int, unsigned short) {
  if (!Installed()) return zyp::kNotHandled;
  const ZypeerConLifeOps& l = Life();
  l.onShutdown(con);
  const std::uint32_t delay = l.restartDelay(con);
  const int mode = l.mode(con);
  if (delay >= 100 && (mode == 1 || mode == 2) && !l.postDestroyState(con)) {
    l.restart(con, delay);
    return 1;
  }
  return zyp::kDropCon;
}

// Traces the code and leaves it unhandled. It calls none of the installed operations, so it does
// not test for them.
int ZypeerTarget::On_ConPeek(ZypeerCon* con, unsigned int code, unsigned short msgNumber) {
  if (Zypevent* e = Trace(L"On_ConPeek", con)) {
    e->SetFParam(L"nCode", QevmsgData(static_cast<std::uint32_t>(code)))
        ->SetFParam(L"nMsg", QevmsgData(static_cast<std::uint32_t>(msgNumber)))
        ->Cancel(true);
  }
  return zyp::kNotHandled;
}

int ZypeerTarget::On_ConCypherEx(ZypeerCon* con, ZypeerMsg*, unsigned short) {
  TraceNow(L"On_ConCypherEx", con);
  Raise(TargetConEvent(Zypevent::kError, L"On_ConCypherEx", con)->Message(L"Cypher exception"));
}

// --- message handlers --------------------------------------------------------------------------

int ZypeerTarget::On_MsgIgnore(ZypeerMsg* msg) {
  if (ZypmsgTraceWanted()) {
    Zypevent::MakeEvent(Zypevent::kTrace)
        ->Module_(L"ZypeerTarget::On_MsgIgnore")
        ->SetFParam(L"pMsg", msg->SetZypeventFParams())
        ->Message(L"Message content ignored and discarded")
        ->Cancel(true);
  }
  return 1;
}

namespace {
// Reports an error under the given handler name and answers 0, where On_MsgIgnore answers 1. A
// derived class that wants these messages has to supply its own handlers.
int Unsupported(const wchar_t* module, ZypeerMsg* msg) {
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%s", module)
      ->SetFParam(L"pMsg", msg->SetZypeventFParams())
      ->HResult(static_cast<HRESULT>(0x1000002))
      ->Cancel(true);
  return 0;
}
}  // namespace

int ZypeerTarget::On_MsgPeek(ZypeerMsg* msg) { return Unsupported(L"ZypeerTarget::On_MsgPeek", msg); }
int ZypeerTarget::On_MsgPoll(ZypeerMsg* msg) { return Unsupported(L"ZypeerTarget::On_MsgPoll", msg); }
int ZypeerTarget::On_MsgPing(ZypeerMsg* msg) { return Unsupported(L"ZypeerTarget::On_MsgPing", msg); }
