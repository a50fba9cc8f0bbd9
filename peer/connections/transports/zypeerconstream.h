// The byte-stream transports (TCP, local sockets, serial lines): the steps they add to the
// connection life. The default handlers reach them through the connection operations, which this
// layer wraps once: after the base checks of STARTUP and LISTEN/ACCEPT the transport opens its
// handle, connects or arms its accept.
#pragma once
#include <cstdint>
#include <string>

#include "peer/connections/zypeercon.h"
#include "peer/security/zypauth.h"

class ZypeerHub;


class ZypeerConStream : public ZypeerCon {
 public:
  explicit ZypeerConStream(Zypeerio* codec = nullptr);
  ZypeerConStream(const wchar_t* address, Zypeerio* codec);

  // STARTUP of a service: opens what it listens on and posts LISTEN. STARTUP of a client: opens
  // the link; its completion posts CONNECT. LISTEN or ACCEPT of a service: arms one accept. Each
  // answers false when it dropped the connection with the failure.
  virtual bool StreamListen() = 0;
  virtual bool StreamConnect() = 0;
  virtual bool StreamAccept() = 0;

  // 0 wire, 1 kernel-local, 2 in-process.
  virtual int TrustClass() const { return ZypeerConTrust_Network; }
  ZypeerHub* GoverningHub() const;
  // The class below which the governing hub holds no link (0: no fence).
  int TrustFenceFloor() const;
  bool TrustFenceRefusesClass(int cls) const { return cls < TrustFenceFloor(); }

 protected:
  // Associates fd with the hub's completion port under this connection's key and marks the I/O
  // live. Throws "CreateIoCompletionPort() failed".
  void CreateIOCP(int fd, const char* module);
  // An error event whose module names the class, operation, hub and connection.
  Zypevent* MakeXEvent(const char* module) const;
  // Takes the connection spawned by an accept onto this listener's hub: owner, pump, port, a clone
  // of the codec, the address, accepted mode and the listener's state less 0x2C.
  void SpawnOnto(ZypeerCon* spawned);
  // Makes this connection's handle the live link: records, reading armed, state 0x0C.
  void ArmAcceptedLink(std::uint32_t recvSize);
};

// Installs the wrapped connection operations (once; every stream transport's constructor calls it).
void ZypeerConStream_InstallOps();
