// Internal to the canvas: the coverage cairo gives what it draws, read back from a scratch image,
// and that of stroked or filled shapes kept per shape.
#pragma once
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::canvas_detail {

// A scratch image of the target's format: what cairo draws black onto its white takes the path
// cairo takes on the target, and the coverage is what is left of the white.
class CoverScratch {
 public:
  CoverScratch() = default;
  CoverScratch(const CoverScratch&) = delete;
  CoverScratch& operator=(const CoverScratch&) = delete;
  ~CoverScratch();
  // A context onto the image, its w x h box from the top-left white (null when none can be made).
  cairo_t* begin(int w, int h);
  // The covered pixels of that box: their box (w 0: none) and their coverage into a, w bytes a row.
  struct Box {
    int x = 0, y = 0, w = 0, h = 0;
  };
  Box read(int w, int h, std::vector<std::uint8_t>& a);

 private:
  cairo_surface_t* image_ = nullptr;
};

// All that changes what cairo covers of a shape but its position: a shape moved by whole pixels
// covers the same pixels moved by as much.
struct ShapeKey {
  bool box = false;  // a rectangle's outline (else an ellipse)
  int w = 0, h = 0;
  float penWidth = 0;
  int dash = 0, join = 0;
  bool smooth = false;
  bool fill = false;
  // Cut: only the pixels from (cx, cy) to (cx + cw, cy + ch) relative to the shape's point are
  // drawn, cropped as cairo crops to a clip.
  bool cut = false;
  int cx = 0, cy = 0, cw = 0, ch = 0;
  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

// One byte a pixel, w x h from (x, y) relative to the point the shape was drawn at (w or h 0:
// none). An opaque colour blended through it as cairo's span renderers blend one (each product
// rounded with 127) gives cairo's pixels.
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
