// Every member as the tab makes it: the form, its axes and containers, the series and its
// arguments, the stored item, the reference defaults, the page texts and the menu. The expected
// values are written out here as the members' descriptions give them, not read from the rows.
#include <algorithm>
#include <set>

#include "charts/controls/panes/panekinds.h"
#include "charts/controls/panes/tests/panes_fixture.h"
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
#include "charts/series/oscillators/rows/osc_slope.h"
#include "charts/series/oscillators/rows/osc_trix.h"
#include "charts/series/oscillators/rows/osc_tsi.h"
#include "charts/series/price/graphdseriesmsa.h"
#include "charts/series/price/graphdseriespbars.h"
#include "charts/series/volume/rows/vol_rows.h"
#include "platform/text.h"

namespace {

// One row of expected values for one pane type. Rows are filled by position, so a field added,
// removed or moved here shifts the meaning of each row in Members(); change the rows in the same
// step.
struct Member {
  const wchar_t* type;
  const wchar_t* className;
  // Holds an instance of Is<T>, which lets a plain table row carry a check for a C++ class. The
  // function must accept a base pointer and answer by the object's real type.
  bool (*isSeries)(GraphDSeries*);
  std::int32_t drawStyle;
  bool keeps8192;
  const char* containers;  // S shades, D drawing tools, H harmonic tools, C curve fits
  // True when text already stored under the pane's name survives the making of the control. With
  // "Other" stored beforehand, a true row still reads "Other" and a false row reads the type name.
  bool keepsItem;
  bool wiki, video;        // default addresses written when empty
  // The combo, group, description and expanded values are compared with the page that is left by
  // the chart "Properties" command.
  const wchar_t* combo;
  const wchar_t* group;
  const wchar_t* description;
  bool expanded;
  // Pop-up titles in menu order, compared as a whole vector, so a missing, extra or swapped title
  // fails.
  std::vector<std::wstring> popups;
  // Commands of the label pop-up, which is Popup(0), in their exact order.
  std::vector<UINT> labelIds;
  // The first id is really sent to the control as a command and must also stand in the chart
  // pop-up. The other two are only looked up in the command table.
  UINT chartProps, labelProps, inspect;
};

// The cast gives null for a wrong class and also for a null pointer, so both answer false. A class
// derived from T passes too, which is why the draw style is checked separately.
template <typename T>
bool Is(GraphDSeries* s) {
  return dynamic_cast<T*>(s) != nullptr;
}

// Builds the usual six pop-up titles from a prefix. Frame(L"CCI", L"CCIPeriod(3)") gives
// CCILabel(0), CCIChart(1), CCIAxis(2), CCIPeriod(3), Spare(4) and CCITrend(5). Panes with only
// four pop-ups write their titles out in the row instead.
std::vector<std::wstring> Frame(const std::wstring& s, const wchar_t* period = L"PeriodAxis(3)",
                                const wchar_t* trend = nullptr) {
  // The period and trend arguments are whole titles, not prefixes: ROC passes L"TRIXTrend(5)" and
  // gets exactly that. A null trend falls back to the prefix followed by "Trend(5)".
  return {s + L"Label(0)", s + L"Chart(1)", s + L"Axis(2)", period, L"Spare(4)", trend ? trend : s + L"Trend(5)"};
}

// The table is built on the first call and then shared by the tests through a const reference. The
// title prefix need not equal the type: STDEV's titles start with "StdDev".
const std::vector<Member>& Members() {
  // StochRSI and RSI share one series class, so the class check cannot tell them apart; their draw
  // styles, 2 and 1, do. MACD and PPO differ in a similar small way, as only MACD's containers
  // include H.
  static const std::vector<Member> m = {
      {L"ADX", L"ChartADXCtrl", Is<GraphDSeriesADX>, 1, false, "SDHC", true, true, true, L"ADX Chart",
       L"External (ADX) Web References", L"ADX Chart community reference URL's", true, Frame(L"ADX"),
       {33182, 33183, 32909}, 32910, 32909, 32908},
      {L"ATR", L"ChartATRCtrl", Is<GraphDSeriesATR>, 8, false, "SDC", false, true, false, L"ATR Chart",
       L"External (ATR) Web References", L"Average True Range (ATR) Chart community reference URL's", false,
       Frame(L"ATR"), {33134, 33182, 33183, 32874}, 32875, 32874, 32873},
      {L"CCI", L"ChartCCICtrl", Is<GraphDSeriesCCI>, 1, true, "SDC", false, true, true, L"CCI Chart",
       L"External (CCI) Web References", L"Commodity Channel Index (CCI) Chart community reference URL's", false,
       Frame(L"CCI", L"CCIPeriod(3)"), {33134, 33182, 33183, 32842}, 32844, 32842, 32843},
      {L"Coppock", L"ChartCoppockCtrl", Is<GraphDSeriesCoppock>, 8, false, "SDC", false, true, true,
       L"Coppock Chart", L"External (Coppock) Web References", L"Coppock Chart community reference URL's", false,
       Frame(L"Coppock"), {33134, 33182, 33183, 32880}, 32881, 32880, 32879},
      {L"DPO", L"ChartDPOCtrl", Is<GraphDSeriesDPO>, 8, false, "SDC", false, true, false, L"DPO Chart",
       L"External (DPO) Web References", L"Detrended Price Oscillator (DPO) Chart community reference URL's", false,
       Frame(L"DPO"), {33182, 33183, 32870}, 32871, 32870, 32869},
      {L"Aroon", L"ChartAroonCtrl", Is<GraphDSeriesAroon>, 6, false, "SD", true, true, true, L"Aroon Chart",
       L"External (Aroon) Web References", L"Aroon Chart community reference URL's", false, Frame(L"Aroon"),
       {32827, 32828, 33182, 33183, 32852}, 32854, 32852, 32856},
      {L"EhlerFT", L"ChartEhlerFTCtrl", Is<GraphDSeriesEhlerFT>, 1, false, "SDC", false, true, true,
       L"EhlerFT Chart", L"External (EhlerFT) Web References",
       L"Ehlers Fisher Transform (EhlerFT) Chart community reference URL's", false,
       Frame(L"EhlerFT", L"PeriodAxis(3)", L"SpareTrend(5)"), {32827, 32828, 33182, 33183, 32928}, 32924, 32928,
       32891},
      {L"KST", L"ChartKSTCtrl", Is<GraphDSeriesKST>, 1, false, "SDC", false, true, true, L"KST Chart",
       L"External (KST) Web References", L"Pring's Know Sure Thing (KST) Chart community reference URL's", false,
       Frame(L"KST"), {32827, 32828, 33182, 33183, 32934}, 32935, 32934, 32933},
      {L"MACD", L"ChartMACDCtrl", Is<GraphDSeriesMACD>, 1, false, "SDHC", false, true, true, L"MACD Chart",
       L"External (MACD) Web References",
       L"Moving Average Cumulative Distribution (MACD) Chart community reference URL's", false,
       {L"MACDLabel(0)", L"MACDChart(1)", L"MACDAxis(2)", L"PeriodAxis(3)"}, {32827, 32828, 33182, 33183, 32795},
       32786, 32795, 32800},
      {L"PMO", L"ChartPMOCtrl", Is<GraphDSeriesPMO>, 1, false, "SDC", false, false, false, L"PMO Chart",
       L"External (PMO) Web References", L"Price Momentum Oscillator (PMO) Chart community reference URL's", false,
       Frame(L"PMO"), {33182, 33183, 33069}, 33070, 33069, 33068},
      {L"PPO", L"ChartPPOCtrl", Is<GraphDSeriesPPO>, 1, false, "SDC", false, true, true, L"PPO Chart",
       L"External (PPO) Web References",
       L"Moving Average Cumulative Distribution (PPO) Chart community reference URL's", false,
       {L"PPOLabel(0)", L"PPOChart(1)", L"PPOAxis(2)", L"PeriodAxis(3)"}, {32827, 32828, 33182, 33183, 33616},
       33900, 33616, 32800},
      {L"Ratio", L"ChartRatioCtrl", Is<GraphDSeriesRatio>, 1, false, "SDC", false, true, true, L"Ratio Chart",
       L"External (Ratio) Web References", L"Ratio Chart community reference URL's", false, Frame(L"Ratio"),
       {32937, 33182, 33183, 33578}, 33576, 33578, 32933},
      // ROC's video address is the ROC series' own default.
      {L"ROC", L"ChartROCCtrl", Is<GraphDSeriesROC>, 8, false, "SDC", false, true, true, L"ROC Chart",
       L"External (ROC) Web References", L"Rate of Change (ROC) Chart community reference URL's", false,
       Frame(L"ROC", L"PeriodAxis(3)", L"TRIXTrend(5)"), {33134, 33182, 33183, 32884}, 32885, 32884, 32883},
      // The volume indicators. The Chaikin, CMF and MFI labels' "Properties" is reached through
      // the label range.
      {L"Chaikin", L"ChartChaikinCtrl", Is<GraphDSeriesChaikin>, 1, false, "SDC", false, true, true,
       L"Chaikin Chart", L"External (Chaikin) Web References", L"Chaikin Chart community reference URL's", false,
       Frame(L"Chaikin"), {33134, 33182, 33183, 33939}, 33936, 33939, 32895},
      {L"CMF", L"ChartCMFCtrl", Is<GraphDSeriesCMF>, 1, false, "SDC", false, true, false, L"CMF Chart",
       L"External (CMF) Web References", L"Chaikin Money Flow (CMF) Chart community reference URL's", false,
       Frame(L"CMF"), {33134, 33182, 33183, 33945}, 33941, 33945, 32899},
      {L"EFI", L"ChartEFICtrl", Is<GraphDSeriesEFI>, 1, false, "SDC", false, true, false, L"EFI Chart",
       L"External (EFI) Web References", L"Elder Force Index (EFI) Chart community reference URL's", false,
       Frame(L"EFI"), {33182, 33183, 32922}, 32923, 32922, 32921},
      {L"MFI", L"ChartMFICtrl", Is<GraphDSeriesMFI>, 1, false, "SDC", false, true, false, L"MFI Chart",
       L"External (MFI) Web References", L"Money Flow Index (MFI) Chart community reference URL's", false,
       Frame(L"MFI"), {33134, 33182, 33183, 33978}, 33973, 33978, 33011},
      {L"OBV", L"ChartOBVCtrl", Is<GraphDSeriesOBV>, 1, true, "SDC", false, true, false, L"OBV Chart",
       L"External (OBV) Web References", L"On Balance Volume (OBV) Chart community reference URL's", false,
       Frame(L"OBV", L"OBVPeriod(3)"), {33134, 33182, 33183, 32846}, 32848, 32846, 32847},
      {L"PVO", L"ChartPVOCtrl", Is<GraphDSeriesPVO>, 1, false, "SDC", false, true, true, L"PVO Chart",
       L"External (PVO) Web References", L"Percentage Volume Oscillator (PVO) Chart community reference URL's", false,
       {L"PVOLabel(0)", L"PVOChart(1)", L"PVOAxis(2)", L"PeriodAxis(3)"}, {32827, 32828, 33182, 33183, 33150},
       33151, 33150, 33152},
      // The remaining oscillators. RSI's and StochRSI's label "Properties" lie in their label ranges.
      {L"RSI", L"ChartRSICtrl", Is<GraphDSeriesRSI>, 1, true, "SDHC", false, true, true, L"RSI Chart",
       L"External (RSI) Web References", L"Relative Strength Index (RSI) Chart community reference URL's", false,
       Frame(L"RSI", L"PeriodAxis(3)", L"PFigureTrend(5)"), {33134, 33182, 33183, 33965}, 33961, 33965, 32802},
      {L"StochRSI", L"ChartStochRSICtrl", Is<GraphDSeriesRSI>, 2, true, "SDC", false, true, false,
       L"StochRSI Chart", L"External (StochRSI) Web References",
       L"Stochastics RSI (StochRSI) Chart community reference URL's", false, Frame(L"StochRSI"),
       {33182, 33183, 33971}, 33967, 33971, 32802},
      {L"SLOPE", L"ChartSLOPECtrl", Is<GraphDSeriesSLOPE>, 1, false, "SDC", false, true, true, L"SLOPE Chart",
       L"External (SLOPE) Web References",
       L"Moving Average Cumulative Distribution (SLOPE) Chart community reference URL's", false,
       {L"SLOPELabel(0)", L"SLOPEChart(1)", L"SLOPEAxis(2)", L"PeriodAxis(3)"},
       {33134, 32903, 32904, 32907, 32905, 32827, 32828, 33182, 33183, 32831, 33901}, 33902, 33901, 32800},
      {L"STO", L"ChartSTOCtrl", Is<GraphDSeriesSTO>, 4, false, "SDC", false, true, true, L"STO Chart",
       L"External (STO) Web References", L"Stochastics Oscillator (STO) Chart community reference URL's", false,
       Frame(L"STO"), {33182, 33183, 32861}, 32863, 32861, 32860},
      {L"STDEV", L"ChartSTDEVCtrl", Is<GraphDSeriesSTDEV>, 8, false, "SDC", false, true, false, L"STDEV Chart",
       L"External (STDEV) Web References",
       L"Volatility or Standard Deviation (STDEV) Chart community reference URL's", false, Frame(L"StdDev"),
       {33182, 33183, 32888}, 32889, 32888, 32887},
      {L"TRIX", L"ChartTRIXCtrl", Is<GraphDSeriesTRIX>, 1, false, "SDC", false, true, true, L"TRIX Chart",
       L"External (TRIX) Web References",
       L"Triple Smoothed Exponential moving average (TRIX) Chart community reference URL's", false,
       Frame(L"TRIX", L"PeriodAxis(3)", L"SpareTrend(5)"), {32827, 32828, 33182, 33183, 32892}, 32893, 32892,
       32891},
      {L"TSI", L"ChartTSICtrl", Is<GraphDSeriesTSI>, 1, false, "SDC", false, true, true, L"TSI Chart",
       L"External (TSI) Web References", L"True Strength Index (TSI) Chart community reference URL's", false,
       Frame(L"TSI"), {32827, 32828, 33182, 33183, 32926}, 32927, 32926, 32925},
      {L"VORTEX", L"ChartVORTEXCtrl", Is<GraphDSeriesVORTEX>, 1, false, "SDC", false, true, true,
       L"VORTEX Chart", L"External (VORTEX) Web References", L"VORTEX Chart community reference URL's", false,
       Frame(L"VORTEX"), {33182, 33183, 32941}, 32942, 32941, 32940},
      {L"WmR", L"ChartWmRCtrl", Is<GraphDSeriesWmR>, 1, true, "SDC", false, true, true, L"Williams %R Chart",
       L"External (Wm%R) Web References", L"Williams %R Chart community reference URL's", false, Frame(L"WmR"),
       {33134, 33182, 33183, 32838}, 32840, 32838, 32839},
      // The price-display panes: the label page 32990 is routed, though MSA's pop-up carries 33568.
      {L"MSA", L"ChartMSACtrl", Is<GraphDSeriesMSA>, 8, true, "SD", false, false, true, L"MSA Chart",
       L"External (MSA) Web References", L"Momentum Structural Analysis (MSA) Chart community reference URL's",
       false, Frame(L"MSA"), {33182, 33183, 33568}, 32966, 32990, 32956},
      {L"PBars", L"ChartPBarsCtrl", Is<GraphDSeriesPBars>, 2, false, "SD", false, false, false, L"PBars Chart",
       L"External (PBars) Web References", L"Price Bars (PBars) Chart community reference URL's", false,
       Frame(L"PBars"), {32979, 32976, 32977, 32978, 32980, 33182, 33183, 32990}, 32975, 32990, 32956},
  };
  return m;
}

// Looks for one container letter in a row's set, whatever the order of the letters. For "SDC", 'H'
// is not found and gives false, which means that container must be absent.
bool Has(const char* set, char c) { return std::string(set).find(c) != std::string::npos; }

// Reads a field's text, turning a value that is not text, or a null string pointer, into an empty
// string. The null test matters because a std::wstring must not be built from a null pointer.
// Callers therefore cannot tell an empty text from a missing one.
std::wstring Text(const QevmsgField& f) { return f.c_data().IsText() && f.c_wstr() ? f.c_wstr() : L""; }

}  // namespace

