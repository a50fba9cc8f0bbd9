// The canvas: GDI and GDI+ faces over one cairo context, and its back ends.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <numbers>
#include <utility>

#include "platform/bigmem.h"
#include "platform/canvas.h"
#include "platform/canvas/bandworkers.h"
#include "platform/canvas/shapecover.h"
#include "platform/canvas/text_engine.h"

namespace plat {

using canvas_detail::shape;

namespace {

constexpr double kByte = 1.0 / 255.0;

void sourceRgb(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) * kByte, GetGValue(c) * kByte, GetBValue(c) * kByte);
}

void sourceArgb(cairo_t* cr, ARGB c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) * kByte, ((c >> 8) & 0xFF) * kByte, (c & 0xFF) * kByte,
                        ((c >> 24) & 0xFF) * kByte);
}

GpStatus fromCairo(cairo_status_t s) {
  switch (s) {
    case CAIRO_STATUS_SUCCESS:
      return GpStatus::Ok;
    case CAIRO_STATUS_NO_MEMORY:
      return GpStatus::OutOfMemory;
    case CAIRO_STATUS_INVALID_MATRIX:
    case CAIRO_STATUS_INVALID_SIZE:
    case CAIRO_STATUS_INVALID_FORMAT:
      return GpStatus::InvalidParameter;
    case CAIRO_STATUS_FILE_NOT_FOUND:
      return GpStatus::FileNotFound;
    case CAIRO_STATUS_WRITE_ERROR:
    case CAIRO_STATUS_READ_ERROR:
      return GpStatus::Win32Error;
    case CAIRO_STATUS_INVALID_RESTORE:
    case CAIRO_STATUS_INVALID_POP_GROUP:
    case CAIRO_STATUS_NO_CURRENT_POINT:
      return GpStatus::WrongState;
    default:
      return GpStatus::GenericError;
  }
}

COLORREF readPixel(cairo_surface_t* s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
    return CLR_INVALID;
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(s);
  std::uint32_t v;
  std::memcpy(&v, row + 4 * x, 4);
  return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
}

cairo_surface_t* newImage(int w, int h, COLORREF fill) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(w, 1), std::max(h, 1));
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(s);
    sourceRgb(cr, fill);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  return s;
}

// PNGs are written whole to a temporary file beside the target and renamed over it.
GpStatus writePngFile(cairo_surface_t* s, const std::string& path) {
  if (!s) return GpStatus::InvalidParameter;
  cairo_surface_flush(s);
  std::filesystem::path target(path);
  std::filesystem::path tmp = target;
  tmp += ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return GpStatus::Win32Error;
  auto writer = [](void* closure, const unsigned char* data, unsigned int len) -> cairo_status_t {
    return std::fwrite(data, 1, len, static_cast<FILE*>(closure)) == len ? CAIRO_STATUS_SUCCESS
                                                                         : CAIRO_STATUS_WRITE_ERROR;
  };
  cairo_status_t st = cairo_surface_write_to_png_stream(s, writer, f);
  bool ok = st == CAIRO_STATUS_SUCCESS && std::fflush(f) == 0;
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, target, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    return st != CAIRO_STATUS_SUCCESS ? fromCairo(st) : GpStatus::Win32Error;
  }
  return GpStatus::Ok;
}

bool finite(double v) { return std::isfinite(v); }

// Coordinates far outside any surface are pulled in so that sums of them cannot overflow; boxes
// keep their visible part, lines their direction to within a pixel.
constexpr long long kFar = 1 << 28;
inline int sat(long long v) { return int(std::clamp(v, -kFar, kFar)); }
inline Point sat(Point p) { return Point{sat(p.x), sat(p.y)}; }

// floor and ceil of values well within int's range (coordinates are saturated), without a library
// call per pixel on processors lacking a rounding instruction.
inline int ifloor(double v) {
  const int i = static_cast<int>(v);
  return i - (static_cast<double>(i) > v);
}
inline int iceil(double v) {
  const int i = static_cast<int>(v);
  return i + (static_cast<double>(i) < v);
}


}  // namespace

// ---------------- pens and brushes ----------------

GpPen GpPen::fromRecord(const LOGPENcrx& rec) {
  GpPen p = fromRecord(rec.lp);
  p.color = COLORREF2ARGB(rec.lp.lopnColor, BYTE(rec.opacity & 0xFF));
  return p;
}

GpPen GpPen::fromRecord(const LOGPEN& rec) {
  GpPen p;
  p.color = COLORREF2ARGB(rec.lopnColor, 255);
  p.width = float(std::max(rec.lopnWidth.x, 1));
  if (rec.lopnStyle <= 4) p.dash = DashStyle(rec.lopnStyle);
  return p;
}

GpBrush GpBrush::fromRecord(const LOGBRUSHcrx& rec) {
  std::uint32_t a = rec.opacity == 0 ? 40 : std::min<std::uint32_t>(rec.opacity, 255);
  return GpBrush{COLORREF2ARGB(rec.lb.lbColor, BYTE(a))};
}

GdiPen GdiPen::fromRecord(const LOGPEN& rec) {
  return GdiPen{rec.lopnColor & 0xFFFFFFu, std::max(rec.lopnWidth.x, 1)};
}

// ---------------- images ----------------

Image::Image(int width, int height) {
  if (width < 1 || height < 1) return;
  cairo_surface_t* s = newImage(width, height, RGB(0, 0, 0));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  surface_ = s;
  width_ = width;
  height_ = height;
}

Image::Image(cairo_surface_t* s) : surface_(s) {
  width_ = cairo_image_surface_get_width(s);
  height_ = cairo_image_surface_get_height(s);
}

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
}

Image::Image(Image&& o) noexcept : surface_(o.surface_), width_(o.width_), height_(o.height_) {
  o.surface_ = nullptr;
  o.width_ = o.height_ = 0;
}

Image& Image::operator=(Image&& o) noexcept {
  if (this != &o) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = o.surface_;
    width_ = o.width_;
    height_ = o.height_;
    o.surface_ = nullptr;
    o.width_ = o.height_ = 0;
  }
  return *this;
}

COLORREF Image::pixel(int x, int y) const { return readPixel(surface_, x, y); }

