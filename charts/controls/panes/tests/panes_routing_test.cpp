// Routing per member: commands and their states, the right-click and left-click choices with
// faked hit tests, the inspection notice in both states, and the three ways an edit of the chart
// page is applied.
#include <map>

#include "charts/markups/graphmarkups.h"
#include "charts/controls/panes/tests/panes_fixture.h"
#include "charts/controls/panes/volumepanes.h"
#include "charts/series/oscillators/frame/oscseries.h"

namespace {

// Records the notices posted to the sinks it is registered with.
class NoticeReceiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(NoticeReceiver, ZypeerTarget)
 public:
  // Keeps just the first word of the notice: the stack's sink when an inspection is asked for, 0
  // when a running one is told to end. Notices are posted, so a test has to call Pump() before it
  // reads the list.
  int On_Inspect(std::uint64_t w, std::int64_t) {
    inspects.push_back(w);
    return 1;
  }
  // Reduces a request to one word: "Hide" if the tree has an item of that name, "?" for a tree
  // without one. A notice without a tree is answered but not recorded, so the list's size counts
  // the trees received.
  int On_Request(QevmsgField* tree, std::uint64_t, std::int64_t) {
    if (tree) requests.push_back(tree->SelectItem(L"Hide").IsVoid() ? L"?" : L"Hide");
    return 1;
  }
  std::vector<std::uint64_t> inspects;
  std::vector<std::wstring> requests;
};

// The message, system and connection maps stay empty; the sink map alone routes notices here. A
// test still has to register the receiver with the hub and with a sink for each notice it wants,
// or nothing arrives.
BEGIN_ZYPEER_MSGMAP(NoticeReceiver)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(NoticeReceiver)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(NoticeReceiver)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(NoticeReceiver)
    ZYP_ON_SNC(CSTK_INSPECT, On_Inspect)
    ZYP_ON_SNC_FIELD(CSTK_REQUEST, On_Request)
END_ZYPEER_SNKMAP()

// What a click "hit": set by the test instead of the form's hit tests.
struct Hits {
  // Null means that this kind of thing was not hit, so a fresh Hits{} is a click on nothing.
  // Several fields may be set at once to test which of them wins.
  GraphObject* label = nullptr;
  GraphObject* dtool = nullptr;
  GraphObject* htool = nullptr;
  GraphObject* dcurve = nullptr;
  GraphMarkup* markup = nullptr;
  GraphAxis* axis = nullptr;
  GraphDSeries* series = nullptr;
  bool ownMenu = false;  // the hit label offers a menu of its own
};

// Replaces the two questions a click asks of the screen, what lies under the point and whether the
// label has a menu, and leaves the choice of menu or page to the real IndicatorCtrl code under
// test.
class FakeHitPane : public IndicatorCtrl {
 public:
  using IndicatorCtrl::IndicatorCtrl;
  Hits hits;

 protected:
  // Writes all seven context fields each time, nulls included, so a hit from the previous click
  // cannot leak into the next case. The point is ignored here, but the pane still compares it with
  // the graph and label rectangles.
  void HitTest(CPoint, std::uint32_t, bool) override {
    contextObject = hits.label;
    dtoolContext = hits.dtool;
    htoolContext = hits.htool;
    dcurveContext = hits.dcurve;
    contextMarkup = hits.markup;
    contextAxis = hits.axis;
    inspectSeries = hits.series;
  }
  bool LabelOffersMenu(GraphLabel*, CPoint) override { return hits.ownMenu; }
};

class MarkupLabel : public GraphLabel {
 public:
  explicit MarkupLabel(GraphDSeries* s) : GraphLabel(s, L"Events", nullptr) {}
  // This answer is what sets the label apart from a plain one: the ROC pane is expected to give it
  // the MarkupLabel menu, while the other panes tested show the label's own.
  int IsMarkup() const override { return 1; }
};

