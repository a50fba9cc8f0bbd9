// The DeMark kernel on hand-computed closes: setups, build-ups, countdowns and combos.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/series/patterns/tdkernel.h"

using namespace tdemark;

namespace {

struct Closes {
  std::vector<double> close;
  std::vector<Marks> marks;
  explicit Closes(std::vector<double> c) : close(std::move(c)), marks(close.size()) {}
  Closes& Setup(std::uint32_t lb = 4, std::uint32_t n = 9) {
    tdemark::Setup(close, marks, lb, n);
    return *this;
  }
  // The marks of one kind as a string, "." for none.
  std::wstring Of(wchar_t Marks::*m) const {
    std::wstring s;
    for (const Marks& k : marks) s += k.*m ? k.*m : L'.';
    return s;
  }
};

// Four bars at 20, nine falling closes 19..11, then 10 and 13 (equal to its reference).
std::vector<double> NineDown() { return {20, 20, 20, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 13}; }

}  // namespace

TEST(TDSetup, NineBarFallThenANewRunAndAnEqualClose) {
  Closes r(NineDown());
  r.Setup();
  EXPECT_EQ(L"....O2345678C1.", r.Of(&Marks::setupBuy));
  EXPECT_EQ(L"...............", r.Of(&Marks::setupSell));
  // The mirror: a nine-bar rise marks the sell side.
  std::vector<double> up;
  for (double c : NineDown()) up.push_back(40 - c);
  Closes s(up);
  s.Setup();
  EXPECT_EQ(L"....O2345678C1.", s.Of(&Marks::setupSell));
}

TEST(TDSetup, BuildUpLookBackAndLengthEdges) {
  Closes b({20, 20, 20, 20, 19, 18, 17});
  b.Setup();
  EXPECT_EQ(L"....B2C", b.Of(&Marks::setupBuy));
  Closes none({5, 4, 3, 2, 1});
  none.Setup(0, 9);  // the window holds only the bar itself
  EXPECT_EQ(L".....", none.Of(&Marks::setupBuy));
  Closes one({10, 9, 8, 7});
  one.Setup(1, 1);  // completes on the second qualifying bar
  EXPECT_EQ(L".OCC", one.Of(&Marks::setupBuy));  // the last bar starts a run left open: "C"
  // A setup length past the glyph table is held to 19: the run never passes "J".
  std::vector<double> fall;
  for (int i = 0; i < 45; ++i) fall.push_back(100 - i);
  Closes longRun(fall);
  longRun.Setup(1, 25);
  const std::wstring m = longRun.Of(&Marks::setupBuy);
  EXPECT_EQ(L".O23456789ABCDEFGHIC", m.substr(0, 20));
  EXPECT_EQ(std::wstring::npos, m.find_first_of(L"KLMNPQRSTUVWXYZ"));
}

TEST(TDCountdown, CountsTheCompletingBarAndCancelsOnlyTheBuySide) {
  // The buy setup completes on bar 12 (close 11); the countdown compares with two bars earlier.
  std::vector<double> c = NineDown();
  c.pop_back();
  c.pop_back();
  c.push_back(9);   // bar 13: below bar 11's 12: counts 2
  c.push_back(25);  // bar 14: above the setup's first close 19: cancelled, unmarked
  c.push_back(30);  // bar 15: nothing counts
  Closes r(c);
  r.Setup();
  Countdown(r.close, r.marks, 2, 13);
  EXPECT_EQ(L"............12..", r.Of(&Marks::countBuy));

  // A sell countdown below its reference goes on with that bar unmarked.
  std::vector<double> up;
  for (double v : NineDown()) up.push_back(40 - v);
  up.pop_back();
  up.pop_back();                       // bars 4..12 rise 21..29; the sell setup completes on 12
  up.insert(up.end(), {10, 30, 31});  // 10 is below the reference 21: unmarked, not cancelled
  Closes s(up);
  s.Setup();
  Countdown(s.close, s.marks, 2, 13);
  EXPECT_EQ(L"............1.23", s.Of(&Marks::countSell));
}

