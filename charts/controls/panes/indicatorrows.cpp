// The rows of the indicator panes: what each member names, makes, offers and routes. The menus
// keep the ids and texts of the members' menu resources.
#include <deque>
#include <string>

#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/panes/panerows.h"
#include "charts/controls/panes/volumepanes.h"
#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphcontainers.h"
#include "charts/model/graphshades.h"
#include "charts/series/oscillators/rows/osc_coppock.h"
#include "charts/series/oscillators/rows/osc_dpo.h"
#include "charts/series/oscillators/rows/osc_kst.h"
#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/rows/osc_pmo.h"
#include "charts/series/oscillators/rows/osc_range.h"
#include "charts/series/oscillators/rows/osc_roc.h"
#include "charts/series/volume/bars/graphdseriesshorts.h"
#include "charts/series/volume/bars/graphdseriesvolume.h"
#include "charts/series/volume/rows/vol_rows.h"

using namespace panerows;

// The lambda fills a local row and runs once, when the static is initialised; the language
// guarantees this even if two threads make the first call together. Later calls only return the
// reference. The other row functions here work the same way, so a row is const and complete before
// anyone sees it, and whatever a function does not set keeps the default of IndicatorRow.
const IndicatorRow& PaneRow_ADX() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    // The first text is the pane's type. The same string names the series and the menu below and
    // the entry in panekinds.cpp, so a rename has to reach all of them.
    Texts(r, L"ADX", L"ChartADXCtrl", L"ADX Chart", L"External (ADX) Web References", L"ADX Chart community reference URL's");
    // Stored as a function so that building the row makes no series. Each call allocates a new one
    // and returns a plain pointer; the row keeps no hold on it.
    r.makeSeries = [] { return new GraphDSeriesADX(L"ADX", 2, 1); };
    // A bit mask of the containers the pane gets. ADX and MACD name four, Volume three, Aroon and
    // Shorts two; the rows that leave it alone take the default.
    r.containers = kPaneShades | kPaneDTools | kPaneHTools | kPaneDCurves;
    r.keepsItem = true;
    // The rows give only the path here and only the search words for the video, with plus signs
    // already in place of spaces; the helpers turn them into the stored addresses.
    r.wiki = Wiki(L"/wiki/Average_directional_movement_index");
    r.video = Video(L"average+directional+index");
    r.expandRefs = true;
    r.menuId = 4018;
    // The braces build a MenuShape: the label's rows first, then the id of the chart's properties
    // item. Both ids appear again below, 32909 as labelProperties and 32910 as chartProperties.
    // The menu sends the number and the row says what it means, so an id has to be changed in both
    // places. The empty list means that no items of ADX's own are passed for the label menu.
    r.menu = Menu(L"ADX", {LabelRows({}, 32909), 32910});
    r.chartProperties = 32910;
    r.labelProperties = 32909;
    r.labelInspect = 32908;
    // Goes with kPaneHTools in the containers: the rows in this file that ask for that container
    // (ADX, MACD and Volume) are also the ones that set this flag.
    r.menuFlags = kPaneMenuHTools;
    r.click = PaneClick::kADX;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_ATR() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"ATR", L"ChartATRCtrl", L"ATR Chart", L"External (ATR) Web References",
          L"Average True Range (ATR) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesATR(L"ATR", 8); };
    r.wiki = Wiki(L"/wiki/Average_true_range");
    r.menuId = 4011;
    // kSignalLine adds the signal line's items to the label menu, and kSignalRanges in extras
    // below routes their commands. Every row here that uses the one uses the other; rows built on
    // kSignals pair it with kSignalToggles instead. Swapping just one half leaves items and routes
    // out of step.
    r.menu = Menu(L"ATR", {LabelRows(panerows::kSignalLine, 32874), 32875});
    r.chartProperties = 32875;
    r.labelProperties = 32874;
    r.labelInspect = 32873;
    r.menuFlags = kPaneMenuLabelRect;
    r.extras = kSignalRanges;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_CCI() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"CCI", L"ChartCCICtrl", L"CCI Chart", L"External (CCI) Web References",
          L"Commodity Channel Index (CCI) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesCCI(L"CCI", 1); };
    r.periodKeeps8192 = true;
    r.wiki = Wiki(L"/wiki/Commodity_channel_index");
    r.video = Video(L"commodity+channel+index");
    r.menuId = 4006;
    // The shape gets a name here because the settings that follow are not among the two values
    // given in the braces. It is moved into Menu() afterwards, so m must not be read after that
    // call.
    MenuShape m{LabelRows(panerows::kSignalLine, 32842), 32844};
    m.axisShort = true;
    m.periodTitle = L"CCIPeriod(3)";
    r.menu = Menu(L"CCI", std::move(m));
    r.chartProperties = 32844;
    r.labelProperties = 32842;
    r.labelInspect = 32843;
    // Shared with OBV, Volume and Shorts; MACD, PPO and PVO use kMACD, and the remaining rows of
    // this file keep the default.
    r.edits = PaneEdits::kOwnSeries;
    r.extras = kSignalRanges;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_Coppock() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"Coppock", L"ChartCoppockCtrl", L"Coppock Chart", L"External (Coppock) Web References",
          L"Coppock Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesCoppock(L"Coppock", 8); };
    r.wiki = Wiki(L"/wiki/Coppock_curve");
    r.video = Video(L"coppock+curve");
    r.menuId = 4012;
    r.menu = Menu(L"Coppock", {LabelRows(panerows::kSignalLine, 32880), 32881});
    r.chartProperties = 32881;
    r.labelProperties = 32880;
    r.labelInspect = 32879;
    // No other row in this file sets this, so a change to how the flag is handled shows up here
    // first.
    r.labelPropsFocus = true;
    r.menuFlags = kPaneMenuLabelRect;
    r.extras = kSignalRanges;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_DPO() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"DPO", L"ChartDPOCtrl", L"DPO Chart", L"External (DPO) Web References",
          L"Detrended Price Oscillator (DPO) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesDPO(L"DPO", 8); };
    r.wiki = Wiki(L"/wiki/Detrended_price_oscillator");
    r.menuId = 4010;
    // No signal line is offered, which is why this row, unlike ATR or Coppock, does not fill
    // extras.
    r.menu = Menu(L"DPO", {LabelRows({}, 32870), 32871});
    r.chartProperties = 32871;
    r.labelProperties = 32870;
    r.labelInspect = 32869;
    r.menuFlags = kPaneMenuLabelRect;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_Aroon() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"Aroon", L"ChartAroonCtrl", L"Aroon Chart", L"External (Aroon) Web References",
          L"Aroon Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesAroon(L"Aroon", 6); };
    r.containers = kPaneShades | kPaneDTools;
    r.keepsItem = true;
    r.wiki = Wiki(L"/wiki/Aroon_indicator");
    r.video = Video(L"aroon+indicator");
    r.menuId = 4008;
    // The third part of the shape lists Aroon's own chart items. Their ids 32853 and 32857 return
    // in extras below, where each is tied to its action; an item added here without an entry there
    // would have no route in this row.
    r.menu = Menu(L"Aroon", {LabelRows(kSignals, 32852), 32854,
                             {{32853, L"Aroon Up-Down", true}, {32857, L"Aroon Oscillator", true}}});
    r.chartProperties = 32854;
    r.labelProperties = 32852;
    r.labelInspect = 32856;
    r.click = PaneClick::kAroon;
    // An entry is a first id, a last id and an action, so a single command is written as a range
    // that starts and ends on itself: 32853 to 32853 covers just the one item.
    r.extras = {{32853, 32853, PaneAction::kAroonUpDown}, {32857, 32857, PaneAction::kAroonOscillator}};
    // The assignment above replaces the whole list, so the shared toggles have to be appended
    // after it; put first, they would be lost.
    r.extras.insert(r.extras.end(), kSignalToggles.begin(), kSignalToggles.end());
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_EhlerFT() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"EhlerFT", L"ChartEhlerFTCtrl", L"EhlerFT Chart", L"External (EhlerFT) Web References",
          L"Ehlers Fisher Transform (EhlerFT) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesEhlerFT(L"EhlerFT", 1); };
    r.wiki = Wiki(L"/wiki/Fisher_transformation");
    r.video = Video(L"ehlers+fisher+transform");
    r.menuId = 4068;
    MenuShape m{LabelRows(kSignals, 32928), 32924};
    // Replaces the trend title that MenuShape starts with, as ROC does with a text of its own. It
    // has to be set before the shape is moved into the menu.
    m.trendTitle = L"SpareTrend(5)";
    r.menu = Menu(L"EhlerFT", std::move(m));
    r.chartProperties = 32924;
    r.labelProperties = 32928;
    r.labelInspect = 32891;
    r.extras = kSignalToggles;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_KST() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"KST", L"ChartKSTCtrl", L"KST Chart", L"External (KST) Web References",
          L"Pring's Know Sure Thing (KST) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesKST(L"KST", 1); };
    // KST is the one row in this file that turns this on.
    r.drawStyleAgain = true;
    r.wiki = Wiki(L"/wiki/KST_oscillator");
    r.video = Video(L"know+sure+thing+oscillator");
    r.menuId = 4021;
    r.menu = Menu(L"KST", {LabelRows(kSignals, 32934), 32935});
    r.chartProperties = 32935;
    r.labelProperties = 32934;
    r.labelInspect = 32933;
    // Copies the shared list into the row, so entries added to one row's extras, as MACD does, do
    // not show up in the others.
    r.extras = kSignalToggles;
    return r;
  }();
  return row;
}

