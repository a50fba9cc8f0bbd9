// IndicatorCtrl: the pane of one indicator beside the price chart. Every member of the family
// (ChartADXCtrl, ChartMACDCtrl, ...) is this frame reading one IndicatorRow: the row names the
// form, the series and its arguments, the axes' rules, the containers, the texts of the page,
// the menu and the commands, and picks the variants of the context menu, the left click and the
// routing of property edits. A member class only passes its row.
//
// Threads: user-interface thread only; a property edit arriving elsewhere is handed over first.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "charts/controls/chartctrl.h"
#include "charts/controls/panes/panekinds.h"

class GraphLabel;

// ---- the row ---------------------------------------------------------------------------------

// Containers a member makes.
enum : std::uint32_t { kPaneShades = 0x1, kPaneDTools = 0x2, kPaneHTools = 0x4, kPaneDCurves = 0x8 };

// Right-click variants.
enum : std::uint32_t {
  kPaneMenuHTools = 0x1,      // harmonic tools are hit-tested and offer their menu
  kPaneMenuLabelRect = 0x2,   // inside the own label's rectangle: the label pop-up
  kPaneMenuMarkupLabel = 0x4,  // a markup label gets the markup label's menu (before its own)
  kPaneMenuLabelOwn = 0x8,     // the own label too gets its own menu, not the pane's pop-up 0
  kPaneMenuLabelAny = 0x10     // any label: its own menu first, else pop-up 0 whatever its name
};

// Left-click bodies.
enum class PaneClick : std::uint8_t {
  kADX,       // drawing and harmonic tools hit with 0
  kShared,    // drawing tool with the key flags, no harmonic tool
  kCMF,       // kShared, then the context label goes to the focus holder
  kMACD,      // kShared plus the harmonic tool with the key flags
  kAroon      // kADX without the harmonic tool
};

// Routing of an edit of the chart page.
enum class PaneEdits : std::uint8_t {
  kFrame,      // control, form, context label; "Whatever" applied nowhere; answers 1
  kMACD,       // the chain's result; an unclaimed field offered to every series of the form
  kOwnSeries,  // control, form, own series; "?Whatever?" taken unapplied
  kOwnSeriesLabelOne  // kOwnSeries, but an edit of the context label's page answers 1
};

// Commands beyond the frame's.
enum class PaneAction : std::uint8_t {
  kBuySignals,
  kSellSignals,
  kSmoothing,
  kAroonUpDown,
  kAroonOscillator,
  kLabelRange,   // to the context label, whose page is shown again
  kSeriesRange,  // to the context label's series
  kCalcType,     // the own series' calculation type `value`, radio-marked (SLOPE)
  kVariant,      // the own series' calculation type `value`, check-marked, the label's page (STO)
  kContextLabelPage  // the context label shows its page
};
struct PaneExtra {
  UINT first;
  UINT last;
  PaneAction action;
  std::int32_t value = 0;
};

// One pop-up of the member's menu resource.
struct PanePopup {
  std::wstring title;
  std::vector<ChartMenuRow> rows;
};

