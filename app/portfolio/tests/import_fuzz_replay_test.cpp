// The import fuzz target's own checks over a real dataset file and cut and flipped copies of it, in
// every build (the fuzzer itself needs clang).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "app/portfolio/tests/fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace foliopanetest {
namespace {

class ImportFuzzReplay : public PaneTest {};

int Replay(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST_F(ImportFuzzReplay, SeedAndDamagedCopiesAreRefusedOrImportedWhole) {
  CWSFolioView& p = Pane();
  QevmsgField f = Root(p).r_Desc().PushBack(L"Shares");
  f.r_Attr().DeclareItem(L"$Folder");
  Contract(Tx(Account(p, L"Acc1")), L'F', L"XYZ", L'B', Ole(2024, 3, 15), 1);
  f.r_Desc().PushBack(Root(p).SelectItem(L"Acc1").Clone());
  p.ExportFile(f.GetZypos(), P("seed.Kelm#Dataset"));
  std::ifstream in(tmp / "seed.Kelm#Dataset", std::ios::binary);
  const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(seed.size(), 16u);
  EXPECT_EQ(0, Replay(seed));
  EXPECT_EQ(0, Replay(""));
  for (std::size_t cut = 1; cut < seed.size(); cut += seed.size() / 23 + 1) EXPECT_EQ(0, Replay(seed.substr(0, cut)));
  for (std::size_t at = 0; at < seed.size(); at += seed.size() / 31 + 1) {
    std::string flipped = seed;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
    EXPECT_EQ(0, Replay(flipped));
  }
}

}  // namespace
}  // namespace foliopanetest
