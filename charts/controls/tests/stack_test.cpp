// The chart stack: its chain, variables, environment, model limits, handles, chart creation for
// scripts, the script debug lines and the console clear.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include "charts/controls/tests/stack_fixture.h"
#include "charts/model/graphsvrdseriesob.h"
#include "charts/series/base/graphdseries.h"
#include "platform/oledate.h"

namespace {

std::vector<ChartCtrl*> Chain(const GraphCStack& s) {
  std::vector<ChartCtrl*> out;
  for (ChartCtrl* c = s.GetHeadChartCtrl(); c; c = c->NextChart()) out.push_back(c);
  return out;
}

std::wstring EventText(Zypevent* e) {
  std::wstring t = e->GetModule() + L": " + (e->GetMessageCount() ? e->GetMessage(0) : L"");
  e->Cancel(false);
  return t;
}

double Aug15() {
  double d = 0;
  plat::ole_from_parts(2024, 8, 15, 0, 0, 0, d);
  return d;
}

}  // namespace

TEST_F(StackTest, ChainAddDropAndFind) {
  EXPECT_EQ(nullptr, stack->FindChartCtrl(L"OHLCvs"));
  TestPane* a = MakePane(L"OHLCv");
  TestPane* b = MakePane(L"MACD");
  TestPane* c = MakePane(L"RSI");
  // Adding to an empty stack answers the pane; afterwards the first pane (the anchor).
  EXPECT_EQ(a, stack->AddTailChartCtrl(a));
  EXPECT_EQ(a, stack->AddTailChartCtrl(b));
  EXPECT_EQ(a, stack->AddTailChartCtrl(c));
  EXPECT_EQ((std::vector<ChartCtrl*>{a, b, c}), Chain(*stack));
  EXPECT_EQ(3u, stack->ShownCharts().size());

  // Names ignore case; "OHLCvs" stands for the price pane "OHLCv".
  EXPECT_EQ(a, stack->FindChartCtrl(L"ohlcvs"));
  EXPECT_EQ(a, stack->FindChartCtrl(L"OHLCV"));
  EXPECT_EQ(b, stack->FindChartCtrl(L"macd"));
  EXPECT_EQ(b->GetGraphForm(), stack->FindGraphForm_(L"MACD"));
  EXPECT_EQ(nullptr, stack->FindChartCtrl(L"ATR"));
  b->SetCommandId(7);
  c->SetCommandId(7);
  EXPECT_EQ(b, stack->FindNextChartCtrl(nullptr, 7));
  EXPECT_EQ(c, stack->FindNextChartCtrl(b, 7));
  EXPECT_EQ(nullptr, stack->FindNextChartCtrl(c, 7));

  // Dropping the anchor moves it to its next pane; the tail then to its previous one.
  QevmsgField tree(L"Tab");
  b->CreateGridProps(&root, tree);
  EXPECT_TRUE(tree.r_Attr().Exists(L"ChartCtrl"));
  stack->DropChartCtrl(a, &tree);
  EXPECT_EQ(1, TestPane::deleted);
  EXPECT_EQ((std::vector<ChartCtrl*>{b, c}), Chain(*stack));
  stack->DropChartCtrl(c, &tree);
  EXPECT_EQ((std::vector<ChartCtrl*>{b}), Chain(*stack));
  stack->DropChartCtrl(b, &tree);
  EXPECT_FALSE(tree.r_Attr().Exists(L"ChartCtrl"));  // its node went with it
  EXPECT_EQ(nullptr, stack->GetHeadChartCtrl());
  EXPECT_EQ(nullptr, stack->GetTailChartCtrl());
  EXPECT_EQ(nullptr, stack->FindChartCtrl(L"RSI"));
  EXPECT_TRUE(stack->ShownCharts().empty());
  EXPECT_EQ(3, TestPane::deleted);
  EXPECT_EQ(nullptr, stack->DropChartCtrl(nullptr, nullptr));
  TestPane* stranger = MakePane(L"X");  // not in the stack: left alone
  stack->DropChartCtrl(stranger, nullptr);
  EXPECT_EQ(3, TestPane::deleted);
  delete stranger;
  TestPane::deleted = 3;

  // The stack deletes what is left, once each (the leak checker sees any double or missed one).
  for (const wchar_t* n : {L"A", L"B", L"C", L"D"}) stack->AddTailChartCtrl(MakePane(n));
  stack.reset();
  EXPECT_EQ(7, TestPane::deleted);
}

