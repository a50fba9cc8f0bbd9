#include "platform/canvas/bandworkers.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace plat::canvas_detail {

namespace {

constexpr int kMaxAuto = 4, kMaxForced = 8;
// After a drawing a worker watches for the next one this long before it sleeps: a paint shares
// many drawings a few microseconds apart, and waking a sleeping thread costs more than most of them.
constexpr auto kSpin = std::chrono::microseconds(100);

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

inline void relax() { __builtin_ia32_pause(); }

// Waits until word differs from seen: a short spin, then the futex.
std::uint32_t awaitChange(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::atomic<int>& sleepers) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int i = 0;; ++i) {
    const std::uint32_t w = word.load(std::memory_order_acquire);
    if (w != seen) return w;
    relax();
    if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) break;
  }
  for (;;) {
    // Announced before the last look, so a poster that changes the word after it sees the sleeper.
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    const std::uint32_t w = word.load(std::memory_order_seq_cst);
    if (w == seen) futexWait(word, seen);
    sleepers.fetch_sub(1, std::memory_order_seq_cst);
    const std::uint32_t now = word.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

// Every worker answers every drawing, drawing bands or not, so none can miss one: the caller
// waits for all of them before it posts the next.
class Pool {
 public:
  explicit Pool(int workers) {
    try {
      for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i] { work(i); });
    } catch (const std::system_error&) {
      // Fewer threads than asked: the ones that started share.
    }
  }

  ~Pool() {
    stop_.store(true, std::memory_order_relaxed);
    word_.fetch_add(1, std::memory_order_seq_cst);
    futexWake(word_);
    for (std::thread& t : threads_) t.join();
  }

  int workers() const { return int(threads_.size()); }

  // False when another thread shares already: the caller then draws alone.
  bool run(int from, int to, int rows, int slots, void (*call)(void*, int, int, int), void* ctx) {
    if (inUse_.exchange(true, std::memory_order_acquire)) return false;
    call_ = call, ctx_ = ctx, from_ = from, to_ = to, rows_ = rows, slots_ = slots;
    bands_ = (to - from + rows - 1) / rows;
    next_.store(0, std::memory_order_relaxed);
    busy_.store(std::uint32_t(workers()), std::memory_order_relaxed);
    // The job's fields published with the new word.
    word_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) futexWake(word_);
    drain(0);
    // The workers finish the bands they took.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 0; busy_.load(std::memory_order_acquire) != 0; ++i) {
      relax();
      if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) {
        callerSleeps_.store(true, std::memory_order_seq_cst);
        const std::uint32_t b = busy_.load(std::memory_order_seq_cst);
        if (b != 0) futexWait(busy_, b);
        callerSleeps_.store(false, std::memory_order_relaxed);
      }
    }
    inUse_.store(false, std::memory_order_release);
    return true;
  }

 private:
  void drain(int slot) {
    for (int b; (b = next_.fetch_add(1, std::memory_order_relaxed)) < bands_;) {
      const int r0 = from_ + b * rows_;
      call_(ctx_, r0, std::min(r0 + rows_, to_), slot);
    }
  }

  void work(int index) {
    pthread_setname_np(pthread_self(), "canvas-bands");
    std::uint32_t seen = 0;  // the word's first value: a drawing posted before this line is not missed
    for (;;) {
      seen = awaitChange(word_, seen, sleepers_);
      if (stop_.load(std::memory_order_relaxed)) return;
      if (index + 1 < slots_) drain(index + 1);
      if (busy_.fetch_sub(1, std::memory_order_seq_cst) == 1 && callerSleeps_.load(std::memory_order_seq_cst))
        futexWake(busy_);
    }
  }

  std::vector<std::thread> threads_;
  // A count of the drawings posted.
  alignas(64) std::atomic<std::uint32_t> word_{0};
  alignas(64) std::atomic<int> next_{0};
  alignas(64) std::atomic<std::uint32_t> busy_{0};
  std::atomic<bool> callerSleeps_{false};
  alignas(64) std::atomic<int> sleepers_{0};
  std::atomic<bool> inUse_{false}, stop_{false};
  void (*call_)(void*, int, int, int) = nullptr;
  void* ctx_ = nullptr;
  int from_ = 0, to_ = 0, rows_ = 1, bands_ = 0, slots_ = 1;
};

int slotsFromEnvironment() {
  if (const char* v = std::getenv("VANTELO_CANVAS_THREADS"); v && *v) {
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end == '\0' && n >= 1 && n <= kMaxForced) return int(n);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::clamp(CPU_COUNT(&set), 1, kMaxAuto);
}

// The pool outlives every drawing but those of other objects' destructors at exit, which draw
// alone once it is gone.
struct Workers {
  std::mutex lock;
  int slots = 0;  // 0: not worked out yet
  std::unique_ptr<Pool> pool;
  ~Workers() {
    closed.store(true);
    std::lock_guard<std::mutex> hold(lock);
    pool.reset();
  }
  static inline std::atomic<bool> closed{false};
};

Workers& workers() {
  static Workers w;
  return w;
}

}  // namespace

int bandSlots() {
  if (Workers::closed.load(std::memory_order_relaxed)) return 1;
  Workers& w = workers();
  std::lock_guard<std::mutex> hold(w.lock);
  if (w.slots == 0) w.slots = slotsFromEnvironment();
  return w.slots;
}

void runBands(int from, int to, int rows, int slots, void (*call)(void*, int, int, int), void* ctx) noexcept {
  if (from >= to || rows < 1) return;
  const int bands = (to - from + rows - 1) / rows;
  const int helpers = std::min(slots, bands) - 1;
  if (helpers > 0 && !Workers::closed.load(std::memory_order_relaxed)) {
    Workers& w = workers();
    Pool* pool = nullptr;
    {
      std::lock_guard<std::mutex> hold(w.lock);
      if (w.slots == 0) w.slots = slotsFromEnvironment();
      if (!w.pool && w.slots > 1) {
        try {
          w.pool = std::make_unique<Pool>(w.slots - 1);
        } catch (const std::bad_alloc&) {
        }
      }
      pool = w.pool.get();
    }
    if (pool && pool->workers() > 0 && pool->run(from, to, rows, helpers + 1, call, ctx)) return;
  }
  for (int r0 = from; r0 < to; r0 += rows) call(ctx, r0, std::min(r0 + rows, to), 0);
}

void restartBandWorkers(int threads) {
  Workers& w = workers();
  std::lock_guard<std::mutex> hold(w.lock);
  w.pool.reset();
  w.slots = threads > 0 ? std::min(threads, kMaxForced) : 0;
}

int bandWorkersRunning() {
  Workers& w = workers();
  std::lock_guard<std::mutex> hold(w.lock);
  return w.pool ? w.pool->workers() : 0;
}

}  // namespace plat::canvas_detail
