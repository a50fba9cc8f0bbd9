// Axis settings on property trees, headless: defaults and stored styles, the pages' bit-mask
// options, the shared pens, edits, copy and paste between axes, the commands and their update
// states, and the chart-stack notices of the extra-axis commands.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphstatics.h"
#include "charts/model/tests/axis_fixture.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/testing/peertest.h"

using namespace axistest;

namespace {

// Records what an update handler asks for instead of changing a menu. check and radio start at -1,
// so 0 proves that the handler cleared the mark rather than leaving it alone. enabled starts as
// true, so a true value does not prove that Enable was called.
class FakeCmdUI : public AxisCmdUI {
 public:
  explicit FakeCmdUI(UINT id) : id(id) {}
  UINT Id() const override { return id; }
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int c) override { check = c; }
  void SetRadio(bool on) override { radio = on ? 1 : 0; }
  void SetText(const std::wstring& t) override { text = t; }
  UINT id;
  bool enabled = true;
  int check = -1, radio = -1;
  std::wstring text;
};

// Runs the axis's update handler for one command and returns the recorded result by value, so
// states taken before and after a change can be compared.
FakeCmdUI Update(GraphAxis& a, UINT id) {
  FakeCmdUI ui(id);
  a.OnUpdateAxisCommand(ui);
  return ui;
}

// Options writes the text of the current choice through its pointer. A label the page does not
// have gives an empty string, so a misspelt label fails the comparison instead of crashing.
std::wstring Shown(const AxisPage& page, const wchar_t* label) {
  std::wstring s;
  const AxisPageItem* item = page.Find(label);
  if (item) item->Options(&s);
  return s;
}

}  // namespace

TEST(AxisProps, NewAndStoredStylesGetAScalingMode) {
  struct Case {
    bool stored;
    DWORD style, want;
  };
  // The first row has nothing stored and gets the full default. 0x8540 carries none of the scaling
  // bits and gains 0x40000, giving 0x48540; 0x88540 already has the mode 0x80000 and is kept as it
  // is.
  for (const Case& c : {Case{false, 0, 0x48540}, Case{true, 0x8540, 0x48540}, Case{true, 0x88540, 0x88540}}) {
    ChartTree t;
    if (c.stored)
      t.formNode.DeclareItem(L"AxisLinear[Price]").DeclareItem(L"GraphAxis").DeclareItem(L"StyleBMask",
                                                                                         QevmsgData(std::uint32_t(c.style)));
    GraphAxis a(L"Price");
    QevmsgField node = t.formNode.DeclareItem(L"AxisLinear[Price]");
    a.CreateGridProps(&t.root, node);
    EXPECT_EQ(a.GetStyle(), c.want) << std::hex << c.style;
    // The completed style must also be written back to the node, not just held by the axis.
    EXPECT_EQ(node.SelectItem(L"GraphAxis").SelectItem(L"StyleBMask").c_uint(), c.want);
  }
}

TEST(AxisProps, PageOptionsEditOnlyTheirOwnBits) {
  ChartTree t;
  GraphAxis a(L"Price");
  a.CreateGridProps(&t.root, t.formNode);
  const AxisPage page = a.BuildPage();
  ASSERT_EQ(page.groups.size(), 1u);
  EXPECT_EQ(page.groups[0].label, L"Axis Title");
  // "Centre" clears the three title options' bits (0x1D000) and sets 0x9000; the rest stays.
  const zprops::BnumOptions title = page.Find(L"Title Offset")->Options();
  // Starting from the default 0x48540, clearing 0x1D000 removes 0x8000 and leaves 0x40540; adding
  // 0x9000 gives 0x49540. The scaling bit 0x40000 and the annotation bits 0x540 come through
  // untouched.
  EXPECT_EQ(title.GetBMask(L"Centre"), 0x49540u);
  EXPECT_EQ(Shown(page, L"Primary Annotation"), L"Grid");
  EXPECT_EQ(Shown(page, L"Secondary Annotation"), L"Checks");
  EXPECT_EQ(Shown(page, L"Labels Offset"), L"Centre");
}

