// Placing, pasting and picking tools and curve fits on a pane, the mouse's notices and the
// replay keys. The tools are the form tests' stand-ins, built through the containers' registry.
#include <wx/defs.h>

#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/tests/form_stubs.h"

using namespace formtest;

namespace {

// Stands in for the chart stack at the far end of the sink. It keeps four kinds of notice as plain
// triples, so a test can compare whole sequences, order included, with what it expects.
class NoticeReceiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(NoticeReceiver, ZypeerTarget)
 public:
  struct Notice {
    std::uint32_t code;
    std::uint64_t w;
    std::int64_t l;
    // Member-wise equality is what lets EXPECT_EQ compare whole vectors of notices.
    bool operator==(const Notice&) const = default;
  };
  // All four handlers end here and put back the code that the map has already used for dispatch,
  // so notices of different kinds share one list in arrival order. The result is 1 for each of
  // them.
  int Take(std::uint32_t code, std::uint64_t w, std::int64_t l) {
    got.push_back({code, w, l});
    return 1;
  }
  int On_DTool(std::uint64_t w, std::int64_t l) { return Take(CSTK_DTOOL, w, l); }
  int On_HTool(std::uint64_t w, std::int64_t l) { return Take(CSTK_HTOOL, w, l); }
  int On_DCurve(std::uint64_t w, std::int64_t l) { return Take(CSTK_DCURVE, w, l); }
  int On_Cursor(std::uint64_t w, std::int64_t l) { return Take(CSTK_CURSOR, w, l); }
  // Grows until Delivered() swaps it out or a test clears it.
  std::vector<Notice> got;
};

// Three of the four maps are empty. The receiver hears only the codes listed in its sink map, so a
// test that needs another notice must add both a handler and an entry there.
BEGIN_ZYPEER_MSGMAP(NoticeReceiver)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SYSMAP(NoticeReceiver)
END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(NoticeReceiver)
END_ZYPEER_CONMAP()
BEGIN_ZYPEER_SNKMAP(NoticeReceiver)
    ZYP_ON_SNC(CSTK_DTOOL, On_DTool)
    ZYP_ON_SNC(CSTK_HTOOL, On_HTool)
    ZYP_ON_SNC(CSTK_DCURVE, On_DCurve)
    ZYP_ON_SNC(CSTK_CURSOR, On_Cursor)
END_ZYPEER_SNKMAP()

const wchar_t* const kDToolAttrs[] = {L"$DToolLine",    L"$DToolWedge",   L"$Fibonacci",  L"$FibiHorz",
                                      L"$FibiFans",     L"$TrendSRBar",   L"$TrendPBar",  L"$DToolCircle",
                                      L"$DToolEllipse", L"$DToolBlock",   L"$DToolTag",   L"$DToolNotes",
                                      L"$DToolFlag",    L"$DToolChannel"};

// Tools that remember where the pane moved them.
template <typename Stub>
struct Moving : Stub {
  using Stub::Stub;
  // Keeps only the last point. The start value (-1, -1) lies off the pane, so a tool that was
  // never moved cannot pass for one placed at the click point.
  void DoMouseMove(CDC*, plat::Graphics*, const CPoint& p) override { at = p; }
  CPoint at{-1, -1};
};

