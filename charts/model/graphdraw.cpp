#include "charts/model/graphdraw.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "halvex/event.h"

using plat::GpBrush;
using plat::GpPen;
using plat::GpStatus;
using plat::Graphics;

namespace {

GpStatus first(GpStatus a, GpStatus b) { return a != GpStatus::Ok ? a : b; }

constexpr plat::ARGB kOpaqueWhite = 0xFFFFFFFFu;

GpStatus drawString(Graphics& g, std::wstring_view text, const plat::FontHandle& font, plat::PointF at,
                    const GpBrush* brush) {
  if (!brush) return GpStatus::InvalidParameter;
  return g.drawString(text, font, at, brush->color);
}

// Fill (white under the brush, so that a translucent brush shows over white), then the pen from
// point to point.
void fillAndOutline(Graphics& g, const GpPen& pen, std::span<const plat::Point> pts, const GpBrush* fill) {
  if (fill) {
    // An opaque brush hides the white entirely: skip that pass.
    if ((fill->color >> 24) != 0xFF) g.fillPolygon(GpBrush{kOpaqueWhite}, pts);
    g.fillPolygon(*fill, pts);
  }
  g.drawLines(pen, pts);
}

}  // namespace

GpStatus GDIp_DrawRectangle(Graphics& g, const GpPen& pen, const CRect& r, const GpBrush* brush) {
  return GDIp_DrawRectangle(g, pen, r.left, r.top, r.right, r.bottom, brush);
}

GpStatus GDIp_DrawRectangle(Graphics& g, const GpPen& pen, int x1, int y1, int x2, int y2, const GpBrush* brush) {
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  const int w = std::max(x1, x2) - left, h = std::max(y1, y2) - top;
  GpStatus s = GpStatus::Ok;
  const int twice = int(pen.width * 2);
  if (brush && w > 0 && h > 0 && twice < w && twice < h) s = g.fillRectangle(*brush, left, top, w, h);
  return first(s, g.drawRectangle(pen, left, top, w, h));
}

GpStatus GDIp_DrawCircle(Graphics& g, const GpPen& pen, int x, int y, int r) {
  return g.drawEllipse(pen, x - r, y - r, 2 * r, 2 * r);
}

GpStatus GDIp_FillCircle(Graphics& g, const GpPen& pen, int x, int y, int r, const GpBrush* brush) {
  if (brush) return g.fillEllipse(*brush, x - r, y - r, 2 * r, 2 * r);
  return g.drawEllipse(pen, x - r, y - r, 2 * r, 2 * r);
}

GpStatus GDIp_DrawEllipse(Graphics& g, const GpPen& pen, int x, int y, int w, int h, const GpBrush* brush) {
  if (brush) return g.fillEllipse(*brush, x - w / 2, y - h / 2, w, h);
  return g.drawEllipse(pen, x - w / 2, y - h / 2, w, h);
}

GpStatus GDIp_DrawStringAligned(Graphics& g, std::wstring_view text, const plat::FontHandle& font, plat::PointF at,
                                const GpBrush* brush, unsigned flags) {
  if (flags & (GDIP_ALIGN_CENTER | GDIP_ALIGN_LEFT | GDIP_ALIGN_RIGHT)) {
    const float w = g.measureString(text, font).width;
    if (flags & GDIP_ALIGN_CENTER)
      at.x -= w / 2;
    else if (flags & GDIP_ALIGN_LEFT)
      ;
    else
      at.x -= w;
  }
  if (flags & GDIP_ALIGN_MIDDLE)
    at.y -= g.lineHeight(font) / 2;
  else if (flags & GDIP_ALIGN_BOTTOM)
    at.y -= g.lineHeight(font);
  return drawString(g, text, font, at, brush);
}

