// The candlestick-reversal series and its label on a bare form, off screen: the pass and its
// pattern objects, the script verbs and their traces, boxes and the EMA line on the recording
// canvas, the inspection box, the label's menu, page edits, pastes and stored keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/model/graphform.h"
#include "charts/model/ohlcvscurs.h"
#include "charts/series/patterns/graphdseriesreversals.h"
#include "charts/model/graphdrawcolor.h"
#include "platform/canvas.h"
#include "platform/text.h"
#include "uicontrols/props/propsmodel.h"

namespace {

constexpr double kDay = 45292;  // Monday 1 January 2024
// Monday to Friday, then Monday and Tuesday of the next week.
constexpr double kDates[] = {kDay, kDay + 1, kDay + 2, kDay + 3, kDay + 4, kDay + 7, kDay + 8};

struct Axes7 : LinearSeriesAxes {
  using LinearSeriesAxes::LinearSeriesAxes;
  int DaysinWeek() const override { return 7; }
};

// A reversal series on a bare form: 100 pixels a day from the day before the first bar, prices
// 5..20 over 1500 pixels (100 a unit).
struct Rig {
  explicit Rig(const wchar_t* tag = L"Reversals-A") {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1200, 1500));
    form->CreateGridProps(nullptr, chart);
    s = new GraphDSeriesReversals(tag, 8);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"Price");
  }
  ~Rig() {
    const std::wstring tag = s->GetTag();
    s->Release();
    form->RemoveDSeries(tag.c_str());
    form->Release();
  }
  // Three falling bars, a black bar, a white one engulfing it (bullish engulfing), a white one
  // closing above the black bar's open (three outside up), and a quiet bar.
  void Engulfing() {
    const double b[][4] = {{14.2, 14.3, 13.9, 14},  {13.2, 13.3, 12.9, 13},   {12.2, 12.3, 11.9, 12},
                           {11, 11.2, 10.3, 10.5},  {10.4, 11.3, 10.3, 11.2}, {11.2, 11.3, 11.1, 11.25},
                           {11.25, 11.3, 11.2, 11.24}};
    for (int i = 0; i < 7; ++i) s->AppendOHLCv(kDates[i], L'D', b[i][0], b[i][1], b[i][2], b[i][3], 1000);
  }
  // As after new bars or a change of the label: the pass runs again.
  void Recalc() {
    s->SetNegateMask(0, SERIES_RECALC_DATA);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
  }
  ReversalsItem* Item(std::size_t i) const { return static_cast<ReversalsItem*>(s->GetGraphDSet()[i]); }
  void Cursor(int i) {
    GraphOHLCvsCurs* c = s->GetOHLCvsCurs();
    if (i < 0)
      c->SetCursorPos(nullptr, nullptr, 0);
    else
      c->SetCursorPos(Item(static_cast<std::size_t>(i)), GraphDSetList::ToPos(static_cast<std::size_t>(i)), 5);
  }
  GraphLabelReversals* Label() const { return s->GetLabel(); }
  QevmsgField chart{L"Chart"};
  Axes7 axes{kDay - 1, kDay + 11, 5, 20, 0, 0, 1200, 1500};
  GraphForm* form = nullptr;
  GraphDSeriesReversals* s = nullptr;
};

std::vector<const plat::CanvasCall*> Calls(const plat::RecordingCanvas& rc, const char* op) {
  std::vector<const plat::CanvasCall*> out;
  for (const auto& c : rc.calls())
    if (c.op == op) out.push_back(&c);
  return out;
}

// What a call prints while script debugging is on.
template <typename Fn>
std::string Trace(GraphObject& o, Fn&& fn) {
  o.SetPythonDebug(1);
  testing::internal::CaptureStdout();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  o.SetPythonDebug(0);
  return out;
}

QevmsgData U32(std::uint32_t v) { return QevmsgData(&v, sizeof v, hvx::kUInt32); }

}  // namespace

