/*
 * Turns world values into device positions and back for a chart axis, and keeps track of the
 * layout work still outstanding. A value passes through Transform, Scale2axis and an Axis2dev
 * method, so SetSize must have given origin and direction, and the scaled minimum and the scale
 * factors must be in place. Changes of limits, length or style set bits in the recalculation mask,
 * and a forced RecalcLayout works through the steps from limits to margins. An attached series is
 * referenced by the axis, while an attached tool adds a reference to the axis itself, so attaching
 * and removing must balance.
 */
#include "charts/model/axis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/menu.h>

#include "charts/model/graphformat.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"
#include "uihelpers/gdirecords.h"

using axis::HasValue;
using axis::kNoValue;

// Zeroes the whole record first, so that fields not set here are 0. Height and point size are
// stored independently: the constructor passes -13 with 10 for titles but -16 with 8 for labels,
// so neither can be computed from the other.
LOGFONTcrx GraphAxis::DefaultFont(int height, int weight, int points) {
  LOGFONTcrx f;
  std::memset(&f, 0, sizeof f);
  f.lf.lfHeight = height;
  f.lf.lfWeight = weight;
  f.lf.lfCharSet = 1;
  f.lf.lfOutPrecision = 7;
  LOGFONT_SetFaceName(f.lf, L"MS Sans Serif");
  f.marker = kLOGFONTcrxMarker;
  f.textColor = 0;
  f.pointSize = points;
  return f;
}

LOGPENcrx GraphAxis::DefaultPen(COLORREF colour, std::uint32_t opacity) {
  LOGPENcrx p;
  std::memset(&p, 0, sizeof p);
  p.lp.lopnStyle = 0;
  p.lp.lopnWidth.x = 1;
  p.lp.lopnColor = colour;
  p.opacity = opacity;
  p.flag = 1;
  return p;
}

GraphAxis::GraphAxis(const wchar_t* tag) {
  m_guid = zprops::NewGuid();
  m_fontTitle = DefaultFont(-13, 400, 10);
  m_fontTitleExtra = m_fontTitle.Get();
  for (auto& f : m_fontLabel) f = DefaultFont(-16, 400, 8);
  m_penAxis = DefaultPen(0xE6E3E3, 200);
  m_penAnno1 = DefaultPen(0xE6E3E3, 255);
  m_penAnno2 = DefaultPen(0xEDEBEB, 255);
  // A std::wstring must not be assigned from a null pointer, so a null tag is stored as an empty
  // string.
  m_strTag = tag ? tag : L"";
  m_strObjectType = L"Axis";
  m_nSubMenu = 2;
}

GraphAxis::~GraphAxis() {
  // An exception that left a destructor would end the program, so whatever a release throws stops
  // here.
  try {
    if (m_pretrans) m_pretrans->AxisClientObject()->Release();
    m_pretrans = nullptr;
    for (AxisClient* s : m_series) s->AxisClientObject()->Release();
    m_series.clear();
    // A listed tool holds a reference on this axis, not the other way round: nothing to give back.
    m_htools.clear();
    m_dtools.clear();
  } catch (...) {
  }
}

// --- conversions ---------------------------------------------------------------------------------

void GraphAxis::Encode(double value, std::wstring& text) { text = plat::wformat(L"%.*f", m_nPrecision, value); }

// The base transforms are the identity. A kind that overrides Transform has to override
// Detransform as its inverse, or positions would not convert back to the same value.
double GraphAxis::WorldValueShift(double value, double n) { return value + n; }
double GraphAxis::Transform(double world) { return world; }
double GraphAxis::Detransform(double transformed) { return transformed; }

// Expects a value that has already been through Transform. The scaled minimum is stored as a world
// value and is transformed here, so both sides of the subtraction are in the same units. With the
// identity transform, minimum 100 and 2 device units per unit, 110 gives offset 20.
double GraphAxis::Scale2axis(double t) { return (t - Transform(m_dScaledMin)) * m_dDevicePerUnit; }

int GraphAxis::Scale2device(double t) {
  if (IsHorz()) return m_nOriginX + axis::DeviceRound(Scale2axis(t));
  return m_nOriginX;
}

double GraphAxis::Descale(double offset) { return Detransform(m_dScaledMin) + offset * m_dUnitsPerDevice; }

