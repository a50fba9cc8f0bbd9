// The pane's paint steps on a recording canvas, the paint state passed on, and the hit tests.
#include <gtest/gtest.h>

#include "charts/model/axislinear.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/graphshades.h"
#include "charts/model/tests/form_stubs.h"

namespace {

using namespace formtest;

// Returns copies, so the result stays valid after the canvas's call list is cleared or grows.
std::vector<plat::CanvasCall> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<plat::CanvasCall> out;
  for (const plat::CanvasCall& c : rc.calls())
    if (c.op == op) out.push_back(c);
  return out;
}

// Each test gets a fresh pane and recording canvas. The stubs write what they are asked to do into
// Log(), so tests compare paint order as text and use the canvas for the pane's own drawing.
class PaintTest : public ::testing::Test {
 protected:
  // The log is shared between tests, so entries left by an earlier one would otherwise show up in
  // this one.
  void SetUp() override { Log().clear(); }
  void TearDown() override {
    // The test's references go first; attached objects live on through the pane's references until
    // DetachAll drops them.
    for (GraphObject* o : owned) o->Release();
    form->DetachAll();
    form->Release();
  }
  // Lays the pane out with no axes: the inner rectangle is the object inset by the pen.
  void Layout(const CRect& r) {
    form->SetObjectRect(r);
    form->RecalcLayout(0x900, 1);
  }
  void SetPen(int width) {
    // Works on a copy of the current pen record and changes its width alone, so the other pen
    // settings survive the update, which replaces the whole record.
    LOGPENcrx pen = form->GetFramePenRecord();
    pen.lp.lopnWidth.x = width;
    form->UpdateGridProps(QevmsgField(L"PenForm", QevmsgData(&pen, sizeof pen, hvx::kRecord)), 0);
  }
  // The test's own reference, given back at the end (after the pane has taken its own).
  template <typename T>
  T* Own(T* o) {
    owned.push_back(o);
    return o;
  }
  // Runs the paint steps from back to front. The order of these calls is part of what the order
  // test checks, with the focused object last so that it lies on top.
  void PaintAll(CDC* dc, plat::Graphics& gr) {
    form->DoDraw_Bckground(dc, gr);
    form->DoDraw_Shades(dc, gr);
    form->DoDraw_Form(dc, gr);
    form->DoDraw_Splits(dc, gr, LOGPENcrx{}, LOGFONTcrx{}, 0);
    form->DoDraw_Series(dc, gr);
    form->DoDraw_DTools(dc, gr);
    form->DoDraw_HTools(dc, gr);
    form->DoDraw_Markups(dc, gr);
    form->DoDraw_DCurves(dc, gr);
    form->DoDraw_Focus(dc, gr);
  }

  GraphForm* form = new GraphForm(L"Form", CRect(0, 0, 400, 200));
  std::vector<GraphObject*> owned;
  plat::RecordingCanvas rc{400, 200};
  // Must stay declared after the canvas it draws on, since members are initialised in declaration
  // order.
  plat::Graphics gr{rc};
};

