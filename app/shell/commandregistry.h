// The program's commands as one registry: one row per command, saying what it is (id, caption,
// prompt, icon), where a user finds it (ribbon page and group, the tab pop-up, a key), whose it
// is (its scope: the frame, or the tab of a kind that is shown), what it needs to be enabled, and
// how the scope's target handles it. The ribbon, the tab pop-up and the key table are built from
// the rows; a chart tab's command map and the stack view's tools and modes read theirs from here.
// The shell writes its own rows (the frame's, the document's, the browser tab's); each feature adds
// its tabs' rows at start (AddRows), so the shell names no command of another feature.
//
// Within a scope an id has one meaning. Every row carries its handler, given by the feature that
// owns it; the frame runs it, and a tab's row runs on the tab shown (activetabs.h). Two scopes may
// use one number for different commands, as the chart panes' own menus do (they keep their table
// in the charts library and never pass an id up to the tab).
//
// Threads: the user-interface thread only (the rows themselves are built once and never change).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/types.h"

enum class TabViewKind;

namespace cmdreg {

// Whose command: the frame's, or the tab's of a kind while such a tab is shown.
enum class Scope : std::uint8_t {
  Frame,        // the main window: files, panes, looks, the closing groups
  Document,     // the tab shown, whatever its kind (Save, Save As, Close)
  ChartTab,     // either chart tab's stack view: tools, modes, advisor, web references
  PriceTab,     // the price-chart tab
  PFigureTab,   // the point-and-figure tab
  ScanTab,      // the scanner tab
  ScriptTab,    // the script editor tab
  FolioTab,     // a portfolio's transaction or dividend list
  ModelTab,     // a model's transaction list
  DataSetList,  // a data store's data-set list (either kind)
  BrowserTab,   // a browser tab
  ChartPane,    // a chart pane's pop-ups, the pane kind a field of the row (PaneRows)
  // the explorer panes' pop-ups (ExplorerRows)
  StoreExplorer,      // a data store's explorer
  WorkspaceExplorer,  // the workspace explorer
  ScriptsMap,         // a scripts map's explorer
  FolioExplorer,      // a portfolio's explorer
  ModelExplorer,      // a model's explorer
  OutputPane,         // the output pane (its table is the shell's: always there)
  AttachExplorer,     // an attachment's explorer without a pane of its own (the shell's too)
};
const wchar_t* ScopeName(Scope s);
// The scope of the tab kind shown (Frame when none or a kind without commands of its own).
Scope ScopeOf(TabViewKind kind);
// A row of scope `row` goes to the target of the scope shown: the same scope, or a scope the shown
// tab takes too (a chart tab takes the stack view's, every tab takes the document's).
bool Reaches(Scope row, Scope shown);
// Whether a row of the scope goes to a tab that holds chart panes (a chart tab, the stack view,
// the document).
bool HoldsPanes(Scope s);

// How the ribbon shows a command. Edit: a text box whose Return or leaving runs the command;
// Menu: a drop-down button that runs nothing and opens its entries; DatePicker: a box with a date
// and a calendar, put in the button's place as its page is first shown, whose picked day runs the
// command (the handler reads the picker's date).
enum class Kind { Button, Check, Radio, Edit, Menu, DatePicker };

// What a command needs to be enabled, checked by the frame before its target is asked.
enum Need : unsigned {
  kNeedNothing = 0,
  kNeedWorkspace = 1,  // a workspace is open
  kNeedTab = 2,        // some tab is open
  kNeedChartTab = 4,   // a chart tab is shown
  kNeedBars = 8,       // the chart shown has bars (placing tools, cursors and fits work on them)
  kNeedDrawing = 16,   // the chart shown holds a drawing tool
};
// The state the needs are checked against, taken by the frame once per idle: its own, then the
// shown tab's (FlagSource).
struct Flags {
  bool workspace = false;
  bool anyTab = false;
  Scope shown = Scope::Frame;
  bool bars = false;
  bool drawing = false;
  bool operator==(const Flags&) const = default;
};
bool Meets(unsigned needs, const Flags& flags);

// A tab whose state some rows need (a chart tab: its bars and drawings).
class FlagSource {
 public:
  virtual ~FlagSource() = default;
  virtual void AddFlags(Flags& flags) const = 0;
};

// What the shell reads of a row beyond its handler: a chart pane's route, an explorer's entry, a
// drop-down. A feature's own sorts of rows are its role (Row::role), in the feature's terms.
enum class Act : std::uint8_t {
  Own,         // the target's handler for this id
  MenuButton,  // a drop-down button, or a pop-up's sub-menu: enabled, runs nothing itself
  // a chart pane's
  PaneCommand,   // a route of the pane's command table carries it out
  PaneInert,     // a route holds it but carries nothing out (shown disabled)
  PaneUnrouted,  // offered on a pop-up, held by no route of the pane
  // an explorer's
  ExplorerRuns,       // the explorer's handler runs it
  ExplorerUnhandled,  // offered on a pop-up, run by no handler of the explorer
};

// What a command shows while its state is asked: enabled, checked where the target says, and a
// text of its own where the target names it (a web reference's site).
struct State {
  bool enabled = true;
  std::optional<bool> checked;
  std::optional<std::wstring> text;
};

// How a row's command runs on its scope's target, an object of type T: the frame, or what runs
// the commands of the tab shown (activetabs::OnFront). The frame looks the target up as the
// command comes (null: none of that type, and the command runs nothing and shows disabled); a
// target may also run a row on itself (a chart tab's commands it posts itself). Without a state
// the command is enabled while its target is there.
class Handler {
 public:
  Handler() = default;
  template <typename T>
  static Handler Of(T* (*target)(), void (*run)(T&, UINT), void (*state)(T&, UINT, State&) = nullptr) {
    Handler h;
    h.m_type = &typeid(T);
    h.m_target = [target]() -> void* { return target ? target() : nullptr; };
    h.m_run = [run](void* t, UINT id) { run(*static_cast<T*>(t), id); };
    if (state) h.m_state = [state](void* t, UINT id, State& s) { state(*static_cast<T*>(t), id, s); };
    return h;
  }
  explicit operator bool() const { return static_cast<bool>(m_run); }
  // On the target looked up: false when there is none.
  bool Run(UINT id) const { return RunOn(Target(), id); }
  bool StateOf(UINT id, State& s) const { return StateOn(Target(), id, s); }
  // On a target given: false when it is not of the handler's type.
  template <typename T>
  bool RunOn(T& target, UINT id) const {
    return m_type && *m_type == typeid(T) && RunOn(static_cast<void*>(&target), id);
  }
  template <typename T>
  bool StateOn(T& target, UINT id, State& s) const {
    return m_type && *m_type == typeid(T) && StateOn(static_cast<void*>(&target), id, s);
  }

