// What every curve shares: stored keys, the recalculation notice, the unit commands, copy and
// paste, edits by name, placing and dragging the limits, the hit tolerance and the painted walk.
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "charts/tools/dcurvekinds.h"
#include "charts/tools/tests/dcurve_fixture.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"

namespace {

// Its sink map routes dcurve::kSinkRecalculated to On_Recalculated; the other three maps stay
// empty. The object lives on the test's stack, so the test must cancel its sink registration
// before the scope ends.
class CurveNoticeReceiver : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(CurveNoticeReceiver, ZypeerTarget)
 public:
  int On_Recalculated(std::uint64_t w, std::int64_t l) {
    // Only a notice with w 1 and l 0 is counted, so one posted with other arguments shows up as a
    // missing count.
    if (w == 1 && l == 0) ++count;
    return 1;
  }
  int count = 0;
};

}  // namespace

BEGIN_ZYPEER_MSGMAP(CurveNoticeReceiver) END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(CurveNoticeReceiver)
  ZYP_ON_SNC(dcurve::kSinkRecalculated, On_Recalculated)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(CurveNoticeReceiver) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(CurveNoticeReceiver) END_ZYPEER_CONMAP()

namespace {

using namespace dcurve;
// The unit number the per-unit calls take. As a mask bit it is 1 << 5 = 32, the value the unit
// command test expects from Mask().
constexpr int kDaily = 5;

// Closes start at 30 and climb 0.2 a bar, with a swing of 2 either way on top, so neighbouring
// closes can fall and no straight line goes through all the points.
std::vector<Bar> Rising(int n) {
  return WeekdayBars(n, 44200, [](int i, double) { return 30 + 0.2 * i + 2 * std::sin(i * 0.4); });
}

// A kind whose values are missing over two stretches: NaN, then the missing value.
class GappedCurve : public GraphDCurveLinear {
 public:
  using GraphDCurveLinear::GraphDCurveLinear;
  // Both gaps include their end dates and are tested before the base class is asked; where they
  // overlap, NaN wins.
  double Calculate(int unit, double x) override {
    if (x >= gapNaN[0] && x <= gapNaN[1]) return std::nan("");
    if (x >= gapMissing[0] && x <= gapMissing[1]) return -DBL_MAX;
    return GraphDCurveLinear::Calculate(unit, x);
  }
  // A start of 0 with an end of -1 is an empty stretch: no x is both >= 0 and <= -1. Until a test
  // sets the dates, the curve behaves as a plain linear one.
  double gapNaN[2] = {0, -1}, gapMissing[2] = {0, -1};
};

// Reads the pen the curve has now, changes style, width, colour and opacity, and writes the whole
// record back as an edit of that key, so other members of the record keep their values. Any key
// but PenCurve starts from the extension's pen. The ASSERT leaves only this helper; the calling
// test goes on.
void SetPen(GraphDCurve* c, const wchar_t* key, int width, std::uint32_t opacity, COLORREF color) {
  LOGPENcrx p = std::wstring(key) == L"PenCurve" ? c->PenCurve() : c->PenCextn();
  p.lp.lopnStyle = 0;
  p.lp.lopnWidth = {width, width};
  p.lp.lopnColor = color;
  p.opacity = opacity;
  QevmsgField f(key, QevmsgData(&p, sizeof p, hvx::kRecord));
  ASSERT_EQ(1, c->UpdateGridProps(f, 0));
}

// Columns of the plot area that hold any pixel that is not white.
std::vector<int> InkColumns(plat::ImageCanvas& c, const CRect& g) {
  // The bottom 8 rows of the area are left out, so whatever is drawn there never counts as ink.
  std::vector<int> cols;
  for (int x = g.left; x < g.right; ++x)
    for (int y = g.top; y < g.bottom - 8; ++y)
      if (c.pixel(x, y) != RGB(255, 255, 255)) {
        // One coloured pixel settles the column. The break keeps each column in the list once, and
        // the list ascends from left to right.
        cols.push_back(x);
        break;
      }
  return cols;
}

// Loads a curve from a tree written by hand, then checks both sides: what the object reports, and
// what the load wrote back into the same tree.
TEST_F(CurveTest, StoredKeysAndDefaults) {
  std::vector<Bar> bars = Rising(60);
  Build(bars);
  // A stored curve bound to "price", with a short range record and old brush keys.
  QevmsgField box = pane->chart.DeclareItem(L"DCurves[DCurves]");
  QevmsgField item = box.DeclareItem(L"Old", QevmsgData(L"Old"));
  item.r_Attr().DeclareItem(L"$DCurveLinear");
  item.DeclareItem(L"X1", QevmsgData(1.0));
  QevmsgField base = item.DeclareItem(L"DCurveItem");
  base.DeclareItem(L"DSeriesTag", QevmsgData(L"PRICE", hvx::kWText2));
  // Two doubles are 16 bytes, while a full view record holds three (start, end, extension), 24
  // bytes. The load must not take the two dates it finds: the range becomes empty, and the stored
  // record grows to 24 bytes.
  const double shortView[2] = {44210, 44250};
  base.DeclareItem(L"ViewDCurve", QevmsgData(shortView, sizeof shortView, hvx::kRecord));
  base.DeclareItem(L"BrushCurve", QevmsgData(1u));
  GraphDCurveLinear c(L"DCurves", L"Old");
  c.CreateGridProps(curves, box);
  EXPECT_EQ(L"OHLCv", c.GetDSeriesTag());
  const DCurveView v = c.View();
  EXPECT_EQ(0, v.start);
  EXPECT_EQ(0, v.end);
  EXPECT_EQ(24u, QevmsgField(base.SelectObject(L"ViewDCurve")).c_data().c_size());
  // Loading also removes keys the curve no longer uses, from the base item (BrushCurve) as well as
  // from the item itself (X1).
  EXPECT_TRUE(base.SelectObject(L"BrushCurve").IsVoid());
  EXPECT_TRUE(item.SelectObject(L"X1").IsVoid());
  // The tree held no pens, so the load has to declare them. A plain LOGPEN is 16 bytes: style 4,
  // width point 8, colour 4. The curve's pen record is longer, since it carries the opacity too.
  EXPECT_EQ(16u, QevmsgField(base.SelectObject(L"PenDraw")).c_data().c_size());
  EXPECT_EQ(28u, QevmsgField(base.SelectObject(L"PenCurve")).c_data().c_size());
  EXPECT_EQ(15, c.PenCurve().lp.lopnWidth.x);
  EXPECT_EQ(30u, c.PenCurve().opacity);
  // A COLORREF is 0x00BBGGRR, so 0x00FF00 is green, and 0xFF0000 below is blue, not red.
  EXPECT_EQ(0x00FF00u, c.PenCurve().lp.lopnColor);
  EXPECT_EQ(2u, c.PenCextn().lp.lopnStyle);
  EXPECT_EQ(2u, c.PenEdit().lopnStyle);
  EXPECT_EQ(0xFF0000u, c.PenEdit().lopnColor);
}

TEST_F(CurveTest, RecalculationSwapsTheRangeAndNotifiesTheStackOnce) {
  std::vector<Bar> bars = Rising(60);
  Build(bars);
  CurveNoticeReceiver receiver;
  ZypmsgSinkRegister(stackSink, &receiver, dcurve::kSinkRecalculated);
  // Delivers what building the pane has queued before the count is set to zero; otherwise those
  // notices could be counted as the curve's.
  Pump();
  receiver.count = 0;
  auto* line = NewCurve<GraphDCurveLinear>(L"DCurveLinear0");
  curves->AttachItem(line);
  // The dates are handed over in reverse, bar 40 as start and bar 5 as end. The recalculation that
  // ends the edit must put them in order.
  line->SetView({bars[40].date, bars[5].date, 4});
  const GUID before = line->r_PropsConfig().m_guid;
  EXPECT_EQ(curves, line->IsRegistered());
  EXPECT_EQ(static_cast<short>(dcurve::kTargetOrder), line->GetOrder());
  // The second argument clears bits. With 0x18000 gone from the period axis first, finding both
  // bits set after DoItemEdit(0) proves that the curve raised them.
  period->SetRecalcMask(0, 0x18000);
  line->DoItemEdit(0);
  EXPECT_EQ(0x18000u, period->GetRecalcMask() & 0x18000u);
  Pump();
  EXPECT_EQ(1, receiver.count);
  EXPECT_EQ(stackSink, line->CStackSink());
  EXPECT_FALSE(zprops::SameGuid(before, line->r_PropsConfig().m_guid));
  EXPECT_EQ(bars[5].date, line->View().start);
  EXPECT_EQ(bars[40].date, line->View().end);
  EXPECT_EQ(0, line->IsIndeterminate(kDaily));
  // Without bit 4 pending nothing is fitted or posted.
  line->RecalcDSet(0, 1);
  Pump();
  EXPECT_EQ(1, receiver.count);
  // RecalcLayout brings bit 4 along, so this time the curve is fitted and one more notice is
  // posted: the count goes from 1 to 2.
  line->RecalcLayout(4, 1);
  Pump();
  EXPECT_EQ(2, receiver.count);
  // Other bits do not concern a curve.
  line->SetRecalcMask(8 | 2, 0);
  EXPECT_EQ(0u, line->GetRecalcMask() & 0xAu);
  ZypmsgSinkCancel(stackSink, &receiver, 0);
  // A curve from NewCurve carries a reference the test must give up, even after AttachItem. Curves
  // from Fitted are not released by these tests.
  line->Release();
}

TEST_F(CurveTest, UnitCommandsKeepTheHomeUnit) {
  Build(Rising(40));
  auto* c = Fitted<GraphDCurveLinear>(L"DCurveLinear0", 44200, 44230, 5);
  ASSERT_EQ(5u, c->Unit());
  EXPECT_EQ(32u, c->Mask());
  c->OnDCurveContextRange(kCmdYearly);
  c->OnDCurveContextRange(kCmdYearly + 2);
  c->OnDCurveContextRange(kCmdYearly + 2);
  c->OnDCurveContextRange(kCmdDelete);  // not a unit
  // The command of kCmdYearly + 2 ran twice and cancelled itself, so only the yearly bit (2) joins
  // the home bit (32): 34 in all.
  EXPECT_EQ(32u | 2u, c->Mask());
  const struct {
    UINT id;
    int check;
    bool enabled;
  } states[] = {{kCmdYearly, 1, true}, {kCmdYearly + 2, 0, true}, {kCmdDaily, 1, false}, {kCmdShow, 0, true}};
  for (const auto& s : states) {
    ChartCmdState ui(s.id);
    // Both fields start at values the handler must overwrite: a check of 7 is none of the expected
    // ones, and enabled is the opposite of the expected state. A handler that leaves a field alone
    // therefore fails.
    ui.check = 7;
    ui.enabled = !s.enabled;
    c->OnUpdateDCurveContextRange(ui);
    EXPECT_EQ(s.check, ui.check) << s.id;
    EXPECT_EQ(s.enabled, ui.enabled) << s.id;
  }
  // No refit after a unit toggle: the indeterminate state and results stay.
  const double b = c->B(kDaily);
  // Adding a unit changes where the curve is shown, not its points. B must stay identical to the
  // last bit, and bit 4 must not be left pending.
  c->OnDCurveContextRange(kCmdYearly + 3);
  EXPECT_EQ(b, c->B(kDaily));
  EXPECT_EQ(0u, c->GetRecalcMask() & 4u);
}

TEST_F(CurveTest, MenuHasTheFivePopups) {
  const ChartMenu& menu = DCurvesMenu();
  ASSERT_EQ(6u, menu.Entries().size());
  EXPECT_EQ(L"DCurves(0)", menu.Entries()[0].text);
  // Entry 0 is only the menu's heading. The popups are numbered 1 to 5, as the number in each
  // caption says, and an index on either side of that gives null.
  EXPECT_EQ(nullptr, DCurvesPopup(0));
  EXPECT_EQ(nullptr, DCurvesPopup(6));
  const wchar_t* captions[] = {L"Linear(1)", L"Polynomial(2)", L"LPPL(3)", L"Exponential(4)", L"LPPLantiBubble(5)"};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(captions[i - 1], menu.Entries()[static_cast<std::size_t>(i)].text);
    const ChartMenu* p = DCurvesPopup(i);
    ASSERT_NE(nullptr, p);
    for (UINT id : {kCmdYearly, kCmdDaily, kCmdCopy, kCmdPaste, kCmdDelete, kCmdProperties, kCmdShow, kCmdLimits})
      EXPECT_TRUE(p->Has(id)) << i << " " << id;
  }
  GraphDCurveExponential e(L"DCurves", L"E");
  GraphDCurvePolyn p(L"DCurves", L"P");
  // The comparison is of pointers: a curve hands out the shared popup of its kind, not a menu of
  // its own.
  EXPECT_EQ(DCurvesPopup(4), e.ContextPopup());
  EXPECT_EQ(DCurvesPopup(2), p.ContextPopup());
}

