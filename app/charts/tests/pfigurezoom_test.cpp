// The point-and-figure tab's arithmetic: counts, clamping with its margins, both bars, the scroll
// messages and wheels, the modes and the ribbon edits' values.
#include <gtest/gtest.h>

#include <functional>

#include "app/charts/pfigurezoom.h"

using namespace charts::pfigure;
namespace z = charts::zoom;

namespace {

// Each case pairs a sentence with a lambda; the loop at the end of a test runs the lambda under
// that sentence, so a failing expectation is reported with the rule it broke. The lambdas capture
// nothing and build their own Zoom, so cases cannot affect one another and may be reordered.
struct Row {
  const char* what;
  std::function<void()> check;
};

// A window of 40 columns and 30 rows over columns 0..100 and rows 10..60.
Zoom Sample(unsigned mode = kModeTraditional) {
  // The visible counts must be set before ClampZoom, because the totals are derived from them: 40
  // x 0.25 + 100 = 110 columns and 50 x 0.2 + 60 = 70 rows. The result is already settled, so a
  // case that changes one field sees only the effect of that change.
  Zoom s;
  s.mode = mode;
  SetDataLimits(s, 0, 100, 10, 60);
  s.visCols = 40;
  s.visRows = 30;
  s.firstRow = 10;
  ClampZoom(s);
  return s;
}

}  // namespace