void Image::setPixel(int x, int y, COLORREF c) {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  cairo_surface_flush(surface_);
  unsigned char* row = cairo_image_surface_get_data(surface_) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(surface_);
  std::uint32_t v = (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
  std::memcpy(row + 4 * x, &v, 4);
  cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
}

GpStatus Image::writePng(const std::string& path) const { return writePngFile(surface_, path); }

Image Image::readPng(const std::string& path, GpStatus* status) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  cairo_status_t st = cairo_surface_status(png);
  if (st != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    if (status) *status = st == CAIRO_STATUS_FILE_NOT_FOUND ? GpStatus::FileNotFound : GpStatus::InvalidParameter;
    return Image();
  }
  int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  // Opaque like every other pixel store here: transparent parts show white.
  cairo_surface_t* s = newImage(w, h, RGB(255, 255, 255));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    cairo_surface_destroy(png);
    if (status) *status = GpStatus::OutOfMemory;
    return Image();
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_source_surface(cr, png, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  if (status) *status = GpStatus::Ok;
  return Image(s);
}

// ---------------- canvas ----------------

namespace {
struct BandQueue;
// One part of a thin polyline: a segment, or the pen-wide square at an inner vertex (a alone), with
// the clip it was drawn under.
struct PolyPart {
  Point a, b;
  bool join;
  Rect bounds;
};
}  // namespace

struct Canvas::Pending {
  bool active = false;
  GpPen pen;
  bool aa = false;
  double world[6] = {};
  Point last;
  // Thin lines gathered in the coverage mask, and where the last of them ended.
  bool maskActive = false;
  GpPen maskPen;
  bool maskSmooth = false;
  Point maskLast;
  // A lone thin segment of the mask's pen not yet drawn (see drawLines).
  bool maskDeferred = false;
  Point deferA, deferB;
  // The thin lines gathered for the mask, queued as one item when the polyline ends: drawn band by
  // band into a small mask that stays in cache.
  std::vector<PolyPart> maskParts;
  // The gathered polyline into the band queue.
  static void queuePoly(Canvas& c);
  // An opaque box (within the clip) into the band queue when anything waits there; false when
  // nothing does, and the box is drawn at once.
  static bool queueBox(Canvas& c, const Rect& r, std::uint32_t value);
  // Lone segments, polylines, smoothed fills and opaque labels waiting to be drawn band by band (see flushBands).
  std::unique_ptr<BandQueue> bands;
  Pending();
  ~Pending();
  // Draws what waits in the queue, then empties it.
  static void flushBands(Canvas& c);
  // flush() but for the queue: for the calls that add to it.
  static void flushKeepingBands(Canvas& c);
  // A lone thin segment into the queue, to be blended straight into the pixels.
  static void queueSegment(Canvas& c, Point a, Point b, const GpPen& pen, bool smooth);
  // Opaque text blended from its kept glyph mask, the layout's top-left at device point (x, y),
  // queued behind the band queue; false when cairo must draw it (no image target, no mask kept),
  // and the caller flushes the queue first.
  // Kept here, out of the public header, for the same private access as the other direct writes.
  static bool directText(Canvas& c, const Font& font, std::wstring_view text, double x, double y, COLORREF col);
  // An opaque colour through coverage `cover` (cw bytes a row) whose first byte lies on device
  // pixel (ox, oy), as pixman blends a solid source through a mask: the part inside the clip and
  // the image queued behind the band queue (copied), or drawn at once while labels are not queued.
  // `half`: the blend's rounding (see maskRows).
  static void queueCover(Canvas& c, int ox, int oy, int cw, int ch, const std::uint8_t* cover, COLORREF col,
                         int half = 128);
};

Canvas::Canvas(cairo_surface_t* target, int width, int height, int dpi, std::vector<CanvasCall>* log)
    : target_(target), width_(width), height_(height), dpi_(dpi < 1 ? 96 : dpi), pending_(new Pending), log_(log) {
  cr_ = cairo_create(target_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) last_ = fromCairo(cairo_status(cr_));
  resetState();
}

Canvas::~Canvas() {
  if (cr_) cairo_destroy(cr_);
}

void Canvas::retarget(cairo_surface_t* target, int width, int height) {
  pending_->active = false;
  pending_->maskActive = false;
  pending_->maskDeferred = false;
  pending_->bands.reset();
  pending_->maskParts.clear();
  px_ = nullptr;
  cairo_new_path(cr_);
  cairo_destroy(cr_);
  target_ = target;
  width_ = width;
  height_ = height;
  cr_ = cairo_create(target_);
  checkCairo();
  resetState();
}

void Canvas::resetState() {
  st_ = State{};
  st_.font = Font::defaultFont(dpi_);
  stack_.clear();
  pos_ = {};
  applyClip();
}

GpStatus Canvas::lastStatus() {
  flush();
  GpStatus s = last_;
  last_ = GpStatus::Ok;
  return s;
}

void Canvas::fail(GpStatus s) {
  if (s != GpStatus::Ok) last_ = s;
}

void Canvas::checkCairo() {
  cairo_status_t s = cairo_status(cr_);
  if (s != CAIRO_STATUS_SUCCESS) fail(fromCairo(s));
}

void Canvas::log(const char* op, std::initializer_list<double> args, std::wstring_view text) {
  if (!log_) return;
  log_->push_back(CanvasCall{op, std::vector<double>(args), std::wstring(text)});
}

void Canvas::flush() {
  Pending::flushKeepingBands(*this);
  Pending::flushBands(*this);
}

void Canvas::Pending::flushKeepingBands(Canvas& c) {
  if (c.pending_->maskActive) c.compositeMask();
  if (c.pending_->active) c.flushPending();
}

void Canvas::flushPending() {
  Pending& p = *pending_;
  p.active = false;
  Pending::flushBands(*this);
  cairo_stroke(cr_);
  checkCairo();
}

void Canvas::gdiMode() {
  cairo_identity_matrix(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

void Canvas::fillBox(double x, double y, double w, double h) {
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
}

void Canvas::enableDirect() {
  px_ = nullptr;
  pxStride_ = 0;
  if (cairo_surface_get_type(target_) == CAIRO_SURFACE_TYPE_IMAGE &&
      cairo_image_surface_get_format(target_) == CAIRO_FORMAT_RGB24 && cairo_image_surface_get_data(target_)) {
    px_ = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target_));
    pxStride_ = cairo_image_surface_get_stride(target_) / 4;
  }
}

Rect Canvas::directBounds() const {
  Rect b{0, 0, width_, height_};
  if (st_.clip) {
    b.left = std::max(b.left, st_.clip->left);
    b.top = std::max(b.top, st_.clip->top);
    b.right = std::min(b.right, st_.clip->right);
    b.bottom = std::min(b.bottom, st_.clip->bottom);
  }
  return b;
}

void Canvas::directBegin() {
  Pending::flushBands(*this);
  cairo_surface_flush(target_);
}

namespace {
inline std::uint32_t pixelValue(COLORREF c) {
  return 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// An opaque box's pixels, within the image. Whole frames are cleared and filled this way: memset
// where every byte is the same (white), else one row filled and copied down, both far quicker
// than a store per pixel.
void fillBoxRows(std::uint32_t* px, std::ptrdiff_t stride, const Rect& r, std::uint32_t v) {
  const std::size_t bytes = std::size_t(r.width()) * sizeof v;
  std::uint32_t* first = px + std::ptrdiff_t(r.top) * stride + r.left;
  if (r.width() <= 8) {
    // A box edge or a narrow bar, often a full pane high: plain stores, no library call per row.
    const int w = r.width();
    for (std::uint32_t* row = first; row != first + std::ptrdiff_t(r.height()) * stride; row += stride)
      for (int i = 0; i < w; ++i) row[i] = v;
  } else if (v == 0xFFFFFFFFu) {
    for (int y = r.top; y < r.bottom; ++y) std::memset(px + std::ptrdiff_t(y) * stride + r.left, 0xFF, bytes);
  } else {
    std::fill(first, first + r.width(), v);
    for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(px + std::ptrdiff_t(y) * stride + r.left, first, bytes);
  }
}
}  // namespace

bool Canvas::directBox(int left, int top, int right, int bottom, COLORREF c) {
  if (!px_) return false;
  const Rect b = directBounds();
  left = std::max(left, b.left);
  top = std::max(top, b.top);
  right = std::min(right, b.right);
  bottom = std::min(bottom, b.bottom);
  if (left >= right || top >= bottom) return true;
  // Behind lines, fills or labels still waiting: queued after them, not drawn before them.
  if (Pending::queueBox(*this, Rect{left, top, right, bottom}, pixelValue(c))) return true;
  directBegin();
  fillBoxRows(px_, pxStride_, Rect{left, top, right, bottom}, pixelValue(c));
  cairo_surface_mark_dirty_rectangle(target_, left, top, right - left, bottom - top);
  return true;
}

bool Canvas::directRing(int ol, int ot, int orr, int ob, int il, int it, int ir, int ib, COLORREF c) {
  if (!px_) return false;
  if (il >= ir || it >= ib) return directBox(ol, ot, orr, ob, c);
  directBox(ol, ot, orr, it, c);
  directBox(ol, ib, orr, ob, c);
  directBox(ol, it, il, ib, c);
  directBox(ir, it, orr, ib, c);
  return true;
}

namespace {
// A pen's dash pattern in pixels (none while n is 0).
struct DashSpec {
  double pattern[6] = {};
  int n = 0;
};

DashSpec dashOf(const GpPen& pen) {
  static const double kDash[] = {3, 1}, kDot[] = {1, 1}, kDashDot[] = {3, 1, 1, 1}, kDashDotDot[] = {3, 1, 1, 1, 1, 1};
  const double* pat = pen.dash == DashStyle::Dash      ? kDash
                      : pen.dash == DashStyle::Dot     ? kDot
                      : pen.dash == DashStyle::DashDot ? kDashDot
                      : pen.dash == DashStyle::DashDotDot ? kDashDotDot
                                                          : nullptr;
  const int pn = pen.dash == DashStyle::Dash || pen.dash == DashStyle::Dot ? 2
                 : pen.dash == DashStyle::DashDot                         ? 4
                 : pen.dash == DashStyle::DashDotDot                      ? 6
                                                                          : 0;
  const double pw = pen.width <= 1 ? 1.0 : double(pen.width);
  DashSpec d;
  for (int i = 0; pat && i < pn; ++i) d.pattern[i] = pat[i] * pw;
  d.n = pat ? pn : 0;
  return d;
}


}  // namespace

namespace {
// Rows fetched ahead by steep or tall direct writes (each row a cache and often a page miss).
constexpr int kAhead = 12;

// The source-over blend of every direct translucent write: coverage alpha of 0..255, the
// colour's channels.
inline void blendPixel(std::uint32_t& d, int alpha, int sr, int sg, int sb) {
  auto mix = [alpha](int dst, int src) { return dst + ((src - dst) * alpha + (src >= dst ? 127 : -127)) / 255; };
  d = 0xFF000000u | (std::uint32_t(mix(int(d >> 16) & 0xFF, sr)) << 16) | (std::uint32_t(mix(int(d >> 8) & 0xFF, sg)) << 8) |
      std::uint32_t(mix(int(d) & 0xFF, sb));
}

// blendPixel over rows of pixels (w pixels each, stride apart), eight at a time in vector lanes
// (a shaded date range is only six or seven wide): the same sums, with
// (y + (y >> 8) + 1) >> 8 for y / 255 (exact up to 65,152). Built for AVX2 as well where the
// processor has it.
using Lanes = std::int32_t __attribute__((vector_size(32)));
#if defined(VANTELO_NO_TARGET_CLONES)
#define VANTELO_BLEND_ATTRS flatten
#elif defined(__clang__)  // clang refuses flatten on a multiversioned function
#define VANTELO_BLEND_ATTRS target_clones("avx2", "default")
#else
#define VANTELO_BLEND_ATTRS target_clones("avx2", "default"), flatten
#endif
// Loops that blend eight pixels' channels at once: in one register with AVX-512.
#if defined(VANTELO_NO_TARGET_CLONES)
#define VANTELO_WIDE_ATTRS flatten
#elif defined(__clang__)
#define VANTELO_WIDE_ATTRS target_clones("arch=x86-64-v4", "avx2", "default")
#else
#define VANTELO_WIDE_ATTRS target_clones("arch=x86-64-v4", "avx2", "default"), flatten
#endif
__attribute__((VANTELO_BLEND_ATTRS)) void blendRows(std::uint32_t* p, std::ptrdiff_t stride, int w, int h,
                                                                 int alpha, int sr, int sg, int sb) {
  auto mix = [alpha](Lanes& dst, int src) {  // by reference: no vector crosses a call
    const Lanes t = (src - dst) * alpha;
    const Lanes neg = t >> 31;  // -1 where negative
    const Lanes v = ((t ^ neg) - neg) + 127;
    const Lanes q = (v + (v >> 8) + 1) >> 8;
    dst += (q ^ neg) - neg;
  };
  for (int y = 0; y < h; ++y, p += stride) {
    // The row some steps ahead, fetched while this one is blended (a tall box misses a cache line
    // and often a page per row).
    if (y + kAhead < h) __builtin_prefetch(p + kAhead * stride, 1, 0);
    int i = 0;
    for (; i + 8 <= w; i += 8) {
      Lanes d;
      std::memcpy(&d, p + i, sizeof d);
      Lanes r = (d >> 16) & 0xFF, g = (d >> 8) & 0xFF, b = d & 0xFF;
      mix(r, sr), mix(g, sg), mix(b, sb);
      const Lanes out = (r << 16) | (g << 8) | b | std::int32_t(0xFF000000u);
      std::memcpy(p + i, &out, sizeof out);
    }
    for (; i < w; ++i) blendPixel(p[i], alpha, sr, sg, sb);
  }
}

// blendPixel on n pixels at once (four or eight), each with its own alpha (0 keeps the pixel,
// 255 puts the colour down): every channel in a 16-bit lane, so one pass does all three. The
// same sums, on |src - dst|: (|src - dst| * alpha + 127) / 255 as (t + (t >> 8) + 1) >> 8, all
// within 16 bits.
template <int n>
struct PixelLanes;
template <>
struct PixelLanes<4> {
  using Wide = std::uint16_t __attribute__((vector_size(32)));
  using Bytes = std::uint8_t __attribute__((vector_size(16)));
  using Words = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct PixelLanes<8> {
  using Wide = std::uint16_t __attribute__((vector_size(64)));
  using Bytes = std::uint8_t __attribute__((vector_size(32)));
  using Words = std::uint32_t __attribute__((vector_size(32)));
};
using Wide16 = PixelLanes<4>::Wide;
using Words4 = PixelLanes<4>::Words;
// The colour as the pixels' channel lanes (blue, green, red, then the unused byte).
template <class Wide>
[[gnu::always_inline]] inline void colourLanes(Wide& lanes, int sr, int sg, int sb) {
  for (unsigned i = 0; i < sizeof lanes / 2; i += 4)
    lanes[i] = std::uint16_t(sb), lanes[i + 1] = std::uint16_t(sg), lanes[i + 2] = std::uint16_t(sr), lanes[i + 3] = 255;
}
// The pixels' alphas, one to a 32-bit lane, spread over their channels' lanes.
template <class Wide, class Words>
[[gnu::always_inline]] inline void alphaLanes(Wide& lanes, const Words& alpha) {
  using Bytes = typename PixelLanes<int(sizeof alpha / 4)>::Bytes;
#if defined(__clang__)
  // No byte shuffle by a vector of indices here: each lane's low byte copied to its four by a product.
  const Words spread = (alpha & 0xFFu) * 0x01010101u;
  const Bytes bytes = reinterpret_cast<const Bytes&>(spread);
#else
  Bytes spread;
  for (unsigned i = 0; i < sizeof spread; ++i) spread[i] = std::uint8_t(i & ~3u);
  const Bytes bytes = __builtin_shuffle(reinterpret_cast<const Bytes&>(alpha), spread);
#endif
  lanes = __builtin_convertvector(bytes, Wide);
}
// blendPixel on the pixels held in v.
template <class Wide, class Words>
[[gnu::always_inline]] inline void blendHeld(Words& v, const Wide& alpha, const Wide& src) {
  using Bytes = typename PixelLanes<int(sizeof(Words) / 4)>::Bytes;
  const Wide d = __builtin_convertvector(reinterpret_cast<const Bytes&>(v), Wide);
  const auto down = d > src;  // the colour is darker in this channel
  const Wide t = ((down ? d : src) - (down ? src : d)) * alpha + 127;
  const Wide q = (t + (t >> 8) + 1) >> 8;
  const Bytes out = __builtin_convertvector(down ? d - q : d + q, Bytes);
  v = reinterpret_cast<const Words&>(out) | 0xFF000000u;
}
template <class Wide>
[[gnu::always_inline]] inline void blendLanes(std::uint32_t* p, const Wide& alpha, const Wide& src) {
  typename PixelLanes<int(sizeof(Wide) / 8)>::Words v;
  std::memcpy(&v, p, sizeof v);
  blendHeld(v, alpha, src);
  std::memcpy(p, &v, sizeof v);
}
[[gnu::always_inline]] inline void blend4(std::uint32_t* p, const Wide16& alpha, const Wide16& src) {
  blendLanes(p, alpha, src);
}
// blendPixel on four pixels from p0 on and four from p1 on (two rows of a steep line), in one
// pass of eight lanes.
[[gnu::always_inline]] inline void blendTwoFours(std::uint32_t* p0, std::uint32_t* p1, const PixelLanes<8>::Wide& alpha,
                                                 const PixelLanes<8>::Wide& src) {
  Words4 lo, hi;
  std::memcpy(&lo, p0, sizeof lo);
  std::memcpy(&hi, p1, sizeof hi);
  PixelLanes<8>::Words both = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  blendHeld(both, alpha, src);
  lo = __builtin_shufflevector(both, both, 0, 1, 2, 3);
  hi = __builtin_shufflevector(both, both, 4, 5, 6, 7);
  std::memcpy(p0, &lo, sizeof lo);
  std::memcpy(p1, &hi, sizeof hi);
}

// A translucent box, every pixel covered `coverage` (of 255): blended over the pixels within
// bounds.
void blendBox(std::uint32_t* px, int stride, const Rect& bounds, int left, int top, int right, int bottom, int coverage,
              ARGB color) {
  left = std::max(left, bounds.left), top = std::max(top, bounds.top);
  right = std::min(right, bounds.right), bottom = std::min(bottom, bounds.bottom);
  if (left >= right || top >= bottom) return;
  const int alpha = (coverage * int(color >> 24) + 127) / 255;
  if (alpha <= 0) return;
  const int sr = int((color >> 16) & 0xFF), sg = int((color >> 8) & 0xFF), sb = int(color & 0xFF);
  blendRows(px + std::ptrdiff_t(top) * stride + left, stride, right - left, bottom - top, alpha, sr, sg, sb);
}

// pixman's source-over of a solid colour through an 8-bit mask, each term rounded on its own,
// over h rows of w pixels: min(255, div255(src * k) + div255(dst * (255 - k))) per channel.
// `half` is the rounding's: pixman's 128, or 127 as cairo's span renderers blend an opaque colour.
// That sum is dst where k is 0 and src where it is 255, so eight pixels go through it at once
// with no branch per pixel, every channel in a 16-bit lane (no sum passes 65,407); pixels under
// no coverage are left exactly as they were. `room`: the pixels from each row's start to the
// end of its image row.
__attribute__((VANTELO_WIDE_ATTRS)) void maskRows(std::uint32_t* d, std::ptrdiff_t stride, int room, const std::uint8_t* a,
                                                  std::size_t aStride, int w, int h, COLORREF c, int half) {
  const int sr = GetRValue(c), sg = GetGValue(c), sb = GetBValue(c);
  using Eight = PixelLanes<8>;
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  Eight::Wide src, k;
  colourLanes(src, sr, sg, sb);
  auto div255 = [half](int t) {
    t += half;
    return (t + (t >> 8)) >> 8;
  };
  const std::uint32_t solid = pixelValue(c);
  // A label's rows lie a whole image row apart, each a cache miss: every line of them fetched
  // before the first is blended.
  if (std::int64_t(w) * h <= 64 * 1024)
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w; i += 16) __builtin_prefetch(d + y * stride + i, 1, 0);
  for (int y = 0; y < h; ++y, d += stride, a += aStride) {
    int i = 0;
    // A row's last pixels too, where the row has room for eight: lanes past its end get no
    // coverage, so they keep their pixel.
    for (; i < w && (i + 8 <= w || i + 8 <= room); i += 8) {
      const std::uint8_t* m = a + i;
      std::uint8_t last[8] = {};
      if (i + 8 > w) std::memcpy(last, a + i, std::size_t(w - i)), m = last;
      std::uint64_t any;
      std::memcpy(&any, m, sizeof any);
      if (any == 0) continue;  // between glyphs
      using Halves = std::uint64_t __attribute__((vector_size(16)));
      const Halves held{any, 0};
      const Bytes16 kb = reinterpret_cast<const Bytes16&>(held);
      // Each pixel's coverage in its four channels' lanes (a word per pixel, zero where none).
      const Eight::Bytes spread = __builtin_shufflevector(kb, kb, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4,
                                                          5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
      k = __builtin_convertvector(spread, Eight::Wide);
      const Eight::Words kw = reinterpret_cast<const Eight::Words&>(spread);
      Eight::Words v;
      std::memcpy(&v, d + i, sizeof v);
      const Eight::Wide dst = __builtin_convertvector(reinterpret_cast<const Eight::Bytes&>(v), Eight::Wide);
      Eight::Wide s = src * k + std::uint16_t(half), t = dst * (255 - k) + std::uint16_t(half);
      s = (s + (s >> 8)) >> 8;
      t = (t + (t >> 8)) >> 8;
      Eight::Wide sum = s + t;
      sum = sum > 255 ? 255 : sum;
      const Eight::Bytes out = __builtin_convertvector(sum, Eight::Bytes);
      const Eight::Words res = kw == 0 ? v : (reinterpret_cast<const Eight::Words&>(out) | 0xFF000000u);
      std::memcpy(d + i, &res, sizeof res);
    }
    for (; i < w; ++i) {
      const int kk = a[i];
      if (kk == 0) continue;
      if (kk == 255) {
        d[i] = solid;
        continue;
      }
      const int n = 255 - kk;
      auto mix = [&](int colour, int under) { return std::min(255, div255(colour * kk) + div255(under * n)); };
      const std::uint32_t v = d[i];
      d[i] = 0xFF000000u | std::uint32_t(mix(sr, int(v >> 16) & 0xFF)) << 16 | std::uint32_t(mix(sg, int(v >> 8) & 0xFF)) << 8 |
             std::uint32_t(mix(sb, int(v) & 0xFF));
    }
  }
}
}  // namespace

namespace {
// One row of pixels under the thin lines' mask, n long: each blended once with its coverage there
// (scaled by the colour's alpha a0), and the mask cleared behind. Four pixels at a time, as
// blend4 gives blendPixel's sums; groups the lines missed are skipped.
[[gnu::always_inline]] inline void maskSpan(std::uint32_t* d, std::uint8_t* m, int n, int a0, int sr, int sg,
                                                   int sb) {
  using Bytes4 = std::uint8_t __attribute__((vector_size(4)));
  Wide16 src, lanes;
  colourLanes(src, sr, sg, sb);
  const std::uint32_t solid = 0xFF000000u | std::uint32_t(sr) << 16 | std::uint32_t(sg) << 8 | std::uint32_t(sb);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // A thin line leaves most of a stretch uncovered: sixteen bytes skipped at once.
    if (i + 16 <= n) {
      std::uint64_t two[2];
      std::memcpy(two, m + i, sizeof two);
      if ((two[0] | two[1]) == 0) {
        i += 12;
        continue;
      }
    }
    Bytes4 k;
    std::memcpy(&k, m + i, sizeof k);
    std::uint32_t any;
    std::memcpy(&any, &k, sizeof any);
    if (any == 0) continue;
    std::memset(m + i, 0, sizeof k);
    if (a0 == 255) {
      // An opaque pen's pixels wholly covered or not at all (unsmoothed lines): the colour put
      // down where covered, as the blend would.
      const auto partial = (k != 0) & (k != 255);
      std::uint32_t mixed;
      std::memcpy(&mixed, &partial, sizeof mixed);
      if (mixed == 0) {
        const Words4 on = __builtin_convertvector(__builtin_convertvector(k, Words4) == 255, Words4);
        Words4 v;
        std::memcpy(&v, d + i, sizeof v);
        v = (v & ~on) | (solid & on);
        std::memcpy(d + i, &v, sizeof v);
        continue;
      }
    }
    Words4 alpha = __builtin_convertvector(k, Words4);
    if (a0 != 255) {
      // (alpha * a0 + 127) / 255, exact for these sums.
      const Words4 v = alpha * std::uint32_t(a0) + 127;
      alpha = (v + (v >> 8) + 1) >> 8;
    }
    alphaLanes(lanes, alpha);
    blend4(d + i, lanes, src);
  }
  for (; i < n; ++i) {
    const int alpha = (m[i] * a0 + 127) / 255;
    m[i] = 0;
    if (alpha >= 255)
      d[i] = solid;
    else if (alpha > 0)
      blendPixel(d[i], alpha, sr, sg, sb);
  }
}
}  // namespace

void Canvas::startMask(const GpPen& pen, bool smooth) {
  pending_->maskActive = true;
  pending_->maskPen = pen;
  pending_->maskSmooth = smooth;
  pending_->maskParts.clear();
}

// Thin lines collect their coverage first (the largest per pixel), so a line crossing itself or
// meeting itself at a vertex is blended once, as one cairo stroke would be.
void Canvas::compositeMask() {
  Pending& p = *pending_;
  p.maskActive = false;
  if (p.maskDeferred) {
    // The lone segment goes to the band queue, with its own pen's pattern.
    p.maskDeferred = false;
    Pending::queueSegment(*this, p.deferA, p.deferB, p.maskPen, p.maskSmooth);
  }
  if (p.maskParts.empty()) return;
  Pending::queuePoly(*this);
  p.maskParts.clear();
}

namespace {

constexpr std::size_t kMaxSimplePolygon = 12;

long long Cross(const Point& o, const Point& a, const Point& b) {
  return (static_cast<long long>(a.x) - o.x) * (static_cast<long long>(b.y) - o.y) -
         (static_cast<long long>(a.y) - o.y) * (static_cast<long long>(b.x) - o.x);
}

// Whether p, known to be in line with segment a-b, lies on it.
bool OnSegment(const Point& a, const Point& b, const Point& p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y);
}

// Whether two closed segments share any point.
bool SegmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d) {
  const long long d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 == 0 && OnSegment(c, d, a)) || (d2 == 0 && OnSegment(c, d, b)) || (d3 == 0 && OnSegment(a, b, c)) ||
         (d4 == 0 && OnSegment(a, b, d));
}

// A closed outline without empty edges, folds back along itself, or edges that meet other than
// where neighbours join: every point inside is wound once, with one sign.
bool SimplePolygon(std::span<const Point> pts) {
  const std::size_t n = pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = pts[i];
    const Point& b = pts[(i + 1) % n];
    const Point& c = pts[(i + 2) % n];
    if (a == b) return false;
    // The next edge turning straight back over this one.
    if (Cross(a, b, c) == 0 &&
        (static_cast<long long>(b.x) - a.x) * (static_cast<long long>(c.x) - b.x) +
                (static_cast<long long>(b.y) - a.y) * (static_cast<long long>(c.y) - b.y) < 0)
      return false;
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours across the closing point
      if (SegmentsMeet(a, b, pts[j], pts[(j + 1) % n])) return false;
    }
  }
  return true;
}

long long TwiceArea(std::span<const Point> loop) {
  long long a = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point& p = loop[i];
    const Point& q = loop[(i + 1) % loop.size()];
    a += static_cast<long long>(p.x) * q.y - static_cast<long long>(q.x) * p.y;
  }
  return a;
}

// Whether p lies strictly inside the loop (never on it: callers have ruled that out).
bool Inside(std::span<const Point> loop, const Point& p) {
  bool in = false;
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const Point& a = loop[i];
    const Point& b = loop[j];
    if ((a.y > p.y) != (b.y > p.y) &&
        p.x < double(b.x - a.x) * double(p.y - a.y) / double(b.y - a.y) + a.x)
      in = !in;
  }
  return in;
}

// The edges of an outline that passes one corner twice (X-A-B-C-D-B: two triangles meeting at B)
// when it is two simple loops that meet only there and neither holds the other: its even-odd
// fill is then both loops, each wound once. The second loop's edges are turned round where the
// two wind oppositely, so that a pixel holding both adds their coverage. Empty otherwise.
std::size_t TwoLoopEdges(std::span<const Point> pts, std::pair<Point, Point>* edges) {
  const std::size_t n = pts.size();
  std::size_t at = n, again = n;
  for (std::size_t i = 0; i < n && at == n; ++i)
    for (std::size_t j = i + 2; j < n; ++j)
      if (pts[i] == pts[j] && !(i == 0 && j == n - 1)) {
        at = i, again = j;
        break;
      }
  if (at == n) return 0;
  Point first[kMaxSimplePolygon], second[kMaxSimplePolygon];
  std::size_t n1 = 0, n2 = 0;
  for (std::size_t k = at; k < again; ++k) first[n1++] = pts[k];
  for (std::size_t k = again; k < at + n; ++k) second[n2++] = pts[k % n];
  const std::span<const Point> l1(first, n1), l2(second, n2);
  if (n1 < 3 || n2 < 3 || !SimplePolygon(l1) || !SimplePolygon(l2)) return 0;
  const Point& p = pts[at];
  for (std::size_t i = 0; i < n1; ++i)
    for (std::size_t j = 0; j < n2; ++j) {
      const Point &a = l1[i], &b = l1[(i + 1) % n1], &c = l2[j], &d = l2[(j + 1) % n2];
      if (!SegmentsMeet(a, b, c, d)) continue;
      // Only edges from the shared corner may meet, there, and not along one line.
      if (!((a == p || b == p) && (c == p || d == p))) return 0;
      const Point& u = a == p ? b : a;
      const Point& v = c == p ? d : c;
      if (Cross(p, u, v) == 0 &&
          (static_cast<long long>(u.x) - p.x) * (static_cast<long long>(v.x) - p.x) +
                  (static_cast<long long>(u.y) - p.y) * (static_cast<long long>(v.y) - p.y) > 0)
        return 0;
    }
  if (Inside(l2, l1[1]) || Inside(l1, l2[1])) return 0;
  const bool turn = (TwiceArea(l1) > 0) != (TwiceArea(l2) > 0);
  std::size_t e = 0;
  for (std::size_t i = 0; i < n1; ++i) edges[e++] = {l1[i], l1[(i + 1) % n1]};
  for (std::size_t j = 0; j < n2; ++j)
    edges[e++] = turn ? std::pair{l2[(j + 1) % n2], l2[j]} : std::pair{l2[j], l2[(j + 1) % n2]};
  return e;
}

// One edge of a smoothed fill, walked down its rows a band at a time: the next row and x, in the
// fill's box.
struct FillEdge {
  double x, y0, y1, dxdy, dir;
  int y, yEnd;
};

