// The value dialogs behind the buttons of the properties pane's items: brush, pen (plain and
// stored form), CSV text and URL; and a toolbar that lives inside a dialog. Each dialog edits its
// own copy: the caller's record changes only when it takes the result after OK.
#pragma once
#include <cstdint>
#include <string>

#include <wx/dialog.h>
#include <wx/toolbar.h>

#include "platform/canvas_records.h"
#include "platform/types.h"

class wxRadioButton;
class wxCheckBox;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
class wxPanel;
class wxDC;

// Control ids of the dialogs.
enum : int {
  IDC_BRUSH_STYLE_GROUP = 2002,
  IDC_BRUSH_DIBPATTERN = 2019,
  IDC_BRUSH_HATCHED = 2016,
  IDC_BRUSH_HOLLOW = 2017,
  IDC_BRUSH_PATTERN = 2018,
  IDC_BRUSH_SOLID = 2003,
  IDC_HATCH_BDIAGONAL = 2010,
  IDC_HATCH_CROSS = 2011,
  IDC_HATCH_DIAGCROSS = 2012,
  IDC_HATCH_FDIAGONAL = 2013,
  IDC_HATCH_HORIZONTAL = 2014,
  IDC_HATCH_VERTICAL = 2015,
  IDC_BTN_COLOR = 2009,
  IDC_SWATCH = 2025,
  IDC_OPACITY_LABEL = 2024,
  IDC_OPACITY_EDIT = 2028,
  IDC_OPACITY_SPIN = 2026,
  IDC_ENABLE_BRUSH = 2023,
  IDC_TEXT_LABEL = 2082,
  IDC_TEXT_EDIT = 2081,
  IDC_TEXT_TEST = 2075,
  IDC_PEN_STYLE_GROUP = 2002,
  IDC_PEN_SOLID = 2003,
  IDC_PEN_DASH = 2004,
  IDC_PEN_DOT = 2005,
  IDC_PEN_DASHDOT = 2006,
  IDC_PEN_DASHDOTDOT = 2007,
  IDC_PEN_WIDTH_SPIN = 2030,
  IDC_PEN_WIDTH_EDIT = 2031,
  IDC_PEN_COLOR_LABEL = 2020,
};

// A colour swatch painted with the dialog's current colour.
class CZypSwatch;

class CBrushDialog : public wxDialog {
 public:
  CBrushDialog(LOGBRUSHcrx& brush, wxWindow* parent);
  CBrushDialog(const LOGBRUSHcrx* brush, unsigned long flags, wxWindow* parent);
  const LOGBRUSHcrx* GetCurrentBrush() const { return &m_brush; }
  unsigned long GetColor() const { return m_brush.lb.lbColor; }
  int DoModal() { return ShowModal(); }

  // The controls' starting state, read by tests.
  int StyleButton() const;
  int HatchButton() const;
  int Opacity() const;
  bool Enabled() const;

 private:
  void Build();
  void OnInitDialog();
  void ReadButtons();
  void OnRadio(wxCommandEvent&);
  void OnColor(wxCommandEvent&);
  void OnEnable(wxCommandEvent&);
  void OnIDOK(wxCommandEvent&);

  LOGBRUSHcrx m_brush{};
  unsigned long m_flags = 1;
  wxRadioButton* m_style[5] = {};
  wxRadioButton* m_hatch[6] = {};
  wxCheckBox* m_enable = nullptr;
  wxSpinCtrl* m_opacity = nullptr;
  CZypSwatch* m_preview = nullptr;
};

// CSV and URL text dialogs: one text of at most 255 characters.
class CZypTextDialog : public wxDialog {
 public:
  std::wstring m_text;
  int DoModal() { return ShowModal(); }
  wxTextCtrl* Edit() const { return m_edit; }

 protected:
  CZypTextDialog(const wchar_t* text, wxWindow* parent, bool csv);

 private:
  void OnIDOK(wxCommandEvent&);
  void OnBtnClickedTestURL(wxCommandEvent&);
  wxTextCtrl* m_edit = nullptr;
};

class CSVDialog : public CZypTextDialog {
 public:
  CSVDialog(const wchar_t* text, unsigned long, wxDC*, wxWindow* parent) : CZypTextDialog(text, parent, true) {}
  CSVDialog(const wchar_t* text, wxWindow* parent) : CZypTextDialog(text, parent, true) {}
};

class CURLDialog : public CZypTextDialog {
 public:
  CURLDialog(const wchar_t* text, unsigned long, wxDC*, wxWindow* parent) : CZypTextDialog(text, parent, false) {}
  CURLDialog(const wchar_t* text, wxWindow* parent) : CZypTextDialog(text, parent, false) {}
};

// Pen dialogs: the plain pen (thickness 1..20) and the stored form with opacity (1..80, 10..255).
class CZypPenDialogBase : public wxDialog {
 public:
  int DoModal() { return ShowModal(); }
  int StyleIndex() const;  // -1 when no style button is selected
  int Thickness() const;
  int Opacity() const;     // stored form only

 protected:
  CZypPenDialogBase(wxWindow* parent, bool crx, const LOGPEN& pen, std::uint32_t opacity);
  void ReadControls(LOGPEN& pen) const;
  std::uint32_t m_colour = 0;

 private:
  void OnColor(wxCommandEvent&);
  bool m_crx;
  wxRadioButton* m_style[5] = {};
  wxSpinCtrl* m_width = nullptr;
  wxSpinCtrl* m_opacity = nullptr;
  CZypSwatch* m_swatch = nullptr;
};

class CPenDialog : public CZypPenDialogBase {
 public:
  CPenDialog(LOGPEN& pen, wxWindow* parent);
  CPenDialog(const LOGPEN* pen, DWORD, wxDC*, wxWindow* parent);
  const LOGPEN* GetCurrentPen() const { return &m_pen; }
  std::uint32_t GetColor() const { return m_pen.lopnColor; }

 private:
  void OnIDOK(wxCommandEvent&);
  LOGPEN m_pen{};
};

class CPencrxDialog : public CZypPenDialogBase {
 public:
  CPencrxDialog(LOGPENcrx& pen, wxWindow* parent);
  CPencrxDialog(const LOGPENcrx* pen, DWORD, wxDC*, wxWindow* parent);
  const LOGPENcrx* GetCurrentPen() const { return &m_pen; }
  std::uint32_t GetColor() const { return m_pen.lp.lopnColor; }

 private:
  void OnIDOK(wxCommandEvent&);
  LOGPENcrx m_pen{};
  std::uint32_t m_flag = 1;
};

// A toolbar for a dialog: made room for above the dialog's controls.
class CDlgToolBar : public wxToolBar {
 public:
  CDlgToolBar() = default;
  CDlgToolBar(wxWindow* parent, wxWindowID id = wxID_ANY, long style = wxTB_HORIZONTAL | wxTB_FLAT)
      : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize, style) {}
  // Called from the dialog's initialisation once the toolbar exists: moves the controls down by
  // the toolbar's height and grows the dialog by it. Returns 1.
  int CDialog_OnInitDialog(wxDialog* dlg);
};

// Opens the platform colour chooser on a colour; true (and the colour) when confirmed.
bool ZypChooseColour(wxWindow* parent, std::uint32_t& colour);
