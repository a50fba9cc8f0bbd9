// Relay signatures across several cores. An origin hub signs every message it sends to another
// process, and a receiver verifies every one: one ECDSA operation each, far slower than moving the
// message. A link takes a batch of messages at a time, so the signatures of a batch are made (or
// checked) together on a small process-wide pool of threads, the calling thread included, and the
// messages then leave (or are delivered) in their order as before.
//
// The hub serialises every call into its authentication state, so the state cannot itself run
// signatures in parallel. Instead a batch is opened on the calling thread: while it is open,
// HubAuth::AttestRelay does everything but the signature under the hub lock and queues the
// signature on the batch; HubAuth::VerifyRelay, called to collect, queues the signature check of an
// attestation and changes nothing else. Finish computes what was queued outside any lock. The
// signed bytes, the block and every check of a receiver stay the same: a receiver still runs its
// whole check in order, and only the curve arithmetic of a signature it already checked in the
// batch, on the same bytes under the same key, is not repeated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
  // Computes every queued signature; closes the batch on this thread.
  void Finish();
  // After Finish: whether job `i` was signed.
  bool Signed(std::size_t i) const { return i < m_jobs->size() && (*m_jobs)[i].ok; }
  std::size_t Size() const { return m_jobs->size(); }

 private:
  struct Job {
    std::shared_ptr<const zypcng::EcdsaP256> key;
    std::vector<std::uint8_t> message;
    std::uint8_t* sig = nullptr;
    bool ok = false;
  };
  std::shared_ptr<std::vector<Job>> m_jobs = std::make_shared<std::vector<Job>>();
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