// A smoothed fill waiting in the band queue: its box on the device (pixel (0, 0) of the box is
// device pixel (left, top)), its clip and colour, and its edges in the queue's list.
struct BandFill {
  int left, top, w, h;
  Rect clip;
  ARGB color;
  std::size_t firstEdge, edges;
};

enum class FillPlan { Cairo, Nothing, Queued };

// A smoothed fill of a triangle or quadrilateral (pixel centres at integers) by exact area
// coverage, to be written straight into an image's pixels within `clip`: its box and edges,
// appended to `edges`. Cairo when the polygon does not qualify and cairo must draw it.
FillPlan PlanFillAA(const Rect& clip, std::span<const Point> pts, ARGB color, BandFill& fill,
                    std::vector<FillEdge>& edgeList) {
  if ((color >> 24) == 0) return FillPlan::Cairo;
  std::size_t n = pts.size();
  if (n > 1 && pts[n - 1] == pts[0]) --n;  // the closing point repeated
  // A triangle or quadrilateral has no area wound twice, so the coverage's magnitude is what the
  // even-odd rule fills; so has a larger polygon whose outline neither crosses nor touches itself
  // (a callout box with its pointer). Others go to cairo.
  if (n < 3 || n > kMaxSimplePolygon) return FillPlan::Cairo;
  std::pair<Point, Point> edges[kMaxSimplePolygon];
  std::size_t ne = 0;
  if (n > 4 && !SimplePolygon(pts.first(n))) {
    ne = TwoLoopEdges(pts.first(n), edges);
    if (ne == 0) return FillPlan::Cairo;
  } else {
    for (std::size_t i = 0; i < n; ++i) edges[ne++] = {pts[i], pts[(i + 1) % n]};
  }
  if (n == 4) {
    // A crossed quadrilateral (a bow-tie) would cancel its lobes inside the pixel where they meet.
    int turns[2] = {0, 0};
    for (std::size_t i = 0; i < 4; ++i) {
      const Point& a = pts[i];
      const Point& b = pts[(i + 1) % 4];
      const Point& c = pts[(i + 2) % 4];
      const long long cross = (static_cast<long long>(b.x) - a.x) * (static_cast<long long>(c.y) - b.y) -
                              (static_cast<long long>(b.y) - a.y) * (static_cast<long long>(c.x) - b.x);
      if (cross != 0) ++turns[cross > 0];
    }
    if (turns[0] == 2 && turns[1] == 2) return FillPlan::Cairo;
  }
  int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (std::size_t i = 0; i < n; ++i) {
    minX = std::min(minX, pts[i].x), maxX = std::max(maxX, pts[i].x);
    minY = std::min(minY, pts[i].y), maxY = std::max(maxY, pts[i].y);
  }
  // Pixel centres at integers: a vertex at x covers from x - 0.5; the box holds every pixel touched.
  const int left = minX - 1, top = std::max(minY - 1, clip.top), bottom = std::min(maxY + 1, clip.bottom);
  const long long boxW = static_cast<long long>(maxX) - left + 3;
  if (bottom <= top || clip.isEmpty() || maxX + 1 < clip.left || minX - 1 >= clip.right) return FillPlan::Nothing;
  if (boxW > 8192 || static_cast<long long>(bottom) - top > 8192) return FillPlan::Cairo;
  const int w = static_cast<int>(boxW), h = bottom - top;
  fill = BandFill{left, top, w, h, clip, color, edgeList.size(), 0};
  for (std::size_t i = 0; i < ne; ++i) {
    const Point& a = edges[i].first;
    const Point& b = edges[i].second;
    // Box coordinates: pixel (0, 0) of the box spans [0, 1); a vertex lies at its pixel's centre.
    double x0 = a.x - left + 0.5, y0 = a.y - top + 0.5, x1 = b.x - left + 0.5, y1 = b.y - top + 0.5;
    if (y0 == y1) continue;
    double dir = 1.0;
    if (y0 > y1) {
      std::swap(x0, x1), std::swap(y0, y1);
      dir = -1.0;
    }
    const double dxdy = (x1 - x0) / (y1 - y0);
    double x = x0;
    if (y0 < 0) {
      x -= y0 * dxdy;
      y0 = 0;
    }
    edgeList.push_back(FillEdge{x, y0, y1, dxdy, dir, static_cast<int>(y0), std::min(h, iceil(y1))});
  }
  fill.edges = edgeList.size() - fill.firstEdge;
  return FillPlan::Queued;
}

// Signed area deltas of a fill's rows in one band, kept zero between fills (only the cells each row
// touched are visited), and the cells each row touched.
struct FillRows {
  std::vector<float> area;
  std::vector<int> lo, hi;
};

// Rows [r0, r1) of the box of a fill planned above, its edges having walked every row before r0:
// coverage summed along each row and blended as it goes.
__attribute__((VANTELO_WIDE_ATTRS)) void drawFillRows(std::uint32_t* px_, int pxStride_, const BandFill& f,
                                                       FillEdge* edgeList, int r0, int r1, FillRows& rows) {
  std::vector<float>& area_ = rows.area;
  std::vector<int>& spanLo_ = rows.lo;
  std::vector<int>& spanHi_ = rows.hi;
  const int w = f.w, left = f.left, top = f.top, h = r1 - r0;
  // (Eight cells past the last row: a row's last eight cells are read at once.)
  const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) + 8;
  if (area_.size() < cells) area_.resize(cells, 0.0f);
  spanLo_.assign(static_cast<std::size_t>(h), w);
  spanHi_.assign(static_cast<std::size_t>(h), -1);
  for (std::size_t i = 0; i < f.edges; ++i) {
    FillEdge& e = edgeList[f.firstEdge + i];
    const double y0 = e.y0, y1 = e.y1, dxdy = e.dxdy, dir = e.dir;
    double x = e.x;
    int y = e.y;
    // (Rows and the floor and ceiling of x kept as doubles: whole numbers, exactly as the ints
    // would give them, with no conversions back and forth per row.)
    double yd = y;
    for (const int stop = std::min(e.yEnd, r1); y < stop; ++y, yd += 1.0) {
      const int ry = y - r0;
      float* row = area_.data() + static_cast<std::size_t>(ry) * static_cast<std::size_t>(w);
      const double dy = std::min(yd + 1.0, y1) - std::max(yd, y0);
      const double xnext = x + dxdy * dy, d = dy * dir;
      const double xa = std::min(x, xnext), xb = std::max(x, xnext);
      const double xaFloor = std::floor(xa), xbCeil = std::ceil(xb);
      const int ia = static_cast<int>(xaFloor), ib = static_cast<int>(xbCeil);
      spanLo_[ry] = std::min(spanLo_[ry], ia);
      spanHi_[ry] = std::max(spanHi_[ry], ib + 1);
      if (ib <= ia + 1) {
        const double xm = 0.5 * (x + xnext) - xaFloor;
        row[ia] += float(d - d * xm);
        row[ia + 1] += float(d * xm);
      } else {
        const double s = 1.0 / (xb - xa), fa = xa - xaFloor;
        const double a0 = 0.5 * s * (1.0 - fa) * (1.0 - fa);
        const double fb = xb - xbCeil + 1.0, am = 0.5 * s * fb * fb;
        row[ia] += float(d * a0);
        if (ib == ia + 2) {
          row[ia + 1] += float(d * (1.0 - a0 - am));
        } else {
          const double a1 = s * (1.5 - fa);
          row[ia + 1] += float(d * (a1 - a0));
          for (int xi = ia + 2; xi < ib - 1; ++xi) row[xi] += float(d * s);
          const double a2 = a1 + (ib - ia - 3) * s;
          row[ib - 1] += float(d * (1.0 - a2 - am));
        }
        row[ib] += float(d * am);
      }
      x = xnext;
    }
    e.x = x;
    e.y = y;
  }
  const ARGB c = f.color;
  const int a0 = int(c >> 24), sr = int((c >> 16) & 0xFF), sg = int((c >> 8) & 0xFF), sb = int(c & 0xFF);
  const int x0 = std::max(left, f.clip.left), x1 = std::min(left + w, f.clip.right);
  using Floats = float __attribute__((vector_size(32)));
  const Floats one = Floats{} + 1.0f, scale = Floats{} + float(a0), half = Floats{} + 0.5f;
  const Lanes kLaneIndex{0, 1, 2, 3, 4, 5, 6, 7};
  using Eight = PixelLanes<8>;
  Eight::Wide src, lanes, constant{};
  colourLanes(src, sr, sg, sb);
  // The pixels of a row some rows down, fetched while this one is blended: each row of a fill is
  // a stretch of its own in the image, often not in any cache.
  constexpr int kRowsAhead = 2;
  auto fetchRow = [&](int y) {
    const int from = std::max(spanLo_[y], x0 - left), to = std::min(std::min(spanHi_[y], w), x1 - left);
    const std::uint32_t* p = px_ + std::ptrdiff_t(top + r0 + y) * pxStride_ + left;
    for (int i = from; i < to; i += 16) __builtin_prefetch(p + i, 1, 0);
    if (from < to) __builtin_prefetch(p + to - 1, 1, 0);
  };
  for (int y = 0; y < std::min(h, kRowsAhead); ++y) fetchRow(y);
  for (int y = 0; y < h; ++y) {
    if (y + kRowsAhead < h) fetchRow(y + kRowsAhead);
    float* row = area_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    std::uint32_t* out = px_ + std::ptrdiff_t(top + r0 + y) * pxStride_;
    const int lo = spanLo_[y], hi = std::min(spanHi_[y], w);
    if (lo >= hi) continue;
    const int drawLo = std::max(lo, x0 - left), drawHi = std::max(drawLo, std::min(hi, x1 - left));
    // Each pixel's signed coverage is the running sum of its row's cells, added in the order the
    // cells lie, eight pixels at a time from the first drawn: lane i of a group takes the sum so
    // far and adds the group's cells 0 .. i one by one (the others add +0, which changes no sum),
    // so the sums stay in registers, each the same as one running total would give. Inside the
    // shape eight cells at a time add nothing: the group is blended with one coverage.
    float acc = 0;
    int bx = lo;
    for (; bx < drawLo; ++bx) acc += row[bx], row[bx] = 0.0f;  // left of the clip: summed only
    // The sums to alphas and blends; lanes past the row's end (or, there, under no coverage) keep
    // their pixel. The cells go back to zero on the way.
    std::uint32_t* o = out + left;
    int sameAlpha = -1;
    for (; bx < drawHi; bx += 8) {
      const int count = drawHi - bx;
      Lanes bits;
      std::memcpy(&bits, row + bx, sizeof bits);
      if (count >= 8) {
        const Lanes magnitudes = bits & 0x7FFFFFFF;
        std::uint64_t any[4];
        std::memcpy(any, &magnitudes, sizeof any);
        if ((any[0] | any[1] | any[2] | any[3]) == 0) {
          std::memset(row + bx, 0, sizeof bits);  // (-0.0 cells too)
          const int alpha = int(std::min(std::fabs(acc), 1.0f) * float(a0) + 0.5f);
          if (alpha != sameAlpha) sameAlpha = alpha, constant = Eight::Wide{} + std::uint16_t(alpha);
          if (alpha > 0) blendLanes(o + bx, constant, src);
          continue;
        }
      }
      Floats sum = {acc, acc, acc, acc, acc, acc, acc, acc};
      const float* cells = row + bx;
      for (int i = 0; i < 8; ++i) {
        // (The cell masked off the lanes before i, rather than the sum kept there: the sums then
        // wait on nothing but the additions.)
        const float c = cells[i];
        const Floats spread = {c, c, c, c, c, c, c, c};
        Lanes masked;
        std::memcpy(&masked, &spread, sizeof masked);
        masked &= kLaneIndex >= i;
        Floats add;
        std::memcpy(&add, &masked, sizeof add);
        sum += add;
      }
      // Lanes past the row's cells are the next row's: left as they are.
      const Lanes cleared = hi - bx >= 8 ? Lanes{} : bits & (kLaneIndex >= hi - bx);
      std::memcpy(row + bx, &cleared, sizeof cleared);
      acc = sum[7];
      Lanes mags;
      std::memcpy(&mags, &sum, sizeof mags);
      mags &= 0x7FFFFFFF;  // the sums' magnitudes
      Floats mag;
      std::memcpy(&mag, &mags, sizeof mag);
      mag = one < mag ? one : mag;
      Lanes alpha = __builtin_convertvector(mag * scale + half, Lanes);
      if (count >= 8) {
        alphaLanes(lanes, reinterpret_cast<const Eight::Words&>(alpha));
        blendLanes(o + bx, lanes, src);
        continue;
      }
      if (left + bx + 8 > pxStride_) {
        // The image row ends within the group.
        for (int i = 0; i < count; ++i)
          if (alpha[i] > 0) blendPixel(o[bx + i], alpha[i], sr, sg, sb);
        bx += 8;
        break;
      }
      const Lanes keep = (kLaneIndex >= count) | (alpha == 0);
      alpha &= ~keep;
      Lanes before;
      std::memcpy(&before, o + bx, sizeof before);
      alphaLanes(lanes, reinterpret_cast<const Eight::Words&>(alpha));
      blendLanes(o + bx, lanes, src);
      Lanes after;
      std::memcpy(&after, o + bx, sizeof after);
      after = (before & keep) | (after & ~keep);
      std::memcpy(o + bx, &after, sizeof after);
    }
    if (bx < hi) std::memset(row + bx, 0, sizeof(float) * static_cast<std::size_t>(hi - bx));
  }
}

}  // namespace

// Steep lines written straight into the pixels step a whole row per pixel, each one a cache (and
// often a page) miss: the row some steps ahead is fetched while this one is blended.
namespace {
inline void prefetchAhead(const std::uint32_t* px, int stride, int width, int height, int k, double n) {
  const long long y = static_cast<long long>(k) + kAhead, x = static_cast<long long>(n);
  if (y < height && x >= 0 && x < width) __builtin_prefetch(px + y * stride + x, 1, 0);
}

// The thread's dash pattern copied for one segment, answering per pixel without a thread-local
// lookup. A pattern of whole pixels also keeps the dash or gap it found last as a range of
// distances [runLo, runHi) and its place in the pattern: the distance only grows or shrinks along
// a segment, so most pixels fall in that range, and the others in the run just after (or before)
// it, found by stepping from run to run with no division. The ranges are exact: with whole
// lengths fmod(s, period) is s less a whole multiple of the period, and the runs' bounds are
// whole sums, so every s gets the run the loop below would find for it.
struct DashWalk {
  int n = 0;
  double pat[6] = {};
  double period = 0;
  bool whole = false;
  double runLo = 1, runHi = 0;
  int runAt = 0;  // the run's place in the pattern (odd: a gap)

  DashWalk() = default;
  explicit DashWalk(const DashSpec& spec) {
    n = spec.n;
    if (!n) return;
    whole = true;
    for (int i = 0; i < n; ++i) {
      pat[i] = spec.pattern[i];
      period += pat[i];
      whole = whole && pat[i] == std::floor(pat[i]);
    }
  }

  // Whether the pixel k of the major axis of a segment starting at aMajor lies in a gap of the
  // pattern; stretch is the line's length per step of its major axis.
  bool gap(int k, int aMajor, double stretch) {
    // The distance from the start to the pixel's near edge, along the line.
    const double s = (std::abs(k + 0.5 - aMajor) - 0.5) * stretch;
    if (s >= runLo && s < runHi) return runAt % 2 == 1;
    if (whole && runLo <= runHi) {
      // A step moves less than a period along the line: the run is at most a period on.
      if (s >= runHi && s < runHi + period) {
        do {
          runAt = runAt + 1 == n ? 0 : runAt + 1;
          runLo = runHi;
          runHi += pat[runAt];
        } while (s >= runHi);
        return runAt % 2 == 1;
      }
      if (s < runLo && s >= runLo - period) {
        do {
          runAt = runAt == 0 ? n - 1 : runAt - 1;
          runHi = runLo;
          runLo -= pat[runAt];
        } while (s < runLo);
        return runAt % 2 == 1;
      }
    }
    double phase, base;
    if (whole) {
      // fmod's exact answer without the library call: s less a whole multiple of the period is
      // exact here (both are multiples of s's last place), and one step either way corrects a
      // quotient that rounded across a whole number.
      base = double(ifloor(s / period)) * period;
      phase = s - base;
      if (phase < 0)
        phase += period, base -= period;
      else if (phase >= period)
        phase -= period, base += period;
    } else {
      phase = std::fmod(s, period);
      base = s - phase;
    }
    double start = 0;
    for (int i = 0; i < n; ++i) {
      if (phase < pat[i]) {
        if (whole) runLo = base + start, runHi = base + start + pat[i], runAt = i;
        return i % 2 == 1;
      }
      phase -= pat[i];
      start += pat[i];
    }
    return false;
  }

