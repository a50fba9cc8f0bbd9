/*
 * Draws a date box with a label and a drop-down button, and opens a month calendar below it to
 * pick a day. A press on the date or button part creates a CCalendarPopup, which registers itself
 * in the picker's m_popup and m_popupOpen. A picked day goes back through SelectDay, which stores
 * it with SetDate, sends the picker's command to the application's top window and then closes the
 * popup. While m_popupOpen is set, SetDate from elsewhere leaves the stored date alone. The popup
 * is hidden at once but destroyed later, from the application's event queue.
 */
#include "uicontrols/ribbondatepicker.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/ribbon/bar.h>
#include <wx/settings.h>

#include "platform/text.h"
#include "platform/wxids.h"

namespace {

// The month is one-based in OleDateTime and zero-based in wxDateTime, so March goes from 3 to 2.
// The date must be valid; CreateAt puts the current time in place of an invalid one.
wxDateTime ToWx(const plat::OleDateTime& d) {
  return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(d.GetDay()), static_cast<wxDateTime::Month>(d.GetMonth() - 1),
                    d.GetYear());
}

// DrawLine leaves out its end point, while GetRight and GetBottom are the last pixels inside the
// rectangle. The +1 offsets make up for that, so the four lines cover every border pixel once. A
// sunken edge is the same drawing with the two colours swapped.
void DrawEdge(wxDC& dc, const wxRect& r, bool raised) {
  const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  const wxColour dark = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  dc.SetPen(wxPen(raised ? light : dark));
  dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
  dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetTop());
  dc.SetPen(wxPen(raised ? dark : light));
  dc.DrawLine(r.GetRight(), r.GetTop() + 1, r.GetRight(), r.GetBottom() + 1);
  dc.DrawLine(r.GetLeft() + 1, r.GetBottom(), r.GetRight(), r.GetBottom());
}

}  // namespace

CMFCRibbonDatePickerControl::CMFCRibbonDatePickerControl() : m_date(plat::OleDateTime::GetCurrentTime()) {}

CMFCRibbonDatePickerControl::CMFCRibbonDatePickerControl(wxWindow* parent, int commandId,
                                                         const std::wstring& label)
    : m_date(plat::OleDateTime::GetCurrentTime()) {
  Create(parent, commandId, label);
}

bool CMFCRibbonDatePickerControl::Create(wxWindow* parent, int commandId, const std::wstring& label) {
  m_commandId = commandId;
  if (!wxControl::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)) return false;
  SetLabel(wxString(label));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The tooltip text is read once here; a later change of that text needs another SetToolTip call.
  SetToolTip(wxString(GetToolTipText()));
  Bind(wxEVT_PAINT, &CMFCRibbonDatePickerControl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CMFCRibbonDatePickerControl::OnMouseDown, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    LayoutParts(GetClientRect());
    Refresh();
    e.Skip();
  });
  // DoGetBestSize also stores the label width that LayoutParts needs, so the size must be computed
  // before the parts are laid out.
  SetInitialSize(DoGetBestSize());
  LayoutParts(GetClientRect());
  return true;
}

CMFCRibbonDatePickerControl::~CMFCRibbonDatePickerControl() {
  // The popup outlives this call, because Close only queues its destruction; Close also clears the
  // link between the two objects.
  if (m_popup) m_popup->Close();
}

void CMFCRibbonDatePickerControl::SetDate(const plat::OleDateTime& date) {
  // An open calendar owns the date: a host that refreshes the control meanwhile cannot overwrite
  // it. The repaint is requested either way.
  if (!m_popupOpen) m_date = date;
  if (GetHandle()) Refresh();
}

void CMFCRibbonDatePickerControl::SetEnabled(bool enabled) {
  // A call that changes nothing returns early and spares the bar a new layout.
  if (!m_bar || m_disabled == !enabled) return;
  m_disabled = !enabled;
  m_bar->Realize();
  m_bar->Refresh(true);
  m_bar->Update();
  Refresh();
}

// Measures with the font already selected in dc and keeps the label width for LayoutParts. The 103
// extra pixels are a 6 pixel gap and 97 for the date part, button included: a label 40 wide gives
// a width of 143.
wxSize CMFCRibbonDatePickerControl::GetRegularSize(wxDC& dc) {
  const wxSize text = dc.GetTextExtent(GetLabel());
  m_labelWidth = text.x;
  return wxSize(text.x + 103, std::max(text.y + 6, 22));
}