TEST(AxisProps, LinearAndPeriodPagesFollowTheirState) {
  ChartTree t;
  GraphAxisLinear main(L"RSI", 1), extra(L"RSI2", 0);
  extra.SetSize(GS_LEFT_EXTRA1, 0, 300, 200, 30);
  main.CreateGridProps(&t.root, t.formNode);
  extra.CreateGridProps(&t.root, t.formNode);
  EXPECT_EQ(main.BuildPage().groups.size(), 6u);
  EXPECT_EQ(main.BuildPage().Find(L"Axis Pen"), nullptr);  // only extra axes show it
  ASSERT_NE(extra.BuildPage().Find(L"Axis Pen"), nullptr);
  EXPECT_NE(extra.BuildPage().Find(L"Title Font")->description.find(L"Color unique"), std::wstring::npos);

  GraphAxisPeriod p(L"Period", 5);
  p.CreateGridProps(&t.root, t.formNode);
  p.SetPUnits(PU_MONTHLY);
  // The page is built from the unit in force at the time of the call. A monthly axis offers no
  // week options, and the returned index points at the group of period annotations.
  AxisPage monthly = p.BuildPage();
  EXPECT_EQ(monthly.groups[monthly.returned].label, L"Period Axis Annotations");
  EXPECT_NE(monthly.Find(L"Months Labelling"), nullptr);
  EXPECT_EQ(monthly.Find(L"Weeks Labelling"), nullptr);
  EXPECT_EQ(Shown(monthly, L"Years Labelling"), L"Normal");
  EXPECT_EQ(Shown(monthly, L"Quarters Labelling"), L"Normal");
  EXPECT_EQ(Shown(monthly, L"Months Annotation"), L"Internal Tics");
  // The page held in monthly is not consulted again: after a unit switch a new one has to be built
  // to show the day options.
  p.SetPUnits(PU_DAILY);
  EXPECT_NE(p.BuildPage().Find(L"Day check size"), nullptr);
}

TEST(AxisProps, ExtraAxesShareOneAxisPen) {
  ChartTree t;
  GraphAxisLinear left(L"A", 0), right(L"B", 0), main(L"C", 1);
  // The sizes carry the positions that tell extra axes from main ones, here one extra axis on each
  // side and a main axis on the left.
  left.SetSize(GS_LEFT_EXTRA1, 0, 300, 200, 30);
  right.SetSize(GS_RIGHT_EXTRA1, 500, 300, 200, 30);
  main.SetSize(GS_LEFT, 40, 300, 200, 30);
  left.CreateGridProps(&t.root, t.formNode);
  right.CreateGridProps(&t.root, t.formNode);
  main.CreateGridProps(&t.root, t.formNode);
  // The pen is edited in a local copy, so the new colour reaches the shared setting only when the
  // copy is assigned back.
  LOGPENcrx pen = left.AxisPen().Get();
  pen.lp.lopnColor = RGB(0, 0, 255);
  left.AxisPen() = pen;
  EXPECT_EQ(right.AxisPen().Get().lp.lopnColor, RGB(0, 0, 255));
  EXPECT_NE(main.AxisPen().Get().lp.lopnColor, RGB(0, 0, 255));
  // The line of the other extra axis is drawn with it.
  plat::RecordingCanvas rc(600, 400);
  plat::Graphics g(rc);
  right.DoDraw(&rc, g);
  const auto lines = Calls(rc, "gp.DrawLines");
  // No scale was set on this axis, and its own line is the one polyline expected.
  ASSERT_EQ(lines.size(), 1u);
  // A COLORREF keeps blue in its high byte and ARGB keeps it in the low one, so RGB(0, 0, 255) is
  // drawn as 0x0000FF. The mask drops the alpha.
  EXPECT_EQ(std::uint32_t(lines[0].args[0]) & 0xFFFFFF, 0x0000FFu);
}

TEST(AxisProps, EditsFromThePane) {
  ChartTree t;
  GraphAxisLinear a(L"Price", 1);
  a.CreateGridProps(&t.root, t.formNode);
  QevmsgField node = a.AxisNode();
  // A style without the title bit loses "no band for an empty title" too.
  a.SetStyle(0x3000, 0);
  QevmsgField style = node.SelectItem(L"StyleBMask");
  // 0x42000 has 0x2000 but not the title bit 0x1000, so 0x2000 is dropped as well and 0x40000
  // remains.
  style.SetData(QevmsgData(std::uint32_t(0x42000)));
  // UpdateGridProps returns 1 for an item the axis recognises and 0 for a foreign one, as the last
  // check of this test shows.
  EXPECT_EQ(a.UpdateGridProps(style, 1), 1);
  EXPECT_EQ(a.GetStyle(), 0x40000u);
  QevmsgField manual = node.SelectItem(L"ManualLimitMax");
  manual.SetData(QevmsgData(250.0));
  EXPECT_EQ(a.UpdateGridProps(manual, 1), 1);
  // The second argument clears the old scaling mode before the manual one is set. In manual mode
  // the stored limit of 250 wins over the 20 passed to SetScale.
  a.SetStyle(AXIS_STYLE_MANUAL, kScalingBits);
  a.SetScale(0, 10, 20);
  EXPECT_EQ(a.GetViewLimitMax(), 250);
  QevmsgField other(L"NotAnAxisItem", QevmsgData(std::int32_t(1)));
  EXPECT_EQ(a.UpdateGridProps(other, 1), 0);
}

