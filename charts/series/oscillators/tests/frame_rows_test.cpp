// Tables over the rows: the crossing variants, and for every registered row the edit clamps,
// the load fixes, paste, the upgrade of older nodes, and flat input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "charts/series/oscillators/rows/osc_macd.h"
#include "charts/series/overlays/averages/ovl_xmannn.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "platform/canvas.h"

using namespace oscfix;

namespace {

std::string Narrow(const wchar_t* s) { return std::string(s, s + std::wcslen(s)); }

// Crossing variants a row can pick that MACD and PPO do not: no age, a constant level.
const OscRow& NoAgeRow() {
  static const OscRow row = [] {
    OscRow r = OscMacdPlan(false);
    r.shortName = L"TestNoAge";
    r.seriesNode = L"DSeriesTestNoAge";
    r.crossing.countAge = false;
    r.crossing.carryState = false;
    return r;
  }();
  return row;
}
const OscRow& LevelRow() {
  static const OscRow row = [] {
    OscRow r = OscMacdPlan(false);
    r.shortName = L"TestLevel";
    r.seriesNode = L"DSeriesTestLevel";
    r.crossing = {.main = kMacdLine, .level = 2.5, .countAge = true};
    return r;
  }();
  return row;
}

}  // namespace

TEST(OscFrameRows, EveryRowIsRegisteredAndConsistent) {
  const auto rows = OscAllRows();
  ASSERT_GE(rows.size(), 2u);
  for (const OscRow* row : rows) EXPECT_EQ(L"", OscCheckRow(*row)) << Narrow(row->shortName);
  EXPECT_EQ(&OscRow_MACD(), OscFindRow(L"MACD"));
  EXPECT_EQ(nullptr, OscFindRow(L"macd"));  // tags are matched exactly
  OscRow broken = OscMacdPlan(false);
  broken.lines.push_back({.column = 7, .style = 0});
  EXPECT_NE(std::wstring::npos, OscCheckRow(broken).find(L"column 7 of a line"));
  broken = OscMacdPlan(false);
  broken.caption.push_back({L"%i", "7"});
  EXPECT_NE(L"", OscCheckRow(broken));
  // A column the pane draws, or the calculation takes (the main line, the crossings' signal),
  // cannot wait for a request; a working nothing draws can.
  OscRow waits = OscMacdPlan(false);
  waits.onRequest = {kMacdEmaLow};
  EXPECT_EQ(L"", OscCheckRow(waits));
  waits.lines.push_back({.column = kMacdEmaLow, .style = 0});
  EXPECT_NE(std::wstring::npos, OscCheckRow(waits).find(L"not left to a request"));
  for (const int used : {kMacdLine, kMacdSignal}) {
    waits = OscMacdPlan(false);
    waits.onRequest = {used};
    EXPECT_NE(std::wstring::npos, OscCheckRow(waits).find(L"not left to a request")) << used;
  }
}

