// Tests of the helpers that need a display: the real clipboard, controls, menus and the message pump.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "halvex/halvex.h"
#include "platform/sinkpump.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/ctrlhelpers.h"
#include "uihelpers/zypclipboard.h"

namespace {

// Fixture that gives each test its own visible frame. Controls made with the frame as parent
// belong to it, so the tests create them with plain new and never delete them; destroying the
// frame in TearDown takes them along.
class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "helpers", wxDefaultPosition, wxSize(400, 300));
    frame->Show();
  }
  void TearDown() override {
    frame->Destroy();
    // wxFrame::Destroy only schedules the deletion, which happens while events are processed.
    // Pumping until the list of top-level windows is empty keeps a frame from one test out of the
    // next one.
    Pump([] { return wxTopLevelWindows.IsEmpty(); });
  }

  // Tests wait on a condition instead of sleeping. The bound of 10000 ms keeps a condition that
  // stays false from hanging the run, and callers that depend on the outcome assert the returned
  // value.
  template <class F>
  static bool Pump(F done, std::uint64_t bound_ms = 10000) { return PumpUntil(done, bound_ms); }

  wxFrame* frame = nullptr;
};

// Collects reported events.
struct Reports {
  // Installs itself as the text sink and remembers the previous one. The destructor puts that
  // back, so nested instances must end in reverse order, which scoped locals do by themselves.
  Reports() { prev = Zypevent::SetTextSink(&Sink, this, &prevUser); }
  ~Reports() { Zypevent::SetTextSink(prev, prevUser); }
  // The sink is a plain function, so the object travels as the user pointer handed to SetTextSink
  // and is cast back here.
  static void Sink(int, const wchar_t* text, void* user) { static_cast<Reports*>(user)->texts.emplace_back(text); }
  // True when one of the collected texts contains the part; the rest of the wording is free to
  // change.
  bool Any(const wchar_t* part) const {
    for (const auto& t : texts)
      if (t.find(part) != std::wstring::npos) return true;
    return false;
  }
  std::vector<std::wstring> texts;
  ZypeventTextSink prev = nullptr;
  void* prevUser = nullptr;
};

// Builds a tree with two nested levels and an attribute. It mixes text, an integer, a double, raw
// bytes and a character outside ASCII, so a value type lost on the way shows up when the texts of
// two trees are compared.
QevmsgField Tree(const wchar_t* name) {
  QevmsgField t(name, QevmsgData(L"value"));
  t.r_Attr().DeclareItem(L"Kind", QevmsgData(std::int32_t(7)));
  QevmsgField c = t.DeclareItem(L"Series", QevmsgData(2.25));
  c.DeclareItem(L"Pen", QevmsgData::Bytes("\x01\x02\x03\x04", 4));
  c.DeclareItem(L"Label", QevmsgData(L"Close \u00e9"));
  return t;
}

