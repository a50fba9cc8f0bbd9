// SLOPE's label page in a real properties pane: the window of the current fit only, and the
// label menu's "Properties" offered as the host's page command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "charts/model/ohlcvsdset.h"
#include "charts/series/oscillators/tests/oschostpane.h"
#include "charts/series/oscillators/rows/osc_slope.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {

std::vector<std::wstring> Names(CZypropertiesWnd& pane) {
  std::vector<std::wstring> out;
  QevmsgField& own = pane.Model().OwnTree();
  for (std::uint32_t i = 0; i < own.r_Desc().GetCount(); ++i) {
    QevmsgField f(own.r_Desc().GetAt(i));
    const std::wstring name = f.c_name();
    if (name != L"Wiki" && name != L"UTube1") out.push_back(name);  // the reference URLs
  }
  return out;
}

std::vector<std::wstring> Want(const wchar_t* period) {
  return {period,          L"SmoothPeriods", L"PenSLOPE",     L"PenMedium",      L"PenBuySignal",
          L"PenSellSignal", L"SignalRadius"};
}

// SLOPE's own items lead the page; the common label items follow them.
std::vector<std::wstring> Own(const std::vector<std::wstring>& names) {
  return {names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(7, names.size()))};
}

}  // namespace

TEST(OscRowSlopePageGui, ThePageShowsTheWindowOfTheCurrentFit) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(400, 600));
  auto* pane = new CZypropertiesWnd(L"");
  ASSERT_TRUE(pane->Create(frame));
  {
    OscHostPane host(OscRow_SLOPE());
    GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
    for (int i = 0; i < 30; ++i) set->AppendOHLCvsDSet(45292 + i, L'D', 10 + i % 4, 12 + i % 4, 9 + i % 4, 10 + i % 4, 1000, 0, 0);
    host.AttachBars(set);
    set->Release();
    host.Recalculate();
    GraphLabelOsc* label = host.Label();
    ASSERT_NE(nullptr, label);

    bool enabled = false, checked = false;
    ASSERT_TRUE(host.OnUpdateLabelCommand(ID_SLOPE_PROPERTIES, enabled, checked));
    EXPECT_TRUE(enabled);
    // The menu's "Properties" is the host's command for the label's page.
    EXPECT_EQ(ID_SLOPE_PROPERTIES, OscRow_SLOPE().propertiesCommand);
    label->LatchWithZypropsWnd(pane, nullptr);
    EXPECT_EQ(Want(L"PeriodsLINEAR"), Own(Names(*pane)));

    const struct {
      UINT command;
      const wchar_t* period;
    } fits[] = {{ID_SLOPE_SAVITZKY, L"PeriodsSAVITZKY"}, {ID_SLOPE_POLY2, L"PeriodsPOLYN"}, {ID_SLOPE_LINEAR, L"PeriodsLINEAR"}};
    for (const auto& f : fits) {
      ASSERT_TRUE(host.OnLabelCommand(f.command));
      ASSERT_TRUE(host.OnUpdateLabelCommand(f.command, enabled, checked));
      EXPECT_TRUE(checked);
      pane->ClearPropList();
      label->LatchWithZypropsWnd(pane, nullptr);
      const std::vector<std::wstring> names = Names(*pane);
      EXPECT_EQ(Want(f.period), Own(names)) << std::string(f.period, f.period + std::wcslen(f.period));
    }

    // The page's period carries the label's marker and comes back held to its range.
    QevmsgField& own = pane->Model().OwnTree();
    QevmsgField period;
    for (std::uint32_t i = 0; i < own.r_Desc().GetCount(); ++i) {
      QevmsgField f(own.r_Desc().GetAt(i));
      if (std::wstring(f.c_name()) == L"PeriodsLINEAR") period = f;
    }
    ASSERT_TRUE(period.IsField());
    EXPECT_TRUE(period.r_Attr().Exists(L"$LabelSLOPE"));
    const std::int32_t big = 500;
    period.SetData(QevmsgData(&big, sizeof big, hvx::kInt32));
    EXPECT_EQ(1, label->UpdateGridProps(period, 0));
    EXPECT_EQ(200, host.Series()->GetParam_i(L"PeriodsLINEAR"));

    // The series' own page: its signal items and its smoothing items.
    pane->ClearPropList();
    host.Series()->LatchWithZypropsWnd(pane, nullptr);
    EXPECT_EQ((std::vector<std::wstring>{L"PenBuySignal", L"PenSellSignal", L"SignalRadius", L"Smoothing",
                                         L"SmoothingAlpha"}),
              Names(*pane));
  }
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
