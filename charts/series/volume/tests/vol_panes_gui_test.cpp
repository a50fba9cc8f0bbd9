// The volume oscillators in real panes under a display: the price pane and the OBV, Chaikin, CMF,
// EFI, MFI and PVO panes made through the registry as a tab makes them and painted by their paint
// events. A right click on the OBV label runs "Signal Line" through the real pop-up; the labels'
// menus are the rows', and the OBV label's is the overlay one while its series is an overlay.
// The picture goes beside the test binary (artefacts/volume-oscillators.png); with
// VANTELO_SCREENSHOTS set it also replaces docs/screenshots/volume-oscillators.png.
#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/panes/indicatorpanes.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "charts/controls/tests/price_pane.h"
#include "charts/model/graphformgeom.h"
#include "charts/series/oscillators/tests/frame_fixture.h"
#include "charts/series/volume/rows/vol_rows.h"
#include "charts/testing/lineup.h"
#include "platform/canvas.h"
#include "platform/testing/wxtest.h"

#ifndef VANTELO_SOURCE_DIR
// Without a definition from the build, the docs path below is relative to the working directory.
#define VANTELO_SOURCE_DIR "."
#endif

namespace {

// The column is 260 + 6 x 130 = 1040 pixels high; of the 500 bars the panes show the last 150,
// indices 350 to 499.
constexpr int kW = 1000, kPrice = 260, kPane = 130, kBars = 500, kShown = 150;

class VolumePanesGui : public PaneTest {};

// Weekday bars with a volume that swells and ebbs, louder on big moves.
GraphOHLCvsDSet* VolumeBars(int bars) {
  // The caller gets a reference with the set and drops it with Release() once the series have it
  // attached.
  GraphOHLCvsDSet* set = GraphOHLCvsDSet::Factory(L"Sample");
  double close = 40;
  // A fixed seed gives the same bars on each run. The state wraps at 32 bits by unsigned
  // arithmetic; its upper 24 bits, which take longer to repeat than the low ones, become a value
  // from -0.5 up to but not including 0.5.
  std::uint32_t seed = 5353;
  auto noise = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  // i counts bars and day counts calendar days, so a skipped weekend moves the date on without
  // using up a bar.
  for (int i = 0, day = 0; i < bars; ++day) {
    const double date = 44200 + day;
    // Serial day 2 is a Monday, so remainders 5 and 6 are Saturday and Sunday: 44200 gives 0, and
    // 44205 and 44206 are the first days skipped.
    if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
    const double open = close * (1 + 0.01 * noise());
    close = std::max(1.0, open * (1 + 0.012 * std::sin(i * 0.05) + 0.03 * noise()));
    // noise() is at most 0.5 in size, so the wicks reach at most 0.5% beyond the body, and high
    // and low enclose open and close.
    const double high = std::max(open, close) * (1 + 0.01 * std::fabs(noise()));
    const double low = std::min(open, close) * (1 - 0.01 * std::fabs(noise()));
    const double move = std::fabs(close - open) / open;
    // The three factors are at least 0.4, 1 and 0.5, so volume stays at about 200,000 or more and
    // no bar drops out of a kernel for zero volume. A move of 1% multiplies it by 1.2.
    const double volume = std::floor(1e6 * (1.0 + 0.6 * std::sin(i * 0.07)) * (1.0 + 20.0 * move) * (1.0 + noise()));
    set->AppendOHLCvsDSet(date, L'D', open, high, low, close, std::max(0.0, volume), 0, 0);
    ++i;
  }
  return set;
}

std::vector<std::wstring> Texts(wxMenu* menu) {
  std::vector<std::wstring> out;
  for (wxMenuItem* it : menu->GetMenuItems()) out.push_back(it->IsSeparator() ? L"-" : it->GetItemLabelText().ToStdWstring());
  return out;
}

}  // namespace

