/*
 * Defines the message maps of Probe: pings go to the recording handler, exception messages are
 * merely accepted.
 */
#include "peer/connections/tests/con_link_fixture.h"

namespace linktest {

BEGIN_ZYPEER_MSGMAP(Probe)
  ZYP_ON_MSG(L"Ping", On_Msg)
  ZYP_ON_MSG(L"ZypmsgException", On_Any)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Probe) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Probe) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Probe) END_ZYPEER_CONMAP()

}  // namespace linktest
