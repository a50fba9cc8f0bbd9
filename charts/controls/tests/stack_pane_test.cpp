// What every pane inherits: its properties, its menus and commands, the market replay and advisor
// limits, and its series, markups and shades.
#include <algorithm>
#include <functional>

#include "charts/controls/tests/stack_fixture.h"
#include "charts/markups/graphmarkupshades.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphformat.h"
#include "charts/model/graphshades.h"
#include "charts/model/graphsvrdseriesob.h"
#include "charts/series/base/graphdseries.h"
#include "platform/oledate.h"

using namespace chartcmd;

namespace {

double Date(int y, int m, int d) {
  double v = 0;
  plat::ole_from_parts(y, m, d, 0, 0, 0, v);
  return v;
}

std::wstring Ymd(double d) { return COleTime_Format(COleDateTime(d), L"%Y-%m-%d"); }

ChartCmdState Update(ChartCtrl* pane, UINT id) {
  ChartCmdState s(id);
  if (!pane->OnUpdateChartCommand(s)) s.enabled = false;
  return s;
}

LOGPEN OldPen(COLORREF c, int width) {
  LOGPEN p{};
  p.lopnWidth.x = width;
  p.lopnColor = c;
  return p;
}

LOGPENcrx StoredPen(const QevmsgField& n) {
  LOGPENcrx p{};
  EXPECT_EQ(sizeof p, n.c_data().c_size());
  std::memcpy(&p, n.c_data().data(), std::min<std::size_t>(sizeof p, n.c_data().c_size()));
  return p;
}

// Records the property lists the commands bind.
class FakePort : public ChartPropsPort {
 public:
  bool Available() override { return true; }
  CZypropertiesWnd* Pane() override { return nullptr; }
  bool Shows(const ZypeerTarget* t, const GUID& g) override { return t == target && zprops::SameGuid(g, guid); }
  void Bind(ZypeerTarget* t, const GUID& g, unsigned code) override {
    target = t;
    guid = g;
    lastCode = code;
    ++binds;
  }
  void BindWindow(const GUID& g, HWND, unsigned message) override {
    target = nullptr;
    guid = g;
    lastCode = message;
    ++binds;
  }
  void ExpandAll() override { ++expands; }
  const ZypeerTarget* target = nullptr;
  GUID guid{};
  unsigned lastCode = 0;
  int binds = 0, expands = 0;
};

// A child item carrying the kind's mark.
void Listed(QevmsgField& node, const wchar_t* list, const wchar_t* mark, std::initializer_list<const wchar_t*> names) {
  QevmsgField l = node.DeclareItem(list);
  for (const wchar_t* n : names) l.DeclareItem(n).r_Attr().DeclareItem(mark, QevmsgData(std::int32_t(0)));
}

}  // namespace

// --- properties ---------------------------------------------------------------------------------------

TEST_F(StackTest, OlderTreeLoadsAsTheNewOne) {
  // The stack's node holds a narrow replay pen an older version wrote.
  QevmsgField replay = root.r_GridPropsGlobal().DeclareItem(L"MarketReplay");
  const LOGPEN narrow = OldPen(RGB(1, 2, 3), 3);
  replay.DeclareItem(L"ReplayPen1", QevmsgData(&narrow, sizeof narrow, hvx::kRecord));

  QevmsgField oldTree(L"Pane");
  QevmsgField cc = oldTree.r_Attr().DeclareItem(L"ChartCtrl");
  cc.DeclareItem(L"SplitsDisplay", QevmsgData(std::uint32_t(2)));
  const LOGPEN own = OldPen(RGB(9, 9, 9), 7);
  cc.DeclareItem(L"InsCursPen", QevmsgData(&own, sizeof own, hvx::kRecord));
  cc.DeclareItem(L"EAdvisorPen0", QevmsgData(&own, sizeof own, hvx::kRecord));
  TestPane* a = MakePane(L"A", -1);
  a->CreateGridProps(&root, oldTree);

  QevmsgField newTree(L"Pane");
  newTree.r_Attr().DeclareItem(L"ChartCtrl").DeclareItem(L"SplitsEoD", QevmsgData(std::uint32_t(2)));
  TestPane* b = MakePane(L"B", -1);
  b->CreateGridProps(&root, newTree);
  EXPECT_EQ(newTree.ToText(), oldTree.ToText());
  EXPECT_EQ(2u, a->splitsEoD.Get());

  // The per-pane pen is gone; the stack's item (its default) is what both panes use.
  const LOGPENcrx ins = StoredPen(replay.SelectItem(L"InsCursPen"));
  EXPECT_EQ(4, ins.lp.lopnWidth.x);
  EXPECT_EQ(RGB(192, 192, 192), ins.lp.lopnColor);
  EXPECT_EQ(ins.lp.lopnColor, a->InspectPenForTest().lp.lopnColor);
  // The narrow stored pen was widened in place and kept.
  const LOGPENcrx wide = StoredPen(replay.SelectItem(L"ReplayPen1"));
  EXPECT_EQ(RGB(1, 2, 3), wide.lp.lopnColor);
  EXPECT_EQ(3, wide.lp.lopnWidth.x);
  EXPECT_EQ(255u, wide.opacity);
  for (const wchar_t* n : {L"InsCursFont", L"FontSplits", L"PenSplits", L"SplitsLabel", L"Limit", L"Cursor",
                           L"StartEA", L"StopEA", L"EAdvisorPen0", L"ReplayPen0", L"PenScanRefDate"})
    EXPECT_TRUE(replay.Exists(n)) << std::string(n, n + wcslen(n));
  EXPECT_FALSE(replay.Exists(L"ScanRefDate"));  // only bound when already there
  stack->AddTailChartCtrl(a);
  stack->AddTailChartCtrl(b);
}

