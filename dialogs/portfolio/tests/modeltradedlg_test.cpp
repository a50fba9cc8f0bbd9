// The modelled-trade dialog over fake controls: what Post sends and in which order, the lists of
// model files and accounts, the remembered settings, the opening errors, Save into a modelled buy,
// and the failure reply it recognises as its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/portfolio/modeltradedlg.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "peer/core/zypeermsg.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"

using foliotest::Ole;

namespace {

namespace fs = std::filesystem;

// Keeps what it would post instead of handing it to a hub.
class PostingDlg : public CWSTradeCreateModelDlg {
 public:
  using CWSTradeCreateModelDlg::CWSTradeCreateModelDlg;
  const wchar_t* GetZypaddrHub() override { return L"MFC"; }
  // Takes ownership of the message and answers null, so the dialog carries on without a reply.
  // Tests read the message through posted.
  ZypeerMsg* PostZypeerMsg(ZypeerMsg* msg) override {
    posted.reset(msg);
    return nullptr;
  }
  std::unique_ptr<ZypeerMsg> posted;
};

// Each test gets a model file with two accounts, a folio file and a chart. OpenFromChart builds
// the dialog over fake controls, Choose and Type act on them, and Sent turns the posted message
// into text.
class ModelTradeDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name and the process id together keep each folder apart from those of other tests
    // and runs.
    tmp = fs::temp_directory_path() / ("mtd-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(tmp);
    model.reset(ZypmsgMgr::Factory(tmp / "Model1.Kelmpmo", 2, 2024, 0));
    model->c_name(L"Model1", 0);
    QevmsgField m(*model);
    m.r_Attr().DeclareItem(folio::kModelRoot);
    m.r_Desc().PushBack(L"Acc1");
    m.r_Desc().PushBack(L"Acc2");
    folio.reset(ZypmsgMgr::Factory(tmp / "Folio1.Kelmpfo", 2, 2024, 0));
    folio->c_name(L"Folio1", 0);
    QevmsgField(*folio).r_Attr().DeclareItem(folio::kFolioRoot);
    // The folio file stands first on purpose: the box must skip it, so that its index 0 is the
    // model file.
    stores = {folio.get(), model.get()};
    models.Seat(chart.DeclareItem(L"MarkupModels"));
    models.r_Attr().DeclareItem(L"$MarkupModels", QevmsgData(std::int32_t{0}));
  }
  void TearDown() override {
    // The dialog goes first, as it points to the stores and the fake controls. The stores follow
    // before their folder is deleted.
    dlg.reset();
    model.reset();
    folio.reset();
    Zypevent::ClearZypevent();
    fs::remove_all(tmp);
  }
  // Opened as the chart tab opens it.
  PostingDlg& OpenFromChart(const std::vector<ZypmsgMgr*>* list) {
    // On a second opening the assignment destroys the previous dialog while its fake controls
    // still exist; these are replaced further down.
    dlg = std::make_unique<PostingDlg>(models, nullptr);
    // Mode, store list and trade details have to be set before OnInitDialog, which fills the
    // controls from them.
    dlg->m_nMode = CWSTradeCreateModelDlg::kPost;
    dlg->m_pListStores = list;
    dlg->m_code = L"XYZ";
    dlg->m_stockName = L"XYZ Ltd";
    dlg->m_date = Ole(2024, 3, 15);
    dlg->m_unitPrice = 1.5;
    fc = std::make_unique<FakeControls>(&dlg->Def());
    dlg->Attach(*fc, asker);
    dlg->OnInitDialog();
    return *dlg;
  }
  // Setting sel tells the dialog nothing, so OnEdtChanged is called in place of the message a real
  // box would send. Choose needs an open dialog.
  void Choose(int id, int index) {
    fc->combos[id].sel = index;
    dlg->OnEdtChanged();
  }
  void Type(int id, const std::wstring& text) {
    fc->Type(id, text);
    dlg->OnEdtChanged();
  }
  // The posted fields as "name type value".
  std::vector<std::wstring> Sent() {
    std::vector<std::wstring> out;
    // An empty list means nothing was posted, so a comparison with the expected fields fails
    // instead of reading through a null pointer.
    if (!dlg->posted) return out;
    QevmsgField d = dlg->posted->r_datn();
    for (std::uint32_t i = 0; i < d.r_Desc().GetCount(); ++i) {
      QevmsgField f = d.r_Desc().GetAt(i);
      std::wstring v;
      // %g drops trailing zeros, which gives 45366 and 1.5. WParam becomes a word telling whether
      // it matches PostId, so the expected list needs no raw id.
      if (f.c_type() == hvx::kDouble)
        v = plat::wformat(L"%g", f.c_double());
      else if (std::wstring(f.c_name()) == L"WParam")
        v = f.c_data().c_uint64() == dlg->PostId() ? L"<this dialog>" : L"<other>";
      else if (std::wstring(f.c_name()) == L"TrdTyp")
        v = std::wstring(1, folio::ReadTradeType(d));
      else
        v = f.c_wstr() ? f.c_wstr() : L"";
      out.push_back(std::wstring(f.c_name()) + L" " + v);
    }
    return out;
  }
  // The settings hang on the chart's attributes and not on the dialog, so they outlast it and the
  // next opening can read them.
  QevmsgField Settings() { return chart.r_Attr().SelectItem(L"CWSTradeCreateModelDlg"); }