// An ASSERT that fails inside the loop leaves the whole test, so the members after it go
// unchecked; an EXPECT that fails lets the loop go on. ASSERT is used where later lines would
// dereference the pointer.
TEST_F(PanesTest, EveryMemberBuildsItsFormScanning) {
  for (const Member& m : Members()) {
    // Adds the member's name to any failure message in this pass of the loop. Copying wide
    // characters one by one into a narrow string works because the type names are plain ASCII.
    SCOPED_TRACE(testing::Message() << std::string(m.type, m.type + std::wcslen(m.type)));
    // The type also serves as the pane's name here, so the stored item is looked up under m.type
    // further down.
    IndicatorCtrl* p = Make(m.type, m.type);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(m.type, p->GetChartType());
    // Building a std::wstring on one side makes this compare the characters; two bare wide
    // pointers would be compared by address.
    EXPECT_EQ(std::wstring(m.className), p->Row().className);
    // The count belongs to the class name and not to a control, so it has to stay at 1 even when
    // other tests in the same run have already made this kind of control.
    EXPECT_EQ(1, IndicatorCtrl::ClassRegistrations((std::wstring(m.className) + L"_CLASSNAME").c_str()));
    EXPECT_EQ(nullptr, p->GetSafeHwnd());  // scanning: no window
    GraphForm* form = p->GetGraphForm();
    ASSERT_NE(nullptr, form);
    // A form made through a control is 800 by 250 here, while the form factories tested further
    // down give 1600 by 500.
    EXPECT_EQ(CRect(0, 0, 800, 250), CRect(form->GetObjectRect()));

    // Axes at 0, 1, 2 and 6 with their exact bits.
    GraphAxis* period = form->SelectAxis(GS_BOTTOM);
    // A dynamic_cast of null is null, so this one check catches both a missing axis and an axis of
    // the wrong class.
    ASSERT_NE(nullptr, dynamic_cast<GraphAxisPeriod*>(period));
    EXPECT_EQ(L"Period", period->GetTag());
    EXPECT_TRUE(period->GetStyle() & 0x20);
    // Only the two lowest bits are required; the mask lets other annotation bits vary. The value
    // axis below is stricter, as its whole annotation value must equal 0x201.
    EXPECT_EQ(0x3u, period->GetAnnotations() & 0x3);
    GraphAxis* top = form->SelectAxis(GS_TOP);
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(L"Top", top->GetTag());
    // The mask 0x3020 covers bits 0x2000, 0x1000 and 0x20, and all three must be clear. The bottom
    // axis, by contrast, must have 0x20 set.
    EXPECT_EQ(0u, top->GetStyle() & 0x3020);
    GraphAxis* value = form->SelectAxis(GS_LEFT);
    ASSERT_NE(nullptr, dynamic_cast<GraphAxisLinear*>(value));
    EXPECT_EQ(m.type, value->GetTag());
    EXPECT_EQ(m.type, value->GetTitle());
    // Compared without a mask, so bits 0x200 and 0x1 must be set and no others.
    EXPECT_EQ(0x201u, value->GetAnnotations());
    GraphAxis* right = form->SelectAxis(GS_RIGHT);
    ASSERT_NE(nullptr, right);
    EXPECT_EQ(L"Right", right->GetTag());

    // The series, the main series and both tag slots.
    auto* s = dynamic_cast<GraphDSeries*>(form->SelectDSeries(m.type));
    // Is<T> would accept a null pointer, but the draw style call that follows would not, so the
    // test stops here when the form has no series under the type's tag.
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(m.isSeries(s));
    EXPECT_EQ(m.drawStyle, s->GetDrawStyle());
    if (std::wstring(m.type) == L"ADX") {
      EXPECT_EQ(2, s->GetCalcType());
    }
    // Compares pointers: the control must refer to the very series the form owns, not to an equal
    // copy. The two axis checks that follow work the same way.
    EXPECT_EQ(s, p->mainSeries);
    EXPECT_EQ(period, s->GetMapAxisX());
    EXPECT_EQ(value, s->GetMapAxisY());
    EXPECT_EQ(m.type, form->m_strMainSeriesTag);
    EXPECT_EQ(m.type, form->m_strCurveSeriesTag);

    // Containers.
    EXPECT_EQ(Has(m.containers, 'S'), form->SelectShades(L"Private") != nullptr);
    EXPECT_EQ(Has(m.containers, 'D'), form->SelectDTools(L"DTools") != nullptr);
    EXPECT_EQ(Has(m.containers, 'H'), form->SelectHTools(L"HTools") != nullptr);
    EXPECT_EQ(Has(m.containers, 'C'), form->SelectDCurves(L"DCurves") != nullptr);

    // The control's item holds the type name; the series is declared under it.
    QevmsgField item = node.SelectItem(m.type);
    EXPECT_EQ(m.type, Text(item));
    // Equal text is not enough: the control's properties must be the same item that the node
    // holds, or changes made by the control would not reach the stored one.
    EXPECT_TRUE(item.IsSame(p->r_GridProps()));

    // Reference defaults.
    QevmsgField refs = p->CreateGridProps_OHLCvRefURLs(scanningRoot.get(), m.type);
    // A false row demands an empty address, so an unexpected default fails as well. PMO has
    // neither address, while MSA has only the video one.
    EXPECT_EQ(m.wiki, !Text(refs.SelectItem(L"Wiki")).empty());
    EXPECT_EQ(m.video, !Text(refs.SelectItem(L"UTube1")).empty());

    // The chart page through the port.
    const int binds = port.binds;
    // This must run before the LastPage() checks, since they read the page that this command
    // prepares. A result other than 1 ends the test.
    ASSERT_EQ(1, p->OnChartCommand(m.chartProps));
    EXPECT_EQ(binds + 1, port.binds);
    EXPECT_EQ(p, port.target);
    EXPECT_TRUE(zprops::SameGuid(p->ChartPageGuid(), port.guid));
    EXPECT_EQ(m.combo, p->LastPage().comboTag);
    EXPECT_EQ(m.group, p->LastPage().group);
    EXPECT_EQ(m.description, p->LastPage().description);
    EXPECT_EQ(m.expanded, p->LastPage().expanded);

    // The menu: popup titles, the label pop-up's ids, the chart pop-up's "Properties" and "Hide".
    std::vector<std::wstring> titles;
    for (const PanePopup& pp : p->Row().menu) titles.push_back(pp.title);
    EXPECT_EQ(m.popups, titles);
    std::vector<UINT> label = p->Popup(0).Commands();
    // Whole vectors are compared, so order and extra ids count. The chart pop-up is tested more
    // loosely, id by id, and may hold further commands.
    EXPECT_EQ(m.labelIds, label);
    ChartMenu chart = p->Popup(1);
    EXPECT_TRUE(chart.Has(m.chartProps));
    for (UINT id : {32809u, 32807u, 32808u, 32937u, 32939u, 32930u, 32932u, 32799u, 33182u, 33183u, 33158u})
      EXPECT_TRUE(chart.Has(id)) << id;
    // SLOPE keeps "Delete all Drawing Items..." in its label pop-up only; the price-display panes
    // have no "Dividend Payments...".
    EXPECT_EQ(std::wstring(m.type) != L"SLOPE", chart.Has(32831));
    EXPECT_EQ(std::wstring(m.type) != L"MSA" && std::wstring(m.type) != L"PBars", chart.Has(33203));
    EXPECT_EQ(L"Properties", chart.Find(m.chartProps)->text);
    // Every command of the label pop-up reaches a route.
    ASSERT_NE(nullptr, p->CommandTable().Find(m.labelProps)) << m.labelProps;
    // Inspect ids need not be unique across panes: MACD, PPO and SLOPE all use 32800. Each control
    // has only to find the id in its own command table.
    ASSERT_NE(nullptr, p->CommandTable().Find(m.inspect)) << m.inspect;
  }
}

