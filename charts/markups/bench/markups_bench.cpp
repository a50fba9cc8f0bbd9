// Markup speed: one off-screen paint of a full-screen pane crowded with event boxes, time lines
// and shade bars; and one edit of an event set fanned out to ten charts over the hub, each chart
// repainted once when its notifications are in.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "charts/markups/graphmarkups.h"
#include "charts/model/axisperiod.h"
#include "charts/model/graphform.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/canvas.h"
#include "platform/msgsink.h"
#include "uihelpers/apphelpers.h"
#include "uihelpers/coletime.h"

namespace {

// Day numbers are OLE dates: 45000 is 15 March 2023. Every marker in the benches is placed as an
// offset in days from here, which is also the left end of the period axis.
constexpr double kDay0 = 45000;

// Offsets are added to the day number before this conversion, because adding days to a
// year-month-day integer would run past the end of a month.
int Ymd(double date) { return COleTime_YYYYMMDD(COleDateTime(date)); }

// Builds a pane with a daily period axis covering the given number of days and a price axis from
// 10 to 20. The caller owns the returned form and ends it with DetachAll, then Release.
GraphForm* MakePane(int w, int h, double days) {
  auto* form = new GraphForm(L"Bench", CRect(0, 0, w, h));
  GraphAxis* period = form->AttachAxis(L"Period", GS_BOTTOM, 0);
  GraphAxis* price = form->AttachAxis(L"Price", GS_LEFT, 0);
  static_cast<GraphAxisPeriod*>(period)->SetPUnits(PU_DAILY);
  price->SetScale(0, 10, 20);
  period->SetScale(0, kDay0, kDay0 + days);
  // Layout and stack synchronising can each disturb the other, so they repeat until a pass changes
  // nothing, six passes at most. The |= makes the second call run even when the first already
  // reported a change.
  for (int pass = 0; pass < 6; ++pass) {
    int changed = form->RecalcLayout(0, 1);
    changed |= form->SynchroniseStack(FormGeometry_MergeStack(std::span(form->GetCalcGeometry(), 1)));
    if (!changed) break;
  }
  return form;
}

// Record i covers day i to day i + 2, so neighbours overlap. Multiples of 7 (0, 7, 14) are
// dividends and the rest earnings. EventPos is i + 1, which gives each record of a set its own
// nonzero position.
QevmsgField EventRecord(int i) {
  QevmsgField r(i % 7 ? L"Earnings" : L"Dividend");
  r.DeclareItem(L"Begin", QevmsgData(std::int32_t(Ymd(kDay0 + i))));
  r.DeclareItem(L"End", QevmsgData(std::int32_t(Ymd(kDay0 + i + 2))));
  r.r_Attr().DeclareItem(L"EventPos", QevmsgData(std::uint64_t(i + 1)));
  return r;
}

void BM_PaintCrowdedPane(benchmark::State& state) {
  GraphForm* form = MakePane(1920, 1080, 1000);
  QevmsgField events(L"MarkupEvents"), lines(L"MarkupTimelines"), grid(L"Grid"), stack(L"Shadesy");
  auto* e = new GraphMarkupEvents(L"Earnings");
  e->CreateGridProps(nullptr, events);
  form->AttachMarkup(e, L"Period", L"Price");
  // The local reference is given up once the form has the markup attached; e is still used below
  // and relies on that attachment until DetachAll.
  e->Release();
  for (int i = 0; i < 1000; ++i) {
    QevmsgField r = EventRecord(i);
    e->ApplyRecord(&r);
  }
  // The eras last 10 days and start 2 days apart, so about five overlap at a time. Era 0 runs from
  // day -100 to -90, left of the axis; era 499 runs from day 898 to 908.
  auto* t = new GraphMarkupTimelines(L"Eras");
  t->CreateGridProps(nullptr, lines);
  form->AttachMarkup(t, L"Period", L"Price");
  t->Release();
  // each its own name: items of one name share one node, and so one place on the chart
  for (int i = 0; i < 500; ++i)
    t->AppendItem((L"Era " + std::to_wstring(i)).c_str(), kDay0 + 2 * i - 100, kDay0 + 2 * i - 90, L"", L"", L"");
  for (const wchar_t* name : {L"Shades-A", L"Shades-B", L"Shades-C"}) {
    QevmsgField set = stack.DeclareItem(name);
    set.r_Attr().DeclareItem(L"$Shades");
    // Bars start every 5 days and end 2 days later: S0 is days 0 to 2, S199 days 995 to 997, so
    // one set spans the whole 1000-day axis. The three sets use the same dates and lie on top of
    // each other.
    for (int i = 0; i < 200; ++i) {
      QevmsgField n = set.DeclareItem((L"S" + std::to_wstring(i)).c_str());
      n.DeclareItem(L"Begin", QevmsgData(std::int32_t(Ymd(kDay0 + 5 * i))));
      n.DeclareItem(L"End", QevmsgData(std::int32_t(Ymd(kDay0 + 5 * i + 2))));
    }
    auto* s = new GraphMarkupShades(name);
    s->CreateGridProps(nullptr, grid, set);
    form->AttachMarkup(s, L"Period", L"Price");
    s->Release();
    // MakePane's layout passes ran before this markup was attached, so it gets its own here.
    s->RecalcLayout(0, 1);
  }
  // 0 everything; 1 the events, 2 the time lines, 3 the shade sets alone
  if (const int only = static_cast<int>(state.range(0)); only > 0)
    for (auto p = form->EnumMarkups(); p;) {
      GraphPaneMarkup* m = form->GetNextMarkup(p);
      const bool keep = (only == 1 && m == e) || (only == 2 && m == t) || (only == 3 && dynamic_cast<GraphMarkupShades*>(m));
      if (!keep) m->ObjectEoD(0);
    }
  plat::ImageCanvas canvas(1920, 1080);
  {
    plat::Graphics g(canvas);
    form->DoDraw_Markups(&canvas, g);  // the first paint measures the captions
  }
  for (auto _ : state) {
    plat::Graphics g(canvas);
    form->DoDraw_Markups(&canvas, g);
    canvas.flush();
  }
  // 1000 events plus 500 time lines; the 600 shade bars are not in the figure.
  state.counters["boxes"] = 1500;
  // The picture, to look at: VANTELO_BENCH_PNG names a folder. One paint on a fresh canvas: the
  // loop's canvas holds every iteration's translucent layers.
  if (const char* dir = std::getenv("VANTELO_BENCH_PNG")) {
    plat::ImageCanvas fresh(1920, 1080);
    plat::Graphics g(fresh);
    form->DoDraw_Markups(&fresh, g);
    fresh.writePng(std::string(dir) + "/markups-" + std::to_string(state.range(0)) + ".png");
  }
  form->DetachAll();
  form->Release();
}
BENCHMARK(BM_PaintCrowdedPane)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The explorer pane: keeps each registration and republishes the set to all of them.
class BenchPane : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(BenchPane, ZypeerTarget)

