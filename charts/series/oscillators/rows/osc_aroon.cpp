// The Aroon row: how recently the window's highest high and lowest low came, as Up and Down
// lines or as their difference by the drawing style's bits, with crossings of Up over Down.
#include "charts/series/oscillators/rows/osc_range.h"

namespace {
// Positions in the styles list of the Aroon row, which DrawLines passes as pen numbers; reordering
// either side alone would swap the pens. The drawing style is a set of bits that chooses between
// the Up and Down pair and their difference, and both the drawing and the window limits ask the
// same two helpers below, so the scale fits the lines shown.
enum AroonStyle : int { kPenUp = 0, kPenDown, kBrushFill };

// Both bits, 2 and 4, must be set: 6 and 7 pass, while 2 or 4 alone does not.
bool UpDown(std::int32_t style) { return (style & 6) == 6; }
// Bit 1 is independent of the pair above, so style 7 shows the two lines and the difference
// together.
bool Oscillator(std::int32_t style) { return (style & 1) != 0; }

// Draws the lines itself, because which ones appear depends on the drawing style; the row
// therefore lists no fixed lines. It runs as the drawAfter hook and needs the series as a
// GraphDSeriesOsc for GetDrawStyle and DrawLine. With any other series type, or a style that has
// neither choice set, it draws nothing.
void DrawLines(OscSeriesCore& s, GraphLabelOsc& l, CDC*, plat::Graphics& gr) {
  auto* series = dynamic_cast<GraphDSeriesOsc*>(&s.Series());
  if (!series) return;
  const std::int32_t style = series->GetDrawStyle();
  if (UpDown(style)) {
    series->DrawLine(gr, l, {.column = kAroonHi, .style = kPenUp, .cached = 0});
    series->DrawLine(gr, l, {.column = kAroonLo, .style = kPenDown, .cached = 1});
  }
  // The difference borrows the Up pen and names no cached slot, since the row's two slots belong
  // to Up and Down.
  if (Oscillator(style)) series->DrawLine(gr, l, {.column = kAroonDiff, .style = kPenUp});
}
}  // namespace

