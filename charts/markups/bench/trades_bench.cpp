// Trade markup speed: 2,000 contracts delivered over the hub one notification each, up to the
// first paint once they are all in; and one off-screen paint of a full-screen price pane with 500
// trades and 200 dividend payments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "charts/markups/graphmarkups.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "charts/model/ohlcvsdset.h"
#include "charts/series/price/graphdseriesohlcv.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/canvas.h"
#include "platform/msgsink.h"
#include "uihelpers/apphelpers.h"

namespace {

// PricePane builds a laid-out chart form that both benchmarks draw on, and Contract makes the
// trade records they feed to it. The paint benchmark applies its records directly and recalculates
// before the loop, so its timing covers drawing alone. The delivery benchmark sends them through a
// hub on another thread: the markup registers, BenchPane stores the reply address, Publish posts
// to it, and the benchmark's own thread pumps messages until the markup has counted them.
// Registration has to arrive before Publish, since the address comes from it.
constexpr double kDay0 = 44000;

// A price pane with `bars` daily bars (weekdays) and the last `shown` of them in view.
struct PricePane {
  PricePane(int w, int h, int bars, int shown) {
    form = new GraphForm(L"Bench", CRect(0, 0, w, h));
    form->CreateGridProps(nullptr, chart);
    form->m_ePUnits = PU_DAILY;
    auto* period = static_cast<GraphAxisPeriod*>(form->AttachAxis(L"Period", GS_BOTTOM, 0));
    period->SetPUnits(PU_DAILY);
    form->AttachAxis(L"Price", GS_LEFT, 0);
    series = new GraphDSeriesOHLCv(L"OHLCv", DSOHLCV_CANDLE);
    series->CreateGridProps(form, chart);
    form->AttachDSeries(series, L"Period", L"Price");
    set = GraphOHLCvsDSet::Factory(L"Bench");
    for (int i = 0, day = 0; i < bars; ++day) {
      const double date = kDay0 + day;
      // Day 0 of this calendar gives (44000 - 2) % 7 = 3, a Thursday, so remainders 5 and 6 are
      // the weekend. 44002 and 44003 are skipped and 44004 is the next bar; i advances on kept
      // days, so exactly `bars` bars are appended.
      if ((static_cast<int>(date) - 2) % 7 >= 5) continue;
      const double c = 10 + 3 * std::sin(i * 0.01);
      set->AppendOHLCvsDSet(date, L'D', c, c + 0.2, c - 0.2, c, 1e6, 0, 0);
      ++i;
    }
    series->AttachOHLCvsDSet(set);
    const auto& items = series->GetGraphDSet();
    // `shown` must lie between 1 and the number of bars. With 2000 bars and 500 shown, the view
    // starts at index 1500 and ends at 1999.
    first = items[items.GetCount() - static_cast<std::size_t>(shown)]->date;
    last = items[items.GetCount() - 1]->date;
    period->SetScale(0, first, last);
    // Layout and stack synchronisation can each change what the other worked from, so they repeat
    // until a pass reports no change, with six passes as the limit.
    for (int pass = 0; pass < 6; ++pass) {
      int changed = form->RecalcLayout(0, 1);
      changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
      if (!changed) break;
    }
  }
  ~PricePane() {
    series->Release();
    set->Release();
    form->DetachAll();
    form->Release();
  }
  // Takes a bar index from 0 to the bar count less one, not a day offset, so a date it returns
  // always falls on an existing bar.
  double Date(int i) const { return series->GetGraphDSet()[static_cast<std::size_t>(i)]->date; }
  QevmsgField chart{L"Chart"};
  GraphForm* form = nullptr;
  GraphDSeriesOHLCv* series = nullptr;
  GraphOHLCvsDSet* set = nullptr;
  double first = 0, last = 0;
};

QevmsgField Contract(int i, double date, double price) {
  QevmsgField r((L"C" + std::to_wstring(i)).c_str());
  r.r_Attr().DeclareItem(L"AccId", QevmsgData(std::wstring(L"ACC")));
  r.r_Attr().DeclareItem(L"AccNam", QevmsgData(std::wstring(L"Account")));
  r.DeclareItem(L"Dte", QevmsgData(date));
  // Every third contract is a sale: i = 0, 3, 6 give S, the others B.
  r.DeclareItem(L"TrdTyp", QevmsgData(std::wstring(i % 3 ? L"B" : L"S")));
  r.DeclareItem(L"Cde", QevmsgData(std::wstring(L"BHP")));
  r.DeclareItem(L"Qty", QevmsgData(100.0 + i % 50));
  r.DeclareItem(L"QtyBkd", QevmsgData(static_cast<double>(i % 40)));
  r.DeclareItem(L"UntPrc", QevmsgData(price));
  r.DeclareItem(L"TrdVal", QevmsgData(price * 100));
  r.DeclareItem(L"TotVal", QevmsgData(price * 100 + 20));
  return r;
}

void BM_PaintTradesAndDividends(benchmark::State& state) {
  PricePane pane(1920, 1080, 2000, 500);
  QevmsgField trades(L"MarkupTrades"), divns(L"MarkupDivns");
  auto* f = new GraphMarkupFolio(L"Folio", pane.series);
  f->CreateGridProps(pane.form, trades);
  pane.form->AttachMarkup(f, L"Period", L"Price");
  // The code goes on using f after this release, so it relies on the attached form to keep the
  // markup alive. The dividend markup below follows the same pattern.
  f->Release();
  // 0x27E keeps the three bits of the label's default 0x206 and adds 0x78, so more position
  // switches are on than in a new label.
  f->Label()->SetPositions(0x27E);
  for (int i = 0; i < 500; ++i) {
    // Bars 1500 to 1999 are exactly the ones in view, so each trade lands on its own visible bar,
    // at a price from 10.0 to 10.6.
    QevmsgField r = Contract(i, pane.Date(1500 + i), 10 + i % 7 * 0.1);
    f->ApplyRecord(&r);
  }
  auto* d = new GraphMarkupDivns(L"Divns");
  d->CreateGridProps(pane.form, divns);
  pane.form->AttachMarkup(d, L"Period", L"Price");
  d->Release();
  for (int i = 0; i < 200; ++i) {
    QevmsgField r((L"D" + std::to_wstring(i)).c_str());
    // Every second visible bar takes a payment: i = 0 is bar 1500 and i = 199 is bar 1898.
    r.DeclareItem(L"Dte", QevmsgData(pane.Date(1500 + 2 * i)));
    r.DeclareItem(L"TrdTyp", QevmsgData(std::wstring(i % 2 ? L"B" : L"S")));
    r.DeclareItem(L"Qty", QevmsgData(1000.0));
    r.DeclareItem(L"UntPrc", QevmsgData(0.2));
    r.DeclareItem(L"TotVal", QevmsgData(200.0));
    d->ApplyRecord(&r);
  }
  // Done once ahead of the loop, so the cost of recalculating stays out of the paint time.
  f->RecalcDSet();
  d->RecalcDSet();
  plat::ImageCanvas canvas(1920, 1080);
  for (auto _ : state) {
    plat::Graphics g(canvas);
    pane.form->DoDraw_Markups(&canvas, g);
    canvas.flush();
  }
  state.counters["boxes"] = 701;
  // The picture, to look at: VANTELO_BENCH_PNG names a folder. One paint on a fresh canvas: the
  // loop's canvas holds every iteration's translucent layers.
  if (const char* dir = std::getenv("VANTELO_BENCH_PNG")) {
    plat::ImageCanvas fresh(1920, 1080);
    plat::Graphics g(fresh);
    pane.form->DoDraw_Markups(&fresh, g);
    fresh.writePng(std::string(dir) + "/trades.png");
  }
}
BENCHMARK(BM_PaintTradesAndDividends)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The portfolio pane: keeps the registration and sends the account's contracts to it.
class BenchPane : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(BenchPane, ZypeerTarget)

