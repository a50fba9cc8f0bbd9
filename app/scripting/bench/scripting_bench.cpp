// The scripts-map pane and the script editor at size: a map of 50 folders and 2,000 scripts
// rebuilt from the disk with every folder paged in and shown in the pane's tree (target 200 ms),
// and a 200,000-byte script read, decoded and shown in the editor to its first paint (100 ms).
// Run under a display: scripts/xvfb-exec.sh build/release-bench/bin/app_scripting_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stc/stc.h>

#include "app/scripting/advisordoc.h"
#include "app/scripting/scriptsmapwx.h"
#include "app/scripting/scripttab.h"
#include "app/shell/wsdocument.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/testing/wxbenchmain.h"

namespace fs = std::filesystem;

namespace {

// Runs an event loop of its own until done() holds or five seconds have passed, and returns
// done()'s final answer, so a timeout comes back as false. A condition that already holds on entry
// dispatches nothing.
template <class F>
bool PumpUntil(F done) {
  wxEventLoop loop;
  wxEventLoopActivator activate(&loop);
  const std::uint64_t end = plat::tick_ms() + 5000;
  while (!done() && plat::tick_ms() < end) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    if (done()) break;
    // Waits at most 1 ms for an event, so done() and the deadline are checked again even when the
    // queue stays empty.
    loop.DispatchTimeout(1);
  }
  return done();
}

// Answers No to every question, so no dialog can stop a run that nobody attends.
class NoAsker : public Asker {
 public:
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::No; }
};

struct Dir {
  fs::path path;
  Dir() {
    std::string tmpl = (fs::temp_directory_path() / "scripts-bench-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, which is why it gets tmpl's writable buffer and not
    // a constant string.
    path = ::mkdtemp(tmpl.data());
  }
  ~Dir() {
    // With an error_code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void BM_RefreshView2000Scripts(benchmark::State& state) {
  Dir dir;
  for (int f = 0; f < 50; ++f)
    for (int s = 0; s < 40; ++s) {
      const fs::path folder = dir.path / "scripts" / ("Folder" + std::to_string(f));
      fs::create_directories(folder);
      // The extensions rotate with s % 3: of a folder's 40 scripts 14 are .pys, 13 .pya and 13
      // .pyw.
      std::ofstream(folder / ("script" + std::to_string(s) + (s % 3 == 0 ? ".pys" : s % 3 == 1 ? ".pya" : ".pyw")))
          << "x = 1\n";
    }
  NoAsker asker;
  WorkspaceDocument workspace;
  CWSEAdvisorView core(asker, workspace);
  core.NewMgr(plat::from_utf8((dir.path / "Bench.Kelmpsm").string()));
  QevmsgField root(*core.Store());
  const std::wstring scripts = plat::from_utf8((dir.path / "scripts").string());
  QevmsgField e = root.r_Desc().PushBack(L"Bench", QevmsgData(scripts));
  e.r_Attr().DeclareItem(L"$EAMap", QevmsgData(std::int32_t{0}));
  e.r_Attr().DeclareItem(L"$Folder", QevmsgData(std::int32_t{0}));
  e.r_Attr().DeclareItem(L"MappeDirectory", QevmsgData(scripts));
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(400, 900));
  auto* pane = new CWSEAdvisorPane(core);
  pane->Create(frame, wxID_ANY);
  frame->Show();
  std::size_t scriptsShown = 0;
  for (auto _ : state) {
    core.RebuildFromDisk();
    // The map is looked up by its position after each rebuild, and its folders are then refreshed
    // one by one so that their scripts are there to show and count.
    QevmsgField map(core.Store()->Zypos2Object(e.GetZypos()));
    for (std::uint32_t i = 0; i < map.r_Desc().GetCount(); ++i) core.RefreshFolder(map.r_Desc().GetAt(i).GetZypos(), true);
    pane->RefreshView();
    pane->GetTree()->Expand(pane->GetTree()->MappedItem(e.GetZypos()));
    // Paints at once what is waiting to be redrawn, so the drawing falls inside the timed
    // iteration.
    pane->Update();
    scriptsShown = 0;
    for (std::uint32_t i = 0; i < map.r_Desc().GetCount(); ++i) scriptsShown += map.r_Desc().GetAt(i).r_Desc().GetCount();
  }
  // Should read 2000, 50 folders of 40; a smaller number means the timed work covered fewer
  // scripts than were written.
  state.counters["scripts"] = static_cast<double>(scriptsShown);
  core.SetDoNotSave();
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  wxTheApp->ProcessIdle();  // deletes the frame and its panes while what they show still lives
}

void BM_Open200KScriptToFirstPaint(benchmark::State& state) {
  Dir dir;
  const fs::path file = dir.path / "big.pya";
  {
    std::ofstream out(file, std::ios::binary);
    std::string line = "def f(x):  # a comment with a string 'abc' and 12345\n";
    // Only whole lines are written and only while the next one fits: at 53 bytes a line the file
    // ends at most 52 bytes below the limit and never exceeds it.
    for (std::size_t n = 0; n + line.size() <= advdoc::kMaxScriptBytes; n += line.size()) out << line;
  }
  const std::wstring path = plat::from_utf8(file.string());
  // the tab is a new page of the main window, which stands already
  auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1200, 900));
  frame->Show();
  // The frame's own appearance is waited for here, so that the first iteration does not pay for
  // it.
  PumpUntil([&] { return frame->IsShownOnScreen(); });
  for (auto _ : state) {
    auto* page = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), frame->GetClientSize());
    auto* editor = new wxStyledTextCtrl(page, wxID_ANY, wxPoint(0, 0), frame->GetClientSize());
    SetupPythonEditor(*editor);
    bool painted = false;
    // Bound before any event is pumped, so the first paint cannot be missed. The handler holds a
    // reference to this iteration's painted, and the page is destroyed before that variable ends.
    editor->Bind(wxEVT_STC_PAINTED, [&](wxStyledTextEvent& e) {
      painted = true;
      e.Skip();
    });
    editor->SetText(wxString(advdoc::Decode(advdoc::Load(path))));
    // An editor that never paints ends the wait after five seconds and shows up as a very slow
    // iteration, not as a hang.
    PumpUntil([&] { return painted; });
    // Taking the page down is not part of opening a script, so the clock stands still for it.
    state.PauseTiming();
    page->Destroy();
    PumpUntil([] { return true; });
    state.ResumeTiming();
  }
  frame->Destroy();
  PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
  wxTheApp->ProcessIdle();  // deletes the frame and its panes while what they show still lives
}

// The fixed count replaces the library's own search for a number of iterations.
BENCHMARK(BM_RefreshView2000Scripts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Open200KScriptToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return vtest::WxBenchmarkMain(argc, argv); }
