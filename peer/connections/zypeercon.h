// ZypeerCon, I/O-record and outgoing-queue part: the connection's records on
// its hub's completion port, the codec it owns, the outgoing priority queue
// with the message in flight, and the answers owed to senders whose messages
// cannot leave (too large for the link, or queued on a link that closes).
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peer/connections/codec/zypeerio.h"
#include "peer/connections/zypeerconparts.h"
#include "peer/connections/zypeerconplc.h"
#include "peer/connections/zypoverlapped.h"
#include "peer/core/zypaddr.h"
#include "peer/core/zypeermaps.h"
#include "halvex/event.h"
#include "peer/security/zypauth.h"

class ZypeerDmxHandover;
class ZypeerHub;
class ZypeerMsg;
class ZypeerTarget;
class Zypevent;

// Connection modes.
enum ZypeerConMode_e : std::uint32_t {
  ZypeerCon_None = 0,
  ZypeerCon_Connect = 1,  // outgoing
  ZypeerCon_SERVICE = 2,  // listening
  ZypeerCon_Accept = 3,   // spawned by an accept
};

// Interface address mappings of a link.
enum ZypeerIDmap_e : std::uint32_t {
  ZypeerIDmap_NONE = 0,
  ZypeerIDmap_STATIC = 4,
  ZypeerIDmap_FRACTAL = 6,
};

// Connection notice codes (the codes of the connection maps).
namespace zypcon {
constexpr std::uint16_t kListen = ON_ZypeerCon_LISTEN;
constexpr std::uint16_t kConnect = ON_ZypeerCon_CONNECT;
constexpr std::uint16_t kAccept = ON_ZypeerCon_ACCEPT;
constexpr std::uint16_t kClose = ON_ZypeerCon_CLOSE;
constexpr std::uint16_t kLogin = ON_ZypeerCon_LOGIN;
constexpr std::uint16_t kLoginAck = ON_ZypeerCon_LOGINACK;
constexpr std::uint16_t kStartup = ON_ZypeerCon_STARTUP;
constexpr std::uint16_t kShutdown = ON_ZypeerCon_SHUTDOWN;
constexpr std::uint16_t kCypherEx = ON_ZypeerCon_CYPHEREX;
}  // namespace zypcon

// Installs the operation tables through which the runtime, hubs and default
// connection handlers reach connections (once; every constructor calls it).
void ZypeerCon_InstallOps();

class ZypeerCon : public ZypeerConPlc, public ZypeerConIo {
 public:
  // With a null codec a plain Zypeerio is made; the codec is owned and
  // registered.
  explicit ZypeerCon(Zypeerio* codec = nullptr);
  ZypeerCon(const wchar_t* address, Zypeerio* codec);
  ~ZypeerCon() override;

  Zypeerio* GetZypeerio() const { return m_codec.get(); }
  void SetZypeerio(Zypeerio* codec);
  bool IsCypherActive() const { return m_codec && m_codec->IsCypherActive(); }
  bool LeavesProcess() const { return m_codec && m_codec->LeavesProcess(); }

  ZypeerTarget* GetOwner() const { return m_owner; }
  void SetOwner(ZypeerTarget* owner) { m_owner = owner; }
  plat::CompletionPort* GetPort() const { return m_port.load(std::memory_order_acquire); }
  void SetPort(plat::CompletionPort* port) { m_port.store(port, std::memory_order_release); }
  std::uintptr_t GetCompletionKey() const { return m_key; }
  // Read on other threads (trust, diagnostics) while the link comes up or drops.
  std::intptr_t GetFileHandle() const { return m_file.load(std::memory_order_acquire); }
  void SetFileHandle(std::intptr_t h) { m_file.store(h, std::memory_order_release); }
  // Other threads read the address while a notice of the connection changes
  // it (login, accept): each change publishes a new text and keeps the old
  // ones, so a reference stays valid for the connection's lifetime.
  const std::wstring& GetZypaddress() const { return m_address.load(std::memory_order_acquire)->text; }
  // The address's interned id (ZypaddrIntern), published with its text.
  ZypaddrId GetZypaddressId() const { return m_address.load(std::memory_order_acquire)->id; }
  void SetZypaddress(const wchar_t* address);
  void SetZypaddress(const std::wstring& address) { SetZypaddress(address.c_str()); }
  // A new hub address: the connection address follows when it named the hub (a link to the hub
  // itself); the owner hub takes the address in every case. Returns 1.
  int SetZypaddr(const wchar_t* address);
  // The stored event (the one that ended the link), or null; read without taking it.
  Zypevent* GetZypevent() const;
  // Stores the holder's event in place of the stored one, which is cancelled without a report.
  void SetZypevent(ZypSafePtr<Zypevent>& event);
  // Consistency checks of a debugging build (compiled out with NDEBUG).
  virtual void AssertValid() const;
  std::uint32_t GetHubId() const { return m_hubId.load(std::memory_order_acquire); }
  void SetHubId(std::uint32_t id) { m_hubId.store(id, std::memory_order_release); }

