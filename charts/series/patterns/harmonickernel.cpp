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
  std::vector<Span> base(m_n);
  for (std::size_t i = 0; i < m_n; ++i) base[i] = {bars[i].low, bars[i].high};
  m_levels.push_back(std::move(base));
  // Each level sums up kFan entries of the one below, up to a level of at most kFan entries.
  while (m_levels.back().size() > kFan) {
    const std::vector<Span>& below = m_levels.back();
    const std::size_t count = (below.size() + kFan - 1) / kFan;
    std::vector<Span> up(count, Span{kInf, -kInf});
    for (std::size_t i = 0; i < below.size(); ++i) {
      Span& u = up[i / kFan];
      u.low = std::min(u.low, below[i].low);
      u.high = std::max(u.high, below[i].high);
    }
    m_levels.push_back(std::move(up));
  }
}

std::size_t Ranges::NextOutside(std::size_t from, double lt, double ht) const {
  auto outside = [&](const Span& e) { return e.low < lt || e.high > ht; };
  std::size_t level = 0, i = from;
  // Up: the rest of the group at this level, then the following groups through their summaries.
  for (;;) {
    const std::vector<Span>& row = m_levels[level];
    const std::size_t end = std::min(row.size(), (i / kFan + 1) * kFan);
    while (i < end && !outside(row[i])) ++i;
    if (i < end) break;
    if (end >= row.size() || level + 1 == m_levels.size()) return m_n;
    i = end / kFan;
    ++level;
  }
  // Down: the first entry outside the band within each summary found.
  while (level > 0) {
    --level;
    i *= kFan;
    const std::vector<Span>& row = m_levels[level];
    while (!outside(row[i])) ++i;
  }
  return i;
}

void Step(HToolAlgo& f, double lo, double hi, const Bar& b, std::size_t i, std::size_t (&pts)[5]) {
  // The date only where a point moves: the scan itself reads the low and high alone.
  const Bar& d = b;
  if (!f.IsBearish()) {
    switch (f.state) {
      case 0:
        if (lo < f.Amargin && lo <= f.Bupper) f.SetPointB(d.date, lo), f.state = 1, pts[2] = i;
        if (lo < f.Blower || hi >= f.Aprice) f.state = 4;
        break;
      case 1:
        if (lo < f.Bprice)
          f.SetPointB(d.date, lo), pts[2] = i;
        else if (hi > f.Bupper && hi > f.Clower)
          f.SetPointC(d.date, hi), f.state = 2, pts[3] = i;
        if (lo < f.Blower) f.state = 4;
        break;
      case 2:
        if (hi > f.Cprice)
          f.SetPointC(d.date, hi), pts[3] = i;
        else if (lo < f.Dupper && lo < f.Clower)
          f.SetPointD(d.date, lo), f.state = 3, pts[4] = i;
        if (hi > f.Cupper) f.state = 4;
        break;
      case 3:
        if (lo < f.Dprice) f.SetPointD(d.date, lo), pts[4] = i;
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
      if (hi >= f.Blower) f.SetPointB(d.date, hi), f.state = 1, pts[2] = i;
      if (hi > f.Bupper || lo <= f.Amargin) f.state = 4;
      break;
    case 1:
      if (hi > f.Bprice)
        f.SetPointB(d.date, hi), pts[2] = i;
      else if (lo < f.Blower && lo < f.Cupper)
        f.SetPointC(d.date, lo), f.state = 2, pts[3] = i;
      if (hi > f.Bupper) f.state = 4;
      break;
    case 2:
      if (lo < f.Cprice)
        f.SetPointC(d.date, lo), pts[3] = i;
      else if (hi >= f.Dlower && hi > f.Cupper)
        f.SetPointD(d.date, hi), f.state = 3, pts[4] = i;
      if (lo < f.Clower) f.state = 4;
      break;
    case 3:
      if (hi > f.Dprice) f.SetPointD(d.date, hi), pts[4] = i;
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
      const Ranges::Span& e = ranges->At(i);
      Step(f, e.low, e.high, bars[i], i, pts);
    } else {
      Step(f, bars[i].low, bars[i].high, bars[i], i, pts);
    }
    if (f.state == 4) return false;
    if (f.state == 5) return true;
  }
  return false;
}

namespace {

// The direction's kinds with their ratio tables loaded once per pass: a fit starts as a copy.
template <typename Algo>
struct Kinds {
  Kinds(const Settings& s, bool bull) : mask(bull ? s.bullMask : s.bearMask), bullish(bull) {
    // Gartley .. Pattern50; HaS (bit 9) is never searched.
    for (int n = 1; n <= 8; ++n) {
      if (!(mask & 1u) || !(mask & (1u << n))) continue;
      Algo fit(static_cast<HToolItem_e>(bull ? n : n + 10), bull ? s.bullTolPc : s.bearTolPc);
      fit.ePUnits = s.unit;
      kinds.push_back(std::move(fit));
    }
  }
  void Search(std::span<const Bar> bars, const Ranges& ranges, std::size_t x, std::size_t a,
              const std::function<void(const Found&)>& found) const {
    for (const Algo& kind : kinds) {
      Algo fit = kind;
      Found f{bullish, {}, &fit};
      if (!Fit(fit, bars, &ranges, x, a, a + 1, f.points)) continue;
      found(f);
      return;
    }
  }
  std::uint32_t mask;
  bool bullish;
  std::vector<Algo> kinds;
};

}  // namespace

void Detect(std::span<const Bar> bars, const Settings& s, std::vector<double>& zig,
            const std::function<void(const Found&)>& found) {
  const std::size_t n = bars.size();
  zig.assign(n, -DBL_MAX);
  if (!n) return;
  const Ranges ranges(bars);
  const Kinds<HToolBullishAlgo> bullKinds(s, true);
  const Kinds<HToolBearishAlgo> bearKinds(s, false);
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
        bullKinds.Search(bars, ranges, p, q, found);
        zig[q] = Q.high;
        p = q, q = i;
      }
    } else {
      if (r.low < Q.low) {
        q = i;
      } else if (r.high - Q.high >= Q.low * t) {
        bearKinds.Search(bars, ranges, p, q, found);
        zig[q] = Q.low;
        p = q, q = i;
      }
    }
  }
  if (q != kNone) zig[q] = bars[q].close;
}

}  // namespace harmonic
