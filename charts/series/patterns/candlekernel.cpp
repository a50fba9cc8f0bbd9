#include "charts/series/patterns/candlekernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace candle {

namespace {

// Without a branch, so the pass it is inlined into stays one straight path (with a branch the
// compiler split the pass and carried the class words through memory).
double Zeroed(double v) {
  const std::uint64_t keep = 0 - static_cast<std::uint64_t>(!(std::fabs(v) < 0.001));
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & keep);
}
double Top(const Candle& b) { return std::max(b.O, b.C); }
double Bottom(const Candle& b) { return std::min(b.O, b.C); }

// A pass measures only what its tests read.
template <bool Range = true, bool Shadows = true>
void MeasureOf(Candle& b) {
  b.body = Zeroed(std::fabs(b.C - b.O));
  if constexpr (Range) b.range = Zeroed(b.H - b.L);
  if constexpr (Shadows) {
    b.upper = Zeroed(b.H - Top(b));
    b.lower = Zeroed(Bottom(b) - b.L);
  }
}

// The words are put together without branches: on real prices most of these comparisons come
// out either way at random, and a branch the processor cannot foresee costs more than all of
// the arithmetic here.
constexpr std::uint32_t If(bool c, std::uint32_t bit) { return static_cast<std::uint32_t>(c) * bit; }

// A word holds only the bits in `Bits`: a pass for one pattern asks for those it tests, and
// the comparisons for the others are never made.
template <std::uint32_t Bits, std::uint32_t Bit>
constexpr std::uint32_t Term(bool c) {
  if constexpr ((Bits & Bit) != 0) return If(c, Bit);
  return 0;
}

template <std::uint32_t Bits = 0xFF>
[[gnu::always_inline]] inline std::uint8_t BodyWord(const Candle& b) {
  const bool black = b.O >= b.C;
  std::uint32_t w = cls::kComputed | Term<Bits, cls::kBlack>(black) | Term<Bits, cls::kWhite>(!black);
  if constexpr ((Bits & cls::kLong) != 0) w |= If(b.thresholds & (b.body >= b.longBody), cls::kLong);
  if constexpr ((Bits & cls::kShort) != 0) w |= If(b.thresholds & (b.body <= b.shortBody), cls::kShort);
  return static_cast<std::uint8_t>(w);
}

template <std::uint32_t Bits = 0xFF>
[[gnu::always_inline]] inline std::uint8_t ShadowWord(const Candle& b) {
  const double k = 0.075 * b.body;
  const bool upper = b.upper > 0, lower = b.lower > 0;
  std::uint32_t w = cls::kComputed | Term<Bits, cls::kUpper>(upper) | Term<Bits, cls::kLower>(lower);
  if constexpr ((Bits & cls::kSmallUpper) != 0) w |= If(upper & (b.upper <= k), cls::kSmallUpper);
  if constexpr ((Bits & cls::kSmallLower) != 0) w |= If(lower & (b.lower <= k), cls::kSmallLower);
  if constexpr ((Bits & cls::kShaven) != 0) w |= If((b.upper <= k) & (b.lower <= k), cls::kShaven);
  if constexpr ((Bits & cls::kEven) != 0) {
    const double larger = std::max(b.upper, b.lower);
    w |= If(upper & lower & (std::fabs(b.upper - b.lower) < 0.2 * larger), cls::kEven);
  }
  return static_cast<std::uint8_t>(w);
}

// A body at most 3 % of the range. A product settles every bar but those near 3 %, without
// waiting on a division; those few take the quotient, so the answer is the quotient's.
[[gnu::always_inline]] inline bool IsDoji(double body, double range) {
  const bool clearly = (range <= 0) | (body < 0.0299 * range);
  const bool clearlyNot = body > 0.0301 * range;
  if (clearly | clearlyNot) [[likely]]
    return clearly;
  return body / range <= 0.03;
}
[[gnu::always_inline]] inline bool IsDoji(const Candle& b) { return IsDoji(b.body, b.range); }

template <std::uint32_t Bits = 0xFF>
[[gnu::always_inline]] inline std::uint8_t GapWord(const Candle& p, const Candle& q) {
  const bool fullDown = p.L > q.H;
  const bool fullUp = !fullDown & (q.L > p.H);
  const bool down = !fullDown & !fullUp & (Bottom(p) > Top(q));
  const bool up = !fullDown & !fullUp & !down & (Bottom(q) > Top(p));
  return static_cast<std::uint8_t>(cls::kComputed | Term<Bits, cls::kFullGapDown>(fullDown) |
                                   Term<Bits, cls::kFullGapUp>(fullUp) | Term<Bits, cls::kGapDown>(down) |
                                   Term<Bits, cls::kGapUp>(up));
}

template <std::uint32_t Bits = 0xFF>
[[gnu::always_inline]] inline std::uint8_t RelationWord(const Candle& p, const Candle& q) {
  const double tp = Top(p), bp = Bottom(p), tq = Top(q), bq = Bottom(q);
  return static_cast<std::uint8_t>(cls::kComputed | Term<Bits, cls::kInside>((tp > tq) & (bq > bp)) |
                                   Term<Bits, cls::kEngulfs>((tq > tp) & (bp > bq)) |
                                   Term<Bits, cls::kShiftedUp>((bq > bp) & (tq > tp) & (tp > bq)) |
                                   Term<Bits, cls::kShiftedDown>((tp > tq) & (bp > bq) & (tq > bp)));
}

// Each class computed when first asked for and kept in its word.
std::uint32_t BodyBits(Candle& b, std::uint32_t bits) {
  if (!(b.bodyClass & cls::kComputed)) b.bodyClass = BodyWord(b);
  return b.bodyClass & bits;
}
std::uint32_t ShadowBits(Candle& b, std::uint32_t bits) {
  if (!(b.shadowClass & cls::kComputed)) b.shadowClass = ShadowWord(b);
  return b.shadowClass & bits;
}
// Only a doji is written down; any other bar is judged again when asked.
std::uint32_t DojiBits(Candle& b, std::uint32_t bits) {
  if (!(b.dojiClass & cls::kDoji) && IsDoji(b)) b.dojiClass = static_cast<std::uint8_t>(cls::kDoji);
  return b.dojiClass & bits;
}
std::uint32_t GapBits(const Candle& p, Candle& q, std::uint32_t bits) {
  if (!(q.gapClass & cls::kComputed)) q.gapClass = GapWord(p, q);
  return q.gapClass & bits;
}
std::uint32_t RelationBits(const Candle& p, Candle& q, std::uint32_t bits) {
  if (!(q.bodyRelation & cls::kComputed)) q.bodyRelation = RelationWord(p, q);
  return q.bodyRelation & bits;
}

