// The model pane's trading side through its script back end: filing, booking a sell against the
// open buys of its code and tag by trade date, value trades, crowded days, the quantity and value
// queries, the cleanup, refusals, and what the chart markups are sent.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/portfolio/tests/fixture.h"
#include "peer/testing/peertest.h"

namespace foliopanetest {
namespace {

// Fixture for one model pane with one account. Post files trades through the pane's script calls
// at pos, Filed and EntriesOf read the result back through account, and sent collects what the
// pane notifies. pos and account have to name the same account, because Post uses only the first
// while Filed and Register use only the second.
class ModelPane : public PaneTest {
 protected:
  void SetUp() override {
    PaneTest::SetUp();
    pane = static_cast<CWSModelView*>(&Pane(true, "Model1.Kelmpmo"));
    // Seat points the existing account member at the new field; the table test seats it again for
    // each case.
    account.Seat(Account(*pane, L"Acc1"));
    // Looked up as acc1 although it was declared as Acc1, so the lookup has to ignore case. A
    // result of 0 means not found, hence the assertion before anything is posted.
    pos = pane->PYCB_ModelFindAccount(L"acc1");
    ASSERT_NE(0u, pos);
    // Each call moves the time on by one second (1/86400 of a day), so two stamps taken one after
    // the other differ and a change can be told from what was sent before.
    pane->clock = [this] { return now += 1.0 / 86400; };
    // The record is read while the call runs, so booked holds the quantity at the moment of
    // sending and not at the end of the test. A refresh is kept under the name $REFRESH whatever
    // the record is called. The second callback reports each sink as open, so no registration is
    // lost to a closed sink here.
    pane->SetNotifySinks(
        [this](std::uint32_t sink, std::uint32_t, const QevmsgField& rec, std::uint64_t, std::int64_t) {
          sent.push_back({sink, rec.r_Attr().Exists(L"$REFRESH") ? L"$REFRESH" : rec.c_name(),
                          folio::ReadDouble(rec, L"QtyBkd"), rec.r_Attr().Exists(L"AccNam")
                                                                 ? rec.r_Attr().SelectItem(L"AccNam").c_wstr()
                                                                 : L""});
        },
        [](std::uint32_t) { return true; });
  }