// Unlike GetRegularSize this leaves m_labelWidth alone. The height is 22 up to a text height of
// 22, and the text height itself from 23 on.
wxSize CMFCRibbonDatePickerControl::GetSize(wxDC& dc) const {
  const wxSize text = GetLabel().empty() ? wxSize(0, 0) : dc.GetTextExtent(GetLabel());
  return wxSize(text.x + 123, text.y < 23 ? 22 : text.y);
}

wxSize CMFCRibbonDatePickerControl::DoGetBestSize() const {
  // The cast is needed because measuring updates m_labelWidth from a const method.
  auto* self = const_cast<CMFCRibbonDatePickerControl*>(this);
  wxClientDC dc(self);
  dc.SetFont(GetFont());
  return self->GetRegularSize(dc);
}

// With a client width of 143 and a label width of 40, the label covers x 0 to 45, the date part 46
// to 142 and the button 126 to 142. The button thus lies inside the date part, 17 pixels wide.
void CMFCRibbonDatePickerControl::LayoutParts(const wxRect& r) {
  m_rectLabel = r;
  m_rectLabel.SetRight(r.GetLeft() + m_labelWidth + 6 - 1);
  m_rectDate = wxRect(wxPoint(r.GetLeft() + m_labelWidth + 6, r.GetTop()), r.GetBottomRight());
  m_rectButton = wxRect(wxPoint(r.GetRight() - 17 + 1, r.GetTop()), r.GetBottomRight());
}

int CMFCRibbonDatePickerControl::HitTestPart(const wxPoint& pt) const {
  // The button must be tested first, since its rectangle is also part of m_rectDate.
  if (m_rectButton.Contains(pt)) return 1;
  if (m_rectDate.Contains(pt)) return 2;
  if (m_rectLabel.Contains(pt)) return 3;
  return 0;
}

void CMFCRibbonDatePickerControl::OnLButtonDown(const wxPoint& pt) {
  if (m_disabled) return;
  const int part = HitTestPart(pt);
  if (part == 1 || part == 2) ShowCalendarPopup();
}

void CMFCRibbonDatePickerControl::OnDraw(wxDC& dc, const wxRect& rect) {
  // The parts are laid out again for the rectangle given, so drawing and hit testing use the same
  // geometry.
  LayoutParts(rect);
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(m_disabled ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                                  : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  dc.DrawLabel(GetLabel(), m_rectLabel, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);

  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(m_rectDate);
  DrawEdge(dc, m_rectDate, false);
  std::wstring text;
  // Day comes first: 5 March 2024 is shown as 05/03/2024. An invalid date leaves the box empty.
  if (m_date.IsValid()) text = plat::wformat(L"%02d/%02d/%04d", m_date.GetDay(), m_date.GetMonth(), m_date.GetYear());
  wxRect textRect = m_rectDate;
  textRect.Deflate(4, 2);
  // Ends the text before the button, which overlaps the right end of the date part.
  textRect.SetRight(m_rectButton.GetLeft() - 1);
  dc.DrawLabel(wxString(text), textRect, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);

  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(m_rectButton);
  DrawEdge(dc, m_rectButton, true);
  const wxPoint c(m_rectButton.GetLeft() + m_rectButton.GetWidth() / 2, m_rectButton.GetTop() + m_rectButton.GetHeight() / 2);
  const wxPoint tri[3] = {wxPoint(c.x - 4, c.y - 1), wxPoint(c.x + 4, c.y - 1), wxPoint(c.x, c.y + 3)};
  const wxColour arrow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
  dc.SetPen(wxPen(arrow));
  dc.SetBrush(wxBrush(arrow));
  dc.DrawPolygon(3, tri);
}

void CMFCRibbonDatePickerControl::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxWindow* bg = GetParent() ? GetParent() : this;
  // With wxBG_STYLE_PAINT nothing else erases the background, so it is filled here, in the
  // parent's colour to blend in around the label.
  dc.SetBackground(wxBrush(bg->GetBackgroundColour()));
  dc.Clear();
  OnDraw(dc, GetClientRect());
}

void CMFCRibbonDatePickerControl::ShowCalendarPopup() {
  if (m_popup) return;
  const wxPoint at = ClientToScreen(wxPoint(0, GetClientSize().y));
  wxWindow* owner = m_bar ? wxGetTopLevelParent(m_bar) : wxTheApp->GetTopWindow();
  auto* popup = new CCalendarPopup(this);
  // Deleting the failed popup runs its destructor, which resets m_popup and m_popupOpen so that a
  // later click can try again.
  if (!popup->CreateAt(owner, at.x, at.y)) delete popup;
}

// --- the popup -------------------------------------------------------------------------------

CCalendarPopup::CCalendarPopup(CMFCRibbonDatePickerControl* picker) : m_picker(picker) {
  // The link is set before the window exists, so the picker counts as open even while CreateAt
  // runs.
  if (picker) {
    picker->m_popupOpen = true;
    picker->m_popup = this;
  }
}

