// The sample advisor scripts run through the embedded interpreter on the price-chart tab of the
// sample workspace, over the sample data store the build generated.
#include <wx/frame.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "app/charts/tabohlcvs.h"
#include "app/charts/tests/doc_fixture.h"
#include "app/portfolio/foliopane.h"
#include "app/scripting/tests/zyfixture.h"
#include "datastore/TavrinDStore.h"
#include "dialogs/portfolio/foliotree.h"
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
  // the program's own modules (ZyModel among them) before the interpreter's first run
  static void SetUpTestSuite() { zytest::RegisterModules(); }
  void SetUp() override {
    ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
    ASSERT_TRUE(fs::is_directory(Samples() / "WS&Attachments")) << "samples not generated";
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    tmp = base / ("sampleadvisors-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::copy(Samples() / "WS&Attachments", tmp, fs::copy_options::recursive);
    workspace.reset(ZypmsgMgr::Factory(tmp / "SampleWorkspace.Kelmws", 0));
    ASSERT_TRUE(workspace);
    CTavrinApp::m_workspace.store = workspace.get();
    Zypevent::ClearZypevent();
    SetChartsShell(&shell);
    core = std::make_unique<QVStoreCore>(asker, CTavrinApp::m_workspace);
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
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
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
    doc->SetWorkspace(CTavrinApp::m_workspace);  // as the program's opener hands it over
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
    if (kModelling.count(name)) continue;  // run below with its model file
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

// One modelled trade as the model file holds it, or as worked out here from the bars.
struct ModelTrade {
  double date = 0;
  wchar_t type = 0;
  double quantity = 0, price = 0, booked = 0;
  bool operator==(const ModelTrade&) const = default;
};

std::ostream& operator<<(std::ostream& o, const ModelTrade& t) {
  return o << t.date << ' ' << char(t.type) << ' ' << t.quantity << '@' << t.price << " booked " << t.booked;
}

TEST_F(SampleAdvisorTest, TrendModelBooksTheSamplePriceChartsCrossingsInTheSampleModel) {
  CTabViewChartOHLCvs* tab = OpenPriceChart();
  ASSERT_NE(nullptr, tab);
  // the sample model file, opened as its attachment pane opens it
  CWSModelView model(answers, CTavrinApp::m_workspace);
  model.OpenMgr(plat::from_utf8((tmp / "SampleModelling.Kelmpmo").string()));
  ASSERT_NE(nullptr, model.Store());

  // the chart's stock's daily bars from the store itself
  const std::wstring code = tab->Stack().StockCode();
  ASSERT_FALSE(code.empty());
  std::uint64_t setPos = 0;
  {
    ZypmsgRecurs walk(QevmsgField(*core->Store()));
    for (bool descend = true; walk.Next(descend);) {
      descend = !walk.r_Attr().Exists(L"$OHLCvs");
      if (!descend && walk.c_name() == code) setPos = walk.GetZypos();
    }
  }
  ASSERT_NE(0u, setPos) << plat::to_utf8(code);
  core->Store()->PageIn(setPos);
  OHLCvsPeriodList periods;
  DStoreExtract_OHLCvsItems(QevmsgField(core->Store()->Zypos2Object(setPos)), periods);
  std::vector<double> close, date;
  for (const OHLCvsPeriod& p : periods)
    if (p.unit == u'D') {
      close.push_back(p.close);
      date.push_back(p.date);
    }
  ASSERT_GT(close.size(), 300u);
  // a buy of 100 the day the close rises above its 50-day average, the sale the day it falls back
  std::vector<ModelTrade> want;
  bool holding = false;
  for (std::size_t k = 50; k < close.size(); ++k) {
    auto above = [&](std::size_t d) {
      double sum = 0;
      for (std::size_t i = d + 1 - 50; i <= d; ++i) sum += close[i];
      return close[d] > sum / 50;
    };
    if (above(k) == above(k - 1)) continue;
    if (above(k) && !holding) want.push_back({date[k], L'B', 100, close[k], 0});
    if (!above(k) && holding) {
      // booked against the buy before it, both sides
      want.back().booked = 100;
      want.push_back({date[k], L'S', 100, close[k], 100});
    }
    holding = above(k);
  }
  ASSERT_GE(want.size(), 4u) << "the sample stock should cross its average a few times";

  auto filed = [&] {
    std::vector<ModelTrade> out;
    ZypmsgRecurs walk(QevmsgField(*model.Store()), false);
    for (bool descend = true; walk.Next(descend);) {
      descend = !walk.r_Attr().Exists(folio::kContract);
      if (descend) continue;
      const QevmsgField c(static_cast<const QevmsgObject&>(walk));
      EXPECT_EQ(code, folio::ReadText(c, folio::kCde));
      EXPECT_EQ(L"TrendModel", folio::ReadText(c, folio::kUsrTag));
      out.push_back({folio::ReadDouble(c, folio::kDte), folio::ReadTradeType(c), folio::ReadDouble(c, folio::kQty),
                     folio::ReadDouble(c, folio::kUntPrc), folio::ReadDouble(c, folio::kQtyBkd)});
    }
    std::sort(out.begin(), out.end(), [](const ModelTrade& a, const ModelTrade& b) { return a.date < b.date; });
    return out;
  };
  const std::filesystem::path script = Samples() / "PythonScripts/TrendModel.pya";
  TabView view;
  // twice: the second run cleans up the first one's trades and books the same again
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    events.texts.clear();
    EXPECT_EQ(1, ExpertAdvisor_RunScript(&view, &tab->Stack(), Text(script).c_str()));
    for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
    EXPECT_EQ(want, filed());
  }
  // every sell was booked against the buy before it: nothing is held unless the last trade bought
  const double held = want.back().type == L'B' ? 100 : 0;
  EXPECT_DOUBLE_EQ(held, model.PYCB_ModelGetValue_d(model.PYCB_ModelFindAccount(L"Sample Model Account"), L"Quantity",
                                                    code, L"TrendModel"));
}

}  // namespace
