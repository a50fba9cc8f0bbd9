// The event-set editor on a display: the list filled from the set, a click on a row loads it, a
// right click beside the rows offers a menu with no row chosen, Return carries out the pending
// Save and leaves the dialog open.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "dialogs/frame/dlgview.h"
#include "dialogs/frame/fakecontrols.h"
#include "dialogs/sets/datedsets.h"
#include "dialogs/sets/dsetdlgs.h"
#include "dialogs/sets/presetsdlg.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"

namespace {


// Builds a small store in memory: Store holds Markups, Markups holds Earnings, and Earnings holds
// three events. The order of the rows matters, because the test below names them by position: 0 is
// Half year, 1 is Full year, 2 is AGM.
struct EventSet {
  QevmsgField root{L"Store"};
  QevmsgField folder, set;
  EventSet() {
    folder.Seat(root.DeclareItem(L"Markups"));
    set.Seat(folder.DeclareItem(L"Earnings"));
    struct Row {
      const wchar_t* tag;
      int begin, end;
      const wchar_t* comments;
    };
    // Dates are whole numbers in the form yyyymmdd, so 20240815 appears in the list as 2024-08-15.
    // The 0 on the AGM row is no date, and its End cell is expected to read "Invalid DateTime".
    const Row rows[] = {{L"Half year", 20240215, 20240216, L"Interim result"},
                        {L"Full year", 20240815, 20240816, L"Final dividend"},
                        {L"AGM", 20241024, 0, L"End date never set"}};
    for (const Row& r : rows) {
      QevmsgField item = set.r_Desc().PushBack(r.tag);
      item.DeclareItem(L"Begin", QevmsgData(std::int32_t{r.begin}));
      item.DeclareItem(L"End", QevmsgData(std::int32_t{r.end}));
      item.DeclareItem(L"URL", QevmsgData(L"https://example.com/results"));
      item.DeclareItem(L"Comments", QevmsgData(r.comments));
    }
  }
};

// The steps form one sequence and each starts from the state left by the one before: the rename
// typed near the middle is the name the last step looks for. Steps moved or removed need the later
// expectations checked again.
TEST(EventsetEditorView, RowsClicksRightClicksAndReturn) {
  EventSet es;
  QVStoreEventsetDlg dlg(es.folder, &es.set);
  dlg.dumpTo = nullptr;
  dlg.m_name = L"Earnings";
  ScriptedAsker asker;
  TavrinDlgView view(nullptr, dlg, asker);
  // Controls are looked up by their number, and the cast gives null if the window is of another
  // kind. The two assertions that follow must therefore come before any use of the pointers.
  auto* list = dynamic_cast<wxListCtrl*>(view.Controls().Window(2054));
  auto* tag = dynamic_cast<wxTextCtrl*>(view.Controls().Window(2050));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(tag, nullptr);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(1, 1), "2024-08-15");
  EXPECT_EQ(list->GetItemText(2, 2), "Invalid DateTime");
  EXPECT_EQ(tag->GetValue(), "Half year") << "the first row is loaded on opening";
  EXPECT_EQ(view.Controls().GetText(2020), L"Save");

  view.Show();
  view.Raise();
  // The simulator sends real mouse and key input to screen positions, so the dialog has to be
  // visible and in front before the first click. The extra rounds of the event loop let its layout
  // settle.
  ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
  for (int i = 0; i < 5; ++i) PumpOnce();

  // a click on the second row loads it
  wxRect row;
  ASSERT_TRUE(list->GetItemRect(1, row));
  // The row's rectangle is in the list's own coordinates, while the simulator wants screen ones. A
  // row at y 20 with height 16 is aimed at y 28, its middle.
  const wxPoint onRow = list->ClientToScreen(wxPoint(row.x + 30, row.y + row.height / 2));
  wxUIActionSimulator sim;
  sim.MouseMove(onRow);
  PumpOnce();
  sim.MouseClick();
  // The click reaches the list through the event loop, so the result is waited for. Once the text
  // has changed, the selection can be compared directly.
  EXPECT_TRUE(PumpUntil([&] { return tag->GetValue() == "Full year"; })) << tag->GetValue();
  EXPECT_EQ(dlg.Selection(), 1);

