// The SLOPE row. The calculation type picks the fit and its window; the label's "SmoothEoD"
// switches the weighted smoothing of the slope on, and the line, the signal line, the window's
// limits and the zero crossings then follow the smoothed value.
#include "charts/series/oscillators/rows/osc_slope.h"

#include "charts/model/graphformat.h"
#include "halvex/tree.h"
#include "platform/text.h"
#include "uicontrols/props/propitems.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {

// A type other than the three fits is taken as the second-degree fit.
std::int32_t FitOf(std::int32_t calcType) { return calcType >= 1 && calcType <= 3 ? calcType : 2; }

// A label without a series counts as type 1, the linear fit, whereas a series with a type out of
// range, such as 0 or 7, gives 2. The result is always 1 to 3, so callers may index with fit - 1.
std::int32_t FitOf(const GraphLabelOsc& l) {
  const GraphDSeries* s = l.GetDSeries();
  return FitOf(s ? s->GetCalcType() : 1);
}

// Fills three columns from one calculation: the plain slope, the smoothed slope and the one of the
// two that is drawn. The crossings, the main column and the line then read kSlopeDrawn and need
// not know whether smoothing is on.
void ComputeSlope(const osc::Bars& bars, const OscParamValues& p, OscColumns& out) {
  const std::int32_t fit = FitOf(p.calcType);
  // A corrected type is written back, so the series holds the fit that was really used. Without a
  // core the calculation still uses the corrected fit, but nothing is stored.
  if (fit != p.calcType && p.core) p.core->Series().SetCalcType(fit);
  osc::SlopeParams sp;
  sp.fit = static_cast<osc::SlopeFit>(fit);
  // The first three parameters are the windows in the order of the fits, so fit 3 reads index 2,
  // PeriodsSAVITZKY. Each fit keeps its own window when the type changes.
  sp.period = p.Int(fit - 1);
  sp.smooth = p.Int(kSlopeSmoothEoD) != 0;
  sp.smoothPeriods = p.Int(kSlopeSmoothPeriods);
  osc::SlopeOut r = osc::Slope(bars, sp);
  // This has to be a copy, made before the moves below; taken afterwards it would come from a
  // column already emptied.
  osc::Column drawn = sp.smooth ? r.smoothed : r.slope;
  OscTake(out, kSlopeLine, std::move(r.slope));
  OscTake(out, kSlopeSmoothed, std::move(r.smoothed));
  OscTake(out, kSlopeDrawn, std::move(drawn));
}

// Zero crossings of the drawn value. A buy is a previous value at or below 0 and a current one
// above it, a sell the reverse; the frame's crossing rule is strict on both sides, so a line
// leaving exactly 0 would record nothing there.
void SlopeCrossings(OscSeriesCore& s, int unit) {
  GraphDSeries& series = s.Series();
  // The qualified name calls the GraphDSeries version itself, not an override, and it runs before
  // this loop adds its own records.
  series.GraphDSeries::RecalcDSet_Signals(unit);
  const std::vector<OscItem*>& items = s.UnitItems(unit);
  // The state is 0 until the first crossing, then 1 after a buy or -1 after a sell. The age counts
  // bars since the latest crossing, and seen keeps it at 0 until there is one.
  std::int32_t state = 0, age = 0;
  bool seen = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    OscItem* it = items[i];
    // Cleared before the skips below, so that a bar they pass over does not keep marks from an
    // earlier calculation.
    it->BoS = 0;
    it->BoSage = 0;
    if (i == 0) continue;
    const double pv = items[i - 1]->v[kSlopeDrawn];
    // A bar that follows a missing value stays at 0 and 0 and does not add to the age, but the
    // running state survives. With a buy at bar 5 and no value at bar 6, bar 6 shows age 1, bar 7
    // shows 0 and 0, and bar 8 continues with state 1 and age 2 if nothing crosses.
    if (osc::IsMissing(pv)) continue;
    // Counted before the crossing test, which sets it back to 0, so the crossing bar has age 0 and
    // the next one age 1.
    if (seen) ++age;
    const double cv = it->v[kSlopeDrawn];
    // A bar without a value is no crossing: its missing value would read as far below zero.
    if (!osc::IsMissing(cv)) {
      const _STradeSignal rec{static_cast<std::int32_t>(unit), items[i - 1]->date, pv, cv, it->date, 0.0, 0.0};
      // Going from -0.2 to 0.1 is a buy, and so is 0 to 0.1. Going from 0.1 to 0 is a sell, after
      // which 0 to -0.1 records nothing more. The two tests cannot both hold, because they need
      // opposite signs of the previous value.
      if (pv <= 0.0 && cv > 0.0) {
        series.BuySignalList().push_back(rec);
        state = 1, seen = true, age = 0;
      }
      if (pv > 0.0 && cv <= 0.0) {
        series.SellSignalList().push_back(rec);
        state = -1, seen = true, age = 0;
      }
    }
    // A bar whose own value is missing still gets the running state and age, as long as the
    // previous bar had a value.
    it->BoS = state;
    it->BoSage = age;
  }
}

