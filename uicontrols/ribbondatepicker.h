// CMFCRibbonDatePickerControl: a ribbon element showing a label, a sunken box with a date and a
// drop button; a click on the box or the button opens CCalendarPopup, and picking a day sets the
// date and sends the element's command to the application's main window.
#pragma once
#include <string>

#include <wx/control.h>
#include <wx/popupwin.h>
#include <wx/weakref.h>

#include "platform/oledate.h"

class wxRibbonBar;
class wxGenericCalendarCtrl;
class wxCalendarEvent;
class CCalendarPopup;

class CMFCRibbonDatePickerControl : public wxControl {
 public:
  CMFCRibbonDatePickerControl();
  // The element on a parent window (normally a ribbon panel) with its command id and label.
  // Command ids follow the menu ids of the program (up to 0xFFFF), so they are kept apart from the
  // window id.
  CMFCRibbonDatePickerControl(wxWindow* parent, int commandId, const std::wstring& label);
  ~CMFCRibbonDatePickerControl() override;
  bool Create(wxWindow* parent, int commandId, const std::wstring& label);
  int GetCommandId() const { return m_commandId; }

  plat::OleDateTime GetDate() const { return m_date; }
  // Ignored while the calendar is open; the element is redrawn in every case.
  void SetDate(const plat::OleDateTime& date);

  // Only on a ribbon bar and only when the state changes.
  void SetEnabled(bool enabled);
  bool IsDisabled() const { return m_disabled; }
  void SetRibbonBar(wxRibbonBar* bar) { m_bar = bar; }
  wxRibbonBar* GetParentRibbonBar() const { return m_bar; }
  std::wstring GetToolTipText() const { return L"Click to pick a date"; }
  bool IsPopupOpen() const { return m_popupOpen; }
  CCalendarPopup* GetPopup() const { return m_popup; }

  // Sizes (the regular size also remembers the label width the drawing uses).
  wxSize GetRegularSize(wxDC& dc);
  wxSize GetCompactSize(wxDC& dc) { return GetRegularSize(dc); }
  wxSize GetIntermediateSize(wxDC& dc) { return GetRegularSize(dc); }
  wxSize GetSize(wxDC& dc) const;
  using wxControl::GetSize;

  // 1 drop button, 2 date box, 3 label, 0 elsewhere (client coordinates).
  int HitTestPart(const wxPoint& pt) const;
  bool HitTest(const wxPoint& pt) const { const int p = HitTestPart(pt); return p == 1 || p == 2; }
  bool IsArrowClicked(const wxPoint& pt) const { return HitTestPart(pt) == 1; }
  void OnLButtonDown(const wxPoint& pt);
  // Draws the element into a rectangle and lays out its three parts.
  void OnDraw(wxDC& dc, const wxRect& rect);
  void ShowCalendarPopup();

 protected:
  wxSize DoGetBestSize() const override;

 private:
  friend class CCalendarPopup;
  void OnPaint(wxPaintEvent&);
  void OnMouseDown(wxMouseEvent& e) { OnLButtonDown(e.GetPosition()); }
  void LayoutParts(const wxRect& r);

  plat::OleDateTime m_date;
  int m_commandId = 0;
  wxRect m_rectLabel, m_rectDate, m_rectButton;
  int m_labelWidth = 0;
  wxRibbonBar* m_bar = nullptr;
  bool m_disabled = false;
  bool m_popupOpen = false;
  CCalendarPopup* m_popup = nullptr;  // cleared by the popup when it goes
};

class CCalendarPopup : public wxPopupTransientWindow {
 public:
  explicit CCalendarPopup(CMFCRibbonDatePickerControl* picker);
  ~CCalendarPopup() override;
  // Creates the window owned by the frame at (x, y) with the calendar inside; false on failure.
  bool CreateAt(wxWindow* owner, int x, int y);
  wxGenericCalendarCtrl* Calendar() const { return m_cal; }
  // A day was picked: the picker takes it, the main window gets the command, the popup goes.
  void SelectDay(const plat::OleDateTime& day);
  void Close();

 protected:
  void OnDismiss() override;

 private:
  void OnCalendarClick(wxMouseEvent& e);
  void OnCalendarKey(wxKeyEvent& e);
  wxWeakRef<CMFCRibbonDatePickerControl> m_picker;
  wxGenericCalendarCtrl* m_cal = nullptr;
  bool m_closing = false;
};