// Covers both outcomes for an item that exists before the control does: ADX and Aroon leave its
// text alone, and the other members replace it with their type name.
TEST_F(PanesTest, StoredItemKeptOnlyByADXAndAroon) {
  for (const Member& m : Members()) {
    SCOPED_TRACE(testing::Message() << std::string(m.type, m.type + std::wcslen(m.type)));
    // A fresh field for each member; a shared one would hand the next member the text left by the
    // one before.
    QevmsgField where(L"Stored");
    where.DeclareItem(L"Pane", QevmsgData(L"Other", hvx::kWText2));
    // The pane is named "Pane" and not after its type, so a type name found there afterwards must
    // have been written as the item's value. The returned control is not needed.
    Make(m.type, L"Pane", &where);
    EXPECT_EQ(m.keepsItem ? L"Other" : std::wstring(m.type), Text(where.SelectItem(L"Pane")));
  }
}

TEST_F(PanesTest, StoredAddressesStayAndEmptyOnesGetTheDefault) {
  // A stored "Wiki" address of ADX survives; its empty "UTube1" is filled.
  QevmsgField refs = scanningRoot->CreateGridProps_OHLCvRefURLs(scanningRoot.get(), L"ADX");
  // Writes through the temporary that SelectItem returns. The test relies on this being a handle
  // to the stored item, since the later check selects the item again and expects the new text.
  refs.SelectItem(L"Wiki").SetData(QevmsgData(L"https://example.org/mine", hvx::kWText2));
  Make(L"ADX");
  EXPECT_EQ(L"https://example.org/mine", Text(refs.SelectItem(L"Wiki")));
  // Checks only that some default was written, not which one, so the default address can change
  // without touching this test.
  EXPECT_FALSE(Text(refs.SelectItem(L"UTube1")).empty());
}

