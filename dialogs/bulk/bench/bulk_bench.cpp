// One day's end-of-day file into a store of 3,000 sets (loaded, and paged out), the save walk
// after it, and a short report of 2,000 codes by 250 dates parsed and saved into paged-out sets.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/datastore/generator.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/bulk/bulkohlcv.h"
#include "dialogs/bulk/bulkshorts.h"
#include "halvex/halvex.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

struct Quiet : Asker {
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::Cancel; }
} quiet;

fs::path Scratch(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("bulk-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void Write(const fs::path& p, const std::string& s) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

QevmsgField MarketOf(ZypmsgMgr* store, std::uint64_t set) {
  QevmsgField at(store->Zypos2Object(set));
  while (at.IsField() && !at.r_Attr().Exists(L"$Market")) at.Seat(at.GetParent());
  return at;
}

struct Store {
  fs::path dir;
  std::unique_ptr<ZypmsgMgr> ws;
  std::unique_ptr<QVStoreCore> pane;
  qvs::GeneratedStore made;
  Store(const std::string& name, int sets, double flushed, int months, int years = 1) : dir(Scratch(name)) {
    ws.reset(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
    CTavrinApp::m_workspace.store = ws.get();
    pane = std::make_unique<QVStoreCore>(quiet, CTavrinApp::m_workspace);
    pane->NewQVStoreMgr(dir / "B.Kelmqvs");
    qvs::GeneratorOptions o;
    o.countries = 1;
    o.marketsPerCountry = 1;
    o.folderDepth = 3;
    o.sets = sets;
    o.years = months ? 0 : years;
    o.months = months;
    o.flushedShare = flushed;
    o.otherSets = false;
    o.sectionedLevels = true;
    made = qvs::GenerateQVStore(*pane, o);
    pane->SaveAttachmentMgr();
  }
  ~Store() {
    pane.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    ws.reset();
    fs::remove_all(dir);
  }
};

// One day's file of a bar for each of the 3,000 sets S0..S2999, on 2026-01-dd (or on the date
// yyyymmdd when dd is one).
fs::path OneDayFile(const Store& s, int dd) {
  const int date = dd > 31 ? dd : 20260100 + dd;
  std::string text;
  char line[128];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(line, sizeof line, "S%d,%08d,%.2f,%.2f,%.2f,%.2f,%d\n", i, date, 10.0 + i, 11.0 + i, 9.0 + i,
                  10.5 + i, 1000 + i);
    text += line;
  }
  const fs::path file = s.dir / "eod.txt";
  Write(file, text);
  return file;
}

void ImportOneDay(benchmark::State& state, Store& s, QevmsgField& market, const fs::path& file) {
  BulkImportCounts c = CZURezavParseBulkOHLCv_Run(s.pane->Store(), market, plat::from_utf8(file.string()),
                                                  L"StockEasy-TXT");
  if (c.updated != 3000) state.SkipWithError("not every set updated");
}

void BM_EndOfDayInto3000Sets(benchmark::State& state) {
  const bool pagedOut = state.range(0);
  Store s(pagedOut ? "out" : "in", 3000, pagedOut ? 1.0 : 0.0, 0);
  QevmsgField market = MarketOf(s.pane->Store(), s.made.sets[0]);
  int day = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path file = OneDayFile(s, 5 + day++ % 20);
    state.ResumeTiming();
    ImportOneDay(state, s, market, file);
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    s.pane->SaveAttachmentMgr();
    state.counters["save_walk_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EndOfDayInto3000Sets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bytes this process has written through write calls so far (all its threads).
double WrittenBytes() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return -1;
  char line[128];
  double bytes = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "wchar:", 6) == 0) bytes = std::atof(line + 6);
  std::fclose(f);
  return bytes;
}

// Days of the one-day bench: VANTELO_BENCH_DAYS (4 when unset; 120 shows when the cache files are
// written whole again).
int BenchDays() {
  const char* n = std::getenv("VANTELO_BENCH_DAYS");
  const int days = n ? std::atoi(n) : 4;
  return days > 0 ? days : 4;
}

// The business days from 2026-01-02 on, as yyyymmdd.
std::vector<int> BusinessDays(int count) {
  std::vector<int> out;
  for (std::int64_t d = plat::days_from_civil(2026, 1, 2); int(out.size()) < count; ++d) {
    const int weekday = int((d % 7 + 10) % 7);  // 0 Monday (1 January 1970 was a Thursday)
    if (weekday >= 5) continue;
    int y, m, dd;
    plat::civil_from_days(d, y, m, dd);
    out.push_back(y * 10000 + m * 100 + dd);
  }
  return out;
}

// A user's day: one new bar for each of 3,000 sets in a store of ten years (all paged out, as
// after the store is opened), then Save All: the bytes it writes (write calls of every thread,
// the store's own file included) and its time, one line a day on stderr, and over the days the
// highest and the median. The first day starts a new year in every set; the others add to it.
void BM_OneDayInto10YearStore(benchmark::State& state) {
  Store s("tenyears", 3000, 1.0, 0, 10);
  QevmsgField market = MarketOf(s.pane->Store(), s.made.sets[0]);
  const std::vector<int> days = BusinessDays(BenchDays());
  std::vector<double> written;
  std::size_t day = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ImportOneDay(state, s, market, OneDayFile(s, days[day % days.size()]));
    state.ResumeTiming();
    const double w0 = WrittenBytes();
    s.pane->SaveAttachmentMgr();
    const double mb = (WrittenBytes() - w0) / 1e6;
    state.PauseTiming();
    written.push_back(mb);
    std::fprintf(stderr, "day %zu (%08d): Save All wrote %.2f MB\n", day + 1, days[day % days.size()], mb);
    ++day;
    state.ResumeTiming();
  }
  std::vector<double> sorted = written;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) {
    state.counters["save_all_written_mb"] = written.back();
    state.counters["highest_day_mb"] = sorted.back();
    state.counters["median_day_mb"] = sorted[sorted.size() / 2];
  }
}
BENCHMARK(BM_OneDayInto10YearStore)->Unit(benchmark::kMillisecond)->Iterations(BenchDays());

