// ZypeerTarget: the base of everything that sends or receives peer traffic. Targets form trees
// (children ordered by signed order number) whose root is a hub; messages a target posts climb the
// tree to the hub, and items dispatched to a target reach its children through its maps. A target
// also runs pumps, sets timers, keeps named sinks, re-routes the message in hand and asks for
// context swaps; the root maps bind the default connection and message handlers.
//
// Threads: registration, the child lists and the kept sinks are changed on the thread that owns
// the target tree; maps are constant data; dispatch runs on the pump thread that delivers the item.
// Posting may happen from any thread.
// Failures: registration, hub-link and connection-entry errors are thrown as Zypevent*; handlers
// may throw Zypevent* and dispatch lets them pass to its caller.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "halvex/halvex.h"
#include "peer/core/zypaddr.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "platform/types.h"

class ZypeerCon;
class ZypeerHub;
class ZypeerTarget;

// A pump thread's routine and body.
using ZypeerThreadProc = unsigned long (*)(void*);
using ZypeerPumpBody = void (ZypeerTarget::*)();

// The operations a connection offers the default connection handlers. The connection classes
// install them once at load (ZypeerTarget_SetConLifeOps); until then a default handler that needs
// one throws "Connection operations not installed".
struct ZypeerConLifeOps {
  int (*mode)(ZypeerCon*);
  void (*onStartup)(ZypeerCon*);
  void (*listen)(ZypeerCon*);
  void (*connect)(ZypeerCon*);
  void (*onListen)(ZypeerCon*);
  void (*accept)(ZypeerCon*);
  void (*onAcceptAddr)(ZypeerCon*, const wchar_t*);  // OnAccept(address)
  ZypeerCon* (*onAcceptSpawn)(ZypeerCon*);           // OnAccept(): the spawned connection or null
  void (*armLoginDeadline)(ZypeerCon*);
  void (*onConnect)(ZypeerCon*);
  bool (*isCypherActive)(ZypeerCon*);                // of the connection's codec
  void (*pKeyXChange)(ZypeerCon*, const void*, unsigned int);
  void (*pKeyXChangeAck)(ZypeerCon*, const void*, unsigned int);
  void (*onPKeyXChange)(ZypeerCon*, const void*, unsigned int);
  void (*onPKeyXChangeAck)(ZypeerCon*, const void*, unsigned int);
  void (*login)(ZypeerCon*, const wchar_t*, const void*, unsigned int);
  void (*onLogin)(ZypeerCon*, const wchar_t*);
  void (*loginAck)(ZypeerCon*, const wchar_t*, const void*, unsigned int);
  void (*onLoginAck)(ZypeerCon*, const wchar_t*, const wchar_t*);
  void (*onClose)(ZypeerCon*);
  void (*onShutdown)(ZypeerCon*);
  std::uint32_t (*restartDelay)(ZypeerCon*);
  bool (*postDestroyState)(ZypeerCon*);
  void (*restart)(ZypeerCon*, std::uint32_t);
  QevmsgField (*eventParams)(ZypeerCon*);            // the connection as an event's named value
};
void ZypeerTarget_SetConLifeOps(const ZypeerConLifeOps* ops);

// What dispatch must learn from a connection. The connection classes install it once at load
// (ZypeerTarget_SetConAccess); until then a connection reads as address "" and mode 0, and a
// connection notice nobody handles is reported without dropping the connection.
struct ZypeerConAccess {
  const wchar_t* (*address)(const ZypeerCon*);   // the connection's own address
  int (*mode)(const ZypeerCon*);                  // 1 connect, 2 service, 3 accepted
  std::uint32_t (*authStripLen)(const ZypeerCon*);
  void (*dropAndDestroy)(ZypeerCon*, Zypevent*);  // Drop with the event (ownership passes), then Destroy
};
void ZypeerTarget_SetConAccess(const ZypeerConAccess* access);
// Counts the changes that may change which link a hub's route picks: a link posted to or taken off
// a hub, a link's address or mode set. A route a hub remembers is good while the count holds.
void ZypeerTarget_RoutesChanged();
std::uint64_t ZypeerTarget_RoutesGen();
// The connection's own address through the installed access ("" without one).
const wchar_t* ZypeerTarget_ConAddress(const ZypeerCon* con);
// The field a sink notice carries, read from the item parameter; installed by the runtime.
using ZypeerItemFieldFn = QevmsgField* (*)(void* item);
void ZypeerTarget_SetItemField(ZypeerItemFieldFn fn);

