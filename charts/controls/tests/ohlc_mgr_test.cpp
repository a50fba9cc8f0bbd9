// The moving-average lists: menu items per unit, add and remove, list and pen edits, hiding the
// current unit, paste between managers and rebuilding stored averages.
#include "charts/controls/tests/ohlc_fixture.h"

using namespace ohlccmd;

namespace {
// The texts of the list items inserted before `eod`, in menu order.
std::vector<std::pair<UINT, std::wstring>> ListItems(const ChartMenu& menu, UINT first, UINT last) {
  std::vector<std::pair<UINT, std::wstring>> out;
  for (UINT id : menu.Commands())
    if (id >= first && id <= last) out.emplace_back(id, menu.Find(id)->text);
  return out;
}
QevmsgField Edited(const wchar_t* name, const QevmsgData& value) {
  QevmsgField item(name, value);
  item.r_Attr().DeclareItem(L"$ChartxMAnnnMgr", QevmsgData(std::int32_t(1)));
  return item;
}
}  // namespace

TEST_F(OHLCTest, DailyListOffersTwentyAveragesAddedAndRemovedByMenu) {
  TestOHLC* p = MakeDrained();
  ChartMenu menu = p->ChartAreaMenu();
  p->SmaMgr()->AddMenuItems(menu);
  const auto items = ListItems(menu, 33302, 33379);
  ASSERT_EQ(20u, items.size());
  EXPECT_EQ(std::make_pair(33302u, std::wstring(L"SMA002d")), items.front());
  EXPECT_EQ(std::make_pair(33321u, std::wstring(L"SMA300d")), items.back());
  // Inserted inside the simple popup, before its "EoD".
  const std::vector<UINT> order = menu.Commands();
  const auto eod = std::find(order.begin(), order.end(), kSMAEoD);
  EXPECT_EQ(33321u, *(eod - 1));

  const UINT sma20 = 33308;  // 2,3,4,5,10,15,20
  ASSERT_EQ(L"SMA020d", menu.Find(sma20)->text);
  EXPECT_EQ(0, State(p, sma20).check);
  p->OnChartCommand(sma20);
  auto* s = dynamic_cast<GraphDSeriesxMAnnn*>(p->Series(L"SMA020d"));
  ASSERT_NE(nullptr, s);
  s->RecalcLayout(2, 1);  // the label comes with the first calculation
  EXPECT_EQ(1, s->GetCalcType());
  EXPECT_EQ(20u, s->Periods());
  EXPECT_EQ(static_cast<std::uint32_t>(PU_DAILY), s->CUnits());
  ASSERT_NE(nullptr, s->Label());
  EXPECT_EQ(COLORREF(0xA0A000), s->Label()->Pen().lp.lopnColor);  // period 20's cyan, darkened to read on white
  EXPECT_EQ(1, s->Label()->Pen().lp.lopnWidth.x);
  EXPECT_EQ(255u, s->Label()->Pen().opacity);
  EXPECT_TRUE(s->IsObjectEoD());
  EXPECT_EQ(1, State(p, sma20).check);
  EXPECT_TRUE(State(p, sma20).enabled);
  p->OnChartCommand(sma20);  // again: removed, and released (the leak checker sees the rest)
  EXPECT_EQ(nullptr, p->Series(L"SMA020d"));
  EXPECT_EQ(0, State(p, sma20).check);
  p->OnChartCommand(33379);  // not in the table: only a repaint
  EXPECT_EQ(1, CountSeries(p));
}

TEST_F(OHLCTest, WeeklyBarsListWeeklyTagsAndLeaveDailyAveragesAlone) {
  TestOHLC* p = MakeDrained();
  {
    ChartMenu menu = p->ChartAreaMenu();
    p->SmaMgr()->AddMenuItems(menu);
    p->OnChartCommand(33308);
  }
  ASSERT_NE(nullptr, p->Series(L"SMA020d"));
  p->SetPUnits(PU_WEEKLY);
  p->mainSeries->SetPUnits(PU_WEEKLY);
  ChartMenu menu = p->ChartAreaMenu();
  p->SmaMgr()->AddMenuItems(menu);
  p->EmaMgr()->AddMenuItems(menu);
  const auto items = ListItems(menu, 33302, 33379);
  ASSERT_EQ(21u, items.size());
  for (const auto& [id, text] : items) EXPECT_EQ(L'w', text.back()) << text;
  EXPECT_EQ(L"EMA052w", ListItems(menu, 33404, 33479).back().second);
  EXPECT_EQ(0, State(p, 33308).check);  // the daily average is not this unit's item
  p->OnChartCommand(33302);
  EXPECT_NE(nullptr, p->Series(L"SMA002w"));
  EXPECT_NE(nullptr, p->Series(L"SMA020d"));
  EXPECT_TRUE(p->Series(L"SMA020d")->IsObjectEoD());
}

