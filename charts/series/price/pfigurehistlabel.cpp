// Histogram labels of point-and-figure charts: their stored settings.
#include "charts/series/price/pfigurehistlabel.h"

namespace {

LOGBRUSHcrx Solid(COLORREF colour) {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = colour;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

}  // namespace

// COLORREF holds red in its low byte, so 0x00FF00 makes the buy brush green and 0x0000FF the sell
// brush red.
GraphLabelPFigureHist::GraphLabelPFigureHist(GraphDSeries* series, const wchar_t* tag, int)
    : GraphLabel(series, tag, nullptr), m_brushBuy(Solid(0x00FF00)), m_brushSell(Solid(0x0000FF)) {}

GraphLabelPFigureHist::~GraphLabelPFigureHist() = default;

void GraphLabelPFigureHist::CreateGridProps(GraphObject* root, QevmsgField& parent) {
  // The node is seated once and a later call keeps it. This has to come before the base call and
  // the three binds, because all of them declare their items under it.
  if (!m_nodeOwn.IsField()) m_nodeOwn.Seat(parent.DeclareItem(m_strTag.c_str(), QevmsgData(L"", hvx::kWText2)));
  GraphLabel::CreateGridProps(root, m_nodeOwn);
  m_nExtent.Bind(m_nodeOwn.DeclareItem(L"Extent", m_nExtent));
  m_brushBuy.Bind(m_nodeOwn.DeclareItem(L"BrushBuy", m_brushBuy.c_data()));
  m_brushSell.Bind(m_nodeOwn.DeclareItem(L"BrushSell", m_brushSell.c_data()));
}
