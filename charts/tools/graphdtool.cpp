/*
 * Gives drawing tools on a chart their shared behaviour: stored properties, recalculation,
 * painting and editing. Changes set bit 8 through RecalcLayout, which makes RecalcDSet work out
 * period units 1 to 5. DoDraw paints the tool itself when the series' style and the axes' types
 * agree with those it recorded, and otherwise falls back on a bar at the axis. A move shifts the
 * points in device pixels, holds them in the series' dates and recalculates; the backup taken as
 * an edit ends is what an escape returns to. The dtool helpers convert between civil dates and OLE
 * day numbers.
 */
#include "charts/tools/graphdtool.h"
#include "charts/tools/dtoolkit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "charts/model/graphdraw.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphform.h"
#include "charts/series/base/graphdseries.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

namespace dtool {

namespace {

// Holds no function until SetClock stores one; Today then falls back on the system date.
std::function<double()>& Clock() {
  static std::function<double()> clock;
  return clock;
}

// Days since 1970-01-01 of a civil date, and back.
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last. For 2000-03-01, era is 5 and yoe, doy and doe are 0, which gives 5 * 146097 -
  // 719468 = 11017.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For months after February the -3 wraps in unsigned arithmetic and still lands on the right
  // month number, March being 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year: 11017 gives era 5, doe 0 and mp 0,
// hence 2000-03-01. The last line adds the year back for January and February.
void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
  z += 719468;
  // Division truncates toward zero, so a negative count is first lowered by 146096 to make the era
  // round down and leave doe within 0 to 146096.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = static_cast<long>(yoe) + era * 400 + (m <= 2);
}

constexpr long kOleEpochShift = 25569;  // 1970-01-01 as an OLE date

}  // namespace

// Passing an empty function puts Today back on the system date.
void SetClock(std::function<double()> today) { Clock() = std::move(today); }

// The system date is the local calendar day as a whole OLE number: 2000-03-01 gives 11017 + 25569
// = 36586. A clock that has been set is returned as it is, with any fraction.
double Today() {
  if (Clock()) return Clock()();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<double>(DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + kOleEpochShift);
}

// The floor drops the time of day, before the OLE epoch too, where a cast alone would round up:
// 36586.75 prints as 2000-03-01.
std::wstring FormatDate(double ole) {
  long y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(static_cast<long>(std::floor(ole)) - kOleEpochShift, y, m, d);
  return plat::wformat(L"%04ld-%02u-%02u", y, m, d);
}

// Measures to the endless line through both points, not to the segment between them. From (3, 4)
// to the line (0, 0)-(10, 0), num is -40 and len 10, so the answer is 4. Length and quotient are
// cut to whole numbers; when the length is 0 the larger of the x and y offsets is used.
int LineDistance(const CPoint& p, int x1, int y1, int x2, int y2) {
  const long long dx = x2 - x1, dy = y2 - y1;
  const long long len = static_cast<long long>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  if (len == 0) return std::max(std::abs(p.x - x1), std::abs(p.y - y1));
  const long long num = dy * p.x - dx * p.y + static_cast<long long>(x2) * y1 - static_cast<long long>(x1) * y2;
  return static_cast<int>(std::llabs(num / len));
}

bool NearSegment(const CPoint& p, int x1, int y1, int x2, int y2, int tol) {
  return HitTestSegment(p, x1, y1, x2, y2, tol);
}

}  // namespace dtool

using namespace dtool;

GraphDTool::GraphDTool(const wchar_t* dtoolsTag, const wchar_t* tag) : MovedTool(L"GraphDTools", tag) {
  if (dtoolsTag) m_dtoolsTag = dtoolsTag;
  m_strObjectType = L"DTool";
  // kNone marks a unit without a range; ValueYmin and ValueYmax answer it until SetUnitRange fills
  // the slot.
  std::fill(std::begin(m_yMin), std::end(m_yMin), kNone);
  std::fill(std::begin(m_yMax), std::end(m_yMax), kNone);
  LOGPENcrx draw{};
  draw.lp.lopnStyle = 0;
  draw.lp.lopnWidth = {2, 2};
  draw.lp.lopnColor = 0x0000FF;
  draw.opacity = 255;
  draw.flag = 1;
  m_penDraw = draw;
  // The edit pen starts as a copy, so width, opacity and flag match the drawing pen and just style
  // and colour differ.
  LOGPENcrx edit = draw;
  edit.lp.lopnStyle = 2;
  edit.lp.lopnColor = 0xFF0000;
  m_penEdit = edit;
}

