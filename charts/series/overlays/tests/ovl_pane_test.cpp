// The price pane with the real overlays: each toggle makes its overlay class on a ten-year daily
// set, computes it for every unit and draws it; the picture of all five goes beside the test
// binary (artefacts/price-overlays.png) and, with VANTELO_SCREENSHOTS set, to
// docs/screenshots/price-overlays.png.
#include <cstdlib>
#include <filesystem>

#include "charts/controls/tests/ohlc_fixture.h"
#include "charts/series/base/graphlabel.h"
#include "charts/series/overlays/rows/ovl_rows.h"
#include "platform/text.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

using namespace ohlccmd;

constexpr double M_MISSING = GDSET_MISSING;

namespace {

int Ink(plat::ImageCanvas& c, COLORREF colour, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += c.pixel(x, y) == colour;
  return n;
}

}  // namespace

TEST_F(OHLCTest, PricePaneTogglesMakeTheOverlaysAndDrawsThem) {
  plat::setUiFontFamily(L"DejaVu Sans");
  constexpr int W = 800, H = 250;  // the pane's window
  TestOHLC* p = MakePane(node, true, 0);
  p->ProcessPendingEvents();
  // Ten years of weekdays, latched into the pane's form as the tab does: every series gets them.
  GraphOHLCvsDSet* set = MakeWeekdayBars(2600);
  p->GetGraphForm()->LatchOHLCvsDSet(set);
  set->Release();
  const struct {
    UINT id;
    const wchar_t* tag;
    const wchar_t* cls;
    const wchar_t* label;
  } rows[] = {
      {kBollinger, L"BB", L"GraphDSeriesBB", L"BB"},
      {kChandelierLong, L"Chandelier", L"GraphDSeriesChandelier", L"Chandelier-Long"},
      {kDonchian, L"Donchian", L"GraphDSeriesDonchian", L"Donchian"},
      {kIchimoku, L"Ichimoku", L"GraphDSeriesIchimoku", L"Ichimoku"},
      {kKeltner, L"Keltner", L"GraphDSeriesKeltner", L"Keltner"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(plat::to_utf8(r.tag));
    ASSERT_EQ(1, p->OnChartCommand(r.id));
    GraphDSeries* s = p->Series(r.tag);
    ASSERT_NE(nullptr, s);
    OscSeriesCore* core = OscCoreOf(s);
    ASSERT_NE(nullptr, core);
    EXPECT_EQ(std::wstring(r.cls), core->Row().seriesClass);
    EXPECT_TRUE(s->IsOverlay());
    EXPECT_TRUE(s->IsObjectEoD());
    s->RecalcDSet();
    auto* label = dynamic_cast<GraphLabel*>(s->SelectLabel(r.label, 0));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(1, label->IsOverlay());
    // The bars reached the overlay and its last bar has values.
    ASSERT_EQ(2600u, core->UnitItems(PU_DAILY).size());
    const OscItem* last = core->UnitItems(PU_DAILY).back();
    EXPECT_NE(M_MISSING, last->v[core->Row().main]);
    EXPECT_EQ(1, CountTag(p, r.tag));
  }
  ASSERT_EQ(1, p->OnChartCommand(kChandelierShort));
  EXPECT_EQ(3, p->Series(L"Chandelier")->GetDrawStyle());
  EXPECT_NE(nullptr, p->Series(L"Chandelier")->SelectLabel(L"Chandelier-Short", 0));

  // The last year on screen.
  const auto& items = p->PriceSeries()->GetGraphDSet();
  p->SetZoomPeriod(items[items.GetCount() - 250]->date, items[items.GetCount() - 1]->date);
  ASSERT_TRUE(p->PaintInto(W, H));
  plat::ImageCanvas shot(W, H);
  shot.pasteRect(p->Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, shot.writePng((dir / "price-overlays.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              shot.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/price-overlays.png"));
  }
  // The GDI lines are drawn in their exact colours: Keltner green, Chandelier blue and red.
  EXPECT_GT(Ink(shot, RGB(0, 150, 0), 0, W, 0, H), 200);
  EXPECT_GT(Ink(shot, RGB(0, 0, 255), 0, W, 0, H), 100);
  EXPECT_GT(Ink(shot, RGB(255, 0, 0), 0, W, 0, H), 100);

  // Off again: hidden, kept.
  for (const auto& r : rows) {
    if (r.id == kChandelierLong) continue;
    p->OnChartCommand(r.id);
    EXPECT_FALSE(p->Series(r.tag)->IsObjectEoD()) << plat::to_utf8(r.tag);
  }
}

// The adaptive and trend overlays on the same pane: each toggle makes its class, the ZigZag
// options reach the label through the pane's own label range, and the picture of all five (the
// last half year) goes to artefacts/adaptive-overlays.png and, with VANTELO_SCREENSHOTS set, to
// docs/screenshots/adaptive-overlays.png.
TEST_F(OHLCTest, PricePaneMakesTheAdaptiveOverlaysAndRoutesTheirLabelCommands) {
  plat::setUiFontFamily(L"DejaVu Sans");
  constexpr int W = 900, H = 320;
  TestOHLC* p = MakePane(node, true, 0);
  p->ProcessPendingEvents();
  GraphOHLCvsDSet* set = MakeWeekdayBars(2600);
  p->GetGraphForm()->LatchOHLCvsDSet(set);
  set->Release();
  const struct {
    UINT id;
    const wchar_t* tag;
    const wchar_t* cls;
    const wchar_t* label;
    int column;  // a value the last bars have
  } rows[] = {
      {kKaufman, L"Kaufman", L"GraphDSeriesKAMA", L"KAMA", kKamaValue},
      {kEhlersMAMA, L"EhlersMAMA", L"GraphDSeriesMAMA", L"MAMA", kMamaFama},
      {kSAR, L"SAR", L"GraphDSeriesSAR", L"SAR", kSarLevel},
      {kTDMA_A, L"TDMAI-A", L"GraphDSeriesTDMA", L"TDMAI-A", -1},
      {kZigZag, L"ZigZag", L"GraphDSeriesZigZag", L"ZigZag", -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(plat::to_utf8(r.tag));
    ASSERT_EQ(1, p->OnChartCommand(r.id));
    GraphDSeries* s = p->Series(r.tag);
    ASSERT_NE(nullptr, s);
    OscSeriesCore* core = OscCoreOf(s);
    ASSERT_NE(nullptr, core);
    EXPECT_EQ(std::wstring(r.cls), core->Row().seriesClass);
    EXPECT_TRUE(s->IsOverlay());
    EXPECT_TRUE(s->IsObjectEoD());
    s->RecalcDSet();
    auto* label = dynamic_cast<GraphLabel*>(s->SelectLabel(r.label, 0));
    ASSERT_NE(nullptr, label);
    EXPECT_TRUE(label->IsObjectEoD());
    ASSERT_EQ(2600u, core->UnitItems(PU_DAILY).size());
    if (r.column >= 0) { EXPECT_NE(M_MISSING, core->UnitItems(PU_DAILY).back()->v[r.column]); }
    EXPECT_EQ(1, CountTag(p, r.tag));
  }
  EXPECT_EQ(L"TDMAI-A(12,5,4)", State(p, kTDMA_A).text);
  // The TD series' node lies under the chart's item "TDMA".
  EXPECT_TRUE(p->r_GridProps().SelectItem(L"TDMA").SelectItem(L"TDMAI-A").IsField());

  // ZigZag's option items through the pane: "Percentage" clears "Absolute"; "Limit Low" toggles.
  auto* zz = dynamic_cast<GraphLabelOsc*>(p->Series(L"ZigZag")->SelectLabel(L"ZigZag", 0));
  ASSERT_NE(nullptr, zz);
  p->contextObject = zz;
  EXPECT_TRUE(State(p, 33060).enabled);
  ASSERT_EQ(1, p->OnChartCommand(33060));
  EXPECT_EQ(0x17u, static_cast<std::uint32_t>(zz->Param(1)));
  ASSERT_EQ(1, p->OnChartCommand(33058));
  EXPECT_EQ(0x13u, static_cast<std::uint32_t>(zz->Param(1)));
  ASSERT_EQ(1, p->OnChartCommand(33059));
  EXPECT_EQ(0x0Bu, static_cast<std::uint32_t>(zz->Param(1)));
  ASSERT_EQ(1, p->OnChartCommand(33058));
  ASSERT_EQ(1, p->OnChartCommand(33060));  // the picture shows leg percentages
  p->contextObject = nullptr;

  // The last half year on screen.
  const auto& items = p->PriceSeries()->GetGraphDSet();
  p->SetZoomPeriod(items[items.GetCount() - 130]->date, items[items.GetCount() - 1]->date);
  ASSERT_TRUE(p->PaintInto(W, H));
  plat::ImageCanvas shot(W, H);
  shot.pasteRect(p->Screen()->copyRect({0, 0, W, H}), {0, 0});
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, shot.writePng((dir / "adaptive-overlays.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              shot.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/adaptive-overlays.png"));
  }
  // The bullish TD runs of the rising stretch, in their pen's navy; the SAR circles in theirs.
  EXPECT_GT(Ink(shot, RGB(0, 0, 128), 0, W, 0, H), 20);
  EXPECT_GT(Ink(shot, RGB(0, 140, 140), 0, W, 0, H), 100);
}
