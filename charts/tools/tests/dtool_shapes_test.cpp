// Circles, ellipses and blocks: the extents, a new shape's size from the axes, side drags (never
// a negative size), fill or outline by kind, the address from the drawn extent and the copy's name.
#include "charts/tools/graphdtoolshapes.h"
#include "charts/tools/tests/dtool_fixture.h"

using namespace dtool;

namespace {
// Builds the field a page edit sends: the row's name and value, with "$DToolShape" declared among
// its attributes. The tests pass it to UpdateGridProps, so sizes, brushes and addresses change by
// the page's route and meet its limits.
QevmsgField Edit(const wchar_t* name, const QevmsgData& value) {
  QevmsgField f(name, value);
  f.r_Attr().DeclareItem(L"$DToolShape");
  return f;
}
// Collects posted addresses instead of letting them go further. The poster captures this, so the
// destructor must replace it with an empty one before posted goes away. It clears the poster
// rather than restoring an earlier one, so two spies must not overlap.
struct UrlSpy {
  UrlSpy() { SetUrlPoster([this](const std::wstring& u) { posted.push_back(u); }); }
  ~UrlSpy() { SetUrlPoster({}); }
  std::vector<std::wstring> posted;
};
}  // namespace

TEST_F(ToolTest, ShapeExtentsByKind) {
  Attach();
  auto* e = Placed<GraphDToolEllipse>(L"Ellipse[0]", Mid());
  auto* c = Placed<GraphDToolCircle>(L"Circle[0]", Mid());
  e->UpdateGridProps(Edit(L"ShapeWidth", QevmsgData(std::int32_t(21))), 0);
  e->UpdateGridProps(Edit(L"ShapeHeight", QevmsgData(std::int32_t(21))), 0);
  c->UpdateGridProps(Edit(L"ShapeRadius", QevmsgData(std::int32_t(17))), 0);
  // The expected centre comes from the stored view through the axes, so the extents are compared
  // with the position the tool keeps, not with the pixel given to Placed.
  const int cx = period->World2devX(e->View().X, 0), cy = price->World2devY(e->View().Y, 0);
  // The odd pixel of a size of 21 is treated differently in each direction: across, 21 / 2 = 10 on
  // both sides; down, 10 above and 11 below.
  EXPECT_EQ(cx - 10, e->DeviceXmin());
  EXPECT_EQ(cx + 10, e->DeviceXmax());
  EXPECT_EQ(cy - 10, e->DeviceYmin());
  EXPECT_EQ(cy + 11, e->DeviceYmax());
  const int ccx = period->World2devX(c->View().X, 0), ccy = price->World2devY(c->View().Y, 0);
  // A circle's extents follow its radius, 17 on either side of the centre, and not its width or
  // height.
  EXPECT_EQ(ccx - 17, c->DeviceXmin());
  EXPECT_EQ(ccy + 17, c->DeviceYmax());
  // A circle's height from the page is its width too; its radius stays.
  c->UpdateGridProps(Edit(L"ShapeHeight", QevmsgData(std::int32_t(50))), 0);
  EXPECT_EQ(50, c->Width());
  EXPECT_EQ(17, c->Radius());
  // Sizes from the page are held to 10..400.
  e->UpdateGridProps(Edit(L"ShapeWidth", QevmsgData(std::int32_t(3))), 0);
  EXPECT_EQ(10, e->Width());
  e->UpdateGridProps(Edit(L"ShapeHeight", QevmsgData(std::int32_t(900))), 0);
  EXPECT_EQ(400, e->Height());
}

