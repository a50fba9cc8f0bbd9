// What the axis drop dialog offers and does, free of windows: which of its six choices are
// enabled and checked for a target kind and a dropped kind, and what OK writes into the target.
#pragma once
#include <array>
#include <string>

class GraphOHLCvsDSet;

namespace axisdrop {

// The choices, in the order OK looks for the checked one.
constexpr int kDisplaceOHLCv = 4000;         // on an OHLCvsDSet target
constexpr int kAdjustIndex = 4004;           // on an OHLCvsDSet target
constexpr int kDisplaceIndexOnOHLCv = 4005;  // on an OHLCvsDSet target
constexpr int kRatioDisplaceOHLCv = 4003;    // on a RatioDSet target
constexpr int kRatioAdjustIndex = 4006;      // on a RatioDSet target
constexpr int kDisplaceIndex = 4001;         // on an IndexDSet target
constexpr std::array<int, 6> kOrder{kDisplaceOHLCv, kAdjustIndex, kDisplaceIndexOnOHLCv, kRatioDisplaceOHLCv,
                                    kRatioAdjustIndex, kDisplaceIndex};

struct Choice {
  int id = 0;
  bool enabled = false;
  bool checked = false;
};

struct Status {
  std::array<Choice, 6> choices{};  // in kOrder
  const Choice* Find(int id) const;
};

// The choices for a target of kind targetKind (1 OHLCvsDSet, 2 RatioDSet, 3 IndexDSet) and a
// dropped data set of kind dropKind; any other pair enables nothing.
Status Decide(int targetKind, int dropKind);
// The caption: the dialog's own, " - " and the target's kind text.
std::wstring Caption(const std::wstring& caption, const wchar_t* kindText);
// The first choice both enabled and checked, or 0.
int FirstChosen(const Status& s);

// What OK does for a choice: the kind written (0: kept) and which path receives the dropped one
// (1 the first path, 2 the second, 0 none).
struct Effect {
  int kind = 0;
  int path = 0;
};
Effect EffectOf(int choice);
// Writes the effect of a choice into the target; false when the choice writes nothing.
bool Apply(int choice, GraphOHLCvsDSet& target, const std::wstring& droppedPath);

}  // namespace axisdrop
