// The split dialog on the frame: its radio group is the frame's, its refusals go to the asker.
#include <gtest/gtest.h>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/split/splitframe.h"

namespace {

using namespace splitdlg;

// Runs one dialog from opening through a click and a refused OK to an accepted one, so later
// checks depend on the state left by earlier steps.
TEST(SplitFrame, TheRadioGroupDrivesTheBoxesAndRefusalsAreAsked) {
  QevmsgField set(L"BHP");
  QevmsgField day(set.DeclareItem(L"D05"));
  QevmsgField rec(day.r_Attr().DeclareItem(L"Split", QevmsgData(std::uint32_t{0})));
  rec.DeclareItem(L"Type", QevmsgData(std::uint32_t{3}));
  rec.DeclareItem(L"Demerge", QevmsgData(0.85));
  QVStoreStockSplitFrame dlg(set, day);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker{AskAnswer::OK};
  // The controls must be attached before OnInitDialog, which fills them at once.
  dlg.Attach(fc, asker);
  dlg.OnInitDialog();
  EXPECT_EQ(fc.GetRadio(kRadioRemove), 3);
  EXPECT_EQ(fc.title, L"Datastore Stock Split Dialog - BHP");
  EXPECT_TRUE(fc.enabled[kRatio]);
  EXPECT_FALSE(fc.enabled[kBefore]);

  // Setting the fake's radio sends no click, so the command is delivered by hand on the next line.
  fc.SetRadio(kRadioRemove, 1);
  dlg.OnCommand(kRadioSplit);
  EXPECT_TRUE(fc.enabled[kBefore]);
  EXPECT_FALSE(fc.enabled[kRatio]);

  fc.texts[kBefore] = L"0";
  EXPECT_FALSE(dlg.OnOK());
  ASSERT_EQ(asker.Asked().size(), 1u);
  EXPECT_EQ(asker.Asked()[0].text, L"Please enter an integer between 1 and 1000.");
  EXPECT_EQ(fc.focused, std::vector<int>{kBefore});
  EXPECT_EQ(rec.SelectItem(L"Type").c_uint(), 3u) << "the record stays";

  fc.texts[kBefore] = L"1";
  fc.texts[kAfter] = L"10";
  EXPECT_TRUE(dlg.OnOK());
  // This handle was taken before the dialog opened; seeing the new kind through it shows that OK
  // updates the existing node in place.
  EXPECT_EQ(rec.SelectItem(L"Type").c_uint(), 1u);
  EXPECT_EQ(rec.SelectItem(L"After").c_uint(), 10u);
}

}  // namespace