CCalendarPopup::~CCalendarPopup() {
  if (m_picker) {
    m_picker->m_popupOpen = false;
    // Only its own registration is removed; a newer popup of the same picker would keep its entry.
    if (m_picker->m_popup == this) m_picker->m_popup = nullptr;
  }
}

bool CCalendarPopup::CreateAt(wxWindow* owner, int x, int y) {
  if (!owner || owner->IsBeingDeleted() || !wxPopupTransientWindow::Create(owner, wxBORDER_SIMPLE)) return false;
  SetName("CalendarPopup");
  const plat::OleDateTime date =
      m_picker && m_picker->GetDate().IsValid() ? m_picker->GetDate() : plat::OleDateTime::GetCurrentTime();
  m_cal = new wxGenericCalendarCtrl(this, 1, ToWx(date), wxPoint(0, 0), wxDefaultSize,
                                    wxCAL_MONDAY_FIRST | wxCAL_SHOW_SURROUNDING_WEEKS);
  wxSize size = m_cal->GetBestSize();
  // A best size under 100 pixels is taken as unusable and replaced, separately for width and
  // height.
  if (size.x < 100) size.x = 220;
  if (size.y < 100) size.y = 160;
  m_cal->SetSize(size);
  SetClientSize(size);
  Position(wxPoint(x, y), wxSize(0, 0));
  m_cal->Bind(wxEVT_LEFT_DOWN, &CCalendarPopup::OnCalendarClick, this);
  m_cal->Bind(wxEVT_CHAR_HOOK, &CCalendarPopup::OnCalendarKey, this);
  Popup(m_cal);
  return true;
}

void CCalendarPopup::OnCalendarClick(wxMouseEvent& e) {
  // Skipping lets the calendar process the click too, so its own selection still works.
  e.Skip();
  wxDateTime day;
  // Clicks that hit no day, such as those on the weekday header, leave the popup open.
  if (m_cal->HitTest(e.GetPosition(), &day) != wxCAL_HITTEST_DAY || !day.IsValid()) return;
  const plat::OleDateTime picked(day.GetYear(), day.GetMonth() + 1, day.GetDay());
  // The popup may be destroyed before the queued call runs; the weak reference then turns the call
  // into a no-op.
  wxWeakRef<CCalendarPopup> self(this);
  // After the calendar has handled the click itself.
  wxTheApp->CallAfter([self, picked]() {
    if (self) self->SelectDay(picked);
  });
}

void CCalendarPopup::OnCalendarKey(wxKeyEvent& e) {
  if (e.GetKeyCode() == WXK_ESCAPE) {
    Close();
    return;
  }
  if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
    const wxDateTime day = m_cal->GetDate();
    SelectDay(plat::OleDateTime(day.GetYear(), day.GetMonth() + 1, day.GetDay()));
    return;
  }
  e.Skip();
}

void CCalendarPopup::SelectDay(const plat::OleDateTime& day) {
  // A queued pick can arrive after Escape or a dismissal has closed the popup; it is dropped here.
  if (m_closing) return;
  if (m_picker && day.IsValid()) {
    // The flag is lowered just long enough for SetDate to accept the day, then raised again so
    // that a command handler calling SetDate cannot replace the pick. The handler runs
    // synchronously, before the popup closes.
    m_picker->m_popupOpen = false;
    m_picker->SetDate(day);
    m_picker->m_popupOpen = true;
    if (wxWindow* main = wxTheApp->GetTopWindow()) {
      wxCommandEvent cmd(wxEVT_MENU, CommandWxId(static_cast<unsigned int>(m_picker->GetCommandId())));
      cmd.SetEventObject(m_picker.get());
      main->GetEventHandler()->ProcessEvent(cmd);
    }
  }
  Close();
}

void CCalendarPopup::OnDismiss() { Close(); }

void CCalendarPopup::Close() {
  if (m_closing) return;
  // Set before Hide, so that a dismissal caused by hiding finds the work already under way and
  // returns.
  m_closing = true;
  if (IsShown()) Hide();
  if (m_picker) {
    // Closed from now on, although the window goes after the current event.
    m_picker->m_popupOpen = false;
    if (m_picker->m_popup == this) m_picker->m_popup = nullptr;
  }
  // Close can be called from an event handler of the calendar inside this window, so destroying
  // the window has to wait until that handler has returned.
  wxWeakRef<CCalendarPopup> self(this);
  wxTheApp->CallAfter([self]() {
    if (self) self->Destroy();
  });
}
