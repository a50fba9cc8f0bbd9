// CEditableListCtrl: a report list whose cells are edited in place. A click on the focused row or
// a double click opens a CInPlaceEdit exactly over the cell; Enter sends the new text to the list's
// parent as the end-edit message, Escape and a click elsewhere discard it.
#pragma once
#include <cstdint>
#include <string>

#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "platform/types.h"

// The end-label-edit notification code.
constexpr int LVN_ENDLABELEDITW = -176;
constexpr UINT LVIF_TEXT = 1;
// Control id of the edit box.
constexpr int kInPlaceEditId = 2000;

// The end-edit record, sent by address as the message's second parameter.
struct ZypNMHDR {
  wxWindow* hwndFrom = nullptr;
  std::uintptr_t idFrom = 0;
  int code = 0;
};
struct ZypLVITEM {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  const wchar_t* pszText = nullptr;  // null after Escape
  int cchTextMax = 0;
};
struct ZypNMLVDISPINFO {
  ZypNMHDR hdr;
  ZypLVITEM item;
};

class CEditableListCtrl : public wxListCtrl {
 public:
  CEditableListCtrl() = default;
  CEditableListCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);

  // The message number the parent receives on Enter (0 until the host sets it).
  UINT m_nEndEditMessage = 0;

  // Opens the edit box over the cell; null when the row cannot be shown, the column does not
  // exist or is narrower than 5 pixels.
  wxTextCtrl* EditSubLabel(int row, int col);
  // The row under a point in client coordinates and, in report view, its column; -1 when none.
  int GetRowFromPoint(const wxPoint& pt, int* col) const;

  // Handlers the host calls from its own (the list has no handlers of its own).
  void OnLButtonDown(UINT flags, const wxPoint& pt);
  void OnNMDblClick(LRESULT* result);
  void OnEndLabelEdit(const ZypNMLVDISPINFO* info, LRESULT* result);
  void OnHScroll();
  void OnVScroll();

 private:
  void EditOrFocus(int row, int col);
};

class CInPlaceEdit : public wxTextCtrl {
 public:
  CInPlaceEdit(int row, int col, const std::wstring& text, UINT endEditMessage);
  bool Open(CEditableListCtrl* list, const wxRect& rect, long align);

  int Row() const { return m_row; }
  int Col() const { return m_col; }
  // The key handling before normal dispatch (Enter, Escape, Delete and Ctrl keys stay here).
  void OnCharHook(wxKeyEvent& event);

 private:
  void OnChar(wxKeyEvent& event);
  void OnText(wxCommandEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void EndEdit();
  void Close();

  CEditableListCtrl* m_list = nullptr;
  int m_row, m_col;
  std::wstring m_initial;
  UINT m_msg;
  bool m_esc = false;
  bool m_closing = false;
};
