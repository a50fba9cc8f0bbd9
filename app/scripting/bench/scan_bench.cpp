// The headless scanner at size: a generated store of many sets (most paged out) scanned with a
// close-above-its-50-day-average script through the embedded interpreter, timed per set against
// pandas doing the same per set (read that set's bars from a CSV written before the clock, 50-day
// rolling mean, last-bar test) in the same run, the two alternating. Also the resident memory
// before and after the scan (sets paged in and out) and the time of the first half of the sets.
//
// scan_bench [sets=3000] [years=10] [rounds=3]; pandas through /usr/bin/python3.11.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/datastore/generator.h"
#include "app/datastore/qvstore.h"
#include "app/scripting/scanview.h"
#include "app/shell/tavrinapp.h"
#include "datastore/TavrinDStore.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeerhub.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "uihelpers/asker.h"

namespace fs = std::filesystem;

namespace {

bool NotElevated() { return false; }

// The view's peer target needs a hub for its sinks, as in the program.
class BenchHub : public ZypeerHub {
 public:
  BenchHub() : ZypeerHub(L"Bench") {
    RequireAuth(false);
    RequireSeal(false);
  }
};

double RssMb() {
  long pages = 0, rss = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    std::fclose(f);
  }
  return static_cast<double>(rss) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

const char* kScript = R"PY(
import ZyView, ZyScanner as Z, ZyChart, ZySeries
h = ZyView.OpenCScanner(ZyView.Open("This"))
Z.Prerequisites(h, "OHLCv")
p = ZyChart.DSeriesOpen(Z.ChartOpen(h, "OHLCv"), "OHLCv")
Z.FastForward(h)
Z.Step(h, 5, -49)
closes = [ZySeries.GetValue_d(p, "Close", 5, i) for i in range(50)]
if closes[-1] > sum(closes) / 50:
    Z.ES_Selected(h, 1)
)PY";

const char* kPandas = R"PY(
import sys, time, glob
import pandas as pd
files = sorted(glob.glob(sys.argv[1] + "/*.csv"))
selected = 0
t0 = time.perf_counter()
for f in files:
    d = pd.read_csv(f)
    sma = d["close"].rolling(50).mean()
    if d["close"].iloc[-1] > sma.iloc[-1]:
        selected += 1
t = time.perf_counter() - t0
print("%d %d %.6f" % (len(files), selected, t))
)PY";

}  // namespace

int main(int argc, char** argv) {
  const int sets = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int years = argc > 2 ? std::atoi(argv[2]) : 10;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
  ZyScripting_RegisterModules(&NotElevated);
  StartupZypmsg(64);
  BenchHub hub;
  hub.CreateHub(nullptr, 15);
  SetZypmsgUiThread(plat::thread_id());
  const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path tmp = base / ("scanbench-" + std::to_string(::getpid()));
  fs::create_directories(tmp / "csv");
  std::unique_ptr<ZypmsgMgr> workspace(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
  CTavrinApp::m_pWSpaceMgr = workspace.get();
  ScriptedAsker asker;
  auto core = std::make_unique<QVStoreCore>(asker);
  core->NewQVStoreMgr(tmp / "Market");
  qvs::GeneratorOptions o;
  o.countries = 1;
  o.marketsPerCountry = 3;
  o.folderDepth = 2;
  o.sets = sets;
  o.years = years;
  o.flushedShare = 0.9;
  o.otherSets = false;
  const qvs::GeneratedStore made = qvs::GenerateQVStore(*core, o);
  core->SaveAttachmentMgr();
  // pandas reads the same bars, written before any clock runs
  for (std::uint64_t pos : made.sets) {
    QevmsgField set(core->Store()->Zypos2Object(pos));
    const bool wasIn = core->Store()->PageState(set, 0, 0) & kZypPageLoaded;
    core->Store()->PageIn(pos);
    OHLCvsPeriodList periods;
    DStoreExtract_OHLCvsItems(QevmsgField(core->Store()->Zypos2Object(pos)), periods);
    if (!wasIn) core->Store()->PageOut(pos, true);
    std::ofstream csv(tmp / "csv" / (plat::to_utf8(set.c_name()) + ".csv"));
    csv << "date,close\n";
    csv.precision(17);
    for (const OHLCvsPeriod& p : periods)
      if (p.unit == u'D') csv << p.date << "," << p.close << "\n";
  }
  std::ofstream(tmp / "sma50.pys") << kScript;
  std::ofstream(tmp / "pandas_sma50.py") << kPandas;
  QevmsgField ws(*workspace);
  QevmsgField item = ws.r_Desc().PushBack(L"Bench");
  item.r_Attr().DeclareItem(
      L"DatasetFolder", QevmsgData((L"." + std::wstring(core->Store()->GetRootname()) + L".Country0").c_str(), hvx::kWText2));
  item.r_Attr().DeclareItem(L"EAdvisorFile", QevmsgData(plat::from_utf8((tmp / "sma50.pys").string()).c_str(), hvx::kWText2));

  std::printf("sets %d, years %d, bars %llu, paged out %zu\n", sets, years,
              static_cast<unsigned long long>(made.bars), made.flushed.size());
  std::vector<double> ours, theirs, half;
  double rssBefore = 0, rssAfter = 0;
  int selOurs = 0, selTheirs = 0;
  for (int r = 0; r < rounds; ++r) {
    {
      CWSAdvisorScanDoc doc;
      doc.OpenItem(item);
      CWSAdvisorScanView view(doc);
      hub.RegisterTarget(&view.PeerTarget(), 1);
      view.OnInitialUpdate();
      view.OnBtnEAdvisorStep();  // the interpreter's start and the first set are not timed
      if (view.ScannedCount() != 1)
        std::printf("no scan: result %d, status %s\n", view.LastResult(), plat::to_utf8(view.StatusText()).c_str());
      rssBefore = RssMb();
      const auto t0 = std::chrono::steady_clock::now();
      double tHalf = 0;
      while (view.LastResult() >= 0) {
        view.OnBtnEAdvisorStep();
        if (view.ScannedCount() == sets / 2)
          tHalf = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      }
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      rssAfter = RssMb();
      ours.push_back(t / (sets - 1) * 1000);
      half.push_back(tHalf / (sets / 2 - 1) * 1000);
      selOurs = view.SelectedCount();
      if (view.StatusText().find(L"with error") != std::wstring::npos) std::printf("scan failed\n");
      hub.RemoveTarget(&view.PeerTarget());
    }
    const std::string cmd = "/usr/bin/python3.11 " + (tmp / "pandas_sma50.py").string() + " " + (tmp / "csv").string();
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      int n = 0;
      double t = 0;
      if (std::fscanf(p, "%d %d %lf", &n, &selTheirs, &t) == 3 && n > 0) theirs.push_back(t / n * 1000);
      ::pclose(p);
    }
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("scan   ms/set: median %.3f (first half %.3f) selected %d\n", median(ours), median(half), selOurs);
  std::printf("pandas ms/set: median %.3f selected %d\n", median(theirs), selTheirs);
  std::printf("ratio scan/pandas %.2f; resident MB before %.1f after %.1f\n", median(ours) / median(theirs), rssBefore,
              rssAfter);
  core.reset();
  g_listZypmsgMgr.Clear();
  CTavrinApp::m_pWSpaceMgr = nullptr;
  workspace.reset();
  fs::remove_all(tmp);
  hub.CloseHub();
  CleanupZypmsg();
  return 0;
}
