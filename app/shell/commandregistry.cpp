#include "app/shell/commandregistry.h"

#include <wx/defs.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "app/shell/commands.h"
#include "app/shell/outputlines.h"
#include "app/shell/viewrequests.h"
#include "app/shell/wsexplorer.h"
#include "charts/controls/panecatalog.h"
#include "charts/controls/panes/panekinds.h"

namespace cmdreg {

namespace {

using namespace shellcmd;

// One row as it is written: the fields a row leaves out keep their defaults.
class R {
 public:
  R(UINT id, Scope scope, const wchar_t* caption, const wchar_t* prompt) {
    m_row.id = m_row.last = id;
    m_row.scope = scope;
    m_row.caption = caption;
    m_row.prompt = prompt;
  }
  R& On(const wchar_t* page, const wchar_t* group, Kind kind = Kind::Button, UINT menu = 0,
        const wchar_t* text = nullptr, std::uint16_t order = 0, const wchar_t* prompt = nullptr) {
    m_row.ribbon.push_back({page, group, kind, menu, text, order, prompt});
    return *this;
  }
  R& Icon(const char* name) {
    m_row.icon = name;
    return *this;
  }
  R& Needs(unsigned needs) {
    m_row.needs = needs;
    return *this;
  }
  R& Does(Act act, std::uint32_t arg = 0, bool visibleOnly = false, const wchar_t* module = nullptr) {
    m_row.act = act;
    m_row.arg = arg;
    m_row.visibleOnly = visibleOnly;
    m_row.module = module;
    return *this;
  }
  R& Through(UINT last) {
    m_row.last = last;
    return *this;
  }
  R& Popup(const wchar_t* text) {
    m_row.tabPopup = text;
    return *this;
  }
  R& KeyIs(int code, int modifiers = 0) {
    m_row.key = {code, modifiers};
    return *this;
  }
  Row Take() { return std::move(m_row); }

