// The wx side of the set editors: the colour chooser, the main frame as the presets dialog
// moves it, and the entry points the program's commands call.
#include <wx/colordlg.h>
#include <wx/display.h>
#include <wx/toplevel.h>

#include "dialogs/sets/datedsets.h"
#include "dialogs/sets/presetsdlg.h"

bool ChooseGdiColour(std::uint32_t& colour) {
  const wxColour initial(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  const wxColour chosen = wxGetColourFromUser(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, initial);
  if (!chosen.IsOk()) return false;
  colour = static_cast<std::uint32_t>(chosen.Red()) | (static_cast<std::uint32_t>(chosen.Green()) << 8) |
           (static_cast<std::uint32_t>(chosen.Blue()) << 16);
  return true;
}

namespace {
resizegeom::Box BoxOf(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
}  // namespace

resizegeom::Box WxResizeHost::Window() { return m_frame ? BoxOf(m_frame->GetScreenRect()) : resizegeom::Box{}; }

resizegeom::Box WxResizeHost::ViewArea() {
  if (!m_view) return {};
  const wxSize s = m_view->GetClientSize();
  return {0, 0, s.x, s.y};
}

resizegeom::Box WxResizeHost::Screen() {
  // the display that holds the frame; the first one when it lies on none
  int index = m_frame ? wxDisplay::GetFromWindow(m_frame) : wxNOT_FOUND;
  if (index == wxNOT_FOUND) index = 0;
  return BoxOf(wxDisplay(static_cast<unsigned>(index)).GetGeometry());
}

void WxResizeHost::Move(const resizegeom::Box& w) {
  if (!m_frame) return;
  m_frame->SetSize(w.left, w.top, w.Width(), w.Height());
  // the view's size is read right after: lay the children out now
  m_frame->Layout();
  m_frame->Refresh();
}

int RunResizingDialog(const QevmsgField& config, wxTopLevelWindow* frame, wxWindow* tabArea) {
  WxResizeHost host(frame, tabArea);
  QVAppResizingDlg dlg(config);
  dlg.host = &host;
  return dlg.DoModal(frame);
}
