// The line, channel, wedge and flag: old layouts, placing, drags, clamps, hits, fills and escape;
// every drawing tool held in the series' dates as it is put down and read back as stored.
#include <cmath>
#include <cstring>
#include <vector>

#include "charts/tools/graphdtoolbars.h"
#include "charts/tools/graphdtoolfibs.h"
#include "charts/tools/graphdtoolshapes.h"
#include "charts/tools/graphdtooltext.h"
#include "charts/tools/tests/dtool_fixture.h"

using namespace dtool;

namespace {

// Counts the warnings reported while alive.
struct WarningCount {
  WarningCount() {
    prev = Zypevent::SetTextSink(
        [](int cls, const wchar_t*, void* user) {
          if (cls == Zypevent::kWarning) ++static_cast<WarningCount*>(user)->count;
        },
        this, &prevUser);
  }
  ~WarningCount() { Zypevent::SetTextSink(prev, prevUser); }
  int count = 0;
  ZypeventTextSink prev = nullptr;
  void* prevUser = nullptr;
};

}  // namespace

TEST_F(ToolTest, OldPointItemsAndBadRecordsLoad) {
  const double d1 = BarDate(210), d2 = BarDate(260);
  QevmsgField line = Stored(L"TLine[0]", L"$TrendLine");
  const std::pair<const wchar_t*, double> linePts[] = {{L"X1", d1}, {L"X2", d2}, {L"Y1", 41.5}, {L"Y2", 44.25}};
  for (auto [k, v] : linePts) line.DeclareItem(k, QevmsgData(v));
  QevmsgField channel = Stored(L"Channel[0]", L"$DToolChannel");
  const std::pair<const wchar_t*, double> chanPts[] = {{L"X1", d1}, {L"Y1", 40.0}, {L"X2", d2}, {L"Y2", 42.0},
                                                      {L"XB1", d1}, {L"XB2", d2}, {L"YB1", 36.0}, {L"YB2", 38.0}};
  for (auto [k, v] : chanPts) channel.DeclareItem(k, QevmsgData(v));
  QevmsgField wedge = Stored(L"Wedge[0]", L"$DToolWedge");
  for (auto [k, v] : chanPts) wedge.DeclareItem(k, QevmsgData(v));
  // A short and an over-long record cannot be read at the record's offsets.
  unsigned char junk[200];
  std::memset(junk, 0x7F, sizeof junk);
  Stored(L"TLine[1]", L"$DToolLine").DeclareItem(L"LineView", QevmsgData(junk, 20, hvx::kRecord));
  Stored(L"TLine[2]", L"$DToolLine").DeclareItem(L"LineView", QevmsgData(junk, 200, hvx::kRecord));
  WarningCount warnings;
  Attach();
  EXPECT_EQ(2, warnings.count);

  auto* l = Loaded<GraphDToolLine>(L"TLine[0]");
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(d1, l->View().X1);
  EXPECT_EQ(d2, l->View().X2);
  EXPECT_EQ(41.5, l->View().Y1);
  EXPECT_EQ(44.25, l->View().Y2);
  for (auto [k, v] : linePts) EXPECT_FALSE(l->r_Props().Exists(k));
  EXPECT_TRUE(l->TagState() & kStateConverted);

  for (const wchar_t* tag : {L"Channel[0]", L"Wedge[0]"}) {
    auto* c = Loaded<GraphDToolTwinLines>(tag);
    ASSERT_NE(nullptr, c);
    const DToolViewChannel v = c->View();
    EXPECT_EQ(104, v.size);
    EXPECT_EQ(d1, v.XA1);
    EXPECT_EQ(42.0, v.YA2);
    EXPECT_EQ(36.0, v.YB1);
    EXPECT_EQ(d2, v.XB2);
    for (auto [k, val] : chanPts) EXPECT_FALSE(c->r_Props().Exists(k));
    for (const wchar_t* k : {L"XA1", L"YA1"}) EXPECT_FALSE(c->r_Props().Exists(k));
  }
  for (const wchar_t* tag : {L"TLine[1]", L"TLine[2]"}) {
    auto* bad = Loaded<GraphDToolLine>(tag);
    ASSERT_NE(nullptr, bad);
    EXPECT_EQ(72u, QevmsgField(bad->r_Props().SelectObject(L"LineView")).c_data().c_size());
    EXPECT_EQ(72, bad->View().size);
    EXPECT_EQ(0.0, bad->View().X1);
  }
}