 private:
  void* Target() const { return m_target ? m_target() : nullptr; }
  bool RunOn(void* target, UINT id) const {
    if (!target || !m_run) return false;
    m_run(target, id);
    return true;
  }
  bool StateOn(void* target, UINT id, State& s) const {
    if (!target || !m_run) return false;
    if (m_state) m_state(target, id, s);
    return true;
  }

  const std::type_info* m_type = nullptr;
  std::function<void*()> m_target;
  std::function<void(void*, UINT)> m_run;
  std::function<void(void*, UINT, State&)> m_state;
};

// A place on the ribbon. text: the button's own caption where it differs from the row's.
struct RibbonPlace {
  const wchar_t* page;
  const wchar_t* group;
  Kind kind = Kind::Button;
  UINT menu = 0;  // an entry of that drop-down button of the page, not a button of its own
  const wchar_t* text = nullptr;
  std::uint16_t order = 0;  // position on the page (0: in row order)
  const wchar_t* prompt = nullptr;  // the button's own prompt where it differs from the row's
};

struct Key {
  int code = 0;  // a wx key code
  int modifiers = 0;
  bool operator==(const Key&) const = default;
};

struct Row {
  UINT id = 0;
  UINT last = 0;  // the family's last id (the panes of a stack, the AI addresses); id when one
  Scope scope = Scope::Frame;
  std::wstring caption, prompt;  // prompt: the status bar's text, the tooltip after a newline
  const char* icon = nullptr;    // an icon name (platform/ui/icons.h); null for none
  std::vector<RibbonPlace> ribbon;
  const wchar_t* tabPopup = nullptr;  // its text on the tab's pop-up menu (with its mnemonic)
  Key key;
  unsigned needs = kNeedNothing;
  Act act = Act::Own;
  // what the row is to the feature that owns it, in the feature's terms (the chart tabs':
  // charts::ChartAct), with its argument (a placing tool's kind) and whether it acts on the panes
  // shown only; the shell never reads them
  std::uint8_t role = 0;
  std::uint32_t arg = 0;
  bool visibleOnly = false;
  const wchar_t* module = nullptr;  // the handler's name in reports
  // an explorer's row: the pop-up it is on in panePopups ("Data Set", "Data Set|Export"), one row
  // per entry.
  // a chart pane's row: the pane kind ("Price", "MACD", "Volume", "PFigure") and where its pop-ups
  // offer it ("Chart|Markups|Event Series..."); no place: routed by the pane, offered by none of
  // its tables (an object's own menu, or nowhere)
  std::wstring pane;
  std::vector<std::wstring> panePopups;
  // how it runs on its scope's target, given by the feature that owns the target (Handle)
  Handler handler;

