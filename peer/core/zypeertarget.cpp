// ZypeerTarget: child lists, the root maps, dispatch through children and map chains, and the
// not-handled answers.
#include "peer/core/spinwait.h"
#include "peer/core/zypeertarget.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <thread>

#include "peer/core/events/zypevents.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "peer/core/raise.h"


namespace {
std::atomic<const ZypeerConAccess*> g_conAccess{nullptr};
std::atomic<ZypeerItemFieldFn> g_itemField{nullptr};

constexpr HRESULT kNotHandledCode = static_cast<HRESULT>(0x1000002);

const wchar_t* ConAddress(const ZypeerCon* con) {
  const ZypeerConAccess* a = g_conAccess.load(std::memory_order_acquire);
  const wchar_t* s = con && a && a->address ? a->address(con) : nullptr;
  return s ? s : L"";
}
int ConMode(const ZypeerCon* con) {
  const ZypeerConAccess* a = g_conAccess.load(std::memory_order_acquire);
  return con && a && a->mode ? a->mode(con) : 0;
}
std::uint32_t ConStripLen(const ZypeerCon* con) {
  const ZypeerConAccess* a = g_conAccess.load(std::memory_order_acquire);
  return con && a && a->authStripLen ? a->authStripLen(con) : 0;
}

bool DomainMaps(const wchar_t* domain, const wchar_t* address) {
  return Zypadomain(domain ? domain : L"").IsMapped(address ? address : L"");
}

template <typename E>
const E* FindCodeEntry(const E* e, unsigned short code, unsigned int kind) {
  for (; e && e->nSig != zyp::SigEnd; ++e)
    if (e->nCode == code && e->nKind == kind && e->nSig != zyp::SigGroup) return e;
  return nullptr;
}

bool ReturnsAtOnce(int r) { return r == zyp::kContextSwap || r == zyp::kRedirect || r == zyp::kRepump; }

using zypeer::Raise;

Zypevent* MsgError(const wchar_t* module, ZypeerMsg* msg) {
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", module);
  if (msg) e->SetFParam(L"pMsg", msg->SetZypeventFParams());
  return e;
}
}  // namespace

namespace {
std::atomic<std::uint64_t> g_routesGen{1};
}  // namespace
void ZypeerTarget_RoutesChanged() { g_routesGen.fetch_add(1, std::memory_order_acq_rel); }
std::uint64_t ZypeerTarget_RoutesGen() { return g_routesGen.load(std::memory_order_acquire); }

const wchar_t* ZypeerTarget_ConAddress(const ZypeerCon* con) { return ConAddress(con); }

void ZypeerTarget_SetConAccess(const ZypeerConAccess* access) { g_conAccess.store(access, std::memory_order_release); }
void ZypeerTarget_SetItemField(ZypeerItemFieldFn fn) { g_itemField.store(fn, std::memory_order_release); }

const wchar_t* ZypeerCon_NoticeText(unsigned short type) {
  switch (type) {
    case 0: return L"Zyp_Zypmsg";
    case 1: return L"LISTEN";
    case 2: return L"CONNECT";
    case 3: return L"ACCEPT";
    case 5: return L"CLOSE";
    case 7: return L"LOGIN";
    case 8: return L"LOGINACK";
    case 9: return L"NOTIFY";
    case 10: return L"STARTUP";
    case 11: return L"IDLENOTIFY";
    case 12: return L"DESTROY";
    default: return L"";
  }
}

// --- root maps ----------------------------------------------------------------------------------

const ZYP_MSGMAP ZypeerTarget::ZypeerMsgMap = {nullptr, &ZypeerTarget::_ZypeerMsgEntries[0]};
const ZYP_MSGMAP_ENTRY ZypeerTarget::_ZypeerMsgEntries[] = {
    ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"ZypmsgUndeliv", On_MsgCatch)
    ZYP_ON_MSG_GROUP(L"ZypmsgException", 1)
    ZYP_ON_MSG_CATCH(L"ZypmsgException", On_MsgCatchCatch)
END_ZYPEER_MSGMAP()

