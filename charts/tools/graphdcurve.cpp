/*
 * Keeps, paints and edits a curve computed from the points of a data series between two dates and
 * extended beyond the later one. The stored range m_view is the source: RefreshRange derives
 * m_start, m_end and m_extEnd from it, and painting, hit tests and dragging read those three.
 * Series items are copied per period unit by PointsOf and cut to the range by PointsInRange.
 * Changes set recalculation bit 4, and RecalcDSet then computes the five units and clears it. A
 * drag only rewrites m_view and the limit lines; the curve is recalculated when DoItemEdit ends
 * the edit. The menu tables and the property pane adapter stand before the class code.
 */
#include "charts/tools/graphdcurve.h"
#include "charts/tools/toolbinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "charts/model/graphcontainers.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdset.h"
#include "charts/model/graphform.h"
#include "charts/model/axisscale.h"
#include "charts/series/base/graphdseries.h"
#include "halvex/event.h"
#include "platform/text.h"
#include "uicontrols/props/zypropertieswnd.h"
#include "uihelpers/gdirecords.h"
#include "uicontrols/props/propsmodel.h"

namespace dcurve {

namespace {

// The popups differ in these two texts alone; their unit rows and tail are the same, so the table
// needs no further column.
struct PopupRow {
  const wchar_t* caption;
  const wchar_t* title;
};

// Positions 1..5 of the menu.
constexpr PopupRow kPopups[] = {{L"Linear(1)", L"Linear"},
                                {L"Polynomial(2)", L"Polynomial"},
                                {L"LPPL(3)", L"LPPL Spec-Bubble"},
                                {L"Exponential(4)", L"Exponential"},
                                {L"LPPLantiBubble(5)", L"LPPL Anti-Bubble"}};

constexpr ChartMenuRow kTailRows[] = {{kCmdCopy, L"Copy"},           {kCmdPaste, L"Paste"}, {kCmdDelete, L"Delete..."},
                                      {0, L""},                      {kCmdProperties, L"Properties"}};

// The plain item goes in first, which puts Linear at position 1, as the number in its caption
// says.
ChartMenu Build() {
  ChartMenu menu;
  menu.Append(1, L"DCurves(0)");
  for (const PopupRow& row : kPopups) {
    ChartMenu& p = menu.AppendPopup(row.caption);
    p.Append(kCmdShow, row.title, true);
    p.Append(kCmdLimits, L"Adjust Limits", true);
    p.AppendSeparator();
    toolbind::AppendUnitRows(p, kCmdYearly);
    p.AppendSeparator();
    p.AppendRows(kTailRows);
  }
  return menu;
}

// Lets page-building code work without knowing the grid classes. Groups travel as void pointers
// and are cast back here, so a caller may pass only a group that Heading returned or a genuine
// grid property as parent. The pane is borrowed and must outlive the sink.
class PaneSinkImpl : public PageSink {
 public:
  explicit PaneSinkImpl(CZypropertiesWnd* pane) : m_pane(pane) {}
  void Combo(const wchar_t* text) override { m_pane->SetComboTag(text); }
  void* Heading(void* parent, const wchar_t* label, const wchar_t* description) override {
    return m_pane->AddGroup_HEADING(static_cast<CMFCPropertyGridProperty*>(parent), label, description);
  }
  void Row(void* group, const std::wstring& value, const wchar_t* caption, const wchar_t* description) override {
    m_pane->AddGroup(static_cast<CMFCPropertyGridProperty*>(group), value.c_str(), caption, description);
  }
  void Item(void* group, QevmsgField& node, const wchar_t* caption, const wchar_t* description,
            QevmsgAttr* attrs) override {
    // A void node means the key is not in the tree; the row is left out, since the grid would have
    // no field to edit.
    if (!node.IsVoid()) m_pane->AddItem(static_cast<CMFCPropertyGridProperty*>(group), node, caption, description, attrs);
  }
  void Pen(void* group, PenKind kind, QevmsgField& node, const wchar_t* caption, const wchar_t* description,
           QevmsgAttr* attrs) override {
    if (node.IsVoid()) return;
    auto* g = static_cast<CMFCPropertyGridProperty*>(group);
    if (kind == PenKind::Pen)
      m_pane->AddItem_PEN(g, node, caption, description, attrs);
    else
      m_pane->AddItem_PENcrx(g, node, caption, description, attrs);
  }
  // The call goes back to the owner, which adds its own rows to the pane under this group. The
  // owner is dereferenced, so it must not be null.
  void RefURLs(void* group, GraphObject* owner, const wchar_t* set) override {
    owner->LatchWithZypropsWnd_DCurveRefURLs(m_pane, static_cast<CMFCPropertyGridProperty*>(group), set);
  }

 private:
  CZypropertiesWnd* m_pane;
};

}  // namespace

const ChartMenu& DCurvesMenu() {
  static const ChartMenu menu = Build();
  return menu;
}

const ChartMenu* DCurvesPopup(int index) { return toolbind::PopupAt(DCurvesMenu(), index); }

// Screens out dates the formatter should not be given: 45000.0 is passed on, while 4e6, an
// infinity or a NaN gives "?".
std::wstring FormatDate(double ole) {
  if (!std::isfinite(ole) || std::fabs(ole) > 3e6) return L"?";
  return dtool::FormatDate(ole);
}

// A null pane gives a null sink, which LatchWithZypropsWnd tests before it builds a page.
std::unique_ptr<PageSink> PaneSink(CZypropertiesWnd* pane) {
  if (!pane) return nullptr;
  return std::make_unique<PaneSinkImpl>(pane);
}

}  // namespace dcurve

using namespace dcurve;