  std::uint32_t SetState(std::uint32_t set, std::uint32_t clear) { return m_state.SetState(set, clear); }
  std::uint32_t GetState(std::uint32_t mask) const { return m_state.GetState(mask); }
  bool HasState(std::uint32_t mask) const { return m_state.HasState(mask); }

  // --- records ---
  OVERLAPPEDcon* MakeOVERLAPPED(std::uint32_t size);
  void prepareOVERLAPPED(OVERLAPPEDcon* rec) override;
  std::int32_t releaseOVERLAPPED(OVERLAPPEDcon* rec) override;
  void PostOVERLAPPED(OVERLAPPEDcon* rec, std::uint32_t error = 0) override;
  OVERLAPPEDcon* DropOVERLAPPED(OVERLAPPEDcon* rec, bool release) override;
  // While the hub closes: gives back the reference of a record still in flight.
  void DrainOVERLAPPED(OVERLAPPEDcon* rec);
  bool HasQueuedOVERLAPPED() const;
  OVERLAPPEDcon* SendRecord() const { return m_send; }
  OVERLAPPEDcon* RecvRecord() const { return m_recv; }
  // Creates the send and receive records when missing (receive: reads of at
  // most `recvSize` bytes; its own buffer is left to a codec that reads into it).
  void MakeIoRecords(std::uint32_t recvSize);

  // --- outgoing queue ---
  // Takes the message; starts the sender when nothing is in flight. Any thread.
  // Returns null. A message that would take the queue past its cap is refused:
  // its sender gets an exception reply with code 0x1000004, as a post over the
  // queue budget is refused.
  ZypeerMsg* PostZypeerMsg(ZypeerMsg* msg);
  ZypeerMsg* GetZypeerMsg() { return m_queue.Take(); }
  std::size_t GetZypeerMsgCount() const { return m_queue.Count(); }  // queued, not in flight
  // Bytes the link may hold, its queue and the batch its write took (ZypeerSendQueue::Cost of each
  // message); 0 unbounds. A peer that stops reading would otherwise keep every message sent to it
  // in memory.
  static constexpr std::uint64_t kDefaultMaxSendQueued = 64u << 20;
  void SetMaxSendQueued(std::uint64_t bytes) { m_maxQueued.store(bytes, std::memory_order_release); }
  std::uint64_t GetMaxSendQueued() const { return m_maxQueued.load(std::memory_order_acquire); }
  std::uint64_t GetSendQueuedBytes() const;
  // Messages refused for a full queue.
  std::uint64_t GetSendRefusals() const { return m_sendRefusals.load(std::memory_order_relaxed); }
  // Milliseconds a write may take: a link whose write has not completed by then (its peer does not
  // drain it) is dropped with "Send timed out". 0 for no limit. A deadline set while a write waits
  // counts from that write's start.
  static constexpr std::int64_t kDefaultSendDeadlineMs = 60000;
  void SetSendDeadline(std::int64_t ms);
  std::int64_t GetSendDeadline() const { return m_sendDeadline.load(std::memory_order_acquire); }
  ZypeerMsg* InFlight() const { return m_inFlight.load(std::memory_order_acquire); }
  // The send record's completion (after its release): finishes the batch in
  // flight and writes the next one. A message too large for the link is
  // answered to its sender and the next one taken. Returns false when nothing
  // is left to send.
  bool SendNext();
  // Answers every message that will not leave any more, the batch in flight
  // first, then the queue from its head, with an exception reply (0x1000001) to
  // its sender.
  std::size_t AnswerUndelivered();
  // The same for the queue alone (any thread: the batch in flight is the sender's).
  std::size_t AnswerQueued();

