// The attachment item selection dialog: the caller offers its open stores (optionally filtered by
// the kind attribute of their root node) and a path to start from; the user picks a store on the
// left and an item of its tree on the right. The model runs without windows over two small
// interfaces; the wx view (selectview.cpp) gives it a list and a CZypmsgTreeCtrl.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "halvex/store.h"

class wxWindow;

// The stores a dialog offers; the program hands in the list of its open stores.
using OfferedStores = std::vector<ZypmsgMgr*>;

// What the selection model needs of its store list, labels and buttons.
class SelectionControls {
 public:
  virtual ~SelectionControls() = default;
  virtual void ListClear() = 0;
  virtual int ListAppend(const std::wstring& text, ZypmsgMgr* store) = 0;
  virtual int ListCount() = 0;
  virtual ZypmsgMgr* ListStore(int row) = 0;
  // Marks the row selected; the list reports the change at once (the model's
  // OnSelectedItemDataSources runs before this returns).
  virtual void ListSelect(int row) = 0;
  virtual int ListSelected() = 0;  // -1: none
  virtual std::wstring GetLabel(int id) = 0;
  virtual void SetLabel(int id, const std::wstring& text) = 0;
  virtual void EnableOK(bool on) = 0;
  virtual std::wstring GetTitle() = 0;
  virtual void SetTitle(const std::wstring& title) = 0;
};

// What it needs of the tree of the shown store.
class SelectionTree {
 public:
  virtual ~SelectionTree() = default;
  virtual void Recycle() = 0;                   // every item deleted, the tree unbound
  virtual void Connect(ZypmsgMgr* store) = 0;   // bound at the store's root
  virtual std::uint64_t SelectedPos() = 0;      // store position of the selected item; 0: none
  virtual bool HasSelection() = 0;
  virtual std::wstring SelectedPath() = 0;      // store path of the selected item; empty: none
  // Expands each name of the path in turn below the previous one and selects the last item
  // found; false when the path does not begin with a dot or a name is empty or missing.
  virtual bool SelectRootItem(const std::wstring& path) = 0;
};

class CWSDataExplorerDlg {
 public:
  static constexpr int kIdd = 2007;
  static constexpr int kList = 2035, kTree = 2001, kAttachments = 2036, kExplorer = 2037;
  static constexpr const wchar_t* kCaption = L"Workspace Attachments Item Selection Dialog";

  explicit CWSDataExplorerDlg(wxWindow* parent = nullptr) : m_parentWnd(parent) {}
  CWSDataExplorerDlg(const CWSDataExplorerDlg&) = delete;
  CWSDataExplorerDlg& operator=(const CWSDataExplorerDlg&) = delete;

  // Set by the caller before DoModal: the stores to offer and the kind attributes a store's root
  // must carry one of ("$QVStore", "$WSAdvisors", "$WShades"); empty: every store.
  OfferedStores* m_pListZypmsgMgr = nullptr;
  std::list<std::wstring> m_listFilters;

  int AttachZypmsgMgr(ZypmsgMgr* store);  // the offered list must be set
  int SetSelectedItemPath(const std::wstring& path) {
    m_selectedPath = path;
    return 1;
  }
  std::wstring& GetSelectedItemPath() { return m_selectedPath; }
  QevmsgObject& GetSelectedObject() { return m_selectedObject; }
  ZypmsgMgr* ShownStore() const { return m_shown; }

  // Runs the dialog in its wx view: 1 (IDOK) or 2 (IDCANCEL); -1 when it cannot be created.
  int DoModal();
  int ShowModal() { return DoModal(); }

  // The steps the view drives.
  void Attach(SelectionControls& c, SelectionTree& t);
  void Detach() { m_ctl = nullptr, m_tree = nullptr; }
  bool OnInitDialog();
  void PopulateList();
  // A row of the list became selected.
  void OnSelectedItemDataSources(int row);
  // The tree's selection changed.
  void OnSelectedItemData();
  void DoStatusUpdate();
  bool OnOK();

 private:
  void ShowLabels();

  wxWindow* m_parentWnd;
  SelectionControls* m_ctl = nullptr;
  SelectionTree* m_tree = nullptr;
  ZypmsgMgr* m_shown = nullptr;
  std::wstring m_selectedPath;
  QevmsgObject m_selectedObject;
  std::wstring m_prefixAttachments, m_prefixExplorer;
};

// The first name of a store path (".root.a.b" gives "root"); empty when the path has none.
std::wstring SelectionPathRoot(const std::wstring& path);
