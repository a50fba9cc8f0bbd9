// The sample scripts the wizard copies, run through the embedded interpreter against the sample
// data store the build generated: each scanner script over a whole market of the sample store,
// its pick set beside one worked out here from the store's own bars.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "app/datastore/qvstore.h"
#include "app/scripting/scanview.h"
#include "app/scripting/zymodules.h"
#include "app/shell/tavrinapp.h"
#include "datastore/TavrinDStore.h"
#include "halvex/testing/eventlog.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "uihelpers/apphelpers.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uihelpers/asker.h"

namespace fs = std::filesystem;

namespace {

bool NotElevated() { return false; }

std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

// <build>/bin/<test> -> <build>/share/vantelo
fs::path Samples() {
  return fs::path(plat::to_utf8(CWinApp_ModuleFolderPath())).parent_path().parent_path() / "share/vantelo";
}

struct Host : ScanViewHost {
  void ScanTimer(bool) override {}
  void ScanPostRewind() override {}
  void ScanCloseFrame() override {}
  void ScanPostChartItem(std::uint64_t) override {}
  bool ScanConfirmScript(QevmsgField&, const std::wstring&) override { return true; }
};

// One market's daily bars, oldest first, as the store gives them.
struct Bars {
  std::vector<double> close, volume;
};

// What a scanner selects, worked out from a stock's bars; the comment it should write (empty when
// the script writes none or the stock is not selected).
using Reference = std::function<bool(const Bars&)>;

class SampleScannerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
    ZyScripting_RegisterModules(&NotElevated);
  }
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(Samples() / "WS&Attachments")) << "samples not generated";
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    tmp = base / ("samplescripts-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    // the shipped samples stay as they are: the scan runs on copies
    fs::copy(Samples() / "WS&Attachments", tmp / "WS&Attachments", fs::copy_options::recursive);
    workspace.reset(ZypmsgMgr::Factory(tmp / "WS&Attachments/SampleWorkspace.Kelmws", 0));
    ASSERT_TRUE(workspace);
    CTavrinApp::m_workspace.store = workspace.get();
    Zypevent::ClearZypevent();
    CleanupZypmsg();
    StartupZypmsg(64);
    ASSERT_TRUE(hub.CreateHub(nullptr, 15));
    SetZypmsgUiThread(plat::thread_id());
    core = std::make_unique<QVStoreCore>(asker, CTavrinApp::m_workspace);
    core->OpenQVStoreMgr(tmp / "WS&Attachments/SampleDatastore.Kelmqvs");
    ASSERT_NE(nullptr, core->Store());
    // the sample workspace's scanner item, as shipped
    QevmsgField ws(*workspace);
    for (std::uint32_t i = 0; i < ws.r_Desc().GetCount(); ++i)
      if (QevmsgField(ws.r_Desc().GetAt(i)).r_Attr().Exists(L"$EAscan")) item.Seat(ws.r_Desc().GetAt(i));
    ASSERT_TRUE(item.IsField());
    // its mapped script resolves once the map's explorer pane has listed the mapped folder, which
    // is not here: each script is attached as a file instead
    item.r_Attr().Delete(L"EAdvisorScan");
  }
  void TearDown() override {
    if (view) hub.RemoveTarget(&view->PeerTarget());
    view.reset();
    doc.reset();
    if (core) core->CloseStore(false);
    core.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    Zypevent::ClearZypevent();
    hub.CloseHub();
    CleanupZypmsg();
    fs::remove_all(tmp);
  }
  // Scans the item's market with the sample script; answers the steps taken.
  int Scan(const fs::path& script) {
    doc = std::make_unique<CWSAdvisorScanDoc>();
    doc->SetWorkspace(CTavrinApp::m_workspace);  // as the program's opener hands it over
    EXPECT_TRUE(doc->OpenItem(item));
    doc->AttachExternalScanScript(W(script));
    view = std::make_unique<CWSAdvisorScanView>(*doc, &host);
    hub.RegisterTarget(&view->PeerTarget(), 1);
    view->OnInitialUpdate();
    int steps = 0;
    while (view->LastResult() >= 0 && steps++ < 1000) view->OnBtnEAdvisorStep();
    return steps;
  }
  // Every stock of the scanned market with its bars, by code, in the walk's order.
  std::vector<std::pair<std::wstring, Bars>> Market() {
    const std::wstring path = QevmsgField(item.r_Attr().SelectItem(L"DatasetFolder")).c_data().c_wstr();
    QevmsgField market(core->Store()->RootPath2Object(path.c_str()));
    EXPECT_TRUE(market.IsField()) << plat::to_utf8(path);
    std::vector<std::pair<std::wstring, Bars>> out;
    ZypmsgRecurs walk(market);
    std::vector<std::uint64_t> order;
    for (bool descend = true; walk.Next(descend);) {
      descend = walk.r_Attr().Exists(L"$Folder");
      if (walk.r_Attr().Exists(L"$OHLCvs")) order.push_back(walk.GetZypos());
    }
    for (std::uint64_t pos : order) {
      QevmsgField set(core->Store()->Zypos2Object(pos));
      const bool wasIn = core->Store()->PageState(set, 0, 0) & kZypPageLoaded;
      core->Store()->PageIn(pos);
      OHLCvsPeriodList periods;
      DStoreExtract_OHLCvsItems(QevmsgField(core->Store()->Zypos2Object(pos)), periods);
      if (!wasIn) core->Store()->PageOut(pos, true);
      Bars b;
      for (const OHLCvsPeriod& p : periods)
        if (p.unit == u'D') {
          b.close.push_back(p.close);
          b.volume.push_back(p.volume);
        }
      out.emplace_back(QevmsgField(core->Store()->Zypos2Object(pos)).c_name(), std::move(b));
    }
    return out;
  }

  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> workspace;
  peertest::PlainHub hub{L"Host"};
  ScriptedAsker asker;
  std::unique_ptr<QVStoreCore> core;
  QevmsgField item;
  Host host;
  std::unique_ptr<CWSAdvisorScanDoc> doc;
  std::unique_ptr<CWSAdvisorScanView> view;
  hvxtest::EventLog events;
};

double Mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
  double s = 0;
  for (std::size_t i = from; i < to; ++i) s += v[i];
  return s / double(to - from);
}

const std::map<std::string, Reference>& ScannerReferences() {
  static const std::map<std::string, Reference> refs = {
      {"AboveAverage50.pys",
       [](const Bars& b) {
         const std::size_t n = b.close.size();
         return n >= 50 && b.close[n - 1] > Mean(b.close, n - 50, n);
       }},
      {"NewHigh20.pys",
       [](const Bars& b) {
         const std::size_t n = b.close.size();
         return n >= 20 && b.close[n - 1] >= *std::max_element(b.close.end() - 20, b.close.end());
       }},
      {"VolumeSurge.pys",
       [](const Bars& b) {
         const std::size_t n = b.volume.size();
         if (n < 31) return false;
         const double mean = Mean(b.volume, n - 31, n - 1);
         return mean > 0 && b.volume[n - 1] > 2 * mean;
       }},
  };
  return refs;
}

TEST_F(SampleScannerTest, EveryScannerPicksOverTheSampleMarket) {
  const auto market = Market();
  ASSERT_GE(market.size(), 50u);
  int scanners = 0;
  for (const auto& e : fs::directory_iterator(Samples() / "PythonScripts")) {
    if (e.path().extension() != ".pys") continue;
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    auto ref = ScannerReferences().find(name);
    ASSERT_NE(ScannerReferences().end(), ref) << "a sample scanner without a reference here";
    ++scanners;
    events.texts.clear();
    std::vector<std::wstring> want;
    for (const auto& [code, bars] : market)
      if (ref->second(bars)) want.push_back(code);
    Scan(e.path());
    EXPECT_EQ(view->StatusText().find(L"error"), std::wstring::npos) << plat::to_utf8(view->StatusText());
    EXPECT_EQ(view->ScannedCount(), int(market.size()));
    std::vector<std::wstring> got;
    for (const ScanRow& r : view->Rows()) got.push_back(r.cells.at(0));
    // a real pick: some stocks, not all
    EXPECT_FALSE(got.empty());
    EXPECT_LT(got.size(), market.size());
    // the store's own bars pick the same stocks, in the walk's order
    EXPECT_EQ(got, want);
    // every pick says why, in its own words, and shows its last close in the price series' column
    int priceColumn = -1;
    for (std::size_t i = 0; i < view->Columns().size(); ++i)
      if (view->Columns()[i].title == L"\nOHLCv") priceColumn = int(i);
    ASSERT_GE(priceColumn, 0) << "no column of the price series";
    for (const ScanRow& r : view->Rows()) {
      EXPECT_FALSE(r.cells.back().empty()) << plat::to_utf8(r.cells[0]);
      const std::wstring& close = r.cells.at(std::size_t(priceColumn));
      auto bars = std::find_if(market.begin(), market.end(), [&](const auto& m) { return m.first == r.cells[0]; });
      ASSERT_NE(market.end(), bars);
      EXPECT_EQ(plat::to_utf8(close), plat::to_utf8(plat::wformat(L"%.2f", bars->second.close.back())))
          << plat::to_utf8(r.cells[0]);
    }
    for (const std::wstring& t : events.texts) ADD_FAILURE() << plat::to_utf8(t);
    hub.RemoveTarget(&view->PeerTarget());
    view.reset();
    doc.reset();
  }
  EXPECT_EQ(int(ScannerReferences().size()), scanners);
}

