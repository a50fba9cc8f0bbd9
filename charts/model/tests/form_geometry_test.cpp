// The pane's geometry steps: what the axes need, the stack's merge, where everything goes.
#include <gtest/gtest.h>

#include <array>

#include "charts/model/graphformgeom.h"

namespace {

using Needs = std::array<FormAxisNeed, formslot::kCount>;

// Slots left out keep the value-initialised need, which stands for no axis; listed ones get true
// as their first member, so a hidden axis is still an axis. A slot listed twice keeps its last
// entry. The index is unchecked and must stay below formslot::kCount.
Needs MakeNeeds(std::initializer_list<std::tuple<int, bool, int>> slots) {
  Needs n{};
  for (auto [slot, shown, width] : slots) n[slot] = {true, shown, width};
  return n;
}

// Every position is filled with 100 plus its index, so a named field reads back its own place:
// LeftWidth is position 0, TopHeight 9, RightWidth 10 and BottomHeight 19. Reordering the struct's
// fields or the positions behind at() breaks this.
TEST(FormGeometry, PositionsFollowTheSharedOrder) {
  SFormGeometry g;
  for (int i = 0; i < SFormGeometry::kCount; ++i) g.at(i) = 100 + i;
  EXPECT_EQ(g.LeftWidth, 100);
  EXPECT_EQ(g.LeftAxisWidth[3], 104);
  EXPECT_EQ(g.LeftAxisOffset[0], 105);
  EXPECT_EQ(g.TopHeight, 109);
  EXPECT_EQ(g.RightWidth, 110);
  EXPECT_EQ(g.RightAxisWidth[0], 111);
  EXPECT_EQ(g.RightAxisOffset[3], 118);
  EXPECT_EQ(g.BottomHeight, 119);
  // Left slots start at 2 and right slots at 6, so slot 4 is left index 2 and slot 7 is right
  // index 1.
  EXPECT_EQ(g.SlotWidth(4), g.LeftAxisWidth[2]);
  EXPECT_EQ(g.SlotOffset(7), g.RightAxisOffset[1]);
}

// The cases fill this by position, so the numbers after the needs must keep the order of the next
// members. The off members are named by slot: off3 is LeftAxisOffset[1] and off8 is
// RightAxisOffset[2].
struct CalcCase {
  const char* name;
  Needs needs;
  int leftWidth, off3, off4, off5, rightWidth, off8, top, bottom;
};

// An offset is the sum of the widths nearer the plot. In the chained case slot 3 starts at 40,
// slot 4 at 40 + 25 = 65 and slot 5 at 65 + 30 = 95, with a total of 100. On the right, slot 8
// starts at 50 + 20 = 70 of 80.
TEST(FormGeometry, CalcSumsShownAxesAndChainsOffsetsAsTheyStand) {
  const CalcCase cases[] = {
      // An empty slot 3 leaves slot 4 where slot 2 is; only the stack's merge moves it out.
      {"2 and 4, 3 empty", MakeNeeds({{2, true, 40}, {4, true, 30}}), 70, 0, 0, 0, 0, 0, 0, 0},
      {"hidden 3 counts as empty", MakeNeeds({{2, true, 40}, {3, false, 25}, {4, true, 30}}), 70, 0, 0, 0, 0, 0, 0,
       0},
      {"2, 3, 4, 5 chained", MakeNeeds({{2, true, 40}, {3, true, 25}, {4, true, 30}, {5, true, 5}}), 100, 40, 65, 95,
       0, 0, 0, 0},
      {"right side and bands", MakeNeeds({{0, true, 28}, {1, true, 12}, {6, true, 50}, {7, true, 20}, {8, true, 10}}),
       0, 0, 0, 0, 80, 70, 12, 28},
      {"hidden bottom gives no band", MakeNeeds({{0, false, 28}}), 0, 0, 0, 0, 0, 0, 0, 0},
      {"slots past 9 are ignored", MakeNeeds({{10, true, 99}, {13, true, 99}}), 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const CalcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SFormGeometry g = FormGeometry_Calc(c.needs);
    EXPECT_EQ(g.LeftWidth, c.leftWidth);
    // Slot 2 lies against the plot, so its offset is 0 whatever the case.
    EXPECT_EQ(g.LeftAxisOffset[0], 0);
    EXPECT_EQ(g.LeftAxisOffset[1], c.off3);
    EXPECT_EQ(g.LeftAxisOffset[2], c.off4);
    EXPECT_EQ(g.LeftAxisOffset[3], c.off5);
    EXPECT_EQ(g.RightWidth, c.rightWidth);
    EXPECT_EQ(g.RightAxisOffset[2], c.off8);
    EXPECT_EQ(g.TopHeight, c.top);
    EXPECT_EQ(g.BottomHeight, c.bottom);
  }
}

// Widths are merged slot by slot before anything is summed: slot 2 takes 60 from the second pane,
// slot 3 its 20, and slot 4 takes 30 from the first. Offsets are then rebuilt from those widths as
// 60, 80 and 110.
TEST(FormGeometry, StackMergeTakesLargestWidthsAndAccumulatesOffsets) {
  SFormGeometry a = FormGeometry_Calc(MakeNeeds({{2, true, 50}, {4, true, 30}, {6, true, 20}}));
  SFormGeometry b = FormGeometry_Calc(MakeNeeds({{2, true, 60}, {3, true, 20}}));
  const SFormGeometry m = FormGeometry_MergeStack(std::array{a, b});
  EXPECT_EQ(m.LeftWidth, 110);  // the merged slots 60 + 20 + 30 need more than either pane's 80
  EXPECT_EQ(m.LeftAxisWidth[0], 60);
  EXPECT_EQ(m.LeftAxisWidth[1], 20);
  EXPECT_EQ(m.LeftAxisWidth[2], 30);
  EXPECT_EQ(m.LeftAxisOffset[1], 60);
  EXPECT_EQ(m.LeftAxisOffset[2], 80);
  EXPECT_EQ(m.LeftAxisOffset[3], 110);
  EXPECT_EQ(m.RightWidth, 40);  // never below 40
  EXPECT_EQ(m.TopHeight, 0);

  // One pane alone: slot 4 behind an empty slot 3 sits one slot-2 width out.
  const SFormGeometry one = FormGeometry_MergeStack(std::array{a});
  EXPECT_EQ(one.LeftAxisOffset[2], 50);
  // The minimum of 40 holds even when there is no pane to merge.
  EXPECT_EQ(FormGeometry_MergeStack(std::span<const SFormGeometry>()).LeftWidth, 40);
}

TEST(FormGeometry, SameSidesIgnoresTopAndBottomOnly) {
  SFormGeometry a = FormGeometry_Calc(MakeNeeds({{0, true, 20}, {1, true, 10}, {2, true, 40}}));
  SFormGeometry b = a;
  b.TopHeight = 99;
  b.BottomHeight = 77;
  EXPECT_TRUE(FormGeometry_SameSides(a, b));
  // The positions sample the side totals, widths and offsets on both sides. Positions 9 and 19 are
  // left out because they are the top and bottom heights; elsewhere a difference of 1 is enough to
  // fail.
  for (int pos : {0, 1, 5, 8, 10, 14, 18}) {
    SFormGeometry c = a;
    c.at(pos) += 1;
    EXPECT_FALSE(FormGeometry_SameSides(a, c)) << "position " << pos;
  }
}

TEST(FormGeometry, PlacementUsesOwnBandsAndStackSides) {
  SFormGeometry calc = FormGeometry_Calc(MakeNeeds({{0, true, 30}, {2, true, 35}, {3, true, 15}, {6, true, 45}}));
  SFormGeometry sync = FormGeometry_MergeStack(std::array{calc});
  // The pane itself needs 35 + 15 = 50 on the left. Raising the stack's value to 60 shows which of
  // the two geometries sets the side margin.
  sync.LeftWidth = 60;
  std::array<bool, formslot::kCount> present{};
  for (int s : {0, 2, 3, 6}) present[s] = true;
  const FormPlacement p = FormGeometry_Place({0, 0, 800, 400}, calc, sync, 1, present);
  // The left edge is the stack's 60, the right is 800 - 45 = 755, and the bottom is 400 - 30 = 370
  // from the pane's own band. The pen of 1 then insets the inner rectangle on all sides.
  EXPECT_EQ(p.outer, (plat::Rect{60, 0, 755, 370}));
  EXPECT_EQ(p.inner, (plat::Rect{61, 1, 754, 369}));
  const FormAxisPlace& bottom = p.axes[0];
  EXPECT_TRUE(bottom.placed);
  // Length runs along the axis and grid across the plot, so the 693 x 368 inner size appears
  // swapped between the bottom and left axes.
  EXPECT_EQ(std::tie(bottom.x, bottom.y, bottom.length, bottom.depth, bottom.grid),
            std::make_tuple(61, 369, 693, 30, 368));
  const FormAxisPlace& left = p.axes[2];
  EXPECT_EQ(std::tie(left.x, left.y, left.length, left.depth, left.grid), std::make_tuple(61, 369, 368, 35, 693));
  const FormAxisPlace& extra = p.axes[3];
  EXPECT_EQ(std::tie(extra.x, extra.depth), std::make_tuple(61 - 35, 15));
  const FormAxisPlace& right = p.axes[6];
  EXPECT_EQ(std::tie(right.x, right.depth), std::make_tuple(754, 45));
  EXPECT_FALSE(p.axes[1].placed);  // no axis there
}

TEST(FormGeometry, ZeroInnerHeightStillPlacesExtraAxes) {
  SFormGeometry calc;
  calc.TopHeight = 10;
  calc.BottomHeight = 28;
  std::array<bool, formslot::kCount> present{};
  for (int s : {0, 2, 3, 7}) present[s] = true;
  // Outer height 2, inner height 0 with a pen of 1.
  const FormPlacement p = FormGeometry_Place({0, 0, 300, 40}, calc, SFormGeometry{}, 1, present);
  EXPECT_EQ(p.inner.height(), 0);
  EXPECT_TRUE(p.axes[0].placed);
  // The main left axis needs inner height, while the extra axes in slots 3 and 7 need just outer
  // height and are placed with length 0. Here the outer height is 40 - 10 - 28 = 2, and the pen
  // takes 1 from each end.
  EXPECT_FALSE(p.axes[2].placed);
  ASSERT_TRUE(p.axes[3].placed);
  EXPECT_EQ(p.axes[3].length, 0);
  ASSERT_TRUE(p.axes[7].placed);
  EXPECT_EQ(p.axes[7].length, 0);
  // With no outer height at all nothing on the sides is placed.
  calc.BottomHeight = 30;
  const FormPlacement q = FormGeometry_Place({0, 0, 300, 40}, calc, SFormGeometry{}, 1, present);
  EXPECT_FALSE(q.axes[3].placed);
  EXPECT_FALSE(q.axes[7].placed);
}

// The panes differ in height and in bottom band, so the comparison is limited to left and right
// edges, the ones a stack must share.
TEST(FormGeometry, PanesOfAStackGetEqualPlotSidesAfterTheMerge) {
  const SFormGeometry a = FormGeometry_Calc(MakeNeeds({{0, true, 30}, {2, true, 52}, {6, true, 41}}));
  const SFormGeometry b = FormGeometry_Calc(MakeNeeds({{2, true, 38}, {3, true, 20}}));
  const SFormGeometry m = FormGeometry_MergeStack(std::array{a, b});
  std::array<bool, formslot::kCount> present{};
  present[2] = true;
  const FormPlacement pa = FormGeometry_Place({0, 0, 900, 300}, a, m, 1, present);
  const FormPlacement pb = FormGeometry_Place({0, 300, 900, 500}, b, m, 1, present);
  EXPECT_EQ(pa.inner.left, pb.inner.left);
  EXPECT_EQ(pa.inner.right, pb.inner.right);
  // Pane totals are 52 and 58, but the merged slots need 52 + 20.
  EXPECT_EQ(pa.inner.left, 1 + 72);
}

}  // namespace