TEST(ReversalsSeries, PassMakesOnePatternObjectPerBarWithItsBars) {
  Rig r;
  r.Engulfing();
  r.Recalc();
  GraphLabelReversals* label = r.Label();
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(29121, label->GetOrder());
  ASSERT_NE(nullptr, r.Item(4)->pattern);
  ASSERT_NE(nullptr, r.Item(5)->pattern);
  for (std::size_t i : {0u, 1u, 2u, 3u, 6u}) EXPECT_EQ(nullptr, r.Item(i)->pattern) << i;
  const GraphsvrDSeriesobReversals* engulf = r.Item(4)->pattern;
  EXPECT_EQ(L"BULL_ENGULFING", engulf->name);
  EXPECT_EQ(L"Bullish", engulf->sentiment);
  EXPECT_EQ(r.Item(4), engulf->items[0]);
  EXPECT_EQ(r.Item(3), engulf->items[1]);
  EXPECT_EQ(nullptr, engulf->items[2]);
  const GraphsvrDSeriesobReversals* outside = r.Item(5)->pattern;
  EXPECT_EQ(0x800u, outside->type);
  EXPECT_EQ(r.Item(3), outside->items[2]);
  EXPECT_EQ(r.s, outside->GetParentObject());

  // A recalculation rebuilds them; switching the series off drops them.
  r.Recalc();
  EXPECT_NE(nullptr, r.Item(4)->pattern);
  r.s->ObjectEoD(0);
  EXPECT_EQ(nullptr, r.Item(4)->pattern);
  EXPECT_EQ(0x2u, r.Item(4)->bits);  // bits and ages stay until the next pass
}

TEST(ReversalsSeries, ScriptVerbsReadBitsAgesAndEarlierPatterns) {
  Rig r;
  r.Engulfing();
  r.Recalc();
  r.Cursor(6);
  EXPECT_EQ(0, r.s->GetValue_i(L"All", 5, 0));
  EXPECT_EQ(0x800, r.s->GetValue_i(L"type", 5, 1));
  EXPECT_EQ(0x2, r.s->GetValue_i(L"All", 0, 2));  // unit 0: the shown unit
  EXPECT_EQ(1, r.s->GetValue_i(L"Age", 5, 0));
  EXPECT_EQ(0x800, r.s->GetValue_i(L"Prev", 5, 0));
  EXPECT_EQ(0x2, r.s->GetValue_i(L"Prev", 5, 2));
  EXPECT_EQ(-1, r.s->GetValue_i(L"Age", 5, 3));
  EXPECT_EQ(GDSET_NOINT, r.s->GetValue_i(L"All", 5, 7));  // before the first bar
  EXPECT_EQ(L"DSeriesReversals.GetValue_i('Prev',5,1)=0x0800\n\r",
            plat::from_utf8(Trace(*r.s, [&] { r.s->GetValue_i(L"Prev", 5, 0); })));
  EXPECT_EQ(L"DSeriesReversals.GetValue_i('Age',5,3)=null\n\r",
            plat::from_utf8(Trace(*r.s, [&] { r.s->GetValue_i(L"Age", 5, 3); })));
  // No earlier pattern: 0 and no trace.
  std::string quiet = Trace(*r.s, [&] { EXPECT_EQ(0, r.s->GetValue_i(L"Prev", 5, 3)); });
  EXPECT_EQ("", quiet);

  // Masks are held to 18 bits; the answer is the value given.
  std::string t = Trace(*r.s, [&] { EXPECT_EQ(-1, r.s->SetParam_i(L"RPMask-BEAR", -1)); });
  EXPECT_EQ(0x3FFFFu, r.Label()->BearMask());
  EXPECT_EQ("DSeriesReversals.SetParam_i('RPMask-BEAR',0x3ffff)\n\r", t);
  EXPECT_EQ(0x1, r.s->SetParam_i(L"RPMask-BULLs", 0x1));
  EXPECT_EQ(0x1u, r.Label()->BullMask());
  // The EMA period from a script is taken as given; a period of 0 computes as 4.
  EXPECT_NE(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);  // the pass is done
  EXPECT_EQ(0, r.s->SetParam_i(L"EMAperiods", 0));
  EXPECT_EQ(0, r.s->GetParam_i(L"EMAperiods"));
  // The new period is computed with at the next recalculation.
  EXPECT_EQ(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);
  r.s->RecalcDSet();
  EXPECT_DOUBLE_EQ(14 + 0.4 * (13 - 14), r.Item(1)->ema);
  EXPECT_EQ(0u, r.Item(4)->bits);  // bullish tests need more than the enable bit
}