  // The steps [kBegin, kEnd) of a segment starting at aMajor run by run: body(k0, k1) for the
  // steps of each dash, with every step the answer gap() gives it. Along an axis (stretch 1) a
  // step is a whole pixel of distance, so the runs' bounds are steps and are walked in one go;
  // otherwise each step is asked and the dashes' steps gathered.
  template <class Body>
  void dashes(int kBegin, int kEnd, int aMajor, double stretch, Body&& body) {
    if (!n) {
      if (kBegin < kEnd) body(kBegin, kEnd);
      return;
    }
    if (stretch == 1.0 && whole) {
      // Before aMajor the distance of step k is aMajor - k - 1, from it on k - aMajor: the run
      // found for the first step, then the runs either side of it in turn (each at least a
      // pixel long), kept in locals as the body may write anywhere.
      const int split = std::clamp(aMajor, kBegin, kEnd);
      if (kBegin < split) {
        gap(kBegin, aMajor, stretch);
        double lo = runLo, hi = runHi;
        int at = runAt;
        for (int k = kBegin;;) {
          const int end = std::min(split, int(aMajor - lo));
          if (at % 2 == 0) body(k, end);
          if (end == split) break;
          k = end;
          at = at == 0 ? n - 1 : at - 1;
          hi = lo;
          lo -= pat[at];
        }
        runLo = lo, runHi = hi, runAt = at;
      }
      if (split < kEnd) {
        gap(split, aMajor, stretch);
        double lo = runLo, hi = runHi;
        int at = runAt;
        for (int k = split;;) {
          const int end = std::min(kEnd, int(aMajor + hi));
          if (at % 2 == 0) body(k, end);
          if (end == kEnd) break;
          k = end;
          at = at + 1 == n ? 0 : at + 1;
          lo = hi;
          hi += pat[at];
        }
        runLo = lo, runHi = hi, runAt = at;
      }
      return;
    }
    int from = kBegin;
    for (int k = kBegin; k < kEnd; ++k) {
      if (!gap(k, aMajor, stretch)) continue;
      if (from < k) body(from, k);
      from = k + 1;
    }
    if (from < kEnd) body(from, kEnd);
  }
};

// The coverage of n steps of a line, four pixels a step, in vector lanes.
template <int n>
struct StepLanes;
template <>
struct StepLanes<1> {
  using D = double __attribute__((vector_size(32)));
  using I = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct StepLanes<2> {
  using D = double __attribute__((vector_size(64)));
  using I = std::int32_t __attribute__((vector_size(32)));
};

// Where the covered pixels of thin lines go: straight into the pixels (a lone segment covers each
// pixel once), or into the coverage mask, keeping the largest coverage of each pixel. Both are
// copied into locals for the loops: a store through the pixel pointer would otherwise make the
// compiler reload every field it might alias.
struct BlendSink {
  static constexpr bool kPrefetch = true;
  std::uint32_t* px;
  std::ptrdiff_t stride;
  int a0, r, g, b;
  std::uint32_t solid;
  int width, height;
  [[gnu::always_inline]] void operator()(int x, int y, int alpha) const {
    const int a = (alpha * a0 + 127) / 255;
    std::uint32_t& d = px[std::ptrdiff_t(y) * stride + x];
    if (a >= 255)
      d = solid;
    else if (a > 0)
      blendPixel(d, a, r, g, b);
  }
  void prefetch(int k, double n) const { prefetchAhead(px, int(stride), width, height, k, n); }
  static constexpr bool kSpans = true;
  // The coverage of pixels j0 .. j0 + 3 across at each of n steps, as across() gives it, scaled
  // by the colour's alpha, as four pixels' channel lanes a step; lanes past j1 get none.
  template <int n, class Wide>
  [[gnu::always_inline]] void coverLanes(Wide& lanes, const int (&j0)[n], const int (&j1)[n], const double (&top)[n],
                                         const double (&bottom)[n]) const {
    using D = typename StepLanes<n>::D;
    using I = typename StepLanes<n>::I;
    D j, tops, bottoms;
    I index, last;
    for (int s = 0; s < n; ++s)
      for (int i = 0; i < 4; ++i) {
        j[4 * s + i] = double(j0[s]) + i, tops[4 * s + i] = top[s], bottoms[4 * s + i] = bottom[s];
        index[4 * s + i] = i, last[4 * s + i] = j1[s] - j0[s];
      }
    const D jLo = j - 0.5, jHi = j + 0.5;
    const D from = tops < jLo ? jLo : tops;            // std::max(top, j - 0.5)
    const D to = jHi < bottoms ? jHi : bottoms;        // std::min(bottom, j + 0.5)
    const D part = to - from;
    const D capped = 1.0 < part ? D{} + 1.0 : part;  // std::min(part, 1.0)
    I alpha = __builtin_convertvector(capped * 255 + 0.5, I);
    alpha &= (index <= last) & (alpha > 0);
    if (a0 != 255) {
      // (alpha * a0 + 127) / 255, exact for these sums; an opaque colour leaves alpha as it is.
      const I v = alpha * a0 + 127;
      alpha = (v + (v >> 8) + 1) >> 8;
    }
    alphaLanes(lanes, reinterpret_cast<const typename PixelLanes<4 * n>::Words&>(alpha));
  }

  // Four steps k .. k + 3 of a steep smoothed line, four rows, worked out together in vector
  // lanes where the pixels across every one fit four lanes (false, and nothing drawn, where one
  // does not): the same sums across4's steps make, one step to a lane, then one pixel to a lane,
  // and blended as two pairs of rows.
  [[gnu::always_inline]] bool down4(int k, int aMajor, int aMinor, double slope, double half, int nlo, int nhi,
                                    const PixelLanes<8>::Wide& src8) const {
    using D4 = double __attribute__((vector_size(32)));
    using I4 = std::int32_t __attribute__((vector_size(16)));
    auto floors = [](const D4& v) {  // ifloor in each lane
      const I4 i = __builtin_convertvector(v, I4);
      return i + __builtin_convertvector(__builtin_convertvector(i, D4) > v, I4);
    };
    const D4 n = double(aMinor) + (double(k - aMajor) + D4{0, 1, 2, 3}) * slope;
    const D4 top = n - half, bottom = n + half;
    I4 j0 = floors(top + 0.5), j1 = floors(bottom + 0.5);
    j0 = j0 < nlo ? nlo : j0;
    j1 = j1 > nhi - 1 ? nhi - 1 : j1;
    const I4 fits = (j0 <= j1) & (j1 - j0 < 4) & (j0 + 4 <= width);
    if (!(fits[0] & fits[1] & fits[2] & fits[3])) return false;
    for (int i = 0; i < 4; ++i) prefetch(k + i, aMinor + (k + i + kAhead - aMajor) * slope);
    const D4 j0d = __builtin_convertvector(j0, D4);
    const I4 lastOf = j1 - j0;
    // Two steps at a time in eight lanes: steps h and h + 1's four pixels each.
    auto pair = [&]<int h>(std::integral_constant<int, h>) {
      using D8 = StepLanes<2>::D;
      using I8 = StepLanes<2>::I;
      const D8 tops = __builtin_shufflevector(top, top, h, h, h, h, h + 1, h + 1, h + 1, h + 1);
      const D8 bottoms = __builtin_shufflevector(bottom, bottom, h, h, h, h, h + 1, h + 1, h + 1, h + 1);
      const I8 index{0, 1, 2, 3, 0, 1, 2, 3};
      const D8 j = __builtin_shufflevector(j0d, j0d, h, h, h, h, h + 1, h + 1, h + 1, h + 1) +
                   __builtin_convertvector(index, D8);
      const I8 last = __builtin_shufflevector(lastOf, lastOf, h, h, h, h, h + 1, h + 1, h + 1, h + 1);
      const D8 jLo = j - 0.5, jHi = j + 0.5;
      const D8 from = tops < jLo ? jLo : tops;
      const D8 to = jHi < bottoms ? jHi : bottoms;
      const D8 part = to - from;
      const D8 capped = 1.0 < part ? D8{} + 1.0 : part;
      I8 alpha = __builtin_convertvector(capped * 255 + 0.5, I8);
      alpha &= (index <= last) & (alpha > 0);
      if (a0 != 255) {
        const I8 v = alpha * a0 + 127;
        alpha = (v + (v >> 8) + 1) >> 8;
      }
      PixelLanes<8>::Wide lanes8;
      alphaLanes(lanes8, reinterpret_cast<const PixelLanes<8>::Words&>(alpha));
      blendTwoFours(px + std::ptrdiff_t(k + h) * stride + j0[h], px + std::ptrdiff_t(k + h + 1) * stride + j0[h + 1], lanes8,
                    src8);
    };
    pair(std::integral_constant<int, 0>{});
    pair(std::integral_constant<int, 2>{});
    return true;
  }

  // The steps [k0, k1) of a smoothed line along x (kAlongX) or y: at step k, the pixels of
  // column (or row) k that the band [n - half, n + half) across covers, n = the minor coordinate
  // at step k, blended four at a time with the coverage segmentSmooth's across() gives each (a
  // column's gathered and put back). Steps whose pixels do not fit four lanes go to `one`. Lanes
  // past the last pixel keep their pixel.
  template <bool kAlongX, class One>
  [[gnu::always_inline]] void across4(int k0, int k1, Point a, double slope, double half, int nlo, int nhi,
                                      One&& one) const {
    Wide16 src, lanes;
    colourLanes(src, r, g, b);
    PixelLanes<8>::Wide src8, lanes8;
    colourLanes(src8, r, g, b);
    const int aMajor = kAlongX ? a.x : a.y, aMinor = kAlongX ? a.y : a.x;
    // Step k's pixels across, j0 .. j1, and its band [top, bottom): whether they fit four lanes.
    struct Step {
      int j0, j1;
      double top, bottom;
    };
    auto at = [&](int k, Step& st) {
      if (!kAlongX) prefetch(k, aMinor + (k + kAhead - aMajor) * slope);
      const double n = aMinor + (k - aMajor) * slope;
      st.top = n - half, st.bottom = n + half;
      st.j0 = std::max(ifloor(st.top + 0.5), nlo);
      st.j1 = std::min(ifloor(st.bottom + 0.5), nhi - 1);
      return st.j0 <= st.j1 && st.j1 - st.j0 < 4 && (kAlongX || st.j0 + 4 <= width);
    };
    // [k0, k1) lies within one dash: every step draws.
    for (int k = k0; k < k1; ++k) {
      if (!kAlongX && k + 4 <= k1 && down4(k, aMajor, aMinor, slope, half, nlo, nhi, src8)) {
        k += 3;
        continue;
      }
      Step st;
      if (!at(k, st)) {
        if (st.j0 <= st.j1) one(k);
        continue;
      }
      if (!kAlongX) {
        // Two steps down, two rows: blended together in eight lanes where both fit.
        const bool nextOn = k + 1 < k1;
        Step next{0, -1, 0, 0};
        if (nextOn && at(k + 1, next)) {
          coverLanes<2>(lanes8, {st.j0, next.j0}, {st.j1, next.j1}, {st.top, next.top}, {st.bottom, next.bottom});
          blendTwoFours(px + std::ptrdiff_t(k) * stride + st.j0, px + std::ptrdiff_t(k + 1) * stride + next.j0, lanes8, src8);
          ++k;
          continue;
        }
        coverLanes<1>(lanes, {st.j0}, {st.j1}, {st.top}, {st.bottom});
        blend4(px + std::ptrdiff_t(k) * stride + st.j0, lanes, src);
        if (nextOn && next.j0 <= next.j1) one(k + 1);
        ++k;
        continue;
      }
      const int j0 = st.j0, j1 = st.j1;
      coverLanes<1>(lanes, {st.j0}, {st.j1}, {st.top}, {st.bottom});
      // The column's pixels gathered into a register (through memory, the four stores would
      // stall the one load).
      std::uint32_t* column = px + std::ptrdiff_t(j0) * stride + k;
      const int count = j1 - j0 + 1;
      auto cell = [&](int i) -> std::uint32_t& { return column[std::ptrdiff_t(std::min(i, count - 1)) * stride]; };
      Words4 four{cell(0), cell(1), cell(2), cell(3)};
      blendHeld(four, lanes, src);
      for (int i = 0; i < count; ++i) column[std::ptrdiff_t(i) * stride] = four[i];
    }
  }
};

struct MaskSink {
  // The mask covers only the lines' region and is walked row by row: no prefetching needed.
  static constexpr bool kPrefetch = false;
  static constexpr bool kSpans = false;
  std::uint8_t* mask;
  std::ptrdiff_t stride;
  int left, top;
  std::uint64_t* bits;
  int shift;
  [[gnu::always_inline]] void operator()(int x, int y, int alpha) const {
    const int row = y - top;
    std::uint8_t& m = mask[std::ptrdiff_t(row) * stride + (x - left)];
    if (alpha > m) m = std::uint8_t(alpha);
    bits[row] |= std::uint64_t(1) << ((x - left) >> shift);
  }
  void prefetch(int, double) const {}

  // The steps [k0, k1) of an axis line, the same count pixels across at each (rows js along x,
  // columns js along y) with their coverage: a row's run kept where larger in one pass, and the
  // stretches it crosses marked once.
  void axisRun(bool alongX, int k0, int k1, const int* js, const int* alphas, int count) const {
    auto stretches = [&](int x0, int x1) {  // the bits of the stretches from column x0 to x1
      const int lo = (x0 - left) >> shift, hi = (x1 - left) >> shift;
      return (~std::uint64_t(0) >> (63 - hi)) & (~std::uint64_t(0) << lo);
    };
    if (alongX) {
      for (int i = 0; i < count; ++i) {
        const int row = js[i] - top;
        const std::uint8_t alpha = std::uint8_t(alphas[i]);
        std::uint8_t* m = mask + std::ptrdiff_t(row) * stride + (k0 - left);
        for (int x = 0; x < k1 - k0; ++x) m[x] = m[x] < alpha ? alpha : m[x];
        bits[row] |= stretches(k0, k1 - 1);
      }
      return;
    }
    const std::uint64_t across = stretches(js[0], js[count - 1]);
    for (int k = k0; k < k1; ++k) {
      std::uint8_t* m = mask + std::ptrdiff_t(k - top) * stride;
      for (int i = 0; i < count; ++i)
        if (m[js[i] - left] < alphas[i]) m[js[i] - left] = std::uint8_t(alphas[i]);
      bits[k - top] |= across;
    }
  }