// The fullest of the oscillator rows, and the model for PPO and PVO: all three stack their series,
// ask for four popups and use the kMACD edits. A change to one of these settings usually concerns
// all three.
const IndicatorRow& PaneRow_MACD() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"MACD", L"ChartMACDCtrl", L"MACD Chart", L"External (MACD) Web References",
          L"Moving Average Cumulative Distribution (MACD) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesMACD(L"MACD", 1); };
    r.containers = kPaneShades | kPaneDTools | kPaneHTools | kPaneDCurves;
    r.wiki = Wiki(L"/wiki/MACD");
    r.video = Video(L"MACD+indicator");
    r.seriesStacks = true;
    r.menuId = 314;
    MenuShape m{LabelRows(kSignals, 32795), 32786};
    // Must be set before the move on the next line, since Menu() works from the shape it is given
    // then.
    m.popups = 4;
    r.menu = Menu(L"MACD", std::move(m));
    r.chartProperties = 32786;
    r.labelProperties = 32795;
    r.labelInspect = 32800;
    r.menuFlags = kPaneMenuHTools | kPaneMenuLabelRect;
    r.click = PaneClick::kMACD;
    r.edits = PaneEdits::kMACD;
    r.extras = kSignalToggles;
    // Added to the row's copy of the toggles, after the assignment that would otherwise wipe it
    // out. kSmooth stands as both ends of the range, so the entry covers that one command. PPO has
    // the same entry; PVO does not.
    r.extras.push_back({kSmooth, kSmooth, PaneAction::kSmoothing});
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_PMO() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"PMO", L"ChartPMOCtrl", L"PMO Chart", L"External (PMO) Web References",
          L"Price Momentum Oscillator (PMO) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesPMO(L"PMO", 1); };
    r.wiki = L"";  // both addresses exist and stay empty
    r.video = L"";
    r.menuId = 4038;
    MenuShape m{LabelRows({}, 33069), 33070};
    // Selects another form of the markups sub-menu, while the other rows here keep the default.
    // Shorts also ends up with a reduced sub-menu, but does it by filtering finished rows.
    m.markups = Markups::kShort;
    r.menu = Menu(L"PMO", std::move(m));
    r.chartProperties = 33070;
    r.labelProperties = 33069;
    r.labelInspect = 33068;
    return r;
  }();
  return row;
}

