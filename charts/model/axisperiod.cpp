/*
 * Implements the date axis of a chart: it converts dates to device positions, sizes the label
 * band, draws year to day marks and keeps their look in a stored tree. A date passes through
 * Transform to axis units and through Scale2axis to device units, using factors that
 * RecalcLayout_Scale derives from the view limits. DoDraw follows the calendar and gives each step
 * the marks and label of its coarsest boundary. CreateGridProps binds fonts, pens, tic sizes and
 * masks to a node shared by period axes, and SetPUnits switches the masks with the unit.
 */
#include "charts/model/axisperiod.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "charts/model/graphdraw.h"
#include "charts/model/graphformat.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

namespace {
// The arrays of five run year, quarter, month, week, day, so the index is the unit number less
// one.
constexpr COLORREF kPenColours[5] = {0xE6E3E3, 0xEBEBEB, 0xEBEBEB, 0xC0C0C0, 0xC0C0C0};
constexpr int kTics[5] = {8, 8, 6, 4, 3};
// Annotation bits per unit (year .. day): grid, internal, external, check.
constexpr DWORD kGrid[5] = {0x1, 0x2, 0x4, 0x8, 0x10};
// Each kind of mark repeats the grid bits one byte higher: the week's 0x8 becomes 0x800 internal,
// 0x80000 external and 0x8000000 check. One DWORD thus holds the choices of all five units.
constexpr DWORD kInternal[5] = {0x100, 0x200, 0x400, 0x800, 0x1000};
constexpr DWORD kExternal[5] = {0x10000, 0x20000, 0x40000, 0x80000, 0x100000};
constexpr DWORD kCheck[5] = {0x1000000, 0x2000000, 0x4000000, 0x8000000, 0x10000000};
// These names are the keys of items in the stored tree; a renamed entry would no longer find what
// was saved under the old name.
const wchar_t* const kUnitNames[5] = {L"Year", L"Quarter", L"Month", L"Week", L"Day"};
const wchar_t* const kFontNames[5] = {L"FontYear", L"FontQuarter", L"FontMonth", L"FontWeek", L"FontDay"};
const wchar_t* const kPenNames[5] = {L"PenYear", L"PenQuarter", L"PenMonth", L"PenWeek", L"PenDay"};
const wchar_t* const kTicNames[5] = {L"TicYear", L"TicQuarter", L"TicMonth", L"TicWeek", L"TicDay"};

// The calendar walk over one view: each step's date and the coarsest boundary crossed to reach
// it. The panes of a column show one view, so their period axes walk it once between them.
struct PeriodWalk {
  double begin = 0, end = 0;
  int days = -1, unit = -1;
  std::vector<std::pair<double, int>> steps;
};

// Keeps a single walk and returns a reference to it, so the result holds until a call with another
// view, week length or unit refills it. Axes with different views drawn in turn each walk anew.
const PeriodWalk& WalkOver(double begin, double end, int days, int unit) {
  static PeriodWalk last;  // user-interface thread only, as the axes are
  if (last.begin == begin && last.end == end && last.days == days && last.unit == unit) return last;
  last.days = -1;  // not valid until the walk is whole
  last.steps.clear();
  SPeriodWalker walker(begin, end, days);
  walker.SetPUnits(unit);
  for (; !walker.IsEnd(); walker.Step()) last.steps.emplace_back(walker.Current().m_dt, walker.m_boundary);
  last.begin = begin, last.end = end, last.days = days, last.unit = unit;
  return last;
}

LOGPEN Pen(COLORREF c) {
  LOGPEN p{};
  p.lopnStyle = 0;
  p.lopnWidth.x = 1;
  p.lopnColor = c;
  return p;
}
}  // namespace

GraphAxisPeriod::GraphAxisPeriod(const wchar_t* tag, unsigned daysInWeek) : GraphAxis(tag), m_days(daysInWeek) {
  const LOGFONTcrx year = DefaultFont(-16, 700, 8);
  const LOGFONTcrx other = DefaultFont(-16, 400, 8);
  for (int i = 0; i < 5; ++i) {
    const auto k = static_cast<std::size_t>(i);
    m_fonts[k] = i == 0 ? year : other;
    m_fontLabel[k] = m_fonts[k].Get();
    m_pens[k] = Pen(kPenColours[i]);
    m_tics[k] = kTics[i];
  }
  m_nType = 4;
  m_strType = L"Period";
  m_nSubMenu = 1;
  // Starts at zero so that the first computed scale counts as a change in RecalcLayout_Scale and
  // requests labels and titles.
  m_dUnitsPerDevice = 0;
  m_style = (m_style.Get() | AXIS_STYLE_LABELS) & ~AXIS_STYLE_TITLE;
}

