// The point-and-figure pane under a display, made as its tab makes it from settings that hold both
// band switches: the bands come back once the event loop runs, the volume band first. A right
// click on the "PBV" label chooses that label's own menu, and its "PBV" item switches the band
// off. The picture (boxes with both bands over a WmR and a STO pane) goes beside the test binary
// (artefacts/pfigure-pane.png); with VANTELO_SCREENSHOTS set it also replaces
// docs/screenshots/pfigure-pane.png.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/frame.h>
#include <wx/panel.h>

#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/panes/pfigurepane.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/model/graphformgeom.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/volume/bands/graphdseriespbands.h"
#include "charts/testing/lineup.h"
#include "platform/canvas.h"
#include "platform/testing/wxtest.h"

#ifndef VANTELO_SOURCE_DIR
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

constexpr int kW = 1000, kPF = 400, kPane = 160, kBars = 900;

class PFigureGui : public PaneTest {};

// The pane of the tab, noting the order in which the band toggles ran.
class NotingPFigure : public ChartPFigureCtrl {
 public:
  using ChartPFigureCtrl::ChartPFigureCtrl;
  std::vector<UINT> toggles;
  void BuildCommandTable(ChartCommandTable& t) override {
    t.Add(ID_PFIGURE_PBV, [this](UINT id) {
      toggles.push_back(id);
      OnPricebyVolume();
    });
    t.Add(ID_PFIGURE_PBS, [this](UINT id) {
      toggles.push_back(id);
      OnPricebyShorts();
    });
    ChartPFigureCtrl::BuildCommandTable(t);
  }
};

// Weekday bars trending up and down, with volume swelling on big moves and weekly short positions.
GraphOHLCvsDSet* Bars(int bars) {
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  double close = 40, shorts = 5.0e5;
  std::uint32_t seed = 777;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 0, day = 0; i < bars; ++day) {
    const double date = 44200 + day;
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close * (1 + 0.01 * noise());
    close = std::max(1.0, open * (1 + 0.004 * std::sin(i * 0.03) + 0.02 * noise()));
    const double high = std::max(open, close) * (1 + 0.01 * std::fabs(noise()));
    const double low = std::min(open, close) * (1 - 0.01 * std::fabs(noise()));
    const double volume = std::floor(1e6 * (1.0 + 0.5 * std::sin(i * 0.07)) * (1.0 + 20.0 * std::fabs(close - open) / open));
    if (i % 5 == 0) shorts = std::max(1e5, shorts * (1 + 0.08 * std::sin(i * 0.09) + 0.1 * noise()));
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, volume, shorts, static_cast<std::int32_t>(shorts / 500));
    ++i;
  }
  return set;
}

void Feed(IndicatorCtrl* p, GraphOHLCvsDSet* set) {
  GraphDSeries* s = p->OwnSeries();
  s->AttachOHLCvsDSet(set);
  s->SetRecalcMask(SERIES_RECALC_DATA, 0);
  s->RecalcDSet();
  s->SetPUnits(PU_DAILY);
}

}  // namespace

