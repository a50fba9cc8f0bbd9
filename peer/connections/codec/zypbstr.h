// Records of the foreign length-prefixed stream: u32 little-endian length (the 4 length bytes
// included) then the data block. No head, check word or generation; the length is bounded by the
// receive buffer's capacity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zypbstr {

// The record for a data block; false when it cannot be expressed (over 4 GiB - 5).
bool Encode(const void* data, std::size_t n, std::vector<std::uint8_t>& out);

class RecordReader {
 public:
  enum class Result { kNeedMore, kRecord, kOverrun };

  explicit RecordReader(std::uint32_t capacity = 32768) : m_capacity(capacity) {}
  void Feed(const void* bytes, std::size_t n);
  // kRecord: `data` holds the record's data block. A record whose length is 4 or less carries no
  // data and comes out as an empty block, so the stream keeps moving. kOverrun: the length is above
  // the capacity (OverrunText says so); the reader keeps refusing until Reset.
  Result Next(std::vector<std::uint8_t>& data);
  std::wstring OverrunText() const;
  std::size_t Wanted() const;
  void Reset();

 private:
  std::vector<std::uint8_t> m_buf;
  std::size_t m_pos = 0;
  std::uint32_t m_capacity;
  std::uint32_t m_badLength = 0;
  bool m_refused = false;
};

}  // namespace zypbstr
