// CTabViewChartOHLCvs: the price-chart tab. A stack of panes over one stock's price data set:
// the price chart on top, indicator panes below, each made by type name through the
// constructors the pane libraries register. The stack is stored in the chart item (one child per
// pane, named after the pane's window, holding its type as value) and made again when the tab
// opens. All panes show one zoom window, moved by the scroll bar, the wheels and the keys.
//
// Threads: user-interface thread; stack requests arriving elsewhere are swapped onto it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "app/charts/ohlcvscommands.h"
#include "app/charts/stackview.h"
#include "app/charts/zoomwindow.h"
#include "charts/controls/graphcstack.h"

class ChartOHLCCtrl;
class GraphAxis;
class GraphDSeries;
class GraphOHLCvsDSet;
class GraphPaneMarkup;

class CTabViewChartOHLCvs : public CStackView {
  DECLARE_ZYPEER_MAPS(CTabViewChartOHLCvs, CStackView)
 public:
  // The kind its workspace restart entry carries.
  static constexpr const wchar_t* kRestartKind = L"$COHLCvsChartView";
  CTabViewChartOHLCvs();
  ~CTabViewChartOHLCvs() override;
  static CTabViewChartOHLCvs* CreateObject() { return new CTabViewChartOHLCvs(); }

  bool Create(wxWindow* parent, CWSChartsDoc* doc, int id = wxID_ANY);
  void OnInitialUpdate() override;
  // Takes the chart item: renames, the tab settings, the holders, then the stack view's part.
  std::int32_t AttachViewConfig(QevmsgField& item) override;

  // One pane of a type (any case); null for "Shades", unknown types and types whose constructor
  // is not registered. Not added to the stack.
  using CStackView::CreateChartCtrl;
  ChartCtrl* CreateChartCtrl(const std::wstring& type, const std::wstring& windowName) override;
  void OnChartAdd(unsigned id);
  // Sink 2829: the requests of the panes (and of the stack).
  int OnChartRequests(QevmsgField& data, ChartCtrl* pane) override;

  // --- markups the panes ask for ---
  int On_CtrlShadesLoad(std::uint64_t w, std::int64_t l);
  int On_CtrlShadesDrop(std::uint64_t w, std::int64_t l);
  int On_CtrlEventsLoad(std::uint64_t w, std::int64_t l);
  int On_CtrlTimelinesLoad(std::uint64_t w, std::int64_t l);
  int On_CtrlAnnouncementsLoad(std::uint64_t w, std::int64_t l);
  int On_CtrlModellingLoad(std::uint64_t w, std::int64_t l);
  int On_CtrlDivnPaymentsLoad(std::uint64_t w, std::int64_t l);
  int On_CtrlModelTrade(QevmsgField* data, std::uint64_t w, std::int64_t l);
  // The markup of a kind (0 events, 1 time lines, 2 announcements, 3 model trades, 4 dividends)
  // known by that name on the pane's form.
  GraphPaneMarkup* FindMarkup(ChartCtrl* pane, int kind, const std::wstring& name) const;
  // The AI address menus: open the selected entry, or select one and open it.
  void OnBtnAiSpawn(bool local);
  void OnBtnAiSelect(unsigned id);
  std::uint32_t AiSelectedGlobalID() const { return m_aiSelectedGlobalID; }

  // --- zoom window and layout ---
  void SetPeriodUnits(std::int32_t unit) override;
  void ApplyZoomType(std::uint32_t id);
  void SetStackType(std::uint32_t id);
  int RecalcLayout(DWORD mask, int flags) override;
  int RecalcZoomWindow();
  int RecalcBarLayout();
  int RecalcPivots();
  int PushZoomWindow();
  int UpdateVertScrollBar();
  int NormaliseZoomWindow();
  int RecalcExtraAxes();
  GraphDSeries* FindExtraAxisSeries(GraphAxis* axis, GraphOHLCvsDSet* set);
  GraphDSeries* CreateExtraAxisSeries(GraphAxis* axis, GraphOHLCvsDSet* set);
  void OnHScroll(charts::zoom::HCode code, int pos);
  void OnMouseWheel(int delta);
  void OnMouseHWheel(int delta);
  // The navigation keys (Home, End, arrows, Page Up/Down, +/-): true when the key was taken.
  bool PreTranslateKey(int wxKeyCode) override;
  // Zoom by the bar size, `steps` sizes wider (in) or narrower (out), about the date `anchor`
  // (the window's right end when there is none). Auto sizing takes over from a fixed interval.
  void ZoomBars(int steps, std::optional<double> anchor = std::nullopt);
  // The date under x of a pane of this tab (its period axis); nothing off the plot.
  std::optional<double> DateAt(ChartCtrl* pane, int x);

