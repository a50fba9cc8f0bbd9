// Point-and-figure axes: unit scale, one mark per unit, pages and their property node.
#include "charts/model/axispfigure.h"

#include <cmath>

#include "charts/model/graphdraw.h"
#include "platform/text.h"

// The base constructor has already set style, type and sub-menu values, so the body runs after it
// and overrides them. The style is ORed rather than assigned, which keeps whatever bits the base
// put there. The face decides scaling, text and property page in the methods below.
GraphAxisPFigure::GraphAxisPFigure(PFigureType_e face, const wchar_t* tag) : GraphAxisLinear(tag, 1), m_face(face) {
  m_style = m_style.Get() | kStyle;
  m_nType = 8;
  m_strType = L"PFigure";
  m_nSubMenu = 5;
}

GraphAxisPFigure::~GraphAxisPFigure() = default;

// --- scale ----------------------------------------------------------------------------------------

int GraphAxisPFigure::RecalcLayout_Scale() {
  // Returns 0 when no scale pass is pending and 1 when one has run, so the caller can tell whether
  // anything was recalculated.
  if (!Pending(AXIS_RECALC_SCALE)) return 0;
  // Cleared before scaling, not after: a request raised while the limits are being set then stays
  // pending instead of being wiped.
  Clear(AXIS_RECALC_SCALE);
  if (m_face == PFT_PRICE)
    DoScaling_Price();
  else if (m_face == PFT_TIME)
    DoScaling_Time();
  // Labels and titles depend on the scaled limits, so both are raised after every scale pass, even
  // for a face that neither branch handles.
  SetRecalcMask(AXIS_RECALC_LABELS | AXIS_RECALC_TITLES, 0);
  return 1;
}

void GraphAxisPFigure::DoScaling_Price() { DoScaling(true); }
void GraphAxisPFigure::DoScaling_Time() { DoScaling(false); }

// Rounds the view limits outwards to whole units and derives the two conversion factors from the
// axis length. With limits 12.3 and 47.6 and a length of 360, the scaled range becomes 12 to 48,
// giving 36 / 360 = 0.1 units per device step and 10 device steps per unit.
void GraphAxisPFigure::DoScaling(bool price) {
  const double lo = GetViewLimitMin(), hi = GetViewLimitMax();
  auto setLimits = [&](double a, double b) {
    if (price) {
      SetScaledLimitMin(a);
      SetScaledLimitMax(b);
    } else {
      m_dScaledMin = a;
      m_dScaledMax = b;
    }
  };
  // The raw limits and neutral factors go in first, so the early return below leaves defined
  // values behind and not those of the previous scale.
  setLimits(lo, hi);
  m_dUnitsPerDevice = 0;
  m_dDevicePerUnit = 1;
  // A zero length would be a division by zero further down, and missing limits cannot be rounded.
  // The label step and precision keep their earlier values on this path.
  if (m_nLength == 0 || !axis::HasValue(m_dScaledMin) || !axis::HasValue(m_dScaledMax) || m_nScaleCode == 0) return;
  m_dLabelStep = 1;
  m_dMinorStep = 1;
  // Encode reads this for the price face: two decimals there, while the time face prints whole
  // numbers.
  m_nPrecision = price ? 2 : 0;
  // The price face raises further steps when a limit's exponent changes; the time face does not.
  if (price) {
    SetScaledLimitMin(std::floor(m_dScaledMin));
    // The upper limit goes up to a multiple of the label step. A limit already on a multiple stays
    // put, so 47 gives 47 and no headroom is added.
    SetScaledLimitMax(std::ceil(m_dScaledMax / m_dLabelStep) * m_dLabelStep);
  } else {
    m_dScaledMin = std::floor(m_dScaledMin);
    m_dScaledMax = std::ceil(m_dScaledMax / m_dLabelStep) * m_dLabelStep;
  }
  m_dUnitsPerDevice = (m_dScaledMax - m_dScaledMin) / m_nLength;
  // When both limits are the same whole number, such as 5 and 5, the range is zero; the device
  // factor then stays at the 1 set above instead of dividing by zero.
  if (m_dUnitsPerDevice != 0) m_dDevicePerUnit = 1 / m_dUnitsPerDevice;
}

// --- drawing ---------------------------------------------------------------------------------------

void GraphAxisPFigure::DoDraw(CDC* dc, plat::Graphics& g) {
  if (m_face == PFT_PRICE || m_face == PFT_TIME)
    DoDraw_Time(dc, g);
  else
    GraphAxisLinear::DoDraw(dc, g);
}

