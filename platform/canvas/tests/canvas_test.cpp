// Pixel probes of the canvas on off-screen images (no display).
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas/text_engine.h"

using namespace plat;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class CanvasTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setUiFontFamily(L"DejaVu Sans"); }
};

LOGFONTcrx fontRecord(int height, const char16_t* face = u"Arial", int weight = 400) {
  LOGFONTcrx r{};
  r.lf.lfHeight = height;
  r.lf.lfWeight = weight;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) r.lf.lfFaceName[i] = face[i];
  r.marker = 3300;
  r.dpi = 96;
  return r;
}

// Bounding box of the pixels in area that differ from the background; empty when none do.
Rect inkBox(ImageCanvas& c, const Rect& area, COLORREF background = kWhite) {
  Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  bool any = false;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (c.pixel(x, y) != background) {
        any = true;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return any ? box : Rect{};
}

int countInk(ImageCanvas& c, const Rect& area, COLORREF background = kWhite) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += c.pixel(x, y) != background;
  return n;
}

Rect whole(const Canvas& c) { return Rect{0, 0, c.width(), c.height()}; }

// A canvas over pixels of exactly the image's size (its rows packed): a write or read past the
// last one is caught by the address checker.
struct OverPixels : Canvas {
  OverPixels(cairo_surface_t* s, int w, int h) : Canvas(s, w, h, 96, nullptr) { enableDirect(); }
};

// ---------------- GDI face ----------------

TEST_F(CanvasTest, GdiRectangleCoversLeftTopButNotRightBottom) {
  ImageCanvas c(40, 40);
  c.selectPen(GdiPen{kBlack, 1});
  c.selectBrush(GdiBrush{kRed});
  ASSERT_TRUE(c.rectangle(10, 10, 20, 20));
  EXPECT_EQ(inkBox(c, whole(c)), (Rect{10, 10, 20, 20}));
  // The pen is a one-pixel band inside the edge, the brush fills the rest.
  for (int i = 10; i < 20; ++i) {
    EXPECT_EQ(c.pixel(i, 10), kBlack) << i;
    EXPECT_EQ(c.pixel(i, 19), kBlack) << i;
    EXPECT_EQ(c.pixel(10, i), kBlack) << i;
    EXPECT_EQ(c.pixel(19, i), kBlack) << i;
  }
  EXPECT_EQ(countInk(c, Rect{11, 11, 19, 19}, kRed), 0);

  // Unfilled: only the band; a wide pen stays inside; swapped corners are the same box.
  ImageCanvas d(40, 40);
  d.rectangle(30, 30, 5, 5, false);
  EXPECT_EQ(inkBox(d, whole(d)), (Rect{5, 5, 30, 30}));
  EXPECT_EQ(d.pixel(6, 6), kWhite);
  ImageCanvas e(40, 40);
  e.selectPen(GdiPen{kBlue, 3});
  e.selectBrush(GdiBrush{kRed});
  e.rectangle(10, 10, 20, 20);
  EXPECT_EQ(inkBox(e, whole(e)), (Rect{10, 10, 20, 20}));
  EXPECT_EQ(e.pixel(12, 15), kBlue);
  EXPECT_EQ(e.pixel(13, 15), kRed);
  EXPECT_EQ(e.pixel(17, 15), kBlue);
  EXPECT_EQ(e.pixel(16, 15), kRed);
}

TEST_F(CanvasTest, LineToDrawsTheStartPixelButNotTheEnd) {
  struct Case {
    Point a, b;
  } cases[] = {
      {{5, 10}, {25, 10}}, {{25, 10}, {5, 10}},   // horizontal both ways
      {{10, 5}, {10, 25}}, {{10, 25}, {10, 5}},   // vertical both ways
      {{5, 5}, {25, 25}},  {{25, 25}, {5, 5}},    // diagonal
      {{5, 5}, {25, 12}},  {{3, 28}, {9, 2}},     // shallow and steep
  };
  for (const Case& k : cases) {
    ImageCanvas c(32, 32);
    c.selectPen(GdiPen{kBlack, 1});
    c.moveTo(k.a.x, k.a.y);
    ASSERT_TRUE(c.lineTo(k.b.x, k.b.y));
    const int major = std::max(std::abs(k.b.x - k.a.x), std::abs(k.b.y - k.a.y));
    EXPECT_EQ(c.pixel(k.a.x, k.a.y), kBlack) << k.a.x << "," << k.a.y << " -> " << k.b.x << "," << k.b.y;
    EXPECT_EQ(c.pixel(k.b.x, k.b.y), kWhite) << k.a.x << "," << k.a.y << " -> " << k.b.x << "," << k.b.y;
    // One pixel per step of the major axis: no gaps, no doubled pixels, not anti-aliased.
    EXPECT_EQ(countInk(c, whole(c)), major) << k.a.x << "," << k.a.y << " -> " << k.b.x << "," << k.b.y;
    EXPECT_EQ(countInk(c, whole(c)) + countInk(c, whole(c), kBlack), 32 * 32) << "only black and white";
  }
  // The current position moves with each line: a closed outline by lines has four corners.
  ImageCanvas c(32, 32);
  c.moveTo(4, 4);
  c.lineTo(4, 20);
  c.lineTo(20, 20);
  c.lineTo(20, 4);
  c.lineTo(4, 4);
  EXPECT_EQ(inkBox(c, whole(c)), (Rect{4, 4, 21, 21}));
  EXPECT_EQ(countInk(c, whole(c)), 64);
}

TEST_F(CanvasTest, GdiTextAlignmentAndBackground) {
  ImageCanvas c(200, 100);
  c.selectFont(Font::fromRecord(fontRecord(-16), 96));
  const FontMetrics fm = c.textMetrics();
  const Rect ext = c.measureTextGdi(L"Ag");
  ASSERT_GT(ext.right, 0);
  EXPECT_EQ(ext.bottom, fm.cellHeight);

  // OPAQUE (the default) paints the white background behind the text: use grey to see it.
  c.setBkColor(RGB(200, 200, 200));
  c.textOut(10, 10, L"Ag");
  EXPECT_EQ(c.pixel(10, 10 + fm.cellHeight - 1), RGB(200, 200, 200));
  EXPECT_EQ(inkBox(c, Rect{0, 0, 200, 50}), (Rect{10, 10, 10 + ext.right, 10 + fm.cellHeight}));

  // TRANSPARENT: the ink alone, inside the measured cell.
  c.setBkMode(TRANSPARENT);
  c.setTextColor(kBlack);
  c.textOut(100, 10, L"Ag");
  Rect ink = inkBox(c, Rect{90, 0, 200, 50});
  EXPECT_GE(ink.left, 100);
  EXPECT_LE(ink.right, 100 + ext.right);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 10 + fm.cellHeight);

  // TA_BOTTOM: the cell stands on y. TA_CENTER|TA_BASELINE: centred on x, 'H' sits on y.
  c.setTextAlign(TA_BOTTOM);
  c.textOut(10, 90, L"g");
  ink = inkBox(c, Rect{0, 50, 60, 100});
  EXPECT_LE(ink.bottom, 90);
  EXPECT_GT(ink.bottom, 90 - fm.cellDescent);
  c.setTextAlign(TA_CENTER | TA_BASELINE);
  c.textOut(120, 80, L"H");
  ink = inkBox(c, Rect{90, 50, 200, 100});
  EXPECT_EQ(ink.bottom, 80);
  EXPECT_LE(std::abs((ink.left + ink.right) - 240), 2);
}

// ---------------- GDI+ face ----------------

TEST_F(CanvasTest, TranslucentFillBlendsSourceOver) {
  struct Case {
    std::uint32_t opacity;
    int alpha;
  } cases[] = {{40, 40}, {0, 40}, {300, 255}, {128, 128}};
  const COLORREF colour = RGB(0, 100, 200);
  for (const Case& k : cases) {
    ImageCanvas c(20, 20);
    Graphics g(c);
    LOGBRUSHcrx rec{};
    rec.lb.lbColor = colour;
    rec.lb.lbStyle = 2;  // hatch is ignored: only solid fills exist
    rec.lb.lbHatch = 3;
    rec.opacity = k.opacity;
    GpBrush b = GpBrush::fromRecord(rec);
    EXPECT_EQ(b.color >> 24, std::uint32_t(k.alpha));
    ASSERT_EQ(g.fillRectangle(b, 0, 0, 10, 10), GpStatus::Ok);
    const COLORREF got = c.pixel(5, 5);
    auto blend = [&](int src, int dst) { return (src * k.alpha + dst * (255 - k.alpha)) / 255.0; };
    EXPECT_NEAR(GetRValue(got), blend(GetRValue(colour), 255), 1.0) << k.opacity;
    EXPECT_NEAR(GetGValue(got), blend(GetGValue(colour), 255), 1.0) << k.opacity;
    EXPECT_NEAR(GetBValue(got), blend(GetBValue(colour), 255), 1.0) << k.opacity;
    // Overlapping translucent fills blend again.
    g.fillRectangle(b, 0, 0, 10, 10);
    const COLORREF twice = c.pixel(5, 5);
    EXPECT_NEAR(GetRValue(twice), (GetRValue(colour) * k.alpha + GetRValue(got) * (255 - k.alpha)) / 255.0, 1.0);
  }
}

// A translucent box over a known colour laid as opaque colours: every pixel what cairo's own
// blend leaves, for any alpha and backdrop, smoothed (half-covered edges) or not, across a clip's
// edge, and for the narrowest boxes (cairo's own), whatever the box held before.
TEST_F(CanvasTest, TranslucentBoxOverAKnownColourIsCairosOwnBlend) {
  const COLORREF backdrops[] = {kWhite, RGB(0, 0, 0), RGB(37, 201, 118)};
  const ARGB brushes[] = {0x00FF0000u, 0x01123456u, 0x28FFFFFFu, 0x28A0C8F0u, 0x7F00FF80u,
                          0x80FF00FFu, 0xC8101010u, 0xFEABCDEFu, 0xFF3366CCu};
  for (COLORREF under : backdrops)
    for (ARGB colour : brushes)
      for (bool aa : {false, true}) {
        SCOPED_TRACE(::testing::Message() << std::hex << colour << " over " << under << " smoothing " << aa);
        ImageCanvas viaCairo(60, 40, 96, under), opaque(60, 40, 96, under);
        for (ImageCanvas* c : {&viaCairo, &opaque}) c->setClip(Rect{0, 0, 50, 40});
        Graphics a(viaCairo), b(opaque);
        a.setSmoothing(aa), b.setSmoothing(aa);
        const GpBrush brush{colour};
        const Rect boxes[] = {{5, 5, 55, 25}, {5, 28, 7, 30}, {10, 28, 11, 38}, {20, 28, 24, 29}};
        for (const Rect& r : boxes) {
          ASSERT_EQ(a.fillRectangle(brush, r.left, r.top, r.width(), r.height()), GpStatus::Ok);
          opaque.fillSolidRect(r, RGB(200, 13, 77));
          ASSERT_EQ(b.fillRectangleOver(brush, r.left, r.top, r.width(), r.height(), under), GpStatus::Ok);
        }
        int diff = 0;
        for (int y = 0; y < 40; ++y)
          for (int x = 0; x < 60; ++x) diff += viaCairo.pixel(x, y) != opaque.pixel(x, y);
        EXPECT_EQ(diff, 0);
      }
}

TEST_F(CanvasTest, EvenOddPentagramLeavesItsCentreEmpty) {
  ImageCanvas c(120, 120);
  Graphics g(c);
  std::vector<Point> star;
  for (int i = 0; i < 5; ++i) {
    double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    star.push_back(Point{int(std::lround(60 + 50 * std::cos(a))), int(std::lround(60 + 50 * std::sin(a)))});
  }
  ASSERT_EQ(g.fillPolygon(GpBrush{0xFFFF0000}, star), GpStatus::Ok);
  EXPECT_EQ(c.pixel(60, 62), kWhite);  // the pentagon in the middle is crossed twice
  EXPECT_EQ(c.pixel(60, 20), kRed);    // the top spike
  EXPECT_EQ(c.pixel(60, 112), kWhite);  // between the two lower spikes
}

TEST_F(CanvasTest, PixelCentresAtIntegersMakeOnePixelLinesCrisp) {
  for (bool aa : {false, true}) {
    ImageCanvas c(40, 40);
    Graphics g(c);
    g.setSmoothing(aa);
    GpPen pen{0xFF000000, 1};
    g.drawLine(pen, 5, 10, 30, 10);
    g.drawLine(pen, 20, 15, 20, 35);
    for (int x = 6; x < 30; ++x) {
      EXPECT_EQ(c.pixel(x, 10), kBlack) << aa << " " << x;
      EXPECT_EQ(c.pixel(x, 9), kWhite) << aa << " " << x;
      EXPECT_EQ(c.pixel(x, 11), kWhite) << aa << " " << x;
    }
    EXPECT_EQ(c.pixel(20, 25), kBlack);
    EXPECT_EQ(c.pixel(19, 25), kWhite);
    EXPECT_EQ(c.pixel(21, 25), kWhite);
    // A 1-px rectangle outline at (x, y, w, h) covers x..x+w and y..y+h.
    ImageCanvas r(40, 40);
    Graphics gr(r);
    gr.setSmoothing(aa);
    gr.drawRectangle(pen, 10, 10, 5, 5);
    EXPECT_EQ(inkBox(r, whole(r)), (Rect{10, 10, 16, 16})) << aa;
    EXPECT_EQ(r.pixel(10, 12), kBlack);
    EXPECT_EQ(r.pixel(15, 12), kBlack);
    EXPECT_EQ(r.pixel(12, 12), kWhite);
  }
}

