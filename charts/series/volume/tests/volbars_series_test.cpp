// The volume and short-position series off screen: limits by style, the change chain, the bar
// drawings on the recording canvas, point-and-figure columns, labels, legends and scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <string>
#include <vector>

#include "charts/model/graphdrawcolor.h"
#include "charts/model/graphform.h"
#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/volume/bars/graphdseriesshorts.h"
#include "charts/series/volume/bars/graphdseriesvolume.h"
#include "platform/canvas.h"
#include "platform/text.h"

namespace {

constexpr double M = GDSET_MISSING;
constexpr double kDay = 45292;  // a Monday

// A series on a bare form, one day ten pixels wide, values -1000..1000 over 1000 pixels.
template <typename Series>
struct Rig {
  // The series gets its axis map and settings before it is attached to the form. A null source
  // makes it work from its own bars; a point-and-figure source makes it sum by column.
  explicit Rig(std::int32_t style = 2, GraphDSeriesPFigure* source = nullptr) {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    s = new Series(Series::kTag, style, source);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", Series::kTag);
  }
  // The rig gives up its own reference first, then the form drops the series by its tag, and the
  // form itself goes last.
  ~Rig() {
    s->Release();
    form->RemoveDSeries(Series::kTag);
    form->Release();
  }
  // Open equals close, so a bar says nothing about direction by itself: rising or falling can come
  // only from the previous close. Short positions are missing unless given.
  void Bar(double date, double close, double volume, double shorts = M, std::int32_t share = 0) {
    s->AppendOHLCvs(date, L'D', close, close + 1, close - 1, close, volume, shorts, share);
  }
  void Recalc(int unit = 5) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(unit);
  }
  std::pair<double, double> Window(double from = kDay, double to = kDay + 100) {
    // Both limits start at 7, a value no case expects, so a limit the series fails to set shows up
    // as a mismatch.
    double lo = 7, hi = 7;
    s->SummariseLimitsX(from, to, lo, hi);
    return {lo, hi};
  }
  QevmsgField chart{L"Chart"};
  LinearSeriesAxes axes{kDay, kDay + 100, -1000, 1000, 0, 0, 1000, 1000};
  GraphForm* form = nullptr;
  Series* s = nullptr;
};

// The rig builds, attaches and removes a series by this tag, so each type it is used with must
// carry one.
struct VolumeSeries : GraphDSeriesVolume {
  static constexpr const wchar_t* kTag = L"Volume";
  using GraphDSeriesVolume::GraphDSeriesVolume;
};
struct ShortsSeries : GraphDSeriesShorts {
  static constexpr const wchar_t* kTag = L"Shorts";
  using GraphDSeriesShorts::GraphDSeriesShorts;
};

// The pointers lead into the canvas's own list of calls, so the canvas must outlive them and
// record nothing more while they are in use.
std::vector<const plat::CanvasCall*> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<const plat::CanvasCall*> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(&c);
  return out;
}

template <typename S>
struct Drawn {
  plat::RecordingCanvas rc{1000, 1000};
  // Drawing happens in the constructor. The graphics object ends with it, but the recording canvas
  // is a member and stays for the checks.
  explicit Drawn(S* s) {
    plat::Graphics gr(rc);
    s->DoDraw(&rc, gr);
  }
};

}  // namespace

// --- limits ------------------------------------------------------------------------------------------

TEST(VolumeSeries, LimitsOfEveryStyleWithAndWithoutBars) {
  // Without bars the unit's upper limit is 10 and the view's is 100. Style 3 draws falling bars
  // downwards, so its lower limit mirrors the upper one.
  const struct {
    std::int32_t style;
    bool bars;
    double unitLow, unitHigh, low, high;
  } cases[] = {
      {1, false, 0, 10, 0, 100},   {2, false, 0, 10, 0, 100},  {3, false, 0, 10, -100, 100},
      {1, true, 0, 500, 0, 500},   {2, true, 0, 500, 0, 500},  {3, true, 0, 500, -500, 500},
  };
  for (const auto& c : cases) {
    // The trace joins both parts of the case: 31 is style 3 with bars, 30 is style 3 without.
    SCOPED_TRACE(c.style * 10 + c.bars);
    Rig<VolumeSeries> r(c.style);
    if (c.bars) {
      r.Bar(kDay, 10, 500);
      r.Bar(kDay + 1, 11, M);
      r.Bar(kDay + 200, 11, 9000);  // outside the window
    }
    r.Recalc();
    EXPECT_EQ(c.unitLow, r.s->ValueYmin(5));
    // The unit limit spans the whole series, so the bar of 9000 counts here although it lies
    // outside the window, where the largest is 500.
    EXPECT_EQ(c.bars ? 9000 : c.unitHigh, r.s->ValueYmax(5));
    const auto [lo, hi] = r.Window();
    EXPECT_EQ(c.low, lo);
    EXPECT_EQ(c.high, hi);
  }
}