// The tool owns the sets in m_dsets, so pointers handed out by Client2DSetItem end with it.
GraphDTool::~GraphDTool() {
  m_props.Release();
  for (GraphDSet* s : m_dsets) delete s;
  m_dsets.clear();
  ReleaseBinding();
}

void GraphDTool::HoldAxis(GraphAxis* axis) { axis->AttachDTools(this); }

// Removal goes by the unique tag, not by the pointer given to AttachDTools.
void GraphDTool::DropAxis(GraphAxis* axis) { axis->RemoveDTools(GetUniqueTag().c_str()); }

// --- binding -----------------------------------------------------------------------------------

void GraphDTool::Attach2Form(GraphForm* form) {
  // The units are taken over before the binding starts. With a null form they stay as they were
  // and BindForm still runs.
  if (form) m_eItemUnits = form->m_ePUnits;
  BindForm(form);
}

int GraphDTool::SetDrawStyle(int style) {
  // Setting the style already held costs no recalculation; a new one is stored first, so that the
  // recalculation sees it.
  if (static_cast<std::uint32_t>(style) != m_draw.Get()) {
    m_draw = static_cast<std::uint32_t>(style);
    RecalcLayout(8, 1);
  }
  return static_cast<int>(m_draw.Get());
}

// --- property tree -------------------------------------------------------------------------------

void GraphDTool::DeclareItemNode(QevmsgField& node, const wchar_t* attribute) {
  // The node is seated once; later calls keep it, whatever node or attribute they pass.
  if (m_nodeItem.IsField()) return;
  m_nodeItem.Seat(node.DeclareItem(m_tag.c_str(), QevmsgData(m_tag, hvx::kWText2)));
  m_nodeItem.r_Attr().DeclareItem(attribute);
}

void GraphDTool::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Each holder is bound to its declared key here, so reads and writes go to the TrendItem node
  // from then on.
  if (!m_nodeBase.IsField()) m_nodeBase.Seat(node.DeclareItem(L"TrendItem"));
  QevmsgField& b = m_nodeBase;
  m_tagKey.Bind(b.DeclareItem(L"Tag", m_tagKey));
  m_tagState.Bind(b.DeclareItem(L"TagState", m_tagState));
  DeclareBinding(b, KeyOrder::UnitFirst);
  // The unit is brought into 1 to 5 before it is used as a shift count, since a stored value of 32
  // or more would make the shift undefined. Its bit is then added to the mask: unit 3 adds 8.
  if (m_unit.Get() == 0 || m_unit.Get() > 5) m_unit = 5;
  m_mask = m_mask.Get() | (1u << m_unit.Get());
  LOGPEN2LOGPENcrx(b, L"PenDraw");
  m_penDraw.Bind(b.DeclareItem(L"PenDraw", m_penDraw));
  LOGPEN2LOGPENcrx(b, L"PenEdit");
  m_penEdit.Bind(b.DeclareItem(L"PenEdit", m_penEdit));
  // The order matters: a stored BrushBar becomes OphanBar and then OrphanBar. With the two renames
  // swapped it would stop halfway, and the declaration below would not pick it up.
  QevmsgRefactor_Rename(b.r_Desc(), L"BrushBar", L"OphanBar");
  QevmsgRefactor_Rename(b.r_Desc(), L"OphanBar", L"OrphanBar");
  m_orphanBar.Bind(b.DeclareItem(L"OrphanBar", m_orphanBar));
  m_stateFlags.Bind(b.DeclareItem(L"EoD", m_stateFlags));
  // The base class gets m_nodeBase and not the caller's node, so its keys lie under TrendItem as
  // well.
  GraphObject::CreateGridProps(parent, m_nodeBase);
}