// Opaque boxes and lines are written straight into image targets; a recording target always goes
// through cairo. Both must give the same pixels.
TEST_F(CanvasTest, DirectPixelWritesMatchCairo) {
  auto scene = [](Canvas& c) {
    Graphics g(c);
    c.fillSolidRect(Rect{0, 0, 120, 90}, kWhite);
    c.setClip(Rect{3, 2, 115, 85});
    for (int w = 1; w <= 3; ++w) {
      c.selectPen(GdiPen{RGB(10, 20, 30 * w), w});
      c.selectBrush(GdiBrush{RGB(200, 10 * w, 0)});
      c.rectangle(-4 + 25 * w, 0, 15 + 25 * w, 12 + 2 * w, w != 2);
      c.rectangle(30 * w, 20, 30 * w - 6, 26);  // swapped corners
      c.moveTo(110, 30 + w * 4);
      c.lineTo(10 * w, 30 + w * 4);
      c.moveTo(100 + w * 4, 10);
      c.lineTo(100 + w * 4, 60 + w);
      g.fillRectangle(GpBrush{MakeARGB(255, 0, BYTE(60 * w), 90)}, 20 * w, 50, 9, 7 + w);
      g.drawRectangle(GpPen{MakeARGB(255, 90, 0, BYTE(60 * w)), float(w)}, 20 * w - 5, 62, 11, 6 + w);
      g.drawLine(GpPen{0xFF008080, float(w)}, 2, 74 + 5 * w, 118, 74 + 5 * w);
      g.drawLine(GpPen{0xFF800080, float(std::min(w, 2))}, 85 + 5 * w, 88, 85 + 5 * w, 45);
    }
    c.setTextColor(kBlack);
    c.setBkColor(RGB(220, 220, 0));
    c.textOut(70, 50, L"x");
    c.flush();
  };
  ImageCanvas direct(120, 90);
  RecordingCanvas rec(120, 90);
  scene(direct);
  scene(rec);
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 90);
  cairo_t* cr = cairo_create(img);
  cairo_set_source_surface(cr, cairo_get_target(rec.cairo()), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(img);
  int differing = 0;
  std::string first;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) {
      std::uint32_t v;
      std::memcpy(&v, cairo_image_surface_get_data(img) + y * cairo_image_surface_get_stride(img) + 4 * x, 4);
      const COLORREF viaCairo = RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
      if (viaCairo != direct.pixel(x, y) && differing++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    }
  cairo_surface_destroy(img);
  EXPECT_EQ(differing, 0) << "first at " << first;
}

// Smoothed thin opaque lines are also written directly: they must put down about the same ink in
// the same place as cairo's stroke.
TEST_F(CanvasTest, DirectSmoothedLinesAgreeWithCairo) {
  std::vector<Point> pts;
  for (int i = 0; i <= 60; ++i) pts.push_back(Point{5 + i * 3, int(50 + 35 * std::sin(i * 0.25) + 6 * std::sin(i * 1.7))});
  for (auto [width, colour] : {std::pair{1.0f, 0xFF000000u}, {2.0f, 0xFF000000u}, {1.0f, 0x80000000u}, {2.0f, 0x80000000u}}) {
    // clang 14 cannot capture structured bindings; init-captures copy them.
    auto scene = [&, width = width, colour = colour](Canvas& c) {
      c.fillSolidRect(Rect{0, 0, 200, 100}, kWhite);
      Graphics g(c);
      g.setSmoothing(true);
      g.drawLines(GpPen{colour, width}, pts);
      g.drawLine(GpPen{colour, width}, 10, 90, 190, 90);
      c.flush();
    };
    ImageCanvas direct(200, 100);
    RecordingCanvas rec(200, 100);
    scene(direct);
    scene(rec);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 100);
    cairo_t* cr = cairo_create(img);
    cairo_set_source_surface(cr, cairo_get_target(rec.cairo()), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(img);
    double inkDirect = 0, inkCairo = 0;
    Rect boxCairo{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        std::uint32_t v;
        std::memcpy(&v, cairo_image_surface_get_data(img) + y * cairo_image_surface_get_stride(img) + 4 * x, 4);
        inkCairo += 255 - (v & 0xFF);
        inkDirect += 255 - GetRValue(direct.pixel(x, y));
        if ((v & 0xFF) != 0xFF) {
          boxCairo.left = std::min(boxCairo.left, x);
          boxCairo.top = std::min(boxCairo.top, y);
          boxCairo.right = std::max(boxCairo.right, x + 1);
          boxCairo.bottom = std::max(boxCairo.bottom, y + 1);
        }
      }
    cairo_surface_destroy(img);
    EXPECT_NEAR(inkDirect / inkCairo, 1.0, 0.08) << width;
    const Rect boxDirect = inkBox(direct, whole(direct));
    EXPECT_NEAR(boxDirect.left, boxCairo.left, 1) << width;
    EXPECT_NEAR(boxDirect.top, boxCairo.top, 1) << width;
    EXPECT_NEAR(boxDirect.right, boxCairo.right, 1) << width;
    EXPECT_NEAR(boxDirect.bottom, boxCairo.bottom, 1) << width;
    // The horizontal line at an integer row is the pen's colour there, blended once.
    EXPECT_NEAR(GetRValue(direct.pixel(100, 90)), 255 - int(colour >> 24), 1) << width;
  }
}

// Smoothed triangles and quadrilaterals are written straight into image pixels; cairo draws the
// same scene on a recording canvas. Shapes: a slanted band, a bow-tie (its lobes wound oppositely
// are both filled), a triangle, a quad crossing the clip and one lying beyond it.
TEST_F(CanvasTest, DirectSmoothedFillsAgreeWithCairo) {
  const std::vector<std::vector<Point>> shapes = {
      {{10, 10}, {150, 60}, {150, 100}, {10, 50}, {10, 10}},
      {{20, 110}, {120, 170}, {120, 110}, {20, 170}},
      {{160, 20}, {195, 90}, {130, 150}},
      {{170, 120}, {260, 130}, {250, 190}, {175, 185}},
      {{300, 10}, {340, 10}, {340, 40}},
  };
  for (ARGB colour : {0xFF204080u, 0x80C02000u}) {
    auto scene = [&](Canvas& c) {
      c.fillSolidRect(Rect{0, 0, 240, 200}, kWhite);
      c.setClip(Rect{0, 0, 230, 200});
      Graphics g(c);
      g.setSmoothing(true);
      for (const auto& s : shapes) ASSERT_EQ(g.fillPolygon(GpBrush{colour}, s), GpStatus::Ok);
      c.flush();
    };
    ImageCanvas direct(240, 200);
    RecordingCanvas rec(240, 200);
    scene(direct);
    scene(rec);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 200);
    cairo_t* cr = cairo_create(img);
    cairo_set_source_surface(cr, cairo_get_target(rec.cairo()), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(img);
    std::uint32_t v0;  // a pixel well inside the band
    std::memcpy(&v0, cairo_image_surface_get_data(img) + 45 * cairo_image_surface_get_stride(img) + 4 * 60, 4);
    int worst = 0, differing = 0, partial = 0;
    const std::uint32_t inside = (v0 & 0xFFFFFFu);
    double inkDirect = 0, inkCairo = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 240; ++x) {
        std::uint32_t v;
        std::memcpy(&v, cairo_image_surface_get_data(img) + y * cairo_image_surface_get_stride(img) + 4 * x, 4);
        const COLORREF d = direct.pixel(x, y);
        const int diff = std::max({std::abs(int((v >> 16) & 0xFF) - GetRValue(d)),
                                   std::abs(int((v >> 8) & 0xFF) - GetGValue(d)), std::abs(int(v & 0xFF) - GetBValue(d))});
        worst = std::max(worst, diff);
        differing += diff > 8;
        partial += (v & 0xFFFFFFu) != 0xFFFFFFu && (v & 0xFFFFFFu) != inside;
        inkCairo += 255 - ((v >> 16) & 0xFF);
        inkDirect += 255 - GetRValue(d);
      }
    cairo_surface_destroy(img);
    EXPECT_NEAR(inkDirect / inkCairo, 1.0, 0.01) << std::hex << colour;
    // Only edge pixels may differ, and only a little: cairo samples coverage, this computes it.
    EXPECT_LE(worst, 40) << std::hex << colour;
    EXPECT_LE(differing, partial / 8) << std::hex << colour;
    EXPECT_EQ(direct.pixel(235, 150), kWhite);  // outside the clip
    EXPECT_EQ(direct.pixel(40, 140), direct.pixel(100, 140)) << "both lobes of the bow-tie";
    EXPECT_NE(direct.pixel(40, 140), kWhite);
  }
}

