// The Stochastic row (STO): the raw stochastic and the fast, full or slow %K and %D by the
// series' calculation type, always for the unit just computed. The pairs of the other types keep
// what they last computed, for scripts.
#include "charts/series/oscillators/rows/osc_range_script.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {

// Computes and presents a stochastic oscillator whose variant is chosen by the series' calculation
// type. ComputeSto turns that type into a kernel kind, then stores the result twice: in the
// variant's own pair of columns and in the shared K and D pair that is drawn. The legend, the
// caption and the property page each read the type again to choose their wording, so a new variant
// has to be added in all of them. OscRow_STO ties these functions together as hooks of one table,
// and the enumerators here are positions in that table's style list.
enum StoStyle : int { kBrushFillSto = 0, kPenK, kPenD };

// Anything other than 1 or 3 maps to full, even a type outside 1 to 3 such as 0. ComputeSto
// therefore tests the range itself before it stores any lines.
osc::StoKind KindOf(std::int32_t calcType) {
  return calcType == 1 ? osc::StoKind::kFast : calcType == 3 ? osc::StoKind::kSlow : osc::StoKind::kFull;
}

void ComputeSto(const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
  const std::size_t n = b.size();
  const osc::StoParams kernel{.kind = KindOf(p.calcType),
                              .k = p.Int(kStoPeriodsK),
                              .d = p.Int(kStoPeriodsD),
                              .x = p.Int(kStoPeriodsX),
                              .rawK = p.Wants(kStoRawK),
                              .lines = p.Wants(kStoK)};
  if (!kernel.lines) {  // a request for the raw values alone
    // This path returns before the pairs are touched, so out receives the raw values and nothing
    // else.
    out[kStoRawK] = osc::Stochastic(b, kernel).rawK;
    return;
  }
  // Keep the pairs of the types not computed now as they stand.
  if (p.core) {
    // Without a core there are no earlier items to read, and the pairs of the other types are left
    // as out came in.
    const std::vector<OscItem*> items = p.core->UnitItems(p.unit);
    // The loop relies on the six pair columns being contiguous in the enum, from kStoFastK to
    // kStoFullD.
    for (int c = kStoFastK; c <= kStoFullD; ++c) {
      osc::Column& col = out[static_cast<std::size_t>(c)];
      col.assign(n, osc::kMissing);
      // Both sizes bound the copy. With 100 bars and 98 items, the last two rows keep the missing
      // value assigned just above instead of reading past the items.
      for (std::size_t i = 0; i < n && i < items.size(); ++i) col[i] = items[i]->v[static_cast<std::size_t>(c)];
    }
  }
  const bool known = p.calcType >= 1 && p.calcType <= 3;
  osc::StoOut s = osc::Stochastic(b, kernel);
  // Raw K is stored before the type is tested, so an unknown type still delivers it.
  out[kStoRawK] = std::move(s.rawK);
  if (!known) return;  // any other type computes nothing more
  // Picks the K column of the current type; its D column is taken as the next one. Type 3 gives
  // kStoSlowK and then SlowD, so each K must stay directly ahead of its D in the enum.
  const int k = p.calcType == 1 ? kStoFastK : p.calcType == 3 ? kStoSlowK : kStoFullK;
  // These two are copies because the same vectors are moved into the shared pair below; moving
  // here would leave K and D empty.
  out[static_cast<std::size_t>(k)] = s.k;
  out[static_cast<std::size_t>(k + 1)] = s.d;
  OscTake(out, kStoK, std::move(s.k));
  OscTake(out, kStoD, std::move(s.d));
}

// An older label node without "PeriodsX" takes the value of its "PeriodsD".
void DeclarePeriodsX(OscSeriesCore&, QevmsgField& node) {
  QevmsgField label = node.SelectObject(L"STO");
  // A PeriodsX already stored is never overwritten, and a label without PeriodsD is left alone. An
  // old label with PeriodsD 5 gets PeriodsX 5, not the default 3.
  if (!label.IsField() || label.Exists(L"PeriodsX") || !label.Exists(L"PeriodsD")) return;
  QevmsgField d = label.SelectObject(L"PeriodsD");
  const std::int32_t v = static_cast<std::int32_t>(d.c_data().c_int64());
  label.DeclareItem(L"PeriodsX", QevmsgData(&v, sizeof v, hvx::kInt32));
}