// A series that takes the edits of one name and counts what it is offered.
class ProbeSeries : public GraphDSeries {
 public:
  ProbeSeries(const wchar_t* tag, const wchar_t* takes) : GraphDSeries(tag, 1, 1, 0), m_takes(takes) {}
  // Counts the offer before it compares names, so a refused edit is counted as well. Returning 1
  // claims the field and 0 leaves it for whichever series is asked next.
  int UpdateGridProps(const QevmsgField& item, DWORD) override {
    ++offered;
    return std::wstring(item.c_name()) == m_takes ? 1 : 0;
  }
  int offered = 0;

 private:
  std::wstring m_takes;
};

class PanesRouting : public PanesTest {
 protected:
  // Fakes are not in the base fixture's `made` list, so they are taken off the tab and released
  // here. This comes before the base TearDown, which destroys the scanning root they were attached
  // to.
  void TearDown() override {
    for (FakeHitPane* p : fakes) {
      tab.RemoveTarget(p);
      p->Release();
    }
    fakes.clear();
    // Released after the panes, whose `hits` and context fields hold plain pointers to these
    // objects.
    for (GraphObject* o : objects) o->Release();
    objects.clear();
    PanesTest::TearDown();
  }
  // A pane of the row with faked hits, made in the tab's order, computed and painted once (so
  // the label and the graph rectangle exist).
  FakeHitPane* MakeFake(const IndicatorRow& row) {
    // Built by hand because CreateChartPane would make the registered class and not the fake. The
    // steps that follow must therefore do what the registry does for Make: units, registration
    // with the tab, grid properties, then Create.
    auto* p = new FakeHitPane(row, row.type);
    fakes.push_back(p);
    p->SetPUnits(PU_DAILY);
    tab.RegisterTarget(p, static_cast<short>(0xFF81));
    p->CreateGridProps(scanningRoot.get(), node);
    p->Create(0, RECT{0, 0, 150, 80}, nullptr, 20001);
    p->SetPropsPort(&port);
    Feed(p);
    // The tests read the label and the graph rectangle straight after this call. The rectangle
    // comes from layout, so without a paint the click points derived from it would mean nothing.
    p->PaintInto(800, 250);
    return p;
  }
  // Hands the test's own reference to the fixture, which releases it in TearDown even when an
  // ASSERT leaves the test early.
  template <typename T>
  T* Keep(T* o) {
    objects.push_back(o);
    return o;
  }
  std::vector<FakeHitPane*> fakes;
  std::vector<GraphObject*> objects;
};

CPoint Centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

}  // namespace