// --- conditions the rows are written in ---
// Two sets of the class conditions under the same names: the tables ask for each class when
// first needed (a bar that fails early computes little); a pass made for one pattern computes
// the words that pattern reads once per bar, while the bar is B0, and its test only reads them.
namespace lazy {
bool Black(Candle* b) { return BodyBits(*b, cls::kBlack) != 0; }
bool White(Candle* b) { return BodyBits(*b, cls::kWhite) != 0; }
bool Long(Candle* b) { return BodyBits(*b, cls::kLong) != 0; }
bool Short(Candle* b) { return BodyBits(*b, cls::kShort) != 0; }
bool Doji(Candle* b) { return DojiBits(*b, cls::kDoji) != 0; }
bool HasUpper(Candle* b) { return ShadowBits(*b, cls::kUpper) != 0; }
bool HasLower(Candle* b) { return ShadowBits(*b, cls::kLower) != 0; }
bool SmallUpper(Candle* b) { return ShadowBits(*b, cls::kSmallUpper) != 0; }
bool SmallLower(Candle* b) { return ShadowBits(*b, cls::kSmallLower) != 0; }
bool Shaven(Candle* b) { return ShadowBits(*b, cls::kShaven) != 0; }
// From `p` to the bar `q` right after it.
bool GapDown(Candle* p, Candle* q) { return GapBits(*p, *q, cls::kAnyGapDown) != 0; }
bool GapUp(Candle* p, Candle* q) { return GapBits(*p, *q, cls::kAnyGapUp) != 0; }
bool FullGapDown(Candle* p, Candle* q) { return GapBits(*p, *q, cls::kFullGapDown) != 0; }
bool FullGapUp(Candle* p, Candle* q) { return GapBits(*p, *q, cls::kFullGapUp) != 0; }
bool Inside(Candle* p, Candle* q) { return RelationBits(*p, *q, cls::kInside) != 0; }
bool Engulfs(Candle* p, Candle* q) { return RelationBits(*p, *q, cls::kEngulfs) != 0; }
bool ShiftedUp(Candle* p, Candle* q) { return RelationBits(*p, *q, cls::kShiftedUp) != 0; }
bool ShiftedDown(Candle* p, Candle* q) { return RelationBits(*p, *q, cls::kShiftedDown) != 0; }
}  // namespace lazy

namespace eager {
bool Black(Candle* b) { return (b->bodyClass & cls::kBlack) != 0; }
bool White(Candle* b) { return (b->bodyClass & cls::kWhite) != 0; }
bool Long(Candle* b) { return (b->bodyClass & cls::kLong) != 0; }
bool Short(Candle* b) { return (b->bodyClass & cls::kShort) != 0; }
bool Doji(Candle* b) { return (b->dojiClass & cls::kDoji) != 0; }
bool HasUpper(Candle* b) { return (b->shadowClass & cls::kUpper) != 0; }
bool HasLower(Candle* b) { return (b->shadowClass & cls::kLower) != 0; }
bool SmallUpper(Candle* b) { return (b->shadowClass & cls::kSmallUpper) != 0; }
bool SmallLower(Candle* b) { return (b->shadowClass & cls::kSmallLower) != 0; }
bool Shaven(Candle* b) { return (b->shadowClass & cls::kShaven) != 0; }
bool GapDown(Candle*, Candle* q) { return (q->gapClass & cls::kAnyGapDown) != 0; }
bool GapUp(Candle*, Candle* q) { return (q->gapClass & cls::kAnyGapUp) != 0; }
bool FullGapDown(Candle*, Candle* q) { return (q->gapClass & cls::kFullGapDown) != 0; }
bool FullGapUp(Candle*, Candle* q) { return (q->gapClass & cls::kFullGapUp) != 0; }
bool Inside(Candle*, Candle* q) { return (q->bodyRelation & cls::kInside) != 0; }
bool Engulfs(Candle*, Candle* q) { return (q->bodyRelation & cls::kEngulfs) != 0; }
bool ShiftedUp(Candle*, Candle* q) { return (q->bodyRelation & cls::kShiftedUp) != 0; }
bool ShiftedDown(Candle*, Candle* q) { return (q->bodyRelation & cls::kShiftedDown) != 0; }
}  // namespace eager

bool NotRising(const Window& w) { return w.b[0]->ema <= w.b[1]->ema; }
bool NotFalling(const Window& w) { return w.b[0]->ema >= w.b[1]->ema; }
// B0 closes beyond B2's body by at least `percent` of it (three outside).
bool ClosesAbove(const Candle& b2, const Candle& b0, double percent) {
  return b0.C >= Top(b2) + b2.body * percent / 100.0;
}
bool ClosesBelow(const Candle& b2, const Candle& b0, double percent) {
  return b0.C <= Bottom(b2) - b2.body * percent / 100.0;
}
// B0 closes inside B1's body, below the point `fraction` of the way up it (dark cloud cover).
bool ClosesInsideBelow(const Candle& b1, const Candle& b0, double fraction) {
  return (b0.C > Bottom(b1)) & (b0.C < Bottom(b1) + (Top(b1) - Bottom(b1)) * fraction);
}

#define B0 w.b[0]
#define B1 w.b[1]
#define B2 w.b[2]
#define B3 w.b[3]

}  // namespace

