/*
 * Checks record framing both ways: Encode puts a four-byte length before the data, and
 * RecordReader gathers fed bytes and gives back one payload per Next call.
 */
#include "peer/connections/codec/zypbstr.h"

#include <gtest/gtest.h>

using namespace zypbstr;

TEST(BstrRecords, TenDataBytesGoOutAsFourteen) {
  const std::uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<std::uint8_t> rec;
  ASSERT_TRUE(Encode(data, 10, rec));
  ASSERT_EQ(rec.size(), 14u);
  // The length counts its own prefix, low byte first: 10 + 4 = 14 = 0x0E.
  EXPECT_EQ(std::vector<std::uint8_t>(rec.begin(), rec.begin() + 4), (std::vector<std::uint8_t>{0x0E, 0, 0, 0}));
  RecordReader r;
  std::vector<std::uint8_t> got;
  for (std::uint8_t b : rec) {  // one byte at a time
    // Asked with 0 to 13 bytes held, so even a complete prefix yields no partial record.
    EXPECT_EQ(r.Next(got), RecordReader::Result::kNeedMore);
    r.Feed(&b, 1);
  }
  ASSERT_EQ(r.Next(got), RecordReader::Result::kRecord);
  EXPECT_EQ(got, std::vector<std::uint8_t>(data, data + 10));
}

TEST(BstrRecords, EmptyRecordsKeepTheStreamMoving) {
  // Lengths 4, 0 and 6; the last covers its prefix plus two data bytes.
  std::vector<std::uint8_t> stream = {4, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 'h', 'i'};
  RecordReader r;
  r.Feed(stream.data(), stream.size());
  std::vector<std::uint8_t> got;
  ASSERT_EQ(r.Next(got), RecordReader::Result::kRecord);
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(r.Next(got), RecordReader::Result::kRecord);  // length 0: a bare prefix
  EXPECT_TRUE(got.empty());
  ASSERT_EQ(r.Next(got), RecordReader::Result::kRecord);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_EQ(r.Next(got), RecordReader::Result::kNeedMore);
}

TEST(BstrRecords, LengthAboveCapacityIsAnOverrun) {
  RecordReader r(100);
  // The capacity includes the prefix: 96 + 4 = 100.
  std::vector<std::uint8_t> ok(96, 7), rec;
  ASSERT_TRUE(Encode(ok.data(), ok.size(), rec));  // exactly the capacity
  r.Feed(rec.data(), rec.size());
  std::vector<std::uint8_t> got;
  EXPECT_EQ(r.Next(got), RecordReader::Result::kRecord);
  // The prefix alone triggers the overrun; no body byte is needed.
  const std::uint8_t over[4] = {101, 0, 0, 0};
  r.Feed(over, 4);
  EXPECT_EQ(r.Next(got), RecordReader::Result::kOverrun);
  EXPECT_EQ(r.OverrunText(), L"Recv(101 vs 100) bytes failed\nAttempted buffer overrun");
  // The overrun persists on a repeated call.
  EXPECT_EQ(r.Next(got), RecordReader::Result::kOverrun);
}
