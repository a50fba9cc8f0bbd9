// Speed of images and stores. Targets: image build+rebuild of a 200-byte message >= 1,000,000/s;
// a 10,000-day data-set file opened and read in < 5 ms, saved in < 10 ms; a 100 MB store of 5,000
// paged data sets opened in < 1 s, one set paged in < 5 ms, saved after a 1 % change in < 2 s;
// a loaded tree within about 3 times its file size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "halvex/halvex.h"

namespace fs = std::filesystem;

namespace {

// Measures how fast messages turn into images and back, and how fast stores open, page and save,
// plus the memory a loaded tree takes. Inputs are built before the timed loops, in a directory
// named after the process id so that parallel runs do not collide. MakeDataSetFile makes the small
// file for each benchmark that wants it, while Big() builds the large store once for three
// benchmarks. That store's file must stay unchanged, so the benchmark that saves works on a copy.
fs::path BenchDir() {
  fs::path d = fs::temp_directory_path() / ("halvex-bench-" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

// A message like the peer library's: control block, address item, data item; about 200 bytes.
void FillMessage(QevmsgBSTR& m) {
  m.SetName(L"ZypmsgPing");
  m.r_data() = QevmsgData::Bytes(std::string(24, '\0').data(), 24);
  QevmsgField addr = m.InitItem(1);
  addr.r_Desc().PushBack(L"Src", QevmsgData(L"Host.Hub.Con1"));
  addr.r_Desc().PushBack(L"Dst", QevmsgData(L"Peer.Hub.Chart"));
  char data[60];
  std::memset(data, 7, sizeof data);
  m.InitItem(16).SetData(QevmsgData::Bytes(data, sizeof data));
}

void BM_ImageRoundTrip(benchmark::State& state) {
  QevmsgBSTR m(2, 2024);
  FillMessage(m);
  // This first build is outside the timing and supplies the size for the counter.
  std::uint32_t size = m.PrepareZypiomage();
  for (auto _ : state) {
    m.PrepareZypiomage();
    QevmsgBSTR back(*m.Zypiomage());
    // Using the result keeps the compiler from dropping the rebuild as dead work.
    benchmark::DoNotOptimize(back.IsValid());
  }
  state.counters["image_bytes"] = size;
  // kIsRate divides the count by the measured time: 2,000,000 iterations in 2 s show as 1,000,000
  // per second.
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImageRoundTrip);

// A data-set cache file: root marked "$OHLCvs", year/month/day nodes, 10,000 day records of 52 bytes.
fs::path MakeDataSetFile(const fs::path& dir) {
  fs::path p = dir / "ds.KelmOHLCvs";
  ZypmsgMgr* s = ZypmsgMgr::Factory(p, 2, 2048, 0);
  s->r_Attr().DeclareItem(L"$OHLCvs");
  char rec[52];
  // Counts days over all years, and each loop tests it, so the file ends at exactly 10,000. A full
  // year holds 12 * 21 = 252 days: 39 years give 9,828, and the last 172 fill eight months and
  // four days of 2029.
  int n = 0;
  for (int y = 1990; n < 10000; ++y) {
    QevmsgField year = s->r_Desc().PushBack(std::to_wstring(y).c_str());
    for (int mo = 1; mo <= 12 && n < 10000; ++mo) {
      QevmsgField month = year.r_Desc().PushBack(std::to_wstring(mo).c_str());
      for (int d = 1; d <= 21 && n < 10000; ++d, ++n) {
        std::memset(rec, n & 0xFF, sizeof rec);
        month.r_Desc().PushBack(std::to_wstring(d).c_str(), QevmsgData::Bytes(rec, sizeof rec));
      }
    }
  }
  s->Save();
  // The caller owns what Factory returns; deleting it here ends this use of the file before a
  // benchmark opens it again.
  delete s;
  return p;
}

void BM_DataSetOpenReadAll(benchmark::State& state) {
  fs::path p = MakeDataSetFile(BenchDir());
  for (auto _ : state) {
    ZypmsgMgr* s = ZypmsgMgr::Factory(p, 0);
    std::uint64_t bytes = 0;
    // The walk adds up the data size of the nodes it visits. Opening and deleting the store are
    // inside the timed loop as well.
    ZypmsgRecurs walk(*s);
    while (walk.Next()) bytes += walk.c_data().c_size();
    benchmark::DoNotOptimize(bytes);
    delete s;
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(p));
}
BENCHMARK(BM_DataSetOpenReadAll)->Unit(benchmark::kMillisecond);

void BM_DataSetSave(benchmark::State& state) {
  fs::path p = MakeDataSetFile(BenchDir());
  ZypmsgMgr* s = ZypmsgMgr::Factory(p, 0);
  for (auto _ : state) {
    s->SetModified();
    s->r_Desc().GetAt(0).SetData(QevmsgData(std::int32_t(1)));  // the content is in memory: a full write
    // A failed save marks the run as an error, so it is not reported as a fast time.
    if (!s->Save()) state.SkipWithError("save failed");
  }
  delete s;
}
BENCHMARK(BM_DataSetSave)->Unit(benchmark::kMillisecond);

// The same save on a memory file system: the cost without the disk's flush.
void BM_DataSetSaveShm(benchmark::State& state) {
  fs::path dir = "/dev/shm/halvex-bench-" + std::to_string(::getpid());
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The error-code overload does not throw, so a system without this directory skips the benchmark
  // instead of ending the program.
  if (ec) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  fs::path p = MakeDataSetFile(dir);
  ZypmsgMgr* s = ZypmsgMgr::Factory(p, 0);
  for (auto _ : state) {
    s->r_Desc().GetAt(0).SetData(QevmsgData(std::int32_t(1)));
    if (!s->Save()) state.SkipWithError("save failed");
  }
  delete s;
  // Files here occupy memory until removed, so the directory goes once the store is closed.
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_DataSetSaveShm)->Unit(benchmark::kMillisecond);

// 5,000 data sets of 240 days of 48-byte records: about 100 MB.
struct BigStore {
  fs::path path;
  // Positions in build order: set k of folder f is at f * 100 + k, so STOCK7 in Market3 is entry
  // 307. They are used on stores opened later from the saved file.
  std::vector<std::uint64_t> sets;
};
BigStore& Big() {
  // The lambda runs on the first call only. Its 50 * 100 sets of 240 records of 48 bytes hold 57.6
  // MB of record data; names and structure make up the rest of the file.
  static BigStore big = [] {
    BigStore b;
    b.path = BenchDir() / "big.hvx";
    ZypmsgMgr* s = ZypmsgMgr::Factory(b.path, 2, 2048, 0);
    char rec[48];
    for (int f = 0; f < 50; ++f) {
      QevmsgField folder = s->r_Desc().PushBack((L"Market" + std::to_wstring(f)).c_str());
      folder.r_Attr().DeclareItem(L"$Folder");
      for (int k = 0; k < 100; ++k) {
        QevmsgField set = folder.r_Desc().PushBack((L"STOCK" + std::to_wstring(k)).c_str());
        set.r_Attr().DeclareItem(L"$OHLCvs");
        set.r_Desc().SetPermissions(4, 0);
        b.sets.push_back(set.GetZypos());
        for (int d = 0; d < 240; ++d) {
          std::memset(rec, d & 0xFF, sizeof rec);
          set.r_Desc().PushBack((L"D" + std::to_wstring(20000000 + d)).c_str(), QevmsgData::Bytes(rec, sizeof rec));
        }
        // Done after the set's last day is added, as the build does not touch the set again.
        s->PageOut(set.GetZypos(), true);  // keeps the build's memory down
      }
    }
    s->Save();
    delete s;
    return b;
  }();
  return big;
}

void BM_BigStoreOpen(benchmark::State& state) {
  BigStore& b = Big();
  for (auto _ : state) {
    ZypmsgMgr* s = ZypmsgMgr::Factory(b.path, 0);
    benchmark::DoNotOptimize(s->GetNodeCount());
    delete s;
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(b.path)) / 1e6;
}
BENCHMARK(BM_BigStoreOpen)->Unit(benchmark::kMillisecond);

void BM_BigStorePageOneSet(benchmark::State& state) {
  BigStore& b = Big();
  ZypmsgMgr* s = ZypmsgMgr::Factory(b.path, 0);
  std::size_t i = 0;
  for (auto _ : state) {
    // 7919 shares no factor with 5,000, so every set comes up once before any repeats, in
    // scattered order: 0, 2919, 838 and so on.
    std::uint64_t pos = b.sets[(i++ * 7919) % b.sets.size()];
    s->PageIn(pos);
    state.PauseTiming();
    // Untimed, and needed so that a set is out of memory again when its turn comes round.
    s->PageOut(pos, true);
    state.ResumeTiming();
  }
  delete s;
}
BENCHMARK(BM_BigStorePageOneSet)->Unit(benchmark::kMillisecond);

void BM_BigStoreSaveAfterOnePercent(benchmark::State& state) {
  BigStore& b = Big();
  fs::path copy = b.path.parent_path() / "big-copy.hvx";
  // Big() is shared, so the changes go to a copy; a copy left in place by an earlier run of this
  // function is overwritten.
  fs::copy_file(b.path, copy, fs::copy_options::overwrite_existing);
  ZypmsgMgr* s = ZypmsgMgr::Factory(copy, 0);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t k = 0; k < b.sets.size() / 100; ++k) {
      // 5,000 / 100 gives 50 sets a pass. The step of 97 keeps them distinct, the last being 49 *
      // 97 = 4753, and round shifts the choice by one: 0, 97, 194, then 1, 98, 195. Only the save
      // is timed.
      QevmsgField set = s->Zypos2Field(b.sets[(k * 97 + round) % b.sets.size()]);
      set.r_Desc().GetAt(0).SetData(QevmsgData(std::int32_t(round)));
    }
    ++round;
    state.ResumeTiming();
    if (!s->Save()) state.SkipWithError("save failed");
  }
  delete s;
}
BENCHMARK(BM_BigStoreSaveAfterOnePercent)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bytes the allocator has handed out.
double HeapBytes() { return static_cast<double>(mallinfo2().uordblks + mallinfo2().hblkhd); }

void BM_LoadedTreeMemory(benchmark::State& state) {
  fs::path p = MakeDataSetFile(BenchDir());
  double ratio = 0;
  for (auto _ : state) {
    double before = HeapBytes();
    ZypmsgMgr* s = ZypmsgMgr::Factory(p, 0);
    // Brings the whole tree in before the second reading; otherwise content not yet loaded would
    // be missing from the ratio.
    s->LoadAll();
    double after = HeapBytes();
    // Heap growth per byte of file: 3 MB more for a 1 MB file gives 3. The store is deleted after
    // the reading, so its memory is still counted.
    ratio = (after - before) / static_cast<double>(fs::file_size(p));
    delete s;
  }
  state.counters["memory_per_file_byte"] = ratio;
}
BENCHMARK(BM_LoadedTreeMemory)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
