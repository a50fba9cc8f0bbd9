// UTF-16LE fast paths and CRC-32 (slice-by-8).
#include <array>

#include "halvex/src/node.h"

namespace hvx {

namespace {
// n characters as UTF-16LE. A lone surrogate or a character beyond U+10FFFF becomes U+FFFD, or,
// when exact, ends the write with nothing written (false).
template <bool kExact>
bool PutUtf16(std::string& out, const wchar_t* s, std::size_t n) {
  // The old length is kept so that the text is appended, and so that exact mode can cut back to
  // it.
  std::size_t at = out.size();
  out.resize(at + n * 4);  // worst case: every character a surrogate pair
  auto* p = reinterpret_cast<std::uint8_t*>(&out[at]);
  std::uint8_t* start = p;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(s[i]);
    // c is unsigned, so a negative wchar_t is a huge value here and is caught by the first test.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      if constexpr (kExact) {
        // Also drops the units already written for the characters before this one.
        out.resize(at);
        return false;
      }
      c = 0xFFFD;
    }
    if (c < 0x10000) {
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p += 2;
    } else {
      // U+1F600 leaves 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits 0x200 give
      // 0xDE00, stored as 3D D8 00 DE.
      c -= 0x10000;
      std::uint32_t hi = 0xD800 + (c >> 10), lo = 0xDC00 + (c & 0x3FF);
      p[0] = static_cast<std::uint8_t>(hi);
      p[1] = static_cast<std::uint8_t>(hi >> 8);
      p[2] = static_cast<std::uint8_t>(lo);
      p[3] = static_cast<std::uint8_t>(lo >> 8);
      p += 4;
    }
  }
  out.resize(at + static_cast<std::size_t>(p - start));
  return true;
}
}  // namespace

void AppendUtf16(std::string& out, const wchar_t* s, std::size_t n) { PutUtf16<false>(out, s, n); }
bool AppendUtf16Exact(std::string& out, const wchar_t* s, std::size_t n) { return PutUtf16<true>(out, s, n); }

// Counts what AppendUtf16 writes, in units of two bytes; a character it replaces counts one, as
// U+FFFD does.
std::size_t Utf16Units(const wchar_t* s, std::size_t n) {
  std::size_t u = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(s[i]);
    u += (c >= 0x10000 && c <= 0x10FFFF) ? 2 : 1;
  }
  return u;
}

// units counts 16-bit units, so p must hold twice as many bytes. Each unit yields at most one
// character, so the first resize is enough and the last one trims what pairs saved.
void DecodeUtf16(const std::uint8_t* p, std::size_t units, std::wstring& out) {
  out.resize(units);
  wchar_t* w = out.data();
  std::size_t k = 0;
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t c = p[2 * i] | (static_cast<std::uint32_t>(p[2 * i + 1]) << 8);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < units) {
        std::uint32_t d = p[2 * i + 2] | (static_cast<std::uint32_t>(p[2 * i + 3]) << 8);
        if (d >= 0xDC00 && d <= 0xDFFF) {
          w[k++] = static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
          ++i;
          continue;
        }
      }
      // Only the high half is replaced; the unit after it is decoded by itself, so D83D 0041 gives
      // U+FFFD and "A".
      c = 0xFFFD;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    w[k++] = static_cast<wchar_t>(c);
  }
  out.resize(k);
}

namespace {
struct CrcTables {
  // t[s][i] is the effect of byte i followed by s zero bytes, which lets eight bytes be folded in
  // at once.
  std::array<std::array<std::uint32_t, 256>, 8> t;
  CrcTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
  }
};
const CrcTables& Tables() {
  static const CrcTables tables;
  return tables;
}
}  // namespace

// An earlier result passed as crc continues that run, because the inversions at the end and the
// start cancel out; 0 starts a new one.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc) {
  const auto& t = Tables().t;
  const auto* p = static_cast<const std::uint8_t*>(data);
  crc = ~crc;
  while (size >= 8) {
    std::uint32_t a, b;
    // memcpy allows unaligned data; the table order below relies on little-endian loads.
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + 4, 4);
    a ^= crc;
    // The first byte has seven more after it in the block and so uses t[7]; the last one uses
    // t[0].
    crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF] ^
          t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    p += 8;
    size -= 8;
  }
  while (size--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace hvx
