// ChartPFigureCtrl: the pane of the point-and-figure tab, a member of the indicator pane frame
// with a body of its own. Both axes are point-and-figure faces ("PFigure" for time, "Price"),
// the price series is the point-and-figure series tagged "OHLCv"; the tab owns the box mode, the
// box size and the zoom and sets them through SetChartStyle, SetGridSize and SetZoomPeriod. The
// price-by-volume and price-by-shorts bands are switched here and their state is kept in the
// pane's settings ("DSeriesPBV", "DSeriesPBS"), from which they come back when the pane is built.
// A box-mode choice in the menu is not applied here but asked of the tab (sink code 2828).
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

#include "charts/controls/panes/indicatorctrl.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "halvex/holders.h"

const IndicatorRow& PaneRow_PFigure();

// The tab's answer to a box-mode request.
constexpr std::uint32_t CSTK_PFIGURE_MODE = 2828;
constexpr UINT ID_PFIGURE_TRADITIONAL = 32835;
constexpr UINT ID_PFIGURE_PERCENT = 32836;
constexpr UINT ID_PFIGURE_MANUAL = 32837;
constexpr UINT ID_PFIGURE_PBV = 32950;
constexpr UINT ID_PFIGURE_PBS = 32949;
constexpr UINT ID_PFIGURE_DROP_OVERLAY = 32951;

class ChartPFigureCtrl : public IndicatorCtrl {
 public:
  explicit ChartPFigureCtrl(const wchar_t* name);
  ~ChartPFigureCtrl() override;

  void CreateGridProps(GraphObject* parent, QevmsgField& node) override;
  void BuildCommandTable(ChartCommandTable& table) override;

  // Attaches the series under the two axes and scales both to its columns and box rows (no view
  // limits: the tab's zoom sets those).
  using IndicatorCtrl::AttachDSeries;
  GraphPaneSeries* AttachDSeries(GraphDSeriesPFigure* series, const wchar_t* timeName, const wchar_t* priceName);
  // The stored bands come back by posted commands once the window runs its loop: volume first.
  void Create_SyncOverlays();
  // The box mode of the price series (1 traditional, 2 manual, 3 percent); always 0.
  unsigned SetChartStyle(CalcTypePFigure_e mode);
  // The box size in pixels; an unchanged size recalculates nothing. Always 0.
  unsigned SetGridSize(unsigned pixels);
  // The time range to the zoom period and, with a "Price" axis, the price range to its view
  // limits. What the zoom-period call answered (0 for an unchanged period).
  using IndicatorCtrl::SetZoomPeriod;
  int SetZoomPeriod(double timeMin, double timeMax, double priceMin, double priceMax);

  void OnPricebyVolume() { ToggleBand(false); }
  void OnPricebyShorts() { ToggleBand(true); }
  // The context label's band ("PBV" or "PBS") switched off by its posted toggle.
  void OnDropOverlay();
  // Asks the tab for a box mode: a tree "PFigureCtrl" with the mode's item, posted to the stack.
  void RequestBoxMode(const wchar_t* mode);

  std::int32_t PBVFlag() const { return m_pbv.Get(); }
  std::int32_t PBSFlag() const { return m_pbs.Get(); }
  GraphDSeriesPFigure* PriceSeries() const;

 protected:
  void BuildForm(const CRect& rc) override;

 private:
  void ToggleBand(bool shorts);
  void UpdateBand(ChartCmdUI& ui, bool shorts);

  Zypint32 m_pbv{0};
  Zypint32 m_pbs{0};
};