TEST_F(Gui, TreesRoundTripThroughTheRealClipboard) {
  const UINT items = Zypmsg_RegisterClipboardFormat(L"Vantelo Workspace Items");
  const UINT charts = Zypmsg_RegisterClipboardFormat(L"Vantelo Chart Objects");
  EXPECT_NE(items, charts);
  // The same name in another letter case must give the same number, otherwise two spellings could
  // not paste each other's data. An empty name gives 0, which the checks below treat as a format
  // that is not there.
  EXPECT_EQ(Zypmsg_RegisterClipboardFormat(L"vantelo workspace items"), items);
  EXPECT_EQ(Zypmsg_RegisterClipboardFormat(L""), 0u);

  Reports reports;
  QevmsgField first = Tree(L"First");
  Zypmsg_Copy2Clipboard(nullptr, items, first);
  EXPECT_TRUE(reports.texts.empty());

  // what a Paste command's enabling asks
  EXPECT_TRUE(Zypmsg_ClipboardHolds(items));
  EXPECT_FALSE(Zypmsg_ClipboardHolds(charts));
  EXPECT_FALSE(Zypmsg_ClipboardHolds(0x1234));
  EXPECT_FALSE(Zypmsg_ClipboardHolds(0));

  QevmsgField pasted;
  ASSERT_TRUE(Zypmsg_Clipboard2Paste(nullptr, items, pasted));
  // ToText is compared instead of single items, so names, values and nesting are checked in one
  // go.
  EXPECT_EQ(pasted.ToText(), first.ToText());

  // Another format on the clipboard: false, target untouched, nothing reported.
  QevmsgField keep(L"Keep", QevmsgData(L"as is"));
  // The target already has a value, so a paste that cleared it before finding out that the format
  // is missing would be caught by the comparison below.
  EXPECT_FALSE(Zypmsg_Clipboard2Paste(nullptr, charts, keep));
  EXPECT_FALSE(Zypmsg_Clipboard2Paste(nullptr, 0x1234, keep));
  EXPECT_EQ(keep.ToText(), QevmsgField(L"Keep", QevmsgData(L"as is")).ToText());

  // The second copy replaces the first, and a placed target keeps its place in its tree.
  QevmsgField second = Tree(L"Second");
  second.DeclareItem(L"Extra", QevmsgData(std::int32_t(1)));
  Zypmsg_Copy2Clipboard(nullptr, charts, second);
  EXPECT_FALSE(Zypmsg_Clipboard2Paste(nullptr, items, keep));
  QevmsgField holder(L"Holder");
  // slot refers to an item inside holder, so pasting must replace its content without detaching
  // it; the GetParent check below proves that.
  QevmsgField slot = holder.DeclareItem(L"Slot");
  ASSERT_TRUE(Zypmsg_Clipboard2Paste(nullptr, charts, slot));
  EXPECT_EQ(slot.ToText(), second.ToText());
  EXPECT_TRUE(slot.GetParent().IsSame(holder));
  EXPECT_TRUE(reports.texts.empty());

  // Copying under a number nobody registered is reported, never thrown.
  Zypmsg_Copy2Clipboard(nullptr, 0x1234, first);
  EXPECT_TRUE(reports.Any(L"Zypmsg_Copy2Clipboard"));

  // Foreign bytes under our format: refused, reported, target untouched.
  {
    // The inner block ends the life of clip before the paste further down goes to the clipboard
    // itself.
    SafeClipboard clip;
    ASSERT_TRUE(clip.IsOpen());
    // A data format built from the registered name is the same format as items. The clipboard
    // takes ownership of the object passed to SetData, so junk is not deleted here.
    auto* junk = new wxCustomDataObject(wxDataFormat(wxString(L"Vantelo Workspace Items")));
    junk->SetData(11, "not a tree!");
    ASSERT_TRUE(wxTheClipboard->SetData(junk));
  }
  // Emptied so that the next check can only be met by a message from the paste, not by the one
  // from the failed copy above.
  reports.texts.clear();
  EXPECT_FALSE(Zypmsg_Clipboard2Paste(nullptr, items, keep));
  EXPECT_TRUE(reports.Any(L"Bad message image"));
  EXPECT_EQ(keep.ToText(), QevmsgField(L"Keep", QevmsgData(L"as is")).ToText());
}

TEST_F(Gui, WindowPictureGoesToTheClipboard) {
  auto* panel = new wxPanel(frame, wxID_ANY);
  bool painted = false;
  // Fills the panel with pure red, a colour the copied picture can be tested for, and records that
  // a paint event really arrived.
  panel->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
    wxPaintDC dc(panel);
    dc.SetBackground(*wxRED_BRUSH);
    dc.Clear();
    painted = true;
  });
  panel->SetBackgroundColour(*wxRED);
  frame->SetClientSize(200, 120);
  frame->Layout();
  panel->SetSize(frame->GetClientSize());
  frame->Raise();
  panel->Refresh();
  panel->Update();
  Pump([&] { return panel->IsShownOnScreen(); });

  // Copies until the server has drawn the panel (bounded), then checks the picture.
  wxImage img;
  // Returns false as long as the clipboard has no bitmap or the bitmap is not red yet, which makes
  // Pump copy again. The last picture stays in img for the size checks.
  auto copyRed = [&] {
    CWnd_CopyImage2Clipboard(panel, false);
    SafeClipboard clip;
    if (!clip.IsOpen() || !wxTheClipboard->IsSupported(wxDF_BITMAP)) return false;
    wxBitmapDataObject data;
    if (!wxTheClipboard->GetData(data)) return false;
    img = data.GetBitmap().ConvertToImage();
    // The centre pixel is tested on two channels because a white, undrawn panel also has red at
    // 255; only green at 0 tells the two apart.
    return img.IsOk() && img.GetRed(img.GetWidth() / 2, img.GetHeight() / 2) == 255 &&
           img.GetGreen(img.GetWidth() / 2, img.GetHeight() / 2) == 0;
  };
  ASSERT_TRUE(Pump([&] { return painted; }));
  ASSERT_TRUE(Pump(copyRed));
  // The picture must cover exactly the client area, without borders or the frame around it.
  EXPECT_EQ(img.GetWidth(), panel->GetClientSize().x);
  EXPECT_EQ(img.GetHeight(), panel->GetClientSize().y);
}