// The replay and advisor dates and the overlay pens are the stack's stored items: an edit there,
// by the stack or by one pane is what every declared pane draws with.
TEST_F(StackTest, ReplayDatesAndPensAreTheStacksStoredItems) {
  QevmsgField node(L"Stack");
  stack->CreateGridProps(&root, node);
  TestPane* a = MakePane(L"A", -1);
  TestPane* b = MakePane(L"B", -1);
  stack->AddTailChartCtrl(a);
  stack->AddTailChartCtrl(b);
  QevmsgField ta(L"A"), tb(L"B");
  a->CreateGridProps(&root, ta);
  b->CreateGridProps(&root, tb);
  QevmsgField replay = root.r_GridPropsGlobal().SelectItem(L"MarketReplay");

  replay.DeclareItem(L"Limit", QevmsgData(45001.0), 1);
  EXPECT_EQ(45001.0, a->replayLimit.Get());
  EXPECT_EQ(45001.0, b->replayLimit.Get());
  stack->advisorStart = 45010.0;
  EXPECT_EQ(45010.0, a->advisorStart.Get());
  a->advisorStop = 45020.0;
  EXPECT_EQ(45020.0, b->advisorStop.Get());
  EXPECT_EQ(45020.0, stack->advisorStop.Get());
  EXPECT_EQ(45020.0, replay.SelectItem(L"StopEA").c_double());

  LOGPENcrx red{};
  red.lp.lopnWidth.x = 2;
  red.lp.lopnColor = RGB(255, 0, 0);
  red.opacity = 255;
  replay.DeclareItem(L"InsCursPen", QevmsgData(&red, sizeof red, hvx::kRecord), 1);
  EXPECT_EQ(RGB(255, 0, 0), a->InspectPenForTest().lp.lopnColor);
  EXPECT_EQ(RGB(255, 0, 0), b->InspectPenForTest().lp.lopnColor);
}

// The scanner's reference date is the stack's stored item too: an edit of the item, by the stack
// or by one pane, reaches every pane declared after the stack made it.
TEST_F(StackTest, ScanReferenceDateIsTheStacksStoredItem) {
  QevmsgField node(L"Stack");
  stack->CreateGridProps(&root, node);
  TestPane* a = MakePane(L"A", -1);
  TestPane* b = MakePane(L"B", -1);
  stack->AddTailChartCtrl(a);
  stack->AddTailChartCtrl(b);
  QevmsgField ta(L"A"), tb(L"B");
  a->CreateGridProps(&root, ta);
  b->CreateGridProps(&root, tb);
  QevmsgField replay = root.r_GridPropsGlobal().SelectItem(L"MarketReplay");
  ASSERT_TRUE(replay.Exists(L"ScanRefDate"));
  struct {
    const char* who;
    std::function<void(double)> edit;
  } edits[] = {
      {"the item", [&](double d) { replay.DeclareItem(L"ScanRefDate", QevmsgData(d), 1); }},
      {"the stack", [&](double d) { stack->scanRefDate = d; }},
      {"one pane", [&](double d) { a->scanRefDate = d; }},
  };
  double date = 45100.0;
  for (const auto& e : edits) {
    e.edit(++date);
    EXPECT_EQ(date, a->scanRefDate.Get()) << e.who;
    EXPECT_EQ(date, b->scanRefDate.Get()) << e.who;
    EXPECT_EQ(date, replay.SelectItem(L"ScanRefDate").c_double()) << e.who;
  }
  // The scanning group follows the stored date on every pane.
  const auto groups = [](TestPane* p) {
    std::vector<std::wstring> out;
    for (const ChartPageGroup& g : p->PageOHLCvStack().groups) out.push_back(g.label);
    return out;
  };
  replay.DeclareItem(L"ScanRefDate", QevmsgData(900.0), 1);
  EXPECT_EQ(6u, groups(b).size());
  replay.DeclareItem(L"ScanRefDate", QevmsgData(45000.0), 1);
  EXPECT_EQ(L"Scanning Cursor", groups(b)[4]);
}

TEST_F(StackTest, EditsClampHeightAndAskForOneLayout) {
  TestPane* a = MakePane(L"A", -1);
  stack->AddTailChartCtrl(a);
  QevmsgField tree(L"Pane");
  a->CreateGridProps(&root, tree);
  struct {
    std::int32_t edited, stored;
  } rows[] = {{5, 20}, {5000, 1000}, {300, 300}, {20, 20}, {1000, 1000}};
  for (const auto& r : rows) {
    EXPECT_EQ(1, a->UpdateGridProps(QevmsgField(L"RefHeight", QevmsgData(r.edited)), 0));
    EXPECT_EQ(r.stored, a->ReferenceHeight()) << r.edited;
  }
  Pump();
  const auto req = owner.Of(CSTK_REQUEST);
  ASSERT_EQ(std::size(rows), req.size());  // one layout request per edit
  for (const auto& n : req) {
    EXPECT_EQ(L"RecalcLayout", n.child);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(static_cast<ChartCtrl*>(a)), n.w);
  }
  EXPECT_EQ(0, a->UpdateGridProps(QevmsgField(L"Nothing", QevmsgData(1)), 0));
  EXPECT_EQ(1, a->UpdateGridProps(QevmsgField(L"splitseod", QevmsgData(std::uint32_t(2))), 0));
  EXPECT_EQ(2u, a->splitsEoD.Get());
  EXPECT_EQ(2u, a->ChartProps().SelectItem(L"SplitsEoD").c_uint());
}

TEST_F(StackTest, StackGroupsAndTheScanningCursor) {
  TestPane* a = MakePane(L"A", -1);
  stack->AddTailChartCtrl(a);
  QevmsgField tree(L"Pane");
  a->CreateGridProps(&root, tree);
  auto labels = [&] {
    std::vector<std::wstring> out;
    for (const ChartPageGroup& g : a->PageOHLCvStack().groups) out.push_back(g.label);
    return out;
  };
  EXPECT_EQ((std::vector<std::wstring>{L"Chart Stack Sizing", L"Inspection Cursor", L"Relay Cursor",
                                       L"Advisor Cursor", L"Splits", L"Chart Stack Cosmetics"}),
            labels());
  a->scanRefDate = 900;
  EXPECT_EQ(6u, labels().size());
  a->scanRefDate = 45000;
  EXPECT_EQ(L"Scanning Cursor", labels()[4]);
  ChartPage page = a->PageOHLCvStack();
  const ChartPageGroup* splits = page.Find(L"Splits");
  ASSERT_NE(nullptr, splits);
  ASSERT_EQ(4u, splits->items.size());
  EXPECT_EQ(L"Splits Label", splits->items[3].label);
  EXPECT_EQ((std::vector<std::pair<std::wstring, DWORD>>{{L"Top", 128}, {L"Middle", 32}, {L"Bottom", 64}}),
            splits->items[3].options);
  EXPECT_TRUE(splits->items[1].node.IsField());  // "SplitsEoD" in the pane's own node
  EXPECT_TRUE(page.Find(L"Inspection Cursor")->items[0].node.IsField());
}