// 32827 switches buy signals, 32828 sell signals and 32829 smoothing. A pane that lacks the
// feature must not have the command in its table at all, which is a stronger demand than a
// disabled item.
TEST_F(PanesRouting, SignalAndSmoothingCommandsFollowTheSeries) {
  const struct {
    const IndicatorRow& row;
    bool signals, smoothing;
  } cases[] = {{PaneRow_ADX(), false, false},  {PaneRow_ATR(), false, false},  {PaneRow_Aroon(), true, false},
               {PaneRow_EhlerFT(), true, false}, {PaneRow_KST(), true, false},  {PaneRow_MACD(), true, true},
               {PaneRow_PPO(), true, true},     {PaneRow_Ratio(), true, false}, {PaneRow_PMO(), false, false},
               {PaneRow_TRIX(), true, false},  {PaneRow_TSI(), true, false},   {PaneRow_SLOPE(), true, false},
               {PaneRow_STO(), false, false}};
  for (const auto& c : cases) {
    // Copies the wide name character by character into a narrow string, which works because the
    // type names are plain ASCII.
    SCOPED_TRACE(testing::Message() << std::string(c.row.type, c.row.type + std::wcslen(c.row.type)));
    IndicatorCtrl* p = Make(c.row.type, c.row.type);
    Feed(p);
    GraphDSeries* s = p->OwnSeries();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(c.signals, p->CommandTable().Find(32827) != nullptr);
    EXPECT_EQ(c.smoothing, p->CommandTable().Find(32829) != nullptr);
    if (c.signals) {
      ChartCmdState before = State(p, 32827);
      EXPECT_TRUE(before.enabled);
      EXPECT_EQ(0, before.check);
      // Buy goes on, sell goes on, then buy goes off again. Checking the sell item while only buy
      // is on shows that the two switches do not share a state.
      p->OnChartCommand(32827);
      EXPECT_EQ(1, s->GetBuySignals());
      EXPECT_EQ(1, State(p, 32827).check);
      EXPECT_EQ(0, State(p, 32828).check);
      p->OnChartCommand(32828);
      EXPECT_EQ(1, s->GetSellSignals());
      p->OnChartCommand(32827);
      EXPECT_EQ(0, s->GetBuySignals());
    }
    if (c.smoothing) {
      OscSeriesCore* core = OscCoreOf(s);
      ASSERT_NE(nullptr, core);
      // The starting value is read, not assumed, so the check holds whichever way a series begins:
      // a nonzero value must become 0, and 0 must become 1.
      const std::uint32_t was = core->GetSmoothing();
      EXPECT_EQ(was ? 1 : 0, State(p, 32829).check);
      p->OnChartCommand(32829);
      EXPECT_EQ(was ? 0u : 1u, core->GetSmoothing());
      EXPECT_EQ(was ? 0 : 1, State(p, 32829).check);
    }
    // Without the series the items are disabled and unchecked.
    if (c.signals) {
      // The series is reachable both through the form and through mainSeries, so both ways are
      // cut. Nothing after this point may use `s`.
      p->GetGraphForm()->RemoveDSeries(c.row.type);
      p->mainSeries = nullptr;
      // State() also reports disabled when the pane does not handle the update, so this holds
      // whether the handler disables the item or declines it.
      ChartCmdState gone = State(p, 32827);
      EXPECT_FALSE(gone.enabled);
      EXPECT_EQ(0, gone.check);
      EXPECT_EQ(1, p->OnChartCommand(32827));  // routed, does nothing
    }
  }
}

// Each command names a style, 32853 style 6 and 32857 style 1. Given while its own style is on, a
// command goes to the other one; otherwise it sets its own. So 32853 takes 6 to 1 and then 1 to 6,
// and from 8 it goes to 6.
TEST_F(PanesRouting, AroonStyleCommandsSwitchBetweenOneAndSix) {
  IndicatorCtrl* p = Make(L"Aroon");
  GraphDSeries* s = p->OwnSeries();
  ASSERT_EQ(6, s->GetDrawStyle());
  EXPECT_EQ(1, State(p, 32853).check);  // up and down lines
  EXPECT_EQ(0, State(p, 32857).check);
  p->OnChartCommand(32853);
  EXPECT_EQ(1, s->GetDrawStyle());
  EXPECT_EQ(0, State(p, 32853).check);
  EXPECT_EQ(1, State(p, 32857).check);
  p->OnChartCommand(32853);
  EXPECT_EQ(6, s->GetDrawStyle());
  p->OnChartCommand(32857);
  EXPECT_EQ(1, s->GetDrawStyle());
  p->OnChartCommand(32857);
  EXPECT_EQ(6, s->GetDrawStyle());
  // From another style each goes to the style it names.
  s->SetDrawStyle(8);
  p->OnChartCommand(32857);
  EXPECT_EQ(1, s->GetDrawStyle());
  s->SetDrawStyle(8);
  p->OnChartCommand(32853);
  EXPECT_EQ(6, s->GetDrawStyle());
}

