// Halvex values: a one-byte type code and its bytes.
//
// Threads: a tree (and every value in it) is used by one thread at a time unless a call says
// otherwise. Failing calls return null/zero and leave a pending event on the calling thread
// (Zypevent::GetZypevent, ThrowZypevent).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/types.h"

#ifndef VANTELO_GUID_DEFINED
#define VANTELO_GUID_DEFINED
struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
};
static_assert(sizeof(GUID) == 16);
#endif

// Type codes. Text codes (16, 18, 24, 26) hold wide text: wchar_t in memory (with a terminator,
// so c_size() counts it), UTF-16LE in files and images. 16 is short text (at most 253 characters),
// 18 long text; 24 and 26 are the usual wide text. 32 is a byte record below 256 bytes, 34 one of
// 256 bytes or more; 33 and 35 are plain byte blocks.
namespace hvx {
enum TypeCode : std::uint8_t {
  kEmpty = 0,
  kBool = 1,     // BOOL, 4 bytes
  kInt8 = 2,
  kUInt8 = 3,
  kInt16 = 4,
  kInt32 = 5,
  kUInt32 = 6,
  kInt64 = 7,
  kUInt64 = 8,
  kFloat = 9,
  kDouble = 10,  // also OLE dates
  kUInt16 = 11,
  kGuid = 12,    // 16 bytes
  kPos = 13,     // 64-bit position
  kText = 16,
  kLongText = 18,
  kWText = 24,
  kWText2 = 26,
  kRecord = 32,
  kBlob = 33,
  kBigRecord = 34,
  kBigBlob = 35,
};
constexpr bool IsTextType(std::uint8_t t) { return t == kText || t == kLongText || t == kWText || t == kWText2; }
constexpr bool IsBinaryType(std::uint8_t t) { return t >= 32 && t <= 35; }
constexpr bool IsNumberType(std::uint8_t t) { return (t >= 1 && t <= 11) || t == kPos; }
// The record type for a byte block of that size: 32 below 256 bytes, 34 from 256 on.
constexpr std::uint8_t RecordTypeFor(std::size_t size) { return size < 256 ? kRecord : kBigRecord; }
}  // namespace hvx

// The variant a property grid exchanges with node values (the UI converts it to its own).
using QevmsgVariant = std::variant<std::monostate, bool, std::int32_t, std::uint32_t, double, std::wstring,
                                   std::vector<std::uint8_t>>;

class QevmsgData {
 public:
  QevmsgData() noexcept {}
  // value/length/type: for text types length counts characters (0 = up to the terminator); for
  // every other type it counts bytes (0 with a null value gives zeroed bytes of the type's width).
  QevmsgData(const void* value, std::size_t length, std::uint8_t type);
  QevmsgData(std::int32_t v);
  QevmsgData(std::uint32_t v);
  QevmsgData(std::int64_t v);
  QevmsgData(std::uint64_t v);
  QevmsgData(double v);
  QevmsgData(const wchar_t* text, std::uint8_t type = hvx::kWText2);
  QevmsgData(const std::wstring& text, std::uint8_t type = hvx::kWText2);
  static QevmsgData Bool(bool v);  // type 1 (a plain bool argument would pick the int32 form)
  static QevmsgData Date(double ole);
  static QevmsgData Bytes(const void* data, std::size_t size);  // type 32 or 34 by size

  QevmsgData(const QevmsgData& o);
  QevmsgData(QevmsgData&& o) noexcept;
  QevmsgData& operator=(const QevmsgData& o);
  QevmsgData& operator=(QevmsgData&& o) noexcept;
  ~QevmsgData();

  std::uint8_t c_type() const { return m_type; }
  std::uint8_t GetType() const { return m_type; }
  std::uint32_t c_size() const { return m_size; }  // bytes (text: wchar_t units + terminator)
  bool IsNull() const { return m_type == hvx::kEmpty || m_size == 0; }
  bool IsText() const { return hvx::IsTextType(m_type); }

  // Typed reads convert between number types and parse text; anything else reads 0.
  std::int32_t c_int() const;
  std::uint32_t c_uint() const;
  std::int64_t c_int64() const;
  std::uint64_t c_uint64() const;
  double c_double() const;
  bool c_bool() const { return c_int64() != 0; }
  // Text of a text value; L"" for any other type. Valid until the value changes.
  const wchar_t* c_wstr() const;
  std::size_t c_wlen() const;  // characters, terminator excluded
  const void* c_vBlob() const { return data(); }
  void* c_vBlob() { return data(); }
  int c_wcscmp(const wchar_t* text) const;   // 0 = equal (exact); non-text values compare as text form
  int c_wcsicmp(const wchar_t* text) const;  // case-blind

  // Replaces the bytes, keeping the type (text types: bytes are wchar_t units, terminator added).
  bool c_memcpy(const void* src, std::size_t size);
  // New type and size; the old bytes are kept up to the new size, the rest zeroed.
  bool Recreate(std::uint8_t type, std::size_t size);
  void Clear();

  std::wstring ToString() const;
  bool operator==(const QevmsgData& o) const;
  bool operator!=(const QevmsgData& o) const { return !(*this == o); }

  const std::uint8_t* data() const { return m_size > kInline ? m_heap : m_inline; }
  std::uint8_t* data() { return m_size > kInline ? m_heap : m_inline; }

  // Raw form: set type and bytes directly (text bytes must be wchar_t units with a terminator).
  void Assign(std::uint8_t type, const void* bytes, std::size_t size);
  // The same, with bytes past the inline room kept in `room` (at least size bytes) that the caller
  // lends for the value's life: the library's node storage. A null room means the heap. Moving a
  // value out of lent room copies it.
  void AssignIn(std::uint8_t type, const void* bytes, std::size_t size, std::uint8_t* room);

 private:
  static constexpr std::uint32_t kInline = 24;  // a message's 24-byte control block stays inline
  void Take(QevmsgData&& o) noexcept;
  std::uint8_t m_type = 0;
  bool m_lent = false;  // the out-of-line bytes are lent room, not the value's heap block
  std::uint32_t m_size = 0;
  union {
    alignas(8) std::uint8_t m_inline[kInline];
    std::uint8_t* m_heap;
  };
};