TEST_F(ToolTest, NewToolsLayThemselvesOutInTheView) {
  Attach();
  const double a = period->GetViewLimitMin(), b = period->GetViewLimitMax();
  const double c = price->GetViewLimitMin(), d = price->GetViewLimitMax();
  const CPoint m = Mid();

  auto* line = NewTool<GraphDToolLine>(L"TLine[0]");
  line->FocusEoD(1);
  line->DoMouseMove(nullptr, nullptr, m);
  DToolViewLine lv = line->View();
  EXPECT_DOUBLE_EQ((a + b) / 2 - (b - a) / 5, lv.X1);
  EXPECT_DOUBLE_EQ((a + b) / 2 + (b - a) / 5, lv.X2);
  EXPECT_DOUBLE_EQ((c + d) / 2 - (d - c) / 5, lv.Y1);
  EXPECT_DOUBLE_EQ((c + d) / 2 + (d - c) / 5, lv.Y2);
  EXPECT_EQ(kViewVersion, lv.version);
  EXPECT_EQ(kStatePlaced, line->TagState());
  EXPECT_EQ(1, line->EditHitState());
  // The whole line follows the mouse, shape kept.
  const CPoint p1(period->World2devX(lv.X1, 0), price->World2devY(lv.Y1, 0));
  line->DoMouseMove(nullptr, nullptr, CPoint(m.x + 30, m.y - 20));
  lv = line->View();
  // Dates fall on bars: within a bar's width.
  const int bar = period->World2devX(BarDate(251), 0) - period->World2devX(BarDate(250), 0);
  EXPECT_NEAR(p1.x + 30, period->World2devX(lv.X1, 0), bar);
  EXPECT_NEAR(p1.y - 20, price->World2devY(lv.Y1, 0), 1);
  line->Release();

  const CPoint mouse(m.x + 100, m.y - 40);
  const double md = period->Device2worldX(mouse.x), mp = price->Device2worldY(mouse.y);
  auto* channel = NewTool<GraphDToolChannel>(L"Channel[0]");
  channel->FocusEoD(1);
  channel->DoMouseMove(nullptr, nullptr, mouse);
  DToolViewChannel cv = channel->View();
  EXPECT_DOUBLE_EQ((a + b) / 2, cv.XA1);
  EXPECT_DOUBLE_EQ((a + b) / 2, cv.XB1);
  EXPECT_DOUBLE_EQ(c + 0.75 * (d - c), cv.YA1);
  EXPECT_DOUBLE_EQ(c + 0.25 * (d - c), cv.YB1);
  EXPECT_DOUBLE_EQ(md, cv.XA2);
  EXPECT_DOUBLE_EQ(mp, cv.YA2);
  EXPECT_DOUBLE_EQ(cv.YB1, cv.YB2);
  EXPECT_EQ(0u, channel->TagState());  // placed anew at every move until handed over
  channel->Release();

  for (auto* w : {static_cast<GraphDToolWedge*>(NewTool<GraphDToolWedge>(L"Wedge[0]")),
                  static_cast<GraphDToolWedge*>(NewTool<GraphDToolFlag>(L"Flag[0]"))}) {
    w->FocusEoD(1);
    w->DoMouseMove(nullptr, nullptr, mouse);
    const DToolViewWedge v = w->View();
    const double my = (c + d) * 0.5;
    EXPECT_DOUBLE_EQ(0.9 * my, v.YA1);
    EXPECT_DOUBLE_EQ(1.1 * my, v.YB1);
    EXPECT_DOUBLE_EQ(1.1 * my, v.YB2);
    EXPECT_DOUBLE_EQ(md, v.XA2);
    EXPECT_DOUBLE_EQ(md, v.XB2);
    // Left of the middle date the ends of both lines change places.
    w->DoMouseMove(nullptr, nullptr, CPoint(m.x - 100, mouse.y));
    const DToolViewWedge s = w->View();
    EXPECT_DOUBLE_EQ((a + b) * 0.5, s.XA2);
    EXPECT_DOUBLE_EQ(0.9 * my, s.YA2);
    EXPECT_DOUBLE_EQ(mp, s.YA1);
    EXPECT_LT(s.XB1, s.XB2);
    w->Release();
  }
}

