// Speed of the trade import: a broker file of n lines parsed to records (with the list the dialog
// shows) against pandas.read_csv of the same file with its date column parsed, measured in turns
// in one run; and saving the records into the year folders of a transactions folder.
// Usage: dialogs_tradeimport_bench [rounds [lines...]]   (needs /usr/bin/python3.11 with pandas;
// VANTELO_BENCH_NO_PANDAS=1 leaves pandas out, VANTELO_BENCH_SAVE_ONLY=1 times the saves alone,
// VANTELO_BENCH_PARSE_ONLY=1 the parses alone (against pandas, for timing and profiling the reader),
// VANTELO_BENCH_STORE_DIR=dir writes each size's saved folder there as a store file,
// VANTELO_BENCH_DIALOG=1 times the parse of the dialog itself, its list filled in controls without a
// window, alone: one parse a process, so that its peak resident is its own)
// Each figure is a median of the rounds, as wall time and as the process's processor time (the
// latter holds still while other work loads the machine).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include "dialogs/frame/memcontrols.h"
#include "dialogs/import/tradeparse.h"
#include "dialogs/portfolio/foliotree.h"
#include "dialogs/portfolio/tradeimport.h"
#include "halvex/alloc.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "platform/oledate.h"
#include "platform/text.h"
#include "uihelpers/asker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string BrokerFile(std::size_t lines) {
  // the process id in the name: two runs at once (on two cores) must not remove each other's file
  const fs::path p = fs::temp_directory_path() /
                     ("vantelo_bench_trades_" + std::to_string(getpid()) + "_" + std::to_string(lines) + ".csv");
  std::FILE* f = std::fopen(p.c_str(), "wb");
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  std::fputs("Code,Company,Date,Type,Quantity,Unit Price,Trade Value,Brokerage,GST,Contract Note,Total Value\r\n", f);
  for (std::size_t i = 0; i < lines; ++i) {
    const int year = 2000 + int(i % 24), month = 1 + int(i % 12), day = 1 + int(i % 28);
    const int qty = 10 + int(5000 * u(rng));
    const double price = 0.5 + 80 * u(rng), value = qty * price, brokerage = 19.95, gst = 1.81;
    const char bos = u(rng) < 0.5 ? 'B' : 'S';
    char amount[32], total[32];
    // grouped amounts are quoted, as brokers write them
    auto grouped = [](char* out, double v) {
      long long cents = std::llround(v * 100);
      long long whole = cents / 100;
      if (whole >= 1000)
        std::snprintf(out, 32, "\"%lld,%03lld.%02lld\"", whole / 1000, whole % 1000, cents % 100);
      else
        std::snprintf(out, 32, "%lld.%02lld", whole, cents % 100);
    };
    grouped(amount, value);
    grouped(total, bos == 'B' ? value + brokerage : value - brokerage);
    std::fprintf(f, "C%03zu,\"COMPANY %zu LIMITED\",%02d/%02d/%04d,%c,%d,%.3f,%s,%.2f,%.2f,N%07zu,%s\r\n", i % 500,
                 i % 500, day, month, year, bos, qty, price, amount, brokerage, gst, i, total);
  }
  std::fclose(f);
  return p.string();
}

// The process's peak resident memory (bytes) since the last ResetPeak; -1 where not readable.
double PeakResident() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  double kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
  std::fclose(f);
  return kb * 1024;
}
void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// One parse as the dialog's Parse runs it: translation, the reader, the list and the records.
// peak: the process's peak resident memory while the list and the records are held.
// faults: the minor page faults of the parse (fresh pages the system zeroes), when given.
double OurParse(const std::string& path, std::size_t& records, double& cpu, double* peak = nullptr,
                double* faults = nullptr) {
  if (peak) ResetPeak();
  const long f0 = MinorFaults();
  const double c0 = CpuNow();
  const auto t0 = Clock::now();
  SParseItems items;
  ParseListView view;
  TranslateTradeTemplate(ParserDefaultTransactions().parse, &view, items);
  ImportLineReader reader;
  if (!reader.Open(path)) std::exit(2);
  TradeRecordList<STransData> out;
  ParseTradeLines(reader, items, &view, L"", out);
  const auto t1 = Clock::now();
  cpu = CpuNow() - c0;
  if (faults) *faults = double(MinorFaults() - f0);
  if (peak) *peak = PeakResident();
  records = out.size();
  return Seconds(t0, t1);
}