TEST_F(StackTest, PeriodUnitsReachShownPanesOnly) {
  TestPane* a = MakePane(L"A");
  TestPane* b = MakePane(L"B");
  stack->AddTailChartCtrl(a);
  stack->AddTailChartCtrl(b);
  b->r_StateFlags() = 0;
  EXPECT_EQ(1, stack->ReorderChartCtrl());
  stack->SwapPeriodUnits(PU_WEEKLY);
  EXPECT_EQ(4u, a->OHLCvPeriod());
  EXPECT_EQ(0u, b->OHLCvPeriod());
  b->r_StateFlags() = GOBJ_EAPREREQ;  // shown by a script
  EXPECT_EQ(2, stack->ReorderChartCtrl());
  stack->SwapPeriodUnits(PU_MONTHLY);
  EXPECT_EQ(3u, b->OHLCvPeriod());
}

TEST_F(StackTest, VariablesAreExactAndErrorsNameThem) {
  // Declared with flag 0 a value survives a set; flag 1 overwrites.
  EXPECT_EQ(5, stack->Declvar_i(L"n", 5, 0));
  EXPECT_EQ(7, stack->Setvar_i(L"n", 7));
  EXPECT_EQ(7, stack->Declvar_i(L"n", 5, 0));
  EXPECT_EQ(5, stack->Declvar_i(L"n", 5, 1));
  EXPECT_EQ(5, stack->Getvar_i(L"n"));
  // Case makes two names; one name may be an integer and a double.
  EXPECT_EQ(9, stack->Declvar_i(L"N", 9, 0));
  EXPECT_EQ(5, stack->Getvar_i(L"n"));
  EXPECT_EQ(1.5, stack->Declvar_d(L"n", 1.5, 0));
  EXPECT_EQ(2.5, stack->Setvar_d(L"n", 2.5));
  EXPECT_EQ(2.5, stack->Declvar_d(L"n", 9.0, 0));

  struct Case {
    std::function<void()> call;
    std::wstring text;
  } cases[] = {
      {[&] { stack->Getvar_d(L"only_i"); }, L"GraphCStack::Getvar_d: Double variable [only_i] has not been declared"},
      {[&] { stack->Setvar_d(L"x", 1); }, L"GraphCStack::Setvar_d: Double variable [x] has not been declared"},
      {[&] { stack->Getvar_i(L"x"); }, L"GraphCStack::Getvar_i: Integer variable [x] has not been declared"},
      {[&] { stack->Setvar_i(L"Nn", 1); }, L"GraphCStack::Setvar_i: Integer variable [Nn] has not been declared"},
  };
  stack->Declvar_i(L"only_i", 1, 0);
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << std::string(c.text.begin(), c.text.end());
    } catch (Zypevent* e) {
      EXPECT_EQ(c.text, EventText(e));
    }
  }
  EXPECT_EQ(1, stack->Getvar_i(L"only_i"));  // the failures changed nothing

  stack->Declvar_d(L"d2", 0, 0);
  // Integers n, N, only_i; doubles n, d2.
  EXPECT_EQ(5u, stack->ClearAllvars());
  EXPECT_EQ(0u, stack->ClearAllvars());
  try {
    stack->Getvar_i(L"n");
    ADD_FAILURE() << "cleared variable still there";
  } catch (Zypevent* e) {
    e->Cancel(false);
  }
}