namespace {
// Values further than this many view heights from the pane are drawn at that distance: the
// device mapping works in whole pixels.
constexpr double kFarViews = 64.0;

// Covers NaN and both infinities as well as the marker value, so callers need just this one test
// before using a value.
bool Missing(double v) { return !std::isfinite(v) || v <= kMissing; }

// The device column of a date, for dates far outside the view held at a bounded distance (the
// mapping works in whole pixels); a date that is not a number maps to the axis' origin.
int Column(GraphAxis* ax, double date) {
  if (!std::isfinite(date)) return ax->GetOriginX();
  const double lo = ax->ScaledLimitMin(), hi = ax->ScaledLimitMax(), span = hi - lo;
  // With a view of 100..200 the span is 100 and dates are held to -6300..6600, so a date of 50000
  // is mapped as 6600. With an empty or non-finite span there is no scale to bound by, and the
  // date goes through as it is.
  if (std::isfinite(span) && span > 0) date = std::clamp(date, lo - kFarViews * span, hi + kFarViews * span);
  return ax->Axis2devX(date, 0);
}
}  // namespace

GraphDCurve::GraphDCurve(const wchar_t* dcurveTag, const wchar_t* tag) : BoundTool(L"GraphDCurve", tag) {
  if (dcurveTag) m_dcurveTag = dcurveTag;
  m_strObjectType = L"DCurve";
  m_penDraw = LOGPEN{0, {2, 2}, 0x0000FF};
  m_penEdit = LOGPEN{2, {2, 2}, 0xFF0000};
  LOGPENcrx curve{};
  curve.lp = LOGPEN{0, {15, 15}, 0x00FF00};
  curve.opacity = 30;
  curve.flag = 1;
  m_penCurve = curve;
  // Starts as a copy of the curve pen, so opacity and flag are the same and only the inner pen
  // record differs.
  LOGPENcrx extn = curve;
  extn.lp = LOGPEN{2, {15, 15}, 0x0000FF};
  m_penCextn = extn;
  m_view = DCurveView{0, 0, 0};
}

// The curve leaves its parent's target list while it is still whole; otherwise the parent would
// keep a registered target that no longer exists.
GraphDCurve::~GraphDCurve() {
  m_props.Release();
  if (ZypeerTarget* parent = IsRegistered()) parent->RemoveTarget(this);
  ReleaseBinding();
}

// Each hold adds one count and needs one DropAxis to balance it. Both dereference the axis, so
// neither may be given null.
void GraphDCurve::HoldAxis(GraphAxis* axis) { axis->AddRef(); }

void GraphDCurve::DropAxis(GraphAxis* axis) { axis->Release(); }

// --- binding -----------------------------------------------------------------------------------

void GraphDCurve::Attach2Form(GraphFormDCurves* container) {
  // The container is not counted: it holds the curve, and a count both ways would keep the pair
  // (and the form) alive after the form lets them go.
  m_pContainer = container;
  // A curve already registered with this container is not registered again. On a move it leaves
  // the old parent first, so it is not a target of both.
  if (container && IsRegistered() != container) {
    if (ZypeerTarget* old = IsRegistered()) old->RemoveTarget(this);
    container->RegisterTarget(this, static_cast<short>(kTargetOrder));
  }
  BindForm(container ? container->GetGraphForm() : nullptr);
}

void GraphDCurve::SetDSeries(const wchar_t* tag) {
  BoundTool::SetDSeries(tag);
  // The unit follows the newly bound series; if it differs from the old one, SetPUnits also renews
  // the identity.
  if (GraphDSeries* s = GetDSeries()) SetPUnits(static_cast<EPUnits>(s->PeriodUnits()));
}

void GraphDCurve::SetPUnits(EPUnits unit) {
  // Compared before the assignment, so that setting the same unit again keeps the identity.
  if (unit != m_eItemUnits) RenewIdentity();
  m_eItemUnits = unit;
}

// The new GUID marks the curve as changed; a unit change, a finished recalculation and
// RenderItemSafe ask for one.
void GraphDCurve::RenewIdentity() { m_props.m_guid = zprops::NewGuid(); }

void GraphDCurve::RenderItemSafe() {
  RenewIdentity();
  // Set directly rather than through SetDrawStyle, which would start a recalculation.
  m_drawStyle = 0;
}

// Only a real change costs a recalculation: bit 4 is set and applied at once. The same style
// returns straight away.
int GraphDCurve::SetDrawStyle(int style) {
  if (style != m_drawStyle) {
    m_drawStyle = style;
    RecalcLayout(4, 1);
  }
  return m_drawStyle;
}

// --- property tree -------------------------------------------------------------------------------

void GraphDCurve::DeclareCurveItem(QevmsgField& node, const wchar_t* attribute, bool dropOldKeys) {
  // The item is seated once. On later calls the node and attribute are left alone, and only the
  // old keys may still be dropped.
  if (!m_nodeItem.IsField()) {
    m_nodeItem.Seat(node.DeclareItem(m_tag.c_str(), QevmsgData(m_tag, hvx::kWText2)));
    m_nodeItem.r_Attr().DeclareItem(attribute);
  }
  if (dropOldKeys)
    for (const wchar_t* k : {L"X1", L"Y1", L"X2", L"Y2", L"VX"}) m_nodeItem.Delete(k);
}

