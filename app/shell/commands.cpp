#include "app/shell/commands.h"

#include <wx/defs.h>

#include <string>
#include <unordered_map>

namespace shellcmd {

const std::vector<RibbonPage>& Pages() {
  static const std::vector<RibbonPage> pages = {
      {0, L"File", false},
      {0, L"Home", false},
      {0, L"View", false},
      {0, L"Help", false},
      {kContextChartOHLCvs, L"Price Chart", true},
      {kContextChartPFigure, L"Point && Figure", true},
      {kContextFolio, L"Portfolio", true},
      {kContextModel, L"Modelling", true},
      {kContextScan, L"Scan", true},
  };
  return pages;
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> table = [] {
    std::vector<Command> t = {
        {ID_FILE_NEW_WORKSPACE, L"File", L"Workspace", L"New Workspace", L"Create a new workspace\nNew Workspace"},
        {ID_FILE_OPEN_WORKSPACE, L"File", L"Workspace", L"Open Workspace...",
         L"Open an existing workspace\nOpen Workspace"},
        {ID_FILE_CLOSE_WORKSPACE, L"File", L"Workspace", L"Close Workspace", L"Close the workspace\nClose Workspace"},
        {ID_FILE_SAVE_WORKSPACE, L"File", L"Workspace", L"Save Workspace", L"Save the workspace\nSave Workspace"},
        {ID_FILE_SAVE_WORKSPACE_AS, L"File", L"Workspace", L"Save Workspace As...",
         L"Save the workspace with a new name\nSave Workspace As"},
        {ID_FILE_SAVE_ALL, L"File", L"Workspace", L"Save All", L"Save the workspace and every open document\nSave All"},
        {ID_FILE_SAVE, L"File", L"Document", L"&Save", L"Save the active document\nSave"},
        {ID_FILE_SAVE_AS, L"File", L"Document", L"Save &As...", L"Save the active document with a new name\nSave As"},
        {ID_FILE_CLOSE, L"File", L"Document", L"&Close", L"Close the active document\nClose"},
        {ID_FILE_NEW_QVSTORE, L"File", L"Data Store", L"New Data Store...",
         L"Create a data store and attach it to the workspace\nNew Data Store"},
        {ID_FILE_OPEN_QVSTORE, L"File", L"Data Store", L"Open Data Store...",
         L"Attach an existing data store to the workspace\nOpen Data Store"},
        {ID_FILE_NEW_PORTFOLIO, L"File", L"Portfolio", L"New Portfolio...",
         L"Create a portfolio and attach it to the workspace\nNew Portfolio"},
        {ID_FILE_OPEN_PORTFOLIO, L"File", L"Portfolio", L"Open Portfolio...",
         L"Attach an existing portfolio to the workspace\nOpen Portfolio"},
        {ID_FILE_NEW_WSMODEL, L"File", L"Modelling", L"New Model...",
         L"Create a trading model and attach it to the workspace\nNew Model"},
        {ID_FILE_OPEN_WSMODEL, L"File", L"Modelling", L"Open Model...",
         L"Attach an existing trading model to the workspace\nOpen Model"},
        {ID_FILE_NEW_WSADVISOR, L"File", L"Scripts", L"New Scripts Map...",
         L"Create a scripts map and attach it to the workspace\nNew Scripts Map"},
        {ID_FILE_OPEN_WSADVISOR, L"File", L"Scripts", L"Open Scripts Map...",
         L"Attach an existing scripts map to the workspace\nOpen Scripts Map"},
        {ID_FILE_PRINT_SETUP, L"File", L"Program", L"Print Setup...",
         L"Change the printer and printing options\nPrint Setup"},
        {ID_APP_ABOUT_CMD, L"File", L"Program", L"About Vantelo...",
         L"Display program information, version number and copyright\nAbout"},
        {ID_APP_EXIT_CMD, L"File", L"Program", L"E&xit", L"Quit the application; prompts to save the workspace\nExit"},
        {ID_EDIT_COPYIMAGE_APP, L"Home", L"Clipboard", L"Copy Image",
         L"Copy an image of the application window to the clipboard\nCopy Image"},
        {ID_TRADING_SPAWN_URL, L"Home", L"Web", L"Trading", L"Open the workspace's trading page\nTrading"},
        {ID_NEWSFEED1_SPAWN_URL, L"Home", L"Web", L"News 1", L"Open the workspace's first news feed\nNews Feed 1"},
        {ID_NEWSFEED1_SPAWN_URL + 1, L"Home", L"Web", L"News 2",
         L"Open the workspace's second news feed\nNews Feed 2"},
        {ID_NEWSFEED3_SPAWN_URL, L"Home", L"Web", L"News 3", L"Open the workspace's third news feed\nNews Feed 3"},
        {ID_VIEW_EXTERNAL_URL_SPAWN, L"Home", L"Web", L"External Browser",
         L"Open web pages in the system browser instead of a tab\nExternal Browser", Kind::Check},
        {ID_TOOLS_APP_RESIZE, L"Home", L"Tools", L"Resize Window...",
         L"Resize the application window to a preset\nResize Window"},
        {ID_CLOSE_ALL_DOCS, L"Home", L"Tabs", L"Close All", L"Close every tab\nClose All"},
        {ID_CLOSE_ALL_BUT_ACTIVE, L"Home", L"Tabs", L"Close Others", L"Close every tab but the active one\nClose Others"},
        {ID_CLOSE_ALL_LIKE_ACTIVE, L"Home", L"Tabs", L"Close Similar",
         L"Close every tab of the active tab's kind\nClose Similar"},
        {ID_WINDOW_NEW, L"Home", L"Tabs", L"New Window", L"Open another window for the active document\nNew Window"},
        {ID_WINDOW_MANAGER, L"Home", L"Tabs", L"Windows...", L"Manage the open windows\nWindows"},
        {ID_VIEW_WORKSPACE_BAR, L"View", L"Panes", L"Workspace",
         L"Show or hide the workspace and attachment panes\nToggle Workspace", Kind::Check},
        {ID_VIEW_OUTPUTWND, L"View", L"Panes", L"Output", L"Show or hide the output pane\nToggle Output", Kind::Check},
        {ID_VIEW_PROPERTIES_BAR, L"View", L"Panes", L"Properties",
         L"Show or hide the properties pane\nToggle Properties", Kind::Check},
        {ID_CONSOLE_WINDOW_CMD, L"View", L"Panes", L"Console",
         L"Show or hide the console window used by python automation scripts\nToggle Console Window", Kind::Check},
        // the scanner tabs' context page
        {40462, L"Scan", L"Period Units", L"Yearly", L"Scan yearly bars\nYearly", Kind::Check},
        {40463, L"Scan", L"Period Units", L"Quarterly", L"Scan quarterly bars\nQuarterly", Kind::Check},
        {40464, L"Scan", L"Period Units", L"Monthly", L"Scan monthly bars\nMonthly", Kind::Check},
        {40465, L"Scan", L"Period Units", L"Weekly", L"Scan weekly bars\nWeekly", Kind::Check},
        {40466, L"Scan", L"Period Units", L"Daily", L"Scan daily bars\nDaily", Kind::Check},
        {32918, L"Scan", L"Lookback", L"Lookback Periods", L"Periods the scan looks back (1 to 99)\nLookback Periods",
         Kind::Edit},
        {ID_EDT_SCAN_REFDATE, L"Scan", L"Scan", L"Ref Date", L"The scan's reference date\nRef Date"},
        {40482, L"Scan", L"Scan", L"Use Today as Ref Date", L"Scan up to today\nUse Today as Ref Date", Kind::Check},
        {33236, L"Scan", L"Run", L"Step", L"Scan the next data set\nStep", Kind::Check},
        {40422, L"Scan", L"Run", L"Run Auto", L"Scan the data sets one after another\nRun Auto", Kind::Check},
        {40415, L"Scan", L"Run", L"Pause", L"Pause the automatic scan\nPause", Kind::Check},
        {40414, L"Scan", L"Run", L"Rewind", L"Start the scan again\nRewind"},
        {40473, L"Scan", L"Scanner", L"Refresh", L"Read the scanner again and rewind\nRefresh"},
        {40416, L"Scan", L"Scanner", L"View Scan Chart", L"Open the selected result as a chart\nView Scan Chart"},
        {33239, L"Scan", L"Scanner", L"Configure Scanner...", L"Change the scanner's settings\nConfigure Scanner"},
        {40425, L"Scan", L"Scanner", L"Properties", L"Show the scanner's properties\nProperties"},
        {40459, L"Scan", L"Python Help", L"Callbacks", L"Trace the script callbacks\nCallbacks", Kind::Check},
        {40472, L"Scan", L"Python Help", L"Clear Console", L"Clear the script console\nClear Console"},
        {32870, L"Scan", L"Clipboard", L"Copy Image", L"Copy Image to Clipboard\nCopy Image"},
        // the price-chart tabs' context page
        {32822, L"Price Chart", L"Period Units", L"Yearly", L"Show yearly bars\nYearly", Kind::Check},
        {32823, L"Price Chart", L"Period Units", L"Quarterly", L"Show quarterly bars\nQuarterly", Kind::Check},
        {32824, L"Price Chart", L"Period Units", L"Monthly", L"Show monthly bars\nMonthly", Kind::Check},
        {32825, L"Price Chart", L"Period Units", L"Weekly", L"Show weekly bars\nWeekly", Kind::Check},
        {32826, L"Price Chart", L"Period Units", L"Daily", L"Show daily bars\nDaily", Kind::Check},
        {32874, L"Price Chart", L"Zoom", L"Auto", L"Size the bars to the window\nAuto Zoom", Kind::Check},
        // the button's own id never runs: it only opens the intervals
        {32830, L"Price Chart", L"Zoom", L"Interval", L"Show a fixed span of time\nZoom Interval", Kind::Menu},
        {32831, L"Price Chart", L"Zoom", L"3 Months", L"Show the last three months\n3 Months", Kind::Check, 32830},
        {32832, L"Price Chart", L"Zoom", L"6 Months", L"Show the last six months\n6 Months", Kind::Check, 32830},
        {32833, L"Price Chart", L"Zoom", L"1 Year", L"Show the last year\n1 Year", Kind::Check, 32830},
        {32834, L"Price Chart", L"Zoom", L"2 Years", L"Show the last two years\n2 Years", Kind::Check, 32830},
        {32835, L"Price Chart", L"Zoom", L"5 Years", L"Show the last five years\n5 Years", Kind::Check, 32830},
        {32836, L"Price Chart", L"Zoom", L"10 Years", L"Show the last ten years\n10 Years", Kind::Check, 32830},
        {32837, L"Price Chart", L"Zoom", L"Whole Period", L"Show every bar of the data set\nWhole Period", Kind::Check,
         32830},
        {32902, L"Price Chart", L"Bars", L"Bar Size", L"Width of a bar in pixels\nBar Size", Kind::Edit},
        {32903, L"Price Chart", L"Bars", L"Bar Gap", L"Gap between bars in pixels\nBar Gap", Kind::Edit},
        {32901, L"Price Chart", L"Chart Stack", L"Add Chart", L"Add an indicator pane below the price chart\nAdd Chart",
         Kind::Menu},
        {33006, L"Price Chart", L"Chart Stack", L"Panes", L"Show or hide a pane of the chart stack\nPanes", Kind::Menu},
        {33001, L"Price Chart", L"Chart Stack", L"No Scroll", L"The panes share the window's height\nNo Scroll",
         Kind::Check},
        {33002, L"Price Chart", L"Chart Stack", L"Fixed", L"The stack keeps its fixed height and scrolls\nFixed",
         Kind::Check},
        {33003, L"Price Chart", L"Chart Stack", L"Dynamic", L"Each pane keeps its own height and the stack scrolls\nDynamic",
         Kind::Check},
        {32815, L"Price Chart", L"Chart", L"Properties...", L"Show the chart stack's properties\nProperties"},
        {40429, L"Price Chart", L"Chart", L"Configure OHLCvs Chart...", L"Change the chart's settings\nConfigure Chart"},
        {33252, L"Price Chart", L"Chart", L"Configure OHLCvs Axis...", L"Change the chart's extra price axes\nConfigure Axis"},
        {32870, L"Price Chart", L"Chart", L"Copy Image", L"Copy Image to Clipboard\nCopy Image"},
        {40423, L"Price Chart", L"Chart", L"&Refresh", L"Read the chart's data set again (F5)\nRefresh"},
        {32852, L"Price Chart", L"Inspect", L"Inspect", L"Inspect the values under the cursor\nInspect", Kind::Check},
        {33192, L"Price Chart", L"Inspect", L"Replay", L"Replay the chart bar by bar\nReplay", Kind::Check},
        {33201, L"Price Chart", L"Drawing", L"Trend Line", L"Draw a trend line\nTrend Line"},
        {33151, L"Price Chart", L"Drawing", L"Ellipse", L"Draw an ellipse\nEllipse"},
        {33152, L"Price Chart", L"Drawing", L"Block", L"Draw a block\nBlock"},
        {33150, L"Price Chart", L"Drawing", L"Circle", L"Draw a circle\nCircle"},
        {33200, L"Price Chart", L"Drawing", L"Lines", L"Draw lines of several kinds\nLines", Kind::Menu},
        {33202, L"Price Chart", L"Drawing", L"Wedge Lines", L"Draw wedge lines\nWedge Lines", Kind::Check, 33200},
        {33203, L"Price Chart", L"Drawing", L"Flag Lines", L"Draw flag lines\nFlag Lines", Kind::Check, 33200},
        {33204, L"Price Chart", L"Drawing", L"Channel Lines", L"Draw channel lines\nChannel Lines", Kind::Check, 33200},
        {33220, L"Price Chart", L"Drawing", L"Fibonacci", L"Draw a Fibonacci tool\nFibonacci", Kind::Menu},
        {33223, L"Price Chart", L"Drawing", L"Vertical Fibonacci Retracement",
         L"Draw a Fibonacci retracement\nVertical Fibonacci Retracement", Kind::Check, 33220},
        {33221, L"Price Chart", L"Drawing", L"Horizontal Fibonacci Time-Line",
         L"Draw Fibonacci time lines\nHorizontal Fibonacci Time-Line", Kind::Check, 33220},
        {33222, L"Price Chart", L"Drawing", L"Fibonacci Fan", L"Draw a Fibonacci fan\nFibonacci Fan", Kind::Check, 33220},
        {33226, L"Price Chart", L"Drawing", L"Bar Tools", L"Place a bar over the chart\nBar Tools", Kind::Menu},
        {33111, L"Price Chart", L"Drawing", L"Support-Resistance Bar", L"Place a support or resistance bar\nSupport-Resistance Bar",
         Kind::Check, 33226},
        {33145, L"Price Chart", L"Drawing", L"Period-Bar", L"Place a period bar\nPeriod-Bar", Kind::Check, 33226},
        {33227, L"Price Chart", L"Drawing", L"Words", L"Place a tag or a note\nWords", Kind::Menu},
        {33228, L"Price Chart", L"Drawing", L"Tag Drawing Tool", L"Place a tag\nTag Drawing Tool", Kind::Check, 33227},
        {33229, L"Price Chart", L"Drawing", L"Notes Drawing Tool", L"Place a note\nNotes Drawing Tool", Kind::Check, 33227},
        {33157, L"Price Chart", L"Drawing", L"Erase All", L"Remove every drawing tool\nErase All"},
        {40452, L"Price Chart", L"Harmonics", L"Bullish", L"Place a bullish harmonic pattern\nBullish", Kind::Menu},
        {40453, L"Price Chart", L"Harmonics", L"Bearish", L"Place a bearish harmonic pattern\nBearish", Kind::Menu},
        {33238, L"Price Chart", L"Curve Fits", L"Curve Fits", L"Fit a regression curve to the prices\nCurve Fits",
         Kind::Menu},
        {33257, L"Price Chart", L"Curve Fits", L"Linear Regression Curve", L"Fit a straight line\nLinear Regression Curve",
         Kind::Check, 33238},
        {33258, L"Price Chart", L"Curve Fits", L"Polynomial Regression Curve",
         L"Fit a polynomial\nPolynomial Regression Curve", Kind::Check, 33238},
        {33260, L"Price Chart", L"Curve Fits", L"Exponential Regression Curve",
         L"Fit an exponential curve\nExponential Regression Curve", Kind::Check, 33238},
        {33259, L"Price Chart", L"Curve Fits", L"LPPL Spec-Bubble Reg", L"Fit a speculative bubble\nLPPL Spec-Bubble Reg",
         Kind::Check, 33238},
        {33261, L"Price Chart", L"Curve Fits", L"LPPL Anti-Bubble Reg", L"Fit an anti-bubble\nLPPL Anti-Bubble Reg",
         Kind::Check, 33238},
        {33133, L"Price Chart", L"External Reference URL's", L"Home Page", L"The stock's home page\nHome Page"},
        {33135, L"Price Chart", L"External Reference URL's", L"Web Page #1", L"Web page #1\nWeb Page #1"},
        {33149, L"Price Chart", L"External Reference URL's", L"Web Page #2", L"Web page #2\nWeb Page #2"},
        {33146, L"Price Chart", L"External Reference URL's", L"Web Page #3", L"Web page #3\nWeb Page #3"},
        {33148, L"Price Chart", L"External Reference URL's", L"Web Page #4", L"Web page #4\nWeb Page #4"},
        {33134, L"Price Chart", L"External Reference URL's", L"Wiki Page", L"The stock's wiki page\nWiki Page"},
        {33234, L"Price Chart", L"Expert Advisors", L"Run LOCAL", L"Run the chart's own advisor script\nRun LOCAL"},
        {33235, L"Price Chart", L"Expert Advisors", L"Cancel", L"Stop the advisor script\nCancel"},
        {40405, L"Price Chart", L"Expert Advisors", L"Run GLOBAL", L"Run the global advisor script\nRun GLOBAL"},
        {40459, L"Price Chart", L"Python Help", L"Callbacks", L"Trace the script callbacks\nCallbacks", Kind::Check},
        {40472, L"Price Chart", L"Python Help", L"Clear Console", L"Clear the script console\nClear Console"},
        {40460, L"Price Chart", L"Python Help", L"Inspector", L"Inspect the chart from a script\nInspector"},
        // the point-and-figure tabs' context page, its panels in their order
        {32916, L"Point && Figure", L"Common Parameters", L"Reversals", L"Boxes to a reversal (0 to 100)\nReversals",
         Kind::Edit},
        {32926, L"Point && Figure", L"Period Units", L"Yearly", L"Yearly columns\nYearly", Kind::Check},
        {32927, L"Point && Figure", L"Period Units", L"Quarterly", L"Quarterly columns\nQuarterly", Kind::Check},
        {32928, L"Point && Figure", L"Period Units", L"Monthly", L"Monthly columns\nMonthly", Kind::Check},
        {32929, L"Point && Figure", L"Period Units", L"Weekly", L"Weekly columns\nWeekly", Kind::Check},
        {32930, L"Point && Figure", L"Period Units", L"Daily", L"Daily columns\nDaily", Kind::Check},
        {32900, L"Point && Figure", L"Traditional", L"Traditional", L"Box size from the price range\nTraditional",
         Kind::Check},
        {32920, L"Point && Figure", L"Percent", L"Percent", L"Box size as a percentage\nPercent", Kind::Check},
        {32924, L"Point && Figure", L"Percent", L"Percent Size", L"Box size in percent (1.0 to 10.0)\nPercent Size",
         Kind::Edit},
        {32922, L"Point && Figure", L"Manual", L"Manual", L"Box size as typed\nManual", Kind::Check},
        {32923, L"Point && Figure", L"Manual", L"Box Size", L"Box size in price units\nBox Size", Kind::Edit},
        {32852, L"Point && Figure", L"Inspect", L"Inspect", L"Inspect the values under the cursor\nInspect",
         Kind::Check},
        {33192, L"Point && Figure", L"Inspect", L"Replay", L"Replay the chart bar by bar\nReplay", Kind::Check},
        {33201, L"Point && Figure", L"Drawing", L"Trend Line", L"Draw a trend line\nTrend Line"},
        {33151, L"Point && Figure", L"Drawing", L"Ellipse", L"Draw an ellipse\nEllipse"},
        {33152, L"Point && Figure", L"Drawing", L"Block", L"Draw a block\nBlock"},
        {33150, L"Point && Figure", L"Drawing", L"Circle", L"Draw a circle\nCircle"},
        // the tag and notes tools the price chart arms from its Words menu (33157 is Erase All)
        {33228, L"Point && Figure", L"Drawing", L"Tag", L"Place a tag\nTag"},
        {33229, L"Point && Figure", L"Drawing", L"Notes", L"Place a note\nNotes"},
        {32964, L"Point && Figure", L"Chart Stack", L"Markups", L"Add the markups pane\nMarkups"},
        {32968, L"Point && Figure", L"Chart Stack", L"Shorts", L"Add a short-positions pane\nShorts"},
        {32956, L"Point && Figure", L"Chart Stack", L"Volume", L"Add a volume pane\nVolume"},
        {33133, L"Point && Figure", L"External Reference URL's", L"Home Page", L"The stock's home page\nHome Page"},
        {33135, L"Point && Figure", L"External Reference URL's", L"Web Page #1", L"Web page #1\nWeb Page #1"},
        {33146, L"Point && Figure", L"External Reference URL's", L"Web Page #3", L"Web page #3\nWeb Page #3"},
        {33134, L"Point && Figure", L"External Reference URL's", L"Wiki Page", L"The stock's wiki page\nWiki Page"},
        {33149, L"Point && Figure", L"External Reference URL's", L"Web Page #2", L"Web page #2\nWeb Page #2"},
        {33148, L"Point && Figure", L"External Reference URL's", L"Web Page #4", L"Web page #4\nWeb Page #4"},
        {33234, L"Point && Figure", L"Expert Advisors", L"Run LOCAL", L"Run the chart's own advisor script\nRun LOCAL"},
        {33235, L"Point && Figure", L"Expert Advisors", L"Cancel", L"Stop the advisor script\nCancel"},
        {40405, L"Point && Figure", L"Expert Advisors", L"Run GLOBAL", L"Run the global advisor script\nRun GLOBAL"},
        {40459, L"Point && Figure", L"Python Help", L"Callbacks", L"Trace the script callbacks\nCallbacks", Kind::Check},
        {40472, L"Point && Figure", L"Python Help", L"Clear Console", L"Clear the script console\nClear Console"},
        {40460, L"Point && Figure", L"Python Help", L"Inspector", L"Inspect the chart from a script\nInspector"},
        {ID_HELP_WIZARD, L"Help", L"Help", L"Start-up Wizard...",
         L"Run the start-up wizard that makes a first workspace\nStart-up Wizard"},
        {ID_HELP_RELEASE_NOTES, L"Help", L"Help", L"Release Notes", L"Show the release notes\nRelease Notes"},
        {ID_APP_ABOUT_CMD, L"Help", L"Help", L"About...",
         L"Display program information, version number and copyright\nAbout"},
    };
    static const wchar_t* const looks[] = {
        L"Windows 2000", L"Office XP",        L"Windows XP",      L"Office 2003",     L"Visual Studio 2005",
        L"Visual Studio 2008", L"Office 2007 Blue", L"Office 2007 Black", L"Office 2007 Silver",
        L"Office 2007 Aqua", L"Windows 7",     L"Office 2010 Blue", L"Office 2010 Black", L"Office 2010 Silver",
        L"Windows 10"};
    // the indicator panes the price chart's stack can add, by name
    static const std::pair<UINT, const wchar_t*> panes[] = {
        {32942, L"ADX"},     {32940, L"Aroon"},  {32941, L"ATR"},     {32943, L"CCI"},   {32944, L"Chaikin"},
        {32945, L"CMF"},     {32946, L"Coppock"}, {32948, L"DPO"},    {32947, L"EFI"},   {32972, L"EhlerFT"},
        {32949, L"KST"},     {32960, L"MACD"},   {32964, L"Markups"}, {32965, L"MFI"},   {32969, L"MSA"},
        {32950, L"OBV"},     {32963, L"PBars"},  {32966, L"PMO"},     {32973, L"PPO"},   {32967, L"PVO"},
        {32970, L"Ratio"},   {32951, L"ROC"},    {32953, L"RSI"},     {32968, L"Shorts"}, {32971, L"SLOPE"},
        {32952, L"STDEV"},   {32959, L"STO"},    {32962, L"StochRSI"}, {32954, L"TRIX"}, {32955, L"TSI"},
        {32956, L"Volume"},  {32957, L"VORTEX"}, {32958, L"WmR"}};
    for (const auto& [id, name] : panes)
      t.push_back({id, L"Price Chart", L"Chart Stack", name, L"Add a pane of this kind to the chart stack\nAdd Chart",
                   Kind::Check, 32901});
    static const wchar_t* const patterns[] = {L"Gartley", L"Butterfly", L"Bat", L"Crab", L"Shark",
                                              L"Cypher",  L"AB=CD",     L"5-0", L"HaS"};
    static std::vector<std::wstring> harmonicTexts;
    if (harmonicTexts.empty())
      for (const wchar_t* side : {L"Bullish", L"Bearish"})
        for (const wchar_t* p : patterns) harmonicTexts.push_back(std::wstring(side) + L" " + p + L" Tool");
    for (UINT i = 0; i < 18; ++i)
      t.push_back({40432 + i, L"Price Chart", L"Harmonics", harmonicTexts[i].c_str(),
                   L"Place a harmonic pattern with the mouse\nHarmonic Tool", Kind::Check, i < 9 ? 40452u : 40453u});
    // the transaction lists' context pages: the active list tab filters its rows
    for (const wchar_t* page : {L"Portfolio", L"Modelling"}) {
      t.push_back({40365, page, L"Filters", L"Buy", L"Show the buy transactions\nBuy", Kind::Check});
      t.push_back({40366, page, L"Filters", L"Sell", L"Show the sell transactions\nSell", Kind::Check});
      t.push_back({40367, page, L"Filters", L"Open", L"Open positions filter\nOpen", Kind::Check});
      t.push_back({40368, page, L"Filters", L"Closed", L"Closed positions filter\nClosed", Kind::Check});
    }
    for (UINT id = ID_VIEW_APPLOOK_FIRST; id <= ID_VIEW_APPLOOK_LAST; ++id)
      t.push_back({id, L"View", L"Look", looks[id - ID_VIEW_APPLOOK_FIRST],
                   L"Change the application's look\nApplication Look", Kind::Radio});
    return t;
  }();
  return table;
}

const Command* Find(UINT id) {
  for (const Command& c : Commands())
    if (c.id == id) return &c;
  return nullptr;
}

std::vector<const Command*> MenuEntries(const wchar_t* page, UINT button) {
  std::vector<const Command*> out;
  for (const Command& c : Commands())
    if (c.menu == button && button && std::wstring(c.page) == page) out.push_back(&c);
  return out;
}

namespace {

const std::unordered_map<UINT, int>& OwnIds() {
  static const std::unordered_map<UINT, int> ids = [] {
    std::unordered_map<UINT, int> m = {
        {ID_FILE_NEW, wxID_NEW},   {ID_FILE_OPEN, wxID_OPEN},   {ID_FILE_CLOSE, wxID_CLOSE},
        {ID_FILE_SAVE, wxID_SAVE}, {ID_FILE_SAVE_AS, wxID_SAVEAS},   {ID_FILE_PRINT_SETUP, wxID_PRINT_SETUP},
        {ID_EDIT_CLEAR, wxID_CLEAR}, {ID_EDIT_COPY, wxID_COPY}, {ID_APP_ABOUT_CMD, wxID_ABOUT},
        {ID_APP_EXIT_CMD, wxID_EXIT},
    };
    for (UINT i = 0; i < 9; ++i) m[ID_FILE_MRU_FIRST + i] = wxID_FILE1 + static_cast<int>(i);
    return m;
  }();
  return ids;
}

}  // namespace

int ToWxId(UINT id) {
  const auto& m = OwnIds();
  auto it = m.find(id);
  return it != m.end() ? it->second : static_cast<int>(id);
}

UINT FromWxId(int wxId) {
  for (const auto& [cmd, wx] : OwnIds())
    if (wx == wxId) return cmd;
  return static_cast<UINT>(wxId);
}

}  // namespace shellcmd