const ZYP_SNKMAP ZypeerTarget::ZypeerSnkMap = {nullptr, &ZypeerTarget::_ZypeerSnkEntries[0]};
const ZYP_SNKMAP_ENTRY ZypeerTarget::_ZypeerSnkEntries[] = {
END_ZYPEER_SNKMAP()

const ZYP_SYSMAP ZypeerTarget::ZypeerSysMap = {nullptr, &ZypeerTarget::_ZypeerSysEntries[0]};
const ZYP_SYSMAP_ENTRY ZypeerTarget::_ZypeerSysEntries[] = {
END_ZYPEER_SYSMAP()

// The default connection handlers join this table with the connection classes.
const ZYP_CONMAP ZypeerTarget::ZypeerConMap = {nullptr, &ZypeerTarget::_ZypeerConEntries[0]};
const ZYP_CONMAP_ENTRY ZypeerTarget::_ZypeerConEntries[] = {
    ZYP_ON_CON(ON_ZypeerCon_STARTUP, L"*", 0, On_ConStartup)
    ZYP_ON_CON(ON_ZypeerCon_LISTEN, L"*", 0, On_ConListen)
    ZYP_ON_CON(ON_ZypeerCon_ACCEPT, L"*", 0, On_ConAccept)
    ZYP_ON_CON(ON_ZypeerCon_SHUTDOWN, L"*", 0, On_ConShutdown)
    ZYP_ON_CON(ON_ZypeerCon_STARTUP, L"*", 0, On_ConStartup)
    ZYP_ON_CON(ON_ZypeerCon_CONNECT, L"*", 0, On_ConConnect)
    ZYP_ON_CON(ON_ZypeerCon_SHUTDOWN, L"*", 0, On_ConShutdown)
    ZYP_ON_CON_LOGIN(L"*", 0, On_ConLogin)
    ZYP_ON_CON_LOGINACK(L"*", 0, On_ConLoginAck)
    ZYP_ON_CON(ON_ZypeerCon_CLOSE, L"*", 0, On_ConClose)
    ZYP_ON_CON_MSG(ON_ZypeerCon_CYPHEREX, L"*", 0, On_ConCypherEx)
END_ZYPEER_CONMAP()

const ZYP_MSGMAP* ZypeerTarget::GetZypeerMsgMap() const { return &ZypeerMsgMap; }
const ZYP_SNKMAP* ZypeerTarget::GetZypeerSnkMap() const { return &ZypeerSnkMap; }
const ZYP_SYSMAP* ZypeerTarget::GetZypeerSysMap() const { return &ZypeerSysMap; }
const ZYP_CONMAP* ZypeerTarget::GetZypeerConMap() const { return &ZypeerConMap; }

// --- life and registration -------------------------------------------------------------------------

ZypeerTarget::ZypeerTarget() : m_pTag(this), m_pValid(this) {}

ZypeerTarget::ZypeerTarget(ZypeerTarget* parent, short order) : ZypeerTarget() {
  if (parent) parent->RegisterTarget(this, order);
}

ZypeerTarget::~ZypeerTarget() {
  m_pValid = nullptr;
  // Sink notices, timers and queued or window-bound items must not reach this address once it is
  // freed (another object may be built there); the validity pointer alone cannot tell. Its event
  // sinks go first, so no event notice for it is queued after the queues are cleared.
  ForgetZypeerTarget();
  if (m_pSinks) {
    for (const auto& [name, id] : *m_pSinks) {
      try {
        ZypmsgSinkClose(id);
      } catch (Zypevent* e) {
        e->Cancel(false);  // no pump here: the hub closes its sinks when it goes
      }
    }
    m_pSinks.reset();
  }
  if (m_pParent) m_pParent->RemoveTarget(this);
  while (m_pFirstLE0) RemoveTarget(m_pFirstLE0);
  while (m_pFirstGT0) RemoveTarget(m_pFirstGT0);
}

void ZypeerTarget::ForgetZypeerTarget() {
  ZypeventForgetTarget(this);
  ZypmsgForgetTargetEverywhere(this);
}

void ZypeerTarget::AssertValid() const { (void)m_strName.size(); }

void ZypeerTarget::LinkChild(ZypeerTarget*& head, ZypeerTarget* child, bool ascending) {
  ZypeerTarget* prev = nullptr;
  ZypeerTarget* cur = head;
  while (cur && (ascending ? cur->m_nOrder < child->m_nOrder : cur->m_nOrder > child->m_nOrder)) {
    prev = cur;
    cur = cur->m_pNext;
  }
  child->m_pPrev = prev;
  child->m_pNext = cur;
  if (cur) cur->m_pPrev = child;
  if (prev)
    prev->m_pNext = child;
  else
    head = child;
}

void ZypeerTarget::RegisterTarget(ZypeerTarget* child, short order) {
  if (!child) return;
  if (child->m_pParent) {
    Raise(Zypevent::MakeEvent(Zypevent::kError)
              ->Module_(L"%hs(%s)", "ZypeerTarget::RegisterTarget", m_strName.c_str())
              ->Message(L"ZypeerTarget(%s) is already registered with (%s)", child->m_strName.c_str(),
                        child->m_pParent->m_strName.c_str())
              ->Advice(L"Duplicate registration")
              ->Group(L"Zyp"));
  }
  // A target registered under itself or under one of its own children would make dispatch recurse
  // without end.
  for (const ZypeerTarget* t = this; t; t = t->m_pParent) {
    if (t == child) {
      Raise(Zypevent::MakeEvent(Zypevent::kError)
                ->Module_(L"%hs(%s)", "ZypeerTarget::RegisterTarget", m_strName.c_str())
                ->Message(L"ZypeerTarget(%s) cannot be registered below itself", child->m_strName.c_str())
                ->Advice(L"Circular registration")
                ->Group(L"Zyp"));
    }
  }
  child->m_pParent = this;
  child->m_nOrder = order;
  child->m_pPrev = child->m_pNext = nullptr;
  if (order <= 0)
    LinkChild(m_pFirstLE0, child, true);
  else
    LinkChild(m_pFirstGT0, child, false);
}

void ZypeerTarget::RemoveTarget(ZypeerTarget* child) {
  if (!child) return;
  if (child->m_pParent && child->m_pParent != this) {
    Raise(Zypevent::MakeEvent(Zypevent::kError)
              ->Module_(L"%hs(%s)", "ZypeerTarget::RemoveTarget", m_strName.c_str())
              ->Message(L"ZypeerTarget(%s) is registered with (%s)\n", child->m_strName.c_str(),
                        child->m_pParent->m_strName.c_str())
              ->Advice(L"Not registered with this object")
              ->Group(L"Zyp"));
  }
  if (!child->m_pParent) return;
  if (m_pFirstLE0 == child) m_pFirstLE0 = child->m_pNext;
  if (m_pFirstGT0 == child) m_pFirstGT0 = child->m_pNext;
  if (child->m_pPrev) child->m_pPrev->m_pNext = child->m_pNext;
  if (child->m_pNext) child->m_pNext->m_pPrev = child->m_pPrev;
  child->m_pPrev = child->m_pNext = nullptr;
  child->m_pParent = nullptr;
}

// --- posting -------------------------------------------------------------------------------------

ZypeerMsg* ZypeerTarget::PostZypeerMsg(ZypeerMsg* msg) {
  if (!msg) return nullptr;
  if (msg->AddrTag() == 0) {
    std::uint64_t tag = GetOwnerTag();
    msg->SetAddrTag(&tag, sizeof tag);
  }
  if (m_pParent) return m_pParent->PostZypeerMsg(msg);
  MsgError(L"ZypeerTarget::PostZypeerMsg", msg)
      ->Message(L"No linked ZypeerHub")
      ->Advice(L"Linked ZypeerTarget's must be terminated in ZypeerHub")
      ->Advice(L"Application bug (SNHappen)")
      ->Group(L"Zyp")
      ->SetLast();
  return msg;
}

// --- message dispatch ------------------------------------------------------------------------------

namespace {
// Which entry of a table a message leads to depends on the table, the kind, the reflected mark and
// the name alone, unless a group header's name matches (its wrapped message decides then). Tables
// are static, so each thread remembers its answers: a stream of one name costs a text compare a
// table instead of a pattern match an entry. Longer names are matched every time.
constexpr std::size_t kMemoSlots = 64;
constexpr std::size_t kMemoName = 32;  // characters kept, terminator included
// Trivial, so that the thread-local needs no guard (zero: no table is null).
struct EntryMemo {
  const ZYP_MSGMAP_ENTRY* from;
  const ZYP_MSGMAP_ENTRY* found;
  std::uint32_t key;  // kind, reflected mark and name length
  wchar_t name[kMemoName];
};
static_assert(kMemoSlots == 64, "the set is the top five bits of the hash");
thread_local EntryMemo t_entryMemo[kMemoSlots] __attribute__((tls_model("initial-exec")));

// FindZypeerMsgEntry that also says whether a group header matched on the way.
const ZYP_MSGMAP_ENTRY* ScanEntries(const ZYP_MSGMAP_ENTRY* e, ZypeerMsg* msg, unsigned int kind, bool* grouped) {
  while (e && e->nSig != zyp::SigEnd) {
    if (e->nKind == kind && msg->Map_MatchName(e->pszName) && msg->Map_MatchState(e->nState)) {
      if (e->nSig != zyp::SigGroup) return e;
      *grouped = true;
      if (const ZYP_MSGMAP_ENTRY* r = ZypeerTarget::FindZypeerMsgEntry(e + 1, &(*msg)[1], kind)) return r;
      if (e->nStep == 0) return nullptr;
    }
    e += e->nStep ? e->nStep : 1;
  }
  return nullptr;
}

// What the memo is keyed by, read once a target's dispatch of a message.
struct EntryKey {
  const wchar_t* name = nullptr;
  std::size_t len = 0;
  std::uint32_t bits = 0;  // length, kind and reflected mark; 0: not remembered
  std::uint64_t hash = 0;
  EntryKey(ZypeerMsg* msg, unsigned int kind) {
    name = msg->c_name();
    if (name == nullptr) return;
    len = std::wcslen(name);
    if (len == 0 || len >= kMemoName) return;
    bits = static_cast<std::uint32_t>(len) | (kind & 0xff) << 8 | (msg->IsReflected() ? 1u << 16 : 0u);
    hash = (std::uint64_t{bits} << 40) ^ (std::uint64_t(name[0]) << 20) ^ (std::uint64_t(name[len - 1]) << 28) ^
           (std::uint64_t(name[len / 2]) << 4);
  }
};

// Two characters a compare (the memo's name and the message's are both at least len long).
bool SameName(const wchar_t* a, const wchar_t* b, std::size_t len) {
  std::size_t i = 0;
  for (; i + 2 <= len; i += 2) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) return false;
  }
  return i == len || a[i] == b[i];
}

// *grouped is set when the answer came from a scan on which a group header matched.
const ZYP_MSGMAP_ENTRY* FindEntryRemembered(const ZYP_MSGMAP_ENTRY* from, ZypeerMsg* msg, unsigned int kind,
                                            const EntryKey& k, bool* grouped = nullptr) {
  if (from == nullptr) return nullptr;
  if (k.bits == 0) {
    if (grouped) *grouped = true;  // not remembered: nor may a chain answer built on it be
    return ZypeerTarget::FindZypeerMsgEntry(from, msg, kind);
  }
  // Two ways a set, the newer first: a target's own table and its base's, met one after the other
  // for every message, must not take each other's place.
  const std::uint64_t h = (reinterpret_cast<std::uintptr_t>(from) ^ k.hash) * 0x9E3779B97F4A7C15ull;
  EntryMemo* set = &t_entryMemo[(h >> 59) * 2];
  auto same = [&](const EntryMemo& m) { return m.from == from && m.key == k.bits && SameName(m.name, k.name, k.len); };
  if (same(set[0])) return set[0].found;
  if (same(set[1])) return set[1].found;
  bool scanGrouped = false;
  const ZYP_MSGMAP_ENTRY* found = ScanEntries(from, msg, kind, &scanGrouped);
  if (grouped && scanGrouped) *grouped = true;
  if (!scanGrouped) {
    set[1] = set[0];
    EntryMemo& m = set[0];
    m.from = from;
    m.key = k.bits;
    std::wmemcpy(m.name, k.name, k.len + 1);
    m.found = found;
  }
  return found;
}

// The first entry a target's whole chain of tables (its own, then each base's) gives a message, and
// the table it is in: a target whose own tables have nothing for a name (a hub passing a message to
// its children) then costs one look rather than one a table. Kept apart from the tables' memo and
// on the same terms; null map and entry: no table of the chain has an entry.
struct ChainMemo {
  const ZYP_MSGMAP* head;
  const ZYP_MSGMAP* map;
  const ZYP_MSGMAP_ENTRY* found;
  std::uint32_t key;
  wchar_t name[kMemoName];
};
thread_local ChainMemo t_chainMemo[kMemoSlots] __attribute__((tls_model("initial-exec")));

const ZYP_MSGMAP_ENTRY* FirstInChain(const ZYP_MSGMAP* head, ZypeerMsg* msg, unsigned int kind, const EntryKey& k,
                                     const ZYP_MSGMAP** in) {
  const std::uint64_t h = (reinterpret_cast<std::uintptr_t>(head) ^ k.hash) * 0x9E3779B97F4A7C15ull;
  ChainMemo* set = &t_chainMemo[(h >> 59) * 2];
  auto same = [&](const ChainMemo& m) { return m.head == head && m.key == k.bits && SameName(m.name, k.name, k.len); };
  for (ChainMemo* m : {&set[0], &set[1]}) {
    if (same(*m)) {
      *in = m->map;
      return m->found;
    }
  }
  bool grouped = false;
  const ZYP_MSGMAP* map = head;
  const ZYP_MSGMAP_ENTRY* found = nullptr;
  for (; map; map = map->pBaseMap)
    if ((found = FindEntryRemembered(map->lpEntries, msg, kind, k, &grouped)) != nullptr) break;
  if (!grouped) {
    set[1] = set[0];
    ChainMemo& m = set[0];
    m.head = head;
    m.map = map;
    m.found = found;
    m.key = k.bits;
    std::wmemcpy(m.name, k.name, k.len + 1);
  }
  *in = map;
  return found;
}
}  // namespace

const ZYP_MSGMAP_ENTRY* ZypeerTarget::FindZypeerMsgEntry(const ZYP_MSGMAP_ENTRY* e, ZypeerMsg* msg,
                                                         unsigned int kind) {
  while (e && e->nSig != zyp::SigEnd) {
    if (e->nKind == kind && msg->Map_MatchName(e->pszName) && msg->Map_MatchState(e->nState)) {
      if (e->nSig != zyp::SigGroup) return e;
      if (const ZYP_MSGMAP_ENTRY* r = FindZypeerMsgEntry(e + 1, &(*msg)[1], kind)) return r;
      if (e->nStep == 0) return nullptr;
    }
    e += e->nStep ? e->nStep : 1;
  }
  return nullptr;
}

int ZypeerTarget::CallMsgHandler(const ZYP_MSGMAP_ENTRY* e, ZypeerMsg* msg) {
  switch (e->nSig) {
    case zyp::SigMsg:
    case 4:
    case zyp::SigMsgCatch:
    case zyp::SigMsgReflect:
    case 7:
    case 8:
    case 9:
      if (!e->pfn) return zyp::kNotHandled;
      return (this->*ZypPmfCast<ZYP_PMSG_MSG>(e->pfn))(msg);
    case zyp::SigSys:
      // A message carries no two parameters for this shape: the entry is refused.
      return zyp::kNotHandled;
    default:
      return zyp::kHandled;
  }
}

int ZypeerTarget::On_ZypeerMsg(const wchar_t* text, unsigned int kind, unsigned short number, ZypeerMsg* msg,
                               void* param, ZYP_MSGHANDLERINFO* info) {
  if (!msg) return zyp::kNotHandled;
  int r = 0;
  bool cont = (kind & zyp::kContinue) != 0;
  const unsigned int k = kind & zyp::kKindMask;

  for (ZypeerTarget* c = m_pFirstLE0; c; c = c->m_pNext) {
    if (r && !(kind & zyp::kContinue)) break;
    int cr = c->On_ZypeerMsg(text, kind, number, msg, param, info);
    if (ReturnsAtOnce(cr)) return cr;
    r |= cr;
  }

  if (r == 0 || cont) {
    bool done = false;
    // Read again after the children: a handler may have renamed the message.
    EntryKey key(msg, k);
    const ZYP_MSGMAP* map = GetZypeerMsgMap();
    // The chain's first entry and its table: the tables before it have none for this message.
    const ZYP_MSGMAP_ENTRY* first = nullptr;
    if (map && key.bits != 0) first = FirstInChain(map, msg, k, key, &map);
    for (; map && !done; map = map->pBaseMap) {
      const ZYP_MSGMAP_ENTRY* from = map->lpEntries;
      const ZYP_MSGMAP_ENTRY* e = first ? first : FindEntryRemembered(from, msg, k, key);
      first = nullptr;
      for (; e; e = FindEntryRemembered(from, msg, k, key)) {
        if (info) {
          info->pTarget = this;
          info->pfn = e->pfn;
          return zyp::kHandled;
        }
        int hr = CallMsgHandler(e, msg);
        if (hr == 0) {
          from = e + (e->nStep ? e->nStep : 1);
          key = EntryKey(msg, k);  // the handler may have renamed it
          continue;
        }
        if (ReturnsAtOnce(hr)) return hr;
        r = 1;
        if (e->bContinue) {
          cont = true;
          kind |= zyp::kContinue;
        }
        done = true;
        break;
      }
    }
  }

  for (ZypeerTarget* c = m_pFirstGT0; c; c = c->m_pNext) {
    if (r && !cont) break;
    int cr = c->On_ZypeerMsg(text, kind, number, msg, param, info);
    if (ReturnsAtOnce(cr)) return cr;
    r |= cr;
  }
  return r;
}

// --- system and sink dispatch ---------------------------------------------------------------------

int ZypeerTarget::On_ZypeerSys(unsigned int kind, unsigned short code, std::uint64_t wParam, std::int64_t lParam,
                               void* item, ZYP_SYSHANDLERINFO* info) {
  int r = 0;
  bool cont = (kind & zyp::kContinue) != 0;
  const unsigned int k = kind & zyp::kKindMask;

  for (ZypeerTarget* c = m_pFirstLE0; c; c = c->m_pNext) {
    if (r && !(kind & zyp::kContinue)) break;
    r |= c->On_ZypeerSys(kind, code, wParam, lParam, item, info);
  }
  if (r == 0 || cont) {
    bool done = false;
    for (const ZYP_SYSMAP* map = GetZypeerSysMap(); map && !done; map = map->pBaseMap) {
      const ZYP_SYSMAP_ENTRY* from = map->lpEntries;
      while (const ZYP_SYSMAP_ENTRY* e = FindCodeEntry(from, code, k)) {
        if (info) {
          info->pTarget = this;
          info->pfn = e->pfn;
          return zyp::kHandled;
        }
        int hr = (e->nSig == zyp::SigSys && e->pfn)
                     ? (this->*ZypPmfCast<ZYP_PMSG_PARAMS>(e->pfn))(wParam, lParam)
                     : zyp::kNotHandled;
        if (hr == 0) {
          from = e + 1;
          continue;
        }
        r = 1;
        if (e->bContinue) {
          cont = true;
          kind |= zyp::kContinue;
        }
        done = true;
        break;
      }
    }
  }
  for (ZypeerTarget* c = m_pFirstGT0; c; c = c->m_pNext) {
    if (r && !cont) break;
    r |= c->On_ZypeerSys(kind, code, wParam, lParam, item, info);
  }
  return r;
}

int ZypeerTarget::On_ZypeerSnc(unsigned int kind, unsigned short code, std::uint64_t wParam, std::int64_t lParam,
                               void* item, ZYP_SNKHANDLERINFO* info) {
  const unsigned int k = kind & zyp::kKindMask;
  for (const ZYP_SNKMAP* map = GetZypeerSnkMap(); map; map = map->pBaseMap) {
    const ZYP_SNKMAP_ENTRY* from = map->lpEntries;
    while (const ZYP_SNKMAP_ENTRY* e = FindCodeEntry(from, code, k)) {
      if (info) {
        info->pTarget = this;
        info->pfn = e->pfn;
        return zyp::kHandled;
      }
      int hr = zyp::kNotHandled;
      if (e->nSig == zyp::SigSnc && e->pfn) {
        hr = (this->*ZypPmfCast<ZYP_PMSG_PARAMS>(e->pfn))(wParam, lParam);
      } else if (e->nSig == zyp::SigSncField && e->pfn) {
        ZypeerItemFieldFn get = g_itemField.load(std::memory_order_acquire);
        QevmsgField* field = get && item ? get(item) : nullptr;
        hr = (this->*ZypPmfCast<ZYP_PMSG_FIELD>(e->pfn))(field, wParam, lParam);
      } else if (e->nSig == zyp::SigSncHandled) {
        hr = zyp::kHandled;
      }
      if (hr == 0) {
        from = e + 1;
        continue;
      }
      return ReturnsAtOnce(hr) ? hr : zyp::kHandled;
    }
  }
  return zyp::kNotHandled;
}

// --- connection dispatch -----------------------------------------------------------------------

const ZYP_CONMAP_ENTRY* ZypeerTarget::FindZypeerConEntry(const ZYP_CONMAP_ENTRY* e, unsigned short type,
                                                         unsigned int kind, ZypeerCon* con, ZypeerMsg* msg) {
  auto sequence = [](const wchar_t* text, const wchar_t* name) {
    Raise(Zypevent::MakeEvent(Zypevent::kError)->Module_(L"FindZypeerConEntry")->Message(text, name)->Group(L"Zyp"));
  };
  const int mode = ConMode(con);
  for (; e && e->nSig != zyp::SigEnd; ++e) {
    if (e->nType != type || e->nKind != kind) continue;
    const std::uint32_t f = e->nModeFlags;
    const bool ownMode = ((f & zyp::kConFlagService) && mode == 2) || ((f & zyp::kConFlagConnect) && mode == 1) ||
                         ((f & zyp::kConFlagAccepted) && mode == 3);
    const wchar_t* address;
    if (ownMode) {
      address = ConAddress(con);
    } else if (type == 7) {
      if (!msg) sequence(L"Incomplete Zyp_Login sequence, pMsg=NULL", nullptr);
      if (!msg->Map_MatchName(L"ZypmsgLogin")) sequence(L"Invalid Zyp_Login sequence, pMsg!=%s", L"ZypmsgLogin");
      address = msg->GetSource();
    } else if (type == 8) {
      if (!msg) sequence(L"Incomplete Zyp_LoginAck sequence, pMsg=NULL", nullptr);
      if (!msg->Map_MatchName(L"ZypmsgLoginAck"))
        sequence(L"Invalid Zyp_LoginAck sequence, pMsg!=%s", L"ZypmsgLoginAck");
      address = msg->GetSource();
    } else if (type == 15) {
      if (msg && !msg->Map_MatchName(L"ZypmsgCypherEx"))
        sequence(L"Invalid Zyp_CypherEx sequence, pMsg!=%s", L"ZypmsgCypherEx");
      // Without the message, the connection's own address stands in for the peer's.
      address = msg ? msg->GetSource() : ConAddress(con);
    } else if (f) {
      continue;
    } else {
      address = ConAddress(con);
    }
    if (DomainMaps(e->pszDomain, address)) return e;
  }
  return nullptr;
}

int ZypeerTarget::CallConHandler(const ZYP_CONMAP_ENTRY* e, unsigned int kind, unsigned short type, ZypeerMsg* msg,
                                 ZypeerCon* con) {
  if (!e->pfn) return zyp::kDropCon;
  switch (e->nSig) {
    case zyp::SigCon:
    case zyp::SigCon25:
      return (this->*ZypPmfCast<ZYP_PMSG_CON>(e->pfn))(con, kind, type);
    case zyp::SigConLogin:
    case zyp::SigConLoginAck: {
      const void* data = msg ? msg->Data() : nullptr;
      unsigned int size = msg ? msg->DataSize() : 0;
      // The verified token at the front of the data is not the handler's business.
      std::uint32_t strip = ConStripLen(con);
      if (strip > 0 && size >= strip) {
        size -= strip;
        data = size ? static_cast<const std::uint8_t*>(data) + strip : nullptr;
      }
      const wchar_t* src = msg ? msg->GetSource() : L"";
      if (e->nSig == zyp::SigConLogin)
        return (this->*ZypPmfCast<ZYP_PMSG_CONLOGIN>(e->pfn))(con, src, data, size);
      return (this->*ZypPmfCast<ZYP_PMSG_CONLOGINACK>(e->pfn))(con, msg ? msg->GetDestin() : L"", src, data,
                                                                      size);
    }
    case zyp::SigConImage:
    case zyp::SigConImage27: {
      const void* body = nullptr;
      unsigned int size = 0;
      if (msg && msg->PrepareZypiomage()) {
        VBListIOmage* img = msg->Zypiomage();
        body = img->body();
        size = Zypiomage_Sizeof(img);
      }
      return (this->*ZypPmfCast<ZYP_PMSG_CONIMAGE>(e->pfn))(con, body, size);
    }
    case zyp::SigConMsg:
      return (this->*ZypPmfCast<ZYP_PMSG_CONMSG>(e->pfn))(con, msg, type);
    default:
      return zyp::kDropCon;
  }
}

int ZypeerTarget::WalkConMap(const ZYP_CONMAP* map, unsigned int kind, unsigned short type, ZypeerMsg* msg,
                             ZypeerCon* con, ZYP_CONHANDLERINFO* info) {
  const ZYP_CONMAP_ENTRY* e = FindZypeerConEntry(map->lpEntries, type, kind & zyp::kKindMask, con, msg);
  if (!e) return zyp::kNotHandled;
  if (info) {
    info->pTarget = this;
    info->pfn = e->pfn;
    return zyp::kHandled;
  }
  return CallConHandler(e, kind, type, msg, con);
}

int ZypeerTarget::On_ZypeerCon(const Zypaddr& address, unsigned int kind, unsigned short type, ZypeerMsg* msg,
                               ZypeerCon* con, ZYP_CONHANDLERINFO* info) {
  int r = 0;
  for (ZypeerTarget* c = m_pFirstLE0; c && r == 0; c = c->m_pNext)
    r = c->On_ZypeerCon(address, kind, type, msg, con, info);
  // The root map is left to On_DefaultCon.
  for (const ZYP_CONMAP* map = GetZypeerConMap(); map && map->pBaseMap && r == 0; map = map->pBaseMap)
    r = WalkConMap(map, kind, type, msg, con, info);
  for (ZypeerTarget* c = m_pFirstGT0; c && r == 0; c = c->m_pNext)
    r = c->On_ZypeerCon(address, kind, type, msg, con, info);
  return r;
}

int ZypeerTarget::On_DefaultCon(unsigned int kind, unsigned short type, ZypeerMsg* msg, ZypeerCon* con,
                                ZYP_CONHANDLERINFO* info) {
  return WalkConMap(&ZypeerTarget::ZypeerConMap, kind, type, msg, con, info);
}

void ZypeerTarget::PreDestroyZypeerCon(ZypeerCon* con, int result) {
  for (ZypeerTarget* c = m_pFirstLE0; c; c = c->m_pNext) c->PreDestroyZypeerCon(con, result);
  for (ZypeerTarget* c = m_pFirstGT0; c; c = c->m_pNext) c->PreDestroyZypeerCon(con, result);
}

// --- not handled ---------------------------------------------------------------------------------

int ZypeerTarget::NotHandled(ZypeerMsg* msg) {
  if (!msg) return 0;
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"ZypeerTarget::NotHandled")
                    ->Message(L"Message[%s] not handled", msg->c_name())
                    ->Advice(L"Version problem, bug")
                    ->HResult(kNotHandledCode)
                    ->Group(L"Zyp");
  std::unique_ptr<Zypevent, int (*)(Zypevent*)> guard(e, [](Zypevent* ev) { return ev->Cancel(false); });
  ZypeerMsg* reply = msg->ExceptionFactory(e);
  // Not handed on (no hub above): the reply is still ours and the pending event says why.
  delete PostZypeerMsg(reply);
  bool report = (ZypeerMsg_SetCtrlOptions(msg, 0, 0xFF) & zyp::kCtrlReportNotHandled) != 0;
  guard.release()->Cancel(report);
  return 0;
}