// Follows MACD with three differences: it names no containers, sets no kPaneMenuHTools flag and
// picks no click handling. The form that ChartPPOCtrl::GraphFormFactory makes leaves out HTools as
// well.
const IndicatorRow& PaneRow_PPO() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"PPO", L"ChartPPOCtrl", L"PPO Chart", L"External (PPO) Web References",
          L"Moving Average Cumulative Distribution (PPO) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesPPO(L"PPO", 1); };
    r.wiki = Wiki(L"/wiki/PPO");
    r.video = Video(L"percentage+price+oscillator");
    r.seriesStacks = true;
    r.menuId = 4070;
    MenuShape m{LabelRows(kSignals, 33616), 33900};
    m.popups = 4;
    r.menu = Menu(L"PPO", std::move(m));
    r.chartProperties = 33900;
    r.labelProperties = 33616;
    // The same id as in MACD's row. Inspect ids are not unique across rows (KST and Ratio share
    // 32933, Volume and Shorts share 32803), so the number alone does not tell which pane is
    // meant.
    r.labelInspect = 32800;
    r.menuFlags = kPaneMenuLabelRect;
    r.edits = PaneEdits::kMACD;
    r.extras = kSignalToggles;
    r.extras.push_back({kSmooth, kSmooth, PaneAction::kSmoothing});
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_Ratio() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"Ratio", L"ChartRatioCtrl", L"Ratio Chart", L"External (Ratio) Web References",
          L"Ratio Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesRatio(L"Ratio", 1); };
    r.wiki = Wiki(L"/wiki/Ratio_oscillator");
    r.video = Video(L"ratio+chart+stocks");
    r.menuId = 4063;
    // The quotient command belongs in two places: here as an item of the label menu and in
    // deadLabelItems below. Removing the second entry while the item stays would bring back the
    // clash of ids described there.
    r.menu = Menu(L"Ratio", {LabelRows({{kRatioQuotientCommand, L"Quotient..."}}, 33578), 33576});
    r.chartProperties = 33576;
    r.labelProperties = 33578;
    r.labelInspect = 32933;
    r.extras = kSignalToggles;
    // "Quotient..." carries the id of "Hide": in the label pop-up it must not hide the pane.
    r.deadLabelItems = {kRatioQuotientCommand};
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_ROC() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"ROC", L"ChartROCCtrl", L"ROC Chart", L"External (ROC) Web References",
          L"Rate of Change (ROC) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesROC(L"ROC", 8); };
    r.wiki = Wiki(L"/wiki/Momentum_(technical_analysis)");
    r.menuId = 4013;
    MenuShape m{LabelRows(panerows::kSignalLine, 32884), 32885};
    // Only the title text changes; the rest of the shape stays as the braces set it, with 32884
    // and 32885 repeated below as label and chart properties.
    m.trendTitle = L"TRIXTrend(5)";
    r.menu = Menu(L"ROC", std::move(m));
    r.chartProperties = 32885;
    r.labelProperties = 32884;
    r.labelInspect = 32883;
    // A markup label gets the markup label's menu (the resource has no popup for it).
    r.menuFlags = kPaneMenuLabelRect | kPaneMenuMarkupLabel;
    r.extras = kSignalRanges;
    return r;
  }();
  return row;
}

