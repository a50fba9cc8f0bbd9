// Events: building, the per-thread pending event, receivers and the text sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "halvex/halvex.h"
#include "platform/msgsink.h"

namespace {

// What is reported while no window listens (at start-up, before the events list exists) is kept
// for the listener that takes it; nothing is kept while a window listens.
TEST(HalvexEvent, EventsNobodyHeardAreKeptUntilTaken) {
  // Reported before keeping starts and with no window registered, so it is missing from the list
  // taken below, whose first text is "early one".
  Zypevent::MakeEvent(1)->Message(L"before keeping")->Cancel(true);
  Zypevent::KeepUnheardEvents();
  Zypevent::MakeEvent(1)->Message(L"early one")->Cancel(true);
  Zypevent::MakeEvent(2)->Message(L"early two")->Cancel(true);
  Zypevent::MakeEvent(1)->Message(L"not reported")->Cancel(false);
  std::vector<Zypevent*> early = Zypevent::TakeEarlyEvents();
  std::vector<std::wstring> texts;
  // The list hands over ownership: each kept event is deleted here after its text is read.
  for (Zypevent* e : early) {
    texts.push_back(e->GetMessage(0));
    delete e;
  }
  EXPECT_EQ((std::vector<std::wstring>{L"early one", L"early two"}), texts);
  // Taking the events also ends the keeping, so this one must not turn up in the next list.
  Zypevent::MakeEvent(1)->Message(L"after taking")->Cancel(true);
  EXPECT_TRUE(Zypevent::TakeEarlyEvents().empty()) << "taken, not kept twice, nor kept afterwards";
  Zypevent::KeepUnheardEvents();
  plat::MessageSink listener;
  ASSERT_TRUE(Zypevent::Register4Zypevents(listener.handle(), WM_ZypeventNOTN, 0xFFFFFFFFu, nullptr));
  Zypevent::MakeEvent(1)->Message(L"heard")->Cancel(true);
  // wParam carries an event that belongs to the receiver, so draining the queue has to delete each
  // one.
  for (const MSG& m : listener.Drain()) delete reinterpret_cast<Zypevent*>(m.wParam);
  EXPECT_TRUE(Zypevent::Unregister4Zypevents(listener.handle()));
  EXPECT_TRUE(Zypevent::TakeEarlyEvents().empty()) << "a window heard it";
}

TEST(HalvexEvent, BuildersAndReaders) {
  // Each setter returns the event, so the calls chain. Message appends rather than replaces: after
  // two calls the count is 2 and index 0 is still the first text.
  Zypevent* e = Zypevent::MakeEvent(1)
                    ->Module_(L"%hs(%s-%s)", "ZypeerCon::Drop", L"Hub", L"Con1")
                    ->Message(L"Send(%i bytes) failed", 42)
                    ->Message(L"second")
                    ->Advice(L"Connection dropped out")
                    ->Group(L"W32")
                    ->HResult(2);
  // A parameter may be a whole field with items below it or a single value; both are read back by
  // name.
  QevmsgField param(L"Zypeerio");
  param.DeclareItem(L"m_dwMaxRecvSize", QevmsgData(std::uint32_t(32768)));
  e->SetFParam(L"this", param)->SetFParam(L"nPITimerID", QevmsgData(std::int32_t(7)));
  EXPECT_EQ(e->GetClass(), 1);
  EXPECT_STREQ(e->GetClassText(), L"Error");
  EXPECT_EQ(e->GetModule(), L"ZypeerCon::Drop(Hub-Con1)");
  ASSERT_EQ(e->GetMessageCount(), 2u);
  EXPECT_EQ(e->GetMessage(0), L"Send(42 bytes) failed");
  EXPECT_EQ(e->GetAdvice(0), L"Connection dropped out");
  EXPECT_EQ(e->GetGroup(), L"W32");
  EXPECT_EQ(e->GetHRESULT(), 2);
  EXPECT_FALSE(e->GetHRESULText().empty());
  EXPECT_EQ(e->GetFParam(L"this").SelectItem(L"m_dwMaxRecvSize").c_uint(), 32768u);
  EXPECT_EQ(e->GetFParam(L"nPITimerID").c_int(), 7);
  // the event is a tree: "Dsc" and "Adv" lists
  EXPECT_EQ(e->SelectItem(L"Dsc").r_Desc().GetCount(), 2u);
  EXPECT_EQ(e->SelectItem(L"Adv").r_Desc().GetCount(), 1u);
  // rebuilt from its tree (as a message carries it)
  Zypevent copy(*static_cast<QevmsgField*>(e));
  // Equal Format() texts show that the tree alone carries what the event prints. The copy lives on
  // the stack, while the original still has to be ended by Cancel.
  EXPECT_EQ(copy.Format(), e->Format());
  e->Cancel(false);
}

// The pending event is kept per thread: SetLast stores it, and GetZypevent or ThrowZypevent hands
// it on. Whoever receives it, by return or by catch, has to end it.
TEST(HalvexEvent, ThrowAndPendingPerThread) {
  try {
    Zypevent::MakeEvent(2)->Message(L"thrown")->Throw(true);
    FAIL() << "Throw(true) must throw";
  } catch (Zypevent* e) {
    EXPECT_EQ(e->GetMessage(0), L"thrown");
    e->Cancel(false);
  }
  // Stays pending on this thread while the other one sets its own; the throw after the join must
  // still deliver "mine".
  Zypevent::MakeEvent(1)->Message(L"mine")->SetLast();
  std::atomic<bool> otherSawNone{false};
  std::thread t([&] {
    otherSawNone = Zypevent::GetZypevent() == nullptr;
    Zypevent::MakeEvent(1)->Message(L"theirs")->SetLast();  // freed when the thread ends
  });
  t.join();
  EXPECT_TRUE(otherSawNone);
  try {
    Zypevent::ThrowZypevent();
  } catch (Zypevent* e) {
    EXPECT_EQ(e->GetMessage(0), L"mine");
    e->Cancel(false);
  }
  EXPECT_EQ(Zypevent::GetZypevent(), nullptr);
  try {
    Zypevent::ThrowZypevent();  // nothing pending: still an event, saying so
  } catch (Zypevent* e) {
    EXPECT_NE(e->GetMessage(0).find(L"No pending"), std::wstring::npos);
    e->Cancel(false);
  }
  // a new pending event frees the previous one (ASan would report a leak otherwise)
  Zypevent::MakeEvent(1)->SetLast();
  Zypevent::MakeEvent(1)->Message(L"later")->SetLast();
  Zypevent* e = Zypevent::GetZypevent();
  EXPECT_EQ(e->GetMessage(0), L"later");
  e->Cancel(false);
}

// Filled by Callback and read by the test. The mutex is needed because events are reported from
// four threads, so calls may overlap.
struct Collected {
  std::mutex m;
  std::vector<std::wstring> texts;
  std::vector<int> ids;
};
Collected g_cb;
int Callback(int id, void* user, Zypevent* ev) {
  std::lock_guard<std::mutex> lock(g_cb.m);
  g_cb.ids.push_back(id);
  g_cb.texts.push_back(ev->GetMessage(0));
  EXPECT_EQ(user, &g_cb);
  delete ev;  // the receiver owns the copy
  return 1;
}

std::atomic<int> g_sinkCalls{0};
void Sink(int, const wchar_t*, void*) { ++g_sinkCalls; }

TEST(HalvexEvent, CancelTrueReachesMatchingReceiversOnceFromFourThreads) {
  plat::MessageSink errors, warnings, all;
  // The mask has one bit for each event class: 1u << 1 takes class 1, 1u << 2 takes class 2, and
  // all bits set takes both. The last argument comes back with each delivery as the user pointer.
  ASSERT_TRUE(Zypevent::Register4Zypevents(errors.handle(), WM_ZypeventNOTN, 1u << 1, &errors));
  ASSERT_TRUE(Zypevent::Register4Zypevents(warnings.handle(), WM_ZypeventNOTN, 1u << 2, &warnings));
  ASSERT_TRUE(Zypevent::Register4Zypevents(all.handle(), WM_ZypeventNOTN, 0xFFFFFFFFu, &all));
  ASSERT_TRUE(Zypevent::Register4Zypevents(9999, &Callback, 1u << 1, &g_cb));
  void* prevUser = nullptr;
  // The previous sink and its user pointer are saved together, since both are needed to put it
  // back at the end.
  ZypeventTextSink prev = Zypevent::SetTextSink(&Sink, nullptr, &prevUser);
  g_sinkCalls = 0;
  {
    // g_cb outlives the test, so results of an earlier run in the same process are cleared before
    // counting.
    std::lock_guard<std::mutex> lock(g_cb.m);
    g_cb.texts.clear();
    g_cb.ids.clear();
  }

  constexpr int kPerThread = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Thread and step make each text unique, as in "e2-7"; that lets a double delivery show up
        // as two equal texts.
        Zypevent::MakeEvent(1)->Message(L"e%i-%i", t, i)->Cancel(true);
        Zypevent::MakeEvent(2)->Message(L"w%i-%i", t, i)->Cancel(true);
        Zypevent::MakeEvent(5)->Message(L"t%i-%i", t, i)->Cancel(false);  // silent
      }
    });
  // The queues are read only after the join, when every Cancel has returned; the counts below rely
  // on delivery being finished by then.
  for (auto& th : threads) th.join();

  auto drain = [](plat::MessageSink& s, std::vector<std::wstring>& out, void* user) {
    for (const MSG& m : s.Drain()) {
      EXPECT_EQ(m.message, WM_ZypeventNOTN);
      EXPECT_EQ(reinterpret_cast<void*>(m.lParam), user);
      auto* ev = reinterpret_cast<Zypevent*>(m.wParam);
      out.push_back(ev->GetMessage(0));
      delete ev;
    }
  };
  std::vector<std::wstring> e, w, a;
  drain(errors, e, &errors);
  drain(warnings, w, &warnings);
  drain(all, a, &all);
  // 4 threads of 25 steps give 100 errors and 100 warnings. The window taking all classes gets
  // 200, and the 100 events of class 5 reach nobody because of Cancel(false).
  EXPECT_EQ(e.size(), 4u * kPerThread);
  EXPECT_EQ(w.size(), 4u * kPerThread);
  EXPECT_EQ(a.size(), 8u * kPerThread);
  for (const auto& s : e) EXPECT_EQ(s[0], L'e');
  for (const auto& s : w) EXPECT_EQ(s[0], L'w');
  // Threads interleave in any order, and std::unique finds only neighbouring duplicates, so the
  // texts are sorted first.
  std::sort(e.begin(), e.end());
  EXPECT_EQ(std::unique(e.begin(), e.end()), e.end()) << "each event once";
  {
    std::lock_guard<std::mutex> lock(g_cb.m);
    EXPECT_EQ(g_cb.texts.size(), 4u * kPerThread);
    for (int id : g_cb.ids) EXPECT_EQ(id, 9999);
  }
  // The sink runs once for each reported event, 8 * 25 = 200 times, however many receivers the
  // event also reached.
  EXPECT_EQ(g_sinkCalls.load(), 8 * kPerThread);

  Zypevent::SetTextSink(prev, prevUser);
  EXPECT_TRUE(Zypevent::Unregister4Zypevents(errors.handle()));
  EXPECT_TRUE(Zypevent::Unregister4Zypevents(warnings.handle()));
  EXPECT_TRUE(Zypevent::Unregister4Zypevents(all.handle()));
  EXPECT_TRUE(Zypevent::Unregister4Zypevents(9999));
  Zypevent::MakeEvent(1)->Cancel(true);
  EXPECT_EQ(all.Pending(), 0u) << "no delivery after unregistering";
}

