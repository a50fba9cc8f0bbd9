#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

#include "charts/model/graphform.h"
#include "charts/model/graphobject.h"
#include "charts/series/price/graphdseriesqva.h"
#include "halvex/event.h"
#include "platform/canvas.h"
#include "uihelpers/apphelpers.h"

namespace {

constexpr double kMon = 45292;  // Monday 1 January 2024

int Count(const plat::RecordingCanvas& rc, const char* op) {
  int n = 0;
  for (const auto& c : rc.calls()) n += c.op == op;
  return n;
}

bool TookError() {
  Zypevent* e = Zypevent::GetZypevent();
  if (!e) return false;
  e->Cancel(false);
  return true;
}

// An advisor series on a pane: two weeks, each weekly item followed by its five daily items.
struct Rig {
  Rig() {
    root.CreateGridProps(nullptr, globals);
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 270));
    form->CreateGridProps(&root, chart);
    s = new GraphDSeriesQVA(L"QVA", DSQVA_SHADES);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"QVA");
    for (int w = 0; w < 2; ++w) {
      s->AppendOHLCv(kMon + 7 * w, L'W', 1, 1, 1, 10 + w, 1);
      for (int d = 0; d < 5; ++d) s->AppendOHLCv(kMon + 7 * w + d, L'D', 1, 1, 1, 10 + d, 1);
    }
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
    s->ObjectEoD(1);
    s->SetLimitEA(kMon, kMon + 100);
  }
  ~Rig() {
    s->Release();
    form->RemoveDSeries(L"QVA");
    form->Release();
  }
  void At(double date, int unit = 5) { s->PYCB_SetCursorPos(date, static_cast<EPUnits>(unit)); }
  GraphLabelQVA* Label() { return s->GetLabel(); }
  void Paint() {
    rc.clearCalls();
    s->DoDraw(&rc, gr);
  }
  GraphObject root;
  QevmsgField globals{L"Globals"};
  QevmsgField chart{L"Chart"};
  LinearSeriesAxes axes{kMon - 1, kMon + 99, 0, 2, 0, 0, 1000, 270};
  GraphForm* form;
  GraphDSeriesQVA* s;
  plat::RecordingCanvas rc{1000, 270};
  plat::Graphics gr{rc};
};

}  // namespace

// The advisor's shades take no part in the scale of the axis they share with the prices.
TEST(AdvisorShades, LeaveTheSharedAxisToThePrices) {
  Rig g;
  double lo = 0, hi = 0;
  g.s->SummariseLimitsX(kMon, kMon + 30, lo, hi);
  EXPECT_EQ(GDSET_MISSING, lo);
  EXPECT_EQ(GDSET_MISSING, hi);
  EXPECT_EQ(GDSET_MISSING, g.s->VPortYmin());
  EXPECT_EQ(GDSET_MISSING, g.s->VPortYmax());
}

TEST(AdvisorShades, UpdateSelectClearMaskAndRefusedTypes) {
  Rig g;
  g.At(kMon + 2);
  EXPECT_EQ(0, g.s->PYCB_ShadeBarUpdate(5, 0, SBTYPE_Sell, 0x1FF));  // the low byte is kept
  EXPECT_EQ(-1, g.s->PYCB_ShadeBarSelect(5, 0, SBTYPE_Sell));
  EXPECT_EQ(0, g.s->PYCB_ShadeBarSelect(5, 0, SBTYPE_Buy));
  for (int bad : {-1, 6}) {
    EXPECT_EQ(0, g.s->PYCB_ShadeBarUpdate(5, 0, bad, 1)) << bad;
    EXPECT_TRUE(TookError()) << bad;
    EXPECT_EQ(0, g.s->PYCB_ShadeBarSelect(5, 0, bad)) << bad;
    EXPECT_TRUE(TookError()) << bad;
  }
  EXPECT_EQ(-1, g.s->PYCB_ShadeBarSelect(5, 0, SBTYPE_Sell));  // nothing changed
  g.At(kMon, 4);
  g.s->PYCB_ShadeBarUpdate(4, 0, SBTYPE_Buy, 1);
  EXPECT_EQ(0, g.s->PYCB_ShadeBarClear(5));  // daily only
  EXPECT_EQ(1, g.s->PYCB_ShadeBarSelect(4, 0, SBTYPE_Buy));
  g.At(kMon + 2);
  EXPECT_EQ(0, g.s->PYCB_ShadeBarSelect(5, 0, SBTYPE_Sell));
  g.s->PYCB_ShadeBarClear(0);
  g.At(kMon, 4);
  EXPECT_EQ(0, g.s->PYCB_ShadeBarSelect(4, 0, SBTYPE_Buy));
  // Masks: unit 0 sets the types of every unit and keeps each unit's rows.
  EXPECT_EQ(0, g.s->PYCB_ShadeBarMask(0, 0x15));
  for (int u = 1; u <= 5; ++u) EXPECT_EQ(0x15u | (1u << (8 + u)), g.Label()->GetMask(u)) << u;
  EXPECT_EQ(0, g.s->PYCB_ShadeBarMask(9, 0x3F));
  EXPECT_EQ(0x15u | (1u << 13), g.Label()->GetMask(5));
}