TEST(ShortsSeries, LimitsOfEveryStyleAndNothingInView) {
  // The positions are 100, 160 and 150, so the changes are 0, 60 and -10. Style 1 scales to the
  // largest position, 160; style 2 to the largest change in size, 60; style 3 mirrors that; style
  // 4 takes the share, 4560 / 1000 = 4.56.
  const struct {
    std::int32_t style;
    double low, high;
  } cases[] = {{1, 0, 160}, {2, 0, 60}, {3, -60, 60}, {4, 0, 4.56}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Rig<ShortsSeries> r(c.style);
    r.Bar(kDay, 10, 1, 100, 1000);
    r.Bar(kDay + 1, 10, 1, 160, 4560);
    r.Bar(kDay + 2, 10, 1, 150, 2000);
    r.Recalc();
    EXPECT_EQ(0, r.s->ValueYmin(5));  // kept as they are: 0 and 0 once any bar was taken
    EXPECT_EQ(0, r.s->ValueYmax(5));
    const auto [lo, hi] = r.Window();
    EXPECT_DOUBLE_EQ(c.low, lo);
    EXPECT_DOUBLE_EQ(c.high, hi);
    // Nothing in view: the upper limit stays missing, and opposing bars give both missing.
    const auto [lo2, hi2] = r.Window(kDay + 50, kDay + 60);
    EXPECT_EQ(M, hi2);
    EXPECT_EQ(c.style == 3 ? M : 0, lo2);
  }
  // With no bar taken at all the unit limits are missing rather than 0, which tells an empty
  // series from one whose limits were left at 0.
  Rig<ShortsSeries> empty(2);
  empty.Recalc();
  EXPECT_EQ(M, empty.s->ValueYmin(5));
  EXPECT_EQ(M, empty.s->ValueYmax(5));
}

// --- the change chain ------------------------------------------------------------------------------

TEST(ShortsSeries, ChangeChainSkipsZeroClosesAndMissingPositionsAndShowsTheShare) {
  Rig<ShortsSeries> r;
  r.Bar(kDay, 10, 1, 100, 4560);
  r.Bar(kDay + 1, 0, 1, 900);   // zero close: passed over
  r.Bar(kDay + 2, 10, 1, M);    // no positions: passed over
  r.Bar(kDay + 3, 10, 1, 130);
  r.Recalc();
  const auto& items = r.s->UnitItems(5);
  ASSERT_EQ(4u, items.size());
  EXPECT_EQ(0, items[0]->delta);
  EXPECT_EQ(0, items[1]->delta);
  EXPECT_EQ(0, items[2]->delta);
  // 130 is compared with the 100 of the first bar, across both skipped bars. Had the 900 been
  // taken, the changes would have been 800 and -770.
  EXPECT_EQ(30, items[3]->delta);
  EXPECT_EQ(kDay, r.s->ValueXmin());
  EXPECT_EQ(kDay + 3, r.s->ValueXmax());
  EXPECT_DOUBLE_EQ(4.56, items[0]->PoT);
  const std::vector<std::wstring> lines = r.s->LegendLines(items[0], 0, 500);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ(L"Shorts", lines[0]);
  EXPECT_EQ(L"Shorts: 100", lines[1]);
  EXPECT_EQ(L"PoT: 4.56", lines[2]);
  EXPECT_EQ(L"Delta: 0", lines[3]);
  // A second argument of 11 asks for the script form, where each line is a call with its result; 0
  // asks for the plain legend.
  const std::vector<std::wstring> script = r.s->LegendLines(items[3], 11, 500);
  EXPECT_EQ(L"DSeriesShorts", script[0]);
  EXPECT_EQ(L"GetValue_d('Delta',5,0)=30", script[3]);
  // A missing position leaves the text after the colon empty instead of printing the missing
  // marker as a number.
  EXPECT_EQ(L"Shorts:", r.s->LegendLines(items[2], 0, 500)[1]);
  EXPECT_DOUBLE_EQ(4.56, r.s->GetValue_d(L"pot", 5, 0));
}

// --- drawing -----------------------------------------------------------------------------------------------