// Combines the bits of kGrid and kInternal. Monthly 0x403 is year grid 0x1, quarter grid 0x2 and
// internal month tics 0x400; weekly and daily 0x807 adds the month grid 0x4 and puts the tics on
// weeks, 0x800.
DWORD GraphAxisPeriod::DefaultAnnoMask(int unit) {
  switch (unit) {
    case PU_YEARLY:
    case PU_QUARTERLY: return 0x1;
    case PU_MONTHLY: return 0x403;
    default: return 0x807;
  }
}

// Daily 0x420080 is year 0x80, month 0x20000 and week 0x400000. It has no quarter bit, so DoDraw
// labels the start of April as a month; weekly 0x21080 includes 0x1000 and labels it as a quarter.
DWORD GraphAxisPeriod::DefaultLabelMask(int unit) {
  switch (unit) {
    case PU_YEARLY:
    case PU_QUARTERLY: return 0x80;
    case PU_MONTHLY: return 0x1080;
    case PU_WEEKLY: return 0x21080;
    default: return 0x420080;
  }
}

// --- transforms -------------------------------------------------------------------------------------

int GraphAxisPeriod::IsValid(int) const { return 1; }
double GraphAxisPeriod::Transform(double date) { return axis::PeriodTransform(date, m_unit, int(m_days)); }
double GraphAxisPeriod::Detransform(double x) { return axis::PeriodDetransform(x, m_unit, int(m_days)); }
// Gives the distance in device units from the scaled minimum. The transformed minimum is cached
// and recomputed only when the minimum, the unit or the week length differs, which spares a second
// transform at each step of a draw.
double GraphAxisPeriod::Scale2axis(double x) {
  if (m_t0Date != m_dScaledMin || m_t0Unit != m_unit || m_t0Days != m_days) {
    m_t0 = Transform(m_dScaledMin);
    m_t0Date = m_dScaledMin;
    m_t0Unit = m_unit;
    m_t0Days = m_days;
  }
  return (x - m_t0) * m_dDevicePerUnit;
}
double GraphAxisPeriod::Descale(double p) { return Transform(m_dScaledMin) + p * m_dUnitsPerDevice; }
double GraphAxisPeriod::WorldValueShift(double date, double n) {
  return axis::PeriodShift(date, m_unit, int(m_days), n);
}
// The 0.4 goes in before DeviceTrunc; Axis2devX_d keeps the fraction instead, and the positions
// DoDraw computes for itself go without the 0.4.
int GraphAxisPeriod::Axis2devX(double date, int offset) {
  return GraphAxis::Axis2devX(axis::DeviceTrunc(Scale2axis(Transform(date)) + 0.4), offset);
}
double GraphAxisPeriod::Axis2devX_d(double date, int offset) {
  return GraphAxis::Axis2devX_d(Scale2axis(Transform(date)), offset);
}
int GraphAxisPeriod::Axis2devY(double date, int offset) {
  return GraphAxis::Axis2devY(axis::DeviceTrunc(Scale2axis(Transform(date)) + 0.4), offset);
}
double GraphAxisPeriod::Dev2ValueX(int x) {
  // Points at or left of the origin give the scaled minimum. The far end has no such limit, so a
  // point beyond the axis is converted like the others.
  return x > m_nOriginX ? Detransform(Descale(x - m_nOriginX)) : m_dScaledMin;
}
double GraphAxisPeriod::Dev2ValueY(int y) {
  // Device y grows downward, so the distance is origin less y: origin 300 and y 250 give 50.
  return y < m_nOriginY ? Detransform(Descale(m_nOriginY - y)) : m_dScaledMin;
}

// --- layout -----------------------------------------------------------------------------------------

int GraphAxisPeriod::RecalcLayout_Scale() {
  // Runs only while the scale step is pending and clears that flag at once. The result is 1 for a
  // changed scale and also for a length or limits that allow none; otherwise it is 0.
  if (!Pending(AXIS_RECALC_SCALE)) return 0;
  Clear(AXIS_RECALC_SCALE);
  const double old = m_dUnitsPerDevice;
  m_dScaledMin = GetViewLimitMin();
  m_dScaledMax = GetViewLimitMax();
  if (m_nLength <= 0 || !axis::HasValue(m_dScaledMin) || !axis::HasValue(m_dScaledMax) ||
      m_dScaledMax - m_dScaledMin == 0)
    return 1;
  // With a scale code the limits are snapped to the unit before the factors are derived, so both
  // ends and the factors agree. For 250 axis units over a length of 500, units per device is 0.5
  // and device per unit 2. With code 0 the raw limits and the previous factors stay.
  if (m_nScaleCode != 0) {
    m_dScaledMin = axis::PeriodSnapMin(m_dScaledMin, m_unit, int(m_days));
    m_dScaledMax = axis::PeriodSnapMax(m_dScaledMax, m_unit, int(m_days));
    m_dUnitsPerDevice = (Transform(m_dScaledMax) - Transform(m_dScaledMin)) / m_nLength;
    // A zero range after snapping falls back to 1 rather than dividing by zero.
    m_dDevicePerUnit = m_dUnitsPerDevice != 0 ? 1 / m_dUnitsPerDevice : 1;
  }
  // A view that moves without changing its factor requests neither labels nor titles here.
  if (m_dUnitsPerDevice != old) {
    SetRecalcMask(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES, 0);
    return 1;
  }
  return 0;
}

