/*
 * Carries what the harmonic chart tools share: the context menu, the stored pens, fonts, brush and
 * points, the recalculation bit, and the tests that decide at each paint whether a tool shows.
 * CreateGridProps binds the holders to the tool's stored node, and from then on the tool counts as
 * attached. Drawing starts in DoDraw, which filters on series, unit and axis types before it calls
 * DoDraw_Tool of the concrete class. A menu command arrives in OnHToolContextRange and may lead
 * through SetDrawStyle to a recalculation, a posted command and a new chart layout.
 */
#include "charts/tools/graphhtool.h"
#include "charts/tools/toolbinding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/app.h>
#include <wx/utils.h>

#include "charts/model/graphdraw.h"
#include "charts/model/graphform.h"
#include "charts/series/base/graphdseries.h"
#include "charts/tools/graphdtool.h"
#include "halvex/event.h"
#include "platform/msgsink.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"

namespace htool {

namespace {

// A function-local static is built on the first call, so a poster can be set at any point of
// start-up. While it is empty, PostCommand falls back to the window.
std::function<void(GraphObject*, UINT)>& HToolPoster() {
  static std::function<void(GraphObject*, UINT)> poster;
  return poster;
}

// The ids must stay consecutive and in kind order, because OnHToolContextRange computes the kind
// from the id: kCmdGartley + 3 becomes kind 4, the Crab row.
constexpr ChartMenuRow kKindRows[] = {{kCmdGartley, L"Gartley", true},     {kCmdGartley + 1, L"Butterfly", true},
                                      {kCmdGartley + 2, L"Bat", true},     {kCmdGartley + 3, L"Crab", true},
                                      {kCmdGartley + 4, L"Shark", true},   {kCmdGartley + 5, L"Cypher", true},
                                      {kCmdGartley + 6, L"AB=CD", true}};

// Selects the block of rows between a popup's edit row and its copy and paste rows.
enum class Middle { UnitsAndKinds, Flip, None, Units };

struct PopupRow {
  const wchar_t* caption;
  const wchar_t* edit;
  UINT editId;
  Middle middle;
};

// Positions 1..7 of the menu.
constexpr PopupRow kPopups[] = {
    {L"Bullxabcd(1)", L"Edit Limits", kCmdEditLimits, Middle::UnitsAndKinds},
    {L"Butterfly(2)", L"Edit Butterfly", kCmdEditLimits, Middle::Flip},
    {L"Bat(3)", L"Edit Bat", kCmdEditBat, Middle::None},
    {L"Crab(4)", L"Edit Crab", kCmdEditLimits, Middle::None},
    {L"Shark(5)", L"Edit Shark", kCmdEditLimits, Middle::Units},
    {L"Cypher(6)", L"Edit Cypher", kCmdEditLimits, Middle::Units},
    {L"AB=CD(7)", L"Edit AB=CD", kCmdEditLimits, Middle::Units},
};

// The title takes position 0, so the popups land on positions 1 to 7, the numbers shown in their
// captions. Reordering kPopups changes what HarmonicToolsPopup returns for an index.
ChartMenu Build() {
  ChartMenu menu;
  menu.Append(kCmdTitle, L"Harmonic Tools(0)");
  for (const PopupRow& row : kPopups) {
    ChartMenu& p = menu.AppendPopup(row.caption);
    p.Append(row.editId, row.edit);
    p.AppendSeparator();
    if (row.middle == Middle::UnitsAndKinds) {
      p.AppendRows(kKindRows);
      p.AppendSeparator();
    }
    if (row.middle == Middle::UnitsAndKinds || row.middle == Middle::Units) {
      toolbind::AppendUnitRows(p, kCmdYearly);
      p.AppendSeparator();
    } else if (row.middle == Middle::Flip) {
      p.Append(kCmdFlip, L"Flip");
      p.AppendSeparator();
    }
    p.Append(kCmdCopy, L"Copy");
    p.Append(kCmdPaste, L"Paste");
    p.Append(kCmdDelete, L"Delete...");
    p.AppendSeparator();
    p.Append(kCmdProperties, L"Properties");
  }
  return menu;
}

LOGFONTcrx DefaultFont() {
  LOGFONTcrx f = dtool::MakeFont(L"Arial", -13, 300, true, 1, 0);
  f.marker = kLOGFONTcrxMarker;
  return f;
}

// A GDI LOGPEN stores its width as a point, hence the pair. GDI colours keep red in the low byte,
// so 0x0000FF is red and 0xFF0000 is blue.
LOGPEN MakePen(std::uint32_t style, std::uint32_t color) {
  LOGPEN p{};
  p.lopnStyle = style;
  p.lopnWidth = {2, 2};
  p.lopnColor = color;
  return p;
}

}  // namespace

// Built on the first call and kept for the life of the program; popups found through
// HarmonicToolsPopup belong to this one shared menu.
const ChartMenu& HarmonicToolsMenu() {
  static const ChartMenu menu = Build();
  return menu;
}

const ChartMenu* HarmonicToolsPopup(int index) { return toolbind::PopupAt(HarmonicToolsMenu(), index); }

void SetCommandPoster(std::function<void(GraphObject*, UINT)> poster) { HToolPoster() = std::move(poster); }

}  // namespace htool