TEST(VolumeSeries, BarsNeverOverlapAndTheFirstDrawnIsRising) {
  Rig<VolumeSeries> r;
  r.axes.SetDates(kDay, kDay + 1000);  // one pixel a day: neighbouring days share pixels
  r.Bar(kDay, 20, 100);                // first drawn: rising whatever its close
  r.Bar(kDay + 1, 10, 200);            // falling
  r.Bar(kDay + 2, 10, 300);            // equal close: rising
  r.Recalc();
  Drawn<VolumeSeries> d(r.s);
  const auto rects = Calls(d.rc, "gp.DrawRectangle");
  ASSERT_EQ(3u, rects.size());
  const auto& items = r.s->UnitItems(5);
  for (std::size_t i = 1; i < rects.size(); ++i) {
    // Arguments 0 and 2 of a recorded rectangle are its left edge and width, so their sum is the
    // right edge. The comparison is strict: bars that merely touch fail.
    const double prevRight = rects[i - 1]->args[0] + rects[i - 1]->args[2];
    EXPECT_GT(rects[i]->args[0], prevRight) << i;  // starts right of the previous bar plus its gap
  }
  EXPECT_EQ(plat::COLORREF2ARGB(0x000000), static_cast<plat::ARGB>(rects[0]->args[4]));  // rising pen
  // Colours are in COLORREF order, with red in the lowest byte, so 0x0000FF is red.
  EXPECT_EQ(plat::COLORREF2ARGB(0x0000FF), static_cast<plat::ARGB>(rects[1]->args[4]));  // falling pen
  EXPECT_EQ(plat::COLORREF2ARGB(0x000000), static_cast<plat::ARGB>(rects[2]->args[4]));
  // Drawing stores the bar's pixel position in its item; -1 marks a bar that was not drawn.
  EXPECT_NE(-1, items[0]->xDevice);
  // The label takes its volume from the draw, here that of the last bar drawn.
  EXPECT_EQ(300, r.s->GetLabel()->LastVolume());
}

TEST(VolumeSeries, ShortsMarkAnInnerRectangleAndOpposingBarsHang) {
  Rig<VolumeSeries> r(3);
  r.Bar(kDay, 10, 500, 200);
  r.Bar(kDay + 1, 9, 400, 0);  // falling, without positions: no inner rectangle
  r.Recalc();
  r.s->GetLabel()->SetShorts(1);
  Drawn<VolumeSeries> d(r.s);
  const auto rects = Calls(d.rc, "gp.DrawRectangle");
  // Two rectangles for the first bar, volume and short positions, and one for the second, whose
  // position is 0.
  ASSERT_EQ(3u, rects.size());
  const int zero = r.axes.Axis2devY(0);
  EXPECT_EQ(r.axes.Axis2devY(500), rects[0]->args[1]);
  EXPECT_EQ(r.axes.Axis2devY(200), rects[1]->args[1]);  // inside the volume bar, same edges
  EXPECT_EQ(rects[0]->args[0], rects[1]->args[0]);
  EXPECT_EQ(rects[0]->args[2], rects[1]->args[2]);
  // Arguments 1 and 3 are top and height. The inner rectangle stands on the same zero line as the
  // volume bar around it.
  EXPECT_EQ(zero, rects[1]->args[1] + rects[1]->args[3]);
  EXPECT_EQ(zero, rects[2]->args[1]);  // the falling bar hangs below the zero line
  EXPECT_EQ(r.axes.Axis2devY(-400), rects[2]->args[1] + rects[2]->args[3]);
}

TEST(VolumeSeries, AMissingVolumeBreaksTheLine) {
  // Style 1 is the line. Bar 2 has no volume, so one unbroken line would have to bridge a gap
  // where nothing is known.
  Rig<VolumeSeries> r(1);
  for (int i = 0; i < 5; ++i) r.Bar(kDay + i, 10, i == 2 ? M : 100 + i);
  r.Recalc();
  Drawn<VolumeSeries> d(r.s);
  EXPECT_EQ(2u, Calls(d.rc, "gp.DrawLines").size());  // 0-1 and 3-4
}

TEST(VolumeSeries, ReplayCursorLeavesLaterBarsUndrawn) {
  Rig<VolumeSeries> r;
  r.Bar(kDay, 10, 100);
  r.Bar(kDay + 1, 10, 100);
  r.Recalc();
  // The cursor stands on the first bar's date, so the second bar is left out and its pixel
  // position stays at -1.
  r.s->SetReplayCursor(1, kDay);
  Drawn<VolumeSeries> d(r.s);
  EXPECT_EQ(1u, Calls(d.rc, "gp.DrawRectangle").size());
  EXPECT_EQ(-1, r.s->UnitItems(5)[1]->xDevice);
}

