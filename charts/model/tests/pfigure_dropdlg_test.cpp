// The axis drop dialog's decisions over every target kind and dropped kind.
#include <gtest/gtest.h>

#include <string>

#include "charts/model/axisdropdlgmodel.h"
#include "charts/model/ohlcvsdset.h"

using namespace axisdrop;

// Checks the drop rules without a window. Decide turns a target kind and a dropped kind into a
// list of choices, FirstChosen takes the checked one, and Apply writes it into a data set. The
// first test follows that whole path for four target kinds by three dropped kinds; the second
// calls Apply directly, including with ids it must refuse.
TEST(AxisDropDecide, TargetByDroppedKind) {
  struct Row {
    int target, dropped;
    std::wstring enabled;  // ids in kOrder that are enabled, e.g. L"4004 4005"
    int checked;           // the chosen id, 0 for none
    int kindAfter;
    std::wstring first, second;
  };
  const Row rows[] = {
      {1, 1, L"4000", 4000, 1, L"P", L""},
      {1, 2, L"", 0, 1, L"", L""},
      {1, 3, L"4004 4005", 4004, 1, L"", L"P"},
      {2, 1, L"4003", 4003, 2, L"P", L""},
      {2, 2, L"", 0, 2, L"", L""},
      {2, 3, L"4003 4006", 4006, 2, L"", L"P"},
      {3, 1, L"4001", 4001, 3, L"", L"P"},
      {3, 2, L"4001", 4001, 3, L"", L"P"},
      {3, 3, L"4001", 4001, 3, L"", L"P"},
      {4, 1, L"", 0, 4, L"", L""},
      {4, 2, L"", 0, 4, L"", L""},
      {4, 3, L"", 0, 4, L"", L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.target) + "x" + std::to_string(r.dropped));
    const Status s = Decide(r.target, r.dropped);
    std::wstring enabled;
    int checkedCount = 0;
    for (const Choice& c : s.choices) {
      // Ids are joined in the order Decide lists them, so the comparison fixes the order too: 4004
      // then 4005 gives "4004 4005".
      if (c.enabled) enabled += (enabled.empty() ? L"" : L" ") + std::to_wstring(c.id);
      checkedCount += c.checked;
    }
    EXPECT_EQ(r.enabled, enabled);
    EXPECT_EQ(r.checked ? 1 : 0, checkedCount);
    EXPECT_EQ(r.checked, FirstChosen(s));

    GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"T");
    set->SetDSetType(r.target);
    // With nothing checked FirstChosen gives 0, which Apply must refuse, leaving the kind and both
    // paths as they were.
    EXPECT_EQ(r.checked != 0, Apply(FirstChosen(s), *set, L"P"));
    EXPECT_EQ(r.kindAfter, set->GetDSetType());
    EXPECT_EQ(r.first, set->GetDSetPath());
    EXPECT_EQ(r.second, set->GetIndexDSetPath());
    set->Release();
  }
}

TEST(AxisDropDecide, EveryChoiceWritesOnePathAndMaybeTheKind) {
  // Two rows change the kind: 4000 turns 2 into 1, and 4001 turns 1 into 3. The others start at
  // the kind they must keep.
  struct {
    int choice, startKind, kindAfter;
    bool first;
  } rows[] = {{4000, 2, 1, true},  {4004, 1, 1, false}, {4005, 1, 1, false},
              {4003, 2, 2, true},  {4006, 2, 2, false}, {4001, 1, 3, false}};
  for (const auto& r : rows) {
    GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"T");
    set->SetDSetType(r.startKind);
    ASSERT_TRUE(Apply(r.choice, *set, L"Q")) << r.choice;
    EXPECT_EQ(r.kindAfter, set->GetDSetType()) << r.choice;
    EXPECT_EQ(r.first ? L"Q" : L"", set->GetDSetPath()) << r.choice;
    EXPECT_EQ(r.first ? L"" : L"Q", set->GetIndexDSetPath()) << r.choice;
    set->Release();
  }
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"T");
  EXPECT_FALSE(Apply(0, *set, L"Q"));
  // A plain range check from 4000 to 4006 would let 4002 through, so this id is tried as well as
  // 0.
  EXPECT_FALSE(Apply(4002, *set, L"Q"));
  EXPECT_EQ(L"", set->GetDSetPath());
  set->Release();
  EXPECT_EQ(L"Complete Axis Drop - RatioDSet", Caption(L"Complete Axis Drop", L"RatioDSet"));
}
