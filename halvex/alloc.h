// Small blocks of trees and message records: nodes, names, values, lists, records.
//
// A message is built on one thread and freed on another (its pump). The C library's allocator pays
// for that with arena locks and consolidation on the freeing side; mimalloc frees a foreign block
// onto its page's own list without a lock. Address- and thread-checked builds use the C library
// instead, so that the sanitizers see every allocation and free.
#pragma once
#include <cstddef>
#include <cstdint>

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

// Blocks handed from the thread that frees them to one that makes blocks of their size again: the
// messaging runtime's pumps give a batch of spent message blocks back to a posting thread with one
// exchange, instead of a foreign free per message and the poster's heap collecting them one by one.
// A chain links its blocks through their first word; all are of one size class. The first
// kChainHeadWords words of each block are the holder's to use while the block is on a chain (the
// head's second and third hold whatever the holder keeps about the chain).
constexpr std::size_t kChainHeadWords = 3;
struct BlockChain {
  void* head = nullptr;
  void* tail = nullptr;
  std::uint32_t count = 0;
  std::uint32_t size = 0;  // the class, set by the first block caught
};
// While a chain is set, the calling thread's frees of small blocks go onto it instead of the heap;
// a block of another class than the chain's frees the chain and starts it afresh. Null frees to the
// heap again.
void CatchFrees(BlockChain* chain) noexcept;
// Frees a chain's blocks to the heap (and empties it).
void FreeChain(BlockChain& chain) noexcept;
// The calling thread takes the blocks linked from `head` (as CatchFrees links them) as its spare
// blocks: its next allocations of their class use them first. Blocks left when the thread ends, or when its
// allocations stop asking for that class, are freed.
void AdoptBlocks(void* head) noexcept;
// True while the calling thread holds spare blocks.
bool HoldsSpareBlocks() noexcept;
}  // namespace hvx
