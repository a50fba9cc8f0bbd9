// The stack view in a frame over a generated store: a price pane and two more panes laid out by
// the layout table, the workspace triggers on its item, and a stack notice from a worker thread.
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/charts/panewarmup.h"
#include "app/charts/stackview.h"
#include "app/charts/tests/doc_fixture.h"
#include "charts/controls/chartohlcctrl.h"
#include "charts/controls/tests/price_pane.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"

using namespace chartstest;

namespace {

class MainTarget : public ZypeerTarget {};

// A pane with a daily price form.
class FormPane : public ChartCtrl {
 public:
  explicit FormPane(const wchar_t* name) : ChartCtrl(L"Test", name) {}
};

}  // namespace

class ViewGuiTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    CleanupZypmsg();
    StartupZypmsg(64);
    hubThread = hub.SpawnHub();
    ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    SetZypmsgUiThread(ui);
    hub.RegisterTarget(&main, 1);
    shell.main = &main;
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    doc.reset();
    hub.RemoveTarget(&main);
    CloseZypmsgPump();
    hub.CloseHub();
    hubThread.join();
    CleanupZypmsg();
    DocTest::TearDown();
  }
  bool PumpFor(const std::function<bool()>& done) {
    return PumpUntil([&] {
      std::uint32_t sig = 0;
      PumpZypmsg(5, sig);
      return done();
    });
  }
  // What a derived tab does at its initial update, with a price pane and two form panes of
  // reference heights 2:1:1.
  void OpenTab() {
    item.Seat(Item(L"Tab Chart", PathOf(generated.sets[0])));
    item.r_Attr().DeclareItem(L"Description", QevmsgData(L"Two years of S0"));
    doc = Open(item);
    frame = new wxFrame(nullptr, wxID_ANY, "Chart tab", wxPoint(0, 0), wxSize(900, 700));
    view = new CStackView;
    ASSERT_TRUE(view->Create(frame, doc.get()));
    view->OnInitialUpdate();
    doc->m_strTabKind = L"$COHLCvsChartView";
    view->ChartSettings().Seat(item);
    QevmsgField settings = item.r_Attr().DeclareItem(L"CTabViewChartOHLCvs");
    view->AttachViewConfig(settings);
    view->m_stackTypeID.Bind(settings.r_Attr().DeclareItem(L"StackTypeID", QevmsgData(std::uint32_t(33001))));
    GraphOHLCvsDSet* set = doc->DSeriesDSetFactory(view->Legend(), 0);
    view->Stack().LatchOHLCvsDSet(set);
    view->ResolveStockDetails();

    node = QevmsgField(L"Charts");
    auto* price = new ChartOHLCCtrl(L"OHLCv");
    view->Stack().RegisterTarget(price, 1);
    price->CreateGridProps(view, node);
    price->SetPUnits(PU_DAILY);
    ASSERT_EQ(1, price->Create(0, RECT{0, 0, 900, 200}, view, 11));
    view->Stack().AddTailChartCtrl(price);
    for (int i = 0; i < 2; ++i) {
      auto* pane = new FormPane(i ? L"Lower" : L"Middle");
      view->Stack().RegisterTarget(pane, static_cast<short>(2 + i));
      ASSERT_EQ(1, pane->Create(L"Test", i ? L"Lower" : L"Middle", 0, RECT{0, 0, 900, 100}, view, 12 + i, nullptr));
      QevmsgField chart(L"Chart");
      pane->AttachForm(MakePriceForm(900, 100, chart));
      view->Stack().AddTailChartCtrl(pane);
    }
    frame->Show();
    view->SetSize(frame->GetClientSize());
    view->SetPeriodUnits(5);
    view->RecalcLayout(0xFFFFFFFFu, 1);
    // the price tab's zoom window: the last half year of days
    const double last = view->DateLimitsOf().last[5];
    price->SetZoomPeriod(last - 182, last);
    view->RecalcLayout(0xFFFFFFFFu, 1);
    view->Refresh();
    price->Refresh();
    PumpOnce();
  }

  peertest::PlainHub hub{L"Host"};
  std::thread hubThread;
  std::uint32_t ui = 0;
  MainTarget main;
  QevmsgField item, node;
  std::unique_ptr<CWSChartsDoc> doc;
  wxFrame* frame = nullptr;
  CStackView* view = nullptr;
};

