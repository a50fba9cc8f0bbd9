// The harmonic-pattern series on a bare form: the worked Gartley and what breaks it, the zigzag,
// the kinds each direction tries, the fitted tools and their container, a plain detector written
// apart that must agree with the series on random walks, and the script verbs with their traces.
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "charts/series/patterns/harmonickernel.h"
#include "platform/canvas.h"
#include "charts/series/patterns/tests/harmonics_fixture.h"

using namespace harmonicstest;

namespace {

// --- a plain detector, bar by bar -------------------------------------------------------------

struct RefPattern {
  bool bullish;
  // 1 to 8 for the bullish kinds, 11 to 18 for the bearish ones.
  int kind;
  // Bar indexes of X, A, B, C and D, in the same order as the prices.
  std::size_t idx[5];
  double price[5];
};

// zig has one value per bar, -DBL_MAX where there is no pivot. The patterns come in ascending
// order of X, with at most one per X, which lets a test walk them in step with the bars.
struct RefResult {
  std::vector<double> zig;
  std::vector<RefPattern> patterns;
};

// Fits one kind bar by bar from `start`; fills p when it completes.
template <typename Algo>
bool RefFit(const std::vector<HL>& b, const std::vector<double>& dates, bool bull, int kind, double tol, std::size_t x,
            std::size_t a, std::size_t start, RefPattern& p) {
  // The tool computes the windows that each point must fall into. Placing a point can shift the
  // later windows, so they are read from f on each bar and not kept in locals.
  Algo f(static_cast<HToolItem_e>(kind), tol);
  if (bull) {
    f.SetPointX(dates[x], b[x].low);
    f.SetPointA(dates[a], b[a].high);
  } else {
    f.SetPointX(dates[x], b[x].high);
    f.SetPointA(dates[a], b[a].low);
  }
  // X and A are given; the zeros are filled in as B, C and D are placed.
  std::size_t at[5] = {x, a, 0, 0, 0};
  // Counts the points placed after A: 0 waits for B, 1 for C, 2 for D, and 3 for the move out of
  // D's window that completes the pattern. Until the next point is placed, the last one follows
  // each new extreme.
  int state = 0;
  for (std::size_t i = start; i < b.size(); i++) {
    double hi = b[i].high;
    double lo = b[i].low;
    double d = dates[i];
    bool fail = false, done = false;
    if (bull && state == 0) {
      // B needs a low more than 2.5 % under A: with A at 200 the low must be below 195 as well as
      // inside the window. The failure test comes after the placement, so a bar that falls right
      // through the window ends the fit at once.
      if (lo < f.Aprice * 0.975 && lo <= f.Bupper) {
        f.SetPointB(d, lo);
        at[2] = i;
        state = 1;
      }
      fail = lo < f.Blower || hi >= f.Aprice;
    } else if (bull && state == 1) {
      // A bar that lowers B cannot also place C, even if its high would qualify: the order of low
      // and high within a bar is unknown, so the new extreme takes precedence.
      if (lo < f.Bprice) {
        f.SetPointB(d, lo);
        at[2] = i;
      } else if (hi > f.Bupper && hi > f.Clower) {
        f.SetPointC(d, hi);
        at[3] = i;
        state = 2;
      }
      fail = lo < f.Blower;
    } else if (bull && state == 2) {
      if (hi > f.Cprice) {
        f.SetPointC(d, hi);
        // Only the branch that was not taken places D, so D always lies on a later bar than C.
        at[3] = i;
      } else if (lo < f.Dupper && lo < f.Clower) {
        f.SetPointD(d, lo);
        at[4] = i;
        state = 3;
      }
      fail = hi > f.Cupper;
    } else if (bull && state == 3) {
      // D's first bar cannot complete the pattern, since completion is tested only from the next
      // bar on. In the worked Gartley the bar 170/130 places D at 130, and its high of 170 is not
      // looked at; the next bar's high of 142 completes the fit. A later bar that lowers D may
      // complete it by its own high.
      if (lo < f.Dprice) {
        f.SetPointD(d, lo);
        at[4] = i;
      }
      fail = lo < f.Dlower;
      done = !fail && hi > f.Dupper;
    } else if (!bull && state == 0) {
      // The bearish side is no exact mirror of the bullish one. B needs no distance of its own
      // from A; instead A may be undercut by less than 2.5 %: with A at 100 a low of 98 is
      // tolerated and one of 97 ends the fit. Some comparisons also differ in whether equality
      // counts, so the two sides cannot be folded into one by swapping signs.
      if (hi >= f.Blower) {
        f.SetPointB(d, hi);
        at[2] = i;
        state = 1;
      }
      fail = hi > f.Bupper || lo <= f.Aprice * 0.975;
    } else if (!bull && state == 1) {
      if (hi > f.Bprice) {
        f.SetPointB(d, hi);
        at[2] = i;
      } else if (lo < f.Blower && lo < f.Cupper) {
        f.SetPointC(d, lo);
        at[3] = i;
        state = 2;
      }
      fail = hi > f.Bupper;
    } else if (!bull && state == 2) {
      if (lo < f.Cprice) {
        f.SetPointC(d, lo);
        at[3] = i;
      } else if (hi >= f.Dlower && hi > f.Cupper) {
        f.SetPointD(d, hi);
        at[4] = i;
        state = 3;
      }
      fail = lo < f.Clower;
    } else {
      if (hi > f.Dprice) {
        f.SetPointD(d, hi);
        at[4] = i;
      }
      fail = hi > f.Dupper;
      done = !fail && lo < f.Dlower;
    }
    // A failed fit returns with p untouched, and failure wins over completion on the same bar.
    if (fail) return false;
    if (done) {
      p.bullish = bull;
      p.kind = kind;
      for (int k = 0; k < 5; k++) p.idx[k] = at[k];
      double pr[5] = {f.Xprice, f.Aprice, f.Bprice, f.Cprice, f.Dprice};
      for (int k = 0; k < 5; k++) p.price[k] = pr[k];
      return true;
    }
  }
  // The bars ran out while the fit was still waiting, which counts as no pattern.
  return false;
}

// A second zigzag and search, written straight from the rules, against which the series is
// compared. Each confirmed swing is offered to the kinds with its start as X and its end as A, and
// the fit may then read on to the last bar.
RefResult RefDetect(const std::vector<HL>& b, const std::vector<double>& dates, double triggerPc, double bullTol,
                    double bearTol, std::uint32_t bullMask, std::uint32_t bearMask) {
  RefResult r;
  r.zig.assign(b.size(), -DBL_MAX);
  if (b.empty()) return r;
  // The trigger is given in percent; t is the fraction.
  double t = triggerPc / 100;
  // p is the last confirmed pivot and q the candidate for the next one; -1 means that no move has
  // yet been large enough to give a candidate.
  long p = 0, q = -1;
  // The first bar counts as a pivot but has no known side, so it takes its close, as in 100.5 for
  // a bar 101/100.
  r.zig[0] = b[0].close;
  // Bit 0 must be set for the direction to be tried at all. The kinds then go from 1 to 8 and the
  // first to complete ends the search, so a swing yields one pattern at most. Bits 9 and 10 are
  // not looked at.
  auto tryKinds = [&](bool bull, long x, long a) {
    std::uint32_t mask = bull ? bullMask : bearMask;
    if ((mask & 1) == 0) return;
    for (int k = 1; k <= 8; k++) {
      if ((mask & (1u << k)) == 0) continue;
      RefPattern pat{};
      bool ok = bull ? RefFit<HToolBullishAlgo>(b, dates, true, k, bullTol, x, a, a + 1, pat)
                     : RefFit<HToolBearishAlgo>(b, dates, false, k + 10, bearTol, x, a, a + 1, pat);
      if (ok) {
        r.patterns.push_back(pat);
        return;
      }
    }
  };
  for (long i = 1; i < static_cast<long>(b.size()); i++) {
    if (q < 0) {
      // The move is measured from the far side of bar 0, which stays the reference until one is
      // found. At 7.5 % a first bar of 101/100 needs a high of 107.5 or a low of 93.425; a bar
      // that does both counts as a rise.
      if (b[i].high - b[p].low >= b[p].low * t)
        q = i;
      else if (b[p].high - b[i].low >= b[p].high * t)
        q = i;
      continue;
    }
    // The side is not stored but follows from the highs: a candidate whose high is above the last
    // pivot's is a high, any other a low.
    bool highCandidate = b[q].high > b[p].high;
    if (highCandidate) {
      // Only a strictly higher high moves the candidate, so of equal highs the earliest stays the
      // pivot. A bar that extends the swing is not tested for reversing it.
      if (b[i].high > b[q].high) {
        q = i;
      } else if (b[q].low - b[i].low >= b[q].high * t) {
        // The fall was measured from the candidate's low but scaled by its high: a bar 110/100 at
        // 7.5 % needs a low of 91.75 or less. The kinds must be tried before p and q move on,
        // since these are the swing's X and A.
        tryKinds(true, p, q);
        r.zig[q] = b[q].high;
        p = q;
        q = i;
      }
    } else {
      if (b[i].low < b[q].low) {
        q = i;
      } else if (b[i].high - b[q].high >= b[q].low * t) {
        // The mirrored case: the rise runs from the candidate's high and is scaled by its low, and
        // the swing from a high down to a low is offered to the bearish kinds.
        tryKinds(false, p, q);
        r.zig[q] = b[q].low;
        p = q;
        q = i;
      }
    }
  }
  // The last candidate was never confirmed, so it gets its close and not its extreme. If no move
  // reached the trigger, only bar 0 has a value.
  if (q >= 0) r.zig[q] = b[q].close;
  return r;
}

// Each bar opens at the previous close and moves by a factor exp(step), so prices stay positive.
// The wicks reach up to 1 % beyond open and close, which keeps low <= close <= high.
std::vector<HL> Walk(std::mt19937& rng, std::size_t n, double drift = 0.0, double vol = 0.02) {
  std::normal_distribution<double> step(drift, vol);
  std::uniform_real_distribution<double> wick(0.0, 0.01);
  std::vector<HL> out;
  double c = 100;
  for (std::size_t i = 0; i < n; ++i) {
    const double o = c;
    c = o * std::exp(step(rng));
    // A braced list is evaluated from left to right, so the high draws its wick before the low. As
    // arguments of an ordinary call the order would be open, and the same seed could give
    // different bars.
    out.push_back({std::max(o, c) * (1 + wick(rng)), std::min(o, c) * (1 - wick(rng)), c});
  }
  return out;
}

}  // namespace

