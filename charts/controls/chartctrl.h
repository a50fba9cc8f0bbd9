// ChartCtrl: a chart pane. It is a chart object (owns one GraphForm, answers the chart stack's
// sink notices) and, unless it is scanning, a wx window that paints its form into a back buffer.
// The controls of a tab are chained in display order.
//
// Overlays (inspection crosshair, replay bars, advisor and curve limit bars, scan reference bar)
// are drawn over a kept copy of the last composed frame: moving one restores its old strip from
// that copy and draws the new strip, so the form is never re-composed for a move.
//
// Threads: user-interface thread only. Every sink handler but On_Period first swaps onto that
// thread (0x9FFF through the main window).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/window.h>

#include "charts/model/axismenus.h"
#include "charts/model/graphform.h"
#include "charts/model/graphobject.h"
#include "charts/series/base/graphdseries.h"
#include "charts/series/base/graphlabel.h"
#include "platform/canvas.h"
#include "platform/messages.h"
// Pane properties, menus and commands, replay, markups (see the grouped block in ChartCtrl).
#include "charts/model/chartcommands.h"
#include "uihelpers/asker.h"

class GraphDSeries;
namespace plat {
class WxSinkPump;
}
class GraphMarkup;
class GraphMarkupModels;

// Sink codes of the chart stack and its panes.
enum : std::uint32_t {
  CSTK_PERIOD = 2817,
  CSTK_PROPERTIES = 3057,
  CSTK_CURSOR = 2818,
  CSTK_INSPECT = 2819,
  CSTK_INSPECTCTRL = 2820,
  CSTK_SHADES = 2821,
  CSTK_HTOOL = 2824,
  CSTK_DTOOL = 2827,
  CSTK_REQUEST = 2829,
  CSTK_BAR = 2834,
  CSTK_REPLAYPLAY = 2841,
  CSTK_CTRLCHART = 2842,
  CSTK_REPLAY = 2843,
  CSTK_EADVISOR = 2847,
  CSTK_DCURVE = 2848,
  CSTK_RELEASE = 2849,
};

// Recalculation bits the control keeps for itself.
constexpr std::uint32_t CHART_RECALC_SHADESETS = 0x80;
constexpr std::uint32_t CHART_RECALC_VPORT = 0x10000000;
constexpr int kChartMaxLayoutPasses = 6;
// The harmonic tool's properties command, posted when the stack hands the pane a tool to edit.
constexpr UINT CHART_CMD_HTOOLPROPS = 33652;
// The command that shows the period axis's page again.
constexpr UINT CHART_CMD_PERIODPROPS = 33586;
// Commands reach wx as menu events under CommandWxId (platform/wxids.h).
// The first context-menu id of the stack's shade sets (one per set, in "Shadesy" order).
constexpr UINT CHART_SHADESET_MENU0 = 33981;

// One shade of notice 2821: the binary value of the notice's node. A shorter value is refused; a
// longer one is read from its start, its shown flag from its last four bytes.
#pragma pack(push, 4)
struct SChartShade {
  double begin = 0;
  double end = 0;
  std::uint32_t colour = 0;
  std::uint32_t shown = 0;
};
#pragma pack(pop)
static_assert(sizeof(SChartShade) == 24);

// An overlay strip now drawn over the composed frame: x (or y) and whether it is there.
struct ChartBar {
  std::int32_t x = -1;
  std::int32_t flag = 0;
};

class ChartCtrl : public GraphObject, public ChartWnd, public wxWindow {
  DECLARE_ZYPEER_MAPS(ChartCtrl, GraphObject)
 public:
  ChartCtrl(const wchar_t* typeName, const wchar_t* windowName);
  ~ChartCtrl() override;

  // Makes the window (not when scanning), "RefHeight", the sinks and the eight registrations.
  // parent may be null only for a scanning control. Nonzero on success.
  virtual int Create(const wchar_t* className, const wchar_t* windowName, long style, const RECT& rect,
                     wxWindow* parent, int id, void* context);
  // A scanning control never gets a window.
  void SetScanning(int on) { m_bScanning = on; }

  // The form the derived Create built: owned by the control, a child target with order 0xFF81.
  void AttachForm(GraphForm* form);
  GraphForm* GetGraphForm() const { return form; }