 private:
  Row m_row;
};

constexpr const wchar_t* kPrice = L"Price Chart";
constexpr const wchar_t* kPFig = L"Point && Figure";
constexpr const wchar_t* kScan = L"Scan";
// the point-and-figure page's Chart group comes last
constexpr std::uint16_t kPFigChartOrder = 100;

constexpr UINT kAddShades = pfigure::kAddShades;
constexpr UINT kAddUnnamedFirst = 32974;
// Yearly .. daily, as the period-unit rows are laid out on every page.
constexpr const char* kPeriodIcons[] = {"period-yearly", "period-quarterly", "period-monthly", "period-weekly",
                                        "period-daily"};

void FrameRows(std::vector<Row>& t) {
  auto add = [&](R r) { t.push_back(r.Take()); };
  const Scope F = Scope::Frame;
  add(R(ID_FILE_NEW_WORKSPACE, F, L"New Workspace", L"Create a new workspace\nNew Workspace")
          .On(L"File", L"Workspace").Icon("document-new"));
  add(R(ID_FILE_OPEN_WORKSPACE, F, L"Open Workspace...", L"Open an existing workspace\nOpen Workspace")
          .On(L"File", L"Workspace").Icon("document-open"));
  add(R(ID_FILE_CLOSE_WORKSPACE, F, L"Close Workspace", L"Close the workspace\nClose Workspace")
          .On(L"File", L"Workspace").Icon("window-close"));
  add(R(ID_FILE_SAVE_WORKSPACE, F, L"Save Workspace", L"Save the workspace\nSave Workspace")
          .On(L"File", L"Workspace").Icon("document-save"));
  add(R(ID_FILE_SAVE_WORKSPACE_AS, F, L"Save Workspace As...", L"Save the workspace with a new name\nSave Workspace As")
          .On(L"File", L"Workspace").Icon("document-save-as"));
  add(R(ID_FILE_SAVE_ALL, F, L"Save All", L"Save the workspace and every open document\nSave All")
          .On(L"File", L"Workspace").Icon("save-all"));
  add(R(ID_FILE_RECENT_MENU, F, L"Recent Workspaces", L"Open a workspace opened lately\nRecent Workspaces")
          .On(L"File", L"Workspace", Kind::Menu).Icon("workspace-recent"));
  add(R(ID_FILE_MRU_FIRST, F, L"Recent Workspace", L"Open this workspace again\nRecent Workspace").Through(ID_FILE_MRU_LAST));
  add(R(ID_FILE_SAVE, Scope::Document, L"&Save", L"Save the active document\nSave")
          .On(L"File", L"Document").Icon("document-save"));
  add(R(ID_FILE_SAVE_AS, Scope::Document, L"Save &As...", L"Save the active document with a new name\nSave As")
          .On(L"File", L"Document").Icon("document-save-as"));
  add(R(ID_FILE_CLOSE, Scope::Document, L"&Close", L"Close the active document\nClose")
          .On(L"File", L"Document").Icon("window-close"));
  // attachments are listed in the workspace: without one there is nowhere to list them
  const struct {
    UINT newId, openId;
    const wchar_t *group, *what, *newPrompt, *openPrompt, *newText, *openText;
    const char *newIcon, *openIcon;
  } attachments[] = {
      {ID_FILE_NEW_QVSTORE, ID_FILE_OPEN_QVSTORE, L"Data Store", L"Data Store",
       L"Create a data store and attach it to the workspace\nNew Data Store",
       L"Attach an existing data store to the workspace\nOpen Data Store", L"New Data Store...", L"Open Data Store...",
       "store-new", "store-open"},
      {ID_FILE_NEW_PORTFOLIO, ID_FILE_OPEN_PORTFOLIO, L"Portfolio", L"Portfolio",
       L"Create a portfolio and attach it to the workspace\nNew Portfolio",
       L"Attach an existing portfolio to the workspace\nOpen Portfolio", L"New Portfolio...", L"Open Portfolio...",
       "portfolio-new", "portfolio-open"},
      {ID_FILE_NEW_WSMODEL, ID_FILE_OPEN_WSMODEL, L"Modelling", L"Model",
       L"Create a trading model and attach it to the workspace\nNew Model",
       L"Attach an existing trading model to the workspace\nOpen Model", L"New Model...", L"Open Model...",
       "model-new", "model-open"},
      {ID_FILE_NEW_WSADVISOR, ID_FILE_OPEN_WSADVISOR, L"Scripts", L"Scripts Map",
       L"Create a scripts map and attach it to the workspace\nNew Scripts Map",
       L"Attach an existing scripts map to the workspace\nOpen Scripts Map", L"New Scripts Map...",
       L"Open Scripts Map...", "scripts-new", "scripts-open"},
  };
  for (const auto& a : attachments) {
    add(R(a.newId, F, a.newText, a.newPrompt).On(L"File", a.group).Icon(a.newIcon).Needs(kNeedWorkspace));
    add(R(a.openId, F, a.openText, a.openPrompt).On(L"File", a.group).Icon(a.openIcon).Needs(kNeedWorkspace));
  }
  add(R(ID_FILE_PRINT_SETUP, F, L"Print Setup...", L"Change the printer and printing options\nPrint Setup")
          .On(L"File", L"Program").Icon("document-print"));
  add(R(ID_APP_ABOUT_CMD, F, L"About Vantelo...", L"Display program information, version number and copyright\nAbout")
          .On(L"File", L"Program").On(L"Help", L"Help", Kind::Button, 0, L"About...", 3).Icon("help-about"));
  add(R(ID_APP_EXIT_CMD, F, L"E&xit", L"Quit the application; prompts to save the workspace\nExit")
          .On(L"File", L"Program").Icon("application-exit"));
  add(R(ID_EDIT_COPYIMAGE_APP, F, L"Copy Image", L"Copy an image of the application window to the clipboard\nCopy Image")
          .On(L"Home", L"Clipboard").Icon("copy-image"));
  add(R(ID_TRADING_SPAWN_URL, F, L"Trading", L"Open the workspace's trading page\nTrading")
          .On(L"Home", L"Web").Icon("trading").Needs(kNeedWorkspace));
  add(R(ID_NEWSFEED1_SPAWN_URL, F, L"News 1", L"Open the workspace's first news feed\nNews Feed 1")
          .On(L"Home", L"Web").Icon("news-1"));
  add(R(ID_NEWSFEED1_SPAWN_URL + 1, F, L"News 2", L"Open the workspace's second news feed\nNews Feed 2")
          .On(L"Home", L"Web").Icon("news-2"));
  add(R(ID_NEWSFEED3_SPAWN_URL, F, L"News 3", L"Open the workspace's third news feed\nNews Feed 3")
          .On(L"Home", L"Web").Icon("news-3"));
  add(R(ID_VIEW_EXTERNAL_URL_SPAWN, F, L"External Browser",
        L"Open web pages in the system browser instead of a tab\nExternal Browser")
          .On(L"Home", L"Web", Kind::Check).Icon("web-browser"));
  add(R(ID_TOOLS_APP_RESIZE, F, L"Resize Window...", L"Resize the application window to a preset\nResize Window")
          .On(L"Home", L"Tools").Icon("window-resize").Needs(kNeedWorkspace));
  add(R(ID_CLOSE_ALL_DOCS, F, L"Close All", L"Close every tab\nClose All")
          .On(L"Home", L"Tabs").Icon("tabs-close-all").Popup(L"Close &All").Needs(kNeedTab));
  add(R(ID_CLOSE_ALL_BUT_ACTIVE, F, L"Close Others", L"Close every tab but the active one\nClose Others")
          .On(L"Home", L"Tabs").Icon("tabs-close-others").Popup(L"Close &Others").Needs(kNeedTab));
  add(R(ID_CLOSE_ALL_LIKE_ACTIVE, F, L"Close Similar", L"Close every tab of the active tab's kind\nClose Similar")
          .On(L"Home", L"Tabs").Icon("tabs-close-similar").Popup(L"Close &Similar").Needs(kNeedTab));
  add(R(ID_WINDOW_NEW, F, L"New Window", L"Open another tab on the page in front\nNew Window")
          .On(L"Home", L"Tabs").Icon("window-new").Needs(kNeedTab));
  add(R(ID_WINDOW_MANAGER, F, L"Windows...", L"List the open tabs and bring one to the front\nWindows")
          .On(L"Home", L"Tabs").Icon("windows").Needs(kNeedTab));
  add(R(ID_VIEW_WORKSPACE_BAR, F, L"Workspace", L"Show or hide the workspace and attachment panes\nToggle Workspace")
          .On(L"View", L"Panes", Kind::Check).Icon("pane-workspace"));
  add(R(ID_VIEW_OUTPUTWND, F, L"Output", L"Show or hide the output pane\nToggle Output")
          .On(L"View", L"Panes", Kind::Check).Icon("pane-output"));
  add(R(ID_VIEW_PROPERTIES_BAR, F, L"Properties", L"Show or hide the properties pane\nToggle Properties")
          .On(L"View", L"Panes", Kind::Check).Icon("document-properties"));
  add(R(ID_CONSOLE_WINDOW_CMD, F, L"Console",
        L"Show or hide the console window used by python automation scripts\nToggle Console Window")
          .On(L"View", L"Panes", Kind::Check).Icon("utilities-terminal"));
}

void ScanRows(std::vector<Row>& t) {
  auto add = [&](R r) { t.push_back(r.Take()); };
  const Scope S = Scope::ScanTab;
  const wchar_t* units[] = {L"Yearly", L"Quarterly", L"Monthly", L"Weekly", L"Daily"};
  const wchar_t* prompts[] = {L"Scan yearly bars\nYearly", L"Scan quarterly bars\nQuarterly",
                              L"Scan monthly bars\nMonthly", L"Scan weekly bars\nWeekly", L"Scan daily bars\nDaily"};
  for (UINT i = 0; i < 5; ++i)
    add(R(40462 + i, S, units[i], prompts[i]).On(kScan, L"Period Units", Kind::Check).Icon(kPeriodIcons[i]));
  add(R(32918, S, L"Lookback Periods", L"Periods the scan looks back (1 to 99)\nLookback Periods")
          .On(kScan, L"Lookback", Kind::Edit).Icon("lookback"));
  add(R(ID_EDT_SCAN_REFDATE, S, L"Ref Date", L"The scan's reference date\nRef Date").On(kScan, L"Scan").Icon("ref-date"));
  add(R(40482, S, L"Use Today as Ref Date", L"Scan up to today\nUse Today as Ref Date").On(kScan, L"Scan", Kind::Check).Icon("ref-today"));
  add(R(33236, S, L"Step", L"Scan the next data set\nStep").On(kScan, L"Run", Kind::Check).Icon("scan-step"));
  add(R(40422, S, L"Run Auto", L"Scan the data sets one after another\nRun Auto").On(kScan, L"Run", Kind::Check).Icon("scan-run"));
  add(R(40415, S, L"Pause", L"Pause the automatic scan\nPause").On(kScan, L"Run", Kind::Check).Icon("scan-pause"));
  add(R(40414, S, L"Rewind", L"Start the scan again\nRewind").On(kScan, L"Run").Icon("scan-rewind"));
  add(R(40473, S, L"Refresh", L"Read the scanner again and rewind\nRefresh").On(kScan, L"Scanner").Icon("view-refresh"));
  add(R(40416, S, L"View Scan Chart", L"Open the selected result as a chart\nView Scan Chart").On(kScan, L"Scanner").Icon("scan-chart"));
  add(R(33239, S, L"Configure Scanner...", L"Change the scanner's settings\nConfigure Scanner").On(kScan, L"Scanner").Icon("configure"));
  add(R(40425, S, L"Properties", L"Show the scanner's properties\nProperties").On(kScan, L"Scanner").Icon("document-properties"));
  add(R(chart::kPythonCallbacks, S, L"Callbacks", L"Trace the script callbacks\nCallbacks")
          .On(kScan, L"Python Help", Kind::Check).Icon("python-callbacks"));
  add(R(chart::kClearConsole, S, L"Clear Console", L"Clear the script console\nClear Console").On(kScan, L"Python Help").Icon("console-clear"));
  add(R(chart::kCopyImage, S, L"Copy Image", L"Copy Image to Clipboard\nCopy Image").On(kScan, L"Clipboard").Icon("copy-image"));
}

// The price chart's page in its order, the point-and-figure page's places numbered in theirs.
void ChartRows(std::vector<Row>& t) {
  auto add = [&](R r) { t.push_back(r.Take()); };
  const Scope P = Scope::PriceTab, C = Scope::ChartTab, G = Scope::PFigureTab;
  std::uint16_t pf = 0;  // the point-and-figure page's order
  const wchar_t* units[] = {L"Yearly", L"Quarterly", L"Monthly", L"Weekly", L"Daily"};
  const wchar_t* prompts[] = {L"Show yearly bars\nYearly", L"Show quarterly bars\nQuarterly",
                              L"Show monthly bars\nMonthly", L"Show weekly bars\nWeekly", L"Show daily bars\nDaily"};
  for (UINT i = 0; i < 5; ++i)
    add(R(price::kPeriodFirst + i, P, units[i], prompts[i]).On(kPrice, L"Period Units", Kind::Check).Does(Act::DataPeriod).Icon(kPeriodIcons[i]));
  add(R(price::kZoomAuto, P, L"Auto", L"Size the bars to the window\nAuto Zoom").On(kPrice, L"Zoom", Kind::Check)
          .Does(Act::ZoomAuto).Icon("zoom-auto"));
  // the button's own id never runs: it only opens the intervals
  add(R(price::kZoomInterval, P, L"Interval", L"Show a fixed span of time\nZoom Interval").On(kPrice, L"Zoom", Kind::Menu)
          .Does(Act::Zoom).Icon("zoom-interval"));
  const struct {
    const wchar_t *text, *prompt;
  } zooms[] = {{L"3 Months", L"Show the last three months\n3 Months"}, {L"6 Months", L"Show the last six months\n6 Months"},
               {L"1 Year", L"Show the last year\n1 Year"},          {L"2 Years", L"Show the last two years\n2 Years"},
               {L"5 Years", L"Show the last five years\n5 Years"},  {L"10 Years", L"Show the last ten years\n10 Years"},
               {L"Whole Period", L"Show every bar of the data set\nWhole Period"}};
  for (UINT i = 0; i < 7; ++i)
    add(R(price::kZoomFirst + i, P, zooms[i].text, zooms[i].prompt)
            .On(kPrice, L"Zoom", Kind::Check, price::kZoomInterval).Does(Act::Zoom).Icon("zoom-interval"));
  add(R(price::kBarSize, P, L"Bar Size", L"Width of a bar in pixels\nBar Size").On(kPrice, L"Bars", Kind::Edit)
          .Does(Act::BarSize).Icon("bar-size"));
  add(R(price::kBarGap, P, L"Bar Gap", L"Gap between bars in pixels\nBar Gap").On(kPrice, L"Bars", Kind::Edit)
          .Does(Act::BarGap).Icon("bar-gap"));
  add(R(price::kAddChart, P, L"Add Chart", L"Add an indicator pane below the price chart\nAdd Chart")
          .On(kPrice, L"Chart Stack", Kind::Menu).Does(Act::AddChartButton).Icon("chart-add"));
  add(R(price::kEnableItem, P, L"Panes", L"Show or hide a pane of the chart stack\nPanes")
          .On(kPrice, L"Chart Stack", Kind::Menu).Does(Act::EnableItemButton).Icon("panes"));
  add(R(price::kStackNoScroll, P, L"No Scroll", L"The panes share the window's height\nNo Scroll")
          .On(kPrice, L"Chart Stack", Kind::Check).Does(Act::StackType).Icon("stack-noscroll"));
  add(R(price::kStackFixed, P, L"Fixed", L"The stack keeps its fixed height and scrolls\nFixed")
          .On(kPrice, L"Chart Stack", Kind::Check).Does(Act::StackType).Icon("stack-fixed"));
  add(R(price::kStackDynamic, P, L"Dynamic", L"Each pane keeps its own height and the stack scrolls\nDynamic")
          .On(kPrice, L"Chart Stack", Kind::Check).Does(Act::StackType).Icon("stack-dynamic"));
  add(R(price::kProperties, P, L"Properties...", L"Show the chart stack's properties\nProperties").On(kPrice, L"Chart")
          .Does(Act::Properties).Icon("document-properties"));
  add(R(chart::kChartConfig, C, L"Configure OHLCvs Chart...", L"Change the chart's settings\nConfigure Chart")
          .On(kPrice, L"Chart").Does(Act::StackView).Needs(kNeedChartTab).Icon("chart-configure"));
  add(R(chart::kAxisConfig, C, L"Configure OHLCvs Axis...", L"Change the chart's extra price axes\nConfigure Axis")
          .On(kPrice, L"Chart").Does(Act::StackView).Needs(kNeedChartTab).Icon("axis-configure"));
  add(R(chart::kCopyImage, C, L"Copy Image", L"Copy Image to Clipboard\nCopy Image").On(kPrice, L"Chart")
          .On(kPFig, L"Chart", Kind::Button, 0, nullptr, kPFigChartOrder + 2).Does(Act::StackView).Icon("copy-image"));
  add(R(chart::kRefresh, C, L"&Refresh", L"Read the chart's data set again (F5)\nRefresh").On(kPrice, L"Chart")
          .Does(Act::StackView).KeyIs(WXK_F5).Popup(L"&Refresh").Icon("view-refresh"));
  // the point-and-figure page begins with its own parameters
  add(R(pfigure::kReversals, G, L"Reversals", L"Boxes to a reversal (0 to 100)\nReversals")
          .On(kPFig, L"Common Parameters", Kind::Edit, 0, nullptr, ++pf).Icon("reversals"));
  for (UINT i = 0; i < 5; ++i) {
    static const wchar_t* const columns[] = {L"Yearly columns\nYearly", L"Quarterly columns\nQuarterly",
                                             L"Monthly columns\nMonthly", L"Weekly columns\nWeekly",
                                             L"Daily columns\nDaily"};
    add(R(pfigure::kPeriodFirst + i, G, units[i], columns[i]).On(kPFig, L"Period Units", Kind::Check, 0, nullptr, ++pf).Icon(kPeriodIcons[i]));
  }
  add(R(pfigure::kModeTraditional, G, L"Traditional", L"Box size from the price range\nTraditional")
          .On(kPFig, L"Traditional", Kind::Check, 0, nullptr, ++pf).Icon("box-traditional"));
  add(R(pfigure::kModePercent, G, L"Percent", L"Box size as a percentage\nPercent")
          .On(kPFig, L"Percent", Kind::Check, 0, nullptr, ++pf).Icon("box-percent"));
  add(R(pfigure::kPercentSize, G, L"Percent Size", L"Box size in percent (1.0 to 10.0)\nPercent Size")
          .On(kPFig, L"Percent", Kind::Edit, 0, nullptr, ++pf).Icon("percent-size"));
  add(R(pfigure::kModeManual, G, L"Manual", L"Box size as typed\nManual").On(kPFig, L"Manual", Kind::Check, 0, nullptr, ++pf).Icon("box-manual"));
  add(R(pfigure::kManualSize, G, L"Box Size", L"Box size in price units\nBox Size")
          .On(kPFig, L"Manual", Kind::Edit, 0, nullptr, ++pf).Icon("box-size"));
  add(R(chart::kInspect, C, L"Inspection Cursor", L"Inspect the values under the cursor\nInspect")
          .On(kPrice, L"Inspect", Kind::Check, 0, L"Inspect").On(kPFig, L"Inspect", Kind::Check, 0, L"Inspect", ++pf)
          .Does(Act::Mode).Needs(kNeedBars).Icon("inspect"));
  add(R(chart::kReplay, C, L"Replay Cursor", L"Replay the chart bar by bar\nReplay")
          .On(kPrice, L"Inspect", Kind::Check, 0, L"Replay").On(kPFig, L"Inspect", Kind::Check, 0, L"Replay", ++pf)
          .Does(Act::Mode).Needs(kNeedBars).Icon("replay"));
  add(R(chart::kAdvisorLimits, C, L"Python Advisor Limits", L"Show the advisor's limits\nAdvisor Limits")
          .On(kPrice, L"Inspect", Kind::Check, 0, L"Advisor Limits").Does(Act::Mode).Needs(kNeedBars)
          .Icon("advisor-limits"));
  // the drawing tools: their kinds and whether only the panes shown take them
  auto tool = [&](UINT id, const wchar_t* caption, const wchar_t* prompt, std::uint32_t kind, bool visibleOnly,
                  const wchar_t* module) {
    return R(id, C, caption, prompt).Does(Act::DrawingTool, kind, visibleOnly, module).Needs(kNeedBars);
  };
  add(tool(chart::kTrendLine, L"Trend Line", L"Draw a trend line\nTrend Line", 1, false, L"CStackView::OnBtnDToolTrend")
          .On(kPrice, L"Drawing").On(kPFig, L"Drawing", Kind::Button, 0, nullptr, ++pf).Icon("trend-line"));
  add(tool(chart::kEllipse, L"Ellipse Shape", L"Draw an ellipse\nEllipse", 256, true, L"CStackView::OnBtnDToolEllipse")
          .On(kPrice, L"Drawing", Kind::Button, 0, L"Ellipse").On(kPFig, L"Drawing", Kind::Button, 0, L"Ellipse", ++pf).Icon("ellipse"));
  add(tool(chart::kBlock, L"Block Shape", L"Draw a block\nBlock", 512, true, L"CStackView::OnBtnDToolBlock")
          .On(kPrice, L"Drawing", Kind::Button, 0, L"Block").On(kPFig, L"Drawing", Kind::Button, 0, L"Block", ++pf).Icon("block"));
  add(tool(chart::kCircle, L"Circle Shape", L"Draw a circle\nCircle", 128, true, L"CStackView::OnBtnDToolCircle")
          .On(kPrice, L"Drawing", Kind::Button, 0, L"Circle").On(kPFig, L"Drawing", Kind::Button, 0, L"Circle", ++pf).Icon("circle"));
  add(R(chart::kTrendLines, C, L"Lines", L"Draw lines of several kinds\nLines").On(kPrice, L"Drawing", Kind::Menu)
          .Does(Act::MenuButton).Icon("lines"));
  add(tool(chart::kWedgeLines, L"Wedge Lines", L"Draw wedge lines\nWedge Lines", 2, false, L"CStackView::OnBtnDToolWedge")
          .On(kPrice, L"Drawing", Kind::Check, chart::kTrendLines).Icon("wedge"));
  add(tool(chart::kFlagLines, L"Flag Lines", L"Draw flag lines\nFlag Lines", 4096, false, L"CStackView::OnBtnDToolFlag")
          .On(kPrice, L"Drawing", Kind::Check, chart::kTrendLines).Icon("flag"));
  add(tool(chart::kChannelLines, L"Channel Lines", L"Draw channel lines\nChannel Lines", 16384, false,
           L"CStackView::OnBtnDToolChannel")
          .On(kPrice, L"Drawing", Kind::Check, chart::kTrendLines).Icon("channel"));
  add(R(chart::kFibonacci, C, L"Fibonacci", L"Draw a Fibonacci tool\nFibonacci").On(kPrice, L"Drawing", Kind::Menu)
          .Does(Act::MenuButton).Icon("fibonacci"));
  add(tool(chart::kVFibonacci, L"Vertical Fibonacci Retracement",
           L"Draw a Fibonacci retracement\nVertical Fibonacci Retracement", 4, false, L"CStackView::OnBtnDToolVFibonacci")
          .On(kPrice, L"Drawing", Kind::Check, chart::kFibonacci).Icon("fib-retracement"));
  add(tool(chart::kHFibonacci, L"Horizontal Fibonacci Time-Line",
           L"Draw Fibonacci time lines\nHorizontal Fibonacci Time-Line", 8, true, L"CStackView::OnBtnDToolHFibonacci")
          .On(kPrice, L"Drawing", Kind::Check, chart::kFibonacci).Icon("fib-timeline"));
  add(tool(chart::kFibonacciFan, L"Fibonacci Fan", L"Draw a Fibonacci fan\nFibonacci Fan", 16, false,
           L"CStackView::OnBtnDToolFibonacciFan")
          .On(kPrice, L"Drawing", Kind::Check, chart::kFibonacci).Icon("fib-fan"));
  add(R(chart::kBars, C, L"Bar Tools", L"Place a bar over the chart\nBar Tools").On(kPrice, L"Drawing", Kind::Menu)
          .Does(Act::MenuButton).Icon("bar-tools"));
  add(tool(chart::kSRBar, L"Support-Resistance Bar", L"Place a support or resistance bar\nSupport-Resistance Bar", 32,
           true, L"CStackView::OnBtnDToolSRBar")
          .On(kPrice, L"Drawing", Kind::Check, chart::kBars).Icon("sr-bar"));
  add(tool(chart::kPeriodBar, L"Period-Bar", L"Place a period bar\nPeriod-Bar", 64, true, L"CStackView::OnBtnDToolPBar")
          .On(kPrice, L"Drawing", Kind::Check, chart::kBars).Icon("period-bar"));
  add(R(chart::kWords, C, L"Words", L"Place a tag or a note\nWords").On(kPrice, L"Drawing", Kind::Menu)
          .Does(Act::MenuButton).Icon("words"));
  // the point-and-figure page offers the tag and notes tools the price chart arms from its Words menu
  add(tool(chart::kTag, L"Tag Drawing Tool", L"Place a tag\nTag Drawing Tool", 1024, true, L"CStackView::OnBtnDToolTag")
          .On(kPrice, L"Drawing", Kind::Check, chart::kWords)
          .On(kPFig, L"Drawing", Kind::Button, 0, L"Tag", ++pf, L"Place a tag\nTag").Icon("tag"));
  add(tool(chart::kNotes, L"Notes Drawing Tool", L"Place a note\nNotes Drawing Tool", 2048, true,
           L"CStackView::OnBtnDToolNotes")
          .On(kPrice, L"Drawing", Kind::Check, chart::kWords)
          .On(kPFig, L"Drawing", Kind::Button, 0, L"Notes", ++pf, L"Place a note\nNotes").Icon("notes"));
  add(R(chart::kShapes, C, L"Shapes", L"Draw a shape\nShapes").Does(Act::MenuButton));
  add(R(chart::kEraseDTools, C, L"Erase All", L"Remove every drawing tool\nErase All").On(kPrice, L"Drawing")
          .Does(Act::StackView).Needs(kNeedDrawing).Icon("erase-drawings"));
  add(R(chart::kBullish, C, L"Bullish", L"Place a bullish harmonic pattern\nBullish").On(kPrice, L"Harmonics", Kind::Menu)
          .Does(Act::MenuButton).Icon("harmonic-bullish"));
  add(R(chart::kBearish, C, L"Bearish", L"Place a bearish harmonic pattern\nBearish").On(kPrice, L"Harmonics", Kind::Menu)
          .Does(Act::MenuButton).Icon("harmonic-bearish"));
  add(R(chart::kCurveFits, C, L"Curve Fits", L"Fit a regression curve to the prices\nCurve Fits")
          .On(kPrice, L"Curve Fits", Kind::Menu).Does(Act::MenuButton).Icon("curve-fits"));
  const struct {
    UINT id;
    const wchar_t *caption, *prompt, *module;
    std::uint32_t kind;
    const char* icon;
  } fits[] = {
      {chart::kLinearFit, L"Linear Regression Curve", L"Fit a straight line\nLinear Regression Curve",
       L"CStackView::OnBtnDCurveLinear", 2, "fit-linear"},
      {chart::kPolynomialFit, L"Polynomial Regression Curve", L"Fit a polynomial\nPolynomial Regression Curve",
       L"CStackView::OnBtnDCurvePolynomial", 4, "fit-polynomial"},
      {chart::kExponentialFit, L"Exponential Regression Curve", L"Fit an exponential curve\nExponential Regression Curve",
       L"CStackView::OnBtnDCurveExponential", 8, "fit-exponential"},
      {chart::kLpplBubbleFit, L"LPPL Spec-Bubble Reg", L"Fit a speculative bubble\nLPPL Spec-Bubble Reg",
       L"CStackView::OnBtnDCurveLPPLBubble", 16, "fit-lppl-bubble"},
      {chart::kLpplAntiBubbleFit, L"LPPL Anti-Bubble Reg", L"Fit an anti-bubble\nLPPL Anti-Bubble Reg",
       L"CStackView::OnBtnDCurveLPPLAntiBubble", 32, "fit-lppl-antibubble"},
  };
  for (const auto& f : fits)
    add(R(f.id, C, f.caption, f.prompt).On(kPrice, L"Curve Fits", Kind::Check, chart::kCurveFits)
            .Does(Act::CurveFit, f.kind, false, f.module).Needs(kNeedBars).Icon(f.icon));
  // the point-and-figure page's own three pane kinds come before its web references
  const std::uint16_t pfStack = pf;
  pf += 3;
  const struct {
    UINT id;
    const wchar_t *caption, *prompt;
    std::uint16_t pfOrder;  // the point-and-figure page's order among the references
    const char* icon;
  } webRefs[] = {{chart::kWebHome, L"Home Page", L"The stock's home page\nHome Page", 1, "web-home"},
                 {chart::kWebRef1, L"Web Page #1", L"Web page #1\nWeb Page #1", 2, "web-page-1"},
                 {chart::kWebRef2, L"Web Page #2", L"Web page #2\nWeb Page #2", 5, "web-page-2"},
                 {chart::kWebRef3, L"Web Page #3", L"Web page #3\nWeb Page #3", 3, "web-page-3"},
                 {chart::kWebRef4, L"Web Page #4", L"Web page #4\nWeb Page #4", 6, "web-page-4"},
                 {chart::kWebWiki, L"Wiki Page", L"The stock's wiki page\nWiki Page", 4, "web-wiki"}};
  for (const auto& w : webRefs)
    add(R(w.id, C, w.caption, w.prompt).On(kPrice, L"External Reference URL's")
            .On(kPFig, L"External Reference URL's", Kind::Button, 0, nullptr, static_cast<std::uint16_t>(pf + w.pfOrder))
            .Does(Act::StackView).Icon(w.icon));
  pf += 6;
  add(R(chart::kAdvisorRun, C, L"Run LOCAL", L"Run the chart's own advisor script\nRun LOCAL")
          .On(kPrice, L"Expert Advisors").On(kPFig, L"Expert Advisors", Kind::Button, 0, nullptr, ++pf).Does(Act::StackView)
          .Icon("advisor-run-local"));
  add(R(chart::kAdvisorStop, C, L"Cancel", L"Stop the advisor script\nCancel")
          .On(kPrice, L"Expert Advisors").On(kPFig, L"Expert Advisors", Kind::Button, 0, nullptr, ++pf).Does(Act::StackView)
          .Icon("advisor-stop"));
  add(R(chart::kAdvisorRunGlobal, C, L"Run GLOBAL", L"Run the global advisor script\nRun GLOBAL")
          .On(kPrice, L"Expert Advisors").On(kPFig, L"Expert Advisors", Kind::Button, 0, nullptr, ++pf).Does(Act::StackView)
          .Icon("advisor-run-global"));
  add(R(chart::kPythonCallbacks, C, L"Python Callbacks", L"Trace the script callbacks\nCallbacks")
          .On(kPrice, L"Python Help", Kind::Check, 0, L"Callbacks")
          .On(kPFig, L"Python Help", Kind::Check, 0, L"Callbacks", ++pf).Does(Act::Mode).Icon("python-callbacks"));
  add(R(chart::kClearConsole, C, L"Clear Console", L"Clear the script console\nClear Console")
          .On(kPrice, L"Python Help").On(kPFig, L"Python Help", Kind::Button, 0, nullptr, ++pf).Does(Act::Mode)
          .Icon("console-clear"));
  add(R(chart::kPyInspect, C, L"Python Inspection Cursor", L"Inspect the chart from a script\nInspector")
          .On(kPrice, L"Python Help", Kind::Button, 0, L"Inspector")
          .On(kPFig, L"Python Help", Kind::Button, 0, L"Inspector", ++pf).Does(Act::Mode).Icon("python-inspect"));

  // the stack view's modes no page offers yet
  add(R(chart::kAdjustLimits, C, L"Adjust Limits", L"Adjust a curve fit's limits\nAdjust Limits").Does(Act::Mode));
  add(R(chart::kDToolEdit, C, L"Edit Mode", L"Edit the drawing tools\nDrawing Tools Edit Mode").Does(Act::Mode));
  add(R(chart::kHToolEdit, C, L"Harmonics Edit Mode", L"Edit the harmonic tools\nHarmonic Tools Edit Mode")
          .Does(Act::Mode));
  add(R(chart::kChartConfig2, C, L"Configure PFigure Chart...", L"Change the chart's settings\nConfigure Chart")
          .On(kPFig, L"Chart", Kind::Button, 0, nullptr, kPFigChartOrder + 1).Does(Act::StackView).Needs(kNeedChartTab)
          .Icon("chart-configure"));
  add(R(chart::kAiManage, C, L"Manage AI Addresses...", L"Edit the AI query addresses\nManage AI Addresses")
          .On(kPrice, L"AI", Kind::Button, 0, nullptr, 0, L"Edit the chart's AI query addresses\nManage AI Addresses")
          .Does(Act::StackView).Icon("ai-manage"));
  // the AI addresses of the price chart: the drop-downs list the addresses as they open; choosing
  // one opens it and makes it the one the command opens next
  add(R(chart::kAiSpawnLocal, P, L"AI Local", L"Open the chosen local AI address\nAI Local").On(kPrice, L"AI", Kind::Menu)
          .Icon("ai-local"));
  add(R(chart::kAiSpawnGlobal, P, L"AI Global", L"Open the chosen global AI address\nAI Global").On(kPrice, L"AI", Kind::Menu)
          .Icon("ai-global"));
  add(R(chart::kAiLocalFirst, P, L"Local AI address", L"Choose a local AI address\nAI Address").Through(chart::kAiLocalLast));
  add(R(chart::kAiGlobalFirst, P, L"Global AI address", L"Choose a global AI address\nAI Address")
          .Through(chart::kAiGlobalLast));

  // the point-and-figure page's pane kinds, then every kind the price chart's Add Chart lists
  // (the kinds and their order come from the panes' own table)
  const std::vector<const ChartPaneKind*> paneKinds = AddablePaneKinds();
  for (const ChartPaneKind* kind : paneKinds) {
    const UINT id = kind->addCommand;
    const wchar_t* name = kind->type;
    std::uint16_t order = 0;
    const wchar_t* prompt = L"Add a pane of this kind to the chart stack\nAdd Chart";
    if (id == pfigure::kAddMarkups) order = static_cast<std::uint16_t>(pfStack + 1), prompt = L"Add the markups pane\nMarkups";
    if (id == pfigure::kAddShorts) order = static_cast<std::uint16_t>(pfStack + 2), prompt = L"Add a short-positions pane\nShorts";
    if (id == pfigure::kAddVolume) order = static_cast<std::uint16_t>(pfStack + 3), prompt = L"Add a volume pane\nVolume";
    R row(id, G, name, prompt);
    if (order) row.On(kPFig, L"Chart Stack", Kind::Check, pfigure::kAddChart, nullptr, order);
    row.Icon(id == pfigure::kAddMarkups ? "pane-markups" : id == pfigure::kAddShorts ? "pane-shorts"
             : id == pfigure::kAddVolume ? "pane-volume" : "chart-add");
    add(row);
  }
  add(R(kAddShades, G, L"Shades", L"Add a shades pane\nShades"));
  add(R(kAddUnnamedFirst, G, L"Kinds to come", L"Add a pane of a kind to come\nAdd Chart").Through(pfigure::kAddLast));
  add(R(pfigure::kProperties, G, L"Properties...", L"Show the chart stack's properties\nProperties")
          .On(kPFig, L"Chart", Kind::Button, 0, nullptr, kPFigChartOrder).Icon("document-properties"));
  add(R(pfigure::kGridSize, G, L"Grid Size", L"Width of a column in pixels\nGrid Size"));
  add(R(pfigure::kAddChart, G, L"Add Chart", L"Add an indicator pane\nAdd Chart")
          .On(kPFig, L"Chart Stack", Kind::Menu, 0, nullptr, static_cast<std::uint16_t>(pfStack + 1)).Icon("chart-add"));
  // the stack's layouts as the price chart names them; a stored id of the others reads as Dynamic
  add(R(pfigure::kStackTypeFirst, G, L"Stack Type", L"How the stack scrolls\nStack Type"));
  add(R(price::kStackNoScroll, G, L"No Scroll", L"The panes share the window's height\nNo Scroll")
          .On(kPFig, L"Chart Stack", Kind::Check, 0, nullptr, static_cast<std::uint16_t>(pfStack + 3)).Icon("stack-noscroll"));
  add(R(price::kStackFixed, G, L"Fixed", L"The stack keeps its fixed height and scrolls\nFixed")
          .On(kPFig, L"Chart Stack", Kind::Check, 0, nullptr, static_cast<std::uint16_t>(pfStack + 3)).Icon("stack-fixed"));
  add(R(price::kStackDynamic, G, L"Dynamic", L"Each pane keeps its own height and the stack scrolls\nDynamic")
          .On(kPFig, L"Chart Stack", Kind::Check, 0, nullptr, static_cast<std::uint16_t>(pfStack + 3)).Icon("stack-dynamic"));
  add(R(price::kStackDynamic + 1, G, L"Stack Type", L"How the stack scrolls\nStack Type").Through(pfigure::kStackTypeLast));
  add(R(pfigure::kEnableItem, G, L"Panes", L"Show or hide a pane of the chart stack\nPanes")
          .On(kPFig, L"Chart Stack", Kind::Menu, 0, nullptr, static_cast<std::uint16_t>(pfStack + 2)).Icon("panes"));
  add(R(pfigure::kPaneListFirst, G, L"Pane", L"Show or hide this pane\nPane").Through(pfigure::kPaneListLast));

  for (const ChartPaneKind* kind : paneKinds)
    add(R(kind->addCommand, P, kind->type, L"Add a pane of this kind to the chart stack\nAdd Chart")
            .On(kPrice, L"Chart Stack", Kind::Check, price::kAddChart).Does(Act::ChartAdd).Icon("chart-add"));
  add(R(kAddShades, P, L"Shades", L"Add a shades pane\nShades").Does(Act::ChartAdd));
  add(R(kAddUnnamedFirst, P, L"Kinds to come", L"Add a pane of a kind to come\nAdd Chart").Through(price::kAddLast)
          .Does(Act::ChartAdd));
  add(R(price::kPaneListFirst, P, L"Pane", L"Show or hide this pane\nPane").Through(price::kPaneListLast)
          .Does(Act::PaneList));
  static const wchar_t* const patterns[] = {L"Gartley", L"Butterfly", L"Bat", L"Crab", L"Shark",
                                            L"Cypher",  L"AB=CD",     L"5-0", L"HaS"};
  static const wchar_t* const modules[] = {L"Gartley", L"Butterfly", L"Bat", L"Crab", L"Shark",
                                           L"Cypher",  L"ABCD",      L"50",  L"HaS"};
  // the handlers' names in reports live as long as the rows
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> n;
    for (UINT i = 0; i < 18; ++i) n.push_back(std::wstring(L"CStackView::OnBtnHTool") + (i < 9 ? L"Bull" : L"Bear") + modules[i % 9]);
    return n;
  }();
  for (UINT i = 0; i < 18; ++i) {
    const bool bull = i < 9;
    const std::wstring caption = std::wstring(bull ? L"Bullish " : L"Bearish ") + patterns[i % 9] + L" Tool";
    const std::uint32_t kind = bull ? i + 1 : i + 2;  // the bearish kinds are 11 to 19
    R row(chart::kHarmonicFirst + i, C, caption.c_str(), L"Place a harmonic pattern with the mouse\nHarmonic Tool");
    add(row.On(kPrice, L"Harmonics", Kind::Check, bull ? chart::kBullish : chart::kBearish)
            .Does(Act::HarmonicTool, kind, false, names[i].c_str()).Needs(kNeedBars)
            .Icon(bull ? "harmonic-bullish" : "harmonic-bearish"));
  }
}

void ListRows(std::vector<Row>& t) {
  auto add = [&](R r) { t.push_back(r.Take()); };
  for (auto [page, scope] : {std::pair{L"Portfolio", Scope::FolioTab}, std::pair{L"Modelling", Scope::ModelTab}}) {
    add(R(40365, scope, L"Buy", L"Show the buy transactions\nBuy").On(page, L"Filters", Kind::Check).Icon("buy"));
    add(R(40366, scope, L"Sell", L"Show the sell transactions\nSell").On(page, L"Filters", Kind::Check).Icon("sell"));
    add(R(40367, scope, L"Open", L"Open positions filter\nOpen").On(page, L"Filters", Kind::Check).Icon("position-open"));
    add(R(40368, scope, L"Closed", L"Closed positions filter\nClosed").On(page, L"Filters", Kind::Check).Icon("position-closed"));
  }
  add(R(40431, Scope::FolioTab, L"Refresh", L"Read the portfolio's transactions again\nRefresh").KeyIs(WXK_F5)
          .Popup(L"&Refresh"));
  add(R(40430, Scope::ModelTab, L"Refresh", L"Read the model's transactions again\nRefresh").KeyIs(WXK_F5)
          .Popup(L"&Refresh"));
  add(R(chart::kRefresh, Scope::DataSetList, L"Refresh", L"Read the data sets again\nRefresh").KeyIs(WXK_F5)
          .Popup(L"&Refresh"));
  // the data set a data-set list shows: its dialog and a price file read into it
  add(R(33301, Scope::DataSetList, L"Configure...", L"Change the data set's settings\nConfigure Data Set")
          .Popup(L"&Configure..."));
  add(R(32806, Scope::DataSetList, L"Import...", L"Read a price file into the data set\nImport").Popup(L"&Import..."));
  static const wchar_t* const looks[] = {
      L"Windows 2000",       L"Office XP",        L"Windows XP",        L"Office 2003",        L"Visual Studio 2005",
      L"Visual Studio 2008", L"Office 2007 Blue", L"Office 2007 Black", L"Office 2007 Silver", L"Office 2007 Aqua",
      L"Windows 7",          L"Office 2010 Blue", L"Office 2010 Black", L"Office 2010 Silver", L"Windows 10"};
  for (UINT id = ID_VIEW_APPLOOK_FIRST; id <= ID_VIEW_APPLOOK_LAST; ++id)
    add(R(id, Scope::Frame, looks[id - ID_VIEW_APPLOOK_FIRST], L"Change the application's look\nApplication Look")
            .On(L"View", L"Look", Kind::Radio).Icon("app-look"));
}

// A browser tab: its page to the system's browser, and the references of the chart it came from
// (their texts follow that chart's labels).
void BrowserRows(std::vector<Row>& t) {
  auto add = [&](R r) { t.push_back(r.Take()); };
  const Scope B = Scope::BrowserTab;
  add(R(33144, B, L"Externalise this URL in the default browser.", L"Open the page shown in the system's browser\nExternal")
          .Popup(L"Open in the &Default Browser"));
  add(R(33153, B, L"Externalise the orginal URL in the default browser",
        L"Open the page first asked for in the system's browser\nExternal Original")
          .Popup(L"Open the &Original in the Default Browser"));
  const struct {
    UINT id;
    const wchar_t *caption, *popup;
  } refs[] = {{chart::kWebHome, L"Home Page", L"&Home Page"},     {chart::kWebWiki, L"Wikipedia", L"&Wikipedia"},
              {chart::kWebRef1, L"Webref #1", L"Webref #&1"},     {chart::kWebRef2, L"Webref #2", L"Webref #&2"},
              {chart::kWebRef3, L"Webref #3", L"Webref #&3"},     {chart::kWebRef4, L"Webref #4", L"Webref #&4"}};
  for (const auto& r : refs)
    add(R(r.id, B, r.caption, L"Go to this reference of the chart the tab came from\nWeb Reference").Popup(r.popup));
}

struct Index {
  std::map<std::pair<Scope, UINT>, const Row*> single;
  std::vector<const Row*> ranges;
};

const Index& TheIndex() {
  static const Index index = [] {
    Index i;
    for (const Row& r : Rows()) {
      if (r.last != r.id) i.ranges.push_back(&r);
      else i.single.emplace(std::pair{r.scope, r.id}, &r);
    }
    return i;
  }();
  return index;
}

}  // namespace

