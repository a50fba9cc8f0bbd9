// The wizard's window under a display: Next walks the six pages with their captions and buttons,
// Return and Escape never close it, and the install on page 6 fills the step list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include "platform/testing/wxtest.h"
#include "platform/text.h"
#include "uihelpers/apphelpers.h"
#include "wizard/TavrinWizard.h"

namespace fs = std::filesystem;

namespace {

// Does nothing unless VANTELO_WIZARD_SHOTS is set. It grabs the whole root window, so page 3
// becomes wizard-page-3.png in that directory with whatever else is on the display. A failed grab
// fails the test but lets it go on.
void Shot(int page) {
  const char* dir = std::getenv("VANTELO_WIZARD_SHOTS");
  if (!dir) return;
  const std::string cmd = std::string("import -window root ") + dir + "/wizard-page-" + std::to_string(page) + ".png";
  EXPECT_EQ(0, std::system(cmd.c_str()));
}

// Hands the button event straight to the button's handler, so neither pointer nor focus matters,
// then pumps once for follow-up events. The ASSERT leaves only this helper: the calling test runs
// on after a missing button.
void Click(wxDialog* d, int id) {
  auto* b = dynamic_cast<wxButton*>(d->FindWindow(id));
  ASSERT_NE(nullptr, b);
  wxCommandEvent e(wxEVT_BUTTON, id);
  e.SetEventObject(b);
  b->GetEventHandler()->ProcessEvent(e);
  PumpOnce();
}

// Char hook is the event through which a wxDialog sees Return and Escape before its controls do,
// so this reaches the dialog's own key handling without the display.
bool SendKey(wxDialog* d, int code) {
  wxKeyEvent k(wxEVT_CHAR_HOOK);
  k.m_keyCode = code;
  k.SetEventObject(d);
  return d->GetEventHandler()->ProcessEvent(k);
}

TEST(WizardGui, WalksTheSixPagesAndKeysNeverCloseIt) {
  char pattern[] = "/tmp/wizard-gui-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(pattern));
  const fs::path tmp = pattern;
  // Both variables must be set before the wizard is built, so that lookups through them land in
  // the scratch directory first.
  setenv("XDG_DATA_HOME", (tmp / "home").c_str(), 1);
  setenv("XDG_DATA_DIRS", ((tmp / "common").string() + ":/usr/local/share:/usr/share").c_str(), 1);
  ScriptedAsker asker;
  {
    QVStartupWizardDlg wizard(nullptr, nullptr, &asker);
    wxDialog* d = wizard.Create();
    ASSERT_NE(nullptr, d);
    d->Show();
    PumpUntil([] { return false; }, 200);
    const std::wstring user = CWndApp_GetUsername();
    for (int page = 1; page <= 6; ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(plat::wformat(L"Vantelo Startup Wizard [%s] - Page %i of 6", user.c_str(), page),
                d->GetTitle().ToStdWstring());
      auto* next = d->FindWindow(1002);
      // keys through the display, with the focus on Next (or Close): neither presses it
      wxWindow* focus = next->IsShown() ? next : d->FindWindow(wxID_CANCEL);
      d->Raise();
      focus->SetFocus();
      // Focus may arrive only after some events, and simulated keys go to whichever window holds
      // it.
      PumpUntil([&] { return wxWindow::FindFocus() == focus; }, 1000);
      wxUIActionSimulator sim;
      for (int key : {WXK_RETURN, WXK_ESCAPE}) {
        sim.Char(key);
        PumpUntil([] { return false; }, 150);
      }
      // The same keys again, directly to the dialog, so the check does not rest on the simulated
      // ones arriving.
      for (int key : {WXK_RETURN, WXK_ESCAPE, WXK_NUMPAD_ENTER}) SendKey(d, key);
      PumpOnce();
      EXPECT_TRUE(d->IsShown());
      // Page() counts from zero: 2 is expected on page 3. On page 6 the cap accepts 5 or anything
      // higher.
      EXPECT_EQ(page - 1, std::min(wizard.Page(), 5));
      auto* prev = d->FindWindow(1001);
      if (page == 1) { EXPECT_FALSE(prev->IsEnabled()); }
      if (page == 4) { EXPECT_EQ("Preview", next->GetLabel()); }
      if (page == 5) { EXPECT_EQ("Install", next->GetLabel()); }
      PumpUntil([] { return false; }, 150);
      // every page, its notes included, fits a small screen (the notes scroll)
      EXPECT_LE(d->GetSize().y, 700);
      EXPECT_LE(d->GetSize().x, 1024);
      Shot(page);
      // The click on page 5 presses the button labelled Install, so page 6 is reached only through
      // the install.
      if (page < 6) Click(d, 1002);
    }
    EXPECT_FALSE(d->FindWindow(1002)->IsShown());
    EXPECT_EQ("Close", d->FindWindow(wxID_CANCEL)->GetLabel());
    // page 6 tells the user the install worked, not that it is ready to start
    bool done = false;
    for (wxWindow* w : d->FindWindow(1021)->GetParent()->GetChildren()) done |= w->GetLabel().Contains("Click {Close}");
    EXPECT_TRUE(done);
    EXPECT_EQ("Installation Complete", d->FindWindow(1021)->GetParent()->GetLabel());
    auto* list = dynamic_cast<wxListCtrl*>(d->FindWindow(1021));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(static_cast<int>(wizard.StepsPage()->Rows().size()), list->GetItemCount());
    EXPECT_GT(list->GetItemCount(), 12);
    EXPECT_EQ(800, list->GetColumnWidth(0));
    EXPECT_FALSE(g_strWorkspaceCopied.empty());
    Click(d, wxID_CANCEL);
    EXPECT_FALSE(d->IsShown());
  }
  // wxWidgets deletes top-level windows late, from the event loop, so pump until none is left.
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

}  // namespace
