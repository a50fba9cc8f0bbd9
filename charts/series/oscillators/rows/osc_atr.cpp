// The ATR row: the running mean of the true ranges, Wilder's smoothing once the period is full,
// on the signal-line base.
#include "charts/series/oscillators/rows/osc_range_script.h"

// Describes the ATR series in a row built on the first call and shared by later callers. One
// calculation fills the average and the true range behind it; both can be read by name and appear
// in the legend, but only the average is drawn. The average's cached slot is the one number the
// caption shows beside the period.
const OscRow& OscRow_ATR() {
  static const OscRow row = [] {
    OscRow r;
    r.shortName = L"ATR";
    r.seriesClass = L"GraphDSeriesATR";
    r.labelClass = L"GraphLabelATR";
    r.seriesNode = L"DSeriesATR";
    r.oldNodes = {L"GraphDSeriesATR"};
    // The rows here on the signal base also carry a "Signal Line" menu entry; those on the plain
    // base have none.
    r.base = OscBase::kSignal;
    r.calcType = 1;
    r.columns = kAtrColumns;
    r.columnNames = {L"ATR", L"TR"};
    r.main = kAtrAtr;
    r.compute = [](const osc::Bars& b, const OscParamValues& p, OscColumns& out) {
      // Both columns are filled on every run, with no request flags. Once 14 bars are in, Wilder's
      // step gives the old average 13 parts and the new range one: from 2.0 and a range of 3.4 it
      // makes (2.0 * 13 + 3.4) / 14 = 2.1.
      osc::AtrOut a = osc::Atr(b, p.Int(0));
      OscTake(out, kAtrAtr, std::move(a.atr));
      OscTake(out, kAtrTr, std::move(a.tr));
    };
    // PeriodsATR is the label's key and the one compute uses. The series page further down edits
    // PeriodATR, a different key, so a change there does not reach this parameter.
    r.params = {{.key = L"PeriodsATR", .def = 14, .editMin = 5, .editMax = 50, .script = L"ATRperiods",
                 .caption = L"ATR Periods",
                 .description = L"Look back periods used to calculate Average True Range (ATR), usually 20DSeriesATR.\n"
                                L"GetParam_i('ATRperiods') & SetParam_i('ATRperiods',20)"}};
    r.styles = {{.key = L"PenATR", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)),
                 .caption = L"ATR Pen", .description = L"Pen used to draw the calculated Average True Range (ATR)"}};
    r.cached = 1;
    // Three characters for three conversions: m for %c, parameter 0 for %i and the average for
    // %.3f. Changing the format means changing this string with it.
    r.caption = {{L"ATR%c (%i) %.3f", "m0a", -1}};
    // The legend numbers below line up with the positions in this list.
    r.values = {{.name = L"ATR", .a = kAtrAtr}, {.name = L"TR", .a = kAtrTr}};
    r.legend = {{0, L"A: %.2f", L"A:"}, {1, L"TR: %f", L"TR:"}};
    r.hooks.getValue_d = oscrange::ValueWithWord<oscrange::kNodata>;
    r.mapLetters = L"MY";
    r.mapColumn = kAtrAtr;
    // The unit limits stay 0 and 0; the value axis follows the window's limits.
    r.limits.unitStart = 0;
    // The unit limits of 0 and 0 have no height, so the row must not depend on them for being
    // drawn.
    r.drawWithoutRange = true;
    // Style 0 is PenATR and slot 0 is the single one reserved by cached.
    r.lines = {{.column = kAtrAtr, .style = 0, .cached = 0}};
    // The series' own page: keys of an older series node, shown where the node holds them.
    r.page.seriesGroups = {
        {{L"ATR Data Series", L"ATR data series display management"},
         {{OscPageItemKind::kValue, L"EMAperiodLow", L"EMA period low", L"Exponential Moving Average low period (12) daily, weekly, monthly or yearly"},
          {OscPageItemKind::kValue, L"EMAperiodHigh", L"EMA period high", L"High exponential moving average period (26) daily, weekly, monthly or yearly"},
          {OscPageItemKind::kValue, L"PeriodATR", L"ATR Period", L"Specifies the ATR signal period (9) daily, weekly, monthly or yearly"},
          {OscPageItemKind::kPen, L"LogPenATR", L"ATR Pen", L"Pen that will be used to draw the ATR series line"},
          {OscPageItemKind::kPen, L"LogPenSignal", L"Signal Pen", L"Pen that will be used to draw the Signal series line"},
          {OscPageItemKind::kColour, L"HistogramColor", L"Histogram color", L"Color that will be used to draw the ATR series histograms"}}},
        {{L"ATR Signals", L"ATR data series buy and sell signals"},
         {{OscPageItemKind::kPen, L"PenBuySignal", L"Buy signal pen", L"Pen that will be used to mark-up ATR buy (X-over) signals"},
          {OscPageItemKind::kPen, L"PenSellSignal", L"Sell signal pen", L"Pen that will be used to mark up sell signals"},
          {OscPageItemKind::kValue, L"SignalRadius", L"Signal Radius", L"Radius of drawn circular buy-sell signal image in pixels"}}},
        {{L"ATR Smoothing", L"ATR display smoothing"},
         {{OscPageItemKind::kSwitch, L"Smoothing", L"Smoothing", L"Toggles ATR Signal period smoothing on and off"},
          {OscPageItemKind::kValue, L"SmoothingAlpha", L"Alpha", L"Exponential smoothing alpha value 0.0(minimal), 1.0(maximum)"}}}};
    r.page.name = L"ATR Chart Label";
    r.page.refs = {L"External ATR web references", L"Average True Range (ATR) Chart, reference URL's"};
    r.page.groups = {{L"Calculations", L"ATR indicator calculation parameters"},
                     {L"Cosmetics", L"ATR indicator display cosmetics"}};
    r.menuId = 4011;
    r.propertiesCommand = 32874;
    r.menu = {{L"Signal Line", 33134, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0}, {L"Paste", 33183, 0},
              {nullptr, 0, 0},          {L"Properties", r.propertiesCommand, 0}};
    return r;
  }();
  return row;
}
OSC_REGISTER_ROW(OscRow_ATR);
