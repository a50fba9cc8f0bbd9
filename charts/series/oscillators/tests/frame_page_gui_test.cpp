// The label's and the series' pages in a real properties pane: the items in their order, the
// label's marker on each of its own items, and an edit of such an item coming back clamped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>

#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/oscillators/rows/osc_range.h"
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

// Every label of the pane's grid in order (groups and items; the parts of composite items left out).
std::vector<std::wstring> Labels(CZypropertiesWnd& pane) {
  std::vector<std::wstring> out;
  wxPropertyGrid* grid = pane.GridItems().GetGrid();
  for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) {
    wxPGProperty* p = *it;
    wxPGProperty* up = p->GetParent();
    if (up && !up->IsRoot() && !up->IsCategory()) continue;
    out.push_back(p->GetLabel().ToStdWstring());
  }
  return out;
}

}  // namespace

TEST(OscFramePageGui, SeriesPagesOfAtrCciWmRAndAroonStackGroups) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(400, 600));
  auto* pane = new CZypropertiesWnd(L"");
  ASSERT_TRUE(pane->Create(frame));
  // Items are found by their keys in the series node: a stored older node shows what it holds;
  // a key it lacks adds nothing under its group.
  struct Case {
    const OscRow* row;
    const wchar_t* node;
    std::vector<std::pair<const wchar_t*, QevmsgData>> stored;
    bool stack;  // the groups a chart page listing its series' stacks gets
    std::vector<std::wstring> labels;
    const wchar_t* returned;  // label of the group returned (null: the parent given)
  };
  const Case cases[] = {
      {&OscRow_ATR(), L"DSeriesATR", {{L"EMAperiodLow", I32(12)}, {L"Smoothing", I32(1)}}, false,
       {L"ATR Data Series", L"EMA period low", L"ATR Signals", L"ATR Smoothing", L"Smoothing"}, L"ATR Data Series"},
      {&OscRow_CCI(), L"DSeriesCCI", {{L"OBought", F64(80)}, {L"LogPenCCI", I32(0)}}, false,
       {L"CCI Data Series", L"Overbought value", L"CCI Pen"}, L"CCI Data Series"},
      {&OscRow_CCI(), L"DSeriesCCI", {}, false, {L"CCI Data Series"}, L"CCI Data Series"},
      {&OscRow_WmR(), L"DSeriesWmR", {{L"OBought", F64(80)}}, false, {}, nullptr},
      {&OscRow_Aroon(), L"DSeriesAroon", {}, true,
       {L"High & Low level Regions", L"High level value", L"Low level value", L"High & Low level Cosmetics",
        L"High Level Pen", L"Medium Pen", L"Low Level Pen"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.node, c.node + std::wcslen(c.node)) << " stack " << c.stack);
    QevmsgField chart(L"Chart");
    QevmsgField node = chart.DeclareItem(c.node, QevmsgData(L"", hvx::kWText2));
    for (const auto& [name, value] : c.stored) node.DeclareItem(name, value);
    Rig g(*c.row, chart);
    g.Closes({10, 11, 12});
    g.Recalc();
    pane->ClearPropList();
    CMFCPropertyGridProperty* got =
        c.stack ? g.s->LatchWithZypropsWnd_OHLCvStack(pane, nullptr) : g.s->LatchWithZypropsWnd(pane, nullptr);
    EXPECT_EQ(c.labels, Labels(*pane));
    if (c.returned) {
      ASSERT_NE(nullptr, got);
      EXPECT_EQ(std::wstring(c.returned), got->GetLabel().ToStdWstring());
    } else {
      EXPECT_EQ(nullptr, got);
    }
  }
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

TEST(OscFramePageGui, StochasticLabelPageFollowsTheVariant) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(400, 600));
  auto* pane = new CZypropertiesWnd(L"");
  ASSERT_TRUE(pane->Create(frame));
  struct Case {
    std::int32_t type;
    std::vector<std::wstring> groups;  // at the top of the page
    const wchar_t* penK;               // null: no pens on the page
    const wchar_t* penD;
  } cases[] = {
      {1, {L"External STO web references", L"STO Fast - Stochastic Oscillator", L"Cosmetics"},
       L"Oscillator K", L"Moving Average D"},
      {3, {L"External STO web references", L"STO Slow - Stochastic Oscillator", L"Cosmetics"},
       L"Pen Oscillator K", L"Pen Moving Average D"},
      {2, {L"External STO web references", L"STO Full - Stochastic Oscillator", L"Cosmetics"},
       L"Pen Oscillator K", L"Pen Moving Average D"},
      {5, {L"Labels"}, nullptr, nullptr},  // the common items alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Rig g(OscRow_STO());
    g.Closes({10, 11, 12, 11, 13});
    g.Recalc();
    g.s->SetCalcType(c.type);
    pane->ClearPropList();
    g.Label()->LatchWithZypropsWnd(pane, nullptr);
    std::vector<std::wstring> top;
    wxPropertyGrid* grid = pane->GridItems().GetGrid();
    for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
      if ((*it)->GetParent() && (*it)->GetParent()->IsRoot()) top.push_back((*it)->GetLabel().ToStdWstring());
    EXPECT_EQ(c.groups, top);
    EXPECT_NE(nullptr, grid->GetPropertyByLabel(L"Labels"));  // the common items, whatever the type
    const bool pens = c.penK != nullptr;
    EXPECT_EQ(pens, grid->GetPropertyByLabel(pens ? c.penK : L"Pen Oscillator K") != nullptr);
    EXPECT_EQ(pens, grid->GetPropertyByLabel(pens ? c.penD : L"Pen Moving Average D") != nullptr);
    EXPECT_EQ(pens, grid->GetPropertyByLabel(L"Periods K") != nullptr);
    // The variant's items carry the label's marker, so their edits come back to it.
    for (QevmsgField& f : Items(*pane))
      if (std::wstring(f.c_name()) == L"PenK") {
        EXPECT_TRUE(f.r_Attr().Exists(L"$LabelSTO"));
      }
  }
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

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