// Draws the marks for both faces, price as well as time. It walks the scaled range one label step
// at a time and leaves the rest of the axis to GraphAxis::DoDraw, bypassing the drawing of
// GraphAxisLinear.
void GraphAxisPFigure::DoDraw_Time(CDC* dc, plat::Graphics& g) {
  // The zero step test matters because the loop below advances by that step and would never end.
  if (!axis::HasValue(m_dScaledMin) || !axis::HasValue(m_dScaledMax) || m_dLabelStep == 0) {
    GraphAxis::DoDraw(dc, g);
    return;
  }
  plat::GpPen pen;
  GDIp_SetPen(pen, m_penAnno1.Get());
  // Written only when it differs, so painting leaves the store unmodified.
  PrepareFont(m_fontLabel[0], (m_style.Get() & AXIS_STYLE_PORTRAIT) ? 900 : 0);
  const DWORD anno = m_anno.Get();
  const int tic = m_ticAnno1.Get();
  const int w = m_penAxis.Get().lp.lopnWidth.x;
  // The upper limit is included, so a range of 12 to 48 with step 1 visits 37 values.
  for (double v = m_dScaledMin; v <= m_dScaledMax; v += m_dLabelStep) {
    int d = axis::DeviceTrunc(Scale2axis(Transform(v)));
    // Folds the far half of the axis onto the near half, so that d becomes the distance to the
    // closer end, less the pen width at the far end. With length 100 and width 1, a mark at 98
    // gives 100 - 1 - 98 = 1 and is skipped below, while one at 60 gives 39 and is drawn. The
    // folded value serves only this test; the mark itself is placed from v.
    if (d >= m_nLength - w - d) d = m_nLength - w - d;
    // Leaves out marks that would fall on or right beside either end of the axis.
    if (d < 3) continue;
    // The first matching bit wins, so a mask with several bits set still draws one kind of mark.
    // With none of the four bits set, nothing is drawn here. Internal and external tics differ
    // only in which of the two length arguments carries the tic size.
    if (anno & 0x1)
      DrawGridLine(g, v, pen);
    else if (anno & 0x100)
      DoAnnotation(g, v, 0, tic, pen);
    else if (anno & 0x10000)
      DoAnnotation(g, v, tic, 0, pen);
    else if (anno & 0x1000000)
      DoAnnotation(g, v, tic, tic, pen);
  }
  // Called last, so whatever the base paints lands on top of the grid lines and tics.
  GraphAxis::DoDraw(dc, g);
}

// A value of 12 becomes "12.00" on the price face once scaling has set the precision to 2, and
// "12" on the time face, which ignores the precision.
void GraphAxisPFigure::Encode(double value, std::wstring& text) {
  if (m_face == PFT_PRICE)
    text = plat::wformat(L"%.*f", m_nPrecision, value);
  else if (m_face == PFT_TIME)
    text = plat::wformat(L"%.0f", value);
  else
    GraphAxis::Encode(value, text);
}

// --- properties --------------------------------------------------------------------------------------

void GraphAxisPFigure::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // The node is seated only once; a later call keeps the existing one and disregards the node
  // passed in. The tag is part of the item name, so axes with different tags under one parent keep
  // separate properties.
  if (!m_nodePFigure.IsField()) {
    const std::wstring name = L"PFigure[" + m_strTag + L"]";
    m_nodePFigure.Seat(node.DeclareItem(name.c_str()));
  }
  // The base receives this axis' own node as its parent node, which nests the linear axis
  // properties inside it.
  GraphAxisLinear::CreateGridProps(parent, m_nodePFigure);
}

// The base properties go into a named sub-item, and PasteGridProps looks for the same name, so the
// two strings must change together.
void GraphAxisPFigure::CopyGridProps(QevmsgField& target, int flags) {
  QevmsgField into = target.DeclareItem(L"GraphAxisPFigure");
  GraphAxisLinear::CopyGridProps(into, flags);
}

void GraphAxisPFigure::PasteGridProps(QevmsgField& pasted, int flags) {
  // Properties copied from another kind of axis lack this item; the paste then does nothing and
  // the current settings stay.
  if (!pasted.Exists(L"GraphAxisPFigure")) return;
  QevmsgField from = pasted.SelectItem(L"GraphAxisPFigure");
  GraphAxisLinear::PasteGridProps(from, flags);
}

