// The scanner without windows over a generated data store: real scan scripts through the embedded
// interpreter, the walk and its paging, the result list, the scan charts and ZyScanner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app/datastore/generator.h"
#include "app/datastore/qvstore.h"
#include "app/scripting/scanview.h"
#include "app/shell/tavrinapp.h"
#include "datastore/TavrinDStore.h"
#include "halvex/testing/eventlog.h"
#include "platform/text.h"
#include "uihelpers/asker.h"

namespace fs = std::filesystem;

namespace {

bool NotElevated() { return false; }

std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// A record of the host's calls.
struct Host : ScanViewHost {
  void ScanTimer(bool on) override { timer = on; }
  void ScanPostRewind() override { ++rewinds; }
  void ScanCloseFrame() override { ++closes; }
  void ScanPostChartItem(std::uint64_t pos) override { posted.push_back(pos); }
  bool ScanConfirmScript(QevmsgField&, const std::wstring& path) override {
    asked.push_back(path);
    return confirm;
  }
  bool timer = false, confirm = true;
  int rewinds = 0, closes = 0;
  std::vector<std::uint64_t> posted;
  std::vector<std::wstring> asked;
};

// Every file under a folder with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Files(const fs::path& dir) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() != ".lock")
      out[e.path().string()] = {e.file_size(), e.last_write_time()};
  return out;
}

class ScanTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
    ZyScripting_RegisterModules(&NotElevated);
  }
  void SetUp() override {
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    tmp = base / ("scan80-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    workspace.reset(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
    ASSERT_TRUE(workspace);
    CTavrinApp::m_pWSpaceMgr = workspace.get();
    Zypevent::ClearZypevent();
    core = std::make_unique<QVStoreCore>(asker);
    core->NewQVStoreMgr(tmp / "Market");
    qvs::GeneratorOptions o;
    o.countries = 1;
    o.marketsPerCountry = 2;
    o.folderDepth = 1;
    o.sets = 10;
    o.months = 3;
    o.years = 0;
    o.flushedShare = 0.5;
    made = qvs::GenerateQVStore(*core, o);
    core->SaveAttachmentMgr();
    root = L"." + std::wstring(core->Store()->GetRootname());
    QevmsgField ws(*workspace);
    item.Seat(ws.r_Desc().PushBack(L"Breakouts"));
    item.r_Attr().DeclareItem(L"DatasetFolder", QevmsgData((root + L".Country0").c_str(), hvx::kWText2));
    item.r_Attr().DeclareItem(L"Description", QevmsgData(L"close above its average", hvx::kWText2));
  }
  void TearDown() override {
    view.reset();
    doc.reset();
    core.reset();
    g_listZypmsgMgr.Clear();
    CTavrinApp::m_pWSpaceMgr = nullptr;
    workspace.reset();
    Zypevent::ClearZypevent();
    fs::remove_all(tmp);
  }
  // A scanner over the item running the script text (written to a file).
  void Open(const std::string& script) {
    const fs::path file = tmp / "scan.pys";
    std::ofstream(file, std::ios::binary) << kHead << script;
    doc = std::make_unique<CWSAdvisorScanDoc>();
    ASSERT_TRUE(doc->OpenItem(item));
    doc->AttachExternalScanScript(W(file));
    view = std::make_unique<CWSAdvisorScanView>(*doc, &host);
    view->OnInitialUpdate();
  }
  // Steps until the walk ends (at most `limit` steps).
  int StepAll(int limit = 100) {
    int steps = 0;
    while (view->LastResult() >= 0 && steps++ < limit) view->OnBtnEAdvisorStep();
    return steps;
  }
  std::vector<std::wstring> Column(int c) const {
    std::vector<std::wstring> out;
    for (const ScanRow& r : view->Rows()) out.push_back(r.cells.at(static_cast<std::size_t>(c)));
    return out;
  }
  QevmsgField Set(std::uint64_t pos) { return QevmsgField(core->Store()->Zypos2Object(pos)); }
  // The daily closes of a set as the store gives them (split-adjusted), paged back out after.
  std::vector<double> Closes(std::uint64_t pos) {
    QevmsgField set = Set(pos);
    const bool wasIn = core->Store()->PageState(set, 0, 0) & kZypPageLoaded;
    core->Store()->PageIn(pos);
    OHLCvsPeriodList periods;
    DStoreExtract_OHLCvsItems(Set(pos), periods);
    if (!wasIn) core->Store()->PageOut(pos, true);
    std::vector<double> closes;
    for (const OHLCvsPeriod& p : periods)
      if (p.unit == u'D') closes.push_back(p.close);
    return closes;
  }

  static inline const std::string kHead = R"PY(
import ZyRoot, ZyView, ZyScanner as Z, ZyChart, ZySeries
v = ZyView.Open("This")
h = ZyView.OpenCScanner(v)
)PY";
  // close > SMA20 on the last bar, with both in the comment
  static inline const std::string kSma = R"PY(
