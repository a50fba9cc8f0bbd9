// Fibonacci fans, time zones and retracements: levels, drags and guards, zones by the axis'
// period, labels, "Flip", the look-back layout and the limits they give the price axis.
#include <cstring>
#include <vector>

#include "charts/tools/graphdtoolfibs.h"
#include "charts/tools/tests/dtool_fixture.h"
#include "uihelpers/coletime.h"

using namespace dtool;

namespace {
std::vector<COLORREF> Pixels(plat::ImageCanvas& c, int w, int h) {
  std::vector<COLORREF> px;
  px.reserve(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.push_back(c.pixel(x, y));
  return px;
}

struct ClockAt {
  explicit ClockAt(double d) { SetClock([d] { return d; }); }
  ~ClockAt() { SetClock({}); }
};
}  // namespace

TEST_F(ToolTest, FanLevelsRunFromTheEarlierPointWhicheverComesFirst) {
  double up[3], down[3];
  GraphDToolFibiFans::Levels(DToolViewFibiFans{80, kViewVersion, 100, 10, 200, 20, {}}, up);
  GraphDToolFibiFans::Levels(DToolViewFibiFans{80, kViewVersion, 100, 20, 200, 10, {}}, down);
  const double upWant[] = {16.18, 15.0, 13.82}, downWant[] = {13.82, 15.0, 16.18};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(upWant[i], up[i], 1e-9);
    EXPECT_NEAR(downWant[i], down[i], 1e-9);
  }
  // The same points in the other order give the same levels and the same pixels.
  Attach();
  auto* fan = Placed<GraphDToolFibiFans>(L"FibiFans[0]", Mid());
  DToolViewFibiFans v = fan->View();
  v.X1 = BarDate(220), v.Y1 = 38, v.X2 = BarDate(260), v.Y2 = 46;
  *fan->r_View() = v;
  plat::ImageCanvas a(W, H), b(W, H);
  Paint(a);
  ASSERT_EQ(1, fan->IsVisibleTool());
  std::swap(v.X1, v.X2), std::swap(v.Y1, v.Y2);
  *fan->r_View() = v;
  Paint(b);
  EXPECT_TRUE(Pixels(a, W, H) == Pixels(b, W, H));
  // Some fan pixels are drawn right of the far point, out to the view's right edge.
  const int xr = period->World2devX(period->GetViewLimitMax(), 0) - 3;
  bool grey = false;
  for (int y = 0; y < H && !grey; ++y) grey = a.pixel(xr, y) != RGB(255, 255, 255) && a.pixel(xr, y) != 0;
  EXPECT_TRUE(grey);
  // A zero price draws nothing.
  v.Y1 = 0;
  *fan->r_View() = v;
  Paint(b);
  EXPECT_EQ(0, fan->IsVisibleTool());
}

TEST_F(ToolTest, FanPointsKeepTenPixelsApartAndTheLayoutIsRedoneUntilHandedOver) {
  Attach();
  auto* fresh = NewTool<GraphDToolFibiFans>(L"FibiFans[9]");
  fresh->FocusEoD(1);
  const CPoint m = Mid();
  fresh->DoMouseMove(nullptr, nullptr, m);
  EXPECT_EQ(0u, fresh->TagState());  // not marked: laid out again at the next move
  const DToolViewFibiFans first = fresh->View();
  fresh->DoMouseMove(nullptr, nullptr, CPoint(m.x + 40, m.y + 20));
  const DToolViewFibiFans second = fresh->View();
  // Each move lays it out afresh and centres it on the mouse.
  EXPECT_NEAR(period->Device2worldX(m.x + 40), (second.X1 + second.X2) / 2, 1e-9);
  EXPECT_DOUBLE_EQ(first.X2 - first.X1, second.X2 - second.X1);
  EXPECT_EQ(80, second.size);
  fresh->Release();

  auto* fan = Placed<GraphDToolFibiFans>(L"FibiFans[0]", m);
  plat::ImageCanvas c(W, H);
  Paint(c);
  fan->FocusEoD(1);
  fan->DoItemEdit(1);
  const DToolViewFibiFans v = fan->View();
  const CPoint p1(period->World2devX(v.X1, 0), price->World2devY(v.Y1, 0));
  const CPoint p2(period->World2devX(v.X2, 0), price->World2devY(v.Y2, 0));
  ASSERT_EQ(1, fan->EditHitTest(0x1, p2));
  ASSERT_EQ(2, fan->EditHitState());
  for (CPoint near : {CPoint(p1.x + 8, p1.y + 40), CPoint(p1.x + 40, p1.y - 9)}) {
    fan->DoMouseMove(nullptr, nullptr, near);
    EXPECT_EQ(v.X2, fan->View().X2);
    EXPECT_EQ(v.Y2, fan->View().Y2);
  }
  fan->DoMouseMove(nullptr, nullptr, CPoint(p1.x + 30, p1.y - 30));
  EXPECT_DOUBLE_EQ(period->Device2worldX(p1.x + 30), fan->View().X2);
  // The line's body drags the whole fan from the record held at the grab.
  Paint(c);
  const DToolViewFibiFans g = fan->View();
  const CPoint a(period->World2devX(g.X1, 0), price->World2devY(g.Y1, 0));
  const CPoint b(period->World2devX(g.X2, 0), price->World2devY(g.Y2, 0));
  const CPoint body((a.x + b.x) / 2, (a.y + b.y) / 2);
  ASSERT_EQ(1, fan->EditHitTest(0x1, body));
  ASSERT_EQ(3, fan->EditHitState());
  fan->DoMouseMove(nullptr, nullptr, CPoint(body.x, body.y + 20));
  fan->DoMouseMove(nullptr, nullptr, CPoint(body.x, body.y + 30));
  EXPECT_NEAR(a.y + 30, price->World2devY(fan->View().Y1, 0), 1);
  // Dates fall on bars: within a bar's width.
  const int bar = period->World2devX(BarDate(251), 0) - period->World2devX(BarDate(250), 0);
  EXPECT_NEAR(a.x, period->World2devX(fan->View().X1, 0), bar);
}