// Builds the page for the current face and renders it into the pane. A face other than price or
// time gets nullptr, which callers have to expect.
CMFCPropertyGridProperty* GraphAxisPFigure::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                                CMFCPropertyGridProperty* parent) {
  if (m_face == PFT_PRICE) return LatchWithZypropsWnd_Price(pane, parent);
  if (m_face == PFT_TIME) return LatchWithZypropsWnd_Time(pane, parent);
  return nullptr;
}

CMFCPropertyGridProperty* GraphAxisPFigure::LatchWithZypropsWnd_Price(CZypropertiesWnd* pane,
                                                                      CMFCPropertyGridProperty* parent) {
  AxisPage page = BuildPage_Price();
  return RenderAxisPage(pane, parent, page);
}

CMFCPropertyGridProperty* GraphAxisPFigure::LatchWithZypropsWnd_Time(CZypropertiesWnd* pane,
                                                                     CMFCPropertyGridProperty* parent) {
  AxisPage page = BuildPage_Time();
  return RenderAxisPage(pane, parent, page);
}

// Gives the same page descriptions as the pane uses, without needing a window; other faces get a
// page with no groups.
AxisPage GraphAxisPFigure::BuildPage() {
  if (m_face == PFT_PRICE) return BuildPage_Price();
  if (m_face == PFT_TIME) return BuildPage_Time();
  return {};
}

namespace {

// These values are bits of the style word, whereas the labelling options below are stored in the
// separate label mask. That is why 0x80 and 0x100 can occur in both lists without clashing.
const std::vector<AxisPageOption> kOffsets{{L"Left", 0x80}, {L"Centre", 0x100}, {L"Right", 0x200}};
const std::vector<AxisPageOption> kLabelling{{L"Normal", 0x80}, {L"Abbreviated", 0x100}, {L"None", 0}};
// The bits must match those tested in DoDraw_Time, where "None" matches no branch.
const std::vector<AxisPageOption> kAnno{
    {L"Grid", 0x1}, {L"Internal Tics", 0x100}, {L"External Tics", 0x10000}, {L"Checks", 0x1000000}, {L"None", 0}};

}  // namespace

AxisPage GraphAxisPFigure::BuildPage_Price() {
  AxisPage page;
  // Without an axis node there is nowhere to declare the title, so the row gets an empty field.
  QevmsgField title = m_nodeAxis.IsVoid() ? QevmsgField() : m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
  // Several rows edit this one item, each through its own bits: 0x1000 for title visibility,
  // 0x4000 to 0x10000 for title offset, 0x400 and 0x800 for orientation, 0x80 to 0x200 for label
  // offset. A new row on the style needs bits that none of these use.
  QevmsgField& style = m_style.Item();
  AxisPageGroup t{L"Axis Title Details (Price)", L"Axis title details and display management", {}};
  t.items.push_back({AxisItemKind::Text, L"Price", L"Title that will be applied to the Axis", title, {}});
  t.items.push_back({AxisItemKind::Bnum, L"Title visibility", L"Visibility of axis title", style,
                     {{L"Yes", 0x1000}, {L"No", 0}}});
  t.items.push_back({AxisItemKind::Bnum, L"Title Offset", L"Alignment used for axis title", style,
                     {{L"Left", 0x4000}, {L"Center", 0x8000}, {L"Right", 0x10000}}});
  AxisPageGroup f{L"Axis Fonts", L"Common Price Axis pens and labelling fonts", {}};
  // The base line pen is offered only while the axis is templated; the time page has no such row
  // at all.
  if (IsTemplated())
    f.items.push_back({AxisItemKind::PenCrx, L"Axis Pen", L"Common pen that will be used for all axis base lines",
                       m_penAxis.Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Primary Label Font",
                     L"Common font that will be used for primary axis labelling", m_fontLabel[0].Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Title Font", L"Common font that will be used for optional axis titles",
                     m_fontTitle.Item(), {}});
  AxisPageGroup l{L"Axis Labelling", L"Common Axis labelling details", {}};
  l.items.push_back({AxisItemKind::Bnum, L"Orientation",
                     L"Common orientation that will be used for all axis value labels", style,
                     {{L"Landscape", 0x400}, {L"Portrait", 0x800}}});
  l.items.push_back({AxisItemKind::Bnum, L"Labels Offset", L"Common offset that will be used for all axis value labels",
                     style, kOffsets});
  l.items.push_back({AxisItemKind::Bnum, L"Primary Labelling",
                     L"Primary labelling style from Normal, Abbreviated or none", m_labels.Item(), kLabelling});
  AxisPageGroup a{L"Axis Annotations", L"Common Axis annotation details", {}};
  a.items.push_back({AxisItemKind::Bnum, L"Primary Annotation",
                     L"Primary annotation style from Grid, Internal & External Tics, Checks or none", m_anno.Item(),
                     kAnno});
  AxisPageGroup g{L"Axis Gridding, Checks and Tics", L"Common axis gridding, checks and tics", {}};
  g.items.push_back({AxisItemKind::Pen, L"Primary Pen", L"Common pen that will be used for all primary axis checks tics",
                     m_penAnno1.Item(), {}});
  g.items.push_back({AxisItemKind::Int, L"Primary check size", L"Common size of primary axis checks and tics",
                     m_ticAnno1.Item(), {}});
  // The order of this list is the order of the groups on the page. The groups are moved out, so
  // the locals must not be used after it.
  for (AxisPageGroup* p : {&t, &f, &l, &a, &g}) page.groups.push_back(std::move(*p));
  return page;
}

