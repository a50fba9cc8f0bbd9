#include "peer/connections/codec/zypframeseal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "peer/connections/codec/zypeeriogcm.h"
#include "peer/connections/codec/zypframe.h"

using namespace zypframe;

namespace {

std::vector<std::uint8_t> ClearFrame(std::uint32_t total, std::uint32_t flags = 0) {
  std::vector<std::uint8_t> f(total);
  WriteHead(f.data(), total, flags);
  for (std::uint32_t i = 8; i < total; ++i) f[i] = std::uint8_t(i * 7);
  return f;
}

struct Link {
  ZypeerioGcm a, b;
  Link() {
    std::uint8_t key[32] = {9, 8, 7};
    a.SetKey(key, 32, 1, 0);
    b.SetKey(key, 32, 0, 0);
  }
};

}  // namespace

// Sealed frames cross a byte stream with noise in front, are found by the reader and open in order.
TEST(FrameSeal, StreamOfSealedFramesRoundTrips) {
  Link link;
  std::vector<std::vector<std::uint8_t>> clear = {ClearFrame(9), ClearFrame(300, 1), ClearFrame(4000, 3)};
  std::vector<std::uint8_t> wire(13, 0xEE);
  for (auto& f : clear) {
    std::vector<std::uint8_t> sealed;
    ASSERT_EQ(SealFrame(link.a, f.data(), f.size(), kDefaultMax, sealed), SealStatus::kOk);
    EXPECT_EQ(sealed.size(), f.size() + 28);
    Head sealedHead, clearHead;
    ASSERT_EQ(CheckHead(sealed.data(), kDefaultMax, &sealedHead), HeadStatus::kOk);
    ASSERT_EQ(CheckHead(f.data(), kDefaultMax, &clearHead), HeadStatus::kOk);
    EXPECT_EQ(sealedHead.Flags(), clearHead.Flags());
    wire.insert(wire.end(), sealed.begin(), sealed.end());
  }
  FrameReader reader;
  reader.Feed(wire.data(), wire.size());
  std::vector<std::uint8_t> frame, opened;
  for (auto& f : clear) {
    ASSERT_EQ(reader.Next(frame), FrameReader::Result::kFrame);
    ASSERT_TRUE(OpenFrame(link.b, frame.data(), frame.size(), opened));
    EXPECT_EQ(opened, f);
  }
  EXPECT_EQ(reader.Skipped(), 13u);
}

// Once a cipher is installed a clear frame does not open (the codec reports it as a cipher
// exception) and the next sealed frame still does.
TEST(FrameSeal, ClearFrameAfterCipherDoesNotOpen) {
  Link link;
  auto clear = ClearFrame(64);
  std::vector<std::uint8_t> opened, sealed;
  EXPECT_FALSE(OpenFrame(link.b, clear.data(), clear.size(), opened));
  ASSERT_EQ(SealFrame(link.a, clear.data(), clear.size(), 0, sealed), SealStatus::kOk);
  EXPECT_TRUE(OpenFrame(link.b, sealed.data(), sealed.size(), opened));
}

TEST(FrameSeal, RefusesOversizedBeforeSealingAndBadInput) {
  Link link;
  std::vector<std::uint8_t> out;
  auto fits = ClearFrame(kDefaultMax - 28);
  EXPECT_EQ(SealFrame(link.a, fits.data(), fits.size(), kDefaultMax, out), SealStatus::kOk);
  auto over = ClearFrame(kDefaultMax - 27);
  EXPECT_EQ(SealFrame(link.a, over.data(), over.size(), kDefaultMax, out), SealStatus::kTooLarge);
  EXPECT_EQ(link.a.SendCounter(), 1u);  // the refused frame used no nonce
  auto f = ClearFrame(20);
  f[6] ^= 1;
  EXPECT_EQ(SealFrame(link.a, f.data(), f.size(), 0, out), SealStatus::kBadFrame);
  auto g = ClearFrame(20);
  EXPECT_EQ(SealFrame(link.a, g.data(), 19, 0, out), SealStatus::kBadFrame);  // head says more
}

TEST(FrameSeal, ChangedHeadDoesNotOpen) {
  Link link;
  auto f = ClearFrame(40, 0);
  std::vector<std::uint8_t> sealed, opened;
  ASSERT_EQ(SealFrame(link.a, f.data(), f.size(), 0, sealed), SealStatus::kOk);
  auto flipped = sealed;
  WriteHead(flipped.data(), std::uint32_t(flipped.size()), 1);  // same size, other flags
  EXPECT_FALSE(OpenFrame(link.b, flipped.data(), flipped.size(), opened));
  EXPECT_TRUE(OpenFrame(link.b, sealed.data(), sealed.size(), opened));
  EXPECT_EQ(opened, f);
}

// Sealing at an offset of a buffer that keeps its size writes only the new frame; opening into a
// kept buffer gives the clear frame and its length, and a frame that does not open gives nothing.
TEST(FrameSeal, KeptBuffersAreWrittenInPlace) {
  Link link;
  const std::vector<std::uint8_t> f1 = ClearFrame(500, 2), f2 = ClearFrame(40);
  std::vector<std::uint8_t> out(2000, 0xAB);  // larger than both frames: nothing grows or shrinks
  std::size_t end1 = 0, end2 = 0;
  ASSERT_EQ(SealFrameAt(link.a, f1.data(), f1.size(), kDefaultMax, out, 0, &end1), SealStatus::kOk);
  ASSERT_EQ(SealFrameAt(link.a, f2.data(), f2.size(), kDefaultMax, out, end1, &end2), SealStatus::kOk);
  EXPECT_EQ(end1, f1.size() + 28);
  EXPECT_EQ(end2, end1 + f2.size() + 28);
  EXPECT_EQ(out.size(), 2000u);
  EXPECT_EQ(out[end2], 0xAB) << "bytes behind the frames were touched";

  std::vector<std::uint8_t> opened(8, 0);  // too short at first: it grows once
  std::size_t n = 0;
  ASSERT_TRUE(OpenFrameInto(link.b, out.data(), end1, opened, &n));
  ASSERT_EQ(n, f1.size());
  EXPECT_TRUE(std::equal(f1.begin(), f1.end(), opened.begin()));
  const std::size_t kept = opened.size();
  ASSERT_TRUE(OpenFrameInto(link.b, out.data() + end1, end2 - end1, opened, &n));
  ASSERT_EQ(n, f2.size());
  EXPECT_TRUE(std::equal(f2.begin(), f2.end(), opened.begin()));
  EXPECT_EQ(opened.size(), kept);

  // A frame opened twice (a replay) or cut short does not open.
  EXPECT_FALSE(OpenFrameInto(link.b, out.data() + end1, end2 - end1, opened, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(OpenFrameInto(link.b, out.data(), end1 - 1, opened, &n));

  // Too large for the agreed maximum: refused, and the end stays where it was.
  std::size_t end3 = 77;
  EXPECT_EQ(SealFrameAt(link.a, f1.data(), f1.size(), 400, out, end2, &end3), SealStatus::kTooLarge);
  EXPECT_EQ(end3, end2);
}
