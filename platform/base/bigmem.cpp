/*
 * Gives large requests their own mmap region, aligned to 2 MB so that huge pages can back it, and
 * leaves the rest to malloc. The reported capacity ties the two halves together: big_free repeats
 * the size test on it to choose between munmap and free, so callers must keep it and hand it back
 * unchanged.
 */
#include "platform/bigmem.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace plat {

namespace {

#if defined(VANTELO_ADDRESS_CHECKED) || defined(VANTELO_THREAD_CHECKED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr std::size_t kHuge = std::size_t(2) << 20;
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;

}  // namespace

void* map_huge(std::size_t size, std::size_t& capacity) {
  if (size == 0) size = 1;
  // Rounding up adds almost one huge page and the over-mapping another, so this bound keeps both
  // sums from wrapping.
  if (size > SIZE_MAX - 2 * kHuge) return nullptr;
  const std::size_t rounded = (size + kHuge - 1) & ~(kHuge - 1);
  // Over-map by one huge page and trim both ends to a 2 MB boundary.
  const std::size_t span = rounded + kHuge;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  // For a 3 MB request (rounded to 4, span 6) mapped at 0x7f0000300000, aligned is 0x7f0000400000:
  // 1 MB goes in front and 1 MB behind.
  const std::uintptr_t aligned = (start + kHuge - 1) & ~std::uintptr_t(kHuge - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + span;
  if (end > aligned + rounded) munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, rounded, MADV_HUGEPAGE);  // advice only: plain pages if refused
#endif
  capacity = rounded;
  return block;
}

void unmap_huge(void* block, std::size_t capacity) {
  if (block) munmap(block, capacity);
}

void* big_alloc(std::size_t size, std::size_t& capacity) {
  if (size == 0) size = 1;
  if (kSanitized || size < kMappedFrom) {
    capacity = size;
    return std::malloc(size);
  }
  return map_huge(size, capacity);
}

void big_free(void* block, std::size_t capacity) {
  if (!block) return;
  if (!kSanitized && capacity >= kMappedFrom)
    unmap_huge(block, capacity);
  else
    std::free(block);
}

}  // namespace plat