TEST_F(ToolTest, ZonesStandWholePeriodsAfterTheBaseDateAndSkipThoseOutOfView) {
  Attach();
  period->SetPUnits(PU_WEEKLY);
  auto* zones = Placed<GraphDToolFibiHorz>(L"FibiHorz[0]", Mid());
  EXPECT_TRUE(zones->TagState() & kStatePlaced);
  const double lo = period->GetViewLimitMin(), hi = period->GetViewLimitMax();
  const double base = lo - 10;
  DToolViewFibiHorz v = zones->View();
  v.X = base;
  *zones->r_View() = v;
  plat::ImageCanvas c(W, H);
  Paint(c);
  ASSERT_EQ(1, zones->IsVisibleTool());
  std::vector<int> want;
  for (int n : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610}) {
    const double d = period->WorldValueShift(base, n);
    EXPECT_DOUBLE_EQ(base + 7.0 * n, d) << n;
    if (d >= lo && d <= hi) want.push_back(period->World2devX(d, 0));
  }
  ASSERT_GE(want.size(), 3u);
  EXPECT_LT(period->WorldValueShift(base, 1), lo);  // the first zone is before the view: skipped
  EXPECT_EQ(want, zones->ZonesDrawn());
  // Only the base date is the tool's: no price range, its date range one date.
  zones->RecalcLayout(8, 1);
  EXPECT_EQ(kNone, zones->ValueYmin(5));
  EXPECT_EQ(base, zones->ValueXmin());
  EXPECT_EQ(base, zones->ValueXmax());
  // Dragging the base line changes the base date only.
  zones->FocusEoD(1);
  zones->DoItemEdit(1);
  const CPoint onBase(period->World2devX(base, 0), Mid().y);
  v.X = BarDate(240);
  *zones->r_View() = v;
  Paint(c);
  const CPoint grab(period->World2devX(v.X, 0), Mid().y);
  ASSERT_EQ(1, zones->EditHitTest(0x1, grab));
  zones->DoMouseMove(nullptr, nullptr, CPoint(grab.x + 50, grab.y));
  EXPECT_DOUBLE_EQ(period->Device2worldX(grab.x + 50), zones->View().X);
  (void)onBase;
}

