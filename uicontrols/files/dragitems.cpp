/*
 * Gives each kind of dragged store item or script a toolkit format name, and turns its path into
 * bytes and back. DataFormat wraps FormatName's text, so both ends of a drag match by name, and
 * Decode reverses the little-endian byte pairs that Encode writes.
 */
#include "uicontrols/files/dragitems.h"

#include <cstdint>

namespace dragitem {

std::string FormatName(unsigned format) {
  switch (format) {
    case kDataSet:
    case kIndexDataSet:
    case kStoreFolder: return "application/x-vantelo-store-" + std::to_string(format);
    case kScriptPyw: return ".pyw";
    case kScriptPya: return ".pya";
    case kScriptPys: return ".pys";
    default: return {};
  }
}

wxDataFormat DataFormat(unsigned format) { return wxDataFormat(wxString(FormatName(format))); }

std::string Encode(const std::wstring& path) {
  std::string out;
  auto unit = [&](std::uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (wchar_t wc : path) {
    const auto c = static_cast<std::uint32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // U+1F600 leaves 0xF600 after the subtraction, which gives the units 0xD83D and 0xDE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

std::wstring Decode(const void* bytes, std::size_t size) {
  std::wstring out;
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (!b) return out;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    std::uint32_t u = b[i] | (b[i + 1] << 8);
    if (u == 0) break;
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < size) {
      const std::uint32_t low = b[i + 2] | (b[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        // The loop's own step covers the high unit; this one skips the low unit just consumed.
        i += 2;
      }
    }
    out += static_cast<wchar_t>(u);
  }
  return out;
}

}  // namespace dragitem
