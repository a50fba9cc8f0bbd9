// ZypeerDmxHandover: one direction of a paired in-process link, the messages themselves handed from
// the sending link's posters to the receiving link, which takes them on its own pump while it is
// busy and is woken only once it has gone idle. No image is made or rebuilt, no send queue is locked
// and the sending hub's pump is not involved.
//
// Posters count themselves into a gate and push onto a lock-free stack; the receiver takes the
// stack whole and returns it oldest first, one message a call, under a lock only the sender's close
// contends for. The gate opens and shuts only while no poster is inside, so a poster that finds it
// shut queues on the link's ordinary send queue knowing that nothing it handed over before is still
// on its way in. Queued messages count with the process-wide budget and against the link's cap in
// bytes, as on the send queue.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

class ZypeerCon;
class ZypeerMsg;

class ZypeerDmxHandover {
 public:
  ZypeerDmxHandover() = default;
  ~ZypeerDmxHandover();  // what is left is deleted (and counted off the budget)
  ZypeerDmxHandover(const ZypeerDmxHandover&) = delete;
  ZypeerDmxHandover& operator=(const ZypeerDmxHandover&) = delete;

  // --- posters, any thread ---
  // Counted into the gate for its life (waits while the gate opens or shuts); open() tells whether
  // messages may be pushed. Nothing that waits on another thread's progress may be done inside.
  class Inside {
   public:
    explicit Inside(ZypeerDmxHandover& h);
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
    bool open() const { return m_open; }

   private:
    ZypeerDmxHandover& m_h;
    bool m_open;
  };
  enum class Pushed { kQueued, kQueuedWake, kFull };
  // Inside an open gate: queues the message unless it would take the queue past `cap` bytes (0: no
  // cap; a message always fits an empty queue), kFull leaving it to the caller. kQueuedWake: the
  // receiver had gone idle and must be woken (Receiver(), valid inside the gate). *first: the
  // queue held nothing before.
  Pushed Push(ZypeerMsg* msg, std::uint64_t cap, bool* first);
  ZypeerCon* Receiver() const { return m_receiver.load(std::memory_order_acquire); }
  // The sending hub's posture count when it was last found to want nothing of what leaves (set by
  // the opener before it opens, and by a poster that read the posture again). A poster that finds
  // the count moved must not push before the posture was read again: the tick that shuts the
  // hand-over for a posture change comes up to a tick late.
  bool PostureUnchanged() const {
    return m_postureSrc == nullptr || PostureNow() == m_postureSeen.load(std::memory_order_acquire);
  }
  std::uint32_t PostureNow() const { return m_postureSrc ? m_postureSrc->load(std::memory_order_acquire) : 0; }
  void PosturePlain(std::uint32_t seq) { m_postureSeen.store(seq, std::memory_order_release); }
  // By the opener, with no poster inside.
  void WatchPosture(const std::atomic<std::uint32_t>* src, std::uint32_t seq) {
    m_postureSrc = src;
    PosturePlain(seq);
  }

  // --- opening and shutting (callers serialise them: the pairing lock) ---
  // Opens toward `receiver` when, with no poster inside, `idle()` holds and nothing is left queued
  // from before; false otherwise. `idle` may Adopt what the sender still had queued. The receiver
  // starts parked (the first post wakes it) and delivers what its codec holds first.
  template <typename F>
  bool Open(ZypeerCon* receiver, F idle) {
    Close();
    LockConsumer();
    const bool empty = m_top.load(std::memory_order_acquire) == nullptr && m_local == nullptr;
    // Set before anything is adopted, with the receiver shut out: a take in progress sees either
    // an empty queue or this.
    if (empty) m_codecFirst.store(true, std::memory_order_release);
    UnlockConsumer();
    const bool ok = empty && idle();
    if (!ok) m_codecFirst.store(false, std::memory_order_release);
    if (ok) {
      m_receiver.store(receiver, std::memory_order_release);
      m_parked.store(true, std::memory_order_seq_cst);
    }
    Reopen(ok);
    return ok;
  }
  // Inside Open's `idle`: queues a message the sender had admitted already (no cap, no wake).
  void Adopt(ZypeerMsg* msg);
  // Set by Open, cleared by the receiver's take once its codec holds nothing from before: until
  // then what was handed over waits behind what the codec holds, and the hand-over is not shut.
  bool CodecFirst() const { return m_codecFirst.load(std::memory_order_acquire); }
  // No further posts; posters inside are waited for. What is queued stays for the receiver.
  void Shut() { Reopen((Close(), false)); }
  // Shut, and the receiver forgotten: what is queued waits for the sender's close (TakeAll).
  void Detach();
  bool IsOpen() const { return (m_gate.load(std::memory_order_acquire) & kOpen) != 0; }