// Sets up a pane whose form holds the three tool containers under test, with the receiver
// listening on the stack's sink. Tests reach into the pane's fields to see what is being placed,
// and call Delivered() to see what was posted.
class PlacingTest : public PaneTest {
 protected:
  // The receiver is made a target of the hub before it is registered on the sink, and the pane has
  // its form before the containers are attached. The log is cleared last, so entries made during
  // set-up do not show up in a test.
  void SetUp() override {
    PaneTest::SetUp();
    hub.RegisterTarget(&receiver, 4);
    ASSERT_EQ(1, ZypmsgSinkRegister(stackSink, &receiver, 0));
    pane = NewPane();
    pane->live = true;
    form = new GraphForm(L"GraphForm", CRect(0, 0, 400, 200));
    form->CreateGridProps(nullptr, chart);
    pane->AttachForm(form);
    dtools = form->AttachDTools(new GraphFormDTools(L"DTools"), L"Date", L"Price");
    htools = form->AttachHTools(new GraphFormHTools(L"HTools"), L"Date", L"Price");
    dcurves = form->AttachDCurves(new GraphFormDCurves(L"DCurves"), L"Date", L"Price");
    // Drops the reference each container was created with. From here on dtools, htools and dcurves
    // are borrowed pointers, good for as long as the form keeps the containers.
    for (GraphObject* c : {static_cast<GraphObject*>(dtools), static_cast<GraphObject*>(htools),
                           static_cast<GraphObject*>(dcurves)})
      c->Release();  // the form keeps them
    Log().clear();
  }
  // Takes the pane off the tab before giving up its reference, then cancels the sink registration
  // before the receiver leaves the hub. The base tear-down comes last, as hub, tab and sink are
  // still used above it.
  void TearDown() override {
    tab.RemoveTarget(pane);
    pane->Release();
    ZypmsgSinkCancel(stackSink, &receiver, 0);
    hub.RemoveTarget(&receiver);
    PaneTest::TearDown();
  }
  // Pumps first, because notices are queued rather than run at once, then empties the list. Each
  // call thus returns only what arrived since the previous one, and tests also call it just to
  // drop earlier notices.
  std::vector<NoticeReceiver::Notice> Delivered() {
    Pump();
    return std::exchange(receiver.got, {});
  }
  QevmsgField chart{L"Chart"};
  NoticeReceiver receiver;
  RecordingCtrl* pane = nullptr;
  GraphForm* form = nullptr;
  GraphFormDTools* dtools = nullptr;
  GraphFormHTools* htools = nullptr;
  GraphFormDCurves* dcurves = nullptr;
  // Lets the container build stubs for these attributes, which is why the tests may cast
  // dtoolDrawn to StubDTool. A kind added to kDToolAttrs needs an entry here as well.
  ScopedKinds<GraphFormDTools, StubDTool> dkinds{L"$DToolLine",    L"$DToolWedge",   L"$Fibonacci",  L"$FibiHorz",
                                                 L"$FibiFans",     L"$TrendSRBar",   L"$TrendPBar",  L"$DToolCircle",
                                                 L"$DToolEllipse", L"$DToolBlock",   L"$DToolTag",   L"$DToolNotes",
                                                 L"$DToolFlag",    L"$DToolChannel"};
  ScopedKinds<GraphFormHTools, StubHTool> hkinds{L"$HToolBullxabcd", L"$HToolBearish"};
  ScopedKinds<GraphFormDCurves, StubDCurve> ckinds{L"$DCurveLinear", L"$DCurveLPPL"};
};

}  // namespace

TEST_F(PlacingTest, EveryKindPlacesItsToolAndZeroEndsIt) {
  // Runs parallel to kDToolAttrs, so the order matters: index 7 pairs 128 with $DToolCircle, and
  // index 13 pairs 0x4000 with $DToolChannel. The values are single bits, with 0x2000 left out.
  const std::uint32_t kinds[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 0x4000};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    pane->DToolItemEoD(kinds[i]);
    auto* tool = static_cast<StubDTool*>(pane->dtoolDrawn);
    ASSERT_NE(nullptr, tool) << kinds[i];
    EXPECT_EQ(kDToolAttrs[i], tool->Kind());
    EXPECT_EQ(form, tool->form);
    pane->DToolItemEoD(1);  // a second start while placing changes nothing
    EXPECT_EQ(tool, pane->dtoolDrawn);
    pane->DToolItemEoD(0);
    EXPECT_EQ(nullptr, pane->dtoolDrawn);
  }
  // Values that name no tool: zero, two kinds combined (3 is 1 and 2), the gap at 0x2000, and the
  // bit above the last kind.
  for (std::uint32_t none : {0u, 3u, 0x2000u, 0x8000u}) {
    pane->DToolItemEoD(none);
    EXPECT_EQ(nullptr, pane->dtoolDrawn) << none;
  }
  // The harmonic kinds are tried at the edges of their ranges: 1 and 9 give the bullish attribute,
  // 11 and 19 the bearish one, while 0, 10 and 20 start nothing.
  const struct {
    std::uint32_t kind;
    const wchar_t* attr;
  } harmonics[] = {{1, L"$HToolBullxabcd"}, {9, L"$HToolBullxabcd"}, {10, nullptr}, {11, L"$HToolBearish"},
                   {19, L"$HToolBearish"}, {20, nullptr}, {0, nullptr}};
  for (const auto& h : harmonics) {
    pane->HToolItemEoD(h.kind);
    auto* tool = static_cast<StubHTool*>(pane->htoolDrawn);
    if (!h.attr) {
      EXPECT_EQ(nullptr, tool) << h.kind;
      continue;
    }
    ASSERT_NE(nullptr, tool) << h.kind;
    EXPECT_EQ(h.attr, tool->Kind());
    // Ends this placing so that the next row starts with no harmonic in hand; otherwise a leftover
    // tool could be mistaken for the new one.
    pane->HToolItemEoD(0);
  }
  pane->DCurveItemEoD(2);
  ASSERT_NE(nullptr, pane->dcurveDrawn);
  // The curve knows its container while it is still being placed, before any button-up has
  // attached it.
  EXPECT_EQ(dcurves, static_cast<StubDCurve*>(pane->dcurveDrawn)->container);
  pane->DCurveItemEoD(0);
  pane->DCurveItemEoD(3);
  EXPECT_EQ(nullptr, pane->dcurveDrawn);
}

