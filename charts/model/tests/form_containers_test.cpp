// The containers of drawing tools, harmonic tools and curve fits over a small stored tree with stub
// kinds: loading by type attribute with the migrations, skipped unmapped items, unique tags,
// removal from list and tree, the focus pass and the value extents.
#include <gtest/gtest.h>

#include <algorithm>

#include "charts/model/graphcontainers.h"
#include "charts/model/tests/form_stubs.h"

namespace {

using namespace formtest;

using DToolKinds = ScopedKinds<GraphFormDTools, StubDTool>;
using HToolKinds = ScopedKinds<GraphFormHTools, StubHTool>;
using DCurveKinds = ScopedKinds<GraphFormDCurves, StubDCurve>;

// Counts the warnings reported while it lives.
class WarningCounter {
 public:
  // The mask has just the warning bit set, and this object goes along as the user pointer that
  // Take gets back.
  WarningCounter() { Zypevent::Register4Zypevents(kId, &WarningCounter::Take, 1u << Zypevent::kWarning, this); }
  // The registration holds a pointer to this object, so it must end before the object does.
  ~WarningCounter() { Zypevent::Unregister4Zypevents(kId); }
  int count = 0;
  // The reporting module of each warning, in the order they came; it grows together with count.
  std::vector<std::wstring> modules;

 private:
  static constexpr int kId = 7321;
  // Static so that it can be registered as a plain function; the counter is reached through the
  // user pointer.
  static int Take(int, void* user, Zypevent* e) {
    auto* self = static_cast<WarningCounter*>(user);
    ++self->count;
    self->modules.push_back(e->GetModule());
    e->Cancel(false);
    return 0;
  }
};

// Each test gets its own chart tree and binds containers to nodes in it. The tree can then be read
// apart from the containers, which shows whether a change reached the stored items or only the
// loaded list.
class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log and the axis names are reached through functions outside the fixture, so they are
    // reset here to keep one test from affecting the next.
    Log().clear();
    // Items stored on another axis, such as Volume, count as unmapped until a test inserts it.
    KnownAxes() = {L"Date", L"Price"};
  }
  void TearDown() override {
    // Gives up the reference from new. TearDown runs before the fixture's members are destroyed,
    // so the chart tree still exists while the containers go.
    for (GraphObject* c : owned) c->Release();
  }
  // A container bound to its node of the chart tree, the node filled by `fill` first.
  template <typename C>
  C* Make(const wchar_t* box, const wchar_t* tag, const std::function<void(QevmsgField&)>& fill = {}) {
    // The node is declared and filled before the container is bound, so stored items are in place
    // when the test calls Attach2Form. Make does not load them itself.
    QevmsgField node = chart.DeclareItem(box, QevmsgData(tag));
    if (fill) fill(node);
    auto* c = new C(tag);
    c->CreateGridProps(nullptr, chart);
    // From here the fixture owns the reference; a test must not release this container.
    owned.push_back(c);
    return c;
  }
  // Looks the node up in the tree again, independent of what the container holds.
  QevmsgField Box(const wchar_t* name) { return chart.SelectItem(name); }

  QevmsgField chart{L"Chart"};
  std::vector<GraphObject*> owned;
};

// Lists the loaded items in list order. GetNextItem moves the position on, and the loop ends when
// it becomes null.
std::vector<std::wstring> Tags(const GraphFormItems& c) {
  std::vector<std::wstring> tags;
  for (auto p = c.EnumItems(); p;) tags.push_back(c.GetNextItem(p)->GetTag());
  return tags;
}

