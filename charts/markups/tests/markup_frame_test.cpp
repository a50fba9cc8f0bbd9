// The peer-message frame of the event markup over a running hub "MFC" with a fake explorer pane:
// the registration's fields, requests only with a selection, notifications handled on the
// user-interface thread in order, and returned messages marking only their sender.
#include <mutex>
#include <thread>

#include "charts/markups/tests/markup_fixture.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermaps.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/msgsink.h"
#include "platform/sync.h"
#include "uihelpers/apphelpers.h"

namespace {

using namespace markuptest;

// Stands in for the explorer pane: keeps each request; serves one path, refuses the others.
class FakePane : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(FakePane, ZypeerTarget)

 public:
  FakePane(ZypeerTarget* parent, short order) : ZypeerTarget(parent, order) {}
  // One handler serves all three message names. Each request is recorded before the path is
  // checked, so refused ones are counted as well.
  int On_Request(ZypeerMsg* msg) {
    QevmsgField data = msg->r_datn();
    // Filled under the lock but posted after it is released, so the mutex is not held while
    // messages go out.
    std::vector<QevmsgField> send;
    {
      std::lock_guard<std::mutex> hold(m);
      names.push_back(msg->c_name());
      // Keeps a copy of its own, so that the test can read the fields long after the message has
      // been handled.
      got.push_back(data.Clone());
      // Returning 0 refuses the message, which then goes back to its sender. The second test
      // relies on this to put a markup in error.
      if (std::wstring(data.SelectItem(L"EventsPath").c_wstr()) != served) return 0;
      // Edit and Delete are accepted without an answer; only a registration is followed by
      // records.
      if (msg->c_name() != std::wstring(L"WSEventsReg")) return 1;
      send = records;
    }
    // The reply address comes wholly from the request: its sink, its message code and its wParam,
    // which is handed back unchanged with each record.
    const std::uint32_t sink = data.SelectItem(L"SinkID").c_uint();
    const std::uint32_t code = data.SelectItem(L"ZypsysID").c_uint();
    const std::uint64_t w = data.SelectItem(L"wParam").c_data().c_uint64();
    for (QevmsgField& r : send) PostZypeerSnc(sink, code, r, w, 0);
    return 1;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return got.size();
  }
  std::mutex m;
  std::wstring served = L".Beta.Markups.Events";
  std::vector<std::wstring> names;
  std::vector<QevmsgField> got;
  std::vector<QevmsgField> records;
};

BEGIN_ZYPEER_MSGMAP(FakePane)
  ZYP_ON_MSG(L"WSEventsReg", On_Request)
  ZYP_ON_MSG(L"WSEventsEdit", On_Request)
  ZYP_ON_MSG(L"WSEventsDelete", On_Request)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(FakePane) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(FakePane) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(FakePane) END_ZYPEER_CONMAP()

// Notes the thread each recalculation runs on (after every notification).
struct WatchedEvents : GraphMarkupEvents {
  explicit WatchedEvents(const wchar_t* name) : GraphMarkupEvents(name) {}
  // Notes the state and returns without calling the base class. As it runs after each
  // notification, counts shows how many items the markup held at every step.
  int RecalcDSet() override {
    std::lock_guard<std::mutex> hold(m);
    threads.push_back(plat::thread_id());
    counts.push_back(GetCount());
    return 1;
  }
  std::mutex m;
  std::vector<std::uint32_t> threads;
  std::vector<int> counts;
};

// Builds a record in the shape the markup accepts: the event's name is the field name, the dates
// are yyyymmdd integers, and the place is an attribute beside them.
QevmsgField Event(const wchar_t* name, std::uint64_t pos) {
  QevmsgField r(name);
  r.DeclareItem(L"Begin", QevmsgData(std::int32_t(20230105)));
  r.DeclareItem(L"End", QevmsgData(std::int32_t(20230106)));
  r.r_Attr().DeclareItem(L"EventPos", QevmsgData(pos));
  return r;
}

