// Small blocks of trees and message records: nodes, names, values, lists, records.
//
// A message is built on one thread and freed on another (its pump). The C library's allocator pays
// for that with arena locks and consolidation on the freeing side; mimalloc frees a foreign block
// onto its page's own list without a lock. Address- and thread-checked builds use the C library
// instead, so that the sanitizers see every allocation and free.
#pragma once
#include <cstddef>

namespace hvx {
// Never null: throws std::bad_alloc.
void* Alloc(std::size_t size);
void* Realloc(void* p, std::size_t size);
void Free(void* p) noexcept;

// Blocks live in the calling thread's small-block heap and their bytes (size classes, not requested
// sizes), for benchmarks that count what a structure costs. False where the C library's allocator
// is used (nothing counted).
bool HeapCensus(std::size_t& blocks, std::size_t& bytes);
// The bytes a block asked for with size really gets (its size class).
std::size_t GoodSize(std::size_t size);
}  // namespace hvx
