/*
 * Lets the user edit a brush record or a short line of text in modal dialogs laid out in code.
 * CBrushDialog copies the record, and Build creates the controls and sets them from that copy; the
 * handlers write choices back into it and redraw the preview. CZypTextDialog serves both CSV and
 * URL, which differ in captions and id, and holds its text to 255 characters at every way in. In
 * both, OnIDOK reads the controls a last time before ending the modal loop, and the caller then
 * takes the result from the dialog object.
 */
#include "uicontrols/props/propdialogs.h"

#include <exception>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "halvex/halvex.h"
#include "uicontrols/props/propsmodel.h"
#include "uihelpers/apphelpers.h"

namespace {

// Reports an exception of a dialog's initialisation and lets the dialog run.
template <class F>
void GuardInit(const wchar_t* module, F f) {
  // Zypevents are thrown as pointers, so they need a handler of their own ahead of std::exception.
  // No branch rethrows, so the constructor completes and the dialog can still open.
  try {
    f();
  } catch (Zypevent* ev) {
    ev->Cancel(true);
  } catch (const std::exception& e) {
    Zypevent* ev = Zypevent_catch(e);
    // The module goes in as an argument, not as the format, so a percent sign in it would do no
    // harm.
    ev->Module_(L"%s", module);
    ev->Cancel(true);
  } catch (...) {
    Zypevent* ev = Zypevent::MakeEvent(Zypevent::kError);
    ev->Module_(L"%s", module)->Message(L"Unknown exception");
    ev->Cancel(true);
  }
}

}  // namespace

// --- brush -------------------------------------------------------------------------------------

CBrushDialog::CBrushDialog(LOGBRUSHcrx& brush, wxWindow* parent)
    : wxDialog(parent, 2009, "Properties Grid BRUSH Selection Dialog"), m_brush(brush), m_flags(1) {
  // Build sets the controls from m_brush, so the copy has to be in place before it runs.
  Build();
}

CBrushDialog::CBrushDialog(const LOGBRUSHcrx* brush, unsigned long flags, wxWindow* parent)
    : wxDialog(parent, 2009, "Properties Grid BRUSH Selection Dialog"), m_flags(flags) {
  // Without a brush the dialog starts from the zeroed record of the member's initialiser.
  if (brush) m_brush = *brush;
  Build();
}