// --- the volume indicators' panes ---------------------------------------------------------------

const IndicatorRow& PaneRow_Chaikin() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"Chaikin", L"ChartChaikinCtrl", L"Chaikin Chart", L"External (Chaikin) Web References",
          L"Chaikin Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesChaikin(L"Chaikin", 2, 1); };
    r.wiki = Wiki(L"/wiki/Chaikin_Analytics");
    r.video = Video(L"chaikin+oscillator");
    r.menuId = 4016;
    // 33939 is not repeated as labelProperties, unlike in the rows above; its route is the entry
    // added to extras at the end of this row.
    r.menu = Menu(L"Chaikin", {LabelRows(panerows::kSignalLine, 33939), 33936});
    r.chartProperties = 33936;
    r.labelInspect = 32895;
    // The label's "Properties" through the label range: the label posts 32991 for its page.
    r.extras = kSignalRanges;
    // A range of one id, appended to the row's copy of kSignalRanges. With labelProperties unset,
    // this entry is what ties 33939 to the label.
    r.extras.push_back({33939, 33939, PaneAction::kLabelRange});
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_CMF() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"CMF", L"ChartCMFCtrl", L"CMF Chart", L"External (CMF) Web References",
          L"Chaikin Money Flow (CMF) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesCMF(L"CMF", 2, 1); };
    r.wiki = Wiki(L"/wiki/Chaikin_Analytics");
    r.menuId = 4017;
    r.menu = Menu(L"CMF", {LabelRows(panerows::kSignalLine, 33945), 33941});
    r.chartProperties = 33941;
    r.labelInspect = 32899;
    r.click = PaneClick::kCMF;
    r.extras = kSignalRanges;
    // The same arrangement as in Chaikin: labelProperties stays unset and 33945 goes through the
    // label range, here as a range of a single id.
    r.extras.push_back({33945, 33945, PaneAction::kLabelRange});
    return r;
  }();
  return row;
}

