// The web-update dialog on a display: the data page opened from its button, the download saved by
// the test's browser, the monitor's notice through the window's queue, the question, and the
// import dialog's own view parsing and saving the file.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/odcombo.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/frame/dlgview.h"
#include "dialogs/importui/importdlgs.h"
#include "dialogs/webupdate/tests/webupdate_fixture.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"
#include "uihelpers/asker.h"

namespace wutest {
namespace {

// Sends the button event straight to the button's own handler, so whatever the click starts has
// run when Click returns. ASSERT_ leaves only this function: after a window that is not found or
// is disabled, the failure is recorded and the calling test goes on.
void Click(wxWindow& top, int id) {
  wxWindow* b = top.FindWindow(id);
  ASSERT_NE(nullptr, b) << id;
  ASSERT_TRUE(b->IsEnabled()) << id << " is disabled";
  wxCommandEvent e(wxEVT_BUTTON, b->GetId());
  e.SetEventObject(b);
  b->GetEventHandler()->ProcessEvent(e);
}

// For the pictures only: lets the windows settle on the screen first.
void Shot(wxWindow& w, const char* name) {
  // Without the variable nothing below runs, so an ordinary test run spends no time on pictures
  // and needs no screen-capture program.
  if (!std::getenv("VANTELO_SHOT_DIR")) return;
  w.Raise();
  w.Update();
  for (int i = 0; i < 60; ++i) PumpOnce();
  ShotIfAsked(w, name);
  // the whole screen as well, as the X server holds it
  const std::string cmd = std::string("import -window root ") + std::getenv("VANTELO_SHOT_DIR") + "/" + name +
                          "-root.png 2>/dev/null";
  // A failed capture is only printed: the pictures are no part of what the test checks.
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "no screen picture: %s\n", cmd.c_str());
}

std::wstring Label(wxWindow& top, int id) {
  wxWindow* w = top.FindWindow(id);
  // The question mark makes a window that is not found differ from an empty label, which the test
  // expects of the status line.
  return w ? w->GetLabel().ToStdWstring() : L"?";
}

TEST(WebUpdateGui, DownloadToSavedBarsThroughTheViews) {
  Peer peer;
  Store s;
  TempDir dir;
  EventLog events;
  const std::string csv =
      "Date,Open,High,Low,Close,Adj Close,Volume\n2024-01-02,40.1,41.2,39.9,40.5,40.5,1200\n"
      "2024-01-03,40.5,42.0,40.0,41.75,41.75,1500\n";
  LocalServer server({{"/page/BHP", "<html><a href=\"/files/BHP.csv\">csv</a></html>"}, {"/files/BHP.csv", csv}}, 4);
  DownloadingOpener opener(server.port(), dir.path());

  QVStoreOHLCvWebUpdateDlg dlg(s.bhp);
  ScriptedAsker ask;
  FakeClipboard clip;
  dlg.asker = &ask;
  dlg.opener = &opener;
  dlg.clipboard = &clip;
  dlg.SetSettleMs(50);
  QevmsgField& block = dlg.SettingsBlock();
  block.DeclareItem(L"DownloadDir", QevmsgData(dir.wpath()));
  block.DeclareItem(L"Wildcard4SDSets", QevmsgData(L"<stockcode>*.csv"));
  // OLE dates count in days, so this is yesterday: the file saved during the test is stamped later
  // and counts as new.
  block.DeclareItem(L"LastUpdate", QevmsgData(plat::ole_now() - 1));
  block.DeclareItem(L"AutoScan", QevmsgData(std::int32_t(1)));
  block.DeclareItem(L"Format", QevmsgData(L"Yahoo-CSV"));
  block.DeclareItem(L"StockDPageURL",
                    QevmsgData(L"http://127.0.0.1:" + std::to_wstring(server.port()) + L"/page/<stockcode>"));
  dlg.Serialise();
  // The hub gets the address of a local dialog, so RemoveTarget at the end has to run while dlg
  // still exists.
  peer.hub->RegisterTarget(&dlg, -127);

  // the import dialog in its own view: parse and save clicked there
  int imports = 0;
  dlg.runImport = [&](ImportDialogModel& im) {
    ++imports;
    std::unique_ptr<wxDialog> iv = importdlg::MakeView(nullptr, im);
    iv->Show();
    Click(*iv, importdlg::kParse);
    Click(*iv, importdlg::kSave);
    Shot(*iv, "webupdate-import");
    // 1 reports that bars reached the store and 2 that none did; the parse and the save have both
    // finished inside Click by now.
    return im.BarsUpdated() > 0 ? 1 : 2;
  };

  std::unique_ptr<wxDialog> view = webupdate::MakeView(dlg, nullptr, ask);
  view->Show();
  // The download must not start before the watch is in place, since the monitor's notice of the
  // new file is what sets off the rest.
  ASSERT_TRUE(PumpUntil([&] { return dlg.Watching(); }));
  EXPECT_EQ(view->GetTitle().ToStdWstring(),
            L"Datastore Web Sourced OHLCv Period Update (" + Qevmsg_GetPath(s.bhp) + L")");
  auto* style = dynamic_cast<WxDlgCombo*>(view->FindWindow(webupdate::kStyle));
  ASSERT_NE(nullptr, style);
  EXPECT_EQ(style->GetValue().ToStdWstring(), L"Yahoo-CSV");
  // No file name is stored yet, so there is nothing to import; the same button is checked again
  // once the scan has filled the name in.
  EXPECT_FALSE(view->FindWindow(webupdate::kUpdate)->IsEnabled());
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(view->FindWindow(webupdate::kAutoScan))->GetValue());
  Shot(*view, "webupdate-open");

