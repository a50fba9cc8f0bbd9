/*
 * Checks that huge-page blocks are aligned, sized in whole 2 MB pages and really unmapped, and
 * that the general allocator gives writable blocks for small, zero and large sizes.
 */
#include "platform/bigmem.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// msync fails with ENOMEM on an unmapped range, which makes it a probe that never touches the
// memory.
bool Mapped(void* p, std::size_t n) { return msync(p, n, MS_ASYNC) == 0; }

TEST(BigMem, MappedBlocksAreWholeAlignedHugePagesAndGoBackToTheSystem) {
  const std::size_t mb = std::size_t(1) << 20;
  for (std::size_t size : {std::size_t(1), 2 * mb - 1, 2 * mb, 2 * mb + 1, 9 * mb + 12345}) {
    SCOPED_TRACE(size);
    std::size_t capacity = 0;
    void* p = plat::map_huge(size, capacity);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * mb), 0u);
    EXPECT_EQ(capacity % (2 * mb), 0u);
    EXPECT_GE(capacity, size);
    // With the multiple-of-2-MB check this pins the smallest fit: 2 MB + 1 must give 4 MB, and 2
    // MB exactly must stay 2 MB.
    EXPECT_LT(capacity, size + 2 * mb);
    std::memset(p, 0xA5, capacity);
    EXPECT_EQ(static_cast<unsigned char*>(p)[capacity - 1], 0xA5);
    plat::unmap_huge(p, capacity);
    EXPECT_FALSE(Mapped(p, capacity));
    EXPECT_EQ(errno, ENOMEM);
  }
}

TEST(BigMem, EverySizeGivesAWritableBlockOfItsCapacity) {
  for (std::size_t size : {std::size_t(0), std::size_t(100), std::size_t(1) << 20, (std::size_t(3) << 20) + 7}) {
    SCOPED_TRACE(size);
    std::size_t capacity = 0;
    void* p = plat::big_alloc(size, capacity);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(capacity, size);
    std::memset(p, 1, capacity);
    plat::big_free(p, capacity);
  }
}

}  // namespace
