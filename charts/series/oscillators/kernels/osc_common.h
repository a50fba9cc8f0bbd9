// Shared pieces of the oscillator kernels: the missing value, the view of one unit's bars and the
// running averages, windowed sums and windowed extremes the kernels are built from.
//
// Nothing here knows about windows, trees or canvases; everything is plain arithmetic over arrays.
#pragma once
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace osc {

// The value of an item that has none: the same number the item records use (-DBL_MAX).
inline constexpr double kMissing = -DBL_MAX;

// A usable price or value: finite and not the missing value. Written as two comparisons (NaN
// fails both) because every kernel asks this of every bar.
inline bool Present(double v) { return (v > kMissing) & (v <= DBL_MAX); }
inline bool IsMissing(double v) { return !Present(v); }
// Every value of v above `above` and at most `atMost` (NaN fails): a pass without an early exit,
// so that it runs several values to an instruction (a kernel asks it of a whole column before its
// fast path).
inline bool AllWithin(const double* v, std::size_t n, double above, double atMost = DBL_MAX) {
  std::size_t i = 0;
  bool ok = true;
#if defined(__SSE2__)
  const __m128d lo = _mm_set1_pd(above), hi = _mm_set1_pd(atMost);
  __m128d all = _mm_cmpeq_pd(hi, hi);
  for (; i + 2 <= n; i += 2) {
    const __m128d x = _mm_loadu_pd(v + i);
    all = _mm_and_pd(all, _mm_and_pd(_mm_cmpgt_pd(x, lo), _mm_cmple_pd(x, hi)));  // NaN fails both
  }
  ok = _mm_movemask_pd(all) == 3;
#endif
  for (; i < n; ++i) ok &= (v[i] > above) & (v[i] <= atMost);
  return ok;
}
// Prices this far inside the range have finite differences: a fast path on them checks none.
inline constexpr double kTame = 1e300;
inline bool AllTame(const double* v, std::size_t n) { return AllWithin(v, n, -kTame, kTame); }
// Every value of v present.
inline bool AllPresent(const double* v, std::size_t n) { return AllWithin(v, n, kMissing); }
// Bars whose close is not above 0 (missing included) take no part in a calculation.
inline bool Counted(double close) { return (close > 0.0) & (close <= DBL_MAX); }
// Every value of v counted (above 0, finite): a kernel's fast path needs it of the closes.
inline bool AllCounted(const double* v, std::size_t n) { return AllWithin(v, n, 0.0); }
// What a kernel stores: a non-finite result (overflow, a division the guards missed) is missing.
// One comparison: -DBL_MAX passes as itself, which is the missing value anyway.
inline double Store(double v) { return std::fabs(v) <= DBL_MAX ? v : kMissing; }

// The larger of a and b (a on a tie) without a branch: which of two prices is the larger changes
// from bar to bar at random, and a branch on it mispredicts half the time. Compilers keep a
// select on doubles as a branch, so the x86 maximum instruction is named where it exists.
inline double Larger(double a, double b) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(b), _mm_set_sd(a)));  // b > a ? b : a
#else
  const std::uint64_t takeB = std::uint64_t{0} - static_cast<std::uint64_t>(b > a);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & ~takeB) |
                               (std::bit_cast<std::uint64_t>(b) & takeB));
#endif
}
// max(v, 0) for a present v, likewise without a branch; 0 itself comes out as +0.
inline double PositivePart(double v) { return Larger(0.0, v); }

// `pick ? b : a` on slot numbers without a branch.
inline std::size_t Pick(bool pick, std::size_t a, std::size_t b) {
#if defined(__x86_64__) && defined(__GNUC__)
  // One conditional move where a mask takes four instructions; named, as the compiler may
  // otherwise branch on a comparison of doubles.
  __asm__("test %[p], %[p]\n\tcmovne %[b], %[a]" : [a] "+r"(a) : [p] "r"(pick), [b] "r"(b) : "cc");
  return a;
#else
  const std::size_t m = std::size_t{0} - static_cast<std::size_t>(pick);
  return (a & ~m) | (b & m);
#endif
}

// A difference of two values ("MACDiff", "CalcDiff" ...): missing when either side is.
inline double Difference(double a, double b) { return Present(a) && Present(b) ? Store(a - b) : kMissing; }

// One period unit's bars in list order. Columns shorter than `close` read as missing there;
// open and volume are carried for the contract, the current kernels read none of them.
struct Bars {
  std::span<const double> date, open, high, low, close, volume;

  std::size_t size() const { return close.size(); }
  static double At(std::span<const double> col, std::size_t i) {
    return i < col.size() ? col[i] : kMissing;
  }
  double Date(std::size_t i) const { return At(date, i); }
  double High(std::size_t i) const { return At(high, i); }
  double Low(std::size_t i) const { return At(low, i); }
  double Close(std::size_t i) const { return At(close, i); }
};

// Slots a window of `period` needs over `bars` inputs: never more than it can fill, so that a
// huge stored period costs no memory. A window that never fills behaves the same either way.
inline int WindowCap(int period, std::size_t bars) {
  const long long most = static_cast<long long>(bars) + 1;
  return static_cast<int>(period < most ? period : most);
}

// Memory of large columns, kept by the thread that frees it for its next column. A series copies
// a calculation's columns into its items and drops them, and a script or a test drops what a
// kernel hands it; freed to the allocator, a large block goes back to the system (above its trim
// threshold) and every page of the next call's columns is faulted in afresh, which costs more
// than the arithmetic. Kept here, the next column of about the same size takes the same memory:
// no faults. Small blocks are left to the allocator; what is kept is bounded in count and bytes
// (a full cache gives up its smallest block for a larger one) and freed when the thread ends.
class ColumnBlocks {
 public:
  static constexpr std::size_t kMinBytes = 2048 * sizeof(double);  // smaller blocks are not kept
  static constexpr std::size_t kMaxBlocks = 32;
  static constexpr std::size_t kMaxBytes = std::size_t{96} << 20;
  // Each kept-size block starts with its own size: the column may have asked for less.
  static constexpr std::size_t kHeader = 16;