int GraphAxisPeriod::RecalcLayout_Titles() {
  // An empty title takes no band; set without raising the scale step again.
  if (!(m_style.Get() & AXIS_STYLE_NO_EMPTY_TITLE)) m_style = m_style.Get() | AXIS_STYLE_NO_EMPTY_TITLE;
  return GraphAxis::RecalcLayout_Titles();
}

int GraphAxisPeriod::RecalcLayout_Margins() {
  // Margin and depth are read after the base has run and compared with the previous pass. The
  // parent is laid out again only on a difference, so an unchanged axis does not set it off once
  // more.
  const int r = GraphAxis::RecalcLayout_Margins();
  const int margin = m_geo[axisgeo::kMargin], depth = m_geo[axisgeo::kDepth];
  int parent = 0;
  if ((margin != m_lastMargin || depth != m_lastDepth) && GetParentObject())
    parent = GetParentObject()->RecalcLayout(0x100 | 0x800, 0);
  m_lastMargin = margin;
  m_lastDepth = depth;
  return r | parent;
}

// Measures the band the labels need and reports it for the side the axis lies on. Offset and band
// are zeroed first, so an axis without the label style asks for 0.
int GraphAxisPeriod::NegotiateLabels() {
  using namespace axisgeo;
  m_geo[kLabelOffset] = 0;
  m_geo[kLabelBand] = 0;
  for (int i = 0; i < 4; ++i) {
    LOGFONTcrx f = m_fontLabel[static_cast<std::size_t>(i)].Get();
    if (f.lf.lfOutPrecision != 7) {
      f.lf.lfOutPrecision = 7;
      m_fontLabel[static_cast<std::size_t>(i)] = f;
    }
  }
  if (m_style.Get() & AXIS_STYLE_LABELS) {
    plat::Canvas& dc = LayoutCanvas();
    plat::Graphics g(dc);
    int h = GDIp_MeasureString(g, L"8", plat::Font::fromRecord(m_fonts[0].Get(), dc.dpi())).Height();
    for (int i = 1; i < 5; ++i)
      h = std::max(h, int(LOGFONT2PointSize(&dc, m_fonts[static_cast<std::size_t>(i)].Get().lf)));
    // The height is the largest of the measured year digit and the point sizes of the other four
    // fonts. A height of 16 gives offset min(4, 2) + 1 = 3 and band 19; a height of 4 gives 2 and
    // 6.
    m_geo[kLabelOffset] = std::min(h / 4, 2) + 1;
    m_geo[kLabelHeight] = h;
    m_geo[kLabelBand] = m_geo[kLabelOffset] + h;
  }
  const int band = m_geo[kLabelBand];
  if (m_position >= 0 && m_position < 8) {
    SGraphRegistry::Side& side = GetRootObject()->GetRegistry()->side[static_cast<std::size_t>(m_position)];
    // The side keeps the widest band and its axis. The present holder may also write a smaller
    // band, as otherwise a reduced font would leave the old width reserved; another axis takes
    // over only with a wider one.
    if (side.band < band || side.axis == this) {
      side.band = band;
      side.axis = this;
    }
  }
  return band;
}

// --- drawing ------------------------------------------------------------------------------------------

void GraphAxisPeriod::AnnotateUnit(plat::Graphics& g, double date, DWORD anno, int u, int width,
                                   const plat::GpPen& pen, bool rule) {
  const int tic = m_tics[static_cast<std::size_t>(u)].Get();
  if (!rule) {  // the year marks: all or nothing by the width
    if (width > 10) Annotate(g, date, anno, kGrid[u], kInternal[u], kExternal[u], kCheck[u], tic, pen);
    return;
  }
  // With the grid bit set and a width over 10, a grid line stands in for the unit's tics.
  // Otherwise a width over 5 allows tics and checks, with the grid bit passed as 0, and 5 or less
  // draws nothing. A month grid at width 8 thus shows no line.
  if ((anno & kGrid[u]) && width > 10)
    DrawGridLine(g, date, pen);
  else if (width > 5)
    Annotate(g, date, anno, 0, kInternal[u], kExternal[u], kCheck[u], tic, pen);
}