// The rows of each direction in the order a pass tries them: bit, name, bars, and the
// conditions joined by AND.
#define BULLISH_ROWS(ROW) \
  ROW(0x10000, L"3GAP_DOWN", 4, Black(B1) AND Black(B0) AND Long(B3) AND NotRising(w) AND GapDown(B3, B2) \
      AND GapDown(B2, B1) AND GapDown(B1, B0)) \
  ROW(0x8, L"PIERCING", 3, Black(B2) AND Short(B2) AND White(B1) AND Long(B1) AND White(B0) AND Long(B0) \
      AND (B0->falling >= 5) AND Engulfs(B2, B1) AND (B0->C > B2->O)) \
  ROW(0x10, L"MORNING STAR", 3, Black(B2) AND Long(B2) AND Short(B1) AND White(B0) AND Long(B0) \
      AND (B0->falling >= 3)) \
  ROW(0x20, L"3WHITE_SOLDIERS", 3, White(B2) AND Long(B2) AND White(B1) AND Long(B1) AND White(B0) AND Long(B0) \
      AND (B0->falling >= 3)) \
  ROW(0x80, L"3INSIDE_UP", 3, Black(B2) AND Long(B2) AND White(B1) AND Short(B1) AND White(B0) AND Long(B0) \
      AND (B0->falling >= 3) AND Inside(B2, B1) AND (B0->C > B2->O)) \
  ROW(0x200, L"ABANDONED_BABY", 3, White(B2) AND Doji(B1) AND Black(B0) AND (B0->falling >= 3) \
      AND FullGapDown(B2, B1) AND FullGapUp(B1, B0)) \
  ROW(0x100, L"BULL_HARAMI", 2, Black(B1) AND Long(B1) AND White(B0) AND Short(B0) AND Inside(B1, B0) \
      AND NotRising(w)) \
  ROW(0x400, L"INVERTED_HAMMER", 1, Short(B0) AND HasUpper(B0) AND SmallLower(B0) AND (B0->body > 0.009) \
      AND (B0->upper >= 2 * B0->body) AND NotRising(w)) \
  ROW(0x800, L"3OUTSIDE_UP", 3, Black(B2) AND White(B1) AND White(B0) AND NotRising(w) AND Engulfs(B2, B1) \
      AND ClosesAbove(*B2, *B0, 10)) \
  ROW(0x2000, L"BULL_DELIBERATION", 3, Black(B2) AND Black(B1) AND Black(B0) AND Long(B2) AND Long(B1) \
      AND NotRising(w) AND ShiftedDown(B2, B1) AND GapDown(B1, B0)) \
  ROW(0x4000, L"BULL_TRISTAR", 3, Doji(B2) AND Doji(B1) AND Doji(B0) AND NotRising(w) AND GapDown(B2, B1) \
      AND GapUp(B1, B0)) \
  ROW(0x8000, L"BULL_SQUEEZE_ALERT", 3, Black(B2) AND NotRising(w) AND Inside(B2, B1) AND Inside(B1, B0)) \
  ROW(0x1000, L"BULL_MATCHING_LOW", 2, Black(B1) AND Black(B0) AND (B0->C == B1->C) AND !HasLower(B1) \
      AND !HasLower(B0) AND HasUpper(B1) AND HasUpper(B0) AND NotRising(w)) \
  ROW(0x20000, L"HOMING_PIGEON", 2, Black(B1) AND Black(B0) AND Long(B1) AND NotRising(w) AND Inside(B1, B0)) \
  ROW(0x40, L"WHITE_MARUBOZU", 1, White(B0) AND Shaven(B0) AND Long(B0)) \
  ROW(0x2, L"BULL_ENGULFING", 2, Black(B1) AND White(B0) AND NotRising(w) AND Engulfs(B1, B0)) \
  ROW(0x4, L"HAMMER", 1, Short(B0) AND SmallUpper(B0) AND HasLower(B0) AND (B0->body > 0.009) \
      AND (B0->lower >= 2 * B0->body) AND NotRising(w))

#define BEARISH_ROWS(ROW) \
  ROW(0x10000, L"3GAP_UP", 4, White(B1) AND White(B0) AND Long(B3) AND NotFalling(w) AND GapUp(B3, B2) \
      AND GapUp(B2, B1) AND GapUp(B1, B0)) \
  ROW(0x10, L"EVENING STAR", 3, White(B2) AND Long(B2) AND Short(B1) AND Black(B0) AND Long(B0) AND NotFalling(w)) \
  ROW(0x20, L"3BLACK_CROWS", 3, Black(B2) AND Long(B2) AND Black(B1) AND Long(B1) AND Black(B0) AND Long(B0) \
      AND NotFalling(w)) \
  ROW(0x80, L"3INSIDE_DOWN", 3, White(B2) AND Long(B2) AND Black(B1) AND Short(B1) AND Black(B0) AND Long(B0) \
      AND NotFalling(w) AND Inside(B2, B1) AND (B2->O > B0->C)) \
  ROW(0x400, L"ABANDONED_BABY", 3, Black(B2) AND Doji(B1) AND White(B0) AND NotFalling(w) AND FullGapUp(B2, B1) \
      AND FullGapDown(B1, B0)) \
  ROW(0x8, L"DARK_CLOUD_COVER", 2, White(B1) AND Long(B1) AND Black(B0) AND Long(B0) AND (B0->rising >= 5) \
      AND ClosesInsideBelow(*B1, *B0, 0.5)) \
  ROW(0x100, L"BEAR_HARAMI", 2, White(B1) AND Long(B1) AND Black(B0) AND Short(B0) AND (B0->C > B1->O) \
      AND (B0->O < B1->C) AND NotFalling(w)) \
  ROW(0x200, L"SHOOTING_STAR", 2, White(B1) AND Long(B1) AND Short(B0) AND (B0->rising >= 3) AND FullGapUp(B1, B0) \
      AND SmallLower(B0) AND (B0->upper >= 3 * B0->body)) \
  ROW(0x800, L"3OUTSIDE_DOWN", 3, White(B2) AND Black(B1) AND Black(B0) AND NotFalling(w) AND Engulfs(B2, B1) \
      AND ClosesBelow(*B2, *B0, 10)) \
  ROW(0x2000, L"BEAR_DELIBERATION", 3, White(B2) AND White(B1) AND White(B0) AND Long(B2) AND Long(B1) \
      AND NotFalling(w) AND ShiftedUp(B2, B1) AND GapUp(B1, B0)) \
  ROW(0x4000, L"BEAR_TRISTAR", 3, Doji(B2) AND Doji(B1) AND Doji(B0) AND NotFalling(w) AND GapUp(B2, B1) \
      AND GapDown(B1, B0)) \
  ROW(0x8000, L"BEAR_SQUEEZE_ALERT", 3, White(B2) AND Inside(B2, B1) AND Inside(B1, B0) AND NotFalling(w)) \
  ROW(0x1000, L"BEAR_MATCHING_HIGH", 2, White(B1) AND White(B0) AND (B0->H == B1->H) AND !HasUpper(B1) \
      AND !HasUpper(B0) AND HasLower(B1) AND HasLower(B0) AND NotFalling(w)) \
  ROW(0x20000, L"DESCENDING_HAWK", 2, White(B1) AND White(B0) AND Long(B1) AND Long(B0) AND NotFalling(w) \
      AND Inside(B1, B0)) \
  ROW(0x2, L"BEAR_ENGULFING", 2, White(B1) AND Black(B0) AND Engulfs(B1, B0) AND NotFalling(w)) \
  ROW(0x4, L"HANGING_MAN", 1, (B0->body > 0.009) AND SmallUpper(B0) AND (B0->lower >= 2 * B0->body) \
      AND NotFalling(w)) \
  ROW(0x40, L"BLACK_MARUBOZU", 1, Black(B0) AND Shaven(B0) AND Long(B0))