  // a right click beside the rows: the menu comes with no row chosen
  std::vector<std::pair<wxString, bool>> shown;
  // The hook is called in place of showing the menu, which would otherwise wait for a user. It
  // records each entry's plain label and enabled state, leaves separators out, and answers that
  // nothing was picked. It holds shown by reference, so clearing that vector readies it for the
  // next menu.
  view.showMenu = [&](wxMenu& menu, const wxPoint&) {
    for (wxMenuItem* item : menu.GetMenuItems())
      if (!item->IsSeparator()) shown.emplace_back(item->GetItemLabelText(), item->IsEnabled());
    return int(wxID_NONE);
  };
  wxRect last;
  ASSERT_TRUE(list->GetItemRect(2, last));
  const wxPoint below = list->ClientToScreen(wxPoint(last.x + 30, last.GetBottom() + 40));
  // Without 40 pixels of free space under the last row, the click would miss the list and the
  // missing menu would look like a fault of the dialog.
  ASSERT_LT(last.GetBottom() + 40, list->GetClientSize().y) << "the list has room below its rows";
  sim.MouseMove(below);
  PumpOnce();
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); })) << "no context menu";
  // Insert and Append need no row. The other four act on a chosen row and are therefore greyed
  // here.
  const std::vector<std::pair<wxString, bool>> expected{{"Edit", false},   {"Insert", true},   {"Append", true},
                                                        {"Delete", false}, {"Move up", false}, {"Move Down", false}};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(dlg.Selection(), -1);

  // a right click on a row chooses it
  shown.clear();
  sim.MouseMove(list->ClientToScreen(wxPoint(last.x + 30, last.y + last.height / 2)));
  PumpOnce();
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(dlg.Selection(), 2);
  EXPECT_TRUE(PumpUntil([&] { return tag->GetValue() == "AGM"; })) << tag->GetValue();
  // The size is asserted before the vector is indexed. Positions count without separators: 4 is
  // Move up and 5 is Move Down.
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_TRUE(shown[4].second) << "Move up";
  EXPECT_FALSE(shown[5].second) << "Move Down on the last row";

  // Return saves the fields into the item and the dialog stays open
  tag->SetFocus();
  // A simulated key goes to the window that has the focus, so Return may be sent only once the
  // text box has it.
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == tag; }));
  tag->SetValue("AGM 2024");
  sim.Char(WXK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return list->GetItemText(2, 0) == "AGM 2024"; })) << list->GetItemText(2, 0);
  EXPECT_STREQ(es.set.r_Desc().GetAt(2).c_name(), L"AGM 2024");
  EXPECT_TRUE(view.IsShown());

  // the picture shows the second row chosen
  sim.MouseMove(onRow);
  PumpOnce();
  sim.MouseClick();
  EXPECT_TRUE(PumpUntil([&] { return tag->GetValue() == "Full year"; })) << tag->GetValue();
  EXPECT_NE(view.FindWindow(wxID_OK), nullptr);
  EXPECT_TRUE(view.GetClientRect().Contains(view.ScreenToClient(view.FindWindow(wxID_OK)->GetScreenRect().GetBottomRight())))
      << "OK lies inside the dialog";
  ShotIfAsked(view, "eventset-dialog");

  // an entry picked on the menu acts: Move up on the last row makes it the second, in the set too
  int picks = 0;
  // Counting the calls separates two failures: no menu appearing at all, and a menu whose Move up
  // entry did nothing or was greyed.
  view.showMenu = [&](wxMenu& menu, const wxPoint&) {
    ++picks;
    for (wxMenuItem* item : menu.GetMenuItems())
      if (item->GetItemLabelText() == "Move up" && item->IsEnabled()) return item->GetId();
    return int(wxID_NONE);
  };
  sim.MouseMove(list->ClientToScreen(wxPoint(last.x + 30, last.y + last.height / 2)));
  PumpOnce();
  sim.MouseClick(wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(PumpUntil([&] { return picks > 0; })) << "no context menu";
  // The order goes from Half year, Full year, AGM 2024 to Half year, AGM 2024, Full year. List and
  // set are both checked, since they could drift apart.
  EXPECT_TRUE(PumpUntil([&] { return list->GetItemText(1, 0) == "AGM 2024"; })) << list->GetItemText(1, 0);
  EXPECT_STREQ(es.set.r_Desc().GetAt(1).c_name(), L"AGM 2024");
  EXPECT_EQ(list->GetItemText(2, 0), "Full year");
  view.Hide();
}