TEST_F(Gui, ComboContentsAndSelectionRoundTrip) {
  auto* box = new wxChoice(frame, wxID_ANY);
  // With nothing selected the data helper answers -1 converted to DWORD_PTR and the text helper an
  // empty string, so a caller can tell this from an entry whose data are 0.
  EXPECT_EQ(CComboBox_GetCurSelData(*box), DWORD_PTR(-1));
  EXPECT_EQ(CComboBox_GetCurSelText(*box), L"");
  EXPECT_EQ(CComboBox_InsertStringData(*box, L"Daily", 11), 0);
  EXPECT_EQ(CComboBox_InsertStringData(*box, L"Weekly", 22), 1);
  EXPECT_EQ(CComboBox_InsertStringData(*box, L"Monthly", 33), 2);
  box->SetSelection(1);
  EXPECT_EQ(CComboBox_GetCurSelData(*box), 22u);
  EXPECT_EQ(CComboBox_GetCurSelText(*box), L"Weekly");

  QevmsgField field(L"Period");
  // A child left from earlier use. Serialising must remove it, so the count below is 3 and not 4.
  field.DeclareItem(L"Stale");
  EXPECT_EQ(CComboBox_Serialise(*box, field), 3);
  ASSERT_EQ(field.r_Desc().GetCount(), 3u);
  EXPECT_STREQ(field.r_Desc().GetAt(2).c_name(), L"Monthly");
  EXPECT_EQ(field.r_Desc().GetAt(2).c_data().c_uint64(), 33u);
  // The entries are stored as children in list order, each with its item data as value, while the
  // selected index goes into the attribute "CurSel".
  EXPECT_EQ(field.r_Attr().SelectItem(L"CurSel").c_int(), 1);

  auto* copy = new wxChoice(frame, wxID_ANY);
  EXPECT_EQ(CComboBox_Deserialise(*copy, field), 0);
  ASSERT_EQ(copy->GetCount(), 3u);
  EXPECT_EQ(copy->GetString(2), "Monthly");
  EXPECT_EQ(copy->GetSelection(), 1);
  EXPECT_EQ(CComboBox_GetCurSelData(*copy), 0u);  // item data come back as 0

  // A stored index past the end selects the last entry and is stored lowered.
  field.r_Attr().DeclareItem(L"CurSel", QevmsgData(std::int32_t(7)), 1);
  auto* third = new wxChoice(frame, wxID_ANY);
  CComboBox_Deserialise(*third, field);
  EXPECT_EQ(third->GetSelection(), 2);
  EXPECT_EQ(field.r_Attr().SelectItem(L"CurSel").c_int(), 2);
  // Without "CurSel" the first entry is selected and 0 declared.
  field.r_Attr().Delete(L"CurSel");
  auto* fourth = new wxChoice(frame, wxID_ANY);
  CComboBox_Deserialise(*fourth, field);
  EXPECT_EQ(fourth->GetSelection(), 0);
  EXPECT_TRUE(field.r_Attr().Exists(L"CurSel"));
}