// Draws marks and labels in one pass over the calendar walk, then lets the base draw after them.
// Without limits, or with a unit outside yearly to daily, only the base draws.
void GraphAxisPeriod::DoDraw(CDC* dc, plat::Graphics& g) {
  if (!axis::HasValue(m_dScaledMin) || !axis::HasValue(m_dScaledMax) || m_unit < PU_YEARLY || m_unit > PU_DAILY) {
    GraphAxis::DoDraw(dc, g);
    return;
  }
  const axis::PeriodWidths widths = axis::ComputePeriodWidths(m_unit, int(m_days), m_dUnitsPerDevice);
  DWORD labelMask = m_labels.Get();
  // A band below 1 means NegotiateLabels reserved no room, so the label bits are dropped; marks
  // are still drawn.
  if (m_geo[axisgeo::kLabelBand] < 1) labelMask = 0;
  const DWORD style = m_style.Get(), anno = m_anno.Get();
  const bool labelsOn = (style & AXIS_STYLE_LABELS) != 0;
  const int turn = (style & AXIS_STYLE_PORTRAIT) ? 900 : 0;
  std::array<plat::FontHandle, 5> fonts;
  std::array<plat::GpPen, 5> pens;
  for (int i = 0; i < 5; ++i) {
    const auto k = static_cast<std::size_t>(i);
    fonts[k] = MakeFont(m_fonts[k], g.canvas().dpi(), turn);
    GDIp_SetPen(pens[k], m_pens[k].Get());
  }
  DoLabelReset();
  const int w = m_penAxis.Get().lp.lopnWidth.x;
  const PeriodWalk& walk = WalkOver(m_dScaledMin, m_dScaledMax, int(m_days), m_unit);
  // Each daily step is one trading day, one axis unit on 5- and 6-day weeks: after the first two
  // points (the first step may start off a trading day) the coordinate is counted, not recomputed.
  const bool counted = m_unit == PU_DAILY && (m_days == 5 || m_days == 6);
  double x = 0;
  for (std::size_t index = 0; index < walk.steps.size(); ++index) {
    const bool first = index == 0;
    const double p = walk.steps[index].first;
    // Must run before the skips below: a counted axis adds 1 per step, so leaving out a skipped
    // step would shift the rest. Steps 0 and 1 are transformed, and step 2 is step 1 plus 1.
    x = counted && index >= 2 ? x + 1 : Transform(p);
    const int position = axis::DeviceTrunc(Scale2axis(x));
    int d = position;
    // Turns the position into the distance from the nearer end. With length 500 and pen width 1,
    // position 497 gives 2 and is skipped, so marks keep off the ends; 496 gives 3 and is drawn.
    if (d >= m_nLength - d - w) d = m_nLength - w - d;
    if (first || d <= 2) continue;
    std::wstring text;
    int level = 0, font = 0;
    bool allowed = false;
    const COleDateTime date(p);
    // Shared by month starts and by quarter starts without a quarter label. The first format bit
    // set decides: full name, short name, then first letter.
    auto monthMark = [&] {
      if (labelMask & 0x10000) text = COleTime_Format(date, L"%B");
      else if (labelMask & 0x20000) text = COleTime_Format(date, L"%b");
      else if (labelMask & 0x40000) text = COleTime_Format(date, L"%b").substr(0, 1);
      AnnotateUnit(g, p, anno, 2, widths.month, pens[2], true);
      level = 3;
      font = 2;
      allowed = (labelMask & 0x78000) != 0;
    };
    // The codes are 2 year, 4 quarter, 8 month, 16 week and 32 day. A step carries only its
    // coarsest one, so the start of January gets the year mark and no month mark. Boundaries finer
    // than the axis unit are passed over.
    switch (walk.steps[index].second) {
      case 2:
        if (labelMask & 0x40) text = COleTime_Format(date, L"%Y");
        else if (labelMask & 0x80) text = COleTime_Format(date, L"%Y");
        else if (labelMask & 0x100) text = COleTime_Format(date, L"%y");
        AnnotateUnit(g, p, anno, 0, widths.year, pens[0], false);
        level = 1;
        font = 0;
        allowed = (labelMask & 0x1E0) != 0;
        break;
      case 4:
        if (m_unit < PU_QUARTERLY) break;
        if (labelMask & 0x800) text = COleTime_Format(date, L"%B");
        else if (labelMask & 0x1000) text = COleTime_Format(date, L"%b");
        else if (labelMask & 0x2000) text = plat::wformat(L"Q%i", COleTime_GetQuarter(date));
        AnnotateUnit(g, p, anno, 1, widths.quarter, pens[1], true);
        // The quarter's own marks are drawn by now. Without a label bit in 0x3C00 the month marks
        // and label are added, so a daily axis with the default mask writes the short month name
        // at the start of April.
        if (!(labelMask & 0x3C00)) {
          text.clear();
          monthMark();
        } else {
          level = 2;
          font = 2;
          const int m = date.GetMonth();
          // January is absent because its start arrives as a year boundary.
          allowed = m == 4 || m == 7 || m == 10;
        }
        break;
      case 8:
        if (m_unit < PU_MONTHLY) break;
        monthMark();
        break;
      case 16:
        if (m_unit < PU_WEEKLY) break;
        text = plat::wformat(L"%i", date.GetDay());
        AnnotateUnit(g, p, anno, 3, widths.week, pens[3], true);
        level = 4;
        font = 3;
        allowed = (labelMask & 0xF00000) != 0;
        break;
      case 32:
        if (m_unit < PU_DAILY) break;
        // Days get marks only: text stays empty and allowed stays false, so the label test below
        // fails.
        AnnotateUnit(g, p, anno, 4, widths.day, pens[4], true);
        break;
      default:
        break;
    }
    if (labelsOn && allowed && !text.empty()) DoLabel(g, fonts[static_cast<std::size_t>(font)], p, text, level, false);
  }
  GraphAxis::DoDraw(dc, g);
}

