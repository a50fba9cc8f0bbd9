// The headless scanner at size: a generated store of many sets (most paged out) scanned with a
// close-above-its-50-day-average script through the embedded interpreter, timed per set against
// pandas doing the same per set (read that set's bars from a CSV written before the clock, 50-day
// rolling mean, last-bar test) in the same run, the two alternating. Also the resident memory
// before and after the scan (sets paged in and out) and the time of the first half of the sets.
//
// scan_bench [sets=3000] [years=10] [rounds=3] [script file]; pandas through /usr/bin/python3.11.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/scripting/bench/scanbench.h"
#include "app/scripting/scanview.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeerhub.h"
#include "platform/sync.h"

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

}  // namespace

int main(int argc, char** argv) {
  using scanbench::Median;
  const int sets = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int years = argc > 2 ? std::atoi(argv[2]) : 10;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string script = scanbench::ScriptText(argc > 4 ? argv[4] : nullptr);
  ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
  ZyScripting_RegisterModules(&NotElevated);
  StartupZypmsg(64);
  BenchHub hub;
  hub.CreateHub(nullptr, 15);
  SetZypmsgUiThread(plat::thread_id());
  {
    scanbench::Fixture f(sets, years, script);
    std::printf("sets %d, years %d, bars %llu, paged out %zu\n", sets, years,
                static_cast<unsigned long long>(f.made.bars), f.made.flushed.size());
    std::vector<double> ours, theirs, half;
    double rssBefore = 0, rssAfter = 0;
    int selOurs = 0, selTheirs = 0;
    for (int r = 0; r < rounds; ++r) {
      {
        CWSAdvisorScanDoc doc;
        doc.SetWorkspace(CTavrinApp::m_workspace);  // as the program hands it
        doc.OpenItem(f.item);
        CWSAdvisorScanView view(doc);
        hub.RegisterTarget(&view.PeerTarget(), 1);
        view.OnInitialUpdate();
        view.OnBtnEAdvisorStep();  // the interpreter's start and the first set are not timed
        if (view.ScannedCount() != 1)
          std::printf("no scan: result %d, status %s\n", view.LastResult(), plat::to_utf8(view.StatusText()).c_str());
        rssBefore = scanbench::RssMb();
        const auto t0 = std::chrono::steady_clock::now();
        double tHalf = 0;
        while (view.LastResult() >= 0) {
          view.OnBtnEAdvisorStep();
          if (view.ScannedCount() == sets / 2)
            tHalf = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rssAfter = scanbench::RssMb();
        ours.push_back(t / (sets - 1) * 1000);
        half.push_back(tHalf / (sets / 2 - 1) * 1000);
        selOurs = view.SelectedCount();
        if (view.StatusText().find(L"with error") != std::wstring::npos) std::printf("scan failed\n");
        hub.RemoveTarget(&view.PeerTarget());
      }
      if (const double ms = f.Pandas(selTheirs); ms > 0) theirs.push_back(ms);
    }
    std::printf("scan   ms/set: median %.3f (first half %.3f) selected %d\n", Median(ours), Median(half), selOurs);
    std::printf("pandas ms/set: median %.3f selected %d\n", Median(theirs), selTheirs);
    std::printf("ratio scan/pandas %.2f; resident MB before %.1f after %.1f\n", Median(ours) / Median(theirs), rssBefore,
                rssAfter);
  }
  hub.CloseHub();
  CleanupZypmsg();
  return 0;
}