TEST_F(ViewGuiTest, PanesSitWhereTheLayoutSays) {
  OpenTab();
  ASSERT_EQ(3u, view->Stack().ShownCharts().size());
  charts::StackLayoutIn in;
  in.clientWidth = view->GetClientSize().x;
  in.clientHeight = view->GetClientSize().y;
  in.legend = true;
  in.legendHeight = 40;
  in.referenceHeights = {200, 100, 100};
  charts::StackLayoutOut want;
  // the frame sizes the view when it is shown; the relayout that follows comes through the queue
  auto placed = [&] {
    in.clientWidth = view->GetClientSize().x;
    in.clientHeight = view->GetClientSize().y;
    want = charts::LayoutStack(in);
    for (std::size_t i = 0; i < 3; ++i) {
      const plat::Rect& r = want.controls[i];
      if (view->Stack().ShownCharts()[i]->GetRect() != wxRect(r.left, r.top, r.width(), r.height())) return false;
    }
    return true;
  };
  PumpFor(placed);
  ASSERT_GT(in.clientHeight, 300);
  const wxRect legend = view->Legend()->GetRect();
  EXPECT_EQ(wxRect(0, 0, in.clientWidth, 40), legend);
  for (std::size_t i = 0; i < 3; ++i) {
    const plat::Rect& r = want.controls[i];
    EXPECT_EQ(wxRect(r.left, r.top, r.width(), r.height()), view->Stack().ShownCharts()[i]->GetRect()) << i;
  }
  EXPECT_EQ(L"S0", view->Legend()->Code());
  EXPECT_EQ(L"Stock 0", view->Legend()->StockName());
  EXPECT_EQ(L"Two years of S0", view->Legend()->ChartDescription());
  EXPECT_EQ(5, view->PeriodUnits());
  EXPECT_GT(view->DateLimitsOf().last[5], view->DateLimitsOf().first[5]);
  EXPECT_GT(view->PlotWidth(), 0);
  // the period nodes under "PeriodUnits"
  EXPECT_FALSE(view->PeriodNode().IsVoid());
  EXPECT_EQ(std::wstring(L"Day"), view->PeriodNode().c_name());
  view->SetPeriodUnits(9);
  EXPECT_EQ(4, view->PeriodUnits());
  EXPECT_EQ(std::wstring(L"Week"), view->PeriodNode().c_name());
  view->SetPeriodUnits(5);

  // the tab's own paint lets the panes paint: the price pane composes its candles
  ASSERT_TRUE(PumpFor([&] { return view->Stack().ShownCharts()[0]->CompositionCount() > 0; }));

  if (const char* shot = std::getenv("CHARTTAB44_SHOT")) {
    PumpUntil([] { return false; }, 1500);
    std::system((std::string("import -window root ") + shot).c_str());
  }
}

TEST_F(ViewGuiTest, WorkspaceTriggersRefreshAndClose) {
  OpenTab();
  ASSERT_EQ(doc->Stack(), &view->Stack()) << "the view shows a stack of its own, not its document's";
  ZypmsgMgr* ws = workspace.get();
  ASSERT_TRUE(ws->CreateTrigger(2 | 4, view->GetSafeHwnd(), item.GetZypos()));
  GraphOHLCvsDSet* before = doc->MainDSet();
  ASSERT_EQ(before, view->Stack().GetOHLCvsDSet());

  // another item's update leaves the tab alone
  QevmsgField other = Item(L"Other", PathOf(generated.sets[1]));
  ASSERT_TRUE(ws->CreateTrigger(2, view->GetSafeHwnd(), other.GetZypos()));
  ws->TriggerUPDATE(other);
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(before, doc->MainDSet());

  // its own item's update rebuilds the set and latches it
  item.r_Attr().DeclareItem(L"DataSetPath", QevmsgData(PathOf(generated.sets[2])), 1);
  ws->TriggerUPDATE(item);
  ASSERT_TRUE(PumpFor([&] { return doc->MainDSet() != before; }));
  EXPECT_EQ(doc->MainDSet(), view->Stack().GetOHLCvsDSet());
  EXPECT_EQ(L"S2", doc->MainDSet()->GetOHLCvsDSetname());

  // the item deleted: the tab's frame closes
  ws->TriggerDELETE(item);
  ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }));
  frame = nullptr;
  // the stack's panes and root were the view's: the document keeps no stack past it
  EXPECT_EQ(nullptr, doc->Stack());
}

