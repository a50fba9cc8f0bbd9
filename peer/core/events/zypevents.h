// Event sinks: reported events fanned out to callbacks and to targets (as event notices on the
// pump of the thread that made the sink), each sink taking the classes its mask names.
//
// How reported events arrive: while some sink takes a class, the registry holds one Halvex
// callback registration (id kZypeventSinkDeliveryId) with the union of the sinks' masks, so every
// event reported with Cancel(true) or Display() reaches PerformZypeventNotn on the reporting
// thread. PerformZypeventNotn may also be called directly to notify without reporting.
//
// Threads: every function may be called from any thread. The sink list is guarded by the
// event-sink lock, taken before the pump-registry lock; callbacks run under it and must not
// create or close sinks. An event reported from inside a sink callback on the same thread is not
// fanned out again, and an event reported by a pump while it handles an event notice is not
// queued back to that pump (either would feed itself without end).
// Failures: thrown as Zypevent* only where a function says so.
#pragma once
#include <cstdint>

#include "halvex/halvex.h"

class ZypeerTarget;

// Callback sink: (sink id, user value, event). The event stays the notifier's.
using ZypeventSinkCB = void (*)(std::uint32_t sinkId, std::uint64_t user, const Zypevent& ev);

// The Halvex receiver id that joins reported events to the sinks.
constexpr int kZypeventSinkDeliveryId = 9998;

// Commands of RegZypeventCmd.
namespace zypev {
constexpr int kAdd = 1;
constexpr int kRemove = 2;
constexpr int kQuery = 3;
constexpr int kSet = 4;
}  // namespace zypev

// 1 when it started the registry, 0 when already started.
int StartupZypevent();
// Frees every sink and ends the delivery of reported events.
void CleanupZypevent();
bool IsZypeventStarted();

// A target sink for the calling thread's pump; throws when the thread has no pump.
std::uint32_t CreateZypeventSink(ZypeerTarget* target, bool bReg4all);
std::uint32_t CreateZypeventSinkdebug(std::uint64_t user, ZypeventSinkCB cb, bool bReg4all);
int CloseZypeventSink(std::uint32_t id);
// id 0: the first sink; otherwise the sink after id. 0 (id unchanged) at the end or for an
// unknown id.
int EnumZypeventSink(std::uint32_t& id);
// Returns the sink's mask afterwards; throws when no sink has the id.
std::uint32_t RegZypeventCmd(std::uint32_t id, int cmd, std::uint32_t bits);
// The bits of the argument that some sink takes. Never locks.
std::uint32_t IsZypeventReg(std::uint32_t bits);
// Fans the event (null: the thread's pending event, left pending) out to the sinks taking its
// class; returns how many took it. Throws for a target sink whose pump is gone or a spent budget.
int PerformZypeventNotn(const Zypevent* ev);
// Closes every sink of a target that is being destroyed (called by the target's destructor).
void ZypeventForgetTarget(ZypeerTarget* target);