  static bool Kept(std::size_t bytes) { return bytes >= kMinBytes; }

  // The bytes of the block Get(bytes) would hand out: the smallest kept block that holds them,
  // else `bytes` itself.
  static std::size_t Fit(std::size_t bytes) {
    const Cache* c = Live();
    const std::size_t i = c ? c->Smallest(bytes) : 0;
    return c && i < c->count ? c->blocks[i].bytes : bytes;
  }
  // Room for `bytes` (a kept size): the smallest kept block that holds them, or a fresh one.
  static void* Get(std::size_t bytes) {
    if (Cache* c = Live()) {
      const std::size_t i = c->Smallest(bytes);
      if (i < c->count) return c->Remove(i);
    }
    return Fresh(bytes);
  }
  // A block Get handed out, kept for a later Get or freed.
  static void Put(void* data) {
    const std::size_t bytes = SizeOf(data);
    Cache* c = Live();
    if (!c || bytes > kMaxBytes) return Release(data);
    while (c->count > 0 && (c->count >= kMaxBlocks || c->bytes + bytes > kMaxBytes)) {
      std::size_t small = 0;
      for (std::size_t i = 1; i < c->count; ++i)
        if (c->blocks[i].bytes < c->blocks[small].bytes) small = i;
      if (c->blocks[small].bytes >= bytes) return Release(data);  // keep the larger ones
      Release(c->Remove(small));
    }
    c->blocks[c->count++] = {data, bytes};
    c->bytes += bytes;
  }
  // Blocks kept now, and their bytes.
  static std::size_t Count() {
    const Cache* c = Live();
    return c ? c->count : 0;
  }
  static std::size_t Bytes() {
    const Cache* c = Live();
    return c ? c->bytes : 0;
  }
  // Frees every kept block (tests; a thread that is done with large series).
  static void Clear() {
    if (Cache* c = Live())
      while (c->count > 0) Release(c->Remove(c->count - 1));
  }

 private:
  struct Block {
    void* data;
    std::size_t bytes;
  };
  struct Cache {
    Block blocks[kMaxBlocks];
    std::size_t count = 0, bytes = 0;
    // The smallest block of at least `bytes`; `count` when none.
    std::size_t Smallest(std::size_t bytes) const {
      std::size_t best = count;
      for (std::size_t i = 0; i < count; ++i)
        if (blocks[i].bytes >= bytes && (best == count || blocks[i].bytes < blocks[best].bytes)) best = i;
      return best;
    }
    void* Remove(std::size_t i) {
      void* data = blocks[i].data;
      bytes -= blocks[i].bytes;
      blocks[i] = blocks[--count];
      return data;
    }
    ~Cache() {
      Gone() = true;  // a column freed later in the thread's teardown goes to the allocator
      while (count > 0) Release(Remove(count - 1));
    }
  };
  static bool& Gone() {
    static thread_local bool gone = false;  // trivial: still readable after the cache's end
    return gone;
  }
  static Cache* Live() {
    if (Gone()) return nullptr;
    static thread_local Cache c;
    return &c;
  }
  static std::size_t SizeOf(void* data) {
    std::size_t bytes;
    std::memcpy(&bytes, static_cast<char*>(data) - kHeader, sizeof bytes);
    return bytes;
  }
  static void Release(void* data) { std::free(static_cast<char*>(data) - kHeader); }
  // A fresh block. A large one's pages are asked for as huge pages before their first touch: a
  // fault for every 4 KiB otherwise (where faults are dear, that costs many times the
  // arithmetic).
  static void* Fresh(std::size_t bytes) {
    void* base = std::malloc(kHeader + bytes);
    if (!base) throw std::bad_alloc();
    std::memcpy(base, &bytes, sizeof bytes);
    char* data = static_cast<char*>(base) + kHeader;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (bytes >= 2 * kHuge) {
      // The whole pages the block spans: a block this large is a mapping of its own, and the
      // system places it on a huge-page boundary, the allocator's header with it.
      constexpr std::uintptr_t kPage = 4096;
      const auto at = reinterpret_cast<std::uintptr_t>(base);
      const std::uintptr_t from = at & ~(kPage - 1), to = (at + kHeader + bytes + kPage - 1) & ~(kPage - 1);
      madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
    return data;
  }
};

// While one is alive, columns this thread sizes leave their new values as the memory held them
// (no zero fill): for a column whose every value is written next.
class RawSizing {
 public:
  RawSizing() : was_(On()) { On() = true; }
  ~RawSizing() { On() = was_; }
  RawSizing(const RawSizing&) = delete;
  RawSizing& operator=(const RawSizing&) = delete;
  static bool& On() {
    static thread_local bool on = false;
    return on;
  }