TEST_F(ToolTest, NewShapesAreSizedFromTheAxesLengths) {
  Attach();
  // Takes a new shape through placing: axes and series by name, attached, focused, in edit mode,
  // then one move to the middle of the graph. No handle is grabbed first; the size and the placed
  // state are read after that move.
  auto size = [](GraphForm* f, GraphDToolShape* s) {
    s->SetMapAxisX(L"Period");
    s->SetMapAxisY(L"Price");
    s->SetDSeries(L"OHLCv");
    s->Attach2Form(f);
    s->FocusEoD(1);
    s->DoItemEdit(1);
    const CRect g = f->GetClientRectGraphIS();
    s->DoMouseMove(nullptr, nullptr, CPoint((g.left + g.right) / 2, (g.top + g.bottom) / 2));
  };
  auto* big = new GraphDToolCircle(L"DTools", L"Circle[0]");
  size(form, big);
  // These guard the case under test: a fifth of each axis must reach the caps of 80 and 40, or the
  // sizes below would come from the axes instead.
  ASSERT_GE(period->GetLength() / 5, 80);
  ASSERT_GE(price->GetLength() / 5, 40);
  EXPECT_EQ(80, big->Width());
  EXPECT_EQ(40, big->Height());
  EXPECT_EQ(40, big->Radius());
  EXPECT_TRUE(big->TagState() & kStatePlaced);
  // The shape was made with new and not handed to a container here, so the test drops its own
  // reference.
  big->Release();

  // A pane this small brings a fifth of each axis under the caps, so the sizes now follow the
  // axes, with 5 as the least.
  PricePane small(260, 150, 300, 100);
  ASSERT_TRUE(small.ctrl.PaintInto(260, 150));
  auto* little = new GraphDToolCircle(L"DTools", L"Circle[1]");
  size(small.form, little);
  const int lx = small.period->GetLength(), ly = small.form->SelectAxis(L"Price")->GetLength();
  ASSERT_LT(lx / 5, 80);
  ASSERT_LT(ly / 5, 40);
  EXPECT_EQ(std::max(5, lx / 5), little->Width());
  EXPECT_EQ(std::max(5, ly / 5), little->Height());
  // The radius is half the width rounded up: a width of 31 gives 16.
  EXPECT_EQ((little->Width() + 1) / 2, little->Radius());
  little->Release();
}

TEST_F(ToolTest, SideDragsSizeShapesAndNeverCrossTheOtherSide) {
  Attach();
  plat::ImageCanvas canvas(W, H);
  // Both drags end at a width of 61, odd on purpose: the right handle rounds the radius down to
  // 30, the left one up to 31.
  struct Case {
    int handle;  // 2 left, 3 right
    int radius;
  } cases[] = {{3, 30}, {2, 31}};
  for (const Case& k : cases) {
    auto* c = Placed<GraphDToolCircle>(k.handle == 3 ? L"Circle[0]" : L"Circle[1]", Mid());
    Paint(canvas);
    c->FocusEoD(1);
    c->DoItemEdit(1);
    const int my = (c->DeviceYmin() + c->DeviceYmax()) / 2;
    const CPoint grab(k.handle == 3 ? c->DeviceXmax() : c->DeviceXmin(), my);
    // The hit test has to come before the move: it leaves the grabbed handle in EditHitState, and
    // the move that follows drags that side.
    ASSERT_EQ(1, c->EditHitTest(0x1, grab));
    ASSERT_EQ(k.handle, c->EditHitState());
    // The distance is worked out from the present width, so the drag ends at 61 whatever size
    // Placed gives. Growing means moving right for the right handle and left for the left one.
    const int grow = 61 - c->Width();
    c->DoMouseMove(nullptr, nullptr, CPoint(grab.x + (k.handle == 3 ? grow : -grow), my));
    EXPECT_EQ(61, c->Width());
    EXPECT_EQ(k.radius, c->Radius());
  }
  // Past the other side nothing changes, for every side handle of a block.
  auto* b = Placed<GraphDToolBlock>(L"Block[0]", Mid());
  Paint(canvas);
  b->FocusEoD(1);
  b->DoItemEdit(1);
  // The sides are read once. They stay good as grab points for all four drags only because each
  // drag must leave the block as it was.
  const int l = b->DeviceXmin(), r = b->DeviceXmax(), t = b->DeviceYmin(), bt = b->DeviceYmax();
  const int mx = (l + r) / 2, my = (t + bt) / 2;
  // Each drag takes the middle of one side to 30 pixels beyond the opposite one, where plain
  // subtraction would give a size of -30.
  struct Drag {
    CPoint grab, to;
  } drags[] = {{CPoint(l, my), CPoint(r + 30, my)},
               {CPoint(mx, bt), CPoint(mx, t - 30)},
               {CPoint(mx, t), CPoint(mx, bt + 30)},
               {CPoint(r, my), CPoint(l - 30, my)}};
  const int w0 = b->Width(), h0 = b->Height();
  for (const Drag& d : drags) {
    ASSERT_EQ(1, b->EditHitTest(0x1, d.grab));
    b->DoMouseMove(nullptr, nullptr, d.to);
    EXPECT_EQ(w0, b->Width());
    EXPECT_EQ(h0, b->Height());
    EXPECT_GT(b->Width(), 0);
    EXPECT_GT(b->Height(), 0);
  }
}