  bool Holds(UINT x) const { return x >= id && x <= last; }
  // The status text: the prompt up to its newline.
  std::wstring Help() const;
};

// One row as a feature writes it: the fields a row leaves out keep their defaults.
class RowBuilder {
 public:
  RowBuilder(UINT id, Scope scope, const wchar_t* caption, const wchar_t* prompt) {
    m_row.id = m_row.last = id;
    m_row.scope = scope;
    m_row.caption = caption;
    m_row.prompt = prompt;
  }
  RowBuilder& On(const wchar_t* page, const wchar_t* group, Kind kind = Kind::Button, UINT menu = 0,
                 const wchar_t* text = nullptr, std::uint16_t order = 0, const wchar_t* prompt = nullptr) {
    m_row.ribbon.push_back({page, group, kind, menu, text, order, prompt});
    return *this;
  }
  RowBuilder& Icon(const char* name) {
    m_row.icon = name;
    return *this;
  }
  RowBuilder& Needs(unsigned needs) {
    m_row.needs = needs;
    return *this;
  }
  RowBuilder& Does(Act act) {
    m_row.act = act;
    return *this;
  }
  // The row's role for the feature that owns it (an enum of the feature's, one byte).
  template <typename Role>
  RowBuilder& Plays(Role role, std::uint32_t arg = 0, bool visibleOnly = false, const wchar_t* module = nullptr) {
    m_row.role = static_cast<std::uint8_t>(role);
    m_row.arg = arg;
    m_row.visibleOnly = visibleOnly;
    m_row.module = module;
    return *this;
  }
  RowBuilder& Through(UINT last) {
    m_row.last = last;
    return *this;
  }
  RowBuilder& Popup(const wchar_t* text) {
    m_row.tabPopup = text;
    return *this;
  }
  RowBuilder& KeyIs(int code, int modifiers = 0) {
    m_row.key = {code, modifiers};
    return *this;
  }
  Row Take() { return std::move(m_row); }