TEST(ShortsSeries, BarsOfChangesInSellingAndBuybackColours) {
  Rig<ShortsSeries> r;
  r.Bar(kDay, 10, 1, 100);
  r.Bar(kDay + 1, 10, 1, 150);  // increase: selling (red)
  r.Bar(kDay + 2, 10, 1, 120);  // decrease: buyback (black pen)
  r.Recalc();
  Drawn<ShortsSeries> d(r.s);
  const auto rects = Calls(d.rc, "gp.DrawRectangle");
  // The changes are 0, 50 and -30, so two bars remain to be drawn.
  ASSERT_EQ(2u, rects.size());  // the first bar's change of 0 is not drawn
  EXPECT_EQ(-1, r.s->UnitItems(5)[0]->xDevice);
  EXPECT_EQ(plat::COLORREF2ARGB(0x0000FF), static_cast<plat::ARGB>(rects[0]->args[4]));
  EXPECT_EQ(plat::COLORREF2ARGB(0x000000), static_cast<plat::ARGB>(rects[1]->args[4]));
  // In the default style a decrease also stands upwards, by its size, and only the colour tells it
  // from an increase. The label below keeps the sign: -30.
  EXPECT_EQ(r.axes.Axis2devY(30), rects[1]->args[1]);
  EXPECT_EQ(-30, r.s->GetLabel()->LastValue());
}

// --- labels ------------------------------------------------------------------------------------------------

TEST(VolumeLabel, CaptionPasteAndMenuByOverlay) {
  Rig<VolumeSeries> r;
  r.Bar(kDay, 10, 1234567);
  r.Recalc();
  GraphLabelVolume* l = r.s->GetLabel();
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(2000, l->GetOrder());
  // The comparison leaves out character 6, so any single character may stand between the name and
  // the number. Before the first draw the number is 0.
  EXPECT_EQ(L"Volume  0", l->CaptionText().substr(0, 6) + L" " + l->CaptionText().substr(7));
  Drawn<VolumeSeries> d(r.s);
  EXPECT_NE(std::wstring::npos, l->CaptionText().find(L"1,234,567"));
  // The root's value names the kind of label the settings were copied from. It is matched without
  // regard to case: "volume" is accepted here, while "Shorts" further down is turned away and the
  // line width stays at 7.
  QevmsgField tree(L"GraphLabel", QevmsgData(L"volume", hvx::kWText2));
  std::int32_t width = 7;
  tree.DeclareItem(L"LineWidth", QevmsgData(&width, sizeof width, hvx::kInt32));
  BOOL on = 1;
  tree.DeclareItem(L"Shorts", QevmsgData(&on, sizeof on, hvx::kBool));
  l->PasteGridProps(tree, 0);  // cosmetics whatever the flags
  EXPECT_EQ(7, l->LineWidth());
  EXPECT_EQ(1, l->Shorts());
  QevmsgField other(L"GraphLabel", QevmsgData(L"Shorts", hvx::kWText2));
  other.DeclareItem(L"LineWidth", QevmsgData(&on, sizeof on, hvx::kInt32));
  l->PasteGridProps(other, 1);
  EXPECT_EQ(7, l->LineWidth());
  // In a pane of its own the menu starts with the drawing styles; as an overlay it starts with an
  // entry for the volume itself.
  EXPECT_EQ(L"Bar", std::wstring(GraphLabelVolume::ContextMenu(false)[0].text));
  EXPECT_EQ(L"Volume", std::wstring(GraphLabelVolume::ContextMenu(true)[0].text));
  bool checked = false;
  // The return value says whether the command is on offer, the second argument whether it is
  // ticked. The rig's default style 2 is the bar.
  EXPECT_TRUE(l->CheckLabelRange(ID_VOLUME_BAR, checked));
  EXPECT_TRUE(checked);
  l->OnLabelContextRange(ID_VOLUME_LINE);
  EXPECT_EQ(DSVOLUME_LINE, r.s->GetDrawStyle());
  // Shorts is offered to turn it off, or where there are short positions to draw
  EXPECT_TRUE(l->CheckLabelRange(ID_VOLUME_SHORTS, checked));
  EXPECT_TRUE(checked);
  l->OnLabelContextRange(ID_VOLUME_SHORTS);
  EXPECT_EQ(0, l->Shorts());
  EXPECT_FALSE(l->CheckLabelRange(ID_VOLUME_SHORTS, checked)) << "nothing to draw: greyed";
  EXPECT_FALSE(checked);
  r.Bar(kDay + 1, 11, 2000, 150);
  r.Recalc();
  // The new bar brings a position of 150, so the entry is on offer again, but stays unticked until
  // it is chosen.
  EXPECT_TRUE(l->CheckLabelRange(ID_VOLUME_SHORTS, checked));
  EXPECT_FALSE(checked);
}

