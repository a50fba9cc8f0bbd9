#include "charts/series/patterns/harmonickernel.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace harmonic {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// For "low <= v" as "low < Up(v)" and "high >= v" as "high > Down(v)".
double Up(double v) { return std::nextafter(v, kInf); }
double Down(double v) { return std::nextafter(v, -kInf); }

}  // namespace

Ranges::Ranges(std::span<const Bar> bars) : m_n(bars.size()) {
  m_low.emplace_back(m_n);
  m_high.emplace_back(m_n);
  for (std::size_t i = 0; i < m_n; ++i) m_low[0][i] = bars[i].low, m_high[0][i] = bars[i].high;
  // Each level sums up kFan entries of the one below, up to a level of at most kFan entries.
  while (m_low.back().size() > kFan) {
    const std::vector<double>& pl = m_low.back();
    const std::vector<double>& ph = m_high.back();
    const std::size_t count = (pl.size() + kFan - 1) / kFan;
    std::vector<double> lo(count, kInf), hi(count, -kInf);
    for (std::size_t i = 0; i < pl.size(); ++i) {
      lo[i / kFan] = std::min(lo[i / kFan], pl[i]);
      hi[i / kFan] = std::max(hi[i / kFan], ph[i]);
    }
    m_low.push_back(std::move(lo));
    m_high.push_back(std::move(hi));
  }
}

std::size_t Ranges::NextOutside(std::size_t from, double lt, double ht) const {
  auto outside = [&](std::size_t level, std::size_t i) { return m_low[level][i] < lt || m_high[level][i] > ht; };
  std::size_t level = 0, i = from;
  // Up: the rest of the group at this level, then the following groups through their summaries.
  for (;;) {
    const std::size_t size = m_low[level].size();
    const std::size_t end = std::min(size, (i / kFan + 1) * kFan);
    while (i < end && !outside(level, i)) ++i;
    if (i < end) break;
    if (end >= size || level + 1 == m_low.size()) return m_n;
    i = end / kFan;
    ++level;
  }
  // Down: the first entry outside the band within each summary found.
  while (level > 0) {
    --level;
    i *= kFan;
    while (!outside(level, i)) ++i;
  }
  return i;
}

void Step(HToolAlgo& f, const Bar& b, std::size_t i, std::size_t (&pts)[5]) {
  const double lo = b.low, hi = b.high, d = b.date;
  if (!f.IsBearish()) {
    switch (f.state) {
      case 0:
        if (lo < f.Amargin && lo <= f.Bupper) f.SetPointB(d, lo), f.state = 1, pts[2] = i;
        if (lo < f.Blower || hi >= f.Aprice) f.state = 4;
        break;
      case 1:
        if (lo < f.Bprice)
          f.SetPointB(d, lo), pts[2] = i;
        else if (hi > f.Bupper && hi > f.Clower)
          f.SetPointC(d, hi), f.state = 2, pts[3] = i;
        if (lo < f.Blower) f.state = 4;
        break;
      case 2:
        if (hi > f.Cprice)
          f.SetPointC(d, hi), pts[3] = i;
        else if (lo < f.Dupper && lo < f.Clower)
          f.SetPointD(d, lo), f.state = 3, pts[4] = i;
        if (hi > f.Cupper) f.state = 4;
        break;
      case 3:
        if (lo < f.Dprice) f.SetPointD(d, lo), pts[4] = i;
        if (lo < f.Dlower)
          f.state = 4;
        else if (hi > f.Dupper)
          f.state = 5;
        break;
      default: break;
    }
    return;
  }
  switch (f.state) {
    case 0:
      if (hi >= f.Blower) f.SetPointB(d, hi), f.state = 1, pts[2] = i;
      if (hi > f.Bupper || lo <= f.Amargin) f.state = 4;
      break;
    case 1:
      if (hi > f.Bprice)
        f.SetPointB(d, hi), pts[2] = i;
      else if (lo < f.Blower && lo < f.Cupper)
        f.SetPointC(d, lo), f.state = 2, pts[3] = i;
      if (hi > f.Bupper) f.state = 4;
      break;
    case 2:
      if (lo < f.Cprice)
        f.SetPointC(d, lo), pts[3] = i;
      else if (hi >= f.Dlower && hi > f.Cupper)
        f.SetPointD(d, hi), f.state = 3, pts[4] = i;
      if (lo < f.Clower) f.state = 4;
      break;
    case 3:
      if (hi > f.Dprice) f.SetPointD(d, hi), pts[4] = i;
      if (hi > f.Dupper)
        f.state = 4;
      else if (lo < f.Dlower)
        f.state = 5;
      break;
    default: break;
  }
}

