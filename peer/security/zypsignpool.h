// Relay signatures of a batch. An origin hub attests every message it sends to another process,
// and a receiver checks every relayed one; an ECDSA operation each is far slower than moving the
// message. A link takes a batch of messages at a time: the batch's messages become the leaves of
// hash trees of up to 64, the origin signs each tree's root once, and every message carries that
// signature with the path from its leaf to the root (a batched attestation, version 2), so it is
// still checked on its own wherever it arrives. The few signatures of a batch (or checks of a
// receive batch) are made together on a small process-wide pool of threads, the calling thread
// included, and the messages then leave (or are delivered) in their order as before.
//
// The hub serialises every call into its authentication state, so the state cannot itself run
// signatures in parallel. Instead a batch is opened on the calling thread: while it is open,
// HubAuth::AttestRelay does everything but the signature under the hub lock and adds the message
// as a leaf; HubAuth::VerifyRelay, called to collect, queues the signature check of an attestation
// (once per batch root) and changes nothing else. Finish computes what was queued outside any
// lock. A receiver still runs its whole check in order, and only the curve arithmetic of a
// signature it already checked, on the same bytes under the same key, is not repeated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "peer/security/zypauth_internal.h"
#include "peer/security/zypcng.h"

namespace zypauth {

// Threads of the process-wide signer pool besides the caller (0 on a single-core machine).
std::size_t SignerThreads();
// What one job computes.
struct JobResult {
  bool ok = false;
  std::uint8_t bytes[64] = {};
};
// Computes jobs 0 .. n - 1 on the pool and the calling thread and stores each result once, in
// any order; returns when every result is stored. A job may be computed twice (when the thread
// that took it is slow to be scheduled, the caller computes it too): compute must only read, and
// both functions must not throw. They are kept until the last thread computing is done with them.
void ParallelFor(std::size_t n, std::function<JobResult(std::size_t)> compute,
                 std::function<void(std::size_t, const JobResult&)> store);

// Origin signatures of one send batch, open on the thread that made it (one at a time per thread).
// The batch's attestations are leaves of hash trees of up to kRelayBatchMaxCount messages, one
// signature per tree; separate signature jobs may be queued beside them.
class RelaySignBatch {
 public:
  RelaySignBatch();
  ~RelaySignBatch();
  RelaySignBatch(const RelaySignBatch&) = delete;
  RelaySignBatch& operator=(const RelaySignBatch&) = delete;

  // The batch open on the calling thread, or null.
  static RelaySignBatch* Current();
  // Queues a signature of `message` by `key` into sig64 (which must stay valid until Finish);
  // returns the job's number.
  std::size_t Add(std::shared_ptr<const zypcng::EcdsaP256> key, std::vector<std::uint8_t> message,
                  std::uint8_t* sig64);
  // The time every leaf of this batch carries: the first asked for.
  std::uint64_t LeafTime(std::uint64_t now);
  // Queues a message as a leaf. `block` (kRelayMaxSize bytes, valid until Finish) holds the head of
  // a batched attestation: magic, version, origin length n, origin and time. Leaves in a row under
  // the same key, origin and time share a tree. False when the leaf cannot be hashed.
  bool AddLeaf(std::shared_ptr<const zypcng::EcdsaP256> key, const std::vector<std::uint8_t>& leafMessage,
               std::uint8_t* block, std::size_t originLength);
  std::size_t Leaves() const { return m_leaves.size(); }
  // Computes every queued signature and completes the leaves' blocks; closes the batch on this
  // thread.
  void Finish();
  // After Finish: whether job `i` was signed.
  bool Signed(std::size_t i) const { return i < m_jobs->size() && (*m_jobs)[i].ok; }
  std::size_t Size() const { return m_jobs->size(); }
  // After Finish: whether leaf `i`'s tree was signed, and the length of its block (0 when not).
  bool LeafSigned(std::size_t i) const { return i < m_leaves.size() && m_leaves[i].size != 0; }
  std::uint64_t LeafBlockSize(std::size_t i) const { return i < m_leaves.size() ? m_leaves[i].size : 0; }

 private:
  struct Leaf {
    std::uint8_t* block;
    std::size_t originLength;
    std::size_t tree;
    std::uint8_t index;
    zypauth::detail::Hash32 hash;
    std::uint64_t size = 0;
  };
  struct Tree {
    std::shared_ptr<const zypcng::EcdsaP256> key;
    std::size_t first = 0, count = 0;  // its leaves
    std::uint8_t sig[64] = {};
  };
  struct Job {
    std::shared_ptr<const zypcng::EcdsaP256> key;
    std::vector<std::uint8_t> message;
    std::uint8_t* sig = nullptr;
    bool ok = false;
  };
  std::shared_ptr<std::vector<Job>> m_jobs = std::make_shared<std::vector<Job>>();
  std::vector<Leaf> m_leaves;
  std::vector<Tree> m_trees;
  std::uint64_t m_time = 0;
  bool m_timeSet = false;
  bool m_open = true;
};

// Signature checks of one receive batch, open on the receiving thread. While collecting, relay
// verifications only queue their signature checks; after Run, a verification of the same bytes
// under the same key with the same signature takes the computed verdict.
class RelayVerifyBatch {
 public:
  RelayVerifyBatch();
  ~RelayVerifyBatch();
  RelayVerifyBatch(const RelayVerifyBatch&) = delete;
  RelayVerifyBatch& operator=(const RelayVerifyBatch&) = delete;

  static RelayVerifyBatch* Current();
  bool Collecting() const { return m_collecting; }
  void Add(const PeerPoint& key, const std::vector<std::uint8_t>& message, const std::uint8_t* sig64);
  // Checks every queued signature and ends collecting.
  void Run();
  // After Run: 1 verified, 0 did not verify, -1 not in the batch.
  int Verdict(const PeerPoint& key, const std::vector<std::uint8_t>& message, const std::uint8_t* sig64) const;
  std::size_t Size() const { return m_jobs->size(); }

 private:
  struct Job {
    PeerPoint key;
    std::vector<std::uint8_t> message;
    std::uint8_t sig[64];
    bool ok = false;
  };
  std::shared_ptr<std::vector<Job>> m_jobs = std::make_shared<std::vector<Job>>();
  bool m_collecting = true;
};

}  // namespace zypauth
