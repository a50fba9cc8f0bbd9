// Scale arithmetic of the chart axes: device rounding, the linear step table, the logarithmic
// decades, the period-unit transforms and the period walker. No canvas, tree or window here, so
// every axis kind and the curve fits share one tested copy.
#pragma once
#include <cfloat>
#include <cstdint>
#include <functional>
#include <vector>

#include "uihelpers/coletime.h"

namespace axis {

// A double with no value.
constexpr double kNoValue = -DBL_MAX;
inline bool HasValue(double v) { return v > kNoValue; }

// An axis offset becomes a device offset as floor(offset + 0.4), held within +-kDeviceFar so that
// sums with an origin never overflow.
constexpr int kDeviceFar = 1 << 28;
int DeviceRound(double offset);
// int(offset), held within +-kDeviceFar the same way.
int DeviceTrunc(double offset);

// Limits whose distance is below this share of their magnitude count as equal: a step finer than
// that would not move a double at all.
constexpr double kEqualShare = 1e-12;
bool NearlyEqual(double a, double b);

// Marks any single walk gives at most, whatever the range and step.
constexpr int kMarkCap = 20000;

// One row of the step table: multiplier of the power of ten, extra decimals, minor divisions.
struct StepRow {
  double multiplier;
  int extraDecimals;
  int minorDivisions;
};
extern const StepRow kStepRows[6];
constexpr int kLabelSpacing = 60;  // target pixels between two labels

struct LinearScale {
  bool scaled = false;  // false: no scale (label step 0)
  double min = kNoValue, max = kNoValue;  // snapped limits
  double step = 0, minor = 0;
  double unitsPerDevice = 0, devicePerUnit = 1;
  int precision = 0, exponent = 0;
};

// The linear scale of [lo, hi] over an effective length in pixels (signed: a short axis with a
// large label font gives a negative one). No scale for a length under one pixel, a missing limit
// or limits that are equal to within kEqualShare. precisionCap is the data-set precision bound.
LinearScale ComputeLinearScale(double lo, double hi, int effectiveLength, int minDigits, int precisionCap);

// Marks lo + i * step for i = 0.. while <= hi (+ a rounding allowance), never more than kMarkCap.
std::vector<double> StepMarks(double lo, double hi, double step);

struct LogScale {
  bool scaled = false;
  double step = 0;  // in decades
  double unitsPerDevice = 0, devicePerUnit = 1;  // decades per pixel and its inverse
  int precision = 0;
};
// True when a logarithmic scale can be drawn over [lo, hi]: both present and above 0.
bool LogRangeUsable(double lo, double hi);
LogScale ComputeLogScale(double lo, double hi, int length, int minDigits);

// The marks of a logarithmic range: decades (level 1) from the lowest one at or above lo, their
// whole multiples (level 2) and the tenths of those steps (level 3), for every decade visited.
struct LogMark {
  double value;
  int level;  // 1 decade, 2 secondary, 3 tertiary
};
std::vector<LogMark> LogMarks(double lo, double hi);
// The same walk with a visitor; a false answer to a level-2 mark ends that decade's finer marks,
// to a level-3 mark the tertiary marks of that secondary step.
void WalkLogMarks(double lo, double hi, const std::function<bool(double, int)>& visit);
// The values that the labels step measures on a logarithmic axis: from lo by a tenth of the
// current value's decade (the finest marks the axis labels), ending past hi.
double NextLogLabel(double v);
std::vector<double> LogLabelValues(double lo, double hi);

// ---- period axes ----

// The base date of the daily transforms: OLE 1.0, Sunday 1899-12-31.
constexpr double kPeriodBase = 1.0;
// One period of a monthly, quarterly or yearly axis in axis coordinates.
constexpr double kPeriodSpan = 100000.0;

double PeriodTransform(double date, int unit, int daysInWeek);
double PeriodDetransform(double x, int unit, int daysInWeek);
// A date moved by n periods of the unit (n rounded as int(n + 0.001)); daily counts trading days.
double PeriodShift(double date, int unit, int daysInWeek, double n);
// The range snapped outward to whole periods.
double PeriodSnapMin(double date, int unit, int daysInWeek);
double PeriodSnapMax(double date, int unit, int daysInWeek);

// Pixel widths of one year, quarter, month, week and day on an axis of the unit.
struct PeriodWidths {
  int year = 0, quarter = 0, month = 0, week = 0, day = 0;
};
PeriodWidths ComputePeriodWidths(int unit, int daysInWeek, double unitsPerDevice);

// Step codes and boundaries: 2 year, 4 quarter, 8 month, 16 week, 32 day.
int PeriodStepCode(int unit);

}  // namespace axis

// Steps dates one period at a time and reports the coarsest calendar boundary each step crossed.
struct SPeriodWalker {
  SPeriodWalker(double begin, double end, int daysInWeek);
  void SetPUnits(int unit);
  void Step();
  COleDateTime Current() const { return m_current; }
  bool IsEnd() const;

  int m_step = 32;
  COleDateTime m_current;
  COleDateTime m_begin, m_end;
  int m_boundary = 0;
  int m_days = 7;
  bool m_stalled = false;
};