TEST_F(ContainerTest, LoadsKnownKindsAndLeavesUntypedItemsStored) {
  // The kinds must be registered before Attach2Form, which builds items through them.
  DToolKinds kinds{L"$DToolLine", L"$DToolWedge"};
  auto* c = Make<GraphFormDTools>(L"DTools[DTools]", L"DTools", [](QevmsgField& box) {
    AddStored(box, L"TLine[0]", L"$DToolLine");
    AddStored(box, L"Mystery", nullptr);
    AddStored(box, L"Wedge[0]", L"$DToolWedge");
  });
  // The load prints a line about the item it cannot type; capturing it allows the check for its
  // name below.
  testing::internal::CaptureStdout();
  c->Attach2Form(nullptr);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Tags(*c), (std::vector<std::wstring>{L"TLine[0]", L"Wedge[0]"}));
  // Loading takes nothing out of the tree: the untyped item keeps its place between the two loaded
  // ones.
  EXPECT_EQ(StoredNames(Box(L"DTools[DTools]")), (std::vector<std::wstring>{L"TLine[0]", L"Mystery", L"Wedge[0]"}));
  EXPECT_NE(printed.find("Mystery"), std::string::npos);
  EXPECT_EQ(static_cast<StubDTool*>(c->SelectItem(L"Wedge[0]"))->GetDToolsTag(), L"DTools");
}

TEST_F(ContainerTest, UnmappedItemsStayStoredWithOneWarningPerLoad) {
  DToolKinds kinds{L"$DToolLine"};
  auto* c = Make<GraphFormDTools>(L"DTools[DTools]", L"DTools", [](QevmsgField& box) {
    AddStored(box, L"TLine[0]", L"$DToolLine", L"Volume");
    AddStored(box, L"TLine[1]", L"$DToolLine", L"Volume");
    AddStored(box, L"TLine[2]", L"$DToolLine", L"Price");
  });
  // Made just before the load, so warnings from the setup are not counted.
  WarningCounter warnings;
  c->Attach2Form(nullptr);
  EXPECT_EQ(Tags(*c), (std::vector<std::wstring>{L"TLine[2]"}));
  EXPECT_EQ(StoredNames(Box(L"DTools[DTools]")).size(), 3u);
  // Two tools name the missing axis, but the load reports them together.
  EXPECT_EQ(warnings.count, 1);
  ASSERT_EQ(warnings.modules.size(), 1u);
  EXPECT_EQ(warnings.modules[0], L"GraphFormDTools::Attach2Form");

  // Once the axis is there, a later load finds them.
  KnownAxes().insert(L"Volume");
  // A second container on the same node, so it can only find what the first load left stored.
  auto* again = new GraphFormDTools(L"DTools");
  owned.push_back(again);
  again->CreateGridProps(nullptr, chart);
  again->Attach2Form(nullptr);
  EXPECT_EQ(again->GetCount(), 3);
  // Still 1: the second load had nothing to warn about.
  EXPECT_EQ(warnings.count, 1);
}

struct MigrationCase {
  const char* name;
  int container;  // 0 tools, 1 harmonic, 2 curves
  const wchar_t* stored;
  const wchar_t* built;
};

