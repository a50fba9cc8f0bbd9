// The bullish and bearish harmonic tools on a price pane: snapping, placing, dragging, kinds,
// storage, drawing and hit tests, pages, copy and paste.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "charts/model/graphstatics.h"
#include "charts/tools/htoolkinds.h"
#include "charts/tools/tests/htool_fixture.h"
#include "platform/text.h"

using namespace htool;

namespace {

// Drives harmonic pattern tools through a price pane and checks what they compute, store, draw and
// offer on their property page. The tests share five bars, one each for X, A, B, C and D, and
// usually place a tool there with raw prices, let a recalculation snap B, C and D to ratio levels,
// then read the points back. Stored items go the other way: they are put into the box first and
// Attach turns them into tools. Pixel checks and clicks need a paint beforehand and add half a bar
// slot to each date's x.
constexpr int kBars[5] = {210, 220, 230, 240, 250};

// What a page renders, in order.
struct Recorder : dtool::PageSink {
  // One string per sink call, in call order, so a whole page can be compared with a single vector.
  std::vector<std::wstring> calls;
  void Combo(const wchar_t* t) override { calls.push_back(std::wstring(L"combo:") + t); }
  void* Group(void*, const wchar_t* label, const wchar_t*) override {
    calls.push_back(std::wstring(L"group:") + label);
    // Any non-null handle would serve here, since Item ignores the group it is given.
    return this;
  }
  void Item(void*, const dtool::PageRow& row, QevmsgField& node, QevmsgAttr*,
            const std::vector<std::pair<const wchar_t*, std::uint32_t>>&) override {
    // A row whose stored node is void is recorded as "(missing)", so a page row without its item
    // shows up in the comparison rather than crashing on a name.
    std::wstring s = std::wstring(L"item:") + row.caption + L"|" + (node.IsVoid() ? L"(missing)" : node.c_name());
    // Only link rows carry their value. Pens, brushes and fonts are compared by caption and key
    // alone, because their data are binary records.
    if (row.kind == dtool::PageItem::Url && !node.IsVoid()) s += std::wstring(L"=") + node.c_wstr();
    calls.push_back(s);
  }
};

// Six pixels down in device coordinates. The fill test uses the same shifted point before and
// after the fill is switched off, so both readings are of one pixel.
CPoint Shifted(CPoint p) { return CPoint(p.x, p.y + 6); }

}  // namespace

TEST_F(HToolTest, RecalculationSnapsToTheNearestLevelInBothDirections) {
  Attach();
  // Only X and A are kept as given. The raw B of 141, C of 180 and D of 120 lie off the levels on
  // purpose, so each has to move.
  const double prices[5] = {100, 200, 141, 180, 120};
  auto* bull = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 1, kBars, prices);
  auto* bear = PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 11, kBars, prices);
  // Both directions run through the same expectations: the levels are signed fractions of a leg,
  // so the same X and A give the same prices whichever tool computes them.
  for (GraphHTool* t : {static_cast<GraphHTool*>(bull), static_cast<GraphHTool*>(bear)}) {
    SCOPED_TRACE(t->GetTag());
    const _Bullxabcd p = t->Points();
    // B is measured back from A towards X: 200 + (100 - 200) * 0.618 = 138.2.
    EXPECT_NEAR(138.2, p.Bprice, 1e-9);
    // C is measured from the snapped B, not the raw 141: 138.2 + (200 - 138.2) * 0.707 = 181.8926.
    // Snapping therefore has to run in the order B, C, D.
    EXPECT_NEAR(181.8926, p.Cprice, 1e-9);
    // D goes back from the snapped C by a multiple of the BC leg: 181.8926 - 43.6926 * 1.41 =
    // 120.286, the level nearest the raw 120.
    EXPECT_NEAR(120.286034, p.Dprice, 1e-6);
    EXPECT_EQ(BarDate(kBars[2]), p.Bdate);  // dates never move here
  }
  // With a single B level the window collapses to one price, so low and high are equal.
  EXPECT_NEAR(138.2, bull->WindowLow(GroupB), 1e-9);
  EXPECT_NEAR(138.2, bull->WindowHigh(GroupB), 1e-9);
  // The window spans the outermost C levels: 138.2 + 61.8 * 0.382 = 161.8076 below and 138.2 +
  // 61.8 * 0.886 = 192.9548 above.
  EXPECT_NEAR(161.8076, bull->WindowLow(GroupC), 1e-9);
  EXPECT_NEAR(192.9548, bull->WindowHigh(GroupC), 1e-9);
  // The deepest D level gives the low, 181.8926 - 43.6926 * 1.618 = 111.198, and the shallowest,
  // 1.13, gives the high of 132.52.
  EXPECT_NEAR(111.197973, bull->WindowLow(GroupD), 1e-6);
  EXPECT_NEAR(132.519962, bull->WindowHigh(GroupD), 1e-6);  // no D level above B
  EXPECT_NEAR(bull->WindowHigh(GroupD), bear->WindowHigh(GroupD), 1e-12);
  EXPECT_EQ(L"Gartley", bear->GetHarmonicType());

  // A Shark's C lies beyond A; ABeCD's D is A's price, its window that one price.
  auto* shark = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0001]", 5, kBars, prices);
  EXPECT_GT(shark->Points().Cprice, 200.0);
  auto* abcd = PlacedAt<GraphHToolBearish>(L"Bearish[0001]", 17, kBars, prices);
  EXPECT_DOUBLE_EQ(200.0, abcd->Points().Dprice);
  EXPECT_DOUBLE_EQ(200.0, abcd->WindowLow(GroupD));
  EXPECT_DOUBLE_EQ(200.0, abcd->WindowHigh(GroupD));
}