TEST(VolumeSeries, ScriptsAndDrawTypeNames) {
  Rig<VolumeSeries> r;
  r.Bar(kDay, 10, 300);
  r.Recalc();
  // Value names are matched without regard to case, as in scripts typed by hand.
  EXPECT_EQ(300, r.s->GetValue_d(L"vOLUME", 5, 0));
  // The second argument picks the answer: "Y" gives the volume on that date, "D" the date itself.
  EXPECT_EQ(300, r.s->MapDate2value(kDay, L"Y"));
  EXPECT_EQ(kDay, r.s->MapDate2value(kDay, L"D"));
  EXPECT_EQ(L"Total", r.s->GetDrawType_s(1));
  EXPECT_EQ(L"Shorts", r.s->GetDrawType_s(0));
  EXPECT_EQ(L"OppShorts", r.s->GetDrawType_s(3));
  EXPECT_EQ(L"Volume", r.s->GetDrawType_s(9));
}

// --- point-and-figure columns ------------------------------------------------------------------------------

TEST(VolumeSeries, ColumnsOfAPointAndFigureSource) {
  auto* pf = new GraphDSeriesPFigure(L"OHLCv", DSPFIGURE_BOXES);
  const double closes[] = {50, 50.9, 51.2, 52.5, 53.1, 51.0, 49.9};
  const double volume[] = {100, 0, 300, 400, 500, 600, 700};
  // The first six closes stay in one rising column, the dip to 51.0 included. The fall to 49.9 is
  // enough to open a second column, of O.
  for (int i = 0; i < 7; ++i) pf->AppendOHLCvs(kDay + i, L'D', closes[i], closes[i], closes[i], closes[i], volume[i], 5, 0);
  pf->SetRecalcMask(SERIES_RECALC_DATA, 0);
  pf->RecalcDSet();
  pf->SetPUnits(5);
  Rig<VolumeSeries> r(2, pf);
  r.Recalc();
  const auto& cols = r.s->Columns(5);
  ASSERT_EQ(2u, cols.size());
  EXPECT_EQ(1, cols[0].column);
  EXPECT_EQ(L'X', cols[0].kind);
  EXPECT_EQ(kDay, cols[0].firstDate);
  // 100 + 300 + 400 + 500 + 600 = 1900. Of this 1200 came on rising closes and 600 on the fall to
  // 51.0; the remaining 100 is the first bar's.
  EXPECT_EQ(1900, cols[0].total);  // the zero-volume bar takes no part; the first counts in the total only
  EXPECT_EQ(1200, cols[0].up);
  EXPECT_EQ(600, cols[0].down);
  EXPECT_EQ(2, cols[1].column);
  EXPECT_EQ(L'O', cols[1].kind);
  EXPECT_EQ(700, cols[1].total);
  EXPECT_EQ(700, cols[1].down);
  // Without a name the last value is the last column's total; "D" gives the date of the last bar.
  EXPECT_EQ(700, r.s->GetLastValue(nullptr));
  EXPECT_EQ(kDay + 6, r.s->GetLastValue(L"D"));
  EXPECT_EQ(0, r.s->MapDate2value(kDay, L"Y"));
  // With a column source the horizontal axis counts columns instead of days, so a range of 0 to 4
  // takes in columns 1 and 2.
  r.axes.SetDates(0, 4);
  const auto [lo, hi] = r.Window(0, 4);
  EXPECT_EQ(0, lo);
  EXPECT_EQ(1900, hi);
  // Drawn as columns round their centres; the legend reports the column under the cursor.
  Drawn<VolumeSeries> d(r.s);
  EXPECT_EQ(2u, Calls(d.rc, "gp.DrawRectangle").size());
  plat::RecordingCanvas rc(1000, 1000);
  const std::vector<std::wstring> lines = r.s->LegendLines(nullptr, 0, 0);
  // No item is given and no column is hit, so the value after the colon stays blank.
  EXPECT_EQ(L"Volume:", lines[1]);
  pf->Release();
}

// --- price bands -------------------------------------------------------------------------------------------

#include "charts/series/volume/bands/graphdseriespbands.h"