TEST_F(StackTest, OpeningTheSameListTwiceDoesNotRebuildIt) {
  TestPane* a = MakePane(L"A", 0);
  stack->AddTailChartCtrl(a);
  FakePort port;
  a->SetPropsPort(&port);
  a->OnPeriodAxisProperties();
  a->OnPeriodAxisProperties();
  EXPECT_EQ(1, port.binds);
  EXPECT_EQ(GOBJ_PROPSCODE, port.lastCode);
  a->OnInspectProperties();
  EXPECT_EQ(2, port.binds);
  a->OnPeriodAxisProperties();
  EXPECT_EQ(3, port.binds);
  a->OnShadeProperties();  // edits come back as the window message
  EXPECT_EQ(4, port.binds);
  EXPECT_EQ(0x80A5u, port.lastCode);
  EXPECT_EQ(4, port.expands);
  TestPane* bare = MakePane(L"B", -1);  // no form, no axis: nothing
  stack->AddTailChartCtrl(bare);
  bare->SetPropsPort(&port);
  bare->OnPeriodAxisProperties();
  EXPECT_EQ(4, port.binds);
}

// An edit to a tool, curve or markup list comes back through the command that opened the list,
// and the list is built again though it is the one shown; another target's list is left alone.
TEST_F(StackTest, AnEditedListIsShownAgainByTheCommandThatOpenedIt) {
  struct EditedObject : GraphObject {
    int UpdateGridProps(const QevmsgField& item, DWORD) override {
      edited = item.c_name();
      return 1;
    }
    std::wstring edited;
  };
  struct EditedMarkup : GraphMarkupEvents {
    EditedMarkup() : GraphMarkupEvents(L"Earnings") {}
    int UpdateGridProps(const QevmsgField& item, DWORD) override {
      edited = item.c_name();
      return 1;
    }
    std::wstring edited;
  };
  TestPane* a = MakePane(L"A", 0);
  stack->AddTailChartCtrl(a);
  FakePort port;
  a->SetPropsPort(&port);
  EditedObject dtool, htool, dcurve;
  auto* markup = new EditedMarkup;
  const struct {
    GraphObject* object;
    std::function<void()> open, clear;
    std::wstring* edited;
  } rows[] = {
      {&dtool, [a, &dtool] { a->dtoolContext = &dtool, a->OnDToolItemProperties(); },
       [a] { a->dtoolContext = nullptr; }, &dtool.edited},
      {&htool, [a, &htool] { a->htoolContext = &htool, a->OnHToolItemProperties(); },
       [a] { a->htoolContext = nullptr; }, &htool.edited},
      {&dcurve, [a, &dcurve] { a->dcurveContext = &dcurve, a->OnDCurveItemProperties(); },
       [a] { a->dcurveContext = nullptr; }, &dcurve.edited},
      {markup, [a, markup] { a->contextMarkup = markup, a->OnMarkupProperties(); },
       [a] { a->contextMarkup = nullptr; }, &markup->edited},
  };
  for (const auto& r : rows) {
    r.open();
    const int binds = port.binds;
    ASSERT_TRUE(port.Shows(a, r.object->r_PropsConfig().m_guid));
    QevmsgField edit(L"Colour", QevmsgData(std::int32_t(7)));
    EXPECT_EQ(1, a->On_ZypmsgProperties(&edit, 0, 0));
    EXPECT_EQ(L"Colour", *r.edited);
    EXPECT_EQ(binds + 1, port.binds);  // shown again
    EXPECT_TRUE(port.Shows(a, r.object->r_PropsConfig().m_guid));
    EXPECT_EQ(GOBJ_PROPSCODE, port.lastCode);
    // The same list of another target: not this pane's edit.
    port.Bind(&root, r.object->r_PropsConfig().m_guid, GOBJ_PROPSCODE);
    r.edited->clear();
    EXPECT_EQ(0, a->On_ZypmsgProperties(&edit, 0, 0));
    EXPECT_TRUE(r.edited->empty());
    r.clear();
  }
  markup->Release();

  // The pane's own list: the period axis takes the edit and the list comes back.
  a->OnPeriodAxisProperties();
  const int binds = port.binds;
  QevmsgField edit(L"Nothing", QevmsgData(std::int32_t(1)));
  EXPECT_EQ(1, a->On_ZypmsgProperties(&edit, 0, 0));
  EXPECT_EQ(binds + 1, port.binds);
  EXPECT_TRUE(port.Shows(a, a->PropsGuid()));
}

// --- menus and commands ------------------------------------------------------------------------------

