// The list editor shared by the dialogs that edit the items of one node: event, shade, time and
// trade sets and the window-size presets. A list shows the node's items (each row carrying the
// item's position), a block of detail fields shows one item, a context menu picks a command and
// the action button carries out the pending one. Item changes reach the node at once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/frame/dlgframe.h"

// A context menu of the list: its resource number and the ids of its six commands.
struct SetListMenu {
  int idr;
  int edit, insert, append, del, up, down;
};

namespace setlist {
extern const SetListMenu kMenu2002, kMenu2004, kMenu2005;
// "Edit", "Insert", "Append", separator, "Delete", separator, "Move up", "Move Down".
std::vector<MenuEntry> MenuEntries(const SetListMenu& menu);

// A YYYYMMDD number as "%Y-%m-%d"; "Invalid DateTime" when it names no date.
std::wstring DateCell(std::int32_t yyyymmdd);
// The cell of a date item: empty when absent.
std::wstring DateItemCell(const QevmsgField& item, const wchar_t* key);
// A text item's value; empty when absent.
std::wstring TextOf(const QevmsgField& item, const wchar_t* key);
// OLE date <-> YYYYMMDD; false when the number names no date (out left alone).
bool OleFromYmd(std::int32_t yyyymmdd, double& out);
std::int32_t YmdFromOle(double ole);
// The descendant of set at a position; void when no item of set has it (a stale position).
QevmsgField ItemAt(const QevmsgField& set, std::uint64_t pos);
}  // namespace setlist

class SetListDlg : public TavrinDlg {
 public:
  enum Pending { kNone = 0, kSave = 1, kInsert = 2, kAppend = 3, kDelete = 4 };
  static constexpr int kAction = 2020;

  void OnCommand(int id) override;
  void OnListSelected(int listId, int row) override;
  std::vector<MenuEntry> OnContextMenu(int hitRow, bool keyboard) override;
  bool MenuEnabled(int id) override;
  // Return carries out Save, Insert or Append (never Delete) and never closes the dialog.
  void OnReturn() override;
  // Members into controls, the action button by the pending action, the title.
  void DoStatusUpdate() override;

  int Selection() const { return m_sel; }
  std::uint64_t ItemPos() const { return m_itemPos; }
  int PendingAction() const { return m_pending; }
  QevmsgField& Items() { return m_set; }
  // Where the node's tree is printed at the dialog's dump points (null: nowhere, as the program
  // runs: the terminal is no place for it).
  std::FILE* dumpTo = nullptr;

  virtual int ListId() const = 0;
  virtual const SetListMenu& Menu() const = 0;

 protected:
  SetListDlg() = default;
  virtual std::vector<ListColumn> Columns() const = 0;
  virtual std::vector<std::wstring> Cells(const QevmsgField& item) const = 0;
  // Edit: the detail members from the item (it may be upgraded in place).
  virtual void LoadItem(QevmsgField& item) = 0;
  // Append: the detail members from the last row's item; null for an empty list.
  virtual void PrefillAppend(const QevmsgField* last) = 0;
  // Declares the item's keys in their order with overwrite (a new item gets them in that order).
  virtual void WriteItem(QevmsgField& item) = 0;
  virtual std::wstring ItemName() const = 0;
  virtual bool DumpsOnAction() const { return false; }
  // Module function names for reports.
  virtual const wchar_t* EditFunction() const { return L"OnItemEdit"; }
  // Buttons other than the action button and the menu commands.
  virtual void OnOtherCommand(int id) { (void)id; }

  // Columns, then the rows.
  void InitList();
  // Refills the list from the node and clamps the selection; a selected row posts Edit.
  void Populate();
  void Dump() const;
  // Runs the Edit that selecting a row posted (after the handler that selected it).
  void RunPosted();

  QevmsgField m_set;
  int m_sel = -1;
  std::uint64_t m_itemPos = 0;
  int m_pending = kNone;

 private:
  void Edit();
  void Append();
  void Action();
  void MoveUp();
  void MoveDown();
  bool m_editPosted = false;
};