TEST(ReversalsSeries, GetObjectWalksFromTheEndsOrTheCursor) {
  Rig r;
  r.Engulfing();
  r.Recalc();
  GraphsvrDSeriesobReversals* engulf = r.Item(4)->pattern;
  GraphsvrDSeriesobReversals* outside = r.Item(5)->pattern;
  r.Cursor(-1);
  EXPECT_EQ(engulf, r.s->GetObjectW(L"x", 5, 0, L"First"));
  EXPECT_EQ(outside, r.s->GetObjectW(L"x", 5, 0, L"Last"));
  EXPECT_EQ(outside, r.s->GetObjectW(L"x", 5, 0, L"Prev"));  // unset: from the last bar
  EXPECT_EQ(engulf, r.s->GetObjectW(L"x", 5, 0, L"Next"));   // unset: from the first bar
  r.Cursor(4);
  EXPECT_EQ(engulf, r.s->GetObjectW(L"x", 5, 0, L"Prev"));  // the cursor's bar included
  r.Cursor(3);
  EXPECT_EQ(engulf, r.s->GetObjectW(L"x", 5, 0, L"Next"));
  std::string none = Trace(*r.s, [&] { EXPECT_EQ(nullptr, r.s->GetObjectW(L"s", 5, 7, L"Prev")); });
  EXPECT_EQ("DSeriesReversals.GetObject('s',5,7,'Prev')=null\n\r", none);
  std::string found = Trace(*r.s, [&] { r.s->GetObjectW(L"s", 5, 7, L"First"); });
  EXPECT_EQ("DSeriesReversals.GetObject('s',5,7,'First')=[Bull][BULL_ENGULFING][2024-01-05]\n\r", found);
  EXPECT_EQ("", Trace(*r.s, [&] { EXPECT_EQ(nullptr, r.s->GetObjectW(L"s", 5, 7, L"Middle")); }));
  EXPECT_EQ(nullptr, r.s->GetObjectW(L"s", 4, 0, L"First"));  // no weekly bars
  // Without a stack showing the series there is no handle to give.
  EXPECT_EQ(0, r.s->GetObject(L"s", 5, 0, L"First"));
}

TEST(ReversalsSeries, PatternObjectVerbs) {
  Rig r;
  r.Engulfing();
  r.Recalc();
  GraphsvrDSeriesobReversals* ob = r.Item(4)->pattern;
  EXPECT_EQ(L"BULL_ENGULFING", ob->GetValue_s(L"Type"));
  EXPECT_EQ(L"Bullish", ob->GetValue_s(L"sentiment"));
  EXPECT_EQ(1, ob->GetValue_i(L"Sentiment"));
  EXPECT_EQ(2, ob->GetValue_i(L"Type"));
  EXPECT_EQ(1, ob->GetValue_b(L"IsBullish"));
  EXPECT_EQ(0, ob->GetValue_b(L"IsBearish"));
  EXPECT_EQ(0, ob->GetValue_b(L"Other"));
  EXPECT_EQ(kDates[4], ob->GetValue_d(L"DATE"));
  EXPECT_EQ(L"[Bull][BULL_ENGULFING][2024-01-05]", ob->PythonSerialise());
  // Age: days from Friday's pattern to Tuesday's cursor (the axis counts seven days a week).
  r.Cursor(6);
  std::string t = Trace(*ob, [&] { EXPECT_EQ(4, ob->GetValue_i(L"Age")); });
  EXPECT_EQ("DSeriesReversalsOb.GetValue_i('Age')=4[2024-01-09 - 2024-01-05]\n\r", t);
  // An object a script still holds after the pass dropped it answers without its bars.
  ob->AddRef();
  r.Recalc();
  EXPECT_EQ(GDSERIESOB_MISSING_I, ob->GetValue_i(L"Age"));
  EXPECT_EQ(L"BULL_ENGULFING", ob->GetValue_s(L"Type"));
  ob->Release();
}