// The cursor legend names %K and %D after the variant shown: 1 fast, 2 full, 3 slow.
bool StoLegend(OscSeriesCore& core, const OscItem* it, int mode, std::vector<std::wstring>& lines) {
  // Replaces whatever lines the caller passed in, and returns true on every path. Mode 11 selects
  // the script form of the text.
  lines.clear();
  const GraphDSeries& series = core.Series();
  const std::int32_t type = series.GetCalcType();
  const wchar_t* k = type == 1 ? L"KFast" : type == 2 ? L"KFull" : type == 3 ? L"KSlow" : nullptr;
  const wchar_t* d = type == 1 ? L"DFast" : type == 2 ? L"DFull" : type == 3 ? L"DSlow" : nullptr;
  const bool script = mode == 11;
  lines.push_back(script ? L"DSeriesSTO" : L"STO");
  const int unit = series.PeriodUnits();
  // Both numbers come from the shared K and D columns, so the type decides only the names. For
  // type 1 and a K of 72.5 the plain line reads "KFast: 72.50", or "KFast:" when the value is
  // missing.
  for (const auto& [name, column] : {std::pair{k, kStoK}, std::pair{d, kStoD}}) {
    // A type outside 1 to 3 has no names, so the loop adds "Unknown: 0.00" twice and never reads
    // the item.
    if (!name) {
      lines.push_back(plat::wformat(L"%s: %.2f", L"Unknown", 0.0));
      continue;
    }
    const double v = it ? it->v[static_cast<std::size_t>(column)] : GDSET_MISSING;
    // The item is tested first, so a null item takes the empty form of the line.
    const bool present = it && !osc::IsMissing(v);
    if (script)
      lines.push_back(present ? plat::wformat(L"GetValue_d('%s',%i,0)=%.2f", name, unit, v)
                              : plat::wformat(L"GetValue_d('%s',%i,0)=null", name, unit));
    else
      lines.push_back(present ? plat::wformat(L"%s: %.2f", name, v) : plat::wformat(L"%s:", name));
  }
  return true;
}

bool CaptionSto(const GraphLabelOsc& l, std::vector<OscCaptionText>& out) {
  const GraphDSeries* s = l.GetDSeries();
  // A label without a series is captioned as a full stochastic, whereas StoPage takes type 0 in
  // the same case and adds nothing.
  const std::int32_t type = s ? s->GetCalcType() : 2;
  const COLORREF font = l.GetLabelFont().textColor, k = l.Colour(kPenK), d = l.Colour(kPenD);
  const int mark = static_cast<int>(l.MakeEAsummary());
  const int pk = l.ParamInt(kStoPeriodsK), pd = l.ParamInt(kStoPeriodsD), px = l.ParamInt(kStoPeriodsX);
  // The slow variant shows three periods: K with the D period beside it, and the X period as that
  // of %D. The defaults 14, 3 and 3 give "%K(14,3) %D(3)". The text is split in three pieces so
  // that each number takes the colour of its own pen.
  if (type == 3) {
    out.push_back({plat::wformat(L"Slow STO%c %%K(%i,%i) %%D(%i)", mark, pk, pd, px), font});
    out.push_back({plat::wformat(L" %.1f,", l.Cached(0)), k});
    out.push_back({plat::wformat(L" %.1f", l.Cached(1)), d});
  } else if (type == 1 || type == 2) {
    out.push_back({plat::wformat(type == 1 ? L"Fast STO%c %%K(%i) %%D(%i) " : L"Full STO%c %%K(%i) %%D(%i) ", mark, pk, pd), font});
    out.push_back({plat::wformat(L"%.1f, ", l.Cached(0)), k});
    out.push_back({plat::wformat(L"%.1f ", l.Cached(1)), d});
  }
  return true;  // any other type: no caption
}

