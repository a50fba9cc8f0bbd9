/*
 * Turns a pattern kind and a percentage tolerance into price windows for the points B, C and D.
 * The constructor loads the kind's ratios into the object's table. From then on each placed point
 * fixes the window of the next: A gives B's, B gives C's and C gives D's, so points are set in the
 * order X, A, B, C, D. The setters leave the fit state alone; the scan that calls them compares
 * bars with the windows and moves the state. A window can also be computed for a trial position
 * without changing the object.
 */
#include "charts/series/patterns/htoolalgo.h"

#include <algorithm>
#include <cstring>

namespace {

struct EntryAlgo {
  std::int32_t leg;
  double ratio;
};

// Up to seven entries a group; a zero leg ends it.
struct KindTable {
  EntryAlgo b[8], c[8], d[8];
};

// No leg code may be zero, since a zero leg ends a group.
constexpr std::int32_t XA = kLegXA, AB = kLegAB, BC = kLegBC;

// Kinds 1..9 in order. The values are exactly these decimals.
constexpr KindTable kBullish[9] = {
    // Gartley
    {{{XA, 0.618}}, {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.768}, {AB, 0.886}},
     {{BC, 1.13}, {BC, 1.27}, {BC, 1.41}, {BC, 1.618}, {XA, 0.786}}},
    // Butterfly
    {{{XA, 0.618}}, {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.768}, {AB, 0.886}}, {{XA, 1.27}}},
    // Bat
    {{{XA, 0.382}}, {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.768}, {AB, 0.886}}, {{XA, 0.886}}},
    // Crab
    {{{XA, 0.382}, {XA, 0.618}}, {{AB, 0.5}, {AB, 0.618}}, {{BC, 2.618}, {BC, 3.14}, {BC, 3.618}, {XA, 1.618}}},
    // Shark
    {{{XA, 0.382}, {XA, 0.5}, {XA, 0.618}},
     {{AB, 1.13}, {AB, 1.27}, {AB, 1.41}, {AB, 1.618}},
     {{BC, 1.618}, {BC, 2.0}, {BC, 2.24}, {XA, 0.886}}},
    // Cypher
    {{{XA, 0.382}, {XA, 0.5}, {XA, 0.618}, {XA, 0.786}}, {{AB, 1.272}, {AB, 1.414}}, {{XA, 0.786}}},
    // ABeCD
    {{{XA, 0.382}, {XA, 0.5}, {XA, 0.618}},
     {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.786}, {AB, 0.886}},
     {{AB, 1.0}}},
    // Pattern50
    {{{XA, 1.13}, {XA, 1.27}, {XA, 1.41}, {XA, 1.618}}, {{AB, 1.618}, {AB, 2.0}, {AB, 2.24}}, {{BC, 0.5}}},
    // HaS
    {{{XA, 0.382}, {XA, 0.5}, {XA, 0.618}},
     {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.786}, {AB, 0.886}},
     {{AB, 1.0}}},
};

// Kinds 11..19 in order. The bearish Butterfly holds 1.62 and 2.62 and the bearish Bat lists
// AB 0.382 twice, as the tables were given.
constexpr KindTable kBearish[9] = {
    // Gartley
    {{{XA, 0.618}}, {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.768}, {AB, 0.886}},
     {{BC, 1.13}, {BC, 1.27}, {BC, 1.41}, {BC, 1.618}, {XA, 0.786}}},
    // Butterfly
    {{{XA, 0.768}},
     {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.768}, {AB, 0.886}},
     {{XA, 1.27}, {XA, 1.41}, {XA, 1.62}, {BC, 1.62}, {BC, 2.0}, {BC, 2.24}, {BC, 2.62}}},
    // Bat
    {{{XA, 0.382}, {XA, 0.5}}, {{AB, 0.382}, {AB, 0.382}, {AB, 0.707}, {AB, 0.768}, {AB, 0.886}}, {{XA, 0.886}}},
    // Crab
    {{{XA, 0.382}, {XA, 0.618}},
     {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.786}, {AB, 0.886}},
     {{BC, 2.618}, {BC, 3.14}, {BC, 3.618}, {XA, 1.618}}},
    // Shark
    {{{XA, 0.382}, {XA, 0.5}, {XA, 0.618}},
     {{AB, 1.13}, {AB, 1.27}, {AB, 1.41}, {AB, 1.618}},
     {{BC, 1.618}, {BC, 2.0}, {BC, 2.24}, {XA, 0.886}}},
    // Cypher
    {{{XA, 0.382}, {XA, 0.5}, {XA, 0.618}, {XA, 0.786}}, {{AB, 1.272}, {AB, 1.414}}, {{XA, 0.786}}},
    // ABeCD
    {{{XA, 0.382}, {XA, 0.5}, {XA, 0.618}},
     {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.786}, {AB, 0.886}},
     {{AB, 1.0}}},
    // Pattern50
    {{{XA, 1.13}, {XA, 1.27}, {XA, 1.41}, {XA, 1.618}}, {{AB, 1.618}, {AB, 2.0}, {AB, 2.24}}, {{BC, 0.5}}},
    // HaS
    {{{XA, 0.382}, {XA, 0.5}, {XA, 0.618}},
     {{AB, 0.382}, {AB, 0.5}, {AB, 0.618}, {AB, 0.707}, {AB, 0.786}, {AB, 0.886}},
     {{AB, 1.0}}},
};