TEST_F(StackTest, DebugLinesExactAndOnlyWithTheSwitch) {
  stack->advisorStop = Aug15();
  auto run = [&] {
    testing::internal::CaptureStdout();
    stack->Declvar_i(L"n", 5, 0);  // made: no line
    stack->Declvar_i(L"n", 6, 0);
    stack->Declvar_d(L"d", 1.5, 0);
    stack->Declvar_d(L"d", 2.0, 1);
    stack->Getvar_i(L"n");
    stack->Getvar_d(L"d");
    stack->Setvar_i(L"n", 8);
    stack->Setvar_d(L"d", 3.25);
    stack->Getenvar_d(L"ModelEnd");
    stack->Getenvar_d(L"Bogus");
    stack->Getenvar_dt(L"modelend");
    stack->Getenvar_dt(L"Bogus");
    std::string out = testing::internal::GetCapturedStdout();
    stack->ClearAllvars();
    return out;
  };
  EXPECT_EQ("", run());
  root.SetPythonDebug(1);  // the root's switch counts for the stack
  EXPECT_EQ(
      "CStack.Declvar_i('n',6,0)=5\n\r"
      "CStack.Declvar_d('d',2.000000,1)=2.000000\n\r"
      "CStack.Getvar_i('n')=5\n\r"
      "CStack.Getvar_d('d')=2.000000\n\r"
      "CStack.Setvar_i('n',8)=5\n\r"
      "CStack.Setvar_d('d',3.250000)=2.000000\n\r"
      "CStack.Getenvar_d('ModelEnd')=45519.000000\n\r"
      "CStack.Getenvar_d('Bogus')=Unknown Verb error\n\r"
      "CStack.Getenvar_dt('modelend')=2024-08-15 00:00:00\n\r"
      "CStack.Getenvar_dt('Bogus')=Unknown Verb error\n\r",
      run());
}

TEST_F(StackTest, EnvironmentVerbs) {
  stack->SetClock([] { return 46000.25; });
  // The stack's dates are the stored "MarketReplay" items every pane shares.
  stack->CreateGridProps(&root, rootNode);
  QevmsgField replay = root.r_GridPropsGlobal().SelectItem(L"MarketReplay");
  ASSERT_TRUE(replay.IsField());
  replay.SelectItem(L"StartEA").SetData(QevmsgData(-3.0));
  EXPECT_EQ(0.0, stack->Getenvar_d(L"ModelBegin"));
  replay.SelectItem(L"StartEA").SetData(QevmsgData(45000.0));
  EXPECT_EQ(45000.0, stack->Getenvar_dt(L"MODELBEGIN"));
  EXPECT_EQ(46000.25, stack->Getenvar_d(L"modelend"));  // stop 0: the clock's now
  replay.SelectItem(L"StopEA").SetData(QevmsgData(45100.0));
  EXPECT_EQ(45100.0, stack->Getenvar_d(L"ModelEnd"));
  EXPECT_EQ(0.0, stack->Getenvar_d(L"Model"));

  // Category and stock.
  EXPECT_STREQ(L"Unknown", stack->CategoryType());
  stack->dataKind = 1;
  EXPECT_STREQ(L"OHLCv", stack->CategoryType());
  stack->category = 2;
  EXPECT_STREQ(L"OHLCvs", stack->CategoryType());
  EXPECT_TRUE(stack->IsCScanner());
  QevmsgField stock(L"ACME");
  stack->ResetStock(stock);
  EXPECT_EQ(L"ACME", stack->StockCode());
  EXPECT_EQ(L"", stack->DataSetName());
  EXPECT_TRUE(stock.r_Attr().Exists(L"DSetName"));
  stock.r_Attr().SelectItem(L"DSetName").SetData(QevmsgData(L"Daily"));
  stack->ResetStock(stock);
  EXPECT_EQ(L"Daily", stack->DataSetName());
}

TEST_F(StackTest, ModelLimitsRestoredByClearEALocks) {
  stack->modelLimitsEoD = 1;
  EXPECT_EQ(1, stack->PYCB_ModelLimitsEoD(1));
  EXPECT_EQ(0, stack->PYCB_ModelLimitsEoD(0));
  Pump();
  auto posts = owner.Of(CSTK_CTRLCHART);
  ASSERT_EQ(2u, posts.size());
  EXPECT_EQ(3u, posts[0].w);
  EXPECT_EQ(static_cast<std::int64_t>(stackSink), posts[0].l);
  EXPECT_EQ(0, posts[1].l);
  stack->ClearEALocks();
  Pump();
  EXPECT_EQ(1, stack->modelLimitsEoD);  // the value before the script's first change
  posts = owner.Of(CSTK_CTRLCHART);
  ASSERT_EQ(3u, posts.size());
  EXPECT_EQ(static_cast<std::int64_t>(stackSink), posts[2].l);
  stack->ClearEALocks();  // nothing left to restore
  Pump();
  EXPECT_EQ(3u, owner.Of(CSTK_CTRLCHART).size());
}

