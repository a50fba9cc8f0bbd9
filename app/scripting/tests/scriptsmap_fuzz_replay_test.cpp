// The scripts-map fuzz target's own checks over a real map file and cut and flipped copies of it,
// in every build (the fuzzer itself needs clang).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/scripting/tests/scriptsfixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace scripttest;

void Quiet(int, const wchar_t*, void*) {}

int Replay(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A map whose entries name the target's own folder, a relative one, a parent escape and a file.
std::string SeedMap() {
  TempDir dir;
  ScriptedAsker asker;
  {
    CWSEAdvisorView pane(asker, CTavrinApp::m_workspace);
    pane.NewMgr(W(dir / "Seed.Kelmpsm"));
    QevmsgField root(*pane.Store());
    const wchar_t* targets[] = {L"inside", L"../outside", L"/nonexistent/dir", L"inside/a.pya"};
    int n = 0;
    for (const wchar_t* t : targets) {
      QevmsgField e = root.r_Desc().PushBack(plat::wformat(L"Map%i", n++).c_str(), QevmsgData(std::wstring(t)));
      e.r_Attr().DeclareItem(L"$EAMap", QevmsgData(std::int32_t{0}));
      e.r_Attr().DeclareItem(L"$Folder", QevmsgData(std::int32_t{0}));
      e.r_Attr().DeclareItem(L"MappeDirectory", QevmsgData(std::wstring(t)));
    }
    pane.Store()->Save();
  }
  return ReadFile(dir / "Seed.Kelmpsm");
}

TEST(ScriptsMapFuzzReplay, SeedAndDamagedCopiesTouchNothingOutside) {
  void* prevUser = nullptr;
  ZypeventTextSink prev = Zypevent::SetTextSink(&Quiet, nullptr, &prevUser);
  const std::string seed = SeedMap();
  ASSERT_FALSE(seed.empty());
  // the fuzz run's corpus starts from this map (app/scripting/fuzz/run_fuzz.sh)
  if (const char* out = std::getenv("SCRIPTSMAP_SEED_OUT")) std::ofstream(out, std::ios::binary) << seed;
  EXPECT_EQ(0, Replay(seed));
  for (std::size_t cut = 0; cut < seed.size(); cut += 97) EXPECT_EQ(0, Replay(seed.substr(0, cut)));
  std::uint32_t x = 7979;
  for (int i = 0; i < 120; ++i) {
    std::string copy = seed;
    x = x * 1103515245u + 12345u;
    copy[x % copy.size()] ^= static_cast<char>(1u << (x >> 28 & 7));
    EXPECT_EQ(0, Replay(copy));
  }
  Zypevent::SetTextSink(prev, prevUser);
}

}  // namespace
