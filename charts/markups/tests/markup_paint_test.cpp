// The markups painted off screen, probed pixel by pixel: event boxes and their pointers, shade
// bars, time lines outside the window, the legend order; and what the saved settings rebuild.
#include <set>
#include <tuple>

#include "charts/markups/tests/markup_fixture.h"
#include "charts/model/graphdraw.h"
#include "uihelpers/coletime.h"

namespace {

using namespace markuptest;

// A grey that is neither the white of a box nor the colour of a pen, so any pixel that differs
// from it has been drawn on.
constexpr COLORREF kBack = RGB(200, 200, 200);

QevmsgField Record(const wchar_t* name, int begin, int end) {
  QevmsgField r(name);
  r.DeclareItem(L"Begin", QevmsgData(std::int32_t(begin)));
  r.DeclareItem(L"End", QevmsgData(std::int32_t(end)));
  return r;
}

// Turns a day number into the integer form the records use: 45000 becomes 20230315.
int Yyyymmdd(double date) { return COleTime_YYYYMMDD(COleDateTime(date)); }

class MarkupPaint : public PaneFixture {
 protected:
  GraphMarkupEvents* Events(std::initializer_list<std::pair<const wchar_t*, double>> events) {
    auto* m = Attach(new GraphMarkupEvents(L"Earnings"), eventsNode);
    for (const auto& [name, begin] : events) {
      // Each event runs from its first day to nine days later, which the centre computed in the
      // first test depends on.
      QevmsgField r = Record(name, Yyyymmdd(begin), Yyyymmdd(begin + 9));
      m->ApplyRecord(&r);
    }
    return m;
  }
  // A shade set "Recessions" of the named date ranges, attached to the pane.
  GraphMarkupShades* Shades(std::initializer_list<std::tuple<const wchar_t*, double, double>> shades) {
    QevmsgField set = shadeStack.DeclareItem(L"Recessions");
    set.r_Attr().DeclareItem(L"$Shades");
    for (const auto& [name, b, e] : shades) {
      QevmsgField n = set.DeclareItem(name);
      n.DeclareItem(L"Begin", QevmsgData(std::int32_t(Yyyymmdd(b))));
      n.DeclareItem(L"End", QevmsgData(std::int32_t(Yyyymmdd(e))));
    }
    auto* m = new GraphMarkupShades(L"Recessions");
    // Shades take their set as a third argument, so the fixture's Attach does not fit and its
    // steps are written out here.
    m->CreateGridProps(nullptr, shadeGrid, set);
    form->AttachMarkup(m, L"Period", L"Price");
    m->Release();
    // Builds the items from the set's nodes, so that callers can count them before anything is
    // painted.
    m->RecalcLayout(0, 1);
    return m;
  }
  QevmsgField eventsNode{L"MarkupEvents"};
  QevmsgField shadeStack{L"Shadesy"}, shadeGrid{L"Grid"};
  plat::ImageCanvas canvas{800, 400, 96, kBack};
};

TEST_F(MarkupPaint, AnEventBoxIsCentredOnItsRangeWithAPointerTowardsTheArrowRow) {
  GraphMarkupEvents* m = Events({{L"AGM", kDay0 + 10}, {L"", kDay0 + 30}});
  PaintMarkups(canvas);
  const CRect box = m->Items()[0]->box;
  ASSERT_GT(box.Width(), 0);
  // The first event covers days 10 to 19, so its middle is 14.5.
  const int centre = period->Axis2devX(kDay0 + 14.5, 0);
  // One pixel of slack, since halving whole coordinates loses a fraction.
  EXPECT_LE(std::abs((box.left + box.right) / 2 - centre), 1);
  EXPECT_EQ(2 * box.Height(), box.top) << "no value: the box stands at twice its height";
  // Probed a little inside the corner, to meet the filling and not the outline.
  EXPECT_EQ(RGB(255, 255, 255), canvas.pixel(box.left + 1, box.bottom - 2)) << "filled white";
  EXPECT_EQ(L"?", m->Items()[1]->name);
  // "ArrowSize" 80 lies below the box: the pointer reaches down to it.
  ASSERT_LT(box.bottom, 75);
  const int cx = (box.left + box.right) / 2;
  // Row 75 lies between the box and the arrow row at 80, so the pointer must cross it. Row 90 is
  // past the tip and must still be background.
  EXPECT_NE(kBack, canvas.pixel(cx, 75));
  EXPECT_EQ(kBack, canvas.pixel(cx, 90));
  // A row across the box: no pointer.
  QevmsgField size(L"ArrowSize", QevmsgData(std::int32_t((box.top + box.bottom) / 2)));
  ASSERT_EQ(1, m->Label()->UpdateGridProps(size, 0));
  // A fresh canvas is needed, because the first one still carries the pointer at this very pixel.
  plat::ImageCanvas again(800, 400, 96, kBack);
  PaintMarkups(again);
  EXPECT_EQ(kBack, again.pixel(cx, 75));
}

TEST_F(MarkupPaint, AnEventWithoutDatesIsNeitherDrawnNorHit) {
  GraphMarkupEvents* m = Events({});
  QevmsgField r(L"Undated");
  m->ApplyRecord(&r);
  ASSERT_EQ(1, m->GetCount());
  EXPECT_EQ(L"", m->Items()[0]->comments.Get());
  // Only the item's box is of interest, so the painting goes to a canvas that records calls.
  plat::RecordingCanvas rc(800, 400);
  PaintMarkups(rc);
  EXPECT_TRUE(m->Items()[0]->box.isEmpty());
  // Probes the corner where a zeroed rectangle would lie, with a tolerance of 2. An empty box must
  // not count as hit there.
  EXPECT_EQ(nullptr, m->SelectItem(CPoint(0, 0), 2));
}

// Set tags need not be unique: every record is an item of its own.
TEST_F(MarkupPaint, EventsOfOneNameAreKeptApart) {
  GraphMarkupEvents* m = Events({});
  for (std::uint64_t pos : {11u, 12u}) {
    // Place 11 gives days 5 to 7 and place 12 days 10 to 12, so the boxes start at different
    // pixels.
    QevmsgField r = Record(L"Earnings", Yyyymmdd(kDay0 + 5 * pos - 50), Yyyymmdd(kDay0 + 5 * pos - 48));
    r.r_Attr().DeclareItem(L"EventPos", QevmsgData(pos));
    m->ApplyRecord(&r);
  }
  // The same word in lower case and without a place, so it must become a third item.
  QevmsgField lower = Record(L"earnings", Yyyymmdd(kDay0 + 40), Yyyymmdd(kDay0 + 41));
  m->ApplyRecord(&lower);
  ASSERT_EQ(3, m->GetCount());
  // a republished record (same place) updates its own item
  QevmsgField again = Record(L"Earnings", Yyyymmdd(kDay0 + 1), Yyyymmdd(kDay0 + 2));
  again.r_Attr().DeclareItem(L"EventPos", QevmsgData(std::uint64_t{12}));
  again.DeclareItem(L"URL", QevmsgData(std::wstring(L"https://example.com/q")));
  m->ApplyRecord(&again);
  ASSERT_EQ(3, m->GetCount());
  EXPECT_EQ(L"https://example.com/q", m->Items()[1]->url.Get());
  EXPECT_EQ(L"", m->Items()[0]->url.Get());
  PaintMarkups(canvas);
  // Three different left edges prove that no two items were painted onto each other.
  std::set<int> lefts;
  for (const auto& it : m->Items()) lefts.insert(it->box.left);
  EXPECT_EQ(3u, lefts.size()) << "three boxes";
  QevmsgField refresh(L"$REFRESH");
  refresh.r_Attr().DeclareItem(L"$REFRESH");
  m->ApplyRecord(&refresh);
  EXPECT_EQ(0, m->GetCount());
}

TEST_F(MarkupPaint, ShadeBarsSpanTheValueAxisAndAreAtLeastSixPixelsWide) {
  const double hi = period->ScaledLimitMax();
  // The first shade begins and ends on the same day, which alone would be too narrow to see. The
  // second begins on the first whole day past the end of the axis, so nothing of it is in view.
  GraphMarkupShades* m = Shades({{L"Day", kDay0 + 20, kDay0 + 20},
                                 {L"AtEnd", std::floor(hi) + 1, std::floor(hi) + 5},
                                 {L"Wide", kDay0 + 30, kDay0 + 40}});
  ASSERT_EQ(3, m->GetCount());
  PaintMarkups(canvas);
  const auto& items = m->Items();
  EXPECT_TRUE(items[0].inView);
  EXPECT_TRUE(items[0].drawn.Width() == 6 || items[0].drawn.Width() == 7) << items[0].drawn.Width();
  EXPECT_FALSE(items[1].inView);
  EXPECT_TRUE(items[1].drawn.isEmpty());
  // Pixel rows count downwards, so the origin is the bottom end. A bar runs 4 pixels past the axis
  // at both ends.
  EXPECT_EQ(price->GetOriginY() + 4, items[2].drawn.bottom);
  EXPECT_EQ(price->GetOriginY() - price->GetLength() - 4, items[2].drawn.top);
  const CPoint mid((items[2].drawn.left + items[2].drawn.right) / 2, price->GetOriginY() - 20);
  const COLORREF filled = canvas.pixel(mid.x, mid.y);
  EXPECT_NE(kBack, filled);
  EXPECT_GT(GetGValue(filled), GetRValue(filled)) << "green shade";
  // A pen wider than half the bar: outlined, not filled.
  const LOGPEN wide{0, {4, 0}, 0};
  QevmsgField pen(L"PenShade", QevmsgData(&wide, sizeof wide, 32));
  pen.r_Attr().DeclareItem(L"$LabelShades");
  ASSERT_EQ(1, m->Label()->UpdateGridProps(pen, 0));
  plat::ImageCanvas thin(800, 400, 96, kBack);
  PaintMarkups(thin);
  const CRect bar = items[0].drawn;
  EXPECT_EQ(kBack, thin.pixel((bar.left + bar.right) / 2, price->GetOriginY() - 20));
  // The left edge is where the outline runs, so the bar is still drawn although its middle stays
  // background.
  EXPECT_NE(kBack, thin.pixel(bar.left, price->GetOriginY() - 20));
  // no shade is ever selected
  EXPECT_EQ(nullptr, m->SelectItem(mid, 2));
  // With no selection possible, the edit command has nothing to work on and must be greyed out.
  ChartCmdState state(chartcmd::kObjectEdit);
  m->OnUpdateObjectEdit(state);
  EXPECT_FALSE(state.enabled);
}

// The bars leave the pixels of their rectangles filled with the brush and outlined with the pen,
// smoothed or not, over a striped background, where bars overlap, with the thinnest pens and a
// wider one.
TEST_F(MarkupPaint, ShadeBarsPaintAsFilledAndOutlinedRectangles) {
  // "Wide" and "Across" share days 36 to 40, so that both bars blend over the same pixels there.
  GraphMarkupShades* m =
      Shades({{L"Day", kDay0 + 20, kDay0 + 20}, {L"Wide", kDay0 + 30, kDay0 + 40}, {L"Across", kDay0 + 36, kDay0 + 45}});
  // Stripes 3 pixels wide, with gaps of 2 and changing colours. On such a background a bar that is
  // misplaced or blended wrongly changes the pixels visibly.
  auto striped = [](plat::ImageCanvas& c) {
    plat::Graphics g(c);
    for (int x = 0; x < 800; x += 5) g.fillRectangle(plat::GpBrush{0xFF000000u | unsigned(x * 0x010203)}, x, 0, 3, 400);
  };
  for (const int width : {1, 0, 2})
    for (const bool smooth : {true, false}) {
      const LOGPEN rec{0, {width, 0}, RGB(20, 40, 60)};
      QevmsgField pen(L"PenShade", QevmsgData(&rec, sizeof rec, 32));
      pen.r_Attr().DeclareItem(L"$LabelShades");
      ASSERT_EQ(1, m->Label()->UpdateGridProps(pen, 0));
      plat::ImageCanvas got(800, 400), want(800, 400);
      striped(got);
      striped(want);
      plat::Graphics gg(got), gw(want);
      // Both sides get the same smoothing, so a difference can only come from how the bars are
      // drawn.
      gg.setSmoothing(smooth);
      gw.setSmoothing(smooth);
      // Must come before the reference loop below, which reads the drawn rectangles that this call
      // leaves in the items.
      m->DoDraw(&got, gg);
      plat::GpPen p;
      GDIp_SetPen(p, m->Label()->GetPenShade());
      plat::GpBrush b;
      GDIp_SetBrush(b, m->Label()->GetBrushShade());
      // With an opaque brush a bar painted twice would look just like one painted once, and the
      // comparison would miss it.
      ASSERT_NE(0xFFu, b.color >> 24) << "a translucent brush shows a bar blended twice";
      // Starts inside out, so the first bar replaces all four sides and the rest can only widen
      // the area.
      CRect all(800, 400, 0, 0);
      for (const SShadeItem& s : m->Items()) {
        ASSERT_TRUE(s.inView);
        GDIp_DrawRectangle(gw, p, s.drawn, &b);
        all = CRect(std::min(all.left, s.drawn.left), std::min(all.top, s.drawn.top),
                    std::max(all.right, s.drawn.right), std::max(all.bottom, s.drawn.bottom));
      }
      int differ = 0;
      // Goes 2 pixels beyond the bars to catch outlines that spill over. All differing pixels are
      // counted, but only the first three are reported, which keeps a failure readable.
      for (int y = all.top - 2; y <= all.bottom + 2; ++y)
        for (int x = all.left - 2; x <= all.right + 2; ++x)
          if (got.pixel(x, y) != want.pixel(x, y) && differ++ < 3)
            ADD_FAILURE() << "pen " << width << (smooth ? ", smoothed" : "") << ": pixel " << x << "," << y;
      EXPECT_EQ(0, differ);
    }
}

TEST_F(MarkupPaint, TimeLinesOutsideTheWindowAreNotDrawnButStayHittable) {
  QevmsgField node(L"MarkupTimelines");
  auto* m = Attach(new GraphMarkupTimelines(L"Eras"), node);
  m->AppendItem(L"Inside", kDay0 + 10, kDay0 + 12, L"https://example.com/a", L"", L"");
  // About eleven years before the window, so its box ends left of pixel 0.
  m->AppendItem(L"Far", kDay0 - 4000, kDay0 - 3990, L"", L"", L"");
  plat::RecordingCanvas rc(800, 400);
  PaintMarkups(rc);
  const SBoxItem& in = *m->Items()[0];
  const SBoxItem& far = *m->Items()[1];
  EXPECT_EQ(1, in.drawn);
  EXPECT_EQ(0, far.drawn);
  EXPECT_LT(far.box.right, 0);
  int texts = 0;
  // Looks through the recorded calls for the name, since a text drawn off the canvas would leave
  // no pixel to probe.
  for (const auto& c : rc.calls()) texts += c.text == L"Far";
  EXPECT_EQ(0, texts);
  // The box is worked out even for an item that is not drawn, so a click at its own corner still
  // selects it.
  EXPECT_EQ(&far, m->SelectItem(CPoint(far.box.left, far.box.top), 4));
  EXPECT_EQ(&far, m->GetSelected());
}

TEST_F(MarkupPaint, LegendOrdersPutTimeLinesFirstAndShadeSetsLast) {
  QevmsgField events(L"MarkupEvents"), timelines(L"MarkupTimelines"), grid(L"Grid"), set(L"shades-b");
  // Attached as events, shades, time lines, which is not the order expected. The labels must
  // therefore come out sorted by their order numbers.
  Attach(new GraphMarkupEvents(L"Earnings"), events);
  auto* s = new GraphMarkupShades(L"shades-b");
  s->CreateGridProps(nullptr, grid, set);
  form->AttachMarkup(s, L"Period", L"Price");
  s->Release();
  Attach(new GraphMarkupTimelines(L"Eras"), timelines);
  std::vector<std::pair<std::wstring, int>> order;
  for (auto p = form->EnumLabels(); p;) {
    // GetNextLabel also moves p on, and the loop ends when it runs out.
    GraphPaneLabel* l = form->GetNextLabel(p);
    order.emplace_back(l->GetUniqueTag(), l->GetOrder());
  }
  EXPECT_EQ((std::vector<std::pair<std::wstring, int>>{{L"Timelines", 2000}, {L"Events", 30201}, {L"shades-b", 30303}}),
            order);
}

TEST_F(MarkupPaint, AppendedItemsAndTheArrowSizeOutliveARebuild) {
  QevmsgField node(L"MarkupAnnouncements");
  auto* a = Attach(new GraphMarkupAnnounce(L"News"), node);
  a->AppendItem(L"Profit", kDay0 + 3, kDay0 + 4, L"https://example.com/p", L"half year", L"up");
  // An exact repeat of the line above. The live markup keeps it as an item of its own, but both
  // share one stored node, so only one comes back after a rebuild.
  a->AppendItem(L"Profit", kDay0 + 3, kDay0 + 4, L"https://example.com/p", L"half year", L"up");
  a->AppendItem(L"Split", kDay0 + 8, kDay0 + 8, L"", L"", L"two for one");
  ASSERT_EQ(3, a->GetCount());
  auto* b = new GraphMarkupAnnounce(L"News");
  // The second markup reads the node the first one wrote and needs no pane for it.
  b->CreateGridProps(nullptr, node);
  ASSERT_EQ(2, b->GetCount()) << "one item per stored node";
  for (int i : {0, 1}) {
    // Pairs the items across the dropped repeat: 0 with 0, and 2 with 1.
    const SBoxItem& x = *a->Items()[static_cast<std::size_t>(i == 0 ? 0 : 2)];
    const SBoxItem& y = *b->Items()[static_cast<std::size_t>(i)];
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.begin.Get(), y.begin.Get());
    EXPECT_EQ(x.end.Get(), y.end.Get());
    EXPECT_EQ(x.url.Get(), y.url.Get());
    EXPECT_EQ(x.desc.Get(), y.desc.Get());
    EXPECT_EQ(x.comments.Get(), y.comments.Get());
    EXPECT_EQ(MARKUP_MISSING, y.value.Get());
  }
  // Never attached, so the test's reference is the only one.
  b->Release();

  QevmsgField events(L"MarkupEvents");
  auto* e = Attach(new GraphMarkupEvents(L"Earnings"), events);
  QevmsgField size(L"ArrowSize", QevmsgData(std::int32_t(150)));
  e->Label()->UpdateGridProps(size, 0);
  // The pane gives up the markup here, so e and its label are gone. Only the settings under events
  // remain.
  form->RemoveMarkup(e, 1);
  auto* rebuilt = Attach(new GraphMarkupEvents(L"Earnings"), events);
  // A fresh label would have the arrow row at 80, so 150 can only have come from the saved
  // settings.
  EXPECT_EQ(150, rebuilt->Label()->GetArrowSize());
}

}  // namespace