TEST_F(CurveTest, CopyAndPasteCarryPensAndRangeNotResults) {
  std::vector<Bar> bars = Rising(80);
  Build(bars);
  // The two linear curves differ in range and extension (7 against 2), so each value checked after
  // the paste can only have come from the copied record.
  auto* from = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[2].date, bars[30].date, 7);
  auto* to = Fitted<GraphDCurveLinear>(L"DCurveLinear1", bars[40].date, bars[70].date, 2);
  auto* poly = Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", bars[40].date, bars[70].date, 2);
  SetPen(from, L"PenCurve", 4, 200, RGB(200, 0, 0));
  // These two strings stand for the last copy and decide the menu entry alone. The entry is
  // enabled only when kind and type both match the curve, yet its text names what was copied even
  // when it cannot be pasted.
  auto& statics = zcharts::Statics();
  statics.lastCopiedKind = L"GraphDCurve";
  statics.lastCopiedType = L"Linear";
  std::wstring text;
  EXPECT_EQ(1, to->OnUpdateObjectPaste(&text));
  EXPECT_EQ(L"Paste (Linear DCurve)", text);
  EXPECT_EQ(0, poly->OnUpdateObjectPaste(&text));
  statics.lastCopiedKind = L"GraphHTools";
  statics.lastCopiedType = L"Gartley";
  EXPECT_EQ(0, to->OnUpdateObjectPaste(&text));
  EXPECT_EQ(L"Paste (Gartley HTools)", text);

  // The record a copy puts on the clipboard.
  QevmsgField tree(L"GraphDCurve", QevmsgData(L"Linear"));
  tree.r_Desc().CopyFrom(from->r_Props().r_Desc());
  const double bTo = to->B(kDaily);
  to->PasteGridProps(tree, 0);
  EXPECT_EQ(RGB(200, 0, 0), to->PenCurve().lp.lopnColor);
  EXPECT_EQ(bars[2].date, to->View().start);
  EXPECT_EQ(7, to->View().extension);
  EXPECT_EQ(bTo, to->B(kDaily));  // results are the paste target's until it refits
  // A pasted range record too short for its fields becomes an empty range.
  QevmsgField shortTree(L"GraphDCurve", QevmsgData(L"Linear"));
  const double half[2] = {44300, 44400};
  // Again 16 bytes where 24 are needed. The two dates present are not used: start and end both
  // become 0, and the range pasted just before does not survive.
  shortTree.DeclareItem(L"DCurveItem").DeclareItem(L"ViewDCurve", QevmsgData(half, sizeof half, hvx::kRecord));
  to->PasteGridProps(shortTree, 0);
  EXPECT_EQ(0, to->View().start);
  EXPECT_EQ(0, to->View().end);
  // The polynomial takes no linear copy.
  const DCurveView pv = poly->View();
  poly->PasteGridProps(tree, 0);
  EXPECT_EQ(pv.start, poly->View().start);
  EXPECT_NE(RGB(200, 0, 0), poly->PenCurve().lp.lopnColor);
}

