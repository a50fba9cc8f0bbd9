// The kernels' shared averages and windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include <string>
#include <thread>

#include "charts/series/oscillators/kernels/osckernels.h"
#include "charts/series/oscillators/tests/osc_test_bars.h"

namespace osc {
namespace {

using test::M;

TEST(OscCommon, PresenceRules) {
  struct Row {
    double v;
    bool present, counted;
  } rows[] = {{1.5, true, true},   {0.0, true, false},      {-2.0, true, false},
              {M, false, false},   {NAN, false, false},     {INFINITY, false, false},
              {-INFINITY, false, false}};
  for (const Row& r : rows) {
    EXPECT_EQ(Present(r.v), r.present) << r.v;
    EXPECT_EQ(Counted(r.v), r.counted) << r.v;
  }
  EXPECT_EQ(Store(NAN), M);
  EXPECT_EQ(Store(INFINITY), M);
  EXPECT_EQ(Store(-3.0), -3.0);
  // A difference needs both sides; both missing is missing too, not 0.
  struct Diff {
    double a, b, d;
  } diffs[] = {{5, 3, 2}, {M, 3, M}, {5, M, M}, {M, M, M}, {DBL_MAX, -DBL_MAX / 2, M}};
  for (const Diff& d : diffs) EXPECT_EQ(Difference(d.a, d.b), d.d) << d.a << " - " << d.b;
}

TEST(OscCommon, AllPresentTellsEveryPlaceOfAColumn) {
  // Odd and even lengths (the pair-wise pass and its tail), a bad value at every place.
  for (std::size_t n : {0u, 1u, 2u, 7u, 8u}) {
    std::vector<double> v(n, 3.5);
    EXPECT_TRUE(AllPresent(v.data(), n)) << n;
    for (std::size_t i = 0; i < n; ++i)
      for (double bad : {M, double(NAN), double(INFINITY), -double(INFINITY)}) {
        v[i] = bad;
        EXPECT_FALSE(AllPresent(v.data(), n)) << n << " at " << i << " " << bad;
        v[i] = 3.5;
      }
  }
}

// The spare columns the frame hands back: reused by size, always given out empty or filled
// afresh (never with an earlier calculation's values), and bounded.
TEST(OscCommon, ColumnPoolReusesSparesAndBoundsThem) {
  ColumnPool::Clear();
  const std::size_t big = 50000;
  Column a(big, 7.0), b(big / 2, 8.0);
  const double* aData = a.data();
  const double* bData = b.data();
  ColumnPool::Give(std::move(a));
  ColumnPool::Give(std::move(b));
  EXPECT_EQ(ColumnPool::Spare(), 2u);
  // The smallest spare that fits: b for a request b can hold, a for a larger one.
  Column m = MissingColumn(big / 4);
  EXPECT_EQ(m.data(), bData);
  ASSERT_EQ(m.size(), big / 4);
  for (double v : m) ASSERT_EQ(v, kMissing);
  Column f = FilledColumn(big, 0.0);
  EXPECT_EQ(f.data(), aData);
  for (double v : f) ASSERT_EQ(v, 0.0);
  Column e = ColumnPool::Take(big);  // nothing left: a fresh, empty column
  EXPECT_TRUE(e.empty());
  EXPECT_GE(e.capacity(), big);
  EXPECT_EQ(ColumnPool::Spare(), 0u);
  // Small columns are the allocator's; a full pool keeps its larger columns.
  ColumnPool::Give(Column(10));
  EXPECT_EQ(ColumnPool::Spare(), 0u);
  for (std::size_t i = 0; i < ColumnPool::kMaxSpares + 5; ++i) ColumnPool::Give(Column(4096 + i));
  EXPECT_EQ(ColumnPool::Spare(), ColumnPool::kMaxSpares);
  EXPECT_LE(ColumnPool::SpareBytes(), ColumnPool::kMaxBytes);
  EXPECT_EQ(ColumnPool::Take(3000).capacity(), 4096u + 5u);  // the smallest kept fits
  ColumnPool::Give(Column(ColumnPool::kMaxBytes / sizeof(double) / 2));
  EXPECT_LE(ColumnPool::SpareBytes(), ColumnPool::kMaxBytes);
  ColumnPool::Clear();
  EXPECT_EQ(ColumnPool::SpareBytes(), 0u);
}

// A caller that simply drops what a kernel hands it (a script, a test) leaves the memory on the
// thread: the next call's columns take it again (a large history would otherwise fault every page
// in afresh on each call), with the values of a first call. A column freed on another thread is
// that thread's, and goes with it.
TEST(OscCommon, ColumnsTheCallerFreesServeTheNextCall) {
  ColumnPool::Clear();
  const auto bars = test::RandomBars(5000, 3, true);
  std::vector<const double*> first;
  std::vector<std::vector<double>> values;
  {
    const RsiOut r = Rsi(bars.View(), 14);
    for (const Column* c : {&r.gain, &r.loss, &r.gainAvg, &r.lossAvg, &r.rsi}) {
      first.push_back(c->data());
      values.emplace_back(c->begin(), c->end());
    }
  }
  EXPECT_EQ(ColumnPool::Spare(), 5u);
  const std::size_t bytes = ColumnPool::SpareBytes();
  {
    const RsiOut r = Rsi(bars.View(), 14);
    std::vector<const double*> again;
    std::size_t k = 0;
    for (const Column* c : {&r.gain, &r.loss, &r.gainAvg, &r.lossAvg, &r.rsi}) {
      again.push_back(c->data());
      EXPECT_EQ(*c, values[k++]);
    }
    EXPECT_EQ(ColumnPool::Spare(), 0u);
    std::sort(first.begin(), first.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(first, again);
  }
  EXPECT_EQ(ColumnPool::SpareBytes(), bytes);
  Column moved = ColumnPool::Take(5000);
  std::thread([c = std::move(moved)]() mutable { Column gone(std::move(c)); }).join();
  EXPECT_EQ(ColumnPool::Spare(), 4u);
  ColumnPool::Clear();
}

TEST(OscCommon, BarsReadShortColumnsAsMissing) {
  const std::vector<double> close = {10, 11, 12}, high = {12};
  Bars b{{}, {}, high, {}, close, {}};
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.High(0), 12.0);
  EXPECT_EQ(b.High(1), M);
  EXPECT_EQ(b.Low(0), M);
  EXPECT_EQ(b.Date(2), M);
}

TEST(OscCommon, AveragesStartAsTheirKernelsNeed) {
  // Seeded with the first input, then alpha 0.5.
  Ema e(Ema::AlphaOf(3));
  EXPECT_EQ(e.Value(), M);
  EXPECT_DOUBLE_EQ(e.Add(10), 10);
  EXPECT_DOUBLE_EQ(e.Add(20), 15);
  // Started at 0: the first input already moves it by alpha.
  Ema z(0.5, 0.0);
  EXPECT_DOUBLE_EQ(z.Add(10), 5);
  // Warm-up weights 2/(i+1) for two inputs, then 2/(4+1).
  WarmEma w(2, 4);
  EXPECT_DOUBLE_EQ(w.Add(9), 9);
  EXPECT_DOUBLE_EQ(w.Add(12), 9.0 / 3 + 12.0 * 2 / 3);
  EXPECT_DOUBLE_EQ(w.Add(1), 11 * 0.6 + 1 * 0.4);
  // Running mean for three inputs, then Wilder's 1/3.
  WilderMean m(3);
  EXPECT_DOUBLE_EQ(m.Add(3), 3);
  EXPECT_DOUBLE_EQ(m.Add(6), 4.5);
  EXPECT_DOUBLE_EQ(m.Add(9), 6);
  EXPECT_DOUBLE_EQ(m.Add(0), 4);
}

TEST(OscCommon, WindowSumCountsPresentValuesAndStaysExact) {
  WindowSum w(3);
  EXPECT_EQ(w.Mean(), M);
  w.Push(1);
  w.Push(M);  // takes a slot, adds nothing
  EXPECT_DOUBLE_EQ(w.Mean(), 1);
  w.Push(5);
  EXPECT_DOUBLE_EQ(w.Sum(), 6);
  w.Push(7);  // drops 1
  EXPECT_DOUBLE_EQ(w.Sum(), 12);
  EXPECT_EQ(w.Present(), 2u);
  EXPECT_EQ(w.Slots(), 3u);
  // Values whose running sum leaves a rounding residue still give an exact 0 once only zeros
  // remain, and the sum never drifts over a long run.
  WindowSum z(4);
  for (double v : {0.1, 0.2, 0.3, 0.7}) z.Push(v);
  for (int i = 0; i < 4; ++i) z.Push(0.0);
  EXPECT_EQ(z.Sum(), 0.0);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1000);
  WindowSum big(20);
  std::vector<double> last;
  for (int i = 0; i < 100000; ++i) {
    const double v = u(rng);
    big.Push(v);
    last.push_back(v);
  }
  double exact = 0;
  for (std::size_t i = last.size() - 20; i < last.size(); ++i) exact += last[i];
  EXPECT_NEAR(big.Sum(), exact, 1e-9);
}

TEST(OscCommon, WindowExtremeTakesTheOlderOfEqualValues) {
  WindowExtreme hi(WindowExtreme::kHighest, 3), lo(WindowExtreme::kLowest, 3);
  struct Row {
    double v, hi;
    long hiPlace;
    double lo;
    long loPlace;
  } rows[] = {
      {5, 5, 1, 5, 1},
      {5, 5, 1, 5, 1},  // equal: the older one
      {M, 5, 1, 5, 1},  // a missing value takes a slot
      {4, 5, 1, 4, 3},  // the first 5 has left; the second is now the oldest slot
      {M, 4, 2, 4, 2},
      {M, 4, 1, 4, 1},
      {M, M, 0, M, 0},
  };
  int i = 0;
  for (const Row& r : rows) {
    hi.Push(r.v);
    lo.Push(r.v);
    EXPECT_EQ(hi.Value(), r.hi) << "row " << i;
    EXPECT_EQ(hi.Place(), r.hiPlace) << "row " << i;
    EXPECT_EQ(lo.Value(), r.lo) << "row " << i;
    EXPECT_EQ(lo.Place(), r.loPlace) << "row " << i;
    ++i;
  }
}

// The block-wise extremes, over a whole sequence and as the slots arrive, agree with the queue
// of candidates slot for slot, place included, across block edges, ties (values rounded to few
// levels), missing runs and windows wider than the sequence.
TEST(OscCommon, SlidingExtremeAgreesWithTheQueue) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> level(0, 6);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (std::size_t cap : {1u, 2u, 3u, 7u, 16u, 200u}) {
    for (int round = 0; round < 20; ++round) {
      const std::size_t m = static_cast<std::size_t>(u(rng) * 120);
      std::vector<double> raw(m), his(m), los(m);
      for (std::size_t i = 0; i < m; ++i) {
        const bool missing = u(rng) < (round % 4 == 0 ? 0.6 : 0.1);
        raw[i] = missing ? M : level(rng) * 0.5;
        his[i] = missing ? -HUGE_VAL : raw[i];
        los[i] = missing ? HUGE_VAL : raw[i];
      }
      WindowExtreme qh(WindowExtreme::kHighest, static_cast<int>(cap)), ql(WindowExtreme::kLowest, static_cast<int>(cap));
      SlidingExtreme<false> sh(his.data(), m, cap);
      SlidingExtreme<true> sl(los.data(), m, cap);
      StreamRange sr(cap);
      for (std::size_t i = 0; i < m; ++i) {
        qh.Push(raw[i]);
        ql.Push(raw[i]);
        const SlotValue h = sh.Next(), l = sl.Next();
        const StreamRange::Extremes e = sr.Push(his[i], los[i]);
        EXPECT_EQ(e.high.value, h.value) << "as they arrive, cap " << cap << " slot " << i;
        EXPECT_EQ(e.high.at, h.at) << "as they arrive, cap " << cap << " slot " << i;
        EXPECT_EQ(e.low.value, l.value) << "as they arrive, cap " << cap << " slot " << i;
        EXPECT_EQ(e.low.at, l.at) << "as they arrive, cap " << cap << " slot " << i;
        const long first = static_cast<long>(i) + 1 - qh.Slots();  // slot of place 1
        const std::string where = "cap " + std::to_string(cap) + " slot " + std::to_string(i);
        if (qh.Value() == M) {
          EXPECT_EQ(h.value, -HUGE_VAL) << where;
          EXPECT_EQ(l.value, HUGE_VAL) << where;
          continue;
        }
        EXPECT_EQ(h.value, qh.Value()) << where;
        EXPECT_EQ(static_cast<long>(h.at) - first + 1, qh.Place()) << where;
        EXPECT_EQ(l.value, ql.Value()) << where;
        EXPECT_EQ(static_cast<long>(l.at) - first + 1, ql.Place()) << where;
      }
    }
  }
}

