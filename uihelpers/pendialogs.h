// Pen dialogs of the properties pane's pen items (the plain pen and the stored form with
// opacity), the colour swatch and chooser they share with the other value dialogs, and a toolbar
// that lives inside a dialog. Each dialog edits its own copy: the caller's pen changes only when it
// takes the result after OK.
#pragma once
#include <cstdint>

#include <wx/dialog.h>
#include <wx/toolbar.h>

#include "platform/canvas_records.h"
#include "platform/types.h"

class wxRadioButton;
class wxSpinCtrl;
class wxDC;

// Control ids the pen dialogs share with the other value dialogs.
enum : int {
  IDC_BTN_COLOR = 2009,
  IDC_SWATCH = 2025,
  IDC_OPACITY_LABEL = 2024,
  IDC_OPACITY_EDIT = 2028,
  IDC_OPACITY_SPIN = 2026,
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

// A small framed colour square, or a brush preview (style 1 hollow, 2 hatched with `hatch`).
class CZypSwatch : public wxWindow {
 public:
  CZypSwatch(wxWindow* parent, wxWindowID id, const wxSize& size);
  void Set(std::uint32_t colour, std::uint32_t style = 0, std::uint64_t hatch = 0);

 private:
  void OnPaint(wxPaintEvent&);
  std::uint32_t m_colour = 0;
  std::uint32_t m_style = 0;
  std::uint64_t m_hatch = 0;
};

// Opens the platform colour chooser (full form) on a colour; true (and the colour) when confirmed.
bool ZypChooseColour(wxWindow* parent, std::uint32_t& colour);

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
