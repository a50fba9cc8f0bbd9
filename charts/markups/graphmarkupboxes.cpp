// Callout boxes of the event, announcement and time-line markups and their legend label.
#include "charts/markups/graphmarkupboxes.h"

#include <cstdio>

#include "charts/model/axis.h"
#include "charts/model/graphdraw.h"
#include "charts/model/graphdrawcolor.h"
#include "charts/model/storedrecord.h"
#include "platform/text.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/texthelpers.h"

using plat::iequals;

using namespace chartcmd;

namespace {

// Draws dated items as captioned callout boxes and provides the legend label that holds their pen,
// font, brush and arrow size. One label class serves three kinds, and a constant row of texts,
// defaults and switches tells them apart. CreateGridProps ties the label's values to nodes of the
// chart's tree, and pasting and property edits then change those values. PaintBoxItems reads the
// cosmetics back from the label and stores each box's rectangle in its item. HitBoxItem tests
// those stored rectangles, so a hit test answers for the last painting.
constexpr LabelMenuItem kMenu4029[] = {{L"Drop", kMarkupDrop, 0},       {L"Hide", kPortfolioTrades, 0},
                                       {L"Load Events...", kEvents, 0}, {L"Copy", kObjectCopy, 0},
                                       {L"Paste", kObjectPaste, 0},     {L"Properties", kLabelProperties, 0}};
constexpr LabelMenuItem kMenu4030[] = {{L"Drop", kMarkupDrop, 0},
                                       {L"Hide", kPortfolioTrades, 0},
                                       {L"Load Announcements...", kAnnouncements, 0},
                                       {L"Copy", kObjectCopy, 0},
                                       {L"Paste", kObjectPaste, 0},
                                       {L"Properties", kLabelProperties, 0}};
constexpr LabelMenuItem kMenu4031[] = {{L"Drop", kMarkupDrop, 0},          {L"Hide", kPortfolioTrades, 0},
                                       {L"Load Timelines...", kTimelines, 0}, {L"Copy", kObjectCopy, 0},
                                       {L"Paste", kObjectPaste, 0},        {L"Properties", kLabelProperties, 0}};

LOGPEN BlackPenBoxes() { return LOGPEN{0, {1, 0}, 0x000000}; }

// With white at opacity 40, PaintBoxItems lays the colour over white and still gets white, so a
// box with the default brush comes out plain white.
LOGBRUSHcrx WhiteBrush() {
  LOGBRUSHcrx b{};
  b.lb.lbStyle = 0;
  b.lb.lbColor = 0xFFFFFF;
  b.lb.lbHatch = 3;
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

// Copies an edited record into the holder unless the item is the very node the holder is bound to,
// in which case there is nothing to bring over.
template <typename T, typename H>
void Take(H& holder, const QevmsgField& item) {
  if (!holder.Item().IsSame(item)) holder.Set(RecordOf<T>(item.c_data()));
}

}  // namespace

// These are the same tables the label rows point to, so a changed entry shows up both here and in
// DoContextMenu.
void AppendBoxLabelMenus(std::vector<MarkupSubmenu>& out) {
  out.push_back({L"4029", kMenu4029});
  out.push_back({L"4030", kMenu4030});
  out.push_back({L"4031", kMenu4031});
}

// The rows are filled by position, so their values must keep the field order of BoxLabelRow. A
// field added in the middle there has to be added at the same place in all three rows.
const BoxLabelRow kEventsLabelRow = {L"Events",
                                     30201,
                                     L"Events ",
                                     L"$LabelEvents",
                                     L"Events Markup",
                                     L"Events display cosmetics",
                                     L"Pen used to draw the events box",
                                     L"Font used to label the events box",
                                     L"Brush used to paint the box background",
                                     true,
                                     -16,
                                     8,
                                     kMenu4029,
                                     false};
// The font is given as height 12 with no point size, so DefaultFont leaves its marker at 0. The
// other two rows give -16 and 8 points.
const BoxLabelRow kAnnounceLabelRow = {L"Announcements",
                                       30201,
                                       L"Events ",
                                       L"$LabelAnnounce",
                                       nullptr,
                                       L"Announcements display cosmetics",
                                       L"Pen used to draw the announcements box",
                                       L"Font used to label the announcements box",
                                       L"Brush used to paint the announcements box background",
                                       false,
                                       12,
                                       0,
                                       kMenu4030,
                                       false};
// The last value makes this the one row whose paste expects the label's own tree instead of a
// parent that contains it.
const BoxLabelRow kTimelinesLabelRow = {L"Timelines",
                                        2000,
                                        L"Timelines ",
                                        L"$LabelTimelines",
                                        nullptr,
                                        L"Events display cosmetics",
                                        L"Pen used to draw the events box",
                                        L"Font used to label the events box",
                                        L"Brush used to paint the box background",
                                        false,
                                        -16,
                                        8,
                                        kMenu4031,
                                        true};

// Builds the record from zero, so fields not set here are 0. The marker follows the point size: 8
// points gives 3300, 0 points gives 0.
LOGFONTcrx GraphLabelBoxes::DefaultFont(int height, int points) {
  LOGFONTcrx f{};
  f.lf.lfHeight = height;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  const wchar_t* face = L"Arial";
  // Copies the characters without the closing zero. The zeroed record supplies it, so a longer
  // face name must still leave one element of lfFaceName free.
  for (int i = 0; face[i]; ++i) f.lf.lfFaceName[i] = static_cast<char16_t>(face[i]);
  f.marker = points ? 3300 : 0;
  f.textColor = 0x000000;
  f.pointSize = points;
  return f;
}

// The row is kept by reference and must outlive the label. The three rows at namespace scope do; a
// temporary row would not.
GraphLabelBoxes::GraphLabelBoxes(GraphMarkup* markup, const BoxLabelRow& row)
    : GraphLabelMarkup(markup, row.tag, row.order),
      m_row(row),
      m_penBox(BlackPenBoxes()),
      m_fontBox(DefaultFont(row.fontHeight, row.fontPoints)),
      m_brushBox(WhiteBrush()) {}

void GraphLabelBoxes::CreateGridProps(GraphObject* owner, QevmsgField& markupNode) {
  // A label that already has its node keeps it, so a second call does not declare another one
  // under the markup.
  QevmsgField node = m_nodeLabel.IsField() ? QevmsgField(m_nodeLabel) : markupNode.DeclareItem(m_row.tag);
  GraphLabel::CreateGridProps(owner, node);
  // Each holder offers its present value and is then bound to the node it gets back. Take depends
  // on this binding to recognise the label's own nodes.
  m_penBox.Bind(node.DeclareItem(L"PenBox", m_penBox));
  LOGFONTcrx font = m_fontBox.Get();
  m_fontBox.Bind(LOGFONTcrxDeclareItem(node, L"FontBox", font));
  m_brushBox.Bind(node.DeclareItem(L"BrushBox", m_brushBox));
  // kept like the other three: the user's size must outlive a rebuild of the chart
  if (m_row.arrow) m_nArrowSize.Bind(node.DeclareItem(L"ArrowSize", m_nArrowSize.c_data()));
}

// Finds the label's node in one of two ways, depending on the row, and then reads the settings it
// contains. A setting that is absent from the tree leaves the present value alone.
void GraphLabelBoxes::PasteGridProps(QevmsgField& tree, int flags) {
  QevmsgField from;
  if (m_row.pasteNeedsLabelTree) {
    if (!iequals(tree.c_name(), L"GraphLabel")) return;
    const QevmsgData& d = tree.c_data();
    // The text check comes first, so c_wstr is compared just for text data. A label tree of
    // another tag is printed to stdout and nothing is pasted.
    if (!d.IsText() || !iequals(d.c_wstr(), m_row.tag)) {
      tree.Print(stdout);
      return;
    }
    from.Seat(tree);
  } else {
    // Here the tree is a parent, and the label's node is the entry named after the row's tag.
    // Without such an entry the paste does nothing.
    from = tree.SelectItem(m_row.tag);
    if (!from.IsField()) return;
  }
  if (QevmsgField f = from.SelectItem(L"PenBox"); f.IsField()) m_penBox.Set(RecordOf<LOGPEN>(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"FontBox"); f.IsField()) m_fontBox.Set(RecordOf<LOGFONTcrx>(f.c_data()));
  if (QevmsgField f = from.SelectItem(L"BrushBox"); f.IsField()) m_brushBox.Set(RecordOf<LOGBRUSHcrx>(f.c_data()));
  if (m_row.arrow)
    if (QevmsgField f = from.SelectItem(L"ArrowSize"); f.IsField()) SetArrowSize(f.c_int());
  GraphLabel::PasteGridProps(from, flags);
}

// Returns 1 for a setting handled here and otherwise whatever the base class answers. An ArrowSize
// item reaches the base class when the row carries no arrow.
int GraphLabelBoxes::UpdateGridProps(const QevmsgField& item, DWORD flags) {
  QevmsgField f(item);
  const wchar_t* name = f.c_name();
  if (iequals(name, L"PenBox")) {
    Take<LOGPEN>(m_penBox, item);
  } else if (iequals(name, L"FontBox")) {
    Take<LOGFONTcrx>(m_fontBox, item);
  } else if (iequals(name, L"BrushBox")) {
    Take<LOGBRUSHcrx>(m_brushBox, item);
  } else if (m_row.arrow && iequals(name, L"ArrowSize")) {
    // The setter limits the value to 0 to 200, so an item holding 250 is stored as 200 and one
    // holding -5 as 0.
    SetArrowSize(item.c_data().c_int());
  } else {
    return GraphLabel::UpdateGridProps(item, flags);
  }
  return 1;
}

void GraphLabelBoxes::DoDraw(CDC* dc, plat::Graphics& gr) {
  // Either of the two bits in 0x201 is enough to draw; the legend is skipped when both are clear.
  if (!(StateFlags() & 0x201u)) return;
  GraphLabel::DoDraw(dc, gr);
  const plat::FontHandle font = LabelFont(dc);
  if (!font) return;
  const std::wstring tag = Markup() ? Markup()->GetLabelTag() : std::wstring();
  // The legend word takes the label font's colour and the bracketed tag the box font's colour.
  // With no markup the tag is empty and the brackets still appear.
  DoDraw_TitleValue(gr, font, m_row.legend, COLORREF2ARGB(GetLabelFont().textColor), L"(" + tag + L")",
                    COLORREF2ARGB(m_fontBox.Get().textColor));
}

CMFCPropertyGridProperty* GraphLabelBoxes::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                               CMFCPropertyGridProperty* group) {
  if (!pane) return nullptr;
  if (m_row.paneName) pane->SetComboTag(m_row.paneName);
  QevmsgField marker(L"attrs");
  // The row's marker travels as an attribute with each cosmetics item. It belongs to this local
  // field, so the attrs pointer is good for the calls in this method and no longer.
  marker.r_Attr().DeclareItem(m_row.marker, QevmsgData(L"", hvx::kWText2));
  QevmsgAttr* attrs = &marker.r_Attr();
  CMFCPropertyGridProperty* cos = pane->AddGroup_HEADING(group, L"Cosmetics", m_row.cosmetics);
  pane->AddItem_PEN(cos, m_penBox.Item(), L"Pen", m_row.penText, attrs);
  pane->AddItem_FONTcrx(cos, m_fontBox.Item(), L"Font", m_row.fontText, attrs);
  pane->AddItem_BRUSHcrx(cos, m_brushBox.Item(), L"Brush", m_row.brushText, attrs);
  // The spin limits repeat the range in SetArrowSize; change both together.
  if (m_row.arrow) pane->AddItem_SPIN(cos, m_nArrowSize.Item(), 0, 200, L"Arrow Size", L"Arrow size in pixels", attrs);
  LatchWithZypropsWnd_Common(pane, group);
  return m_row.arrow ? group : nullptr;
}