namespace {

// A band overlay on a bare form: dates kDay..kDay+10 over 1000 pixels, prices 0..10.
template <typename Series>
struct BandRig {
  // Stored settings go into the chart node before the form and the series are created from it, so
  // a test can check how they are handled at load.
  explicit BandRig(QevmsgField stored = QevmsgField(L"Chart")) : chart(std::move(stored)) {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    s = new Series(kTag(), 1, 1);
    s->SetasOverlay(1);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    // The overlay is attached to the axis named "Price", because its bands stand at price levels,
    // not at volumes.
    form->AttachDSeries(s, L"Period", L"Price");
  }
  ~BandRig() {
    s->Release();
    form->RemoveDSeries(kTag());
    form->Release();
  }
  static const wchar_t* kTag() { return std::is_same_v<Series, GraphDSeriesPBS> ? L"PBS" : L"PBV"; }
  void Recalc() {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
  }
  // Keeps just the number of filled polygons, which is enough to tell whether any bar was drawn.
  void Paint() {
    plat::RecordingCanvas rc(1000, 1000);
    plat::Graphics gr(rc);
    s->DoDraw(&rc, gr);
    polygons = Calls(rc, "gp.FillPolygon").size();
  }
  QevmsgField chart;
  LinearSeriesAxes axes{kDay, kDay + 10, 0, 10, 0, 0, 1000, 1000};
  GraphForm* form = nullptr;
  Series* s = nullptr;
  std::size_t polygons = 0;
};

}  // namespace

TEST(PriceBands, DefaultBandsReachTheExtentAndAreRebuiltOnlyAfterAPan) {
  BandRig<GraphDSeriesPBV> r;
  // The closes run 1, 3, 5, 7, 9 twice, with volumes from 100 to 190, so several bands are filled.
  for (int i = 0; i < 10; ++i) r.s->AppendOHLCv(kDay + i, L'D', 5, 6, 4, 1 + (i % 5) * 2, 100 + 10 * i);
  r.Recalc();
  GraphLabelPBands* l = r.s->GetLabel();
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(1, l->Mode());
  EXPECT_EQ(29108, l->GetOrder());
  EXPECT_EQ(L"PBV (20)", l->CaptionText());
  ASSERT_EQ(20u, r.s->Bands().size());
  double longest = 0;
  for (const volbars::Band& b : r.s->Bands()) longest = std::max(longest, b.a + b.b);
  EXPECT_DOUBLE_EQ(4.0, longest);  // 40% of the 10 visible days
  r.Paint();
  // The count is taken after the first paint, which may itself build the bands for the range on
  // show.
  const int builds = r.s->BandBuilds();
  EXPECT_GT(r.polygons, 0u);
  r.Paint();
  EXPECT_EQ(builds, r.s->BandBuilds());  // a repaint without a pan
  // Moving the visible dates by one day is the pan: other bars may come into view, so the bands
  // must be made again.
  r.axes.SetDates(kDay + 1, kDay + 11);
  r.Paint();
  EXPECT_GT(r.s->BandBuilds(), builds);
  // Equal visible prices: no bands and nothing drawn, rather than a division by zero.
  r.axes.SetValues(5, 5);
  r.Paint();
  EXPECT_TRUE(r.s->Bands().empty());
  EXPECT_EQ(0u, r.polygons);
}

