// The program installs the real dialogs behind the explorer's and the chart tabs' interfaces:
// a run through each interface shows the dialog, and OK writes the tree as that dialog does.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "app/charts/chartsshell.h"
#include "app/program/programdialogs.h"
#include "app/shell/tavrinapp.h"
#include "app/workspace/wschartsdialogs.h"
#include "halvex/halvex.h"
#include "platform/testing/wxtest.h"

namespace {

// Once the modal dialog shows: let `fill` set its controls, then press OK.
void AnswerOkWhenShown(std::function<void(wxDialog&)> fill) {
  wxTheApp->CallAfter([fill] {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* d = dynamic_cast<wxDialog*>(w);
      if (!d || !d->IsModal()) continue;
      fill(*d);
      wxWindow* ok = d->FindWindow(wxID_OK);
      if (!ok) {
        d->EndModal(wxID_CANCEL);
        return;
      }
      wxCommandEvent e(wxEVT_BUTTON, wxID_OK);
      e.SetEventObject(ok);
      ok->GetEventHandler()->ProcessEvent(e);
      return;
    }
    AnswerOkWhenShown(fill);  // not shown yet
  });
}

wxTextCtrl* FirstEdit(wxWindow& w) {
  for (wxWindow* c : w.GetChildren()) {
    if (auto* t = dynamic_cast<wxTextCtrl*>(c); t && t->IsEnabled()) return t;
    if (wxTextCtrl* t = FirstEdit(*c)) return t;
  }
  return nullptr;
}

TEST(ProgramDialogs, TheExplorerAndTheChartTabsRunTheRealDialogs) {
  SetWSChartsDialogs(nullptr);
  SetChartDialogLauncher(nullptr);
  InstallProgramDialogs(CTavrinApp::m_workspace);
  ASSERT_NE(nullptr, TheWSChartsDialogs());
  ASSERT_NE(nullptr, TheChartDialogLauncher());

  QevmsgField root(L"Workspace");
  root.r_Attr().DeclareItem(L"$Root");
  // a new folder: the folder dialog appends it under the name typed
  QevmsgField folder;
  AnswerOkWhenShown([](wxDialog& d) {
    wxTextCtrl* name = FirstEdit(d);
    ASSERT_NE(nullptr, name);
    name->SetValue("Gold");
  });
  EXPECT_EQ(1, TheWSChartsDialogs()->Run(WSChartsDialogs::Dialog::FolderConfig, root, folder, L"", {}, nullptr));
  ASSERT_TRUE(folder.IsField());
  EXPECT_STREQ(L"Gold", folder.c_name());
  EXPECT_TRUE(root.Exists(L"Gold"));

  // the workspace settings: opening drops the obsolete keys, OK keeps the rest
  QevmsgField config = root.r_Attr().DeclareItem(L"Config");
  config.r_Attr().DeclareItem(L"Monitor4Update", QevmsgData(std::int32_t{1}));
  AnswerOkWhenShown([](wxDialog&) {});
  EXPECT_EQ(1, TheWSChartsDialogs()->Run(WSChartsDialogs::Dialog::WorkspaceConfig, root, config, L"Workspace", {},
                                         nullptr));
  EXPECT_FALSE(config.r_Attr().Exists(L"Monitor4Update"));

  // the chart tab's chart dialog on an older chart: OK stores it with the current keys
  QevmsgField chart = folder.DeclareItem(L"NCM");
  chart.r_Attr().DeclareItem(L"$Ratio", QevmsgData(std::int32_t{0}));
  AnswerOkWhenShown([](wxDialog&) {});
  EXPECT_EQ(1, TheChartDialogLauncher()->Run(ChartDialogLauncher::Dialog::ChartOHLCvs, folder, chart, L"", nullptr));
  EXPECT_FALSE(chart.r_Attr().Exists(L"$Ratio"));
  EXPECT_TRUE(chart.r_Attr().Exists(L"$OHLCvsratio"));
  EXPECT_TRUE(chart.Exists(L"OHLCv"));
}

}  // namespace
