// Received bytes rebuilt into a peer message: refused cleanly or safe to read, nest and answer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "peer/core/zypeermsg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<ZypeerMsg> m(ZypeerMsg::FromBytes(data, size));
  if (!m) {
    Zypevent::ClearZypevent();
    return 0;
  }
  (void)m->GetVisualRTSummary();
  std::uint64_t n = 0;
  (void)m->IsSealed(&n);
  (void)m->GetRelayAttest(&n);
  delete m->ExtractZypevent();
  try {
    for (int level = 1; level <= 16 && (*m)[level - 1].IsWrapped(); ++level) (void)(*m)[level].c_name();
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  try {
    delete m->ExceptionFactory(nullptr);
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
  Zypevent::ClearZypevent();
  return 0;
}