void Band(const HToolAlgo& f, double& lt, double& ht) {
  // Every test of the state's row is "low below" or "high above" a threshold; a bar that is
  // below none and above none takes no branch.
  if (!f.IsBearish()) {
    switch (f.state) {
      case 0: lt = std::max(std::min(f.Amargin, Up(f.Bupper)), f.Blower), ht = Down(f.Aprice); return;
      case 1: lt = std::max(f.Bprice, f.Blower), ht = std::max(f.Bupper, f.Clower); return;
      case 2: lt = std::min(f.Dupper, f.Clower), ht = std::min(f.Cprice, f.Cupper); return;
      case 3: lt = std::max(f.Dprice, f.Dlower), ht = f.Dupper; return;
      default: break;
    }
  } else {
    switch (f.state) {
      case 0: lt = Up(f.Amargin), ht = std::min(Down(f.Blower), f.Bupper); return;
      case 1: lt = std::min(f.Blower, f.Cupper), ht = std::min(f.Bprice, f.Bupper); return;
      case 2: lt = std::max(f.Cprice, f.Clower), ht = std::max(Down(f.Dlower), f.Cupper); return;
      case 3: lt = f.Dlower, ht = std::min(f.Dprice, f.Dupper); return;
      default: break;
    }
  }
  lt = kInf, ht = -kInf;  // a finished fit: every bar stops the scan
}

bool Fit(HToolAlgo& f, std::span<const Bar> bars, const Ranges* ranges, std::size_t x, std::size_t a,
         std::size_t from, std::size_t (&pts)[5]) {
  const bool bull = !f.IsBearish();
  f.SetPointX(bars[x].date, bull ? bars[x].low : bars[x].high);
  f.SetPointA(bars[a].date, bull ? bars[a].high : bars[a].low);
  pts[0] = x, pts[1] = a, pts[2] = pts[3] = pts[4] = kNone;
  const std::size_t n = bars.size();
  for (std::size_t i = from; i < n; ++i) {
    if (ranges) {
      double lt, ht;
      Band(f, lt, ht);
      i = ranges->NextOutside(i, lt, ht);
      if (i >= n) break;
    }
    Step(f, bars[i], i, pts);
    if (f.state == 4) return false;
    if (f.state == 5) return true;
  }
  return false;
}

namespace {

template <typename Algo>
void Kinds(std::span<const Bar> bars, const Ranges& ranges, const Settings& s, bool bull, std::size_t x,
           std::size_t a, const std::function<void(const Found&)>& found) {
  const std::uint32_t mask = bull ? s.bullMask : s.bearMask;
  if (!(mask & 1u)) return;
  // Gartley .. Pattern50; HaS (bit 9) is never searched.
  for (int n = 1; n <= 8; ++n) {
    if (!(mask & (1u << n))) continue;
    Algo fit(static_cast<HToolItem_e>(bull ? n : n + 10), bull ? s.bullTolPc : s.bearTolPc);
    fit.ePUnits = s.unit;
    Found f{bull, {}, &fit};
    if (!Fit(fit, bars, &ranges, x, a, a + 1, f.points)) continue;
    found(f);
    return;
  }
}

}  // namespace

void Detect(std::span<const Bar> bars, const Settings& s, std::vector<double>& zig,
            const std::function<void(const Found&)>& found) {
  const std::size_t n = bars.size();
  zig.assign(n, -DBL_MAX);
  if (!n) return;
  const Ranges ranges(bars);
  const double t = s.triggerPc / 100.0;
  std::size_t p = 0, q = kNone;
  zig[p] = bars[p].close;
  for (std::size_t i = 1; i < n; ++i) {
    const Bar& r = bars[i];
    if (q == kNone) {
      const Bar& P = bars[p];
      if (r.high - P.low >= P.low * t || P.high - r.low >= P.high * t) q = i;
      continue;
    }
    const Bar& Q = bars[q];
    if (Q.high > bars[p].high) {
      if (r.high > Q.high) {
        q = i;
      } else if (Q.low - r.low >= Q.high * t) {
        Kinds<HToolBullishAlgo>(bars, ranges, s, true, p, q, found);
        zig[q] = Q.high;
        p = q, q = i;
      }
    } else {
      if (r.low < Q.low) {
        q = i;
      } else if (r.high - Q.high >= Q.low * t) {
        Kinds<HToolBearishAlgo>(bars, ranges, s, false, p, q, found);
        zig[q] = Q.low;
        p = q, q = i;
      }
    }
  }
  if (q != kNone) zig[q] = bars[q].close;
}

}  // namespace harmonic