TEST(AxisProps, CopyAndPasteBetweenAxesOfOneTag) {
  ChartTree t;
  QevmsgField form2 = t.rootNode.DeclareItem(L"Form2");
  // The tags differ in case on purpose: the paste itself goes through, while the menu entry
  // further down is refused for "price".
  GraphAxisLinear from(L"Price", 1), to(L"price", 1);
  from.CreateGridProps(&t.root, t.formNode);
  to.CreateGridProps(&t.root, form2);
  from.SetAnnotations(0x100, 0xFFFFFFFF);
  from.SetStyle(AXIS_STYLE_DSERIES, kScalingBits);
  from.SetTitle(L"Not copied");
  // The root of a copied tree is named after the kind and holds the tag as its data, the same pair
  // that lastCopiedKind and lastCopiedType keep for the menu.
  QevmsgField tree(L"GraphAxis", QevmsgData(L"Price"));
  from.CopyGridProps(tree, 1);
  ASSERT_TRUE(tree.Exists(L"GraphAxisLinear"));
  QevmsgField items = tree.SelectItem(L"GraphAxisLinear").SelectItem(L"GraphAxis");
  EXPECT_EQ(items.r_Desc().GetCount(), 14u);
  // The title stays out of the copy, so after the paste the target still has its own, which is
  // empty.
  EXPECT_FALSE(items.Exists(L"Title"));
  to.PasteGridProps(tree, 0);
  EXPECT_EQ(to.GetAnnotations(), 0x100u);
  EXPECT_EQ(to.GetStyle() & kScalingBits, AXIS_STYLE_DSERIES);
  EXPECT_EQ(to.GetTitle(), L"");
  // The paste item compares tags exactly: enabled on "Price", not on "price".
  zcharts::Statics().lastCopiedKind = L"GraphAxis";
  zcharts::Statics().lastCopiedType = L"Price";
  EXPECT_TRUE(Update(from, axiscmd::kPaste).enabled);
  const FakeCmdUI other = Update(to, axiscmd::kPaste);
  EXPECT_FALSE(other.enabled);
  EXPECT_EQ(other.text, L"Paste (Axis Price)");
  zcharts::Statics().lastCopiedKind = L"GraphLabel";
  EXPECT_EQ(Update(to, axiscmd::kPaste).text, L"Paste (Label Price)");
  // These statics outlive the test; left filled, they would alter the Paste entry in later tests.
  zcharts::Statics().lastCopiedKind.clear();
  zcharts::Statics().lastCopiedType.clear();
}

// Every menu's Paste entry names the last copied item in the words that menu has always shown;
// one table serves them all, so a row changed for one menu must not change another's.
TEST(AxisProps, PasteTextsNameTheCopiedKindInEachMenusWords) {
  // The pane item's wording puts the copied type before the kind, while the axis and legend menus
  // put it after. The axis menu says "DTool" and "HTool" where the legend says "DTools" and
  // "HTools". A bare "Paste" is the text for a kind that the menu does not name.
  const struct {
    const wchar_t* kind;
    const wchar_t *item, *axis, *legend;
  } cases[] = {
      {L"GraphLabel", L"Paste (Line Label)", L"Paste (Label Line)", L"Paste (Label Line)"},
      {L"GraphDTools", L"Paste (Line DTools)", L"Paste (DTool Line)", L"Paste (DTools Line)"},
      {L"GraphHTools", L"Paste (Line HTools)", L"Paste (HTool Line)", L"Paste (HTools Line)"},
      {L"GraphDCurve", L"Paste (Line DCurve)", L"Paste (DCurve Line)", L"Paste (DCurve Line)"},
      {L"GraphAxis", L"Paste", L"Paste (Axis Line)", L"Paste"},
      {L"Chart", L"Paste", L"Paste", L"Paste (Chart Line)"},
      {L"GraphMarkup", L"Paste", L"Paste", L"Paste"},
      {L"graphdtools", L"Paste", L"Paste", L"Paste"},  // kinds compare exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(PasteText(PasteForm::Item, c.kind, L"Line"), c.item);
    EXPECT_EQ(PasteText(PasteForm::Axis, c.kind, L"Line"), c.axis);
    EXPECT_EQ(PasteText(PasteForm::Legend, c.kind, L"Line"), c.legend);
  }
  // A pane item's text is left as it was without a copied type.
  std::wstring text = L"Paste";
  ItemPasteText(L"GraphDTools", L"", &text);
  EXPECT_EQ(text, L"Paste");
}

