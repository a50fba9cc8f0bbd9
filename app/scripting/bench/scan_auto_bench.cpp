// The scanner tab's automatic run at size against the headless scan of the same store in the same
// process, the rows alternating, with pandas after each round: a generated store of many sets (most
// paged out) scanned with a close-above-its-50-day-average script. The tab runs in the program's
// main frame under the real event loop, from the first set's end to "[Scan Completed]".
//
// The "program" row is the scan as the user runs it: a scanner tab over the sample scanner the
// program ships (AboveAverage50.pys), its page's Run command routed to the tab as the frame routes
// it, timed from the press to "[Scan Completed]" over every set (the interpreter's start and the
// script's compile included). The "headless" and "window" rows run the script named on the command
// line, by default that same sample, so that program/headless compares the same work; the "own" row
// is a headless scan with the bench's own script (about 50 values a set against the sample's 440).
//
// Under a display: scripts/xvfb-exec.sh app_scripting_scan_auto_bench [sets=3000] [years=10] [rounds=3] [script]
// [pandas=1] [rows=hop]
//   script: "" the program's sample scanner, "own" the bench's own script, else a script file
//   pandas: 0 leaves pandas out (at 3,000 sets it takes longer than the scans of a round together)
//   rows: h headless, o headless with the bench's own script, w window, p program; a profile can
//     hold one row alone. The earlier form (the bench's script in the headless and window rows) is
//     `... own 1 hwp`.
// Each row's run prints its span on the monotonic clock, for `perf report --time` of a record made
// with `perf record -k CLOCK_MONOTONIC`.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "app/scripting/bench/scanbench.h"
#include "app/scripting/scancommands.h"
#include "app/scripting/scanviewwx.h"
#include "app/shell/doctemplates.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tavrinapp.h"
#include "app/shell/tabframes.h"
#include "app/shell/viewrequests.h"
#include "peer/core/runtime/zypmsgruntime.h"

namespace {

bool NotElevated() { return false; }

using Clock = std::chrono::steady_clock;

// The application's tab requests for the scanner template only.
class Host : public CTabRequestHost {
 public:
  Host() {
    RegisterScanTemplate();
    const CTavrinDocTemplate& t = TavrinDocTemplates()[10];
    m_scan = new wxDocTemplate(&m_docs, "Tab", "", "", "", wxString(t.document), wxString(t.view), t.docClass,
                               t.viewClass);
  }
  std::vector<ITabView*> TabViews() override { return AllTabViews(); }
  void OpenTemplate(int number, const std::wstring& path) override {
    if (number == 11) OpenDocTemplate(m_scan, path, &CTavrinApp::m_workspace);
  }
  void OpenExternalURL(const std::wstring&) override {}
  void OpenLocalFile(const std::wstring&) override {}
  Asker& RequestAsker() override { return m_asker; }
  bool ExternalURLSwitch() const override { return false; }

 private:
  wxDocManager m_docs;
  wxDocTemplate* m_scan;  // owned by the manager
  ScriptedAsker m_asker;
};

// Runs the real event loop until done() (looked at every 20 ms) or the bound passes.
template <class F>
bool RunLoopUntil(F done, int boundMs) {
  wxGUIEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
  wxTimer poll;
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done() || Clock::now() > end) loop.Exit();
  });
  poll.Start(20);
  if (!done()) loop.Run();
  poll.Stop();
  return done();
}

// The process's processor time in seconds: on a loaded machine the wall clock counts other
// programs' turns too.
double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A row's figure of the last round; 0 when the row did not run.
double Last(const std::vector<double>& v) { return v.empty() ? 0.0 : v.back(); }

bool Completed(const CWSAdvisorScanViewWx* view) {
  const std::wstring s = view->StatusText();
  return s.size() >= 16 && s.compare(s.size() - 16, 16, L"[Scan Completed]") == 0;
}

// The scanner tab of a workspace item, opened as the program opens it; null when none showed.
CWSAdvisorScanViewWx* OpenScanTab(Host& host, const QevmsgField& item) {
  HandleTabRequest(host, appmsg::kAdvisorScan, static_cast<WPARAM>(storeid::Of(CTavrinApp::m_workspace.store)),
                   static_cast<LPARAM>(item.GetZypos()));
  std::vector<ITabView*> tabs = AllTabViews();
  auto* view = tabs.size() == 1 ? dynamic_cast<CWSAdvisorScanViewWx*>(tabs[0]) : nullptr;
  if (view) RunLoopUntil([] { return false; }, 100);  // shown
  return view;
}

