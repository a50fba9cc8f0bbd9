// The trade and dividend markups over a running hub "MFC" with a fake explorer pane that answers
// with the panes' record layout: each kind's registration, notifications handled on the
// user-interface thread, the model's refresh, edit, delete and Clear requests, and the failure paths.
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "charts/markups/tests/trade_fixture.h"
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

// Stands in for the portfolio and model panes: keeps every request; serves the paths it knows.
class FakePane : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(FakePane, ZypeerTarget)

 public:
  FakePane(ZypeerTarget* parent, short order) : ZypeerTarget(parent, order) {}
  // Notes each request before looking at its path, so refused ones are counted too. Returning 0
  // declines the message, which sends a registration back to its markup as a failure; 1 takes it.
  int On_Request(ZypeerMsg* msg) {
    QevmsgField data = msg->r_datn();
    const std::wstring name = msg->c_name();
    std::vector<QevmsgField> send;
    {
      std::lock_guard<std::mutex> hold(m);
      names.push_back(name);
      // A clone keeps the request's fields readable after the message itself is gone.
      got.push_back(data.Clone());
      std::wstring path;
      // Each kind of markup names its path differently, so whichever field is present supplies it.
      // If none is, path stays empty.
      for (const wchar_t* f : {L"TradesPath", L"ModelsPath", L"DivnsPath", L"EventsPath", L"ShadesPath"})
        if (data.Exists(f)) path = data.SelectItem(f).c_wstr();
      if (path != served) return 0;
      // Edits and deletes are taken but answered with nothing: a name ending in "Edit" has "dit"
      // as its last three letters, not "Reg". The length test comes first because size() - 3 would
      // wrap round for a shorter name.
      if (name.size() < 3 || name.compare(name.size() - 3, 3, L"Reg") != 0) return 1;
      // The records are copied under the lock and posted after it is released, so the pane does
      // not hold its mutex while calling into the message system.
      send = records;
      // The sink, code and wParam come from the registration and go back with each record. Only a
      // registration for the served path reaches this point, so edits and refusals leave the last
      // good one in place for Publish.
      sink = data.SelectItem(L"SinkID").c_uint();
      code = data.SelectItem(L"ZypsysID").c_uint();
      w = data.SelectItem(L"wParam").c_data().c_uint64();
    }
    for (QevmsgField& r : send) PostZypeerSnc(sink, code, r, w, 0);
    return 1;
  }
  // Publishes again to the last registration, as a pane does after a change.
  void Publish(std::vector<QevmsgField> set) {
    // Copied under the lock because the hub's thread may be storing a new registration meanwhile.
    // A registration must have been served first, or there is no sink to post to.
    std::uint32_t s, c;
    std::uint64_t ww;
    {
      std::lock_guard<std::mutex> hold(m);
      s = sink, c = code, ww = w;
    }
    for (QevmsgField& r : set) PostZypeerSnc(s, c, r, ww, 0);
  }
  // Counts requests of all kinds, refused ones included, so tests wait for the number of
  // registrations, edits and deletes together.
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m);
    return got.size();
  }
  // Guards the fields below, which the hub's thread and the test's thread both use.
  std::mutex m;
  std::wstring served = L".Folio.Acc1";
  std::vector<std::wstring> names;
  std::vector<QevmsgField> got;
  std::vector<QevmsgField> records;
  std::uint32_t sink = 0, code = 0;
  std::uint64_t w = 0;
};

// Each name goes to the same handler, which tells the requests apart by the message's name. A new
// request kind needs an entry here as well as its path field in On_Request.
BEGIN_ZYPEER_MSGMAP(FakePane)
  ZYP_ON_MSG(L"WSFolioTradeReg", On_Request)
  ZYP_ON_MSG(L"WSFolioTradeEdit", On_Request)
  ZYP_ON_MSG(L"WSFolioTradeDelete", On_Request)
  ZYP_ON_MSG(L"WSModelTradeReg", On_Request)
  ZYP_ON_MSG(L"WSModelTradeEdit", On_Request)
  ZYP_ON_MSG(L"WSModelTradeDelete", On_Request)
  ZYP_ON_MSG(L"WSFolioDivnsReg", On_Request)
  ZYP_ON_MSG(L"WSEventsReg", On_Request)
  ZYP_ON_MSG(L"WSShadesReg", On_Request)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(FakePane) END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(FakePane) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(FakePane) END_ZYPEER_CONMAP()

