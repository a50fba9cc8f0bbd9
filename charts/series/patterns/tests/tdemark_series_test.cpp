// The DeMark series and its label on a bare form, off screen: marks of every unit, the marks and
// lines on the recording canvas, the scripts' verbs, the title by mode, the menu and pastes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/model/graphform.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/series/patterns/graphdseriestdemark.h"
#include "platform/canvas.h"
#include "platform/text.h"

namespace {

// An OLE date, 1 January 2024, so bar 12 of a daily run falls on 13-Jan-2024, the date the legend
// test expects.
constexpr double kDay = 45292;
// Four bars at 20, nine falling closes 19..11, then 10 and 13.
const std::vector<double> kNineDown = {20, 20, 20, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 13};

// 20 pixels a day, prices 0..40 over 800 pixels (20 a unit).
struct Rig {
  // chart and axes have default initialisers, so both are ready before this body uses them. The
  // series gets its axis map and properties before the form attaches it.
  Rig() {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 800));
    form->CreateGridProps(nullptr, chart);
    s = new GraphDSeriesTDemark(L"TDemark", 3);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"Price");
  }
  // The fixture's own reference goes first, then the form drops the series by its tag. The form is
  // released last because that removal still needs it.
  ~Rig() {
    s->Release();
    form->RemoveDSeries(L"TDemark");
    form->Release();
  }
  // Open equals close, with high and low half a unit either side, so a close of 11 has its low at
  // 10.5. step is in days: 7 gives weekly bars.
  void Bars(const std::vector<double>& closes, wchar_t unit = L'D', double first = kDay, double step = 1) {
    for (std::size_t i = 0; i < closes.size(); ++i) {
      const double c = closes[i];
      s->AppendOHLCv(first + step * static_cast<double>(i), unit, c, c + 0.5, c - 0.5, c, 100);
    }
  }
  // The mask has to be set before RecalcDSet(), as it tells that call to redo the data. Unit 5,
  // the daily bars, is the one shown afterwards.
  void Recalc() {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
  }
  // Gives one character for each bar of the unit, with a dot for a zero mark, so a position in the
  // string is the bar's index within that unit.
  std::wstring Marks(wchar_t tdemark::Marks::*m, int unit = 5) const {
    std::wstring out;
    for (TDemarkItem* it : s->UnitItems(unit)) out += (*it).*m ? (*it).*m : L'.';
    return out;
  }
  QevmsgField chart{L"Chart"};
  // The window opens one day before the first bar, so bar i stands at x = (i + 1) * 20 and a price
  // p at y = 800 - 20 * p. The pixel sums in the drawing test rest on this.
  LinearSeriesAxes axes{kDay - 1, kDay + 49, 0, 40, 0, 0, 1000, 800};
  GraphForm* form = nullptr;
  GraphDSeriesTDemark* s = nullptr;
};

// The pointers refer to the canvas's own records, so it must outlive the result and record nothing
// more meanwhile. Drawing order is kept, which lets a test index the lines.
std::vector<const plat::CanvasCall*> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<const plat::CanvasCall*> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(&c);
  return out;
}

QevmsgData U32(std::uint32_t v) { return QevmsgData(&v, sizeof v, hvx::kUInt32); }

}  // namespace

TEST(TDemarkSeries, EveryUnitCarriesItsOwnMarksWhateverUnitIsShown) {
  Rig r;
  r.Bars(kNineDown, L'D');
  // The half-day offset keeps each weekly bar off the date of a daily one. The closes are the
  // same, so both units must yield the same marks.
  r.Bars(kNineDown, L'W', kDay + 0.5, 7);
  r.Recalc();
  ASSERT_NE(nullptr, r.s->GetLabel());
  EXPECT_EQ(29140, r.s->GetLabel()->GetOrder());
  EXPECT_EQ(8, r.s->GetDrawStyle());
  EXPECT_EQ(1, r.s->GetCalcType());
  // Bars 4 to 12 each close below the bar four earlier and complete the setup. Bar 13 (10 against
  // bar 9's 14) opens a new run, and bar 14 (13 against bar 10's 13) ends it, since an equal close
  // does not qualify.
  EXPECT_EQ(L"....O2345678C1.", r.Marks(&tdemark::Marks::setupBuy));
  // Default options: combo mode. The weekly bars are counted although the daily ones are shown.
  EXPECT_EQ(L"....+123456789+", r.Marks(&tdemark::Marks::comboBuy));
  EXPECT_EQ(L"....+123456789+", r.Marks(&tdemark::Marks::comboBuy, 4));
  EXPECT_EQ(L"...............", r.Marks(&tdemark::Marks::countBuy, 4));
  // Sequential: the countdown of both units instead.
  r.s->GetLabel()->OnLabelContextRange(33106);
  // Bar 12 counts 1 (11 against bar 10's 13), bar 13 counts 2 (10 against 12), and bar 14 gets a
  // plus (13 against bar 12's 11). Recalc() is not called here, so the menu command itself must
  // have redone the marks.
  EXPECT_EQ(L"............12+", r.Marks(&tdemark::Marks::countBuy, 4));
  EXPECT_EQ(L"...............", r.Marks(&tdemark::Marks::comboBuy, 4));
  for (TDemarkItem* it : r.s->UnitItems(4)) EXPECT_EQ(GDSET_MISSING, it->average);
}

