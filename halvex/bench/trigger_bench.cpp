// Triggers of a tree control bound to a store of 20,000 root children: one trigger per item,
// registered, fired, dropped item by item, and torn down with the items (TriggerDELETE each) or
// with the store (deleted while every trigger is live). Each phase is reported on its own (milliseconds per 20,000 calls).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "halvex/halvex.h"
#include "platform/msgsink.h"

namespace {

constexpr int kChildren = 20000;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

ZypmsgMgr* MakeStore(std::vector<std::uint64_t>& pos) {
  auto* s = new ZypmsgMgr(L"Root");
  pos.clear();
  pos.reserve(kChildren);
  for (int i = 0; i < kChildren; ++i)
    pos.push_back(s->r_Desc().PushBack((L"Item" + std::to_wstring(i)).c_str()).GetZypos());
  return s;
}

void Register(ZypmsgMgr* s, HWND w, const std::vector<std::uint64_t>& pos) {
  for (std::uint64_t p : pos) s->CreateTrigger(kZypTrigInsert | kZypTrigUpdate | kZypTrigDelete, w, p);
}

void BM_Triggers20k(benchmark::State& state) {
  plat::MessageSink tree, other;
  std::vector<std::uint64_t> pos;
  double create = 0, fire = 0, drop = 0, del = 0, close = 0;
  for (auto _ : state) {
    ZypmsgMgr* s = MakeStore(pos);
    // a second window following a few items, as a detail pane would
    for (int i = 0; i < kChildren; i += 1000) s->CreateTrigger(kZypTrigUpdate, other.handle(), pos[i]);

    auto t0 = Clock::now();
    Register(s, tree.handle(), pos);
    auto t1 = Clock::now();
    int posted = 0;
    for (std::uint64_t p : pos) posted += s->TriggerUPDATE(s->Zypos2Object(p));
    auto t2 = Clock::now();
    for (std::uint64_t p : pos) s->DropTriggers(0xFFFFFFFFu, tree.handle(), p);
    auto t3 = Clock::now();
    if (posted != kChildren + kChildren / 1000) state.SkipWithError("wrong count of trigger messages");
    tree.Drain();
    other.Drain();

    // tear-down with the items: each delete posted (its triggers go), then the nodes dropped at once
    Register(s, tree.handle(), pos);
    auto t4 = Clock::now();
    for (std::uint64_t p : pos) s->TriggerDELETE(s->Zypos2Object(p));
    auto t5 = Clock::now();
    s->Truncate(0);
    tree.Drain();
    other.Drain();

    // tear-down with the store while every trigger is live
    delete s;
    s = MakeStore(pos);
    Register(s, tree.handle(), pos);
    auto t6 = Clock::now();
    delete s;
    auto t7 = Clock::now();

    create += Ms(t0, t1);
    fire += Ms(t1, t2);
    drop += Ms(t2, t3);
    del += Ms(t4, t5);
    close += Ms(t6, t7);
    state.SetIterationTime((Ms(t0, t3) + Ms(t4, t5) + Ms(t6, t7)) / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["create_ms"] = create / n;
  state.counters["fire_ms"] = fire / n;
  state.counters["drop_ms"] = drop / n;
  state.counters["delete_ms"] = del / n;
  state.counters["close_ms"] = close / n;
}
BENCHMARK(BM_Triggers20k)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