TEST_F(StackTest, DynamicItemsTakeTheirKindsIds) {
  TestPane* a = MakePane(L"A", 20);
  stack->AddTailChartCtrl(a);
  QevmsgField shared(L"Stack");
  a->Connect2ChartStackProps(&shared);
  Listed(shared, L"Shadesy", L"$Shades", {L"S1", L"S2", L"S3", L"S4", L"S5", L"S6"});
  QevmsgField node(L"Markups");
  Listed(node, L"MarkupEvents", L"$Events", {L"E1", L"E2", L"E3", L"E4", L"E5"});
  Listed(node, L"MarkupAnnouncements", L"$Announcements", {L"A1", L"A2", L"A3", L"A4", L"A5"});
  Listed(node, L"MarkupTimelines", L"$Timelines", {L"T1", L"T2", L"T3", L"T4", L"T5"});
  Listed(node, L"MarkupTrades", L"$Trades", {L"F1"});
  EXPECT_EQ(22, a->Create_Markups(a, node, L"Period", L"Price", a->mainSeries));

  ChartMenu menu = a->ChartAreaMenu();
  ChartCtrl_ContextMenu(a, menu);
  struct {
    UINT id;
    const wchar_t* text;
  } want[] = {{33021, L"E1"}, {33024, L"E4"}, {33031, L"A1"}, {33035, L"A5"}, {33016, L"T1"},
              {33019, L"T4"}, {33981, L"S1"}, {33985, L"S5"}, {33026, L"F1"}};
  for (const auto& w : want) {
    const ChartMenuEntry* e = menu.Find(w.id);
    ASSERT_NE(nullptr, e) << w.id;
    EXPECT_EQ(w.text, e->text) << w.id;
  }
  // The fifth event set, the fifth time-line set and the sixth shade set get no item; nothing
  // takes an anchor's id.
  for (UINT id : {33025u, 33020u, 33015u, 33030u, 33980u}) EXPECT_NE(nullptr, menu.Find(id));
  EXPECT_EQ(L"Portfolio Positions...", menu.Find(33025)->text);
  EXPECT_EQ(L"Announcements...", menu.Find(33030)->text);
  EXPECT_EQ(nullptr, menu.Find(33986));
  EXPECT_EQ(4u, a->menuEvents.size());
  EXPECT_EQ(5u, a->menuAnnouncements.size());
  EXPECT_EQ(5u, a->menuShades.size());
  EXPECT_EQ(33981u, a->menuShades.begin()->second->MenuId());
  // The items stand before their anchors.
  const std::vector<UINT> ids = menu.Commands();
  const auto anchor = std::find(ids.begin(), ids.end(), 33020u);
  ASSERT_GE(anchor - ids.begin(), 4);
  EXPECT_EQ((std::vector<UINT>{33021, 33022, 33023, 33024, 33020}), std::vector<UINT>(anchor - 4, anchor + 1));
  // A shade set's item shows its tag, and toggles the set.
  ChartCmdState s = Update(a, 33981);
  EXPECT_EQ(L"Shades(S1)", s.text);
  EXPECT_EQ(1, s.check);
  a->OnChartCommand(33981);
  EXPECT_EQ(0, Update(a, 33981).check);
  // A menu without the anchors gets nothing, and the maps are emptied.
  ChartMenu bare;
  bare.Append(kCopyImage, L"Copy Image");
  a->FillContextMenu(bare);
  EXPECT_TRUE(a->menuEvents.empty());
  EXPECT_EQ(1u, bare.Commands().size());
  // With the maps emptied, a shade label's own title still names and toggles its set.
  ASSERT_TRUE(a->menuShades.empty());
  auto* s1 = dynamic_cast<GraphMarkupShades*>(a->GetGraphForm()->SelectMarkup(L"S1"));
  ASSERT_NE(nullptr, s1);
  ASSERT_NE(nullptr, s1->Label());
  a->contextObject = s1->Label();
  EXPECT_EQ(L"Shades(S1)", Update(a, 33981).text);
  EXPECT_EQ(0, Update(a, 33981).check);
  a->OnChartCommand(33981);
  EXPECT_EQ(1, Update(a, 33981).check);
  EXPECT_TRUE(Update(a, 33982).text.empty()) << "another set's entry is not the label's";
  a->contextObject = nullptr;
}

TEST_F(StackTest, ConfirmationsOnlyActOnYes) {
  TestPane* a = MakePane(L"A", 20);
  stack->AddTailChartCtrl(a);
  QevmsgField node(L"Markups");
  Listed(node, L"MarkupTrades", L"$Trades", {L"F1"});
  a->Create_Markups(a, node, L"Period", L"Price", a->mainSeries);
  GraphPaneMarkup* f1 = a->GetGraphForm()->SelectMarkup(L"F1");
  ASSERT_NE(nullptr, f1);

  ScriptedAsker ask{AskAnswer::No, AskAnswer::Cancel, AskAnswer::No, AskAnswer::Cancel, AskAnswer::Yes};
  a->SetConfirm(&ask);
  a->contextObject = f1;
  a->OnChartCommand(kMarkupDrop);
  a->OnChartCommand(kMarkupDrop);
  EXPECT_EQ(f1, a->GetGraphForm()->SelectMarkup(L"F1"));
  EXPECT_EQ(f1, a->contextObject);
  ASSERT_EQ(2u, ask.Asked().size());
  EXPECT_EQ(L"Trade Positions = F1", ask.Asked()[0].caption);
  EXPECT_EQ(AskButtons::YesNoCancel, ask.Asked()[0].buttons);
  EXPECT_EQ(AskIcon::Question, ask.Asked()[0].icon);
  EXPECT_EQ(0u, ask.Asked()[0].text.find(L"Are you sure you wish to permanently remove these Trade markups"));

  a->OnChartCommand(kDToolDeleteAll);
  a->OnChartCommand(kDToolDeleteAll);
  EXPECT_EQ(L"Drawing Tool = *", ask.Asked()[2].caption);

  // A locked markup cannot be dropped: not offered, not asked.
  f1->r_StateFlags() = 0x81;
  EXPECT_FALSE(Update(a, kMarkupDrop).enabled);
  a->OnChartCommand(kMarkupDrop);
  EXPECT_EQ(4u, ask.Asked().size());
  f1->r_StateFlags() = 1;
  EXPECT_TRUE(Update(a, kMarkupDrop).enabled);
  a->OnChartCommand(kMarkupDrop);
  EXPECT_EQ(nullptr, a->GetGraphForm()->SelectMarkup(L"F1"));
  EXPECT_EQ(nullptr, a->contextObject);
  EXPECT_FALSE(node.SelectItem(L"MarkupTrades").Exists(L"F1"));
}

TEST_F(StackTest, ChartCommandsFollowTheStateWordAndChain) {
  TestPane* a = MakePane(L"A", -1);
  TestPane* b = MakePane(L"B", -1);
  stack->AddTailChartCtrl(a);
  stack->AddTailChartCtrl(b);
  EXPECT_FALSE(Update(a, kShuffleUp).enabled);
  EXPECT_TRUE(Update(a, kShuffleDown).enabled);
  EXPECT_TRUE(Update(b, kShuffleUp).enabled);
  EXPECT_FALSE(Update(b, kShuffleDown).enabled);
  EXPECT_FALSE(Update(a, kChartPaste).enabled);
  EXPECT_FALSE(Update(a, 40000).enabled);  // no route
  EXPECT_EQ(0, a->OnChartCommand(40000));

  struct {
    std::int32_t state;
    bool remove, hide;
  } rows[] = {{0x1, true, true}, {0x81, false, true}, {0x101, false, true}, {0x200, false, true}, {0x0, true, false}};
  for (const auto& r : rows) {
    b->r_StateFlags() = r.state;
    EXPECT_EQ(r.remove, Update(b, kRemove).enabled) << r.state;
    EXPECT_EQ(r.hide, Update(b, kHide).enabled) << r.state;
    b->OnChartCommand(kRemove);
  }
  Pump();
  const auto req = owner.Of(CSTK_REQUEST);
  ASSERT_EQ(2u, req.size());  // only the unlocked states asked
  EXPECT_EQ(L"Drop", req[0].child);
  b->OnChartCommand(kShuffleUp);
  b->OnChartCommand(kEvents);
  b->OnChartCommand(33017);
  Pump();
  EXPECT_EQ(L"ShuffleUp", owner.Of(CSTK_REQUEST).back().child);
  ASSERT_EQ(1u, owner.Of(2830).size());
  EXPECT_EQ(kEvents, static_cast<UINT>(owner.Of(2830)[0].l));
  EXPECT_EQ(33017, owner.Of(2831)[0].l);
}

