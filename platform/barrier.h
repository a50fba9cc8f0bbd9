// Process-wide memory barrier (what FlushProcessWriteBuffers does on Windows): once it returns,
// every thread of the process has passed a full barrier, so a hot path that only a rare writer must
// be ordered against can make do with a compiler barrier.
#pragma once

namespace plat {

// Whether the system offers the barrier (asked and registered once; a forked child registers again).
bool process_barrier_available();
// False when the system does not offer it.
bool process_barrier();

}  // namespace plat