// The dialog's Parse button, the list filled as the dialog fills it, in controls without a window;
// the wall time of the click and the peak resident while the dialog holds the list. rows: the
// rows the list shows, check: a cell of the list's last row read back (the list reads it there).
double DialogParse(const std::string& path, double& cpu, double& peak, int& rows, std::wstring& check) {
  QevmsgField root(L"Folio");
  root.r_Attr().DeclareItem(folio::kFolioRoot);
  QevmsgField account(root.DeclareItem(L"Broker"));
  account.r_Attr().DeclareItem(folio::kAccount);
  account.r_Attr().DeclareItem(folio::kFolder);
  QevmsgField tx(account.DeclareItem(L"Transactions"));
  tx.r_Attr().DeclareItem(folio::kFolder);
  tx.r_Attr().DeclareItem(folio::kTransaction);
  CWSFolioParseTransDlg dlg(tx);
  dlg.Serialise();
  MemoryControls controls(&dlg.Def());
  ScriptedAsker asker;
  dlg.chooseFile = [&](const std::wstring&, const std::wstring&, std::wstring& out) {
    out = plat::from_utf8(path);
    return true;
  };
  dlg.Attach(controls, asker);
  dlg.OnInitDialog();
  controls.ComboSetSel(FolioParseDlg::kStyle, 0);
  dlg.OnEdtChanged();
  dlg.OnCommand(FolioParseDlg::kBrowse);
  ResetPeak();
  const double c0 = CpuNow();
  const auto t0 = Clock::now();
  dlg.OnCommand(FolioParseDlg::kParse);
  const double wall = Seconds(t0, Clock::now());
  cpu = CpuNow() - c0;
  peak = PeakResident();
  rows = controls.ListCount(FolioParseDlg::kList);
  check = controls.ListCell(FolioParseDlg::kList, rows - 1, 0);
  return wall;
}

// One timed read_csv in a fresh interpreter, after an untimed read that loads its code: wall time,
// and the interpreter's processor time in cpu.
double PandasParse(const std::string& path, double& cpu) {
  const std::string cmd =
      "/usr/bin/python3.11 -c \"import time,pandas as pd\n"
      "p='" + path + "'\n"
      "pd.read_csv(p, parse_dates=['Date'], dayfirst=True)\n"
      "c=time.process_time(); t=time.perf_counter(); d=pd.read_csv(p, parse_dates=['Date'], dayfirst=True); "
      "e=time.perf_counter()-t; c=time.process_time()-c\n"
      "assert len(d)>0 and str(d['Date'].dtype).startswith('datetime64')\n"
      "print(e, c)\"";
  std::FILE* p = popen(cmd.c_str(), "r");
  cpu = -1;
  if (!p) return -1;
  double e = -1;
  if (std::fscanf(p, "%lf %lf", &e, &cpu) != 2) e = cpu = -1;
  pclose(p);
  return e;
}

TradeRecordList<STransData> Records(const std::string& path) {
  SParseItems items;
  TranslateTradeTemplate(ParserDefaultTransactions().parse, nullptr, items);
  ImportLineReader reader;
  reader.Open(path);
  TradeRecordList<STransData> recs;
  ParseTradeLines(reader, items, nullptr, L"", recs);
  return recs;
}