TEST_F(HToolTest, NearestLevelTakesTheEarlierEntryOnTies) {
  // The third number of an entry is the price that gets returned. The prices are out of order, so
  // an earlier entry and a lower price are different things and the tie rule can be seen.
  _AlgoDef g[4] = {{kLegAB, 0.5, 20.0}, {kLegAB, 0.6, 10.0}, {kLegAB, 0.7, 30.0}, {}};
  EXPECT_EQ(20.0, GraphHToolBullish::RecalcDSet_BCorD(15.0, g));  // 10 and 20 tie: the first entry
  // 20 and 30 are both 5 away, and 20 wins again because it comes first in the table. In the tie
  // at 15 it was the higher price, here it is the lower one.
  EXPECT_EQ(20.0, GraphHToolBullish::RecalcDSet_BCorD(25.0, g));
  EXPECT_EQ(10.0, GraphHToolBullish::RecalcDSet_BCorD(12.0, g));
  EXPECT_EQ(30.0, GraphHToolBullish::RecalcDSet_BCorD(99.0, g));
  // The other two entries still hold 10 and 30, so an answer of 0 shows that a zero level in the
  // first entry ends the search.
  g[0].level = 0.0;  // an empty group answers 0
  EXPECT_EQ(0.0, GraphHToolBullish::RecalcDSet_BCorD(15.0, g));
}

TEST_F(HToolTest, KindOutsideTheDirectionBecomesGartleyAtTheNextRecalculation) {
  Attach();
  const double prices[5] = {30, 50, 40, 45, 35};
  // 0 belongs to neither direction and 14 is a bearish kind. Each gets its own tag so both tools
  // can stand in the container together.
  for (int kind : {0, 14}) {
    auto* t = PlacedAt<GraphHToolBullish>(kind ? L"Bullxabcd[0001]" : L"Bullxabcd[0000]", kind, kBars, prices);
    EXPECT_EQ(1, t->GetDrawStyle()) << kind;
  }
  auto* bear = PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 0, kBars, prices);
  EXPECT_EQ(11, bear->GetDrawStyle());
}

TEST_F(HToolTest, PlacingFigureFollowsTheCursorUnsnappedUntilTheDrop) {
  Attach();
  auto* t = NewHTool<GraphHToolBearish>(L"Bearish[0000]", 12);
  // Puts the tool into the placing state; the mouse move that follows then positions the whole
  // figure instead of dragging a single point.
  t->FocusEoD(1);
  const CPoint at = Mid();
  t->DoMouseMove(nullptr, nullptr, at);
  // The figure is sized from the visible ranges, so it takes the same share of the pane at any
  // zoom.
  const double w = period->GetViewLimitMax() - period->GetViewLimitMin();
  const double h = price->GetViewLimitMax() - price->GetViewLimitMin();
  const _Bullxabcd p = t->Points();
  const double d = p.Xdate, v = p.Xprice;
  EXPECT_NEAR(price->Device2worldY(at.y), v, 1e-9);
  // X sits at the cursor and the rest are offsets in view widths and heights. C and D share a
  // date, 0.6 of the width along, and D returns to X's price.
  const double want[5][2] = {{d, v}, {d + 0.2 * w, v + 0.6 * h}, {d + 0.4 * w, v + 0.3 * h},
                             {d + 0.6 * w, v + 0.6 * h}, {d + 0.6 * w, v}};
  const double got[5][2] = {{p.Xdate, p.Xprice}, {p.Adate, p.Aprice}, {p.Bdate, p.Bprice},
                            {p.Cdate, p.Cprice}, {p.Ddate, p.Dprice}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(want[i][0], got[i][0], 1e-6) << i;
    EXPECT_NEAR(want[i][1], got[i][1], 1e-6) << i;
  }
  EXPECT_LT(p.Xprice, p.Aprice);  // a bearish tool placed by hand starts the bullish way up
  for (const _AlgoGroup& g : t->RatioTable().group) EXPECT_EQ(0.0, g.def[0].level);  // no levels yet
  // The drop: the container takes it and the pending recalculation snaps B, C and D.
  htools->AttachItem(t);
  t->DoItemEdit(0);
  t->FocusEoD(0);
  t->Release();
  // Nothing has been snapped until this call; ending the edit alone leaves the points to the
  // pending recalculation.
  t->RecalcLayout(0, 0);
  const _Bullxabcd s = t->Points();
  EXPECT_NEAR(s.Aprice + (s.Xprice - s.Aprice) * 0.768, s.Bprice, 1e-9);  // bearish Butterfly's B
  // The placed B lay halfway between X and A, so landing on 0.768 must have changed it.
  EXPECT_NE(p.Bprice, s.Bprice);
}

