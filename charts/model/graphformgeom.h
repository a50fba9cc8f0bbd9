// Geometry of a chart pane: the twenty widths and offsets a pane's axes need and are granted,
// exchanged with the chart stack by position, and the pure steps the pane's layout is made of
// (what the axes need, where the plot area and each axis go, the merge a stack makes of its
// panes). The form (graphform.h) runs them on its axes; they hold no state.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "platform/canvas.h"

// Axis slots of a pane (the axes name them GraphSize_e): 0 bottom, 1 top, 2 the first left slot
// next to the plot area, 3 to 5 further out on the left, 6 the first right slot, 7 to 9 further
// out on the right; 10 to 13 exist but are never filled or placed.
namespace formslot {
constexpr int kBottom = 0;
constexpr int kTop = 1;
constexpr int kLeft = 2;
constexpr int kRight = 6;
constexpr int kLastPlaced = 9;
constexpr int kCount = 14;
}  // namespace formslot

// Twenty signed 32-bit values in a fixed order shared with the stack owner, which reads and
// writes them by position (at()).
struct SFormGeometry {
  std::int32_t LeftWidth = 0;             // 0
  std::int32_t LeftAxisWidth[4] = {};     // 1..4: slots 2..5
  std::int32_t LeftAxisOffset[4] = {};    // 5..8: outward from the inner left edge
  std::int32_t TopHeight = 0;             // 9
  std::int32_t RightWidth = 0;            // 10
  std::int32_t RightAxisWidth[4] = {};    // 11..14: slots 6..9
  std::int32_t RightAxisOffset[4] = {};   // 15..18: outward from the inner right edge
  std::int32_t BottomHeight = 0;          // 19

  static constexpr int kCount = 20;
  std::int32_t& at(int position);
  std::int32_t at(int position) const { return const_cast<SFormGeometry*>(this)->at(position); }
  // Width and offset of a side slot (2..9) by slot number.
  std::int32_t& SlotWidth(int slot);
  std::int32_t& SlotOffset(int slot);
  std::int32_t SlotWidth(int slot) const { return const_cast<SFormGeometry*>(this)->SlotWidth(slot); }
  std::int32_t SlotOffset(int slot) const { return const_cast<SFormGeometry*>(this)->SlotOffset(slot); }

  friend bool operator==(const SFormGeometry&, const SFormGeometry&) = default;
};
static_assert(sizeof(SFormGeometry) == 80);

// Equal in every value but TopHeight and BottomHeight (the part a stack synchronises).
bool FormGeometry_SameSides(const SFormGeometry& a, const SFormGeometry& b);

// What one slot's axis asks of the pane.
struct FormAxisNeed {
  bool present = false;  // the slot holds an axis
  bool shown = false;    // and it is shown
  int width = 0;         // the depth it needs (its margin)
};

// The calc geometry from the shown axes of slots 0..9: widths summed per side, each extra slot's
// offset the previous slot's offset plus width as they stand (an empty or hidden previous slot
// adds nothing, so slot 4 after an empty 3 sits where slot 2 does).
SFormGeometry FormGeometry_Calc(std::span<const FormAxisNeed, formslot::kCount> needs);

// Where one axis goes: SetSize(slot, x, y, length, depth) and SetGridWidth(grid).
struct FormAxisPlace {
  bool placed = false;
  int x = 0, y = 0, length = 0, depth = 0, grid = 0;
};
struct FormPlacement {
  plat::Rect outer;
  plat::Rect inner;
  std::array<FormAxisPlace, formslot::kCount> axes;
};

// The outer rectangle takes its vertical margins from the pane's own geometry and its horizontal
// ones from the stack's; the inner one is the outer inset by the frame pen's width. Slots 0 and 1
// are placed when the inner width is positive, slot 2 when the inner height is, slots 3..9 when
// the outer height is.
FormPlacement FormGeometry_Place(const plat::Rect& object, const SFormGeometry& calc, const SFormGeometry& sync,
                                 int penWidth, std::span<const bool, formslot::kCount> present);

// The geometry a stack grants its shown panes: each slot's width the largest among the panes,
// offsets accumulated from those widths outward (the first slot of a side at 0), each side's total
// the largest pane total but at least 40 and never less than the merged slots need; top and
// bottom are left 0 (every pane keeps its own).
SFormGeometry FormGeometry_MergeStack(std::span<const SFormGeometry> panes);
