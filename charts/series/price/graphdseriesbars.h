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
  QevmsgField& r_MAnnnTree() { return m_nodeMAnnn; }
  // The heading of one moving average of the MAnnn tree under parent.
  virtual CMFCPropertyGridProperty* LatchWithZypropsWnd_MAnnn(const wchar_t* name, CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent) = 0;

 protected:
  GraphDSeriesBars(const wchar_t* tag, std::int32_t style, const wchar_t* type);
  // Adds the bar; withIndex for the plain form (its list index kept, no short figures).
  virtual void Append(double date, wchar_t unit, double open, double high, double low, double close,
                      double volume, double shorts, std::int32_t shortsPoT, bool withIndex) = 0;
  // Declares the series' node `name` under parent once, lets the base fill it and drops the
  // price nodes older trees kept in it.
  void DeclareSeriesNode(GraphObject* root, QevmsgField& parent, QevmsgField& node, const wchar_t* name);
  // The "Moving Averages" group under parent, with a heading for each average of the MAnnn tree.
  void LatchMovingAverages(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent);

  QevmsgField m_nodeMAnnn;

 private:
  seriescalc::WeekendDrop m_weekend;
};
