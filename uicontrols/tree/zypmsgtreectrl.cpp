/*
 * Shows a message store as a tree with one item per loaded node. Each item carries its node's
 * position, and m_map leads from the position back to the item. Connect builds the root and its
 * children; deeper levels are inserted when an item is expanded. Changes in the store arrive as
 * trigger messages through m_pump, and OnTrigger hands them to the insert, update and delete
 * handlers. Deleting an item runs OnTvnDeleteItem, which clears its map entry and triggers, so
 * code that wants to keep those sets the item's position to 0 first.
 */
#include "uicontrols/zypmsgtreectrl.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <wx/utils.h>

#include "platform/text.h"
#include "uicontrols/zypwndmsg.h"

namespace {

// The store position an item stands for.
class ZyposData : public wxTreeItemData {
 public:
  explicit ZyposData(std::uint64_t pos) : pos(pos) {}
  // 0 means the item stands for no node; the deletion handler then leaves the map and the triggers
  // alone.
  std::uint64_t pos;
};

constexpr std::uint32_t kAllTriggers = kZypTrigInsert | kZypTrigUpdate | kZypTrigDelete;
// Permission bit on a node's child list that says its item was open. It is kept in the store, so
// it outlives the items.
constexpr std::uint32_t kExpandedMark = 64;

// The child of `parent` (the top level when parent is not valid) whose text equals `text` ignoring
// case; it becomes the selection.
wxTreeItemId FindChildItem(wxTreeCtrl& tree, const wxTreeItemId& parent, const std::wstring& text) {
  auto matches = [&](const wxTreeItemId& it) {
    return plat::iequals(tree.GetItemText(it).ToStdWstring(), text);
  };
  wxTreeItemId found;
  if (!parent.IsOk()) {
    wxTreeItemId root = tree.GetRootItem();
    if (!root.IsOk()) return {};
    // A visible root is itself the whole top level. A hidden one is only a holder, so its children
    // are searched instead.
    if (!tree.HasFlag(wxTR_HIDE_ROOT)) {
      if (matches(root)) found = root;
    } else {
      return FindChildItem(tree, root, text);
    }
  } else {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk(); c = tree.GetNextChild(parent, cookie))
      if (matches(c)) {
        found = c;
        break;
      }
  }
  // Selects at once, so a path that fails at a later segment leaves the last matching item
  // selected.
  if (found.IsOk()) tree.SelectItem(found);
  return found;
}

// Walks up from the candidate to the top. An item counts as below itself, which both callers rely
// on.
bool IsBelow(wxTreeCtrl& tree, wxTreeItemId candidate, const wxTreeItemId& item) {
  for (; candidate.IsOk(); candidate = tree.GetItemParent(candidate))
    if (candidate == item) return true;
  return false;
}

using MoveCallback = std::uint64_t (*)(wxTreeCtrl*, const wxTreeItemId&, const wxTreeItemId&);

// Moves an item with its subtree under newParent, after `after` (invalid: first place). The
// callback sees every (old, new) pair before the old item goes.
wxTreeItemId MoveSubtree(CZypmsgTreeCtrl& tree, const wxTreeItemId& item, const wxTreeItemId& newParent,
                         const wxTreeItemId& after, MoveCallback cb) {
  // Moving an item under itself or one of its descendants would delete the target along with the
  // source.
  if (!item.IsOk() || !newParent.IsOk() || IsBelow(tree, newParent, item)) return {};
  const wxString text = tree.GetItemText(item);
  const int image = tree.GetItemImage(item, wxTreeItemIcon_Normal);
  const int selImage = tree.GetItemImage(item, wxTreeItemIcon_Selected);
  const bool bold = tree.IsBold(item);
  const std::uint64_t pos = tree.GetItemZypos(item);
  wxTreeItemId moved = after.IsOk() ? tree.InsertItem(newParent, after, text, image, selImage, new ZyposData(pos))
                                    : tree.PrependItem(newParent, text, image, selImage, new ZyposData(pos));
  tree.SetItemBold(moved, bold);
  tree.SetItemHasChildren(moved, tree.ItemHasChildren(item));
  // Runs before the children are moved, so the map already names the new parent item when its
  // children follow.
  if (cb) cb(&tree, item, moved);
  // The recursive calls delete these children one by one, so the list is copied before any of them
  // goes.
  std::vector<wxTreeItemId> children;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie))
    children.push_back(c);
  // Appending after the current last child keeps the order. For the first child there is no last
  // one yet, so it is placed first.
  for (const auto& c : children) MoveSubtree(tree, c, moved, tree.GetLastChild(moved), cb);
  const bool expanded = tree.IsExpanded(item);
  // The position now belongs to the new item. With 0 here, the deletion handler does not drop the
  // triggers or the map entry of that position.
  tree.SetItemZypos(item, 0);
  tree.Delete(item);
  if (expanded) tree.wxTreeCtrl::Expand(moved);
  return moved;
}

}  // namespace