// The tables join the conditions with &&: with every row tried, a bar that fails early costs
// little.
#define AND &&
#define PATTERN_ROW(bit, name, bars, conditions) \
  {bit, name, bars, [](Window& w) -> bool { using namespace lazy; return conditions; }},
constexpr std::array<PatternRow, 17> kBullish = {{BULLISH_ROWS(PATTERN_ROW)}};
constexpr std::array<PatternRow, 17> kBearish = {{BEARISH_ROWS(PATTERN_ROW)}};
#undef PATTERN_ROW
#undef AND

namespace {

// The conditions for a pass made for one pattern, which computes the class words the pattern
// reads once per bar, while the bar is B0: joined by &, every condition is evaluated and none is
// a branch (on real prices most come out either way at random, and a branch the processor
// cannot foresee costs more than the condition); joined by &&, a rare first condition ends
// most bars early.
using Test = bool (*)(Window&);
#define WORDS_TEST(bit, name, bars, conditions) [](Window& w) -> bool { using namespace eager; return conditions; },
#define AND &
constexpr std::array<Test, 17> kBullishWords = {BULLISH_ROWS(WORDS_TEST)};
constexpr std::array<Test, 17> kBearishWords = {BEARISH_ROWS(WORDS_TEST)};
#undef AND
#define AND &&
constexpr std::array<Test, 17> kBullishWordsEarly = {BULLISH_ROWS(WORDS_TEST)};
constexpr std::array<Test, 17> kBearishWordsEarly = {BEARISH_ROWS(WORDS_TEST)};
#undef AND
#undef WORDS_TEST

// What a row's conditions read, taken from their text: a pass for one row computes only that.
// The body-size classes alone need the five-body average, the shadow classes and shadows the
// upper and lower shadows, the doji class the range; of each class word only the bits the row
// tests are kept, so the rest is never worked out.
struct Reads {
  bool size, shadows, range;
  std::uint8_t body = 0xFF, shadow = 0xFF, gap = 0xFF, relation = 0xFF;
  bool ema = true, runs = true;  // the trend as the tests see it on their bars
};
// A call of `name` in the text: not the tail of a longer name (GapUp in FullGapUp).
constexpr bool Calls(std::string_view text, std::string_view name) {
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const char before = at ? text[at - 1] : ' ';
    const bool partOfName = (before >= 'A' && before <= 'Z') || (before >= 'a' && before <= 'z');
    if (!partOfName && text.substr(at + name.size(), 1) == "(") return true;
  }
  return false;
}
constexpr std::uint8_t BitsOf(std::string_view c, std::initializer_list<std::pair<std::string_view, std::uint32_t>> calls) {
  std::uint32_t bits = 0;
  for (const auto& [name, bit] : calls)
    if (Calls(c, name)) bits |= bit;
  return static_cast<std::uint8_t>(bits);
}
constexpr bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
constexpr Reads ReadsOf(std::string_view c) {
  Reads r{Calls(c, "Long") || Calls(c, "Short"), Has(c, "->upper") || Has(c, "->lower"), Calls(c, "Doji")};
  r.body = BitsOf(c, {{"Black", cls::kBlack}, {"White", cls::kWhite}, {"Long", cls::kLong}, {"Short", cls::kShort}});
  r.shadow = BitsOf(c, {{"HasUpper", cls::kUpper}, {"HasLower", cls::kLower}, {"SmallUpper", cls::kSmallUpper},
                        {"SmallLower", cls::kSmallLower}, {"Shaven", cls::kShaven}});
  r.shadows = r.shadows || r.shadow;
  r.ema = Calls(c, "NotRising") || Calls(c, "NotFalling");
  r.runs = Has(c, "->rising") || Has(c, "->falling");
  r.gap = BitsOf(c, {{"GapUp", cls::kAnyGapUp}, {"GapDown", cls::kAnyGapDown}, {"FullGapUp", cls::kFullGapUp},
                     {"FullGapDown", cls::kFullGapDown}});
  r.relation = BitsOf(c, {{"Inside", cls::kInside}, {"Engulfs", cls::kEngulfs}, {"ShiftedUp", cls::kShiftedUp},
                          {"ShiftedDown", cls::kShiftedDown}});
  return r;
}
#define TEXT(bit, name, bars, conditions) std::string_view(#conditions),
constexpr std::array<std::string_view, 17> kBullishText = {BULLISH_ROWS(TEXT)};
constexpr std::array<std::string_view, 17> kBearishText = {BEARISH_ROWS(TEXT)};
#undef TEXT
constexpr std::array<Reads, 17> ReadsOfAll(const std::array<std::string_view, 17>& text) {
  std::array<Reads, 17> out{};
  for (std::size_t k = 0; k < text.size(); ++k) out[k] = ReadsOf(text[k]);
  return out;
}
constexpr std::array<Reads, 17> kBullishReads = ReadsOfAll(kBullishText);
constexpr std::array<Reads, 17> kBearishReads = ReadsOfAll(kBearishText);

// A condition of a row that almost never holds and costs one comparison, tried first by the pass
// made for that row: a bar that fails it is done. Each is the row's own text, so the row's
// answer is unchanged.
struct Screen {
  bool bullish;
  std::uint32_t bit;
  bool (*test)(const Window& w);
  std::string_view text;
};
#define SCREEN(bullish, bit, condition) {bullish, bit, [](const Window& w) { return condition; }, #condition},
constexpr Screen kScreens[] = {
    SCREEN(true, 0x1000, (B0->C == B1->C))  // matching low: equal closes
    SCREEN(false, 0x1000, (B0->H == B1->H))  // matching high: equal highs
    SCREEN(true, 0x8, (B0->falling >= 5))  // piercing: five bars of falling EMA
    SCREEN(true, 0x80, (B0->falling >= 3))  // three inside up
    SCREEN(false, 0x8, (B0->rising >= 5))  // dark cloud cover
};
#undef SCREEN
constexpr const Screen* ScreenOf(bool bullish, std::uint32_t bit) {
  for (const Screen& s : kScreens)
    if (s.bullish == bullish && s.bit == bit) return &s;
  return nullptr;
}
constexpr bool ScreensAreTheirRows() {
  for (const Screen& s : kScreens) {
    const auto& rows = s.bullish ? kBullish : kBearish;
    const auto& text = s.bullish ? kBullishText : kBearishText;
    bool found = false;
    for (std::size_t k = 0; k < rows.size(); ++k) found |= rows[k].bit == s.bit && Has(text[k], s.text);
    if (!found) return false;
  }
  return true;
}
static_assert(ScreensAreTheirRows(), "a screen must be one of its row's conditions");

