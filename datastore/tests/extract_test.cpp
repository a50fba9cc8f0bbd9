// Extraction of data sets: periods against an aggregation of their own, calendar placement,
// limits, counts, single records and the market's currency.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "datastore/TavrinDStore.h"
#include "datastore/testing/dstoretest.h"

using dstore::kMissing;
using dstoretest::Bar;
using dstoretest::Day;
using dstoretest::MakeSet;

namespace {

constexpr std::int64_t kOleEpoch = 25569;  // OLE day of 1 January 1970

// Shifts a day count from 1970 to the OLE count, so 6 January 2020 is 18267 + 25569 = 43836.
double Ole(int y, int m, int d) { return double(plat::days_from_civil(y, m, d) + kOleEpoch); }
double Ole(int yyyymmdd) { return Ole(yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100); }

// Week, month, quarter and year bars folded from the days by hand: the first present open, the
// highest high, lowest low, last present close, the sum of present volumes, the last shorts.
struct Agg {
  // Volume starts at 0 and the others at missing, so a period whose days have no volume expects 0,
  // while a price that no day supplies stays missing.
  double open = kMissing, high = kMissing, low = kMissing, close = kMissing, volume = 0, shorts = kMissing;
  std::int32_t share = 0;
  // Days must be added in date order, since open keeps the first present value while close and
  // shorts take the last.
  void Add(const Day& d) {
    // The presence limit is written out instead of calling IsPresent, so a changed limit in the
    // library shows up as a difference.
    auto has = [](double v) { return v > 1e-6; };
    if (!has(open) && has(d.open)) open = d.open;
    if (has(d.high) && (!has(high) || d.high > high)) high = d.high;
    if (has(d.low) && (!has(low) || d.low < low)) low = d.low;
    if (has(d.close)) close = d.close;
    if (has(d.volume)) volume += d.volume;
    // Shorts and share are taken together from one day, so a share is not paired with the shorts
    // of another day.
    if (d.withShorts && has(d.shorts)) {
      shorts = d.shorts;
      share = d.share;
    }
  }
};

using Key = std::pair<char16_t, double>;

// Puts a day into four aggregates, keyed by unit and the OLE date on which the period starts. The
// dates come from calendar arithmetic alone, not from the order in which the extraction makes its
// periods.
std::map<Key, Agg> Reference(const std::vector<Day>& days) {
  std::map<Key, Agg> ref;
  for (const Day& d : days) {
    const int y = d.date / 10000, m = d.date / 100 % 100;
    const std::int64_t z = plat::days_from_civil(y, m, d.date % 100);
    // The subtracted term is the number of days since Monday: day 0 gives 3, so its week starts on
    // day -3. Adding 10 and not 3 keeps the sum positive before 1970, where z % 7 can be as low as
    // -6; day -1 gives 9 % 7 = 2, a Wednesday.
    const std::int64_t monday = z - ((z % 7) + 10) % 7;  // 1970-01-01 was a Thursday
    ref[{u'W', double(monday + kOleEpoch)}].Add(d);
    ref[{u'M', Ole(y, m, 1)}].Add(d);
    // Integer division finds the first month of the quarter: May gives 4 / 3 * 3 + 1 = 4 and
    // December 11 / 3 * 3 + 1 = 10.
    ref[{u'Q', Ole(y, (m - 1) / 3 * 3 + 1, 1)}].Add(d);
    ref[{u'Y', Ole(y, 1, 1)}].Add(d);
  }
  return ref;
}

// One letter per period in list order, which lets a test compare the whole layout of a list as one
// string.
std::u16string Units(const OHLCvsPeriodList& list) {
  std::u16string s;
  for (const OHLCvsPeriod& p : list) s += p.unit;
  return s;
}

OHLCvsPeriodList Extract(const QevmsgField& set) {
  OHLCvsPeriodList list;
  EXPECT_TRUE(DStoreExtract_OHLCvsItems(set, list));
  return list;
}

}  // namespace

