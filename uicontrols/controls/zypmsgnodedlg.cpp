/*
 * Lets the user pick one node from a ZypmsgMgr tree. The constructor builds the tree and buttons
 * and attaches the store, and OnOK copies the chosen node's path and object into m_path and
 * m_object for the caller to read.
 */
#include "uicontrols/zypmsgnodedlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

CZypmsgNodeDlg::CZypmsgNodeDlg(ZypmsgMgr* store, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Dialog", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_store(store) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_tree = new CZypmsgTreeCtrl(this, IDC_ZYPMSG_NODETREE, wxDefaultPosition, FromDIP(wxSize(330, 480)),
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxHSCROLL | wxBORDER_SUNKEN);
  sizer->Add(m_tree, 1, wxEXPAND | wxALL, 8);
  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(sizer);
  // Replaces the default handling of OK, so the selection is read before the dialog ends. Cancel
  // keeps the standard wxDialog behaviour.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow()))
    if (top != this) SetIcons(top->GetIcons());
  if (m_store) AttachZypmsgItem(m_store);
}

int CZypmsgNodeDlg::AttachZypmsgItem(ZypmsgMgr* store) {
  // No trigger window: the dialog does not follow changes made while it is open.
  m_tree->Connect(store, store ? store->GetZypos() : 0, nullptr, 0, 0);
  // Nothing is picked until the user picks it (the tree would select its root by itself).
  m_tree->Unselect();
  return 1;
}

void CZypmsgNodeDlg::OnOK() {
  const wxTreeItemId sel = m_tree->GetSelection();
  const std::uint64_t pos = m_tree->GetItemZypos(sel);
  // Without a usable selection m_path and m_object stay as they were, yet the dialog still closes
  // with wxID_OK; callers must check the values themselves.
  if (sel.IsOk() && pos && m_tree->GetZypmsgMgr()) {
    m_path = m_tree->GetItemPath(sel);
    m_object = m_tree->GetZypmsgMgr()->Zypos2Object(pos, 0);
  }
  // EndModal may be called only for a modal dialog, so a modeless one records the code and hides.
  if (IsModal())
    EndModal(wxID_OK);
  else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}