TEST(TDCountdown, ReachesItsTargetAndANewBuySetupCancelsASellCountdown) {
  std::vector<double> c = NineDown();
  c.pop_back();
  c.pop_back();
  c.insert(c.end(), {10, 9, 12});
  Closes r(c);
  r.Setup();
  Countdown(r.close, r.marks, 2, 3);  // target 3: done on bar 14, nothing after
  EXPECT_EQ(L"............123.", r.Of(&Marks::countBuy));
  // Marks are made from scratch: a second run gives the same.
  Countdown(r.close, r.marks, 2, 3);
  EXPECT_EQ(L"............123.", r.Of(&Marks::countBuy));

  Closes s({5, 6, 7, 8});
  s.marks[0].setupSell = kFirst;
  s.marks[1].setupSell = kLast;
  s.marks[2].setupBuy = kFirst;  // a buy setup starts: the sell countdown stops
  Countdown(s.close, s.marks, 1, 13);
  EXPECT_EQ(L".1..", s.Of(&Marks::countSell));
}

TEST(TDCombo, StartsOnTheSetupsFirstBarAndCarriesItsWindowOver) {
  Closes r(NineDown());
  r.Setup();
  Combo(r.close, r.marks, 2, 13);
  // First bar compares with itself: "+"; then each bar with the one two bars before.
  EXPECT_EQ(L"....+123456789+", r.Of(&Marks::comboBuy));
  // A second run's first bar compares with the oldest bar the first run left in the window.
  Closes two({5, 6, 7});
  two.marks[0].setupBuy = kFirst;
  two.marks[2].setupBuy = kFirst;
  Combo(two.close, two.marks, 1, 13);
  // Bar 0 "+", bar 1 above the reference: cancelled; bar 2 starts again against bar 1 (6), left
  // in the window by the first run: "+".
  EXPECT_EQ(L"+.+", two.Of(&Marks::comboBuy));
  two.close[2] = 4;  // now below the carried-over bar (6): counts 1 at once
  Combo(two.close, two.marks, 1, 13);
  EXPECT_EQ(L"+.1", two.Of(&Marks::comboBuy));
}

TEST(TDKernel, MissingClosesTakePartInNothing) {
  std::vector<double> c = NineDown();
  c.insert(c.begin() + 6, kMissing);
  Closes r(c);
  r.Setup();
  EXPECT_EQ(L"....O2.345678C1.", r.Of(&Marks::setupBuy));
  EXPECT_EQ(L'B' , Glyph(11));
  EXPECT_EQ(L'J', Glyph(25));
  EXPECT_EQ(19u, HoldTarget(20));
  EXPECT_EQ(1u, HoldTarget(0));
}

TEST(TDKernel, LookBackPastTheBarsComparesWithTheFirstClose) {
  // Scripts may set any look-back: past the bars, every close is compared with the first one,
  // as with a look-back of the bar count, and no more closes are kept than there are bars.
  std::vector<double> c = NineDown();
  for (double v : NineDown()) c.push_back(40 - v);
  std::vector<std::wstring> seen;
  for (std::uint32_t lb : {static_cast<std::uint32_t>(c.size()), 0xFFFFFFFFu}) {
    Closes r(c);
    r.Setup(lb, 4);
    Countdown(r.close, r.marks, lb, 5);
    Combo(r.close, r.marks, lb, 5);
    std::wstring all;
    for (auto m : {&Marks::setupBuy, &Marks::setupSell, &Marks::countBuy, &Marks::countSell, &Marks::comboBuy,
                   &Marks::comboSell})
      all += r.Of(m) + L"|";
    seen.push_back(all);
  }
  EXPECT_NE(std::wstring::npos, seen[0].find(L'O'));
  EXPECT_EQ(seen[0], seen[1]);
}