TEST(TDemarkSeries, ScriptsReadMarksAndParameters) {
  Rig r;
  EXPECT_EQ(0, r.s->GetParam_i(L"SetupPeriods"));  // no label yet
  r.Bars(kNineDown);
  r.Recalc();
  GraphOHLCvsCurs* c = r.s->GetOHLCvsCurs();
  // Only daily bars were appended, so index 12 in the set is also daily bar 12, the one that
  // completes the setup. Offset 0 in the reads below means this bar.
  c->SetCursorPos(r.s->GetGraphDSet()[12], GraphDSetList::ToPos(12), 5);
  // The name is matched without regard to case, and unit 0 still reaches the daily bar under the
  // cursor.
  EXPECT_EQ(L'C', r.s->GetValue_i(L"tdsetupbuy", 0, 0));
  EXPECT_EQ(L'8', r.s->GetValue_i(L"TDcomboBuy", 5, 0));
  EXPECT_EQ(0, r.s->GetValue_i(L"TDsetupSell", 5, 0));
  r.s->SetPythonDebug(1);
  testing::internal::CaptureStdout();
  r.s->GetValue_i(L"TDsetupBuy", 5, 0);
  r.s->GetValue_i(L"TDcountBuy", 5, 0);
  EXPECT_EQ(GDSET_MISSING, r.s->GetValue_d(L"MAverage", 5, 0));
  EXPECT_EQ(9, r.s->GetParam_i(L"SetupPeriods"));
  const std::string out = testing::internal::GetCapturedStdout();
  // Debug output goes off again before the remaining reads, which would otherwise print to the
  // test's own output.
  r.s->SetPythonDebug(0);
  // A set mark is printed as its letter and its code, 67 for C, but an empty one as a bare 0. A
  // missing average becomes null, and unit 5 is written as 'Day'.
  EXPECT_EQ(
      "DSeriesTDemark.GetValue_i('TDsetupBuy','Day',0)=C or (67)\n\r"
      "DSeriesTDemark.GetValue_i('TDcountBuy','Day',0)=0\n\r"
      "DSeriesTDemark.GetValue_d('MAverage','Day',0)=null\n\r"
      "DSeriesTDemark.GetParam_i('SetupPeriods')=9\n\r",
      out);
  EXPECT_EQ(4, r.s->GetParam_i(L"LBperiods"));
  EXPECT_EQ(13, r.s->GetParam_i(L"ComboPeriods"));
  EXPECT_EQ(2, r.s->GetParam_i(L"CountdownLBperiods"));
  // The series sets nothing by script.
  EXPECT_EQ(GDSET_NOINT, r.s->SetParam_i(L"SetupPeriods", 5));
  EXPECT_EQ(9, r.s->GetParam_i(L"SetupPeriods"));
}

