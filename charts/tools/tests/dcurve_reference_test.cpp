// The fits against independent references, written by reference/dcurve_reference.py with numpy
// and scipy: least-squares polynomials of degree 1 to 9 and the exponential, and the best LPPL fit
// of a seeded bubble found from the same grid of starts.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "charts/tools/tests/dcurve_fixture.h"

#ifndef VANTELO_SOURCE_DIR
// Compares the curve fits with results computed elsewhere and kept as CSV files under the source
// directory. The first test runs through the chart: it makes bars of the reference points, fits
// curves over them and compares Calculate at each date. The second fills a SolveLPPL directly,
// without a chart, and compares its error and parameters with the best known fit.
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

// A file that does not open gives no rows, so callers check the row count before they index. A
// cell that is not a number makes stod throw.
std::vector<std::vector<double>> ReadCsv(const char* name) {
  std::ifstream in(std::string(VANTELO_SOURCE_DIR) + "/charts/tools/tests/reference/" + name);
  std::vector<std::vector<double>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

TEST_F(CurveTest, PolynomialsAndExponentialMatchTheReference) {
  const auto rows = ReadCsv("polyfit.csv");
  ASSERT_EQ(300u, rows.size());
  std::vector<Bar> bars;
  for (const auto& r : rows) bars.push_back({r[0], r[1]});
  Build(bars);
  const double first = bars.front().date, last = bars.back().date;
  // Relative above 1 and absolute below it: an expected 200 allows 2e-7, an expected 0.01 allows
  // 1e-9.
  auto close = [](double expected, double got) { return std::fabs(expected - got) <= 1e-9 * std::max(1.0, std::fabs(expected)); };
  auto* line = Fitted<GraphDCurveLinear>(L"DCurveLinear0", first, last, 0);
  auto* e = Fitted<GraphDCurveExponential>(L"DCurveExponential0", first, last, 0);
  auto* p = Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", first, last, 0);
  for (const auto& r : rows) {
    ASSERT_TRUE(close(r[2], line->Calculate(5, r[0]))) << r[0] << ": " << r[2] << " vs " << line->Calculate(5, r[0]);
    ASSERT_TRUE(close(r[11], e->Calculate(5, r[0]))) << r[0] << ": " << r[11] << " vs " << e->Calculate(5, r[0]);
  }
  for (std::uint32_t d = 2; d <= 9; ++d) {
    QevmsgField deg(L"PolynDegree", QevmsgData(d));
    p->UpdateGridProps(deg, 0);
    ASSERT_EQ(0, p->IsIndeterminate(5)) << d;
    for (const auto& r : rows) {
      // Degree 2 is in column 3 and degree 9 in column 10; the exponential follows in column 11.
      const double expected = r[1 + d];
      ASSERT_TRUE(close(expected, p->Calculate(5, r[0]))) << "degree " << d << " at " << r[0] << ": " << expected
                                                          << " vs " << p->Calculate(5, r[0]);
    }
  }
}

TEST(DCurveReference, LPPLIsAsGoodAsTheBestReferenceFit) {
  const auto rows = ReadCsv("lppl.csv");
  const auto best = ReadCsv("lppl_best.csv");
  ASSERT_EQ(250u, rows.size());
  ASSERT_EQ(1u, best.size());
  const double rss = best[0][0], tc = best[0][1], z = best[0][2], w = best[0][3];
  SolveLPPL s(5, SolveLPPL::kBubble);
  for (const auto& r : rows) {
    s.dates.push_back(r[0]);
    s.logs.push_back(r[1]);
  }
  s.RecalcDSetPUnits(5, best[0][4], best[0][5], best[0][6]);
  ASSERT_EQ(0, s.indeterminate);
  const double ours = s.CalculateRMSerr(s.A, s.B, s.C, s.D, s.tc, s.z, s.w, s.phase);
  // One-sided, so a smaller error than the reference's passes; the parameters must still lie near
  // its own.
  EXPECT_LE(ours, rss * (1 + 1e-6)) << "tc " << s.tc << " z " << s.z << " w " << s.w;
  EXPECT_NEAR(tc, s.tc, 0.5);
  EXPECT_NEAR(z, s.z, 0.02);
  EXPECT_NEAR(w, s.w, 0.1);
}

}  // namespace
