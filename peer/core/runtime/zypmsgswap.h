// Context swaps: a handler that must act on another thread records where its item should go and
// returns 7; dispatch then carries the item to a window's thread (through its message sink), to
// another pump, onto a connection, or re-dispatches it with a replacement message.
//
// Threads: a swap is requested and executed on the pump thread that dispatches the item; after the
// hand-over that thread does not touch the item again. A window's thread receives the item as a
// window message and passes its wParam to CWnd_OnZypeerTarget.
#pragma once
#include <cstdint>

#include "platform/types.h"

class ZypeerTarget;
class ZypeerCon;
class ZypeerMsg;

// The window message the program chooses for swapped items.
constexpr UINT kZypmsgSwapMessage = 0x9FFF;

// Records a swap on the calling thread's pump; returns 7 for the handler to return. Throws outside
// a handler, for a second request before returning, and from a foreign thread on an explorer pump.
int SwapZypmsgContext(ZypeerTarget* target, std::uint32_t pumpId, ZypeerCon* con, ZypeerMsg* msg, HWND window,
                      UINT message);

// The swap to a window for a request that sibling targets may each answer (an attachment pane's
// service: the pane holding the item answers, the others decline). It is recorded for the top of
// the target's tree, so that on the window's thread every sibling is offered the item again, not
// only the one that swapped first.
int SwapZypmsgContextFromTop(ZypeerTarget* target, HWND window, UINT message);

// The user-interface thread (its pump is the target of swaps to a window); 0 until set.
void SetZypmsgUiThread(std::uint32_t threadId);
std::uint32_t GetZypmsgUiThread();

// Dispatches an item handed to a window, on the window's thread (which must have a pump). Returns 1.
int CWnd_OnZypeerTarget(WPARAM wParam, LPARAM lParam);
// Releases an item whose window message was never drained. A window's sink that goes with items
// still queued does it by itself (the swap posts them with this release).
void CWnd_DiscardZypeerTarget(WPARAM wParam);

// Whether some event sink takes trace events.
bool ZypmsgTraceWanted();

// Everything the runtime could still deliver to a target that is being destroyed is forgotten:
// sink registrations, pending timers, queued items and items on their way to a window.
void ZypmsgForgetTargetEverywhere(ZypeerTarget* target);
