/*
 * Shared base code of the byte-stream transports: it builds error events tagged with the hub and
 * link address, and turns an accepted handle into a reading link.
 */
#include "peer/connections/transports/zypeerconstream.h"

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeertarget.h"

ZypeerConStream::ZypeerConStream(Zypeerio* codec) : ZypeerCon(codec) {}

ZypeerConStream::ZypeerConStream(const wchar_t* address, Zypeerio* codec) : ZypeerCon(address, codec) {}

Zypevent* ZypeerConStream::MakeXEvent(const char* module) const {
  const std::wstring hub = GetIoHubAddress();
  return Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%hs(%ls-%ls)", module, hub.c_str(), GetZypaddress().c_str())
      ->SetFParam(L"Address", QevmsgData(GetZypaddress().c_str()))
      ->SetFParam(L"this", SetZypeventFParams());
}

void ZypeerConStream::ArmAcceptedLink(std::uint32_t recvSize) {
  // The records exist before the receive is armed, and kArmed is set only after that.
  MakeIoRecords(recvSize);
  SetAssociated(true);
  RearmRecv();
  SetState(ZypeerConState::kArmed, 0);
}
