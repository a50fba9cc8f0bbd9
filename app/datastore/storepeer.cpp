/*
 * Answers stock-details requests from the first live store that can fill a reply, and walks the
 * items of data-store broadcasts without acting on them. Constructor and destructor keep a shared
 * list of peers under one mutex. The request handler copies store pointers out of that list, then
 * works on the copy.
 */
#include "app/datastore/storepeer.h"

#include <mutex>
#include <vector>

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

namespace {
// The live peers in the order they were made.
std::mutex g_peersLock;
std::vector<QVStorePeer*>& Peers() {
  static std::vector<QVStorePeer*> peers;
  return peers;
}
}  // namespace

QVStorePeer::QVStorePeer(ZypeerTarget* parent, short order, QVStoreCore& core)
    : ZypeerTarget(parent, order), m_core(core) {
  std::lock_guard<std::mutex> hold(g_peersLock);
  Peers().push_back(this);
}

QVStorePeer::~QVStorePeer() {
  {
    std::lock_guard<std::mutex> hold(g_peersLock);
    std::erase(Peers(), this);
  }
  ZypmsgForgetTarget(this);
}

// A raised event is turned into a reply, and the result is still 1.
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
  try {
    const std::wstring code = QevmsgField(msg->r_datn()).SelectItem(L"StockCode").c_wstr();
    // With peers made in the order A, B, C, a request reaching B tries B, A, C.
    std::vector<ZypmsgMgr*> stores{m_core.Store()};
    {
      // Held only while collecting: the mutex is not recursive, so a peer made or destroyed on
      // this thread during the lookups would otherwise deadlock.
      std::lock_guard<std::mutex> hold(g_peersLock);
      for (QVStorePeer* p : Peers())
        if (p != this) stores.push_back(p->m_core.Store());
    }
    for (ZypmsgMgr* store : stores) {
      if (!store) continue;
      // Each store gets a fresh reply, so nothing a failed lookup wrote is carried over.
      ZypeerMsg* reply = msg->ResponseFactory(L"DStoreStockDetailsRSP", nullptr, 0);
      if (!reply) return 0;
      QevmsgField data = reply->r_datn();
      if (!qvsview::StockDetails(*store, code, data)) {
        delete reply;
        continue;
      }
      // A non-null result is a message still owned here.
      if (ZypeerMsg* left = PostZypeerMsg(reply)) delete left;
      return 1;
    }
  } catch (Zypevent* e) {
    e->Advice(L"DIReriDidad stock details request failed");
    e->Cancel();
  }
  // A caught event also ends here, as if nothing matched.
  return 0;
}
