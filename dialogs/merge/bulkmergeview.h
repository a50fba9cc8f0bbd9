// The wx view of CZURezavBulkMergeDlg (dialog 2018); the model does the work.
#pragma once
#include <wx/dialog.h>

class CZURezavBulkMergeDlg;
class CZypmsgTreeCtrl;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

// Holds only a reference to the model, which must outlive the view. The control pointers are not
// deleted here: wxWidgets destroys child windows with their parent.
class BulkMergeView : public wxDialog {
 public:
  explicit BulkMergeView(CZURezavBulkMergeDlg& model);
  ~BulkMergeView() override;
  CZypmsgTreeCtrl* SourceTree() const { return m_source; }
  CZypmsgTreeCtrl* DestinTree() const { return m_destin; }
  wxButton* MergeButton() const { return m_merge; }
  // Public so that a merge can be triggered without a real click.
  void OnMerge(wxCommandEvent& e);

 private:
  void BindSource();
  void Read();
  void Show2();
  void Status();
  void OnBrowse(wxCommandEvent& e);
  void OnOK(wxCommandEvent& e);

  CZURezavBulkMergeDlg& m_model;
  wxTextCtrl* m_file = nullptr;
  CZypmsgTreeCtrl* m_source = nullptr;
  CZypmsgTreeCtrl* m_destin = nullptr;
  wxStaticText *m_sourceLabel = nullptr, *m_destinLabel = nullptr;
  wxButton* m_merge = nullptr;
  // In the order of the model's boxes, as Read and Show2 copy by index.
  wxCheckBox* m_boxes[4] = {};
};