// Unsmoothed thin lines in any direction: one pixel per step of the major axis, no gaps.
// Translucent one-pixel outlines, smoothed or not, and smoothed fills of larger simple polygons
// are written straight into the pixels too; cairo draws the same scene on a recording canvas.
// Outlines (over translucent boxes) must give cairo's pixels to within one step of rounding;
// polygons that cross or touch themselves must still be cairo's own.
TEST_F(CanvasTest, DirectTranslucentBoxesAndPolygonsAgreeWithCairo) {
  auto viaCairo = [](RecordingCanvas& rec, int w, int h) {
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(img);
    cairo_set_source_surface(cr, cairo_get_target(rec.cairo()), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(img);
    return img;
  };
  auto at = [](cairo_surface_t* img, int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(img) + y * cairo_image_surface_get_stride(img) + 4 * x, 4);
    return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
  };
  auto channelDiff = [](COLORREF a, COLORREF b) {
    return std::max({std::abs(int(GetRValue(a)) - GetRValue(b)), std::abs(int(GetGValue(a)) - GetGValue(b)),
                     std::abs(int(GetBValue(a)) - GetBValue(b))});
  };
  for (bool aa : {false, true}) {
    auto scene = [&](Canvas& c) {
      c.fillSolidRect(Rect{0, 0, 160, 120}, kWhite);
      for (int x = 0; x < 160; x += 8) c.fillSolidRect(Rect{x, 0, x + 4, 120}, RGB(BYTE(x), 200, 90));
      c.setClip(Rect{2, 2, 150, 110});
      Graphics g(c);
      g.setSmoothing(aa);
      g.fillRectangle(GpBrush{0x80204080u}, 10, 10, 30, 20);
      g.fillRectangle(GpBrush{0x30FF0000u}, 20, 15, 1, 1);
      g.fillRectangle(GpBrush{0xC0008000u}, 140, 100, 30, 30);  // over the clip's corner
      g.fillRectangle(GpBrush{0x60000000u}, 0, 40, 200, 300);   // larger than the target
      g.drawRectangle(GpPen{0x80800000u, 1}, 50, 10, 40, 25);
      g.drawRectangle(GpPen{0x40000080u, 0.5f}, 55, 15, 1, 1);
      g.drawRectangle(GpPen{0x90008080u, 1}, 145, 5, 20, 20);
      c.flush();
    };
    ImageCanvas direct(160, 120);
    RecordingCanvas rec(160, 120);
    scene(direct);
    scene(rec);
    cairo_surface_t* img = viaCairo(rec, 160, 120);
    int worst = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) worst = std::max(worst, channelDiff(at(img, x, y), direct.pixel(x, y)));
    cairo_surface_destroy(img);
    EXPECT_LE(worst, 1) << "boxes, smoothing " << aa;
  }
  // A translucent outline blends its pixels exactly as the same ring drawn as a closed polyline
  // through the coverage mask does: wide edges (eight pixels at a time) and narrow ones alike.
  for (bool aa : {false, true}) {
    ImageCanvas box(120, 60), ring(120, 60);
    for (ImageCanvas* c : {&box, &ring})
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) c->fillSolidRect(Rect{x, y, x + 1, y + 1}, RGB(BYTE(2 * x + y), BYTE(5 * y + x), BYTE(7 * x)));
    Graphics gb(box), gr(ring);
    gb.setSmoothing(aa);
    gr.setSmoothing(aa);
    const GpPen pen{0x9F3060C0u, 1};
    gb.drawRectangle(pen, 5, 7, 101, 40);
    const Point outline[] = {{5, 7}, {106, 7}, {106, 47}, {5, 47}, {5, 7}};
    gr.drawLines(pen, outline);
    int diff = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 120; ++x) diff += box.pixel(x, y) != ring.pixel(x, y);
    EXPECT_EQ(diff, 0) << "outline, smoothing " << aa;
  }

  // Lone axis lines are blended straight into the pixels, whole runs at a time: they must give
  // the pixels of the same line drawn as two parts through the coverage mask, and the thin ones
  // cairo's within one step of rounding. Odd sizes, the clip's and the target's edges, both
  // directions of a line, dashes.
  {
    struct Line {
      Point a, b;
      float width;
      bool smooth;
      ARGB colour;
      DashStyle dash = DashStyle::Solid;
      int cut = 0;  // where the two parts meet, along the line from a (0: half way)
    };
    const Line lines[] = {
        {{2, 63}, {297, 63}, 1, false, 0x80C04000u},  {{280, 66}, {6, 66}, 2, false, 0x5F0080FFu},
        {{-9, 69}, {320, 69}, 1, true, 0xA0FF8020u},  {{20, 0}, {20, 79}, 1, false, 0x44102030u},
        {{31, 75}, {31, 3}, 2, false, 0xB0FFFFFFu},   {{45, 90}, {45, -4}, 1, true, 0x60208040u},
        {{298, 10}, {298, 50}, 2, false, 0x9000FF00u}, {{150, 62}, {150, 74}, 1, true, 0x01000000u},
        {{4, 71}, {290, 71}, 2, true, 0xFF3040C0u},   {{299, 74}, {60, 74}, 2, true, 0x70C03000u},
        {{60, 2}, {60, 77}, 2, true, 0xFF008000u},    {{295, 78}, {295, 5}, 2, true, 0x90FF00FFu},
        {{8, 76}, {280, 76}, 2, true, 0xC0000000u, DashStyle::DashDot, 120},
        {{70, 1}, {70, 76}, 2, true, 0xFF804000u, DashStyle::Dash, 72},
    };
    auto ground = [](Canvas& c) {
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 300; ++x)
          c.fillSolidRect(Rect{x, y, x + 1, y + 1}, RGB(BYTE(x), BYTE(x * 7 + y * 3), BYTE(255 - x + y * 11)));
      c.setClip(Rect{0, 0, 296, 78});
    };
    // parts: 1 = the lone line, 2 = the same line in two parts (through the mask; a dashed
    // line cut where its pattern starts again, the square at the join left out of the
    // comparison, as it may fall in a gap). Cairo puts the ends of smoothed two-pixel lines
    // otherwise, so only the first eight lines are compared with cairo (`count`).
    std::vector<Point> joins;
    auto lineScene = [&](Canvas& c, int parts, std::size_t count) {
      ground(c);
      Graphics g(c);
      for (std::size_t i = 0; i < count; ++i) {
        const Line& l = lines[i];
        g.setSmoothing(l.smooth);
        const int dx = l.b.x > l.a.x ? 1 : l.b.x < l.a.x ? -1 : 0, dy = l.b.y > l.a.y ? 1 : l.b.y < l.a.y ? -1 : 0;
        const Point mid = l.cut ? Point{l.a.x + dx * l.cut, l.a.y + dy * l.cut} : Point{(l.a.x + l.b.x) / 2, (l.a.y + l.b.y) / 2};
        const Point two[] = {l.a, mid, l.b}, one[] = {l.a, l.b};
        if (parts == 2 && l.cut) joins.push_back(mid);
        if (parts == 1)
          ASSERT_EQ(g.drawLines(GpPen{l.colour, l.width, l.dash}, one), GpStatus::Ok);
        else
          ASSERT_EQ(g.drawLines(GpPen{l.colour, l.width, l.dash}, two), GpStatus::Ok);
        // Something in between, so no line joins the next one.
        c.fillSolidRect(Rect{299, 79, 300, 80}, kWhite);
      }
      c.flush();
    };
    ImageCanvas lone(300, 80), parts(300, 80), thin(300, 80);
    RecordingCanvas recLines(300, 80);
    lineScene(lone, 1, std::size(lines));
    lineScene(parts, 2, std::size(lines));
    lineScene(thin, 1, 8);
    lineScene(recLines, 1, 8);
    cairo_surface_t* img = viaCairo(recLines, 300, 80);
    int differing = 0, worst = 0;
    std::string first;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 300; ++x) {
        const COLORREF d = lone.pixel(x, y);
        const bool atJoin = std::any_of(joins.begin(), joins.end(), [&](Point j) { return std::abs(j.x - x) <= 1 && std::abs(j.y - y) <= 1; });
        if (!atJoin && d != parts.pixel(x, y) && differing++ == 0) first = std::to_string(x) + "," + std::to_string(y);
        worst = std::max(worst, channelDiff(at(img, x, y), thin.pixel(x, y)));
      }
    cairo_surface_destroy(img);
    EXPECT_EQ(differing, 0) << "lines, first at " << first;
    EXPECT_LE(worst, 1) << "lines against cairo";
  }

  // Simple outlines: a callout box with its pointer above and below, a concave arrow, a
  // hexagon. Then outlines cairo must keep: two triangles meeting at a vertex and overlapping, a
  // pentagram, a polygon whose edge runs back over the previous one.
  std::vector<std::vector<Point>> simple = {
      {{10, 20}, {28, 20}, {30, 8}, {32, 20}, {60, 20}, {60, 34}, {10, 34}, {10, 20}},
      {{70, 10}, {110, 10}, {110, 24}, {92, 24}, {90, 40}, {88, 24}, {70, 24}},
      {{10, 60}, {40, 60}, {40, 50}, {60, 70}, {40, 90}, {40, 80}, {10, 80}},
      {{90, 50}, {110, 55}, {115, 75}, {100, 90}, {80, 85}, {75, 65}},
  };
  // Two triangles meeting at one corner (X-A-B-C-D-B), wound alike and oppositely, are two
  // simple loops: filled directly as well.
  simple.push_back({{10, 100}, {25, 95}, {35, 110}, {45, 92}, {60, 112}, {35, 110}, {10, 100}});
  simple.push_back({{70, 100}, {85, 115}, {95, 100}, {105, 115}, {115, 92}, {95, 100}});
  const std::vector<std::vector<Point>> kept = {
      {{120, 10}, {150, 60}, {130, 40}, {125, 15}, {145, 30}, {130, 40}, {120, 10}},
      {{120, 110}, {150, 70}, {135, 110}, {130, 102}, {137, 102}, {135, 110}},  // one inside the other
      {{130, 70}, {142, 105}, {112, 83}, {148, 83}, {118, 105}},
      {{5, 100}, {40, 100}, {20, 100}, {20, 115}, {5, 112}},
  };
  for (ARGB colour : {0xFF204080u, 0x80C02000u}) {
    auto scene = [&](Canvas& c, const std::vector<std::vector<Point>>& shapes) {
      c.fillSolidRect(Rect{0, 0, 160, 120}, kWhite);
      Graphics g(c);
      g.setSmoothing(true);
      for (const auto& s : shapes) ASSERT_EQ(g.fillPolygon(GpBrush{colour}, s), GpStatus::Ok);
      c.flush();
    };
    ImageCanvas direct(160, 120), directKept(160, 120);
    RecordingCanvas rec(160, 120), recKept(160, 120);
    scene(direct, simple);
    scene(rec, simple);
    scene(directKept, kept);
    scene(recKept, kept);
    cairo_surface_t* img = viaCairo(rec, 160, 120);
    cairo_surface_t* imgKept = viaCairo(recKept, 160, 120);
    int worst = 0, differing = 0, partial = 0, keptDiffering = 0;
    double inkDirect = 0, inkCairo = 0;
    const COLORREF inside = at(img, 40, 27);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        const COLORREF v = at(img, x, y), d = direct.pixel(x, y);
        const int diff = channelDiff(v, d);
        worst = std::max(worst, diff);
        differing += diff > 8;
        partial += v != kWhite && v != inside;
        inkCairo += 255 - GetRValue(v);
        inkDirect += 255 - GetRValue(d);
        keptDiffering += at(imgKept, x, y) != directKept.pixel(x, y);
      }
    cairo_surface_destroy(img);
    cairo_surface_destroy(imgKept);
    EXPECT_NEAR(inkDirect / inkCairo, 1.0, 0.01) << std::hex << colour;
    EXPECT_LE(worst, 40) << std::hex << colour;
    EXPECT_LE(differing, partial / 8) << std::hex << colour;
    EXPECT_EQ(keptDiffering, 0) << std::hex << colour;
    EXPECT_EQ(direct.pixel(30, 12), direct.pixel(40, 27)) << "the pointer is filled like the box";
  }
}

TEST_F(CanvasTest, ThinGpLinesStepOnePixelAtATime) {
  const Point ends[][2] = {{{5, 5}, {35, 17}}, {{35, 17}, {5, 5}}, {{8, 2}, {20, 37}}, {{30, 3}, {3, 30}}};
  for (const auto& e : ends) {
    ImageCanvas c(40, 40);
    Graphics g(c);
    g.drawLine(GpPen{0xFF000000, 1}, e[0].x, e[0].y, e[1].x, e[1].y);
    const int major = std::max(std::abs(e[1].x - e[0].x), std::abs(e[1].y - e[0].y));
    EXPECT_EQ(countInk(c, whole(c)), major) << e[0].x << "," << e[0].y;
    const Rect ink = inkBox(c, whole(c));
    EXPECT_EQ(std::max(ink.width(), ink.height()), major);
  }
}

// A translucent thin line is blended once per pixel, as one stroke: where it meets itself at a
// vertex, crosses itself, or continues in a second batch, no pixel is darker than the rest.
TEST_F(CanvasTest, TranslucentThinLinesBlendOnce) {
  const Point path[] = {{5, 30}, {30, 5}, {55, 30}, {30, 55}, {15, 5}, {45, 5}, {45, 60}};
  for (bool aa : {false, true}) {
    for (float width : {1.0f, 2.0f}) {
      ImageCanvas c(64, 64);
      Graphics g(c);
      g.setSmoothing(aa);
      const GpPen pen{MakeARGB(100, 0, 0, 255), width};
      g.drawLines(pen, std::span<const Point>(path, 4));
      g.drawLines(pen, std::span<const Point>(path + 3, 4));
      // Fully covered pixels all have the one blend of alpha 100 over white, nothing darker.
      const int once = 255 - (255 * 100 + 127) / 255;
      int darker = 0, full = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const COLORREF p = c.pixel(x, y);
          if (GetRValue(p) < once - 1) ++darker;
          if (std::abs(GetRValue(p) - once) <= 1) ++full;
        }
      EXPECT_EQ(darker, 0) << aa << " " << width;
      EXPECT_GT(full, 100) << aa << " " << width;
      EXPECT_NEAR(GetRValue(c.pixel(30, 5)), once, 1) << aa << " " << width;   // a vertex
      EXPECT_NEAR(GetRValue(c.pixel(45, 30)), once, 1) << aa << " " << width;  // the batch seam's line
    }
  }
}

TEST_F(CanvasTest, SmoothingFollowsTheMode) {
  auto greys = [](int mode) {
    ImageCanvas c(40, 40);
    Graphics g(c);
    EXPECT_EQ(g.setSmoothingMode(mode), GpStatus::Ok);
    g.drawLine(GpPen{0xFF000000, 2}, 3, 3, 35, 20);
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        COLORREF p = c.pixel(x, y);
        n += p != kWhite && p != kBlack;
      }
    return n;
  };
  EXPECT_EQ(greys(3), 0);  // none
  EXPECT_EQ(greys(0), 0);  // default
  EXPECT_GT(greys(4), 10);  // anti-alias
  EXPECT_GT(greys(2), 10);  // high quality
  ImageCanvas c(4, 4);
  Graphics g(c);
  EXPECT_EQ(g.setSmoothingMode(9), GpStatus::InvalidParameter);
  EXPECT_EQ(c.lastStatus(), GpStatus::InvalidParameter);
  EXPECT_EQ(c.lastStatus(), GpStatus::Ok);
}

TEST_F(CanvasTest, PolylineBatchesJoinWithoutSeams) {
  // A wide translucent pen turning a corner across two batches that restart from the last point
  // must look exactly like one polyline: no notch at the corner, no double blend at the seam.
  const GpPen pen{0x800000FF, 9, DashStyle::Solid, LineJoin::Miter};
  const Point all[] = {{10, 60}, {50, 20}, {90, 60}, {130, 20}};
  ImageCanvas one(140, 80), two(140, 80);
  {
    Graphics g(one);
    g.setSmoothing(true);
    g.drawLines(pen, all);
  }
  {
    Graphics g(two);
    g.setSmoothing(true);
    g.drawLines(pen, std::span<const Point>(all, 2));
    g.drawLines(pen, std::span<const Point>(all + 1, 2));
    g.drawLines(pen, std::span<const Point>(all + 2, 2));
  }
  int differing = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 140; ++x) differing += one.pixel(x, y) != two.pixel(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_NE(one.pixel(50, 15), kWhite);  // the miter tip above the corner
  // Another drawing call in between ends the batch: later lines start a new stroke.
  ImageCanvas three(140, 80);
  Graphics g(three);
  g.drawLines(pen, std::span<const Point>(all, 2));
  g.fillRectangle(GpBrush{0xFF00FF00}, 0, 70, 5, 5);
  g.drawLines(pen, std::span<const Point>(all + 1, 2));
  EXPECT_EQ(three.pixel(50, 14), kWhite);  // no miter across separate strokes

  // Thin opaque lines (written directly): a steep zigzag keeps its turning points, and batches
  // split at any point give the same picture as one call.
  const Point zig[] = {{10, 60}, {12, 10}, {14, 60}, {16, 10}, {40, 30}, {60, 30}, {61, 70}};
  for (bool aa : {false, true}) {
    for (float width : {1.0f, 2.0f}) {
      const GpPen thin{0xFF000000, width};
      ImageCanvas whole1(80, 80), split(80, 80);
      Graphics g1(whole1), g2(split);
      g1.setSmoothing(aa);
      g2.setSmoothing(aa);
      g1.drawLines(thin, zig);
      g2.drawLines(thin, std::span<const Point>(zig, 3));
      g2.drawLines(thin, std::span<const Point>(zig + 2, 4));
      g2.drawLines(thin, std::span<const Point>(zig + 5, 2));
      int diff = 0;
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) diff += whole1.pixel(x, y) != split.pixel(x, y);
      EXPECT_EQ(diff, 0) << aa << " " << width;
      EXPECT_EQ(whole1.pixel(12, 10), kBlack) << aa << " " << width;  // the peaks
      EXPECT_EQ(whole1.pixel(14, 60), kBlack) << aa << " " << width;
      EXPECT_EQ(whole1.pixel(60, 30), kBlack) << aa << " " << width;  // the corner
    }
  }
}

