#include "charts/tools/dcurvekinds.h"

#include <cwchar>

#include "charts/model/graphcontainers.h"
#include "charts/tools/graphdcurvefits.h"
#include "charts/tools/graphdcurvelppl.h"

namespace {

template <typename Curve>
GraphPaneDCurve* MakeDCurve(const wchar_t* containerTag, const wchar_t* itemTag) {
  return new Curve(containerTag, itemTag);
}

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

// The container knows every kind as soon as the library is loaded: the attributes in table order,
// then the older ones it renames.
const bool g_dcurveKindsRegistered = [] {
  auto& kinds = GraphFormDCurves::KindRegistry();
  for (const DCurveKind& k : kDCurveKinds) kinds.Register(k.attribute, k.make);
  for (const DCurveKind& k : kDCurveKinds)
    if (k.renamedOnLoad) kinds.RenameOnLoad(k.renamedOnLoad, k.attribute);
  return true;
}();

}  // namespace

std::span<const DCurveKind> DCurveKinds() { return kDCurveKinds; }

const DCurveKind* FindDCurveKind(std::uint32_t bit) {
  for (const DCurveKind& k : kDCurveKinds)
    if (k.bit == bit) return &k;
  return nullptr;
}

const DCurveKind* FindDCurveCommand(std::uint32_t command) {
  for (const DCurveKind& k : kDCurveKinds)
    if (k.command == command) return &k;
  return nullptr;
}

const DCurveKind* FindDCurveAttribute(const wchar_t* attribute) {
  if (!attribute) return nullptr;
  for (const DCurveKind& k : kDCurveKinds)
    if (std::wcscmp(k.attribute, attribute) == 0 || (k.renamedOnLoad && std::wcscmp(k.renamedOnLoad, attribute) == 0))
      return &k;
  return nullptr;
}