 private:
  bool was_;
};

// The allocator of columns: large blocks from and back to the thread's ColumnBlocks.
template <typename T>
struct ColumnAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using is_always_equal = std::true_type;
  ColumnAllocator() = default;
  template <typename U>
  ColumnAllocator(const ColumnAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (!ColumnBlocks::Kept(bytes)) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(ColumnBlocks::Get(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!ColumnBlocks::Kept(n * sizeof(T))) return ::operator delete(p);
    ColumnBlocks::Put(p);
  }
  template <typename U>
  void construct(U* p) {
    if constexpr (std::is_trivially_default_constructible_v<U>) {
      if (RawSizing::On()) return;
    }
    ::new (static_cast<void*>(p)) U();
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <typename U>
  bool operator==(const ColumnAllocator<U>&) const noexcept {
    return true;
  }
};

// One value per bar of a unit.
using Column = std::vector<double, ColumnAllocator<double>>;
// A column equals a plain vector of the same values (either way round).
inline bool operator==(const Column& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Columns for a calculation, and columns handed back once their values are copied elsewhere: the
// same memory again for the next calculation of the thread (see ColumnBlocks).
class ColumnPool {
 public:
  static constexpr std::size_t kMinKept = ColumnBlocks::kMinBytes / sizeof(double);  // doubles
  static constexpr std::size_t kMaxSpares = ColumnBlocks::kMaxBlocks;
  static constexpr std::size_t kMaxBytes = ColumnBlocks::kMaxBytes;

  // An empty column able to hold n values without allocating (all of a kept block it takes).
  static Column Take(std::size_t n) {
    Column c;
    if (n > 0) c.reserve(ColumnBlocks::Kept(n * sizeof(double)) ? ColumnBlocks::Fit(n * sizeof(double)) / sizeof(double) : n);
    return c;
  }
  // A column of n values whose contents are whatever its memory held, for a kernel that writes
  // every value: it then stores each value once, where a column sized with a fill would write it
  // twice.
  static Column TakeSized(std::size_t n) {
    Column c = Take(n);
    RawSizing raw;
    c.resize(n);
    return c;
  }
  // Hands a column's memory back (or frees it when it is small or the pool is full).
  static void Give(Column&& c) { Column().swap(c); }
  // Blocks kept now, and their bytes.
  static std::size_t Spare() { return ColumnBlocks::Count(); }
  static std::size_t SpareBytes() { return ColumnBlocks::Bytes(); }
  // Frees every spare (tests; a thread that is done with large series).
  static void Clear() { ColumnBlocks::Clear(); }
};

// A column of n copies of v, and of n missing values; from the pool's spares when one fits.
inline Column FilledColumn(std::size_t n, double v) {
  Column c = ColumnPool::Take(n);
  c.assign(n, v);
  return c;
}
inline Column MissingColumn(std::size_t n) { return FilledColumn(n, kMissing); }

// Columns written in bar order a block at a time, each value stored once, straight into its
// column: the columns are sized up front from the pool's spares without a fill (a fill would
// store every value twice, a second pass over memory that costs as much as a light kernel's
// arithmetic). The kernel writes every value of each block before it moves on. A null column is
// one the caller does not take: it stays empty and its block pointer is null.
template <std::size_t K>
class BlockColumns {
 public:
  static constexpr std::size_t kBlock = 256;
  BlockColumns(std::initializer_list<Column*> cols, std::size_t n) {
    std::size_t k = 0;
    for (Column* c : cols) {
      if (!c) {
        cols_[k++] = nullptr;
        continue;
      }
      if (c->capacity() < n) *c = ColumnPool::TakeSized(n);
      RawSizing raw;
      c->resize(n);
      cols_[k++] = c->data();
    }
  }
  // Column c's values for the current block, from its first bar on (null for a column not taken).
  double* operator[](std::size_t c) { return cols_[c] ? cols_[c] + done_ : nullptr; }
  // The block's first `count` values are written: the next block starts after them.
  void Flush(std::size_t count) { done_ += count; }

 private:
  double* cols_[K] = {};
  std::size_t done_ = 0;
};

// Fixed-capacity first-in first-out buffer, oldest first; the windows below are built on it.
// Pushing onto a full ring is the caller's error: pop the oldest first.
template <typename T>
class Ring {
 public:
  explicit Ring(std::size_t capacity) : buf_(capacity < 1 ? 1 : capacity) {}
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  bool full() const { return n_ == buf_.size(); }
  const T& operator[](std::size_t i) const { return buf_[Wrap(head_ + i)]; }
  const T& front() const { return buf_[head_]; }
  const T& back() const { return buf_[Wrap(head_ + n_ - 1)]; }
  void push_back(const T& v) {
    buf_[Wrap(head_ + n_)] = v;
    ++n_;
  }
  void pop_front() {
    head_ = Wrap(head_ + 1);
    --n_;
  }
  void pop_back() { --n_; }

 private:
  std::size_t Wrap(std::size_t i) const { return i >= buf_.size() ? i - buf_.size() : i; }
  std::vector<T> buf_;
  std::size_t head_ = 0, n_ = 0;
};

// Exponential average seeded with its first input, or with a given start value.
class Ema {
 public:
  explicit Ema(double alpha) : alpha_(alpha) {}
  Ema(double alpha, double start) : alpha_(alpha), value_(start), seeded_(true) {}
  static double AlphaOf(int period) { return 2.0 / (period + 1.0); }

  double Add(double x) {
    if (!seeded_) {
      value_ = x;
      seeded_ = true;
    } else {
      value_ += alpha_ * (x - value_);
    }
    return value_;
  }
  double Value() const { return seeded_ ? value_ : kMissing; }
  bool Seeded() const { return seeded_; }

 private:
  double alpha_;
  double value_ = 0.0;
  bool seeded_ = false;
};

// Exponential average that runs on the weight 2 / (i + 1) for its first `warmupBars` inputs
// (bar 1 alone, then 2/3 of bar 2 ...) and on 2 / (period + 1) after them.
class WarmEma {
 public:
  WarmEma(int warmupBars, int period) : warmup_(warmupBars), alpha_(Ema::AlphaOf(period)) {}
  double Add(double x) {
    ++count_;
    if (count_ == 1) {
      value_ = x;
    } else {
      const double w = count_ <= warmup_ ? 2.0 / (count_ + 1.0) : alpha_;
      value_ = value_ * (1.0 - w) + x * w;
    }
    return value_;
  }

 private:
  int warmup_;
  double alpha_;
  long count_ = 0;
  double value_ = 0.0;
};

// Running mean of the inputs while fewer than `period` have come, Wilder's smoothing with
// weight 1 / period afterwards. The smoothing runs on two products, value * (period - 1) / period
// + x / period: a division would stand in the chain from one input to the next and set the pace
// of the whole kernel. Each step then rounds a little differently; the smoothing shrinks what
// the earlier steps left by (period - 1) / period, so the results stay within about 3 * period
// units in the last place of the division's, and the division is kept for periods so long that
// this could reach 1e-13 of the value.
class WilderMean {
 public:
  static constexpr int kProductUpTo = 300;
  explicit WilderMean(int period)
      : period_(period), keep_((period - 1.0) / period), part_(1.0 / period), byProduct_(period <= kProductUpTo) {}
  double Add(double x) {
    if (n_ < period_) {
      ++n_;
      count_ = n_;
      value_ = n_ == 1 ? x : ((count_ - 1.0) * value_ + x) / count_;
    } else {
      value_ = byProduct_ ? value_ * keep_ + x * part_ : ((count_ - 1.0) * value_ + x) / count_;
    }
    return value_;
  }
  double Value() const { return n_ > 0 ? value_ : kMissing; }

 private:
  int period_;
  int n_ = 0;
  double count_ = 0.0;  // n_ as a double, converted once rather than every bar
  double keep_, part_;
  bool byProduct_;
  double value_ = 0.0;
};

// Sum and mean over the last `capacity` slots. A missing input takes a slot and adds nothing.
// The running sum is rebuilt from the slots once per `capacity` removals, so rounding cannot
// drift, and a window whose present values are all 0 sums to exactly 0.
class WindowSum {
 public:
  explicit WindowSum(int capacity)
      : cap_(capacity < 1 ? 1 : static_cast<std::size_t>(capacity)), slots_(cap_) {}

  void Push(double v) {
    const double x = Part(v);
    if (count_ == cap_) {
      const double old = slots_[next_];
      present_ -= osc::Present(old);
      sum_ -= Part(old);
      ++removals_;
    } else {
      ++count_;
    }
    present_ += osc::Present(v);
    Store(v, x);
  }
  // Push for a window that is only ever given present values (no missing, no infinity).
  void PushPresent(double v) {
    if (count_ == cap_) {
      sum_ -= slots_[next_];
      ++removals_;
    } else {
      ++count_;
      ++present_;  // a full window keeps its count: a present value leaves as one enters
    }
    Store(v, v);
  }
  double Sum() const { return pushes_ - lastNonzero_ >= count_ ? 0.0 : sum_; }
  double Mean() const { return present_ == 0 ? kMissing : Sum() / static_cast<double>(present_); }

  // PushPresent and Sum for a loop over a window that is full of present values and is given only
  // present ones (CanLean()): the same operations on the same values, the state held by the loop
  // (in registers) and handed back by Done(). Once full, a window's removals since its rebuild are
  // its ring position, so it rebuilds where the ring wraps; the exact-zero rule keeps the run of
  // zeros it ends with.
  bool CanLean() const { return count_ == cap_ && present_ == cap_ && removals_ == next_; }
  class Lean {
   public:
    explicit Lean(WindowSum& w)
        : w_(w), slots_(w.slots_.data()), cap_(w.cap_), next_(w.next_), run_(w.pushes_ - w.lastNonzero_),
          sum_(w.sum_) {}
    [[gnu::always_inline]] double Push(double x) {
      sum_ = (sum_ - slots_[next_]) + x;
      slots_[next_] = x;
      run_ = Pick(x == 0.0, 0, run_ + 1);
      if (++next_ == cap_) {
        next_ = 0;
        double s = 0.0;
        for (std::size_t i = 0; i < cap_; ++i) s += slots_[i];
        sum_ = s;
      }
      return run_ >= cap_ ? 0.0 : sum_;
    }
    // The loop took m values.
    void Done(std::size_t m) {
      w_.sum_ = sum_;
      w_.next_ = w_.removals_ = next_;
      w_.pushes_ += m;
      w_.lastNonzero_ = w_.pushes_ - run_;
    }

   private:
    WindowSum& w_;
    double* slots_;
    std::size_t cap_, next_, run_;
    double sum_;
  };
#if defined(__SSE2__)
  // Two windows of one capacity pushed in step, each with Lean's operations: their sums side by
  // side in one register as (a, b), their slots interleaved in a ring of 2 * capacity values (on
  // 16 bytes) that ToRing() fills and FromRing() hands back; loops one after another may keep
  // them there. Done() hands back the rest of the state. The runs of zeros are counted in 32-bit
  // lanes, so the windows must have taken fewer than 2^30 pushes (CanLeanPair).
  static bool CanLeanPair(const WindowSum& a, const WindowSum& b) {
    return a.CanLean() && b.CanLean() && a.cap_ == b.cap_ && a.next_ == b.next_ && a.pushes_ < (std::size_t{1} << 30) &&
           b.pushes_ < (std::size_t{1} << 30);
  }
  static void ToRing(const WindowSum& a, const WindowSum& b, double* ring) {
    for (std::size_t t = 0; t < a.cap_; ++t) _mm_store_pd(ring + 2 * t, _mm_set_pd(b.slots_[t], a.slots_[t]));
  }
  static void FromRing(WindowSum& a, WindowSum& b, const double* ring) {
    for (std::size_t t = 0; t < a.cap_; ++t) {
      a.slots_[t] = ring[2 * t];
      b.slots_[t] = ring[2 * t + 1];
    }
  }
  class LeanPair {
   public:
    LeanPair(WindowSum& a, WindowSum& b, double* ring)
        : a_(a), b_(b), ring_(ring), cap_(a.cap_), next_(a.next_), sum_(_mm_set_pd(b.sum_, a.sum_)),
          run_(_mm_set_epi32(static_cast<int>(b.pushes_ - b.lastNonzero_), static_cast<int>(b.pushes_ - b.lastNonzero_),
                             static_cast<int>(a.pushes_ - a.lastNonzero_), static_cast<int>(a.pushes_ - a.lastNonzero_))),
          cap32_(_mm_set1_epi32(static_cast<int>(a.cap_))) {}
    // Takes x = (a's value, b's value); returns both windows' Sum() after the push.
    [[gnu::always_inline]] __m128d Push(__m128d x) {
      double* const slot = ring_ + 2 * next_;
      sum_ = _mm_add_pd(_mm_sub_pd(sum_, _mm_load_pd(slot)), x);
      _mm_store_pd(slot, x);
      const __m128i zero = _mm_castpd_si128(_mm_cmpeq_pd(x, _mm_setzero_pd()));
      run_ = _mm_and_si128(_mm_sub_epi32(run_, zero), zero);  // one more where 0, else none
      if (++next_ == cap_) {
        next_ = 0;
        __m128d s = _mm_setzero_pd();
        for (std::size_t i = 0; i < cap_; ++i) s = _mm_add_pd(s, _mm_load_pd(ring_ + 2 * i));
        sum_ = s;
      }
      return _mm_and_pd(sum_, _mm_castsi128_pd(_mm_cmplt_epi32(run_, cap32_)));
    }
    // The loop took m values on each side (its slots stay in the ring).
    void Done(std::size_t m) {
      a_.sum_ = _mm_cvtsd_f64(sum_);
      b_.sum_ = _mm_cvtsd_f64(_mm_unpackhi_pd(sum_, sum_));
      const std::size_t runA = static_cast<std::size_t>(_mm_cvtsi128_si32(run_));
      const std::size_t runB = static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(run_, run_)));
      for (auto [w, run] : {std::pair<WindowSum*, std::size_t>{&a_, runA}, {&b_, runB}}) {
        w->next_ = w->removals_ = next_;
        w->pushes_ += m;
        w->lastNonzero_ = w->pushes_ - run;
      }
    }

   private:
    WindowSum &a_, &b_;
    double* ring_;
    std::size_t cap_, next_;
    __m128d sum_;
    __m128i run_, cap32_;
  };
#endif
  std::size_t Present() const { return present_; }
  std::size_t Slots() const { return count_; }
  double Oldest() const { return count_ == 0 ? kMissing : slots_[count_ == cap_ ? next_ : 0]; }

 private:
  static double Part(double v) { return osc::Present(v) ? v : 0.0; }
  // Enters input v, adding x (0 for a missing v), into the slot at `next_`. The sum is exactly
  // 0 once the last non-zero input has left the window: tracked by the count of pushes, without
  // a branch.
  void Store(double v, double x) {
    slots_[next_] = v;
    next_ = next_ + 1 == cap_ ? 0 : next_ + 1;
    ++pushes_;
    // A mask, not a select: compilers turn the select into a branch, and inputs such as gains
    // are 0 on about half the bars.
    const std::size_t nonzero = std::size_t{0} - static_cast<std::size_t>(x != 0.0);
    lastNonzero_ = (pushes_ & nonzero) | (lastNonzero_ & ~nonzero);
    sum_ += x;
    if (removals_ >= cap_) Rebuild();
  }
  // Only ever called on a full window, oldest slot first.
  void Rebuild() {
    removals_ = 0;
    sum_ = 0.0;
    for (std::size_t i = next_; i < cap_; ++i) sum_ += Part(slots_[i]);
    for (std::size_t i = 0; i < next_; ++i) sum_ += Part(slots_[i]);
  }

  std::size_t cap_;
  std::vector<double> slots_;
  double sum_ = 0.0;
  std::size_t count_ = 0, next_ = 0, present_ = 0, removals_ = 0;
  std::size_t pushes_ = 0, lastNonzero_ = 0;  // lastNonzero_: the push that gave it, 0 for none
};

// Linearly weighted mean of the last `capacity` inputs (weights 1 for the oldest up to the
// count for the newest; over the inputs so far while fewer have come). All inputs present.
class WindowWma {
 public:
  explicit WindowWma(int capacity) : cap_(capacity < 1 ? 1 : static_cast<std::size_t>(capacity)), vals_(cap_) {}
  double Add(double x) {
    if (vals_.size() < cap_) {
      vals_.push_back(x);
      weighted_ += static_cast<double>(vals_.size()) * x;
      sum_ += x;
    } else {
      weighted_ += static_cast<double>(cap_) * x - sum_;
      sum_ += x - vals_.front();
      vals_.pop_front();
      vals_.push_back(x);
      if (++removals_ >= cap_) Rebuild();
    }
    const double l = static_cast<double>(vals_.size());
    return weighted_ / (l * (l + 1.0) / 2.0);
  }

