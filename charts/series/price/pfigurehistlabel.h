// The labels of the volume ("PBV") and short-interest ("PBS") histograms that a point-and-figure
// chart lays over its boxes. The price-overlay indicators own these labels; here they hold only
// the settings the point-and-figure series reads: "Extent", "BrushBuy" and "BrushSell".
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

#include "charts/series/base/graphlabel.h"

class GraphLabelPFigureHist : public GraphLabel {
 public:
  GraphLabelPFigureHist(GraphDSeries* series, const wchar_t* tag, int flag);
  ~GraphLabelPFigureHist() override;

  void CreateGridProps(GraphObject* root, QevmsgField& parent) override;
  QevmsgField& r_GridProps() override { return m_nodeOwn; }

  // The longest bar in percent of the visible columns.
  std::int32_t Extent() const { return m_nExtent.Get(); }
  LOGBRUSHcrx BrushBuy() const { return m_brushBuy.Get(); }
  LOGBRUSHcrx BrushSell() const { return m_brushSell.Get(); }

 private:
  QevmsgField m_nodeOwn;
  Zypint32 m_nExtent{40};
  Zypc_vBlob<LOGBRUSHcrx> m_brushBuy;
  Zypc_vBlob<LOGBRUSHcrx> m_brushSell;
};

class GraphLabelPBV : public GraphLabelPFigureHist {
 public:
  GraphLabelPBV(GraphDSeries* series, int flag) : GraphLabelPFigureHist(series, L"PBV", flag) {}
};

class GraphLabelPBS : public GraphLabelPFigureHist {
 public:
  GraphLabelPBS(GraphDSeries* series, int flag) : GraphLabelPFigureHist(series, L"PBS", flag) {}
};
