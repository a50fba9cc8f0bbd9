// The Ichimoku cloud: conversion and base lines, the lagging close, and the two leading spans
// drawn 26 units ahead with the cloud between them in one of two colours.
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"

namespace {

// Chikou comes before Senkou here, so the Senkou window is parameter 3 and not 2. A new parameter
// has to be added at the same place in r.params.
enum : int { kTenkan = 0, kKijun, kChikou, kSenkou };  // params, in declaration order
// Positions in r.styles: five pens at 0 to 4, then the two cloud brushes at 5 and 6.
enum : int { kPenTenkan = 0, kPenKijun, kPenSenkouA, kPenSenkouB, kPenChikou, kBrushAoB, kBrushBoA };

// The kernel takes its windows in the order Tenkan, Kijun, Senkou, Chikou, which differs from the
// declaration order. The defaults therefore go in as 9, 26, 52, 26. All four are integers, so a
// swapped pair would compile and quietly give wrong lines.
void ComputeIchimoku(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::IchimokuOut r = osc::Ichimoku(bars, {p.Int(kTenkan), p.Int(kKijun), p.Int(kSenkou), p.Int(kChikou)});
  OscTake(out, kIcTenkan, std::move(r.tenkan));
  OscTake(out, kIcKijun, std::move(r.kijun));
  OscTake(out, kIcChikou, std::move(r.chikou));
  OscTake(out, kIcSenkouA, std::move(r.senkouA));
  OscTake(out, kIcSenkouB, std::move(r.senkouB));
}

// The axis covers the highest Senkou A and the lowest Senkou B of the bars in view.
bool LimitsIchimoku(OscSeriesCore& s, double from, double to, double& lo, double& hi) {
  // Both limits start as missing, and a limit stays so when no bar in view has a value for its
  // span.
  lo = hi = GDSET_MISSING;
  for (OscItem* it : s.UnitItemsInView(s.Series().PeriodUnits(), from, to)) {
    // Entries without a positive date are passed over, as are bars before the left edge of the
    // window.
    if (it->date <= 0 || it->date < from) continue;
    // Stopping at the first date past the right edge relies on the items coming in ascending date
    // order.
    if (it->date > to) break;
    const double a = it->v[kIcSenkouA], b = it->v[kIcSenkouB];
    // The missing test on the value keeps the marker itself out of the comparison, and the one on
    // the limit lets the first real value seed it. Senkou A values of missing, 101, 99, 103 take
    // hi to 101, leave it there, then raise it to 103. The next line does the same downwards for
    // Senkou B.
    if (!seriescalc::IsMissing(a) && (seriescalc::IsMissing(hi) || a > hi)) hi = a;
    if (!seriescalc::IsMissing(b) && (seriescalc::IsMissing(lo) || b < lo)) lo = b;
  }
  // The result is true even when no span value was found, so the caller can receive missing limits
  // together with true.
  return true;
}

// Only empty address items are filled, so an address the user has entered survives a later
// declaration.
void AddressesIchimoku(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"Ichimoku", L"https://en.wikipedia.org/wiki/Ichimoku_Kink%C5%8D_Hy%C5%8D",
                      L"https://www.youtube.com/results?search_query=ichimoku+cloud");
}

}  // namespace