TEST(AdvisorShades, ColumnsOfTheShownUnitAndRowsOfCoarserUnits) {
  Rig g;
  g.At(kMon, 4);
  g.s->PYCB_ShadeBarUpdate(4, 0, SBTYPE_Bullish, 1);  // first week
  g.At(kMon + 8);
  g.s->PYCB_ShadeBarUpdate(5, 0, SBTYPE_Sell, 1);  // one day of the second week
  g.Paint();
  EXPECT_EQ(1, Count(g.rc, "gp.FillRectangle"));  // the default daily mask: daily states only
  g.Label()->SetMask(5, g.Label()->GetMask(5) | (1u << 12));
  g.Paint();
  EXPECT_EQ(1 + 5, Count(g.rc, "gp.FillRectangle"));  // and the week under its five days
  // The replay cursor stops the columns at the first bar beyond it.
  g.s->SetReplayCursor(1, kMon + 3);
  g.Paint();
  EXPECT_EQ(4, Count(g.rc, "gp.FillRectangle"));
}

TEST(AdvisorTrades, BuysSellsWindowAndMoney) {
  Rig g;
  g.s->SetLimitEA(kMon, kMon + 6);  // the first week only
  g.At(kMon + 1);
  const std::uint64_t b1 = g.s->EA_AttachModelBuy(5, L"b1", L"", 1100);  // at 11: 100 shares
  g.At(kMon + 2);
  const std::uint64_t b2 = g.s->EA_AttachModelBuy(5, L"b2", L"", 1200);  // at 12: 100 shares
  g.At(kMon + 8);
  const std::uint64_t outside = g.s->EA_AttachModelBuy(5, L"out", L"", 1100);
  ASSERT_NE(0u, b1);
  ASSERT_NE(0u, b2);
  ASSERT_NE(0u, outside);
  EXPECT_DOUBLE_EQ(200.0, g.s->OpenTotals().quantity);  // the buy outside the window is not counted
  g.At(kMon + 4);
  const std::uint64_t sell = g.s->EA_ModelTradeSell(5, L"s", L"", 0);
  ASSERT_NE(0u, sell);
  const auto* rec = reinterpret_cast<const _ModelItemPYCB*>(static_cast<std::uintptr_t>(sell));
  EXPECT_DOUBLE_EQ(200.0, rec->quantity);
  EXPECT_DOUBLE_EQ(2800.0 - 2300.0, rec->profit);
  EXPECT_EQ(0u, g.s->EA_ModelTradeSell(5, L"again", L"", 0));
  EXPECT_DOUBLE_EQ(0.0, g.s->OpenTotals().quantity);
  EXPECT_DOUBLE_EQ(200.0, g.s->ClosedTotals().quantity);
  auto trade = g.s->ModelTrades().begin();
  EXPECT_EQ(L'C', trade->state);  // closed by the sell
  std::advance(trade, 2);
  EXPECT_EQ(L'O', trade->state);  // outside the window: left open
  // Only trades inside the window are drawn.
  g.Paint();
  int drawn = 0;
  for (const auto& t : g.s->ModelTrades()) drawn += t.drawn;
  EXPECT_EQ(3, drawn);  // two buys and the sell
  // A click picks the last drawn trade under it; one outside every callout picks none.
  const _ModelItemPYCB* last = nullptr;
  for (const auto& t : g.s->ModelTrades())
    if (t.drawn) last = &t;
  ASSERT_NE(nullptr, last);
  const CPoint inside((last->rect.left + last->rect.right) / 2, (last->rect.top + last->rect.bottom) / 2);
  EXPECT_EQ(last, g.s->SelectItem_EAModelTrade(inside, 0));
  EXPECT_EQ(nullptr, g.s->SelectItem_EAModelTrade(CPoint(-5, -5), 0));
  EXPECT_EQ(nullptr, g.s->SelectItem_EAtags(inside, 0));  // no tags here
  // Money texts.
  EXPECT_EQ(L"(12.50)", QVA_MoneyText(-12.5));
  EXPECT_EQ(L"3.00", QVA_MoneyText(3));
  EXPECT_EQ(L"12.5%", QVA_PercentText(12.5));
  EXPECT_EQ(L"(1.25)", QVA_PercentText(-1.25));
  EXPECT_EQ(4, g.s->EA_RemoveModelTrade(0));
  EXPECT_EQ(0, g.s->EA_RemoveModelTrade(0));
  EXPECT_EQ(0, g.s->EA_RemoveModelTrade(b1));
}