  // --- receiving and back-pressure ---
  // Whether the I/O of the link is live (cleared when the link is dropped); a
  // completion that finds it cleared deletes its record quietly.
  bool IsAssociated() const { return m_associated.load(std::memory_order_acquire); }
  void SetAssociated(bool on) { m_associated.store(on, std::memory_order_release); }
  // The receive record's completion: frames the bytes into messages and
  // delivers them until the codec runs dry or the message budget is pressed.
  // Throws the receive failure.
  void OnRecvCompletion(std::uint32_t error, std::uint32_t bytes, OVERLAPPEDcon* rec);
  virtual bool RecvZeroIsOrderlyClose() const { return false; }
  // Bytes one read of the link may take (an accepted link takes at least its codec's maximum).
  virtual std::uint32_t RecvBufferSize() const { return 32768; }
  // True while reading is held; the first call under a pressed budget starts
  // the hold (counted once).
  bool HoldRecvForBackpressure();
  // The back-pressure timer's tick: resumes reading when the budget is
  // relieved, else waits again.
  void OnBackpressureTick();
  // Queues a zero-byte completion for the idle receive record, which re-enters
  // the receive loop.
  void RearmRecv();
  // Received messages whose origin signatures are checked together, at most.
  static constexpr std::size_t kRecvVerifyBatch = 64;
  bool IsRecvThrottled() const { return m_recvHeld.load(std::memory_order_acquire); }
  std::uint32_t GetRecvThrottleCount() const { return m_holdCount.load(std::memory_order_relaxed); }
  // A timer on the connection's hub pump calling On_PITimer; 0 on failure.
  virtual std::uint32_t SetPITimer(std::int64_t ms, std::uint32_t userKey);

  // --- life ---
  int GetMode() const { return m_mode.load(std::memory_order_acquire); }
  void SetMode(int mode);
  std::int64_t GetRestartDelay() const { return m_restartDelay.load(std::memory_order_acquire); }
  void SetRestartDelay(std::int64_t ms) { m_restartDelay.store(ms, std::memory_order_release); }
  bool HasStoredEvent() const;
  // Handles one completion of a record of this connection (any kind); always
  // true. Throws the failure; the pump then drops the connection with it.
  bool On_QueuedCompletionStatus(std::uint32_t error, std::uint32_t bytes, OVERLAPPEDcon* rec);
  // Queues a signal record of `kind` carrying `size` bytes of `data` (kind 6
  // re-arms the receive record instead). Throws when it cannot be queued.
  void Signal(std::uint32_t kind, const void* data, std::uint32_t size);
  // The restart, login and back-pressure timers.
  void On_PITimer(bool cancelled, std::uint32_t id, std::uint32_t userKey);
  // Ends the link's I/O and stores the event (ownership passes; null for
  // none); the first drop of a healthy connection posts one CLOSE notice.
  // Any thread: the records and the codec's link state belong to the thread
  // that completes the records (the hub's pump), so a drop elsewhere closes
  // the handle and leaves them to that thread (at the CLOSE, SHUTDOWN or
  // STARTUP notice, or when the records' completions find the link gone).
  virtual void Drop(Zypevent* event);
  // True on the thread that completes this connection's records: its hub's
  // pump, or any thread while it is posted to none.
  bool OnCompletionThread() const;
  virtual void Close();
  void Shutdown();
  // Inside the CLOSE (SHUTDOWN) notice: stops the timers, reports the stored
  // event and answers every undelivered message to its sender. OnClose returns
  // 3 in post-destroy state, else 1; OnShutdown returns 3.
  virtual int OnClose();
  int OnShutdown();
  // Inside a CLOSE notice: starts the restart timer; returns the restart time
  // (ms since 1970 at one-second resolution).
  std::int64_t Restart(std::int64_t delayMs);
  // Whether an error code means the peer simply went away (its event is then
  // not reported).
  virtual bool HasDroppedOut(std::uint32_t) const { return false; }
  std::uint32_t RestartTimerId() const { return m_restartTimer; }
  void CancelLoginDeadline();

