#include "app/datastore/storepeer.h"

#include "app/datastore/storepane.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "uihelpers/apphelpers.h"

BEGIN_ZYPEER_MSGMAP(QVStorePeer)
  ZYP_ON_MSG(L"BCastDStoreCmd", On_BCastDStoreCmd)
  ZYP_ON_MSG(L"DStoreStockDetailsREQ", On_DStoreStockDetailsREQ)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(QVStorePeer) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(QVStorePeer) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(QVStorePeer) END_ZYPEER_CONMAP()

QVStorePeer::~QVStorePeer() { ZypmsgForgetTarget(this); }

int QVStorePeer::On_BCastDStoreCmd(ZypeerMsg* msg) {
  try {
    QevmsgField data = msg->r_datn();
    const QevmsgDesc& items = data.r_Desc();
    for (std::uint32_t i = 0; i < items.GetCount(); ++i) (void)items.GetAt(i);
  } catch (Zypevent* e) {
    e->Advice(L"Start Webserver request abandoned");
    if (ZypeerMsg* reply = msg->ExceptionFactory(e))
      if (ZypeerMsg* left = PostZypeerMsg(reply)) delete left;
    e->Cancel();
  }
  return 1;
}

int QVStorePeer::On_DStoreStockDetailsREQ(ZypeerMsg* msg) {
  if (swapToUi && !ZypeerContext(CWndApp_GetMainThreadId()))
    return ZypeerContextSwap(CWndApp_GetMainWindow(), kZypmsgSwapMessage);
  ZypmsgMgr* store = m_core.Store();
  if (!store) return 0;
  try {
    const std::wstring code = QevmsgField(msg->r_datn()).SelectItem(L"StockCode").c_wstr();
    ZypeerMsg* reply = msg->ResponseFactory(L"DStoreStockDetailsRSP", nullptr, 0);
    if (!reply) return 0;
    QevmsgField data = reply->r_datn();
    if (!qvsview::StockDetails(*store, code, data)) {
      delete reply;
      return 0;
    }
    if (ZypeerMsg* left = PostZypeerMsg(reply)) delete left;
    return 1;
  } catch (Zypevent* e) {
    e->Advice(L"DIReriDidad stock details request failed");
    e->Cancel();
  }
  return 0;
}
