#include "charts/series/price/graphdseriesbars.h"

GraphDSeriesBars::GraphDSeriesBars(const wchar_t* tag, std::int32_t style, const wchar_t* type)
    : GraphDSeries(tag, 1, style, 0) {
  m_strType = type;
}

void GraphDSeriesBars::AttachOHLCvsDSet(GraphOHLCvsDSet* set) {
  m_weekend.Reset();
  GraphDSeries::AttachOHLCvsDSet(set);
}

void GraphDSeriesBars::AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                                   double volume) {
  if ((unit == L'D' || unit == 5) && m_weekend.Drops(date)) return;
  Append(date, unit, open, high, low, close, volume, GDSET_MISSING, 0, true);
}

void GraphDSeriesBars::AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close,
                                    double volume, double shorts, std::int32_t shortsPoT) {
  if (unit == L'D' && m_weekend.Drops(date)) return;
  Append(date, unit, open, high, low, close, volume, shorts, shortsPoT, false);
}