TEST_F(VolumePanesGui, ColumnThroughTheRegistryAndTheSignalLineFromThePopup) {
  plat::setUiFontFamily(L"DejaVu Sans");
  // The order matters: types[i] becomes panes[i] and all[i + 1], and the code below picks OBV as
  // panes[0] and PVO as panes[5].
  const wchar_t* types[] = {L"OBV", L"Chaikin", L"CMF", L"EFI", L"MFI", L"PVO"};
  const int height = kPrice + 6 * kPane;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Volume oscillators", wxPoint(0, 0), wxSize(kW, height));
  auto* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, height));

  GraphObject root;
  QevmsgField rootNode(L"Tab"), node(L"Charts");
  root.CreateGridProps(nullptr, rootNode);
  GraphOHLCvsDSet* set = VolumeBars(kBars);

  auto* price = new ChartOHLCCtrl(L"OHLCv");
  tab.RegisterTarget(price, static_cast<short>(0xFF81));
  price->CreateGridProps(&root, node);
  price->SetPUnits(PU_DAILY);
  ASSERT_EQ(1, price->Create(0, RECT{0, 0, kW, kPrice}, panel, 20001));
  price->mainSeries->AttachOHLCvsDSet(set);
  price->mainSeries->SetPUnits(PU_DAILY);

  std::vector<ChartCtrl*> all{price};
  std::vector<IndicatorCtrl*> panes;
  int top = kPrice, id = 20002;
  for (const wchar_t* type : types) {
    ChartCtrl* c = CreateChartPane(type, type, PU_DAILY, &tab, &root, node, 0, RECT{0, top, kW, top + kPane}, panel,
                                   id++);
    auto* p = dynamic_cast<IndicatorCtrl*>(c);
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, p->GetHandle());
    GraphDSeries* s = p->OwnSeries();
    ASSERT_NE(nullptr, s);
    s->AttachOHLCvsDSet(set);
    s->SetRecalcMask(SERIES_RECALC_DATA, 0);
    s->RecalcDSet();
    s->SetPUnits(PU_DAILY);
    panes.push_back(p);
    all.push_back(p);
    top += kPane;
  }
  // The series keep the set from here on; the bars are read back through the price pane's series,
  // not through this pointer.
  set->Release();
  // The PVO's marks on, so that the picture shows its crossings.
  panes[5]->OwnSeries()->SetBuySignals(1);
  panes[5]->OwnSeries()->SetSellSignals(1);

  const auto& items = price->mainSeries->GetGraphDSet();
  // Bars 350 to 499, both ends included. Each pane gets the same two dates, so that a bar falls at
  // the same place in the whole column.
  const double from = items[kBars - kShown]->date, to = items[kBars - 1]->date;
  for (ChartCtrl* c : all) {
    c->GetGraphForm()->SelectAxis(L"Period")->SetScale(0, from, to);
    c->SetZoomPeriod(from, to);
  }
  frame->Show();
  frame->Layout();
  LineUpColumn(all);

  // A right click on the OBV label: its pop-up, "Signal Line" chosen; the signal line is drawn.
  IndicatorCtrl* obv = panes[0];
  for (ChartCtrl* c : all) c->Invalidate();
  // The label's rectangle is read next, so wait until each pane has been composed at least once
  // and at full width.
  ASSERT_TRUE(PumpUntil([&] {
    for (ChartCtrl* c : all)
      if (c->CompositionCount() == 0 || !c->Screen() || c->Screen()->width() != kW) return false;
    return true;
  }));
  GraphLabel* label = obv->OwnLabel();
  ASSERT_NE(nullptr, label);
  const CRect lr = label->GetObjectRect();
  ASSERT_GT(lr.Width() * lr.Height(), 0);
  const wxPoint screen = obv->ClientToScreen(wxPoint((lr.left + lr.right) / 2, (lr.top + lr.bottom) / 2));
  using Popdown = void (*)(void*);
  // Looked up among the libraries already loaded, so the test needs no GTK headers of its own.
  auto popdown = reinterpret_cast<Popdown>(dlsym(RTLD_DEFAULT, "gtk_menu_popdown"));
  ASSERT_NE(nullptr, popdown);
  wxTimer timer;
  bool shown = false;
  std::vector<std::wstring> offered;
  // The pop-up holds up OnContextMenuAt until it closes, so the choice has to come from a timer
  // started before it opens. Sending the menu event runs the command but leaves the menu open;
  // popdown then closes it and lets the call return.
  SetChartPopupHook([&](wxMenu& menu) {
    offered = Texts(&menu);
    timer.Bind(wxEVT_TIMER, [&menu, &shown, popdown](wxTimerEvent&) {
      shown = true;
      wxCommandEvent choose(wxEVT_MENU, CommandWxId(33134));
      choose.SetEventObject(&menu);
      menu.ProcessEvent(choose);
      popdown(menu.m_menu);
    });
    timer.StartOnce(200);
  });
  auto* signal = dynamic_cast<GraphDSeriesSignal*>(obv->OwnSeries());
  ASSERT_NE(nullptr, signal);
  // Off at the start, so the 1 expected afterwards can only come from the menu choice.
  ASSERT_EQ(0, signal->IsSignaline());
  obv->OnContextMenuAt(CPoint(screen.x, screen.y), false);
  // The hook refers to locals of this test and must not outlive them.
  SetChartPopupHook({});
  EXPECT_TRUE(shown);
  // The separators belong to the pop-up as shown; the label's own menu, checked in the test below,
  // has the four commands without them.
  EXPECT_EQ((std::vector<std::wstring>{L"Signal Line", L"-", L"Copy", L"Paste", L"-", L"Properties"}), offered);
  EXPECT_EQ(1, signal->IsSignaline());

  for (ChartCtrl* c : all) c->Invalidate();
  // Painting waits for the event loop, so counts taken after Invalidate() are still the old ones.
  // A higher count in each pane then means a picture made after the signal line was switched on.
  const std::vector<std::uint64_t> before = [&] {
    std::vector<std::uint64_t> n;
    for (ChartCtrl* c : all) n.push_back(c->CompositionCount());
    return n;
  }();
  ASSERT_TRUE(PumpUntil([&] {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i]->CompositionCount() == before[i]) return false;
    return true;
  }));

  // The picture of the column.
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
  ASSERT_EQ(plat::GpStatus::Ok, column.writePng((dir / "volume-oscillators.png").string()));
  // Only the variable's presence counts, even with an empty value. The docs folder must already
  // exist, as only the artefacts folder is created here.
  if (std::getenv("VANTELO_SCREENSHOTS")) {
    ASSERT_EQ(plat::GpStatus::Ok,
              column.writePng(std::string(VANTELO_SOURCE_DIR) + "/docs/screenshots/volume-oscillators.png"));
  }
  // Each pane drew something beyond its background: count the non-white pixels of its plot.
  for (std::size_t i = 1; i < all.size(); ++i) {
    // The inset of 2 pixels keeps the plot's edge out of the count. Every second pixel is sampled
    // both ways, so 100 hits stand for roughly 400 pixels.
    const CRect g = all[i]->GetGraphForm()->GetClientRectGraphOS();
    int ink = 0;
    for (int x = g.left + 2; x < g.right - 2; x += 2)
      for (int yy = g.top + 2; yy < g.bottom - 2; yy += 2)
        if ((all[i]->Screen()->pixel(x, yy) & 0xFFFFFF) != 0xFFFFFF) ++ink;
    EXPECT_GT(ink, 100) << plat::to_utf8(types[i - 1]);
  }

  // Targets leave the tab while the panes still exist.
  for (ChartCtrl* c : all) tab.RemoveTarget(c);
  // Destroy() on a frame only queues the deletion. Pumping until no top-level window is left lets
  // the panes go before root, which they were given as parent and which lives on this stack.
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

