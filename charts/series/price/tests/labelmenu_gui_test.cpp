// The price labels' pop-ups as window menus.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/menu.h>

#include <functional>

#include "charts/model/axismenus.h"
#include "charts/model/graphform.h"
#include "charts/series/base/seriesaxes.h"
#include "charts/series/price/graphdseriesindex.h"
#include "charts/series/price/graphdseriesmsa.h"
#include "charts/series/price/graphdseriesqva.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/graphdseriespbars.h"
#include "charts/series/price/graphlabelohlc.h"
#include "platform/testing/wxtest.h"
#include "uicontrols/props/zypropertieswnd.h"

namespace {
// Separators become "-" so that the grouping is compared as well. GetItemLabelText leaves out
// mnemonics and accelerators, which the expected texts therefore omit.
std::vector<std::wstring> Texts(wxMenu* menu) {
  std::vector<std::wstring> out;
  for (wxMenuItem* it : menu->GetMenuItems())
    out.push_back(it->IsSeparator() ? L"-" : it->GetItemLabelText().ToStdWstring());
  return out;
}
// The groups at the top of a page, in order.
std::vector<std::wstring> Groups(CZypropertiesWnd& pane) {
  std::vector<std::wstring> out;
  // The iterator visits nested items too. Only those whose parent is the root are kept, in page
  // order.
  wxPropertyGrid* grid = pane.GridItems().GetGrid();
  for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it)
    if ((*it)->GetParent() && (*it)->GetParent()->IsRoot()) out.push_back((*it)->GetLabel().ToStdWstring());
  return out;
}
// How many items the page holds in all (groups included).
std::size_t Count(CZypropertiesWnd& pane) {
  std::size_t n = 0;
  wxPropertyGrid* grid = pane.GridItems().GetGrid();
  for (wxPropertyGridIterator it = grid->GetIterator(wxPG_ITERATE_ALL); !it.AtEnd(); ++it) ++n;
  return n;
}
}  // namespace

// The label and series pages of the price, index, momentum-structure and advisor families in a
// real properties pane, and the pop-ups of the index, momentum-structure and advisor labels.
TEST(LabelMenuGui, FamilyPagesAndPopups) {
  // The frame owns the pane once Create has made it a child, so the test destroys only the frame.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Properties", wxPoint(0, 0), wxSize(400, 700));
  auto* pane = new CZypropertiesWnd(L"");
  ASSERT_TRUE(pane->Create(frame));
  struct Family {
    const char* name;
    std::function<GraphDSeries*()> make;
    std::vector<std::wstring> labelGroups;   // the label page's own groups
    std::vector<std::wstring> seriesGroups;  // the series page's (none: nothing added)
    std::vector<std::wstring> popup;         // empty: not checked here
  };
  const Family families[] = {
      {"price", [] { return new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE); },
       {L"Candles - Open, High, Low, Close chart", L"Cosmetics"},
       {L"OHLCv Data Series", L"Moving Averages"},
       {}},
      {"index", [] { return new GraphDSeriesIndex(L"Index", DSINDEX_LINE); },
       {L"Line - Base on Close chart", L"Cosmetics"},
       {L"Index Data Series", L"Moving Averages"},
       {L"Line", L"Stepped Line", L"-", L"Copy", L"Paste", L"-", L"Properties"}},
      {"momentum structure", [] { return new GraphDSeriesMSA(L"MSA", DSMSA_LINE); },
       {L"External (MSA) web references", L"Calculations", L"Cosmetics"},
       {},
       {L"Signal Line", L"-", L"Simple Moving Average", L"Exponential Moving Average", L"-", L"Price offsets",
        L"Percent offsets", L"-", L"Hi Lo", L"Open Hi Lo Close", L"Candles", L"Heikin-Ashi", L"Line",
        L"Stepped Line", L"-", L"Copy", L"Paste", L"-", L"Properties"}},
      {"advisor", [] { return new GraphDSeriesQVA(L"QVA", DSQVA_SHADES); },
       {L"QVA - Vantelo Advisor", L"Cosmetics - Shades", L"Cosmetics - Tags", L"Cosmetics - Modelling"},
       {},
       {L"Bullish Momentum", L"Overbought", L"Sell", L"Bearish Momentum", L"Oversold", L"Buy", L"-", L"Year",
        L"Quarter", L"Month", L"Week", L"Day", L"-", L"Properties"}},
  };
  // Each family gets its own root, form and series, while the one pane is shared and must be
  // cleared before each page.
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    GraphObject root;
    QevmsgField globals(L"Globals"), chart(L"Chart");
    root.CreateGridProps(nullptr, globals);
    auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 300));
    form->CreateGridProps(&root, chart);
    LinearSeriesAxes axes{45000, 45100, 0, 20, 0, 0, 1000, 300};
    GraphDSeries* s = f.make();
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", s->GetTag().c_str());
    // Highs reach 13 and lows stay at 9, inside the axes' 0 to 20. Day 45000 is a Wednesday, so
    // eight of the 30 dates fall on weekends and the index series keeps 22 bars.
    for (int d = 0; d < 30; ++d) s->AppendOHLCv(45000 + d, L'D', 10, 11 + d % 3, 9, 10 + d % 4, 1000);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
    // The family's label: made by the calculation, or by hand where the pane makes it (price).
    GraphLabel* label = nullptr;
    // Runs after the recalculation, because that is what makes the label in most families. The
    // form may hold other labels, so the match is by series.
    for (auto pos = form->EnumLabels(); pos;)
      if (auto* l = dynamic_cast<GraphLabel*>(form->GetNextLabel(pos)); l && l->GetDSeries() == s) label = l;
    // Stays null unless the label is made here, which later tells whether the test has a reference
    // of its own to release.
    GraphLabelOHLC* own = nullptr;
    if (!label) {
      own = new GraphLabelOHLC(dynamic_cast<GraphDSeriesOHLCv*>(s), L"OHLCv");
      own->CreateGridProps(s, chart);
      label = own;
    }
    ASSERT_NE(nullptr, label);

    // Without clearing, the groups of the page shown before would still be in the grid and would
    // be compared as well.
    pane->ClearPropList();
    label->LatchWithZypropsWnd(pane, nullptr);
    EXPECT_EQ(f.labelGroups, Groups(*pane));
    EXPECT_NE(nullptr, pane->GetGridCtrl()->GetPropertyByLabel("Labels"));  // the common items follow
    // The extra one stands for the "Labels" item found above. With two groups the page must hold
    // at least four items, so bare group headings would not pass.
    EXPECT_GT(Count(*pane), f.labelGroups.size() + 1);  // the groups hold items

    pane->ClearPropList();
    s->LatchWithZypropsWnd(pane, nullptr);
    // An empty expected list is checked too: for momentum structure and advisor the series page
    // must add no group.
    EXPECT_EQ(f.seriesGroups, Groups(*pane));

    if (!f.popup.empty()) {
      wxMenu* menu = label->DoContextMenu(nullptr, CPoint{});
      ASSERT_NE(nullptr, menu);
      EXPECT_EQ(f.popup, Texts(menu));
    }
    // A label made here points at the series, so it is released first. A label found on the form
    // is not released by the test.
    if (own) own->Release();
    // The tag is copied while the series can still be asked; after the Release below only the copy
    // is used to remove it from the form.
    const std::wstring tag = s->GetTag();
    s->Release();
    form->RemoveDSeries(tag.c_str());
    form->Release();
  }
  frame->Destroy();
  // Destroy only schedules a top-level window for deletion, so events are pumped until the window
  // is really gone.
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