// --- properties ---------------------------------------------------------------------------------------

QevmsgField GraphAxisPeriod::SharedNode() {
  // An empty field, returned without a parent or without a global node, tells the callers to leave
  // their values unbound.
  if (!GetParentObject()) return QevmsgField();
  QevmsgField& global = GetRootObject()->r_GridPropsGlobal();
  if (global.IsVoid()) return QevmsgField();
  return global.DeclareItem(L"GraphAxisPeriod");
}

// Binds the axis to the tree in stages: the look shared by the root's period axes, then the masks
// of the current unit, then the base's items in the axis's own node.
void GraphAxisPeriod::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  if (m_nodePeriod.IsVoid()) {
    m_nodePeriod.Seat(node.DeclareItem(L"GraphAxisPeriod"));
    if (m_nodePeriod.Exists(L"PenWeek")) m_nodePeriod.Truncate(0);  // the layout of earlier trees
  }
  // Set before SharedNode is called, which returns an empty field while there is no parent.
  m_pParentObject = parent;
  QevmsgField shared = SharedNode();
  if (!shared.IsVoid()) {
    for (int i = 0; i < 5; ++i) {
      const auto k = static_cast<std::size_t>(i);
      LOGFONTcrx def = m_fonts[k].Get();
      QevmsgObject item = LOGFONTcrxDeclareItem(shared, kFontNames[i], def);
      m_fontLabel[k].Bind(item);
      m_fonts[k].Bind(item);
    }
    {
      LOGFONTcrx def = m_fontTitle.Get();
      m_fontTitle.Bind(LOGFONTcrxDeclareItem(shared, L"FontTitle", def));
    }
    // Year and quarter pens are the base's wide pens; the others plain pens.
    QevmsgField y = shared.DeclareItem(kPenNames[0], m_penAnno1.c_data());
    // The base's value and the array entry are bound to one item, so both use the same year pen.
    m_penAnno1.Bind(y);
    m_pens[0].Bind(y);
    QevmsgField q = shared.DeclareItem(kPenNames[1], m_penAnno2.c_data());
    m_penAnno2.Bind(q);
    m_pens[1].Bind(q);
    for (int i = 2; i < 5; ++i) {
      const auto k = static_cast<std::size_t>(i);
      m_pens[k].Bind(shared.DeclareItem(kPenNames[i], m_pens[k].c_data()));
    }
    QevmsgField ty = shared.DeclareItem(kTicNames[0], m_ticAnno1.c_data());
    m_ticAnno1.Bind(ty);
    m_tics[0].Bind(ty);
    QevmsgField tq = shared.DeclareItem(kTicNames[1], m_ticAnno2.c_data());
    m_ticAnno2.Bind(tq);
    m_tics[1].Bind(tq);
    for (int i = 2; i < 5; ++i) {
      const auto k = static_cast<std::size_t>(i);
      m_tics[k].Bind(shared.DeclareItem(kTicNames[i], m_tics[k].c_data()));
    }
  }
  const int unit = m_unit;
  // SetPUnits returns at once for the present unit, so the unit is cleared first to force the
  // masks to be bound to the shared node.
  m_unit = 0;
  SetPUnits(unit);
  // An own mask is declared (again) in the axis' node by the base, which drops bound items.
  if (m_ownAnno) m_anno.Unbind();
  GraphAxis::CreateGridProps(parent, m_nodePeriod);
}

