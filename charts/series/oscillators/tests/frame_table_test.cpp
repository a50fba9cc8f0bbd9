// MACD and PPO through the frame against a table computed separately from the written rules
// (data/macd_ppo_table.py, output committed): 600 bars with gaps, a close of 0, a flat stretch
// and jumps. Values to 1e-9, crossing states and ages exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/tests/frame_fixture.h"

using namespace oscfix;

namespace {

// Loads the expected values as text, one row of cells per bar, and replays the same dates and
// closes through a MACD and then a PPO series. Cells 0 and 1 hold date and close; six cells per
// indicator follow, from 2 for MACD and from 8 for PPO. A file that cannot be opened gives no
// rows, which the row count check catches.
std::vector<std::vector<std::string>> ReadTable() {
  std::ifstream in(std::string(VANTELO_SOURCE_DIR) + "/charts/series/oscillators/tests/data/macd_ppo_table.csv");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) cells.push_back(cell);
    while (cells.size() < 14) cells.emplace_back();
    // Padded because getline yields no cell after a trailing comma, while PPO reads up to index
    // 13.
    rows.push_back(cells);
  }
  return rows;
}

// An empty cell stands for a missing value, in the closes fed in as well as in the results.
double Num(const std::string& s) { return s.empty() ? M : std::stod(s); }

void ExpectNear(double want, double got, const char* what, std::size_t i) {
  if (want == M) {
    EXPECT_EQ(M, got) << what << " bar " << i;
  } else {
    // Absolute up to 1, relative above: a wanted 250 allows 2.5e-7.
    EXPECT_NEAR(want, got, 1e-9 * std::max(1.0, std::fabs(want))) << what << " bar " << i;
  }
}

}  // namespace

TEST(OscFrameTable, MacdAndPpoEqualTheIndependentTable) {
  const auto table = ReadTable();
  ASSERT_EQ(600u, table.size());
  for (const OscRow* row : {&OscRow_MACD(), &OscRow_PPO()}) {
    const bool ppo = row == &OscRow_PPO();
    SCOPED_TRACE(ppo ? "PPO" : "MACD");
    Rig g(*row);
    for (const auto& r : table) g.Bar(Num(r[0]), L'D', Num(r[1]));
    g.Recalc();
    const std::size_t o = ppo ? 8 : 2;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const auto& r = table[i];
      const OscItem& it = *g.At(i);
      ExpectNear(Num(r[o]), it.v[kMacdEmaLow], "EMA low", i);
      ExpectNear(Num(r[o + 1]), it.v[kMacdEmaHigh], "EMA high", i);
      ExpectNear(Num(r[o + 2]), it.v[kMacdLine], "line", i);
      ExpectNear(Num(r[o + 3]), it.v[kMacdSignal], "signal", i);
      // A missing line must stay missing; subtracting from the marker would give an
      // ordinary-looking number.
      const double diff = Num(r[o + 2]) == M ? M : Num(r[o + 2]) - Num(r[o + 3]);
      ExpectNear(diff, g.core->ValueOf(it, 2), "difference", i);
      EXPECT_EQ(std::stoi(r[o + 4]), it.BoS) << i;
      EXPECT_EQ(std::stoi(r[o + 5]), it.BoSage) << i;
    }
  }
}