// The trades of the sample portfolio and model are on stocks of the sample store, each at a price
// within the range of its stock's bar of that day: their markups land on the chart's bars.
TEST_F(SampleScannerTest, TheSampleTradesAreAtPricesOfTheSampleStore) {
  std::map<std::wstring, std::uint64_t> sets;
  ZypmsgRecurs walk(QevmsgField(*core->Store()));
  for (bool descend = true; walk.Next(descend);) {
    descend = !walk.r_Attr().Exists(L"$OHLCvs");
    if (!descend) sets.emplace(plat::to_upper(std::wstring(walk.c_name())), walk.GetZypos());
  }
  int trades = 0;
  for (const char* file : {"SamplePortfolio.Kelmpfo", "SampleModelling.Kelmpmo"}) {
    SCOPED_TRACE(file);
    std::unique_ptr<ZypmsgMgr> folio(ZypmsgMgr::Factory(tmp / "WS&Attachments" / file, 0));
    ASSERT_TRUE(folio);
    ZypmsgRecurs contracts((QevmsgField(*folio)));
    while (contracts.Next()) {
      if (!contracts.r_Attr().Exists(L"$Contract")) continue;
      QevmsgField c(static_cast<const QevmsgObject&>(contracts));
      const std::wstring code = c.SelectItem(L"Cde").c_data().c_wstr();
      const double date = c.SelectItem(L"Dte").c_data().c_double();
      const double price = c.SelectItem(L"UntPrc").c_data().c_double();
      SCOPED_TRACE(plat::to_utf8(code + L" " + c.c_name()));
      ++trades;
      auto set = sets.find(plat::to_upper(code));
      ASSERT_NE(sets.end(), set) << "a trade on a stock the store does not hold";
      core->Store()->PageIn(set->second);
      OHLCvsPeriodList periods;
      DStoreExtract_OHLCvsItems(QevmsgField(core->Store()->Zypos2Object(set->second)), periods);
      const OHLCvsPeriod* day = nullptr;
      for (const OHLCvsPeriod& p : periods)
        if (p.unit == u'D' && std::floor(p.date) == std::floor(date)) day = &p;
      ASSERT_NE(nullptr, day) << "no bar of the stock on the trade's day";
      EXPECT_GE(price, day->low);
      EXPECT_LE(price, day->high);
    }
  }
  EXPECT_GE(trades, 3);
}

}  // namespace
