// Small-block allocation for trees and records (see halvex/alloc.h).
#include "halvex/alloc.h"

#include <cstdlib>
#include <new>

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

void* Alloc(std::size_t size) {
  void* p = mi_malloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}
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
void Free(void* p) noexcept { mi_free(p); }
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
void* Alloc(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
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
void Free(void* p) noexcept { std::free(p); }
std::size_t GoodSize(std::size_t size) { return (size + 15) & ~std::size_t{15}; }
bool HeapCensus(std::size_t& blocks, std::size_t& bytes) {
  blocks = bytes = 0;
  return false;
}
#endif

}  // namespace hvx