// The menus are built from bare series and labels, without a form, axes or settings tree.
TEST(LabelMenuGui, PriceAndPriceBarsPopups) {
  auto* s = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  auto* l = new GraphLabelOHLC(s, L"OHLCv");
  wxMenu* menu = l->DoContextMenu(nullptr, CPoint{});
  ASSERT_NE(nullptr, menu);
  // The same pointer comes back on the second call, so the menu belongs to the label and the test
  // does not delete it.
  EXPECT_EQ(menu, l->DoContextMenu(nullptr, CPoint{}));  // made once
  EXPECT_EQ((std::vector<std::wstring>{L"Hi-Lo", L"Open-Hi-Lo-Close", L"Candles", L"Heikin-Ashi", L"Line",
                                       L"Percentage Change", L"Stepped Line", L"-", L"Copy", L"Paste", L"-",
                                       L"Properties"}),
            Texts(menu));
  // wxWidgets numbers its items differently from the command constants, so the command is
  // translated before the lookup.
  EXPECT_TRUE(menu->FindItem(CommandWxId(ID_OHLCV_CANDLES))->IsRadio());
  // A style command switches the series and its radio mark follows.
  l->OnLabelContextRange(ID_OHLCV_STEPS);
  EXPECT_EQ(DSOHLCV_STEPS, s->GetDrawStyle());
  bool checked = false;
  EXPECT_TRUE(l->OnUpdateLabelContextRange(ID_OHLCV_STEPS, checked));
  EXPECT_TRUE(checked);
  // A command the label does not know returns false, which leaves it to other handlers.
  EXPECT_FALSE(l->OnUpdateLabelContextRange(33182, checked));
  l->Release();
  s->Release();

  auto* b = new GraphDSeriesPBars(L"PBars", DSPBARS_BARS);
  auto* bl = new GraphLabelPBars(b);
  wxMenu* bm = bl->DoContextMenu(nullptr, CPoint{});
  ASSERT_NE(nullptr, bm);
  // The count includes separators.
  EXPECT_EQ(12u, bm->GetMenuItemCount());
  EXPECT_TRUE(bm->FindItem(CommandWxId(ID_PBARS_OPPOSING))->IsCheckable());
  bl->OnLabelContextRange(ID_PBARS_PERCENT);
  EXPECT_EQ(PBARS_PERCENT, b->GetCalcType());
  bl->OnLabelContextRange(ID_PBARS_OPPOSING);
  // One command on a newly made label is enough to bring the setting to 0.
  EXPECT_EQ(0, bl->Opposing());
  bl->Release();
  b->Release();
}