// Switches the unit and with it the annotation and label masks, which are stored per unit under
// PeriodUnits, so a return to a unit finds its masks again. Without a shared node the unit stays
// as it was; the result tells which one holds.
int GraphAxisPeriod::SetPUnits(int unit) {
  if (unit == m_unit) return m_unit;
  QevmsgField shared = SharedNode();
  if (!shared.IsVoid()) {
    for (const wchar_t* n : kUnitNames) shared.Delete(n);  // the layout of earlier trees
    QevmsgField units = shared.DeclareItem(L"PeriodUnits", QevmsgData(std::int32_t(unit)));
    if (unit >= PU_YEARLY && unit <= PU_DAILY) {
      QevmsgField item = units.DeclareItem(kUnitNames[unit - 1], QevmsgData(std::int32_t(0)));
      if (!m_ownAnno)
        m_anno.Bind(item.r_Attr().DeclareItem(L"AnnoBMask", QevmsgData(std::uint32_t(DefaultAnnoMask(unit)))));
      m_labels.Bind(item.r_Attr().DeclareItem(L"LabelBMask", QevmsgData(std::uint32_t(DefaultLabelMask(unit)))));
    } else {
      if (!m_ownAnno) {
        // Unbound before the zero is assigned, so that the zero does not go to the shared mask.
        m_anno.Unbind();
        m_anno = 0;
      }
      m_labels.Unbind();
      m_labels = 0;
    }
    m_unit = unit;
  }
  SetRecalcMask(AXIS_RECALC_SCALE | AXIS_RECALC_LABELS, 0);
  return m_unit;
}

// Takes this axis's annotation mask out of the sharing; while the flag is set, SetPUnits leaves
// the mask alone. A second call does nothing.
void GraphAxisPeriod::KeepOwnAnnotations() {
  if (m_ownAnno) return;
  m_ownAnno = true;
  m_anno.Unbind();  // keeps the value it read from the shared item
  // Already in a form: the value goes to the axis' own node, where the base keeps its items.
  if (!m_nodeAxis.IsVoid()) {
    // Saved before Bind, since binding can bring in a value the node already holds; the last
    // assignment puts the present mask back.
    const DWORD mask = m_anno.Get();
    m_anno.Bind(m_nodeAxis.DeclareItem(L"AnnoBMask", m_anno.c_data()));
    m_anno = mask;
  }
}

// Answers a change to a stored item by its name, ignoring case, and returns 1 for a period font,
// pen or tic size. Other names go to the base.
int GraphAxisPeriod::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  const std::wstring name = item.c_name();
  for (int i = 0; i < 5; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (plat::iequals(name, kFontNames[i])) {
      Zypc_vBlob<LOGFONTcrx> r;
      r.Bind(item);
      LOGFONTcrx v = r.Get();
      v.lf.lfOutPrecision = 7;
      const LOGFONTcrx cur = m_fonts[k].Get();
      if (std::memcmp(&cur, &v, sizeof v) != 0) m_fonts[k] = v;
      // A font changes the text height and with it the label band, so labels are laid out again;
      // pens and tics need only a repaint.
      RootRecalc(AXIS_RECALC_LABELS);
      InvalidateRootWnd();
      return 1;
    }
    if (plat::iequals(name, kPenNames[i])) {
      // If the changed item is the one bound here there is nothing to copy; only a value from
      // another item is taken over.
      if (!m_pens[k].Item().IsSame(item)) {
        Zypc_vBlob<LOGPEN> r;
        r.Bind(item);
        const LOGPEN v = r.Get(), cur = m_pens[k].Get();
        if (std::memcmp(&v, &cur, sizeof v) != 0) m_pens[k] = v;
      }
      InvalidateRootWnd();
      return 1;
    }
    if (plat::iequals(name, kTicNames[i])) {
      if (!m_tics[k].Item().IsSame(item) && m_tics[k].Get() != item.c_int()) m_tics[k] = item.c_int();
      InvalidateRootWnd();
      return 1;
    }
  }
  const int r = GraphAxis::UpdateGridProps(item, flags);
  InvalidateRootWnd();
  return r;
}

// Fills in only names missing from the target, so items already there keep their values. The base
// writes into the same node, which is why PasteGridProps hands that node back to it.
void GraphAxisPeriod::CopyGridProps(QevmsgField& target, int flags) {
  QevmsgField into = target.DeclareItem(L"GraphAxisPeriod");
  for (int i = 0; i < 5; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (!into.Exists(kFontNames[i])) into.DeclareItem(kFontNames[i], m_fonts[k].c_data());
    if (!into.Exists(kPenNames[i])) into.DeclareItem(kPenNames[i], m_pens[k].c_data());
    if (!into.Exists(kTicNames[i])) into.DeclareItem(kTicNames[i], m_tics[k].c_data());
  }
  GraphAxis::CopyGridProps(into, flags);
}

