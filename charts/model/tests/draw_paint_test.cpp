// The drawing helpers on the recording canvas (geometry) and on off-screen images (pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "charts/model/graphdraw.h"
#include "halvex/event.h"

using plat::CanvasCall;
using plat::GpBrush;
using plat::GpPen;
using plat::GpStatus;
using plat::Graphics;
using plat::PointF;
using plat::RecordingCanvas;

namespace {

// Checks the drawing helpers by what reaches the canvas. A test calls a helper on a
// RecordingCanvas, filters the recorded operations with calls(), compares their order through
// ops() and then looks at arguments or at the points from pairs(). Where blending, clipping or the
// final transform matters, the helper paints on an ImageCanvas and pixels are read back. Expected
// callout and pointer outlines come from the outline functions themselves, so those tests pin how
// an outline is painted, not its shape. The fixture builds a new font before each test.
class DrawPaint : public ::testing::Test {
 protected:
  // Runs once, before the first SetUp, so the family is already chosen when the fonts are built.
  static void SetUpTestSuite() { plat::setUiFontFamily(L"DejaVu Sans"); }
  void SetUp() override {
    LOGFONTcrx r{};
    // In a Windows LOGFONT a negative height asks for the character height instead of the cell
    // height; 16 pixels at 96 dpi is 12 points.
    r.lf.lfHeight = -16;
    r.lf.lfWeight = 400;
    const char16_t face[] = u"Arial";
    // The loop stops before the terminator. The record was value-initialised, so the zeros after
    // the five letters end the name.
    for (int i = 0; face[i]; ++i) r.lf.lfFaceName[i] = face[i];
    r.marker = 3300;
    r.dpi = 96;
    font = plat::Font::fromRecord(r, 96);
  }
  plat::FontHandle font;
};

// Returns copies, so the result stays usable after clearCalls() on the canvas. Searching with
// rfind from position 0 can match only at the start, which makes it a prefix test.
std::vector<CanvasCall> calls(const RecordingCanvas& rc, const char* prefix = "gp.") {
  std::vector<CanvasCall> out;
  for (const CanvasCall& c : rc.calls())
    if (c.op.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

// Reduces calls to their names, so a test can assert the whole sequence before it indexes into
// single calls.
std::vector<std::string> ops(const std::vector<CanvasCall>& cs) {
  std::vector<std::string> out;
  for (const CanvasCall& c : cs) out.push_back(c.op);
  return out;
}

// The x, y pairs of a DrawLines (after colour, width, dash) or FillPolygon (after colour) call.
std::vector<plat::Point> pairs(const CanvasCall& c) {
  const std::size_t from = c.op == "gp.DrawLines" ? 3 : 1;
  std::vector<plat::Point> pts;
  // Stops when fewer than two values remain, so a lone trailing argument is dropped. For a fill
  // with arguments colour, 12, 20, 50, 20 this gives (12, 20) and (50, 20).
  for (std::size_t i = from; i + 1 < c.args.size(); i += 2) pts.push_back({int(c.args[i]), int(c.args[i + 1])});
  return pts;
}

// Copies the outline into a plain vector that can be compared directly with the result of pairs().
std::vector<plat::Point> pts(const GDIpOutline& o) { return {o.points().begin(), o.points().end()}; }

// The fill depends on the box being wider than twice the pen. With a pen of 2 a width of 4 is too
// little and 5 is enough; a pen of 1.9 doubles to 3.8, truncates to 3, and so a width of 4 is
// filled.
TEST_F(DrawPaint, RectangleFilledOnlyWhenRoomyEnoughForThePen) {
  const GpBrush brush{0xFF00FF00u};
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    float penWidth;
    bool withBrush;
    // Expected after the corners are put in order: (20, 30) to (10, 10) becomes x 10, y 10, width
    // 10, height 20.
    std::vector<double> outline;  // x, y, w, h
    bool filled;
  } cases[] = {
      {"roomy", 0, 0, 20, 10, 1, true, {0, 0, 20, 10}, true},
      {"corners reversed", 20, 30, 10, 10, 1, true, {10, 10, 10, 20}, true},
      {"zero width", 5, 0, 5, 10, 1, true, {5, 0, 0, 10}, false},
      {"zero height", 0, 5, 10, 5, 1, true, {0, 5, 10, 0}, false},
      {"four wide with a pen of two", 0, 0, 4, 10, 2, true, {0, 0, 4, 10}, false},
      {"five wide with a pen of two", 0, 0, 5, 10, 2, true, {0, 0, 5, 10}, true},
      {"pen width truncated when doubled", 0, 0, 4, 10, 1.9f, true, {0, 0, 4, 10}, true},
      {"no brush", 0, 0, 20, 10, 1, false, {0, 0, 20, 10}, false},
  };
  for (const Case& c : cases) {
    // A new canvas per case keeps the recorded calls of one case out of the next.
    RecordingCanvas rc(100, 100);
    Graphics g(rc);
    GpPen pen;
    pen.width = c.penWidth;
    GDIp_DrawRectangle(g, pen, c.x1, c.y1, c.x2, c.y2, c.withBrush ? &brush : nullptr);
    const auto cs = calls(rc);
    // Must be an assertion that stops the test, because the lines below index the first and last
    // call.
    ASSERT_EQ(cs.size(), c.filled ? 2u : 1u) << c.name;
    if (c.filled) {
      EXPECT_EQ(cs[0].op, "gp.FillRectangle") << c.name;
      EXPECT_EQ(std::vector<double>(cs[0].args.begin(), cs[0].args.begin() + 4), c.outline) << c.name;
    }
    EXPECT_EQ(cs.back().op, "gp.DrawRectangle") << c.name;
    // The outline comes last, over the fill, so the border is not painted over. Only the first
    // four arguments are compared.
    EXPECT_EQ(std::vector<double>(cs.back().args.begin(), cs.back().args.begin() + 4), c.outline) << c.name;
  }
  // The rectangle form is the corner form.
  RecordingCanvas rc(100, 100);
  Graphics g(rc);
  // Corners in reverse order on purpose: they normalise to x 10, y 20, width 20, height 20.
  GDIp_DrawRectangle(g, GpPen{}, CRect(30, 40, 10, 20), &brush);
  ASSERT_EQ(ops(calls(rc)), (std::vector<std::string>{"gp.FillRectangle", "gp.DrawRectangle"}));
  EXPECT_EQ(calls(rc)[1].args[0], 10);
  EXPECT_EQ(calls(rc)[1].args[3], 20);
}

TEST_F(DrawPaint, CirclesAndEllipsesAreFilledOrOutlinedNeverBoth) {
  const GpBrush brush{0xFF0000FFu};
  RecordingCanvas rc(100, 100);
  Graphics g(rc);
  const GpPen pen;
  GDIp_DrawCircle(g, pen, 50, 40, 5);
  GDIp_FillCircle(g, pen, 50, 40, 5, &brush);
  // With no brush, the fill form falls back to drawing the outline with the pen.
  GDIp_FillCircle(g, pen, 50, 40, 5);
  GDIp_DrawEllipse(g, pen, 50, 40, 7, -5, &brush);  // halves truncate toward zero
  GDIp_DrawEllipse(g, pen, 50, 40, 7, 5);
  const auto cs = calls(rc);
  ASSERT_EQ(ops(cs), (std::vector<std::string>{"gp.DrawEllipse", "gp.FillEllipse", "gp.DrawEllipse",
                                               "gp.FillEllipse", "gp.DrawEllipse"}));
  // Centre (50, 40) and radius 5 give the box 50 - 5, 40 - 5 with sides of 2 * 5.
  const std::vector<double> circle = {45, 35, 10, 10};
  for (int i : {0, 1, 2}) EXPECT_EQ(std::vector<double>(cs[i].args.begin(), cs[i].args.begin() + 4), circle) << i;
  // 7 / 2 is 3, so x is 50 - 3 = 47; -5 / 2 is -2, so y is 40 + 2 = 42. The negative height is
  // passed on unchanged.
  EXPECT_EQ(std::vector<double>(cs[3].args.begin(), cs[3].args.begin() + 4), (std::vector<double>{47, 42, 7, -5}));
  EXPECT_EQ(std::vector<double>(cs[4].args.begin(), cs[4].args.begin() + 4), (std::vector<double>{47, 38, 7, 5}));
}

TEST_F(DrawPaint, CalloutFillsWhiteThenBrushThenDrawsTheOpenOutline) {
  RecordingCanvas rc(200, 200);
  Graphics g(rc);
  GpPen pen;
  pen.color = 0xFF112233u;
  const GpBrush translucent{0x80FF0000u};
  // The brush is translucent, so a white pass has to go under it; the two fills and the line pass
  // share one set of points.
  EXPECT_EQ(GDIp_DrawCallout(g, pen, 10, 20, 50, 40, 30, 5, &translucent), GpStatus::Ok);
  const auto want = pts(GDIp_CalloutOutline(10, 20, 50, 40, 30, 5));
  auto cs = calls(rc);
  ASSERT_EQ(ops(cs), (std::vector<std::string>{"gp.FillPolygon", "gp.FillPolygon", "gp.DrawLines"}));
  EXPECT_EQ(cs[0].args[0], 0xFFFFFFFFu);
  EXPECT_EQ(cs[1].args[0], 0x80FF0000u);
  for (const auto& c : cs) EXPECT_EQ(pairs(c), want) << c.op;
  EXPECT_EQ(cs[2].args[0], 0xFF112233u);
  // Not closed: the last point is (left, top), the first (left + 2, top).
  EXPECT_EQ(want.front(), (plat::Point{12, 20}));
  EXPECT_EQ(want.back(), (plat::Point{10, 20}));

  rc.clearCalls();
  // Without a brush both fills are skipped, the white one included.
  GDIp_DrawCallout(g, pen, 10, 20, 50, 40, 30, 5);
  EXPECT_EQ(ops(calls(rc)), (std::vector<std::string>{"gp.DrawLines"}));

  rc.clearCalls();
  // The pointer box follows the same order of passes. No smoothing mode is set here; the smoothed
  // case is compared by pixels further down.
  EXPECT_EQ(GDIp_DrawPointerBox(g, pen, 10, 20, 50, 40, 70, &translucent), GpStatus::Ok);
  cs = calls(rc);
  ASSERT_EQ(ops(cs), (std::vector<std::string>{"gp.FillPolygon", "gp.FillPolygon", "gp.DrawLines"}));
  EXPECT_EQ(pairs(cs[2]), pts(GDIp_PointerBoxOutline(10, 20, 50, 40, 70)));
}

TEST_F(DrawPaint, TranslucentCalloutShowsOverWhiteNotOverTheBackground) {
  // A black background makes the white pass visible: half-transparent red straight over black
  // would leave green and blue at 0, while over white they come to about 255 * (1 - 128 / 255) =
  // 127.
  plat::ImageCanvas ic(100, 100, 96, RGB(0, 0, 0));
  Graphics g(ic);
  GpPen pen;
  pen.color = 0xFF0000FFu;
  const GpBrush translucent{0x80FF0000u};
  GDIp_DrawCallout(g, pen, 10, 10, 60, 40, 80, 80, &translucent);
  // The middle of the box, away from the outline.
  const COLORREF inside = ic.pixel(35, 25);
  EXPECT_EQ(GetRValue(inside), 255);
  EXPECT_NEAR(GetGValue(inside), 127, 2);
  EXPECT_NEAR(GetBValue(inside), 127, 2);
  EXPECT_EQ(ic.pixel(90, 20), RGB(0, 0, 0));  // outside: untouched
  EXPECT_EQ(ic.pixel(60, 25), RGB(0, 0, 255));  // the right side
  // An opaque brush covers the white pass completely.
  const GpBrush opaque{0xFF00FF00u};
  // The anchor (35, 70) is the middle of this box and also the pixel probed, so the fill must show
  // there with no line through it.
  GDIp_DrawCallout(g, pen, 10, 50, 60, 90, 35, 70, &opaque);
  EXPECT_EQ(ic.pixel(35, 70), RGB(0, 255, 0));
}

TEST_F(DrawPaint, AlignedTextShiftsByMeasuredWidthAndLineHeight) {
  RecordingCanvas rc(400, 200);
  Graphics g(rc);
  const GpBrush brush{0xFF000000u};
  const std::wstring text = L"Aligned 123";
  // The expected shifts are built from what this Graphics measures, so the table holds whatever
  // font the platform supplies.
  const float w = g.measureString(text, font).width;
  const float h = g.lineHeight(font);
  // Guards the table: with sizes near zero, shifted and unshifted text would land on the same spot
  // and the cases would prove nothing.
  ASSERT_GT(w, 10);
  ASSERT_GT(h, 10);
  // What the table fixes: 0x01 centres across and 0x04 aligns right, but 0x01 or 0x02 wins over
  // 0x04; 0x20 centres down and wins over 0x40, which puts the text above the point; 0x80 shifts
  // nothing.
  struct Case {
    unsigned flags;
    float dx, dy;
  } cases[] = {
      {0, 0, 0},         {0x01, -w / 2, 0},    {0x02, 0, 0},          {0x04, -w, 0},
      {0x01 | 0x04, -w / 2, 0}, {0x02 | 0x04, 0, 0}, {0x20, 0, -h / 2}, {0x40, 0, -h},
      {0x20 | 0x40, 0, -h / 2}, {0x80, 0, 0},     {0x04 | 0x40, -w, -h},
  };
  for (const Case& c : cases) {
    rc.clearCalls();
    EXPECT_EQ(GDIp_DrawStringAligned(g, text, font, PointF{100, 50}, &brush, c.flags), GpStatus::Ok);
    const auto cs = calls(rc);
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].op, "gp.DrawString");
    EXPECT_FLOAT_EQ(float(cs[0].args[0]), 100 + c.dx) << c.flags;
    EXPECT_FLOAT_EQ(float(cs[0].args[1]), 50 + c.dy) << c.flags;
    EXPECT_EQ(cs[0].text, text);
  }
  // Without a brush nothing is drawn and the call fails.
  rc.clearCalls();
  // The failure has to come before anything is recorded.
  EXPECT_EQ(GDIp_DrawStringAligned(g, text, font, PointF{1, 1}, nullptr, 0), GpStatus::InvalidParameter);
  EXPECT_TRUE(calls(rc).empty());
}