TEST_F(HToolTest, DragsFollowTheTableDatesAndPricesJudgedApart) {
  Attach();
  const double prices[5] = {30, 50, 40, 45, 35};
  auto* t = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 4, kBars, prices);  // Crab: B has two levels
  ASSERT_TRUE(Repaint());
  ASSERT_EQ(1, t->IsVisibleTool());
  // Points are drawn in the middle of a bar's slot, while World2devX gives the slot's start.
  // Without this shift the clicks below would miss.
  const int half = static_cast<int>((series->BarSize() + series->BarGap() + 1) / 2);
  auto devAt = [&](int bar, double v) { return CPoint(period->World2devX(BarDate(bar), 0) + half, price->World2devY(v, 0)); };
  struct Case {
    const char* name;
    int point;       // 0 X .. 4 D
    int bar;         // where the cursor goes
    double value;
    bool dateTaken, priceTaken;
  } cases[] = {
      {"X before A, below A", 0, 205, 28, true, true},
      {"X after A's date: price only", 0, 222, 29, false, true},
      {"X above A: date only", 0, 207, 55, true, false},
      {"A between X and B", 1, 224, 52, true, true},
      {"A after B: nothing", 1, 235, 52, false, false},
      {"B between A and C, outside its window", 2, 232, 47, true, false},
      {"D after C", 4, 255, 35, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const _Bullxabcd before = t->Points();
    const double* dates[5] = {&before.Xdate, &before.Adate, &before.Bdate, &before.Cdate, &before.Ddate};
    const double* vals[5] = {&before.Xprice, &before.Aprice, &before.Bprice, &before.Cprice, &before.Dprice};
    // The hit test works on what was last drawn, so the pane is painted again after the previous
    // case moved a point.
    ASSERT_TRUE(Repaint());
    const CPoint hit(period->World2devX(*dates[c.point], 0) + half, price->World2devY(*vals[c.point], 0));
    ASSERT_EQ(1, t->EditHitTest(0, hit));
    // The edit point number is 4 plus the index: X is 4, A is 5, up to 8 for D.
    EXPECT_EQ(4 + c.point, t->EditPoint());
    // 1 begins the drag and the 0 after the move finishes it. The finished state is what Escape
    // goes back to further down.
    t->DoItemEdit(1);
    const CPoint to = devAt(c.bar, c.value);
    t->DoMouseMove(nullptr, nullptr, to);
    t->DoItemEdit(0);
    const _Bullxabcd after = t->Points();
    const double* ad[5] = {&after.Xdate, &after.Adate, &after.Bdate, &after.Cdate, &after.Ddate};
    const double* av[5] = {&after.Xprice, &after.Aprice, &after.Bprice, &after.Cprice, &after.Dprice};
    if (c.dateTaken)
      EXPECT_NEAR(period->Device2worldX(to.x - half), *ad[c.point], 1e-9);
    else
      EXPECT_EQ(*dates[c.point], *ad[c.point]);
    // For these points the date has been checked by now; their prices depend on the levels, and
    // B's is tested separately below.
    if (c.point >= 2) continue;  // B, C and D land on a level after the move
    if (c.priceTaken)
      EXPECT_NEAR(price->Device2worldY(to.y), *av[c.point], 1e-9);
    else
      EXPECT_EQ(*vals[c.point], *av[c.point]);
    // X moves alone: the other points keep their dates.
    for (int i = 0; i < 5; ++i)
      if (i != c.point) { EXPECT_EQ(*dates[i], *ad[i]) << i; }
  }
  // B's price within its window lands on the nearest of its two levels.
  const _Bullxabcd p = t->Points();
  // With A near 52 and X near 29 after the drags, the two levels lie at about 43.2 and 37.8.
  const double lvl[2] = {p.Aprice + (p.Xprice - p.Aprice) * 0.382, p.Aprice + (p.Xprice - p.Aprice) * 0.618};
  ASSERT_TRUE(Repaint());
  ASSERT_EQ(1, t->EditHitTest(0, CPoint(period->World2devX(p.Bdate, 0) + half, price->World2devY(p.Bprice, 0))));
  t->DoItemEdit(1);
  // A quarter of the way from the 0.618 level towards the 0.382 one, about 39.1, so the 0.618
  // level is clearly nearer even after rounding to a pixel.
  const double nearer = lvl[1] + 0.25 * (lvl[0] - lvl[1]);
  t->DoMouseMove(nullptr, nullptr, CPoint(period->World2devX(p.Bdate, 0) + half, price->World2devY(nearer, 0)));
  EXPECT_NEAR(lvl[1], t->Points().Bprice, 1e-9);
  // Escape goes back to what the last finished drag kept, not to the tool as it was made.
  t->DoItemEscape();
  const _Bullxabcd back = t->Points();
  EXPECT_EQ(p.Bprice, back.Bprice);
  EXPECT_EQ(p.Xdate, back.Xdate);
  EXPECT_EQ(p.Ddate, back.Ddate);
}