int ZypeerTarget::NotHandled(ZypeerCon* con, unsigned short type) {
  const wchar_t* text = ZypeerCon_NoticeText(type);
  std::wstring number;
  if (!*text) {
    number = plat::wformat(L"0x%0.4x", type);
    text = number.c_str();
  }
  const wchar_t* address = ConAddress(con);
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"ZypeerTarget::NotHandled")
                    ->SetFParam(L"pCon", QevmsgData(address, hvx::kWText))
                    ->SetFParam(L"nMsg", QevmsgData(static_cast<std::int32_t>(type)))
                    ->Message(L"ON_ZypeerCon_%s(%s,...) not handled", text, address)
                    ->Advice(L"Version problem, bug, connection dropped")
                    ->Group(L"Zyp");
  e->Isolate();
  const ZypeerConAccess* a = g_conAccess.load(std::memory_order_acquire);
  if (con && a && a->dropAndDestroy)
    a->dropAndDestroy(con, e);
  else
    e->Cancel(true);
  return 0;
}

int ZypeerTarget::NotHandled(unsigned short code, std::uint64_t wParam, std::int64_t lParam) {
  return Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"ZypeerTarget::NotHandled")
      ->SetFParam(L"nMsg", QevmsgData(static_cast<std::int32_t>(code)))
      ->SetFParam(L"wParam", QevmsgData(wParam))
      ->SetFParam(L"lParam", QevmsgData(lParam))
      ->Message(L"W32 Message (%i) not handled", static_cast<int>(code))
      ->Advice(L"Mapping problem, bug")
      ->HResult(kNotHandledCode)
      ->Group(L"Zyp")
      ->Cancel(true);
}