TEST(PriceBands, CountsAreHeldAtLoadPasteAndEdit) {
  QevmsgField stored(L"Chart");
  std::int32_t huge = 100000;
  // The stored count of 100,000 is cut to 100 when the label loads. The settings tree must show
  // the corrected number too, or the property page would offer a count that is not in use.
  stored.DeclareItem(L"DSeriesPBS").DeclareItem(L"PBS").DeclareItem(L"PeriodsPBS",
                                                                    QevmsgData(&huge, sizeof huge, hvx::kInt32));
  BandRig<GraphDSeriesPBS> r(stored);
  r.s->AppendOHLCvs(kDay, L'D', 1, 1, 1, 1, 1, 100, 0);
  r.Recalc();
  GraphLabelPBands* l = r.s->GetLabel();
  ASSERT_NE(nullptr, l);
  EXPECT_EQ(100, l->BandCount());
  EXPECT_EQ(100, l->r_GridProps().SelectItem(L"PeriodsPBS").c_int());
  EXPECT_EQ(100u, r.s->Bands().size());

  QevmsgField tree(L"GraphLabel", QevmsgData(L"pbs", hvx::kWText2));
  std::int32_t neg = -7, ext = 90;
  tree.DeclareItem(L"PeriodsPBS", QevmsgData(&neg, sizeof neg, hvx::kInt32));
  tree.DeclareItem(L"Extent", QevmsgData(&ext, sizeof ext, hvx::kInt32));
  // With flag 0 neither the count nor the extent is taken over. With flag 1, below, both are, and
  // the count of -7 is raised to the least allowed, 5.
  l->PasteGridProps(tree, 0);  // the label's own Paste: no calculation parameters
  EXPECT_EQ(100, l->BandCount());
  EXPECT_EQ(40, l->Extent());
  l->PasteGridProps(tree, 1);
  EXPECT_EQ(5, l->BandCount());
  EXPECT_EQ(90, l->Extent());

  // The edits build on one another: the extent of 90 stays from the paste until it is edited, and
  // the count of 100 stays from the second edit. An extent of 5 is raised to 10 and one of 400 cut
  // to 100.
  const struct {
    const wchar_t* name;
    std::int32_t value, count, extent;
  } edits[] = {{L"PeriodsPBS", 3, 5, 90}, {L"periodspbs", 500, 100, 90}, {L"Extent", 5, 100, 10}, {L"Extent", 400, 100, 100}};
  for (const auto& e : edits) {
    QevmsgField item(e.name, QevmsgData(&e.value, sizeof e.value, hvx::kInt32));
    // The attribute marks the item as belonging to this label; its name is made from the label's
    // own tag.
    item.r_Attr().DeclareItem(L"$LabelPBS", QevmsgData(L"", hvx::kWText2));
    EXPECT_EQ(1, l->UpdateGridProps(item, 0));
    EXPECT_EQ(e.count, l->BandCount());
    EXPECT_EQ(e.extent, l->Extent());
  }
  QevmsgField unmarked(L"Extent", QevmsgData(&huge, sizeof huge, hvx::kInt32));
  l->UpdateGridProps(unmarked, 0);
  EXPECT_EQ(100, l->Extent());
}

TEST(PriceBands, ShortBandsDrawBuybacksFirstFromTheLeftEdge) {
  BandRig<GraphDSeriesPBS> r;
  r.s->AppendOHLCvs(kDay, L'D', 1, 1, 1, 1, 1, 100, 0);
  r.s->AppendOHLCvs(kDay + 1, L'D', 1, 1, 1, 1, 1, 160, 0);  // +60 in band 2 (5 bands of 2: edit below)
  r.s->AppendOHLCvs(kDay + 2, L'D', 1, 1, 1, 1, 1, 140, 0);  // -20
  r.Recalc();
  const auto& items = r.s->UnitItems(5);
  EXPECT_EQ(60, items[1]->delta);
  EXPECT_EQ(-20, items[2]->delta);
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  r.s->DoDraw(&rc, gr);
  const auto polys = Calls(rc, "gp.FillPolygon");
  ASSERT_EQ(2u, polys.size());
  // Colour first, then the corners: the buy brush's bar starts at the left edge and is 20/60 of
  // the sell brush's.
  EXPECT_EQ(LOGBRUSHcrx2ARGB(r.s->GetLabel()->BrushBuy()), static_cast<plat::ARGB>(polys[0]->args[0]));
  EXPECT_EQ(0, polys[0]->args[1]);
  // Argument 0 is the colour and corners follow as x, y pairs, so argument 5 is the third corner's
  // x, the right end of the bar.
  const double buyEnd = polys[0]->args[5], sellEnd = polys[1]->args[5];
  // Both changes fall at a close of 1 and share a band of 60 + 20 = 80. As the longest it fills
  // the extent, 40% of 1000 pixels. Buybacks take 400 * 20 / 80 = 100 of them, and the bar of
  // increases ends at 400.
  EXPECT_NEAR(400.0 * 20 / 80, buyEnd, 1);
  EXPECT_NEAR(400.0, sellEnd, 1);
  EXPECT_EQ(L"R: 0 (0 / 0)", r.s->LegendLines(items[0], 0)[1]);  // the top band: no change there
}