// Declares the base keys and ties the member holders to their nodes. The base item must be seated
// first, because the declarations below go into it.
void GraphDCurve::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // node is the kind's own item: the base keys go into its "DCurveItem".
  if (!m_nodeBase.IsField()) m_nodeBase.Seat(node.DeclareItem(L"DCurveItem"));
  QevmsgField& b = m_nodeBase;
  m_tagKey.Bind(b.DeclareItem(L"Tag", m_tagKey));
  DeclareBinding(b, KeyOrder::MaskFirst);
  dtool::DeclareRows(b, Properties().rows, true);
  QevmsgField view = b.DeclareItem(L"ViewDCurve", m_view);
  {
    // A record shorter than its fields (stored or edited outside) is read as a zero range.
    const QevmsgData& d = view.c_data();
    if (!hvx::IsBinaryType(d.c_type()) || d.c_size() < sizeof(DCurveView)) {
      const DCurveView zero{0, 0, 0};
      view.SetData(QevmsgData(&zero, sizeof zero, hvx::kRecord));
    }
  }
  // Bound after the length check, when the record is known to hold at least a whole DCurveView.
  m_view.Bind(view);
  // These brush keys have no row in Properties, so they are removed from a tree that still carries
  // them.
  b.Delete(L"BrushCurve");
  b.Delete(L"BrushCextn");
  GraphObject::CreateGridProps(parent, m_nodeBase);
  if (m_pSeries) TakeKeys();
}

// A tree without DCurveItem changes nothing. One without ViewDCurve keeps the present range,
// whereas a view of the wrong type or too short sets the range to zero.
void GraphDCurve::PasteGridProps(QevmsgField& tree, int flags) {
  QevmsgField item = tree.SelectObject(L"DCurveItem");
  if (item.IsVoid()) return;
  dtool::PasteRows(Properties().rows, item, flags, true);
  QevmsgField v = item.SelectObject(L"ViewDCurve");
  if (!v.IsVoid()) {
    const QevmsgData& d = v.c_data();
    if (hvx::IsBinaryType(d.c_type()) && d.c_size() >= sizeof(DCurveView)) {
      // Copied bytewise into a local, since stored bytes need not be aligned for the struct. A
      // longer record is accepted and its tail ignored.
      DCurveView rec;
      std::memcpy(&rec, d.data(), sizeof rec);
      m_view = rec;
    } else {
      m_view = DCurveView{0, 0, 0};
    }
  }
  GraphObject::PasteGridProps(item, flags);
}

// Returns 1 only when one of the property rows took the field. The rows built here are pens, so a
// repaint is enough and no recalculation is asked for.
int GraphDCurve::UpdateGridProps(const QevmsgField& field, DWORD) {
  if (!dtool::TakeEdit(Properties().rows, field)) return 0;
  InvalidateParentWnd();
  return 1;
}

// The one table behind declaring, pasting, editing and showing the pens. The rows point at this
// curve's own members, so the result must not outlive the curve. It is built anew at each call, so
// the texts are those Cosmetics gives at that moment.
dtool::Props GraphDCurve::Properties() {
  using dtool::PageItem;
  using P = dtool::Prop::Paste;
  const CosmeticTexts t = Cosmetics();
  const wchar_t* G = L"Cosmetics";
  dtool::Props p;
  p.page.attribute = Attribute();
  p.page.groups = {{G, t.group}};
  p.rows = {
      {.key = L"PenDraw", .holder = &m_penDraw, .kind = PageItem::PlainPen, .group = G, .caption = L"Draw Pen",
       .description = L"Pen used to draw the fitted left, right and extended curve limits", .base = true,
       .paste = P::Always},
      {.key = L"PenEdit", .holder = &m_penEdit, .kind = PageItem::PlainPen, .group = G, .caption = L"Edit Pen",
       .description = t.editPen ? t.editPen : L"Edit mode Pen used to draw the left, right and extended curve limits",
       .base = true, .paste = P::Always},
      {.key = L"PenCurve", .holder = &m_penCurve, .kind = PageItem::Pen, .group = G, .caption = L"Regression Pen",
       .description = t.regression, .base = true, .widen = true, .paste = P::Always},
      {.key = L"PenCextn", .holder = &m_penCextn, .kind = PageItem::Pen, .group = G, .caption = L"Extension Pen",
       .description = t.extension, .base = true, .widen = true, .paste = P::Always},
  };
  return p;
}

// Without a seated base item or a name, an empty field is handed on in place of the selected one,
// so SelectObject is not called in either case.
void GraphDCurve::UpdateGridProp(const wchar_t* name, const QevmsgData& value) {
  toolbind::SetStoredKey(m_nodeBase.IsField() && name ? QevmsgField(m_nodeBase.SelectObject(name)) : QevmsgField(),
                         L"GraphDCurve::UpdateGridProp", name, value);
}

// The sink lives just for this call, while the rows it adds stay in the pane. The result is null
// whether or not a page was built.
CMFCPropertyGridProperty* GraphDCurve::LatchWithZypropsWnd(CZypropertiesWnd* pane, CMFCPropertyGridProperty* parent) {
  if (auto sink = dcurve::PaneSink(pane)) BuildPage(*sink, parent);
  return nullptr;
}

// The attribute set is made on the first call and shared by later ones, so the attribute given
// first is the one that stays. The pointer leads into a member and is good only as long as the
// curve.
QevmsgAttr* GraphDCurve::PageAttrs(const wchar_t* attribute) {
  if (m_pageAttrNode.IsVoid()) {
    m_pageAttrNode = QevmsgField(L"Page");
    m_pageAttrNode.r_Attr().DeclareItem(attribute);
  }
  return &m_pageAttrNode.r_Attr();
}

void GraphDCurve::PageCosmetics(dcurve::PageSink& sink, void* parent) {
  // PageRows picks rows by comparing this label with the group text in Properties, so the two
  // spellings must stay equal.
  PageRows(sink, sink.Heading(parent, L"Cosmetics", Cosmetics().group), L"Cosmetics");
}