  // --- chain ---
  void LinkChart(ChartCtrl* prev, ChartCtrl* next);
  void UnlinkChart();
  void SwapChart(ChartCtrl* other);
  ChartCtrl* PrevChart() const { return prevChart; }
  ChartCtrl* NextChart() const { return nextChart; }
  // The first control of the chain this one is in.
  ChartCtrl* HeadChart() {
    ChartCtrl* head = this;
    while (head->prevChart) head = head->prevChart;
    return head;
  }

  // --- accessors ---
  const std::wstring& GetChartType() const { return chartType; }
  std::uint32_t GetChartCtrlSink() const { return stackSink; }
  std::uint32_t GetOwnSink() const { return ownSink; }
  std::uint32_t OHLCvPeriod() const { return periodUnit; }
  double GetReplayCursor() const { return replayCursor; }
  double GetReplayLimit() const { return replayLimit; }
  std::int32_t ReferenceHeight();
  QevmsgField& r_GridProps() override { return chartProps; }
  void Connect2ChartStackProps(QevmsgField* node);
  std::uint32_t GetCommandId() const { return commandId; }
  void SetCommandId(std::uint32_t id) { commandId = id; }
  int IsValid(int) const override { return 1; }

  // --- ChartWnd ---
  HWND GetSafeHwnd() const override;
  void Invalidate(BOOL erase = TRUE) override;
  bool HasUpdateRegion() const override { return m_needCompose; }
  CDC* GetDC() override;
  void ReleaseDC(CDC*) override {}

  // --- layout ---
  int RecalcLayout(DWORD mask, int deep) override;
  std::uint32_t SetRecalcMask(DWORD set, DWORD clear) override;
  std::uint32_t GetRecalcSummary() override;
  int DoRecalcMask(DWORD mask) override;
  std::uint32_t SetPaintState(DWORD set, DWORD clear) override;
  // Its background clears a fresh frame: an override draws after calling it, never before.
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  virtual int SetZoomPeriod(double from, double to);
  double ZoomMin() const { return zoomMin; }
  double ZoomMax() const { return zoomMax; }
  virtual std::uint32_t& SetPUnits(std::uint32_t unit);
  int GetDaysInWeek();
  int PYCB_VisualsEoD(int on) override;

  // --- painting ---
  // The paint sequence for a client of w x h: at most six layout passes, composition of the form
  // into the kept frame when it is stale, the frame copied to the screen buffer and the overlays
  // drawn over it. False when painting is suppressed (nothing drawn, paint state kept). The
  // paint handler shows the screen buffer; off-screen tests and the benchmark call this directly.
  bool PaintInto(int w, int h);
  // How many times the form was composed, for the probes.
  std::uint64_t CompositionCount() const { return m_compositions; }
  // The frame without overlays; null before the first paint.
  plat::BackBuffer* ComposedFrame() { return m_frame.get(); }
  // The frame plus the overlays, made from the frame when first asked after a composition; null
  // before the first paint.
  plat::BackBuffer* Screen();

  // --- overlays (client coordinates; -1 erases) ---
  void DoDraw_CursorInspect(CPoint at);
  void DoDraw_CursorLimit();
  void DoDraw_CursorReplay(CPoint at);
  void DoDraw_PythonLimits();
  void DoDraw_DCurveLimits();
  void DoDraw_CursorRefDate();
  CPoint InspectLines() const { return inspectLines; }

  // --- sink handlers ---
  int On_Period(std::uint64_t w, std::int64_t l);
  // The name the tab's extra-axis requests call; the same operation as On_Period.
  int On_ExtraAxis(std::uint64_t w, std::int64_t l) { return On_Period(w, l); }
  // Applies an axis synchronisation tree (UpdateGridProps with code 2); an item the control does
  // not know is reported as an error event. Always 1.
  int On_SyncPropsChart(QevmsgField* tree, std::uint64_t w, std::int64_t l);
  int On_Cursor(std::uint64_t w, std::int64_t l);
  int On_Inspect(std::uint64_t w, std::int64_t l);
  int On_InspectCtrl(std::uint64_t w, std::int64_t l);
  int On_CtrlChart(std::uint64_t w, std::int64_t l);
  int On_CtrlReplay(std::uint64_t w, std::int64_t l);
  int On_CtrlEAdvisor(QevmsgField* tree, std::uint64_t w, std::int64_t l);
  // 2849 (1 or 2): lParam is a series with a reference handed over by the sender; it is
  // disabled, removed from the form and that reference released.
  int On_CtrlReleaseObject(std::uint64_t w, std::int64_t l);
  int On_DToolItem(std::uint64_t w, std::int64_t l);
  int On_HToolItem(std::uint64_t w, std::int64_t l);
  int On_DCurveItem(std::uint64_t w, std::int64_t l);

