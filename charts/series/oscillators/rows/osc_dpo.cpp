// The DPO row. Its limits come from its values (a fixed -4..+4 window clipped high-priced
// stocks), and a unit's start at 0 like the other oscillators'.
#include "charts/series/oscillators/rows/osc_dpo.h"

namespace {

// Fills the row's single column from the period in parameter 0. The plan below draws that column
// as a fill and a line, and RedrawWithContextPen then goes over the same points a second time.
void ComputeDpo(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  OscTake(out, kDpoLine, osc::Dpo(bars, p.Int(0)));
}

// Each segment of the line once more through the device context, with whatever pen it has
// selected: the items the line pass placed (same view, same replay cut), a missing value
// starting a new run at its next point.
void RedrawWithContextPen(OscSeriesCore& s, GraphLabelOsc&, CDC* dc, plat::Graphics&) {
  GraphDSeries& series = s.Series();
  SeriesAxes* axes = series.GetAxisMap();
  if (!dc || !axes) return;
  // Both start as missing, so if the axis supplies no view limits, ranged stays false and no item
  // is left out by date.
  double from = GDSET_MISSING, to = GDSET_MISSING;
  axes->ViewLimitsX(from, to);
  const bool ranged = !osc::IsMissing(from) && !osc::IsMissing(to);
  bool have = false;
  for (OscItem* it : s.UnitItems(series.PeriodUnits())) {
    // Skipped items leave the current run as it is; only a missing value ends it. Items outside
    // the view must not be used, since their xDevice comes from the line pass, which did not place
    // them.
    if (osc::IsMissing(it->date) || (ranged && (it->date < from || it->date > to)) || series.ReplayDiscontinueCheck(it))
      continue;
    const double v = it->v[kDpoLine];
    if (osc::IsMissing(v)) {
      have = false;
      continue;
    }
    const int y = axes->Axis2devY(v);
    // For the values 1.2, missing, 0.8 and 0.5 this makes a move, nothing, a move and one line, so
    // the gap stays open.
    if (have)
      dc->lineTo(it->xDevice, y);
    else
      dc->moveTo(it->xDevice, y);
    have = true;
  }
}

// Puts the row together for OscRow_DPO, which calls it once and keeps the result.
OscRow DpoPlan() {
  OscRow r;
  r.shortName = L"DPO";
  r.seriesClass = L"GraphDSeriesDPO";
  r.labelClass = L"GraphLabelDPO";
  r.seriesNode = L"DSeriesDPO";
  r.oldNodes = {L"GraphDSeriesDPO"};
  r.base = OscBase::kPlain;
  r.signals = false;
  r.calcType = 1;
  r.columns = kDpoColumns;
  r.columnNames = {L"DPO"};
  r.main = kDpoLine;
  r.baseIsMain = false;  // the item's base value stays missing
  r.compute = ComputeDpo;

  r.params = {
      {.key = L"PeriodsDPO", .def = 20, .editMin = 5, .editMax = 50, .script = L"DPOperiods", .caption = L"DPO Periods",
       .description = L"Look back periods for Detrended Price Oscillator (DPO) calculation, usually 20\nDSeriesDPO.\nGetParam_i('DPOperiods') &\nSetParam_i('DPOperiods',20)"},
  };
  // The brush comes first here, so the fill uses position 0 and the line uses style 1.
  r.styles = {
      {.key = L"BrushDPO", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1),
       .caption = L"Fill Brush", .description = L"Brush used to fill regions above and below the DPO neutral or zero axis"},
      {.key = L"PenDPO", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"DPO Pen",
       .description = L"Pen used to draw the Detrended Price Oscillator (DPO)"},
  };
  r.cached = 1;
  r.caption = {{L"DPO%c (%i) %.3f", "m0a", -1}};

  r.values = {{.name = L"DPO", .kind = OscValueKind::kColumn, .a = kDpoLine}};
  r.legend = {{0, L"D: %.2f", L"D:"}};
  r.mapLetters = L"YM";
  r.mapColumn = kDpoLine;

  // Starting at 0 keeps the zero axis in range for the fill: values from 2 to 5 give 0 to 5, and
  // values from -1.5 to 6 give -1.5 to 6.
  r.limits.unitStart = 0;
  r.limits.unitColumns = {kDpoLine};
  r.fills = {{.column = kDpoLine, .brush = 0}};
  r.lines = {{.column = kDpoLine, .style = 1, .cached = 0}};
  // Has to run after the lines, because it reads the xDevice positions they leave in the items.
  r.hooks.drawAfter = RedrawWithContextPen;

  r.page = {.name = L"DPO Chart Label",
            .refs = {L"External DPO web references", L"Detrended Price Oscillator (DPO) Chart, reference URL's"},
            .groups = {{L"Calculations", L"Detrended Price Oscillator (DPO) calculation parameters"},
                       {L"Cosmetics", L"Detrended Price Oscillator (DPO) oscillator display cosmetic settings"}},
            .buySell = {nullptr, nullptr},
            .buyPen = nullptr,
            .sellPen = nullptr,
            .radius = nullptr,
            .seriesMain = {L"DPO Data Series", L"DPO data series display management"},
            .seriesSignals = {L"DPO Signals", L"DPO data series buy and sell signals"},
            .seriesSmoothing = {L"DPO Smoothing", L"DPO display smoothing"}};
  r.menuId = 4010;
  r.propertiesCommand = 32870;
  r.menu = {{L"Copy", 33182, 0}, {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
  return r;
}

}  // namespace

const OscRow& OscRow_DPO() {
  static const OscRow row = DpoPlan();
  return row;
}
OSC_REGISTER_ROW(OscRow_DPO);