TEST_F(ToolTest, ADraggedEndPastTheOtherSwapsAndStaysGrabbed) {
  Attach();
  const CPoint m = Mid();
  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", CPoint(m.x + 150, m.y - 60));
  auto* wedge = Placed<GraphDToolWedge>(L"Wedge[0]", CPoint(m.x + 150, m.y - 60));
  plat::ImageCanvas c(W, H);
  for (GraphDToolTwinLines* t : {static_cast<GraphDToolTwinLines*>(channel), static_cast<GraphDToolTwinLines*>(wedge)}) {
    Paint(c);
    t->FocusEoD(1);
    t->DoItemEdit(1);
    const DToolViewChannel v = t->View();
    const CPoint a1(period->World2devX(v.XA1, 0), price->World2devY(v.YA1, 0));
    const CPoint a2(period->World2devX(v.XA2, 0), price->World2devY(v.YA2, 0));
    ASSERT_EQ(1, t->EditHitTest(0x1, a1));
    EXPECT_EQ(2, t->EditHitState());
    const CPoint past(a2.x + 40, a2.y);
    t->DoMouseMove(nullptr, nullptr, past);
    EXPECT_EQ(3, t->EditHitState());  // the dragged end is now the second
    DToolViewChannel s = t->View();
    EXPECT_DOUBLE_EQ(v.XA2, s.XA1);
    EXPECT_DOUBLE_EQ(v.YA2, s.YA1);
    EXPECT_DOUBLE_EQ(period->Device2worldX(past.x), s.XA2);
    t->DoMouseMove(nullptr, nullptr, CPoint(past.x + 10, past.y + 10));
    s = t->View();
    EXPECT_DOUBLE_EQ(period->Device2worldX(past.x + 10), s.XA2);
    EXPECT_DOUBLE_EQ(price->Device2worldY(past.y + 10), s.YA2);
    // Line B is where it was; escape takes everything back.
    EXPECT_DOUBLE_EQ(v.XB1, s.XB1);
    t->DoItemEscape();
    const DToolViewChannel back = t->View();
    EXPECT_EQ(0, std::memcmp(&v, &back, sizeof v));
    EXPECT_EQ(0, t->IsFocusEoD());
    EXPECT_EQ(0, t->IsEditEoD());
  }
}

TEST_F(ToolTest, EscapeAfterADragRestoresTheLine) {
  Attach();
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  plat::ImageCanvas c(W, H);
  Paint(c);
  const DToolViewLine v = line->View();
  line->FocusEoD(1);
  line->DoItemEdit(1);
  const CPoint e2(period->Axis2devX(v.X2, 0), price->Axis2devY(v.Y2, 0));
  ASSERT_EQ(1, line->EditHitTest(0x1, e2));
  ASSERT_EQ(3, line->EditHitState());
  line->DoMouseMove(nullptr, nullptr, CPoint(e2.x + 25, e2.y + 25));
  ASSERT_NE(v.X2, line->View().X2);
  line->DoItemEscape();
  const DToolViewLine back = line->View();
  EXPECT_EQ(0, std::memcmp(&v, &back, sizeof v));
  EXPECT_EQ(0, line->IsEditEoD());
}

