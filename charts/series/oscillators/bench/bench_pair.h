// The timing harness the kernel benchmarks share: ours and the reference library on the same
// bars, alternately within one run (the order swapped every round), each timed on the thread's
// own CPU clock; the counters are the median times and their ratio.
//
// Two set-ups, glibc's allocator untuned in both:
//   free  the caller frees the columns it is handed (a script, a test);
//   pool  the columns go back to the column pool after every call, as the series does.
// The reference writes into outputs its caller keeps from one call to the next.
//
// Run without VANTELO_OSC_BENCH_ALLOC, a program runs itself once per set-up and round
// (VANTELO_OSC_BENCH_ROUNDS, 3 by default, the order swapped every round) and prints one table
// of the paired runs, each figure the median over the rounds. With VANTELO_OSC_BENCH_ALLOC=free,
// =pool or =keep (pool with glibc's thresholds raised, so freed memory stays mapped) it runs
// once under that set-up with the usual output. Arguments (--benchmark_filter ...) are passed on.
#pragma once
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "charts/series/oscillators/kernels/osc_common.h"

namespace benchpair {

// Whether the columns of a call go back to the pool (set-ups pool and keep) or are freed.
inline bool& Recycling() {
  static bool on = true;
  return on;
}

// Hands a call's columns back to the column pool, as the series does once it has copied them
// into its items; the next call takes them again. In the free set-up the caller's copy is left
// to be freed with it.
template <typename... C>
void GiveBack(C&... cols) {
  if (Recycling()) (osc::ColumnPool::Give(std::move(cols)), ...);
}

inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Minor page faults of the calling thread so far (fresh pages touched).
inline double ThreadFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_minflt);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

inline constexpr std::size_t kMinRounds = 5;

// ours() and ref() each do one whole computation (results kept from the optimiser by the caller).
// warmUp: one untimed run of each first (the first touch of fresh pages is the machine's).
template <typename Ours, typename Ref>
void Alternate(benchmark::State& state, Ours&& ours, Ref&& ref, bool warmUp) {
  std::vector<double> oursMs, refMs, oursFaults, refFaults;
  auto timed = [](auto& f, std::vector<double>& ms, std::vector<double>& faults) {
    const double f0 = ThreadFaults();
    const double t0 = ThreadMs();
    f();
    benchmark::ClobberMemory();
    ms.push_back(ThreadMs() - t0);
    faults.push_back(ThreadFaults() - f0);
  };
  if (warmUp) {
    timed(ours, oursMs, oursFaults);
    timed(ref, refMs, refFaults);
    oursMs.clear();
    refMs.clear();
    oursFaults.clear();
    refFaults.clear();
  }
  bool oursFirst = true;
  for (auto _ : state) {
    if (oursFirst) {
      timed(ours, oursMs, oursFaults);
      timed(ref, refMs, refFaults);
    } else {
      timed(ref, refMs, refFaults);
      timed(ours, oursMs, oursFaults);
    }
    oursFirst = !oursFirst;
  }
  // A slow pair gets too few rounds within the library's time for a median: at least kMinRounds.
  while (oursMs.size() < kMinRounds) {
    timed(ours, oursMs, oursFaults);
    timed(ref, refMs, refFaults);
  }
  const double o = Median(oursMs), r = Median(refMs);
  state.counters["ours_ms"] = o;
  state.counters["ref_ms"] = r;
  state.counters["ratio"] = r > 0.0 ? o / r : 0.0;
  // Fresh pages per call: what the allocator and the set-up decide.
  state.counters["ours_faults"] = Median(oursFaults);
  state.counters["ref_faults"] = Median(refFaults);
}

namespace table {

inline constexpr const char* kModeVar = "VANTELO_OSC_BENCH_ALLOC";
inline constexpr const char* kRowsVar = "VANTELO_OSC_BENCH_ROWS";  // set for a child of the table run

// A child's report: one line per paired run, "name bars ours_ms ref_ms ratio ours_faults ref_faults".
class RowReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || !r.counters.count("ratio")) continue;
      const std::string name = r.run_name.function_name;
      std::printf("%s %s %.6f %.6f %.6f %.1f %.1f\n", name.c_str(), r.run_name.args.c_str(),
                  r.counters.at("ours_ms").value, r.counters.at("ref_ms").value, r.counters.at("ratio").value,
                  r.counters.at("ours_faults").value, r.counters.at("ref_faults").value);
    }
    std::fflush(stdout);
  }
};