CZypmsgTreeCtrl::CZypmsgTreeCtrl() { Init(); }

CZypmsgTreeCtrl::CZypmsgTreeCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style) {
  // The pump and the event handlers are set up before the window is created, so they are in place
  // for its first events.
  Init();
  Create(parent, id, pos, size, style);
}

void CZypmsgTreeCtrl::Init() {
  m_pump = std::make_unique<plat::WxSinkPump>(this, [this](const MSG& m) { OnTrigger(m); });
  Bind(wxEVT_TREE_DELETE_ITEM, &CZypmsgTreeCtrl::OnTvnDeleteItem, this);
  Bind(wxEVT_TREE_ITEM_EXPANDING, &CZypmsgTreeCtrl::OnTvnItemExpanding, this);
  // Closing uses the same handler as opening, so children missing from the tree are inserted then
  // too.
  Bind(wxEVT_TREE_ITEM_COLLAPSING, &CZypmsgTreeCtrl::OnTvnItemExpanding, this);
  Bind(wxEVT_TREE_ITEM_ACTIVATED, &CZypmsgTreeCtrl::OnNMDblclk, this);
}

bool CZypmsgTreeCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  return wxTreeCtrl::Create(parent, id, pos, size, style);
}

CZypmsgTreeCtrl::~CZypmsgTreeCtrl() {
  // The manager is not touched here: it may be gone already. Its triggers for this window die
  // with the window's handle.
  m_dying = true;
  if (GetHandle()) DeleteAllItems();
  m_pump.reset();
}

// wParam carries the position the trigger was set on and lParam the store that sent it. The
// handlers compare the store with m_mgr, since equal positions occur in different stores.
void CZypmsgTreeCtrl::OnTrigger(const MSG& msg) {
  if (m_dying) return;
  switch (msg.message) {
    case WM_ZypmsgTrigINSERT:
      OnZypmsgTrigINSERT(msg.wParam, msg.lParam);
      break;
    case WM_ZypmsgTrigUPDATE:
      OnZypmsgTrigUPDATE(msg.wParam, msg.lParam);
      break;
    case WM_ZypmsgTrigDELETE:
      OnZypmsgTrigDELETE(msg.wParam, msg.lParam);
      break;
    default:
      break;
  }
}

// --- binding ---------------------------------------------------------------------------------

bool CZypmsgTreeCtrl::Connect(ZypmsgMgr* store, std::uint64_t pos, HWND notify, int image, int selectedImage) {
  m_notify = notify;
  if (store) m_mgr = store;
  if (!m_root.IsOk() && m_mgr) {
    const wxString name(m_mgr->c_name());
    // With a hidden root the real root item is a child of it, so m_root and GetRootItem() are then
    // different items.
    if (HasFlag(wxTR_HIDE_ROOT)) {
      wxTreeItemId hidden = GetRootItem();
      if (!hidden.IsOk()) hidden = AddRoot(wxEmptyString);
      m_root = AppendItem(hidden, name, image, selectedImage, new ZyposData(pos));
    } else {
      m_root = AddRoot(name, image, selectedImage, new ZyposData(pos));
    }
    SetItemBold(m_root, true);
    if (pos) m_map[pos] = m_root;
    if (image < 0) ApplyItemImage(m_root);
  }
  if (m_root.IsOk() && store) {
    QevmsgField node = m_mgr->Zypos2Field(pos);
    // Loads one level only. The children below these wait until their item is expanded.
    QevmsgCurs curs(node);
    for (std::uint32_t i = 0; curs.Goto(i); ++i)
      if (curs.IsItem()) InsertZypmsg(m_root, curs);
    if (m_notify && pos) m_mgr->CreateTrigger(kAllTriggers, m_notify, pos);
    UpdateChildrenButton(m_root);
  }
  // Runs after the first level exists, because restoring walks down through items from the root.
  if (m_root.IsOk()) CZypmsgTreeCtrl_RestoreSession(*this, m_root);
  m_cut = wxTreeItemId();
  return true;
}

