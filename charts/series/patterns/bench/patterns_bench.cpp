// The pattern kernels over a random walk: the reversal pass with one pattern enabled against the
// reference library's function for the same pattern (alternately within one run, bench_pair.h),
// all patterns against the sum of those functions, and the DeMark passes over five units. With
// --counts the bars found by each side and by both are printed per pattern (the definitions
// differ by design: the reference has no trend filter and averages over other windows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "charts/series/oscillators/bench/bench_pair.h"
#include "charts/series/patterns/candlekernel.h"
#include "charts/series/patterns/tdkernel.h"

#ifdef VANTELO_HAVE_REFERENCE
extern "C" {
#include "ta_libc.h"
}
#endif

namespace {

// One seeded walk held in two shapes: price columns for the reference functions and the DeMark
// passes, and candle::Bar objects reached through ptrs for the reversal pass. The seed is fixed,
// so equal lengths give identical prices. ptrs points into the walk's own bars, so a copied Walk
// would still point at the source's bars.
struct Walk {
  std::vector<double> o, h, l, c;
  std::vector<candle::Bar> bars;
  std::vector<candle::Bar*> ptrs;
  explicit Walk(std::size_t n) {
    std::mt19937 rng(4242);
    std::normal_distribution<double> step(0.0, 0.012);
    std::uniform_real_distribution<double> wick(0.0, 0.008);
    double close = 50;
    for (std::size_t i = 0; i < n; ++i) {
      // The open gaps from the previous close by 0.3 of a step (a deviation of about 0.36 %), the
      // body then takes a full step of 1.2 %. The floor of 1.0 keeps prices positive, and the
      // wicks are never negative, so the high and low enclose the body.
      const double open = close * (1 + step(rng) * 0.3);
      close = std::max(1.0, open * (1 + step(rng)));
      o.push_back(open);
      c.push_back(close);
      h.push_back(std::max(open, close) * (1 + wick(rng)));
      l.push_back(std::min(open, close) * (1 - wick(rng)));
    }
    // Sized in full before any address is taken: growing bars afterwards would move the elements
    // and leave ptrs dangling.
    bars.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      bars[i].O = o[i], bars[i].H = h[i], bars[i].L = l[i], bars[i].C = c[i];
      ptrs.push_back(&bars[i]);
    }
  }
};

// Builds a walk on the first request for a length and hands out the same one afterwards, so
// benchmarks of equal length share their data. Each walk sits behind a unique_ptr, which keeps
// returned references valid when the vector grows. The const covers the columns and the pointer
// list, not the bars behind ptrs: a reversal pass can still write to those.
const Walk& Data(std::size_t n) {
  static std::vector<std::unique_ptr<Walk>> made;
  for (auto& w : made)
    if (w->c.size() == n) return *w;
  made.push_back(std::make_unique<Walk>(n));
  return *made.back();
}

// Counts what one reversal pass reports at period 5. The bull and bear masks choose the patterns
// of each direction; callers pass 0 for a direction they leave out.
std::size_t Ours(const Walk& w, std::uint32_t bull, std::uint32_t bear) {
  std::size_t found = 0;
  candle::Pass(w.ptrs, bull, bear, 5, [&](const candle::Found&) { ++found; });
  return found;
}

void BM_ReversalPassAll(benchmark::State& state) {
  // The walk is fetched before the timed loop, so building it is not measured.
  const Walk& w = Data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Ours(w, candle::kMaskBits, candle::kMaskBits));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReversalPassAll)->Arg(50000)->Arg(100000)->Arg(1000000)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The DeMark setup, countdown and combo passes over `units` units of `perUnit` bars each.
