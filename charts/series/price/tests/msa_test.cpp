#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "charts/model/graphform.h"
#include "charts/series/price/graphdseriesmsa.h"
#include "platform/canvas.h"

namespace {

constexpr double M = GDSET_MISSING;
constexpr double kDay = 45292;  // a Monday

QevmsgData I32(std::int32_t v) { return QevmsgData(&v, sizeof v, hvx::kInt32); }

QevmsgField Marked(const wchar_t* name, const QevmsgData& value) {
  QevmsgField f(name, value);
  f.r_Attr().DeclareItem(L"$LabelMSA", QevmsgData(L"", hvx::kWText2));
  return f;
}

int Count(const plat::RecordingCanvas& rc, const char* op) {
  int n = 0;
  for (const auto& c : rc.calls()) n += c.op == op;
  return n;
}

// The series on a pane, mapped linearly: one day is ten pixels, values -50..50 over 1000 pixels.
struct Rig {
  explicit Rig(DrawStyleMSA_e style = DSMSA_LINE, QevmsgField stored = QevmsgField(L"Chart"))
      : chart(std::move(stored)) {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    s = new GraphDSeriesMSA(L"MSA", style);
    s->SetAxisMap(&axes);
    s->CreateGridProps(form, chart);
    form->AttachDSeries(s, L"Period", L"MSA");
  }
  ~Rig() {
    s->Release();
    form->RemoveDSeries(L"MSA");
    form->Release();
  }
  // Bars with the given closes; open, high and low around them.
  void Closes(const std::vector<double>& closes) {
    for (std::size_t i = 0; i < closes.size(); ++i) {
      const double c = closes[i];
      const double d = kDay + static_cast<double>(i);
      if (c == M)
        s->AppendOHLCv(d, L'D', M, M, M, M, 0);
      else
        s->AppendOHLCv(d, L'D', c - 0.5, c + 1, c - 1, c, 100);
    }
  }
  void Recalc() {
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(5);
  }
  MSAItem* At(std::size_t i) const { return static_cast<MSAItem*>(s->GetGraphDSet()[i]); }
  QevmsgField chart;
  LinearSeriesAxes axes{kDay, kDay + 100, -50, 50, 0, 0, 1000, 1000};
  GraphForm* form;
  GraphDSeriesMSA* s;
};

}  // namespace

TEST(MomentumStructure, BaseLineWindowSkipsTheFirstCloseAndMissingBars) {
  Rig g;
  g.Recalc();  // makes the label
  ASSERT_NE(nullptr, g.s->GetLabel());
  ASSERT_EQ(1, g.s->GetLabel()->UpdateGridProps(Marked(L"PeriodsMSA", I32(5)), 0));
  // Bars 1..8 with closes 10, 11, ... ; a bar without prices between bars 4 and 5.
  g.Closes({10, 11, 12, 13, M, 14, 15, 16, 17});
  g.Recalc();
  const MSAItem* first = g.At(0);
  EXPECT_EQ(M, first->baseLine);
  EXPECT_EQ(M, first->closeOfs);
  EXPECT_EQ(M, first->priceChange);
  EXPECT_EQ(0, first->PBage);
  EXPECT_DOUBLE_EQ(11.0, g.At(1)->baseLine);  // the second bar's own close
  EXPECT_EQ(M, g.At(4)->baseLine);            // no close: skipped
  EXPECT_DOUBLE_EQ(1.0, g.At(5)->priceChange);  // from the last bar with a close
  // Bar 6 (index 6, close 15): closes 11..15; bar 7: 12..16. The first close never enters.
  EXPECT_DOUBLE_EQ((11 + 12 + 13 + 14 + 15) / 5.0, g.At(6)->baseLine);
  EXPECT_DOUBLE_EQ((12 + 13 + 14 + 15 + 16) / 5.0, g.At(7)->baseLine);
  EXPECT_DOUBLE_EQ(15 - 13.0, g.At(6)->closeOfs);
  EXPECT_DOUBLE_EQ(g.At(6)->closeOfs, g.At(6)->calc);  // drives the signal line
  EXPECT_DOUBLE_EQ(16 - 13.0, g.At(6)->highOfs);
  EXPECT_DOUBLE_EQ(1.0 / 14.0 * 100.0, g.At(6)->percentChange);
}