TEST(ReversalsSeries, BoxesByBarCountAndTheEmaLine) {
  Rig r;
  r.Engulfing();
  r.Recalc();
  plat::RecordingCanvas rc(1200, 1500);
  {
    plat::Graphics gr(rc);
    r.s->DoDraw(&rc, gr);
  }
  ASSERT_EQ(2u, r.s->Drawn().size());
  // Two bars: x = 500, bar size 6; top above the higher high (11.3 at y 870), bottom twice the bar
  // size below the lower low (10.3 at y 970).
  EXPECT_EQ(CRect(494, 864, 506, 982), r.Item(4)->pattern->GetObjectRect());
  // Three bars: x = 800; from two bar sizes left to one right, one bar size over and under.
  EXPECT_EQ(CRect(788, 864, 806, 976), r.Item(5)->pattern->GetObjectRect());
  auto fills = Calls(rc, "gp.FillRectangle");
  ASSERT_EQ(2u, fills.size());
  EXPECT_EQ(494, fills[0]->args[0]);
  EXPECT_EQ(864, fills[0]->args[1]);
  const LOGBRUSHcrx bull = r.Label()->BrushBull();
  EXPECT_EQ(LOGBRUSHcrx2ARGB(bull), static_cast<plat::ARGB>(fills[0]->args[4]));
  EXPECT_EQ(2u, Calls(rc, "gp.DrawRectangle").size());
  auto lines = Calls(rc, "gp.DrawLines");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(3u + 2 * 7, lines[0]->args.size());  // every bar's EMA
  EXPECT_EQ(100 + 4, lines[0]->args[3]);            // the first bar's column plus the centre offset

  // One bar: from half a bar size and a pixel left to the same and a bar size right.
  GraphsvrDSeriesobReversals one(0x40, 1);
  one.AttachDSeries(r.s);
  one.SetReversalItems(r.Item(2), nullptr, nullptr, nullptr, nullptr);
  CRect box;
  ASSERT_TRUE(one.BoxRect(box));
  EXPECT_EQ(CRect(300 - 3 - 1, 1500 - 730 - 6, 300 + 3 + 1 + 6, 1500 - 690 + 6), box);
  one.SetReversalItems(r.Item(2), nullptr, nullptr, nullptr, r.Item(1));  // a fifth bar: not drawn
  EXPECT_FALSE(one.BoxRect(box));
  one.Detach();

  // Without the line nothing else changes; a view without dates draws nothing.
  r.Label()->OnLabelContextRange(33882);
  plat::RecordingCanvas off(1200, 1500);
  {
    plat::Graphics gr(off);
    r.s->DoDraw(&off, gr);
  }
  EXPECT_TRUE(Calls(off, "gp.DrawLines").empty());
  EXPECT_EQ(2u, Calls(off, "gp.FillRectangle").size());
}

TEST(ReversalsSeries, LegendDescribesTheBarUnderTheCursorWithOrWithoutTheLine) {
  Rig r;
  r.Engulfing();
  r.Recalc();
  r.Label()->SetEMALine(false);
  plat::RecordingCanvas rc(1200, 1500);
  {
    plat::Graphics gr(rc);
    r.s->DoDraw(&rc, gr);
  }
  const int c = static_cast<int>(r.s->BarCenterOS());
  const GraphDSet* it = r.s->Client2DSetItem(300 + c);
  ASSERT_NE(nullptr, it);
  EXPECT_EQ(kDates[2], it->date);
  // Over the engulfing box: its name and sentiment.
  r.s->SelectItem(CPoint(500, 900), 0);
  std::vector<std::wstring> lines = r.s->LegendLines(r.Item(4), 900, 0);
  EXPECT_EQ((std::vector<std::wstring>{L"Reversal", L"Name: BULL_ENGULFING", L"Sentiment: Bullish",
                                       L"Dte=05-Jan-2024  Y=11.00"}),
            lines);
  lines = r.s->LegendLines(r.Item(4), 900, 11);
  EXPECT_EQ(L"GetValue_i('Type',5,0)=2", lines[1]);
  EXPECT_EQ(L"GetValue_s('Sentiment',5,0)=Bullish", lines[4]);
  // Elsewhere: the empty forms.
  r.s->SelectItem(CPoint(100, 100), 0);
  lines = r.s->LegendLines(r.Item(0), 100, 0);
  EXPECT_EQ(L"Name:", lines[1]);
  // Mode 4 over a box selects it and gives the series a new page identity.
  const GUID before = r.s->GetIdentity();
  EXPECT_NE(nullptr, r.s->SelectItem(CPoint(500, 900), 4));
  EXPECT_EQ(r.Item(4)->pattern, r.s->Selected());
  EXPECT_FALSE(zprops::SameGuid(before, r.s->GetIdentity()));
}