// Returns the control to its state before Connect. The store and its nodes are not changed.
void CZypmsgTreeCtrl::RecyleThisObject() {
  m_cut = wxTreeItemId();
  // The items go while m_mgr is still set, so the deletion handler can remove their triggers from
  // the store. After that the pointer may be cleared.
  if (GetHandle()) DeleteAllItems();
  m_root = wxTreeItemId();
  m_mgr = nullptr;
}

// --- items -----------------------------------------------------------------------------------

wxTreeItemId CZypmsgTreeCtrl::InsertZypmsg(const wxTreeItemId& parent, const QevmsgField& node) {
  const std::uint64_t pos = node.GetZypos();
  wxTreeItemId item = AppendItem(parent, wxString(node.c_name()), -1, -1, new ZyposData(pos));
  if (pos) m_map[pos] = item;
  ApplyItemImage(item);
  if (m_notify && m_mgr && pos) m_mgr->CreateTrigger(kAllTriggers, m_notify, pos);
  UpdateChildrenButton(item);
  RefreshZypmsg(item);
  return item;
}

void CZypmsgTreeCtrl::ApplyItemImage(const wxTreeItemId& item) {
  // The image callback is optional, and a negative result leaves the current images as they are.
  if (!itemImage || !item.IsOk()) return;
  const int image = itemImage(item, IsExpanded(item));
  if (image < 0) return;
  SetItemImage(item, image, wxTreeItemIcon_Normal);
  SetItemImage(item, image, wxTreeItemIcon_Selected);
}

// Changes the text only. Children, button and image stay as they were.
wxTreeItemId CZypmsgTreeCtrl::UpdateZypmsg(const wxTreeItemId& item, const QevmsgField& node) {
  if (item.IsOk()) SetItemText(item, wxString(node.c_name()));
  return item;
}

bool CZypmsgTreeCtrl::NotifyZypmsg_AddNode(wxEvtHandler* window, const QevmsgField& parent,
                                           const QevmsgField& child) {
  // Positions are only unique within one store: a parent of another tree finds nothing.
  if (!m_mgr || parent.GetStore() != m_mgr) return false;
  // The parent must already have an item. Otherwise nothing is inserted and no notice is posted.
  auto it = m_map.find(parent.GetZypos());
  if (it == m_map.end() || !it->second.IsOk()) return false;
  InsertZypmsg(it->second, child);
  UpdateChildrenButton(it->second);
  // The owner's notice that a node was added (wParam parent, lParam child position), posted.
  if (window) ZypPostWindowMessage(window, kZypmsgAddNodeMsg, parent.GetZypos(), child.GetZypos());
  return true;
}

void CZypmsgTreeCtrl::RecoverZypmsg(const wxTreeItemId& item, const QevmsgField& node) {
  if (!item.IsOk() || !node.IsField()) return;
  // Only tests the mark and leaves it set, unlike CZypmsgTreeCtrl_RestoreSession, which clears it.
  if (!(node.r_Desc().GetPermissions(kExpandedMark) & kExpandedMark)) return;
  // Expand after the current message; by then the item may be gone, so go through its position.
  const std::uint64_t pos = GetItemZypos(item);
  if (!pos) return;
  CallAfter([this, pos]() {
    wxTreeItemId it = MappedItem(pos);
    if (it.IsOk() && !IsExpanded(it)) Expand(it);
  });
}

// Called for each inserted item; it does nothing here.
std::int64_t CZypmsgTreeCtrl::RefreshZypmsg(const wxTreeItemId&) { return 0; }

// Returns the position instead of a plain yes, so callers can test and look up in one step. 0
// means no folder, no item or no node.
std::uint64_t CZypmsgTreeCtrl::IsTreeFolder(const wxTreeItemId& item) {
  const std::uint64_t pos = IsItem(item);
  if (!pos) return 0;
  QevmsgAttr attr = m_mgr->Zypos2Attr(pos);
  return attr.Exists(L"$Folder") ? pos : 0;
}

// Shows the button for a folder node that has children in the store, even before their items
// exist; that is how an unloaded folder can be opened. A node without $Folder gets it only once
// child items are present.
void CZypmsgTreeCtrl::UpdateChildrenButton(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  bool children = false;
  if (const std::uint64_t pos = IsTreeFolder(item)) children = m_mgr->Zypos2Field(pos).r_Desc().GetCount() > 0;
  // Items already holding children keep their button.
  if (!children) children = GetChildrenCount(item, false) > 0;
  SetItemHasChildren(item, children);
}

