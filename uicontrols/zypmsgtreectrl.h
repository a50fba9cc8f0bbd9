// CZypmsgTreeCtrl: a tree control that shows the nodes of a ZypmsgMgr store by name and follows the
// store's insert, update and delete triggers. Children are inserted lazily on expansion; every item
// carries its node's store position, and a position map finds the item of a trigger.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include <wx/treectrl.h>

#include "halvex/halvex.h"
#include "platform/sinkpump.h"

class CZypmsgTreeCtrl : public wxTreeCtrl {
 public:
  CZypmsgTreeCtrl();
  CZypmsgTreeCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize,
                  long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS);
  ~CZypmsgTreeCtrl() override;
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize,
              long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS);

  // The control's own message handle: triggers registered for it are drained on the GUI thread and
  // handed to the three trigger handlers. Owners normally pass it to Connect.
  HWND GetSafeHwnd() const { return m_pump ? m_pump->handle() : nullptr; }
  // Handles the messages queued for the control now (the GUI loop does it by itself).
  std::size_t DrainTriggers() { return m_pump ? m_pump->DrainNow() : 0; }

  // Binding.
  bool Connect(ZypmsgMgr* store, std::uint64_t pos, HWND notify, int image, int selectedImage);
  void RecyleThisObject();
  ZypmsgMgr*& GetZypmsgMgr() { return m_mgr; }
  HWND GetNotifyWindow() const { return m_notify; }
  wxTreeItemId GetRootZypmsg() const { return m_root; }

  // Items.
  wxTreeItemId InsertZypmsg(const wxTreeItemId& parent, const QevmsgField& node);
  wxTreeItemId UpdateZypmsg(const wxTreeItemId& item, const QevmsgField& node);
  bool NotifyZypmsg_AddNode(wxEvtHandler* window, const QevmsgField& parent, const QevmsgField& child);
  void RecoverZypmsg(const wxTreeItemId& item, const QevmsgField& node);
  virtual std::int64_t RefreshZypmsg(const wxTreeItemId& item);
  virtual std::uint64_t IsTreeFolder(const wxTreeItemId& item);

  // Trigger handlers (wParam = position, lParam = the store). Each returns 0.
  LRESULT OnZypmsgTrigINSERT(WPARAM wParam, LPARAM lParam);
  LRESULT OnZypmsgTrigUPDATE(WPARAM wParam, LPARAM lParam);
  LRESULT OnZypmsgTrigDELETE(WPARAM wParam, LPARAM lParam);

  // Queries (a null item gives 0, null or empty).
  std::uint64_t GetItemZypos(const wxTreeItemId& item) const;
  void SetItemZypos(const wxTreeItemId& item, std::uint64_t pos);
  wxTreeItemId IsItem(std::uint64_t pos);
  std::uint64_t IsItem(const wxTreeItemId& item);
  QevmsgObject GetItemObject(const wxTreeItemId& item);
  QevmsgField GetItemItem(const wxTreeItemId& item);
  QevmsgAttr GetItemAttr(const wxTreeItemId& item);
  std::wstring GetItemPath(const wxTreeItemId& item);
  std::wstring GetSelectedPath();
  wxTreeItemId GetCursorItem(int* flags = nullptr);
  bool IsFilteredItem(const QevmsgObject& node) const;
  bool HasFilteredItems(const QevmsgObject& node) const { return IsFilteredItem(node); }
  std::list<std::wstring>& GetListZypmsgFilters() { return m_filters; }
  // An item's image (normal and selected alike; -1 none), asked as each item is made; the owner
  // asks again when the image depends on state that changes later (expansion).
  std::function<int(const wxTreeItemId& item, bool expanded)> itemImage;
  void ApplyItemImage(const wxTreeItemId& item);
  wxTreeItemId SelectCutItem(const wxTreeItemId& item);
  wxTreeItemId GetCutItem() const { return m_cut; }
  wxTreeItemId SelectRootItem(const wchar_t* path);
  // The item mapped to a position, whether or not the store still has it.
  wxTreeItemId MappedItem(std::uint64_t pos) const;
  std::size_t MapSize() const { return m_map.size(); }

  // Display order only.
  void ShuffleItemUp(const wxTreeItemId& item);
  void ShuffleItemDown(const wxTreeItemId& item);
  static std::uint64_t MoveItemCB(wxTreeCtrl* tree, const wxTreeItemId& oldItem, const wxTreeItemId& newItem);

  // Inserts the children of the item's node that are not shown yet before expanding, so that a
  // node shown without an expand button still opens when expanded by program.
  void Expand(const wxTreeItemId& item) override;
  // Recomputes whether the item shows an expand button (folders with descendants do).
  void UpdateChildrenButton(const wxTreeItemId& item);

 protected:
  void OnTvnDeleteItem(wxTreeEvent& event);
  void OnTvnItemExpanding(wxTreeEvent& event);
  void OnNMDblclk(wxTreeEvent& event);

 private:
  void Init();
  void OnTrigger(const MSG& msg);
  // Inserts the children of the item's node that have no live item yet.
  void InsertMissingChildren(const wxTreeItemId& item, std::uint64_t pos);
  void EraseMap(std::uint64_t pos, const wxTreeItemId& item);

  std::unordered_map<std::uint64_t, wxTreeItemId> m_map;
  std::list<std::wstring> m_filters;
  wxTreeItemId m_root;
  ZypmsgMgr* m_mgr = nullptr;
  HWND m_notify = nullptr;
  wxTreeItemId m_cut;
  std::unique_ptr<plat::WxSinkPump> m_pump;
  bool m_dying = false;
};

// Session marks: bit 64 of a node's descendant list says the item was expanded.
void CZypmsgTreeCtrl_SerialiseSession(CZypmsgTreeCtrl& tree, const wxTreeItemId& item);
void CZypmsgTreeCtrl_RestoreSession(CZypmsgTreeCtrl& tree, const wxTreeItemId& item);

// Order flags of CZypmsgTreeCtrl_Sort4Folder.
constexpr std::uint32_t kSortByName = 1, kSortByTime = 4, kSortGroup = 0x10, kSortGroup2 = 0x20;
// Reorders the children of the folder's node in the store: grouped by the marker attributes in
// list order (when 0x10 or 0x20), then by name (1) or time stamp (4). Rebuilds the folder's items
// when the order changed. Returns 1 when the store order changed, else 0.
int CZypmsgTreeCtrl_Sort4Folder(CZypmsgTreeCtrl& tree, const wxTreeItemId& folder, std::uint32_t flags,
                                const std::list<std::wstring>& markers, std::uint32_t mask);

void CZypmsgTreeCtrl_PrintItem(CZypmsgTreeCtrl& tree, FILE* f, const wxTreeItemId& item);
void CZypmsgTreeCtrl_PrintItemAttr(CZypmsgTreeCtrl& tree, FILE* f, const wxTreeItemId& item);
// The first of base, base(0), base(1) ... that the parent has no descendant of, within `tries`
// candidates; empty when none is free.
std::wstring ZypmsgTreeCtrl_UniqueItemName(const QevmsgField& parent, const wchar_t* base, int tries);

void CTreeCtrl_ClearUserData(CZypmsgTreeCtrl& tree, const wxTreeItemId& item);
// Deletes all descendants and collapses the item so that the next expansion asks for children again.
void CTreeCtrl_DeleteAllChildren(wxTreeCtrl& tree, const wxTreeItemId& item);
int CTreeCtrl_IsExpanded(wxTreeCtrl& tree, const wxTreeItemId& item);