// Script values write "Nodata" where a value is missing; crossing state and age go the frame's way.
bool SlopeValue(OscSeriesCore& s, const wchar_t* name, int unit, int offset, double& out) {
  const int vi = s.Row().ValueIndex(name);
  // False leaves an unknown name to the frame, while true below means answered, even when the
  // answer is a missing value.
  if (vi < 0) return false;
  const OscValueKind kind = s.Row().values[static_cast<std::size_t>(vi)].kind;
  if (kind == OscValueKind::kBoS || kind == OscValueKind::kBoSage) return false;
  GraphDSeries& series = s.Series();
  const auto* it = static_cast<const OscItem*>(series.CA_SelectDSet(unit, offset));
  out = it ? s.ValueOf(*it, vi) : GDSET_MISSING;
  // Without a bar at that offset the caller gets GDSET_MISSING and no debug line is written.
  if (!it) return true;
  if (osc::IsMissing(out))
    series.PythonDebugMsg(L"DSeriesSLOPE.GetValue_d('%s','%s',%i)=Nodata\n\r", name, GetPUnits_s(unit), offset);
  else
    series.PythonDebugMsg(L"DSeriesSLOPE.GetValue_d('%s','%s',%i)=%.2f\n\r", name, GetPUnits_s(unit), offset, out);
  return true;
}

// The crossing marks go over the signal line.
void DrawMarks(OscSeriesCore& s, GraphLabelOsc&, CDC* dc, plat::Graphics& gr) { s.Series().DoDraw_Signals(dc, gr); }

bool SlopeCaption(const GraphLabelOsc& l, std::vector<OscCaptionText>& out) {
  static const wchar_t* const kFits[] = {L"(Linear,%i) %.3f", L"(Poly2,%i) %.3f", L"(SavitzkyGolay,%i) %.3f"};
  const std::int32_t fit = FitOf(l);
  std::wstring text = L"SLOPE";
  text += l.MakeEAsummary();
  // Each format takes one %i and one %.3f, so the cast to int must stay. Slot 0 is the one the
  // drawn line names in r.lines, so the number follows the smoothed value when smoothing is on.
  text += plat::wformat(kFits[fit - 1], static_cast<int>(l.ParamInt(fit - 1)), l.Cached(0));
  out.push_back({std::move(text), l.Colour(-1)});
  return true;
}

bool SlopeMenu(GraphLabelOsc& l, UINT command) {
  GraphDSeries* s = l.GetDSeries();
  if (!s) return false;
  // Stays 0 when the command is not one of the three fits, which sends it on to the smoothing test
  // and then to the refusal.
  std::int32_t fit = 0;
  if (command == ID_SLOPE_LINEAR) fit = 1;
  if (command == ID_SLOPE_POLY2) fit = 2;
  if (command == ID_SLOPE_SAVITZKY) fit = 3;
  if (fit) {
    s->SetCalcType(fit);
  } else if (command == ID_SLOPE_SMOOTHING) {
    l.SetParam(kSlopeSmoothEoD, l.ParamInt(kSlopeSmoothEoD) ? 0 : 1);
  } else {
    return false;
  }
  // The recalculation comes before the repaint request, so the window is drawn from the new fit or
  // smoothing.
  s->RecalcLayout(2, 1);
  l.InvalidateParentWnd();
  return true;
}

bool SlopeMenuUpdate(const GraphLabelOsc& l, UINT command, bool& checked) {
  if (command == ID_SLOPE_LINEAR || command == ID_SLOPE_POLY2 || command == ID_SLOPE_SAVITZKY) {
    // FitOf is compared instead of the raw type, so a series with a type out of range shows
    // Polynomial as checked, the fit the calculation would use.
    const std::int32_t fit = command == ID_SLOPE_LINEAR ? 1 : command == ID_SLOPE_POLY2 ? 2 : 3;
    checked = FitOf(l) == fit;
    return true;
  }
  if (command == ID_SLOPE_SMOOTHING) {
    checked = l.ParamInt(kSlopeSmoothEoD) != 0;
    return true;
  }
  return false;
}

