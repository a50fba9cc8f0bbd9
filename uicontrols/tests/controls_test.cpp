// The ribbon date picker, the owner-drawn header, the browser placeholder, the event dialogs and
// the node picker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "platform/text.h"
#include "uicontrols/ZypmsgMFC.h"
#include "platform/testing/wxtest.h"
#include "platform/wxids.h"

namespace {

// These tests drive the controls mostly by calling their methods directly, and read the outcome
// from getters, tree items, a bitmap or a recorded command. Work that wxWidgets or the event
// listeners finish later is awaited by pumping the event loop, so a check on an arriving event or
// a vanishing window follows a PumpUntil. Tests that open frames or event dialogs destroy them and
// pump for the top-level window list to empty, which keeps one test's windows out of the next.
// Captured events go into one shared global list, which has to be cleared before use.
constexpr unsigned kRefDateCommand = 40418;

class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "Vantelo", wxDefaultPosition, wxSize(900, 640));
    // The picker sends its command to the application's main window, so without this the handler
    // bound below would record nothing.
    wxTheApp->SetTopWindow(frame);
    bar = new wxRibbonBar(frame, wxID_ANY);
    auto* page = new wxRibbonPage(bar, wxID_ANY, "Home");
    auto* panel = new wxRibbonPanel(page, wxID_ANY, "Scan");
    picker = new CMFCRibbonDatePickerControl(panel, kRefDateCommand, L"Date");
    // The bar is handed over explicitly because SetEnabled ignores a picker that has none.
    picker->SetRibbonBar(bar);
    auto* ps = new wxBoxSizer(wxHORIZONTAL);
    ps->Add(picker, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
    panel->SetSizer(ps);
    // Realize lays out the bar's pages and panels, so it comes after the picker is in the panel's
    // sizer.
    bar->Realize();
    tree = new CZypmsgTreeCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 400));
    auto* fs = new wxBoxSizer(wxVERTICAL);
    fs->Add(bar, 0, wxEXPAND);
    fs->Add(tree, 1, wxEXPAND | wxLEFT, 300);  // clear of the calendar popup
    frame->SetSizer(fs);
    // Command 40418 lies above 32767, the top of the wxWidgets id range, so it is bound under a
    // mapped id and mapped back before it is recorded.
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(static_cast<int>(CommandFromWxId(e.GetId()))); },
                CommandWxId(kRefDateCommand));
    frame->Show();
    frame->Layout();
    // Lets pending size and paint events run, since the clicks in the tests are computed from the
    // picker's client size.
    PumpOnce();
  }
  void TearDown() override {
    // Cleared first so that the application does not keep a pointer to a frame about to be
    // destroyed. Destroying a top-level window is deferred, hence the pumping after it.
    wxTheApp->SetTopWindow(nullptr);
    frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  }
  wxPoint Middle(int x) const { return wxPoint(x, picker->GetClientSize().y / 2); }
  // Waits for both signs of closing: the picker's own flag, and the named window, which may
  // outlive the flag until the event loop deletes it.
  bool PopupGone() {
    return PumpUntil([&] { return !picker->IsPopupOpen() && !FindPopupWindow(); });
  }
  static wxWindow* FindPopupWindow() { return wxWindow::FindWindowByName("CalendarPopup"); }

  // The windows belong to their wxWidgets parents and go with the frame; the fixture deletes none
  // of them itself.
  wxFrame* frame = nullptr;
  wxRibbonBar* bar = nullptr;
  CMFCRibbonDatePickerControl* picker = nullptr;
  CZypmsgTreeCtrl* tree = nullptr;
  std::vector<int> commands;
};

