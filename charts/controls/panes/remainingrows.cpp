// The rows of the RSI, stochastic RSI, SLOPE, stochastic, standard deviation, TRIX, TSI, vortex
// and Williams %R panes, of the two price-display panes and of the markups pane, with their
// registration by type name. The menus keep the ids and texts of the members' menu resources.
#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/panes/panerows.h"
#include "charts/controls/panes/pfigurepane.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/oscillators/rows/osc_slope.h"
#include "charts/series/oscillators/rows/osc_trix.h"
#include "charts/series/oscillators/rows/osc_tsi.h"
#include "charts/series/price/graphdseriesmsa.h"
#include "charts/series/price/graphdseriespbars.h"

using namespace panerows;

namespace {

// The five oscillators of one table: the control's item replaced, stored addresses kept, the
// heading collapsed, no harmonic tools.
IndicatorRow FiveRow(const wchar_t* type, const wchar_t* className, const wchar_t* combo, const wchar_t* group,
                     const wchar_t* description) {
  // Sets the texts and nothing more, so every other field starts at the IndicatorRow default. The
  // caller still has to supply the series maker, the menu and the page ids.
  IndicatorRow r;
  Texts(r, type, className, combo, group, description);
  return r;
}

}  // namespace

// As with every row function here, the lambda runs once, on the first call, and later calls return
// the same object. Its address therefore stays valid and can be handed out by RemainingPaneRows.
const IndicatorRow& PaneRow_RSI() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"RSI", L"ChartRSICtrl", L"RSI Chart", L"External (RSI) Web References",
          L"Relative Strength Index (RSI) Chart community reference URL's");
    // A maker, not a series: each call creates a new object. The stochastic RSI row uses the same
    // class with other arguments.
    r.makeSeries = [] { return new GraphDSeriesRSI(1, 1); };
    // Written after the series took its stored settings: an RSI pane always opens as a line.
    r.drawStyleAgain = true;
    r.periodKeeps8192 = true;
    r.valueStyleSet = 0x100000;
    // The mask 0x1C0000 covers bits 0x40000, 0x80000 and 0x100000, so it includes the very bit set
    // above. That bit survives only where the mask is applied before the set value.
    r.valueStyleClear = 0x1C0000;
    // All four containers, the same set that ChartRSICtrl::GraphFormFactory attaches to the form
    // it builds. A container added or dropped here belongs there too.
    r.containers = kPaneShades | kPaneDTools | kPaneHTools | kPaneDCurves;
    r.wiki = Wiki(L"/wiki/Relative_strength_index");
    r.video = Video(L"relative+strength+index");
    r.menuId = 4001;
    // A named shape because two of its defaults are changed before Menu takes it.
    MenuShape m{LabelRows(panerows::kSignalLine, 33965), 33961};
    m.axisShort = true;
    // Replaces the "RSITrend(5)" that Menu would derive from the short name.
    m.trendTitle = L"PFigureTrend(5)";
    r.menu = Menu(L"RSI", std::move(m));
    r.chartProperties = 33961;
    r.labelInspect = 32802;  // the label's "Properties" lies in the label range
    // Goes with kPaneHTools in the containers above.
    r.menuFlags = kPaneMenuHTools;
    r.click = PaneClick::kMACD;
    r.edits = PaneEdits::kOwnSeries;
    r.extras = {{33962, 33965, PaneAction::kLabelRange}};
    // Adds the shared ranges to a copy, leaving kSignalRanges as it is for the other rows. The row
    // ends up with three: 33962 to 33965, 33128 to 33132, and 33134 alone for "Signal Line".
    r.extras.insert(r.extras.end(), kSignalRanges.begin(), kSignalRanges.end());
    return r;
  }();
  return row;
}