  // A trade record as the script module builds it.
  struct T {
    wchar_t type;
    const wchar_t* code;
    const wchar_t* tag;
    // Rows may leave out the fees and the total, which are then 0. A trade by value gives qty 0
    // and a total instead.
    double date, qty, price, brokerage = 0, gst = 0, total = 0;
  };
  int Post(const T& t) {
    QevmsgField r(L"trade");
    r.DeclareItem(L"Cde", QevmsgData(t.code));
    r.DeclareItem(L"Dte", QevmsgData(t.date));
    r.DeclareItem(L"TrdTyp", folio::TradeTypeValue(t.type));
    r.DeclareItem(L"Brkage", QevmsgData(t.brokerage));
    r.DeclareItem(L"GST", QevmsgData(t.gst));
    r.DeclareItem(L"UntPrc", QevmsgData(t.price));
    r.DeclareItem(L"Qty", QevmsgData(t.qty));
    r.DeclareItem(L"QtyBkd", QevmsgData(0.0));
    r.DeclareItem(L"TrdValBkd", QevmsgData(0.0));
    r.DeclareItem(L"TotValBkd", QevmsgData(0.0));
    r.DeclareItem(L"TotVal", QevmsgData(t.total));
    r.DeclareItem(L"UsrTag", QevmsgData(t.tag));
    // Only L'B' goes to the buy call; any other type letter is posted as a sell.
    return t.type == L'B' ? pane->PYCB_ModelBuyQuantity(pos, r) : pane->PYCB_ModelSellQuantity(pos, r);
  }
  // The contracts of the account by name.
  std::map<std::wstring, QevmsgField> Filed() {
    std::map<std::wstring, QevmsgField> out;
    ZypmsgRecurs walk(Tx(account), false);
    bool descend = true;
    while (walk.Next(descend)) {
      // Once a contract is reached the walk is told not to go down into it, so its own items and
      // booking entries are not visited; year folders are entered.
      descend = !walk.r_Attr().Exists(L"$Contract");
      // The cast takes the field part of the walker, so the map holds the contract and not the
      // moving walk. Keys are bare names: a name occurring twice would leave only the later one.
      if (!descend) out[walk.c_name()] = QevmsgField(static_cast<const QevmsgObject&>(walk));
    }
    return out;
  }
  static double D(const QevmsgField& c, const wchar_t* name) { return folio::ReadDouble(c, name); }
  static std::vector<std::wstring> EntriesOf(const QevmsgField& c) {
    std::vector<std::wstring> out;
    QevmsgField b = c.SelectItem(L"QtyBkd");
    for (std::uint32_t i = 0; i < b.r_Desc().GetCount(); ++i) {
      QevmsgField e = b.r_Desc().GetAt(i);
      // Gives texts such as M20240304-S-XYZ=60. The cast drops fractions, so the tables use whole
      // quantities.
      out.push_back(std::wstring(e.c_name()) + L"=" + std::to_wstring(static_cast<int>(e.c_double())));
    }
    return out;
  }
  void Register(std::uint32_t sink, const wchar_t* wildcard = L"*") {
    QevmsgField d(L"data");
    d.r_Desc().PushBack(L"SinkID", QevmsgData(sink));
    d.r_Desc().PushBack(L"ZypsysID", QevmsgData(std::uint32_t{2838}));
    d.r_Desc().PushBack(L"ModelsPath", QevmsgData(Qevmsg_GetPath(Tx(account))));
    d.r_Desc().PushBack(L"WildcardStkCde", QevmsgData(wildcard));
    // A failed assertion in this helper leaves only the helper; the test that called it runs on.
    ASSERT_EQ(1, pane->On_WSModelTradeReg(d));
  }

