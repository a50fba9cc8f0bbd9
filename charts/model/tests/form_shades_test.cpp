// Shades over a laid-out pane: bands clipped to the dates in view, nothing to hit once out of view,
// private tags, updates by pattern and the shared stored node.
#include <gtest/gtest.h>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/graphshades.h"
#include "charts/model/tests/form_stubs.h"

namespace {

using namespace formtest;

// Checks where a pane's shade bands land, when they can be hit and how items are replaced in their
// container. The fixture puts a period axis and a price axis on a form, repeats the layout until
// it settles, then attaches a container of shades to both axes by tag. Tests append items, paint
// onto a recording canvas, and then read the item rectangles, the recorded calls and the hit
// results; after a change of dates they paint again before looking.
constexpr double kDay0 = 45000;  // a Monday's OLE date region

class ShadesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    period = form->AttachAxis(L"Period", GS_BOTTOM, 0);
    price = form->AttachAxis(L"Price", GS_LEFT, 0);
    static_cast<GraphAxisPeriod*>(period)->SetPUnits(PU_DAILY);
    ShowDays(kDay0, kDay0 + 60);
    shades = new GraphFormShades(L"Private", false);
    QevmsgField own(chart);
    shades->CreateGridProps(nullptr, own);
    form->AttachShades(shades, L"Period", L"Price");
  }
  void TearDown() override {
    // This is the fixture's own reference, kept so that tests can use the container directly; the
    // form's goes with DetachAll.
    shades->Release();
    form->DetachAll();
    form->Release();
  }
  // Shows a date range on the period axis and lays the pane out as a one-pane stack would.
  void ShowDays(double from, double to) {
    period->SetScale(0, from, to);
    // Synchronising the stack can change what the layout worked from, so both are repeated until
    // neither reports a change, for six passes at most. The |= runs both calls in each pass even
    // when the first has already reported one.
    for (int pass = 0; pass < 6; ++pass) {
      int changed = form->RecalcLayout(0, 1);
      changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
      if (!changed) break;
    }
  }
  void Paint() {
    // Earlier calls are dropped, so the counts in the tests cover a single paint.
    rc.clearCalls();
    form->DoDraw_Shades(&rc, gr);
  }
  GraphShadeItem* Item(const wchar_t* tag) {
    for (auto p = shades->EnumItems(); p;)
      if (GraphShadeItem* i = shades->GetNextItem(p); i->GetItemTag() == tag) return i;
    return nullptr;
  }
  static CPoint Centre(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  QevmsgField chart{L"Chart"};
  GraphForm* form = new GraphForm(L"Form", CRect(0, 0, 600, 300));
  GraphAxis* period = nullptr;
  GraphAxis* price = nullptr;
  GraphFormShades* shades = nullptr;
  plat::RecordingCanvas rc{600, 300};
  // Built on rc, so it has to be declared after it.
  plat::Graphics gr{rc};
};

TEST_F(ShadesTest, BandsAreClippedToTheDatesInView) {
  // Read back from the axis after layout, so the expectations hold even if the scale settles on
  // other limits than the dates asked for.
  const double lo = period->ScaledLimitMin(), hi = period->ScaledLimitMax();
  ASSERT_LT(lo, hi);
  shades->AppendItem(1, L"Wide", lo - 50, hi + 50, 0, 0, RGB(200, 0, 0), 1);
  shades->AppendItem(1, L"EndsAtMin", lo - 10, lo, 0, 0, RGB(0, 200, 0), 1);
  shades->AppendItem(1, L"StartsAtMax", hi, hi + 10, 0, 0, RGB(0, 0, 200), 1);
  // Lies inside the view, so its empty rectangle below comes from the final 0, which disables it.
  shades->AppendItem(1, L"Off", lo + 5, lo + 9, 0, 0, RGB(9, 9, 9), 0);
  Paint();
  const CRect wide = Item(L"Wide")->GetObjectRect();
  EXPECT_EQ(wide.left, period->Axis2devX(lo, 0));
  EXPECT_EQ(wide.right, period->Axis2devX(hi, 0));
  EXPECT_EQ(wide.top, 4);
  EXPECT_EQ(wide.bottom, price->GetOriginY() - 4);
  for (const wchar_t* t : {L"EndsAtMin", L"StartsAtMax", L"Off"}) {
    SCOPED_TRACE(std::string(t, t + wcslen(t)));
    EXPECT_TRUE(Item(t)->GetObjectRect().isEmpty());
  }
  // One filled band of its own colour, nothing else.
  int bands = 0;
  for (const plat::CanvasCall& c : rc.calls())
    if (c.op == "Rectangle") {
      ++bands;
      EXPECT_EQ(c.args[6], RGB(200, 0, 0));
    }
  EXPECT_EQ(bands, 1);
  EXPECT_EQ(form->SelectShades(Centre(wide)), shades);
}