// Two receivers stand for the two ends of the exchange: the stack, which is asked to start an
// inspection, and the driver, which runs one and is told to stop. Separate lists show which of
// them a notice reached.
TEST_F(PanesRouting, InspectPostsToTheStackToStartAndToTheInspectionToEnd) {
  NoticeReceiver stack, driver;
  hub.RegisterTarget(&stack, 4);
  hub.RegisterTarget(&driver, 5);
  ASSERT_EQ(1, ZypmsgSinkRegister(stackSink, &stack, CSTK_INSPECT));
  const std::uint32_t driverSink = driver.CreateTargetSink(L"Inspect_Sink");
  ASSERT_EQ(1, ZypmsgSinkRegister(driverSink, &driver, CSTK_INSPECT));
  for (const IndicatorRow* row : {&PaneRow_ADX(), &PaneRow_MACD(), &PaneRow_ROC()}) {
    SCOPED_TRACE(testing::Message() << std::string(row->type, row->type + std::wcslen(row->type)));
    // Both receivers outlive the loop's panes, so their lists are emptied for each row; the exact
    // counts below depend on it.
    stack.inspects.clear();
    driver.inspects.clear();
    IndicatorCtrl* p = Make(row->type, row->type);
    // Without its label the command does nothing and its item keeps its state.
    ChartCmdState none(row->labelInspect);
    // The update handler is called directly because State() would itself set `enabled` to false
    // when the pane declines, and that would hide whether the handler touched the item.
    none.enabled = false;
    p->OnUpdateChartCommand(none);
    EXPECT_FALSE(none.enabled);
    p->OnChartCommand(row->labelInspect);
    // Delivers what was posted. Without it the list would be empty even if the command had wrongly
    // sent a notice.
    Pump();
    EXPECT_TRUE(stack.inspects.empty());
    Feed(p);
    EXPECT_TRUE(State(p, row->labelInspect).enabled);
    // A wrong name is planted so that the check below can show that the command sets
    // mainSeriesName back to the pane's own series.
    p->mainSeriesName = L"Other";
    p->OnChartCommand(row->labelInspect);
    Pump();
    ASSERT_EQ(1u, stack.inspects.size());
    EXPECT_EQ(stackSink, stack.inspects[0]);
    EXPECT_EQ(row->type, p->mainSeriesName);
    // While an inspection runs: to its sink with 0.
    p->On_Inspect(driverSink, 1);
    // The same command now takes the other path: the driver gets one notice with 0, and the
    // stack's count stays at 1 because nothing new may go there.
    p->OnChartCommand(row->labelInspect);
    Pump();
    ASSERT_EQ(1u, driver.inspects.size());
    EXPECT_EQ(0u, driver.inspects[0]);
    EXPECT_EQ(1u, stack.inspects.size());
    // Ends the inspection state on this pane before the next row; the pane itself stays registered
    // until TearDown.
    p->On_Inspect(0, 0);
  }
  // The receivers are locals of the test, so they must leave the hub before they go out of scope.
  hub.RemoveTarget(&stack);
  hub.RemoveTarget(&driver);
}