TEST_F(CurveTest, EditsByNameCheckKeyAndType) {
  Build(Rising(30));
  auto* c = Fitted<GraphDCurveLinear>(L"DCurveLinear0", 44200, 44220, 0);
  // Turns the outcome of an edit into one string: the module and first message of the event
  // thrown, or an empty string when the edit was taken. The event is thrown as a pointer, so
  // whoever catches it must delete it, after the text has been copied out.
  auto message = [&](const wchar_t* name, const QevmsgData& v) -> std::wstring {
    try {
      c->UpdateGridProp(name, v);
    } catch (Zypevent* e) {
      std::wstring m = e->GetModule() + L": " + (e->GetMessageCount() ? e->GetMessage(0) : L"");
      delete e;
      return m;
    }
    return L"";
  };
  EXPECT_EQ(L"GraphDCurve::UpdateGridProp: PenCurve grid property type mismatch [32 vs 26]",
            message(L"PenCurve", QevmsgData(L"red")));
  // The key exists for polynomial curves only; a linear one must refuse it by name rather than
  // store it.
  EXPECT_EQ(L"GraphDCurve::UpdateGridProp: PolynDegree grid property does not exist",
            message(L"PolynDegree", QevmsgData(3u)));
  LOGPENcrx p = c->PenCextn();
  p.lp.lopnColor = RGB(1, 2, 3);
  EXPECT_EQ(L"", message(L"PenCextn", QevmsgData(&p, sizeof p, hvx::kRecord)));
  EXPECT_EQ(RGB(1, 2, 3), c->PenCextn().lp.lopnColor);
}