void CloseScanTab(CWSAdvisorScanViewWx* view) {
  view->Frame()->CloseTab();
  RunLoopUntil([] { return AllTabViews().empty(); }, 10000);
}

}  // namespace

int main(int argc, char** argv) {
  using scanbench::Median;
  const int sets = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int years = argc > 2 ? std::atoi(argv[2]) : 10;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string sampleFile = VANTELO_SAMPLE_SCRIPTS "/AboveAverage50.pys";
  const std::string scriptArg = argc > 4 ? argv[4] : "";
  const std::string script =
      scanbench::ScriptText(scriptArg == "own" ? nullptr : scriptArg.empty() ? sampleFile.c_str() : scriptArg.c_str());
  const bool withPandas = argc > 5 ? std::atoi(argv[5]) != 0 : true;
  const std::string rows = argc > 6 ? argv[6] : "hop";
  const bool runHeadless = rows.find('h') != std::string::npos, runOwn = rows.find('o') != std::string::npos,
             runWindow = rows.find('w') != std::string::npos, runProgram = rows.find('p') != std::string::npos;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  wxApp::SetInstance(new wxApp());
  int wxArgc = 1;  // the sizes are ours, not the toolkit's
  if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
    std::printf("no display: run under scripts/xvfb-exec.sh\n");
    return 1;
  }
  ::setenv("VANTELO_ALLOW_ROOT_SCRIPTS", "1", 1);
  ZyScripting_RegisterModules(&NotElevated);
  CTavrinApp::ResetForTests();
  StartupZypmsg(64);
  CTavrinApp::RegisterClipboardFormats();
  {
    scanbench::Fixture f(sets, years, script, withPandas);
    CTavrinApp::GetZypconfig(f.tmp / "Vantelo.Zypconfig", f.tmp / "Tavrin.Zypconfig");
    ScriptedAsker asker;
    InstallFramePanes();
    auto* frame = new CMainFrame;
    if (!frame->Create(asker)) return 1;
    frame->SetSize(1400, 900);
    frame->Show();
    RunLoopUntil([] { return false; }, 200);
    Host host;
    // the sample scanner as the program ships it, over the same folder
    QevmsgField sample;
    {
      QevmsgField ws(*f.workspace);
      sample.Seat(ws.r_Desc().PushBack(L"Sample"));
      sample.r_Attr().DeclareItem(L"DatasetFolder", QevmsgData(f.item.r_Attr().SelectItem(L"DatasetFolder").c_data()));
      sample.r_Attr().DeclareItem(
          L"EAdvisorFile", QevmsgData(plat::from_utf8(VANTELO_SAMPLE_SCRIPTS "/AboveAverage50.pys").c_str(), hvx::kWText2));
    }
    std::printf("sets %d, years %d, bars %llu, paged out %zu; script %s\n", sets, years,
                static_cast<unsigned long long>(f.made.bars), f.made.flushed.size(),
                scriptArg == "own" ? "the bench's own" : scriptArg.empty() ? "the sample scanner" : scriptArg.c_str());
    std::vector<double> headless, own, window, program, pandas;
    std::vector<double> cpuHeadless, cpuOwn, cpuWindow, cpuProgram;  // processor ms/set
    int selHeadless = 0, selOwn = 0, selWindow = 0, selProgram = 0, selPandas = 0;
    auto span = [](const char* row, Clock::time_point t0) {
      std::printf("span %s %.6f,%.6f\n", row, std::chrono::duration<double>(t0.time_since_epoch()).count(),
                  std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
    };
    auto runHeadlessRow = [&](const QevmsgField& item, const char* name, std::vector<double>& wall,
                              std::vector<double>& cpu, int& selected) {
      CWSAdvisorScanDoc doc;
      doc.SetWorkspace(CTavrinApp::m_workspace);  // as the program hands it
      doc.OpenItem(item);
      CWSAdvisorScanView view(doc);
      frame->RegisterTarget(&view.PeerTarget(), 1);
      view.OnInitialUpdate();
      view.OnBtnEAdvisorStep();  // the interpreter's start and the first set are not timed
      const auto t0 = Clock::now();
      const double c0 = CpuSeconds();
      while (view.LastResult() >= 0) view.OnBtnEAdvisorStep();
      wall.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / (sets - 1) * 1000);
      cpu.push_back((CpuSeconds() - c0) / (sets - 1) * 1000);
      span(name, t0);
      selected = view.SelectedCount();
      frame->RemoveTarget(&view.PeerTarget());
    };
    for (int r = 0; r < rounds; ++r) {
      if (runHeadless) runHeadlessRow(f.item, "headless", headless, cpuHeadless, selHeadless);
      if (runOwn) runHeadlessRow(f.ownItem, "own", own, cpuOwn, selOwn);
      if (runWindow) {
        CWSAdvisorScanViewWx* view = OpenScanTab(host, f.item);
        if (!view) {
          std::printf("no scanner tab\n");
          return 1;
        }
        view->Engine()->OnRunAuto(0);  // the script's compile and the first set, as above
        const auto t0 = Clock::now();
        const double c0 = CpuSeconds();
        if (!RunLoopUntil([&] { return Completed(view); }, 600000))
          std::printf("the automatic run did not end\n");
        window.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / (sets - 1) * 1000);
        cpuWindow.push_back((CpuSeconds() - c0) / (sets - 1) * 1000);
        span("window", t0);
        selWindow = view->Engine()->SelectedCount();
        CloseScanTab(view);
      }
      if (runProgram) {
        CWSAdvisorScanViewWx* view = OpenScanTab(host, sample);
        if (!view) {
          std::printf("no scanner tab\n");
          return 1;
        }
        const auto t0 = Clock::now();
        const double c0 = CpuSeconds();
        view->RunCommand(ID_BTN_SCAN_AUTO);  // the page's Run
        if (!RunLoopUntil([&] { return Completed(view); }, 600000))
          std::printf("the program's run did not end\n");
        program.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / sets * 1000);
        cpuProgram.push_back((CpuSeconds() - c0) / sets * 1000);
        span("program", t0);
        selProgram = view->Engine()->SelectedCount();
        if (view->Engine()->ScannedCount() != sets)
          std::printf("the program's run scanned %d sets\n", view->Engine()->ScannedCount());
        CloseScanTab(view);
      }
      if (const double ms = withPandas ? f.Pandas(selPandas) : 0; ms > 0) pandas.push_back(ms);
      std::printf("round %d: headless %.3f, own %.3f, window %.3f, program %.3f, pandas %.3f ms/set\n", r + 1,
                  Last(headless), Last(own), Last(window), Last(program), Last(pandas));
      std::printf("round %d processor: headless %.3f, own %.3f, window %.3f, program %.3f ms/set; "
                  "program/headless %.2f, program/own %.2f\n",
                  r + 1, Last(cpuHeadless), Last(cpuOwn), Last(cpuWindow), Last(cpuProgram),
                  Last(cpuHeadless) > 0 ? Last(cpuProgram) / Last(cpuHeadless) : 0.0,
                  Last(cpuOwn) > 0 ? Last(cpuProgram) / Last(cpuOwn) : 0.0);
    }
    std::printf("headless ms/set: median %.3f, processor %.3f, selected %d\n", Median(headless), Median(cpuHeadless),
                selHeadless);
    std::printf("own      ms/set: median %.3f, processor %.3f, selected %d (the bench's own script, headless)\n",
                Median(own), Median(cpuOwn), selOwn);
    std::printf("window   ms/set: median %.3f, processor %.3f, selected %d\n", Median(window), Median(cpuWindow),
                selWindow);
    std::printf("program  ms/set: median %.3f, processor %.3f, selected %d (the sample scanner, from Run)\n",
                Median(program), Median(cpuProgram), selProgram);
    if (!pandas.empty()) {
      std::printf("pandas   ms/set: median %.3f selected %d\n", Median(pandas), selPandas);
      for (const auto& [name, row] : {std::pair{"headless", &headless}, {"own", &own}, {"window", &window},
                                      {"program", &program}})
        if (!row->empty()) std::printf("ratio %s/pandas %.2f\n", name, Median(*row) / Median(pandas));
    }
    if (!window.empty() && !headless.empty())
      std::printf("ratio window/headless %.2f\n", Median(window) / Median(headless));
    // medians of the rounds' ratios: each round's rows ran side by side, under the same load
    auto ratios = [&](const char* name, const std::vector<double>& base, const std::vector<double>& cpuBase) {
      std::vector<double> perRound, cpuPerRound;
      for (std::size_t i = 0; i < program.size() && i < base.size(); ++i) {
        perRound.push_back(program[i] / base[i]);
        cpuPerRound.push_back(cpuProgram[i] / cpuBase[i]);
      }
      if (!perRound.empty())
        std::printf("ratio program/%s: median of rounds %.2f; processor %.2f\n", name, Median(perRound),
                    Median(cpuPerRound));
    };
    ratios("headless", headless, cpuHeadless);
    ratios("own", own, cpuOwn);
    frame->Destroy();
    RunLoopUntil([] { return wxTopLevelWindows.IsEmpty(); }, 10000);
  }
  CleanupZypmsg();
  wxEntryCleanup();
  return 0;
}
