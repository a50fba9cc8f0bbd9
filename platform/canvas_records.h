// Stored pen, brush and font forms. These are the exact bytes kept in property trees, so every
// field is fixed-width and the whole record is little-endian; the face name is UTF-16.
#pragma once
#include <bit>
#include <cstdint>
#include <cstddef>

#include "platform/types.h"

static_assert(std::endian::native == std::endian::little,
              "stored pen, brush and font records are read by copying their little-endian bytes");

struct POINT32 {
  std::int32_t x;
  std::int32_t y;
};

// The platform pen (16 bytes).
struct LOGPEN {
  std::uint32_t lopnStyle;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
  POINT32 lopnWidth;        // x is the width, y unused
  std::uint32_t lopnColor;  // 0x00BBGGRR
};
static_assert(sizeof(LOGPEN) == 16);

// The platform brush in its 64-bit form (16 bytes).
struct LOGBRUSH {
  std::uint32_t lbStyle;  // 0 solid, 1 hollow, 2 hatched, 3 pattern, 5 DIB pattern
  std::uint32_t lbColor;  // 0x00BBGGRR
  std::uint64_t lbHatch;
};
static_assert(sizeof(LOGBRUSH) == 16);

constexpr int LF_FACESIZE = 32;

// The platform font (92 bytes); the face name is UTF-16, NUL-terminated within 32 units.
struct LOGFONTW {
  std::int32_t lfHeight;  // < 0 em height in pixels, > 0 cell height, 0 default
  std::int32_t lfWidth;
  std::int32_t lfEscapement;
  std::int32_t lfOrientation;
  std::int32_t lfWeight;  // 400 normal, 700 bold, 0 default
  std::uint8_t lfItalic;
  std::uint8_t lfUnderline;
  std::uint8_t lfStrikeOut;
  std::uint8_t lfCharSet;
  std::uint8_t lfOutPrecision;
  std::uint8_t lfClipPrecision;
  std::uint8_t lfQuality;
  std::uint8_t lfPitchAndFamily;
  char16_t lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTW) == 92);
static_assert(offsetof(LOGFONTW, lfFaceName) == 28);

struct LOGPENcrx {
  LOGPEN lp;
  std::uint32_t opacity;  // low byte is the alpha of the drawing colour
  std::uint32_t flag;
  std::uint32_t reserved;
};
static_assert(sizeof(LOGPENcrx) == 28);
static_assert(offsetof(LOGPENcrx, opacity) == 16);

struct LOGBRUSHcrx {
  LOGBRUSH lb;
  std::uint32_t opacity;  // 0 is drawn as 40, above 255 as 255
  std::uint32_t enabled;
  std::uint64_t reserved;
};
static_assert(sizeof(LOGBRUSHcrx) == 32);
static_assert(offsetof(LOGBRUSHcrx, opacity) == 16);

struct LOGFONTcrx {
  LOGFONTW lf;
  std::uint32_t marker;     // 3300
  std::uint32_t textColor;  // 0x00BBGGRR
  std::int32_t pointSize;
  std::int32_t dpi;  // vertical pixels per inch the height was made for
};
static_assert(sizeof(LOGFONTcrx) == 108);
static_assert(offsetof(LOGFONTcrx, marker) == 92);
static_assert(offsetof(LOGFONTcrx, dpi) == 104);