  fs::path tmp;
  std::unique_ptr<ZypmsgMgr> model, folio;
  std::vector<ZypmsgMgr*> stores;
  QevmsgField chart{L"Chart"};
  QevmsgField models;
  std::unique_ptr<PostingDlg> dlg;
  std::unique_ptr<FakeControls> fc;
  ScriptedAsker asker;
  peertest::TextLog log;
};

TEST_F(ModelTradeDlg, PostSendsTheTradeInItsFieldOrderAndRemembersTheChoices) {
  PostingDlg& d = OpenFromChart(&stores);
  // only the model file is offered; on first use it and its first account are chosen, and nothing
  // is reported missing
  ASSERT_EQ(1, fc->ComboCount(CWSTradeCreateModelDlg::kAttachment));
  EXPECT_EQ(L"Model1", fc->ComboText(CWSTradeCreateModelDlg::kAttachment, 0));
  EXPECT_EQ(0, fc->ComboGetSel(CWSTradeCreateModelDlg::kAttachment));
  EXPECT_EQ(0, fc->ComboGetSel(CWSTradeCreateModelDlg::kAccount));
  EXPECT_EQ(L"Model1", d.m_storeName);
  EXPECT_EQ(L"Acc1", d.m_accountName);
  EXPECT_EQ(0, log.Count(L"Could not find"));
  EXPECT_EQ(L"Modelling Transaction - ", fc->title);
  EXPECT_EQ(L"Post", fc->texts[FolioTradeDlg::kAction]);
  EXPECT_FALSE(fc->enabled[FolioTradeDlg::kAction]) << "no quantity yet";
  Choose(CWSTradeCreateModelDlg::kAttachment, 0);
  ASSERT_EQ(2, fc->ComboCount(CWSTradeCreateModelDlg::kAccount));
  Choose(CWSTradeCreateModelDlg::kAccount, 1);
  // Index 1 is the sell, seen as "TrdTyp S" in the posted fields and as SELL in the title
  // afterwards.
  Choose(FolioTradeDlg::kBuySell, 1);
  Type(FolioTradeDlg::kQty, L"200");
  Type(CWSTradeCreateModelDlg::kUserTag, L"rsi");
  EXPECT_TRUE(fc->enabled[FolioTradeDlg::kAction]);
  d.OnReturn();  // Enter posts
  // The order is compared as well as the values. 45366 is 15 March 2024 and TrdVal is 200 * 1.5 =
  // 300, while TotVal stays 0, as it was not entered.
  const std::vector<std::wstring> golden = {
      L"WSMStore Model1", L"WSMStoreAccount Acc2", L"Cde XYZ",      L"CpyDsc XYZ Ltd", L"CntNum ",
      L"Dte 45366",       L"TrdTyp S",             L"Brkage 0",     L"TotVal 0",       L"TotValBkd 0",
      L"TrdVal 300",      L"TrdValBkd 0",          L"UntPrc 1.5",   L"Qty 200",        L"QtyBkd 0",
      L"GST 0",           L"GSTBkd 0",             L"TrdPoL 0",     L"TrdPoLBkd 0",    L"WebRef ",
      L"Comments ",       L"UsrTag rsi",           L"WParam <this dialog>"};
  EXPECT_EQ(golden, Sent());
  EXPECT_EQ(L"WSModelTradePost", std::wstring(d.posted->c_name()));
  EXPECT_EQ(CWSTradeCreateModelDlg::kSave, d.m_nMode) << "a second press saves into the free node";
  EXPECT_EQ(L"Save", fc->texts[FolioTradeDlg::kAction]);
  EXPECT_EQ(L"Modelling SELL Transaction - ", fc->title);

  // the next opening proposes the same file, account and quantity
  const int reported = log.Count(L"Could not find");
  QevmsgField s = Settings();
  EXPECT_EQ(L"Model1", folio::ReadText(s, L"MDStore"));
  EXPECT_EQ(L"Acc2", folio::ReadText(s, L"MDStoreAccount"));
  OpenFromChart(&stores);
  EXPECT_EQ(0, fc->ComboGetSel(CWSTradeCreateModelDlg::kAttachment));
  // Index 1 is Acc2, the remembered account; a first use would have chosen index 0.
  EXPECT_EQ(1, fc->ComboGetSel(CWSTradeCreateModelDlg::kAccount));
  EXPECT_EQ(L"200", fc->texts[FolioTradeDlg::kQty]);
  EXPECT_EQ(reported, log.Count(L"Could not find"));
}

