// ZigZag: the turning points of the price, each counted once the price has moved away from it by
// a percentage, joined by a line and tagged with their price or the percentage of their leg.
#include <algorithm>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/series/overlays/kernels/ovlkernels.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"

namespace {

// These index r.params and r.styles in OscRow_ZigZag. The styles share one numbering across pens,
// font and brush, so a new style must be added at the same place in both lists.
enum : int { kPercent = 0, kOptionsZigZag };                                 // params
enum : int { kPenZigZag = 0, kPenLimits, kFontLimits, kTagBrush };  // styles
// The option commands run from kFirstOption up to, but not including, kPropertiesZigZag. Both menu
// functions use this half-open range.
constexpr UINT kFirstOption = 33056, kPropertiesZigZag = 33061;
constexpr int kTagGap = 15;

// Only bars that are turning points carry a price in this column; Draw passes over the missing
// ones.
void ComputeZigZag(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  OscTake(out, kZzPrice, osc::ZigZag(bars, p.Dbl(kPercent)));
}

// A percentage below 1 becomes 5, one above 75 becomes 75.
bool EditZigZag(GraphLabelOsc& l, const QevmsgField& item, int& result) {
  QevmsgField f(item);
  if (!plat::iequals(f.c_name(), L"PercentZigZag")) return false;
  double v = l.Holders().EditParam(kPercent, item);
  // The parameter declares no edit limits in the row, so the range is enforced here. An entry of
  // 0.5 becomes 5 and not 1, 80 becomes 75, and 7.5 is kept.
  if (v < 1.0) v = 5.0;
  if (v > 75.0) v = 75.0;
  l.SetParam(kPercent, v);
  // The corrected percentage is stored first, because ComputeZigZag reads it during the
  // recalculation.
  if (GraphDSeries* s = l.GetDSeries()) s->RecalcLayout(2, 1);
  l.InvalidateParentWnd();
  result = 1;
  return true;
}

// Parameters are kept as numbers, so the option bits are converted back here. A double holds every
// 32-bit integer exactly, and no bit is lost on the way.
std::uint32_t Options(const GraphLabelOsc& l) { return static_cast<std::uint32_t>(l.Param(kOptionsZigZag)); }

bool MenuZigZag(GraphLabelOsc& l, UINT command) {
  if (command < kFirstOption || command >= kPropertiesZigZag) return false;
  std::uint32_t o = Options(l);
  switch (command) {
    // The first three options flip independently of each other. The last two are alternatives:
    // choosing one sets its bit and clears the other's, so exactly one is set afterwards.
    case 33056: o ^= kZzLimitHigh; break;
    case 33057: o ^= kZzLine; break;
    case 33058: o ^= kZzLimitLow; break;
    case 33059: o = (o | kZzAbsolute) & ~std::uint32_t{kZzPercentage}; break;
    // Given the range check above, only 33060 arrives here.
    default: o = (o | kZzPercentage) & ~std::uint32_t{kZzAbsolute}; break;
  }
  // Redrawing is enough, without a recalculation, because the options affect what Draw shows and
  // not where the turning points lie.
  l.SetParam(kOptionsZigZag, o);
  l.InvalidateParentWnd();
  return true;
}

bool MenuUpdateZigZag(const GraphLabelOsc& l, UINT command, bool& checked) {
  // The order must follow the command numbers, since the table is indexed by the distance from
  // kFirstOption. Command 33059, for instance, gives index 3, kZzAbsolute.
  static const std::uint32_t kBits[] = {kZzLimitHigh, kZzLine, kZzLimitLow, kZzAbsolute, kZzPercentage};
  if (command < kFirstOption || command >= kPropertiesZigZag) return false;
  checked = (Options(l) & kBits[command - kFirstOption]) != 0;
  return l.GetDSeries() != nullptr;
}

// The line between the turning points and their tags. Turning points left of the view only
// start the walk, so the leg entering the view and the one leaving it are both drawn.
void Draw(OscSeriesCore& s, GraphLabelOsc& l, CDC* dc, plat::Graphics& gr) {
  GraphDSeries& series = s.Series();
  SeriesAxes* axes = series.GetAxisMap();
  if (!axes) return;
  double from = GDSET_MISSING, to = GDSET_MISSING;
  s.ViewDates(from, to);
  if (seriescalc::IsMissing(from) || seriescalc::IsMissing(to)) return;
  const std::uint32_t options = Options(l);
  plat::GpPen line, frame;
  GDIp_SetPen(line, l.Pen(kPenZigZag));
  GDIp_SetPen(frame, l.Pen(kPenLimits));
  const LOGFONTcrx rec = l.Holders().Font(kFontLimits);
  const int dpi = dc ? dc->dpi() : 96;
  // The label's own font is used when its record names a face, otherwise the device context's
  // current font, and failing that the default font at the chosen resolution.
  const plat::FontHandle font =
      rec.lf.lfFaceName[0] ? plat::Font::fromRecord(rec, dpi) : (dc && dc->font() ? dc->font() : plat::Font::defaultFont(dpi));
  plat::GpBrush text;
  GDIp_SetBrush(text, OscBrush(0, l.GetLabelFont().textColor, 0, 255, 1));
  const LOGBRUSHcrx tagRec = l.Brush(kTagBrush);
  plat::GpBrush box;
  GDIp_SetBrush(box, tagRec);
  gr.setSmoothing(true);
  const int ofs = static_cast<int>(series.BarCenterOS());
  const OscItem* r = nullptr;
  int rx = 0;
  // All items of the unit are walked, not just those in view, because the leg entering from the
  // left begins at a turning point outside it.
  for (OscItem* it : s.UnitItems(series.PeriodUnits())) {
    it->xDevice = -1;
    if (seriescalc::IsMissing(it->date)) continue;
    const int x = axes->Axis2devX(it->date) + ofs;
    it->xDevice = x;
    const double price = it->v[kZzPrice];
    if (seriescalc::IsMissing(price) || series.ReplayDiscontinueCheck(it)) continue;
    // Turning points up to the left edge merely replace one another, so the last of them becomes
    // the start of the first leg. The very first turning point has no leg before it and gets no
    // tag.
    if (!r || !(it->date > from)) {
      r = it, rx = x;
      continue;
    }
    // The test looks at the leg's start, not its end. For a view from 100 to 200 and turning
    // points at 90, 95, 150, 210 and 220, the legs 95 to 150 and 150 to 210 are drawn, and the
    // walk stops at 220.
    if (r->date > to) break;
    // The direction comes from the closes of the two bars, while the tag is placed by their highs
    // and lows.
    const bool rising = it->close > r->close;
    if (options & kZzLine)
      gr.drawLine(line, rx, axes->Axis2devY(r->v[kZzPrice]), x, axes->Axis2devY(price));
    const double anchor = rising ? it->high : it->low;
    // The percentage is relative to the leg's start, so the same distance differs by direction:
    // from a low of 80 to a high of 100 is 25, from a high of 100 to a low of 80 is 20. Both come
    // out positive for such legs, and the tag adds the sign, as in "+25.0pc" and "-20.0pc".
    const double pct = rising ? (it->high - r->low) / r->low * 100.0 : (r->high - it->low) / r->high * 100.0;
    if ((rising && (options & kZzLimitHigh)) || (!rising && (options & kZzLimitLow))) {
      // Only the percentage bit is consulted; without it the tag shows the bar's high or low with
      // two decimals.
      const std::wstring tag = (options & kZzPercentage) ? plat::wformat(L"%c%.1fpc", rising ? L'+' : L'-', pct)
                                                         : plat::wformat(L"%.2f", anchor);
      GDIp_DrawPointerText(gr, frame, font, tag, x, axes->Axis2devY(anchor), rising ? 1 : -1, kTagGap, &text,
                           tagRec.enabled ? &box : nullptr);
    }
    // The end of this leg becomes the start of the next, whether or not a line or tag was drawn
    // for it.
    r = it, rx = x;
  }
}

void AddressesZigZag(OscSeriesCore& s, QevmsgField&) {
  OvlDefaultAddresses(s.Series(), L"ZigZag", L"https://en.wikipedia.org/wiki/Zig_zag_indicator", nullptr);
}

LOGFONTcrx TagFont() {
  LOGFONTcrx f{};
  const wchar_t face[] = L"Arial";
  // The range covers the whole array including its terminating zero, so the copied face name is
  // properly ended.
  std::copy(std::begin(face), std::end(face), f.lf.lfFaceName);
  // In a LOGFONT a negative height asks for the character height rather than the cell height.
  f.lf.lfHeight = -16;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  f.marker = 3300;
  f.textColor = 0;
  f.pointSize = 8;
  return f;
}

}  // namespace