  // --- starting, listening, accepting, connecting ---
  // Each runs inside the notice it belongs to and throws otherwise. Transports
  // override the I/O steps and call these first.
  void OnStartup();
  virtual bool Listen();
  virtual void OnListen();
  virtual bool Accept();
  // On the spawned connection: arms its I/O (a non-empty address becomes the
  // connection address).
  virtual void OnAccept(const wchar_t* address);
  // On the listener: the spawned connection, or null when none was made.
  virtual ZypeerCon* OnAccept();
  virtual bool Connect();
  void OnConnect();
  // Associates the transport's handle with the hub's port; the link's I/O is
  // live from then on.
  void CreateIOCP(std::intptr_t handle);

  // --- accept limits and the login deadline ---
  // On the listener: posts `con` to the calling pump's hub and gives it the
  // listener's configuration, codec clone and one unit of the accepted and
  // source tallies. Transports make the object and apply their limits first;
  // the base returns null for null and the listener itself unchanged.
  virtual ZypeerCon* AcceptSpawn(ZypeerCon* con);
  // The transport's key for the peer of the accept in progress; 0 for none.
  virtual std::uint64_t AcceptSourceKey() const { return 0; }
  void SetMaxAccepted(std::int32_t n) { m_limits.SetMaxAccepted(n); }
  std::int32_t GetMaxAccepted() const { return m_limits.maxAccepted; }
  void SetMaxAcceptedPerSource(std::int32_t n) { m_limits.SetMaxPerSource(n); }
  std::int32_t GetMaxAcceptedPerSource() const { return m_limits.maxPerSource; }
  bool AcceptAtCapacity() const { return m_limits.AtCapacity(); }
  std::uint32_t GetAcceptedCount() const { return m_limits.AcceptedCount(); }
  std::uint32_t GetAcceptedCountFromSource(std::uint64_t key) const {
    return m_limits.sources ? m_limits.sources->Count(key) : 0;
  }
  bool SourceAtCapacity(std::uint64_t key) const { return m_limits.SourceAtCapacity(key); }
  // Accepted connections of one source that have not logged in yet: at this many a transport with
  // source keys (TCP: the IPv4 address, the IPv6 /64) refuses further accepts from that source.
  // Default ZypeerAcceptLimits::kDefaultMaxUnauthPerSource (32); 0 unbounds it. A link stops
  // counting when its login is accepted, or when it goes.
  void SetMaxUnauthPerSource(std::int32_t n) { m_limits.SetMaxUnauthPerSource(n); }
  std::int32_t GetMaxUnauthPerSource() const { return m_limits.maxUnauthPerSource; }
  std::uint32_t GetUnauthCountFromSource(std::uint64_t key) const {
    return m_limits.unauth ? m_limits.unauth->Count(key) : 0;
  }
  bool UnauthAtCapacity(std::uint64_t key) const { return m_limits.UnauthAtCapacity(key); }
  // Whether this connection holds a unit of its listener's tallies.
  bool IsCounted() const { return m_unit != nullptr; }
  std::uint64_t GetSourceKey() const { return m_unit ? m_unit->key : 0; }
  // Milliseconds an accepted peer has to log in; 0 for no limit. A peer that never logs in would
  // otherwise hold its slot for good, so accepted links have a deadline unless told otherwise.
  static constexpr std::int64_t kDefaultLoginDeadlineMs = 30000;
  void SetLoginDeadline(std::int64_t ms) { m_loginDeadline.store(ms, std::memory_order_release); }
  std::int64_t GetLoginDeadline() const { return m_loginDeadline.load(std::memory_order_acquire); }
  // Starts the login timer of an accepted connection when a deadline is set.
  void ArmLoginDeadline();
  std::uint32_t LoginTimerId() const { return m_loginTimer.load(); }
  // Descriptors an accept must leave free for the process's own work (files, stores, its own
  // links): an accepted handle that would eat into them is closed at once instead of taken.
  static constexpr int kDefaultDescriptorReserve = 64;
  void SetAcceptDescriptorReserve(int n) { m_fdReserve.store(n < 0 ? 0 : n, std::memory_order_release); }
  int GetAcceptDescriptorReserve() const { return m_fdReserve.load(std::memory_order_acquire); }
  // Accepts closed for the reserve, and accepts that failed for want of descriptors or memory
  // (the listener then keeps its socket and tries again after a back-off).
  std::uint32_t GetReserveRefusals() const { return m_reserveRefusals.load(std::memory_order_relaxed); }
  std::uint32_t GetAcceptShortages() const { return m_acceptShortages.load(std::memory_order_relaxed); }
  bool IsAcceptBackingOff() const { return m_acceptTimer.load() != 0; }

