// Speed of the name upgrade over a file of 20,000 contracts (a third of them sells booked against
// two buys each), of the version check on a file already upgraded, and of the sell dialog's parcel
// list over the same file.
#include <benchmark/benchmark.h>

#include <string>

#include "dialogs/portfolio/foliotree.h"
#include "platform/oledate.h"

namespace {

constexpr int kContracts = 20000;
const wchar_t* const kCodes[] = {L"BHP", L"CBA", L"WES", L"XYZ", L"RIO", L"NAB", L"ANZ", L"TLS"};

// Contracts spread over five years and eight codes; every third is a sell booked against the two
// buys before it.
QevmsgField MakeFile() {
  QevmsgField root(L"Bench");
  root.r_Attr().DeclareItem(folio::kFolioRoot);
  QevmsgField account(root.DeclareItem(L"Broker"));
  QevmsgField tx(account.DeclareItem(L"Transactions"));
  tx.r_Attr().DeclareItem(folio::kTransaction);
  QevmsgField prev[2];
  for (int i = 0; i < kContracts; ++i) {
    double date = 0;
    plat::ole_from_parts(2019 + i % 5, 1 + i % 12, 1 + i % 28, 0, 0, 0, date);
    QevmsgField year = folio::DeclareYearFolder(tx, date);
    const bool sell = i % 3 == 2;
    QevmsgField c(year.r_Desc().PushBack((L"C" + std::to_wstring(i)).c_str(), QevmsgData(1.0)));
    c.r_Attr().DeclareItem(folio::kContract, QevmsgData(1.0));
    c.DeclareItem(folio::kCde, QevmsgData(kCodes[(i / 3) % 8]));
    c.DeclareItem(folio::kTrdTyp, folio::TradeTypeValue(sell ? L'S' : L'B'));
    c.DeclareItem(folio::kDte, QevmsgData(date));
    c.DeclareItem(folio::kQty, QevmsgData(100.0));
    c.DeclareItem(folio::kUntPrc, QevmsgData(10.0));
    c.DeclareItem(folio::kTotVal, QevmsgData(1000.0));
    folio::DeclareBooked(c);
    if (sell) {
      std::wstring why;
      folio::Allocate(c, prev[0], 50, why);
      folio::Allocate(c, prev[1], 50, why);
    } else {
      prev[i % 3].Seat(c);
    }
  }
  return root;
}

void BM_UpgradeTradeNames(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QevmsgField root = MakeFile();
    state.ResumeTiming();
    benchmark::DoNotOptimize(folio::UpgradeTradeNames(root, L'F'));
  }
}
BENCHMARK(BM_UpgradeTradeNames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpgradedFileCheck(benchmark::State& state) {
  QevmsgField root = MakeFile();
  folio::UpgradeTradeNames(root, L'F');
  for (auto _ : state) benchmark::DoNotOptimize(folio::UpgradeTradeNames(root, L'F'));
}
BENCHMARK(BM_UpgradedFileCheck)->Unit(benchmark::kMicrosecond);

void BM_ParcelList(benchmark::State& state) {
  QevmsgField root = MakeFile();
  QevmsgField tx = root.SelectItem(L"Broker").SelectItem(L"Transactions");
  double sellDay = 0;
  plat::ole_from_parts(2022, 6, 30, 0, 0, 0, sellDay);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = folio::ListParcels(tx, L"bhp", sellDay, true).size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ParcelList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