  // The steps [k0, k1) of a smoothed line along x (kAlongX) or y, as BlendSink::across4 takes
  // them: the coverage of the (at most four) pixels across a step worked out together, the same
  // sums across() does per pixel, and each kept where larger than the mask's. Steps wider than
  // four pixels, or whose four bytes would run past the mask's row, go to `one`.
  template <bool kAlongX, class One>
  [[gnu::always_inline]] void across4(int k0, int k1, Point a, double slope, double half, int nlo, int nhi,
                                      One&& one) const {
    using D = StepLanes<1>::D;
    using I = StepLanes<1>::I;
    using Bytes4 = std::uint8_t __attribute__((vector_size(4)));
    const D offsets{0, 1, 2, 3};
    const I index{0, 1, 2, 3};
    const int aMajor = kAlongX ? a.x : a.y, aMinor = kAlongX ? a.y : a.x;
    // Along x, the rows written while the steps stay in one stretch of columns: their bits are
    // set once the line leaves it (rows in between the line crossed too, so none is marked
    // needlessly).
    std::uint64_t stretchBit = 0;
    int rowLo = INT32_MAX, rowHi = INT32_MIN;
    auto markRows = [&] {
      for (int row = rowLo; row <= rowHi; ++row) bits[row] |= stretchBit;
    };
    for (int k = k0; k < k1; ++k) {
      const double n = aMinor + (k - aMajor) * slope;
      const double top_ = n - half, bottom = n + half;
      const int j0 = std::max(ifloor(top_ + 0.5), nlo);
      const int j1 = std::min(ifloor(bottom + 0.5), nhi - 1);
      if (j0 > j1) continue;
      if (j1 - j0 >= 4 || (!kAlongX && j0 - left + 4 > stride)) {
        one(k);
        continue;
      }
      const D j = double(j0) + offsets;
      const D jLo = j - 0.5, jHi = j + 0.5;
      const D from = top_ < jLo ? jLo : D{} + top_;      // std::max(top, j - 0.5)
      const D to = jHi < bottom ? jHi : D{} + bottom;    // std::min(bottom, j + 0.5)
      const D part = to - from;
      const D capped = 1.0 < part ? D{} + 1.0 : part;  // std::min(part, 1.0)
      I alpha = __builtin_convertvector(capped * 255 + 0.5, I);
      alpha &= (index <= j1 - j0) & (alpha > 0);
      const Bytes4 cover = __builtin_convertvector(alpha, Bytes4);
      if constexpr (kAlongX) {
        const std::uint64_t bit = std::uint64_t(1) << ((k - left) >> shift);
        if (bit != stretchBit) {
          markRows();
          stretchBit = bit, rowLo = INT32_MAX, rowHi = INT32_MIN;
        }
        rowLo = std::min(rowLo, j0 - top), rowHi = std::max(rowHi, j1 - top);
        std::uint8_t* m = mask + std::ptrdiff_t(j0 - top) * stride + (k - left);
        for (int i = 0; i <= j1 - j0; ++i, m += stride)
          if (cover[i] > *m) *m = cover[i];
      } else {
        const int row = k - top;
        std::uint8_t* m = mask + std::ptrdiff_t(row) * stride + (j0 - left);
        Bytes4 was;
        std::memcpy(&was, m, sizeof was);
        was = cover > was ? cover : was;
        std::memcpy(m, &was, sizeof was);
        bits[row] |= std::uint64_t(1) << ((j0 - left) >> shift) | std::uint64_t(1) << ((j1 - left) >> shift);
      }
    }
    if constexpr (kAlongX) markRows();
  }
};

// An opaque pen's unsmoothed pixels: wholly covered, so its colour however often they are.
struct SolidSink {
  static constexpr bool kPrefetch = true;
  std::uint32_t* px;
  std::ptrdiff_t stride;
  std::uint32_t solid;
  int width, height;
  [[gnu::always_inline]] void operator()(int x, int y, int) const { px[std::ptrdiff_t(y) * stride + x] = solid; }
  void prefetch(int k, double n) const { prefetchAhead(px, int(stride), width, height, k, n); }
};

// Narrows the steps [kLo, kHi) of a line along x to those whose pixels across can lie in rows
// [nlo, nhi): a line drawn band by band would otherwise walk its whole length in every band.
// Steps outside give no pixel there, so the pixels drawn are the same.
inline void stepsWithinRows(int& kLo, int& kHi, int aMajor, int aMinor, double slope, double half, int nlo, int nhi) {
  if (slope == 0 || kLo >= kHi) return;
  const double kA = aMajor + (nlo - half - 1 - aMinor) / slope, kB = aMajor + (nhi + half + 1 - aMinor) / slope;
  const double from = std::max(std::min(kA, kB) - 1, double(kLo)), to = std::min(std::max(kA, kB) + 2, double(kHi));
  kLo = int(std::floor(from));
  kHi = std::max(kLo, int(std::ceil(to)));
}

template <class Sink>
void segmentThin(const Sink& sink, const Rect& bounds, Point a, Point b, int thickness, DashWalk& dash) {
  const int dx = b.x - a.x, dy = b.y - a.y;
  const double half = thickness / 2.0;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int m0 = xMajor ? std::min(a.x, b.x) : std::min(a.y, b.y);
  const int m1 = xMajor ? std::max(a.x, b.x) : std::max(a.y, b.y);
  const double slope = xMajor ? double(dy) / dx : double(dx) / dy;
  const int lo = xMajor ? bounds.left : bounds.top, hi = xMajor ? bounds.right : bounds.bottom;
  const int nlo = xMajor ? bounds.top : bounds.left, nhi = xMajor ? bounds.bottom : bounds.right;
  const double stretch = dash.n ? std::hypot(double(dx), double(dy)) / (xMajor ? std::abs(dx) : std::abs(dy)) : 1;
  const int aMajor = xMajor ? a.x : a.y;
  int kBegin = std::max(m0, lo), kEnd = std::min(m1, hi);
  if (xMajor) stepsWithinRows(kBegin, kEnd, a.x, a.y, slope, half, nlo, nhi);
  dash.dashes(kBegin, kEnd, aMajor, stretch, [&](int k0, int k1) {
    for (int k = k0; k < k1; ++k) {
      if (Sink::kPrefetch && !xMajor) sink.prefetch(k, a.x + (k + kAhead - a.y) * slope);
      const double n = xMajor ? a.y + (k - a.x) * slope : a.x + (k - a.y) * slope;
      const int n0 = std::max(iceil(n - half), nlo);
      const int n1 = std::min(iceil(n + half), nhi);
      for (int j = n0; j < n1; ++j) {
        if (xMajor)
          sink(k, j, 255);
        else
          sink(j, k, 255);
      }
    }
  });
}

template <class Sink>
void segmentSmooth(const Sink& sink, const Rect& bounds, Point a, Point b, double width, DashWalk& dash) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const double majorLen = xMajor ? std::abs(dx) : std::abs(dy);
  const double length = std::hypot(dx, dy);
  const double half = width * length / majorLen / 2;
  const int m0 = xMajor ? std::min(a.x, b.x) : std::min(a.y, b.y);
  const int m1 = xMajor ? std::max(a.x, b.x) : std::max(a.y, b.y);
  const double slope = xMajor ? dy / dx : dx / dy;
  const int lo = xMajor ? bounds.left : bounds.top, hi = xMajor ? bounds.right : bounds.bottom;
  const int nlo = xMajor ? bounds.top : bounds.left, nhi = xMajor ? bounds.bottom : bounds.right;
  const double stretch = length / majorLen;
  const int aMajor = xMajor ? a.x : a.y;
  int kBegin = std::max(m0, lo), kEnd = std::min(m1, hi);
  if (xMajor) stepsWithinRows(kBegin, kEnd, a.x, a.y, slope, half, nlo, nhi);
  // The pixels across the band and their coverage at one step of the major axis.
  auto across = [&](int k, auto&& emit) {
    const double n = xMajor ? a.y + (k - a.x) * slope : a.x + (k - a.y) * slope;
    const double top = n - half, bottom = n + half;
    const int j0 = std::max(ifloor(top + 0.5), nlo);
    const int j1 = std::min(ifloor(bottom + 0.5), nhi - 1);
    for (int j = j0; j <= j1; ++j) {
      const double part = std::min(bottom, j + 0.5) - std::max(top, j - 0.5);
      const int alpha = int(std::min(part, 1.0) * 255 + 0.5);
      if (alpha > 0) emit(j, alpha);
    }
  };
  if (slope == 0) {
    // An axis line: the same pixels across at every step, worked out once.
    int js[8], alphas[8], count = 0;
    bool fits = true;
    across(kBegin, [&](int j, int alpha) {
      if (count < 8)
        js[count] = j, alphas[count++] = alpha;
      else
        fits = false;
    });
    if constexpr (Sink::kSpans) {
      if (fits && count > 0 && kBegin < kEnd) {
        int scaled[8];
        for (int i = 0; i < count; ++i) scaled[i] = (alphas[i] * sink.a0 + 127) / 255;
        if (xMajor) {
          // A horizontal line: each row across blended as whole runs between the dash's gaps.
          dash.dashes(kBegin, kEnd, aMajor, stretch, [&](int k, int run) {
            for (int i = 0; i < count; ++i) {
              if (scaled[i] <= 0) continue;
              std::uint32_t* row = sink.px + std::ptrdiff_t(js[i]) * sink.stride;
              if (run - k >= 8) {
                blendRows(row + k, sink.stride, run - k, 1, scaled[i], sink.r, sink.g, sink.b);
                continue;
              }
              // A dot or a short dash: blendRows' own sums for its last pixels, without the call.
              for (int x = k; x < run; ++x) blendPixel(row[x], scaled[i], sink.r, sink.g, sink.b);
            }
          });
          return;
        }
        if (count == 1 && scaled[0] >= 255) {
          // A column one pixel wide, wholly covered by an opaque pen (a dotted time line): its
          // colour put down, as the blend would.
          std::uint32_t* column = sink.px + js[0];
          dash.dashes(kBegin, kEnd, aMajor, stretch, [&](int k0, int k1) {
            for (int k = k0; k < k1; ++k) {
              sink.prefetch(k, a.x);
              column[std::ptrdiff_t(k) * sink.stride] = sink.solid;
            }
          });
          return;
        }
        if (count <= 4 && js[count - 1] - js[0] == count - 1 && js[0] + 4 <= sink.width) {
          // A vertical line: the pixels across each row are side by side, blended four at a time.
          Wide16 src, lanes;
          colourLanes(src, sink.r, sink.g, sink.b);
          alphaLanes(lanes, Words4{std::uint32_t(scaled[0]), std::uint32_t(count > 1 ? scaled[1] : 0),
                                   std::uint32_t(count > 2 ? scaled[2] : 0), std::uint32_t(count > 3 ? scaled[3] : 0)});
          dash.dashes(kBegin, kEnd, aMajor, stretch, [&](int k0, int k1) {
            for (int k = k0; k < k1; ++k) {
              sink.prefetch(k, a.x);
              blend4(sink.px + std::ptrdiff_t(k) * sink.stride + js[0], lanes, src);
            }
          });
          return;
        }
      }
    }
    if (fits) {
      if (count == 0) return;  // a line wholly outside the clip across: nothing to draw
      dash.dashes(kBegin, kEnd, aMajor, stretch, [&](int k0, int k1) {
        if constexpr (requires { sink.axisRun(true, k0, k1, js, alphas, count); }) {
          sink.axisRun(xMajor, k0, k1, js, alphas, count);
          return;
        }
        for (int k = k0; k < k1; ++k) {
          if (Sink::kPrefetch && !xMajor) sink.prefetch(k, a.x);
          for (int i = 0; i < count; ++i) {
            if (xMajor)
              sink(k, js[i], alphas[i]);
            else
              sink(js[i], k, alphas[i]);
          }
        }
      });
      return;
    }
  }
  // The pixels across at each step of a dash worked out together, four at a time.
  dash.dashes(kBegin, kEnd, aMajor, stretch, [&](int k0, int k1) {
    if (xMajor)
      sink.template across4<true>(k0, k1, a, slope, half, nlo, nhi,
                                  [&](int k) { across(k, [&](int j, int alpha) { sink(k, j, alpha); }); });
    else
      sink.template across4<false>(k0, k1, a, slope, half, nlo, nhi,
                                   [&](int k) { across(k, [&](int j, int alpha) { sink(j, k, alpha); }); });
  });
}


template <class Sink>
void joinSquare(const Sink& sink, const Rect& b, Point v, double width, bool smooth) {
  const double half = width / 2;
  const int x0 = std::max(int(std::floor(v.x - half + 0.5)), b.left), x1 = std::min(int(std::floor(v.x + half + 0.5)), b.right - 1);
  const int y0 = std::max(int(std::floor(v.y - half + 0.5)), b.top), y1 = std::min(int(std::floor(v.y + half + 0.5)), b.bottom - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (!smooth) {
        // The pixels a zero-length unsmoothed stroke would cover: centres inside the square.
        if (x >= v.x - half && x < v.x + half && y >= v.y - half && y < v.y + half) sink(x, y, 255);
        continue;
      }
      // Coverage of the pixel square [x-0.5, x+0.5) x [y-0.5, y+0.5) in user units.
      const double cx = std::min(v.x + half, x + 0.5) - std::max(v.x - half, x - 0.5);
      const double cy = std::min(v.y + half, y + 0.5) - std::max(v.y - half, y - 0.5);
      const int alpha = int(std::clamp(cx, 0.0, 1.0) * std::clamp(cy, 0.0, 1.0) * 255 + 0.5);
      if (alpha > 0) sink(x, y, alpha);
    }
}
}  // namespace

namespace {
// How far from a thin line's end points (pen two pixels wide at most, smoothed across a diagonal,
// or a join's square) its pixels can lie.
constexpr int kLineReach = 4;

Rect intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
}  // namespace

namespace {
// Lone thin segments, smoothed fills and opaque labels are drawn a band of rows at a time. A pane
// full of steep lines and tall fills would otherwise walk the whole target height once per item,
// every row a cache miss; band by band, each row is fetched once and every item's part of it drawn
// while it is in cache. Items keep their order within each band, so every pixel sees the same
// blends in the same order.
constexpr int kBandRows = 32;
// The band of rows a device row lies in.
constexpr int bandOf(int row) { return row >= 0 ? row / kBandRows : -((-row + kBandRows - 1) / kBandRows); }
// Beyond this many items, or this many bytes of labels' coverage, the queue is drawn at once
// (its memory stays small).
constexpr std::size_t kMaxQueued = 4096;
constexpr std::size_t kMaxQueuedGlyphBytes = std::size_t(4) << 20;
constexpr std::size_t kMaxQueuedParts = std::size_t(1) << 20;
// Labels queued with the rest (off: each label draws the queue first, then itself; for tests).
std::atomic<bool> textQueued{true};
std::atomic<unsigned long long> bandFlushCount{0};

struct BandSegment {
  Point a, b;
  bool smooth;
  double width;   // smoothed: the pen's width
  int thickness;  // not smoothed: 1 or 2
  DashWalk dash;
  Rect bounds;
  ARGB color;
};

// What a band's drawing writes besides the pixels, one per thread drawing bands: the fill rows'
// scratch and, when bands are shared, a copy of the fills' edges (each walks them down to its bands).
struct alignas(64) BandSlot {
  FillRows rows;
  std::vector<FillEdge> edges;
  bool copied = false;
  // A polyline's coverage in the band's rows, kept clear (blending clears what it reads).
  std::vector<std::uint8_t> mask;
};

// A thin polyline: its parts (from firstPart in the queue's polyParts), and for each band of rows
// it reaches, from band0 on, the parts there (from polyBandFrom[firstBand + i] in polyPartsIn).
struct BandPoly {
  std::uint32_t firstPart, parts;
  std::uint32_t firstBand;
  int band0;
  Rect r;  // the rows and columns its parts reach
  ARGB color;
  bool smooth;
  double width;   // the pen's width, at least 1
  int thickness;  // not smoothed: 1 or 2
  DashSpec dash;
  std::size_t work;
};

// An opaque label: its coverage (w bytes a row, from `offset` in the queue's glyph bytes: a copy,
// the glyph cache may drop its mask before the queue is drawn), blended at (left, top).
struct BandText {
  std::size_t offset;
  int left, top, w, h;
  COLORREF color;
  int half = 128;  // the blend's rounding (see maskRows)
};

struct BandQueue {
  enum class Kind : std::uint8_t { Segment, Fill, Text, Poly, Box };
  struct Item {
    Kind kind;
    std::size_t index;
    int top, bottom;  // the device rows it may touch
  };
  std::vector<Item> items;
  std::vector<BandSegment> segments;
  std::vector<BandPoly> polys;
  std::vector<PolyPart> polyParts;
  struct Box {
    Rect r;
    std::uint32_t value;
  };
  std::vector<Box> boxes;
  std::vector<std::uint32_t> polyBandFrom, polyPartsIn, polyAt;
  std::vector<BandFill> fills;
  std::vector<FillEdge> edges;
  std::vector<BandText> texts;
  std::vector<std::uint8_t> glyphs;
  std::vector<BandSlot> slots{1};
  int left = INT32_MAX, right = INT32_MIN;  // the columns written, for cairo
};

// Rows [r0, r1) of a lone segment, blended straight into the pixels.
__attribute__((VANTELO_WIDE_ATTRS)) void drawSegmentRows(std::uint32_t* px, int stride, int width, int height,
                                                          const BandSegment& s, int r0, int r1) {
  Rect b = s.bounds;
  b.top = std::max(b.top, r0);
  b.bottom = std::min(b.bottom, r1);
  if (b.isEmpty()) return;
  const ARGB c = s.color;
  if (!s.dash.n && (s.a.x == s.b.x || s.a.y == s.b.y) && (!s.smooth || s.width <= 1)) {
    // An undashed axis line one or two pixels thick (smoothed: one) covers whole pixels, from
    // its start up to its end: blended as a box, whole runs at a time.
    const int t = s.smooth ? 1 : s.thickness;
    if (s.a.y == s.b.y)
      blendBox(px, stride, b, std::min(s.a.x, s.b.x), s.a.y - (t - 1), std::max(s.a.x, s.b.x), s.a.y + 1, 255, c);
    else
      blendBox(px, stride, b, s.a.x - (t - 1), std::min(s.a.y, s.b.y), s.a.x + 1, std::max(s.a.y, s.b.y), 255, c);
    return;
  }
  const BlendSink sink{px, stride, int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF),
                       0xFF000000u | (c & 0xFFFFFFu), width, height};
  // The walk keeps the dash it found last, a hint that never changes an answer: each band starts
  // from the segment's own, whichever thread drew the band before.
  DashWalk dash = s.dash.n ? s.dash : DashWalk();
  if (s.smooth)
    segmentSmooth(sink, b, s.a, s.b, s.width, dash);
  else
    segmentThin(sink, b, s.a, s.b, s.thickness, dash);
}

// Rows [r0, r1) of a label from its coverage `cover` (w bytes a row from the label's top).
void drawTextRows(std::uint32_t* px, int stride, const BandText& t, const std::uint8_t* cover, int r0, int r1) {
  maskRows(px + std::ptrdiff_t(r0) * stride + t.left, stride, stride - t.left,
           cover + std::size_t(r0 - t.top) * std::size_t(t.w), std::size_t(t.w), t.w, r1 - r0, t.color, t.half);
}

// Moves an edge of a fill down to row `stop` of its box as drawFillRows walks it, drawing nothing:
// a band's thread may not have drawn the rows above it.
void walkEdge(FillEdge& e, int stop) {
  double x = e.x;
  int y = e.y;
  for (stop = std::min(e.yEnd, stop); y < stop; ++y) {
    const double dy = std::min(double(y + 1), e.y1) - std::max(double(y), e.y0);
    const double xnext = x + e.dxdy * dy;
    x = xnext;
  }
  e.x = x;
  e.y = y;
}

// Rows [r0, r1) of a thin polyline: its parts there drawn into the slot's mask, each pixel keeping
// the largest coverage any part gives it (so a vertex or a crossing is blended once, as one cairo
// stroke is), then the mask blended and cleared; an opaque unsmoothed pen's pixels set at once.
// Built for the wider vector units as well, its kernels inlined (the pixels across a step worked
// out four at a time, a row's mask blended four pixels at a time).
__attribute__((VANTELO_BLEND_ATTRS)) void drawPolyRows(const BandQueue& q, const BandPoly& poly, std::uint32_t* px,
                                                       int stride, int width, int height, int r0, int r1, BandSlot& slot) {
  const Rect rows{poly.r.left, std::max(r0, poly.r.top), poly.r.right, std::min(r1, poly.r.bottom)};
  if (rows.isEmpty()) return;
  const int band = bandOf(r0) - poly.band0;
  const std::uint32_t* in = q.polyPartsIn.data() + q.polyBandFrom[poly.firstBand + std::uint32_t(band)];
  const std::uint32_t* end = q.polyPartsIn.data() + q.polyBandFrom[poly.firstBand + std::uint32_t(band) + 1];
  const ARGB col = poly.color;
  if (!poly.smooth && (col >> 24) == 0xFF) {
    // Covered wholly or not at all by an opaque pen: the colour goes straight into the pixels.
    const SolidSink sink{px, stride, 0xFF000000u | (col & 0xFFFFFFu), width, height};
    for (; in != end; ++in) {
      const PolyPart& part = q.polyParts[poly.firstPart + *in];
      const Rect b = intersect(part.bounds, rows);
      if (b.isEmpty()) continue;
      DashWalk dash(poly.dash);
      if (part.join)
        joinSquare(sink, b, sat(part.a), poly.width, false);
      else if (sat(part.a) != sat(part.b))
        segmentThin(sink, b, sat(part.a), sat(part.b), poly.thickness, dash);
    }
    return;
  }
  // Stretches of columns, at most 64 a row: a row crossed here and there is not blended whole.
  const int w = poly.r.width();
  int shift = 4;
  while ((w - 1) >> shift >= 64) ++shift;
  if (slot.mask.size() < std::size_t(w) * kBandRows) slot.mask.resize(std::size_t(w) * kBandRows);
  std::uint8_t* mask = slot.mask.data();
  std::uint64_t bits[kBandRows] = {};
  const MaskSink sink{mask, w, poly.r.left, rows.top, bits, shift};
  for (; in != end; ++in) {
    const PolyPart& part = q.polyParts[poly.firstPart + *in];
    const Rect b = intersect(part.bounds, rows);
    if (b.isEmpty()) continue;
    const Point a = sat(part.a);
    if (part.join) {
      joinSquare(sink, b, a, poly.width, poly.smooth);
      continue;
    }
    const Point z = sat(part.b);
    if (a == z) continue;
    DashWalk dash(poly.dash);
    if (poly.smooth)
      segmentSmooth(sink, b, a, z, poly.width, dash);
    else
      segmentThin(sink, b, a, z, poly.thickness, dash);
  }
  // Every stretch of pixels written asked for at once, before the first is blended.
  for (int i = 0; i < rows.height(); ++i) {
    const std::uint32_t* row = px + std::ptrdiff_t(rows.top + i) * stride + rows.left;
    for (std::uint64_t left = bits[i]; left; left &= left - 1) {
      const int x0 = __builtin_ctzll(left) << shift, x1 = std::min(x0 + (1 << shift), rows.width());
      for (int x = x0; x < x1; x += 16) __builtin_prefetch(row + x, 1, 0);
    }
  }
  const int a0 = int(col >> 24), sr = int((col >> 16) & 0xFF), sg = int((col >> 8) & 0xFF), sb = int(col & 0xFF);
  for (int i = 0; i < rows.height(); ++i) {
    std::uint32_t* row = px + std::ptrdiff_t(rows.top + i) * stride;
    for (std::uint64_t left = bits[i]; left; left &= left - 1) {
      const int x0 = rows.left + (__builtin_ctzll(left) << shift), x1 = std::min(x0 + (1 << shift), rows.right);
      maskSpan(row + x0, mask + std::size_t(i) * std::size_t(w) + std::size_t(x0 - rows.left), x1 - x0, a0, sr, sg, sb);
    }
  }
}

// The queue's items' parts in rows [r0, r1) (a band: r0 a multiple of kBandRows), in queue order;
// the fills' edges in `edges` have walked down to r0 or will be walked there.
void drawBand(const BandQueue& q, std::uint32_t* px, int stride, int width, int height, int r0, int r1,
              FillEdge* edges, BandSlot& slot) {
  for (const BandQueue::Item& it : q.items) {
    if (it.bottom <= r0 || it.top >= r1) continue;
    const int a = std::max(r0, it.top), b = std::min(r1, it.bottom);
    switch (it.kind) {
      case BandQueue::Kind::Text: {
        const BandText& t = q.texts[it.index];
        drawTextRows(px, stride, t, q.glyphs.data() + t.offset, a, b);
        break;
      }
      case BandQueue::Kind::Fill: {
        const BandFill& f = q.fills[it.index];
        for (std::size_t i = 0; i < f.edges; ++i) walkEdge(edges[f.firstEdge + i], a - f.top);
        drawFillRows(px, stride, f, edges, a - f.top, b - f.top, slot.rows);
        break;
      }
      case BandQueue::Kind::Poly:
        drawPolyRows(q, q.polys[it.index], px, stride, width, height, r0, r1, slot);
        break;
      case BandQueue::Kind::Box: {
        const BandQueue::Box& box = q.boxes[it.index];
        fillBoxRows(px, stride, Rect{box.r.left, a, box.r.right, b}, box.value);
        break;
      }
      case BandQueue::Kind::Segment:
        drawSegmentRows(px, stride, width, height, q.segments[it.index], a, b);
        break;
    }
  }
}

