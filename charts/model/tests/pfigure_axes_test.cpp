// The point-and-figure axes: unit scale of both faces, one mark per unit away from the ends,
// texts, property nodes, copy and paste, and painting that leaves the store unmodified.
#include <gtest/gtest.h>

#include <set>

#include "charts/model/axispfigure.h"
#include "charts/model/tests/axis_fixture.h"

using namespace axistest;

namespace {

// Repeats the layout until it reports no further change, since one pass can call for another. The
// limit of six passes keeps an axis that never comes to rest from hanging the test. Size and scale
// have to be set before.
void Settle(GraphAxis& a) {
  for (int i = 0; i < 6 && a.RecalcLayout(0, 1); ++i) {
  }
}

TEST(PFigureAxes, UnitScaleOfBothFaces) {
  GraphAxisPFigure price(PFT_PRICE, L"Price");
  price.SetSize(GS_LEFT, 60, 400, 360, 40);
  // The limits widen outward to whole units, 101 and 119. That makes 18 units over a length of
  // 360, so 20 device units for each unit of price and 0.05 the other way round.
  price.SetScale(0, 101.3, 118.7);
  Settle(price);
  EXPECT_EQ(101, price.ScaledLimitMin());
  EXPECT_EQ(119, price.ScaledLimitMax());
  EXPECT_EQ(1, price.LabelStep());
  EXPECT_EQ(2, price.LabelPrecision());
  EXPECT_DOUBLE_EQ(0.05, price.UnitsPerDevice());
  EXPECT_DOUBLE_EQ(20, price.DevicePerUnit());
  std::wstring text;
  price.Encode(12.5, text);
  EXPECT_EQ(L"12.50", text);

  GraphAxisPFigure time(PFT_TIME, L"PFigure");
  time.SetSize(GS_BOTTOM, 60, 400, 600, 40);
  time.SetScale(0, 0.4, 41.2);
  Settle(time);
  EXPECT_EQ(0, time.ScaledLimitMin());
  EXPECT_EQ(42, time.ScaledLimitMax());
  EXPECT_EQ(0, time.LabelPrecision());
  // Columns are whole numbers, so the text is rounded: 7.6 reads 8, while the price face writes
  // two decimals.
  time.Encode(7.6, text);
  EXPECT_EQ(L"8", text);

  // No length: no scale, nothing to draw but the axis itself.
  GraphAxisPFigure none(PFT_TIME, L"PFigure");
  // SetSize is left out on purpose, so the length stays zero and no scale can be worked out.
  none.SetScale(0, 0, 42);
  Settle(none);
  EXPECT_FALSE(none.IsScaled());
  EXPECT_EQ(1, none.IsPFigure());
  EXPECT_EQ(0, GraphAxisLinear(L"X", 1).IsPFigure());
  EXPECT_EQ(L"PFigure-PFigure", none.GetType_s(8));
}

TEST(PFigureAxes, TimeFaceMarksEveryInnerColumn) {
  ChartTree tree;
  GraphAxisPFigure time(PFT_TIME, L"PFigure");
  time.CreateGridProps(&tree.root, tree.formNode);
  time.SetSize(GS_BOTTOM, 60, 400, 600, 40);
  time.SetAnnotations(0x1, 0xFFFFFFFE);
  time.SetScale(0, 0, 42);
  Settle(time);
  plat::RecordingCanvas rc(800, 500);
  plat::Graphics g(rc);
  time.DoDraw(&rc, g);
  // Picks out the vertical lines that start on the axis at y 400: both x values agree and the
  // first y is 400. The set merges repeated strokes at the same x.
  std::set<int> xs;
  for (const auto& c : rc.calls())
    if (c.op == "gp.DrawLines" && int(c.args[3]) == int(c.args[5]) && int(c.args[4]) == 400) xs.insert(int(c.args[3]));
  std::set<int> want;
  // Columns 0 and 42 are the ends and get no mark. Subtracting the position of column 0 leaves the
  // pure distance along the axis, which is then counted from its left end at 60.
  for (int col = 1; col <= 41; ++col) want.insert(60 + time.Axis2devX(double(col), 0) - time.Axis2devX(0.0, 0));
  // At 600 over 42 columns the marks lie about 14 apart, so rounding cannot make two of them fall
  // together.
  EXPECT_EQ(41u, xs.size());
  EXPECT_EQ(want, xs);

  // A second paint writes nothing into the store.
  tree.store.SetModified(false);
  plat::RecordingCanvas rc2(800, 500);
  plat::Graphics g2(rc2);
  time.DoDraw(&rc2, g2);
  EXPECT_FALSE(tree.store.IsModified());
}

TEST(PFigureAxes, NodesCopyAndPaste) {
  ChartTree tree;
  GraphAxisPFigure a(PFT_PRICE, L"Price"), b(PFT_PRICE, L"Price");
  a.CreateGridProps(&tree.root, tree.formNode);
  // The second axis has the same tag, so it needs a form node of its own to keep its properties
  // apart from those of the first.
  QevmsgField other(tree.rootNode.DeclareItem(L"Form2"));
  b.CreateGridProps(&tree.root, other);
  QevmsgField own = tree.formNode.SelectObject(L"PFigure[Price]");
  ASSERT_TRUE(own.IsField());
  // The linear part of the axis keeps its properties in a node nested inside the point-and-figure
  // one; the copy below is nested in the same way, by class name.
  EXPECT_TRUE(own.SelectObject(L"AxisLinear[Price]").IsField());

  a.SetAnnotations(0x100, 0xFFFFFFFF);
  QevmsgField copy(L"Copy");
  a.CopyGridProps(copy, 0);
  ASSERT_TRUE(copy.Exists(L"GraphAxisPFigure"));
  EXPECT_TRUE(copy.SelectItem(L"GraphAxisPFigure").Exists(L"GraphAxisLinear"));
  b.PasteGridProps(copy, 0);
  EXPECT_EQ(0x100u, b.GetAnnotations());

  QevmsgField foreign(L"Copy");
  GraphAxisLinear lin(L"Price", 1);
  // A value that differs from 0x100 shows whether the paste took anything over from the linear
  // axis.
  lin.SetAnnotations(0x10000, 0xFFFFFFFF);
  lin.CopyGridProps(foreign, 0);
  b.PasteGridProps(foreign, 0);  // not a point-and-figure copy: ignored
  EXPECT_EQ(0x100u, b.GetAnnotations());

  // The two faces offer different pages: the price face has five groups and no upper limit to
  // edit, the time face six, with the labelling of years among its entries.
  const AxisPage price = a.BuildPage();
  ASSERT_EQ(5u, price.groups.size());
  EXPECT_EQ(L"Axis Title Details (Price)", price.groups[0].label);
  EXPECT_EQ(nullptr, price.Find(L"Upper Limit"));
  GraphAxisPFigure t(PFT_TIME, L"PFigure");
  const AxisPage time = t.BuildPage();
  ASSERT_EQ(6u, time.groups.size());
  EXPECT_NE(nullptr, time.Find(L"Years Labelling"));
}

}  // namespace