const OscRow& OscRow_ZigZag() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"ZigZag";
    r.seriesClass = L"GraphDSeriesZigZag";
    r.labelClass = L"GraphLabelZigZag";
    r.seriesNode = L"DSeriesZigZag";
    r.calcType = 1;
    r.columns = kZzColumns;
    r.columnNames = {L"ZigZag"};
    r.main = kZzPrice;
    r.compute = ComputeZigZag;
    r.overlay = true;
    r.labelOrder = 29170;
    r.params = {
        {.key = L"PercentZigZag", .holder = OscHolder::kDouble, .def = 7.5, .isPeriod = false, .recalcOnEdit = true,
         .script = L"Percent", .caption = L"ZigZag Percent",
         .description = L"Minimum percent price variation to trigger a ZigZag, usually 5pc\nDSeriesZigZag.\n"
                        L"GetParam_d('Percent') &\nSetParam_d('Percent',5.0)"},
        {.key = L"ZigZagOptions", .holder = OscHolder::kDWord, .def = 15, .isPeriod = false},
    };
    // The order must match kPenZigZag, kPenLimits, kFontLimits and kTagBrush, by which Draw
    // fetches each style.
    r.styles = {
        {.key = L"PenZigZag", .kind = OscStyleKind::kPen, .pen = OscPen(1, 2, 0), .caption = L"Zig-Zag Pen",
         .description = L"Pen used to draw the Zig-Zag overlay line"},
        {.key = L"PenLimits", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, 0), .caption = L"Limits Pen",
         .description = L"Pen used to enclose Zig-Zag limits"},
        {.key = L"FontLimits", .kind = OscStyleKind::kFont, .caption = L"Limits Font",
         .description = L"Font used to label the Zig-Zag limits", .font = TagFont()},
        {.key = L"TagBrush", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(0, 0, 255), 0, 30, 0),
         .caption = L"Tag Background Brush", .description = L"Brush used to fill the tag backgrounds.",
         .pasteAlways = false},
    };
    r.caption = {{L"ZigZag (%.2f)", "0", -1}};
    r.values = {{.name = L"ZigZag", .a = kZzPrice},
                {.name = L"MoM", .kind = OscValueKind::kBoS},
                {.name = L"MoMage", .kind = OscValueKind::kBoSage}};
    r.legend = {{0, L"ZigZag: %.2f", L"ZigZag:"}, {1, L"MoM: %i", L"MoM:", kZzPrice}, {2, L"MoMage: %i", L"MoMage:", kZzPrice}};
    r.limits.unitStart = GDSET_MISSING;
    r.limits.unitColumns = {kZzPrice};
    r.limits.windowRequire = kZzPrice;
    r.limits.windowValues = {0};
    r.hooks.labelEdit = EditZigZag;
    r.hooks.menuCommand = MenuZigZag;
    r.hooks.menuUpdate = MenuUpdateZigZag;
    // The row declares no r.lines; Draw joins the turning points itself and honours the line and
    // tag options.
    r.hooks.drawAfter = Draw;
    r.hooks.seriesDeclared = AddressesZigZag;
    r.page.name = L"ZigZag Overlay Label";
    r.page.refs = {L"External (ZigZag) web references", L"Zig-Zag Overlay, external web reference URL's"};
    r.page.groups = {{L"Calculations", L"Zig-Zag overlay calculation parameters"},
                     {L"Cosmetics", L"Zig-Zag overlay display cosmetics"}};
    r.menuId = 4036;
    r.propertiesCommand = kPropertiesZigZag;
    // The option commands are written as literals and must agree with the switch in MenuZigZag and
    // the table in MenuUpdateZigZag. The first entry, 33055, lies just below the option range, so
    // both functions decline it.
    r.menu = {{L"ZigZag", 33055, 0},   {nullptr, 0, 0},        {L"Limit High", 33056, 1}, {L"Line", 33057, 1},
              {L"Limit Low", 33058, 1}, {nullptr, 0, 0},       {L"Absolute", 33059, 2},   {L"Percentage", 33060, 2},
              {nullptr, 0, 0},         {L"Copy", 33182, 0},    {L"Paste", 33183, 0},      {nullptr, 0, 0},
              {L"Properties", kPropertiesZigZag, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_ZigZag);