 public:
  BenchPane(ZypeerTarget* parent, short order) : ZypeerTarget(parent, order) {}
  // The address and the count change under one lock, so a thread that sees the higher count from
  // Regs() also finds the matching address in Publish.
  int On_Reg(ZypeerMsg* msg) {
    QevmsgField d = msg->r_datn();
    std::lock_guard<std::mutex> hold(m);
    sink = d.SelectItem(L"SinkID").c_uint();
    code = d.SelectItem(L"ZypsysID").c_uint();
    w = d.SelectItem(L"wParam").c_data().c_uint64();
    ++regs;
    return 1;
  }
  void Publish(const std::vector<QevmsgField>& set) {
    std::lock_guard<std::mutex> hold(m);
    // The lock is held over the whole batch, so a registration arriving meanwhile waits and cannot
    // split the records between two addresses.
    for (const QevmsgField& rec : set) PostZypeerSnc(sink, code, rec, w, 0);
  }
  int Regs() {
    std::lock_guard<std::mutex> hold(m);
    return regs;
  }

 private:
  std::mutex m;
  std::uint32_t sink = 0, code = 0;
  std::uint64_t w = 0;
  int regs = 0;
};

BEGIN_ZYPEER_MSGMAP(BenchPane)
  ZYP_ON_MSG(L"WSFolioTradeReg", On_Reg)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(BenchPane) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(BenchPane) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(BenchPane) END_ZYPEER_CONMAP()

