// The chart and chart-axis dialogs on a display: the two radio groups stay apart, a check box on
// an axis page reaches its page, and OK writes the node.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "dialogs/charts/axisdlg.h"
#include "dialogs/frame/dlgview.h"
#include "platform/testing/wxshot.h"
#include "platform/testing/wxtest.h"

namespace {

// Sends the event a real click would cause and handles it before returning. It is needed because
// SetValue on these wxWidgets controls changes the state without sending an event.
void Press(wxWindow* w, wxEventType type) {
  ASSERT_NE(w, nullptr);
  wxCommandEvent e(type, w->GetId());
  e.SetEventObject(w);
  // A check box event carries the new state in its int, which is where IsChecked() reads it, so it
  // has to be copied in by hand.
  if (auto* c = dynamic_cast<wxCheckBox*>(w)) e.SetInt(c->GetValue());
  w->GetEventHandler()->ProcessEvent(e);
}

// Opens two dialogs in turn on one chart. The first only looks at the radios, and the second works
// the boxes in the order the enabling needs: group, axis, then name.
TEST(ChartDialogsOnADisplay, RadioGroupsAndTheAxisPages) {
  QevmsgField root(L"Workspace");
  QevmsgField folder(root.DeclareItem(L"Miners"));
  QevmsgField chart(folder.DeclareItem(L"BHP"));
  // Mode 2 selects the radio 2187, so it is already on before the other group is touched.
  chart.r_Attr().DeclareItem(L"$OHLCvsratio", QevmsgData(std::uint32_t{2}));
  ScriptedAsker asker;
  {
    CChartOHLCvsDlg dlg(folder, &chart);
    TavrinDlgView view(nullptr, dlg, asker);
    view.Show();
    ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
    auto* ratio = dynamic_cast<wxRadioButton*>(view.Controls().Window(2187));
    auto* staticSecondary = dynamic_cast<wxRadioButton*>(view.Controls().Window(ChartDlgBase::kStaticSecondary));
    ASSERT_TRUE(ratio && staticSecondary);
    EXPECT_TRUE(ratio->GetValue());
    // In a shared group this would switch the ratio radio off, as only one radio of a group can be
    // on.
    staticSecondary->SetValue(true);
    EXPECT_TRUE(ratio->GetValue()) << "the template radios are a group of their own";
    EXPECT_NE(ratio->GetParent(), staticSecondary->GetParent()) << "each group in its own box";
    ShotIfAsked(view, "chart-dialog");
    view.Hide();
  }
  // Lets pending events of the first window run out before the second one opens.
  for (int i = 0; i < 10; ++i) PumpOnce();
  {
    CChartOHLCvsAxisDlg dlg(folder, chart);
    dlg.m_chartName = L"BHP";
    TavrinDlgView view(nullptr, dlg, asker);
    view.Show();
    ASSERT_TRUE(PumpUntil([&] { return view.IsShownOnScreen(); }));
    view.Raise();
    for (int i = 0; i < 20; ++i) PumpOnce();
    auto* book = dynamic_cast<wxNotebook*>(view.Controls().Window(CChartOHLCvsAxisDlg::kTabs));
    ASSERT_NE(book, nullptr);
    ASSERT_EQ(book->GetPageCount(), 6u);
    EXPECT_EQ(book->GetPageText(4), "Opposing-2");
    auto* adjacent = dynamic_cast<wxCheckBox*>(view.Controls().Window(CChartOHLCvsAxisDlg::kAdjacent));
    adjacent->SetValue(true);
    Press(adjacent, wxEVT_CHECKBOX);
    wxWindow* page = book->GetPage(0);
    auto* enable = dynamic_cast<wxCheckBox*>(page->FindWindow(CChartOHLCvsAxisTabDlg::kEnable));
    auto* name = dynamic_cast<wxTextCtrl*>(page->FindWindow(CChartOHLCvsAxisTabDlg::kName));
    ASSERT_TRUE(enable && name);
    EXPECT_TRUE(enable->IsEnabled());
    // The group alone enables only the axis box. The name waits for that box, which is ticked
    // next.
    EXPECT_FALSE(name->IsEnabled());
    enable->SetValue(true);
    Press(enable, wxEVT_CHECKBOX);
    EXPECT_TRUE(name->IsEnabled()) << "the page heard its check box";
    name->SetValue("Iron ore");
    ShotIfAsked(view, "chart-axis-dialog");
    Press(view.FindWindow(wxID_OK), wxEVT_BUTTON);
    // The button has to end the dialog with OK, so the values read below come from a confirmed
    // dialog.
    EXPECT_EQ(view.GetReturnCode(), wxID_OK);
  }
  QevmsgField slot = chart.r_Attr().SelectItem(L"GlobalAxis").SelectItem(L"Adjacent-1");
  EXPECT_STREQ(slot.SelectItem(L"AxisName").c_wstr(), L"Iron ore");
  EXPECT_EQ(slot.SelectItem(L"AxisEoD").c_int(), 1);
  // The group box is stored as an attribute of GlobalAxis, while the axis's own flag is a child of
  // its slot.
  EXPECT_EQ(chart.r_Attr().SelectItem(L"GlobalAxis").r_Attr().SelectItem(L"AdjacentAxisEoD").c_int(), 1);
}

}  // namespace