TEST(ReversalsLabel, MenuTogglesMasksAndShowsTheirState) {
  Rig r(L"Reversals-B");
  r.Engulfing();
  r.Recalc();
  GraphLabelReversals* l = r.Label();
  EXPECT_EQ(29122, l->GetOrder());
  std::vector<LabelMenuItem> menu = l->ContextMenu();
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(std::wstring(L"Reversals-B"), menu[0].text);
  EXPECT_EQ(33792u, menu[0].command);
  EXPECT_EQ(33931u, menu.back().command);
  for (const LabelMenuItem& m : menu) EXPECT_TRUE(!m.text || (m.command != 33791 && m.command != 33793));

  bool enabled = false, checked = false;
  l->OnLabelContextRange(33801);  // Engulfing off: the engulfing bar loses its pattern
  EXPECT_EQ(0x3FFFDu, l->BullMask());
  EXPECT_EQ(0u, r.Item(4)->bits & 0x2u);
  ASSERT_TRUE(l->OnUpdateLabelContextRange(33801, enabled, checked));
  EXPECT_FALSE(checked);
  l->OnLabelContextRange(33830);  // De-Select All keeps Enable
  EXPECT_EQ(0x1u, l->BullMask());
  l->OnLabelContextRange(33831);
  l->OnLabelContextRange(33831);
  EXPECT_EQ(0x1u, l->BullMask());
  l->OnLabelContextRange(33829);
  EXPECT_EQ(0x3FFFFu, l->BullMask());
  l->OnLabelContextRange(33831);  // Enable off: entries keep their marks, disabled
  l->OnUpdateLabelContextRange(33817, enabled, checked);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(enabled);
  l->OnUpdateLabelContextRange(33831, enabled, checked);
  EXPECT_FALSE(checked);
  EXPECT_TRUE(enabled);
  l->OnLabelContextRange(33853);  // the bearish Engulfing: bit 0x2 of the bearish mask
  EXPECT_EQ(0x3FFFDu, l->BearMask());
  l->OnLabelContextRange(33851);  // Hanging Man: 0x4
  EXPECT_EQ(0x3FFF9u, l->BearMask());
  l->OnLabelContextRange(33820);  // unused: nothing
  EXPECT_EQ(0x3FFFEu, l->BullMask());
  l->OnUpdateLabelContextRange(33820, enabled, checked);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(l->OnUpdateLabelContextRange(33900, enabled, checked));
  l->OnLabelContextRange(33882);
  l->OnUpdateLabelContextRange(33882, enabled, checked);
  EXPECT_FALSE(checked);
  EXPECT_EQ(L"Reversals-B  Bearish(Enabled)", l->CaptionText());
  l->OnLabelContextRange(33831);
  EXPECT_EQ(L"Reversals-B  Bullish(Enabled) Bearish(Enabled)", l->CaptionText());
}