// Built once on the first call and shared from then on. Styles, parameters, cached slots and
// values refer to one another by position, so an insertion in one list means checking the indexes
// in the others.
const OscRow& OscRow_Ichimoku() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"Ichimoku";
    r.seriesClass = L"GraphDSeriesIchimoku";
    r.labelClass = L"GraphLabelIchimoku";
    r.seriesNode = L"DSeriesIchimoku";
    r.oldNodes = {L"GraphDSeriesIchimoku"};
    r.calcType = 1;
    r.columns = kIcColumns;
    r.columnNames = {L"Tenkan", L"Kijun", L"Chikou", L"Senkou A", L"Senkou B"};
    r.main = kIcKijun;
    r.compute = ComputeIchimoku;
    r.overlay = true;
    r.labelOrder = 24025;
    // Supplies the drawing date for whatever is marked shifted below, the band and the two span
    // lines. The shift depends on the bar's date and unit alone: 26 weeks for weekly bars, 36 days
    // for daily ones. Editing the Kijun or Senkou periods changes the values but not the distance
    // ahead.
    r.shiftDate = IchimokuCloudDate;
    r.params = {
        {.key = L"PeriodsTenkan", .def = 9, .editMin = 2, .editMax = 30, .script = L"Tenkanperiods",
         .caption = L"Periods Tenkan",
         .description = L"Number of periods used to calculate simple moving average, usually 9\nDSeriesIchimoku.\n"
                        L"GetParam_i('TenkanPeriods') &\nSetParam_i('TenkanPeriods',9)"},
        {.key = L"PeriodsKijun", .def = 26, .editMin = 10, .editMax = 50, .script = L"Kijunperiods",
         .caption = L"Periods Kijun",
         .description = L"Number of periods used to calculate simple moving average, usually 26\nDSeriesIchimoku.\n"
                        L"GetParam_i('KijunPeriods') &\nSetParam_i('KijunPeriods',26)"},
        // The Chikou window has no item on the page.
        {.key = L"PeriodsChikou", .def = 26, .editMin = 10, .editMax = 50, .script = L"Chikouperiods"},
        {.key = L"PeriodsSenkou", .def = 52, .editMin = 10, .editMax = 104, .script = L"Senkouperiods",
         .caption = L"Periods Senkou",
         .description = L"Number of periods of the Senkou B window, usually 52\nDSeriesIchimoku.\n"
                        L"GetParam_i('SenkouPeriods') &\nSetParam_i('SenkouPeriods',52)"},
    };
    // The five pens differ in key, colour and texts but share the rest, so this builds them from
    // those four.
    auto pen = [](const wchar_t* key, COLORREF c, const wchar_t* caption, const wchar_t* description) {
      return OscStyle{.key = key, .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, c), .caption = caption,
                      .description = description};
    };
    // The order must match the style enum above, because the lines, the caption and the band find
    // their pens and brushes by position.
    r.styles = {
        pen(L"PenTenkan", OscRGB(0, 0, 255), L"Tenkan Pen", L"Pen used to draw the Tenkan line"),
        pen(L"PenKijun", OscRGB(255, 0, 0), L"Kijun Pen", L"Pen used to draw the Kijun line"),
        pen(L"PenSenkouA", OscRGB(0, 150, 0), L"SenkouA Pen", L"Pen used to draw the SenkouA Band"),
        pen(L"PenSenkouB", OscRGB(255, 0, 0), L"SenkouB Pen", L"Pen used to draw the SenkouB Band"),
        pen(L"PenChikou", OscRGB(0, 150, 0), L"Chikou Pen",
            L"Pen used to draw the Chikou Band, close lagging by Senkou periods"),
        {.key = L"BrushSenkouAoB", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1),
         .caption = L"Fill Brush SenkouA > B",
         .description = L"Brush used to fill the regions between the SenkouA & B lines when SenkouA value is greater "
                        L"than SenkouB value"},
        {.key = L"BrushSenkouBoA", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(255, 0, 0), 3, 40, 1),
         .caption = L"Fill Brush SenkouB > A",
         .description = L"Brush used to fill the regions between the SenkouB & A lines when SenkouB value is greater "
                        L"than SenkouA value"},
    };
    // Has to follow the assignment of r.styles, which replaces the whole list and would discard a
    // key set earlier.
    r.styles[kPenChikou].oldKey = L"PenBands";  // what older trees stored the Chikou pen as
    // Cached: a Tenkan, b Kijun, c Chikou, d Senkou A, e Senkou B.
    r.cached = 5;
    // The digits 013 pick the Tenkan, Kijun and Senkou windows and skip Chikou, giving (9,26,52)
    // with the defaults. The values then follow as a, b, d, e and c, so the lagging close is
    // printed last though it sits in the middle slot.
    r.caption = {{L"Ichimoku%c (%i,%i,%i) ", "m013", -1}, {L"%.2f, ", "a", kPenTenkan},
                 {L"%.2f, ", "b", kPenKijun}, {L"%.2f, ", "d", kPenSenkouA},
                 {L"%.2f, ", "e", kPenSenkouB}, {L"%.2f ", "c", kPenChikou}};
    r.values = {{.name = L"TenkanSen", .a = kIcTenkan}, {.name = L"KijunSen", .a = kIcKijun},
                {.name = L"Chikou", .a = kIcChikou}, {.name = L"SenkouA", .a = kIcSenkouA},
                {.name = L"SenkouB", .a = kIcSenkouB}};
    // Each number is a position in r.values just above, so reordering that list would put values
    // under the wrong legend texts.
    r.legend = {{0, L"TenkanSen: %.2f", L"TenkanSen:"}, {1, L"KijunSen: %.2f", L"KijunSen:"},
                {2, L"Chikou: %.2f", L"Chikou:"}, {3, L"SenkouA: %.2f", L"SenkouA:"},
                {4, L"SenkouB: %.2f", L"SenkouB:"}};
    r.limits.unitStart = GDSET_MISSING;
    r.limits.unitColumns = {kIcSenkouA, kIcSenkouB};
    // This row sets no windowRequire or windowValues as the Donchian and Keltner rows do; the
    // limits of the visible window come from this hook.
    r.hooks.windowLimits = LimitsIchimoku;
    // The cloud: A over B in one colour, elsewhere (equal included) the other, at a fixed alpha.
    r.bands = {{.upper = kIcSenkouA, .lower = kIcSenkouB, .brush = kBrushAoB, .brushBelow = kBrushBoA, .alpha = 32,
                .shifted = true, .cachedUpper = 3, .cachedLower = 4}};
    // The span lines name no cached slot because the band above already assigns 3 and 4 to those
    // two columns. The other three lines take slots 0 to 2. Spans and band must agree on being
    // shifted, or the outlines would part from the fill.
    r.lines = {{.column = kIcSenkouA, .style = kPenSenkouA, .shifted = true},
               {.column = kIcSenkouB, .style = kPenSenkouB, .shifted = true},
               {.column = kIcTenkan, .style = kPenTenkan, .cached = 0},
               {.column = kIcKijun, .style = kPenKijun, .cached = 1},
               {.column = kIcChikou, .style = kPenChikou, .cached = 2}};
    r.hooks.seriesDeclared = AddressesIchimoku;
    r.page.name = L"Ichimoku Cloud Overlay Label";
    r.page.refs = {L"External Ichimoku web references", L"Ichimoku Clouds Overlay, external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Ichimoku Cloud overlay calculation parameters"},
                     {L"Cosmetics", L"Ichimoku Cloud overlay display cosmetics"}};
    r.menuId = 4046;
    // The Properties entry of the menu below carries the same number, and the two have to change
    // together.
    r.propertiesCommand = 33127;
    r.menu = {{L"Ichimoku", 33121, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0}, {L"Properties", 33127, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_Ichimoku);
