/*
 * Does the arithmetic behind chart axes: it rounds offsets to device positions, picks label steps
 * for linear and logarithmic ranges, lists the marks, and converts dates to evenly spaced period
 * coordinates and back. The functions in the axis namespace keep no state; a scale that cannot be
 * computed comes back early with its defaults, so callers test its scaled flag. SPeriodWalker does
 * hold state: it is given a range and a unit, then alternates IsEnd and Step, with Step recording
 * which calendar boundary was crossed.
 */
#include "charts/model/axisscale.h"

#include <algorithm>
#include <cmath>

#include "charts/model/graphformat.h"

namespace axis {

// Fractions below about 0.6 round down, so 2.5 gives 2 and 2.7 gives 3; floor makes -2.5 give -3.
int DeviceRound(double offset) {
  // Far-off or missing values (no scale yet) stay far off the pane instead of overflowing.
  const double v = std::floor(offset + 0.4);
  // The negated test is also true for NaN, which a plain less-than would let through to the int
  // cast.
  if (!(v > -kDeviceFar)) return -kDeviceFar;
  if (v > kDeviceFar) return kDeviceFar;
  return static_cast<int>(v);
}

int DeviceTrunc(double offset) {
  if (!(offset > -kDeviceFar)) return -kDeviceFar;
  if (offset > kDeviceFar) return kDeviceFar;
  return static_cast<int>(offset);
}

// The tolerance is relative to the larger magnitude, so it works alike for tiny and huge prices.
// Two zeros are equal, and a NaN on either side is never equal to anything.
bool NearlyEqual(double a, double b) {
  return std::fabs(a - b) <= kEqualShare * std::max(std::fabs(a), std::fabs(b));
}

// Rows run from the largest multiplier to the smallest, because both scale functions take the
// first one that fits and fall back on the last. Only 2.5 needs an extra decimal.
const StepRow kStepRows[6] = {{10, 0, 10}, {5, 0, 5}, {4, 0, 4}, {2.5, 1, 5}, {2, 0, 2}, {1, 0, 1}};

// Takes the largest round step not above the units covered by one label spacing, then widens the
// limits to whole steps. With a spacing worth 0.3 units, the decade is 0.1 and the ratio 3, so row
// 2.5 gives step 0.25, minor step 0.05 and two decimals; data from 3.1 to 4.6 then spans 3.0 to
// 4.75.
LinearScale ComputeLinearScale(double lo, double hi, int effectiveLength, int minDigits, int precisionCap) {
  LinearScale s;
  if (!HasValue(lo) || !HasValue(hi) || !std::isfinite(lo) || !std::isfinite(hi)) return s;
  if (effectiveLength < 1 || NearlyEqual(lo, hi)) return s;
  if (lo > hi) std::swap(lo, hi);
  const double len = effectiveLength;
  const double h = (hi - lo) / len * kLabelSpacing;
  const int e = DecimalExponent(h);
  const double b = std::pow(10.0, e);
  const StepRow* row = &kStepRows[5];
  for (const StepRow& r : kStepRows) {
    // Set on each pass so that it matches the row where the loop stops. The cap is applied last
    // and wins over minDigits.
    s.precision = std::min(std::max({r.extraDecimals - e, 0, minDigits}), precisionCap);
    s.exponent = DecimalExponent(r.multiplier);
    if (r.multiplier <= h / b) {
      row = &r;
      break;
    }
  }
  s.step = b * row->multiplier;
  s.minor = s.step / row->minorDivisions;
  s.min = std::floor(lo / s.step) * s.step;
  s.max = std::ceil(hi / s.step) * s.step;
  s.exponent = DecimalExponent(s.min) > DecimalExponent(s.max) ? DecimalExponent(s.min) : DecimalExponent(s.max);
  // Uses the widened limits, not the data range, so that the outer marks fall on the ends of the
  // axis.
  s.unitsPerDevice = (s.max - s.min) / len;
  s.devicePerUnit = s.unitsPerDevice != 0 ? 1 / s.unitsPerDevice : 1;
  s.scaled = s.unitsPerDevice != 0;
  return s;
}

std::vector<double> StepMarks(double lo, double hi, double step) {
  std::vector<double> out;
  if (!(step > 0) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return out;
  // Lets the last mark survive when rounding puts it just above hi. Each mark is computed from lo,
  // so errors do not add up along the axis.
  const double slack = step * 1e-9;
  for (int i = 0; i < kMarkCap; ++i) {
    const double v = lo + i * step;
    if (v > hi + slack) break;
    out.push_back(v);
  }
  return out;
}

bool LogRangeUsable(double lo, double hi) {
  return HasValue(lo) && HasValue(hi) && lo > 0 && hi > 0 && std::isfinite(lo) && std::isfinite(hi);
}

// Step and unitsPerDevice are in powers of ten, not prices: 1 to 1000 over 300 device units spans
// 3, or 0.01 per unit. Unlike the linear scale, the limits are not widened.
LogScale ComputeLogScale(double lo, double hi, int length, int minDigits) {
  LogScale s;
  if (!LogRangeUsable(lo, hi) || length < 1 || NearlyEqual(lo, hi)) return s;
  const double span = std::fabs(std::log10(hi) - std::log10(lo));
  // Two distinct values can still have the same logarithm after rounding, and the divisions below
  // need a positive span.
  if (!(span > 0)) return s;
  const double d = span / length * kLabelSpacing;
  const int e = DecimalExponent(d);
  const double b = std::pow(10.0, e);
  const StepRow* row = &kStepRows[5];
  for (const StepRow& r : kStepRows) {
    s.precision = std::max({r.extraDecimals - e, 0, minDigits});
    if (r.multiplier <= d / b) {
      row = &r;
      break;
    }
  }
  s.step = b * row->multiplier;
  s.unitsPerDevice = span / length;
  s.devicePerUnit = 1 / s.unitsPerDevice;
  s.scaled = true;
  return s;
}

// Visits whole decades, so values outside lo to hi reach the visitor too: 20 to 300 starts at 10
// and runs on to 1000. Only level 1 is checked against lo. Returning false at level 2 ends the
// secondary marks of that decade, at level 3 just the current group of tenths; the result for
// level 1 is ignored.
void WalkLogMarks(double lo, double hi, const std::function<bool(double, int)>& visit) {
  if (!LogRangeUsable(lo, hi)) return;
  if (lo > hi) std::swap(lo, hi);
  int count = 0;
  for (int e = DecimalExponent(lo); count < kMarkCap; ++e) {
    const double h = std::pow(10.0, e);
    if (h >= lo) {
      ++count;
      visit(h, 1);
    }
    // Secondary marks h, 2h, .. 9h; tertiary ones at each tenth of a secondary step, the last on
    // the next secondary mark. Counted, so rounding never adds or loses one.
    for (int j = 0; j < 9 && count < kMarkCap; ++j) {
      const double s = h * (1 + j);
      ++count;
      if (!visit(s, 2)) break;
      for (int i = 1; i <= 10; ++i) {
        ++count;
        if (!visit(s + h * i / 10, 3)) break;
      }
    }
    if (hi < h * 10) break;
  }
}

// Keeps everything the walk offers, including marks beyond the range and repeats: 100 can appear
// as a decade, as a secondary mark and as the last tenth before it.
std::vector<LogMark> LogMarks(double lo, double hi) {
  std::vector<LogMark> out;
  WalkLogMarks(lo, hi, [&](double v, int level) {
    out.push_back({v, level});
    return true;
  });
  return out;
}

// Steps by a tenth of the decade v lies in: 23 goes to 24, 99 to 100, and 100 to 110.
double NextLogLabel(double v) {
  const double step = std::pow(10.0, DecimalExponent(v)) / 10;
  double next = v + step;
  // Back onto the grid of the step when rounding left it just short of a mark (99.999.. stays
  // in the decade below and would step on by the smaller decade).
  const double q = next / step, r = std::round(q);
  if (std::fabs(q - r) < 1e-6) next = r * step;
  return next;
}

// Starts at lo itself, even off the grid, and includes hi only if a step lands on it. From 8 to 12
// the values go 8, 8.1 and so on to 10, then 11 and 12.
std::vector<double> LogLabelValues(double lo, double hi) {
  std::vector<double> out;
  if (!LogRangeUsable(lo, hi)) return out;
  if (lo > hi) std::swap(lo, hi);
  double v = lo;
  while (static_cast<int>(out.size()) < kMarkCap) {
    out.push_back(v);
    const double next = NextLogLabel(v);
    if (!(next > v) || next > hi) break;
    v = next;
  }
  return out;
}

// ---- period axes ----

double PeriodTransform(double date, int unit, int daysInWeek) {
  const COleDateTime d(date);
  switch (unit) {
    case PU_DAILY:
      if (daysInWeek == 5) return double(COleTime_DaysDiff5(d, COleDateTime(kPeriodBase)));
      if (daysInWeek == 6) return double(COleTime_DaysDiff6(d, COleDateTime(kPeriodBase)));
      return date;
    case PU_MONTHLY: {
      const bool ok = d.IsValid();
      const int y = ok ? d.GetYear() : -1, m = ok ? d.GetMonth() : -1;
      return (12.0 * y + m - 1) * kPeriodSpan;
    }
    case PU_QUARTERLY: {
      const bool ok = d.IsValid();
      const int y = ok ? d.GetYear() : -1, m = ok ? d.GetMonth() : -1;
      const int q = (m - 1) / 3 + 1;
      return (4.0 * y + q - 1) * kPeriodSpan;
    }
    case PU_YEARLY:
      return d.IsValid() ? d.GetYear() * kPeriodSpan : -kPeriodSpan;
    default:
      return date;
  }
}

// Returns the first day of the period, since the day within it was lost in PeriodTransform. The
// small additions stop an index that division left just short from truncating to the period
// before. Month index 24290 gives year 2024, remainder 2, hence 1 March.
double PeriodDetransform(double x, int unit, int daysInWeek) {
  const double a = x / kPeriodSpan;
  switch (unit) {
    case PU_YEARLY:
      return COleDateTime(int(a + 0.01), 1, 1).m_dt;
    case PU_QUARTERLY:
      return COleDateTime(int(a * 0.25 + 0.001), int(std::fmod(a, 4) + 0.001) * 3 + 1, 1).m_dt;
    case PU_MONTHLY: {
      const int y = int(a / 12 + 0.01);
      return COleDateTime(y, int(a - 12.0 * y + 0.01) + 1, 1).m_dt;
    }
    case PU_DAILY:
      if (daysInWeek == 5 || daysInWeek == 6) {
        // Coordinate 1 is the first trading day after the base Sunday; a whole week of w trading
        // days spans seven calendar days, so the last trading day of a week maps to itself.
        const double w = daysInWeek;
        const double k = x - 1;
        const double weeks = std::floor(k / w + 1e-9);
        const double rest = k - weeks * w;
        // With five days, coordinate 5 gives base + 5, and 6 starts a new week at base + 8,
        // skipping the weekend.
        return kPeriodBase + 7 * weeks + rest + 1;
      }
      return x;
    default:
      return x;
  }
}

// A shift of 0.9995 counts as one period and -1.5 as one period back. An unknown unit leaves the
// date alone.
double PeriodShift(double date, int unit, int daysInWeek, double n) {
  // Whole periods with a little tolerance, toward zero on both sides (a shift back moves back).
  const std::int64_t k = static_cast<std::int64_t>(n < 0 ? n - 0.001 : n + 0.001);
  const COleDateTime d(date);
  switch (unit) {
    case PU_YEARLY: return COleTime_AddYears(d, k).m_dt;
    case PU_QUARTERLY: return COleTime_AddQuarters(d, k).m_dt;
    case PU_MONTHLY: return COleTime_AddMonths(d, k).m_dt;
    case PU_WEEKLY: return COleTime_AddWeeks(d, k).m_dt;
    case PU_DAILY: return COleTime_AddDaysInWeek(d, daysInWeek, k).m_dt;
    default: return date;
  }
}

// Pairs with PeriodSnapMax to widen a range to whole periods; daysInWeek matters only for daily
// units.
double PeriodSnapMin(double date, int unit, int daysInWeek) {
  const COleDateTime d(date);
  switch (unit) {
    case PU_YEARLY: return COleTime_SoYear(d).m_dt;
    case PU_QUARTERLY: return COleTime_SoQuarter(d).m_dt;
    case PU_MONTHLY: return COleTime_SoMonth(d).m_dt;
    case PU_WEEKLY: return COleTime_SoWeek(d).m_dt;
    case PU_DAILY: return COleTime_SoDay(d, daysInWeek).m_dt;
    default: return date;
  }
}

double PeriodSnapMax(double date, int unit, int daysInWeek) {
  const COleDateTime d(date);
  switch (unit) {
    case PU_YEARLY: return COleTime_EoYear(d).m_dt;
    case PU_QUARTERLY: return COleTime_EoQuarter(d).m_dt;
    case PU_MONTHLY: return COleTime_EoMonth(d).m_dt;
    case PU_WEEKLY: return COleTime_EoWeek(d).m_dt;
    case PU_DAILY: return COleTime_EoDay(d, daysInWeek).m_dt;
    default: return date;
  }
}

PeriodWidths ComputePeriodWidths(int unit, int daysInWeek, double unitsPerDevice) {
  PeriodWidths w;
  // The sign is dropped so that a reversed axis gets the same widths.
  const double upd = std::fabs(unitsPerDevice);
  if (!(upd > 0)) return w;
  auto px = [&](double units) {
    const double v = units / upd;
    // Clamped before the cast, as a very small unitsPerDevice would overflow int.
    return v >= 2e9 ? 2000000000 : static_cast<int>(v);
  };
  if (unit == PU_YEARLY || unit == PU_QUARTERLY || unit == PU_MONTHLY) {
    // One period of the axis is kPeriodSpan units; the other units in proportion to a year.
    const double perYear = unit == PU_YEARLY ? 1 : unit == PU_QUARTERLY ? 4 : 12;
    const double year = kPeriodSpan * perYear;
    const double days = daysInWeek == 5 || daysInWeek == 6 ? daysInWeek : 7;
    w.year = px(year);
    w.quarter = px(year / 4);
    w.month = px(year / 12);
    w.week = px(year / 52);
    w.day = px(year / (52 * days));
    return w;
  }
  // The day counts go through the transform as if they were dates, so trading-day axes measure in
  // trading days.
  w.year = px(PeriodTransform(365, unit, daysInWeek));
  w.quarter = px(PeriodTransform(90, unit, daysInWeek));
  w.month = px(PeriodTransform(28, unit, daysInWeek));
  w.week = px(PeriodTransform(7, unit, daysInWeek));
  w.day = px(PeriodTransform(1, unit, daysInWeek));
  return w;
}

// Finer units have larger codes, an order SPeriodWalker::Step relies on when it compares them.
int PeriodStepCode(int unit) {
  switch (unit) {
    case PU_YEARLY: return 2;
    case PU_QUARTERLY: return 4;
    case PU_MONTHLY: return 8;
    case PU_WEEKLY: return 16;
    default: return 32;
  }
}

}  // namespace axis

namespace {
// OLE dates before 1899-12-30 count their fraction forward from the whole day.
double Linear(double d) {
  if (d >= 0) return d;
  const double whole = std::trunc(d);
  return whole - (d - whole);
}
}  // namespace

SPeriodWalker::SPeriodWalker(double begin, double end, int daysInWeek)
    : m_current(begin), m_begin(begin), m_end(end), m_days(daysInWeek) {}

void SPeriodWalker::SetPUnits(int unit) {
  m_step = unit >= PU_YEARLY && unit <= PU_WEEKLY ? axis::PeriodStepCode(unit) : 32;
}

// Moves to the start of the next period, even from the middle of one: a monthly walk goes from 15
// March to 1 April. The boundary recorded is the coarsest one crossed, here the quarter.
void SPeriodWalker::Step() {
  const COleDateTime c = m_current;
  COleDateTime n;
  switch (m_step) {
    case 2:
      n = COleDateTime(c.GetYear() + 1, 1, 1);
      break;
    case 4:
      n = COleTime_AddQuarters(COleTime_SoQuarter(c), 1);
      break;
    case 8:
      n = COleTime_AddMonths(COleTime_SoMonth(c), 1);
      break;
    case 16:
      n = COleTime_AddWeeks(COleTime_SoWeek(c), 1);
      break;
    default:
      n = COleTime_AddDaysInWeek(COleTime_SoDay(c, m_days), m_days, 1);
      break;
  }
  // Tested from coarse to fine, because a new year is also a new quarter and month. The m_step
  // guards skip boundaries no finer than the walk's own unit, which the last branch reports.
  if (COleTime_IsYearTransistion(c, n))
    m_boundary = 2;
  else if (m_step > 2 && COleTime_IsQuarterTransistion(c, n))
    m_boundary = 4;
  else if (m_step > 4 && COleTime_IsMonthTransistion(c, n))
    m_boundary = 8;
  else if (m_step > 8 && COleTime_IsWeekTransistion(c, n))
    m_boundary = 16;
  else
    m_boundary = m_step == 2 ? 2 : m_step == 4 ? 4 : m_step == 8 ? 8 : m_step == 16 ? 16 : 32;
  // A step that cannot move forward (dates past the calendar's end) ends the walk.
  if (!n.IsValid() || !(Linear(n.m_dt) > Linear(c.m_dt))) m_stalled = true;
  m_current = n;
}

// The end is exclusive: a current date within the small tolerance of it already counts as reached.
// With an invalid end date, only a stall or an invalid current date stops the walk.
bool SPeriodWalker::IsEnd() const {
  if (m_stalled) return true;
  const bool cv = m_current.IsValid(), ev = m_end.IsValid();
  if (cv && ev) {
    const double a = Linear(m_current.m_dt), b = Linear(m_end.m_dt);
    return a > b || std::fabs(a - b) < 5.787037037037037e-6;
  }
  // An invalid current date never comes back to a valid one: the walk is over.
  return !cv;
}
