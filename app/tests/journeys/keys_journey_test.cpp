// The keyboard as a user without a mouse meets it, under a window manager: Tab, pressed on the
// display's keyboard, moves the focus from pane to pane of the main window and from field to field
// of a dialog, and the place the focus went to is drawn differently.
#include "app/tests/journeys/chartpixels.h"
#include "app/tests/journeys/journey.h"
#include "app/tests/journeys/xdisplay.h"

namespace journey::keys_journey {
namespace {

constexpr unsigned long kKeysymTab = 0xff09;
constexpr const char* kExplorer = "Workspace Explorer";
constexpr const char* kFolioPane = "Portfolio Attachment";
constexpr const char* kTransactions = "SamplePortfolio|Sample Broker Account|Transactions";
// The buy dialog's first box (the contract id, which has the focus as it opens) and the stock code
// box after it.
constexpr int kCntNum = 2110, kCode = 2064;

// How many pixels two pictures of one part of the screen do not share.
int Changed(const wxImage& a, const wxImage& b) { return static_cast<int>(ChangedPixels(a, b, wxRect(a.GetSize())).size()); }

class KeysUnderWM : public Journey {
 protected:
  void Tab() {
    ASSERT_TRUE(PressKeysOnDisplay({kKeysymTab}));
    Settle();
  }
  // The strip a docked pane's caption is drawn in, above the pane's window, on the frame's picture.
  wxImage Caption(wxWindow* pane) {
    const wxRect frame = Frame().GetScreenRect(), r = pane->GetScreenRect();
    return Shot(&Frame()).GetSubImage(wxRect(r.x - frame.x, r.y - frame.y - 16, r.width, 14));
  }
};

// Tab moves the focus away from the chart the program starts on and, pressed on, reaches the
// Workspace Explorer's tree; the pane holding the focus has its caption drawn apart.
TEST_F(KeysUnderWM, TabMovesTheFocusFromPaneToPaneAndThePaneShowsIt) {
  ASSERT_TRUE(WaitPlacedByWindowManager());
  wxTreeCtrl* tree = ExplorerTree(kExplorer);
  ASSERT_NE(nullptr, tree);
  wxWindow* pane = tree->GetParent();
  wxWindow* const start = wxWindow::FindFocus();
  ASSERT_NE(nullptr, start) << "nothing has the focus when the program has started";
  ASSERT_NE(tree, start);
  const wxImage before = Caption(pane);
  Tab();
  EXPECT_NE(start, wxWindow::FindFocus()) << "Tab left the focus where it was";
  for (int i = 0; i < 12 && wxWindow::FindFocus() != tree; ++i) Tab();
  ASSERT_EQ(tree, wxWindow::FindFocus()) << "Tab never reaches the explorer's tree";
  EXPECT_GT(Changed(before, Caption(pane)), 150) << "the pane with the focus looks as it did without it";
}

// In the buy dialog the focus goes with Tab from the contract id box to the stock code box, and
// each box is drawn differently with the focus than without it.
TEST_F(KeysUnderWM, TabMovesTheFocusThroughADialogsFieldsAndTheFieldShowsIt) {
  ASSERT_TRUE(WaitPlacedByWindowManager());
  wxTreeCtrl* tree = ExplorerTree(kFolioPane);
  ASSERT_NE(nullptr, tree);
  bool ran = false;
  OnNextDialog([&](wxDialog& dlg) {
    ran = true;
    ASSERT_TRUE(WaitFor([&] { return dlg.IsActive(); }, 10000)) << "the dialog never became the active window";
    wxWindow* number = dlg.FindWindow(kCntNum);
    wxWindow* code = dlg.FindWindow(kCode);
    ASSERT_TRUE(code && number);
    auto shot = [&](wxWindow* w) {
      return Shot(&dlg).GetSubImage(wxRect(w->GetScreenPosition() - dlg.GetScreenPosition(), w->GetSize()));
    };
    const wxImage numberFocused = shot(number), codePlain = shot(code);
    Tab();
    EXPECT_GT(Changed(codePlain, shot(code)), 150) << "the box Tab moved to looks as it did without the focus";
    EXPECT_GT(Changed(numberFocused, shot(number)), 150) << "the box Tab left looks as it did with the focus";
    PressButton(dlg, wxID_CANCEL);
  });
  RightClickPick(tree, FindItem(tree, kTransactions), "Buy");
  Settle();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace journey::keys_journey