class MarkupFrame : public PaneFixture {
 protected:
  // The order matters. The fake pane joins the hub before its thread starts, and this thread's
  // pump is made from the running hub's ID. The form is registered last, when the window that
  // receives swapped messages is in place.
  void SetUp() override {
    CleanupZypmsg();
    StartupZypmsg(64);
    Zypevent::ClearZypevent();
    PaneFixture::SetUp();
    hub = std::make_unique<peertest::PlainHub>(L"MFC");
    pane = std::make_unique<FakePane>(hub.get(), -127);
    th = hub->SpawnHub();
    ASSERT_TRUE(th.joinable());
    ui = CreateZypmsgPump(hub->GetHubID(), L"MFC", hub.get());
    SetZypmsgUiThread(ui);
    window = std::make_unique<plat::MessageSink>();
    // The hook is given the same wParam that Until passes to CWnd_OnZypeerTarget, so a swapped
    // message that is dropped can still be disposed of.
    window->SetDiscard([](const MSG& msg) { CWnd_DiscardZypeerTarget(msg.wParam); });
    CWndApp_SetMainWindow(window->handle());
    hub->RegisterTarget(form, 1);
  }
  // Takes things down against the order of SetUp. The form leaves the hub before it is released,
  // and the hub's thread is joined before the pane and the hub are destroyed, since until then it
  // may still use both.
  void TearDown() override {
    hub->RemoveTarget(form);
    PaneFixture::TearDown();
    CWndApp_SetMainWindow(nullptr);
    window.reset();
    CloseZypmsgPump();
    SetZypmsgUiThread(0);
    hub->CloseHub();
    th.join();
    pane.reset();
    hub.reset();
    CleanupZypmsg();
    Zypevent::ClearZypevent();
  }
  // Runs this thread's pump and the window's queue (as the user-interface thread) until pred holds.
  template <typename F>
  bool Until(F pred) {
    // Each round serves the pump once, empties the window's queue and only then asks pred. It must
    // run on the test's own thread: that is the one registered as the user-interface thread, and a
    // plain sleep would deliver nothing.
    return peertest::WaitUntil([&] {
      std::uint32_t sig = 0;
      PumpZypmsg(1, sig);
      MSG msg;
      while (window->Get(msg))
        if (msg.message == kZypmsgSwapMessage) CWnd_OnZypeerTarget(msg.wParam, msg.lParam);
      return pred();
    });
  }
  // Path and wildcard are set before the caller registers, because the registration message
  // carries both.
  WatchedEvents* Markup(const wchar_t* name, const wchar_t* path) {
    auto* m = Attach(new WatchedEvents(name), node);
    m->SetEventsDataPath(path);
    m->SetEventsWildcard(L"BHP");
    return m;
  }

  std::unique_ptr<peertest::PlainHub> hub;
  std::unique_ptr<FakePane> pane;
  std::thread th;
  std::uint32_t ui = 0;
  std::unique_ptr<plat::MessageSink> window;
  QevmsgField node{L"MarkupEvents"};
};

