// The wx view of the bulk merge: the file name with its "..." button, the source and destination
// trees side by side, the four type boxes, the two path labels and "Merge >>".
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "dialogs/merge/bulkmerge.h"
#include "dialogs/merge/bulkmergeview.h"
#include "uicontrols/zypmsgtreectrl.h"
#include "uihelpers/apphelpers.h"

// Builds the controls and binds the events first, then lets the model open its source and connects
// the trees. The destination must already be attached to the model, because its tree is connected
// only here.
BulkMergeView::BulkMergeView(CZURezavBulkMergeDlg& model)
    : wxDialog(model.Parent(), CZURezavBulkMergeDlg::kIdd, wxString(CZURezavBulkMergeDlg::kCaption), wxDefaultPosition,
               wxSize(760, 560), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model) {
  using D = CZURezavBulkMergeDlg;
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* file = new wxBoxSizer(wxHORIZONTAL);
  m_file = new wxTextCtrl(this, D::kFilename);
  // The same limit at which SetFilename cuts the name, so what is typed is what the model keeps.
  m_file->SetMaxLength(255);
  file->Add(new wxStaticText(this, wxID_ANY, "Merge file:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  file->Add(m_file, 1, wxEXPAND);
  file->Add(new wxButton(this, D::kBrowse, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0, wxLEFT, 4);
  top->Add(file, 0, wxEXPAND | wxALL, 8);

  auto* trees = new wxBoxSizer(wxHORIZONTAL);
  const long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE;
  m_source = new CZypmsgTreeCtrl(this, D::kSourceTree, wxDefaultPosition, wxSize(300, 300), style);
  m_destin = new CZypmsgTreeCtrl(this, D::kDestinTree, wxDefaultPosition, wxSize(300, 300), style);
  for (CZypmsgTreeCtrl* t : {m_source, m_destin}) t->GetListZypmsgFilters().push_back(L"$Folder");
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, wxID_ANY, "Source"), 0, wxBOTTOM, 2);
  left->Add(m_source, 1, wxEXPAND);
  m_sourceLabel = new wxStaticText(this, D::kSourceLabel, "");
  left->Add(m_sourceLabel, 0, wxEXPAND | wxTOP, 4);
  auto* mid = new wxBoxSizer(wxVERTICAL);
  m_merge = new wxButton(this, D::kMerge, "Merge >>");
  mid->AddStretchSpacer();
  mid->Add(m_merge, 0, wxALL, 6);
  mid->AddStretchSpacer();
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(this, wxID_ANY, "Destination"), 0, wxBOTTOM, 2);
  right->Add(m_destin, 1, wxEXPAND);
  m_destinLabel = new wxStaticText(this, D::kDestinLabel, "");
  right->Add(m_destinLabel, 0, wxEXPAND | wxTOP, 4);
  trees->Add(left, 1, wxEXPAND);
  trees->Add(mid, 0, wxEXPAND);
  trees->Add(right, 1, wxEXPAND);
  top->Add(trees, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

  auto* types = new wxBoxSizer(wxHORIZONTAL);
  const int ids[] = {D::kOHLCv, D::kShades, D::kEvents, D::kTimeSets};
  const char* texts[] = {"OHLCv", "Shades", "Events", "Time Sets"};
  // The index ties ids, texts, m_boxes and the model's boxes together; a change of order has to be
  // made in all of them.
  for (int i = 0; i < 4; ++i) {
    m_boxes[i] = new wxCheckBox(this, ids[i], texts[i]);
    types->Add(m_boxes[i], 0, wxRIGHT, 12);
    m_boxes[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
      Read();
      Status();
    });
  }
  top->Add(types, 0, wxALL, 8);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  SetSizer(top);

  Bind(wxEVT_BUTTON, &BulkMergeView::OnBrowse, this, D::kBrowse);
  Bind(wxEVT_BUTTON, &BulkMergeView::OnMerge, this, D::kMerge);
  Bind(wxEVT_BUTTON, &BulkMergeView::OnOK, this, wxID_OK);
  m_source->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
    wxBusyCursor wait;
    m_model.OnSelectedItemSource(m_source->GetItemZypos(m_source->GetSelection()));
    Status();
  });
  m_destin->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) {
    wxBusyCursor wait;
    m_model.OnSelectedItemDestin(m_destin->GetItemZypos(m_destin->GetSelection()));
    Status();
  });

  // Opening the source loads and checks the whole file, which can take a while.
  wxBusyCursor wait;
  m_model.OnInitDialog();
  // ChangeValue, unlike SetValue, sends no text event.
  m_file->ChangeValue(wxString(m_model.Filename()));
  if (ZypmsgMgr* d = m_model.Destination()) m_destin->Connect(d, d->GetZypos(), m_destin->GetSafeHwnd(), 0, 0);
  // Has to follow OnInitDialog, which is what creates the source store.
  BindSource();
  Show2();
}