struct IndicatorRow {
  // --- names ---
  const wchar_t* type = nullptr;       // chart type, form, value axis and its title, series tag
  const wchar_t* className = nullptr;  // "ChartADXCtrl": window name; + "_CLASSNAME", + "::Create"
  const wchar_t* seriesTag = nullptr;  // the own series' tag and the cursor's series when not `type`
  // --- form ---
  std::function<GraphDSeries*()> makeSeries;  // the series with its constructor's arguments; null: none
  bool periodKeeps8192 = false;  // the period axis keeps style 0x2000 (CCI, OBV)
  bool periodAnnotationsExact = false;  // the period axis' annotations are exactly 3 (VORTEX)
  bool formStyleFirst = false;  // the form's style 512 before it declares its items
  std::uint32_t valueStyleSet = 0, valueStyleClear = 0;  // the value axis' own style change
  std::uint32_t containers = kPaneShades | kPaneDTools | kPaneDCurves;
  bool drawStyleAgain = false;  // KST: the series' draw style is set again once attached
  // --- properties ---
  bool keepsItem = false;  // a value stored in the control's item stays (ADX, Aroon)
  bool noRefs = false;     // no reference-address node at all
  const wchar_t* wiki = nullptr;   // default reference addresses (null: none)
  const wchar_t* video = nullptr;
  const wchar_t* comboTag = nullptr;
  const wchar_t* refGroup = nullptr;
  const wchar_t* refDescription = nullptr;
  bool expandRefs = false;    // the reference group is expanded (ADX)
  bool seriesStacks = false;  // each series' stack groups on the chart page (MACD, PPO)
  bool pageSeriesItems = false;  // the own series' items follow the chart page
  bool pageExpandAll = false;    // and the whole grid is expanded
  // --- menu and commands ---
  UINT menuId = 0;
  std::vector<PanePopup> menu;  // popup 0 the label's, 1 the chart's
  UINT chartProperties = 0;
  UINT labelProperties = 0;  // 0: the label's "Properties" goes through the label range
  UINT labelInspect = 0;
  bool labelPropsFocus = false;  // Coppock: the label goes to the focus holder first
  std::uint32_t menuFlags = 0;
  PaneClick click = PaneClick::kShared;
  PaneEdits edits = PaneEdits::kFrame;
  std::vector<PaneExtra> extras;  // searched after the frame's commands
  std::vector<UINT> deadLabelItems;  // label pop-up items shown disabled and routed nowhere

  std::wstring WindowClass() const { return std::wstring(className) + L"_CLASSNAME"; }
  std::wstring Module() const { return std::wstring(className) + L"::Create"; }
};

// ---- the frame -------------------------------------------------------------------------------

// What a right click chose.
enum class PaneMenu {
  None, LabelPopup, LabelOwn, MarkupLabel, DTool, HTool, DCurve, Markup, Series, LabelRect, Chart, Axis
};
// What a left click showed.
enum class PanePage {
  Skipped, Label, Markup, Axis, DTool, HTool, DCurve, Series, Chart, Empty
};

class IndicatorCtrl : public ChartCtrl {
  DECLARE_ZYPEER_MAPS(IndicatorCtrl, ChartCtrl)
 public:
  IndicatorCtrl(const IndicatorRow& row, const wchar_t* name);
  ~IndicatorCtrl() override;

  const IndicatorRow& Row() const { return *m_row; }
  // Registers the member's window class once per process; 1 (also when it was there).
  int RegisterClassName();
  // How many times this class was registered (0 or 1).
  static int ClassRegistrations(const wchar_t* windowClass);

  // The form with its axes, series, containers and markups; the window unless scanning (a
  // scanning control builds on 800 x 250). Returns what ChartCtrl::Create returned.
  int Create(long style, const RECT& rect, wxWindow* parent, int id);
  using ChartCtrl::Create;

  // --- properties ---
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  QevmsgField& r_GridProps() override { return m_props; }
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  const GUID& ChartPageGuid() const { return m_pageGuid; }
  // What the last chart page showed: its combo tag, its heading and whether it was expanded,
  // and the series whose stack groups it listed (in order).
  struct PageShown {
    std::wstring comboTag, group, description;
    bool expanded = false;
    std::vector<std::wstring> seriesStacks;
    bool seriesItems = false;  // the own series added its items
    bool gridExpanded = false;
  };
  const PageShown& LastPage() const { return m_lastPage; }
  int On_ZypmsgProperties(QevmsgField* tree, std::uint64_t w, std::int64_t l);

  // --- menus and commands ---
  // Popup `index` of the member's menu (empty past its last one).
  ChartMenu Popup(std::size_t index) const;
  ChartMenu ChartAreaMenu() override { return Popup(1); }
  void BuildCommandTable(ChartCommandTable& table) override;
  // The states of the label pop-up's items as they are shown.
  std::vector<ChartCmdState> LabelPopupStates();
  virtual void OnChartProperties();
  void OnLabelProperties();
  void OnLabelInspect();
  // The context label's page (a label's own "Properties").
  void OnContextLabelPage();
  const wchar_t* SeriesTag() const { return m_row->seriesTag ? m_row->seriesTag : m_row->type; }
  GraphDSeries* OwnSeries() const;
  GraphLabel* OwnLabel() const;

