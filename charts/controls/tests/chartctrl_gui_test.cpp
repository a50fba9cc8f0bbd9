// Windowed panes: notices posted from another thread are handled on the user-interface thread,
// by a pane and by the legend; the horizontal wheel reaches the pane's parent.
#include <wx/frame.h>
#include <wx/panel.h>

#include <atomic>
#include <thread>

#include "charts/controls/graphlegend.h"
#include "charts/controls/tests/ctrl_fixture.h"
#include "platform/testing/wxtest.h"

namespace {

// Handling the inspect notice makes the pane register for CSTK_CURSOR at the driver's sink, so the
// thread noted here is the one that ran the handler. The other registrations made at creation are
// filtered out by the code.
class ThreadNotingPane : public RecordingCtrl {
 public:
  int SinkRegister(std::uint32_t sink, std::uint32_t code) override {
    if (code == CSTK_CURSOR) threads.push_back(plat::thread_id());
    return RecordingCtrl::SinkRegister(sink, code);
  }
  std::vector<std::uint32_t> threads;
};

class ThreadNotingLegend : public GraphLegend {
 public:
  ThreadNotingLegend() : GraphLegend(1) {}
  // The legend's thread is noted when it asks for a repaint. That can happen more than once, so
  // the test checks each entry instead of expecting one.
  void Invalidate(BOOL erase) override {
    threads.push_back(plat::thread_id());
    GraphLegend::Invalidate(erase);
  }
  std::vector<std::uint32_t> threads;
};

}  // namespace

TEST(PaneGui, NoticesFromAnotherThreadRunOnTheUserInterfaceThread) {
  CleanupZypmsg();
  StartupZypmsg(64);
  peertest::PlainHub hub{L"Host"};
  std::thread th = hub.SpawnHub();
  ASSERT_TRUE(th.joinable());
  // The test's own thread gets a pump and is then named as the user-interface thread, before any
  // window exists to receive notices.
  const std::uint32_t ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
  SetZypmsgUiThread(ui);
  const std::uint32_t stack = hub.CreateTargetSink(L"ChartStack_Sink");
  const std::uint32_t driver = hub.CreateTargetSink(L"Inspect_Sink");

  auto* frame = new wxFrame(nullptr, wxID_ANY, "Chart", wxPoint(0, 0), wxSize(600, 400));
  auto* panel = new wxPanel(frame);
  auto* pane = new ThreadNotingPane;
  hub.RegisterTarget(pane, 2);
  ASSERT_EQ(1, pane->Create(L"Test", L"Pane", 0, RECT{0, 40, 600, 300}, panel, 11, nullptr));
  ASSERT_NE(nullptr, pane->GetSafeHwnd());
  auto* legend = new ThreadNotingLegend;
  hub.RegisterTarget(legend, 3);
  ASSERT_EQ(1, legend->Create(0, RECT{0, 0, 600, 40}, panel, 12));
  frame->Show();

  // The count is written by the worker and read here after the join. Each accepted post adds 1, so
  // 2 means that both were taken.
  std::atomic<int> posted{0};
  std::thread poster([&] {
    CreateZypmsgPump(hub.GetHubID(), L"Worker", nullptr);  // a thread posts through a pump of its own
    SOHLCvSummary s;
    s.close = 7.5;
    s.nPUnits = 3;
    posted += PostZypmsgSink(stack, CSTK_INSPECT, nullptr, driver, 1);
    posted += PostZypmsgSink(stack, CSTK_BAR, nullptr,
                             QevmsgField(L"SOHLCvSummary", QevmsgData(&s, sizeof s, hvx::kRecord)), 0, 0);
    CloseZypmsgPump();
  });
  poster.join();
  EXPECT_EQ(2, posted.load());
  // The condition itself pumps the messages, and it holds only when both notices have arrived: the
  // pane has registered and the legend shows the close of 7.5.
  EXPECT_TRUE(PumpUntil([&] {
    std::uint32_t sig = 0;
    PumpZypmsg(5, sig);
    return !pane->threads.empty() && legend->Bar().close == 7.5;
  }));
  ASSERT_EQ(1u, pane->threads.size());
  EXPECT_EQ(plat::thread_id(), pane->threads[0]);
  EXPECT_EQ(driver, pane->InspectSink());
  ASSERT_FALSE(legend->threads.empty());
  for (std::uint32_t t : legend->threads) EXPECT_EQ(plat::thread_id(), t);

  // A horizontal wheel turn over the pane is handed to its parent.
  int wheels = 0;
  // The comparison adds 1 only for a horizontal turn, so a vertical event would leave the count at
  // 0.
  panel->Bind(wxEVT_MOUSEWHEEL, [&](wxMouseEvent& e) { wheels += e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL; });
  wxMouseEvent turn(wxEVT_MOUSEWHEEL);
  turn.m_wheelAxis = wxMOUSE_WHEEL_HORIZONTAL;
  turn.m_wheelRotation = 120;
  turn.SetEventObject(pane);
  pane->GetEventHandler()->ProcessEvent(turn);
  EXPECT_EQ(1, wheels);

  // Both targets leave the hub while they still exist, since destroying the frame deletes the
  // windows.
  hub.RemoveTarget(pane);
  hub.RemoveTarget(legend);
  pane->live = false;
  frame->Destroy();  // destroys both windows with their panel
  // Destroy only queues a top-level window for deletion, so events are pumped until the list of
  // such windows is empty.
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  CloseZypmsgPump();
  hub.CloseHub();
  th.join();
  CleanupZypmsg();
  Zypevent::ClearZypevent();
}
