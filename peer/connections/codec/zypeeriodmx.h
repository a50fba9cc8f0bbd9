// Codec variants: ZypeerioDmx hands message images straight to the paired codec
// of an in-process connection (no byte stream, never sealed); ZypeerioBSTR
// speaks a foreign length-prefixed stream carrying only a message's data block
// (never sealed either).
#pragma once
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "peer/connections/codec/zypbstr.h"
#include "peer/connections/codec/zypeerio.h"

// The process-wide lock of in-process pairs: the listener list, every pairing
// field and the pending records of every ZypeerioDmx.
std::recursive_mutex& ZypeerDmxPairingLock();

// The handle argument of Send/Recv is the paired connection's codec. A receive
// parks until the peer sends; a send parks its image (lent by the message,
// which stays in flight) until the peer takes it; each side completes the
// other's parked record through the other connection's port. A batch of
// several messages travels as their images back to back in one hand-over: the
// receiver takes the sender's buffer by exchanging it for a spare one (a lent
// single image is copied), completes the sender at once so that it fills its
// next batch meanwhile, and rebuilds the images outside the pairing lock; it
// returns them one per call under a lock of its own.
class ZypeerioDmx : public Zypeerio {
 public:
  ZypeerioDmx() = default;
  ~ZypeerioDmx() override;
  Zypeerio* Clone() const override { return new ZypeerioDmx(); }
  bool IsCypherActive() const override { return false; }
  bool LeavesProcess() const override { return false; }
  int SendZypeerMsg(std::intptr_t handle, ZypeerMsg* msg, OVERLAPPEDcon* rec) override;
  int AppendZypeerMsg(ZypeerMsg* msg) override;
  void FlushZypeerMsgs(std::intptr_t handle, OVERLAPPEDcon* rec) override;
  ZypeerMsg* RecvZypeerMsg(std::intptr_t handle, OVERLAPPEDcon* rec) override;
  bool HoldsReceived() const override;
  // A batch taken over and not yet rebuilt (a hint for other threads: read it before
  // HoldsReceived, which it is cleared after).
  bool Rebuilding() const { return m_rebuilding.load(std::memory_order_acquire); }
  bool TakeAheadWanted() const override {
    return m_incoming.load(std::memory_order_relaxed) && m_readyCount.load(std::memory_order_relaxed) <= kTakeAheadAt;
  }
  bool TakeAhead(std::intptr_t handle) override;
  // At most this many messages left when the next batch is taken over ahead: two batches at most
  // are held, and the sender has the rest of this one's time to flush its next.
  static constexpr std::uint32_t kTakeAheadAt = 32;
  void Reset() override;

  OVERLAPPEDcon* PendingRecv() const { return m_pendingRecv; }
  OVERLAPPEDcon* PendingSend() const { return m_pendingSend; }
  // Under the pairing lock, when the pair breaks: the parked records are taken
  // back (a send's lent image forgotten) so that they can be completed as
  // aborted.
  OVERLAPPEDcon* TakePendingRecv();
  OVERLAPPEDcon* TakePendingSend();

 private:
  // A record taken under the pairing lock and posted after it, so that the lock is never held
  // across a thread wake-up; the connection is held meanwhile.
  struct Deferred {
    ZypeerConIo* con = nullptr;
    OVERLAPPEDcon* rec = nullptr;
    void Set(ZypeerConIo* c, OVERLAPPEDcon* r) {
      c->HoldIo();
      con = c;
      rec = r;
    }
    ~Deferred() noexcept(false);
  };
  void PostBackAborted(OVERLAPPEDcon* rec);
  void WakePeerLocked(ZypeerioDmx* peer, Deferred& post);
  void ClearReady();
  // The next message (or refusal) taken over and not yet returned; null when none is left.
  ZypeerMsg* NextReady();
  // Rebuilds the images in m_in into m_ready, the refusal for a damaged one behind them.
  void RebuildTaken(std::uint32_t count);
  // Under the pairing lock: takes the peer's parked batch into m_in and completes the peer's
  // send; its size, or 0 when none is parked.
  std::uint32_t TakePeerBatchLocked(ZypeerioDmx* peer, Deferred& post);
  OVERLAPPEDcon* m_pendingRecv = nullptr;
  OVERLAPPEDcon* m_pendingSend = nullptr;
  // Receiving side: the images of the batch taken over (only the receiving call touches it)...
  std::vector<std::uint8_t> m_in;
  // ...and, under m_readyLock, the messages rebuilt from it and not yet returned, and a refusal
  // found behind them.
  mutable std::mutex m_readyLock;
  std::deque<ZypeerMsg*> m_ready;
  Zypevent* m_refusal = nullptr;
  // Hints read without a lock: m_ready's size and whether a refusal waits (kept with them under
  // m_readyLock), and whether the peer has parked a batch (set by the peer's flush, cleared by a
  // take; confirmed under the pairing lock).
  std::atomic<std::uint32_t> m_readyCount{0};
  std::atomic<bool> m_refusalHeld{false};
  std::atomic<bool> m_incoming{false};
  std::atomic<bool> m_rebuilding{false};
};

// Records are a u32 little-endian length (the 4 length bytes included) and the
// data block; every incoming record becomes a "Zypmsg_3rdParty" message.
class ZypeerioBSTR : public Zypeerio {
 public:
  ZypeerioBSTR();
  Zypeerio* Clone() const override { return new ZypeerioBSTR(); }
  bool IsCypherActive() const override { return false; }
  bool BatchesSends() const override { return false; }
  int SendZypeerMsg(std::intptr_t handle, ZypeerMsg* msg, OVERLAPPEDcon* rec) override;
  ZypeerMsg* RecvZypeerMsg(std::intptr_t handle, OVERLAPPEDcon* rec) override;
  void Reset() override;

 private:
  std::wstring Module(const wchar_t* op) const;
  zypbstr::RecordReader m_records;
  std::vector<std::uint8_t> m_out;  // the record in flight
  std::vector<std::uint8_t> m_data;
};