// The first button-up hands the tool to its container and clears dtoolDrawn, so the second finds
// nothing to attach. That is why two clicks leave a count of one and a single notice.
TEST_F(PlacingTest, ButtonUpAttachesANewToolOnce) {
  pane->DToolItemEoD(0x4000);
  pane->OnLButtonUpAt(0, CPoint(50, 50));
  EXPECT_EQ(nullptr, pane->dtoolDrawn);
  EXPECT_EQ(1, dtools->GetCount());
  pane->OnLButtonUpAt(0, CPoint(50, 50));
  EXPECT_EQ(1, dtools->GetCount());
  EXPECT_EQ((std::vector<NoticeReceiver::Notice>{{CSTK_DTOOL, 0, 0}}), Delivered());

  pane->HToolItemEoD(12);
  pane->OnLButtonUpAt(0, CPoint(50, 50));
  EXPECT_EQ(1, htools->GetCount());
  EXPECT_EQ((std::vector<NoticeReceiver::Notice>{{CSTK_HTOOL, 0, 0}}), Delivered());
}

TEST_F(PlacingTest, PastedSetLandsWholeWithANoticePerTool) {
  // Replaces the fixture's makers for these kinds during this test. The casts to Moving below
  // depend on it, since the fixture's own makers build plain stubs.
  ScopedKinds<GraphFormDTools, Moving<StubDTool>> moving{L"$DToolChannel", L"$DToolFlag", L"$DToolLine"};
  ScopedKinds<GraphFormHTools, Moving<StubHTool>> movingH{L"$HToolBullxabcd", L"$HToolBearish"};
  // The paste takes its position from here, not from an argument, so it must be set before either
  // paste call.
  pane->contextPoint = CPoint(123, 45);
  QevmsgField tree(L"GraphDTools");
  // $Mystery has no maker in this test and is passed over without stopping the paste: four items
  // go in, three tools come out, and their order is kept.
  for (const wchar_t* attr : {L"$DToolChannel", L"$Mystery", L"$DToolFlag", L"$DToolLine"}) {
    QevmsgField item = tree.r_Desc().PushBack(L"Item", QevmsgData(L"x"));
    item.r_Attr().DeclareItem(attr);
  }
  EXPECT_EQ(3, pane->PasteDTools(tree));
  ASSERT_EQ(3, dtools->GetCount());
  std::vector<std::wstring> kinds;
  for (auto pos = dtools->EnumItems(); pos;) kinds.push_back(static_cast<StubDTool*>(dtools->GetNextItem(pos))->Kind());
  EXPECT_EQ((std::vector<std::wstring>{L"$DToolChannel", L"$DToolFlag", L"$DToolLine"}), kinds);
  for (auto pos = dtools->EnumItems(); pos;) {
    auto* t = static_cast<Moving<StubDTool>*>(dtools->GetNextItem(pos));
    EXPECT_EQ(CPoint(123, 45), t->at) << t->Kind();  // at the click point, out of editing
    EXPECT_EQ(0, t->IsItemEdit());
  }
  // Reading the notices here also empties the list, so the harmonic paste below is checked against
  // its own two alone.
  EXPECT_EQ(3u, Delivered().size());
  // Pasted tools go straight into the container and leave no placing in progress.
  EXPECT_EQ(nullptr, pane->dtoolDrawn);

  QevmsgField harmonics(L"GraphHTools");
  for (const wchar_t* attr : {L"$HToolBullxabcd", L"$HToolBearish"}) {
    QevmsgField item = harmonics.r_Desc().PushBack(L"Item", QevmsgData(L"x"));
    item.r_Attr().DeclareItem(attr);
  }
  EXPECT_EQ(2, pane->PasteHTools(harmonics));
  EXPECT_EQ(2, htools->GetCount());
  for (auto pos = htools->EnumItems(); pos;)
    EXPECT_EQ(CPoint(123, 45), static_cast<Moving<StubHTool>*>(htools->GetNextItem(pos))->at);
  EXPECT_EQ((std::vector<NoticeReceiver::Notice>{{CSTK_HTOOL, 0, 0}, {CSTK_HTOOL, 0, 0}}), Delivered());
  // A tree of another name pastes nothing.
  EXPECT_EQ(0, pane->PasteDTools(harmonics));
}