TEST_F(OHLCTest, LongListsStopAtTheLastId) {
  TestOHLC* p = MakeDrained();
  std::wstring list;
  for (int period = 2; period < 82; ++period) list += std::to_wstring(period) + L",";
  for (ChartxMAnnnMgr* m : {p->SmaMgr(), p->EmaMgr()})
    ASSERT_EQ(1, m->UpdateGridProps(Edited(L"Day", QevmsgData(list.c_str(), hvx::kWText2)), 1));
  ChartMenu menu = p->ChartAreaMenu();
  p->SmaMgr()->AddMenuItems(menu);
  p->EmaMgr()->AddMenuItems(menu);
  EXPECT_EQ(78u, ListItems(menu, 33302, 33379).size());
  EXPECT_EQ(76u, ListItems(menu, 33404, 33479).size());
  EXPECT_EQ(78u, p->SmaMgr()->MenuTable().size());
}

TEST_F(OHLCTest, ListTextsAndEdits) {
  const struct {
    const wchar_t* text;
    std::vector<int> periods;
  } rows[] = {
      {L"10, 20 ,30", {10, 20, 30}},
      {L"10,,x,0", {10}},
      {L"", {}},
      {L" 7 ,abc, 1000,5", {7, 5}},
  };
  for (const auto& r : rows) EXPECT_EQ(r.periods, ChartxMAnnnMgr::ParseList(r.text)) << r.text;

  TestOHLC* p = MakeDrained();
  ChartxMAnnnMgr* sma = p->SmaMgr();
  ASSERT_EQ(1, sma->UpdateGridProps(Edited(L"day", QevmsgData(L"10, 20 ,30", hvx::kWText2)), 1));
  EXPECT_EQ((std::vector<int>{10, 20, 30}), sma->CurrentPeriods());
  ChartMenu menu = p->ChartAreaMenu();
  sma->AddMenuItems(menu);
  EXPECT_EQ(3u, ListItems(menu, 33302, 33379).size());

  // A pen edit is stored below its unit, where the average's label reads its pen.
  p->OnChartCommand(33303);  // SMA020d
  auto* before = dynamic_cast<GraphDSeriesxMAnnn*>(p->Series(L"SMA020d"));
  ASSERT_NE(nullptr, before);
  before->RecalcLayout(2, 1);
  LOGPENcrx red = GraphLabelxMAnnn::DefaultPen(20);
  red.lp.lopnColor = RGB(255, 0, 0);
  ASSERT_NE(nullptr, before->Label());
  EXPECT_EQ(COLORREF(0xA0A000), before->Label()->Pen().lp.lopnColor);
  ASSERT_EQ(1, sma->UpdateGridProps(Edited(L"SMA020d", QevmsgData(&red, sizeof red, hvx::kRecord)), 1));
  EXPECT_EQ(RGB(255, 0, 0), before->Label()->Pen().lp.lopnColor);
  EXPECT_EQ(RGB(255, 0, 0), sma->ResolveSMAnnnPen(L"SMA020d").lp.lopnColor);
  p->OnChartCommand(33303);
  p->OnChartCommand(33303);
  auto* after = dynamic_cast<GraphDSeriesxMAnnn*>(p->Series(L"SMA020d"));
  ASSERT_NE(nullptr, after);
  after->RecalcLayout(2, 1);
  ASSERT_NE(nullptr, after->Label());
  EXPECT_EQ(RGB(255, 0, 0), after->Label()->Pen().lp.lopnColor);
  // Items without the marker, or of no unit, are not the manager's.
  EXPECT_EQ(0, sma->UpdateGridProps(QevmsgField(L"Day", QevmsgData(L"5", hvx::kWText2)), 1));
  EXPECT_EQ(0, sma->UpdateGridProps(Edited(L"SMA020x", QevmsgData(&red, sizeof red, hvx::kRecord)), 1));
  EXPECT_EQ(0, sma->UpdateGridProps(Edited(L"Other", QevmsgData(L"5", hvx::kWText2)), 1));

  std::wstring combo;
  ChartPage page = sma->PageMAnnnList(&combo);
  EXPECT_EQ(L"Daily SMA Menu List Management", combo);
  ASSERT_EQ(2u, page.groups.size());
  EXPECT_EQ(L"SMAnnnMgr", page.groups[0].label);
  EXPECT_EQ(L"SMA Menu List", page.groups[0].items.at(0).label);
  ASSERT_EQ(3u, page.groups[1].items.size());
  EXPECT_EQ(L"SMA010d Pen", page.groups[1].items[0].label);
  EXPECT_EQ(L"Pen used to draw theSMA010d moving average", page.groups[1].items[0].description);
}

