// The drawing canvas: one cairo context with two faces.
//  - Canvas itself is the GDI face: opaque, not anti-aliased, pixel (x,y) is [x,x+1)x[y,y+1).
//  - Graphics is the GDI+ face over a Canvas: alpha, optional anti-aliasing, pixel centres at
//    integer coordinates (a +0.5 base translation under the world transform).
// Both draw at once into the same context, so interleaved calls keep their order.
// Back ends: ImageCanvas (off-screen, PNG), BackBuffer (a window's back buffer), RecordingCanvas
// (logs every call) and MeasureCanvas (text measurement outside painting).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas_records.h"
#include "platform/types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace plat {

using ARGB = std::uint32_t;  // 0xAARRGGBB

constexpr ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
  return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | ARGB(b);
}
constexpr ARGB COLORREF2ARGB(COLORREF c, BYTE alpha = 255) {
  return MakeARGB(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}
constexpr COLORREF ARGB2COLORREF(ARGB c) { return RGB(BYTE(c >> 16), BYTE(c >> 8), BYTE(c)); }

// The contrast ratio of two colours as accessibility guidelines define it: 1 (the same) to 21
// (black on white), from their relative luminances.
double ContrastRatio(COLORREF a, COLORREF b);
// c, or c darkened keeping its hue, so that it reaches minRatio against a light background:
// a pale pen still labels in its own colour, readably.
COLORREF ReadableOn(COLORREF c, COLORREF back, double minRatio);

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
struct PointF {
  float x = 0;
  float y = 0;
};
// left/top inclusive, right/bottom exclusive, as a platform RECT.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct RectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// The drawing status codes of the GDI+ face (same numbers). Not named Status: X11 headers define
// that as a macro.
enum class GpStatus : int {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  Win32Error = 7,
  WrongState = 8,
  FileNotFound = 10,
};

// ---- pens, brushes, fonts ----

enum class DashStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };
enum class LineJoin { Miter = 0, Bevel = 1, Round = 2, MiterClipped = 3 };

struct GpPen {
  ARGB color = 0xFF000000;
  float width = 1;  // <= 1 draws one device pixel
  DashStyle dash = DashStyle::Solid;
  LineJoin join = LineJoin::Miter;
  // Alpha from the low byte of the opacity; styles 0..4 pick the dash, others keep it solid.
  static GpPen fromRecord(const LOGPENcrx& rec);
  static GpPen fromRecord(const LOGPEN& rec);  // opaque
  friend bool operator==(const GpPen&, const GpPen&) = default;
};

struct GpBrush {
  ARGB color = 0xFF000000;
  // Only solid brushes exist: style and hatch are ignored. Opacity 0 draws at 40, > 255 at 255.
  static GpBrush fromRecord(const LOGBRUSHcrx& rec);
};

// GDI pens and brushes are always opaque.
struct GdiPen {
  COLORREF color = RGB(0, 0, 0);
  int width = 1;
  static GdiPen fromRecord(const LOGPEN& rec);
};
struct GdiBrush {
  COLORREF color = RGB(255, 255, 255);
  static GdiBrush fromRecord(const LOGBRUSH& rec) { return GdiBrush{rec.lbColor & 0xFFFFFFu}; }
};

struct FontMetrics {
  float emHeight = 0;     // pixels
  float ascent = 0;       // pixels above the baseline
  float descent = 0;      // pixels below it
  float lineSpacing = 0;  // ascent + descent + line gap (the GDI+ font height)
  int cellAscent = 0;     // the integer GDI text metrics
  int cellDescent = 0;
  int cellHeight = 0;  // cellAscent + cellDescent
};

class Font;
using FontHandle = std::shared_ptr<const Font>;

