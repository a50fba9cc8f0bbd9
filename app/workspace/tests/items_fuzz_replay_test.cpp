// The items fuzz target's own checks over its seeds and over cut and flipped copies of them, in
// every build (the fuzzer itself needs clang).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/workspace/fuzz/items_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Quiet(int, const wchar_t*, void*) {}

int Replay(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(ItemsFuzzReplay, SeedsAndDamagedCopies) {
  void* prevUser = nullptr;
  ZypeventTextSink prev = Zypevent::SetTextSink(&Quiet, nullptr, &prevUser);
  const auto seeds = itemsfuzz::Seeds();
  ASSERT_EQ(4u, seeds.size());
  for (const std::string& seed : seeds) {
    ASSERT_FALSE(seed.empty());
    EXPECT_EQ(0, Replay(seed));
    for (std::size_t cut = 0; cut < seed.size(); cut += 61) EXPECT_EQ(0, Replay(seed.substr(0, cut)));
    std::uint32_t x = 4242;
    for (int i = 0; i < 150; ++i) {
      std::string copy = seed;
      x = x * 1103515245u + 12345u;
      copy[x % copy.size()] ^= static_cast<char>(1u << (x >> 28 & 7));
      EXPECT_EQ(0, Replay(copy));
    }
  }
  Zypevent::SetTextSink(prev, prevUser);
}

}  // namespace
