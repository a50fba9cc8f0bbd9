/*
 * Tests how frames are recognised in a byte stream: the rules for the 8-byte head, the scan for a
 * head among noise, and the reader that cuts out whole frames. A head is a little-endian word,
 * holding a layout generation, two flag bits and a 24-bit size, followed by that word's
 * complement. Frame builds complete frames, while RawHead takes any word, including ones the rules
 * forbid. The reader tests add bytes and then call Next; once it has refused, it needs Reset
 * before it delivers again.
 */
#include "peer/connections/codec/zypframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace zypframe;

namespace {

// Body bytes count up from the fill, so a copy shifted by a byte does not compare equal. The total
// must be at least 8 for the head to fit.
std::vector<std::uint8_t> Frame(std::uint32_t total, std::uint32_t flags = 0, std::uint8_t fill = 0x5A) {
  std::vector<std::uint8_t> f(total, fill);
  WriteHead(f.data(), total, flags);
  for (std::uint32_t i = 8; i < total; ++i) f[i] = std::uint8_t(fill + i);
  return f;
}

// A head word with an arbitrary top byte and a matching check word.
std::vector<std::uint8_t> RawHead(std::uint32_t word) {
  std::vector<std::uint8_t> h(8);
  StoreLe32(h.data(), word);
  StoreLe32(h.data() + 4, ~word);
  return h;
}

}  // namespace

TEST(FrameHead, GenerationAndSizeRules) {
  struct Case {
    std::uint32_t word;
    HeadStatus want;
    const wchar_t* text;
  } cases[] = {
      {0xA4000010, HeadStatus::kOk, L""},
      {0xA5000010, HeadStatus::kOk, L""},  // flag bits ride along
      {0xA6000010, HeadStatus::kOk, L""},
      {0xA7000010, HeadStatus::kOk, L""},
      {0xA8000010, HeadStatus::kUnknownLayout,
       L"Message image layout generation 0xA8 is not this build's 0xA4 (a layout this build does not implement)"},
      {0x03000010, HeadStatus::kPreSentinel,
       L"Message image layout generation 0x00 is not this build's 0xA4 (a pre-sentinel peer)"},
      {0x000000A4, HeadStatus::kPreSentinel,
       L"Message image layout generation 0x00 is not this build's 0xA4 (a pre-sentinel peer)"},
      {0x100000A4, HeadStatus::kOppositeEndian,
       L"Message image layout generation 0x10 is not this build's 0xA4 (opposite endianness)"},
      {0xA4000009, HeadStatus::kOk, L""},
      {0xA4000008, HeadStatus::kUndersize, L"Undersized message (8) below minimum header size (9)"},
      {0xA4008000, HeadStatus::kOk, L""},
      {0xA4008001, HeadStatus::kOversize, L"Attempt to exceed maximum (32768) buffer size (32769)"},
  };
  for (const Case& c : cases) {
    auto h = RawHead(c.word);
    Head head;
    // The low two bits of the top byte are flags and do not count towards the generation: 0xA7 is
    // taken as 0xA4 and 0x03 as 0x00. Generation zero also wins over a low byte of 0xA4, which
    // otherwise marks the opposite byte order.
    HeadStatus st = CheckHead(h.data(), 0x8000, &head);
    EXPECT_EQ(st, c.want) << std::hex << c.word;
    EXPECT_EQ(HeadStatusText(st, head, 0x8000), c.text) << std::hex << c.word;
  }
  auto bad = RawHead(0xA4000010);
  bad[5] ^= 0x40;
  EXPECT_EQ(CheckHead(bad.data(), 0x8000), HeadStatus::kBadCheck);
}

TEST(FrameHead, WriteHeadKeepsFlagsAndSize) {
  std::uint8_t h[8];
  WriteHead(h, 0x123456, 2);
  Head head;
  ASSERT_EQ(CheckHead(h, kMaxExpressible, &head), HeadStatus::kOk);
  EXPECT_EQ(head.Size(), 0x123456u);
  EXPECT_EQ(head.Flags(), 2u);
  EXPECT_EQ(h[3], 0xA6);
}

TEST(FrameHead, SendSizeAgainstAgreedMaximum) {
  EXPECT_TRUE(SendSizeAllowed(0x8000, 0x8000));
  EXPECT_FALSE(SendSizeAllowed(0x8001, 0x8000));
  EXPECT_FALSE(SendSizeAllowed(8, 0x8000));
  // A maximum of 0 leaves the 24-bit size field as the upper limit, so 0xFFFFFF is the largest
  // size that passes.
  EXPECT_TRUE(SendSizeAllowed(0xFFFFFF, 0));
  EXPECT_FALSE(SendSizeAllowed(0x1000000, 0));
}

TEST(FrameScan, FindsHeadAtAnyOffsetAndKeepsTail) {
  for (std::size_t off : {0u, 1u, 7u, 8u, 1000u}) {
    std::vector<std::uint8_t> buf(off, 0x11);
    auto f = Frame(20);
    buf.insert(buf.end(), f.begin(), f.end());
    bool found = false;
    EXPECT_EQ(ScanForHead(buf.data(), buf.size(), &found), off);
    EXPECT_TRUE(found);
  }
  std::vector<std::uint8_t> noise(100, 0x11);
  bool found = true;
  EXPECT_EQ(ScanForHead(noise.data(), noise.size(), &found), 93u);  // the last 7 may start a head
  EXPECT_FALSE(found);
  EXPECT_EQ(ScanForHead(noise.data(), 7, &found), 0u);
}

