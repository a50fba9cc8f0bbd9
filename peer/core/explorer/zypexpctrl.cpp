// ZypeerExpump control protocol: the clients' registrations, the control message, the fan-out of
// reports to registered clients and the clean-up after an undelivered report.
#include <cwchar>
#include <cwctype>

#include "peer/connections/zypeercon.h"
#include "peer/core/explorer/zypexpump.h"
#include "peer/core/runtime/zypmsgexp.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeermsg.h"
#include "platform/text.h"

namespace {

// Keeps the lists of explorer clients that want hub, pump or connection reports, and delivers
// those reports. A control message edits the lists, switches the matching report bits through
// RegisterZypexpump and queries the current state for the sender. Later reports run through
// Fanout, which picks the receivers and posts one message to each. An undelivered report or a
// closed connection ends in RemoveClient. The three lists are shared under m_cs, and the calls
// that post, query or change the bits are made after that lock is released.
bool SameClient(const std::wstring& a, const std::wstring& b) { return plat::iequals(a, b); }

// `text` is `client` or lies under it, letters compared without case.
bool UnderClient(const std::wstring& client, const std::wstring& text) {
  if (text.size() < client.size() || !plat::iequals(std::wstring_view(text).substr(0, client.size()), client)) return false;
  // The character after the prefix decides: with client HUB.XC1, the text HUB.XC1.A matches, but
  // HUB.XC10 does not, as a 0 follows instead of a dot. The length test above keeps the index in
  // range.
  return text.size() == client.size() || text[client.size()] == L'.';
}

std::wstring Upper(std::wstring s) {
  return plat::to_upper(s);
}

// A copy of a report for the explorer's own queue.
ZypeerMsg* Unposted(ZypeerMsg* m) {
  ZypeerMsg_SetPosted(m, false);
  return m;
}

// Whether the item being dispatched is one of the runtime's report or hand-over items (kind 18),
// not traffic that arrived on a connection.
bool FromRuntime() { return CheckZypmsgPumpState(zypmsg::kKindMsg + zypmsg::kKindExplorer, 0); }

}  // namespace

// Returns a copy made under m_cs, so the caller can walk it without the lock; later registrations
// do not show in it.
std::vector<SZypexpRegHub> ZypeerExpump::HubRegistrations() {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return {m_regHub.begin(), m_regHub.end()};
}
std::vector<_SZypexpRegCon> ZypeerExpump::ConRegistrations() {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return {m_regCon.begin(), m_regCon.end()};
}
std::vector<_SZypexpRegPmp> ZypeerExpump::PmpRegistrations() {
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  return {m_regPmp.begin(), m_regPmp.end()};
}

void ZypeerExpump::ClearEmptyMasks() {
  std::uint32_t clear = 0;
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    if (m_regHub.empty()) clear |= zypexp::kRegHub;
    if (m_regCon.empty()) clear |= zypexp::kRegCon;
    if (m_regPmp.empty()) clear |= zypexp::kRegPmp;
  }
  if (clear) RegisterZypexpump(clear, false);
}

// With `under` set, registrations below the client's address go too, as on a connection's close;
// without it only the address itself matches, as after an undelivered report.
void ZypeerExpump::RemoveClient(const std::wstring& client, bool under) {
  auto match = [&](const std::wstring& c) { return under ? UnderClient(client, c) : SameClient(client, c); };
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    m_regHub.remove_if([&](const SZypexpRegHub& r) { return match(r.client); });
    m_regCon.remove_if([&](const _SZypexpRegCon& r) { return match(r.client); });
    m_regPmp.remove_if([&](const _SZypexpRegPmp& r) { return match(r.client); });
  }
  ClearEmptyMasks();
}

