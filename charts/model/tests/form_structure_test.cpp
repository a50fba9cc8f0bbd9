// The pane's structure: axis slots, series and label lists, removal order, containers, the stored
// settings, stack synchronisation and the release order of what it holds.
#include <gtest/gtest.h>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/tests/form_stubs.h"

namespace {

using namespace formtest;

// The message of the error event the call throws; empty when it throws none.
template <typename F>
std::wstring ThrownMessage(F&& f) {
  try {
    f();
  } catch (Zypevent* e) {
    std::wstring text = e->GetMessageCount() ? e->GetMessage(0) : L"?";
    e->Cancel(false);
    return text;
  }
  return {};
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { Log().clear(); }
  void TearDown() override {
    if (!form) return;
    form->DetachAll();
    form->Release();
  }
  GraphForm* form = new GraphForm(L"Form", CRect(0, 0, 600, 300));
};

struct AttachCase {
  int slot;
  int type;          // 4 period, 1 or 2 for the value axis (its mode)
  int synchronised;  // the value axes of the main slots only
};

TEST_F(FormTest, AttachByNameChoosesTheKindBySlot) {
  const AttachCase cases[] = {{0, 4, 1}, {1, 4, 1}, {2, 1, 1}, {3, 1, 0}, {4, 1, 0},
                              {5, 1, 0}, {6, 1, 1}, {7, 1, 0}, {8, 1, 0}, {9, 1, 0}};
  for (const AttachCase& c : cases) {
    SCOPED_TRACE(c.slot);
    const std::wstring name = L"A" + std::to_wstring(c.slot);
    GraphAxis* a = form->AttachAxis(name.c_str(), c.slot, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(form->SelectAxis(c.slot), a);
    EXPECT_EQ(form->SelectAxis(name.c_str()), a);
    EXPECT_EQ(a->GetType(), c.type);
    EXPECT_EQ(a->IsSynchronised(), c.synchronised);
    EXPECT_EQ(c.slot <= 1, dynamic_cast<GraphAxisPeriod*>(a) != nullptr);
    EXPECT_EQ(a->IsRegistered(), form);
    // The new axis is marked for scale and margins, the form for placing.
    EXPECT_EQ(a->GetRecalcMask() & 0x48000u, 0x48000u);
    EXPECT_TRUE(form->GetRecalcMask() & 0x800u);
  }
  for (int slot : {10, 13}) EXPECT_EQ(form->AttachAxis(L"Never", slot, 0), nullptr);
  int pos = form->EnumAxis(), visited = 0;
  while (pos) {
    form->GetNextAxis(pos);
    ++visited;
  }
  EXPECT_EQ(visited, 14);
}

TEST_F(FormTest, OccupiedSlotThrowsAndChangesNothing) {
  GraphAxis* price = form->AttachAxis(L"Price", 2, 0);
  EXPECT_EQ(ThrownMessage([&] { form->AttachAxis(L"Other", 2, 0); }), L"Axis already attached to axis 2");
  EXPECT_EQ(form->SelectAxis(2), price);
  EXPECT_EQ(form->SelectAxis(L"Other"), nullptr);

  // An existing axis offered to an extra slot is refused before the slot is touched.
  GraphAxis* extra = form->AttachAxis(L"Extra", 3, 0);
  auto* offered = new GraphAxisLog10(L"Offered", 0);
  EXPECT_FALSE(ThrownMessage([&] { form->AttachAxis(offered, 3, 1); }).empty());
  EXPECT_EQ(form->SelectAxis(3), extra);
  EXPECT_EQ(offered->GetRefCount(), 1u);
  EXPECT_EQ(offered->IsRegistered(), nullptr);
  offered->Release();

  // With replace the old one goes.
  GraphAxis* newer = form->AttachAxis(L"Newer", 3, 1);
  EXPECT_EQ(form->SelectAxis(3), newer);
  EXPECT_EQ(form->SelectAxis(L"Extra"), nullptr);
}

TEST_F(FormTest, RemoveAndReplaceAxisMoveTheSeries) {
  form->AttachAxis(L"Period", 0, 0);
  GraphAxis* price = form->AttachAxis(L"Price", 2, 0);
  auto* s = new StubSeries(L"S1");
  form->AttachDSeries(s, L"Period", L"Price");
  s->Release();
  EXPECT_EQ(s->GetMapAxisY(), price);

  auto* fresh = new GraphAxisLog10(L"Price", 1);
  EXPECT_EQ(form->ReplaceAxis(fresh), fresh);
  EXPECT_EQ(form->SelectAxis(2), fresh);
  EXPECT_EQ(s->GetMapAxisY(), fresh);

  GraphAxis* taken = form->RemoveAxis(L"Price", 0);
  EXPECT_EQ(taken, fresh);
  EXPECT_EQ(form->SelectAxis(2), nullptr);
  EXPECT_EQ(taken->IsRegistered(), nullptr);  // free to go elsewhere
  taken->Release();
  EXPECT_EQ(form->RemoveAxis(L"Price", 1), nullptr);
}

TEST_F(FormTest, RemovingTheThirdOfFourSeriesRotatesTheList) {
  for (const wchar_t* t : {L"1", L"2", L"3", L"4"}) {
    auto* s = new StubSeries(t);
    form->AttachDSeries(s, L"", L"");
    s->Release();
  }
  EXPECT_EQ(form->m_strMainSeriesTag, L"1");
  form->RemoveDSeries(L"3");
  std::wstring order;
  for (auto p = form->EnumDSeries(); p;) order += form->GetNextDSeries(p)->GetTag();
  EXPECT_EQ(order, L"412");
  // A tag nothing has leaves the order and still asks for the layout.
  form->RecalcLayout(0, 1);
  form->RemoveDSeries(L"nothing");
  order.clear();
  for (auto p = form->EnumDSeries(); p;) order += form->GetNextDSeries(p)->GetTag();
  EXPECT_EQ(order, L"412");
  EXPECT_TRUE(form->GetRecalcMask() & 0x400u);
}

TEST_F(FormTest, RemovingASeriesDropsItsLabels) {
  bool gone = false;
  auto* s = new StubSeries(L"S");
  s->destroyed = &gone;
  form->AttachDSeries(s, L"", L"");
  s->Release();
  auto* own = new StubLabel(L"own", 1, 10, s);
  auto* other = new StubLabel(L"other", 1, 10);
  form->AttachLabel(own);
  form->AttachLabel(other);
  own->Release();
  other->Release();
  form->RemoveDSeries(L"S");
  EXPECT_TRUE(gone);
  auto p = form->EnumLabels();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(form->GetNextLabel(p), other);
  EXPECT_EQ(p, nullptr);
}

TEST_F(FormTest, LabelsStandByOrderKeyEqualKeysInArrivalOrder) {
  const std::pair<const wchar_t*, int> labels[] = {{L"a", 20}, {L"b", 10}, {L"c", 20}, {L"d", 5}, {L"e", 10}};
  for (auto [name, order] : labels) {
    auto* l = new StubLabel(name, order, 10);
    form->AttachLabel(l);
    l->Release();
  }
  std::wstring seen;
  for (auto p = form->EnumLabels(); p;) seen += static_cast<StubLabel*>(form->GetNextLabel(p))->m_name;
  EXPECT_EQ(seen, L"dbeac");
}

TEST_F(FormTest, ContainersAndMarkupsAreFoundRemovedAndRotated) {
  for (const wchar_t* t : {L"DTools", L"Mine", L"More"}) {
    auto* c = new GraphFormDTools(t);
    form->AttachDTools(c, L"", L"");
    c->Release();
  }
  EXPECT_NE(form->SelectDTools(L"dtools"), nullptr);  // tool containers ignore case
  GraphFormDTools* mine = form->RemoveDTools(L"Mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GetRefCount(), 1u);  // the form's reference, now the caller's
  mine->Release();
  std::wstring order;
  for (auto p = form->EnumDTools(); p;) order += form->GetNextFormDTool(p)->GetTag() + L";";
  EXPECT_EQ(order, L"More;DTools;");

  auto* m = new StubMarkup(L"Events");
  form->AttachMarkup(m, L"", L"");
  m->Release();
  EXPECT_EQ(m->dsetAttaches, 1);  // given the latched set even when there is none
  EXPECT_EQ(form->SelectMarkup(L"Events"), m);
  EXPECT_EQ(form->RemoveMarkup(L"None", 1), nullptr);
  EXPECT_EQ(form->RemoveMarkup(L"Events", 1), nullptr);
  EXPECT_EQ(form->SelectMarkup(L"Events"), nullptr);
}

TEST_F(FormTest, SettingsLiveInTheSharedGlobalNode) {
  QevmsgField chart(L"Chart");
  QevmsgField own = chart.DeclareItem(L"GraphForm");
  LOGBRUSHcrx old{};
  own.DeclareItem(L"BGBrush", QevmsgData(&old, sizeof old, hvx::kRecord));
  // An older 16-byte frame pen is widened and keeps its width.
  LOGPEN oldPen{0, {3, 0}, 0x112233};
  own.r_Attr().DeclareItem(L"Globals").DeclareItem(L"GraphForm").DeclareItem(
      L"PenForm", QevmsgData(&oldPen, sizeof oldPen, hvx::kRecord));
  form->CreateGridProps(nullptr, chart);
  EXPECT_FALSE(own.Exists(L"BGBrush"));
  EXPECT_TRUE(own.Exists(L"IBGBrush"));
  EXPECT_EQ(form->GetFramePenRecord().lp.lopnWidth.x, 3);
  EXPECT_EQ(form->GetFramePenRecord().lp.lopnColor, 0x112233u);
  EXPECT_EQ(form->GetInnerBrushRecord().lb.lbColor, 0xF4F4F4u);

  // A second pane of the same chart shares the brushes through the root's globals.
  auto* second = new GraphForm(L"Second", CRect(0, 0, 100, 100));
  QevmsgField paneTree = chart.DeclareItem(L"Pane2");
  second->CreateGridProps(form, paneTree);
  LOGBRUSHcrx red = form->GetOuterBrushRecord();
  red.lb.lbColor = 0x0000FF;
  QevmsgField item(L"OBGBrush", QevmsgData(&red, sizeof red, hvx::kRecord));
  EXPECT_EQ(form->UpdateGridProps(item, 0), 1);
  EXPECT_EQ(second->GetOuterBrushRecord().lb.lbColor, 0x0000FFu);
  EXPECT_EQ(form->UpdateGridProps(QevmsgField(L"Unknown"), 0), 0);
  second->Release();
}

TEST_F(FormTest, SynchroniseIgnoresTopAndBottomOnly) {
  SFormGeometry g;
  g.LeftWidth = 50;
  g.LeftAxisWidth[0] = 50;
  EXPECT_EQ(form->SynchroniseStack(g), 1);
  SFormGeometry h = g;
  h.TopHeight = 33;
  h.BottomHeight = 44;
  EXPECT_EQ(form->SynchroniseStack(h), 0);
  EXPECT_EQ(form->GetSyncGeometry()->TopHeight, 0);
  EXPECT_EQ(form->GetClientRectGraphOS().left, 50);
}

// Maps through the pane's "Price" axis and holds it, as the drawing tools do.
class HoldingTool : public StubDTool {
 public:
  using StubDTool::StubDTool;
  ~HoldingTool() override {
    if (axis) axis->Release();
  }
  void Attach2Form(GraphForm* f) override {
    StubDTool::Attach2Form(f);
    if (!axis && f && (axis = f->SelectAxis(L"Price"))) axis->AddRef();
  }
  GraphAxis* axis = nullptr;
};

TEST_F(FormTest, ReleasedFormLeavesItsAxisToAToolThatHoldsIt) {
  GraphAxis* price = form->AttachAxis(L"Price", 2, 0);
  auto* c = new GraphFormDTools(L"DTools");
  form->AttachDTools(c, L"", L"");
  c->Release();
  auto* tool = new HoldingTool(L"DTools", L"TLine[0]", L"$DToolLine");
  c->AttachItem(tool);
  ASSERT_EQ(tool->axis, price);
  form->RemoveDTools(L"DTools")->Release();
  form->Release();
  form = nullptr;
  // The form gave its reference back instead of freeing the axis; the tool's is the last.
  EXPECT_EQ(price->GetRefCount(), 1u);
  EXPECT_EQ(price->IsRegistered(), nullptr);
  tool->Release();
}

}  // namespace