TEST_F(ContainerTest, OlderTypeAttributesLoadUnderTheirNewNames) {
  // Only the new names are registered, so an old item can load only if its attribute is translated
  // first.
  DToolKinds d{L"$DToolLine", L"$DToolCircle"};
  HToolKinds h{L"$HToolBullxabcd"};
  DCurveKinds k{L"$DCurveLinear"};
  const MigrationCase cases[] = {
      {"shape becomes circle", 0, L"$TrendShape", L"$DToolCircle"},
      {"trend line becomes tool line", 0, L"$TrendLine", L"$DToolLine"},
      {"gartley becomes bullish", 1, L"$HToolGartley", L"$HToolBullxabcd"},
      {"trend line becomes linear fit", 2, L"$TrendLine", L"$DCurveLinear"},
  };
  int n = 0;
  for (const MigrationCase& mc : cases) {
    SCOPED_TRACE(mc.name);
    // A tag of its own gives each case a separate node in the shared chart.
    const std::wstring tag = L"T" + std::to_wstring(n++);
    const wchar_t* boxes[] = {L"DTools[", L"HTools[", L"DCurves["};
    const std::wstring box = boxes[mc.container] + tag + L"]";
    auto fill = [&](QevmsgField& b) { AddStored(b, L"Item", mc.stored); };
    GraphFormItems* c = mc.container == 0   ? static_cast<GraphFormItems*>(Make<GraphFormDTools>(box.c_str(), tag.c_str(), fill))
                        : mc.container == 1 ? static_cast<GraphFormItems*>(Make<GraphFormHTools>(box.c_str(), tag.c_str(), fill))
                                            : static_cast<GraphFormItems*>(Make<GraphFormDCurves>(box.c_str(), tag.c_str(), fill));
    c->Attach2Form(nullptr);
    ASSERT_EQ(c->GetCount(), 1);
    auto p = c->EnumItems();
    GraphPaneItem* item = c->GetNextItem(p);
    // The casts rely on each container building just its own stub type. The same stored $TrendLine
    // becomes a tool in one container and a curve in another.
    const std::wstring kind = mc.container == 0   ? static_cast<StubDTool*>(item)->Kind()
                              : mc.container == 1 ? static_cast<StubHTool*>(item)->Kind()
                                                  : static_cast<StubDCurve*>(item)->Kind();
    EXPECT_EQ(kind, mc.built);
    QevmsgField stored = Box(box.c_str()).SelectItem(L"Item");
    // The new name is written back to the tree and the old one removed, so the next load needs no
    // migration.
    EXPECT_TRUE(stored.r_Attr().Exists(mc.built));
    EXPECT_FALSE(stored.r_Attr().Exists(mc.stored));
  }
}

TEST_F(ContainerTest, AKindWithoutABuilderIsLeftStored) {
  // "$DToolFlag" is a known attribute, but nothing has registered it in this test.
  auto* c = Make<GraphFormDTools>(L"DTools[DTools]", L"DTools",
                                  [](QevmsgField& box) { AddStored(box, L"Flag[0]", L"$DToolFlag"); });
  testing::internal::CaptureStdout();
  c->Attach2Form(nullptr);
  // Ends the capture and discards the text; this test makes no claim about the output.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(c->GetCount(), 0);
  // The item must survive in the tree even though nothing could build it, or loading would lose
  // data.
  EXPECT_EQ(StoredNames(Box(L"DTools[DTools]")), (std::vector<std::wstring>{L"Flag[0]"}));
}

TEST_F(ContainerTest, OlderTrendsNodeIsRenamed) {
  chart.DeclareItem(L"Trends[DTools]", QevmsgData(L"DTools"));
  chart.DeclareItem(L"Trends[Trends]");
  // Built by hand because Make would declare a node under the current name, and this test needs a
  // chart that holds just the older ones.
  auto* c = new GraphFormDTools(L"DTools");
  owned.push_back(c);
  c->CreateGridProps(nullptr, chart);
  EXPECT_TRUE(chart.Exists(L"DTools[DTools]"));
  EXPECT_FALSE(chart.Exists(L"Trends[DTools]"));
  EXPECT_FALSE(chart.Exists(L"Trends[Trends]"));
  // The container must be bound to the renamed node itself, not to a detached copy.
  EXPECT_TRUE(c->r_Props().IsSame(chart.SelectItem(L"DTools[DTools]")));
}

// None of these containers has loaded its items, so the numbers in use come from the stored tree
// alone.
TEST_F(ContainerTest, UniqueItemTagsTakeTheFirstFreeNumber) {
  auto* tools = Make<GraphFormDTools>(L"DTools[DTools]", L"DTools", [](QevmsgField& box) {
    AddStored(box, L"TLine[0]", nullptr);
    AddStored(box, L"TLine[2]", nullptr);
  });
  auto* harmonic = Make<GraphFormHTools>(L"HTools[HTools]", L"HTools",
                                         [](QevmsgField& box) { AddStored(box, L"Bullxabcd[0000]", nullptr); });
  // Takes up the numbers 0 to 255, which leaves a curve no free tag.
  auto* curves = Make<GraphFormDCurves>(L"DCurves[DCurves]", L"DCurves", [](QevmsgField& box) {
    for (int i = 0; i < 256; ++i) AddStored(box, (L"Fit[" + std::to_wstring(i) + L"]").c_str(), nullptr);
  });
  // 0 and 2 are taken, so the gap at 1 is used before 3.
  EXPECT_EQ(tools->GetUniqueItemTag(L"TLine"), L"TLine[1]");
  EXPECT_EQ(tools->GetUniqueItemTag(L"Wedge"), L"Wedge[0]");
  // Harmonic tags pad the number to four digits.
  EXPECT_EQ(harmonic->GetUniqueItemTag(L"Bullxabcd"), L"Bullxabcd[0001]");
  // An empty tag is the sign that no number was free; callers have to check for it.
  EXPECT_EQ(curves->GetUniqueItemTag(L"Fit"), L"");
}