TEST_F(HToolTest, KindCommandRebuildsThePageOnce) {
  Attach();
  std::vector<UINT> posted;
  // Commands are collected instead of carried out, so the test can count how often the page is
  // asked to rebuild.
  SetCommandPoster([&](GraphObject*, UINT id) { posted.push_back(id); });
  const double prices[5] = {30, 50, 40, 45, 35};
  auto* t = PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 11, kBars, prices);
  t->OnHToolContextRange(33641);
  // Kind commands run in step with the kinds: 33641 selects 14 and 33646 selects 19, which puts
  // kind 11 at 33638.
  EXPECT_EQ(14, t->GetDrawStyle());
  EXPECT_EQ((std::vector<UINT>{kCmdProperties}), posted);
  // Choosing the kind the tool already has must not post a second rebuild; the count stays at one.
  t->OnHToolContextRange(33641);
  EXPECT_EQ(1u, posted.size());
  t->RecalcLayout(0, 0);
  EXPECT_EQ(L"Crab", t->GetHarmonicType());
  Recorder page;
  t->RenderPageTo(page, &page);
  ASSERT_GE(page.calls.size(), 3u);
  EXPECT_EQ(L"combo:Bearish Crab Harmonic Drawing Tool", page.calls[0]);
  // 33645 and 33646 are handled though the menu has no entry for them.
  t->OnHToolContextRange(33646);
  EXPECT_EQ(19, t->GetDrawStyle());

  // Radio marks for the kind, checks and the own unit disabled for the units.
  t->OnHToolContextRange(33641);
  const std::uint32_t unit = t->Unit();
  const struct {
    UINT id;
    int check;
    bool enabled;
  } states[] = {{33641, 1, true}, {33638, 0, true}, {33629 + unit, 1, false}, {33630, 0, true}};
  for (const auto& s : states) {
    ChartCmdState ui(s.id);
    // 7 is neither of the expected marks, so a handler that leaves the check untouched fails the
    // comparison.
    ui.check = 7;
    t->OnUpdateHToolContextRange(ui);
    EXPECT_EQ(s.check, ui.check) << s.id;
    EXPECT_EQ(s.enabled, ui.enabled) << s.id;
  }
  const std::uint32_t mask = t->Mask();
  t->OnHToolContextRange(kCmdDaily);
  // The command toggles, so sending it twice has to bring the mask back to where it started.
  t->OnHToolContextRange(kCmdDaily);
  EXPECT_EQ(mask, t->Mask());
  // Both directions use popup 1, which carries the kinds, the units and the commands.
  const ChartMenu* popup = t->ContextPopup();
  ASSERT_NE(nullptr, popup);
  EXPECT_TRUE(popup->Has(33650) && popup->Has(33644) && popup->Has(33634) && popup->Has(33652));
  EXPECT_TRUE(HarmonicToolsPopup(3)->Has(kCmdEditBat));
}

TEST_F(HToolTest, LimitsAndScriptText) {
  Attach();
  const double prices[5] = {30, 50, 40, 45, 35};
  auto* t = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 3, kBars, prices);
  const _Bullxabcd p = t->Points();
  struct {
    double from, to;
    bool overlaps;
  } cases[] = {{BarDate(100), BarDate(200), false},
               {BarDate(260), BarDate(290), false},
               {BarDate(231), BarDate(235), true},
               {BarDate(100), BarDate(210), true}};
  for (const auto& c : cases) {
    // Both start at a value that is not expected, so kNone has to be written by the call and
    // cannot be left over.
    double lo = 1, hi = 1;
    t->SummariseLimitsX(c.from, c.to, lo, hi);
    if (!c.overlaps) {
      EXPECT_EQ(kNone, lo);
      EXPECT_EQ(kNone, hi);
    } else {
      // The limits are those of the whole figure, even when the range covers only part of it.
      EXPECT_EQ(std::min({p.Xprice, p.Aprice, p.Bprice, p.Cprice, p.Dprice}), lo);
      EXPECT_EQ(std::max({p.Xprice, p.Aprice, p.Bprice, p.Cprice, p.Dprice}), hi);
    }
  }
  // The script text carries the clock's day, not a date of the pattern, so the clock is pinned to
  // make the text predictable.
  dtool::SetClock([] { return 45000.0; });  // 2023-03-15
  EXPECT_EQ(L"[Bull][Bat][2023-03-15]", t->PythonSerialise());
  auto* bear = PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 16, kBars, prices);
  EXPECT_EQ(L"[Bear][Cypher][2023-03-15]", bear->PythonSerialise());
  dtool::SetClock({});
  // A missing key and a type mismatch.
  try {
    t->UpdateGridProp(L"NoSuchKey", QevmsgData(std::int32_t(1)));
    // Reached only when no exception came; without it the test would pass although the unknown key
    // had been accepted.
    ADD_FAILURE();
  } catch (Zypevent* e) {
    EXPECT_EQ(L"NoSuchKey grid property does not exist", e->GetMessage(0));
    e->Cancel(true);
  }
}

