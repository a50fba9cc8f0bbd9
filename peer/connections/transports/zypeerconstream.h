// What the byte-stream transports (TCP, local sockets, serial lines) share: their events and
// arming a link that an accept handed over.
#pragma once
#include <cstdint>
#include <string>

#include "peer/connections/zypeercon.h"
#include "peer/security/zypauth.h"

class ZypeerConStream : public ZypeerCon {
 public:
  explicit ZypeerConStream(Zypeerio* codec = nullptr);
  ZypeerConStream(const wchar_t* address, Zypeerio* codec);

 protected:
  // An error event whose module names the class, operation, hub and connection.
  Zypevent* MakeXEvent(const char* module) const;
  // Makes this connection's handle the live link: records, reading armed, state 0x0C.
  void ArmAcceptedLink(std::uint32_t recvSize);
};