TEST(HalvexEvent, ReceiverWindowGoneIsDroppedAndCopyFreed) {
  // Made on the heap so that the window can go while its registration stays; the handle is saved
  // first because the last check still needs it.
  auto* sink = new plat::MessageSink;
  HWND h = sink->handle();
  ASSERT_TRUE(Zypevent::Register4Zypevents(h, WM_ZypeventNOTN, 0xFFFFFFFFu, nullptr));
  delete sink;
  Zypevent::MakeEvent(1)->Message(L"into the void")->Cancel(true);  // no leak, no crash
  EXPECT_FALSE(Zypevent::Unregister4Zypevents(h)) << "a gone window is forgotten";
}

TEST(HalvexEvent, CatchConvertsStdExceptions) {
  try {
    throw std::runtime_error("disk full");
  } catch (const std::exception& ex) {
    // The exception's what() text becomes the first message of a class 1 event, which can still be
    // extended, here with the module.
    Zypevent* e = Zypevent_catch(ex);
    e->Module_(L"CBrushDialog::OnInitDialog");
    EXPECT_EQ(e->GetMessage(0), L"disk full");
    EXPECT_EQ(e->GetClass(), 1);
    e->Cancel(false);
  }
  ZypSafePtr<Zypevent> p(Zypevent::MakeEvent(3));
  EXPECT_TRUE(p);
  // Detach gives up ownership and leaves the pointer empty, so the raw event must be deleted by
  // hand.
  Zypevent* raw = p.Detach();
  EXPECT_FALSE(p);
  delete raw;
}

}  // namespace

