// ZypeerHub: the target at the root of a target tree. It owns a peer address, a hub in the
// message runtime (on a thread of its own or on the calling thread), the connections posted to it
// and its authentication state. Messages of the targets below it are posted through it; messages
// for other hubs leave through the connection whose address leads towards the destination.
//
// Threads: the hub id is written by the hub thread and read by others without a lock; the hub lock
// guards the authentication state, the exit event, the address when set and the connection walks
// of ConExists, ConQuery, ConSignal and PostZypeerCon. Routing and fan-out run on the hub's pump
// threads.
// Failures: refusals to start are reported as error events; posting failures leave a pending
// event and return false.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "peer/connections/zypeerconplc.h"
#include "peer/core/zypeertarget.h"
#include "peer/security/zypauth.h"
#include "platform/sync.h"

class ZypeerHub;

// What the hub needs of a connection. The connection classes install it once at load
// (ZypeerHub_SetConOps); until then connections read as address "", mode 0, state 0, trust 0, and
// a message handed to one comes back refused.
struct ZypeerHubConOps {
  const wchar_t* (*address)(const ZypeerCon*);
  int (*mode)(const ZypeerCon*);            // 1 connect, 2 listening service, 3 accepted
  std::uint32_t (*state)(const ZypeerCon*); // state bits
  std::int32_t (*trust)(const ZypeerCon*);  // effective trust class
  // Sends the message on the connection: null when it took it, else the message, still the
  // caller's (the refusal is reported by the connection).
  ZypeerMsg* (*postMsg)(ZypeerCon*, ZypeerMsg*);
  void (*setHub)(ZypeerCon*, ZypeerHub*);
  void (*signal)(ZypeerCon*, unsigned int code, void* ptr, int value);
  std::uint64_t (*key)(const ZypeerCon*);   // completion key
  void (*addRef)(ZypeerCon*);
  void (*release)(ZypeerCon*);
  ZypaddrId (*addressId)(const ZypeerCon*);  // the address's interned id
  bool (*tryAddRef)(ZypeerCon*);             // a reference unless it is being destroyed; null: addRef
};
void ZypeerHub_SetConOps(const ZypeerHubConOps* ops);
// A connection being destroyed: no hub's remembered route may lead to it any more. Waits for a
// hub that is looking at its memo.
void ZypeerHub_ForgetRoutesTo(const ZypeerCon* con);

// The last route a hub took: the link picked for a destination, good while ZypeerTarget_RoutesGen
// still reads what it read before the walk that picked it. It holds no reference: the link takes
// itself out when destroyed (ZypeerHub_ForgetRoutesTo), and a recall takes a reference only while
// the memo is held, and only of a link not being destroyed.
struct ZypeerRouteMemo {
  std::atomic<bool> busy{false};
  ZypaddrId dst = 0;
  ZypaddrId hub = 0;
  std::uint64_t gen = 0;
  ZypeerCon* con = nullptr;
};
const ZypeerHubConOps* ZypeerHub_ConOps();

using ZypeerHubBody = void (ZypeerHub::*)();

