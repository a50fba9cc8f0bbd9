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

std::atomic<unsigned long long> workerBands{0};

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

// A drawing is a run of bands taken one at a time through one word: the drawing's number, the
// slots it may use, its band count and the next band free. A worker that wakes after the drawing is
// over finds another number or no band left, and touches nothing of it; the fields of a drawing
// stay as they are while any of its bands is out, so whoever took a band may read them. The caller
// waits only for the bands, never for a worker that took none.
class Pool {
 public:
  // The most bands a shared drawing has (the claim word's field).
  static constexpr int kMaxBands = (1 << 14) - 1;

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
    const int bands = (to - from + rows - 1) / rows;
    if (bands > kMaxBands || inUse_.exchange(true, std::memory_order_acquire)) return false;
    call_ = call, ctx_ = ctx, from_ = from, to_ = to, rows_ = rows;
    done_.store(0, std::memory_order_relaxed);
    const std::uint32_t id = word_.load(std::memory_order_relaxed) + 1;
    claim_.store(std::uint64_t(id) << 32 | std::uint64_t(std::min(slots, 15)) << 28 | std::uint64_t(bands) << 14,
                 std::memory_order_release);
    word_.store(id, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) futexWake(word_);
    take(id, 0);
    // The bands the workers took, finished.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 0;; ++i) {
      const std::uint32_t d = done_.load(std::memory_order_acquire);
      if (d == std::uint32_t(bands)) break;
      relax();
      if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) {
        callerSleeps_.store(true, std::memory_order_seq_cst);
        const std::uint32_t again = done_.load(std::memory_order_seq_cst);
        if (again != std::uint32_t(bands)) futexWait(done_, again);
        callerSleeps_.store(false, std::memory_order_relaxed);
      }
    }
    inUse_.store(false, std::memory_order_release);
    return true;
  }

 private:
  // Draws bands of drawing `id` on `slot` while there are any left.
  void take(std::uint32_t id, int slot) {
    std::uint64_t c = claim_.load(std::memory_order_acquire);
    for (;;) {
      const int slots = int(c >> 28 & 15), bands = int(c >> 14 & kMaxBands), next = int(c & kMaxBands);
      if (std::uint32_t(c >> 32) != id || next >= bands || slot >= slots) return;
      if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      const int r0 = from_ + next * rows_;
      call_(ctx_, r0, std::min(r0 + rows_, to_), slot);
      if (slot != 0) workerBands.fetch_add(1, std::memory_order_relaxed);
      if (done_.fetch_add(1, std::memory_order_seq_cst) + 1 == std::uint32_t(bands) &&
          callerSleeps_.load(std::memory_order_seq_cst))
        futexWake(done_);
      c = claim_.load(std::memory_order_acquire);
    }
  }

  void work(int index) {
    pthread_setname_np(pthread_self(), "canvas-bands");
    std::uint32_t seen = 0;  // the word's first value: a drawing posted before this line is not missed
    for (;;) {
      seen = awaitChange(word_, seen, sleepers_);
      if (stop_.load(std::memory_order_relaxed)) return;
      take(seen, index + 1);
    }
  }

  std::vector<std::thread> threads_;
  // The number of the last drawing posted.
  alignas(64) std::atomic<std::uint32_t> word_{0};
  alignas(64) std::atomic<std::uint64_t> claim_{0};
  alignas(64) std::atomic<std::uint32_t> done_{0};
  std::atomic<bool> callerSleeps_{false};
  alignas(64) std::atomic<int> sleepers_{0};
  std::atomic<bool> inUse_{false}, stop_{false};
  void (*call_)(void*, int, int, int) = nullptr;
  void* ctx_ = nullptr;
  int from_ = 0, to_ = 0, rows_ = 1;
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

unsigned long long bandsDrawnByWorkers() { return workerBands.load(std::memory_order_relaxed); }

int bandWorkersRunning() {
  Workers& w = workers();
  std::lock_guard<std::mutex> hold(w.lock);
  return w.pool ? w.pool->workers() : 0;
}

}  // namespace plat::canvas_detail
