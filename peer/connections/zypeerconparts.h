// Parts of a connection that several threads touch: the state word, the outgoing queue, the
// accept tallies and the answer to a message that cannot leave on a link.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ZypeerMsg;
class ZypeerTarget;

// Connection state bits: 0x01/0x02 explorer fan-out, 0x04/0x08 I/O armed, 0x20 logged in,
// 0x40 close when idle. Completions of one connection run on several pump threads at once, so
// every change is one atomic read-modify-write: no bit set by one thread is lost to another.
class ZypeerConState {
 public:
  static constexpr std::uint32_t kArmed = 0x0C;
  static constexpr std::uint32_t kLoggedIn = 0x20;
  static constexpr std::uint32_t kCloseIdle = 0x40;
  static constexpr std::uint32_t kLinkBits = 0x6C;  // cleared by close, shutdown and drop

  // Stores set | (state & ~clear); returns the new state.
  std::uint32_t SetState(std::uint32_t set, std::uint32_t clear) {
    std::uint32_t old = m_bits.load(std::memory_order_relaxed);
    std::uint32_t next;
    do {
      next = set | (old & ~clear);
    } while (!m_bits.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    return next;
  }
  std::uint32_t GetState(std::uint32_t mask) const { return m_bits.load(std::memory_order_acquire) & mask; }
  bool HasState(std::uint32_t mask) const { return (m_bits.load(std::memory_order_acquire) & mask) == mask; }

 private:
  std::atomic<std::uint32_t> m_bits{0};
};

// Outgoing messages in ascending priority, first in first out among equals. Owns the messages.
// Any thread may post; the lock guards the queue and nothing else. What it holds is counted in
// bytes (each message its data and a fixed share for the object, its names and its slot) and, as
// messages, with the process-wide budget (AddZypmsgLinkQueued). Messages the sender took for the
// write in flight stay counted (bytes and budget, not Count) until it settles them: the link holds
// them until the write completes, and a peer that stops reading leaves that write waiting.
class ZypeerSendQueue {
 public:
  // The share of a queued message beyond its data.
  static constexpr std::uint64_t kMsgOverhead = 512;
  static std::uint64_t Cost(const ZypeerMsg* msg);

  ZypeerSendQueue() = default;
  ~ZypeerSendQueue();
  ZypeerSendQueue(const ZypeerSendQueue&) = delete;
  ZypeerSendQueue& operator=(const ZypeerSendQueue&) = delete;

  // False, with the message left to the caller, when it would take the queue past `cap` bytes
  // (0: no cap), held messages included; a message always fits when nothing is queued or held.
  bool Insert(ZypeerMsg* msg, std::uint64_t cap = 0);
  // The head, or null when empty (the caller owns it).
  ZypeerMsg* Take();
  // Take, the message still counted until Settle (the sender's batch in flight).
  ZypeerMsg* TakeHeld();
  // Stops counting every message taken with TakeHeld (its write completed, or it was answered).
  void Settle();
  // Every queued message, head first (the caller owns them).
  std::vector<ZypeerMsg*> TakeAll();
  // Length (queued only) and bytes (held ones included) read without the lock (hints).
  std::size_t Count() const { return m_count.load(std::memory_order_relaxed); }
  std::uint64_t Bytes() const { return m_bytes.load(std::memory_order_relaxed); }

 private:
  mutable std::mutex m_lock;
  std::deque<ZypeerMsg*> m_queue;  // in blocks: no allocation a message
  std::atomic<std::size_t> m_count{0};
  std::atomic<std::uint64_t> m_bytes{0};
  // Taken with TakeHeld and not settled (under the lock).
  std::uint64_t m_heldBytes = 0;
  std::int64_t m_heldCount = 0;
};

// Accepted connections per source key, shared by a listener and everything it spawned.
class ZypeerConSourceTally {
 public:
  std::uint32_t Count(std::uint64_t key) const;
  void Add(std::uint64_t key);
  // Gives one unit back; the entry goes when its count falls below 1.
  void Remove(std::uint64_t key);

 private:
  mutable std::mutex m_lock;
  std::map<std::uint64_t, std::uint32_t> m_counts;
};

// The accept limits of a listener: max accepted (0 unbounded), max per source (0 unbounded) and
// max per source of accepted connections that have not logged in yet (0 unbounded; on by default,
// so that one address cannot hold most of the slots with links that never log in); negative
// settings are stored as 0.
struct ZypeerAcceptLimits {
  static constexpr std::int32_t kDefaultMaxUnauthPerSource = 32;
  std::shared_ptr<std::atomic<std::uint32_t>> accepted;
  std::shared_ptr<ZypeerConSourceTally> sources;
  std::shared_ptr<ZypeerConSourceTally> unauth;  // accepted, not logged in yet
  std::int32_t maxAccepted = 1024;
  std::int32_t maxPerSource = 0;
  std::int32_t maxUnauthPerSource = kDefaultMaxUnauthPerSource;

  void SetMaxAccepted(std::int32_t n) { maxAccepted = n < 0 ? 0 : n; }
  void SetMaxPerSource(std::int32_t n) { maxPerSource = n < 0 ? 0 : n; }
  void SetMaxUnauthPerSource(std::int32_t n) { maxUnauthPerSource = n < 0 ? 0 : n; }
  std::uint32_t AcceptedCount() const { return accepted ? accepted->load() : 0; }
  bool AtCapacity() const { return maxAccepted > 0 && AcceptedCount() >= std::uint32_t(maxAccepted); }
  bool SourceAtCapacity(std::uint64_t key) const {
    if (key == 0 || maxPerSource <= 0 || !sources) return false;
    return sources->Count(key) >= std::uint32_t(maxPerSource);
  }
  bool UnauthAtCapacity(std::uint64_t key) const {
    if (key == 0 || maxUnauthPerSource <= 0 || !unauth) return false;
    return unauth->Count(key) >= std::uint32_t(maxUnauthPerSource);
  }
  // Counts one more accepted connection (creating the tallies on first use); returns the unit the
  // spawned connection holds and must give back with Release. LoggedIn gives back the part that
  // counts it as not logged in.
  struct Unit {
    std::shared_ptr<std::atomic<std::uint32_t>> accepted;
    std::shared_ptr<ZypeerConSourceTally> sources;
    std::shared_ptr<ZypeerConSourceTally> unauth;
    std::uint64_t key = 0;
    void LoggedIn();
    void Release();
    ~Unit() { Release(); }
  };
  std::unique_ptr<Unit> Count(std::uint64_t key);
};

// Answers a message that will not leave on a closing or refusing link: its sender gets a
// "ZypmsgException" reply (code 0x1000001, or `code`) posted through `owner`, as routing does for
// an undeliverable message. An exception reply itself is dropped (nobody is left to tell). Takes
// the message; never throws.
void ZypeerConAnswerUndeliverable(ZypeerTarget* owner, ZypeerMsg* msg, const wchar_t* why, const wchar_t* advice,
                                  std::uint32_t code = 0x1000001);
