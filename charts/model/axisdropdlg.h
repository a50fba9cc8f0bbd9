// GraphAxisDragDropDlg: the modal "Complete Axis Drop" dialog shown when a stored data set is
// dropped on a chart. Six radio choices in one group over the decisions of axisdropdlgmodel.h;
// OK writes the dropped path (and perhaps the kind) into the target data set.
//
// Threads: user-interface thread only.
#pragma once
#include <string>

#include <wx/dialog.h>

#include "charts/model/axisdropdlgmodel.h"

class GraphOHLCvsDSet;
class wxRadioButton;

class GraphAxisDragDropDlg : public wxDialog {
 public:
  explicit GraphAxisDragDropDlg(wxWindow* parent);
  ~GraphAxisDragDropDlg() override;

  // 1 for OK, 2 for Cancel (or a closed dialog).
  int DoModal();
  virtual bool OnInitDialog();
  void DoStatusUpdate();
  void OnBtnClicked();
  virtual void OnOK();

  wxRadioButton* Radio(int id) const;

  // Set by the caller before the dialog runs; the target is borrowed and must be set.
  GraphOHLCvsDSet* m_pTarget = nullptr;
  std::wstring m_strCaption;
  int m_nDropType = 0;
  int m_nCallerValue = 0;
  std::wstring m_strDropPath;
  int m_nChoice = 0;  // 0 until a radio button is clicked

 private:
  // The current state of the radio buttons as the decisions see it.
  axisdrop::Status Current() const;
};