// The offset counts only along a horizontal axis; otherwise the perpendicular distance is used,
// turned by the sign of the side. With origin 50 and distance 5, slot 2 gives 55 and slot 6 gives
// 45, so a positive distance points right from a left axis and left from a right one.
int GraphAxis::Axis2devX(int offset, int perpendicular) {
  return IsHorz() ? m_nOriginX + offset : m_nOriginX + perpendicular * Sign();
}
int GraphAxis::Axis2devX(double offset, int perpendicular) {
  return IsHorz() ? m_nOriginX + axis::DeviceRound(offset) : m_nOriginX + perpendicular * Sign();
}
double GraphAxis::Axis2devX_d(double offset, int perpendicular) {
  return IsHorz() ? m_nOriginX + offset : double(m_nOriginX + perpendicular * Sign());
}
int GraphAxis::World2devX(double world, int perpendicular) {
  // The base form on an offset: the kinds' overrides of that slot take a value.
  return GraphAxis::Axis2devX(Scale2axis(Transform(world)), perpendicular);
}
// Device y grows downwards, so offsets are subtracted from the origin to make larger values appear
// higher.
int GraphAxis::Axis2devY(int offset, int perpendicular) {
  return IsVert() ? m_nOriginY - offset : m_nOriginY - perpendicular * Sign();
}
int GraphAxis::Axis2devY(double offset, int perpendicular) {
  return IsVert() ? m_nOriginY - axis::DeviceRound(offset) : m_nOriginY - perpendicular * Sign();
}
int GraphAxis::World2devY(double world, int perpendicular) {
  return GraphAxis::Axis2devY(Scale2axis(Transform(world)), perpendicular);
}

double GraphAxis::Dev2ValueX(int x) {
  return x > m_nOriginX ? (x - m_nOriginX) * m_dUnitsPerDevice + m_dScaledMin : m_dScaledMin;
}
double GraphAxis::Dev2ValueY(int y) {
  return y < m_nOriginY ? (m_nOriginY - y) * m_dUnitsPerDevice + m_dScaledMin : m_dScaledMin;
}
// At or before the origin the offset is 0, so the way back to the world gives the scaled minimum.
double GraphAxis::Device2axisX(int x) { return x > m_nOriginX ? double(x - m_nOriginX) : 0.0; }
double GraphAxis::Device2axisY(int y) { return y < m_nOriginY ? double(m_nOriginY - y) : 0.0; }
double GraphAxis::Device2worldX(int x) { return Detransform(Descale(Device2axisX(x))); }
double GraphAxis::Device2worldY(int y) { return Detransform(Descale(Device2axisY(y))); }

// --- placing ---------------------------------------------------------------------------------------

void GraphAxis::SetSize(int position, int originX, int originY, int length, int depth) {
  // This comparison needs the old length, so it has to come before m_nLength is overwritten.
  // Moving the axis without resizing it leaves the scale step unmarked.
  if (length != m_nLength) SetRecalcMask(AXIS_RECALC_SCALE, 0);
  m_position = position;
  // IsTemplated reads m_position, which must therefore be assigned first; it is true for slots 3
  // to 5 and 7 to 9.
  if (IsTemplated()) m_nSubMenu = 8;
  m_nOriginX = originX;
  m_nOriginY = originY;
  m_nLength = length;
  m_geo[axisgeo::kDepth] = depth;
  // A position outside 0 to 9, such as GS_NONE, matches neither branch, so direction, start and
  // sign keep their earlier values.
  if (position == 0 || position == 1) {
    m_bHorz = 1;
    m_bVert = 0;
    m_nStart = originX;
    m_geo[axisgeo::kSign] = position == 0 ? 1 : -1;
  } else if (position >= 2 && position <= 9) {
    m_bHorz = 0;
    m_bVert = 1;
    m_nStart = originY;
    m_geo[axisgeo::kSign] = position <= 5 ? 1 : -1;
  }
  m_nEnd = m_nStart + length;
  // The title turns with the side as it is drawn, never in the stored font: that font is shared by
  // the axes of every side, which would overwrite each other's turn on every layout and leave the
  // workspace changed. Label font 1 is left to the drawing too, which turns it by the portrait style.
}

void GraphAxis::SetPercentEffective(std::uint32_t percent) { m_nPercentEffective = percent; }

unsigned GraphAxis::GetLengthEffective() const {
  // The product is formed in 64 bits so that it cannot wrap before the division. The result is
  // rounded down: 50 percent of 333 is 166. A zero or negative length gives 0.
  return m_nLength > 0 ? static_cast<unsigned>(std::uint64_t(m_nPercentEffective) * unsigned(m_nLength) / 100) : 0;
}

