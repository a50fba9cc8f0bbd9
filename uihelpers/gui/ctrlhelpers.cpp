// Control helpers over wx controls.
#include "uihelpers/ctrlhelpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <exception>

#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/app.h>

#include "platform/text.h"

// These two are markers, not items: they count as valid ids, but their pointers lead to no node.
// Compare them with IsSentinel or ==, and never hand them to a tree method.
const wxTreeItemId TVI_FIRST{reinterpret_cast<void*>(std::uintptr_t(0xFFFF0001u))};
const wxTreeItemId TVI_LAST{reinterpret_cast<void*>(std::uintptr_t(0xFFFF0002u))};

namespace {

std::wstring W(const wxString& s) { return s.ToStdWstring(); }

// A list without columns still counts as one, so that CListCtrl_SwapItems exchanges the main item
// in such views too.
int ColumnCount(CListCtrl& list) { return std::max(list.GetColumnCount(), 1); }

}  // namespace

// ---- combo boxes ----

int CComboBox_InsertStringData(CComboBox& box, const wchar_t* text, DWORD_PTR data) {
  const int index = box.Append(wxString(text ? text : L""));
  if (index >= 0) box.SetClientData(unsigned(index), reinterpret_cast<void*>(data));
  return index;
}

DWORD_PTR CComboBox_GetCurSelData(CComboBox& box) {
  const int sel = box.GetSelection();
  // No selection gives all bits set, while a box that carries no data gives 0. A stored value of
  // -1 therefore looks the same as no selection.
  if (sel == wxNOT_FOUND) return DWORD_PTR(-1);
  if (!box.HasClientUntypedData()) return 0;
  return reinterpret_cast<DWORD_PTR>(box.GetClientData(unsigned(sel)));
}

std::wstring CComboBox_GetCurSelText(CComboBox& box) {
  const int sel = box.GetSelection();
  return sel == wxNOT_FOUND ? std::wstring() : W(box.GetString(unsigned(sel)));
}

// Replaces the field's contents with one child per entry, the text as its name and the client data
// as its value, and puts the selected index in the attribute CurSel. The result is the number of
// entries.
int CComboBox_Serialise(CComboBox& box, QevmsgField& field) {
  field.Truncate(0);
  const unsigned count = box.GetCount();
  const bool hasData = box.HasClientUntypedData();
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t data = hasData ? reinterpret_cast<std::uint64_t>(box.GetClientData(i)) : 0;
    field.r_Desc().PushBack(W(box.GetString(i)).c_str(), QevmsgData(data));
  }
  // With nothing selected this stores -1, which CComboBox_Deserialise turns back into no
  // selection.
  field.r_Attr().DeclareItem(L"CurSel", QevmsgData(std::int32_t(box.GetSelection())), 1);
  return int(count);
}

int CComboBox_Deserialise(CComboBox& box, QevmsgField& field) {
  try {
    const std::uint32_t n = field.r_Desc().GetCount();
    if (n == 0) return 0;
    // Entries are appended to what the box already holds; it is not emptied first.
    for (std::uint32_t i = 0; i < n; ++i) box.Append(wxString(field.r_Desc().GetAt(i).c_name()));
    QevmsgField cur = field.r_Attr().DeclareItem(L"CurSel", QevmsgData(std::int32_t(0)), 0);
    std::int32_t sel = cur.c_int();
    const std::int32_t count = std::int32_t(box.GetCount());
    // A saved index past the end falls back to the last entry and is corrected in the field as
    // well: CurSel 5 with three entries becomes 2.
    if (sel >= count) {
      sel = count - 1;
      cur.SetData(QevmsgData(sel));
    }
    box.SetSelection(sel < 0 ? wxNOT_FOUND : sel);
  } catch (...) {
    Zypevent_ReportCaught(L"CComboBox_Deserialise");
  }
  return 0;
}

// ---- list views ----

void CListCtrl_DeleteAllColumns(CListCtrl& list) {
  list.DeleteAllItems();
  // Deleting column 0 moves the others down by one, so the same index serves until none is left.
  for (int n = list.GetColumnCount(); n > 0; --n) list.DeleteColumn(0);
}

