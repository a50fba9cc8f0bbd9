// For GUI test programs: including this header starts wx once per program (a global test
// environment registered by the header itself) and offers a loop pump that waits on a condition,
// never on time.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "platform/sync.h"

class GuiEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "vantelo_gui_tests";
    static char* argv[] = {arg0, nullptr};
    wxApp::SetInstance(new wxApp());
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run GUI tests under xvfb-run";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxImage::AddHandler(new wxPNGHandler);
  }
  void TearDown() override { wxEntryCleanup(); }
};

// Runs the wx loop until done() or the bound passes; returns done().
template <class F>
bool PumpUntil(F done, std::uint64_t bound_ms = 10000) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + bound_ms;
  while (!done() && plat::tick_ms() < end) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    if (done()) break;
    loop.DispatchTimeout(10);
  }
  return done();
}

// Lets queued events and idle handling run once.
inline void PumpOnce() {
  int n = 0;
  PumpUntil([&] { return ++n > 3; }, 1000);
}

// One registration per program, however many test files include this header.
inline ::testing::Environment* const kVanteloGuiEnv = ::testing::AddGlobalTestEnvironment(new GuiEnv);