TEST(VolumeLabelMenus, RowsMenusAndTheOverlayPopupOfObv) {
  for (const OscRow* row : {&OscRow_OBV(), &OscRow_Chaikin(), &OscRow_CMF(), &OscRow_EFI(), &OscRow_MFI(),
                            &OscRow_PVO()}) {
    oscfix::Rig g(*row);
    g.Closes({10, 11});
    g.Recalc();
    wxMenu* menu = g.Label()->DoContextMenu(nullptr, CPoint());
    ASSERT_NE(nullptr, menu);
    std::vector<std::wstring> want;
    // An entry without text is a separator, written with the same mark that Texts() uses.
    for (const LabelMenuItem& it : row->menu) want.push_back(it.text ? it.text : L"-");
    EXPECT_EQ(want, Texts(menu)) << plat::to_utf8(row->shortName);
  }
  // OBV: popup 1 while its series is an overlay, popup 0 again when it is not; both kept.
  oscfix::Rig g(OscRow_OBV());
  g.Closes({10, 11});
  g.Recalc();
  wxMenu* plain = g.Label()->DoContextMenu(nullptr, CPoint());
  g.s->SetasOverlay(1);
  wxMenu* overlay = g.Label()->DoContextMenu(nullptr, CPoint());
  EXPECT_EQ((std::vector<std::wstring>{L"On Balance Volume (OBV)", L"Copy", L"Paste", L"Properties"}), Texts(overlay));
  ASSERT_NE(nullptr, overlay->FindItem(CommandWxId(33579)));
  g.s->SetasOverlay(0);
  // This compares pointers: the label must hand back the same menu object, not an equal new one.
  EXPECT_EQ(plain, g.Label()->DoContextMenu(nullptr, CPoint()));
  EXPECT_EQ((std::vector<std::wstring>{L"Signal Line", L"Copy", L"Paste", L"Properties"}), Texts(plain));
}