TEST_F(ModelTradeDlg, OpeningErrorsAndTheOldSettingsItem) {
  // no model file attached: both advices, and Post still goes once there is a quantity
  std::vector<ZypmsgMgr*> none;
  // The dialog keeps a pointer to the list, so the vector has to live until the next opening
  // replaces that dialog.
  OpenFromChart(&none);
  EXPECT_EQ(1, log.Count(L"Could not find any attached modelling data stores."));
  EXPECT_EQ(1, log.Count(L"Modelling data stores can be attached via Ribbon Bar."));
  EXPECT_EQ(1, log.Count(L"Refer [Data Stores] tab, Modelling buttons for further details."));
  Type(FolioTradeDlg::kQty, L"5");
  ASSERT_TRUE(fc->enabled[FolioTradeDlg::kAction]);
  dlg->OnCommand(FolioTradeDlg::kAction);
  ASSERT_GE(Sent().size(), 2u);
  // With no file to choose, the two names go out empty but keep their places at the front.
  EXPECT_EQ(L"WSMStore ", Sent()[0]);
  EXPECT_EQ(L"WSMStoreAccount ", Sent()[1]);

  // the older settings item is renamed; a remembered file no longer attached gives way to the one
  // that is
  chart.r_Attr().Delete(L"CWSTradeCreateModelDlg");
  QevmsgField old = chart.r_Attr().DeclareItem(L"CWSModelTradeDlg");
  old.DeclareItem(L"MDStore", QevmsgData(L"Gone"));
  old.DeclareItem(L"Qty", QevmsgData(75.0));
  // A second item of the old name, this time among the chart's children; the opening has to clear
  // it from both places.
  chart.r_Desc().PushBack(L"CWSModelTradeDlg");
  OpenFromChart(&stores);
  EXPECT_FALSE(chart.r_Attr().Exists(L"CWSModelTradeDlg"));
  EXPECT_FALSE(chart.r_Desc().Exists(L"CWSModelTradeDlg"));
  EXPECT_EQ(0, fc->ComboGetSel(CWSTradeCreateModelDlg::kAttachment));
  EXPECT_EQ(L"Model1", dlg->m_storeName);
  // The quantity comes out of the renamed item, which shows that its contents were taken over,
  // although its file name "Gone" was not.
  EXPECT_EQ(L"75", fc->texts[FolioTradeDlg::kQty]);

  // a model file without accounts: reported when it is chosen
  QevmsgField(*model).r_Desc().Truncate(0);
  // Emptying the file raised no report by itself. The count is taken here because earlier openings
  // may have left the same message.
  const int before = log.Count(L"Could not find any Accounts in the selected modelling data store.");
  // The box is cleared first, so that picking index 0 again is a real change and the accounts are
  // looked up anew.
  Choose(CWSTradeCreateModelDlg::kAttachment, -1);
  Choose(CWSTradeCreateModelDlg::kAttachment, 0);
  EXPECT_EQ(before + 1, log.Count(L"Could not find any Accounts in the selected modelling data store."));
  EXPECT_GE(log.Count(L"Accounts can be created via the Root and Folder context menus."), 1);
}