// What a pass may screen bars with before it looks at a row's window: the row's conditions on a
// bar's colour, doji, long body or body inside or engulfing the one before, a byte per bar
// (B0's in the low byte). Taken from the row's text, each a condition joined to the rest by AND,
// so a bar the screen turns away fails the row.
namespace screen {
constexpr std::uint32_t kDoji = 0x1, kBlack = 0x2, kWhite = 0x4, kLong = 0x8, kInside = 0x10, kEngulfs = 0x20;
}
struct BarScreen {
  std::uint32_t need = 0;  // the bits of B0..B3 that must be set
  std::uint32_t kinds = 0;  // the kinds of bit a pass computes per bar
  bool everyBar = false;  // a condition on each bar the row spans
  // About how rarely a window passes on real prices, in half-powers of two: a colour 1 in 2, a
  // long body 1 in 3, a body inside or engulfing 1 in 4, a doji 1 in 16 or less.
  int rarity = 0;
  // A pass that screens is worth it only where a window passes about 1 in 32 or less: building
  // the window costs some hundred times what screening a bar does.
  constexpr bool Worth() const { return everyBar && rarity >= 10; }
  // Where every relation screened is between bars of colours the screen also asks for, the same
  // pair each time: 1 + whether the bar is black, 1 + whether the bar before is black; else 0.
  // A window that passes has those colours, so its tops and bottoms are known fields.
  constexpr std::pair<int, int> RelationColours() const {
    std::pair<int, int> out{-1, -1};
    for (int k = 0; k < 3; ++k) {
      if (((need >> (8 * k)) & (screen::kInside | screen::kEngulfs)) == 0) continue;
      auto colour = [&](int at) {
        const std::uint32_t b = (need >> (8 * at)) & (screen::kBlack | screen::kWhite);
        return b == screen::kBlack ? 2 : b == screen::kWhite ? 1 : 0;
      };
      const std::pair<int, int> here{colour(k), colour(k + 1)};
      if (here.first == 0 || here.second == 0 || (out.first >= 0 && out != here)) return {0, 0};
      out = here;
    }
    return out.first < 0 ? std::pair<int, int>{0, 0} : out;
  }
};
constexpr BarScreen ScreenOfText(std::string_view text, int bars) {
  BarScreen s;
  // An || would bind looser than the ANDs around it: then no part stands alone.
  if (Has(text, "||") || Has(text, "?")) return s;
  constexpr std::string_view kAnd = " AND ";
  constexpr std::pair<std::string_view, std::uint32_t> kinds[] = {
      {"Doji", screen::kDoji}, {"Black", screen::kBlack}, {"White", screen::kWhite}, {"Long", screen::kLong}};
  constexpr std::pair<std::string_view, std::uint32_t> relations[] = {{"Inside", screen::kInside},
                                                                       {"Engulfs", screen::kEngulfs}};
  auto add = [&](std::uint32_t bit, int k) {
    if ((s.need & (bit << (8 * k))) != 0) return;
    s.need |= bit << (8 * k), s.kinds |= bit;
    s.rarity += bit == screen::kDoji ? 8 : bit == screen::kLong ? 3 : bit & (screen::kInside | screen::kEngulfs) ? 4 : 2;
  };
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t at = text.find(kAnd, from);
    const std::string_view part = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    for (const auto& [name, bit] : kinds)
      for (int k = 0; k < 4; ++k) {
        const char call[] = {'(', 'B', static_cast<char>('0' + k), ')'};
        if (part.size() == name.size() + 4 && part.starts_with(name) && part.substr(name.size()) == std::string_view(call, 4))
          add(bit, k);
      }
    for (const auto& [name, bit] : relations)
      for (int k = 0; k < 3; ++k) {
        const char call[] = {'(', 'B', static_cast<char>('1' + k), ',', ' ', 'B', static_cast<char>('0' + k), ')'};
        if (part.size() == name.size() + 8 && part.starts_with(name) && part.substr(name.size()) == std::string_view(call, 8))
          add(bit, k);
      }
    if (at == std::string_view::npos) break;
    from = at + kAnd.size();
  }
  s.everyBar = bars >= 2;
  for (int k = 0; k < bars; ++k) s.everyBar = s.everyBar && ((s.need >> (8 * k)) & 0xFF) != 0;
  return s;
}
constexpr BarScreen ScreenOfRow(bool bullish, std::size_t k) {
  return ScreenOfText((bullish ? kBullishText : kBearishText)[k], (bullish ? kBullish : kBearish)[k].bars);
}
static_assert(ScreenOfText("Doji(B2) AND Doji(B1) AND Doji(B0) AND GapUp(B2, B1)", 3).need == 0x010101);
static_assert(ScreenOfText("Black(B1) AND Long(B1) AND Inside(B1, B0) AND !Black(B0)", 2).need == 0x0A10);
static_assert(ScreenOfText("Black(B1) || Black(B0)", 2).need == 0);
static_assert(!ScreenOfText("Black(B2) AND Long(B2) AND White(B0)", 3).everyBar);
static_assert(ScreenOfText("White(B2) AND Engulfs(B2, B1) AND Black(B1) AND Black(B0)", 3).need == 0x042202);
static_assert(ScreenOfText("White(B2) AND Engulfs(B2, B1) AND Black(B1)", 3).RelationColours() == std::pair{2, 1});
static_assert(ScreenOfText("Engulfs(B2, B1) AND Black(B1)", 3).RelationColours() == std::pair{0, 0});
#undef BULLISH_ROWS
#undef BEARISH_ROWS

}  // namespace

#undef B0
#undef B1
#undef B2
#undef B3

bool IsValid(const Bar& b) {
  return b.O > kMissing && b.H > kMissing && b.L > kMissing && b.C > kMissing;
}

void Measure(Candle& b) { MeasureOf<>(b); }

std::uint32_t BodyClass(Candle& b, std::uint32_t bits) { return BodyBits(b, bits); }
std::uint32_t ShadowClass(Candle& b, std::uint32_t bits) { return ShadowBits(b, bits); }
std::uint32_t DojiClass(Candle& b, std::uint32_t bits) { return DojiBits(b, bits); }
std::uint32_t GapClass(const Candle& p, Candle& q, std::uint32_t bits) { return GapBits(p, q, bits); }
std::uint32_t BodyRelation(const Candle& p, Candle& q, std::uint32_t bits) { return RelationBits(p, q, bits); }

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

using OnFound = std::function<void(const Found&)>;