class Font {
 public:
  // Made from the stored record at a DPI; cached by record bytes and DPI. Escapement, orientation,
  // character set, precisions and quality are ignored. Never null: a face fontconfig cannot find
  // falls back to its nearest match.
  static FontHandle fromRecord(const LOGFONTcrx& rec, int dpi);
  static FontHandle fromLogFont(const LOGFONTW& lf, int dpi);
  // The window default font: the dialog face at 8 points.
  static FontHandle defaultFont(int dpi);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontMetrics& metrics() const { return metrics_; }
  COLORREF textColor() const { return textColor_; }
  const std::wstring& family() const { return family_; }  // after face mapping
  int weight() const { return weight_; }
  bool italic() const { return italic_; }
  bool underline() const { return underline_; }
  bool strikeOut() const { return strikeOut_; }
  std::uint64_t id() const { return id_; }

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  Font() = default;
  friend struct FontFactory;
  std::unique_ptr<Impl> impl_;
  FontMetrics metrics_;
  COLORREF textColor_ = 0;
  std::wstring family_;
  int weight_ = 400;
  bool italic_ = false;
  bool underline_ = false;
  bool strikeOut_ = false;
  std::uint64_t id_ = 0;
};

// The family that the platform's dialog faces ("MS Sans Serif", "Arial", "MS Shell Dlg", ...)
// are drawn with. Tests pin it; changing it empties the font cache.
void setUiFontFamily(std::wstring_view family);
std::wstring uiFontFamily();

// ---- owned pixel rectangles ----