  // --- placing (drawing tools, harmonic tools, curve fits); kind 0 ends the placing ---
  virtual void DToolItemEoD(std::uint32_t kind);
  virtual void HToolItemEoD(std::uint32_t kind);
  virtual void DCurveItemEoD(std::uint32_t kind);
  // Pastes a copied "GraphDTools" or "GraphHTools" tree at `contextPoint`: every tool kind is
  // placed, an unknown child is skipped with a warning event; one stack notice per tool.
  // Returns how many were placed.
  int PasteDTools(const QevmsgField& tree);
  int PasteHTools(const QevmsgField& tree);
  // The clipboard forms of the two pastes.
  virtual void OnObjectDToolsPaste();
  virtual void OnObjectHToolsPaste();
  // The form's series of that name, looked up once; null when there is none.
  virtual GraphDSeries* CreateEASeries(const wchar_t* name);
  CPoint contextPoint{0, 0};

  // --- mouse and keys (client coordinates; flags: 0x4 shift, 0x8 control) ---
  virtual void OnMouseMoveAt(std::uint32_t flags, CPoint pt);
  virtual void OnLButtonDownAt(std::uint32_t flags, CPoint pt);
  virtual void OnLButtonUpAt(std::uint32_t flags, CPoint pt);
  virtual void OnMouseLeaveAt();
  // Escape: every placing or edit under way ends without a drop, the edited item restored.
  virtual void OnEscapeKey();
  // The replay command a released key stands for while a replay runs; 0 otherwise.
  int ReplayCommandForKey(int wxKeyCode) const;

  // --- shades, properties, inspection legend, splits and window messages ---
  // 2821 (tree: an SChartShade value named by the item): 1 appends, 2 removes, 4 updates an
  // item of the "Private" shades container; 1 for 1 to 4, else 0.
  int On_CtrlShades(QevmsgField* tree, std::uint64_t w, std::int64_t l);
  // 3057: applies an edit to the context object whose list the pane shows, or to the period
  // axis for the pane's own list, then shows that list again.
  int On_ZypmsgProperties(QevmsgField* tree, std::uint64_t w, std::int64_t l);
  // 0x80A5, the window form of the pane's edit notice: handed on to the parent window.
  int OnZypmsgProperties(WPARAM w, LPARAM l);
  // Makes the shade-set markups of "Shadesy" (name -> a new markup with one reference).
  using ShadeSetMaker = std::function<GraphPaneMarkup*(const wchar_t* name)>;
  static ShadeSetMaker& ShadeSetFactory();
  // Registers the window for broadcast 0x8A01 (or withdraws it).
  int Register4ChartInspection(int on);
  // Leave notices come to every wx window; kept for the callers, always 1.
  int Register4MouseLeave(int) { return 1; }
  GraphDSeries* LegendSeries() const { return legendSeries; }
  // Where the series' inspection legend is drawn over the frame; empty when none.
  const CRect& InspectLegendBox() const { return m_legendBox; }
  virtual void OnLButtonDblClkAt(std::uint32_t flags, CPoint pt);
  // The pre-filter of the window's events: the horizontal wheel goes to the parent, and while a
  // replay runs the released arrow, Home and End keys become replay commands. True when taken.
  virtual bool PreTranslateMessage(wxEvent& e);

  // The window that swapped notices are delivered through (the application's main window).
  static void SetMainWindow(HWND window);