TEST_F(OHLCTest, HidingTouchesOnlyTheCurrentUnit) {
  TestOHLC* p = MakeDrained();
  ChartMenu menu = p->ChartAreaMenu();
  p->SmaMgr()->AddMenuItems(menu);
  p->OnChartCommand(33308);  // SMA020d
  GraphDSeries* weekly = p->PYCB_CreateDSeriesSMA(L"SMA10w");
  ASSERT_NE(nullptr, weekly);
  p->OnChartCommand(kSMAEoD);
  EXPECT_EQ(0, p->smaMgrFlag.Get());
  EXPECT_FALSE(p->Series(L"SMA020d")->IsObjectEoD());
  EXPECT_TRUE(weekly->IsObjectEoD());
  const ChartCmdState shown = State(p, 33308), absent = State(p, 33309);
  EXPECT_FALSE(shown.enabled);
  EXPECT_EQ(1, shown.check);
  EXPECT_FALSE(absent.enabled);
  EXPECT_EQ(0, absent.check);
  EXPECT_EQ(0, State(p, kSMAEoD).check);
  p->OnChartCommand(kSMAEoD);
  EXPECT_TRUE(p->Series(L"SMA020d")->IsObjectEoD());
  EXPECT_TRUE(State(p, 33308).enabled);
  // An average a script holds cannot be toggled from the menu.
  ChartMenu again = p->ChartAreaMenu();
  p->SmaMgr()->AddMenuItems(again);
  p->Series(L"SMA020d")->SetEALocks(0x380, 0);
  EXPECT_FALSE(State(p, 33308).enabled);
}

TEST_F(OHLCTest, PastedListKeepsThePensOfItsKind) {
  TestOHLC* p = MakeDrained();
  ChartxMAnnnMgr* sma = p->SmaMgr();
  ChartxMAnnnMgr* ema = p->EmaMgr();
  LOGPENcrx blue = GraphLabelxMAnnn::DefaultPen(8);
  blue.lp.lopnColor = RGB(0, 0, 255);
  ASSERT_EQ(1, sma->UpdateGridProps(Edited(L"Day", QevmsgData(L"7,8,9", hvx::kWText2)), 1));
  ASSERT_EQ(1, sma->UpdateGridProps(Edited(L"SMA008d", QevmsgData(&blue, sizeof blue, hvx::kRecord)), 1));
  LOGPENcrx grey = GraphLabelxMAnnn::DefaultPen(8);
  grey.lp.lopnColor = RGB(90, 90, 90);
  ASSERT_EQ(1, ema->UpdateGridProps(Edited(L"EMA008d", QevmsgData(&grey, sizeof grey, hvx::kRecord)), 1));

  QevmsgField copy = sma->MakeListCopy();
  EXPECT_EQ(std::wstring(L"GraphSMAnnnMgr"), copy.c_name());
  EXPECT_EQ(std::wstring(L"SMAnnnDay"), copy.c_wstr());
  ASSERT_TRUE(copy.Exists(L"Day"));
  EXPECT_TRUE(copy.SelectItem(L"Day").Exists(L"SMA008d"));

  // Weekly bars: a daily list is not this unit's.
  p->SetPUnits(PU_WEEKLY);
  p->mainSeries->SetPUnits(PU_WEEKLY);
  const std::vector<int> weekly = ema->CurrentPeriods();
  ema->PasteGridProps(copy, 0);
  EXPECT_EQ(weekly, ema->CurrentPeriods());
  p->SetPUnits(PU_DAILY);
  p->mainSeries->SetPUnits(PU_DAILY);
  EXPECT_NE((std::vector<int>{7, 8, 9}), ema->CurrentPeriods());
  ema->PasteGridProps(copy, 0);
  EXPECT_EQ((std::vector<int>{7, 8, 9}), ema->CurrentPeriods());
  EXPECT_EQ(RGB(90, 90, 90), ema->ResolveSMAnnnPen(L"EMA008d").lp.lopnColor);
  EXPECT_EQ(COLORREF(0), ema->ResolveSMAnnnPen(L"EMA007d").lp.lopnColor);  // period 7 has no colour of its own
  // Pasted into its own kind, the pens come along.
  ASSERT_EQ(1, sma->UpdateGridProps(Edited(L"Day", QevmsgData(L"2", hvx::kWText2)), 1));
  sma->PasteGridProps(copy, 0);
  EXPECT_EQ((std::vector<int>{7, 8, 9}), sma->CurrentPeriods());
  EXPECT_EQ(RGB(0, 0, 255), sma->ResolveSMAnnnPen(L"SMA008d").lp.lopnColor);
  // Anything else is ignored.
  QevmsgField other(L"GraphLabel", QevmsgData(L"SMAnnnDay", hvx::kWText2));
  other.DeclareItem(L"Day", QevmsgData(L"3", hvx::kWText2));
  sma->PasteGridProps(other, 0);
  EXPECT_EQ((std::vector<int>{7, 8, 9}), sma->CurrentPeriods());
}