TEST_F(DrawPaint, PortraitTextTurnsAboutTheShiftedPointThenRestoresTheBase) {
  RecordingCanvas rc(400, 400);
  Graphics g(rc);
  const GpBrush brush{0xFF000000u};
  const std::wstring text = L"Upward";
  const plat::RectF box = g.measureString(text, font);
  // The caller's own transform is not kept: afterwards drawing is at the base again.
  g.translateTransform(7, 9);
  // Drops the caller's own translation from the record, so the first call seen below is the
  // helper's.
  rc.clearCalls();
  EXPECT_EQ(GDIp_DrawStringPortrait(g, text, font, PointF{100, 200}, &brush, 0x01 | 0x40), GpStatus::Ok);
  const auto cs = calls(rc);
  ASSERT_EQ(ops(cs), (std::vector<std::string>{"gp.TranslateTransform", "gp.RotateTransform", "gp.DrawString",
                                               "gp.ResetTransform"}));
  // A turn by 270 degrees maps a text offset (x, y) to (y, -x) on the page. The usual shift
  // (-width / 2, -height) therefore becomes (-height, +width / 2).
  EXPECT_FLOAT_EQ(float(cs[0].args[0]), 100 - box.height);
  EXPECT_FLOAT_EQ(float(cs[0].args[1]), 200 + box.width / 2);
  EXPECT_EQ(cs[1].args[0], 270);
  // The text is drawn at the origin because the translation already carries the position.
  EXPECT_EQ(cs[2].args[0], 0);
  EXPECT_EQ(cs[2].args[1], 0);

  // On pixels: the text reads upward from the point, to its right, and a box drawn next lands
  // where the base transform puts it.
  plat::ImageCanvas ic(400, 400);
  Graphics gi(ic);
  GDIp_DrawStringPortrait(gi, text, font, PointF{100, 200}, &brush, 0);
  // Starts with the extents inside out, so the first ink pixel sets all four. If nothing is drawn,
  // inkRight stays -1 and the assertion below fires.
  int inkLeft = 400, inkRight = -1, inkTop = 400, inkBottom = -1;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      if (ic.pixel(x, y) != RGB(255, 255, 255)) {
        inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
        inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
      }
  ASSERT_GE(inkRight, 0) << "no text drawn";
  EXPECT_GE(inkLeft, 100);
  // The measured size is cut to an integer, so one more pixel is allowed here and at the top.
  EXPECT_LE(inkRight, 100 + int(box.height) + 1);
  EXPECT_LE(inkBottom, 200);
  EXPECT_GE(inkTop, 200 - int(box.width) - 1);
  EXPECT_GT(inkBottom - inkTop, inkRight - inkLeft);  // taller than wide: turned
  // Covers x and y from 10 to 13. It would land elsewhere, or turned, if the helper left its
  // transform in place.
  gi.fillRectangle(GpBrush{0xFFFF0000u}, 10, 10, 4, 4);
  EXPECT_EQ(ic.pixel(11, 11), RGB(255, 0, 0));
}

