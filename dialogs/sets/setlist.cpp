// The list editor: filling, selection, the context menu, the pending action and the moves.
#include "dialogs/sets/setlist.h"

#include "halvex/event.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

namespace setlist {

// The numbers follow the field order of SetListMenu: the resource first, then edit, insert,
// append, delete, up and down.
const SetListMenu kMenu2002{2002, 32775, 32776, 32777, 32778, 32780, 32782};
const SetListMenu kMenu2004{2004, 32783, 32784, 32785, 32786, 32787, 32788};
const SetListMenu kMenu2005{2005, 32789, 32790, 32791, 32792, 32793, 32794};

std::vector<MenuEntry> MenuEntries(const SetListMenu& m) {
  return {{m.edit, L"Edit"}, {m.insert, L"Insert"}, {m.append, L"Append"}, {0, L""},
          {m.del, L"Delete"}, {0, L""},       {m.up, L"Move up"},      {m.down, L"Move Down"}};
}

bool OleFromYmd(std::int32_t yyyymmdd, double& out) {
  const COleDateTime t = YYYYMMDD_COleTime(yyyymmdd);
  if (!COleTime_IsValid(t)) return false;
  out = t.m_dt;
  return true;
}

std::int32_t YmdFromOle(double ole) { return COleTime_YYYYMMDD(COleDateTime(ole)); }

std::wstring DateCell(std::int32_t yyyymmdd) {
  const COleDateTime t = YYYYMMDD_COleTime(yyyymmdd);
  if (!COleTime_IsValid(t)) return L"Invalid DateTime";
  return plat::wformat(L"%04d-%02d-%02d", t.GetYear(), t.GetMonth(), t.GetDay());
}

std::wstring DateItemCell(const QevmsgField& item, const wchar_t* key) {
  QevmsgField f(item.SelectObject(key));
  return f.IsField() ? DateCell(f.c_int()) : std::wstring();
}

std::wstring TextOf(const QevmsgField& item, const wchar_t* key) {
  QevmsgField f(item.SelectObject(key));
  return f.IsField() ? std::wstring(f.c_wstr()) : std::wstring();
}

// Looks through the direct entries of set one by one. Position 0 stands for no item, and an entry
// that has the position without being an item also gives void.
QevmsgField ItemAt(const QevmsgField& set, std::uint64_t pos) {
  if (pos == 0 || !set.IsField()) return {};
  const QevmsgDesc& d = set.r_Desc();
  const std::uint32_t n = d.GetCount();
  for (std::uint32_t i = 0; i < n; ++i) {
    QevmsgField f = d.GetAt(i);
    if (f.GetZypos() == pos) return f.IsItem() ? f : QevmsgField();
  }
  return {};
}

}  // namespace setlist

void SetListDlg::InitList() {
  Ctl().ListColumns(ListId(), Columns());
  Populate();
}

void SetListDlg::Populate() {
  const int list = ListId();
  Ctl().ListClear(list);
  if (m_set.IsField()) {
    QevmsgCurs c(m_set);
    // Entries that are not items get no row, so a row number need not equal the entry's index in
    // the node. The position stored with the row links the two.
    for (bool at = c.Goto(0); at; at = c.Next())
      if (c.IsItem()) Ctl().ListAppend(list, Cells(c), c.GetZypos());
  }
  const int count = Ctl().ListCount(list);
  // Keeps the selection where it can: with m_sel 2 and two rows left it drops to 1, and an emptied
  // list gives -1. With rows but no selection the first row is taken.
  if (m_sel >= count) m_sel = count - 1;
  if (m_sel == -1 && count > 0) m_sel = 0;
  if (m_sel >= 0) {
    Ctl().ListSelect(list, m_sel);
    m_pending = kSave;
    // the selection notice: its Edit runs once the handler that refilled has finished
    m_editPosted = true;
  }
}

void SetListDlg::Dump() const {
  if (dumpTo && m_set.IsField()) m_set.Print(dumpTo);
}

