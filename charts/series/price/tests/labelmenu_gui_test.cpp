// The price labels' pop-ups as window menus.
#include <gtest/gtest.h>

#include <wx/menu.h>

#include "charts/model/axismenus.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "charts/series/price/graphdseriespbars.h"
#include "charts/series/price/graphlabelohlc.h"
#include "platform/testing/wxtest.h"

namespace {
std::vector<std::wstring> Texts(wxMenu* menu) {
  std::vector<std::wstring> out;
  for (wxMenuItem* it : menu->GetMenuItems())
    out.push_back(it->IsSeparator() ? L"-" : it->GetItemLabelText().ToStdWstring());
  return out;
}
}  // namespace

TEST(LabelMenuGui, PriceAndPriceBarsPopups) {
  auto* s = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
  auto* l = new GraphLabelOHLC(s, L"OHLCv");
  wxMenu* menu = l->DoContextMenu(nullptr, CPoint{});
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(menu, l->DoContextMenu(nullptr, CPoint{}));  // made once
  EXPECT_EQ((std::vector<std::wstring>{L"Hi-Lo", L"Open-Hi-Lo-Close", L"Candles", L"Heikin-Ashi", L"Line",
                                       L"Percentage Change", L"Stepped Line", L"-", L"Copy", L"Paste", L"-",
                                       L"Properties"}),
            Texts(menu));
  EXPECT_TRUE(menu->FindItem(AxisWxId(ID_OHLCV_CANDLES))->IsRadio());
  // A style command switches the series and its radio mark follows.
  l->OnLabelContextRange(ID_OHLCV_STEPS);
  EXPECT_EQ(DSOHLCV_STEPS, s->GetDrawStyle());
  bool checked = false;
  EXPECT_TRUE(l->OnUpdateLabelContextRange(ID_OHLCV_STEPS, checked));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(l->OnUpdateLabelContextRange(33182, checked));
  l->Release();
  s->Release();

  auto* b = new GraphDSeriesPBars(L"PBars", DSPBARS_BARS);
  auto* bl = new GraphLabelPBars(b);
  wxMenu* bm = bl->DoContextMenu(nullptr, CPoint{});
  ASSERT_NE(nullptr, bm);
  EXPECT_EQ(12u, bm->GetMenuItemCount());
  EXPECT_TRUE(bm->FindItem(AxisWxId(ID_PBARS_OPPOSING))->IsCheckable());
  bl->OnLabelContextRange(ID_PBARS_PERCENT);
  EXPECT_EQ(PBARS_PERCENT, b->GetCalcType());
  bl->OnLabelContextRange(ID_PBARS_OPPOSING);
  EXPECT_EQ(0, bl->Opposing());
  bl->Release();
  b->Release();
}