class Image {
 public:
  Image() = default;
  Image(int width, int height);  // opaque black
  ~Image();
  Image(Image&& o) noexcept;
  Image& operator=(Image&& o) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  bool isEmpty() const { return surface_ == nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF pixel(int x, int y) const;  // CLR_INVALID (0xFFFFFFFF) outside
  void setPixel(int x, int y, COLORREF c);
  GpStatus writePng(const std::string& path) const;
  static Image readPng(const std::string& path, GpStatus* status = nullptr);
  cairo_surface_t* surface() const { return surface_; }

 private:
  friend class Canvas;
  explicit Image(cairo_surface_t* s);
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---- the canvas ----

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// One logged call of a RecordingCanvas: the operation, its numbers in call order (colours as
// their integer values) and its text, if any.
struct CanvasCall {
  std::string op;
  std::vector<double> args;
  std::wstring text;
};

class Graphics;

class Canvas {
 public:
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int dpi() const { return dpi_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The most recent failure of either face since the last call, then Ok again.
  GpStatus lastStatus();

  // State stack (SaveDC/RestoreDC): font, pen, brush, text and background colours, background
  // mode, text alignment and clip. saveState returns the new level (1, 2, ...); restoreState takes
  // a level or, when negative, a count back from the top. False when there is no such level.
  int saveState();
  bool restoreState(int level = -1);

  // GDI face. The select/set calls return the previous value.
  FontHandle selectFont(FontHandle font);  // null keeps the current font
  GdiPen selectPen(const GdiPen& pen);
  GdiBrush selectBrush(const GdiBrush& brush);
  COLORREF setTextColor(COLORREF c);
  COLORREF setBkColor(COLORREF c);
  int setBkMode(int mode);  // TRANSPARENT or OPAQUE
  UINT setTextAlign(UINT flags);
  const FontHandle& font() const { return st_.font; }
  const GdiPen& pen() const { return st_.pen; }
  const GdiBrush& brush() const { return st_.brush; }
  COLORREF textColor() const { return st_.textColor; }
  COLORREF bkColor() const { return st_.bkColor; }
  int bkMode() const { return st_.bkMode; }
  UINT textAlign() const { return st_.textAlign; }

  Point moveTo(int x, int y);  // returns the previous position
  bool lineTo(int x, int y);   // the end pixel is not drawn
  // Covers left..right-1 and top..bottom-1: brush inside (when filled), pen band inside the edge.
  bool rectangle(int left, int top, int right, int bottom, bool filled = true);
  bool fillSolidRect(const Rect& r, COLORREF c);
  bool textOut(int x, int y, std::wstring_view text);
  // DrawText with DT_CALCRECT, single line: {0, 0, width, cell height}; empty text gives empty.
  Rect measureTextGdi(std::wstring_view text) const;
  FontMetrics textMetrics() const { return st_.font->metrics(); }

  // One clip for both faces, in device pixels; replaces the previous clip.
  void setClip(const Rect& r);
  void resetClip();
  std::optional<Rect> clip() const { return st_.clip; }

  // Pixels: a plain copy of a rectangle into an owned image (outside the target reads black) and
  // back (clipped by the current clip), and a stretched copy of an image into a rectangle.
  Image copyRect(const Rect& r);
  bool pasteRect(const Image& img, Point at);
  bool stretchImage(const Image& img, const Rect& dst);

  // Completes any batched drawing; done by every call that reads pixels.
  void flush();
  // The context itself, for the window layer and tests; drawing through it bypasses the state
  // above (call flush first).
  cairo_t* cairo() const { return cr_; }

 protected:
  Canvas(cairo_surface_t* target, int width, int height, int dpi, std::vector<CanvasCall>* log);
  // Points the canvas at a new target (the back buffer after a resize); state returns to default.
  void retarget(cairo_surface_t* target, int width, int height);
  cairo_surface_t* target() const { return target_; }
  void fail(GpStatus s);
  // Lets the canvas write the pixels of an RGB24 image target directly.
  void enableDirect();

 private:
  friend class Graphics;
  struct State {
    FontHandle font;
    GdiPen pen;
    GdiBrush brush;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    std::optional<Rect> clip;
  };
  struct Pending;

  void resetState();
  void applyClip();
  void gdiMode();
  void checkCairo();
  void log(const char* op, std::initializer_list<double> args, std::wstring_view text = {});
  void flushPending();
  void fillBox(double x, double y, double w, double h);
  // Direct writes, limited to the clip and the target; false when the target is not an image.
  bool directBox(int left, int top, int right, int bottom, COLORREF c);
  bool directRing(int ol, int ot, int orr, int ob, int il, int it, int ir, int ib, COLORREF c);
  void startMask(const GpPen& pen, bool smooth);
  void compositeMask();
  Rect directBounds() const;
  void directBegin();

  cairo_surface_t* target_ = nullptr;
  cairo_t* cr_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int dpi_ = 96;
  GpStatus last_ = GpStatus::Ok;
  State st_;
  std::vector<State> stack_;
  Point pos_;
  std::unique_ptr<Pending> pending_;
  std::vector<CanvasCall>* log_ = nullptr;
  // Image targets are also written directly for opaque boxes and thin solid lines (the bulk of a
  // chart frame): boxes and unsmoothed axis lines give exactly cairo's pixels, other thin lines
  // step one pixel per step of their major axis, smoothed ones with coverage-weighted edges.
  std::uint32_t* px_ = nullptr;
  int pxStride_ = 0;  // in pixels

};

// The GDI+ face. Like a Graphics made on a device context: its own smoothing and world transform
// (both reset when made), the canvas's clip. Must not outlive its canvas.
class Graphics {
 public:
  explicit Graphics(Canvas& canvas);

  Canvas& canvas() { return c_; }
  // Smoothing modes by number: 2 (high quality), 4 (anti-alias) and 5 anti-alias, others do not.
  GpStatus setSmoothingMode(int mode);
  GpStatus setSmoothing(bool antialias);
  bool smoothing() const { return aa_; }

  GpStatus setClip(const Rect& r);  // replaces the canvas clip
  GpStatus resetClip();

  // World transform, prepended like the GDI+ defaults; "identity" is the +0.5 base.
  GpStatus translateTransform(float dx, float dy);
  GpStatus rotateTransform(float degrees);
  GpStatus pushTransform(PointF translate, float rotateDegrees);  // translate, then rotate prepended
  GpStatus resetTransform();

  GpStatus drawLine(const GpPen& pen, int x1, int y1, int x2, int y2);
  // Consecutive calls with the same pen where each starts at the previous end join as one line.
  GpStatus drawLines(const GpPen& pen, std::span<const Point> pts);
  GpStatus drawRectangle(const GpPen& pen, int x, int y, int w, int h);
  GpStatus fillRectangle(const GpBrush& brush, int x, int y, int w, int h);
  // The box as filling it with `under` and then fillRectangle would leave it, whatever it held,
  // where the pixel ring round it holds `under` (a frame being cleared): a translucent brush goes
  // down as the opaque colours its blend gives, inside and (smoothed) on the half-covered edges.
  GpStatus fillRectangleOver(const GpBrush& brush, int x, int y, int w, int h, COLORREF under);
  GpStatus drawEllipse(const GpPen& pen, int x, int y, int w, int h);
  GpStatus fillEllipse(const GpBrush& brush, int x, int y, int w, int h);
  GpStatus fillPolygon(const GpBrush& brush, std::span<const Point> pts);  // even-odd rule

  // Text at a point, no layout rectangle and no string format. The box starts at the point and
  // holds the text with 1/6 em padding at either end; the ink lies inside measureString's box.
  GpStatus drawString(std::wstring_view text, const FontHandle& font, PointF at, ARGB color);
  RectF measureString(std::wstring_view text, const FontHandle& font) const;
  float measureStringWidth(std::wstring_view text, const FontHandle& font) const;
  float lineHeight(const FontHandle& font) const;  // the font's line spacing in pixels

 private:
  void apply();
  bool direct(ARGB color) const;     // unsmoothed, opaque, base transform, image target
  bool directAny(ARGB color) const;  // the same, smoothed or not
  bool directLines() const;          // thin lines of any alpha, smoothed or not
  GpStatus done(GpStatus s);
  Canvas& c_;
  bool aa_ = false;
  double world_[6] = {1, 0, 0, 1, 0, 0};  // xx, yx, xy, yy, x0, y0
};

// Off-screen image, opaque, initially filled with a background colour.
class ImageCanvas : public Canvas {
 public:
  ImageCanvas(int width, int height, int dpi = 96, COLORREF background = RGB(255, 255, 255));
  ~ImageCanvas() override;
  COLORREF pixel(int x, int y);  // CLR_INVALID outside
  GpStatus writePng(const std::string& path);
  cairo_surface_t* surface();  // flushed

 private:
  cairo_surface_t* surface_;
};

// A window's back buffer: each paint draws the full frame here, then the window layer copies it
// to the screen (blitTo on the window's cairo context).
class BackBuffer : public Canvas {
 public:
  BackBuffer(int width, int height, int dpi);
  ~BackBuffer() override;
  // New size: a fresh white buffer and default state; false (and nothing changed) when the size
  // is the same. Sizes below 1 become 1.
  bool resize(int width, int height);
  cairo_surface_t* surface();  // flushed; format RGB24
  unsigned char* data();       // flushed; rows of stride() bytes, 0x00RRGGBB per pixel
  int stride() const;
  COLORREF pixel(int x, int y);
  // Copies area (buffer coordinates, clipped to the buffer) to the same place on dst.
  void blitTo(cairo_t* dst, const Rect& area);

 private:
  cairo_surface_t* surface_;
};

// Logs every call (for geometry tests) and draws into a recording surface, so measurement and
// state behave as on any other canvas. Arguments are logged as given: coordinates first, then
// colours and widths ("Rectangle": l, t, r, b, filled, pen, brush; "LineTo": x1, y1, x2, y2, pen;
// "gp.DrawLines": colour, width, dash, then x, y pairs; "gp.FillPolygon": colour, then pairs).
class RecordingCanvas : public Canvas {
 public:
  RecordingCanvas(int width, int height, int dpi = 96);
  ~RecordingCanvas() override;
  const std::vector<CanvasCall>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

 private:
  std::vector<CanvasCall> calls_;
};

// Fixed DPI and no pixels: for layout steps that run outside painting.
class MeasureCanvas : public Canvas {
 public:
  explicit MeasureCanvas(int dpi = 96);
  ~MeasureCanvas() override;
};

}  // namespace plat