const wchar_t* ScopeName(Scope s) {
  switch (s) {
    case Scope::Frame: return L"frame";
    case Scope::Document: return L"document";
    case Scope::ChartTab: return L"chart tab";
    case Scope::PriceTab: return L"price tab";
    case Scope::PFigureTab: return L"point-and-figure tab";
    case Scope::ScanTab: return L"scan tab";
    case Scope::FolioTab: return L"portfolio tab";
    case Scope::ModelTab: return L"model tab";
    case Scope::DataSetList: return L"data-set list";
    case Scope::BrowserTab: return L"browser tab";
    case Scope::ChartPane: return L"chart pane";
    case Scope::StoreExplorer: return L"data-store explorer";
    case Scope::WorkspaceExplorer: return L"workspace explorer";
    case Scope::ScriptsMap: return L"scripts-map explorer";
    case Scope::FolioExplorer: return L"portfolio explorer";
    case Scope::ModelExplorer: return L"model explorer";
    case Scope::OutputPane: return L"output pane";
    case Scope::AttachExplorer: return L"attachment explorer";
  }
  return L"?";
}

Scope ScopeOf(TabViewKind kind) {
  switch (kind) {
    case TabViewKind::Other: return Scope::Frame;
    case TabViewKind::ChartOHLCvs: return Scope::PriceTab;
    case TabViewKind::ChartPFigure: return Scope::PFigureTab;
    case TabViewKind::AdvisorScan: return Scope::ScanTab;
    case TabViewKind::FolioTrans:
    case TabViewKind::FolioDivns: return Scope::FolioTab;
    case TabViewKind::ModelTrans: return Scope::ModelTab;
    case TabViewKind::ZURezavList:
    case TabViewKind::IndexDSetList: return Scope::DataSetList;
    case TabViewKind::WebView2: return Scope::BrowserTab;
    default: return Scope::Document;
  }
}