TEST_F(ViewGuiTest, StackNoticeFromAWorkerRunsOnTheGuiThread) {
  OpenTab();
  const std::uint32_t sink = view->StackSink();
  ASSERT_NE(0u, sink);
  std::atomic<int> posted{0};
  std::thread worker([&] {
    CreateZypmsgPump(hub.GetHubID(), L"Worker", nullptr);
    posted += PostZypmsgSink(sink, CSTK_DTOOL, nullptr, 1, 64);
    CloseZypmsgPump();
  });
  worker.join();
  EXPECT_GE(posted.load(), 1);  // the view and the panes take 2827
  ASSERT_TRUE(PumpFor([&] { return view->Modes().dtoolKind == 64; }));
  EXPECT_EQ(plat::thread_id(), view->LastNoticeThread());

  // Escape with a tool armed is taken and disarms through the sink
  EXPECT_TRUE(view->PreTranslateKey(WXK_ESCAPE));
  ASSERT_TRUE(PumpFor([&] { return view->Modes().dtoolKind == 0; }));
  EXPECT_FALSE(view->PreTranslateKey(WXK_ESCAPE));
}

// A notice the hub has handed to the view's window and the window has not taken yet is released
// when the view closes: left in the window's queue it would count against the messaging's budget
// for the rest of the run, and every "until the program is quiet" would wait on it.
TEST_F(ViewGuiTest, NoticesHandedToAViewThatClosesAreReleased) {
  OpenTab();
  ASSERT_TRUE(PumpFor([] { return GetZypmsgCount(0xFFFFFFFFu) == 0; })) << "quiet before the notice";
  const std::uint32_t sink = view->StackSink();
  std::thread worker([&] {
    CreateZypmsgPump(hub.GetHubID(), L"Worker", nullptr);
    EXPECT_GE(PostZypmsgSink(sink, CSTK_DTOOL, nullptr, 1, 64), 1);
    CloseZypmsgPump();
  });
  worker.join();
  // the hub takes it off its queue and hands it to the view's window; no window events run
  const std::uint64_t end = plat::tick_ms() + 10000;
  while ((GetZypmsgCount(hub.GetHubID()) != 0 || GetZypmsgCount(0xFFFFFFFFu) == 0) && plat::tick_ms() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(0u, GetZypmsgCount(hub.GetHubID()));
  ASSERT_GE(GetZypmsgCount(0xFFFFFFFFu), 1u) << "the notice waits in the view's window";
  delete view;
  view = nullptr;
  EXPECT_TRUE(PumpFor([] { return GetZypmsgCount(0xFFFFFFFFu) == 0; })) << GetZypmsgCount(0xFFFFFFFFu) << " left";
}

// The idle preparation uploads pane-sized images to an off-screen surface of the window's display
// and makes a scrolled child: the window keeps the pixels it shows and no child stays; a hidden
// window or an empty area is no occasion, and only the first real call works.
TEST(PaneWarmup, LeavesTheWindowAsItShowsAndWorksOnce) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "warm", wxPoint(0, 0), wxSize(320, 200));
  bool painted = false;
  frame->Bind(wxEVT_PAINT, [&](wxPaintEvent&) {
    wxPaintDC dc(frame);
    dc.SetBackground(wxBrush(wxColour(0, 0, 255)));
    dc.Clear();
    painted = true;
  });
  auto* hidden = new wxFrame(nullptr, wxID_ANY, "hidden");
  EXPECT_EQ(0.0, charts::WarmPanePainting(hidden, wxSize(320, 200)));
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return painted; }));
  for (int i = 0; i < 10; ++i) PumpOnce();
  EXPECT_EQ(0.0, charts::WarmPanePainting(frame, wxSize(0, 200)));
  const std::size_t children = frame->GetChildren().size();
  EXPECT_GT(charts::WarmPanePainting(frame, frame->GetClientSize()), 0.0);
  EXPECT_EQ(children, frame->GetChildren().size());
  EXPECT_EQ(0.0, charts::WarmPanePainting(frame, frame->GetClientSize()));
  // as the screen shows it now, without a repaint in between
  painted = false;
  const wxRect rect(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
  wxBitmap shot(rect.width, rect.height);
  {
    wxMemoryDC mem(shot);
    wxScreenDC screen;
    mem.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  }
  EXPECT_FALSE(painted);
  const wxImage image = shot.ConvertToImage();
  int other = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (image.GetRed(x, y) != 0 || image.GetGreen(x, y) != 0 || image.GetBlue(x, y) != 255) ++other;
  EXPECT_EQ(0, other) << "of " << rect.width << " x " << rect.height;
  hidden->Destroy();
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
}