TEST(Extract, ThreeYearsAgreeWithAnAggregationOfTheirOwn) {
  // Shorts begin on 1 March 2019, so the first quarter and the year 2019 mix days with and without
  // them, while the periods before that have none.
  const std::vector<Day> days =
      dstoretest::History({.seed = 11, .from = 20170101, .to = 20191231, .shortsFrom = 20190301});
  const QevmsgField set = MakeSet(days);
  const OHLCvsPeriodList list = Extract(set);
  const std::map<Key, Agg> ref = Reference(days);

  std::map<Key, int> seen;
  // Day periods are paired with the history by position, so a dropped, doubled or reordered day
  // shows as a mismatch from there on.
  std::size_t dayIndex = 0;
  double lastDay = -1;
  for (const OHLCvsPeriod& p : list) {
    ++seen[{p.unit, p.date}];
    if (p.unit == u'D') {
      // Has to stop the test, since the next line would index past the end of the history.
      ASSERT_LT(dayIndex, days.size());
      const Day& d = days[dayIndex++];
      EXPECT_EQ(p.date, Ole(d.date));
      EXPECT_GT(p.date, lastDay);
      lastDay = p.date;
      EXPECT_EQ(p.close, d.close);
      // A missing volume is a large negative number in the history but comes out of the extraction
      // as 0.
      EXPECT_EQ(p.volume, d.volume > 0 ? d.volume : 0) << d.date;
      EXPECT_EQ(p.shorts, d.withShorts ? d.shorts : kMissing);
      EXPECT_EQ(p.splitKind, 0);
      continue;
    }
    // Unit and start date must both agree, so a period with the right values on the wrong date is
    // not found.
    auto it = ref.find({p.unit, p.date});
    ASSERT_NE(it, ref.end()) << char(p.unit) << " period at " << p.date << " has no days";
    const Agg& a = it->second;
    EXPECT_EQ(p.open, a.open) << char(p.unit) << p.date;
    EXPECT_EQ(p.high, a.high) << char(p.unit) << p.date;
    EXPECT_EQ(p.low, a.low) << char(p.unit) << p.date;
    EXPECT_EQ(p.close, a.close) << char(p.unit) << p.date;
    EXPECT_DOUBLE_EQ(p.volume, a.volume) << char(p.unit) << p.date;
    EXPECT_EQ(p.shorts, a.shorts) << char(p.unit) << p.date;
    EXPECT_EQ(p.shortsShare, a.share) << char(p.unit) << p.date;
  }
  EXPECT_EQ(dayIndex, days.size());
  // Keys of days and of periods share one map, so taking off the days leaves the periods. Every
  // one of those was found in the reference above, so equal counts mean that no reference period
  // is missing.
  EXPECT_EQ(seen.size() - days.size(), ref.size()) << "one period per week, month, quarter and year";
  for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << char(key.first) << key.second;
}

TEST(Extract, SynthesisedPeriodsStandWhereTheirDaysBegin) {
  struct Case {
    const char* what;
    std::vector<int> dates;
    std::u16string units;
    std::vector<double> weekDates;
  };
  // A week stands by its Monday. 15 January 2020 is a Wednesday whose Monday, the 13th, lies
  // inside the month, so W follows M. 1 July 2020 belongs to the week of 29 June, which starts
  // before the new quarter, so W comes ahead of Q and M. On 1 April no week is made, since the one
  // from 30 March is still running.
  const Case cases[] = {
      {"first day a Wednesday", {20200115, 20200116}, u"YQMWDD", {Ole(20200113)}},
      {"its Monday in the year before", {20200101, 20200102}, u"WYQMDD", {Ole(20191230)}},
      {"a week across a month and a quarter end",
       {20200330, 20200331, 20200401, 20200402},
       u"YQMWDDQMDD",
       {Ole(20200330)}},
      {"a gap into the next month", {20200423, 20200501}, u"YQMWDWMD", {Ole(20200420), Ole(20200427)}},
      {"a gap into the next quarter", {20200626, 20200701}, u"YQMWDWQMD", {Ole(20200622), Ole(20200629)}},
      {"a Sunday bar ends its week", {20200306, 20200308, 20200309}, u"YQMWDDWD", {Ole(20200302), Ole(20200309)}},
  };
  for (const Case& c : cases) {
    std::vector<Day> days;
    for (int d : c.dates) days.push_back(Bar(d, 10, 11, 9, 10, 100));
    const OHLCvsPeriodList list = Extract(MakeSet(days));
    EXPECT_EQ(Units(list), c.units) << c.what;
    std::vector<double> weeks;
    for (const OHLCvsPeriod& p : list)
      if (p.unit == u'W') weeks.push_back(p.date);
    EXPECT_EQ(weeks, c.weekDates) << c.what;
  }
  // the week across the quarter end holds all four days, each quarter two
  std::vector<Day> days;
  for (int d : {20200330, 20200331, 20200401, 20200402}) days.push_back(Bar(d, 10, 11, 9, 10, 100));
  const OHLCvsPeriodList list = Extract(MakeSet(days));
  // The layout is YQMWDDQMDD, so index 3 is the week, 1 and 6 are the quarters and 0 is the year.
  // With 100 a day, the week holds 4 * 100 and a quarter 2 * 100.
  EXPECT_EQ(list[3].volume, 400);
  EXPECT_EQ(list[1].volume, 200);
  EXPECT_EQ(list[6].volume, 200);
  EXPECT_EQ(list[0].volume, 400) << "the year holds both quarters";
  EXPECT_EQ(list[6].date, Ole(20200401));
}