TEST(MomentumStructure, OffsetKindsAndTheZeroBase) {
  struct Row {
    const char* name;
    std::int32_t type;
    std::vector<double> closes;
    double wantClose2;  // close offset of the third bar
  } rows[] = {
      {"price", MSA_PRICE, {10, 10, 12}, 12 - 11.0},
      {"both bits: percent", MSA_PRICE | MSA_PERCENT, {10, 10, 12}, (12 - 11.0) / 11.0 * 100},
      {"neither bit", MSA_SMA, {10, 10, 12}, M},
      {"percent over a zero base", MSA_PERCENT, {5, 0, 0}, M},
      {"percent over a negative base", MSA_PERCENT, {5, -2, -4}, M},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig g;
    g.Closes(r.closes);
    g.s->SetCalcType(r.type);
    g.Recalc();
    const MSAItem* it = g.At(2);
    if (r.wantClose2 == M) {
      EXPECT_EQ(M, it->closeOfs);
      EXPECT_EQ(M, it->openOfs);
      EXPECT_EQ(M, it->highOfs);
      EXPECT_EQ(M, it->lowOfs);
      EXPECT_EQ(M, it->calc);
    } else {
      EXPECT_DOUBLE_EQ(r.wantClose2, it->closeOfs);
    }
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_FALSE(std::isnan(g.At(i)->lowOfs));
      EXPECT_FALSE(std::isinf(g.At(i)->lowOfs));
    }
    double lo = 0, hi = 0;
    g.s->SummariseLimitsX(kDay, kDay + 10, lo, hi);
    EXPECT_FALSE(std::isinf(lo) || std::isinf(hi));
  }
}

TEST(MomentumStructure, MoveAgesAndKinds) {
  Rig g;
  // changes: -, -1, +3, -1, +1, +5
  g.Closes({10, 9, 12, 11, 12, 17});
  g.Recalc();
  const std::int32_t want[] = {0, 1, 0, 2, 2, 0};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(want[i], g.At(i)->PBage) << i;
  // The opens lie 0.5 below the closes, so no bar has the +4 mark.
  EXPECT_EQ(1, g.At(2)->kind);
  EXPECT_EQ(2, g.At(3)->kind);
}

TEST(MomentumStructure, RangeAlwaysHoldsZero) {
  Rig g;
  g.Closes({10, 10, 20, 30, 40});  // from the third bar every offset lies above zero
  g.Recalc();
  double lo = 0, hi = 0;
  g.s->SummariseLimitsX(kDay + 2, kDay + 10, lo, hi);
  EXPECT_EQ(0.0, lo);
  EXPECT_GT(hi, 0.0);
  g.s->SetRecalcMask(SERIES_RECALC_DATA, 0);  // stale data gives no range
  g.s->SummariseLimitsX(kDay, kDay + 10, lo, hi);
  EXPECT_EQ(M, lo);
}

TEST(MomentumStructure, HeikinAshiWaitsForWholeOffsets) {
  Rig g;
  g.Closes({10, 11, 12, 13});
  g.Recalc();
  EXPECT_EQ(M, g.At(1)->haOpen);  // the first bar has no offsets
  const MSAItem* p = g.At(2);
  const MSAItem* it = g.At(3);
  EXPECT_DOUBLE_EQ((p->closeOfs + p->openOfs) * 0.5, it->haOpen);
  EXPECT_DOUBLE_EQ((it->highOfs + it->openOfs + it->lowOfs + it->closeOfs) * 0.25, it->haClose);
  EXPECT_GE(it->haHigh, std::max(it->haOpen, it->haClose));
}