TEST_F(ToolTest, RecalculationReadsPointsBackAsStored) {
  Attach();
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", Mid());
  auto* wedge = Placed<GraphDToolWedge>(L"Wedge[0]", Mid());
  const double last = series->ValueXmax();
  const double y1975 = 27546;  // 1975-06-01
  DToolViewLine lv = line->View();
  lv.X1 = y1975;
  lv.X2 = last + 30;
  *line->r_View() = lv;
  for (GraphDToolTwinLines* t : {static_cast<GraphDToolTwinLines*>(channel), static_cast<GraphDToolTwinLines*>(wedge)}) {
    DToolViewChannel v = t->View();
    v.XA1 = y1975;
    v.XA2 = last + 30;
    v.XB1 = y1975;
    v.XB2 = last + 30;
    *t->r_View() = v;
  }
  dtools->RecalcLayout(8, 1);
  // a trend line is held as it is put down (below), and read back as stored
  EXPECT_EQ(0, std::memcmp(&lv, line->r_View(), sizeof lv));
  EXPECT_DOUBLE_EQ(std::min(lv.Y1, lv.Y2), line->ValueYmin(5));
  // so are the channel and the wedge: line A is held as it is put down (HeldTool below)
  for (GraphDToolTwinLines* t : {static_cast<GraphDToolTwinLines*>(channel), static_cast<GraphDToolTwinLines*>(wedge)}) {
    const DToolViewChannel v = t->View();
    EXPECT_EQ(y1975, v.XA1);
    EXPECT_EQ(last + 30, v.XA2);
    EXPECT_EQ(y1975, v.XB1);
    EXPECT_EQ(last + 30, v.XB2);
    EXPECT_DOUBLE_EQ(std::min({v.YA1, v.YA2, v.YB1, v.YB2}), t->ValueYmin(0));
    EXPECT_DOUBLE_EQ(std::max({v.YA1, v.YA2, v.YB1, v.YB2}), t->ValueYmax(5));
    EXPECT_EQ(y1975, t->ValueXmin());
  }
}

// Every tool is held in the series' dates once, as it is put down: a line's end dragged past the
// last bar stops there, on the line drawn (not straight below the pointer): the trend line's end,
// and line A's second end of a channel, wedge or flag (line B is not held); a bar's or a fan's later
// date is cut back to the last bar, a shape's centre moved to two days after it. What is stored
// then is what every later recalculation reads back and draws, and what the chart opened again
// from the stored tree shows; points stored outside the series' dates stay as stored.
using Points = std::vector<std::pair<double, double>>;
struct HeldKind {
  const char* name;
  const wchar_t* tag;
  GraphDTool* (*make)(const wchar_t* tag);
  Points (*points)(GraphDTool* t);             // the trend line's ends; a channel's A1, A2, B1, B2
  void (*store)(GraphDTool* t, const Points& line);  // an earlier and a later point (line B one higher)
  bool dragsAnEnd;  // a line: its second end's handle is dragged past the last bar
  int later;        // which point's date put down past the last bar is held, -1 none
  double past;      // where that date is held: days after the last bar
};
void PrintTo(const HeldKind& k, std::ostream* os) { *os << k.name; }
template <typename T>
GraphDTool* Make(const wchar_t* tag) {
  return new T(L"DTools", tag);
}
Points LinePoints(GraphDTool* t) {
  const DToolViewLine v = static_cast<GraphDToolLine*>(t)->View();
  return {{v.X1, v.Y1}, {v.X2, v.Y2}};
}
void StoreLine(GraphDTool* t, const Points& p) {
  DToolViewLine* v = static_cast<GraphDToolLine*>(t)->r_View();
  v->X1 = p[0].first, v->Y1 = p[0].second, v->X2 = p[1].first, v->Y2 = p[1].second;
}
Points TwinPoints(GraphDTool* t) {
  const DToolViewChannel v = static_cast<GraphDToolTwinLines*>(t)->View();
  return {{v.XA1, v.YA1}, {v.XA2, v.YA2}, {v.XB1, v.YB1}, {v.XB2, v.YB2}};
}
void StoreTwin(GraphDTool* t, const Points& p) {
  DToolViewChannel* v = static_cast<GraphDToolTwinLines*>(t)->r_View();
  v->XA1 = v->XB1 = p[0].first, v->XA2 = v->XB2 = p[1].first;
  v->YA1 = p[0].second, v->YA2 = p[1].second, v->YB1 = p[0].second + 1, v->YB2 = p[1].second + 1;
}
Points BarPoints(GraphDTool* t) {
  const DToolViewBar v = static_cast<GraphDToolBar*>(t)->View();
  return {{v.X1, v.Y}, {v.X2, v.Y}};
}
void StoreBar(GraphDTool* t, const Points& p) {
  DToolViewBar* v = static_cast<GraphDToolBar*>(t)->r_View();
  v->X1 = p[0].first, v->X2 = p[1].first, v->Y = p[0].second;
}
Points FansPoints(GraphDTool* t) {
  const DToolViewFibiFans v = static_cast<GraphDToolFibiFans*>(t)->View();
  return {{v.X1, v.Y1}, {v.X2, v.Y2}};
}
void StoreFans(GraphDTool* t, const Points& p) {
  DToolViewFibiFans* v = static_cast<GraphDToolFibiFans*>(t)->r_View();
  v->X1 = p[0].first, v->Y1 = p[0].second, v->X2 = p[1].first, v->Y2 = p[1].second + 1;
}
Points RetracementPoints(GraphDTool* t) {
  const DToolViewFibiVert v = static_cast<GraphDToolFibiVert*>(t)->View();
  return {{v.XA1, v.YA}, {v.XA2, v.YA}, {v.XB1, v.YB}, {v.XB2, v.YB}};
}
void StoreRetracement(GraphDTool* t, const Points& p) {
  DToolViewFibiVert* v = static_cast<GraphDToolFibiVert*>(t)->r_View();
  v->XA1 = v->XB1 = p[0].first, v->XA2 = v->XB2 = p[1].first, v->YA = p[0].second, v->YB = p[1].second + 1;
}
template <typename T>
Points TextPoints(GraphDTool* t) {
  const auto v = static_cast<T*>(t)->View();
  return {{v.X, v.Y}, {v.TipX, v.TipY}};
}
template <typename T>
void StoreText(GraphDTool* t, const Points& p) {
  auto* v = static_cast<T*>(t)->r_View();
  v->X = p[0].first, v->Y = p[0].second, v->TipX = p[1].first, v->TipY = p[1].second;
}
Points ShapePoints(GraphDTool* t) {
  const DToolViewShape v = static_cast<GraphDToolShape*>(t)->View();
  return {{v.X, v.Y}};
}
void StoreShape(GraphDTool* t, const Points& p) {  // centred on the later point
  DToolViewShape* v = static_cast<GraphDToolShape*>(t)->r_View();
  v->X = p[1].first, v->Y = p[1].second;
}
class HeldTool : public ToolTest, public testing::WithParamInterface<HeldKind> {};

