// The list editor run over its five dialogs with fake controls: one script of list commands,
// each step checked against the store, the list, the selection and the action button; then what
// each dialog's fields do.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/sets/datedsets.h"
#include "dialogs/sets/presetsdlg.h"
#include "dialogs/sets/tradedlg.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/coletime.h"

namespace {

// Gives midnight of the date, since the time parts are passed as 0, so a result can be compared
// exactly with what a date picker holds. The conversion writes through its last argument.
double Ole(int y, int m, int d) {
  double out = 0;
  plat::ole_from_parts(y, m, d, 0, 0, 0, out);
  return out;
}

// One dialog of the family on a store: a markup folder (or configuration node) and its set.
struct Rig {
  // The store fields come first in the struct, so they are destroyed after the dialog that works
  // on them. Handles such as parent and set are seated on children of this root by each editor's
  // make function.
  QevmsgField root{L"Store"};
  QevmsgField parent, set;
  std::unique_ptr<SetListDlg> dlg;
  std::unique_ptr<FakeControls> fc;
  ScriptedAsker asker;
  // Control id of the box that holds an item's name. It differs between the dialogs, so the shared
  // script types and reads through this field.
  int tagBox = 0;
  std::vector<std::wstring> keys;  // the item's keys in the order the dialog writes them
};

// Pairs a label for failure messages with a function that fills an empty Rig: store, dialog, tag
// box and expected keys. The function leaves the controls alone; Open creates those.
struct EditorCase {
  const char* name;
  std::function<void(Rig&)> make;
};

// Tests also reach into this table by index: 0 events, 1 shades, 2 times, 3 trades. The loops over
// the dated sets take the first three, so a new editor belongs at the end.
const EditorCase kEditors[] = {
    {"events",
     [](Rig& r) {
       r.parent.Seat(r.root.DeclareItem(L"Markups"));
       r.set.Seat(r.parent.DeclareItem(L"Alpha"));
       r.dlg = std::make_unique<QVStoreEventsetDlg>(r.parent, &r.set);
       r.tagBox = 2050;
       r.keys = {L"Begin", L"End", L"URL", L"Comments"};
     }},
    {"shades",
     [](Rig& r) {
       r.parent.Seat(r.root.DeclareItem(L"Markups"));
       r.set.Seat(r.parent.DeclareItem(L"Alpha"));
       r.dlg = std::make_unique<QVStoreShadesetDlg>(r.parent, &r.set);
       r.tagBox = 2019;
       r.keys = {L"Begin", L"End", L"Comments"};
     }},
    {"times",
     [](Rig& r) {
       r.parent.Seat(r.root.DeclareItem(L"Markups"));
       r.set.Seat(r.parent.DeclareItem(L"Alpha"));
       r.dlg = std::make_unique<CTimelinesDlg>(r.parent, &r.set);
       r.tagBox = 2050;
       r.keys = {L"Begin", L"End", L"URL", L"Comments"};
     }},
    {"trades",
     [](Rig& r) {
       r.parent.Seat(r.root.DeclareItem(L"Trades"));
       r.set.Seat(r.parent.DeclareItem(L"Alpha"));
       r.dlg = std::make_unique<CTradePositionDlg>(r.parent, &r.set);
       r.tagBox = 2061;
       r.keys = {L"Code", L"BuySell", L"Date", L"Units", L"Cost", L"URL", L"Comments"};
     }},
    {"presets",
     [](Rig& r) {
       r.parent.Seat(r.root.DeclareItem(L"Config"));
       r.dlg = std::make_unique<QVAppResizingDlg>(r.parent);
       // This dialog is given only its parent node, and its items are kept in a child named after
       // the class. The set is seated on that child so that the shared checks read the same items
       // the dialog edits.
       r.set.Seat(r.parent.DeclareItem(L"QVAppResizingDlg"));
       r.tagBox = 2019;
       r.keys = {L"PresetName", L"AppWidth", L"AppHeight", L"ViewWidth", L"ViewHeight", L"Comments"};
     }},
};

// The controls are built from the dialog's own definition and must be attached before OnInitDialog
// fills them. Items a test wants listed at opening have to be in the store before this call.
void Open(Rig& r) {
  r.fc = std::make_unique<FakeControls>(&r.dlg->Def());
  r.dlg->dumpTo = nullptr;
  r.dlg->Attach(*r.fc, r.asker);
  r.dlg->OnInitDialog();
}

// Reads the direct children in store order, unnamed entries included as empty strings. Given a set
// it returns the item tags; given a single item it returns that item's keys.
std::vector<std::wstring> Names(const QevmsgField& set) {
  std::vector<std::wstring> out;
  for (std::uint32_t i = 0; i < set.r_Desc().GetCount(); ++i) out.push_back(set.r_Desc().GetAt(i).c_name());
  return out;
}

// Takes the first cell of each list row, which is the item's tag, so the result can be compared
// directly with Names. A row without cells makes at() throw and fails the test.
std::vector<std::wstring> Rows(Rig& r) {
  std::vector<std::wstring> out;
  for (const auto& row : r.fc->lists[r.dlg->ListId()].rows) out.push_back(row.at(0));
  return out;
}

// The steps build on one another: each starts from the store, selection and pending action the
// previous one left. Inserting a step in the middle therefore changes what the later rows must
// expect. The same script runs on a fresh Rig for each editor.
TEST(SetListEditor, OneScriptOverAllFiveEditors) {
  enum Op { Append, Insert, Delete, Up, Down, Return, Act, Select, Type };
  struct Step {
    Op op;
    int arg;               // Select: the row; Type: the tag
    // Null for each operation other than Type, which is the only one that reads it.
    const wchar_t* tag;    // Type: the text
    // The complete expected order, not a change to it. The same vector is compared with the store
    // and with the list rows, so a list that was not refreshed fails even when the store is right.
    std::vector<std::wstring> items;  // the store afterwards
    // Zero-based row, with -1 for no selection.
    int sel;
    // What the action button would carry out: 1 Save, 2 Insert, 3 Append, 4 Delete. The value 0,
    // nothing pending, is seen only before the first step.
    int pending;
    const wchar_t* button;
    const wchar_t* fields;  // the tag box afterwards (null: not checked)
  };
  // Two results are easy to misread. Insert with row 0 of A, B selected puts C last, giving A, B,
  // C, and the selection stays on row 0. Deleting row 1 of A, C, B leaves the selection at 1,
  // which is now B. Up on the first row and Down on the last change nothing.
  const Step script[] = {
      {Append, 0, nullptr, {}, -1, 3, L"Append", nullptr},
      {Type, 0, L"A", {}, -1, 3, L"Append", L"A"},
      {Act, 0, nullptr, {L"A"}, 0, 1, L"Save", L"A"},
      // Append prefills from the last row; Return carries it out
      {Append, 0, nullptr, {L"A"}, 0, 3, L"Append", nullptr},
      {Type, 0, L"B", {L"A"}, 0, 3, L"Append", L"B"},
      {Return, 0, nullptr, {L"A", L"B"}, 0, 1, L"Save", L"A"},
      {Insert, 0, nullptr, {L"A", L"B"}, 0, 2, L"Insert", L"A"},
      {Type, 0, L"C", {L"A", L"B"}, 0, 2, L"Insert", L"C"},
      {Act, 0, nullptr, {L"A", L"B", L"C"}, 0, 1, L"Save", L"A"},
      // a selection loads the row
      {Select, 1, nullptr, {L"A", L"B", L"C"}, 1, 1, L"Save", L"B"},
      {Up, 0, nullptr, {L"B", L"A", L"C"}, 0, 1, L"Save", L"B"},
      {Up, 0, nullptr, {L"B", L"A", L"C"}, 0, 1, L"Save", L"B"},
      {Down, 0, nullptr, {L"A", L"B", L"C"}, 1, 1, L"Save", L"B"},
      {Down, 0, nullptr, {L"A", L"C", L"B"}, 2, 1, L"Save", L"B"},
      {Down, 0, nullptr, {L"A", L"C", L"B"}, 2, 1, L"Save", L"B"},
      {Select, 1, nullptr, {L"A", L"C", L"B"}, 1, 1, L"Save", L"C"},
      // Delete waits for the action button; Return never runs it
      {Delete, 0, nullptr, {L"A", L"C", L"B"}, 1, 4, L"Delete", L"C"},
      {Return, 0, nullptr, {L"A", L"C", L"B"}, 1, 4, L"Delete", L"C"},
      {Act, 0, nullptr, {L"A", L"B"}, 1, 1, L"Save", L"B"},
      // Return with Save writes the fields into the item at the item position
      {Select, 0, nullptr, {L"A", L"B"}, 0, 1, L"Save", L"A"},
      {Type, 0, L"Z", {L"A", L"B"}, 0, 1, L"Save", L"Z"},
      {Return, 0, nullptr, {L"Z", L"B"}, 0, 1, L"Save", L"Z"},
      {Delete, 0, nullptr, {L"Z", L"B"}, 0, 4, L"Delete", nullptr},
      {Act, 0, nullptr, {L"B"}, 0, 1, L"Save", L"B"},
      {Delete, 0, nullptr, {L"B"}, 0, 4, L"Delete", nullptr},
      // emptied: no row is selected again, so Delete stays pending
      {Act, 0, nullptr, {}, -1, 4, L"Delete", nullptr},
      {Act, 0, nullptr, {}, -1, 4, L"Delete", nullptr},
  };
  // Each editor gets its own store, dialog and controls, so a failure in one cannot disturb the
  // script's starting point in the next.
  for (const EditorCase& ed : kEditors) {
    Rig r;
    ed.make(r);
    Open(r);
    SetListDlg& d = *r.dlg;
    const SetListMenu& m = d.Menu();
    // an empty set: nothing selected, an empty disabled action button
    EXPECT_EQ(d.Selection(), -1) << ed.name;
    // No action is pending until a command or a selection sets one, which is why the button has
    // neither text nor an enabled state yet.
    EXPECT_EQ(d.PendingAction(), 0) << ed.name;
    EXPECT_EQ(r.fc->texts[2020], L"") << ed.name;
    EXPECT_FALSE(r.fc->enabled[2020]) << ed.name;
    int n = 0;
    for (const Step& s : script) {
      // The step number counts from 0 in script order, so a message such as "trades step 4" leads
      // straight to the row concerned.
      const std::string at = std::string(ed.name) + " step " + std::to_string(n++);
      switch (s.op) {
        case Append: d.OnCommand(m.append); break;
        case Insert: d.OnCommand(m.insert); break;
        case Delete: d.OnCommand(m.del); break;
        case Up: d.OnCommand(m.up); break;
        case Down: d.OnCommand(m.down); break;
        case Return: d.OnReturn(); break;
        // Runs whatever is pending at this moment, so the same operation appends, inserts, saves
        // or deletes depending on the steps before it.
        case Act: d.OnCommand(SetListDlg::kAction); break;
        case Select: d.OnListSelected(d.ListId(), s.arg); break;
        // Typing goes to the fake control and not to the dialog, so the store must stay as it was
        // until the action button or Return runs.
        case Type: r.fc->Type(r.tagBox, s.tag); break;
      }
      EXPECT_EQ(Names(r.set), s.items) << at;
      EXPECT_EQ(Rows(r), s.items) << at << ": the list follows the store";
      EXPECT_EQ(d.Selection(), s.sel) << at;
      EXPECT_EQ(d.PendingAction(), s.pending) << at;
      EXPECT_EQ(r.fc->texts[2020], s.button) << at;
      EXPECT_TRUE(r.fc->enabled[2020]) << at;
      // A null here skips the box for steps where the script sets no expectation, such as right
      // after an Append or Delete command.
      if (s.fields) {
        EXPECT_EQ(r.fc->texts[r.tagBox], s.fields) << at;
      }
      // each row's data is its item's position
      for (int row = 0; row < int(s.items.size()); ++row)
        EXPECT_EQ(r.fc->lists[d.ListId()].data[row], r.set.r_Desc().GetAt(row).GetZypos()) << at;
      // the context menu's enabling as the selection stands
      const int count = static_cast<int>(s.items.size());
      EXPECT_EQ(d.MenuEnabled(m.edit), s.sel >= 0) << at;
      EXPECT_EQ(d.MenuEnabled(m.del), s.sel >= 0) << at;
      // Moving up needs a row above and moving down a row below. With three rows, row 0 allows
      // only Down, row 1 allows both and row 2 allows only Up; with no selection neither is
      // allowed.
      EXPECT_EQ(d.MenuEnabled(m.up), s.sel > 0) << at;
      EXPECT_EQ(d.MenuEnabled(m.down), s.sel >= 0 && s.sel < count - 1) << at;
      // Insert and Append need no selection, so they stay enabled even when the set is empty.
      EXPECT_TRUE(d.MenuEnabled(m.insert) && d.MenuEnabled(m.append)) << at;
    }
    // every item was written with its keys in the dialog's order
    Rig r2;
    // A second Rig is needed because the script ends by deleting its last item, leaving nothing in
    // the first one to inspect.
    ed.make(r2);
    Open(r2);
    // Append only prepares the fields; the item reaches the store when the action button runs.
    // Here just the tag is typed, so the check below also shows that keys whose boxes were left
    // alone are written.
    r2.dlg->OnCommand(r2.dlg->Menu().append);
    r2.fc->Type(r2.tagBox, L"K");
    r2.dlg->OnCommand(SetListDlg::kAction);
    // Stops here if nothing was added, because the next line reads entry 0.
    ASSERT_EQ(r2.set.r_Desc().GetCount(), 1u) << ed.name;
    // Names is applied to the item rather than the set, so it lists the keys in stored order. The
    // vector comparison catches a missing, an extra and a misplaced key.
    EXPECT_EQ(Names(r2.set.r_Desc().GetAt(0)), r2.keys) << ed.name;
  }
}

// The first argument of OnContextMenu is the row under the pointer, or -1 for none; the second
// tells whether the menu was asked for from the keyboard. The two ways of asking treat -1
// differently, which the steps below show in turn.
TEST(SetListEditor, ContextMenuChoosesTheRowUnderThePointerOrNone) {
  for (const EditorCase& ed : kEditors) {
    Rig r;
    ed.make(r);
    // The items must exist before Open, because the list is filled and the first row loaded while
    // the dialog initialises. Keys left out here are simply missing from the items.
    for (const wchar_t* name : {L"A", L"B", L"C"}) r.set.DeclareItem(name).DeclareItem(L"Comments", QevmsgData(name));
    Open(r);
    SetListDlg& d = *r.dlg;
    const SetListMenu& m = d.Menu();
    ASSERT_EQ(d.Selection(), 0) << ed.name << ": the first row is selected on opening";
    EXPECT_EQ(r.fc->texts[r.tagBox], L"A") << ed.name;
    // beside the rows: no row is chosen
    const auto menu = d.OnContextMenu(-1, false);
    // Guards the indexing below, which reaches entry 7. The eight entries include the separator at
    // index 3, so positions in the menu are not a count of commands.
    ASSERT_EQ(menu.size(), 8u);
    EXPECT_EQ(menu[0].id, m.edit);
    EXPECT_EQ(menu[0].text, L"Edit");
    EXPECT_EQ(menu[3].id, 0) << "a separator";
    EXPECT_EQ(menu[7].text, L"Move Down");
    EXPECT_EQ(d.Selection(), -1) << ed.name;
    // Only the commands that act on a row are looped over. Insert and Append are left out because
    // they remain available without a selection.
    for (int id : {m.edit, m.del, m.up, m.down}) EXPECT_FALSE(d.MenuEnabled(id)) << ed.name << " " << id;
    // on the middle row: it is loaded and every command is open
    d.OnContextMenu(1, false);
    EXPECT_EQ(d.Selection(), 1);
    EXPECT_EQ(r.fc->texts[r.tagBox], L"B") << ed.name;
    // Row 1 of three is the one place where both moves are possible, so it is the only row on
    // which the whole set of commands can be enabled.
    for (int id : {m.edit, m.insert, m.append, m.del, m.up, m.down}) EXPECT_TRUE(d.MenuEnabled(id)) << ed.name;
    // from the keyboard: the list gets the focus and no menu shows
    r.fc->focused.clear();
    // The same -1 that cleared the selection for the pointer leaves it alone here: row 1, chosen
    // in the step before, is still selected afterwards.
    EXPECT_TRUE(d.OnContextMenu(-1, true).empty());
    // The fake records each focus change in order and the record was cleared just before, so
    // equality means exactly one focus call, to the list.
    EXPECT_EQ(r.fc->focused, std::vector<int>{d.ListId()});
    EXPECT_EQ(d.Selection(), 1);
  }
}

// Covers a list row whose item has been removed from the store by someone else. Loading, moving
// and deleting must each notice that the row no longer matches an item and leave the store as it
// is.
TEST(SetListEditor, StaleRowsChangeNothing) {
  // the item of row 1 goes behind the dialog's back; then each command on that row
  for (int command = 0; command < 3; ++command) {
    // A fresh Rig for each command, so that an effect of one cannot hide or cause a failure in the
    // next.
    Rig r;
    kEditors[0].make(r);
    r.set.DeclareItem(L"A");
    r.set.DeclareItem(L"B");
    r.set.r_Desc().PushBackList();  // an entry that is no item: no row
    Open(r);
    // The store has three entries but the list only two rows, so list rows and store entries are
    // not the same count even before anything is dropped.
    ASSERT_EQ(Rows(r), (std::vector<std::wstring>{L"A", L"B"}));
    // Dropping B leaves A and the unnamed entry, which now stands at index 1. A command that
    // trusted the old row would hit that entry instead.
    r.set.r_Desc().GetAt(1).Drop();
    const SetListMenu& m = r.dlg->Menu();
    if (command == 0) {
      r.dlg->OnListSelected(r.dlg->ListId(), 1);
      // The box still shows what opening loaded from row 0; a stale row must not blank it.
      EXPECT_EQ(r.fc->texts[2050], L"A") << "nothing loaded";
    } else if (command == 1) {
      r.dlg->OnListSelected(r.dlg->ListId(), 1);
      r.dlg->OnCommand(m.up);
    } else {
      r.dlg->OnListSelected(r.dlg->ListId(), 1);
      r.dlg->OnCommand(m.del);
      r.dlg->OnCommand(SetListDlg::kAction);
    }
    // Each wrong outcome would show: a move would give the empty name before A, and a delete would
    // leave A alone.
    EXPECT_EQ(Names(r.set), (std::vector<std::wstring>{L"A", L""})) << command;
  }
}

// ---- the dated sets --------------------------------------------------------------------------------

TEST(DatedSets, DatesRoundTripAndBadDatesShowAsInvalid) {
  // Runs over events, shades and times, which share the date pickers 2016 and 2017 and the
  // comments box 2027 used below.
  for (int e = 0; e < 3; ++e) {
    Rig r;
    kEditors[e].make(r);
    QevmsgField bad = r.set.DeclareItem(L"Bad");
    // Neither value is a calendar date: 0 has no month or day, and 20230230 asks for 30 February.
    // A stored but impossible date shows as text in the cell, unlike a missing key, which shows
    // nothing.
    bad.DeclareItem(L"Begin", QevmsgData(std::int32_t{0}));
    bad.DeclareItem(L"End", QevmsgData(std::int32_t{20230230}));
    r.set.DeclareItem(L"Bare");
    Open(r);
    auto& rows = r.fc->lists[r.dlg->ListId()].rows;
    // The list has four cells, tag, begin, end and comments. The URL that two of these editors
    // store has no column.
    EXPECT_EQ(rows[0], (std::vector<std::wstring>{L"Bad", L"Invalid DateTime", L"Invalid DateTime", L""}));
    EXPECT_EQ(rows[1], (std::vector<std::wstring>{L"Bare", L"", L"", L""})) << "missing keys leave cells empty";
    // Append on an empty set gives today's dates; the pickers' dates are stored as YYYYMMDD
    Rig fresh;
    kEditors[e].make(fresh);
    Open(fresh);
    // Clears the pickers first, so that today's date can only have come from the Append command
    // and not from opening.
    fresh.fc->dates[2016] = fresh.fc->dates[2017] = 0;
    fresh.dlg->OnCommand(fresh.dlg->Menu().append);
    EXPECT_EQ(fresh.fc->dates[2016], plat::ole_today());
    EXPECT_EQ(fresh.fc->dates[2017], plat::ole_today());
    fresh.fc->dates[2016] = Ole(2024, 3, 15);
    fresh.fc->dates[2017] = Ole(2024, 12, 31);
    fresh.fc->Type(2027, L"note");
    fresh.dlg->OnCommand(SetListDlg::kAction);
    QevmsgField item = fresh.set.r_Desc().GetAt(0);
    // Year, month and day are packed as y * 10000 + m * 100 + d: 20240000 + 300 + 15 gives
    // 20240315. The list turns the same number back into 2024-03-15.
    EXPECT_EQ(item.SelectItem(L"Begin").c_int(), 20240315);
    EXPECT_EQ(item.SelectItem(L"End").c_int(), 20241231);
    // The first cell is empty because no tag was typed; an item without a name is still added and
    // listed.
    EXPECT_EQ(fresh.fc->lists[fresh.dlg->ListId()].rows[0],
              (std::vector<std::wstring>{L"", L"2024-03-15", L"2024-12-31", L"note"}));
    // and back into the pickers on Edit
    fresh.fc->dates[2016] = fresh.fc->dates[2017] = 0;
    // The pickers were zeroed just before, so the dates checked next must have been read back from
    // the stored numbers.
    fresh.dlg->OnCommand(fresh.dlg->Menu().edit);
    EXPECT_EQ(fresh.fc->dates[2016], Ole(2024, 3, 15));
    EXPECT_EQ(fresh.fc->dates[2017], Ole(2024, 12, 31));
  }
}

// Checks what differs between the three dated editors while running one flow on each: open on a
// new set, fail on a taken name, add an item, then succeed under another name. The same dialog
// object is used throughout, so the failed OK must leave it usable.
TEST(DatedSets, TheThreeEditorsTables) {
  struct Case {
    int editor;
    const wchar_t* caption;
    int idd;
    int list;
    std::vector<int> widths;
    const wchar_t* duplicate;
    const wchar_t* module;
    // Starting value of the set's description before anything is typed; the shades editor uses the
    // plain word where the other two have angle brackets.
    const wchar_t* description;
    int editId;
  };
  const Case cases[] = {
      {0, L"Eventset Data Edit Dialog", 2011, 2054, {100, 100, 100, 200}, L"Eventset name already exists",
       L"QVStoreEventsetDlg::OnOK", L"<Description>", 32783},
      {1, L"Shadeset Data Edit Dialog", 2002, 2014, {120, 100, 100, 300}, L"Shades name already exists",
       L"QVStoreShadesetDlg::OnOK", L"Description", 32775},
      {2, L"Timeset Data Edit Dialog", 2012, 2054, {100, 100, 100, 200}, L"Events name already exists",
       L"CTimelinesDlg::OnOK", L"<Description>", 32783},
  };
  for (const Case& c : cases) {
    Rig r;
    kEditors[c.editor].make(r);
    // a new set, whose name the folder already holds
    std::unique_ptr<DatedSetDlg> dlg;
    // A null set pointer asks the dialog to make a set of its own. That set stays out of the
    // folder until OK succeeds, which the child count further down confirms.
    if (c.editor == 0) dlg = std::make_unique<QVStoreEventsetDlg>(r.parent, nullptr);
    if (c.editor == 1) dlg = std::make_unique<QVStoreShadesetDlg>(r.parent, nullptr);
    if (c.editor == 2) dlg = std::make_unique<CTimelinesDlg>(r.parent, nullptr);
    dlg->dumpTo = nullptr;
    FakeControls fc(&dlg->Def());
    // Set before OnInitDialog, which builds the title from it; a new set has no stored name to
    // take the place of this one.
    dlg->m_name = L"New";
    dlg->Attach(fc, r.asker);
    dlg->OnInitDialog();
    EXPECT_EQ(dlg->Def().idd, c.idd);
    EXPECT_EQ(fc.title, std::wstring(c.caption) + L" - New");
    std::vector<int> widths;
    for (const ListColumn& col : fc.lists[c.list].columns) widths.push_back(col.width);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(fc.lists[c.list].columns[1].title, L"Begin Time");
    EXPECT_EQ(dlg->Menu().edit, c.editId);
    EXPECT_EQ(dlg->m_description, c.description);
    // The colour is an attribute of the set, not an entry among its items, and a new set gets this
    // default in all three editors.
    EXPECT_EQ(dlg->Items().r_Attr().SelectItem(L"Color").c_uint(), 0xE1E1E1u);
    peertest::TextLog log;
    // The folder holds "Alpha", so typing "alpha" shows that names differing only in letter case
    // count as the same.
    fc.Type(dlg->Kind().nameId, L"alpha");
    EXPECT_FALSE(dlg->OnOK()) << "the name is taken";
    EXPECT_TRUE(log.Has({c.module, c.duplicate})) << log.All();
    // Only the Alpha made by the Rig is there, so the refused set was not left behind in the
    // folder.
    EXPECT_EQ(r.parent.r_Desc().GetCount(), 1u);
    // an item added to the new set travels with it
    dlg->OnCommand(dlg->Menu().append);
    fc.Type(dlg->Kind().tagId, L"First");
    dlg->OnCommand(SetListDlg::kAction);
    fc.Type(dlg->Kind().nameId, L"Beta");
    fc.Type(dlg->Kind().descId, L"Some text");
    // Plants a child called Description beside the real item. OK must remove it and keep the
    // description typed into the box as an attribute of the same name, so that it cannot turn up
    // as an item.
    dlg->Items().DeclareItem(L"Description");
    ASSERT_TRUE(dlg->OnOK()) << log.All();
    QevmsgField added = r.parent.SelectItem(L"Beta");
    ASSERT_TRUE(added.IsField());
    // The folder entry and the dialog's own set are the same field, so handles taken from Items()
    // before OK still refer to the stored set.
    EXPECT_TRUE(added.IsSame(dlg->Items()));
    EXPECT_EQ(Names(added), std::vector<std::wstring>{L"First"}) << "the descendant Description goes at OK";
    EXPECT_STREQ(added.r_Attr().SelectItem(L"Description").c_wstr(), L"Some text");
  }
}

TEST(DatedSets, ShadeColourReachesTheSetAtOnceAndPermissionBitFourIsCleared) {
  Rig r;
  kEditors[1].make(r);
  // Bits 4 and 64 make 68; opening the dialog clears the 4 and must leave the 64, hence the 64
  // expected below.
  r.set.r_Desc().SetPermissions(4 | 64, 0);
  r.set.r_Attr().DeclareItem(L"Color", QevmsgData(std::uint32_t{0x123456}));
  // The Rig holds the base class, while the replaceable colour chooser is a member of the dated
  // dialogs.
  auto* dlg = static_cast<DatedSetDlg*>(r.dlg.get());
  std::uint32_t offered = 0;
  // Stands in for the system's colour dialog. The argument carries the current colour in and the
  // chosen one out, and the return value tells whether the choice was accepted.
  dlg->chooseColour = [&](std::uint32_t& c) {
    offered = c;
    c = 0x0000FF;
    return true;
  };
  Open(r);
  EXPECT_EQ(r.set.r_Desc().GetPermissions(), 64u);
  EXPECT_EQ(r.fc->swatches[2025], 0x123456u);
  dlg->OnCommand(2018);
  EXPECT_EQ(offered, 0x123456u);
  // OK is never called in this test, so the new colour can only have been written by the chooser
  // command itself.
  EXPECT_EQ(r.set.r_Attr().SelectItem(L"Color").c_uint(), 0x0000FFu) << "written before OK or Cancel";
  EXPECT_EQ(r.fc->swatches[2025], 0x0000FFu);
  dlg->chooseColour = [](std::uint32_t&) { return false; };
  dlg->OnCommand(2018);
  EXPECT_EQ(r.set.r_Attr().SelectItem(L"Color").c_uint(), 0x0000FFu) << "a cancelled chooser changes nothing";
}

// Keeps the selected row and the last row apart, so that it shows which of the two Append reads.
// Date, address and comments come from the last row, while the tag box is left with the selected
// row's name.
TEST(DatedSets, AppendCopiesTheLastRowAndKeepsTheTag) {
  Rig r;
  kEditors[0].make(r);
  QevmsgField last = r.set.DeclareItem(L"Last");
  last.DeclareItem(L"Begin", QevmsgData(std::int32_t{20200101}));
  last.DeclareItem(L"End", QevmsgData(std::int32_t{20200202}));
  last.DeclareItem(L"URL", QevmsgData(L"https://example.com/e"));
  last.DeclareItem(L"Comments", QevmsgData(L"c"));
  QevmsgField first = r.set.DeclareItem(L"First");
  // Last was declared first, so the swap puts First in row 0, where opening selects it, and Last
  // at the end, where Append takes its values.
  r.set.r_Desc().Swap(0, 1);
  Open(r);
  EXPECT_EQ(r.fc->texts[2050], L"First");
  r.dlg->OnCommand(r.dlg->Menu().append);
  EXPECT_EQ(r.fc->texts[2050], L"First") << "the tag keeps what it held";
  EXPECT_EQ(r.fc->dates[2016], Ole(2020, 1, 1));
  EXPECT_EQ(r.fc->dates[2017], Ole(2020, 2, 2));
  EXPECT_EQ(r.fc->texts[2028], L"https://example.com/e");
  EXPECT_EQ(r.fc->texts[2027], L"c");
  EXPECT_EQ(r.set.r_Desc().GetCount(), 2u) << "nothing added before the action button";
}

// ---- trades ----------------------------------------------------------------------------------------

TEST(TradeSets, BeginMovesToDateOnEditOnly) {
  struct Case {
    const char* what;
    bool begin, date;
    // The date cell is read from Date alone, so it is empty for an item that still has only Begin.
    const wchar_t* cell;
    std::vector<std::wstring> after;
    int shown;
  };
  // With both keys present Date wins: 20220607 is kept and the Begin value 20210405 is discarded.
  const Case cases[] = {
      {"Begin only", true, false, L"", {L"Code", L"Date"}, 20210405},
      {"both", true, true, L"2022-06-07", {L"Code", L"Date"}, 20220607},
  };
  for (const Case& c : cases) {
    Rig r;
    kEditors[3].make(r);
    QevmsgField t = r.set.DeclareItem(L"T1");
    t.DeclareItem(L"Code", QevmsgData(L"XYZ"));
    if (c.begin) t.DeclareItem(L"Begin", QevmsgData(std::int32_t{20210405}));
    if (c.date) t.DeclareItem(L"Date", QevmsgData(std::int32_t{20220607}));
    auto* dlg = static_cast<CTradePositionDlg*>(r.dlg.get());
    // Repeats the steps of Open by hand, because the checks depend on what happens inside
    // OnInitDialog.
    r.fc = std::make_unique<FakeControls>(&dlg->Def());
    dlg->dumpTo = nullptr;
    dlg->Attach(*r.fc, r.asker);
    // opening fills the list before the posted Edit runs: the cell is read then
    dlg->OnInitDialog();
    // The store already has the moved date by now, but Edit does not refill the list, so the cell
    // keeps what it showed when the row was added.
    EXPECT_EQ(r.fc->lists[2060].rows[0][2], c.cell) << c.what << ": the cell as the list was filled";
    EXPECT_EQ(Names(t), c.after) << c.what << ": Edit moved the date into the store";
    EXPECT_EQ(t.SelectItem(L"Date").c_int(), c.shown) << c.what;
    // Unpacks the stored number: 20210405 / 10000 is 2021, 20210405 / 100 % 100 is 4 and 20210405
    // % 100 is 5.
    EXPECT_EQ(r.fc->dates[2016], Ole(c.shown / 10000, c.shown / 100 % 100, c.shown % 100)) << c.what;
  }
  // a list filled without the Edit shows no date for a Begin-only item
  Rig r;
  kEditors[3].make(r);
  QevmsgField t = r.set.DeclareItem(L"T1");
  t.DeclareItem(L"Begin", QevmsgData(std::int32_t{20210405}));
  r.set.DeclareItem(L"T0");
  // Puts T0 in row 0, where the Edit at opening acts on it, and leaves T1 in row 1 untouched.
  r.set.r_Desc().Swap(0, 1);
  Open(r);
  EXPECT_EQ(r.fc->lists[2060].rows[1][2], L"");
  EXPECT_TRUE(t.Exists(L"Begin")) << "only the row edited is upgraded";
}

TEST(TradeSets, AppendCopiesTheLastTradeAndShowsTheCostWithTwoDecimals) {
  Rig r;
  kEditors[3].make(r);
  QevmsgField t = r.set.DeclareItem(L"T7");
  t.DeclareItem(L"Code", QevmsgData(L"BHP"));
  t.DeclareItem(L"BuySell", QevmsgData(L"Sell"));
  t.DeclareItem(L"Date", QevmsgData(std::int32_t{20240102}));
  t.DeclareItem(L"Units", QevmsgData(std::uint32_t{500}));
  t.DeclareItem(L"Cost", QevmsgData(12.5));
  QevmsgField first = r.set.DeclareItem(L"T1");
  // Moves T7 to the end, so the values Append copies are not those of the selected row.
  r.set.r_Desc().Swap(0, 1);
  Open(r);
  FakeControls& fc = *r.fc;
  EXPECT_EQ(fc.combos[2065].texts, (std::vector<std::wstring>{L"Buy", L"Sell"}));
  // Each entry's data is the sign of the trade, 1 for Buy and -1 for Sell. The data is unsigned
  // and 64 bits wide, so -1 is compared in its converted form.
  EXPECT_EQ(fc.combos[2065].data, (std::vector<std::uint64_t>{1, static_cast<std::uint64_t>(-1)}));
  r.dlg->OnCommand(r.dlg->Menu().append);
  // Unlike the dated editors, this one also copies the tag from the last row.
  EXPECT_EQ(fc.texts[2061], L"T7");
  EXPECT_EQ(fc.texts[2064], L"BHP");
  EXPECT_EQ(fc.combos[2065].sel, 1) << "Sell";
  EXPECT_EQ(fc.texts[2062], L"500");
  EXPECT_EQ(fc.texts[2063], L"12.5");
  EXPECT_EQ(fc.dates[2016], Ole(2024, 1, 2));
  r.dlg->OnCommand(SetListDlg::kAction);
  // The copy is added under the tag T7 a second time: equal tags make separate items and do not
  // replace one another.
  ASSERT_EQ(r.set.r_Desc().GetCount(), 3u);
  // The cost is padded to two decimals only in the list; the edit box above shows 12.5 and the
  // store keeps the number itself.
  EXPECT_EQ(fc.lists[2060].rows[2],
            (std::vector<std::wstring>{L"T7", L"BHP", L"2024-01-02", L"Sell", L"500", L"12.50", L"", L""}));
  QevmsgField added = r.set.r_Desc().GetAt(2);
  EXPECT_EQ(added.SelectItem(L"Units").c_type(), hvx::kUInt32);
  EXPECT_EQ(added.SelectItem(L"Cost").c_double(), 12.5);
}

TEST(TradeSets, BadQuantitiesAndCostsStopTheActionWithNothingWritten) {
  // The value 1000000001 would still fit a 32-bit unsigned number, so it is refused by a limit of
  // the dialog and not by overflow. An empty cost is refused as well, not taken as zero.
  for (const auto& [box, text] : std::vector<std::pair<int, const wchar_t*>>{
           {2062, L"1000000001"}, {2062, L"-1"}, {2062, L"ten"}, {2063, L"abc"}, {2063, L""}}) {
    Rig r;
    kEditors[3].make(r);
    // Holds the one answer the dialog needs, and its count of questions shows that the user is
    // told about the bad value exactly once.
    ScriptedAsker refusals{AskAnswer::OK};
    r.dlg->dumpTo = nullptr;
    r.fc = std::make_unique<FakeControls>(&r.dlg->Def());
    r.dlg->Attach(*r.fc, refusals);
    r.dlg->OnInitDialog();
    r.dlg->OnCommand(r.dlg->Menu().append);
    r.fc->Type(box, text);
    r.dlg->OnCommand(SetListDlg::kAction);
    EXPECT_EQ(r.set.r_Desc().GetCount(), 0u) << plat::to_utf8(text);
    EXPECT_EQ(refusals.Asked().size(), 1u) << plat::to_utf8(text);
    // Looks at the last focus change, because opening and the Append command may have moved the
    // focus before.
    EXPECT_EQ(r.fc->focused.back(), box);
  }
}

TEST(TradeSets, ANewSetWithATakenNameStaysOpen) {
  Rig r;
  kEditors[3].make(r);
  CTradePositionDlg dlg(r.parent, nullptr);
  dlg.dumpTo = nullptr;
  FakeControls fc(&dlg.Def());
  dlg.Attach(fc, r.asker);
  dlg.OnInitDialog();
  // No name was given to the new set, so nothing follows the dash.
  EXPECT_EQ(fc.title, L"Trade Positions Management Dialog - ");
  fc.Type(2056, L"ALPHA");
  peertest::TextLog log;
  EXPECT_FALSE(dlg.OnOK());
  EXPECT_TRUE(log.Has({L"CTradePositionDlg::OnOK", L"Trades name already exists"})) << log.All();
  // The refused OK left the dialog attached and working, so a different name can be typed and
  // accepted without opening it again.
  fc.Type(2056, L"Gamma");
  EXPECT_TRUE(dlg.OnOK());
  EXPECT_TRUE(r.parent.Exists(L"Gamma"));
}

TEST(TradeSets, TestButtonsPostTheSetsReferenceAndOpenTheItemsUnderTheRules) {
  // Notes what would have been opened instead of opening it. It is declared before the Rig and so
  // outlives the dialog, which keeps a pointer to it.
  struct Recorder : AddressOpener {
    std::vector<std::wstring> web, app;
    // The comma expression records the address and then returns true, so the dialog takes each
    // opening as successful.
    bool OpenWeb(const std::wstring& u) override { return web.push_back(u), true; }
    bool PostToApp(const std::wstring& u) override { return app.push_back(u), true; }
    bool OpenFile(const std::wstring&) override { return true; }
  } rec;
  Rig r;
  kEditors[3].make(r);
  auto* dlg = static_cast<CTradePositionDlg*>(r.dlg.get());
  dlg->opener = &rec;
  Open(r);
  r.fc->Type(2058, L"");
  // Button 2059 hands the set's reference in box 2058 to the application, and button 2029 opens
  // the item's address from box 2028 on the web. The two lists keep the routes apart.
  dlg->OnCommand(2059);
  EXPECT_TRUE(rec.app.empty()) << "an empty reference does nothing";
  r.fc->Type(2058, L"https://broker.example/trades");
  dlg->OnCommand(2059);
  EXPECT_EQ(rec.app, std::vector<std::wstring>{L"https://broker.example/trades"});
  r.fc->Type(2028, L"https://broker.example/t/1");
  dlg->OnCommand(2029);
  EXPECT_EQ(rec.web, std::vector<std::wstring>{L"https://broker.example/t/1"});
  peertest::TextLog log;
  r.fc->Type(2058, L"javascript:alert(1)");
  r.fc->Type(2028, L"/bin/sh");
  dlg->OnCommand(2059);
  dlg->OnCommand(2029);
  // Both counts are still 1 from the accepted addresses, so neither refused text reached the
  // opener; each refusal is logged under its handler's name instead.
  EXPECT_EQ(rec.app.size(), 1u);
  EXPECT_EQ(rec.web.size(), 1u);
  EXPECT_TRUE(log.Has(L"CTradePositionDlg::OnBtnClickedTradesWebRef")) << log.All();
  EXPECT_TRUE(log.Has(L"CTradePositionDlg::OnBtnClickedItemWebRef")) << log.All();
}

}  // namespace