  // ZypeerConIo
  std::wstring GetIoAddress() const override { return GetZypaddress(); }
  std::wstring GetIoHubAddress() const override;
  void PostCypherEx(ZypeerMsg* msg) override;
  std::uint32_t GetIoHubId() const override { return GetHubId(); }
  std::uint64_t GetIoConId() const override { return GetZypconID(); }
  bool KickSender() override;
  void HoldIo() override { AddRef(); }
  void UnholdIo() override { Release(); }

 protected:
  // Where a received message goes (gates and dispatch belong to the connection
  // life).
  virtual void DeliverReceived(ZypeerMsg* msg);
  virtual bool BudgetPressed() const;
  virtual bool BudgetRelieved() const;
  // A link whose transport hands messages straight to its peer (m_handover): the receiving side
  // takes what was handed over while reading is not held (`force`: held or not, when a message taken
  // from the codec waits behind them), in its order with what the codec holds; false when it
  // stopped for a hold. The sending side is asked, with nothing in flight, whether it hands over
  // from now on (`plain`: no transform, seal or attestation is wanted of what leaves, by the hub's
  // posture of count `posture`; true: it does, and took the queue along), and ticks while its
  // hand-over is open.
  virtual bool TakeHandedOver(bool force) {
    (void)force;
    return true;
  }
  virtual bool OnSenderIdle(bool plain, std::uint32_t posture) {
    (void)plain;
    (void)posture;
    return false;
  }
  virtual void OnHandoverTick() {}
  // Queues a message for the link, on the hand-over while it is open: refused (its sender
  // answered) past `cap` bytes, 0 for none.
  void Enqueue(ZypeerMsg* msg, std::uint64_t cap);
  // The form a message is handed over in: itself when it is a plain message the image would carry
  // whole, else what the peer would rebuild from its image (the original deleted); null, the
  // original left to the caller, when it has no image.
  ZypeerMsg* HandOverForm(ZypeerMsg* msg);
  // A poster's, when the hub's posture changed since the hand-over was last found plain: reads it
  // (*seq its count, read first) and seals or attests the message as the send queue would; false
  // when it was refused (deleted, the refusal the thread's last event).
  bool MeetPostureForHandOver(ZypeerDmxHandover* h, ZypeerMsg* msg, std::uint32_t* seq);
  ZypeerDmxHandover* m_handover = nullptr;  // the transport's, for the connection's life
  // The signal that wakes a receiver gone idle with messages handed over to it.
  static constexpr std::uint32_t kSignalHandover = 10;
  static constexpr std::uint32_t kHandoverTickKey = 0x5E;
  std::atomic<std::uint32_t> m_handTimer{0};

  // The last reference is gone: the connection leaves its hub before deletion.
  void OnFinalRelease() override;
  // Posts a connection notice keyed by the connection address (refused posts
  // are reported, never thrown).
  void PostNotice(std::uint16_t code, ZypeerMsg* msg = nullptr);
  // Closes the transport's handle; returns 0 or the error.
  virtual std::uint32_t CloseFileHandle();
  void OnSendCompletion(std::uint32_t error, std::uint32_t bytes, OVERLAPPEDcon* rec);
  void EndLinkInNotice(std::uint16_t code, const wchar_t* module, const wchar_t* stateText);
  void OnSignalCompletion(OVERLAPPEDcon* rec);
  // Completion thread only: resets the codec's link state and frees the
  // records no I/O holds.
  void ReleaseLinkIo();
  // Completion thread only: what a drop on another thread left to it.
  void ReleasePendingLinkIo();
  // Completion thread only: frees the fixed records that are idle and not the
  // one whose completion is running. Transports whose records other threads
  // reach under a lock of their own free those under it first.
  virtual void DropIdleRecords();
  bool IsIdleRecord(const OVERLAPPEDcon* rec) const {
    return rec && rec != m_completing && !rec->inUse.load(std::memory_order_acquire);
  }
  bool VerifiesInBatch();
  void RecvVerifiedBatches(OVERLAPPEDcon* rec);
  Zypevent* MakeConEvent(const wchar_t* module) const;

