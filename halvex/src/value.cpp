// QevmsgData: a type code and its bytes, kept inline up to 24 bytes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

#include "halvex/alloc.h"
#include "halvex/value.h"
#include "platform/text.h"

namespace {

// The size of a zero value made without bytes or a length; 0 for types without a fixed width here.
std::size_t WidthOf(std::uint8_t t) {
  switch (t) {
    case hvx::kBool: return 4;
    case hvx::kInt8: case hvx::kUInt8: return 1;
    case hvx::kInt16: case hvx::kUInt16: return 2;
    case hvx::kInt32: case hvx::kUInt32: case hvx::kFloat: return 4;
    case hvx::kInt64: case hvx::kUInt64: case hvx::kDouble: case hvx::kPos: return 8;
    case hvx::kGuid: return 16;
    default: return 0;
  }
}

// Copies at most size bytes and leaves the rest zero, so a short value is not sign-extended: an
// int32 held in two bytes FF FF reads as 65535 on a little-endian machine.
template <typename T>
T Load(const std::uint8_t* p, std::size_t size) {
  T v{};
  std::memcpy(&v, p, size < sizeof(T) ? size : sizeof(T));
  return v;
}

}  // namespace

void QevmsgData::Assign(std::uint8_t type, const void* bytes, std::size_t size) { AssignIn(type, bytes, size, nullptr); }

// bytes may point into this value's own storage, and null means zeros. room, when given, must hold
// size bytes and outlive its use here; it is taken only when the value does not fit inline or in
// the present block, and is not freed by this class.
void QevmsgData::AssignIn(std::uint8_t type, const void* bytes, std::size_t size, std::uint8_t* room) {
  if (size > 0xFFFFFFFFu) size = 0;
  std::uint8_t* old = m_size > kInline ? m_heap : nullptr;
  std::uint32_t oldSize = m_size;
  bool oldLent = m_lent;
  std::uint8_t* dst;
  bool reuse = false, lent = false;
  if (size > kInline) {
    // Only m_size records the capacity: a 100-byte block reused for 40 bytes counts as 40 from
    // then on, and a later 60-byte value needs a new block.
    if (old && size <= oldSize) {
      dst = old;  // big enough already
      reuse = true;
      lent = oldLent;
    } else if (room) {
      dst = room;
      lent = true;
    } else {
      dst = static_cast<std::uint8_t*>(hvx::Alloc(size));
    }
  } else {
    dst = m_inline;  // overlaps m_heap: old is saved above
  }
  if (size) {
    if (bytes)
      std::memmove(dst, bytes, size);
    else
      std::memset(dst, 0, size);
  }
  // Freed only after the copy, as bytes may lie in the old block.
  if (old && !reuse && !oldLent) hvx::Free(old);
  // Set after the copy too: storing the pointer earlier would overwrite inline bytes that may be
  // the source.
  if (size > kInline) m_heap = dst;
  m_type = type;
  m_lent = lent;
  m_size = static_cast<std::uint32_t>(size);
}

// Takes o's bytes: a heap block changes hands, lent room is copied (it stays with its lender; out of
// memory there ends the program, as a move cannot fail).
void QevmsgData::Take(QevmsgData&& o) noexcept {
  // Overwrites the fields without freeing anything, so a caller that owns a block must free it
  // first.
  m_type = o.m_type;
  m_size = o.m_size;
  m_lent = false;
  if (m_size > kInline) {
    if (o.m_lent) {
      m_heap = static_cast<std::uint8_t*>(hvx::Alloc(m_size));
      std::memcpy(m_heap, o.m_heap, m_size);
    } else {
      m_heap = o.m_heap;
    }
  } else {
    std::memcpy(m_inline, o.m_inline, m_size);
  }
  // Leaves o empty, so its destructor does not free the block that changed hands.
  o.m_size = 0;
  o.m_type = 0;
  o.m_lent = false;
}

// For text, length counts characters without the terminator, and 0 means up to the terminator; for
// other types it counts bytes. A null value with length 0 gives zeros of the type's width, such as
// 8 bytes for kInt64.
QevmsgData::QevmsgData(const void* value, std::size_t length, std::uint8_t type) {
  if (hvx::IsTextType(type)) {
    const wchar_t* s = static_cast<const wchar_t*>(value);
    if (!s) s = L"";
    if (length == 0) length = std::wcslen(s);
    // The copy adds the terminator, which the caller's characters need not have.
    std::wstring tmp(s, length);
    Assign(type, tmp.c_str(), (length + 1) * sizeof(wchar_t));
    return;
  }
  if (length == 0 && !value) length = WidthOf(type);
  Assign(type, value, length);
}