// Takes the items the copied tree has and leaves the others; a tree without a period node changes
// nothing. Values bound to the shared node change for the root's other period axes too.
void GraphAxisPeriod::PasteGridProps(QevmsgField& pasted, int flags) {
  if (!pasted.Exists(L"GraphAxisPeriod")) return;
  QevmsgField from = pasted.SelectItem(L"GraphAxisPeriod");
  for (int i = 0; i < 5; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (from.Exists(kFontNames[i])) {
      Zypc_vBlob<LOGFONTcrx> r;
      r.Bind(from.SelectItem(kFontNames[i]));
      m_fonts[k] = r.Get();
    }
    if (from.Exists(kPenNames[i]) && i >= 2) {
      Zypc_vBlob<LOGPEN> r;
      r.Bind(from.SelectItem(kPenNames[i]));
      m_pens[k] = r.Get();
    }
    if (from.Exists(kTicNames[i])) m_tics[k] = from.SelectItem(kTicNames[i]).c_int();
  }
  // Year and quarter pens are the wide base pens: pasted whole by the base from the same tree.
  GraphAxis::PasteGridProps(from, flags);
}

// --- commands ---------------------------------------------------------------------------------------------

void GraphAxisPeriod::OnDAxisContextRange(UINT command) {
  if (command == axiscmd::kPeriodAxisToggle) {
    // SetStyle takes the bits to set and then the bits to clear, so the toggle swaps its
    // arguments. The layout and repaint below run for other commands too.
    if (m_style.Get() & AXIS_STYLE_LABELS)
      SetStyle(0, AXIS_STYLE_LABELS);
    else
      SetStyle(AXIS_STYLE_LABELS, 0);
  } else if (command == axiscmd::kPeriodProperties) {
    OnDAxisProperties();
  }
  RecalcLayout(0x8100, 1);
  InvalidateParentWnd();
}

void GraphAxisPeriod::OnUpdateDAxisContextRange(AxisCmdUI& state) {
  if (state.Id() == axiscmd::kPeriodAxisToggle) state.SetCheck((m_style.Get() & AXIS_STYLE_LABELS) ? 1 : 0);
}

