// The portfolio pane's services for chart markups: registrations keyed by sink, notification walks
// that send only what changed, wildcards, closed sinks, dividends; and over a running hub "MFC":
// the records reaching a registrant, refusals the sender sees as not handled, error replies with
// the advice line, and messages from a pump thread handled on the user-interface thread.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "app/portfolio/foliopeer.h"
#include "app/portfolio/tests/fixture.h"
#include "dialogs/frame/fakecontrols.h"
#include "dialogs/portfolio/modeltradedlg.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "peer/core/runtime/zypmsgswap.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/msgsink.h"
#include "platform/sync.h"
#include "uihelpers/apphelpers.h"

namespace foliopanetest {
namespace {

// What the pane posted, per call.
struct Sent {
  std::uint32_t sink, code;
  std::wstring name, accId, accNam;
  std::uint64_t wParam;
  std::int64_t lParam;
};

class FolioPeer : public PaneTest {
 protected:
  void Wire(CWSFolioView& p) {
    p.clock = [this] { return now; };
    p.SetNotifySinks(
        [this](std::uint32_t sink, std::uint32_t code, const QevmsgField& rec, std::uint64_t w, std::int64_t l) {
          sent.push_back({sink, code, rec.c_name(), rec.r_Attr().SelectItem(L"AccId").c_wstr(),
                          rec.r_Attr().SelectItem(L"AccNam").c_wstr(), w, l});
        },
        [this](std::uint32_t sink) { return !closed.count(sink); });
  }
  static QevmsgField Reg(std::uint32_t sink, const std::wstring& path, const wchar_t* wildcard,
                         const wchar_t* pathField = L"TradesPath", std::uint32_t code = 2835) {
    QevmsgField d(L"data");
    d.r_Desc().PushBack(L"wParam", QevmsgData(std::uint64_t{0xABCDu + sink}));
    d.r_Desc().PushBack(L"lParam", QevmsgData(std::int64_t{-7}));
    d.r_Desc().PushBack(L"SinkID", QevmsgData(sink));
    d.r_Desc().PushBack(L"ZypsysID", QevmsgData(code));
    d.r_Desc().PushBack(pathField, QevmsgData(path));
    if (wildcard) d.r_Desc().PushBack(L"WildcardStkCde", QevmsgData(wildcard));
    return d;
  }
  std::multiset<std::wstring> Names(std::uint32_t sink) const {
    std::multiset<std::wstring> out;
    for (const Sent& s : sent)
      if (s.sink == sink) out.insert(s.name);
    return out;
  }
  double now = 45000.0;
  std::vector<Sent> sent;
  std::set<std::uint32_t> closed;
};

TEST_F(FolioPeer, RegistrationsGetWhatMatchesAndLaterOnlyWhatChanged) {
  CWSFolioView& p = Pane();
  Wire(p);
  QevmsgField tx = Tx(Account(p, L"Acc1"));
  QevmsgField x1 = Contract(tx, L'F', L"XYZ", L'B', Ole(2023, 3, 1), 10);
  QevmsgField x2 = Contract(tx, L'F', L"XYZ", L'S', Ole(2024, 3, 1), 10);
  Contract(tx, L'F', L"ABC", L'B', Ole(2024, 3, 2), 10);
  QevmsgField blank = Contract(tx, L'F', L"", L'B', Ole(2024, 3, 3), 10);
  // imported without a stamp: stamped by the first walk, then sent
  QevmsgField unstamped = Contract(tx, L'F', L"XYZ", L'B', Ole(2024, 5, 1), 10);
  unstamped.SetData(QevmsgData(L"F20240501-B-XYZ"));
  unstamped.r_Desc().Delete(L"QtyBkd");
  const std::wstring path = Qevmsg_GetPath(tx);

  ASSERT_EQ(1, p.On_WSFolioTradeReg(Reg(1, path, L"XYZ")));
  EXPECT_EQ((std::multiset<std::wstring>{x1.c_name(), x2.c_name(), unstamped.c_name()}), Names(1));
  EXPECT_EQ(hvx::kDouble, unstamped.c_type());
  EXPECT_TRUE(unstamped.r_Desc().Exists(L"QtyBkd")) << "declared by the walk";
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(2835u, sent[0].code);
  EXPECT_EQ(L"ACC-1", sent[0].accId);
  EXPECT_EQ(L"J Citizen", sent[0].accNam);
  EXPECT_EQ(0xABCDu + 1, sent[0].wParam);
  EXPECT_EQ(-7, sent[0].lParam);

  // a second walk without changes sends nothing; an edit stamps one contract and sends it alone
  sent.clear();
  now += 1.0 / 86400;
  p.NotifyTradeRegistrations();
  EXPECT_TRUE(sent.empty());
  now += 1.0 / 86400;
  x2.SetData(QevmsgData(now));
  now += 1.0 / 86400;
  p.NotifyTradeRegistrations();
  EXPECT_EQ(std::multiset<std::wstring>{x2.c_name()}, Names(1));

  // without a wildcard only contracts without a code; a pattern is case-sensitive
  sent.clear();
  ASSERT_EQ(1, p.On_WSFolioTradeReg(Reg(2, path, nullptr)));
  EXPECT_EQ(std::multiset<std::wstring>{blank.c_name()}, Names(2));
  ASSERT_EQ(1, p.On_WSFolioTradeReg(Reg(3, path, L"x?z")));
  EXPECT_TRUE(Names(3).empty());
  ASSERT_EQ(1, p.On_WSFolioTradeReg(Reg(3, path, L"*B*")));
  EXPECT_EQ(1u, Names(3).size());
  EXPECT_EQ(3u, p.TradeRegistrations().size()) << "one record per sink";

  // re-registering sink 1 sends everything again; a closed sink is dropped at the next walk
  sent.clear();
  ASSERT_EQ(1, p.On_WSFolioTradeReg(Reg(1, path, L"XYZ")));
  EXPECT_EQ(3u, Names(1).size());
  EXPECT_TRUE(Names(2).empty()) << "the others were served already";
  closed.insert(2);
  p.NotifyTradeRegistrations();
  EXPECT_EQ(2u, p.TradeRegistrations().size());

  // a path the store does not hold, or no store: refused
  EXPECT_EQ(0, p.On_WSFolioTradeReg(Reg(4, L".Folio.Nowhere", L"*")));
  CWSFolioView bare(asker, CTavrinApp::m_workspace);
  EXPECT_EQ(0, bare.On_WSFolioTradeReg(Reg(4, path, L"*")));
}

TEST_F(FolioPeer, DividendsAndTheEditRequest) {
  CWSFolioView& p = Pane();
  Wire(p);
  QevmsgField acc = Account(p, L"Acc1", L"DIV-9");
  QevmsgField dv = Divns(acc);
  QevmsgField y = folio::DeclareYearFolder(dv, Ole(2024, 3, 15));
  QevmsgField pay = y.r_Desc().PushBack(L"0315-XYZ", QevmsgData(100.0));
  pay.r_Attr().DeclareItem(L"$Payment", QevmsgData(1.0));
  pay.DeclareItem(L"Cde", QevmsgData(L"XYZ"));
  // another stock's payment, and one entered without a stamp (its name as value, as a new one is)
  QevmsgField other = y.r_Desc().PushBack(L"0316-ABC", QevmsgData(100.0));
  other.r_Attr().DeclareItem(L"$Payment", QevmsgData(1.0));
  other.DeclareItem(L"Cde", QevmsgData(L"ABC"));
  QevmsgField y23 = folio::DeclareYearFolder(dv, Ole(2023, 9, 20));
  QevmsgField fresh = y23.r_Desc().PushBack(L"0920-XYZ", QevmsgData(L"0920-XYZ"));
  fresh.r_Attr().DeclareItem(L"$Payment", QevmsgData(1.0));
  fresh.DeclareItem(L"Cde", QevmsgData(L"XYZ"));
  ASSERT_EQ(1, p.On_WSFolioDivnsReg(Reg(9, Qevmsg_GetPath(dv), L"XYZ", L"DivnsPath", 2839)));
  EXPECT_EQ((std::multiset<std::wstring>{L"0315-XYZ", L"0920-XYZ"}), Names(9));
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(2839u, sent[0].code);
  EXPECT_EQ(L"DIV-9", sent[0].accId);
  EXPECT_FALSE(pay.r_Desc().Exists(L"QtyBkd"));
  EXPECT_EQ(1u, p.DividendRegistrations().size()) << "kept for the payments still to come";

  // a path the store does not hold is refused and not kept
  sent.clear();
  EXPECT_EQ(0, p.On_WSFolioDivnsReg(Reg(10, L".Folio.Nowhere", L"XYZ", L"DivnsPath", 2839)));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(1u, p.DividendRegistrations().size());

  // the edit request opens the dialog for each year folder holding the name, and stops at a cancel
  QevmsgField tx = Tx(acc);
  QevmsgField a = Contract(tx, L'F', L"XYZ", L'B', Ole(2023, 3, 1), 10);
  QevmsgField y24 = folio::DeclareYearFolder(tx, Ole(2024, 1, 1));
  QevmsgField twin = y24.r_Desc().PushBack(a.c_name(), QevmsgData(100.0));
  twin.r_Attr().DeclareItem(L"$Contract");
  twin.DeclareItem(L"TrdTyp", folio::TradeTypeValue(L'S'));
  QevmsgField req(L"data");
  req.r_Desc().PushBack(L"TradesPath", QevmsgData(Qevmsg_GetPath(tx)));
  req.r_Desc().PushBack(L"PortfolioTrdID", QevmsgData(std::wstring(a.c_name())));
  dialogs.answers = {wsfolio::kIdOk, wsfolio::kIdOk};
  EXPECT_EQ(1, p.On_WSFolioTradeEdit(req));
  ASSERT_EQ(2u, dialogs.calls.size());
  EXPECT_EQ(wsfolio::Dlg::Contract, dialogs.calls[0].kind);
  EXPECT_EQ(wsfolio::Dlg::Sell, dialogs.calls[1].kind);
  EXPECT_EQ(1, dialogs.calls[1].mode);
  dialogs.calls.clear();
  dialogs.answers = {wsfolio::kIdCancel};
  EXPECT_EQ(1, p.On_WSFolioTradeEdit(req));
  EXPECT_EQ(1u, dialogs.calls.size());
  req.r_Desc().SelectItem(L"TradesPath").SetData(QevmsgData(L".Folio.None"));
  EXPECT_EQ(0, p.On_WSFolioTradeEdit(req));
  EXPECT_EQ(0, p.On_WSFolioTradeDelete(req));
}

// --- over a running hub ------------------------------------------------------------------------------

// Stands in for a chart markup: one sink for trades, and the returned messages it catches.
class Registrant : public ZypeerTarget {
  DECLARE_ZYPEER_MAPS(Registrant, ZypeerTarget)