// The tests a pass runs on a bar: none, one row called directly, or the enabled rows of both
// directions through their table.
struct NoRows {
  static constexpr bool kTesting = false;
  static constexpr bool kEager = false;
  static constexpr Reads kReads{false, false, false};
  std::pair<const PatternRow*, bool> operator()(Window&) const { return {nullptr, false}; }
};

// How a pass made for one pattern tests it, chosen per row by timing each way: the row's own
// test, which asks for each class as it needs it (where the first condition or the row's screen
// almost never holds, as three dojis in a row, nearly every bar ends after one class); or the
// class words computed once per bar and the conditions joined by & or by &&.
enum class Way { kAsked, kWords, kWordsEarly };
struct Ways {
  std::uint32_t asked, early;  // row bits; the other rows take kWords
};
constexpr Ways kBullishWays{0x5088, 0};
constexpr Ways kBearishWays{0x5008, 0};
constexpr Way WayOf(const Ways& ways, std::uint32_t bit) {
  return (ways.asked & bit) ? Way::kAsked : (ways.early & bit) ? Way::kWordsEarly : Way::kWords;
}

template <bool Bullish, std::size_t K>
struct OneRow {
  static constexpr bool kTesting = true;
  static constexpr const PatternRow& kRow = (Bullish ? kBullish : kBearish)[K];
  static constexpr Way kWay = WayOf(Bullish ? kBullishWays : kBearishWays, kRow.bit);
  static constexpr bool kEager = kWay != Way::kAsked;
  static constexpr Reads kReads = (Bullish ? kBullishReads : kBearishReads)[K];
  static constexpr BarScreen kScreen = ScreenOfRow(Bullish, K);
  static constexpr bool kIsBullish = Bullish;
  std::pair<const PatternRow*, bool> operator()(Window& w) const {
    constexpr Test test = kWay == Way::kAsked   ? kRow.test
                          : kWay == Way::kWords ? (Bullish ? kBullishWords : kBearishWords)[K]
                                                : (Bullish ? kBullishWordsEarly : kBearishWordsEarly)[K];
    constexpr const Screen* screen = ScreenOf(Bullish, kRow.bit);
    bool hit = false;
    if constexpr (screen != nullptr && kWay == Way::kAsked) {
      hit = screen->test(w) && test(w);
    } else {
      hit = test(w);
    }
    // The conditions joined by & settle into one value before the one branch on it; left to
    // itself the compiler may branch on a condition that comes out either way at random.
    if constexpr (kWay == Way::kWords) asm("" : "+r"(hit));
    return {hit ? &kRow : nullptr, Bullish};
  }
};

struct AnyRows {
  static constexpr bool kTesting = true;
  static constexpr bool kEager = false;
  static constexpr Reads kReads{true, true, true};
  const EnabledRows& bull;
  const EnabledRows& bear;
  std::pair<const PatternRow*, bool> operator()(Window& w) const {
    if (const PatternRow* row = bull.First(w)) return {row, true};
    return {bear.First(w), false};
  }
};

constexpr std::size_t kAhead = 16;

template <typename Rows>
void RunPass(std::span<Bar* const> bars, double alpha, const Rows& rows, const OnFound& onFound) {
  // The last four valid bars (newest first) live in a ring: the tests read them and their
  // class words there, and the bars walked get only what a pass leaves on them. The previous
  // bar's EMA and runs stay in locals: read back from memory they would make every bar wait on
  // the store of the one before.
  std::array<Candle, 4> ring{};
  Window w{{&ring[0], &ring[1], &ring[2], &ring[3]}};
  std::array<std::size_t, 3> prev{};
  bool first = true;
  double lastEma = 0;
  std::int32_t lastRising = 0, lastFalling = 0;
  std::size_t valid = 0;
  // The bodies of the last five valid bars after the first, and their sum.
  std::array<double, 5> bodies{};
  std::size_t nBodies = 0, nextBody = 0;
  double sum = 0;
  std::int32_t prevAge = -1;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // The bars are the series' items, wherever they lie: ask for one well ahead, to be read and
    // written, so the pass does not wait on memory.
    if (i + kAhead < bars.size()) __builtin_prefetch(bars[i + kAhead], 1);
    Bar& b = *bars[i];
    std::int32_t age = prevAge >= 0 ? prevAge + 1 : -1;
    if (!IsValid(b)) {
      b.bits = 0;
      b.age = age;
      b.ema = kMissing;
      b.rising = b.falling = 0;
      continue;
    }
    w.b = {w.b[3], w.b[0], w.b[1], w.b[2]};
    Candle& c = *w.b[0];
    c.O = b.O, c.H = b.H, c.L = b.L, c.C = b.C;
    MeasureOf<Rows::kReads.range, Rows::kReads.shadows>(c);
    // A pass that computes the words itself writes those its test reads and no other is read.
    if constexpr (!Rows::kEager) c.gapClass = c.dojiClass = c.shadowClass = c.bodyClass = c.bodyRelation = 0;
    double ema = c.C;
    std::int32_t rising = 0, falling = 0;
    if (!first) {
      ema = lastEma + alpha * (c.C - lastEma);
      rising = ema >= lastEma ? lastRising + 1 : 0;
      falling = ema <= lastEma ? lastFalling + 1 : 0;
      if constexpr (Rows::kReads.size) {
        if (nBodies == bodies.size())
          sum -= bodies[nextBody];
        else
          ++nBodies;
        bodies[nextBody] = c.body;
        sum += c.body;
        if (++nextBody == bodies.size()) nextBody = 0;
        const double average = sum / static_cast<double>(nBodies);
        c.longBody = 1.3 * average;
        c.shortBody = 0.7 * average;
      }
      c.thresholds = Rows::kReads.size;
    } else {
      c.thresholds = false;
      c.shortBody = c.longBody = 0;
    }
    first = false;
    if constexpr (Rows::kEager) {
      constexpr Reads r = Rows::kReads;
      const Candle& p = *w.b[1];  // the bar before; stale on the first valid bar, whose words no test reads
      if constexpr (r.body != 0) c.bodyClass = BodyWord<r.body>(c);
      if constexpr (r.shadow != 0) c.shadowClass = ShadowWord<r.shadow>(c);
      if constexpr (r.range) c.dojiClass = static_cast<std::uint8_t>(If(IsDoji(c), cls::kDoji));
      if constexpr (r.gap != 0) c.gapClass = GapWord<r.gap>(p, c);
      if constexpr (r.relation != 0) c.bodyRelation = RelationWord<r.relation>(p, c);
    }
    // What the bar gets, and of the trend on the ring only what the tests read.
    b.ema = lastEma = ema;
    lastRising = rising, lastFalling = falling;
    b.rising = rising, b.falling = falling;
    b.bits = 0, b.age = age;
    if constexpr (Rows::kReads.ema) c.ema = ema;
    if constexpr (Rows::kReads.runs) c.rising = rising, c.falling = falling;
    if constexpr (Rows::kTesting) {
      if (valid >= 3) {
        const auto [row, bullish] = rows(w);
        if (row) {
          b.bits = row->bit;
          b.age = age = 0;
          // The caller gets a copy of the window: were the ring's own given away, its pointers
          // would live in memory for the whole pass.
          const Window shown = w;
          if (onFound) onFound(Found{i, {i, prev[0], prev[1], prev[2]}, row, bullish, &shown});
        }
      }
    }
    prev = {i, prev[0], prev[1]};
    ++valid;
    prevAge = age;
  }
}