// With a view 160 days wide, the range runs from 40 days before the pointer up to the pointer, and
// the extension covers the 40 days after it.
TEST_F(CurveTest, PlacingSpansAQuarterEachSide) {
  Build(Rising(120), 0, 0);
  auto* c = NewCurve<GraphDCurveLinear>(L"DCurveLinear0");
  c->FocusEoD(1);
  const CRect g = form->GetClientRectGraphIS();
  const CPoint p(g.left + g.Width() * 2 / 3, g.top + 40);
  c->DoMouseMove(nullptr, nullptr, p);
  const double d = period->Device2worldX(p.x);
  const double w = period->GetViewLimitMax() - period->GetViewLimitMin();
  // With a width of 0 the quarters would vanish and the checks below would hold for a curve that
  // was never spread out.
  ASSERT_GT(w, 0);
  const DCurveView v = c->View();
  EXPECT_DOUBLE_EQ(d, v.end);
  EXPECT_DOUBLE_EQ(d - w / 4, v.start);
  EXPECT_DOUBLE_EQ(w / 4, v.extension);
  // Handed over and out of its editing step, the curve is fitted.
  curves->AttachItem(c);
  c->DoItemEdit(0);
  c->FocusEoD(0);
  EXPECT_EQ(0, c->IsIndeterminate(kDaily));
  c->Release();
}