// The same point is pressed twice, first with no key flag and then with 0x4, the Shift flag, so
// only the key can account for the difference. The Control flag, 0x8, is used in the curve and
// edit-step test.
TEST_F(PlacingTest, OnlyShiftOrControlPicksAPlacedTool) {
  auto* t = new StubDTool(L"DTools", L"TLine", L"$DToolLine");
  t->CreateGridProps(form, chart);
  // The stub's hit box; the press at (20, 20) falls inside it.
  t->hit = CRect(10, 10, 60, 60);
  dtools->AttachItem(t);
  t->Release();
  pane->OnLButtonDownAt(0, CPoint(20, 20));
  EXPECT_EQ(nullptr, pane->dtoolDrawn);
  EXPECT_TRUE(Delivered().empty());
  pane->OnLButtonDownAt(0x4, CPoint(20, 20));
  EXPECT_EQ(t, pane->dtoolDrawn);
  // A pick posts 1 in both values, whereas attaching a newly placed tool posts zeros.
  EXPECT_EQ((std::vector<NoticeReceiver::Notice>{{CSTK_DTOOL, 1, 1}}), Delivered());
}

TEST_F(PlacingTest, MovesPostOnlyWithADriver) {
  pane->OnMouseMoveAt(0, CPoint(30, 40));
  EXPECT_TRUE(Delivered().empty());
  pane->On_CtrlChart(1, stackSink);
  // Drops what has already come in, so the next check sees the cursor notice alone.
  receiver.got.clear();
  pane->OnMouseMoveAt(0, CPoint(30, 40));
  EXPECT_EQ((std::vector<NoticeReceiver::Notice>{{CSTK_CURSOR, 30, 40}}), Delivered());
  // While a tool is being clicked in, the crosshair does not follow this pane's moves.
  pane->On_InspectCtrl(1, 2);
  // The point differs from the previous one, so the silence cannot be put down to a pointer that
  // did not move.
  pane->OnMouseMoveAt(0, CPoint(31, 41));
  EXPECT_TRUE(Delivered().empty());
}

// The lookup finds no series in this fixture and returns null. The tool still being in hand
// afterwards shows that the queue was not pumped inside the call; Delivered() then pumps it, and
// the same notice reaches both the receiver and the pane, which ends the placing.
TEST_F(PlacingTest, SeriesLookupRunsNoQueuedNotice) {
  pane->DToolItemEoD(1);
  tab.PostZypeerSnc(stackSink, CSTK_DTOOL, 0, 0);  // would end the placing if it ran now
  EXPECT_EQ(nullptr, pane->CreateEASeries(L"SMA020d"));
  EXPECT_NE(nullptr, pane->dtoolDrawn);
  EXPECT_EQ(1u, Delivered().size());
  EXPECT_EQ(nullptr, pane->dtoolDrawn);
}

TEST_F(PaneTest, ArrowsStepTheReplayOnlyWhileItRuns) {
  RecordingCtrl c;
  c.live = false;
  const struct {
    int key, command;
  } rows[] = {{WXK_RIGHT, 33221}, {WXK_LEFT, 33225}, {WXK_HOME, 33223}, {WXK_END, 33226}, {WXK_UP, 0}};
  // Before the replay starts, every key in the table gives 0, including those that have a command
  // later.
  for (const auto& r : rows) EXPECT_EQ(0, c.ReplayCommandForKey(r.key));
  c.On_CtrlChart(2, 9);
  // The Up row stays 0 during the replay too, so keys without a step are still told apart.
  for (const auto& r : rows) EXPECT_EQ(r.command, c.ReplayCommandForKey(r.key)) << r.key;
}