TEST_F(StackTest, HandlesAreCheckedIds) {
  TestPane* a = MakePane(L"OHLCv", 30);
  TestPane* b = MakePane(L"MACD");
  stack->AddTailChartCtrl(a);
  stack->AddTailChartCtrl(b);
  GraphDSeries* series = a->mainSeries;
  ASSERT_NE(nullptr, series);

  const std::int64_t ha = stack->HandleOf(a);
  const std::int64_t hb = stack->HandleOf(b);
  const std::int64_t hs = stack->HandleOf(series);
  auto* pattern = new GraphsvrDSeriesob;
  const std::int64_t hp = stack->HandleOf(pattern);
  pattern->Release();  // the handle keeps it alive
  EXPECT_EQ(ha, stack->HandleOf(a));
  for (std::int64_t h : {ha, hb, hs, hp}) {
    EXPECT_NE(0, h);
    EXPECT_NE(reinterpret_cast<std::intptr_t>(a), h);
  }
  EXPECT_EQ(a, stack->Handle2Chart(ha));
  EXPECT_EQ(series, stack->Handle2DSeries(hs));
  EXPECT_EQ(pattern, stack->Handle2DSeriesob(hp));

  // 0, never issued (an address included), the wrong class: null.
  for (std::int64_t h : {std::int64_t{0}, ha + 1, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(a))}) {
    EXPECT_EQ(nullptr, stack->Handle2Chart(h));
    EXPECT_EQ(nullptr, stack->Handle2DSeries(h));
    EXPECT_EQ(nullptr, stack->Handle2DSeriesob(h));
  }
  EXPECT_EQ(nullptr, stack->Handle2DSeries(ha));
  EXPECT_EQ(nullptr, stack->Handle2Chart(hs));
  EXPECT_EQ(nullptr, stack->Handle2DSeriesob(hs));
  EXPECT_EQ(nullptr, stack->Handle2Chart(hp));

  // Freed: a destroyed series, a dropped pane, a released handle.
  a->Destroy_DSeries(series);
  EXPECT_EQ(nullptr, stack->Handle2DSeries(hs));
  stack->DropChartCtrl(b, nullptr);
  EXPECT_EQ(nullptr, stack->Handle2Chart(hb));
  EXPECT_TRUE(stack->ReleaseHandle(hp));
  EXPECT_EQ(nullptr, stack->Handle2DSeriesob(hp));
  EXPECT_FALSE(stack->ReleaseHandle(hp));
  EXPECT_EQ(a, stack->Handle2Chart(ha));
}

TEST_F(StackTest, ScriptChartCreationGoesToTheOwnerAtOnce) {
  stack->AddTailChartCtrl(MakePane(L"OHLCv"));
  // No owner: the request is posted and the call cannot see its result.
  EXPECT_EQ(nullptr, stack->PYCB_CreateChartCtrl(L"ATR"));
  Pump();
  auto req = owner.Of(CSTK_REQUEST);
  ASSERT_EQ(1u, req.size());
  EXPECT_EQ(L"CreateChartCtrl", req[0].child);
  EXPECT_EQ(L"ATR", req[0].value);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(stack.get()), req[0].w);

  stack->SetOwner(&owner);
  ChartCtrl* made = stack->PYCB_CreateChartCtrl(L"ATR");
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(1, owner.creates);
  EXPECT_EQ(made, stack->FindChartCtrl(L"atr"));
  EXPECT_EQ(made, stack->GetTailChartCtrl());
  EXPECT_TRUE(made->StateFlags() & GOBJ_EACREATED);
  EXPECT_EQ(nullptr, stack->PYCB_CreateChartCtrl(L"ATR"));  // an existing chart is not made again
  EXPECT_EQ(1, owner.creates);
  EXPECT_EQ(nullptr, stack->PYCB_CreateChartCtrl(L"Unknown"));

  // Enabling a hidden pane marks it shown by a script and asks the owner to show it.
  made->r_StateFlags() = GOBJ_EACREATED;
  stack->ReorderChartCtrl();
  EXPECT_EQ(made, stack->PYCB_EnableChartCtrl(made));
  EXPECT_EQ(1, owner.shows);
  EXPECT_TRUE(made->StateFlags() & GOBJ_EAPREREQ);
  EXPECT_EQ(2u, stack->ShownCharts().size());
  stack->PYCB_EnableChartCtrl(made);  // already shown: nothing asked
  EXPECT_EQ(1, owner.shows);
  Pump();
  EXPECT_EQ(1u, owner.Of(CSTK_REQUEST).size());  // nothing more was posted
}

