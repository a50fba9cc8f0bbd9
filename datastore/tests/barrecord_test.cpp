/*
 * Pins the binary form of a bar record and the rules for reading, writing and merging it. Bars
 * built by hand are encoded, then checked byte by byte or decoded again. The sizes around 44 and
 * 56 bytes matter most: they decide whether a value is a bar at all and whether it carries shorts.
 * The last tests cover the node names and the fixture tree that the extraction tests build on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datastore/TavrinDStore.h"
#include "datastore/testing/dstoretest.h"

using dstore::Bar;
using dstore::kMissing;

namespace {

// Leaves the shorts members at their defaults, so the bar encodes to the 44-byte form until a test
// sets hasShorts.
Bar MakeBar(int date, double o, double h, double l, double c, double v) {
  Bar b;
  b.date = date;
  b.open = o;
  b.high = h;
  b.low = l;
  b.close = c;
  b.volume = v;
  return b;
}

// T may have at most 8 bytes, the width of the accumulator. For example, 20240102 is 0x0134D6E6,
// stored as E6 D6 34 01, and the loop puts these back at shifts 0, 8, 16 and 24.
template <typename T>
T At(const unsigned char* p, std::size_t off) {
  // little-endian by hand, independent of the codec
  std::uint64_t u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) u |= std::uint64_t(p[off + i]) << (8 * i);
  T v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

}  // namespace

TEST(BarRecord, BytesSitAtTheirOffsetsAndReadBackUnaligned) {
  Bar b = MakeBar(20240102, 1.5, 2.25, 1.125, 2.0, 12345.0);
  b.hasShorts = true;
  b.shorts = 777.0;
  b.share = 1234;
  // one byte in, so the record is read at an odd address
  unsigned char buf[1 + dstore::kBarShortsBytes] = {};
  ASSERT_EQ(dstore::EncodeBar(b, buf + 1), 56u);
  const unsigned char* p = buf + 1;
  // The fields are packed without padding: a 4-byte date, five 8-byte values up to 4 + 5 * 8 = 44,
  // then 8 bytes of shorts and 4 of share, which makes 56.
  EXPECT_EQ(At<std::int32_t>(p, 0), 20240102);
  EXPECT_EQ(At<double>(p, 4), 1.5);
  EXPECT_EQ(At<double>(p, 12), 2.25);
  EXPECT_EQ(At<double>(p, 20), 1.125);
  EXPECT_EQ(At<double>(p, 28), 2.0);
  EXPECT_EQ(At<double>(p, 36), 12345.0);
  EXPECT_EQ(At<double>(p, 44), 777.0);
  EXPECT_EQ(At<std::int32_t>(p, 52), 1234);

  struct Case {
    std::size_t size;
    bool ok, shorts;
  };
  // The same 56 bytes are offered under four lengths. At 55 the shorts are incomplete, so the
  // record still reads as a plain bar with shorts missing and share 0.
  for (Case c : {Case{43, false, false}, Case{44, true, false}, Case{55, true, false}, Case{56, true, true}}) {
    Bar out;
    out.date = -1;
    EXPECT_EQ(dstore::DecodeBar(p, c.size, out), c.ok) << c.size;
    if (!c.ok) {
      EXPECT_EQ(out.date, -1) << "a short record leaves the output alone";
      continue;
    }
    EXPECT_EQ(out.date, 20240102);
    EXPECT_EQ(out.close, 2.0);
    EXPECT_EQ(out.hasShorts, c.shorts) << c.size;
    EXPECT_EQ(out.shorts, c.shorts ? 777.0 : kMissing);
    EXPECT_EQ(out.share, c.shorts ? 1234 : 0);
  }
}

TEST(BarRecord, OnlyByteValuesOfFortyFourBytesAreBars) {
  Bar b = MakeBar(20200105, 1, 2, 0.5, 1.5, 10);
  EXPECT_TRUE(dstore::IsBarRecord(dstore::BarData(b)));
  EXPECT_FALSE(dstore::HasShortsRecord(dstore::BarData(b)));
  b.hasShorts = true;
  EXPECT_TRUE(dstore::HasShortsRecord(dstore::BarData(b)));
  // The bar has shorts here, so its 56 bytes are cut to 43, one short of the smallest bar.
  EXPECT_FALSE(dstore::IsBarRecord(dstoretest::Record(b, 43)));
  // a long text is 44 bytes and more, but no record
  EXPECT_FALSE(dstore::IsBarRecord(QevmsgData(L"a text of more than eleven characters")));
  EXPECT_FALSE(dstore::IsBarRecord(QevmsgData(2.5)));
  Bar out;
  EXPECT_FALSE(dstore::ReadBar(QevmsgData(L"a text of more than eleven characters"), out));
}

TEST(BarRecord, PresenceThresholdsDifferOnlyBetweenReadAndWrite) {
  struct Case {
    double v;
    bool read, write;
  };
  // The two tests part at 5e-7 and 1e-6: both values are worth writing, yet neither reads as
  // present. The read limit is therefore strict, as 1e-6 itself falls below it.
  const Case cases[] = {
      {kMissing, false, false}, {-1.0, false, false}, {0.0, false, false}, {1e-7, false, false},
      {5e-7, false, true},      {1e-6, false, true},  {2e-6, true, true},  {0.01, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dstore::IsPresent(c.v), c.read) << c.v;
    EXPECT_EQ(dstore::IsPresentToWrite(c.v), c.write) << c.v;
  }
  // This is the lowest finite double, so a plain greater-than comparison already treats it as
  // absent.
  EXPECT_EQ(kMissing, -1.7976931348623157e308);
}

TEST(BarRecord, WritingNeverShortensARecord) {
  Bar withShorts = MakeBar(20200105, 1, 2, 0.5, 1.5, 10);
  withShorts.hasShorts = true;
  withShorts.shorts = 99;
  withShorts.share = 7;

  // a 44-byte bar into a 56-byte record: the shorts stay
  QevmsgData v = dstore::BarData(withShorts);
  dstore::WriteBar(v, MakeBar(20200105, 3, 4, 2.5, 3.5, 20));
  Bar out;
  ASSERT_TRUE(dstore::ReadBar(v, out));
  EXPECT_EQ(v.c_size(), 56u);
  EXPECT_EQ(out.open, 3);
  EXPECT_EQ(out.shorts, 99);
  EXPECT_EQ(out.share, 7);

  // bytes past 56 are someone else's
  std::vector<unsigned char> longer(60, 0xAB);
  // Encoding fills the first 56 of the 60 bytes, so bytes 56 to 59 keep 0xAB and the last one
  // shows whether the later write reached past its record.
  dstore::EncodeBar(withShorts, longer.data());
  QevmsgData l = QevmsgData::Bytes(longer.data(), longer.size());
  dstore::WriteBar(l, MakeBar(20200106, 5, 6, 4, 5, 1));
  ASSERT_EQ(l.c_size(), 60u);
  EXPECT_EQ(l.data()[59], 0xAB);
  ASSERT_TRUE(dstore::ReadBar(l, out));
  EXPECT_EQ(out.date, 20200106);
  EXPECT_EQ(out.shorts, 99);

  // a 44-byte record grows for shorts; a short or foreign value becomes a new record
  for (QevmsgData start : {dstore::BarData(MakeBar(1, 1, 1, 1, 1, 1)), dstoretest::Record(withShorts, 20),
                           QevmsgData(L"text")}) {
    dstore::WriteBar(start, withShorts);
    ASSERT_TRUE(dstore::ReadBar(start, out));
    EXPECT_EQ(start.c_size(), 56u);
    EXPECT_EQ(out.date, 20200105);
    EXPECT_EQ(out.shorts, 99);
  }
}

TEST(BarRecord, MergeTakesPresentSourceValuesFieldByField) {
  // Zero and negative values count as absent just as kMissing does, on the destination side and on
  // the source side.
  const double kAbsent[] = {kMissing, 0.0, -3.0};
  for (int overwrite = 0; overwrite < 2; ++overwrite) {
    for (double absent : kAbsent) {
      // destination: open present, high absent; source: open and high present, low absent
      Bar dst = MakeBar(20200105, 10, absent, 8, absent, absent);
      Bar src = MakeBar(20200107, 11, 12, absent, 11.5, 500);
      // The result tells whether anything changed. It is true even without overwrite, because
      // high, close and volume are filled.
      EXPECT_TRUE(dstore::MergeBar(dst, src, overwrite != 0));
      EXPECT_EQ(dst.date, 20200105) << "the destination keeps its date";
      EXPECT_EQ(dst.open, overwrite ? 11 : 10);
      EXPECT_EQ(dst.high, 12) << "an absent value is filled either way";
      EXPECT_EQ(dst.low, 8) << "an absent source value never replaces";
      EXPECT_EQ(dst.close, 11.5);
      EXPECT_EQ(dst.volume, 500);
      EXPECT_FALSE(dst.hasShorts);
    }
  }
  // shorts travel with their share and make the record the 56-byte form
  Bar dst = MakeBar(20200105, 10, 11, 9, 10, 100);
  Bar src = MakeBar(20200105, kMissing, kMissing, kMissing, kMissing, kMissing);
  src.hasShorts = true;
  src.shorts = 40;
  src.share = 3;
  // The five source prices are missing, so the shorts pair alone accounts for the change.
  EXPECT_TRUE(dstore::MergeBar(dst, src, false));
  EXPECT_TRUE(dst.hasShorts);
  EXPECT_EQ(dst.shorts, 40);
  EXPECT_EQ(dst.share, 3);
  EXPECT_EQ(dst.close, 10);
  Bar again = dst;
  EXPECT_FALSE(dstore::MergeBar(again, dst, true)) << "merging equal values changes nothing";
  src.shorts = 0;  // present-looking form, absent value
  src.share = 9;
  // The share follows its shorts: with shorts absent, the 9 is not taken even under overwrite.
  EXPECT_FALSE(dstore::MergeBar(dst, src, true));
  EXPECT_EQ(dst.share, 3);
}

TEST(BarRecord, NodeNamesGiveTheirUnit) {
  struct Case {
    const wchar_t* name;
    wchar_t unit;
  };
  // Letters are matched by case, and an empty or null name gives 0, the value on which ForEachBar
  // passes a node over.
  const Case cases[] = {{L"Y2024", L'Y'}, {L"Q1", L'Q'}, {L"M03", L'M'}, {L"W12", L'W'}, {L"D05", L'D'},
                        {L"X2024", 0},    {L"d05", 0},   {L"", 0},      {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(dstore::PeriodUnitOf(c.name), c.unit);
}

TEST(BarRecord, FixtureBuildsYearMonthDayNodesWithPlaceholders) {
  QevmsgField set = dstoretest::MakeSet({dstoretest::Bar(20231229, 1, 2, 0.5, 1.5, 10),
                                         dstoretest::BarShorts(20240102, 2, 3, 1, 2.5, 20, 5, 1)},
                                        {{.date = 20240102, .type = 1, .before = 1, .after = 2}});
  ASSERT_EQ(set.r_Desc().GetCount(), 2u);
  QevmsgField y(set.r_Desc().GetAt(1));
  EXPECT_STREQ(y.c_name(), L"Y2024");
  Bar out;
  // A placeholder is a full bar record with missing values. It has to pass as a bar, or the walk
  // would skip the year with all its days.
  ASSERT_TRUE(dstore::ReadBar(y.c_data(), out));
  EXPECT_EQ(out.date, 20240101);
  EXPECT_EQ(out.open, kMissing);
  QevmsgField d = dstoretest::DayNode(set, 20240102);
  ASSERT_TRUE(d);
  EXPECT_STREQ(d.c_name(), L"D02");
  EXPECT_EQ(d.c_data().c_size(), 56u);
  EXPECT_TRUE(d.r_Attr().Exists(L"Split"));
}