void CListCtrl_DeselectAllItems(CListCtrl& list) {
  long i = -1;
  // The search resumes after row i, so clearing that row's state does not disturb it.
  while ((i = list.GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1)
    list.SetItemState(i, 0, wxLIST_STATE_SELECTED);
}

void CListCtrl_ClearTextSubItem(CListCtrl& list, int row, int col) { list.SetItem(row, col, wxString()); }

void CListCtrl_ClearTextAllSubItems(CListCtrl& list, int row) {
  for (int c = 0; c < list.GetColumnCount(); ++c) list.SetItem(row, c, wxString());
}

int CListCtrl_FormatItem(CListCtrl& list, int row, int col, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::wstring text = plat::vwformat(format ? format : L"", ap);
  va_end(ap);
  // Cell text is cut at 2047 characters; a result of 3000 loses its last 953.
  if (text.size() > 2047) text.resize(2047);
  return list.SetItem(row, col, wxString(text)) ? 1 : 0;
}

// Turns horizontal and vertical rules on or off together. The result is the whole previous style
// word, not just the two rule bits.
DWORD CListCtrl_GridLines(CListCtrl& list, int on) {
  const long old = list.GetWindowStyleFlag();
  const long rules = wxLC_HRULES | wxLC_VRULES;
  list.SetWindowStyleFlag(on ? (old | rules) : (old & ~rules));
  list.Refresh();
  return DWORD(old);
}

// Exchanges two rows column by column. An index out of range gives 0 and equal indexes give 1 with
// nothing done. A 0 from inside the loop can leave earlier columns already exchanged.
int CListCtrl_SwapItems(CListCtrl& list, int a, int b) {
  if (a < 0 || b < 0 || a >= list.GetItemCount() || b >= list.GetItemCount()) return 0;
  if (a == b) return 1;
  const int cols = ColumnCount(list);
  for (int c = 0; c < cols; ++c) {
    wxListItem ia, ib;
    // State and item data belong to the row as a whole, so they travel with column 0 only; the
    // other columns carry text and image.
    const long mask = c == 0 ? (wxLIST_MASK_STATE | wxLIST_MASK_IMAGE | wxLIST_MASK_DATA | wxLIST_MASK_TEXT)
                             : (wxLIST_MASK_IMAGE | wxLIST_MASK_TEXT);
    ia.SetId(a);
    ia.SetColumn(c);
    ia.SetMask(mask);
    ia.SetStateMask(~0L);
    ib.SetId(b);
    ib.SetColumn(c);
    ib.SetMask(mask);
    ib.SetStateMask(~0L);
    // Both cells are read before either is written. Swapping the ids afterwards sends each one's
    // contents to the other row without a further copy.
    if (!list.GetItem(ia) || !list.GetItem(ib)) return 0;
    ia.SetId(b);
    ib.SetId(a);
    ia.SetStateMask(~0L);
    ib.SetStateMask(~0L);
    if (!list.SetItem(ia) || !list.SetItem(ib)) return 0;
  }
  return 1;
}

// Stores the column count followed by one width per column, all 32-bit: three columns make four
// integers, 16 bytes. No more than 512 columns are saved.
int CListCtrl_SerialiseHeader(CListCtrl& list, QevmsgField& field) {
  const int n = std::min(list.GetColumnCount(), 512);
  std::vector<std::int32_t> rec;
  rec.reserve(std::size_t(n) + 1);
  rec.push_back(n);
  for (int c = 0; c < n; ++c) rec.push_back(list.GetColumnWidth(c));
  field.SetData(QevmsgData(rec.data(), rec.size() * sizeof(std::int32_t), hvx::kBigRecord));
  return 1;
}

int CListCtrl_DeserialiseHeader(CListCtrl& list, QevmsgField& field) {
  try {
    const QevmsgData& d = field.c_data();
    // The record must at least hold the count, otherwise the subtraction below would wrap around.
    if (!hvx::IsBinaryType(d.c_type()) || d.c_size() < 4) return 0;
    std::int32_t count;
    std::memcpy(&count, d.data(), 4);
    // Never read past the stored bytes, nor size columns the list does not have.
    const std::size_t stored = (d.c_size() - 4) / 4;
    // The smallest limit wins, and a negative count becomes 0. A 14-byte record has room for two
    // whole widths, so a stored count of 5 still sets two at most.
    const std::size_t n =
        std::min({std::size_t(std::max(count, 0)), stored, std::size_t(512), std::size_t(list.GetColumnCount())});
    for (std::size_t c = 0; c < n; ++c) {
      std::int32_t w;
      std::memcpy(&w, d.data() + 4 + 4 * c, 4);
      // Only the low 16 bits are used, so a stored 0x10050 sets a width of 80.
      list.SetColumnWidth(int(c), int(std::uint32_t(w) & 0xFFFFu));
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

int CListCtrl_MakeColumns(CListCtrl& list, const QevmsgField& fields) {
  const QevmsgDesc& desc = fields.r_Desc();
  for (std::uint32_t i = 0; i < desc.GetCount(); ++i) {
    QevmsgField f = desc.GetAt(i);
    const std::uint8_t t = f.c_type();
    // The least width depends on the field's type number: 75 for 5 to 11 and 13, 125 for 12, and
    // 50 otherwise. A wider heading keeps its own width.
    const int least = ((t >= 5 && t <= 11) || t == 13) ? 75 : t == 12 ? 125 : 50;
    const long col = list.AppendColumn(wxString(f.c_name()), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
    if (col >= 0 && list.GetColumnWidth(int(col)) < least) list.SetColumnWidth(int(col), least);
  }
  // Counts all columns in the list, including those present before the call.
  return list.GetColumnCount();
}

// Appends a row and fills it by heading: each column's title is looked up in the given row field,
// so titles must match the names there. The result counts filled cells, so 0 may also mean that an
// empty row was added.
int CListCtrl_InsertRow(CListCtrl& list, const QevmsgField& row) {
  const long r = list.InsertItem(list.GetItemCount(), wxString());
  if (r < 0) return 0;
  int filled = 0;
  for (int c = 0; c < list.GetColumnCount(); ++c) {
    wxListItem col;
    col.SetMask(wxLIST_MASK_TEXT);
    if (!list.GetColumn(c, col) || col.GetText().empty()) continue;
    QevmsgObject o = row.SelectObject(W(col.GetText()).c_str());
    if (o.IsVoid()) continue;
    list.SetItem(r, c, wxString(QevmsgField(o).c_data().ToString()));
    ++filled;
  }
  return filled;
}

// ---- headers ----

void CHeaderCtrl::InsertItem(unsigned index, const wxHeaderColumnSimple& col, LPARAM data) {
  // An index past the end appends: with three columns, 9 becomes 3.
  index = std::min<unsigned>(index, GetColumnCount());
  InsertColumn(col, index);
  m_data.insert(m_data.begin() + std::min<std::size_t>(index, m_data.size()), data);
}

void CHeaderCtrl::DeleteItem(unsigned index) {
  if (index >= GetColumnCount()) return;
  DeleteColumn(index);
  // m_data may be shorter than the column list, because a column without an entry simply reads as
  // 0.
  if (index < m_data.size()) m_data.erase(m_data.begin() + index);
}

bool CHeaderCtrl::GetItemData(int index, LPARAM& data) const {
  if (index < 0 || unsigned(index) >= GetColumnCount()) return false;
  data = std::size_t(index) < m_data.size() ? m_data[std::size_t(index)] : 0;
  return true;
}

bool CHeaderCtrl::SetItemData(int index, LPARAM data) {
  if (index < 0 || unsigned(index) >= GetColumnCount()) return false;
  // Missing entries are filled with zeros up to the column count before the write, so the index is
  // in range.
  if (m_data.size() < GetColumnCount()) m_data.resize(GetColumnCount(), 0);
  m_data[std::size_t(index)] = data;
  return true;
}

// Returns the first column with this value, or -1. Columns without stored data read as 0, so
// searching for 0 can find one of them.
int CHeaderCtrl_FindItemLPARAM(CHeaderCtrl* header, LPARAM value) {
  if (!header) return -1;
  for (unsigned i = 0; i < header->GetColumnCount(); ++i) {
    LPARAM d;
    if (header->GetItemData(int(i), d) && d == value) return int(i);
  }
  return -1;
}

int CHeaderCtrl_GetItemText(CHeaderCtrl* header, int index, std::wstring& text) {
  if (!header || index < 0 || unsigned(index) >= header->GetColumnCount()) return 0;
  text = W(header->GetItemTitle(unsigned(index)));
  // Titles are cut at 255 characters. On failure the caller's text is left as it was.
  if (text.size() > 255) text.resize(255);
  return 1;
}

int CHeaderCtrl_SetItemLPARAM(CHeaderCtrl* header, int index, LPARAM value) {
  return header && header->SetItemData(index, value) ? 1 : 0;
}

// ---- trees ----

HTREEITEM CTreeCtrl_BoldItem(CTreeCtrl& tree, HTREEITEM bold, HTREEITEM unbold) {
  // Unbolding comes first, so an item given in both roles ends up bold.
  if (unbold.IsOk()) tree.SetItemBold(unbold, false);
  if (bold.IsOk()) tree.SetItemBold(bold, true);
  return bold;
}

SafeBoldItem::SafeBoldItem(CTreeCtrl& tree, HTREEITEM bold, HTREEITEM unbold)
    : m_tree(tree), m_bold(bold), m_unbold(unbold) {
  CTreeCtrl_BoldItem(m_tree, m_bold, m_unbold);
}

// Runs the same call with the roles exchanged, undoing the constructor's change. Both items must
// still be in the tree when the scope ends.
SafeBoldItem::~SafeBoldItem() { CTreeCtrl_BoldItem(m_tree, m_unbold, m_bold); }

void CTreeCtrl_DeselectItem(CTreeCtrl& tree, HTREEITEM item) {
  if (!item.IsOk()) {
    if (tree.HasFlag(wxTR_MULTIPLE)) {
      wxArrayTreeItemIds sel;
      if (tree.GetSelections(sel) == 0) return;
      // With no item given, a multiple-selection tree drops the focused item if it is selected,
      // otherwise the first of the selection. A single-selection tree uses its only selection.
      item = tree.GetFocusedItem().IsOk() && tree.IsSelected(tree.GetFocusedItem()) ? tree.GetFocusedItem() : sel[0];
    } else {
      item = tree.GetSelection();
    }
  }
  if (item.IsOk()) tree.SelectItem(item, false);
}

// Searches the direct children only, ignoring case. A match is also selected, so the call can set
// off selection events.
HTREEITEM CTreeCtrl_FindItem(CTreeCtrl& tree, HTREEITEM parent, const wchar_t* text) {
  if (!parent.IsOk() || !text) return {};
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk(); c = tree.GetNextChild(parent, cookie)) {
    if (plat::iequals(W(tree.GetItemText(c)), text)) {
      tree.SelectItem(c);
      return c;
    }
  }
  return {};
}

namespace {

// Puts the toggle off until the current event has been handled. Nothing is queued for an item
// already in the wanted state.
void AsyncToggle(CTreeCtrl& tree, HTREEITEM item, bool expand) {
  if (!item.IsOk() || tree.IsExpanded(item) == expand) return;
  wxRect r;
  // An item that is not visible has no rectangle and so no place to look it up by later; the
  // request is dropped.
  if (!tree.GetBoundingRect(item, r, true)) return;
  // The middle of the label: a label starting at x 40 and 60 wide gives 70.
  const wxPoint at(r.x + r.width / 2, r.y + r.height / 2);
  // Pending calls die with the tree, and the item is looked up again by its place: one removed in
  // the meantime is never touched.
  tree.CallAfter([&tree, at, expand] {
    int flags = 0;
    wxTreeItemId hit = tree.HitTest(at, flags);
    // The state is tested again, because the item may have been toggled while the call was
    // waiting.
    if (!hit.IsOk() || tree.IsExpanded(hit) == expand) return;
    if (expand)
      tree.Expand(hit);
    else
      tree.Collapse(hit);
  });
}

// A node counts as below itself. The move functions depend on this to refuse a target that is the
// item or lies in its own subtree.
bool IsBelow(CTreeCtrl& tree, HTREEITEM node, HTREEITEM ancestor) {
  for (wxTreeItemId p = node; p.IsOk(); p = tree.GetItemParent(p))
    if (p == ancestor) return true;
  return false;
}

bool IsSentinel(HTREEITEM id) { return id == TVI_FIRST || id == TVI_LAST; }

// A new child of parent with the item's text, images and bold state (selection, drop highlight
// and expansion are not carried).
HTREEITEM CloneNode(CTreeCtrl& tree, HTREEITEM item, HTREEITEM parent, HTREEITEM after, wxTreeItemData* data) {
  const wxString text = tree.GetItemText(item);
  const int image = tree.GetItemImage(item, wxTreeItemIcon_Normal);
  const int selImage = tree.GetItemImage(item, wxTreeItemIcon_Selected);
  wxTreeItemId made;
  // TVI_LAST, or a sibling that has a different parent, appends; TVI_FIRST or an invalid id puts
  // the clone in front. Markers are ruled out before GetItemParent, which needs a real node.
  if (after == TVI_LAST || (!IsSentinel(after) && after.IsOk() && tree.GetItemParent(after) != parent))
    made = tree.AppendItem(parent, text, image, selImage, data);
  else if (after == TVI_FIRST || !after.IsOk())
    made = tree.PrependItem(parent, text, image, selImage, data);
  else
    made = tree.InsertItem(parent, after, text, image, selImage, data);
  if (!made.IsOk()) return made;
  tree.SetItemImage(made, tree.GetItemImage(item, wxTreeItemIcon_Expanded), wxTreeItemIcon_Expanded);
  tree.SetItemImage(made, tree.GetItemImage(item, wxTreeItemIcon_SelectedExpanded), wxTreeItemIcon_SelectedExpanded);
  tree.SetItemBold(made, tree.IsBold(item));
  if (tree.ItemHasChildren(item)) tree.SetItemHasChildren(made, true);
  tree.SetItemText(made, text);
  return made;
}

// Returns a snapshot, because MoveRec deletes each child as it goes and a running cookie would not
// survive that.
std::vector<wxTreeItemId> Children(CTreeCtrl& tree, HTREEITEM item) {
  std::vector<wxTreeItemId> out;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie))
    out.push_back(c);
  return out;
}

// Clones the item, moves its children below the clone one by one, then deletes the original. If
// the clone fails, the original stays with its data.
HTREEITEM MoveRec(CTreeCtrl& tree, HTREEITEM item, HTREEITEM parent, HTREEITEM after, const MoveItemCallback& cb) {
  wxTreeItemData* data = tree.GetItemData(item);
  HTREEITEM made = CloneNode(tree, item, parent, after, data);
  if (!made.IsOk()) return made;
  // The data now belongs to the new item: take it from the old one before that is deleted.
  tree.SetItemData(item, nullptr);
  // The callback runs while both items exist, but the data is already on the new one. The old
  // item's children have not been moved yet.
  if (cb) cb(&tree, item, made);
  for (const wxTreeItemId& c : Children(tree, item)) MoveRec(tree, c, made, TVI_LAST, cb);
  tree.Delete(item);
  return made;
}

HTREEITEM CopyRec(CTreeCtrl& tree, HTREEITEM item, HTREEITEM parent, HTREEITEM after, const CopyItemCallback& cb) {
  // The callback decides which data the copy gets. Without one the copy has none, since two items
  // cannot own the same object.
  wxTreeItemData* data = cb ? cb(tree, item, tree.GetItemData(item)) : nullptr;
  HTREEITEM made = CloneNode(tree, item, parent, after, data);
  if (!made.IsOk()) {
    // No item took the new data over, so it must be freed here.
    delete data;
    return made;
  }
  for (const wxTreeItemId& c : Children(tree, item)) CopyRec(tree, c, made, TVI_LAST, cb);
  return made;
}

}  // namespace

void CTreeCtrl_AsyncExpand(CTreeCtrl& tree, HTREEITEM item) { AsyncToggle(tree, item, true); }
void CTreeCtrl_AsyncCollapse(CTreeCtrl& tree, HTREEITEM item) { AsyncToggle(tree, item, false); }

HTREEITEM CTreeCtrl_MoveItem(CTreeCtrl* tree, HTREEITEM item, HTREEITEM newParent, HTREEITEM after,
                             const MoveItemCallback& cb) {
  if (!tree || !item.IsOk() || !newParent.IsOk() || IsSentinel(item) || IsSentinel(newParent)) return {};
  // Moving an item into its own subtree would delete the target along with the original.
  if (IsBelow(*tree, newParent, item)) return {};
  return MoveRec(*tree, item, newParent, after, cb);
}

HTREEITEM CTreeCtrl_MoveItem_(CTreeCtrl& tree, HTREEITEM item, HTREEITEM newParent, int copy,
                              const CopyItemCallback& cb, HTREEITEM after) {
  if (!item.IsOk() || !newParent.IsOk() || IsSentinel(item) || IsSentinel(newParent)) return {};
  // An item already under newParent is returned unchanged, even when a copy is asked for, and
  // after is ignored.
  if (newParent == item || tree.GetItemParent(item) == newParent) return item;
  if (IsBelow(tree, newParent, item)) return {};
  if (copy) return CopyRec(tree, item, newParent, after, cb);
  // The callback serves copies only; a move carries the data object itself across.
  return MoveRec(tree, item, newParent, after, {});
}

// ---- menus, dialogs and others ----

int CMenu_ItemExists(const CMenu* menu, UINT id) { return menu && menu->FindItem(int(id)) ? 1 : 0; }

// Sends an update event for each plain item and applies the answer, going down into submenus. A
// missing target leaves the items unchanged.
int CMenu_OnInitPopupMenu(CMenu* menu, wxWindow* target) {
  if (!menu) return 1;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    if (wxMenu* sub = item->GetSubMenu()) {
      CMenu_OnInitPopupMenu(sub, target);
      continue;
    }
    if (!target) continue;
    wxUpdateUIEvent ev(item->GetId());
    ev.SetEventObject(target);
    // An item without a handler keeps its state.
    if (!target->HandleWindowEvent(ev)) continue;
    // Only the properties that the handler actually set are applied; the rest keep their values.
    if (ev.GetSetEnabled()) item->Enable(ev.GetEnabled());
    if (ev.GetSetChecked() && item->IsCheckable()) item->Check(ev.GetChecked());
    if (ev.GetSetText()) item->SetItemLabel(ev.GetText());
  }
  return 1;
}

namespace {
int EnableTree(wxWindow* w, bool on) {
  int n = 0;
  for (wxWindow* c : w->GetChildren()) {
    if (c->IsTopLevel()) continue;  // owned dialogs are not controls of this one
    // Enable returns true only when the state changes, so the total counts changed controls, not
    // all controls. The descent goes on either way.
    if (c->Enable(on)) ++n;
    n += EnableTree(c, on);
  }
  return n;
}
}  // namespace

int CDialog_DisableAllControls(wxWindow* dlg) { return dlg ? EnableTree(dlg, false) : 0; }
int CDialog_EnableAllControls(wxWindow* dlg) { return dlg ? EnableTree(dlg, true) : 0; }

// Gives the dialog the main window's whole icon set and returns one icon from it: the 32 by 32 one
// if there is an exact match, else the first. An empty icon means nothing was set.
wxIcon CDialog_SetIconFromApp(wxTopLevelWindow& dlg) {
  auto* main = wxTheApp ? wxDynamicCast(wxTheApp->GetTopWindow(), wxTopLevelWindow) : nullptr;
  if (!main || main == &dlg) return wxIcon();
  const wxIconBundle icons = main->GetIcons();
  if (icons.IsEmpty()) return wxIcon();
  dlg.SetIcons(icons);
  return icons.GetIconOfExactSize(wxSize(32, 32)).IsOk() ? icons.GetIconOfExactSize(wxSize(32, 32))
                                                          : icons.GetIconByIndex(0);
}

DWORD CEdit_GetCaretOrds(CEdit& edit, int& column, int& line) {
  long from = 0, to = 0;
  edit.GetSelection(&from, &to);
  long x = 0, y = 0;
  if (edit.PositionToXY(to, &x, &y)) {
    column = int(x);
    line = int(y);
  } else {
    column = 0;
    line = 0;
  }
  // Packs the selection with its start in the low 16 bits and its end in the high 16: 5 to 9 gives
  // 0x00090005. Offsets above 65535 lose their upper bits, while column and line come from the
  // full end position.
  return (DWORD(from) & 0xFFFFu) | ((DWORD(to) & 0xFFFFu) << 16);
}

// Bar 0 is the horizontal one and 1 the vertical; other numbers give 0.
int CScrollView_IsVisible(const wxScrollHelper& view, int bar) {
  if (bar == 0) return view.IsScrollbarShown(wxHORIZONTAL) ? 1 : 0;
  if (bar == 1) return view.IsScrollbarShown(wxVERTICAL) ? 1 : 0;
  return 0;
}

int ScrollBarMinLength(wxWindow* parent) {
  static int length = 0;
  // Measured once and then kept for the process. Until a call brings a parent, the result is 0.
  if (length > 0 || !parent) return length;
  // a hidden bar is never laid out: only asked for its size
  auto* bar = new wxScrollBar;
  // Hidden before it is created, so it never flashes up in the parent.
  bar->Hide();
  if (bar->Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL)) {
    length = bar->GetBestSize().y;
    // A created window must go through Destroy; one whose creation failed has no native window and
    // is deleted directly.
    bar->Destroy();
  } else {
    delete bar;
  }
  return length;
}