struct RemoveCase {
  const char* name;
  const wchar_t* a;  // tag pattern (or the tag for curves)
  const wchar_t* b;  // container-tag pattern (tools only)
  // What must remain in the loaded list; stored below is the same for the tree.
  std::vector<std::wstring> listed;
  std::vector<std::wstring> stored;
  // The return value, which counts stored items removed, not list entries.
  int deleted;
};

TEST_F(ContainerTest, RemoveItemPerContainerTakesStoredItemsAlong) {
  DToolKinds d{L"$DToolLine"};
  HToolKinds h{L"$HToolBullxabcd", L"$HToolBearish"};
  DCurveKinds k{L"$DCurveLinear"};
  // Tools: "Old" was never loaded, "Gone" carries an earlier deletion mark.
  auto fillTools = [](QevmsgField& box) {
    AddStored(box, L"TLine[0]", L"$DToolLine");
    AddStored(box, L"tline[1]", L"$DToolLine");
    AddStored(box, L"Wedge[0]", L"$DToolLine");
    AddStored(box, L"Old", nullptr);
    // A marked item is cleared away by whichever removal comes next, even one whose patterns match
    // nothing. That is why each tools count is one higher than its matches: two matches for TLINE*
    // return 3.
    AddStored(box, L"Gone", nullptr).DeclareItem(L"$Delete");
  };
  const RemoveCase tools[] = {
      {"null patterns remove every tool", nullptr, nullptr, {}, {L"Old"}, 4},
      {"tag pattern ignores case", L"TLINE*", nullptr, {L"Wedge[0]"}, {L"Wedge[0]", L"Old"}, 3},
      {"container pattern must match too", L"*", L"Other", {L"TLine[0]", L"tline[1]", L"Wedge[0]"},
       {L"TLine[0]", L"tline[1]", L"Wedge[0]", L"Old"}, 1},
  };
  // Runs on through the three tables, so no tag is used twice in the chart.
  int n = 0;
  for (const RemoveCase& rc : tools) {
    SCOPED_TRACE(rc.name);
    const std::wstring tag = L"D" + std::to_wstring(n++);
    const std::wstring box = L"DTools[" + tag + L"]";
    auto* c = Make<GraphFormDTools>(box.c_str(), tag.c_str(), fillTools);
    testing::internal::CaptureStdout();
    c->Attach2Form(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c->RemoveItem(rc.a, rc.b), rc.deleted);
    EXPECT_EQ(Tags(*c), rc.listed);
    EXPECT_EQ(StoredNames(Box(box.c_str())), rc.stored);
  }

  // The last tag differs from the first in case too, which shows that Bull* leaves it alone here,
  // while the tools' patterns ignore case.
  auto fillHarmonic = [](QevmsgField& box) {
    AddStored(box, L"Bullxabcd[0000]", L"$HToolBullxabcd");
    AddStored(box, L"Bearish[0000]", L"$HToolBearish");
    AddStored(box, L"bullxabcd[0001]", L"$HToolBullxabcd");
  };
  const RemoveCase harmonic[] = {
      {"case-sensitive pattern", L"Bull*", nullptr, {L"Bearish[0000]", L"bullxabcd[0001]"},
       {L"Bearish[0000]", L"bullxabcd[0001]"}, 1},
      {"every tool", L"*", nullptr, {}, {}, 3},
  };
  for (const RemoveCase& rc : harmonic) {
    SCOPED_TRACE(rc.name);
    const std::wstring tag = L"H" + std::to_wstring(n++);
    const std::wstring box = L"HTools[" + tag + L"]";
    auto* c = Make<GraphFormHTools>(box.c_str(), tag.c_str(), fillHarmonic);
    c->Attach2Form(nullptr);
    EXPECT_EQ(c->RemoveItem(rc.a), rc.deleted);
    EXPECT_EQ(Tags(*c), rc.listed);
    EXPECT_EQ(StoredNames(Box(box.c_str())), rc.stored);
  }

  auto fillCurves = [](QevmsgField& box) {
    AddStored(box, L"Fit[0]", L"$DCurveLinear");
    AddStored(box, L"Fit[1]", L"$DCurveLinear");
  };
  // The list and the tree are matched separately. For fit[0] the stored Fit[0] goes and the result
  // is 1, while the loaded list, compared exactly, keeps both fits.
  const RemoveCase curves[] = {
      // Deleted fits must not come back on reload.
      {"star removes fits and their stored items", L"*", nullptr, {}, {}, 2},
      {"exact tag", L"Fit[1]", nullptr, {L"Fit[0]"}, {L"Fit[0]"}, 1},
      {"stored match ignores case, the list does not", L"fit[0]", nullptr, {L"Fit[0]", L"Fit[1]"}, {L"Fit[1]"}, 1},
  };
  for (const RemoveCase& rc : curves) {
    SCOPED_TRACE(rc.name);
    const std::wstring tag = L"K" + std::to_wstring(n++);
    const std::wstring box = L"DCurves[" + tag + L"]";
    auto* c = Make<GraphFormDCurves>(box.c_str(), tag.c_str(), fillCurves);
    c->Attach2Form(nullptr);
    EXPECT_EQ(c->RemoveItem(rc.a), rc.deleted);
    EXPECT_EQ(Tags(*c), rc.listed);
    EXPECT_EQ(StoredNames(Box(box.c_str())), rc.stored);
  }
}

