// The label's and the series' pages in a real properties pane: the items in their order, the
// label's marker on each of its own items, and an edit of such an item coming back clamped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>

#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

using namespace oscfix;

namespace {

std::vector<QevmsgField> Items(CZypropertiesWnd& pane) {
  std::vector<QevmsgField> out;
  QevmsgField& own = pane.Model().OwnTree();
  for (std::uint32_t i = 0; i < own.r_Desc().GetCount(); ++i) out.emplace_back(own.r_Desc().GetAt(i));
  return out;
}

}  // namespace

TEST(OscFramePageGui, LabelAndSeriesPagesOfMacd) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(400, 600));
  auto* pane = new CZypropertiesWnd(L"");
  ASSERT_TRUE(pane->Create(frame));
  {
    Rig g(OscRow_MACD());
    g.Closes({10, 11, 12});
    g.Recalc();
    GraphLabelOsc* label = g.Label();
    ASSERT_NE(nullptr, label);
    label->LatchWithZypropsWnd(pane, nullptr);
    std::vector<std::wstring> names;
    QevmsgField period;
    for (QevmsgField& f : Items(*pane)) {
      const std::wstring name = f.c_name();
      if (name == L"Wiki" || name == L"UTube1") continue;  // the reference URLs
      names.push_back(name);
      const bool own = OscRow_MACD().ParamIndex(name.c_str()) >= 0 || OscRow_MACD().StyleIndex(name.c_str()) >= 0;
      EXPECT_EQ(own, f.r_Attr().Exists(L"$LabelMACD")) << std::string(name.begin(), name.end());
      if (name == L"EMAperiodLow") period = f;
    }
    const std::vector<std::wstring> want = {L"EMAperiodLow",  L"EMAperiodHigh", L"EMAperiodMACD",
                                            L"LogPenMACD",    L"LogPenSignal",  L"HistogramColor",
                                            L"HistogramBrush", L"PenBuySignal", L"PenSellSignal",
                                            L"SignalRadius",  L"LOGFONTLabel",  L"LOGBRUSHContext"};
    EXPECT_EQ(want, names);
    // The page's copy of the period comes back with the marker: a 0 cannot be computed with.
    ASSERT_TRUE(period.IsField());
    period.SetData(I32(0));
    EXPECT_EQ(1, label->UpdateGridProps(period, 0));
    EXPECT_EQ(1.0, label->Param(0));

    // The series' own page shows the signal items where they live (the child "DSeries") and the
    // smoothing items.
    pane->ClearPropList();
    g.s->LatchWithZypropsWnd(pane, nullptr);
    names.clear();
    for (QevmsgField& f : Items(*pane)) names.push_back(f.c_name());
    EXPECT_EQ((std::vector<std::wstring>{L"PenBuySignal", L"PenSellSignal", L"SignalRadius", L"Smoothing",
                                         L"SmoothingAlpha"}),
              names);
  }
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

TEST(OscFramePageGui, LabelMenusAreBuiltFromTheRows) {
  for (const OscRow* row : OscAllRows()) {
    Rig g(*row);
    g.Closes({10, 11});
    g.Recalc();
    wxMenu* menu = g.Label()->DoContextMenu(nullptr, CPoint());
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(menu, g.Label()->DoContextMenu(nullptr, CPoint()));  // made once, kept
    // A row's menu, less the other label variants' own commands (none for most rows).
    const std::vector<LabelMenuItem> items = g.Label()->MenuItems();
    ASSERT_EQ(row->variants.empty() ? row->menu.size() : row->menu.size() - row->variants.size() + 1, items.size());
    ASSERT_EQ(items.size(), menu->GetMenuItemCount());
    std::size_t i = 0;
    for (wxMenuItem* it : menu->GetMenuItems()) {
      const LabelMenuItem& want = items[i++];
      if (!want.text) {
        EXPECT_TRUE(it->IsSeparator());
        continue;
      }
      EXPECT_EQ(std::wstring(want.text), it->GetItemLabelText().ToStdWstring());
      EXPECT_EQ(want.mark == 1 || want.mark == 2, it->IsCheckable());  // check marks and radio marks
      EXPECT_EQ(want.mark == 2, it->IsRadio());
    }
  }
}
