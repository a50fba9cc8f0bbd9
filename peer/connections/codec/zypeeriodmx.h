// Codec variants: ZypeerioDmx hands message images straight to the paired codec
// of an in-process connection (no byte stream, never sealed); ZypeerioBSTR
// speaks a foreign length-prefixed stream carrying only a message's data block
// (never sealed either).
#pragma once
#include <deque>
#include <mutex>

#include "peer/connections/codec/zypbstr.h"
#include "peer/connections/codec/zypeerio.h"

// The process-wide lock of in-process pairs: the listener list, every pairing
// field and the pending records of every ZypeerioDmx.
std::recursive_mutex& ZypeerDmxPairingLock();

// The handle argument of Send/Recv is the paired connection's codec. A receive
// parks until the peer sends; a send parks its image (lent by the message,
// which stays in flight) until the peer takes it; each side completes the
// other's parked record through the other connection's port. A batch of
// several messages travels as their images back to back in one hand-over; the
// receiver rebuilds them all at once and returns them one per call.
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
  void Reset() override;

  OVERLAPPEDcon* PendingRecv() const { return m_pendingRecv; }
  OVERLAPPEDcon* PendingSend() const { return m_pendingSend; }
  // Under the pairing lock, when the pair breaks: the parked records are taken
  // back (a send's lent image forgotten) so that they can be completed as
  // aborted.
  OVERLAPPEDcon* TakePendingRecv();
  OVERLAPPEDcon* TakePendingSend();

 private:
  void PostBackAborted(OVERLAPPEDcon* rec);
  void WakePeerLocked(ZypeerioDmx* peer);
  void ClearReadyLocked();
  OVERLAPPEDcon* m_pendingRecv = nullptr;
  OVERLAPPEDcon* m_pendingSend = nullptr;
  // Receiving side, under the pairing lock: messages taken over from the peer
  // and not yet returned, and a refusal found behind them.
  std::deque<ZypeerMsg*> m_ready;
  Zypevent* m_refusal = nullptr;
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
