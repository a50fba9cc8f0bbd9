// What the byte-stream transports (TCP, local sockets, serial lines) share: the governing hub and
// its trust fence, their events, and arming a link that an accept handed over.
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

  ZypeerHub* GoverningHub() const;
  // The class below which the governing hub holds no link (0: no fence).
  int TrustFenceFloor() const;
  bool TrustFenceRefusesClass(int cls) const { return cls < TrustFenceFloor(); }

 protected:
  // An error event whose module names the class, operation, hub and connection.
  Zypevent* MakeXEvent(const char* module) const;
  // Makes this connection's handle the live link: records, reading armed, state 0x0C.
  void ArmAcceptedLink(std::uint32_t recvSize);
};
