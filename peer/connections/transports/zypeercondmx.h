// ZypeerConDmx: a link between two hubs of one process with no system channel. A service
// registers under a service name in the process-wide listener list; a client with the same name
// (compared exactly) pairs with it. While paired, each side's handle is the other side's codec
// (ZypeerioDmx) and images pass from codec to codec under the one pairing lock.
//
// References: a paired connection holds one reference on its peer and the listener list one on
// each listener, so neither can be deleted while another thread may still reach it under the
// lock. Dropping or closing either end breaks the pair and completes the other end's parked I/O
// as aborted (995), which drops it too.
//
// Once a logged-in link's sender has nothing in flight and nothing it sends needs transforming,
// sealing or attesting, it opens its hand-over (ZypeerDmxHandover): from then on its posters hand
// the messages themselves to the other end, which takes them on its pump while it is busy; the
// codec carries nothing until the hand-over shuts (the posture changed, checked on a tick) or the
// pair breaks. Until that tick a poster that finds the posture's count moved seals or attests the
// message itself. What the receiving hub sees is what the codec would have given it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "peer/connections/zypeercon.h"

class ZypeerDmxHandover;
class ZypeerioDmx;

class ZypeerConDmx : public ZypeerCon {
 public:
  ZypeerConDmx();
  ZypeerConDmx(const wchar_t* address, int mode, Zypeerio* codec);
  ZypeerConDmx(const wchar_t* address, const wchar_t* service, int mode, Zypeerio* codec);
  ~ZypeerConDmx() override;

  // A client (mode 1) or service (mode 2) with that address and service name and a new
  // in-process codec. Post it to a hub to start it.
  static ZypeerConDmx* ClientFactory(const wchar_t* address, const wchar_t* service);
  static ZypeerConDmx* ServiceFactory(const wchar_t* address, const wchar_t* service);

  const std::wstring& GetServiceName() const { return m_service; }
  // The connection at the other end (nonzero while paired).
  std::uintptr_t GetUDState() const override;
  QevmsgField Serialise(const wchar_t* name = nullptr) const override;
  int TrustClass() const override { return 2; }

  using ZypeerCon::OnAccept;
  bool Listen() override;
  bool Accept() override;
  bool Connect() override;
  ZypeerCon* OnAccept() override;
  void OnAccept(const wchar_t* address) override;
  ZypeerCon* AcceptSpawn(ZypeerCon* con) override;
  void Drop(Zypevent* event) override;
  // Inside the CLOSE notice: breaks the pair (dropping the other end) and closes.
  void Close() override;
  int OnClose() override;

  // Whether this end's posters hand their messages straight to the other end now.
  bool HandsOver() const;

  // The pairing window of Connect, in milliseconds.
  static constexpr int kConnectWindowMs = 100;

 protected:
  // The handle is the peer's codec: nothing to close.
  std::uint32_t CloseFileHandle() override { return 0; }
  void DropIdleRecords() override;
  bool TakeHandedOver(bool force) override;
  bool OnSenderIdle(bool plain, std::uint32_t posture) override;
  void OnHandoverTick() override;
  // Shuts the hand-over for a posture that wants more of what leaves (posters then use the send
  // queue); false, left open, while the other end still delivers what came before it.
  bool ShutHandOver();
  // How often an open hand-over looks at the sending hub's posture.
  static constexpr std::int64_t kHandoverTickMs = 100;
  // Messages the receiver takes between looks at the process-wide budget.
  static constexpr unsigned kHoldCheckEvery = 16;
  // How often a link closing when idle looks whether the other end has taken everything.
  static constexpr std::int64_t kCloseIdleTickMs = 5;

 private:
  ZypeerioDmx* Codec() const;
  // Under the lock: this side now points at `peer` (taking a reference on it).
  void PairTo(ZypeerConDmx* peer);
  // Under the lock: completes this side's parked records as aborted (995) so that it learns
  // its peer is gone.
  void WakeAborted();
  // Under the lock: breaks the pair from this side; returns how many references on `this` the
  // caller must give back after the lock, and the peer whose reference this side held in *peer.
  int UnpairLocked(ZypeerConDmx** peer, bool wakePeer);

  // Under the lock: the hand-overs of both ends shut and forgotten by their receivers.
  void DetachHandoversLocked(ZypeerConDmx* peer);

  std::atomic<ZypeerConDmx*> m_paired{nullptr};
  // What this end's posters hand over to the other end, and (under the lock) what the other end
  // hands over to this one; its changes are counted so that the receiving pump copies it only then.
  std::shared_ptr<ZypeerDmxHandover> m_out;
  std::shared_ptr<ZypeerDmxHandover> m_in;
  std::atomic<std::uint32_t> m_inChanges{0};
  std::uint32_t m_inSeen = 0;                    // the receiving pump's own
  std::shared_ptr<ZypeerDmxHandover> m_inTaking;  // the receiving pump's own copy
  std::wstring m_service;
  bool m_dying = false;  // set by the destructor: no reference may be taken or given any more
};
