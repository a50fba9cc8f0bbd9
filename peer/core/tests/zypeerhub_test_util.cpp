/*
 * Stands in for real connections by filling four hook tables with functions that act on a FakeCon.
 * Hooks that need state cast the opaque ZypeerCon pointer back with F(), then change counters,
 * record what was asked or call a callback the test supplied. The fake's mutex guards its lists,
 * while its counters are atomic. InstallFakeConnections hands over the tables and has to run
 * before a fake is used, which HubTest::SetUp takes care of.
 */
#include "peer/core/tests/zypeerhub_test_util.h"

namespace hubt {
namespace {

// The entries are positional and have to follow the member order of ZypmsgConOps. Neighbours such
// as refs++ and refs-- have the same signature, so swapping them would still compile and only show
// up as wrong counts.
const ZypmsgConOps kRuntimeOps = {
    [](ZypeerCon* c) { F(c)->refs++; },
    [](ZypeerCon* c) { F(c)->refs--; },
    [](const ZypeerCon*) {},
    [](const ZypeerCon* c) { return F(c)->hubId.load(); },
    [](ZypeerCon* c, std::uint32_t h) { F(c)->hubId = h; },
    [](const ZypeerCon* c) { return F(c)->port; },
    [](ZypeerCon* c, plat::CompletionPort* p) { F(c)->port = p; },
    [](ZypeerCon*, std::uint64_t) {},
    [](ZypeerCon* c, Zypevent* ev) {
      // Counts the drop even when no event comes with it. The hook in kAccess adds to the same
      // counter, so a test reading drops sees the sum of both.
      F(c)->drops++;
      if (ev) ev->Cancel(false);
    },
    [](ZypeerCon*) {},
    [](ZypeerCon*, bool, std::uint32_t, std::uint32_t) {},
    [](ZypeerCon*, std::uint32_t, std::uint32_t, plat::Overlapped*) {},
    [](const ZypeerCon*) { return false; },
    [](ZypeerCon*, plat::Overlapped*) {},
    [](plat::Overlapped*) -> ZypeerCon* { return nullptr; },
    [](const ZypeerCon* c) { return F(c)->mode; },
    [](const ZypeerCon*) { return 0u; },
    [](const ZypeerCon*) { return 0u; },
    nullptr,
};

const ZypeerConAccess kAccess = {
    [](const ZypeerCon* c) { return F(c)->address.c_str(); },
    [](const ZypeerCon* c) { return F(c)->mode; },
    [](const ZypeerCon*) { return 0u; },
    [](ZypeerCon* c, Zypevent* e) {
      // The event is used without a null test, so this hook needs one on each call, unlike the
      // runtime's drop hook.
      F(c)->drops++;
      e->Cancel(false);
    },
};

const ZypeerHubConOps kHubOps = {
    [](const ZypeerCon* c) { return F(c)->address.c_str(); },
    [](const ZypeerCon* c) { return F(c)->mode; },
    [](const ZypeerCon* c) { return F(c)->state; },
    [](const ZypeerCon* c) { return F(c)->trust; },
    [](ZypeerCon* c, ZypeerMsg* m) -> ZypeerMsg* {
      FakeCon* f = F(c);
      // onSend runs without the fake's mutex, so the callback may call SentTo() or Calls(), which
      // lock it. Without a callback the message is kept and deleted by ~FakeCon.
      if (f->onSend) {
        f->onSend(m);
      } else {
        std::lock_guard<std::mutex> lock(f->m);
        f->sent.push_back(m);
      }
      // Signalled last, so a test woken by sends already finds the message in the list.
      f->sends.Add();
      return nullptr;
    },
    [](ZypeerCon* c, ZypeerHub* h) { F(c)->hub = h; },
    [](ZypeerCon* c, unsigned int code, void*, int) {
      {
        // The inner block releases the mutex before onSignal runs; that callback could otherwise
        // deadlock on reading the fake.
        std::lock_guard<std::mutex> lock(F(c)->m);
        F(c)->signals.push_back(code);
      }
      if (F(c)->onSignal) F(c)->onSignal(code);
    },
    [](const ZypeerCon* c) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(c)); },
    [](ZypeerCon* c) { F(c)->refs++; },
    [](ZypeerCon* c) { F(c)->refs--; },
    [](const ZypeerCon* c) { return ZypaddrIntern(F(c)->address.c_str()); },
    nullptr,
};

