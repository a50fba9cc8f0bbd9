// What a chart pane's menus and commands are made of, without a window: the command ids, a menu
// model built from tables (the wx pop-up is made from it), the command table that routes a command
// and its update handler (the first route whose range holds the id wins), and the port through
// which the pane fills the properties pane.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "charts/model/axismenus.h"
#include "halvex/tree.h"
#include "uicontrols/props/propitems.h"
#include "platform/types.h"

class ChartCtrl;
class CZypropertiesWnd;
class ZypeerTarget;
class wxMenu;

// Update handlers set the state of a command through this (the axes' command-state interface).
using ChartCmdUI = AxisCmdUI;

namespace chartcmd {
constexpr UINT kCopyImage = 32799;
constexpr UINT kInspectShades = 32804;
constexpr UINT kSplits = 32807;
constexpr UINT kPeriodAxis = 32808;
constexpr UINT kNewFlag = 32809;
constexpr UINT kDToolDeleteType = 32826;
constexpr UINT kDToolDeleteAll = 32831;
constexpr UINT kDToolDelete = 32833;
constexpr UINT kDToolProperties = 32859;
constexpr UINT kShuffleUp = 32930;
constexpr UINT kShuffleDown = 32932;
constexpr UINT kHide = 32937;
constexpr UINT kRemove = 32939;
constexpr UINT kDToolCopy = 32963;
constexpr UINT kChartPaste = 32965;
constexpr UINT kDropEventSeries = 32968;
constexpr UINT kLabelProperties = 32991;
constexpr UINT kMarkupDrop = 33007;
constexpr UINT kPortfolioTrades = 33008;
constexpr UINT kTimelines = 33015;        // dynamic 33016-33019
constexpr UINT kEvents = 33020;           // dynamic 33021-33024
constexpr UINT kTrades = 33025;           // dynamic 33026-33029
constexpr UINT kAnnouncements = 33030;    // dynamic 33031-33035
constexpr UINT kSignalLine = 33134;
constexpr UINT kMarkupProperties = 33148;
constexpr UINT kMarkupLabelProperties = 32967;  // "Properties" of the markup labels' pop-up
constexpr UINT kModels = 33153;           // dynamic 33154-33157
constexpr UINT kModelTrade = 33158;
constexpr UINT kObjectCopy = 33182;
constexpr UINT kObjectPaste = 33183;
constexpr UINT kObjectDelete = 33200;
constexpr UINT kObjectEdit = 33201;
constexpr UINT kDivns = 33203;            // dynamic 33204-33207
constexpr UINT kReplayLimit = 33219;
constexpr UINT kReplayPlay = 33220;
constexpr UINT kReplayStep = 33221;
constexpr UINT kReplayMove = 33222;
constexpr UINT kReplayRewind = 33223;
constexpr UINT kReplayStop = 33224;
constexpr UINT kReplayStepBack = 33225;
constexpr UINT kReplayEnd = 33226;
constexpr UINT kReplayProperties = 33228;
constexpr UINT kDToolShow = 33251;
constexpr UINT kDToolEdit = 33252;
constexpr UINT kModelBegin = 33520;
constexpr UINT kModelEnd = 33521;
constexpr UINT kDCurveDelete = 33540;
constexpr UINT kDCurveProperties = 33541;
constexpr UINT kDCurveShow = 33542;
constexpr UINT kDCurveLimits = 33543;
constexpr UINT kHToolLimits = 33650;
constexpr UINT kHToolProperties = 33652;
constexpr UINT kHToolDelete = 33653;
constexpr UINT kShades = 33980;           // dynamic 33981-33985
constexpr UINT kShadeLoad = 33987;
constexpr UINT kShadeDrop = 33988;
// The stack's own items of the chart-area pop-up (the owner's add kinds, the hidden panes): ids no
// pane routes otherwise, so a choice is never taken for another command.
constexpr UINT kStackAddFirst = 34000, kStackAddLast = 34049;
constexpr UINT kStackShowFirst = 34050, kStackShowLast = 34099;
constexpr UINT kPlaceFirst = 34201;  // the tab's placing commands on the chart-area pop-up
constexpr UINT kPlaceLast = 34260;
}  // namespace chartcmd

// A command of the tab that arms a drawing tool, harmonic tool or curve fit for placing, offered on
// the chart-area pop-up of its panes; the tab handles it as it handles its ribbon button.
struct ChartPlacingCommand {
  enum class Family { Drawing, Harmonic, Curve };
  UINT tabCommand;
  std::wstring text;
  Family family;
};

// One kind of dynamic markup item: its anchor and the ids its items may take.
struct ChartMenuKind {
  UINT anchor;
  UINT first;
  UINT last;
};

// ---- menu model ----

class ChartMenu;
struct ChartMenuEntry {
  UINT id = 0;  // 0 with no sub-menu: a separator
  std::wstring text;
  bool checkable = false;
  std::unique_ptr<ChartMenu> sub;
};

// Table rows: a pop-up opens with kMenuPopup (its text the pop-up's) and closes with kMenuEnd.
struct ChartMenuRow {
  UINT id;
  const wchar_t* text;
  bool checkable = false;
};
constexpr UINT kMenuPopup = 0xFFFFFF01u;
constexpr UINT kMenuEnd = 0xFFFFFF02u;