int ZypeerTarget::NotHandledSnc(unsigned short code, std::uint64_t wParam, std::int64_t lParam) {
  return Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"ZypeerTarget::NotHandledSnc")
      ->SetFParam(L"nMsg", QevmsgData(static_cast<std::int32_t>(code)))
      ->SetFParam(L"wParam", QevmsgData(wParam))
      ->SetFParam(L"lParam", QevmsgData(lParam))
      ->Message(L"Domain sink Message (%i) not handled", static_cast<int>(code))
      ->Advice(L"Mapping problem, bug")
      ->HResult(kNotHandledCode)
      ->Group(L"Zyp")
      ->Cancel(true);
}

// --- default message handlers ---------------------------------------------------------------

int ZypeerTarget::On_MsgCatch(ZypeerMsg* msg) {
  if (!msg->Map_MatchName(L"ZypmsgException")) {
    Raise(MsgError(L"ZypeerTarget::On_MsgCatch", msg)
              ->Message(L"Expected Zypmsg_Exception type message, got [%s]", msg->c_name())
              ->Advice(L"Zypeer network implementation BUG")
              ->Advice(L"Use alternative ZypeerMsg_MAP handler"));
  }
  if ((*msg)[1].IsReflected()) {
    Raise(MsgError(L"ZypeerTarget::On_MsgCatch", msg)
              ->Message(L"Expected normal exception message state")
              ->Advice(L"Zypeer network implementation BUG")
              ->Advice(L"Use alternative ZypeerMsg_MAP handler"));
  }
  if (Zypevent* carried = msg->ExtractZypevent()) carried->Cancel(true);
  return zyp::kHandled;
}