// The extra bar goes in at index 7, while the fit waits with D at 130. A low of 105 or 109.4 moves
// D and at once breaks the window, 109.6 moves D and leaves the fit alive, and 131 is not a new
// low and changes nothing. So the window's lower edge lies between 109.4 and 109.6.
TEST(HarmonicsSeries, WorkedGartleyCompletesOnTheHighOf142AndIsUndoneByALowBelowTheWindow) {
  // Bars inserted before the completing one: the low (its high stays under the D window).
  struct Case {
    double insertedLow;  // 0: nothing inserted
    bool completes;
    // The expected price of D; 0 where no pattern completes.
    double d;
  } cases[] = {{0, true, 130}, {105, false, 0}, {109.4, false, 0}, {109.6, true, 109.6}, {131, true, 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.insertedLow);
    Rig r;
    std::vector<HL> bars = Gartley();
    // Inserted ahead of the last bar, so the one with the high of 142 still comes last and
    // completes the fit.
    if (c.insertedLow > 0) bars.insert(bars.end() - 1, HL{135, c.insertedLow});
    r.Add(bars);
    r.Recalc();  // the first pass makes the label
    // Only bullish patterns should be counted, and the label that holds the mask does not exist
    // before the first pass; hence two passes.
    r.Label()->SetBearMask(0);
    r.Recalc();
    const auto found = r.Patterns();
    if (!c.completes) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(1u, found.size());
    ASSERT_EQ(0u, found[0].first);
    GraphsvrDSeriesobHarmonic* ob = found[0].second;
    EXPECT_EQ(HToolBullGartley, ob->kind);
    EXPECT_EQ(L"Gartley", ob->name);
    EXPECT_EQ(1, ob->bullish);
    // With 109.6 the inserted bar itself becomes D, at index 7; otherwise D stays on the bar with
    // the low of 130, at index 6.
    const std::size_t d = c.insertedLow == 109.6 ? 7 : 6;
    const std::size_t want[5] = {0, 2, 4, 5, d};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(want[k], r.IndexOf(ob->items[static_cast<std::size_t>(k)])) << k;
    // The fitted tool holds the fit's points as placed.
    auto* tool = dynamic_cast<GraphHToolBullish*>(ob->Tool());
    ASSERT_NE(nullptr, tool);
    const _Bullxabcd p = tool->Points();
    EXPECT_EQ(100, p.Xprice);
    EXPECT_EQ(200, p.Aprice);
    EXPECT_EQ(140, p.Bprice);
    EXPECT_EQ(180, p.Cprice);
    EXPECT_EQ(c.d, p.Dprice);
    // The bars are one calendar day apart from kDay, so a bar's index is also its distance in
    // days.
    EXPECT_EQ(kDay + static_cast<double>(d), p.Ddate);
    EXPECT_EQ(1, tool->GetDrawStyle());
    EXPECT_EQ(1u << 5, tool->Mask());  // the daily unit alone
    EXPECT_EQ(L"Harmonics-A", tool->GetDSeriesTag());
    EXPECT_FALSE(tool->IsFocusEoD());
    EXPECT_FALSE(tool->IsEditEoD());
    // The form finds the container under the tag without its suffix.
    EXPECT_EQ(r.s->HTools(), r.form->SelectHTools(L"Harmonics"));
    EXPECT_EQ(1, r.s->HTools()->GetCount());
    // The tool can be picked on the pane: an escaped edit goes back to the fit.
    tool->DoItemEdit(1);
    tool->DoItemEscape();
    const _Bullxabcd q = tool->Points();
    EXPECT_EQ(100, q.Xprice);
    EXPECT_EQ(c.d, q.Dprice);
    EXPECT_EQ(kDay + static_cast<double>(d), q.Ddate);
  }
}

