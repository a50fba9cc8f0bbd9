// Chandelier exits: trailing stops a multiple of the average true range below the highest high
// (long) and above the lowest low (short) of a window. One series, one label per exit, both on
// one node; the calculation type's bits pick the exits computed, the drawing style's those drawn.
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"

namespace {

// Declares the two chandelier exits as one indicator row with a label variant for each.
// ComputeChandelier runs the shared kernel for the exits whose calculation bits are set and stores
// the true range, its average and both exit columns; the row then gives each exit its own pen,
// cached slot, caption, line and page. ValueChandelier steps in for value requests by name when an
// exit is not computed. The numbering differs from list to list: variants and cached slots put the
// short exit first, the pens put the long one first, and in the calculation bits long is 1 and
// short is 2.
enum : int { kPeriodsShort = 0, kPeriodsLong, kMultLong, kMultShort };  // params, in declaration order
// These index r.styles, where the long pen comes first, the reverse of the variant order below.
enum : int { kPenLong = 0, kPenShort };
// Positions in r.variants; the lines use them to tie each exit to its own label.
enum : int { kVariantShort = 0, kVariantLong };

void ComputeChandelier(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  // The kernel takes the long periods before the short ones, the reverse of their declaration, so
  // swapped arguments would compile and exchange the windows. The mask keeps just the two exit
  // bits. With a highest high of 50, an average range of 1.2 and a multiplier of 3, the long exit
  // is 50 - 3.6 = 46.4.
  osc::ChandelierOut r = osc::Chandelier(
      bars, {p.Int(kPeriodsLong), p.Int(kPeriodsShort), p.Dbl(kMultLong), p.Dbl(kMultShort), p.calcType & 3});
  OscTake(out, kChTr, std::move(r.tr));
  OscTake(out, kChAtr, std::move(r.atr));
  OscTake(out, kChLong, std::move(r.exitLong));
  OscTake(out, kChShort, std::move(r.exitShort));
}

// "Short" and "Long" answer only while their exit is computed; otherwise the base answers.
bool ValueChandelier(OscSeriesCore& s, const wchar_t* name, int unit, int offset, double& out) {
  // A null name matches neither exit and is left to the frame, like any other name.
  const bool isShort = name && plat::iequals(name, L"Short"), isLong = name && plat::iequals(name, L"Long");
  if (!isShort && !isLong) return false;
  // False means not handled here: the exit is computed, so the frame goes on to its own lookup
  // through r.values.
  if (s.Series().GetCalcType() & (isShort ? 2 : 1)) return false;
  // Naming the base class calls its version directly and bypasses any override, so the request
  // can't come back to this hook.
  out = s.Series().GraphDSeries::GetValue_d(name, unit, offset);
  return true;
}

void AddressesChandelier(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"Chandelier", L"",
                      L"https://www.youtube.com/results?search_query=chandelier+exit");
}

OscPage PageOf(bool isLong) {
  OscPage page;
  page.name = isLong ? L"CHANDLR(LONG) Label" : L"CHANDLR(SHORT) Label";
  page.refs = {isLong ? L"CHANDLR - Chandelier Exit (LONG) overlay" : L"CHANDLR - Chandelier Exit (SHORT) overlay",
               isLong ? L"Chandelier Exit (LONG) overlay calculation and display parameters"
                      : L"Chandelier Exit (SHORT) overlay calculation and display parameters"};
  // Groups 0 and 1 hold the short exit's items, 2 and 3 the long one's; each page leaves the
  // other exit's groups without a caption, which the page skips.
  const OscPageGroup calc{L"Calculations", isLong ? L"Chandelier Exit (LONG) overlay calculation parameters"
                                                  : L"Chandelier Exit (SHORT) overlay calculation parameters"};
  const OscPageGroup look{L"Cosmetics", isLong ? L"Chandelier Exit (LONG) overlay display cosmetics"
                                               : L"Chandelier Exit (SHORT) overlay display cosmetics"};
  // All four positions are kept on both pages because the items name their group by number;
  // leaving out the empty ones would shift the long exit's groups 2 and 3.
  if (isLong)
    page.groups = {{}, {}, calc, look};
  else
    page.groups = {calc, look, {}, {}};
  return page;
}

}  // namespace