TEST(AdvisorTrades, BuyBelowATenthOfACentHasNoQuantity) {
  GraphObject root;
  QevmsgField globals(L"Globals"), chart(L"Chart");
  root.CreateGridProps(nullptr, globals);
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 270));
  form->CreateGridProps(&root, chart);
  auto* s = new GraphDSeriesQVA(L"QVA", DSQVA_SHADES);
  s->CreateGridProps(form, chart);
  form->AttachDSeries(s, L"Period", L"QVA");
  s->AppendOHLCv(kMon, L'D', 0, 0, 0, 0.0005, 0);
  s->SetPUnits(5);
  s->SetLimitEA(kMon, kMon);
  const std::uint64_t h = s->EA_AttachModelBuy(5, L"b", L"", 100);
  ASSERT_NE(0u, h);
  EXPECT_EQ(0.0, reinterpret_cast<const _ModelItemPYCB*>(static_cast<std::uintptr_t>(h))->quantity);
  EXPECT_EQ(0u, s->EA_ModelTradeSell(5, L"s", L"", 0));  // nothing to close
  s->Release();
  form->RemoveDSeries(L"QVA");
  form->Release();
}

TEST(AdvisorTags, RemovalHitsAndScrolledOutTags) {
  Rig g;
  EXPECT_EQ(0, g.s->PYCB_TagRemove(0));
  g.At(kMon + 1);
  const std::uint64_t a = g.s->PYCB_TagAttach(5, L"A", L"first");
  const std::uint64_t b = g.s->PYCB_TagAttach(5, L"B", L"on top");
  g.Paint();
  const RECT r = g.s->Tags().back().rect;
  const CPoint inside((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(reinterpret_cast<void*>(static_cast<std::uintptr_t>(b)), g.s->SelectItem(inside, 0));  // topmost
  // Scrolled out of view: the old rectangle no longer hits.
  g.axes.SetDates(kMon + 50, kMon + 150);
  g.Paint();
  EXPECT_EQ(nullptr, g.s->SelectItem(inside, 0));
  EXPECT_EQ(nullptr, g.s->SelectedTag());
  EXPECT_EQ(1, g.s->PYCB_TagRemove(a));
  EXPECT_EQ(0, g.s->PYCB_TagRemove(a));
  EXPECT_EQ(1, g.s->PYCB_TagRemove(0));
}

// Tag and trade references come from scripts and stored trees: only web addresses leave the program.
TEST(AdvisorTags, OnlyWebAddressesAreOpened) {
  for (const wchar_t* bad : {L"file:///etc/passwd", L"javascript:alert(1)", L"ftp://host/x", L"http://"}) {
    EXPECT_FALSE(CWndApp_IsWebAddress(bad)) << std::wstring(bad).size();
    EXPECT_FALSE(CWndApp_OpenExternalURL(bad));
  }
  EXPECT_TRUE(CWndApp_IsWebAddress(L"https://example.com/note"));
}

TEST(AdvisorLabel, LegendMenuAndStoredCosmetics) {
  Rig g;
  GraphLabelQVA* label = g.Label();
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(30000, label->GetOrder());
  EXPECT_EQ(std::wstring(L"QVA\u2020 (Bullish,OBought,Sell,Bearish,OSold,Buy  ****D)"), label->LegendText());
  g.s->SetPUnits(3);
  bool checked = false;
  EXPECT_TRUE(label->OnUpdateLabelContextRange(33512, checked));   // Month
  EXPECT_FALSE(label->OnUpdateLabelContextRange(33513, checked));  // Week
  label->OnLabelContextRange(33503);  // Sell off on the monthly chart only
  EXPECT_EQ(0x3Fu & ~4u, label->GetMask(3) & 0x3F);
  EXPECT_EQ(0x3Fu, label->GetMask(5) & 0x3F);
  for (int t = 0; t < 6; ++t) label->OnLabelContextRange(33501 + t);
  EXPECT_EQ(std::wstring(L"QVA\u2020 (Sell  **M**)"), label->LegendText());
  // A shade-brush edit lands in the shared tree and survives another label's declaration.
  LOGBRUSHcrx edited = label->ShadeBrush(SBTYPE_Sell);
  edited.lb.lbColor = RGB(1, 2, 3);
  QevmsgField item(L"BrushSell", QevmsgData(&edited, sizeof edited, hvx::kRecord));
  item.r_Attr().DeclareItem(L"$LabelQVA", QevmsgData(L"", hvx::kWText2));
  EXPECT_EQ(1, label->UpdateGridProps(item, 0));
  auto* other = new GraphLabelQVA(g.s);
  QevmsgField otherNode(L"DSeriesQVA");
  other->CreateGridProps(g.form, otherNode);
  EXPECT_EQ(RGB(1, 2, 3), other->ShadeBrush(SBTYPE_Sell).lb.lbColor);
  EXPECT_EQ(RGB(1, 2, 3), label->ShadeBrush(SBTYPE_Sell).lb.lbColor);
  other->Release();
}