// Every doji and a few bars near one: the row's own test settles it, so a pass may screen with
// this cheaper form. A measure under 0.001 counts as 0, which makes a bar with a range that small
// (or below 0) a doji, and one with a body that small; any other doji has its body at most 3 % of
// its range. The 0.001 added takes in the small bodies.
[[gnu::always_inline]] inline bool MaybeDoji(const Bar& b) {
  const double body = std::fabs(b.C - b.O), range = b.H - b.L;
  return (range < 0.001) | (body <= 0.0301 * range + 0.001);
}

// A floor under a bar's long-body threshold 1.3 * (sum / n) that takes a product, not a
// quotient: k_n * sum - 1e-280 with k_n = 1.3 * (1 - 1e-9) / n. For a sum above 1e-300 every
// step is a normal number rounded within a factor 1 +- 2^-53: the threshold is at least
// 1.3 * sum / n * (1 - 2^-53)^2, the floor (k_n's own roundings included) at most
// 1.3 * sum / n * (1 - 1e-9) * (1 + 2^-53)^4, which is less. For a smaller sum (0, or a tiny or
// negative one left by the running subtraction) the floor is below 0, under every body; an
// infinite sum makes both infinite and a NaN fails both. So a body under the floor is not long.
constexpr double LongFloorFactor(int n) { return 1.3 * (1 - 1e-9) / n; }
constexpr std::array<double, 6> kLongFloor = {0, LongFloorFactor(1), LongFloorFactor(2), LongFloorFactor(3),
                                              LongFloorFactor(4), LongFloorFactor(5)};

// The pass made for a row with a condition on each of its bars that a bar's own prices (and the
// bar before) settle cheaply: its colour, a doji, a long body, a body inside or engulfing the one
// before. Per bar it does what every pass leaves on the bar (EMA, runs, age), keeps the running
// sum of the last five bodies if the row reads body sizes, and screens the bar; the window of
// B0..B3 is built from the bars, and the row's own test run, only on a bar whose window passes
// the screen. Where the screen is rare this costs far less than the words a pass for the row
// computes every bar.
template <typename Row>
void RunScreenPass(std::span<Bar* const> bars, double alpha, const OnFound& onFound) {
  constexpr BarScreen kScreen = Row::kScreen;
  constexpr std::uint32_t kKinds = kScreen.kinds;
  constexpr std::pair<int, int> kColours = kScreen.RelationColours();
  constexpr bool kSizes = Row::kReads.size;
  static_assert(!(kKinds & screen::kLong) || kSizes, "a long body needs the body sizes");
  const std::size_t n = bars.size();
  Bar* const* const bar = bars.data();  // a copy the loop keeps in a register, unlike the span
  // A bar's age counts the valid bars since the last match, -1 before the first: with `valid`
  // the valid bars before the bar, the age is valid - last, with every bit set until a match
  // clears `never`. A bar with a missing price shows the age the next valid bar will have.
  std::int32_t valid = 0, last = 0, never = -1;
  auto age = [&] { return (valid - last) | never; };
  auto missing = [&](std::size_t at) {
    Bar& b = *bar[at];
    b.bits = 0, b.age = age(), b.ema = kMissing, b.rising = b.falling = 0;
  };
  std::size_t i = 0;
  for (; i < n && !IsValid(*bar[i]); ++i) missing(i);
  if (i == n) return;
  double lastEma = 0;
  std::int32_t rising = 0, falling = 0;
  // The screen's bits of the last four valid bars, the newest in the low byte.
  std::uint32_t screened = 0;
  // The running sum of the last five bodies after the first valid bar, added and taken away in
  // the order a pass's own ring does, so its thresholds are bit for bit the same; the sums of the
  // last four valid bars by their count, for the window. A body not yet in the sum is 0, and
  // taking away 0 changes no sum.
  double sum = 0, body1 = 0, body2 = 0, body3 = 0, body4 = 0, body5 = 0;
  std::array<double, 4> sums{};
  // The body before: its top and bottom, or its open and close where the colours are known.
  double lastTop = 0, lastBottom = 0;
  auto word = [&](const Bar& b) __attribute__((always_inline)) -> std::uint32_t {
    std::uint32_t w = 0;
    if constexpr (kSizes) {
      const double body = Zeroed(std::fabs(b.C - b.O));
      if (valid > 0) {
        sum = (sum - body5) + body;
        body5 = body4, body4 = body3, body3 = body2, body2 = body1, body1 = body;
        if constexpr ((kKinds & screen::kLong) != 0)
          w |= If(body >= kLongFloor[static_cast<std::size_t>(std::min(valid, 5))] * sum - 1e-280, screen::kLong);
      }
      sums[static_cast<std::size_t>(valid) & 3] = sum;
    }
    if constexpr ((kKinds & screen::kDoji) != 0) w |= If(MaybeDoji(b), screen::kDoji);
    const bool black = b.O >= b.C;
    if constexpr ((kKinds & screen::kBlack) != 0) w |= If(black, screen::kBlack);
    if constexpr ((kKinds & screen::kWhite) != 0) w |= If(!black, screen::kWhite);
    if constexpr ((kKinds & (screen::kInside | screen::kEngulfs)) != 0) {
      double top = 0, bottom = 0, prevTop = lastTop, prevBottom = lastBottom;
      if constexpr (kColours.first != 0) {
        // The colours the window must have pick the fields: a black bar's top is its open.
        top = kColours.first == 2 ? b.O : b.C, bottom = kColours.first == 2 ? b.C : b.O;
        prevTop = kColours.second == 2 ? lastTop : lastBottom, prevBottom = kColours.second == 2 ? lastBottom : lastTop;
        lastTop = b.O, lastBottom = b.C;
      } else {
        // Picked by bits, not by a branch: the colour comes out either way at random.
        const std::uint64_t o = std::bit_cast<std::uint64_t>(b.O), c = std::bit_cast<std::uint64_t>(b.C);
        const std::uint64_t pickO = 0 - static_cast<std::uint64_t>(black);
        top = std::bit_cast<double>((o & pickO) | (c & ~pickO));
        bottom = std::bit_cast<double>((c & pickO) | (o & ~pickO));
        lastTop = top, lastBottom = bottom;
      }
      if constexpr ((kKinds & screen::kInside) != 0) w |= If((prevTop > top) & (bottom > prevBottom), screen::kInside);
      if constexpr ((kKinds & screen::kEngulfs) != 0) w |= If((top > prevTop) & (prevBottom > bottom), screen::kEngulfs);
    }
    return w;
  };
  {
    // The first valid bar starts the EMA at its close.
    Bar& b = *bar[i];
    screened = word(b);
    b.ema = lastEma = b.C;
    b.rising = b.falling = 0;
    b.bits = 0, b.age = -1;
    valid = 1;
  }
  // A bar's window: B0 and the three valid bars before it, measured as a pass's ring would be.
  // Kept out of the loop, whose registers it would take.
  auto test = [&](std::size_t at) __attribute__((noinline)) -> bool {
    std::array<std::size_t, 4> index{at};
    std::size_t have = 1;
    for (std::size_t j = at; j-- > 0 && have < index.size();)
      if (IsValid(*bar[j])) index[have++] = j;
    if (have < index.size()) return false;  // the tests start on the fourth valid bar
    std::array<Candle, 4> ring{};
    Window w{};
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Bar& b = *bar[index[k]];
      Candle& c = ring[k];
      c.O = b.O, c.H = b.H, c.L = b.L, c.C = b.C;
      c.ema = b.ema, c.rising = b.rising, c.falling = b.falling;
      MeasureOf<true, Row::kReads.shadows>(c);
      const std::int32_t count = valid - static_cast<std::int32_t>(k);  // of bars before this one
      if constexpr (kSizes) {
        if (count > 0) {
          const double average = sums[static_cast<std::size_t>(count) & 3] / static_cast<double>(std::min(count, 5));
          c.longBody = 1.3 * average;
          c.shortBody = 0.7 * average;
          c.thresholds = true;
        }
      }
      w.b[k] = &c;
    }
    if (!Row::kRow.test(w)) return false;
    bar[at]->bits = Row::kRow.bit;
    if (onFound) onFound(Found{at, index, &Row::kRow, Row::kIsBullish, &w});
    return true;
  };
  auto step = [&](std::size_t at) __attribute__((always_inline)) {
    Bar& b = *bar[at];
    if (!IsValid(b)) [[unlikely]]
      return missing(at);
    const double ema = lastEma + alpha * (b.C - lastEma);
    rising = ema >= lastEma ? rising + 1 : 0;
    falling = ema <= lastEma ? falling + 1 : 0;
    lastEma = ema;
    screened = screened << 8 | word(b);
    b.ema = ema, b.rising = rising, b.falling = falling;
    b.bits = 0, b.age = age();
    if ((screened & kScreen.need) == kScreen.need && test(at)) [[unlikely]] {
      b.age = 0;
      last = valid, never = 0;
    }
    ++valid;
  };
  // The bars are the series' items, wherever they lie: each is asked for well ahead.
  for (++i; i + kAhead < n; ++i) {
    __builtin_prefetch(bar[i + kAhead], 1);
    step(i);
  }
  for (; i < n; ++i) step(i);
}