TEST_F(PickerTest, SizesAndTheThreePartsOfTheHitTest) {
  wxClientDC dc(picker);
  // The expected widths are measured with the picker's own font, otherwise the label extent would
  // not match the one the picker computes.
  dc.SetFont(picker->GetFont());
  const wxSize label = dc.GetTextExtent("Date");
  // Has to run before OnDraw, because it stores the label width from which the parts are laid out.
  const wxSize regular = picker->GetRegularSize(dc);
  EXPECT_EQ(regular.x, label.x + 103);
  EXPECT_EQ(regular.y, std::max(label.y + 6, 22));
  EXPECT_EQ(picker->GetSize(dc).x, label.x + 123);

  wxBitmap bmp(regular.x, regular.y);
  wxMemoryDC mem(bmp);
  picker->OnDraw(mem, wxRect(regular));
  // With a label 30 pixels wide the element is 133 wide: the label part covers x 0 to 35, the date
  // box 36 to 115 and the button 116 to 132. The cases probe both sides of each border, plus one
  // pixel outside at either end.
  const int w = label.x;  // the remembered label width
  struct Case {
    int x, part;
  } cases[] = {
      {0, 3},         {w + 5, 3},              {w + 6, 2},  {regular.x - 18, 2},
      {regular.x - 17, 1}, {regular.x - 1, 1}, {regular.x, 0}, {-1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(picker->HitTestPart(Middle(c.x)), c.part) << "x=" << c.x;
  EXPECT_TRUE(picker->HitTest(Middle(w + 6)));
  EXPECT_FALSE(picker->HitTest(Middle(0)));
  EXPECT_TRUE(picker->IsArrowClicked(Middle(regular.x - 2)));
  EXPECT_EQ(picker->GetToolTipText(), L"Click to pick a date");
}

TEST_F(PickerTest, SetDateIsIgnoredWhileTheCalendarIsOpen) {
  picker->SetDate(plat::OleDateTime(2024, 3, 15));
  ASSERT_GT(picker->GetSize().x, 0);
  picker->OnLButtonDown(Middle(2));  // the label opens nothing
  EXPECT_FALSE(picker->IsPopupOpen());

  // Three pixels from the right edge falls in the drop button, which takes the last 17 pixels.
  picker->OnLButtonDown(Middle(picker->GetClientSize().x - 3));
  ASSERT_TRUE(picker->IsPopupOpen());
  CCalendarPopup* popup = picker->GetPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Calendar()->GetDate(), wxDateTime(15, wxDateTime::Mar, 2024));
  // This date is dropped, not queued: the year is still 2024 here, and the day picked below lands
  // in March 2024.
  picker->SetDate(plat::OleDateTime(2020, 1, 1));
  EXPECT_EQ(picker->GetDate().GetYear(), 2024);

  // Picking a day goes through although the calendar is open, unlike SetDate from outside. The
  // popup pointer must not be used after this, since the popup is on its way out.
  popup->SelectDay(plat::OleDateTime(2024, 3, 20));
  EXPECT_EQ(picker->GetDate().GetDay(), 20);
  // Exactly one command, and already there without pumping, so it is delivered during SelectDay.
  EXPECT_EQ(commands, std::vector<int>{static_cast<int>(kRefDateCommand)});
  ASSERT_TRUE(PopupGone());
  picker->SetDate(plat::OleDateTime(2020, 1, 1));
  EXPECT_EQ(picker->GetDate().GetYear(), 2020);
}

TEST_F(PickerTest, InvalidDateOpensOnTodayAndEscapeCloses) {
  plat::OleDateTime bad;
  // The date is marked invalid by hand; the calendar then falls back to today for display without
  // writing that into the picker.
  bad.m_valid = false;
  picker->SetDate(bad);
  picker->ShowCalendarPopup();
  ASSERT_TRUE(picker->IsPopupOpen());
  const wxDateTime shown = picker->GetPopup()->Calendar()->GetDate();
  EXPECT_TRUE(shown.IsSameDate(wxDateTime::Today()));
  wxKeyEvent esc(wxEVT_CHAR_HOOK);
  esc.m_keyCode = WXK_ESCAPE;
  // The key goes straight to the calendar's handler, so the test does not depend on which window
  // has the keyboard focus.
  picker->GetPopup()->Calendar()->GetEventHandler()->ProcessEvent(esc);
  ASSERT_TRUE(PopupGone());
  // Escape neither replaces the invalid date with the day on show nor sends the command.
  EXPECT_FALSE(picker->GetDate().IsValid());
  EXPECT_TRUE(commands.empty());
}

TEST_F(PickerTest, DisabledOnlyOnARibbonBarAndThenDeaf) {
  // This picker gets no ribbon bar, so the request to disable it has no effect.
  auto* loose = new CMFCRibbonDatePickerControl(frame, 1, L"Loose");
  loose->SetEnabled(false);
  EXPECT_FALSE(loose->IsDisabled());
  loose->Destroy();

  picker->SetEnabled(false);
  EXPECT_TRUE(picker->IsDisabled());
  picker->OnLButtonDown(Middle(picker->GetClientSize().x - 3));
  EXPECT_FALSE(picker->IsPopupOpen());
  picker->SetEnabled(true);
  EXPECT_FALSE(picker->IsDisabled());
}

// One picture of the tree and the picker for a human look, when asked for.
TEST_F(PickerTest, Screenshot) {
  // Without the variable the test is skipped, so normal runs need neither the screen grab nor its
  // external tool.
  const char* out = std::getenv("UICONTROLS_SHOT");
  if (!out) GTEST_SKIP() << "set UICONTROLS_SHOT to a PNG path";
  ZypmsgMgr store(L"Workspace");
  QevmsgField root(store);
  for (const wchar_t* name : {L"Charts", L"Portfolios", L"Scripts"}) {
    QevmsgField f = root.r_Desc().PushBack(name);
    f.r_Attr().DeclareItem(L"$Folder");
    for (int i = 0; i < 3; ++i) f.r_Desc().PushBack(plat::wformat(L"%s %i", name, i + 1).c_str());
  }
  tree->Connect(&store, store.GetZypos(), tree->GetSafeHwnd(), 0, 0);
  tree->Expand(tree->GetRootZypmsg());
  tree->Expand(tree->SelectRootItem(L".Workspace.Charts"));
  picker->SetDate(plat::OleDateTime(2026, 12, 12));
  picker->ShowCalendarPopup();
  PumpOnce();
  frame->Refresh();
  frame->Update();
  PumpOnce();
  // ImageMagick's import grabs the whole X11 root window, which takes in the popup as well as the
  // frame.
  const std::string cmd = std::string("import -window root ") + out;
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  // The store is a local that dies at the end of this test, while the tree lives until TearDown;
  // the tree is therefore dealt with here, while the store still exists.
  picker->GetPopup()->Close();
  tree->RecyleThisObject();
}

TEST(HeaderCtrlEx, OwnerDrawnColumnsAreRaisedButtonsWithCentredCaptions) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "header");
  auto* header = new CHeaderCtrlEx(frame);
  header->SetSize(300, 24);
  header->InsertItem(0, L"Plain", 120);
  header->InsertItem(1, L"Mid", 160);
  EXPECT_EQ(header->SetOwnerDraw(1), 1);
  EXPECT_EQ(header->SetOwnerDraw(7), 0);
  // HDF_LEFT is 0, so the format goes from 0 to 0x8000: the flag is added and the alignment bits
  // are kept.
  EXPECT_EQ(header->GetItemFormat(1), HDF_LEFT | HDF_OWNERDRAW);
  EXPECT_EQ(header->GetItemFormat(0) & HDF_OWNERDRAW, 0);

  const wxRect r1 = header->GetItemRect(1);
  wxBitmap bmp(300, r1.height);
  {
    // The inner block ends the memory context before the bitmap is converted, because a bitmap
    // should not be read while it is still selected into a context.
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    header->PaintTo(dc);
  }
  wxImage img = bmp.ConvertToImage();
  auto px = [&](int x, int y) { return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)); };
  // Raised frame: light top-left, dark bottom-right.
  EXPECT_EQ(px(r1.x, r1.y + 3), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
  // GetRight and GetBottom name the last pixel inside the rectangle, so a column at 120 with width
  // 160 is probed at x 279. The offset of 3 keeps the probes away from the corners, where light
  // and dark edges meet.
  EXPECT_EQ(px(r1.GetRight(), r1.y + 3), wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW));
  EXPECT_EQ(px(r1.x + 3, r1.GetBottom()), wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW));
  // The caption's ink is centred in the column.
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  // Any pixel that is not the face colour counts as ink, with a 3 pixel margin to leave out the
  // frame. Columns are scanned left to right, so the first hit fixes the left end and each later
  // one moves the right end.
  int left = -1, right = -1;
  for (int x = r1.x + 3; x < r1.GetRight() - 2; ++x)
    for (int y = r1.y + 3; y < r1.GetBottom() - 2; ++y)
      if (px(x, y) != face) {
        if (left < 0) left = x;
        right = x;
      }
  ASSERT_GE(left, 0) << "no caption drawn";
  // For a column at 120 with width 160 the middle is 200, and the ink may be off by 3 pixels to
  // allow for glyph shapes and rounding.
  EXPECT_NEAR((left + right) / 2.0, r1.x + r1.width / 2.0, 3.0);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