TEST_F(Gui, ListColumnsRowsAndStoredWidths) {
  auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 200), wxLC_REPORT);
  list->AppendColumn("A", wxLIST_FORMAT_LEFT, 50);
  list->AppendColumn("B", wxLIST_FORMAT_LEFT, 80);
  list->AppendColumn("C", wxLIST_FORMAT_LEFT, 120);
  QevmsgField header(L"Header");
  EXPECT_EQ(CListCtrl_SerialiseHeader(*list, header), 1);
  // The stored header is the column count followed by one width per column, each a 32-bit integer:
  // four values, so 16 bytes.
  const std::int32_t want[] = {3, 50, 80, 120};
  ASSERT_EQ(header.c_data().c_size(), 16u);
  EXPECT_EQ(header.c_type(), hvx::kBigRecord);
  EXPECT_EQ(std::memcmp(header.c_data().data(), want, 16), 0);

  // Changes one width so that the restore has something to undo; 80 must come back from the
  // record.
  list->SetColumnWidth(1, 10);
  EXPECT_EQ(CListCtrl_DeserialiseHeader(*list, header), 1);
  EXPECT_EQ(list->GetColumnWidth(1), 80);
  // A record claiming more columns than it holds, or than the list has, sizes only what exists.
  const std::int32_t lying[] = {1000, 60, 0x70000 | 90};
  // The record type here differs from the kBigRecord the writer produced; the reader accepts both.
  // The text value further down is refused with 0.
  header.SetData(QevmsgData(lying, sizeof lying, hvx::kRecord));
  EXPECT_EQ(CListCtrl_DeserialiseHeader(*list, header), 1);
  EXPECT_EQ(list->GetColumnWidth(0), 60);
  EXPECT_EQ(list->GetColumnWidth(1), 90);  // the low 16 bits
  EXPECT_EQ(list->GetColumnWidth(2), 120);
  header.SetData(QevmsgData(L"text"));
  EXPECT_EQ(CListCtrl_DeserialiseHeader(*list, header), 0);

  // Rows: cells come from the descendants the column titles name.
  CListCtrl_DeleteAllColumns(*list);
  EXPECT_EQ(list->GetColumnCount(), 0);
  QevmsgField fields(L"Fields");
  fields.DeclareItem(L"Code", QevmsgData(L"ABC"));
  fields.DeclareItem(L"Close", QevmsgData(12.5));
  const GUID g{};
  fields.DeclareItem(L"Id", QevmsgData(&g, sizeof g, hvx::kGuid));
  EXPECT_EQ(CListCtrl_MakeColumns(*list, fields), 3);
  // Widths are checked as lower bounds that depend on the value type: 50 for the text, 75 for the
  // double and 125 for the GUID.
  EXPECT_GE(list->GetColumnWidth(0), 50);
  EXPECT_GE(list->GetColumnWidth(1), 75);
  EXPECT_GE(list->GetColumnWidth(2), 125);
  EXPECT_EQ(CListCtrl_InsertRow(*list, fields), 3);
  QevmsgField partial(L"Row");
  // The lower-case name still finds the column "Close". One cell is filled, so the call returns 1,
  // and the row's other cells stay empty.
  partial.DeclareItem(L"close", QevmsgData(13.0));
  EXPECT_EQ(CListCtrl_InsertRow(*list, partial), 1);
  EXPECT_EQ(list->GetItemText(0, 0), "ABC");
  EXPECT_EQ(list->GetItemText(1, 0), "");
  EXPECT_EQ(list->GetItemText(1, 1), wxString(QevmsgData(13.0).ToString()));

  // Data and selection are set up beforehand because a swap must carry them along with the texts:
  // the row selected at 0 is found selected at 1 afterwards.
  list->SetItemData(0, 100);
  list->SetItemData(1, 200);
  list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_EQ(CListCtrl_SwapItems(*list, 0, 1), 1);
  EXPECT_EQ(list->GetItemText(1, 0), "ABC");
  EXPECT_EQ(list->GetItemText(0, 0), "");
  EXPECT_EQ(list->GetItemData(0), 200);
  EXPECT_EQ(list->GetItemData(1), 100);
  EXPECT_EQ(list->GetItemState(1, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
  EXPECT_EQ(CListCtrl_SwapItems(*list, 0, 5), 0);

  CListCtrl_DeselectAllItems(*list);
  EXPECT_EQ(list->GetSelectedItemCount(), 0);
  // Shifting 1 left by 40 gives 1099511627776, which does not fit 32 bits, so a formatter that cut
  // the %I64i argument short would print something else.
  EXPECT_EQ(CListCtrl_FormatItem(*list, 0, 2, L"%s=%I64i", L"n", std::int64_t(1) << 40), 1);
  EXPECT_EQ(list->GetItemText(0, 2), "n=1099511627776");
  CListCtrl_ClearTextAllSubItems(*list, 0);
  EXPECT_EQ(list->GetItemText(0, 2), "");
  // The call returns the style as it was before the change. The list starts without rules, so the
  // first result lacks the flag, and the second result shows that the first call had set it.
  const DWORD before = CListCtrl_GridLines(*list, 1);
  EXPECT_EQ(before & DWORD(wxLC_HRULES), 0u);
  EXPECT_NE(CListCtrl_GridLines(*list, 0) & DWORD(wxLC_HRULES), 0u);
}

TEST_F(Gui, HeaderItemsCarryData) {
  auto* header = new CHeaderCtrl(frame);
  header->AppendItem(wxHeaderColumnSimple("One"), 10);
  header->AppendItem(wxHeaderColumnSimple("Two"), 20);
  // Inserting at 0 shifts the others, so the order is now Zero, One, Two with data 5, 10, 20, and
  // 20 is found at index 2.
  header->InsertItem(0, wxHeaderColumnSimple("Zero"), 5);
  EXPECT_EQ(CHeaderCtrl_FindItemLPARAM(header, 20), 2);
  EXPECT_EQ(CHeaderCtrl_FindItemLPARAM(header, 99), -1);
  EXPECT_EQ(CHeaderCtrl_FindItemLPARAM(nullptr, 20), -1);
  EXPECT_EQ(CHeaderCtrl_SetItemLPARAM(header, 1, 99), 1);
  EXPECT_EQ(CHeaderCtrl_FindItemLPARAM(header, 99), 1);
  // The header has three items, so index 3 is one past the end and is refused with 0.
  EXPECT_EQ(CHeaderCtrl_SetItemLPARAM(header, 3, 1), 0);
  std::wstring text;
  EXPECT_EQ(CHeaderCtrl_GetItemText(header, 0, text), 1);
  EXPECT_EQ(text, L"Zero");
  EXPECT_EQ(CHeaderCtrl_GetItemText(header, 7, text), 0);
  header->DeleteItem(0);
  EXPECT_EQ(CHeaderCtrl_FindItemLPARAM(header, 20), 1);
}

// Payload of a tree item. The tree owns such objects and deletes them with their item, so one
// object must not be attached to two items.
struct Data : wxTreeItemData {
  explicit Data(int v) : value(v) {}
  int value;
};

// Gives -1 for an item without data, a number no item in the test carries. The cast needs the data
// to have been made as Data.
int DataOf(wxTreeCtrl& t, wxTreeItemId i) {
  auto* d = static_cast<Data*>(t.GetItemData(i));
  return d ? d->value : -1;
}

// Lists the direct children in display order; deeper levels are left out, so a test asks again for
// each level it checks.
std::vector<std::wstring> ChildTexts(wxTreeCtrl& t, wxTreeItemId parent) {
  std::vector<std::wstring> out;
  wxTreeItemIdValue cookie;
  for (auto c = t.GetFirstChild(parent, cookie); c.IsOk(); c = t.GetNextChild(parent, cookie))
    out.push_back(t.GetItemText(c).ToStdWstring());
  return out;
}

TEST_F(Gui, TreeItemsMoveCopyAndFind) {
  auto* tree = new wxTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 250), wxTR_DEFAULT_STYLE);
  const wxTreeItemId root = tree->AddRoot("Root");
  const wxTreeItemId alpha = tree->AppendItem(root, "Alpha", -1, -1, new Data(1));
  const wxTreeItemId a1 = tree->AppendItem(alpha, "A1", -1, -1, new Data(11));
  tree->AppendItem(a1, "A1x", -1, -1, new Data(111));
  tree->AppendItem(alpha, "A2", -1, -1, new Data(12));
  const wxTreeItemId beta = tree->AppendItem(root, "Beta", -1, -1, new Data(2));
  tree->SetItemBold(a1);

  // The search ignores letter case and also selects what it finds, as the next check shows.
  EXPECT_EQ(CTreeCtrl_FindItem(*tree, root, L"ALPHA"), alpha);
  EXPECT_EQ(tree->GetSelection(), alpha);
  EXPECT_FALSE(CTreeCtrl_FindItem(*tree, root, L"Gamma").IsOk());
  CTreeCtrl_DeselectItem(*tree);
  EXPECT_FALSE(tree->IsSelected(alpha));

  // Onto itself or below itself: nothing changes.
  EXPECT_FALSE(CTreeCtrl_MoveItem(tree, alpha, a1).IsOk());
  EXPECT_FALSE(CTreeCtrl_MoveItem(tree, alpha, alpha).IsOk());
  EXPECT_EQ(CTreeCtrl_MoveItem_(*tree, alpha, root, 0), alpha);  // already its parent
  EXPECT_EQ(tree->GetChildrenCount(root, true), 5u);

  // Move Alpha with its subtree under Beta; the data travel, the callback sees every item.
  std::vector<std::pair<std::wstring, std::wstring>> seen;
  // The callback reads the text of the old item as well as the new one, so the originals must
  // still exist while it runs. Four pairs are expected: Alpha, A1, A1x and A2.
  wxTreeItemId moved = CTreeCtrl_MoveItem(tree, alpha, beta, TVI_LAST,
                                          [&](wxTreeCtrl* t, wxTreeItemId o, wxTreeItemId n) {
                                            seen.emplace_back(t->GetItemText(o).ToStdWstring(),
                                                              t->GetItemText(n).ToStdWstring());
                                          });
  ASSERT_TRUE(moved.IsOk());
  EXPECT_EQ(ChildTexts(*tree, root), (std::vector<std::wstring>{L"Beta"}));
  EXPECT_EQ(ChildTexts(*tree, beta), (std::vector<std::wstring>{L"Alpha"}));
  EXPECT_EQ(ChildTexts(*tree, moved), (std::vector<std::wstring>{L"A1", L"A2"}));
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(DataOf(*tree, moved), 1);
  wxTreeItemIdValue cookie;
  // The ids taken before the move belong to items that are gone, so the new A1 has to be looked up
  // again below the moved item.
  const wxTreeItemId newA1 = tree->GetFirstChild(moved, cookie);
  EXPECT_EQ(DataOf(*tree, newA1), 11);
  EXPECT_TRUE(tree->IsBold(newA1));
  EXPECT_EQ(tree->GetChildrenCount(root, true), 5u);

  // Copy back under the root first: new data from the callback, the original stays.
  wxTreeItemId copied = CTreeCtrl_MoveItem_(
      *tree, moved, root, 1,
      [](wxTreeCtrl& t, wxTreeItemId, wxTreeItemData* old) -> wxTreeItemData* {
        // Returns a fresh object for each copied item, which the new item then owns. Alpha carried
        // 1, so its copy has 1001 while the original keeps 1.
        return new Data(static_cast<Data*>(old)->value + 1000);
      },
      TVI_FIRST);
  ASSERT_TRUE(copied.IsOk());
  EXPECT_EQ(ChildTexts(*tree, root), (std::vector<std::wstring>{L"Alpha", L"Beta"}));
  EXPECT_EQ(DataOf(*tree, copied), 1001);
  EXPECT_EQ(DataOf(*tree, moved), 1);
  EXPECT_EQ(tree->GetChildrenCount(copied, true), 3u);
  // A copy without a callback carries no data (each item's data has one owner).
  wxTreeItemId bare = CTreeCtrl_MoveItem_(*tree, newA1, root, 1);
  EXPECT_EQ(DataOf(*tree, bare), -1);
  EXPECT_EQ(DataOf(*tree, newA1), 11);

  {
    // For the length of the block the bold mark goes from newA1 to beta; leaving it gives both
    // items back the state they had.
    SafeBoldItem bold(*tree, beta, newA1);
    EXPECT_TRUE(tree->IsBold(beta));
    EXPECT_FALSE(tree->IsBold(newA1));
  }
  EXPECT_FALSE(tree->IsBold(beta));
  EXPECT_TRUE(tree->IsBold(newA1));

  // Expanded after the current event, not before.
  tree->Collapse(copied);
  tree->EnsureVisible(copied);
  tree->Update();
  CTreeCtrl_AsyncExpand(*tree, copied);
  // Checked before events are processed: the call only queues the work, so the item must still be
  // collapsed here and opens during the pump below.
  EXPECT_FALSE(tree->IsExpanded(copied));
  EXPECT_TRUE(Pump([&] { return tree->IsExpanded(copied); }));
  CTreeCtrl_AsyncCollapse(*tree, copied);
  EXPECT_TRUE(Pump([&] { return !tree->IsExpanded(copied); }));
}