// One object of each kind is attached, plus a second drawing tool that has the focus. That tool is
// missing from the ordinary tools step and appears at the end, saved and then drawn by the focus
// step.
TEST_F(PaintTest, StepsPaintEachKindInTheirOrder) {
  Layout(CRect(0, 0, 400, 200));
  form->AttachDSeries(Own(new StubSeries(L"S")), L"", L"");
  form->AttachLabel(Own(new StubLabel(L"L", 0, 12)));
  auto* tools = Own(new GraphFormDTools(L"DTools"));
  form->AttachDTools(tools, L"", L"");
  auto* t = new StubDTool(L"DTools", L"T", L"$DToolLine");
  tools->AttachItem(t);
  // The container holds its own reference, so the test can give up its one at once instead of
  // going through Own. The pointer stays usable while the container keeps the item.
  t->Release();
  auto* focused = new StubDTool(L"DTools", L"F", L"$DToolLine");
  tools->AttachItem(focused);
  focused->Release();
  focused->FocusEoD(1);
  auto* harmonic = Own(new GraphFormHTools(L"HTools"));
  form->AttachHTools(harmonic, L"", L"");
  auto* h = new StubHTool(L"HTools", L"H", L"$HToolBullxabcd");
  harmonic->AttachItem(h);
  h->Release();
  form->AttachMarkup(Own(new StubMarkup(L"M")), L"", L"");
  auto* curves = Own(new GraphFormDCurves(L"DCurves"));
  form->AttachDCurves(curves, L"", L"");
  auto* k = new StubDCurve(L"DCurves", L"K", L"$DCurveLinear");
  curves->AttachItem(k);
  k->Release();
  // Drops whatever the set-up logged, so the comparison covers painting alone.
  Log().clear();

  PaintAll(&rc, gr);
  // The label sits at 5,5 because the inner rectangle starts at 1,1 and labels are set 4 further
  // in.
  EXPECT_EQ(Log(), (std::vector<std::wstring>{L"splits S", L"draw S", L"label L@5,5", L"draw T", L"draw H",
                                              L"markup M", L"draw K", L"save F", L"draw F"}));
  // Background first: the inner fill is the first thing on the canvas.
  ASSERT_FALSE(rc.calls().empty());
  EXPECT_EQ(rc.calls().front().op, "gp.FillRectangle");
}

// The first label starts at 10 + 4 = 14 and is 20 high, so the next shown one is at 34, and the
// last at 34 + 30 = 64. The hidden label's 50 is not added.
TEST_F(PaintTest, LabelsStackDownFromThePlotCornerAndHiddenOnesTakeNoRoom) {
  Layout(CRect(49, 9, 349, 199));  // pen 1: inner top-left (50, 10)
  form->AttachLabel(Own(new StubLabel(L"A", 1, 20)));
  auto* hidden = Own(new StubLabel(L"H", 2, 50));
  form->AttachLabel(hidden);
  form->AttachLabel(Own(new StubLabel(L"B", 3, 30)));
  form->AttachLabel(Own(new StubLabel(L"C", 4, 5)));
  hidden->ObjectEoD(0);
  form->DoDraw_Series(&rc, gr);
  EXPECT_EQ(Log(), (std::vector<std::wstring>{L"label A@54,14", L"label B@54,34", L"label C@54,64"}));
  // A label's bottom edge is exclusive: y 34 already belongs to the second shown label, while y 33
  // is still the first.
  EXPECT_EQ(form->SelectLabel(CPoint(54, 34))->GetOrder(), 3);
  EXPECT_EQ(form->SelectLabel(CPoint(54, 33))->GetOrder(), 1);
  EXPECT_EQ(form->SelectLabel(CPoint(200, 150)), nullptr);
}

TEST_F(PaintTest, ASeriesWaitingForItsDataIsSkippedButItsLabelIsDrawn) {
  Layout(CRect(0, 0, 400, 200));
  auto* waiting = Own(new StubSeries(L"W"));
  form->AttachDSeries(waiting, L"", L"");
  form->AttachDSeries(Own(new StubSeries(L"R")), L"", L"");
  form->AttachLabel(Own(new StubLabel(L"LW", 0, 10, waiting)));
  // The mask bit set here marks the series as waiting; both the splits step and the series step
  // must then pass over it, while the label tied to it keeps its place.
  waiting->SetRecalcMask(0x2, 0);
  form->DoDraw_Splits(&rc, gr, LOGPENcrx{}, LOGFONTcrx{}, 0);
  form->DoDraw_Series(&rc, gr);
  EXPECT_EQ(Log(), (std::vector<std::wstring>{L"splits R", L"draw R", L"label LW@5,5"}));
}

TEST_F(PaintTest, MarginStripsOfOnePixelAreNotFilled) {
  Layout(CRect(0, 0, 400, 200));
  // The first value is the left margin and the third the right one. The left margin of 1 gets no
  // fill, whereas the right one of 2 is filled from 400 - 2 = 398.
  form->SynchroniseStack(1, 0, 2, 0);
  rc.clearCalls();
  form->DoDraw_Bckground(&rc, gr);
  const auto fills = Calls(rc, "gp.FillRectangle");
  // The inner background, then only the right strip (2 wide).
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[1].args[0], 398);
  EXPECT_EQ(fills[1].args[2], 2);
  EXPECT_EQ(fills[1].args[3], form->GetClientRectGraphOS().bottom);
}

