// GraphDSeriesBars: what the price and the index series share in taking their data set's bars.
// Daily bars of five-day markets dated on a weekend are dropped and counted per attach; every
// other bar is made by the series' Append.
//
// Threads: user-interface thread only.
#pragma once
#include <cstdint>

#include "charts/series/base/graphdseries.h"

class GraphDSeriesBars : public GraphDSeries {
 public:
  void AttachOHLCvsDSet(GraphOHLCvsDSet* set) override;
  void AppendOHLCv(double date, wchar_t unit, double open, double high, double low, double close,
                   double volume) override;
  void AppendOHLCvs(double date, wchar_t unit, double open, double high, double low, double close, double volume,
                    double shorts, std::int32_t shortsPoT) override;
  // Daily bars on a Saturday or Sunday dropped since the last attach (five-day markets only).
  std::uint32_t GetWeekendDropped() const { return m_weekend.Dropped(); }

 protected:
  GraphDSeriesBars(const wchar_t* tag, std::int32_t style, const wchar_t* type);
  // Adds the bar; withIndex for the plain form (its list index kept, no short figures).
  virtual void Append(double date, wchar_t unit, double open, double high, double low, double close,
                      double volume, double shorts, std::int32_t shortsPoT, bool withIndex) = 0;

 private:
  seriescalc::WeekendDrop m_weekend;
};
