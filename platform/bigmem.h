// Large blocks on huge pages where the system offers them.
//
// Memory fresh from the system costs a page fault per 4 KB on its first touch; on some virtual
// machines each costs tens of microseconds, so a full-HD back buffer paid more for its faults than
// for its first frame. Blocks of a megabyte or more are mapped on 2 MB boundaries and marked for
// transparent huge pages: one fault per 2 MB where the kernel allows it, plain pages where it does
// not. Smaller blocks, and sanitizer builds (which must see every block), use malloc.
#pragma once
#include <cstddef>

namespace plat {

// At least size bytes (capacity says how many), or nullptr. Contents are unspecified.
void* big_alloc(std::size_t size, std::size_t& capacity);
// Gives back a block of big_alloc with the capacity it reported.
void big_free(void* block, std::size_t capacity);

// The mapped form itself: size rounded up to whole 2 MB, aligned to 2 MB; unmap_huge gives it back.
void* map_huge(std::size_t size, std::size_t& capacity);
void unmap_huge(void* block, std::size_t capacity);

}  // namespace plat