TEST_F(StackTest, CopyAndPasteGoToTheFirstContextSet) {
  TestPane* a = MakePane(L"A", 0);
  stack->AddTailChartCtrl(a);
  GraphsvrDSeriesob tool, curve;
  a->contextAxis = a->GetGraphForm()->SelectAxis(L"Period");
  a->dtoolContext = &tool;
  a->dcurveContext = &curve;
  struct {
    std::function<void()> clear;
    const wchar_t* to;
  } steps[] = {{[] {}, L"Axis"},
               {[&] { a->contextAxis = nullptr; }, L"DTool"},
               {[&] { a->dtoolContext = nullptr; }, L"DCurve"},
               {[&] { a->dcurveContext = nullptr; }, L""}};
  for (const auto& s : steps) {
    s.clear();
    for (UINT id : {kObjectCopy, kObjectPaste}) {
      ChartCmdState st = Update(a, id);
      EXPECT_EQ(std::wstring(s.to), a->LastDispatch()) << id;
      if (!*s.to) {
        EXPECT_FALSE(st.enabled);
      }
    }
  }
}

// --- replay and advisor limits --------------------------------------------------------------------------

TEST_F(StackTest, ReplayStepsByPeriodUnit) {
  TestPane* a = MakePane(L"A", 0);
  stack->AddTailChartCtrl(a);
  auto* period = static_cast<GraphAxisPeriod*>(a->GetGraphForm()->SelectAxis(L"Period"));
  struct Row {
    EPUnits unit;
    unsigned days;
    double from;
    int n;
    double to;
  } rows[] = {
      {PU_DAILY, 5, Date(2024, 8, 16), 1, Date(2024, 8, 19)},    // Friday to Monday
      {PU_DAILY, 5, Date(2024, 8, 19), -1, Date(2024, 8, 16)},   // back over the weekend
      {PU_DAILY, 7, Date(2024, 8, 16), 1, Date(2024, 8, 17)},
      {PU_DAILY, 7, Date(2024, 8, 19), -1, Date(2024, 8, 18)},
      {PU_WEEKLY, 5, Date(2024, 8, 16), 1, Date(2024, 8, 23)},
      {PU_MONTHLY, 5, Date(2024, 1, 31), 1, Date(2024, 2, 29)},  // a month end
      {PU_MONTHLY, 5, Date(2023, 1, 31), 1, Date(2023, 2, 28)},
      {PU_QUARTERLY, 5, Date(2024, 1, 31), 1, Date(2024, 4, 30)},
      {PU_YEARLY, 5, Date(2024, 2, 29), 1, Date(2025, 2, 28)},
      {PU_YEARLY, 5, Date(2024, 2, 29), -1, Date(2023, 2, 28)},
      {EPUnits(0), 5, Date(2024, 8, 16), 1, Date(2024, 8, 16)},  // no unit: unchanged
  };
  for (const Row& r : rows) {
    period->DaysinWeek() = r.days;
    a->SetUnit(r.unit);
    EXPECT_EQ(Ymd(r.to), Ymd(a->StepPeriod(r.from, r.n))) << r.unit << " " << r.days << " " << Ymd(r.from);
  }
  // Without a form the daily step counts five days a week.
  TestPane* bare = MakePane(L"B", -1);
  stack->AddTailChartCtrl(bare);
  bare->SetUnit(PU_DAILY);
  EXPECT_EQ(Ymd(Date(2024, 8, 19)), Ymd(bare->StepPeriod(Date(2024, 8, 16), 1)));

  // The commands: dates move in any case, events go to the driver only while it runs.
  period->DaysinWeek() = 5;
  a->SetUnit(PU_DAILY);
  a->replayLimit = Date(2024, 8, 15);
  a->replayCursor = Date(2024, 8, 16);
  EXPECT_EQ(L"Step (->Right) (Day)", Update(a, kReplayStep).text);
  EXPECT_EQ(L"Step (Day)", Update(a, kReplayStepBack).text);
  EXPECT_FALSE(Update(a, kReplayStep).enabled);
  a->OnChartCommand(kReplayStep);
  EXPECT_EQ(Ymd(Date(2024, 8, 19)), Ymd(a->replayCursor));
  Pump();
  EXPECT_TRUE(owner.Of(CSTK_REPLAY).empty());
  a->SetReplaySink(stackSink);
  EXPECT_TRUE(Update(a, kReplayStep).enabled);
  a->OnChartCommand(kReplayStepBack);
  a->OnChartCommand(kReplayEnd);
  a->OnChartCommand(kReplayStop);
  Pump();
  const auto ev = owner.Of(CSTK_REPLAY);
  ASSERT_EQ(3u, ev.size());
  EXPECT_EQ(3u, ev[0].w);
  EXPECT_EQ(8u, ev[1].w);
  EXPECT_EQ(6u, ev[2].w);
  EXPECT_EQ(a->replayLimit, a->replayCursor);
  a->SetReplaySink(0);
}