// Resident memory of this process, peak and now (kB).
long StatusKb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0) kb = std::atol(line + n + 1);
  std::fclose(f);
  return kb;
}

// CPU time of this process so far, user and system, of all its threads (the cache writers too).
double ProcessCpu(double* system = nullptr) {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  if (system) *system = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// With VANTELO_BENCH_PERF_FIFO naming the control fifo of `perf record --control fifo:...`, the
// profile is taken of the save walks alone; with VANTELO_BENCH_PERF_AFTER=n, of the walks after
// the backfill's first n files only (a long backfill's late walks), and with
// VANTELO_BENCH_PERF_UPTO=n of those up to its n-th file.
void Profiler(bool on, std::size_t files) {
  static std::FILE* fifo = [] {
    const char* path = std::getenv("VANTELO_BENCH_PERF_FIFO");
    return path ? std::fopen(path, "w") : nullptr;
  }();
  static const std::size_t after = [] {
    const char* n = std::getenv("VANTELO_BENCH_PERF_AFTER");
    return n ? std::size_t(std::strtoull(n, nullptr, 10)) : std::size_t{0};
  }();
  static const std::size_t upTo = [] {
    const char* n = std::getenv("VANTELO_BENCH_PERF_UPTO");
    return n ? std::size_t(std::strtoull(n, nullptr, 10)) : ~std::size_t{0};
  }();
  if (!fifo || files <= after || files > upTo) return;
  std::fputs(on ? "enable\n" : "disable\n", fifo);
  std::fflush(fifo);
}

// The sizes of the backfill, in years: VANTELO_BENCH_BULK_YEARS lists them ("1,10"; 1 when unset).
std::vector<int> BackfillYears() {
  std::vector<int> years;
  const char* list = std::getenv("VANTELO_BENCH_BULK_YEARS");
  for (const char* at = list ? list : "1"; *at;) {
    char* end = nullptr;
    const long y = std::strtol(at, &end, 10);
    if (end == at) break;
    if (y > 0) years.push_back(int(y));
    at = *end ? end + 1 : end;
  }
  if (years.empty()) years.push_back(1);
  return years;
}

// A year of daily files (334 business days x 3,000 codes) into a store of 3,000 sets, half of
// them paged out, with a save walk after every 50 files and one at the end; pandas.read_csv reads
// the lines of the first size in the same run. The argument is the number of years of files; with
// VANTELO_BENCH_BULK_YEARS=1,10 both sizes run one after the other and the second's counter
// walks_to_first is its walks' total over the first's (in proportion to the files: 10), and
// walks_cpu_to_first the same of their CPU time (user and system, every thread), which a loaded
// machine disturbs less.
// A list that comes back to the first size ("1,10,1,10,1") runs the sizes alternately, so that a
// machine whose speed drifts over minutes slows both alike: each first-size run after another
// size gives that run's walks over the mean of the first-size runs on either side of it
// (bracketed_walks_to_first, bracketed_walks_cpu_to_first).
// VANTELO_BENCH_BULK_WALKS=1 prints each walk's time and CPU (its system part, and this thread's:
// the cache writers' is the rest) beside the bytes written, the size of the store's folder and the
// resident memory; walk_cpu_mean_s is a walk's CPU time on average.
void BM_Backfill334Days(benchmark::State& state) {
  static double firstWalks = 0, firstWalksCpu = 0, otherWalks = 0, otherWalksCpu = 0;
  const bool first = state.range(0) == BackfillYears().front();
  constexpr int kSets = 3000, kSaveEvery = 50;
  const int kDays = 334 * int(state.range(0));
  Store s("backfill", kSets, 0.5, 1);
  QevmsgField market = MarketOf(s.pane->Store(), s.made.sets[0]);
  const fs::path files = s.dir / "eod";
  fs::create_directories(files);
  std::vector<fs::path> paths;
  std::string all = "Code,Date,Open,High,Low,Close,Volume\n";
  {
    int y = 2026, m = 1, d = 1, weekday = 4;  // 1 January 2026 is a Thursday
    const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::uint64_t seed = 7;
    char line[160];
    while (int(paths.size()) < kDays) {
      if (weekday < 5) {
        std::string text;
        text.reserve(kSets * 48);
        for (int i = 0; i < kSets; ++i) {
          seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
          const double base = 5 + double((seed >> 33) % 20000) / 100, step = double((seed >> 20) % 300) / 100;
          std::snprintf(line, sizeof line, "S%d,%04d%02d%02d,%.2f,%.2f,%.2f,%.2f,%llu\n", i, y, m, d, base,
                        base + step, base - step / 2, base + step / 3, (unsigned long long)(1000 + (seed >> 40)));
          text += line;
        }
        char name[32];
        std::snprintf(name, sizeof name, "eod%03zu.txt", paths.size());
        paths.push_back(files / name);
        Write(paths.back(), text);
        if (first) all += text;
      }
      weekday = (weekday + 1) % 7;
      if (++d > monthDays[m - 1]) {
        d = 1;
        if (++m > 12) m = 1, ++y;
      }
    }
  }
  const fs::path joined = s.dir / "all.csv";
  if (first) Write(joined, all);
  all.clear();
  all.shrink_to_fit();

  for (auto _ : state) {
    double parse = 0, write = 0, walks = 0, walksCpu = 0, longestWalk = 0, firstWalk = 0, lastWalk = 0;
    long lines = 0, updated = 0, walkCount = 0;
    double parseCpu = 0;
    auto cpu = [] {
      timespec ts{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
      return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    auto clock = [] { return std::chrono::steady_clock::now(); };
    auto secs = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    const auto start = clock();
    for (std::size_t f = 0; f < paths.size(); ++f) {
      CZURezavParseBulkOHLCvModel m(market);
      m.Serialise();
      m.Prepare(s.pane->Store(), plat::from_utf8(paths[f].string()), L"StockEasy-TXT");
      m.SetShowRows(false);
      m.OnInitDialog();
      const double c0 = cpu();
      const auto t0 = clock();
      m.OnBnClickedParse();
      const auto t1 = clock();
      parseCpu += cpu() - c0;
      m.OnBnClickedSave();
      const auto t2 = clock();
      parse += secs(t0, t1);
      write += secs(t1, t2);
      lines += m.ParsedRows() + m.ParseErrors();
      updated += m.DataSetsUpdated();
      if ((f + 1) % kSaveEvery == 0 || f + 1 == paths.size()) {
        const auto w0 = clock();
        double sys0 = 0, sys1 = 0;
        const double c0 = ProcessCpu(&sys0), b0 = WrittenBytes(), m0 = cpu();
        Profiler(true, f + 1);
        s.pane->SaveAttachmentMgr();
        Profiler(false, f + 1);
        const double w = secs(w0, clock()), wc = ProcessCpu(&sys1) - c0, wb = WrittenBytes() - b0, wm = cpu() - m0;
        walks += w;
        walksCpu += wc;
        ++walkCount;
        longestWalk = std::max(longestWalk, w);
        if (!firstWalk) firstWalk = w;
        lastWalk = w;
        if (std::getenv("VANTELO_BENCH_BULK_WALKS")) {
          std::uintmax_t bytes = 0;
          std::size_t files = 0;
          for (const auto& e : fs::recursive_directory_iterator(s.dir / "B.Kelmqvs"))
            if (e.is_regular_file()) bytes += e.file_size(), ++files;
          std::fprintf(stderr,
                       "walk after %zu files: %.3f s (cpu %.3f s: system %.3f, this thread %.3f), wrote %.1f MB, "
                       "store folder %zu files %.1f MB, resident %.0f MB\n",
                       f + 1, w, wc, sys1 - sys0, wm, wb / 1e6, files, double(bytes) / 1e6,
                       double(StatusKb("VmRSS:")) / 1024);
        }
      }
    }
    const double whole = secs(start, clock());
    if (updated != long(kSets) * kDays) state.SkipWithError("not every set updated");
    state.counters["lines"] = double(lines);
    state.counters["parse_s"] = parse;
    state.counters["parse_lines_per_s"] = double(lines) / parse;
    state.counters["parse_cpu_lines_per_s"] = double(lines) / parseCpu;
    state.counters["write_s"] = write;
    state.counters["save_walks_s"] = walks;
    state.counters["save_walks_cpu_s"] = walksCpu;
    state.counters["walk_cpu_mean_s"] = walkCount ? walksCpu / double(walkCount) : 0;
    state.counters["longest_walk_s"] = longestWalk;
    state.counters["first_walk_s"] = firstWalk;
    state.counters["last_walk_s"] = lastWalk;
    state.counters["whole_s"] = whole;
    state.counters["years"] = double(state.range(0));
    if (first) {
      if (otherWalks > 0 && firstWalks > 0) {
        state.counters["bracketed_walks_to_first"] = otherWalks / ((firstWalks + walks) / 2);
        if (firstWalksCpu + walksCpu > 0)
          state.counters["bracketed_walks_cpu_to_first"] = otherWalksCpu / ((firstWalksCpu + walksCpu) / 2);
      }
      otherWalks = otherWalksCpu = 0;
      firstWalks = walks;
      firstWalksCpu = walksCpu;
    } else if (firstWalks > 0) {
      otherWalks = walks;
      otherWalksCpu = walksCpu;
      state.counters["walks_to_first"] = walks / firstWalks;
      if (firstWalksCpu > 0) state.counters["walks_cpu_to_first"] = walksCpu / firstWalksCpu;
    }
    state.counters["peak_rss_mb"] = double(StatusKb("VmHWM:")) / 1024;
    state.counters["rss_mb"] = double(StatusKb("VmRSS:")) / 1024;

    // pandas on the same lines, in one file with a heading
    if (!first) continue;
    const std::string cmd = "/usr/bin/python3 /work/shared/anchors/pandas_read.py '" + joined.string() + "' 3 2>&1";
    if (std::FILE* py = ::popen(cmd.c_str(), "r")) {
      char out[512] = {};
      std::string text;
      while (std::fgets(out, sizeof out, py)) text += out;
      ::pclose(py);
      const std::size_t at = text.find(" s = ");
      if (at != std::string::npos) {
        const double pandas = std::atof(text.c_str() + at + 5);
        state.counters["pandas_lines_per_s"] = pandas;
        if (pandas > 0) state.counters["ratio_ours_to_pandas"] = double(lines) / parse / pandas;
      } else {
        std::fprintf(stderr, "pandas: %s\n", text.c_str());
      }
    }
  }
}
BENCHMARK(BM_Backfill334Days)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int y : BackfillYears()) b->Arg(y);
    })
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The parse alone of one day's file of 3,000 codes, as the backfill runs it (a model per file).
void BM_ParseOneDay3000Codes(benchmark::State& state) {
  Store s("parse", 10, 0.0, 1);
  QevmsgField market = MarketOf(s.pane->Store(), s.made.sets[0]);
  const fs::path file = OneDayFile(s, 5);
  for (auto _ : state) {
    state.PauseTiming();
    CZURezavParseBulkOHLCvModel m(market);
    m.Serialise();
    m.Prepare(s.pane->Store(), plat::from_utf8(file.string()), L"StockEasy-TXT");
    m.SetShowRows(false);
    m.OnInitDialog();
    state.ResumeTiming();
    m.OnBnClickedParse();
    if (m.ParsedRows() != 3000) state.SkipWithError("not every line parsed");
  }
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_ParseOneDay3000Codes)->Unit(benchmark::kMillisecond);