// The cursor legend's "R:" gives what the band under the pointer holds (both amounts and their
// sum, as summed, not as scaled to the extent), and nothing off the bands; the label's pen,
// offered on its page, outlines every bar, and the default (null) pen none.
TEST(PriceBands, LegendShowsTheBandUnderThePointerAndThePenOutlinesTheBars) {
  BandRig<GraphDSeriesPBV> r;
  // closes 1, 3, 3, 1, 3, ...: rising closes put volume in A, falling in B
  for (int i = 0; i < 10; ++i) r.s->AppendOHLCv(kDay + i, L'D', 5, 6, 4, i % 3 == 0 ? 1 : 3, 100 + 10 * i);
  r.Recalc();
  r.Paint();
  ASSERT_FALSE(r.s->Bands().empty());
  int checked = 0;
  for (const volbars::Band& b : r.s->Bands()) {
    // The middle of the band is used, so rounding to a whole pixel cannot land the pointer in a
    // neighbour.
    const int y = r.axes.Axis2devY((b.low + b.high) / 2);
    const std::wstring line = r.s->LegendLines(nullptr, y)[1];
    // Bands without volume are passed over. The closes are 1 and 3, so two bands are filled, and
    // the count after the loop makes sure both were checked.
    if (b.totalA + b.totalB == 0) continue;
    ++checked;
    EXPECT_EQ(plat::wformat(L"R: %.0f (%.0f / %.0f)", b.totalA + b.totalB, b.totalA, b.totalB), line);
    EXPECT_GT(b.totalA + b.totalB, b.a + b.b) << "the totals are the summed volumes";
  }
  EXPECT_GE(checked, 2);
  // every bar but the first (which has no previous close) is in a band: 110 + 120 + ... + 190
  double volume = 0;
  for (const volbars::Band& b : r.s->Bands()) volume += b.totalA + b.totalB;
  // The band at 3 holds 110 + 120 + 140 + 150 + 170 + 180 = 870 and the band at 1 holds 130 + 160
  // + 190 = 480, together 1350.
  EXPECT_DOUBLE_EQ(1350, volume);
  EXPECT_EQ(L"R:", r.s->LegendLines(nullptr, r.axes.Axis2devY(10.5))[1]) << "above the bands";

  plat::RecordingCanvas plain(1000, 1000);
  plat::Graphics gp(plain);
  r.s->DoDraw(&plain, gp);
  EXPECT_TRUE(Calls(plain, "gp.DrawLines").empty()) << "a new label outlines nothing";
  GraphLabelPBands* l = r.s->GetLabel();
  ASSERT_NE(nullptr, l);
  // A solid pen, two wide, in red. It replaces the default null pen, which drew no outline in the
  // check above.
  const LOGPEN red{0, {2, 0}, 0x0000FF};
  QevmsgField item(L"PenPBV", QevmsgData(&red, sizeof red, hvx::kBlob));
  item.r_Attr().DeclareItem(L"$LabelPBV", QevmsgData(L"", hvx::kWText2));
  EXPECT_EQ(1, l->UpdateGridProps(item, 0));
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  r.s->DoDraw(&rc, gr);
  const auto fills = Calls(rc, "gp.FillPolygon");
  const auto outlines = Calls(rc, "gp.DrawLines");
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.size(), outlines.size()) << "one outline a bar";
  for (const auto* o : outlines) EXPECT_EQ(plat::COLORREF2ARGB(0x0000FF, 255), static_cast<plat::ARGB>(o->args[0]));
}

TEST(PriceBands, PointAndFigureHistogramsTakeTheRealLabelsInModeZero) {
  QevmsgField chart(L"Chart");
  auto* form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
  form->CreateGridProps(nullptr, chart);
  auto* pf = new GraphDSeriesPFigure(L"OHLCv", DSPFIGURE_BOXES);
  pf->CreateGridProps(form, chart);
  form->AttachDSeries(pf, L"Period", L"Price");
  pf->PriceByVolumeEoD(1);
  pf->PriceByShortsEoD(1);
  // Both histograms are switched on first and then calculated; the labels looked up below are
  // found on the form under their own tags.
  pf->RecalcDSet_PricebyVolume(nullptr);
  pf->RecalcDSet_PricebyShorts(nullptr);
  auto* pbv = dynamic_cast<GraphLabelPBV*>(form->SelectLabel(L"PBV", nullptr));
  auto* pbs = dynamic_cast<GraphLabelPBS*>(form->SelectLabel(L"PBS", nullptr));
  ASSERT_NE(nullptr, pbv);
  ASSERT_NE(nullptr, pbs);
  EXPECT_EQ(0, pbv->Mode());
  // In mode 0 the caption carries no band count, unlike the overlay's "PBV (20)" in mode 1.
  EXPECT_EQ(L"PBV ", pbv->CaptionText());
  EXPECT_EQ(32950u, pbv->ContextMenu()[0].command);
  EXPECT_EQ(32949u, pbs->ContextMenu()[0].command);
  // The form drops the series before the test gives up its own reference, and the form goes last.
  form->RemoveDSeries(L"OHLCv");
  pf->Release();
  form->Release();
}