TEST_F(StackTest, ReplayCommandStatesAndAdvisorLimits) {
  TestPane* a = MakePane(L"A", 200);
  stack->AddTailChartCtrl(a);
  stack->CreateGridProps(&root, rootNode);
  QevmsgField tree(L"Pane");
  a->CreateGridProps(&root, tree);
  // Two months of room either side of the series.
  const double first = a->mainSeries->ValueXmin(), last = a->mainSeries->ValueXmax();
  a->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, first - 60, last + 60);
  a->SetZoomPeriod(first - 60, last + 60);
  ASSERT_TRUE(a->PaintInto(800, 300));  // lays the axes out
  const CRect plot = a->GetGraphForm()->GetClientRectGraphOS();
  GraphDSeries* s = a->mainSeries;

  // "Limit": enabled with data and no replay; its text carries the date.
  a->replayLimit = Date(2024, 8, 15);
  ChartCmdState limit = Update(a, kReplayLimit);
  EXPECT_TRUE(limit.enabled);
  EXPECT_EQ(L"Limit 2024-08-15", limit.text);
  a->SetReplaySink(stackSink);
  EXPECT_FALSE(Update(a, kReplayLimit).enabled);
  EXPECT_FALSE(Update(a, kReplayPlay).enabled);

  // "Move": only inside the series' dates.
  a->contextPoint = CPoint(plot.left + plot.Width() / 2, plot.top + 10);
  bool found = false;
  const double inside = a->ContextDate(&found);
  ASSERT_TRUE(found);
  ASSERT_GE(inside, s->ValueXmin());
  ChartCmdState move = Update(a, kReplayMove);
  EXPECT_TRUE(move.enabled);
  EXPECT_EQ(L"Move " + Ymd(inside), move.text);
  a->contextPoint = CPoint(plot.left + 3, plot.top + 10);
  EXPECT_LT(a->ContextDate(), s->ValueXmin());
  EXPECT_FALSE(Update(a, kReplayMove).enabled);
  a->contextPoint = CPoint(plot.right - 3, plot.top + 10);
  EXPECT_GT(a->ContextDate(), s->ValueXmax());
  EXPECT_FALSE(Update(a, kReplayMove).enabled);
  a->SetReplaySink(0);
  EXPECT_FALSE(Update(a, kReplayMove).enabled);

  // An end set before the start swaps them; the stack reads the same stored dates.
  a->SetAdvisorSink(stackSink);
  a->advisorStart = first;  // as the limits start when shown
  a->advisorStop = last;
  const CPoint early(plot.left + plot.Width() / 4, plot.top + 10);
  const CPoint late(plot.left + 3 * plot.Width() / 4, plot.top + 10);
  a->contextPoint = late;
  const double dLate = a->ContextDate();
  a->OnChartCommand(kModelBegin);
  a->contextPoint = early;
  const double dEarly = a->ContextDate();
  ASSERT_LT(dEarly, dLate);
  a->OnChartCommand(kModelEnd);
  EXPECT_EQ(dEarly, a->advisorStart);
  EXPECT_EQ(dLate, a->advisorStop);
  EXPECT_EQ(dEarly, stack->Getenvar_d(L"ModelBegin"));
  EXPECT_EQ(dLate, stack->Getenvar_d(L"ModelEnd"));
  EXPECT_EQ(L"Model Begin " + Ymd(dEarly), Update(a, kModelBegin).text);
  Pump();
  ASSERT_EQ(2u, owner.Of(CSTK_EADVISOR).size());
  EXPECT_EQ(4u, owner.Of(CSTK_EADVISOR)[0].w);
  a->SetAdvisorSink(0);
  EXPECT_FALSE(Update(a, kModelEnd).enabled);
}

// A right click past the last bar, or past the plot over the price axis, reads the date the
// time axis shows there, never the calendar's zero; the advisor's entries show that date until
// their limits are set, and "Limit" picked there sets it.
TEST_F(StackTest, AContextPastTheDataReadsTheAxisDate) {
  TestPane* a = MakePane(L"A", 200);
  stack->AddTailChartCtrl(a);
  const double first = a->mainSeries->ValueXmin(), last = a->mainSeries->ValueXmax();
  GraphAxis* period = a->GetGraphForm()->SelectAxis(L"Period");
  period->SetScale(0, first - 10, last + 30);
  a->SetZoomPeriod(first - 10, last + 30);
  ASSERT_TRUE(a->PaintInto(800, 300));
  const CRect plot = a->GetGraphForm()->GetClientRectGraphOS();
  a->SetAdvisorSink(stackSink);
  const struct {
    const char* where;
    int x;
  } spots[] = {{"right of the last bar", plot.right - 5}, {"over the price axis", plot.right + 40},
               {"left of the plot", plot.left - 40}};
  for (const auto& spot : spots) {
    SCOPED_TRACE(spot.where);
    a->contextPoint = CPoint(spot.x, plot.top + 10);
    bool found = false;
    const double d = a->ContextDate(&found);
    ASSERT_TRUE(found);
    EXPECT_GE(d, period->ScaledLimitMin());
    EXPECT_LE(d, period->ScaledLimitMax());
    for (UINT id : {kModelBegin, kModelEnd}) {
      const ChartCmdState st = Update(a, id);
      EXPECT_EQ(std::wstring(id == kModelBegin ? L"Model Begin " : L"Model End ") + Ymd(d), st.text);
      EXPECT_EQ(std::wstring::npos, st.text.find(L"1899")) << plat::to_utf8(st.text);
    }
    a->replayLimit = 0;
    a->OnChartCommand(kReplayLimit);
    EXPECT_EQ(d, a->replayLimit);
    EXPECT_EQ(L"Limit " + Ymd(d), Update(a, kReplayLimit).text);
  }
  a->contextPoint = CPoint(plot.right - 5, plot.top + 10);
  EXPECT_GT(a->ContextDate(), last);
  // Once set, the entries show the limits, wherever the click.
  a->advisorStart = first;
  a->advisorStop = last;
  EXPECT_EQ(L"Model Begin " + Ymd(first), Update(a, kModelBegin).text);
  EXPECT_EQ(L"Model End " + Ymd(last), Update(a, kModelEnd).text);
  a->SetAdvisorSink(0);
}

TEST_F(StackTest, ClearEALocksDropsWhatTheAdvisorMade) {
  TestPane* a = MakePane(L"A", 50);
  stack->AddTailChartCtrl(a);
  GraphForm* form = a->GetGraphForm();
  auto* made = new GraphDSeriesOHLCv(L"EA", DSOHLCV_LINE);
  form->AttachDSeries(made, L"Period", L"Price");
  made->r_StateFlags() = 0x381;
  made->Release();
  a->mainSeries->r_StateFlags() = 0x81;
  QevmsgField node(L"Markups");
  Listed(node, L"MarkupTrades", L"$Trades", {L"F1"});
  a->Create_Markups(a, node, L"Period", L"Price", a->mainSeries);
  GraphMarkupModels* model = a->PYCB_CreateMarkupModel(L"/data/trades.csv", L"A*", 3);
  ASSERT_NE(nullptr, model);
  EXPECT_EQ(0x381u, model->StateFlags());
  ASSERT_NE(nullptr, model->GetLabelModel());
  EXPECT_EQ(3u, model->GetLabelModel()->GetPositions());
  EXPECT_EQ(L"A*", model->GetStockCodeWildcard());
  EXPECT_EQ(model, form->SelectMarkup(L"/data/trades.csv"));
  EXPECT_EQ(form->SelectAxis(L"Period"), model->GetMapAxisX());
  EXPECT_EQ(form->SelectAxis(L"Price"), model->GetMapAxisY());  // the markup axis of Create_Markups
  EXPECT_NE(0u, model->GetObjectSink()) << "registered with its own sink";
  a->r_StateFlags() = 0x181;

  stack->ClearEALocks();
  Pump();
  EXPECT_EQ(nullptr, form->SelectDSeries(L"EA"));
  EXPECT_NE(nullptr, form->SelectDSeries(L"OHLCv"));
  EXPECT_EQ(0x1u, a->mainSeries->StateFlags());
  EXPECT_EQ(nullptr, form->SelectMarkup(L"/data/trades.csv"));
  EXPECT_NE(nullptr, form->SelectMarkup(L"F1"));
  EXPECT_EQ(0x101u, a->StateFlags());
  const auto req = owner.Of(CSTK_REQUEST);
  ASSERT_EQ(1u, req.size());  // asked once to drop the pane
  EXPECT_EQ(L"EADrop", req[0].child);
}