// A sink replaced while another thread is inside it: SetTextSink returns only once that call has
// ended, so the sink's owner may go at once (a test's log destroyed under a hub still reporting).
// A sink that replaces itself from inside its call does not wait for itself.
TEST(HalvexEvent, ReplacingTheSinkWaitsForItsCallsUnderWay) {
  // The flags fix the order: inside says the sink has been entered, release lets it go on, and
  // done is set as its last act.
  struct Gate {
    std::atomic<bool> inside{false}, release{false}, done{false};
  } gate;
  // Without captures the lambda converts to a plain function pointer, so the gate reaches it
  // through the user pointer.
  auto blocking = [](int, const wchar_t*, void* user) {
    auto* g = static_cast<Gate*>(user);
    g->inside.store(true);
    while (!g->release.load()) std::this_thread::yield();
    g->done.store(true);
  };
  void* prevUser = nullptr;
  ZypeventTextSink prev = Zypevent::SetTextSink(blocking, &gate, &prevUser);
  std::thread reporter([] { Zypevent::MakeEvent(1)->Message(L"held")->Cancel(true); });
  while (!gate.inside.load()) std::this_thread::yield();
  std::atomic<bool> replaced{false};
  // Replacing runs on its own thread because it blocks until the gate opens, and this thread is
  // the one that opens it.
  std::thread replacer([&] {
    Zypevent::SetTextSink(prev, prevUser);
    replaced.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(replaced.load()) << "the sink was replaced while a call was still inside it";
  // This must come before the joins: the reporter spins until release is set, and the replacer
  // waits for the reporter's call.
  gate.release.store(true);
  replacer.join();
  reporter.join();
  EXPECT_TRUE(gate.done.load());

  // Static, so the lambda below can use them without a capture. Both are filled in by the time
  // SetTextSink returns, before the event that makes the sink run.
  static void* s_prevUser = nullptr;
  static ZypeventTextSink s_prev = nullptr;
  s_prev = Zypevent::SetTextSink(
      [](int, const wchar_t*, void*) { Zypevent::SetTextSink(s_prev, s_prevUser); }, nullptr, &s_prevUser);
  Zypevent::MakeEvent(1)->Message(L"self")->Cancel(true);  // returns: no wait for its own call
}
