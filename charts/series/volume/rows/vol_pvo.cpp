// The percentage volume oscillator: two exponential averages of the volume seeded by the mean of
// their first counted bars, their difference in percent of the slow one, a signal seeded by the
// first PVO, the histogram of the two, and buy and sell marks where they cross.
#include <algorithm>

#include "charts/series/oscillators/rows/osc_range_script.h"
#include "charts/series/volume/kernels/volkernels.h"
#include "charts/series/volume/rows/vol_rows.h"

namespace {

// These index r.params, so they must stay in the order of its entries: SetParam(0, ...) on the
// label changes the EMAperiodLow value that compute reads through kLow.
enum : int { kLow = 0, kHigh, kSignalPeriods };
// Positions in r.styles, used by the caption, the lines and the histogram; reordering the styles
// without these would swap pens and brushes.
enum : int { kPenPvo = 0, kPenSignal, kHistColour, kHistBrush };

// The view's limits from the PVO and, where the bar has them, its signal and histogram.
bool Window(OscSeriesCore& s, double from, double to, double& lo, double& hi) {
  // Until a value is taken, the incoming lo and hi are ignored rather than widened. A bar with PVO
  // 5, signal 4 and histogram 1 gives 1 to 5, even if the caller passed 0 and 0.
  bool first = true;
  auto take = [&](double v) {
    // A bar can have a PVO but no signal or histogram yet; the marker must not enter the minimum
    // or maximum as if it were a number.
    if (v == GDSET_MISSING) return;
    lo = first ? v : std::min(lo, v);
    hi = first ? v : std::max(hi, v);
    first = false;
  };
  for (OscItem* it : s.UnitItemsInView(s.Series().PeriodUnits(), from, to)) {
    // Without a PVO the whole bar is left out, as a bar of zero volume is.
    if (it->date <= 0 || it->date < from || it->v[kPvoPvo] == GDSET_MISSING) continue;
    // Stopping here relies on the items coming in ascending date order; a bar dated exactly at the
    // end of the view still counts.
    if (it->date > to) break;
    take(it->v[kPvoPvo]);
    take(it->v[kPvoSignal]);
    take(it->v[kPvoHist]);
  }
  // True is returned even when no bar qualified, and lo and hi then keep what the caller put in
  // them.
  return true;
}

}  // namespace

