// Encodings shared by the signed, hashed and derived security formats.
#include "peer/security/zypcng.h"

namespace zypcng {
namespace {

// Picks the shortest form for the code point, which is the only form DecodeUtf8 accepts back. The
// caller must already have excluded surrogates and values above U+10FFFF, since nothing is checked
// here. U+20AC takes the three-byte branch and gives E2 82 AC.
void PutUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

bool IsHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Walks zero-terminated units; a high surrogate must be followed by a low one.
template <typename Unit>
bool UnitsToUtf8(const Unit* text, std::string& out) {
  // Clearing first and building in a local string means a failed conversion leaves out empty,
  // never half filled.
  out.clear();
  if (text == nullptr) return false;
  std::string result;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    char32_t u = char32_t(text[i]);
    if (IsHigh(u)) {
      // Reading one unit ahead stays inside the text because unit i is not the terminator. A high
      // surrogate at the very end meets the zero, which is not low, and fails.
      char32_t next = char32_t(text[i + 1]);
      if (!IsLow(next)) return false;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    } else if (IsLow(u) || u > 0x10FFFF) {
      return false;
    }
    PutUtf8(result, u);
  }
  out.swap(result);
  return true;
}

// Decodes one strict UTF-8 sequence at p (n bytes left); 0 on any fault.
std::size_t DecodeUtf8(const unsigned char* p, std::size_t n, char32_t& cp) {
  unsigned char b = p[0];
  std::size_t len;
  // Smallest value that needs this many bytes; a result below it is an overlong form, such as C0
  // 80 for zero.
  char32_t min;
  if (b < 0x80) {
    cp = b;
    return cp == 0 ? 0 : 1;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop so that no continuation byte is read past the end of the input.
  if (n < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  // ED A0 80 decodes to 0xD800 and F4 90 80 80 to 0x110000; their lead and continuation bytes are
  // well formed, so only this test stops them.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

void WriteU64BE(std::uint8_t* out, std::uint64_t value) {
  for (int i = 7; i >= 0; --i) {
    out[i] = std::uint8_t(value & 0xFF);
    value >>= 8;
  }
}

std::uint64_t ReadU64BE(const std::uint8_t* in) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
  return v;
}

bool AppendField(std::vector<std::uint8_t>& out, const void* data, std::uint64_t length) {
  // A null pointer is encoded as an empty field, the two bytes 00 00, whatever length was passed.
  if (data == nullptr) length = 0;
  // A two-byte length cannot say 65,536 or more; writing it modulo 65,536 would let two
  // different field sequences sign or hash the same.
  if (length > kFieldMax) return false;
  try {
    // Reserving the whole field up front leaves no allocation for the steps below, so a length is
    // never left behind without its bytes.
    out.reserve(out.size() + 2 + length);
  } catch (...) {
    return false;  // nothing appended
  }
  // A length of 300 is written as 01 2C.
  out.push_back(std::uint8_t(length >> 8));
  out.push_back(std::uint8_t(length & 0xFF));
  if (length > 0) {
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + length);
  }
  return true;
}

bool Utf16ToUtf8(const char16_t* text, std::string& out) {
  try {
    return UnitsToUtf8(text, out);
  } catch (...) {
    return false;
  }
}
bool Utf16ToUtf8(const wchar_t* text, std::string& out) {
  try {
    return UnitsToUtf8(text, out);
  } catch (...) {
    return false;
  }
}

// On false, units already stored stay in out without a terminator, so the buffer may be read only
// after true.
bool Utf8ToUtf16(const void* bytes, std::size_t length, char16_t* out, std::size_t capacity) {
  if (bytes == nullptr || out == nullptr || capacity == 0) return false;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::size_t used = 0;
  for (std::size_t i = 0; i < length;) {
    char32_t cp = 0;
    std::size_t len = DecodeUtf8(p + i, length - i, cp);
    if (len == 0) return false;
    i += len;
    if (cp >= 0x10000) {
      // With nothing written yet, a capacity of 3 is enough for a pair and 2 is not.
      if (used + 2 >= capacity) return false;  // room for both units and the terminator
      cp -= 0x10000;
      out[used++] = char16_t(0xD800 + (cp >> 10));
      out[used++] = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      if (used + 1 >= capacity) return false;
      out[used++] = char16_t(cp);
    }
  }
  out[used] = 0;
  return true;
}

bool Utf8ToUtf16(const void* bytes, std::size_t length, wchar_t* out, std::size_t capacity) {
  if (bytes == nullptr || out == nullptr || capacity == 0) return false;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::size_t used = 0;
  for (std::size_t i = 0; i < length;) {
    char32_t cp = 0;
    std::size_t len = DecodeUtf8(p + i, length - i, cp);
    if (len == 0) return false;
    i += len;
    // Each code point takes one unit here, so room for that unit and the terminator is enough.
    if (used + 1 >= capacity) return false;
    out[used++] = wchar_t(cp);
  }
  out[used] = 0;
  return true;
}

}  // namespace zypcng