void SetListDlg::RunPosted() {
  // an Edit may refill nothing, so this ends
  while (m_editPosted) {
    // Cleared before the call, so that an Edit posted while this one runs is kept for the next
    // round.
    m_editPosted = false;
    Edit();
  }
}

void SetListDlg::DoStatusUpdate() {
  DoDataExchange(false);
  static const wchar_t* const kText[] = {L"", L"Save", L"Insert", L"Append", L"Delete"};
  // The range check guards the index into kText; a value outside the enum shows an empty caption.
  Ctl().SetText(kAction, m_pending >= kNone && m_pending <= kDelete ? kText[m_pending] : L"");
  Ctl().Enable(kAction, m_pending != kNone);
  Ctl().SetTitle(m_caption + L" - " + TitleName());
}

void SetListDlg::OnListSelected(int listId, int row) {
  if (listId != ListId()) return;
  m_sel = row;
  m_editPosted = true;
  RunPosted();
}

std::vector<MenuEntry> SetListDlg::OnContextMenu(int hitRow, bool keyboard) {
  Ctl().Focus(ListId());
  if (keyboard) return {};
  const int count = Ctl().ListCount(ListId());
  const int row = hitRow >= 0 && hitRow < count ? hitRow : -1;
  // Compared before m_sel is overwritten, so that a right click on the row already selected does
  // not reload it over what was typed.
  const bool changed = row != m_sel;
  // A click below the rows clears the selection, which makes MenuEnabled grey Edit, Delete and
  // both moves while Insert and Append stay available.
  m_sel = row;
  if (row >= 0) {
    Ctl().ListSelect(ListId(), row);
    // a row newly selected under the pointer loads as a click on it would
    if (changed) m_editPosted = true;
  }
  RunPosted();
  return setlist::MenuEntries(Menu());
}

bool SetListDlg::MenuEnabled(int id) {
  const SetListMenu& m = Menu();
  const int count = Ctl().ListCount(ListId());
  if (id == m.edit || id == m.del) return m_sel >= 0;
  if (id == m.up) return m_sel > 0;
  if (id == m.down) return m_sel >= 0 && m_sel < count - 1;
  return true;
}

void SetListDlg::OnReturn() {
  if (m_pending == kSave || m_pending == kInsert || m_pending == kAppend) OnCommand(kAction);
}

void SetListDlg::OnCommand(int id) {
  const SetListMenu& m = Menu();
  if (id == kAction) {
    Guard(L"OnBtnClickedSaveAiURL", [&] { Action(); });
  } else if (id == m.edit) {
    Edit();
  } else if (id == m.insert || id == m.append || id == m.del) {
    m_pending = id == m.insert ? kInsert : id == m.append ? kAppend : kDelete;
    // The pending command no longer refers to the item loaded by Edit, so its position is dropped.
    // Append must prefill the members before DoStatusUpdate copies them into the controls.
    m_itemPos = 0;
    if (id == m.append) Guard(L"OnItemAppend", [&] { Append(); });
    DoStatusUpdate();
  } else if (id == m.up) {
    Guard(L"OnItemMoveUp", [&] { MoveUp(); });
  } else if (id == m.down) {
    Guard(L"OnItemMoveDown", [&] { MoveDown(); });
  } else {
    OnOtherCommand(id);
  }
  // Runs the Edit that Populate posted during an action or a move, once that work is complete.
  RunPosted();
}

void SetListDlg::Edit() {
  const int list = ListId();
  if (m_sel < 0 || m_sel >= Ctl().ListCount(list)) return;
  Guard(EditFunction(), [&] {
    const std::uint64_t pos = Ctl().ListData(list, m_sel);
    QevmsgField item = setlist::ItemAt(m_set, pos);
    // a row whose item has gone changes nothing
    if (!item.IsField()) return;
    // Set only after the item was found, so a stale row leaves the position, the detail members
    // and the pending action as they were.
    m_itemPos = pos;
    LoadItem(item);
    m_pending = kSave;
    DoDataExchange(false);
    DoStatusUpdate();
  });
}