TEST_F(CurveTest, DragsKeepFivePixelsFromTheNeighbour) {
  std::vector<Bar> bars = Rising(120);
  Build(bars);
  auto* c = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[20].date, bars[60].date, 20);
  auto col = [&](double date) { return period->Axis2devX(date, 0); };
  const int y = form->GetClientRectGraphIS().top + 30;
  // Grabs a limit 4 pixels beside its line, which is still a hit, starts the edit and moves once.
  // It does not end the edit, so the curve is not refitted between drags; DoItemEdit(0) further
  // down does that once for all of them.
  auto drag = [&](double limitDate, int toX) {
    ASSERT_EQ(1, c->EditHitTest(0, CPoint(col(limitDate) + 4, y)));
    c->DoItemEdit(1);
    c->DoMouseMove(nullptr, nullptr, CPoint(toX, y));
  };
  const DCurveView v0 = c->View();
  // The end towards the start: refused within 5 pixels, taken beyond; the extension follows.
  drag(v0.end, col(v0.start) + 5);
  EXPECT_EQ(v0.end, c->View().end);
  // A distance of exactly 5 pixels was refused above; 40 is accepted. The extension is stored as a
  // length, so it keeps its value while its far end moves along with the range's end.
  drag(v0.end, col(v0.start) + 40);
  EXPECT_EQ(period->Device2worldX(col(v0.start) + 40), c->View().end);
  EXPECT_EQ(v0.extension, c->View().extension);
  const DCurveView v1 = c->View();
  // The start towards the end, and the extension's end towards the end.
  drag(v1.start, col(v1.end) - 5);
  EXPECT_EQ(v1.start, c->View().start);
  // The third limit stands at end + extension. Its neighbour is the range's end, and what the drag
  // changes is the length: the date under the pointer less the end.
  drag(v1.end + v1.extension, col(v1.end) + 5);
  EXPECT_EQ(v1.extension, c->View().extension);
  drag(v1.end + v1.extension, col(v1.end) + 60);
  EXPECT_NEAR(period->Device2worldX(col(v1.end) + 60) - v1.end, c->View().extension, 1e-9);
  // The end of the edit refits.
  c->DoItemEdit(0);
  EXPECT_EQ(0, c->IsIndeterminate(kDaily));
  // Far from any limit: no hit, the handle stays.
  EXPECT_EQ(0, c->EditHitTest(0, CPoint(col(v1.start) + 20, y)));
  // The last successful grab was of the extension's limit, handle 4, and the miss must not clear
  // it.
  EXPECT_EQ(4, c->EditHandle());
}

