/*
 * Checks the averaged signal line that the series base adds to an oscillator's values: its
 * numbers, its settings, its script names and its drawing. A fake oscillator supplies fixed
 * values, and a rig puts it on a form with linear axes. A test switches the line on, which makes
 * its label available, sets period and kind through that label, recalculates, and then reads the
 * items or the calls recorded by a canvas. Settings live in the chart's property tree, so they can
 * be stored beforehand or inspected afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "charts/model/graphform.h"
#include "charts/series/base/graphdseriessignal.h"
#include "platform/canvas.h"

namespace {

constexpr double M = GDSET_MISSING;
constexpr double kDay = 45292;  // a Monday

// A minimal oscillator: its calculated values are given, the signal base does the rest.
class FakeOscillator : public GraphDSeriesSignal {
 public:
  FakeOscillator() : GraphDSeriesSignal(L"Osc", 1, 1, 1) {}
  void Add(double date, double calc) {
    auto it = std::make_unique<SignalItem>();
    it->date = it->x = date;
    it->nPUnits = 5;
    it->calc = calc;
    // The series takes ownership of the item here; later changes go through At.
    AddItem(std::move(it));
  }
  // The value range is fixed at 0 to 100, the same as the rig's value axis, instead of being taken
  // from the items. The signal line is then computed from the calc values already in place.
  void RecalcDSetPUnits(int unit) override {
    SetUnitRange(unit, 0, 100);
    RecalcDSet_Signaline(unit);
  }
  void DoDraw(CDC* dc, plat::Graphics& gr) override { DoDraw_Signaline(dc, gr); }
  // The cast holds because Add puts nothing but SignalItem objects into the set. The index must be
  // below the item count.
  SignalItem* At(std::size_t i) const { return static_cast<SignalItem*>(GetGraphDSet()[i]); }
};

LOGBRUSHcrx BrushRec(COLORREF c, std::uint32_t on) {
  LOGBRUSHcrx b{};
  b.lb.lbColor = c;
  b.opacity = 255;
  b.enabled = on;
  return b;
}

// Adds the attribute by which the label knows an edit as its own. Without it UpdateGridProps
// returns 0, even for a name such as Periods.
QevmsgField Marked(const wchar_t* name, const QevmsgData& value) {
  QevmsgField f(name, value);
  f.r_Attr().DeclareItem(L"$LabelSignal", QevmsgData(L"", hvx::kWText2));
  return f;
}

QevmsgData U32(std::uint32_t v) { return QevmsgData(&v, sizeof v, hvx::kUInt32); }
QevmsgData I32(std::int32_t v) { return QevmsgData(&v, sizeof v, hvx::kInt32); }
// Hands over the raw bytes of v, so T has to be a flat record such as LOGBRUSHcrx.
template <typename T>
QevmsgData Rec(const T& v) {
  return QevmsgData(&v, sizeof v, hvx::kRecord);
}

// A pane with the oscillator on it, mapped linearly: one day is ten pixels, one unit ten pixels.
struct Rig {
  // A tree passed in is in place before the properties are created, so a label made later starts
  // from the stored settings.
  explicit Rig(QevmsgField stored = QevmsgField(L"Chart")) : chart(std::move(stored)) {
    form = new GraphForm(L"GraphForm", CRect(0, 0, 1000, 1000));
    form->CreateGridProps(nullptr, chart);
    osc = new FakeOscillator;
    osc->SetAxisMap(&axes);
    osc->CreateGridProps(form, chart);
    form->AttachDSeries(osc, L"Period", L"Osc");
  }
  // The oscillator must not be used through osc after its release here; the form drops it by name.
  // The axes are a member and so outlive this body, which keeps the map valid while the series
  // goes.
  ~Rig() {
    osc->Release();
    form->RemoveDSeries(L"Osc");
    form->Release();
  }
  void Values(const std::vector<double>& v) {
    // One bar a day from Monday: the longest list here has five values and ends on Friday, so no
    // bar falls on a weekend.
    for (std::size_t i = 0; i < v.size(); ++i) osc->Add(kDay + static_cast<double>(i), v[i]);
  }
  // The switch has to come first, since SelectLabelSignal returns null while the line is off.
  GraphLabelSignal* On() {
    osc->SetConfig_i(L"Signaline", 1);
    return osc->SelectLabelSignal();
  }
  // Marks the data as changed, recalculates, and then selects unit 5, the unit Add gives its
  // items.
  void Recalc() {
    osc->SetRecalcMask(SERIES_RECALC_DATA, 0);
    osc->RecalcDSet();
    osc->SetPUnits(5);
  }
  std::vector<double> Signals() const {
    std::vector<double> out;
    for (std::size_t i = 0; i < osc->GetGraphDSet().GetCount(); ++i) out.push_back(osc->At(i)->signal);
    return out;
  }
  QevmsgField chart;
  LinearSeriesAxes axes{kDay, kDay + 100, 0, 100, 0, 0, 1000, 1000};
  GraphForm* form;
  FakeOscillator* osc;
};

// A missing value is a stored constant and is compared exactly. The others are written to four
// decimals, hence the tolerance: 1.6667 stands for 5/3. A size mismatch leaves the function before
// got is indexed.
void ExpectLine(const std::vector<double>& want, const std::vector<double>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    if (want[i] == M)
      EXPECT_EQ(M, got[i]);
    else
      EXPECT_NEAR(want[i], got[i], 1e-4);
  }
}

}  // namespace

// The exponential weight is 2/(n+1), where n counts the values so far up to the period. With
// period 3: 1, then 1 + 2/3 * (2 - 1) = 1.6667, then 1.6667 + 1/2 * (3 - 1.6667) = 2.3333. The
// simple line needs two values and averages what it has until the period is filled: 1.5, 2, then
// (2 + 3 + 4) / 3 = 3. A gap yields a missing value and does not count towards n.
TEST(SignalLine, ExponentialAndSimpleAveragesSkipMissingValues) {
  struct Row {
    const char* name;
    UINT command;
    std::vector<double> values, want;
  } rows[] = {
      {"ema", ID_SIGNAL_EMA, {1, 2, 3, 4}, {1, 1.6667, 2.3333, 3.1667}},
      {"sma", ID_SIGNAL_SMA, {1, 2, 3, 4}, {M, 1.5, 2, 3}},
      {"ema gap", ID_SIGNAL_EMA, {1, M, 2, 3, 4}, {1, M, 1.6667, 2.3333, 3.1667}},
      {"sma gap", ID_SIGNAL_SMA, {1, 2, M, 3, 4}, {M, 1.5, M, 2, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Rig g;
    g.Values(r.values);
    GraphLabelSignal* label = g.On();
    ASSERT_NE(nullptr, label);
    label->SetPeriods(3);
    label->OnLabelContextRange(r.command);
    g.Recalc();
    ExpectLine(r.want, g.Signals());
  }
}

TEST(SignalLine, OffComputesNothingAndAnUnknownKindBecomesSimpleNextTime) {
  Rig g;
  g.Values({1, 2, 3});
  g.Recalc();
  EXPECT_EQ(nullptr, g.osc->SelectLabelSignal());  // off: no label is made
  ExpectLine({M, M, M}, g.Signals());
  GraphLabelSignal* label = g.On();
  label->SetSignalType(0);
  g.Recalc();  // the first unit sees the unknown kind and puts it on simple
  EXPECT_EQ(1, label->GetSignalType());
  // The period is still the default 15, so each average spans all values so far: (1 + 2) / 2 and
  // (1 + 2 + 3) / 3.
  ExpectLine({M, 1.5, 2}, g.Signals());
  // The page shown first puts an unknown kind on exponential instead.
  label->SetSignalType(7);
  label->LatchWithZypropsWnd(nullptr, nullptr);
  EXPECT_EQ(2, label->GetSignalType());
}

// A period of 0 would divide by zero (simple) or weigh by 2 (exponential) and reach the axes.
TEST(SignalLine, PeriodZeroIsClampedAtEveryEntry) {
  // Loaded from a stored tree.
  {
    QevmsgField stored(L"Chart");
    QevmsgField node = stored.DeclareItem(L"Signal", QevmsgData(L"", hvx::kWText2));
    node.DeclareItem(L"Periods", U32(0));
    node.DeclareItem(L"SignalType", I32(1));
    Rig g(stored);
    g.Values({2, 4, 6});
    GraphLabelSignal* label = g.On();
    g.Recalc();
    EXPECT_EQ(1u, label->GetPeriods());
    // With period 1 the average is the bar's own value, yet the first bar stays missing because
    // the simple line waits for a second value.
    ExpectLine({M, 4, 6}, g.Signals());
    EXPECT_EQ(1, g.osc->GetParam_i(L"periodsignal"));
  }
  // Edited on the page, pasted, set directly.
  Rig g;
  g.Values({2, 4, 6});
  GraphLabelSignal* label = g.On();
  label->OnLabelContextRange(ID_SIGNAL_SMA);
  EXPECT_EQ(1, label->UpdateGridProps(Marked(L"Periods", U32(0)), 0));
  EXPECT_EQ(1u, label->GetPeriods());
  g.Recalc();
  for (double v : g.Signals()) EXPECT_FALSE(std::isnan(v));
  // Moves the period away from 1 first, so that the 1 read after the paste can only come from the
  // paste.
  label->SetPeriods(5);
  QevmsgField paste(L"GraphLabel", QevmsgData(L"Signal", hvx::kWText2));
  paste.DeclareItem(L"Periods", U32(0));
  label->PasteGridProps(paste, 0);
  EXPECT_EQ(1u, label->GetPeriods());
  label->SetPeriods(0);
  EXPECT_EQ(1u, label->GetPeriods());
}

TEST(SignalLine, ScriptNamesAndSwitches) {
  Rig g;
  g.Values({1, 2, 3, 4});
  EXPECT_EQ(GDSET_NOINT, g.osc->SetConfig_i(L"SignalineSMA", 0));  // off and no label
  EXPECT_EQ(0, g.osc->GetParam_i(L"PeriodSignal"));
  EXPECT_EQ(1, g.osc->SetConfig_i(L"signaline", 5));
  GraphLabelSignal* label = g.osc->SelectLabelSignal();
  ASSERT_NE(nullptr, label);
  EXPECT_TRUE(label->IsObjectEoD());
  // The 0 does not switch anything off: these two names pick the kind and return it, 1 for simple
  // and 2 for exponential.
  EXPECT_EQ(1, g.osc->SetConfig_i(L"SignalineSMA", 0));
  EXPECT_EQ(1, label->GetSignalType());
  EXPECT_EQ(2, g.osc->SetConfig_i(L"SignalineEMA", 0));
  EXPECT_EQ(15, g.osc->GetParam_i(L"PeriodSignal"));
  label->SetPeriods(3);
  g.Recalc();
  EXPECT_DOUBLE_EQ(4.0, g.osc->GetValue_d(L"Calc", 5, 3));
  EXPECT_NEAR(3.1667, g.osc->GetValue_d(L"CalcSignal", 5, 3), 1e-4);
  EXPECT_NEAR(4.0 - 3.1667, g.osc->GetValue_d(L"calcdiff", 5, 3), 1e-4);
  EXPECT_EQ(0, g.osc->GetValue_i(L"BoS", 5, 3));
  // Overwrites one computed value to show that a difference with a missing side is itself missing,
  // not 4 minus the marker.
  g.osc->At(3)->signal = M;
  EXPECT_EQ(M, g.osc->GetValue_d(L"CalcDiff", 5, 3));
  // The signal value answers for this name and for a null name; the oscillator's own values are
  // not mapped here and give 0.
  EXPECT_NEAR(1.6667, g.osc->MapDate2value(kDay + 1, L"X-Over"), 1e-4);
  EXPECT_NEAR(1.6667, g.osc->MapDate2value(kDay + 1, nullptr), 1e-4);
  EXPECT_EQ(0.0, g.osc->MapDate2value(kDay + 1, L"Calc"));
  // The menu command flips the switch; the label follows.
  bool checked = false;
  EXPECT_TRUE(g.osc->OnUpdateDSeriesContextRange(ID_SIGNAL_LINE, checked));
  EXPECT_TRUE(checked);
  g.osc->OnDSeriesContextRange(ID_SIGNAL_LINE);
  EXPECT_FALSE(g.osc->IsSignaline());
  EXPECT_FALSE(label->IsObjectEoD());
  EXPECT_TRUE(g.osc->GetRecalcMask() & SERIES_RECALC_DATA);
  // The kind survives switching the line off, so the exponential entry is still ticked.
  EXPECT_TRUE(label->OnUpdateLabelContextRange(ID_SIGNAL_EMA, checked));
  EXPECT_TRUE(checked);
  EXPECT_TRUE(label->OnUpdateLabelContextRange(ID_SIGNAL_SMA, checked));
  EXPECT_FALSE(checked);
  EXPECT_FALSE(label->OnUpdateLabelContextRange(33182, checked));
}

// Calculated 5, 5, 1, 1 against its exponential line 5, 5, 2.33, 1.44 (periods 2): the first
// segment has both lines equal (long), the second and third have the signal line above (short).
TEST(SignalLine, ShadingTakesEachRegionsOwnBrushOnly) {
  const COLORREF kShort = RGB(200, 0, 0), kLong = RGB(0, 200, 0);
  struct Row {
    std::uint32_t shortOn, longOn;
    int shortFills, longFills;
  } rows[] = {{1, 1, 2, 1}, {0, 1, 0, 1}, {1, 0, 2, 0}, {0, 0, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.shortOn << r.longOn);
    Rig g;
    g.Values({5, 5, 1, 1});
    GraphLabelSignal* label = g.On();
    label->SetPeriods(2);
    EXPECT_EQ(1, label->UpdateGridProps(Marked(L"BrushShort", Rec(BrushRec(kShort, r.shortOn))), 0));
    EXPECT_EQ(1, label->UpdateGridProps(Marked(L"BrushLong", Rec(BrushRec(kLong, r.longOn))), 0));
    g.Recalc();
    plat::RecordingCanvas rc(1000, 1000);
    plat::Graphics gr(rc);
    g.osc->DoDraw(&rc, gr);
    int shorts = 0, longs = 0, lines = 0;
    for (const auto& c : rc.calls()) {
      if (std::string(c.op) == "gp.FillPolygon") {
        // COLORREF and ARGB order red and blue differently, so the expected colour is converted
        // first. The mask drops the alpha byte, leaving opacity out of the comparison.
        const auto colour = static_cast<std::uint32_t>(c.args[0]) & 0xFFFFFFu;
        shorts += colour == (plat::COLORREF2ARGB(kShort) & 0xFFFFFFu);
        longs += colour == (plat::COLORREF2ARGB(kLong) & 0xFFFFFFu);
      }
      lines += std::string(c.op).find("DrawLine") != std::string::npos;
    }
    EXPECT_EQ(r.shortFills, shorts);
    EXPECT_EQ(r.longFills, longs);
    // Four bars make three segments, and the line must be drawn even in the row with both brushes
    // off.
    EXPECT_GE(lines, 3);
    EXPECT_NEAR(1.4444, label->GetLastSignal(), 1e-4);
  }
}

TEST(SignalLine, MissingValueBreaksTheLineAndTheShading) {
  Rig g;
  g.Values({5, 4, M, 3, 2});
  GraphLabelSignal* label = g.On();
  // The values fall and stay below their line, for example 4 against 5 + 2/3 * (4 - 5) = 4.3333,
  // so both fills use the short brush with its default setting.
  label->SetPeriods(2);
  g.Recalc();
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  g.osc->DoDraw(&rc, gr);
  int fills = 0;
  for (const auto& c : rc.calls()) fills += std::string(c.op) == "gp.FillPolygon";
  EXPECT_EQ(2, fills);  // 0-1 and 3-4; nothing across the gap
  // The replay cursor hides what comes after its date.
  g.osc->SetReplayCursor(1, kDay + 1);
  // Without this the two fills of the first drawing would be counted again.
  rc.clearCalls();
  g.osc->DoDraw(&rc, gr);
  fills = 0;
  for (const auto& c : rc.calls()) fills += std::string(c.op) == "gp.FillPolygon";
  EXPECT_EQ(1, fills);
}

TEST(SignalLabel, StoredSettingsLegendAndPasteFilter) {
  Rig g;
  GraphLabelSignal* label = g.On();
  EXPECT_EQ(25000, label->GetOrder());
  EXPECT_EQ(std::wstring(L"Signaline (EMA,15)"), label->LegendText());
  label->OnLabelContextRange(ID_SIGNAL_SMA);
  EXPECT_EQ(std::wstring(L"Signaline (SMA,15)"), label->LegendText());
  QevmsgField node = g.chart.SelectObject(L"Signal");
  ASSERT_TRUE(node.IsField());
  // The default kind is exponential, so the 1 in the tree was written by the menu command.
  EXPECT_EQ(1, QevmsgField(node.SelectObject(L"SignalType")).c_int());
  // A pen edit lands in the tree; a paste from another kind of label changes nothing.
  LOGPEN pen{0, {3, 0}, RGB(1, 2, 3)};
  EXPECT_EQ(1, label->UpdateGridProps(Marked(L"PenSignal", QevmsgData(&pen, sizeof pen, hvx::kRecord)), 0));
  EXPECT_EQ(RGB(1, 2, 3), label->GetPenSignal().lopnColor);
  QevmsgField other(L"GraphLabel", QevmsgData(L"OHLCv", hvx::kWText2));
  LOGPEN pen2{0, {1, 0}, RGB(9, 9, 9)};
  other.DeclareItem(L"PenSignal", QevmsgData(&pen2, sizeof pen2, hvx::kRecord));
  label->PasteGridProps(other, 0);
  EXPECT_EQ(RGB(1, 2, 3), label->GetPenSignal().lopnColor);
  // The kind is matched without regard to case. The same pen is now accepted, which shows that the
  // kind alone caused the earlier refusal.
  QevmsgField same(L"GraphLabel", QevmsgData(L"signal", hvx::kWText2));
  same.DeclareItem(L"PenSignal", QevmsgData(&pen2, sizeof pen2, hvx::kRecord));
  label->PasteGridProps(same, 0);
  EXPECT_EQ(RGB(9, 9, 9), label->GetPenSignal().lopnColor);
  // Without the page's marker an edit is not the signal label's.
  EXPECT_EQ(0, label->UpdateGridProps(QevmsgField(L"Periods", U32(4)), 0));
  // The legend draws both parts when shown.
  label->ObjectEoD(1);
  plat::RecordingCanvas rc(1000, 1000);
  plat::Graphics gr(rc);
  label->DoDraw(&rc, gr);
  std::vector<plat::CanvasCall> texts;
  for (const auto& c : rc.calls())
    if (std::string(c.op).find("String") != std::string::npos) texts.push_back(c);
  // With fewer than two texts, size() - 2 would wrap round to a huge index, so the test has to
  // stop here.
  ASSERT_GE(texts.size(), 2u);
  // The value follows the title on the same line.
  EXPECT_EQ(label->LegendText(), texts[texts.size() - 2].text);
  ASSERT_GE(texts.back().args.size(), 2u);
  ASSERT_GE(texts[texts.size() - 2].args.size(), 2u);
  EXPECT_GT(texts.back().args[0], texts[texts.size() - 2].args[0]);
  EXPECT_EQ(texts.back().args[1], texts[texts.size() - 2].args[1]);
}
