// Swap execution shared with dispatch. Not exported.
#pragma once
#include "peer/core/runtime/zypmsgrt_internal.h"

namespace zypmsg::detail {

enum class SwapOutcome {
  HandedOn,  // the item now belongs to a window's thread or another pump
  Finished,  // the caller releases the item
  Again,     // the item has a new message and target: dispatch it again
};

// Executes the swap recorded on the pump for its current item. Throws when none is recorded or
// the target pump is gone.
SwapOutcome ExecuteSwap(ZypmsgPump* p, Zypmsg* item);
// Frees a swap record that no dispatch will execute.
void DropStaleSwap(ZypmsgPump* p);

}  // namespace zypmsg::detail
