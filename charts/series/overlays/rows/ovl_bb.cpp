// Bollinger bands: a simple average of the closes with bands a multiple of the window's
// standard deviation above and below it, filled between.
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"

namespace {

// Declares the Bollinger band overlay as a table row that the indicator frame carries out.
// ComputeBB passes the two parameters to the shared kernel and hands its three columns to the
// frame; the row then says how those columns are cached, captioned, scaled, filled and drawn. The
// pieces refer to each other by number, so the enums here, the params and styles lists and the
// cached slots must change together.
enum : int { kPeriodsBB = 1, kK = 0 };               // params, in declaration order
enum : int { kBrushFillBB = 0, kPenBands, kPenSMA };  // styles

void ComputeBB(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  // Periods come first for the kernel although K is declared first, which is why the parameters
  // are read by name. With an average of 50, a deviation of 1.5 and K at 2, the bands lie at 53
  // and 47.
  osc::BollingerOut r = osc::Bollinger(bars, p.Int(kPeriodsBB), p.Dbl(kK));
  OscTake(out, kBBUpper, std::move(r.upper));
  OscTake(out, kBBMiddle, std::move(r.middle));
  OscTake(out, kBBLower, std::move(r.lower));
}

void AddressesBB(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"BB", L"https://en.wikipedia.org/wiki/Bollinger_Bands",
                      L"https://www.youtube.com/results?search_query=bollinger+bands");
}

}  // namespace

// Built once, on the first call, and then shared by reference, so later callers see the same row.
const OscRow& OscRow_BB() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"BB";
    r.seriesClass = L"GraphDSeriesBB";
    r.labelClass = L"GraphLabelBB";
    r.seriesNode = L"DSeriesBB";
    r.oldNodes = {L"GraphDSeriesBB"};
    r.calcType = 1;
    r.columns = kBBColumns;
    r.columnNames = {L"upper", L"middle", L"lower"};
    r.main = kBBMiddle;
    r.compute = ComputeBB;
    r.overlay = true;
    r.labelOrder = 20001;
    // K is a multiplier and not a number of bars, hence isPeriod = false. The script names, not
    // the keys, are what the descriptions quote, so a renamed script needs its description changed
    // too.
    r.params = {
        {.key = L"KValue", .holder = OscHolder::kDouble, .def = 2.0, .isPeriod = false, .recalcOnEdit = true,
         .script = L"Kvalue", .caption = L"K Value",
         .description = L"Standard deviation multiplier for upper and lower bands, usually 2.0\nDSeriesBB.\n"
                        L"GetParam_d('Kvalue') &\nSetParam_d('Kvalue', 2.0)"},
        {.key = L"SMAperiods", .def = 20, .script = L"SMAperiods", .caption = L"SMA Periods",
         .description = L"Number of periods used to calculate simple moving average, usually 20\nDSeriesBB.\n"
                        L"GetParam_i('SMAperiods') &\nSetParam_i('SMAperiods',20)"},
    };
    r.styles = {
        {.key = L"BrushFill", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1),
         .caption = L"Fill Brush",
         .description = L"Brush used to fill between the upper and lower Bollinger Bands.  Transparency usually around 20"},
        {.key = L"PenBands", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 150, 0)),
         .caption = L"Bands Pen", .description = L"Pen used to draw and label the upper and lower Bollinger Bands"},
        {.key = L"PenSMA", .kind = OscStyleKind::kPen, .pen = OscPen(2, 1, OscRGB(0, 150, 0)), .caption = L"SMA Pen",
         .description = L"Pen used to draw and label the calculated simple moving average (SMA)"},
    };
    // Cached: a upper, b middle, c lower.
    r.cached = 3;
    // Each letter or digit feeds one format field in turn: digits are parameter positions, letters
    // cached slots. "10" gives periods, then K, so the defaults read (20,2.0); the prices follow
    // as lower, middle, upper. Field types must match, %i for the periods and %.1f for K.
    r.caption = {{L"BB%c (%i,%.1f) ", "m10", -1},
                 {L"%.2f, ", "c", kPenBands},
                 {L"%.2f, ", "b", kPenSMA},
                 {L"%.2f", "a", kPenBands}};
    r.values = {{.name = L"BB+", .a = kBBUpper}, {.name = L"BBsma", .a = kBBMiddle}, {.name = L"BB-", .a = kBBLower}};
    r.legend = {{0, L"BB+: %.2f", L"BB+:"}, {1, L"BBsma: %.2f", L"BBsma:"}, {2, L"BB-: %.2f", L"BB-:"}};
    r.limits.unitStart = GDSET_MISSING;
    // The upper and lower bands are enough for the range, because the average lies between them
    // for any K of zero or more.
    r.limits.unitColumns = {kBBUpper, kBBLower};
    r.limits.windowRequire = kBBMiddle;
    r.limits.windowValues = {0, 2};
    // Slots 0 and 2 are the upper and lower band here, in the lines below and in the caption
    // letters, so they can't be renumbered in one place alone.
    r.bands = {{.upper = kBBUpper, .lower = kBBLower, .brush = kBrushFillBB, .cachedUpper = 0, .cachedLower = 2}};
    r.lines = {{.column = kBBUpper, .style = kPenBands, .cached = 0},
               {.column = kBBLower, .style = kPenBands, .cached = 2},
               {.column = kBBMiddle, .style = kPenSMA, .cached = 1}};
    r.hooks.seriesDeclared = AddressesBB;
    r.page.name = L"Bollinger Bands (BB) Overlay Label";
    r.page.refs = {L"External BB web references", L"Bollinger Bands(BB) Overlay, external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Bollinger Bands (BB) overlay calculation parameters"},
                     {L"Cosmetics", L"Bollinger Bands (BB) overlay display cosmetics"}};
    r.menuId = 4040;
    r.propertiesCommand = 33912;
    // The last entry repeats propertiesCommand; the two numbers have to stay equal.
    r.menu = {{L"Bollinger Bands (BB)", 32830, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0}, {L"Properties", 33912, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_BB);