void GraphDCurve::PageRows(dcurve::PageSink& sink, void* group, const wchar_t* label) {
  QevmsgAttr* attrs = PageAttrs(Attribute());
  for (const dtool::Prop& p : Properties().rows) {
    if (!p.group || std::wcscmp(p.group, label) != 0) continue;
    // The base flag tells in which item the key was declared. Looking in the wrong one finds no
    // key, and the row would then be missing from the page.
    QevmsgField& in = p.base ? m_nodeBase : m_nodeItem;
    QevmsgField node = in.IsField() ? QevmsgField(in.SelectObject(p.key)) : QevmsgField();
    QevmsgAttr* a = p.attribute ? attrs : nullptr;
    if (p.kind == dtool::PageItem::PlainPen)
      sink.Pen(group, PenKind::Pen, node, p.caption, p.description, a);
    else if (p.kind == dtool::PageItem::Pen)
      sink.Pen(group, PenKind::PenCrx, node, p.caption, p.description, a);
    else
      sink.Item(group, node, p.caption, p.description, a);
  }
}

// --- recalculation -----------------------------------------------------------------------------

std::uint32_t GraphDCurve::SetRecalcMask(DWORD set, DWORD clear) {
  // Bit 4 is the only one that can be set here: a set mask of 5 arrives as 4, and 3 as 0. The
  // clear mask is passed on unfiltered.
  return GraphObject::SetRecalcMask(set & 4u, clear);
}

// The mask is recorded before the test, so a call with 4 and apply recalculates at once. With
// apply 0 the bit waits for a later call that applies.
int GraphDCurve::RecalcLayout(DWORD mask, int apply) {
  if (mask) SetRecalcMask(mask, 0);
  if (apply && (GetRecalcMask() & 4u)) RecalcDSet(0, 1);
  return GraphObject::RecalcLayout(mask, apply);
}

// The extension is stored as a length, not a date: start 100, end 140 and extension 10 give
// m_extEnd 150. Readers call this first, because m_view can change through the property tree or a
// drag.
void GraphDCurve::RefreshRange() {
  const DCurveView v = m_view.Get();
  m_start = v.start;
  m_end = v.end;
  m_extEnd = v.end + v.extension;
}

// Without force this only marks the curve. With force and mask 0 it works off an earlier mark, and
// does nothing if there is none.
void GraphDCurve::RecalcDSet(DWORD mask, int force) {
  SetRecalcMask(mask, 0);
  if (!(GetRecalcMask() & 4u) || !force) return;
  DCurveView v = m_view.Get();
  // A reversed range is turned round and stored before the units are computed. Start 140, end 100
  // and extension 10 become 100..140, and the extension then runs to 150 instead of 110.
  if (v.start > v.end) {
    std::swap(v.start, v.end);
    m_view = v;
  }
  // Every unit is computed, not just the current one, because SetPUnits switches units without a
  // recalculation.
  for (int u = 1; u <= 5; ++u) RecalcDSetPUnits(u);
  // Cleared after the loop, so if a unit's calculation throws, the work stays marked as pending.
  SetRecalcMask(0, 4);
  RenewIdentity();
  for (GraphAxis* a : {m_pAxisX, m_pAxisY})
    if (a) a->SetRecalcMask(0x18000, 0);
  // Registration waits for the first recalculation and is done once; later ones only post the
  // message.
  if (!m_registeredSink) {
    RegisterCStackCtrlSink(1);
    m_registeredSink = true;
  }
  if (const std::uint32_t sink = GetCStackSink()) PostZypeerSnc(sink, kSinkRecalculated, 1, 0);
}

int GraphDCurve::IsIndeterminate(int unit) {
  // A unit below 1 stands for the current one, which is what the calls with 0 rely on.
  if (unit < 1) unit = PeriodUnits();
  return UnitFlag(unit);
}

// Cuts dates and values to the same length. Cutting to 5 keeps a break noted at 3 and forgets one
// at 7; asking for more points than there are changes nothing.
void GraphDCurve::UnitPoints::Truncate(std::size_t n) {
  if (n >= dates.size()) return;
  dates.resize(n);
  values.resize(n);
  // A break past the kept points went with them, and so did every later one.
  for (std::size_t* at : {&unsortedAt, &missingAt, &nonPositiveAt})
    if (*at >= n) *at = kNone;
}

// Must run before the point is pushed, because the present size is the index the point will get.
// Only the first break of each kind is kept: dates 10, 12, 11 set unsortedAt to 2. A NaN value
// counts as both missing and non-positive.
void GraphDCurve::UnitPoints::NoteBreaks(double date, double value) {
  const std::size_t i = dates.size();
  if (unsortedAt == kNone && (!std::isfinite(date) || (i > 0 && date < dates.back()))) unsortedAt = i;
  if (missingAt == kNone && Missing(value)) missingAt = i;
  if (nonPositiveAt == kNone && !(value > 0)) nonPositiveAt = i;
}

inline void GraphDCurve::UnitPoints::Append(double date, double value) {
  // One test for the usual point; the breaks are told apart only when it fails.
  const double before = dates.empty() ? -HUGE_VAL : dates.back();
  // Written as a negated condition so that NaN fails it too. The starting value of -HUGE_VAL lets
  // any finite first date pass.
  if (!(std::isfinite(date) && date >= before && std::isfinite(value) && value > 0)) [[unlikely]]
    NoteBreaks(date, value);
  dates.push_back(date);
  values.push_back(value);
}

