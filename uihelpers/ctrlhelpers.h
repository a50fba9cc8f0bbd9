// Helpers shared by the dialogs, list views, explorer trees and menus: combo-box contents and
// list-view column widths kept in property trees, list-view rows and cells, header item data, tree
// items (bolding, finding, moving, copying, expanding after the current event), menu update
// handling and enabling every control of a dialog. User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/headerctrl.h>
#include <wx/treectrl.h>

#include "halvex/halvex.h"
#include "platform/types.h"

class wxItemContainer;
class wxListCtrl;
class wxMenu;
class wxWindow;
class wxTopLevelWindow;
class wxTextCtrl;
class wxScrollHelper;
class wxIcon;

using DWORD_PTR = std::uintptr_t;
// A combo box: any control with a list of entries (wxComboBox, wxChoice, wxListBox).
using CComboBox = wxItemContainer;
using CListCtrl = wxListCtrl;
using CTreeCtrl = wxTreeCtrl;
using HTREEITEM = wxTreeItemId;
using CMenu = wxMenu;
using CEdit = wxTextCtrl;

// Insert positions for the tree helpers: first or last child.
extern const wxTreeItemId TVI_FIRST;
extern const wxTreeItemId TVI_LAST;

// ---- combo boxes ----

// Appends the entry with its item data; its index.
int CComboBox_InsertStringData(CComboBox& box, const wchar_t* text, DWORD_PTR data);
// Item data of the selected entry; -1 when nothing is selected.
DWORD_PTR CComboBox_GetCurSelData(CComboBox& box);
std::wstring CComboBox_GetCurSelText(CComboBox& box);
// One descendant per entry (text as name, item data as value) and the attribute "CurSel";
// returns the entry count.
int CComboBox_Serialise(CComboBox& box, QevmsgField& field);
// Appends the stored entries (item data 0) and selects the stored entry, lowering a stored index
// past the end (and storing the lowered one). Returns 0; failures are reported, never thrown.
int CComboBox_Deserialise(CComboBox& box, QevmsgField& field);

// ---- list views and headers ----

void CListCtrl_DeleteAllColumns(CListCtrl& list);
void CListCtrl_DeselectAllItems(CListCtrl& list);
void CListCtrl_ClearTextSubItem(CListCtrl& list, int row, int col);
void CListCtrl_ClearTextAllSubItems(CListCtrl& list, int row);
// Formats (wide printf with the Windows meaning of %s) into at most 2,047 characters.
int CListCtrl_FormatItem(CListCtrl& list, int row, int col, const wchar_t* format, ...);
// Sets or clears the grid lines; the previous window style.
DWORD CListCtrl_GridLines(CListCtrl& list, int on);
// Exchanges two rows (item data, state and image of the row; every cell's text); 1, or 0 at the
// first refused read or write.
int CListCtrl_SwapItems(CListCtrl& list, int a, int b);
// Stores the column count and widths as the field's value (type 34 record of 32-bit integers,
// at most 512 columns); 1.
int CListCtrl_SerialiseHeader(CListCtrl& list, QevmsgField& field);
// Applies stored widths (the low 16 bits) to the list's existing columns; 1, or 0 when the value
// is not a binary record.
int CListCtrl_DeserialiseHeader(CListCtrl& list, QevmsgField& field);
// One left-aligned column per descendant of fields, sized to its title and at least 50, 75 or 125
// pixels by value type; the column count.
int CListCtrl_MakeColumns(CListCtrl& list, const QevmsgField& fields);
// Appends a row whose cells show the descendants named by the column titles; the cells filled.
int CListCtrl_InsertRow(CListCtrl& list, const QevmsgField& row);

// A header control whose columns carry item data.
class CHeaderCtrl : public wxHeaderCtrlSimple {
 public:
  CHeaderCtrl() = default;
  CHeaderCtrl(wxWindow* parent, wxWindowID id = wxID_ANY) { Create(parent, id); }
  // Keep the item data in step with the columns: add and remove columns through these.
  void InsertItem(unsigned index, const wxHeaderColumnSimple& col, LPARAM data = 0);
  void AppendItem(const wxHeaderColumnSimple& col, LPARAM data = 0) { InsertItem(GetColumnCount(), col, data); }
  void DeleteItem(unsigned index);
  bool GetItemData(int index, LPARAM& data) const;
  bool SetItemData(int index, LPARAM data);
  wxString GetItemTitle(unsigned index) const { return GetColumn(index).GetTitle(); }