TEST(HarmonicsSeries, ZigzagMeasuresFromTheFarSideAndClosesTheLastCandidateWithItsClose) {
  // The "down then up" case at 7.5 %: the low of 93 is 8 under the first high of 101, enough for
  // 7.575, and starts the search; the low of 90 moves the candidate. The high of 102 is 7 above
  // that bar's high of 95, enough for 6.75, so 90 becomes a pivot. The bar 102/96 is the last
  // candidate and gets its close, 99.
  struct Case {
    const char* what;
    std::vector<HL> bars;
    std::vector<double> zig;  // -1: no pivot
  } cases[] = {
      // A wide high bar (110/100): a low of 95 is 15 below its high but only 5 below its low.
      {"far side", {{101, 100}, {110, 100}, {101, 95}, {99, 96}}, {100.5, 105, -1, -1}},
      {"far side cleared", {{101, 100}, {110, 100}, {101, 91}, {99, 96}}, {100.5, 110, 96, -1}},
      // The first bar that moves by the trigger from the first bar's far side starts the search.
      {"down first", {{101, 100}, {100, 93}, {95, 90}, {99, 96}}, {100.5, -1, 92.5, -1}},
      {"up from the low's high only", {{101, 100}, {100, 93}, {95, 90}, {100, 96}, {98, 97}}, {100.5, -1, 92.5, -1, -1}},
      {"down then up", {{101, 100}, {100, 93}, {95, 90}, {102, 96}, {98, 97}}, {100.5, -1, 90, 99, -1}},
      {"quiet", {{101, 100}, {102, 99}, {101, 100}}, {100.5, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<harmonic::Bar> bars;
    for (std::size_t i = 0; i < c.bars.size(); ++i) {
      const HL& b = c.bars[i];
      // A missing close becomes the middle of the bar, as in Rig::Add, so the same tables mean the
      // same thing on both paths.
      bars.push_back({kDay + static_cast<double>(i), b.high, b.low, b.close >= 0 ? b.close : (b.high + b.low) / 2});
    }
    harmonic::Settings s;
    std::vector<double> zig;
    harmonic::Detect(bars, s, zig, [](const harmonic::Found&) {});
    ASSERT_EQ(c.zig.size(), zig.size());
    // The tables write "no pivot" as -1, which no price here can be; the kernel marks it with
    // -DBL_MAX.
    for (std::size_t i = 0; i < zig.size(); ++i) EXPECT_EQ(c.zig[i] < 0 ? -DBL_MAX : c.zig[i], zig[i]) << i;
  }

  // On the series: bars of other units and bars without a high or low leave the daily walk as it
  // is, and keep no zigzag value.
  Rig plain, mixed;
  plain.Add(Gartley());
  plain.Recalc();
  std::vector<HL> bars = Gartley();
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // Added one at a time with its own day offset, so the foreign bars can go in between.
    mixed.Add({bars[i]}, static_cast<double>(i));
    // A weekly bar with a high of 500 and a low of 1: had it any part in the daily walk, it would
    // overturn every pivot.
    mixed.s->AppendOHLCv(kDay + static_cast<double>(i), L'W', 1, 500, 1, 250, 1);
    if (i == 3) mixed.s->AppendOHLCv(kDay + 3.5, L'D', 150, GDSET_MISSING, 1, 150, 1);
  }
  mixed.Recalc();
  std::vector<double> a, b;
  for (std::size_t i = 0; i < plain.Count(); ++i) a.push_back(plain.Item(i)->zigzag);
  for (std::size_t i = 0; i < mixed.Count(); ++i) {
    // Only daily bars with both prices are collected, so the two lists line up by position
    // although the series hold different numbers of bars.
    if (mixed.Item(i)->nPUnits != PU_DAILY) continue;
    if (mixed.Item(i)->high == GDSET_MISSING)
      EXPECT_EQ(GDSET_MISSING, mixed.Item(i)->zigzag) << i;
    else
      b.push_back(mixed.Item(i)->zigzag);
  }
  // Besides the values asserted below, the walk confirms bar 4 at 140 and bar 5 at 180. Bar 6 is a
  // low candidate that the final high of 142 does not confirm, since that is under its own high of
  // 170.
  EXPECT_EQ(a, b);
  EXPECT_EQ(100.5, a[0]);
  EXPECT_EQ(200, a[2]);
  EXPECT_EQ(150, a[6]);  // the last candidate: its close
  EXPECT_EQ(plain.Patterns().size(), mixed.Patterns().size());
}

// In the masks bit 0 is the direction and bit k the kind k: 0x5 is Butterfly alone, 0x201 the
// direction with only bit 9, and 0x7FE every kind with the direction off.
TEST(HarmonicsSeries, KindsAreTriedInOrderOnlyWhenTheirDirectionIsEnabled) {
  struct Case {
    const char* what;
    std::uint32_t bull;
    int kind;  // 0: none
  } cases[] = {
      {"all", 0x7FF, 1},
      {"Gartley and Butterfly: only the lower", 0x7, 1},
      {"direction off", 0x7FE, 0},
      {"HaS alone", 0x201, 0},
      {"Butterfly alone", 0x5, 0},
      {"Gartley alone", 0x3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.Add(Gartley());
    r.Recalc();
    r.Label()->SetBullMask(c.bull);
    r.Label()->SetBearMask(0);
    r.Recalc();
    const auto found = r.Patterns();
    if (!c.kind) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(c.kind, found[0].second->kind);
  }
  // Two kinds that both complete on one swing: only the lower is made. Random walks have such
  // swings; the kernel finds them, the series is checked on them.
  int seen = 0;
  // Stops once three such swings have been checked; the bound on the seeds keeps the loop finite
  // if they become rare.
  for (unsigned seed = 1; seed < 4000 && seen < 3; ++seed) {
    std::mt19937 rng(seed);
    const std::vector<HL> w = Walk(rng, 60);
    std::vector<harmonic::Bar> bars;
    for (std::size_t i = 0; i < w.size(); ++i) bars.push_back({kDay + static_cast<double>(i), w[i].high, w[i].low, w[i].close});
    std::map<std::size_t, std::vector<int>> alone;  // X -> the kinds that complete alone
    // One search per kind, with that kind alone in the mask. In a joint search the first kind to
    // complete would hide the others, and the overlap could not be seen.
    for (int k = 1; k <= 8; ++k) {
      harmonic::Settings st;
      st.triggerPc = 3;
      st.bearMask = 0;
      st.bullMask = 1u | (1u << k);
      std::vector<double> zig;
      // points[0] is the bar of X. The kinds are run in ascending order, so each list is sorted
      // and its front is the kind that the series must choose.
      harmonic::Detect(bars, st, zig, [&](const harmonic::Found& f) { alone[f.points[0]].push_back(k); });
    }
    for (const auto& [x, kinds] : alone) {
      if (kinds.size() < 2) continue;
      Rig r;
      r.Add(w);
      r.Recalc();
      // The trigger must equal the kernel's above, or the swings would differ. The tolerances are
      // left at their defaults on both sides.
      r.Label()->SetTriggerPc(3);
      r.Label()->SetBearMask(0);
      r.Recalc();
      ASSERT_NE(nullptr, r.Item(x)->pattern) << seed;
      EXPECT_EQ(kinds.front(), r.Item(x)->pattern->kind) << seed;
      ++seen;
    }
  }
  // Without this the loop could end having compared nothing.
  EXPECT_GE(seen, 3);
}

TEST(HarmonicsSeries, NewBarsRebuildOnceAndTheFittedToolsLeaveTheStoredTree) {
  // A tool an older file stored with the series is dropped when the series declares its node.
  Rig r;
  // The node that the rig's series declared in the chart's tree; a second series with the same tag
  // meets it again.
  QevmsgField own = r.chart.SelectItem(L"Harmonics").SelectItem(L"Harmonics-A");
  ASSERT_TRUE(own.IsField());
  own.DeclareItem(L"HTools[Harmonics]", QevmsgData(L"Harmonics")).DeclareItem(L"Fitted[0000]");
  {
    // A second series on the same tag stands for loading the file again; declaring its node must
    // remove the stored tools.
    GraphDSeriesHarmonics* again = new GraphDSeriesHarmonics(L"Harmonics-A", 8);
    again->CreateGridProps(r.form, r.chart);
    EXPECT_FALSE(own.Exists(L"HTools[Harmonics]"));
    again->Release();
  }
  r.Add(Gartley());
  r.Recalc();
  GraphsvrDSeriesobHarmonic* first = r.Item(0)->pattern;
  ASSERT_NE(nullptr, first);
  // Held so that the object can still be looked at after the rebuild has dropped it, and so that
  // its address cannot be given to the new pattern.
  first->AddRef();
  // Without new bars or a label change the patterns stay.
  r.s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  // The recalculation was asked for, but the negate bit that the finished pass left set holds it
  // back.
  r.s->RecalcDSet();
  EXPECT_EQ(first, r.Item(0)->pattern);
  // New bars: one rebuild, which leaves the old object without its bars and tool container.
  r.Add({{140, 135}}, 8);
  // Appending a bar clears the negate mask, so the next request is let through without help from
  // Rig::Recalc.
  EXPECT_EQ(0u, r.s->GetNegateMask());
  r.s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  r.s->RecalcDSet();
  ASSERT_NE(nullptr, r.Item(0)->pattern);
  EXPECT_NE(first, r.Item(0)->pattern);
  // The old object lives on only through the test's reference. Its bars must be cleared, as a
  // script may hold such an object too; its text then has an empty date.
  EXPECT_EQ(nullptr, first->items[0]);
  EXPECT_EQ(L"[Bull][Gartley][]", first->PythonSerialise());
  first->Release();
  // The old tool was replaced: had the rebuild only added one, the count would be 2.
  EXPECT_EQ(1, r.s->HTools()->GetCount());
  // The pass has marked itself done, so a further request without new bars would be held back
  // again.
  EXPECT_NE(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);

  // Switched off: objects and tools go.
  r.s->ObjectEoD(0);
  EXPECT_EQ(nullptr, r.Item(0)->pattern);
  EXPECT_EQ(0, r.s->HTools()->GetCount());
}

// The first pass runs at the default trigger and leaves tools of its own; the second, at 2 %, must
// replace them all. Leftovers would show in the counts, and a repeated tag would make the set
// smaller than the list of patterns.
TEST(HarmonicsSeries, TenThousandBarsAtTwoPercentGiveUniqueTagsAndStoreNothing) {
  Rig r;
  std::mt19937 rng(7);
  const std::vector<HL> bars = Walk(rng, 10000);
  r.Add(bars);
  r.Recalc();
  r.Label()->SetTriggerPc(2);
  r.Recalc();
  const auto found = r.Patterns();
  ASSERT_GT(found.size(), 100u);
  std::set<std::wstring> tags;
  for (auto pos = r.s->HTools()->EnumItems(); pos;) {
    GraphPaneItem* it = r.s->HTools()->GetNextItem(pos);
    EXPECT_FALSE(it->GetTag().empty());
    tags.insert(it->GetTag());
  }
  EXPECT_EQ(found.size(), tags.size());
  EXPECT_EQ(static_cast<int>(found.size()), r.s->HTools()->GetCount());
  for (const auto& [i, ob] : found) EXPECT_TRUE(tags.count(static_cast<GraphHTool*>(ob->Tool())->GetTag()));
  // The container's own node holds the items of this pass's tools alone, in their order (those of
  // the pass at the default trigger went with their tools).
  QevmsgDesc& items = r.s->HTools()->r_Props().r_Desc();
  ASSERT_EQ(found.size(), items.GetCount());
  // k counts along with the list position, so the stored items are compared with the tools in
  // order and not just as a set.
  std::uint32_t k = 0;
  for (auto pos = r.s->HTools()->EnumItems(); pos; ++k)
    EXPECT_TRUE(items.GetAt(k).IsSame(r.s->HTools()->GetNextItem(pos)->r_Props()));
  // Nothing of the tools in the chart's tree (the workspace file).
  std::function<int(const QevmsgField&)> fitted = [&](const QevmsgField& f) {
    // Counts matching nodes through the whole tree, at any depth.
    int n = 0;
    QevmsgField node(f);
    for (std::uint32_t k = 0; k < node.r_Desc().GetCount(); ++k) {
      QevmsgField child(node.r_Desc().GetAt(k));
      const std::wstring name = child.c_name() ? child.c_name() : L"";
      // "HTool" must match in full: as a prefix it would also count the label's own keys
      // HToolBullish and HToolBearish, which belong in the file.
      n += name.starts_with(L"Fitted") || name.starts_with(L"HTools[") || name == L"HTool";
      n += fitted(child);
    }
    return n;
  };
  EXPECT_EQ(0, fitted(r.chart));
}

// Three units share one series but are searched apart, so each is compared with its own run of the
// plain detector. Values are compared exactly, without a tolerance: both sides should do the same
// arithmetic on the same prices and dates.
TEST(HarmonicsSeries, AgreesWithAPlainDetectorOnRandomWalksInEveryUnit) {
  int patterns = 0, pivots = 0;
  for (unsigned seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Rig r;
    // Daily, weekly and monthly walks, interleaved.
    const wchar_t units[3] = {L'D', L'W', L'M'};
    std::vector<std::vector<HL>> walks;
    // 120 daily, 160 weekly and 200 monthly bars, with volatility rising from 0.015 to 0.035.
    for (int u = 0; u < 3; ++u) walks.push_back(Walk(rng, 120 + 40 * static_cast<std::size_t>(u), 0, 0.015 + 0.01 * u));
    // 200 is the length of the longest walk; the shorter ones simply stop taking part. All units
    // use the same day offsets, so only the unit tells their bars apart.
    for (std::size_t i = 0; i < 200; ++i)
      for (int u = 0; u < 3; ++u)
        if (i < walks[static_cast<std::size_t>(u)].size())
          r.Add({walks[static_cast<std::size_t>(u)][i]}, static_cast<double>(i), units[u]);
    r.Recalc();
    GraphLabelHarmonics* l = r.Label();
    // The trigger cycles through 2, 3.5, 5 and 6.5 %. The other settings change with the seed
    // modulo 3, 5, 7 and 11, which have no common factor, so many combinations come up.
    const double trigger = 2.0 + static_cast<double>(seed % 4) * 1.5;
    l->SetTriggerPc(trigger);
    l->SetBullTolPc(seed % 3 ? 5.0 : 9.0);
    l->SetBearTolPc(seed % 5 ? 5.0 : 2.0);
    // 0x1A5 leaves the direction with kinds 2, 5, 7 and 8; 0x0F3 below leaves it with kinds 1, 4,
    // 5, 6 and 7.
    l->SetBullMask(seed % 7 ? 0x7FF : 0x1A5);
    l->SetBearMask(seed % 11 ? 0x7FF : 0x0F3);
    r.Recalc();
    for (int u = 0; u < 3; ++u) {
      const int unit = PUnitsFromLetter(units[u]);
      std::vector<HarmonicsItem*> items = r.s->UnitItems(unit);
      const std::vector<HL>& w = walks[static_cast<std::size_t>(u)];
      ASSERT_EQ(w.size(), items.size());
      std::vector<double> dates;
      // The dates come from the bars themselves, so both sides fit with identical ones.
      for (HarmonicsItem* it : items) dates.push_back(it->date);
      const RefResult ref = RefDetect(w, dates, trigger, l->BullTolPc(), l->BearTolPc(), l->BullMask(), l->BearMask());
      for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(ref.zig[i], items[i]->zigzag) << unit << " bar " << i;
        pivots += ref.zig[i] != -DBL_MAX;
      }
      // k moves on only at a bar that holds a pattern. This works because the plain detector lists
      // its patterns by ascending X.
      std::size_t k = 0;
      for (std::size_t i = 0; i < items.size(); ++i) {
        GraphsvrDSeriesobHarmonic* ob = items[i]->pattern;
        if (!ob) continue;
        // Guards the access below: an extra pattern in the series would otherwise read past the
        // end.
        ASSERT_LT(k, ref.patterns.size());
        const RefPattern& p = ref.patterns[k++];
        EXPECT_EQ(p.idx[0], i);
        EXPECT_EQ(p.kind, ob->kind);
        EXPECT_EQ(p.bullish, ob->bullish == 1);
        const _Bullxabcd pts = static_cast<GraphHTool*>(ob->Tool())->Points();
        const double prices[5] = {pts.Xprice, pts.Aprice, pts.Bprice, pts.Cprice, pts.Dprice};
        for (std::size_t j = 0; j < 5; ++j) {
          // Compared by address: the object must refer to this unit's own bars, not to bars of
          // another unit on the same date.
          EXPECT_EQ(items[p.idx[j]], ob->items[j]) << j;
          EXPECT_EQ(p.price[j], prices[j]) << j;
        }
      }
      // Catches patterns that only the plain detector found, which the loop over the bars cannot
      // notice.
      EXPECT_EQ(ref.patterns.size(), k) << unit;
      patterns += static_cast<int>(k);
    }
  }
  // The comparison means something only with many of both.
  EXPECT_GT(patterns, 300);
  EXPECT_GT(pivots, 5000);
}

// --- scripts ---------------------------------------------------------------------------------

namespace {

// A daily walk with several patterns, found once.
std::vector<HL> ManyPatterns(std::size_t& count) {
  // Tries seeds until a walk has at least three patterns, so that there is a first, a next and a
  // last one. There is no upper bound; a search that finds nothing would never return.
  for (unsigned seed = 1;; ++seed) {
    std::mt19937 rng(seed);
    std::vector<HL> w = Walk(rng, 80);
    Rig r;
    r.Add(w);
    r.Recalc();
    r.Label()->SetTriggerPc(2);
    r.Recalc();
    // The comma operator stores the count and then returns the walk. The count holds only for a
    // trigger of 2 and the label's other defaults, which a caller must set up likewise.
    if (r.Patterns().size() >= 3) return count = r.Patterns().size(), w;
  }
}

}  // namespace

TEST(HarmonicsSeries, ParameterVerbsTraceAndWaitForTheNextPass) {
  Rig none;
  EXPECT_EQ(0, none.s->GetParam_d(L"ZigZagXApc"));  // no label yet
  EXPECT_EQ(0, none.s->SetParam_i(L"HPTypesMask", 3));
  EXPECT_EQ(0, none.s->GetValue_i(L"High", 5, 0));

  Rig r;
  r.Add(Gartley());
  r.Recalc();
  // The rows run in order on one label: the 4.25 and the 0x13 that are read back were set by the
  // row before.
  struct Case {
    std::function<void()> call;
    const char* trace;
  } cases[] = {
      {[&] { EXPECT_DOUBLE_EQ(7.5, r.s->GetParam_d(L"ZigZagXApc")); }, "DSeriesHarmonics.GetParam_d('ZigZagXApc')=7.50\n\r"},
      {[&] { EXPECT_DOUBLE_EQ(5, r.s->GetParam_d(L"bullishOSpc")); }, "DSeriesHarmonics.GetParam_d('bullishOSpc')=5.00\n\r"},
      {[&] { EXPECT_DOUBLE_EQ(4.25, r.s->SetParam_d(L"BearishOSpc", 4.25)); },
       "DSeriesHarmonics.SetParam_d('BearishOSpc',4.25)\n\r"},
      {[&] { EXPECT_DOUBLE_EQ(4.25, r.s->GetParam_d(L"BearishOSpc")); }, "DSeriesHarmonics.GetParam_d('BearishOSpc')=4.25\n\r"},
      {[&] { EXPECT_EQ(15, r.s->GetParam_i(L"HPTypesMask")); }, "DSeriesHarmonics.GetParam_i('HPTypesMask')=15\n\r"},
      {[&] { EXPECT_EQ(0x13, r.s->SetParam_i(L"HPTypesMask", 0x13)); }, "DSeriesHarmonics.SetParam_i('HPTypesMask',0x0013)\n\r"},
      {[&] { EXPECT_EQ(0x13, r.s->GetParam_i(L"HPTypesMask")); }, "DSeriesHarmonics.GetParam_i('HPTypesMask')=19\n\r"},
  };
  // Names match whatever their case and are printed as they were given. A mask is printed in hex
  // when set but in decimal when read, so 0x13 comes back as 19.
  for (const Case& c : cases) EXPECT_EQ(c.trace, Trace(*r.s, c.call));
  // Despite its name, HPTypesMask reaches the options and not the masks of the kinds.
  EXPECT_EQ(0x13u, r.Label()->Options());
  // A new trigger waits for the next pass: the done pass keeps its patterns.
  GraphsvrDSeriesobHarmonic* before = r.Item(0)->pattern;
  // Unlike a menu command, the verb leaves the negate bit set, so the request that follows is held
  // back.
  r.s->SetParam_d(L"ZigZagXApc", 50);
  r.s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  r.s->RecalcDSet();
  EXPECT_EQ(before, r.Item(0)->pattern);
  r.Recalc();
  // At 50 % the high of 200 would need a later low of 90 to be confirmed. The lowest is 130, so no
  // swing is ever offered to the kinds.
  EXPECT_TRUE(r.Patterns().empty());
  // Values of bars: the base verbs when the cursor's bar exists, the no-value when it does not.
  r.Cursor(7);
  EXPECT_EQ(GDSET_NOINT, r.s->GetValue_i(L"High", 5, 20));
}

TEST(HarmonicsSeries, GetObjectWalksFirstLastPrevAndNext) {
  std::size_t n = 0;
  const std::vector<HL> w = ManyPatterns(n);
  Rig r;
  r.Add(w);
  r.Recalc();
  // The same trigger as in ManyPatterns, or the count would not match.
  r.Label()->SetTriggerPc(2);
  r.Recalc();
  const auto found = r.Patterns();
  ASSERT_EQ(n, found.size());
  GraphsvrDSeriesobHarmonic* first = found.front().second;
  GraphsvrDSeriesobHarmonic* second = found[1].second;
  GraphsvrDSeriesobHarmonic* last = found.back().second;
  const int x0 = static_cast<int>(found.front().first), x1 = static_cast<int>(found[1].first);
  // With a handle of 0 the walk starts at the cursor's bar, or at an end of the list when the
  // cursor is unset. With any other handle it starts from the object passed in, and the cursor
  // does not matter.
  struct Case {
    int cursor;  // -1 unset
    const wchar_t* request;
    std::int64_t handle;
    GraphsvrDSeriesobHarmonic* current;
    // Null stands for "nothing found": past either end, an unknown handle or an unknown request.
    GraphsvrDSeriesobHarmonic* want;
  } cases[] = {
      {-1, L"First", 0, nullptr, first},
      {-1, L"Last", 0, nullptr, last},
      {x0 - 1 >= 0 ? x0 - 1 : 0, L"Last", 0, nullptr, x0 > 0 ? nullptr : first},  // before the first pattern
      {x0, L"Last", 0, nullptr, first},                                             // X on the cursor counts
      {x1, L"Last", 0, nullptr, second},
      {x1, L"First", 0, nullptr, first},
      {-1, L"Prev", 0, nullptr, last},    // unset: from the end
      {-1, L"Next", 0, nullptr, first},   // unset: from the start
      {x1, L"Prev", 0, nullptr, first},   // older than the cursor's bar
      {x0, L"Next", 0, nullptr, second},  // newer than the cursor's bar
      {x1, L"Next", 9, first, second},    // with a handle: from its object, whatever the cursor
      {-1, L"Prev", 9, second, first},
      {-1, L"Prev", 9, first, nullptr},   // at the end
      {-1, L"Next", 9, last, nullptr},
      {-1, L"Next", 9, nullptr, nullptr}, // an unknown handle
      {-1, L"Sideways", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cursor) + " " + plat::to_utf8(c.request) + " " + std::to_string(c.handle));
    r.Cursor(c.cursor);
    EXPECT_EQ(c.want, r.s->GetObjectW(L"h", 5, c.handle, c.request, c.current));
  }
  r.Cursor(-1);
  const std::string serial = plat::to_utf8(first->PythonSerialise());
  EXPECT_EQ("DSeriesHarmonics.GetObject('h',5,0,'First')=" + serial + "\n\r",
            Trace(*r.s, [&] { r.s->GetObjectW(L"h", 5, 0, L"First", nullptr); }));
  EXPECT_EQ("DSeriesHarmonics.GetObject('h',5,4,'Next')=null\n\r",
            Trace(*r.s, [&] { r.s->GetObjectW(L"h", 5, 4, L"Next", last); }));
  EXPECT_EQ(nullptr, r.s->GetObjectW(L"h", 4, 0, L"First", nullptr));  // no weekly bars
  EXPECT_EQ(0, r.s->GetObject(L"h", 5, 0, L"First"));  // no stack shows the series
}