// Keeps a copy of the series' points per unit and reads again only from the first changed item on.
// The unit must be 1..5, which PointsInRange checks before calling. m_unitOfItem holds one entry
// per list item and is what makes the partial reread possible.
const GraphDCurve::UnitPoints& GraphDCurve::PointsOf(const GraphDSeries& s, int unit) {
  const GraphDSetList& items = s.GetGraphDSet();
  if (!m_pointsRead || !(items.ChangeStamp() == m_pointsStamp)) {
    // The first read starts at 0. The minimum keeps the start within the items already copied,
    // when the change lies beyond them.
    const std::size_t from = m_pointsRead ? std::min(items.ChangedFrom(m_pointsStamp), m_unitOfItem.size()) : 0;
    // Points of the items from there on are dropped: count them per unit (a whole read drops
    // all without counting, a count that bumps one unit at every item is slow).
    std::size_t dropped[6] = {};
    if (from > 0)
      for (std::size_t i = from; i < m_unitOfItem.size(); ++i) ++dropped[m_unitOfItem[i]];
    // Each copy is in list order, so the dropped points are its last ones. With item units 1, 1,
    // 2, 1 and a change from index 2, unit 1 goes from three points to two and unit 2 from one to
    // none; the walk below then appends the new ones.
    for (int u = 1; u <= 5; ++u) m_points[u].Truncate(from > 0 ? m_points[u].dates.size() - dropped[u] : 0);
    m_unitOfItem.resize(from);
    // One walk for all five units: a recalculation fits every unit. Items a few ahead are asked
    // for early, so the walk waits for memory once, not at each item.
    const std::size_t n = items.GetCount();
    m_unitOfItem.resize(n);
    constexpr std::size_t kAhead = 32;
    for (std::size_t i = from; i < n; ++i) {
      if (i + kAhead < n) {
        const GraphDSet* next = items[i + kAhead];
        __builtin_prefetch(&next->value);
        __builtin_prefetch(&next->date);
      }
      const GraphDSet* d = items[i];
      // An item with a unit outside 1..5 is noted as 0 and joins no copy, yet keeps its entry so
      // that m_unitOfItem stays parallel to the list.
      const std::uint8_t u = d->nPUnits >= 1 && d->nPUnits <= 5 ? d->nPUnits : 0;
      m_unitOfItem[i] = u;
      if (u) m_points[u].Append(d->date, d->value);
    }
    m_pointsStamp = items.ChangeStamp();
    m_pointsRead = true;
  }
  return m_points[unit];
}

// False means only that no series is bound; a damaged range, an unknown unit or a range without
// points gives true and empty spans. The spans look into the cached copy or the picked vectors, so
// they hold only until the next call that refills those.
bool GraphDCurve::PointsInRange(int unit, std::span<const double>& dates, std::span<const double>& values,
                                bool positiveOnly) {
  dates = values = {};
  GraphDSeries* s = GetDSeries();
  if (!s) return false;
  RefreshRange();
  // The ends are ordered here because a range can be read before RecalcDSet has turned it round.
  const double lo = std::min(m_start, m_end), hi = std::max(m_start, m_end);
  if (!std::isfinite(lo) || !std::isfinite(hi)) return true;  // a damaged range holds no points
  if (unit < 1 || unit > 5) return true;
  const UnitPoints& p = PointsOf(*s, unit);
  const auto& d = p.dates;
  // Binary search needs sorted dates, and a plain stretch cannot leave out single points, so any
  // break that matters to the caller leads to the walk below. Non-positive values matter only with
  // positiveOnly.
  if (p.Sorted() && p.Valid() && (p.Positive() || !positiveOnly)) {
    // The range is one stretch of the copy.
    const auto from = std::lower_bound(d.begin(), d.end(), lo) - d.begin();
    // Both ends are inclusive. Dates 10, 20, 20, 30 with the range 20..25 give from 1 and to 3, so
    // both points at 20 are taken.
    const auto to = std::upper_bound(d.begin(), d.end(), hi) - d.begin();
    if (from < to) {
      dates = std::span<const double>(d).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
      values = std::span<const double>(p.values).subspan(static_cast<std::size_t>(from), dates.size());
    }
    return true;
  }
  // Items in list order up to the first one past the range, as a walk of the items takes them.
  m_pickedDates.clear();
  m_pickedValues.clear();
  for (std::size_t i = 0; i < d.size(); ++i) {
    // The walk ends at the first date past the range even if a later one would fit: dates 10, 40,
    // 20 with the range 0..30 yield just 10.
    if (d[i] > hi) break;
    if (d[i] < lo) continue;
    const double v = p.values[i];
    if (Missing(v)) continue;
    if (positiveOnly && !(v > 0)) continue;
    m_pickedDates.push_back(d[i]);
    m_pickedValues.push_back(v);
  }
  dates = m_pickedDates;
  values = m_pickedValues;
  return true;
}

// Gives the caller its own copies, which stay good when the cache is refilled. The result tells
// whether a series is bound, not whether points were found.
bool GraphDCurve::GatherPoints(int unit, std::vector<double>& dates, std::vector<double>& values, bool positiveOnly) {
  std::span<const double> d, v;
  const bool bound = PointsInRange(unit, d, v, positiveOnly);
  dates.assign(d.begin(), d.end());
  values.assign(v.begin(), v.end());
  return bound;
}

// --- painting ------------------------------------------------------------------------------------

void GraphDCurve::DoDraw(CDC* dc, plat::Graphics& gr) {
  // The state of the previous paint is reset first, since DoDraw_Curve and DoDraw_Limits set it
  // again only if they draw.
  m_bLimits = 0;
  m_bVisible = 0;
  for (int& x : m_limitX) x = -1;
  m_touched.clear();
  m_saved.Drop();
  // Dropped without pasting: DoDraw_Limits starts with an undo, which would otherwise put pixels
  // of the previous paint over this one.
  m_strips.clear();
  if (IsAttached()) DoDraw_Curve(dc, gr);
  if (!IsAttached() || IsFocusEoD()) DoDraw_Limits(dc, &gr);
  // Comes after the curve because it depends on m_bVisible: the bars stand in when not one curve
  // segment was drawn.
  if (IsAttached() && !m_bVisible) DoDraw_ProjBars(dc, gr);
}