TEST_F(HToolTest, PointsSurviveSavingAndOldTreesLoadEmpty) {
  Attach();
  const double prices[5] = {30, 50, 40, 45, 35};
  auto* t = PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 13, kBars, prices);
  const _Bullxabcd saved = t->Points();
  // Cloned while the tool still exists, so the copy does not depend on what removing the tools
  // does to the box.
  QevmsgField stored = QevmsgField(HBox().SelectObject(L"Bearish[0000]")).Clone();
  htools->RemoveItem(L"*");
  QevmsgField box = HBox();
  box.r_Desc().PushBack(stored);
  // An older tree: the same item without its points.
  QevmsgField old = box.r_Desc().PushBack(L"Bearish[0001]", QevmsgData(L"Bearish[0001]", hvx::kWText2));
  old.r_Attr().CopyFrom(stored.r_Attr());
  old.r_Desc().CopyFrom(stored.r_Desc());
  QevmsgField oldTool(old.SelectObject(L"HTool"));
  oldTool.Delete(L"XABCDView");
  QevmsgField(oldTool.SelectObject(L"DSeriesTag")).SetData(QevmsgData(L"Price", hvx::kWText2));
  // The second Attach builds tools from the two items now in the box, so nothing checked below
  // comes from the earlier objects.
  Attach();
  auto* back = dynamic_cast<GraphHToolBearish*>(htools->SelectItem(L"Bearish[0000]"));
  auto* empty = dynamic_cast<GraphHToolBearish*>(htools->SelectItem(L"Bearish[0001]"));
  ASSERT_NE(nullptr, back);
  ASSERT_NE(nullptr, empty);
  const _Bullxabcd p = back->Points();
  EXPECT_EQ(88, p.size);
  EXPECT_EQ(30101, p.version);
  // Compares the ten doubles from Xdate onwards, five date and price pairs of 16 bytes. This
  // relies on them lying next to each other behind the size and version.
  EXPECT_EQ(0, std::memcmp(&saved.Xdate, &p.Xdate, 80));
  EXPECT_EQ(13, back->GetDrawStyle());
  ASSERT_TRUE(Repaint());
  EXPECT_EQ(1, back->IsVisibleTool());
  EXPECT_EQ(0, empty->IsVisibleTool());
  EXPECT_EQ(0.0, empty->Points().Xdate);
  EXPECT_EQ(L"OHLCv", empty->GetDSeriesTag());  // an older series tag
  // The empty tool's points are all zero, so this is where they would be drawn. A click there must
  // miss because the tool is not visible.
  const CPoint origin(period->World2devX(0, 0), price->World2devY(0, 0));
  EXPECT_EQ(0, empty->EditHitTest(0, origin));
  EXPECT_EQ(0, empty->ContextHitTest(0, origin, 1));
}

TEST_F(HToolTest, FillCoversTheTwoTrianglesAndHitsLandOnDrawnPoints) {
  Attach();
  series->BarSize() = 20;  // a wide slot: the drawn points sit 11 pixels right of their dates
  const CRect g = form->GetClientRectGraphIS();
  // Turns a share of the pane's height, counted from the bottom, into a price, so the shape on
  // screen does not depend on the price scale.
  auto at = [&](double frac) { return price->Device2worldY(g.bottom - static_cast<int>(frac * g.Height())); };
  // The shares are picked close to Gartley levels so that snapping hardly changes the figure: B
  // goes from 0.4 to about 0.9 - 0.8 * 0.618 = 0.406.
  const double prices[5] = {at(0.1), at(0.9), at(0.4), at(0.75), at(0.2)};
  auto* t = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 1, kBars, prices);
  plat::ImageCanvas c(W, H);
  PaintH(c);
  ASSERT_EQ(1, t->IsVisibleTool());
  const _Bullxabcd p = t->Points();
  const int half = (20 + static_cast<int>(series->BarGap()) + 1) / 2;
  auto dev = [&](double d, double v) { return CPoint(period->World2devX(d, 0) + half, price->World2devY(v, 0)); };
  const CPoint X = dev(p.Xdate, p.Xprice), A = dev(p.Adate, p.Aprice), B = dev(p.Bdate, p.Bprice),
               C = dev(p.Cdate, p.Cprice), D = dev(p.Ddate, p.Dprice);
  auto centroid = [](CPoint a, CPoint b, CPoint c) { return CPoint((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3); };
  auto greenish = [&](CPoint q) {
    const COLORREF px = c.pixel(q.x, q.y);
    // Green has to lead both other channels by more than 20, so white and grey pixels, whose
    // channels are equal, do not count as fill.
    return GetGValue(px) > GetRValue(px) + 20 && GetGValue(px) > GetBValue(px) + 20;
  };
  // Probes a little off the centroids, clear of the labels and links drawn through them.
  EXPECT_TRUE(greenish(Shifted(centroid(X, A, B))));
  EXPECT_TRUE(greenish(Shifted(centroid(B, C, D))));
  // Neither the notch above B nor the part of the outline X-A-B-C-D below B, between the triangles.
  const CPoint between = centroid(A, B, C);
  EXPECT_EQ(RGB(255, 255, 255), c.pixel(between.x + 3, between.y - 6));
  const CPoint below = centroid(X, B, D);
  EXPECT_EQ(RGB(255, 255, 255), c.pixel(below.x, below.y + 6));
  // A click on a drawn point hits; one where the point would be without the shift does not.
  EXPECT_EQ(1, t->EditHitTest(0, C));
  // 7 is C: 4 plus its index 3.
  EXPECT_EQ(7, t->EditPoint());
  EXPECT_EQ(0, t->EditHitTest(0, CPoint(C.x - half, C.y)));
  // The context hit test accepts the filled area as well as the points, and rejects the notch
  // where nothing is filled.
  EXPECT_EQ(1, t->ContextHitTest(0, centroid(X, A, B), 1));
  EXPECT_EQ(0, t->ContextHitTest(0, CPoint(between.x + 3, between.y - 6), 1));

  // The fill switched off: none, the legs still drawn.
  LOGBRUSHcrx off = t->BrushFill();
  // The brush is sent as a whole record, so starting from the tool's current one leaves its other
  // members as they were.
  off.enabled = 0;
  QevmsgField brush(L"BrushFill", QevmsgData(&off, sizeof off, hvx::kRecord));
  EXPECT_EQ(1, t->UpdateGridProps(brush, 0));
  PaintH(c);
  EXPECT_FALSE(greenish(Shifted(centroid(X, A, B))));
  EXPECT_EQ(1, t->IsVisibleTool());
}

