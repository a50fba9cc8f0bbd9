// ZypeerTarget: the base of everything that receives peer traffic. This file holds the part that
// dispatch needs: the child lists ordered by signed order number, the four static maps of the root
// class, the dispatch through children and map chains, and the not-handled answers.
//
// Threads: registration and the child lists are changed on the thread that owns the target tree;
// maps are constant data; dispatch runs on the pump thread that delivers the item.
// Failures: registration and connection-entry errors are thrown as Zypevent*; handlers may throw
// Zypevent* and dispatch lets them pass to its caller.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "halvex/halvex.h"
#include "peer/core/zypaddr.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"

class ZypeerCon;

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
  virtual ~ZypeerTarget();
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
};
