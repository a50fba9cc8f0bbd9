// Internal to the canvas: the coverage cairo gives a stroked or filled shape, kept per shape.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::canvas_detail {

// All that changes what cairo covers of a shape but its position: a shape moved by whole pixels
// covers the same pixels moved by as much.
struct ShapeKey {
  int kind = 0;  // the caller's: which shape
  int w = 0, h = 0;
  float penWidth = 0;
  int dash = 0, join = 0;
  bool smooth = false;
  bool fill = false;
  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

// One byte a pixel, w x h from (x, y) relative to the point the shape was drawn at (w or h 0:
// none). An opaque colour blended through it as pixman blends a solid source through a mask
// gives cairo's pixels.
struct ShapeCover {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<std::uint8_t> a;
};

// Sets the pen (for a stroke) and adds the shape's path at device point (x, y) to cr.
using ShapePath = void (*)(cairo_t* cr, int x, int y, const void* ctx);

// The coverage of the shape `path` adds, stroked or filled as key says, made once by cairo onto a
// scratch image under the canvas's base transform, where no pixel lies further than `margin`
// from the shape's box; null when cairo cannot draw it there. Valid until the next call on this
// thread.
const ShapeCover* shapeCover(const ShapeKey& key, int margin, ShapePath path, const void* ctx);
// How many coverages this thread has made so far, and how many it keeps in how many bytes.
std::size_t shapeCoversMade();
std::size_t shapeCoversKept();
std::size_t shapeCoverBytes();

}  // namespace plat::canvas_detail
