// CZypmsgNodeDlg: a modal dialog in which the user picks one node of a store from a message tree.
// After OK the caller reads the node's path and handle; they stay empty otherwise.
#pragma once
#include <string>

#include <wx/dialog.h>

#include "halvex/halvex.h"
#include "uicontrols/zypmsgtreectrl.h"

constexpr int IDC_ZYPMSG_NODETREE = 2001;

class CZypmsgNodeDlg : public wxDialog {
 public:
  // The store may be null (an empty tree); it stays the caller's.
  CZypmsgNodeDlg(ZypmsgMgr* store, wxWindow* parent);
  int AttachZypmsgItem(ZypmsgMgr* store);
  CZypmsgTreeCtrl& GetTree() { return *m_tree; }
  // The OK button's work: fills the results from the selected item, then closes.
  void OnOK();
  std::wstring& GetSelectedNodePath() { return m_path; }
  QevmsgObject& GetSelectedObject() { return m_object; }

 private:
  ZypmsgMgr* m_store;
  CZypmsgTreeCtrl* m_tree = nullptr;
  std::wstring m_path;
  QevmsgObject m_object;
};