  // --- commands ---
  bool OnChartCommand(unsigned id) override;
  bool OnUpdateChartCommand(unsigned id, bool& enabled, bool& checked) override;
  void OnDataPeriod(unsigned id);
  // Gives the registry's rows of the price tab their handlers: on the stack of the price tab shown.
  static void HandlePriceRows();
  // The ribbon's bar size or gap edit (32902, 32903) read into the tab.
  void OnBarEdit(unsigned id);
  // The pane of this tab a pane-list id (33007 ..) stands for; null when none.
  ChartCtrl* PaneListed(unsigned id);
  // The pane list opened from the ribbon: the ids in stack order.
  std::vector<unsigned> BuildPaneListMenu();
  // A ribbon button's drop-down, built as it opens: the pane list (33006) and the local (40490)
  // and global (40492) AI address menus; nothing for other buttons.
  struct RibbonMenuItem {
    unsigned id;
    std::wstring text, toolTip, description;
    int image;
  };
  std::vector<RibbonMenuItem> OnBeforeShowRibbonItemMenu(unsigned button);
  // The workspace's AI query addresses, read again.
  void RefreshAiURLList();
  const std::vector<charts::AiAddress>& AiURLs() const { return m_aiURLs; }
  const charts::AiAddress* AiMenuEntry(unsigned id) const;
  int On_ZypmsgProperties(QevmsgField* item, std::uint64_t w, std::int64_t l);
  void OnOHLCvChartProperties();
  // The chart-stack page: "OHLCvs Chart Stack" and "Active Python Advisor Scripts".
  ChartPage StackPropertiesPage();
  void FillStackProperties(CZypropertiesWnd* pane);

  // --- state ---
  ChartOHLCCtrl* PriceChart() const { return m_priceChart; }
  QevmsgField& TabSettings() { return m_tabSettings; }
  charts::zoom::Window ZoomWindow() const;
  charts::zoom::Span ZoomSpan() const;
  const charts::zoom::HorzScroll& HorzBar() const { return m_hbar; }
  int BarPitch() const { return m_barPitch; }
  int WheelRemainder() const { return m_wheelRemainder; }
  // Layout passes run now that found work pending.
  int LayoutRuns() const { return m_layoutRuns; }
  Zypuint32 m_barSize{5u}, m_barGap{1u}, m_daysInWeek{5u}, m_aiSelectedLocalID{1u};

  static int OpenTabs();

 protected:
  int RunOwnSteps() override;

 private:
  void PutZoomWindow(const charts::zoom::Window& w);
  void Relayout();
  void KeepOnePriceChart(QevmsgField& item);
  void OnPaint(wxPaintEvent& e);
  void OnSize(wxSizeEvent& e);
  void OnScrollWin(wxScrollWinEvent& e);
  void OnWheel(wxMouseEvent& e);
  void OnIdle(wxIdleEvent& e);
  void SetHorzBar(const charts::zoom::HorzScroll& h);
  int LoadMarkup(int kind, std::uint64_t w);
  void ShadesChanged();

  ChartOHLCCtrl* m_priceChart = nullptr;
  QevmsgField m_tabSettings;
  int m_barPitch = 6;
  bool m_zoomBound = false;
  ZYPDATE m_zpMin{0.0}, m_zpMax{0.0}, m_zpFocus{0.0}, m_zPeriod{365.0};
  Zypuint32 m_zTypeID{charts::zoom::kZoomAuto};
  ZYPBOOL m_zAuto{1};
  int m_pageSize = 0;
  int m_periodCount = 0;
  int m_track = -1;
  int m_wheelRemainder = 0;
  int m_zoomRemainder = 0;
  int m_autoBars = 0;  // bars the tab's width held at the last zoom step
  // no window stored for the unit yet: it opens on the latest bars once the tab has a width
  bool m_openAtEnd = false;
  charts::zoom::HorzScroll m_hbar;
  int m_layoutRuns = 0;
  wxSize m_lastSize{0, 0};
  std::vector<charts::AiAddress> m_aiURLs;
  std::vector<std::pair<unsigned, charts::AiAddress>> m_aiLocal, m_aiGlobal;
  std::uint32_t m_aiSelectedGlobalID = 0;
  bool m_paintDone = false;
};