// Keeps a stored record just when it is binary and exactly the expected size. A value that is not
// binary is reported to ResetView with an old length of 0.
void GraphDTool::CheckStoredView(QevmsgField& view, std::uint32_t size, const wchar_t* key) {
  if (view.IsVoid()) return;
  const QevmsgData& d = view.c_data();
  const bool record = hvx::IsBinaryType(d.c_type());
  if (record && d.c_size() == size) return;
  // A stored value of another length cannot be read at the record's offsets: it starts again
  // from a zero record of the right size.
  ResetView(view, size, record ? d.c_size() : 0, m_tag, key);
}

// Takes the look of another tool's stored item: both pens and the orphan bar, and the series tag
// when withSeries is set. A key absent from the source leaves this tool's value alone.
void GraphDTool::PasteBase(const QevmsgField& item, int withSeries) {
  QevmsgField trend = item.SelectObject(L"TrendItem");
  if (trend.IsVoid()) return;
  auto take = [&](const wchar_t* name, auto& holder) {
    QevmsgField f = trend.SelectObject(name);
    if (f.IsVoid()) return;
    using H = std::decay_t<decltype(holder)>;
    // The source is read through a temporary holder of the same type. Binding the tool's own
    // holder to it would tie that holder to the pasted tree instead of this tool's node.
    H copy;
    copy.Bind(f);
    holder = copy.Get();
  };
  if (withSeries) {
    QevmsgField f = trend.SelectObject(L"DSeriesTag");
    if (!f.IsVoid() && f.c_data().IsText()) m_seriesTag = std::wstring(f.c_wstr());
  }
  QevmsgField pd = trend.SelectObject(L"PenDraw");
  if (!pd.IsVoid()) LOGPEN2LOGPENcrx(trend, L"PenDraw");
  take(L"PenDraw", m_penDraw);
  QevmsgField pe = trend.SelectObject(L"PenEdit");
  if (!pe.IsVoid()) LOGPEN2LOGPENcrx(trend, L"PenEdit");
  take(L"PenEdit", m_penEdit);
  take(L"OrphanBar", m_orphanBar);
}

void GraphDTool::PasteGridProps(QevmsgField& tree, int withSeries) {
  PasteBase(tree, withSeries);
  GraphObject::PasteGridProps(tree, withSeries);
}

int GraphDTool::UpdateGridProps(const QevmsgField& field, DWORD) {
  const wchar_t* name = field.c_name();
  // An edited pen or brush is made visible: it is switched on, and an opacity below 10 becomes 50,
  // while 10 and above are kept.
  auto fix = [](auto v) {
    if (v.opacity < 10) v.opacity = 50;
    if constexpr (std::is_same_v<decltype(v), LOGPENcrx>)
      v.flag = 1;
    else
      v.enabled = 1;
    return v;
  };
  auto read = [&](auto holder) {
    holder.Bind(field);
    return holder.Get();
  };
  if (plat::iequals(name, L"PenDraw")) {
    m_penDraw = fix(read(Zypc_vBlob<LOGPENcrx>()));
  } else if (plat::iequals(name, L"PenEdit")) {
    m_penEdit = fix(read(Zypc_vBlob<LOGPENcrx>()));
  } else if (plat::iequals(name, L"OrphanBar")) {
    m_orphanBar = fix(read(Zypc_vBlob<LOGBRUSHcrx>()));
  } else {
    // Zero tells the caller that the name is none of the three handled here; nothing was changed
    // or repainted.
    return 0;
  }
  InvalidateParentWnd();
  return 1;
}

void GraphDTool::UpdateGridProp(const wchar_t* name, const QevmsgData& value) {
  // Before the base node is seated, or with a null name, SetStoredKey is handed an empty field.
  toolbind::SetStoredKey(m_nodeBase.IsField() && name ? QevmsgField(m_nodeBase.SelectObject(name)) : QevmsgField(),
                         L"GraphDTool::UpdateGridProp", name, value);
}