  std::atomic<int> m_mode{0};
  std::atomic<std::int64_t> m_restartDelay{20000};
  std::atomic<std::uint32_t> m_restartTimer{0};
  std::atomic<std::uint32_t> m_loginTimer{0};
  mutable std::mutex m_eventLock;
  Zypevent* m_event = nullptr;  // the event that ended the link, until OnClose reports it
  std::unique_ptr<Zypeerio> m_codec;
  std::atomic<bool> m_associated{false};
  std::atomic<bool> m_recvHeld{false};
  std::atomic<std::uint32_t> m_holdCount{0};
  std::uint32_t m_bpTimer = 0;
  ZypeerTarget* m_owner = nullptr;
  std::atomic<plat::CompletionPort*> m_port{nullptr};
  std::atomic<std::uint32_t> m_hubId{0};
  std::uintptr_t m_key;
  std::atomic<std::intptr_t> m_file{-1};
  struct PublishedAddress {
    std::wstring text;
    ZypaddrId id;
  };
  std::atomic<const PublishedAddress*> m_address;
  std::mutex m_addressLock;  // guards the published texts
  std::vector<std::unique_ptr<PublishedAddress>> m_addresses;
  ZypeerAcceptLimits m_limits;
  std::unique_ptr<ZypeerAcceptLimits::Unit> m_unit;  // held while counted
  std::atomic<std::int64_t> m_loginDeadline{kDefaultLoginDeadlineMs};
  // Accept back-off after a resource shortage (pump thread of the listener only, but the timer id).
  void HoldAcceptForShortage(std::uint32_t err);
  bool RefuseForDescriptorReserve(OVERLAPPEDcon* rec);
  std::atomic<std::uint32_t> m_acceptTimer{0};
  std::int64_t m_acceptBackoffMs = 0;
  bool m_shortageReported = false;
  bool m_reserveReported = false;
  std::atomic<int> m_fdReserve{kDefaultDescriptorReserve};
  std::atomic<std::uint32_t> m_reserveRefusals{0};
  std::atomic<std::uint32_t> m_acceptShortages{0};
  ZypeerConState m_state;
  ZypeerSendQueue m_queue;
  std::atomic<ZypeerMsg*> m_inFlight{nullptr};
  // Serialises starting the sender against the sender itself; `m_kicked` marks
  // a send record posted to start an idle sender and not yet handled.
  std::mutex m_sendLock;
  bool m_kicked = false;
  std::atomic<std::uint64_t> m_maxQueued{kDefaultMaxSendQueued};
  std::atomic<std::uint64_t> m_sendRefusals{0};
  // The write deadline: writes issued and completed (a write is waiting while they differ), when
  // the last one started, and whether its timer runs (user key kSendDeadlineKey).
  static constexpr std::uint32_t kSendDeadlineKey = 0x5D;
  static constexpr std::int64_t kSendDeadlineLookMs = 1000;
  void NoteWriteIssued();
  void ArmSendDeadline();
  void OnSendDeadline(bool cancelled, std::uint32_t id);
  // A write waits, or the hand-over holds messages its receiver has not taken; since when.
  bool WriteWaiting() const;
  std::int64_t WaitingSince() const;
  std::atomic<std::int64_t> m_sendDeadline{kDefaultSendDeadlineMs};
  std::atomic<std::uint64_t> m_writesIssued{0};
  std::atomic<std::uint64_t> m_writesDone{0};
  std::atomic<std::int64_t> m_writeStart{0};
  std::atomic<bool> m_sendTimerArmed{false};
  std::atomic<std::uint32_t> m_sendTimer{0};
  OVERLAPPEDcon* m_send = nullptr;
  OVERLAPPEDcon* m_recv = nullptr;
  OVERLAPPEDcon* m_accept = nullptr;
  OVERLAPPEDcon* m_connect = nullptr;
  // The record whose completion runs now, and whether a drop inside it left
  // the record for the completion to free (completion thread only).
  OVERLAPPEDcon* m_completing = nullptr;
  bool m_completingSpared = false;
  // Set by a drop on another thread: the codec reset and the idle records are
  // owed by the completion thread.
  std::atomic<bool> m_linkIoOwed{false};
  // ===== Batched sending (zypeercon.cpp) =====
 public:
  // A send takes up to this many queued messages, and stops taking once the
  // framed bytes reach the byte bound (each frame stays within the link's
  // maximum on its own).
  static constexpr std::size_t kSendBatchMessages = 64;
  static constexpr std::size_t kSendBatchBytes = 64 * 1024;
  // When the batch's messages are signed by their origin the signatures, not the bytes, are the
  // cost: one covers up to 64 messages, and a larger batch spreads its few over the signer pool.
  static constexpr std::size_t kSignedBatchMessages = 256;
  static constexpr std::size_t kSignedBatchBytes = 256 * 1024;
  // Messages of the batch in flight, InFlight() included.
  std::size_t InFlightCount();