TEST_F(DrawPaint, PortraitTextFailuresThrowTheirEvent) {
  RecordingCanvas rc(100, 100);
  Graphics g(rc);
  const GpBrush brush{0xFF000000u};
  // A coordinate that is not a number makes the translation fail, the first step of the helper.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    PointF at;
    const GpBrush* brush;
    const wchar_t* message;
    // The last operation recorded. The failing translation is itself recorded, while drawing
    // without a brush leaves no record, so there the rotation before it is the last.
    const char* lastOp;
  } cases[] = {
      {{nan, 5}, &brush, L"Gdiplus::TransalateTransform() failed", "gp.TranslateTransform"},
      {{5, 5}, nullptr, L"Gdiplus::DrawString() failed", "gp.RotateTransform"},
  };
  for (const Case& c : cases) {
    rc.clearCalls();
    try {
      GDIp_DrawStringPortrait(g, L"x", font, c.at, c.brush, 0);
      // Records the failure without leaving the loop, so the next case still runs.
      ADD_FAILURE() << "no event for " << c.lastOp;
    } catch (Zypevent* e) {
      EXPECT_EQ(e->GetClass(), Zypevent::kError);
      EXPECT_EQ(e->GetModule(), L"GDIp_DrawStringPortrait");
      ASSERT_EQ(e->GetMessageCount(), 1u);
      EXPECT_EQ(e->GetMessage(0), c.message);
      e->Cancel(false);
    }
    // The transform is left as the failing step left it: no reset follows.
    ASSERT_FALSE(calls(rc).empty());
    EXPECT_EQ(calls(rc).back().op, c.lastOp);
  }
}