struct Reported {
  std::wstring module, message;
};
std::vector<Reported> g_reported;
// The listener owns the event it receives: it copies the texts into strings first and then deletes
// it. An event without messages is stored with an empty text.
int Capture(int, void*, Zypevent* e) {
  g_reported.push_back({e->GetModule(), e->GetMessageCount() ? e->GetMessage(0) : L""});
  delete e;
  return 0;
}

TEST(CefCtrlTest, AcceptsCreationWithoutWindowAndReportsPaintFailures) {
  struct Throwing : CefCtrl {
    // An int is thrown because it is no std::exception and carries no text, which leads to the
    // generic message checked below.
    void OnPaint() override { throw 42; }
  } cef;
  EXPECT_EQ(cef.Create(L"Cef", L"", 0, wxRect(0, 0, 10, 10), nullptr, 5), 1);
  EXPECT_EQ(cef.GetSafeHwnd(), nullptr);
  g_reported.clear();
  ASSERT_TRUE(Zypevent::Register4Zypevents(9301, &Capture, 0xFFFFFFFF, nullptr));
  EXPECT_NO_THROW(cef.OnPaintMessage());
  // Unregistered before the assertion, since a failing ASSERT leaves the test at once and would
  // leave the listener in place.
  Zypevent::Unregister4Zypevents(9301);
  ASSERT_EQ(g_reported.size(), 1u);
  EXPECT_EQ(g_reported[0].module, L"CefCtrl::OnPaint");
  EXPECT_EQ(g_reported[0].message, L"Unknown exception");
}