TEST_F(Gui, MenusDialogsAndEditHelpers) {
  enum { kCut = 5001, kPaste, kSubItem, kNoHandler };
  wxMenu menu;
  menu.Append(kCut, "Cut");
  menu.AppendSeparator();
  menu.AppendCheckItem(kPaste, "Paste");
  auto* sub = new wxMenu;
  sub->Append(kSubItem, "Deep");
  menu.AppendSubMenu(sub, "More");
  menu.Append(kNoHandler, "Other");
  menu.Enable(kNoHandler, false);
  // The item sits in a submenu, so the search has to descend; the unknown id gives 0.
  EXPECT_EQ(CMenu_ItemExists(&menu, kSubItem), 1);
  EXPECT_EQ(CMenu_ItemExists(&menu, 4242), 0);

  auto* target = new wxPanel(frame);
  // The handlers stand in for a window's command enabling. Opening the menu must ask target about
  // the items, and what the handlers set is then read back from the menu, including the entry in
  // the submenu.
  target->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, kCut);
  target->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Check(true); }, kPaste);
  target->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.SetText("Deeper"); }, kSubItem);
  EXPECT_EQ(CMenu_OnInitPopupMenu(&menu, target), 1);
  EXPECT_FALSE(menu.IsEnabled(kCut));
  EXPECT_TRUE(menu.IsChecked(kPaste));
  EXPECT_EQ(menu.GetLabel(kSubItem), "Deeper");
  EXPECT_FALSE(menu.IsEnabled(kNoHandler));  // no handler: keeps its state

  auto* dlg = new wxPanel(frame);
  auto* inner = new wxPanel(dlg);
  auto* edit = new wxTextCtrl(inner, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
  auto* edit2 = new wxTextCtrl(dlg, wxID_ANY);
  // Three windows are counted: inner, edit inside it, and edit2. IsThisEnabled reads a window's
  // own flag, so edit was itself switched off and did not merely appear disabled through its
  // parent.
  EXPECT_EQ(CDialog_DisableAllControls(dlg), 3);
  EXPECT_FALSE(edit->IsThisEnabled());
  EXPECT_FALSE(edit2->IsThisEnabled());
  EXPECT_EQ(CDialog_EnableAllControls(dlg), 3);
  EXPECT_TRUE(edit->IsThisEnabled());

  edit->SetValue("first line\nsecond");
  edit->SetSelection(11, 14);
  int col = -1, line = -1;
  const DWORD sel = CEdit_GetCaretOrds(*edit, col, line);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(col, 3);
  // The result packs the selection start into the low 16 bits and its end into the high 16 bits.
  EXPECT_EQ(sel, DWORD(11 | (14 << 16)));

  wxIconBundle icons;
  wxBitmap bmp(32, 32);
  wxIcon icon;
  icon.CopyFromBitmap(bmp);
  icons.AddIcon(icon);
  frame->SetIcons(icons);
  // The helper takes the icon from the application, so the frame that holds the icons is first
  // made the top window.
  wxTheApp->SetTopWindow(frame);
  auto* other = new wxFrame(frame, wxID_ANY, "dialog");
  EXPECT_TRUE(CDialog_SetIconFromApp(*other).IsOk());
  EXPECT_FALSE(other->GetIcons().IsEmpty());
  other->Destroy();
}

TEST_F(Gui, MessagePumpRunsWhatWasPostedBeforeReturning) {
  int ran = 0;
  // Adds the posted number, so the expected sum shows who ran: 2 from the message, 10 from the
  // first call and 100 from the call it queued, 112 together.
  plat::WxSinkPump pump(frame, [&](const MSG& m) { ran += int(m.wParam); });
  ASSERT_TRUE(PostMessage(pump.handle(), WM_APP + 1, 2, 0));
  frame->CallAfter([&] {
    ran += 10;
    frame->CallAfter([&] { ran += 100; });  // work caused by work still runs
  });
  {
    // An event loop is made active for the block, since the test body itself does not run inside
    // one.
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    RunMsgPump2Completion();
  }
  EXPECT_EQ(ran, 112);
  // With the variable at 0 the call returns without running the queued work, so the sum stays at
  // 112. Set to 1 again, the same queued call is run and 1112 is reached.
  g_dwRunMsgPump2Completion = 0;
  frame->CallAfter([&] { ran += 1000; });
  RunMsgPump2Completion();
  EXPECT_EQ(ran, 112);
  g_dwRunMsgPump2Completion = 1;
  RunMsgPump2Completion();
  EXPECT_EQ(ran, 1112);
}

}  // namespace