TEST_F(DrawPaint, MeasuresTruncateAndEmptyTextIsEmpty) {
  RecordingCanvas rc(100, 100);
  Graphics g(rc);
  const plat::RectF r = g.measureString(L"Measure", font);
  EXPECT_EQ(GDIp_MeasureStringWidth(g, L"Measure", font), int(r.width));
  // Measured text comes back as a rectangle at the origin with width and height truncated.
  EXPECT_EQ(GDIp_MeasureString(g, L"Measure", font), CRect(0, 0, int(r.width), int(r.height)));
  EXPECT_EQ(GDIp_MeasureStringWidth(g, L"", font), 0);
  EXPECT_TRUE(GDIp_MeasureString(g, L"", font).isEmpty());
  EXPECT_EQ(GDIp_GetFontHeight(&g, font), int(g.lineHeight(font)));
  // Without a Graphics the height falls back to the font's own line spacing; with no font either,
  // it is 0.
  EXPECT_EQ(GDIp_GetFontHeight(nullptr, font), int(font->metrics().lineSpacing));
  EXPECT_EQ(GDIp_GetFontHeight(nullptr, nullptr), 0);
}

TEST_F(DrawPaint, TextBoxStandsOnItsBottomAndGrowsByThePen) {
  RecordingCanvas rc(300, 300);
  Graphics g(rc);
  const GpBrush brush{0xFF000000u};
  GpPen pen;
  pen.width = 3;
  const CRect m = GDIp_MeasureString(g, L"Box", font);
  const CRect box = GDIp_DrawTextBox(g, pen, font, L"Box", 100, 150, &brush);
  // Integer halving: with an odd width the extra pixel lies right of 100.
  const int left = 100 - m.Width() / 2;
  // With a pen of 3 the sides move out by 1, its truncated half, while top and bottom move by the
  // full 3: the bottom is 150 + 3.
  EXPECT_EQ(box, CRect(left - 1, 150 - m.Height() - 3, left + m.Width() + 1, 153));
  const auto cs = calls(rc);
  ASSERT_EQ(ops(cs), (std::vector<std::string>{"gp.DrawString"}));  // nothing outlined
  // The text starts at the corner of the grown box, not at the unwidened left.
  EXPECT_EQ(cs[0].args[0], box.left);
  EXPECT_EQ(cs[0].args[1], box.top);
}

