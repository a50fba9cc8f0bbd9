// The events hub's log connection over TCP: the connection steps ZypeerEvents needs, carried out
// by the connection classes of this library. Installed at load, so an events hub can log to a TCP
// peer without its owner wiring anything.
#include "peer/connections/transports/zypeerconwsa.h"
#include "peer/connections/zypeercon.h"
#include "peer/core/events/zypeerevents.h"

namespace {

const ZypeerEventsConOps kWsaLogOps = {
    [](const wchar_t* destination, const wchar_t* host, unsigned short port) -> ZypeerCon* {
      return ZypeerConWsa::ClientFactory(destination, host, port);
    },
    [](ZypeerCon* c, const wchar_t* address, const void* data, unsigned int size) { c->Login(address, data, size); },
    [](ZypeerCon* c, const wchar_t* destination, const wchar_t* source) { c->OnLoginAck(destination, source); },
    [](ZypeerCon* c, std::uint32_t set, std::uint32_t clear) { c->SetState(set, clear); },
    [](ZypeerCon* c) { c->OnClose(); },
    [](ZypeerCon* c, std::uint32_t delayMs) { c->Restart(delayMs); },
    [](ZypeerCon* c) { c->OnConnect(); },
};

// The operations pointer is constant-initialised (null), so this runs after it exists.
const bool g_wsaLogOpsInstalled = (ZypeerEvents_SetConOps(&kWsaLogOps), true);

}  // namespace
