// The runtime's side of a hub's explorer: the explorer pump context, its connection list and
// registry, posting to it, swaps between it and the hub, the three registry reports and the
// queries and registration mask an explorer serves them with.
//
// Threads: the explorer pump context belongs to the thread that made it; the queries and
// RegisterZypexpump run only there. The explorer-connection list and registry change under the
// hub-registry lock. Failures are thrown as Zypevent* (class 1).
#pragma once
#include <cstdint>
#include <vector>

class ZypeerCon;
class ZypeerMsg;
class ZypeerTarget;

// Registration mask bits of an explorer pump.
namespace zypexp {
constexpr std::uint32_t kRegHub = 1;
constexpr std::uint32_t kRegCon = 2;
constexpr std::uint32_t kRegPmp = 4;
}  // namespace zypexp

// Makes the calling thread the explorer pump of hub nHubID with target as default target; returns
// the pump id (the calling thread's id).
std::uint32_t CreateZypexpump(std::uint32_t nHubID, ZypeerTarget* target);
// Removes the calling thread's explorer context, dropping every explorer connection of the hub.
// False when the thread has no pump context.
int CloseZypexpump();
// Queues the message on the explorer pump (takes ownership). Returns null.
ZypeerMsg* PostZypexp(ZypeerMsg* msg, std::uint32_t nPumpID, bool bPrepend);
// From a map handler: hands the item in hand to the hub's own pump (on the explorer) or to the
// explorer (on any other pump of the hub). Returns 7.
int SwapZypexpContext(ZypeerMsg* msg);

// The explorer-connection list of the explorer pump's hub (0 = the calling thread's pump). The
// connection is handed over; a refused post destroys it.
void PostZypexpCon(std::uint32_t nExpumpID, ZypeerCon* con);
// Walks that list like EnumZypmsgCon; a null pointer gives its length.
int EnumZypexpCon(std::uint32_t nExpumpID, ZypeerCon** con);
// That list with a reference taken on each connection under the registry lock (one already in
// its final release is left out); give them back with ReleaseZypmsgCons.
std::vector<ZypeerCon*> HoldZypexpCons(std::uint32_t nExpumpID);

// Reports posted to the hub's explorer pump as explorer items (destination empty or null: the
// registered clients get them).
void ZypexpReportHub(std::uint32_t nHubID, const wchar_t* lpszDestin);
void ZypexpReportPmp(std::uint32_t nHubID, std::uint32_t nPumpID, const wchar_t* lpszDestin, int access);
void ZypexpReportCon(std::uint32_t nHubID, ZypeerCon* con, const wchar_t* lpszDestin);

// Queries, from the explorer pump's thread only. Each returns 1.
int QueryZypmsgExp_Hub(const wchar_t* lpszDestin, bool bRegister);
int QueryZypmsgExp_Pmp(std::uint32_t nPumpID, const wchar_t* lpszDestin, bool bVerbose);
int QueryZypmsgExp_Con(std::int32_t nZypconID, const wchar_t* lpszDestin, bool bVerbose);
// Sets (bRegister) or clears the mask bits; returns the new mask. Explorer thread only.
std::uint32_t RegisterZypexpump(std::uint32_t dwMask, bool bRegister);
