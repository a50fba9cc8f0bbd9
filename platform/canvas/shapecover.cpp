// Kept shape coverage: a circle, ellipse or box outline drawn again is blended from it, queued
// with the lines.
#include "platform/canvas/shapecover.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace plat::canvas_detail {
namespace {

// Packs the fields that operator== compares into four words. dash and join give only their low
// byte, so values that differ above it can share a hash, and the comparison still tells them
// apart.
struct KeyHash {
  std::size_t operator()(const ShapeKey& k) const {
    std::uint32_t pw;
    std::memcpy(&pw, &k.penWidth, sizeof pw);
    const std::uint64_t parts[] = {
        std::uint64_t(std::uint32_t(k.w)) << 32 | std::uint32_t(k.h),
        std::uint64_t(pw) | std::uint64_t(k.dash & 0xFF) << 32 | std::uint64_t(k.join & 0xFF) << 40 |
            std::uint64_t(k.smooth) << 48 | std::uint64_t(k.fill) << 49 | std::uint64_t(k.cut) << 50 |
            std::uint64_t(k.box) << 51,
        std::uint64_t(std::uint32_t(k.cx)) << 32 | std::uint32_t(k.cy),
        std::uint64_t(std::uint32_t(k.cw)) << 32 | std::uint32_t(k.ch)};
    std::size_t h = 0;
    // Each step mixes in the hash so far, so equal parts don't cancel out as they would under a
    // plain xor.
    for (std::uint64_t p : parts) h ^= std::hash<std::uint64_t>{}(p) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
  }
};

class ShapeCovers {
 public:
  // On a hit margin, path and ctx are ignored: callers must give the same ones for equal keys.
  const ShapeCover* find(const ShapeKey& key, int margin, ShapePath path, const void* ctx) {
    auto it = covers_.find(key);
    if (it != covers_.end()) return it->second.usable ? &it->second.cover : nullptr;
    // Cleared when full: a paint's shapes come in few sizes, and the next paint makes them again.
    if (covers_.size() >= kEntries || bytes_ >= kBytes) {
      covers_.clear();
      bytes_ = 0;
    }
    Kept k;
    k.usable = draw(key, margin, path, ctx, k.cover);
    // The edge check in draw fails after the coverage was read; dropping it here makes the entry
    // count 0 bytes. The entry itself stays, so a shape that failed isn't drawn again until the
    // map is cleared.
    if (!k.usable) k.cover = {};
    // Counts failed drawings too, and clearing the map doesn't reset it.
    ++made_;
    bytes_ += k.cover.a.size();
    // Map nodes stay put when the table grows, so the returned pointer lasts until a clear.
    auto& kept = covers_.emplace(key, std::move(k)).first->second;
    return kept.usable ? &kept.cover : nullptr;
  }
  std::size_t made() const { return made_; }
  std::size_t kept() const { return covers_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  bool draw(const ShapeKey& key, int margin, ShapePath path, const void* ctx, ShapeCover& c) {
    // With w 10 and margin 3 the scratch is 17 wide and the shape spans 3 to 13, leaving three
    // columns on either side. Ink starting at column 2 gives c.x = -1.
    const int bw = key.w + 2 * margin + 1, bh = key.h + 2 * margin + 1;
    cairo_t* cr = scratch_.begin(bw, bh);
    if (!cr) return false;
    // Clipped before the half-pixel shift, so the cut falls on pixel edges and leaves no partly
    // covered border.
    if (key.cut) {
      cairo_rectangle(cr, key.cx + margin, key.cy + margin, key.cw, key.ch);
      cairo_clip(cr);
    }
    // The canvas's base transform: pixel centres on whole coordinates.
    cairo_translate(cr, 0.5, 0.5);
    cairo_set_antialias(cr, key.smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    path(cr, margin, margin, ctx);
    // begin leaves white as the source, which would leave no trace on the white box.
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (key.fill)
      cairo_fill(cr);
    else
      cairo_stroke(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!ok) return false;
    const CoverScratch::Box b = scratch_.read(bw, bh, c.a);
    // No ink is a valid result: an empty cover that is kept as usable.
    if (b.w == 0) return true;
    // Ink on the scratch's edge may have gone past it: the margin was too small for this shape.
    if (b.x == 0 || b.y == 0 || b.x + b.w == bw || b.y + b.h == bh) return false;
    c.x = b.x - margin, c.y = b.y - margin, c.w = b.w, c.h = b.h;
    return true;
  }

  struct Kept {
    ShapeCover cover;
    bool usable = false;
  };
  static constexpr std::size_t kEntries = 2048;
  static constexpr std::size_t kBytes = 16u << 20;
  std::unordered_map<ShapeKey, Kept, KeyHash> covers_;
  std::size_t bytes_ = 0;
  std::size_t made_ = 0;
  CoverScratch scratch_;
};

// One cache and scratch image per thread, so no locking is needed.
ShapeCovers& covers() {
  thread_local ShapeCovers c;
  return c;
}

}  // namespace

CoverScratch::~CoverScratch() {
  if (image_) cairo_surface_destroy(image_);
}

cairo_t* CoverScratch::begin(int w, int h) {
  if (!image_ || cairo_image_surface_get_width(image_) < w || cairo_image_surface_get_height(image_) < h) {
    if (image_) cairo_surface_destroy(image_);
    image_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(w, 256), std::max(h, 128));
    if (cairo_surface_status(image_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(image_);
      // Null makes the next call try again and keeps the destructor off the destroyed surface.
      image_ = nullptr;
      return nullptr;
    }
  }
  cairo_t* cr = cairo_create(image_);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, w, h);  // only what is read back
  cairo_fill(cr);
  return cr;
}

// Needs a successful begin with the same w and h: pixels outside that box may hold older ink.
CoverScratch::Box CoverScratch::read(int w, int h, std::vector<std::uint8_t>& a) {
  cairo_surface_flush(image_);
  const unsigned char* data = cairo_image_surface_get_data(image_);
  const int stride = cairo_image_surface_get_stride(image_);
  auto cov = [&](int x, int y) {
    // Black on white leaves the colour channels equal, so the low byte is enough: 255 gives 0, 128
    // gives 127, 0 gives 255.
    return 255 - int(reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride)[x] & 0xFF);
  };
  // Starts inside out, so the first covered pixel sets all four sides and x1 stays -1 when there
  // is none.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (cov(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  a.clear();
  if (x1 < 0) return {};
  const Box b{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  a.resize(std::size_t(b.w) * std::size_t(b.h));
  for (int y = 0; y < b.h; ++y)
    for (int x = 0; x < b.w; ++x) a[std::size_t(y) * std::size_t(b.w) + std::size_t(x)] = std::uint8_t(cov(x0 + x, y0 + y));
  return b;
}

const ShapeCover* shapeCover(const ShapeKey& key, int margin, ShapePath path, const void* ctx) {
  return covers().find(key, margin, path, ctx);
}

std::size_t shapeCoversMade() { return covers().made(); }
std::size_t shapeCoversKept() { return covers().kept(); }
std::size_t shapeCoverBytes() { return covers().bytes(); }

}  // namespace plat::canvas_detail