TEST(AxisProps, CommandsAndTheirStates) {
  // No property tree is attached: the commands have to work on an axis that has only its size.
  GraphAxisLinear a(L"Price", 1);
  a.SetSize(GS_LEFT, 40, 300, 200, 30);
  struct Case {
    UINT command;
    DWORD mode;
  };
  // The three commands exclude each other. After 33584 the scaling bits are exactly 0x80000, with
  // the 0x40000 of the previous round gone, and only the entry of the current mode is checked.
  for (const Case& c : {Case{33583, 0x40000}, Case{33584, 0x80000}, Case{33585, 0x100000}}) {
    a.OnAxisCommand(c.command);
    EXPECT_EQ(a.GetStyle() & kScalingBits, c.mode);
    for (UINT id : {33583u, 33584u, 33585u}) EXPECT_EQ(Update(a, id).check, id == c.command ? 1 : 0);
  }
  EXPECT_TRUE(Update(a, axiscmd::kFlipAxis).enabled);
  // A plain linear axis shows "Linear" as checked but gives no way to switch, so the entry is
  // disabled. On the logarithmic axis below it is enabled, because there it changes the mode.
  EXPECT_FALSE(Update(a, axiscmd::kLinear).enabled);
  EXPECT_EQ(Update(a, axiscmd::kLinear).check, 1);
  EXPECT_FALSE(Update(a, 33599).enabled);
  GraphAxisLinear right(L"Price", 1);
  right.SetSize(GS_RIGHT, 400, 300, 200, 30);
  EXPECT_FALSE(Update(right, axiscmd::kFlipAxis).enabled);

  GraphAxisLog10 log(L"Price", 1);
  log.Log10Subclass(1);
  // The log axis reports this pair through SetRadio, not SetCheck. As radio starts at -1, the 0
  // for "Linear" shows that the handler really set it.
  EXPECT_EQ(Update(log, axiscmd::kLogarithmic).radio, 1);
  EXPECT_EQ(Update(log, axiscmd::kLinear).radio, 0);
  EXPECT_TRUE(Update(log, axiscmd::kLinear).enabled);

  GraphAxisPeriod p(L"Period", 5);
  EXPECT_EQ(Update(p, axiscmd::kPeriodAxisToggle).check, 1);
  p.OnAxisCommand(axiscmd::kPeriodAxisToggle);
  EXPECT_EQ(Update(p, axiscmd::kPeriodAxisToggle).check, 0);
}

TEST(AxisProps, EarlierLinearNodesAreRenamedAndPurged) {
  ChartTree t;
  // The old spelling in the node name must become the axis's current tag with the children carried
  // along, so "Kept" is looked up under the new name.
  t.formNode.DeclareItem(L"AxisLinear[StdDev]").DeclareItem(L"Kept", QevmsgData(std::int32_t(5)));
  // This node already has the right name, so only its contents change: the two obsolete items go
  // and the settings get their own GraphAxis child.
  QevmsgField older = t.formNode.DeclareItem(L"AxisLinear[RSI]");
  older.DeclareItem(L"PenAnno1", QevmsgData(std::int32_t(1)));
  older.DeclareItem(L"ScaleLimitMin", QevmsgData(1.0));
  GraphAxisLinear sd(L"STDEV", 1), rsi(L"RSI", 1);
  sd.CreateGridProps(&t.root, t.formNode);
  rsi.CreateGridProps(&t.root, t.formNode);
  EXPECT_FALSE(t.formNode.Exists(L"AxisLinear[StdDev]"));
  EXPECT_TRUE(t.formNode.SelectItem(L"AxisLinear[STDEV]").Exists(L"Kept"));
  QevmsgField r = t.formNode.SelectItem(L"AxisLinear[RSI]");
  EXPECT_FALSE(r.Exists(L"PenAnno1"));
  EXPECT_FALSE(r.Exists(L"ScaleLimitMin"));
  EXPECT_TRUE(r.Exists(L"GraphAxis"));
}

// ---- chart-stack notices ----