// The paired extremes of a unit whose every slot is present: StreamRange's values, slot for slot,
// across block edges and ties, taken in stretches of any length; and the checks of a whole
// column of closes that let a kernel take that path.
TEST(OscCommon, PairRangeAgreesWithTheStreamAndAllCountedTellsEveryPlace) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> level(0, 6), stretch(1, 40);
  for (std::size_t cap : {1u, 2u, 3u, 7u, 16u, 200u}) {
    const std::size_t m = 300;
    std::vector<double> his(m), los(m);
    for (std::size_t i = 0; i < m; ++i) {
      los[i] = level(rng) * 0.5 - 1.0;  // few levels: ties; below 0 too
      his[i] = los[i] + level(rng) * 0.25;
    }
    StreamRange sr(cap);
    PairRange pr(his.data(), los.data(), cap);
    std::vector<double> hi(m), lo(m);
    for (std::size_t i = 0; i < m;) {
      const std::size_t k = std::min<std::size_t>(m - i, stretch(rng));
      pr.Run(k, hi.data() + i, lo.data() + i);
      i += k;
    }
    for (std::size_t i = 0; i < m; ++i) {
      const StreamRange::Extremes e = sr.Push(his[i], los[i]);
      ASSERT_EQ(hi[i], e.high.value) << "cap " << cap << " slot " << i;
      ASSERT_EQ(lo[i], e.low.value) << "cap " << cap << " slot " << i;
    }
  }
  for (std::size_t n : {0u, 1u, 2u, 7u, 8u}) {
    std::vector<double> v(n, 3.5);
    EXPECT_TRUE(AllCounted(v.data(), n)) << n;
    for (std::size_t i = 0; i < n; ++i)
      for (double bad : {0.0, -0.0, -2.0, M, double(NAN), double(INFINITY)}) {
        v[i] = bad;
        EXPECT_FALSE(AllCounted(v.data(), n)) << n << " at " << i << " " << bad;
        v[i] = 3.5;
      }
  }
}

