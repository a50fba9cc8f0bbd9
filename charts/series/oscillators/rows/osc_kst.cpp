// The KST and Ratio rows.
#include "charts/series/oscillators/rows/osc_kst.h"

#include "charts/model/graphformat.h"
#include "platform/text.h"

namespace {

// Defines the KST and Ratio oscillators from one shared plan, so both run the same calculation
// with the same nine default periods and differ in names, texts, cursor legend, page and menu. The
// calculation here gathers the periods by position, runs the kernel once and moves its ten series
// into the row's columns. The flag given to the plan chooses the variant, and each row function
// keeps its own finished copy in a local static. The order of the parameter list is the contract
// between plan, calculation and caption.
void ComputeKst(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  osc::KstParams k;
  // Rate and mean periods lie four apart in the parameter list: i = 2 reads index 2 (ROC3, default
  // 20) and index 6 (SMA3, default 10). Index 8 is left for the signal.
  for (int i = 0; i < 4; ++i) {
    k.roc[i] = p.Int(i);
    k.sma[i] = p.Int(4 + i);
  }
  k.signal = p.Int(8);
  osc::KstOut r = osc::Kst(bars, k);
  OscTake(out, kKstLine, std::move(r.kst));
  OscTake(out, kKstSignal, std::move(r.signal));
  // Relies on the four ROC columns and the four SMA columns being consecutive in KstColumn. The
  // last pass, i = 3, fills columns 5 and 9, the last ones below kKstColumns = 10.
  for (int i = 0; i < 4; ++i) {
    OscTake(out, kKstRoc1 + i, std::move(r.roc[i]));
    OscTake(out, kKstSma1 + i, std::move(r.sma[i]));
  }
}

// Ratio's cursor legend: the date and the two values, no title line and no state lines.
bool RatioLegend(OscSeriesCore&, const OscItem* it, int, std::vector<std::wstring>& lines) {
  // The list is cleared before the item is tested, so a null item gives an empty legend and not
  // the lines of an earlier bar.
  lines.clear();
  if (!it) return true;
  lines.push_back(plat::wformat(L"X: %s", COleTime_Format(it->date, L"%d %b %Y").c_str()));
  // Each value is tested by itself below, so a bar that has its line but not yet its signal shows
  // a number after T and a bare E label.
  const double t = it->v[kKstLine], e = it->v[kKstSignal];
  lines.push_back(osc::IsMissing(t) ? std::wstring(L"T:") : plat::wformat(L"T: %f", t));
  lines.push_back(osc::IsMissing(e) ? std::wstring(L"E:") : plat::wformat(L"E: %f", e));
  return true;
}

}  // namespace