TEST_P(HeldTool, IsHeldAsItIsPutDownAndReadBackAsStored) {
  const HeldKind& kind = GetParam();
  const wchar_t* tag = kind.tag;
  Attach();
  // the view reaches 60 days past the last bar: empty future to put an end in
  period->SetScale(0, pane->first, pane->last + 60);
  pane->ctrl.SetZoomPeriod(pane->first, pane->last + 60);
  ASSERT_TRUE(pane->ctrl.PaintInto(W, H));
  const CRect g = form->GetClientRectGraphIS();
  GraphDTool* tool = Place(Editing(kind.make(tag)), CPoint(g.left + g.Width() * 3 / 10, g.top + g.Height() * 6 / 10));
  plat::ImageCanvas c(W, H);
  Paint(c);
  const Points v = kind.points(tool);
  const double last = series->ValueXmax();
  ASSERT_LE(v[0].first, last);
  tool->FocusEoD(1);
  tool->DoItemEdit(1);
  Points held;
  if (kind.dragsAnEnd) {
    ASSERT_LE(v[1].first, last);
    // the first line's second end: the trend line's end 2, a channel's A2
    const CPoint e2(period->Axis2devX(v[1].first, 0), price->Axis2devY(v[1].second, 0));
    ASSERT_EQ(1, tool->EditHitTest(0x1, e2));
    ASSERT_EQ(3, tool->EditHitState());
    const CPoint past(g.right - 4, e2.y - 90);
    tool->DoMouseMove(nullptr, nullptr, past);
    held = kind.points(tool);
    const double px = period->Device2worldX(past.x), py = price->Device2worldY(past.y);
    ASSERT_GT(px, last);
    EXPECT_EQ(last, held[1].first);
    EXPECT_NEAR(v[0].second + (py - v[0].second) * (last - v[0].first) / (px - v[0].first), held[1].second, 1e-9)
        << "the end left the line drawn";
    EXPECT_EQ(v[0], held[0]);
    tool->DoItemEdit(0);
  } else {
    // moved by its page or a script to reach past the last bar, then put down by the edit's end
    const double y = price->Device2worldY(g.top + g.Height() * 6 / 10);
    kind.store(tool, {{v[0].first, y}, {last + 20, y}});
    Points want = kind.points(tool);
    if (kind.later >= 0) want[kind.later].first = last + kind.past;
    tool->DoItemEdit(0);
    held = kind.points(tool);
    EXPECT_EQ(want, held);
  }
  EXPECT_EQ(held, kind.points(tool));
  tool->FocusEoD(0);

  // read back: recalculations for every unit change nothing stored, nor what is drawn
  auto pixels = [&] {
    Paint(c);
    std::vector<COLORREF> out;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) out.push_back(c.pixel(x, y));
    return out;
  };
  const std::vector<COLORREF> drawn = pixels();
  for (int turn = 0; turn < 3; ++turn) dtools->RecalcLayout(8, 1);
  EXPECT_EQ(held, kind.points(tool));
  EXPECT_TRUE(drawn == pixels()) << "the tool drawn changed with a recalculation";

  // the chart opened again: a container loads the stored item, and shows the tool as it was
  QevmsgField stored = QevmsgField(Box().SelectObject(tag)).Clone();
  ASSERT_FALSE(stored.IsVoid());
  dtools->RemoveItem(L"*", L"*");
  QevmsgField box = Box();
  box.Delete(tag);
  box.r_Desc().PushBack(stored);
  Attach();
  GraphDTool* back = Loaded<GraphDTool>(tag);
  ASSERT_NE(nullptr, back);
  for (int turn = 0; turn < 3; ++turn) dtools->RecalcLayout(8, 1);
  EXPECT_EQ(held, kind.points(back));
  EXPECT_TRUE(drawn == pixels()) << "the tool opened again is drawn otherwise";

  // a stored line reaching past the last bar (wholly, or from before it) or before 1980 stays as
  // stored
  const double d0 = v[0].first;
  for (const Points& line : {Points{{last + 20, 10}, {last + 60, 12}}, Points{{d0, 10}, {last + 40, 12}},
                             Points{{27546, 10}, {d0, 12}}}) {
    kind.store(back, line);
    const Points put = kind.points(back);
    dtools->RecalcLayout(8, 1);
    EXPECT_EQ(put, kind.points(back));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, HeldTool,
                         testing::Values(
                             HeldKind{"Line", L"TLine[0]", &Make<GraphDToolLine>, &LinePoints, &StoreLine, true, 1, 0},
                             HeldKind{"Channel", L"Channel[0]", &Make<GraphDToolChannel>, &TwinPoints, &StoreTwin, true, 1, 0},
                             HeldKind{"Wedge", L"Wedge[0]", &Make<GraphDToolWedge>, &TwinPoints, &StoreTwin, true, 1, 0},
                             HeldKind{"Flag", L"Flag[0]", &Make<GraphDToolFlag>, &TwinPoints, &StoreTwin, true, 1, 0},
                             HeldKind{"PBar", L"PBar[0]", &Make<GraphDToolPBar>, &BarPoints, &StoreBar, false, 1, 0},
                             HeldKind{"SRBar", L"SRBar[0]", &Make<GraphDToolSRBar>, &BarPoints, &StoreBar, false, 1, 0},
                             HeldKind{"Fans", L"FibiFans[0]", &Make<GraphDToolFibiFans>, &FansPoints, &StoreFans, false, 1, 0},
                             // its lines are carried on to the last bar, and past it stay
                             HeldKind{"Retracement", L"Fibonacci[0]", &Make<GraphDToolFibiVert>, &RetracementPoints,
                                      &StoreRetracement, false, -1, 0},
                             HeldKind{"Tag", L"Tag[0]", &Make<GraphDToolTag>, &TextPoints<GraphDToolTag>,
                                      &StoreText<GraphDToolTag>, false, -1, 0},
                             HeldKind{"Notes", L"Notes[0]", &Make<GraphDToolNotes>, &TextPoints<GraphDToolNotes>,
                                      &StoreText<GraphDToolNotes>, false, -1, 0},
                             HeldKind{"Circle", L"Circle[0]", &Make<GraphDToolCircle>, &ShapePoints, &StoreShape, false, 0, 2},
                             HeldKind{"Block", L"Block[0]", &Make<GraphDToolBlock>, &ShapePoints, &StoreShape, false, 0, 2}),
                         [](const testing::TestParamInfo<HeldKind>& i) { return std::string(i.param.name); });

