#include "peer/security/zypsignpool.h"

#include "peer/security/zypauth.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace zypauth {
namespace {

// One ParallelFor call. Indices are claimed one at a time; a result is stored only by the first
// call that finishes computing it, so the caller can compute an index itself when the thread that
// claimed it was preempted, instead of waiting for it to be scheduled again. The task owns its
// functions: a thread still computing a duplicate after the caller returned finds its result
// already stored and drops it.
struct Task {
  std::function<JobResult(std::size_t)> compute;
  std::function<void(std::size_t, const JobResult&)> store;
  std::size_t n = 0;
  std::atomic<std::size_t> next{0};
  std::unique_ptr<std::atomic<std::uint8_t>[]> state;  // 0 free, 1 claimed, 2 storing, 3 stored

  void Run(std::size_t i) {
    const JobResult r = compute(i);
    std::uint8_t s = state[i].load(std::memory_order_acquire);
    while (s < 2 && !state[i].compare_exchange_weak(s, 2, std::memory_order_acq_rel)) {
    }
    if (s >= 2) return;  // another call stored it first
    store(i, r);
    state[i].store(3, std::memory_order_release);
  }
  void Work() {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n) return;
      std::uint8_t free = 0;
      state[i].compare_exchange_strong(free, 1, std::memory_order_relaxed);
      Run(i);
    }
  }
  bool Stored(std::size_t i) const { return state[i].load(std::memory_order_acquire) == 3; }
};

class Pool {
 public:
  Pool() {
    // OpenSSL frees its tables from an exit handler. Ours is registered after it, so it runs
    // first and waits until no pool thread is inside OpenSSL before the tables go. (Asking for
    // nothing would return early without registering OpenSSL's handler.)
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    const unsigned cores = std::thread::hardware_concurrency();
    // The caller works too; a few threads are plenty for the batches a link makes.
    m_threads = cores > 1 ? std::min<std::size_t>(cores - 1, 6) : 0;
    for (std::size_t i = 0; i < m_threads; ++i) std::thread([this] { Run(); }).detach();
    std::atexit([] { ThePool().Stop(); });
  }
  // 0 once stopped: callers then compute everything themselves.
  std::size_t Threads() const { return m_stopped.load(std::memory_order_acquire) ? 0 : m_threads; }

  void Submit(const std::shared_ptr<Task>& t, std::size_t helpers) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_tasks.push_back(t);
    }
    for (std::size_t i = 0; i < helpers; ++i) m_wake.notify_one();
  }

  // Takes no more work and waits for the jobs being computed. The threads stay parked (their
  // per-thread OpenSSL state with them) until the process ends.
  void Stop() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_stopped.store(true, std::memory_order_release);
    m_tasks.clear();
    m_idle.wait(hold, [this] { return m_busy == 0; });
  }

  static Pool& ThePool() {
    static Pool* pool = new Pool;  // never destroyed: its threads outlive static destruction
    return *pool;
  }

 private:
  void Run() {
    for (;;) {
      std::shared_ptr<Task> t;
      {
        std::unique_lock<std::mutex> hold(m_lock);
        m_wake.wait(hold, [this] { return !m_stopped.load(std::memory_order_relaxed) && !m_tasks.empty(); });
        t = m_tasks.front();
        // A task whose indices are all handed out leaves the queue.
        if (t->next.load(std::memory_order_relaxed) >= t->n) {
          m_tasks.pop_front();
          continue;
        }
        ++m_busy;
      }
      t->Work();
      t.reset();
      std::lock_guard<std::mutex> hold(m_lock);
      if (--m_busy == 0) m_idle.notify_all();
    }
  }

  std::size_t m_threads = 0;
  std::atomic<bool> m_stopped{false};
  std::mutex m_lock;
  std::condition_variable m_wake, m_idle;
  std::deque<std::shared_ptr<Task>> m_tasks;
  std::size_t m_busy = 0;  // threads inside a task
};

Pool& ThePool() { return Pool::ThePool(); }

thread_local RelaySignBatch* t_signBatch = nullptr;
thread_local RelayVerifyBatch* t_verifyBatch = nullptr;