 private:
  void Rebuild() {
    removals_ = 0;
    sum_ = weighted_ = 0.0;
    for (std::size_t i = 0; i < vals_.size(); ++i) {
      sum_ += vals_[i];
      weighted_ += (i + 1.0) * vals_[i];
    }
  }
  std::size_t cap_;
  Ring<double> vals_;
  double sum_ = 0.0, weighted_ = 0.0;
  std::size_t removals_ = 0;
};

// Mean and population variance of the last `capacity` inputs (all present), updated around the
// current mean. Once the window is full the oldest input leaves as the newest enters in one step
// (mean += (x - y) / n by a product with 1 / n), so no division stands in the chain from one bar
// to the next. The root of a variance magnifies any residue the running update leaves, so:
// a window of equal inputs (tracked as the run of equal inputs) gives exactly 0 and restarts the
// update from that exact state once the run breaks, and the sums are taken afresh from the
// window every few hundred pushes (at least every 4 windows) so residue cannot build up.
class WindowStats {
 public:
  explicit WindowStats(int capacity)
      : cap_(capacity < 1 ? 1 : static_cast<std::size_t>(capacity)),
        vals_(cap_),
        perInput_(1.0 / static_cast<double>(cap_)),
        rebuildEvery_(std::max<std::size_t>(4 * cap_, 256)) {}
  void Push(double x) {
    if (run_ >= count_ && count_ > 0) {
      // Every input in the window equals the last one: the state is known exactly.
      mean_ = vals_[last_];
      m2_ = 0.0;
    }
    run_ = count_ > 0 && x == vals_[last_] ? run_ + 1 : 1;
    if (count_ == cap_) {
      const double y = vals_[next_];
      const double mean = mean_ + (x - y) * perInput_;
      m2_ += (x - y) * ((x - mean) + (y - mean_));
      mean_ = mean;
    } else {
      ++count_;
      const double d = x - mean_;
      mean_ += d / static_cast<double>(count_);
      m2_ += d * (x - mean_);
    }
    vals_[next_] = x;
    last_ = next_;
    next_ = next_ + 1 == cap_ ? 0 : next_ + 1;
    if (++sinceRebuild_ >= rebuildEvery_ && count_ == cap_) Rebuild();
    if (m2_ < 0.0) m2_ = 0.0;
  }
  // The window holds `capacity` inputs: PushFull may take over.
  bool Full() const { return count_ == cap_; }
  // Push, Mean and PopulationVariance of each of m inputs on a full window, as those give them:
  // the state stays in registers (Push keeps it in the object, whose every field a store to a
  // caller's column may alias), and the run of equal inputs is counted without a branch.
  void PushFull(const double* xs, std::size_t m, double* means, double* variances) {
    double mean = mean_, m2 = m2_, prev = vals_[last_];
    std::size_t run = run_, next = next_, since = sinceRebuild_;
    double* const v = vals_.data();
    const std::size_t cap = cap_;
    const double per = perInput_;
    for (std::size_t j = 0; j < m; ++j) {
      const double x = xs[j];
      if (run >= cap) {
        mean = prev;
        m2 = 0.0;
      }
      run = Pick(x == prev, 1, run + 1);
      const double y = v[next];
      const double nm = mean + (x - y) * per;
      m2 += (x - y) * ((x - nm) + (y - mean));
      mean = nm;
      v[next] = x;
      next = next + 1 == cap ? 0 : next + 1;
      prev = x;
      if (++since >= rebuildEvery_) {
        next_ = next;
        Rebuild();
        since = 0;
        mean = mean_;
        m2 = m2_;
      }
      m2 = Larger(m2, 0.0);  // a negative residue is 0 (NaN and -0 stay, as in Push)
      const bool flat = run >= cap;
      means[j] = flat ? x : mean;
      variances[j] = flat ? 0.0 : m2 * per;
    }
    mean_ = mean;
    m2_ = m2;
    run_ = run;
    next_ = next;
    last_ = next == 0 ? cap - 1 : next - 1;
    sinceRebuild_ = since;
  }
  std::size_t Count() const { return count_; }
  double Mean() const {
    if (count_ == 0) return kMissing;
    return run_ >= count_ ? vals_[last_] : mean_;
  }
  double PopulationVariance() const {
    if (count_ == 0) return kMissing;
    if (run_ >= count_) return 0.0;
    // A full window by a product: the divider is busy enough with the root callers take.
    return count_ == cap_ ? m2_ * perInput_ : m2_ / static_cast<double>(count_);
  }