// The trees are child windows that the base class destroys later, so both pointers are still valid
// here. The model outlives the view, and so do its stores.
BulkMergeView::~BulkMergeView() {
  m_source->RecyleThisObject();
  m_destin->RecyleThisObject();
}

void BulkMergeView::BindSource() {
  m_source->RecyleThisObject();
  // After a failed open there is no source, and the tree stays unconnected.
  if (ZypmsgMgr* s = m_model.Source()) m_source->Connect(s, s->GetZypos(), m_source->GetSafeHwnd(), 0, 0);
}

// Carries the view's state to the model. The file name is copied but not opened; the loaded source
// changes only through PopulateSource.
void BulkMergeView::Read() {
  for (int i = 0; i < 4; ++i) m_model.boxes[i] = m_boxes[i]->GetValue();
  m_model.SetFilename(m_file->GetValue().ToStdWstring());
}

// The reverse of Read. Setting a check box from code sends no check box event, so Read can't run
// halfway through the loop and overwrite model values that are not shown yet.
void BulkMergeView::Show2() {
  for (int i = 0; i < 4; ++i) m_boxes[i]->SetValue(m_model.boxes[i]);
  m_sourceLabel->SetLabel(wxString(m_model.sourceLabel));
  m_destinLabel->SetLabel(wxString(m_model.destinLabel));
  Status();
}

void BulkMergeView::Status() { m_merge->Enable(m_model.CanMerge()); }

void BulkMergeView::OnBrowse(wxCommandEvent&) {
  wxFileDialog dlg(this, "ZURezav Merge File", CWndApp_ChooserFolder(L"Kelmpds"), "",
                   "ZURezav files (*.Kelmpds)|*.Kelmpds|All files (*.*)|*.*", wxFD_OPEN);
  // Cancelling the chooser leaves the name, the source and the selection as they were.
  if (dlg.ShowModal() != wxID_OK) return;
  CWndApp_RememberChooserFolder(L"Kelmpds", dlg.GetPath().ToStdWstring());
  wxBusyCursor wait;
  m_file->ChangeValue(dlg.GetPath());
  m_model.SetFilename(dlg.GetPath().ToStdWstring());
  // Must come before PopulateSource, which destroys the store this tree is connected to.
  m_source->RecyleThisObject();
  m_model.PopulateSource();
  BindSource();
  // PopulateSource has reset the source position, so the button's state has to be worked out
  // again.
  Status();
}

void BulkMergeView::OnMerge(wxCommandEvent&) {
  wxBusyCursor wait;
  // Brings the boxes up to date before the merge, since the model decides by its own copy of them.
  Read();
  m_model.OnBnClickedMerge();
  Show2();
}

void BulkMergeView::OnOK(wxCommandEvent& e) {
  Read();
  m_model.OnOK();
  // Passes the event on to the standard dialog handling, which closes the dialog with wxID_OK;
  // without it OK would store the name and leave the window open.
  e.Skip();
}

int CZURezavBulkMergeDlg::DoModal(const std::wstring& filename) {
  // Set before the view is made, because the view's constructor runs OnInitDialog and opens the
  // file named by then.
  if (!filename.empty()) SetFilename(filename);
  BulkMergeView view(*this);
  // Closing the window by any means other than OK counts as Cancel.
  return view.ShowModal() == wxID_OK ? 1 : 2;
}