bool Reaches(Scope row, Scope shown) {
  if (row == shown) return true;
  if (row == Scope::Document) return shown != Scope::Frame;
  if (row == Scope::ChartTab) return shown == Scope::PriceTab || shown == Scope::PFigureTab;
  return false;
}

bool HoldsPanes(Scope s) { return Reaches(s, Scope::PriceTab) || Reaches(s, Scope::PFigureTab); }

bool Meets(unsigned needs, const Flags& f) {
  if ((needs & kNeedWorkspace) && !f.workspace) return false;
  if ((needs & kNeedTab) && !f.anyTab) return false;
  const bool chart = Reaches(Scope::ChartTab, f.shown);
  if ((needs & kNeedChartTab) && !chart) return false;
  if ((needs & kNeedBars) && !(chart && f.bars)) return false;
  if ((needs & kNeedDrawing) && !(chart && f.drawing)) return false;
  return true;
}

std::wstring Row::Help() const {
  std::wstring help(prompt);
  if (auto nl = help.find(L'\n'); nl != std::wstring::npos) help.resize(nl);
  return help;
}

namespace {

// The rows, whose handlers the features give at start (Handle): nothing else changes them.
std::vector<Row>& TheRows() {
  static std::vector<Row> rows = [] {
    std::vector<Row> t;
    FrameRows(t);
    ScanRows(t);
    ChartRows(t);
    t.push_back(R(ID_HELP_WIZARD, Scope::Frame, L"Start-up Wizard...",
                  L"Run the start-up wizard that makes a first workspace\nStart-up Wizard")
                    .On(L"Help", L"Help", Kind::Button, 0, nullptr, 1).Icon("wizard").Take());
    t.push_back(R(ID_HELP_RELEASE_NOTES, Scope::Frame, L"Release Notes", L"Show the release notes\nRelease Notes")
                    .On(L"Help", L"Help", Kind::Button, 0, nullptr, 2).Icon("release-notes").Take());
    ListRows(t);
    BrowserRows(t);
    return t;
  }();
  return rows;
}

}  // namespace