int ZypeerTarget::On_MsgCatchCatch(ZypeerMsg*) { return zyp::kHandled; }

int ZypeerTarget::On_MsgReflect(ZypeerMsg* msg) {
  if (!msg->IsReflected()) {
    Raise(MsgError(L"ZypeerTarget::On_MsgReflect", msg)
              ->Message(L"Expected REFLECT'ed message state")
              ->Advice(L"Zypeer network implementation BUG")
              ->Advice(L"Use alternative ZypeerMsg_MAP handler"));
  }
  return zyp::kHandled;
}

int ZypeerTarget::On_MsgReflectCatch(ZypeerMsg* msg) {
  if (!msg->Map_MatchName(L"ZypmsgException")) {
    Raise(MsgError(L"ZypeerTarget::On_MsgReflectCatch", msg)
              ->Message(L"Expected MSG_ZypeerException type message")
              ->Advice(L"Zypeer network implementation BUG")
              ->Advice(L"Use alternative ZypeerMsg_MAP handler"));
  }
  if (!(*msg)[1].IsReflected()) {
    Raise(MsgError(L"ZypeerTarget::On_MsgReflectCatch", msg)
              ->Message(L"Expected REFLECT'ed exception message state")
              ->Advice(L"Zypeer network implementation BUG")
              ->Advice(L"Use alternative ZypeerMsg_MAP handler"));
  }
  if (Zypevent* carried = msg->ExtractZypevent()) carried->Cancel(true);
  return zyp::kHandled;
}

