// The chart tab's model-trade command through the program's services: the modelled-trade dialog
// opens on the chart's node in Post mode with the bar's stock, date and price, over the attached
// model files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <wx/app.h>
#include <wx/odcombo.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "app/charts/stackintake.h"
#include "app/program/programstack.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/frame/dlgview.h"
#include "dialogs/portfolio/modeltradedlg.h"
#include "halvex/halvex.h"
#include "platform/testing/wxtest.h"

namespace {

// Once the modal dialog shows: read what it shows, then Cancel.
void ReadAndCancelWhenShown(std::function<void(wxDialog&)> read) {
  // CallAfter only queues the lambda. The modal dialog's own event loop runs it, so this helper
  // must be called before the call that opens the dialog, which blocks until the dialog ends.
  wxTheApp->CallAfter([read] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* d = dynamic_cast<wxDialog*>(w);
      if (!d || !d->IsModal()) continue;
      read(*d);
      // Ends the dialog's loop so that the blocked opening call returns. The return that follows
      // stops the callback from queueing itself again.
      d->EndModal(wxID_CANCEL);
      return;
    }
    ReadAndCancelWhenShown(read);
  });
}

std::wstring TextOf(wxDialog& d, int id) {
  wxWindow* w = d.FindWindow(WxIdOf(id));
  if (auto* t = dynamic_cast<wxTextCtrl*>(w)) return t->GetValue().ToStdWstring();
  if (auto* c = dynamic_cast<WxDlgCombo*>(w)) return c->GetValue().ToStdWstring();
  return L"<none>";
}

}  // namespace

TEST(ProgramModelTrade, TheChartTabOpensTheDialogInPostModeWithTheBar) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's folder.
  const fs::path tmp = fs::temp_directory_path() / ("mt-program-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  std::unique_ptr<ZypmsgMgr> model(ZypmsgMgr::Factory(tmp / "Trend.Kelmpmo", 2, 2024, 0));
  model->c_name(L"Trend", 0);
  QevmsgField(*model).r_Attr().DeclareItem(L"$WSModel");
  QevmsgField(*model).r_Desc().PushBack(L"Momentum");
  // The list is handed the pointer here, so the model is named and marked first and is not touched
  // through `model` afterwards.
  CTavrinApp::m_workspace.attachments.Append(std::move(model));
  InstallProgramStackServices(CTavrinApp::m_workspace);

  QevmsgField grid(L"Grid");
  QevmsgField models = grid.DeclareItem(L"MarkupModels");
  charts::ModelTradePreset preset;
  preset.code = L"BHP";
  preset.description = L"BHP Group";
  preset.date = 45366;  // 15 March 2024
  preset.unitPrice = 44.8;
  std::wstring code, price, action, attachment, title;
  // The strings are captured by reference; they outlive the callback because the dialog call below
  // returns only after the dialog has ended. Were the callback not to run, they would stay empty
  // and the checks would fail.
  ReadAndCancelWhenShown([&](wxDialog& d) {
    code = TextOf(d, FolioTradeDlg::kCode);
    price = TextOf(d, FolioTradeDlg::kUnitPrice);
    attachment = TextOf(d, CWSTradeCreateModelDlg::kAttachment);
    title = d.GetTitle().ToStdWstring();
    // The action is read from the control's label, as TextOf reads only text and combo values.
    if (wxWindow* b = d.FindWindow(WxIdOf(FolioTradeDlg::kAction))) action = b->GetLabel().ToStdWstring();
  });
  charts::TheStackServices().RunModelTradeDialog(nullptr, models, preset);
  EXPECT_EQ(L"BHP", code);
  EXPECT_EQ(L"44.80", price);  // shown as prices show elsewhere
  EXPECT_EQ(L"Post", action);
  EXPECT_EQ(L"Modelling Transaction - ", title);
  EXPECT_EQ(L"Trend", attachment) << "the attached model is chosen at the first opening";
  // The workspace is static and outlives the test, so the model is taken out of it before its
  // folder is deleted.
  CTavrinApp::m_workspace.attachments.Clear();
  fs::remove_all(tmp);
}
