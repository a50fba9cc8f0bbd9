#include "charts/series/patterns/harmonickernel.h"

#include <algorithm>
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
  m_rest.resize(m_n);
  Rest r{{kInf, -kInf}, m_n, m_n};
  for (std::size_t i = m_n; i-- > 0;) {
    // Ties go to the earlier bar, as the scan moves a point only on a new extreme.
    if (base[i].low <= r.span.low) r.lowAt = i;
    if (base[i].high >= r.span.high) r.highAt = i;
    r.span = Join(r.span, base[i]);
    m_rest[i] = r;
  }
  m_levels.push_back(std::move(base));
  // Each level sums up kFan entries of the one below, up to a level of at most kFan entries.
  while (m_levels.back().size() > kFan) {
    const std::vector<Span>& below = m_levels.back();
    const std::size_t count = (below.size() + kFan - 1) / kFan;
    std::vector<Span> up(count, Span{kInf, -kInf});
    for (std::size_t i = 0; i < below.size(); ++i) up[i / kFan] = Join(up[i / kFan], below[i]);
    m_levels.push_back(std::move(up));
  }
}

std::size_t Ranges::NextOutside(std::size_t from, double lt, double ht) const {
  Span taken{kInf, -kInf};
  return Extend(from, taken, [&](const Span& e) { return !(e.low < lt || e.high > ht); });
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

namespace {

// The point a state follows to each new extreme: B, C or D as the state is 1, 2 or 3. A bullish
// B and D follow the lows, C the highs; bearish the other way round.
bool FollowsLows(const HToolAlgo& f) { return f.IsBearish() == (f.state == 2); }
double Followed(const HToolAlgo& f) { return f.state == 1 ? f.Bprice : f.state == 2 ? f.Cprice : f.Dprice; }

// The band of a following state's other tests (all but "a new extreme moves the point"), with the
// window that moves with the point (C's in state 1, D's in state 2) at wlo .. whi.
void Others(const HToolAlgo& f, double wlo, double whi, double& lt, double& ht) {
  const int s = f.state;
  if (!f.IsBearish()) {
    if (s == 1) lt = f.Blower, ht = std::max(f.Bupper, wlo);
    else if (s == 2) lt = std::min(whi, f.Clower), ht = f.Cupper;
    else lt = f.Dlower, ht = f.Dupper;
  } else {
    if (s == 1) lt = std::min(f.Blower, whi), ht = f.Bupper;
    else if (s == 2) lt = f.Clower, ht = std::max(Down(wlo), f.Cupper);
    else lt = f.Dlower, ht = f.Dupper;
  }
}

void Others(const HToolAlgo& f, double& lt, double& ht) {
  if (f.state == 1) return Others(f, f.Clower, f.Cupper, lt, ht);
  if (f.state == 2) return Others(f, f.Dlower, f.Dupper, lt, ht);
  Others(f, 0, 0, lt, ht);
}

}  // namespace

void Band(const HToolAlgo& f, double& lt, double& ht) {
  // Every test of the state's row is "low below" or "high above" a threshold; a bar that is
  // below none and above none takes no branch.
  if (f.state >= 1 && f.state <= 3) {
    Others(f, lt, ht);
    if (FollowsLows(f)) lt = std::max(Followed(f), lt);
    else ht = std::min(Followed(f), ht);
    return;
  }
  if (f.state == 0) {
    if (!f.IsBearish()) lt = std::max(std::min(f.Amargin, Up(f.Bupper)), f.Blower), ht = Down(f.Aprice);
    else lt = Up(f.Amargin), ht = std::min(Down(f.Blower), f.Bupper);
    return;
  }
  lt = kInf, ht = -kInf;  // a finished fit: every bar stops the scan
}

std::size_t Glide(HToolAlgo& f, std::span<const Bar> bars, const Ranges& r, std::size_t from, std::size_t (&pts)[5]) {
  const int s = f.state;
  if (s < 1 || s > 3) {
    double lt, ht;
    Band(f, lt, ht);
    return r.NextOutside(from, lt, ht);
  }
  const bool lows = FollowsLows(f);
  const double p0 = Followed(f);
  double lt, ht;
  Others(f, lt, ht);
  // Where B or C moves, the next window moves with it. Each of its bounds is the least or most of
  // levels linear in the point, scaled by a positive tolerance, so over the positions between two
  // the tests' thresholds are at their narrowest at one of the two: the run is checked against
  // both ends, with a margin far above the rounding of the levels.
  const bool moving = s != 3;
  const bool linear = f.upper > 0 && f.lower > 0;
  const double scale = std::fabs(f.Xprice) + std::fabs(f.Aprice) + std::fabs(f.Bprice) + std::fabs(f.Cprice);
  double margin = 0;
  // The last position asked for and its thresholds: a walk asks for the same one many times.
  double at = p0, atl = lt, ath = ht;
  auto keep = [&](const Ranges::Span& u) {
    // The thresholds so far first: most runs that stop fail them already.
    if (u.low < lt + margin || u.high > ht - margin) return false;
    if (!moving || !(lows ? u.low < p0 : u.high > p0)) return true;
    if (!linear) return false;
    const double p = lows ? u.low : u.high;
    if (p != at) {
      double wlo, whi;
      if (s == 1) f.WindowAt(htool::GroupC, p, f.Cprice, wlo, whi);
      else f.WindowAt(htool::GroupD, f.Bprice, p, wlo, whi);
      Others(f, wlo, whi, atl, ath);
      at = p;
    }
    const double l = std::max(lt, atl), h = std::min(ht, ath);
    const double m = std::max(margin, 1e-9 * (scale + std::fabs(p)));
    if (u.low < l + m || u.high > h - m) return false;
    lt = l, ht = h, margin = m;
    return true;
  };
  // A fit that neither fails nor completes is common enough (every swing near the end of the bars,
  // each of a drift): the rest of the bars is tried whole first.
  const Ranges::Rest& rest = r.From(from);
  Ranges::Span taken = rest.span;
  std::size_t next = bars.size();
  if (!keep(taken)) taken = {kInf, -kInf}, next = r.Extend(from, taken, keep);
  if (lows ? taken.low < p0 : taken.high > p0) {
    // The bar-by-bar scan moves the point at each new extreme and so ends on the first bar of
    // the run's extreme.
    std::size_t i = lows ? rest.lowAt : rest.highAt;
    if (next < bars.size()) i = lows ? r.NextOutside(from, Up(taken.low), kInf) : r.NextOutside(from, -kInf, Down(taken.high));
    const Bar& b = bars[i];
    const double price = lows ? b.low : b.high;
    if (s == 1) f.SetPointB(b.date, price), pts[2] = i;
    else if (s == 2) f.SetPointC(b.date, price), pts[3] = i;
    else f.SetPointD(b.date, price), pts[4] = i;
  }
  return next;
}

bool Fit(HToolAlgo& f, std::span<const Bar> bars, const Ranges* ranges, std::size_t x, std::size_t a,
         std::size_t from, std::size_t (&pts)[5]) {
  const bool bull = !f.IsBearish();
  f.SetPointX(bars[x].date, bull ? bars[x].low : bars[x].high);
  f.SetPointA(bars[a].date, bull ? bars[a].high : bars[a].low);
  pts[0] = x, pts[1] = a, pts[2] = pts[3] = pts[4] = kNone;
  const std::size_t n = bars.size();
  for (std::size_t i = from; i < n; ++i) {
    if (ranges && (i = Glide(f, bars, *ranges, i, pts)) >= n) break;
    Step(f, bars[i].low, bars[i].high, bars[i], i, pts);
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