// Removes the single period item from the label's properties; the windows are now one item for
// each fit.
void DropOldPeriod(GraphLabelOsc& l) { QevmsgRefactor_Delete(l.r_GridProps(), L"PeriodSLOPE"); }

// The page shows the window of the current calculation type only.
void SlopePage(GraphLabelOsc& l, CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  if (!pane) return;
  static const wchar_t* const kCaptions[] = {L"LINEAR periods", L"POLY2 periods", L"SAVITZKY-GOLAY periods"};
  static const wchar_t* const kDescriptions[] = {
      L"Regression lookback periods over which LINEAR-SLOPE oscillator is calculated, usually (20), range (5-200)\nDSeriesSLOPE.\nGetParam_i('PeriodsLINEAR') &\nSetParam_i('PeriodLINEAR',20)",
      L"Regression lookback periods over which POLY2-SLOPE oscillator is calculated, usually (14), range (5-40)\nDSeriesSLOPE.\nGetParam_i('PeriodsLINEAR') &\nSetParam_i('PeriodPOLY2',20)",
      L"Regression lookback periods over which SAVITZKY-SLOPE oscillator is calculated, usually (5), range(5-14)\nDSeriesSLOPE.\nGetParam_i('PeriodsSAVITZKY') &\nSetParam_i('PeriodsSAVITZKY',5)"};
  // The label's marker travels as an attribute with the items added below. The pointer leads into
  // this local field, so it is valid only until the function returns.
  QevmsgField marker(L"attrs");
  marker.r_Attr().DeclareItem(l.Marker().c_str(), QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  const std::int32_t fit = FitOf(l);
  OscHolders& h = l.Holders();
  CMFCPropertyGridProperty* calc = pane->AddGroup_HEADING(
      parent, L"Calculations", L"Linear regressed slope oscillator (SLOPE) calculation parameters");
  // The item, its caption and its description share the index fit - 1, so all three arrays must
  // keep the order of the fits.
  pane->AddItem(calc, h.ParamItem(fit - 1), kCaptions[fit - 1], kDescriptions[fit - 1], attrs);
  pane->AddItem(calc, h.ParamItem(kSlopeSmoothPeriods), L"Smoothing Periods",
                L"Exponential smoothing periods value 1(minimal), 50(maximum)\nalpha = 2 / (periods + 1)", attrs);
  CMFCPropertyGridProperty* cosmetics = pane->AddGroup_HEADING(
      parent, L"Cosmetics", L"Linear regressed slope oscillator (SLOPE) display cosmetics");
  pane->AddItem_PENcrx(cosmetics, h.StyleItem(0), L"SLOPE Pen", L"Pen used to draw the SLOPE series line", attrs);
  pane->AddItem_PENcrx(cosmetics, h.StyleItem(1), L"Medium Pen", L"Pen used to draw the SLOPE medium (0) bar", attrs);
  GraphDSeries* s = l.GetDSeries();
  // The crossing cosmetics belong to the series and not to the label, so without a series, or when
  // it offers no signals, the page ends here.
  if (!s || !s->SignalsOffered()) return;
  CMFCPropertyGridProperty* marks = pane->AddGroup_HEADING(
      parent, L"Cosmetics Buy-Sell Signals", L"SLOPE data series buy and sell (X-Over) signal cosmetics");
  QevmsgField& child = s->r_DSeriesProps();
  if (!child.IsField()) return;
  // Any of the three may be absent from a stored series; each is shown only if it is a field.
  QevmsgField buy = child.SelectObject(L"PenBuySignal"), sell = child.SelectObject(L"PenSellSignal"),
              radius = child.SelectObject(L"SignalRadius");
  if (buy.IsField()) pane->AddItem_PEN(marks, buy, L"Buy signal pen", L"Pen that will be used to mark-up SLOPE buy signals");
  if (sell.IsField())
    pane->AddItem_PEN(marks, sell, L"Sell signal pen", L"Pen that will be used to mark-up SLOPE sell (X-over) signals");
  if (radius.IsField())
    pane->AddItem(marks, radius, L"Signal Radius", L"Radius of drawn circular buy-sell signal image in pixels");
}

// The series' page: its smoothing items (kept for stored charts and scripts).
void SlopeSeriesPage(OscSeriesCore& s, CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  if (!pane) return;
  OscHolders& h = s.SeriesHolders();
  CMFCPropertyGridProperty* g = pane->AddGroup_HEADING(parent, L"SLOPE Smoothing", L"SLOPE display smoothing");
  // These indexes are into r.seriesParams, not the label's parameters: 0 is Smoothing and 1 is
  // SmoothingAlpha.
  QevmsgField& smoothing = h.ParamItem(0);
  // The cast gives null when the returned property is null or of another class, and the On and Off
  // choices are then left out.
  if (auto* p = dynamic_cast<CMFCPropertyGridBnumProperty*>(
          pane->AddItem_BNUM(g, smoothing, L"Smoothing", L"Toggles SLOPE Signal period smoothing on and off"))) {
    p->AddOptionBMask(L"On", 1);
    p->AddOptionBMask(L"Off", 0);
    p->SetBMask(smoothing.c_data().c_uint());
  }
  pane->AddItem(g, h.ParamItem(1), L"Alpha", L"Exponential smoothing alpha value 0.0(minimal), 1.0(maximum)");
}

// An edit of the series' smoothing items recalculates at once.
bool SlopeSeriesEdit(OscSeriesCore& s, const QevmsgField& item, int& result) {
  QevmsgField f(item);
  const int i = OscRowIndex(s.Row().seriesParams, f.c_name());
  // An item outside r.seriesParams is refused with result untouched, so the edit can be handled
  // elsewhere.
  if (i < 0) return false;
  // The new value is stored first, so that the recalculation on the next line finds it.
  s.SeriesHolders().EditParam(i, item);
  s.Series().RecalcLayout(2, 1);
  result = 1;
  return true;
}

// Builds the row shared by every SLOPE series. Parameters, styles and values are addressed by
// position from the functions above and from later fields, so new entries belong at the end unless
// those indexes are changed too.
OscRow SlopePlan() {
  OscRow r;
  r.shortName = L"SLOPE";
  r.seriesClass = L"GraphDSeriesSLOPE";
  r.labelClass = L"GraphLabelSLOPE";
  r.seriesNode = L"DSeriesSLOPE";
  r.base = OscBase::kSignal;
  r.signals = true;
  r.calcType = 1;
  r.deleteOldSignalKeys = true;
  r.columns = kSlopeColumns;
  // One name for each column, by position. ComputeSlope never fills kSlopeNone, which is how the
  // SLOPEdiff names stay known but without a value.
  r.columnNames = {L"SLOPE", L"SLOPEs", L"drawn", L"none"};
  r.main = kSlopeDrawn;
  r.compute = ComputeSlope;
  // The signal base's smoothing items are kept and edited; the calculation smooths by the
  // label's "SmoothEoD" and "SmoothPeriods" instead.
  r.seriesParams = {
      {.key = L"Smoothing", .holder = OscHolder::kUInt32, .def = 1, .isPeriod = false},
      {.key = L"SmoothingAlpha", .holder = OscHolder::kDouble, .def = 0.5, .isPeriod = false},
  };

  // Signed holders: a negative stored window is brought into range instead of read as a huge
  // unsigned one. Shown on the page by SlopePage (one window by calculation type), not by the frame.
  r.params = {
      {.key = L"PeriodsLINEAR", .def = 20, .editMin = 5, .editMax = 200,
       .script = L"PeriodsLINEAR"},
      {.key = L"PeriodsPOLYN", .def = 5, .editMin = 5, .editMax = 40,
       .script = L"PeriodsPOLY2"},
      {.key = L"PeriodsSAVITZKY", .def = 5, .editMin = 5, .editMax = 14,
       .script = L"PeriodsSAVITZKY"},
      // No edit range; a stored 0 is taken as 1.
      {.key = L"SmoothPeriods", .def = 25, .script = L"SmoothPeriods",
       .pasteAlways = true},
      {.key = L"SmoothEoD", .holder = OscHolder::kUInt32, .def = 0, .isPeriod = false, .recalcOnEdit = true,
       .script = L"SmoothEoD", .pasteAlways = true},
  };
  // Style 0 draws the line and style 1 the bar at 0; r.lines, r.levels and SlopePage use these
  // numbers.
  r.styles = {
      {.key = L"PenSLOPE", .kind = OscStyleKind::kPenCrx, .penCrx = OscPenCrx(0, 1, OscRGB(0, 0, 0))},
      {.key = L"PenMedium", .kind = OscStyleKind::kPenCrx, .penCrx = OscPenCrx(0, 2, OscRGB(210, 105, 0))},
  };
  r.cached = 1;
  r.captionDropsBackground = false;
  r.hooks.caption = SlopeCaption;

  r.values = {{.name = L"SLOPE", .kind = OscValueKind::kColumn, .a = kSlopeLine},
              {.name = L"SLOPEs", .kind = OscValueKind::kColumn, .a = kSlopeSmoothed},
              {.name = L"SLOPEsignal", .kind = OscValueKind::kSignalLine},
              // Known names without a value.
              {.name = L"SLOPEdiff", .kind = OscValueKind::kColumn, .a = kSlopeNone},
              {.name = L"SLOPEdiffs", .kind = OscValueKind::kColumn, .a = kSlopeNone},
              {.name = L"BoS", .kind = OscValueKind::kBoS},
              {.name = L"BoSage", .kind = OscValueKind::kBoSage}};
  r.hooks.getValue_d = SlopeValue;
  // The first number is a position in r.values: 5 is BoS and 6 is BoSage. A value inserted before
  // them would shift what the legend shows.
  r.legend = {{0, L"SLOPE: %.2f", L"SLOPE:"}, {5, L"BoS: %i", L"BoS:", kSlopeLine}, {6, L"BoSage: %i", L"BoSage:", kSlopeLine}};
  r.mapLetters = L"MY";
  r.mapColumn = kSlopeLine;

  r.limits.unitStart = 0;
  r.limits.unitColumns = {kSlopeLine};
  // Runs once a unit's columns are filled, because the crossings read kSlopeDrawn.
  r.hooks.afterUnit = SlopeCrossings;
  r.levels = {{.value = 0, .pen = 1}};
  r.lines = {{.column = kSlopeDrawn, .style = 0, .cached = 0}};
  r.hooks.drawAfter = DrawMarks;

  r.page = {.name = L"SLOPE Chart Label",
            .refs = {L"External SLOPE web references", L"Linear regressed slope oscillator (SLOPE) Chart, reference URL's"},
            .groups = {{L"Calculations", L"Linear regressed slope oscillator (SLOPE) calculation parameters"},
                       {L"Cosmetics", L"Linear regressed slope oscillator (SLOPE) display cosmetics"}},
            .buySell = {nullptr, nullptr},
            .buyPen = L"Pen that will be used to mark-up SLOPE buy (X-over) signals",
            .sellPen = L"Pen that will be used to mark-up SLOPE sell (X-over) signals",
            .radius = L"Radius of drawn circular buy-sell signal image in pixels",
            .seriesMain = {L"SLOPE Data Series", L"SLOPE data series display management"},
            .seriesSignals = {L"SLOPE Signals", L"SLOPE data series buy and sell signals"},
            .seriesSmoothing = {L"SLOPE Smoothing", L"SLOPE display smoothing"}};
  r.hooks.labelPage = SlopePage;
  r.hooks.seriesPage = SlopeSeriesPage;
  r.hooks.seriesEdit = SlopeSeriesEdit;
  r.hooks.labelDeclared = DropOldPeriod;
  r.hooks.menuCommand = SlopeMenu;
  r.hooks.menuUpdate = SlopeMenuUpdate;
  r.menuId = 4066;
  r.propertiesCommand = ID_SLOPE_PROPERTIES;
  // SlopeMenu acts on the three fits and Smoothing only and returns false for the other commands
  // listed here.
  r.menu = {{L"Signal Line", 33134, 1},
            {nullptr, 0, 0},
            {L"Linear", ID_SLOPE_LINEAR, 0},
            {L"Polynomial", ID_SLOPE_POLY2, 0},
            {L"Savitzky-Golay", ID_SLOPE_SAVITZKY, 0},
            {nullptr, 0, 0},
            {L"Smoothing", ID_SLOPE_SMOOTHING, 0},
            {nullptr, 0, 0},
            {L"Buy Crossovers", 32827, 0},
            {L"Sell Crossovers", 32828, 0},
            {nullptr, 0, 0},
            {L"Copy", 33182, 0},
            {L"Paste", 33183, 0},
            {nullptr, 0, 0},
            {L"Delete all Drawing Items...", 32831, 0},
            {nullptr, 0, 0},
            {L"Properties", r.propertiesCommand, 0}};
  return r;
}

}  // namespace

const OscRow& OscRow_SLOPE() {
  // The row is constant and its hooks are plain functions, so one copy serves all series; what
  // differs between them reaches the hooks through their arguments.
  static const OscRow row = SlopePlan();
  return row;
}
OSC_REGISTER_ROW(OscRow_SLOPE);
