/*
 * Puts a 4-byte length in front of data blocks and cuts the blocks back out of a stream that
 * arrives in pieces of any size. Feed appends to one buffer, and Next reads from its front by
 * advancing an offset. One Feed may complete several records, so call Next until it stops
 * returning kRecord.
 */
#include "peer/connections/codec/zypbstr.h"

#include <cstring>

#include "peer/connections/codec/zypframe.h"

namespace zypbstr {

bool Encode(const void* data, std::size_t n, std::vector<std::uint8_t>& out) {
  // The stored length counts its own 4 bytes, so n + 4 must fit in 32 bits.
  if (n > 0xFFFFFFFFull - 4 || (n > 0 && data == nullptr)) return false;
  out.resize(n + 4);
  zypframe::StoreLe32(out.data(), std::uint32_t(n + 4));
  if (n) std::memcpy(out.data() + 4, data, n);
  return true;
}

void RecordReader::Feed(const void* bytes, std::size_t n) {
  if (n == 0) return;
  if (m_pos == m_buf.size()) {
    m_buf.clear();
    m_pos = 0;
  } else if (m_pos >= 4096 && m_pos * 2 >= m_buf.size()) {
    // At least half is consumed here, so no more bytes move than were already read.
    m_buf.erase(m_buf.begin(), m_buf.begin() + std::ptrdiff_t(m_pos));
    m_pos = 0;
  }
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  m_buf.insert(m_buf.end(), b, b + n);
}

std::size_t RecordReader::Wanted() const {
  std::size_t have = m_buf.size() - m_pos;
  if (have < 4) return 4 - have;
  std::uint32_t len = zypframe::LoadLe32(m_buf.data() + m_pos);
  if (len < 4) len = 4;
  // Holding 10 bytes of a 25-byte record gives 15.
  return have >= len ? 0 : len - have;
}

RecordReader::Result RecordReader::Next(std::vector<std::uint8_t>& data) {
  if (m_refused) return Result::kOverrun;
  std::size_t have = m_buf.size() - m_pos;
  if (have < 4) return Result::kNeedMore;
  std::uint32_t len = zypframe::LoadLe32(m_buf.data() + m_pos);
  // Tested before the body arrives, so four bytes are enough to refuse.
  if (len > m_capacity) {
    m_refused = true;
    m_badLength = len;
    return Result::kOverrun;
  }
  std::uint32_t take = len < 4 ? 4 : len;  // a length of 0..3 is consumed as a bare prefix
  if (have < take) return Result::kNeedMore;
  data.assign(m_buf.begin() + std::ptrdiff_t(m_pos + 4), m_buf.begin() + std::ptrdiff_t(m_pos + take));
  m_pos += take;
  return Result::kRecord;
}

std::wstring RecordReader::OverrunText() const {
  return L"Recv(" + std::to_wstring(m_badLength) + L" vs " + std::to_wstring(m_capacity) +
         L") bytes failed\nAttempted buffer overrun";
}

void RecordReader::Reset() {
  // Unread bytes are dropped too; the capacity stays.
  m_buf.clear();
  m_pos = 0;
  m_badLength = 0;
  m_refused = false;
}

}  // namespace zypbstr