// A lone thin segment is written straight into the pixels, with no coverage mask; the first
// segment of a polyline goes through the mask. Clipped so that the rest of the polyline and its
// join lie outside, both must give the same pixels: every direction, width, smoothing, pattern and
// alpha, over a striped background. Lines drawn one call per segment still join as one polyline.
TEST_F(CanvasTest, LoneThinSegmentsBlendLikeTheMask) {
  const Point starts[] = {{5, 5}, {55, 50}, {30, 3}, {3, 40}};
  const Point ends[] = {{80, 20}, {20, 80}, {30, 90}, {90, 40}, {75, 75}, {70, 3}, {4, 85}};
  const DashStyle dashes[] = {DashStyle::Solid, DashStyle::Dot, DashStyle::DashDot};
  auto background = [](ImageCanvas& c) {
    for (int x = 0; x < 100; x += 10) c.fillSolidRect(Rect{x, 0, x + 5, 100}, RGB(BYTE(20 * (x / 10)), 90, 200));
  };
  int compared = 0;
  for (bool aa : {false, true})
    for (float width : {1.0f, 2.0f})
      for (DashStyle dash : dashes)
        for (ARGB colour : {0x80C03010u, 0xFF103060u, 0x30000000u})
          for (const Point& a : starts)
            for (const Point& b : ends) {
              const GpPen pen{colour, width, dash};
              ImageCanvas lone(100, 100), poly(100, 100);
              background(lone);
              background(poly);
              lone.setClip(Rect{0, 0, 60, 60});
              poly.setClip(Rect{0, 0, 60, 60});
              Graphics gl(lone), gp(poly);
              gl.setSmoothing(aa);
              gp.setSmoothing(aa);
              gl.drawLine(pen, a.x, a.y, b.x, b.y);
              const Point path[] = {a, b, {97, 97}};
              gp.drawLines(pen, path);
              int diff = 0;
              for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x) diff += lone.pixel(x, y) != poly.pixel(x, y);
              ASSERT_EQ(diff, 0) << aa << " w" << width << " dash" << int(dash) << " " << std::hex << colour << std::dec
                                 << " (" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ")";
              ++compared;
            }
  EXPECT_EQ(compared, 2 * 2 * 3 * 3 * 4 * 7);

  const Point zig[] = {{5, 50}, {20, 5}, {35, 50}, {50, 5}, {90, 5}, {90, 40}};
  for (bool aa : {false, true}) {
    const GpPen pen{0x80204080u, 2.0f, DashStyle::Solid};
    ImageCanvas one(100, 60), each(100, 60);
    Graphics g1(one), g2(each);
    g1.setSmoothing(aa);
    g2.setSmoothing(aa);
    g1.drawLines(pen, zig);
    for (std::size_t i = 1; i < std::size(zig); ++i) g2.drawLine(pen, zig[i - 1].x, zig[i - 1].y, zig[i].x, zig[i].y);
    int diff = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 100; ++x) diff += one.pixel(x, y) != each.pixel(x, y);
    EXPECT_EQ(diff, 0) << aa;
  }
}

// A thin polyline gives each pixel the largest coverage any of its segments or its joins (a square
// one pen wide at each inner vertex) gives it, blended once. The reference is made from parts:
// each segment drawn alone in opaque black on white (a lone segment is written straight into the
// pixels, so its coverage is 255 less the pixel), the join squares by their area over each pixel,
// the largest taken per pixel and blended over the background. Polylines with sharp and shallow
// joins, crossing themselves, running off the target and through the clip, taller than several
// bands of rows, drawn in one call or continued from a lone segment; every width, smoothing,
// pattern and alpha.
TEST_F(CanvasTest, ThinPolylinesBlendTheirLargestCoverageOnce) {
  constexpr int kW = 160, kH = 150;
  struct Case {
    const char* name;
    std::vector<Point> pts;
    Rect clip;
    bool continued;  // the first segment drawn alone, the rest continuing it
  };
  const Rect all{0, 0, kW, kH};
  const Case cases[] = {
      {"sharp zigzag", {{10, 140}, {14, 10}, {18, 140}, {40, 12}, {150, 20}, {151, 146}}, all, false},
      {"shallow bends", {{5, 10}, {70, 60}, {159, 128}, {60, 131}, {3, 135}}, all, true},
      {"crossing itself", {{20, 20}, {140, 120}, {140, 20}, {20, 120}, {80, 5}, {82, 148}}, all, false},
      {"off the edges", {{-30, -20}, {80, 170}, {200, 40}, {120, -50}, {-5, 75}}, all, true},
      {"clipped", {{10, 140}, {14, 10}, {140, 120}, {140, 20}, {20, 100}, {150, 98}}, Rect{30, 25, 131, 111}, false},
      {"clipped and continued", {{75, 2}, {76, 148}, {10, 70}, {150, 72}}, Rect{0, 33, 140, 97}, true},
      // Rows and columns run along many stretches of columns and across their bounds; a pointer
      // of two steep sides two pixels apart, as a callout's.
      {"box with a pointer",
       {{16, 30}, {150, 30}, {150, 60}, {84, 60}, {62, 146}, {80, 60}, {28, 60}, {28, 100}, {16, 100}, {16, 30}},
       all,
       false},
  };
  auto background = [](ImageCanvas& c) {
    for (int x = 0; x < kW; x += 10) c.fillSolidRect(Rect{x, 0, x + 5, kH}, RGB(BYTE(15 * (x / 10)), 90, 200));
  };
  auto pixels = [](ImageCanvas& c) {
    cairo_surface_t* s = c.surface();
    std::vector<std::uint32_t> out(std::size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      std::memcpy(&out[std::size_t(y) * kW], cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), 4 * kW);
    for (std::uint32_t& v : out) v &= 0xFFFFFFu;
    return out;
  };
  // Source over with cairo's rounding, per channel.
  auto blend = [](std::uint32_t dst, ARGB colour, int alpha) {
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      const int d = int(dst >> shift) & 0xFF, src = int(colour >> shift) & 0xFF;
      out |= std::uint32_t(d + ((src - d) * alpha + (src >= d ? 127 : -127)) / 255) << shift;
    }
    return out;
  };
  int compared = 0;
  for (const Case& k : cases)
    for (bool aa : {false, true})
      for (float width : {1.0f, 2.0f})
        for (DashStyle dash : {DashStyle::Solid, DashStyle::Dot, DashStyle::DashDot})
          for (ARGB colour : {0xFF103060u, 0x80C03010u, 0x30000000u}) {
            const GpPen pen{colour, width, dash};
            ImageCanvas drawn(kW, kH);
            background(drawn);
            std::vector<std::uint32_t> expected = pixels(drawn);
            drawn.setClip(k.clip);
            {
              Graphics g(drawn);
              g.setSmoothing(aa);
              const std::span<const Point> pts(k.pts);
              if (k.continued) {
                g.drawLines(pen, pts.first(2));
                g.drawLines(pen, pts.subspan(1));
              } else {
                g.drawLines(pen, pts);
              }
            }
            const std::vector<std::uint32_t> got = pixels(drawn);

            std::vector<int> coverage(std::size_t(kW) * kH, 0);
            for (std::size_t i = 1; i < k.pts.size(); ++i) {
              ImageCanvas alone(kW, kH);
              alone.setClip(k.clip);
              Graphics g(alone);
              g.setSmoothing(aa);
              g.drawLine(GpPen{0xFF000000u, width, dash}, k.pts[i - 1].x, k.pts[i - 1].y, k.pts[i].x, k.pts[i].y);
              const std::vector<std::uint32_t> ink = pixels(alone);
              for (std::size_t j = 0; j < ink.size(); ++j) coverage[j] = std::max(coverage[j], 255 - int(ink[j] & 0xFF));
            }
            const double half = width / 2;
            for (std::size_t i = 1; i + 1 < k.pts.size(); ++i) {
              const Point v = k.pts[i];
              for (int y = std::max(k.clip.top, v.y - 2); y < std::min(k.clip.bottom, v.y + 3); ++y)
                for (int x = std::max(k.clip.left, v.x - 2); x < std::min(k.clip.right, v.x + 3); ++x) {
                  int alpha;
                  if (aa) {
                    const double cx = std::min(v.x + half, x + 0.5) - std::max(v.x - half, x - 0.5);
                    const double cy = std::min(v.y + half, y + 0.5) - std::max(v.y - half, y - 0.5);
                    alpha = int(std::clamp(cx, 0.0, 1.0) * std::clamp(cy, 0.0, 1.0) * 255 + 0.5);
                  } else {
                    alpha = x >= v.x - half && x < v.x + half && y >= v.y - half && y < v.y + half ? 255 : 0;
                  }
                  int& c = coverage[std::size_t(y) * kW + std::size_t(x)];
                  c = std::max(c, alpha);
                }
            }
            for (std::size_t j = 0; j < expected.size(); ++j)
              if (coverage[j] > 0) expected[j] = blend(expected[j], colour, (coverage[j] * int(colour >> 24) + 127) / 255);

            int diff = 0, inked = 0;
            std::string first;
            for (std::size_t j = 0; j < got.size(); ++j) {
              inked += coverage[j] > 0;
              if (got[j] != expected[j] && diff++ == 0)
                first = std::to_string(j % kW) + "," + std::to_string(j / kW);
            }
            ASSERT_EQ(diff, 0) << k.name << " aa" << aa << " w" << width << " dash" << int(dash) << " " << std::hex
                               << colour << std::dec << ": first at " << first;
            ASSERT_GT(inked, 100) << k.name;
            ++compared;
          }
  EXPECT_EQ(compared, int(std::size(cases)) * 2 * 2 * 3 * 3);

  // A dotted line drawn next, whose call composites the polyline first, keeps its own pattern.
  std::vector<std::uint32_t> after[2];
  for (bool flushFirst : {false, true}) {
    ImageCanvas c(kW, kH);
    Graphics g(c);
    g.setSmoothing(true);
    g.drawLines(GpPen{0xFF000000u, 1.0f}, std::span<const Point>(cases[0].pts));
    if (flushFirst) c.flush();
    g.drawLine(GpPen{0xFFFF0000u, 1.0f, DashStyle::Dot}, 5, 70, 155, 70);
    after[flushFirst] = pixels(c);
    EXPECT_EQ(after[flushFirst][70 * kW + 100], 0xFFFFFFu) << flushFirst;  // a gap of the dots
  }
  EXPECT_TRUE(after[0] == after[1]);
}

// Lone thin segments and smoothed fills wait and are drawn a band of rows at a time, each with
// the clip and pen it was given. A scene of such items crossing many bands, under clips set and
// restored around each, interleaved with opaque boxes, cairo's fills and text, must leave the
// pixels of the same scene with every call completed before the next.
TEST_F(CanvasTest, WaitingLinesAndFillsDrawAsIfEachWereDoneAtOnce) {
  constexpr int kW = 300, kH = 260;
  auto scene = [](ImageCanvas& c, bool eachAtOnce) {
    Graphics g(c);
    const FontHandle font = Font::fromRecord(fontRecord(-12), 96);
    auto done = [&] {
      if (eachAtOnce) c.flush();
    };
    const Rect clips[] = {{0, 0, kW, kH}, {20, 15, 250, 230}, {100, 0, 140, kH}, {0, 120, kW, 150}};
    const GpPen pens[] = {{0x90C03010u, 2.0f, DashStyle::Solid}, {0xFF103060u, 1.0f, DashStyle::DashDot},
                          {0x60208040u, 2.0f, DashStyle::Dash}, {0xFF802060u, 2.0f, DashStyle::Solid}};
    std::uint32_t seed = 11;
    auto rnd = [&](int n) {
      seed = seed * 1664525u + 1013904223u;
      return int((seed >> 8) % std::uint32_t(n));
    };
    for (int i = 0; i < 80; ++i) {
      const int level = c.saveState();
      c.setClip(clips[i % 4]);
      g.setSmoothing(i % 5 != 0);
      const Point a{rnd(kW), rnd(kH)}, b{rnd(kW), rnd(kH)};
      if (i % 3 == 2) {
        const Point quad[] = {a, b, {b.x, b.y + 40}, {a.x, a.y + 40}, a};
        g.fillPolygon(GpBrush{0x50208000u + std::uint32_t(i)}, quad);
      } else {
        g.drawLine(pens[i % 4], a.x, a.y, b.x, b.y);
      }
      done();
      c.restoreState(level);
      if (i % 7 == 0) {
        g.drawLine(GpPen{0xFF000000u, 2.0f}, a.x, b.y, a.x + 60, b.y);  // written as a box
        done();
        c.fillSolidRect(Rect{a.x, a.y, a.x + 30, a.y + 12}, RGB(240, 240, 120));
        done();
      }
      if (i % 11 == 0) {
        g.fillRectangle(GpBrush{0x40000080u}, b.x - 20, b.y - 20, 25, 50);  // through cairo
        done();
      }
      if (i % 13 == 0) {
        g.drawString(L"band", font, PointF{float(a.x), float(b.y)}, 0xFF000000u);
        done();
      }
    }
    c.flush();
  };
  ImageCanvas waiting(kW, kH), atOnce(kW, kH);
  scene(waiting, false);
  scene(atOnce, true);
  int diff = 0, ink = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      diff += waiting.pixel(x, y) != atOnce.pixel(x, y);
      ink += atOnce.pixel(x, y) != kWhite;
    }
  EXPECT_EQ(diff, 0);
  EXPECT_GT(ink, kW * kH / 4);  // the scene did cover the image
}

// Smoothed fills are summed and blended a row and eight pixels at a time, whatever the row's
// length: over a background of all different pixels, every pixel farther than a pixel from each
// shape, or outside the clip, must keep its colour exactly. Shapes end at every place within a
// group of eight, cross the clip's right side and reach the image's last column and row (an image
// width that is no multiple of eight).
TEST_F(CanvasTest, SmoothedFillsLeaveThePixelsTheyDoNotReachAsTheyWere) {
  constexpr int kW = 203, kH = 120;
  std::vector<std::vector<Point>> shapes;
  for (int i = 0; i < 8; ++i) {
    shapes.push_back({{4 + i, 5 + 12 * i}, {30 + 3 * i, 9 + 12 * i}, {21 + 2 * i, 14 + 12 * i}});   // short rows
    shapes.push_back({{60, 4 + 14 * i}, {99 + i, 4 + 14 * i}, {100 + i, 12 + 14 * i}, {61, 13 + 14 * i}});
    shapes.push_back({{120 + 9 * i, 2}, {128 + 9 * i, 2}, {126 + 9 * i, 100 - 3 * i}});  // steep
    shapes.push_back({{150 + 3 * i, 116}, {202, 116}, {202, 119}, {150 + 3 * i, 119}});
  }
  shapes.push_back({{150, 60}, {202, 80}, {202, 119}, {170, 119}});  // to the last column and row
  shapes.push_back({{185, 3}, {202, 3}, {196, 50}});
  auto background = [](int x, int y) { return RGB(BYTE(x * 37), BYTE(y * 53 + x), BYTE(x * y + 11)); };
  auto inReach = [&](int x, int y) {
    for (const auto& s : shapes) {
      bool inside = false;
      double nearest = 1e9;
      for (std::size_t i = 0, j = s.size() - 1; i < s.size(); j = i++) {
        const double ax = s[j].x, ay = s[j].y, bx = s[i].x, by = s[i].y;
        if ((ay > y) != (by > y) && x < ax + (y - ay) * (bx - ax) / (by - ay)) inside = !inside;
        const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
        const double t = std::clamp(((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / len2, 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(x - ax - t * (bx - ax), y - ay - t * (by - ay)));
      }
      if (inside || nearest <= 1.0) return true;
    }
    return false;
  };
  for (const Rect& clip : {Rect{0, 0, kW, kH}, Rect{3, 6, 131, 111}}) {
    std::vector<std::uint32_t> pixels(std::size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const COLORREF v = background(x, y);
        pixels[std::size_t(y) * kW + x] =
            0xFF000000u | std::uint32_t(GetRValue(v)) << 16 | std::uint32_t(GetGValue(v)) << 8 | GetBValue(v);
      }
    ASSERT_EQ(cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, kW), 4 * kW);
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                             CAIRO_FORMAT_RGB24, kW, kH, 4 * kW);
    {
      OverPixels c(s, kW, kH);
      c.setClip(clip);
      Graphics g(c);
      g.setSmoothing(true);
      for (const auto& shape : shapes) ASSERT_EQ(g.fillPolygon(GpBrush{0x90306090u}, shape), GpStatus::Ok);
      c.flush();
    }
    cairo_surface_destroy(s);
    int kept = 0, changed = 0, wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t v = pixels[std::size_t(y) * kW + x];
        const bool same = RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v)) == background(x, y);
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom && inReach(x, y)) {
          changed += !same;
          continue;
        }
        kept += same;
        if (!same && wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") beyond every shape changed";
      }
    EXPECT_EQ(wrong, 0) << clip.right;
    EXPECT_GT(changed, 3000) << clip.right;  // the shapes were drawn
    EXPECT_GT(kept, 10000) << clip.right;
  }
}

