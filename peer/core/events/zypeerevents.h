// ZypeerEvents: a hub that logs in to a remote log peer and forwards every reported event of the
// selected classes to it as a "ZypmsgError" message.
//
// The events hub's own event sink queues each event on the hub's pump; the hub posts the message
// on that same pump, whichever thread or hub reported the event, and it leaves over the log
// connection. While the connection is down the sink is cancelled and the connection restarts after
// the reconnect delay (25 s unless set).
//
// Threads: made and destroyed by its owner; the handlers run on the hub thread.
// Failures: handlers report their error events, close the hub and drop the connection.
#pragma once
#include <atomic>
#include <cstdint>

#include "peer/core/zypaddr.h"
#include "peer/core/zypeerhub.h"

// What the events hub needs of a connection beyond the hub's hooks. The library installs the TCP
// ones at load (zypeereventswsa.cpp); without any, StartWsaLog reports that no log connection can
// be made, and the handlers treat the login and restart steps as refused.
struct ZypeerEventsConOps {
  // A TCP client connection to host:port whose peer is `destination`; null on failure.
  ZypeerCon* (*clientFactory)(const wchar_t* destination, const wchar_t* host, unsigned short port);
  void (*login)(ZypeerCon*, const wchar_t* address, const void* data, unsigned int size);
  void (*onLoginAck)(ZypeerCon*, const wchar_t* destination, const wchar_t* source);
  void (*setState)(ZypeerCon*, std::uint32_t set, std::uint32_t clear);
  void (*onClose)(ZypeerCon*);
  void (*restart)(ZypeerCon*, std::uint32_t delayMs);
  // Arms the connected link to receive (its CONNECT step); without it no acknowledgement is read.
  void (*onConnect)(ZypeerCon*);
};
// Returns the operations installed before.
const ZypeerEventsConOps* ZypeerEvents_SetConOps(const ZypeerEventsConOps* ops);

class ZypeerEvents : public ZypeerHub {
  DECLARE_ZYPEER_MAPS(ZypeerEvents, ZypeerHub)

 public:
  explicit ZypeerEvents(const wchar_t* hubAddress);
  ZypeerEvents(const ZypeerEvents& o);
  ~ZypeerEvents() override;

  // A started events hub logging to `destination` at host:port, or null.
  static ZypeerEvents* WsaLogFactory(const wchar_t* hubAddress, const wchar_t* destination, const wchar_t* host,
                                     unsigned short port, std::uint32_t classMask);
  int StartWsaLog(const wchar_t* destination, const wchar_t* host, unsigned short port);
  // A hub body: an event sink for all classes, then the hub loop.
  void RunEventsHub();
  std::uint32_t RegisterEventCB(std::uint32_t add, std::uint32_t remove);
  void CancelEventCB();
  void StopLogging();
  // Closes the hub, waits up to ms for its queue to drain, deletes this. Returns null.
  ZypeerEvents* Destroy(std::uint32_t ms);

  int On_Zypevent(unsigned int sinkId, std::uint32_t threadId, Zypevent* ev) override;
  void AssertValid() const override;
  virtual int On_ZypmsgErrorCatch(ZypeerMsg* msg);

  int On_SinkConnect(ZypeerCon* con, unsigned int kind, unsigned short type);
  int On_SinkLoginAck(ZypeerCon* con, const wchar_t* destination, const wchar_t* source, const void* data,
                      unsigned int size);
  int On_SinkClose(ZypeerCon* con, unsigned int kind, unsigned short type);

  std::uint32_t GetEventSinkID() const { return m_nEventSinkID; }
  const wchar_t* GetDestination() const { return m_destination.c_wstr(); }
  void SetDestination(const wchar_t* destination) { m_destination = destination ? destination : L""; }
  std::uint32_t GetClassMask() const { return m_nClassMask; }
  // True once the log peer acknowledged and the hub's sink takes events: an event reported after
  // this turns true is forwarded.
  bool IsLoggedIn() const { return m_bLoggedIn; }
  // The wait before a closed log connection is tried again.
  static constexpr std::uint32_t kDefaultReconnectMs = 25000;
  void SetReconnectDelay(std::uint32_t ms) { m_nReconnectMs = ms; }
  std::uint32_t GetReconnectDelay() const { return m_nReconnectMs; }

 private:
  // Written on the hub thread, read by others.
  std::atomic<std::uint32_t> m_nEventSinkID{0};
  Zypaddr m_destination;
  std::uint32_t m_nClassMask = 0xFFFFFFFFu;
  std::atomic<bool> m_bLoggedIn{false};
  std::atomic<std::uint32_t> m_nReconnectMs{kDefaultReconnectMs};
};