// One save of the records into a fresh transactions folder; the folder is freed after the clock stops.
double Save(const TradeRecordList<STransData>& recs, double& cpu, double& faults) {
  QevmsgField root(L"Folio");
  QevmsgField tx(root.DeclareItem(L"Transactions"));
  tx.r_Attr().DeclareItem(folio::kTransaction);
  const long f0 = MinorFaults();
  const double c0 = CpuNow();
  const auto t0 = Clock::now();
  TradeRecordSaver saver(tx);
  STransData r;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    recs.Get(i, r);
    saver.Save(r, true);
  }
  const double wall = Seconds(t0, Clock::now());
  cpu = CpuNow() - c0;
  faults = double(MinorFaults() - f0);
  return wall;
}

// The small-block heap a saved folder holds, per record; false where it is not counted.
bool Footprint(const TradeRecordList<STransData>& recs, double& bytes, double& blocks) {
  QevmsgField root(L"Folio");
  QevmsgField tx(root.DeclareItem(L"Transactions"));
  std::size_t blocks0 = 0, bytes0 = 0, blocks1 = 0, bytes1 = 0;
  if (recs.empty() || !hvx::HeapCensus(blocks0, bytes0)) return false;
  {
    TradeRecordSaver saver(tx);
    STransData r;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    recs.Get(i, r);
    saver.Save(r, true);
  }
  }
  hvx::HeapCensus(blocks1, bytes1);
  bytes = double(bytes1 - bytes0) / double(recs.size());
  blocks = double(blocks1 - blocks0) / double(recs.size());
  return true;
}