// Asked to clear the frame, the background clears it round the inside and lays the inside as
// opaque colours: the same pixels as a cleared frame under the translucent fill, smoothed or not,
// with the frame's pen, the strips round it, and on a pane smaller than its margins.
TEST_F(PaintTest, ABackgroundOverAClearedFrameIsTheSamePixels) {
  // Top and bottom axes together with stack margins of 30 and 45 put strips on all four sides. The
  // second pane is 50 wide, less than the 75 the side margins ask for.
  form->AttachAxis(L"Bottom", GS_BOTTOM, 0);
  form->AttachAxis(L"Top", GS_TOP, 0);
  form->SynchroniseStack(30, 0, 45, 0);
  for (const CRect& r : {CRect(0, 0, 400, 200), CRect(10, 5, 60, 25)})
    for (bool aa : {false, true}) {
      Layout(r);
      form->RecalcLayout(0x400, 1);
      Layout(r);
      SCOPED_TRACE(::testing::Message() << "pane " << r.Width() << " x " << r.Height() << " smoothing " << aa);
      const COLORREF cleared = RGB(250, 245, 230);
      // The second canvas starts in an unrelated colour, so any pixel the background fails to
      // clear counts as a difference. The whole canvas is compared, so the area outside the small
      // pane must be cleared too.
      plat::ImageCanvas translucent(400, 200, 96, cleared), opaque(400, 200, 96, RGB(9, 99, 199));
      plat::Graphics gt(translucent), go(opaque);
      gt.setSmoothing(aa), go.setSmoothing(aa);
      form->DoDraw_Bckground(&translucent, gt);
      form->DoDraw_Bckground(&opaque, go, cleared);
      // Differences are summed and checked once, so a failure gives one count instead of up to
      // 80,000 messages.
      int diff = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) diff += translucent.pixel(x, y) != opaque.pixel(x, y);
      EXPECT_EQ(diff, 0);
    }
}

// The frame line is inset by half the pen rounded up, so a pen of 3 gives 2 and a pen of 4 also
// gives 2. The inner rectangle is inset by the full pen width, which keeps the plot off the frame.
TEST_F(PaintTest, FrameInsetFollowsThePenWidth) {
  const std::pair<int, int> cases[] = {{1, 1}, {3, 2}, {4, 2}};
  for (auto [width, inset] : cases) {
    SCOPED_TRACE(width);
    SetPen(width);
    Layout(CRect(0, 0, 400, 200 + width));  // a new rectangle so the pane is placed again
    rc.clearCalls();
    form->DoDraw_Bckground(&rc, gr);
    const auto frames = Calls(rc, "gp.DrawRectangle");
    ASSERT_EQ(frames.size(), 1u);
    const CRect& o = form->GetClientRectGraphOS();
    EXPECT_EQ(frames[0].args[0], o.left + inset);
    EXPECT_EQ(frames[0].args[2], o.Width() - 2 * inset);
    EXPECT_EQ(frames[0].args[5], width);
    EXPECT_EQ(form->GetClientRectGraphIS().left, o.left + width);
  }
}

TEST_F(PaintTest, APatternSeriesHarmonicContainerIsLeftToItsSeries) {
  Layout(CRect(0, 0, 400, 200));
  // This local hides the fixture's vector of the same name; Own still adds to the vector.
  auto* owned = Own(new GraphFormHTools(L"Pattern"));
  // The object ID is what sets this container apart from the plain one, and it makes the pane's
  // harmonic step skip its tools.
  owned->SetObjectID(77);
  auto* plain = Own(new GraphFormHTools(L"HTools"));
  form->AttachHTools(owned, L"", L"");
  form->AttachHTools(plain, L"", L"");
  for (auto [c, tag] : {std::pair{owned, L"P"}, std::pair{plain, L"Q"}}) {
    auto* h = new StubHTool(c->GetTag().c_str(), tag, L"$HToolBullxabcd");
    c->AttachItem(h);
    h->Release();
  }
  form->DoDraw_HTools(&rc, gr);
  EXPECT_EQ(Log(), (std::vector<std::wstring>{L"draw Q"}));
}