TEST(FrameReader, SkipsGarbageThenDeliversFramesWhateverTheChunking) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> stream;
  // Setting bit 0 in every byte keeps a head from lying wholly inside the garbage: a check byte is
  // the complement of the byte four places before it, so one of the two must be even.
  for (int i = 0; i < 37; ++i) stream.push_back(std::uint8_t(rng()) | 1);  // garbage
  std::vector<std::vector<std::uint8_t>> frames = {Frame(9), Frame(100, 1), Frame(0x8000, 3), Frame(12)};
  for (auto& f : frames) stream.insert(stream.end(), f.begin(), f.end());

  // Fed, or read straight into the reader's room (a small least room, so that what is buffered
  // moves to the front often; the room's bytes past those counted in must not count).
  for (bool direct : {false, true}) {
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(4096), stream.size()}) {
      SCOPED_TRACE(testing::Message() << (direct ? "room" : "feed") << " chunk " << chunk);
      FrameReader r;
      std::vector<std::vector<std::uint8_t>> got;
      std::vector<std::uint8_t> frame;
      for (std::size_t at = 0; at < stream.size();) {
        std::size_t n = std::min(chunk, stream.size() - at);
        if (direct) {
          std::size_t room = 0;
          std::uint8_t* to = r.Room(std::max<std::size_t>(r.Wanted(), 16), 64, &room);
          ASSERT_GE(room, std::max<std::size_t>(r.Wanted(), 16));
          n = std::min(n, room);
          std::copy_n(stream.data() + at, n, to);
          std::fill(to + n, to + room, std::uint8_t(0xA4));
          r.Commit(n);
        } else {
          r.Feed(stream.data() + at, n);
        }
        at += n;
        // One chunk can finish several frames, and the whole stream in one chunk finishes all
        // four, so Next is drained before more bytes are added.
        FrameReader::Result res;
        while ((res = r.Next(frame)) == FrameReader::Result::kFrame) got.push_back(frame);
        ASSERT_EQ(res, FrameReader::Result::kNeedMore);
      }
      EXPECT_EQ(got, frames);
      EXPECT_EQ(r.Skipped(), 37u);
      EXPECT_EQ(r.Buffered(), 0u);
    }
  }
}

TEST(FrameReader, RefusesAndStaysRefused) {
  struct Case {
    std::uint32_t word;
    HeadStatus want;
  } cases[] = {{0xA4008001, HeadStatus::kOversize},
               {0xA4000008, HeadStatus::kUndersize},
               {0xA8000010, HeadStatus::kUnknownLayout}};
  for (const Case& c : cases) {
    FrameReader r(0x8000);
    auto h = RawHead(c.word);
    auto good = Frame(16);
    r.Feed(h.data(), h.size());
    // A valid frame sits right behind the bad head, yet the second Next still refuses: the reader
    // does not search past a head it has refused.
    r.Feed(good.data(), good.size());
    std::vector<std::uint8_t> frame;
    EXPECT_EQ(r.Next(frame), FrameReader::Result::kRefused);
    EXPECT_EQ(r.Refusal(), c.want);
    EXPECT_EQ(r.Next(frame), FrameReader::Result::kRefused);  // the link is discontinued
    // Reset clears both the refusal and the bad head, so the same reader can start on a new
    // stream.
    r.Reset();
    r.Feed(good.data(), good.size());
    EXPECT_EQ(r.Next(frame), FrameReader::Result::kFrame);
  }
}

TEST(FrameReader, MaximumSizeFollowsSetting) {
  FrameReader r(100);
  auto f = Frame(100);
  r.Feed(f.data(), f.size());
  std::vector<std::uint8_t> frame;
  EXPECT_EQ(r.Next(frame), FrameReader::Result::kFrame);
  // The new maximum applies to frames read from now on: the same 100 bytes pass under 100 and fail
  // under 99.
  r.SetMaxRecv(99);
  r.Feed(f.data(), f.size());
  EXPECT_EQ(r.Next(frame), FrameReader::Result::kRefused);
  EXPECT_EQ(r.Refusal(), HeadStatus::kOversize);
}

TEST(FrameReader, WantedCountsMissingBytes) {
  FrameReader r;
  EXPECT_EQ(r.Wanted(), 8u);
  auto f = Frame(50);
  r.Feed(f.data(), 10);
  std::vector<std::uint8_t> frame;
  EXPECT_EQ(r.Next(frame), FrameReader::Result::kNeedMore);
  // The head gives a size of 50 and 10 bytes are in, which leaves 40.
  EXPECT_EQ(r.Wanted(), 40u);
  r.Feed(f.data() + 10, 40);
  EXPECT_EQ(r.Next(frame), FrameReader::Result::kFrame);
  EXPECT_EQ(frame, f);
}