 private:
  Row m_row;
};

// The tabs' ribbon pages.
inline constexpr const wchar_t* kPricePage = L"Price Chart";
inline constexpr const wchar_t* kPFigurePage = L"Point && Figure";
inline constexpr const wchar_t* kScanPage = L"Scan";
inline constexpr const wchar_t* kFolioPage = L"Portfolio";
inline constexpr const wchar_t* kModelPage = L"Modelling";
// Yearly .. daily, as the period-unit rows are laid out on every page.
inline constexpr const char* kPeriodIcons[] = {"period-yearly", "period-quarterly", "period-monthly", "period-weekly",
                                               "period-daily"};

// The rows of a feature's tabs, added by the feature at start: the frame's own rows first, then
// the features' in the order they are added (a page's rows keep their order). A feature adds its
// rows once (a second add of the same rows is ignored), before anything reads the rows: the
// ribbon and the key table hold on to them. An add after the rows were read throws
// std::logic_error.
void AddRows(std::vector<Row> (*rows)());
// A feature's function that gives its rows their handlers (Handle), run once: as the rows are
// read, or at once when they were. The feature's windows call it as they are made, and the
// program's start for every feature, so a tab's rows carry their handlers before it is shown.
void HandleWith(void (*handle)());

// Every row, in the order the ribbon lays them out (the chart panes' rows apart: PaneRows).
const std::vector<Row>& Rows();
// The chart panes' rows, read from the tables the panes build their pop-ups and routes from: every
// entry of each pane kind's pop-ups, then each route of its command table no pop-up offers.
const std::vector<Row>& PaneRows();

// ---- the explorers' pop-ups ----
// The explorer libraries sit above the shell: each gives its pop-up table in this form, read from
// the table its pop-ups are built from, and the program adds it at start (AddExplorer).
enum class Gate : std::uint8_t {
  Runs,   // a handler of the explorer runs it
  Opens,  // opens a sub-menu made as the pop-up opens; runs nothing itself
  None,   // no handler: Check refuses it
};
struct ExplorerEntry {
  std::wstring popup;  // the pop-up's name, a sub-menu's after "|"
  UINT id = 0;
  std::wstring caption;
  Gate gate = Gate::None;
};
struct ExplorerTable {
  Scope scope = Scope::Frame;
  const wchar_t* module = nullptr;  // the handler's name in reports
  std::vector<ExplorerEntry> (*entries)() = nullptr;
};
bool IsExplorer(Scope scope);
// Adds an explorer's table; a later table of the same scope replaces the earlier one.
void AddExplorer(const ExplorerTable& table);
// One row per entry of the explorers' pop-ups (separators left out), in the tables' order: the
// output pane's, then those added.
// The rows are read again after each AddExplorer, which leaves earlier references dangling.
const std::vector<Row>& ExplorerRows();

// The row of the id in the scope; null when the scope has none.
const Row* Find(Scope scope, UINT id);
// The row the command goes to while `shown` is the scope shown: its own scope's first, then the
// scopes it reaches; null when the id is none of theirs.
const Row* FindFor(UINT id, Scope shown);
// Gives the row of the id in the scope its handler (a later one replaces it); false when the scope
// has no row of the id. A family of ids takes one handler, which reads the id it runs.
bool Handle(Scope scope, UINT id, Handler handler);
// Whether any scope has the id.
bool Known(UINT id);
// The rows of a scope.
std::vector<const Row*> RowsOf(Scope scope);
// The command of a key while `shown` is the scope shown; null when none.
const Row* KeyCommand(const Key& key, Scope shown);

// What is wrong with a table of rows: an id with two meanings in one scope (two rows holding it
// with different captions or handlers; for the chart panes, within one pane kind; for an
// explorer, within one of its pop-ups, where one id twice is refused too), a chart pane's entry
// that the pane does not route itself with another meaning on a chart tab, an explorer's entry
// that no handler runs, a ribbon place of a page whose scope cannot reach the row, a menu entry
// whose button is not a drop-down of that page, a key taken twice in one scope. Empty when nothing
// is.
std::vector<std::wstring> Check(std::span<const Row> rows);

// The scope of a ribbon page's commands (the page's tab kind; the standing pages are the frame's).
Scope PageScope(const std::wstring& page);

}  // namespace cmdreg
