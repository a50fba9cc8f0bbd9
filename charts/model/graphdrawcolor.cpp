/*
 * Turns stored pen and brush records into drawing pens and brushes, and colours into hue,
 * saturation and lightness and back. The record functions have the canvas types read the record,
 * then copy chosen fields to the caller's object. Blending splits both colours into triples, mixes
 * these and converts the result back. Nothing is kept between calls.
 */
#include "charts/model/graphdrawcolor.h"

#include <algorithm>
#include <cmath>

plat::ARGB LOGBRUSHcrx2ARGB(const LOGBRUSHcrx& rec) { return plat::GpBrush::fromRecord(rec).color; }

void GDIp_SetPen(plat::GpPen& pen, const LOGPENcrx& rec) {
  // Only colour, width and dash are taken from the temporary pen, so a join the caller has set
  // survives.
  const plat::GpPen made = plat::GpPen::fromRecord(rec);
  pen.color = made.color;
  pen.width = made.width;
  if (rec.lp.lopnStyle <= 4) pen.dash = made.dash;
}

void GDIp_SetPen(plat::GpPen& pen, const LOGPEN& rec) {
  const plat::GpPen made = plat::GpPen::fromRecord(rec);
  pen.color = made.color;
  pen.width = made.width;
  if (rec.lopnStyle <= 4) pen.dash = made.dash;
}

plat::GpPen GDIp_MitredPen(const LOGPEN& rec) {
  plat::GpPen p;
  GDIp_SetPen(p, rec);
  p.join = plat::LineJoin::Miter;
  return p;
}

void GDIp_SetPenColor(plat::GpPen& pen, unsigned alpha, COLORREF color) {
  // Limited before the cast, since BYTE would turn 256 into 0, a fully transparent pen.
  pen.color = plat::COLORREF2ARGB(color, BYTE(std::min(alpha, 255u)));
}

void GDIp_SetBrush(plat::GpBrush& brush, const LOGBRUSHcrx& rec) { brush.color = LOGBRUSHcrx2ARGB(rec); }

void COLORREF2HSL(COLORREF color, unsigned& hue, unsigned& saturation, unsigned& lightness) {
  const double r = GetRValue(color) / 255.0, g = GetGValue(color) / 255.0, b = GetBValue(color) / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  double h = 0, s = 0;
  if (mx != mn) {
    const double d = mx - mn;
    s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    // Later channels win on ties.
    if (mx == r) h = (g - b) / d;
    if (mx == g) h = (b - r) / d + 2;
    if (mx == b) h = (r - g) / d + 4;
    h *= 60;
    // Only the red case can be negative: RGB(255, 0, 128) gives about -30 and becomes 329.
    if (h < 0) h += 360;
  }
  // Truncation means a round trip need not return the same colour: grey 128 gives lightness 50,
  // which comes back as 127.
  hue = unsigned(h);
  saturation = unsigned(s * 100);
  lightness = unsigned(l * 100);
}

namespace {

// One channel in percent, truncated; the thirds are the stored colours' approximations.
int channelPercent(double p, double q, double t) {
  // t is a fraction of a turn in 0..1: the channel climbs from p to q over the first sixth, holds
  // q until the half, falls to p by two thirds and stays there.
  double v;
  if (6 * t < 1)
    v = ((q - p) * 6 * t + p) * 100;
  else if (2 * t < 1)
    v = q * 100;
  else if (3 * t < 2)
    v = ((0.66666 - t) * (q - p) * 6 + p) * 100;
  else
    v = p * 100;
  return int(v);
}

BYTE channelByte(int percent) { return BYTE(std::clamp(int(percent * 0.01 * 255), 0, 255)); }

}  // namespace

COLORREF HSL2COLORREF(unsigned hue, unsigned saturation, unsigned lightness, COLORREF& out) {
  hue %= 360;
  saturation = std::min(saturation, 100u);
  lightness = std::min(lightness, 100u);
  if (saturation == 0) {
    const BYTE v = BYTE(lightness * 0.01 * 255);
    return out = RGB(v, v, v);
  }
  const double l = lightness * 0.01, s = saturation * 0.01, h = hue / 360.0;
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  double tr = h + 0.33333, tg = h, tb = h - 0.33333;
  if (tr > 1) tr -= 1;
  if (tb < 0) tb += 1;
  return out = RGB(channelByte(channelPercent(p, q, tr)), channelByte(channelPercent(p, q, tg)),
                   channelByte(channelPercent(p, q, tb)));
}

COLORREF HSL2COLORREF(unsigned hue, unsigned saturation, unsigned lightness) {
  COLORREF out;
  return HSL2COLORREF(hue, saturation, lightness, out);
}

COLORREF BlendCOLORREF(COLORREF from, COLORREF to, double fraction) {
  unsigned a[3], b[3];
  COLORREF2HSL(from, a[0], a[1], a[2]);
  COLORREF2HSL(to, b[0], b[1], b[2]);
  const double top[3] = {359, 100, 100};
  unsigned m[3];
  for (int i = 0; i < 3; ++i) {
    // The signed difference lets a component fall. Hue moves along the plain numbers, not the
    // shorter way round the circle: 350 to 10 at 0.5 gives 180.
    double v = std::trunc(double(a[i]) + double(int(b[i]) - int(a[i])) * fraction);
    // Fractions outside 0..1 (or not a number) must still give a triple.
    if (!(v >= 0)) v = 0;
    m[i] = unsigned(std::min(v, top[i]));
  }
  return HSL2COLORREF(m[0], m[1], m[2]);
}