TEST_F(CurveTest, HitToleranceFollowsThePenWidth) {
  std::vector<Bar> bars = WeekdayBars(60, 44200, [](int i, double) { return 40 + 0.1 * i; });
  Build(bars);
  auto* c = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[5].date, bars[50].date, 0);
  plat::ImageCanvas canvas(W, H);
  Paint(canvas);
  ASSERT_EQ(1, c->IsVisibleCurve());
  const double mid = bars[25].date;
  const int x = period->Axis2devX(mid, 0);
  // The height is taken at the date of the pixel column, not at the bar's own date, as rounding to
  // a column moves the date a little.
  const int py = price->Axis2devY(c->WorldX2WorldY(period->Device2worldX(x)), 0);
  // The tolerance is half the pen's width, rounded down, but at least 5 pixels: 15 gives 7, 12
  // gives 6, 11 gives 5, and 2 would give 1 but is held at 5. One pixel more must miss.
  struct Case {
    int width, inside;
  } cases[] = {{15, 7}, {12, 6}, {11, 5}, {2, 5}};
  for (const Case& k : cases) {
    SetPen(c, L"PenCurve", k.width, 30, RGB(0, 255, 0));
    EXPECT_EQ(1, c->ContextHitTest(0, CPoint(x, py - k.inside), 0)) << k.width;
    EXPECT_EQ(1, c->ContextHitTest(0, CPoint(x, py + k.inside), 0)) << k.width;
    EXPECT_EQ(0, c->ContextHitTest(0, CPoint(x, py + k.inside + 1), 0)) << k.width;
  }
  // Outside the range nothing is hit.
  EXPECT_EQ(0, c->ContextHitTest(0, CPoint(period->Axis2devX(bars[55].date, 0), py), 0));
}

TEST_F(CurveTest, WalkBreaksAtMissingValuesAndStopsAtTheReplayCursor) {
  std::vector<Bar> bars = WeekdayBars(100, 44200, [](int i, double) { return 40 + 0.1 * i; });
  Build(bars);
  // Set up by hand because it is a class of this test: axes, series and form first, then the unit,
  // the hand-over to the container and the range.
  auto* c = new GappedCurve(L"DCurves", L"Gapped");
  c->SetMapAxisX(L"Period");
  c->SetMapAxisY(L"Price");
  c->SetDSeries(L"OHLCv");
  c->Attach2Form(curves);
  c->SetPUnits(PU_DAILY);
  curves->AttachItem(c);
  c->SetView({bars[0].date, bars[99].date, 0});
  // SetView alone does not fit. Bit 4 has to be pending when RecalcDSet runs, or it leaves the
  // results as they were.
  c->SetRecalcMask(4, 0);
  c->RecalcDSet(4, 1);
  // A pen one pixel wide, solid and opaque, keeps the ink from spreading sideways into the gaps'
  // columns.
  SetPen(c, L"PenCurve", 1, 255, RGB(0, 0, 0));
  c->gapNaN[0] = bars[20].date;
  c->gapNaN[1] = bars[30].date;
  c->gapMissing[0] = bars[60].date;
  c->gapMissing[1] = bars[70].date;
  plat::ImageCanvas canvas(W, H);
  Paint(canvas);
  const CRect g = form->GetClientRectGraphIS();
  std::vector<int> ink = InkColumns(canvas, g);
  // Both bounds are exclusive, so a stroke may touch the column where a gap begins or ends. The
  // checks for ink also stay two bars clear of the gaps.
  auto inked = [&](int from, int to) {
    int n = 0;
    for (int x : ink) n += x > from && x < to;
    return n;
  };
  auto col = [&](int bar) { return period->Axis2devX(bars[static_cast<std::size_t>(bar)].date, 0); };
  EXPECT_GT(inked(col(2), col(18)), 0);
  EXPECT_EQ(0, inked(col(20), col(30)));  // NaN
  EXPECT_GT(inked(col(32), col(58)), 0);
  EXPECT_EQ(0, inked(col(60), col(70)));  // the missing value
  EXPECT_GT(inked(col(72), col(98)), 0);
  // The replay cursor: nothing after its date.
  c->SetReplayCursor(1, bars[45].date);
  Paint(canvas);
  ink = InkColumns(canvas, g);
  EXPECT_GT(inked(col(32), col(45)), 0);
  EXPECT_EQ(0, inked(col(45) + 1, g.right));
  // Switching the cursor off must bring the later part back at the next painting, with no new fit.
  c->SetReplayCursor(0, 0);
  Paint(canvas);
  ink = InkColumns(canvas, g);
  EXPECT_GT(inked(col(72), col(98)), 0);
  c->Release();
}