// Public keys imported on this thread, by point: importing a point costs about as much as a
// third of a verification.
const zypcng::EcdsaP256* VerifierOf(const PeerPoint& point) {
  struct Entry {
    PeerPoint point;
    std::unique_ptr<zypcng::EcdsaP256> key;
  };
  thread_local std::vector<Entry> cache;
  for (const Entry& e : cache)
    if (e.point == point) return e.key.get();
  auto key = std::make_unique<zypcng::EcdsaP256>();
  if (!key->ImportPublic(point.data())) return nullptr;
  if (cache.size() >= 16) cache.erase(cache.begin());
  cache.push_back(Entry{point, std::move(key)});
  return cache.back().key.get();
}

}  // namespace

std::size_t SignerThreads() { return ThePool().Threads(); }

void ParallelFor(std::size_t n, std::function<JobResult(std::size_t)> compute,
                 std::function<void(std::size_t, const JobResult&)> store) {
  if (n == 0) return;
  Pool& pool = ThePool();
  const std::size_t helpers = std::min(pool.Threads(), n / 4);
  if (helpers == 0) {
    for (std::size_t i = 0; i < n; ++i) store(i, compute(i));
    return;
  }
  auto t = std::make_shared<Task>();
  t->compute = std::move(compute);
  t->store = std::move(store);
  t->n = n;
  t->state.reset(new std::atomic<std::uint8_t>[n]);
  for (std::size_t i = 0; i < n; ++i) t->state[i].store(0, std::memory_order_relaxed);
  pool.Submit(t, helpers);
  t->Work();
  // What others still compute: wait about one job's time, then compute it here as well.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::microseconds(150);
  for (std::size_t i = 0; i < n; ++i) {
    while (!t->Stored(i)) {
      if (std::chrono::steady_clock::now() < patience) {
        std::this_thread::yield();
        continue;
      }
      if (t->state[i].load(std::memory_order_acquire) < 2) t->Run(i);
      if (!t->Stored(i)) std::this_thread::yield();  // the winner is storing its result
    }
  }
}

// --- send side ---

RelaySignBatch::RelaySignBatch() {
  if (t_signBatch == nullptr)
    t_signBatch = this;
  else
    m_open = false;  // an outer batch already collects this thread's signatures
}

RelaySignBatch::~RelaySignBatch() {
  if (t_signBatch == this) t_signBatch = nullptr;
}

RelaySignBatch* RelaySignBatch::Current() { return t_signBatch; }

std::size_t RelaySignBatch::Add(std::shared_ptr<const zypcng::EcdsaP256> key, std::vector<std::uint8_t> message,
                                std::uint8_t* sig64) {
  m_jobs->push_back(Job{std::move(key), std::move(message), sig64, false});
  return m_jobs->size() - 1;
}

std::uint64_t RelaySignBatch::LeafTime(std::uint64_t now) {
  if (!m_timeSet) {
    m_time = now;
    m_timeSet = true;
  }
  return m_time;
}

bool RelaySignBatch::AddLeaf(std::shared_ptr<const zypcng::EcdsaP256> key, const std::vector<std::uint8_t>& leafMessage,
                             std::uint8_t* block, std::size_t originLength) {
  // The head's origin and time: a tree covers one signer, one origin and one time.
  auto sameHead = [&](const Leaf& l) {
    return l.originLength == originLength && std::memcmp(l.block + 5, block + 5, originLength + 8) == 0;
  };
  if (m_trees.empty() || m_trees.back().key != key || m_trees.back().count >= kRelayBatchMaxCount ||
      !sameHead(m_leaves[m_trees.back().first])) {
    Tree t;
    t.key = std::move(key);
    t.first = m_leaves.size();
    m_trees.push_back(std::move(t));
  }
  Tree& t = m_trees.back();
  Leaf l{block, originLength, m_trees.size() - 1, std::uint8_t(t.count), {}, 0};
  if (!detail::RelayLeafHash(leafMessage, l.index, l.hash)) {
    if (t.count == 0) m_trees.pop_back();
    return false;
  }
  m_leaves.push_back(l);
  ++t.count;
  return true;
}