TEST_F(ContainerTest, TheLaterOfTwoFocusedToolsIsDrawnLast) {
  auto* c = Make<GraphFormDTools>(L"DTools[DTools]", L"DTools");
  c->Attach2Form(nullptr);
  StubDTool* tools[3];
  for (int i = 0; i < 3; ++i) {
    tools[i] = new StubDTool(L"DTools", (L"T" + std::to_wstring(i)).c_str(), L"$DToolLine");
    c->AttachItem(tools[i]);
    // The container has taken its own reference, so the pointers in tools stay valid after this
    // release.
    tools[i]->Release();
  }
  tools[0]->FocusEoD(1);
  tools[2]->FocusEoD(1);
  plat::RecordingCanvas rc(100, 100);
  plat::Graphics gr(rc);
  c->DoDraw(&rc, gr);
  EXPECT_EQ(c->DoDraw_Focus(&rc, gr), 1);
  // The ordinary pass logs just T1, the one tool without focus. The focus pass then saves and
  // draws T2, so it ends up on top.
  EXPECT_EQ(Log(), (std::vector<std::wstring>{L"draw T1", L"save T2", L"draw T2"}));

  // Curves have no focus pass: a focused fit is drawn with the others.
  DCurveKinds k{L"$DCurveLinear"};
  auto* curves = Make<GraphFormDCurves>(L"DCurves[DCurves]", L"DCurves");
  curves->Attach2Form(nullptr);
  auto* fit = new StubDCurve(L"DCurves", L"Fit[0]", L"$DCurveLinear");
  curves->AttachItem(fit);
  fit->Release();
  fit->FocusEoD(1);
  // Removes the entries of the tools above, so the log shows the curves alone.
  Log().clear();
  curves->DoDraw(&rc, gr);
  EXPECT_EQ(curves->DoDraw_Focus(&rc, gr), 0);
  EXPECT_EQ(Log(), (std::vector<std::wstring>{L"draw Fit[0]"}));
}

