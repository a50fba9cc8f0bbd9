// The event-set service over the frame's hub "MFC": two data-store panes, each holding an event
// set, and a markup that registers, deletes and is told the set's events through its sink.
#include <mutex>

#include "app/datastore/qvstoreview.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tests/fixture.h"
#include "app/shell/wsexplorerview.h"
#include "charts/markups/graphmarkups.h"
#include "charts/model/graphform.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/testing/peertest.h"
#include "platform/msgsink.h"
#include "platform/sync.h"
#include "platform/testing/wxtest.h"
#include "uihelpers/apphelpers.h"

using namespace shelltest;

namespace {

class Markup : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Markup, ZypeerTarget)

 public:
  int On_Event(QevmsgField* record, std::uint64_t wParam, std::int64_t) {
    std::lock_guard<std::mutex> hold(m);
    wParams.push_back(wParam);
    events.push_back(record && record->IsField() ? record->c_name() : L"(none)");
    if (record && record->IsField() && record->r_Attr().Exists(L"EventPos"))
      positions.push_back(record->r_Attr().SelectItem(L"EventPos").c_data().c_uint64());
    return 1;
  }
  int On_Failed(ZypeerMsg* msg) {
    std::lock_guard<std::mutex> hold(m);
    failed.push_back(msg->c_name());
    return 1;
  }
  void Post(const wchar_t* name, std::initializer_list<std::pair<const wchar_t*, QevmsgData>> items) {
    ZypeerMsg* msg = ZypeerMsgFactory(L"MFC", name, nullptr, 0);
    QevmsgField data = msg->r_datn();
    for (const auto& [n, v] : items) data.DeclareItem(n, v);
    delete PostZypeerMsg(msg);
  }
  std::mutex m;
  std::vector<std::wstring> events, failed;
  std::vector<std::uint64_t> positions, wParams;
};

BEGIN_ZYPEER_MSGMAP(Markup)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 3)
    ZYP_ON_MSG_CATCH(L"WSEventsReg", On_Failed)
    ZYP_ON_MSG_CATCH(L"WSEventsEdit", On_Failed)
    ZYP_ON_MSG_CATCH(L"WSEventsDelete", On_Failed)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Markup)
  ZYP_ON_SNC_FIELD(2844, On_Event)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Markup) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Markup) END_ZYPEER_CONMAP()

class EventService : public ::testing::Test {
 protected:
  void SetUp() override {
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    InstallFramePanes();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->SetAttachmentDialogs(&asker, &chooser);
    frame->Show();
    CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0);
    PumpOnce();
  }
  void TearDown() override {
    if (frame) frame->Destroy();
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
  }
  // A data-store pane whose store holds ".<name>.Markups.Events" with the events given.
  QevmsgField AddStore(const char* name, std::initializer_list<const wchar_t*> events) {
    chooser.Push(W(dir.path() / (std::string(name) + ".Kelmqvs")));
    frame->Attachments().OnNew(AttachKind::DataStore);
    CAttachPaneCore* pane = nullptr;
    for (std::size_t i = 0; i < 8; ++i)
      if (frame->AttachPane(i)) pane = frame->AttachPane(i);
    QevmsgField set = pane->Store()->DeclareItem(L"Markups").DeclareItem(L"Events");
    set.r_Attr().DeclareItem(L"$EventSet");
    for (const wchar_t* e : events) set.r_Desc().PushBack(e, QevmsgData(45000.0));
    return set;
  }
  template <typename F>
  bool Wait(F done) {
    return PumpUntil([&] {
      std::lock_guard<std::mutex> hold(markup.m);
      return done();
    });
  }
  ScriptedAsker asker;
  ScriptedChooser chooser;
  CMainFrame* frame = nullptr;
  TempFolder dir;
  Markup markup;
};