  // Driver sinks, for the stack and the tests.
  std::uint32_t InspectSink() const { return inspectSink; }
  std::uint32_t ReplaySink() const { return replaySink; }
  std::uint32_t AdvisorSink() const { return advisorSink; }
  std::int32_t ItemStep() const { return itemStep; }

  // Switches of message 2842's requests and the inspection legend style.
  std::uint32_t inspectMode = 1, replayEnabled = 1, advisorEnabled = 1, dcurveEnabled = 1, dtoolEnabled = 1,
                htoolEnabled = 1;
  // Dates of the replay and the advisor limits: once the pane is declared they are the stack's
  // "MarketReplay" items ("Limit", "Cursor", "StartEA", "StopEA"), read and written through.
  Zypdouble replayLimit{0.0}, replayCursor{0.0}, advisorStart{0.0}, advisorStop{0.0};
  // The scanner's reference date: the stack's "MarketReplay" item "ScanRefDate" once the pane is
  // declared where the stack keeps one, so an edit of the item reaches every pane.
  ZYPDATE scanRefDate{0.0};
  // Items under the last context click and being placed (placing holds a reference).
  GraphObject* dtoolContext = nullptr;
  GraphObject* htoolContext = nullptr;
  GraphObject* dcurveContext = nullptr;
  GraphObject* dtoolDrawn = nullptr;
  GraphObject* htoolDrawn = nullptr;
  GraphObject* dcurveDrawn = nullptr;
  std::wstring mainSeriesName;

 protected:
  // Every registration change goes through these two, so a move is one place.
  virtual int SinkRegister(std::uint32_t sink, std::uint32_t code);
  virtual int SinkCancel(std::uint32_t sink, std::uint32_t code);
  // Cancels `code` with the old sink when it differs, stores the new one, registers when nonzero.
  void MoveRegistration(std::uint32_t& field, std::uint32_t sink, std::uint32_t code);
  // Converts a screen point of a notice to client coordinates (off-screen: unchanged).
  virtual CPoint ScreenToClientPt(CPoint screen) const;
  // Flags the strip for the window; shown by the next paint event without composing.
  virtual void RefreshStrip(const CRect& r);
  // The x of a date through the principal series; found is false without it (x 0).
  int DateToClientX(double date, bool addBarCentre, bool* found);
  GraphDSeries* MainSeries();
  // A handler not on the user-interface thread: the swap result, else 0.
  int SwapToUi();
  void EndPlacing(GraphObject*& item);
  // Restarts the click steps; true while an item is placed in `drawn` (kind 0 ends that placing,
  // another kind leaves it be).
  bool PlacingUnderWay(std::uint32_t kind, GraphObject*& drawn);
  // Both pastes: `place` is the kind's placing (0 ends it) and fills `drawn`; `selectTools` gives
  // the container, `kindOf` a child's kind (0: skipped with the warning `unknownKind`).
  template <typename Tool, typename Tools, typename KindOfChild>
  int PasteTools(const QevmsgField& tree, const wchar_t* treeName, void (ChartCtrl::*place)(std::uint32_t),
                 GraphObject*& drawn, Tools selectTools, KindOfChild kindOf, const wchar_t* unknownKind,
                 std::uint32_t notice);

  int RecalcLayout_ChartVPort();
  int RecalcLayout_Shadesets();
  // The set of a "Shadesy" child (with its mark) made by the registered maker, given menu id
  // 33981 + index, declared in the pane's node from the child and attached. Null when the child
  // is no set, the form has it already or no maker is registered.
  GraphPaneMarkup* AttachShadeSet(QevmsgField& item, UINT index, const wchar_t* xName, const wchar_t* yName);

  virtual CPoint ClientToScreenPt(CPoint client) const;

  // wx
  void OnMouseEvent(wxMouseEvent& e);
  void OnKeyUpEvent(wxKeyEvent& e);
  void OnPaintEvent(wxPaintEvent& e);
  void OnSizeEvent(wxSizeEvent& e);
  void OnEraseEvent(wxEraseEvent&) {}
  bool TryBefore(wxEvent& e) override;
  // Shows the list of the object again after an edit: an axis its own list, null the pane's own
  // list, a context tool, curve or markup through its property command.
  virtual void ReshowProperties(GraphObject* object);
  void DrawInspectLegend(CPoint at);
  bool IsPlacedAttached(GraphObject* item) const;
  bool ButtonUpFamily(GraphObject*& drawn, GraphObject* context, std::uint32_t sink, std::uint32_t code);
  void OnWindowMessage(const MSG& m);

