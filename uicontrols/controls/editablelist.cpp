/*
 * Lets a user edit single cells of a list control in a text box laid over the cell. A click or
 * double-click is turned into a row and column; the first one on a row focuses and selects it, and
 * one on the focused row opens the box. Enter sends the new text to the list's parent as an
 * end-label-edit notification, while Escape or loss of focus closes the box without sending. The
 * box never writes the cell itself: that happens in OnEndLabelEdit, from the notification's row,
 * column and text.
 */
#include "uicontrols/editablelist.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/weakref.h>

#include "uicontrols/zypwndmsg.h"

CEditableListCtrl::CEditableListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style)
    : wxListCtrl(parent, id, pos, size, style) {}

// Returns null when the row or column is out of range, the column is narrower than 5 pixels, or
// the row rectangle or box can't be had.
wxTextCtrl* CEditableListCtrl::EditSubLabel(int row, int col) {
  if (row < 0 || row >= GetItemCount()) return nullptr;
  EnsureVisible(row);
  const int cols = GetColumnCount();
  if (col < 0 || col >= cols || GetColumnWidth(col) < 5) return nullptr;
  wxRect rowRect;
  if (!GetItemRect(row, rowRect)) return nullptr;
  int x = 0;
  for (int i = 0; i < col; ++i) x += GetColumnWidth(i);
  const wxSize client = GetClientSize();
  // Bring the cell into view horizontally.
  if (x + rowRect.x < 0 || x + rowRect.x > client.x) {
    // Scrolling by the cell's own offset puts its left edge at 0. With x = 300 and rowRect.x = -50
    // in a 200-pixel client, dx is 250 and rowRect.x becomes -300, so the box starts at 4.
    const int dx = x + rowRect.x;
    ScrollList(dx, 0);
    rowRect.x -= dx;
  }
  wxListItem info;
  info.SetMask(wxLIST_MASK_FORMAT);
  GetColumn(col, info);
  long align = wxTE_LEFT;
  if (info.GetAlign() == wxLIST_FORMAT_RIGHT) align = wxTE_RIGHT;
  if (info.GetAlign() == wxLIST_FORMAT_CENTRE) align = wxTE_CENTRE;
  const int left = rowRect.x + x + 4;
  // The box ends inside the column and the client area: for widths 100 and 80, column 1 and
  // rowRect.x = 0, it runs from 104 to 181, or to 150 if the client is that wide.
  const int right = std::min(client.x, left + GetColumnWidth(col) - 3);
  const wxRect box(left, rowRect.y, std::max(right - left, 1), rowRect.height);
  auto* edit = new CInPlaceEdit(row, col, GetItemText(row, col).ToStdWstring(), m_nEndEditMessage);
  // Only a box that failed to open may be deleted directly; an open one is a child window and goes
  // through Close().
  if (!edit->Open(this, box, align)) {
    delete edit;
    return nullptr;
  }
  return edit;
}

// Report view checks the visible rows itself, because the column is needed too. A miss gives -1
// with column 0. A point on a shared column border counts for the left column.
int CEditableListCtrl::GetRowFromPoint(const wxPoint& pt, int* col) const {
  int flags = 0;
  long row = const_cast<CEditableListCtrl*>(this)->HitTest(pt, flags);
  if (col) *col = 0;
  if (!InReportView()) return static_cast<int>(row);
  const long top = GetTopItem();
  const long last = std::min<long>(top + GetCountPerPage(), GetItemCount() - 1);
  for (long r = top; r <= last; ++r) {
    wxRect bounds;
    if (!GetItemRect(r, bounds) || !bounds.Contains(pt)) continue;
    int x = bounds.x;
    for (int c = 0; c < GetColumnCount(); ++c) {
      const int w = GetColumnWidth(c);
      if (pt.x >= x && pt.x <= x + w) {
        if (col) *col = c;
        return static_cast<int>(r);
      }
      x += w;
    }
  }
  return -1;
}

void CEditableListCtrl::EditOrFocus(int row, int col) {
  if (row < 0) return;
  const bool focused = GetItemState(row, wxLIST_STATE_FOCUSED) & wxLIST_STATE_FOCUSED;
  if (!focused) {
    SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    return;
  }
  EditSubLabel(row, col);
}

void CEditableListCtrl::OnLButtonDown(UINT, const wxPoint& pt) {
  int col = 0;
  const int row = GetRowFromPoint(pt, &col);
  EditOrFocus(row, col);
}

// The handler receives no position, so the cell comes from the current mouse position; the result
// is touched only when a row was hit.
void CEditableListCtrl::OnNMDblClick(LRESULT* result) {
  int col = 0;
  const int row = GetRowFromPoint(ScreenToClient(wxGetMousePosition()), &col);
  EditOrFocus(row, col);
  if (result && row >= 0) *result = 0;
}