using namespace htool;

// The points start as zeros behind a filled size and version. An X date of 0 therefore means "not
// placed yet", which the concrete tools test before they draw or measure. A null htoolsTag leaves
// the member empty.
GraphHTool::GraphHTool(const wchar_t* htoolsTag, const wchar_t* tag) : MovedTool(L"GraphHTools", tag) {
  m_strObjectType = L"HTOOL";
  m_penXABCD = MakePen(0, 0x0000FF);
  m_penEdit = MakePen(2, 0xFF0000);
  m_penXLinks = MakePen(2, 0xFF0000);
  m_fontXABCD = DefaultFont();
  m_fontXLinks = DefaultFont();
  _Bullxabcd zero{};
  zero.size = sizeof(_Bullxabcd);
  zero.version = dtool::kViewVersion;
  m_points = zero;
  RenderItemSafe();
  if (htoolsTag) m_htoolsTag = htoolsTag;
}

// The binding is released here because a virtual call made from this body still reaches this
// class's DropAxis; from a base destructor it no longer would.
GraphHTool::~GraphHTool() { ReleaseBinding(); }

// The zeroed table matters as much as the missing extents: a zero level ends a ratio list, so
// DoDraw_XLinkFibis draws nothing from a table that has not been filled.
void GraphHTool::RenderItemSafe() {
  m_eItemUnits = EPUnits{};
  m_valueXmin = m_valueXmax = m_valueYmin = m_valueYmax = htool::kNone;
  std::memset(&m_algo, 0, sizeof m_algo);
  m_props.m_guid = zprops::NewGuid();
}

GraphHTool::Labels& GraphHTool::TextLabels() {
  if (!m_labels) m_labels = std::make_unique<Labels>();
  return *m_labels;
}

void GraphHTool::HoldAxis(GraphAxis* axis) { axis->AttachHTools(this); }

void GraphHTool::DropAxis(GraphAxis* axis) { axis->RemoveHTool(this); }

// --- binding -----------------------------------------------------------------------------------

void GraphHTool::Attach2Form(GraphForm* form) {
  // A null form leaves the unit as it was but is still passed on to BindForm.
  if (form) m_eItemUnits = form->m_ePUnits;
  BindForm(form);
}

// Asking for the current kind does nothing. Otherwise the kind is stored first, since the
// recalculation reads it. The kind is read again for the result because a recalculation can
// replace it when it does not belong to the tool's direction.
int GraphHTool::SetDrawStyle(int kind) {
  if (kind != m_kind.Get()) {
    m_kind = kind;
    RecalcLayout(kRecalcBit, 0);
    PostCommand(htool::kCmdProperties);
    if (GraphObject* chart = GetChartObject()) chart->RecalcLayout(kLayoutKind, 0);
  }
  return m_kind.Get();
}

// The window route uses PostMessage, so the command is handled after the caller has returned.
// Without a pane window the command is dropped.
void GraphHTool::PostCommand(UINT id) {
  if (HToolPoster()) {
    HToolPoster()(this, id);
    return;
  }
  ChartWnd* wnd = GetParentWnd();
  if (HWND h = wnd ? wnd->GetSafeHwnd() : nullptr) PostMessage(h, WM_COMMAND, id, 0);
}

// --- property tree -------------------------------------------------------------------------------