void CZypmsgTreeCtrl::Expand(const wxTreeItemId& item) {
  if (item.IsOk()) {
    // The children go in first, because the base class needs something to open. The button is then
    // set even for nodes that are not folders.
    InsertMissingChildren(item, GetItemZypos(item));
    if (GetChildrenCount(item, false) > 0) SetItemHasChildren(item, true);
  }
  wxTreeCtrl::Expand(item);
}

// Adds items for those children of the node that have none yet, and keeps the existing items and
// their ids. New items go to the end: with a1 and a2 shown, a pushed a3 becomes the third.
void CZypmsgTreeCtrl::InsertMissingChildren(const wxTreeItemId& item, std::uint64_t pos) {
  if (!pos || !m_mgr || !m_mgr->IsField(pos)) return;
  QevmsgField node = m_mgr->Zypos2Field(pos);
  QevmsgCurs curs(node);
  for (std::uint32_t i = 0; curs.Goto(i); ++i) {
    if (!curs.IsItem()) continue;
    // A mapped node is skipped, which keeps one item per position when several triggers or
    // expansions ask for the same children.
    if (IsItem(curs.GetZypos()).IsOk()) continue;
    InsertZypmsg(item, curs);
  }
}

// --- notifications ---------------------------------------------------------------------------

void CZypmsgTreeCtrl::EraseMap(std::uint64_t pos, const wxTreeItemId& item) {
  auto it = m_map.find(pos);
  // Erases only if the entry still names this item. After a move the position already leads to the
  // replacement, whose entry must survive.
  if (it != m_map.end() && it->second == item) m_map.erase(it);
}

void CZypmsgTreeCtrl::OnTvnDeleteItem(wxTreeEvent& event) {
  // Not passed on: the parent does not see deletions.
  const wxTreeItemId item = event.GetItem();
  if (item == m_root) m_root = wxTreeItemId();
  if (item == m_cut) m_cut = wxTreeItemId();
  const std::uint64_t pos = GetItemZypos(item);
  // Position 0 marks an item whose map entry and triggers were already dealt with, or that never
  // had any.
  if (!pos) return;
  EraseMap(pos, item);
  // While the control is being destroyed the manager may no longer exist, so it is called only
  // outside of that.
  if (m_mgr && !m_dying && GetSafeHwnd()) m_mgr->DropTriggers(0xFFFFFFFFu, GetSafeHwnd(), pos);
}

void CZypmsgTreeCtrl::OnTvnItemExpanding(wxTreeEvent& event) {
  const wxTreeItemId item = event.GetItem();
  // The handler covers items the user opens by mouse or keyboard, which do not pass through this
  // class's Expand.
  InsertMissingChildren(item, GetItemZypos(item));
  event.Skip();  // the parent sees it next
}

void CZypmsgTreeCtrl::OnNMDblclk(wxTreeEvent& event) { event.Skip(); }

// --- triggers --------------------------------------------------------------------------------

LRESULT CZypmsgTreeCtrl::OnZypmsgTrigINSERT(WPARAM wParam, LPARAM lParam) {
  const std::uint64_t pos = wParam;
  wxTreeItemId item = IsItem(pos);
  if (!item.IsOk() || !pos || reinterpret_cast<ZypmsgMgr*>(lParam) != m_mgr) return 0;
  InsertMissingChildren(item, pos);
  UpdateChildrenButton(item);
  Expand(item);
  return 0;
}

LRESULT CZypmsgTreeCtrl::OnZypmsgTrigUPDATE(WPARAM wParam, LPARAM lParam) {
  const std::uint64_t pos = wParam;
  wxTreeItemId item = IsItem(pos);
  if (!item.IsOk() || !pos || reinterpret_cast<ZypmsgMgr*>(lParam) != m_mgr) return 0;
  // Guards against an item whose data was cleared or changed while the map entry stayed.
  if (GetItemZypos(item) != pos) return 0;
  UpdateZypmsg(item, m_mgr->Zypos2Field(pos));
  return 0;
}

