/*
 * Ends a connection's life by atomic reference count: Release and TryAddRef compete on the same
 * counter, so either the deletion or the new reference wins.
 */
#include "peer/connections/zypeerconplc.h"

ZypeerConPlc::~ZypeerConPlc() = default;

std::int32_t ZypeerConPlc::Release() {
  std::int32_t n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n != 0) return n;
  if (m_conId.load(std::memory_order_acquire) == 0) m_destroy.exchange(1, std::memory_order_acq_rel);
  if (m_destroy.load(std::memory_order_acquire) != 0) {
    // Claims the deletion; a TryAddRef that came first keeps the connection, and its release ends it.
    std::int32_t zero = 0;
    if (!m_refs.compare_exchange_strong(zero, kDying, std::memory_order_acq_rel)) return zero;
    OnFinalRelease();
    delete this;
  }
  return 0;
}

bool ZypeerConPlc::TryAddRef() {
  std::int32_t n = m_refs.load(std::memory_order_acquire);
  do {
    // A count of 0 without the destroy mark is still accepted, as for a posted connection nobody
    // references. A failed exchange reloads n, so both tests run again.
    if (n < 0 || (n == 0 && m_destroy.load(std::memory_order_acquire) != 0)) return false;
  } while (!m_refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_acquire));
  return true;
}

QevmsgField& ZypeerConPlc::GetZyprops() {
  // Built on first use and then kept, so the returned reference lasts as long as the connection.
  if (!m_props) m_props = std::make_unique<QevmsgField>(L"Zyprops");
  return *m_props;
}