DWORD GraphAxis::SetStyle(DWORD set, DWORD clear) {
  // A bit given in both arguments ends up set, because set is applied last. From 0x48540, clearing
  // 0x40000 and setting 0x80000 gives 0x88540.
  const DWORD style = set | (m_style.Get() & ~clear);
  if (style != m_style.Get()) m_style = style;
  // Marked even when the style did not change, unlike the holder, which is written only on a
  // change.
  SetRecalcMask(AXIS_RECALC_SCALE, 0);
  return style;
}

DWORD GraphAxis::SetAnnotations(DWORD set, DWORD clear) {
  const DWORD v = set | (m_anno.Get() & ~clear);
  if (v != m_anno.Get()) m_anno = v;
  return v;
}

DWORD GraphAxis::SetLabellings(DWORD set, DWORD clear) {
  const DWORD v = set | (m_labels.Get() & ~clear);
  if (v != m_labels.Get()) m_labels = v;
  return v;
}

std::wstring GraphAxis::GetType_s(int type) {
  // Type 0 asks for the axis's own type. If GetType also returns 0, the default branch answers.
  if (type == 0) type = GetType();
  switch (type) {
    case 1: return L"Linear-" + m_strTag;
    case 2: return L"Log10-" + m_strTag;
    case 4: return L"Period";
    case 8: return L"PFigure-" + m_strTag;
    default: return L"Unknown" + m_strTag;
  }
}

// --- limits -----------------------------------------------------------------------------------------

void GraphAxis::SetScale(std::uint32_t code, double minimum, double maximum) {
  IsValid(0);
  if (code == m_nScaleCode && minimum == m_dLimitMin && maximum == m_dLimitMax) return;
  m_dLimitMin = minimum;
  m_dLimitMax = maximum;
  SetRecalcMask(AXIS_RECALC_SCALE, 0);
  IsValid(0);
}

double GraphAxis::GetViewLimitMin() {
  const DWORD s = m_style.Get();
  // Manual limits can widen the range but not cut into the data: a manual minimum of 10 with a
  // data minimum of 5 gives 5. While the data limit is unknown, kNoValue is returned and the
  // manual one is ignored.
  if (s & AXIS_STYLE_MANUAL) return HasValue(m_dLimitMin) ? std::min(m_manualMin.Get(), m_dLimitMin) : m_dLimitMin;
  if ((s & AXIS_STYLE_DYNAMIC) || !(s & AXIS_STYLE_DSERIES)) return m_dLimitMin;
  double v = m_dLimitMin;
  // Unknown extents must be skipped, and the first known one has to replace an unknown start
  // value; otherwise kNoValue could be taken for the minimum.
  auto widen = [&](double c) {
    if (!HasValue(c)) return;
    v = HasValue(v) ? std::min(v, c) : c;
  };
  for (const auto* list : {&m_series, &m_htools, &m_dtools})
    for (AxisClient* c : *list) {
      // A client counts only through the direction in which it maps to this very axis, since its
      // other direction belongs to another scale.
      if (c->GetMapAxisX() == this) widen(c->ValueXmin());
      if (c->GetMapAxisY() == this) widen(c->ValueYmin(0));
    }
  return v;
}

double GraphAxis::GetViewLimitMax() {
  const DWORD s = m_style.Get();
  if (s & AXIS_STYLE_MANUAL) return HasValue(m_dLimitMax) ? std::max(m_manualMax.Get(), m_dLimitMax) : m_dLimitMax;
  if ((s & AXIS_STYLE_DYNAMIC) || !(s & AXIS_STYLE_DSERIES)) return m_dLimitMax;
  double v = m_dLimitMax;
  for (const auto* list : {&m_series, &m_htools, &m_dtools})
    for (AxisClient* c : *list) {
      // No HasValue test is made here, so the search relies on kNoValue being lower than real
      // values.
      if (c->GetMapAxisX() == this) v = std::max(v, c->ValueXmax());
      if (c->GetMapAxisY() == this) v = std::max(v, c->ValueYmax(0));
    }
  return v;
}

double GraphAxis::SetViewLimitMin(double v) {
  if (v != m_dLimitMin) {
    m_dLimitMin = v;
    SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
  }
  return m_dLimitMin;
}

double GraphAxis::SetViewLimitMax(double v) {
  if (v != m_dLimitMax) {
    m_dLimitMax = v;
    SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
  }
  return m_dLimitMax;
}