TEST_F(PanesTest, SecondControlOfAClassRegistersNothingAndRegistryKnowsTheTypes) {
  // The check runs one way only: each member in the table must be registered, but the registry may
  // list further types without failing here.
  const std::vector<std::wstring> types = ChartPaneTypes();
  for (const Member& m : Members())
    EXPECT_NE(types.end(), std::find(types.begin(), types.end(), m.type)) << m.type;
  EXPECT_NE(nullptr, FindChartPane(L"Chaikin"));  // the volume oscillators are members now
  // An unknown type must give a null pointer and not some fallback control, so callers have to
  // test the result.
  EXPECT_EQ(nullptr, CreateChartPane(L"NoSuch", L"Pane", PU_DAILY, &tab, scanningRoot.get(), node, 0,
                                     RECT{0, 0, 1, 1}, nullptr, 1));
  // Two controls of one class exist side by side under different pane names. Registering again
  // must still report success with 1, while the count for the class name stays at 1.
  ChartADXCtrl a(L"A"), b(L"B");
  EXPECT_EQ(1, a.RegisterClassName());
  EXPECT_EQ(1, IndicatorCtrl::ClassRegistrations(L"ChartADXCtrl_CLASSNAME"));
}

// The factories are called as static functions with only a root and a node. No control owns the
// resulting form, so the test has to take it apart itself at the end of each pass.
TEST_F(PanesTest, FormFactoriesBuildWithoutAControl) {
  QevmsgField n(L"Factory");
  // Both entries must have the same function type, or the braced list does not compile. A factory
  // with another signature needs a test of its own.
  for (auto* factory : {&ChartMACDCtrl::GraphFormFactory, &ChartPPOCtrl::GraphFormFactory}) {
    GraphForm* f = factory(scanningRoot.get(), n);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(CRect(0, 0, 1600, 500), CRect(f->GetObjectRect()));
    // The form's own type name drives the rest of the pass: it is the expected series tag, the
    // expected main series tag and the switch for MACD's extra container.
    const std::wstring type = f->GetObjectType();
    auto* s = f->SelectDSeries(type.c_str());
    ASSERT_NE(nullptr, s) << type;
    EXPECT_EQ(type, f->m_strMainSeriesTag);
    EXPECT_EQ(0x201u, f->SelectAxis(GS_LEFT)->GetAnnotations());
    // Agrees with the member table, where MACD's containers are "SDHC" and PPO's are "SDC".
    EXPECT_EQ(type == L"MACD", f->SelectHTools(L"HTools") != nullptr);
    EXPECT_NE(nullptr, f->SelectDCurves(L"DCurves"));
    // The teardown runs in a fixed order: off the root's targets while the form is still alive,
    // then its series, then DetachAll, and Release last. The form must not be touched after that.
    scanningRoot->RemoveTarget(f);
    std::vector<std::wstring> tags;
    // GetNextDSeries moves the position on, so the loop has no step of its own. Tags are gathered
    // first and the series removed afterwards, because removing one during the walk could spoil
    // the position.
    for (auto pos = f->EnumDSeries(); pos;) tags.push_back(f->GetNextDSeries(pos)->GetTag());
    for (const std::wstring& t : tags) f->RemoveDSeries(t.c_str());
    f->DetachAll();
    f->Release();
  }
}