// --- markups and shades ---------------------------------------------------------------------------------

TEST_F(StackTest, StoredMarkupsAreRebuiltPerKind) {
  TestPane* a = MakePane(L"A", 20);
  stack->AddTailChartCtrl(a);
  QevmsgField shared(L"Stack");
  a->Connect2ChartStackProps(&shared);
  Listed(shared, L"Shadesy", L"$Shades", {L"S1", L"S2"});
  shared.SelectItem(L"Shadesy").DeclareItem(L"Loose");  // no mark: not a set
  QevmsgField node(L"Markups");
  node.DeclareItem(L"EventsList", QevmsgData(1));
  node.DeclareItem(L"G20", QevmsgData(1));
  Listed(node, L"MarkupEvents", L"$Events", {L"E1", L"E2"});
  node.SelectItem(L"MarkupEvents").DeclareItem(L"NotAnEvent");
  Listed(node, L"MarkupAnnouncements", L"$Announcements", {L"A1", L"A2"});  // the correctly named node alone
  Listed(node, L"MarkupTimelines", L"$Timelines", {L"T1"});
  Listed(node, L"MarkupTrades", L"$Trades", {L"F1"});
  Listed(node, L"MarkupModels", L"$Models", {L"M1"});
  node.SelectItem(L"MarkupModels").DeclareItem(L"Stray");
  Listed(node, L"MarkupDivns", L"$Divns", {L"D1"});
  EXPECT_EQ(10, a->Create_Markups(a, node, L"Period", L"Price", a->mainSeries));

  std::map<GraphMarkup::Kind, int> kinds;
  for (auto pos = a->GetGraphForm()->EnumMarkups(); pos;)
    ++kinds[dynamic_cast<GraphMarkup*>(a->GetGraphForm()->GetNextMarkup(pos))->GetKind()];
  using K = GraphMarkup::Kind;
  EXPECT_EQ((std::map<K, int>{{K::Events, 2}, {K::Announce, 2}, {K::Timelines, 1}, {K::Folio, 1}, {K::Models, 1},
                              {K::Divns, 1}, {K::Shades, 2}}),
            kinds);
  EXPECT_FALSE(node.Exists(L"EventsList"));
  EXPECT_FALSE(node.Exists(L"G20"));
  EXPECT_FALSE(node.SelectItem(L"MarkupModels").Exists(L"Stray"));  // a model child without its mark goes
  EXPECT_TRUE(node.SelectItem(L"MarkupEvents").Exists(L"NotAnEvent"));
  // Every registering kind posts its own registration, each with a sink of its own for the
  // pane's notifications.
  for (auto pos = a->GetGraphForm()->EnumMarkups(); pos;) {
    auto* m = dynamic_cast<GraphMarkup*>(a->GetGraphForm()->GetNextMarkup(pos));
    if (m->IsFolio() || m->IsModel() || m->GetKind() == GraphMarkup::Kind::Divns) {
      EXPECT_NE(0u, m->GetObjectSink()) << static_cast<int>(m->GetKind());
    }
  }
  std::vector<GraphMarkupEvents*> events;
  for (auto pos = a->GetGraphForm()->EnumMarkups(); pos;)
    if (auto* e = dynamic_cast<GraphMarkupEvents*>(a->GetGraphForm()->GetNextMarkup(pos))) events.push_back(e);
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(L"E1", events[0]->GetSetName());
  EXPECT_NE(0u, events[0]->GetObjectSink());
  EXPECT_NE(events[0]->GetObjectSink(), events[1]->GetObjectSink());
  // their tag is the (empty) label user tag: a lookup by set name does not find them
  EXPECT_EQ(nullptr, a->GetGraphForm()->SelectMarkup(L"E1"));
  // Markups take the axes Create_Markups was given.
  EXPECT_EQ(a->GetGraphForm()->SelectAxis(L"Price"), events[0]->GetMapAxisY());

  // Trees of an older version still say so through the misspelt marks.
  TestPane* b = MakePane(L"B", 20);
  stack->AddTailChartCtrl(b);
  QevmsgField old(L"Markups");
  old.r_Attr().DeclareItem(L"$MarkupAnnoucements", QevmsgData(1));
  Listed(old, L"MarkupAnnouncements", L"$Announcements", {L"A1"});
  EXPECT_EQ(1, b->Create_Markups(b, old, L"Period", L"Price", b->mainSeries));
}

// Events and time lines both keep an empty tag: dropping one must take that one and its node,
// not the first markup that happens to share the tag.
TEST_F(StackTest, DroppingAMarkupTakesThatMarkupAndItsNodeOnly) {
  TestPane* a = MakePane(L"A", 20);
  stack->AddTailChartCtrl(a);
  QevmsgField node(L"Markups");
  Listed(node, L"MarkupEvents", L"$Events", {L"E1"});
  Listed(node, L"MarkupTimelines", L"$Timelines", {L"T1"});
  ASSERT_EQ(2, a->Create_Markups(a, node, L"Period", L"Price", a->mainSeries));
  GraphForm* f = a->GetGraphForm();
  GraphMarkup* events = nullptr;
  GraphMarkup* lines = nullptr;
  for (auto pos = f->EnumMarkups(); pos;) {
    auto* m = dynamic_cast<GraphMarkup*>(f->GetNextMarkup(pos));
    (m->GetKind() == GraphMarkup::Kind::Events ? events : lines) = m;
  }
  ASSERT_TRUE(events && lines);
  ASSERT_EQ(events->GetTag(), lines->GetTag());
  a->Destroy_Markups(lines);
  auto pos = f->EnumMarkups();
  ASSERT_TRUE(pos);
  EXPECT_EQ(events, f->GetNextMarkup(pos));
  EXPECT_FALSE(pos);
  EXPECT_TRUE(node.SelectItem(L"MarkupEvents").Exists(L"E1"));
  EXPECT_FALSE(node.SelectItem(L"MarkupTimelines").Exists(L"T1"));
}