void GraphDCurve::GDIp_SetClip(plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  const int left = ax->GetOriginX(), right = left + ax->GetLength();
  // Device rows grow downwards, so the top is the origin less the length. Origin (50, 400) with
  // lengths 600 and 300 clips to 50..650 by 100..400.
  const int bottom = ax->GetOriginY(), top = bottom - ay->GetLength();
  gr.setClip(CRect(left, top, right, bottom));
}

double GraphDCurve::Client2valueY(int y) {
  GraphAxis* ay = GetMapAxisY();
  return ay ? ay->Device2worldY(y) : kMissing;
}

bool GraphDCurve::DrawConditions(GraphDSeries* s) {
  if (static_cast<std::uint32_t>(s->GetDrawStyle()) != DrawKey() ||
      static_cast<std::uint32_t>(s->GetCalcType()) != CalcKey())
    return false;
  const int u = PeriodUnits();
  // Bit u of the mask admits unit u, so unit 3 needs 0x8. The range test comes first because a
  // shift beyond 31 is undefined.
  if (u < 0 || u > 31 || !(Mask() & (1u << u))) return false;
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return false;
  // A type of 0 is not yet settled: the curve takes over the type of the axis it meets here, and
  // from then on the test below asks for that same type.
  if (TypeX() == 0) m_typeX = static_cast<std::uint32_t>(ax->GetType());
  if (TypeY() == 0) m_typeY = static_cast<std::uint32_t>(ay->GetType());
  if (static_cast<std::uint32_t>(ax->GetType()) != TypeX() || static_cast<std::uint32_t>(ay->GetType()) != TypeY())
    return false;
  if (IsIndeterminate(0)) return false;
  return IsObjectEoD() != 0;
}

void GraphDCurve::DoDraw_Curve(CDC*, plat::Graphics& gr) {
  GraphDSeries* s = GetDSeries();
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!s || !ax || !ay) return;
  // The series may have changed its unit since it was bound; the curve follows before the unit is
  // used for keys and values.
  if (s->PeriodUnits() != PeriodUnits()) SetPUnits(static_cast<EPUnits>(s->PeriodUnits()));
  m_bVisible = 0;
  RefreshRange();
  if (!std::isfinite(m_start) || !std::isfinite(m_extEnd)) return;
  // Only the part of the range inside the view is walked: a curve over 100..150 in a view of
  // 120..200 runs from 120 to 150.
  const double from = std::max(ax->ScaledLimitMin(), m_start);
  const double to = std::min(ax->ScaledLimitMax(), m_extEnd);
  GDIp_SetClip(gr);
  // Has to come before DrawConditions, which compares the keys.
  if (m_unit.Get() == 0) TakeKeys();
  if (!DrawConditions(s)) return;
  plat::GpPen curvePen, extnPen;
  GDIp_SetPen(curvePen, m_penCurve.Get());
  GDIp_SetPen(extnPen, m_penCextn.Get());
  if (IsFocusEoD()) {
    // With focus both pens are drawn fully opaque, whatever opacity is stored.
    GDIp_SetPenColor(curvePen, 255, m_penCurve.Get().lp.lopnColor);
    GDIp_SetPenColor(extnPen, 255, m_penCextn.Get().lp.lopnColor);
  }
  // Values far outside the view are drawn at a bounded distance: the device rows are integers.
  const double ylo = ay->ScaledLimitMin(), yhi = ay->ScaledLimitMax();
  const double span = yhi - ylo;
  const bool bound = std::isfinite(span) && span > 0;
  const int unit = PeriodUnits();
  SPeriodWalker walk(from, to, 5);
  walk.SetPUnits(unit);
  bool havePrev = false;
  CPoint prev;
  int guard = 0;
  // The counter ends the paint after a million steps at most, even if the walker does not reach
  // its end.
  while (!walk.IsEnd() && ++guard < 1000000) {
    const double d = walk.Current().m_dt;
    // Stepping before the tests lets the continue statements below skip a date without repeating
    // it.
    walk.Step();
    if (m_replayOn && d > m_replayDate) continue;
    double y = Calculate(unit, d);
    if (Missing(y)) {
      // A missing value breaks the line: the next good point starts a new piece and is not joined
      // across the gap.
      havePrev = false;
      continue;
    }
    if (bound) y = std::clamp(y, ylo - kFarViews * span, yhi + kFarViews * span);
    const CPoint pt(ax->Axis2devX(d, 0), ay->Axis2devY(y, 0));
    // It takes two neighbouring points to draw, so a lone point leaves m_bVisible at 0 and the
    // bars appear instead. The later point's date picks the pen, so the segment that crosses m_end
    // already has the extension pen.
    if (havePrev) {
      const plat::GpStatus st = gr.drawLine(d > m_end ? extnPen : curvePen, prev.x, prev.y, pt.x, pt.y);
      (void)st;
      m_bVisible = 1;
    }
    prev = pt;
    havePrev = true;
  }
}

// Gives 0 when there is no axis, no series or no finite date, whereas Column maps a bad date to
// the axis' origin.
int GraphDCurve::LimitColumn(double date) {
  GraphAxis* ax = GetMapAxisX();
  if (!ax || !GetDSeries() || !std::isfinite(date)) return 0;
  return Column(ax, date);
}

