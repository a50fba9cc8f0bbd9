// The recalculation arithmetic of a chart tab: mask filter, bounded passes, date limits, the
// vertical stack layout and the margins.
#include <gtest/gtest.h>

#include "app/charts/stacklayout.h"
#include "charts/model/ohlcvsdset.h"

using namespace charts;

// The rows share a client of 900 by 840, a legend of 40 and a stack height of 1200. Fitting the
// client shares what is left under the legend by reference height: (840 - 40) * 2 / 4 = 400, or
// 840 * 2 / 4 = 420 without a legend. A fixed height shares 1200 instead, with nothing taken off
// for the legend: 600 and 600. Reference heights are used as pixels.
TEST(StackLayout, TypesAndShares) {
  struct Case {
    const char* what;
    std::uint32_t type;
    bool legend;
    std::vector<int> refs;
    std::uint32_t usedType;
    bool reset;
    std::vector<int> heights;
  } cases[] = {
      {"fit the client, 2:1:1 of 800", kStackFitClient, true, {2, 1, 1}, kStackFitClient, false, {400, 200, 200}},
      {"fit the client without legend", kStackFitClient, false, {2, 1, 1}, kStackFitClient, false, {420, 210, 210}},
      {"fixed height", kStackFixedHeight, true, {1, 1}, kStackFixedHeight, true, {600, 600}},
      {"reference heights", kStackReferenceHeights, true, {300, 120}, kStackReferenceHeights, true, {300, 120}},
      {"an old type 5 becomes 33003", 5, true, {300, 120}, kStackReferenceHeights, true, {300, 120}},
      {"integer shares", kStackFitClient, true, {1, 1, 1}, kStackFitClient, false, {266, 266, 266}},
      {"reference heights adding up to 0 share equally", kStackFitClient, true, {0, 0}, kStackFitClient, false,
       {400, 400}},
      {"no controls", kStackFitClient, true, {}, kStackFitClient, false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    StackLayoutIn in;
    in.clientWidth = 900;
    in.clientHeight = 840;
    in.legend = k.legend;
    in.legendHeight = 40;
    in.stackType = k.type;
    // Differs from the client height, so a fixed-height row cannot pass by sharing out the client.
    in.stackHeight = 1200;
    in.referenceHeights = k.refs;
    StackLayoutOut out = LayoutStack(in);
    EXPECT_EQ(k.usedType, out.stackType);
    EXPECT_EQ(k.reset, out.resetScroll);
    // The first pane starts where the legend ends. The legend's rectangle is checked only when it
    // is shown.
    const int top = k.legend ? 40 : 0;
    if (k.legend) {
      EXPECT_EQ((plat::Rect{0, 0, 900, 40}), out.legend);
    }
    // The loop below indexes both lists with one counter, so a differing count must end the test
    // here.
    ASSERT_EQ(k.heights.size(), out.controls.size());
    int y = top;
    for (std::size_t i = 0; i < k.heights.size(); ++i) {
      EXPECT_EQ((plat::Rect{0, y, 900, y + k.heights[i]}), out.controls[i]) << i;
      // Panes touch without a gap. Rounding loss stays at the bottom: three shares of 266 cover
      // 798 of 800.
      y += k.heights[i];
    }
  }
}

// A tab shorter than its legend (a window on its way to another size) gives its panes no height,
// never a negative one (the toolkit refuses it).
TEST(StackLayout, ATabShorterThanItsLegendGivesThePanesNoHeight) {
  StackLayoutIn in;
  in.clientWidth = 900;
  // 25 - 40 leaves -15 to share out, which has to count as 0.
  in.clientHeight = 25;
  in.legend = true;
  in.legendHeight = 40;
  in.stackType = kStackFitClient;
  in.referenceHeights = {2, 1, 1};
  const StackLayoutOut out = LayoutStack(in);
  ASSERT_EQ(3u, out.controls.size());
  // With no height the top does not advance, so the three panes sit together at 40, the legend's
  // bottom edge.
  for (const plat::Rect& r : out.controls) EXPECT_EQ((plat::Rect{0, 40, 900, 40}), r);
}

TEST(StackLayout, MaskFilterAndPasses) {
  // The arguments are the current mask, the bits to add and the bits to remove. Taking 0x20000000
  // out of 0x21000000 leaves 0x1000000, and neither bit of 0x90000000 is let in.
  EXPECT_EQ(0x40000000u, ApplyRecalcMask(0, 0x40000000 | 0x80, 0));  // 0x80 is not the view's
  EXPECT_EQ(0x1000000u, ApplyRecalcMask(0x21000000, 0, 0x20000000));
  EXPECT_EQ(0u, ApplyRecalcMask(0, 0x90000000u, 0));

  struct Case {
    const char* what;
    std::vector<int> stopAfter;  // each control answers 1 until this many passes ran (-1: always)
    // Counts the quiet pass that ends the run. With {1, 3} the second control answers 1 in passes
    // one to three and 0 in the fourth, so four run. A control that keeps answering 1 is cut off
    // after six.
    int passes;
    // 1 when some pass reported a change, whether or not the passes settled afterwards.
    int result;
  } cases[] = {
      {"nothing to do", {0, 0}, 1, 0},
      {"settles on the third", {1, 3}, 4, 1},
      {"one always answers 1", {0, -1}, 6, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<int> calls(k.stopAfter.size());
    std::vector<std::uint32_t> bitsSeen;
    int passes = 0;
    const int result = RunLayoutPasses(0x800, 3, k.stopAfter.size(),
                                       [&](std::size_t c, std::uint32_t bits, int flags) {
                                         EXPECT_EQ(3, flags);
                                         // Recording for the first control alone gives one entry
                                         // per pass.
                                         if (c == 0) bitsSeen.push_back(bits);
                                         const int n = calls[c]++;
                                         return k.stopAfter[c] < 0 || n < k.stopAfter[c] ? 1 : 0;
                                       },
                                       &passes);
    EXPECT_EQ(k.passes, passes);
    EXPECT_EQ(k.result, result);
    ASSERT_FALSE(bitsSeen.empty());
    EXPECT_EQ(0x800u, bitsSeen[0]);
    // The requested bits go to the first pass only. Later passes run with an empty mask.
    for (std::size_t i = 1; i < bitsSeen.size(); ++i) EXPECT_EQ(0u, bitsSeen[i]);
  }
}

// Slots 3, 4 and 5 hold months, weeks and days. The bars with the letters X, ? and Z lie at 90, 95
// and 200, outside the other dates, so counting one of them under a known unit would move a limit.
// Slot 0, which unknown letters map to, stays 0.
TEST(StackLayout, DateLimitsPerUnit) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"DSet");
  struct Bar {
    double date;
    wchar_t unit;
  } bars[] = {{100, L'D'}, {100, L'W'}, {101, L'D'}, {90, L'X'}, {100, L'M'}, {107, L'W'}, {102, L'D'},
              {95, L'?'}, {100, L'Q'}, {100, L'Y'}, {130, L'M'}, {200, L'Z'}};
  for (const Bar& b : bars) set->AppendOHLCvsDSet(b.date, b.unit, 1, 1, 1, 1, 0, 0, 0);
  DateLimits d = CalcDateLimits(set);
  set->Release();
  EXPECT_EQ((std::array<double, 6>{0, 100, 100, 100, 100, 100}), d.first);
  EXPECT_EQ((std::array<double, 6>{0, 100, 100, 130, 107, 102}), d.last);
  EXPECT_EQ(0, UnitOfLetter('X'));
  // Without a set the first dates are those of a default DateLimits.
  EXPECT_EQ(DateLimits().first, CalcDateLimits(nullptr).first);
}