LRESULT CZypmsgTreeCtrl::OnZypmsgTrigDELETE(WPARAM wParam, LPARAM lParam) {
  const std::uint64_t pos = wParam;
  // Uses MappedItem and not IsItem: the node may have left the store before this posted message
  // arrives, and IsItem would then find nothing to delete.
  wxTreeItemId item = MappedItem(pos);
  if (!item.IsOk() || !pos || reinterpret_cast<ZypmsgMgr*>(lParam) != m_mgr) return 0;
  wxTreeItemId parent = GetItemParent(item);
  if (!parent.IsOk() || item == m_root) return 0;  // the root stays
  // Forget the positions first: the store already removed the subtree and its triggers.
  std::vector<std::pair<std::uint64_t, wxTreeItemId>> gone;
  // Collects the subtree with its positions first, because the next step sets them all to 0.
  std::vector<wxTreeItemId> stack{item};
  while (!stack.empty()) {
    wxTreeItemId it = stack.back();
    stack.pop_back();
    gone.emplace_back(GetItemZypos(it), it);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = GetFirstChild(it, cookie); c.IsOk(); c = GetNextChild(it, cookie)) stack.push_back(c);
  }
  // With cleared positions the deletion handler returns early for each item. The map entries are
  // therefore erased by hand from the collected pairs.
  CTreeCtrl_ClearUserData(*this, item);
  for (const auto& [p, it] : gone) EraseMap(p, it);
  // Checked before Delete, since the test walks up through parents that must still exist.
  if (m_cut.IsOk() && IsBelow(*this, m_cut, item)) m_cut = wxTreeItemId();
  Delete(item);
  // The parent may have lost its last child and with it the need for a button.
  UpdateChildrenButton(parent);
  return 0;
}

// --- queries ---------------------------------------------------------------------------------

std::uint64_t CZypmsgTreeCtrl::GetItemZypos(const wxTreeItemId& item) const {
  if (!item.IsOk()) return 0;
  // The cast relies on this control's items carrying no other kind of data than ZyposData.
  auto* d = static_cast<ZyposData*>(GetItemData(item));
  return d ? d->pos : 0;
}

// Changes the item's data only. A caller that moves a position to another item has to update m_map
// itself, as MoveItemCB does.
void CZypmsgTreeCtrl::SetItemZypos(const wxTreeItemId& item, std::uint64_t pos) {
  if (!item.IsOk()) return;
  if (auto* d = static_cast<ZyposData*>(GetItemData(item)))
    d->pos = pos;
  else
    SetItemData(item, new ZyposData(pos));
}

// Answers from the map alone, so it also finds items whose nodes are already gone from the store.
wxTreeItemId CZypmsgTreeCtrl::MappedItem(std::uint64_t pos) const {
  auto it = m_map.find(pos);
  return it == m_map.end() ? wxTreeItemId() : it->second;
}

// Stricter than MappedItem: the node must still exist in the store as well.
wxTreeItemId CZypmsgTreeCtrl::IsItem(std::uint64_t pos) {
  auto it = m_map.find(pos);
  if (it == m_map.end() || !m_mgr || !m_mgr->IsField(pos)) return {};
  return it->second;
}

std::uint64_t CZypmsgTreeCtrl::IsItem(const wxTreeItemId& item) {
  const std::uint64_t pos = GetItemZypos(item);
  return pos && m_mgr && m_mgr->IsField(pos) ? pos : 0;
}

QevmsgObject CZypmsgTreeCtrl::GetItemObject(const wxTreeItemId& item) {
  const std::uint64_t pos = GetItemZypos(item);
  if (!pos || !m_mgr) return {};
  return m_mgr->Zypos2Object(pos, 0);
}

// Checks for a position and a manager but not whether the node still exists. Callers test the
// result with IsField.
QevmsgField CZypmsgTreeCtrl::GetItemItem(const wxTreeItemId& item) {
  const std::uint64_t pos = GetItemZypos(item);
  if (!pos || !m_mgr) return {};
  return m_mgr->Zypos2Field(pos);
}

QevmsgAttr CZypmsgTreeCtrl::GetItemAttr(const wxTreeItemId& item) {
  const std::uint64_t pos = GetItemZypos(item);
  if (!pos || !m_mgr) return {};
  return m_mgr->Zypos2Attr(pos);
}

std::wstring CZypmsgTreeCtrl::GetItemPath(const wxTreeItemId& item) {
  const std::uint64_t pos = GetItemZypos(item);
  if (!pos || !m_mgr) return {};
  return m_mgr->Zypos2Path(pos);
}

std::wstring CZypmsgTreeCtrl::GetSelectedPath() {
  // GetSelection is meant for single selection, so with wxTR_MULTIPLE the focused item stands in
  // for it.
  wxTreeItemId sel = HasFlag(wxTR_MULTIPLE) ? GetFocusedItem() : GetSelection();
  return sel.IsOk() ? GetItemPath(sel) : std::wstring();
}