TEST_F(PanesRouting, RightClickChoosesAsTheMemberDoes) {
  // The map below is walked in this order, and a failure prints the number: "case 4" is DTool and
  // "case 9" is LabelRect, counting from 0.
  enum Case { OwnLabel, OtherLabelOwnMenu, OtherLabelNoMenu, MarkupLabelHit, DTool, HTool, DCurve, Markup, Series, LabelRect, Graph, Axis, Keyboard };
  struct Row {
    const IndicatorRow& row;
    std::map<Case, PaneMenu> want;  // cases not listed: as the frame
  };
  // The menu expected where a row names no exception. HTool and LabelRect map to Chart because a
  // pane without a rule for them goes on to the plain click in the graph.
  const std::map<Case, PaneMenu> frame = {
      {OwnLabel, PaneMenu::LabelPopup}, {OtherLabelOwnMenu, PaneMenu::LabelOwn}, {OtherLabelNoMenu, PaneMenu::Chart},
      {MarkupLabelHit, PaneMenu::LabelOwn},
      {DTool, PaneMenu::DTool},         {HTool, PaneMenu::Chart},                {DCurve, PaneMenu::DCurve},
      {Markup, PaneMenu::Markup},       {Series, PaneMenu::Series},              {LabelRect, PaneMenu::Chart},
      {Graph, PaneMenu::Chart},         {Axis, PaneMenu::Axis},                  {Keyboard, PaneMenu::None}};
  // Each row lists its departures from the table above. For MACD, HTool and LabelRect come from
  // the row, while DTool is not listed and so falls back to PaneMenu::DTool.
  const Row rows[] = {
      {PaneRow_ADX(), {{HTool, PaneMenu::HTool}}},
      {PaneRow_MACD(), {{HTool, PaneMenu::HTool}, {LabelRect, PaneMenu::LabelRect}}},
      {PaneRow_ATR(), {{LabelRect, PaneMenu::LabelRect}}},
      {PaneRow_Coppock(), {{LabelRect, PaneMenu::LabelRect}}},
      {PaneRow_DPO(), {{LabelRect, PaneMenu::LabelRect}}},
      {PaneRow_PPO(), {{LabelRect, PaneMenu::LabelRect}}},
      {PaneRow_ROC(), {{LabelRect, PaneMenu::LabelRect}, {MarkupLabelHit, PaneMenu::MarkupLabel}}},
      {PaneRow_CCI(), {}},
      {PaneRow_Aroon(), {}},
      {PaneRow_EhlerFT(), {}},
      {PaneRow_KST(), {}},
      {PaneRow_PMO(), {}},
      {PaneRow_Ratio(), {}},
      {PaneRow_RSI(), {{HTool, PaneMenu::HTool}}},
      {PaneRow_StochRSI(), {}},
      {PaneRow_SLOPE(), {{LabelRect, PaneMenu::LabelRect}}},
      {PaneRow_STO(), {}},
      {PaneRow_WmR(), {}},
      {PaneRow_VORTEX(), {}},
      // Any label without a menu of its own gets pop-up 0, whatever its name.
      {PaneRow_MSA(), {{OtherLabelNoMenu, PaneMenu::LabelPopup}}},
      {PaneRow_PBars(), {{OtherLabelNoMenu, PaneMenu::LabelPopup}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.row.type, r.row.type + std::wcslen(r.row.type)));
    FakeHitPane* p = MakeFake(r.row);
    GraphForm* form = p->GetGraphForm();
    GraphLabel* own = p->OwnLabel();
    ASSERT_NE(nullptr, own);
    // A fixed rectangle makes the LabelRect case independent of font and layout: its centre is
    // (70, 20). That case sets no label hit, so the pane can go by the rectangle alone.
    own->SetObjectRect(CRect(20, 10, 120, 30));
    const CRect graph = form->GetClientRectGraphOS();
    ASSERT_GT(graph.Width() * graph.Height(), 0);
    auto* other = Keep(new GraphLabel(p->OwnSeries(), L"Other", nullptr));
    auto* markupLabel = Keep(new MarkupLabel(p->OwnSeries()));
    // This one object serves as tool, curve and markup in turn. The expected menu depends on which
    // field of Hits holds it, not on what it is.
    auto* markup = Keep(new GraphMarkupEvents(L"Events"));
    GraphAxis* axis = form->SelectAxis(GS_LEFT);
    // Near the bottom right corner, away from the label's rectangle, so the other cases inside the
    // graph are not mistaken for a click on the label.
    const CPoint inGraph(graph.right - 5, graph.bottom - 5);
    for (const auto& [c, fallback] : frame) {
      const PaneMenu want = r.want.count(c) ? r.want.at(c) : fallback;
      p->hits = Hits{};
      CPoint at = inGraph;
      bool keyboard = false;
      switch (c) {
        case OwnLabel: p->hits.label = own; break;
        case OtherLabelOwnMenu: p->hits.label = other; p->hits.ownMenu = true; break;
        case OtherLabelNoMenu: p->hits.label = other; break;
        // Has a menu of its own like OtherLabelOwnMenu, so a different answer from ROC can come
        // only from the label being a markup label.
        case MarkupLabelHit: p->hits.label = markupLabel; p->hits.ownMenu = true; break;
        case DTool: p->hits.dtool = markup; break;
        case HTool: p->hits.htool = markup; break;
        case DCurve: p->hits.dcurve = markup; break;
        case Markup: p->hits.markup = markup; break;
        case Series: p->hits.series = p->OwnSeries(); break;
        case LabelRect: at = Centre(own->GetObjectRect()); break;
        case Graph: break;
        // The point lies outside the graph, so the answer has to come from the axis hit and not
        // from the rule for the plot.
        case Axis: p->hits.axis = axis; at = CPoint(-5, -5); break;
        // Same point as Graph with nothing hit; the keyboard flag alone turns the answer from
        // Chart into None.
        case Keyboard: keyboard = true; break;
      }
      ChartMenu menu;
      EXPECT_EQ(want, p->ContextMenuAt(at, keyboard, menu)) << "case " << c;
      // The label's pop-up is the same whether the label was hit or the click merely fell in its
      // rectangle, so both results must carry the commands of pop-up 0.
      if (want == PaneMenu::LabelPopup || want == PaneMenu::LabelRect) {
        EXPECT_EQ(p->Popup(0).Commands(), menu.Commands());
      }
      if (want == PaneMenu::Chart) {
        EXPECT_TRUE(menu.Has(r.row.chartProperties));
      }
      if (want == PaneMenu::MarkupLabel) {
        EXPECT_TRUE(menu.Has(chartcmd::kMarkupLabelProperties));
      }
    }
  }
}