void BM_TwoThousandContractsToTheFirstPaint(benchmark::State& state) {
  CleanupZypmsg();
  StartupZypmsg(64);
  {
    // The inner scope destroys the pane and the hub before the closing CleanupZypmsg takes down
    // the messaging they use.
    peertest::PlainHub hub(L"MFC");
    BenchPane pane(&hub, -127);
    std::thread th = hub.SpawnHub();
    const std::uint32_t ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    SetZypmsgUiThread(ui);
    auto window = std::make_unique<plat::MessageSink>();
    window->SetDiscard([](const MSG& m) { CWnd_DiscardZypeerTarget(m.wParam); });
    CWndApp_SetMainWindow(window->handle());
    auto price = std::make_unique<PricePane>(1200, 600, 2500, 400);
    hub.RegisterTarget(price->form, 1);
    std::vector<QevmsgField> set;
    // The contracts fall on bars 500 to 2499, one each, while the view holds the last 400 bars.
    // Those with i from 1600 to 1999 are therefore in view and the rest lie to its left.
    for (int i = 0; i < 2000; ++i) set.push_back(Contract(i, price->Date(500 + i % 2000), 10 + i % 9 * 0.1));
    // The waiting condition does the work itself: each poll runs the message pump, empties the
    // window's queue, dispatches the swap messages, and then tests `done`. Without this nothing
    // would be delivered on this thread while it waits.
    auto pump = [&](auto done) {
      return peertest::WaitUntil([&] {
        std::uint32_t sig = 0;
        PumpZypmsg(0, sig);
        MSG msg;
        while (window->Get(msg))
          if (msg.message == kZypmsgSwapMessage) CWnd_OnZypeerTarget(msg.wParam, msg.lParam);
        return done();
      }, 120000);
    };
    plat::ImageCanvas canvas(1200, 600);
    QevmsgField trades(L"MarkupTrades");
    for (auto _ : state) {
      state.PauseTiming();
      auto* f = new GraphMarkupFolio(L"Folio", price->series);
      f->CreateGridProps(price->form, trades);
      price->form->AttachMarkup(f, L"Period", L"Price");
      f->Release();
      f->SetTradeDataPath(L".Folio.Acc");
      // Read before registering, so the wait below recognises this round's registration and not
      // one left from an earlier round.
      const int before = pane.Regs();
      f->Register4WSFolioTrades();
      pump([&] { return pane.Regs() > before; });
      state.ResumeTiming();
      pane.Publish(set);
      pump([&] { return f->GetCount() == 2000; });
      plat::Graphics g(canvas);
      price->form->DoDraw_Markups(&canvas, g);
      // Removing the markup is untimed and lets the next round start with a new, empty one. Timing
      // resumes afterwards because the loop's first statement pauses it again.
      state.PauseTiming();
      price->form->RemoveMarkup(f, 1);
      state.ResumeTiming();
    }
    state.counters["contracts"] = 2000;
    // The form leaves the hub before it is destroyed, and the main window is cleared before its
    // sink goes. The hub closes ahead of the join, which waits for its thread to end.
    hub.RemoveTarget(price->form);
    price.reset();
    CWndApp_SetMainWindow(nullptr);
    window.reset();
    CloseZypmsgPump();
    SetZypmsgUiThread(0);
    hub.CloseHub();
    th.join();
  }
  CleanupZypmsg();
}
// Wall time is measured because part of the work runs on the hub's thread, which the CPU time of
// this thread would miss.
BENCHMARK(BM_TwoThousandContractsToTheFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
