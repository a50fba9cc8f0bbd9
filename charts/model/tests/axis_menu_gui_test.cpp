// The axes' context menus as wx menus, updated through their handlers.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/menu.h>

#include "charts/model/axismenus.h"
#include "platform/testing/wxtest.h"

TEST(AxisMenuGui, LinearPopupInOrderCheckedAsItsHandlerSays) {
  std::unique_ptr<wxMenu> menu(MakeAxisMenu(2));
  ASSERT_TRUE(menu);
  std::vector<std::wstring> texts;
  for (wxMenuItem* it : menu->GetMenuItems()) texts.push_back(it->IsSeparator() ? L"-" : it->GetItemLabelText().ToStdWstring());
  const std::vector<std::wstring> want = {L"Flip Axis", L"-", L"Dynamic Scaling", L"DSeries Scaling", L"Manual Scaling",
                                          L"-", L"Copy", L"Paste", L"-", L"Adjacent-1", L"Adjacent-2", L"Adjacent-3",
                                          L"Enable Adjacent Axis", L"-", L"Opposing-1", L"Opposing-2", L"Opposing-3",
                                          L"Enable Opposing Axis", L"-", L"Properties"};
  EXPECT_EQ(texts, want);

  AxisMenuState s;
  // Bit 0x80000 in the style is the DSeries scaling mode, which is why that entry is the only
  // checked one of the two scaling modes tested below.
  s.style = 0x80540;
  s.type = 1;
  s.position = 2;
  s.flipped = true;
  s.adjacentAxes = true;
  // The pane reports one extra axis only, Adjacent-2. Its entry, 33590, is therefore checked,
  // while 33589 stays enabled but unchecked.
  s.paneHasAxis = [](const wchar_t* tag) { return std::wstring(tag) == L"Adjacent-2"; };
  // Paste and Copy are settled in this callback and return early, so AxisUpdateCommand sees just
  // the commands that depend on the state in s.
  UpdateAxisMenu(*menu, [&](AxisCmdUI& ui) {
    if (ui.Id() == axiscmd::kPaste) {
      ui.Enable(false);
      ui.SetText(AxisPasteText(L"GraphAxis", L"Price"));
      return;
    }
    if (ui.Id() == axiscmd::kCopy) return;
    AxisUpdateCommand(s, ui);
  });
  auto item = [&](UINT id) { return menu->FindItem(AxisWxId(id)); };
  EXPECT_TRUE(item(axiscmd::kFlipAxis)->IsChecked());
  EXPECT_TRUE(item(axiscmd::kFlipAxis)->IsEnabled());
  EXPECT_FALSE(item(axiscmd::kDynamicScaling)->IsChecked());
  EXPECT_TRUE(item(axiscmd::kDSeriesScaling)->IsChecked());
  EXPECT_TRUE(item(33590)->IsChecked());
  EXPECT_FALSE(item(33589)->IsChecked());
  EXPECT_TRUE(item(33589)->IsEnabled());
  EXPECT_FALSE(item(33593)->IsEnabled());  // opposing axes off
  EXPECT_TRUE(item(axiscmd::kEnableAdjacent)->IsChecked());
  EXPECT_FALSE(item(axiscmd::kEnableOpposing)->IsChecked());
  EXPECT_FALSE(item(axiscmd::kPaste)->IsEnabled());
  EXPECT_EQ(item(axiscmd::kPaste)->GetItemLabelText().ToStdWstring(), L"Paste (Axis Price)");
}

TEST(AxisMenuGui, EveryPopupBuildsAndIndexZeroHasNone) {
  // Index 9 has to lie at or past kAxisMenuCount, because the loop below demands a menu for every
  // index from 1 up to that count.
  EXPECT_EQ(MakeAxisMenu(0), nullptr);
  EXPECT_EQ(MakeAxisMenu(9), nullptr);
  for (int i = 1; i < kAxisMenuCount; ++i) {
    std::unique_ptr<wxMenu> m(MakeAxisMenu(i));
    ASSERT_TRUE(m) << i;
    // wxMenu counts separators as items, so the table's item list has to count them too for the
    // sizes to agree.
    EXPECT_EQ(m->GetMenuItemCount(), AxisMenuAt(i)->items.size()) << i;
  }
  // The log-linear pop-up keeps "Linear" and "Logarithmic" as one radio pair.
  std::unique_ptr<wxMenu> m(MakeAxisMenu(4));
  AxisMenuState s;
  // Type 2 is the logarithmic axis. Only the type is set here, and with the other fields at their
  // defaults "Linear" is disabled as well as unchecked; a real GraphAxisLog10 in
  // axis_props_test.cpp reports it enabled.
  s.type = 2;
  UpdateAxisMenu(*m, [&](AxisCmdUI& ui) { AxisUpdateCommand(s, ui); });
  EXPECT_TRUE(m->FindItem(AxisWxId(axiscmd::kLogarithmic))->IsChecked());
  EXPECT_FALSE(m->FindItem(AxisWxId(axiscmd::kLinear))->IsChecked());
  EXPECT_FALSE(m->FindItem(AxisWxId(axiscmd::kLinear))->IsEnabled());
}
