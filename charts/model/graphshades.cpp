/*
 * Shades ranges of the x axis as coloured rectangles on a chart form and finds the one under a
 * point. The container owns a list of items, edited by series tag and item tag, and hangs their
 * property nodes under its own. On a draw it hands its two axes to the items it will show, and
 * each item turns its begin and end into a pixel rectangle. That rectangle stays as the item's
 * object rectangle, so hit tests answer from the last draw.
 */
#include "charts/model/graphshades.h"

#include <algorithm>
#include <cfloat>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "uihelpers/gdirecords.h"
#include "uihelpers/texthelpers.h"
#include "platform/text.h"

namespace {


LOGFONTcrx ShadeFont(std::int32_t height, std::uint32_t marker, std::int32_t pointSize) {
  LOGFONTcrx f{};
  f.lf.lfHeight = height;
  f.lf.lfWeight = 400;
  f.lf.lfOutPrecision = 7;
  f.lf.lfPitchAndFamily = 2;
  LOGFONT_SetFaceName(f.lf, L"Arial");
  f.marker = marker;
  f.textColor = 0;
  f.pointSize = pointSize;
  return f;
}

LOGBRUSHcrx ShadeBrush() {
  LOGBRUSHcrx b{};
  b.opacity = 40;
  b.enabled = 1;
  return b;
}

LOGPEN ShadePen() {
  LOGPEN p{};
  p.lopnWidth = {1, 1};
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GraphShadeItem

GraphShadeItem::GraphShadeItem(std::uint64_t seriesTag, const wchar_t* itemTag, bool isPrivate)
    : m_bPrivate(isPrivate),
      m_nSeriesTag(seriesTag),
      m_strItemTag(itemTag ? itemTag : L""),
      m_begin(axis::kNoValue),
      m_end(axis::kNoValue),
      m_yMin(axis::kNoValue),
      m_yMax(axis::kNoValue),
      m_pen(ShadePen()),
      m_brush(ShadeBrush()),
      m_font(ShadeFont(-16, 3300, 12)) {
  // Never drawn yet: nothing to hit.
  m_rect = CRect(0, 0, 0, 0);
}

GraphShadeItem::~GraphShadeItem() {
  // Gives back the reference taken in Attach2Form.
  if (m_pForm) m_pForm->Release();
}

void GraphShadeItem::CreateGridProps(GraphObject* parent, QevmsgField& tree) {
  // Peers send tags that are patterns ("Q*"); such a tag names no stored item.
  if (!m_nodeOwn.IsField() && tree.IsField() && Qevmsg_IsValidItemname(m_strItemTag.c_str())) {
    // Seated once: a later call finds the node in place and declares nothing. Without a usable
    // tree the item still works, but has no node of its own.
    QevmsgField item = tree.DeclareItem(m_strItemTag.c_str(), QevmsgData(m_stored, sizeof m_stored, hvx::kRecord));
    m_nodeOwn.Seat(item);
  }
  QevmsgField own(m_nodeOwn);
  GraphObject::CreateGridProps(parent, own);
}

// Changes nothing itself; it returns 1 when the edited entry is one of these four names and 0 for
// the rest.
int GraphShadeItem::UpdateGridProps(const QevmsgField& item, DWORD) {
  for (const wchar_t* name : {L"ItemTag", L"Description", L"Begin", L"End"})
    if (plat::iequals(item.c_name(), name)) return 1;
  return 0;
}

CMFCPropertyGridProperty* GraphShadeItem::LatchWithZypropsWnd(CZypropertiesWnd* pane,
                                                              CMFCPropertyGridProperty* parent) {
  if (!pane) return nullptr;
  return pane->AddGroup_HEADING(parent, L"Shades Item", L"Shades Item property details");
}

// The new form is referenced before the old one is released, so attaching the same form again
// cannot drop its last reference. Null detaches.
void GraphShadeItem::Attach2Form(GraphForm* form) {
  if (form) form->AddRef();
  if (m_pForm) m_pForm->Release();
  m_pForm = form;
}

void GraphShadeItem::ClearBand() { m_rect = CRect(0, 0, 0, 0); }

void GraphShadeItem::DoDraw(CDC* dc, plat::Graphics&) {
  if (!dc || !m_pAxisX || !m_pAxisY) {
    ClearBand();
    return;
  }
  const double lo = m_pAxisX->ScaledLimitMin(), hi = m_pAxisX->ScaledLimitMax();
  // A band that only touches a limit is out: with limits 10 to 20, a band from 20 to 25 is
  // skipped, while one from 5 to 15 is drawn from 10 to 15.
  if (m_begin >= hi || lo >= m_end) {
    // Out of view: an old band must not catch the mouse.
    ClearBand();
    return;
  }
  SafeCDC keep(dc);
  dc->selectBrush(plat::GdiBrush{m_colour & 0xFFFFFFu});
  dc->selectPen(plat::GdiPen{m_colour & 0xFFFFFFu, 1});
  const int left = m_pAxisX->Axis2devX(std::max(lo, m_begin), 0);
  const int right = m_pAxisX->Axis2devX(std::min(hi, m_end), 0);
  const int bottom = m_pAxisY->GetOriginY() - 4;
  m_rect = CRect(left, 4, right, bottom);
  CDC_Rect(dc, &m_rect, 1);
  // Only private items carry their tag as text; the others end with the plain band.
  if (!m_bPrivate) return;
  const LOGFONTcrx font = m_font.Get();
  dc->selectFont(plat::Font::fromRecord(font, dc->dpi()));
  dc->setTextColor(font.textColor);
  // The tag stands on the band's bottom edge, on white so it reads over any band colour.
  dc->setBkMode(plat::OPAQUE);
  dc->setBkColor(RGB(255, 255, 255));
  CDC_TextOut(dc, left, bottom, m_strItemTag, plat::TA_BOTTOM);
}

// ---------------------------------------------------------------------------------------------
// GraphFormShades

GraphFormShades::GraphFormShades(const wchar_t* tag, bool isPrivate)
    : m_bPrivate(isPrivate),
      m_strTag(tag ? tag : L""),
      m_ext{axis::kNoValue, axis::kNoValue, axis::kNoValue, axis::kNoValue},
      m_pen(ShadePen()),
      m_brush(ShadeBrush()),
      m_font(ShadeFont(12, 0, 0)) {}

GraphFormShades::~GraphFormShades() {
  while (!m_items.IsEmpty()) m_items.RemoveHead()->Release();
  if (m_pForm) m_pForm->Release();
  m_pForm = nullptr;
}

void GraphFormShades::CreateGridProps(GraphObject* parent, QevmsgField& tree) {
  // Must run before items are appended if they are to get nodes, since AppendItem declares each
  // one under this node.
  if (!m_nodeOwn.IsField() && tree.IsField()) m_nodeOwn.Seat(tree.DeclareItem(L"DSeriesShades"));
  QevmsgField own(m_nodeOwn);
  GraphObject::CreateGridProps(parent, own);
}

void GraphFormShades::Attach2Form(GraphForm* form) {
  if (form) form->AddRef();
  if (m_pForm) m_pForm->Release();
  m_pForm = form;
}

int GraphFormShades::AppendItem(std::uint64_t seriesTag, const wchar_t* itemTag, double begin, double end,
                                double yMin, double yMax, COLORREF colour, int enabled) {
  // The new item's initial reference passes to the list; RemoveItem or the destructor releases it.
  // Tags are not checked for duplicates, so an equal tag adds a second band.
  auto* item = new GraphShadeItem(seriesTag, itemTag, m_bPrivate);
  QevmsgField own(m_nodeOwn);
  item->CreateGridProps(this, own);
  m_items.AddTail(item);
  item->ValueXmin() = begin;
  item->ValueXmax() = end;
  item->ValueYmin() = yMin;
  item->ValueYmax() = yMax;
  item->Colorref() = colour;
  item->SetEoD(enabled);
  return 1;
}

// Returns the number removed. The pattern may hold wildcards: "Q*" takes Q1 and Q2 of this series,
// and null takes all of the series' items.
int GraphFormShades::RemoveItem(std::uint64_t seriesTag, const wchar_t* pattern) {
  int n = 0;
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) {
    ItemList::Pos cur = p;
    // Steps p on before the removal, so the walk does not continue from a removed position.
    GraphShadeItem* item = m_items.GetNext(p);
    if (item->GetSeriesTag() != seriesTag || !CString_Wildcard(item->GetItemTag(), pattern ? pattern : L"*", 0))
      continue;
    m_items.RemoveAt(cur);
    item->Release();
    ++n;
  }
  return n;
}

int GraphFormShades::UpdateItem(std::uint64_t seriesTag, const wchar_t* itemTag, double begin, double end,
                                double yMin, double yMax, COLORREF colour, int enabled) {
  // Removal comes first, or the new item would match its own tag and go too. The replacement joins
  // at the tail, so it is drawn last, and a tag that matched nothing is simply added.
  RemoveItem(seriesTag, itemTag);
  return AppendItem(seriesTag, itemTag, begin, end, yMin, yMax, colour, enabled);
}

GraphShadeItem* GraphFormShades::GetItem(const CPoint& pt) const {
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) {
    GraphShadeItem* item = m_items.GetNext(p);
    const CRect& r = item->GetObjectRect();
    // Left and top edges count, right and bottom do not, so the emptied rectangle 0,0,0,0 matches
    // no point. Where bands overlap, the one earliest in the list is returned.
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return item;
  }
  return nullptr;
}

void GraphFormShades::DoDraw(CDC* dc, plat::Graphics& gr) {
  for (ItemList::Pos p = m_items.GetHeadPosition(); p;) {
    GraphShadeItem* item = m_items.GetNext(p);
    // A private container draws its disabled items as well. Otherwise a disabled item loses its
    // old rectangle, so GetItem cannot find it where it once stood.
    if (!m_bPrivate && !item->IsEoD()) {
      item->ClearBand();
      continue;
    }
    item->SetMapAxisX(m_pAxisX);
    item->SetMapAxisY(m_pAxisY);
    item->DoDraw(dc, gr);
  }
}