// Prefills from the last row, not the selected one. Nothing is added to the node here; that waits
// for Action.
void SetListDlg::Append() {
  const int list = ListId();
  const int count = Ctl().ListCount(list);
  if (count == 0) {
    PrefillAppend(nullptr);
    return;
  }
  QevmsgField last = setlist::ItemAt(m_set, Ctl().ListData(list, count - 1));
  if (last.IsField()) PrefillAppend(&last);
}

// Carries out m_pending. If the controls cannot be read into the members it returns at once, with
// the node, the list and the pending action unchanged.
void SetListDlg::Action() {
  if (!DoDataExchange(true)) return;
  switch (m_pending) {
    case kAppend:
    case kInsert: {
      // both add at the end; they differ only in what the fields were prefilled with
      QevmsgField added = m_set.r_Desc().PushBack(ItemName().c_str());
      // Thrown before WriteItem, so no keys are written to a void item.
      if (added.IsVoid()) Zypevent::ThrowZypevent();
      WriteItem(added);
      m_pending = kSave;
      m_itemPos = added.GetZypos();
      break;
    }
    case kSave: {
      // Looked up again by position, because the item may have gone since Edit loaded it; then
      // nothing is written.
      QevmsgField item = setlist::ItemAt(m_set, m_itemPos);
      if (item.IsField()) {
        item.c_name(ItemName().c_str(), 0);
        WriteItem(item);
      }
      break;
    }
    case kDelete: {
      // Goes by the selected row, since OnCommand cleared m_itemPos when Delete was chosen.
      QevmsgField item = setlist::ItemAt(m_set, Ctl().ListData(ListId(), m_sel));
      if (item.IsField()) item.Drop();
      m_itemPos = 0;
      break;
    }
    default: break;
  }
  if (DumpsOnAction()) Dump();
  DoDataExchange(false);
  DoStatusUpdate();
  Populate();
  DoDataExchange(false);
}

// Swaps the selected row with the one above, first in the list and then in the node. m_sel is
// lowered before Populate so that the selection follows the moved item: row 2 becomes row 1. A row
// without a position is swapped in the list alone.
void SetListDlg::MoveUp() {
  const int list = ListId();
  if (m_sel < 1 || m_sel >= Ctl().ListCount(list)) return;
  const std::uint64_t a = Ctl().ListData(list, m_sel), b = Ctl().ListData(list, m_sel - 1);
  Ctl().ListSwap(list, m_sel, m_sel - 1);
  if (a != 0 && b != 0) {
    QevmsgField ia = setlist::ItemAt(m_set, a), ib = setlist::ItemAt(m_set, b);
    if (ia.IsField() && ib.IsField()) ZypmsgDesc_Swap(m_set.r_Desc(), ia, ib);
    --m_sel;
    Populate();
  }
  DoDataExchange(false);
  DoStatusUpdate();
}

void SetListDlg::MoveDown() {
  const int list = ListId();
  const int count = Ctl().ListCount(list);
  // The last row has nothing below it: with three rows, m_sel 2 is refused. The rest mirrors
  // MoveUp, with m_sel raised instead.
  if (m_sel < 0 || m_sel >= count - 1) return;
  const std::uint64_t a = Ctl().ListData(list, m_sel), b = Ctl().ListData(list, m_sel + 1);
  Ctl().ListSwap(list, m_sel, m_sel + 1);
  if (a != 0 && b != 0) {
    QevmsgField ia = setlist::ItemAt(m_set, a), ib = setlist::ItemAt(m_set, b);
    if (ia.IsField() && ib.IsField()) ZypmsgDesc_Swap(m_set.r_Desc(), ia, ib);
    ++m_sel;
    Populate();
  }
  DoDataExchange(false);
  DoStatusUpdate();
}