// A smoothed fill's row is summed and blended eight pixels at a time from the clip's left side:
// with that side moved right by 1 .. 8 pixels, every pixel right of it must come out the same, bit
// for bit, as each pixel's coverage is the same running sum of its row however the row is cut
// into groups. Many overlapping translucent shapes (steep and shallow bands, slivers, wide
// triangles), so that some sums fall close to where a pixel's alpha changes.
TEST_F(CanvasTest, SmoothedFillsDoNotDependOnWhereTheClipCutsTheirRows) {
  constexpr int kW = 230, kH = 150;
  std::vector<std::vector<Point>> shapes;
  std::uint32_t seed = 11;
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % std::uint32_t(n));
  };
  for (int i = 0; i < 60; ++i) {
    const int x1 = rnd(200), y1 = rnd(140), x2 = x1 + 5 + rnd(120), y2 = rnd(150), d = 1 + rnd(40);
    if (i % 3 == 0)
      shapes.push_back({{x1, y1}, {x2, y2}, {x2, y2 + d}, {x1, y1 + d}});  // a band between two lines
    else if (i % 3 == 1)
      shapes.push_back({{x1, y1}, {x1 + d, y1}, {x2, y2}});  // a sliver
    else
      shapes.push_back({{x1, y1}, {x2, y1 + rnd(9)}, {x1 + rnd(60), y2}});
  }
  auto scene = [&](int left) {
    auto c = std::make_unique<ImageCanvas>(kW, kH);
    c->setClip(Rect{left, 0, kW, kH});
    Graphics g(*c);
    g.setSmoothing(true);
    for (std::size_t i = 0; i < shapes.size(); ++i)
      EXPECT_EQ(g.fillPolygon(GpBrush{i % 2 ? 0x5B2080C0u : 0xA7C04010u}, shapes[i]), GpStatus::Ok);
    c->flush();
    return c;
  };
  const auto first = scene(0);
  EXPECT_GT(countInk(*first, whole(*first)), kW * kH / 2);
  for (int left = 1; left <= 8; ++left) {
    const auto later = scene(left);
    int diff = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = left; x < kW; ++x) diff += later->pixel(x, y) != first->pixel(x, y);
    EXPECT_EQ(diff, 0) << "clip from column " << left;
  }
}

// Steep smoothed lines are blended two rows at a time: pairs that start one row later (the clip
// moved down a row) must give the same pixels.
TEST_F(CanvasTest, SteepSmoothedLinesDoNotDependOnTheRowTheyStartAt) {
  constexpr int kW = 140, kH = 200;
  auto scene = [&](int top) {
    auto c = std::make_unique<ImageCanvas>(kW, kH);
    c->setClip(Rect{0, top, kW, kH});
    Graphics g(*c);
    g.setSmoothing(true);
    for (auto [x1, y1, x2, y2, width, colour] : {std::tuple{10, 2, 30, 198, 2.0f, 0x90C03010u}, {70, 0, 40, 199, 1.0f, 0xFF103060u},
                                                 {80, 3, 135, 190, 2.0f, 0x60208040u}, {130, 1, 95, 150, 3.0f, 0xC0802060u},
                                                 {20, 199, 60, 0, 2.0f, 0xFF000000u}})
      g.drawLine(GpPen{colour, width}, x1, y1, x2, y2);
    c->flush();
    return c;
  };
  const auto first = scene(0);
  EXPECT_GT(countInk(*first, whole(*first)), 1500);
  for (int top = 1; top <= 3; ++top) {
    const auto later = scene(top);
    int diff = 0;
    for (int y = 3; y < kH; ++y)
      for (int x = 0; x < kW; ++x) diff += later->pixel(x, y) != first->pixel(x, y);
    EXPECT_EQ(diff, 0) << "clip from row " << top;
  }
}

// Steep smoothed lines worked out and blended four rows at a time, along the image's last columns
// (a row's four lanes would run past its end) and down to its last row: each lone line gives the
// pixels the same line gives drawn through the coverage mask as part of a polyline (its join lies
// below the image), and the pixels in the columns far to its left, the next row's first ones
// included, keep every bit (their unused top byte is zero).
TEST_F(CanvasTest, SteepSmoothedLinesAtTheLastColumnsBlendLikeTheMask) {
  constexpr int kW = 61, kH = 90;
  auto background = [](int x, int y) { return std::uint32_t(BYTE(x * 37)) << 16 | std::uint32_t(BYTE(y * 53 + x)) << 8 | BYTE(x * y + 11); };
  int compared = 0;
  for (float width : {1.0f, 1.5f, 2.0f})
    for (ARGB colour : {0xFF103060u, 0x80C03010u})
      for (int x : {56, 58, 59, 60})
        for (int run : {-20, -9, -3, 3, 9})
          for (int top : {0, 1, 2, 3}) {
            // From the top (rows 0 .. 3, each row a different start within four) past the bottom,
            // towards or away from the last column.
            const Point a = run < 0 ? Point{x, top} : Point{x - run, top}, b = run < 0 ? Point{x + run, kH + 10} : Point{x, kH + 10};
            std::vector<std::uint32_t> lone(std::size_t(kW) * kH), masked(std::size_t(kW) * kH);
            for (int y = 0; y < kH; ++y)
              for (int i = 0; i < kW; ++i) lone[std::size_t(y) * kW + i] = masked[std::size_t(y) * kW + i] = background(i, y);
            ASSERT_EQ(cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, kW), 4 * kW);
            for (auto* pixels : {&lone, &masked}) {
              cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels->data()),
                                                                       CAIRO_FORMAT_RGB24, kW, kH, 4 * kW);
              {
                OverPixels c(s, kW, kH);
                Graphics g(c);
                g.setSmoothing(true);
                const GpPen pen{colour, width};
                if (pixels == &lone) {
                  ASSERT_EQ(g.drawLine(pen, a.x, a.y, b.x, b.y), GpStatus::Ok);
                } else {
                  const Point path[] = {a, b, {0, kH + 20}};
                  ASSERT_EQ(g.drawLines(pen, path), GpStatus::Ok);
                }
                c.flush();
              }
              cairo_surface_destroy(s);
            }
            int differ = 0, touched = 0, ink = 0;
            for (int y = 0; y < kH; ++y)
              for (int i = 0; i < kW; ++i) {
                const std::uint32_t v = lone[std::size_t(y) * kW + i];
                differ += (v & 0xFFFFFF) != (masked[std::size_t(y) * kW + i] & 0xFFFFFF);
                ink += (v & 0xFFFFFF) != background(i, y);
                if (i < kW - 30) touched += v != background(i, y);
              }
            const auto what = ::testing::Message() << "width " << width << " colour " << std::hex << colour << std::dec
                                                   << " (" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << ")";
            ASSERT_EQ(differ, 0) << what;
            ASSERT_EQ(touched, 0) << what;
            ASSERT_GT(ink, kH) << what;
            ++compared;
          }
  EXPECT_EQ(compared, 3 * 2 * 4 * 5 * 4);
}

TEST_F(CanvasTest, DashPatternsScaleWithWidth) {
  struct Case {
    DashStyle dash;
    std::vector<int> pattern;  // on, off, on, off...
  } cases[] = {{DashStyle::Dash, {3, 1}},
               {DashStyle::Dot, {1, 1}},
               {DashStyle::DashDot, {3, 1, 1, 1}},
               {DashStyle::DashDotDot, {3, 1, 1, 1, 1, 1}}};
  for (const Case& k : cases) {
    for (int width : {1, 2}) {
      ImageCanvas c(100, 10);
      Graphics g(c);
      GpPen pen{0xFF000000, float(width), k.dash};
      g.drawLine(pen, 0, 4, 96, 4);
      // Expected runs along row 4 (device x = user x + 0.5 -> pixel x starts at column 0).
      std::string want, got;
      int x = 0;
      for (std::size_t i = 0; x < 48; i = (i + 1) % k.pattern.size())
        for (int n = 0; n < k.pattern[i] * width; ++n, ++x) want += (i % 2 == 0) ? '#' : '.';
      for (int i = 0; i < 48; ++i) got += c.pixel(i, 4) == kBlack ? '#' : '.';
      EXPECT_EQ(got, want.substr(0, 48)) << int(k.dash) << " width " << width;
    }
  }
}

// Along a slanted line a dash is measured along the line, not along its major axis: the pixel
// of step k lies in a dash when the distance from the start to its near edge, modulo the
// pattern's period, falls in one. Long lines in both major axes and both directions, so that the
// answer for one step cannot simply be carried over to the next.
TEST_F(CanvasTest, SlantedDashesFollowTheDistanceAlongTheLine) {
  struct Case {
    DashStyle dash;
    std::vector<double> pattern;  // dash, gap, dash, gap...
  } cases[] = {{DashStyle::Dash, {3, 1}},
               {DashStyle::Dot, {1, 1}},
               {DashStyle::DashDot, {3, 1, 1, 1}},
               {DashStyle::DashDotDot, {3, 1, 1, 1, 1, 1}}};
  const std::pair<Point, Point> lines[] = {
      {{2, 3}, {797, 400}}, {{5, 790}, {400, 10}}, {{790, 790}, {10, 200}}, {{700, 20}, {100, 780}}};
  for (const Case& k : cases)
    for (int width : {1, 2})
      for (const auto& [a, b] : lines) {
        ImageCanvas c(800, 800);
        Graphics g(c);
        g.drawLine(GpPen{0xFF000000, float(width), k.dash}, a.x, a.y, b.x, b.y);
        const double dx = b.x - a.x, dy = b.y - a.y;
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const double stretch = std::hypot(dx, dy) / (xMajor ? std::abs(dx) : std::abs(dy));
        const double slope = xMajor ? dy / dx : dx / dy;
        double period = 0;
        for (double v : k.pattern) period += v * width;
        const int aMajor = xMajor ? a.x : a.y, from = std::min(aMajor, xMajor ? b.x : b.y),
                  to = std::max(aMajor, xMajor ? b.x : b.y);
        int wrong = 0, inked = 0;
        for (int step = from; step < to; ++step) {
          const double s = (std::abs(step + 0.5 - aMajor) - 0.5) * stretch;
          double phase = std::fmod(s, period);
          bool dash = false;
          for (std::size_t i = 0; i < k.pattern.size(); ++i) {
            if (phase < k.pattern[i] * width) {
              dash = i % 2 == 0;
              break;
            }
            phase -= k.pattern[i] * width;
          }
          // The first pixel across the line at this step (centres within half the pen of it).
          const double n = xMajor ? a.y + (step - a.x) * slope : a.x + (step - a.y) * slope;
          const int across = int(std::ceil(n - width / 2.0));
          const bool ink = (xMajor ? c.pixel(step, across) : c.pixel(across, step)) == kBlack;
          wrong += ink != dash;
          inked += ink;
        }
        EXPECT_EQ(wrong, 0) << int(k.dash) << " width " << width << " (" << a.x << "," << a.y << ")-(" << b.x << ","
                            << b.y << ")";
        EXPECT_GT(inked, (to - from) / 4);
      }
}