 protected:
  // The batch in flight behind InFlight(), in the order it was framed (owned).
  struct InFlightRest {
    std::vector<ZypeerMsg*> msgs;
    ~InFlightRest();
  } m_inFlightRest;
  void PushInFlight(ZypeerMsg* msg);
  ZypeerMsg* PopInFlight();
  void RemoveInFlight(ZypeerMsg* msg);
  // SendNext when the batch's messages are signed by their origin: the signatures are made
  // together on the signer pool before the frames are written in queue order.
  bool SendNextSigned();
  std::vector<std::array<std::uint8_t, zypauth::kRelayMaxSize>> m_attestBlocks;
  // ===== end of batched sending =====
  // ===== Key exchange, login and trust, message gates (zypeerconauth.cpp) =====
 public:
  // --- trust ---
  // What the transport vouches for: 0 network, 1 same machine, 2 same process.
  virtual std::int32_t TrustClass() const { return ZypeerConTrust_Wire; }
  std::int32_t EffectiveTrust() const;
  // Lowers the trust floor; never raises it.
  void DemoteTrust(std::int32_t trust);
  std::int32_t GetTrustFloor() const { return m_trustFloor.load(std::memory_order_acquire); }
  std::int32_t TrustFenceFloor() const;
  bool TrustFenceRefusesClass(std::int32_t trust) const;
  bool TrustFenceRefuses() const { return TrustFenceRefusesClass(TrustClass()); }
  // Authentication is required by the governing hub but its policy for this link's class is open.
  bool AuthLinkRelaxed() const;
  // The governing hub: the owner when it is a hub, else the owner's hub; null without one.
  ZypeerHub* GetAuthHub() const;

  // --- key exchange ---
  bool KeyXWanted() const;
  void KeyXBegin();
  void KeyXOnRequest(const ZypeerMsg* msg);
  void KeyXOnAck(const ZypeerMsg* msg);
  void KeyXDerive();
  bool IsKeyXDone() const { return m_keyXDone.load(std::memory_order_acquire); }
  const std::uint8_t* GetBindingHash() const { return m_bindingPresent ? m_binding.bytes : nullptr; }

  // --- login ---
  void Login(const wchar_t* address, const void* data, unsigned int size);
  void LoginSend(const void* data, unsigned int size);
  void Login_Fractal(const wchar_t* thisAddr, const wchar_t* thatAddr, const void* data, unsigned int size);
  void OnLogin(const wchar_t* address);
  int LoginAck(const wchar_t* address, const void* data, unsigned int size);
  void OnLoginAck(const wchar_t* thisAddr, const wchar_t* thatAddr);
  void OnLoginAck_Static(const wchar_t* thisAddr, const wchar_t* thatAddr);
  void OnLoginAck_Fractal(const wchar_t* thisAddr, const wchar_t* thatAddr);

 private:
  void OnLoginAckMapped(const wchar_t* module, std::uint32_t style, const wchar_t* thisAddr,
                        const wchar_t* thatAddr);

 public:
  void SetIFaddrTransform(std::uint32_t mapping) { m_idmap.store(mapping, std::memory_order_release); }
  std::uint32_t GetIFaddrTransform() const { return m_idmap.load(std::memory_order_acquire); }
  // The interface addresses of a mapped link: this side's and the peer's (copies: the send path
  // reads them while the acknowledgement may set them).
  std::wstring GetThisIFaddr() const;
  std::wstring GetThatIFaddr() const;
  void SetIFaddrs(const wchar_t* thisAddr, const wchar_t* thatAddr);
  // direction 1 inbound, 0 outbound.
  void PerformIFaddrTransform(int direction, ZypeerMsg* msg);
  const Zypadomain& GetZypadomain() const { return m_domain; }
  // Only before the connection is shared.
  void SetZypadomain(const wchar_t* domain) { m_domain = domain ? domain : L""; }

