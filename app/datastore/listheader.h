// The owner-drawn header of the report lists in tabs (data-set lists, transaction lists): a strip
// above a list that has no header of its own, holding a CHeaderCtrlEx whose columns follow the
// list's widths, widen by dragging a border and scroll sideways with the list.
//
// The lists ask for "MS Serif" at 17 points. That face is not on Linux and a true 17-point serif
// (23 pixels at 96 dpi) is far wider than the columns' widths were made for ("Month" in 55 pixels),
// so the face goes through fontconfig (serif when unknown) at 17 pixels, stepped down until every
// caption fits its column's own width.
//
// Threads: the user-interface thread only.
#pragma once
#include <string>
#include <vector>

#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include "uicontrols/smallctrls.h"

// The family fontconfig gives for a face, with the generic serif family as the fallback.
std::wstring SerifFamilyFor(const wchar_t* face);

struct ListHeaderColumn {
  std::wstring caption;
  int width = 0;   // the column's own width: the caption must fit it
  int format = 0;  // HDF_LEFT, HDF_CENTER or HDF_RIGHT
};

// Room kept on each side of a caption inside its column.
constexpr int kListHeaderPad = 3;

// The header font: the face at `pixels` high or the largest smaller size (down to 8) at which
// every caption fits its width with kListHeaderPad on each side.
wxFont ListHeaderFont(const wchar_t* face, int pixels, const std::vector<ListHeaderColumn>& cols);

// The header: owner-drawn columns kept in step with the list's, widened by dragging a border.
class CListHeader : public CHeaderCtrlEx {
 public:
  CListHeader(wxWindow* parent, wxListCtrl* list);

 private:
  int BorderAt(int x) const;  // the column whose right border is under x, -1 when none
  void OnMouse(wxMouseEvent& e);
  wxListCtrl* m_list;
  int m_dragging = -1;
};

// The strip above the list that carries the header.
class CListHeaderStrip : public wxPanel {
 public:
  // The list must have been made with wxLC_NO_HEADER.
  CListHeaderStrip(wxWindow* parent, wxListCtrl* list);
  // Sets the font (see ListHeaderFont) and adds the columns as owner-drawn items at the widths
  // the list has now (restored ones included).
  void Build(const std::vector<ListHeaderColumn>& cols, const wchar_t* face, int pixels);
  CListHeader* Header() const { return m_header; }
  // Moves the header with the list's sideways scroll.
  void Sync();

 private:
  wxListCtrl* m_list;
  CListHeader* m_header;
  int m_offset = 0;
};