// Most cases set two hits, the expected one and the next in line, which fixes the order: label,
// markup, axis, DTool, DCurve, series. With no hit, a point in the graph gives the chart page and
// a point outside it an empty one.
TEST_F(PanesRouting, LeftClickShowsThePageOfTheFirstHit) {
  enum Case { Label, MarkupOverAxis, Axis, DTool, HTool, DCurve, Series, Graph, Outside };
  const std::map<Case, PanePage> frame = {{Label, PanePage::Label},   {MarkupOverAxis, PanePage::Markup},
                                          {Axis, PanePage::Axis},     {DTool, PanePage::DTool},
                                          {HTool, PanePage::Chart},   {DCurve, PanePage::DCurve},
                                          {Series, PanePage::Series}, {Graph, PanePage::Chart},
                                          {Outside, PanePage::Empty}};
  const struct {
    const IndicatorRow& row;
    bool harmonic;
  } rows[] = {{PaneRow_ADX(), true}, {PaneRow_MACD(), true}, {PaneRow_Aroon(), false}, {PaneRow_ATR(), false},
              {PaneRow_CCI(), false},  {PaneRow_RSI(), true},  {PaneRow_StochRSI(), false}, {PaneRow_STO(), false},
              {PaneRow_MSA(), false},  {PaneRow_WmR(), false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::string(r.row.type, r.row.type + std::wcslen(r.row.type)));
    FakeHitPane* p = MakeFake(r.row);
    const CRect graph = p->GetGraphForm()->GetClientRectGraphOS();
    auto* markup = Keep(new GraphMarkupEvents(L"Events"));
    for (const auto& [c, fallback] : frame) {
      PanePage want = fallback;
      if (c == HTool && r.harmonic) want = PanePage::HTool;
      p->hits = Hits{};
      CPoint at(graph.right - 5, graph.bottom - 5);
      switch (c) {
        case Label: p->hits.label = p->OwnLabel(); p->hits.markup = markup; break;
        case MarkupOverAxis: p->hits.markup = markup; p->hits.axis = p->GetGraphForm()->SelectAxis(GS_LEFT); break;
        case Axis: p->hits.axis = p->GetGraphForm()->SelectAxis(GS_LEFT); p->hits.dtool = markup; break;
        case DTool: p->hits.dtool = markup; p->hits.dcurve = markup; break;
        // Rows with `harmonic` false get no hit here, so for them this case is a plain click in
        // the graph and expects the chart page.
        case HTool: p->hits.htool = r.harmonic ? markup : nullptr; break;
        case DCurve: p->hits.dcurve = markup; p->hits.series = p->OwnSeries(); break;
        case Series: p->hits.series = p->OwnSeries(); break;
        case Graph: break;
        case Outside: at = CPoint(-5, -5); break;
      }
      // The port is shared by all panes and clicks of the test, so binds are compared with the
      // count just before the click. An empty page still costs exactly one bind.
      const int binds = port.binds;
      p->OnLButtonUpAt(0, at);
      EXPECT_EQ(want, p->LastClickPage()) << "case " << c;
      if (want == PanePage::Chart) {
        EXPECT_TRUE(zprops::SameGuid(p->ChartPageGuid(), port.guid));
      }
      if (want == PanePage::Empty) {
        EXPECT_EQ(binds + 1, port.binds);
      }
    }
    // No properties pane: no hit test at all.
    port.available = false;
    // A label is set so that a click which did look for hits would report the Label page; Skipped
    // shows that the pane stopped before that.
    p->hits.label = p->OwnLabel();
    p->OnLButtonUpAt(0, CPoint(10, 10));
    EXPECT_EQ(PanePage::Skipped, p->LastClickPage());
    // The next row uses the same port and expects pages to be shown again.
    port.available = true;
  }
}

