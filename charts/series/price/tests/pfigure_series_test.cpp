// The point-and-figure series: columns per unit, mapping for the axes, settings, values, hit test
// and the label's stored settings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "charts/series/price/graphdseriespfigure.h"
#include "charts/series/price/graphlabelpfigure.h"

namespace {

// Feeds short runs of closes to a point-and-figure series and checks the boxes, marks, columns and
// axis mappings that come out, then the settings kept by its label. Most tests go through Rig:
// Closes appends bars, Recalc computes them and picks the unit, and the expectations read items or
// mapped values. The first test relies on the order of these calls, since the X range is in dates
// before the computation and in columns after it. The label tests build labels by hand and release
// them themselves.
constexpr double M = GDSET_MISSING;
constexpr double kDay = 45292;  // 1 January 2024

// Holds the one reference to the series that the test owns and gives it back at scope end.
struct Rig {
  Rig() : s(new GraphDSeriesPFigure(L"OHLCv", DSPFIGURE_BOXES)) {}
  ~Rig() { s->Release(); }
  // Bars are one day apart whatever the unit, so weekly closes also step by a day. A second call
  // starts at the same date again, and its bars overlap those of the first.
  void Closes(std::initializer_list<double> closes, wchar_t unit = L'D', double from = kDay) {
    double d = from;
    for (double c : closes) s->AppendOHLCvs(d++, unit, c, c, c, c, 1000, 10, 0);
  }
  // The data flag has to be set before RecalcDSet. The unit comes last because it just selects
  // among computed results: the first test switches to weekly and back without another Recalc.
  void Recalc(int unit = 5) {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(unit);
  }
  GraphDSeriesPFigure* s;
};

const std::initializer_list<double> kExample = {50, 50.9, 51.2, 52.5, 53.1, 51.0, 49.9};

TEST(PFigureSeries, ComputesEachUnitAndKeepsItsColumnRange) {
  Rig r;
  r.Closes(kExample);
  r.Closes({10, 20, 10, 20}, L'W');  // weekly: boxes 37, 57, 37, 57: three columns
  EXPECT_EQ(kDay, r.s->ValueXmin());  // dates until the first computation
  EXPECT_EQ(kDay + 6, r.s->ValueXmax());
  r.Recalc(5);
  EXPECT_EQ(0, r.s->ValueXmin());
  // The range leaves one free place on each side of the columns: two daily columns give 0 to 3,
  // the three weekly ones 0 to 4.
  EXPECT_EQ(3, r.s->ValueXmax());
  EXPECT_EQ(86, r.s->ValueYmin(5));
  EXPECT_EQ(90, r.s->ValueYmax(5));
  EXPECT_EQ(86, r.s->VPortYmin());
  EXPECT_EQ(90, r.s->VPortYmax());
  const double boxes[] = {87, 87, 88, 89, 90, 88, 86};
  // A close in the same box as the one before gets no mark (50.9 stays in 87). From the top box
  // 90, 51.0 falls two boxes to 88 and is not marked, while 49.9 falls four to 86 and opens the O
  // column.
  const wchar_t marks[] = {L'X', 0, L'X', L'X', L'X', 0, L'O'};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(boxes[i], r.s->Item(i)->box) << i;
    EXPECT_EQ(marks[i], r.s->Item(i)->mark) << i;
  }
  EXPECT_EQ(50, r.s->Item(0)->boxPrice);
  EXPECT_EQ(M, r.s->Item(1)->boxPrice);
  r.s->SetPUnits(4);
  EXPECT_EQ(4, r.s->ValueXmax());
  EXPECT_EQ(37, r.s->VPortYmin());
  r.s->SetPUnits(5);
  EXPECT_EQ(3, r.s->ValueXmax());
}