 public:
  BenchPane(ZypeerTarget* parent, short order) : ZypeerTarget(parent, order) {}
  // Keeps the sink, code and wParam the registrant sent, since Publish must address its posts with
  // exactly these three values.
  int On_Reg(ZypeerMsg* msg) {
    QevmsgField d = msg->r_datn();
    std::lock_guard<std::mutex> hold(m);
    regs.push_back({d.SelectItem(L"SinkID").c_uint(), d.SelectItem(L"ZypsysID").c_uint(),
                    d.SelectItem(L"wParam").c_data().c_uint64()});
    return 1;
  }
  void Publish(const std::vector<QevmsgField>& set) {
    std::vector<Reg> all;
    {
      std::lock_guard<std::mutex> hold(m);
      // Posting works from a copy, so the lock is not held while messages go out and a
      // registration can still come in.
      all = regs;
    }
    // Each registration gets the refresh marker first and then the records, so a set of 500 makes
    // 501 posts per chart.
    QevmsgField refresh(L"$REFRESH");
    refresh.r_Attr().DeclareItem(L"$REFRESH");
    for (const Reg& r : all) {
      PostZypeerSnc(r.sink, r.code, refresh, r.w, 0);
      for (const QevmsgField& rec : set) PostZypeerSnc(r.sink, r.code, rec, r.w, 0);
    }
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return regs.size();
  }

 private:
  struct Reg {
    std::uint32_t sink, code;
    std::uint64_t w;
  };
  // Guards regs, which the message handler fills while the benchmark's thread counts and copies
  // it.
  std::mutex m;
  std::vector<Reg> regs;
};

BEGIN_ZYPEER_MSGMAP(BenchPane)
  ZYP_ON_MSG(L"WSEventsReg", On_Reg)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(BenchPane) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(BenchPane) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(BenchPane) END_ZYPEER_CONMAP()