// Close to the least a row holds: texts, a series maker, one reference, a menu and the three ids
// that go with it. It is a good starting point for a pane without signal items or click handling
// of its own.
const IndicatorRow& PaneRow_EFI() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"EFI", L"ChartEFICtrl", L"EFI Chart", L"External (EFI) Web References",
          L"Elder Force Index (EFI) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesEFI(L"EFI", 1); };
    r.wiki = Wiki(L"/wiki/Force_index");
    r.menuId = 4019;
    r.menu = Menu(L"EFI", {LabelRows({}, 32922), 32923});
    r.chartProperties = 32923;
    r.labelProperties = 32922;
    r.labelInspect = 32921;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_MFI() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"MFI", L"ChartMFICtrl", L"MFI Chart", L"External (MFI) Web References",
          L"Money Flow Index (MFI) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesMFI(L"MFI", 1, 1); };
    r.wiki = Wiki(L"/wiki/Money_flow_index");
    r.menuId = 4028;
    MenuShape m{LabelRows(panerows::kSignalLine, 33978), 33973};
    // Switched off in this row alone; the other shapes in this file keep the default.
    m.trendCopy = false;
    r.menu = Menu(L"MFI", std::move(m));
    r.chartProperties = 33973;
    r.labelInspect = 33011;  // the label's "Properties" falls in the label range
    r.click = PaneClick::kAroon;
    // Five consecutive ids, 33974 to 33978, share one action. The last is the id given to
    // LabelRows above, so moving that id out of the range would leave the label's item without its
    // route.
    r.extras = {{33974, 33978, PaneAction::kLabelRange}};
    r.extras.insert(r.extras.end(), kSignalRanges.begin(), kSignalRanges.end());
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_OBV() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"OBV", L"ChartOBVCtrl", L"OBV Chart", L"External (OBV) Web References",
          L"On Balance Volume (OBV) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesOBV(L"OBV", 1); };
    r.periodKeeps8192 = true;
    r.wiki = Wiki(L"/wiki/On-balance_volume");
    r.menuId = 4007;
    MenuShape m{LabelRows(panerows::kSignalLine, 32846), 32848};
    m.axisShort = true;
    // OBV sets its shape as CCI does, with the short axis and a period title of its own; the two
    // also share periodKeeps8192, the kOwnSeries edits and the signal ranges, so they are best
    // changed together.
    m.periodTitle = L"OBVPeriod(3)";
    r.menu = Menu(L"OBV", std::move(m));
    r.chartProperties = 32848;
    r.labelProperties = 32846;
    r.labelInspect = 32847;
    r.edits = PaneEdits::kOwnSeries;
    r.extras = kSignalRanges;
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_PVO() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"PVO", L"ChartPVOCtrl", L"PVO Chart", L"External (PVO) Web References",
          L"Percentage Volume Oscillator (PVO) Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesPVO(L"PVO", 1); };
    r.wiki = Wiki(L"/wiki/PVO");
    r.video = Video(L"percentage+volume+oscillator");
    r.seriesStacks = true;
    r.menuId = 4051;
    MenuShape m{LabelRows(kSignals, 33150), 33151};
    m.popups = 4;
    r.menu = Menu(L"PVO", std::move(m));
    r.chartProperties = 33151;
    r.labelProperties = 33150;
    r.labelInspect = 33152;
    r.menuFlags = kPaneMenuLabelRect;
    r.edits = PaneEdits::kMACD;
    // Takes the toggles alone, without the smoothing entry that MACD and PPO append to them.
    r.extras = kSignalToggles;
    return r;
  }();
  return row;
}

// Calling this builds every row listed that does not exist yet. The pointers are never null and
// refer to the functions' own statics, so the caller must not delete them. PaneRow_Volume and
// PaneRow_Shorts, defined further down, are not in the list. A new row has to be added here as
// well as declared in the header, in the same place.
std::vector<const IndicatorRow*> IndicatorPaneRows() {
  return {&PaneRow_ADX(),  &PaneRow_ATR(), &PaneRow_CCI(), &PaneRow_Coppock(), &PaneRow_DPO(),
          &PaneRow_Aroon(), &PaneRow_EhlerFT(), &PaneRow_KST(), &PaneRow_MACD(), &PaneRow_PMO(),
          &PaneRow_PPO(),  &PaneRow_Ratio(), &PaneRow_ROC(), &PaneRow_Chaikin(), &PaneRow_CMF(),
          &PaneRow_EFI(),  &PaneRow_MFI(), &PaneRow_OBV(), &PaneRow_PVO()};
}

// --- MACD and PPO extras --------------------------------------------------------------------------