TEST(Extract, YearsFoldTheirMonthsAndKeepTheirOwnValues) {
  // a year's open is the first present open of January's days; a quarter's volume the sum of its
  // three months
  std::vector<Day> days = {Bar(20200106, kMissing, 11, 9, 10, kMissing), Bar(20200107, 12, 13, 8, 12, 100),
                           Bar(20200203, 14, 15, 13, 14, 200), Bar(20200302, 10, 16, 7, 9, 300)};
  // 6 January 2020 is a Monday, so the list begins Y, Q, M, W, D. The open of that day is missing,
  // which makes the year open at the 12 of 7 January. High 16, low 7 and close 9 come from 2
  // March, and the quarter's volume is 100 + 200 + 300.
  const OHLCvsPeriodList list = Extract(MakeSet(days));
  const OHLCvsPeriod& year = list[0];
  const OHLCvsPeriod& quarter = list[1];
  ASSERT_EQ(year.unit, u'Y');
  EXPECT_EQ(year.open, 12);
  EXPECT_EQ(year.high, 16);
  EXPECT_EQ(year.low, 7);
  EXPECT_EQ(year.close, 9);
  EXPECT_EQ(quarter.volume, 600);
  ASSERT_EQ(list[4].unit, u'D');
  EXPECT_EQ(list[4].volume, 0) << "the missing volume reads as 0";
}

TEST(Extract, ShortRecordsAndForeignNodesAreSkippedWithEverythingBelow) {
  Day cut = Bar(20200107, 10, 11, 9, 10, 100);
  // One byte less than a bar, so the day exists as a node but not as a record.
  cut.size = 43;
  QevmsgField set = MakeSet({Bar(20200106, 10, 11, 9, 10, 100), cut});
  // a foreign node holding a whole year, and a short month record holding a day
  QevmsgField foreign(set.r_Desc().PushBack(L"X2021", dstoretest::Placeholder(20210101)));
  QevmsgField fm(foreign.r_Desc().PushBack(L"M01", dstoretest::Placeholder(20210101)));
  // This day is a valid bar under valid parents. It is left out solely because the X node above
  // them has no period letter.
  fm.r_Desc().PushBack(L"D04", dstoretest::Record(dstoretest::ToBar(Bar(20210104, 1, 1, 1, 1, 1))));
  QevmsgField y(set.SelectItem(L"Y2020"));
  dstoretest::Day m2 = Bar(20200201, kMissing, kMissing, kMissing, kMissing, kMissing);
  m2.size = 40;
  // At 40 bytes the month is no bar, so the walk does not go down to the good day below it.
  QevmsgField shortMonth(y.r_Desc().PushBack(L"M02", dstoretest::Record(dstoretest::ToBar(m2), 40)));
  shortMonth.r_Desc().PushBack(L"D03", dstoretest::Record(dstoretest::ToBar(Bar(20200203, 1, 1, 1, 1, 1))));

  const OHLCvsPeriodList list = Extract(set);
  // 6 January is the one day left, with the periods made around it; neither 2021 nor February
  // leaves a trace.
  EXPECT_EQ(Units(list), u"YQMWD");
  EXPECT_EQ(list.back().date, Ole(20200106));
  // The three outputs are optional, and the result is the number of bars of the finest unit, here
  // one day.
  EXPECT_EQ(DStoreExtract_OHLCvsLimits(set, nullptr, nullptr, nullptr), 1);
  // the count looks at names only: Y, M, D, D, M, D (short ones included; not below X)
  EXPECT_EQ(DStoreExtract_OHLCvsCount(set), 6u);
  EXPECT_EQ(DStoreExtract_IndexDSetCount(set), 6u);
}

TEST(Extract, AppendsToWhatTheListHolds) {
  OHLCvsPeriodList list(2);
  list[0].close = 1;
  DStoreExtract_OHLCvsItems(MakeSet({Bar(20200106, 10, 11, 9, 10, 100)}), list);
  // Two entries were there before, and a single day adds five: year, quarter, month, week and day.
  // The week is therefore at index 5.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].close, 1);
  EXPECT_EQ(list[2].unit, u'Y');
  EXPECT_EQ(list[5].volume, 100) << "the week folds its day";
}