// Describes the page as data bound to the stored items, with rows only as fine as the current
// unit: unit 3 shows years, quarters and months. The year rows for font and labelling do not
// depend on the unit.
AxisPage GraphAxisPeriod::BuildPage() {
  AxisPage page;
  page.comboTag = L"Period Axis";
  const int u = m_unit;
  QevmsgField title = m_nodeAxis.IsVoid() ? QevmsgField() : m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
  QevmsgField& style = m_style.Item();
  AxisPageGroup t{L"Axis Title Details", L"Axis title details and display management", {}};
  t.items.push_back({AxisItemKind::Text, L"Title", L"Title applied to the period axis", title, {}});
  // Several rows edit this one style item, each through its own bits, so their masks must not
  // overlap: title visibility 0x1000, label visibility 0x20, label offsets 0x80 to 0x200.
  t.items.push_back({AxisItemKind::Bnum, L"Title visibility", L"Visibility of period axis title", style, {{L"Yes", 0x1000}, {L"No", 0}}});
  t.items.push_back({AxisItemKind::Bnum, L"Title Offset", L"Alignment (Left, Center, Right) to be used for axis title", style,
                     {{L"Left", 0x4000}, {L"Center", 0x8000}, {L"Right", 0x10000}}});

  AxisPageGroup f{L"Period Axis Fonts", L"Common Period Axis labelling fonts", {}};
  f.items.push_back({AxisItemKind::Font, L"Yearly Font", L"Common font that will be used for labelling axis years", m_fonts[0].Item(), {}});
  if (u >= 2) f.items.push_back({AxisItemKind::Font, L"Quarterly Font", L"Common font that will be used for labelling axis quarters", m_fonts[1].Item(), {}});
  if (u >= 3) f.items.push_back({AxisItemKind::Font, L"Monthly Font", L"Common font that will be used for labelling axis quarters and months", m_fonts[2].Item(), {}});
  if (u >= 4) f.items.push_back({AxisItemKind::Font, L"Weekly Font", L"Common font that will be used for labelling axis weeks", m_fonts[3].Item(), {}});
  if (u >= 5) f.items.push_back({AxisItemKind::Font, L"Daily Font", L"Common font that will be used for labelling axis weeks and days", m_fonts[4].Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Title Font", L"Common font that will be used for optional axis titles", m_fontTitle.Item(), {}});

  QevmsgField& lm = m_labels.Item();
  AxisPageGroup l{L"Period Axis Labelling", L"Common Period Axis labelling details", {}};
  l.items.push_back({AxisItemKind::Bnum, L"Label visibility", L"Visibility of this period axis labels", style, {{L"Yes", 0x20}, {L"No", 0}}});
  l.items.push_back({AxisItemKind::Bnum, L"Labels Offset", L"Common offset that will be used for all period axis value labels", style,
                     {{L"Left", 0x80}, {L"Center", 0x100}, {L"Right", 0x200}}});
  l.items.push_back({AxisItemKind::Bnum, L"Years Labelling", L"Yearly labelling style from Auto, Normal(YYYY), Abbreviated(YY) or none", lm,
                     {{L"Auto", 0x20}, {L"Normal", 0x80}, {L"Abbreviated", 0x100}, {L"None", 0}}});
  if (u >= 2)
    l.items.push_back({AxisItemKind::Bnum, L"Quarters Labelling",
                       L"Quarterly labelling style from Auto, Full(Month), Normal(Mon), Abbreviated(M) or none", lm,
                       {{L"Auto", 0x400}, {L"Full", 0x800}, {L"Normal", 0x1000}, {L"Abbreviated", 0x2000}, {L"None", 0}}});
  if (u >= 3)
    l.items.push_back({AxisItemKind::Bnum, L"Months Labelling",
                       L"Monthly labelling style from Auto, Full(Month), Normal(Mon), Abbreviated(M) or none", lm,
                       {{L"Auto", 0x8000}, {L"Full", 0x10000}, {L"Normal", 0x20000}, {L"Abbreviated.", 0x40000}, {L"None", 0}}});
  if (u >= 4)
    l.items.push_back({AxisItemKind::Bnum, L"Weeks Labelling", L"Weekly labelling style from Auto, Normal(DD) or none", lm,
                       {{L"Auto", 0x100000}, {L"Normal", 0x400000}, {L"None", 0}}});
  if (u >= 5)
    l.items.push_back({AxisItemKind::Bnum, L"Days Labelling", L"Daily labelling style from Auto, Normal(DD) or none", lm,
                       {{L"Auto", 0x2000000}, {L"Normal", 0x8000000}, {L"None", 0}}});

  static const wchar_t* const kAnnoLabels[5] = {L"Years Annotation", L"Quarters Annotation", L"Months Annotation",
                                                L"Weeks Annotation", L"Days Annotation"};
  static const wchar_t* const kAnnoDesc[5] = {
      L"Yearly annotation style from Grid, Internal & External Tics, Checks or none",
      L"Quarterly annotation style from Grid, Internal & External Tics, Checks or none",
      L"Monthly annotation style from Grid, Internal & External Tics, Checks or none",
      L"Weekly annotation style from Grid, Internal & External Tics, Checks or none",
      L"Daily annotation style from Grid, Internal & External Tics, Checks or none"};
  AxisPageGroup a{L"Period Axis Annotations", L"Common Period Axis annotation details", {}};
  for (int i = 0; i < 5 && i < u; ++i)
    a.items.push_back({AxisItemKind::Bnum, kAnnoLabels[i], kAnnoDesc[i], m_anno.Item(),
                       axisopt::Annotation(kGrid[i], kInternal[i], kExternal[i], kCheck[i])});

  static const wchar_t* const kPenLabels[5] = {L"Year Pen", L"Quarter Pen", L"Month Pen", L"Week Pen", L"Day Pen"};
  static const wchar_t* const kPenDesc[5] = {L"Common pen that will be used for all yearly axis checks tics",
                                             L"Common pen that will be used for all quarterly axis checks and tics",
                                             L"Common pen that will be used for all monthly axis checks tics",
                                             L"Common pen that will be used for all weekly axis checks tics",
                                             L"Common pen that will be used for all daily axis checks and tics"};
  static const wchar_t* const kTicLabels[5] = {L"Year check size", L"Quarterly check size", L"Month check size",
                                               L"Weekly check size", L"Day check size"};
  static const wchar_t* const kTicDesc[5] = {L"Common size of yearly axis checks and tics", L"Common size of quarterly axis checks and tics",
                                             L"Common size of monthly axis checks and tics", L"Common size of weekly axis checks and tics",
                                             L"Common size of daily axis checks and tics"};
  AxisPageGroup gr{L"Period Axis Gridding, Checks and Tics", L"Common period axis gridding, checks and tics", {}};
  for (int i = 0; i < 5 && i < u; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // The year and quarter items hold the base's wide pens and take the PenCrx row; the finer
    // units hold plain pens.
    gr.items.push_back({i < 2 ? AxisItemKind::PenCrx : AxisItemKind::Pen, kPenLabels[i], kPenDesc[i], m_pens[k].Item(), {}});
    gr.items.push_back({AxisItemKind::Int, kTicLabels[i], kTicDesc[i], m_tics[k].Item(), {}});
  }
  // Pointers are listed because the elements of an initializer list are const and could not be
  // moved from. The order here fixes the index below: 3 is the annotations group.
  for (AxisPageGroup* g : {&t, &f, &l, &a, &gr}) page.groups.push_back(std::move(*g));
  page.returned = 3;
  return page;
}
