// Split preprocessing and the adjustment the extraction makes from it.
#include <gtest/gtest.h>

#include <vector>

#include "datastore/TavrinDStore.h"
#include "datastore/testing/dstoretest.h"

using dstoretest::Bar;
using dstoretest::Day;
using dstoretest::MakeSet;
using dstoretest::Split;

namespace {

// Ten trading days from Monday 6 January 2020, each at 100 with 1,000 shares traded.
std::vector<Day> TenDays() {
  std::vector<Day> days;
  // The 11th and 12th are left out as a weekend, so positions and dates drift apart: day 4 is the
  // 10th and day 5 the 13th.
  for (int d : {6, 7, 8, 9, 10, 13, 14, 15, 16, 17}) days.push_back(Bar(20200100 + d, 100, 100, 100, 100, 1000));
  return days;
}
int DayDate(int i) { return TenDays()[i].date; }

std::vector<OHLCvsPeriod> Days(const QevmsgField& set) {
  OHLCvsPeriodList list;
  DStoreExtract_OHLCvsItems(set, list);
  std::vector<OHLCvsPeriod> days;
  for (const OHLCvsPeriod& p : list)
    if (p.unit == u'D') days.push_back(p);
  return days;
}

// The handle tests false when the day has no split record, which the tests use to check that a
// record was removed.
QevmsgField Record(const QevmsgField& set, int date) {
  QevmsgField day = dstoretest::DayNode(set, date);
  return QevmsgField(day.r_Attr().SelectObject(L"Split"));
}

}  // namespace