TEST(Extract, LimitsTakeTheFinestUnit) {
  COleDateTime first(1999, 9, 9), last(1999, 9, 9);
  std::wstring unit = L"untouched";
  QevmsgField empty(L"Empty");
  // A set without bars answers 0 and leaves the outputs as the caller set them, so a caller has to
  // look at the result before using them.
  EXPECT_EQ(DStoreExtract_OHLCvsLimits(empty, &first, &last, &unit), 0);
  EXPECT_EQ(first.m_dt, COleDateTime(1999, 9, 9).m_dt);
  EXPECT_EQ(last.m_dt, COleDateTime(1999, 9, 9).m_dt);
  EXPECT_EQ(unit, L"untouched");

  QevmsgField days = MakeSet({Bar(20191230, 1, 1, 1, 1, 1), Bar(20200106, 1, 1, 1, 1, 1), Bar(20200107, 1, 1, 1, 1, 1)});
  // Three counts the days alone; the year and month nodes above them are not included.
  EXPECT_EQ(DStoreExtract_OHLCvsLimits(days, &first, &last, &unit), 3);
  EXPECT_EQ(first.m_dt, Ole(20191230));
  EXPECT_EQ(last.m_dt, Ole(20200107));
  EXPECT_EQ(unit, L"Day");

  // a monthly set (no days): its months
  QevmsgField months(L"Monthly");
  for (int y : {2019, 2020}) {
    QevmsgField year(months.r_Desc().PushBack(dstoretest::Name(L'Y', y, 4).c_str(), dstoretest::Placeholder(y * 10000 + 101)));
    for (int m : {1, 2, 3})
      year.r_Desc().PushBack(dstoretest::Name(L'M', m, 2).c_str(),
                             dstoretest::Record(dstoretest::ToBar(Bar(y * 10000 + m * 100 + 1, 5, 6, 4, 5, 10))));
  }
  std::wstring* none = nullptr;
  // Two years of three months give 6, and the null outputs are passed over.
  EXPECT_EQ(DStoreExtract_OHLCvsLimits(months, &first, nullptr, none), 6);
  EXPECT_EQ(first.m_dt, Ole(20190101));
  EXPECT_EQ(DStoreExtract_OHLCvsLimits(months, nullptr, &last, &unit), 6);
  EXPECT_EQ(last.m_dt, Ole(20200301));
  EXPECT_EQ(unit, L"Month");
  const OHLCvsPeriodList list = Extract(months);
  // Quarters are made from months as well, but without days there are no weeks. A quarter adds up
  // 3 * 10 = 30, and so does its year.
  EXPECT_EQ(Units(list), u"YQMMMYQMMM");
  EXPECT_EQ(list[1].volume, 30);
  EXPECT_EQ(list[0].volume, 30);
}

TEST(Extract, SingleRecordsReadAsStored) {
  QevmsgField set = MakeSet({dstoretest::BarShorts(20200106, 1.5, 2.5, 0.5, 2, -7, 300, 12),
                             Bar(20200107, 1, 2, 0.5, 1.5, 10)});
  double o, h, l, c, v, s;
  std::int32_t share;
  // Result 0 means the record was read. The volume of -7 comes back untouched, whereas the list
  // extraction turns a missing volume into 0.
  EXPECT_EQ(DStoreExtract_OHLCvs(dstoretest::DayNode(set, 20200106), o, h, l, c, v, s, share), 0);
  EXPECT_EQ(std::make_tuple(o, h, l, c, v, s, share), std::make_tuple(1.5, 2.5, 0.5, 2.0, -7.0, 300.0, 12));
  EXPECT_EQ(DStoreExtract_OHLCvs(dstoretest::DayNode(set, 20200107), o, h, l, c, v, s, share), 0);
  // A 44-byte record has no shorts, so these outputs are set to missing and 0 and do not keep the
  // 300 and 12 of the call before.
  EXPECT_EQ(std::make_tuple(v, s, share), std::make_tuple(10.0, kMissing, 0));
  QevmsgField text(L"T", QevmsgData(L"not a record at all, but long"));
  EXPECT_EQ(DStoreExtract_OHLCvs(text, o, h, l, c, v, s, share), -1);
  // On failure the outputs are overwritten too, so no value of an earlier record is left in them.
  EXPECT_EQ(std::make_tuple(o, v, s, share), std::make_tuple(kMissing, kMissing, kMissing, 0));

  EXPECT_EQ(DStoreExtract_IndexDSet(dstoretest::DayNode(set, 20200107), o, h, l, c), 0);
  EXPECT_EQ(std::make_tuple(o, h, l, c), std::make_tuple(1.0, 2.0, 0.5, 1.5));
  EXPECT_EQ(DStoreExtract_IndexDSet(text, o, h, l, c), -1);
  EXPECT_EQ(c, kMissing);
}