TEST_F(PanesRouting, ChartPageEditsByStrategy) {
  const struct {
    const IndicatorRow& row;
    const wchar_t* field;
    int want;
    int probesOffered;  // how many of the two probe series were asked
  } cases[] = {
      // The frame: "Whatever" applied nowhere, everything answers 1, series never asked.
      {PaneRow_ADX(), L"WHATEVER", 1, 0},
      {PaneRow_ADX(), L"Nobody", 1, 0},
      {PaneRow_ADX(), L"Wiki", 1, 0},
      // MACD and PPO: the chain's result; unclaimed fields go to every series until one takes it.
      {PaneRow_MACD(), L"Wiki", 1, 0},
      {PaneRow_MACD(), L"Whatever", 0, 2},
      {PaneRow_MACD(), L"TakenBySecond", 1, 2},
      {PaneRow_PPO(), L"Nobody", 0, 2},
      {PaneRow_PPO(), L"TakenByFirst", 1, 1},
      // CCI: "?Whatever?" taken unapplied, else control, form, own series.
      {PaneRow_CCI(), L"?whatever?", 1, 0},
      {PaneRow_CCI(), L"Whatever", 0, 0},
      {PaneRow_CCI(), L"Wiki", 1, 0},
      {PaneRow_Volume(), L"?WHATEVER?", 1, 0},
      {PaneRow_Volume(), L"Whatever", 0, 0},
      {PaneRow_Shorts(), L"?whatever?", 1, 0},
      {PaneRow_Shorts(), L"Wiki", 1, 0},
      // SLOPE as MACD; RSI, WmR and the price-display panes as CCI; STO and TRIX as the frame.
      {PaneRow_SLOPE(), L"Nobody", 0, 2},
      {PaneRow_SLOPE(), L"TakenBySecond", 1, 2},
      {PaneRow_RSI(), L"?Whatever?", 1, 0},
      {PaneRow_RSI(), L"Nobody", 0, 0},
      {PaneRow_WmR(), L"?whatever?", 1, 0},
      {PaneRow_WmR(), L"Wiki", 1, 0},
      {PaneRow_MSA(), L"Nobody", 0, 0},
      {PaneRow_PBars(), L"?WHATEVER?", 1, 0},
      {PaneRow_STO(), L"Nobody", 1, 0},
      {PaneRow_TRIX(), L"Whatever", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.row.type, c.row.type + std::wcslen(c.row.type)) << " "
                                    << std::string(c.field, c.field + std::wcslen(c.field)));
    IndicatorCtrl* p = Make(c.row.type, c.row.type);
    auto* first = new ProbeSeries(L"ProbeA", L"TakenByFirst");
    auto* second = new ProbeSeries(L"ProbeB", L"TakenBySecond");
    // The form's reference keeps each probe alive after Release, which is why the counters can
    // still be read below. They are attached first to second, and the expected counts rely on
    // their being asked in that order.
    for (ProbeSeries* s : {first, second}) {
      p->GetGraphForm()->AttachDSeries(s, L"Period", c.row.type);
      s->Release();
    }
    p->OnChartProperties();
    // All cases send the same value, so the field's name alone decides who takes the edit.
    QevmsgField tree(c.field, QevmsgData(L"https://example.org", hvx::kWText2));
    EXPECT_EQ(c.want, p->On_ZypmsgProperties(&tree, 0, 0));
    // Counts probes asked, not calls. For MACD, "TakenBySecond" is refused by the first and taken
    // by the second, giving 2; for PPO, "TakenByFirst" stops at the first, giving 1.
    EXPECT_EQ(c.probesOffered, (first->offered ? 1 : 0) + (second->offered ? 1 : 0));
    // Without a properties pane nothing is applied.
    port.available = false;
    // Expects 0 for ADX, STO and TRIX too, which otherwise answer 1 to every field tried here, so
    // the check for the properties pane has to come before each strategy.
    EXPECT_EQ(0, p->On_ZypmsgProperties(&tree, 0, 0));
    port.available = true;
    // Must follow the last look at the probes, since dropping the pane may free its form and the
    // series in it.
    Drop(p);
  }
}

