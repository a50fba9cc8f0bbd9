// Circles and ellipses blended from kept coverage against cairo drawing the same calls.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <numbers>
#include <string>

#include "platform/canvas.h"
#include "platform/canvas/bandworkers.h"
#include "platform/canvas/shapecover.h"

using namespace plat;

namespace {

constexpr int kCoverW = 420, kCoverH = 200;
constexpr COLORREF kBlackPixel = RGB(0, 0, 0);

// Coloured stripes both ways, so a wrong blend or a moved pixel shows.
void stripes(ImageCanvas& c) {
  for (int x = 0; x < kCoverW; x += 7) c.fillSolidRect(Rect{x, 0, x + 4, kCoverH}, RGB(BYTE(5 * x), 120, BYTE(250 - x / 2)));
  for (int y = 0; y < kCoverH; y += 9) c.fillSolidRect(Rect{0, y, kCoverW, y + 3}, RGB(40, BYTE(3 * y), 200));
}

// An ellipse (or a box's outline) as cairo draws it for the canvas: base transform, pen and path
// as the canvas sets them.
void cairoEllipse(ImageCanvas& c, const GpPen* pen, COLORREF colour, bool smooth, int x, int y, int w, int h,
                  bool box = false) {
  cairo_t* cr = c.cairo();
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_translate(cr, 0.5, 0.5);
  cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
  cairo_new_path(cr);
  if (box) {
    cairo_rectangle(cr, x, y, w, h);
  } else {
    cairo_save(cr);
    cairo_translate(cr, x + w / 2.0, y + h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
  }
  if (pen) {
    const double lw = pen->width <= 1 ? 1.0 : pen->width;
    cairo_set_line_width(cr, lw);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, pen->join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : pen->join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10);
    const double dot[] = {lw, lw}, dashDot[] = {3 * lw, lw, lw, lw};
    if (pen->dash == DashStyle::Dot) cairo_set_dash(cr, dot, 2, 0);
    if (pen->dash == DashStyle::DashDot) cairo_set_dash(cr, dashDot, 4, 0);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

int differing(ImageCanvas& a, ImageCanvas& b) {
  int n = 0;
  for (int y = 0; y < kCoverH; ++y)
    for (int x = 0; x < kCoverW; ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

struct Shape {
  int w, h;
};
constexpr Shape kShapes[] = {{1, 1}, {2, 3}, {4, 4}, {7, 6}, {21, 21}, {61, 40}, {300, 120}};
// Whole, near the image's corner (kNear: placed by the shape's size), and cut by each edge of the
// image; with the clip on, cut by it too.
constexpr int kNear = 1 << 20;
constexpr Point kPoints[] = {{kNear, 0}, {28, 20}, {30, 40}, {97, 13}, {-3, 60},
                             {160, -2},  {kCoverW - 20, 90}, {200, kCoverH - 15}, {-40, -30}};
constexpr COLORREF kColours[] = {RGB(0, 0, 0), RGB(200, 30, 90), RGB(128, 128, 128), RGB(255, 255, 255)};

}  // namespace

// Every pen up to the kept ones' widths, dashed or not, smoothed or not, and fills: the pixels
// blended from the kept coverage are cairo's, wherever the shape lies and however the clip or
// the image's edge cuts it (cairo's crop differs from the whole shape's coverage cut). Box
// outlines go this way where the canvas cannot set them as boxes of whole pixels (smoothed pens
// wider than one pixel, dashes, round or bevelled corners), and never share an ellipse's coverage.
TEST(ShapeCover, KeptShapesDrawTheSamePixelsAsCairo) {
  struct Pen {
    bool box, fill;
    GpPen pen;
  };
  const Pen pens[] = {{false, true, {}},
                      {false, false, {0, 1, DashStyle::Solid, LineJoin::Miter}},
                      {false, false, {0, 0.5f, DashStyle::Dot, LineJoin::Miter}},
                      {false, false, {0, 2, DashStyle::Solid, LineJoin::Miter}},
                      {false, false, {0, 2, DashStyle::Dot, LineJoin::Round}},
                      {false, false, {0, 3, DashStyle::DashDot, LineJoin::Bevel}},
                      {false, false, {0, 6, DashStyle::Solid, LineJoin::Miter}},  // drawn by cairo
                      {true, false, {0, 2, DashStyle::Solid, LineJoin::Miter}},
                      {true, false, {0, 3, DashStyle::Solid, LineJoin::Miter}},
                      {true, false, {0, 1, DashStyle::Dot, LineJoin::Miter}},
                      {true, false, {0, 2, DashStyle::DashDot, LineJoin::Miter}},
                      {true, false, {0, 2, DashStyle::Solid, LineJoin::Round}},
                      {true, false, {0, 4, DashStyle::Solid, LineJoin::Bevel}},
                      {true, false, {0, 6, DashStyle::Solid, LineJoin::Round}}};  // drawn by cairo
  int compared = 0;
  for (const Pen& p : pens)
    for (bool smooth : {false, true})
      for (bool clipped : {false, true}) {
        ImageCanvas kept(kCoverW, kCoverH), plain(kCoverW, kCoverH);
        stripes(kept);
        stripes(plain);
        if (clipped) {
          kept.setClip(Rect{25, 17, 380, 171});
          plain.setClip(Rect{25, 17, 380, 171});
        }
        Graphics g(kept);
        g.setSmoothing(smooth);
        std::size_t i = 0;
        for (const Shape& s : kShapes)
          for (Point at : kPoints) {
            // Ink inside, though the reach cairo reckons for a miter pen crosses the image's edge.
            if (at.x == kNear) at = Point{kCoverW - s.w - 3, kCoverH - s.h - 3};
            const COLORREF colour = kColours[i++ % std::size(kColours)];
            GpPen pen = p.pen;
            pen.color = COLORREF2ARGB(colour);
            if (p.fill) {
              g.fillEllipse(GpBrush{COLORREF2ARGB(colour)}, at.x, at.y, s.w, s.h);
            } else if (p.box) {
              // An ellipse of the same size first: the box must not be drawn from its coverage.
              if (i == 3) {
                g.drawEllipse(pen, at.x, at.y, s.w, s.h);
                cairoEllipse(plain, &p.pen, colour, smooth, at.x, at.y, s.w, s.h);
              }
              g.drawRectangle(pen, at.x, at.y, s.w, s.h);
            } else {
              g.drawEllipse(pen, at.x, at.y, s.w, s.h);
            }
            cairoEllipse(plain, p.fill ? nullptr : &p.pen, colour, smooth, at.x, at.y, s.w, s.h, p.box);
          }
        ASSERT_EQ(differing(kept, plain), 0) << "box " << p.box << " fill " << p.fill << " width " << p.pen.width
                                             << " dash " << int(p.pen.dash) << " join " << int(p.pen.join) << " smooth "
                                             << smooth << " clipped " << clipped;
        ++compared;
      }
  EXPECT_EQ(compared, int(std::size(pens)) * 2 * 2);
}

// One coverage per shape, not per position: circles along a pane make it once and have cairo's
// pixels at every place; the part the image's edge leaves of them makes one more, wherever along
// the edge; a shape of another size, pen or smoothing makes its own.
TEST(ShapeCover, EqualShapesShareOneCoverage) {
  constexpr int kPane = 1920;
  ImageCanvas c(kPane, kCoverH), plain(kPane, kCoverH);
  Graphics g(c);
  g.setSmoothing(true);
  const GpPen pen{0xFF102030, 2, DashStyle::Dot};
  const std::size_t before = canvas_detail::shapeCoversMade();
  for (int x = 5; x + 40 < kPane; x += 11) {
    const int y = 20 + x % 9;
    g.drawEllipse(pen, x, y, 33, 27);
    g.fillEllipse(GpBrush{0xFF902030}, x + 3, y + 40, 30, 30);
    cairoEllipse(plain, &pen, RGB(0x10, 0x20, 0x30), true, x, y, 33, 27);
    cairoEllipse(plain, nullptr, RGB(0x90, 0x20, 0x30), true, x + 3, y + 40, 30, 30);
  }
  EXPECT_EQ(canvas_detail::shapeCoversMade() - before, 2u);
  int diff = 0;
  for (int y = 0; y < kCoverH; ++y)
    for (int x = 0; x < kPane; ++x) diff += c.pixel(x, y) != plain.pixel(x, y);
  EXPECT_EQ(diff, 0);
  for (int i = 0; i < 10; ++i) g.drawEllipse(pen, -12, 15 * i + 20, 33, 27);
  EXPECT_EQ(canvas_detail::shapeCoversMade() - before, 3u);
  g.drawEllipse(GpPen{0xFF102030, 3, DashStyle::Dot}, 50, 50, 33, 27);
  g.drawEllipse(pen, 50, 50, 33, 28);
  g.drawEllipse(GpPen{0xFF102030, 2}, 50, 50, 33, 27);
  g.setSmoothing(false);
  g.drawEllipse(pen, 50, 50, 33, 27);
  EXPECT_EQ(canvas_detail::shapeCoversMade() - before, 7u);
}

// The kept coverages stay bounded in count and bytes however many shapes a pane draws, and
// drawing goes on right after the store is emptied.
TEST(ShapeCover, KeptCoverageStaysBounded) {
  ImageCanvas c(1000, 1000);
  Graphics g(c);
  g.setSmoothing(true);
  std::size_t most = 0, mostBytes = 0;
  for (int w = 1; w <= 520; ++w)
    for (int h = 1; h <= 4; ++h) {
      g.drawEllipse(GpPen{0xFF000000, 1}, 100, 100, w, h);
      most = std::max(most, canvas_detail::shapeCoversKept());
    }
  EXPECT_LE(most, 2048u);
  for (int w = 900; w < 940; ++w) {
    g.fillEllipse(GpBrush{0xFF000000}, 10, 10, w, 900);
    mostBytes = std::max(mostBytes, canvas_detail::shapeCoverBytes());
  }
  EXPECT_LT(mostBytes, std::size_t(17) << 20);
  EXPECT_EQ(c.pixel(10 + 470, 10 + 450), kBlackPixel);
}

// An ellipse between two lines is blended in its place in the queue: over the line drawn before
// it, under the one drawn after, and the queue is drawn once, at the end.
TEST(ShapeCover, EllipsesKeepTheirPlaceAmongQueuedLines) {
  ImageCanvas kept(kCoverW, kCoverH), plain(kCoverW, kCoverH);
  stripes(kept);
  stripes(plain);
  const GpPen line{0xFF0000FF, 1};
  const COLORREF fill = RGB(250, 200, 0);
  Graphics g(kept), gp(plain);
  for (Graphics* x : {&g, &gp}) x->setSmoothing(true);
  const unsigned long long flushes = canvas_detail::bandQueueFlushes();
  g.drawLine(line, 10, 30, 200, 80);
  g.fillEllipse(GpBrush{COLORREF2ARGB(fill)}, 40, 20, 120, 70);
  g.drawLine(line, 10, 80, 200, 30);
  kept.surface();
  EXPECT_EQ(canvas_detail::bandQueueFlushes() - flushes, 1u);
  // The same, drawn one at a time.
  gp.drawLine(line, 10, 30, 200, 80);
  plain.surface();
  cairoEllipse(plain, nullptr, fill, true, 40, 20, 120, 70);
  gp.drawLine(line, 10, 80, 200, 30);
  EXPECT_EQ(differing(kept, plain), 0);
  // Inside the ellipse, the first line is hidden and the second shows.
  int hidden = 0, shown = 0;
  for (int y = 59; y < 65; ++y) hidden += kept.pixel(130, y) == fill;
  for (int y = 62; y < 68; ++y) shown += kept.pixel(70, y) != fill;
  EXPECT_EQ(hidden, 6);
  EXPECT_GT(shown, 0);
}