// The work of drawing a queued item, in steps of a line or rows of a fill's box (a few
// nanoseconds each), and the least worth sharing among threads. Measured on two cores: queues of
// 4,000 steps took longer shared than alone (the rows come from the other core's cache), of
// 16,000 no longer, and the largest gain most. An undashed axis line is a pixel or two a row: what
// it costs is fetching the rows, so it counts for little.
std::size_t bandWork(const BandQueue& q, const BandQueue::Item& it) {
  switch (it.kind) {
    case BandQueue::Kind::Text: {
      // Blended eight pixels at a time.
      const BandText& t = q.texts[it.index];
      return std::size_t(t.h) * std::size_t(t.w) / 8 + std::size_t(t.h);
    }
    case BandQueue::Kind::Fill: {
      const BandFill& f = q.fills[it.index];
      return std::size_t(f.h) * std::size_t(f.w) / 4 + std::size_t(f.h);
    }
    case BandQueue::Kind::Poly:
      return q.polys[it.index].work;
    case BandQueue::Kind::Box: {
      // Stored sixteen pixels at a time, row by row.
      const Rect& r = q.boxes[it.index].r;
      return std::size_t(r.height()) * std::size_t(r.width()) / 16 + std::size_t(r.height());
    }
    case BandQueue::Kind::Segment:
      break;
  }
  const BandSegment& s = q.segments[it.index];
  const std::size_t steps = std::size_t(std::max(std::abs(s.a.x - s.b.x), std::abs(s.a.y - s.b.y)));
  return !s.dash.n && (s.a.x == s.b.x || s.a.y == s.b.y) ? steps / 8 : steps;
}
constexpr std::size_t kShareWork = 16000;
}  // namespace

namespace canvas_detail {
void setTextQueued(bool on) { textQueued.store(on, std::memory_order_relaxed); }
unsigned long long bandQueueFlushes() { return bandFlushCount.load(std::memory_order_relaxed); }
}  // namespace canvas_detail

Canvas::Pending::Pending() = default;
Canvas::Pending::~Pending() = default;

void Canvas::Pending::queueSegment(Canvas& c, Point a, Point b, const GpPen& pen, bool smooth) {
  a = sat(a);
  b = sat(b);
  const Rect bounds = c.directBounds();
  if (a == b || bounds.isEmpty()) return;
  std::unique_ptr<BandQueue>& q = c.pending_->bands;
  if (!q) q = std::make_unique<BandQueue>();
  if (q->items.size() >= kMaxQueued) flushBands(c);
  // The rows and columns written lie within the segment's box widened by the pen, and the clip.
  const int grow = pen.width <= 1 ? 2 : int(pen.width) + 2;
  const int top = std::max(std::min(a.y, b.y) - grow, bounds.top);
  const int bottom = std::min(std::max(a.y, b.y) + grow + 1, bounds.bottom);
  if (top >= bottom) return;
  q->left = std::min(q->left, std::max(std::min(a.x, b.x) - grow, bounds.left));
  q->right = std::max(q->right, std::min(std::max(a.x, b.x) + grow + 1, bounds.right));
  q->items.push_back({BandQueue::Kind::Segment, q->segments.size(), top, bottom});
  q->segments.push_back(BandSegment{a, b, smooth, pen.width <= 1 ? 1.0 : double(pen.width), pen.width <= 1 ? 1 : 2,
                                    DashWalk(dashOf(pen)), bounds, pen.color});
}

void Canvas::Pending::queuePoly(Canvas& c) {
  Pending& p = *c.pending_;
  // The rows and columns the parts can reach: their end points widened by the pen, within their clip.
  Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  std::size_t work = 0;
  for (PolyPart& part : p.maskParts) {
    const Point a = sat(part.a), b = part.join ? a : sat(part.b);
    part.bounds = intersect(part.bounds, Rect{std::min(a.x, b.x) - kLineReach, std::min(a.y, b.y) - kLineReach,
                                              std::max(a.x, b.x) + kLineReach + 1, std::max(a.y, b.y) + kLineReach + 1});
    if (part.bounds.isEmpty()) continue;
    r = Rect{std::min(r.left, part.bounds.left), std::min(r.top, part.bounds.top), std::max(r.right, part.bounds.right),
             std::max(r.bottom, part.bounds.bottom)};
    work += std::size_t(std::max(std::abs(a.x - b.x), std::abs(a.y - b.y))) + 1;
  }
  if (r.isEmpty()) return;
  std::unique_ptr<BandQueue>& q = c.pending_->bands;
  if (!q) q = std::make_unique<BandQueue>();
  if (q->items.size() >= kMaxQueued || q->polyParts.size() + p.maskParts.size() > kMaxQueuedParts) flushBands(c);
  const GpPen& pen = p.maskPen;
  BandPoly poly{std::uint32_t(q->polyParts.size()), 0, std::uint32_t(q->polyBandFrom.size()), bandOf(r.top), r, pen.color,
                p.maskSmooth, pen.width <= 1 ? 1.0 : double(pen.width), pen.width <= 1 ? 1 : 2, dashOf(pen),
                work + std::size_t(r.height())};
  for (const PolyPart& part : p.maskParts)
    if (!part.bounds.isEmpty()) q->polyParts.push_back(part);
  poly.parts = std::uint32_t(q->polyParts.size()) - poly.firstPart;
  // Each part listed in the bands it reaches: a long polyline's parts each lie in a band or two.
  const int bands = bandOf(r.bottom - 1) - poly.band0 + 1;
  std::vector<std::uint32_t>& from = q->polyBandFrom;
  from.resize(poly.firstBand + std::size_t(bands) + 1, 0);
  std::uint32_t* count = from.data() + poly.firstBand;
  for (std::uint32_t i = 0; i < poly.parts; ++i) {
    const Rect& b = q->polyParts[poly.firstPart + i].bounds;
    for (int band = bandOf(b.top); band <= bandOf(b.bottom - 1); ++band) ++count[band - poly.band0 + 1];
  }
  count[0] = std::uint32_t(q->polyPartsIn.size());
  for (int band = 0; band < bands; ++band) count[band + 1] += count[band];
  q->polyPartsIn.resize(count[bands]);
  std::vector<std::uint32_t>& at = q->polyAt;
  at.assign(count, count + bands);
  for (std::uint32_t i = 0; i < poly.parts; ++i) {
    const Rect& b = q->polyParts[poly.firstPart + i].bounds;
    for (int band = bandOf(b.top); band <= bandOf(b.bottom - 1); ++band) q->polyPartsIn[at[std::size_t(band - poly.band0)]++] = i;
  }
  q->items.push_back({BandQueue::Kind::Poly, q->polys.size(), r.top, r.bottom});
  q->polys.push_back(poly);
  q->left = std::min(q->left, r.left);
  q->right = std::max(q->right, r.right);
}

bool Canvas::Pending::queueBox(Canvas& c, const Rect& r, std::uint32_t value) {
  BandQueue* q = c.pending_->bands.get();
  if (!q || q->items.empty()) return false;
  if (q->items.size() >= kMaxQueued) {
    flushBands(c);
    return false;
  }
  q->items.push_back({BandQueue::Kind::Box, q->boxes.size(), r.top, r.bottom});
  q->boxes.push_back({r, value});
  q->left = std::min(q->left, r.left);
  q->right = std::max(q->right, r.right);
  return true;
}

void Canvas::Pending::flushBands(Canvas& c) {
  BandQueue* q = c.pending_->bands.get();
  if (!q || q->items.empty()) return;
  cairo_surface_flush(c.target_);
  int from = INT32_MAX, to = INT32_MIN;
  std::size_t work = 0;
  for (const BandQueue::Item& it : q->items) {
    from = std::min(from, it.top), to = std::max(to, it.bottom);
    work += bandWork(*q, it);
  }
  // Bands lie on multiples of their height, where the polylines' parts were listed.
  from = bandOf(from) * kBandRows;
  const int slots = work >= kShareWork && to - from > kBandRows ? canvas_detail::bandSlots() : 1;
  if (slots <= 1) {
    for (int r0 = from; r0 < to; r0 += kBandRows)
      drawBand(*q, c.px_, c.pxStride_, c.width_, c.height_, r0, std::min(r0 + kBandRows, to), q->edges.data(),
               q->slots[0]);
  } else {
    // Each slot walks its own copy of the edges down to the bands it draws.
    if (q->slots.size() < std::size_t(slots)) q->slots.resize(std::size_t(slots));
    for (BandSlot& slot : q->slots) slot.copied = false;
    canvas_detail::forEachBand(from, to, kBandRows, slots, [&](int r0, int r1, int i) {
      BandSlot& slot = q->slots[std::size_t(i)];
      if (!slot.copied) {
        slot.edges.assign(q->edges.begin(), q->edges.end());
        slot.copied = true;
      }
      drawBand(*q, c.px_, c.pxStride_, c.width_, c.height_, r0, r1, slot.edges.data(), slot);
    });
  }
  if (q->left < q->right) cairo_surface_mark_dirty_rectangle(c.target_, q->left, from, q->right - q->left, to - from);
  q->items.clear();
  q->segments.clear();
  q->polys.clear();
  q->polyParts.clear();
  q->polyBandFrom.clear();
  q->polyPartsIn.clear();
  q->boxes.clear();
  q->fills.clear();
  q->edges.clear();
  q->texts.clear();
  q->glyphs.clear();
  q->left = INT32_MAX, q->right = INT32_MIN;
  bandFlushCount.fetch_add(1, std::memory_order_relaxed);
}

bool Canvas::Pending::directText(Canvas& cv, const Font& font, std::wstring_view text, double x, double y, COLORREF c) {
  if (!cv.px_ || !finite(x) || !finite(y) || std::fabs(x) > kFar || std::fabs(y) > kFar) return false;
  // A label's point plus a fraction of an em rounds differently at each magnitude: snapped to
  // 1/2^20 pixel (far finer than any step of glyph placement), one text keeps one mask wherever
  // it is drawn instead of a new one per position.
  constexpr double kSnap = 1 << 20;
  x = std::round(x * kSnap) / kSnap;
  y = std::round(y * kSnap) / kSnap;
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  // Cut by the clip or the image's edge, cairo crops glyphs by rules of its own: the mask is
  // made for the visible part then.
  const Rect b = cv.directBounds();
  if (b.isEmpty()) return true;
  const canvas_detail::GlyphMask* m = canvas_detail::glyphMask(font, text, x - fx0, y - fy0, b.left - int(fx0),
                                                               b.top - int(fy0), b.width(), b.height());
  if (!m) return false;
  if (m->w <= 0 || m->h <= 0) return true;
  queueCover(cv, int(fx0) + m->x, int(fy0) + m->y, m->w, m->h, m->a.data(), c);
  return true;
}

void Canvas::Pending::queueCover(Canvas& cv, int ox, int oy, int cw, int ch, const std::uint8_t* cover, COLORREF c,
                                 int half) {
  const Rect b = cv.directBounds();
  const int left = std::max(ox, b.left), top = std::max(oy, b.top);
  const int right = std::min(ox + cw, b.right), bottom = std::min(oy + ch, b.bottom);
  if (left >= right || top >= bottom) return;
  const int w = right - left, h = bottom - top;
  auto copyCover = [&](std::uint8_t* to) {
    for (int row = 0; row < h; ++row)
      std::memcpy(to + std::size_t(row) * std::size_t(w),
                  cover + std::size_t(top - oy + row) * std::size_t(cw) + std::size_t(left - ox), std::size_t(w));
  };
  BandText t{0, left, top, w, h, c, half};
  if (!textQueued.load(std::memory_order_relaxed)) {
    cv.directBegin();
    std::vector<std::uint8_t> cut(std::size_t(w) * std::size_t(h));
    copyCover(cut.data());
    drawTextRows(cv.px_, cv.pxStride_, t, cut.data(), top, bottom);
    cairo_surface_mark_dirty_rectangle(cv.target_, left, top, w, h);
    return;
  }
  // Queued in order with the lines and fills, so a paint's labels need not end the queue.
  const std::size_t n = std::size_t(w) * std::size_t(h);
  std::unique_ptr<BandQueue>& q = cv.pending_->bands;
  if (!q) q = std::make_unique<BandQueue>();
  if (q->items.size() >= kMaxQueued || q->glyphs.size() + n > kMaxQueuedGlyphBytes) flushBands(cv);
  t.offset = q->glyphs.size();
  q->items.push_back({BandQueue::Kind::Text, q->texts.size(), top, bottom});
  q->texts.push_back(t);
  q->glyphs.resize(t.offset + n);
  copyCover(q->glyphs.data() + t.offset);
  q->left = std::min(q->left, left);
  q->right = std::max(q->right, right);
}

void Canvas::applyClip() {
  cairo_reset_clip(cr_);
  if (st_.clip) {
    const Rect& r = *st_.clip;
    cairo_identity_matrix(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.left, r.top, std::max(0.0, double(r.right) - r.left), std::max(0.0, double(r.bottom) - r.top));
    cairo_clip(cr_);
  }
  checkCairo();
}

int Canvas::saveState() {
  log("SaveDC", {});
  stack_.push_back(st_);
  return int(stack_.size());
}

bool Canvas::restoreState(int level) {
  log("RestoreDC", {double(level)});
  long n = long(stack_.size());
  long idx = level < 0 ? n + level : long(level) - 1;
  if (level == 0 || idx < 0 || idx >= n) return false;
  // Queued band items keep their own clip: only what reads the state at its end is completed.
  Pending::flushKeepingBands(*this);
  bool clipChanged = !(stack_[idx].clip == st_.clip);
  st_ = std::move(stack_[idx]);
  stack_.resize(std::size_t(idx));
  if (clipChanged) applyClip();
  return true;
}

FontHandle Canvas::selectFont(FontHandle font) {
  FontHandle old = st_.font;
  if (font) {
    log("SelectFont", {double(font->id())});
    st_.font = std::move(font);
  }
  return old;
}

GdiPen Canvas::selectPen(const GdiPen& pen) {
  log("SelectPen", {double(pen.color), double(pen.width)});
  return std::exchange(st_.pen, pen);
}

GdiBrush Canvas::selectBrush(const GdiBrush& brush) {
  log("SelectBrush", {double(brush.color)});
  return std::exchange(st_.brush, brush);
}

COLORREF Canvas::setTextColor(COLORREF c) {
  log("SetTextColor", {double(c)});
  return std::exchange(st_.textColor, c & 0xFFFFFFu);
}

COLORREF Canvas::setBkColor(COLORREF c) {
  log("SetBkColor", {double(c)});
  return std::exchange(st_.bkColor, c & 0xFFFFFFu);
}

int Canvas::setBkMode(int mode) {
  log("SetBkMode", {double(mode)});
  if (mode != TRANSPARENT && mode != OPAQUE) {
    fail(GpStatus::InvalidParameter);
    return 0;
  }
  return std::exchange(st_.bkMode, mode);
}

UINT Canvas::setTextAlign(UINT flags) {
  log("SetTextAlign", {double(flags)});
  return std::exchange(st_.textAlign, flags);
}

Point Canvas::moveTo(int x, int y) {
  log("MoveTo", {double(x), double(y)});
  return std::exchange(pos_, Point{x, y});
}