  // --- the receiver, on its pump ---
  // The next message, oldest first, or null when none is queued (or `me` is not the receiver), or
  // when what the receiver's codec holds goes first (*behind set): unless `codecDone` (it holds
  // nothing), which ends that for good.
  ZypeerMsg* Take(const ZypeerCon* me, bool codecDone, bool* behind);
  // With nothing queued, before parking: whether a post comes within a few microseconds. A poster
  // a little slower than the receiver then costs no park and wake a message (a wake is a post to
  // the receiver's port and a thread woken), and a flow that stops costs one such wait.
  bool AwaitPost() const;
  // With nothing queued: true when the receiver is now idle (the next post wakes it), false when
  // something came meanwhile (take again).
  bool Park();

  // --- the sender's close ---
  // Everything queued, oldest first (counted off the budget).
  std::vector<ZypeerMsg*> TakeAll();

  // Bytes queued (each message its data and ZypeerSendQueue::kMsgOverhead); the receiver gives
  // back what it took a few messages at a time, and whenever it finds the queue empty.
  std::uint64_t Bytes() const { return m_bytes.load(std::memory_order_acquire); }
  // When the receiver last took messages, or the queue last went from empty to not (ZypmsgClockMs).
  std::int64_t ProgressMs() const { return m_progress.load(std::memory_order_acquire); }

 private:
  static constexpr std::uint64_t kOpen = 1ull << 62;
  static constexpr std::uint64_t kBusy = 1ull << 61;  // opening or shutting
  static constexpr std::uint64_t kCount = kBusy - 1;   // posters inside
  // Sets the busy bit and waits until no poster is inside; Reopen ends the transition.
  void Close();
  void Reopen(bool open);
  // Receiver: gives back the bytes and budget of the messages taken since the last settle.
  void SettleTaken();
  void LockConsumer();
  void UnlockConsumer() { m_consumer.store(false, std::memory_order_release); }
  static ZypeerMsg* Next(const ZypeerMsg* m);

  // Laid out by who writes what, so that the poster's pushes and the receiver's takes do not pull
  // the same line back and forth for what only one of them changes: the gate (posters), the stack
  // and its bytes (posters, and the receiver when it turns the stack round), what both only read
  // between openings, and the receiver's own.
  std::atomic<std::uint64_t> m_gate{0};
  alignas(64) std::atomic<ZypeerMsg*> m_top{nullptr};  // posted, newest first
  std::atomic<std::uint64_t> m_bytes{0};
  alignas(64) std::atomic<bool> m_parked{false};
  std::atomic<ZypeerCon*> m_receiver{nullptr};
  std::atomic<bool> m_codecFirst{false};
  const std::atomic<std::uint32_t>* m_postureSrc = nullptr;
  std::atomic<std::uint32_t> m_postureSeen{0};
  // The receiver's side: taken from the stack, oldest first, and what it has taken since it last
  // gave the bytes and budget back.
  alignas(64) std::atomic<bool> m_consumer{false};
  ZypeerMsg* m_local = nullptr;
  std::uint64_t m_takenBytes = 0;
  std::int64_t m_takenCount = 0;
  std::atomic<std::int64_t> m_progress{0};
};