GpStatus GDIp_DrawStringPortrait(Graphics& g, std::wstring_view text, const plat::FontHandle& font,
                                 plat::PointF at, const GpBrush* brush, unsigned flags) {
  const plat::RectF box = g.measureString(text, font);
  if (flags & GDIP_ALIGN_CENTER)
    at.y += box.width / 2;
  else if (flags & GDIP_ALIGN_LEFT)
    ;
  else if (flags & GDIP_ALIGN_RIGHT)
    at.y += box.width;
  if (flags & GDIP_ALIGN_MIDDLE)
    at.x -= box.height / 2;
  else if (flags & GDIP_ALIGN_BOTTOM)
    at.x -= box.height;
  auto fail = [](const wchar_t* what) {
    Zypevent::MakeEvent(Zypevent::kError)->Module_(L"GDIp_DrawStringPortrait")->Message(L"%s", what)->Throw(true);
  };
  if (g.translateTransform(at.x, at.y) != GpStatus::Ok) fail(L"Gdiplus::TransalateTransform() failed");
  if (g.rotateTransform(270) != GpStatus::Ok) fail(L"Gdiplus::RotateTransform() failed");
  if (drawString(g, text, font, plat::PointF{0, 0}, brush) != GpStatus::Ok) fail(L"Gdiplus::DrawString() failed");
  g.resetTransform();
  return GpStatus::Ok;
}

int GDIp_GetFontHeight(const Graphics* g, const plat::FontHandle& font) {
  if (!font) return 0;
  return int(g ? g->lineHeight(font) : font->metrics().lineSpacing);
}

int GDIp_MeasureStringWidth(const Graphics& g, std::wstring_view text, const plat::FontHandle& font) {
  if (text.empty()) return 0;
  return int(g.measureStringWidth(text, font));
}

CRect GDIp_MeasureString(const Graphics& g, std::wstring_view text, const plat::FontHandle& font) {
  if (text.empty()) return CRect();
  const plat::RectF r = g.measureString(text, font);
  const int left = int(r.x), top = int(r.y);
  return CRect(left, top, left + int(r.width), top + int(r.height));
}

plat::ARGB GDIp_OverWhite(plat::ARGB c) {
  const unsigned a = c >> 24;
  auto mix = [a](unsigned src) { return (255u * (255u - a) + src * a + 127u) / 255u; };
  return 0xFF000000u | (mix((c >> 16) & 0xFFu) << 16) | (mix((c >> 8) & 0xFFu) << 8) | mix(c & 0xFFu);
}

GpStatus GDIp_DrawCallout(Graphics& g, const GpPen& pen, int x1, int y1, int x2, int y2, int ax, int ay,
                          const GpBrush* fill) {
  const GDIpOutline o = GDIp_CalloutOutline(x1, y1, x2, y2, ax, ay);
  fillAndOutline(g, pen, o.points(), fill);
  return GpStatus::Ok;
}