void BM_ShortReport2000x250(benchmark::State& state) {
  Store s("shorts", 2000, 1.0, 12);
  QevmsgField market = MarketOf(s.pane->Store(), s.made.sets[0]);
  std::string text = ",Trade Date";
  std::vector<std::string> dates;
  for (int m = 1; m <= 12 && dates.size() < 250; ++m)
    for (int d = 1; d <= 28 && dates.size() < 250; ++d)
      if (d % 7 != 0 && d % 7 != 6) dates.push_back(std::to_string(d) + "/" + std::to_string(m) + "/2025");
  for (const std::string& d : dates) text += "," + d + "," + d;
  text += "\nProduct,Product Code\n";
  for (int i = 0; i < 2000; ++i) {
    text += "STOCK " + std::to_string(i) + ",S" + std::to_string(i);
    for (std::size_t k = 0; k < dates.size(); ++k) text += "," + std::to_string(1000 + i + k) + ",0." + std::to_string(10 + k % 80);
    text += "\n";
  }
  const fs::path file = s.dir / "shorts.csv";
  Write(file, text);
  for (auto _ : state) {
    CZURezavParseBulkShortsModel m(market);
    m.Serialise();
    m.Prepare(s.pane->Store(), plat::from_utf8(file.string()), L"ASIC[Post2022]-CSV");
    m.SetShowRows(false);
    m.OnInitDialog();
    m.SetOverwrite(true);
    auto t0 = std::chrono::steady_clock::now();
    m.OnBnClickedParse();
    auto t1 = std::chrono::steady_clock::now();
    m.OnBnClickedSave();
    auto t2 = std::chrono::steady_clock::now();
    state.counters["parse_s"] = std::chrono::duration<double>(t1 - t0).count();
    state.counters["save_s"] = std::chrono::duration<double>(t2 - t1).count();
    if (m.DataSetsUpdated() != 2000) state.SkipWithError("not every set updated");
  }
}
BENCHMARK(BM_ShortReport2000x250)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