void GraphDCurve::DoDraw_Limits(CDC* dc, plat::Graphics*) {
  // Lines drawn before are taken off first: their strips go back in reverse order of drawing.
  DoDraw_Undo(dc);
  if (!IsFocusEoD() || !m_pForm) return;
  RefreshRange();
  const CRect g = m_pForm->GetClientRectGraphOS();
  const double dates[3] = {m_start, m_end, m_extEnd};
  for (int i = 0; i < 3; ++i) {
    const int x = LimitColumn(dates[i]);
    // Recorded even without a device context, when nothing can be drawn.
    m_limitX[i] = x;
    if (!dc) continue;
    // Handles 2, 3 and 4 are the start, end and extension lines, numbered as EditHitTest sets
    // them; the one being dragged gets the edit pen.
    const LOGPEN pen = (m_nHandle == i + 2) ? m_penEdit.Get() : m_penDraw.Get();
    const int w = std::max<int>(1, pen.lopnWidth.x);
    // Wider than the line on both sides so that putting it back removes the whole line: x 200 with
    // width 2 saves columns 197 up to 204.
    const CRect strip(x - w - 1, g.top, x + w + 2, g.bottom + 1);
    // The pixels are copied before the line is drawn. Where strips overlap, a later one contains
    // the earlier line, which is why the undo runs backwards.
    m_strips.push_back({strip, dc->copyRect(strip)});
    m_touched.push_back(strip);
    SafeCDC keep(dc);
    dc->resetClip();
    dc->selectPen(plat::GdiPen::fromRecord(pen));
    dc->moveTo(x, g.top);
    dc->lineTo(x, g.bottom);
  }
  m_bLimits = 1;
}

// Without a device context the strips are discarded and nothing is pasted, so the lines stay until
// the next repaint.
void GraphDCurve::DoDraw_Undo(CDC* dc) {
  if (dc && !m_strips.empty()) {
    SafeCDC keep(dc);
    dc->resetClip();
    for (auto it = m_strips.rbegin(); it != m_strips.rend(); ++it) dc->pasteRect(it->pixels, it->rect.TopLeft());
  }
  m_strips.clear();
  if (m_bLimits) for (int& x : m_limitX) x = -1;
  m_bLimits = 0;
}

void GraphDCurve::DoDraw_ProjBars(CDC*, plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay || IsVisibleDragDrop()) return;
  if (IsObjectEoD() && !IsIndeterminate(0)) return;
  RefreshRange();
  GDIp_SetClip(gr);
  const int x0 = Column(ax, m_start), x1 = Column(ax, m_end), x2 = Column(ax, m_extEnd);
  const int b = ay->GetOriginY();
  m_rect = CRect(x0, b - 6, x2, b - 1);
  const LOGPENcrx pens[2] = {m_penCurve.Get(), m_penCextn.Get()};
  // The second bar starts one column after the first so that they do not overlap. With no
  // extension x2 equals x1, its left edge lies past its right one, and it is skipped below.
  const int lefts[2] = {x0, x1 + 1}, rights[2] = {x1, x2};
  for (int i = 0; i < 2; ++i) {
    LOGBRUSHcrx brush{};
    brush.lb.lbColor = pens[i].lp.lopnColor;
    brush.opacity = pens[i].opacity;
    brush.enabled = 1;
    plat::GpBrush fill;
    GDIp_SetBrush(fill, brush);
    plat::GpPen outline;
    outline.width = 1;
    // The outline is 50 stronger than the fill: the default opacity of 30 gives 80.
    GDIp_SetPenColor(outline, (pens[i].opacity & 0xFF) + 50, pens[i].lp.lopnColor);
    if (rights[i] >= lefts[i]) GDIp_DrawRectangle(gr, outline, lefts[i], b - 6, rights[i], b - 1, &fill);
  }
}

void GraphDCurve::DoDraw_Save(CDC* dc, plat::Graphics&, const RECT* rect) {
  if (dc) m_saved.Save(dc, m_bItemEdit ? rect : nullptr);
}

// --- hit tests and editing -------------------------------------------------------------------------

namespace {
// A thick pen is hit across its own width, so width 15 gives 7 pixels either way; below 12 the
// fixed guard keeps thin lines easy to hit.
int PenTolerance(const LOGPENcrx& pen) {
  const int w = static_cast<int>(pen.lp.lopnWidth.x);
  return w >= 12 ? w / 2 : kLimitGuard;
}
}  // namespace

int GraphDCurve::ContextHitTest(int, const CPoint& pt, int) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  // With a curve on screen the pointer is tested against the curve itself; otherwise the key and
  // mask tests further down decide whether the base class test applies.
  if (IsObjectEoD() && m_bVisible && !IsIndeterminate(0)) {
    if (!ax || !ay || PeriodUnits() == 0) return 0;
    RefreshRange();
    const int x0 = Column(ax, m_start), x1 = Column(ax, m_end), x2 = Column(ax, m_extEnd);
    if (pt.x < x0 || pt.x > x2) return 0;
    // The part after the replay date is not painted, so it cannot be hit either.
    if (m_replayOn && ax->Device2worldX(pt.x) > m_replayDate) return 0;
    const double y = WorldX2WorldY(ax->Device2worldX(pt.x));
    if (Missing(y)) return 0;
    const double ylo = ay->ScaledLimitMin(), yhi = ay->ScaledLimitMax(), span = yhi - ylo;
    // Bounded just as in DoDraw_Curve, so that the tested row is the row that was drawn.
    const double yc = std::isfinite(span) && span > 0 ? std::clamp(y, ylo - kFarViews * span, yhi + kFarViews * span) : y;
    const int py = ay->Axis2devY(yc, 0);
    const int tol = PenTolerance(pt.x <= x1 ? m_penCurve.Get() : m_penCextn.Get());
    return HitTestPoint(pt, pt.x, py, tol) ? 1 : 0;
  }
  GraphDSeries* s = GetDSeries();
  if (!s || !ax || !ay) return 0;
  if (static_cast<std::uint32_t>(s->GetDrawStyle()) != DrawKey() ||
      static_cast<std::uint32_t>(s->GetCalcType()) != CalcKey())
    return 0;
  const int u = PeriodUnits();
  if (u < 0 || u > 31 || !(Mask() & (1u << u))) return 0;
  return GraphObject::ContextHitTest(pt);
}