struct CountedEvents : GraphMarkupEvents {
  CountedEvents() : GraphMarkupEvents(L"Earnings") {}
  // Replaces the base class's recalculation with a count, which is how the benchmark knows that a
  // chart's whole set has arrived.
  int RecalcDSet() override {
    ++notices;
    return 1;
  }
  int notices = 0;  // user-interface thread only
};

void BM_EditFannedOutToTenCharts(benchmark::State& state) {
  CleanupZypmsg();
  StartupZypmsg(64);
  {
    peertest::PlainHub hub(L"MFC");
    // Declared after the hub it is a child of, so it is destroyed before it.
    BenchPane pane(&hub, -127);
    std::thread th = hub.SpawnHub();
    const std::uint32_t ui = CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub);
    SetZypmsgUiThread(ui);
    auto window = std::make_unique<plat::MessageSink>();
    window->SetDiscard([](const MSG& m) { CWnd_DiscardZypeerTarget(m.wParam); });
    CWndApp_SetMainWindow(window->handle());
    std::vector<GraphForm*> forms;
    std::vector<CountedEvents*> markups;
    QevmsgField node(L"MarkupEvents");
    for (int i = 0; i < 10; ++i) {
      GraphForm* f = MakePane(1200, 500, 600);
      // The form joins the hub before its markup registers for events below. Orders run from 1 to
      // 10.
      hub.RegisterTarget(f, static_cast<short>(i + 1));
      auto* m = new CountedEvents;
      QevmsgField own(L"Chart");
      m->CreateGridProps(nullptr, own);
      m->SetEventsDataPath(L".Store.Markups.Events");
      f->AttachMarkup(m, L"Period", L"Price");
      m->Release();
      m->Register4WSEvents();
      forms.push_back(f);
      markups.push_back(m);
    }
    // Drains the runtime's queue and then the window's messages on this thread, and only then
    // tests done, so done sees the effect of everything just delivered.
    auto pump = [&](auto done) {
      return peertest::WaitUntil([&] {
        std::uint32_t sig = 0;
        PumpZypmsg(0, sig);
        MSG msg;
        while (window->Get(msg))
          if (msg.message == kZypmsgSwapMessage) CWnd_OnZypeerTarget(msg.wParam, msg.lParam);
        return done();
      }, 60000);
    };
    // Publish reaches only the charts registered at that moment, so all ten must be in before the
    // first edit.
    pump([&] { return pane.Count() == 10; });
    std::vector<QevmsgField> set;
    for (int i = 0; i < 500; ++i) set.push_back(EventRecord(i));
    plat::ImageCanvas canvas(1200, 500);
    int target = 0;
    for (auto _ : state) {
      // The notice counts are never reset, so the target grows with them: 501 after the first
      // edit, 1002 after the second.
      target += 501;
      pane.Publish(set);
      // each chart is repainted once, when its whole set is in
      std::vector<bool> painted(forms.size(), false);
      pump([&] {
        bool all = true;
        for (std::size_t i = 0; i < forms.size(); ++i) {
          // The test runs again after every drain; the painted flag keeps a chart that finished
          // early from being drawn twice while the others catch up.
          if (!painted[i] && markups[i]->notices >= target) {
            plat::Graphics g(canvas);
            forms[i]->DoDraw_Markups(&canvas, g);
            painted[i] = true;
          }
          all = all && painted[i];
        }
        return all;
      });
    }
    // Ten charts times 501 notices in one iteration; the flag scales this by the iterations and
    // reports it per second.
    state.counters["notices"] = benchmark::Counter(5010, benchmark::Counter::kIsIterationInvariantRate);
    // Forms leave the hub before they are released, while the hub is still running.
    for (GraphForm* f : forms) {
      hub.RemoveTarget(f);
      f->DetachAll();
      f->Release();
    }
    // The main window handle is cleared before the window it names is destroyed.
    CWndApp_SetMainWindow(nullptr);
    window.reset();
    CloseZypmsgPump();
    SetZypmsgUiThread(0);
    // The hub is closed before the join, which waits for its thread to finish.
    hub.CloseHub();
    th.join();
  }
  CleanupZypmsg();
}
// Wall time is used because part of the work and waiting happens off this thread, where its CPU
// time would not show it.
BENCHMARK(BM_EditFannedOutToTenCharts)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