wxTreeItemId CZypmsgTreeCtrl::GetCursorItem(int* flags) {
  // The mouse position is in screen coordinates, while HitTest expects them relative to the
  // window.
  const wxPoint pt = ScreenToClient(wxGetMousePosition());
  int f = 0;
  wxTreeItemId item = HitTest(pt, f);
  if (flags) *flags = f;
  return item;
}

// One matching attribute name is enough, and an empty filter list lets everything pass.
bool CZypmsgTreeCtrl::IsFilteredItem(const QevmsgObject& node) const {
  if (m_filters.empty()) return true;
  if (!node.IsField()) return false;
  QevmsgField f(node);
  const QevmsgAttr& attr = f.r_Attr();
  for (const auto& name : m_filters)
    if (attr.Exists(name.c_str())) return true;
  return false;
}

wxTreeItemId CZypmsgTreeCtrl::SelectCutItem(const wxTreeItemId& item) {
  m_cut = GetItemZypos(item) ? item : wxTreeItemId();
  return m_cut;
}

// Walks a path such as .Root.Alpha one segment at a time: Root is looked up at the top level, then
// Alpha among its children. Returns the last item, or none as soon as a segment is empty or
// unknown.
wxTreeItemId CZypmsgTreeCtrl::SelectRootItem(const wchar_t* path) {
  if (!path || path[0] != L'.') return {};
  std::wstring_view rest(path + 1);
  wxTreeItemId current;  // the top level
  for (;;) {
    const std::size_t dot = rest.find(L'.');
    // Without a further dot the find result is npos, and substr then takes the whole rest.
    const std::wstring name(rest.substr(0, dot));
    if (name.empty()) return {};
    wxTreeItemId found = FindChildItem(*this, current, name);
    if (!found.IsOk()) return {};
    // The next segment is searched among items, so the children of this one must be loaded first.
    Expand(found);
    current = found;
    if (dot == std::wstring_view::npos) return current;
    rest = rest.substr(dot + 1);
  }
}

// --- moving ----------------------------------------------------------------------------------

void CZypmsgTreeCtrl::ShuffleItemUp(const wxTreeItemId& item) {
  // The move replaces items, so a remembered cut mark could name one that no longer exists.
  m_cut = wxTreeItemId();
  try {
    if (!item.IsOk()) return;
    wxTreeItemId parent = GetItemParent(item);
    wxTreeItemId prev = GetPrevSibling(item);
    if (!parent.IsOk() || !prev.IsOk() || !GetItemZypos(item) || !GetItemZypos(prev)) return;
    // The item goes after the sibling before its predecessor. In x, y, z, moving z inserts it
    // after x; moving the second child finds no such sibling and puts it first.
    wxTreeItemId before = GetPrevSibling(prev);
    MoveSubtree(*this, item, parent, before, &CZypmsgTreeCtrl::MoveItemCB);
  } catch (Zypevent* e) {
    e->Cancel();
  } catch (const std::exception& ex) {
    Zypevent* e = Zypevent_catch(ex);
    e->Module_(L"CZypmsgTreeCtrl::ShuffleItemUp");
    e->Cancel();
  } catch (...) {
    Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
    e->Module_(L"CZypmsgTreeCtrl::ShuffleItemUp")->Message(L"Unknown exception");
    e->Cancel();
  }
}

// Moves nothing; it only clears the cut mark.
void CZypmsgTreeCtrl::ShuffleItemDown(const wxTreeItemId&) { m_cut = wxTreeItemId(); }

// Hands a position over from the old item to its replacement during a move: data, map entry,
// triggers and, where it applies, the root.
std::uint64_t CZypmsgTreeCtrl::MoveItemCB(wxTreeCtrl* t, const wxTreeItemId& oldItem, const wxTreeItemId& newItem) {
  auto* tree = static_cast<CZypmsgTreeCtrl*>(t);
  const std::uint64_t pos = tree->GetItemZypos(oldItem);
  tree->SetItemZypos(oldItem, 0);  // so that its deletion drops nothing
  if (tree->m_mgr && pos) {
    // The result serves as the mask for the new trigger, so the moved item listens to the same
    // kinds of change as before.
    const std::uint32_t mask = tree->m_mgr->SelectTrigger(pos, tree->GetSafeHwnd());
    tree->m_mgr->DropTriggers(0xFFFFFFFFu, tree->GetSafeHwnd(), pos);
    if (mask) tree->m_mgr->CreateTrigger(mask, tree->GetSafeHwnd(), pos);
  }
  tree->SetItemZypos(newItem, pos);
  if (pos) tree->m_map[pos] = newItem;
  if (tree->m_root == oldItem) tree->m_root = newItem;
  return pos;
}