TEST(TDemarkSeries, DrawsNumbersLinesAndMarksWhereTheyBelong) {
  Rig r;
  r.Bars(kNineDown);
  // The four bars at 20 close above 12, 11, 10 and 13, so they form a short sell run that bar 19
  // breaks. It is neither complete nor open at the end, and must not get a line.
  r.Bars({20, 20, 20, 20, 19, 18, 17}, L'D', kDay + 20);  // a build-up at the end
  r.Recalc();
  plat::RecordingCanvas rc(1000, 800);
  {
    plat::Graphics gr(rc);
    r.s->DoDraw(&rc, gr);
  }
  // Setup numbers below the lows, 10 pixels down: bar 12 (close 11, low 10.5 at y 590) is the 9th.
  const int c = static_cast<int>(r.s->BarCenterOS());
  bool nine = false;
  // Bar 12 holds the mark C, yet the text drawn is the setup length, 9. Its x is (12 + 1) * 20 =
  // 260.
  for (const auto* call : Calls(rc, "gp.DrawString"))
    if (call->text == L"9" && call->args[0] == 13 * 20 && call->args[1] == 590 + 10) nine = true;
  EXPECT_TRUE(nine);
  // One line for the completed setup (setup pen, O bar to C bar at their closes) and one for the
  // build-up (build-up pen).
  auto lines = Calls(rc, "gp.DrawLines");
  ASSERT_EQ(2u, lines.size());
  const LOGPEN setup = r.s->GetLabel()->PenSetup();
  EXPECT_EQ(plat::GpPen::fromRecord(setup).color, static_cast<plat::ARGB>(lines[0]->args[0]));
  // From index 3 on, the arguments are the x and y of each point: here bar 4 at its close of 19,
  // so y = 420, and then bar 12.
  EXPECT_EQ(5 * 20 + c, lines[0]->args[3]);
  EXPECT_EQ(800 - 19 * 20, lines[0]->args[4]);
  EXPECT_EQ(13 * 20 + c, lines[0]->args[5]);
  EXPECT_EQ(plat::GpPen::fromRecord(r.s->GetLabel()->PenBuildup()).color, static_cast<plat::ARGB>(lines[1]->args[0]));
  // Combo marks under a bar with a setup mark sit below the setup number.
  bool plus = false;
  // Bar 4 has both marks. Its low of 18.5 lies at y = 430 and the setup number at 440, so the plus
  // must be below 442.
  for (const auto* call : Calls(rc, "gp.DrawString"))
    if (call->text == L"+" && call->args[0] == 5 * 20 && call->args[1] > 800 - 18.5 * 20 + 10 + 2) plus = true;
  EXPECT_TRUE(plus);

  // Without tags no numbers; a sell run of ten shows "a" above its tenth bar.
  r.s->GetLabel()->OnLabelContextRange(33109);
  // A fresh canvas holds the second drawing alone, so numbers from the first cannot be mistaken
  // for new ones.
  plat::RecordingCanvas quiet(1000, 800);
  {
    plat::Graphics gr(quiet);
    r.s->DoDraw(&quiet, gr);
  }
  for (const auto* call : Calls(quiet, "gp.DrawString"))
    EXPECT_FALSE(call->args[0] == 5 * 20 && call->args[1] == 800 - 18.5 * 20 + 10) << "a number on bar 4";
  // The command takes away the numbers only; the setup and build-up lines stay.
  EXPECT_EQ(2u, Calls(quiet, "gp.DrawLines").size());

  Rig up;
  std::vector<double> rise = {10, 10, 10, 10};
  for (int i = 1; i <= 12; ++i) rise.push_back(10 + i);
  up.Bars(rise);
  up.Recalc();
  // The label exists only after the first Recalc(). A length of 12 is needed because a setup of 9
  // would complete on bar 12, before any tenth bar.
  up.s->GetLabel()->SetPeriods(4, 12, 2, 13, 2, 13);
  up.Recalc();
  plat::RecordingCanvas hex(1000, 800);
  {
    plat::Graphics gr(hex);
    up.s->DoDraw(&hex, gr);
  }
  bool a = false;
  // The tenth bar is bar 13, with x = 280, close 20 and high 20.5 at y = 390; the text starts 22
  // pixels above that.
  for (const auto* call : Calls(hex, "gp.DrawString"))
    if (call->text == L"a" && call->args[0] == 14 * 20 && call->args[1] == 800 - 20.5 * 20 - 22) a = true;
  EXPECT_TRUE(a);
}

TEST(TDemarkSeries, LegendAndLimits) {
  Rig r;
  r.Bars(kNineDown);
  // Starting from 1 shows that both limits are really overwritten. The series reports no price
  // range although all its bars lie within the dates asked for.
  double lo = 1, hi = 1;
  r.s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  r.s->SummariseLimitsX(kDay, kDay + 20, lo, hi);
  EXPECT_EQ(GDSET_MISSING, lo);
  EXPECT_EQ(GDSET_MISSING, hi);
  r.Recalc();
  const auto* it = static_cast<const TDemarkItem*>(r.s->GetGraphDSet()[12]);
  // 400 is a height in pixels: (800 - 400) / 20 gives the Y=20.00 of the last line.
  std::vector<std::wstring> lines = r.s->LegendLines(it, 400, 0);
  EXPECT_EQ((std::vector<std::wstring>{L"TDemark", L"TDsetupSell: 0", L"TDsetupBuy: C", L"TDcountBuy: 0",
                                       L"TDcountSell: 0", L"TDcomboBuy: 8", L"TDcomboSell: 0",
                                       L"Dte=13-Jan-2024  Y=20.00"}),
            lines);
  lines = r.s->LegendLines(it, 400, 11);
  EXPECT_EQ(L"DSeriesTDemark", lines[0]);
  EXPECT_EQ(L"GetValue_d('TDsetupBuy',5,0)=C", lines[2]);
  EXPECT_EQ(L"GetValue_d('TDsetupSell',5,0)=0", lines[1]);
}

