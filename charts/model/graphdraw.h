// Drawing helpers of the chart library on the canvas's Graphics face, in integer device units:
// rectangles, circles, ellipses, aligned and upward-reading text, text boxes, callouts and
// pointer boxes; and the resource scope guard. A null brush or font is passed on as null: the
// drawing call concerned then fails with InvalidParameter (recorded on the canvas) and nothing
// is drawn for it. User-interface thread only.
#pragma once
#include <string_view>

#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphdrawgeom.h"
#include "platform/canvas.h"
#include "uihelpers/gdihelpers.h"

// Text alignment flags: one horizontal choice (centre wins over left, left over right) and one
// vertical (middle wins over bottom). For upward-reading text the horizontal choice moves the
// point down and the vertical one moves it left.
constexpr unsigned GDIP_ALIGN_CENTER = 0x01;
constexpr unsigned GDIP_ALIGN_LEFT = 0x02;
constexpr unsigned GDIP_ALIGN_RIGHT = 0x04;
constexpr unsigned GDIP_ALIGN_MIDDLE = 0x20;
constexpr unsigned GDIP_ALIGN_BOTTOM = 0x40;
constexpr unsigned GDIP_ALIGN_TOP = 0x80;

// Corners in any order. The brush fills the rectangle only when it is wider and taller than twice
// the pen width (truncated); the pen always outlines it. The first failing status, else Ok.
plat::GpStatus GDIp_DrawRectangle(plat::Graphics& g, const plat::GpPen& pen, const CRect& r,
                                  const plat::GpBrush* brush = nullptr);
plat::GpStatus GDIp_DrawRectangle(plat::Graphics& g, const plat::GpPen& pen, int x1, int y1, int x2, int y2,
                                  const plat::GpBrush* brush = nullptr);
plat::GpStatus GDIp_DrawCircle(plat::Graphics& g, const plat::GpPen& pen, int x, int y, int r);
// Filled with the brush when given, else outlined with the pen (never both).
plat::GpStatus GDIp_FillCircle(plat::Graphics& g, const plat::GpPen& pen, int x, int y, int r,
                               const plat::GpBrush* brush = nullptr);
// Centred on (x, y); filled when a brush is given, else outlined.
plat::GpStatus GDIp_DrawEllipse(plat::Graphics& g, const plat::GpPen& pen, int x, int y, int w, int h,
                                const plat::GpBrush* brush = nullptr);

// The text drawn at the point shifted by the alignment flags; the drawing's status.
plat::GpStatus GDIp_DrawStringAligned(plat::Graphics& g, std::wstring_view text, const plat::FontHandle& font,
                                      plat::PointF at, const plat::GpBrush* brush, unsigned flags);
// The text turned to read upward about the shifted point. Afterwards the world transform is the
// base one again (a transform the caller had set is not kept). Ok, or throws a Zypevent* when a
// step fails (the transform is then left as that step left it).
plat::GpStatus GDIp_DrawStringPortrait(plat::Graphics& g, std::wstring_view text, const plat::FontHandle& font,
                                       plat::PointF at, const plat::GpBrush* brush, unsigned flags);
// The font's line height (truncated); the graphics may be null. 0 without a font.
int GDIp_GetFontHeight(const plat::Graphics* g, const plat::FontHandle& font);
// Measured width (truncated); 0 for an empty text.
int GDIp_MeasureStringWidth(const plat::Graphics& g, std::wstring_view text, const plat::FontHandle& font);
// The measured box at the origin (truncated); empty for an empty text.
CRect GDIp_MeasureString(const plat::Graphics& g, std::wstring_view text, const plat::FontHandle& font);

// A translucent colour laid over opaque white, as one opaque colour: the same sums as the canvas's
// blend, so a pixel filled white and then with the colour is left alike. Opaque colours unchanged.
plat::ARGB GDIp_OverWhite(plat::ARGB colour);

// The callout outline (GDIp_CalloutOutline), filled first with white and then with the brush
// when one is given, then drawn point to point with the pen. Ok.
plat::GpStatus GDIp_DrawCallout(plat::Graphics& g, const plat::GpPen& pen, int x1, int y1, int x2, int y2, int ax,
                                int ay, const plat::GpBrush* fill = nullptr);
// The pointer-box outline (GDIp_PointerBoxOutline), filled and drawn as a callout. Ok.
plat::GpStatus GDIp_DrawPointerBox(plat::Graphics& g, const plat::GpPen& pen, int x1, int y1, int x2, int y2,
                                   int ay, const plat::GpBrush* fill = nullptr);
// Writes the text in a box centred on x standing on bottomY; returns the box grown by half the
// pen width sideways and the whole pen width up and down. Only the pen's width is used.
CRect GDIp_DrawTextBox(plat::Graphics& g, const plat::GpPen& pen, const plat::FontHandle& font,
                       std::wstring_view text, int x, int bottomY, const plat::GpBrush* textBrush);
// A pointer box the size of the text next to the anchor: above it by the gap when direction > 0,
// below it when direction < 0, its top at the anchor when 0; the text written inside. True.
bool GDIp_DrawPointerText(plat::Graphics& g, const plat::GpPen& pen, const plat::FontHandle& font,
                          std::wstring_view text, int x, int y, int direction, int gap,
                          const plat::GpBrush* textBrush, const plat::GpBrush* boxBrush);

// Held while a chart control or label creates its window or loads a menu, dialog or text of this
// library. Those come from the library's own tables here, so no process-wide resource module
// needs switching: the guard only marks the scope.
class SafeModuleResource {
 public:
  SafeModuleResource() = default;
  SafeModuleResource(const SafeModuleResource&) = delete;
  SafeModuleResource& operator=(const SafeModuleResource&) = delete;
  ~SafeModuleResource() = default;
};