TEST_F(HToolTest, PagesOfTheEighteenSections) {
  Attach();
  const double prices[5] = {30, 50, 40, 45, 35};
  auto* bull = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 1, kBars, prices);
  auto* bear = PlacedAt<GraphHToolBearish>(L"Bearish[0000]", 11, kBars, prices);
  for (int kind = 1; kind <= 19; ++kind) {
    // 10 lies between the two directions and belongs to neither.
    if (kind == 10) continue;
    GraphHToolTwin<HToolBullishAlgo>* b = kind < 10 ? bull : nullptr;
    GraphHToolTwin<HToolBearishAlgo>* r = kind > 10 ? bear : nullptr;
    Recorder page;
    if (b) b->StartKind(kind), b->RenderPageTo(page, &page);
    if (r) r->StartKind(kind), r->RenderPageTo(page, &page);
    // The remainder maps both directions onto the same nine rows: kinds 1 and 11 give section 0,
    // kinds 9 and 19 give section 8.
    const SectionRow& s = (b ? kBullishTwin : kBearishTwin).sections[(kind - 1) % 10];
    SCOPED_TRACE(s.refSet);
    // The comparison covers order and completeness too, so adding, dropping or moving a page row
    // means changing this list. The Calculations group is expected without items of its own.
    const std::vector<std::wstring> want = {
        std::wstring(L"combo:") + s.combo,
        L"group:External Harmonic web references",
        std::wstring(L"item:Wiki Button URL|Wiki=") + DefaultArticle(),
        std::wstring(L"item:Youtube1 Button URL|UTube1=") + DefaultVideo(kind),
        L"group:Calculations",
        L"group:Cosmetics",
        L"item:Harmonics Pen|PenXABCD",
        L"item:Crosslinks Pen|PenXLinks",
        L"item:Edit Pen|PenEdit",
        L"item:Harmonics Fill Brush|BrushFill",
        L"item:Harmonics Font|FontXABCD",
        L"item:Cross links Font|FontXLinks"};
    EXPECT_EQ(want, page.calls);
  }
  EXPECT_STREQ(DefaultVideo(8), DefaultVideo(19));  // Pattern50 and HaS share one
  EXPECT_STRNE(DefaultVideo(1), DefaultVideo(2));

  // A kind of the other direction shows Gartley and is stored as Gartley.
  bull->StartKind(0);
  Recorder page;
  bull->RenderPageTo(page, &page);
  EXPECT_EQ(L"combo:Bullish Gartley Harmonic Drawing Tool", page.calls.front());
  EXPECT_EQ(1, bull->GetDrawStyle());

  // A changed link is kept; an emptied one gets its default again.
  QevmsgField set = pane->ctrl.CreateGridProps_HToolRefURLs(&pane->ctrl, L"Gartley-Bullish");
  QevmsgField(set.SelectObject(L"Wiki")).SetData(QevmsgData(L"https://example.org/mine", hvx::kWText2));
  QevmsgField(set.SelectObject(L"UTube1")).SetData(QevmsgData(L"", hvx::kWText2));
  Recorder again;
  bull->RenderPageTo(again, &again);
  EXPECT_EQ(L"item:Wiki Button URL|Wiki=https://example.org/mine", again.calls[2]);
  EXPECT_EQ(std::wstring(L"item:Youtube1 Button URL|UTube1=") + DefaultVideo(1), again.calls[3]);
}