TEST_F(ModelTradeDlg, SaveIntoAModelledBuyKeepsItsBookedValues) {
  foliotest::File file(true, L"Model1");
  QevmsgField buy = file.Add(2024, L"M20240301-B-XYZ", L"XYZ", L'B', Ole(2024, 3, 1), 100, 10);
  // 60 of the 100 are booked, so the booked values are 60 * 10 = 600. The entry names a sell that
  // is not in this tree, which is enough for Save but would fail BookingsHold.
  buy.DeclareItem(folio::kTotValBkd, QevmsgData(600.0));
  buy.DeclareItem(folio::kTrdValBkd, QevmsgData(600.0));
  buy.DeclareItem(folio::kGSTBkd, QevmsgData(1.5));
  buy.SelectItem(folio::kQtyBkd).SetData(QevmsgData(60.0));
  buy.SelectItem(folio::kQtyBkd).r_Desc().PushBack(L"M20240304-S-XYZ", QevmsgData(60.0));
  // Given an existing contract, the dialog edits it in place. It is declared after the tree and
  // the contract, and so is destroyed before them.
  PostingDlg d(file.tx.SelectItem(L"Y2024"), &buy);
  d.m_nMode = CWSTradeCreateModelDlg::kSave;
  FakeControls c(&d.Def());
  d.Attach(c, asker);
  d.OnInitDialog();
  EXPECT_EQ(L"Modelling BUY Transaction - M20240301-B-XYZ", c.title);
  // No store list was set, so the file and account names come from the tree itself: the root above
  // the contract and the account that holds its folder.
  EXPECT_EQ(std::vector<std::wstring>{L"Model1"}, c.combos[CWSTradeCreateModelDlg::kAttachment].texts);
  EXPECT_EQ(std::vector<std::wstring>{L"Broker"}, c.combos[CWSTradeCreateModelDlg::kAccount].texts);
  EXPECT_FALSE(c.enabled[FolioTradeDlg::kBuySell]);
  // The fixture's own Type would reach the fixture's dialog and not this local one, so the texts
  // are set on c and OnEdtChanged is called once for both.
  c.Type(FolioTradeDlg::kComments, L"kept short");
  c.Type(FolioTradeDlg::kBrkage, L"19.95");
  d.OnEdtChanged();
  d.OnReturn();
  EXPECT_FALSE(d.posted) << "Save sends nothing";
  EXPECT_EQ(L"kept short", folio::ReadText(buy, folio::kComments));
  EXPECT_DOUBLE_EQ(19.95, folio::ReadDouble(buy, folio::kBrkage));
  EXPECT_DOUBLE_EQ(600, folio::ReadDouble(buy, folio::kTotValBkd));
  EXPECT_DOUBLE_EQ(600, folio::ReadDouble(buy, folio::kTrdValBkd));
  EXPECT_DOUBLE_EQ(1.5, folio::ReadDouble(buy, folio::kGSTBkd));
  EXPECT_DOUBLE_EQ(60, folio::ReadDouble(buy, folio::kQtyBkd));
  // The entry sits below the booked quantity, so Save must leave that node in place; writing a new
  // one would keep the 60 and lose its link to the sell.
  EXPECT_EQ(1, foliotest::EntryCount(buy));
  // Save also writes the file and account names into the contract, under the same names as in a
  // posted trade.
  EXPECT_EQ(L"Model1", folio::ReadText(buy, L"WSMStore"));
  EXPECT_EQ(L"Broker", folio::ReadText(buy, L"WSMStoreAccount"));
}

TEST_F(ModelTradeDlg, TheFailureReplyIsTakenOnlyByTheDialogThatPosted) {
  PostingDlg& mine = OpenFromChart(&stores);
  Type(FolioTradeDlg::kQty, L"10");
  mine.OnCommand(FolioTradeDlg::kAction);
  ASSERT_TRUE(mine.posted);
  // Built on the same chart node, but it has posted nothing, so a dialog cannot claim a reply just
  // because it belongs to the same chart.
  PostingDlg other(models, nullptr);
  Zypevent* e = Zypevent::MakeEvent(Zypevent::kError)->Module_(L"CWSModelView::On_WSModelTradePost")->Message(L"Lost account details");
  // The reply is made from the posted message, which carries the sender's id in WParam.
  std::unique_ptr<ZypeerMsg> reply(mine.posted->ExceptionFactory(e));
  e->Cancel(false);
  // 0 means the reply is not this dialog's, and nothing is logged. The other dialog is asked
  // first, so that its silence is checked before the owner reports the failure.
  EXPECT_EQ(0, other.On_WSModelTradePostCatch(reply.get()));
  EXPECT_EQ(0, log.Count(L"Lost account details"));
  // The owner answers 1 and logs both the reason from the reply and its own line that the request
  // was abandoned.
  EXPECT_EQ(1, mine.On_WSModelTradePostCatch(reply.get()));
  EXPECT_EQ(1, log.Count(L"Lost account details"));
  EXPECT_EQ(1, log.Count(L"Modelling post trade request abandoned"));
}

TEST(ModelTradeName, NamesByDateTypeAndCode) {
  std::wstring out;
  // This form takes no kind letter, since the names it makes begin with M. Number 0 gives no
  // suffix, 12 gives "-12", as in the tree's own names.
  EXPECT_EQ(0, CWSTradeCreateModelDlg::MakeContractName(plat::OleDateTime(Ole(2024, 3, 15)), L'S', L"XYZ", 0, out));
  EXPECT_EQ(L"M20240315-S-XYZ", out);
  CWSTradeCreateModelDlg::MakeContractName(plat::OleDateTime(Ole(2024, 3, 15)), L'B', L"XYZ", 12, out);
  EXPECT_EQ(L"M20240315-B-XYZ-12", out);
}

}  // namespace