TEST_F(PlacingTest, ButtonUpAttachesAPlacedCurveAndEndsAnEditStep) {
  pane->DCurveItemEoD(16);
  auto* curve = static_cast<StubDCurve*>(pane->dcurveDrawn);
  ASSERT_NE(nullptr, curve);
  EXPECT_EQ(1, curve->IsItemEdit());
  pane->OnLButtonUpAt(0, CPoint(10, 10));
  EXPECT_EQ(nullptr, pane->dcurveDrawn);
  EXPECT_EQ(curve, dcurves->SelectItem(curve->GetTag().c_str()));  // kept by its container
  EXPECT_EQ(0, curve->IsItemEdit());
  EXPECT_EQ((std::vector<NoticeReceiver::Notice>{{CSTK_DCURVE, 0, 0}}), Delivered());

  // An attached tool picked for editing only leaves its edit step on button-up.
  auto* t = new StubDTool(L"DTools", L"TLine", L"$DToolLine");
  // Built and attached by hand, so the container already holds this tool when it is picked. The
  // button-up must not attach it again, hence the count of one at the end.
  t->CreateGridProps(form, chart);
  t->hit = CRect(10, 10, 60, 60);
  dtools->AttachItem(t);
  t->Release();
  pane->OnLButtonDownAt(0x8, CPoint(20, 20));
  ASSERT_EQ(t, pane->dtoolDrawn);
  EXPECT_EQ(1, t->IsItemEdit());
  // Drops the notice posted by the pick, so the empty check below speaks for the button-up alone.
  Delivered();
  pane->OnLButtonUpAt(0, CPoint(20, 20));
  EXPECT_EQ(0, t->IsItemEdit());
  // Leaving the edit step does not let go of the tool: it stays the pane's current one, unlike a
  // newly placed tool, which is cleared on button-up.
  EXPECT_EQ(t, pane->dtoolDrawn);
  EXPECT_TRUE(Delivered().empty());
  EXPECT_EQ(1, dtools->GetCount());
}

TEST_F(PlacingTest, ContextToolBecomesThePlacedOneOnlyForAnActiveRequester) {
  auto* t = new StubDTool(L"DTools", L"Wedge", L"$DToolWedge");
  t->CreateGridProps(form, chart);
  dtools->AttachItem(t);
  t->Release();
  pane->dtoolContext = t;
  pane->OnLButtonUpAt(0, CPoint(5, 5));
  EXPECT_EQ(nullptr, pane->dtoolDrawn);  // nobody asked for editing
  pane->On_CtrlChart(6, stackSink);      // the stack drives drawing-tool placing
  pane->OnLButtonUpAt(0, CPoint(5, 5));
  EXPECT_EQ(t, pane->dtoolDrawn);
  EXPECT_EQ(1, t->IsItemEdit());
  EXPECT_EQ(1, t->IsFocusEoD());
  pane->On_CtrlChart(6, 0);  // the requester ends: the tool is let go
  EXPECT_EQ(nullptr, pane->dtoolDrawn);
  // The context pointer is only borrowed from the container, so it is cleared before the fixture
  // is taken down.
  pane->dtoolContext = nullptr;
}

// A markup and a tool that record how they were asked to select.
struct AskedMarkup : StubMarkup {
  using StubMarkup::StubMarkup;
  // A non-null result means the markup takes the click; the test switches that with takes.
  void* SelectItem(const CPoint&, int flag) override {
    flags.push_back(flag);
    return takes ? this : nullptr;
  }
  std::vector<int> flags;
  bool takes = false;
};
struct AskedDTool : StubDTool {
  using StubDTool::StubDTool;
  // Notes the question and then gives the stub's own answer, so recording does not change the
  // outcome.
  int ContextHitTest(int mode, const CPoint& pt, int context) override {
    asked.emplace_back(mode, context);
    return StubDTool::ContextHitTest(mode, pt, context);
  }
  std::vector<std::pair<int, int>> asked;
};

