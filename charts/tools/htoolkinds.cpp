/*
 * Holds the two constant tables behind the harmonic tools, one row per direction and one per kind,
 * and the lookups over them. A static initialiser hands the direction rows, each with its maker
 * function, to the container's registry at load time. The lookups return pointers into the tables,
 * which live as long as the program, so callers must not free them.
 */
#include "charts/tools/htoolkinds.h"

#include "charts/model/graphcontainers.h"
#include "charts/tools/graphhtools.h"
#include "charts/tools/kindrows.h"

namespace {

// Gives both constructors one plain function type that a table row can store. The kind stays at
// its default, HToolNone, until StartKind sets it.
template <typename Tool>
GraphPaneHTool* MakeHTool(const wchar_t* containerTag, const wchar_t* itemTag) {
  return new Tool(containerTag, itemTag);
}

constexpr const wchar_t* kKindPrompt = L"Place a harmonic pattern with the mouse\nHarmonic Tool";

constexpr HToolSide kHToolSides[] = {
    {1, true, L"$HToolBullxabcd", L"$HToolGartley", L"Bullxabcd", &MakeHTool<GraphHToolBullish>, 40452, L"Bullish",
     L"Place a bullish harmonic pattern", "harmonic-bullish", kKindPrompt},
    {11, false, L"$HToolBearish", nullptr, L"Bearish", &MakeHTool<GraphHToolBearish>, 40453, L"Bearish",
     L"Place a bearish harmonic pattern", "harmonic-bearish", kKindPrompt},
};

// Kinds skip 10 but commands run on without a gap, so no single offset links them: 9 goes with
// 40440, 11 with 40441.
constexpr HToolKind kHToolKinds[] = {
    {1, L"Bullish Gartley Tool", 40432, L"BullGartley"},
    {2, L"Bullish Butterfly Tool", 40433, L"BullButterfly"},
    {3, L"Bullish Bat Tool", 40434, L"BullBat"},
    {4, L"Bullish Crab Tool", 40435, L"BullCrab"},
    {5, L"Bullish Shark Tool", 40436, L"BullShark"},
    {6, L"Bullish Cypher Tool", 40437, L"BullCypher"},
    {7, L"Bullish AB=CD Tool", 40438, L"BullABCD"},
    {8, L"Bullish 5-0 Tool", 40439, L"Bull50"},
    {9, L"Bullish HaS Tool", 40440, L"BullHaS"},
    {11, L"Bearish Gartley Tool", 40441, L"BearGartley"},
    {12, L"Bearish Butterfly Tool", 40442, L"BearButterfly"},
    {13, L"Bearish Bat Tool", 40443, L"BearBat"},
    {14, L"Bearish Crab Tool", 40444, L"BearCrab"},
    {15, L"Bearish Shark Tool", 40445, L"BearShark"},
    {16, L"Bearish Cypher Tool", 40446, L"BearCypher"},
    {17, L"Bearish AB=CD Tool", 40447, L"BearABCD"},
    {18, L"Bearish 5-0 Tool", 40448, L"Bear50"},
    {19, L"Bearish HaS Tool", 40449, L"BearHaS"},
};

// The container knows both sides as soon as the library is loaded.
const bool g_htoolKindsRegistered = [] {
  kindrows::Register(GraphFormHTools::KindRegistry(), std::span<const HToolSide>(kHToolSides));
  return true;
}();

}  // namespace

std::span<const HToolSide> HToolSides() { return kHToolSides; }

std::span<const HToolKind> HToolKinds() { return kHToolKinds; }

// A side covers first to first + 8: kind 14 lies in 11..19 and gives the bearish row, while 0, 10
// and 20 give null.
const HToolSide* FindHToolSide(std::uint32_t kind) {
  for (const HToolSide& s : kHToolSides)
    if (kind >= s.first && kind <= s.first + 8) return &s;
  return nullptr;
}

const HToolKind* FindHToolKind(std::uint32_t kind) { return kindrows::FindBy(HToolKinds(), &HToolKind::kind, kind); }

const HToolKind* FindHToolCommand(std::uint32_t command) {
  return kindrows::FindBy(HToolKinds(), &HToolKind::command, command);
}
