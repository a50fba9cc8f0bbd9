// The selection dialog on the screen.
#include "dialogs/select/selectview.h"

#include <memory>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "uicontrols/zypmsgtreectrl.h"

// Builds the window and carries events between the wx controls and the model. User selections go
// from the bound handlers to the model, which answers through the SelectionControls and
// SelectionTree methods implemented here. Changes made by the code itself run with m_quiet set, so
// the handlers do not report them back to the model as user choices. Rows of m_list and entries of
// m_stores share their indexes, which is how a row leads to its store. The model is attached only
// after the controls exist, and detached when the view goes.
SelectionView::SelectionView(wxWindow* parent, CWSDataExplorerDlg& model)
    : wxDialog(parent, CWSDataExplorerDlg::kIdd, CWSDataExplorerDlg::kCaption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* panes = new wxBoxSizer(wxHORIZONTAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* right = new wxBoxSizer(wxVERTICAL);
  m_attachments = new wxStaticText(this, CWSDataExplorerDlg::kAttachments, "Attachments:");
  m_explorer = new wxStaticText(this, CWSDataExplorerDlg::kExplorer, "Explorer:", wxDefaultPosition, wxDefaultSize,
                                wxST_ELLIPSIZE_START | wxST_NO_AUTORESIZE);
  m_list = new wxListCtrl(this, CWSDataExplorerDlg::kList, wxDefaultPosition, wxSize(190, 300),
                          wxLC_LIST | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  m_tree = new CZypmsgTreeCtrl(this, CWSDataExplorerDlg::kTree, wxDefaultPosition, wxSize(360, 300),
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN);
  left->Add(m_attachments, 0, wxBOTTOM, 4);
  left->Add(m_list, 1, wxEXPAND);
  right->Add(m_explorer, 0, wxEXPAND | wxBOTTOM, 4);
  right->Add(m_tree, 1, wxEXPAND);
  panes->Add(left, 0, wxEXPAND | wxRIGHT, 8);
  panes->Add(right, 1, wxEXPAND);
  top->Add(panes, 1, wxEXPAND | wxALL, 8);
  top->Add(new wxStaticText(this, wxID_ANY,
                            "OPERATION:\n1.  Select the Attachment to be explored.\n"
                            "2.  Use the Explorer to select the desired data set and press {OK}."),
           0, wxLEFT | wxRIGHT, 8);
  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  ok->SetDefault();
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizer(top);

  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    if (!m_quiet) {
      wxBusyCursor wait;
      m_model.OnSelectedItemDataSources(static_cast<int>(e.GetIndex()));
    }
    e.Skip();
  });
  m_tree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
    if (!m_quiet) {
      wxBusyCursor wait;
      m_model.OnSelectedItemData();
    }
    e.Skip();
  });
  // The event is not skipped, so wxDialog's own handling of the OK button does not run after this
  // one.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (!m_model.OnOK()) return;
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
  }, wxID_OK);

  // OnInitDialog reads the labels, fills the list and may expand the tree, so it needs the
  // controls, the handlers and Attach first. The size hints and the centring follow, when the
  // labels have their first texts.
  m_model.Attach(*this, *this);
  m_model.OnInitDialog();
  top->SetSizeHints(this);
  CentreOnParent();
}

// The model belongs to the caller and outlives the view, so its two interface pointers are cleared
// here. The child windows still exist at this point, as the wxDialog base destroys them after this
// body.
SelectionView::~SelectionView() {
  m_model.Detach();
  // the stores stay with the caller: only the tree's items go
  m_tree->RecyleThisObject();
}

void SelectionView::ListClear() {
  m_quiet = true;
  m_list->DeleteAllItems();
  m_stores.clear();
  m_quiet = false;
}

int SelectionView::ListAppend(const std::wstring& text, ZypmsgMgr* store) {
  const long row = m_list->InsertItem(m_list->GetItemCount(), text);
  if (row < 0) return -1;
  // Inserted at the row the control answered, not simply at the end, so that both sequences keep
  // the same indexes. A failed insert has returned before this and adds no store.
  m_stores.insert(m_stores.begin() + row, store);
  return static_cast<int>(row);
}

