// Internal to the canvas: pango text shaping with a per-thread context and layout cache.
#pragma once
#include <pango/pangocairo.h>

#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

#include "platform/canvas.h"

namespace plat {

struct Font::Impl {
  PangoFontDescription* desc = nullptr;
  ~Impl() {
    if (desc) pango_font_description_free(desc);
  }
};

namespace canvas_detail {

// A shaped single line of text in one font. Sizes are in pixels.
struct ShapedText {
  PangoLayout* layout = nullptr;
  double width = 0;     // logical advance width
  double baseline = 0;  // from the layout top to the baseline
};

// Shapes text in font; the result stays valid until the next call on this thread.
const ShapedText& shape(const Font& font, std::wstring_view text);

// The coverage cairo gives the glyphs of a shaped text drawn with its origin at a device point of
// the given fractional offsets (0 <= fx, fy < 1): one byte a pixel, w x h from (x, y) relative to
// the origin's whole pixel. Opaque text is this mask blended as pixman's source-over does, so
// labels drawn again skip glyph lookup and compositing.
struct GlyphMask {
  double fx = 0, fy = 0;
  int x = 0, y = 0, w = 0, h = 0;  // the covered pixels (w or h 0: none)
  int bx = 0, by = 0, bw = 0, bh = 0;  // the box cairo may touch: the ink with a margin
  // Cut: the part of the box inside the clip or the image (relative to the origin's pixel), which
  // cairo crops by rules of its own; such a mask holds what cairo draws within it.
  bool cut = false;
  int cx = 0, cy = 0, cw = 0, ch = 0;
  std::vector<std::uint8_t> a;
};

// The mask of text in font at offsets fx, fy, where pixels from (vx, vy) to (vx + vw, vy + vh)
// relative to the origin's pixel are drawn (made on first use, kept with the shaped text); null
// when the text is too large to keep or the font draws lines of its own (underline, strike-out).
// Valid until the next call on this thread.
const GlyphMask* glyphMask(const Font& font, std::wstring_view text, double fx, double fy, int vx, int vy, int vw,
                           int vh);
// How many masks this thread has made so far.
std::size_t glyphMasksMade();

std::string utf8(std::wstring_view w);

}  // namespace canvas_detail
}  // namespace plat
