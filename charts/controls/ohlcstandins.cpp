/*
 * Adds a thin layer over GraphDSeries: property items go into a node of the series' own, and data
 * recalculations are counted before the base does the work.
 */
#include "charts/controls/ohlcstandins.h"

#include "charts/model/graphform.h"
#include "halvex/event.h"
#include "platform/text.h"

// --- overlays --------------------------------------------------------------------------------------

GraphDSeriesStandin::GraphDSeriesStandin(const wchar_t* className, const wchar_t* tag, std::int32_t calcType,
                                         std::int32_t drawStyle)
    : GraphDSeries(tag, calcType, drawStyle, 0), m_className(className), m_ctorCalc(calcType), m_ctorDraw(drawStyle) {}

void GraphDSeriesStandin::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Named by tag, so series with different tags keep separate items under one parent.
  QevmsgField own = node.DeclareItem((L"DSeries" + GetTag()).c_str());
  GraphDSeries::CreateGridProps(parent, own);
  m_stateFlags.Bind(own.DeclareItem(L"EoD", m_stateFlags.c_data()));
}

int GraphDSeriesStandin::RecalcLayout(DWORD mask, int recalcData) {
  // Mask 2 with recalcData 0 is not counted.
  if ((mask & SERIES_RECALC_DATA) && recalcData) ++dataRecalcs;
  return GraphDSeries::RecalcLayout(mask, recalcData);
}
