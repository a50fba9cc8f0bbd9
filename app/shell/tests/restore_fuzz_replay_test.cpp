// The restore fuzz target's own checks over its seeds and over cut and flipped copies of them, in
// every build (the fuzzer itself needs clang).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/shell/fuzz/restore_seeds.h"
#include "app/shell/tavrinapp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int Replay(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(RestoreFuzzReplay, SeedsAndDamagedCopies) {
  CTavrinApp::ResetForTests();
  const auto seeds = restorefuzz::Seeds();
  ASSERT_EQ(3u, seeds.size());
  for (const std::string& seed : seeds) {
    EXPECT_EQ(0, Replay(seed));
    for (std::size_t cut = 0; cut < seed.size(); cut += 97) EXPECT_EQ(0, Replay(seed.substr(0, cut)));
    std::uint32_t x = 12345;
    for (int i = 0; i < 200; ++i) {
      std::string copy = seed;
      x = x * 1103515245u + 12345u;
      copy[x % copy.size()] ^= static_cast<char>(1u << (x >> 28 & 7));
      EXPECT_EQ(0, Replay(copy));
    }
  }
  EXPECT_EQ(0u, CTavrinApp::m_workspace.attachments.size());
  EXPECT_EQ(nullptr, CTavrinApp::m_workspace.store);
}

}  // namespace
