// Relay signatures made and checked a batch at a time on the signer pool.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "peer/security/zypsignpool.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::shared_ptr<zypcng::EcdsaP256> NewKey() {
  auto k = std::make_shared<zypcng::EcdsaP256>();
  EXPECT_TRUE(k->Generate());
  return k;
}

Bytes Message(int i) {
  const std::string s = "relay message " + std::to_string(i);
  return Bytes(s.begin(), s.end());
}

// Every result is stored exactly once, whichever thread computed it (the caller may compute an
// index a pool thread computes too), and the call returns only once all are stored.
TEST(SignPool, EveryJobIsStoredOnce) {
  for (std::size_t n : {std::size_t(1), std::size_t(3), std::size_t(64), std::size_t(1000)}) {
    SCOPED_TRACE(n);
    std::vector<std::atomic<int>> stores(n);
    std::vector<int> values(n, -1);
    zypauth::ParallelFor(
        n,
        [](std::size_t i) {
          zypauth::JobResult r;
          r.ok = true;
          r.bytes[0] = std::uint8_t(i * 7);
          return r;
        },
        [&](std::size_t i, const zypauth::JobResult& r) {
          stores[i].fetch_add(1);
          values[i] = r.bytes[0];
        });
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(1, stores[i].load()) << i;
      EXPECT_EQ(int(std::uint8_t(i * 7)), values[i]) << i;
    }
  }
}

// Signatures queued on a send batch are made by Finish, under the key each was asked of; the batch
// collects only while it is open, and an inner batch leaves the outer one collecting.
TEST(SignPool, SendBatchSignsEveryQueuedMessageUnderItsKey) {
  auto a = NewKey(), b = NewKey();
  std::vector<std::array<std::uint8_t, 64>> sigs(50);
  zypauth::RelaySignBatch batch;
  EXPECT_EQ(&batch, zypauth::RelaySignBatch::Current());
  {
    zypauth::RelaySignBatch inner;
    EXPECT_EQ(&batch, zypauth::RelaySignBatch::Current());
  }
  EXPECT_EQ(&batch, zypauth::RelaySignBatch::Current());
  for (int i = 0; i < 50; ++i) {
    sigs[std::size_t(i)].fill(0);
    EXPECT_EQ(std::size_t(i), batch.Add(i % 3 ? a : b, Message(i), sigs[std::size_t(i)].data()));
  }
  batch.Finish();
  EXPECT_EQ(nullptr, zypauth::RelaySignBatch::Current());
  for (int i = 0; i < 50; ++i) {
    const Bytes m = Message(i);
    EXPECT_TRUE(batch.Signed(std::size_t(i)));
    EXPECT_TRUE((i % 3 ? a : b)->Verify(m.data(), m.size(), sigs[std::size_t(i)].data())) << i;
    EXPECT_FALSE((i % 3 ? b : a)->Verify(m.data(), m.size(), sigs[std::size_t(i)].data())) << i;
  }
  EXPECT_FALSE(batch.Signed(50));

  // A public key alone cannot sign: its job fails and leaves no signature behind.
  auto pub = std::make_shared<zypcng::EcdsaP256>();
  std::uint8_t point[64];
  ASSERT_TRUE(a->ExportPublic(point));
  ASSERT_TRUE(pub->ImportPublic(point));
  std::uint8_t sig[64];
  std::memset(sig, 0x55, sizeof sig);
  zypauth::RelaySignBatch refused;
  refused.Add(pub, Message(1), sig);
  refused.Finish();
  EXPECT_FALSE(refused.Signed(0));
  EXPECT_EQ(std::vector<std::uint8_t>(64, 0), std::vector<std::uint8_t>(sig, sig + 64));
}

// A receive batch answers for exactly the bytes, key and signature it checked: a changed signature,
// message or key is either refused or not known to it, never taken as verified.
TEST(SignPool, ReceiveBatchVerdictsCoverExactlyWhatWasChecked) {
  auto a = NewKey(), b = NewKey();
  PeerPoint pa, pb;
  ASSERT_TRUE(a->ExportPublic(pa.data()));
  ASSERT_TRUE(b->ExportPublic(pb.data()));
  const Bytes m = Message(7), other = Message(8);
  std::uint8_t good[64], bad[64];
  ASSERT_TRUE(a->Sign(m.data(), m.size(), good));
  std::memcpy(bad, good, 64);
  bad[40] ^= 0x10;

  zypauth::RelayVerifyBatch batch;
  EXPECT_EQ(&batch, zypauth::RelayVerifyBatch::Current());
  EXPECT_TRUE(batch.Collecting());
  EXPECT_EQ(-1, batch.Verdict(pa, m, good)) << "no verdict while collecting";
  for (int i = 0; i < 20; ++i) batch.Add(pa, m, good);
  batch.Add(pa, m, bad);
  batch.Add(pb, m, good);
  EXPECT_EQ(3u, batch.Size()) << "the same check queued once";
  batch.Run();
  EXPECT_FALSE(batch.Collecting());
  EXPECT_EQ(1, batch.Verdict(pa, m, good));
  EXPECT_EQ(0, batch.Verdict(pa, m, bad));
  EXPECT_EQ(0, batch.Verdict(pb, m, good));
  EXPECT_EQ(-1, batch.Verdict(pa, other, good));
  const std::size_t size = batch.Size();
  batch.Add(pa, other, good);  // no longer collecting
  EXPECT_EQ(size, batch.Size());
}

}  // namespace