// The saved folder as a store file, the contracts' stamps (the clock's) set alike, so that two
// builds of the saver can be compared byte for byte.
bool SaveStore(const TradeRecordList<STransData>& recs, const fs::path& file) {
  ZypmsgMgr store(L"Folio");
  QevmsgField tx(store.DeclareItem(L"Transactions"));
  tx.r_Attr().DeclareItem(folio::kTransaction);
  TradeRecordSaver saver(tx);
  STransData r;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    recs.Get(i, r);
    saver.Save(r, true);
  }
  for (std::uint32_t y = 0; y < tx.r_Desc().GetCount(); ++y) {
    QevmsgField year = tx.r_Desc().GetAt(y);
    for (std::uint32_t i = 0; i < year.r_Desc().GetCount(); ++i)
      year.r_Desc().GetAt(i).SetData(QevmsgData::Date(45000));
  }
  if (store.Save(file.wstring().c_str(), true)) return true;
  std::fprintf(stderr, "cannot write %s\n", file.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::size_t(std::atol(argv[i])));
  if (sizes.empty()) sizes = {10000, 100000};
  if (std::getenv("VANTELO_BENCH_DIALOG")) {
    const std::size_t lines = sizes.empty() ? 1000000 : sizes[0];
    const std::string path = BrokerFile(lines);
    double cpu = 0, peak = 0;
    int rows = 0;
    std::wstring check;
    const double wall = DialogParse(path, cpu, peak, rows, check);
    std::printf("%zu lines: the dialog's parse with its list %.2f ms (processor %.2f ms); resident at most %.0f MB, "
                "%.2fx the file's %.0f MB; %d rows shown, the last one's code %s\n",
                lines, wall * 1e3, cpu * 1e3, peak / 1e6, peak / double(fs::file_size(path)),
                double(fs::file_size(path)) / 1e6, rows, plat::to_utf8(check).c_str());
    fs::remove(path);
    return rows == int(lines) + 1 ? 0 : 4;
  }
  const bool pandas = std::getenv("VANTELO_BENCH_NO_PANDAS") == nullptr;
  const bool parse = std::getenv("VANTELO_BENCH_SAVE_ONLY") == nullptr;
  const bool save = std::getenv("VANTELO_BENCH_PARSE_ONLY") == nullptr;
  if (!parse && !save) {
    std::fprintf(stderr, "VANTELO_BENCH_SAVE_ONLY and VANTELO_BENCH_PARSE_ONLY leave nothing to time\n");
    return 2;
  }
  struct Size {
    std::string path;
    TradeRecordList<STransData> recs;
    double peak = -1;
    double firstFaults = 0;
    std::vector<double> ours, oursCpu, oursFaults, theirs, theirsCpu, saves, savesCpu, savesFaults;
  };
  std::vector<Size> all(sizes.size());
  for (std::size_t k = 0; k < sizes.size(); ++k) all[k].path = BrokerFile(sizes[k]);
  // The parses come first, size after size, with no records held, as the dialog parses. Then the
  // saves, the sizes taking turns round by round, so that a change in the machine's load falls on
  // all of them and the ratio of their times holds still.
  if (parse) {
    for (Size& z : all) {
      std::size_t records = 0;
      double cpu = 0;
      OurParse(z.path, records, cpu, &z.peak, &z.firstFaults);  // warms the file cache and the allocator
      for (int r = 0; r < rounds; ++r) {
        double faults = 0;
        z.ours.push_back(OurParse(z.path, records, cpu, nullptr, &faults));
        z.oursCpu.push_back(cpu);
        z.oursFaults.push_back(faults);
        if (pandas) {
          double pcpu = 0;
          z.theirs.push_back(PandasParse(z.path, pcpu));
          z.theirsCpu.push_back(pcpu);
        }
      }
    }
  }
  if (save)
    for (Size& z : all) z.recs = Records(z.path);
  for (int r = 0; save && r < rounds; ++r) {
    for (Size& z : all) {
      double cpu = 0, faults = 0;
      z.saves.push_back(Save(z.recs, cpu, faults));
      z.savesCpu.push_back(cpu);
      z.savesFaults.push_back(faults);
    }
  }
  int failed = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const Size& z = all[k];
    std::printf("%zu lines", sizes[k]);
    if (save) std::printf(" (%zu records)", z.recs.size());
    std::printf(": ");
    if (parse) {
      const double o = Median(z.ours), t = pandas ? Median(z.theirs) : 0;
      const double oc = Median(z.oursCpu), tc = pandas ? Median(z.theirsCpu) : 0;
      std::printf("parse %.2f ms (processor %.2f ms), pandas.read_csv %.2f ms (processor %.2f ms), ratio %.2f "
                  "(processor %.2f)",
                  o * 1e3, oc * 1e3, t * 1e3, tc * 1e3, t > 0 ? o / t : 0.0, tc > 0 ? oc / tc : 0.0);
      std::printf("; page faults %.0f in the first parse, %.0f in the later ones", z.firstFaults,
                  Median(z.oursFaults));
      if (z.peak > 0)
        std::printf("; resident at most %.0f MB, %.2fx the file's %.0f MB", z.peak / 1e6,
                    z.peak / double(fs::file_size(z.path)), double(fs::file_size(z.path)) / 1e6);
      if (k > 0)
        std::printf("; parse %.2fx the %zu lines' (processor %.2fx)", o / Median(all[0].ours), sizes[0],
                    oc / Median(all[0].oursCpu));
    }
    if (save) {
      const double s = Median(z.saves);
      std::printf("%ssave %.1f ms (processor %.1f ms, %.0f page faults)", parse ? "; " : "", s * 1e3,
                  Median(z.savesCpu) * 1e3, Median(z.savesFaults));
      // linear: the ratios of the times are the ratio of the records
      if (k > 0)
        std::printf("; save %.2fx the %zu lines' for %.2fx the records", s / Median(all[0].saves), sizes[0],
                    double(z.recs.size()) / double(all[0].recs.size()));
      double bytes = 0, blocks = 0;
      if (Footprint(z.recs, bytes, blocks))
        std::printf("; the folder %.0f bytes in %.1f blocks a record", bytes, blocks);
    }
    std::printf("\n");
    const char* dir = std::getenv("VANTELO_BENCH_STORE_DIR");
    if (save && dir && !SaveStore(z.recs, fs::path(dir) / ("trades_" + std::to_string(sizes[k]) + ".store")))
      failed = 3;
    fs::remove(z.path);
  }
  return failed;
}