// PushFull keeps the window's state in registers over a run of inputs: it must give, value for
// value, what Push, Mean and PopulationVariance give one input at a time, across the rebuilds,
// through flat runs (exact zeros) and back, whatever the lengths of the runs it is handed.
TEST(OscCommon, WindowStatsPushFullGivesWhatPushGives) {
  std::mt19937 rng(5);
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> xs;
  double c = 140.0;
  for (int i = 0; i < 3000; ++i) {
    c = std::max(1.0, c + step(rng));
    // Stretches of equal inputs, some shorter and some longer than the windows.
    const int flat = (i / 97) % 3 == 0 ? 0 : (i % 97 < 40 ? i % 97 : 0);
    xs.push_back(flat > 0 ? std::round(c) : c);
  }
  for (int cap : {1, 3, 20, 70}) {
    WindowStats one(cap), runs(cap);
    std::size_t i = 0, chunk = 1;
    while (i < xs.size()) {
      if (!runs.Full()) {
        one.Push(xs[i]);
        runs.Push(xs[i]);
        ++i;
        continue;
      }
      const std::size_t m = std::min(chunk, xs.size() - i);
      std::vector<double> means(m), vars(m);
      runs.PushFull(xs.data() + i, m, means.data(), vars.data());
      for (std::size_t j = 0; j < m; ++j, ++i) {
        one.Push(xs[i]);
        ASSERT_EQ(means[j], one.Mean()) << "cap " << cap << " input " << i;
        ASSERT_EQ(vars[j], one.PopulationVariance()) << "cap " << cap << " input " << i;
      }
      chunk = chunk * 3 % 257 + 1;  // runs of many lengths, across the rebuilds
    }
    // Both windows go on alike afterwards.
    one.Push(77.5);
    runs.Push(77.5);
    EXPECT_EQ(one.Mean(), runs.Mean()) << cap;
    EXPECT_EQ(one.PopulationVariance(), runs.PopulationVariance()) << cap;
  }
}