void BM_DemarkPasses(benchmark::State& state) {
  const auto perUnit = static_cast<std::size_t>(state.range(0));
  const Walk& w = Data(perUnit);
  // Allocated once and reused by every unit and iteration, so the loop times the passes and not
  // the allocation. The three passes share these marks, in the same order as in PrintHashes.
  std::vector<tdemark::Marks> marks(perUnit);
  for (auto _ : state) {
    for (int unit = 0; unit < 5; ++unit) {
      tdemark::Setup(w.c, marks, 4, 9);
      tdemark::Countdown(w.c, marks, 2, 13);
      tdemark::Combo(w.c, marks, 2, 13);
    }
    benchmark::DoNotOptimize(marks.data());
  }
  // Items count all five units: 20,000 bars per unit make 100,000 items an iteration. The
  // complexity is fitted to the bars of one unit, as the constant factor of five does not change
  // the growth.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 5);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DemarkPasses)->Arg(20000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

#ifdef VANTELO_HAVE_REFERENCE
using RefFn = TA_RetCode (*)(int, int, const double*, const double*, const double*, const double*, int*, int*, int*);
// The functions with a penetration parameter, at the library's defaults.
TA_RetCode MorningStar(int a, int b, const double* o, const double* h, const double* l, const double* c, int* beg,
                       int* nb, int* out) {
  return TA_CDLMORNINGSTAR(a, b, o, h, l, c, 0.3, beg, nb, out);
}
TA_RetCode EveningStar(int a, int b, const double* o, const double* h, const double* l, const double* c, int* beg,
                       int* nb, int* out) {
  return TA_CDLEVENINGSTAR(a, b, o, h, l, c, 0.3, beg, nb, out);
}
TA_RetCode AbandonedBaby(int a, int b, const double* o, const double* h, const double* l, const double* c, int* beg,
                         int* nb, int* out) {
  return TA_CDLABANDONEDBABY(a, b, o, h, l, c, 0.3, beg, nb, out);
}
TA_RetCode DarkCloud(int a, int b, const double* o, const double* h, const double* l, const double* c, int* beg,
                     int* nb, int* out) {
  return TA_CDLDARKCLOUDCOVER(a, b, o, h, l, c, 0.5, beg, nb, out);
}
// Ties one of our patterns to its reference function. A bit has a meaning only together with
// bullish: 0x200 is AbandonedBabyBull in the bullish mask but ShootingStar in the bearish one. The
// name also becomes part of the benchmark's name.
struct Pairing {
  const char* name;
  bool bullish;
  std::uint32_t bit;
  RefFn ref;
};
// A function that answers both directions stands in two rows, once per direction, such as
// TA_CDLENGULFING for BullEngulfing and BearEngulfing. A function added here in two rows also
// belongs in the twoSided test of PrintCounts, or hits of the wrong sign are counted.
const Pairing kPairs[] = {
    {"BullEngulfing", true, 0x2, TA_CDLENGULFING},        {"Hammer", true, 0x4, TA_CDLHAMMER},
    {"Piercing", true, 0x8, TA_CDLPIERCING},              {"MorningStar", true, 0x10, MorningStar},
    {"3WhiteSoldiers", true, 0x20, TA_CDL3WHITESOLDIERS}, {"WhiteMarubozu", true, 0x40, TA_CDLMARUBOZU},
    {"3InsideUp", true, 0x80, TA_CDL3INSIDE},             {"BullHarami", true, 0x100, TA_CDLHARAMI},
    {"AbandonedBabyBull", true, 0x200, AbandonedBaby}, {"InvertedHammer", true, 0x400, TA_CDLINVERTEDHAMMER},
    {"3OutsideUp", true, 0x800, TA_CDL3OUTSIDE},          {"MatchingLow", true, 0x1000, TA_CDLMATCHINGLOW},
    {"BullTristar", true, 0x4000, TA_CDLTRISTAR},         {"HomingPigeon", true, 0x20000, TA_CDLHOMINGPIGEON},
    {"BearEngulfing", false, 0x2, TA_CDLENGULFING},       {"HangingMan", false, 0x4, TA_CDLHANGINGMAN},
    {"DarkCloudCover", false, 0x8, DarkCloud}, {"EveningStar", false, 0x10, EveningStar},
    {"3BlackCrows", false, 0x20, TA_CDL3BLACKCROWS},      {"BlackMarubozu", false, 0x40, TA_CDLMARUBOZU},
    {"3InsideDown", false, 0x80, TA_CDL3INSIDE},          {"BearHarami", false, 0x100, TA_CDLHARAMI},
    {"ShootingStar", false, 0x200, TA_CDLSHOOTINGSTAR},   {"AbandonedBabyBear", false, 0x400, AbandonedBaby},
    {"3OutsideDown", false, 0x800, TA_CDL3OUTSIDE},       {"BearDeliberation", false, 0x2000, TA_CDLSTALLEDPATTERN},
    {"BearTristar", false, 0x4000, TA_CDLTRISTAR},
};

// The functions some reversal reads the same reference function for are called once in the sum.
std::vector<RefFn> DistinctRefs() {
  // Seven functions serve two rows each, so the 27 rows of kPairs come down to 20 calls, in the
  // order of their first appearance. The linear search is enough for so short a table.
  std::vector<RefFn> out;
  for (const Pairing& p : kPairs)
    if (std::find(out.begin(), out.end(), p.ref) == out.end()) out.push_back(p.ref);
  return out;
}

// Runs one reference function over the whole walk. The end index is inclusive, hence size - 1, and
// out needs room for one int per bar. The result is the number of bars the function gave an answer
// for, not the number of patterns; the benchmarks only use it to keep the call alive.
int RefCall(RefFn f, const Walk& w, std::vector<int>& out) {
  int beg = 0, nb = 0;
  const int end = static_cast<int>(w.c.size()) - 1;
  f(0, end, w.o.data(), w.h.data(), w.l.data(), w.c.data(), &beg, &nb, out.data());
  return nb;
}

void BM_VersusReference(benchmark::State& state, const Pairing* p) {
  TA_Initialize();
  const Walk& w = Data(static_cast<std::size_t>(state.range(0)));
  std::vector<int> out(w.c.size());
  std::size_t sink = 0;
  // kEnable has to go with the pattern's bit; the mask is then handed to the pattern's own
  // direction and 0 to the other, so that a single pattern is on.
  const std::uint32_t mask = candle::kEnable | p->bit;
  benchpair::Alternate(
      state, [&] { sink += Ours(w, p->bullish ? mask : 0, p->bullish ? 0 : mask); },
      [&] { sink += static_cast<std::size_t>(RefCall(p->ref, w, out)); }, true);
  benchmark::DoNotOptimize(sink);
}

void BM_AllVersusReferenceSum(benchmark::State& state) {
  TA_Initialize();
  const Walk& w = Data(static_cast<std::size_t>(state.range(0)));
  // Allocated outside the alternated calls and overwritten by each function in turn, so neither
  // side is charged for it.
  std::vector<int> out(w.c.size());
  const std::vector<RefFn> refs = DistinctRefs();
  std::size_t sink = 0;
  benchpair::Alternate(
      state, [&] { sink += Ours(w, candle::kMaskBits, candle::kMaskBits); },
      [&] {
        for (RefFn f : refs) sink += static_cast<std::size_t>(RefCall(f, w, out));
      },
      true);
  benchmark::DoNotOptimize(sink);
}

// Bars found by ours (one pattern on), by the reference (its sign for the direction), by both.
void PrintCounts(std::size_t n) {
  TA_Initialize();
  const Walk& w = Data(n);
  std::vector<int> out(w.c.size());
  std::printf("%-20s %8s %8s %8s\n", "pattern", "ours", "ref", "both");
  for (const Pairing& p : kPairs) {
    // One flag per bar, so a bar reported more than once still counts once.
    std::vector<char> mine(n, 0);
    const std::uint32_t mask = candle::kEnable | p.bit;
    candle::Pass(w.ptrs, p.bullish ? mask : 0, p.bullish ? 0 : mask, 5,
                 [&](const candle::Found& f) { mine[f.index] = 1; });
    std::fill(out.begin(), out.end(), 0);
    int beg = 0, nb = 0;
    p.ref(0, static_cast<int>(n) - 1, w.o.data(), w.h.data(), w.l.data(), w.c.data(), &beg, &nb, out.data());
    std::size_t ours = 0, ref = 0, both = 0;
    for (int i = 0; i < nb; ++i) {
      // The reference packs its answers from out[0] on, with the first one belonging to bar beg:
      // with beg = 12, out[3] speaks of bar 15. Without the offset the two sides would be compared
      // on different bars.
      const std::size_t bar = static_cast<std::size_t>(beg + i);
      const int v = out[static_cast<std::size_t>(i)];
      // Some functions answer both directions by sign; the others one pattern, any sign.
      const bool twoSided = p.ref == TA_CDLENGULFING || p.ref == TA_CDLMARUBOZU || p.ref == TA_CDL3INSIDE ||
                            p.ref == TA_CDLHARAMI || p.ref == AbandonedBaby || p.ref == TA_CDL3OUTSIDE ||
                            p.ref == TA_CDLTRISTAR;
      // An engulfing value of -100 is a hit for BearEngulfing and none for BullEngulfing, while
      // for a one-sided function any value but 0 is a hit.
      const bool refHit = v != 0 && (!twoSided || (p.bullish ? v > 0 : v < 0));
      ref += refHit;
      both += refHit && mine[bar];
    }
    // Summed over the whole walk, including the bars before beg for which the reference gives no
    // answer; ref and both cover only the bars it answered.
    for (char m : mine) ours += m;
    std::printf("%-20s %8zu %8zu %8zu\n", p.name, ours, ref, both);
  }
}
#endif

// Folds bytes into a running digest: xor, then a multiplication that wraps at 64 bits. The order
// of the bytes counts, but not how they are split over calls. Values go in as they lie in memory,
// so digests compare only between builds with the same type sizes, layout and byte order.
void HashAdd(std::uint64_t& h, const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

// One reversal pass into a digest: each bar found (where, its bars, its pattern, its direction),
// then what the pass left on every bar.
void HashPass(std::uint64_t& h, const std::vector<candle::Bar*>& ptrs, const std::vector<candle::Bar>& bars,
              std::uint32_t bull, std::uint32_t bear, std::uint32_t period) {
  // Reports are hashed as they arrive, so a change in their order alone changes the digest. Of the
  // row only its bit goes in, since its address could differ from run to run.
  candle::Pass(ptrs, bull, bear, period, [&](const candle::Found& f) {
    HashAdd(h, &f.index, sizeof f.index);
    HashAdd(h, f.bars.data(), sizeof f.bars);
    HashAdd(h, &f.row->bit, sizeof f.row->bit);
    HashAdd(h, &f.bullish, sizeof f.bullish);
  });
  // Field by field, which keeps padding bytes and the input prices out of the digest.
  for (const candle::Bar& b : bars) {
    HashAdd(h, &b.ema, sizeof b.ema);
    HashAdd(h, &b.rising, sizeof b.rising);
    HashAdd(h, &b.falling, sizeof b.falling);
    HashAdd(h, &b.bits, sizeof b.bits);
    HashAdd(h, &b.age, sizeof b.age);
  }
}

// --hash: digests of the DeMark marks and the reversals found over seeded walks (some closes
// missing), to compare a change against the code before it; `singles` has every pattern alone,
// each of which runs a pass of its own; `dojis` walks dense with dojis.
int PrintHashes() {
  std::uint64_t demark = 1469598103934665603ull, reversals = demark, singles = demark;
  auto add = HashAdd;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 0.01);
    std::uniform_int_distribution<int> gap(0, 60);
    // The length differs per seed, from 3,037 to 4,110 bars, so the passes do not always end at
    // the same place.
    const std::size_t n = 3000 + seed * 37;
    std::vector<double> close(n);
    std::vector<candle::Bar> bars(n);
    std::vector<candle::Bar*> ptrs(n);
    double c = 50;
    for (std::size_t i = 0; i < n; ++i) {
      const double open = c;
      c = std::max(1.0, c * (1 + step(rng)));
      // Flat closes now and then (equal closes break setups), a missing bar rarely.
      if (gap(rng) == 0) c = open;
      // A draw of its own, so a bar can be both flat and missing. Every digest depends on the
      // sequence of draws: adding, removing or reordering one changes all later bars of that seed.
      const bool missing = gap(rng) == 1;
      close[i] = missing ? tdemark::kMissing : c;
      // Only the close is marked missing. The open, high and low keep real prices, and the walk
      // itself goes on from c, so the next bar opens at the close that was hidden.
      bars[i].O = open, bars[i].C = missing ? candle::kMissing : c;
      bars[i].H = std::max(open, c) * (1 + 0.004 * (gap(rng) % 3)), bars[i].L = std::min(open, c) * (1 - 0.003 * (gap(rng) % 4));
      ptrs[i] = &bars[i];
    }
    // Each row feeds all three passes: {4, 9, 13} gives Setup 4 and 9, Countdown 2 and 13, Combo 3
    // and 13. The others probe the edges: zeros, ones, and a 5000 that exceeds the longest walk,
    // while its half, 2,500, still fits within the shortest.
    const std::uint32_t params[][3] = {{4, 9, 13}, {0, 9, 13}, {1, 1, 1}, {2, 5, 8}, {6, 19, 25}, {5000, 9, 13}, {3, 25, 0}};
    for (const auto& q : params) {
      // New marks for every row, so no result depends on the parameters tried before.
      std::vector<tdemark::Marks> marks(n);
      tdemark::Setup(close, marks, q[0], q[1]);
      tdemark::Countdown(close, marks, q[0] / 2, q[2]);
      tdemark::Combo(close, marks, q[0] / 2 + 1, q[2]);
      add(demark, marks.data(), marks.size() * sizeof(tdemark::Marks));
    }
    // The bars are not reset between these passes, so whatever a pass leaves untouched carries
    // over to the next. The order of the periods, directions and rows is therefore part of what
    // the digest stands for.
    for (std::uint32_t period : {1u, 5u}) {
      for (const bool bullish : {true, false}) {
        for (const candle::PatternRow& row : bullish ? candle::kBullish : candle::kBearish) {
          const std::uint32_t mask = candle::kEnable | row.bit;
          candle::Pass(ptrs, bullish ? mask : 0, bullish ? 0 : mask, period, [&](const candle::Found& f) {
            add(singles, &f.index, sizeof f.index);
            add(singles, f.bars.data(), sizeof f.bars);
            add(singles, &f.row->bit, sizeof f.row->bit);
          });
          for (const candle::Bar& b : bars) {
            add(singles, &b.bits, sizeof b.bits);
            add(singles, &b.age, sizeof b.age);
          }
        }
      }
    }
    for (std::uint32_t period : {0u, 1u, 5u, 20u}) {
      // Everything on, one bullish pattern alone, one bearish alone, and a mixture: 0x1248 is
      // 0x1000, 0x200, 0x40 and 0x8, which kPairs names MatchingLow, AbandonedBabyBull,
      // WhiteMarubozu and Piercing.
      const std::uint32_t masks[][2] = {{candle::kMaskBits, candle::kMaskBits}, {candle::kEnable | 0x2, 0}, {0, candle::kEnable | 0x200}, {candle::kEnable | 0x1248, candle::kEnable | 0x30C0}};
      for (const auto& m : masks) {
        // Puts every bar back to its default state with only the prices kept, so each of the 16
        // combinations of period and masks per seed starts alike, whatever ran before.
        for (candle::Bar& b : bars) {
          const double o = b.O, h = b.H, l = b.L, cl = b.C;
          b = candle::Bar{};
          b.O = o, b.H = h, b.L = l, b.C = cl;
        }
        HashPass(reversals, ptrs, bars, m[0], m[1], period);
      }
    }
  }
  // Walks made mostly of dojis of every kind (a body or a range under 0.001, a range below 0, a
  // body near 3 % of the range), gaps both ways and missing closes: the walks above hold almost
  // no run of three dojis. Every pattern alone, and all of them.
  std::uint64_t dojis = 1469598103934665603ull;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> kind(0, 9), steps(-3, 3), miss(0, 14);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::size_t n = 2000 + seed * 53;
    std::vector<candle::Bar> bars(n);
    std::vector<candle::Bar*> ptrs(n);
    double close = 10;
    for (std::size_t i = 0; i < n; ++i) {
      const double o = close + 0.05 * steps(rng), range = 0.01 + u(rng);
      double c = o, h = o + range * u(rng), l = 0;
      bool odd = false;
      // Kinds 6 to 9 keep c = o, a body of exactly zero. Kind 1 has a range of 0.0004 with the
      // close above the high, kind 2 a range of -0.2. Kind 3 steps the body through 2.99, 3.00,
      // 3.01 and 3.02 % of the range, so both sides of 3 % are met.
      switch (kind(rng)) {
        case 0: c = o + 0.0005, h = o + 0.005; break;
        case 1: c = o + 0.002, h = o + 0.0016, l = o + 0.0012, odd = true; break;
        case 2: c = o + 0.01, h = o - 0.1, l = o + 0.1, odd = true; break;
        case 3: c = o + (0.0299 + 0.0001 * static_cast<double>(i % 4)) * range; break;
        case 4: case 5: c = o + (u(rng) - 0.5) * range; break;
        default: break;
      }
      // Makes the high and low enclose the body and the range at least `range`. The odd kinds must
      // skip this, or it would undo them: kind 2's high of o - 0.1 would be lifted to o + 0.01.
      if (!odd) h = std::max(h, std::max(o, c)), l = std::min(std::min(o, c), h - range);
      const bool missing = miss(rng) == 0;
      bars[i].O = o, bars[i].H = h, bars[i].L = l, bars[i].C = missing ? candle::kMissing : c;
      ptrs[i] = &bars[i];
      // Here a missing bar does not move the walk: the next one opens around the last close that
      // is present.
      if (!missing) close = c;
    }
    // As with the single patterns above, the bars keep their state from pass to pass; the pass
    // with all patterns comes last in each period.
    for (std::uint32_t period : {1u, 5u}) {
      for (const bool bullish : {true, false})
        for (const candle::PatternRow& row : bullish ? candle::kBullish : candle::kBearish)
          HashPass(dojis, ptrs, bars, bullish ? candle::kEnable | row.bit : 0, bullish ? 0 : candle::kEnable | row.bit,
                   period);
      HashPass(dojis, ptrs, bars, candle::kMaskBits, candle::kMaskBits, period);
    }
  }
  std::printf("demark %016llx\nreversals %016llx\nsingles %016llx\ndojis %016llx\n",
              static_cast<unsigned long long>(demark), static_cast<unsigned long long>(reversals),
              static_cast<unsigned long long>(singles), static_cast<unsigned long long>(dojis));
  return 0;
}

}  // namespace

// --hash is looked for first and works without the reference library; --counts exists only in
// builds that have it. Both return before any benchmark runs.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--hash") == 0) return PrintHashes();
#ifdef VANTELO_HAVE_REFERENCE
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--counts") == 0) {
      // The same length as the comparisons below, so the counts describe the very walk that is
      // timed there.
      PrintCounts(100000);
      return 0;
    }
  // Registered at run time, one benchmark per row, and before benchpair::Main. The loop variable
  // must stay a reference: &p is kept until the benchmark runs, and has to point into kPairs, not
  // at a copy that ends with the loop.
  for (const Pairing& p : kPairs)
    benchmark::RegisterBenchmark((std::string("BM_VersusReference/") + p.name).c_str(), BM_VersusReference, &p)
        ->Arg(100000)
        ->Iterations(11)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_AllVersusReferenceSum", BM_AllVersusReferenceSum)
      ->Arg(100000)
      ->Iterations(11)
      ->Unit(benchmark::kMillisecond);
#endif
  return benchpair::Main(argc, argv);
}
