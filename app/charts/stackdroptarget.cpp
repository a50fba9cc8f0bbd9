/*
 * Turns the window's drag-and-drop events into the view's drag-over and drop calls. Entering notes
 * the offered formats in m_drag, and each move asks the view about them. The drop fetches the
 * bytes, repacks them as a COleDataObject and asks the view once more before handing them over.
 * Leaving or delivering empties m_drag. Once Detach has cleared the view, drags and drops are
 * refused.
 */
#include "app/charts/stackdroptarget.h"

#include <wx/utils.h>

#include "app/charts/stackintake.h"
#include "app/charts/stackview.h"

namespace {

// The order is shared with m_formats: entry i here describes object i there, so both must keep the
// same length. The first entry becomes the preferred format.
constexpr unsigned kFormats[] = {charts::kDragOHLCvs, charts::kDragIndex, charts::kDragScriptPyw,
                                 charts::kDragScriptPya, CF_HDROP};

const wxDataFormat& UriList() {
  static const wxDataFormat f(wxString("text/uri-list"));
  return f;
}

wxDataFormat FormatOf(unsigned format) { return format == CF_HDROP ? UriList() : dragitem::DataFormat(format); }

DROPEFFECT ToEffect(wxDragResult r) {
  switch (r) {
    case wxDragCopy: return DROPEFFECT_COPY;
    case wxDragMove: return DROPEFFECT_MOVE;
    case wxDragLink: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
  }
}

// Tests the bits in a fixed order, so a mask holding both copy and move comes back as a copy.
wxDragResult ToResult(DROPEFFECT e) {
  if (e & DROPEFFECT_COPY) return wxDragCopy;
  if (e & DROPEFFECT_MOVE) return wxDragMove;
  if (e & DROPEFFECT_LINK) return wxDragLink;
  return wxDragNone;
}

DWORD KeyState(wxDragResult asked) {
  // a move asked by the source is a drag without the copy key
  return asked == wxDragMove ? MK_LBUTTON | MK_SHIFT : MK_LBUTTON;
}

}  // namespace

ChartTabDropTarget::ChartTabDropTarget(CStackView* view) : m_view(view) {
  m_composite = new wxDataObjectComposite;
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    // The composite owns these objects and the drop target owns the composite; m_formats only
    // points into it, so nothing here is deleted by hand.
    m_formats[i] = new wxCustomDataObject(FormatOf(kFormats[i]));
    m_composite->Add(m_formats[i], i == 0);
  }
  SetDataObject(m_composite);
}

// Only the GTK build learns the offered format before the drop; elsewhere m_drag stays empty.
void ChartTabDropTarget::Offered() {
  m_drag.Empty();
#ifdef __WXGTK__
  const wxDataFormat offered(GTKGetMatchingPair(true));
  for (unsigned f : kFormats)
    if (offered == FormatOf(f)) m_drag.Offer(f);
#endif
}

wxDragResult ChartTabDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def) {
  if (!m_view) return wxDragNone;
  Offered();
  return OnDragOver(x, y, def);
}

wxDragResult ChartTabDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def) {
  if (!m_view) return wxDragNone;
  const DROPEFFECT e = m_view->OnDragOver(&m_drag, KeyState(def), CPoint(x, y));
  // the names of dragged files come only with the drop: a file list is let through until then
  if (e == DROPEFFECT_NONE && m_drag.IsDataAvailable(CF_HDROP)) return wxDragCopy;
  return e == DROPEFFECT_NONE ? wxDragNone : def;
}

void ChartTabDropTarget::OnLeave() { m_drag.Empty(); }

bool ChartTabDropTarget::OnDrop(wxCoord, wxCoord) { return m_view != nullptr; }

wxDragResult ChartTabDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
  // GetData copies the source's bytes into the composite, so it has to succeed before Deliver
  // reads them.
  if (!m_view || !GetData()) return wxDragNone;
  return Deliver(x, y, def);
}

wxDragResult ChartTabDropTarget::Deliver(wxCoord x, wxCoord y, wxDragResult asked) {
  COleDataObject data;
  const wxDataFormat got = m_composite->GetReceivedFormat();
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    // Only the object of the received format holds this drop's bytes; the others are passed over.
    if (got != FormatOf(kFormats[i])) continue;
    const auto* bytes = static_cast<const char*>(m_formats[i]->GetData());
    const std::size_t size = bytes ? m_formats[i]->GetSize() : 0;
    if (kFormats[i] == CF_HDROP)
      data.SetFiles(ParseUriList(std::string_view(bytes ? bytes : "", size)));
    else
      data.SetData(kFormats[i], std::vector<std::uint8_t>(bytes, bytes + size));
  }
  m_drag.Empty();
  const CPoint point(x, y);
  // The view is asked again because only now does it see the real content, such as the file names.
  const DROPEFFECT offered = m_view->OnDragOver(&data, KeyState(asked), point);
  if (offered == DROPEFFECT_NONE) return wxDragNone;
  // the source's own effect is what the drop is: a move stays a move
  const DROPEFFECT effect = ToEffect(asked) ? ToEffect(asked) : offered;
  return m_view->OnDrop(&data, effect, point) ? ToResult(effect) : wxDragNone;
}

DROPEFFECT ChartTabDropTarget::DeliverForTest(unsigned format, const std::string& bytes, int x, int y,
                                              wxDragResult asked) {
  // SetData also sets the received format, which Deliver looks up, so the test follows the real
  // drop's path without a drag source.
  if (!m_view || !m_composite->SetData(FormatOf(format), bytes.size(), bytes.data())) return DROPEFFECT_NONE;
  return ToEffect(Deliver(x, y, asked));
}