 private:
  std::vector<LPARAM> m_data;
};

// Index of the first item whose data equals value; -1 when none or without a header.
int CHeaderCtrl_FindItemLPARAM(CHeaderCtrl* header, LPARAM value);
// The item's title (at most 255 characters); 1, or 0 when it cannot be read.
int CHeaderCtrl_GetItemText(CHeaderCtrl* header, int index, std::wstring& text);
int CHeaderCtrl_SetItemLPARAM(CHeaderCtrl* header, int index, LPARAM value);

// ---- tree controls ----

// Un-bolds unbold, then bolds bold (each when valid); returns bold.
HTREEITEM CTreeCtrl_BoldItem(CTreeCtrl& tree, HTREEITEM bold, HTREEITEM unbold);

class SafeBoldItem {
 public:
  SafeBoldItem(CTreeCtrl& tree, HTREEITEM bold, HTREEITEM unbold);
  ~SafeBoldItem();
  SafeBoldItem(const SafeBoldItem&) = delete;
  SafeBoldItem& operator=(const SafeBoldItem&) = delete;

 private:
  CTreeCtrl& m_tree;
  HTREEITEM m_bold, m_unbold;
};

// Clears the selection of the item (by default of the current selection).
void CTreeCtrl_DeselectItem(CTreeCtrl& tree, HTREEITEM item = HTREEITEM());
// The first child of parent whose text equals text ignoring case, selected; invalid when none.
HTREEITEM CTreeCtrl_FindItem(CTreeCtrl& tree, HTREEITEM parent, const wchar_t* text);
// Expands (collapses) the item after the current event, as a double click on it would; the item
// is found again by its place then, so one deleted meanwhile is left alone.
void CTreeCtrl_AsyncExpand(CTreeCtrl& tree, HTREEITEM item);
void CTreeCtrl_AsyncCollapse(CTreeCtrl& tree, HTREEITEM item);

// Called for each moved item with (tree, old item, new item).
using MoveItemCallback = std::function<void(CTreeCtrl* tree, HTREEITEM oldItem, HTREEITEM newItem)>;
// Gives a copied item its data from (tree, old item, old data).
using CopyItemCallback = std::function<wxTreeItemData*(CTreeCtrl& tree, HTREEITEM oldItem, wxTreeItemData* oldData)>;
// Moves the item with its subtree under newParent after `after` (TVI_FIRST, TVI_LAST or a child);
// invalid when the item or the parent is missing or the parent is the item or lies below it.
HTREEITEM CTreeCtrl_MoveItem(CTreeCtrl* tree, HTREEITEM item, HTREEITEM newParent, HTREEITEM after = TVI_LAST,
                             const MoveItemCallback& cb = {});
// Moves (copy 0) or copies an item with its subtree as newParent's child after `after`. The item
// itself when newParent is the item or already its parent (nothing done). A copy made without a
// callback carries no item data (the tree owns each item's data once).
HTREEITEM CTreeCtrl_MoveItem_(CTreeCtrl& tree, HTREEITEM item, HTREEITEM newParent, int copy,
                              const CopyItemCallback& cb = {}, HTREEITEM after = TVI_LAST);

// ---- menus, dialogs and others ----

int CMenu_ItemExists(const CMenu* menu, UINT id);
// Runs the target's update-UI handlers for every command item of the menu and its submenus; 1.
int CMenu_OnInitPopupMenu(CMenu* menu, wxWindow* target);
// Disables or enables every child window of the dialog, at any depth; the count changed.
int CDialog_DisableAllControls(wxWindow* dlg);
int CDialog_EnableAllControls(wxWindow* dlg);
// The application's icon (the main window's) as the dialog's large and small icon; returns it.
wxIcon CDialog_SetIconFromApp(wxTopLevelWindow& dlg);
// line and column of the caret (the end of the selection); the selection start in the low 16
// bits and its end in the high 16.
DWORD CEdit_GetCaretOrds(CEdit& edit, int& column, int& line);
// bar 0: horizontal scroll bar shown; 1: vertical; others 0.
int CScrollView_IsVisible(const wxScrollHelper& view, int bar);
// The shortest length the toolkit draws a scroll bar in (its thumb and arrows), measured once: a
// window that shows one is kept at least this long, else GTK complains at every layout of it.
int ScrollBarMinLength(wxWindow* parent);
