// GraphDSeriesPFigure: the point-and-figure series. Each bar of every unit gets the box of its
// close and the column it belongs to (a new column only when the price reverses by the reversals
// setting); the series maps dates to columns and prices to box rows for its two axes and keeps
// the volume and short-interest histograms laid over the boxes.
//
// Threads: user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "charts/series/base/graphdseries.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/pfigurecalc.h"

class GraphLabelPFigure;

using pfigurecalc::CalcTypePFigure_e;

enum DrawStylePFigure_e : std::int32_t { DSPFIGURE_BOXES = 1 };

class PFigureItem : public GraphDSet {
 public:
  double shorts = 0.0;
  double yDevice = -1;
  double column = 0;
  double box = GDSET_MISSING;
  double boxPrice = GDSET_MISSING;
  wchar_t mark = 0;
};

// One histogram row: the box rows it spans and the scaled amounts traded up and down there.
struct PFigurePBVItem {
  double lowerRow = 0;
  double upperRow = 0;
  double up = 0;
  double down = 0;
};
using PFigurePBSItem = PFigurePBVItem;

class GraphDSeriesPFigure : public GraphDSeries {
 public:
  static constexpr int kHistogramRows = 1024;

  GraphDSeriesPFigure(const wchar_t* tag, DrawStylePFigure_e style);
  ~GraphDSeriesPFigure() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  void DoDraw(CDC* dc, plat::Graphics& gr) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) override;
  CMFCPropertyGridProperty* LatchWithZypropsWnd_Label(CZypropertiesWnd* pane,
                                                      CMFCPropertyGridProperty* parent) override;
  void RecalcDSetPUnits(int unit) override;
  void SummariseLimitsX(double from, double to, double& yMin, double& yMax) override;
  double Preworld2WorldX(double date) override;
  double World2PreworldX(double column) override;
  double Preworld2WorldY(double price) override;
  double World2PreworldY(double row) override;
  void AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close, double volume,
                    double shorts, std::int32_t index) override;
  void AppendIntoOHLCvs(GraphDSeries* target) override;
  CPoint DoDrawLegend(CDC* dc, CPoint pt, const SLegendSize* size, int mode) override;
  double GetParam_d(const wchar_t* name) override;
  std::int32_t GetParam_i(const wchar_t* name) override;
  using GraphDSeries::SetPUnits;
  int SetPUnits(int unit) override;
  double GetLastValue(const wchar_t* name) override;
  double MapDate2value(double date, const wchar_t* name) override;
  int isPFigureDataSet() const override { return 1; }
  // Columns and box rows stand in for dates and prices on the axes.
  // Before the first computation they are the dates the bars came with.
  double ValueXmin() override { return m_bComputed ? m_dColXmin : GraphDSeries::ValueXmin(); }
  double ValueXmax() override { return m_bComputed ? m_dColXmax : GraphDSeries::ValueXmax(); }
  double VPortYmin() override { return m_dVPortMin; }
  double VPortYmax() override { return m_dVPortMax; }

  virtual PFigureItem* Client2DSetItem(int x, int y);
  using GraphDSeries::Client2DSetItem;

  // --- settings ---
  std::uint32_t GetGridSize() const { return m_nGridSize; }
  std::uint32_t SetGridSize(std::uint32_t size);
  // Rows at the top of the view kept free of boxes (the pane's labels are there).
  int GetFreeTopRows() const { return m_nFreeTopRows; }
  void SetFreeTopRows(int rows) { m_nFreeTopRows = rows > 0 ? rows : 0; }
  std::uint32_t GetReversals() const { return m_nReversals.Get(); }
  std::uint32_t SetReversals(std::uint32_t n);
  double GetManualSize() const { return m_dManualSize.Get(); }
  double SetManualSize(double size);
  double GetPercentSize() const { return m_dPercentSize.Get(); }
  double SetPercentSize(double size);
  int PriceByVolumeEoD(int on);
  int PriceByShortsEoD(int on);
  int IsPriceByVolume() const { return m_bPBV; }
  int IsPriceByShorts() const { return m_bPBS; }

  // --- computation ---
  void RecalcDSet_Traditional(GraphLabelPFigure* label, int unit);
  void RecalcDSet_Percent(GraphLabelPFigure* label, int unit);
  void RecalcDSet_Manual(GraphLabelPFigure* label, int unit);
  // The box method of the current settings (percent size as it was last checked).
  pfigurecalc::BoxMethod Method() const;

  // --- drawing ---
  PFigureItem* DoDraw_Boxes(CDC* dc, plat::Graphics& gr, GraphLabelPFigure* label);
  void DoDraw_LabelAxis(CDC* dc, plat::Graphics& gr, GraphLabelPFigure* label, GraphAxis* axis);
  void RecalcDSet_PricebyVolume(GraphLabelPFigure* label);
  void RecalcDSet_PricebyShorts(GraphLabelPFigure* label);
  void DoDraw_PricebyVolume(CDC* dc, plat::Graphics& gr, GraphLabelPFigure* label);
  void DoDraw_PricebyShorts(CDC* dc, plat::Graphics& gr, GraphLabelPFigure* label);
  // Rows from a visible column range and an extent in percent (no label involved).
  void RecalcHistogram(bool shorts, double fromCol, double toCol, double extent);

  GraphLabelPFigure* GetLabel();
  const std::vector<PFigurePBVItem>& PriceByVolumeRows() const { return m_pbvRows; }
  const std::vector<PFigurePBSItem>& PriceByShortsRows() const { return m_pbsRows; }
  const SOHLCvSummary& GetSummary() const { return m_summary; }
  double UnitXmax(int unit) const { return seriescalc::IsValidPUnits(unit) ? m_dUnitXmax[unit] : GDSET_MISSING; }
  QevmsgField& r_Properties() { return m_nodeOwn; }
  PFigureItem* Item(std::size_t i) const { return static_cast<PFigureItem*>(m_items[i]); }

 private:
  void RecalcUnit(int unit, pfigurecalc::BoxMethod method);
  void BindSettings(GraphLabelPFigure* label);
  void DrawHistogram(CDC* dc, plat::Graphics& gr, bool shorts);
  // The histogram's label on the form, made when missing (null without a form).
  GraphPaneLabel* EnsureHistogramLabel(bool shorts);

  int m_bPBV = 0;
  double m_pbvFrom = 0.0, m_pbvTo = 0.0;
  std::vector<PFigurePBVItem> m_pbvRows;
  int m_bPBS = 0;
  double m_pbsFrom = 0.0, m_pbsTo = 0.0;
  std::vector<PFigurePBSItem> m_pbsRows;
  QevmsgField m_nodeOwn;
  std::uint32_t m_nGridSize = 0;
  int m_nFreeTopRows = 0;
  Zypuint32 m_nReversals{3};
  Zypdouble m_dManualSize{1.0};
  Zypdouble m_dPercentSize{0.5};
  std::array<double, 6> m_dUnitXmax{GDSET_MISSING, 0, 0, 0, 0, 0};
  SOHLCvSummary m_summary;
  double m_dColXmin = GDSET_MISSING, m_dColXmax = GDSET_MISSING;
  double m_dVPortMin = GDSET_MISSING, m_dVPortMax = GDSET_MISSING;
  bool m_bComputed = false;
  std::vector<double> m_closes;  // scratch of one unit's walk
  std::vector<pfigurecalc::Cell> m_cells;
  std::vector<PFigureItem*> m_unitItems;
};