 private:
  // Two passes over the full window: the mean, then the squared deviations from it.
  void Rebuild() {
    sinceRebuild_ = 0;
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    const std::size_t n = vals_.size();
    for (std::size_t i = 0; i < n; ++i) sum[i & 3] += vals_[i];
    const double mean = ((sum[0] + sum[1]) + (sum[2] + sum[3])) * perInput_;
    double m2[4] = {0.0, 0.0, 0.0, 0.0}, fix[4] = {0.0, 0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < n; ++i) {
      const double d = vals_[i] - mean;
      m2[i & 3] += d * d;
      fix[i & 3] += d;
    }
    const double f = (fix[0] + fix[1]) + (fix[2] + fix[3]);
    mean_ = mean + f * perInput_;
    m2_ = ((m2[0] + m2[1]) + (m2[2] + m2[3])) - f * f * perInput_;
  }
  std::size_t cap_;
  std::vector<double> vals_;
  double perInput_;
  std::size_t rebuildEvery_;
  std::size_t count_ = 0, next_ = 0, last_ = 0, run_ = 0, sinceRebuild_ = 0;
  double mean_ = 0.0, m2_ = 0.0;
};

// Highest (or lowest) present value over the last `capacity` slots, with the slot where it
// stands; on equal values the older slot counts. A missing input takes a slot only.
class WindowExtreme {
 public:
  enum Kind { kHighest, kLowest };
  WindowExtreme(Kind kind, int capacity)
      : sign_(kind == kHighest ? 1.0 : -1.0),
        cap_(capacity < 1 ? 1 : static_cast<long>(capacity)),
        q_(static_cast<std::size_t>(cap_)) {}