// Assigns by member name after value-initialising, so a hook left out is null. Most hooks append a
// text to the calls list, letting tests compare the order of steps.
ZypeerConLifeOps MakeLife() {
  ZypeerConLifeOps l{};
  l.mode = [](ZypeerCon* c) { return F(c)->mode; };
  l.onStartup = [](ZypeerCon* c) {
    F(c)->startups++;
    F(c)->Call(L"OnStartup");
  };
  l.listen = [](ZypeerCon* c) { F(c)->Call(L"Listen"); };
  l.connect = [](ZypeerCon* c) { F(c)->Call(L"Connect"); };
  l.onListen = [](ZypeerCon* c) { F(c)->Call(L"OnListen"); };
  l.accept = [](ZypeerCon* c) { F(c)->Call(L"Accept"); };
  l.onAcceptAddr = [](ZypeerCon* c, const wchar_t* a) { F(c)->Call(std::wstring(L"OnAccept:") + a); };
  l.onAcceptSpawn = [](ZypeerCon* c) -> ZypeerCon* {
    F(c)->Call(L"OnAccept()");
    // Clearing spawn hands the connection out once; a second accept gets null until the test sets
    // another.
    FakeCon* s = F(c)->spawn;
    F(c)->spawn = nullptr;
    return s ? C(s) : nullptr;
  };
  l.armLoginDeadline = [](ZypeerCon* c) { F(c)->Call(L"ArmLoginDeadline"); };
  l.onConnect = [](ZypeerCon* c) { F(c)->Call(L"OnConnect"); };
  l.isCypherActive = [](ZypeerCon*) { return false; };
  l.pKeyXChange = [](ZypeerCon* c, const void*, unsigned int) { F(c)->Call(L"PKeyXChange"); };
  l.pKeyXChangeAck = [](ZypeerCon* c, const void*, unsigned int) { F(c)->Call(L"PKeyXChangeAck"); };
  l.onPKeyXChange = [](ZypeerCon* c, const void*, unsigned int) { F(c)->Call(L"OnPKeyXChange"); };
  l.onPKeyXChangeAck = [](ZypeerCon* c, const void*, unsigned int) { F(c)->Call(L"OnPKeyXChangeAck"); };
  l.login = [](ZypeerCon* c, const wchar_t* a, const void*, unsigned int) { F(c)->Call(std::wstring(L"Login:") + a); };
  l.onLogin = [](ZypeerCon* c, const wchar_t* a) { F(c)->Call(std::wstring(L"OnLogin:") + a); };
  l.loginAck = [](ZypeerCon* c, const wchar_t* a, const void*, unsigned int) {
    F(c)->Call(std::wstring(L"LoginAck:") + a);
  };
  l.onLoginAck = [](ZypeerCon* c, const wchar_t* t, const wchar_t* a) {
    F(c)->Call(std::wstring(L"OnLoginAck:") + t + L":" + a);
  };
  l.onClose = [](ZypeerCon* c) { F(c)->Call(L"OnClose"); };
  l.onShutdown = [](ZypeerCon* c) { F(c)->Call(L"OnShutdown"); };
  l.restartDelay = [](ZypeerCon* c) { return F(c)->restartDelay; };
  l.postDestroyState = [](ZypeerCon* c) { return F(c)->postDestroy; };
  // The delay becomes part of the recorded text, so 250 is logged as "Restart:250".
  l.restart = [](ZypeerCon* c, std::uint32_t d) { F(c)->Call(L"Restart:" + std::to_wstring(d)); };
  l.eventParams = [](ZypeerCon* c) { return QevmsgField(L"pCon", QevmsgData(F(c)->address.c_str())); };
  return l;
}
const ZypeerConLifeOps kLife = MakeLife();

}  // namespace

// Names listed here reach On_Msg, so a test using a new message name needs a line for it.
// Exceptions go to On_Failed, which reads the wrapped message at index 1.
BEGIN_ZYPEER_MSGMAP(Probe)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"*", On_Failed)
  ZYP_ON_MSG(L"Ping", On_Msg)
  ZYP_ON_MSG(L"Tag", On_Msg)
  ZYP_ON_MSG(L"Hello", On_Msg)
  ZYP_ON_MSG(L"HelloAck", On_Msg)
  ZYP_ON_MSG(L"Sync", On_Msg)
  ZYP_ON_MSG(L"Draw", On_Msg)
  ZYP_ON_MSG(L"Old", On_Msg)
  ZYP_ON_MSG(L"New", On_Msg)
  ZYP_ON_MSG(L"Block", On_Msg)
  ZYP_ON_MSG(L"ZypmsgTimer", On_Msg)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Probe) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Probe) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Probe) END_ZYPEER_CONMAP()


void InstallFakeConnections() {
  // The tables have static storage, so these pointers stay valid throughout the tests, and calling
  // this again for each test passes the same ones.
  ZypmsgRuntime_SetConOps(&kRuntimeOps);
  ZypeerTarget_SetConAccess(&kAccess);
  ZypeerHub_SetConOps(&kHubOps);
  ZypeerTarget_SetConLifeOps(&kLife);
}

}  // namespace hubt