TEST(PFigureSeries, SettingsRecomputeAndOddValuesAreMended) {
  Rig r;
  r.Closes({250, 300});
  // The setter returns the value held before the call, hence 0 and then 1.
  EXPECT_EQ(0u, r.s->SetReversals(1));
  EXPECT_EQ(1u, r.s->SetReversals(1));
  EXPECT_EQ(100.0, r.s->SetManualSize(100));
  EXPECT_EQ(100.0, r.s->SetManualSize(100));
  r.s->SetCalcType(pfigurecalc::CALCPF_MANUAL);
  r.Recalc();
  EXPECT_EQ(2, r.s->Item(0)->box);
  EXPECT_EQ(200, r.s->Item(0)->boxPrice);
  EXPECT_EQ(3, r.s->Item(1)->box);

  r.s->SetPercentSize(6);
  r.s->SetCalcType(pfigurecalc::CALCPF_PERCENT);
  r.Recalc();
  // The series replaces the 6 by 1.0, where the label below would clamp it to 5.2. A size of 1
  // makes each box 0.01 high in log10 of the price: log10(250) is about 2.398, so the box is 239.
  EXPECT_EQ(1.0, r.s->GetPercentSize());
  EXPECT_EQ(std::trunc(std::log10(250.0) / 0.01), r.s->Item(0)->box);

  r.s->SetCalcType(7);  // unknown method: percent from then on
  r.Recalc();
  EXPECT_EQ(pfigurecalc::CALCPF_PERCENT, r.s->GetCalcType());

  EXPECT_EQ(0u, r.s->SetGridSize(12));
  EXPECT_EQ(12u, r.s->BarSize());
  EXPECT_EQ(0u, r.s->BarGap());
}

TEST(PFigureSeries, MappingForTheAxes) {
  Rig empty;
  // With no bars the mapping past the end starts from zero: column 0 + 100, and date 0 + 1.
  EXPECT_EQ(100, empty.s->Preworld2WorldX(kDay));
  EXPECT_EQ(1.0, empty.s->World2PreworldX(3));
  EXPECT_EQ(0.0, empty.s->GetLastValue(L"Close"));

  Rig r;
  r.Closes(kExample);
  r.Recalc();
  struct {
    double date, column;
  } toColumn[] = {{kDay + 0.5, 1}, {kDay + 5, 1}, {kDay + 6, 2}, {kDay + 40, 102}};
  for (const auto& t : toColumn) EXPECT_EQ(t.column, r.s->Preworld2WorldX(t.date)) << t.date;
  struct {
    double column, date;
  } toDate[] = {{1.5, kDay + 6}, {2, kDay + 6}, {9, kDay + 7}};
  for (const auto& t : toDate) EXPECT_EQ(t.date, r.s->World2PreworldX(t.column)) << t.column;
  // Traditional rows: price to row and back.
  EXPECT_EQ(87, r.s->Preworld2WorldY(50.5));
  EXPECT_EQ(50, r.s->World2PreworldY(87.9));
  EXPECT_EQ(993, r.s->Preworld2WorldY(101000));
  r.s->SetManualSize(2.5);
  r.s->SetCalcType(pfigurecalc::CALCPF_MANUAL);
  // Mapping follows the new settings without a Recalc. Manual rows keep their fraction, 10.5 / 2.5
  // = 4.2, whereas traditional and percent rows are cut to whole boxes.
  EXPECT_DOUBLE_EQ(4.2, r.s->Preworld2WorldY(10.5));
  EXPECT_DOUBLE_EQ(10.5, r.s->World2PreworldY(4.2));
  r.s->SetCalcType(pfigurecalc::CALCPF_PERCENT);
  EXPECT_EQ(339, r.s->Preworld2WorldY(50));
  EXPECT_NEAR(std::pow(10.0, 339 * 0.005), r.s->World2PreworldY(339.7), 1e-12);
}

TEST(PFigureSeries, ValuesAndHitTest) {
  Rig r;
  r.Closes(kExample);
  r.Recalc();
  struct {
    // Value names are case-sensitive, and no name at all reads the same value as Y.
    const wchar_t* name;
    double value;
  } rows[] = {{L"X", 2}, {L"x", 0.0}, {L"Y", 86}, {nullptr, 86}, {L"Date", kDay + 6}};
  for (const auto& t : rows) EXPECT_EQ(t.value, r.s->MapDate2value(kDay + 6, t.name)) << (t.name ? "named" : "none");
  EXPECT_EQ(0.0, r.s->GetParam_d(L"PercentBS"));  // no label without a form
  EXPECT_EQ(0, r.s->GetParam_i(L"Reversals"));

  // Devices as a drawing pass leaves them: column 1 at x 100, column 2 at x 110, grid 10.
  r.s->SetGridSize(10);
  for (int i = 0; i < 7; ++i) {
    PFigureItem* it = r.s->Item(i);
    it->xDevice = it->column == 1 ? 100 : 110;
    it->yDevice = 500 - it->box * 10;
  }
  // Half a grid step, 5 pixels here, moves the probe from the column's left edge to its middle.
  // Box 90 has yDevice -400, and the probe at -405 lies in the cell above that.
  const int shift = (10 + 0 + 1) / 2;
  EXPECT_EQ(r.s->Item(4), r.s->Client2DSetItem(100 + shift, 500 - 905));  // box 90
  EXPECT_EQ(r.s->Item(0), r.s->Client2DSetItem(100 + shift, 0));          // column only
  EXPECT_EQ(r.s->Item(6), r.s->Client2DSetItem(400, 0));                  // no column: last item
}

