// The volume and short-position panes under a display: a stored "OBV" switch brings the overlay
// back once the window's loop runs, and the picture of a price pane with the volume overlay and
// both price bands over a volume pane with on-balance volume and a short-position pane. The
// picture goes beside the test binary (artefacts/volume-panes.png); with VANTELO_SCREENSHOTS set
// it also replaces docs/screenshots/volume-panes.png.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/frame.h>
#include <wx/panel.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/volumepanes.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/model/graphformgeom.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/volume/bands/graphdseriespbands.h"
#include "charts/series/volume/bars/graphdseriesshorts.h"
#include "charts/series/volume/bars/graphdseriesvolume.h"
#include "charts/testing/lineup.h"
#include "platform/canvas.h"
#include "platform/testing/wxtest.h"

#ifndef VANTELO_SOURCE_DIR
// Without a path from the build, the screenshot is written relative to the working directory.
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

// The picture is 1000 by 320 + 2 * 150 = 620 pixels and shows the last 120 of 400 bars.
constexpr int kW = 1000, kPrice = 320, kPane = 150, kBars = 400, kShown = 120;

class VolBarsGui : public PaneTest {};

// Weekday bars whose volume swells on big moves, with short positions reported weekly that
// drift up and down.
GraphOHLCvsDSet* Bars(int bars) {
  // The caller owns the returned reference and releases it after the panes have attached the set.
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  double close = 40, shorts = 5.0e5;
  std::uint32_t seed = 5454;
  auto noise = [&] {
    // A congruential generator on unsigned arithmetic, which wraps by definition. The fixed seed
    // gives the same bars on each run. The upper 24 bits are scaled to -0.5 up to, but not
    // including, 0.5.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 0, day = 0; i < bars; ++day) {
    const double date = 44200 + day;
    // Day 44200 is a Monday and gives remainder 0, so 5 and 6 are the weekend. Skipping moves the
    // day on but not i, so the set ends with exactly `bars` weekday bars.
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close * (1 + 0.01 * noise());
    close = std::max(1.0, open * (1 + 0.012 * std::sin(i * 0.04) + 0.03 * noise()));
    const double high = std::max(open, close) * (1 + 0.01 * std::fabs(noise()));
    const double low = std::min(open, close) * (1 - 0.01 * std::fabs(noise()));
    const double move = std::fabs(close - open) / open;
    // A 2% move between open and close multiplies the volume by 1 + 20 * 0.02 = 1.4. The slow wave
    // and the noise each scale it by between 0.5 and 1.5.
    const double volume = std::floor(1e6 * (1.0 + 0.5 * std::sin(i * 0.07)) * (1.0 + 20.0 * move) * (1.0 + noise()));
    // The position changes on every fifth bar and is repeated in between, like a weekly report; it
    // never falls below 100,000.
    if (i % 5 == 0) shorts = std::max(1e5, shorts * (1 + 0.08 * std::sin(i * 0.09) + 0.1 * noise()));
    // The share is in thousandths of a percent of 50 million shares: 500,000 short gives 1000,
    // which is 1%.
    const std::int32_t share = static_cast<std::int32_t>(shorts / 5e7 * 1e5);
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, std::max(0.0, volume), shorts, share);
    ++i;
  }
  return set;
}

// The set must be attached before the recalculation, and the recalculation asked for by the mask
// before RecalcDSet runs.
void Compute(IndicatorCtrl* p, GraphOHLCvsDSet* set) {
  GraphDSeries* s = p->OwnSeries();
  s->AttachOHLCvsDSet(set);
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  s->SetPUnits(PU_DAILY);
}

}  // namespace

TEST_F(VolBarsGui, StoredOBVComesBackAfterTheLoopRuns) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Volume", wxPoint(0, 0), wxSize(600, 200));
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(600, 200));
  GraphObject root;
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  std::int32_t one = 1;
  // The switch is stored under the item "Vol", the same name that is passed to CreateChartPane
  // below.
  node.DeclareItem(L"Vol").DeclareItem(L"OBV", QevmsgData(&one, sizeof one, hvx::kInt32));
  GraphOHLCvsDSet* set = Bars(60);
  ChartCtrl* c = CreateChartPane(L"Volume", L"Vol", PU_DAILY, &tab, &root, node, 0, RECT{0, 0, 600, 200}, panel, 20001);
  auto* p = dynamic_cast<ChartVolumeCtrl*>(c);
  ASSERT_NE(nullptr, p);
  ASSERT_NE(nullptr, p->GetHandle());
  Compute(p, set);
  set->Release();
  // The command is queued, not run inside Create.
  EXPECT_EQ(0, p->OBVSwitch());
  EXPECT_EQ(nullptr, p->GetGraphForm()->SelectDSeries(L"OBV"));
  frame->Show();
  // The event loop has to turn for the queued command to run, so the test pumps until the overlay
  // exists.
  ASSERT_TRUE(PumpUntil([&] { return p->GetGraphForm()->SelectDSeries(L"OBV") != nullptr; }));
  EXPECT_EQ(1, p->OBVSwitch());
  ASSERT_NE(nullptr, p->GetGraphForm()->SelectAxis(L"OBV"));
  EXPECT_TRUE(p->GetGraphForm()->SelectAxis(L"OBV")->IsObjectEoD());
  EXPECT_EQ(nullptr, p->GetGraphForm()->SelectAxis(L"Right"));
  // Re-latching a new data set refreshes the overlay: the form hands the set to every series.
  GraphOHLCvsDSet* more = Bars(80);
  p->GetGraphForm()->LatchOHLCvsDSet(more);
  more->Release();
  auto* obv = dynamic_cast<GraphDSeries*>(p->GetGraphForm()->SelectDSeries(L"OBV"));
  obv->SetRecalcMask(SERIES_RECALC_DATA, 0);
  obv->RecalcDSet();
  EXPECT_EQ(80, obv->GetBarCount(PU_DAILY));
  // The pane leaves the tab's targets while it still exists; destroying the frame takes its child
  // windows with it.
  tab.RemoveTarget(p);
  frame->Destroy();
  // Destroying a top-level window is deferred in wxWidgets, so the loop runs until the window list
  // is empty and nothing is left over for the next test.
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

