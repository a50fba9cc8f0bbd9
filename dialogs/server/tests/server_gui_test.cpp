// The connect dialog on a display over a plain hub with a fake database peer: the password box
// masks, a refusal comes back to the GUI thread through the main window's context swap, and an
// acceptance ends the dialog with OK through the view's queued call.
#include <gtest/gtest.h>

#include <thread>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "dialogs/frame/dlgview.h"
#include "dialogs/server/serverdlgs.h"
#include "dialogs/server/tests/serverfake.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "platform/sinkpump.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"
#include "uihelpers/apphelpers.h"

namespace {

void Click(wxWindow& view, int id) {
  wxWindow* b = view.FindWindow(WxIdOf(id));
  ASSERT_NE(b, nullptr) << id;
  wxCommandEvent e(wxEVT_BUTTON, b->GetId());
  e.SetEventObject(b);
  b->GetEventHandler()->ProcessEvent(e);
}

// The runtime and the hub for one test, closed whatever the test's end.
struct Running {
  Running() {
    CleanupZypmsg();
    StartupZypmsg(64);
    thread = hub.SpawnHub();
  }
  ~Running() {
    End();
    CleanupZypmsg();
    SetZypmsgUiThread(0);
  }
  // Ends the pumps. A handler on the hub's thread hands its step to the GUI thread and then returns
  // through the dialog, so the hub's thread ends before a dialog it answered goes.
  void End() {
    CWndApp_SetMainWindow(nullptr);
    if (ui) CloseZypmsgPump();
    ui = 0;
    hub.CloseHub();
    if (thread.joinable()) thread.join();
  }
  FakeDatabaseHub hub;
  std::thread thread;
  std::uint32_t ui = 0;
};

void RefusedThenConnected();
TEST(ConnectOnADisplay, RefusedThenConnected) {
  try {
    RefusedThenConnected();
  } catch (Zypevent* e) {
    ADD_FAILURE() << plat::to_utf8(e->ToText());
    e->Cancel(false);
  }
}

void RefusedThenConnected() {
  Running run;
  FakeDatabaseHub& hub = run.hub;
  ASSERT_TRUE(peertest::WaitUntil([&] { return hub.IsRunning(); }));
  // the GUI thread's pump, which swapped items are dispatched on
  run.ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
  ASSERT_NE(run.ui, 0u);
  SetZypmsgUiThread(run.ui);
  int swapped = 0;
  plat::WxSinkPump mainWindow(wxTheApp, [&](const MSG& m) {
    if (m.message != kZypmsgSwapMessage) return;
    ++swapped;
    CWnd_OnZypeerTarget(m.wParam, m.lParam);
  });
  CWndApp_SetMainWindow(mainWindow.handle());

  QevmsgField settings(L"Store");
  ScriptedAsker asker;
  {
    CQDStoreConnect2ServerDlg dlg;
    dlg.traceTo = nullptr;
    dlg.AttachProps(settings);
    hub.RegisterTarget(&dlg, 1);
    struct Unlink {
      Running& run;
      ZypeerTarget& t;
      ~Unlink() {
        run.End();
        run.hub.RemoveTarget(&t);
      }
    } unlink{run, dlg};
    TavrinDlgView view(nullptr, dlg, asker);
    view.Show();
    ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
    auto* password = dynamic_cast<wxTextCtrl*>(view.Controls().Window(QDStoreServerDlg::kPassword));
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));
    view.Controls().ComboSetSel(QDStoreServerDlg::kAuth, 1);
    dlg.ManageControlStatus();
    view.Controls().SetText(QDStoreServerDlg::kUser, L"sa");
    password->ChangeValue("s3cret;}");
    ShotIfAsked(view, "connect-dialog");

    hub.accept = false;
    Click(view, CQDStoreConnect2ServerDlg::kConnect);
    EXPECT_FALSE(view.FindWindow(wxID_CANCEL)->IsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return view.FindWindow(wxID_CANCEL)->IsEnabled(); }));
    EXPECT_EQ(swapped, 1) << "the refusal reached the GUI thread through the main window";
    EXPECT_TRUE(password->IsEnabled());

    hub.accept = true;
    Click(view, CQDStoreConnect2ServerDlg::kConnect);
    ASSERT_TRUE(PumpUntil([&] { return view.GetReturnCode() == wxID_OK; }));
    EXPECT_EQ(hub.Count(), 2u);
    EXPECT_NE(hub.received[1].find(L"PWD={s3cret;}}};"), std::wstring::npos) << hub.received[1].c_str();
  }
}

}  // namespace