TEST_F(ToolTest, HitsWithinEightPixelsOfASegment) {
  Attach();
  const CPoint m = Mid();
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", m);
  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", m);
  plat::ImageCanvas c(W, H);
  Paint(c);
  const double da = BarDate(230), db = BarDate(270);
  const int xa = period->Axis2devX(da, 0), xb = period->Axis2devX(db, 0);
  const double py = price->Device2worldY(m.y);
  const int y = price->Axis2devY(py, 0);
  struct Case {
    const char* shape;
    double x1, x2, y1, y2;
    CPoint hit, miss;
  } cases[] = {
      {"horizontal", da, db, py, py, CPoint((xa + xb) / 2, y + 8), CPoint((xa + xb) / 2, y - 9)},
      {"vertical", da, da, price->Device2worldY(m.y - 60), price->Device2worldY(m.y + 60), CPoint(xa - 8, m.y),
       CPoint(xa + 9, m.y)},
      {"point", da, da, py, py, CPoint(xa + 8, y), CPoint(xa, y + 9)},
      {"beyond the end", da, db, py, py, CPoint(xb + 8, y), CPoint(xb + 9, y)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shape);
    DToolViewLine v = line->View();
    v.X1 = k.x1, v.X2 = k.x2, v.Y1 = k.y1, v.Y2 = k.y2;
    *line->r_View() = v;
    DToolViewChannel w = channel->View();
    // Line B far away: only line A can be hit.
    w.XA1 = k.x1, w.XA2 = k.x2, w.YA1 = k.y1, w.YA2 = k.y2;
    w.XB1 = w.XB2 = BarDate(290);
    w.YB1 = w.YB2 = price->Device2worldY(m.y + 150);
    *channel->r_View() = w;
    Paint(c);
    EXPECT_EQ(1, line->ContextHitTest(0, k.hit, 2));
    EXPECT_EQ(0, line->ContextHitTest(0, k.miss, 2));
    EXPECT_EQ(1, channel->ContextHitTest(0, k.hit, 2));
    EXPECT_EQ(0, channel->ContextHitTest(0, k.miss, 2));
  }
  // The container picks the line from its pixels.
  EXPECT_EQ(line, dtools->SelectItem(0, CPoint(xa + 8, y), 2));
}