// --- hub links -------------------------------------------------------------------------------

namespace {
[[noreturn]] void NoHub(const wchar_t* module) {
  Raise(Zypevent::MakeEvent(Zypevent::kError)
            ->Module_(L"%s", module)
            ->Message(L"No linked ZypeerHub")
            ->Advice(L"Linked ZypeerTarget's must be terminated in ZypeerHub")
            ->Advice(L"Application bug (SNHappen)")
            ->Group(L"Zyp"));
}

}  // namespace

const wchar_t* ZypeerTarget::GetZypaddrHub() {
  if (!m_pParent) NoHub(L"ZypeerTarget::GetZypaddrHub");
  return m_pParent->GetZypaddrHub();
}

ZypeerHub* ZypeerTarget::GetZypeerHub() {
  if (!m_pParent) NoHub(L"ZypeerTarget::GetZypeerHub");
  return m_pParent->GetZypeerHub();
}

std::uint32_t ZypeerTarget::GetHubID() {
  if (!m_pParent) NoHub(L"ZypeerTarget::GetHubID");
  return m_pParent->GetHubID();
}

// Only a hub knows its address's id: a target may answer GetZypaddrHub itself, so below or
// without a hub the texts are compared.
ZypaddrId ZypeerTarget::GetZypaddrHubId() { return 0; }

bool ZypeerTarget::IsAddressedToHub(const wchar_t* hubAddress, const ZypeerMsg* msg) {
  // A target without an id of its own compares texts, at no cost of resolving the destination.
  const ZypaddrId hub = GetZypaddrHubId();
  const ZypaddrId dst = hub != 0 ? msg->DestinId() : 0;
  if (hub != 0 && dst != 0) return hub == dst;
  return ZypaddrSame(0, hubAddress, 0, msg->GetDestin());
}