TEST_F(ShadesTest, ABandScrolledOutOfViewIsNoLongerHit) {
  shades->AppendItem(1, L"Early", kDay0 + 5, kDay0 + 10, 0, 0, RGB(200, 0, 0), 1);
  Paint();
  // A copy, so the old place can still be probed after the second paint.
  const CRect was = Item(L"Early")->GetObjectRect();
  ASSERT_FALSE(was.isEmpty());
  EXPECT_EQ(shades->GetItem(Centre(was)), Item(L"Early"));
  ShowDays(kDay0 + 100, kDay0 + 160);
  Paint();
  EXPECT_EQ(shades->GetItem(Centre(was)), nullptr);
  EXPECT_EQ(form->SelectShades(Centre(was)), nullptr);
}

TEST_F(ShadesTest, PrivateContainersDrawDisabledItemsWithTheirTag) {
  // The true makes the container private: the item below is disabled by its final 0 and is drawn
  // all the same, with its tag as text.
  auto* priv = new GraphFormShades(L"Mine", true);
  QevmsgField own(chart);
  priv->CreateGridProps(nullptr, own);
  form->AttachShades(priv, L"Period", L"Price");
  priv->Release();
  priv->AppendItem(2, L"Earnings", kDay0 + 20, kDay0 + 25, 0, 0, RGB(0, 0, 255), 0);
  Paint();
  int texts = 0;
  for (const plat::CanvasCall& c : rc.calls())
    if (c.op == "TextOut" && c.text == L"Earnings") {
      ++texts;
      EXPECT_EQ(c.args[2], plat::TA_BOTTOM);
    }
  EXPECT_EQ(texts, 1);
  // Both containers of the chart share one stored node.
  EXPECT_TRUE(priv->r_Props().IsSame(shades->r_Props()));
  EXPECT_EQ(std::wstring(shades->r_Props().c_name()), L"DSeriesShades");
}

TEST_F(ShadesTest, UpdateTreatsTheItemTagAsAPatternOfItsSeries) {
  shades->AppendItem(7, L"Q1", kDay0, kDay0 + 1, 0, 0, 0, 1);
  shades->AppendItem(7, L"Q2", kDay0, kDay0 + 1, 0, 0, 0, 1);
  shades->AppendItem(8, L"Q1", kDay0, kDay0 + 1, 0, 0, 0, 1);
  shades->AppendItem(7, L"Q1", kDay0, kDay0 + 1, 0, 0, 0, 1);  // no duplicate check
  EXPECT_EQ(shades->GetCount(), 4);
  // All three items of series 7 match Q* and go, then one item tagged literally Q* is added at the
  // end. The result is 1 although three were replaced, and the list reads {8, Q1}, {7, Q*}.
  EXPECT_EQ(shades->UpdateItem(7, L"Q*", kDay0 + 2, kDay0 + 3, 0, 0, RGB(1, 2, 3), 1), 1);
  std::vector<std::pair<std::uint64_t, std::wstring>> left;
  for (auto p = shades->EnumItems(); p;) {
    GraphShadeItem* i = shades->GetNextItem(p);
    left.emplace_back(i->GetSeriesTag(), i->GetItemTag());
  }
  EXPECT_EQ(left, (std::vector<std::pair<std::uint64_t, std::wstring>>{{8, L"Q1"}, {7, L"Q*"}}));
  // The wildcard applies to the item tag alone; the series tag must match, and no item has 99.
  EXPECT_EQ(shades->RemoveItem(99, L"*"), 0);
  EXPECT_EQ(shades->RemoveItem(8, L"q1"), 0);  // case-sensitive
}

}  // namespace
