// The axis drop dialog: layout, status update, clicks and OK.
#include "charts/model/axisdropdlg.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "charts/model/ohlcvsdset.h"
#include "uihelpers/ctrlhelpers.h"

using namespace axisdrop;

// The boxes are made before the buttons, and group() below puts each button inside its frame. The
// on-screen grouping therefore differs from the creation order: 4004 sits in the first box
// although it is created fourth.
GraphAxisDragDropDlg::GraphAxisDragDropDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Complete Axis Drop", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  // Every radio button is a child of the dialog, created in one run, so the six form one group.
  auto* boxOHLCv = new wxStaticBox(this, wxID_ANY, "Drop on OHLCvsDSet Target");
  auto* boxRatio = new wxStaticBox(this, wxID_ANY, "Drop on OHLCvs/OHLCvsDSet Ratio Target");
  auto* boxIndex = new wxStaticBox(this, wxID_ANY, "Drop on IndexDSet Target");
  auto* r4000 = new wxRadioButton(this, kDisplaceOHLCv, "Displace with OHLCvsDSet", wxDefaultPosition, wxDefaultSize,
                                  wxRB_GROUP);
  auto* r4001 = new wxRadioButton(this, kDisplaceIndex, "Displace with IndexDSet");
  auto* r4003 = new wxRadioButton(this, kRatioDisplaceOHLCv, "Displace with OHLCvsDSet");
  auto* r4004 = new wxRadioButton(this, kAdjustIndex, "Adjust with IndexDSet");
  auto* r4005 = new wxRadioButton(this, kDisplaceIndexOnOHLCv, "Displace with IndexDSet");
  auto* r4006 = new wxRadioButton(this, kRatioAdjustIndex, "Adjust with IndexDSet");

  auto group = [&](wxStaticBox* box, std::initializer_list<wxRadioButton*> radios) {
    auto* s = new wxStaticBoxSizer(box, wxVERTICAL);
    for (wxRadioButton* r : radios) s->Add(r, 0, wxALL, FromDIP(4));
    return s;
  };
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(group(boxOHLCv, {r4000, r4004, r4005}), 0, wxEXPAND | wxALL, FromDIP(8));
  sizer->Add(group(boxRatio, {r4003, r4006}), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  sizer->Add(group(boxIndex, {r4001}), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));
  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, FromDIP(8));
  SetSizerAndFit(sizer);

  for (int id : kOrder) Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnBtnClicked(); }, id);
  // The handler doesn't skip the event, so wxDialog's own OK handling, with its validation and
  // data transfer, doesn't run. OnOK must end the modal loop itself.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
    OnInitDialog();
    // Skipping lets wxDialog's default initialisation run after OnInitDialog.
    e.Skip();
  });
}

GraphAxisDragDropDlg::~GraphAxisDragDropDlg() = default;

int GraphAxisDragDropDlg::DoModal() { return ShowModal() == wxID_OK ? 1 : 2; }

bool GraphAxisDragDropDlg::OnInitDialog() {
  CDialog_SetIconFromApp(*this);
  // The bare title is saved before the status update adds the target's kind. Later updates start
  // from this copy, so the suffix doesn't pile up.
  m_strCaption = GetTitle().ToStdWstring();
  DoStatusUpdate();
  return true;
}

// Null when the id isn't found or belongs to another kind of window; the callers in this class
// test for that.
wxRadioButton* GraphAxisDragDropDlg::Radio(int id) const { return dynamic_cast<wxRadioButton*>(FindWindow(id)); }

// Carries the result of Decide to the buttons. If the pair offers nothing, every button ends up
// disabled, and OK then writes nothing.
void GraphAxisDragDropDlg::DoStatusUpdate() {
  if (!m_pTarget) return;
  const Status s = Decide(m_pTarget->GetDSetType(), m_nDropType);
  for (const Choice& c : s.choices) {
    wxRadioButton* r = Radio(c.id);
    if (!r) continue;
    r->Enable(c.enabled);
    // Only the checked choice needs a call, because checking one button of a group clears the
    // others.
    if (c.checked) r->SetValue(true);
  }
  SetTitle(Caption(m_strCaption, m_pTarget->GetDSetTypestr()));
}

// A missing button reads as disabled and unchecked, so FirstChosen passes over it.
Status GraphAxisDragDropDlg::Current() const {
  Status s;
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    wxRadioButton* r = Radio(kOrder[i]);
    s.choices[i] = {kOrder[i], r && r->IsEnabled(), r && r->GetValue()};
  }
  return s;
}

// Records the click in m_nChoice for the caller. OnOK reads the buttons instead, so a preselected
// choice that was never clicked still takes effect.
void GraphAxisDragDropDlg::OnBtnClicked() {
  for (int id : kOrder)
    if (wxRadioButton* r = Radio(id); r && r->GetValue()) {
      m_nChoice = id;
      return;
    }
}

void GraphAxisDragDropDlg::OnOK() {
  // A radio group always shows one button checked; a disabled one was never offered.
  if (m_pTarget) Apply(FirstChosen(Current()), *m_pTarget, m_strDropPath);
  // Closes with OK even when Apply wrote nothing, so DoModal returning 1 doesn't prove that the
  // target changed.
  EndModal(wxID_OK);
}