TEST_F(ToolTest, TheMidpointHandleWinsOverTheEnds) {
  Attach();
  auto* line = Placed<GraphDToolLine>(L"TLine[0]", Mid());
  plat::ImageCanvas c(W, H);
  DToolViewLine v = line->View();
  v.X1 = BarDate(240);
  v.X2 = BarDate(241);
  v.Y1 = v.Y2 = price->Device2worldY(Mid().y);
  *line->r_View() = v;
  Paint(c);
  const int x1 = period->Axis2devX(v.X1, 0), x2 = period->Axis2devX(v.X2, 0), y = price->Axis2devY(v.Y1, 0);
  ASSERT_LE(x2 - x1, 10);
  EXPECT_EQ(1, line->EditHitTest(0x1, CPoint(x1, y)));
  EXPECT_EQ(1, line->EditHitState());
  // Without the button bit the state is not taken.
  EXPECT_EQ(1, line->EditHitTest(0, CPoint(x1, y)));
  EXPECT_EQ(0, line->EditHitState());
  EXPECT_EQ(0, line->EditHitTest(0x1, CPoint(x1, y + 20)));
}

TEST_F(ToolTest, FillsFollowTheBrushAndTheEditingState) {
  Attach();
  const CPoint m = Mid();
  auto* channel = Placed<GraphDToolChannel>(L"Channel[0]", CPoint(m.x + 200, m.y - 30));
  plat::ImageCanvas c(W, H);
  const DToolViewChannel v = channel->View();
  // Inside the channel, right of its left ends: between the lines.
  const int x = (period->World2devX(v.XA1, 0) + period->World2devX(v.XA2, 0)) / 2;
  const int yA = (price->World2devY(v.YA1, 0) + price->World2devY(v.YA2, 0)) / 2;
  const int yB = price->World2devY(v.YB1, 0);
  const CPoint inside(x, (yA + yB) / 2);
  Paint(c);
  EXPECT_EQ(RGB(255, 255, 255), c.pixel(inside.x, inside.y));  // fill value 0: not filled
  LOGBRUSHcrx fill = channel->FillBrush();
  fill.enabled = 1;
  fill.opacity = 255;
  fill.lb.lbColor = RGB(0, 200, 0);
  QevmsgField brush(L"BrushFill", QevmsgData(&fill, sizeof fill, hvx::kRecord));
  brush.r_Attr().DeclareItem(L"$DToolChannel");
  EXPECT_EQ(1, channel->UpdateGridProps(brush, 0));
  Paint(c);
  EXPECT_EQ(RGB(0, 200, 0), c.pixel(inside.x, inside.y));
  channel->DoItemEdit(1);  // not filled while edited
  Paint(c);
  EXPECT_EQ(RGB(255, 255, 255), c.pixel(inside.x, inside.y));
  channel->DoItemEdit(0);

  // The wedge fills only while it has no focus.
  auto* wedge = Placed<GraphDToolWedge>(L"Wedge[0]", CPoint(m.x + 200, m.y - 30));
  channel->ObjectEoD(0);
  brush.r_Attr().Truncate();
  brush.r_Attr().DeclareItem(L"$DToolWedge");
  EXPECT_EQ(1, wedge->UpdateGridProps(brush, 0));
  const DToolViewWedge w = wedge->View();
  const CPoint between((period->World2devX(w.XA1, 0) + period->World2devX(w.XA2, 0)) / 2,
                       (price->World2devY((w.YA1 + w.YA2) / 2, 0) + price->World2devY(w.YB1, 0)) / 2);
  Paint(c);
  EXPECT_EQ(RGB(0, 200, 0), c.pixel(between.x, between.y));
  wedge->FocusEoD(1);
  Paint(c);
  plat::Graphics gr(c);
  wedge->DoDraw(&c, gr);  // a focused tool is drawn by the form's last step
  EXPECT_EQ(RGB(255, 255, 255), c.pixel(between.x, between.y));
}