class ChartMenu {
 public:
  ChartMenu() = default;
  ChartMenu(ChartMenu&&) = default;
  ChartMenu& operator=(ChartMenu&&) = default;
  // Appends the rows (nested pop-ups included).
  void AppendRows(const ChartMenuRow* rows, std::size_t count);
  template <std::size_t N>
  void AppendRows(const ChartMenuRow (&rows)[N]) {
    AppendRows(rows, N);
  }
  void Append(UINT id, const std::wstring& text, bool checkable = false);
  void AppendSeparator();
  ChartMenu& AppendPopup(const std::wstring& text);
  // Inserts an item just before the item `anchor`, wherever it lies (by command); false without it.
  bool InsertBefore(UINT anchor, UINT id, const std::wstring& text, bool checkable = false);
  const ChartMenuEntry* Find(UINT id) const;
  bool Has(UINT id) const { return Find(id) != nullptr; }
  // Every command id, depth first, in menu order.
  std::vector<UINT> Commands() const;
  const std::vector<ChartMenuEntry>& Entries() const { return m_items; }

 private:
  std::vector<ChartMenuEntry> m_items;
};

// The state an update handler leaves on one command, for menus built without a window.
class ChartCmdState : public ChartCmdUI {
 public:
  explicit ChartCmdState(UINT id) : m_id(id) {}
  UINT Id() const override { return m_id; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int c) override { check = c; }
  void SetRadio(bool on) override { check = on ? 1 : 0; }
  void SetText(const std::wstring& t) override { text = t; }
  bool enabled = true;  // a routed command without an opinion stays enabled
  int check = 0;
  std::wstring text;    // empty: the menu's own text

 private:
  UINT m_id;
};

// The seven kinds of dynamic markup items, in the order they are filled: events, shades,
// trades, models, dividends, time lines, announcements.
extern const ChartMenuKind kChartMenuKinds[7];
// Fills the dynamic markup items of a pane's pop-up.
void ChartCtrl_ContextMenu(ChartCtrl* ctrl, ChartMenu& menu);
// The pop-up of a markup's label (shade sets have their own).
ChartMenu MakeChartMarkupMenu(bool shadeSet);

// ---- command routing ----

struct ChartCommandRoute {
  UINT first;
  UINT last;
  std::function<void(UINT)> run;              // null: the command does nothing
  std::function<void(ChartCmdUI&)> update;    // null: enabled
};

class ChartCommandTable {
 public:
  void Add(UINT first, UINT last, std::function<void(UINT)> run, std::function<void(ChartCmdUI&)> update = {});
  void Add(UINT id, std::function<void(UINT)> run, std::function<void(ChartCmdUI&)> update = {}) {
    Add(id, id, std::move(run), std::move(update));
  }
  // The first route holding the id; null when none.
  const ChartCommandRoute* Find(UINT id) const;
  std::size_t Size() const { return m_routes.size(); }
  const std::vector<ChartCommandRoute>& Routes() const { return m_routes; }

 private:
  std::vector<ChartCommandRoute> m_routes;
};

// ---- the properties pane as the pane's commands see it ----

class ChartPropsPort {
 public:
  virtual ~ChartPropsPort() = default;
  virtual bool Available() = 0;
  // The pane to add items to (null in headless use).
  virtual CZypropertiesWnd* Pane() = 0;
  virtual bool Shows(const ZypeerTarget* target, const GUID& guid) = 0;
  // Empties the pane and binds it: edits come back as the sink code, or as a window message.
  virtual void Bind(ZypeerTarget* target, const GUID& guid, unsigned code) = 0;
  virtual void BindWindow(const GUID& guid, HWND window, unsigned message) = 0;
  virtual void ExpandAll() = 0;
};
// The application's default pane.
ChartPropsPort& DefaultChartPropsPort();

// ---- property pages as data (rendered into the pane; tests read them without one) ----

enum class ChartItemKind { Value, Pen, Font, Brush, Bnum, URL };
struct ChartPageItem {
  ChartItemKind kind = ChartItemKind::Value;
  std::wstring label, description;
  QevmsgField node;  // the stored item it edits
  std::vector<std::pair<std::wstring, DWORD>> options;  // Bnum
  DWORD current = 0;                                   // Bnum: the holder's value shown
};
struct ChartPageGroup {
  std::wstring label, description;
  std::vector<ChartPageItem> items;
};
struct ChartPage {
  std::vector<ChartPageGroup> groups;
  const ChartPageGroup* Find(const std::wstring& label) const;
};
// The reference-address items of the pane's chart type ("Wiki", "UTube1") under the group; the
// pane's toolbar gets the addresses. Returns the group.
CMFCPropertyGridProperty* LatchWithZypropsWnd_OHLCvRefURLs(ChartCtrl* ctrl, CZypropertiesWnd* pane,
                                                           CMFCPropertyGridProperty* group);
// Adds the groups (each at the top level, or under parent); returns the last one, null when none.
CMFCPropertyGridProperty* RenderChartPage(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent, ChartPage& page);

// ---- the wx face ----
// A wxMenu of the model. Every chart command reaches wx under the one rule of platform/wxids.h:
// handlers bind to CommandWxId(command) and read CommandFromWxId(id) back.
wxMenu* MakeChartWxMenu(const ChartMenu& menu);
// Called with each pane pop-up just before it is shown (tests close it from here).
void SetChartPopupHook(std::function<void(wxMenu&)> hook);
// Runs the handler over every command of a wx menu and applies what it set.
void UpdateChartWxMenu(wxMenu& menu, const std::function<void(ChartCmdUI&)>& handler);
