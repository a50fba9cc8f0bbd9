// Small-block allocation for trees and records (see halvex/alloc.h).
#include "halvex/alloc.h"

#include <cstdlib>
#include <new>

#if defined(HVX_MIMALLOC)
#include <mimalloc.h>
#endif

namespace hvx {

#if defined(HVX_MIMALLOC)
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
void Free(void* p) noexcept { std::free(p); }
std::size_t GoodSize(std::size_t size) { return (size + 15) & ~std::size_t{15}; }
bool HeapCensus(std::size_t& blocks, std::size_t& bytes) {
  blocks = bytes = 0;
  return false;
}
#endif

}  // namespace hvx