  void Push(double v) {
    ++pos_;
    // One slot leaves per push, so at most one candidate does.
    if (!q_.empty() && q_.front().first <= pos_ - cap_) q_.pop_front();
    if (osc::Present(v)) {
      const double key = sign_ * v;  // lowest values kept as highest negated ones, exactly
      while (!q_.empty() && key > q_.back().second) q_.pop_back();
      q_.push_back({pos_, key});
    }
  }
  double Value() const { return q_.empty() ? kMissing : sign_ * q_.front().second; }
  // Slots in the window (at most the capacity).
  long Slots() const { return pos_ < cap_ ? pos_ : cap_; }
  // Place of the extreme in the window, 1 for the oldest slot up to Slots(); 0 when none.
  long Place() const { return q_.empty() ? 0 : q_.front().first - (pos_ - Slots()); }

 private:
  double sign_;
  long cap_;
  long pos_ = 0;
  Ring<std::pair<long, double>> q_;  // candidates, oldest first, each beating the later ones
};

// Highest (or lowest) of every window of `cap` consecutive slots of a whole sequence, by blocks
// of `cap` slots (van Herk / Gil-Werman): each slot costs three comparisons whatever the data and
// none of them is a branch, where a queue of candidates mispredicts on most slots of a random
// series. v: the slots, a missing one as -inf for the highest and +inf for the lowest.
// Construction runs the backward pass over each block; Next() then gives the windows in order.
struct SlotValue {
  double value;
  std::size_t at;  // slot index
};
template <bool kLowest>
class SlidingExtreme {
  using Best = SlotValue;