QevmsgData::QevmsgData(std::int32_t v) { Assign(hvx::kInt32, &v, 4); }
QevmsgData::QevmsgData(std::uint32_t v) { Assign(hvx::kUInt32, &v, 4); }
QevmsgData::QevmsgData(std::int64_t v) { Assign(hvx::kInt64, &v, 8); }
QevmsgData::QevmsgData(std::uint64_t v) { Assign(hvx::kUInt64, &v, 8); }
QevmsgData::QevmsgData(double v) { Assign(hvx::kDouble, &v, 8); }
QevmsgData::QevmsgData(const wchar_t* text, std::uint8_t type) {
  if (!text) text = L"";
  if (!hvx::IsTextType(type)) type = hvx::kWText2;
  Assign(type, text, (std::wcslen(text) + 1) * sizeof(wchar_t));
}
// Uses size(), so embedded nulls are kept and counted by c_wlen, though c_wcscmp stops at the
// first.
QevmsgData::QevmsgData(const std::wstring& text, std::uint8_t type) {
  if (!hvx::IsTextType(type)) type = hvx::kWText2;
  Assign(type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}
// Stored as a four-byte BOOL, the width c_int64 reads for kBool.
QevmsgData QevmsgData::Bool(bool v) {
  BOOL b = v ? 1 : 0;
  return QevmsgData(&b, 4, hvx::kBool);
}
// Stored as kDouble, so a date cannot be told from a plain number afterwards.
QevmsgData QevmsgData::Date(double ole) { return QevmsgData(ole); }
QevmsgData QevmsgData::Bytes(const void* data, std::size_t size) {
  QevmsgData d;
  d.Assign(hvx::RecordTypeFor(size), data, size);
  return d;
}

// Offers no room, so a copy of a lent value gets storage of its own.
QevmsgData::QevmsgData(const QevmsgData& o) { Assign(o.m_type, o.data(), o.m_size); }
QevmsgData::QevmsgData(QevmsgData&& o) noexcept { Take(std::move(o)); }
QevmsgData& QevmsgData::operator=(const QevmsgData& o) {
  if (this != &o) Assign(o.m_type, o.data(), o.m_size);
  return *this;
}
QevmsgData& QevmsgData::operator=(QevmsgData&& o) noexcept {
  // Without this test the block would be freed and then taken again.
  if (this == &o) return *this;
  if (m_size > kInline && !m_lent) hvx::Free(m_heap);
  Take(std::move(o));
  return *this;
}
QevmsgData::~QevmsgData() {
  if (m_size > kInline && !m_lent) hvx::Free(m_heap);
}

// Size 0 goes inline, so a heap block is freed here.
void QevmsgData::Clear() { Assign(0, nullptr, 0); }

std::int64_t QevmsgData::c_int64() const {
  const std::uint8_t* p = data();
  switch (m_type) {
    case hvx::kBool: case hvx::kInt32: return Load<std::int32_t>(p, m_size);
    case hvx::kInt8: return Load<std::int8_t>(p, m_size);
    case hvx::kUInt8: return Load<std::uint8_t>(p, m_size);
    case hvx::kInt16: return Load<std::int16_t>(p, m_size);
    case hvx::kUInt16: return Load<std::uint16_t>(p, m_size);
    case hvx::kUInt32: return Load<std::uint32_t>(p, m_size);
    case hvx::kInt64: return Load<std::int64_t>(p, m_size);
    case hvx::kUInt64: case hvx::kPos: return static_cast<std::int64_t>(Load<std::uint64_t>(p, m_size));
    case hvx::kFloat: case hvx::kDouble: {
      double d = c_double();
      // NaN becomes 0, and values near or past the int64 limits are clamped, since casting them
      // would be undefined. Others are cut toward zero: -2.7 gives -2.
      if (!(d == d)) return 0;
      if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
      if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(d);
    }
    default:
      // Base 0 follows the prefix: "0x1F" gives 31, "010" gives 8, and text without a number gives
      // 0.
      if (IsText()) return std::wcstoll(c_wstr(), nullptr, 0);
      return 0;
  }
}
// Unsigned types and text are read directly, to keep values above the int64 maximum. The rest goes
// through c_int64, so an int32 of -1 becomes 2^64 - 1.
std::uint64_t QevmsgData::c_uint64() const {
  if (m_type == hvx::kUInt64 || m_type == hvx::kPos) return Load<std::uint64_t>(data(), m_size);
  if (IsText()) return std::wcstoull(c_wstr(), nullptr, 0);
  return static_cast<std::uint64_t>(c_int64());
}
// Keeps the low 32 bits: 4294967297 gives 1.
std::int32_t QevmsgData::c_int() const { return static_cast<std::int32_t>(c_int64()); }
std::uint32_t QevmsgData::c_uint() const { return static_cast<std::uint32_t>(c_uint64()); }
// This and c_int64 call each other, but each reads its own number types directly, so the calls
// end.
double QevmsgData::c_double() const {
  const std::uint8_t* p = data();
  switch (m_type) {
    case hvx::kDouble: return Load<double>(p, m_size);
    case hvx::kFloat: return Load<float>(p, m_size);
    case hvx::kUInt64: case hvx::kPos: return static_cast<double>(Load<std::uint64_t>(p, m_size));
    default:
      if (IsText()) return std::wcstod(c_wstr(), nullptr);
      return static_cast<double>(c_int64());
  }
}

// Relies on the terminator that the text paths store. The pointer goes into this value's storage
// and is valid only until the value changes.
const wchar_t* QevmsgData::c_wstr() const {
  if (!IsText() || m_size < sizeof(wchar_t)) return L"";
  return reinterpret_cast<const wchar_t*>(data());
}
std::size_t QevmsgData::c_wlen() const {
  if (!IsText() || m_size < sizeof(wchar_t)) return 0;
  // Taken from the size without a scan: with a four-byte wchar_t, "ab" holds 12 bytes and gives 2.
  return m_size / sizeof(wchar_t) - 1;
}

int QevmsgData::c_wcscmp(const wchar_t* text) const {
  if (!text) text = L"";
  if (IsText()) return std::wcscmp(c_wstr(), text);
  // Other types compare by their printed form, so an int32 of 5 equals L"5".
  return std::wcscmp(ToString().c_str(), text);
}
int QevmsgData::c_wcsicmp(const wchar_t* text) const {
  if (!text) text = L"";
  if (IsText()) return plat::icompare(c_wstr(), text);
  return plat::icompare(ToString(), text);
}

// Keeps the type. For text, size is in bytes without a terminator; a partial last character is
// dropped and a terminator added.
bool QevmsgData::c_memcpy(const void* src, std::size_t size) {
  if (IsText()) {
    std::size_t n = size / sizeof(wchar_t);
    std::wstring tmp(static_cast<const wchar_t*>(src), n);
    Assign(m_type, tmp.c_str(), (n + 1) * sizeof(wchar_t));
    return true;
  }
  Assign(m_type, src, size);
  return true;
}

bool QevmsgData::Recreate(std::uint8_t type, std::size_t size) {
  if (size > 0xFFFFFFu * 16ull) return false;
  // A copy is needed because Assign zeroes the bytes and may reuse or free the block they are in.
  std::string keep(reinterpret_cast<const char*>(data()), m_size < size ? m_size : size);
  Assign(type, nullptr, size);
  std::memcpy(data(), keep.data(), keep.size());
  // Shrinking may have cut off the terminator, so the last whole character becomes one: "ab" cut
  // from 12 to 8 bytes reads "a".
  if (hvx::IsTextType(type) && size >= sizeof(wchar_t))
    reinterpret_cast<wchar_t*>(data())[size / sizeof(wchar_t) - 1] = 0;
  return true;
}

std::wstring QevmsgData::ToString() const {
  if (IsText()) return std::wstring(c_wstr(), c_wlen());
  switch (m_type) {
    case hvx::kEmpty: return L"";
    case hvx::kFloat: case hvx::kDouble: {
      double d = c_double();
      // Whole numbers print without an exponent: 3.0 gives "3". The bound keeps the cast in range
      // and sends infinity, like NaN, to the format below.
      if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_wstring(static_cast<long long>(d));
      return plat::wformat(L"%.10g", d);
    }
    case hvx::kUInt32: case hvx::kUInt64: case hvx::kPos: return std::to_wstring(c_uint64());
    case hvx::kGuid: {
      if (m_size < 16) return L"";
      GUID g;
      std::memcpy(&g, data(), 16);
      return plat::wformat(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                           g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                           g.Data4[7]);
    }
    default:
      if (hvx::IsBinaryType(m_type) || m_type > 35) {
        std::wstring s;
        static const wchar_t* hex = L"0123456789ABCDEF";
        const std::uint8_t* p = data();
        // At most 64 bytes are shown, as 128 digits, with "..." when more follow.
        std::uint32_t n = m_size < 64 ? m_size : 64;
        for (std::uint32_t i = 0; i < n; ++i) {
          s += hex[p[i] >> 4];
          s += hex[p[i] & 15];
        }
        if (n < m_size) s += L"...";
        return s;
      }
      return std::to_wstring(c_int64());
  }
}

// Compares type and raw bytes, not numeric value: an int32 5 differs from an int64 5, and 0.0 from
// -0.0.
bool QevmsgData::operator==(const QevmsgData& o) const {
  return m_type == o.m_type && m_size == o.m_size && std::memcmp(data(), o.data(), m_size) == 0;
}
