#include "charts/series/patterns/candlekernel.h"

#include <algorithm>
#include <cmath>

namespace candle {

namespace {

double Zeroed(double v) { return std::fabs(v) < 0.001 ? 0.0 : v; }
double Top(const Bar& b) { return std::max(b.O, b.C); }
double Bottom(const Bar& b) { return std::min(b.O, b.C); }

// --- conditions the rows are written in ---
bool Black(Bar* b) { return BodyClass(*b, cls::kBlack) != 0; }
bool White(Bar* b) { return BodyClass(*b, cls::kWhite) != 0; }
bool Long(Bar* b) { return BodyClass(*b, cls::kLong) != 0; }
bool Short(Bar* b) { return BodyClass(*b, cls::kShort) != 0; }
bool Doji(Bar* b) { return DojiClass(*b, cls::kDoji) != 0; }
bool HasUpper(Bar* b) { return ShadowClass(*b, cls::kUpper) != 0; }
bool HasLower(Bar* b) { return ShadowClass(*b, cls::kLower) != 0; }
bool SmallUpper(Bar* b) { return ShadowClass(*b, cls::kSmallUpper) != 0; }
bool SmallLower(Bar* b) { return ShadowClass(*b, cls::kSmallLower) != 0; }
bool Shaven(Bar* b) { return ShadowClass(*b, cls::kShaven) != 0; }
// From `p` to the bar `q` right after it.
bool GapDown(Bar* p, Bar* q) { return GapClass(*p, *q, cls::kAnyGapDown) != 0; }
bool GapUp(Bar* p, Bar* q) { return GapClass(*p, *q, cls::kAnyGapUp) != 0; }
bool FullGapDown(Bar* p, Bar* q) { return GapClass(*p, *q, cls::kFullGapDown) != 0; }
bool FullGapUp(Bar* p, Bar* q) { return GapClass(*p, *q, cls::kFullGapUp) != 0; }
bool Inside(Bar* p, Bar* q) { return BodyRelation(*p, *q, cls::kInside) != 0; }
bool Engulfs(Bar* p, Bar* q) { return BodyRelation(*p, *q, cls::kEngulfs) != 0; }
bool ShiftedUp(Bar* p, Bar* q) { return BodyRelation(*p, *q, cls::kShiftedUp) != 0; }
bool ShiftedDown(Bar* p, Bar* q) { return BodyRelation(*p, *q, cls::kShiftedDown) != 0; }
bool NotRising(const Window& w) { return w.b[0]->ema <= w.b[1]->ema; }
bool NotFalling(const Window& w) { return w.b[0]->ema >= w.b[1]->ema; }
// B0 closes beyond B2's body by at least `percent` of it (three outside).
bool ClosesAbove(const Bar& b2, const Bar& b0, double percent) {
  return b0.C >= Top(b2) + b2.body * percent / 100.0;
}
bool ClosesBelow(const Bar& b2, const Bar& b0, double percent) {
  return b0.C <= Bottom(b2) - b2.body * percent / 100.0;
}
// B0 closes inside B1's body, below the point `fraction` of the way up it (dark cloud cover).
bool ClosesInsideBelow(const Bar& b1, const Bar& b0, double fraction) {
  return b0.C > Bottom(b1) && b0.C < Bottom(b1) + (Top(b1) - Bottom(b1)) * fraction;
}

#define B0 w.b[0]
#define B1 w.b[1]
#define B2 w.b[2]
#define B3 w.b[3]

}  // namespace

const std::array<PatternRow, 17> kBullish = {{
    {0x10000, L"3GAP_DOWN", 4,
     [](Window& w) {
       return Black(B1) && Black(B0) && Long(B3) && NotRising(w) && GapDown(B3, B2) && GapDown(B2, B1) &&
              GapDown(B1, B0);
     }},
    {0x8, L"PIERCING", 3,
     [](Window& w) {
       return Black(B2) && Short(B2) && White(B1) && Long(B1) && White(B0) && Long(B0) && B0->falling >= 5 &&
              Engulfs(B2, B1) && B0->C > B2->O;
     }},
    {0x10, L"MORNING STAR", 3,
     [](Window& w) { return Black(B2) && Long(B2) && Short(B1) && White(B0) && Long(B0) && B0->falling >= 3; }},
    {0x20, L"3WHITE_SOLDIERS", 3,
     [](Window& w) {
       return White(B2) && Long(B2) && White(B1) && Long(B1) && White(B0) && Long(B0) && B0->falling >= 3;
     }},
    {0x80, L"3INSIDE_UP", 3,
     [](Window& w) {
       return Black(B2) && Long(B2) && White(B1) && Short(B1) && White(B0) && Long(B0) && B0->falling >= 3 &&
              Inside(B2, B1) && B0->C > B2->O;
     }},
    {0x200, L"ABANDONED_BABY", 3,
     [](Window& w) {
       return White(B2) && Doji(B1) && Black(B0) && B0->falling >= 3 && FullGapDown(B2, B1) && FullGapUp(B1, B0);
     }},
    {0x100, L"BULL_HARAMI", 2,
     [](Window& w) { return Black(B1) && Long(B1) && White(B0) && Short(B0) && Inside(B1, B0) && NotRising(w); }},
    {0x400, L"INVERTED_HAMMER", 1,
     [](Window& w) {
       return Short(B0) && HasUpper(B0) && SmallLower(B0) && B0->body > 0.009 && B0->upper >= 2 * B0->body &&
              NotRising(w);
     }},
    {0x800, L"3OUTSIDE_UP", 3,
     [](Window& w) {
       return Black(B2) && White(B1) && White(B0) && NotRising(w) && Engulfs(B2, B1) && ClosesAbove(*B2, *B0, 10);
     }},
    {0x2000, L"BULL_DELIBERATION", 3,
     [](Window& w) {
       return Black(B2) && Black(B1) && Black(B0) && Long(B2) && Long(B1) && NotRising(w) && ShiftedDown(B2, B1) &&
              GapDown(B1, B0);
     }},
    {0x4000, L"BULL_TRISTAR", 3,
     [](Window& w) { return Doji(B2) && Doji(B1) && Doji(B0) && NotRising(w) && GapDown(B2, B1) && GapUp(B1, B0); }},
    {0x8000, L"BULL_SQUEEZE_ALERT", 3,
     [](Window& w) { return Black(B2) && NotRising(w) && Inside(B2, B1) && Inside(B1, B0); }},
    {0x1000, L"BULL_MATCHING_LOW", 2,
     [](Window& w) {
       return Black(B1) && Black(B0) && B0->C == B1->C && !HasLower(B1) && !HasLower(B0) && HasUpper(B1) &&
              HasUpper(B0) && NotRising(w);
     }},
    {0x20000, L"HOMING_PIGEON", 2,
     [](Window& w) { return Black(B1) && Black(B0) && Long(B1) && NotRising(w) && Inside(B1, B0); }},
    {0x40, L"WHITE_MARUBOZU", 1, [](Window& w) { return White(B0) && Shaven(B0) && Long(B0); }},
    {0x2, L"BULL_ENGULFING", 2,
     [](Window& w) { return Black(B1) && White(B0) && NotRising(w) && Engulfs(B1, B0); }},
    {0x4, L"HAMMER", 1,
     [](Window& w) {
       return Short(B0) && SmallUpper(B0) && HasLower(B0) && B0->body > 0.009 && B0->lower >= 2 * B0->body &&
              NotRising(w);
     }},
}};

const std::array<PatternRow, 17> kBearish = {{
    {0x10000, L"3GAP_UP", 4,
     [](Window& w) {
       return White(B1) && White(B0) && Long(B3) && NotFalling(w) && GapUp(B3, B2) && GapUp(B2, B1) && GapUp(B1, B0);
     }},
    {0x10, L"EVENING STAR", 3,
     [](Window& w) { return White(B2) && Long(B2) && Short(B1) && Black(B0) && Long(B0) && NotFalling(w); }},
    {0x20, L"3BLACK_CROWS", 3,
     [](Window& w) {
       return Black(B2) && Long(B2) && Black(B1) && Long(B1) && Black(B0) && Long(B0) && NotFalling(w);
     }},
    {0x80, L"3INSIDE_DOWN", 3,
     [](Window& w) {
       return White(B2) && Long(B2) && Black(B1) && Short(B1) && Black(B0) && Long(B0) && NotFalling(w) &&
              Inside(B2, B1) && B2->O > B0->C;
     }},
    {0x400, L"ABANDONED_BABY", 3,
     [](Window& w) {
       return Black(B2) && Doji(B1) && White(B0) && NotFalling(w) && FullGapUp(B2, B1) && FullGapDown(B1, B0);
     }},
    {0x8, L"DARK_CLOUD_COVER", 2,
     [](Window& w) {
       return White(B1) && Long(B1) && Black(B0) && Long(B0) && B0->rising >= 5 && ClosesInsideBelow(*B1, *B0, 0.5);
     }},
    {0x100, L"BEAR_HARAMI", 2,
     [](Window& w) {
       return White(B1) && Long(B1) && Black(B0) && Short(B0) && B0->C > B1->O && B0->O < B1->C &&
              NotFalling(w);
     }},
    {0x200, L"SHOOTING_STAR", 2,
     [](Window& w) {
       return White(B1) && Long(B1) && Short(B0) && B0->rising >= 3 && FullGapUp(B1, B0) && SmallLower(B0) &&
              B0->upper >= 3 * B0->body;
     }},
    {0x800, L"3OUTSIDE_DOWN", 3,
     [](Window& w) {
       return White(B2) && Black(B1) && Black(B0) && NotFalling(w) && Engulfs(B2, B1) && ClosesBelow(*B2, *B0, 10);
     }},
    {0x2000, L"BEAR_DELIBERATION", 3,
     [](Window& w) {
       return White(B2) && White(B1) && White(B0) && Long(B2) && Long(B1) && NotFalling(w) && ShiftedUp(B2, B1) &&
              GapUp(B1, B0);
     }},
    {0x4000, L"BEAR_TRISTAR", 3,
     [](Window& w) { return Doji(B2) && Doji(B1) && Doji(B0) && NotFalling(w) && GapUp(B2, B1) && GapDown(B1, B0); }},
    {0x8000, L"BEAR_SQUEEZE_ALERT", 3,
     [](Window& w) { return White(B2) && Inside(B2, B1) && Inside(B1, B0) && NotFalling(w); }},
    {0x1000, L"BEAR_MATCHING_HIGH", 2,
     [](Window& w) {
       return White(B1) && White(B0) && B0->H == B1->H && !HasUpper(B1) && !HasUpper(B0) && HasLower(B1) &&
              HasLower(B0) && NotFalling(w);
     }},
    {0x20000, L"DESCENDING_HAWK", 2,
     [](Window& w) { return White(B1) && White(B0) && Long(B1) && Long(B0) && NotFalling(w) && Inside(B1, B0); }},
    {0x2, L"BEAR_ENGULFING", 2,
     [](Window& w) { return White(B1) && Black(B0) && Engulfs(B1, B0) && NotFalling(w); }},
    {0x4, L"HANGING_MAN", 1,
     [](Window& w) { return B0->body > 0.009 && SmallUpper(B0) && B0->lower >= 2 * B0->body && NotFalling(w); }},
    {0x40, L"BLACK_MARUBOZU", 1, [](Window& w) { return Black(B0) && Shaven(B0) && Long(B0); }},
}};

#undef B0
#undef B1
#undef B2
#undef B3

bool IsValid(const Bar& b) {
  return b.O > kMissing && b.H > kMissing && b.L > kMissing && b.C > kMissing;
}

void Measure(Bar& b) {
  b.body = Zeroed(std::fabs(b.C - b.O));
  b.range = Zeroed(b.H - b.L);
  b.upper = Zeroed(b.H - Top(b));
  b.lower = Zeroed(Bottom(b) - b.L);
}

std::uint32_t BodyClass(Bar& b, std::uint32_t bits) {
  if (!(b.bodyClass & cls::kComputed)) {
    std::uint32_t w = cls::kComputed | (b.O >= b.C ? cls::kBlack : cls::kWhite);
    if (b.thresholds) {
      if (b.body >= b.longBody) w |= cls::kLong;
      if (b.body <= b.shortBody) w |= cls::kShort;
    }
    b.bodyClass = static_cast<std::uint8_t>(w);
  }
  return b.bodyClass & bits;
}

std::uint32_t ShadowClass(Bar& b, std::uint32_t bits) {
  if (!(b.shadowClass & cls::kComputed)) {
    const double k = 0.075 * b.body;
    std::uint32_t w = cls::kComputed;
    if (b.upper > 0) w |= cls::kUpper;
    if (b.lower > 0) w |= cls::kLower;
    if (b.upper > 0 && b.upper <= k) w |= cls::kSmallUpper;
    if (b.lower > 0 && b.lower <= k) w |= cls::kSmallLower;
    if (b.upper <= k && b.lower <= k) w |= cls::kShaven;
    if (b.upper > 0 && b.lower > 0 && std::fabs(b.upper - b.lower) / std::max(b.upper, b.lower) < 0.2)
      w |= cls::kEven;
    b.shadowClass = static_cast<std::uint8_t>(w);
  }
  return b.shadowClass & bits;
}

std::uint32_t DojiClass(Bar& b, std::uint32_t bits) {
  // Only a doji is written down; any other bar is judged again when asked.
  if (!(b.dojiClass & cls::kDoji) && (b.range <= 0 || b.body / b.range <= 0.03))
    b.dojiClass = static_cast<std::uint8_t>(cls::kDoji);
  return b.dojiClass & bits;
}

std::uint32_t GapClass(const Bar& p, Bar& q, std::uint32_t bits) {
  if (!(q.gapClass & cls::kComputed)) {
    std::uint32_t w = cls::kComputed;
    if (p.L > q.H)
      w |= cls::kFullGapDown;
    else if (q.L > p.H)
      w |= cls::kFullGapUp;
    else if (Bottom(p) > Top(q))
      w |= cls::kGapDown;
    else if (Bottom(q) > Top(p))
      w |= cls::kGapUp;
    q.gapClass = static_cast<std::uint8_t>(w);
  }
  return q.gapClass & bits;
}

std::uint32_t BodyRelation(const Bar& p, Bar& q, std::uint32_t bits) {
  if (!(q.bodyRelation & cls::kComputed)) {
    const double tp = Top(p), bp = Bottom(p), tq = Top(q), bq = Bottom(q);
    std::uint32_t w = cls::kComputed;
    if (tp > tq && bq > bp) w |= cls::kInside;
    if (tq > tp && bp > bq) w |= cls::kEngulfs;
    if (bq > bp && tq > tp && tp > bq) w |= cls::kShiftedUp;
    if (tp > tq && bp > bq && tq > bp) w |= cls::kShiftedDown;
    q.bodyRelation = static_cast<std::uint8_t>(w);
  }
  return q.bodyRelation & bits;
}

namespace {

// The rows of a direction that a mask enables, in their order: chosen once per pass, so a bar
// tries only those.
struct EnabledRows {
  std::array<const PatternRow*, 17> rows{};
  std::size_t count = 0;
  EnabledRows(const std::array<PatternRow, 17>& table, std::uint32_t mask) {
    if (!(mask & kEnable)) return;
    for (const PatternRow& r : table)
      if (mask & r.bit) rows[count++] = &r;
  }
  const PatternRow* First(Window& w) const {
    for (std::size_t k = 0; k < count; ++k)
      if (rows[k]->test(w)) return rows[k];
    return nullptr;
  }
};

}  // namespace

const PatternRow* FirstMatch(const std::array<PatternRow, 17>& rows, std::uint32_t mask, Window& w) {
  return EnabledRows(rows, mask).First(w);
}

void Pass(std::span<Bar* const> bars, std::uint32_t bullMask, std::uint32_t bearMask, std::uint32_t periodsEMA,
          const std::function<void(const Found&)>& onFound) {
  const double alpha = 2.0 / (static_cast<double>(UsablePeriod(periodsEMA)) + 1.0);
  const EnabledRows bull(kBullish, bullMask), bear(kBearish, bearMask);
  const bool testing = bull.count + bear.count > 0;
  // The last three valid bars (newest first) and the bodies of the last five after the first.
  // The previous bar's EMA and runs stay in locals: read back from the bar they would make every
  // bar wait on the store of the one before.
  std::array<std::size_t, 3> prev{};
  Bar* last = nullptr;
  double lastEma = 0;
  std::int32_t lastRising = 0, lastFalling = 0;
  std::size_t valid = 0;
  std::array<double, 5> bodies{};
  std::size_t nBodies = 0, nextBody = 0;
  double sum = 0;
  std::int32_t prevAge = -1;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    Bar& b = *bars[i];
    b.bits = 0;
    b.age = prevAge >= 0 ? prevAge + 1 : -1;
    b.ema = kMissing;
    b.rising = b.falling = 0;
    if (!IsValid(b)) continue;
    Measure(b);
    b.gapClass = b.dojiClass = b.shadowClass = b.bodyClass = b.bodyRelation = 0;
    double ema = b.C;
    std::int32_t rising = 0, falling = 0;
    if (last) {
      ema = lastEma + alpha * (b.C - lastEma);
      rising = ema >= lastEma ? lastRising + 1 : 0;
      falling = ema <= lastEma ? lastFalling + 1 : 0;
      if (nBodies == bodies.size())
        sum -= bodies[nextBody];
      else
        ++nBodies;
      bodies[nextBody] = b.body;
      sum += b.body;
      if (++nextBody == bodies.size()) nextBody = 0;
      const double average = sum / static_cast<double>(nBodies);
      b.longBody = 1.3 * average;
      b.shortBody = 0.7 * average;
      b.thresholds = true;
    } else {
      b.thresholds = false;
      b.shortBody = b.longBody = 0;
    }
    b.ema = lastEma = ema;
    b.rising = lastRising = rising;
    b.falling = lastFalling = falling;
    if (testing && valid >= 3) {
      Window w{{&b, last, bars[prev[1]], bars[prev[2]]}};
      bool bullish = true;
      const PatternRow* row = bull.First(w);
      if (!row) {
        row = bear.First(w);
        bullish = false;
      }
      if (row) {
        b.bits = row->bit;
        b.age = 0;
        if (onFound) onFound(Found{i, {i, prev[0], prev[1], prev[2]}, row, bullish});
      }
    }
    prev = {i, prev[0], prev[1]};
    last = &b;
    ++valid;
    prevAge = b.age;
  }
}

}  // namespace candle