Z.Prerequisites(h, "OHLCv")
c = Z.ChartOpen(h, "OHLC")
p = ZyChart.DSeriesOpen(c, "OHLCv")
Z.FastForward(h)
closes = [ZySeries.GetValue_d(p, "Close", 5, i) for i in range(20)]
sma = sum(closes) / 20
if closes[0] > sma:
    Z.Setenvar_s(h, "Comments", "%.4f>%.4f" % (closes[0], sma))
    Z.ES_Selected(h, 1)
)PY";

  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> workspace;
  ScriptedAsker asker;
  std::unique_ptr<QVStoreCore> core;
  qvs::GeneratedStore made;
  std::wstring root;
  QevmsgField item;
  Host host;
  std::unique_ptr<CWSAdvisorScanDoc> doc;
  std::unique_ptr<CWSAdvisorScanView> view;
  hvxtest::EventLog events;
};

TEST_F(ScanTest, CloseAboveItsAverageListsExactlyTheReferenceStocks) {
  // the reference, from the store's own bars, in the walk's order (depth first)
  std::vector<std::wstring> codes, comments;
  QevmsgField country(core->Store()->RootPath2Object((root + L".Country0").c_str()));
  ZypmsgRecurs walk(country);
  std::vector<std::uint64_t> order;
  for (bool descend = true; walk.Next(descend);) {
    descend = walk.r_Attr().Exists(L"$Folder");
    if (walk.r_Attr().Exists(L"$OHLCvs")) order.push_back(walk.GetZypos());
  }
  ASSERT_EQ(order.size(), 10u);
  for (std::uint64_t pos : order) {
    std::vector<double> closes = Closes(pos);
    ASSERT_GE(closes.size(), 20u);
    double sum = 0;
    for (std::size_t i = closes.size() - 20; i < closes.size(); ++i) sum += closes[i];
    const double sma = sum / 20, last = closes.back();
    if (last > sma) {
      codes.push_back(Set(pos).c_name());
      comments.push_back(plat::wformat(L"%.4f>%.4f", last, sma));
    }
  }
  ASSERT_FALSE(codes.empty());
  ASSERT_LT(codes.size(), 10u);

  Open(kSma);
  ASSERT_EQ(view->LastResult(), 0);
  EXPECT_EQ(StepAll(), 11);
  EXPECT_EQ(view->StatusText(), root + L".Country0[Scan Completed]");
  EXPECT_EQ(view->RunState(), kScanDone);
  EXPECT_EQ(view->ScannedCount(), 10);
  EXPECT_EQ(view->SelectedCount(), static_cast<int>(codes.size()));
  EXPECT_EQ(Column(0), codes);
  EXPECT_EQ(Column(static_cast<int>(view->Columns().size()) - 1), comments);
  for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
}

}  // namespace
