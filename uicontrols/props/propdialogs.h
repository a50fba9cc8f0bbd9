// The value dialogs behind the buttons of the properties pane's items: brush, CSV text and URL.
// The pen dialogs, the colour swatch and chooser and the dialog toolbar are HalvexMFC's
// (uihelpers/pendialogs.h, included here for this library's users). Each dialog edits its own
// copy: the caller's record changes only when it takes the result after OK.
#pragma once
#include <cstdint>
#include <string>

#include <wx/dialog.h>
#include <wx/toolbar.h>

#include "platform/canvas_records.h"
#include "platform/types.h"
#include "uihelpers/pendialogs.h"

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
  IDC_ENABLE_BRUSH = 2023,
  IDC_TEXT_LABEL = 2082,
  IDC_TEXT_EDIT = 2081,
  IDC_TEXT_TEST = 2075,
};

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

