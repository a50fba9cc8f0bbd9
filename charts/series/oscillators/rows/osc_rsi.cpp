// The RSI and StochRSI rows: one series class, its calculation type choosing the row. The RSI
// runs on plain N-bar sums of gains and losses; the StochRSI places its own RSI within the RSI's
// recent range, on a 0..1 scale. A StochRSI level edited within that scale stays; only a level
// outside it (an old RSI value) or absent takes the default again.
#include <cmath>

#include "charts/series/oscillators/rows/osc_range_script.h"
#include "platform/text.h"

namespace {


// Older trees stored the levels as other types; those, and StochRSI levels outside 0..1, take
// the type's defaults.
void FixLevels(GraphLabelOsc& l, bool stoch) {
  // Both arrays are read with the same k, overbought first, then oversold. The numbers repeat the
  // .def values in RsiPlan, so a change to a default belongs in both places.
  const double defs[2] = {stoch ? 0.8 : 70.0, stoch ? 0.2 : 30.0};
  const int params[2] = {kRsiOBought, kRsiOSold};
  for (int k = 0; k < 2; ++k) {
    QevmsgField& item = l.Holders().ParamItem(params[k]);
    const double v = l.Param(params[k]);
    // The type is tested only when the item is a field; otherwise there is no stored type to
    // judge.
    const bool wrongType = item.IsField() && item.c_type() != hvx::kDouble;
    // Written as a negated range so that a NaN, which fails both comparisons, also counts as off
    // the scale. With stoch set, 70 fails v <= 1.0 and becomes 0.8 as the overbought level, while
    // 0.9, 0 and 1 are kept. For the RSI a double of any size is accepted.
    const bool offScale = stoch && !(v >= 0.0 && v <= 1.0);
    if (wrongType || offScale) l.SetParam(params[k], defs[k]);
  }
}

// One builder serves both rows. The flag picks names, calculation, scale and hooks, while the
// column, parameter and style order is shared, because one series class can compute with one row
// and be drawn with the other.
OscRow RsiPlan(bool stoch) {
  OscRow r;
  r.shortName = stoch ? L"StochRSI" : L"RSI";
  r.seriesClass = L"GraphDSeriesRSI";
  r.labelClass = L"GraphLabelRSI";
  r.seriesNode = stoch ? L"DSeriesStochRSI" : L"DSeriesRSI";
  if (stoch) r.oldNodes = {L"DSeriesRSI"};
  r.debugPrefix = stoch ? L"DSeriesStockRSI" : L"DSeriesRSI";
  r.base = OscBase::kSignal;
  r.calcType = stoch ? 2 : 1;
  r.columns = kRsiColumns;
  r.columnNames = {L"Gain", L"GainAvg", L"Loss", L"LossAvg", L"RSI", L"StochRSI"};
  if (stoch) {
    r.main = kRsiStochRsi;
    r.baseIsMain = false;
    r.signalSource = kOscNoSignal;  // the StochRSI feeds no signal line
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // The same call yields the RSI and its place within the recent range. The RSI column is kept
      // because r.mapColumn reads it for both rows; the four gain and loss columns are not filled
      // here.
      osc::StochRsiOut s = osc::StochRsi(b, p.Int(kRsiPeriods));
      OscTake(out, kRsiRsi, std::move(s.rsi));
      OscTake(out, kRsiStochRsi, std::move(s.stochRsi));
    };
  } else {
    r.main = kRsiRsi;
    // The gains and losses with their means are what the index is made from; nothing draws them.
    r.onRequest = {kRsiGain, kRsiGainAvg, kRsiLoss, kRsiLossAvg};
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // The four working columns are asked for as a set, on the answer for kRsiGain alone, so a
      // new working column has to join both this switch and r.onRequest.
      osc::RsiOut s = osc::Rsi(b, p.Int(kRsiPeriods), {.workings = p.Wants(kRsiGain)});
      OscTake(out, kRsiGain, std::move(s.gain));
      OscTake(out, kRsiGainAvg, std::move(s.gainAvg));
      OscTake(out, kRsiLoss, std::move(s.loss));
      OscTake(out, kRsiLossAvg, std::move(s.lossAvg));
      OscTake(out, kRsiRsi, std::move(s.rsi));
    };
  }
  const LOGPEN grey = OscPen(0, 1, OscRGB(130, 130, 130));
  const LOGBRUSHcrx fill = OscBrush(0, OscRGB(128, 128, 0), 3, 40, 1);
  // The order must follow RsiParam, since the calculation, FixLevels and r.levels address entries
  // by index. The levels sit in double holders because 0.8 and 0.2 would not survive as whole
  // numbers, and they are marked as not being periods.
  r.params = {
      {.key = L"PeriodsRSI", .def = 14, .editMin = 5, .editMax = 40,
       .script = stoch ? L"StochRSIperiods" : L"RSIperiods", .caption = stoch ? L"StochRSI Periods" : L"RSI Periods",
       .description = stoch ? L"Look back periods used to calculate Stochastic Relative Strength Index (StochRSI), "
                              L"usually 14, limits 5-40\nDSeriesStochRSI.\nGetParam_i('StochRSIperiods') &\n"
                              L"SetParam_i('StochRSIperiods',14)"
                            : L"Look back periods used to calculate Relative Strength Index (RSI), usually 14, limits "
                              L"5-40\nDSeriesRSI.\nGetParam_i('RSIperiods') &\nSetParam_i('RSIperiods',14)"},
      // The RSI answers its levels to the integer query, cut to whole numbers; the StochRSI
      // answers them as doubles only.
      {.key = L"OBought", .holder = OscHolder::kDouble, .def = stoch ? 0.8 : 70.0, .isPeriod = false,
       .script = stoch ? nullptr : L"OBought", .caption = L"Overbought value",
       .description = stoch ? L"Arbitrary over bought value, usually 0.80\nDSeriesStochRSI.\nGetParam_i('OBought') &\n"
                              L"SetParam_i('OBought',0.80)"
                            : L"Arbitrary over bought value, usual values (70,80,90)\nDSeriesRSI.\nGetParam_i('OBought') "
                              L"&\nSetParam_i('OBought',80)",
       .group = kOscGroupExtra},
      {.key = L"OSold", .holder = OscHolder::kDouble, .def = stoch ? 0.2 : 30.0, .isPeriod = false,
       .script = stoch ? nullptr : L"OSold", .caption = L"Oversold value",
       .description = stoch ? L"Arbitrary over sold value, usually 0.20\nDSeriesStochRSI.\nGetParam_i('OSold') &\n"
                              L"SetParam_i('OSold',0.20)"
                            : L"Arbitrary over sold value, usual values (10,20,30)\nDSeriesRSI.\nGetParam_i('OSold') "
                              L"&\nSetParam_i('OSold',20)",
       .group = kOscGroupExtra + 1},
  };
  // The order must follow oscband::Style, which r.levels, r.lines and the caption use as indexes.
  // Moving a brush in front of its pen, for example, would make a level ask for a pen and find a
  // brush.
  r.styles = {
      {.key = L"PenRSI", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)),
       .caption = stoch ? L"StochRSI Pen" : L"RSI Pen",
       .description = stoch ? L"Pen used to draw the calculated StochRSI series line"
                            : L"Pen used to draw the calculated RSI series line"},
      {.key = L"PenMedium", .kind = OscStyleKind::kPen, .pen = OscPen(4, 1, OscRGB(130, 130, 130)),
       .caption = L"Medium Pen",
       .description = stoch ? L"Pen used to draw the Medium (0.5) StochRSI bar" : L"Pen used to draw the Medium (0) RSI line"},
      {.key = L"PenOBought", .kind = OscStyleKind::kPen, .pen = grey, .caption = L"Overbought Pen",
       .description = stoch ? L"Pen used to draw the Overbought bar" : L"Pen used to draw the Overbought line",
       .group = kOscGroupExtra},
      {.key = L"BrushOBought", .kind = OscStyleKind::kBrush, .brush = fill, .caption = L"Overbought Brush",
       .description = stoch ? L"Brush used to fill those regions above the over bought bar"
                            : L"Brush used to fill those regions above the overbought line",
       .group = kOscGroupExtra},
      {.key = L"PenOSold", .kind = OscStyleKind::kPen, .pen = grey, .caption = L"Oversold Pen",
       .description = stoch ? L"Pen used to draw the oversold bar" : L"Pen used to draw the Oversold line",
       .group = kOscGroupExtra + 1},
      {.key = L"BrushOSold", .kind = OscStyleKind::kBrush, .brush = fill, .caption = L"Oversold Brush",
       .description = stoch ? L"Brush used to fill those regions below the oversold bar"
                            : L"Brush used to fill those regions beneath the oversold line",
       .group = kOscGroupExtra + 1},
  };
  r.cached = 1;
  // The value is a caption part of its own so that it can refer to the line's pen, kPenLine, while
  // the name and period carry -1.
  r.caption = {{stoch ? L"StochRSI%lc (%i)" : L"RSI%c (%i)", "m0", -1}, {L" %.2f", "a", oscband::kPenLine}};
  r.captionDropsBackground = false;
  // The script value, the line and both fills all take this one column, so what is printed, shaded
  // and drawn stays the same series.
  const int shown = stoch ? kRsiStochRsi : kRsiRsi;
  r.values = {{.name = stoch ? L"StochRSI" : L"RSI", .a = shown}};
  r.legend = {{0, stoch ? L"StochRSI: %.2f" : L"RSI: %.1f", stoch ? L"StochRSI:" : L"RSI:"}};
  // Only the debug text gets the word "NULL"; the caller still receives GDSET_MISSING as the
  // number.
  r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNULL>;
  r.mapLetters = L"RY";
  r.mapColumn = kRsiRsi;  // a StochRSI series answers its RSI too
  r.drawWithoutRange = stoch;
  // The outer levels read their height from the parameters and so follow an edit, while the middle
  // one is a constant without a fill. Side 1 shades above the level and -1 below it: with levels
  // of 70 and 30, an RSI of 75 is shaded by the first brush, 25 by the second and 50 by neither.
  r.levels = {{.param = kRsiOBought, .pen = oscband::kPenOBought, .fillBrush = oscband::kBrushOBought, .fillColumn = shown, .fillSide = 1},
              {.value = stoch ? 0.5 : 50.0, .pen = oscband::kPenMedium},
              {.param = kRsiOSold, .pen = oscband::kPenOSold, .fillBrush = oscband::kBrushOSold, .fillColumn = shown, .fillSide = -1}};
  r.lines = {{.column = shown, .style = oscband::kPenLine, .cached = 0}};
  if (stoch) {
    r.hooks.labelDeclared = [](GraphLabelOsc& l) { FixLevels(l, true); };
    // The levels are checked again after a unit is calculated, since they can change after the
    // label was declared: an overbought level set to 80 goes back to 0.8 here. A series may have
    // no label, hence the test.
    r.hooks.afterUnit = [](OscSeriesCore& s, int unit) {
      s.SetUnitLimits(unit, 0, 1);
      if (GraphLabelOsc* l = s.Label()) FixLevels(*l, true);
    };
    // The limits handed in are left unused. A fixed 0..1 window keeps the level lines at the same
    // height however little the values move.
    r.hooks.windowLimits = [](OscSeriesCore&, double, double, double& lo, double& hi) {
      lo = 0, hi = 1;
      return true;
    };
    // Without a label every name is answered with 0. With one, only the two levels are answered
    // here, and returning false leaves other names to the base.
    r.hooks.getParam_d = [](OscSeriesCore& s, const wchar_t* name, double& out) {
      GraphLabelOsc* l = s.Label();
      if (!l) {
        out = 0;
        return true;
      }
      // The null test comes before the comparison in both arms, so a null name ends as -1 like an
      // unknown one. The comparison ignores case.
      const int level = name && plat::iequals(name, L"OBought") ? kRsiOBought
                        : name && plat::iequals(name, L"OSold") ? kRsiOSold
                                                                : -1;
      if (level < 0) return false;
      out = l->Param(level);
      s.Series().PythonDebugMsg(L"DSeriesStochRSI.GetParam_d('%s')=%.2f\n\r", name, out);
      return true;
    };
  } else {
    // The levels are checked only at declaration here. The RSI has no scale test, so a double
    // level cannot become invalid later, unlike in the StochRSI branch.
    r.hooks.labelDeclared = [](GraphLabelOsc& l) { FixLevels(l, false); };
    r.hooks.afterUnit = [](OscSeriesCore& s, int unit) { s.SetUnitLimits(unit, 0, 100); };
    r.hooks.windowLimits = [](OscSeriesCore&, double, double, double& lo, double& hi) {
      lo = 0, hi = 100;
      return true;
    };
    // This differs from the StochRSI hook: with a label present, all names are left to the base,
    // and only a series without one is answered here, with 0.
    r.hooks.getParam_d = [](OscSeriesCore& s, const wchar_t*, double& out) {
      if (s.Label()) return false;  // the base's answer
      out = 0;
      return true;
    };
  }
  // The drawing style picks what is drawn, the range and the label the queries read, whatever
  // the calculation type; a style other than 2 is taken back to 1.
  r.hooks.drawRow = [](OscSeriesCore& s) -> const OscRow* {
    // Calculation type 2 with style 1 is drawn as an RSI, which works because the StochRSI
    // calculation fills kRsiRsi too.
    const std::int32_t style = s.Series().GetDrawStyle();
    if (style == 2) return &OscRow_StochRSI();
    if (style != 1) {
      // Only what is drawn changes, not the values: the operation goes on as for style 1.
      const bool pending = (s.Series().GetRecalcMask() & SERIES_RECALC_DATA) != 0;
      // The mask was read before this call because setting the style may itself ask for a data
      // recalculation. The bit is then cleared only if it was clear before, so a recalculation
      // that was already waiting is not lost.
      s.Series().SetDrawStyle(1);
      if (!pending) s.Series().SetRecalcMask(0, SERIES_RECALC_DATA);
    }
    return &OscRow_RSI();
  };
  r.page.name = stoch ? L"StochRSI Chart Label" : L"RSI Chart Label";
  r.page.refs = stoch ? OscPageGroup{L"External (StochRSI) web references",
                                     L"Stochastic Relative Strength Index (StochRSI) Chart, reference URL's"}
                      : OscPageGroup{L"External (RSI) web references", L"Relative Strength Index (RSI) Chart, reference URL's"};
  // The order of the headings matters: the overbought items carry kOscGroupExtra and the oversold
  // ones kOscGroupExtra + 1, matching the last two entries.
  if (stoch) {
    r.page.groups = {{L"Calculations", L"Stochastic Relative Strength Index (StochRSI) calculation parameters"},
                     {L"Cosmetics", L"Stochastic Relative Strength Index (StochRSI) display cosmetics"},
                     {L"Over Bought Analysis", L"Stochastic Relative Strength Index (StochRSI) Overbought analysis settings"},
                     {L"Over Sold Analysis", L"Stochastic Relative Strength Index (StochRSI) over sold analysis settings"}};
  } else {
    r.page.groups = {{L"Calculations", L"Relative Strength Index (RSI) calculation parameters"},
                     {L"Cosmetics", L"Relative Strength Index (RSI) display cosmetics"},
                     {L"Over Bought Analysis", L"Relative Strength Index (RSI) Overbought analysis settings"},
                     {L"Over Sold Analysis", L"Relative Strength Index (RSI) over sold analysis settings"}};
  }
  r.page.seriesMain = {L"RSI Data Series", L"RSI data series display management"};
  r.menuId = stoch ? 4023 : 4001;
  r.propertiesCommand = stoch ? 33971 : 33965;
  // The label's own "Properties" asks the chart window for the label's page (32991).
  r.propertiesPost = true;
  // The StochRSI has no "Signal Line" entry because its signalSource is kOscNoSignal.
  if (stoch)
    r.menu = {{L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
  else
    r.menu = {{L"Signal Line", 33134, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0},          {L"Properties", r.propertiesCommand, 0}};
  return r;
}

}  // namespace

const OscRow& OscRow_RSI() {
  // The drawRow hook calls this function only when it runs, not while the plan is built. Calling
  // it from inside RsiPlan would enter the static's initialization a second time, which C++ does
  // not allow.
  static const OscRow row = RsiPlan(false);
  return row;
}
OSC_REGISTER_ROW(OscRow_RSI);

const OscRow& OscRow_StochRSI() {
  static const OscRow row = RsiPlan(true);
  return row;
}
OSC_REGISTER_ROW(OscRow_StochRSI);