TEST_F(PlacingTest, DoubleClickGoesToMarkupsFirstThenTools) {
  auto* m = new AskedMarkup(L"Events");
  form->AttachMarkup(m, L"Date", L"Price");
  m->Release();
  auto* t = new AskedDTool(L"DTools", L"TLine", L"$DToolLine");
  t->CreateGridProps(form, chart);
  t->hit = CRect(10, 10, 60, 60);
  dtools->AttachItem(t);
  t->Release();
  m->takes = true;
  pane->OnLButtonDblClkAt(0x4, CPoint(20, 20));
  EXPECT_EQ(std::vector<int>{1}, m->flags);
  // A markup that takes the double click ends the search, so the tool is not even asked.
  EXPECT_TRUE(t->asked.empty());
  m->takes = false;
  pane->OnLButtonDblClkAt(0x4, CPoint(20, 20));
  // Once the markup declines, the tool is asked exactly once, with mode 1 and the mouse flags
  // passed on as the context.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0x4}}), t->asked);
  // Nothing is picked or posted: what a selection does is the item's own.
  EXPECT_EQ(nullptr, pane->dtoolDrawn);
  EXPECT_TRUE(Delivered().empty());
}

TEST_F(PlacingTest, UnitsReachThePlacedItem) {
  pane->DToolItemEoD(1);
  auto* t = static_cast<StubDTool*>(pane->dtoolDrawn);
  ASSERT_NE(nullptr, t);
  pane->SetPUnits(PU_WEEKLY);
  // The tool is still being placed and is in no container yet, so the pane has to pass the unit to
  // it directly.
  EXPECT_EQ(PU_WEEKLY, t->GetPUnits());
  pane->DToolItemEoD(0);
  // Set while nothing is being placed. The curve started next can get the monthly unit only from
  // what the pane has remembered.
  pane->SetPUnits(PU_MONTHLY);
  pane->DCurveItemEoD(2);
  EXPECT_EQ(PU_MONTHLY, static_cast<StubDCurve*>(pane->dcurveDrawn)->GetPUnits());  // a new one starts in the unit
  pane->DCurveItemEoD(0);
}

TEST_F(PlacingTest, StackEndingAnEditLeavesTheToolInItsContainer) {
  auto* t = new StubDTool(L"DTools", L"TLine", L"$DToolLine");
  t->CreateGridProps(form, chart);
  t->hit = CRect(10, 10, 60, 60);
  dtools->AttachItem(t);
  t->Release();
  pane->OnLButtonDownAt(0x4, CPoint(20, 20));
  ASSERT_EQ(t, pane->dtoolDrawn);
  ASSERT_EQ(1, t->IsItemEdit());
  pane->On_DToolItem(1, 0);  // a start notice changes nothing
  EXPECT_EQ(t, pane->dtoolDrawn);
  // Zero ends the edit: the pane lets go of the tool and its edit step is closed, but the
  // container still finds it by tag.
  pane->On_DToolItem(0, 0);
  EXPECT_EQ(nullptr, pane->dtoolDrawn);
  EXPECT_EQ(0, t->IsItemEdit());
  EXPECT_EQ(t, dtools->SelectItem(L"TLine"));
}

TEST_F(PlacingTest, LabelPasteEndsBothPlacings) {
  pane->DToolItemEoD(1);
  // Drawing and harmonic placings are held separately, so both can be in progress at once, and the
  // paste has to end each of them.
  pane->HToolItemEoD(3);
  ASSERT_NE(nullptr, pane->dtoolDrawn);
  ASSERT_NE(nullptr, pane->htoolDrawn);
  pane->OnObjectLabelPaste();  // nothing of a label on the clipboard: the placings end all the same
  EXPECT_EQ(nullptr, pane->dtoolDrawn);
  EXPECT_EQ(nullptr, pane->htoolDrawn);
}