// Collects the texts of the direct children only; deeper items show up just in the recursive
// counts.
std::vector<std::wstring> Lines(wxTreeCtrl* tree, const wxTreeItemId& item) {
  std::vector<std::wstring> out;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
    out.push_back(tree->GetItemText(c).ToStdWstring());
  return out;
}

TEST(EventDialogs, ListEventsAndToggleClasses) {
  auto* dlg = new CZypeventDlg();
  auto* flat = new CZypexploreCtrl();
  ASSERT_EQ(dlg->Create(nullptr), 0);
  ASSERT_EQ(flat->Create(nullptr), 0);
  dlg->Show();
  EXPECT_EQ(dlg->GetClassMask(), 0x7FFFFFFFu);
  EXPECT_FALSE(dlg->IsClearEnabled());
  wxTreeCtrl* tree = dlg->GetTree();
  ASSERT_NE(tree, nullptr);
  const wxTreeItemId top = tree->GetRootItem();

  Zypevent::MakeEvent(Zypevent::kWarning)->Cancel(true);
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError);
  e->Module_(L"Loader")->HResult(5, L"Access denied")->Message(L"first")->Message(L"second")->Advice(L"retry");
  e->Cancel(true);
  // The events reach the dialogs through the event loop, so both trees are awaited before any item
  // is read.
  ASSERT_TRUE(PumpUntil([&] { return tree->GetChildrenCount(top, false) == 2 && flat->GetTree()->GetChildrenCount(flat->GetTree()->GetRootItem(), false) == 2; }));
  wxTreeItemIdValue cookie;
  const wxTreeItemId warn = tree->GetFirstChild(top, cookie);
  const wxTreeItemId err = tree->GetNextChild(top, cookie);
  EXPECT_EQ(tree->GetItemText(warn).ToStdWstring(), Zypevent::ClassText(Zypevent::kWarning));
  EXPECT_EQ(tree->GetChildrenCount(warn, false), 0u);
  const std::vector<std::wstring> errLines = Lines(tree, err);
  // Five pieces were set but four lines stand directly below the event, because the second message
  // is nested under the first.
  ASSERT_EQ(errLines.size(), 4u);
  EXPECT_EQ(errLines[0], L"Module: Loader");
  // A starts-with test: only the code in brackets is fixed, and the text after it is left open.
  EXPECT_EQ(errLines[1].rfind(L"HRESULT: [5] ", 0), 0u) << plat::to_utf8(errLines[1]);
  EXPECT_EQ(errLines[2], L"Message: first");
  EXPECT_EQ(errLines[3], L"Advice: retry");
  // The flat variant lists only the first message line, with nothing below it.
  wxTreeCtrl* ftree = flat->GetTree();
  wxTreeItemIdValue c2;
  // Called only to start the enumeration and fill the cookie; the error is the second item.
  ftree->GetFirstChild(ftree->GetRootItem(), c2);
  const wxTreeItemId ferr = ftree->GetNextChild(ftree->GetRootItem(), c2);
  EXPECT_EQ(Lines(ftree, ferr).size(), 4u);
  EXPECT_EQ(ftree->GetChildrenCount(ferr, true), 4u);
  EXPECT_EQ(tree->GetChildrenCount(err, true), 5u);  // "second" below "Message: first"

  // ERROR off: errors no longer arrive, debug events still do; twice restores the mask.
  dlg->OnZypeventEVERR();
  EXPECT_EQ(dlg->GetClassMask(), 0x7FFFFFFFu & ~kEvBitError);
  // The error is sent before the debug event, so a count of 3 with the debug event last shows that
  // the error was filtered out rather than late.
  Zypevent::MakeEvent(Zypevent::kError)->Cancel(true);
  Zypevent::MakeEvent(Zypevent::kDebug)->Cancel(true);
  ASSERT_TRUE(PumpUntil([&] { return tree->GetChildrenCount(top, false) == 3; }));
  EXPECT_EQ(tree->GetItemText(tree->GetLastChild(top)).ToStdWstring(), Zypevent::ClassText(Zypevent::kDebug));
  dlg->OnZypeventEVERR();
  EXPECT_EQ(dlg->GetClassMask(), 0x7FFFFFFFu);
  dlg->OnZypeventEVDBG();
  dlg->OnZypeventEVTRC();
  // The toggles add up: each one flips its own bit and leaves the other alone.
  EXPECT_EQ(dlg->GetClassMask(), 0x7FFFFFFFu & ~(kEvBitDebug | kEvBitTrace));

  EXPECT_TRUE(dlg->IsClearEnabled());
  dlg->OnZypeventClear();
  EXPECT_FALSE(dlg->IsClearEnabled());
  EXPECT_EQ(dlg->OnZypeventNOTN(0, 0), 0);  // a null event is ignored
  dlg->Destroy();
  flat->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