TEST_F(MarkupFrame, RegistrationCarriesTheFrameAndTheRecordsComeBackOnTheUserInterfaceThread) {
  peertest::TextLog log;
  {
    // The hub's thread reads records inside On_Request, so even the preparation takes the lock.
    std::lock_guard<std::mutex> hold(pane->m);
    QevmsgField refresh(L"$REFRESH");
    refresh.r_Attr().DeclareItem(L"$REFRESH");
    // The refresh record comes first and empties the markup, then two events of the same name
    // follow. This gives the item counts 0, 1, 2 checked below.
    pane->records = {refresh, Event(L"Earnings", 11), Event(L"Earnings", 12)};
  }
  WatchedEvents* m = Markup(L"Beta", L".Beta.Markups.Events");
  EXPECT_EQ(1, m->Register4WSEvents());
  ASSERT_TRUE(Until([&] { return m->GetCount() == 2; })) << log.All();
  QevmsgField reg;
  {
    std::lock_guard<std::mutex> hold(pane->m);
    reg = pane->got.at(0);
  }
  // The order of the rows is part of the check, as each field is compared by its index. A type of
  // 0 asks for text in place of an exact type code.
  const struct {
    const wchar_t* name;
    std::uint8_t type;
  } fields[] = {{L"wParam", hvx::kUInt64},     {L"lParam", hvx::kInt64},       {L"SinkID", hvx::kUInt32},
                {L"ZypsysID", hvx::kUInt32},   {L"EventsPath", 0},   {L"WildcardEvents", 0}};  // 0: wide text
  // An assertion, so that the loop never asks for a field beyond the end.
  ASSERT_EQ(std::size(fields), reg.r_Desc().GetCount());
  for (std::uint32_t i = 0; i < std::size(fields); ++i) {
    QevmsgField f = reg.r_Desc().GetAt(i);
    EXPECT_EQ(std::wstring(fields[i].name), f.c_name());
    if (fields[i].type)
      EXPECT_EQ(fields[i].type, f.c_type()) << i;
    else
      EXPECT_TRUE(f.c_data().IsText()) << i;
  }
  EXPECT_EQ(m->GetOwnerTag(), reg.SelectItem(L"wParam").c_data().c_uint64()) << "the owner tag, not the address";
  EXPECT_EQ(m->GetObjectSink(), reg.SelectItem(L"SinkID").c_uint());
  EXPECT_EQ(2844u, reg.SelectItem(L"ZypsysID").c_uint());
  EXPECT_EQ(std::wstring(L"BHP"), reg.SelectItem(L"WildcardEvents").c_wstr());
  {
    std::lock_guard<std::mutex> hold(m->m);
    // Three notifications were sent, so there must be three entries, each made on the thread that
    // runs this test.
    ASSERT_EQ(3u, m->threads.size());
    for (std::uint32_t t : m->threads) EXPECT_EQ(plat::thread_id(), t);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), m->counts) << "in arrival order";
  }

  // Edit and Delete without a selection send nothing; with one, the record's place goes along.
  EXPECT_EQ(nullptr, m->SelectItem(CPoint(-50, -50), 2));
  m->OnObjectEdit();
  m->OnObjectDelete();
  // Nothing has been painted, so the item has no place on screen yet. A box is set by hand and the
  // click at (12, 12) falls inside it.
  m->Items()[1]->box = CRect(10, 10, 30, 20);
  ASSERT_NE(nullptr, m->SelectItem(CPoint(12, 12), 2));
  m->OnObjectDelete();
  // The registration and one Delete make two. Had either call without a selection been sent, it
  // would show up in the names compared next.
  ASSERT_TRUE(Until([&] { return pane->Count() == 2; }));
  // Held to the end of the test. Calling pane->Count() below this line would lock the same mutex
  // twice.
  std::lock_guard<std::mutex> hold(pane->m);
  EXPECT_EQ((std::vector<std::wstring>{L"WSEventsReg", L"WSEventsDelete"}), pane->names);
  const QevmsgField del = pane->got[1];
  EXPECT_EQ(std::wstring(L"Earnings"), del.SelectItem(L"EventId").c_wstr());
  // The selected item is the second record sent, so its place 12 must travel along, not the 11 of
  // its namesake.
  EXPECT_EQ(12u, del.SelectItem(L"EventPos").c_data().c_uint64());
  EXPECT_EQ(2844u, del.SelectItem(L"ZypsysID").c_uint());
}

TEST_F(MarkupFrame, AReturnedMessageMarksOnlyItsSenderUntilTheNextNotification) {
  peertest::TextLog log;
  // Its path is not the one the fake pane serves, so the registration is refused and returned.
  WatchedEvents* lost = Markup(L"Gamma", L".Gamma.Markups.Events");
  WatchedEvents* fine = Markup(L"Beta", L".Beta.Markups.Events");
  lost->Register4WSEvents();
  ASSERT_TRUE(Until([&] { return lost->IsObjectinError() != 0; })) << log.All();
  // This markup stands on the same form and hub but never registers, so an error here could only
  // have spilled over from the other one.
  EXPECT_EQ(0, fine->IsObjectinError());
  EXPECT_TRUE(log.Has({L"Event services request abandoned", L"Event markups for [Gamma] disabled"})) << log.All();
  EXPECT_NE(lost->GetObjectSink(), fine->GetObjectSink());

  {
    // Now the fake pane serves the refused path. The second registration is answered with one
    // record, and that notification lifts the error.
    std::lock_guard<std::mutex> hold(pane->m);
    pane->served = L".Gamma.Markups.Events";
    pane->records = {Event(L"AGM", 3)};
  }
  lost->Register4WSEvents();
  ASSERT_TRUE(Until([&] { return lost->GetCount() == 1; }));
  EXPECT_EQ(0, lost->IsObjectinError());
}

}  // namespace