// A smoothed pointer box leaves the pixels that its outline filled white (under a translucent
// brush), then with the brush, then drawn with the pen leaves: over a patterned background, boxes drawn over each other,
// pointers long and short on either side, boxes cut by the image's edge and by a clip.
TEST_F(DrawPaint, SmoothedPointerBoxesPaintAsTheirOutline) {
  struct Case {
    // Empty for a case that continues the one before; messages then use the last name given.
    const char* name;
    int x1, y1, x2, y2, ay;
    plat::ARGB pen, brush;
    float width;
  };
  const Case cases[] = {
      {"long pointer down", 20, 20, 75, 35, 70, 0xFF000000u, 0xFFFFFFFFu, 1},
      {"pointer up, translucent brush", 30, 60, 91, 76, 8, 0xFF102030u, 0x6633CC66u, 1},
      {"one row out, either side", 40, 40, 70, 52, 53, 0xFF000000u, 0xA0FF0000u, 1},
      {"", 40, 40, 70, 52, 39, 0xFF000000u, 0xA0FF0000u, 1},
      {"anchor inside", 10, 10, 50, 30, 20, 0xFF0000FFu, 0x80FFFF00u, 1},
      {"narrowest, thin pen", 50, 50, 56, 53, 90, 0xFF000000u, 0x40000000u, 0.5f},
      {"corners swapped", 75, 35, 20, 20, 3, 0xFF000000u, 0xFFEEEEEEu, 1},
      {"cut by the image's edge", -20, -6, 25, 6, 40, 0xFF000000u, 0x9900FF00u, 1},
      {"", 90, 80, 130, 95, 60, 0xFF000000u, 0x9900FF00u, 1},
      {"translucent pen", 20, 20, 60, 35, 70, 0x80000000u, 0xFFFFFFFFu, 1},
      {"wide pen", 20, 20, 60, 35, 70, 0xFF000000u, 0xFFFFFFFFu, 2},
  };
  auto background = [](plat::ImageCanvas& c) {
    plat::Graphics g(c);
    // Stripes 4 wide every 7 pixels, each in another colour. The largest product, 98 * 0x020301,
    // stays below 2^24, so the alpha byte remains opaque.
    for (int x = 0; x < 100; x += 7) g.fillRectangle(GpBrush{0xFF000000u | unsigned(x * 0x020301)}, x, 0, 4, 100);
  };
  for (const bool clipped : {false, true}) {
    // Both images live through the whole case list, so later boxes are painted over earlier ones.
    plat::ImageCanvas got(100, 100), want(100, 100);
    background(got);
    background(want);
    Graphics gg(got), gw(want);
    gg.setSmoothingMode(4);
    gw.setSmoothingMode(4);
    if (clipped) {
      gg.setClip(plat::Rect{33, 27, 71, 64});
      gw.setClip(plat::Rect{33, 27, 71, 64});
    }
    const char* last = "";
    for (const Case& c : cases) {
      GpPen pen;
      pen.color = c.pen;
      pen.width = c.width;
      const GpBrush brush{c.brush};
      GDIp_DrawPointerBox(gg, pen, c.x1, c.y1, c.x2, c.y2, c.ay, &brush);
      const GDIpOutline o = GDIp_PointerBoxOutline(c.x1, c.y1, c.x2, c.y2, c.ay);
      // The reference needs the white pass only when the brush's alpha byte is below 0xFF.
      if ((c.brush >> 24) != 0xFF) gw.fillPolygon(GpBrush{0xFFFFFFFFu}, o.points());
      gw.fillPolygon(brush, o.points());
      gw.drawLines(pen, o.points());
      if (*c.name) last = c.name;
      // Counts every differing pixel but reports only the first three of a case.
      int differ = 0;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
          if (got.pixel(x, y) != want.pixel(x, y) && differ++ < 3)
            ADD_FAILURE() << last << (clipped ? ", clipped" : "") << ": pixel " << x << "," << y << " " << std::hex
                          << got.pixel(x, y) << " not " << want.pixel(x, y) << std::dec;
      // Stops at the first bad case: the images are not reset, so its differences would show up
      // again in the cases after it.
      if (differ) return;
    }
  }
}

