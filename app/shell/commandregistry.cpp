/*
 * Builds a table of command rows, each an id or range of ids with a scope, texts and places, and
 * finds them by scope and id or by key. The shell's rows are made on first use and features append
 * theirs with AddRows; the first lookup then closes the table, indexes it and runs the features'
 * handler functions. AddRows with new rows must therefore come before any lookup, while HandleWith
 * may come later. Chart-pane and explorer rows are built separately into lists of their own, which
 * Find does not search. Check goes over whatever rows it is given and describes clashes in words.
 */
#include "app/shell/commandregistry.h"

#include <wx/defs.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "app/shell/commands.h"
#include "app/shell/outputlines.h"
#include "app/shell/viewrequests.h"
#include "app/shell/webtab.h"
#include "app/shell/wsexplorer.h"
#include "charts/controls/panecatalog.h"

namespace cmdreg {

namespace {

using namespace shellcmd;

using R = RowBuilder;

// Appends the shell's own rows, and their order here is the order in Rows and RowsOf. Each prompt
// holds two texts parted by a newline: the part before it is what Row::Help returns.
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
  // Of the kind Menu: Check accepts drop-down entries naming this id on the File page because of
  // it.
  add(R(ID_FILE_RECENT_MENU, F, L"Recent Workspaces", L"Open a workspace opened lately\nRecent Workspaces")
          .On(L"File", L"Workspace", Kind::Menu).Icon("workspace-recent"));
  // One row for the whole family of ids, matched through Row::Holds. It has no ribbon place, as
  // Check reports a range used as a button.
  add(R(ID_FILE_MRU_FIRST, F, L"Recent Workspace", L"Open this workspace again\nRecent Workspace").Through(ID_FILE_MRU_LAST));
  // The Document rows stand on the File page, which belongs to the frame; Check makes an exception
  // for this pairing.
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
  // Each entry gives two rows, New and Open, so the four entries add eight. Both need a workspace,
  // which Meets tests.
  for (const auto& a : attachments) {
    add(R(a.newId, F, a.newText, a.newPrompt).On(L"File", a.group).Icon(a.newIcon).Needs(kNeedWorkspace));
    add(R(a.openId, F, a.openText, a.openPrompt).On(L"File", a.group).Icon(a.openIcon).Needs(kNeedWorkspace));
  }
  add(R(ID_FILE_PRINT_SETUP, F, L"Print Setup...", L"Change the printer and printing options\nPrint Setup")
          .On(L"File", L"Program").Icon("document-print"));
  // Placed twice, on the File page and on the Help page under a shorter caption. The closing 3
  // goes with the 1 and 2 given to the wizard and the release notes in TheTable.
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
  // This id has no name of its own: the number after ID_NEWSFEED1_SPAWN_URL is taken and must not
  // be given to another frame command.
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

// The application's looks, on the View page.
void LookRows(std::vector<Row>& t) {
  auto add = [&](R r) { t.push_back(r.Take()); };
  // Each named by the look its command gives (211 to 214 name none: the frame takes them, as a stored
  // setting may hold one, but the ribbon does not offer them).
  static const std::pair<UINT, const wchar_t*> looks[] = {
      {ID_VIEW_APPLOOK_WIN_2000, L"Windows 2000"},
      {ID_VIEW_APPLOOK_OFF_XP, L"Office XP"},
      {ID_VIEW_APPLOOK_WIN_XP, L"Windows XP"},
      {ID_VIEW_APPLOOK_OFF_2003, L"Office 2003"},
      {ID_VIEW_APPLOOK_VS_2005, L"Visual Studio 2005"},
      {ID_VIEW_APPLOOK_VS_2008, L"Visual Studio 2008"},
      {ID_VIEW_APPLOOK_OFF_2007_BLUE, L"Office 2007 Blue"},
      {ID_VIEW_APPLOOK_OFF_2007_BLACK, L"Office 2007 Black"},
      {ID_VIEW_APPLOOK_OFF_2007_SILVER, L"Office 2007 Silver"},
      {ID_VIEW_APPLOOK_OFF_2007_AQUA, L"Office 2007 Aqua"},
      {ID_VIEW_APPLOOK_WINDOWS_7, L"Windows 7"}};
  // The rows share prompt, icon and group and differ in id and caption. A new look needs just a
  // line in the list above.
  for (const auto& [id, caption] : looks)
    add(R(id, Scope::Frame, caption, L"Change the application's look\nApplication Look")
            .On(L"View", L"Look", Kind::Radio).Icon("app-look"));
}

// A browser tab: its page to the system's browser, and the references of the chart it came from
// (their texts follow that chart's labels).
void BrowserRows(std::vector<Row>& t) {
  auto add = [&](R r) { t.push_back(r.Take()); };
  const Scope B = Scope::BrowserTab;
  add(R(webtab::ID_WEBVIEW_EXTERNAL_CURRENT, B, L"Externalise this URL in the default browser.", L"Open the page shown in the system's browser\nExternal")
          .Popup(L"Open in the &Default Browser"));
  add(R(webtab::ID_WEBVIEW_EXTERNAL_ORIGINAL, B, L"Externalise the orginal URL in the default browser",
        L"Open the page first asked for in the system's browser\nExternal Original")
          .Popup(L"Open the &Original in the Default Browser"));
  // the references in the order of the origin's (home, wiki, #1 .. #4)
  const struct {
    const wchar_t *caption, *popup;
  } refs[] = {{L"Home Page", L"&Home Page"}, {L"Wikipedia", L"&Wikipedia"}, {L"Webref #1", L"Webref #&1"},
              {L"Webref #2", L"Webref #&2"}, {L"Webref #3", L"Webref #&3"}, {L"Webref #4", L"Webref #&4"}};
  // k indexes both refs and webtab::kRefCommands, so the two must keep the same order and hold at
  // least kRefs entries: k = 2 pairs the third command with "Webref #1".
  for (int k = 0; k < IWebRefOrigin::kRefs; ++k)
    add(R(webtab::kRefCommands[k], B, refs[k].caption, L"Go to this reference of the chart the tab came from\nWeb Reference")
            .Popup(refs[k].popup));
}

// Holds pointers into Table::rows, so that vector must not grow or be reordered once this is
// filled. Ranges are kept apart because the map finds exact ids only; they are searched one by
// one.
struct Index {
  std::map<std::pair<Scope, UINT>, const Row*> single;
  std::vector<const Row*> ranges;
  // Every single row's id, whatever its scope: asked at each update of a command nobody carries.
  std::unordered_set<UINT> ids;
};

// The rows: the shell's own, then the features' as they are added. Read once, they stay put: the
// handlers the features give (Handle) are all that changes them then.
struct Table {
  std::vector<Row> rows;
  // The functions already called, kept so that adding the same one again does nothing.
  std::vector<std::vector<Row> (*)()> added;
  std::vector<void (*)()> handlers;  // the features' HandleWith, run as the rows are read
  // Goes from false to true once. From then on AddRows refuses new rows and HandleWith runs its
  // function at once.
  bool read = false;
  Index index;
};

// A local static, so the shell's rows are there whoever calls first, even while other static
// objects are still being set up, and they come before any feature's rows.
Table& TheTable() {
  static Table table = [] {
    Table t;
    FrameRows(t.rows);
    t.rows.push_back(R(ID_HELP_WIZARD, Scope::Frame, L"Start-up Wizard...",
                       L"Run the start-up wizard that makes a first workspace\nStart-up Wizard")
                         .On(L"Help", L"Help", Kind::Button, 0, nullptr, 1).Icon("wizard").Take());
    t.rows.push_back(R(ID_HELP_RELEASE_NOTES, Scope::Frame, L"Release Notes", L"Show the release notes\nRelease Notes")
                         .On(L"Help", L"Help", Kind::Button, 0, nullptr, 2).Icon("release-notes").Take());
    LookRows(t.rows);
    BrowserRows(t.rows);
    return t;
  }();
  return table;
}

// The rows as read: from here on no row is added. Each feature then gives its rows' handlers.
std::vector<Row>& TheRows() {
  Table& t = TheTable();
  if (!t.read) {
    // Set before the handlers run: they may call Handle, which comes back here through Find. With
    // the flag still false that call would fill the index and run the handlers all over again.
    t.read = true;
    for (const Row& r : t.rows) {
      if (r.last != r.id) t.index.ranges.push_back(&r);
      else {
        // emplace keeps an entry that is already there, so of two rows with the same scope and id
        // the earlier one is found.
        t.index.single.emplace(std::pair{r.scope, r.id}, &r);
        t.index.ids.insert(r.id);
      }
    }
    // Comes after the index is complete, since Handle looks rows up in it. Counting by index
    // rather than iterator allows for a function that adds to the list while it runs.
    for (std::size_t i = 0; i < t.handlers.size(); ++i) t.handlers[i]();
  }
  return t.rows;
}

// TheRows is called for its effect: it fills the index on first use.
const Index& TheIndex() {
  TheRows();
  return TheTable().index;
}

}  // namespace

// The names Check puts into its messages. A value outside the list gives "?" rather than a null
// pointer.
const wchar_t* ScopeName(Scope s) {
  switch (s) {
    case Scope::Frame: return L"frame";
    case Scope::Document: return L"document";
    case Scope::ChartTab: return L"chart tab";
    case Scope::PriceTab: return L"price tab";
    case Scope::PFigureTab: return L"point-and-figure tab";
    case Scope::ScanTab: return L"scan tab";
    case Scope::ScriptTab: return L"script tab";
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

// Several kinds may share a scope, as the two portfolio kinds do. Other gets the frame's commands
// alone, while a kind not listed falls to Document and so still gets save and close.
Scope ScopeOf(TabViewKind kind) {
  switch (kind) {
    case TabViewKind::Other: return Scope::Frame;
    case TabViewKind::ChartOHLCvs: return Scope::PriceTab;
    case TabViewKind::ChartPFigure: return Scope::PFigureTab;
    case TabViewKind::AdvisorScan: return Scope::ScanTab;
    case TabViewKind::ScriptPython: return Scope::ScriptTab;
    case TabViewKind::FolioTrans:
    case TabViewKind::FolioDivns: return Scope::FolioTab;
    case TabViewKind::ModelTrans: return Scope::ModelTab;
    case TabViewKind::ZURezavList:
    case TabViewKind::IndexDSetList: return Scope::DataSetList;
    case TabViewKind::WebView2: return Scope::BrowserTab;
    default: return Scope::Document;
  }
}

// Whether a row of the first scope applies where the second is shown. The direction matters: a
// Document row reaches a PriceTab, but a PriceTab row does not reach Document. A Frame row reaches
// Frame alone, so callers who want the frame's commands under a tab ask for them separately, as
// FindFor does.
bool Reaches(Scope row, Scope shown) {
  if (row == shown) return true;
  if (row == Scope::Document) return shown != Scope::Frame;
  if (row == Scope::ChartTab) return shown == Scope::PriceTab || shown == Scope::PFigureTab;
  return false;
}

// True for the two chart tabs and for the wider ChartTab and Document, whose rows reach them;
// false for Frame.
bool HoldsPanes(Scope s) { return Reaches(s, Scope::PriceTab) || Reaches(s, Scope::PFigureTab); }

// needs is a set of bits and all of them must be met; with none set the answer is true. Bars and
// drawing count only on a chart tab, so a stale f.bars under a script tab does not enable a
// command.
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
  // "Save the workspace\nSave Workspace" gives "Save the workspace"; a prompt without a newline is
  // returned whole.
  if (auto nl = help.find(L'\n'); nl != std::wstring::npos) help.resize(nl);
  return help;
}

void AddRows(std::vector<Row> (*rows)()) {
  Table& t = TheTable();
  // The repeat test comes before the read test, so a feature that registers the same function
  // again later is ignored instead of causing the exception.
  if (!rows || std::find(t.added.begin(), t.added.end(), rows) != t.added.end()) return;
  // Growing the rows now could move them and leave the pointers in the index, and those callers
  // got from Find, dangling.
  if (t.read) throw std::logic_error("command rows added after the registry was read");
  t.added.push_back(rows);
  for (Row& r : rows()) t.rows.push_back(std::move(r));
}

// Accepts a function before or after the table was read. Null and functions already listed are
// ignored.
void HandleWith(void (*handle)()) {
  Table& t = TheTable();
  if (!handle || std::find(t.handlers.begin(), t.handlers.end(), handle) != t.handlers.end()) return;
  t.handlers.push_back(handle);
  // The pass over the list in TheRows happens once, so a function that comes after it has to be
  // run here.
  if (t.read) handle();
}

// Even this plain read closes the table to AddRows and runs the waiting handler functions.
const std::vector<Row>& Rows() { return TheRows(); }

// ---- the chart panes' rows ----

const std::vector<Row>& PaneRows() {
  // Built from the chart pane catalogue on the first call and kept as it is. Each pane first gets
  // a row for each command it offers, then one for each route that no pop-up leads to.
  static const std::vector<Row> rows = [] {
    std::vector<Row> t;
    // the items' pop-ups show on every pane: their commands are every pane's offered ones
    std::vector<std::pair<UINT, UINT>> items;
    // Gathered before the main loop, because an item kind may stand in the catalogue after a pane
    // whose routes are tested against its commands.
    for (const PaneCatalogKind& k : ChartPaneCatalog())
      if (k.item)
        for (const PaneCatalogEntry& e : k.offered) items.push_back({e.id, e.last});
    for (const PaneCatalogKind& k : ChartPaneCatalog()) {
      // Marks where this pane's rows begin, so that merging and overlap tests leave the rows of
      // other panes alone.
      const std::size_t first = t.size();
      for (const PaneCatalogEntry& e : k.offered) {
        // one command in several pop-ups of the pane is one row with several places
        Row* same = nullptr;
        // Id range and caption must both agree for a merge. The same id under another caption
        // becomes a second row, which Check then reports as two meanings of one id.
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
        // Routing is asked first: a command the pane does not route is PaneUnrouted whatever
        // e.runs says. Of the routed ones, those that run become PaneCommand and the rest
        // PaneInert.
        r.act = !e.routed ? Act::PaneUnrouted : e.runs ? Act::PaneCommand : Act::PaneInert;
        t.push_back(std::move(r));
      }
      // Fixed before route rows are appended, so routes are compared with the offered commands and
      // not with rows made from other routes.
      const std::size_t offered = t.size();
      for (std::size_t n = 0; n < k.routes.size(); ++n) {
        const PaneCatalogRoute& route = k.routes[n];
        // a route behind an earlier one of the same ids is never reached
        bool shadowed = false;
        // Only a route lying wholly inside an earlier one is dropped: after 100-199, the route
        // 120-130 is shadowed but 190-210 is not, as 200 to 210 can still be reached.
        for (std::size_t m = 0; m < n && !shadowed; ++m)
          shadowed = k.routes[m].first <= route.first && route.last <= k.routes[m].last;
        if (shadowed) continue;
        bool any = false;
        // A route that shares even one id with an offered command, the pane's own or an item's,
        // gets no row of its own. Ranges meet when each starts no later than the other ends.
        for (std::size_t i = first; i < offered && !any; ++i) any = t[i].id <= route.last && route.first <= t[i].last;
        for (const auto& [id, last] : items) any = any || (id <= route.last && route.first <= last);
        if (any) continue;
        // What remains is routed but in no pop-up, so this row has neither caption nor pop-up
        // path.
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
  // At most one table per scope: AddExplorer replaces the one that is there. rows is derived from
  // this list and rebuilt whole by Read.
  std::vector<ExplorerTable> tables;
  std::vector<Row> rows;
};
std::vector<ExplorerEntry> OutputEntries() {
  std::vector<ExplorerEntry> out;
  // A null text becomes an empty caption, as a wide string must not be made from a null pointer.
  // An entry without an action gets Gate::None, which Read turns into ExplorerUnhandled.
  for (const OutputMenuEntry& e : OutputMenu())
    out.push_back({L"Output", e.id, e.text ? e.text : L"", e.action != OutputAction::None ? Gate::Runs : Gate::None});
  return out;
}

// Starts from an empty list and asks every table again, so pointers to explorer rows from before
// the call are no longer valid.
void Read(Explorers& e) {
  e.rows.clear();
  for (const ExplorerTable& t : e.tables) {
    // A table without an entry function takes its place in the list but gives no rows.
    if (!t.entries) continue;
    for (const ExplorerEntry& entry : t.entries()) {
      if (!entry.id) continue;  // a separator
      Row r;
      r.id = r.last = entry.id;
      r.scope = t.scope;
      r.caption = entry.caption;
      r.panePopups = {entry.popup};
      r.module = t.module;
      // Any gate other than Runs and Opens counts as unhandled, which Check reports as an entry no
      // handler runs.
      r.act = entry.gate == Gate::Runs ? Act::ExplorerRuns : entry.gate == Gate::Opens ? Act::MenuButton : Act::ExplorerUnhandled;
      e.rows.push_back(std::move(r));
    }
  }
}

Explorers& TheExplorers() {
  static Explorers e = [] {
    Explorers x;
    // The output pane and the attachment explorer are always present, in this order, before any
    // table added through AddExplorer.
    x.tables.push_back({Scope::OutputPane, L"COutputList", &OutputEntries});
    x.tables.push_back({Scope::AttachExplorer, L"CWSExplorerView", &wsexp::CommandEntries});
    Read(x);
    return x;
  }();
  return e;
}

}  // namespace

// Check uses this to choose its rule: explorer rows clash when they share a pop-up, other rows as
// soon as scope, pane and ids meet.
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
  // The newcomer takes over the old table's place, so replacing one does not change the order of
  // the scopes.
  if (same != e.tables.end()) *same = table;
  else e.tables.push_back(table);
  // All tables are read again, not just the new one, so every entry function must bear being
  // called more than once.
  Read(e);
}

// The reference stays good, but its rows are replaced by the next AddExplorer, so callers should
// not keep pointers to them.
const std::vector<Row>& ExplorerRows() { return TheExplorers().rows; }

// Looks in exactly this scope. A row for the single id wins over a range holding it, and among
// ranges the first in row order wins. Null means the scope has no such command.
const Row* Find(Scope scope, UINT id) {
  const Index& i = TheIndex();
  if (auto it = i.single.find({scope, id}); it != i.single.end()) return it->second;
  for (const Row* r : i.ranges)
    if (r->scope == scope && r->Holds(id)) return r;
  return nullptr;
}

// Searches from the narrowest scope outwards. ID_FILE_SAVE with a price tab shown is not among the
// price tab's rows unless a feature adds it there; ChartTab is tried next, then Document, which
// has it.
const Row* FindFor(UINT id, Scope shown) {
  if (const Row* r = Find(shown, id)) return r;
  for (Scope s : {Scope::ChartTab, Scope::Document, Scope::Frame})
    if (s != shown && Reaches(s, shown) && Find(s, id)) return Find(s, id);
  // Reached for commands of the frame under a tab, because Reaches does not let Frame rows through
  // to other scopes in the loop above.
  return Find(Scope::Frame, id);
}

// Stores the handler in the row found for this scope and id, replacing an earlier one. For a range
// any id in it will do, and the handler then belongs to the whole range. False means there is no
// such row.
bool Handle(Scope scope, UINT id, Handler handler) {
  const Row* row = Find(scope, id);
  if (!row) return false;
  // Find gives a const row inside the same vector, so its distance from the start is the index of
  // the row that may be changed.
  TheRows()[static_cast<std::size_t>(row - Rows().data())].handler = std::move(handler);
  return true;
}

// Whether any scope has the id. The set answers for single ids without a search per scope, and
// only the ranges have to be walked.
bool Known(UINT id) {
  const Index& i = TheIndex();
  if (i.ids.count(id)) return true;
  for (const Row* r : i.ranges)
    if (r->Holds(id)) return true;
  return false;
}

// Takes rows of this very scope, not of wider ones that reach it. The pointers stay valid, as the
// table no longer grows once it was read.
std::vector<const Row*> RowsOf(Scope scope) {
  std::vector<const Row*> out;
  for (const Row& r : Rows())
    if (r.scope == scope) out.push_back(&r);
  return out;
}

const Row* KeyCommand(const Key& key, Scope shown) {
  // Rows without a key have code 0, so an empty key would otherwise match the first of them.
  if (!key.code) return nullptr;
  const Row* found = nullptr;
  for (const Row& r : Rows()) {
    // A Frame binding passes this test only when shown is Frame, so with a tab in front the caller
    // has to ask for the frame's keys separately.
    if (!(r.key == key) || !Reaches(r.scope, shown)) continue;
    // the shown scope's own binding before a wider one's
    if (!found || r.scope == shown) found = &r;
  }
  return found;
}

// Pages not named here, such as File, Home and View, count as the frame's.
Scope PageScope(const std::wstring& page) {
  if (page == kPricePage) return Scope::PriceTab;
  if (page == kPFigurePage) return Scope::PFigureTab;
  if (page == kScanPage) return Scope::ScanTab;
  if (page == kFolioPage) return Scope::FolioTab;
  if (page == kModelPage) return Scope::ModelTab;
  return Scope::Frame;
}

// Returns one line of text per problem and an empty list when there is none; it changes nothing
// and does not throw on a clash. The rows may come from any of the lists, and the tests between
// rows see only what is in the span. Pairs are compared one with another, so the time grows with
// the square of the number of rows.
std::vector<std::wstring> Check(std::span<const Row> rows) {
  std::vector<std::wstring> problems;
  // Describes a row for the messages: a single id as 120 (frame, "Output"), a range as 120-129
  // with the same details.
  auto where = [](const Row& r) {
    return std::to_wstring(r.id) + (r.last != r.id ? L"-" + std::to_wstring(r.last) : L"") + L" (" + ScopeName(r.scope) +
           L", \"" + r.caption + L"\")";
  };
  for (std::size_t a = 0; a < rows.size(); ++a)
    for (std::size_t b = a + 1; b < rows.size(); ++b) {
      const Row &x = rows[a], &y = rows[b];
      // Ids meet when the ranges overlap: 10-20 and 20-25 share 20, while 10-19 and 20-25 do not.
      if (x.scope != y.scope || x.pane != y.pane || x.last < y.id || y.last < x.id) continue;
      if (IsExplorer(x.scope)) {
        // an explorer's entries meet in the pop-up the user opens: "Export" of a folder and of a
        // data set are one command under two captions
        const std::wstring* shared = nullptr;
        for (const std::wstring& p : x.panePopups)
          if (std::find(y.panePopups.begin(), y.panePopups.end(), p) != y.panePopups.end()) shared = &p;
        if (!shared) continue;
        // Both cases are problems and differ in wording: the same caption and action is a repeated
        // entry, anything else one id with two meanings.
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
      // Both orders of a pair come by, but Reaches holds one way between different scopes, so a
      // clash is reported once, with x as the narrower scope and y as the wider.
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
  // Filled completely before the next loop looks anything up, so a drop-down entry may come before
  // its button in the rows. The page is part of the key because a drop-down serves entries on its
  // own page.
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
      // A page takes rows of its own scope and of wider ones that reach it: a ChartTab row may
      // stand on the price page, a ScanTab row may not.
      if (!Reaches(r.scope, page) && !(page == Scope::Frame && r.scope == Scope::Document))
        problems.push_back(L"on the page \"" + std::wstring(p.page) + L"\" of another scope: " + where(r));
      if (!p.menu) buttons[{p.page, r.id}] = p.kind;
    }
  for (const Row& r : rows)
    for (const RibbonPlace& p : r.ribbon) {
      // A place without a page was reported above and is passed over here, as no string can be
      // made from its null page.
      if (!p.menu || !p.page) continue;
      auto it = buttons.find({p.page, p.menu});
      if (it == buttons.end() || it->second != Kind::Menu)
        problems.push_back(L"an entry of " + std::to_wstring(p.menu) + L", no drop-down of \"" + p.page + L"\": " + where(r));
    }
  // insert fails for a combination already present, which marks the second row as the clash. The
  // same key in different scopes is allowed, since KeyCommand prefers the shown scope's own
  // binding.
  std::set<std::tuple<Scope, int, int>> keys;
  for (const Row& r : rows)
    if (r.key.code && !keys.insert({r.scope, r.key.code, r.key.modifiers}).second)
      problems.push_back(L"a key taken twice in one scope: " + where(r));
  return problems;
}

}  // namespace cmdreg