// The first argument of SetPaintState sets bits and the second clears them. Bit 0x4 suppresses
// painting and must reach the axis, the attached series and one attached afterwards, whereas 0x1
// stays with the pane.
TEST_F(PaintTest, PaintStateReachesShownChildrenAndNewcomers) {
  Layout(CRect(0, 0, 400, 200));
  GraphAxis* axis = form->AttachAxis(L"Price", 2, 0);
  auto* s = Own(new StubSeries(L"S"));
  form->AttachDSeries(s, L"", L"Price");
  form->SetPaintState(0x4 | 0x1, 0);
  EXPECT_FALSE(s->IsPaintModeEoD());
  EXPECT_FALSE(axis->IsPaintModeEoD());
  EXPECT_EQ(s->GetPaintState(0x1), 0u);  // only the suppression bits are passed on
  auto* late = Own(new StubSeries(L"Late"));
  form->AttachDSeries(late, L"", L"");
  EXPECT_FALSE(late->IsPaintModeEoD());
  form->DoDraw_Series(&rc, gr);
  // Suppressed series leave no trace in the log, not even a call that returns early.
  EXPECT_TRUE(Log().empty());
  // Clearing the bit on the pane must also release the series that took it over on attaching, or
  // it would stay unpainted.
  form->SetPaintState(0, 0x4);
  EXPECT_TRUE(s->IsPaintModeEoD());
  EXPECT_TRUE(late->IsPaintModeEoD());
}

// The argument is changed in place: its swapped edges come back in order but unclipped, with the
// right edge at 500. The return value is clipped to the pane, at 400 and not at the inner edge of
// 399.
TEST_F(PaintTest, ClipClientRectNormalisesItsArgument) {
  Layout(CRect(0, 0, 400, 200));
  CRect r(500, 150, 300, 50);
  EXPECT_EQ(form->ClipClientRect(r), CRect(300, 50, 400, 150));
  EXPECT_EQ(r, CRect(300, 50, 500, 150));
  CRect apart(500, 10, 600, 20);
  EXPECT_TRUE(form->ClipClientRect(apart).isEmpty());
}

// Both series cover 40,40 and the one attached first wins. At 50,50 the first no longer matches
// because right and bottom edges are exclusive, so the second is found.
TEST_F(PaintTest, HitTestsReturnTheFirstObjectUnderThePoint) {
  Layout(CRect(0, 0, 400, 200));
  auto* a = Own(new StubSeries(L"A"));
  auto* b = Own(new StubSeries(L"B"));
  a->hit = CRect(10, 10, 50, 50);
  b->hit = CRect(30, 30, 80, 80);
  form->AttachDSeries(a, L"", L"");
  form->AttachDSeries(b, L"", L"");
  EXPECT_EQ(form->SelectDSeries(CPoint(40, 40), 0), a);
  EXPECT_EQ(form->SelectDSeries(CPoint(50, 50), 0), b);
  EXPECT_EQ(form->SelectDSeries(CPoint(90, 90), 0), nullptr);

  auto* tools = Own(new GraphFormDTools(L"DTools"));
  form->AttachDTools(tools, L"", L"");
  auto* t = new StubDTool(L"DTools", L"T", L"$DToolLine");
  t->hit = CRect(100, 100, 110, 110);
  tools->AttachItem(t);
  t->Release();
  EXPECT_EQ(form->SelectDTools(0, CPoint(105, 105), 1), t);
  EXPECT_EQ(form->SelectDTools(0, CPoint(110, 105), 1), nullptr);
  // The same point that hits the drawing tool must give null from the other selectors, as nothing
  // of their kinds is attached.
  EXPECT_EQ(form->SelectHTools(0, CPoint(105, 105), 1), nullptr);
  EXPECT_EQ(form->SelectDCurves(0, CPoint(105, 105), 1), nullptr);
  EXPECT_EQ(form->SelectMarkup(CPoint(105, 105), 0), nullptr);
  EXPECT_EQ(form->SelectShades(CPoint(105, 105)), nullptr);
}

}  // namespace
