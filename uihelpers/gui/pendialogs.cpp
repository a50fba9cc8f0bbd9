/*
 * Lets the user edit a pen in one of two modal dialogs, and fits a toolbar into a dialog. A shared
 * base class builds the controls, shows the given pen and keeps the chosen colour, while the two
 * derived classes each hold a copy of their record. Pressing OK reads the controls back into that
 * copy before the dialog ends, so the caller takes the result from the dialog object. The colour
 * preview is a small window that paints itself and has to be told of each change.
 */
#include "uihelpers/pendialogs.h"

#include <exception>

#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "halvex/halvex.h"
#include "uihelpers/apphelpers.h"

namespace {

// Red sits in the lowest byte, so 0x0000FF is pure red. The top byte is ignored here and comes
// back as 0 from FromWx.
wxColour ToWx(std::uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
std::uint32_t FromWx(const wxColour& c) {
  return static_cast<std::uint32_t>(c.Red()) | (static_cast<std::uint32_t>(c.Green()) << 8) |
         (static_cast<std::uint32_t>(c.Blue()) << 16);
}

wxBrushStyle HatchStyle(std::uint64_t hatch) {
  switch (hatch) {
    case 0: return wxBRUSHSTYLE_HORIZONTAL_HATCH;
    case 1: return wxBRUSHSTYLE_VERTICAL_HATCH;
    case 2: return wxBRUSHSTYLE_FDIAGONAL_HATCH;
    case 3: return wxBRUSHSTYLE_BDIAGONAL_HATCH;
    case 4: return wxBRUSHSTYLE_CROSS_HATCH;
    case 5: return wxBRUSHSTYLE_CROSSDIAG_HATCH;
    default: return wxBRUSHSTYLE_SOLID;
  }
}

// Reports an exception of a dialog's initialisation and lets the dialog run.
template <class F>
void GuardInit(const wchar_t* module, F f) {
  // Events and exceptions are cancelled here and not passed on, so a failure while filling the
  // controls leaves a usable dialog. The module name goes through "%s" so that a percent sign in
  // it is not read as a format.
  try {
    f();
  } catch (Zypevent* ev) {
    ev->Cancel(true);
  } catch (const std::exception& e) {
    Zypevent* ev = Zypevent_catch(e);
    ev->Module_(L"%s", module);
    ev->Cancel(true);
  } catch (...) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s", module)->Message(L"Unknown exception");
    ev->Cancel(true);
  }
}

// Takes a wide integer so that a large stored value is compared before it is narrowed to int.
int ClampInt(long long v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : static_cast<int>(v); }

}  // namespace

CZypSwatch::CZypSwatch(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxWindow(parent, id, wxDefaultPosition, size) {
  // The window paints its whole area in OnPaint, so wxWidgets must not erase it beforehand.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CZypSwatch::OnPaint, this);
}

// Style 1 draws a hollow brush, style 2 a hatched one, and anything else is solid. The hatch
// number matters only for style 2.
void CZypSwatch::Set(std::uint32_t colour, std::uint32_t style, std::uint64_t hatch) {
  m_colour = colour;
  m_style = style;
  m_hatch = hatch;
  Refresh();
}

void CZypSwatch::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize sz = GetClientSize();
  // White goes down first, because a hollow or hatched brush leaves pixels uncovered.
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  wxBrush brush(ToWx(m_colour), wxBRUSHSTYLE_SOLID);
  if (m_style == 1)
    brush = *wxTRANSPARENT_BRUSH;
  else if (m_style == 2)
    brush = wxBrush(ToWx(m_colour), HatchStyle(m_hatch));
  dc.SetBrush(brush);
  dc.SetPen(*wxBLACK_PEN);
  dc.DrawRectangle(0, 0, sz.x, sz.y);
}

// The colour is both the starting choice and the result. It is written only on OK, so after Cancel
// the caller's value is unchanged.
bool ZypChooseColour(wxWindow* parent, std::uint32_t& colour) {
  wxColourData data;
  data.SetChooseFull(true);
  data.SetColour(ToWx(colour));
  wxColourDialog dlg(parent, &data);
  if (dlg.ShowModal() != wxID_OK) return false;
  colour = FromWx(dlg.GetColourData().GetColour());
  return true;
}

// --- pens ----------------------------------------------------------------------------------------

