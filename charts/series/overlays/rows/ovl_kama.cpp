// Kaufman's adaptive moving average: an exponential average of the closes whose smoothing
// follows the efficiency ratio of the last n closes.
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"

namespace {

// In the standard definition a period n stands for the smoothing constant 2/(n+1): the default
// fast period 2 gives about 0.667 and the slow period 30 about 0.065. The efficiency ratio moves
// the average between the two, near the fast end in a steady trend and near the slow end in a
// choppy market.
enum : int { kPeriodsER = 0, kPeriodsFast, kPeriodsSlow };  // params, in declaration order
// The brush and the EMA pen are not drawn, yet they hold positions 0 and 2 of r.styles. Removing
// the brush would shift kPenKAMA.
enum : int { kBrushFillKama = 0, kPenKAMA, kPenEMA };            // styles

// The two Wants flags tell the kernel which columns are asked for, so the efficiency ratio, an
// on-request column, need not be delivered. Both results are handed over in either case.
void ComputeKama(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::KamaOut r = osc::Kama(bars, {p.Int(kPeriodsER), p.Int(kPeriodsFast), p.Int(kPeriodsSlow), p.Wants(kKamaValue),
                                     p.Wants(kKamaER)});
  OscTake(out, kKamaValue, std::move(r.kama));
  OscTake(out, kKamaER, std::move(r.er));
}

// The null last argument leaves the video address item as it is.
void AddressesKama(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"KAMA", L"https://en.wikipedia.org/wiki/Kaufman%27s_adaptive_moving_average",
                      nullptr);
}

}  // namespace

// The first call builds the row and later calls return the same object, so a change here reaches
// every KAMA series.
const OscRow& OscRow_KAMA() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"KAMA";
    r.seriesTag = L"Kaufman";
    r.seriesClass = L"GraphDSeriesKAMA";
    r.labelClass = L"GraphLabelKAMA";
    r.seriesNode = L"DSeriesKAMA";
    r.oldNodes = {L"GraphDSeriesKAMA"};
    r.calcType = 1;
    r.columns = kKamaColumns;
    r.columnNames = {L"KAMA", L"ER"};
    r.main = kKamaValue;
    r.onRequest = {kKamaER};  // what the average's smoothing is made from; nothing draws it
    r.compute = ComputeKama;
    r.overlay = true;
    r.labelOrder = 24030;
    // Periods are held to 1 - 999: a fast period of -1 would divide by zero.
    r.params = {
        {.key = L"PeriodsER", .def = 10, .editMin = 1, .editMax = 999, .script = L"ERperiods",
         .caption = L"Periods ER",
         .description = L"Number of look back periods used to calculate Efficiency Ratio, usually 10\nDSeriesKAMA.\n"
                        L"GetParam_i('ERperiods') &\nSetParam_i('ERperiods',10)"},
        {.key = L"PeriodsFast", .def = 2, .editMin = 1, .editMax = 999, .script = L"FASTperiods",
         .caption = L"Periods FAST",
         .description = L"Number of periods used to calculate the fastest smoothing constant, usually 2\nDSeriesKAMA.\n"
                        L"GetParam_i('FASTperiods') &\nSetParam_i('FASTperiods',2)"},
        {.key = L"PeriodsSlow", .def = 30, .editMin = 1, .editMax = 999, .script = L"SLOWperiods",
         .caption = L"Periods SLOW",
         .description = L"Number of periods used to calculate the slowest smoothing constant, usually 30\nDSeriesKAMA.\n"
                        L"GetParam_i('SLOWperiods') &\nSetParam_i('SLOWperiods',30)"},
    };
    // Kept in the order of the style enum, since the caption and the line refer to kPenKAMA by
    // position.
    r.styles = {
        // Stored and pasted, not drawn.
        {.key = L"BrushFill", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1)},
        {.key = L"PenKAMA", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(0, 150, 0)), .caption = L"Pen KAMA",
         .description = L"Pen used to draw the calculated KAMA"},
        {.key = L"PenEMA", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(255, 0, 0))},
    };
    // The average alone is cached, as slot a; the efficiency ratio has no slot and no entry in
    // r.values.
    r.cached = 1;
    // With the default periods the bracket reads (10,2,30). The average is shown to three decimals
    // here and to two in the legend.
    r.caption = {{L"KAMA%c (%i,%i,%i) ", "m012", -1}, {L"%.3f ", "a", kPenKAMA}};
    r.values = {{.name = L"KAMA", .a = kKamaValue}};
    r.legend = {{0, L"KAMA: %.2f", L"KAMA:"}};
    r.limits.unitStart = GDSET_MISSING;
    r.limits.unitColumns = {kKamaValue};
    r.lines = {{.column = kKamaValue, .style = kPenKAMA, .cached = 0, .x = OscX::kHalfBar}};
    r.hooks.seriesDeclared = AddressesKama;
    r.page.name = L"KAMA Overlay Label";
    r.page.refs = {L"External KAMA web references",
                   L"Kaufman's Adaptive Moving Average (KAMA) Overlay external web reference URL's"};
    r.page.groups = {{L"Calculations", L"KAMA overlay calculation parameters"},
                     {L"Cosmetics", L"Kaufman's Adaptive Moving Average (KAMA) overlay display cosmetics"}};
    r.menuId = 4041;
    // Must stay equal to the Properties command in the menu that follows.
    r.propertiesCommand = 33084;
    r.menu = {{L"Kaufmans (KAMA)", 33082, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0}, {L"Properties", 33084, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_KAMA);