const std::vector<Row>& Rows() { return TheRows(); }

// ---- the chart panes' rows ----

const std::vector<Row>& PaneRows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> t;
    // the items' pop-ups show on every pane: their commands are every pane's offered ones
    std::vector<std::pair<UINT, UINT>> items;
    for (const PaneCatalogKind& k : ChartPaneCatalog())
      if (k.item)
        for (const PaneCatalogEntry& e : k.offered) items.push_back({e.id, e.last});
    for (const PaneCatalogKind& k : ChartPaneCatalog()) {
      const std::size_t first = t.size();
      for (const PaneCatalogEntry& e : k.offered) {
        // one command in several pop-ups of the pane is one row with several places
        Row* same = nullptr;
        for (std::size_t i = first; i < t.size() && !same; ++i)
          if (t[i].id == e.id && t[i].last == e.last && t[i].caption == e.caption) same = &t[i];
        if (same) {
          same->panePopups.push_back(e.path);
          continue;
        }
        Row r;
        r.id = e.id;
        r.last = e.last;
        r.scope = Scope::ChartPane;
        r.caption = e.caption;
        r.pane = k.kind;
        r.panePopups = {e.path};
        r.act = !e.routed ? Act::PaneUnrouted : e.runs ? Act::PaneCommand : Act::PaneInert;
        t.push_back(std::move(r));
      }
      const std::size_t offered = t.size();
      for (std::size_t n = 0; n < k.routes.size(); ++n) {
        const PaneCatalogRoute& route = k.routes[n];
        // a route behind an earlier one of the same ids is never reached
        bool shadowed = false;
        for (std::size_t m = 0; m < n && !shadowed; ++m)
          shadowed = k.routes[m].first <= route.first && route.last <= k.routes[m].last;
        if (shadowed) continue;
        bool any = false;
        for (std::size_t i = first; i < offered && !any; ++i) any = t[i].id <= route.last && route.first <= t[i].last;
        for (const auto& [id, last] : items) any = any || (id <= route.last && route.first <= last);
        if (any) continue;
        Row r;
        r.id = route.first;
        r.last = route.last;
        r.scope = Scope::ChartPane;
        r.pane = k.kind;
        r.act = route.runs ? Act::PaneCommand : Act::PaneInert;
        t.push_back(std::move(r));
      }
    }
    return t;
  }();
  return rows;
}