void CBrushDialog::Build() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  auto* styleBox = new wxStaticBoxSizer(new wxStaticBox(this, IDC_BRUSH_STYLE_GROUP, "Brush Style"), wxVERTICAL);
  // A button's place in these arrays is the number that BrushStyleButton and BrushStyleOfButton
  // translate, for instance 0 for DIB pattern and 4 for solid. Ids, texts and those two functions
  // have to change together.
  const int styleIds[5] = {IDC_BRUSH_DIBPATTERN, IDC_BRUSH_HATCHED, IDC_BRUSH_HOLLOW, IDC_BRUSH_PATTERN, IDC_BRUSH_SOLID};
  const char* styleText[5] = {"DiB Pattern", "Hatched", "Hollow", "Pattern", "Solid"};
  for (int i = 0; i < 5; ++i) {
    // wxRB_GROUP on the first button starts a new group, so choosing a style doesn't clear the
    // hatch chosen in the other box.
    m_style[i] = new wxRadioButton(styleBox->GetStaticBox(), styleIds[i], styleText[i], wxDefaultPosition,
                                   wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    styleBox->Add(m_style[i], 0, wxALL, 3);
    m_style[i]->Bind(wxEVT_RADIOBUTTON, &CBrushDialog::OnRadio, this);
  }
  row->Add(styleBox, 0, wxALL | wxEXPAND, 5);

  auto* hatchBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, "Hatching"), wxVERTICAL);
  // The same rule as for the styles: the order here is the button number used by BrushHatchButton
  // and BrushHatchOfButton.
  const int hatchIds[6] = {IDC_HATCH_BDIAGONAL,  IDC_HATCH_CROSS,      IDC_HATCH_DIAGCROSS,
                           IDC_HATCH_FDIAGONAL, IDC_HATCH_HORIZONTAL, IDC_HATCH_VERTICAL};
  const char* hatchText[6] = {"Diagonal (Backward)", "Cross", "Diagonal Cross", "Diagonal (Foreward)", "Horizontal",
                              "Vertical"};
  for (int i = 0; i < 6; ++i) {
    m_hatch[i] = new wxRadioButton(hatchBox->GetStaticBox(), hatchIds[i], hatchText[i], wxDefaultPosition,
                                   wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    hatchBox->Add(m_hatch[i], 0, wxALL, 3);
    m_hatch[i]->Bind(wxEVT_RADIOBUTTON, &CBrushDialog::OnRadio, this);
  }
  row->Add(hatchBox, 0, wxALL | wxEXPAND, 5);

  auto* right = new wxBoxSizer(wxVERTICAL);
  auto* color = new wxButton(this, IDC_BTN_COLOR, "Color");
  color->Bind(wxEVT_BUTTON, &CBrushDialog::OnColor, this);
  right->Add(color, 0, wxALL | wxEXPAND, 5);
  m_preview = new CZypSwatch(this, IDC_SWATCH, FromDIP(wxSize(68, 110)));
  right->Add(m_preview, 1, wxALL | wxEXPAND, 5);
  row->Add(right, 0, wxEXPAND);
  top->Add(row, 0, wxEXPAND);

  auto* opacityRow = new wxBoxSizer(wxHORIZONTAL);
  opacityRow->AddStretchSpacer();
  opacityRow->Add(new wxStaticText(this, IDC_OPACITY_LABEL, "Opacity"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  // The range 10 to 255 is repeated in OnInitDialog, where the record's value is also clamped to
  // it; keep them equal.
  m_opacity = new wxSpinCtrl(this, IDC_OPACITY_SPIN, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxSP_ARROW_KEYS | wxALIGN_RIGHT, 10, 255, 10);
  opacityRow->Add(m_opacity, 0, wxALL, 5);
  top->Add(opacityRow, 0, wxEXPAND);

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  m_enable = new wxCheckBox(this, IDC_ENABLE_BRUSH, "Enable Brush");
  m_enable->Bind(wxEVT_CHECKBOX, &CBrushDialog::OnEnable, this);
  bottom->Add(m_enable, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  bottom->Add(ok, 0, wxALL, 5);
  bottom->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
  top->Add(bottom, 0, wxEXPAND);
  SetSizerAndFit(top);
  // This handler takes the place of the dialog's default one for OK, so OnIDOK has to call
  // EndModal itself.
  Bind(wxEVT_BUTTON, &CBrushDialog::OnIDOK, this, wxID_OK);

  // Starting state from the copy.
  m_style[zprops::BrushStyleButton(m_brush.lb.lbStyle)]->SetValue(true);
  // The result is used as an index without a check, so the mapping must give 0 to 4 for any style
  // a caller passes, and 0 to 5 for the hatch below. SetValue sends no radio event, so m_brush
  // isn't rewritten here.
  m_hatch[zprops::BrushHatchButton(m_brush.lb.lbHatch)]->SetValue(true);
  m_enable->SetValue(m_brush.enabled != 0);
  // Called directly and last, since it needs the opacity control and the preview to exist.
  OnInitDialog();
}

void CBrushDialog::OnInitDialog() {
  GuardInit(L"CBrushDialog::OnInitDialog", [&] {
    m_opacity->SetRange(10, 255);
    // A record with opacity 0 is shown as 10 and one with 300 as 255; m_brush itself keeps its
    // value until OK.
    m_opacity->SetValue(zprops::ClampInt(m_brush.opacity, 10, 255));
    m_preview->Set(m_brush.lb.lbColor, m_brush.lb.lbStyle, m_brush.lb.lbHatch);
  });
}

// Gives -1 when no button is set, and ReadButtons hands that on to the style mapping unchanged.
int CBrushDialog::StyleButton() const {
  for (int i = 0; i < 5; ++i)
    if (m_style[i]->GetValue()) return i;
  return -1;
}
int CBrushDialog::HatchButton() const {
  for (int i = 0; i < 6; ++i)
    if (m_hatch[i]->GetValue()) return i;
  return -1;
}
int CBrushDialog::Opacity() const { return m_opacity->GetValue(); }
bool CBrushDialog::Enabled() const { return m_enable->GetValue(); }

void CBrushDialog::ReadButtons() {
  m_brush.lb.lbStyle = zprops::BrushStyleOfButton(StyleButton());
  m_brush.lb.lbHatch = zprops::BrushHatchOfButton(HatchButton());
}

// Style and hatch are both read back whichever group was clicked, so the preview gets a matching
// pair.
void CBrushDialog::OnRadio(wxCommandEvent&) {
  ReadButtons();
  m_preview->Set(m_brush.lb.lbColor, m_brush.lb.lbStyle, m_brush.lb.lbHatch);
}

void CBrushDialog::OnColor(wxCommandEvent&) {
  std::uint32_t c = m_brush.lb.lbColor;
  // The chooser works on a local colour, so cancelling it leaves the record alone; the preview is
  // redrawn either way.
  if (ZypChooseColour(this, c)) m_brush.lb.lbColor = c;
  m_preview->Set(m_brush.lb.lbColor, m_brush.lb.lbStyle, m_brush.lb.lbHatch);
}

void CBrushDialog::OnEnable(wxCommandEvent&) { m_brush.enabled = m_enable->GetValue() ? 1 : 0; }

void CBrushDialog::OnIDOK(wxCommandEvent&) {
  // The opacity control has no handler of its own, so its value enters the record only here.
  // Fields of the record that have no control keep what the caller passed.
  ReadButtons();
  m_brush.opacity = static_cast<std::uint32_t>(m_opacity->GetValue());
  m_brush.enabled = m_enable->GetValue() ? 1 : 0;
  EndModal(wxID_OK);
}

// --- CSV and URL -------------------------------------------------------------------------------

CZypTextDialog::CZypTextDialog(const wchar_t* text, wxWindow* parent, bool csv)
    : wxDialog(parent, csv ? 2011 : 2010, csv ? "Properties Grid CSV Edit Dialog" : "Properties Grid URL Edit Dialog"),
      m_text(text ? text : L"") {
  // SetMaxLength below limits what the user types, not text set by code, so a longer text is cut
  // first.
  if (m_text.size() > 255) m_text.resize(255);
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, IDC_TEXT_LABEL, csv ? "CSV:" : "URL:"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  m_edit = new wxTextCtrl(this, IDC_TEXT_EDIT, wxString(m_text), wxDefaultPosition, FromDIP(wxSize(480, -1)));
  m_edit->SetMaxLength(255);
  row->Add(m_edit, 1, wxALL | wxEXPAND, 5);
  auto* test = new wxButton(this, IDC_TEXT_TEST, "Test", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  row->Add(test, 0, wxALL, 5);
  top->Add(row, 0, wxEXPAND);
  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  bottom->Add(new wxStaticText(this, wxID_ANY,
                               csv ? "NOTES: Copy-Paste CSV from clipboard." : "NOTES: Copy-Paste URL from browser."),
              1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  bottom->Add(ok, 0, wxALL, 5);
  bottom->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
  top->Add(bottom, 0, wxEXPAND);
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, &CZypTextDialog::OnIDOK, this, wxID_OK);
  Bind(wxEVT_BUTTON, &CZypTextDialog::OnBtnClickedTestURL, this, IDC_TEXT_TEST);
}

void CZypTextDialog::OnIDOK(wxCommandEvent&) {
  // On shorter or empty text substr simply returns all of it.
  m_text = m_edit->GetValue().ToStdWstring().substr(0, 255);
  EndModal(wxID_OK);
}

void CZypTextDialog::OnBtnClickedTestURL(wxCommandEvent&) {
  // Test stores the text without closing the dialog. That is harmless after Cancel, because the
  // caller reads m_text only after OK.
  m_text = m_edit->GetValue().ToStdWstring().substr(0, 255);
  CWndApp_PostHtmlURL(m_text.c_str(), 0);
  // ChangeValue puts back the text as cut, without sending a text event as SetValue would.
  m_edit->ChangeValue(wxString(m_text));
}