bool Canvas::lineTo(int x, int y) {
  flush();
  log("LineTo", {double(pos_.x), double(pos_.y), double(x), double(y), double(st_.pen.color)});
  Point from = sat(std::exchange(pos_, Point{x, y}));
  x = sat(x);
  y = sat(y);
  if (from == Point{x, y}) return true;
  gdiMode();
  sourceRgb(cr_, st_.pen.color);
  const int w = std::clamp(st_.pen.width, 1, 1 << 16);
  const int band = (w - 1) / 2;  // wide pens centre on the line
  if (from.y == y) {
    int a = x > from.x ? from.x : x + 1;
    int b = x > from.x ? x : from.x + 1;
    if (!directBox(a, y - band, b, y - band + w, st_.pen.color)) fillBox(a, y - band, b - a, w);
  } else if (from.x == x) {
    int a = y > from.y ? from.y : y + 1;
    int b = y > from.y ? y : from.y + 1;
    if (!directBox(x - band, a, x - band + w, b, st_.pen.color)) fillBox(x - band, a, w, b - a);
  } else {
    // A parallelogram one pen wide along the minor axis covers exactly one pixel centre per step
    // of the major axis, as the platform's line stepping does. Moved back half a step, its first
    // centre lies inside and the end pixel's centre just past it.
    const double dx = x - from.x, dy = y - from.y;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const double major = xMajor ? std::abs(dx) : std::abs(dy);
    const double ux = dx / major * 0.5, uy = dy / major * 0.5;
    const double sx = from.x + 0.5 - ux, sy = from.y + 0.5 - uy;
    const double ex = x + 0.5 - ux, ey = y + 0.5 - uy;
    const double hx = xMajor ? 0 : w / 2.0, hy = xMajor ? w / 2.0 : 0;
    cairo_move_to(cr_, sx - hx, sy - hy);
    cairo_line_to(cr_, ex - hx, ey - hy);
    cairo_line_to(cr_, ex + hx, ey + hy);
    cairo_line_to(cr_, sx + hx, sy + hy);
    cairo_close_path(cr_);
    cairo_fill(cr_);
  }
  checkCairo();
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::rectangle(int left, int top, int right, int bottom, bool filled) {
  flush();
  log("Rectangle", {double(left), double(top), double(right), double(bottom), double(filled ? 1 : 0),
                    double(st_.pen.color), double(st_.brush.color)});
  left = sat(left), top = sat(top), right = sat(right), bottom = sat(bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return true;
  const int w = std::clamp(st_.pen.width, 1, 1 << 16);
  const int iw = right - left - 2 * w, ih = bottom - top - 2 * w;
  if (px_) {
    if (filled && iw > 0 && ih > 0) directBox(left + w, top + w, right - w, bottom - w, st_.brush.color);
    directRing(left, top, right, bottom, left + w, top + w, right - w, bottom - w, st_.pen.color);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
  }
  gdiMode();
  if (filled && iw > 0 && ih > 0) {
    sourceRgb(cr_, st_.brush.color);
    fillBox(left + w, top + w, iw, ih);
  }
  sourceRgb(cr_, st_.pen.color);
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  if (iw > 0 && ih > 0) {
    cairo_rectangle(cr_, left + w, top + w, iw, ih);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  }
  cairo_fill(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  checkCairo();
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::fillSolidRect(const Rect& r, COLORREF c) {
  flush();
  log("FillSolidRect", {double(r.left), double(r.top), double(r.right), double(r.bottom), double(c)});
  if (r.isEmpty() || directBox(sat(r.left), sat(r.top), sat(r.right), sat(r.bottom), c)) return true;
  gdiMode();
  sourceRgb(cr_, c);
  fillBox(r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top);
  checkCairo();
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::textOut(int x, int y, std::wstring_view text) {
  // The queue waits: a label that goes the direct way is queued behind it (see directText).
  Pending::flushKeepingBands(*this);
  log("TextOut", {double(x), double(y), double(st_.textAlign), double(st_.textColor)}, text);
  x = sat(x);
  y = sat(y);
  if (text.empty()) return true;
  const Font& font = *st_.font;
  const FontMetrics& fm = font.metrics();
  const canvas_detail::ShapedText& t = shape(font, text);
  const int w = int(std::ceil(t.width - 1e-3));
  int x0 = x;
  if ((st_.textAlign & TA_CENTER) == TA_CENTER)
    x0 = x - w / 2;
  else if (st_.textAlign & TA_RIGHT)
    x0 = x - w;
  int baseline = y + fm.cellAscent;
  if ((st_.textAlign & TA_BASELINE) == TA_BASELINE)
    baseline = y;
  else if (st_.textAlign & TA_BOTTOM)
    baseline = y - fm.cellDescent;
  gdiMode();
  if (st_.bkMode == OPAQUE && w > 0 &&
      !directBox(x0, baseline - fm.cellAscent, x0 + w, baseline - fm.cellAscent + fm.cellHeight, st_.bkColor)) {
    Pending::flushBands(*this);
    sourceRgb(cr_, st_.bkColor);
    fillBox(x0, baseline - fm.cellAscent, w, fm.cellHeight);
  }
  if (Pending::directText(*this, font, text, x0, baseline - t.baseline, st_.textColor)) return true;
  Pending::flushBands(*this);
  sourceRgb(cr_, st_.textColor);
  cairo_move_to(cr_, x0, baseline - t.baseline);
  pango_cairo_show_layout(cr_, t.layout);
  cairo_new_path(cr_);
  checkCairo();
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

Rect Canvas::measureTextGdi(std::wstring_view text) const {
  if (text.empty()) return Rect{};
  const canvas_detail::ShapedText& t = shape(*st_.font, text);
  return Rect{0, 0, int(std::ceil(t.width - 1e-3)), st_.font->metrics().cellHeight};
}

void Canvas::setClip(const Rect& r) {
  log("SetClip", {double(r.left), double(r.top), double(r.right), double(r.bottom)});
  if (st_.clip && *st_.clip == r) return;  // the same clip again (each tool sets its pane's)
  Pending::flushKeepingBands(*this);
  st_.clip = r;
  applyClip();
}

void Canvas::resetClip() {
  Pending::flushKeepingBands(*this);
  log("ResetClip", {});
  st_.clip.reset();
  applyClip();
}

Image Canvas::copyRect(const Rect& r) {
  flush();
  log("CopyRect", {double(r.left), double(r.top), double(r.right), double(r.bottom)});
  const long long w = static_cast<long long>(r.right) - r.left, h = static_cast<long long>(r.bottom) - r.top;
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) {  // cairo's largest image side
    fail(GpStatus::InvalidParameter);
    return Image();
  }
  Image img{static_cast<int>(w), static_cast<int>(h)};
  if (img.isEmpty()) {
    fail(GpStatus::OutOfMemory);
    return img;
  }
  cairo_surface_flush(target_);
  cairo_t* cr = cairo_create(img.surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, target_, -r.left, -r.top);
  cairo_paint(cr);
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(img.surface());
  if (st != CAIRO_STATUS_SUCCESS) {
    fail(fromCairo(st));
    return Image();
  }
  return img;
}

bool Canvas::pasteRect(const Image& img, Point at) {
  flush();
  log("PasteRect", {double(at.x), double(at.y), double(img.width()), double(img.height())});
  if (img.isEmpty()) return false;
  gdiMode();
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr_, img.surface(), at.x, at.y);
  fillBox(at.x, at.y, img.width(), img.height());
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  checkCairo();
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::stretchImage(const Image& img, const Rect& dst) {
  flush();
  log("StretchImage", {double(dst.left), double(dst.top), double(dst.right), double(dst.bottom)});
  if (img.isEmpty()) return false;
  if (dst.isEmpty()) return true;
  gdiMode();
  cairo_translate(cr_, dst.left, dst.top);
  cairo_scale(cr_, (double(dst.right) - dst.left) / img.width(), (double(dst.bottom) - dst.top) / img.height());
  cairo_set_source_surface(cr_, img.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, img.width(), img.height());
  cairo_fill(cr_);
  checkCairo();
  return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

// ---------------- the GDI+ face ----------------

Graphics::Graphics(Canvas& canvas) : c_(canvas) {}

GpStatus Graphics::done(GpStatus s) {
  c_.fail(s);
  return s;
}

void Graphics::apply() {
  cairo_matrix_t world, base, m;
  cairo_matrix_init(&world, world_[0], world_[1], world_[2], world_[3], world_[4], world_[5]);
  cairo_matrix_init_translate(&base, 0.5, 0.5);
  cairo_matrix_multiply(&m, &world, &base);
  cairo_set_matrix(c_.cr_, &m);
  cairo_set_antialias(c_.cr_, aa_ ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

bool Graphics::directAny(ARGB color) const {
  static constexpr double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  return c_.px_ && (color >> 24) == 0xFF && std::memcmp(world_, kIdentity, sizeof kIdentity) == 0;
}

bool Graphics::direct(ARGB color) const { return !aa_ && directAny(color); }

bool Graphics::directLines() const { return directAny(0xFF000000u); }

GpStatus Graphics::setSmoothingMode(int mode) {
  if (mode < 0 || mode > 5) return done(GpStatus::InvalidParameter);
  return setSmoothing(mode == 2 || mode == 4 || mode == 5);
}

GpStatus Graphics::setSmoothing(bool antialias) {
  c_.log("gp.SetSmoothing", {double(antialias ? 1 : 0)});
  aa_ = antialias;
  return GpStatus::Ok;
}

GpStatus Graphics::setClip(const Rect& r) {
  c_.setClip(r);
  return GpStatus::Ok;
}

GpStatus Graphics::resetClip() {
  c_.resetClip();
  return GpStatus::Ok;
}

GpStatus Graphics::translateTransform(float dx, float dy) {
  c_.log("gp.TranslateTransform", {dx, dy});
  if (!finite(dx) || !finite(dy)) return done(GpStatus::InvalidParameter);
  cairo_matrix_t w, t, m;
  cairo_matrix_init(&w, world_[0], world_[1], world_[2], world_[3], world_[4], world_[5]);
  cairo_matrix_init_translate(&t, dx, dy);
  cairo_matrix_multiply(&m, &t, &w);  // prepended: the translation applies first
  double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  std::memcpy(world_, v, sizeof v);
  return GpStatus::Ok;
}

GpStatus Graphics::rotateTransform(float degrees) {
  c_.log("gp.RotateTransform", {degrees});
  if (!finite(degrees)) return done(GpStatus::InvalidParameter);
  cairo_matrix_t w, r, m;
  cairo_matrix_init(&w, world_[0], world_[1], world_[2], world_[3], world_[4], world_[5]);
  double rad = std::fmod(double(degrees), 360.0) * std::numbers::pi / 180.0;
  cairo_matrix_init_rotate(&r, rad);
  // Exact quarter turns, so turned text lands on whole pixels.
  for (double* v : {&r.xx, &r.yx, &r.xy, &r.yy}) *v = std::round(*v * 1e12) / 1e12;
  cairo_matrix_multiply(&m, &r, &w);
  double v[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  std::memcpy(world_, v, sizeof v);
  return GpStatus::Ok;
}

GpStatus Graphics::pushTransform(PointF translate, float rotateDegrees) {
  GpStatus s = translateTransform(translate.x, translate.y);
  if (s != GpStatus::Ok) return s;
  return rotateTransform(rotateDegrees);
}

GpStatus Graphics::resetTransform() {
  c_.log("gp.ResetTransform", {});
  const double id[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(world_, id, sizeof id);
  return GpStatus::Ok;
}

namespace {

bool validPen(const GpPen& pen) { return std::isfinite(pen.width) && pen.width >= 0; }

void setPen(cairo_t* cr, const GpPen& pen) {
  sourceArgb(cr, pen.color);
  const double w = pen.width <= 1 ? 1.0 : double(pen.width);
  cairo_set_line_width(cr, w);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  switch (pen.join) {
    case LineJoin::Bevel:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
      break;
    case LineJoin::Round:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      break;
    default:
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr, 10);
      break;
  }
  static const double kDash[] = {3, 1}, kDot[] = {1, 1}, kDashDot[] = {3, 1, 1, 1},
                      kDashDotDot[] = {3, 1, 1, 1, 1, 1};
  const double* pat = nullptr;
  int n = 0;
  switch (pen.dash) {
    case DashStyle::Dash:
      pat = kDash, n = 2;
      break;
    case DashStyle::Dot:
      pat = kDot, n = 2;
      break;
    case DashStyle::DashDot:
      pat = kDashDot, n = 4;
      break;
    case DashStyle::DashDotDot:
      pat = kDashDotDot, n = 6;
      break;
    default:
      break;
  }
  if (!pat) {
    cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  double scaled[6];
  for (int i = 0; i < n; ++i) scaled[i] = pat[i] * w;
  cairo_set_dash(cr, scaled, n, 0);
}

}  // namespace

GpStatus Graphics::drawLine(const GpPen& pen, int x1, int y1, int x2, int y2) {
  const Point pts[2] = {{x1, y1}, {x2, y2}};
  return drawLines(pen, pts);
}

GpStatus Graphics::drawLines(const GpPen& pen, std::span<const Point> pts) {
  if (c_.log_) {
    CanvasCall call{"gp.DrawLines", {double(pen.color), double(pen.width), double(int(pen.dash))}, {}};
    for (const Point& p : pts) {
      call.args.push_back(p.x);
      call.args.push_back(p.y);
    }
    c_.log_->push_back(std::move(call));
  }
  if (pts.size() < 2 || !validPen(pen)) return done(GpStatus::InvalidParameter);
  if (directLines() && pen.width <= 2) {
    // Dashes go into the mask as well, pixel by pixel along the major axis (cairo's dashed
    // strokes cost a path piece per dash).
    const bool dashed = dashOf(pen).n != 0;
    // Thin lines: segment by segment, with a pen-wide square at each inner vertex, into the
    // coverage mask. A batch that restarts from the previous one's last point joins it there.
    Canvas::Pending& p = *c_.pending_;
    const bool continues = p.maskActive && p.maskPen == pen && p.maskSmooth == aa_ && p.maskLast == pts[0];
    const Rect bounds = c_.directBounds();
    if (continues) {
      // The lone segment before joins this batch: it goes into the mask after all.
      if (p.maskDeferred) {
        p.maskDeferred = false;
        p.maskParts.push_back({p.deferA, p.deferB, false, bounds});
      }
      p.maskParts.push_back({pts[0], pts[0], true, bounds});
    } else {
      Canvas::Pending::flushKeepingBands(c_);
      c_.startMask(pen, aa_);
      const Point a = sat(pts[0]), b = pts.size() == 2 ? sat(pts[1]) : a;
      // A thin smoothed axis line covers whole pixels of one row or column as well.
      const bool boxAA = aa_ && pen.width <= 1;
      if (pts.size() == 2 && !dashed && (!aa_ || boxAA) && (pen.color >> 24) == 0xFF && (a.x == b.x || a.y == b.y)) {
        // A lone opaque axis line (a candle wick, a grid line): its pixels are a box.
        const int t = pen.width <= 1 ? 1 : 2;
        const int n0 = (a.y == b.y ? a.y : a.x) - (t - 1), n1 = n0 + t;
        if (a.y == b.y && a.x != b.x)
          c_.directBox(std::min(a.x, b.x), n0, std::max(a.x, b.x), n1, ARGB2COLORREF(pen.color));
        else if (a.x == b.x && a.y != b.y)
          c_.directBox(n0, std::min(a.y, b.y), n1, std::max(a.y, b.y), ARGB2COLORREF(pen.color));
        p.maskLast = pts[1];
        return GpStatus::Ok;
      }
      if (pts.size() == 2) {
        // A lone segment covers no pixel twice, so it needs no mask unless the next batch
        // continues it: kept until then, and written straight into the pixels otherwise.
        p.maskDeferred = true;
        p.deferA = pts[0];
        p.deferB = pts[1];
        p.maskLast = pts[1];
        return GpStatus::Ok;
      }
    }
    for (std::size_t i = 1; i < pts.size(); ++i) {
      p.maskParts.push_back({pts[i - 1], pts[i], false, bounds});
      if (i + 1 < pts.size()) p.maskParts.push_back({pts[i], pts[i], true, bounds});
    }
    p.maskLast = pts.back();
    return GpStatus::Ok;
  }
  Canvas::Pending& p = *c_.pending_;
  const bool joins = p.active && p.last == pts[0] && p.aa == aa_ && p.pen == pen &&
                     std::memcmp(p.world, world_, sizeof world_) == 0;
  std::size_t i = 1;
  if (!joins) {
    c_.flush();
    apply();
    setPen(c_.cr_, pen);
    cairo_new_path(c_.cr_);
    cairo_move_to(c_.cr_, pts[0].x, pts[0].y);
    p.active = true;
    p.pen = pen;
    p.aa = aa_;
    std::memcpy(p.world, world_, sizeof world_);
  }
  for (; i < pts.size(); ++i) cairo_line_to(c_.cr_, pts[i].x, pts[i].y);
  p.last = pts.back();
  return GpStatus::Ok;
}

namespace {
void ellipsePath(cairo_t* cr, int x, int y, int w, int h) {
  cairo_matrix_t saved;
  cairo_get_matrix(cr, &saved);
  cairo_new_path(cr);
  cairo_translate(cr, x + w / 2.0, y + h / 2.0);
  cairo_scale(cr, w / 2.0, h / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_close_path(cr);
  cairo_set_matrix(cr, &saved);  // the pen width stays in device pixels
}

// Wider pens and larger shapes go to cairo: their coverage would cost more to keep than to draw.
// A shape drawn from its coverage lies inside the image; the bound keeps the sums in range.
constexpr float kCoverPen = 4;
constexpr int kCoverSide = 1024, kCoverFar = 1 << 20;
// cairo blends an opaque colour through a shape's coverage rounding each product with 127.
constexpr int kCairoHalf = 127;

// The kept coverage of a w x h ellipse or box outline (`box`) at (x, y), stroked with `pen` or
// filled (pen null), where pixels within `visible` are drawn; null when cairo draws it.
const canvas_detail::ShapeCover* keptCover(bool box, const GpPen* pen, int x, int y, int w, int h, bool smooth,
                                           const Rect& visible) {
  if (w > kCoverSide || h > kCoverSide || std::abs(x) > kCoverFar || std::abs(y) > kCoverFar ||
      (pen && pen->width > kCoverPen))
    return nullptr;
  canvas_detail::ShapeKey key;
  key.box = box, key.w = w, key.h = h, key.smooth = smooth, key.fill = !pen;
  int margin = 2;
  if (pen) {
    key.penWidth = pen->width <= 1 ? 1.0f : pen->width;
    key.dash = int(pen->dash), key.join = int(pen->join);
    // A miter reaches at most its limit (10) of half pen widths past the path.
    margin += int(std::ceil(5 * key.penWidth));
  }
  auto path = [](cairo_t* cr, int px, int py, const void* ctx) {
    const auto* k = static_cast<const canvas_detail::ShapeKey*>(ctx);
    if (!k->fill) {
      GpPen p;
      p.width = k->penWidth, p.dash = DashStyle(k->dash), p.join = LineJoin(k->join);
      setPen(cr, p);
    }
    if (k->box)
      cairo_rectangle(cr, px, py, k->w, k->h);
    else
      ellipsePath(cr, px, py, k->w, k->h);
  };
  const canvas_detail::ShapeCover* whole = canvas_detail::shapeCover(key, margin, path, &key);
  if (!whole || whole->w == 0) return whole;
  const Rect ink{x + whole->x, y + whole->y, x + whole->x + whole->w, y + whole->y + whole->h};
  const bool inside =
      ink.left >= visible.left && ink.top >= visible.top && ink.right <= visible.right && ink.bottom <= visible.bottom;
  const bool hidden =
      ink.right <= visible.left || ink.bottom <= visible.top || ink.left >= visible.right || ink.top >= visible.bottom;
  if (inside || hidden) return whole;
  // Cut by the clip or the image's edge, cairo crops the shape by rules of its own: the coverage
  // is made for the visible part of the box the shape may touch.
  key.cut = true;
  key.cx = std::max(visible.left - x, -margin), key.cy = std::max(visible.top - y, -margin);
  key.cw = std::min(visible.right - x, w + margin + 1) - key.cx;
  key.ch = std::min(visible.bottom - y, h + margin + 1) - key.cy;
  return canvas_detail::shapeCover(key, margin, path, &key);
}
}  // namespace

GpStatus Graphics::drawRectangle(const GpPen& pen, int x, int y, int w, int h) {
  // The queue waits: the direct outlines are queued behind it.
  Canvas::Pending::flushKeepingBands(c_);
  c_.log("gp.DrawRectangle", {double(x), double(y), double(w), double(h), double(pen.color), double(pen.width)});
  if (!validPen(pen)) return done(GpStatus::InvalidParameter);
  if (w < 0 || h < 0) return GpStatus::Ok;
  if (direct(pen.color) && pen.dash == DashStyle::Solid && (pen.join == LineJoin::Miter || pen.join == LineJoin::MiterClipped)) {
    // The pixels of cairo's mitred outline: centres within half the width of the edges.
    const double half = pen.width <= 1 ? 0.5 : std::min(pen.width / 2.0, double(kFar));
    auto lo = [&](double v) { return int(std::ceil(v - half)); };
    auto hi = [&](double v) { return int(std::ceil(v + half)); };
    const double x0 = sat(x), y0 = sat(y), x1 = x0 + sat(w), y1 = y0 + sat(h);
    c_.directRing(lo(x0), lo(y0), hi(x1), hi(y1), hi(x0), hi(y0), lo(x1), lo(y1), ARGB2COLORREF(pen.color));
    return GpStatus::Ok;
  }
  if (directLines() && (pen.color >> 24) != 0 && pen.width <= 1 && pen.dash == DashStyle::Solid && w > 0 && h > 0 &&
      (pen.join == LineJoin::Miter || pen.join == LineJoin::MiterClipped) && std::max(std::abs(x), std::abs(y)) < kFar &&
      std::max(w, h) < kFar) {
    // A one-pixel translucent outline, smoothed or not, covers whole pixels (its centre line runs
    // through pixel centres): four boxes that do not overlap, each blended once as cairo's one
    // stroke is.
    const int x1 = x + w, y1 = y + h;
    if ((pen.color >> 24) == 0xFF) {
      c_.directRing(x, y, x1 + 1, y1 + 1, x + 1, y + 1, x1, y1, ARGB2COLORREF(pen.color));
      return GpStatus::Ok;
    }
    c_.directBegin();
    const Rect b = c_.directBounds();
    blendBox(c_.px_, c_.pxStride_, b, x, y, x1 + 1, y + 1, 255, pen.color);
    blendBox(c_.px_, c_.pxStride_, b, x, y1, x1 + 1, y1 + 1, 255, pen.color);
    blendBox(c_.px_, c_.pxStride_, b, x, y + 1, x + 1, y1, 255, pen.color);
    blendBox(c_.px_, c_.pxStride_, b, x1, y + 1, x1 + 1, y1, 255, pen.color);
    cairo_surface_mark_dirty_rectangle(c_.target_, x, y, w + 1, h + 1);
    return GpStatus::Ok;
  }
  // Smoothed wider pens, dashes and round or bevelled corners: cairo's coverage, kept per box.
  if (directAny(pen.color))
    if (const canvas_detail::ShapeCover* m = keptCover(true, &pen, x, y, w, h, aa_, c_.directBounds())) {
      Canvas::Pending::queueCover(c_, x + m->x, y + m->y, m->w, m->h, m->a.data(), ARGB2COLORREF(pen.color), kCairoHalf);
      return GpStatus::Ok;
    }
  c_.flush();
  apply();
  setPen(c_.cr_, pen);
  cairo_rectangle(c_.cr_, x, y, w, h);
  cairo_stroke(c_.cr_);
  c_.checkCairo();
  return GpStatus::Ok;
}

GpStatus Graphics::fillRectangle(const GpBrush& brush, int x, int y, int w, int h) {
  Canvas::Pending::flushKeepingBands(c_);
  c_.log("gp.FillRectangle", {double(x), double(y), double(w), double(h), double(brush.color)});
  if (w <= 0 || h <= 0) return GpStatus::Ok;
  // Whole-pixel edges: smoothing changes no pixel of an opaque box, so it needs no path either.
  if (directAny(brush.color)) {
    c_.directBox(sat(x), sat(y), sat(x) + sat(w), sat(y) + sat(h), ARGB2COLORREF(brush.color));
    return GpStatus::Ok;
  }
  // Translucent boxes stay with cairo: pixman blends long runs of one colour quicker.
  c_.flush();
  apply();
  sourceArgb(c_.cr_, brush.color);
  cairo_rectangle(c_.cr_, x, y, w, h);
  cairo_fill(c_.cr_);
  c_.checkCairo();
  return GpStatus::Ok;
}

namespace {
// What cairo's fill of a whole-pixel box leaves on pixels that held `under`, by class: rows top,
// middle and bottom, columns left, middle and right (smoothed, each edge covers half a pixel on
// either side of the box's edge; the corners a quarter). Read off a small box cairo fills itself,
// so the answer is its rounding, not a copy of it. The last answer is kept: a column of panes
// asks the same for every pane.
struct BoxOver {
  COLORREF at[3][3] = {};
};
const BoxOver* SampleBoxOver(ARGB color, COLORREF under, bool smooth) {
  thread_local ARGB lastColor = 0;
  thread_local COLORREF lastUnder = CLR_INVALID;
  thread_local bool lastSmooth = false;
  thread_local BoxOver last;
  if (color == lastColor && under == lastUnder && smooth == lastSmooth) return &last;
  cairo_surface_t* s = newImage(5, 5, under);
  cairo_t* cr = cairo_create(s);
  cairo_translate(cr, 0.5, 0.5);  // the base transform of every fill
  cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  sourceArgb(cr, color);
  cairo_rectangle(cr, 1, 1, 2, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        std::uint32_t px = 0;
        std::memcpy(&px, data + (r + 1) * stride + 4 * (c + 1), sizeof px);
        last.at[r][c] = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
      }
  }
  cairo_surface_destroy(s);
  if (!ok) {
    lastUnder = CLR_INVALID;
    return nullptr;
  }
  lastColor = color, lastUnder = under, lastSmooth = smooth;
  return &last;
}
}  // namespace

GpStatus Graphics::fillRectangleOver(const GpBrush& brush, int x, int y, int w, int h, COLORREF under) {
  const long long reach = std::max({std::llabs(x), std::llabs(y), static_cast<long long>(w), static_cast<long long>(h)});
  const bool sampled = (brush.color >> 24) != 0xFF && under != CLR_INVALID && directAny(0xFF000000u) && w >= 2 &&
                       h >= 2 && reach < kFar;
  const BoxOver* box = sampled ? SampleBoxOver(brush.color, under, aa_) : nullptr;
  if (!box) {
    if (w > 0 && h > 0) c_.fillSolidRect(Rect{sat(x), sat(y), sat(x) + sat(w), sat(y) + sat(h)}, under);
    return fillRectangle(brush, x, y, w, h);
  }
  Canvas::Pending::flushKeepingBands(c_);
  c_.log("gp.FillRectangle", {double(x), double(y), double(w), double(h), double(brush.color)});
  // The last row and column of classes lie on the ring, which holds `under` already.
  const int xs[4] = {x, x + 1, x + w, x + w + 1}, ys[4] = {y, y + 1, y + h, y + h + 1};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if ((r < 2 && c < 2) || box->at[r][c] != under) c_.directBox(xs[c], ys[r], xs[c + 1], ys[r + 1], box->at[r][c]);
  return GpStatus::Ok;
}


GpStatus Graphics::drawEllipse(const GpPen& pen, int x, int y, int w, int h) {
  Canvas::Pending::flushKeepingBands(c_);
  c_.log("gp.DrawEllipse", {double(x), double(y), double(w), double(h), double(pen.color), double(pen.width)});
  if (!validPen(pen)) return done(GpStatus::InvalidParameter);
  if (w <= 0 || h <= 0) return GpStatus::Ok;
  if (directAny(pen.color))
    if (const canvas_detail::ShapeCover* m = keptCover(false, &pen, x, y, w, h, aa_, c_.directBounds())) {
      Canvas::Pending::queueCover(c_, x + m->x, y + m->y, m->w, m->h, m->a.data(), ARGB2COLORREF(pen.color), kCairoHalf);
      return GpStatus::Ok;
    }
  Canvas::Pending::flushBands(c_);
  apply();
  setPen(c_.cr_, pen);
  ellipsePath(c_.cr_, x, y, w, h);
  cairo_stroke(c_.cr_);
  c_.checkCairo();
  return GpStatus::Ok;
}

GpStatus Graphics::fillEllipse(const GpBrush& brush, int x, int y, int w, int h) {
  Canvas::Pending::flushKeepingBands(c_);
  c_.log("gp.FillEllipse", {double(x), double(y), double(w), double(h), double(brush.color)});
  if (w <= 0 || h <= 0) return GpStatus::Ok;
  if (directAny(brush.color))
    if (const canvas_detail::ShapeCover* m = keptCover(false, nullptr, x, y, w, h, aa_, c_.directBounds())) {
      Canvas::Pending::queueCover(c_, x + m->x, y + m->y, m->w, m->h, m->a.data(), ARGB2COLORREF(brush.color), kCairoHalf);
      return GpStatus::Ok;
    }
  Canvas::Pending::flushBands(c_);
  apply();
  sourceArgb(c_.cr_, brush.color);
  ellipsePath(c_.cr_, x, y, w, h);
  cairo_fill(c_.cr_);
  c_.checkCairo();
  return GpStatus::Ok;
}

GpStatus Graphics::fillPolygon(const GpBrush& brush, std::span<const Point> pts) {
  Canvas::Pending::flushKeepingBands(c_);
  if (c_.log_) {
    CanvasCall call{"gp.FillPolygon", {double(brush.color)}, {}};
    for (const Point& p : pts) {
      call.args.push_back(p.x);
      call.args.push_back(p.y);
    }
    c_.log_->push_back(std::move(call));
  }
  if (pts.empty()) return done(GpStatus::InvalidParameter);
  if (pts.size() < 3) return GpStatus::Ok;
  if (aa_ && directLines()) {
    std::unique_ptr<BandQueue>& q = c_.pending_->bands;
    if (!q) q = std::make_unique<BandQueue>();
    if (q->items.size() >= kMaxQueued) Canvas::Pending::flushBands(c_);
    BandFill fill{};
    const Rect clip = c_.directBounds();
    switch (PlanFillAA(clip, pts, brush.color, fill, q->edges)) {
      case FillPlan::Nothing:
        return GpStatus::Ok;
      case FillPlan::Queued:
        q->items.push_back({BandQueue::Kind::Fill, q->fills.size(), fill.top, fill.top + fill.h});
        q->fills.push_back(fill);
        q->left = std::min(q->left, std::max(fill.left, clip.left));
        q->right = std::max(q->right, std::min(fill.left + fill.w, clip.right));
        return GpStatus::Ok;
      case FillPlan::Cairo:
        break;
    }
  }
  c_.flush();
  apply();
  sourceArgb(c_.cr_, brush.color);
  cairo_new_path(c_.cr_);
  cairo_move_to(c_.cr_, pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(c_.cr_, pts[i].x, pts[i].y);
  cairo_close_path(c_.cr_);
  cairo_set_fill_rule(c_.cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(c_.cr_);
  cairo_set_fill_rule(c_.cr_, CAIRO_FILL_RULE_WINDING);
  c_.checkCairo();
  return GpStatus::Ok;
}

GpStatus Graphics::drawString(std::wstring_view text, const FontHandle& font, PointF at, ARGB color) {
  // The queue waits: a label that goes the direct way is queued behind it (see directText).
  Canvas::Pending::flushKeepingBands(c_);
  c_.log("gp.DrawString", {at.x, at.y, double(color), font ? double(font->id()) : 0.0}, text);
  if (!font || !finite(at.x) || !finite(at.y)) return done(GpStatus::InvalidParameter);
  if (text.empty()) return GpStatus::Ok;
  const canvas_detail::ShapedText& t = shape(*font, text);
  const FontMetrics& fm = font->metrics();
  // The base transform puts the point at +0.5 on the device.
  const double x = at.x + fm.emHeight / 6.0, y = at.y + fm.ascent - t.baseline;
  if ((color >> 24) == 0xFF && directLines() && Canvas::Pending::directText(c_, *font, text, x + 0.5, y + 0.5, ARGB2COLORREF(color)))
    return GpStatus::Ok;
  Canvas::Pending::flushBands(c_);
  apply();
  sourceArgb(c_.cr_, color);
  cairo_move_to(c_.cr_, at.x + fm.emHeight / 6.0, at.y + fm.ascent - t.baseline);
  pango_cairo_show_layout(c_.cr_, t.layout);
  cairo_new_path(c_.cr_);
  c_.checkCairo();
  return GpStatus::Ok;
}

RectF Graphics::measureString(std::wstring_view text, const FontHandle& font) const {
  if (!font || text.empty()) return RectF{};
  const canvas_detail::ShapedText& t = shape(*font, text);
  const FontMetrics& fm = font->metrics();
  return RectF{0, 0, float(t.width + fm.emHeight / 3.0), fm.lineSpacing};
}

float Graphics::measureStringWidth(std::wstring_view text, const FontHandle& font) const {
  return measureString(text, font).width;
}

float Graphics::lineHeight(const FontHandle& font) const { return font ? font->metrics().lineSpacing : 0.0f; }

// ---------------- back ends ----------------

namespace {
cairo_surface_t* newBackImage(int w, int h, COLORREF fill);
}  // namespace

// Over pooled pixel memory like the back buffers: off-screen paints of a full pane want its large
// pages as much.
ImageCanvas::ImageCanvas(int width, int height, int dpi, COLORREF background)
    : Canvas(newBackImage(width, height, background), std::max(width, 1), std::max(height, 1), dpi, nullptr) {
  surface_ = target();
  enableDirect();
}

// The context holds its own reference to the target, so each owner releases only its own.
ImageCanvas::~ImageCanvas() { cairo_surface_destroy(surface_); }

COLORREF ImageCanvas::pixel(int x, int y) {
  flush();
  return readPixel(surface_, x, y);
}

GpStatus ImageCanvas::writePng(const std::string& path) {
  flush();
  return writePngFile(surface_, path);
}

cairo_surface_t* ImageCanvas::surface() {
  flush();
  cairo_surface_flush(surface_);
  return surface_;
}

namespace {

// Pixel memory of released back buffers, kept for the next ones. Memory fresh from the system
// costs a page fault per 4 KB on its first touch, and on some virtual machines each of these is
// dear: the two buffers of a full-HD pane then cost more than drawing its first frame. A pane
// opened, resized or reopened after another takes what that one gave back.
class PixelPool {
 public:
  static PixelPool& instance() {
    static PixelPool* pool = new PixelPool;  // never destroyed: surfaces may outlive statics
    return *pool;
  }
  // A block of at least size bytes; a kept one when one fits without wasting half of it.
  void* take(std::size_t size, std::size_t& capacity) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      std::size_t best = blocks_.size();
      for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].size >= size && blocks_[i].size / 2 <= size &&
            (best == blocks_.size() || blocks_[i].size < blocks_[best].size))
          best = i;
      if (best != blocks_.size()) {
        Block b = blocks_[best];
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(best));
        held_ -= b.size;
        capacity = b.size;
        return b.data;
      }
    }
    return plat::big_alloc(size, capacity);
  }
  // Kept up to a bound, oldest given back first beyond it.
  void give(void* data, std::size_t size) {
    std::vector<Block> release;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      blocks_.push_back({data, size});
      held_ += size;
      while (held_ > kMaxHeld && !blocks_.empty()) {
        release.push_back(blocks_.front());
        held_ -= blocks_.front().size;
        blocks_.erase(blocks_.begin());
      }
    }
    for (const Block& b : release) plat::big_free(b.data, b.size);
  }

 private:
  static constexpr std::size_t kMaxHeld = std::size_t(96) << 20;
  struct Block {
    void* data;
    std::size_t size;
  };
  std::mutex mutex_;
  std::vector<Block> blocks_;
  std::size_t held_ = 0;
};

struct PooledPixels {
  void* data;
  std::size_t capacity;
};
const cairo_user_data_key_t kPooledKey{};

void givePixelsBack(void* p) {
  auto* pixels = static_cast<PooledPixels*>(p);
  PixelPool::instance().give(pixels->data, pixels->capacity);
  delete pixels;
}

// newImage over pooled pixel memory.
cairo_surface_t* newBackImage(int w, int h, COLORREF fill) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
  if (stride <= 0) return newImage(w, h, fill);
  auto* pixels = new PooledPixels{nullptr, 0};
  pixels->data = PixelPool::instance().take(std::size_t(stride) * std::size_t(h), pixels->capacity);
  if (!pixels->data) {
    delete pixels;
    return newImage(w, h, fill);
  }
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels->data), CAIRO_FORMAT_RGB24, w, h, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kPooledKey, pixels, givePixelsBack) != CAIRO_STATUS_SUCCESS) {
    givePixelsBack(pixels);
    cairo_surface_destroy(s);
    return newImage(w, h, fill);
  }
  cairo_t* cr = cairo_create(s);
  sourceRgb(cr, fill);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

}  // namespace

BackBuffer::BackBuffer(int width, int height, int dpi)
    : Canvas(newBackImage(width, height, RGB(255, 255, 255)), std::max(width, 1), std::max(height, 1), dpi, nullptr) {
  surface_ = target();
  enableDirect();
}

BackBuffer::~BackBuffer() { cairo_surface_destroy(surface_); }

bool BackBuffer::resize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == this->width() && height == this->height()) return false;
  cairo_surface_t* s = newBackImage(width, height, RGB(255, 255, 255));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    fail(fromCairo(cairo_surface_status(s)));
    cairo_surface_destroy(s);
    return false;
  }
  retarget(s, width, height);
  cairo_surface_destroy(surface_);
  surface_ = s;
  enableDirect();
  return true;
}