  ChartCtrl* prevChart = nullptr;
  ChartCtrl* nextChart = nullptr;
  std::uint32_t commandId = 0;
  const wchar_t* periodAxisName = L"Period";
  QevmsgField chartProps;
  QevmsgField stackProps;
  std::wstring chartType;
  std::wstring windowName;
  std::uint32_t ownSink = 0, inspectSink = 0, replaySink = 0, dtoolSink = 0, htoolSink = 0, stackSink = 0,
                advisorSink = 0, dcurveSink = 0;
  std::int32_t itemStep = 0;
  CPoint inspectLines{-1, -1};
  CPoint replayLimitBar{-1, -1};
  CPoint replayCursorBar{-1, -1};
  ChartBar limitBar1, limitBar2;
  CPoint scanRefBar{-1, -1};
  // Bound to the stack's "MarketReplay" pens once the pane is declared.
  Zypc_vBlob<LOGPENcrx> inspectPen;
  Zypc_vBlob<LOGPENcrx> replayPens[2];
  Zypc_vBlob<LOGPENcrx> advisorPen;
  Zypc_vBlob<LOGPENcrx> scanRefPen;
  GraphForm* form = nullptr;
  std::uint32_t periodUnit = 0;
  double zoomMin = 0, zoomMax = 0;

