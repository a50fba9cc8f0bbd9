/*
 * Holds the constant table of drawing-tool kinds and answers lookups on it by bit, command or
 * stored attribute. During static initialisation the table is also pushed into the container's
 * registry, so no explicit set-up call is made here. The lookups hand out pointers and references
 * into the table, which lives as long as the program, so callers may keep them and must not free
 * them.
 */
#include "charts/tools/dtoolkinds.h"

#include <cwchar>
#include <stdexcept>

#include "charts/model/graphcontainers.h"
#include "charts/tools/graphdtoolbars.h"
#include "charts/tools/graphdtoolfibs.h"
#include "charts/tools/graphdtoollines.h"
#include "charts/tools/graphdtoolshapes.h"
#include "charts/tools/graphdtooltext.h"
#include "charts/tools/kindrows.h"

namespace {

// Wraps new in a plain function, since a constructor has no address to store in the table's make
// column. The signature is the same whatever Tool is.
template <typename Tool>
GraphPaneDTool* MakeDTool(const wchar_t* containerTag, const wchar_t* itemTag) {
  return new Tool(containerTag, itemTag);
}

using M = DToolMenu;

// Rows are filled by position, so values must follow the order of DToolKind's fields. Row order is
// the search and registration order; place is independent of it: the circle row precedes the
// ellipse row but has place 4 against 2. Bits and commands must stay distinct, or a search by them
// could not tell two rows apart.
constexpr DToolKind kDToolKinds[] = {
    {1, L"$DToolLine", nullptr, L"TLine", L"Trend Line", "trend-line", &MakeDTool<GraphDToolLine>,
     33201, L"Draw a trend line", nullptr, M::None, true, false, 1, L"Trend", L"$TrendLine", false},
    {4, L"$Fibonacci", nullptr, L"Fibonacci", L"Vertical Fibonacci Retracement", "fib-retracement",
     &MakeDTool<GraphDToolFibiVert>,
     33223, L"Draw a Fibonacci retracement", nullptr, M::Fibonacci, false, false, 8, L"VFibonacci", nullptr, false},
    {8, L"$FibiHorz", nullptr, L"FibiHorz", L"Horizontal Fibonacci Time-Line", "fib-timeline",
     &MakeDTool<GraphDToolFibiHorz>,
     33221, L"Draw Fibonacci time lines", nullptr, M::Fibonacci, false, true, 9, L"HFibonacci", nullptr, false},
    {16, L"$FibiFans", nullptr, L"FibiFans", L"Fibonacci Fan", "fib-fan", &MakeDTool<GraphDToolFibiFans>,
     33222, L"Draw a Fibonacci fan", nullptr, M::Fibonacci, false, false, 10, L"FibonacciFan", nullptr, false},
    {32, L"$TrendSRBar", nullptr, L"SRBar", L"Support-Resistance Bar", "sr-bar", &MakeDTool<GraphDToolSRBar>,
     33111, L"Place a support or resistance bar", nullptr, M::Bars, false, true, 11, L"SRBar", nullptr, false},
    {64, L"$TrendPBar", nullptr, L"PBar", L"Period-Bar", "period-bar", &MakeDTool<GraphDToolPBar>,
     33145, L"Place a period bar", nullptr, M::Bars, false, true, 12, L"PBar", nullptr, false},
    {128, L"$DToolCircle", L"$TrendCircle", L"Circle", L"Circle Shape", "circle", &MakeDTool<GraphDToolCircle>,
     33150, L"Draw a circle", L"Circle", M::None, true, true, 4, L"Circle", L"$TrendShape", false},
    {256, L"$DToolEllipse", L"$TrendEllipse", L"Ellipse", L"Ellipse Shape", "ellipse", &MakeDTool<GraphDToolEllipse>,
     33151, L"Draw an ellipse", L"Ellipse", M::None, true, true, 2, L"Ellipse", nullptr, false},
    {512, L"$DToolBlock", L"$TrendBlock", L"Block", L"Block Shape", "block", &MakeDTool<GraphDToolBlock>,
     33152, L"Draw a block", L"Block", M::None, true, true, 3, L"Block", nullptr, false},
    {1024, L"$DToolTag", nullptr, L"Tag", L"Tag Drawing Tool", "tag", &MakeDTool<GraphDToolTag>,
     33228, L"Place a tag", L"Tag", M::Words, true, true, 13, L"Tag", nullptr, false},
    {2048, L"$DToolNotes", nullptr, L"Notes", L"Notes Drawing Tool", "notes", &MakeDTool<GraphDToolNotes>,
     33229, L"Place a note", L"Notes", M::Words, true, true, 14, L"Notes", nullptr, false},
    {0x4000, L"$DToolChannel", nullptr, L"Channel", L"Channel Lines", "channel", &MakeDTool<GraphDToolChannel>,
     33204, L"Draw channel lines", nullptr, M::Lines, false, false, 7, L"Channel", nullptr, false},
    {2, L"$DToolWedge", nullptr, L"Wedge", L"Wedge Lines", "wedge", &MakeDTool<GraphDToolWedge>,
     33202, L"Draw wedge lines", nullptr, M::Lines, false, false, 5, L"Wedge", nullptr, false},
    {4096, L"$DToolFlag", nullptr, L"Flag", L"Flag Lines", "flag", &MakeDTool<GraphDToolFlag>,
     33203, L"Draw flag lines", nullptr, M::Lines, false, false, 6, L"Flag", nullptr, true},
};

// The container knows every kind as soon as the library is loaded: the attributes in table order,
// then the older ones (the tool renames them), and the still older ones it renames itself.
const bool g_dtoolKindsRegistered = [] {
  auto& kinds = GraphFormDTools::KindRegistry();
  kindrows::Register(kinds, std::span<const DToolKind>(kDToolKinds));
  // Rows without an older attribute are skipped. For the circle, both L"$DToolCircle" and
  // L"$TrendCircle" end up with the same maker.
  for (const DToolKind& k : kDToolKinds)
    if (k.olderAttribute) kinds.Register(k.olderAttribute, k.make);
  return true;
}();

}  // namespace

std::span<const DToolKind> DToolKinds() { return kDToolKinds; }

const DToolKind* FindDToolKind(std::uint32_t bit) { return kindrows::FindBy(DToolKinds(), &DToolKind::bit, bit); }

const DToolKind* FindDToolCommand(std::uint32_t command) {
  return kindrows::FindBy(DToolKinds(), &DToolKind::command, command);
}

// Compares exactly, case included, and takes the first row where either name matches.
// L"$TrendBlock" finds the block row through its older name, while L"$TrendLine" finds none,
// because renamedOnLoad is not searched.
const DToolKind* FindDToolAttribute(const wchar_t* attribute) {
  if (!attribute) return nullptr;
  for (const DToolKind& k : kDToolKinds)
    if (std::wcscmp(k.attribute, attribute) == 0 || (k.olderAttribute && std::wcscmp(k.olderAttribute, attribute) == 0))
      return &k;
  return nullptr;
}

// Returns a reference, so it has no null to answer with and throws when no row is flagged. The
// first flagged row wins; here that is the flag tool, bit 4096.
const DToolKind& PaneNewDTool() {
  for (const DToolKind& k : kDToolKinds)
    if (k.paneNew) return k;
  throw std::logic_error("no drawing tool is the panes' New entry");
}
