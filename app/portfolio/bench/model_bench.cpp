// Modelled trades at size through the model pane's back end: N trades (half buys, half sells) over
// 20 codes x 5 tags, dates shuffled within a code, posted with two markups registered and booked
// oldest first. Targets: 10,000 trades within 1 s, and 20,000 within 2.2 times that.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/portfolio/foliopane.h"
#include "app/shell/tavrinapp.h"
#include "dialogs/portfolio/foliotree.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Builds a repeatable set of trades and times how long a model pane takes to accept them, one call
// per trade. MakeTrades works out the trades, Fixture opens a temporary workspace and a model with
// one account, and BM_FifoBooking turns the trades into records and posts them. Fixture puts its
// store into the application's global workspace, so only one may exist at a time. Its set-up and
// teardown run with the timer paused.
class NoAsker : public Asker {
 public:
  AskAnswer Ask(std::wstring_view, std::wstring_view, AskButtons, AskIcon) override { return AskAnswer::No; }
};

struct Trade {
  wchar_t type;
  int code, tag;
  double date, qty, price;
};

// Per (code, tag): buys and sells of equal size alternating in time; the order of posting is
// shuffled within a code, so sells often come before the buys they will book.
std::vector<Trade> MakeTrades(int n) {
  std::mt19937 rng(42);
  std::vector<Trade> all;
  // 20 codes times 5 tags make 100 series, so 10000 gives each series 100 trades, 50 buys and 50
  // sells. A remainder is dropped, and an odd quotient would leave one more buy than sells in
  // every series.
  const int perSeries = n / 100;
  for (int code = 0; code < 20; ++code) {
    std::vector<Trade> mine;
    for (int tag = 0; tag < 5; ++tag)
      for (int i = 0; i < perSeries; ++i) {
        const double date = 45000 + i * 2 + (i % 2);  // a sell a day after its buy
        mine.push_back({i % 2 ? L'S' : L'B', code, tag, date, 100, 10.0 + (i % 7)});
      }
    // Each code is shuffled by itself, so the codes still follow one another in the result while
    // tags and dates within a code are mixed. The fixed seed keeps the input the same from run to
    // run.
    std::shuffle(mine.begin(), mine.end(), rng);
    all.insert(all.end(), mine.begin(), mine.end());
  }
  return all;
}

struct Fixture {
  fs::path dir;
  std::unique_ptr<ZypmsgMgr> workspace;
  NoAsker asker;
  std::unique_ptr<CWSModelView> pane;
  std::uint64_t account = 0;
  std::size_t posted = 0;
  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "model-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    workspace.reset(ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0));
    CTavrinApp::m_workspace.store = workspace.get();
    pane = std::make_unique<CWSModelView>(asker, CTavrinApp::m_workspace);
    pane->NewMgr(plat::from_utf8((dir / "Model.Kelmpmo").string()));
    QevmsgField root(*pane->Store());
    QevmsgField acc = root.r_Desc().PushBack(L"Acc1");
    acc.r_Attr().DeclareItem(folio::kAccount);
    QevmsgField tx = acc.r_Desc().PushBack(L"Transactions");
    tx.r_Attr().DeclareItem(folio::kTransaction);
    account = pane->PYCB_ModelFindAccount(L"Acc1");
    pane->SetNotifySinks([this](std::uint32_t, std::uint32_t, const QevmsgField&, std::uint64_t,
                                std::int64_t) { ++posted; },
                         [](std::uint32_t) { return true; });
    // Both sinks register the same path with the same wildcard, so neither is narrowed to a single
    // code.
    for (std::uint32_t sink : {1u, 2u}) {
      QevmsgField d(L"data");
      d.r_Desc().PushBack(L"SinkID", QevmsgData(sink));
      d.r_Desc().PushBack(L"ZypsysID", QevmsgData(std::uint32_t{2838}));
      d.r_Desc().PushBack(L"ModelsPath", QevmsgData(Qevmsg_GetPath(tx)));
      d.r_Desc().PushBack(L"WildcardStkCde", QevmsgData(L"*"));
      pane->On_WSModelTradeReg(d);
    }
  }
  ~Fixture() {
    // The pane goes first because it works on the workspace, and the global pointer is cleared
    // before the store it refers to is freed.
    pane.reset();
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = nullptr;
    workspace.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_FifoBooking(benchmark::State& state) {
  const std::vector<Trade> trades = MakeTrades(static_cast<int>(state.range(0)));
  static const std::wstring codes[] = {L"C00", L"C01", L"C02", L"C03", L"C04", L"C05", L"C06",
                                       L"C07", L"C08", L"C09", L"C10", L"C11", L"C12", L"C13",
                                       L"C14", L"C15", L"C16", L"C17", L"C18", L"C19"};
  static const std::wstring tags[] = {L"t0", L"t1", L"t2", L"t3", L"t4"};
  for (auto _ : state) {
    state.PauseTiming();
    auto f = std::make_unique<Fixture>();
    std::vector<QevmsgField> records;
    // Records follow the order of the trades, so one index serves both vectors in the timed loop.
    for (const Trade& t : trades) {
      QevmsgField r(L"trade");
      r.DeclareItem(L"Cde", QevmsgData(codes[t.code]));
      r.DeclareItem(L"Dte", QevmsgData(t.date));
      r.DeclareItem(L"TrdTyp", folio::TradeTypeValue(t.type));
      r.DeclareItem(L"UntPrc", QevmsgData(t.price));
      r.DeclareItem(L"Qty", QevmsgData(t.qty));
      r.DeclareItem(L"UsrTag", QevmsgData(tags[t.tag]));
      records.push_back(r);
    }
    state.ResumeTiming();
    int ok = 0;
    for (std::size_t i = 0; i < trades.size(); ++i)
      ok += trades[i].type == L'B' ? f->pane->PYCB_ModelBuyQuantity(f->account, records[i])
                                   : f->pane->PYCB_ModelSellQuantity(f->account, records[i]);
    state.PauseTiming();
    // The results are added up, so a call that returns 0 leaves the sum short and the run is
    // reported as an error instead of a time.
    if (ok != static_cast<int>(trades.size())) state.SkipWithError("a trade was refused");
    state.counters["open_qty_C00_t0"] = f->pane->PYCB_ModelGetValue_d(f->account, L"Quantity", L"C00", L"t0");
    state.counters["notifications"] = static_cast<double>(f->posted);
    f.reset();
    // PauseTiming at the top of the next pass expects a running timer, so it is started again once
    // the fixture is gone.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FifoBooking)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