// --- messages ----------------------------------------------------------------------------------

void ZypeerTarget::AssignOwnership(ZypeerMsg* msg) {
  if (!msg) return;
  msg->SetSource(GetZypaddrHub());
  const std::uint64_t tag = GetOwnerTag();
  msg->SetAddrTag(&tag, sizeof tag);
}

bool ZypeerTarget::HasOwnership(const ZypeerMsg* msg) const { return msg && msg->AddrTag() == GetOwnerTag(); }

ZypeerMsg* ZypeerTarget::ZypeerMsgFactory(const wchar_t* destination, const wchar_t* name, const void* data,
                                          short size) {
  const unsigned int n = size > 0 ? static_cast<unsigned int>(size) : 0u;
  auto msg = std::make_unique<ZypeerMsg>(GetZypaddrHub(), destination ? destination : L"", name ? name : L"",
                                         n ? data : nullptr, n);
  AssignOwnership(msg.get());
  return msg.release();
}

ZypeerCon* ZypeerTarget::PostZypeerCon(ZypeerCon* con) {
  if (m_pParent) return m_pParent->PostZypeerCon(con);
  const ZypeerConAccess* a = g_conAccess.load(std::memory_order_acquire);
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"ZypeerTarget::PostZypeerCon")
      ->SetFParam(L"pCon", QevmsgData(a && a->address && con ? a->address(con) : L"", hvx::kWText))
      ->Message(L"No linked ZypeerHub")
      ->Advice(L"Linked ZypeerTarget's must be terminated in ZypeerHub")
      ->Advice(L"Application bug (SNHappen)")
      ->Group(L"Zyp")
      ->Cancel(true);
  return con;
}

int ZypeerTarget::PeekZypeerMsg(ZypeerMsg*) { return zyp::kNotHandled; }

void ZypeerTarget::PreDestroyZypeerMsg(const ZypeerMsg*, int) {}

int ZypeerTarget::RouteZypeerMsg(ZypeerMsg* msg) {
  if (!msg) return 1;
  if (msg->Map_MatchName(L"ZypmsgException")) {
    // Both ends unroutable: nobody is left to tell.
    if (ZypmsgTraceWanted()) {
      MsgError(L"ZypeerTarget::RouteZypeerMsg", msg)
          ->SetClass(Zypevent::kTrace)
          ->Message(L"Undeliverable exception dropped: both endpoints are unroutable, so there is nobody to report to")
          ->Group(L"Zyp")
          ->Cancel(true);
    }
    return 1;
  }
  const wchar_t* dst = msg->GetDestin();
  const wchar_t* src = msg->GetSource();
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                    ->Module_(L"ZypeerTarget::RouteZypeerMsg")
                    ->Message(L"Message[%s] from [%s] not deliverable to [%s]", msg->c_name(), src ? src : L"",
                              dst ? dst : L"")
                    ->Advice(L"Connection lost")
                    ->Advice(L"Bad destination address [%s]", dst ? dst : L"")
                    ->HResult(static_cast<HRESULT>(0x1000001))
                    ->Group(L"Zyp");
  try {
    std::unique_ptr<ZypeerMsg> reply(msg->ExceptionFactory(e));
    try {
      const wchar_t* hub = GetZypaddrHub();
      if (hub && *hub) reply->SetSource(hub);
    } catch (Zypevent* ignored) {
      ignored->Cancel(false);
    }
    delete PostZypeerMsg(reply.release());
  } catch (Zypevent* failed) {
    failed->Cancel(true);
    e->Cancel(true);
    throw;
  }
  e->Cancel(true);
  return 1;
}

int ZypeerTarget::ReflectZypeerMsg(ZypeerMsg* msg) {
  ZypeerMsg_DstSwapSrc(msg);
  ZypeerMsg_SetReflected(msg, !msg->IsReflected());
  return RedirectZypeerMsg(msg, nullptr);
}

int ZypeerTarget::ReturnZypeerMsg(ZypeerMsg* msg) {
  ZypeerMsg_DstSwapSrc(msg);
  return RedirectZypeerMsg(msg, nullptr);
}

int ZypeerTarget::RedirectZypeerMsg(ZypeerMsg* msg, const wchar_t* destination) {
  if (destination) msg->SetDestin(destination);
  return RedirectZypmsg(msg);
}

int ZypeerTarget::RepumpZypeerMsg(ZypeerMsg* msg) { return RepumpZypmsg(msg); }

// --- pumps -------------------------------------------------------------------------------------

namespace {
struct PumpStart {
  ZypeerTarget* target;
  ZypeerPumpBody body;
  Zypaddr name;
  std::atomic<std::uint32_t>* threadId;
};
}  // namespace

std::thread ZypeerTarget::SpawnPump(ZypeerThreadProc proc, ZypeerPumpBody body, const wchar_t* name,
                                    std::atomic<std::uint32_t>* threadId) {
  auto* start = new PumpStart{this, body ? body : &ZypeerTarget::RunPump, Zypaddr(name ? name : L""), threadId};
  ZypeerThreadProc routine = proc ? proc : &ZypeerTarget::ProcPump;
  // The start record lives for the whole thread routine, whichever routine it is. The id is written
  // before the routine runs, so the pump can clear it when it ends however early that is.
  std::thread th = SpawnZypmsgThread([routine, start, threadId] {
    std::unique_ptr<PumpStart> own(start);
    if (threadId) threadId->store(plat::thread_id());
    routine(start);
  });
  // A thread that ended before its pump existed leaves no id behind.
  if (!th.joinable() && threadId) threadId->store(0);
  return th;
}

unsigned long ZypeerTarget::ProcPump(void* arg) {
  PumpStart* start = static_cast<PumpStart*>(arg);
  try {
    ZypeerTarget* t = start->target;
    t->AssertValid();
    CreateZypmsgPump(t->GetHubID(), start->name.c_name(), t);
    try {
      (t->*start->body)();
    } catch (...) {
      CloseZypmsgPump();
      throw;
    }
    if (start->threadId) {
      std::uint32_t me = plat::thread_id();
      start->threadId->compare_exchange_strong(me, 0);
    }
    CloseZypmsgPump();
  } catch (Zypevent* e) {
    e->Cancel(true);
  } catch (...) {
    Zypevent::MakeEvent(Zypevent::kError)
        ->Module_(L"ZypeerTarget::ProcPump")
        ->Message(L"Unknown exception")
        ->Cancel(true);
  }
  return 0;
}