TEST(OscCommon, WeightedMeanStatsAndRates) {
  WindowWma wma(3);
  EXPECT_DOUBLE_EQ(wma.Add(3), 3);
  EXPECT_DOUBLE_EQ(wma.Add(6), (3 + 12) / 3.0);
  EXPECT_DOUBLE_EQ(wma.Add(9), (3 + 12 + 27) / 6.0);
  EXPECT_DOUBLE_EQ(wma.Add(0), (6 + 18 + 0) / 6.0);

  WindowStats s(2);
  s.Push(10);
  EXPECT_EQ(s.PopulationVariance(), 0);
  s.Push(12);
  EXPECT_DOUBLE_EQ(s.PopulationVariance(), 1);
  s.Push(14);
  EXPECT_DOUBLE_EQ(s.Mean(), 13);
  EXPECT_DOUBLE_EQ(s.PopulationVariance(), 1);
  WindowStats flat(5);
  for (int i = 0; i < 50; ++i) flat.Push(100.1);
  EXPECT_EQ(flat.PopulationVariance(), 0);
  // A flat stretch after varied inputs: the running update alone leaves residue there.
  WindowStats three(3);
  for (double x : {139.37, 142.91, 140.03, 141.75, 141.75, 141.75}) three.Push(x);
  EXPECT_EQ(three.PopulationVariance(), 0);
  EXPECT_EQ(three.Mean(), 141.75);
  three.Push(143.1);
  const double m = (141.75 * 2 + 143.1) / 3;
  EXPECT_NEAR(three.PopulationVariance(),
              (2 * (141.75 - m) * (141.75 - m) + (143.1 - m) * (143.1 - m)) / 3, 1e-12);
  WindowStats one(1);
  for (double x : {10.1, 12.7, 9.3}) {
    one.Push(x);
    EXPECT_EQ(one.PopulationVariance(), 0);
  }

  RateOfChange r(2);  // against the close two inputs back
  EXPECT_DOUBLE_EQ(r.Add(10), 0);
  EXPECT_DOUBLE_EQ(r.Add(15), 50);
  EXPECT_DOUBLE_EQ(r.Add(20), 100);
  EXPECT_DOUBLE_EQ(r.Add(7.5), -50);
}

}  // namespace
}  // namespace osc