void GraphHTool::CreateGridProps(GraphObject* parent, QevmsgField& node) {
  // Seated once; a later call keeps the same node. IsAttached tests this field, so from here on
  // the tool is no longer treated as a pattern being placed.
  if (!m_nodeHTool.IsField()) m_nodeHTool.Seat(node.DeclareItem(L"HTool"));
  QevmsgField& h = m_nodeHTool;
  m_kind.Bind(h.r_Attr().DeclareItem(L"PlotStyle", m_kind));
  m_tagKey.Bind(h.DeclareItem(L"Tag", m_tagKey));
  DeclareBinding(h, KeyOrder::MaskFirst);
  dtool::DeclareRows(h, Properties().rows);
  // The points are kept with the tool, so that a placed pattern comes back when the chart is
  // opened again. A record without its head is taken as the same points.
  QevmsgField view = h.DeclareItem(L"XABCDView", m_points);
  dtool::LoadView(
      view, sizeof(_Bullxabcd), sizeof(_Bullxabcd),
      [](const unsigned char* old, unsigned char* rec) { std::memcpy(rec, old, sizeof(_Bullxabcd)); }, m_tag,
      L"XABCDView");
  // The item is bound only after LoadView has brought the stored record into the current layout,
  // so the holder does not start from an older one.
  m_points.Bind(h.SelectObject(L"XABCDView"));
  GraphObject::CreateGridProps(parent, m_nodeHTool);
}

void GraphHTool::PasteGridProps(QevmsgField& node, int flag) {
  // Copies carry the tool's item (its "HTool" node); a bare "HTool" node is taken as it is.
  QevmsgField from = plat::iequals(node.c_name(), L"HTool") ? node : QevmsgField(node.SelectObject(L"HTool"));
  // The item is looked up as the node itself, then as "HTool", then as "HToolItem"; if none is
  // there, the paste changes nothing.
  if (from.IsVoid()) from = QevmsgField(node.SelectObject(L"HToolItem"));
  if (from.IsVoid()) return;
  // Only a nonzero flag also moves the tool to the series named in the copy.
  if (flag) {
    QevmsgField f = from.SelectObject(L"DSeriesTag");
    if (!f.IsVoid() && f.c_data().IsText()) SetDSeries(f.c_wstr());
  }
  dtool::PasteRows(Properties().rows, from, flag);
  GraphObject::PasteGridProps(from, flag);
}

int GraphHTool::UpdateGridProps(const QevmsgField& node, DWORD) { return dtool::TakeEdit(Properties().rows, node) ? 1 : 0; }

// One table serves declaring, pasting, editing and the property page, so a new row joins all of
// them. The rows point at this object's holders and must not outlive it. Page order and stored
// order differ: FontXABCD is fifth on the page but stored first (order 0), then PenXABCD, PenEdit,
// PenXLinks, BrushFill and FontXLinks.
dtool::Props GraphHTool::Properties() {
  using dtool::PageItem;
  using P = dtool::Prop::Paste;
  dtool::Props p;
  p.page.groups = {{L"Cosmetics", L"Pens, colors and associated details"}};
  p.page.context = false;
  const wchar_t* G = L"Cosmetics";
  // In page order; `order` is the order the stored items have.
  p.rows = {
      {.key = L"PenXABCD", .holder = &m_penXABCD, .kind = PageItem::PlainPen, .group = G, .caption = L"Harmonics Pen",
       .description = L"Pen used to draw the primary Harmonics XABCD lines", .order = 1, .paste = P::Always},
      {.key = L"PenXLinks", .holder = &m_penXLinks, .kind = PageItem::PlainPen, .group = G, .caption = L"Crosslinks Pen",
       .description = L"Pen used to draw the Harmonics crosslinks lines", .order = 3, .paste = P::Always},
      {.key = L"PenEdit", .holder = &m_penEdit, .kind = PageItem::PlainPen, .group = G, .caption = L"Edit Pen",
       .description = L"Edit mode pen used to draw primary Harmonics XABCD line", .order = 2, .paste = P::Always},
      {.key = L"BrushFill", .holder = &m_brushFill, .kind = PageItem::Brush, .group = G,
       .caption = L"Harmonics Fill Brush", .description = L"Brush used to fill the primary Harmonics XABCD line",
       .order = 4, .paste = P::Always},
      {.key = L"FontXABCD", .holder = &m_fontXABCD, .kind = PageItem::Font, .group = G, .caption = L"Harmonics Font",
       .description = L"Font used to label X-A-B-C-D harmonic points", .order = 0, .plain = true, .paste = P::Always},
      {.key = L"FontXLinks", .holder = &m_fontXLinks, .kind = PageItem::Font, .group = G,
       .caption = L"Cross links Font", .description = L"Font used to label harmonic cross links", .order = 5,
       .plain = true, .paste = P::Always},
  };
  return p;
}