TEST_F(ToolTest, ShapesAreFilledOrOutlinedByKind) {
  Attach();
  const CRect g = form->GetClientRectGraphIS();
  GraphDToolShape* shapes[] = {Placed<GraphDToolCircle>(L"Circle[0]", Mid()),
                               Placed<GraphDToolEllipse>(L"Ellipse[0]", Mid()),
                               Placed<GraphDToolBlock>(L"Block[0]", Mid())};
  // The shapes start on the same point, so they are spread to a quarter, half and three quarters
  // of the width; otherwise a sampled pixel could belong to a neighbour.
  const double at[] = {0.25, 0.5, 0.75};
  for (int i = 0; i < 3; ++i) {
    DToolViewShape v = shapes[i]->View();
    v.X = period->Device2worldX(g.left + static_cast<int>(at[i] * g.Width()));
    v.Y = price->Device2worldY(g.top + g.Height() / 4);
    *shapes[i]->r_View() = v;
  }
  LOGBRUSHcrx green{};
  green.lb.lbColor = RGB(0, 200, 0);
  // Full opacity lets the centre pixel be compared with the exact brush colour.
  green.opacity = 255;
  green.enabled = 1;
  plat::ImageCanvas c(W, H);
  // The outlined pass must run first, because the brush set in the second pass is not taken off
  // again.
  for (bool filled : {false, true}) {
    for (GraphDToolShape* s : shapes)
      if (filled) s->UpdateGridProps(Edit(L"BrushShape", QevmsgData(&green, sizeof green, hvx::kRecord)), 0);
    Paint(c);
    for (GraphDToolShape* s : shapes) {
      SCOPED_TRACE(std::string(s->GetDToolType().begin(), s->GetDToolType().end()) + (filled ? " filled" : ""));
      ASSERT_EQ(1, s->IsVisibleTool());
      const int my = (s->DeviceYmin() + s->DeviceYmax()) / 2, mx = (s->DeviceXmin() + s->DeviceXmax()) / 2;
      const COLORREF centre = c.pixel(mx, my);
      // One pixel inside the right extent at mid height, where an outline would be crossed.
      const COLORREF edge = c.pixel(s->DeviceXmax() - 1, my);
      EXPECT_EQ(filled ? RGB(0, 200, 0) : RGB(255, 255, 255), centre);
      // Once filled, only the block keeps its outline; the circle and the ellipse show the fill up
      // to the edge.
      const bool outlined = !filled || s->IsBlock();
      // The red draw pen on the edge, or the fill (or nothing red) where there is no outline.
      EXPECT_EQ(outlined, GetRValue(edge) > 150 && GetGValue(edge) < 120) << std::hex << edge;
    }
  }
}

TEST_F(ToolTest, AShapeOpensItsAddressFromItsExtentAndCopiesUnderItsKind) {
  Attach();
  auto* s = Placed<GraphDToolBlock>(L"Block[0]", Mid());
  UrlSpy spy;
  s->UpdateGridProps(Edit(L"URL", QevmsgData(std::wstring(L"https://example.com/b"), hvx::kWText2)), 0);
  plat::ImageCanvas c(W, H);
  Paint(c);
  const CPoint inside((s->DeviceXmin() + s->DeviceXmax()) / 2 + 3, (s->DeviceYmin() + s->DeviceYmax()) / 2);
  EXPECT_EQ(1, s->ContextHitTest(0, inside, 1));
  // A point 20 pixels past the right side misses and posts nothing, which is why the list below
  // holds the address exactly once.
  EXPECT_EQ(0, s->ContextHitTest(0, CPoint(s->DeviceXmax() + 20, inside.y), 1));
  EXPECT_EQ(std::vector<std::wstring>{L"https://example.com/b"}, spy.posted);

  // A copy is named by its kind, so another block takes its keys.
  auto* other = Placed<GraphDToolBlock>(L"Block[1]", Mid());
  LOGBRUSHcrx red{};
  red.lb.lbColor = RGB(200, 0, 0);
  red.enabled = 1;
  s->UpdateGridProps(Edit(L"BrushShape", QevmsgData(&red, sizeof red, hvx::kRecord)), 0);
  // The copied tree is put together by hand, without the clipboard: a "GraphDTools" field valued
  // with the kind "Block", not the tag "Block[0]", plus the source's attributes and descendants.
  QevmsgField copied(L"GraphDTools", QevmsgData(s->GetDToolType(), hvx::kWText2));
  copied.r_Attr().CopyFrom(s->r_Props().r_Attr());
  copied.r_Desc().CopyFrom(s->r_Props().r_Desc());
  EXPECT_EQ(L"Block", s->GetDToolType());
  other->PasteGridProps(copied, 0);
  EXPECT_EQ(RGB(200, 0, 0), other->Brush().lb.lbColor);
}