wxMenu* GraphLabelBoxes::DoContextMenu(wxWindow*, const CPoint&) { return LoadMenu(m_row.menu); }

void GraphLabelBoxes::DoLabelProperties(ZypeerTarget* target, unsigned code, int force) {
  // Compares the row's address, not its contents, so a label made with a copy of the announcements
  // row would take the base class path.
  if (&m_row != &kAnnounceLabelRow) {
    GraphLabel::DoLabelProperties(target, code, force);
    return;
  }
  // A forced call releases the page and builds it again; an unforced one leaves a page that is
  // already loaded as it is.
  if (force)
    m_props.Release();
  else if (m_props.IsLoaded(this, m_guid))
    return;
  CZypropertiesWnd* pane = m_props.CreatePropList(this, m_guid, code);
  if (!pane) return;
  LatchWithZypropsWnd(pane, nullptr);
  pane->OnExpandAllProperties();
}

// --- painting and hit tests -----------------------------------------------------------------------

void PaintBoxItems(GraphMarkup& markup, GraphLabelBoxes& label, SBoxItemList& items, CDC* dc, plat::Graphics& gr,
                   int arrowRow, const CRect* cull) {
  GraphAxis* ax = markup.GetMapAxisX();
  GraphAxis* ay = markup.GetMapAxisY();
  // Cleared before the first return, so a painting that stops early leaves no item marked as
  // drawn. Without a cull rectangle the flag is not touched at all.
  if (cull)
    for (auto& it : items) it->drawn = 0;
  if (!ax) return;
  gr.setSmoothingMode(4);
  plat::GpPen pen;
  GDIp_SetPen(pen, label.GetPenBox());
  plat::GpBrush fill;
  GDIp_SetBrush(fill, label.GetBrushBox());
  // The callout is filled with opaque white and then the brush: one opaque fill of the brush
  // already laid over white gives the same box in one pass.
  fill.color = GDIp_OverWhite(fill.color);
  const int dpi = dc ? dc->dpi() : 96;
  plat::FontHandle font = plat::Font::fromRecord(label.GetFontBox(), dpi);
  // The device context's own font stands in when the record gives none. With neither, captions
  // cannot be measured, so no box is placed or drawn.
  if (!font && dc) font = dc->font();
  if (!font) return;
  const plat::ARGB text = COLORREF2ARGB(label.GetLabelFont().textColor);
  for (auto& p : items) {
    SBoxItem& it = *p;
    if (!it.shown) continue;
    const double b = it.begin, e = it.end;
    // a range without both dates has no place on the chart
    if (b == MARKUP_MISSING || e == MARKUP_MISSING) {
      // An empty rectangle holds no point under HitBoxItem's test, so an item without dates cannot
      // be clicked.
      it.box = CRect(0, 0, 0, 0);
      continue;
    }
    // The question mark is stored in the item itself, so after a painting RemoveBoxItems matches
    // an unnamed item as "?".
    if (it.name.empty()) it.name = L"?";
    // The caption is measured again just when its text or the font object differs from the last
    // time.
    if (it.measuredFont != font.get() || it.measuredFor != it.name) {
      const CRect size = GDIp_MeasureString(gr, it.name, font);
      it.measuredW = size.Width();
      it.measuredH = size.Height();
      it.measuredFor = it.name;
      it.measuredFont = font.get();
    }
    const int w = it.measuredW, h = it.measuredH;
    // Centres the box on the middle of the range: with dates 45000 and 45010 and a caption 61
    // wide, the left edge is 30 pixels left of the position of 45005.
    const int left = ax->Axis2devX((b + e) * 0.5, 0) - w / 2;
    const double v = it.value;
    // For a caption 14 high, an item without a value, or a chart without a Y axis, gets its top at
    // row 28. A value at row 200 puts the top at 207, just below it.
    const int top = (v == MARKUP_MISSING || !ay) ? 2 * h : ay->Axis2devY(v, 0) + h / 2;
    it.box = CRect(left, top, left + w, top + h);
    // The rectangle is already stored, so skipping here leaves out the painting but not the hit
    // test.
    if (cull && !RECT_Overlap(it.box, *cull)) continue;
    GDIp_DrawPointerBox(gr, pen, it.box.left, it.box.top, it.box.right, it.box.bottom, arrowRow, &fill);
    gr.drawString(it.name, font, plat::PointF{static_cast<float>(left), static_cast<float>(top)}, text);
    if (cull) it.drawn = 1;
  }
}

// Left and top edges count as inside, right and bottom do not: a box from 100 to 161 holds column
// 160 but not 161. Items not yet painted have an empty box and are passed over.
int HitBoxItem(const SBoxItemList& items, const CPoint& pt) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SBoxItem& it = *items[i];
    if (!it.shown) continue;
    const CRect& r = it.box;
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

int RemoveBoxItems(SBoxItemList& items, const wchar_t* wildcard) {
  int n = 0;
  for (auto it = items.begin(); it != items.end();) {
    // A null wildcard stands for "*". Erasing destroys the item, so a caller that keeps a plain
    // pointer to one, such as a selection, must drop it first.
    if (CString_Wildcard((*it)->name, wildcard ? wildcard : L"*", 0)) {
      it = items.erase(it);
      ++n;
    } else {
      ++it;
    }
  }
  return n;
}