// Checks how pixels become whole boxes and how the window is then held inside the data. ClampZoom
// works on the first column and row and derives the last ones by adding the visible counts, so the
// cases set a first value by hand and read both ends back.
TEST(PFigureZoom, CountsAndClamping) {
  const Row rows[] = {
      {"95 pixels at grid 8 are 11 whole columns; a new count asks for the zoom",
       [] {
         Zoom s;
         // 95 / 8 is 11.875 and the fraction is dropped, so a partly visible column does not
         // count. Only the zoom bit is compared, which leaves the other bits of a first call open.
         EXPECT_EQ(VisibleCounts(s, 95, 0, 8) & kBitZoom, kBitZoom);
         EXPECT_EQ(s.visCols, 11);
         // The same size again answers 0: bits are raised for a change in the counts, not for each
         // call.
         EXPECT_EQ(VisibleCounts(s, 95, 0, 8), 0u);
         EXPECT_EQ(VisibleCounts(s, 95, 80, 8), kBitZoom | kBitRows);
         EXPECT_EQ(s.visRows, 10);
       }},
      {"a grid of 0 counts as 1 pixel instead of dividing by it",
       [] {
         Zoom s;
         VisibleCounts(s, 95, 40, 0);
         EXPECT_EQ(s.visCols, 95);
         EXPECT_EQ(s.visRows, 40);
       }},
      {"last column 100 with 40 visible: 110 columns in all, the first at most 70",
       [] {
         Zoom s = Sample();
         // 95 lies past the limit of 110 - 40 = 70, so the clamp pulls the window back until its
         // right edge meets the total.
         s.firstCol = 95;
         EXPECT_EQ(ClampZoom(s), 1u);  // moved; the zoom bit is not asked for again
         EXPECT_EQ(s.totalCols, 110);
         EXPECT_EQ(s.firstCol, 70);
         EXPECT_EQ(s.lastCol, 110);
       }},
      {"a first column left of the series goes to its first column",
       [] {
         Zoom s = Sample();
         s.firstCol = -12;
         ClampZoom(s);
         EXPECT_EQ(s.firstCol, 0);
         EXPECT_EQ(s.lastCol, 40);
       }},
      {"a first row below the lowest value is raised to it; above the top margin lowered",
       [] {
         Zoom s = Sample();
         s.firstRow = 3;
         EXPECT_EQ(ClampZoom(s), kBitRows | 1u);
         EXPECT_EQ(s.firstRow, 10);
         EXPECT_EQ(s.lastRow, 40);
         // Above the upper limit of 70 - 30 = 40, so the row comes down to 40.
         s.firstRow = 55;
         ClampZoom(s);
         // 50 x 0.2 + 60 = 70 rows in all, 30 visible
         EXPECT_EQ(s.totalRows, 70);
         EXPECT_EQ(s.firstRow, 40);
       }},
      {"a settled window moves nothing and sets nothing",
       [] {
         Zoom s = Sample();
         const Zoom before = s;
         EXPECT_EQ(ClampZoom(s), 0u);
         EXPECT_EQ(s.firstCol, before.firstCol);
         EXPECT_EQ(s.firstRow, before.firstRow);
       }},
      {"a negative first row becomes 0 except in Percent mode",
       [] {
         for (unsigned mode : {kModeTraditional, kModeManual, kModePercent}) {
           Zoom s;
           s.mode = mode;
           // Starting at 5 makes the call a real change in all three modes, whether it ends at 0
           // or at -4; an unchanged row would answer 0 instead of the moved bits.
           s.firstRow = 5;
           EXPECT_EQ(SetZoomPRangeMin(s, -4), kBitsRowMoved);
           EXPECT_EQ(s.firstRow, mode == kModePercent ? -4 : 0) << mode;
         }
       }},
      {"an unchanged first row answers nothing",
       [] {
         Zoom s;
         s.firstRow = 7;
         EXPECT_EQ(SetZoomPRangeMin(s, 7), 0u);
       }},
      {"a percent series below 0 settles with its rows below 0",
       [] {
         Zoom s;
         s.mode = kModePercent;
         // The lower limit is the lowest value itself, -40, not 0. A clamp that stopped at 0 would
         // push a series lying wholly below zero out of view.
         SetDataLimits(s, 0, 50, -40, -5);
         s.visCols = 20;
         s.visRows = 10;
         s.firstRow = -100;
         ClampZoom(s);
         EXPECT_EQ(s.firstRow, -40);
         EXPECT_EQ(s.lastRow, -30);
       }},
      {"the span is at least 1",
       [] {
         Zoom s;
         // Equal lowest and highest values would give a span of 0; it is raised to 1, so a flat
         // series still has a height.
         SetDataLimits(s, 0, 1, 5, 5);
         EXPECT_EQ(s.span, 1);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.check();
  }
}

// Checks the values handed to the scroll bars and the moves made by scroll messages, wheels, row
// fitting and font zoom. The scroll functions do not apply the window's limits themselves, so some
// expected positions lie outside what ClampZoom would allow.
TEST(PFigureZoom, BarsScrollingAndWheels) {
  const Row rows[] = {
      {"total rows not above visible rows hide the vertical bar in every stack mode",
       [] {
         // 12345 stands for an unknown stack mode and must come back as 33001. The other three are
         // returned as given, even with the bar hidden.
         for (unsigned type : {33001u, 33002u, 33003u, 12345u}) {
           Zoom s;
           s.totalRows = 30;
           s.visRows = 30;
           const VertBar v = VertScrollBar(s, type, 900, 600);
           EXPECT_FALSE(v.shown) << type;
           EXPECT_EQ(v.max, 0);
           EXPECT_EQ(v.page, 0);
           EXPECT_EQ(v.stackType, type == 12345u ? 33001u : type);
         }
       }},
      {"without scrolling the bar counts rows from the top; the others the stack's pixels",
       [] {
         Zoom s = Sample();
         // Rows grow upwards while the bar counts downwards, so its position is what lies above
         // the window: 70 total - 40 last row = 30.
         const VertBar rowsBar = VertScrollBar(s, 33001, 900, 600);
         EXPECT_TRUE(rowsBar.shown);
         EXPECT_EQ(rowsBar.max, 70);
         EXPECT_EQ(rowsBar.page, 30);
         EXPECT_EQ(rowsBar.pos, 30);
         const VertBar fixed = VertScrollBar(s, 33002, 900, 600);
         EXPECT_EQ(fixed.max, 900);
         EXPECT_EQ(fixed.page, 600);
         EXPECT_EQ(fixed.pos, 600);
       }},
      {"the horizontal bar: shown when the columns exceed the window, hidden otherwise",
       [] {
         Zoom s = Sample();
         std::uint32_t bits = 0;
         HorzBar h = HorzScrollBar(s, bits);
         EXPECT_TRUE(h.set);
         EXPECT_TRUE(h.shown);
         EXPECT_EQ(h.max, 110);
         EXPECT_EQ(h.page, 40);
         EXPECT_EQ(h.pos, 0);
         // With 200 visible the total becomes 200 x 0.25 + 100 = 150, less than the window, so the
         // bar goes. ClampZoom has to run first, since it is what refreshes the total the bar is
         // compared with.
         s.visCols = 200;
         ClampZoom(s);
         h = HorzScrollBar(s, bits);
         EXPECT_FALSE(h.shown);
         EXPECT_EQ(h.max, 0);
       }},
      {"a first column at or past the last column steps back inside the series",
       [] {
         // HorzScrollBar changes the zoom as well as describing the bar: column 100 becomes 99,
         // the last column follows as 99 + 40 = 139, and the move is reported through the bits
         // argument. It does not apply ClampZoom's limit of 70.
         Zoom s = Sample();
         s.firstCol = 100;
         std::uint32_t bits = 0;
         HorzScrollBar(s, bits);
         EXPECT_EQ(s.firstCol, 99);
         EXPECT_EQ(s.lastCol, 139);
         EXPECT_EQ(bits, kBitsColumnMoved);
       }},
      {"horizontal messages move in whole columns and pages; the ends go to the series' ends (the last "
       "column whole in view, one free column after it)",
       [] {
         // All start at column 10 with 40 visible. A page left gives 10 - 40 = -30, left unclamped
         // here; the right end gives 100 + 2 - 40 = 62, below the clamp's limit of 70. Both thumb
         // codes take the track value as the new first column.
         struct Case {
           z::HCode code;
           int track, current;
           double first;
         } cases[] = {{z::HCode::LineRight, 0, 0, 11}, {z::HCode::LineLeft, 0, 0, 9},
                      {z::HCode::PageRight, 0, 0, 50}, {z::HCode::PageLeft, 0, 0, -30},
                      {z::HCode::ThumbTrack, 25, 10, 25}, {z::HCode::ThumbPosition, 4, 10, 4},
                      {z::HCode::Left, 0, 0, 0},      {z::HCode::Right, 0, 0, 62}};
         for (const Case& c : cases) {
           Zoom s = Sample();
           s.firstCol = 10;
           // Set by hand because the first column was changed without a clamp; the two must stay
           // 40 apart.
           s.lastCol = 50;
           EXPECT_NE(HScroll(s, c.code, c.track, c.current) & 0xA00000u, 0u);
           EXPECT_EQ(s.firstCol, c.first) << int(c.code);
           EXPECT_EQ(s.lastCol, c.first + 40);
         }
         Zoom s = Sample();
         // A thumb that has not left its current position asks for nothing, so no bits are raised.
         EXPECT_EQ(HScroll(s, z::HCode::ThumbTrack, 7, 7), 0u);
       }},
      {"vertical messages move whole rows; the thumb track runs against the bar",
       [] {
         // All start at row 20 with 30 visible. A page up reaches 50, past the clamp's limit of
         // 40, while a page down would be -10 and stops at 0 because the mode is Traditional. The
         // same thumb travel of 15 - 10 = 5 is added for ThumbPosition and subtracted for
         // ThumbTrack.
         struct Case {
           VCode code;
           int track, current;
           double first;
         } cases[] = {{VCode::LineUp, 0, 0, 21},     {VCode::LineDown, 0, 0, 19}, {VCode::PageUp, 0, 0, 50},
                      {VCode::PageDown, 0, 0, 0},    {VCode::ThumbPosition, 15, 10, 25},
                      {VCode::ThumbTrack, 15, 10, 15}, {VCode::Top, 0, 0, 10}, {VCode::Bottom, 0, 0, 30}};
         for (const Case& c : cases) {
           Zoom s = Sample();
           s.firstRow = 20;
           EXPECT_NE(VScroll(s, c.code, c.track, c.current) & 0xC00000u, 0u);
           EXPECT_EQ(s.firstRow, c.first) << int(c.code);
         }
       }},
      {"half a notch on either wheel moves nothing; a whole one moves one step",
       [] {
         Zoom s = Sample();
         s.firstRow = 20;
         s.firstCol = 10;
         Wheel(s, 60);
         // -119 must round towards zero; rounding down would turn it into a whole notch and move a
         // row.
         Wheel(s, -119);
         EXPECT_EQ(s.firstRow, 20);
         EXPECT_EQ(HWheel(s, 60, true), 0u);
         EXPECT_EQ(s.firstCol, 10);
         // 240 is two notches of 120, so the window rises two rows.
         Wheel(s, 240);
         EXPECT_EQ(s.firstRow, 22);
         EXPECT_EQ(HWheel(s, -120, true), kBitsColumnMoved | kBitHorz);
         EXPECT_EQ(s.firstCol, 9);
       }},
      {"the rows fit the boxes of the columns in view: centred after a resize or a jump, moved only as "
       "far as needed after a step",
       [] {
         Zoom s = Sample();
         s.firstRow = 20;
         s.visRows = 30;
         s.lastRow = 50;
         EXPECT_EQ(20, FittedFirstRow(s, RowFit::None, 0, 100));
         // Box bounds are inclusive: 30 to 49 is 20 rows, leaving 10 of the 30 free, and half of
         // those go below, 30 - 5 = 25.
         EXPECT_EQ(25, FittedFirstRow(s, RowFit::Centre, 30, 49));    // 20 rows: 5 free below, 5 above
         EXPECT_EQ(20, FittedFirstRow(s, RowFit::InView, 25, 45));    // in view already
         EXPECT_EQ(12, FittedFirstRow(s, RowFit::InView, 12, 30));    // below: the lowest box at the bottom
         // The highest box takes the top visible row: 60 - 30 + 1 = 31.
         EXPECT_EQ(31, FittedFirstRow(s, RowFit::InView, 40, 60));    // above: the highest at the top
         // 40 rows exceed the window by 10, so 5 are cut at each end and the view starts at 30 +
         // 5.
         EXPECT_EQ(35, FittedFirstRow(s, RowFit::InView, 30, 69));    // too many to show: centred
         EXPECT_EQ(20, FittedFirstRow(s, RowFit::Centre, 40, 30));    // no boxes: as it was
         // boxes that need more rows than the window shows are cut, never the latest column's: it
         // shows whole, its top when it is taller than the window
         const struct {
           double lo, hi;                 // the boxes in view
           std::optional<BoxSpan> newest;  // the latest column's, when in view
           // Centring 60 rows in 30 shows 15 to 44. A newest column at 50 to 59 moves that to 59 -
           // 30 + 1 = 30, one at 0 to 10 moves it to 0, and one at 20 to 30 already fits and moves
           // nothing.
           double first;
         } rows[] = {{0, 59, std::nullopt, 15},         // centred: both ends cut
                     {0, 59, BoxSpan{50, 59}, 30},      // at the top
                     {0, 59, BoxSpan{0, 10}, 0},        // at the bottom
                     {0, 59, BoxSpan{20, 30}, 15},      // inside already
                     {0, 59, BoxSpan{10, 59}, 30},      // taller than the window: its top
                     {30, 49, BoxSpan{48, 49}, 25}};    // all in view: centred as before
         for (const auto& r : rows)
           EXPECT_EQ(r.first, FittedFirstRow(s, RowFit::Centre, r.lo, r.hi, r.newest)) << r.lo << " " << r.hi;
       }},
      {"zoom: the font's height steps a scale of its own, keeping its sign; the column under the mouse "
       "stays under it",
       [] {
         EXPECT_EQ(-18, StepFontHeight(-16, 1));
         EXPECT_EQ(-14, StepFontHeight(-16, -1));
         // 15 is not on the scale, so a step goes to the nearest scale height in the direction
         // asked, 16 or 14, rather than adding a fixed amount.
         EXPECT_EQ(-16, StepFontHeight(-15, 1));
         EXPECT_EQ(-14, StepFontHeight(-15, -1));
         EXPECT_EQ(20, StepFontHeight(18, 1));
         EXPECT_EQ(-48, StepFontHeight(-48, 1));
         // The scale ends at 8 and 48. A height below it is brought up to 8 even when the step
         // asks for smaller.
         EXPECT_EQ(-8, StepFontHeight(-3, -1));
         // column 70 at 170 pixels: with 10-pixel boxes the window starts 17 columns before it
         EXPECT_EQ(53, KeepUnder(70, 170, 10));
         // 170 / 20 is 8.5, cut to 8 whole columns left of the mouse, so 70 - 8 = 62.
         EXPECT_EQ(62, KeepUnder(70, 170, 20));
         // A box size of 0 must not be divided by; the column itself becomes the first.
         EXPECT_EQ(70, KeepUnder(70, 0, 0));
       }},
      {"a horizontal wheel while the bar is hidden moves nothing",
       [] {
         Zoom s = Sample();
         s.firstCol = 10;
         // 360 would be three columns with the bar shown; the last argument alone stops it.
         EXPECT_EQ(HWheel(s, 360, false), 0u);
         EXPECT_EQ(s.firstCol, 10);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.check();
  }
}

// Checks the lookups between command ids, names and styles, and the parsing of ribbon text. The
// parsers differ on bad input: grid, reversals and manual size refuse it, while a percentage out
// of range is clamped and flagged.
TEST(PFigureZoom, ModesGridEditsAndPanes) {
  // modes: the series' styles, unknown ids become Traditional
  EXPECT_EQ(ChartStyleOf(kModeTraditional), 1);
  EXPECT_EQ(ChartStyleOf(kModePercent), 3);
  EXPECT_EQ(ChartStyleOf(kModeManual), 2);
  // The style lookup does not fall back by itself: an unknown id gives 0, and only KnownMode turns
  // it into Traditional.
  EXPECT_EQ(ChartStyleOf(32921), 0);
  EXPECT_EQ(KnownMode(32921), kModeTraditional);
  EXPECT_EQ(KnownMode(kModeManual), kModeManual);
  EXPECT_STREQ(ModeNodeName(kModePercent), L"Percent");
  // An id with no mode has no node name, so a caller has to test for null before using the result.
  EXPECT_EQ(ModeNodeName(1), nullptr);
  EXPECT_EQ(ModeOfName(L"manual"), kModeManual);
  EXPECT_EQ(ModeOfName(L"Boxes"), 0u);

  // the grid: the "X" height less 2, never below 1
  EXPECT_EQ(GridFromTextHeight(19), 17u);
  EXPECT_EQ(GridFromTextHeight(3), 1u);
  EXPECT_EQ(GridFromTextHeight(2), 1u);
  // 0 - 2 is negative and the result is unsigned, so the limit of 1 must be applied before the
  // conversion or the grid would become huge.
  EXPECT_EQ(GridFromTextHeight(0), 1u);

  // edits: 1 to 99 taken, 0 and 100 ignored
  struct IntCase {
    // The whole text has to be a number: "7x" is refused rather than read as 7, while spaces
    // around 12 are accepted.
    const wchar_t* text;
    std::optional<int> value;
  } ints[] = {{L"0", {}}, {L"1", 1}, {L"99", 99}, {L"100", {}}, {L"", {}}, {L"7x", {}}, {L" 12 ", 12}};
  for (const IntCase& c : ints) EXPECT_EQ(ParseGridOrReversals(c.text), c.value) << std::string(c.text, c.text + wcslen(c.text));

  // The second argument is the highest size allowed and is itself accepted; anything above it is
  // refused, not lowered to it.
  EXPECT_EQ(ParseManualSize(L"25.5", 25.5), 25.5);
  EXPECT_EQ(ParseManualSize(L"25.51", 25.5), std::nullopt);
  EXPECT_EQ(ParseManualSize(L"0", 25.5), std::nullopt);
  EXPECT_EQ(ParseManualSize(L"abc", 25.5), std::nullopt);

  // The limits 1.0 and 10.0 are inside the range and raise no error. Outside it the nearer limit
  // is returned together with the flag, so the caller can both use the value and report it.
  struct PctCase {
    const wchar_t* text;
    double value;
    bool error;
  } pcts[] = {{L"0.5", 1.0, true}, {L"12", 10.0, true}, {L"1.0", 1.0, false}, {L"10", 10.0, false}, {L"2.5", 2.5, false}};
  for (const PctCase& c : pcts) {
    const auto e = ParsePercentSize(c.text);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->value, c.value);
    EXPECT_EQ(e->rangeError, c.error);
  }
  EXPECT_FALSE(ParsePercentSize(L"").has_value());
  EXPECT_EQ(PercentRangeMessage(0.5), L"Percentage 0.50 outside of range (1.0 to 10.0)");

  // panes: the add kinds, and which stored children come back
  EXPECT_EQ(AddKind(kCmdAddVolume), L"Volume");
  EXPECT_EQ(AddKind(kCmdAddShorts), L"Shorts");
  EXPECT_EQ(AddKind(kCmdAddMarkups), L"Markups");
  EXPECT_EQ(AddKind(32950), L"");
  // A stored pane is matched without regard to case, and a numbered name such as Volume-01 comes
  // back as its plain kind. MACD shows that a name equal to its value is not enough; the kind must
  // be one this tab restores.
  struct Stored {
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* kind;
  } stored[] = {{L"PFigure", L"", L"PFigure"},   {L"pfigure", L"x", L"PFigure"},
                {L"Volume", L"Volume", L"Volume"}, {L"Volume-01", L"Volume", L"Volume"},
                {L"Shorts-02", L"Shorts", L"Shorts"}, {L"Volume", L"", L"Volume"},
                {L"Shadesy", L"", L""},            {L"MACD", L"MACD", L""}};
  for (const Stored& s : stored) EXPECT_EQ(StoredPaneKind(s.name, s.value), s.kind) << s.name;
}