cairo_surface_t* BackBuffer::surface() {
  flush();
  cairo_surface_flush(surface_);
  return surface_;
}

unsigned char* BackBuffer::data() { return cairo_image_surface_get_data(surface()); }

int BackBuffer::stride() const { return cairo_image_surface_get_stride(surface_); }

COLORREF BackBuffer::pixel(int x, int y) {
  flush();
  return readPixel(surface_, x, y);
}

void BackBuffer::blitTo(cairo_t* dst, const Rect& area) {
  Rect r{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width()), std::min(area.bottom, height())};
  if (!dst || r.isEmpty()) return;
  cairo_surface_t* s = surface();
  cairo_save(dst);
  cairo_set_operator(dst, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(dst, s, 0, 0);
  cairo_rectangle(dst, r.left, r.top, r.width(), r.height());
  cairo_fill(dst);
  cairo_restore(dst);
}

namespace {
cairo_surface_t* newRecording(int w, int h) {
  cairo_rectangle_t extents{0, 0, double(std::max(w, 1)), double(std::max(h, 1))};
  return cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extents);
}
}  // namespace

RecordingCanvas::RecordingCanvas(int width, int height, int dpi)
    : Canvas(newRecording(width, height), std::max(width, 1), std::max(height, 1), dpi, &calls_) {}

RecordingCanvas::~RecordingCanvas() { cairo_surface_destroy(target()); }

MeasureCanvas::MeasureCanvas(int dpi) : Canvas(newImage(1, 1, RGB(255, 255, 255)), 1, 1, dpi, nullptr) {}

MeasureCanvas::~MeasureCanvas() { cairo_surface_destroy(target()); }

// ---- contrast ----------------------------------------------------------------------------------

namespace {
double Luminance(COLORREF c) {
  auto channel = [](BYTE v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}
}  // namespace

double ContrastRatio(COLORREF a, COLORREF b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF ReadableOn(COLORREF c, COLORREF back, double minRatio) {
  // darkening only helps against a background lighter than the colour
  if (Luminance(back) < Luminance(c)) return c;
  for (int step = 0; step <= 64 && ContrastRatio(c, back) < minRatio; ++step) {
    auto darker = [](BYTE v) { return static_cast<BYTE>(v * 15 / 16); };
    const COLORREF next = RGB(darker(GetRValue(c)), darker(GetGValue(c)), darker(GetBValue(c)));
    if (next == c) break;
    c = next;
  }
  return c;
}

}  // namespace plat