class ZypeerHub : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(ZypeerHub, ZypeerTarget)

 public:
  explicit ZypeerHub(const wchar_t* address);
  ~ZypeerHub() override;

  // --- life and threads ---
  // Starts the hub thread. Returns it (join or detach it); not joinable when the hub would not
  // arm or its thread ended before the runtime hub existed.
  virtual std::thread SpawnHub(ZypeerThreadProc proc = nullptr, ZypeerHubBody body = nullptr);
  static unsigned long ProcHub(void* start);
  // Makes the calling thread the hub thread; false when the hub will not arm.
  virtual bool CreateHub(const wchar_t* address, unsigned int pumpLimit);
  virtual void RunHub();
  virtual void PauseHub();
  virtual void WakeupHub();
  // Stops the hub and waits for its thread, except on the hub thread itself, where it only asks
  // the hub loop to end once the current handler returns.
  virtual void CloseHub();
  virtual void PostDestroyHub() {}
  void SignalHubExit();
  bool IsRunning() const { return m_nHubID.load() != 0; }

  const wchar_t* GetZypaddrHub() override;
  ZypeerHub* GetZypeerHub() override;
  std::uint32_t GetHubID() override;
  ZypaddrId GetZypaddrHubId() override;
  virtual const wchar_t* SetZypaddrHub(const wchar_t* address);
  static const wchar_t* GetThisClassName() { return L"ZypeerHub"; }
  void AssertValid() const override { ZypeerTarget::AssertValid(); }

  // --- messages and connections ---
  ZypeerMsg* PostZypeerMsg(ZypeerMsg* msg) override;
  void PostZypeerMsgBatch(ZypeerMsg** msgs, std::uint64_t count);
  int RouteZypeerMsg(ZypeerMsg* msg) override;
  // The explorer's look first: messages for its clients, and its own requests, go to it.
  int PeekZypeerMsg(ZypeerMsg* msg) override;
  ZypeerCon* PostZypeerCon(ZypeerCon* con) override;
  // Posts the connection to this hub on a pump (0: the hub's own); false with a pending event when
  // the hub does not run, the connection is below the trust fence or its address is taken.
  virtual bool PostZypeerCon(ZypeerCon* con, std::uint32_t pumpId);
  bool ConExists(const wchar_t* address);
  // The first connection with exactly this address, held by `con` (a counted reference taken
  // under the hub lock, so it stays valid after the lock); false and an empty `con` when none.
  bool ConQuery(const wchar_t* address, SafeZypeerCon& con);
  bool ConSignal(const wchar_t* pattern, unsigned int code, void* ptr, int value);
  bool ConSignal(std::uint64_t key, unsigned int code, void* ptr, int value);
  ZypeerTarget* PostZypeerExpump(ZypeerTarget* expump);
  ZypeerTarget* GetZypeerExpump() const { return m_pExpump; }
  int DropZypeerExpump();
  // The kept explorer is being deleted by someone else: forget it without deleting it.
  void ForgetZypeerExpump(ZypeerTarget* expump) {
    if (m_pExpump == expump) m_pExpump = nullptr;
  }
  virtual int On_ZypeerBCast(ZypeerMsg* msg);
  virtual int On_ZypeerUCast(ZypeerMsg* msg);
  virtual int On_ZypeerError(ZypeerMsg* msg);

  // --- security posture (each under the hub lock) ---
  void RequireAuth(bool on);
  void RequireRelayAuth(bool on);
  void RefuseRelayReplay(bool on);
  void RefuseSealReplay(bool on);
  void RequireSeal(bool on);
  void RequireSealBroadcast(bool on);
  void RequireRevocation(bool on);
  void WaiveEndToEndInProcess(bool on);
  void SetAuthWindow(int seconds);
  void SetSealWindow(int seconds);
  void SetMaxRevocationStaleness(int seconds);
  void RequireTrustAtLeast(ZypeerConTrust_e trust);
  void SetLinkPolicy(ZypeerConTrust_e trust, ZypeerLinkPolicy_e policy);
  bool IsAuthRequired();
  bool IsSealRequired();
  bool CanAuthSign();
  bool CanOpen();
  std::int32_t GetRequiredTrust();
  std::int32_t AuthArm();
  zypcng::IdResult SetIdentity(const char* path, bool create, zypcng::IdProtection protection);
  zypcng::IdResult SetAgreementKey(const char* path, bool create, zypcng::IdProtection protection);
  zypcng::IdResult SetAllowList(const char* path);
  zypcng::IdResult SetRevocationList(const char* path);
  zypcng::IdResult ProvisionAuth(const char* path, char* fingerprint, std::uint64_t size, bool* publicMissing,
                                 zypcng::IdProtection protection);
  bool IsRelayAuthRequired();
  bool IsRelayReplayRefused();
  bool IsSealReplayRefused();
  bool IsSealBroadcastRequired();
  bool IsRevocationRequired();
  bool IsRevocationConfigured();
  bool IsEndToEndWaivedInProcess();
  bool HasRevocationAuthority();
  bool IsRevocationFresh();
  bool IsRevocationUsable();
  bool CanSeal();
  int GetSealWindow();
  std::int64_t RevocationEpoch();
  std::int32_t GetLinkPolicy(ZypeerConTrust_e trust);
  bool GetAgreementPublic(std::uint8_t* out64);
  // Copies, read under the lock and safe to use after it.
  std::string AuthAllowListPath();
  std::string AuthRevocationListPath();
  zypcng::IdResult AddSealReader(const wchar_t* name);
  void ClearSealReaders();
  zypcng::IdResult ReloadAllowList();
  zypcng::IdResult ReloadRevocationList();
  zypcng::IdResult SetRevocationAuthority(const std::uint8_t* point64);
  zypauth::RevResult ApplyRevocationList(const std::uint8_t* block, std::uint64_t length, std::uint64_t* added);
  zypauth::RevResult IssueRevocationList(std::int64_t epoch, std::uint8_t* out, std::uint64_t capacity,
                                         std::uint64_t* outLength);
  zypauth::AuthResult AuthBuildLogin(const wchar_t* signer, const wchar_t* peer, std::uint8_t* out,
                                     std::uint64_t capacity, std::uint8_t* nonceOut16,
                                     const std::uint8_t* binding32 = nullptr);
  zypauth::AuthResult AuthVerifyLogin(const wchar_t* claimed, const wchar_t* own, const std::uint8_t* token,
                                      std::uint64_t length, std::uint8_t* nonceOut16, long* skew = nullptr,
                                      const std::uint8_t* binding32 = nullptr);
  zypauth::AuthResult AuthBuildAck(const wchar_t* signer, const wchar_t* peer, const std::uint8_t* nonce16,
                                   std::uint8_t* out, std::uint64_t capacity, const std::uint8_t* binding32 = nullptr);
  zypauth::AuthResult AuthVerifyAck(const wchar_t* signer, const wchar_t* own, const std::uint8_t* nonce16,
                                    const std::uint8_t* token, std::uint64_t length,
                                    const std::uint8_t* binding32 = nullptr);
  zypauth::AuthResult AttestRelay(const wchar_t* origin, const wchar_t* source, const wchar_t* destination,
                                  const wchar_t* name, const void* body, std::uint64_t bodyLength, std::uint8_t* out,
                                  std::uint64_t capacity, std::uint64_t* outLength);
  zypauth::AuthResult VerifyRelay(const wchar_t* source, const wchar_t* destination, const wchar_t* name,
                                  const void* body, std::uint64_t bodyLength, const std::uint8_t* attestation,
                                  std::uint64_t length, wchar_t* originOut, std::uint64_t originCapacity,
                                  long* skew = nullptr);
  std::int32_t SealFor(const wchar_t* from, const wchar_t* to, const void* body, std::uint64_t length,
                       std::uint8_t* out, std::uint64_t capacity, std::uint64_t* outLength);
  std::int32_t OpenFrom(const wchar_t* from, const wchar_t* to, const std::uint8_t* sealed, std::uint64_t length,
                        std::uint8_t* out, std::uint64_t capacity, std::uint64_t* outLength);
  // Never waits: false when another thread holds the hub lock.
  bool TryReadPosture(zypauth::Posture& out);
  // The posture's publication count (HubAuth::PostureSeq), to read without the hub lock; null without
  // an authentication state. Valid for the hub's life.
  const std::atomic<std::uint32_t>* PostureSeq() const { return m_pAuth ? &m_pAuth->PostureSeq() : nullptr; }

  QevmsgField Serialise(const wchar_t* name, bool flag) override;

 protected:
  // The arming check of SpawnHub and CreateHub: true when the hub may start.
  bool AuthArmOrRefuse(const wchar_t* module);

 private:
  // Runs f on the authentication state under the hub lock; `absent` without a state.
  template <typename R, typename F>
  R Locked(R absent, F f) {
    std::lock_guard<plat::CriticalSection> lock(m_cs);
    return m_pAuth ? f(*m_pAuth) : absent;
  }

  std::atomic<std::uint32_t> m_nHubID{0};
  Zypaddr m_addr;
  std::atomic<ZypaddrId> m_addrId{0};  // m_addr's, set with it
  plat::CriticalSection m_cs;
  ZypeerTarget* m_pExpump = nullptr;
  std::shared_ptr<plat::Event> m_pExit;
  std::atomic<std::uint32_t> m_nSpawnedThread{0};
  std::unique_ptr<zypauth::HubAuth> m_pAuth;
  std::atomic<std::uint32_t> m_nCreatedThread{0};  // the thread CreateHub made the hub on
  std::atomic<bool> m_bInRun{false};               // the hub body is pumping

  // It spares a message the walk of the links under the runtime's registry lock. The hub's pumps
  // share it; one that finds it busy walks instead.
  // The remembered link for dst, with a reference for the caller; null when none stands.
  ZypeerCon* RecallRoute(ZypaddrId dst, ZypaddrId hub, std::uint64_t gen);
  // con: held by the caller.
  void RememberRoute(ZypaddrId dst, ZypaddrId hub, std::uint64_t gen, ZypeerCon* con);
  void ForgetRoute();
  alignas(64) ZypeerRouteMemo m_route;
};
