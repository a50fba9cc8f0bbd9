/*
 * Builds the table of command rows for the price chart's tab and the point-and-figure tab: each
 * row ties a command id and a scope to its texts, icon, page placements and conditions. Tools,
 * curve fits, harmonic kinds and pane kinds come from their catalogues, while the other rows are
 * written out by hand. A running counter numbers most placements on the point-and-figure page, so
 * inserting or moving a row there shifts those after it. Texts joined at run time for handler
 * names and drawing tools live in function-level statics, because the rows keep pointers to them.
 * The last function hands the builder to the command registry.
 */
#include "app/charts/chartrows.h"
#include "app/charts/tabcommands.h"

#include <wx/defs.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "charts/controls/panes/panekinds.h"
#include "charts/tools/dcurvekinds.h"
#include "charts/tools/dtoolkinds.h"
#include "charts/tools/htoolkinds.h"

namespace charts {

namespace {

using namespace cmdreg;
using R = RowBuilder;

constexpr const wchar_t* kPrice = kPricePage;
constexpr const wchar_t* kPFig = kPFigurePage;

// the point-and-figure page's Chart group comes last
constexpr std::uint16_t kPFigChartOrder = 100;

// The same id is registered twice below, once for each tab's scope.
constexpr UINT kAddShades = pfigurecmd::kAddShades;
constexpr UINT kAddUnnamedFirst = stackcmd::kAddUnnamedFirst;

// The Drawing group's drop-downs the tool catalogue places tools under.
struct ToolMenu {
  // The key MenuOf searches by; the id beside it serves both as the drop-down button's own command
  // and as the parent its entries name.
  DToolMenu menu;
  UINT id;
  const wchar_t *caption, *prompt;
  const char* icon;
};
constexpr ToolMenu kToolMenus[] = {
    {DToolMenu::Lines, stackcmd::kTrendLines, L"Lines", L"Draw lines of several kinds\nLines", "lines"},
    {DToolMenu::Fibonacci, stackcmd::kFibonacci, L"Fibonacci", L"Draw a Fibonacci tool\nFibonacci", "fibonacci"},
    {DToolMenu::Bars, stackcmd::kBars, L"Bar Tools", L"Place a bar over the chart\nBar Tools", "bar-tools"},
    {DToolMenu::Words, stackcmd::kWords, L"Words", L"Place a tag or a note\nWords", "words"},
};

// Searches the table in order and returns a reference into it, so the result stays valid for the
// whole run. A menu without a table row throws, and so does DToolMenu::None, so callers test for
// None first.
const ToolMenu& MenuOf(DToolMenu menu) {
  for (const ToolMenu& m : kToolMenus)
    if (m.menu == menu) return m;
  throw std::logic_error("a drawing tool under a drop-down the Drawing group does not have");
}

// The catalogue's tools in their places in the Drawing group.
std::vector<const DToolKind*> DrawingToolsInPlace() {
  // Holds pointers to the catalogue's own rows rather than copies, so the catalogue has to outlive
  // the list.
  std::vector<const DToolKind*> tools;
  for (const DToolKind& k : DToolKinds()) tools.push_back(&k);
  // std::sort is not stable: two tools with the same place could come out in either order, so
  // places should be distinct to keep the group's order fixed.
  std::sort(tools.begin(), tools.end(), [](const DToolKind* a, const DToolKind* b) { return a->place < b->place; });
  return tools;
}

// A tool's texts made from its catalogue row, kept as long as the rows (the rows hold pointers):
// the prompt names the tool as the price page shows it; a point-and-figure button of a tool the
// price page lists in a drop-down has a prompt of its own naming the button.
struct ToolTexts {
  std::wstring prompt, pfPrompt, armer;
};
// Looks a tool's texts up by its bit, building them for the whole catalogue on the first call.
// Later calls only read, so a c_str() taken from the result stays valid until the program ends.
const ToolTexts& TextsOf(const DToolKind& kind) {
  // The map is const and never changes after the lambda returns, which is what lets the rows point
  // into its strings.
  static const std::map<std::uint32_t, ToolTexts> texts = [] {
    std::map<std::uint32_t, ToolTexts> t;
    for (const DToolKind& k : DToolKinds()) {
      // The bit is the key, so it must be unique in the catalogue; a second tool with the same bit
      // would overwrite the first one's prompt and armer.
      ToolTexts& x = t[k.bit];
      const bool ownButton = k.menu == DToolMenu::None;
      // The title after the newline is the button's label only for a tool that has its own button
      // and a label for it; a tool inside a drop-down, or one without a label, is titled by its
      // caption.
      x.prompt = std::wstring(k.help) + L"\n" + (ownButton && k.button ? k.button : k.caption);
      // Left empty unless the tool sits in a price-page drop-down, is also offered for point and
      // figure and has a button label. ChartTabRows takes empty to mean that no separate prompt is
      // needed.
      if (k.pointAndFigure && !ownButton && k.button) x.pfPrompt = std::wstring(k.help) + L"\n" + k.button;
      x.armer = std::wstring(L"CStackView::OnBtnDTool") + k.armer;
    }
    return t;
  }();
  // Throws std::out_of_range for a kind whose bit is not in the catalogue, where operator[] would
  // not even compile on a const map.
  return texts.at(kind.bit);
}

// The name reports give a harmonic kind's or a curve fit's arming (its handler's), kept as long as
// the rows (they hold it): "CStackView::OnBtn" + family + the catalogue's armer.
const wchar_t* HandlerName(const wchar_t* family, const wchar_t* armer) {
  // A set never moves its elements when it grows, so pointers given out earlier survive later
  // insertions; a vector of strings could not promise that.
  static std::set<std::wstring> names;
  // For a name already held, insert returns the existing element, so building the rows again
  // yields the same pointers and the set does not grow. Family DCurve with an armer Abc would give
  // CStackView::OnBtnDCurveAbc.
  return names.insert(std::wstring(L"CStackView::OnBtn") + family + armer).first->c_str();
}

// Joins the help sentence and the short title with a newline, the same form as the prompts written
// out in this file.
std::wstring Prompt(const wchar_t* help, const wchar_t* title) { return std::wstring(help) + L"\n" + title; }

}  // namespace

// Returns a fresh vector on each call. Statement order matters: pf is raised as the rows are made,
// and pfStack is read from it midway and used much later. The hand-written rows take 28
// point-and-figure numbers and each tool offered there takes one more, so numbering stays below
// kPFigChartOrder, and the Chart group last, with up to 71 such tools.
std::vector<Row> ChartTabRows() {
  std::vector<Row> t;
  // Takes the builder by value, so both a chained temporary and the named row variables further
  // down can be passed; Take hands over the finished row.
  auto add = [&](R r) { t.push_back(r.Take()); };
  // Rows in scope C each name a ChartAct through Plays, while rows in P and G name none. One id
  // may have a row in both P and G, as pricecmd::kStackNoScroll and the pane kinds' commands do.
  const Scope P = Scope::PriceTab, C = Scope::ChartTab, G = Scope::PFigureTab;
  std::uint16_t pf = 0;  // the point-and-figure page's order
  // Indexed by the numeric value of DToolMenu, None included, so it has to be enlarged if that
  // enumeration gets a value of five or more.
  std::array<bool, 5> menusAdded{};
  // Shared by both pages: index i goes with kPeriodFirst + i, prompts[i], the point-and-figure
  // columns[i] and kPeriodIcons[i], so these lists must keep the same order from yearly to daily.
  const wchar_t* units[] = {L"Yearly", L"Quarterly", L"Monthly", L"Weekly", L"Daily"};
  const wchar_t* prompts[] = {L"Show yearly bars\nYearly", L"Show quarterly bars\nQuarterly",
                              L"Show monthly bars\nMonthly", L"Show weekly bars\nWeekly", L"Show daily bars\nDaily"};
  for (UINT i = 0; i < 5; ++i)
    add(R(pricecmd::kPeriodFirst + i, P, units[i], prompts[i]).On(kPrice, L"Period Units", Kind::Check).Icon(kPeriodIcons[i]));
  add(R(pricecmd::kZoomAuto, P, L"Auto", L"Size the bars to the window\nAuto Zoom").On(kPrice, L"Zoom", Kind::Check)
          .Icon("zoom-auto"));
  // the button's own id never runs: it only opens the intervals
  add(R(pricecmd::kZoomInterval, P, L"Interval", L"Show a fixed span of time\nZoom Interval").On(kPrice, L"Zoom", Kind::Menu)
          .Icon("zoom-interval"));
  // The position is the command's offset: 3 Months is kZoomFirst, 1 Year is kZoomFirst + 2 and
  // Whole Period is kZoomFirst + 6. Moving an entry would put its label on another command.
  const struct {
    const wchar_t *text, *prompt;
  } zooms[] = {{L"3 Months", L"Show the last three months\n3 Months"}, {L"6 Months", L"Show the last six months\n6 Months"},
               {L"1 Year", L"Show the last year\n1 Year"},          {L"2 Years", L"Show the last two years\n2 Years"},
               {L"5 Years", L"Show the last five years\n5 Years"},  {L"10 Years", L"Show the last ten years\n10 Years"},
               {L"Whole Period", L"Show every bar of the data set\nWhole Period"}};
  // Naming kZoomInterval as the parent makes these entries of that button's drop-down instead of
  // buttons of their own.
  for (UINT i = 0; i < 7; ++i)
    add(R(pricecmd::kZoomFirst + i, P, zooms[i].text, zooms[i].prompt)
            .On(kPrice, L"Zoom", Kind::Check, pricecmd::kZoomInterval).Icon("zoom-interval"));
  add(R(pricecmd::kBarSize, P, L"Bar Size", L"Width of a bar in pixels\nBar Size").On(kPrice, L"Bars", Kind::Edit)
          .Icon("bar-size"));
  add(R(pricecmd::kBarGap, P, L"Bar Gap", L"Gap between bars in pixels\nBar Gap").On(kPrice, L"Bars", Kind::Edit)
          .Icon("bar-gap"));
  add(R(pricecmd::kAddChart, P, L"Add Chart", L"Add an indicator pane below the price chart\nAdd Chart")
          .On(kPrice, L"Chart Stack", Kind::Menu).Icon("chart-add"));
  add(R(pricecmd::kEnableItem, P, L"Panes", L"Show or hide a pane of the chart stack\nPanes")
          .On(kPrice, L"Chart Stack", Kind::Menu).Icon("panes"));
  add(R(pricecmd::kStackNoScroll, P, L"No Scroll", L"The panes share the window's height\nNo Scroll")
          .On(kPrice, L"Chart Stack", Kind::Check).Icon("stack-noscroll"));
  add(R(pricecmd::kStackFixed, P, L"Fixed", L"The stack keeps its fixed height and scrolls\nFixed")
          .On(kPrice, L"Chart Stack", Kind::Check).Icon("stack-fixed"));
  add(R(pricecmd::kStackDynamic, P, L"Dynamic", L"Each pane keeps its own height and the stack scrolls\nDynamic")
          .On(kPrice, L"Chart Stack", Kind::Check).Icon("stack-dynamic"));
  add(R(pricecmd::kProperties, P, L"Properties...", L"Show the chart stack's properties\nProperties").On(kPrice, L"Chart")
          .Icon("document-properties"));
  add(R(stackcmd::kChartConfig, C, L"Configure OHLCvs Chart...", L"Change the chart's settings\nConfigure Chart")
          .On(kPrice, L"Chart").Plays(ChartAct::StackView).Needs(kNeedChartTab).Icon("chart-configure"));
  add(R(stackcmd::kAxisConfig, C, L"Configure OHLCvs Axis...", L"Change the chart's extra price axes\nConfigure Axis")
          .On(kPrice, L"Chart").Plays(ChartAct::StackView).Needs(kNeedChartTab).Icon("axis-configure"));
  // One row with two placements. The point-and-figure one gets 102 by constant rather than from
  // pf, after Properties at 100 and Configure PFigure Chart at 101.
  add(R(stackcmd::kCopyImage, C, L"Copy Image", L"Copy Image to Clipboard\nCopy Image").On(kPrice, L"Chart")
          .On(kPFig, L"Chart", Kind::Button, 0, nullptr, kPFigChartOrder + 2).Plays(ChartAct::StackView).Icon("copy-image"));
  add(R(stackcmd::kRefresh, C, L"&Refresh", L"Read the chart's data set again (F5)\nRefresh").On(kPrice, L"Chart")
          .Plays(ChartAct::StackView).KeyIs(WXK_F5).Popup(L"&Refresh").Icon("view-refresh"));
  // the point-and-figure page begins with its own parameters
  add(R(pfigurecmd::kReversals, G, L"Reversals", L"Boxes to a reversal (0 to 100)\nReversals")
          .On(kPFig, L"Common Parameters", Kind::Edit, 0, nullptr, ++pf).Icon("reversals"));
  // Reversals took number 1, so these five take 2 to 6. The unit names are shared with the price
  // page, but the prompts speak of columns.
  for (UINT i = 0; i < 5; ++i) {
    static const wchar_t* const columns[] = {L"Yearly columns\nYearly", L"Quarterly columns\nQuarterly",
                                             L"Monthly columns\nMonthly", L"Weekly columns\nWeekly",
                                             L"Daily columns\nDaily"};
    add(R(pfigurecmd::kPeriodFirst + i, G, units[i], columns[i]).On(kPFig, L"Period Units", Kind::Check, 0, nullptr, ++pf).Icon(kPeriodIcons[i]));
  }
  add(R(pfigurecmd::kModeTraditional, G, L"Traditional", L"Box size from the price range\nTraditional")
          .On(kPFig, L"Traditional", Kind::Check, 0, nullptr, ++pf).Icon("box-traditional"));
  add(R(pfigurecmd::kModePercent, G, L"Percent", L"Box size as a percentage\nPercent")
          .On(kPFig, L"Percent", Kind::Check, 0, nullptr, ++pf).Icon("box-percent"));
  add(R(pfigurecmd::kPercentSize, G, L"Percent Size", L"Box size in percent (1.0 to 10.0)\nPercent Size")
          .On(kPFig, L"Percent", Kind::Edit, 0, nullptr, ++pf).Icon("percent-size"));
  add(R(pfigurecmd::kModeManual, G, L"Manual", L"Box size as typed\nManual").On(kPFig, L"Manual", Kind::Check, 0, nullptr, ++pf).Icon("box-manual"));
  add(R(pfigurecmd::kManualSize, G, L"Box Size", L"Box size in price units\nBox Size")
          .On(kPFig, L"Manual", Kind::Edit, 0, nullptr, ++pf).Icon("box-size"));
  // Numbers 12 and 13 go to this cursor and the replay cursor, the last ones before the drawing
  // tools.
  add(R(stackcmd::kInspect, C, L"Inspection Cursor", L"Inspect the values under the cursor\nInspect")
          .On(kPrice, L"Inspect", Kind::Check, 0, L"Inspect").On(kPFig, L"Inspect", Kind::Check, 0, L"Inspect", ++pf)
          .Plays(ChartAct::Mode).Needs(kNeedBars).Icon("inspect"));
  add(R(stackcmd::kReplay, C, L"Replay Cursor", L"Replay the chart bar by bar\nReplay")
          .On(kPrice, L"Inspect", Kind::Check, 0, L"Replay").On(kPFig, L"Inspect", Kind::Check, 0, L"Replay", ++pf)
          .Plays(ChartAct::Mode).Needs(kNeedBars).Icon("replay"));
  // Has no point-and-figure placement, so it must not raise pf.
  add(R(stackcmd::kAdvisorLimits, C, L"Python Advisor Limits", L"Show the advisor's limits\nAdvisor Limits")
          .On(kPrice, L"Inspect", Kind::Check, 0, L"Advisor Limits").Plays(ChartAct::Mode).Needs(kNeedBars)
          .Icon("advisor-limits"));
  // the drawing tools as the tool catalogue offers them, in their places; a drop-down's button
  // comes before its first entry
  for (const DToolKind* kind : DrawingToolsInPlace()) {
    // Tools of one drop-down need not be neighbours in the sorted list, so the flag keeps its
    // button from being added again. With places Lines, own button, Lines, the Lines button is
    // added once, before the first tool. A drop-down without tools gets no button.
    if (kind->menu != DToolMenu::None && !menusAdded[static_cast<std::size_t>(kind->menu)]) {
      const ToolMenu& m = MenuOf(kind->menu);
      add(R(m.id, C, m.caption, m.prompt).On(kPrice, L"Drawing", Kind::Menu).Plays(ChartAct::MenuButton).Icon(m.icon));
      menusAdded[static_cast<std::size_t>(kind->menu)] = true;
    }
    // A reference into the static map, not a copy: the row keeps the armer's pointer after this
    // loop turn ends.
    const ToolTexts& texts = TextsOf(*kind);
    R row(kind->command, C, kind->caption, texts.prompt.c_str());
    row.Plays(ChartAct::DrawingTool, kind->bit, kind->visibleOnly, texts.armer.c_str()).Needs(kNeedBars).Icon(kind->icon);
    // A tool outside every drop-down becomes a button with its own label; the others become
    // checkable entries under their drop-down's id. MenuOf is reached only in the second case, so
    // it is never asked for None.
    if (kind->menu == DToolMenu::None)
      row.On(kPrice, L"Drawing", Kind::Button, 0, kind->button);
    else
      row.On(kPrice, L"Drawing", Kind::Check, MenuOf(kind->menu).id);
    // pf rises only for tools offered on this page, so skipped ones leave no gap in the numbers. A
    // null prompt stands for no separate point-and-figure prompt.
    if (kind->pointAndFigure)
      row.On(kPFig, L"Drawing", Kind::Button, 0, kind->button, ++pf, texts.pfPrompt.empty() ? nullptr : texts.pfPrompt.c_str());
    add(row);
  }
  // Without an On call the row has no place on either page; it only gives the command its texts
  // and act.
  add(R(stackcmd::kShapes, C, L"Shapes", L"Draw a shape\nShapes").Plays(ChartAct::MenuButton));
  // Depends on kNeedDrawing, unlike the tools themselves, which depend on kNeedBars.
  add(R(stackcmd::kEraseDTools, C, L"Erase All", L"Remove every drawing tool\nErase All").On(kPrice, L"Drawing")
          .Plays(ChartAct::StackView).Needs(kNeedDrawing).Icon("erase-drawings"));
  // the harmonic sides' drop-downs, then the curve fits as their catalogues offer them
  for (const HToolSide& s : HToolSides())
    add(R(s.menu, C, s.caption, Prompt(s.help, s.caption).c_str()).On(kPrice, L"Harmonics", Kind::Menu)
            .Plays(ChartAct::MenuButton).Icon(s.icon));
  add(R(stackcmd::kCurveFits, C, L"Curve Fits", L"Fit a regression curve to the prices\nCurve Fits")
          .On(kPrice, L"Curve Fits", Kind::Menu).Plays(ChartAct::MenuButton).Icon("curve-fits"));
  // The drop-down kCurveFits has just been added, so these entries follow their button as the
  // drawing tools do.
  for (const DCurveKind& k : DCurveKinds())
    add(R(k.command, C, k.caption, Prompt(k.help, k.caption).c_str()).On(kPrice, L"Curve Fits", Kind::Check, stackcmd::kCurveFits)
            .Plays(ChartAct::CurveFit, k.bit, false, HandlerName(L"DCurve", k.armer)).Needs(kNeedBars).Icon(k.icon));
  // the point-and-figure page's own three pane kinds come before its web references
  const std::uint16_t pfStack = pf;
  // Holds back pfStack + 1 to pfStack + 3 for the Chart Stack group, whose rows are made much
  // further down. With four point-and-figure tools pfStack is 17, the group has 18 to 20 and the
  // web references start at 21.
  pf += 3;
  // The price page gets the rows in table order without a number, while the point-and-figure page
  // follows pfOrder: Home Page, #1, #3, Wiki Page, #2, #4. The values must remain 1 to 6 without
  // repeats.
  const struct {
    UINT id;
    const wchar_t *caption, *prompt;
    std::uint16_t pfOrder;  // the point-and-figure page's order among the references
    const char* icon;
  } webRefs[] = {{stackcmd::kWebHome, L"Home Page", L"The stock's home page\nHome Page", 1, "web-home"},
                 {stackcmd::kWebRef1, L"Web Page #1", L"Web page #1\nWeb Page #1", 2, "web-page-1"},
                 {stackcmd::kWebRef2, L"Web Page #2", L"Web page #2\nWeb Page #2", 5, "web-page-2"},
                 {stackcmd::kWebRef3, L"Web Page #3", L"Web page #3\nWeb Page #3", 3, "web-page-3"},
                 {stackcmd::kWebRef4, L"Web Page #4", L"Web page #4\nWeb Page #4", 6, "web-page-4"},
                 {stackcmd::kWebWiki, L"Wiki Page", L"The stock's wiki page\nWiki Page", 4, "web-wiki"}};
  for (const auto& w : webRefs)
    add(R(w.id, C, w.caption, w.prompt).On(kPrice, L"External Reference URL's")
            .On(kPFig, L"External Reference URL's", Kind::Button, 0, nullptr, static_cast<std::uint16_t>(pf + w.pfOrder))
            .Plays(ChartAct::StackView).Icon(w.icon));
  // The loop only added pfOrder to pf and left pf itself unchanged, so the six numbers are stepped
  // over here; another reference would need this figure raised too.
  pf += 6;
  add(R(stackcmd::kAdvisorRun, C, L"Run LOCAL", L"Run the chart's own advisor script\nRun LOCAL")
          .On(kPrice, L"Expert Advisors").On(kPFig, L"Expert Advisors", Kind::Button, 0, nullptr, ++pf).Plays(ChartAct::StackView)
          .Icon("advisor-run-local"));
  add(R(stackcmd::kAdvisorStop, C, L"Cancel", L"Stop the advisor script\nCancel")
          .On(kPrice, L"Expert Advisors").On(kPFig, L"Expert Advisors", Kind::Button, 0, nullptr, ++pf).Plays(ChartAct::StackView)
          .Icon("advisor-stop"));
  add(R(stackcmd::kAdvisorRunGlobal, C, L"Run GLOBAL", L"Run the global advisor script\nRun GLOBAL")
          .On(kPrice, L"Expert Advisors").On(kPFig, L"Expert Advisors", Kind::Button, 0, nullptr, ++pf).Plays(ChartAct::StackView)
          .Icon("advisor-run-global"));
  add(R(stackcmd::kPythonCallbacks, C, L"Python Callbacks", L"Trace the script callbacks\nCallbacks")
          .On(kPrice, L"Python Help", Kind::Check, 0, L"Callbacks")
          .On(kPFig, L"Python Help", Kind::Check, 0, L"Callbacks", ++pf).Plays(ChartAct::Mode).Icon("python-callbacks"));
  add(R(stackcmd::kClearConsole, C, L"Clear Console", L"Clear the script console\nClear Console")
          .On(kPrice, L"Python Help").On(kPFig, L"Python Help", Kind::Button, 0, nullptr, ++pf).Plays(ChartAct::Mode)
          .Icon("console-clear"));
  add(R(stackcmd::kPyInspect, C, L"Python Inspection Cursor", L"Inspect the chart from a script\nInspector")
          .On(kPrice, L"Python Help", Kind::Button, 0, L"Inspector")
          .On(kPFig, L"Python Help", Kind::Button, 0, L"Inspector", ++pf).Plays(ChartAct::Mode).Icon("python-inspect"));

  // the stack view's modes no page offers yet
  add(R(stackcmd::kAdjustLimits, C, L"Adjust Limits", L"Adjust a curve fit's limits\nAdjust Limits").Plays(ChartAct::Mode));
  add(R(stackcmd::kDToolEdit, C, L"Edit Mode", L"Edit the drawing tools\nDrawing Tools Edit Mode").Plays(ChartAct::Mode));
  add(R(stackcmd::kHToolEdit, C, L"Harmonics Edit Mode", L"Edit the harmonic tools\nHarmonic Tools Edit Mode")
          .Plays(ChartAct::Mode));
  // Made before the Properties row, yet numbered one after it; on this page the number gives the
  // place, not the order of the add calls.
  add(R(stackcmd::kChartConfig2, C, L"Configure PFigure Chart...", L"Change the chart's settings\nConfigure Chart")
          .On(kPFig, L"Chart", Kind::Button, 0, nullptr, kPFigChartOrder + 1).Plays(ChartAct::StackView).Needs(kNeedChartTab)
          .Icon("chart-configure"));
  // The last argument is a prompt for this placement alone, worded for the chart; the row keeps
  // its general one.
  add(R(stackcmd::kAiManage, C, L"Manage AI Addresses...", L"Edit the AI query addresses\nManage AI Addresses")
          .On(kPrice, L"AI", Kind::Button, 0, nullptr, 0, L"Edit the chart's AI query addresses\nManage AI Addresses")
          .Plays(ChartAct::StackView).Icon("ai-manage"));
  // the AI addresses of the price chart: the drop-downs list the addresses as they open; choosing
  // one opens it and makes it the one the command opens next
  add(R(stackcmd::kAiSpawnLocal, P, L"AI Local", L"Open the chosen local AI address\nAI Local").On(kPrice, L"AI", Kind::Menu)
          .Icon("ai-local"));
  add(R(stackcmd::kAiSpawnGlobal, P, L"AI Global", L"Open the chosen global AI address\nAI Global").On(kPrice, L"AI", Kind::Menu)
          .Icon("ai-global"));
  // Through makes one row stand for the ids from kAiLocalFirst to kAiLocalLast, since the
  // addresses are known only when the drop-down opens.
  add(R(stackcmd::kAiLocalFirst, P, L"Local AI address", L"Choose a local AI address\nAI Address").Through(stackcmd::kAiLocalLast));
  add(R(stackcmd::kAiGlobalFirst, P, L"Global AI address", L"Choose a global AI address\nAI Address")
          .Through(stackcmd::kAiGlobalLast));

  // the point-and-figure page's pane kinds, then every kind the price chart's Add Chart lists
  // (the kinds and their order come from the panes' own table)
  const std::vector<const ChartPaneKind*> paneKinds = AddablePaneKinds();
  // Each kind gets a row in scope G so that its command has texts on this tab too, but only
  // markups, shorts and volume are given a place on the page.
  for (const ChartPaneKind* kind : paneKinds) {
    const UINT id = kind->addCommand;
    const wchar_t* name = kind->type;
    // Zero means no placement. It cannot clash with a real number, because pfStack is at least 13
    // by now.
    std::uint16_t order = 0;
    const wchar_t* prompt = L"Add a pane of this kind to the chart stack\nAdd Chart";
    // The comma joins both assignments into one statement, so the condition covers the prompt as
    // well as the order; a semicolon there would change the prompt for every kind.
    if (id == pfigurecmd::kAddMarkups) order = static_cast<std::uint16_t>(pfStack + 1), prompt = L"Add the markups pane\nMarkups";
    if (id == pfigurecmd::kAddShorts) order = static_cast<std::uint16_t>(pfStack + 2), prompt = L"Add a short-positions pane\nShorts";
    if (id == pfigurecmd::kAddVolume) order = static_cast<std::uint16_t>(pfStack + 3), prompt = L"Add a volume pane\nVolume";
    R row(id, G, name, prompt);
    if (order) row.On(kPFig, L"Chart Stack", Kind::Check, pfigurecmd::kAddChart, nullptr, order);
    row.Icon(id == pfigurecmd::kAddMarkups ? "pane-markups" : id == pfigurecmd::kAddShorts ? "pane-shorts"
             : id == pfigurecmd::kAddVolume ? "pane-volume" : "chart-add");
    add(row);
  }
  add(R(kAddShades, G, L"Shades", L"Add a shades pane\nShades"));
  // Covers the remaining add ids up to this tab's own last one; the price tab's row further down
  // starts at the same id but ends at pricecmd::kAddLast.
  add(R(kAddUnnamedFirst, G, L"Kinds to come", L"Add a pane of a kind to come\nAdd Chart").Through(pfigurecmd::kAddLast));
  add(R(pfigurecmd::kProperties, G, L"Properties...", L"Show the chart stack's properties\nProperties")
          .On(kPFig, L"Chart", Kind::Button, 0, nullptr, kPFigChartOrder).Icon("document-properties"));
  add(R(pfigurecmd::kGridSize, G, L"Grid Size", L"Width of a column in pixels\nGrid Size"));
  // Shares pfStack + 1 with the markups entry, which lies inside this drop-down, so the three
  // reserved numbers are enough for the whole group.
  add(R(pfigurecmd::kAddChart, G, L"Add Chart", L"Add an indicator pane\nAdd Chart")
          .On(kPFig, L"Chart Stack", Kind::Menu, 0, nullptr, static_cast<std::uint16_t>(pfStack + 1)).Icon("chart-add"));
  // the stack's layouts as the price chart names them; a stored id of the others reads as Dynamic
  add(R(pfigurecmd::kStackTypeFirst, G, L"Stack Type", L"How the stack scrolls\nStack Type"));
  // The three layouts reuse the price tab's ids in scope G and all carry pfStack + 3, so the
  // number alone does not order them among themselves.
  add(R(pricecmd::kStackNoScroll, G, L"No Scroll", L"The panes share the window's height\nNo Scroll")
          .On(kPFig, L"Chart Stack", Kind::Check, 0, nullptr, static_cast<std::uint16_t>(pfStack + 3)).Icon("stack-noscroll"));
  add(R(pricecmd::kStackFixed, G, L"Fixed", L"The stack keeps its fixed height and scrolls\nFixed")
          .On(kPFig, L"Chart Stack", Kind::Check, 0, nullptr, static_cast<std::uint16_t>(pfStack + 3)).Icon("stack-fixed"));
  add(R(pricecmd::kStackDynamic, G, L"Dynamic", L"Each pane keeps its own height and the stack scrolls\nDynamic")
          .On(kPFig, L"Chart Stack", Kind::Check, 0, nullptr, static_cast<std::uint16_t>(pfStack + 3)).Icon("stack-dynamic"));
  // Starts right after Dynamic so as not to overlap the row above, and covers the other layout ids
  // up to kStackTypeLast.
  add(R(pricecmd::kStackDynamic + 1, G, L"Stack Type", L"How the stack scrolls\nStack Type").Through(pfigurecmd::kStackTypeLast));
  add(R(pfigurecmd::kEnableItem, G, L"Panes", L"Show or hide a pane of the chart stack\nPanes")
          .On(kPFig, L"Chart Stack", Kind::Menu, 0, nullptr, static_cast<std::uint16_t>(pfStack + 2)).Icon("panes"));
  add(R(pfigurecmd::kPaneListFirst, G, L"Pane", L"Show or hide this pane\nPane").Through(pfigurecmd::kPaneListLast));

  // Uses the list fetched for the point-and-figure rows, but here every kind is placed, as an
  // entry of Add Chart.
  for (const ChartPaneKind* kind : paneKinds)
    add(R(kind->addCommand, P, kind->type, L"Add a pane of this kind to the chart stack\nAdd Chart")
            .On(kPrice, L"Chart Stack", Kind::Check, pricecmd::kAddChart).Icon("chart-add"));
  add(R(kAddShades, P, L"Shades", L"Add a shades pane\nShades"));
  add(R(kAddUnnamedFirst, P, L"Kinds to come", L"Add a pane of a kind to come\nAdd Chart").Through(pricecmd::kAddLast));
  add(R(pricecmd::kPaneListFirst, P, L"Pane", L"Show or hide this pane\nPane").Through(pricecmd::kPaneListLast));
  // the harmonic kinds as their catalogue offers them, each an entry of its side's drop-down
  for (const HToolKind& k : HToolKinds()) {
    // The result is dereferenced at once, so each kind in the harmonic catalogue must have a side
    // that FindHToolSide finds. Kinds of one side share its prompt, icon and drop-down.
    const HToolSide& side = *FindHToolSide(k.kind);
    add(R(k.command, C, k.caption, side.kindPrompt).On(kPrice, L"Harmonics", Kind::Check, side.menu)
            .Plays(ChartAct::HarmonicTool, k.kind, false, HandlerName(L"HTool", k.armer)).Needs(kNeedBars).Icon(side.icon));
  }
  return t;
}

// Passes the function itself, not a table built here, so the registry gets its rows by calling
// ChartTabRows.
void AddChartTabRows() { cmdreg::AddRows(&ChartTabRows); }

}  // namespace charts
