// The ROC row.
#include "charts/series/oscillators/rows/osc_roc.h"

#include <cwchar>

// Describes the ROC oscillator as one OscRow: a single percent column computed from the bars, with
// its parameter, pen, caption, limits, property page and menu. RocPlan fills the row and
// OscRow_ROC keeps it in a function static. The computation fills kRocLine, and the line, the
// script value and the limits all read that column. Declaring the series runs DefaultAddresses,
// which touches only empty reference items.
const wchar_t* const kRocWikiUrl = L"https://en.wikipedia.org/wiki/Momentum_(technical_analysis)";
const wchar_t* const kRocVideoUrl = L"https://www.youtube.com/results?search_query=rate+of+change+indicator";

namespace {

void ComputeRoc(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  // Index 0 is PeriodsROC, the first entry of r.params; putting another parameter in front of it
  // would change the lookback used here.
  OscTake(out, kRocLine, osc::Roc(bars, p.Int(0)));
}

// Empty reference addresses of "ROC" get the defaults; addresses a user stored stay.
void DefaultAddresses(OscSeriesCore& s, QevmsgField&) {
  GraphDSeries& series = s.Series();
  QevmsgField refs = series.CreateGridProps_OHLCvRefURLs(series.GetParentObject(), L"ROC");
  if (refs.IsVoid()) return;
  const struct {
    const wchar_t* item;
    const wchar_t* url;
  } defaults[] = {{L"Wiki", kRocWikiUrl}, {L"UTube1", kRocVideoUrl}};
  for (const auto& d : defaults) {
    QevmsgField item = refs.SelectItem(d.item);
    // A reference item that is not there is skipped, not created.
    if (item.IsVoid()) continue;
    const wchar_t* text = item.c_wstr();
    if (!text || !*text) item.SetData(QevmsgData(d.url));
  }
}

OscRow RocPlan() {
  OscRow r;
  r.shortName = L"ROC";
  r.seriesClass = L"GraphDSeriesROC";
  r.labelClass = L"GraphLabelROC";
  r.seriesNode = L"DSeriesROC";
  r.base = OscBase::kSignal;
  r.signals = false;
  r.calcType = 1;
  r.columns = kRocColumns;
  // The names go by position, in the order of RocColumn.
  r.columnNames = {L"ROC"};
  r.main = kRocLine;
  r.compute = ComputeRoc;

  r.params = {
      {.key = L"PeriodsROC", .def = 20, .editMin = 5, .editMax = 250, .script = L"ROCperiods", .caption = L"ROC Periods",
       .description = L"Look back periods used to calculate Rate-of-Change (ROC) oscillator, usually 12\nDSeriesROC.\nGetParam_i('ROCperiods') &\nSetParam_i('ROCperiods',12)"},
  };
  r.styles = {
      {.key = L"PenROC", .kind = OscStyleKind::kPen, .pen = OscPen(0, 1, OscRGB(0, 0, 0)), .caption = L"ROC Pen",
       .description = L"Pen used to draw the Rate-of-Change (ROC) oscillator"},
  };
  r.cached = 1;
  // The letters pair with the conversions in order: three letters for %c, %i and %.2f, while %%
  // takes none.
  r.caption = {{L"ROC%c (%i) %.2f%%", "m0a", -1}};

  r.values = {{.name = L"ROC", .kind = OscValueKind::kColumn, .a = kRocLine}};
  r.legend = {{0, L"ROC: %.2f", L"ROC:"}};
  r.mapLetters = L"YR";
  r.mapColumn = kRocLine;

  r.limits.unitStart = 0;
  r.limits.unitColumns = {kRocLine};
  // Style 0 is PenROC, and cached 0 is the one slot that r.cached makes room for.
  r.lines = {{.column = kRocLine, .style = 0, .cached = 0}};
  r.hooks.seriesDeclared = DefaultAddresses;

  r.page = {.name = L"ROC Chart Label",
            .refs = {L"External (ROC) web references", L"Rate Of Change (ROC) Chart, reference URL's"},
            .groups = {{L"Calculations", L"Rate of Change (ROC) oscillator calculation parameters"},
                       {L"Cosmetics", L"Rate of Change (ROC) oscillator display cosmetics"}},
            .buySell = {nullptr, nullptr},
            .buyPen = nullptr,
            .sellPen = nullptr,
            .radius = nullptr,
            .seriesMain = {L"ROC Data Series", L"ROC data series display management"},
            .seriesSignals = {L"ROC Signals", L"ROC data series buy and sell signals"},
            .seriesSmoothing = {L"ROC Smoothing", L"ROC display smoothing"}};
  r.menuId = 4013;
  r.propertiesCommand = 32884;
  // The Properties entry copies r.propertiesCommand, so that has to be assigned first.
  r.menu = {{L"Signal Line", 33134, 1}, {nullptr, 0, 0}, {L"Copy", 33182, 0},
            {L"Paste", 33183, 0},       {nullptr, 0, 0}, {L"Properties", r.propertiesCommand, 0}};
  return r;
}

}  // namespace

const OscRow& OscRow_ROC() {
  // Built on the first call, so series constructors and the registration get the same row
  // whichever runs first.
  static const OscRow row = RocPlan();
  return row;
}
OSC_REGISTER_ROW(OscRow_ROC);