TEST_F(PFigureGui, StoredBandsComeBackVolumeFirstAndThePBVLabelShowsItsOwnMenu) {
  plat::setUiFontFamily(L"DejaVu Sans");
  const int height = kPF + 2 * kPane;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Point and figure", wxPoint(0, 0), wxSize(kW, height));
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, height));

  GraphObject root;
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  QevmsgField stored = node.DeclareItem(L"PFigure", QevmsgData(L"PFigure", hvx::kWText2));
  std::int32_t one = 1;
  stored.DeclareItem(L"DSeriesPBV", QevmsgData(&one, sizeof one, hvx::kInt32));
  stored.DeclareItem(L"DSeriesPBS", QevmsgData(&one, sizeof one, hvx::kInt32));
  GraphOHLCvsDSet* set = Bars(kBars);

  // As the tab does: name, unit, registration, settings, window.
  auto* pf = new NotingPFigure(L"PFigure");
  pf->SetPUnits(PU_DAILY);
  tab.RegisterTarget(pf, static_cast<short>(0xFF81));
  pf->CreateGridProps(&root, node);
  ASSERT_EQ(1, pf->Create(0, RECT{0, 0, kW, kPF}, panel, 20001));
  // Cleared at once: the posted toggles set them again.
  EXPECT_EQ(0, pf->PBVFlag());
  EXPECT_EQ(0, pf->PBSFlag());
  Feed(pf, set);
  pf->SetGridSize(10);

  std::vector<ChartCtrl*> all{pf};
  int top = kPF, id = 20002;
  for (const wchar_t* type : {L"WmR", L"STO"}) {
    auto* p = dynamic_cast<IndicatorCtrl*>(
        CreateChartPane(type, type, PU_DAILY, &tab, &root, node, 0, RECT{0, top, kW, top + kPane}, panel, id++));
    ASSERT_NE(nullptr, p);
    Feed(p, set);
    all.push_back(p);
    top += kPane;
  }
  set->Release();

  ASSERT_TRUE(PumpUntil([&] { return pf->PBVFlag() && pf->PBSFlag(); }));
  EXPECT_EQ((std::vector<UINT>{ID_PFIGURE_PBV, ID_PFIGURE_PBS}), pf->toggles);
  GraphDSeriesPFigure* s = pf->PriceSeries();
  EXPECT_TRUE(s->IsPriceByVolume());
  EXPECT_TRUE(s->IsPriceByShorts());
  EXPECT_EQ(1, pf->r_GridProps().SelectItem(L"DSeriesPBV").c_int());

  // The tab's zoom: every column and every box row, the boxes sized to fit the rows; the other
  // panes show the last months.
  s->RecalcDSet();
  double low = 1e300, high = -1e300;
  for (std::size_t i = 0; i < static_cast<std::size_t>(s->GetCount_()); ++i)
    if (const PFigureItem* it = s->Item(i); it->nPUnits == PU_DAILY && it->box != GDSET_MISSING) {
      low = std::min(low, it->box);
      high = std::max(high, it->box);
    }
  ASSERT_LT(low, high);
  pf->SetGridSize(static_cast<unsigned>(std::clamp(330.0 / (high - low + 3), 6.0, 16.0)));
  s->RecalcDSet();
  pf->SetZoomPeriod(s->ValueXmin() - 1, s->ValueXmax() + 1, low - 1.5, high + 1.5);
  const auto& items = dynamic_cast<IndicatorCtrl*>(all[1])->OwnSeries()->GetGraphDSet();
  const double from = items[items.GetCount() - 160]->date, to = items[items.GetCount() - 1]->date;
  for (std::size_t i = 1; i < all.size(); ++i) {
    all[i]->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
    all[i]->SetZoomPeriod(from, to);
  }
  LineUpColumn(all);
  // The price axis has room for its row prices, left of a plot lined up with the other panes'.
  GraphAxis* price = pf->GetGraphForm()->SelectAxis(L"Price");
  ASSERT_NE(nullptr, price);
  EXPECT_GT(price->GetAxisGeometry()[axisgeo::kLabelBand], 0);
  const int plotLeft = pf->GetGraphForm()->GetClientRectGraphIS().left;
  EXPECT_GT(plotLeft, price->GetAxisGeometry()[axisgeo::kLabelBand]);
  for (ChartCtrl* c : all) EXPECT_EQ(plotLeft, c->GetGraphForm()->GetClientRectGraphIS().left);
  frame->Show();
  frame->Layout();
  for (ChartCtrl* c : all) c->Invalidate();
  ASSERT_TRUE(PumpUntil([&] {
    for (ChartCtrl* c : all)
      if (c->CompositionCount() == 0 || !c->Screen() || c->Screen()->width() != kW) return false;
    return true;
  }));

  plat::ImageCanvas column(kW, height);
  column.fillSolidRect({0, 0, kW, height}, RGB(255, 255, 255));
  int y = 0;
  for (ChartCtrl* c : all) {
    const int h = c->Screen()->height();
    column.pasteRect(c->Screen()->copyRect({0, 0, kW, h}), {0, y});
    y += h;
  }
  const auto dir = std::filesystem::path(::testing::internal::GetArgvs()[0]).parent_path() / "artefacts";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(plat::GpStatus::Ok, column.writePng((dir / "pfigure-pane.png").string()));
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              column.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/pfigure-pane.png"));
  }

  // A right click on the "PBV" label: its own menu, not pop-up 0.
  auto* pbv = dynamic_cast<GraphLabelPBands*>(pf->GetGraphForm()->SelectLabel(L"PBV", nullptr));
  ASSERT_NE(nullptr, pbv);
  const CRect lr = pbv->GetObjectRect();
  ASSERT_GT(lr.Width() * lr.Height(), 0);
  ChartMenu menu;
  EXPECT_EQ(PaneMenu::LabelOwn, pf->ContextMenuAt(CPoint((lr.left + lr.right) / 2, (lr.top + lr.bottom) / 2), false, menu));
  EXPECT_EQ(pbv, pf->contextObject);
  // Its "PBV" item carries the toggle: the band goes off.
  pf->OnChartCommand(ID_PFIGURE_PBV);
  EXPECT_EQ(0, pf->PBVFlag());
  EXPECT_FALSE(s->IsPriceByVolume());
  EXPECT_EQ(1, pf->PBSFlag());

  for (ChartCtrl* c : all) tab.RemoveTarget(c);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