  struct Sent {
    std::uint32_t sink;
    std::wstring name;
    double booked;
    std::wstring accNam;
  };
  CWSModelView* pane = nullptr;
  QevmsgField account;
  std::uint64_t pos = 0;
  double now = 45000;
  std::vector<Sent> sent;
  // The dates ascend: 1, 4, 5, 6 and 7 March 2024. They reappear in the contract names, so a buy
  // on d1 is M20240301-B-.
  const double d1 = Ole(2024, 3, 1), d2 = Ole(2024, 3, 4), d3 = Ole(2024, 3, 5), d4 = Ole(2024, 3, 6),
               d5 = Ole(2024, 3, 7);
};

// One table row: the trades posted in order, and what each contract holds afterwards.
struct Expect {
  std::wstring name;
  // The booked quantity, its trade value, its total value and the profit or loss on it.
  double qtyBkd, trdValBkd, totValBkd, pol;
  std::vector<std::wstring> entries;
};

TEST_F(ModelPane, SellsBookTheOldestOpenBuysOfTheirCodeAndTag) {
  struct Case {
    const char* what;
    std::vector<T> trades;
    std::vector<Expect> after;
  };
  // b3 serves only for its first ten characters, M20240305-, from which the fourth case builds the
  // name of its sell.
  const std::wstring b1 = L"M20240301-B-XYZ", b4 = L"M20240306-B-XYZ", b3 = L"M20240305-B-XYZ";
  // Booked values are taken at the buy's price and without fees, and both sides carry them: 60
  // sold from 100 @ 10 gives 60 * 10 = 600 and a profit of 60 * (12 - 10) = 120. In the second
  // case the sell sums its two buys: 500 + 330 = 830 and 50 * 2 + 30 * 1 = 130.
  const std::vector<Case> cases = {
      {"buy 100 @ 10 with fees, sell 60 @ 12",
       {{L'B', L"XYZ", L"t", d1, 100, 10, 20, 2}, {L'S', L"XYZ", L"t", d2, 60, 12}},
       {{b1, 60, 600, 600, 120, {L"M20240304-S-XYZ=60"}}, {L"M20240304-S-XYZ", 60, 600, 600, 120, {b1 + L"=60"}}}},
      {"two buys of 50, a sell of 80: 50 then 30, P/L summed",
       {{L'B', L"XYZ", L"t", d1, 50, 10}, {L'B', L"XYZ", L"t", d2, 50, 11}, {L'S', L"XYZ", L"t", d3, 80, 12}},
       {{b1, 50, 500, 500, 100, {L"M20240305-S-XYZ=50"}},
        {L"M20240304-B-XYZ", 30, 330, 330, 30, {L"M20240305-S-XYZ=30"}},
        {L"M20240305-S-XYZ", 80, 830, 830, 130, {b1 + L"=50", L"M20240304-B-XYZ=30"}}}},
      {"buys posted out of date order are matched by date",
       {{L'B', L"XYZ", L"t", d4, 50, 11}, {L'B', L"XYZ", L"t", d1, 50, 10}, {L'S', L"XYZ", L"t", d5, 50, 12}},
       {{b4, 0, 0, 0, 0, {}}, {b1, 50, 500, 500, 100, {L"M20240307-S-XYZ=50"}}}},
      {"a buy dated after the sell is not touched",
       {{L'B', L"XYZ", L"t", d4, 50, 10}, {L'S', L"XYZ", L"t", d3, 50, 12}},
       {{b4, 0, 0, 0, 0, {}}, {b3.substr(0, 10) + L"S-XYZ", 0, 0, 0, 0, {}}}},
      {"another tag or code is not booked; a sell without an open buy is still filed",
       {{L'B', L"XYZ", L"u", d1, 50, 10}, {L'B', L"ABC", L"t", d1, 50, 10}, {L'S', L"XYZ", L"T", d2, 50, 12}},
       {{b1, 0, 0, 0, 0, {}}, {L"M20240304-S-XYZ", 0, 0, 0, 0, {}}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh account for each case keeps the open buys of earlier cases, which share codes and
    // tags, out of the matching.
    const std::wstring name = L"Case" + std::to_wstring(++n);
    account.Seat(Account(*pane, name.c_str()));
    pos = pane->PYCB_ModelFindAccount(name);
    for (const T& t : c.trades) ASSERT_EQ(1, Post(t));
    auto filed = Filed();
    // Only the contracts listed are checked; others in the account, such as the ABC buy of the
    // last case, are not looked at.
    for (const Expect& e : c.after) {
      SCOPED_TRACE(plat::to_utf8(e.name));
      // This has to come before the lookup below, since operator[] would add an empty field for a
      // missing name.
      ASSERT_TRUE(filed.count(e.name));
      const QevmsgField& k = filed[e.name];
      EXPECT_DOUBLE_EQ(e.qtyBkd, D(k, L"QtyBkd"));
      EXPECT_DOUBLE_EQ(e.trdValBkd, D(k, L"TrdValBkd"));
      EXPECT_DOUBLE_EQ(e.totValBkd, D(k, L"TotValBkd"));
      EXPECT_DOUBLE_EQ(e.pol, D(k, L"TrdPoLBkd"));
      // The order counts as well: the older buy's entry comes first.
      EXPECT_EQ(e.entries, EntriesOf(k));
    }
  }
}

TEST_F(ModelPane, FilingNamesAndCompletesEveryTrade) {
  // a trade by value: the quantity from the total less fees, halves away from zero
  ASSERT_EQ(1, Post({L'B', L"VAL", L"t", d1, 0, 2.5, 0, 0, 1000}));
  // 5 / 2.0 is exactly 2.5, a true tie, which rounding to even would turn into 2.
  ASSERT_EQ(1, Post({L'B', L"VAL", L"t", d2, 0, 2.0, 0, 0, 5}));
  // a trade by quantity: the totals from the price and fees
  ASSERT_EQ(1, Post({L'B', L"QTY", L"t", d1, 200, 1.5, 9.5, 0.5, 0}));
  auto filed = Filed();
  EXPECT_DOUBLE_EQ(400, D(filed[L"M20240301-B-VAL"], L"Qty"));
  EXPECT_DOUBLE_EQ(1000, D(filed[L"M20240301-B-VAL"], L"TotVal"));
  EXPECT_DOUBLE_EQ(3, D(filed[L"M20240304-B-VAL"], L"Qty")) << "2.5 rounds away from zero";
  // 200 * 1.5 = 300, and with 9.5 brokerage and 0.5 GST the total is 310.
  EXPECT_DOUBLE_EQ(300, D(filed[L"M20240301-B-QTY"], L"TrdVal"));
  EXPECT_DOUBLE_EQ(310, D(filed[L"M20240301-B-QTY"], L"TotVal"));
  QevmsgField y = Tx(account).SelectItem(L"Y2024");
  EXPECT_TRUE(y.r_Attr().Exists(L"$Folder"));
  EXPECT_TRUE(filed[L"M20240301-B-QTY"].r_Attr().Exists(L"$Contract"));

  // eleven trades of one day, type and code: eleven contracts, numbered on past 9
  for (int i = 0; i < 11; ++i) ASSERT_EQ(1, Post({L'B', L"DAY", L"t", d3, 10.0 + i, 1}));
  filed = Filed();
  // The quantities run from 10 to 20 without repeats, so a contract overwritten by a later one
  // would leave fewer than eleven in the set.
  std::set<double> quantities;
  for (auto& [name, c] : filed)
    if (name.rfind(L"M20240305-B-DAY", 0) == 0) quantities.insert(D(c, L"Qty"));
  EXPECT_EQ(11u, quantities.size());
  EXPECT_TRUE(filed.count(L"M20240305-B-DAY")) << "the first has no number";
  EXPECT_TRUE(filed.count(L"M20240305-B-DAY-10"));
}

TEST_F(ModelPane, RefusedTradesAnswerZeroWithAnEventAndFileNothing) {
  peertest::TextLog log;
  // The first row also has a negative total, so neither the quantity nor the value can carry the
  // trade.
  const struct {
    const char* what;
    T trade;
    const wchar_t* text;
  } cases[] = {
      {"negative quantity", {L'B', L"XYZ", L"t", d1, -3, 1, 0, 0, -3}, L"quantity or a value greater than 0"},
      {"nothing at all", {L'S', L"XYZ", L"t", d1, 0, 1, 0, 0, 0}, L"quantity or a value greater than 0"},
      {"no price", {L'B', L"XYZ", L"t", d1, 100, 0}, L"unit price"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first two rows expect the same text, so the count is compared with the one before the
    // post and not with 1.
    const int before = log.Count(c.text);
    EXPECT_EQ(0, Post(c.trade));
    EXPECT_EQ(before + 1, log.Count(c.text));
  }
  EXPECT_TRUE(Filed().empty());
  // an account that is not there: lost
  pos = 0;
  // The trade itself is complete here, so the refusal can come only from the position 0.
  EXPECT_EQ(0, Post({L'B', L"XYZ", L"t", d1, 1, 1}));
  EXPECT_EQ(1, log.Count(L"Lost account details"));
}

TEST_F(ModelPane, QuantityValueAndCleanup) {
  ASSERT_EQ(1, Post({L'B', L"XYZ", L"t", d1, 100, 10, 20, 2}));
  ASSERT_EQ(1, Post({L'S', L"XYZ", L"t", d2, 60, 12, 20}));
  ASSERT_EQ(1, Post({L'B', L"XYZ", L"other", d1, 100, 10}));
  ASSERT_EQ(1, Post({L'S', L"XYZ", L"other", d2, 100, 12}));
  // 100 bought less 60 sold. The query is given xyz and T where the trades hold XYZ and t, so case
  // must not matter.
  EXPECT_DOUBLE_EQ(40, pane->PYCB_ModelGetValue_d(pos, L"quantity", L"xyz", L"T"));
  // paid out for buys with their fees, received for sells less their fees
  const struct {
    const wchar_t* tag;
    double value;
  } values[] = {{L"t", 1022 - (720 - 20)}, {L"other", 1000 - 1200}};
  // For tag t the buy cost 1000 + 22 = 1022 and the sell brought 720 - 20 = 700, which leaves 322.
  // For the other tag 1000 - 1200 = -200, a gain shown as a negative value.
  for (const auto& v : values) EXPECT_DOUBLE_EQ(v.value, pane->PYCB_ModelGetValue_d(pos, L"Value", L"XYZ", v.tag));

  Register(7);
  // Registering already sends records; they are cleared so that the front entry below is the first
  // one the cleanup sends.
  sent.clear();
  // The buy and the sell of tag t both go, although 40 of the buy were still open. The two trades
  // of the other tag stay.
  EXPECT_EQ(2, pane->PYCB_ModelCleanup(pos, L"XYZ", L"T"));
  EXPECT_DOUBLE_EQ(0, pane->PYCB_ModelGetValue_d(pos, L"Quantity", L"XYZ", L"t"));
  EXPECT_DOUBLE_EQ(-200, pane->PYCB_ModelGetValue_d(pos, L"Value", L"XYZ", L"other"));
  EXPECT_EQ(2u, Filed().size());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(L"$REFRESH", sent.front().name) << "the markups drop what was removed";

  // an account without its transactions folder: reported, 0
  peertest::TextLog log;
  QevmsgField bare = Root(*pane).r_Desc().PushBack(L"Bare");
  const std::uint64_t barePos = pane->PYCB_ModelFindAccount(L"Bare");
  EXPECT_EQ(0.0, pane->PYCB_ModelGetValue_d(barePos, L"Value", L"XYZ", L"t"));
  EXPECT_EQ(0, pane->PYCB_ModelCleanup(barePos, L"XYZ", L"t"));
  // One message from the value query and one from the cleanup.
  EXPECT_EQ(2, log.Count(L"Cannot find Transactions folder for Account=Bare"));
}

TEST_F(ModelPane, MarkupsGetARefreshFirstThenEachPostedAndBookedTrade) {
  // Set on the transactions folder before any trade; the last loop finds it on the records sent.
  Tx(account).r_Attr().DeclareItem(L"AccNam", QevmsgData(L"Named by the user"), 1);
  ASSERT_EQ(1, Post({L'B', L"XYZ", L"t", d1, 100, 10}));
  Register(5, L"XYZ");
  Register(6, L"ABC");
  // At least the refresh and the buy for sink 5, and one record for sink 6, whose wildcard matches
  // no trade.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(L"$REFRESH", sent[0].name);
  EXPECT_EQ(5u, sent[0].sink);
  EXPECT_EQ(L"M20240301-B-XYZ", sent[1].name);
  EXPECT_TRUE(pane->TradeRegistrations().front().path.size());
  sent.clear();
  ASSERT_EQ(1, Post({L'S', L"XYZ", L"t", d2, 60, 12}));
  // the buy once booked, then the sell; only the registration whose wildcard matches
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(L"M20240301-B-XYZ", sent[0].name);
  // The booking is already on the buy when it is sent, so a markup never sees it with the old
  // quantity in this exchange.
  EXPECT_DOUBLE_EQ(60, sent[0].booked);
  EXPECT_EQ(L"M20240304-S-XYZ", sent[1].name);
  for (const Sent& s : sent) {
    EXPECT_EQ(5u, s.sink);
    EXPECT_EQ(L"Named by the user", s.accNam) << "a stored account name stays";
  }
}

TEST_F(ModelPane, EditAndDeleteRequests) {
  ASSERT_EQ(1, Post({L'B', L"XYZ", L"t", d1, 100, 10}));
  ASSERT_EQ(1, Post({L'S', L"XYZ", L"t", d2, 60, 12}));
  std::wstring dumped;
  pane->dumpOut = [&](const std::wstring& s) { dumped += s; };
  QevmsgField req(L"data");
  req.r_Desc().PushBack(L"ModelsPath", QevmsgData(Qevmsg_GetPath(Tx(account))));
  req.r_Desc().PushBack(L"ContractId", QevmsgData(L"M20240301-B-XYZ"));
  EXPECT_EQ(1, pane->On_WSModelTradeEdit(req));
  ASSERT_EQ(1u, dialogs.calls.size());
  EXPECT_EQ(wsfolio::Dlg::ModelTrade, dialogs.calls[0].kind);
  EXPECT_EQ(1, dialogs.calls[0].mode);
  EXPECT_EQ(0u, dumped.find(L"--------------Transactions1-------------"));
  // The same request is pointed at the sell, and the delete below uses it unchanged.
  req.r_Desc().SelectItem(L"ContractId").SetData(QevmsgData(L"M20240304-S-XYZ"));
  EXPECT_EQ(1, pane->On_WSModelTradeEdit(req));
  EXPECT_EQ(wsfolio::Dlg::Sell, dialogs.calls.back().kind);
  EXPECT_EQ(L'M', dialogs.calls.back().fileKind);

  // delete: the sell goes and the buy's booking with it
  EXPECT_EQ(1, pane->On_WSModelTradeDelete(req));
  auto filed = Filed();
  ASSERT_EQ(1u, filed.size());
  EXPECT_DOUBLE_EQ(0, D(filed[L"M20240301-B-XYZ"], L"QtyBkd"));
  EXPECT_TRUE(EntriesOf(filed[L"M20240301-B-XYZ"]).empty());
  // a sell after the delete books the buy afresh (the index follows the removal)
  ASSERT_EQ(1, Post({L'S', L"XYZ", L"t", d2, 100, 12}));
  // The delete took the buy back to 0, so a sell of 100 can book all of it. Filed is called again
  // for a fresh walk.
  EXPECT_DOUBLE_EQ(100, D(Filed()[L"M20240301-B-XYZ"], L"QtyBkd"));
  // Only the path is changed, so the refusals below come from it.
  req.r_Desc().SelectItem(L"ModelsPath").SetData(QevmsgData(L".Model1.Nowhere"));
  EXPECT_EQ(0, pane->On_WSModelTradeEdit(req));
  EXPECT_EQ(0, pane->On_WSModelTradeDelete(req));
}

TEST_F(ModelPane, PostsForAnotherFileAreRefusedAndPanesAreFoundByName) {
  QevmsgField data(L"data");
  data.DeclareItem(L"WSMStore", QevmsgData(L"Model2"));
  data.DeclareItem(L"WSMStoreAccount", QevmsgData(L"Acc1"));
  // The pane's file is Model1 and the post names Model2; the 0 leaves it for another pane to take.
  EXPECT_EQ(0, pane->On_WSModelTradePost(data));
  EXPECT_EQ(pane, CWSModelView::FindAttached(L"MODEL1"));
  EXPECT_EQ(nullptr, CWSModelView::FindAttached(L"Model2"));
  // Taken while the pane is there: after the panes are cleared the test works with the id alone
  // and no longer touches pane.
  const std::int64_t id = pane->PaneId();
  EXPECT_EQ(pane, CWSModelView::FromId(id));
  panes.clear();
  EXPECT_EQ(nullptr, CWSModelView::FromId(id));
}

}  // namespace
}  // namespace foliopanetest