TEST(HarmonicsSeries, PatternObjectVerbsAndAges) {
  Rig r;
  std::vector<HL> bars = Gartley();
  // Two quiet bars after the completing one, so that bar 9 exists for the cursor and lies after
  // every point.
  bars.push_back({141, 135});
  bars.push_back({141, 135});
  r.Add(bars);
  r.Recalc();
  GraphsvrDSeriesobHarmonic* ob = r.Item(0)->pattern;
  ASSERT_NE(nullptr, ob);
  struct Case {
    std::function<void()> call;
    const char* trace;
  } cases[] = {
      {[&] { EXPECT_EQ(1, ob->GetValue_i(L"Type")); }, "DSeriesHarmonicsOb.GetValue_i('Type')=1\n\r"},
      {[&] { EXPECT_EQ(L"Gartley", ob->GetValue_s(L"type")); }, "DSeriesHarmonicsOb.GetValue_s('type')=Gartley\n\r"},
      {[&] { EXPECT_EQ(1, ob->GetValue_b(L"IsBullish")); }, "DSeriesHarmonicsOb.GetValue_b('IsBullish')=1\n\r"},
      {[&] { EXPECT_EQ(0, ob->GetValue_b(L"IsBearish")); }, "DSeriesHarmonicsOb.GetValue_b('IsBearish')=0\n\r"},
      {[&] { EXPECT_EQ(0, ob->GetValue_b(L"IsSideways")); }, ""},
  };
  // The last row shows that an unknown key returns 0 and prints nothing.
  for (const Case& c : cases) EXPECT_EQ(c.trace, Trace(*ob, c.call));
  EXPECT_EQ(L"[Bull][Gartley][2024-01-01]", ob->PythonSerialise());
  plat::ImageCanvas canvas(8, 8);
  plat::Graphics gr(canvas);
  EXPECT_EQ(0, ob->DoDraw_Ellipse(gr, plat::GpBrush{}, plat::GpBrush{}, plat::GpPen{}));

  // Ages: periods of the point's unit from the point to the cursor's bar.
  r.Cursor(9);
  const wchar_t* keys[5] = {L"AgeX", L"AgeA", L"AgeB", L"AgeC", L"AgeD"};
  // The Gartley's points lie on bars 0, 2, 4, 5 and 6.
  const double dates[5] = {kDay, kDay + 2, kDay + 4, kDay + 5, kDay + 6};
  for (int k = 0; k < 5; ++k) {
    // The 7 is the days in a week, matching the rig's axes, so weekends count: from Monday 1
    // January to bar 9, Wednesday 10 January, there are 9 periods.
    const auto want = static_cast<std::int32_t>(
        COleTime_PUnitsDiff(PU_DAILY, COleDateTime(kDay + 9), COleDateTime(dates[k]), 7));
    EXPECT_EQ(want, ob->GetValue_i(keys[k])) << k;
  }
  // A plain number beside the computed ones: were the helper wrong, both sides of the loop above
  // could agree on the same error.
  EXPECT_EQ(9, ob->GetValue_i(L"AgeX"));
  EXPECT_EQ("DSeriesHarmonicsOb.GetValue_i('AgeD')=3[2024-01-10 - 2024-01-07]\n\r",
            Trace(*ob, [&] { ob->GetValue_i(L"AgeD"); }));
  // Without the cursor's bar or the point: the missing value.
  r.Cursor(-1);
  EXPECT_EQ("DSeriesHarmonicsOb.GetValue_i('AgeA')=null\n\r",
            Trace(*ob, [&] { EXPECT_EQ(GDSERIESOB_MISSING_I, ob->GetValue_i(L"AgeA")); }));
}
