/*
 * Implements a column header that paints itself, and the guarded paint entry of CefCtrl. The
 * header keeps its columns in m_cols, and setters change that list and request a repaint if the
 * window exists, so columns can be set up before Create. OnPaint clears the window and hands over
 * to PaintTo, which sends owner-drawn columns to DrawItem and draws the others with the native
 * renderer. CefCtrl::OnPaintMessage calls OnPaint and turns what it throws into a cancelled
 * Zypevent.
 */
#include "uicontrols/smallctrls.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "halvex/halvex.h"

CHeaderCtrlEx::CHeaderCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  Create(parent, id, pos, size);
}

CHeaderCtrlEx::~CHeaderCtrlEx() = default;

bool CHeaderCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!wxControl::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
  // Tells wx that OnPaint fills the whole window, which avoids a separate erase and its flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CHeaderCtrlEx::OnPaint, this);
  return true;
}

int CHeaderCtrlEx::InsertItem(int index, const std::wstring& caption, int width, int format) {
  // An index out of range is moved to the nearest end: -1 inserts at the front, a large value
  // appends. The returned index is the one really used, and columns at or after it move up by one.
  index = std::clamp(index, 0, GetItemCount());
  m_cols.insert(m_cols.begin() + index, Column{caption, width, format});
  if (GetHandle()) Refresh();
  return index;
}

std::wstring CHeaderCtrlEx::GetItemText(int column) const {
  return column >= 0 && column < GetItemCount() ? m_cols[column].caption : std::wstring();
}

// Returns -1 for a column that does not exist, which SetOwnerDraw relies on to tell it from a
// format of 0.
int CHeaderCtrlEx::GetItemFormat(int column) const {
  return column >= 0 && column < GetItemCount() ? m_cols[column].format : -1;
}

int CHeaderCtrlEx::SetItemFormat(int column, int format) {
  if (column < 0 || column >= GetItemCount()) return 0;
  m_cols[column].format = format;
  if (GetHandle()) Refresh();
  return 1;
}

// The left edge is the sum of the widths before the column: with widths 50, 80 and 30, column 2
// starts at x 130. A column out of range gives an empty rectangle.
wxRect CHeaderCtrlEx::GetItemRect(int column) const {
  int x = 0;
  for (int i = 0; i < column && i < GetItemCount(); ++i) x += m_cols[i].width;
  const int h = GetHandle() ? GetClientSize().y : DoGetBestSize().y;
  return column >= 0 && column < GetItemCount() ? wxRect(x, 0, m_cols[column].width, h) : wxRect();
}

int CHeaderCtrlEx::SetItemWidth(int column, int width) {
  if (column < 0 || column >= GetItemCount()) return 0;
  // Negative widths become 0, so a column can vanish but cannot pull later ones to the left.
  m_cols[column].width = std::max(width, 0);
  if (GetHandle()) Refresh();
  return 1;
}

int CHeaderCtrlEx::SetOwnerDraw(int column) {
  const int format = GetItemFormat(column);
  if (format < 0) return 0;
  // The flag is added to the existing format, so the column keeps its alignment bits.
  return SetItemFormat(column, format | HDF_OWNERDRAW);
}

void CHeaderCtrlEx::DrawItem(DRAWITEMSTRUCT* item) {
  if (!item || !item->hDC) return;
  wxDC& dc = *item->hDC;
  // The caption is read into a buffer of 256 characters: longer captions are cut to 255.
  std::wstring caption = GetItemText(item->itemID);
  if (caption.size() > 255) caption.resize(255);
  const wxFont old = dc.GetFont();
  // The control's own font counts only once the window exists and m_hasFont is set; otherwise the
  // default GUI font is used.
  dc.SetFont(GetHandle() && m_hasFont ? GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  // A raised push-button frame.
  const wxRect r = item->rcItem;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(r);
  // The highlight lines come first, so the dark bottom line drawn later takes over the lower left
  // corner. The shadow lines then run one pixel inside the dark ones, giving the right and bottom
  // sides a double edge.
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
  dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
  dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
  dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom() + 1);
  dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight(), r.GetBottom());
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.DrawLine(r.GetRight() - 1, r.GetTop() + 1, r.GetRight() - 1, r.GetBottom());
  dc.DrawLine(r.GetLeft() + 1, r.GetBottom() - 1, r.GetRight() - 1, r.GetBottom() - 1);
  // The caption centred horizontally.
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // Keeps a caption wider than its column from running into the next one.
  wxDCClipper clip(dc, r);
  dc.DrawLabel(wxString(caption), r, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
  // Hands the DC back with the font it came with, or with the system font if it had none.
  dc.SetFont(old.IsOk() ? old : wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT));
}

void CHeaderCtrlEx::PaintTo(wxDC& dc) {
  for (int i = 0; i < GetItemCount(); ++i) {
    const wxRect r = GetItemRect(i);
    if (m_cols[i].format & HDF_OWNERDRAW) {
      DRAWITEMSTRUCT item;
      item.hDC = &dc;
      item.itemID = i;
      item.rcItem = r;
      DrawItem(&item);
      continue;
    }
    // The platform's own header look.
    wxHeaderButtonParams params;
    params.m_labelText = wxString(m_cols[i].caption);
    // Only the low two bits are compared, so other flags in the format do not disturb the
    // alignment. Any value but right and centre is drawn on the left.
    params.m_labelAlignment = (m_cols[i].format & 3) == HDF_RIGHT    ? wxALIGN_RIGHT
                              : (m_cols[i].format & 3) == HDF_CENTER ? wxALIGN_CENTER
                                                                      : wxALIGN_LEFT;
    wxRendererNative::Get().DrawHeaderButton(this, dc, r, 0, wxHDR_SORT_ICON_NONE, &params);
  }
}

wxSize CHeaderCtrlEx::DoGetBestSize() const {
  int w = 0;
  for (const auto& c : m_cols) w += c.width;
  // Without a window there is no font to measure, so a fixed height of 22 is used; GetItemRect
  // falls back on it too.
  const int h = GetHandle() ? GetCharHeight() + 8 : 22;
  return wxSize(std::max(w, 20), h);
}

void CHeaderCtrlEx::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  PaintTo(dc);
}

int CefCtrl::Create(const wchar_t*, const wchar_t*, unsigned long, const wxRect&, wxWindow*, unsigned, void*) {
  return 1;
}

void CefCtrl::OnPaint() {}

void CefCtrl::OnPaintMessage() {
  // Zypevents are thrown as pointers and are caught as such. Standard exceptions are converted
  // first, and anything else gets a new error event, so all three paths end with the module name
  // set and Cancel called.
  try {
    OnPaint();
  } catch (Zypevent* e) {
    e->Module_(L"CefCtrl::OnPaint");
    e->Cancel();
  } catch (const std::exception& ex) {
    Zypevent* e = Zypevent_catch(ex);
    e->Module_(L"CefCtrl::OnPaint");
    e->Cancel();
  } catch (...) {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
    e->Module_(L"CefCtrl::OnPaint")->Message(L"Unknown exception");
    e->Cancel();
  }
}