// Returns the row by value, so each call makes an independent plan. Settings without a test of the
// flag hold for both rows, and a change to one of them changes both.
OscRow OscKstPlan(bool ratio) {
  const wchar_t* N = ratio ? L"Ratio" : L"KST";
  OscRow r;
  r.shortName = N;
  r.seriesClass = ratio ? L"GraphDSeriesRatio" : L"GraphDSeriesKST";
  r.labelClass = ratio ? L"GraphLabelRatio" : L"GraphLabelKST";
  r.seriesNode = ratio ? L"DSeriesRatio" : L"DSeriesKST";
  r.oldNodes = {ratio ? L"GraphDSeriesRatio" : L"GraphDSeriesKST"};
  r.base = OscBase::kPlain;
  r.signals = true;
  r.calcType = 1;
  r.forceStyle = 1;
  r.columns = kKstColumns;
  // The names follow the order of KstColumn, one for each of its ten columns; the first is the
  // row's own short name.
  r.columnNames = {N, L"signal", L"ROC1", L"ROC2", L"ROC3", L"ROC4", L"SMA1", L"SMA2", L"SMA3", L"SMA4"};
  r.main = kKstLine;
  r.compute = ComputeKst;

  // Every period is edited within 1 to 100; a stored one below 1 comes to 1.
  auto period = [](const wchar_t* key, double def, const wchar_t* script, const wchar_t* caption,
                   const wchar_t* description) {
    return OscParam{.key = key, .def = def, .editMin = 1, .editMax = 100, .script = script, .caption = caption,
                    .description = description};
  };
  // Both lists must keep the same nine entries in the same order, since ComputeKst and the caption
  // read them by index. Keys, script names, captions and defaults agree between the two; only the
  // descriptions differ.
  if (ratio) {
    r.params = {
        period(L"PeriodsROC1", 10, L"ROC1periods", L"Periods ROC1", L"Look back periods for Rate of Change calculation 1"),
        period(L"PeriodsROC2", 15, L"ROC2periods", L"Periods ROC2", L"Look back periods for Rate of Change calculation 2"),
        period(L"PeriodsROC3", 20, L"ROC3periods", L"Periods ROC3", L"Look back periods for Rate of Change calculation 3"),
        period(L"PeriodsROC4", 30, L"ROC4periods", L"Periods ROC4", L"Look back periods for Rate of Change calculation 4"),
        period(L"PeriodsSMA1", 10, L"SMA1periods", L"Periods SMA1",
               L"Periods used for Rate of Change ROC1, Simple Moving Average calculation SMA1"),
        period(L"PeriodsSMA2", 10, L"SMA2periods", L"Periods SMA2",
               L"Periods used for Rate of Change ROC2, Simple Moving Average calculation SMA2"),
        period(L"PeriodsSMA3", 10, L"SMA3periods", L"Periods SMA3",
               L"Periods used for Rate of Change ROC3, Simple Moving Average calculation SMA3"),
        period(L"PeriodsSMA4", 15, L"SMA4periods", L"Periods SMA4",
               L"Periods used for Rate of Change ROC4, Simple Moving Average calculation SMA4"),
        period(L"PeriodsSignal", 9, L"Signalperiods", L"Periods Signal",
               L"Periods used for signal line, Simple Moving Average calculation"),
    };
  } else {
    r.params = {
        period(L"PeriodsROC1", 10, L"ROC1periods", L"Periods ROC1",
               L"Look back periods for Rate of Change (ROC1) calculation, usually 10\nDSeriesKST.\nGetParam_i('ROC1periods') &\nSetParam_i('ROC1periods',10)"),
        period(L"PeriodsROC2", 15, L"ROC2periods", L"Periods ROC2",
               L"Look back periods for Rate of Change (ROC2) calculation, usually 15\nDSeriesKST.\nGetParam_i('ROC2periods') &\nSetParam_i('ROC2periods',15)"),
        period(L"PeriodsROC3", 20, L"ROC3periods", L"Periods ROC3",
               L"Look back periods for Rate of Change (ROC3) calculation, usually 20\nDSeriesKST.\nGetParam_i('ROC3periods') &\nSetParam_i('ROC3periods',20)"),
        period(L"PeriodsROC4", 30, L"ROC4periods", L"Periods ROC4",
               L"Look back periods for Rate of Change (ROC4) calculation, usually 30\nDSeriesKST.\nGetParam_i('ROC4periods') &\nSetParam_i('ROC4periods',30)"),
        period(L"PeriodsSMA1", 10, L"SMA1periods", L"Periods SMA1",
               L"Periods used for Rate of Change ROC1, Simple Moving Average (SMA1) calculation, usually 10\nDSeriesKST.\nGetParam_i('SMA1periods') &\nSetParam_i('SMA1periods',10)"),
        period(L"PeriodsSMA2", 10, L"SMA2periods", L"Periods SMA2",
               L"Periods used for Rate of Change ROC2, Simple Moving Average (SMA2) calculation, usually 10\nDSeriesKST.\nGetParam_i('SMA2periods') &\nSetParam_i('SMA2periods',10)"),
        period(L"PeriodsSMA3", 10, L"SMA3periods", L"Periods SMA3",
               L"Periods used for Rate of Change ROC3, Simple Moving Average (SMA3) calculation, usually 10\nDSeriesKST.\nGetParam_i('SMA3periods') &\nSetParam_i('SMA3periods',10)"),
        period(L"PeriodsSMA4", 15, L"SMA4periods", L"Periods SMA4",
               L"Periods used for Rate of Change ROC4, Simple Moving Average (SMA4) calculation, usually 15\nDSeriesKST.\nGetParam_i('SMA4periods') &\nSetParam_i('SMA4periods',15)"),
        period(L"PeriodsSignal", 9, L"Signalperiods", L"Periods Signal",
               L"Periods used for signal line, Simple Moving Average calculation, usually 9\nDSeriesKST.\nGetParam_i('SignalPeriods') &\nSetParam_i('SignalPeriods',9)"),
    };
  }
  // Position 0 is the pen of the main line and position 1 that of the signal, as r.lines expects.
  // The first key depends on the row, while PenSignal is common to both.
  r.styles = {
      {.key = ratio ? L"PenRatio" : L"PenKST", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)),
       .caption = ratio ? L"Pen Ratio" : L"Pen KST",
       .description = ratio ? L"Pen used to draw the Know Sure Thing (Ratio) line"
                            : L"Pen used to draw the Know Sure Thing (KST) line"},
      {.key = L"PenSignal", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(255, 0, 0)),
       .caption = L"Pen Signal Line",
       .description = ratio ? L"Pen used to draw the Ratio signal line" : L"Pen used to draw the KST signal line"},
  };
  r.cached = 2;
  // The letters supply the format's arguments from left to right: m for %c, the digits 0 to 8 for
  // the nine %i and a for the closing %.2f. With the defaults the brackets read
  // (10,15,20,30,10,10,10,15,9). A new period needs both a conversion and a letter, or the
  // arguments after it no longer match.
  r.caption = {{ratio ? L"Ratio%c (%i,%i,%i,%i,%i,%i,%i,%i,%i) %.2f, " : L"KST%c (%i,%i,%i,%i,%i,%i,%i,%i,%i) %.2f, ",
                "m012345678a", -1},
               {L"%.2f", "b", 1}};

  r.values = {
      {.name = N, .kind = OscValueKind::kColumn, .a = kKstLine},
      {.name = ratio ? L"Ratiosignal" : L"KSTsignal", .kind = OscValueKind::kColumn, .a = kKstSignal},
      {.name = L"BoS", .kind = OscValueKind::kBoS},
      {.name = L"BoSage", .kind = OscValueKind::kBoSage},
  };
  // The leading numbers are positions in r.values, so reordering that list means renumbering
  // these. The table is filled for both rows, although Ratio has a hook for its cursor lines.
  r.legend = {{0, L"KST: %.2f", L"KST:"},
              {1, L"signal: %.2f", L"Signal:"},
              {2, L"BoS: %i", L"BoS:", kKstLine},
              {3, L"BoSage: %i", L"BoSage:", kKstLine}};
  // KST keeps the hook unset and is described by the table above.
  if (ratio) r.hooks.legendLines = RatioLegend;
  r.mapLetters = L"YK";
  r.mapColumn = kKstLine;

  r.limits.unitStart = 0;
  // Only the main line is named for the unit limits; the signal is left out.
  r.limits.unitColumns = {kKstLine};
  // Crossings compare the main line with its signal, both taken from columns that ComputeKst has
  // filled.
  r.crossing = {.main = kKstLine, .compare = kKstSignal, .carryState = false, .countAge = false};
  r.drawWithoutRange = true;  // a period axis without a range draws every item
  // The style numbers index r.styles, and the cached numbers are slots 0 and 1 of the two declared
  // in r.cached. A further line with its own slot needs that count raised.
  r.lines = {{.column = kKstLine, .style = 0, .cached = 0}, {.column = kKstSignal, .style = 1, .cached = 1}};

  if (ratio) {
    // The whole page is assigned at once, so a page field set earlier in this function would be
    // lost, and a field not named here takes its default.
    r.page = {.name = nullptr,
              .refs = {L"Ratio - Know Sure Thing", L"Know Sure Thing (Ratio) reference URL's, calculation and cosmetic parameters"},
              .groups = {{L"Calculations", L"Know Sure Thing (Ratio) calculation parameters"},
                         {L"Cosmetics", L"Know Sure Thing (Ratio) display cosmetics"}},
              .buySell = {nullptr, nullptr},  // the label page has no buy-and-sell group
              .buyPen = L"Pen that will be used to mark up buy signals",
              .sellPen = L"Pen that will be used to mark-up Ratio sell (X-over) signals",
              .radius = L"Radius of drawn circular buy-sell signal image in pixels",
              .seriesMain = {L"Ratio Data Series", L"Ratio data series display management"},
              .seriesSignals = {L"Ratio Signals", L"Ratio data series buy and sell signals"},
              .seriesSmoothing = {L"Ratio Smoothing", L"Ratio display smoothing"}};
    r.menuId = 4063;
    r.propertiesCommand = 33578;
    // Ratio's menu has no buy and sell entries, though the signals and crossings set above stay in
    // force for it too. The Properties entry copies propertiesCommand, which has to be set first.
    r.menu = {{L"Quotient...", kRatioQuotientCommand, 0}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
              {L"Paste", 33183, 0}, {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
  } else {
    r.page = {.name = L"KST Chart Label",
              .refs = {L"External KST web references", L"Know Sure Thing (KST) Chart, reference URL's"},
              .groups = {{L"Calculations", L"Know Sure Thing (KST) oscillator calculation parameters"},
                         {L"Cosmetics", L"Know Sure Thing (KST) oscillator display cosmetics"}},
              .buySell = {L"Buy-Sell Cosmetics", L"KST data series buy and sell (X-Over) signal cosmetics"},
              .buyPen = L"Pen that will be used to mark-up KST buy (X-over) signals",
              .sellPen = L"Pen that will be used to mark-up KST sell (X-over) signals",
              .radius = L"Radius of drawn circular buy-sell signal image in pixels",
              .seriesMain = {L"KST Data Series", L"KST data series display management"},
              .seriesSignals = {L"KST Signals", L"KST data series buy and sell signals"},
              .seriesSmoothing = {L"KST Smoothing", L"KST display smoothing"}};
    r.menuId = 4021;
    r.propertiesCommand = 32934;
    // Copy and Paste carry the same command numbers as in Ratio's menu, while Properties has a
    // number of its own for each row.
    r.menu = {{L"Buy Signals", 32827, 1}, {L"Sell Signals", 32828, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
              {L"Paste", 33183, 0},       {nullptr, 0, 0},            {L"Properties", r.propertiesCommand, 0}};
  }
  return r;
}

// Built on the first call and then shared by reference. KST and Ratio each hold a separate static,
// so the two plans never share an object.
const OscRow& OscRow_KST() {
  static const OscRow row = OscKstPlan(false);
  return row;
}
OSC_REGISTER_ROW(OscRow_KST);

// Passing true selects the Ratio names, legend hook, page and menu in the shared plan.
const OscRow& OscRow_Ratio() {
  static const OscRow row = OscKstPlan(true);
  return row;
}
OSC_REGISTER_ROW(OscRow_Ratio);
