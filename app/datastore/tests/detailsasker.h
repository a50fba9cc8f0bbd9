// A trade dialog's stock-details requester: it keeps each answer as "code name exchange".
// Include it in one source of a test program (it defines its peer maps).
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "datastore/TavrinDStore.h"
#include "peer/core/runtime/zypmsgruntime.h"

namespace qvstest {

class DetailsAsker : public CDStoreTarget {
  DECLARE_ZYPEER_MAPS(DetailsAsker, CDStoreTarget)

 public:
  DetailsAsker(ZypeerTarget* parent, short order) : CDStoreTarget(parent, order) {}
  ~DetailsAsker() override { ZypmsgForgetTarget(this); }
  int On_Answer(ZypeerMsg* msg) {
    if (!HasOwnership(msg)) return 0;
    QevmsgField stk = QevmsgField(msg->r_datn()).SelectItem(L"StkCde");
    std::lock_guard<std::mutex> hold(m);
    answers.push_back(std::wstring(stk.c_wstr()) + L" " + stk.SelectItem(L"DSetName").c_wstr() + L" " +
                      stk.SelectItem(L"ExchangeCode").c_wstr());
    return 1;
  }
  std::vector<std::wstring> Answers() {
    std::lock_guard<std::mutex> hold(m);
    return answers;
  }

 private:
  std::mutex m;
  std::vector<std::wstring> answers;
};

BEGIN_ZYPEER_MSGMAP(DetailsAsker)
  ZYP_ON_MSG(L"DStoreStockDetailsRSP", On_Answer)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(DetailsAsker) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(DetailsAsker) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(DetailsAsker) END_ZYPEER_CONMAP()

}  // namespace qvstest
