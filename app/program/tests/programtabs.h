// For GUI tests of the program's tabs: a main frame over a thirty-year store, and the application's
// tab requests over the document templates of the rows given (the chart tabs' registration).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/charts/bench/thirtyyears.h"
#include "app/charts/chartsshell.h"
#include "app/program/charttabs.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tests/templatehost.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/testing/wxtest.h"

// A derived fixture passes its store's name and the template rows it needs; its tests then work
// through `bed`, `frame` and `host`.
class ProgramTabsTest : public ::testing::Test {
 protected:
  ProgramTabsTest(std::string store, std::vector<int> rows) : m_store(std::move(store)), m_rows(std::move(rows)) {}
  // The store comes first because the configuration files lie in its folder, and the panes are
  // installed before the frame is created.
  void SetUp() override {
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    bed = std::make_unique<ThirtyYearStore>(m_store.c_str(), false);
    ASSERT_NE(CTavrinApp::GetZypconfig(bed->dir / "Vantelo.Zypconfig", bed->dir / "Tavrin.Zypconfig"), nullptr);
    InstallFramePanes();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->SetSize(1400, 900);
    frame->Show();
    PumpOnce();
    host = std::make_unique<TemplateTabHost>(&RegisterChartTabs, m_rows);
  }
  // Documents close while the frame still exists. The null checks cover a SetUp that stopped at a
  // failed ASSERT.
  void TearDown() override {
    if (host) host->docs.CloseDocuments(true);
    host.reset();
    SetChartsShell(nullptr);
    // Destroy may defer the deletion to the event loop, so events are pumped until no top-level
    // window is left; only then does the store go.
    if (frame) frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    bed.reset();
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
  }

  ScriptedAsker asker;
  std::unique_ptr<ThirtyYearStore> bed;
  CMainFrame* frame = nullptr;
  std::unique_ptr<TemplateTabHost> host;

 private:
  std::string m_store;
  std::vector<int> m_rows;
};