int SelectionView::ListCount() { return static_cast<int>(m_stores.size()); }

ZypmsgMgr* SelectionView::ListStore(int row) {
  return row >= 0 && row < static_cast<int>(m_stores.size()) ? m_stores[row] : nullptr;
}

void SelectionView::ListSelect(int row) {
  if (row < 0 || row >= ListCount()) return;
  // the model hears the change at once, whether or not the control reports it from here
  m_quiet = true;
  m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  m_quiet = false;
  // Called once m_quiet is off again: for a new store the model calls Recycle and Connect, which
  // set the flag and reset it to false themselves, so it does not nest.
  m_model.OnSelectedItemDataSources(row);
}

int SelectionView::ListSelected() {
  // The search starts before row 0 and gives -1 when no row is selected, which is the interface's
  // value for none.
  return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

std::wstring SelectionView::GetLabel(int id) {
  if (id == CWSDataExplorerDlg::kAttachments) return m_attachments->GetLabel().ToStdWstring();
  if (id == CWSDataExplorerDlg::kExplorer) return m_explorer->GetLabel().ToStdWstring();
  return {};
}

void SelectionView::SetLabel(int id, const std::wstring& text) {
  if (id == CWSDataExplorerDlg::kAttachments) m_attachments->SetLabel(text);
  if (id == CWSDataExplorerDlg::kExplorer) {
    m_explorer->SetLabel(text);
    // The label cuts long paths at the start (wxST_ELLIPSIZE_START), so the tooltip carries the
    // whole text.
    m_explorer->SetToolTip(text);
  }
}

void SelectionView::EnableOK(bool on) {
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(on);
}

std::wstring SelectionView::GetTitle() { return wxDialog::GetTitle().ToStdWstring(); }
void SelectionView::SetTitle(const std::wstring& title) { wxDialog::SetTitle(title); }

void SelectionView::Recycle() {
  m_quiet = true;
  m_tree->RecyleThisObject();
  m_quiet = false;
}

void SelectionView::Connect(ZypmsgMgr* store) {
  m_quiet = true;
  m_tree->Connect(store, store->GetZypos(), m_tree->GetSafeHwnd(), 0, 0);
  // the toolkit's tree selects its new root by itself; a new store starts with nothing chosen
  m_tree->Unselect();
  m_quiet = false;
}

std::uint64_t SelectionView::SelectedPos() {
  const wxTreeItemId sel = m_tree->GetSelection();
  // 0 stands for no selection; OnOK relies on it and then stores no object.
  return sel.IsOk() ? m_tree->GetItemZypos(sel) : 0;
}

bool SelectionView::HasSelection() { return m_tree->GetSelection().IsOk(); }

std::wstring SelectionView::SelectedPath() { return m_tree->GetSelectedPath(); }

bool SelectionView::SelectRootItem(const std::wstring& path) {
  const wxTreeItemId item = m_tree->SelectRootItem(path.c_str());
  if (!item.IsOk()) return false;
  // The model is not told of this selection: PopulateList, which asked for it, updates the labels
  // and the OK button itself when true comes back.
  m_quiet = true;
  m_tree->SelectItem(item);
  m_tree->EnsureVisible(item);
  m_quiet = false;
  return true;
}

// Gives 1 for OK and 2 for any other end. Only building the view is guarded: an exception there
// gives -1, one from ShowModal passes on to the caller. The path and the object stay in the model
// after the view is destroyed, also after Cancel, so the caller needs the result to tell a
// confirmed choice.
int CWSDataExplorerDlg::DoModal() {
  std::unique_ptr<SelectionView> view;
  try {
    view = std::make_unique<SelectionView>(m_parentWnd, *this);
  } catch (...) {
    return -1;
  }
  return view->ShowModal() == wxID_OK ? 1 : 2;
}