namespace {
// Collects the notices that reach sink message 2851. The mutex guards both vectors, which grow
// together, so tags[i] and params[i] belong to the same notice.
class StackReceiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(StackReceiver, ZypeerTarget)
 public:
  int On_Stack(QevmsgField* item, std::uint64_t, std::int64_t lParam) {
    std::lock_guard<std::mutex> hold(m);
    // A notice without an item is stored as an empty tag, which keeps the two vectors the same
    // length.
    tags.push_back(item ? item->c_name() : L"");
    params.push_back(lParam);
    return 1;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return params.size();
  }
  std::mutex m;
  std::vector<std::wstring> tags;
  std::vector<std::int64_t> params;
};
// Of the four maps only the sink map has an entry, the one that routes 2851 to On_Stack.
BEGIN_ZYPEER_MSGMAP(StackReceiver) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(StackReceiver)
  ZYP_ON_SNC_FIELD(2851, On_Stack)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(StackReceiver) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(StackReceiver) END_ZYPEER_CONMAP()

class AxisStackNotices : public ::testing::Test {
 protected:
  // The test thread runs the hub: notices are delivered while it pumps.
  void SetUp() override {
    // Clears whatever runtime an earlier test may have left, so that the hub starts on a fresh
    // one.
    CleanupZypmsg();
    StartupZypmsg(64);
    ASSERT_TRUE(hub.CreateHub(nullptr, 15));
    // The sink has to exist before a receiver can register for it, so it is created here and its
    // id kept for the test.
    stackSink = hub.CreateTargetSink(L"ChartStack_Sink");
  }
  void TearDown() override {
    // Taken down in the reverse of SetUp: the hub closes while the runtime it works with is still
    // up.
    hub.CloseHub();
    CleanupZypmsg();
    Zypevent::ClearZypevent();
  }
  peertest::PlainHub hub{L"Host"};
  std::uint32_t stackSink = 0;
};
}  // namespace

TEST_F(AxisStackNotices, ExtraAxisCommandsPostTheirTagsAndWhetherThePaneHasOne) {
  StackReceiver receiver;
  hub.RegisterTarget(&receiver, 0);
  // The receiver must be registered with the hub and the sink before the first command, since the
  // test counts every notice posted from then on.
  ZypmsgSinkRegister(stackSink, &receiver, 2851);
  StubPane pane;
  hub.RegisterTarget(&pane, 0);
  ChartTree t;
  GraphAxisLinear a(L"Price", 1), extra(L"Adjacent-2", 0);
  a.SetSize(GS_LEFT, 40, 300, 200, 30);
  a.CreateGridProps(&pane, t.formNode);
  StubSeries s(L"S", nullptr, &a);
  s.form = &pane;
  a.AttachDSeries(&s);

  // The parameter tells the cases apart: 1 when the pane lacks the axis, 2 once it has it, and 3
  // for the command that switches the adjacent axes as a group, whose tag is plain "Adjacent".
  a.OnAxisCommand(33590);  // no such axis in the pane yet
  pane.axes[L"Adjacent-2"] = &extra;
  a.OnAxisCommand(33590);
  a.OnAxisCommand(axiscmd::kEnableAdjacent);
  // Each try pumps briefly on this thread and looks at the count again; merely waiting would
  // deliver nothing.
  EXPECT_TRUE(peertest::WaitUntil([&] {
    std::uint32_t sig = 0;
    PumpZypmsg(5, sig);
    return receiver.Count() == 3;
  }));
  // The lock lasts to the end of the test. Calling Count() or pumping further notices below this
  // point would lock the same non-recursive mutex twice.
  std::lock_guard<std::mutex> hold(receiver.m);
  EXPECT_EQ(receiver.tags, (std::vector<std::wstring>{L"Adjacent-2", L"Adjacent-2", L"Adjacent"}));
  EXPECT_EQ(receiver.params, (std::vector<std::int64_t>{1, 2, 3}));
  // Enabled only while the pane's adjacent axes are on; checked when the pane has one.
  EXPECT_FALSE(Update(a, 33590).enabled);
  pane.adjacent = true;
  EXPECT_TRUE(Update(a, 33590).enabled);
  // Both entries are enabled by now, but the pane holds only Adjacent-2, so 33590 is checked and
  // 33589 is not.
  EXPECT_EQ(Update(a, 33590).check, 1);
  EXPECT_EQ(Update(a, 33589).check, 0);
  // Locals are destroyed in reverse order, so the series would go before the axis and leave it
  // holding a dangling pointer.
  a.RemoveDSeries(L"S");  // before the stand-in goes
  // The hub belongs to the fixture and outlives both targets, so they are taken off it before they
  // go out of scope.
  hub.RemoveTarget(&pane);
  hub.RemoveTarget(&receiver);
}