TEST(TDemarkLabel, TitleByModeAndTheMenu) {
  Rig r;
  r.Bars(kNineDown);
  r.Recalc();
  GraphLabelTDemark* l = r.s->GetLabel();
  // The mode is one of the bits 1 (Sequential), 2 (Combo) and 4 (Countdown). The 8 stays set
  // through each change of mode below.
  EXPECT_EQ(10u, l->Options());
  EXPECT_EQ(L"TDemark  (Setup 4,9)(Combo 2,13)", l->TitleText());
  bool enabled = false, checked = false;
  ASSERT_TRUE(l->OnUpdateLabelContextRange(33107, enabled, checked));
  EXPECT_TRUE(checked);
  l->OnLabelContextRange(33106);
  EXPECT_EQ(9u, l->Options());
  EXPECT_EQ(L"TDemark  (Sequential)", l->TitleText());
  l->OnLabelContextRange(33108);
  EXPECT_EQ(12u, l->Options());
  EXPECT_EQ(L"TDemark  (Setup 4,9)(Countdown 2,13)", l->TitleText());
  l->OnLabelContextRange(33111);
  l->OnLabelContextRange(33110);
  EXPECT_EQ(12u | 16u | 32u, l->Options());
  l->OnUpdateLabelContextRange(33110, enabled, checked);
  EXPECT_TRUE(checked);
  // No mode: the title stores the countdown mode.
  l->SetOptions(8);
  // TitleText() has to run before Options() is read, because it is the call that turns 8 into 12.
  EXPECT_EQ(L"TDemark  (Setup 4,9)(Countdown 2,13)", l->TitleText());
  EXPECT_EQ(12u, l->Options());
  auto menu = GraphLabelTDemark::ContextMenu();
  EXPECT_EQ(33105u, menu.front().command);
  EXPECT_EQ(33120u, menu.back().command);
  EXPECT_EQ(15u, menu.size());
}

TEST(TDemarkLabel, PasteTakesPeriodsOnlyWithTheFlagAndTargetsStayShowable) {
  Rig r;
  r.Bars(kNineDown);
  r.Recalc();
  GraphLabelTDemark* l = r.s->GetLabel();
  QevmsgField rec(L"GraphLabel");
  rec.SetData(QevmsgData(L"TDemark", hvx::kWText2));
  rec.DeclareItem(L"PeriodSetup", U32(25));
  rec.DeclareItem(L"PeriodSetupLB", U32(3));
  rec.DeclareItem(L"TDemarkOptions", U32(4));
  LOGPEN pen{0, {2, 2}, 0x112233};
  rec.DeclareItem(L"PenCombo", QevmsgData(&pen, sizeof pen, 32));
  // With flag 0 the options and the pen are taken, but both periods in the record are passed over.
  l->PasteGridProps(rec, 0);
  EXPECT_EQ(9u, l->Setup());
  EXPECT_EQ(4u, l->SetupLB());
  EXPECT_EQ(4u, l->Options());
  EXPECT_EQ(0x112233u, l->PenCombo().lopnColor);
  l->PasteGridProps(rec, 1);
  EXPECT_EQ(19u, l->Setup());  // past the glyph table: held to 19
  EXPECT_EQ(3u, l->SetupLB());
  // The stored property must hold the limited 19 as well, not the pasted 25, or it would disagree
  // with the label.
  QevmsgField stored = l->r_GridProps().SelectItem(L"PeriodSetup");
  EXPECT_EQ(19, stored.c_data().c_int());

  // A page edit of a period recalculates; one past the table is held too.
  QevmsgField edit(L"PeriodCombo");
  edit.SetData(U32(40));
  edit.r_Attr().DeclareItem(L"$LabelTDemark", QevmsgData(L"", hvx::kWText2));
  EXPECT_EQ(1, l->UpdateGridProps(edit, 0));
  EXPECT_EQ(19u, l->Combo());
  QevmsgField odd(L"Unknown");
  // This edit carries the same attribute as the accepted one, so the 0 comes from the unknown
  // field name.
  odd.r_Attr().DeclareItem(L"$LabelTDemark", QevmsgData(L"", hvx::kWText2));
  EXPECT_EQ(0, l->UpdateGridProps(odd, 0));

  QevmsgField other(L"GraphLabel");
  other.SetData(QevmsgData(L"Reversals", hvx::kWText2));
  other.DeclareItem(L"PeriodSetup", U32(5));
  testing::internal::CaptureStdout();
  // The flag would let the period in, so it is the record's name, Reversals, that gets it refused.
  // The refusal is reported on stdout and Setup() stays at 19.
  l->PasteGridProps(other, 1);
  EXPECT_NE("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(19u, l->Setup());
}