// Built on the RSI series class, but without the RSI row's second writing of the draw style and
// without its value-axis style, containers or search link.
const IndicatorRow& PaneRow_StochRSI() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"StochRSI", L"ChartStochRSICtrl", L"StochRSI Chart", L"External (StochRSI) Web References",
          L"Stochastics RSI (StochRSI) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesRSI(2, 2); };
    r.periodKeeps8192 = true;
    r.wiki = Wiki(L"/wiki/Stochastic_oscillator");
    r.menuId = 4023;
    MenuShape m{LabelRows({}, 33971), 33967};
    m.axisShort = true;
    r.menu = Menu(L"StochRSI", std::move(m));
    r.chartProperties = 33967;
    r.labelInspect = 32802;
    r.edits = PaneEdits::kOwnSeries;
    // The label's "Properties", 33971, is the last id of this range, which is why the row sets no
    // labelProperties. A new id for that item has to stay within the range or get its own entry.
    r.extras = {{33968, 33971, PaneAction::kLabelRange}};
    return r;
  }();
  return row;
}

// Differs from its neighbours in the menu: the label pop-up is written out in full, the chart
// pop-up loses one item, and there are only four pop-ups.
const IndicatorRow& PaneRow_SLOPE() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"SLOPE", L"ChartSLOPECtrl", L"SLOPE Chart", L"External (SLOPE) Web References",
          L"Moving Average Cumulative Distribution (SLOPE) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesSLOPE(1); };
    r.wiki = Wiki(L"/wiki/SLOPE");
    r.video = Video(L"linear+regression+slope+indicator");
    r.seriesStacks = true;
    r.menuId = 4066;
    // LabelRows cannot produce this list, since "Delete all Drawing Items..." stands between
    // "Paste" and "Properties". The separators therefore have to be placed by hand.
    std::vector<R> label{{33134, L"Signal Line", true},
                         {0, nullptr},
                         {ID_SLOPE_LINEAR, L"Linear", true},
                         {ID_SLOPE_POLY2, L"Polynomial", true},
                         {ID_SLOPE_SAVITZKY, L"Savitzky-Golay", true},
                         {0, nullptr},
                         {ID_SLOPE_SMOOTHING, L"Smoothing", true},
                         {0, nullptr},
                         {kBuy, L"Buy Crossovers", true},
                         {kSell, L"Sell Crossovers", true},
                         {0, nullptr},
                         {panerows::kCopy, L"Copy"},
                         {panerows::kPaste, L"Paste"},
                         {0, nullptr},
                         {32831, L"Delete all Drawing Items..."},
                         {0, nullptr},
                         {ID_SLOPE_PROPERTIES, L"Properties"}};
    MenuShape m{std::move(label), 33902};
    // Ends the menu at the period axis, so neither the spare nor the trend pop-up exists for this
    // pane.
    m.popups = 4;
    r.menu = Menu(L"SLOPE", std::move(m));
    // "Delete all Drawing Items..." stands in the label pop-up instead.
    std::vector<R>& chart = r.menu[1].rows;
    // Searches by id, not by position, so changes to ChartRows do not make it remove the wrong
    // row. The erase invalidates the iterator, hence the break right after it. "Modelling
    // Trade..." stays behind with a separator on either side.
    for (auto it = chart.begin(); it != chart.end(); ++it)
      if (it->id == 32831) {
        chart.erase(it);
        break;
      }
    r.chartProperties = 33902;
    // The same constant as the last item of the label list above, so menu and page cannot part.
    r.labelProperties = ID_SLOPE_PROPERTIES;
    r.labelInspect = 32800;
    r.menuFlags = kPaneMenuLabelRect;
    r.edits = PaneEdits::kMACD;
    // The fourth value is the calculation type the command selects: 1 linear, 2 polynomial, 3
    // Savitzky-Golay. The buy, sell and smoothing switches need no such value.
    r.extras = {{ID_SLOPE_LINEAR, ID_SLOPE_LINEAR, PaneAction::kCalcType, 1},
                {ID_SLOPE_POLY2, ID_SLOPE_POLY2, PaneAction::kCalcType, 2},
                {ID_SLOPE_SAVITZKY, ID_SLOPE_SAVITZKY, PaneAction::kCalcType, 3},
                {kBuy, kBuy, PaneAction::kBuySignals},
                {kSell, kSell, PaneAction::kSellSignals},
                {ID_SLOPE_SMOOTHING, ID_SLOPE_SMOOTHING, PaneAction::kSmoothing}};
    // Brings in the entry for 33134, without which the "Signal Line" item at the top of the label
    // list would have no action in this row.
    r.extras.insert(r.extras.end(), kSignalRanges.begin(), kSignalRanges.end());
    return r;
  }();
  return row;
}