// The not-handled text of a connection-notice type ("LISTEN", ...; empty for types printed as a
// number).
const wchar_t* ZypeerCon_NoticeText(unsigned short type);

class ZypeerTarget {
 public:
  ZypeerTarget();
  ZypeerTarget(ZypeerTarget* parent, short order);
  // Forgets the target everywhere the runtime could still reach it (sink registrations, pending
  // timers, queued items, items handed to a window), closes its own sinks and unlinks it.
  virtual ~ZypeerTarget();
  // The first half of that, for an owner deleting the target on a thread other than its hub's:
  // called before the derived parts go, it waits for a sink notice being dispatched to the target
  // on another thread, so no handler runs on a half-destroyed object.
  void ForgetZypeerTarget();
  ZypeerTarget(const ZypeerTarget&) = delete;
  ZypeerTarget& operator=(const ZypeerTarget&) = delete;

  // --- registration ---
  void RegisterTarget(ZypeerTarget* child, short order);
  void RemoveTarget(ZypeerTarget* child);
  ZypeerTarget* IsRegistered() const { return m_pParent; }
  static bool IsValidObject(const ZypeerTarget* t) { return t && t->m_pValid == t; }
  virtual void AssertValid() const;

  const std::wstring& GetTargetName() const { return m_strName; }
  void SetTargetName(const wchar_t* name) { m_strName = name ? name : L""; }
  short GetOrder() const { return m_nOrder; }
  // The child lists: order 0 and below ascending, above 0 descending; each linked both ways.
  ZypeerTarget* FirstChildLE0() const { return m_pFirstLE0; }
  ZypeerTarget* FirstChildGT0() const { return m_pFirstGT0; }
  ZypeerTarget* NextSibling() const { return m_pNext; }
  ZypeerTarget* PrevSibling() const { return m_pPrev; }
  // The owner tag this target writes into the messages it posts.
  std::uint64_t GetOwnerTag() const { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_pTag)); }

  // --- dispatch ---
  virtual int On_ZypeerSnc(unsigned int kind, unsigned short code, std::uint64_t wParam, std::int64_t lParam,
                           void* item, ZYP_SNKHANDLERINFO* info);
  virtual int NotHandledSnc(unsigned short code, std::uint64_t wParam, std::int64_t lParam);
  virtual int On_ZypeerSys(unsigned int kind, unsigned short code, std::uint64_t wParam, std::int64_t lParam,
                           void* item, ZYP_SYSHANDLERINFO* info);
  virtual int NotHandled(ZypeerMsg* msg);
  virtual int NotHandled(ZypeerCon* con, unsigned short type);
  virtual int NotHandled(unsigned short code, std::uint64_t wParam, std::int64_t lParam);
  // Hands the message towards the hub: a target with a parent gives it its owner tag when it has
  // none and passes it up; null means the message was handed on. A target without a parent (and
  // not a hub) leaves a pending event and returns the message, which stays the caller's.
  virtual ZypeerMsg* PostZypeerMsg(ZypeerMsg* msg);
  // Passes the connection up to the hub; at a target without a parent reports an error and
  // returns the connection (still the caller's). Null: posted.
  virtual ZypeerCon* PostZypeerCon(ZypeerCon* con);
  // The undeliverable path: the sender gets a "ZypmsgException" reply. Returns 1.
  virtual int RouteZypeerMsg(ZypeerMsg* msg);
  virtual int PeekZypeerMsg(ZypeerMsg* msg);
  // Re-route the message in hand (message-map handlers only); each returns 8 for the handler.
  virtual int ReturnZypeerMsg(ZypeerMsg* msg);
  virtual int ReflectZypeerMsg(ZypeerMsg* msg);
  virtual int RedirectZypeerMsg(ZypeerMsg* msg, const wchar_t* destination);
  // Deliver the message in hand again on this hub; returns 9 for the handler.
  virtual int RepumpZypeerMsg(ZypeerMsg* msg);
  virtual void PreDestroyZypeerMsg(const ZypeerMsg* msg, int result);

  void AssignOwnership(ZypeerMsg* msg);
  bool HasOwnership(const ZypeerMsg* msg) const;
  // A new message from this target's hub to the destination, owned by this target.
  ZypeerMsg* ZypeerMsgFactory(const wchar_t* destination, const wchar_t* name, const void* data, short size);

  // --- hub links (the parent's answers; a target without a parent throws) ---
  virtual const wchar_t* GetZypaddrHub();
  virtual ZypeerHub* GetZypeerHub();
  virtual std::uint32_t GetHubID();
  // The interned id of GetZypaddrHub: a hub's own; 0 (compare the text, see ZypaddrSame) for
  // other targets.
  virtual ZypaddrId GetZypaddrHubId();
  // Whether the message is addressed to this target's hub, by interned ids where both have one;
  // hubAddress is GetZypaddrHub's answer.
  bool IsAddressedToHub(const wchar_t* hubAddress, const ZypeerMsg* msg);

  // --- pumps ---
  // Starts a pump thread for this target; the thread id is written to *threadId once the pump
  // exists. Returns the thread (join or detach it), not joinable when the thread ended before
  // its pump existed.
  virtual std::thread SpawnPump(ZypeerThreadProc proc, ZypeerPumpBody body, const wchar_t* name,
                                std::atomic<std::uint32_t>* threadId);
  static unsigned long ProcPump(void* start);
  virtual void RunPump();
  // Signals the pump to close and waits until it no longer exists.
  virtual void ClosePump(std::uint32_t pumpId);
  virtual void PostDestroyPump(std::uint32_t pumpId);

  // --- timers and events ---
  std::uint32_t SetPITimer(std::int64_t delay, std::uint32_t value);
  std::uint32_t PostPITimer(ZypeerMsg* msg, std::int64_t delay, std::uint32_t value);
  virtual void On_PITimer(bool cancelled, unsigned int timerId, std::uint32_t value);
  virtual int On_Zypevent(unsigned int sinkId, std::uint32_t threadId, Zypevent* ev);

  // --- named sinks ---
  std::uint32_t CreateTargetSink(const wchar_t* name);
  std::uint32_t LookupTargetSink(const wchar_t* name) const;
  int CloseTargetSink(std::uint32_t keep);
  int RegisterWithTargetSink(std::uint32_t sinkId, std::uint32_t code);
  int CancelTargetSinkRegistration(std::uint32_t sinkId, std::uint32_t code);
  int PostZypeerSnc(std::uint32_t sinkId, std::uint32_t code, const QevmsgField& field, std::uint64_t wParam,
                    std::int64_t lParam);
  int PostZypeerSnc(std::uint32_t sinkId, std::uint32_t code, std::uint64_t wParam, std::int64_t lParam);
  int PostZypeerSys(std::uint32_t sinkId, std::uint32_t code, std::uint64_t wParam, std::int64_t lParam);

  // --- context swaps (handlers only; each returns 7 for the handler) ---
  static bool ZypeerContext(std::uint32_t threadId);
  int ZypeerContextSwap(std::uint32_t pumpId);
  int ZypeerContextSwap(HWND window, unsigned int message);
  int ZypeerContextSwap(ZypeerCon* con, ZypeerMsg* msg);
  int ZypeerContextSwap(ZypeerMsg* msg);

  // --- diagnostics ---
  virtual QevmsgField Serialise(const wchar_t* name, bool flag);
  // Connection dispatch through children and the map chain, the root map excluded.
  virtual int On_ZypeerCon(const Zypaddr& address, unsigned int kind, unsigned short type, ZypeerMsg* msg,
                           ZypeerCon* con, ZYP_CONHANDLERINFO* info);
  virtual void PreDestroyZypeerCon(ZypeerCon* con, int result);
  // The root connection map alone.
  virtual int On_DefaultCon(unsigned int kind, unsigned short type, ZypeerMsg* msg, ZypeerCon* con,
                            ZYP_CONHANDLERINFO* info);
  virtual int On_ZypeerMsg(const wchar_t* text, unsigned int kind, unsigned short number, ZypeerMsg* msg,
                           void* param, ZYP_MSGHANDLERINFO* info);

  virtual const ZYP_SNKMAP* GetZypeerSnkMap() const;
  virtual const ZYP_SYSMAP* GetZypeerSysMap() const;
  virtual const ZYP_CONMAP* GetZypeerConMap() const;
  virtual const ZYP_MSGMAP* GetZypeerMsgMap() const;

  // --- default message handlers bound by the root map ---
  virtual int On_MsgCatch(ZypeerMsg* msg);
  virtual int On_MsgCatchCatch(ZypeerMsg* msg);
  virtual int On_MsgReflect(ZypeerMsg* msg);
  virtual int On_MsgReflectCatch(ZypeerMsg* msg);
  virtual int On_MsgIgnore(ZypeerMsg* msg);
  virtual int On_MsgPeek(ZypeerMsg* msg);
  virtual int On_MsgPoll(ZypeerMsg* msg);
  virtual int On_MsgPing(ZypeerMsg* msg);

  // --- default connection handlers bound by the root connection map ---
  virtual int On_ConStartup(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_ConListen(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_ConAccept(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_ConConnect(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_ConPKeyXChange(ZypeerCon* con, const void* data, unsigned int size);
  virtual int On_ConPKeyXChangeAck(ZypeerCon* con, const void* data, unsigned int size);
  virtual int On_ConLogin(ZypeerCon* con, const wchar_t* peer, const void* data, unsigned int size);
  virtual int On_ConLoginAck(ZypeerCon* con, const wchar_t* self, const wchar_t* peer, const void* data,
                             unsigned int size);
  virtual int On_ConClose(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_ConShutdown(ZypeerCon* con, unsigned int kind, unsigned short type);
  virtual int On_ConPeek(ZypeerCon* con, unsigned int code, unsigned short msgNumber);
  virtual int On_ConCypherEx(ZypeerCon* con, ZypeerMsg* msg, unsigned short type);

  // Finds the entry for a message in one table from `from`; group headers search the wrapped
  // message. Null when none. Throws "ZypeerMsg not wrapped" for a matching header over an
  // unwrapped message.
  static const ZYP_MSGMAP_ENTRY* FindZypeerMsgEntry(const ZYP_MSGMAP_ENTRY* from, ZypeerMsg* msg, unsigned int kind);
  // Finds the connection entry for a notice (see the connection-map rules); throws on a login,
  // acknowledge or cipher-exchange notice with a missing or misnamed message.
  static const ZYP_CONMAP_ENTRY* FindZypeerConEntry(const ZYP_CONMAP_ENTRY* from, unsigned short type,
                                                    unsigned int kind, ZypeerCon* con, ZypeerMsg* msg);

 protected:
  typedef ZypeerTarget ThisZypClass;
  static const ZYP_MSGMAP ZypeerMsgMap;
  static const ZYP_SNKMAP ZypeerSnkMap;
  static const ZYP_SYSMAP ZypeerSysMap;
  static const ZYP_CONMAP ZypeerConMap;

  std::wstring m_strName;

 private:
  static const ZYP_MSGMAP_ENTRY _ZypeerMsgEntries[];
  static const ZYP_SNKMAP_ENTRY _ZypeerSnkEntries[];
  static const ZYP_SYSMAP_ENTRY _ZypeerSysEntries[];
  static const ZYP_CONMAP_ENTRY _ZypeerConEntries[];

  int CallMsgHandler(const ZYP_MSGMAP_ENTRY* e, ZypeerMsg* msg);
  int CallConHandler(const ZYP_CONMAP_ENTRY* e, unsigned int kind, unsigned short type, ZypeerMsg* msg,
                     ZypeerCon* con);
  int WalkConMap(const ZYP_CONMAP* map, unsigned int kind, unsigned short type, ZypeerMsg* msg, ZypeerCon* con,
                 ZYP_CONHANDLERINFO* info);
  void LinkChild(ZypeerTarget*& head, ZypeerTarget* child, bool ascending);

  const void* m_pTag;
  ZypeerTarget* m_pParent = nullptr;
  ZypeerTarget* m_pFirstLE0 = nullptr;
  ZypeerTarget* m_pFirstGT0 = nullptr;
  ZypeerTarget* m_pPrev = nullptr;
  ZypeerTarget* m_pNext = nullptr;
  short m_nOrder = 0;
  const ZypeerTarget* m_pValid;
  std::unique_ptr<std::map<std::wstring, std::uint32_t>> m_pSinks;
};