void GraphDTool::AddContextGroup(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  if (!pane) return;
  CMFCPropertyGridProperty* g =
      pane->AddGroup_HEADING(parent, L"Context", L"Context under which the Vertical Fibonacci Drawing Tool is displayed");
  // The axes and the series serve to turn numbers into text. The numbers are the types the tool
  // has recorded, which may differ from what the axis or series shows now.
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  GraphDSeries* s = GetDSeries();
  const std::wstring unknown = L"Unknown";
  pane->AddGroup(g, (ax ? ax->GetType_s(static_cast<int>(TypeX())) : unknown).c_str(), L"Axis-X Type",
                 L"Type of horizontal axis to which DTool is attached");
  pane->AddGroup(g, (ay ? ay->GetType_s(static_cast<int>(TypeY())) : unknown).c_str(), L"Axis-Y Type",
                 L"Type of vertical axis to which DTool is attached");
  pane->AddGroup(g, (s ? s->GetCalcType_s(static_cast<std::int32_t>(CalcKey())) : unknown).c_str(),
                 L"Calculation Type", L"Type of DSeries calculation, DTool is based upon");
  pane->AddGroup(g, (s ? s->GetDrawType_s(static_cast<std::int32_t>(DrawKey())) : unknown).c_str(), L"Drawing Type",
                 L"Type of DSeries drawing, DTool is based upon");
}

CMFCPropertyGridProperty* GraphDTool::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  AddContextGroup(pane, parent);
  return nullptr;
}

QevmsgField GraphDTool::DeclareRefURLs(GraphObject* parent, const wchar_t* name, const wchar_t* wiki) {
  QevmsgField set = CreateGridProps_OHLCvRefURLs(parent, name);
  if (set.IsVoid()) return set;
  QevmsgField w = set.SelectObject(L"Wiki");
  // The given address fills an empty entry; one already stored is kept.
  if (!w.IsVoid() && (!w.c_wstr() || !*w.c_wstr())) w.SetData(QevmsgData(wiki, hvx::kWText2));
  return set;
}

std::wstring GraphDTool::PythonSerialise() {
  return plat::wformat(L"[%s][%s]", m_type.c_str(), FormatDate(Today()).c_str());
}

// --- recalculation -----------------------------------------------------------------------------

int GraphDTool::RecalcDSet() {
  // Does nothing unless bit 8 is pending. The results are joined with |=, so a change in one unit
  // does not stop the later ones from being worked out. Bit 8 is cleared afterwards, and bit 16 is
  // raised if any unit reported a change.
  if (!(GetRecalcMask() & 8)) return 0;
  int r = 0;
  for (int u = 1; u <= 5; ++u) r |= RecalcDSetPUnits(u);
  SetRecalcMask(0, 8);
  if (r) SetRecalcMask(16, 0);
  return r;
}

int GraphDTool::RecalcLayout(DWORD mask, int now) {
  // Of the caller's mask just bit 8 is recorded, but m also holds what was pending before. With
  // now at 0 the bit stays set and the work waits for a later call.
  const std::uint32_t m = SetRecalcMask(mask & 8, 0);
  int r = 0;
  if ((m & 8) && now) r = RecalcDSet();
  // Bit 0x10 is the container's mark that its tools' extents are to be measured again, handed to
  // every tool after any of them changed; it is no change of this tool. Answered as one, the
  // container would hand it out again on every pass and the pane's layout would never rest.
  return r | (GraphObject::RecalcLayout(m & ~(0x8000u | 0x100u | 2u), now) & ~0x10);
}

double GraphDTool::ValueYmin(int unit) {
  // Unit 0 stands for the tool's current units; a unit outside 0 to 5 answers kNone.
  if (unit == 0) unit = static_cast<int>(m_eItemUnits);
  return unit >= 0 && unit <= 5 ? m_yMin[unit] : kNone;
}

double GraphDTool::ValueYmax(int unit) {
  if (unit == 0) unit = static_cast<int>(m_eItemUnits);
  return unit >= 0 && unit <= 5 ? m_yMax[unit] : kNone;
}

void GraphDTool::ClearUnitRange(int unit) {
  if (unit >= 0 && unit <= 5) m_yMin[unit] = m_yMax[unit] = kNone;
}