// The three calculation variants stand in the chart pop-up instead of the label's, so the label
// list has no leading items.
const IndicatorRow& PaneRow_STO() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"STO", L"ChartSTOCtrl", L"STO Chart", L"External (STO) Web References",
          L"Stochastics Oscillator (STO) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesSTO(4); };
    // A glossary page, not the encyclopaedia.
    static const std::wstring glossary = L"https://www.investopedia.com/terms/s/stochasticoscillator.asp";
    // The pointer is only as good as the string behind it; a local string without static would be
    // destroyed when the lambda returns and leave the row with a dangling address.
    r.wiki = glossary.c_str();
    r.video = Video(L"stochastic+oscillator");
    r.menuId = 4009;
    // The third element of the braces becomes chartLead, so Fast, Slow and Full open the chart
    // pop-up and ChartRows puts a separator after them.
    r.menu = Menu(L"STO", {LabelRows({}, 32861), 32863,
                           {{32866, L"Fast", true}, {32867, L"Slow", true}, {32868, L"Full", true}}});
    r.chartProperties = 32863;
    r.labelProperties = 32861;
    r.labelInspect = 32860;
    // Check marks: the calculation types run fast 1, full 2, slow 3.
    r.extras = {{32866, 32866, PaneAction::kVariant, 1},
                {32867, 32867, PaneAction::kVariant, 3},
                {32868, 32868, PaneAction::kVariant, 2}};
    return r;
  }();
  return row;
}