TEST_F(CurveTest, ProjectionBarsStandInForAnUnfittedCurve) {
  std::vector<Bar> bars = Rising(60);
  Build(bars);
  // One point: no line.
  auto* c = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[10].date, bars[10].date + 0.5, 15);
  ASSERT_EQ(1, c->IsIndeterminate(kDaily));
  plat::ImageCanvas canvas(W, H);
  Paint(canvas);
  EXPECT_EQ(0, c->IsVisibleCurve());
  const int b = price->GetOriginY();
  // The range is half a day long and so holds bar 10 alone. Eight days on lies inside the 15 days
  // of extension, where the bars along the bottom of the pane are expected.
  const int x = period->Axis2devX(bars[10].date + 8, 0);
  EXPECT_NE(RGB(255, 255, 255), canvas.pixel(x, b - 3));
  // A right click on the bars selects the curve.
  EXPECT_EQ(1, c->ContextHitTest(0, CPoint(x, b - 3), 0));
  // The same column 40 pixels up is a miss: the bars can be hit only near the bottom edge, not
  // over the height of the pane.
  EXPECT_EQ(0, c->ContextHitTest(0, CPoint(x, b - 40), 0));
}

TEST_F(CurveTest, DamagedRangesFitNothingAndPaintSafely) {
  std::vector<Bar> bars = Rising(60);
  Build(bars);
  auto* c = Fitted<GraphDCurvePolyn>(L"DCurvePolyn0", bars[0].date, bars[50].date, 5);
  // Each row damages the range differently: a start that is no number, an end and extension far
  // beyond any date, and a huge negative start with an extension that is no number. None may yield
  // a fit.
  const struct {
    double start, end, extension;
  } views[] = {{std::nan(""), bars[50].date, 5}, {bars[0].date, 1e300, 1e308}, {-1e308, bars[50].date, std::nan("")}};
  plat::ImageCanvas canvas(W, H);
  for (const auto& v : views) {
    c->SetView({v.start, v.end, v.extension});
    c->SetRecalcMask(4, 0);
    c->RecalcDSet(4, 1);
    EXPECT_EQ(1, c->IsIndeterminate(kDaily)) << v.start << " " << v.end;
    // With the focus on, painting has to place the limits from these values as well.
    c->FocusEoD(1);
    Paint(canvas);
    // The results are ignored on purpose: the hit tests only have to return, whatever columns the
    // damaged dates lead to.
    c->EditHitTest(0, CPoint(300, 100));
    c->ContextHitTest(0, CPoint(300, 100), 0);
    c->FocusEoD(0);
  }
}

TEST_F(CurveTest, LimitDragOverTheKeptFrame) {
  std::vector<Bar> bars = Rising(120);
  Build(bars);
  // A curve hidden in the shown unit draws nothing: the frame differs from the unfocused one
  // only by the limits.
  auto* c = Fitted<GraphDCurveLinear>(L"DCurveLinear0", bars[30].date, bars[50].date, 20);
  c->OnDCurveContextRange(kCmdDaily);
  const CRect g = form->GetClientRectGraphOS();
  plat::ImageCanvas plain(W, H), frame(W, H);
  // This canvas is the reference without limits. The move below draws into the other one, and
  // every pixel it gives back must equal this one.
  Paint(plain);
  c->FocusEoD(1);
  Paint(frame);
  // LimitColumns holds the start at 0 and the end at 1. The value is copied now because the move
  // replaces it, and the old column is needed later to check that its line is gone.
  const int oldEnd = c->LimitColumns()[1];
  ASSERT_GT(oldEnd, 0);
  const int y = g.top + 20;
  EXPECT_EQ(RGB(255, 0, 0), frame.pixel(c->LimitColumns()[0], y));  // the draw pen: red
  ASSERT_EQ(1, c->EditHitTest(0, CPoint(oldEnd, y)));
  c->DoItemEdit(1);
  const int newEnd = oldEnd + 120;
  // The canvas is passed in, so the move itself redraws it: no Paint follows before the pixels are
  // compared.
  c->DoMouseMove(&frame, nullptr, CPoint(newEnd, y));
  const int at = c->LimitColumns()[1];
  EXPECT_NEAR(newEnd, at, 8);  // the date under the pointer, drawn at its bar
  // The old line's strip is the frame again; the new line is drawn in the edit pen (blue).
  for (int x = oldEnd - 3; x <= oldEnd + 3; ++x)
    for (int yy = g.top; yy < g.bottom - 10; yy += 7) ASSERT_EQ(plain.pixel(x, yy), frame.pixel(x, yy)) << x << "," << yy;
  EXPECT_EQ(RGB(0, 0, 255), frame.pixel(at, y));
  EXPECT_FALSE(c->TouchedStrips().empty());
  // Escape takes the range back to what was declared.
  c->DoItemEscape();
  EXPECT_EQ(0, c->IsEditEoD());
  EXPECT_EQ(bars[50].date, c->View().end);
}