// Returns 1 only when the decimal exponent changes. A smaller move is stored but marks no step, so
// a caller that needs a new layout then has to ask for it.
int GraphAxis::SetScaledLimitMin(double v) {
  int r = 0;
  if (v != m_dScaledMin) {
    const double old = m_dScaledMin;
    m_dScaledMin = v;
    if (DecimalExponent(v) != DecimalExponent(old)) {
      SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
      r = 1;
    }
  }
  IsValid(0);
  return r;
}

int GraphAxis::SetScaledLimitMax(double v) {
  if (v == m_dScaledMax) return 0;
  const double old = m_dScaledMax;
  m_dScaledMax = v;
  if (DecimalExponent(v) == DecimalExponent(old)) return 0;
  SetRecalcMask(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES, 0);
  return 1;
}

int GraphAxis::SetWidthAdj(int w) {
  if (IsTemplated() || w == m_nWidthAdj) return 0;
  m_nWidthAdj = w;
  SetRecalcMask(AXIS_RECALC_LABELS, 0);
  return 1;
}

// Series without a data set answer -1 and so do not raise the result: a minimum of 2 with series
// of 4 and -1 gives 4. Without series the minimum itself is returned.
int GraphAxis::CalcDSetPrecision() {
  int p = m_nDigitsMin;
  for (AxisClient* s : m_series) p = std::max(p, s->GetDSetprecision());
  return p;
}

// Returns -1 before the origin, 1 past the end and 0 between, both ends included. On a vertical
// axis with origin 400 and length 300, 400 and 100 are inside, 401 gives -1 and 99 gives 1.
int GraphAxis::LimitsCheck(int device) const {
  if (IsHorz()) {
    if (device < m_nOriginX) return -1;
    if (device > m_nOriginX + m_nLength) return 1;
    return 0;
  }
  if (device > m_nOriginY) return -1;
  if (device < m_nOriginY - m_nLength) return 1;
  return 0;
}

// --- lists ----------------------------------------------------------------------------------------------

namespace {
// A null tag matches nothing, so lookups with it return null and removals take nothing out.
bool TagIs(AxisClient* c, const wchar_t* tag) { return tag && c->AxisClientObject()->GetUniqueTag() == tag; }
}  // namespace

// Duplicates are not filtered: each entry takes its own reference, which removal or the destructor
// gives back.
void GraphAxis::AttachDSeries(AxisClient* series) {
  if (!series) return;
  m_series.push_back(series);
  series->AxisClientObject()->AddRef();
  RecalcLayout(AXIS_RECALC_LIMITS, 0);
}

void GraphAxis::AttachDTools(AxisClient* tool) {
  if (!tool) return;
  m_dtools.push_back(tool);
  // The reference goes to this axis, not the tool. The list only borrows the tool's pointer, so a
  // tool must be removed before it is destroyed.
  AddRef();
}

void GraphAxis::AttachHTools(AxisClient* tool) {
  if (!tool) return;
  m_htools.push_back(tool);
  AddRef();
}

int GraphAxis::RemoveDSeries(const wchar_t* tag) {
  // Matches are collected and released only after the erase, because a release may destroy a
  // series and run its code while the list is still being rearranged.
  std::vector<AxisClient*> gone;
  std::erase_if(m_series, [&](AxisClient* s) {
    if (!TagIs(s, tag)) return false;
    gone.push_back(s);
    return true;
  });
  for (AxisClient* s : gone) s->AxisClientObject()->Release();
  RecalcLayout(AXIS_RECALC_LIMITS, 0);
  return 0;
}

int GraphAxis::RemoveDTools(const wchar_t* tag) {
  const auto n = std::erase_if(m_dtools, [&](AxisClient* t) { return TagIs(t, tag); });
  // The last reference may be among these: nothing of this axis is touched after the releases.
  for (std::size_t i = 0; i < n; ++i) Release();
  return 0;
}

int GraphAxis::RemoveHTools(const wchar_t* tag) {
  const auto n = std::erase_if(m_htools, [&](AxisClient* t) { return TagIs(t, tag); });
  for (std::size_t i = 0; i < n; ++i) Release();
  return 0;
}

int GraphAxis::RemoveHTool(const AxisClient* tool) {
  // from the back: detectors drop their tools newest first
  const auto it = std::find(m_htools.rbegin(), m_htools.rend(), tool);
  if (it == m_htools.rend()) return 0;
  // A reverse iterator's base lies one element past the one it denotes, hence the step before
  // converting. For the list A, B, A and tool A, this erases index 2.
  m_htools.erase(std::next(it).base());
  Release();
  return 0;
}

