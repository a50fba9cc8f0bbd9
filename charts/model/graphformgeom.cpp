/*
 * Works out how much room a pane's axes need, reconciles that across a stack of panes and turns
 * the result into rectangles and axis positions. FormGeometry_Calc adds up one pane's needs,
 * FormGeometry_MergeStack combines such results into common side margins, and FormGeometry_Place
 * takes both kinds: side widths from the shared geometry, top and bottom heights from the pane's
 * own. Panes placed with the same shared geometry and equal object sides thus line up horizontally
 * while their heights stay individual.
 */
#include "charts/model/graphformgeom.h"

#include <algorithm>

// Numbers the fields 0 to 19 so that they can be compared in a loop; position 7, for instance, is
// LeftAxisOffset[2]. Positions outside the range fall to the first or last field.
std::int32_t& SFormGeometry::at(int position) {
  if (position <= 0) return LeftWidth;
  if (position <= 4) return LeftAxisWidth[position - 1];
  if (position <= 8) return LeftAxisOffset[position - 5];
  if (position == 9) return TopHeight;
  if (position == 10) return RightWidth;
  if (position <= 14) return RightAxisWidth[position - 11];
  if (position <= 18) return RightAxisOffset[position - 15];
  return BottomHeight;
}

// The clamp keeps the index inside the four entries of a side, so a slot that is not a side axis
// aliases an end entry instead of reading out of bounds.
std::int32_t& SFormGeometry::SlotWidth(int slot) {
  return slot >= formslot::kRight ? RightAxisWidth[std::clamp(slot - formslot::kRight, 0, 3)]
                          : LeftAxisWidth[std::clamp(slot - formslot::kLeft, 0, 3)];
}

std::int32_t& SFormGeometry::SlotOffset(int slot) {
  return slot >= formslot::kRight ? RightAxisOffset[std::clamp(slot - formslot::kRight, 0, 3)]
                          : LeftAxisOffset[std::clamp(slot - formslot::kLeft, 0, 3)];
}

// Positions 9 and 19 are the top and bottom heights. They are left out because placement takes
// them from the pane's own geometry, not from the shared one.
bool FormGeometry_SameSides(const SFormGeometry& a, const SFormGeometry& b) {
  for (int i = 0; i < SFormGeometry::kCount; ++i)
    if (i != 9 && i != 19 && a.at(i) != b.at(i)) return false;
  return true;
}

SFormGeometry FormGeometry_Calc(std::span<const FormAxisNeed, formslot::kCount> needs) {
  SFormGeometry g;
  for (int slot = 0; slot <= formslot::kLastPlaced; ++slot) {
    const FormAxisNeed& n = needs[slot];
    if (!n.present || !n.shown) continue;
    const int w = n.width;
    if (slot == formslot::kBottom) {
      g.BottomHeight = w;
    } else if (slot == formslot::kTop) {
      g.TopHeight = w;
    } else {
      // Side axes stack outwards from the plot: shown widths of 50, 30 and 20 in the first three
      // left slots give offsets 0, 50 and 80 and a LeftWidth of 100.
      const bool left = slot < formslot::kRight;
      (left ? g.LeftWidth : g.RightWidth) += w;
      g.SlotWidth(slot) = w;
      // An empty or hidden previous slot still holds 0 and 0 here.
      if (slot != formslot::kLeft && slot != formslot::kRight) g.SlotOffset(slot) = g.SlotOffset(slot - 1) + g.SlotWidth(slot - 1);
    }
  }
  return g;
}

FormPlacement FormGeometry_Place(const plat::Rect& object, const SFormGeometry& calc, const SFormGeometry& sync,
                                 int penWidth, std::span<const bool, formslot::kCount> present) {
  FormPlacement p;
  p.outer = object;
  // For an object from 0 to 800 with shared margins 50 and 40 and a pen of 1, outer runs from 50
  // to 760 and inner from 51 to 759.
  p.outer.left += sync.LeftWidth;
  p.outer.top += calc.TopHeight;
  p.outer.bottom -= calc.BottomHeight;
  p.outer.right -= sync.RightWidth;
  p.inner = {p.outer.left + penWidth, p.outer.top + penWidth, p.outer.right - penWidth, p.outer.bottom - penWidth};
  const plat::Rect& in = p.inner;
  const int innerW = in.width(), innerH = in.height(), outerH = p.outer.height();
  for (int slot = 0; slot <= formslot::kLastPlaced; ++slot) {
    if (!present[slot]) continue;
    FormAxisPlace& a = p.axes[slot];
    switch (slot) {
      case formslot::kBottom:
      case formslot::kTop:
        // The continue goes on with the next slot and leaves this entry at its default, so an axis
        // without room is not marked as placed.
        if (innerW <= 0) continue;
        a = {true, in.left, slot == formslot::kBottom ? in.bottom : in.top, innerW,
             slot == formslot::kBottom ? calc.BottomHeight : calc.TopHeight, innerH};
        break;
      case formslot::kLeft:
        if (innerH <= 0) continue;
        a = {true, in.left, in.bottom, innerH, sync.LeftAxisWidth[0], innerW};
        break;
      default:
        // The extra slots test the outer height: a pane squeezed to no plot still places them.
        if (outerH <= 0) continue;
        // Offsets count away from the plot, hence subtracted on the left and added on the right.
        if (slot < formslot::kRight)
          a = {true, in.left - sync.SlotOffset(slot), in.bottom, innerH, sync.SlotWidth(slot), innerW};
        else
          a = {true, in.right + sync.SlotOffset(slot), in.bottom, innerH, sync.SlotWidth(slot), innerW};
        break;
    }
  }
  return p;
}

// The 40 is a floor for both side margins, which also holds for an empty span. Heights are not
// merged.
SFormGeometry FormGeometry_MergeStack(std::span<const SFormGeometry> panes) {
  SFormGeometry m;
  m.LeftWidth = 40;
  m.RightWidth = 40;
  for (const SFormGeometry& g : panes) {
    m.LeftWidth = std::max(m.LeftWidth, g.LeftWidth);
    m.RightWidth = std::max(m.RightWidth, g.RightWidth);
    for (int i = 0; i < 4; ++i) {
      m.LeftAxisWidth[i] = std::max(m.LeftAxisWidth[i], g.LeftAxisWidth[i]);
      m.RightAxisWidth[i] = std::max(m.RightAxisWidth[i], g.RightAxisWidth[i]);
    }
  }
  // Offsets are rebuilt from the merged widths because the panes' own no longer fit them. Left
  // widths of 60 and 10 in one pane and 20 and 50 in another merge to 60 and 50: the second slot
  // starts at 60 and the margin must grow from 70 to 110.
  for (int i = 1; i < 4; ++i) {
    m.LeftAxisOffset[i] = m.LeftAxisOffset[i - 1] + m.LeftAxisWidth[i - 1];
    m.RightAxisOffset[i] = m.RightAxisOffset[i - 1] + m.RightAxisWidth[i - 1];
  }
  // Slot widths of different panes add up to more than any one pane's total: the margin must
  // hold the outermost axis, or it is drawn outside the pane.
  m.LeftWidth = std::max(m.LeftWidth, m.LeftAxisOffset[3] + m.LeftAxisWidth[3]);
  m.RightWidth = std::max(m.RightWidth, m.RightAxisOffset[3] + m.RightAxisWidth[3]);
  return m;
}
