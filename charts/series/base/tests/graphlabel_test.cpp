/*
 * Checks the state a chart label shares with its owner, with its sibling labels and with the
 * holder of the focus. The mark comes from lock bits set on the owner, and a font edited through
 * one label is read back through another, by way of properties kept at the root. The focus passes
 * through a holder that counts references and puts off a change of label until it is committed.
 */
#include "charts/series/base/graphlabel.h"

#include <gtest/gtest.h>

#include "charts/series/base/graphdseries.h"

namespace {

class PlainSeries : public GraphDSeries {
 public:
  PlainSeries() : GraphDSeries(L"S", 1, 1, 0) {}
};

}  // namespace

// Bits 0x100 and 0x200, alone or together, give the bullet. Adding 0x80 changes that: 0x280 gives
// the double dagger and 0x380 the single one. A series and a plain object as owner must agree.
TEST(LabelBase, AdvisorMarkFromTheOwnersLockBits) {
  struct Row {
    std::uint32_t bits;
    wchar_t mark;
  } rows[] = {{0, L' '}, {0x200, L'\u2022'}, {0x100, L'\u2022'}, {0x280, L'\u2021'}, {0x380, L'\u2020'},
              {0x300, L'\u2022'}};
  for (const Row& r : rows) {
    PlainSeries s;
    GraphObject markup;
    GraphLabel ofSeries(&s, L"L", nullptr);
    GraphLabel ofMarkup(&markup, L"M", nullptr);
    s.SetEALocks(r.bits, 0);
    markup.SetEALocks(r.bits, 0);
    EXPECT_EQ(r.mark, ofSeries.MakeEAsummary()) << std::hex << r.bits;
    EXPECT_EQ(r.mark, ofMarkup.MakeEAsummary()) << std::hex << r.bits;
  }
}

TEST(LabelBase, OneFontEditReachesEveryLabelOfTheStack) {
  GraphObject root;
  QevmsgField tree(L"Chart");
  root.CreateGridProps(nullptr, tree);
  PlainSeries s;
  GraphLabel a(&s, L"A", nullptr), b(&s, L"B", nullptr);
  QevmsgField na(L"A"), nb(L"B");
  a.CreateGridProps(&root, na);
  b.CreateGridProps(&root, nb);
  // The font item must be found in one group under the root, which is how an edit through a
  // reaches b.
  QevmsgField group = root.r_GridPropsGlobal().SelectObject(L"GraphLabel");
  QevmsgField item = group.SelectObject(L"LOGFONTLabel");
  ASSERT_TRUE(item.IsField());
  LOGFONTcrx f = a.GetLabelFont();
  f.lf.lfHeight = -20;
  f.textColor = 0x123456;
  QevmsgField edited(L"LOGFONTLabel", QevmsgData(&f, sizeof f, hvx::kRecord));
  EXPECT_EQ(1, a.UpdateGridProps(edited, 0));
  EXPECT_EQ(-20, b.GetLabelFont().lf.lfHeight);
  EXPECT_EQ(0x123456u, b.GetLabelFont().textColor);
  EXPECT_EQ(0, a.UpdateGridProps(QevmsgField(L"Unrelated"), 0));
}

TEST(LabelBase, FocusHolderReferencesBalance) {
  PlainSeries s;
  auto* a = new GraphLabel(&s, L"A", nullptr);
  auto* b = new GraphLabel(&s, L"B", nullptr);
  GraphObject orphanOwner;
  auto* orphan = new GraphLabel(&orphanOwner, L"O", nullptr);  // a markup's label: refused
  {
    SafeLegendCLabel holder;
    holder.r_Item().Seat(QevmsgField(L"SafeLegendCLabel", QevmsgData(L"Undefinedathistage", hvx::kWText2)));
    holder = a;
    holder = a;  // the same label twice takes one reference
    EXPECT_EQ(2u, a->GetRefCount());
    EXPECT_EQ(1, a->GetFocus());
    EXPECT_EQ(std::wstring(L"A"), holder.r_Item().c_wstr());
    holder = orphan;
    EXPECT_EQ(1u, orphan->GetRefCount());
    holder = b;  // waits while a has the focus
    EXPECT_TRUE(holder.IsPending());
    // The waiting label is already referenced before the commit: one count from new, one from the
    // holder.
    EXPECT_EQ(2u, b->GetRefCount());
    holder.Commit(nullptr, nullptr, 0);
    EXPECT_EQ(b, holder.GetFocus());
    EXPECT_EQ(0, a->GetFocus());
    EXPECT_EQ(1u, a->GetRefCount());
    EXPECT_EQ(std::wstring(L"B"), holder.r_Item().c_wstr());
    // The holder now goes out of scope with b focused and a still waiting, so its destructor has
    // two references to drop and a focus to clear.
    holder = a;
  }
  EXPECT_EQ(1u, a->GetRefCount());
  EXPECT_EQ(1u, b->GetRefCount());
  EXPECT_EQ(0, b->GetFocus());
  a->Release();
  b->Release();
  orphan->Release();
}

TEST(LabelBase, FocusShadingSavesAndRestoresTheBackground) {
  PlainSeries s;
  RECT r{10, 10, 60, 30};
  GraphLabel label(&s, L"A", &r);
  plat::ImageCanvas canvas(100, 50);
  plat::Graphics gr(canvas);
  label.SetFocus(1);
  label.AllocLegendContext(&canvas, &gr);
  EXPECT_TRUE(label.HasBackground());
  EXPECT_NE(RGB(255, 255, 255), canvas.pixel(20, 20));  // shaded with the context brush
  label.UndoLegendContext(&canvas, 1);
  EXPECT_EQ(RGB(255, 255, 255), canvas.pixel(20, 20));
  EXPECT_FALSE(label.HasBackground());
}