 public:
  static constexpr double kNone = kLowest ? HUGE_VAL : -HUGE_VAL;

  SlidingExtreme(const double* v, std::size_t m, std::size_t cap)
      : v_(v), cap_(cap < 1 ? 1 : cap), suf_(std::make_unique_for_overwrite<Best[]>(m)) {
    // suf_[j]: the extreme of slot j up to the end of its block, the older of equal values.
    for (std::size_t b = 0; b < m; b += cap_) {
      const std::size_t e = m - b < cap_ ? m : b + cap_;
      Best best{v[e - 1], e - 1};
      suf_[e - 1] = best;
      for (std::size_t j = e - 1; j-- > b;) {
        const bool older = !Beats(best.value, v[j]);
        best.value = older ? v[j] : best.value;
        best.at = older ? j : best.at;
        suf_[j] = best;
      }
    }
  }

  // The window ending at the next slot (slots are taken from 0 on): its extreme (kNone when no
  // slot is present) and the slot where that stands.
  Best Next() {
    const std::size_t i = next_++;
    const double x = v_[i];
    if (i == blockEnd_) {  // a new block: its run starts afresh
      run_ = {x, i};
      blockEnd_ = i + cap_;
    } else {
      const bool newer = Beats(x, run_.value);
      run_.value = newer ? x : run_.value;
      run_.at = newer ? i : run_.at;
    }
    // Before the block's last slot the window also reaches back into the previous block, whose
    // part (older) wins ties.
    if (i < cap_ || i + 1 == blockEnd_) return run_;
    const Best& back = suf_[i + 1 - cap_];
    return Beats(run_.value, back.value) ? run_ : back;
  }

 private:
  static bool Beats(double a, double b) { return kLowest ? a < b : a > b; }

  const double* v_;
  std::size_t cap_;
  std::unique_ptr<Best[]> suf_;
  Best run_{kNone, 0};
  std::size_t next_ = 0, blockEnd_ = 0;
};

// The smaller of a and b (a on a tie), as Larger.
inline double Smaller(double a, double b) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(b), _mm_set_sd(a)));  // b < a ? b : a
#else
  const std::uint64_t takeB = std::uint64_t{0} - static_cast<std::uint64_t>(b < a);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & ~takeB) |
                               (std::bit_cast<std::uint64_t>(b) & takeB));
#endif
}
// `x > y ? b : a` without a branch (for a condition that changes at random); the mask stays in
// the vector registers, where a select through integer registers would add their transfers.
inline double IfGreater(double x, double y, double a, double b) {
#if defined(__SSE2__)
  const __m128d m = _mm_cmpgt_sd(_mm_set_sd(x), _mm_set_sd(y));
  return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(m, _mm_set_sd(b)), _mm_andnot_pd(m, _mm_set_sd(a))));
#else
  const std::uint64_t m = std::uint64_t{0} - static_cast<std::uint64_t>(x > y);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & ~m) | (std::bit_cast<std::uint64_t>(b) & m));
#endif
}

// The highest high and the lowest low of the window of `cap` slots ending at each slot, with the
// slots where they stand (the older of equal values), taken as the slots arrive: the windows of
// SlidingExtreme, by the same blocks, holding two blocks of slots rather than the whole sequence.
// A kernel's scratch then stays within its window, which matters at a million bars: a call that
// allocates tens of megabytes afresh pays for every page again once the allocator has returned
// them. Push() takes the next slot (a missing high as -inf, a missing low as +inf).
class StreamRange {
 public:
  struct Extremes {
    SlotValue high, low;
  };
  static constexpr double kNoHigh = -HUGE_VAL, kNoLow = HUGE_VAL;

  explicit StreamRange(std::size_t cap)
      : cap_(cap < 1 ? 1 : cap), block_(std::make_unique_for_overwrite<Slot[]>(cap_)),
        suf_(std::make_unique_for_overwrite<Back[]>(cap_)) {}

  Extremes Push(double h, double l) {
    const std::size_t i = next_++;
    std::size_t j = i - blockStart_;  // place in the current block
    if (j == cap_) {                  // the block is complete: its backward pass, then a new one
      Backward();
      blockStart_ = i;
      j = 0;
    }
    block_[j] = {h, l};
    if (j == 0) {
      hi_ = {h, i};
      lo_ = {l, i};
    } else {
      const bool up = h > hi_.value, down = l < lo_.value;
      hi_ = {Larger(hi_.value, h), Pick(up, hi_.at, i)};
      lo_ = {Smaller(lo_.value, l), Pick(down, lo_.at, i)};
    }
    // Before the block's last slot the window also reaches back into the previous block, whose
    // part (older) wins ties.
    if (i < cap_ || j + 1 == cap_) return {hi_, lo_};
    const Back& b = suf_[j + 1];
    return {{Larger(b.high, hi_.value), Pick(hi_.value > b.high, b.highAt, hi_.at)},
            {Smaller(b.low, lo_.value), Pick(lo_.value < b.low, b.lowAt, lo_.at)}};
  }

 private:
  struct Slot {
    double h, l;
  };
  struct Back {  // the extremes from a slot to the end of its block
    double high, low;
    std::size_t highAt, lowAt;
  };
  void Backward() {
    Back best{block_[cap_ - 1].h, block_[cap_ - 1].l, blockStart_ + cap_ - 1, blockStart_ + cap_ - 1};
    suf_[cap_ - 1] = best;
    for (std::size_t t = cap_ - 1; t-- > 0;) {
      const Slot v = block_[t];
      const std::size_t at = blockStart_ + t;
      best.highAt = Pick(v.h >= best.high, best.highAt, at);
      best.lowAt = Pick(v.l <= best.low, best.lowAt, at);
      best.high = Larger(v.h, best.high);
      best.low = Smaller(v.l, best.low);
      suf_[t] = best;
    }
  }