TEST_F(DrawPaint, PointerTextBoxSitsByTheAnchor) {
  const GpBrush text{0xFF000000u}, fill{0xFFFFFF00u};
  const GpPen pen;
  // Serves only to measure the text before the cases run.
  RecordingCanvas probe(10, 10);
  const CRect m = GDIp_MeasureString(Graphics(probe), L"Pointer", font);
  const int w = m.Width(), h = m.Height(), x = 150, y = 100, gap = 6;
  struct Case {
    int direction;
    // With y 100 and gap 6, direction 1 puts the bottom of the box at 94, direction -1 puts its
    // top at 106 plus half the text height, and 0 puts its top on the anchor.
    int top;
  } cases[] = {{1, y - gap - h}, {-1, y + gap + h / 2}, {0, y}};
  for (const Case& c : cases) {
    RecordingCanvas rc(300, 300);
    Graphics g(rc);
    EXPECT_TRUE(GDIp_DrawPointerText(g, pen, font, L"Pointer", x, y, c.direction, gap, &text, &fill));
    const auto cs = calls(rc);
    // The brush is opaque, so there is one fill and no white pass. The text comes last, or the
    // fill would cover it.
    ASSERT_EQ(ops(cs), (std::vector<std::string>{"gp.FillPolygon", "gp.DrawLines", "gp.DrawString"}));
    const int left = x - w / 2;
    EXPECT_EQ(pairs(cs[1]), pts(GDIp_PointerBoxOutline(left, c.top, left + w, c.top + h, y))) << c.direction;
    EXPECT_EQ(cs[2].args[0], left);
    EXPECT_EQ(cs[2].args[1], c.top);
  }
}

}  // namespace