// The plainest row of the group: no commands of its own beyond the shared menu items and its two
// property pages, so it leaves extras at the default.
const IndicatorRow& PaneRow_STDEV() {
  static const IndicatorRow row = [] {
    IndicatorRow r = FiveRow(L"STDEV", L"ChartSTDEVCtrl", L"STDEV Chart", L"External (STDEV) Web References",
                             L"Volatility or Standard Deviation (STDEV) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesSTDEV(8); };
    r.wiki = Wiki(L"/wiki/StdDev");
    r.menuId = 4014;
    // The short name differs in case from the type "STDEV", so the pop-ups are titled
    // "StdDevLabel(0)" and so on. The type name should not be used in its place.
    r.menu = Menu(L"StdDev", {LabelRows({}, 32888), 32889});
    r.chartProperties = 32889;
    r.labelProperties = 32888;
    r.labelInspect = 32887;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_TRIX() {
  static const IndicatorRow row = [] {
    IndicatorRow r = FiveRow(L"TRIX", L"ChartTRIXCtrl", L"TRIX Chart", L"External (TRIX) Web References",
                             L"Triple Smoothed Exponential moving average (TRIX) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesTRIX(1); };
    r.wiki = Wiki(L"/wiki/Trix_(technical_analysis)");
    r.video = Video(L"TRIX+indicator");
    r.menuId = 4015;
    // kSignals only puts the two items into the label pop-up; their actions come from
    // kSignalToggles below. A row that takes one needs the other.
    MenuShape m{LabelRows(kSignals, 32892), 32893};
    // Replaces the "TRIXTrend(5)" that Menu would derive from the short name.
    m.trendTitle = L"SpareTrend(5)";
    r.menu = Menu(L"TRIX", std::move(m));
    r.chartProperties = 32893;
    r.labelProperties = 32892;
    r.labelInspect = 32891;
    r.extras = kSignalToggles;
    return r;
  }();
  return row;
}

// Shaped like the TRIX row, with the same signal items and actions, but it keeps the default trend
// title, "TSITrend(5)".
const IndicatorRow& PaneRow_TSI() {
  static const IndicatorRow row = [] {
    IndicatorRow r = FiveRow(L"TSI", L"ChartTSICtrl", L"TSI Chart", L"External (TSI) Web References",
                             L"True Strength Index (TSI) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesTSI(1); };
    r.wiki = Wiki(L"/wiki/True_strength_index");
    r.video = Video(L"true+strength+index");
    r.menuId = 4020;
    // The label pop-up comes to seven rows: buy, sell, a separator, Copy, Paste, another separator
    // and "Properties".
    r.menu = Menu(L"TSI", {LabelRows(kSignals, 32926), 32927});
    r.chartProperties = 32927;
    r.labelProperties = 32926;
    r.labelInspect = 32925;
    r.extras = kSignalToggles;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_VORTEX() {
  static const IndicatorRow row = [] {
    IndicatorRow r = FiveRow(L"VORTEX", L"ChartVORTEXCtrl", L"VORTEX Chart", L"External (VORTEX) Web References",
                             L"VORTEX Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesVORTEX(1); };
    // The one row in this group of five that sets this, so it is easily lost if the row is rebuilt
    // from a copy of a neighbour.
    r.periodAnnotationsExact = true;
    r.wiki = Wiki(L"/wiki/Vortex_indicator");
    r.video = Video(L"vortex+indicator");
    r.menuId = 4022;
    r.menu = Menu(L"VORTEX", {LabelRows({}, 32941), 32942});
    r.chartProperties = 32942;
    r.labelProperties = 32941;
    r.labelInspect = 32940;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_WmR() {
  static const IndicatorRow row = [] {
    IndicatorRow r = FiveRow(L"WmR", L"ChartWmRCtrl", L"Williams %R Chart", L"External (Wm%R) Web References",
                             L"Williams %R Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesWmR(1); };
    r.periodKeeps8192 = true;
    // The page's name contains a percent sign, which a web address must carry as %25. A bare %
    // would be read as the start of an escape sequence.
    r.wiki = Wiki(L"/wiki/Williams_%25R");
    r.video = Video(L"williams+percent+r");
    // Its own chart page: the control's items, then the series'.
    r.pageSeriesItems = true;
    r.menuId = 4005;
    MenuShape m{LabelRows(panerows::kSignalLine, 32838), 32840};
    m.axisShort = true;
    m.trendProperties = 32822;
    r.menu = Menu(L"WmR", std::move(m));
    r.chartProperties = 32840;
    // Needed here, unlike in the RSI row: 32838 lies outside both ranges of kSignalRanges, so
    // those would not lead the label's "Properties" to its page.
    r.labelProperties = 32838;
    r.labelInspect = 32839;
    r.edits = PaneEdits::kOwnSeries;
    // Supplies the action for the "Signal Line" item that kSignalLine put into the label pop-up.
    // This row has no ranges of its own to add.
    r.extras = kSignalRanges;
    return r;
  }();
  return row;
}

// --- the price-display panes ------------------------------------------------------------------------

const IndicatorRow& PaneRow_MSA() {
  // Together with PBars this row follows the price: both let the series' items follow on the chart
  // page with everything expanded, and both attach only shades and drawing tools.
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"MSA", L"ChartMSACtrl", L"MSA Chart", L"External (MSA) Web References",
          L"Momentum Structural Analysis (MSA) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesMSA(L"MSA", DSMSA_STEPS); };
    r.periodKeeps8192 = true;
    r.formStyleFirst = true;
    r.containers = kPaneShades | kPaneDTools;
    r.wiki = L"";  // the item exists and stays empty
    r.video = Video(L"momentum+structural+analysis");
    r.pageSeriesItems = true;
    r.pageExpandAll = true;
    r.menuId = 4061;
    MenuShape m{LabelRows({}, 33568), 32966};
    // Drops "Dividend Payments..." from the "Markups" sub-menu; the other items there keep their
    // order.
    m.markups = Markups::kNoDividends;
    r.menu = Menu(L"MSA", std::move(m));
    r.chartProperties = 32966;
    r.labelProperties = 32990;  // no menu item carries it
    r.labelInspect = 32956;
    r.menuFlags = kPaneMenuLabelAny;
    r.edits = PaneEdits::kOwnSeriesLabelOne;
    // The label's "Properties", 33568, falls within 33551 to 33569, so it is served as part of the
    // label range and not through labelProperties.
    r.extras = {{33551, 33569, PaneAction::kLabelRange}, {33134, 33134, PaneAction::kSeriesRange}};
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_PBars() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"PBars", L"ChartPBarsCtrl", L"PBars Chart", L"External (PBars) Web References",
          L"Price Bars (PBars) Chart community reference URL's");
    // The series carries the same name as the pane's type, as the MSA series does.
    r.makeSeries = [] { return new GraphDSeriesPBars(L"PBars", DSPBARS_BARS); };
    r.containers = kPaneShades | kPaneDTools;
    r.pageSeriesItems = true;
    r.pageExpandAll = true;
    r.menuId = 4024;
    // The separators between the three groups are part of the lead. LabelRows adds the one after
    // "Line" itself, so the lead must not end with one.
    MenuShape m{LabelRows({{ID_PBARS_OPPOSING, L"Opposing Limits", true},
                           {0, nullptr},
                           {ID_PBARS_PRICE, L"Price", true},
                           {ID_PBARS_PERCENT, L"Percent", true},
                           {0, nullptr},
                           {ID_PBARS_BAR, L"Bar", true},
                           {ID_PBARS_LINE, L"Line", true}},
                          32990),
                32975};
    m.markups = Markups::kNoDividends;
    r.menu = Menu(L"PBars", std::move(m));
    r.chartProperties = 32975;
    r.labelProperties = 32990;  // before the label range, so the label page wins
    r.labelInspect = 32956;
    r.menuFlags = kPaneMenuLabelAny;
    r.edits = PaneEdits::kOwnSeriesLabelOne;
    // The range starts right after the chart page's id: 32975 stays with the chart, and 32976 to
    // 32990 go to the label.
    r.extras = {{32976, 32990, PaneAction::kLabelRange}};
    return r;
  }();
  return row;
}

// --- the markups pane --------------------------------------------------------------------------------

const IndicatorRow& PaneRow_Markups() {
  // With no makeSeries set, code that uses this row must be ready for a pane without a series of
  // its own.
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"Markups", L"ChartMarkupsCtrl", L"Markups Chart", L"Markup Chart", L"Markup Chart property management");
    // No series: the markups, shades and drawing tools against the period axis.
    r.periodKeeps8192 = true;
    r.formStyleFirst = true;
    r.containers = kPaneShades | kPaneDTools;
    r.noRefs = true;
    r.seriesStacks = true;
    r.pageSeriesItems = true;
    r.pageExpandAll = true;
    r.menuId = 4025;
    // The label pop-up holds only Copy, Paste and "Properties", and its id 32969 has to match the
    // single entry in extras below.
    MenuShape m{LabelRows({}, 32969), 32975};
    m.markups = Markups::kNoDividends;
    r.menu = Menu(L"Markups", std::move(m));
    r.chartProperties = 32975;
    r.menuFlags = kPaneMenuLabelAny;
    r.edits = PaneEdits::kOwnSeriesLabelOne;
    // A markup label without a menu of its own gets pop-up 0: its "Properties" shows that
    // label's page.
    r.extras = {{32969, 32969, PaneAction::kContextLabelPage}};
    return r;
  }();
  return row;
}

// The call builds any of the twelve rows not yet built and returns pointers to their static
// objects, so the vector may be thrown away while the pointers are kept. A new row function has to
// be added here to be part of the list.
std::vector<const IndicatorRow*> RemainingPaneRows() {
  return {&PaneRow_RSI(),  &PaneRow_StochRSI(), &PaneRow_SLOPE(), &PaneRow_STO(),   &PaneRow_STDEV(),
          &PaneRow_TRIX(), &PaneRow_TSI(),      &PaneRow_VORTEX(), &PaneRow_WmR(),  &PaneRow_MSA(),
          &PaneRow_PBars(), &PaneRow_Markups()};
}

// --- RSI's own operations ------------------------------------------------------------------------------

GraphDSeries* ChartRSICtrl::CreateEASeries(const wchar_t* name) {
  // A series already in the form under this name is returned instead of a second one being
  // created. Without a form or a name, or when the object found is not a GraphDSeries, the base
  // class decides.
  if (form && name)
    if (auto* s = dynamic_cast<GraphDSeries*>(form->SelectDSeries(name))) return s;
  return ChartCtrl::CreateEASeries(name);
}

// Builds a complete RSI form for any owner without touching the pane: the local form hides the
// member of the same name, and nothing here is stored in the control. The axes come first because
// the containers are attached by their names.
GraphForm* ChartRSICtrl::GraphFormFactory(GraphObject* owner, QevmsgField& node) {
  auto* form = new GraphForm(L"RSI", CRect(1600, 500, 0, 0));
  // An owner is optional. The cast turns 0xFF81 into the negative short -127, since the literal
  // itself does not fit a signed 16-bit value.
  if (owner) owner->RegisterTarget(form, static_cast<short>(0xFF81));
  form->CreateGridProps(owner, node);
  form->SetStyle(0x200, 0);
  auto* period = new GraphAxisPeriod(L"Period", 7);
  period->SetStyle(0x20, 0x2000);
  period->SetAnnotations(0x3, 0);
  form->AttachAxis(period, GS_BOTTOM, 0);
  form->AttachAxis(new GraphAxis(L"Top"), GS_TOP, 0);
  if (GraphAxis* top = form->SelectAxis(L"Top")) top->SetStyle(0, 0x3020);
  auto* value = new GraphAxisLinear(L"RSI", 1);
  // The name goes through "%s" because SetTitle takes a format string.
  value->SetTitle(L"%s", L"RSI");
  // The second value is the complement of the first, so the two together cover all 32 bits, the
  // same pairing PFigureFace uses for its annotations.
  value->SetAnnotations(0x201, ~DWORD(0x201));
  form->AttachAxis(value, GS_LEFT, 0);
  form->AttachAxis(new GraphAxis(L"Right"), GS_RIGHT, 0);
  // Only the tags are set; no series is created here. The caller has to attach one tagged "RSI"
  // for them to find it.
  form->m_strMainSeriesTag = form->m_strCurveSeriesTag = L"RSI";
  auto* shades = new GraphFormShades(L"Private", false);
  form->AttachShades(shades, L"Period", L"RSI");
  // Gives up the creating reference once the form has the container; the three containers below
  // follow the same steps. Releasing before the attaching could destroy the object.
  shades->Release();
  auto* dtools = new GraphFormDTools(L"DTools");
  // The tools' settings go under the caller's node, not the pane's own, and are declared before
  // the tools are attached.
  dtools->CreateGridProps(owner, node);
  form->AttachDTools(dtools, L"Period", L"RSI");
  dtools->Release();
  // This container and the curves after it complete the set of four that the RSI row names.
  auto* htools = new GraphFormHTools(L"HTools");
  htools->CreateGridProps(owner, node);
  form->AttachHTools(htools, L"Period", L"RSI");
  htools->Release();
  auto* dcurves = new GraphFormDCurves(L"DCurves");
  dcurves->CreateGridProps(owner, node);
  form->AttachDCurves(dcurves, L"Period", L"RSI");
  dcurves->Release();
  // Unlike the containers, the form is not released here: it goes to the caller, who has to take
  // charge of it.
  return form;
}