// --- free functions --------------------------------------------------------------------------

void CZypmsgTreeCtrl_SerialiseSession(CZypmsgTreeCtrl& tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  QevmsgField node = tree.GetItemItem(item);
  if (node.IsField()) {
    if (tree.IsExpanded(item))
      node.r_Desc().SetPermissions(kExpandedMark, 0);
    else
      node.r_Desc().SetPermissions(0, kExpandedMark);
  }
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie))
    CZypmsgTreeCtrl_SerialiseSession(tree, c);
}

void CZypmsgTreeCtrl_RestoreSession(CZypmsgTreeCtrl& tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  QevmsgField node = tree.GetItemItem(item);
  // Stops at an unmarked item, so marks below a closed folder are neither used nor cleared.
  if (!node.IsField() || !(node.r_Desc().GetPermissions(kExpandedMark) & kExpandedMark)) return;
  node.r_Desc().SetPermissions(0, kExpandedMark);
  // Creates the child items the loop below descends into.
  tree.Expand(item);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie))
    CZypmsgTreeCtrl_RestoreSession(tree, c);
}

// Sorts the children in the store and rebuilds the folder's items to match. Returns 1 if the order
// changed, and 0 if it was right already, the mask excludes the flags or the folder has no live
// node.
int CZypmsgTreeCtrl_Sort4Folder(CZypmsgTreeCtrl& tree, const wxTreeItemId& folder, std::uint32_t flags,
                                const std::list<std::wstring>& markers, std::uint32_t mask) {
  ZypmsgMgr* mgr = tree.GetZypmsgMgr();
  if (!(flags & mask) || !mgr) return 0;
  const std::uint64_t pos = tree.GetItemZypos(folder);
  if (!pos || !mgr->IsField(pos)) return 0;
  QevmsgField node = mgr->Zypos2Field(pos);
  QevmsgDesc& desc = node.r_Desc();
  const std::uint32_t n = desc.GetCount();
  const bool group = flags & (kSortGroup | kSortGroup2);
  const bool byName = flags & kSortByName;
  const bool byTime = flags & kSortByTime;

  // Keys are read once. Names compare upper-cased and then folded to lower case, so "_" sorts
  // before the letters.
  struct Child {
    QevmsgField node;
    std::wstring key;
    double stamp = 0;
  };
  std::vector<Child> kids(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    kids[i].node = desc.GetAt(i);
    if (byName) kids[i].key = plat::to_lower(plat::to_upper(kids[i].node.c_name()));
    if (byTime) kids[i].stamp = Qevmsg_GetTStamp(kids[i].node);
  }
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  // Name first, then time stamp; callers ask for one of the two.
  auto keyLess = [&](std::uint32_t a, std::uint32_t b) {
    if (byName) {
      const int c = kids[a].key.compare(kids[b].key);
      if (c != 0) return c < 0;
    }
    if (byTime) return kids[a].stamp < kids[b].stamp;
    return false;
  };

  // Each marker's group follows the previous group; without grouping every name sorts the whole
  // list by the keys, which one stable pass does.
  std::size_t start = 0;
  // An empty marker list means no rounds, so nothing is sorted even without grouping.
  const std::size_t rounds = group ? markers.size() : (markers.empty() ? 0 : 1);
  auto marker = markers.begin();
  for (std::size_t r = 0; r < rounds; ++r, ++marker) {
    if (!group) {
      std::stable_sort(order.begin(), order.end(), keyLess);
      break;
    }
    // Indexed by original child and filled before sorting, so the comparison only looks values up.
    std::vector<char> has(n, 0);
    for (std::size_t i = start; i < n; ++i) has[order[i]] = kids[order[i]].node.r_Attr().Exists(marker->c_str());
    std::stable_sort(order.begin() + start, order.end(), [&](std::uint32_t a, std::uint32_t b) {
      // Members of the group come before the others; the keys decide only between two of the same
      // kind.
      if (has[a] != has[b]) return has[a] > has[b];
      return keyLess(a, b);
    });
    // Ends one past the last member, or stays at start if there is none. For b, a with the marker
    // and c with the marker, sorted by name, the order is a, c, b and the next round starts at
    // index 2.
    std::size_t last = start;
    for (std::size_t i = start; i < n; ++i)
      if (has[order[i]]) last = i + 1;
    start = last;
  }

  bool changed = false;
  // Compares with the untouched order, so a folder that is already sorted keeps its items and
  // their ids.
  for (std::uint32_t i = 0; i < n && !changed; ++i) changed = order[i] != i;
  if (!changed) return 0;

  // Reorder the store's children in one pass: place each child at its index with one swap.
  std::vector<std::uint32_t> where(n), at(n);  // original child -> current index, index -> child
  std::iota(where.begin(), where.end(), 0u);
  std::iota(at.begin(), at.end(), 0u);
  // Example: order 2, 0, 1. At index 0 child 2 is swapped in from index 2, which leaves 2, 1, 0.
  // At index 1 child 0 now sits at 2, and that swap gives 2, 0, 1. Index 2 is then right. Earlier
  // slots are final, so j is never below i.
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t want = order[i];
    const std::uint32_t j = where[want];
    if (j == i) continue;
    if (!desc.Swap(i, j)) Zypevent::ThrowZypevent();
    const std::uint32_t displaced = at[i];
    at[i] = want;
    at[j] = displaced;
    where[want] = i;
    where[displaced] = j;
  }

  // Read before the children go, because deleting them also closes the folder.
  const bool expanded = tree.IsExpanded(folder);
  CTreeCtrl_DeleteAllChildren(tree, folder);
  tree.UpdateChildrenButton(folder);
  // Expanding inserts the children again in the store's new order. Subfolders that were open come
  // back closed.
  if (expanded) tree.Expand(folder);
  return 1;
}

