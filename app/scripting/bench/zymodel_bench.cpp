// A trading-model script posting 1,000 modelled trades (500 buys, 500 sells, each sell booked
// against the buy before it) through ZyModel into a model pane, timed around the run. Target 0.3 s.
//
// zymodel_bench [rounds=5]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/portfolio/foliopane.h"
#include "app/scripting/zymodules.h"
#include "app/shell/tavrinapp.h"
#include "charts/controls/graphcstack.h"
#include "charts/model/graphobject.h"
#include "dialogs/portfolio/foliotree.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

bool NotElevated() { return false; }

class NoAsker : public Asker {
 public:
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::No; }
};

// Trade pair i = 3 buys with 45006.0 and 13.0 and sells with 45007.0 and 14.0. The calls' results
// are summed, and the assertion raises unless the 1,000 calls add up to 1000.
const char* kScript = R"PY(
import ZyModel as M
a = M.AttachmentOpen("Model")
acc = M.AccountOpen(a, "Acc1", "XYZ", "bench")
ok = 0
for i in range(500):
    ok += M.BuyQuantity(acc, 45000.0 + 2 * i, 100, 10.0 + i % 7)
    ok += M.SellQuantity(acc, 45001.0 + 2 * i, 100, 11.0 + i % 5)
assert ok == 1000, ok
)PY";

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
  ZyScripting_RegisterModules(&NotElevated);
  const fs::path tmp = fs::temp_directory_path() / ("zymodel-bench-" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  std::unique_ptr<ZypmsgMgr> workspace(ZypmsgMgr::Factory(tmp / "ws.Kelmws", 2, 2024, 0));
  // The global holds a plain pointer while the unique_ptr here keeps ownership, so it must be
  // cleared before the store goes.
  CTavrinApp::m_workspace.store = workspace.get();
  GraphObject root;
  QevmsgField rootNode(L"Tab");
  root.CreateGridProps(nullptr, rootNode);
  GraphCStack stack(root);
  NoAsker asker;
  std::vector<double> times;
  // Runs rounds + 1 times: the default 5 gives six runs and five samples.
  for (int r = 0; r <= rounds; ++r) {
    auto pane = std::make_unique<CWSModelView>(asker, CTavrinApp::m_workspace);
    // The file of the round before is removed, so each round books into a new model.
    fs::remove(tmp / "Model.Kelmpmo");
    pane->NewMgr(plat::from_utf8((tmp / "Model.Kelmpmo").string()));
    // The account and its Transactions node are set up before the clock starts; the script opens
    // the account by this name.
    QevmsgField acc = QevmsgField(*pane->Store()).r_Desc().PushBack(L"Acc1");
    acc.r_Attr().DeclareItem(folio::kAccount);
    acc.r_Desc().PushBack(L"Transactions").r_Attr().DeclareItem(folio::kTransaction);
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = ExpertAdvisor_RunScript(nullptr, &stack, kScript);
    // The clock stops before the result is checked or read back, so only the script's run is
    // measured.
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 1) {
      std::fprintf(stderr, "the script failed\n");
      return 1;
    }
    // Asks for the same account and the same XYZ and bench names the script booked under. With
    // each sell closing the buy before it, nothing should stay open.
    const double booked = pane->PYCB_ModelGetValue_d(pane->PYCB_ModelFindAccount(L"Acc1"), L"Quantity", L"XYZ", L"bench");
    if (r > 0) times.push_back(s);  // the first run starts the interpreter
    std::printf("round %d: %.1f ms (open quantity %g)\n", r, s * 1000, booked);
    pane.reset();
    // Emptied in every round, so the next pane does not share the workspace with attachments left
    // from this one.
    CTavrinApp::m_workspace.attachments.Clear();
  }
  std::sort(times.begin(), times.end());
  // Of five sorted times this takes the third; an even count gives the upper of the two middle
  // ones.
  std::printf("1000 trades by script: median %.1f ms (target 300 ms)\n", times[times.size() / 2] * 1000);
  // The global lets go of the store before it is destroyed, and the folder is deleted last, once
  // the store is gone.
  CTavrinApp::m_workspace.store = nullptr;
  workspace.reset();
  fs::remove_all(tmp);
  return 0;
}
