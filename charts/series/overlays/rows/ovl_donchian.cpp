// Donchian (price) channels: the highest high and lowest low of a lookback window and their mean.
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"

namespace {

// Indexes into r.styles, so they have to follow the order in which the row below lists its pens:
// the band pen is 0 and the mean pen is 1. The caption and the lines pick their pens by these
// numbers.
enum : int { kPenBand = 0, kPenMean };

// The kernel does the arithmetic and this function files its three results under the row's
// columns. A window with highs 10, 12, 11 and lows 8, 9, 7 has upper 12, lower 7 and mean 9.5.
// Parameter 0 is the lookback, the one entry of r.params.
void ComputeDonchian(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::DonchianOut r = osc::Donchian(bars, p.Int(0));
  OscTake(out, kDcUpper, std::move(r.upper));
  OscTake(out, kDcLower, std::move(r.lower));
  OscTake(out, kDcMean, std::move(r.mean));
}

void AddressesDonchian(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"Donchian", L"https://en.wikipedia.org/wiki/Donchian_channel", L"");
}

}  // namespace

// The row is built by the lambda on the first call and kept for the life of the program, so
// callers can hold the reference. The series constructor passes this same row to its base.
const OscRow& OscRow_Donchian() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"Donchian";
    r.seriesClass = L"GraphDSeriesDonchian";
    r.labelClass = L"GraphLabelDonchian";
    // This name has to stay out of dropNodes below, since settings stored under a name in that
    // list are dropped. That list already holds the class-like form "DSeriesDonchian".
    r.seriesNode = L"Donchian";
    r.debugPrefix = L"DSeriesDonchian";
    // Settings stored under the older names are dropped, not carried over.
    r.dropNodes = {L"DSeriesPChan", L"PriceChannels", L"DSeriesDonchian", L"GraphDSeriesPChan"};
    r.calcType = 1;
    r.columns = kDcColumns;
    r.columnNames = {L"upper", L"lower", L"mean"};
    r.main = kDcMean;
    r.compute = ComputeDonchian;
    r.overlay = true;
    r.labelOrder = 29100;
    // The key names the stored setting while the script name is what GetParam_i and SetParam_i
    // take, so the two can differ. Changing either one breaks saved settings or scripts
    // respectively.
    r.params = {{.key = L"PeriodsPC", .def = 20, .editMin = 5, .editMax = 50, .script = L"DCperiods",
                 .caption = L"Lookback Period",
                 .description = L"Number of lookback periods used to calculate upper and lower bounds, usually 20\n"
                                L"DSeriesDonchian.\nGetParam_i('DCperiods') &\nSetParam_i('DCperiods',20)"}};
    r.styles = {
        {.key = L"PenBandPC", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(128, 0, 0)),
         .caption = L"Bands Pen", .description = L"Pen used to draw the upper and lower Donchian Price Channels bands"},
        {.key = L"PenMeanPC", .kind = OscStyleKind::kPen, .pen = OscPen(2, 1, OscRGB(128, 0, 0)),
         .caption = L"Mean Pen", .description = L"Pen used to draw the mean Donchian Price Channels line"},
    };
    // Cached: a upper, b mean, c lower.
    r.cached = 3;
    // Letters select cached slots (a is slot 0) and digits after the m select parameters, in the
    // order the format consumes them. The label therefore reads lookback, lower, mean, upper, and
    // the last member names the pen that goes with the piece.
    r.caption = {{L"Donchian%lc (%i) ", "m0", -1}, {L" %.2f,", "c", kPenBand}, {L" %.2f", "b", kPenMean},
                 {L" %.2f", "a", kPenBand}};
    r.values = {{.name = L"DChi", .a = kDcUpper}, {.name = L"DClo", .a = kDcLower}, {.name = L"DC", .a = kDcMean}};
    // The leading number is a position in r.values, not a cached slot: 1 is DClo here, whereas
    // cached slot 1 holds the mean.
    r.legend = {{0, L"U: %.2f", L"U:"}, {1, L"L: %.2f", L"L:"}};
    r.limits.unitStart = GDSET_MISSING;
    r.limits.unitColumns = {kDcUpper, kDcLower};
    r.limits.windowRequire = kDcUpper;
    r.limits.windowValues = {0, 1};
    // Upper and lower share one pen, so editing it restyles both bands. The cached numbers must
    // agree with the letters in the caption: 0 for a, 2 for c, 1 for b.
    r.lines = {{.column = kDcUpper, .style = kPenBand, .cached = 0},
               {.column = kDcLower, .style = kPenBand, .cached = 2},
               {.column = kDcMean, .style = kPenMean, .cached = 1}};
    r.hooks.seriesDeclared = AddressesDonchian;
    r.page.name = L"Price Channels (Donchian) Overlay Label";
    r.page.refs = {L"External (Donchian)web references",
                   L"Price Channels (Donchian) Overlay, external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Price Channels (Donchian) Overlay, calculation parameters"},
                     {L"Cosmetics", L"Price Channels (Donchian) Overlay, display cosmetics"}};
    r.menuId = 4042;
    // Has to equal the command of the Properties entry in the menu below.
    r.propertiesCommand = 33094;
    r.menu = {{L"Price Channels (PChan)", 33089, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0}, {L"Properties", 33094, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_Donchian);