// ---- the explorers' rows ----

namespace {

struct Explorers {
  std::vector<ExplorerTable> tables;
  std::vector<Row> rows;
};
std::vector<ExplorerEntry> OutputEntries() {
  std::vector<ExplorerEntry> out;
  for (const OutputMenuEntry& e : OutputMenu())
    out.push_back({L"Output", e.id, e.text ? e.text : L"", e.action != OutputAction::None ? Gate::Runs : Gate::None});
  return out;
}

void Read(Explorers& e) {
  e.rows.clear();
  for (const ExplorerTable& t : e.tables) {
    if (!t.entries) continue;
    for (const ExplorerEntry& entry : t.entries()) {
      if (!entry.id) continue;  // a separator
      Row r;
      r.id = r.last = entry.id;
      r.scope = t.scope;
      r.caption = entry.caption;
      r.panePopups = {entry.popup};
      r.module = t.module;
      r.act = entry.gate == Gate::Runs ? Act::ExplorerRuns : entry.gate == Gate::Opens ? Act::MenuButton : Act::ExplorerUnhandled;
      e.rows.push_back(std::move(r));
    }
  }
}

Explorers& TheExplorers() {
  static Explorers e = [] {
    Explorers x;
    x.tables.push_back({Scope::OutputPane, L"COutputList", &OutputEntries});
    x.tables.push_back({Scope::AttachExplorer, L"CWSExplorerView", &wsexp::CommandEntries});
    Read(x);
    return x;
  }();
  return e;
}

}  // namespace