TEST_F(ToolTest, RetracementLevelsLabelsFlipAndLimits) {
  Attach();
  auto* fib = Placed<GraphDToolFibiVert>(L"Fibonacci[0]", Mid());
  DToolViewFibiVert v = fib->View();
  v.XA1 = v.XB1 = BarDate(230);
  v.XA2 = v.XB2 = BarDate(270);
  v.YA = 100, v.YB = 200;
  *fib->r_View() = v;
  // The price axis must reach both rails for the levels to be on screen.
  fib->RecalcLayout(8, 1);
  EXPECT_EQ(100, fib->ValueYmin(5));
  EXPECT_EQ(200, fib->ValueYmax(5));
  EXPECT_LE(fib->ValueYmin(5), fib->ValueYmax(5));
  price->SetScale(0, 90, 210);
  pane->ctrl.PaintInto(W, H);
  plat::ImageCanvas c(W, H);
  Paint(c);
  ASSERT_EQ(1, fib->IsVisibleTool());
  const std::vector<std::wstring> want = {L"0.0% 200.00",  L"23.6% 176.40", L"38.2% 161.80", L"50.0% 150.00",
                                          L"61.8% 138.20", L"78.6% 121.40", L"88.6% 111.40", L"100.0% 100.00"};
  EXPECT_EQ(want, fib->Labels());
  EXPECT_EQ(6, fib->InnerLevelsDrawn());
  // Unchanged prices keep their labels.
  const int layouts = fib->LabelLayouts();
  Paint(c);
  EXPECT_EQ(layouts, fib->LabelLayouts());

  // Flip twice restores the record byte for byte.
  const DToolViewFibiVert before = fib->View();
  fib->OnDToolContextRange(kCmdFlip);
  EXPECT_EQ(200, fib->View().YA);
  EXPECT_EQ(100, fib->View().YB);
  fib->OnDToolContextRange(kCmdFlip);
  const DToolViewFibiVert after = fib->View();
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
  ChartCmdState ui(kCmdFlip);
  fib->OnUpdateDToolContextRange(ui);
  EXPECT_TRUE(ui.enabled);

  // Equal prices or equal dates on a rail draw nothing.
  v.YB = v.YA;
  *fib->r_View() = v;
  Paint(c);
  EXPECT_EQ(0, fib->IsVisibleTool());
}

TEST_F(ToolTest, RetracementWithUnusableDatesLooksBackByTheUnitFromNow) {
  Attach();
  const double now = BarDate(299) + 0.5;
  ClockAt clock(now);
  auto* fib = Placed<GraphDToolFibiVert>(L"Fibonacci[0]", Mid());
  fib->OnDToolContextRange(kCmdYearly + 3);  // shown weekly too
  ASSERT_TRUE(fib->Mask() & (1u << 4));
  plat::ImageCanvas canvas(W, H);
  const DToolViewFibiVert placed = fib->View();
  struct Case {
    EPUnits unit;
    double back;
  } cases[] = {{PU_DAILY, static_cast<double>(COleTime_AddDays(COleDateTime(now), -60))},
               {PU_WEEKLY, static_cast<double>(COleTime_AddWeeks(COleDateTime(now), -26))}};
  for (const Case& c : cases) {
    *fib->r_View() = placed;
    series->SetPUnits(PU_DAILY);
    Paint(canvas);
    fib->FocusEoD(1);
    fib->DoItemEdit(1);
    // line 2's price grabbed: its dates stay as they are
    DToolViewFibiVert v = fib->View();
    const CPoint b1(period->World2devX(v.XB1, 0), price->World2devY(v.YB, 0));
    const CPoint b2(period->World2devX(v.XB2, 0), price->World2devY(v.YB, 0));
    const CPoint grab((b1.x + b2.x) / 2, b1.y);
    ASSERT_EQ(1, fib->EditHitTest(0x1, grab));
    ASSERT_EQ(6, fib->EditHitState());
    v.XA1 = -1e9;  // not a date
    *fib->r_View() = v;
    // read back as stored
    dtools->RecalcLayout(8, 1);
    EXPECT_EQ(-1e9, fib->View().XA1);
    // put down on a chart showing the unit: laid out back from now by that unit
    series->SetPUnits(c.unit);
    fib->DoMouseMove(nullptr, nullptr, CPoint(grab.x, grab.y + 12));
    fib->DoItemEdit(0);
    fib->FocusEoD(0);
    const DToolViewFibiVert r = fib->View();
    EXPECT_DOUBLE_EQ(c.back, r.XA1) << c.unit;
    EXPECT_DOUBLE_EQ(now, r.XB1) << c.unit;
    // Line 1 ends before the series' last date, so both ends are carried on to it.
    EXPECT_DOUBLE_EQ(series->ValueXmax(), r.XB2) << c.unit;
  }
}

TEST_F(ToolTest, FansWhosePointsShareAColumnDrawNoExtension) {
  Attach();
  auto* fan = Placed<GraphDToolFibiFans>(L"FibiFans[0]", Mid());
  *fan->r_View() = DToolViewFibiFans{80, kViewVersion, BarDate(240), 38, BarDate(240), 46, {}};
  plat::ImageCanvas c(W, H);
  Paint(c);
  EXPECT_EQ(1, fan->IsVisibleTool());
  // Nothing grey (the fan pen) reaches the view's right edge.
  const int xr = period->World2devX(period->GetViewLimitMax(), 0) - 3;
  for (int y = 0; y < H; ++y) {
    const COLORREF p = c.pixel(xr, y);
    EXPECT_FALSE(GetRValue(p) == GetGValue(p) && GetGValue(p) == GetBValue(p) && GetRValue(p) < 250 &&
                 GetRValue(p) > 100)
        << y;
  }
}