TEST(StackLayout, MarginsRunUntilNoFormChanges) {
  // three forms whose wanted widths grow as the stack hands them margins: each adopts what it
  // is given and reports a change while that differs from what it held
  std::vector<SFormGeometry> forms(3);
  forms[0].LeftWidth = 55, forms[0].LeftAxisWidth[0] = 55, forms[0].RightWidth = 30;
  forms[1].LeftWidth = 30, forms[1].RightWidth = 62, forms[1].RightAxisWidth[0] = 62;
  forms[2].LeftWidth = 20, forms[2].RightWidth = 20;
  std::vector<SFormGeometry> held(3);
  int steps = 0;
  StackMarginsOut out;
  // The callback writes only to held. The first step hands out new sides and reports a change, the
  // second hands out the same ones and ends the loop. The bound of 10 turns a run that does not
  // settle into a failed count instead of a hang.
  do {
    out = StackMarginsStep(forms, 1000, [&](std::size_t i, const SFormGeometry& g) {
      const bool changed = !FormGeometry_SameSides(held[i], g);
      held[i] = g;
      return changed;
    });
    ++steps;
  } while (out.changed && steps < 10);
  EXPECT_EQ(2, steps);  // the second step finds nothing new
  // The widest wish on a side wins for the whole stack: 55 of 55, 30 and 20 on the left, 62 of 30,
  // 62 and 20 on the right. The plot keeps 1000 - 55 - 62 = 883.
  EXPECT_EQ(55, out.legendLeft);
  EXPECT_EQ(62, out.legendRight);
  EXPECT_EQ(1000 - 55 - 62, out.plotWidth);
  for (const SFormGeometry& g : held) EXPECT_EQ(55, g.LeftWidth);

  // the outermost widths start at 40
  std::vector<SFormGeometry> narrow(1);
  // A default form does not push the margins past their start, so the plot keeps 500 - 40 - 40 =
  // 420.
  out = StackMarginsStep(narrow, 500, [](std::size_t, const SFormGeometry&) { return false; });
  EXPECT_EQ(40, out.legendLeft);
  EXPECT_EQ(40, out.legendRight);
  EXPECT_EQ(420, out.plotWidth);
  EXPECT_FALSE(out.changed);
}