bool IsExplorer(Scope scope) {
  switch (scope) {
    case Scope::StoreExplorer:
    case Scope::WorkspaceExplorer:
    case Scope::ScriptsMap:
    case Scope::FolioExplorer:
    case Scope::ModelExplorer:
    case Scope::OutputPane:
    case Scope::AttachExplorer: return true;
    default: return false;
  }
}

void AddExplorer(const ExplorerTable& table) {
  Explorers& e = TheExplorers();
  auto same = std::find_if(e.tables.begin(), e.tables.end(), [&](const ExplorerTable& t) { return t.scope == table.scope; });
  if (same != e.tables.end()) *same = table;
  else e.tables.push_back(table);
  Read(e);
}

const std::vector<Row>& ExplorerRows() { return TheExplorers().rows; }

const Row* Find(Scope scope, UINT id) {
  const Index& i = TheIndex();
  if (auto it = i.single.find({scope, id}); it != i.single.end()) return it->second;
  for (const Row* r : i.ranges)
    if (r->scope == scope && r->Holds(id)) return r;
  return nullptr;
}

const Row* FindFor(UINT id, Scope shown) {
  if (const Row* r = Find(shown, id)) return r;
  for (Scope s : {Scope::ChartTab, Scope::Document, Scope::Frame})
    if (s != shown && Reaches(s, shown) && Find(s, id)) return Find(s, id);
  return Find(Scope::Frame, id);
}