CZypPenDialogBase::CZypPenDialogBase(wxWindow* parent, bool crx, const LOGPEN& pen, std::uint32_t opacity)
    : wxDialog(parent, crx ? 2010 : 2008, crx ? "Properties Grid PEN Selection Dialog" : "LOGPEN"),
      m_colour(pen.lopnColor),
      m_crx(crx) {
  // One constructor builds both dialogs. With crx set, the thickness goes up to 80 instead of 20
  // and an opacity row is added.
  const wchar_t* module = crx ? L"CPencrxDialog::OnInitDialog" : L"CPenDialog::OnInitDialog";
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* styleBox = new wxStaticBoxSizer(new wxStaticBox(this, IDC_PEN_STYLE_GROUP, "Pen Style"), wxVERTICAL);
  const char* names[5] = {"Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot"};
  for (int i = 0; i < 5; ++i) {
    // The loop index is also the pen style number, so the order of the names must follow the
    // styles 0 to 4. The control ids must be consecutive from IDC_PEN_SOLID. The group flag on the
    // first button starts the group that the others join.
    m_style[i] = new wxRadioButton(styleBox->GetStaticBox(), IDC_PEN_SOLID + i, names[i], wxDefaultPosition,
                                   wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    styleBox->Add(m_style[i], 0, wxALL, 3);
  }
  // The toolkit always keeps one button of a group on: a hidden one stands for "none selected".
  auto* none = new wxRadioButton(styleBox->GetStaticBox(), wxID_ANY, "");
  none->Hide();
  row->Add(styleBox, 0, wxALL | wxEXPAND, 5);

  auto* grid = new wxFlexGridSizer(3, 5, 5);
  grid->Add(new wxStaticText(this, wxID_ANY, "Pen Thickness:"), 0, wxALIGN_CENTER_VERTICAL);
  m_width = new wxSpinCtrl(this, IDC_PEN_WIDTH_SPIN, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                           wxSP_ARROW_KEYS, 1, crx ? 80 : 20, 1);
  grid->Add(m_width);
  // Fills the third column, so that the next label starts a new row.
  grid->AddSpacer(1);
  grid->Add(new wxStaticText(this, IDC_PEN_COLOR_LABEL, "Pen Color"), 0, wxALIGN_CENTER_VERTICAL);
  m_swatch = new CZypSwatch(this, IDC_SWATCH, FromDIP(wxSize(40, 20)));
  grid->Add(m_swatch, 0, wxALIGN_CENTER_VERTICAL);
  auto* more = new wxButton(this, IDC_BTN_COLOR, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  more->Bind(wxEVT_BUTTON, &CZypPenDialogBase::OnColor, this);
  grid->Add(more);
  if (crx) {
    grid->Add(new wxStaticText(this, IDC_OPACITY_LABEL, "Opacity"), 0, wxALIGN_CENTER_VERTICAL);
    m_opacity = new wxSpinCtrl(this, IDC_OPACITY_SPIN, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, 10, 255, 10);
    grid->Add(m_opacity);
    grid->AddSpacer(1);
  }
  row->Add(grid, 0, wxALL, 5);
  top->Add(row, 0, wxEXPAND);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 5);
  buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
  top->Add(buttons, 0, wxEXPAND);
  SetSizerAndFit(top);

  // The values are set only once all controls exist. An error raised in here is absorbed by
  // GuardInit and the dialog still opens.
  GuardInit(module, [&] {
    // A style above 4 has no button. The crx dialog then shows Solid, while the plain one turns on
    // the hidden button, so that none of the five looks selected.
    if (pen.lopnStyle <= 4)
      m_style[pen.lopnStyle]->SetValue(true);
    else if (crx)
      m_style[0]->SetValue(true);
    else
      none->SetValue(true);
    // Values outside the range of the control are moved to its nearest end: a width of 0 shows as
    // 1, and an opacity of 0 as 10.
    m_width->SetValue(ClampInt(pen.lopnWidth.x, 1, crx ? 80 : 20));
    if (m_opacity) m_opacity->SetValue(ClampInt(opacity, 10, 255));
    m_swatch->Set(m_colour);
  });
}

// Gives -1 while the hidden button is on, that is, when none of the five visible ones is selected.
int CZypPenDialogBase::StyleIndex() const {
  for (int i = 0; i < 5; ++i)
    if (m_style[i]->GetValue()) return i;
  return -1;
}
int CZypPenDialogBase::Thickness() const { return m_width->GetValue(); }
// The opacity control exists only in the crx dialog, so the plain one answers 0.
int CZypPenDialogBase::Opacity() const { return m_opacity ? m_opacity->GetValue() : 0; }

void CZypPenDialogBase::ReadControls(LOGPEN& pen) const {
  const int idx = StyleIndex();
  // With no style selected the index is -1 and the pen is stored as solid, style 0. Pressing OK
  // therefore replaces an unknown style even if the user touched nothing.
  pen.lopnStyle = idx >= 1 && idx <= 4 ? static_cast<std::uint32_t>(idx) : 0;
  pen.lopnWidth.x = m_width->GetValue();
  pen.lopnWidth.y = 0;
  pen.lopnColor = m_colour;
}

void CZypPenDialogBase::OnColor(wxCommandEvent&) {
  std::uint32_t c = m_colour;
  // Works on a copy, so a cancelled choice keeps the old colour. m_colour is what ReadControls
  // stores later, and the swatch only displays it.
  if (ZypChooseColour(this, c)) m_colour = c;
  m_swatch->Set(m_colour);
}

CPenDialog::CPenDialog(LOGPEN& pen, wxWindow* parent) : CZypPenDialogBase(parent, false, pen, 0), m_pen(pen) {
  // The dialog works on its own copy of the pen. The handler does not skip the event, so OnIDOK
  // has to end the dialog itself.
  Bind(wxEVT_BUTTON, &CPenDialog::OnIDOK, this, wxID_OK);
}

CPenDialog::CPenDialog(const LOGPEN* pen, DWORD, wxDC*, wxWindow* parent)
    : CZypPenDialogBase(parent, false, pen ? *pen : LOGPEN{}, 0) {
  // A null pointer is accepted: the controls then start from an empty LOGPEN. The DWORD and the
  // device context are ignored.
  if (pen) m_pen = *pen;
  Bind(wxEVT_BUTTON, &CPenDialog::OnIDOK, this, wxID_OK);
}

void CPenDialog::OnIDOK(wxCommandEvent&) {
  ReadControls(m_pen);
  EndModal(wxID_OK);
}

CPencrxDialog::CPencrxDialog(LOGPENcrx& pen, wxWindow* parent)
    : CZypPenDialogBase(parent, true, pen.lp, pen.opacity), m_pen(pen) {
  Bind(wxEVT_BUTTON, &CPencrxDialog::OnIDOK, this, wxID_OK);
}

CPencrxDialog::CPencrxDialog(const LOGPENcrx* pen, DWORD, wxDC*, wxWindow* parent)
    : CZypPenDialogBase(parent, true, pen ? pen->lp : LOGPEN{}, pen ? pen->opacity : 0) {
  // Without a record the opacity passed to the base is 0, which the control shows as 10.
  if (pen) m_pen = *pen;
  Bind(wxEVT_BUTTON, &CPencrxDialog::OnIDOK, this, wxID_OK);
}

void CPencrxDialog::OnIDOK(wxCommandEvent&) {
  // The base fills only the inner pen. Opacity and flag belong to the wider record and are stored
  // separately, before EndModal lets the caller go on.
  ReadControls(m_pen.lp);
  m_pen.opacity = static_cast<std::uint32_t>(Opacity());
  m_pen.flag = m_flag;
  EndModal(wxID_OK);
}

// --- toolbar in a dialog -------------------------------------------------------------------------

int CDlgToolBar::CDialog_OnInitDialog(wxDialog* dlg) {
  // The bar must be a direct child of the dialog, because its height is used to move its siblings.
  // The result is 1 on every path, whether or not anything was laid out.
  if (!dlg || GetParent() != dlg) return 1;
  // The tools have to be laid out before the height is read. A hidden bar counts as height 0 and
  // takes no room.
  Realize();
  const int h = IsShown() ? GetSize().y : 0;
  if (h <= 0) return 1;
  if (wxSizer* sizer = dlg->GetSizer()) {
    // With a sizer, the bar becomes its first row and Fit resizes the dialog around it.
    sizer->Prepend(this, 0, wxEXPAND);
    dlg->Fit();
    return 1;
  }
  // Without a sizer, room is made by hand: with a bar 30 high, a child at y = 10 moves to 40 and
  // the client area grows by 30. A second call would shift everything again, so this should run
  // once per dialog.
  for (wxWindow* child : dlg->GetChildren())
    if (child != this) child->Move(child->GetPosition() + wxPoint(0, h));
  dlg->SetClientSize(dlg->GetClientSize() + wxSize(0, h));
  // Placed last, so that the bar spans the final client width.
  SetSize(0, 0, dlg->GetClientSize().x, h);
  return 1;
}