TEST_F(ToolTest, WedgeAndFlagCopyTheirTypeNamesAndPasteEachOther) {
  Attach();
  auto* wedge = Placed<GraphDToolWedge>(L"Wedge[0]", Mid());
  auto* flag = Placed<GraphDToolFlag>(L"Flag[0]", Mid());
  EXPECT_TRUE(wedge->r_Props().r_Attr().Exists(L"$DToolWedge"));
  EXPECT_TRUE(flag->r_Props().r_Attr().Exists(L"$DToolFlag"));
  EXPECT_EQ(2, wedge->GetKind());
  EXPECT_EQ(4096, flag->GetKind());
  QevmsgField tree(L"GraphDTools", QevmsgData(L"Flag"));
  LOGBRUSHcrx fill = flag->FillBrush();
  fill.lb.lbColor = RGB(1, 2, 3);
  tree.DeclareItem(L"BrushFill", QevmsgData(&fill, sizeof fill, hvx::kRecord));
  wedge->PasteGridProps(tree, 0);
  EXPECT_EQ(RGB(1, 2, 3), wedge->FillBrush().lb.lbColor);
  tree.SetData(QevmsgData(L"Channel"));
  fill.lb.lbColor = RGB(9, 9, 9);
  tree.DeclareItem(L"BrushFill", QevmsgData(&fill, sizeof fill, hvx::kRecord), 1);
  flag->PasteGridProps(tree, 0);
  EXPECT_NE(RGB(9, 9, 9), flag->FillBrush().lb.lbColor);
  // The reference sets are declared for each kind.
  QevmsgField refs = pane->ctrl.r_GridPropsGlobal().SelectObject(L"ZypmsgChart");
  if (!refs.IsVoid()) {
    QevmsgField sets = refs.SelectObject(L"OHLCvRefURLs");
    for (const wchar_t* name : {L"Wedge", L"Flag"}) {
      QevmsgField set = sets.SelectObject(name);
      ASSERT_FALSE(set.IsVoid());
      EXPECT_NE(std::wstring(), std::wstring(QevmsgField(set.SelectObject(L"Wiki")).c_wstr()));
    }
  }
}