TEST_F(VolBarsGui, PriceWithVolumeAndBandsOverVolumeWithOBVAndShorts) {
  plat::setUiFontFamily(L"DejaVu Sans");
  const int height = kPrice + 2 * kPane;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Volume panes", wxPoint(0, 0), wxSize(kW, height));
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, height));
  GraphObject root;
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  GraphOHLCvsDSet* set = Bars(kBars);

  auto* price = new ChartOHLCCtrl(L"OHLCv");
  tab.RegisterTarget(price, static_cast<short>(0xFF81));
  price->CreateGridProps(&root, node);
  price->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, price->Create(0, RECT{0, 0, kW, kPrice}, panel, 20001));
  price->mainSeries->AttachOHLCvsDSet(set);
  price->mainSeries->SetPUnits(PU_DAILY);
  for (UINT id : {ohlccmd::kVolume, ohlccmd::kPBV, ohlccmd::kPBS}) price->OnChartCommand(id);
  for (const wchar_t* tag : {L"Volume", L"PBV", L"PBS"}) {
    GraphDSeries* s = price->Series(tag);
    ASSERT_NE(nullptr, s) << plat::to_utf8(tag);
    // A series that already received bars from its pane keeps them; an empty one is given the set
    // here.
    if (s->GetCount_() == 0) s->AttachOHLCvsDSet(set);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
  }

  std::vector<ChartCtrl*> all{price};
  std::vector<IndicatorCtrl*> panes;
  int top = kPrice, id = 20002;
  for (const wchar_t* type : {L"Volume", L"Shorts"}) {
    ChartCtrl* c = CreateChartPane(type, type, PU_DAILY, &tab, &root, node, 0, RECT{0, top, kW, top + kPane}, panel,
                                   id++);
    auto* p = dynamic_cast<IndicatorCtrl*>(c);
    ASSERT_NE(nullptr, p);
    Compute(p, set);
    panes.push_back(p);
    all.push_back(p);
    top += kPane;
  }
  set->Release();
  auto* volume = dynamic_cast<ChartVolumeCtrl*>(panes[0]);
  volume->OnOBV();
  ASSERT_NE(nullptr, volume->GetGraphForm()->SelectDSeries(L"OBV"));
  dynamic_cast<GraphLabelVolume*>(volume->OwnLabel())->SetShorts(1);

  const auto& items = price->mainSeries->GetGraphDSet();
  // Items 280 to 399. The panes share these dates, so the same bar can stand at the same place in
  // the whole column.
  const double from = items[kBars - kShown]->date, to = items[kBars - 1]->date;
  for (ChartCtrl* c : all) {
    c->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
    c->SetZoomPeriod(from, to);
  }
  frame->Show();
  frame->Layout();
  LineUpColumn(all);
  for (ChartCtrl* c : all) c->Invalidate();
  // A pane counts as ready once it has composed a picture at the full width of 1000 pixels; an
  // earlier, narrower one would leave a gap in the column.
  ASSERT_TRUE(PumpUntil([&] {
    for (ChartCtrl* c : all)
      if (c->CompositionCount() == 0 || !c->Screen() || c->Screen()->width() != kW) return false;
    return true;
  }));
  // A second paint: the labels are laid out by the sizes the first one measured.
  std::vector<std::uint64_t> before;
  for (ChartCtrl* c : all) {
    // The count is noted before the repaint is asked for, so any later difference shows that a new
    // picture was made.
    before.push_back(c->CompositionCount());
    c->Invalidate();
  }
  ASSERT_TRUE(PumpUntil([&] {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i]->CompositionCount() == before[i]) return false;
    return true;
  }));
  // The bands were made for the range on show.
  auto* pbv = dynamic_cast<GraphDSeriesPBands*>(price->Series(L"PBV"));
  ASSERT_NE(nullptr, pbv);
  EXPECT_EQ(20u, pbv->Bands().size());

  plat::ImageCanvas column(kW, height);
  column.fillSolidRect({0, 0, kW, height}, RGB(255, 255, 255));
  int y = 0;
  for (ChartCtrl* c : all) {
    // Each pane is pasted at the running height, so the pictures join without gaps on the white
    // ground.
    const int h = c->Screen()->height();
    column.pasteRect(c->Screen()->copyRect({0, 0, kW, h}), {0, y});
    y += h;
  }
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, column.writePng((dir / "volume-panes.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok, column.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/volume-panes.png"));
  }
  // The price pane, index 0, is left out. Sampling every second pixel two pixels inside the graph
  // keeps the border from counting as ink, and the mask drops the alpha byte, so any colour but
  // white counts.
  for (std::size_t i = 1; i < all.size(); ++i) {
    const CRect g = all[i]->GetGraphForm()->GetClientRectGraphOS();
    int ink = 0;
    for (int x = g.left + 2; x < g.right - 2; x += 2)
      for (int yy = g.top + 2; yy < g.bottom - 2; yy += 2)
        if ((all[i]->Screen()->pixel(x, yy) & 0xFFFFFF) != 0xFFFFFF) ++ink;
    EXPECT_GT(ink, 100) << i;
  }
  for (ChartCtrl* c : all) tab.RemoveTarget(c);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
