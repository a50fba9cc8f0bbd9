// The sample advisor scripts run through the embedded interpreter on the price-chart tab of the
// sample workspace, over the sample data store the build generated.
#include <wx/frame.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "app/charts/tabohlcvs.h"
#include "app/charts/tests/doc_fixture.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/testing/wxtest.h"
#include "python/ZypmsgPython.h"
#include "halvex/testing/eventlog.h"
#include "uihelpers/apphelpers.h"

namespace fs = std::filesystem;

namespace {

class MainTarget : public ZypeerTarget {};
class TabView : public ZyChartView {};

fs::path Samples() {
  return fs::path(plat::to_utf8(CWinApp_ModuleFolderPath())).parent_path().parent_path() / "share/vantelo";
}

std::string Text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The advisors this test runs; the modelling ones need the modelling module's accounts.
const std::set<std::string> kAdvisors = {"CrossOver.pya", "RangeBreakout.pya"};
const std::set<std::string> kModelling = {"TrendModel.pya"};

class SampleAdvisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
    ASSERT_TRUE(fs::is_directory(Samples() / "WS&Attachments")) << "samples not generated";
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    tmp = base / ("sampleadvisors-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::copy(Samples() / "WS&Attachments", tmp, fs::copy_options::recursive);
    workspace.reset(ZypmsgMgr::Factory(tmp / "SampleWorkspace.Kelmws", 0));
    ASSERT_TRUE(workspace);
    CTavrinApp::m_pWSpaceMgr = workspace.get();
    Zypevent::ClearZypevent();
    SetChartsShell(&shell);
    core = std::make_unique<QVStoreCore>(asker);
    core->OpenQVStoreMgr(tmp / "SampleDatastore.Kelmqvs");
    ASSERT_NE(nullptr, core->Store());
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
    if (hubThread.joinable()) hubThread.join();
    CleanupZypmsg();
    SetChartsShell(nullptr);
    if (core) core->CloseStore(false);
    core.reset();
    g_listZypmsgMgr.Clear();
    CTavrinApp::m_pWSpaceMgr = nullptr;
    workspace.reset();
    Zypevent::ClearZypevent();
    fs::remove_all(tmp);
  }
  // The sample workspace's price chart, opened as the program opens it.
  CTabViewChartOHLCvs* OpenPriceChart() {
    QevmsgField ws(*workspace), item;
    for (std::uint32_t i = 0; i < ws.r_Desc().GetCount(); ++i)
      if (QevmsgField(ws.r_Desc().GetAt(i)).r_Attr().Exists(L"$Charts")) item.Seat(ws.r_Desc().GetAt(i));
    EXPECT_TRUE(item.IsField());
    doc = std::make_unique<CWSChartsDoc>();
    EXPECT_TRUE(doc->OnOpenDocument(plat::wformat(L"7|%I64i", (long long)item.GetZypos()).c_str()));
    frame = new wxFrame(nullptr, wxID_ANY, "Sample chart", wxPoint(0, 0), wxSize(1000, 760));
    auto* tab = new CTabViewChartOHLCvs;
    EXPECT_TRUE(tab->Create(frame, doc.get()));
    tab->SetAsker(&answers);
    frame->Show();
    tab->SetSize(frame->GetClientSize());
    tab->OnInitialUpdate();
    PumpUntil(
        [&] {
          std::uint32_t sig = 0;
          PumpZypmsg(5, sig);
          return false;
        },
        300);
    return tab;
  }

  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> workspace;
  ScriptedAsker asker, answers;
  chartstest::RecordingShell shell;
  std::unique_ptr<QVStoreCore> core;
  peertest::PlainHub hub{L"Host"};
  std::thread hubThread;
  std::uint32_t ui = 0;
  MainTarget main;
  wxFrame* frame = nullptr;
  std::unique_ptr<CWSChartsDoc> doc;
  hvxtest::EventLog events;
};

TEST_F(SampleAdvisorTest, EveryAdvisorRunsOnTheSamplePriceChart) {
  CTabViewChartOHLCvs* tab = OpenPriceChart();
  ASSERT_NE(nullptr, tab);
  TabView view;
  std::set<std::string> seen;
  for (const auto& e : fs::directory_iterator(Samples() / "PythonScripts")) {
    if (e.path().extension() != ".pya") continue;
    const std::string name = e.path().filename().string();
    seen.insert(name);
    if (kModelling.count(name)) continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(kAdvisors.count(name)) << "a sample advisor this test does not know";
    events.texts.clear();
    EXPECT_EQ(1, ExpertAdvisor_RunScript(&view, &tab->Stack(), Text(e.path()).c_str()));
    for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
  }
  // the advisors' way to their last bars: offsets count forward from the cursor, which a step of
  // the bar count less three leaves on the third bar from the end
  events.texts.clear();
  EXPECT_EQ(1, ExpertAdvisor_RunScript(&view, &tab->Stack(), R"PY(
import ZyChart, ZySeries, ZyStack
h = ZyStack.Open("CView", "this")
s = ZyChart.DSeriesOpen(ZyStack.ChartOpen(h, "OHLCvs"), "OHLCv")
bars = ZySeries.BarCount(s, 5)
assert bars > 300, bars
ZyStack.Rewind(h)
ZyStack.Step(h, 5, bars - 3)
d = [ZySeries.GetValue_d(s, "DATE", 5, k) for k in range(4)]
assert None not in d[:3] and d[3] is None and d[0] < d[1] < d[2], d
)PY"));
  for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
  if (const char* shot = std::getenv("VANTELO_SAMPLE_ADVISOR_SHOT")) {
    tab->Refresh();
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(0, std::system((std::string("import -window root ") + shot).c_str()));
  }
  std::set<std::string> all = kAdvisors;
  all.insert(kModelling.begin(), kModelling.end());
  EXPECT_EQ(all, seen);
}

}  // namespace
