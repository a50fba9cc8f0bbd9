// The stock-details requester.
#include <exception>

#include "datastore/TavrinDStore.h"
#include "halvex/event.h"
#include "peer/core/zypeermsg.h"

// No entries of its own: the dialogs deriving from it handle the answer in their maps.
BEGIN_ZYPEER_MSGMAP(CDStoreTarget)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CDStoreTarget)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CDStoreTarget)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CDStoreTarget)
END_ZYPEER_CONMAP()

CDStoreTarget::~CDStoreTarget() = default;

namespace {
constexpr const wchar_t* kModule = L"CDStoreTarget::Post_DStoreStockDetailsREQ";

void Put(QevmsgField& data, const wchar_t* name, const wchar_t* text) {
  if (text && *text) data.DeclareItem(name, QevmsgData(text), 1);
}
}  // namespace

int CDStoreTarget::Post_DStoreStockDetailsREQ(const wchar_t* storeName, const wchar_t* exchange,
                                              const wchar_t* stockCode) {
  ZypeerMsg* msg = nullptr;
  try {
    msg = new ZypeerMsg(L"MFC", L"MFC", L"DStoreStockDetailsREQ", nullptr, 0);
    AssignOwnership(msg);
    QevmsgField data = msg->r_datn();
    // The requester's address only names it: the answer finds it by the owner mark.
    data.DeclareItem(L"wParam", QevmsgData(GetOwnerTag()), 1);
    data.DeclareItem(L"lParam", QevmsgData(std::int64_t(0)), 1);
    Put(data, L"DStoreName", storeName);
    Put(data, L"Exchange", exchange);
    Put(data, L"StockCode", stockCode);
    // A target without a hub fails above (it has no address to send from) or gets the message
    // back here: either way the request is lost and reported.
    ZypeerMsg* back = PostZypeerMsg(msg);
    msg = nullptr;
    if (back) {
      delete back;
      if (Zypevent* e = Zypevent::GetZypevent()) e->Module_(L"%s", kModule)->Cancel(true);
    }
  } catch (Zypevent* e) {
    delete msg;
    e->Module_(L"%s", kModule)->Cancel(true);
  } catch (const std::exception& x) {
    delete msg;
    Zypevent_catch(x)->Module_(L"%s", kModule)->Cancel(true);
  } catch (...) {
    delete msg;
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"%s", kModule)->Message(L"Unknown exception")->Cancel(true);
  }
  return 1;
}
