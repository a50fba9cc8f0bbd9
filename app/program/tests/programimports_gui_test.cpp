// The program's import launcher: a file written into a monitored download folder is offered, Yes
// opens the bulk end-of-day dialog preset with the file and style, and the dialog, driven to Save,
// leaves the bar in the store. The list tabs' import runner is installed with it.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "app/datastore/monitor.h"
#include "app/datastore/monitorlaunch.h"
#include "app/datastore/zurezavview.h"
#include "app/program/programdialogs.h"
#include "app/program/programimports.h"
#include "dialogs/bulk/tests/bulktest.h"
#include "dialogs/importui/importdlgs.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/testing/wxtest.h"

namespace {

using namespace bulktest;
using Kind = QVStoreMonitorKind;

// The event goes straight to the button's handler and is handled before Click returns. It bypasses
// the mouse, so the enabled state is checked by hand. A failed ASSERT leaves only Click; the
// caller carries on with its next line.
void Click(wxWindow& top, int id) {
  wxWindow* w = top.FindWindow(id);
  ASSERT_NE(nullptr, w) << id;
  ASSERT_TRUE(w->IsEnabled()) << id;
  wxCommandEvent e(wxEVT_BUTTON, w->GetId());
  e.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(e);
}

// The test thread plays the user-interface thread of the monitors.
class ProgramImports : public qvstest::StoreTest {
 protected:
  // The order matters: the runtime is started afresh, then the hub and its thread, and only then
  // the pump, which needs the hub's id. The pane and the download folder come last, inside the
  // base fixture's temporary folder.
  void SetUp() override {
    StoreTest::SetUp();
    CleanupZypmsg();
    StartupZypmsg(64);
    hub = std::make_unique<peertest::PlainHub>(L"MFC");
    hubThread = hub->SpawnHub();
    ASSERT_TRUE(hubThread.joinable());
    SetZypmsgUiThread(CreateZypmsgPump(hub->GetHubID(), L"MFC", hub.get()));
    pane = &NewPane();
    pane->NewQVStoreMgr(tmp / "S.Kelmqvs");
    dl = tmp / "dl";
    fs::create_directories(dl);
  }
  // Takes things down in the reverse order of use. The monitors go first because they were given
  // the hub and the pane; the hub is closed before the join, which waits for its thread to end,
  // and is destroyed only after that.
  void TearDown() override {
    mon.reset();
    CloseZypmsgPump();
    hub->CloseHub();
    hubThread.join();
    hub.reset();
    CleanupZypmsg();
    SetZypmsgUiThread(0);
    StoreTest::TearDown();
  }
  std::unique_ptr<peertest::PlainHub> hub;
  std::thread hubThread;
  // Not owned here: NewPane returns a reference, and the fixture keeps only its address.
  QVStoreCore* pane = nullptr;
  std::unique_ptr<QVStoreMonitors> mon;
  fs::path dl;
};

// Data runs from the file through the scan's message to the handler, which asks, opens the dialog
// and blocks. The queued callback works the dialog meanwhile, and the store is read once the
// handler has returned.
TEST_F(ProgramImports, AnAcceptedDownloadOpensTheBulkDialogPresetAndItsSaveWritesTheBar) {
  InstallProgramDialogs(CTavrinApp::m_workspace);
  // The pointer form of the cast gives null for a wrong type, which the check can report. The
  // static_cast near the end of the test relies on this type.
  ASSERT_NE(nullptr, dynamic_cast<QVStoreDialogImportLauncher*>(&QVStoreProgramImportLauncher()));
  ASSERT_TRUE(static_cast<bool>(CZURezavListBase::ImportDialogRunner())) << "command 32806 has its dialog";

  QevmsgField market = MakeMarket(*pane);
  QevmsgField folder = MakeFolder(*pane, market, L"Miners");
  // The set starts with the bar of 2 January 2026 alone, so a bar for 5 January can only come from
  // the import.
  const std::uint64_t bhp = MakeSet(*pane, folder, L"BHP", {dstoretest::Bar(20260102, 1, 2, 0.5, 1.5, 100)}).GetZypos();
  ASSERT_EQ(0, pane->PageDatasetOut(bhp, true));
  QevmsgField node(QevmsgField(market.r_Attr().DeclareItem(L"Config")).DeclareItem(QVStoreMonitorTable(Kind::BulkOHLCvEoD).config));
  node.DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t(1)));
  // The pattern has to match the file written below: eod*.txt takes in eod20260105.txt.
  node.DeclareItem(QVStoreMonitorTable(Kind::BulkOHLCvEoD).wildcard, QevmsgData(L"eod*.txt"));
  node.DeclareItem(L"ParsingStyle", QevmsgData(L"StockEasy-TXT"));
  node.DeclareItem(L"DownloadDir", QevmsgData(plat::from_utf8(dl.string())));

  ScriptedAsker ask{AskAnswer::Yes};
  mon = std::make_unique<QVStoreMonitors>(hub.get(), *pane, ask, QVStoreProgramImportLauncher(), HWND{});
  // The count is asserted because the job is taken below by index 0.
  ASSERT_EQ(1, mon->List(Kind::BulkOHLCvEoD));
  const fs::path file = dl / "eod20260105.txt";
  WriteFile(file, "BHP,20260105,10,11,9,10.5,1000\nRIO,20260105,1,2,1,2,3\n");
  QVStoreMonitorJob job = mon->Jobs(Kind::BulkOHLCvEoD)[0];
  std::unique_ptr<ZypeerMsg> msg(QVStoreScan4Monitor(Kind::BulkOHLCvEoD, job));
  ASSERT_NE(nullptr, msg);
  mon->AssignOwnership(msg.get());

  bool driven = false;
  // Queued before the handler is called, since the handler blocks while the dialog is modal and
  // this lambda runs inside that loop.
  wxTheApp->CallAfter([&] {
    wxDialog* dlg = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) dlg = d;
    ASSERT_NE(nullptr, dlg);
    // Closes the dialog on every way out of the lambda, a failed ASSERT included; otherwise the
    // handler would stay blocked in the modal loop. After a successful OK the dialog is no longer
    // modal and the destructor does nothing.
    struct Closer {
      wxDialog* d;
      ~Closer() {
        if (d->IsModal()) d->EndModal(wxID_CANCEL);
      }
    } closer{dlg};
    EXPECT_TRUE(dlg->GetTitle().StartsWith("Vantelo Datastore Explorer Bulk OHLCv-EoD Update Dialog ("));
    auto* path = dynamic_cast<wxTextCtrl*>(dlg->FindWindow(importdlg::kPath));
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(plat::from_utf8(file.string()), path->GetValue().ToStdWstring());
    EXPECT_EQ("StockEasy-TXT", dynamic_cast<wxChoice*>(dlg->FindWindow(importdlg::kStyle))->GetStringSelection());
    // Looks at the store while the dialog is open, to show that opening the preset dialog alone
    // writes nothing for that day.
    EXPECT_TRUE(SetContent(*pane, bhp).count(L"Y2026/M01/D05") == 0) << "written before Save";
    Click(*dlg, importdlg::kParse);
    Click(*dlg, importdlg::kSave);
    Click(*dlg, wxID_OK);
    driven = true;
  });
  {
    peertest::TextLog quiet;
    EXPECT_EQ(1, mon->On_BulkUpdateOHLCvEoD(msg.get()));
  }
  // A failed ASSERT in the lambda leaves only the lambda, so this flag is what stops the test when
  // the dialog was not driven to its end.
  ASSERT_TRUE(driven);
  ASSERT_EQ(1u, ask.Asked().size());
  EXPECT_EQ(plat::from_utf8(file.string()), ask.Asked()[0].caption);
  EXPECT_EQ(1, static_cast<QVStoreDialogImportLauncher&>(QVStoreProgramImportLauncher()).LastResult());
  const Content c = SetContent(*pane, bhp);
  // Asserted before the lookups, because at() throws for a missing key.
  ASSERT_EQ(1u, c.count(L"Y2026/M01/D05"));
  EXPECT_DOUBLE_EQ(10.5, Decode(c.at(L"Y2026/M01/D05")).close);
  EXPECT_DOUBLE_EQ(1000, Decode(c.at(L"Y2026/M01/D05")).volume);
}

}  // namespace
