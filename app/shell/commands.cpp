#include "app/shell/commands.h"

#include <wx/defs.h>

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
        {ID_EDT_SCAN_REFDATE, L"Scan", L"Scan", L"Ref Date", L"The scan's reference date\nRef Date"},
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