TEST_F(OHLCTest, StoredAveragesAreRebuiltAndBrokenOnesDropped) {
  QevmsgField first(L"Charts");
  TestOHLC* p = MakePane(first);
  p->ProcessPendingEvents();
  ChartMenu menu = p->ChartAreaMenu();
  p->SmaMgr()->AddMenuItems(menu);
  p->OnChartCommand(33308);  // SMA020d shown
  p->OnChartCommand(33309);  // SMA025d
  p->OnChartCommand(33309);  // and removed again
  QevmsgField mgrNode = p->r_GridProps().SelectItem(L"DSeriesMgrSMA");
  ASSERT_TRUE(mgrNode.Exists(L"SMA020d"));
  EXPECT_FALSE(mgrNode.Exists(L"SMA025d"));

  // A second pane whose stored averages are a copy of the first's, plus one whose name is no tag.
  TestOHLC* r = MakePane(node);
  QevmsgField mine = r->r_GridProps().SelectItem(L"DSeriesMgrSMA");
  mine.r_Desc().CopyFrom(mgrNode.r_Desc());
  mine.DeclareItem(L"SMA000d").DeclareItem(L"Period", QevmsgData(std::int32_t(7)));
  r->ProcessPendingEvents();
  ASSERT_NE(nullptr, r->SmaMgr());
  EXPECT_NE(nullptr, r->Series(L"SMA020d"));
  EXPECT_EQ(nullptr, r->Series(L"SMA000d"));
  EXPECT_TRUE(mine.Exists(L"SMA020d"));
  EXPECT_FALSE(mine.Exists(L"SMA000d"));
}

TEST_F(OHLCTest, PropertyEditsReachTheirOwner) {
  TestOHLC* p = MakeDrained();
  p->OnPriceChartsProperties();
  ASSERT_TRUE(port.Shows(p, p->PricePropsGuid()));
  QevmsgField whatever(L"?whatever?", QevmsgData(std::int32_t(1)));
  EXPECT_EQ(1, p->On_ZypmsgProperties(&whatever, 0, 0));
  QevmsgField splits(L"SplitsEoD", QevmsgData(std::uint32_t(0)));
  EXPECT_EQ(1, p->On_ZypmsgProperties(&splits, 0, 0));
  EXPECT_EQ(0u, p->splitsEoD.Get());

  // The list page: shown by "Manage List...", its edits come back through the manager's notice.
  ChartxMAnnnMgr* sma = p->SmaMgr();
  p->OnChartCommand(33299);
  ASSERT_TRUE(port.Shows(sma, sma->PropsGuid()));
  QevmsgField day = Edited(L"Day", QevmsgData(L"4,6", hvx::kWText2));
  EXPECT_EQ(1, sma->On_ZypmsgProperties(&day, 0, 0));
  EXPECT_EQ((std::vector<int>{4, 6}), sma->CurrentPeriods());
  EXPECT_TRUE(port.Shows(sma, sma->PropsGuid()));  // shown again after the edit
  // While another page is shown the notice is not the manager's.
  p->OnPriceChartsProperties();
  QevmsgField other = Edited(L"Day", QevmsgData(L"9", hvx::kWText2));
  EXPECT_EQ(1, sma->On_ZypmsgProperties(&other, 0, 0));
  EXPECT_EQ((std::vector<int>{4, 6}), sma->CurrentPeriods());
  port.available = false;
  EXPECT_EQ(0, sma->On_ZypmsgProperties(&other, 0, 0));
  EXPECT_EQ(0, sma->ManageMAnnnList());
  // Copy is always offered; Paste only for a list of this unit.
  EXPECT_TRUE(State(p, 33300).enabled);
  EXPECT_TRUE(State(p, 33299).enabled);
}