TEST(OscFrameRows, CrossingVariants) {
  // (main, compared) per bar; M: the bar has no values.
  const double mainv[] = {1, 3, 3, 2, M, 4, 2, 2, 5};
  const double comp[] = {2, 2, 3, 3, 3, 3, 3, 3, 1};
  struct Column {
    const OscRow* row;
    std::vector<int> bos, age;
    int buys, sells;
  } columns[] = {
      // MACD carries the state over the bar without values; PPO restarts after it.
      // The bar without values still counts in the age and takes the state; the bar after it has
      // no previous values to compare with.
      {&OscRow_MACD(), {0, 1, 1, 1, 1, 1, -1, -1, 1}, {0, 0, 1, 2, 3, 0, 0, 1, 0}, 2, 1},
      {&OscRow_PPO(), {0, 1, 1, 1, 1, 0, -1, -1, 1}, {0, 0, 1, 2, 3, 0, 0, 1, 0}, 2, 1},
      {&NoAgeRow(), {0, 1, 1, 1, 1, 0, -1, -1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 1},
      // Against the level 2.5 (the second column is not read): 1 -> 3 buys, 3 -> 2 sells ...
      // A missing main value never crosses the level.
      {&LevelRow(), {0, 1, 1, -1, -1, 0, -1, -1, 1}, {0, 0, 1, 0, 1, 0, 0, 1, 0}, 2, 2},
  };
  for (const Column& col : columns) {
    SCOPED_TRACE(Narrow(col.row->shortName));
    Rig g(*col.row);
    g.Closes(std::vector<double>(9, 10.0));
    g.Bar(kDay + 20, L'W', 10);  // another unit's item between does not count
    g.Recalc();
    const auto items = g.Unit(5);
    for (std::size_t i = 0; i < 9; ++i) {
      items[i]->v[kMacdLine] = mainv[i];
      items[i]->v[kMacdSignal] = mainv[i] == M ? M : comp[i];
    }
    g.s->BuySignalList().clear();
    g.s->SellSignalList().clear();
    g.s->RecalcDSet_Signals(5);
    for (std::size_t i = 0; i < 9; ++i) {
      EXPECT_EQ(col.bos[i], items[i]->BoS) << i;
      EXPECT_EQ(col.age[i], items[i]->BoSage) << i;
    }
    ASSERT_EQ(static_cast<std::size_t>(col.buys), g.s->BuySignalList().size());
    ASSERT_EQ(static_cast<std::size_t>(col.sells), g.s->SellSignalList().size());
    const _STradeSignal& b = g.s->BuySignalList()[0];
    EXPECT_EQ(5, b.nPUnits);
    EXPECT_EQ(items[0]->date, b.date1);
    EXPECT_EQ(items[1]->date, b.date2);
    EXPECT_EQ(1.0, b.valueA1);
    EXPECT_EQ(3.0, b.valueA2);
    EXPECT_EQ(col.row == &LevelRow() ? 2.5 : 2.0, b.valueB1);
  }
}

TEST(OscFrameRows, EditsClampToTheRangeAndLoadsOnlyWhereTheKernelCannotCompute) {
  for (const OscRow* row : OscAllRows()) {
    SCOPED_TRACE(Narrow(row->shortName));
    for (std::size_t i = 0; i < row->params.size(); ++i) {
      const OscParam& p = row->params[i];
      if (!p.isPeriod) continue;
      SCOPED_TRACE(Narrow(p.key));
      const bool ranged = p.editMin <= p.editMax;
      const double low = ranged ? p.editMin : p.kernelMin;
      // Edits: below, inside and above the range.
      {
        Rig g(*row);
        g.Recalc();
        GraphLabelOsc* l = g.Label();
        ASSERT_NE(nullptr, l);
        struct Edit {
          double in, want;
        } edits[] = {{low - 3, low},
                     {low + 1, low + 1},
                     {ranged ? p.editMax + 7 : 100000.0, ranged ? p.editMax : 100000.0}};
        for (const Edit& e : edits) {
          const QevmsgData d = p.holder == OscHolder::kDouble ? F64(e.in) : I32(static_cast<std::int32_t>(e.in));
          EXPECT_EQ(1, l->UpdateGridProps(Marked(*row, p.key, d), 0));
          EXPECT_EQ(e.want, l->Param(static_cast<int>(i))) << e.in;
        }
        // Without the marker the edit is not the label's.
        EXPECT_EQ(0, l->UpdateGridProps(QevmsgField(p.key, I32(static_cast<std::int32_t>(low + 2))), 0));
        EXPECT_EQ(edits[2].want, l->Param(static_cast<int>(i)));
      }
      // Loads: a stored value the kernel takes stays, even outside the edit range; 0 and
      // negatives become the range's low end.
      for (double stored : {0.0, -4.0, p.kernelMin, low + 2 + (ranged ? p.editMax : 0)}) {
        if (stored < 0 && p.holder == OscHolder::kUInt32) continue;  // an unsigned item holds no negative
        QevmsgField chart(L"Chart");
        // A row whose series node lies below an item of the chart's node (the TD averages).
        QevmsgField holder = row->parentItem ? chart.DeclareItem(row->parentItem, QevmsgData(L"", hvx::kWText2)) : chart;
        QevmsgField label = holder.DeclareItem(row->seriesNode, QevmsgData(L"", hvx::kWText2))
                                .DeclareItem(row->shortName, QevmsgData(L"", hvx::kWText2));
        label.DeclareItem(p.key, p.holder == OscHolder::kDouble ? F64(stored) : I32(static_cast<std::int32_t>(stored)));
        Rig g(*row, chart);
        g.Recalc();
        ASSERT_NE(nullptr, g.Label());
        EXPECT_EQ(stored >= p.kernelMin ? stored : low, g.Label()->Param(static_cast<int>(i))) << stored;
      }
    }
  }
}

namespace {

QevmsgData StyleData(const OscStyle& s, std::uint32_t colour) {
  switch (s.kind) {
    case OscStyleKind::kPen: {
      const LOGPEN p = OscPen(2, 3, colour);
      return QevmsgData(&p, sizeof p, 32);
    }
    case OscStyleKind::kPenCrx: {
      const LOGPENcrx p = OscPenCrx(2, 3, colour);
      return QevmsgData(&p, sizeof p, 32);
    }
    case OscStyleKind::kColor: return QevmsgData(&colour, sizeof colour, hvx::kUInt32);
    case OscStyleKind::kFont: {
      LOGFONTcrx f{};
      f.marker = 3300;
      f.textColor = colour;
      return QevmsgData(&f, sizeof f, 32);
    }
    default: {
      const LOGBRUSHcrx b = OscBrush(0, colour, 0, 90, 1);
      return QevmsgData(&b, sizeof b, 32);
    }
  }
}

COLORREF StyleColour(GraphLabelOsc& l, int i) { return l.Colour(i); }

}  // namespace

TEST(OscFrameRows, PasteCopiesCosmeticsAlwaysAndPeriodsOnlyWithTheFlag) {
  for (const OscRow* row : OscAllRows()) {
    SCOPED_TRACE(Narrow(row->shortName));
    auto pasted = [&](const wchar_t* name, const wchar_t* value, double period) {
      QevmsgField tree(name, QevmsgData(value, hvx::kWText2));
      for (const OscParam& p : row->params)
        tree.DeclareItem(p.key, p.holder == OscHolder::kDouble ? F64(period) : I32(static_cast<std::int32_t>(period)));
      for (const OscStyle& s : row->styles) tree.DeclareItem(s.key, StyleData(s, 0x123456));
      return tree;
    };
    Rig g(*row);
    g.Recalc();
    GraphLabelOsc& l = *g.Label();
    std::vector<double> before;
    for (int i = 0; i < static_cast<int>(row->params.size()); ++i) before.push_back(l.Param(i));
    std::vector<COLORREF> colours;
    for (int i = 0; i < static_cast<int>(row->styles.size()); ++i) colours.push_back(StyleColour(l, i));

    // Another oscillator's label, or a tree of another kind: nothing changes; the first is printed.
    testing::internal::CaptureStdout();
    QevmsgField other = pasted(L"GraphLabel", std::wstring(row->shortName) == L"PPO" ? L"MACD" : L"PPO", 3);
    l.PasteGridProps(other, 1);
    QevmsgField tools = pasted(L"GraphDTools", row->shortName, 3);
    l.PasteGridProps(tools, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("not a " + Narrow(row->shortName) + " label")) << out;
    EXPECT_EQ(1, std::count(out.begin(), out.end(), '\n'));
    for (int i = 0; i < static_cast<int>(before.size()); ++i) EXPECT_EQ(before[i], l.Param(i));
    for (int i = 0; i < static_cast<int>(colours.size()); ++i) EXPECT_EQ(colours[i], StyleColour(l, i));

    // Its own kind without the parameters flag (the label's Paste command).
    QevmsgField own = pasted(L"GraphLabel", row->shortName, 3);
    l.PasteGridProps(own, 0);
    for (int i = 0; i < static_cast<int>(before.size()); ++i)
      EXPECT_EQ(row->params[static_cast<std::size_t>(i)].pasteAlways ? 3.0 : before[static_cast<std::size_t>(i)],
                l.Param(i))
          << Narrow(row->params[static_cast<std::size_t>(i)].key);
    for (int i = 0; i < static_cast<int>(colours.size()); ++i)
      EXPECT_EQ(row->styles[static_cast<std::size_t>(i)].pasteAlways ? 0x123456u : colours[static_cast<std::size_t>(i)],
                StyleColour(l, i));
    // With the flag every parameter is taken, but never one the kernel cannot compute with.
    QevmsgField zero = pasted(L"GraphLabel", row->shortName, 0);
    l.PasteGridProps(zero, 1);
    for (int i = 0; i < static_cast<int>(before.size()); ++i) {
      const OscParam& p = row->params[static_cast<std::size_t>(i)];
      const double low = p.editMin <= p.editMax ? std::max(p.editMin, p.kernelMin) : p.kernelMin;
      // A row that holds its levels after a paste (the MESA limits) brings 0 to its edit range.
      const double level = row->hooks.afterPaste && p.editMin <= p.editMax ? std::max(0.0, p.editMin) : 0.0;
      EXPECT_EQ(p.isPeriod ? low : level, l.Param(i)) << Narrow(p.key);
    }
  }
}

TEST(OscFrameRows, OlderNodesAreRenamedAndTheirStoredValuesWin) {
  for (const OscRow* row : OscAllRows()) {
    if (row->oldNodes.empty()) continue;
    SCOPED_TRACE(Narrow(row->shortName));
    QevmsgField chart(L"Chart");
    QevmsgField old = chart.DeclareItem(row->oldNodes[0], QevmsgData(L"", hvx::kWText2));
    const std::int32_t one = 1;
    for (const wchar_t* key : {L"BuySignals", L"SellSignals"}) old.DeclareItem(key, I32(0));
    old.DeclareItem(L"DSeries", QevmsgData(L"", hvx::kWText2)).DeclareItem(L"BuySignals", QevmsgData(&one, 4, hvx::kBool));
    QevmsgField label = old.DeclareItem(row->shortName, QevmsgData(L"", hvx::kWText2));
    // A row without parameters (the pivots: pens only) is checked for the renaming alone.
    const OscParam* p = row->params.empty() ? nullptr : &row->params[0];
    const double stored = p ? p->def + 3 : 0;
    if (p)
      label.DeclareItem(p->key, p->holder == OscHolder::kDouble ? F64(stored) : I32(static_cast<std::int32_t>(stored)));
    Rig g(*row, chart);
    g.Recalc();
    EXPECT_FALSE(g.chart.Exists(row->oldNodes[0]));
    ASSERT_TRUE(g.chart.Exists(row->seriesNode));
    if (p) { EXPECT_EQ(stored, g.Label()->Param(0)); }
    QevmsgField node = g.chart.SelectObject(row->seriesNode);
    if (row->deleteOldSignalKeys) {
      EXPECT_FALSE(node.Exists(L"BuySignals"));
      EXPECT_FALSE(node.Exists(L"SellSignals"));
    }
    if (row->signals) {
      EXPECT_EQ(1, g.s->GetBuySignals());  // the live item in the child node stays
    }
  }
}

TEST(OscFrameRows, FlatAndShortInputGiveMissingValuesNeverNaN) {
  for (const OscRow* row : OscAllRows()) {
    SCOPED_TRACE(Narrow(row->shortName));
    for (int n : {0, 1, 3, 80}) {
      Rig g(*row);
      for (int i = 0; i < n; ++i) {
        g.Ohlc(kDay + i, L'D', 50, 50, 50, 50, 1000);
        if (i % 5 == 4) g.Ohlc(kDay + i, L'W', 50, 50, 50, 50, 5000);
      }
      g.Recalc();
      for (int u = 1; u <= 5; ++u)
        for (const OscItem* it : g.Unit(u)) {
          for (int c = 0; c < it->columns; ++c) EXPECT_TRUE(it->v[c] == M || std::isfinite(it->v[c])) << c;
          for (int v = 0; v < static_cast<int>(row->values.size()); ++v) {
            const double x = g.core->ValueOf(*it, v);
            EXPECT_TRUE(x == M || std::isfinite(x)) << v;
          }
        }
      double lo = 0, hi = 0;
      g.s->SummariseLimitsX(kDay - 1, kDay + n + 1, lo, hi);
      EXPECT_TRUE(lo == M || std::isfinite(lo));
      EXPECT_TRUE(hi == M || std::isfinite(hi));
      EXPECT_TRUE(std::isfinite(g.s->ValueYmin(5)) && std::isfinite(g.s->ValueYmax(5)));
    }
  }
}

TEST(OscFrameRows, MacdReportsNoLimitsOverAFlatWindowWherePpoKeepsThem) {
  for (const OscRow* row : {&OscRow_MACD(), &OscRow_PPO()}) {
    Rig g(*row);
    // Within the short period both averages run on the same weights: MACD and signal exactly 0.
    for (int i = 0; i < 10; ++i) g.Ohlc(kDay + i, L'D', 50, 50, 50, 50, 1000);
    g.Recalc();
    double lo = 1, hi = 1;
    g.s->SummariseLimitsX(kDay, kDay + 40, lo, hi);
    if (row == &OscRow_MACD()) {
      EXPECT_EQ(M, lo);
      EXPECT_EQ(M, hi);
    } else {
      EXPECT_EQ(0.0, lo);
      EXPECT_EQ(0.0, hi);
    }
    // A unit without counted bars has the limits 0 and 0.
    EXPECT_EQ(0.0, g.s->ValueYmin(1));
    EXPECT_EQ(0.0, g.s->ValueYmax(1));
  }
}

// Every default line of every row reads on the chart's white (3:1 for lines); labels drawn in a pen's
// colour are darkened to 4.5:1 as they are drawn, so the pens need not reach that themselves.
TEST(OscFrameRows, DefaultPensReadOnTheChartsBackground) {
  const COLORREF white = RGB(255, 255, 255);
  int pens = 0;
  for (const wchar_t* name : {L"BB", L"PVO", L"RSI", L"MACD"}) EXPECT_NE(nullptr, OscFindRow(name)) << Narrow(name);
  for (const OscRow* row : OscAllRows()) {
    for (const OscStyle& s : row->styles) {
      if (s.kind != OscStyleKind::kPen && s.kind != OscStyleKind::kPenCrx) continue;
      const COLORREF c = s.kind == OscStyleKind::kPen ? s.pen.lopnColor : s.penCrx.lp.lopnColor;
      ++pens;
      EXPECT_GE(plat::ContrastRatio(c, white), 3.0)
          << Narrow(row->shortName) << " " << Narrow(s.key) << " RGB(" << int(GetRValue(c)) << ", "
          << int(GetGValue(c)) << ", " << int(GetBValue(c)) << ")";
    }
  }
  EXPECT_GT(pens, 40);
  // the moving averages' period colours
  for (const std::uint32_t period : {5u, 10u, 15u, 20u, 25u, 40u, 45u, 50u, 100u, 200u}) {
    const COLORREF c = GraphLabelxMAnnn::DefaultPen(period).lp.lopnColor;
    EXPECT_GE(plat::ContrastRatio(c, white), 3.0) << "xMA period " << period;
  }
}

// The contrast helpers: the ratio's known points, and a pale colour darkened in its own hue only
// as far as the ratio asks; a readable one untouched.
TEST(OscFrameRows, LabelColoursAreDarkenedUntilTheyRead) {
  const COLORREF white = RGB(255, 255, 255);
  EXPECT_NEAR(21.0, plat::ContrastRatio(RGB(0, 0, 0), white), 1e-9);
  EXPECT_NEAR(1.0, plat::ContrastRatio(white, white), 1e-9);
  EXPECT_NEAR(4.0, plat::ContrastRatio(RGB(255, 0, 0), white), 0.01);
  for (const COLORREF c : {RGB(0, 255, 0), RGB(255, 0, 0), RGB(0, 255, 255), RGB(255, 255, 0), RGB(200, 200, 200)}) {
    const COLORREF r = plat::ReadableOn(c, white, 4.5);
    EXPECT_GE(plat::ContrastRatio(r, white), 4.5) << std::hex << c;
    EXPECT_LT(plat::ContrastRatio(r, white), 5.5) << std::hex << c;  // no darker than needed
    // the same hue: the channels keep their order
    EXPECT_EQ(GetRValue(c) >= GetGValue(c), GetRValue(r) >= GetGValue(r)) << std::hex << c;
    EXPECT_EQ(GetGValue(c) >= GetBValue(c), GetGValue(r) >= GetBValue(r)) << std::hex << c;
  }
  EXPECT_EQ(RGB(0, 0, 255), plat::ReadableOn(RGB(0, 0, 255), white, 4.5));
  EXPECT_EQ(RGB(250, 250, 250), plat::ReadableOn(RGB(250, 250, 250), RGB(0, 0, 0), 4.5));  // dark ground: kept
}