TEST_F(EventService, RegisterDeleteAndRefusalOverTheHub) {
  AddStore("Alpha", {L"Other"});
  QevmsgField set = AddStore("Beta", {L"AGM", L"AGM", L"Split"});
  frame->RegisterTarget(&markup, 5);
  const std::uint32_t sink = frame->CreateTargetSink(L"Markup_Sink");
  ASSERT_NE(0u, sink);
  ASSERT_NE(0, markup.RegisterWithTargetSink(sink, 2844));

  // a path no pane holds comes back as an exception
  markup.Post(L"WSEventsReg", {{L"SinkID", QevmsgData(sink)},
                               {L"EventsPath", QevmsgData(L".Gamma.Markups.Events")},
                               {L"ZypsysID", QevmsgData(std::uint32_t{2844})}});
  ASSERT_TRUE(Wait([&] { return !markup.failed.empty(); }));
  EXPECT_EQ(L"ZypmsgException", markup.failed[0]) << "caught as the reply to WSEventsReg";

  // the second pane holds it: "$REFRESH" then each event
  markup.Post(L"WSEventsReg", {{L"SinkID", QevmsgData(sink)},
                               {L"EventsPath", QevmsgData(L".Beta.Markups.Events")},
                               {L"ZypsysID", QevmsgData(std::uint32_t{2844})}});
  ASSERT_TRUE(Wait([&] { return markup.events.size() == 4; }));
  EXPECT_EQ((std::vector<std::wstring>{L"$REFRESH", L"AGM", L"AGM", L"Split"}), markup.events);
  std::uint64_t second = 0;
  {
    std::lock_guard<std::mutex> hold(markup.m);
    ASSERT_EQ(3u, markup.positions.size());
    second = markup.positions[1];
    markup.events.clear();
  }
  // one of two same-named events, by its position
  markup.Post(L"WSEventsDelete", {{L"EventsPath", QevmsgData(L".Beta.Markups.Events")},
                                  {L"EventId", QevmsgData(L"AGM")},
                                  {L"EventPos", QevmsgData(second)}});
  ASSERT_TRUE(Wait([&] { return markup.events.size() == 3; }));
  EXPECT_EQ((std::vector<std::wstring>{L"$REFRESH", L"AGM", L"Split"}), markup.events);
  EXPECT_EQ(2u, set.r_Desc().GetCount());
  EXPECT_EQ(1u, markup.failed.size());
  frame->RemoveTarget(&markup);
}

// The chart's event markup itself against the pane and its store: one item per event (two of one
// name are two boxes), an edit republishes the set, and a delete takes only the event selected.
TEST_F(EventService, TheEventMarkupShowsTheSetAndDeletesOneOfTwoSameNamedEvents) {
  QevmsgField set = AddStore("Beta", {L"AGM", L"AGM", L"Split"});
  auto* form = new GraphForm(L"Form", CRect(0, 0, 400, 200));
  frame->RegisterTarget(form, 6);
  QevmsgField node(L"MarkupEvents");
  auto* markup = new GraphMarkupEvents(L"Events");
  markup->CreateGridProps(nullptr, node);
  form->AttachMarkup(markup, L"Period", L"Price");
  markup->Release();
  markup->SetEventsDataPath(L".Beta.Markups.Events");
  markup->Register4WSEvents();
  ASSERT_TRUE(PumpUntil([&] { return markup->GetCount() == 3; }));
  auto names = [&] {
    std::vector<std::wstring> out;
    for (const auto& it : markup->Items()) out.push_back(it->name);
    return out;
  };
  EXPECT_EQ((std::vector<std::wstring>{L"AGM", L"AGM", L"Split"}), names());

  // the store changes and the pane republishes ("$REFRESH", then every record) when asked again
  // (an edit request would open the pane's editor)
  set.r_Desc().PushBack(L"Dividend", QevmsgData(45000.0));
  markup->Register4WSEvents();
  ASSERT_TRUE(PumpUntil([&] { return markup->GetCount() == 4; }));

  markup->Items()[1]->box = CRect(10, 10, 40, 20);
  ASSERT_NE(nullptr, markup->SelectItem(CPoint(12, 12), 2));
  markup->OnObjectDelete();
  ASSERT_TRUE(PumpUntil([&] { return markup->GetCount() == 3; }));
  EXPECT_EQ((std::vector<std::wstring>{L"AGM", L"Split", L"Dividend"}), names());
  ASSERT_EQ(3u, set.r_Desc().GetCount());
  EXPECT_TRUE(set.r_Desc().Exists(L"AGM")) << "the other AGM stays in the store";
  EXPECT_EQ(0, markup->IsObjectinError());

  frame->RemoveTarget(form);
  form->DetachAll();
  form->Release();
}

