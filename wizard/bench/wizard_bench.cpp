// The start-up wizard's install of all samples (the workspace, the 120-stock data store, the three
// attachments and the scripts) into a fresh home, with the attach, and the generation of the
// samples themselves by the build's generator.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "uihelpers/apphelpers.h"
#include "wizard/TavrinWizard.h"

namespace fs = std::filesystem;

namespace {

fs::path ProgramFolder() { return fs::path(CWinApp_ModuleFolderPath()).parent_path(); }

void BM_InstallAllSamples(benchmark::State& state) {
  const fs::path scratch = fs::temp_directory_path() / ("wizard-bench-" + std::to_string(::getpid()));
  ScriptedAsker asker;  // a fresh home: nothing is asked
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    setenv("XDG_DATA_HOME", (scratch / "home").c_str(), 1);
    setenv("XDG_DATA_DIRS", (scratch / "common").c_str(), 1);
    state.ResumeTiming();
    QVStartupWizardDlg wizard(nullptr, nullptr, &asker);
    if (!wizard.OnInitDialog()) state.SkipWithError("no samples beside the program");
    while (wizard.Page() < 5) wizard.OnBtnClickedNext();
    if (g_strWorkspaceCopied.empty()) state.SkipWithError("the workspace was not copied");
  }
  fs::remove_all(scratch);
}
BENCHMARK(BM_InstallAllSamples)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GenerateSamples(benchmark::State& state) {
  const fs::path out = fs::temp_directory_path() / ("wizard-bench-gen-" + std::to_string(::getpid()));
  const char* source = std::getenv("VANTELO_SOURCE_DIR");
  const std::string scripts = std::string(source ? source : ".") + "/wizard/samples/PythonScripts";
  const std::string cmd = (ProgramFolder() / "vantelo-samplegen").string() + " '" + out.string() + "' '" + scripts + "'";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("the generator failed");
  fs::remove_all(out);
}
BENCHMARK(BM_GenerateSamples)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
