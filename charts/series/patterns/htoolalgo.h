// The harmonic pattern kinds, their ratio tables and the fit state that carries one X-A-B-C-D
// candidate: the levels each ratio gives from the points placed so far, and the price window of
// the next point (the group's extreme levels widened by the tolerance). No drawing here.
#pragma once
#include <cstdint>
#include <string>

// Pattern kinds: 1..9 bullish, 11..19 bearish, in the same order.
enum HToolItem_e : std::int32_t {
  HToolNone = 0,
  HToolBullGartley = 1,
  HToolBullButterfly,
  HToolBullBat,
  HToolBullCrab,
  HToolBullShark,
  HToolBullCypher,
  HToolBullABeCD,
  HToolBullPattern50,
  HToolBullHaS,
  HToolBearGartley = 11,
  HToolBearButterfly,
  HToolBearBat,
  HToolBearCrab,
  HToolBearShark,
  HToolBearCypher,
  HToolBearABeCD,
  HToolBearPattern50,
  HToolBearHaS,
};

// Reference legs: two letters packed, the first in the higher byte; 0 ends a list.
constexpr std::int32_t kLegXA = 0x5841;
constexpr std::int32_t kLegAB = 0x4142;
constexpr std::int32_t kLegBC = 0x4243;
constexpr std::int32_t kLegAC = 0x4143;

struct _AlgoDef {
  std::int32_t leg;
  double ratio;
  double level;  // the price from the ratio and the points placed; 0 until computed
};

constexpr int kAlgoEntries = 16;

struct _AlgoGroup {
  std::int32_t word;  // kept 0
  _AlgoDef def[kAlgoEntries];
};

// Groups B, C and D in that order.
struct _ALGOxabcd {
  _AlgoGroup group[3];
};

namespace htool {
enum Group { GroupB = 0, GroupC = 1, GroupD = 2 };
// Whether a kind lies in a direction's range.
inline bool BullishKind(std::int32_t k) { return k >= 1 && k <= 9; }
inline bool BearishKind(std::int32_t k) { return k >= 11 && k <= 19; }
// The kind's display name ("Gartley" .. "HaS"); empty outside both ranges.
const wchar_t* KindName(std::int32_t kind);
// The level of a ratio entry from the four prices.
inline double Level(std::int32_t leg, double ratio, double x, double a, double b, double c) {
  switch (leg) {
    case kLegXA: return a + (x - a) * ratio;
    case kLegAB: return b + (a - b) * ratio;
    case kLegBC: return c + (b - c) * ratio;
    case kLegAC: return a + (c - a) * ratio;
    default: return 0.0;
  }
}
}  // namespace htool

// One candidate being fitted. The bullish and bearish states differ only in their tables.
class HToolAlgo {
 public:
  ~HToolAlgo() = default;

  // Clears the table and writes the kind's entries (another kind becomes the direction's Gartley).
  void LoadRatioTable();
  // Sets the kind, loads its table and copies it whole to dest.
  void GetRatioTable(HToolItem_e kind, _ALGOxabcd& dest);
  // Each answers 0 and changes nothing when both values equal the stored ones (exactly);
  // A, B and C then compute the levels and window of the next point.
  int SetPointX(double date, double price);
  int SetPointA(double date, double price);
  int SetPointB(double date, double price);
  int SetPointC(double date, double price);
  int SetPointD(double date, double price);
  bool IsBearish() const { return m_bearish; }
  // The window a group would have with B and C at b and c; stores nothing (for a scan that looks
  // ahead of the points it places).
  void WindowAt(int group, double b, double c, double& lo, double& hi) const;

  std::int32_t ePUnits = 0;
  std::int32_t state = 0;  // 0 seeking B .. 3 D placed, 4 failed, 5 complete (the detector's)
  HToolItem_e kind = HToolNone;
  double Xdate = 0, Xprice = 0;
  double Adate = 0, Aprice = 0;
  double Amargin = 0;
  double Bupper = 0, Bdate = 0, Bprice = 0, Blower = 0;
  double Cupper = 0, Cdate = 0, Cprice = 0, Clower = 0;
  double Dupper = 0, Ddate = 0, Dprice = 0, Dlower = 0;
  double upper = 1.05, lower = 0.95;
  std::wstring name;
  _ALGOxabcd table{};

 protected:
  HToolAlgo(bool bearish, HToolItem_e k, double tolerance);

 private:
  // Computes the group's levels from the current prices and returns its window.
  void Window(int group, double& lo, double& hi);
  bool m_bearish;
};

class HToolBullishAlgo : public HToolAlgo {
 public:
  explicit HToolBullishAlgo(HToolItem_e k = HToolNone, double tolerance = 5.0) : HToolAlgo(false, k, tolerance) {}
};

class HToolBearishAlgo : public HToolAlgo {
 public:
  explicit HToolBearishAlgo(HToolItem_e k = HToolNone, double tolerance = 5.0) : HToolAlgo(true, k, tolerance) {}
};
