#include "charts/tools/dtoolkinds.h"

#include <cwchar>

#include "charts/model/graphcontainers.h"
#include "charts/tools/graphdtoolbars.h"
#include "charts/tools/graphdtoolfibs.h"
#include "charts/tools/graphdtoollines.h"
#include "charts/tools/graphdtoolshapes.h"
#include "charts/tools/graphdtooltext.h"

namespace {

template <typename Tool>
GraphPaneDTool* MakeDTool(const wchar_t* containerTag, const wchar_t* itemTag) {
  return new Tool(containerTag, itemTag);
}

constexpr DToolKind kDToolKinds[] = {
    {1, L"$DToolLine", nullptr, L"TLine", L"Trend Line", "trend-line", &MakeDTool<GraphDToolLine>},
    {4, L"$Fibonacci", nullptr, L"Fibonacci", L"Vertical Fibonacci Retracement", "fib-retracement",
     &MakeDTool<GraphDToolFibiVert>},
    {8, L"$FibiHorz", nullptr, L"FibiHorz", L"Horizontal Fibonacci Time-Line", "fib-timeline",
     &MakeDTool<GraphDToolFibiHorz>},
    {16, L"$FibiFans", nullptr, L"FibiFans", L"Fibonacci Fan", "fib-fan", &MakeDTool<GraphDToolFibiFans>},
    {32, L"$TrendSRBar", nullptr, L"SRBar", L"Support-Resistance Bar", "sr-bar", &MakeDTool<GraphDToolSRBar>},
    {64, L"$TrendPBar", nullptr, L"PBar", L"Period-Bar", "period-bar", &MakeDTool<GraphDToolPBar>},
    {128, L"$DToolCircle", L"$TrendCircle", L"Circle", L"Circle Shape", "circle", &MakeDTool<GraphDToolCircle>},
    {256, L"$DToolEllipse", L"$TrendEllipse", L"Ellipse", L"Ellipse Shape", "ellipse", &MakeDTool<GraphDToolEllipse>},
    {512, L"$DToolBlock", L"$TrendBlock", L"Block", L"Block Shape", "block", &MakeDTool<GraphDToolBlock>},
    {1024, L"$DToolTag", nullptr, L"Tag", L"Tag Drawing Tool", "tag", &MakeDTool<GraphDToolTag>},
    {2048, L"$DToolNotes", nullptr, L"Notes", L"Notes Drawing Tool", "notes", &MakeDTool<GraphDToolNotes>},
    {0x4000, L"$DToolChannel", nullptr, L"Channel", L"Channel Lines", "channel", &MakeDTool<GraphDToolChannel>},
    {2, L"$DToolWedge", nullptr, L"Wedge", L"Wedge Lines", "wedge", &MakeDTool<GraphDToolWedge>},
    {4096, L"$DToolFlag", nullptr, L"Flag", L"Flag Lines", "flag", &MakeDTool<GraphDToolFlag>},
};

// The container knows every kind as soon as the library is loaded: the attributes in table order,
// then the older ones.
const bool g_dtoolKindsRegistered = [] {
  auto& kinds = GraphFormDTools::KindRegistry();
  for (const DToolKind& k : kDToolKinds) kinds.Register(k.attribute, k.make);
  for (const DToolKind& k : kDToolKinds)
    if (k.olderAttribute) kinds.Register(k.olderAttribute, k.make);
  return true;
}();

}  // namespace

std::span<const DToolKind> DToolKinds() { return kDToolKinds; }

const DToolKind* FindDToolKind(std::uint32_t bit) {
  for (const DToolKind& k : kDToolKinds)
    if (k.bit == bit) return &k;
  return nullptr;
}

const DToolKind* FindDToolAttribute(const wchar_t* attribute) {
  if (!attribute) return nullptr;
  for (const DToolKind& k : kDToolKinds)
    if (std::wcscmp(k.attribute, attribute) == 0 || (k.olderAttribute && std::wcscmp(k.olderAttribute, attribute) == 0))
      return &k;
  return nullptr;
}