void GraphHTool::UpdateGridProp(const wchar_t* key, const QevmsgData& value) {
  toolbind::SetStoredKey(m_nodeHTool.IsField() && key ? QevmsgField(m_nodeHTool.SelectObject(key)) : QevmsgField(),
                         L"GraphHTool::UpdateGridProp", key, value);
}

// Gives text such as [Bull][Gartley][date]. The date is the day of the call, not a date of the
// pattern.
std::wstring GraphHTool::PythonSerialise() {
  return plat::wformat(L"[%s][%s][%s]", IsBullish() ? L"Bull" : L"Bear", m_type.c_str(),
                       dtool::FormatDate(dtool::Today()).c_str());
}

// --- recalculation -----------------------------------------------------------------------------

int GraphHTool::RecalcLayout(DWORD mask, int flag) {
  // The bit in the mask first becomes a pending bit, then the pending state decides. A bit set
  // earlier is thus worked off even by a call with mask 0, which MoveToPoint relies on. The bit is
  // removed from the mask before the base class sees it.
  if (mask & kRecalcBit) SetRecalcMask(kRecalcBit, 0);
  const std::uint32_t pending = GetRecalcMask();
  if (pending & kRecalcBit) {
    RecalcDSet();
    mask &= ~kRecalcBit;
  }
  return GraphObject::RecalcLayout(mask, flag);
}

// Unlike RecalcLayout, this never sets the bit: the work runs only if it is both pending and asked
// for, and 0 is returned otherwise.
int GraphHTool::DoRecalcMask(DWORD mask) {
  const std::uint32_t pending = GetRecalcMask();
  if ((pending & kRecalcBit) && (mask & kRecalcBit)) return RecalcDSet();
  return 0;
}

// Takes X as the earliest and D as the latest point. Any overlap with the range counts all five
// prices, even those of points outside it: with X at 10 and D at 50, a range of 40 to 60 still
// includes X's price. Without overlap both results stay kNone.
void GraphHTool::SummariseLimitsX(double xmin, double xmax, double& ymin, double& ymax) {
  ymin = ymax = htool::kNone;
  const _Bullxabcd p = m_points.Get();
  if (p.Ddate < xmin || p.Xdate > xmax) return;
  const double prices[] = {p.Xprice, p.Aprice, p.Bprice, p.Cprice, p.Dprice};
  ymin = *std::min_element(std::begin(prices), std::end(prices));
  ymax = *std::max_element(std::begin(prices), std::end(prices));
}

// --- drawing -------------------------------------------------------------------------------------

void GraphHTool::DoDraw(CDC* dc, plat::Graphics& gr) {
  // Cleared before the tests below, so a tool that fails one of them is not drawn and cannot be
  // hit by the mouse either.
  m_bDrawn = 0;
  GraphDSeries* s = GetDSeries();
  if (!s) return;
  m_eItemUnits = static_cast<EPUnits>(s->PeriodUnits());
  // A unit of 0 means the tool has not yet been tied to a view of its series; it then adopts the
  // unit, draw style and calculation type in use now, and later draws compare against them.
  if (m_unit.Get() == 0) {
    m_unit = static_cast<std::uint32_t>(s->PeriodUnits());
    m_draw = static_cast<std::uint32_t>(s->GetDrawStyle());
    m_calc = static_cast<std::uint32_t>(s->GetCalcType());
  }
  const int u = static_cast<int>(m_eItemUnits);
  if (static_cast<std::uint32_t>(s->GetDrawStyle()) != DrawKey()) return;
  if (static_cast<std::uint32_t>(s->GetCalcType()) != CalcKey()) return;
  // Each unit has one bit in the mask, so unit 3 tests the value 8. The range check comes first
  // because shifting a 32-bit value by 32 or more is undefined.
  if (u < 0 || u > 31 || !(Mask() & (1u << u))) return;
  GraphAxis* ax = GetMapAxisX();
  if (!ax) return;
  // Type 0 means not chosen yet: the first draw adopts the axis type, and after that the tool
  // hides whenever the axis shows another type. The y axis below follows the same rule.
  if (TypeX() == 0) m_typeX = static_cast<std::uint32_t>(ax->GetType());
  if (static_cast<std::uint32_t>(ax->GetType()) != TypeX()) return;
  GraphAxis* ay = GetMapAxisY();
  if (!ay) return;
  if (TypeY() == 0) m_typeY = static_cast<std::uint32_t>(ay->GetType());
  if (static_cast<std::uint32_t>(ay->GetType()) != TypeY()) return;
  if (IsAttached()) {
    DoDraw_Tool(dc, gr);
  } else if (IsVisibleDragDrop()) {
    // A pattern being placed: its moves draw it over the pixels kept here.
    DoDraw_Save(dc, gr, nullptr);
    // Must follow the save; pixels kept after this call would already contain the pattern, and
    // restoring them would not remove it.
    DoDraw_Tool(dc, gr);
  }
  // Only an attached tool without focus goes without its limits.
  if (!IsAttached() || IsFocusEoD() || IsVisibleDragDrop()) DoDraw_Limits(dc, gr);
}