TEST(Extract, CurrencyComesFromTheNearestMarket) {
  QevmsgField store(L"Store");
  QevmsgField country(store.DeclareItem(L"Country"));
  QevmsgField market(country.DeclareItem(L"ASX"));
  // The $Market attribute is what marks a node as a market; the currency sits in the Config
  // attribute beside it.
  market.r_Attr().DeclareItem(L"$Market");
  QevmsgField(market.r_Attr().DeclareItem(L"Config")).DeclareItem(L"CurrencyCode", QevmsgData(L"AUD"));
  QevmsgField set(market.DeclareItem(L"BHP"));
  QevmsgField inner(market.DeclareItem(L"Sub"));
  inner.r_Attr().DeclareItem(L"$Market");  // a market without a configuration
  QevmsgField innerSet(inner.DeclareItem(L"XYZ"));
  QevmsgField outside(country.DeclareItem(L"Loose"));

  struct Case {
    const char* what;
    QevmsgField node;
    int result;
    const wchar_t* code;
  };
  // The search goes from the node itself upwards and ends at the first market. XYZ meets Sub
  // first, and since that has no configuration the result is 0, although ASX above it has AUD.
  const Case cases[] = {{"a set right below a market", set, 1, L"AUD"},
                        {"the market itself", market, 1, L"AUD"},
                        {"the nearest market decides", innerSet, 0, L""},
                        {"outside any market", outside, 0, L""}};
  for (const Case& c : cases) {
    // Starts with a leftover value to show that a failed search empties the string.
    std::wstring code = L"stale";
    EXPECT_EQ(DStoreExtract_CurrencyCode(c.node, code), c.result) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
}

// The generated history trades Monday to Friday: January 2024 began on a Monday.
TEST(GeneratedHistory, TradesMondayToFriday) {
  dstoretest::HistoryOptions o;
  o.from = 20240101;
  o.to = 20240131;
  std::set<int> weekdays;
  // The 1st is a Monday, so day minus one, modulo 7, gives 0 for Monday up to 6 for Sunday; the
  // 6th gives 5, a Saturday. The exact set also requires that the gaps leave at least one of each
  // weekday.
  for (const dstoretest::Day& d : dstoretest::History(o)) weekdays.insert((d.date % 100 - 1) % 7);
  EXPECT_EQ(weekdays, (std::set<int>{0, 1, 2, 3, 4}));
}

// Day dates are the calendar's own for every kind of stored date: months of each length, a leap
// day and a day that does not exist, a day 0, a thirteenth month, years before 1900 and before
// 100; each week starts on the Monday the calendar gives.
TEST(Extract, DayAndWeekDatesAreTheCalendarsForEveryKindOfDate) {
  const std::vector<int> dates = {18500315, 18991229, 18991230, 18991231, 19000101, 19000228, 19000301,
                                  20190228, 20190229, 20190301, 20200131, 20200200, 20200228, 20200229,
                                  20200301, 20200430, 20200431, 20201231, 20201301, 991231,   1000101,
                                  99991230, 99991231};
  std::vector<Day> days;
  // Nodes keep the order of these calls, so the walk meets the years 99 and 100 after 2020. Day 0
  // and month 13 become nodes named D00 and M13.
  for (int d : dates) days.push_back(Bar(d, 10, 11, 9, 10, 100));
  const OHLCvsPeriodList list = Extract(MakeSet(days));
  // Multisets, because several dates can share the value 0: the ones with no valid time, and 30
  // December 1899, which is OLE day 0 itself.
  std::multiset<double> want, got, wantWeeks, gotWeeks;
  for (int d : dates) {
    const COleDateTime t = YYYYMMDD_COleTime(d);
    want.insert(t.IsValid() ? t.m_dt : 0);
  }
  for (const OHLCvsPeriod& p : list) {
    if (p.unit == u'D') {
      got.insert(p.date);
      // The expected week is worked out from the extracted day, which is sound because the days
      // themselves are compared with the calendar below.
      wantWeeks.insert(COleTime_SoWeek(COleDateTime(p.date)).m_dt);
    }
    if (p.unit == u'W') gotWeeks.insert(p.date);
  }
  EXPECT_EQ(got, want);
  // a week is made once for the days of it that follow each other
  EXPECT_EQ(std::set<double>(gotWeeks.begin(), gotWeeks.end()), std::set<double>(wantWeeks.begin(), wantWeeks.end()));
}