// Along an axis every step is a whole pixel of the pattern, and the dashes are laid down run by
// run: each pixel of the line is inked when its distance from the start (to its near edge) falls
// in a dash, whichever way the line runs, wherever the clip cuts it, however many bands of rows it
// crosses, drawn alone or as a polyline's first segment.
TEST_F(CanvasTest, DashesAlongAnAxisFollowThePatternWhereverTheLineIsCut) {
  constexpr int kSize = 400;
  const std::pair<DashStyle, std::vector<int>> patterns[] = {{DashStyle::Dash, {3, 1}},
                                                             {DashStyle::Dot, {1, 1}},
                                                             {DashStyle::DashDot, {3, 1, 1, 1}},
                                                             {DashStyle::DashDotDot, {3, 1, 1, 1, 1, 1}}};
  // From a to b along row or column 50; the clip cuts the first steps and the last off.
  const std::pair<Point, Point> lines[] = {{{7, 50}, {390, 50}}, {{390, 50}, {7, 50}}, {{50, 7}, {50, 390}}, {{50, 390}, {50, 7}}};
  const Rect clips[] = {{0, 0, kSize, kSize}, {20, 33, 373, 371}};
  int checked = 0;
  for (const auto& [style, pattern] : patterns)
    for (int width : {1, 2})
      for (bool aa : {false, true})
        for (bool polyline : {false, true})
          for (const Rect& clip : clips)
            for (const auto& [a, b] : lines) {
              ImageCanvas c(kSize, kSize);
              c.fillSolidRect(Rect{0, 0, kSize, kSize}, kWhite);
              c.setClip(clip);
              {
                Graphics g(c);
                g.setSmoothing(aa);
                const GpPen pen{0xFF000000u, float(width), style};
                // The polyline turns off at b, away from the line (its join is left out below).
                const Point hook{b.x + (a.y == b.y ? 0 : 9), b.y + (a.y == b.y ? 9 : 0)};
                const Point pts[] = {a, b, hook};
                g.drawLines(pen, std::span<const Point>(pts, polyline ? 3 : 2));
              }
              int period = 0;
              for (int v : pattern) period += v * width;
              const bool xMajor = a.y == b.y;
              const int aMajor = xMajor ? a.x : a.y, bMajor = xMajor ? b.x : b.y;
              std::string want, got;
              for (int k = std::min(aMajor, bMajor); k < std::max(aMajor, bMajor); ++k) {
                const int at = xMajor ? k : 50;
                const int across = xMajor ? 50 : k;
                if (std::abs(k - bMajor) <= 3) continue;  // the polyline's join
                int phase = (k >= aMajor ? k - aMajor : aMajor - k - 1) % period;
                std::size_t i = 0;
                while (phase >= pattern[i] * width) phase -= pattern[i++] * width;
                const bool inClip = at >= clip.left && at < clip.right && across >= clip.top && across < clip.bottom;
                want += inClip && i % 2 == 0 ? '#' : '.';
                got += c.pixel(at, across) == kBlack ? '#' : '.';
              }
              EXPECT_EQ(got, want) << int(style) << " width " << width << (aa ? " smoothed" : "")
                                   << (polyline ? " polyline" : " alone") << " clip " << clip.left << " (" << a.x
                                   << "," << a.y << ")-(" << b.x << "," << b.y << ")";
              ++checked;
            }
  EXPECT_EQ(checked, 4 * 2 * 2 * 2 * 2 * 4);
}

TEST_F(CanvasTest, PensAndBrushesFromRecords) {
  LOGPENcrx p{};
  p.lp.lopnStyle = 3;
  p.lp.lopnWidth.x = 0;  // stored widths of 0 draw one pixel
  p.lp.lopnColor = RGB(1, 2, 3);
  p.opacity = 0x1A0;  // only the low byte is the alpha
  GpPen pen = GpPen::fromRecord(p);
  EXPECT_EQ(pen.color, 0xA0010203u);
  EXPECT_EQ(pen.width, 1.0f);
  EXPECT_EQ(pen.dash, DashStyle::DashDot);
  p.lp.lopnStyle = 5;  // not a dash style: solid
  p.lp.lopnWidth.x = 4;
  EXPECT_EQ(GpPen::fromRecord(p).dash, DashStyle::Solid);
  EXPECT_EQ(GpPen::fromRecord(p).width, 4.0f);
  EXPECT_EQ(GpPen::fromRecord(p.lp).color, 0xFF010203u);  // a plain pen is opaque
  EXPECT_EQ(GdiPen::fromRecord(p.lp).color, RGB(1, 2, 3));
  EXPECT_EQ(COLORREF2ARGB(RGB(0x11, 0x22, 0x33)), 0xFF112233u);
  EXPECT_EQ(ARGB2COLORREF(0x80112233u), RGB(0x11, 0x22, 0x33));
}

TEST_F(CanvasTest, EllipsesFitTheirBoxes) {
  ImageCanvas c(60, 60);
  Graphics g(c);
  g.fillEllipse(GpBrush{0xFF0000FF}, 10, 10, 31, 31);  // a circle of radius 15.5 about (25.5, 25.5)
  Rect ink = inkBox(c, whole(c));
  EXPECT_NEAR(ink.left, 10, 1);
  EXPECT_NEAR(ink.right, 42, 1);
  EXPECT_EQ(ink.right - ink.left, ink.bottom - ink.top);
  EXPECT_EQ(c.pixel(26, 26), kBlue);
  EXPECT_EQ(c.pixel(12, 12), kWhite);  // outside the corner of the circle
  ImageCanvas d(60, 60);
  Graphics gd(d);
  gd.drawEllipse(GpPen{0xFF000000, 1}, 10, 10, 30, 20);
  EXPECT_EQ(d.pixel(25, 20), kWhite);  // hollow
  ink = inkBox(d, whole(d));
  EXPECT_NEAR(ink.left, 10, 1);
  EXPECT_NEAR(ink.right, 41, 1);
  EXPECT_NEAR(ink.top, 10, 1);
  EXPECT_NEAR(ink.bottom, 31, 1);
}

// ---------------- text ----------------

TEST_F(CanvasTest, InkOfStringLiesInsideItsMeasuredBox) {
  for (int height : {-9, -13, -16, -24, 20}) {
    for (int weight : {400, 700}) {
      LOGFONTcrx rec = fontRecord(height, u"MS Sans Serif", weight);
      rec.lf.lfItalic = weight == 700;
      FontHandle f = Font::fromRecord(rec, 96);
      ImageCanvas c(300, 80);
      Graphics g(c);
      const PointF at{20.0f, 10.0f};
      ASSERT_EQ(g.drawString(L"Ag", f, at, 0xFF000000), GpStatus::Ok);
      RectF box = g.measureString(L"Ag", f);
      Rect ink = inkBox(c, whole(c));
      ASSERT_FALSE(ink.isEmpty());
      EXPECT_GE(ink.left, at.x) << height;
      EXPECT_LE(ink.right, at.x + box.width + 1) << height;
      EXPECT_GE(ink.top, at.y) << height;
      EXPECT_LE(ink.bottom, at.y + box.height + 1) << height;
      // Padding at both ends: the ink does not touch the box's left edge.
      EXPECT_GT(ink.left, at.x);
      EXPECT_FLOAT_EQ(g.measureStringWidth(L"Ag", f), box.width);
      EXPECT_FLOAT_EQ(g.lineHeight(f), f->metrics().lineSpacing);
    }
  }
  // Wider text measures wider; empty text measures nothing.
  FontHandle f = Font::fromRecord(fontRecord(-13), 96);
  MeasureCanvas m;
  Graphics g(m);
  EXPECT_GT(g.measureString(L"WWWW", f).width, g.measureString(L"iiii", f).width);
  EXPECT_EQ(g.measureString(L"", f).width, 0.0f);
  EXPECT_EQ(m.measureTextGdi(L"").right, 0);
}

// Text on image targets is blended from glyph masks kept between calls: the pixels must be the
// ones pango and cairo draw onto the same pixels, at whole and fractional points, over coloured
// pixels, cut by the clip and by the image's edges, and the second time a text is drawn as the first.
TEST_F(CanvasTest, KeptGlyphMasksDrawTheSamePixelsAsCairo) {
  const wchar_t* texts[] = {L"B100@10.30\u00a9", L"AV Wa ff fi", L"D(123.45)", L"S120@9.80\u00ae", L"\u00c9v\u00e9nement g"};
  const PointF points[] = {{3, 4}, {20.25f, 30.5f}, {-7.75f, 50.125f}, {150.5f, -3.25f}, {170.333f, 70.8f}};
  const COLORREF colours[] = {kBlack, RGB(200, 30, 90), RGB(128, 128, 128)};
  auto background = [](ImageCanvas& c) {
    for (int x = 0; x < 200; x += 6) c.fillSolidRect(Rect{x, 0, x + 3, 90}, RGB(BYTE(7 * x), 90, BYTE(250 - x)));
  };
  int compared = 0;
  for (int height : {-9, -12, -17})
    for (int weight : {400, 700}) {
      LOGFONTcrx rec = fontRecord(height, u"MS Sans Serif", weight);
      rec.lf.lfItalic = height == -12;
      const FontHandle f = Font::fromRecord(rec, 96);
      for (bool clipped : {false, true})
        for (COLORREF colour : colours) {
          ImageCanvas kept(200, 90), plain(200, 90);
          background(kept);
          background(plain);
          if (clipped) {
            kept.setClip(Rect{10, 8, 120, 61});
            plain.setClip(Rect{10, 8, 120, 61});
          }
          Graphics g(kept);
          for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < std::size(texts); ++i) {
              const PointF at = points[(i + std::size_t(pass)) % std::size(points)];
              g.drawString(texts[i], f, at, COLORREF2ARGB(colour));
              kept.selectFont(f);
              kept.setTextColor(colour);
              kept.setBkMode(TRANSPARENT);
              kept.textOut(int(at.x) + 9, int(at.y) + 11, texts[i]);
              // The same calls as cairo and pango make them.
              const canvas_detail::ShapedText& t = canvas_detail::shape(*f, texts[i]);
              cairo_t* cr = plain.cairo();
              cairo_save(cr);
              cairo_identity_matrix(cr);
              cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
              cairo_move_to(cr, at.x + f->metrics().emHeight / 6.0 + 0.5, at.y + f->metrics().ascent - t.baseline + 0.5);
              pango_cairo_show_layout(cr, t.layout);
              cairo_new_path(cr);
              cairo_move_to(cr, int(at.x) + 9, int(at.y) + 11 + f->metrics().cellAscent - t.baseline);
              pango_cairo_show_layout(cr, t.layout);
              cairo_new_path(cr);
              cairo_restore(cr);
            }
          int diff = 0;
          for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 200; ++x) diff += kept.pixel(x, y) != plain.pixel(x, y);
          ASSERT_EQ(diff, 0) << height << " " << weight << " clipped " << clipped << " colour " << std::hex << colour;
          ++compared;
        }
    }
  EXPECT_EQ(compared, 3 * 2 * 2 * 3);
}

// A label drawn along a pane, its point plus a sixth of a 13-pixel em: the sum rounds differently
// at each position, yet the text keeps one mask (not one per position, nor cairo once the masks
// run out) and one more where the pane's edge cuts it, and every copy has cairo's pixels.
TEST_F(CanvasTest, OneTextKeepsOneMaskAlongThePane) {
  const FontHandle f = Font::fromRecord(fontRecord(-13), 96);
  const wchar_t* text = L"AB 0.618";
  ImageCanvas kept(1920, 40), plain(1920, 40);
  Graphics g(kept);
  const canvas_detail::ShapedText& t = canvas_detail::shape(*f, text);
  const double lift = f->metrics().ascent - t.baseline;
  const std::size_t before = canvas_detail::glyphMasksMade();
  for (int pass = 0; pass < 2; ++pass)
    for (int x = 0; x < 1860; x += 37) {
      g.drawString(text, f, PointF{float(x), float(10 + pass)}, COLORREF2ARGB(kBlack));
      cairo_t* cr = plain.cairo();
      cairo_save(cr);
      cairo_identity_matrix(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, x + f->metrics().emHeight / 6.0 + 0.5, 10 + pass + lift + 0.5);
      pango_cairo_show_layout(cr, canvas_detail::shape(*f, text).layout);
      cairo_new_path(cr);
      cairo_restore(cr);
    }
  EXPECT_EQ(canvas_detail::glyphMasksMade() - before, 2u);
  int diff = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 1920; ++x) diff += kept.pixel(x, y) != plain.pixel(x, y);
  EXPECT_EQ(diff, 0);
}

TEST_F(CanvasTest, PortraitTextIsTallAndNarrowAndTheTransformIsRestored) {
  FontHandle f = Font::fromRecord(fontRecord(-14), 96);
  ImageCanvas c(100, 200);
  Graphics g(c);
  g.setSmoothing(true);
  ASSERT_EQ(g.pushTransform(PointF{40, 180}, 270), GpStatus::Ok);
  ASSERT_EQ(g.drawString(L"Portrait text", f, PointF{0, 0}, 0xFF000000), GpStatus::Ok);
  ASSERT_EQ(g.resetTransform(), GpStatus::Ok);
  Rect ink = inkBox(c, whole(c));
  const RectF box = g.measureString(L"Portrait text", f);
  EXPECT_GT(ink.height(), 3 * ink.width());
  // Turned 270 degrees the text reads upward from the point, its line box right of x.
  EXPECT_LE(ink.bottom, 181);
  EXPECT_GE(ink.top, 180 - box.width - 1);
  EXPECT_GE(ink.left, 40);
  EXPECT_LE(ink.right, 40 + box.height + 1);
  // 'P' is the first letter: the lowest ink is the start of the text.
  EXPECT_GT(ink.bottom, 180 - box.width / 2);
  // Back at the base transform: a 1-px line at integer coordinates is crisp again.
  g.drawLine(GpPen{0xFFFF0000, 1}, 70, 20, 95, 20);
  EXPECT_EQ(c.pixel(80, 20), kRed);
  EXPECT_EQ(c.pixel(80, 19), kWhite);
  EXPECT_EQ(c.pixel(80, 21), kWhite);
  // A failing transform is reported and changes nothing.
  EXPECT_EQ(g.rotateTransform(std::nanf("")), GpStatus::InvalidParameter);
  EXPECT_EQ(c.lastStatus(), GpStatus::InvalidParameter);
  g.drawLine(GpPen{0xFF0000FF, 1}, 70, 30, 95, 30);
  EXPECT_EQ(c.pixel(80, 30), kBlue);
}