  std::size_t cap_;
  std::unique_ptr<Slot[]> block_;  // the current block's slots
  std::unique_ptr<Back[]> suf_;    // the previous block's backward pass
  SlotValue hi_{kNoHigh, 0}, lo_{kNoLow, 0};
  std::size_t next_ = 0, blockStart_ = 0;
};

// The highest high and the lowest low of the window of `cap` bars ending at each bar, values
// only, for a unit whose every bar has both (a kernel's fast path: no slot is skipped, no value
// missing). The windows of StreamRange by the same blocks, but the pair rides in one register as
// (high, -low), so one maximum serves both and nothing tracks where the extremes stand. The
// maximum of a set does not depend on the order it is taken in, so the values are StreamRange's.
class PairRange {
 public:
  PairRange(const double* high, const double* low, std::size_t cap)
      : high_(high), low_(low), cap_(cap < 1 ? 1 : cap),
        suf_(std::make_unique_for_overwrite<double[]>(2 * (cap_ + 1))) {
    // Before the first block there is nothing: the identity of the maximum.
    for (std::size_t t = 0; t <= cap_; ++t) Keep(t, None());
  }
  // The extremes of the next m bars (from bar 0 on) into hi and lo.
  void Run(std::size_t m, double* hi, double* lo) {
    while (m > 0) {
      if (next_ == blockEnd_) {  // a new block: its run starts afresh
        blockStart_ = next_;
        blockEnd_ = next_ + cap_;
        run_ = None();
      }
      const std::size_t k = std::min(m, blockEnd_ - next_), jb = next_ - blockStart_;
      Pair run = run_;
      for (std::size_t j = 0; j < k; ++j) {
        run = Max(run, Load(next_ + j));
        // The window's part in the previous block (suf_[cap_] is empty at the block's end).
        Put(Max(Kept(jb + j + 1), run), hi + j, lo + j);
      }
      run_ = run;
      next_ += k;
      hi += k;
      lo += k;
      m -= k;
      if (next_ == blockEnd_) {  // the block is complete: its backward pass for the next one
        Pair best = None();
        for (std::size_t t = cap_; t-- > 0;) {
          best = Max(best, Load(blockStart_ + t));
          Keep(t, best);
        }
      }
    }
  }

 private:
#if defined(__SSE2__)
  using Pair = __m128d;
  static Pair None() { return _mm_set1_pd(-HUGE_VAL); }
  static Pair Max(Pair a, Pair b) { return _mm_max_pd(a, b); }
  Pair Load(std::size_t i) const {
    return _mm_xor_pd(_mm_set_pd(low_[i], high_[i]), _mm_set_pd(-0.0, 0.0));
  }
  Pair Kept(std::size_t t) const { return _mm_loadu_pd(suf_.get() + 2 * t); }
  void Keep(std::size_t t, Pair p) { _mm_storeu_pd(suf_.get() + 2 * t, p); }
  static void Put(Pair p, double* hi, double* lo) {
    _mm_store_sd(hi, p);
    _mm_store_sd(lo, _mm_xor_pd(_mm_unpackhi_pd(p, p), _mm_set_sd(-0.0)));
  }
#else
  struct Pair {
    double h, nl;
  };
  static Pair None() { return {-HUGE_VAL, -HUGE_VAL}; }
  static Pair Max(Pair a, Pair b) { return {Larger(b.h, a.h), Larger(b.nl, a.nl)}; }
  Pair Load(std::size_t i) const { return {high_[i], -low_[i]}; }
  Pair Kept(std::size_t t) const { return {suf_[2 * t], suf_[2 * t + 1]}; }
  void Keep(std::size_t t, Pair p) {
    suf_[2 * t] = p.h;
    suf_[2 * t + 1] = p.nl;
  }
  static void Put(Pair p, double* hi, double* lo) {
    *hi = p.h;
    *lo = -p.nl;
  }
#endif
  const double *high_, *low_;
  std::size_t cap_;
  std::unique_ptr<double[]> suf_;  // the previous block's backward pass (pairs); the last empty
  Pair run_ = None();
  std::size_t next_ = 0, blockStart_ = 0, blockEnd_ = 0;
};

// The counted bars (close above 0) in order: their bar indices and their highs and lows, a
// missing high as -inf and a missing low as +inf (what SlidingExtreme takes).
struct RangeSlots {
  std::size_t size = 0;
  std::unique_ptr<std::size_t[]> bar;
  std::unique_ptr<double[]> high, low;
};
inline RangeSlots CountedRanges(const Bars& bars) {
  const std::size_t n = bars.size();
  RangeSlots s;
  s.bar = std::make_unique_for_overwrite<std::size_t[]>(n);
  s.high = std::make_unique_for_overwrite<double[]>(n);
  s.low = std::make_unique_for_overwrite<double[]>(n);
  const std::size_t nh = bars.high.size() < n ? bars.high.size() : n;
  const std::size_t nl = bars.low.size() < n ? bars.low.size() : n;
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Every bar is written at the next place; only a counted one moves the place on.
    const double h = i < nh ? bars.high[i] : kMissing, l = i < nl ? bars.low[i] : kMissing;
    s.bar[k] = i;
    s.high[k] = Present(h) ? h : -HUGE_VAL;
    s.low[k] = Present(l) ? l : HUGE_VAL;
    k += Counted(bars.close[i]);
  }
  s.size = k;
  return s;
}

// Rate of change in percent of each close against the close `lookback` inputs earlier, or
// against the first close while fewer have come (whose own rate is 0). Closes are above 0.
class RateOfChange {
 public:
  explicit RateOfChange(int lookback) : closes_(lookback < 0 ? 1 : static_cast<std::size_t>(lookback) + 1) {}
  double Add(double close) {
    if (closes_.full()) closes_.pop_front();
    closes_.push_back(close);
    const double ref = closes_.front();
    return (close - ref) / ref * 100.0;
  }

 private:
  Ring<double> closes_;
};

}  // namespace osc