TEST_F(PanesRouting, PropertyCommandsNeedTheirPaneAndLabel) {
  IndicatorCtrl* p = Make(L"Coppock");
  // Chart properties without a properties pane: nothing bound, nothing filled.
  port.available = false;
  p->OnChartCommand(32881);
  // An absolute 0 works here because nothing in this test has been bound to the port yet. The
  // command stays enabled all the same: a missing properties pane does not grey it out.
  EXPECT_EQ(0, port.binds);
  EXPECT_TRUE(State(p, 32881).enabled);
  port.available = true;
  // The label page before the label exists: no context label.
  p->OnChartCommand(32880);
  EXPECT_EQ(nullptr, p->contextObject);
  Feed(p);
  p->OnChartCommand(32880);
  EXPECT_EQ(p->OwnLabel(), p->contextObject);
}

// Command 32937 stands in two pop-ups, as "Quotient..." in the label's and as "Hide" in the other.
// Its one handler hides the pane, so the item is disabled in the label's states while the command
// itself keeps working.
TEST_F(PanesRouting, RatioQuotientIsDeadInTheLabelPopupAndHideStillHides) {
  NoticeReceiver stack;
  hub.RegisterTarget(&stack, 4);
  ASSERT_EQ(1, ZypmsgSinkRegister(stackSink, &stack, CSTK_REQUEST));
  IndicatorCtrl* p = Make(L"Ratio");
  for (const ChartCmdState& s : p->LabelPopupStates())
    if (s.Id() == 32937) {
      EXPECT_FALSE(s.enabled);
    }
  // Also shows that the item exists in pop-up 0; the loop above checks nothing if no state carries
  // that id.
  EXPECT_EQ(L"Quotient...", p->Popup(0).Find(32937)->text);
  EXPECT_EQ(L"Hide", p->Popup(1).Find(32937)->text);
  p->OnChartCommand(32937);
  Pump();
  ASSERT_EQ(1u, stack.requests.size());
  EXPECT_EQ(L"Hide", stack.requests[0]);
  hub.RemoveTarget(&stack);
}

// The volume and short-position panes never offer pop-up 0 for their label: it shows its own.
TEST_F(PanesRouting, VolumeAndShortsLabelsAlwaysShowTheirOwnMenu) {
  // CCI is the contrast: with the very same hit, its own label offering a menu, it still shows
  // pop-up 0.
  for (const IndicatorRow* row : {&PaneRow_Volume(), &PaneRow_Shorts(), &PaneRow_CCI()}) {
    FakeHitPane* p = MakeFake(*row);
    p->hits = Hits{};
    p->hits.label = p->OwnLabel();
    p->hits.ownMenu = true;
    ChartMenu menu;
    const PaneMenu want = row == &PaneRow_CCI() ? PaneMenu::LabelPopup : PaneMenu::LabelOwn;
    EXPECT_EQ(want, p->ContextMenuAt(CPoint(5, 5), false, menu)) << row->type;
  }
}