TEST(ReversalsLabel, PageEditsClampTheEmaPeriodAndMarkTheSeriesForAPass) {
  Rig r(L"Reversals-C");
  r.Engulfing();
  r.Recalc();
  GraphLabelReversals* l = r.Label();
  EXPECT_EQ(29123, l->GetOrder());
  for (auto [typed, stored] : {std::pair{2u, 4u}, std::pair{80u, 50u}, std::pair{7u, 7u}}) {
    QevmsgField edit(L"PeriodsEMA");
    edit.SetData(U32(typed));
    edit.r_Attr().DeclareItem(L"$LabelReversals", QevmsgData(L"", hvx::kWText2));
    EXPECT_EQ(1, l->UpdateGridProps(edit, 0));
    EXPECT_EQ(stored, l->PeriodsEMA());
  }
  EXPECT_EQ(0u, r.s->GetNegateMask() & SERIES_RECALC_DATA);
  // A brush edit goes to its member.
  QevmsgField brush(L"BrushBear");
  LOGBRUSHcrx b = l->BrushBear();
  b.lb.lbColor = 0x123456;
  brush.SetData(QevmsgData(&b, sizeof b, 32));
  brush.r_Attr().DeclareItem(L"$LabelReversals", QevmsgData(L"", hvx::kWText2));
  l->UpdateGridProps(brush, 0);
  EXPECT_EQ(0x123456u, l->BrushBear().lb.lbColor);
}

TEST(ReversalsLabel, PasteTakesStylesAndOnlyWithTheFlagTheCalculation) {
  Rig r;
  r.Engulfing();
  r.Recalc();
  GraphLabelReversals* l = r.Label();
  QevmsgField rec(L"GraphLabel");
  rec.SetData(QevmsgData(L"Reversals", hvx::kWText2));
  rec.DeclareItem(L"PeriodsEMA", U32(9));
  rec.DeclareItem(L"ReversalsBull", U32(0x1));
  LOGPEN pen{2, {3, 3}, 0x00AA00};
  rec.DeclareItem(L"PenEMA", QevmsgData(&pen, sizeof pen, 32));
  l->PasteGridProps(rec, 0);
  EXPECT_EQ(0x00AA00u, l->PenEMA().lopnColor);
  EXPECT_EQ(5u, l->PeriodsEMA());
  EXPECT_EQ(0x3FFFFu, l->BullMask());
  l->PasteGridProps(rec, 1);
  EXPECT_EQ(9u, l->PeriodsEMA());
  EXPECT_EQ(0x1u, l->BullMask());
  // Another label's record changes nothing (it is printed).
  QevmsgField other(L"GraphLabel");
  other.SetData(QevmsgData(L"TDemark", hvx::kWText2));
  other.DeclareItem(L"PeriodsEMA", U32(20));
  testing::internal::CaptureStdout();
  l->PasteGridProps(other, 1);
  EXPECT_NE("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(9u, l->PeriodsEMA());
}

TEST(ReversalsLabel, StoredOldKeysLoadUnderTheirNewNames) {
  QevmsgField chart(L"Chart");
  QevmsgField group = chart.DeclareItem(L"Reversals", QevmsgData(L"", hvx::kWText2));
  QevmsgField series = group.DeclareItem(L"Reversals-A", QevmsgData(L"", hvx::kWText2));
  QevmsgField label = series.DeclareItem(L"Reversals-A", QevmsgData(L"", hvx::kWText2));
  label.DeclareItem(L"Reversals", U32(0x5));
  LOGBRUSHcrx b{};
  b.lb.lbColor = 0xABCDEF;
  label.DeclareItem(L"BrushBox", QevmsgData(&b, sizeof b, 32));
  chart.DeclareItem(L"DSeriesReversals", QevmsgData(L"", hvx::kWText2));
  Rig r;
  r.s->Release();
  r.form->RemoveDSeries(L"Reversals-A");
  r.s = new GraphDSeriesReversals(L"Reversals-A", 8);
  r.s->SetAxisMap(&r.axes);
  r.s->CreateGridProps(r.form, chart);
  r.form->AttachDSeries(r.s, L"Period", L"Price");
  r.Engulfing();
  r.Recalc();
  EXPECT_FALSE(chart.Exists(L"DSeriesReversals"));
  ASSERT_NE(nullptr, r.Label());
  EXPECT_EQ(0x5u, r.Label()->BullMask());
  EXPECT_EQ(0xABCDEFu, r.Label()->BrushBull().lb.lbColor);
  EXPECT_EQ(4u, chart.SelectItem(L"Reversals").r_Desc().GetPermissions(4));
}