// Walks the explorer's connections to find the address a registration is kept under. With a
// connection at HUB.XC2, the source HUB.XC2.APP yields HUB.XC2. If nothing matches or the walk
// throws, the source is returned as it came; null becomes empty.
std::wstring ZypeerExpump::ResolveClient(const wchar_t* source) {
  const std::wstring src = source ? source : L"";
  std::lock_guard<plat::CriticalSection> lock(m_cs);
  const std::uint32_t id = m_nThreadID.load();
  ZypeerCon* c = nullptr;
  try {
    for (int ok = EnumZypexpCon(id, &c); ok && c; ok = EnumZypexpCon(id, &c)) {
      const Zypaddr con(c->GetZypaddress().c_str());
      if (con == src.c_str()) return src;
      if (con.IsChild(src.c_str())) return con.c_wstr();
    }
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  return src;
}

int ZypeerExpump::On_ZypexpCtrl(ZypeerMsg* msg) {
  const std::uint32_t id = m_nThreadID.load();
  // The rest runs on the explorer's thread only; a call from another thread is passed over by the
  // context swap.
  if (id != plat::thread_id()) return ZypeerContextSwap(id);
  try {
    const wchar_t* s = msg->GetSource();
    const std::wstring hub = GetZypaddrHub();
    // Traffic that arrived on a connection counts only from a logged-in client.
    if (!FromRuntime() && !FromLoggedInClient(msg))
      Zypevent::MakeEvent(Zypevent::kError)
          ->Module_(L"ZypeerExpump::On_ZypexpCtrl")
          ->SetFParam(L"pMsg", msg->SetZypeventFParams())
          ->Message(L"Control from [%s] refused: no logged-in explorer client has that address", s ? s : L"")
          ->Advice(L"Explorer clients log in before they may register")
          ->Throw();
    const std::wstring client = ResolveClient(s);
    QevmsgField body = msg->r_datn();
    QevmsgCurs cmd(body);
    // Commands take effect one after another, so an unknown name throws after the ones before it
    // have already been carried out.
    for (bool ok = cmd.Goto(0); ok; ok = cmd.Next()) {
      const std::wstring name = cmd.c_name();
      const bool verbose = cmd.r_Attr().Exists(L"Dsc");
      const QevmsgObject idAttr = cmd.r_Attr().SelectObject(L"ID");
      // A missing ID gives 0, which the filters below and Fanout treat as every pump or
      // connection.
      const std::int32_t n = idAttr.IsVoid() ? 0 : QevmsgField(idAttr).c_int();
      const bool r = name.size() == 4 && name[0] == L'R';
      const bool q = name.size() == 4 && name[0] == L'Q';
      const bool d = name.size() == 4 && name[0] == L'D';
      const std::wstring what = name.size() == 4 ? name.substr(1) : std::wstring();
      if (!(r || q || d) || (what != L"Hub" && what != L"Pmp" && what != L"Con"))
        Zypevent::MakeEvent(Zypevent::kError)
            ->Module_(L"ZypeerExpump::On_ZypexpCtrl")
            ->SetFParam(L"pMsg", msg->SetZypeventFParams())
            ->Message(L"Unknown explorer command [%s]", name.c_str())
            ->Advice(L"Commands are RHub, QHub, DHub, RPmp, QPmp, DPmp, RCon, QCon and DCon")
            ->Throw();
      if (what == L"Hub") {
        if (r || d) {
          std::lock_guard<plat::CriticalSection> lock(m_cs);
          // Removing before adding keeps a repeated RHub from listing the client twice.
          m_regHub.remove_if([&](const SZypexpRegHub& e) { return SameClient(e.client, client); });
          if (r) m_regHub.push_back({client});
        }
        if (r) RegisterZypexpump(zypexp::kRegHub, true);
        if (r || q) QueryZypmsgExp_Hub(client.c_str(), verbose);
      } else if (what == L"Pmp") {
        const auto filter = static_cast<std::uint32_t>(n);
        if (r || d) {
          std::lock_guard<plat::CriticalSection> lock(m_cs);
          // A filter of 0 drops all of this client's entries, so RPmp without an ID also replaces
          // its narrower ones; any other filter drops just the entry with that ID.
          m_regPmp.remove_if([&](const _SZypexpRegPmp& e) {
            return SameClient(e.client, client) && (filter == 0 || e.pumpId == filter);
          });
          if (r) m_regPmp.push_back({client, filter});
        }
        if (r || q) QueryZypmsgExp_Pmp(filter, client.c_str(), verbose);
        if (r) RegisterZypexpump(zypexp::kRegPmp, true);
      } else {
        const std::int64_t filter = n;
        if (r || d) {
          std::lock_guard<plat::CriticalSection> lock(m_cs);
          m_regCon.remove_if([&](const _SZypexpRegCon& e) {
            return SameClient(e.client, client) && (filter == 0 || e.conId == filter);
          });
          if (r) m_regCon.push_back({client, filter});
        }
        if (r || q) QueryZypmsgExp_Con(n, client.c_str(), verbose);
        if (r) RegisterZypexpump(zypexp::kRegCon, true);
      }
      if (d) ClearEmptyMasks();
    }
  } catch (Zypevent* e) {
    try {
      // The sender gets the error as a reply. Posting it has its own catch, so a failed reply
      // still lets the first event be cancelled below.
      delete PostZypeerMsg(msg->ExceptionFactory(e));
    } catch (Zypevent* failed) {
      failed->Cancel(true);
    }
    e->Cancel(true);
  } catch (...) {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)
                      ->Module_(L"ZypeerExpump::On_ZypexpCtrl")
                      ->SetFParam(L"pMsg", msg->SetZypeventFParams())
                      ->Group(L"Zypexp")
                      ->Message(L"Last resort exception");
    try {
      delete PostZypeerMsg(msg->ExceptionFactory(e));
    } catch (Zypevent* failed) {
      failed->Cancel(true);
    }
    e->Cancel(true);
  }
  return 1;
}