// One order serves both directions and must match the rows of both tables: kind 13 gives index 2,
// the Bat.
constexpr const wchar_t* kNames[9] = {L"Gartley", L"Butterfly", L"Bat",       L"Crab", L"Shark",
                                      L"Cypher",  L"ABeCD",     L"Pattern50", L"HaS"};

// Leaves the entries after the last ratio untouched, so the group must be zeroed beforehand.
void Fill(_AlgoGroup& g, const EntryAlgo (&from)[8]) {
  for (int i = 0; i < 8 && from[i].leg; ++i) g.def[i] = {from[i].leg, from[i].ratio, 0.0};
}

}  // namespace

namespace htool {

const wchar_t* KindName(std::int32_t kind) {
  if (BullishKind(kind)) return kNames[kind - 1];
  if (BearishKind(kind)) return kNames[kind - 11];
  return L"";
}

}  // namespace htool

// The tolerance is in per cent: 5 gives the factors 1.05 and 0.95. It must stay below 100 for
// Glide to pass runs that move B or C, as that needs both factors positive.
HToolAlgo::HToolAlgo(bool bearish, HToolItem_e k, double tolerance) : kind(k), m_bearish(bearish) {
  upper = (tolerance + 100.0) / 100.0;
  lower = (100.0 - tolerance) / 100.0;
  LoadRatioTable();
}

void HToolAlgo::LoadRatioTable() {
  const bool inRange = m_bearish ? htool::BearishKind(kind) : htool::BullishKind(kind);
  // Overwrites the kind itself, so that name and table agree with it and the row index below stays
  // within 0 to 8.
  if (!inRange) kind = m_bearish ? HToolBearGartley : HToolBullGartley;
  name = htool::KindName(kind);
  // Without this, going from a kind with seven D ratios to one with a single ratio would keep six
  // old entries. It also resets the levels.
  std::memset(&table, 0, sizeof table);
  const KindTable& t = m_bearish ? kBearish[kind - 11] : kBullish[kind - 1];
  Fill(table.group[htool::GroupB], t.b);
  Fill(table.group[htool::GroupC], t.c);
  Fill(table.group[htool::GroupD], t.d);
}

// Switches this object to the kind as well as filling dest, and the levels in both start at zero.
void HToolAlgo::GetRatioTable(HToolItem_e k, _ALGOxabcd& dest) {
  kind = k;
  LoadRatioTable();
  std::memcpy(&dest, &table, sizeof dest);
}

namespace {

// The group's levels from the four prices, each given to keep, and the window they span widened
// by the tolerance.
template <typename Keep>
void Span(const _AlgoGroup& g, double x, double a, double b, double c, double upper, double lower, double& lo,
          double& hi, Keep keep) {
  double least = 0, most = 0;
  // Lets the first level seed both bounds; starting from 0 alone would hold the least at 0 for
  // positive levels. A group without entries gives the window 0 to 0.
  bool any = false;
  for (int i = 0; i < kAlgoEntries && g.def[i].leg; ++i) {
    const double level = htool::Level(g.def[i].leg, g.def[i].ratio, x, a, b, c);
    keep(i, level);
    if (!any || level < least) least = level;
    if (!any || level > most) most = level;
    any = true;
  }
  // The tolerance scales the price level, not the ratio: at 5 per cent, levels 100 and 110 give a
  // window of 95 to 115.5.
  hi = most * upper;
  lo = least * lower;
}

}  // namespace

void HToolAlgo::Window(int group, double& lo, double& hi) {
  _AlgoGroup& g = table.group[group];
  Span(g, Xprice, Aprice, Bprice, Cprice, upper, lower, lo, hi, [&](int i, double level) { g.def[i].level = level; });
}

// Shares its arithmetic with Window, so the thresholds Glide tries for a moved B or C equal those
// the setter would later store.
void HToolAlgo::WindowAt(int group, double b, double c, double& lo, double& hi) const {
  Span(table.group[group], Xprice, Aprice, b, c, upper, lower, lo, hi, [](int, double) {});
}

// Recomputes no window, so X has to be in place before A is set.
int HToolAlgo::SetPointX(double date, double price) {
  if (date == Xdate && price == Xprice) return 0;
  Xdate = date, Xprice = price;
  return 1;
}

int HToolAlgo::SetPointA(double date, double price) {
  if (date == Adate && price == Aprice) return 0;
  Adate = date, Aprice = price;
  // For A at 200 this is 195: a bullish B needs a low beneath it, while a bearish fit still
  // waiting for B fails once a low reaches it.
  Amargin = price * 0.975;
  Window(htool::GroupB, Blower, Bupper);
  return 1;
}

int HToolAlgo::SetPointB(double date, double price) {
  if (date == Bdate && price == Bprice) return 0;
  Bdate = date, Bprice = price;
  Window(htool::GroupC, Clower, Cupper);
  return 1;
}

int HToolAlgo::SetPointC(double date, double price) {
  if (date == Cdate && price == Cprice) return 0;
  Cdate = date, Cprice = price;
  Window(htool::GroupD, Dlower, Dupper);
  return 1;
}

// No window depends on D; the scan goes on testing it against the one C fixed.
int HToolAlgo::SetPointD(double date, double price) {
  if (date == Ddate && price == Dprice) return 0;
  Ddate = date, Dprice = price;
  return 1;
}