int ChartMACDCtrl::IsValid(int) const {
  (void)PropsNode().AssertValid();
  // The argument and the result of the check are both ignored: AssertValid is called for what it
  // does itself, and the answer is 1 in every case.
  return 1;
}

namespace {
// Builds a complete form by hand for callers that have no pane. The type string does several jobs:
// for L"MACD" it names the form, the value axis and its title, the series and both series tags.
// The axes come first because the series and the containers are attached by axis name, here
// "Period" and "MACD". The new form is returned as a plain pointer.
template <typename Factory>
GraphForm* FormWithoutControl(const wchar_t* type, GraphObject* parent, QevmsgField& node, Factory factory,
                              bool htools) {
  auto* form = new GraphForm(type, CRect(0, 0, 1600, 500));
  // A null parent only skips this registration; the calls further down receive the null as it is.
  // As a 16-bit signed number 0xFF81 is -127, and the cast makes that conversion explicit.
  if (parent) parent->RegisterTarget(form, static_cast<short>(0xFF81));
  form->CreateGridProps(parent, node);
  form->SetStyle(0x200, 0);
  auto* period = new GraphAxisPeriod(L"Period", 7);
  period->SetStyle(0x20, 0x2000);
  period->SetAnnotations(0x3, 0);
  form->AttachAxis(period, GS_BOTTOM, 0);
  form->AttachAxis(new GraphAxis(L"Top"), GS_TOP, 0);
  // Fetches the axis back by name because no pointer was kept when it was attached, and leaves the
  // styling out if the form does not return one.
  if (GraphAxis* top = form->SelectAxis(L"Top")) top->SetStyle(0, 0x3020);
  auto* value = new GraphAxisLinear(type, 1);
  // The type is passed as an argument and not as the format itself, so a percent sign in it would
  // be shown rather than interpreted.
  value->SetTitle(L"%s", type);
  // The second mask is the complement of the first, 0xFFFFFDFE, so between them the two arguments
  // name every bit. The period axis above passes 0 there instead.
  value->SetAnnotations(0x201, ~DWORD(0x201));
  form->AttachAxis(value, GS_LEFT, 0);
  form->AttachAxis(new GraphAxis(L"Right"), GS_RIGHT, 0);
  // Runs after the axes are attached, since it receives the form together with the names of the
  // two axes the series belongs to. Its return value is not used here.
  factory(parent, node, form, L"Period", type);
  form->m_strMainSeriesTag = form->m_strCurveSeriesTag = type;
  auto* shades = new GraphFormShades(L"Private", false);
  // Shades get no CreateGridProps call, unlike the three kinds of container below.
  form->AttachShades(shades, L"Period", type);
  // Gives up this function's hold once the form has the container; the pointer is not used again.
  // The containers are all handled this way, while the axes above are attached without a Release,
  // so a new part should follow its own kind.
  shades->Release();
  auto* dtools = new GraphFormDTools(L"DTools");
  dtools->CreateGridProps(parent, node);
  form->AttachDTools(dtools, L"Period", type);
  dtools->Release();
  // True for MACD and false for PPO, the one structural difference between the two forms.
  if (htools) {
    auto* h = new GraphFormHTools(L"HTools");
    h->CreateGridProps(parent, node);
    form->AttachHTools(h, L"Period", type);
    h->Release();
  }
  auto* dcurves = new GraphFormDCurves(L"DCurves");
  dcurves->CreateGridProps(parent, node);
  form->AttachDCurves(dcurves, L"Period", type);
  dcurves->Release();
  return form;
}
}  // namespace

GraphForm* ChartMACDCtrl::GraphFormFactory(GraphObject* parent, QevmsgField& node) {
  // The series' static Factory is passed as a function pointer, so the template is instantiated on
  // its type and the series is made inside the builder, once the axes are there.
  return FormWithoutControl(L"MACD", parent, node, &GraphDSeriesMACD::Factory, true);
}

GraphForm* ChartPPOCtrl::GraphFormFactory(GraphObject* parent, QevmsgField& node) {
  // Declared outside the lambda and captured by reference, so that the result outlives the guarded
  // call. It stays null if the builder does not return.
  GraphForm* form = nullptr;
  Zypevent_Guard(L"ChartPPOCtrl::GraphFormFactory",
                 [&] { form = FormWithoutControl(L"PPO", parent, node, &GraphDSeriesPPO::Factory, false); });
  return form;
}

// --- volume and short positions ------------------------------------------------------------------