TEST(MomentumStructure, PeriodEditsAreBoundedAndAStoredZeroIsLifted) {
  {
    Rig g;
    g.Recalc();
    GraphLabelMSA* label = g.s->GetLabel();
    struct Row {
      std::int32_t in, out;
    } rows[] = {{3, 5}, {500, 200}, {0, 5}, {-4, 5}, {30, 30}};
    for (const Row& r : rows) {
      EXPECT_EQ(1, label->UpdateGridProps(Marked(L"PeriodsMSA", I32(r.in)), 0));
      EXPECT_EQ(r.out, label->GetPeriods()) << r.in;
      EXPECT_EQ(r.out, g.s->GetParam_i(L"msaperiods"));
    }
  }
  // An older tree: 0 would divide by zero; 3 is used as stored.
  for (std::int32_t stored : {0, 3}) {
    QevmsgField chart(L"Chart");
    QevmsgField node = chart.DeclareItem(L"DSeriesMSA", QevmsgData(L"", hvx::kWText2));
    QevmsgField label = node.DeclareItem(L"MSA", QevmsgData(L"", hvx::kWText2));
    label.DeclareItem(L"PeriodsMSA", I32(stored));
    Rig g(DSMSA_LINE, chart);
    g.Closes({10, 11, 12, 13, 14, 15});
    g.Recalc();
    const std::int32_t want = stored < 1 ? 1 : stored;
    EXPECT_EQ(want, g.s->GetParam_i(L"MSAperiods"));
    for (std::size_t i = 1; i < 6; ++i) EXPECT_TRUE(std::isfinite(g.At(i)->baseLine)) << stored << " " << i;
    EXPECT_DOUBLE_EQ(want == 1 ? 15.0 : (13 + 14 + 15) / 3.0, g.At(5)->baseLine);
  }
}

TEST(MomentumStructure, LabelLineCommandsAndPaste) {
  Rig g(DSMSA_STEPS);
  g.Recalc();
  GraphLabelMSA* label = g.s->GetLabel();
  ASSERT_NE(nullptr, label);
  EXPECT_EQ(2000, label->GetOrder());
  EXPECT_EQ(std::wstring(L"MSA(Price)(SteppedLine SMA20) "), label->TitleText());
  label->OnLabelContextRange(ID_MSA_PERCENTOFS);
  label->OnLabelContextRange(ID_MSA_EMA);
  label->OnLabelContextRange(ID_MSA_CANDLES);
  EXPECT_EQ(MSA_PERCENT | MSA_EMA, g.s->GetCalcType() & 0xF);
  EXPECT_EQ(std::wstring(L"MSA(Percent)(Candle EMA20) "), label->TitleText());
  bool checked = false;
  EXPECT_TRUE(label->OnUpdateLabelContextRange(ID_MSA_PERCENTOFS, checked));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(label->OnUpdateLabelContextRange(ID_MSA_PRICE, checked));
  EXPECT_FALSE(checked);
  EXPECT_FALSE(label->OnUpdateLabelContextRange(ID_SIGNAL_LINE, checked));  // the series' command
  // Colours follow the bound style: an edit to the candle colour does not reach the steps.
  label->BindDrawStyle();
  EXPECT_EQ(1, label->UpdateGridProps(Marked(L"ColorUp", QevmsgData(std::uint32_t{0x123456})), 0));
  EXPECT_EQ(0x123456u, label->ColorUp());
  label->OnLabelContextRange(ID_MSA_STEPS);
  label->BindDrawStyle();
  EXPECT_EQ(0u, label->ColorUp());
  // Paste: another label's tree changes nothing, an MSA tree brings its zero-line pen.
  LOGPENcrx pen = label->GetPenMedium();
  pen.lp.lopnColor = RGB(1, 2, 3);
  QevmsgField other(L"GraphLabel", QevmsgData(L"Signal", hvx::kWText2));
  other.DeclareItem(L"PenMedium", QevmsgData(&pen, sizeof pen, hvx::kRecord));
  label->PasteGridProps(other, 0);
  EXPECT_EQ(0x4080FFu, label->GetPenMedium().lp.lopnColor);
  QevmsgField same(L"GraphLabel", QevmsgData(L"msa", hvx::kWText2));
  same.DeclareItem(L"PenMedium", QevmsgData(&pen, sizeof pen, hvx::kRecord));
  label->PasteGridProps(same, 0);
  EXPECT_EQ(RGB(1, 2, 3), label->GetPenMedium().lp.lopnColor);
}