  // --- clicks (client coordinates) ---
  // Hit-tests at the point as the member does and chooses the menu (the model is filled for
  // the pane's own pop-ups).
  PaneMenu ContextMenuAt(CPoint client, bool keyboard, ChartMenu& menu);
  void OnContextMenuAt(CPoint screen, bool keyboard);
  void OnLButtonUpAt(std::uint32_t flags, CPoint pt) override;
  PanePage LastClickPage() const { return m_lastClick; }
  // The label the pane last asked for its page through its own commands (null: none yet).
  const GraphLabel* LastLabelPage() const { return m_lastLabelPage; }

 protected:
  const QevmsgField& PropsNode() const { return m_props; }
  // Fills the context selections at the point (tests put their own hits here). `click`: the
  // left button's hit tests with its key flags, else the right button's.
  virtual void HitTest(CPoint pt, std::uint32_t keyFlags, bool click);
  // Whether a label offers a pop-up of its own at the point.
  virtual bool LabelOffersMenu(GraphLabel* label, CPoint pt);
  // Shows a label's, tool's, curve's, markup's, series' or axis' own menu.
  virtual void ShowOwnMenu(PaneMenu kind, CPoint client);
  // Steps of building the form a member may do its own way: the horizontal axes ("Period" at
  // the bottom, "Top"), the series, and what comes after the containers, before the markups.
  virtual void BuildHorizontalAxes(GraphForm* f);
  virtual GraphDSeries* MakeSeries() { return m_row->makeSeries ? m_row->makeSeries() : nullptr; }
  virtual void BeforeMarkups() {}
  QevmsgField& PropsNodeRef() { return m_props; }
  // The form with its axes, series, containers and markups in the rectangle.
  virtual void BuildForm(const CRect& rc);
  PageShown& LastPageRef() { return m_lastPage; }

 private:
  int EditChartPage(QevmsgField* tree);
  bool LabelPopupOpen() const { return m_labelPopupOpen; }
  void ToggleSignals(bool buy);
  void UpdateSignals(ChartCmdUI& ui, bool buy);
  void SetAroonStyle(bool oscillator);
  // SLOPE's fits (recalculated, the label's page again) and STO's variants (laid out again, the
  // page of the pane's own label).
  void SetSeriesCalcType(std::int32_t type, bool variant);

  const IndicatorRow* m_row;
  QevmsgField m_props;
  GUID m_pageGuid;
  PageShown m_lastPage;
  PanePage m_lastClick = PanePage::Skipped;
  const GraphLabel* m_lastLabelPage = nullptr;
  bool m_labelPopupOpen = false;
};

// ---- creation by type name ------------------------------------------------------------------

// The current type name of an older one ("StdDev" is "STDEV", "Williams" is "WmR"); others as given.
const wchar_t* CurrentPaneType(const wchar_t* type);
// Registers a maker under a type name over the kinds' table (a later one for the same name wins).
void RegisterChartPane(const wchar_t* type, ChartPaneMaker maker);
// The maker of a type name, a registered one first, then the kinds' table's; null when none.
ChartPaneMaker FindChartPane(const wchar_t* type);
std::vector<std::wstring> ChartPaneTypes();
// What a tab does to make a pane: an older type name's stored item renamed to the current name
// first (the pane then takes that name when it had the old one), the constructor under `name`,
// the period unit, registration as
// a child target of `creator` with the order -127, CreateGridProps(creatorObject, node) and
// Create(style, rect, parent, id). Null for an unknown type.
ChartCtrl* CreateChartPane(const wchar_t* type, const wchar_t* name, std::uint32_t unit, ZypeerTarget* creator,
                           GraphObject* creatorObject, QevmsgField& node, long style, const RECT& rect,
                           wxWindow* parent, int id);
