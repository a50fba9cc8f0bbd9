// Internal to the canvas: pango text shaping with a per-thread context and layout cache.
#pragma once
#include <pango/pangocairo.h>

#include <string>
#include <string_view>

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

std::string utf8(std::wstring_view w);

}  // namespace canvas_detail
}  // namespace plat