// Notes the thread each recalculation runs on.
template <typename Base>
struct Watched : Base {
  using Base::Base;
  // The lock is held during the base call too, so nothing reached from there may take m again. The
  // thread is noted before the work starts.
  int RecalcDSet() override {
    std::lock_guard<std::mutex> hold(m);
    threads.push_back(plat::thread_id());
    return Base::RecalcDSet();
  }
  std::mutex m;
  std::vector<std::uint32_t> threads;
};

// Carries the mark both as its name and as an attribute. Placed at the head of a set, it makes the
// markup drop the trades it holds before the new ones arrive.
QevmsgField Refresh() {
  QevmsgField r(L"$REFRESH");
  r.r_Attr().DeclareItem(L"$REFRESH");
  return r;
}

// Ten units at 12.0 make the value of 120, and the total is 121; day is an offset from kDay0.
QevmsgField Trade(const wchar_t* key, double day) {
  return Contract({key, L'B', kDay0 + day, 10, 0, 12.0, 120, 0, 121});
}

class TradeFrame : public TradeFixture {
 protected:
  // Brings up a whole message system for each test, with the test's own thread as the
  // user-interface thread. The pane is on the hub before the hub's thread starts, and the form is
  // added last, when the pump and the window that serve it exist.
  void SetUp() override {
    // Clears what an earlier test may have left before starting afresh.
    CleanupZypmsg();
    StartupZypmsg(64);
    Zypevent::ClearZypevent();
    TradeFixture::SetUp();
    hub = std::make_unique<peertest::PlainHub>(L"MFC");
    pane = std::make_unique<FakePane>(hub.get(), -127);
    th = hub->SpawnHub();
    ASSERT_TRUE(th.joinable());
    // The pump is created on this thread and its id is then named as the user-interface thread,
    // which is why the tests must keep pumping through Until.
    ui = CreateZypmsgPump(hub->GetHubID(), L"MFC", hub.get());
    SetZypmsgUiThread(ui);
    window = std::make_unique<plat::MessageSink>();
    // A message the window discards is passed to the discard call instead of the normal handler,
    // so the target it carries in wParam is still dealt with.
    window->SetDiscard([](const MSG& msg) { CWnd_DiscardZypeerTarget(msg.wParam); });
    CWndApp_SetMainWindow(window->handle());
    hub->RegisterTarget(form, 1);
  }
  // Takes things down against the order of SetUp. The form leaves the hub before the base class
  // disposes of it, and the hub's thread is joined before the pane and the hub it runs on are
  // destroyed.
  void TearDown() override {
    hub->RemoveTarget(form);
    TradeFixture::TearDown();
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
  template <typename F>
  bool Until(F pred) {
    // Before each look at the condition, one turn handles both the hub's messages and those in the
    // window's queue. Simply sleeping would not do: the test's thread is the user-interface
    // thread, so notifications would lie unhandled and the condition would never come true.
    return peertest::WaitUntil([&] {
      std::uint32_t sig = 0;
      PumpZypmsg(1, sig);
      MSG msg;
      while (window->Get(msg))
        if (msg.message == kZypmsgSwapMessage) CWnd_OnZypeerTarget(msg.wParam, msg.lParam);
      return pred();
    });
  }
  // Call this before registering, because the pane answers from the hub's thread as soon as the
  // request arrives. Only one path is served at a time, so a second call replaces the first.
  void Serve(const wchar_t* path, std::vector<QevmsgField> records) {
    std::lock_guard<std::mutex> hold(pane->m);
    pane->served = path;
    pane->records = std::move(records);
  }
  // Requests are numbered from 0 in order of arrival, normally with the registration first; an
  // index not yet reached throws.
  QevmsgField Request(std::size_t i) {
    std::lock_guard<std::mutex> hold(pane->m);
    return pane->got.at(i);
  }
  std::vector<std::wstring> Names() {
    std::lock_guard<std::mutex> hold(pane->m);
    return pane->names;
  }

  std::unique_ptr<peertest::PlainHub> hub;
  // Built with the hub as its parent, so it must go before the hub; being declared after it gives
  // that order as well.
  std::unique_ptr<FakePane> pane;
  std::thread th;
  std::uint32_t ui = 0;
  std::unique_ptr<plat::MessageSink> window;
};

// Runs the same checks on three markup classes. Small closures hide their different types, and the
// request is compared field by field with what the pane needs in order to answer.
TEST_F(TradeFrame, EachKindRegistersWithItsFieldsAndTakesItsRecordsOnTheUserInterfaceThread) {
  peertest::TextLog log;
  const struct {
    int kind;  // 0 portfolio, 1 model, 2 dividends
    const wchar_t* message;
    std::uint32_t code;
    const wchar_t* pathField;
  } kinds[] = {{0, L"WSFolioTradeReg", 2835, L"TradesPath"},
               {1, L"WSModelTradeReg", 2838, L"ModelsPath"},
               {2, L"WSFolioDivnsReg", 2839, L"DivnsPath"}};
  // The pane's lists are not cleared between kinds, so this index runs on: one registration each
  // gives requests 0, 1 and 2.
  std::size_t sent = 0;
  for (const auto& k : kinds) {
    SCOPED_TRACE(Narrow(k.message));
    const std::wstring path = L".Store." + std::to_wstring(k.kind);
    Serve(path.c_str(), {Trade(L"C1", 5), Trade(L"C2", 9)});
    GraphMarkup* m = nullptr;
    std::function<int()> count;
    std::function<std::vector<std::uint32_t>()> threads;
    if (k.kind == 0) {
      // The markup is wrapped in Watched so that the thread of each recalculation can be read back
      // under its lock.
      auto* f = Put(new Watched<GraphMarkupFolio>(L"F", nullptr), trades);
      f->SetTradeDataPath(path.c_str());
      f->SetStockCodeWildcard(L"BHP");
      f->Register4WSFolioTrades();
      m = f;
      count = [f] { return f->GetCount(); };
      threads = [f] {
        std::lock_guard<std::mutex> hold(f->m);
        return f->threads;
      };
    } else if (k.kind == 1) {
      auto* f = Put(new Watched<GraphMarkupModels>(L"M", nullptr), models);
      f->SetTradeDataPath(path.c_str());
      f->SetStockCodeWildcard(L"BHP");
      f->Register4WSModelTrades();
      m = f;
      count = [f] { return f->GetCount(); };
      threads = [f] {
        std::lock_guard<std::mutex> hold(f->m);
        return f->threads;
      };
    } else {
      auto* f = Put(new Watched<GraphMarkupDivns>(L"D"), divns);
      f->SetDivnDataPath(path.c_str());
      f->SetStockCodeWildcard(L"BHP");
      f->Register4WSFolioDivns();
      m = f;
      count = [f] { return f->GetCount(); };
      threads = [f] {
        std::lock_guard<std::mutex> hold(f->m);
        return f->threads;
      };
    }
    ASSERT_TRUE(Until([&] { return count() == 2; })) << log.All();
    const QevmsgField reg = Request(sent++);
    // Names and positions both matter here; only the fifth, the path, differs between the kinds.
    const wchar_t* fields[] = {L"wParam", L"lParam", L"SinkID", L"ZypsysID", k.pathField, L"WildcardStkCde"};
    // The counts must match before the loop reads the fields by position, hence an ASSERT.
    ASSERT_EQ(std::size(fields), reg.r_Desc().GetCount());
    for (std::uint32_t i = 0; i < std::size(fields); ++i)
      EXPECT_EQ(std::wstring(fields[i]), QevmsgField(reg.r_Desc().GetAt(i)).c_name());
    EXPECT_EQ(k.code, reg.SelectItem(L"ZypsysID").c_uint());
    EXPECT_EQ(m->GetObjectSink(), reg.SelectItem(L"SinkID").c_uint());
    // The owner tag travels out as wParam and comes back with each record, tying a notification to
    // the markup that asked for it.
    EXPECT_EQ(m->GetOwnerTag(), reg.SelectItem(L"wParam").c_data().c_uint64());
    EXPECT_EQ(path, reg.SelectItem(k.pathField).c_wstr());
    EXPECT_EQ(std::wstring(L"BHP"), reg.SelectItem(L"WildcardStkCde").c_wstr());
    EXPECT_EQ(k.message, Names().back());
    const auto seen = threads();
    // Two records give two recalculations, and both must have run on this thread rather than on
    // the hub's.
    ASSERT_EQ(2u, seen.size());
    for (std::uint32_t t : seen) EXPECT_EQ(plat::thread_id(), t);
  }
}

// The selected trade is the one the pane later leaves out. Selection, page, commands and painting
// are then tried in turn, so a leftover pointer to the removed trade would be used by one of them.
TEST_F(TradeFrame, ARefreshTakesTheSelectedTradeAwayAndNothingUsesItAfterwards) {
  peertest::TextLog log;
  Serve(L".Model.Acc1", {Refresh(), Trade(L"K1", 5), Trade(L"K2", 25), Trade(L"K3", 45)});
  GraphMarkupModels* m = Models();
  m->SetTradeDataPath(L".Model.Acc1");
  m->Register4WSModelTrades();
  ASSERT_TRUE(Until([&] { return m->GetCount() == 3; })) << log.All();
  plat::ImageCanvas canvas(800, 400);
  // Painting comes before the pick, because the pick uses the centre of the trade's box on the
  // canvas.
  PaintMarkups(canvas);
  ASSERT_NE(nullptr, m->SelectItem(Centre(m->Items()[1]->box), 2));
  ASSERT_EQ(L"K2", m->GetSelected()->key);
  m->OnObjectEdit();
  // Two requests: the registration and the edit.
  ASSERT_TRUE(Until([&] { return pane->Count() == 2; }));
  EXPECT_EQ(L"WSModelTradeEdit", Names().back());
  EXPECT_EQ(std::wstring(L"K2"), Request(1).SelectItem(L"ContractId").c_wstr());

  // K2 was selected and K1 is the only one sent again. The count goes from 3 through 0 to 1, so
  // the wait ends only when K1 has been applied anew.
  pane->Publish({Refresh(), Trade(L"K1", 5)});
  ASSERT_TRUE(Until([&] { return m->GetCount() == 1; }));
  // The selection must end empty, not move to the trade that came back.
  EXPECT_EQ(nullptr, m->GetSelected());
  EXPECT_TRUE(m->PageRows().rows.empty());
  ChartCmdState edit(chartcmd::kObjectEdit);
  m->OnUpdateObjectEdit(edit);
  EXPECT_FALSE(edit.enabled);
  // With nothing selected, both calls have to return without posting a request.
  m->OnObjectEdit();
  m->OnObjectDelete();
  PaintMarkups(canvas);
  // a registration sent after them arrives alone: neither request was posted
  m->Register4WSModelTrades();
  ASSERT_TRUE(Until([&] { return pane->Count() == 3; }));
  EXPECT_EQ((std::vector<std::wstring>{L"WSModelTradeReg", L"WSModelTradeEdit", L"WSModelTradeReg"}), Names());
}

TEST_F(TradeFrame, ClearAsksThePaneToDeleteEveryTradeShown) {
  Serve(L".Model.Acc1", {Trade(L"K1", 5), Trade(L"K2", 25), Trade(L"K3", 45)});
  GraphMarkupModels* m = Models();
  m->SetTradeDataPath(L".Model.Acc1");
  m->Register4WSModelTrades();
  ASSERT_TRUE(Until([&] { return m->GetCount() == 3; }));
  // The command runs through the label, as a choice from its menu would. It is the markup that
  // turns it into one delete request per trade.
  m->Label()->OnLabelContextRange(33199);
  plat::ImageCanvas canvas(800, 400);
  PaintMarkups(canvas);
  // Read without pumping in between, so the markup has emptied its own list and not waited for the
  // pane to answer.
  EXPECT_EQ(0, m->GetCount()) << "empty at once";
  // Four requests: one registration and three deletes.
  ASSERT_TRUE(Until([&] { return pane->Count() == 4; }));
  EXPECT_EQ((std::vector<std::wstring>{L"WSModelTradeReg", L"WSModelTradeDelete", L"WSModelTradeDelete",
                                       L"WSModelTradeDelete"}),
            Names());
  // Request 0 is the registration, so requests 1 to 3 line up with K1 to K3; the deletes must
  // follow the order of the list.
  for (std::size_t i = 1; i <= 3; ++i) {
    const QevmsgField del = Request(i);
    EXPECT_EQ(L"K" + std::to_wstring(i), del.SelectItem(L"ContractId").c_wstr());
    EXPECT_EQ(std::wstring(L".Model.Acc1"), del.SelectItem(L"ModelsPath").c_wstr());
    // A delete carries the same code as the model's registration.
    EXPECT_EQ(2838u, del.SelectItem(L"ZypsysID").c_uint());
  }
}

TEST_F(TradeFrame, PortfolioEditAndDeleteNameTheTradeByItsKey) {
  Serve(L".Folio.Acc1", {Trade(L"Contract-9", 20)});
  GraphMarkupFolio* m = Folio();
  m->SetTradeDataPath(L".Folio.Acc1");
  m->Register4WSFolioTrades();
  ASSERT_TRUE(Until([&] { return m->GetCount() == 1; }));
  m->OnObjectEdit();  // nothing selected: nothing sent
  plat::ImageCanvas canvas(800, 400);
  PaintMarkups(canvas);
  ASSERT_NE(nullptr, m->SelectItem(Centre(m->Items()[0]->box), 2));
  m->OnObjectEdit();
  m->OnObjectDelete();
  // The registration, one edit and one delete. The edit tried without a selection would show up as
  // an extra name in the list below.
  ASSERT_TRUE(Until([&] { return pane->Count() == 3; }));
  EXPECT_EQ((std::vector<std::wstring>{L"WSFolioTradeReg", L"WSFolioTradeEdit", L"WSFolioTradeDelete"}), Names());
  for (std::size_t i : {1u, 2u}) {
    const QevmsgField r = Request(i);
    EXPECT_EQ(std::wstring(L"Contract-9"), r.SelectItem(L"PortfolioTrdID").c_wstr());
    // A portfolio request names its trade in PortfolioTrdID, and ContractId only has to be
    // present. For a model, ContractId is the field that holds the key.
    EXPECT_TRUE(r.Exists(L"ContractId"));
    EXPECT_EQ(2835u, r.SelectItem(L"ZypsysID").c_uint());
    EXPECT_EQ(std::wstring(L".Folio.Acc1"), r.SelectItem(L"TradesPath").c_wstr());
  }
  // the pane republishes the changed contract only; the deleted one stays until a refresh
  EXPECT_EQ(1, m->GetCount());
}

// In the program the chart is offered a message before the panes: each markup's own registration
// passes it by to the pane that serves it, and only a refusal comes back to put it in error.
TEST_F(TradeFrame, ARegistrationOfferedToItsChartFirstStillReachesThePane) {
  peertest::TextLog log;
  hub->RemoveTarget(form);
  // A lower order is offered a message earlier, so -128 puts the form ahead of the pane at -127.
  // At the order of 1 given in SetUp the pane would come first and this path would not be tried.
  hub->RegisterTarget(form, -128);
  QevmsgField events{L"MarkupEvents"}, grid{L"Grid"};
  // A deque leaves its elements where they are when it grows at the end; a vector could move them
  // and leave the markups with dangling references.
  std::deque<QevmsgField> sets;  // each shade markup's set node stays where its markup holds it
  GraphMarkupDivns* payments[2] = {};
  const struct {
    const wchar_t* message;
    int items;  // the shades come from the chart's own set node, not from the pane's records
    std::function<GraphMarkup*(const wchar_t* name, const wchar_t* path)> make;
  } kinds[] = {
      {L"WSFolioTradeReg", 2,
       [&](const wchar_t* name, const wchar_t* path) {
         GraphMarkupFolio* m = Folio(name);
         m->SetTradeDataPath(path);
         m->SetStockCodeWildcard(L"BHP");
         m->Register4WSFolioTrades();
         return m;
       }},
      {L"WSModelTradeReg", 2,
       [&](const wchar_t* name, const wchar_t* path) {
         GraphMarkupModels* m = Models(name);
         m->SetTradeDataPath(path);
         m->SetStockCodeWildcard(L"BHP");
         m->Register4WSModelTrades();
         return m;
       }},
      {L"WSFolioDivnsReg", 2,
       [&](const wchar_t* name, const wchar_t* path) {
         GraphMarkupDivns* m = Divns(name);
         m->SetDivnDataPath(path);
         m->SetStockCodeWildcard(L"BHP");
         m->Register4WSFolioDivns();
         // Relies on the loop below making the served markup first and the lost one second.
         payments[payments[0] ? 1 : 0] = m;
         return m;
       }},
      {L"WSEventsReg", 2,
       [&](const wchar_t* name, const wchar_t* path) {
         auto* m = new GraphMarkupEvents(name);
         m->CreateGridProps(form, events);
         form->AttachMarkup(m, L"Period", L"Price");
         m->Release();
         m->SetEventsDataPath(path);
         m->SetEventsWildcard(L"BHP");
         m->Register4WSEvents();
         return m;
       }},
      {L"WSShadesReg", 0,
       [&](const wchar_t* name, const wchar_t* path) {
         auto* m = new GraphMarkupShades(name);
         sets.emplace_back(name);
         m->CreateGridProps(form, grid, sets.back());
         form->AttachMarkup(m, L"Period", L"Price");
         m->Release();
         m->SetShadesDataPath(path);
         m->SetShadesWildcard(L"BHP");
         m->Register4WSShades_NLR();
         return m;
       }},
  };
  std::size_t sent = 0;
  for (const auto& k : kinds) {
    SCOPED_TRACE(Narrow(k.message));
    const std::wstring path = std::wstring(L".Served.") + k.message;
    Serve(path.c_str(), {Trade(L"0315-BHP", 5), Trade(L"0920-BHP", 9)});
    GraphMarkup* served = k.make(L"Served", path.c_str());
    // The pane serves one path only, so this registration is declined and must come back as an
    // error on its own markup.
    GraphMarkup* lost = k.make(L"Lost", L".Nowhere");
    // An EXPECT, so that one failing kind does not keep the later ones from being tried.
    EXPECT_TRUE(Until([&] {
      return Names().size() == sent + 2 && served->GetCount() == k.items && lost->IsObjectinError();
    })) << log.All();
    EXPECT_EQ(0, served->IsObjectinError());
    const std::vector<std::wstring> names = Names();
    // Compares only the names added since the last kind. Two are expected, because the form must
    // let both registrations through, including the one that later fails.
    EXPECT_EQ((std::vector<std::wstring>{k.message, k.message}),
              std::vector<std::wstring>(names.begin() + static_cast<std::ptrdiff_t>(sent), names.end()))
        << "the pane saw both registrations";
    // Takes the real number rather than adding two, so a stray request in one kind does not shift
    // the checks of the next.
    sent = names.size();
  }
  // Entry 0 is the served markup and entry 1 the refused one. Only the second may show the error
  // in its legend.
  EXPECT_EQ(L", CLOSED", payments[0]->Label()->LegendPieces().back().text);
  EXPECT_EQ(L"In-Error", payments[1]->Label()->LegendPieces().back().text);
}

TEST_F(TradeFrame, ARefusedRegistrationPutsOnlyThatMarkupInError) {
  peertest::TextLog log;
  // An accepted path with no records: the markup registered there ends up empty but not in error.
  Serve(L".Served", {});
  GraphMarkupFolio* f = Folio(L"Lost");
  f->SetTradeDataPath(L".Elsewhere");
  GraphMarkupModels* mm = Models(L"Gone");
  mm->SetTradeDataPath(L".Models.Gone");
  GraphMarkupDivns* d = Divns(L"Pays");
  d->SetDivnDataPath(L".Pays");
  GraphMarkupFolio* fine = Folio(L"Fine");
  fine->SetTradeDataPath(L".Served");
  f->Register4WSFolioTrades();
  mm->Register4WSModelTrades();
  d->Register4WSFolioDivns();
  fine->Register4WSFolioTrades();
  ASSERT_TRUE(Until([&] { return f->IsObjectinError() && mm->IsObjectinError() && d->IsObjectinError(); }))
      << log.All();
  EXPECT_EQ(0, fine->IsObjectinError());
  EXPECT_EQ(L"Registration Failed", f->GetObjectinErrorText());
  // The portfolio's label adds the reason to its error text, while the dividends' label shows only
  // the bare mark.
  EXPECT_EQ(L" In-Error(Registration Failed)", f->Label()->LegendPieces().back().text);
  EXPECT_EQ(L"In-Error", d->Label()->LegendPieces().back().text);
  // The advice is compared whole, so both the wording and the order of the lines count. Each class
  // words its own, with the markup's name in brackets, and the model also gives its data path.
  EXPECT_EQ((std::vector<std::wstring>{L"Stack Chart Name=Unknown", L"Portfolio services request abandoned",
                                       L"Portfolio trade markups for [Lost] disabled", L"Portfolio NOT Attached"}),
            f->RegistrationAdvice());
  EXPECT_EQ((std::vector<std::wstring>{L"Modelling services request abandoned", L"Model data path [.Models.Gone]",
                                       L"Model markups for [Gone] disabled"}),
            mm->RegistrationAdvice());
  EXPECT_EQ((std::vector<std::wstring>{L"Dividend services request abandoned", L"Dividend markups for [Pays] disabled"}),
            d->RegistrationAdvice());

}

// Calls the catch handlers directly, without a trip through the hub. The result tells whether the
// handler took the message: 0 lets it pass on, 1 keeps it.
TEST_F(TradeFrame, AReturnedDeleteIsAdvisedWithoutAnError) {
  GraphMarkupModels* m = Models(L"Gone");
  GraphMarkupModels* other = Models(L"Other");
  auto sent = [](const wchar_t* name, GraphMarkup* owner) {
    auto msg = std::make_unique<ZypeerMsg>(L"MFC", L"MFC", name, nullptr, 0);
    // The owner's tag in wParam is what lets a handler tell its own returned message from another
    // markup's.
    msg->r_datn().DeclareItem(L"wParam", QevmsgData(owner->GetOwnerTag()), 1);
    return msg;
  };
  // a return arrives wrapped in the exception reply of the pane (or of the hub when nobody took it)
  auto returned = [&](const wchar_t* name, GraphMarkup* owner) {
    // The message made by sent lasts until the end of this statement, long enough to build the
    // reply from it. The reply is a separate object, owned by the pointer returned.
    return std::unique_ptr<ZypeerMsg>(sent(name, owner)->ExceptionFactory(nullptr));
  };
  // the bare messages are the markup's own on their way out
  EXPECT_EQ(0, m->On_WSModelTradeDeleteCatch(sent(L"WSModelTradeDelete", m).get()));
  EXPECT_EQ(0, m->On_WSModelTradeRegCatch(sent(L"WSModelTradeReg", m).get()));
  EXPECT_EQ(0, m->IsObjectinError());
  // Holds the tag of m, so the other model must pass it on although the message name fits.
  EXPECT_EQ(0, other->On_WSModelTradeDeleteCatch(returned(L"WSModelTradeDelete", m).get())) << "not its own";
  // The delete is tried before the registration because nothing here clears an error: once a
  // returned registration has set it, a check that deletes leave it alone would prove nothing.
  EXPECT_EQ(1, m->On_WSModelTradeDeleteCatch(returned(L"WSModelTradeDelete", m).get()));
  EXPECT_EQ(0, m->IsObjectinError());
  EXPECT_EQ(1, m->On_WSModelTradeRegCatch(returned(L"WSModelTradeReg", m).get()));
  EXPECT_EQ(1, m->IsObjectinError());
  EXPECT_EQ(0, other->IsObjectinError());
}

}  // namespace