// Builds the row on the first call and hands out the same object afterwards, so the reference
// stays valid for the series and labels that hold it. The row is const once built: anything that
// varies per chart, such as the periods, reaches compute through its arguments.
const OscRow& OscRow_PVO() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"PVO";
    r.seriesClass = L"GraphDSeriesPVO";
    r.labelClass = L"GraphLabelPVO";
    r.seriesNode = L"DSeriesPVO";
    r.oldNodes = {L"GraphDSeriesPVO"};
    r.base = OscBase::kPlain;
    r.signals = true;
    r.forceStyle = 1;
    r.deleteOldSignalKeys = true;
    r.columns = kPvoColumns;
    r.columnNames = {L"EMA low", L"EMA high", L"PVO", L"signal", L"histogram"};
    r.main = kPvoPvo;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // The periods go in as set, with no sorting: low 26 and high 12 make the "fast" average the
      // slower one and turn the sign of the PVO.
      osc::PvoOut o = osc::Pvo(b, {p.Int(kLow), p.Int(kHigh), p.Int(kSignalPeriods)});
      // Each result is moved into the column of its index, so o must not be read again after its
      // members are taken.
      OscTake(out, kPvoFast, std::move(o.fast));
      OscTake(out, kPvoSlow, std::move(o.slow));
      OscTake(out, kPvoPvo, std::move(o.pvo));
      OscTake(out, kPvoSignal, std::move(o.signal));
      OscTake(out, kPvoHist, std::move(o.hist));
    };
    // Periods paste whatever the flag; a period below 1 becomes 1. The descriptions name script
    // keys the series does not take: shown as they stand.
    r.params = {
        {.key = L"EMAperiodLow", .def = 12, .script = L"LOperiods", .pasteAlways = true, .caption = L"EMA periods low",
         .description = L"Low exponential moving average periods, usual 12\nDSeriesPVO.\n"
                        L"GetParam_i('EMAperiodsLO') &\nSetParam_i('EMAperiodsLO',12)"},
        {.key = L"EMAperiodHigh", .def = 26, .script = L"HIperiods", .pasteAlways = true,
         .caption = L"EMA periods high",
         .description = L"High exponential moving average periods, usually 26\nDSeriesPVO.\n"
                        L"GetParam_i('EMAperiodsHI') &\nSetParam_i('EMAperiodsHI',26)"},
        {.key = L"EMAperiodPVO", .def = 9, .script = L"PVOperiods", .pasteAlways = true, .caption = L"Signal periods",
         .description = L"PVO signal periods, usually 9\nDSeriesPVO.\nGetParam_i('Signalperiods') &\n"
                        L"SetParam_i('Signalperiods',9)"},
    };
    r.styles = {
        {.key = L"LogPenPVO", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"PVO Pen",
         .description = L"Pen used to draw the calculated PVO series line"},
        {.key = L"LogPenSignal", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)),
         .caption = L"Signal Pen", .description = L"Pen used to draw the calculated PVO Signal series line"},
        // Declared black: what an empty item reads as.
        {.key = L"HistogramColor", .kind = OscStyleKind::kColor, .color = OscRGB(0, 0, 0),
         .caption = L"Histogram color", .description = L"Color used to draw the calculated PVO series histogram bars"},
        {.key = L"HistogramBrush", .kind = OscStyleKind::kBrush, .brush = OscBrush(0, OscRGB(128, 255, 128), 3, 40, 1),
         .caption = L"Histogram Brush", .description = L"Brush used to fill the calculated PVO series histogram bars"},
    };
    r.cached = 3;
    // Digits in the argument string pick parameters and letters pick cached values: "012a" fills
    // the three periods and cached value 0, giving PVO(12,26,9) and the PVO. "b" and "c" are the
    // cached signal and histogram, which the lines and the histogram below number 1 and 2.
    r.caption = {{L"PVO(%i,%i,%i) %.3f, ", "012a", -1}, {L"%.3f, ", "b", kPenSignal}, {L"%.3f ", "c", kHistColour}};
    r.values = {{.name = L"PVO", .a = kPvoPvo},
                {.name = L"PVOsignal", .a = kPvoSignal},
                {.name = L"BoS", .kind = OscValueKind::kBoS},
                {.name = L"BoSage", .kind = OscValueKind::kBoSage}};
    r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNodata>;
    r.hooks.getParam_i = volrow::NoLabelNoParam;
    // The first number of each entry is a position in r.values. The last two show only in the
    // script legend, and they depend on the PVO column: on a bar without a PVO the script line
    // reads null instead of a stale 0.
    r.legend = {{0, L"PVO: %.2f", L"PVO:"},
                {1, L"S: %f", L"Signal:"},
                {.value = 2, .presentColumn = kPvoPvo, .scriptOnly = true},
                {.value = 3, .presentColumn = kPvoPvo, .scriptOnly = true}};
    r.legendDateLine = L"";
    r.legendInset = 2;
    r.mapLetters = L"PY";
    r.mapColumn = kPvoPvo;
    r.limits.unitStart = GDSET_MISSING;
    r.limits.unitColumns = {kPvoPvo, kPvoSignal, kPvoHist};
    r.limits.windowRequire = kPvoPvo;
    // Replaces the frame's own scan of the visible range with Window, which also takes in the
    // signal and histogram.
    r.hooks.windowLimits = Window;
    // A crossing needs values on both neighbouring bars. If bar 3 sells, bar 4 has no volume and
    // bar 5 is above its signal, bar 5 gets no buy mark. The age is 0 on the crossing bar and
    // counts up on later ones.
    r.crossing = {.main = kPvoPvo, .compare = kPvoSignal, .carryState = false, .countAge = true};
    r.histograms = {{.a = kPvoPvo, .b = kPvoSignal, .penColour = kHistColour, .brush = kHistBrush, .cached = 2}};
    r.lines = {{.column = kPvoPvo, .style = kPenPvo, .cached = 0}, {.column = kPvoSignal, .style = kPenSignal, .cached = 1}};
    r.page = {.name = L"PVO Chart Label",
              .refs = {L"External (PVO) web references", L"Percentage Volume Oscillator (PVO) Chart, reference URL's"},
              .groups = {{L"Calculations", L"Percentage Volume Oscillator (PVO) calculation parameters"},
                         {L"Cosmetics", L"Percentage Volume Oscillator (PVO) display cosmetics"}},
              .buySell = {L"Buy-Sell Cosmetics", L"PVO data series buy and sell (X-Over) signal cosmetics"},
              .buyPen = L"Pen that will be used to mark-up PVO buy (X-over) signals",
              .sellPen = L"Pen that will be used to mark-up PVO sell (X-over) signals",
              .radius = L"Radius of drawn circular buy-sell signal image in pixels",
              .seriesMain = {},
              .seriesSignals = {},
              .seriesSmoothing = {}};
    r.menuId = 4051;
    r.propertiesCommand = 33150;
    // The last entry must carry the same command as propertiesCommand.
    r.menu = {{L"Buy Signals", 32827, 1}, {L"Sell Signals", 32828, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
              {L"Paste", 33183, 0},       {nullptr, 0, 0},            {L"Properties", 33150, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_PVO);
