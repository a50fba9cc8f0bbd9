#include "peer/connections/transports/zypeerconstream.h"

#include <mutex>

#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/zypeerhub.h"
#include "peer/core/zypeertarget.h"

const ZypeerConLifeOps* ZypeerTarget_GetConLifeOps();

namespace {

const ZypeerConLifeOps* g_base = nullptr;

ZypeerConLifeOps Wrap(const ZypeerConLifeOps& base) {
  ZypeerConLifeOps l = base;
  l.listen = [](ZypeerCon* c) {
    g_base->listen(c);
    if (auto* s = dynamic_cast<ZypeerConStream*>(c)) s->StreamListen();
  };
  l.connect = [](ZypeerCon* c) {
    g_base->connect(c);
    if (auto* s = dynamic_cast<ZypeerConStream*>(c)) s->StreamConnect();
  };
  l.accept = [](ZypeerCon* c) {
    g_base->accept(c);
    if (auto* s = dynamic_cast<ZypeerConStream*>(c)) s->StreamAccept();
  };
  return l;
}

}  // namespace

void ZypeerConStream_InstallOps() {
  static std::once_flag once;
  std::call_once(once, [] {
    ZypeerCon_InstallOps();
    g_base = ZypeerTarget_GetConLifeOps();
    static const ZypeerConLifeOps wrapped = Wrap(*g_base);
    ZypeerTarget_SetConLifeOps(&wrapped);
  });
}

ZypeerConStream::ZypeerConStream(Zypeerio* codec) : ZypeerCon(codec) { ZypeerConStream_InstallOps(); }

ZypeerConStream::ZypeerConStream(const wchar_t* address, Zypeerio* codec) : ZypeerCon(address, codec) {
  ZypeerConStream_InstallOps();
}

ZypeerHub* ZypeerConStream::GoverningHub() const {
  ZypeerTarget* owner = GetOwner();
  return owner ? owner->GetZypeerHub() : nullptr;
}

int ZypeerConStream::TrustFenceFloor() const {
  ZypeerHub* hub = GoverningHub();
  return hub ? int(hub->GetRequiredTrust()) : 0;
}

Zypevent* ZypeerConStream::MakeXEvent(const char* module) const {
  const std::wstring hub = GetIoHubAddress();
  return Zypevent::MakeEvent(Zypevent::kError)
      ->Module_(L"%hs(%ls-%ls)", module, hub.c_str(), GetZypaddress().c_str())
      ->SetFParam(L"Address", QevmsgData(GetZypaddress().c_str()));
}

void ZypeerConStream::CreateIOCP(int fd, const char* module) {
  plat::CompletionPort* port = GetPort();
  const std::uint32_t err = port ? port->Associate(fd, GetCompletionKey()) : plat::kErrInvalidHandle;
  if (err != 0)
    MakeXEvent(module)
        ->Message(L"CreateIoCompletionPort() failed")
        ->SetFParam(L"(UINT_PTR)hFile", QevmsgData(std::int64_t(fd)))
        ->HResult(static_cast<HRESULT>(err))
        ->Throw();
  SetAssociated(true);
}

void ZypeerConStream::SpawnOnto(ZypeerCon* n) {
  n->SetOwner(GetOwner());
  n->SetHubId(GetHubId());
  n->SetPort(GetPort());
  if (Zypeerio* io = GetZypeerio()) n->SetZypeerio(io->Clone());
  n->SetZypaddress(GetZypaddress().c_str());
  n->SetMode(ZypeerCon_Accept);
  n->SetState(GetState(0xFFFFFFFFu) & ~0x2Cu, 0xFFFFFFFFu);
  PostZypmsgCon(GetHubId(), n);
}

void ZypeerConStream::ArmAcceptedLink(std::uint32_t recvSize) {
  MakeIoRecords(recvSize);
  SetAssociated(true);
  RearmRecv();
  SetState(ZypeerConState::kArmed, 0);
}