AxisClient* GraphAxis::GetDSeries(const wchar_t* tag) {
  for (AxisClient* s : m_series)
    if (TagIs(s, tag)) return s;
  return nullptr;
}
AxisClient* GraphAxis::GetDTools(const wchar_t* tag) {
  for (AxisClient* s : m_dtools)
    if (TagIs(s, tag)) return s;
  return nullptr;
}
AxisClient* GraphAxis::GetHTools(const wchar_t* tag) {
  for (AxisClient* s : m_htools)
    if (TagIs(s, tag)) return s;
  return nullptr;
}

GraphObject* GraphAxis::GetGraphForm() { return m_series.empty() ? nullptr : m_series.front()->GetGraphForm(); }

// Gives null without a series, and also when the form does not implement AxisPane.
AxisPane* GraphAxis::GetPane() { return dynamic_cast<AxisPane*>(GetGraphForm()); }

AxisClient* GraphAxis::SetDSeriesPretrans(AxisClient* series) {
  // The new reference is taken before the old one is dropped, so setting the same series again
  // cannot destroy it in between. Null clears the entry.
  if (series) series->AxisClientObject()->AddRef();
  if (m_pretrans) m_pretrans->AxisClientObject()->Release();
  m_pretrans = series;
  return m_pretrans;
}

// --- layout -----------------------------------------------------------------------------------------

std::uint32_t GraphAxis::SetRecalcMask(DWORD set, DWORD clear) {
  // Only the axis's own step bits may be set through here; the clear mask is passed on unfiltered.
  return GraphObject::SetRecalcMask(set & AXIS_RECALC_ALL, clear);
}

int GraphAxis::RecalcLayout(DWORD mask, int force) {
  const DWORD mine = mask & AXIS_RECALC_ALL;
  // An unforced call without any axis bit ends here and does not reach the base class either.
  if (!force && !mine) return 0;
  SetLayoutProgress(0);
  if (mine) SetRecalcMask(mine, 0);
  int r = 0;
  // The order matters: the limits step can mark scale and labels, and the scale step marks labels
  // and titles, so work raised by an early step is picked up later in the same pass. Without
  // force, the bits are only marked here and the call goes on to the base.
  if (force) {
    r |= RecalcLayout_Limits();
    SetLayoutProgress(AXIS_RECALC_LIMITS);
    r |= RecalcLayout_Scale();
    SetLayoutProgress(AXIS_RECALC_LIMITS | AXIS_RECALC_SCALE);
    r |= RecalcLayout_Labels();
    SetLayoutProgress(AXIS_RECALC_LABELS);
    r |= RecalcLayout_Titles();
    SetLayoutProgress(AXIS_RECALC_TITLES);
    r |= RecalcLayout_Margins();
    SetLayoutProgress(0);
  }
  return r | GraphObject::RecalcLayout(mask, force);
}

int GraphAxis::RecalcLayout_Limits() {
  if (!Pending(AXIS_RECALC_LIMITS)) return 0;
  // Cleared before the work, so that the bits set further down stay pending for the following
  // steps.
  Clear(AXIS_RECALC_LIMITS);
  // The visible ranges gathered below are y ranges, so a horizontal axis keeps the limits it was
  // given.
  if (IsHorz()) return 0;
  double hi = kNoValue, lo = kNoValue;
  for (AxisClient* s : m_series) {
    const double a = s->VPortYmax(), b = s->VPortYmin();
    if (HasValue(a)) hi = std::max(hi, a);
    // The minimum needs a known start value. With one series showing 10 to 50 and another with
    // only a maximum of 60, the limits become 10 and 60. If no series knows its range, both become
    // kNoValue.
    if (HasValue(b)) lo = HasValue(lo) ? std::min(lo, b) : b;
  }
  if (hi != m_dLimitMax) {
    m_dLimitMax = hi;
    SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
  }
  if (lo != m_dLimitMin) {
    m_dLimitMin = lo;
    SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
  }
  return 1;
}

// Computes no scale itself; it only passes the pending work on to labels and titles.
int GraphAxis::RecalcLayout_Scale() {
  if (!Pending(AXIS_RECALC_SCALE)) return 0;
  Clear(AXIS_RECALC_SCALE);
  SetRecalcMask(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES, 0);
  return 1;
}

void GraphAxis::RootRecalc(DWORD mask) { GetRootObject()->RecalcLayout(mask, 0); }

void RECALC_DisplayMaskbits(const wchar_t*, DWORD) {}
