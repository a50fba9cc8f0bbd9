// Halvex typed value holders and scope guards.
//
// A holder keeps a value of a fixed type code. Bound to an item (Bind), reads and writes go to the
// item's stored value (a write also gives the item the holder's type); unbound, or when the item
// was removed, the holder uses its own copy.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <unistd.h>

#include "halvex/tree.h"
#include "platform/sync.h"

namespace hvx {
// Reads of a stored value as a holder type (conversions between number types).
QevmsgData HolderCoerce(const QevmsgData& v, std::uint8_t type);
}  // namespace hvx

// What every holder shares: the item it reads and writes through while bound, and its own copy of
// the value for when it is not. Derived gives Get and Set; a copy takes the value, never the
// binding.
template <typename Derived, typename V>
class ZypBoundHolder {
 public:
  // Binds to an item: later reads and writes go to its value.
  bool Bind(const QevmsgObject& item) {
    m_item.Seat(item);
    return m_item.IsField();
  }
  bool BindGridItem(const QevmsgObject& item) { return Bind(item); }
  void Unbind() {
    m_value = static_cast<const Derived&>(*this).Get();
    m_item.Release();
  }
  bool IsBound() const { return m_item.IsField(); }
  QevmsgField& Item() { return m_item; }

 protected:
  ZypBoundHolder() : m_value() {}
  explicit ZypBoundHolder(V v) : m_value(std::move(v)) {}
  ZypBoundHolder(const ZypBoundHolder& o) : m_value(static_cast<const Derived&>(o).Get()) {}
  ZypBoundHolder& operator=(const ZypBoundHolder& o) {
    static_cast<Derived&>(*this).Set(static_cast<const Derived&>(o).Get());
    return *this;
  }
  ~ZypBoundHolder() = default;

  V m_value;
  QevmsgField m_item;
};

template <typename T, std::uint8_t Type>
class ZypScalarHolder : public ZypBoundHolder<ZypScalarHolder<T, Type>, T> {
  using Base = ZypBoundHolder<ZypScalarHolder<T, Type>, T>;
  using Base::m_item;
  using Base::m_value;

 public:
  ZypScalarHolder() = default;
  ZypScalarHolder(T v) : Base(v) {}
  ZypScalarHolder& operator=(T v) {
    Set(v);
    return *this;
  }

  T Get() const {
    if (!m_item.IsField()) return m_value;
    const QevmsgData& d = m_item.c_data();
    if (d.c_type() == Type && d.c_size() >= sizeof(T)) {
      T v;
      std::memcpy(&v, d.data(), sizeof(T));
      return v;
    }
    return Convert(d);
  }
  void Set(T v) {
    m_value = v;
    if (m_item.IsField()) m_item.SetData(Data(v));
  }
  operator T() const { return Get(); }
  T operator()() const { return Get(); }

  // The holder's value as a stored value (for DeclareItem defaults).
  operator QevmsgData() const { return Data(Get()); }
  QevmsgData c_data() const { return Data(Get()); }
  static constexpr std::uint8_t kType = Type;

 private:
  static QevmsgData Data(T v) { return QevmsgData(&v, sizeof(T), Type); }
  static T Convert(const QevmsgData& d) {
    if constexpr (std::is_floating_point_v<T>)
      return static_cast<T>(d.c_double());
    else if constexpr (std::is_signed_v<T>)
      return static_cast<T>(d.c_int64());
    else
      return static_cast<T>(d.c_uint64());
  }
};

using ZYPBOOL = ZypScalarHolder<BOOL, hvx::kBool>;
using Zypint32 = ZypScalarHolder<std::int32_t, hvx::kInt32>;
using Zypuint32 = ZypScalarHolder<std::uint32_t, hvx::kUInt32>;
using ZYPDWORD = ZypScalarHolder<DWORD, hvx::kUInt32>;
using Zypdouble = ZypScalarHolder<double, hvx::kDouble>;
using ZYPDATE = ZypScalarHolder<double, hvx::kDouble>;
using Zypint64 = ZypScalarHolder<std::int64_t, hvx::kInt64>;

// Text of type code N (16, 18, 24 or 26).
template <std::uint8_t N>
class Zypc_str : public ZypBoundHolder<Zypc_str<N>, std::wstring> {
  using Base = ZypBoundHolder<Zypc_str<N>, std::wstring>;
  using Base::m_item;
  using Base::m_value;

 public:
  static_assert(hvx::IsTextType(N), "text type code");
  Zypc_str() = default;
  Zypc_str(const wchar_t* s) : Base(s ? s : L"") {}
  Zypc_str(const std::wstring& s) : Base(s) {}
  Zypc_str& operator=(const wchar_t* s) {
    Set(s ? s : L"");
    return *this;
  }
  Zypc_str& operator=(const std::wstring& s) {
    Set(s);
    return *this;
  }