TEST(PFigureLabel, StoresSettingsClampsAndSharesTheBoxFont) {
  // Two charts of one stack: each series with its label, the box font stored once for both.
  GraphObject root;
  QevmsgField tree(L"Chart");
  root.r_GridPropsGlobal() = tree.DeclareItem(L"Globals", QevmsgData(L"", hvx::kWText2));
  Rig a, b;
  a.s->CreateGridProps(&root, tree);
  auto* la = new GraphLabelPFigure(a.s);
  la->CreateGridProps(&root, a.s->r_Properties());
  QevmsgField other(L"Other");
  b.s->CreateGridProps(&root, other);
  auto* lb = new GraphLabelPFigure(b.s);
  lb->CreateGridProps(&root, b.s->r_Properties());
  EXPECT_EQ(0u, la->ColorUp());
  EXPECT_EQ(255u, la->ColorDown());
  EXPECT_EQ(3u, la->Reversals());

  QevmsgField node = la->r_GridProps();
  node.r_Attr();
  auto edit = [&](const wchar_t* name, QevmsgData value) {
    QevmsgField f = node.SelectObject(name);
    // A name that the label's own node lacks is looked up in the globals node, which both labels
    // reach through root.
    if (!f.IsField()) f = root.r_GridPropsGlobal().SelectObject(name);
    f.SetData(value);
    f.r_Attr().DeclareItem(L"$LabelPFigure", QevmsgData(L"", hvx::kWText2));
    return la->UpdateGridProps(f, 0);
  };
  struct {
    const wchar_t* name;
    double typed, stored;
  } clamps[] = {{L"PercentSize", 7, 5.2},           {L"PercentSize", 0.001, 0.01},
                {L"ManualSize", 20000000, 10000000}, {L"ManualSize", 10000001, 10000000},
                {L"ManualSize", 5000000, 5000000},   {L"ManualSize", 0.001, 0.01}};
  for (const auto& c : clamps) {
    EXPECT_EQ(1, edit(c.name, QevmsgData(c.typed)));
    // The accepted ranges are 0.01 to 5.2 for the percent size and 0.01 to 10000000 for the manual
    // size.
    EXPECT_EQ(c.stored, c.name[0] == L'P' ? la->PercentSize() : la->ManualSize()) << c.typed;
  }

  LOGFONTcrx f{};
  f.lf.lfHeight = -17;
  // Escapement is in tenths of a degree, so this is a 45 degree tilt, which must be dropped on
  // storing.
  f.lf.lfEscapement = 450;
  EXPECT_EQ(1, edit(L"FontPFigure", QevmsgData(&f, sizeof f, hvx::kRecord)));
  // Nothing was called on lb since the edit, so it can see the new height just through the shared
  // node.
  EXPECT_EQ(-17, lb->BoxFont().Get().lf.lfHeight);
  EXPECT_EQ(0, lb->BoxFont().Get().lf.lfEscapement);
  la->Release();
  lb->Release();
}

TEST(PFigureLabel, LegendTextByMethod) {
  Rig r;
  auto* l = new GraphLabelPFigure(r.s);
  r.s->SetPUnits(5);
  EXPECT_NE(std::wstring::npos, l->TitleText().find(L"(Traditional) "));
  EXPECT_EQ(0u, l->TitleText().find(L"PFigure"));
  // The title is built from the series' current method, so no recalculation is needed before
  // reading it again.
  r.s->SetCalcType(pfigurecalc::CALCPF_PERCENT);
  EXPECT_NE(std::wstring::npos, l->TitleText().find(L"(Percent 0.50) "));
  l->Release();
}

}  // namespace
