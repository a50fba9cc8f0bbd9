// The selection dialog's model.
#include "dialogs/select/selectdlg.h"

#include "platform/text.h"

// Fills the list with the offered stores whose root carries a wanted kind, then lets the start
// path choose a row and expand the tree. A chosen row reaches OnSelectedItemDataSources, which
// binds the tree to that store. Both selection handlers end in DoStatusUpdate, which takes
// m_selectedPath from the tree and sets OK. Attach must come before OnInitDialog, as the steps use
// both interfaces unchecked. In ".Shares.ASX" the second dot is at 7, so substr(1, 6) gives
// "Shares".
std::wstring SelectionPathRoot(const std::wstring& path) {
  if (path.empty() || path[0] != L'.') return {};
  const std::size_t dot = path.find(L'.', 1);
  return path.substr(1, dot == std::wstring::npos ? std::wstring::npos : dot - 1);
}

int CWSDataExplorerDlg::AttachZypmsgMgr(ZypmsgMgr* store) {
  if (!m_pListZypmsgMgr) return 0;
  m_pListZypmsgMgr->push_back(store);
  return 1;
}

void CWSDataExplorerDlg::Attach(SelectionControls& c, SelectionTree& t) {
  m_ctl = &c;
  m_tree = &t;
}

bool CWSDataExplorerDlg::OnInitDialog() {
  // Read before a label is written: later texts are built as prefix plus name or path, so a later
  // read would pick up an old one.
  m_prefixAttachments = m_ctl->GetLabel(kAttachments);
  m_prefixExplorer = m_ctl->GetLabel(kExplorer);
  PopulateList();
  DoStatusUpdate();
  return true;
}

void CWSDataExplorerDlg::PopulateList() {
  m_ctl->SetTitle(m_ctl->GetTitle() + L" " + m_selectedPath);
  m_ctl->ListClear();
  if (m_pListZypmsgMgr) {
    for (ZypmsgMgr* store : *m_pListZypmsgMgr) {
      if (!store) continue;
      if (!m_listFilters.empty()) {
        bool kind = false;
        for (const std::wstring& f : m_listFilters) kind = kind || store->r_Attr().Exists(f.c_str());
        if (!kind) continue;
      }
      m_ctl->ListAppend(store->GetRootname(), store);
    }
  }
  // Choosing the store empties the path (the tree shows its own selection), so the start path is
  // kept to expand the tree along it afterwards.
  const std::wstring start = m_selectedPath;
  const std::wstring root = SelectionPathRoot(start);
  bool chosen = false;
  for (int row = 0, n = m_ctl->ListCount(); row < n && !root.empty(); ++row) {
    ZypmsgMgr* store = m_ctl->ListStore(row);
    if (store && plat::iequals(store->GetRootname(), root)) {
      m_ctl->ListSelect(row);
      chosen = true;
    }
  }
  // SelectRootItem works on the tree that ListSelect has just bound, so it has to come after the
  // loop.
  if (chosen && m_shown && m_tree->SelectRootItem(start)) {
    ShowLabels();
    DoStatusUpdate();
  }
}

void CWSDataExplorerDlg::ShowLabels() {
  if (!m_shown) return;
  m_ctl->SetLabel(kAttachments, m_prefixAttachments + L" " + m_shown->GetRootname());
  m_ctl->SetLabel(kExplorer, m_prefixExplorer + L" " + m_tree->SelectedPath());
}

void CWSDataExplorerDlg::OnSelectedItemDataSources(int row) {
  ZypmsgMgr* store = m_ctl->ListStore(row);
  // Choosing the shown store again keeps its tree and selection; DoStatusUpdate then brings the
  // cleared path back.
  if (store && store != m_shown) {
    m_tree->Recycle();
    m_tree->Connect(store);
    m_shown = store;
  }
  ShowLabels();
  m_selectedPath.clear();
  DoStatusUpdate();
}

void CWSDataExplorerDlg::OnSelectedItemData() {
  if (m_shown) m_ctl->SetLabel(kExplorer, m_prefixExplorer + L" " + m_tree->SelectedPath());
  DoStatusUpdate();
}

void CWSDataExplorerDlg::DoStatusUpdate() {
  m_selectedPath = m_tree->SelectedPath();
  m_ctl->EnableOK(!m_selectedPath.empty());
}

bool CWSDataExplorerDlg::OnOK() {
  // Without a selected item the path stays empty, while m_selectedObject keeps its earlier value.
  m_selectedPath.clear();
  const std::uint64_t pos = m_tree->HasSelection() ? m_tree->SelectedPos() : 0;
  if (pos && m_shown) {
    m_selectedPath = m_tree->SelectedPath();
    m_selectedObject = m_shown->Zypos2Object(pos, 0);
  }
  return true;
}