// A real frame is measured on the display while the dialog's own controls are fakes. Text is typed
// and read through fc, and the resulting sizes are taken from the windows.
TEST(ResizingOnADisplay, TheFrameAndItsTabAreaFollowTheApplyButtons) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(100, 80), wxSize(900, 600));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* toolbar = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(-1, 60));
  auto* tabs = new wxNotebook(frame, wxID_ANY);
  tabs->AddPage(new wxPanel(tabs), "Chart");
  sizer->Add(toolbar, 0, wxEXPAND);
  // The tab area stretches over the full width, so a frame made 100 wider makes it 100 wider too.
  // The toolbar takes height only.
  sizer->Add(tabs, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  frame->Layout();
  PumpOnce();
  WxResizeHost host(frame, tabs);
  const resizegeom::Box screen = host.Screen();
  EXPECT_GT(screen.Width(), 0);
  const int viewBefore = host.ViewArea().Width();
  ASSERT_GT(viewBefore, 100);

  QevmsgField config(L"Config");
  QVAppResizingDlg dlg(config);
  dlg.dumpTo = nullptr;
  dlg.host = &host;
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.OnInitDialog();
  EXPECT_TRUE(fc.enabled[2159]);
  // the view 100 wider: the frame grows by as much and the box shows what the view measures
  fc.Type(2156, std::to_wstring(viewBefore + 100));
  const int frameBefore = frame->GetSize().x;
  dlg.OnCommand(2159);
  // The window system may apply a new size later, so the test waits for it. A frame 900 wide
  // should end at 1000.
  EXPECT_TRUE(PumpUntil([&] { return frame->GetSize().x == frameBefore + 100; })) << frame->GetSize().x;
  EXPECT_EQ(tabs->GetClientSize().x, viewBefore + 100);
  EXPECT_EQ(fc.texts[2156], std::to_wstring(tabs->GetClientSize().x));
  EXPECT_EQ(fc.texts[2098], std::to_wstring(frame->GetSize().x));
  // the application's width beyond the screen: the display's width, flush with its edges
  fc.Type(2098, L"10000");
  dlg.OnCommand(2111);
  EXPECT_TRUE(PumpUntil([&] { return frame->GetSize().x == screen.Width(); })) << frame->GetSize().x;
  EXPECT_EQ(frame->GetScreenRect().x, screen.left);
  // Reset reads the sizes back
  dlg.OnCommand(2163);
  EXPECT_EQ(fc.texts[2098], std::to_wstring(frame->GetSize().x));
  EXPECT_EQ(fc.texts[2157], std::to_wstring(tabs->GetClientSize().y));
  frame->Destroy();
  // Destroy only queues a top-level window for deletion; another turn of the event loop lets it
  // go, with its child windows.
  PumpOnce();
}

TEST(DataSetClipboard, PasteWaitsForThisProcessesCopyAndTakesOnlyItsOwnBlock) {
  QevmsgField root(L"Store");
  QevmsgField market = root.DeclareItem(L"ASX");
  QevmsgField a = market.DeclareItem(L"AAA"), b = market.DeclareItem(L"BBB"), i = market.DeclareItem(L"XAO");
  ScriptedAsker asker;
  // Two dialogs of the same class and one of another show both sides of the rule: a copied block
  // fits its own kind and no other.
  QVStoreOHLCvsetDlg from(market, &a), to(market, &b);
  QVStoreIndexDSetDlg index(market, &i);
  FakeControls fa(&from.Def()), fb(&to.Def()), fi(&index.Def());
  from.Attach(fa, asker);
  to.Attach(fb, asker);
  index.Attach(fi, asker);
  from.OnInitDialog();
  to.OnInitDialog();
  index.OnInitDialog();
  // This holds only while nothing has been copied, so a copy made earlier in the same process
  // would upset it.
  EXPECT_FALSE(to.MenuEnabled(32797)) << "nothing copied by this process yet";
  EXPECT_EQ(to.OnContextMenu(-1, false).at(1).text, L"Paste");
  fa.Type(2080, L"NZX");
  fa.Type(2082, L"https://stat.example/<stockcode>");
  // The copy takes what stands in the boxes: the typed values arrive in the other dialog although
  // OK was never pressed in this one.
  from.OnCommand(32796);
  EXPECT_TRUE(to.MenuEnabled(32797));
  EXPECT_EQ(to.OnContextMenu(-1, false).at(1).text, L"Paste - OHLCvsConfig");
  to.OnCommand(32797);
  EXPECT_EQ(fb.texts[2080], L"NZX");
  EXPECT_EQ(fb.texts[2082], L"https://stat.example/<stockcode>");
  EXPECT_FALSE(index.MenuEnabled(32797)) << "a stock block is not the index dialog's";
  // The command is sent although its entry is disabled, to show that the handler itself also
  // leaves the boxes alone.
  index.OnCommand(32797);
  EXPECT_EQ(fi.texts[2080], L"<Source>");
}

}  // namespace