namespace {
// The chart pop-up with an item placed right after the "Markups" sub-menu.
std::vector<R> AfterMarkups(std::vector<R> rows, std::vector<R> items) {
  // The first kMenuEnd row is taken as the end of the "Markups" sub-menu. With that row at index
  // 5, the items start at index 6, outside the sub-menu. The loop has to stop after the insertion,
  // or it would go on to any later kMenuEnd and insert again. Without such a row the list comes
  // back unchanged.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == kMenuEnd) {
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i + 1), items.begin(), items.end());
      break;
    }
  return rows;
}
}  // namespace

const IndicatorRow& PaneRow_Volume() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"Volume", L"ChartVolumeCtrl", L"Volume Chart", L"External (Volume) Web References",
          L"Volume Chart community reference URL's");
    r.makeSeries = [] { return new GraphDSeriesVolume(L"Volume", DSVOLUME_BARS, nullptr); };
    r.containers = kPaneShades | kPaneDTools | kPaneHTools;
    r.menuId = 4000;
    MenuShape m{LabelRows({{33579, L"On Balance Volume (OBV)", true}}, 33959), 33951};
    r.menu = Menu(L"Volume", std::move(m));
    // Entry 1 of the menu is the chart pop-up. Its rows are moved out, extended and assigned back,
    // which works only after r.menu has been filled on the line above. The OBV item is thereby
    // offered in the label menu and in the chart menu under one id.
    r.menu[1].rows = AfterMarkups(std::move(r.menu[1].rows), {{0, nullptr}, {33579, L"On Balance Volume (OBV)", true}});
    r.chartProperties = 33951;
    r.labelProperties = 0;  // 33959 reaches the label through its range
    r.labelInspect = 32803;
    r.menuFlags = kPaneMenuHTools | kPaneMenuLabelOwn;
    r.click = PaneClick::kMACD;
    r.edits = PaneEdits::kOwnSeries;
    // Covers the eight ids 33952 to 33959, the last being the label item set up in the menu above.
    r.extras = {{33952, 33959, PaneAction::kLabelRange}};
    return r;
  }();
  return row;
}

const IndicatorRow& PaneRow_Shorts() {
  static const IndicatorRow row = [] {
    IndicatorRow r;
    Texts(r, L"Shorts", L"ChartShortsCtrl", L"Shorts Chart", L"External (Shorts) Web References",
          L"Shorts Chart property management");
    r.makeSeries = [] { return new GraphDSeriesShorts(L"Shorts", DSSHORTS_BARS, nullptr); };
    r.containers = kPaneShades | kPaneDTools;
    r.menuId = 4056;
    // The four items use 33071 to 33074, though not in numerical order; all of them fall in the
    // label range 33071 to 33076 set in extras below. Reordering the items is harmless to that
    // route, but an id outside the range would need an entry of its own.
    MenuShape m{LabelRows({{33071, L"Bar", true},
                           {33073, L"Opposing Bars", true},
                           {33072, L"Line", true},
                           {33074, L"PoTotal Line", true}},
                          33959),
                33904};
    r.menu = Menu(L"Shorts", std::move(m));
    // A fresh set of chart rows, made with the same properties id as the menu above, so that the
    // filtered copy can replace the one Menu() produced.
    std::vector<R> chart = ChartRows(33904);
    // Its "Markups" sub-menu holds only flags, splits, shades, events and time lines.
    std::vector<R> kept;
    // Tracks whether the loop is between a pop-up row and its end row. The three ids are dropped
    // only there; the same id outside a sub-menu would be kept. The pop-up and end rows themselves
    // are copied, so the nesting stays balanced. The sub-menu's title is not looked at: the rule
    // applies to every sub-menu in these rows.
    bool inside = false;
    for (const R& x : chart) {
      if (x.id == kMenuPopup) inside = true;
      if (x.id == kMenuEnd) inside = false;
      if (inside && (x.id == 33025 || x.id == 33203 || x.id == 33153)) continue;
      kept.push_back(x);
    }
    r.menu[1].rows = std::move(kept);
    r.chartProperties = 33904;
    r.labelProperties = 33959;
    r.labelInspect = 32803;
    r.menuFlags = kPaneMenuLabelOwn;
    r.click = PaneClick::kShared;
    r.edits = PaneEdits::kOwnSeries;
    r.extras = {{33071, 33076, PaneAction::kLabelRange}};
    return r;
  }();
  return row;
}
