// The pane's latched data set, its replay cursor and the script calls fanned out to its series.
#include <gtest/gtest.h>

#include "charts/model/graphform.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/model/tests/form_stubs.h"

namespace {

using namespace formtest;

// Checks how a form passes replay calls to its series and markups while moving its own cursor over
// the latched record set. The fixture makes a form and a set of five daily records dated 45000 to
// 45004, and leaves latching to the tests that need it. Stub series note each call in a shared log
// and can sample the form's cursor at that moment, so order is tested as well as results. Teardown
// detaches everything before the form is released.
class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log().clear();
    set = GraphOHLCvsDSet::Factory(L"DSet");
    for (int i = 0; i < 5; ++i) set->AppendOHLCvsDSet(45000 + i, L'D', 10, 11, 9, 10 + i, 100, 0, 0);
  }
  void TearDown() override {
    // Attached stubs hold references to the form, so Release alone would leave the form and its
    // stubs keeping each other alive.
    form->DetachAll();
    form->Release();
    set->Release();
  }
  StubSeries* Add(StubSeries* s) {
    form->AttachDSeries(s, L"", L"");
    // The form has taken its own reference by now, so the creator's is given up and the returned
    // pointer stays good while the form keeps the series.
    s->Release();
    return s;
  }
  GraphForm* form = new GraphForm(L"Form", CRect(0, 0, 100, 100));
  GraphOHLCvsDSet* set = nullptr;
};

TEST_F(ReplayTest, SeriesAreSteppedBeforeTheFormsCursorMoves) {
  form->LatchOHLCvsDSet(set);
  StubSeries* a = Add(new StubSeries(L"A"));
  StubSeries* b = Add(new StubSeries(L"B"));
  for (StubSeries* s : {a, b}) s->watch = [this] { return form->GetOHLCvsCurs()->PYCB_GetCursorPos(); };

  EXPECT_EQ(form->PYCB_Rewind(PU_DAILY), 45000.0);
  // The result is a success flag, not a distance: two records forward gives 1, and the empty
  // cursor of a fresh form gives 0.
  EXPECT_EQ(form->PYCB_Step(PU_DAILY, 2), 1);
  EXPECT_EQ(form->PYCB_GetCursorPos(), 45002.0);
  EXPECT_EQ(form->PYCB_SetCursorPos(45003, PU_DAILY), 45003.0);
  EXPECT_EQ(form->PYCB_FastForward(PU_DAILY), 45004.0);
  EXPECT_EQ(Log(), (std::vector<std::wstring>{L"rewind A", L"rewind B", L"step A", L"step B", L"setpos A",
                                              L"setpos B", L"forward A", L"forward B"}));
  // Each series saw the cursor where the previous call had left it.
  EXPECT_EQ(a->seenCursor, (std::vector<double>{0.0, 45000.0, 45002.0, 45003.0}));
  EXPECT_EQ(b->seenCursor, a->seenCursor);
}

TEST_F(ReplayTest, AFreshFormStepsAnEmptyCursorOfItsOwn) {
  EXPECT_EQ(form->GetOHLCvsDSet(), nullptr);
  EXPECT_EQ(form->PYCB_GetCursorPos(), 0.0);
  ASSERT_NE(form->GetOHLCvsCurs(), nullptr);
  EXPECT_EQ(form->PYCB_Step(PU_DAILY, 1), 0);
  EXPECT_EQ(form->PYCB_Rewind(PU_DAILY), 0.0);
}

TEST_F(ReplayTest, LatchingDropsTheCursorAndNullDropsTheSet) {
  StubSeries* s = Add(new StubSeries(L"S"));
  auto* m = new StubMarkup(L"M");
  form->AttachMarkup(m, L"", L"");
  m->Release();
  EXPECT_EQ(form->LatchOHLCvsDSet(set), set);
  EXPECT_EQ(s->m_pDSet, set);
  EXPECT_EQ(m->m_pDSet, set);
  form->PYCB_FastForward(PU_DAILY);
  // Borrowed pointer, read before the next latch because that replaces the cursor.
  GraphOHLCvsCurs* before = form->GetOHLCvsCurs();
  EXPECT_EQ(before->PYCB_GetCursorPos(), 45004.0);

  // A new set gets a new cursor, standing nowhere.
  GraphOHLCvsDSet* other = GraphOHLCvsDSet::Factory(L"Other");
  other->AppendOHLCvsDSet(46000, L'D', 1, 1, 1, 1, 1, 0, 0);
  form->LatchOHLCvsDSet(other);
  EXPECT_EQ(form->PYCB_GetCursorPos(), 0.0);
  EXPECT_EQ(form->PYCB_Rewind(PU_DAILY), 46000.0);

  EXPECT_EQ(form->LatchOHLCvsDSet(nullptr), nullptr);
  EXPECT_EQ(form->GetOHLCvsDSet(), nullptr);
  EXPECT_EQ(form->PYCB_GetCursorPos(), 0.0);
  EXPECT_EQ(s->m_pDSet, other);  // series keep what they were given
  // The series still holds its own reference, so the set outlives this release.
  other->Release();
  EXPECT_EQ(set->GetRefCount(), 1u);  // the test's own: form, cursor, series and markup let go
}

TEST_F(ReplayTest, ANewSeriesGetsTheLatchedSetOnlyWhenEmpty) {
  form->LatchOHLCvsDSet(set);
  auto* empty = new StubSeries(L"E");
  auto* filled = new StubSeries(L"F");
  // Must be set before the attach: GetCount_ returns it, and the form decides then whether to hand
  // over the set.
  filled->items = 3;
  Add(empty);
  Add(filled);
  EXPECT_EQ(empty->m_pDSet, set);
  EXPECT_EQ(filled->m_pDSet, nullptr);
}

TEST_F(ReplayTest, ShadeBarCallsGoToTheFirstSeriesTaggedExactlyQVA) {
  Add(new StubAdvisor(L"qva"));
  EXPECT_EQ(form->PYCB_ShadeBarClear(PU_DAILY), 0);
  EXPECT_EQ(form->PYCB_ShadeBarMask(PU_DAILY, 1), 0u);
  auto* first = static_cast<StubAdvisor*>(Add(new StubAdvisor(L"QVA")));
  auto* second = static_cast<StubAdvisor*>(Add(new StubAdvisor(L"QVA")));
  EXPECT_EQ(form->PYCB_ShadeBarClear(PU_DAILY), 1);
  EXPECT_EQ(form->PYCB_ShadeBarMask(PU_DAILY, 1), 0x101u);
  EXPECT_EQ(form->PYCB_ShadeBarUpdate(PU_DAILY, 6, 0, 0.0), 7);
  EXPECT_EQ(first->clears, 1);
  EXPECT_EQ(second->clears, 0);
  EXPECT_EQ(form->PYCB_CreateDSeries(L"MACD"), nullptr);
}

TEST_F(ReplayTest, ReplaySettingsReachSeriesThenMarkups) {
  Add(new StubSeries(L"S"));
  auto* m = new StubMarkup(L"M");
  form->AttachMarkup(m, L"", L"");
  m->Release();
  form->SetReplayCursor(2, 45001);
  form->SetLimitEA(1.0, 2.0);
  // StubMarkup notes the replay mode but has no note for limits, so the last entry speaks for the
  // series alone.
  EXPECT_EQ(Log(), (std::vector<std::wstring>{L"replay2 S", L"replay2 M", L"limits S"}));
}

}  // namespace