void GraphDTool::SetUnitRange(int unit, double lo, double hi) {
  if (unit >= 0 && unit <= 5) {
    m_yMin[unit] = lo;
    m_yMax[unit] = hi;
  }
  // The current range follows the latest call, even when the unit has no slot of its own.
  m_curYmin = lo;
  m_curYmax = hi;
}

bool GraphDTool::DateBounds(double& lower, double& upper) {
  GraphDSeries* s = GetDSeries();
  if (!s) return false;
  // Lower ends as the earlier of kDateFloor and the series' first date, upper as the earlier of
  // kDateCeiling and its last date. A point may thus lie before a series that starts after the
  // floor, but not past its last date. Dates not above kNone are ignored.
  lower = kDateFloor;
  upper = kDateCeiling;
  const double first = s->ValueXmin(), last = s->ValueXmax();
  if (first > kNone && first < lower) lower = first;
  if (last > kNone && last < upper) upper = last;
  return true;
}

// Picks the last set in list order that lies left of x, among those of the current units, or the
// first of them when none does. With sets at 100, 200 and 300, x = 250 gives 200, x = 200 gives
// 100 and x = 50 gives 100. Null when the units have no sets.
GraphDSet* GraphDTool::Client2DSetItem(int x) {
  GraphAxis* ax = GetMapAxisX();
  GraphDSet* first = nullptr;
  GraphDSet* below = nullptr;
  for (GraphDSet* s : m_dsets) {
    if (s->nPUnits != static_cast<std::uint8_t>(m_eItemUnits)) continue;
    if (!first) first = s;
    const int dx = ax ? ax->World2devX(s->date, 0) : s->xDevice;
    if (dx < x) below = s;
  }
  return below ? below : first;
}

double GraphDTool::Client2valueY(int y) {
  GraphAxis* ay = GetMapAxisY();
  return ay ? ay->Device2worldY(y) : kNone;
}

// --- drawing -------------------------------------------------------------------------------------

void GraphDTool::DoDraw(CDC* dc, plat::Graphics& gr) {
  m_bDrawn = m_bBarDrawn = 0;
  m_rect = CRect(0, 0, 0, 0);
  GraphDSeries* s = GetDSeries();
  if (!s) return;
  m_eItemUnits = static_cast<EPUnits>(s->PeriodUnits());
  const int u = static_cast<int>(m_eItemUnits);
  // The range check keeps the shift defined; a unit whose bit is missing from the mask paints
  // nothing, not even the bar.
  if (u < 0 || u > 31 || !(Mask() & (1u << u))) return;
  if (!IsObjectEoD()) {
    DoDraw_Projections(dc, gr);
    return;
  }
  GraphAxis* ax = GetMapAxisX();
  // Type 0 means none recorded yet: the first paint that gets here adopts the axis's type, and
  // later paints must match it.
  if (TypeX() == 0 && ax) m_typeX = static_cast<std::uint32_t>(ax->GetType());
  if (static_cast<std::uint32_t>(s->GetDrawStyle()) != DrawKey() ||
      static_cast<std::uint32_t>(s->GetCalcType()) != CalcKey()) {
    DoDraw_Projections(dc, gr);
    return;
  }
  GraphAxis* ay = GetMapAxisY();
  if (TypeY() == 0 && ay) m_typeY = static_cast<std::uint32_t>(ay->GetType());
  if (!ax || !ay || static_cast<std::uint32_t>(ax->GetType()) != TypeX() ||
      static_cast<std::uint32_t>(ay->GetType()) != TypeY()) {
    DoDraw_Projections(dc, gr);
    return;
  }
  if (IsAttached()) {
    DoDraw_Tool(dc, gr);
  } else if (IsVisibleDragDrop()) {
    // A tool being placed: its moves draw it over the pixels kept here.
    DoDraw_Save(dc, gr, nullptr);
    DoDraw_Tool(dc, gr);
  }
  if (!IsAttached() || IsFocusEoD()) DoDraw_Limits(dc, gr);
  // Kept for DoMouseMove, which joins it with the bounds after the move. The paths that paint the
  // bar return earlier and leave it unchanged.
  m_lastBounds = ToolBounds();
}