const OscRow& OscRow_Chandelier() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"Chandelier";
    r.seriesClass = L"GraphDSeriesChandelier";
    r.labelClass = L"GraphLabelChandelier";
    r.seriesNode = L"DSeriesChandelier";
    r.oldNodes = {L"GraphDSeriesChandelier"};
    // Both bits set, so both exits are computed by default.
    r.calcType = 3;
    r.columns = kChColumns;
    r.columnNames = {L"TR", L"ATR", L"long", L"short"};
    r.main = kChLong;
    r.compute = ComputeChandelier;
    r.overlay = true;
    r.labelOrder = 20010;
    // The periods run short, long but the multipliers long, short, so the two values of one exit
    // aren't neighbours. The long exit's values carry group 2 to appear on its own page; the short
    // ones stay in the default group.
    r.params = {
        {.key = L"PeriodsShort", .def = 22, .editMin = 1, .editMax = 99, .script = L"SHORTperiods",
         .caption = L"Periods Short",
         .description = L"Periods used to calculate Chandelier Exit (SHORT), usually 22\nDSeriesChandelier.\n"
                        L"GetParam_i('SHORTperiods') &\nSetParam_i('SHORTperiods',22)"},
        {.key = L"PeriodsLong", .def = 22, .editMin = 1, .editMax = 99, .script = L"LONGperiods",
         .caption = L"Periods Long",
         .description = L"Periods used to calculate Chandelier Exit (LONG)\nDSeriesChandelier.\n"
                        L"GetParam_i('LONGperiods') &\nSetParam_i('LONGperiods',22)",
         .group = 2},
        {.key = L"ATRmultLong", .holder = OscHolder::kDouble, .def = 3.0, .isPeriod = false, .recalcOnEdit = true,
         .script = L"LONGmultATR", .caption = L"ATR multiplier Long",
         .description = L"Average True Range multiplier (LONG), usually 3.0\nDSeriesChandelier.\n"
                        L"GetParam_d('LONGmultATR') &\nSetParam_d('LONGmultATR',3.0)",
         .group = 2},
        {.key = L"ATRmultShort", .holder = OscHolder::kDouble, .def = 3.0, .isPeriod = false, .recalcOnEdit = true,
         .script = L"SHORTmultATR", .caption = L"ATR multiplier Short",
         .description = L"Average True Range multiplier (SHORT), usually 3.0\nDSeriesChandelier.\n"
                        L"GetParam_d('SHORTmultATR') &\nSetParam_d('SHORTmultATR',3.0)"},
    };
    r.styles = {
        {.key = L"PenLong", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 255)),
         .caption = L"Chandelier Long Pen", .description = L"Specifies the pen used to draw the Chandelier Exit (LONG) line",
         .group = 3},
        {.key = L"PenShort", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)),
         .caption = L"Chandelier Short Pen",
         .description = L"Specifies the pen used to draw the Chandelier Exit (SHORT) line"},
    };
    // Cached: a short exit, b long exit.
    r.cached = 2;
    // "03a" reads the short periods, the short multiplier and the first cached slot, so with the
    // defaults and a price of 51.2 the text is (22,3.0,short) 51.20.
    OscLabelVariant shortLabel{.tag = L"Chandelier-Short", .order = 20011, .bit = 2, .ownCommand = 32944,
                               .caption = {{L"Chandelier%c ", "m", -1},
                                           {L"(%i,%.1f,short) %.2f", "03a", kPenShort}},
                               .page = PageOf(false)};
    // "12b" picks the long periods, the long multiplier and the second cached slot. The first
    // piece has no %c and therefore an empty argument string; the two must agree.
    OscLabelVariant longLabel{.tag = L"Chandelier-Long", .order = 20012, .bit = 1, .ownCommand = 32945,
                              .caption = {{L"Chandelier ", "", -1}, {L"(%i,%.1f,long) %.2f", "12b", kPenLong}},
                              .page = PageOf(true)};
    // The order must match kVariantShort and kVariantLong, otherwise each line would go with the
    // other exit's label.
    r.variants = {shortLabel, longLabel};
    r.values = {{.name = L"Short", .a = kChShort}, {.name = L"Long", .a = kChLong}};
    r.legend = {{0, L"SHORT: %.2f", L"SHORT:"}, {1, L"LONG: %.2f", L"LONG:"}};
    r.hooks.getValue_d = ValueChandelier;
    r.limits.unitStart = GDSET_MISSING;
    // Both exits count towards the range, since the short one can lie above the bars' prices and
    // the long one below them.
    r.limits.unitColumns = {kChLong, kChShort};
    r.limits.windowRequire = kChTr;
    r.limits.windowValues = {0, 1};
    r.antialias = false;
    // The column, pen, cached slot and variant of an entry must all belong to the same exit; the
    // numbers alone won't reveal a mix-up.
    r.lines = {{.column = kChShort, .style = kPenShort, .cached = 0, .x = OscX::kBarWidth, .gdi = true,
                .variant = kVariantShort},
               {.column = kChLong, .style = kPenLong, .cached = 1, .x = OscX::kHalfBar, .gdi = true,
                .variant = kVariantLong}};
    r.hooks.seriesDeclared = AddressesChandelier;
    r.page = PageOf(true);
    r.menuId = 4043;
    r.propertiesCommand = 33100;
    r.menu = {{L"Chandelier Short", 32944, 0}, {L"Chandelier Long", 32945, 0}, {nullptr, 0, 0},
              {L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", 33100, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_Chandelier);
