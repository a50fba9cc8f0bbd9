// Colour helpers of the chart library: stored pen and brush records made into drawing pens and
// brushes, COLORREF/ARGB conversion, and hue-saturation-lightness arithmetic.
#pragma once
#include "platform/canvas.h"
#include "platform/canvas_records.h"
#include "platform/types.h"

// The opaque ARGB of a COLORREF (alpha 255 unless given).
using plat::COLORREF2ARGB;

// The brush colour with its opacity as alpha: 0 gives 40, above 255 gives 255.
plat::ARGB LOGBRUSHcrx2ARGB(const LOGBRUSHcrx& rec);

// Colour (alpha from the low byte of the opacity), width and dash from the record. Pen styles
// outside 0..4 leave the pen's dash style as it was.
void GDIp_SetPen(plat::GpPen& pen, const LOGPENcrx& rec);
// The same, opaque.
void GDIp_SetPen(plat::GpPen& pen, const LOGPEN& rec);
// A pen of the record whose corners are mitred, for lines that turn sharply.
plat::GpPen GDIp_MitredPen(const LOGPEN& rec);
// Alpha above 255 is taken as 255.
void GDIp_SetPenColor(plat::GpPen& pen, unsigned alpha, COLORREF color);
// Colour and opacity of the record; style and hatch are not used.
void GDIp_SetBrush(plat::GpBrush& brush, const LOGBRUSHcrx& rec);

// Hue in degrees 0..359, saturation and lightness in percent 0..100, each truncated.
void COLORREF2HSL(COLORREF color, unsigned& hue, unsigned& saturation, unsigned& lightness);
// The colour of a triple (also stored in out). Hue is taken modulo 360, saturation and lightness
// above 100 as 100.
COLORREF HSL2COLORREF(unsigned hue, unsigned saturation, unsigned lightness, COLORREF& out);
COLORREF HSL2COLORREF(unsigned hue, unsigned saturation, unsigned lightness);
// The colour a fraction of the way from one colour to the other, blended component by component
// in hue-saturation-lightness space (0 gives the first colour's triple, 1 the second's).
COLORREF BlendCOLORREF(COLORREF from, COLORREF to, double fraction);