TEST_F(StackTest, ShadesOnTwiceRegisterOnceWithOneContainer) {
  TestPane* a = MakePane(L"Shady", 0);
  stack->AddTailChartCtrl(a);
  auto shadeCalls = [&] {
    std::vector<char> out;
    for (const SinkCall& c : a->calls)
      if (std::get<2>(c) == CSTK_SHADES) out.push_back(std::get<0>(c));
    return out;
  };
  a->EoDShades(1, L"Period", L"Price");
  GraphFormShades* first = a->GetGraphForm()->SelectShades(L"Shady");
  ASSERT_NE(nullptr, first);
  a->EoDShades(1, L"Period", L"Price");
  EXPECT_EQ(first, a->GetGraphForm()->SelectShades(L"Shady"));
  EXPECT_EQ(1u, first->GetRefCount());  // the form's only
  EXPECT_EQ((std::vector<char>{'c', 'r', 'c', 'r'}), shadeCalls());
  a->EoDShades(0, L"Period", L"Price");
  EXPECT_EQ((std::vector<char>{'c', 'r', 'c', 'r', 'c'}), shadeCalls());
  EXPECT_EQ(first, a->GetGraphForm()->SelectShades(L"Shady"));
}

// The stack's shade sets in a real pane: the registered maker builds one per marked child of
// "Shadesy", each with its menu id and its item in the pane's node; a set the stack dropped leaves.
TEST_F(StackTest, StackShadeSetsBecomeMarkupsOfThePane) {
  TestPane* a = MakePane(L"A", 20);
  stack->AddTailChartCtrl(a);
  QevmsgField tree(L"Pane");
  a->CreateGridProps(&root, tree);
  QevmsgField shared(L"Stack");
  a->Connect2ChartStackProps(&shared);
  Listed(shared, L"Shadesy", L"$Shades", {L"Recessions", L"Elections"});
  QevmsgField node(L"Markups");
  Listed(node, L"MarkupEvents", L"$Events", {L"E1"});
  EXPECT_EQ(3, a->Create_Markups(a, node, L"Period", L"Price", a->mainSeries));
  GraphForm* f = a->GetGraphForm();
  auto set = [f](const wchar_t* name) { return dynamic_cast<GraphMarkupShades*>(f->SelectMarkup(name)); };
  GraphMarkupShades* rec = set(L"Recessions");
  GraphMarkupShades* ele = set(L"Elections");
  ASSERT_NE(nullptr, rec);
  ASSERT_NE(nullptr, ele);
  EXPECT_EQ(CHART_SHADESET_MENU0, rec->MenuId());
  EXPECT_EQ(CHART_SHADESET_MENU0 + 1, ele->MenuId());
  EXPECT_EQ(f->SelectAxis(L"Price"), rec->GetMapAxisY());
  QevmsgField items = a->ChartProps().SelectItem(L"MarkupShades");
  ASSERT_TRUE(items.IsField());
  EXPECT_TRUE(items.SelectItem(L"Recessions").r_Attr().Exists(L"$Shades"));
  EXPECT_TRUE(items.Exists(L"Elections"));
  EXPECT_TRUE(rec->SetNode().IsSame(shared.SelectItem(L"Shadesy").SelectItem(L"Recessions")));

  // The rebuild keeps what is there (the same objects, recomputed from the stack's set) and makes
  // nothing twice.
  QevmsgField gfc = shared.SelectItem(L"Shadesy").SelectItem(L"Recessions").DeclareItem(L"GFC");
  gfc.DeclareItem(L"Begin", QevmsgData(std::int32_t(20071201)));
  gfc.DeclareItem(L"End", QevmsgData(std::int32_t(20090630)));
  a->SetRecalcMask(CHART_RECALC_SHADESETS, 0);
  a->RecalcLayout(0, 1);
  EXPECT_EQ(rec, set(L"Recessions"));
  ASSERT_EQ(1, rec->GetCount());
  EXPECT_EQ(L"GFC", rec->Items()[0].name);
  EXPECT_EQ(0, ele->GetCount());
  EXPECT_EQ(1u, rec->GetRefCount());  // the form's only

  // The pop-up lists both sets from 33981; choosing one toggles it.
  ChartMenu menu = a->ChartAreaMenu();
  ASSERT_TRUE(menu.Has(kShades));
  a->FillContextMenu(menu);
  ASSERT_TRUE(menu.Has(CHART_SHADESET_MENU0));
  ASSERT_TRUE(menu.Has(CHART_SHADESET_MENU0 + 1));
  EXPECT_FALSE(menu.Has(CHART_SHADESET_MENU0 + 2));
  ChartCmdState state(CHART_SHADESET_MENU0 + 1);
  ASSERT_TRUE(a->OnUpdateChartCommand(state));
  EXPECT_EQ(L"Shades(Elections)", state.text);
  const bool shown = ele->IsObjectEoD() != 0;
  EXPECT_EQ(1, a->OnChartCommand(CHART_SHADESET_MENU0 + 1));
  EXPECT_NE(shown, ele->IsObjectEoD() != 0);

  // The stack drops one set and adds another: the dropped set leaves with its item, the new one
  // takes the menu id of its place.
  QevmsgField shadesy = shared.SelectItem(L"Shadesy");
  QevmsgRefactor_Delete(shadesy, L"Recessions");
  shadesy.DeclareItem(L"Crashes").r_Attr().DeclareItem(L"$Shades", QevmsgData(std::int32_t(0)));
  a->SetRecalcMask(CHART_RECALC_SHADESETS, 0);
  a->RecalcLayout(0, 1);
  EXPECT_EQ(nullptr, f->SelectMarkup(L"Recessions"));
  EXPECT_FALSE(items.Exists(L"Recessions"));
  EXPECT_EQ(ele, set(L"Elections"));
  EXPECT_EQ(CHART_SHADESET_MENU0, ele->MenuId());  // its place moved up
  ASSERT_NE(nullptr, set(L"Crashes"));
  EXPECT_EQ(CHART_SHADESET_MENU0 + 1, set(L"Crashes")->MenuId());
  EXPECT_TRUE(items.Exists(L"Crashes"));
}