TEST(MomentumStructure, PaintReplacesUndrawnStylesAndDrawsTheZeroLine) {
  for (DrawStyleMSA_e style : {DSMSA_PERCENT, DSMSA_BAR}) {
    Rig g(style);
    g.Closes({10, 11, 12, 13});
    g.Recalc();
    plat::RecordingCanvas rc(1000, 1000);
    plat::Graphics gr(rc);
    g.s->DoDraw(&rc, gr);
    EXPECT_EQ(DSMSA_LINE, g.s->GetDrawStyle());
    // Two line segments between the three bars with offsets, and the zero line.
    EXPECT_EQ(3, Count(rc, "gp.DrawLines"));
    EXPECT_DOUBLE_EQ(g.At(3)->closeOfs, g.s->GetLabel()->GetLastValue());
  }
  // Candles: one per bar with offsets; the switched-off zero line is not drawn.
  Rig g(DSMSA_CANDLE);
  g.Closes({10, 11, 12, 13});
  g.Recalc();
  GraphLabelMSA* label = g.s->GetLabel();
  LOGPENcrx off = label->GetPenMedium();
  off.flag = 0;
  EXPECT_EQ(1, label->UpdateGridProps(Marked(L"PenMedium", QevmsgData(&off, sizeof off, hvx::kRecord)), 0));
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  g.s->DoDraw(&rc, gr);
  EXPECT_EQ(3, Count(rc, "gp.DrawRectangle"));
  EXPECT_EQ(-1, g.At(0)->xDevice);  // no offsets, no candle position
  EXPECT_NE(-1, g.At(1)->xDevice);
}

TEST(MomentumStructure, OhlcBarsCarryTicksThatHighLowBarsLeaveOut) {
  int lines[2] = {};
  int i = 0;
  for (DrawStyleMSA_e style : {DSMSA_OHLC, DSMSA_HL}) {
    Rig g(style);
    g.Closes({10, 11, 12, 13});
    g.Recalc();
    plat::RecordingCanvas rc(1000, 1000);
    plat::Graphics gr(rc);
    g.s->DoDraw(&rc, gr);
    EXPECT_EQ(style, g.s->GetDrawStyle());
    EXPECT_DOUBLE_EQ(g.At(3)->closeOfs, g.s->GetLabel()->GetLastValue());
    EXPECT_NE(-1, g.At(3)->xDevice);
    lines[i++] = Count(rc, "gp.DrawLines");
  }
  // Three bars with offsets and the zero line; OHLC adds an open and a close tick to each bar.
  EXPECT_EQ(4, lines[1]);
  EXPECT_EQ(10, lines[0]);
}

TEST(MomentumStructure, InspectionAndScriptValues) {
  {
    Rig g;
    g.Recalc();
    plat::RecordingCanvas rc(1000, 1000);
    g.s->DoDrawLegend(&rc, CPoint(100, 100), nullptr, 0);
    std::vector<std::wstring> texts;
    for (const auto& c : rc.calls())
      if (c.op == "TextOut") texts.push_back(c.text);
    ASSERT_EQ(4u, texts.size());  // the empty date line is not written
    EXPECT_EQ(L"MSA", texts[0]);
    EXPECT_EQ(L"PC:", texts[1]);
    EXPECT_EQ(L"PD:", texts[2]);
    EXPECT_EQ(L"PBage:", texts[3]);
  }
  Rig g;
  g.Closes({10, 9, 12});
  g.Recalc();
  EXPECT_DOUBLE_EQ(-1.0, g.s->GetValue_d(L"pd", 5, 1));
  EXPECT_DOUBLE_EQ(-10.0, g.s->GetValue_d(L"PC", 5, 1));
  EXPECT_EQ(1, g.s->GetValue_i(L"PBage", 5, 1));
  EXPECT_EQ(GDSET_NOINT, g.s->GetValue_i(L"PBage", 5, 7));
  EXPECT_EQ(M, g.s->GetValue_d(L"PC", 5, 0));
  EXPECT_DOUBLE_EQ(kDay + 2, g.s->MapDate2value(kDay + 2, L"X"));
  EXPECT_DOUBLE_EQ(g.At(2)->closeOfs, g.s->MapDate2value(kDay + 2, L"Y"));
  EXPECT_EQ(0.0, g.s->MapDate2value(kDay + 2, L"Q"));
}