void GraphHTool::DoDraw_Save(CDC* dc, plat::Graphics&, const RECT* rect) {
  if (!dc) return;
  // A drag keeps the pixels of its rectangle within the form.
  if (m_bItemEdit && rect && m_pForm)
    m_saved.Save(dc, rect, &m_pForm->GetClientRect());
  else
    m_saved.Save(dc, nullptr);
}

// The tool counts as not drawn even when there is no dc to restore, so hit tests miss it until the
// next draw.
void GraphHTool::DoDraw_Undo(CDC* dc) {
  if (dc) m_saved.Restore(dc);
  m_bDrawn = 0;
}

bool GraphHTool::HasSavedBackground() const { return m_saved.Held(); }

// Device y grows downwards and the axis origin is the bottom left corner. With origin (50, 400), x
// length 600 and y length 300, the clip runs from (50, 100) to (650, 400). GDIp_SetClip sets the
// same area on the other drawing surface; each needs its own.
void GraphHTool::CDCp_SetClip(CDC* dc) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!dc || !ax || !ay) return;
  dc->setClip(plat::Rect{ax->GetOriginX(), ax->GetOriginY() - ay->GetLength(), ax->GetOriginX() + ax->GetLength(),
                         ax->GetOriginY()});
}

void GraphHTool::GDIp_SetClip(plat::Graphics& gr) {
  GraphAxis* ax = GetMapAxisX();
  GraphAxis* ay = GetMapAxisY();
  if (!ax || !ay) return;
  gr.setClip(plat::Rect{ax->GetOriginX(), ax->GetOriginY() - ay->GetLength(), ax->GetOriginX() + ax->GetLength(),
                        ax->GetOriginY()});
}

CPoint GraphHTool::Dev(double date, double price) {
  return CPoint(GetMapAxisX()->World2devX(date, 0), GetMapAxisY()->World2devY(price, 0));
}

// Rounds up: a size of 6 and a gap of 1 give (6 + 1 + 1) / 2 = 4 pixels. The tool's own size and
// gap serve only while no series is found.
int GraphHTool::HalfBar() {
  GraphDSeries* s = GetDSeries();
  const unsigned size = s ? s->BarSize() : m_barSize;
  const unsigned gap = s ? s->BarGap() : m_barGap;
  return static_cast<int>((size + gap + 1u) / 2u);
}

// Only the sign of offset counts, not its amount. For a text 14 high at y 200, a positive offset
// puts the top at 186, any other at 200.
void GraphHTool::DoDraw_XABCD(plat::Graphics& gr, dtool::TextLayout& layout, const LOGFONTcrx& font,
                              const std::wstring& text, int x, int y, int offset) {
  const dtool::TextSize sz = layout.Measure(gr, text, font);
  const int left = x - sz.cx / 2;
  const int top = offset > 0 ? y - sz.cy : y;
  dtool::DrawText(gr, layout, text, font, left, top);
}

void GraphHTool::DoDraw_XLinkLabel(plat::Graphics& gr, dtool::TextLayout& layout, const LOGFONTcrx& font,
                                   const std::wstring& text, const CPoint& from, const CPoint& to) {
  const dtool::TextSize sz = layout.Measure(gr, text, font);
  const int mx = (from.x + to.x) / 2, my = (from.y + to.y) / 2;
  dtool::DrawText(gr, layout, text, font, mx - sz.cx / 2, my - sz.cy / 2);
}