 public:
  Registrant(ZypeerTarget* parent) : ZypeerTarget(parent, 1) {}
  ~Registrant() override {
    if (sink) ZypmsgSinkClose(sink);
    ZypmsgForgetTarget(this);
  }
  void Open() {
    sink = ZypmsgSinkCreate(L"{registrant}");
    ZypmsgSinkRegister(sink, this, 2835);
  }
  void Post(const wchar_t* name, const std::wstring& path, const wchar_t* extra = nullptr) {
    auto* msg = new ZypeerMsg(L"MFC", L"MFC", name, nullptr, 0);
    AssignOwnership(msg);
    QevmsgField data = msg->r_datn();
    data.DeclareItem(L"wParam", QevmsgData(GetOwnerTag()), 1);
    data.DeclareItem(L"lParam", QevmsgData(std::int64_t{0}), 1);
    data.DeclareItem(L"SinkID", QevmsgData(sink), 1);
    data.DeclareItem(L"ZypsysID", QevmsgData(std::uint32_t{2835}), 1);
    data.DeclareItem(L"TradesPath", QevmsgData(path), 1);
    data.DeclareItem(L"WildcardStkCde", QevmsgData(L"*"), 1);
    if (extra) data.DeclareItem(L"PortfolioTrdID", QevmsgData(extra), 1);
    delete PostZypeerMsg(msg);
  }
  int On_Trade(QevmsgField* record, std::uint64_t, std::int64_t) {
    std::lock_guard<std::mutex> hold(m);
    records.push_back(record->c_name());
    threads.push_back(plat::thread_id());
    return 1;
  }
  int On_Catch(ZypeerMsg* msg) {
    // as the chart markups do: a return comes wrapped; the bare request is its own on the way out
    if (msg->WrappedDepth() == 0) return 0;
    Zypevent* e = msg->ExtractZypevent();
    std::lock_guard<std::mutex> hold(m);
    caught.push_back(e ? e->Format() : L"(no event)");
    if (e) e->Cancel(false);
    return 1;
  }
  std::size_t Records() {
    std::lock_guard<std::mutex> hold(m);
    return records.size();
  }
  std::size_t Caught() {
    std::lock_guard<std::mutex> hold(m);
    return caught.size();
  }
  std::mutex m;
  std::uint32_t sink = 0;
  std::vector<std::wstring> records, caught;
  std::vector<std::uint32_t> threads;
};

BEGIN_ZYPEER_MSGMAP(Registrant)
  ZYP_ON_MSG_GROUP(L"ZypmsgException", 2)
    ZYP_ON_MSG_CATCH(L"WSFolioTradeReg", On_Catch)
    ZYP_ON_MSG_CATCH(L"WSFolioTradeDelete", On_Catch)
  ZYP_ON_MSG_CATCH(L"WSFolioTradeReg", On_Catch)
  ZYP_ON_MSG_CATCH(L"WSFolioTradeDelete", On_Catch)
END_ZYPEER_MSGMAP()
BEGIN_ZYPEER_SNKMAP(Registrant)
  ZYP_ON_SNC_FIELD(2835, On_Trade)
END_ZYPEER_SNKMAP()
BEGIN_ZYPEER_SYSMAP(Registrant) END_ZYPEER_SYSMAP()
BEGIN_ZYPEER_CONMAP(Registrant) END_ZYPEER_CONMAP()

class FolioHub : public FolioPeer {
 protected:
  void SetUp() override {
    FolioPeer::SetUp();
    CleanupZypmsg();
    StartupZypmsg(64);
    hub = std::make_unique<peertest::PlainHub>(L"MFC");
    th = hub->SpawnHub();
    ASSERT_TRUE(th.joinable());
    ui = CreateZypmsgPump(hub->GetHubID(), L"MFC", hub.get());
    SetZypmsgUiThread(ui);
    window = std::make_unique<plat::MessageSink>();
    window->SetDiscard([](const MSG& msg) { CWnd_DiscardZypeerTarget(msg.wParam); });
    CWndApp_SetMainWindow(window->handle());
  }
  void TearDown() override {
    registrant.reset();
    peer.reset();
    CWndApp_SetMainWindow(nullptr);
    window.reset();
    CloseZypmsgPump();
    SetZypmsgUiThread(0);
    if (th.joinable()) {
      hub->CloseHub();
      th.join();
    }
    hub.reset();
    CleanupZypmsg();
    FolioPeer::TearDown();
  }
  // Pumps this (the user-interface) thread and its swapped messages until pred holds.
  template <typename F>
  bool Until(F pred) {
    return peertest::WaitUntil([&] {
      std::uint32_t sig = 0;
      PumpZypmsg(1, sig);
      MSG msg;
      while (window->Get(msg))
        if (msg.message == kZypmsgSwapMessage) {
          ++swaps;
          CWnd_OnZypeerTarget(msg.wParam, msg.lParam);
        }
      return pred();
    });
  }
  std::unique_ptr<peertest::PlainHub> hub;
  std::thread th;
  std::uint32_t ui = 0;
  std::unique_ptr<plat::MessageSink> window;
  std::unique_ptr<CWSFolioPeer> peer;
  std::unique_ptr<Registrant> registrant;
  int swaps = 0;
};

TEST_F(FolioHub, RecordsReachTheRegistrantOnTheUserInterfaceThreadAndFailuresComeBack) {
  peertest::TextLog log;
  CWSFolioView& p = Pane();
  QevmsgField tx = Tx(Account(p, L"Acc1"));
  QevmsgField c1 = Contract(tx, L'F', L"XYZ", L'B', Ole(2024, 3, 1), 10);
  Contract(tx, L'F', L"ABC", L'S', Ole(2024, 4, 1), 10);
  std::vector<std::uint32_t> coreThreads;
  std::mutex coreMutex;
  p.clock = [&] {
    std::lock_guard<std::mutex> hold(coreMutex);
    coreThreads.push_back(plat::thread_id());
    return now;
  };
  peer = std::make_unique<CWSFolioPeer>(hub.get(), -120, p);
  registrant = std::make_unique<Registrant>(hub.get());
  registrant->Open();
  const std::wstring path = Qevmsg_GetPath(tx);

  // delivered on the hub's pump thread: the registration swaps to this thread, then the records arrive
  registrant->Post(L"WSFolioTradeReg", path);
  ASSERT_TRUE(Until([&] { return registrant->Records() == 2; })) << log.All();
  EXPECT_GE(swaps, 1);
  EXPECT_EQ(1u, p.TradeRegistrations().size());
  {
    std::lock_guard<std::mutex> hold(coreMutex);
    ASSERT_FALSE(coreThreads.empty());
    for (std::uint32_t t : coreThreads) EXPECT_EQ(plat::thread_id(), t) << "the walk ran off the user-interface thread";
  }

  // a path the file does not hold: not handled, as the sender sees it
  registrant->Post(L"WSFolioTradeReg", L".Folio.Elsewhere");
  ASSERT_TRUE(Until([&] { return registrant->Caught() == 1; })) << log.All();
  EXPECT_EQ(1u, p.TradeRegistrations().size());
  {
    std::lock_guard<std::mutex> hold(registrant->m);
    EXPECT_NE(std::wstring::npos, registrant->caught[0].find(L"not handled")) << plat::to_utf8(registrant->caught[0]);
  }

  // an event inside the handler: an error reply with the advice line
  QevmsgField s = Contract(tx, L'F', L"XYZ", L'S', Ole(2024, 6, 1), 5);
  Book(s, c1, 5);
  // a damaged booking entry: the removal routine refuses it
  c1.SelectItem(L"QtyBkd").r_Desc().GetAt(0).SetData(QevmsgData(-3.0));
  registrant->Post(L"WSFolioTradeDelete", path, s.c_name());
  ASSERT_TRUE(Until([&] { return registrant->Caught() == 2; })) << log.All();
  {
    std::lock_guard<std::mutex> hold(registrant->m);
    EXPECT_NE(std::wstring::npos, registrant->caught[1].find(L"Folio delete trade request abandoned"))
        << plat::to_utf8(registrant->caught[1]);
  }
  EXPECT_TRUE(s.IsField()) << "nothing removed";
}

// Each portfolio pane serves a registration for its own file only. The pane the hub offers it to
// first swaps it to the user-interface thread and declines it there: there it must be offered to
// the other pane as well, so each file's registration reaches its pane whichever is asked first.
TEST_F(FolioHub, ARegistrationReachesItsPaneWhicheverPaneIsAskedFirst) {
  peertest::TextLog log;
  CWSFolioView& a = Pane(false, "A.Kelmpfo");
  CWSFolioView& b = Pane(false, "B.Kelmpfo");
  const QevmsgField txA = Tx(Account(a, L"Acc1")), txB = Tx(Account(b, L"Acc1"));
  Contract(txA, L'F', L"XYZ", L'B', Ole(2024, 3, 1), 10);
  Contract(txB, L'F', L"ABC", L'B', Ole(2024, 3, 1), 10);
  auto peerA = std::make_unique<CWSFolioPeer>(hub.get(), -120, a);
  auto peerB = std::make_unique<CWSFolioPeer>(hub.get(), -121, b);
  registrant = std::make_unique<Registrant>(hub.get());
  registrant->Open();
  std::size_t expected = 0;
  for (const QevmsgField* tx : {&txA, &txB}) {
    registrant->Post(L"WSFolioTradeReg", Qevmsg_GetPath(*tx));
    ++expected;
    ASSERT_TRUE(Until([&] { return registrant->Records() == expected || registrant->Caught() > 0; })) << log.All();
    if (registrant->Caught() > 0) {
      std::lock_guard<std::mutex> hold(registrant->m);
      FAIL() << "the registration of " << plat::to_utf8(Qevmsg_GetPath(*tx))
             << " came back: " << plat::to_utf8(registrant->caught[0]);
    }
  }
  EXPECT_EQ(1u, a.TradeRegistrations().size());
  EXPECT_EQ(1u, b.TradeRegistrations().size());
  EXPECT_GE(swaps, 2);
}

// Two model panes on one hub: the dialog's post is taken by the pane of the file it names, and a
// post the pane cannot file comes back to the dialog that sent it.
TEST_F(FolioHub, ModelTradePostsReachTheirPaneAndRefusalsTheirDialog) {
  peertest::TextLog log;
  auto& m1 = static_cast<CWSModelView&>(Pane(true, "Model1.Kelmpmo"));
  auto& m2 = static_cast<CWSModelView&>(Pane(true, "Model2.Kelmpmo"));
  QevmsgField tx1 = Tx(Account(m1, L"Acc1")), tx2 = Tx(Account(m2, L"Acc1"));
  Root(m2).r_Desc().PushBack(L"Ghost");  // an item without transactions folder
  auto peer1 = std::make_unique<CWSModelPeer>(hub.get(), -120, m1);
  auto peer2 = std::make_unique<CWSModelPeer>(hub.get(), -121, m2);
  std::vector<ZypmsgMgr*> stores{m1.Store(), m2.Store()};
  QevmsgField chart(L"Chart");
  QevmsgField models = chart.DeclareItem(L"MarkupModels");
  auto post = [&](const wchar_t* account) {
    auto dlg = std::make_unique<CWSTradeCreateModelDlg>(models, nullptr);
    hub->RegisterTarget(dlg.get(), wsfolio::kDialogOrder);
    dlg->m_pListStores = &stores;
    dlg->m_code = L"XYZ";
    dlg->m_date = Ole(2024, 3, 15);
    dlg->m_unitPrice = 2.5;
    auto fc = std::make_unique<FakeControls>(&dlg->Def());
    dlg->Attach(*fc, asker);
    dlg->OnInitDialog();
    fc->combos[CWSTradeCreateModelDlg::kAttachment].sel = 1;
    dlg->OnEdtChanged();
    auto& accounts = fc->combos[CWSTradeCreateModelDlg::kAccount];
    for (std::size_t i = 0; i < accounts.texts.size(); ++i)
      if (accounts.texts[i] == account) accounts.sel = static_cast<int>(i);
    fc->Type(FolioTradeDlg::kQty, L"100");
    dlg->OnEdtChanged();
    dlg->OnCommand(FolioTradeDlg::kAction);
    return std::make_pair(std::move(dlg), std::move(fc));
  };
  auto filed = [](const QevmsgField& tx) {
    int n = 0;
    ZypmsgRecurs walk(tx, false);
    while (walk.Next(true)) n += walk.r_Attr().Exists(L"$Contract");
    return n;
  };

  auto first = post(L"Acc1");
  ASSERT_TRUE(Until([&] { return filed(tx2) == 1; })) << log.All();
  EXPECT_EQ(0, filed(tx1)) << "the other file's pane refused it";
  EXPECT_EQ(0, log.Count(L"abandoned"));

  auto second = post(L"Ghost");
  ASSERT_TRUE(Until([&] { return log.Has(L"Modelling post trade request abandoned"); })) << log.All();
  EXPECT_TRUE(log.Has(L"Lost account details"));
  EXPECT_EQ(1, filed(tx2));
  // A late answer may still be in dispatch on the hub's thread, walking its targets: the hub stops
  // before the dialogs leave it and are freed.
  hub->CloseHub();
  th.join();
  for (auto* d : {first.first.get(), second.first.get()}) hub->RemoveTarget(d);
}

}  // namespace
}  // namespace foliopanetest