TEST_F(CanvasTest, FontsFromRecords) {
  FontHandle a = Font::fromRecord(fontRecord(-13, u"Arial"), 96);
  FontHandle b = Font::fromRecord(fontRecord(-13, u"Arial"), 96);
  EXPECT_EQ(a, b);  // cached by record bytes and DPI
  EXPECT_EQ(a->family(), L"DejaVu Sans");
  EXPECT_FLOAT_EQ(a->metrics().emHeight, 13.0f);
  EXPECT_EQ(a->metrics().cellHeight, a->metrics().cellAscent + a->metrics().cellDescent);
  EXPECT_GE(a->metrics().lineSpacing, a->metrics().ascent + a->metrics().descent - 0.01f);
  for (const char16_t* face : {u"MS Sans Serif", u"ms shell dlg", u"MS Shell Dlg 2", u""})
    EXPECT_EQ(Font::fromRecord(fontRecord(-13, face), 96)->family(), L"DejaVu Sans");
  EXPECT_EQ(Font::fromRecord(fontRecord(-13, u"DejaVu Serif"), 96)->family(), L"DejaVu Serif");

  // A positive height is the cell height.
  FontHandle cell = Font::fromRecord(fontRecord(30), 96);
  EXPECT_NEAR(cell->metrics().ascent + cell->metrics().descent, 30.0f, 0.05f);
  EXPECT_LT(cell->metrics().emHeight, 30.0f);
  // Height 0 is the default size: the record's point size, else 8 points, at the DPI.
  EXPECT_FLOAT_EQ(Font::fromRecord(fontRecord(0), 96)->metrics().emHeight, 11.0f);
  EXPECT_FLOAT_EQ(Font::fromRecord(fontRecord(0), 144)->metrics().emHeight, 16.0f);
  LOGFONTcrx twelve = fontRecord(0);
  twelve.pointSize = 12;
  EXPECT_FLOAT_EQ(Font::fromRecord(twelve, 96)->metrics().emHeight, 16.0f);

  LOGFONTcrx styled = fontRecord(-13);
  styled.lf.lfWeight = 700;
  styled.lf.lfUnderline = 1;
  styled.lf.lfStrikeOut = 1;
  styled.lf.lfEscapement = 900;  // ignored: turned text uses the transform
  styled.textColor = RGB(10, 20, 30);
  FontHandle s = Font::fromRecord(styled, 96);
  EXPECT_EQ(s->weight(), 700);
  EXPECT_TRUE(s->underline());
  EXPECT_TRUE(s->strikeOut());
  EXPECT_EQ(s->textColor(), RGB(10, 20, 30));
  // Bold is wider; underline draws below the baseline of text that has no descender.
  MeasureCanvas m;
  Graphics g(m);
  EXPECT_GT(g.measureStringWidth(L"Hello", s), g.measureStringWidth(L"Hello", a));
  ImageCanvas c(100, 40);
  c.setBkMode(TRANSPARENT);
  c.selectFont(s);
  c.textOut(5, 5, L"HHH");
  Rect ink = inkBox(c, whole(c));
  EXPECT_GT(ink.bottom, 5 + s->metrics().cellAscent);
  // A face name without its terminator stops at 32 units; unpaired surrogates do no harm.
  LOGFONTcrx junk = fontRecord(-13);
  for (auto& u : junk.lf.lfFaceName) u = 0xD800;
  EXPECT_NE(Font::fromRecord(junk, 96), nullptr);
}

TEST_F(CanvasTest, MeasureCanvasAgreesWithImageCanvas) {
  MeasureCanvas m(96);
  ImageCanvas c(10, 10, 96);
  EXPECT_EQ(m.dpi(), 96);
  EXPECT_EQ(MeasureCanvas(120).dpi(), 120);
  // The default font is the dialog face at 8 points.
  EXPECT_FLOAT_EQ(m.font()->metrics().emHeight, 11.0f);
  EXPECT_FLOAT_EQ(MeasureCanvas(144).font()->metrics().emHeight, 16.0f);
  EXPECT_EQ(m.measureTextGdi(L"Volume 1,234"), c.measureTextGdi(L"Volume 1,234"));
  FontHandle f = Font::fromRecord(fontRecord(-20), 96);
  m.selectFont(f);
  EXPECT_GT(m.measureTextGdi(L"Volume").right, c.measureTextGdi(L"Volume").right);
}

// ---------------- state, clip, pixels ----------------

TEST_F(CanvasTest, ClipBlocksDrawingOutsideOnBothFaces) {
  ImageCanvas c(50, 50);
  Graphics g(c);
  c.setClip(Rect{10, 10, 30, 30});
  c.fillSolidRect(Rect{0, 0, 50, 50}, kRed);
  EXPECT_EQ(inkBox(c, whole(c)), (Rect{10, 10, 30, 30}));
  // The GDI+ face shares the clip; its SetClip replaces it and it stays until replaced.
  g.setClip(Rect{35, 35, 45, 45});
  g.setSmoothing(true);
  g.fillEllipse(GpBrush{0xFF0000FF}, 0, 0, 50, 50);
  c.fillSolidRect(Rect{0, 0, 50, 50}, kBlue);
  EXPECT_EQ(inkBox(c, whole(c), kWhite), (Rect{10, 10, 45, 45}));
  EXPECT_EQ(c.pixel(20, 20), kRed);
  EXPECT_EQ(c.pixel(40, 40), kBlue);
  EXPECT_EQ(c.pixel(33, 33), kWhite);
  c.resetClip();
  c.fillSolidRect(Rect{0, 0, 5, 5}, kBlue);
  EXPECT_EQ(c.pixel(2, 2), kBlue);
  // An empty clip lets nothing through.
  c.setClip(Rect{20, 20, 20, 30});
  c.fillSolidRect(Rect{0, 0, 50, 50}, kBlack);
  EXPECT_EQ(c.pixel(20, 25), kRed);
}

TEST_F(CanvasTest, RestoreStateRestoresFontColoursAndClip) {
  ImageCanvas c(60, 60);
  FontHandle big = Font::fromRecord(fontRecord(-20), 96);
  FontHandle small = Font::fromRecord(fontRecord(-9), 96);
  c.selectFont(big);
  c.setTextColor(kRed);
  c.setBkColor(kBlue);
  c.setBkMode(TRANSPARENT);
  c.setTextAlign(TA_BOTTOM);
  c.selectPen(GdiPen{kBlue, 2});
  c.selectBrush(GdiBrush{kRed});
  c.setClip(Rect{0, 0, 40, 40});
  EXPECT_EQ(c.saveState(), 1);
  c.selectFont(small);
  c.setTextColor(kBlack);
  c.setBkColor(kWhite);
  c.setBkMode(OPAQUE);
  c.setTextAlign(TA_CENTER | TA_BASELINE);
  c.selectPen(GdiPen{kBlack, 1});
  c.selectBrush(GdiBrush{kBlack});
  c.setClip(Rect{0, 0, 10, 10});
  EXPECT_EQ(c.saveState(), 2);
  c.resetClip();
  ASSERT_TRUE(c.restoreState(1));  // back past both levels
  EXPECT_EQ(c.font(), big);
  EXPECT_EQ(c.textColor(), kRed);
  EXPECT_EQ(c.bkColor(), kBlue);
  EXPECT_EQ(c.bkMode(), TRANSPARENT);
  EXPECT_EQ(c.textAlign(), TA_BOTTOM);
  EXPECT_EQ(c.pen().color, kBlue);
  EXPECT_EQ(c.pen().width, 2);
  EXPECT_EQ(c.brush().color, kRed);
  ASSERT_TRUE(c.clip().has_value());
  EXPECT_EQ(*c.clip(), (Rect{0, 0, 40, 40}));
  c.fillSolidRect(Rect{0, 0, 60, 60}, kBlack);
  EXPECT_EQ(inkBox(c, whole(c)), (Rect{0, 0, 40, 40}));  // the clip in force is the restored one
  EXPECT_FALSE(c.restoreState(-1));  // nothing left
  EXPECT_FALSE(c.restoreState(3));
  EXPECT_FALSE(c.restoreState(0));
  // Relative levels; the default state has no clip and the defaults of a fresh context.
  ImageCanvas d(10, 10);
  d.saveState();
  d.setClip(Rect{0, 0, 1, 1});
  d.setTextColor(kRed);
  ASSERT_TRUE(d.restoreState(-1));
  EXPECT_FALSE(d.clip().has_value());
  EXPECT_EQ(d.textColor(), kBlack);
  EXPECT_EQ(d.bkColor(), kWhite);
  EXPECT_EQ(d.bkMode(), OPAQUE);
  EXPECT_EQ(d.textAlign(), TA_LEFT | TA_TOP);
  EXPECT_EQ(d.pen().color, kBlack);
  EXPECT_EQ(d.brush().color, kWhite);
}

TEST_F(CanvasTest, SavedAndRestoredPixelRectangleIsExact) {
  ImageCanvas c(80, 80);
  Graphics g(c);
  g.setSmoothing(true);
  for (int i = 0; i < 8; ++i)
    g.fillEllipse(GpBrush{MakeARGB(90, BYTE(30 * i), BYTE(255 - 30 * i), 128)}, 5 * i, 3 * i, 40, 30);
  c.textOut(3, 50, L"Legend 42");
  const Rect area{12, 7, 61, 58};
  std::vector<COLORREF> before;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) before.push_back(c.pixel(x, y));
  Image saved = c.copyRect(area);
  ASSERT_FALSE(saved.isEmpty());
  EXPECT_EQ(saved.width(), area.width());
  EXPECT_EQ(saved.height(), area.height());
  c.fillSolidRect(Rect{0, 0, 80, 80}, kBlack);
  ASSERT_TRUE(c.pasteRect(saved, Point{area.left, area.top}));
  std::size_t i = 0, wrong = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) wrong += c.pixel(x, y) != before[i++];
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(c.pixel(area.left - 1, area.top), kBlack);
  EXPECT_EQ(c.pixel(area.right, area.bottom - 1), kBlack);

  // Painting back elsewhere moves the picture; the clip still applies.
  c.setClip(Rect{0, 0, 20, 80});
  c.pasteRect(saved, Point{0, 0});
  EXPECT_EQ(c.pixel(5, 5), saved.pixel(5, 5));
  EXPECT_EQ(c.pixel(25, 5), kBlack);
  // Outside the target reads black; an empty rectangle gives no image and reports why.
  ImageCanvas w(10, 10);
  Image part = w.copyRect(Rect{-5, 0, 5, 5});
  EXPECT_EQ(part.pixel(0, 0), kBlack);
  EXPECT_EQ(part.pixel(7, 0), kWhite);
  EXPECT_TRUE(w.copyRect(Rect{3, 3, 3, 9}).isEmpty());
  EXPECT_EQ(w.lastStatus(), GpStatus::InvalidParameter);
  EXPECT_FALSE(w.pasteRect(Image(), Point{}));
}

TEST_F(CanvasTest, StretchedImageFillsItsRectangle) {
  Image img(2, 2);
  img.setPixel(0, 0, kRed);
  img.setPixel(1, 0, kRed);
  img.setPixel(0, 1, kBlue);
  img.setPixel(1, 1, kBlue);
  ImageCanvas c(40, 40);
  ASSERT_TRUE(c.stretchImage(img, Rect{10, 10, 30, 30}));
  EXPECT_EQ(inkBox(c, whole(c)), (Rect{10, 10, 30, 30}));
  EXPECT_EQ(c.pixel(15, 11), kRed);
  EXPECT_EQ(c.pixel(15, 28), kBlue);
}

// ---------------- back ends ----------------

TEST_F(CanvasTest, RecordingCanvasLogsBothFacesInOrder) {
  RecordingCanvas r(100, 100);
  Graphics g(r);
  r.selectPen(GdiPen{kRed, 1});
  r.rectangle(1, 2, 3, 4);
  const Point pts[] = {{0, 0}, {10, 5}, {20, 0}};
  g.drawLines(GpPen{0xFF000000, 2}, pts);
  r.moveTo(5, 6);
  r.lineTo(7, 8);
  g.drawString(L"label", Font::fromRecord(fontRecord(-12), 96), PointF{1.5f, 2.5f}, 0xFF112233);
  r.textOut(9, 9, L"gdi");
  const auto& calls = r.calls();
  std::vector<std::string> ops;
  for (const auto& call : calls) ops.push_back(call.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"SelectPen", "Rectangle", "gp.DrawLines", "MoveTo", "LineTo",
                                           "gp.DrawString", "TextOut"}));
  EXPECT_EQ(calls[1].args, (std::vector<double>{1, 2, 3, 4, 1, double(kRed), double(kWhite)}));
  EXPECT_EQ(calls[2].args, (std::vector<double>{double(0xFF000000u), 2, 0, 0, 0, 10, 5, 20, 0}));
  EXPECT_EQ(calls[4].args, (std::vector<double>{5, 6, 7, 8, double(kRed)}));
  EXPECT_EQ(calls[5].text, L"label");
  EXPECT_EQ(calls[5].args[0], 1.5);
  EXPECT_EQ(calls[6].text, L"gdi");
  // It measures like any canvas.
  EXPECT_GT(r.measureTextGdi(L"gdi").right, 0);
  EXPECT_EQ(r.lastStatus(), GpStatus::Ok);
  r.clearCalls();
  EXPECT_TRUE(r.calls().empty());
}