// The label's page follows the calculation type (1 fast, 3 slow, 2 full); under any other type
// it holds only the common items.
void StoPage(GraphLabelOsc& l, CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  const GraphDSeries* s = l.GetDSeries();
  const std::int32_t type = s ? s->GetCalcType() : 0;
  // Also the way out for a label without a series, whose type was set to 0 above.
  if (type < 1 || type > 3) return;
  const bool fast = type == 1;
  const wchar_t* name = fast ? L"Fast" : type == 3 ? L"Slow" : L"Full";
  pane->SetComboTag(plat::wformat(L"STO(%s) Label", name).c_str());
  CMFCPropertyGridProperty* refs =
      pane->AddGroup_HEADING(parent, L"External STO web references", L"Stochastic Oscillator (STO) Chart, reference URL's");
  l.LatchWithZypropsWnd_OHLCvRefURLs(pane, refs, l.Row().RefsEntry());
  if (refs) refs->SetExpanded(false);
  QevmsgField marker(L"attrs");
  marker.r_Attr().DeclareItem(l.Marker().c_str(), QevmsgData(L"", hvx::kWText2));
  // The pointer refers into marker, which must therefore stay in scope until the last item below
  // has been added.
  QevmsgAttr* attrs = &marker.r_Attr();
  const std::wstring calc = plat::wformat(L"STO %s - Stochastic Oscillator", name);
  const std::wstring calcText = plat::wformat(L"%s Stochastic Oscillator calculation and cosmetic settings", name);
  CMFCPropertyGridProperty* g = pane->AddGroup_HEADING(parent, calc.c_str(), calcText.c_str());
  pane->AddItem(g, l.Holders().ParamItem(kStoPeriodsK), L"Periods K",
                fast ? L"Look back periods used to calculate K (Usually 15)\nDSeriesSTO.\nGetParam_i('Kperiods') &\n"
                       L"SetParam_i('Kperiods',15)"
                     : L"Look back periods used to calculate K\nDSeriesSTO.\nGetParam_i('Kperiods') &\n"
                       L"SetParam_i('Kperiods',14)",
                attrs);
  pane->AddItem(g, l.Holders().ParamItem(kStoPeriodsD), L"Periods D",
                fast ? L"Smoothing periods used to calculate D (Usually 3)\nDSeriesSTO.\nGetParam_i('Dperiods') &\n"
                       L"SetParam_i('Dperiods',3)"
                     : L"Smoothing periods used to calculate D\nDSeriesSTO.\nGetParam_i('Dperiods') &\n"
                       L"SetParam_i('Dperiods',3)",
                attrs);
  const std::wstring cosmetics = plat::wformat(L"%s Stochastic Oscillator display cosmetics", name);
  CMFCPropertyGridProperty* c = pane->AddGroup_HEADING(parent, L"Cosmetics", cosmetics.c_str());
  pane->AddItem_PEN(c, l.Holders().StyleItem(kPenK), fast ? L"Oscillator K" : L"Pen Oscillator K",
                    type == 2 ? L"Pen used to draw the oscillator K\nDSeriesSTO.\nGetParam_i('Kperiods') &\n"
                                L"SetParam_i('Kperiods',14)"
                              : L"Pen used to draw the oscillator K",
                    attrs);
  pane->AddItem_PEN(c, l.Holders().StyleItem(kPenD), fast ? L"Moving Average D" : L"Pen Moving Average D",
                    L"Pen used to draw the oscillator moving average D", attrs);
}

}  // namespace

// Sets the type before the layout is recalculated, so that the recalculation sees the new one. The
// kind is not range-checked here, and the result is read back from the series, not echoed from the
// argument.
std::int32_t OscStoSetKind(GraphDSeries& series, std::int32_t kind) {
  series.SetCalcType(kind);
  series.RecalcLayout(2, 1);
  return series.GetCalcType();
}