TEST_F(HToolTest, CopiedPatternPastesOntoItsOwnKindOnly) {
  Attach();
  const double prices[5] = {30, 50, 40, 45, 35};
  auto* from = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0000]", 1, kBars, prices);
  auto* onto = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0001]", 1, kBars, prices);
  auto* bat = PlacedAt<GraphHToolBullish>(L"Bullxabcd[0002]", 3, kBars, prices);
  LOGPEN green = from->PenXABCD();
  green.lopnColor = RGB(0, 160, 0);
  QevmsgField pen(L"PenXABCD", QevmsgData(&green, sizeof green, hvx::kRecord));
  // Written straight into the source tool's stored item, because the trees pasted below are copied
  // from that item.
  QevmsgField(QevmsgField(from->r_Props().SelectObject(L"HTool")).SelectObject(L"PenXABCD")).SetData(pen.c_data());
  // What the copy command records (the clipboard itself is the GUI test's).
  zcharts::Statics().lastCopiedKind = L"GraphHTools";
  zcharts::Statics().lastCopiedType = from->GetHarmonicType();
  std::wstring text;
  EXPECT_EQ(1, onto->OnUpdateObjectPaste(&text));
  EXPECT_EQ(L"Paste (Gartley HTools)", text);
  // The Bat tool compares its own pattern name with the copied Gartley, so the command stays off
  // for it.
  EXPECT_EQ(0, bat->OnUpdateObjectPaste(&text));
  // What copy wrote is what paste reads: the pens come over, the points stay.
  QevmsgField tree(L"GraphHTools", QevmsgData(L"Gartley", hvx::kWText2));
  // The tree's own data names the pattern, and its children are the source tool's settings. That
  // name decides whether a tool accepts the paste.
  tree.r_Desc().CopyFrom(from->r_Props().r_Desc());
  const _Bullxabcd before = onto->Points();
  onto->PasteGridProps(tree, 0);
  EXPECT_EQ(RGB(0, 160, 0), onto->PenXABCD().lopnColor);
  const _Bullxabcd kept = onto->Points();
  EXPECT_EQ(0, std::memcmp(&before, &kept, sizeof before));
  // Another pattern's record changes nothing.
  QevmsgField other(L"GraphHTools", QevmsgData(L"Bat", hvx::kWText2));
  other.r_Desc().CopyFrom(from->r_Props().r_Desc());
  const LOGPEN batPen = bat->PenXABCD();
  // Whatever the refused paste prints is captured and dropped to keep it out of the test output.
  testing::internal::CaptureStdout();
  onto->PasteGridProps(other, 0);
  testing::internal::GetCapturedStdout();
  bat->PasteGridProps(tree, 0);
  EXPECT_EQ(batPen.lopnColor, bat->PenXABCD().lopnColor);

  // A whole-tool paste lands the copied pattern, points included, at the click point.
  ChartCtrl& c = pane->ctrl;
  QevmsgField whole(L"GraphHTools", QevmsgData(L"Gartley", hvx::kWText2));
  // Unlike the settings paste above, this tree also takes the source's attributes, among them the
  // one naming its direction.
  whole.r_Attr().CopyFrom(from->r_Props().r_Attr());
  whole.r_Desc().CopyFrom(from->r_Props().r_Desc());
  c.contextPoint = CPoint(Mid().x - 100, Mid().y + 30);
  testing::internal::CaptureStdout();
  EXPECT_EQ(1, c.PasteHTools(whole));
  testing::internal::GetCapturedStdout();
  // The three tools placed at the start plus the pasted one.
  ASSERT_EQ(4, htools->GetCount());
  GraphHToolBullish* pasted = nullptr;
  for (auto pos = htools->EnumItems(); pos;) {
    // The pasted tool's tag is not known here, so it is found as the one that is none of the other
    // three.
    auto* t = dynamic_cast<GraphHToolBullish*>(htools->GetNextItem(pos));
    if (t && t != from && t != onto && t != bat) pasted = t;
  }
  ASSERT_NE(nullptr, pasted);
  ASSERT_TRUE(Repaint());
  EXPECT_EQ(1, pasted->IsVisibleTool());
  EXPECT_EQ(1, pasted->GetDrawStyle());
  EXPECT_EQ(RGB(0, 160, 0), pasted->PenXABCD().lopnColor);
  const _Bullxabcd s = from->Points(), p = pasted->Points();
  const int bar = period->World2devX(BarDate(251), 0) - period->World2devX(BarDate(250), 0);
  const int half = static_cast<int>((series->BarSize() + series->BarGap() + 1) / 2);
  // X's date may land up to one bar from the click and its price up to two pixels, which leaves
  // room for rounding.
  EXPECT_NEAR(c.contextPoint.x, period->World2devX(p.Xdate, 0) + half, bar);
  EXPECT_NEAR(c.contextPoint.y, price->World2devY(p.Xprice, 0), 2);
  EXPECT_NEAR(s.Aprice - s.Xprice, p.Aprice - p.Xprice, 1e-6);  // shape kept
}

TEST_F(HToolTest, APatternPlacedWithTheMouseIsDrawnWhilePlacedAndSnapsOnTheDrop) {
  Attach();
  ChartCtrl& c = pane->ctrl;
  // Arms placing of kind 12; until the button is released the tool is held in htoolDrawn and not
  // yet in the container.
  c.HToolItemEoD(12);
  auto* t = dynamic_cast<GraphHToolBearish*>(c.htoolDrawn);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(12, t->GetDrawStyle());
  EXPECT_EQ(L"Butterfly", t->GetHarmonicType());
  const CPoint m(Mid().x - 200, Mid().y + 60);
  c.OnMouseMoveAt(0, m);
  ASSERT_TRUE(Repaint());  // the composition draws the pattern being placed
  EXPECT_EQ(1, t->IsVisibleTool());
  const _Bullxabcd placed = t->Points();
  c.OnLButtonUpAt(0, m);
  EXPECT_EQ(nullptr, c.htoolDrawn);
  // The container must hold the very object that was being placed, not a copy made on the drop.
  ASSERT_EQ(t, htools->SelectItem(t->GetTag().c_str()));
  ASSERT_TRUE(Repaint());
  const _Bullxabcd s = t->Points();
  // Snapping moves B, C and D only, so X stays exactly where it was dropped.
  EXPECT_EQ(placed.Xprice, s.Xprice);
  EXPECT_NEAR(s.Aprice + (s.Xprice - s.Aprice) * 0.768, s.Bprice, 1e-9);
  EXPECT_EQ(1, t->IsVisibleTool());
  EXPECT_TRUE(QevmsgField(HBox().SelectObject(t->GetTag().c_str())).r_Attr().Exists(L"$HToolBearish"));
}