// Works on the same style, label and annotation items as the price page. It differs in offering
// label visibility instead of orientation, and in its extra group of manual limits.
AxisPage GraphAxisPFigure::BuildPage_Time() {
  AxisPage page;
  QevmsgField title = m_nodeAxis.IsVoid() ? QevmsgField() : m_nodeAxis.DeclareItem(L"Title", QevmsgData(L"", hvx::kWText2));
  QevmsgField& style = m_style.Item();
  AxisPageGroup t{L"Axis Title Details (Time)", L"Non-linear time Axis title details and display management", {}};
  t.items.push_back({AxisItemKind::Text, L"Title", L"Title that will be applied to the Axis", title, {}});
  t.items.push_back({AxisItemKind::Bnum, L"Title visibility", L"Visibility of axis title", style,
                     {{L"Yes", 0x1000}, {L"No", 0}}});
  t.items.push_back({AxisItemKind::Bnum, L"Title Offset", L"Alignment used for axis title", style,
                     {{L"Left", 0x4000}, {L"Centre", 0x8000}, {L"Right", 0x10000}}});
  AxisPageGroup f{L"Axis Pens and Fonts", L"Non-linear time Axis pens and labelling fonts", {}};
  f.items.push_back({AxisItemKind::Font, L"Label Font", L"Common font that will be used for axis labelling",
                     m_fontLabel[0].Item(), {}});
  f.items.push_back({AxisItemKind::Font, L"Title Font", L"Common font that will be used for optional axis titles",
                     m_fontTitle.Item(), {}});
  AxisPageGroup l{L"Axis Labelling", L"Common Axis labelling and title details", {}};
  // Uses style bit 0x20, which the price page does not offer; it lies outside the bits of the
  // other style rows here.
  l.items.push_back({AxisItemKind::Bnum, L"Label visibility", L"Visibility of time axis labels", style,
                     {{L"Yes", 0x20}, {L"No", 0}}});
  l.items.push_back({AxisItemKind::Bnum, L"Labels Offset", L"Common offset that will be used for all axis value labels",
                     style, kOffsets});
  // Edits the same label mask that the price page shows as "Primary Labelling".
  l.items.push_back({AxisItemKind::Bnum, L"Years Labelling", L"Years labelling style from Normal, Abbreviated or none",
                     m_labels.Item(), kLabelling});
  AxisPageGroup a{L"Axis Annotations", L"Common Axis annotation details", {}};
  a.items.push_back({AxisItemKind::Bnum, L"Primary Annotation",
                     L"Primary annotation style from Grid, Internal & External Tics, Checks or none", m_anno.Item(),
                     kAnno});
  AxisPageGroup g{L"Axis Gridding, Checks and Tics", L"Common axis gridding, checks and tics", {}};
  g.items.push_back({AxisItemKind::Pen, L"Primary Pen", L"Common pen that will be used for all primary axis checks tics",
                     m_penAnno1.Item(), {}});
  g.items.push_back({AxisItemKind::Int, L"Primary check size", L"Common size of primary axis checks and tics",
                     m_ticAnno1.Item(), {}});
  // Present on the time page only, and listed last when the groups are moved into the page.
  AxisPageGroup s{L"Axis Scaling (Manual)", L"Axis manual scaling parameters", {}};
  s.items.push_back({AxisItemKind::Double, L"Upper Limit", L"Upper manual scaling limit", m_manualMax.Item(), {}});
  s.items.push_back({AxisItemKind::Double, L"Lower Limit", L"Lower manual scaling limit", m_manualMin.Item(), {}});
  for (AxisPageGroup* p : {&t, &f, &l, &a, &g, &s}) page.groups.push_back(std::move(*p));
  return page;
}
