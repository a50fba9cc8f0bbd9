// Proves the GUI test path: a wx application under the test display shows a frame, drains a
// message sink on the GUI thread and closes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "platform/sinkpump.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"

namespace {

TEST(GuiTest, FrameShowsAndSinkDrainsOnGuiThread) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Vantelo");
  frame->Show();
  const std::uint32_t gui_thread = plat::thread_id();

  std::vector<MSG> got;
  std::atomic<bool> wrong_thread{false};
  plat::WxSinkPump pump(frame, [&](const MSG& m) {
    if (plat::thread_id() != gui_thread) wrong_thread = true;
    got.push_back(m);
  });

  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(pump.handle(), 0x80A1, t, i));
    });
  for (auto& p : posters) p.join();

  ASSERT_TRUE(PumpUntil([&] { return got.size() == kThreads * kEach; }));
  EXPECT_FALSE(wrong_thread);
  // Per poster, order is kept.
  std::vector<int> next(kThreads, 0);
  for (const MSG& m : got) {
    EXPECT_EQ(m.message, 0x80A1u);
    EXPECT_EQ(m.lParam, next[m.wParam]++);
  }

  EXPECT_TRUE(frame->IsShown());
  frame->Close(true);
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  EXPECT_TRUE(wxTopLevelWindows.IsEmpty());
}

}  // namespace