  // ==== Properties, context menus and commands, replay and advisor limits, series, markups and
  // ==== shades: chartctrlprops.cpp, chartctrlmenus.cpp, chartctrlreplay.cpp, chartctrlmarkups.cpp
 public:
  // --- properties ---
  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  QevmsgField CreateGridProps_OHLCvRefURLs(GraphObject* from, const wchar_t* name) override;
  int UpdateGridProps(const QevmsgField& item, DWORD mode) override;
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);
  CMFCPropertyGridProperty* LatchWithZypropsWnd_OHLCvStack(CZypropertiesWnd* pane, CMFCPropertyGridProperty* group);
  // The pages as data: the control's own group, and the seven groups of the stack.
  ChartPage PageOwn();
  ChartPage PageOHLCvStack();
  void OnPeriodAxisProperties();
  void OnInspectProperties();
  void OnShadeProperties();
  void OnAxisContextProperties();
  void OnDSeriesItemProperties();
  void OnLabelContextProperties();
  void OnDToolItemProperties();
  void OnHToolItemProperties();
  void OnDCurveItemProperties();
  void OnMarkupProperties();
  // Where the property commands go: the application's pane unless a port is given (tests).
  void SetPropsPort(ChartPropsPort* port) { m_propsPort = port; }
  ChartPropsPort& PropsPort();
  QevmsgField& r_MarkupProps() { return markupProps; }
  QevmsgField& r_MarketReplay() { return marketReplay; }
  const GUID& PropsGuid() const { return propsGuid; }
  const GUID& InspectPropsGuid() const { return inspectPropsGuid; }
  const GUID& ShadePropsGuid() const { return shadePropsGuid; }

  // --- context menus and commands ---
  // The chart-area pop-up of the base as a model; derived panes add their items to it.
  virtual ChartMenu ChartAreaMenu();
  // Fills the dynamic markup items of a pop-up (ChartCtrl_ContextMenu).
  void FillContextMenu(ChartMenu& menu);
  // The routes of every command the pane carries out; a derived pane adds its own before (to
  // win) or after calling this one.
  virtual void BuildCommandTable(ChartCommandTable& table);
  const ChartCommandTable& CommandTable();
  // 1 when a route took the command; failures are reported, never thrown.
  int OnChartCommand(UINT id);
  // False when no route holds the id (the item is then disabled).
  bool OnUpdateChartCommand(ChartCmdUI& ui);
  // Runs the update handlers over a model menu; the states by id.
  std::vector<ChartCmdState> UpdateMenuStates(const ChartMenu& menu);
  // Shows the pop-up at the client point and carries out the chosen command (a window is needed).
  int TrackChartPopup(ChartMenu& menu, CPoint client);
  // Shows a pop-up made elsewhere (an object's own menu) the same way; the menu stays its owner's.
  int TrackWxPopup(wxMenu& popup, CPoint client);
  // The prompt of a command (the text before the first line feed), shown in the status bar.
  static void SetMenuPrompts(std::function<std::wstring(UINT)> source);
  // The tab's placing commands, offered as the chart-area pop-up's "Drawing Tools", "Harmonic
  // Tools" and "Curve Fits"; a choice goes to the parent window as that command (and its state
  // comes from there).
  static void SetPlacingCommands(std::vector<ChartPlacingCommand> commands);
  static const std::vector<ChartPlacingCommand>& PlacingCommands();
  void AppendPlacingMenus(ChartMenu& menu) const;
  void AddPlacingRoutes(ChartCommandTable& table);
  std::wstring MenuPrompt(UINT id) const;
  void OnMenuSelect(UINT id);
  // Questions go here (the message box unless a test gives its own); only Yes acts.
  void SetConfirm(Asker* confirm) { m_confirm = confirm; }
  AskAnswer Confirm(const std::wstring& caption, const std::wstring& text);
  // The object commands derived panes may override (33182, 33183, 33200, 33201 and pastes).
  virtual void OnObjectCopy();
  virtual void OnUpdateObjectCopy(ChartCmdUI& ui);
  virtual void OnObjectPaste();
  virtual void OnUpdateObjectPaste(ChartCmdUI& ui);
  virtual void OnObjectDelete();
  virtual void OnUpdateObjectDelete(ChartCmdUI& ui);
  virtual void OnObjectEdit();
  virtual void OnUpdateObjectEdit(ChartCmdUI& ui);
  // Ends both placings; a "GraphLabel" tree is read but not applied.
  virtual void OnObjectLabelPaste();
  virtual void OnUpdateObjectLabelPaste(ChartCmdUI& ui);
  virtual void OnUpdateObjectPasteDTools(ChartCmdUI& ui);
  virtual void OnUpdateObjectPasteHTools(ChartCmdUI& ui);
  // Which context the copy and paste commands went to last ("Label", "Axis", ..., "DTools").
  const std::wstring& LastDispatch() const { return m_lastDispatch; }
  void PostRequest(const wchar_t* request);
  // A request about another pane of the stack (the pane is the one the request names), with a
  // value ("ChartAdd" takes the add command).
  void PostRequest(const wchar_t* request, const ChartCtrl* pane, const QevmsgData& value);
  // The kinds of pane the stack's owner can add (its add command and name): the chart area's menu
  // then offers "Add Chart", and "Show" for the hidden panes of the stack. None: neither.
  struct StackAddItem {
    UINT command;
    std::wstring text;
  };
  void SetStackAddItems(std::vector<StackAddItem> items) { m_stackAdds = std::move(items); }
  const std::vector<StackAddItem>& StackAddItems() const { return m_stackAdds; }

  // --- market replay and advisor limits ---
  virtual double PYCB_Rewind(EPUnits unit);
  double PYCB_FastForward(EPUnits unit);
  int PYCB_Step(EPUnits unit, int count);
  double PYCB_SetCursorPos(double date, EPUnits unit);
  double PYCB_GetCursorPos();
  void ClearEALocks() override;
  // The date under contextPoint through the period axis and the principal series.
  double ContextDate(bool* found = nullptr);
  // The date n periods of `periodUnit` from `date` (trading days for the daily unit).
  double StepPeriod(double date, int n);
  bool ReplayRuns() const { return replaySink != 0; }
  // The replay commands 33219-33226 and the modelling limits 33520, 33521.
  void OnReplayCommand(UINT id);
  void OnUpdateReplayCommand(ChartCmdUI& ui);

  // --- series, markups and shades ---
  virtual GraphPaneSeries* AttachDSeries(GraphPaneSeries* series, const wchar_t* xName, const wchar_t* yName);
  virtual GraphPaneMarkup* AttachMarkups(GraphPaneMarkup* markup, const wchar_t* xName, const wchar_t* yName);
  int Create_Markups(GraphObject* parent, QevmsgField& node, const wchar_t* xName, const wchar_t* yName,
                     GraphDSeries* series);
  void EoDShades(int on, const wchar_t* xName, const wchar_t* yName);
  void Destroy_DSeries(GraphPaneSeries* series);
  void Destroy_Markups(GraphPaneMarkup* markup);
  GraphMarkupModels* PYCB_CreateMarkupModel(const wchar_t* path, const wchar_t* wildcard, std::int32_t option);
  int ObjectEoD(int on) override;

  // --- fields ---
  std::map<UINT, GraphMarkup*> menuTrades, menuShades, menuModels;
  std::map<UINT, std::wstring> menuEvents, menuTimelines, menuAnnouncements, menuDivns;
  // The hidden panes the last chart-area menu offered to show, by window name.
  std::map<UINT, std::wstring> menuShow;
  GraphDSeries* mainSeries = nullptr;
  GraphObject* contextObject = nullptr;
  GraphDSeries* inspectSeries = nullptr;
  GraphMarkup* contextMarkup = nullptr;
  GraphAxis* contextAxis = nullptr;
  std::wstring markupAxisX, markupAxisY;
  std::wstring environmentText;
  // The label whose series the crosshair describes; a click makes a label pending.
  SafeLegendCLabel focusLabel;
  Zypc_vBlob<LOGFONTcrx> inspectFont;
  // "SplitsEoD" (bit 1 draws split notes), "SplitsLabel" (128 top, 32 middle, 64 bottom).
  Zypc_vBlob<LOGPENcrx> splitsPen;
  Zypc_vBlob<LOGFONTcrx> splitsFont;
  Zypuint32 splitsEoD{1};
  Zypuint32 splitsLabel{1};

 protected:
  // The replay and advisor dates to the other panes of the chain and to "MarketReplay".
  void StoreReplayDates();
  void SetEADate(bool start, double date);
  void ReplayEvent(std::uint64_t event);
  bool ShowProps(const GUID& guid, const std::function<void(CZypropertiesWnd*)>& fill, bool window = false);
  bool DispatchCopyPaste(bool paste, ChartCmdUI* ui);
  void RemoveMarkupLabel();  // 32968
  void DeleteItemsConfirmed(UINT id);
  GraphObject* Labelled() const;  // the series or markup of the context label

  QevmsgField markupProps;
  QevmsgField marketReplay;
  GUID propsGuid = zprops::NewGuid(), shadePropsGuid = zprops::NewGuid(), inspectPropsGuid = zprops::NewGuid();
  Asker* m_confirm = nullptr;
  ChartPropsPort* m_propsPort = nullptr;
  bool m_reshowing = false;  // ShowProps builds a list again though it is shown
  std::unique_ptr<ChartCommandTable> m_commands;
  std::wstring m_lastDispatch;
  std::vector<StackAddItem> m_stackAdds;
  // ==== end of the grouped block

 private:
  // Draws a vertical (or horizontal) band of the pen over the screen buffer and marks it.
  CRect BarStrip(int x, const LOGPENcrx& pen) const;
  CRect LineStripH(int y, const LOGPENcrx& pen) const;
  void RestoreStrip(const CRect& r);
  void DrawStrip(const CRect& r, const LOGPENcrx& pen);
  CRect GraphRect() const;

  SafeLegendDSeries legendSeries;
  CRect m_legendBox;  // the inspection legend now over the frame; empty when none
  std::unique_ptr<plat::WxSinkPump> m_pump;  // window messages posted to the pane
  std::unique_ptr<plat::BackBuffer> m_frame;   // the composed form
  std::unique_ptr<plat::BackBuffer> m_screen;  // the frame plus the overlays
  // Whether m_screen holds the present frame; until an overlay needs it, the window shows the frame.
  bool m_screenCurrent = false;
  bool m_needCompose = true;
  std::uint64_t m_compositions = 0;
  COLORREF m_clear = plat::CLR_INVALID;  // while a composition starts: the colour its background clears the frame to
};

// Refills `list` with the shown controls of the chain of `any`, in chain order; shows their
// windows and hides the others. Returns the count.
int ChartCtrl_Reorder(std::vector<ChartCtrl*>& list, ChartCtrl* any);