// Takes over the message it is given: what the post hands back is deleted. An event thrown by the
// post is cancelled here so that Fanout goes on to the remaining clients.
void ZypeerExpump::Forward(ZypeerMsg* copy) {
  try {
    delete PostZypeerMsg(Unposted(copy));
  } catch (Zypevent* e) {
    e->Cancel(true);
  }
}

void ZypeerExpump::Fanout(ZypeerMsg* msg, std::uint32_t kindBit) {
  // Reports come from the runtime's items; one arriving on a connection is not the hub's.
  if (!FromRuntime()) return;
  const wchar_t* d = msg->GetDestin();
  // A report that already names a destination goes there alone, whatever the registrations say.
  if (d && *d) {
    Forward(new ZypeerMsg(*msg));
    return;
  }
  const std::int64_t value = msg->r_datn().c_int();
  std::vector<std::wstring> to;
  {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    if (kindBit == zypexp::kRegHub)
      for (const auto& r : m_regHub) to.push_back(r.client);
    // pumpId is unsigned while the report's value is signed, so it is cast back first: an ID of -1
    // is stored as 4294967295 and again compares as -1.
    if (kindBit == zypexp::kRegPmp)
      for (const auto& r : m_regPmp)
        if (r.pumpId == 0 || static_cast<std::int64_t>(static_cast<std::int32_t>(r.pumpId)) == value)
          to.push_back(r.client);
    if (kindBit == zypexp::kRegCon)
      for (const auto& r : m_regCon)
        if (r.conId == 0 || r.conId == value) to.push_back(r.client);
  }
  for (const std::wstring& client : to) Forward(msg->RedirectFactory(client.c_str()));
  ClearEmptyMasks();
}

int ZypeerExpump::On_ZypmsgExp_Hub(ZypeerMsg* msg) {
  Fanout(msg, zypexp::kRegHub);
  return 1;
}

int ZypeerExpump::On_ZypmsgExp_Pmp(ZypeerMsg* msg) {
  Fanout(msg, zypexp::kRegPmp);
  return 1;
}

int ZypeerExpump::On_ZypmsgExp_Con(ZypeerMsg* msg) {
  Fanout(msg, zypexp::kRegCon);
  return 1;
}

// Ends the registrations of a client whose report came back. The address is taken from the
// enclosed report's destination; if that is missing, empty or the hub itself, the reply's source
// is used, and if that is empty too nothing is removed.
int ZypeerExpump::On_ZypmsgExp_CATCH(ZypeerMsg* msg) {
  const std::wstring hub = GetZypaddrHub();
  const wchar_t* s = msg->GetSource();
  // A client cannot cancel registrations by sending such a reply itself.
  if (Zypaddr((hub + L".XC*").c_str()).IsMapped(s ? s : L"")) return 1;
  // The report that could not be delivered names its client; the reply's own source may have
  // been rewritten to the hub by the route that gave up.
  std::wstring client;
  try {
    const wchar_t* d = (*msg)[1].GetDestin();
    client = d ? d : L"";
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  if (client.empty() || client == hub) client = s ? s : L"";
  if (client.empty()) return 1;
  RemoveClient(Upper(client), false);
  return 1;
}