int GraphDCurve::EditHitTest(int, const CPoint& pt) {
  if (!GetMapAxisX() || !GetMapAxisY()) return 0;
  RefreshRange();
  const double dates[3] = {m_start, m_end, m_extEnd};
  // The first match wins: where the extension is zero, the end line is taken before the extension
  // line on the same column. The hit also selects the handle that DoMouseMove will drag.
  for (int i = 0; i < 3; ++i)
    if (std::abs(pt.x - LimitColumn(dates[i])) <= kLimitGuard) {
      m_nHandle = i + 2;
      return 1;
    }
  return 0;
}

void GraphDCurve::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint& pt) {
  m_touched.clear();
  if (m_bLimits) {
    // Noted before the undo, which empties m_strips. DoDraw_Limits adds the new strips, so
    // m_touched covers both old and new places.
    for (const auto& s : m_strips) m_touched.push_back(s.rect);
    DoDraw_Undo(dc);
  }
  if (!m_bItemEdit && !(IsVisibleDragDrop())) return;
  GraphAxis* ax = GetMapAxisX();
  if (!ax) return;
  RefreshRange();
  const int x0 = LimitColumn(m_start), x1 = LimitColumn(m_end);
  const double d = ax->Device2worldX(pt.x);
  DCurveView v = m_view.Get();
  switch (m_nHandle) {
    // Places a new range at the pointer. With a view 100 wide and the pointer at 200, the range
    // becomes 175..200 with an extension of 25, reaching 225.
    case 1: {
      const double w = ax->GetViewLimitMax() - ax->GetViewLimitMin();
      if (!std::isfinite(d) || !std::isfinite(w)) break;
      v.end = d;
      v.start = d - w / 4;
      v.extension = std::fabs(w / 4);
      m_view = v;
      break;
    }
    case 2:
      // The start must stay more than the guard distance left of the end, so a drag cannot reverse
      // the range or put both lines on one column.
      if (pt.x + kLimitGuard < x1 && std::isfinite(d)) {
        v.start = d;
        m_view = v;
      }
      break;
    case 3:
      if (pt.x - kLimitGuard > x0 && std::isfinite(d)) {
        // Only the end is stored. The extension is a length, so its line moves along: end 140 to
        // 150 with extension 10 takes it from 150 to 160.
        v.end = d;
        m_view = v;
      }
      break;
    case 4:
      if (pt.x - kLimitGuard > x1 && std::isfinite(d)) {
        // The pointer's date is turned into a length from the end, as m_view stores it.
        v.extension = std::fabs(d - v.end);
        m_view = v;
      }
      break;
    default:
      // An unattached curve without a handle gets handle 1, so the next move places its range.
      if (!IsAttached()) m_nHandle = 1;
      break;
  }
  RefreshRange();
  if (IsFocusEoD()) DoDraw_Limits(dc, gr);
}

int GraphDCurve::DoItemEdit(int on) {
  // Only the change from editing to not editing recalculates, which keeps that work out of each
  // mouse move.
  if (m_bItemEdit && !on) {
    RecalcDSet(4, 1);
    // An edit that ends without escape is kept: a later escape goes back to it.
    if (IsAttached() && m_nodeItem.IsField()) TakeSnapshot();
  }
  m_bItemEdit = on;
  return on;
}

int GraphDCurve::FocusEoD(int on) {
  m_bFocus = on;
  // Losing focus also ends editing, but by clearing the flag alone, without the recalculation and
  // snapshot of DoItemEdit.
  if (!on) m_bItemEdit = 0;
  return on;
}

// Goes back to the last snapshot if there is one. An attached curve also leaves focus and edit
// mode; an unattached one keeps its flags, so the result tells whether editing goes on.
int GraphDCurve::DoItemEscape() {
  if (m_nodeItem.IsField() && m_snapshot.IsField()) ZypmsgField_AND(m_nodeItem, m_snapshot);
  if (IsAttached()) {
    m_bFocus = 0;
    m_bItemEdit = 0;
  }
  return m_bItemEdit;
}

// --- menu and clipboard --------------------------------------------------------------------------

void GraphDCurve::OnDCurveContextRange(UINT id) {
  // Unit commands are counted from kCmdYearly, the same base Build gives to AppendUnitRows; the
  // two must change together.
  ToggleUnit(id, dcurve::kCmdYearly);
  InvalidateParentWnd();
}

void GraphDCurve::OnUpdateDCurveContextRange(ChartCmdUI& ui) {
  // A command that UpdateUnit does not handle is left enabled and unchecked.
  if (UpdateUnit(ui, dcurve::kCmdYearly)) return;
  ui.SetCheck(0);
  ui.Enable(true);
}

void GraphDCurve::OnObjectCopy() { Copy2Clipboard(m_type.c_str(), m_nodeItem); }

void GraphDCurve::OnObjectPaste() {
  try {
    BoundTool::OnObjectPaste();
  } catch (Zypevent* e) {
    // A Zypevent from the paste stops here: it gets this method's name and is cancelled, so it
    // does not travel on to the menu's caller. Other exception types still pass through.
    if (e) e->Module_(L"GraphDCurve::OnObjectPaste")->Cancel(true);
  }
}
