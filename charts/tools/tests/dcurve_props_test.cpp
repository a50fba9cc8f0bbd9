// The curve fits' stored properties: the bytes a chart holding one fit of each kind is saved as
// (new fits, and the same fits read back and saved again), pinned.
#include <unistd.h>

#include <cmath>
#include <string>

#include "charts/tools/graphdcurvelppl.h"
#include "charts/tools/tests/dcurve_fixture.h"
#include "charts/tools/tests/stored_bytes.h"

namespace {

namespace fs = std::filesystem;

// The saved file of the fits, as every earlier version of the fits stores it.
constexpr std::size_t kStoredSize = 11576;
constexpr std::uint64_t kStoredFnv = 0x44ddd391673ab6efull;

class DCurveProps : public CurveTest {
 protected:
  void SetUp() override {
    CurveTest::SetUp();
    dir = fs::temp_directory_path() / ("dcurve_props_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
    CurveTest::TearDown();
  }
  QevmsgField Box() { return pane->chart.DeclareItem(L"DCurves[DCurves]", QevmsgData(L"DCurves")); }
  // One fit of each kind over the same bars.
  void FitEveryKind() {
    const double a = BarDate(5), b = BarDate(60);
    Fitted<GraphDCurveLinear>(L"DCurveLinear0", a, b, 5);
    Fitted<GraphDCurveExponential>(L"DCurveExponential0", a, b, 5);
    Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", a, b, 5);
    Fitted<GraphDCurveBubble>(L"DCurveLPPL0", a, b, 5);
    Fitted<GraphDCurveAntiBubble>(L"DCurveAntiBubble0", a, b, 5);
  }
  fs::path dir;
};

std::vector<Bar> Rising(int n) {
  return WeekdayBars(n, 44200, [](int i, double) { return 30 + 0.2 * i + 2 * std::sin(i * 0.4); });
}

}  // namespace

TEST_F(DCurveProps, EveryKindIsStoredAsBefore) {
  Build(Rising(80));
  FitEveryKind();
  const std::string placed = stored::Saved(dir, "placed", pane->chart);
  ASSERT_FALSE(placed.empty());
  // each item read by a fit of its kind: a fit that loads declares nothing new
  QevmsgField box = Box();
  for (GraphDCurve* c : std::initializer_list<GraphDCurve*>{
           new GraphDCurveLinear(L"DCurves", L"DCurveLinear0"), new GraphDCurveExponential(L"DCurves", L"DCurveExponential0"),
           new GraphDCurvePolyn(L"DCurves", L"DCurvePolyn0"), new GraphDCurveBubble(L"DCurves", L"DCurveLPPL0"),
           new GraphDCurveAntiBubble(L"DCurves", L"DCurveAntiBubble0")}) {
    c->CreateGridProps(&pane->ctrl, box);
    c->Release();
  }
  const std::string again = stored::Saved(dir, "again", pane->chart);
  EXPECT_TRUE(placed == again) << "the fits read back changed their items, from byte " << stored::FirstDiff(placed, again);
  stored::ExpectResavedAlike(dir, "placed", placed);
  if (const char* out = std::getenv("VANTELO_DCURVE_STORE_DUMP")) std::ofstream(out, std::ios::binary) << placed;
  EXPECT_EQ(kStoredSize, placed.size());
  EXPECT_EQ(kStoredFnv, stored::Fnv(placed)) << std::hex << stored::Fnv(placed);
}