using PassFn = void (*)(std::span<Bar* const>, double, const OnFound&);

template <bool Bullish, std::size_t... K>
constexpr std::array<PassFn, sizeof...(K)> SinglePasses(std::index_sequence<K...>) {
  return {{[](std::span<Bar* const> bars, double alpha, const OnFound& onFound) {
    if constexpr (OneRow<Bullish, K>::kScreen.Worth())
      RunScreenPass<OneRow<Bullish, K>>(bars, alpha, onFound);
    else
      RunPass(bars, alpha, OneRow<Bullish, K>{}, onFound);
  }...}};
}

constexpr auto kBullishPasses = SinglePasses<true>(std::make_index_sequence<17>{});
constexpr auto kBearishPasses = SinglePasses<false>(std::make_index_sequence<17>{});

}  // namespace

const PatternRow* FirstMatch(const std::array<PatternRow, 17>& rows, std::uint32_t mask, Window& w) {
  const EnabledRows enabled(rows, mask);
  if (enabled.count != 1 || (&rows != &kBullish && &rows != &kBearish)) return enabled.First(w);
  // One row answers as the pass made for it would: its class words first, then its own test.
  const PatternRow* row = enabled.rows[0];
  const bool bullish = &rows == &kBullish;
  const Way way = WayOf(bullish ? kBullishWays : kBearishWays, row->bit);
  if (way == Way::kAsked) {
    const Screen* screen = ScreenOf(bullish, row->bit);
    return (!screen || screen->test(w)) && row->test(w) ? row : nullptr;
  }
  for (std::size_t k = 0; k < w.b.size(); ++k) {
    Candle& c = *w.b[k];
    BodyBits(c, 0), ShadowBits(c, 0), DojiBits(c, 0);
    if (k + 1 < w.b.size()) GapBits(*w.b[k + 1], c, 0), RelationBits(*w.b[k + 1], c, 0);
  }
  const auto k = static_cast<std::size_t>(row - rows.data());
  const auto& tests = way == Way::kWords ? (bullish ? kBullishWords : kBearishWords)
                                         : (bullish ? kBullishWordsEarly : kBearishWordsEarly);
  return tests[k](w) ? row : nullptr;
}

void Pass(std::span<Bar* const> bars, std::uint32_t bullMask, std::uint32_t bearMask, std::uint32_t periodsEMA,
          const OnFound& onFound) {
  const double alpha = 2.0 / (static_cast<double>(UsablePeriod(periodsEMA)) + 1.0);
  const EnabledRows bull(kBullish, bullMask), bear(kBearish, bearMask);
  if (bull.count + bear.count == 0) return RunPass(bars, alpha, NoRows{}, onFound);
  if (bull.count + bear.count == 1) {
    const bool bullish = bull.count == 1;
    const PatternRow* row = bullish ? bull.rows[0] : bear.rows[0];
    const auto k = static_cast<std::size_t>(row - (bullish ? kBullish.data() : kBearish.data()));
    return (bullish ? kBullishPasses : kBearishPasses)[k](bars, alpha, onFound);
  }
  RunPass(bars, alpha, AnyRows{bull, bear}, onFound);
}

}  // namespace candle