static void PrintItem(CZypmsgTreeCtrl& tree, FILE* f, const wxTreeItemId& item, bool attrs) {
  const std::wstring path = tree.GetItemPath(item);
  Qevmsg_fwprintf(f, attrs ? L"\n------Attr Path: %s@ ------\n" : L"\n------Item Path: %s ------\n", path.c_str());
  // Gives 0 when the node no longer exists, so only the frame lines are printed.
  const std::uint64_t pos = tree.IsItem(item);
  if (pos) {
    if (attrs) {
      // The attribute list printed as the entries it holds.
      QevmsgField node = tree.GetItemItem(item);
      const QevmsgAttr& list = node.r_Attr();
      for (std::uint32_t i = 0; i < list.GetCount(); ++i) list.GetAt(i).Print(f, 1, 1);
    } else {
      tree.GetItemItem(item).Print(f, 1, 1);
    }
  }
  Qevmsg_fwprintf(f, L"--------------------------\n");
}

void CZypmsgTreeCtrl_PrintItem(CZypmsgTreeCtrl& tree, FILE* f, const wxTreeItemId& item) {
  PrintItem(tree, f, item, false);
}

void CZypmsgTreeCtrl_PrintItemAttr(CZypmsgTreeCtrl& tree, FILE* f, const wxTreeItemId& item) {
  PrintItem(tree, f, item, true);
}

// Tries the bare name, then name(0), name(1) and so on. The count includes the bare name: with two
// tries Chart and Chart(0) are checked, and if both are taken the result is empty although
// Chart(1) was already formed.
std::wstring ZypmsgTreeCtrl_UniqueItemName(const QevmsgField& parent, const wchar_t* base, int tries) {
  std::wstring candidate = base ? base : L"";
  for (int i = 0; i < tries; ++i) {
    if (!parent.Exists(candidate.c_str())) return candidate;
    candidate = plat::wformat(L"%s(%i)", base ? base : L"", i);
  }
  return {};
}

// Clears the data of the whole subtree but not the map, so the caller has to remember the
// positions beforehand if it wants to erase their entries.
void CTreeCtrl_ClearUserData(CZypmsgTreeCtrl& tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  tree.SetItemZypos(item, 0);
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie))
    CTreeCtrl_ClearUserData(tree, c);
}

// Each deletion passes through the control's handler, which cleans up map and triggers. The item
// ends up closed, so a caller that wants it open again must note that first.
void CTreeCtrl_DeleteAllChildren(wxTreeCtrl& tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  tree.DeleteChildren(item);
  if (tree.IsExpanded(item)) tree.Collapse(item);
}

int CTreeCtrl_IsExpanded(wxTreeCtrl& tree, const wxTreeItemId& item) {
  // An invalid item counts as not expanded, and the tree is not asked about it.
  return item.IsOk() && tree.IsExpanded(item) ? 1 : 0;
}