// The service's own peer path without the main frame: a plain hub, the "MFC" pump on this thread,
// one data-store pane window. A second registration of a sink replaces the first (a refresh
// reaches it once, with the newer request's values); a sink closed meanwhile is dropped at the
// next refresh and told nothing.
TEST(EventServiceOverAPlainHub, ASecondRegistrationReplacesAndAClosedSinkIsDropped) {
  CTavrinApp::ResetForTests();
  CleanupZypmsg();
  StartupZypmsg(64);
  TempFolder dir;
  ScriptedAsker asker;
  CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0);
  const DWORD previousMain = CWndApp_GetMainThreadId();
  CWndApp_SetMainThreadId(plat::thread_id());
  // the handlers swap to the main window: a message queue drained below stands for it
  plat::MessageSink mainWindow;
  const HWND previousWindow = CWndApp_GetMainWindow();
  CWndApp_SetMainWindow(mainWindow.handle());
  {
    struct Hub {
      peertest::PlainHub hub{L"MFC"};  // the address the markups write to, as the frame's
      std::thread thread = hub.SpawnHub();
      ~Hub() {
        CloseZypmsgPump();
        hub.CloseHub();
        thread.join();
      }
    } running;
    peertest::PlainHub& hub = running.hub;
    SetZypmsgUiThread(CreateZypmsgPump(hub.GetHubID(), L"MFC", &hub));
    auto* top = new wxFrame(nullptr, wxID_ANY, "Pane");
    auto owned = std::make_unique<QVStoreView>(asker, CTavrinApp::m_workspace);
    QVStoreView& core = *owned;
    {
      core.NewMgr(W(dir.path() / "Beta.Kelmqvs"));
      QevmsgField set = core.Store()->DeclareItem(L"Markups").DeclareItem(L"Events");
      set.r_Attr().DeclareItem(L"$EventSet");
      for (const wchar_t* e : {L"AGM", L"Split"}) set.r_Desc().PushBack(e, QevmsgData(45000.0));
      auto* view = new CWSExplorerView(core);
      ASSERT_TRUE(view->Create(top, wxID_ANY));
      view->RefreshView();
      hub.RegisterTarget(view, -127);
      Markup markup;
      hub.RegisterTarget(&markup, 5);
      const std::uint32_t sink = ZypmsgSinkCreate(L"Markup_Sink");
      ASSERT_NE(0u, sink);
      ASSERT_NE(0, markup.RegisterWithTargetSink(sink, 2844));
      auto wait = [&](auto done, std::uint64_t bound = 10000) {
        return PumpUntil([&] {
          std::uint32_t sig = 0;
          while (PumpZypmsg(0, sig) == 2) {
          }
          for (MSG m; mainWindow.Get(m);)
            if (m.message == kZypmsgSwapMessage) CWnd_OnZypeerTarget(m.wParam, m.lParam);
          std::lock_guard<std::mutex> hold(markup.m);
          return done();
        }, bound);
      };
      auto reg = [&](std::uint64_t wParam) {
        markup.Post(L"WSEventsReg", {{L"SinkID", QevmsgData(sink)},
                                     {L"EventsPath", QevmsgData(L".Beta.Markups.Events")},
                                     {L"ZypsysID", QevmsgData(std::uint32_t{2844})},
                                     {L"wParam", QevmsgData(wParam)}});
      };
      reg(1);
      ASSERT_TRUE(wait([&] { return markup.events.size() == 3; }));
      reg(2);
      ASSERT_TRUE(wait([&] { return markup.events.size() == 6; }));
      ASSERT_EQ(1u, core.Registrations().size());
      {
        std::lock_guard<std::mutex> hold(markup.m);
        markup.events.clear();
        markup.wParams.clear();
      }
      core.RefreshEventRegistrations();
      ASSERT_TRUE(wait([&] { return markup.events.size() >= 3; }));
      wait([] { return false; }, 500);  // nothing more comes
      {
        std::lock_guard<std::mutex> hold(markup.m);
        EXPECT_EQ((std::vector<std::wstring>{L"$REFRESH", L"AGM", L"Split"}), markup.events) << "once, not per registration";
        EXPECT_EQ((std::vector<std::uint64_t>{2, 2, 2}), markup.wParams) << "the newer request's values";
        markup.events.clear();
      }

      // the sink closes: the next refresh drops its registration and sends nothing
      ASSERT_NE(0, ZypmsgSinkClose(sink));
      core.RefreshEventRegistrations();
      EXPECT_TRUE(core.Registrations().empty());
      wait([] { return false; }, 500);
      EXPECT_TRUE(markup.events.empty());
      EXPECT_TRUE(markup.failed.empty());
      hub.RemoveTarget(&markup);
      hub.RemoveTarget(view);
    }
    top->Destroy();  // the pane's window goes before its core
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    owned.reset();
  }
  CWndApp_SetMainWindow(previousWindow);
  CWndApp_SetMainThreadId(previousMain);
  CTavrinApp::ResetForTests();
  CleanupZypmsg();
}

}  // namespace