// The curve-fit catalogue: each bit, attribute, older attribute, tag base, caption, icon, command
// and arming name once, each row found by its finders. A stored item of each row's attribute (and
// of the older one the container renames) is made by the row's maker into a curve whose item
// carries that row's attribute and no other row's.
TEST_F(CurveTest, KindsCatalogueNamesEachFitOnceAndMakesIt) {
  Build(Rising(60));
  // insert().second is false for a value already present, so each set reports a repeat. Current
  // and older attributes share one set: an older name that equals another row's current one would
  // be renamed wrongly.
  std::set<std::wstring> attributes, tagBases, captions, armers;
  std::set<std::string> icons;
  std::set<std::uint32_t> commands;
  std::uint32_t bits = 0;
  // The name in brackets must be that of the container built below, "Fits", for it to find these
  // items.
  QevmsgField box = pane->chart.DeclareItem(L"DCurves[Fits]", QevmsgData(L"Fits"));
  for (const DCurveKind& k : DCurveKinds()) {
    SCOPED_TRACE(plat::to_utf8(k.caption));
    EXPECT_EQ(1, std::popcount(k.bit)) << k.bit;
    EXPECT_FALSE(bits & k.bit) << "a second row of bit " << k.bit;
    bits |= k.bit;
    EXPECT_TRUE(attributes.insert(k.attribute).second);
    if (k.renamedOnLoad) {
      EXPECT_TRUE(attributes.insert(k.renamedOnLoad).second);
    }
    EXPECT_TRUE(tagBases.insert(k.tagBase).second);
    EXPECT_TRUE(captions.insert(k.caption).second);
    EXPECT_TRUE(icons.insert(k.icon).second);
    EXPECT_TRUE(commands.insert(k.command).second);
    EXPECT_TRUE(armers.insert(k.armer).second);
    ASSERT_NE(nullptr, k.help);
    ASSERT_NE(nullptr, k.make) << "a kind without a maker";
    // Addresses are compared, which works because the loop takes rows by reference: the finder has
    // to return the table's own row.
    EXPECT_EQ(&k, FindDCurveKind(k.bit));
    EXPECT_EQ(&k, FindDCurveCommand(k.command));
    for (const wchar_t* attr : {k.attribute, k.renamedOnLoad}) {
      if (!attr) continue;
      QevmsgField item = box.DeclareItem((std::wstring(attr) + L"0").c_str(), QevmsgData(attr));
      item.r_Attr().DeclareItem(attr);
      QevmsgField base = item.DeclareItem(L"DCurveItem");
      base.DeclareItem(L"AxisTagX", QevmsgData(L"Period", hvx::kWText2));
      base.DeclareItem(L"AxisTagY", QevmsgData(L"Price", hvx::kWText2));
      base.DeclareItem(L"DSeriesTag", QevmsgData(L"OHLCv", hvx::kWText2));
    }
  }
  auto* fits = new GraphFormDCurves(L"Fits");
  // The container makes its curves from the tree in this call, so all the items had to be declared
  // before it.
  fits->CreateGridProps(&pane->ctrl, pane->chart);
  form->AttachDCurves(fits, L"Period", L"Price");
  // The form keeps the container from AttachDCurves on, so the pointer stays usable below after
  // the test's reference is gone.
  fits->Release();
  for (const DCurveKind& k : DCurveKinds())
    for (const wchar_t* attr : {k.attribute, k.renamedOnLoad}) {
      if (!attr) continue;
      const std::wstring tag = std::wstring(attr) + L"0";
      SCOPED_TRACE(plat::to_utf8(tag));
      ASSERT_NE(nullptr, fits->SelectItem(tag.c_str())) << "the stored item was not made";
      // Looked up by tag, which the renaming leaves alone: an item stored under an older attribute
      // keeps that name in its tag but must now carry the row's current attribute.
      QevmsgField item = box.SelectObject(tag.c_str());
      for (const DCurveKind& other : DCurveKinds())
        EXPECT_EQ(&other == &k, item.r_Attr().Exists(other.attribute)) << "the row's maker makes another kind";
    }
}

}  // namespace
