// Keltner channels: an exponential average of the close with channels a multiple of the average
// true range above and below it (the average itself is not drawn). GDI lines.
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"

namespace {

// Positions in r.params. The offset is third there, although the caption prints it between the two
// periods.
enum : int { kEma = 0, kAtr, kOffset };  // params
enum : int { kPenChannels = 0 };

// The offset is read with Dbl because its parameter has a double holder, while the two periods are
// read as integers. With an average of 100, a true range of 2 and the default offset 3.0, the
// channels lie at 106 and 94.
void ComputeKeltner(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::KeltnerOut r = osc::Keltner(bars, {p.Int(kEma), p.Int(kAtr), p.Dbl(kOffset)});
  // Storing starts at column 1: kKcUnused is column 0 of the record and gets nothing here, but it
  // has to stay so that the later columns keep their places.
  OscTake(out, kKcEma, std::move(r.ema));
  OscTake(out, kKcAtr, std::move(r.atr));
  OscTake(out, kKcUpper, std::move(r.upper));
  OscTake(out, kKcLower, std::move(r.lower));
}

void AddressesKeltner(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"Keltner", L"https://en.wikipedia.org/wiki/Keltner_channel", nullptr);
}

}  // namespace

// One shared row, built on first use. The average and the true range are columns but not lines, so
// they have no cached slot and no entry in r.values.
const OscRow& OscRow_Keltner() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"Keltner";
    r.seriesClass = L"GraphDSeriesKeltner";
    r.labelClass = L"GraphLabelKeltner";
    r.seriesNode = L"DSeriesKeltner";
    r.oldNodes = {L"GraphDSeriesKeltner"};
    r.calcType = 1;
    r.columns = kKcColumns;
    // The first name stands for the empty column 0 and keeps the other names level with the column
    // enum.
    r.columnNames = {L"unused", L"EMA", L"ATR", L"upper", L"lower"};
    // The main column is the average, although the drawn lines are the two channels.
    r.main = kKcEma;
    r.compute = ComputeKeltner;
    r.overlay = true;
    r.labelOrder = 24040;
    // The offset differs from the periods in three ways: it is held as a double, it is marked as
    // not being a period, and it asks for recalculation on edit. Its fractional range of 0.5 to
    // 5.0 would be lost in an integer holder.
    r.params = {
        {.key = L"PeriodsEMA", .def = 20, .editMin = 5, .editMax = 50, .script = L"EMAperiods",
         .caption = L"Periods EMA",
         .description = L"Number of periods used to calculate exponential moving average for closing price, usually 20\n"
                        L"DSeriesKeltner.\nGetParam_i('EMAperiods') &\nSetParam_i('EMAperiods',20)"},
        {.key = L"PeriodsATR", .def = 10, .editMin = 5, .editMax = 50, .script = L"ATRperiods",
         .caption = L"Periods ATR",
         .description = L"Number of periods used to calculate the Average True Range, usually 10\nDSeriesKeltner.\n"
                        L"GetParam_i('ATRperiods') &\nSetParam_i('ATRperiods',10)"},
        {.key = L"OffsetsATR", .holder = OscHolder::kDouble, .def = 3.0, .editMin = 0.5, .editMax = 5.0,
         .isPeriod = false, .recalcOnEdit = true, .script = L"ATRoffset", .caption = L"Offset ATR",
         .description = L"Offset factor used to extend ATR above and below the exponential moving average, usually 3.0\n"
                        L"DSeriesKeltner.\nGetParam_d('ATRoffset') &\nSetParam_d('ATRoffset',3.0)"},
    };
    r.styles = {{.key = L"PenChannels", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(0, 150, 0)),
                 .caption = L"Channels Pen", .description = L"Pen used to draw upper and lower Keltner channels"}};
    // Cached: a upper, b lower.
    r.cached = 2;
    // The digits 021 print the EMA period, the offset and then the ATR period, as in (20,3.0,10).
    // The order has to match %i, %.1f, %i, since a double read through %i is undefined behaviour
    // in printf-style formatting. The letters ba put the lower channel before the upper.
    r.caption = {{L"Keltner%c (%i,%.1f,%i) ", "m021", -1}, {L"%.2f, %.2f ", "ba", kPenChannels}};
    r.values = {{.name = L"KeltnerHi", .a = kKcUpper}, {.name = L"KeltnerLo", .a = kKcLower}};
    r.legend = {{0, L"KeltnerHi: %.2f", L"KeltnerHi:"}, {1, L"KeltnerLo: %.2f", L"KeltnerLo:"}};
    r.limits.unitStart = GDSET_MISSING;
    r.limits.unitColumns = {kKcUpper, kKcLower};
    r.limits.windowRequire = kKcUpper;
    r.limits.windowValues = {0, 1};
    // Goes with the gdi flag on both lines below.
    r.antialias = false;
    r.lines = {{.column = kKcUpper, .style = kPenChannels, .cached = 0, .x = OscX::kHalfBar, .gdi = true},
               {.column = kKcLower, .style = kPenChannels, .cached = 1, .x = OscX::kNone, .gdi = true}};
    r.hooks.seriesDeclared = AddressesKeltner;
    r.page.name = L"Keltner Channels Overlay Label";
    r.page.refs = {L"External Keltner web references", L"Keltner Channels Overlay, external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Keltner Channels overlay calculation parameters"},
                     {L"Cosmetics", L"Keltner channels overlay display cosmetics"}};
    r.menuId = 4039;
    // The same number as the menu's Properties entry; keep them equal.
    r.propertiesCommand = 33081;
    r.menu = {{L"Keltner Channels", 33077, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0}, {L"Properties", 33081, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_Keltner);