  // --- gates: an inbound refusal deletes the message, then throws ---
  void AuthGateInbound(ZypeerMsg* msg, bool isAck);
  void GateAppMsgInbound(ZypeerMsg* msg);
  void GateRelayInbound(ZypeerMsg* msg);
  void OpenAppMsgInbound(ZypeerMsg* msg);
  // False: do not send (the caller deletes the message).
  bool SealAppMsgOutbound(ZypeerMsg* msg);
  void AttestAppMsgOutbound(ZypeerMsg* msg);
  // The origin attestation of an outgoing message written to `block` (zypauth::kRelayMaxSize
  // bytes); its length, 0 when the message leaves without one (a failure is reported). Inside a
  // zypauth::RelaySignBatch the message becomes a leaf of the batch: its signature and path are
  // only filled in by the batch's Finish, which gives the block's final length.
  std::uint64_t AttestBlock(ZypeerMsg* msg, std::uint8_t* block);
  // Whether messages leaving this link are signed by their origin hub.
  bool WantsRelayAttest();
  void ReportAttestFailure(const ZypeerMsg* msg, std::int32_t result);
  // Inside a collecting zypauth::RelayVerifyBatch: queues the signature check of a received
  // message's attestation (nothing is decided here). False when it carries none.
  bool PreVerifyRelay(ZypeerMsg* msg);
  bool IsAuthenticated() const { return GetAuthStripLen() != 0; }
  std::wstring GetAuthPeer() const;
  std::uint64_t GetAuthStripLen() const { return m_authStrip.load(std::memory_order_acquire); }

 private:
  void SendFramework(const wchar_t* name, const void* data, unsigned int size);
  // A finished exchange whose cipher the codec no longer holds belonged to an earlier link (the
  // codec is reset when a link drops): its keys, binding and login proof are forgotten so that a
  // restarted client agrees a new key.
  void ForgetEndedLink(bool takeDropMark);
  // The link's key exchange and login belong to it alone: a dropped link's state is forgotten by
  // the next login or key exchange on this connection (on its own pump thread, so a completion of
  // the old link still running elsewhere never sees it change under it).
  void MarkLinkEnded() { m_linkEnded.store(true, std::memory_order_release); }
  std::atomic<bool> m_linkEnded{false};
  std::atomic<std::int32_t> m_trustFloor{ZypeerConTrust_InProcess};
  std::atomic<std::uint32_t> m_idmap{ZypeerIDmap_NONE};
  mutable std::mutex m_ifLock;  // guards the two interface addresses
  std::wstring m_thisIF;
  std::wstring m_thatIF;
  Zypadomain m_domain;
  std::uint8_t m_loginNonce[16] = {};
  bool m_nonceHeld = false;
  std::atomic<std::uint64_t> m_authStrip{0};
  mutable std::mutex m_authPeerLock;
  std::wstring m_authPeer;
  std::unique_ptr<zypcng::EcdhP256> m_ephemeral;
  std::uint8_t m_ownPoint[64] = {};
  std::uint8_t m_peerPoint[64] = {};
  // Zeroed when the connection is destroyed.
  struct WipedHash {
    std::uint8_t bytes[32] = {};
    ~WipedHash() { zypcng::SecureWipe(bytes, sizeof bytes); }
  } m_binding;
  bool m_bindingPresent = false;
  std::atomic<bool> m_keyXDone{false};  // polled on other threads (diagnostics, tests)
  bool m_initiator = false;
  std::unique_ptr<std::uint8_t[]> m_pendingLogin;
  std::uint32_t m_pendingLoginSize = 0;
  bool m_loginPending = false;
  // ===== end of key exchange, login and trust, message gates =====

  // ===== Diagnostics (zypeercon.cpp) =====
 public:
  // "[ZypeerCon Hub=..., Con=..., Domain=...]"; valid until the next call.
  const wchar_t* GetVisualRTSummary();
  // The tree every event of this connection carries as its "this" parameter.
  virtual QevmsgField SetZypeventFParams(const wchar_t* name = nullptr) const;
  // The connection's state for diagnostic reports.
  virtual QevmsgField Serialise(const wchar_t* name = nullptr) const;

 protected:
  // Writes the connection's own items of `Serialise` into `tree`.
  void SerialiseItems(QevmsgField& tree) const;

 private:
  std::mutex m_summaryLock;
  std::unique_ptr<std::wstring> m_summary;
  // ===== end of diagnostics =====
};
