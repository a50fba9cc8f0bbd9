// How a series maps its items through its axes. The series draws and hit-tests only through this
// view of its date and value axes, so the passes run the same on a chart pane's axes and on a
// plain linear map in tests and off-screen renders.
#pragma once
#include <cmath>
#include <cstdint>

#include "charts/model/graphdset.h"

class SeriesAxes {
 public:
  virtual ~SeriesAxes() = default;
  virtual int Axis2devX(double date) const = 0;
  virtual double Axis2devX_d(double date) const = 0;
  virtual int Axis2devY(double value) const = 0;
  virtual double Dev2ValueX(int x) const = 0;
  virtual double Dev2ValueY(int y) const = 0;
  // The visible dates (either may be missing) and the visible values.
  virtual void ViewLimitsX(double& from, double& to) const = 0;
  virtual void ViewLimitsY(double& low, double& high) const = 0;
  // Trading days per week of a period axis; 0 for any other.
  virtual int DaysinWeek() const { return 0; }
  // Recalculation steps raised on the axes when the series' ranges change.
  virtual void FlagX(std::uint32_t) {}
  virtual void FlagY(std::uint32_t) {}
  virtual int RecalcLayoutX(std::uint32_t) { return 0; }
  virtual int RecalcLayoutY(std::uint32_t) { return 0; }
  // Nonzero when the value axis follows another axis.
  virtual int IsSynchronisedY() const { return 0; }
};

// Dates and values mapped linearly onto a pixel box (value axis upward): the off-screen renders
// and the tests use it.
class LinearSeriesAxes : public SeriesAxes {
 public:
  LinearSeriesAxes(double dateFrom, double dateTo, double valueLow, double valueHigh, int left, int top, int right,
                   int bottom)
      : d0_(dateFrom), d1_(dateTo), v0_(valueLow), v1_(valueHigh), l_(left), t_(top), r_(right), b_(bottom) {}
  double Axis2devX_d(double date) const override { return l_ + (date - d0_) * (r_ - l_) / (d1_ - d0_); }
  int Axis2devX(double date) const override { return Round(Axis2devX_d(date)); }
  int Axis2devY(double value) const override { return Round(b_ - (value - v0_) * (b_ - t_) / (v1_ - v0_)); }
  double Dev2ValueX(int x) const override { return d0_ + (x - l_) * (d1_ - d0_) / (r_ - l_); }
  double Dev2ValueY(int y) const override { return v0_ + (b_ - y) * (v1_ - v0_) / (b_ - t_); }
  void ViewLimitsX(double& from, double& to) const override { from = d0_, to = d1_; }
  void ViewLimitsY(double& low, double& high) const override { low = v0_, high = v1_; }
  void SetDates(double from, double to) { d0_ = from, d1_ = to; }
  void SetValues(double low, double high) { v0_ = low, v1_ = high; }

 private:
  // Device rounding of axis offsets.
  static int Round(double v) { return static_cast<int>(std::floor(v + 0.4)); }
  double d0_, d1_, v0_, v1_;
  int l_, t_, r_, b_;
};

class GraphAxis;
// A series' own date and value axes.
class GraphAxisPair : public SeriesAxes {
 public:
  GraphAxisPair(GraphAxis* const& x, GraphAxis* const& y) : x_(x), y_(y) {}
  int Axis2devX(double date) const override;
  double Axis2devX_d(double date) const override;
  int Axis2devY(double value) const override;
  double Dev2ValueX(int x) const override;
  double Dev2ValueY(int y) const override;
  void ViewLimitsX(double& from, double& to) const override;
  void ViewLimitsY(double& low, double& high) const override;
  int DaysinWeek() const override;
  void FlagX(std::uint32_t set) override;
  void FlagY(std::uint32_t set) override;
  int RecalcLayoutX(std::uint32_t mask) override;
  int RecalcLayoutY(std::uint32_t mask) override;
  int IsSynchronisedY() const override;

 private:
  GraphAxis* const& x_;  // the series' own members: always the axes it holds now
  GraphAxis* const& y_;
};