void RelaySignBatch::Finish() {
  if (t_signBatch == this) t_signBatch = nullptr;
  // Each tree's root becomes one more signature job; its leaves get their place and path now and
  // the signature once it is made.
  struct Pending {
    std::size_t tree, job;
    std::vector<detail::Hash32> paths;
  };
  std::vector<Pending> pending;
  for (std::size_t ti = 0; ti < m_trees.size(); ++ti) {
    Tree& t = m_trees[ti];
    std::vector<detail::Hash32> hashes;
    for (std::size_t i = 0; i < t.count; ++i) hashes.push_back(m_leaves[t.first + i].hash);
    Pending p{ti, 0, {}};
    detail::Hash32 root;
    std::vector<std::uint8_t> message;
    const Leaf& head = m_leaves[t.first];
    if (!detail::RelayTreeBuild(hashes, root, &p.paths) ||
        !detail::RelayRootMessage(message, head.block + 5, head.originLength, head.block + 5 + head.originLength,
                                  std::uint8_t(t.count), root))
      continue;  // its leaves stay unsigned
    p.job = Add(t.key, std::move(message), t.sig);
    pending.push_back(std::move(p));
  }
  auto jobs = m_jobs;  // shared with any pool thread still computing a duplicate
  ParallelFor(
      jobs->size(),
      [jobs](std::size_t i) {
        const Job& j = (*jobs)[i];
        JobResult r;
        r.ok = j.key && j.key->SignConcurrently(j.message.data(), j.message.size(), r.bytes);
        return r;
      },
      [jobs](std::size_t i, const JobResult& r) {
        Job& j = (*jobs)[i];
        j.ok = r.ok;
        if (r.ok)
          std::memcpy(j.sig, r.bytes, 64);
        else
          std::memset(j.sig, 0, 64);
      });
  for (const Pending& p : pending) {
    if (!(*jobs)[p.job].ok) continue;
    const Tree& t = m_trees[p.tree];
    const unsigned depth = detail::RelayTreeDepth(t.count);
    for (std::size_t i = 0; i < t.count; ++i) {
      Leaf& l = m_leaves[t.first + i];
      std::uint8_t* b = l.block + 5 + l.originLength + 8;
      std::memcpy(b, t.sig, 64);
      b[64] = std::uint8_t(t.count);
      b[65] = l.index;
      for (unsigned d = 0; d < depth; ++d) std::memcpy(b + 66 + 32 * d, p.paths[i * depth + d].data(), 32);
      l.size = l.originLength + kRelayBatchFixedSize + 32 * depth;
    }
  }
}

// --- receive side ---

RelayVerifyBatch::RelayVerifyBatch() {
  if (t_verifyBatch == nullptr)
    t_verifyBatch = this;
  else
    m_collecting = false;  // nested: the outer batch holds this thread's checks
}

RelayVerifyBatch::~RelayVerifyBatch() {
  if (t_verifyBatch == this) t_verifyBatch = nullptr;
}

RelayVerifyBatch* RelayVerifyBatch::Current() { return t_verifyBatch; }

void RelayVerifyBatch::Add(const PeerPoint& key, const std::vector<std::uint8_t>& message, const std::uint8_t* sig64) {
  if (!m_collecting) return;
  // The messages of one signed batch all bring its root: checked once.
  for (const Job& j : *m_jobs)
    if (std::memcmp(j.sig, sig64, 64) == 0 && j.key == key && j.message == message) return;
  Job j;
  j.key = key;
  j.message = message;
  std::memcpy(j.sig, sig64, 64);
  m_jobs->push_back(std::move(j));
}

void RelayVerifyBatch::Run() {
  m_collecting = false;
  auto jobs = m_jobs;
  ParallelFor(
      jobs->size(),
      [jobs](std::size_t i) {
        const Job& j = (*jobs)[i];
        const zypcng::EcdsaP256* key = VerifierOf(j.key);
        JobResult r;
        r.ok = key != nullptr && key->Verify(j.message.data(), j.message.size(), j.sig);
        return r;
      },
      [jobs](std::size_t i, const JobResult& r) { (*jobs)[i].ok = r.ok; });
}

int RelayVerifyBatch::Verdict(const PeerPoint& key, const std::vector<std::uint8_t>& message,
                              const std::uint8_t* sig64) const {
  if (m_collecting) return -1;
  for (const Job& j : *m_jobs)
    if (std::memcmp(j.sig, sig64, 64) == 0 && j.key == key && j.message == message) return j.ok ? 1 : 0;
  return -1;
}

}  // namespace zypauth