void ZypeerTarget::RunPump() {
  RunZypmsgGuarded(L"ZypeerTarget::RunPump", L"ZypmsgPump() has terminated",
                   L"Last resort exception of unknown type, ZypmsgPump has terminated", nullptr, [] {
                     SetZypmsgPumpFunc(0, L"ZypeerTarget::RunPump");
                     if (Zypevent::PeekZypevent()) Zypevent::ThrowZypevent();
                     PumpZypmsgUntilEnd();
                   });
}

void ZypeerTarget::ClosePump(std::uint32_t pumpId) {
  if (!pumpId) return;
  SignalZypmsgPump(pumpId, 1);
  if (pumpId == plat::thread_id()) return;  // the loop ends once this handler returns
  zypeer::SpinWait([&] { return ZypmsgPumpExists(pumpId); });
}

void ZypeerTarget::PostDestroyPump(std::uint32_t) {}

// --- timers and events ---------------------------------------------------------------------------

std::uint32_t ZypeerTarget::SetPITimer(std::int64_t delay, std::uint32_t value) {
  return SetZypmsgTimer(0u, this, delay, value);
}

std::uint32_t ZypeerTarget::PostPITimer(ZypeerMsg* msg, std::int64_t delay, std::uint32_t value) {
  const std::uint32_t v = value;
  std::unique_ptr<ZypeerMsg> timer(msg ? msg->WrapFactory(L"ZypmsgTimer", &v, sizeof v)
                                       : new ZypeerMsg(L"", L"", L"ZypmsgTimer", &v, sizeof v));
  const wchar_t* hub = GetZypaddrHub();
  timer->SetSource(hub);
  timer->SetDestin(hub);
  return SetZypmsgTimer(hub, zyp::kKindMsg, 13, nullptr, timer.release(), delay, 0u);
}

void ZypeerTarget::On_PITimer(bool cancelled, unsigned int timerId, std::uint32_t value) {
  std::wstring hub;
  try {
    hub = GetZypaddrHub();
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"ZypeerTarget::On_PITimer")
      ->SetFParam(L"bCancel", QevmsgData(static_cast<std::int32_t>(cancelled ? 1 : 0)))
      ->SetFParam(L"nPITimerID", QevmsgData(static_cast<std::uint32_t>(timerId)))
      ->SetFParam(L"dwUserKey", QevmsgData(value))
      ->Message(L"PITimer not handled [ZypeerHub=%s]", hub.c_str())
      ->Advice(L"Ignored, bug (SNHappen)")
      ->Cancel(true);
}

int ZypeerTarget::On_Zypevent(unsigned int, std::uint32_t, Zypevent* ev) {
  if (ev) ev->Display(nullptr);
  return 1;
}

// --- named sinks -------------------------------------------------------------------------------

std::uint32_t ZypeerTarget::CreateTargetSink(const wchar_t* name) {
  const std::wstring key = name ? name : L"";
  if (m_pSinks) {
    auto it = m_pSinks->find(key);
    if (it != m_pSinks->end()) return it->second;
  }
  const std::uint32_t id = ZypmsgSinkCreate(key.c_str());
  if (!id) Zypevent::ThrowZypevent();
  if (!m_pSinks) m_pSinks = std::make_unique<std::map<std::wstring, std::uint32_t>>();
  (*m_pSinks)[key] = id;
  return id;
}

std::uint32_t ZypeerTarget::LookupTargetSink(const wchar_t* name) const {
  const std::wstring key = name ? name : L"";
  for (const ZypeerTarget* t = this; t; t = t->m_pParent) {
    if (!t->m_pSinks) continue;
    auto it = t->m_pSinks->find(key);
    if (it != t->m_pSinks->end()) return it->second;
  }
  return 0;
}

int ZypeerTarget::CloseTargetSink(std::uint32_t keep) {
  if (!m_pSinks) return 0;
  m_pSinks->erase(std::wstring());
  for (auto it = m_pSinks->begin(); it != m_pSinks->end();) {
    if (it->second == keep) {
      ++it;
      continue;
    }
    ZypmsgSinkClose(it->second);
    it = m_pSinks->erase(it);
  }
  return 0;
}

int ZypeerTarget::RegisterWithTargetSink(std::uint32_t sinkId, std::uint32_t code) {
  return ZypmsgSinkRegister(sinkId, this, code);
}

int ZypeerTarget::CancelTargetSinkRegistration(std::uint32_t sinkId, std::uint32_t code) {
  return ZypmsgSinkCancel(sinkId, this, code);
}

int ZypeerTarget::PostZypeerSnc(std::uint32_t sinkId, std::uint32_t code, const QevmsgField& field,
                                std::uint64_t wParam, std::int64_t lParam) {
  return PostZypmsgSink(sinkId, code, nullptr, field, wParam, lParam);
}

int ZypeerTarget::PostZypeerSnc(std::uint32_t sinkId, std::uint32_t code, std::uint64_t wParam, std::int64_t lParam) {
  return PostZypmsgSink(sinkId, code, nullptr, wParam, lParam);
}

int ZypeerTarget::PostZypeerSys(std::uint32_t sinkId, std::uint32_t code, std::uint64_t wParam, std::int64_t lParam) {
  return PostZypmsgSink(sinkId, code, nullptr, wParam, lParam);
}

// --- context swaps -----------------------------------------------------------------------------

bool ZypeerTarget::ZypeerContext(std::uint32_t threadId) { return plat::thread_id() == threadId; }

int ZypeerTarget::ZypeerContextSwap(std::uint32_t pumpId) {
  return SwapZypmsgContext(this, pumpId, nullptr, nullptr, nullptr, 0);
}

int ZypeerTarget::ZypeerContextSwap(HWND window, unsigned int message) {
  return SwapZypmsgContext(this, GetZypmsgUiThread(), nullptr, nullptr, window, message);
}

int ZypeerTarget::ZypeerContextSwap(ZypeerCon* con, ZypeerMsg* msg) {
  return SwapZypmsgContext(this, 0, con, msg, nullptr, 0);
}

int ZypeerTarget::ZypeerContextSwap(ZypeerMsg* msg) { return SwapZypmsgContext(this, 0, nullptr, msg, nullptr, 0); }

// --- diagnostics -------------------------------------------------------------------------------

QevmsgField ZypeerTarget::Serialise(const wchar_t* name, bool flag) {
  const bool named = name && *name;
  QevmsgField tree(named ? name : L"{ZypeerTarget}", QevmsgData(L"{ZypeerTarget}", hvx::kWText));
  QevmsgField_SERIALISE(tree, L"Name", QevmsgData(m_strName.c_str()), flag ? 1 : 0, L"Target name");
  return tree;
}