namespace {

// A crowded chart paints hundreds of these boxes a frame. With smoothing, an opaque solid pen one
// pixel wide outlines whole pixels (edges and corners run through pixel centres), and the fill
// covers every pixel inside that ring wholly; so the ring and the inside are plain boxes, and only
// the pointer with the box's edge row next to it needs the polygon passes and the pen's coverage.
// On an image the pixels are those of fillAndOutline. False when the box does not qualify.
bool drawPointerBoxInBoxes(Graphics& g, const GpPen& pen, int x1, int y1, int x2, int y2, int ay,
                           const GpBrush& fill) {
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (!g.smoothing() || (pen.color >> 24) != 0xFF || pen.width > 1 || pen.dash != plat::DashStyle::Solid ||
      (pen.join != plat::LineJoin::Miter && pen.join != plat::LineJoin::MiterClipped))
    return false;
  // Room inside for the pointer's foot; an outline within the size the canvas fills itself.
  constexpr long long kSize = 8000;
  if (right - left < 6 || bottom - top < 2) return false;
  if (static_cast<long long>(right) - left > kSize ||
      static_cast<long long>(std::max(bottom, ay)) - std::min(top, ay) > kSize)
    return false;
  const int cx = int((std::int64_t(left) + right + 1) / 2);
  const bool up = ay < top, down = ay > bottom;
  // The pointer with the edge row it opens, down to the row inside: the outline's own vertices
  // in its order and over its width, so every pixel from the edge row out gets the coverage the
  // whole outline gives it; the row inside is covered again below.
  if (up || down) {
    const plat::Point above[7] = {{left, top},  {cx - 2, top},    {cx, ay},     {cx + 2, top},
                                  {right, top}, {right, top + 1}, {left, top + 1}};
    const plat::Point below[7] = {{left, bottom - 1}, {right, bottom - 1}, {right, bottom}, {cx + 2, bottom},
                                  {cx, ay},           {cx - 2, bottom},    {left, bottom}};
    const std::span<const plat::Point> pts(up ? above : below);
    if ((fill.color >> 24) != 0xFF) g.fillPolygon(GpBrush{kOpaqueWhite}, pts);
    g.fillPolygon(fill, pts);
  }
  g.fillRectangle(GpBrush{GDIp_OverWhite(fill.color)}, left + 1, top + 1, right - left - 1, bottom - top - 1);
  // The ring, open where the pointer leaves it.
  const GpBrush ink{pen.color};
  auto edgeRow = [&](int y, bool open) {
    if (open) {
      g.fillRectangle(ink, left, y, cx - 2 - left + 1, 1);
      g.fillRectangle(ink, cx + 2, y, right - cx - 2 + 1, 1);
    } else {
      g.fillRectangle(ink, left, y, right - left + 1, 1);
    }
  };
  edgeRow(top, up);
  edgeRow(bottom, down);
  g.fillRectangle(ink, left, top + 1, 1, bottom - top - 1);
  g.fillRectangle(ink, right, top + 1, 1, bottom - top - 1);
  // The pointer's two sides in the outline's direction (a line's pixels depend on where it starts).
  if (up) {
    const plat::Point sides[3] = {{cx - 2, top}, {cx, ay}, {cx + 2, top}};
    g.drawLines(pen, sides);
  } else if (down) {
    const plat::Point sides[3] = {{cx + 2, bottom}, {cx, ay}, {cx - 2, bottom}};
    g.drawLines(pen, sides);
  }
  return true;
}

}  // namespace

GpStatus GDIp_DrawPointerBox(Graphics& g, const GpPen& pen, int x1, int y1, int x2, int y2, int ay,
                             const GpBrush* fill) {
  if (fill && drawPointerBoxInBoxes(g, pen, x1, y1, x2, y2, ay, *fill)) return GpStatus::Ok;
  const GDIpOutline o = GDIp_PointerBoxOutline(x1, y1, x2, y2, ay);
  fillAndOutline(g, pen, o.points(), fill);
  return GpStatus::Ok;
}

CRect GDIp_DrawTextBox(Graphics& g, const GpPen& pen, const plat::FontHandle& font, std::wstring_view text, int x,
                       int bottomY, const GpBrush* textBrush) {
  const CRect m = GDIp_MeasureString(g, text, font);
  const int w = m.Width(), h = m.Height();
  const int left = x - w / 2;
  const int pw = int(pen.width);
  CRect box(left - pw / 2, bottomY - h - pw, left + w + pw / 2, bottomY + pw);
  drawString(g, text, font, plat::PointF{float(box.left), float(box.top)}, textBrush);
  return box;
}

bool GDIp_DrawPointerText(Graphics& g, const GpPen& pen, const plat::FontHandle& font, std::wstring_view text, int x,
                          int y, int direction, int gap, const GpBrush* textBrush, const GpBrush* boxBrush) {
  const CRect m = GDIp_MeasureString(g, text, font);
  const int w = m.Width(), h = m.Height();
  const int left = x - w / 2;
  int top = y;
  if (direction > 0)
    top -= gap + h;
  else if (direction < 0)
    top += gap + h / 2;
  GDIp_DrawPointerBox(g, pen, left, top, left + w, top + h, y, boxBrush);
  drawString(g, text, font, plat::PointF{float(left), float(top)}, textBrush);
  return true;
}