// The kinds' table: each kind, its older name and its add command once, and every kind with a
// window of its own made by its row's maker (the price chart's maker is its tab's; shades are a
// markup). The command registry and both tabs read the table, so a row wrong here is wrong there.
TEST_F(PanesTest, PaneKindsTableNamesEachKindOnceAndMakesIt) {
  // One set holds current and older names together, so an older name that equals another row's
  // current name fails too. Names go in as lower case, which makes "Macd" and "MACD" a clash.
  std::set<std::wstring> names;
  std::set<unsigned> commands;
  for (const ChartPaneKind& k : ChartPaneKinds()) {
    SCOPED_TRACE(testing::Message() << std::string(k.type, k.type + std::wcslen(k.type)));
    // insert() reports false in its second member when the name is already in the set, which is
    // how a duplicate shows up.
    EXPECT_TRUE(names.insert(plat::to_lower(k.type)).second) << "a second row of the name";
    if (k.legacyName) {
      EXPECT_TRUE(names.insert(plat::to_lower(k.legacyName)).second) << "an older name taken";
    }
    // Zero means the kind has no add command. Such rows skip the uniqueness check, so several of
    // them may exist.
    if (k.addCommand) {
      EXPECT_TRUE(commands.insert(k.addCommand).second) << "a second kind of the add command";
      // Compares addresses, so the loop must take each row by reference; a copy would have another
      // address and fail even for a correct table.
      EXPECT_EQ(&k, FindPaneKindByCommand(k.addCommand));
    }
    // These rows must have no maker, and the pass ends here for them. Their names and add commands
    // have already been checked above.
    if (k.priceChart || std::wstring(k.type) == L"Shades") {
      EXPECT_EQ(nullptr, k.make);
      continue;
    }
    ASSERT_NE(nullptr, k.make) << "a kind without a maker";
    // Looking a kind up by name must lead to the same maker as the row itself, so both ways of
    // making a pane agree.
    EXPECT_EQ(k.make, FindChartPane(k.type));
    IndicatorCtrl* p = Make(k.type, k.type);
    ASSERT_NE(nullptr, p);
    // Catches a row that carries another row's maker: the pointer checks above would pass, but the
    // control would report a different type.
    EXPECT_EQ(k.type, p->GetChartType()) << "the row's maker makes another kind";
  }
  EXPECT_EQ(1, std::count_if(ChartPaneKinds().begin(), ChartPaneKinds().end(),
                             [](const ChartPaneKind& k) { return k.priceChart; }));
  // Zero must find nothing; a plain search for an equal command could otherwise return the first
  // row that has no add command.
  EXPECT_EQ(nullptr, FindPaneKindByCommand(0));
  // the add menu's kinds in name order, whatever the case
  const std::vector<const ChartPaneKind*> addable = AddablePaneKinds();
  // Starts at 1 and compares each entry with the one before, so an empty or single-entry list runs
  // no checks. The comparison must be strictly below zero, so two names that differ only in case
  // fail as well.
  for (std::size_t i = 1; i < addable.size(); ++i)
    EXPECT_LT(plat::icompare(addable[i - 1]->type, addable[i]->type), 0) << addable.size();
}
