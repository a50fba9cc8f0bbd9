/*
 * Holds the table of curve-fit kinds and hands it to the curve container's registry while the
 * program's statics are initialised. The lookups search the same table by bit or by command, so a
 * row added here reaches both them and the container.
 */
#include "charts/tools/dcurvekinds.h"

#include "charts/model/graphcontainers.h"
#include "charts/tools/graphdcurvefits.h"
#include "charts/tools/graphdcurvelppl.h"
#include "charts/tools/kindrows.h"

namespace {

// Each instance is a plain function with the signature the table's make field needs; it returns a
// newly allocated curve.
template <typename Curve>
GraphPaneDCurve* MakeDCurve(const wchar_t* containerTag, const wchar_t* itemTag) {
  return new Curve(containerTag, itemTag);
}

// Bits are distinct powers of two so that kinds can be combined in a mask. Commands don't follow
// row order (33260 comes before 33259), so rows are found by value, not by offset.
constexpr DCurveKind kDCurveKinds[] = {
    {2, L"$DCurveLinear", L"$TrendLine", L"DCurveLinear", L"Linear Regression Curve", "fit-linear",
     &MakeDCurve<GraphDCurveLinear>, 33257, L"Fit a straight line", L"Linear"},
    {4, L"$DCurvePolyn", nullptr, L"DCurvePolyn", L"Polynomial Regression Curve", "fit-polynomial",
     &MakeDCurve<GraphDCurvePolyn>, 33258, L"Fit a polynomial", L"Polynomial"},
    {8, L"$DCurveExponential", nullptr, L"DCurveExponential", L"Exponential Regression Curve", "fit-exponential",
     &MakeDCurve<GraphDCurveExponential>, 33260, L"Fit an exponential curve", L"Exponential"},
    {16, L"$DCurveLPPL", nullptr, L"DCurveLPPL", L"LPPL Spec-Bubble Reg", "fit-lppl-bubble",
     &MakeDCurve<GraphDCurveBubble>, 33259, L"Fit a speculative bubble", L"LPPLBubble"},
    {32, L"$DCurveANTIBUBBLE", nullptr, L"DCurveANTIBUBBLE", L"LPPL Anti-Bubble Reg", "fit-lppl-antibubble",
     &MakeDCurve<GraphDCurveAntiBubble>, 33261, L"Fit an anti-bubble", L"LPPLAntiBubble"},
};

// The container knows every kind as soon as the library is loaded.
const bool g_dcurveKindsRegistered = [] {
  // The table is constexpr and therefore ready before this runs, whatever order the files are
  // initialised in.
  kindrows::Register(GraphFormDCurves::KindRegistry(), std::span<const DCurveKind>(kDCurveKinds));
  return true;
}();

}  // namespace

std::span<const DCurveKind> DCurveKinds() { return kDCurveKinds; }

const DCurveKind* FindDCurveKind(std::uint32_t bit) { return kindrows::FindBy(DCurveKinds(), &DCurveKind::bit, bit); }

const DCurveKind* FindDCurveCommand(std::uint32_t command) {
  return kindrows::FindBy(DCurveKinds(), &DCurveKind::command, command);
}