TEST_F(CanvasTest, BadCallsAreReportedAndPaintingGoesOn) {
  ImageCanvas c(20, 20);
  Graphics g(c);
  const Point one[] = {{1, 1}};
  EXPECT_EQ(g.drawLines(GpPen{}, one), GpStatus::InvalidParameter);
  EXPECT_EQ(g.drawString(L"x", nullptr, PointF{}, 0xFF000000), GpStatus::InvalidParameter);
  EXPECT_EQ(g.drawLine(GpPen{0xFF000000, std::nanf("")}, 0, 0, 5, 5), GpStatus::InvalidParameter);
  EXPECT_EQ(g.fillPolygon(GpBrush{}, std::span<const Point>()), GpStatus::InvalidParameter);
  EXPECT_EQ(c.lastStatus(), GpStatus::InvalidParameter);
  EXPECT_EQ(c.lastStatus(), GpStatus::Ok);
  EXPECT_EQ(c.setBkMode(7), 0);
  EXPECT_EQ(c.bkMode(), OPAQUE);
  EXPECT_EQ(c.lastStatus(), GpStatus::InvalidParameter);
  // Degenerate shapes draw nothing and are no error.
  EXPECT_EQ(g.fillRectangle(GpBrush{}, 3, 3, 0, 5), GpStatus::Ok);
  EXPECT_EQ(g.fillEllipse(GpBrush{}, 3, 3, 5, -1), GpStatus::Ok);
  EXPECT_TRUE(c.rectangle(5, 5, 5, 9));
  EXPECT_EQ(countInk(c, whole(c)), 0);
  g.drawLine(GpPen{0xFF000000, 1}, 2, 2, 10, 2);
  EXPECT_EQ(c.pixel(5, 2), kBlack);
  EXPECT_EQ(c.lastStatus(), GpStatus::Ok);

  // Coordinates at the ends of the int range neither overflow nor lose the visible part.
  constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
  ImageCanvas e(20, 20);
  Graphics ge(e);
  e.selectBrush(GdiBrush{kRed});
  e.rectangle(kMin, kMin, kMax, 10);
  EXPECT_EQ(e.pixel(5, 5), kRed);
  EXPECT_EQ(e.pixel(5, 10), kWhite);
  ge.fillRectangle(GpBrush{0xFF0000FF}, 12, -100, kMax, kMax);
  EXPECT_EQ(e.pixel(15, 5), kBlue);
  ge.drawRectangle(GpPen{0xFF000000, 1e30f}, kMin, kMin, kMax, kMax);
  ge.drawLine(GpPen{0xFF00FF00, 1}, kMin, 15, kMax, 15);
  EXPECT_EQ(e.pixel(3, 15), RGB(0, 255, 0));
  e.moveTo(kMax, kMax);
  e.lineTo(kMin, kMin);
  ge.drawLine(GpPen{0x80000000, 3}, kMin, kMax, kMax, kMin);
  e.fillSolidRect(Rect{kMin, 18, kMax, kMax}, kBlack);
  EXPECT_EQ(e.pixel(0, 19), kBlack);
  e.textOut(kMax, kMax, L"x");
  e.textOut(kMin, kMin, L"x");
  e.setTextAlign(TA_CENTER | TA_BOTTOM);
  e.textOut(kMax, kMin, L"x");
  EXPECT_TRUE(e.copyRect(Rect{kMin, 0, kMax, 5}).isEmpty());
  EXPECT_EQ(e.lastStatus(), GpStatus::InvalidParameter);
  EXPECT_TRUE(e.stretchImage(Image(2, 2), Rect{kMin, kMin, kMax, kMax}));
  e.setClip(Rect{kMin, kMin, kMax, kMax});
  e.fillSolidRect(Rect{0, 0, 2, 2}, kRed);
  EXPECT_EQ(e.pixel(1, 1), kRed);

  // Hostile text: NULs, lone surrogates, values beyond Unicode, control characters.
  const wchar_t raw[] = {L'a', 0, wchar_t(0xD800), wchar_t(0x110000), L'\n', L'\t', L'b'};
  const std::wstring_view hostile(raw, 7);
  ImageCanvas t(100, 30);
  Graphics gt(t);
  EXPECT_TRUE(t.textOut(2, 2, hostile));
  EXPECT_EQ(gt.drawString(hostile, Font::fromRecord(fontRecord(-12), 96), PointF{2, 14}, 0xFF000000), GpStatus::Ok);
  EXPECT_GT(t.measureTextGdi(hostile).right, t.measureTextGdi(L"ab").right);
  EXPECT_EQ(t.lastStatus(), GpStatus::Ok);
}

TEST_F(CanvasTest, ImpossibleSizesFailWithoutHarm) {
  ImageCanvas c(1 << 20, 4);
  EXPECT_NE(c.lastStatus(), GpStatus::Ok);
  EXPECT_FALSE(c.rectangle(0, 0, 5, 5));
  Graphics g(c);
  g.fillRectangle(GpBrush{0xFF000000}, 0, 0, 5, 5);
  EXPECT_EQ(c.pixel(1, 1), CLR_INVALID);
  EXPECT_NE(c.writePng(::testing::TempDir() + "impossible.png"), GpStatus::Ok);
  EXPECT_TRUE(Image(1 << 20, 1 << 20).isEmpty());
  BackBuffer b(10, 10, 96);
  EXPECT_FALSE(b.resize(1 << 20, 10));
  EXPECT_EQ(b.width(), 10);
  EXPECT_NE(b.lastStatus(), GpStatus::Ok);
  EXPECT_TRUE(b.fillSolidRect(Rect{0, 0, 10, 10}, kRed));
  EXPECT_EQ(b.pixel(9, 9), kRed);
}

// Released pixel memory is taken again by the next buffer that fits it: the new buffer starts
// white all over, never with the old one's pixels, whether made or resized into it.
TEST_F(CanvasTest, BackBufferOverReleasedMemoryStartsWhite) {
  const unsigned char* first = nullptr;
  {
    BackBuffer old(200, 100, 96);
    old.fillSolidRect(Rect{0, 0, 200, 100}, kRed);
    first = old.data();
  }
  BackBuffer again(200, 100, 96);
  EXPECT_EQ(first, again.data());  // the same block
  for (int y = 0; y < 100; y += 9)
    for (int x = 0; x < 200; x += 7) ASSERT_EQ(again.pixel(x, y), kWhite) << x << "," << y;
  {
    BackBuffer other(150, 90, 96);
    other.fillSolidRect(Rect{0, 0, 150, 90}, kBlue);
  }
  ASSERT_TRUE(again.resize(150, 90));
  EXPECT_EQ(again.pixel(0, 0), kWhite);
  EXPECT_EQ(again.pixel(149, 89), kWhite);
  EXPECT_EQ(again.pixel(75, 45), kWhite);
}

TEST_F(CanvasTest, BackBufferResizesAndCopiesToTheWindow) {
  BackBuffer b(30, 20, 96);
  EXPECT_EQ(b.dpi(), 96);
  EXPECT_FALSE(b.resize(30, 20));
  b.setTextColor(kRed);
  ASSERT_TRUE(b.resize(64, 48));
  EXPECT_EQ(b.width(), 64);
  EXPECT_EQ(b.textColor(), kBlack);  // a fresh buffer starts from the default state
  EXPECT_EQ(b.pixel(63, 47), kWhite);
  b.fillSolidRect(Rect{0, 0, 64, 48}, kBlue);
  Graphics g(b);
  g.fillRectangle(GpBrush{0xFFFF0000}, 10, 10, 5, 5);
  EXPECT_EQ(b.pixel(12, 12), kRed);
  // The raw rows hold 0x00RRGGBB.
  std::uint32_t px;
  std::memcpy(&px, b.data() + 12 * b.stride() + 4 * 12, 4);
  EXPECT_EQ(px & 0xFFFFFF, 0xFF0000u);
  // Copy a part to a "window" surface.
  cairo_surface_t* win = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 48);
  cairo_t* cr = cairo_create(win);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_paint(cr);
  b.blitTo(cr, Rect{10, 10, 200, 20});
  cairo_destroy(cr);
  cairo_surface_flush(win);
  auto at = [&](int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, cairo_image_surface_get_data(win) + y * cairo_image_surface_get_stride(win) + 4 * x, 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(at(12, 12), 0xFF0000u);
  EXPECT_EQ(at(40, 15), 0x0000FFu);
  EXPECT_EQ(at(40, 25), 0x00FF00u);
  EXPECT_EQ(at(5, 15), 0x00FF00u);
  cairo_surface_destroy(win);
}

TEST_F(CanvasTest, PngRoundTripAndFailures) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(::testing::TempDir()) / "canvas_png";
  fs::create_directories(dir);
  ImageCanvas c(30, 20);
  Graphics g(c);
  g.setSmoothing(true);
  g.fillEllipse(GpBrush{0x80FF8000}, 2, 2, 25, 15);
  std::string path = (dir / "round.png").string();
  ASSERT_EQ(c.writePng(path), GpStatus::Ok);
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  GpStatus st = GpStatus::GenericError;
  Image back = Image::readPng(path, &st);
  ASSERT_EQ(st, GpStatus::Ok);
  ASSERT_EQ(back.width(), 30);
  int wrong = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) wrong += back.pixel(x, y) != c.pixel(x, y);
  EXPECT_EQ(wrong, 0);

  EXPECT_NE(c.writePng((dir / "no" / "such" / "dir.png").string()), GpStatus::Ok);
  EXPECT_TRUE(Image::readPng((dir / "missing.png").string(), &st).isEmpty());
  EXPECT_EQ(st, GpStatus::FileNotFound);
  // A damaged file: a PNG signature then garbage, and a cut-off copy of a real one.
  std::string junk = (dir / "junk.png").string();
  {
    std::ofstream(junk, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(100, '\x7f');
  }
  EXPECT_TRUE(Image::readPng(junk, &st).isEmpty());
  EXPECT_EQ(st, GpStatus::InvalidParameter);
  {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(junk, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  EXPECT_TRUE(Image::readPng(junk, &st).isEmpty());
  EXPECT_NE(st, GpStatus::Ok);
  fs::remove_all(dir);
}

// A chart-like frame: candles, a polyline, a translucent band, turned and plain labels.
// Written to $VANTELO_CANVAS_SAMPLE when set, so a person can look at it.
TEST_F(CanvasTest, SampleChartFrame) {
  ImageCanvas c(480, 300);
  Graphics g(c);
  const Rect plot{40, 10, 470, 260};
  c.selectPen(GdiPen{RGB(128, 128, 128), 1});
  c.rectangle(plot.left - 1, plot.top - 1, plot.right + 1, plot.bottom + 1, false);
  c.setClip(plot);
  // Shade band on the GDI face (opaque), then the translucent band on the GDI+ face.
  c.selectPen(GdiPen{RGB(200, 200, 120), 1});
  c.selectBrush(GdiBrush{RGB(250, 250, 215)});
  c.rectangle(300, plot.top, 360, plot.bottom);
  g.fillRectangle(GpBrush{MakeARGB(40, 0, 120, 255)}, plot.left, 120, plot.width(), 60);
  double price = 150;
  std::vector<Point> avg;
  for (int i = 0; i < 40; ++i) {
    const int x = plot.left + 6 + i * 10;
    double open = price, close = price + 12 * std::sin(i * 0.7) + (i % 3 - 1) * 4;
    double hi = std::min(open, close) - 6 - i % 4, lo = std::max(open, close) + 5 + i % 5;
    const bool up = close < open;
    const GpPen wick{0xFF000000, 1};
    g.drawLine(wick, x + 3, int(hi), x + 3, int(lo));
    const int top = int(std::min(open, close)), h = std::max(1, int(std::abs(close - open)));
    g.fillRectangle(GpBrush{up ? 0xFF20A040u : 0xFFD03030u}, x, top, 7, h);
    g.drawRectangle(wick, x, top, 6, h);
    avg.push_back(Point{x + 3, int((open + close) / 2)});
    price = close;
  }
  g.setSmoothing(true);
  g.drawLines(GpPen{0xFF0050FF, 2}, std::span<const Point>(avg.data(), 20));
  g.drawLines(GpPen{0xFF0050FF, 2}, std::span<const Point>(avg.data() + 19, avg.size() - 19));
  const Point callout[] = {{380, 40}, {460, 40}, {460, 70}, {400, 70}, {390, 85}, {392, 70}, {380, 70}};
  g.fillPolygon(GpBrush{0xFFFFFFFF}, callout);
  g.fillPolygon(GpBrush{MakeARGB(120, 255, 200, 0)}, callout);
  FontHandle f = Font::fromRecord(fontRecord(-12), 96);
  g.drawString(L"Signal 1.25", f, PointF{385, 45}, 0xFF000000);
  c.resetClip();
  c.selectFont(f);
  c.setTextAlign(TA_LEFT | TA_TOP);
  c.textOut(plot.left, plot.bottom + 6, L"Jan 2026  Feb  Mar  Apr");
  g.pushTransform(PointF{6, 200}, 270);
  g.drawString(L"Price (USD)", f, PointF{0, 0}, 0xFF404040);
  g.resetTransform();
  EXPECT_EQ(c.lastStatus(), GpStatus::Ok);
  EXPECT_EQ(c.pixel(plot.left + 9, 270), kWhite);
  if (const char* out = std::getenv("VANTELO_CANVAS_SAMPLE")) {
    EXPECT_EQ(c.writePng(out), GpStatus::Ok);
  }
}

// Text in the forms the charts use, for a person to look at ($VANTELO_CANVAS_TEXT_SAMPLE).
TEST_F(CanvasTest, SampleTextFrame) {
  ImageCanvas c(360, 200);
  Graphics g(c);
  int y = 4;
  for (int h : {-9, -11, -13, -16, -20}) {
    LOGFONTcrx rec = fontRecord(h);
    FontHandle f = Font::fromRecord(rec, 96);
    c.selectFont(f);
    c.setBkColor(RGB(255, 255, 200));
    c.textOut(4, y, L"Legend Ag 1,234.50");
    RectF box = g.measureString(L"GDI+ Ag", f);
    g.drawRectangle(GpPen{0xFFC0C0C0, 1}, 180, y, int(box.width), int(box.height));
    g.drawString(L"GDI+ Ag", f, PointF{180, float(y)}, 0xFF000080);
    y += f->metrics().cellHeight + 6;
  }
  LOGFONTcrx styled = fontRecord(-14, u"MS Shell Dlg", 700);
  styled.lf.lfItalic = 1;
  styled.lf.lfUnderline = 1;
  c.selectFont(Font::fromRecord(styled, 96));
  c.setBkMode(TRANSPARENT);
  c.setTextColor(RGB(160, 0, 0));
  c.textOut(4, y, L"Bold italic underlined");
  c.setTextAlign(TA_CENTER | TA_BASELINE);
  c.moveTo(300, 150);
  c.lineTo(340, 150);
  c.textOut(320, 150, L"P&F");
  g.setSmoothing(true);
  g.pushTransform(PointF{350, 190}, 270);
  g.drawString(L"Portrait", Font::fromRecord(fontRecord(-12), 96), PointF{0, 0}, 0xFF000000);
  g.resetTransform();
  EXPECT_EQ(c.lastStatus(), GpStatus::Ok);
  if (const char* out = std::getenv("VANTELO_CANVAS_TEXT_SAMPLE")) {
    EXPECT_EQ(c.writePng(out), GpStatus::Ok);
  }
}

}  // namespace
