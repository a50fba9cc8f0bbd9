// CStackView: the page window of a chart tab and the root chart object of the tab. It shows the
// tab's chart stack, which its document keeps, the legend strip at the top, the tab's sink
// "ChartStack_Sink" (the panes and the view notify each other through it), the period unit, the
// vertical layout of the panes, the stock details the legend shows, and the handlers both chart
// tabs share. A derived tab creates the panes, binds the chart item and draws.
//
// Threads: user-interface thread; sink notices arriving on another thread are swapped onto it
// first.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/window.h>

#include "platform/messages.h"
#include "app/shell/webtab.h"
#include "app/charts/stacklayout.h"
#include "app/charts/stackmodes.h"
#include "app/charts/zoomwindow.h"
#include "charts/controls/graphcstack.h"
#include "charts/controls/graphlegend.h"
#include "charts/model/graphobject.h"
#include "halvex/holders.h"
#include "uicontrols/files/dragdrop.h"

class CWSChartsDoc;
namespace cmdreg {
struct Flags;
}
class GraphAxis;
class GraphDSeries;
class ChartTabDropTarget;
class CZypropertiesWnd;
namespace plat {
class WxSinkPump;
}

// The chart object comes first: peer maps call their handlers on the target at the object's start.
class CStackView : public GraphObject,
                   public ChartWnd,
                   public wxWindow,
                   public charts::StackModeHost,
                   public COleDropSite,
                   public IWebRefOrigin,
                   public GraphCStackOwner {
  DECLARE_ZYPEER_MAPS(CStackView, GraphObject)
 public:
  CStackView();
  ~CStackView() override;

  // IWebRefOrigin: a browser tab opened from this chart offers the stock's references.
  std::wstring WebRefTemplate(int k) const override;
  std::wstring WebRefLabel(int k) const override;
  std::wstring WebRefStockCode() const override { return m_strStockCode; }

  // The window (both scroll bars, input on) over the document.
  bool Create(wxWindow* parent, CWSChartsDoc* doc, int id = wxID_ANY);
  CWSChartsDoc* GetDocument() const { return m_doc; }
  // The document's workspace while it is open.
  ZypmsgMgr* Workspace() const override;

  // Registrations, the tab's sinks; a derived tab calls it first from its own.
  virtual void OnInitialUpdate();
  // The document's price data set, built. When the chart item's data store is not attached or
  // its set is not in it, the failure is reported (the events list) and the legend says why the
  // chart is empty instead of showing a bar; null then.
  GraphOHLCvsDSet* OpenPriceDataSet();
  const std::wstring& NoDataNotice() const { return m_noDataNotice; }
  // Binds the view configuration ("ZypmsgChartView" of the settings node) and its holders; the
  // "PythonDebug" value.
  virtual std::int32_t AttachViewConfig(QevmsgField& settings);
  // 1 Year .. 5 Day; anything else becomes 4.
  virtual void SetPeriodUnits(std::int32_t unit);
  virtual void ResolveStockDetails();
  virtual int QueryNone() { return 0; }
  virtual int RecalcDateLimits();
  virtual int RecalcDToolLimits();
  virtual std::int32_t SumReferenceHeights();
  virtual int GetLegendHeight();
  virtual int RecalcStackLayout();
  virtual int RecalcStackMargins();
  // Copies each shade set of the settings' "Shadesy" from its data store; a failing entry is
  // marked "$ERROR" and reported, and the walk goes on.
  virtual void Recalc_Shadesy(QevmsgField& settings);

  // --- what the tab takes in: drops, posts, extra axes, trade markups ---
  DROPEFFECT OnDragEnter(COleDataObject* data, DWORD keyState, CPoint point) override {
    return OnDragOver(data, keyState, point);
  }
  DROPEFFECT OnDragOver(COleDataObject* data, DWORD keyState, CPoint point) override;
  BOOL OnDrop(COleDataObject* data, DROPEFFECT effect, CPoint point) override;
  // 0x811E: the data set at the position of the store becomes the chart's.
  void OnAppOHLCvsPost2Chart(ZypmsgMgr* store, std::uint64_t pos);
  // ResolveStockDetails where a missing data set is left for the refresh to report.
  void ResolveStockDetailsQuietly();
  // A data set dropped on a templated extra axis of the pane; true when it was taken.
  bool DropOnExtraAxis(ChartCtrl* pane, GraphAxis* axis, const std::wstring& path);
  // Sink 2851: show (1) or hide (2) an extra axis, enable (3) or disable (4) a family.
  int On_CtrlExtraAxis(QevmsgField* field, std::uint64_t w, std::int64_t l);
  // Sink 2832: the trades of a portfolio account as a trade markup of the asking pane.
  int On_CtrlPortfolioLoad(std::uint64_t w, std::int64_t l);
  ChartCtrl* PaneOf(std::uint64_t param) const;
  // Sink CSTK_REQUEST: a pane's requests, acted on for a pane of this stack only; anything else
  // (the stack itself) asks without one.
  int On_ChartCtrl(QevmsgField* data, std::uint64_t w, std::int64_t l);
  // The requests of a pane (null: of the stack); the tab's kind answers them.
  virtual int OnChartRequests(QevmsgField& data, ChartCtrl* pane) {
    (void)data, (void)pane;
    return 0;
  }

  // --- the panes of the stack, as both tabs handle them ---
  // Every pane, shown or hidden, in stack order.
  std::vector<ChartCtrl*> Panes() const;
  // Shows or hides a pane: its chart object and, once made, its window.
  void ShowPane(ChartCtrl* pane, bool show);
  // "ShuffleUp"/"ShuffleDown": the pane swaps with its neighbour, passing over hidden panes up to
  // the first shown one, and the stored nodes swap with it.
  void ShufflePane(ChartCtrl* pane, bool up);
  // "Drop" asks the user first (true on Yes), "EADrop" (ask false) does not.
  bool ConfirmPaneDrop(ChartCtrl* pane, bool ask);
  ChartCtrl* PriceCtrl() const;
  // The drop target installed on the window (null before the initial update).
  ChartTabDropTarget* DropTarget() const { return m_dropTarget; }
  // One pane of a type of the tab's kinds, named; null for a type the tab does not make (none
  // here). Not added to the stack.
  virtual ChartCtrl* CreateChartCtrl(const std::wstring& type, const std::wstring& name);
  // GraphCStackOwner: the panes a script asks for.
  ChartCtrl* CreateChartCtrl(GraphCStack& stack, const std::wstring& type) override;
  void ShowChartCtrl(GraphCStack& stack, ChartCtrl* ctrl) override;
  // The default properties pane shows this tab's page.
  bool PropertiesShown();
  const GUID& PropsGuid() const { return m_propsGuid; }
  // Paints deferred in a row (to the layout) until the last paint.
  int Deferrals() const { return m_deferrals; }
  // A pane of the type an add command (id) names: a hidden one of that command comes back, else a
  // new one is made under the next free window name; none left (or no type) is an error of module.
  void AddPaneOf(unsigned id, const std::wstring& type, const wchar_t* module);

  // --- advisor runs, environment, web references ---
  void ResolveCustomTAs();
  void RunAdvisorScript(int start);
  void RenewAdvisorReplayRegistration();
  void ReplayToggled(bool on) override;
  int On_ReplayChange(std::uint64_t w, std::int64_t l);
  int On_DataChange(std::uint64_t w, std::int64_t l);
  void OnBtnEAdvisorRun();
  void OnBtnEAdvisorRunGlobal();
  void OnBtnEAdvisorStop();
  void OnRunAdvisorMessage(bool global, ZypmsgMgr* map, std::uint64_t pos);
  virtual std::int32_t PYCB_GetEnvar_i(const wchar_t* name);
  void OnWebReference(unsigned id);
  // The data set's dialog saved: the chart reads its references (and name) again. Registered for
  // the set's update triggers as the details are read; true when the message was the set's.
  void WatchDataSet(const QevmsgField& node);
  bool OnDataSetTrigger(const MSG& m);
  // A web reference command's text: the address's site label, else its own caption.
  std::wstring WebRefText(unsigned id) const;
  bool AdvisorLoaded() const { return !m_scriptText.empty(); }
  int AdvisorRuns() const { return m_advisorRuns; }
  bool DataChangeMark() const { return m_dataChanged; }
  std::uint32_t ReplaySink() const { return m_replaySink; }
  const std::wstring& RunScriptPath() const { return m_strRunScript; }
  // Substitutes the charted stock into the template and opens it.
  bool OpenAiAddress(const std::wstring& tmpl, const wchar_t* module);
  int On_TestAiURL(QevmsgField* field, std::uint64_t w, std::int64_t l);
  void OnBtnAiManageURLs();
  // The application-wide flag: 1 exactly while a script runs.
  static int AdvisorRunning();

  // The refresh command: the data set built again and everything laid out.
  void OnRefreshOHLCvsDSet();
  // The tab was activated or deactivated (shown or hidden by the main window's tabs).
  virtual void OnActivateView(bool activate);
  // The Escape pre-filter: true when the key was taken.
  virtual bool PreTranslateKey(int wxKeyCode);
  // What the registry's rows need of the chart: its bars, its drawing tools.
  void AddCommandFlags(cmdreg::Flags& flags) const;
  // A command by its id (menu, posted message or test), run by its row's handler on this view;
  // false when the chart tabs' scope has no row of it.
  virtual bool OnChartCommand(unsigned id);
  virtual bool OnUpdateChartCommand(unsigned id, bool& enabled, bool& checked);
  // Gives the chart tabs' rows their handlers: on the stack of the chart tab shown.
  static void HandleStackRows();

  // --- GraphObject ---
  int RecalcLayout(DWORD mask, int flags) override;
  std::uint32_t SetRecalcMask(DWORD set, DWORD clear) override;
  std::uint32_t GetRecalcSummary() override;
  std::uint32_t SetPaintState(DWORD set, DWORD clear) override;

  // --- ChartWnd ---
  HWND GetSafeHwnd() const override;
  void Invalidate(BOOL erase = TRUE) override;
  bool HasUpdateRegion() const override { return false; }
  CDC* GetDC() override { return nullptr; }
  void ReleaseDC(CDC*) override {}

  // --- sink notices ---
  int On_DToolItem(std::uint64_t w, std::int64_t l);
  int On_HToolItem(std::uint64_t w, std::int64_t l);
  int On_DCurveItem(std::uint64_t w, std::int64_t l);
  int On_Toggle(std::uint64_t w, std::int64_t l);
  int On_CtrlChart(std::uint64_t w, std::int64_t l);

  // --- StackModeHost ---
  std::vector<charts::StackModePane*> ModePanes() override;
  std::uint64_t OnValue() const override { return m_stackSink; }
  void PostSink(std::uint32_t code, std::uint64_t w, std::int64_t l, std::int64_t source) override;
  void PostCommand(unsigned id) override;
  void InvalidateView() override { Invalidate(); }
  std::int32_t& AdvisorLimits() override;
  std::int32_t TogglePythonDebug() override;
  std::int32_t PythonDebug() const override { return m_pythonDebug.Get(); }
  void ClearConsole() override { GraphCStack::ClearConsole(); }
  void CopyImage() override;
  Asker& TheAsker() override { return *m_asker; }
  QevmsgField* ChartItem() override;
  wxWindow* OwnerWindow() override { return this; }
  void SetAsker(Asker* asker);

  // --- parts ---
  // The document's stack (made when the view is created over it).
  GraphCStack& Stack() const;
  GraphCStack* StackIf() const;  // none before Create or after the document dropped it
  GraphLegend* Legend() const { return m_legend; }
  charts::StackModes& Modes() { return m_modes; }
  std::uint32_t StackSink() const { return m_stackSink; }
  std::uint32_t AxisSink() const { return m_axisSink; }
  QevmsgField& ViewConfig() { return m_viewConfig; }
  QevmsgField& PeriodNode() { return m_periodNode; }
  QevmsgField& ChartSettings() { return m_chartSettings; }
  std::int32_t PeriodUnits() const { return m_periodUnits.Get(); }
  const charts::DateLimits& DateLimitsOf() const { return m_dates; }
  double DToolFirst() const { return m_dtoolFirst; }
  double DToolLast() const { return m_dtoolLast; }
  int PlotWidth() const { return m_plotWidth; }
  std::uint32_t OwnMask() const { return m_ownMask; }
  // The thread the last sink notice was handled on (for the tests).
  std::uint32_t LastNoticeThread() const { return m_lastNoticeThread; }

  // Stock texts and web addresses (home, wiki, references 1 to 4) with their site labels.
  std::wstring m_strStockCode, m_strStockName;
  std::array<std::pair<std::wstring, std::wstring>, 6> m_webRefs;
  std::uint64_t m_dsetStoreId = 0, m_dsetPos = 0;  // the watched data set (storeid, position)
  std::wstring m_strLocalAdvisor, m_strLocalAdvisorName, m_strGlobalAdvisor, m_strRunScript;
  Zypuint32 m_stackTypeID{33001u};
  Zypuint32 m_stackHeight{1080u};

 protected:
  // A notice on another thread is carried to the user-interface thread; 0 when on it already.
  int SwapToUi();
  void SetBits(std::uint32_t bits) { SetRecalcMask(bits, 0); }
  // The horizontal scroll code of a scroll-bar event; the thumb's release ends the scroll.
  static charts::zoom::HCode HScrollCode(wxEventType type);
  // The ribbon's context category of the tab's kind and the count of its open tabs, which the
  // main window is told as a tab of the kind is shown.
  void SetContextCategory(unsigned category, const int* openTabs) {
    m_contextCategory = category;
    m_openTabs = openTabs;
  }
  void OnWindowMessage(const MSG& m);
  // The tab's item was deleted: its frame goes.
  virtual void CloseTabFrame();
  void OnSizeEvent(wxSizeEvent& e);
  void OnCharHook(wxKeyEvent& e);
  void OnPaintEvent(wxPaintEvent& e);
  void OnIdleEvent(wxIdleEvent& e);
  // A pane's command climbs here only when the pane has no route for it; its number is the pane's
  // (an object's Edit, a replay step), which the tab may use for another command: it stops here.
  // A tab's command a pane hands this view itself (a placing tool of its pop-up) runs here.
  bool TryBefore(wxEvent& e) override;
  void BindCommands();
  // The tab's own recalculation steps of one layout pass.
  virtual int RunOwnSteps();
  // The tab's paint: white, then the panes held back while it was pending paint. A paint never
  // lays out: with a recalculation pending (and `defer`) the layout is posted and the paint left
  // to it, a few times in a row at most; nothing while the frame is being sized. True when painted.
  bool PaintTab(wxDC& dc, bool defer);
  // The panes held back while the tab's paint was pending paint now.
  void ReleaseHeldPanes();
  // Whether the chart item holds a pane's node of that name.
  bool HasPaneNode(const std::wstring& name);
  // The navigation keys go to PreTranslateKey; a modified key is a command's (the frame's
  // accelerators, the notebook's Ctrl+Page keys).
  void OnKeyDown(wxKeyEvent& e);
  // The tab's page into the default properties pane (fill writes it) unless it shows it already.
  void ShowPropertiesPage(const std::function<void(CZypropertiesWnd*)>& fill);
  // The page shown changed its rows: it is made again by the command.
  void RenewPropertiesPage(unsigned command);

  CWSChartsDoc* m_doc = nullptr;
  unsigned m_contextCategory = 0;
  const int* m_openTabs = nullptr;
  QevmsgField m_chartItem;  // the tab's chart item, bound by the tab
  int m_nextChildId = 20001;
  GUID m_propsGuid;
  int m_deferrals = 0;
  GraphLegend* m_legend = nullptr;
  QevmsgField m_viewConfig, m_periodNode, m_chartSettings;
  std::uint32_t m_stackSink = 0, m_axisSink = 0, m_replaySink = 0;
  charts::StackModes m_modes{*this};
  Zypint32 m_periodUnits{5};
  ZYPBOOL m_pythonDebug{0};
  charts::DateLimits m_dates;
  double m_dtoolFirst, m_dtoolLast;
  std::map<std::wstring, QevmsgField> m_records;
  std::uint32_t m_ownMask = 0;
  int m_plotWidth = 0;
  int m_legendHeight = 40;
  std::unique_ptr<plat::WxSinkPump> m_pump;
  Asker* m_asker = nullptr;
  bool m_registered = false;
  std::uint32_t m_lastNoticeThread = 0;
  std::vector<std::unique_ptr<charts::StackModePane>> m_modePanes;
  ChartTabDropTarget* m_dropTarget = nullptr;  // owned by the window
  std::string m_scriptText;
  int m_advisorRuns = 0;
  bool m_dataChanged = false;
  // What the data looked like at the last run: the set, its bar count and its last bar.
  struct DataStamp {
    const void* set = nullptr;
    std::size_t count = 0;
    double lastDate = 0, lastClose = 0;
    bool operator==(const DataStamp&) const = default;
  };
  DataStamp StampOfData() const;
  DataStamp m_runStamp;
  bool m_aiDialogRegistered = false;
  bool m_opened = false;  // its first idle came: the opening's writes are done
  wxSize m_laidOutSize = wxDefaultSize;  // the size the last posted relayout had
  wxSize m_stackClient = wxDefaultSize;  // the client the panes were last laid out in
  std::wstring m_noDataNotice;
};

// The chart tab that last opened a web address, kept for the application; cleared when that tab
// goes.
extern CStackView* g_pLastWebAddressView;