TEST(Splits, ExtractionAdjustsEachRegimeByItsFactors) {
  struct Case {
    const char* what;
    std::vector<Split> splits;
    bool preprocess;
    // What preprocessing returns: the splits that adjust something. Records of unknown kind and a
    // split on the first day are not counted.
    int count;
    // Two splits traced: 1 into 2 on day 3 and 1 into 3 on day 6. Days 0 to 2 lie before both and
    // get 1/2 * 1/3 = 1/6, days 3 to 5 get 1/3, and from day 6 on prices stay. Volume gets the
    // inverse, 6, 3 and 1. The day of a split already trades at the new price, so it belongs to
    // the later regime.
    std::vector<double> price;  // multiplier per day
    std::vector<double> volume;
    // The kind shown on each day. It is the record's type on a split's own day and 0 elsewhere,
    // and also 0 throughout a set that has no base marker.
    std::vector<int> kind;
  };
  const std::vector<double> one(10, 1.0);
  const std::vector<int> none(10, 0);
  const Case cases[] = {
      {"no marker: read unadjusted",
       {{.date = DayDate(4), .type = 1, .before = 1, .after = 2, .number = 1, .pfactor = 1, .vfactor = 1}},
       false, 0, one, one, none},
      {"one split of 1 into 2",
       {{.date = DayDate(4), .type = 1, .before = 1, .after = 2}},
       true, 1,
       {.5, .5, .5, .5, 1, 1, 1, 1, 1, 1},
       {2, 2, 2, 2, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"two splits make three regimes",
       {{.date = DayDate(3), .type = 1, .before = 1, .after = 2}, {.date = DayDate(6), .type = 1, .before = 1, .after = 3}},
       true, 2,
       {1. / 6, 1. / 6, 1. / 6, 1. / 3, 1. / 3, 1. / 3, 1, 1, 1, 1},
       {6, 6, 6, 3, 3, 3, 1, 1, 1, 1},
       {0, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
      {"a reverse split of 4 into 1",
       {{.date = DayDate(4), .type = 2, .before = 4, .after = 1}},
       true, 1,
       {4, 4, 4, 4, 1, 1, 1, 1, 1, 1},
       {.25, .25, .25, .25, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
      {"a reverse split stored with its counts the other way round reads by its counts",
       {{.date = DayDate(4), .type = 2, .before = 1, .after = 4}},
       true, 1,
       {.25, .25, .25, .25, 1, 1, 1, 1, 1, 1},
       {4, 4, 4, 4, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
      {"a split stored as 4 into 1 reads by its counts too",
       {{.date = DayDate(4), .type = 1, .before = 4, .after = 1}},
       true, 1,
       {4, 4, 4, 4, 1, 1, 1, 1, 1, 1},
       {.25, .25, .25, .25, 1, 1, 1, 1, 1, 1},
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"a demerger keeping 0.85",
       {{.date = DayDate(4), .type = 3, .demerge = 0.85}},
       true, 1,
       {.85, .85, .85, .85, 1, 1, 1, 1, 1, 1},
       one,
       {0, 0, 0, 0, 3, 0, 0, 0, 0, 0}},
      {"a real split on the first day keeps its kind and adjusts nothing",
       {{.date = DayDate(0), .type = 1, .before = 1, .after = 2}, {.date = DayDate(5), .type = 1, .before = 1, .after = 2}},
       true, 1,
       {.5, .5, .5, .5, .5, 1, 1, 1, 1, 1},
       {2, 2, 2, 2, 2, 1, 1, 1, 1, 1},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"unknown kinds lose their record",
       {{.date = DayDate(2), .type = 0}, {.date = DayDate(4), .type = 7}, {.date = DayDate(6), .type = -1}},
       true, 0, one, one, none},
  };
  for (const Case& c : cases) {
    QevmsgField set = MakeSet(TenDays(), c.splits);
    // Without this step the first day has no base marker, and extraction then ignores even a
    // record that carries factors of its own.
    if (c.preprocess) {
      EXPECT_EQ(QVStorePreprocess_OHLCvsSplits(set), c.count) << c.what;
    }
    const std::vector<OHLCvsPeriod> days = Days(set);
    // Fatal, because the loop below indexes ten days without checking again.
    ASSERT_EQ(days.size(), 10u);
    for (int i = 0; i < 10; ++i) {
      // Factors such as 1/6 are products of rounded values, so the comparison allows for a few
      // units in the last place.
      EXPECT_DOUBLE_EQ(days[i].close, 100 * c.price[i]) << c.what << ", day " << i;
      EXPECT_DOUBLE_EQ(days[i].open, 100 * c.price[i]) << c.what << ", day " << i;
      EXPECT_DOUBLE_EQ(days[i].volume, 1000 * c.volume[i]) << c.what << ", day " << i;
      EXPECT_EQ(days[i].splitKind, c.kind[i]) << c.what << ", day " << i;
    }
  }
}

TEST(Splits, PreprocessingNumbersRecordsAndMultipliesTheirFactors) {
  // A split that changes price and volume, a demerger that changes price alone, and an unknown
  // type. The base factors are thus 0.5 * 0.8 = 0.4 for price and 2 * 1 = 2 for volume.
  QevmsgField set = MakeSet(TenDays(), {{.date = DayDate(3), .type = 1, .before = 1, .after = 2},
                                        {.date = DayDate(6), .type = 3, .demerge = 0.8},
                                        {.date = DayDate(8), .type = 9}});
  for (int pass = 0; pass < 2; ++pass) {  // the same answer again: it is idempotent
    EXPECT_EQ(QVStorePreprocess_OHLCvsSplits(set), 2);
    QevmsgField base = Record(set, DayDate(0));
    ASSERT_TRUE(base) << pass;
    EXPECT_EQ(base.c_uint(), 2u);
    // Type 0 sets the base marker apart from a real split on the first day, which would keep its
    // own type.
    EXPECT_EQ(base.SelectItem(L"Type").c_uint(), 0u);
    EXPECT_DOUBLE_EQ(base.SelectItem(L"PFactor").c_double(), 0.5 * 0.8);
    EXPECT_DOUBLE_EQ(base.SelectItem(L"VFactor").c_double(), 2.0);
    QevmsgField first = Record(set, DayDate(3));
    // A split's value is its position, counted from 1 in date order, whereas the base marker's
    // value is the total.
    EXPECT_EQ(first.c_uint(), 1u);
    EXPECT_DOUBLE_EQ(first.SelectItem(L"PFactor").c_double(), 0.8) << "the factors of the splits after it";
    EXPECT_DOUBLE_EQ(first.SelectItem(L"VFactor").c_double(), 1.0);
    QevmsgField second = Record(set, DayDate(6));
    EXPECT_EQ(second.c_uint(), 2u);
    // No split follows this one, so its factor is 1. Its own ratio stays in Demerge and counts
    // towards the records before it.
    EXPECT_DOUBLE_EQ(second.SelectItem(L"PFactor").c_double(), 1.0);
    EXPECT_DOUBLE_EQ(second.SelectItem(L"Demerge").c_double(), 0.8);
    EXPECT_FALSE(Record(set, DayDate(8)));
  }
  // every split removed: the base marker no longer counts any, and reads as no adjustment
  dstoretest::DayNode(set, DayDate(3)).r_Attr().Delete(L"Split");
  dstoretest::DayNode(set, DayDate(6)).r_Attr().Delete(L"Split");
  // The base marker stays in place and is rewritten, so the factors of the earlier passes must not
  // remain in it; otherwise the closes below would still be scaled by 0.4.
  EXPECT_EQ(QVStorePreprocess_OHLCvsSplits(set), 0);
  EXPECT_EQ(Record(set, DayDate(0)).c_uint(), 0u);
  EXPECT_DOUBLE_EQ(Record(set, DayDate(0)).SelectItem(L"PFactor").c_double(), 1.0);
  for (const OHLCvsPeriod& p : Days(set)) EXPECT_EQ(p.close, 100);
}

TEST(Splits, AnEmptySetHasNothingToNumber) {
  QevmsgField set(L"Empty");
  EXPECT_EQ(QVStorePreprocess_OHLCvsSplits(set), 0);
  // The one node is the set itself. With no first day to put a base marker on, preprocessing must
  // not create one.
  EXPECT_EQ(set.CountNodes(), 1u);
}