// The chart pop-up's "New Flag" starts the flag lines tool on this pane, as the ribbon's "Flag
// Lines" does; "Splits" turns the pane's split notes on and off, offered only while the pane's
// data set holds a split.
TEST_F(PlacingTest, NewFlagPlacesFlagLinesAndSplitsToggleTheNotesOfASetWithSplits) {
  // A command the pane does not handle is reported as disabled, so one flag covers both cases.
  auto state = [&](UINT id) {
    ChartCmdState s(id);
    if (!pane->OnUpdateChartCommand(s)) s.enabled = false;
    return s;
  };
  EXPECT_TRUE(state(chartcmd::kNewFlag).enabled);
  EXPECT_EQ(1, pane->OnChartCommand(chartcmd::kNewFlag));
  auto* tool = static_cast<StubDTool*>(pane->dtoolDrawn);
  ASSERT_NE(nullptr, tool) << "New Flag placed nothing";
  EXPECT_STREQ(L"$DToolFlag", tool->Kind().c_str());
  pane->DToolItemEoD(0);

  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"DSet");
  set->AppendOHLCvsDSet(45000, L'D', 1, 2, 0.5, 1.5, 100, 0, 0);
  // The form gets the set while the test still holds its own reference, which it gives up at the
  // end after unlatching.
  form->LatchOHLCvsDSet(set);
  EXPECT_FALSE(state(chartcmd::kSplits).enabled) << "offered on a set without splits";
  // The split is added to a set already latched, and the command becomes available without
  // latching again: the state is read from the set each time it is asked for.
  set->AppendOHLCvsSplits(45000, L'D', 1, 1, 2, 1.0);
  // Each row starts from the value the previous one left, 1 to 2 to 1 to 2, so their order
  // matters. The value 1 goes with a checked item, 2 with an unchecked one.
  const struct {
    std::uint32_t before, after;
    int checkedBefore;
  } rows[] = {{1, 2, 1}, {2, 1, 0}, {1, 2, 1}};
  for (const auto& r : rows) {
    ASSERT_EQ(r.before, pane->splitsEoD.Get());
    const ChartCmdState s = state(chartcmd::kSplits);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(r.checkedBefore, s.check);
    EXPECT_EQ(1, pane->OnChartCommand(chartcmd::kSplits));
    EXPECT_EQ(r.after, pane->splitsEoD.Get());
  }
  form->LatchOHLCvsDSet(nullptr);
  set->Release();
  EXPECT_FALSE(state(chartcmd::kSplits).enabled);
}

namespace {
// A stand-in that names its kind as the chart's drawing tools do: one text for every kind.
struct DToolText : StubDTool {
  DToolText(const wchar_t* c, const wchar_t* t, const wchar_t* k) : StubDTool(c, t, k) { m_strObjectType = L"DTool"; }
};
}  // namespace

// Since all tools here share one type text, the deletion must tell the kinds apart by something
// else, or the circle would go with the lines.
TEST_F(PlacingTest, DeleteAllForTypeTakesEveryToolOfTheContextKindAndNoOther) {
  ScopedKinds<GraphFormDTools, DToolText> named{L"$DToolLine", L"$DToolCircle"};
  dtools->CreateGridProps(form, chart);  // the tools' stored items, as a chart keeps them
  for (std::uint32_t kind : {1u, 128u, 1u}) {  // two trend lines around a circle
    pane->DToolItemEoD(kind);
    pane->OnLButtonUpAt(0, CPoint(50, 50));
  }
  ASSERT_EQ(3, dtools->GetCount());
  auto listed = [&] {
    std::vector<std::wstring> kinds;
    for (auto pos = dtools->EnumItems(); pos;) kinds.push_back(static_cast<StubDTool*>(dtools->GetNextItem(pos))->Kind());
    return kinds;
  };
  // The answers are used in order: the first command is refused and the second confirmed.
  ScriptedAsker ask{AskAnswer::No, AskAnswer::Yes};
  pane->SetConfirm(&ask);
  std::vector<GraphPaneItem*> items;
  for (auto pos = dtools->EnumItems(); pos;) items.push_back(dtools->GetNextItem(pos));
  // The context tool is the last one placed. The other trend line comes before the circle in the
  // list, so deleting both proves that the whole container is searched.
  pane->dtoolContext = items[2];

  pane->OnChartCommand(chartcmd::kDToolDeleteType);  // No: all stay
  EXPECT_EQ(3, dtools->GetCount());
  pane->OnChartCommand(chartcmd::kDToolDeleteType);
  EXPECT_EQ((std::vector<std::wstring>{L"$DToolCircle"}), listed());
  // The context tool was itself among those deleted, so the pane must not go on pointing to it.
  EXPECT_EQ(nullptr, pane->dtoolContext);
  EXPECT_EQ((std::vector<std::wstring>{L"Circle[0]"}), StoredNames(dtools->r_GridProps())) << "the stored trend lines go too";
  // Both commands asked, the refused one included, and the caption is built from the shared type
  // text.
  ASSERT_EQ(2u, ask.Asked().size());
  EXPECT_EQ(L"Drawing Tool = DTool", ask.Asked()[1].caption);
}
