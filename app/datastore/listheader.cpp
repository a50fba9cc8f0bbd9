/*
 * Draws a header above a list that has none, in a serif font small enough for its captions.
 * CListHeaderStrip owns the placement: Build sets the font before it adds the columns and measures
 * the height, and Sync shifts the header whenever the list paints at a new scroll position.
 * CListHeader turns mouse drags on a column border into new widths for itself and the list.
 */
#include "app/datastore/listheader.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include "platform/text.h"

// The named face goes into the pattern first, so fontconfig prefers it. A null or empty face
// leaves the serif entry alone, and a failed match returns "serif".
std::wstring SerifFamilyFor(const wchar_t* face) {
  std::wstring family = L"serif";
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return family;
  const std::string utf8 = plat::to_utf8(face ? face : L"");
  if (!utf8.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  // after the named face: fontconfig's serif family, so that a face it does not know is drawn
  // with serifs as designed rather than with the default sans face
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("serif"));
  // FcFontMatch expects both substitutions to have been made on the pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* name = nullptr;
    // The name points into the match, so it is copied before the match is destroyed.
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
      family = plat::from_utf8(reinterpret_cast<const char*>(name));
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return family;
}

wxFont ListHeaderFont(const wchar_t* face, int pixels, const std::vector<ListHeaderColumn>& cols) {
  const wxString family(SerifFamilyFor(face));
  wxBitmap scratch(8, 8);
  wxMemoryDC dc(scratch);
  wxFont font;
  // Sizes under 8 start at 8, and if no size fits, the font of 8 pixels is returned.
  for (int px = std::max(pixels, 8); px >= 8; --px) {
    font = wxFont(wxFontInfo(wxSize(0, px)).FaceName(family));
    dc.SetFont(font);
    const bool fits = std::all_of(cols.begin(), cols.end(), [&](const ListHeaderColumn& c) {
      // A column 55 pixels wide takes a caption of at most 49, since 2 * 3 are padding.
      return dc.GetTextExtent(wxString(c.caption)).x + 2 * kListHeaderPad <= c.width;
    });
    if (fits) break;
  }
  return font;
}

CListHeader::CListHeader(wxWindow* parent, wxListCtrl* list) : CHeaderCtrlEx(parent), m_list(list) {
  Bind(wxEVT_LEFT_DOWN, &CListHeader::OnMouse, this);
  Bind(wxEVT_LEFT_UP, &CListHeader::OnMouse, this);
  Bind(wxEVT_MOTION, &CListHeader::OnMouse, this);
  // Capture can be taken away without a button release, which would leave the drag running.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = -1; });
}

// A border at 100 answers to x from 97 to 103. Where two borders are that close, the left column
// wins.
int CListHeader::BorderAt(int x) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    const wxRect r = GetItemRect(i);
    if (std::abs(x - r.GetRight()) <= 3) return i;
  }
  return -1;
}

void CListHeader::OnMouse(wxMouseEvent& e) {
  const int x = e.GetX();
  if (e.LeftDown()) {
    m_dragging = BorderAt(x);
    if (m_dragging >= 0) CaptureMouse();
    return;
  }
  if (e.LeftUp()) {
    if (m_dragging >= 0 && HasCapture()) ReleaseMouse();
    m_dragging = -1;
    return;
  }
  if (m_dragging >= 0 && e.Dragging()) {
    // Dragging past the column's left edge gives 0 and not a negative width.
    const int width = std::max(0, x - GetItemRect(m_dragging).GetLeft());
    SetItemWidth(m_dragging, width);
    if (m_list) m_list->SetColumnWidth(m_dragging, width);
    // The extra width keeps the strip covered after Sync has moved the header to the left.
    SetSize(GetBestSize().x + 2000, GetSize().y);
    return;
  }
  SetCursor(BorderAt(x) >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
}

CListHeaderStrip::CListHeaderStrip(wxWindow* parent, wxListCtrl* list)
    : wxPanel(parent, wxID_ANY), m_list(list), m_header(new CListHeader(this, list)) {
  // the list scrolls sideways under the header: the header follows at each paint
  for (wxWindow* child : m_list->GetChildren())
    child->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
      // Lets the list's own painting run as well.
      e.Skip();
      Sync();
    });
}

// The list must have its columns already, since the widths are read from it.
void CListHeaderStrip::Build(const std::vector<ListHeaderColumn>& cols, const wchar_t* face, int pixels) {
  m_header->SetFont(ListHeaderFont(face, pixels, cols));
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const int at = static_cast<int>(i);
    m_header->InsertItem(at, cols[i].caption, m_list->GetColumnWidth(static_cast<long>(i)), cols[i].format);
    m_header->SetOwnerDraw(at);
  }
  const wxSize best = m_header->GetBestSize();
  SetMinSize(wxSize(-1, best.y));
  m_header->SetSize(0, 0, best.x + 2000, best.y);
}

void CListHeaderStrip::Sync() {
  int offset = 0;
  wxRect r;
  // Scrolled 40 pixels, the top row starts at -40, which gives offset 40. An empty list has no row
  // to measure and counts as unscrolled.
  if (m_list->GetItemCount() > 0 && m_list->GetItemRect(m_list->GetTopItem(), r)) offset = -r.x;
  if (offset == m_offset) return;
  m_offset = offset;
  m_header->Move(-offset, 0);
}
