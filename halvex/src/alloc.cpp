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
#endif

}  // namespace hvx