TEST_F(StackTest, DataSetLatchAndReplayFanOut) {
  TestPane* a = MakePane(L"OHLCv");
  stack->AddTailChartCtrl(a);
  EXPECT_EQ(0, stack->PYCB_Rewind());  // no set: 0, the panes still rewound
  EXPECT_EQ(0.0, stack->PYCB_GetCursorPos());
  GraphOHLCvsDSet* set = MakeWeekdayBars(50);
  EXPECT_EQ(set, stack->LatchOHLCvsDSet(set));
  set->Release();
  EXPECT_EQ(set, a->GetGraphForm()->GetOHLCvsDSet());
  TestPane* b = MakePane(L"MACD");
  stack->AddTailChartCtrl(b);  // a later pane gets the latched set too
  EXPECT_EQ(set, b->GetGraphForm()->GetOHLCvsDSet());
  stack->periodUnit = PU_DAILY;
  const std::int32_t first = stack->PYCB_Rewind();
  EXPECT_EQ(44200, first);  // the first weekday bar of the sample
  EXPECT_EQ(1, stack->PYCB_Step(PU_DAILY, 1));
  EXPECT_GT(stack->PYCB_GetCursorPos(), first);
  EXPECT_GT(stack->PYCB_FastForward(), first);
  EXPECT_EQ(nullptr, stack->LatchOHLCvsDSet(nullptr));
  EXPECT_EQ(nullptr, a->GetGraphForm()->GetOHLCvsDSet());
  EXPECT_EQ(nullptr, stack->GetOHLCvsCurs());
}

TEST(StackConsole, ClearWritesToATerminalOnly) {
  int master = -1, slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  EXPECT_EQ(11, GraphCStack::ClearConsoleFd(slave));
  char buf[32] = {};
  const ssize_t n = read(master, buf, sizeof buf);
  EXPECT_EQ(std::string("\x1b[H\x1b[2J\x1b[3J"), std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0));
  close(master);
  close(slave);

  int p[2];
  ASSERT_EQ(0, pipe2(p, O_NONBLOCK));
  EXPECT_EQ(0, GraphCStack::ClearConsoleFd(p[1]));
  EXPECT_EQ(-1, read(p[0], buf, sizeof buf));  // nothing was written
  close(p[0]);
  close(p[1]);
}

