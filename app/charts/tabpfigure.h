// CTabViewChartPFigure: the point-and-figure tab. A stack with the point-and-figure pane on top
// and volume and short-position panes computed on the same point-and-figure series below it.
// The box-size mode (Traditional, Percent, Manual), the box sizes, the reversals and the font that
// sets the grid come from the ribbon; the chart zooms and scrolls in whole columns and rows of
// boxes. The zoom and the mode are kept per period unit and, for the zoom, per mode.
//
// Threads: user-interface thread; stack requests arriving elsewhere are swapped onto it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/charts/pfigurezoom.h"
#include "app/charts/stackview.h"
#include "charts/controls/graphcstack.h"
#include "halvex/holders.h"
#include "platform/canvas_records.h"

class ChartPFigureCtrl;
class GraphAxis;
class GraphDSeriesPFigure;

class CTabViewChartPFigure : public CStackView {
  DECLARE_ZYPEER_MAPS(CTabViewChartPFigure, CStackView)
 public:
  // The kind its workspace restart entry carries.
  static constexpr const wchar_t* kRestartKind = L"$CPFigureChartView";
  CTabViewChartPFigure();
  ~CTabViewChartPFigure() override;

  bool Create(wxWindow* parent, CWSChartsDoc* doc, int id = wxID_ANY);
  void OnInitialUpdate() override;
  // Binds the item's "CPFigureChartView" (older content removed), the mode and the font, then the
  // stack view's part on it.
  std::int32_t AttachViewConfig(QevmsgField& item) override;
  // Binds the unit's zoom nodes and applies the unit's stored mode.
  void SetPeriodUnits(std::int32_t unit) override;
  // Applies a box-size mode (an unknown id is Traditional) and binds that mode's zoom nodes.
  void SetPFigureFormat(unsigned mode);
  void SetStackType(std::uint32_t id);

  // --- panes ---
  // "PFigure", "Volume" or "Shorts"; null for anything else. Not added to the stack.
  using CStackView::CreateChartCtrl;
  ChartCtrl* CreateChartCtrl(const std::wstring& type, const std::wstring& name) override;
  void OnChartAdd(unsigned id);
  int OnChartRequests(QevmsgField& data, ChartCtrl* pane) override;
  int On_PFigureFormat(QevmsgField* data, std::uint64_t w, std::int64_t l);
  int On_Handled(std::uint64_t, std::int64_t) { return 1; }
  struct RibbonMenuItem {
    unsigned id;
    std::wstring text;
    int image;
  };
  std::vector<RibbonMenuItem> OnBeforeShowRibbonItemMenu(unsigned button);

  // --- commands and the ribbon edits ---
  bool OnChartCommand(unsigned id) override;
  bool OnUpdateChartCommand(unsigned id, bool& enabled, bool& checked) override;
  // Gives the registry's rows of the point-and-figure tab their handlers: on the stack of the
  // point-and-figure tab shown.
  static void HandlePFigureRows();
  void OnEditBoxWidth();
  void OnEditReversals();
  void OnEditManualBoxSize();
  void OnEditPercentBoxSize();
  void OnPFigureChartProperties();
  ChartPage PropertiesPage();
  int On_ZypmsgProperties(QevmsgField* item, std::uint64_t w, std::int64_t l);
  void OnActivateView(bool activate) override;

  // --- recalculation, zoom and scrolling ---
  int RecalcLayout(DWORD mask, int flags) override;
  int RecalcDateLimits() override;
  int RecalcStackLayout() override;
  int RecalcGridSize();
  int RecalcVisibleCounts();
  int RecalcZoom();
  int RecalcRowLimits();
  int UpdateVertScrollBar();
  int UpdateHorzScrollBar();
  void OnHScroll(charts::zoom::HCode code, int track);
  void OnVScroll(charts::pfigure::VCode code, int track);
  void OnMouseWheel(int delta);
  void OnMouseHWheel(int delta);
  // The navigation keys (Home, End, arrows, Page Up/Down, +/-): true when the key was taken.
  bool PreTranslateKey(int wxKeyCode) override;
  // Zoom by the boxes' size (the font whose "X" sets the grid), `steps` sizes larger or smaller;
  // the column under x of the pane (the window's last column when there is none) keeps its place
  // and the rows are fitted again.
  void ZoomGrid(int steps, ChartCtrl* pane = nullptr, int x = 0);
  charts::pfigure::RowFit PendingRowFit() const { return m_rowFit; }

  // --- state ---
  ChartPFigureCtrl* PFigureChart() const { return m_pfChart; }
  GraphDSeriesPFigure* PFigureSeries() const { return m_pfSeries; }
  const charts::pfigure::Zoom& ZoomState() const { return m_zoom; }
  unsigned GridSize() const { return m_gridSize; }
  // Rows above the tab's last row kept free of boxes, under the pane's labels.
  int FreeRows() const { return m_freeRows; }
  unsigned Mode() const { return m_mode.Get(); }
  std::uint32_t Pending() const { return m_pending; }
  int LastPasses() const { return m_lastPasses; }
  bool HorzShown() const { return m_horzShown; }
  bool VertShown() const { return m_vertShown; }
  QevmsgField& PFigureConfig() { return m_pfConfig; }
  LOGFONTcrx Font() const { return m_font.Get(); }
  void SetFont(const LOGFONTcrx& f);

  static int OpenTabs();

 protected:
  int RunOwnSteps() override;

 private:
  void Repaint();
  void BindModeNodes();
  bool RowLimitsHeld() const;
  // The value axis's length less the free rows, in whole boxes; the free rows the labels need.
  int BoxLength(GraphAxis* axis) const;
  int LabelRows();
  void RemoveLegacy(QevmsgField& item);
  void PutZoom();
  void GetZoom();
  void OnPaint(wxPaintEvent& e);
  void OnSize(wxSizeEvent& e);
  void OnScrollWin(wxScrollWinEvent& e);
  void OnWheel(wxMouseEvent& e);

  std::uint32_t m_periodSyncSink = 0, m_linearSyncSink = 0;
  QevmsgField m_pfConfig;
  QevmsgField m_trendLines;
  ChartPFigureCtrl* m_pfChart = nullptr;
  GraphDSeriesPFigure* m_pfSeries = nullptr;
  Zypc_vBlob<LOGFONTcrx> m_font;
  Zypdouble m_firstCol{0.0};
  Zypdouble m_firstRow{0.0};
  Zypuint32 m_mode{charts::pfigure::kModeTraditional};
  unsigned m_gridSize = 8;
  int m_freeRows = 0;
  int m_labelLine = 0;  // the height of a label's text line
  std::array<double, 6> m_unitFirstCol{}, m_unitLastCol{}, m_unitLo{}, m_unitHi{};
  charts::pfigure::Zoom m_zoom;
  std::uint32_t m_pending = 0;
  int m_lastPasses = 0;
  bool m_horzShown = false, m_vertShown = false;
  charts::pfigure::HorzBar m_hbar;
  wxSize m_lastSize{0, 0};
  // how the rows follow the columns at the next zoom step
  charts::pfigure::RowFit m_rowFit = charts::pfigure::RowFit::Centre;
  // no window stored for the unit and mode yet: it opens on the latest columns
  bool m_openAtEnd = false;
  int m_zoomRemainder = 0;
  // The lowest and highest box row of the visible columns, and the latest column's when it is in
  // view; false when they hold no box.
  bool VisibleBoxRows(double& lo, double& hi, std::optional<charts::pfigure::BoxSpan>& newest) const;
};