  // The answer is queued before the click because the question comes up while PumpUntil runs the
  // window's events, when the test can no longer step in.
  ask.Push(AskAnswer::Yes);  // the scan's question
  Click(*view, webupdate::kOpenURL);
  ASSERT_EQ(opener.saved.size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return imports == 1; })) << "posted " << dlg.PostedLog().size();
  ASSERT_EQ(ask.Asked().size(), 1u);
  EXPECT_EQ(ask.Asked()[0].caption, dir.wpath() + L"/BHP.csv");
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(view->FindWindow(webupdate::kFilename))->GetValue().ToStdWstring(),
            dir.wpath() + L"/BHP.csv");
  EXPECT_TRUE(view->FindWindow(webupdate::kUpdate)->IsEnabled());
  EXPECT_EQ(Label(*view, webupdate::kStatus), L"");
  dstore::Bar bar;
  // 3 January is the second row of the CSV, so finding its close of 41.75 shows that the whole
  // file was saved and not just its first row.
  ASSERT_TRUE(ReadDay(s.bhp, 2024, 1, 3, bar));
  EXPECT_DOUBLE_EQ(bar.close, 41.75);
  Shot(*view, "webupdate-after");

  // copy: the paste button names the block's kind word
  Click(*view, webupdate::kCopy);
  EXPECT_EQ(Label(*view, webupdate::kPaste), L"Paste - WebUpdate");
  // Noted before OK, so that the stored item can be compared with the value the scan took from the
  // file's stamp.
  const double taken = dlg.LastUpdate();
  Click(*view, wxID_OK);
  EXPECT_EQ(dlg.PumpId(), 0u);
  EXPECT_DOUBLE_EQ(QevmsgField(block.SelectObject(L"LastUpdate")).c_double(), taken);
  EXPECT_EQ(std::wstring(QevmsgField(block.SelectObject(L"Filename")).c_wstr()), dir.wpath() + L"/BHP.csv");
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(events.Errors().empty()) << u8(events.Errors().front());
  view.reset();
  peer.hub->RemoveTarget(&dlg);
}

}  // namespace
}  // namespace wutest