void GraphHTool::DoDraw_XLinkFibis(plat::Graphics& gr, const LOGFONTcrx& font, const plat::GpPen& pen, char letter,
                                   int x) {
  const int g = letter == 'B' ? GroupB : letter == 'C' ? GroupC : letter == 'D' ? GroupD : -1;
  GraphAxis* ay = GetMapAxisY();
  if (g < 0 || !ay) return;
  for (int i = 0; i < kAlgoEntries; ++i) {
    const _AlgoDef& e = m_algo.group[g].def[i];
    // A level of 0 ends the list, so the levels must have been computed by a recalculation before
    // anything shows.
    if (e.level == 0) break;
    const int y = ay->World2devY(e.level, 0);
    // The text box of the shared routine (centred on x, standing on y, grown by the pen), with
    // the label formatted and measured once while it stays the same.
    dtool::TextLayout& layout = TextLabels().level[g * kAlgoEntries + i];
    // The leg packs two letters into its low bytes: 0x5841 is 'X' and 'A', and with a ratio of
    // 0.618 the label reads "XA 0.618".
    const std::wstring& label = layout.Format(L"%c%c %.3f", static_cast<char>((e.leg >> 8) & 0xFF),
                                              static_cast<char>(e.leg & 0xFF), e.ratio);
    const dtool::TextSize sz = layout.Measure(gr, label, font);
    const int pw = static_cast<int>(pen.width);
    const int left = x - sz.cx / 2;
    // For a text of 60 by 14, a pen 2 wide, x 100 and y 200, the box is left 69, top 184, right
    // 131, bottom 202. The level line spans the box's width at y itself.
    const CRect box(left - pw / 2, y - sz.cy - pw, left + sz.cx + pw / 2, y + pw);
    dtool::DrawText(gr, layout, label, font, box.left, box.top);
    gr.drawLine(pen, box.left, y, box.right, y);
  }
}

// --- editing -----------------------------------------------------------------------------------

void GraphHTool::DoMouseMove(CDC* dc, plat::Graphics* gr, const CPoint&) {
  // Only repaints; a concrete tool changes its points first and calls this last. Without a dc the
  // change is kept but not shown.
  if (dc) RedrawMoved(dc, gr);
}

int GraphHTool::DoItemEdit(int on) { return m_bItemEdit = on; }

// A tool still being placed keeps its focus and edit state here. DoItemEdit is virtual, so a
// concrete tool's own end-of-edit work runs as well.
int GraphHTool::DoItemEscape() {
  if (IsAttached()) {
    FocusEoD(0);
    DoItemEdit(0);
  }
  return m_bItemEdit;
}

// --- menu and clipboard --------------------------------------------------------------------------

void GraphHTool::OnHToolContextRange(UINT id) {
  // Unit commands are tried first. A kind command becomes 1 to 9 for a bullish tool and 11 to 19
  // otherwise: kCmdGartley + 2 gives 3 or 13. The pane is repainted whatever the id was.
  if (!ToggleUnit(id, htool::kCmdYearly) && id >= kCmdGartley && id <= kCmdHaS) {
    const int n = static_cast<int>(id - kCmdGartley) + 1;
    SetDrawStyle(IsBullish() ? n : n + 10);
  }
  InvalidateParentWnd();
}

void GraphHTool::OnUpdateHToolContextRange(ChartCmdUI& ui) {
  if (UpdateUnit(ui, htool::kCmdYearly)) return;
  const UINT id = ui.Id();
  if (id >= kCmdGartley && id <= kCmdHaS) {
    const int n = static_cast<int>(id - kCmdGartley) + 1;
    ui.Enable(true);
    // The same row stands for both directions, so kind 3 and kind 13 mark the same entry.
    ui.SetRadio(GetDrawStyle() == n || GetDrawStyle() == n + 10);
    return;
  }
  ui.SetCheck(0);
  ui.Enable(true);
}

void GraphHTool::OnObjectPaste() {
  // A busy cursor needs a running wx application, so none is made without one. The pointer's
  // destructor ends it on return and also if the paste throws.
  std::unique_ptr<wxBusyCursor> wait;
  if (wxTheApp) wait = std::make_unique<wxBusyCursor>();
  BoundTool::OnObjectPaste();
}
