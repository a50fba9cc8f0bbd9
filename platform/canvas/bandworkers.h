// Threads that draw bands of an image's rows side by side. Bands are disjoint rows of the target, so
// as long as all the state a band writes belongs to its slot, the pixels are the same whatever
// the number of threads.
#pragma once

namespace plat::canvas_detail {

// The slots a shared drawing may use: the calling thread and the workers. From the CPUs this
// process may run on (at most four; one CPU, one slot), or VANTELO_CANVAS_THREADS when set (1..8).
// Starts no thread.
int bandSlots();

void runBands(int from, int to, int rows, int slots, void (*call)(void*, int, int, int), void* ctx) noexcept;

// Calls fn(r0, r1, slot) for every band [r0, r1) of `rows` rows in [from, to), on up to `slots`
// threads, the caller included. Each slot runs on one thread at a time and meets its bands in
// increasing order; the slots are numbered from 0 (the caller). Returns when every band is drawn.
// The workers start with the first call that shares; while another thread shares, a call draws
// alone (on slot 0).
template <class Fn>
void forEachBand(int from, int to, int rows, int slots, Fn&& fn) noexcept {
  runBands(from, to, rows, slots, [](void* ctx, int r0, int r1, int slot) { (*static_cast<Fn*>(ctx))(r0, r1, slot); },
           &fn);
}

// Stops the workers (joined) and makes the next shared drawing start them anew with `threads`
// slots in all (0: as bandSlots() finds them). Not while a drawing shares.
void restartBandWorkers(int threads);

// The workers running now (0 when none were started or all were stopped).
int bandWorkersRunning();

// How many bands the workers (not the callers) have drawn since the process started.
unsigned long long bandsDrawnByWorkers();

// How many times a canvas's queue of lines, fills and labels was drawn since the process started.
unsigned long long bandQueueFlushes();

// Labels and kept shape coverage queued with the lines and fills (the default), or each drawn at
// once after the queue before it: the same pixels either way.
void setTextQueued(bool on);

}  // namespace plat::canvas_detail