// Two detectors on one pane each own a "Fitted[0]": one tool going leaves the other on its axes.
TEST_F(HToolTest, AToolLeavesItsAxesWithoutItsNamesake) {
  Attach();
  auto* first = NewHTool<GraphHToolBullish>(L"Fitted[0]", 1);
  auto* second = NewHTool<GraphHToolBullish>(L"Fitted[0]", 1);
  GraphAxis* x = form->SelectAxis(L"Period");
  GraphAxis* y = form->SelectAxis(L"Price");
  ASSERT_TRUE(x && y);
  // Counts by address. Both tools carry the same tag, so a search by name could not tell them
  // apart.
  auto on = [](GraphAxis* a, AxisClient* t) { return std::count(a->HTools().begin(), a->HTools().end(), t); };
  ASSERT_EQ(1, on(x, second));
  first->Release();
  EXPECT_EQ(1, on(x, second));
  EXPECT_EQ(1, on(y, second));
  // After its Release the first pointer is only compared as an address and must not be
  // dereferenced.
  EXPECT_EQ(0, on(x, first));
  second->Release();
  EXPECT_TRUE(x->HTools().empty());
}

// The harmonic catalogue: each side's attribute, older attribute, tag base, drop-down and caption
// once, its nine kinds first .. first + 8 in pattern order; each kind's number, command, caption
// and arming name once and found by its finders. A stored item of each side's attribute (and of
// the older one the container renames) is made by the side's maker into that side's tool, which
// declares its side's attribute and not the other's.
TEST_F(HToolTest, KindsCatalogueNamesEachKindOnceAndMakesIt) {
  // These sets live across both loops, so a value is unique over the two sides together, and a
  // side's caption may not repeat a kind's either.
  std::set<std::wstring> attributes, tagBases, captions, armers;
  std::set<std::uint32_t> kinds, commands, menus;
  std::set<std::string> icons;
  for (const HToolSide& s : HToolSides()) {
    SCOPED_TRACE(plat::to_utf8(s.caption));
    EXPECT_TRUE(attributes.insert(s.attribute).second);
    if (s.renamedOnLoad) {
      EXPECT_TRUE(attributes.insert(s.renamedOnLoad).second);
    }
    EXPECT_TRUE(tagBases.insert(s.tagBase).second);
    EXPECT_TRUE(captions.insert(s.caption).second);
    EXPECT_TRUE(icons.insert(s.icon).second);
    EXPECT_TRUE(menus.insert(s.menu).second);
    ASSERT_NE(nullptr, s.make) << "a side without a maker";
    ASSERT_NE(nullptr, s.kindPrompt);
    int patterns = 0;
    // Each comparison adds 1 when the kind's finder leads to this very side.
    for (const HToolKind& k : HToolKinds()) patterns += FindHToolSide(k.kind) == &s;
    EXPECT_EQ(9, patterns) << "a side places nine patterns";
    QevmsgField box = HBox();
    // The older attribute may be null for a side, hence the check inside the loop.
    for (const wchar_t* attr : {s.attribute, s.renamedOnLoad}) {
      if (!attr) continue;
      // The items are only declared here. They must be in the box before the Attach further down,
      // which makes the tools from them.
      QevmsgField item = box.DeclareItem((std::wstring(attr) + L"[0]").c_str(), QevmsgData(attr));
      item.r_Attr().DeclareItem(attr);
      QevmsgField tool = item.DeclareItem(L"HTool");
      tool.DeclareItem(L"AxisTagX", QevmsgData(L"Period"));
      tool.DeclareItem(L"AxisTagY", QevmsgData(L"Price"));
      tool.DeclareItem(L"DSeriesTag", QevmsgData(L"OHLCv"));
    }
  }
  std::uint32_t previous = 0;
  for (const HToolKind& k : HToolKinds()) {
    SCOPED_TRACE(plat::to_utf8(k.caption));
    // Starting from 0, a strict rise also rules out a kind numbered 0, which the finder is
    // expected not to know.
    EXPECT_GT(k.kind, previous) << "the kinds in order";
    previous = k.kind;
    ASSERT_NE(nullptr, FindHToolSide(k.kind)) << "a kind of no side";
    EXPECT_TRUE(kinds.insert(k.kind).second);
    EXPECT_TRUE(commands.insert(k.command).second);
    EXPECT_TRUE(captions.insert(k.caption).second);
    EXPECT_TRUE(armers.insert(k.armer).second);
    // Addresses are compared, so the finders must return the catalogue's own entry and not an
    // equal copy.
    EXPECT_EQ(&k, FindHToolKind(k.kind));
    EXPECT_EQ(&k, FindHToolCommand(k.command));
  }
  EXPECT_EQ(nullptr, FindHToolSide(10));
  EXPECT_EQ(nullptr, FindHToolKind(0));

  Attach();
  for (const HToolSide& s : HToolSides())
    for (const wchar_t* attr : {s.attribute, s.renamedOnLoad}) {
      if (!attr) continue;
      SCOPED_TRACE(plat::to_utf8(attr));
      // An item stored under the older attribute keeps its old tag and is looked up by it, even
      // though its attribute has been renamed.
      auto* t = dynamic_cast<GraphHTool*>(htools->SelectItem((std::wstring(attr) + L"[0]").c_str()));
      ASSERT_NE(nullptr, t) << "the stored item was not made";
      EXPECT_EQ(s.bullish ? 1 : 0, t->IsBullish());
      for (const HToolSide& other : HToolSides())
        EXPECT_EQ(&other == &s, t->r_Props().r_Attr().Exists(other.attribute)) << "the side's maker makes another side";
    }
}
