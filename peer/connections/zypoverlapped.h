// I/O records of a connection and the part of a connection its codec drives.
//
// A record is in flight from prepareOVERLAPPED until its completion handler
// releases it; while in flight it holds one reference on its connection, so a
// connection outlives its outstanding I/O.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/iocp.h"

class ZypeerMsg;
class ZypeerConIo;

struct OVERLAPPEDcon {
  plat::Overlapped ov;                 // first: the port hands back this address
  std::uint32_t kind = 0;              // 0 fixed records, signal kinds, 7 the codec's own
  std::uint32_t error = 0;             // stored by whoever completed the record without real I/O
  std::atomic<std::uint8_t> inUse{0};  // posters on other threads test it
  std::uint8_t dropMark = 0;           // delete on completion; a receive record so marked is not re-armed
  std::uint8_t readMarker = 0;         // a real read is outstanding
  std::uint32_t expected = 0;          // size of the record's own buffer
  std::uint32_t received = 0;          // bytes the completions put into the buffer, not yet consumed
  std::vector<std::uint8_t> buffer;    // the record's own buffer (expected bytes)
  const std::uint8_t* lent = nullptr;  // an image lent by a message (in-process sends)
  ZypeerConIo* owner = nullptr;

  static OVERLAPPEDcon* FromOverlapped(plat::Overlapped* o) { return reinterpret_cast<OVERLAPPEDcon*>(o); }
};
static_assert(offsetof(OVERLAPPEDcon, ov) == 0);

// What a codec needs of the connection it is registered with.
class ZypeerConIo {
 public:
  virtual ~ZypeerConIo() = default;
  // In use, error 0, one connection reference.
  virtual void prepareOVERLAPPED(OVERLAPPEDcon* rec) = 0;
  // Not in use, the reference given back; returns the connection's new count.
  virtual std::int32_t releaseOVERLAPPED(OVERLAPPEDcon* rec) = 0;
  // Prepares the record and queues a zero-byte completion for it carrying
  // `error` (995 for a request handed back unserved); throws when it cannot.
  virtual void PostOVERLAPPED(OVERLAPPEDcon* rec, std::uint32_t error = 0) = 0;
  // Frees the record (and clears the connection's slot holding it); returns
  // null.
  virtual OVERLAPPEDcon* DropOVERLAPPED(OVERLAPPEDcon* rec, bool release) = 0;
  virtual std::wstring GetIoAddress() const = 0;     // the peer hub's address
  virtual std::wstring GetIoHubAddress() const = 0;  // the hub the connection is posted to
  // A frame that did not open: posts the "ZypmsgCypherEx" notice for this
  // connection (takes msg).
  virtual void PostCypherEx(ZypeerMsg* msg) = 0;
  // The pump of the connection's hub (0 before it is posted), and the connection's id.
  virtual std::uint32_t GetIoHubId() const { return 0; }
  virtual std::uint64_t GetIoConId() const { return 0; }
  // Starts an idle sender: posts the send record when it is free and nothing is in flight; false
  // when a send is under way (or there is no send record).
  virtual bool KickSender() { return false; }
  // Non-zero while an in-process connection is paired with its peer.
  virtual std::uintptr_t GetUDState() const { return 0; }
  // Keeps the connection alive while a record taken under a lock is posted after it.
  virtual void HoldIo() {}
  virtual void UnholdIo() {}
};