TEST_F(ContainerTest, HitTestsAskContextOrEditTestInListOrder) {
  auto* c = Make<GraphFormHTools>(L"HTools[HTools]", L"HTools");
  c->Attach2Form(nullptr);
  auto* a = new StubHTool(L"HTools", L"A", L"$HToolBullxabcd");
  auto* b = new StubHTool(L"HTools", L"B", L"$HToolBullxabcd");
  // The two areas overlap from 15 to 20, so a point there tells which item is asked first.
  a->hit = CRect(10, 10, 20, 20);
  b->hit = CRect(15, 15, 30, 30);
  c->AttachItem(a);
  c->AttachItem(b);
  a->Release();
  b->Release();
  // (16, 16) lies in both areas; a was attached first and wins.
  EXPECT_EQ(c->SelectItem(0, CPoint(16, 16), 0), a);
  EXPECT_EQ(c->SelectItem(0, CPoint(20, 20), 1), b);  // a's right and bottom edges are outside it
  EXPECT_EQ(c->SelectItem(0, CPoint(5, 5), 1), nullptr);
  EXPECT_EQ(c->SelectItem(L"B"), b);
  // Looking up by tag is case-sensitive.
  EXPECT_EQ(c->SelectItem(L"b"), nullptr);
}

TEST_F(ContainerTest, ToolExtentsFollowAttachRemoveAndLayout) {
  auto* c = Make<GraphFormDTools>(L"DTools[DTools]", L"DTools");
  c->Attach2Form(nullptr);
  // With no items the extent is the marker for no value, not 0.
  EXPECT_EQ(c->ValueXmin(), kNone);
  auto* a = new StubDTool(L"DTools", L"A", L"$DToolLine");
  auto* b = new StubDTool(L"DTools", L"B", L"$DToolLine");
  auto* none = new StubDTool(L"DTools", L"N", L"$DToolLine");  // reports no values at all
  a->xmin = 100, a->xmax = 150, a->ymin = 5, a->ymax = 9;
  b->xmin = 120, b->xmax = 180, b->ymin = 2, b->ymax = 7;
  for (StubDTool* t : {a, b, none}) {
    c->AttachItem(t);
    t->Release();
  }
  // Each bound may come from a different tool: 100 and 9 from A, 180 and 2 from B. The tool
  // without values must not pull any of them.
  EXPECT_EQ(c->ValueXmin(), 100);
  EXPECT_EQ(c->ValueXmax(), 180);
  EXPECT_EQ(c->ValueYmin(), 2);
  EXPECT_EQ(c->ValueYmax(), 9);

  // The extents must shrink back to A's values at once, without a layout pass.
  c->RemoveItem(L"B", nullptr);
  EXPECT_EQ(c->ValueXmax(), 150);
  EXPECT_EQ(c->ValueYmin(), 5);

  // A tool that reports a change in layout gets the extents refreshed on the final pass.
  a->xmax = 400;
  a->layoutResult = 1;
  c->RecalcLayout(0, 0);
  // The pass that is not final leaves the old extent, although the tool already holds 400 and
  // reports a change.
  EXPECT_EQ(c->ValueXmax(), 150);
  // The tool reports no change in the final pass, so the refresh cannot depend on its answer
  // there.
  a->layoutResult = 0;
  c->RecalcLayout(0, 1);
  EXPECT_EQ(c->ValueXmax(), 400);
}

TEST_F(ContainerTest, ReleasingTheContainerReleasesItsItems) {
  bool gone = false;
  // Kept out of owned because the test releases it itself; a second release in TearDown would be
  // one too many.
  auto* c = new GraphFormDTools(L"DTools");
  c->CreateGridProps(nullptr, chart);
  auto* t = new StubDTool(L"DTools", L"A", L"$DToolLine");
  t->destroyed = &gone;
  c->AttachItem(t);
  t->Release();
  // The container's reference alone keeps the tool alive now.
  EXPECT_FALSE(gone);
  c->Release();
  EXPECT_TRUE(gone);
}

}  // namespace