  std::wstring Get() const {
    if (!m_item.IsField()) return m_value;
    const QevmsgData& d = m_item.c_data();
    return d.IsText() ? std::wstring(d.c_wstr(), d.c_wlen()) : d.ToString();
  }
  // Text pointer: the stored text when bound to a text item, else the holder's copy.
  const wchar_t* c_wstr() const {
    if (m_item.IsField() && m_item.c_data().IsText()) return m_item.c_data().c_wstr();
    m_cache = Get();
    return m_cache.c_str();
  }
  void Set(const std::wstring& s) {
    m_value = s;
    if (m_item.IsField()) m_item.SetData(QevmsgData(s, N));
  }
  operator std::wstring() const { return Get(); }
  operator QevmsgData() const { return QevmsgData(Get(), N); }
  QevmsgData c_data() const { return QevmsgData(Get(), N); }
  bool IsEmpty() const { return Get().empty(); }

 private:
  mutable std::wstring m_cache;
};

// A fixed byte record T (trivially copyable) stored as type 32 (34 when 256 bytes or more).
// Reads of a shorter stored record zero-fill the rest; a longer one is cut.
template <typename T, std::uint8_t Type = 32>
class Zypc_vBlob : public ZypBoundHolder<Zypc_vBlob<T, Type>, T> {
  using Base = ZypBoundHolder<Zypc_vBlob<T, Type>, T>;
  using Base::m_item;
  using Base::m_value;

 public:
  static_assert(std::is_trivially_copyable_v<T>, "byte records must be trivially copyable");
  static constexpr std::uint8_t kType = sizeof(T) < 256 ? hvx::kRecord : hvx::kBigRecord;
  Zypc_vBlob() { std::memset(&m_value, 0, sizeof(T)); }  // padding too: the stored bytes are all defined
  Zypc_vBlob(const T& v) : Base(v) {}
  Zypc_vBlob& operator=(const T& v) {
    Set(v);
    return *this;
  }

  T Get() const {
    if (!m_item.IsField()) return m_value;
    const QevmsgData& d = m_item.c_data();
    T v;
    std::memset(&v, 0, sizeof(T));
    if (hvx::IsBinaryType(d.c_type())) std::memcpy(&v, d.data(), d.c_size() < sizeof(T) ? d.c_size() : sizeof(T));
    return v;
  }
  void Set(const T& v) {
    m_value = v;
    if (m_item.IsField()) m_item.SetData(QevmsgData(&v, sizeof(T), kType));
  }
  // Direct access to the record: the stored bytes when bound (the stored value is widened to
  // sizeof(T) and given the record type first), else the holder's copy. Valid until the item's
  // value is replaced.
  T* r_data() {
    if (!m_item.IsField()) return &m_value;
    QevmsgData& d = m_item.r_Data();
    if (!hvx::IsBinaryType(d.c_type()) || d.c_size() < sizeof(T)) {
      T cur = Get();
      m_item.SetData(QevmsgData(&cur, sizeof(T), kType));
    }
    return reinterpret_cast<T*>(m_item.r_Data().data());
  }
  T* operator->() { return r_data(); }
  operator T() const { return Get(); }
  operator QevmsgData() const {
    T v = Get();
    return QevmsgData(&v, sizeof(T), kType);
  }
  QevmsgData c_data() const { return static_cast<QevmsgData>(*this); }
  std::uint32_t StoredSize() const { return m_item.IsField() ? m_item.c_data().c_size() : sizeof(T); }
};

// Holds a critical section for a scope.
class ZypsafeCS {
 public:
  explicit ZypsafeCS(plat::CriticalSection& cs) : m_cs(&cs) { m_cs->Lock(); }
  explicit ZypsafeCS(plat::CriticalSection* cs) : m_cs(cs) {
    if (m_cs) m_cs->Lock();
  }
  ~ZypsafeCS() { Unlock(); }
  void Unlock() {
    if (m_cs) m_cs->Unlock();
    m_cs = nullptr;
  }
  ZypsafeCS(const ZypsafeCS&) = delete;
  ZypsafeCS& operator=(const ZypsafeCS&) = delete;

 private:
  plat::CriticalSection* m_cs;
};

// Holds a file descriptor for a scope and closes it (-1 = none).
class ZypsafeHANDLE {
 public:
  explicit ZypsafeHANDLE(int fd = -1) : m_fd(fd) {}
  ~ZypsafeHANDLE() { Close(); }
  ZypsafeHANDLE(const ZypsafeHANDLE&) = delete;
  ZypsafeHANDLE& operator=(const ZypsafeHANDLE&) = delete;
  int get() const { return m_fd; }
  operator int() const { return m_fd; }
  int Detach() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void Attach(int fd) {
    Close();
    m_fd = fd;
  }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// Holds a malloc'ed block for a scope.
class ZypsafeHGLOBAL {
 public:
  explicit ZypsafeHGLOBAL(void* p = nullptr) : m_p(p) {}
  ~ZypsafeHGLOBAL() { std::free(m_p); }
  ZypsafeHGLOBAL(const ZypsafeHGLOBAL&) = delete;
  ZypsafeHGLOBAL& operator=(const ZypsafeHGLOBAL&) = delete;
  void* get() const { return m_p; }
  void* Detach() {
    void* p = m_p;
    m_p = nullptr;
    return p;
  }

 private:
  void* m_p;
};

// Validity-check switch read by the hub and the connections.
extern bool g_bZypmsg_AssertValid;
