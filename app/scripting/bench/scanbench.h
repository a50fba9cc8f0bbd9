// What the scanner's benchmarks share: a generated store of many sets (most paged out), a scanner
// item over it with a close-above-its-50-day-average script, the same bars as CSV files for pandas
// (written before any clock runs), and pandas' own time per set.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/datastore/generator.h"
#include "app/datastore/qvstore.h"
#include "app/shell/tavrinapp.h"
#include "datastore/TavrinDStore.h"
#include "platform/text.h"
#include "uihelpers/asker.h"

namespace scanbench {

namespace fs = std::filesystem;

inline double RssMb() {
  long pages = 0, rss = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    std::fclose(f);
  }
  return static_cast<double>(rss) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline const char* kScript = R"PY(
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

inline const char* kPandas = R"PY(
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

// The script file a bench names on its command line (the program's sample scanner,
// wizard/samples/PythonScripts/AboveAverage50.pys, reads 220 days of dates and closes and writes
// comments); the bench's own script when none is named.
inline std::string ScriptText(const char* file) {
  if (!file || !*file) return kScript;
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) std::fprintf(stderr, "no script in %s: the bench's own runs\n", file);
  return text.empty() ? std::string(kScript) : text;
}

// The store and the scanner items in a temporary folder (in memory where there is one): `item` runs
// the given script, `ownItem` the bench's own over the same folder. The workspace is the program's
// (CTavrinApp::m_workspace.store) while this lives. Without `csv` no CSV files are written for pandas.
class Fixture {
 public:
  Fixture(int sets, int years, const std::string& script = kScript, bool csvFiles = true) {
    const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    tmp = base / ("scanbench-" + std::to_string(::getpid()));
    fs::create_directories(tmp / "csv");
    workspace.reset(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
    CTavrinApp::m_workspace.store = workspace.get();
    core = std::make_unique<QVStoreCore>(asker, CTavrinApp::m_workspace);
    core->NewQVStoreMgr(tmp / "Market");
    qvs::GeneratorOptions o;
    o.countries = 1;
    o.marketsPerCountry = 3;
    o.folderDepth = 2;
    o.sets = sets;
    o.years = years;
    o.flushedShare = 0.9;
    o.otherSets = false;
    made = qvs::GenerateQVStore(*core, o);
    core->SaveAttachmentMgr();
    for (std::uint64_t pos : csvFiles ? made.sets : std::vector<std::uint64_t>()) {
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
    std::ofstream(tmp / "sma50.pys") << script;
    std::ofstream(tmp / "own.pys") << kScript;
    std::ofstream(tmp / "pandas_sma50.py") << kPandas;
    QevmsgField ws(*workspace);
    item.Seat(ws.r_Desc().PushBack(L"Bench"));
    item.r_Attr().DeclareItem(
        L"DatasetFolder",
        QevmsgData((L"." + std::wstring(core->Store()->GetRootname()) + L".Country0").c_str(), hvx::kWText2));
    item.r_Attr().DeclareItem(L"EAdvisorFile",
                              QevmsgData(plat::from_utf8((tmp / "sma50.pys").string()).c_str(), hvx::kWText2));
    ownItem.Seat(ws.r_Desc().PushBack(L"BenchOwn"));
    ownItem.r_Attr().DeclareItem(L"DatasetFolder", QevmsgData(item.r_Attr().SelectItem(L"DatasetFolder").c_data()));
    ownItem.r_Attr().DeclareItem(L"EAdvisorFile",
                                 QevmsgData(plat::from_utf8((tmp / "own.pys").string()).c_str(), hvx::kWText2));
  }
  ~Fixture() {
    core.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }

  // pandas over the same bars: ms per set (0 when it did not run) and its pick count.
  double Pandas(int& selected) const {
    double ms = 0;
    const std::string cmd = "/usr/bin/python3.11 " + (tmp / "pandas_sma50.py").string() + " " + (tmp / "csv").string();
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      int n = 0;
      double t = 0;
      if (std::fscanf(p, "%d %d %lf", &n, &selected, &t) == 3 && n > 0) ms = t / n * 1000;
      ::pclose(p);
    }
    return ms;
  }

  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> workspace;
  ScriptedAsker asker;
  std::unique_ptr<QVStoreCore> core;
  qvs::GeneratedStore made;
  QevmsgField item, ownItem;
};

}  // namespace scanbench