bool Handle(Scope scope, UINT id, Handler handler) {
  const Row* row = Find(scope, id);
  if (!row) return false;
  TheRows()[static_cast<std::size_t>(row - Rows().data())].handler = std::move(handler);
  return true;
}

bool Known(UINT id) {
  for (const Row& r : Rows())
    if (r.Holds(id)) return true;
  return false;
}

std::vector<const Row*> RowsOf(Scope scope) {
  std::vector<const Row*> out;
  for (const Row& r : Rows())
    if (r.scope == scope) out.push_back(&r);
  return out;
}

const Row* KeyCommand(const Key& key, Scope shown) {
  if (!key.code) return nullptr;
  const Row* found = nullptr;
  for (const Row& r : Rows()) {
    if (!(r.key == key) || !Reaches(r.scope, shown)) continue;
    // the shown scope's own binding before a wider one's
    if (!found || r.scope == shown) found = &r;
  }
  return found;
}

Scope PageScope(const std::wstring& page) {
  if (page == kPrice) return Scope::PriceTab;
  if (page == kPFig) return Scope::PFigureTab;
  if (page == kScan) return Scope::ScanTab;
  if (page == L"Portfolio") return Scope::FolioTab;
  if (page == L"Modelling") return Scope::ModelTab;
  return Scope::Frame;
}

std::vector<std::wstring> Check(std::span<const Row> rows) {
  std::vector<std::wstring> problems;
  auto where = [](const Row& r) {
    return std::to_wstring(r.id) + (r.last != r.id ? L"-" + std::to_wstring(r.last) : L"") + L" (" + ScopeName(r.scope) +
           L", \"" + r.caption + L"\")";
  };
  for (std::size_t a = 0; a < rows.size(); ++a)
    for (std::size_t b = a + 1; b < rows.size(); ++b) {
      const Row &x = rows[a], &y = rows[b];
      if (x.scope != y.scope || x.pane != y.pane || x.last < y.id || y.last < x.id) continue;
      if (IsExplorer(x.scope)) {
        // an explorer's entries meet in the pop-up the user opens: "Export" of a folder and of a
        // data set are one command under two captions
        const std::wstring* shared = nullptr;
        for (const std::wstring& p : x.panePopups)
          if (std::find(y.panePopups.begin(), y.panePopups.end(), p) != y.panePopups.end()) shared = &p;
        if (!shared) continue;
        const bool twice = x.caption == y.caption && x.act == y.act;
        problems.push_back((twice ? L"one entry twice in the pop-up \"" : L"two meanings of one id in the pop-up \"") +
                           *shared + L"\": " + where(x) + L" and " + where(y));
        continue;
      }
      const std::wstring in = x.pane.empty() ? L"" : L" of the " + x.pane + L" pane";
      problems.push_back(L"two meanings of one id in one scope" + in + L": " + where(x) + L" and " + where(y));
    }
  for (const Row& r : rows)
    if (r.act == Act::ExplorerUnhandled)
      problems.push_back(L"an entry no handler runs: " + where(r) + L" on \"" +
                         (r.panePopups.empty() ? std::wstring() : r.panePopups.front()) + L"\"");
  // a scope's ids and the ids of the scopes it takes commands from meet in one target
  for (const Row& x : rows)
    for (const Row& y : rows) {
      if (&x == &y || x.scope == y.scope || !Reaches(y.scope, x.scope) || x.last < y.id || y.last < x.id) continue;
      if (y.scope != Scope::ChartTab) continue;  // the frame's and the document's are asked after the tab
      problems.push_back(L"an id of " + std::wstring(ScopeName(x.scope)) + L" taken by " + ScopeName(y.scope) + L": " +
                         where(x) + L" and " + where(y));
    }
  // a chart pane's number and a chart tab's meet only where the pane passes its commands up: the
  // stack view keeps every command of a pane's pop-up from the tab (CStackView::TryBefore), so a
  // number the pane routes itself may mean something else to the tab; one the pane offers but
  // does not route has no such owner and must mean the same
  for (const Row& p : rows) {
    if (p.scope != Scope::ChartPane || p.act == Act::PaneCommand || p.act == Act::PaneInert) continue;
    for (const Row& t : rows)
      if (HoldsPanes(t.scope) && t.id <= p.last && p.id <= t.last && t.caption != p.caption)
        problems.push_back(L"a number of the " + p.pane + L" pane the pane does not route, with another meaning on the tab: " +
                           where(p) + L" and " + where(t));
  }
  std::map<std::pair<std::wstring, UINT>, Kind> buttons;
  for (const Row& r : rows)
    for (const RibbonPlace& p : r.ribbon) {
      if (!p.page || !p.group) {
        problems.push_back(L"a ribbon place without its page or group: " + where(r));
        continue;
      }
      if (r.last != r.id) problems.push_back(L"a family of ids as one ribbon button: " + where(r));
      // the standing pages carry the frame's commands and the document's (whatever tab is shown)
      const Scope page = PageScope(p.page);
      if (!Reaches(r.scope, page) && !(page == Scope::Frame && r.scope == Scope::Document))
        problems.push_back(L"on the page \"" + std::wstring(p.page) + L"\" of another scope: " + where(r));
      if (!p.menu) buttons[{p.page, r.id}] = p.kind;
    }
  for (const Row& r : rows)
    for (const RibbonPlace& p : r.ribbon) {
      if (!p.menu || !p.page) continue;
      auto it = buttons.find({p.page, p.menu});
      if (it == buttons.end() || it->second != Kind::Menu)
        problems.push_back(L"an entry of " + std::to_wstring(p.menu) + L", no drop-down of \"" + p.page + L"\": " + where(r));
    }
  std::set<std::tuple<Scope, int, int>> keys;
  for (const Row& r : rows)
    if (r.key.code && !keys.insert({r.scope, r.key.code, r.key.modifiers}).second)
      problems.push_back(L"a key taken twice in one scope: " + where(r));
  return problems;
}

}  // namespace cmdreg