// Null text leaves the cell as it was.
void CEditableListCtrl::OnEndLabelEdit(const ZypNMLVDISPINFO* info, LRESULT* result) {
  if (info && info->item.pszText) SetItem(info->item.iItem, info->item.iSubItem, wxString(info->item.pszText));
  if (result) *result = 0;
}

// Taking the focus from an open edit box makes it close, so it doesn't stay behind at its old
// place while the cells move.
void CEditableListCtrl::OnHScroll() {
  if (FindFocus() != this) SetFocus();
}

void CEditableListCtrl::OnVScroll() {
  if (FindFocus() != this) SetFocus();
}

// --- the edit box ----------------------------------------------------------------------------

CInPlaceEdit::CInPlaceEdit(int row, int col, const std::wstring& text, UINT endEditMessage)
    : m_row(row), m_col(col), m_initial(text), m_msg(endEditMessage) {}

bool CInPlaceEdit::Open(CEditableListCtrl* list, const wxRect& rect, long align) {
  m_list = list;
  if (!wxTextCtrl::Create(list, kInPlaceEditId, wxString(m_initial), rect.GetPosition(), rect.GetSize(),
                          wxBORDER_SIMPLE | wxTE_PROCESS_ENTER | align))
    return false;
  SetFont(list->GetFont());
  // Handlers are bound after creation, so they see no events from setting up the initial text.
  Bind(wxEVT_CHAR_HOOK, &CInPlaceEdit::OnCharHook, this);
  Bind(wxEVT_CHAR, &CInPlaceEdit::OnChar, this);
  Bind(wxEVT_TEXT, &CInPlaceEdit::OnText, this);
  Bind(wxEVT_KILL_FOCUS, &CInPlaceEdit::OnKillFocus, this);
  SetFocus();
  SelectAll();
  ShowPosition(GetLastPosition());
  return true;
}

void CInPlaceEdit::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE) {
    m_esc = true;
    Close();
    return;
  }
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    EndEdit();
    return;
  }
  // Delete and Ctrl keys go on to the box itself (a dialog around the list does not see Enter or
  // Escape at all).
  event.Skip();
}

void CInPlaceEdit::OnChar(wxKeyEvent& event) { event.Skip(); }

void CInPlaceEdit::OnText(wxCommandEvent& event) {
  event.Skip();
  if (!m_list) return;
  // Widen the box to the text, up to the list's right edge.
  wxClientDC dc(m_list);
  dc.SetFont(m_list->GetFont());
  // The box only grows: at x = 104 and width 77 in a 300-pixel client, a 120-pixel text asks for
  // 125 of the 196 available and gets it.
  const int want = dc.GetTextExtent(GetValue()).x + 5;
  const wxRect r = GetRect();
  if (r.width >= want) return;
  const int maxWidth = m_list->GetClientSize().x - r.x;
  const int width = std::min(want, maxWidth);
  if (width > r.width) {
    SetSize(r.x, r.y, width, r.height);
    Refresh();
  }
}

// The text must be sent before Close(). The notification points at locals, so pszText is valid
// only until this method returns.
void CInPlaceEdit::EndEdit() {
  if (m_closing) return;
  const std::wstring text = GetValue().ToStdWstring();
  ZypNMLVDISPINFO info;
  info.hdr.hwndFrom = m_list;
  info.hdr.idFrom = static_cast<std::uintptr_t>(GetId());
  info.hdr.code = LVN_ENDLABELEDITW;
  info.item.mask = LVIF_TEXT;
  info.item.iItem = m_row;
  info.item.iSubItem = m_col;
  info.item.pszText = m_esc ? nullptr : text.c_str();
  info.item.cchTextMax = static_cast<int>(text.size());
  if (m_list && m_list->GetParent())
    ZypSendWindowMessage(m_list->GetParent(), m_msg, static_cast<WPARAM>(m_list->GetId()),
                         reinterpret_cast<LPARAM>(&info));
  Close();
}

void CInPlaceEdit::OnKillFocus(wxFocusEvent& event) {
  event.Skip();
  Close();  // a click elsewhere discards the edit
}

void CInPlaceEdit::Close() {
  if (m_closing) return;
  // Set before the focus moves, since that raises OnKillFocus, which calls Close() again.
  m_closing = true;
  if (m_list && FindFocus() == this) m_list->SetFocus();
  Hide();
  // The box deletes itself after the current event, unless the list took it along first.
  wxWeakRef<CInPlaceEdit> self(this);
  if (m_list)
    m_list->CallAfter([self]() {
      if (self) self->Destroy();
    });
  else
    Destroy();
}