const OscRow& OscRow_STO() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"STO";
    r.seriesClass = L"GraphDSeriesSTO";
    r.labelClass = L"GraphLabelSTO";
    r.seriesNode = L"DSeriesSTO";
    r.oldNodes = {L"GraphDSeriesSTO"};
    r.base = OscBase::kPlain;
    r.calcType = 2;  // a new series is a full stochastic
    r.columns = kStoColumns;
    r.columnNames = {L"RawK", L"FastK", L"FastD", L"SlowK", L"SlowD", L"FullK", L"FullD", L"K", L"D"};
    r.main = kStoK;
    r.onRequest = {kStoRawK};  // what %K is made from; nothing draws it
    r.xPlacement = OscX::kNone;
    r.compute = ComputeSto;
    // No edit ranges; periods are kept at least 1.
    r.params = {
        {.key = L"PeriodsK", .def = 14, .script = L"Kperiods", .caption = L"Periods K",
         .description = L"Look back periods used to calculate K\nDSeriesSTO.\nGetParam_i('Kperiods') &\nSetParam_i('Kperiods',14)"},
        {.key = L"PeriodsD", .def = 3, .script = L"Dperiods", .caption = L"Periods D",
         .description = L"Smoothing periods used to calculate D\nDSeriesSTO.\nGetParam_i('Dperiods') &\nSetParam_i('Dperiods',3)"},
        {.key = L"PeriodsX", .def = 3, .script = L"Xperiods"},
    };
    // The order must match StoStyle, whose values index this list for the caption colours, the
    // page items and the drawn lines.
    r.styles = {{.key = L"BrushFill", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1)},
                {.key = L"PenK", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(0, 150, 0)),
                 .caption = L"Pen Oscillator K",
                 .description = L"Pen used to draw the oscillator K\nDSeriesSTO.\nGetParam_i('Kperiods') &\nSetParam_i('Kperiods',14)"},
                {.key = L"PenD", .kind = OscStyleKind::kPen, .pen = OscPen(0, 2, OscRGB(255, 0, 0)),
                 .caption = L"Pen Moving Average D", .description = L"Pen used to draw the oscillator moving average D"}};
    r.cached = 2;
    r.hooks.caption = CaptionSto;
    // The legend refers to these entries by position, counted from 0: K is 6 and D is 7. An entry
    // inserted ahead of them means changing those numbers too.
    r.values = {{.name = L"FastK", .a = kStoFastK}, {.name = L"FastD", .a = kStoFastD},
                {.name = L"SlowK", .a = kStoSlowK}, {.name = L"SlowD", .a = kStoSlowD},
                {.name = L"FullK", .a = kStoFullK}, {.name = L"FullD", .a = kStoFullD},
                {.name = L"K", .a = kStoK},         {.name = L"D", .a = kStoD}};
    r.legend = {{6, L"K: %.2f", L"K:"}, {7, L"D: %.2f", L"D:"}};
    r.hooks.legendLines = StoLegend;
    r.legendHookDate = true;
    // "K" and "D" only serve the legend: scripts name the pair, whose debug line prints a
    // missing value as the number it is.
    r.hooks.getValue_d = [](OscSeriesCore& s, const wchar_t* name, int unit, int offset, double& out) {
      if (name && (plat::iequals(name, L"K") || plat::iequals(name, L"D"))) {
        // The qualified call runs GraphDSeries' own GetValue_d without virtual dispatch. The
        // comparison ignores case, so "k" is answered here as well, while a null name goes on to
        // the call below.
        out = s.Series().GraphDSeries::GetValue_d(name, unit, offset);
        return true;
      }
      return oscrange::ValueWithWord<oscrange::kNumber>(s, name, unit, offset, out);
    };
    r.mapLetters = L"FY";
    r.mapColumn = kStoFastD;
    r.hooks.seriesDeclared = DeclarePeriodsX;
    r.hooks.afterUnit = [](OscSeriesCore& s, int unit) { s.SetUnitLimits(unit, 0, 100); };
    // The window is fixed at 0 to 100 whatever the data; the two incoming values are ignored, in
    // line with the unit limits set just above.
    r.hooks.windowLimits = [](OscSeriesCore&, double, double, double& lo, double& hi) {
      lo = 0, hi = 100;
      return true;
    };
    // The cached slots are what CaptionSto prints, slot 0 as %K and slot 1 as %D, so swapping them
    // would swap the numbers in the caption.
    r.lines = {{.column = kStoK, .style = kPenK, .cached = 0}, {.column = kStoD, .style = kPenD, .cached = 1}};
    // The page is the variant's, made by StoPage; the frame adds only the common items.
    r.hooks.labelPage = StoPage;
    r.menuId = 4009;
    r.propertiesCommand = 32861;
    r.menu = {{L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_STO);
