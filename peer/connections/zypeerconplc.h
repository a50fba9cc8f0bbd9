// ZypeerConPlc: the counted base of every connection (reference count, destroy mark, connection
// id, properties tree), and SafeZypeerConPlc, the guard that holds one reference.
//
// Release that reaches 0 deletes the object when the destroy mark is set; a connection that was
// never posted (id 0) is marked on that release. A posted connection whose count reaches 0 without
// the mark stays alive in its hub's list. Before deletion the connection leaves its hub
// (OnFinalRelease, which the connection class implements by unposting itself).
#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

#include "halvex/halvex.h"

class ZypeerConPlc {
 public:
  ZypeerConPlc() = default;
  virtual ~ZypeerConPlc();
  ZypeerConPlc(const ZypeerConPlc&) = delete;
  ZypeerConPlc& operator=(const ZypeerConPlc&) = delete;

  std::int32_t AddRef() { return m_refs.fetch_add(1, std::memory_order_acq_rel) + 1; }
  // Takes a reference unless the connection is being destroyed (count 0 with the destroy mark, or
  // its last release already under way). For code that finds the connection in a list rather than
  // holding a reference: on false it must not use it.
  bool TryAddRef();
  // May delete this object: the caller must not touch it after a release it does not hold a
  // further reference for.
  std::int32_t Release();
  // Sets the destroy mark; the next release that reaches 0 deletes. Returns the count.
  std::int32_t Destroy() {
    m_destroy.exchange(1, std::memory_order_acq_rel);
    return m_refs.load(std::memory_order_acquire);
  }
  bool PostDestroyState() const {
    return m_destroy.load(std::memory_order_acquire) != 0 || m_refs.load(std::memory_order_acquire) < 1;
  }
  std::int32_t RefCount() const { return m_refs.load(std::memory_order_acquire); }

  QevmsgField& GetZyprops();
  std::uint64_t GetZypconID() const { return m_conId.load(std::memory_order_acquire); }
  // Set by the runtime when the connection is posted to a hub (its list position) and cleared
  // when it is unposted.
  void SetZypconID(std::uint64_t id) { m_conId.store(id, std::memory_order_release); }

 protected:
  // Called once, just before deletion, with the count at 0 and the mark set.
  virtual void OnFinalRelease() {}

 private:
  std::atomic<std::uint64_t> m_conId{0};
  std::unique_ptr<QevmsgField> m_props;
  // Far below 0 while the last release unposts and deletes: stray pairs of references taken then
  // keep it negative, and TryAddRef refuses it.
  static constexpr std::int32_t kDying = INT32_MIN / 2;
  std::atomic<std::int32_t> m_refs{0};
  std::atomic<std::uint8_t> m_destroy{0};
};

// Holds one reference on a connection for its lifetime.
template <typename T>
class SafeConRef {
 public:
  SafeConRef() = default;
  SafeConRef(T* p) : m_p(p) {  // NOLINT: converting on purpose, like the raw pointer it guards
    if (m_p) m_p->AddRef();
  }
  SafeConRef(const SafeConRef& o) : SafeConRef(o.m_p) {}
  ~SafeConRef() {
    if (m_p) m_p->Release();
  }
  SafeConRef& operator=(T* p) {
    if (p) p->AddRef();  // the new reference first: assigning the held pointer keeps it alive
    T* old = m_p;
    m_p = p;
    if (old) old->Release();
    return *this;
  }
  SafeConRef& operator=(const SafeConRef& o) { return *this = o.m_p; }
  T* operator->() const { return m_p; }
  operator T*() const { return m_p; }  // NOLINT
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
using SafeZypeerConPlc = SafeConRef<ZypeerConPlc>;
using SafeZypeerCon = SafeConRef<class ZypeerCon>;