inline int RunOnce(int argc, char** argv, const char* mode) {
  if (std::strcmp(mode, "keep") == 0) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
  } else if (std::strcmp(mode, "free") == 0) {
    Recycling() = false;
  } else if (std::strcmp(mode, "pool") != 0) {
    std::fprintf(stderr, "%s: \"free\", \"pool\" or \"keep\", not \"%s\"\n", kModeVar, mode);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::getenv(kRowsVar)) {
    RowReporter rows;
    benchmark::RunSpecifiedBenchmarks(&rows);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}

// Runs this program again under `mode` with the same arguments and returns its rows.
inline std::vector<std::string> RunChild(char** argv, const char* mode) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    setenv(kModeVar, mode, 1);
    setenv(kRowsVar, "1", 1);
    execv("/proc/self/exe", argv);
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

struct Figures {
  std::vector<double> ours, ref, ratio, oursFaults, refFaults;
};

inline int RunTable(int argc, char** argv) {
  // Only the paired runs have a row, so the others are left out unless a filter says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string pairs = "--benchmark_filter=Pair";
  if (std::none_of(args.begin(), args.end(),
                   [](const char* a) { return std::strncmp(a, "--benchmark_filter", 18) == 0; }))
    args.push_back(pairs.data());
  args.push_back(nullptr);
  argv = args.data();
  const char* r = std::getenv("VANTELO_OSC_BENCH_ROUNDS");
  const int rounds = std::max(1, r ? std::atoi(r) : 3);
  const char* modes[] = {"free", "pool"};
  std::vector<std::string> order;  // row keys in the order first seen
  std::map<std::string, Figures> fig[2];
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const int m = (round % 2 == 0) ? k : 1 - k;  // which set-up goes first swaps every round
      std::fprintf(stderr, "round %d of %d, %s\n", round + 1, rounds, modes[m]);
      for (const std::string& line : RunChild(argv, modes[m])) {
        std::istringstream in(line);
        std::string name, bars;
        double o, rf, q, of, rfl;
        if (!(in >> name >> bars >> o >> rf >> q >> of >> rfl)) continue;
        const std::size_t at = name.rfind("Pair_");
        const std::string key = name.substr(at == std::string::npos ? 0 : at + 5) + " " + bars;
        if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
        Figures& f = fig[m][key];
        f.ours.push_back(o);
        f.ref.push_back(rf);
        f.ratio.push_back(q);
        f.oursFaults.push_back(of);
        f.refFaults.push_back(rfl);
      }
    }
  }
  std::printf("Medians over %d rounds of each set-up; ratio = ours / reference (median of the rounds' ratios);\n"
              "faults: fresh pages per call, ours/reference. free: the caller frees the columns; pool: they go\n"
              "back to the column pool. glibc's allocator untuned in both.\n",
              rounds);
  std::printf("%-28s %8s | %9s %9s %6s %11s | %9s %9s %6s %11s\n", "", "", "free", "", "", "", "pool", "", "",
              "");
  std::printf("%-28s %8s | %9s %9s %6s %11s | %9s %9s %6s %11s\n", "kernel", "bars", "ours ms", "ref ms",
              "ratio", "faults", "ours ms", "ref ms", "ratio", "faults");
  for (const std::string& key : order) {
    const std::string name = key.substr(0, key.find(' ')), bars = key.substr(key.find(' ') + 1);
    std::printf("%-28s %8s", name.c_str(), bars.c_str());
    for (int m = 0; m < 2; ++m) {
      const auto it = fig[m].find(key);
      if (it == fig[m].end()) {
        std::printf(" | %9s %9s %6s %11s", "-", "-", "-", "-");
        continue;
      }
      const Figures& f = it->second;
      const std::string faults = std::to_string(static_cast<long>(Median(f.oursFaults))) + "/" +
                                 std::to_string(static_cast<long>(Median(f.refFaults)));
      std::printf(" | %9.3f %9.3f %6.3f %11s", Median(f.ours), Median(f.ref), Median(f.ratio), faults.c_str());
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace table

// The benchmarks' main: the table of both set-ups, or one set-up's run (see the top).
inline int Main(int argc, char** argv) {
  if (const char* mode = std::getenv(table::kModeVar)) return table::RunOnce(argc, argv, mode);
  return table::RunTable(argc, argv);
}

}  // namespace benchpair