// Returns the one Aroon row, built on the first call. Limits and drawing are set through hooks
// here, because both change with the drawing style and cannot be fixed in the row.
const OscRow& OscRow_Aroon() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"Aroon";
    r.seriesClass = L"GraphDSeriesAroon";
    r.labelClass = L"GraphLabelAroon";
    r.seriesNode = L"DSeriesAroon";
    r.base = OscBase::kPlain;
    r.signals = true;
    r.calcType = 1;
    r.columns = kAroonColumns;
    r.columnNames = {L"AroonHi", L"AroonLo", L"AroonDiff"};
    r.main = kAroonHi;
    r.xPlacement = OscX::kBarWidth;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // One call gives all three columns. By the usual formula with 25 periods, a high 5 bars ago
      // gives Up 80, a low 20 bars ago gives Down 20, and the difference is 60.
      osc::AroonOut a = osc::Aroon(b, p.Int(0));
      OscTake(out, kAroonHi, std::move(a.up));
      OscTake(out, kAroonLo, std::move(a.down));
      OscTake(out, kAroonDiff, std::move(a.diff));
    };
    // Stored, edited and pasted with the series; nothing draws them.
    r.seriesParams = {{.key = L"HiLevel", .def = 70, .isPeriod = false},
                      {.key = L"LoLevel", .def = 30, .isPeriod = false}};
    r.seriesStyles = {{.key = L"PenHiLevel", .pen = OscPen(0, 0, 0)},
                      {.key = L"PenMedium", .pen = OscPen(0, 0, 0)},
                      {.key = L"PenLoLevel", .pen = OscPen(0, 0, 0)}};
    // No edit range; the period is kept at least 1.
    r.params = {{.key = L"PeriodsAroon", .def = 25, .script = L"Aroonperiods", .caption = L"Lookback Period",
                 .description = L"Aroon indication calculation lookback periods, usually 25\nDSeriesAroon.\n"
                                L"GetParam_i('AroonPeriods') & SetParam_i('AroonPeriods',25)"}};
    r.styles = {{.key = L"PenAroonUp", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(0, 150, 0)),
                 .caption = L"Aroon Up", .description = L"Pen used to draw the calculated Aroon-Up data series"},
                {.key = L"PenAroonDown", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(255, 0, 0)),
                 .caption = L"Aroon Down", .description = L"Pen used to draw the calculated Aroon-Down data series"},
                {.key = L"BrushFill", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1)}};
    // Slots 0 and 1, filled by DrawLines for Up and Down; a further cached line needs a higher
    // count.
    r.cached = 2;
    r.caption = {{L"AROON%c (%i)", "m0", -1}};
    r.captionDropsBackground = false;
    // The last two entries have a kind in place of a column, because they report the crossing's
    // state and age and not a stored number.
    r.values = {{.name = L"AroonHI", .a = kAroonHi},
                {.name = L"AroonLO", .a = kAroonLo},
                {.name = L"AroonDiff", .a = kAroonDiff},
                {.name = L"BoS", .kind = OscValueKind::kBoS},
                {.name = L"BoSage", .kind = OscValueKind::kBoSage}};
    r.legend = {{0, L"HI: %.2f", L"HI:"}, {1, L"LO: %f", L"LO:"}, {2, L"Diff: %.2f", L"Diff:"}};
    r.mapLetters = L"YM";
    r.mapColumn = kAroonHi;
    // Up is the main side and Down the one it is compared with; exchanging them would turn buy
    // crossings into sell crossings. The age counted here goes with the BoSage value above.
    r.crossing = {.main = kAroonHi, .compare = kAroonLo, .carryState = false, .countAge = true};
    // Up and Down are percentages, so the unit's range is fixed and does not depend on the values
    // found.
    r.hooks.afterUnit = [](OscSeriesCore& s, int unit) { s.SetUnitLimits(unit, 0, 100); };
    // Ignores the incoming measurements and sets fixed limits by drawing style. If neither style
    // test passes, lo and hi keep the values they came in with.
    r.hooks.windowLimits = [](OscSeriesCore& s, double, double, double& lo, double& hi) {
      const std::int32_t style = s.Series().GetDrawStyle();
      if (UpDown(style)) lo = 0, hi = 100;
      // Must come after the test above: with style 7 both apply, and the wider range of -100 to
      // 100 has to win so that the difference fits as well as the two lines.
      if (Oscillator(style)) lo = -100, hi = 100;
      return true;
    };
    r.hooks.drawAfter = DrawLines;
    r.page.name = L"Aroon Chart Label";
    r.page.refs = {L"External Aroon web references", L"Aroon Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"Aroon indicator (Aroon) oscillator calculation parameters"},
                     {L"Cosmetics", L"Aroon indicators display cosmetics"}};
    // Where a chart page lists its series' stacks, the series-level levels and pens.
    r.page.stackGroups = {
        {{L"High & Low level Regions", L"Aroon data series high and low level region parameters"},
         {{OscPageItemKind::kValue, L"HiLevel", L"High level value", L"Arbitrary high level value, usual values (70,80,90)"},
          {OscPageItemKind::kValue, L"LoLevel", L"Low level value", L"Arbitrary low level value, usual values (10,20,30)"}}},
        {{L"High & Low level Cosmetics", L"Aroon data series high and low level signal cosmetics"},
         {{OscPageItemKind::kPen, L"PenHiLevel", L"High Level Pen", L"Pen used to annotate the Over Bought line"},
          {OscPageItemKind::kPen, L"PenMedium", L"Medium Pen", L"Pen used to annotate the Medium line"},
          {OscPageItemKind::kPen, L"PenLoLevel", L"Low Level Pen", L"Pen used to annotate the low level line"}}}};
    r.page.buySell = {L"Buy-Sell Cosmetics", L"Aroon data series buy and sell (X-Over) signal cosmetics"};
    r.page.buyPen = L"Pen that will be used to mark-up Aroon buy (X-over) signals";
    r.page.sellPen = L"Pen that will be used to mark-up Aroon sell (X-over) signals";
    r.page.radius = L"Radius of drawn circular buy-sell signal image in pixels";
    r.menuId = 4008;
    r.propertiesCommand = 32852;
    r.menu = {{L"Buy Signals", 32827, 1}, {L"Sell Signals", 32828, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
              {L"Paste", 33183, 0},       {nullptr, 0, 0},            {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_Aroon);