void GraphDTool::DoDraw_Projections(CDC*, plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay || IsVisibleDragDrop()) return;
  const double lo = ValueXmin(), hi = ValueXmax();
  // Written as negated comparisons so that NaN is turned away along with kNone.
  if (!(lo > kNone) || !(hi > kNone)) return;
  int x1 = ax->Axis2devX(lo, 0);
  int x2 = ax->Axis2devX(hi, 0);
  // A short or empty span is widened to 80 pixels about its middle: 100 to 120 becomes 70 to 150.
  if (std::abs(x2 - x1) < 80) {
    const int mid = (x1 + x2) / 2;
    x1 = mid - 40;
    x2 = mid + 40;
  }
  GDIp_SetClip(gr);
  const int y = ax->GetOriginY();
  LOGBRUSHcrx brush = m_orphanBar.Get();
  if (brush.opacity < 100 || brush.enabled != 1) {
    // Written back only when it changes: a paint does not touch the tree otherwise.
    brush.opacity = std::max<std::uint32_t>(brush.opacity, 100);
    brush.enabled = 1;
    m_orphanBar = brush;
  }
  plat::GpBrush fill;
  GDIp_SetBrush(fill, brush);
  const LOGPENcrx draw = m_penDraw.Get();
  plat::GpPen pen;
  pen.width = 1;
  GDIp_SetPenColor(pen, (draw.opacity & 0xFF) + 50, draw.lp.lopnColor);
  GDIp_DrawRectangle(gr, pen, x1, y - 12, x2, y - 1, &fill);
  CRect r(x1, y - 12, x2, y - 1);
  // An axis that runs right to left gives x1 > x2; m_rect is kept with its sides in order.
  r.NormalizeRect();
  m_rect = r;
  m_bDrawn = m_bBarDrawn = 1;
}

void GraphDTool::DoDraw_Save(CDC* dc, plat::Graphics&, const RECT* rect) {
  // The rectangle counts only during an item edit; otherwise null is passed in its place.
  if (dc) m_saved.Save(dc, m_bItemEdit ? rect : nullptr);
}

void GraphDTool::DoDraw_Undo(CDC* dc) {
  if (dc) m_saved.Restore(dc);
  m_bDrawn = 0;
}

void GraphDTool::CDCp_SetClip(CDC* dc) {
  if (dc && m_pForm) dc->setClip(m_pForm->GetClientRectGraphIS());
}

void GraphDTool::GDIp_SetClip(plat::Graphics& gr) {
  if (m_pForm) gr.setClip(m_pForm->GetClientRectGraphIS());
}

void GraphDTool::GDIp_EditDrawPen(plat::GpPen& pen) {
  GDIp_SetPen(pen, (m_bItemEdit || IsFocusEoD()) ? m_penEdit.Get() : m_penDraw.Get());
}

void GraphDTool::DoDraw_GHandle(CDC* dc, int x, int y, int radius) {
  if (!dc) return;
  CDC_Circle(dc, x, y, radius <= 0 ? 5 : radius);
}

