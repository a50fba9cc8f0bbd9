// For GUI test programs: starts wx once per program (add GuiEnv as a global test environment) and
// pumps its loop until a condition holds, without sleeping.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include <wx/app.h>
#include <wx/evtloop.h>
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