TEST_F(StackTest, PaintRecalcVisualsAndSeriesFanOut) {
  TestPane* a = MakePane(L"OHLCv", 30);
  TestPane* b = MakePane(L"MACD", 30);
  stack->AddTailChartCtrl(a);
  stack->AddTailChartCtrl(b);
  // Only the visuals-off and suppressed bits reach the panes.
  EXPECT_EQ(0xFu, stack->SetPaintState(0xF, 0));
  EXPECT_EQ(0xCu, a->GetPaintState(0xF));
  EXPECT_EQ(0xCu, b->GetPaintState(0xF));
  EXPECT_EQ(0x3u, stack->SetPaintState(0, 0xC));
  EXPECT_EQ(0x0u, b->GetPaintState(0xF));
  // A pane added later takes the stack's paint state.
  stack->SetPaintState(GPAINT_SUPPRESSED, 0);
  TestPane* c = MakePane(L"RSI", -1);
  stack->AddTailChartCtrl(c);
  EXPECT_EQ(GPAINT_SUPPRESSED, c->GetPaintState(GPAINT_SUPPRESSED));

  EXPECT_EQ(0, stack->PYCB_VisualsEoD(0));
  EXPECT_EQ(0, stack->PYCB_GetPaintEoD());
  EXPECT_TRUE(a->GetPaintState(GPAINT_VISUALSOFF));
  EXPECT_EQ(1, stack->PYCB_VisualsEoD(1));
  EXPECT_EQ(1, stack->PYCB_GetPaintEoD());
  EXPECT_FALSE(b->GetPaintState(GPAINT_VISUALSOFF));

  // Series by a case-sensitive pattern, in every pane.
  stack->DSeriesEoD(L"OHL*", 0);
  EXPECT_FALSE(a->mainSeries->IsObjectEoD());
  EXPECT_FALSE(b->mainSeries->IsObjectEoD());
  stack->DSeriesEoD(L"ohl*", 1);
  EXPECT_FALSE(a->mainSeries->IsObjectEoD());
  stack->DSeriesEoD(L"OHLCv", 1);
  EXPECT_TRUE(a->mainSeries->IsObjectEoD());

  // Shade-bar calls answer 0 whatever the panes answer; environment texts are emptied.
  EXPECT_EQ(0, stack->PYCB_ShadeBarClear(PU_DAILY));
  EXPECT_EQ(0u, stack->PYCB_ShadeBarMask(PU_DAILY, 0x3));
  EXPECT_EQ(0, stack->PYCB_ShadeBarUpdate(PU_DAILY, 0, 2, 1));
  stack->environmentText = L"x";
  a->environmentText = L"y";
  stack->ClearEnvironmentals();
  EXPECT_TRUE(stack->environmentText.empty());
  EXPECT_TRUE(a->environmentText.empty());
  stack->DoRecalcMask(0xFFFFFFFFu);
  EXPECT_EQ(0, stack->DoRecalcMask(0xFFFFFFFFu));  // nothing pending
  a->SetRecalcMask(CHART_RECALC_VPORT, 0);
  a->SetZoomPeriod(1, 2);
  EXPECT_NE(0, stack->DoRecalcMask(0xFFFFFFFFu));
}

TEST(StackMenus, PromptsStopAtTheFirstLineFeed) {
  ChartCtrl pane(L"Test", L"Pane");
  EXPECT_EQ(L"", pane.MenuPrompt(chartcmd::kCopyImage));  // no prompts yet
  ChartCtrl::SetMenuPrompts([](UINT id) {
    return id == chartcmd::kCopyImage ? std::wstring(L"Copy the chart\nCopy Image") : std::wstring();
  });
  EXPECT_EQ(L"Copy the chart", pane.MenuPrompt(chartcmd::kCopyImage));
  EXPECT_EQ(L"", pane.MenuPrompt(chartcmd::kHide));
  EXPECT_EQ(L"", pane.MenuPrompt(0xFFFF));
  ChartCtrl::SetMenuPrompts({});
}

TEST_F(StackTest, HandleIdsAreUniqueAcrossStacksAndScriptFieldsStartAsMade) {
  GraphObject otherRoot;
  GraphCStack other(otherRoot);
  TestPane* a = MakePane(L"A");
  stack->AddTailChartCtrl(a);
  // Each stack's first id: one counter serves every registry, so they differ.
  const std::int64_t theirs = other.HandleOf(&other);
  const std::int64_t ours = stack->HandleOf(stack.get());
  EXPECT_NE(theirs, ours);
  EXPECT_EQ(nullptr, stack->Handle2Chart(theirs));
  EXPECT_NE(ours, stack->HandleOf(a));

  EXPECT_EQ(6, stack->lookBackCount);
  EXPECT_EQ(0, stack->runCount);
  EXPECT_EQ(1, stack->paintFlag);
  stack->PYCB_VisualsEoD(0);
  EXPECT_EQ(0, stack->paintFlag);
  EXPECT_EQ(0, stack->PYCB_GetPaintEoD());
  stack->comments = L"note";
  stack->ClearEnvironmentals();
  EXPECT_TRUE(stack->comments.empty());
}