CRect GraphDTool::ToolBounds() {
  const auto points = PointValues();
  if (points.empty() || !GetMapAxisX() || !GetMapAxisY()) return CRect(0, 0, 0, 0);
  // Starts inside out, so the first point sets all four sides.
  CRect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
  for (auto [x, y] : points) {
    const CPoint p = Dev(x, y);
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  const LOGPENcrx a = m_penDraw.Get(), b = m_penEdit.Get();
  // The margin allows for the wider of the two pens. With both 2 wide it is 10, so points (100,
  // 50) and (200, 80) give 90, 40, 211, 91; the extra 1 is there because right and bottom are
  // exclusive.
  const int grow = 8 + std::max<int>(a.lp.lopnWidth.x, b.lp.lopnWidth.x);
  return CRect(r.left - grow, r.top - grow, r.right + grow + 1, r.bottom + grow + 1);
}

// Both axes must exist; ToolBounds and MoveToPoint check this before they call it.
CPoint GraphDTool::Dev(double x, double y) {
  return CPoint(GetMapAxisX()->World2devX(x, 0), GetMapAxisY()->World2devY(y, 0));
}

// --- editing -----------------------------------------------------------------------------------

bool GraphDTool::CanMoveAt(const CPoint& p) {
  if (!m_bItemEdit && !IsVisibleDragDrop()) return false;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  return ax && ay && ax->LimitsCheck(p.x) == 0 && ay->LimitsCheck(p.y) == 0;
}

bool GraphDTool::HasSavedBackground() const { return m_saved.Held(); }

void GraphDTool::HoldInSeries() {
  // Without a series there are no bounds, and the points stay where they are.
  if (double lower = 0, upper = 0; DateBounds(lower, upper)) HoldPoints(lower, upper);
}

void GraphDTool::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint&) {
  if (!dc) return;
  // Copied before m_lastBounds is overwritten, so that m_touched can cover both where the tool was
  // and where it is now.
  const CRect before = m_lastBounds;
  if (!RedrawMoved(dc, gr)) return;
  m_lastBounds = ToolBounds();
  m_touched = m_lastBounds;
  // Empty earlier bounds are left out, as their zeros would stretch the touched area to the corner
  // of the window.
  if (before.Width() > 0 && before.Height() > 0) {
    m_touched.left = std::min(m_touched.left, before.left);
    m_touched.top = std::min(m_touched.top, before.top);
    m_touched.right = std::max(m_touched.right, before.right);
    m_touched.bottom = std::max(m_touched.bottom, before.bottom);
  }
}

int GraphDTool::DoItemEdit(int on) {
  // An edit that ends without escape is kept: a later escape goes back to it. The points are first
  // held in the series' dates, once, as they are put down, so that what is kept, and stored, is
  // what the next paint shows and what every later recalculation reads back.
  if (!on && m_bItemEdit && IsAttached()) {
    HoldInSeries();
    RecalcLayout(8, 1);
    TakeBackup();
  }
  m_bItemEdit = on;
  ObjectEoD(1);
  return m_bItemEdit;
}

int GraphDTool::DoItemEscape() {
  // The backup goes back before the edit is ended, because DoItemEdit(0) takes a fresh backup: in
  // the other order the abandoned points would become the ones kept.
  if (m_nodeItem.IsField() && m_backup.IsField()) ZypmsgField_AND(m_nodeItem, m_backup);
  if (IsAttached()) {
    FocusEoD(0);
    if (IsAttached()) DoItemEdit(0);
  }
  return m_bItemEdit;
}

void GraphDTool::MoveToPoint(const CPoint& p) {
  auto refs = PointRefs();
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (refs.empty() || !ax || !ay) return;
  const CPoint first = Dev(*refs.front().first, *refs.front().second);
  // The shift is worked out before the loop, which overwrites the first point through its
  // pointers. With that point at (100, 200) and p at (110, 190), every point moves by 10 and -10
  // pixels, which keeps the shape on screen even where an axis is not linear.
  const int dx = p.x - first.x, dy = p.y - first.y;
  // Without this return a zero move would still send the values through whole pixels and back, and
  // change them by rounding.
  if (!dx && !dy) return;
  for (auto [x, y] : refs) {
    *x = ax->Device2worldX(ax->World2devX(*x, 0) + dx);
    *y = ay->Device2worldY(ay->World2devY(*y, 0) + dy);
  }
  // Holding may pull points back inside the date bounds, so it comes before the recalculation.
  HoldInSeries();
  RecalcLayout(8, 1);
}

// --- menu and clipboard --------------------------------------------------------------------------

const ChartMenu* GraphDTool::ContextPopup() { return DrawingToolsPopup(ContextPopupIndex()); }

void GraphDTool::OnDToolContextRange(UINT id) {
  ToggleUnit(id, kCmdYearly);
  InvalidateParentWnd();
}

void GraphDTool::OnUpdateDToolContextRange(ChartCmdUI& ui) {
  // A command that UpdateUnit does not take is shown enabled and unchecked.
  if (UpdateUnit(ui, kCmdYearly)) return;
  ui.SetCheck(0);
  ui.Enable(true);
}
