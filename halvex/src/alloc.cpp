// Small-block allocation for trees and records (see halvex/alloc.h).
#include "halvex/alloc.h"

#include <cstdlib>
#include <new>

#if !defined(HVX_MIMALLOC)
#include <malloc.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HVX_SPARE_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HVX_SPARE_CHECKED 1
#endif
#endif
#if defined(HVX_SPARE_CHECKED)
#include <sanitizer/asan_interface.h>
#define HVX_SPARE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define HVX_SPARE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define HVX_SPARE_POISON(p, n) ((void)(p), (void)(n))
#define HVX_SPARE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#if defined(HVX_MIMALLOC)
#include <mimalloc.h>
#endif

namespace hvx {

#if defined(HVX_MIMALLOC)
namespace {
// A loaded store or a filed import is hundreds of thousands of blocks, and every 4 KiB page of them
// touched for the first time is a fault (a dear one under a hypervisor): past a few thousand
// records that cost outgrew the work itself. Heap segments are asked for with transparent huge
// pages, which the system grants where it allows them on request and otherwise quietly refuses; a
// huge-page segment is also kept whole while the heap holds it instead of being handed back to the
// system page by page and faulted in again. MIMALLOC_LARGE_OS_PAGES, when set, still decides.
//
// Messages are made on a poster's thread and freed on a pump's, so a busy link empties and refills
// the poster's pages many times a second. With the default delays (25 ms a page, 500 ms a segment)
// the heap hands those pages back to the system between refills and then faults them in and threads
// their free lists afresh: that churn took more time than the posts themselves. Emptied memory is
// kept for a second or two instead. MIMALLOC_DECOMMIT_DELAY and MIMALLOC_SEGMENT_DECOMMIT_DELAY,
// when set, still decide.
const bool g_hugeSegments = [] {
  if (!std::getenv("MIMALLOC_LARGE_OS_PAGES")) mi_option_enable(mi_option_large_os_pages);
  if (!std::getenv("MIMALLOC_DECOMMIT_DELAY")) mi_option_set(mi_option_decommit_delay, 1000);
  if (!std::getenv("MIMALLOC_SEGMENT_DECOMMIT_DELAY")) mi_option_set(mi_option_segment_decommit_delay, 2000);
  return true;
}();
}  // namespace

namespace {
void* RawAlloc(std::size_t size) { return mi_malloc(size); }
void RawFree(void* p) { mi_free(p); }
std::size_t Usable(void* p) { return mi_usable_size(p); }
std::size_t Good(std::size_t size) { return mi_good_size(size); }
}  // namespace
void* Realloc(void* p, std::size_t size) {
  void* q = mi_realloc(p, size);
  if (!q) throw std::bad_alloc();
  return q;
}
void* AllocZeroed(std::size_t size) {
  void* p = mi_zalloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}
std::size_t GoodSize(std::size_t size) { return mi_good_size(size); }
bool HeapCensus(std::size_t& blocks, std::size_t& bytes) {
  struct Sum {
    std::size_t blocks = 0, bytes = 0;
  } sum;
  mi_heap_visit_blocks(
      mi_heap_get_default(), true,
      [](const mi_heap_t*, const mi_heap_area_t*, void* block, std::size_t size, void* arg) {
        if (block) {
          auto* s = static_cast<Sum*>(arg);
          ++s->blocks;
          s->bytes += size;
        }
        return true;
      },
      &sum);
  blocks = sum.blocks;
  bytes = sum.bytes;
  return true;
}
#else
namespace {
std::size_t Good(std::size_t size) { return (size + 15) & ~std::size_t{15}; }
void* RawAlloc(std::size_t size) { return std::malloc(size ? size : 1); }
void RawFree(void* p) { std::free(p); }
std::size_t Usable(void* p) { return malloc_usable_size(p); }
}  // namespace
void* Realloc(void* p, std::size_t size) {
  void* q = std::realloc(p, size ? size : 1);
  if (!q) throw std::bad_alloc();
  return q;
}
void* AllocZeroed(std::size_t size) {
  void* p = std::calloc(1, size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
std::size_t GoodSize(std::size_t size) { return Good(size); }
bool HeapCensus(std::size_t& blocks, std::size_t& bytes) {
  blocks = bytes = 0;
  return false;
}
#endif

// --- blocks handed back between threads ----------------------------------------------------------

namespace {
// Small classes only: a chain of large blocks would hold memory for little gain.
constexpr std::size_t kChainMin = kChainHeadWords * sizeof(void*), kChainMax = 1024;
// Allocations in a row that ask for another class before the spare blocks are given up.
constexpr std::uint32_t kSpareMisses = 64;

void*& Link(void* b) { return *static_cast<void**>(b); }

// Plain data, so that it stays usable after the reaper below has run.
struct Spare {
  void* head;
  std::uint32_t size;
  std::uint32_t misses;
  bool reaped;
};
thread_local Spare t_spare __attribute__((tls_model("initial-exec")));
thread_local BlockChain* t_catch __attribute__((tls_model("initial-exec"))) = nullptr;

void FreeFrom(void* b) {
  while (b) {
    void* next = Link(b);
    RawFree(b);
    b = next;
  }
}
void DropSpare(Spare& s) {
  void* b = s.head;
  s.head = nullptr;
  FreeFrom(b);
}
struct SpareReaper {
  bool armed = false;
  ~SpareReaper() {
    t_spare.reaped = true;
    DropSpare(t_spare);
  }
};
thread_local SpareReaper t_reaper;

void* TakeSpare(Spare& s, std::size_t size) {
#if defined(HVX_SPARE_CHECKED)
  // The checker knows a block by the size asked for: one of exactly that size, so that it still
  // sees a write past the end.
  const bool fits = size == s.size;
#else
  const bool fits = Good(size) == s.size;
#endif
  if (!fits) {
    if (++s.misses >= kSpareMisses) DropSpare(s);
    return nullptr;
  }
  void* b = s.head;
  HVX_SPARE_UNPOISON(b, s.size);
  s.head = Link(b);
  s.misses = 0;
  // The blocks come cold from the thread that freed them: the next one is fetched while this one
  // is filled.
  if (s.head) __builtin_prefetch(s.head, 1);
  return b;
}

bool Catch(BlockChain& c, void* p) {
  const std::size_t u = Usable(p);
  if (u < kChainMin || u > kChainMax || u != Good(u)) return false;
  if (c.count != 0 && u != c.size) {
    // The class the thread frees now wins: a chain is worth handing over only if it grows.
    FreeFrom(c.head);
    c = BlockChain{};
  }
  if (c.count == 0) c.size = static_cast<std::uint32_t>(u);
  Link(p) = c.head;
  // The words a chain's head may carry stay open to whoever holds the chain.
  HVX_SPARE_POISON(static_cast<char*>(p) + kChainMin, u - kChainMin);
  c.head = p;
  if (!c.tail) c.tail = p;
  ++c.count;
  return true;
}
}  // namespace

void* Alloc(std::size_t size) {
  Spare& s = t_spare;
  if (s.head)
    if (void* b = TakeSpare(s, size)) return b;
  void* p = RawAlloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void Free(void* p) noexcept {
  if (BlockChain* c = t_catch; c && p && Catch(*c, p)) return;
  RawFree(p);
}

void CatchFrees(BlockChain* chain) noexcept { t_catch = chain; }

void FreeChain(BlockChain& chain) noexcept {
  FreeFrom(chain.head);
  chain = BlockChain{};
}

void AdoptBlocks(void* head) noexcept {
  if (!head) return;
  Spare& s = t_spare;
  if (s.reaped || s.head) {
    FreeFrom(head);
    return;
  }
  t_reaper.armed = true;  // frees what is left when the thread ends
  s.head = head;
  s.size = static_cast<std::uint32_t>(Usable(head));
  s.misses = 0;
}

bool HoldsSpareBlocks() noexcept { return t_spare.head != nullptr; }

}  // namespace hvx
