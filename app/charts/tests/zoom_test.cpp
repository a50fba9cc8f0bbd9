// The zoom window arithmetic: one table of the window's rules and a property run over random
// windows, units and weeks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "app/charts/zoomwindow.h"
#include "uihelpers/coletime.h"

using namespace charts::zoom;

namespace {

// Dates travel through the rows as the double of a COleDateTime, whose whole part counts days and
// whose fraction is the time of day. Ymd turns one back into a number such as 20240102, so
// comparing by Ymd ignores the time of day.
double Day(int y, int m, int d) { return COleDateTime(y, m, d); }
int Ymd(double d) { return COleTime_YYYYMMDD(COleDateTime(d)); }

// A row is a label for failure traces and a check of its own. An ASSERT that fails inside a check
// returns from that lambda alone, so the rows after it still run.
struct Row {
  const char* what;
  std::function<void()> check;
};

}  // namespace

TEST(ZoomWindow, Rules) {
  const Row rows[] = {
      {"auto size wider than the data starts at the first date, never before",
       [] {
         // Span is filled as first date, last date, unit and days in the week. Unit 5 counts days;
         // the data spans 63 of them, fewer than the 200 bars that 1200 / 6 asks for, so the
         // window has to run past the last date.
         Span s{Day(2024, 1, 2), Day(2024, 3, 29), 5, 5};
         Window w;
         w.zpMin = Day(2023, 6, 1);
         w.zpMax = s.last;
         const std::uint32_t bits = ZoomAutoSize(w, s, 1200, 6);  // 200 bars
         EXPECT_EQ(s.first, w.zpMin);
         EXPECT_EQ(200, w.pageSize);
         EXPECT_EQ(Ymd(COleTime_AddDaysInWeek(COleDateTime(s.first), 5, 200)), Ymd(w.zpMax));
         EXPECT_DOUBLE_EQ(w.zpMax - w.zpMin, w.zPeriod);
         // Both bits have to be set by the call that moves the window; the mask leaves other bits
         // free.
         EXPECT_EQ(kBitsWindowMoved | kBitPush, bits & (kBitsWindowMoved | kBitPush));
         // the same again changes nothing
         EXPECT_EQ(0u, ZoomAutoSize(w, s, 1200, 6));
       }},
      {"auto size narrower than the data keeps the window's start",
       [] {
         // Unit 3 counts months. Twenty years hold 240 of them, more than the 60 that 600 / 10
         // gives, so zpMin stays put instead of going back to the first date.
         Span s{Day(2000, 1, 3), Day(2020, 1, 3), 3, 5};
         Window w;
         w.zpMin = Day(2010, 5, 1);
         w.zpMax = Day(2012, 5, 1);
         ZoomAutoSize(w, s, 600, 10);  // 60 months
         EXPECT_EQ(20100501, Ymd(w.zpMin));
         EXPECT_EQ(20150531, Ymd(w.zpMax));  // end of the month 60 months on
       }},
      {"whole sample per unit",
       [] {
         // The table is indexed by the unit itself, so entry 0 is an empty filler. Starts are the
         // first day of the period holding 15 June 2000. Ends lie 3 years, 4 quarters, 6 months or
         // 4 weeks beyond the last date's own period: that week closes on 15 March 2020, and 28
         // days later is 12 April.
         const int want[6][2] = {{}, {20000101, 20231231}, {20000401, 20210331},
                                 {20000601, 20200930}, {20000612, 20200412}, {20000612, 20200412}};
         for (int unit = 1; unit <= 5; ++unit) {
           SCOPED_TRACE(unit);
           Span s{Day(2000, 6, 15), Day(2020, 3, 10), unit, 5};
           Window w;
           ZoomWholeSample(w, s);
           EXPECT_EQ(want[unit][0], Ymd(w.zpMin));
           EXPECT_EQ(want[unit][1], Ymd(w.zpMax));
           EXPECT_DOUBLE_EQ(w.zpMax - w.zpMin, w.zPeriod);
         }
       }},
      {"the right end leaves 12 empty periods after the last bar",
       [] {
         for (int dw : {5, 6, 7}) {
           SCOPED_TRACE(dw);
           Span s{Day(2010, 1, 4), Day(2020, 6, 30), 5, dw};
           Window w;
           // A page of 50 splits into the 12 empty periods and 38 up to the last bar, hence the
           // -38 below.
           w.pageSize = 50;
           int track = -1;
           ASSERT_TRUE(HScroll(w, s, HCode::Right, 0, 0, track));
           EXPECT_EQ(Ymd(AddPeriods(s.last, 12, 5, dw)), Ymd(w.zpMax));
           EXPECT_EQ(Ymd(AddPeriods(s.last, -38, 5, dw)), Ymd(w.zpMin));
         }
       }},
      {"the scroll range ends a third of a page past the last period",
       [] {
         Span s{Day(2000, 1, 15), Day(2010, 1, 15), 3, 5};
         Window w{Day(2005, 1, 15), Day(2007, 1, 15), 731, 32834, false, 24};
         // January 2000 to January 2010 is 120 months, and to January 2005 it is 60, the position.
         // A third of the 24-month page is 8, so the range ends at 120 + 8 = 128.
         const HorzScroll h = HorzScrollOf(w, s);
         EXPECT_TRUE(h.shown);
         EXPECT_EQ(120, h.periodCount);
         EXPECT_EQ(24, h.page);
         EXPECT_EQ(128, h.max);
         EXPECT_EQ(60, h.pos);
         // with the whole data inside the window the bar is hidden
         Window all{Day(1999, 1, 1), Day(2011, 1, 1), 4383, 32837, false, 144};
         EXPECT_FALSE(HorzScrollOf(all, s).shown);
       }},
      {"a wheel below one notch moves nothing; two halves make one",
       [] {
         // The remainder carries a part of a notch over to the next call. A notch is 120: 60 + 60
         // gives 1 and leaves 0, two times -60 gives -1, and 250 gives 2 and leaves 10.
         int rem = 0;
         EXPECT_EQ(0, WheelNotches(rem, 60));
         EXPECT_EQ(60, rem);
         EXPECT_EQ(1, WheelNotches(rem, 60));
         EXPECT_EQ(0, rem);
         EXPECT_EQ(0, WheelNotches(rem, -60));
         EXPECT_EQ(-1, WheelNotches(rem, -60));
         EXPECT_EQ(2, WheelNotches(rem, 250));
         EXPECT_EQ(10, rem);
       }},
      {"the thumb moves by the difference from the drag's start",
       [] {
         Span s{Day(2000, 1, 15), Day(2010, 1, 15), 3, 5};
         Window w{Day(2005, 1, 15), Day(2007, 1, 15), 731, 32834, false, 24};
         int track = -1;
         // Position 63 is 3 past the drag's start at 60, so the window moves 3 months, from 15
         // January to 15 April. The track then holds 63, which is why the same message again
         // reports no move, and EndScroll puts it back to -1.
         ASSERT_TRUE(HScroll(w, s, HCode::ThumbTrack, 63, 60, track));
         EXPECT_EQ(20050415, Ymd(w.zpMin));
         EXPECT_EQ(63, track);
         EXPECT_FALSE(HScroll(w, s, HCode::ThumbTrack, 63, 60, track));
         EXPECT_FALSE(HScroll(w, s, HCode::EndScroll, 0, 63, track));
         EXPECT_EQ(-1, track);
       }},
      {"a stored ZPmin after the last date steps back until it lies before it",
       [] {
         // One start lies months after the last date and the other centuries after it; both have
         // to end in the last period before it.
         for (double after : {Day(2021, 3, 1), Day(2400, 1, 1)}) {
           Span s{Day(2000, 1, 3), Day(2020, 6, 30), 4, 5};
           Window w;
           w.zpMin = after;
           w.zPeriod = 365;
           std::uint32_t bits = 0;
           NormaliseZoomWindow(w, s, 0, bits);
           EXPECT_LT(w.zpMin, s.last);
           EXPECT_GE(AddPeriods(w.zpMin, 1, 4, 5), s.last);  // the first period before it
           EXPECT_DOUBLE_EQ(w.zpMin + 365, w.zpMax);
           EXPECT_EQ(kBitsWindowMoved, bits);
         }
       }},
      {"an unknown zoom type becomes 32835 with 1825 days",
       [] {
         Span s{Day(2000, 1, 3), Day(2020, 6, 30), 5, 5};
         Window w;
         w.zpMin = Day(2010, 1, 4);
         // Here 40000 arrives as a request, while the 7 below is already stored in the window;
         // both paths have to end at the same fallback. 1825 is 5 * 365.
         ApplyZoomType(w, s, 40000, 800, 6);
         EXPECT_EQ(kZoom5Years, w.zTypeID);
         EXPECT_FALSE(w.zAuto);
         EXPECT_EQ(1825, w.zPeriod);
         EXPECT_DOUBLE_EQ(w.zpMin + 1825, w.zpMax);
         Window stored;
         stored.zTypeID = 7;
         ZoomFixedInterval(stored, s);
         EXPECT_EQ(kZoom5Years, stored.zTypeID);
       }},
      {"a Pivot-Week request leaves the window ending 6 weeks after the last bar",
       [] {
         Span s{Day(2000, 1, 3), Day(2020, 6, 30), 4, 5};
         Window w;
         w.zPeriod = 365;
         EXPECT_NE(0u, ApplyPivot(w, s) & kBitPush);
         // Unit 4 counts weeks, and 30 June 2020 plus 6 * 7 days is 11 August.
         EXPECT_EQ(20200811, Ymd(w.zpMax));
         EXPECT_STREQ(L"Pivot-Week", PivotKey(4));
         EXPECT_EQ(nullptr, PivotKey(6));
       }},
      {"5, 6 and 7 days in the week",
       [] {
         // 1 January 2024 is a Monday. The count takes in the start day and leaves out the end
         // day, so up to Sunday the 14th it is 2 * 5 = 10, 2 * 6 = 12 or 13 days.
         const double mon = Day(2024, 1, 1), sun = Day(2024, 1, 14), fri = Day(2024, 1, 5);
         EXPECT_EQ(10, Periods(mon, sun, 5, 5));
         EXPECT_EQ(12, Periods(mon, sun, 5, 6));
         EXPECT_EQ(13, Periods(mon, sun, 5, 7));
         EXPECT_EQ(20240108, Ymd(AddPeriods(fri, 1, 5, 5)));
         EXPECT_EQ(20240106, Ymd(AddPeriods(fri, 1, 5, 6)));
         EXPECT_EQ(20240106, Ymd(AddPeriods(fri, 1, 5, 7)));
         EXPECT_EQ(20240108, Ymd(AddPeriods(fri, 2, 5, 6)));  // Saturday, then Monday
         // an out-of-range week counts as the nearest one
         EXPECT_EQ(Periods(mon, sun, 5, 7), Periods(mon, sun, 5, 9));
       }},
      {"bar widths spread the periods of a fixed window over the plot",
       [] {
         Span s{Day(2000, 1, 3), Day(2020, 6, 30), 3, 5};
         Window w{Day(2010, 1, 1), Day(2011, 12, 1), 700, kZoom2Years, false, 23};
         // The divisor is the 23 months between the ends plus 1, so that both end months get a
         // bar. The pitch is width plus gap, 40 + 3.
         BarLayout b = RecalcBarLayout(w, s, 5, 3, 960);  // 23 months: 960 / 24
         EXPECT_EQ(40, b.width);
         EXPECT_EQ(3, b.gap);
         EXPECT_EQ(43, b.pitch);
         EXPECT_EQ(kBitZoomWindow, b.bits);
         // Under auto zoom the size passed in is kept, so the pitch is 5 + 1 = 6 and no bit is
         // set.
         w.zTypeID = kZoomAuto;
         b = RecalcBarLayout(w, s, 5, 1, 960);
         EXPECT_EQ(6, b.pitch);
         EXPECT_EQ(0u, b.bits);
       }},
      {"a window ending one period before it starts divides nothing by zero",
       [] {
         Span s{Day(2000, 1, 3), Day(2020, 6, 30), 3, 5};
         Window w{Day(2010, 2, 1), Day(2010, 1, 1), -31, kZoom1Year, false, 1};
         // The -1 pins down the premise: with the 1 that the layout adds, the number of bars would
         // be 0. The whole plot then goes to a single bar.
         ASSERT_EQ(-1, Periods(w.zpMin, w.zpMax, 3, 5));
         const BarLayout b = RecalcBarLayout(w, s, 5, 1, 960);
         EXPECT_EQ(960, b.width);
         EXPECT_EQ(1, b.gap);
       }},
      {"the bar size steps up and down a scale of its own, from anywhere, and stops at its ends",
       [] {
         const struct {
           int size, steps, want;
         } cases[] = {{5, 1, 7},  {5, -1, 3}, {5, 2, 9},   {6, 1, 7},    {6, -1, 5}, {1, -1, 1},
                      {99, 1, 99}, {0, 1, 2}, {120, -1, 75}, {2, 3, 7}};
         // The cases walk 1, 2, 3, 5, 7, 9 at the lower end and 75, 99 at the upper. A size
         // between two steps goes to its neighbour in the direction asked, 6 to 7 or to 5. A size
         // outside is first taken at the nearest end, so 0 steps up to 2 and 120 down to 75.
         for (const auto& c : cases) EXPECT_EQ(c.want, StepBarSize(c.size, c.steps)) << c.size << " " << c.steps;
         EXPECT_EQ(200, AutoPage(1200, 6));
         // A page holds at least one bar: 3 / 6 rounds down to 0, and a pitch of 0 must not become
         // a divisor.
         EXPECT_EQ(1, AutoPage(3, 6));
         EXPECT_EQ(1, AutoPage(0, 0));
       }},
      {"a zoom about a date keeps that date as far into the window as it was",
       [] {
         Span s{Day(2000, 1, 3), Day(2020, 6, 30), 5, 5};
         Window w;
         w.zpMin = Day(2019, 1, 2);
         w.pageSize = 100;
         w.zpMax = AddPeriods(w.zpMin, 100, 5, 5);
         const double anchor = AddPeriods(w.zpMin, 25, 5, 5);  // about a quarter in
         // where a date sits in a window, in parts of it (a period either way is the counting's)
         auto into = [](const Window& x, double d) {
           return static_cast<double>(Periods(x.zpMin, d, 5, 5)) / static_cast<double>(x.pageSize);
         };
         Window in = w;
         ZoomAbout(in, s, anchor + 0.6, 40);  // the time of day of a mouse position is dropped
         EXPECT_EQ(40, in.pageSize);
         // The anchor lies 25 of 100 periods in, so with 40 bars it belongs about 10 in. The
         // tolerance of 1.5 / 40 is one and a half bars.
         EXPECT_NEAR(into(w, anchor), into(in, anchor), 1.5 / 40);
         EXPECT_NEAR(40, Periods(in.zpMin, in.zpMax, 5, 5), 1);
         EXPECT_EQ(std::floor(in.zpMin), in.zpMin);
         Window out = w;
         ZoomAbout(out, s, anchor, 300);
         EXPECT_NEAR(into(w, anchor), into(out, anchor), 1.5 / 100);
         EXPECT_LT(out.zpMin, w.zpMin);
         // about the right end: the end stays
         Window right = w;
         ZoomAbout(right, s, w.zpMax, 50);
         EXPECT_EQ(Ymd(w.zpMax), Ymd(right.zpMax));
         // an anchor outside the window is taken at its edge
         Window edge = w;
         ZoomAbout(edge, s, Day(2030, 1, 1), 50);
         EXPECT_EQ(Ymd(w.zpMax), Ymd(edge.zpMax));
       }},
      {"a window opened for the first time ends 12 periods after the last bar, as the End key places it",
       [] {
         Span s{Day(2016, 1, 4), Day(2025, 12, 31), 5, 5};
         Window w;
         w.zpMin = s.first;
         w.pageSize = 200;
         w.zpMax = AddPeriods(w.zpMin, 200, 5, 5);
         ToRightEnd(w, s);
         EXPECT_NEAR(12, Periods(s.last, w.zpMax, 5, 5), 1);
         EXPECT_NEAR(200, Periods(w.zpMin, w.zpMax, 5, 5), 1);
         EXPECT_LT(w.zpMin, s.last);
         // With 12 of the 200 periods empty, about 188 lie before the last bar, so the start falls
         // after the point 200 periods back.
         EXPECT_GT(w.zpMin, AddPeriods(s.last, -200, 5, 5));
       }},
      {"the vertical bar follows the stack type",
       [] {
         VertScroll v = VertScrollOf(33002, 1080, 0, 40, 700, 900);
         EXPECT_TRUE(v.shown);
         // The range is 1080 + 40 = 1120, more than the page of 700, so the bar shows. The 900
         // passed last comes back as 700.
         EXPECT_EQ(1120, v.max);
         EXPECT_EQ(700, v.page);
         EXPECT_EQ(700, v.pos);
         EXPECT_FALSE(VertScrollOf(33003, 1080, 500, 40, 700, 0).shown);
         // Type 33001 shows no bar even at 5000, and 33009 below comes back as 33001, with no bar
         // either.
         EXPECT_FALSE(VertScrollOf(33001, 5000, 5000, 40, 700, 0).shown);
         v = VertScrollOf(33009, 5000, 5000, 40, 700, 0);
         EXPECT_FALSE(v.shown);
         EXPECT_EQ(33001u, v.stackType);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.check();
  }
}

// Random windows through the steps in the order of a layout pass: the window never starts before
// the data, the page and the bars are never empty, and nothing divides by zero.
TEST(ZoomWindow, RandomWindowsStayInsideTheData) {
  // The fixed seed gives the engine the same sequence on each run, but how the distribution maps
  // it to a range is up to the standard library, so a case number is comparable only between
  // builds with the same one.
  std::mt19937 rng(20261213);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Ten entries, to match the pick(0, 9) used as index below. The raw 0 and 99999 go through the
  // same steps as the named types.
  const std::uint32_t types[] = {kZoom3Months, kZoom6Months, kZoom1Year,  kZoom2Years, kZoom5Years,
                                 kZoom10Years, kZoomWhole,   kZoomAuto, 0, 99999};
  for (int i = 0; i < 4000; ++i) {
    Span s;
    s.unit = pick(1, 5);
    s.daysInWeek = pick(5, 7);
    s.first = Day(1990, 1, 1) + pick(0, 12000);
    // The last date may fall up to 30 days before the first, and the window below may end before
    // it starts or have a negative period and page. The steps have to repair all of this, not just
    // pass good input on.
    s.last = s.first + pick(-30, 12000);
    Window w;
    w.zpMin = s.first + pick(-6000, 16000);
    w.zpMax = w.zpMin + pick(-800, 6000);
    w.zPeriod = pick(-400, 4000);
    w.zTypeID = types[pick(0, 9)];
    w.pageSize = pick(-5, 400);
    const int client = pick(0, 3000), plot = pick(-10, 3000);
    SCOPED_TRACE(testing::Message() << "case " << i << " unit " << s.unit << " type " << w.zTypeID);

    BarLayout bars = RecalcBarLayout(w, s, pick(1, 99), pick(0, 99), plot);
    ASSERT_GE(bars.width, 1);
    ASSERT_GE(bars.pitch, 1);
    if (pick(0, 3) == 0) ApplyZoomType(w, s, types[pick(0, 9)], client, bars.pitch);
    // The pitch from the bar layout feeds the window, and the new window then feeds the bar layout
    // again, so both layouts are checked.
    ZoomResult z = RecalcZoomWindow(w, s, client, bars.pitch);
    ASSERT_GE(w.pageSize, 1);
    bars = RecalcBarLayout(w, s, pick(1, 99), pick(0, 99), plot);
    ASSERT_GE(bars.width, 1);
    std::uint32_t bits = 0;
    const HorzScroll h = NormaliseZoomWindow(w, s, Day(2026, 12, 13), bits);
    // The dates are compared only here, since the Span may have gone in reversed and has to come
    // out in order.
    ASSERT_LT(s.first, s.last);
    ASSERT_GE(w.zpMin, s.first);
    ASSERT_LT(w.zpMin, s.last);
    if (h.shown) {
      ASSERT_GE(h.page, 1);
      ASSERT_GE(h.max, h.page);
    }
    (void)z;
  }
}
