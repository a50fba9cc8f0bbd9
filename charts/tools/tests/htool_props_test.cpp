// The harmonic tools' stored properties: the bytes a chart holding a bullish and a bearish tool
// is saved as (new tools, and the same tools read back and saved again), pinned.
#include <unistd.h>

#include <string>

#include "charts/tools/tests/htool_fixture.h"
#include "charts/tools/tests/stored_bytes.h"

namespace {

namespace fs = std::filesystem;

// The saved file of the two tools, as every earlier version of the tools stores it.
constexpr std::size_t kStoredSize = 9656;
constexpr std::uint64_t kStoredFnv = 0x4eabcc3250332310ull;

constexpr int kBars[5] = {210, 220, 230, 240, 250};

class HToolProps : public HToolTest {
 protected:
  void SetUp() override {
    HToolTest::SetUp();
    dir = fs::temp_directory_path() / ("htool_props_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
    HToolTest::TearDown();
  }
  fs::path dir;
};

}  // namespace

TEST_F(HToolProps, BothDirectionsAreStoredAsBefore) {
  Attach();
  const double prices[5] = {100, 200, 141, 180, 120};
  PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 1, kBars, prices);
  PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 11, kBars, prices);
  const std::string placed = stored::Saved(dir, "placed", pane->chart);
  ASSERT_FALSE(placed.empty());
  // each item read by a tool of its direction: a tool that loads declares nothing new
  QevmsgField box = HBox();
  {
    auto* bull = new GraphHToolBullish(L"HTools", L"Bullxabcd[0000]");
    bull->CreateGridProps(&pane->ctrl, box);
    bull->Release();
    auto* bear = new GraphHToolBearish(L"HTools", L"Bearish[0000]");
    bear->CreateGridProps(&pane->ctrl, box);
    bear->Release();
  }
  const std::string again = stored::Saved(dir, "again", pane->chart);
  EXPECT_TRUE(placed == again) << "the tools read back changed their items, from byte " << stored::FirstDiff(placed, again);
  stored::ExpectResavedAlike(dir, "placed", placed);
  if (const char* out = std::getenv("VANTELO_HTOOL_STORE_DUMP")) std::ofstream(out, std::ios::binary) << placed;
  EXPECT_EQ(kStoredSize, placed.size());
  EXPECT_EQ(kStoredFnv, stored::Fnv(placed)) << std::hex << stored::Fnv(placed);
}
