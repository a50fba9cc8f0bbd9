// The selection dialog's list, labels and tree without windows, over the real stores.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "dialogs/select/selectdlg.h"

// Plays the list, labels and tree with plain fields, so that the model runs without a display and
// a test can read what it did. Entries of rows and stores share their indexes. ListSelect calls
// the model before it returns, as the interface demands, so model must be set before a row is
// selected. Click changes the selection and then reports it, like a user's choice in the tree.
struct FakeSelection : SelectionControls, SelectionTree {
  CWSDataExplorerDlg* model = nullptr;
  std::vector<std::wstring> rows;
  std::vector<ZypmsgMgr*> stores;
  int selectedRow = -1;
  std::map<int, std::wstring> labels{{CWSDataExplorerDlg::kAttachments, L"Attachments:"},
                                     {CWSDataExplorerDlg::kExplorer, L"Explorer:"}};
  // Starts true, so a test that finds false knows the model has switched it off.
  bool okEnabled = true;
  std::wstring title = CWSDataExplorerDlg::kCaption;
  ZypmsgMgr* connected = nullptr;
  int connects = 0;
  std::uint64_t selected = 0;

  void ListClear() override { rows.clear(), stores.clear(), selectedRow = -1; }
  int ListAppend(const std::wstring& text, ZypmsgMgr* store) override {
    rows.push_back(text), stores.push_back(store);
    return static_cast<int>(rows.size()) - 1;
  }
  int ListCount() override { return static_cast<int>(rows.size()); }
  ZypmsgMgr* ListStore(int row) override { return row >= 0 && row < ListCount() ? stores[row] : nullptr; }
  void ListSelect(int row) override {
    selectedRow = row;
    model->OnSelectedItemDataSources(row);
  }
  int ListSelected() override { return selectedRow; }
  std::wstring GetLabel(int id) override { return labels[id]; }
  void SetLabel(int id, const std::wstring& text) override { labels[id] = text; }
  void EnableOK(bool on) override { okEnabled = on; }
  std::wstring GetTitle() override { return title; }
  void SetTitle(const std::wstring& t) override { title = t; }

  void Recycle() override { connected = nullptr, selected = 0; }
  // The selection is left alone here, as the model calls Recycle first; connects lets a test see
  // that a repeated choice did not bind again.
  void Connect(ZypmsgMgr* store) override { connected = store, ++connects; }
  std::uint64_t SelectedPos() override { return selected; }
  bool HasSelection() override { return selected != 0; }
  std::wstring SelectedPath() override { return connected && selected ? connected->Zypos2Path(selected) : L""; }
  bool SelectRootItem(const std::wstring& path) override {
    if (!connected) return false;
    QevmsgObject node = connected->RootPath2Object(path.c_str());
    // A path that leads nowhere leaves the selection as it was.
    if (node.IsVoid()) return false;
    selected = node.GetZypos();
    return true;
  }
  // The user clicks a tree item.
  void Click(const QevmsgObject& node) {
    selected = node.GetZypos();
    model->OnSelectedItemData();
  }
  // The user clicks a row of the list.
  void ClickRow(int row) { ListSelect(row); }
};
