// ZypeerExpump: the explorer of a hub. A pump target on a thread of its own that accepts
// inspection clients on connections posted to it, gives each logged-in client an exploration
// address (hub address + ".XC<n>", n from 0 to 31), routes messages between the clients and the
// hub, and answers their requests about the hub, its pumps and its connections.
//
// Safety: an explorer shows a hub's insides and carries messages into it. It starts only on a
// hub that requires authentication, unless the caller opts in to an unauthenticated explorer
// explicitly; its clients log in through the connection's ordinary login, so a hub's login and
// gates apply to them as to any peer, and only a logged-in client's traffic reaches the hub.
//
// Threads: all explorer work runs on the explorer thread; the hub's pumps hand it messages by
// context swap. The explorer's lock guards its connection walks and the registration lists, and
// comes before every runtime lock. Failures are thrown as Zypevent*; handlers report theirs.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "peer/connections/zypeerconplc.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeertarget.h"
#include "platform/sync.h"

class ZypeerCon;
class ZypeerExpump;

// Registrations of explorer clients.
struct SZypexpRegHub {
  std::wstring client;
};
struct _SZypexpRegCon {
  std::wstring client;
  std::int64_t conId = 0;  // 0: all connections
};
struct _SZypexpRegPmp {
  std::wstring client;
  std::uint32_t pumpId = 0;  // 0: all pumps
};

using ZypeerExpumpBody = void (ZypeerExpump::*)();

// Whether an explorer may run on a hub that does not require authentication.
enum class ZypexpAuth {
  Required,        // refuse to start on a hub whose posture is off
  AllowUnauthenticated,  // explicit opt-in: the hub's clients are not authenticated
};

class ZypeerExpump : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(ZypeerExpump, ZypeerTarget)

 public:
  static constexpr std::uint32_t kSlots = 32;

  explicit ZypeerExpump(ZypeerHub* hub, ZypexpAuth auth = ZypexpAuth::Required);
  ~ZypeerExpump() override;

  static const wchar_t* GetThisClassName() { return L"ZypeerExplorer"; }

  // Makes and starts an explorer for the hub (or starts `given`) unless the hub has one; returns
  // the hub's explorer, null when none could start.
  static ZypeerExpump* ZypeerExpump_ACTIVATE(ZypeerHub* hub, ZypeerExpump* given = nullptr,
                                             ZypexpAuth auth = ZypexpAuth::Required);
  // Throws "ZypeerExpump already exists" when the hub has an explorer, and a refusal when the
  // explorer will not start.
  static ZypeerExpump* DynamicCreate(ZypeerHub* hub, ZypeerThreadProc proc = nullptr,
                                     ZypeerExpumpBody body = nullptr, ZypexpAuth auth = ZypexpAuth::Required);
  static ZypeerExpump* ZypeerExpump_DESTROY(ZypeerExpump* expump);
  static int ZypeerExpump_INTERCEPT(ZypeerHub*, ZypeerExpump*, ZypeerMsg*) { return 0; }

  // --- thread ---
  // Starts the explorer thread; false (with a reported refusal) when the hub's posture forbids
  // it or the thread ended before its pump existed.
  virtual bool SpawnExpump(ZypeerThreadProc proc = nullptr, ZypeerExpumpBody body = nullptr);
  static unsigned long ProcExpump(void* start);
  virtual void RunExpump();
  virtual void CloseExpump(std::uint32_t threadId = 0);
  virtual void PostDestroyExpump() {}
  std::uint32_t GetExpumpID() const { return m_nThreadID.load(); }
  // Whether the hub's posture lets this explorer start (reports the refusal when not).
  bool MayStart(const wchar_t* module);

  // --- target ---
  ZypeerCon* PostZypeerCon(ZypeerCon* con) override;
  ZypeerMsg* PostZypeerMsg(ZypeerMsg* msg) override;
  int RouteZypeerMsg(ZypeerMsg* msg) override;
  int PeekZypeerMsg(ZypeerMsg* msg) override;
  virtual int RouteZypeerMsgPeek(ZypeerMsg* msg);
  void AssertValid() const override { ZypeerTarget::AssertValid(); }
  const wchar_t* GetZypaddrHub() override;
  ZypeerHub* GetZypeerHub() override { return m_pHub; }
  std::uint32_t GetHubID() override;

  int On_ZypeerMsg(const wchar_t* text, unsigned int kind, unsigned short number, ZypeerMsg* msg, void* param,
                   ZYP_MSGHANDLERINFO* info) override;

  bool ConExists(const wchar_t* address);
  bool ConQuery(const wchar_t* address, SafeConRef<ZypeerCon>& found);
  bool ConSignal(const wchar_t* pattern, unsigned int code, void* ptr, int value);
  int ZypexpumpContextSwap(ZypeerMsg* msg);

  // --- connection handlers ---
  virtual int On_XCidSvrStartup(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_XCidSvrListen(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_XCidSvrAccept(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_XCidConAccept(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_XCidConLogin(ZypeerCon* con, const wchar_t* presented, const void* data, unsigned int size);
  virtual int On_XCidConClose(ZypeerCon* con, unsigned int kind, unsigned short type);

  // --- control protocol ---
  virtual int On_ZypexpCtrl(ZypeerMsg* msg);
  virtual int On_ZypmsgExp_Hub(ZypeerMsg* msg);
  virtual int On_ZypmsgExp_Pmp(ZypeerMsg* msg);
  virtual int On_ZypmsgExp_Con(ZypeerMsg* msg);
  virtual int On_ZypmsgExp_CATCH(ZypeerMsg* msg);

  // Copies of the registration lists, taken under the explorer's lock.
  std::vector<SZypexpRegHub> HubRegistrations();
  std::vector<_SZypexpRegCon> ConRegistrations();
  std::vector<_SZypexpRegPmp> PmpRegistrations();
  // The exploration address of slot n.
  std::wstring SlotAddress(std::uint32_t n);

 private:
  // The explorer's connection whose address is `address`, walked under the lock; null if none.
  ZypeerCon* FindCon(const wchar_t* address, bool addRef);
  // Whether the message comes from a logged-in client: its source is, or lies under, the address
  // of an explorer connection that has logged in.
  bool FromLoggedInClient(ZypeerMsg* msg);
  // Sends a copy on the logged-in client connection that leads to the destination.
  bool SendToClient(ZypeerMsg* msg);
  std::wstring ResolveClient(const wchar_t* source);
  void RemoveClient(const std::wstring& client, bool under);
  void ClearEmptyMasks();
  void Fanout(ZypeerMsg* msg, std::uint32_t kindBit);
  void Forward(ZypeerMsg* copy);

  ZypeerHub* m_pHub;
  std::uint32_t m_nSlots = kSlots;
  std::atomic<std::uint32_t> m_nThreadID{0};
  std::thread m_thread;
  plat::CriticalSection m_cs;
  std::list<SZypexpRegHub> m_regHub;
  std::list<_SZypexpRegCon> m_regCon;
  std::list<_SZypexpRegPmp> m_regPmp;
  ZypexpAuth m_auth;
};
