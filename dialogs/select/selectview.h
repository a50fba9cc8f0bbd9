// The wx view of the selection dialog: the store list on the left, the store's tree on the right.
#pragma once
#include <vector>

#include <wx/dialog.h>

#include "dialogs/select/selectdlg.h"

class wxListCtrl;
class wxStaticText;
class CZypmsgTreeCtrl;

class SelectionView : public wxDialog, private SelectionControls, private SelectionTree {
 public:
  // Builds the window, attaches the model and opens it (OnInitDialog).
  SelectionView(wxWindow* parent, CWSDataExplorerDlg& model);
  ~SelectionView() override;
  CZypmsgTreeCtrl& Tree() { return *m_tree; }
  wxListCtrl& List() { return *m_list; }

 private:
  // SelectionControls
  void ListClear() override;
  int ListAppend(const std::wstring& text, ZypmsgMgr* store) override;
  int ListCount() override;
  ZypmsgMgr* ListStore(int row) override;
  void ListSelect(int row) override;
  int ListSelected() override;
  std::wstring GetLabel(int id) override;
  void SetLabel(int id, const std::wstring& text) override;
  void EnableOK(bool on) override;
  std::wstring GetTitle() override;
  void SetTitle(const std::wstring& title) override;
  // SelectionTree
  void Recycle() override;
  void Connect(ZypmsgMgr* store) override;
  std::uint64_t SelectedPos() override;
  bool HasSelection() override;
  std::wstring SelectedPath() override;
  bool SelectRootItem(const std::wstring& path) override;

  CWSDataExplorerDlg& m_model;
  wxListCtrl* m_list = nullptr;
  CZypmsgTreeCtrl* m_tree = nullptr;
  wxStaticText* m_attachments = nullptr;
  wxStaticText* m_explorer = nullptr;
  std::vector<ZypmsgMgr*> m_stores;
  bool m_quiet = false;
};