TEST(NodeDialog, OkFillsPathAndNodeOfTheSelection) {
  // Without a store the dialog still works: OK yields an empty path, a void object and an empty
  // tree.
  CZypmsgNodeDlg empty(nullptr, nullptr);
  empty.OnOK();
  EXPECT_TRUE(empty.GetSelectedNodePath().empty());
  EXPECT_TRUE(empty.GetSelectedObject().IsVoid());
  EXPECT_EQ(empty.GetTree().GetCount(), 0u);

  ZypmsgMgr store(L"Root");
  QevmsgField a = QevmsgField(store).r_Desc().PushBack(L"A");
  a.r_Attr().DeclareItem(L"$Folder");
  a.r_Desc().PushBack(L"leaf");
  CZypmsgNodeDlg dlg(&store, nullptr);
  CZypmsgTreeCtrl& tree = dlg.GetTree();
  dlg.OnOK();  // nothing selected: results stay empty
  EXPECT_TRUE(dlg.GetSelectedNodePath().empty());
  // Paths start with a dot and the root's own name, so the root alone gives ".Root". Each OK
  // replaces the result of the one before.
  tree.SelectItem(tree.GetRootZypmsg());
  dlg.OnOK();
  EXPECT_EQ(dlg.GetSelectedNodePath(), L".Root");
  EXPECT_TRUE(dlg.GetSelectedObject().IsSame(QevmsgObject(store)));
  ASSERT_TRUE(tree.SelectRootItem(L".Root.A.leaf").IsOk());
  dlg.OnOK();
  EXPECT_EQ(dlg.GetSelectedNodePath(), L".Root.A.leaf");
  EXPECT_EQ(std::wstring(dlg.GetSelectedObject().c_name()), L"leaf");
  EXPECT_EQ(store.SelectTrigger(a.GetZypos(), nullptr), 0u);  // the dialog does not follow the store
}

}  // namespace
