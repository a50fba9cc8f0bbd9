#include "peer/connections/zypeerconplc.h"

ZypeerConPlc::~ZypeerConPlc() = default;

std::int32_t ZypeerConPlc::Release() {
  std::int32_t n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n != 0) return n;
  if (m_conId.load(std::memory_order_acquire) == 0) m_destroy.exchange(1, std::memory_order_acq_rel);
  if (m_destroy.load(std::memory_order_acquire) != 0) {
    OnFinalRelease();
    delete this;
  }
  return 0;
}

QevmsgField& ZypeerConPlc::GetZyprops() {
  if (!m_props) m_props = std::make_unique<QevmsgField>(L"Zyprops");
  return *m_props;
}
