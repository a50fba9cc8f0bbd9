// The portfolio pane in the real main frame: a generated portfolio file attached through the
// frame's Open command, the context menu of a contract, a double click on a transactions folder
// opening its list tab, the Buy filter, and removing the folder closing the tab.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <wx/aui/auibook.h>
#include <wx/docview.h>

#include "app/datastore/sortimages.h"
#include "app/datastore/tests/listheader_check.h"
#include "app/portfolio/foliotabs.h"
#include "app/portfolio/foliowx.h"
#include "app/workspace/wschartscore.h"
#include "app/shell/doctemplates.h"
#include "app/shell/filechooser.h"
#include "app/program/framepanes.h"
#include "app/shell/mainframe.h"
#include "app/shell/tabframes.h"
#include "app/shell/tests/templatehost.h"
#include "app/shell/tavrinapp.h"
#include <wx/dialog.h>

#include "dialogs/portfolio/foliotree.h"
#include "dialogs/portfolio/tests/foliofixture.h"
#include "peer/core/runtime/zypmsgruntime.h"
#include "platform/testing/wxtest.h"
#include "platform/text.h"
#include "platform/wxids.h"

namespace {

namespace fs = std::filesystem;
using foliotest::Ole;

// Goes through UTF-8, because the program's calls take wide strings while the test keeps its paths
// as fs::path.
std::wstring W(const fs::path& p) { return plat::from_utf8(p.string()); }

struct Host : TemplateTabHost {
  Host() : TemplateTabHost(&RegisterPortfolioTemplates, {8, 9, 10}) {}
};

// Where the picture goes: the documentation folder of the source tree when asked for.
void Shot(const char* name) {
  // Thirty rounds of the event loop give pending layout and painting time to finish before the
  // screen is captured.
  for (int i = 0; i < 30; ++i) PumpOnce();
  // Without the variable no picture is taken, so ordinary runs do not need the import tool or a
  // writable folder.
  const char* dir = std::getenv("VANTELO_SHOT_DIR");
  if (!dir) return;
  const std::string cmd = std::string("import -window root '") + dir + "/" + name + ".png'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// One message the pane asked to have posted, kept whole so that the test can check it and then
// hand it on itself.
struct Posted {
  UINT message;
  WPARAM w;
  LPARAM l;
};

// A portfolio of two accounts: a year of trades with bookings, and a dividends folder.
void WriteFolio(const fs::path& path) {
  // The file is written through a view core of its own, with no window. It goes out of scope on
  // return, so the frame later opens the portfolio from disk.
  ScriptedAsker asker;
  CWSFolioView made(asker, CTavrinApp::m_workspace);
  made.NewMgr(W(path));
  QevmsgField root(*made.Store());
  const wchar_t* codes[] = {L"BHP", L"CBA", L"WES", L"TLS", L"RIO", L"NAB"};
  for (const wchar_t* name : {L"Broker One", L"Super Fund"}) {
    QevmsgField a = root.r_Desc().PushBack(name);
    a.r_Attr().DeclareItem(L"$Account");
    a.r_Attr().DeclareItem(L"$Folder");
    QevmsgField tx = a.r_Desc().PushBack(L"Transactions");
    tx.r_Attr().DeclareItem(L"$Folder");
    tx.r_Attr().DeclareItem(L"$Transaction");
    tx.r_Attr().DeclareItem(L"AccId", QevmsgData(L"4410"));
    tx.r_Attr().DeclareItem(L"AccNam", QevmsgData(L"J Citizen"));
    QevmsgField pos = a.r_Desc().PushBack(L"Positions");
    pos.r_Attr().DeclareItem(L"$Folder");
    pos.r_Attr().DeclareItem(L"$Position");
    QevmsgField dv = a.r_Desc().PushBack(L"Dividends");
    dv.r_Attr().DeclareItem(L"$Folder");
    dv.r_Attr().DeclareItem(L"$Dividends");
    // Each account gets 18 contracts. Indexes 0 to 8 fall in 2023 and 9 to 17 in 2024, and the day
    // runs from 3 to 20, which is valid in every month. Index 12 gives 15 January 2024, earlier
    // than index 9 with 10 October 2024, so the dates are not written in order.
    for (int i = 0; i < 18; ++i) {
      // Every third contract is a sell (2, 5, 8, 11, 14, 17), which makes 12 buys and 6 sells per
      // account. The filter check below counts on this split.
      const wchar_t type = i % 3 == 2 ? L'S' : L'B';
      const double date = Ole(2023 + i / 9, 1 + i % 12, 3 + i);
      QevmsgField y = folio::DeclareYearFolder(tx, date);
      const wchar_t* code = codes[i % 6];
      const std::wstring n = folio::FreeContractName(y, L'F', date, type, code);
      QevmsgField c = y.r_Desc().PushBack(n.c_str(), QevmsgData(100.0));
      c.r_Attr().DeclareItem(L"$Contract", QevmsgData(1.0));
      const double qty = 100.0 * (1 + i % 4), unit = 4.5 + i * 1.75;
      c.DeclareItem(L"Cde", QevmsgData(code));
      c.DeclareItem(L"CpyDsc", QevmsgData(std::wstring(code) + L" Limited"));
      c.DeclareItem(L"TrdTyp", folio::TradeTypeValue(type));
      c.DeclareItem(L"Dte", QevmsgData(date));
      c.DeclareItem(L"Qty", QevmsgData(qty));
      c.DeclareItem(L"UntPrc", QevmsgData(unit));
      // The trade value is negative for a sell. Index 1 is a buy of 200 at 6.25, so 1250 here;
      // index 2 is a sell of 300 at 8.00, so -2400.
      c.DeclareItem(L"TrdVal", QevmsgData(type == L'S' ? -qty * unit : qty * unit));
      c.DeclareItem(L"Brkage", QevmsgData(19.95));
      c.DeclareItem(L"GST", QevmsgData(1.99));
      // 21.94 is the brokerage of 19.95 plus the GST of 1.99, so index 1 totals 1271.94. Change
      // the three together.
      c.DeclareItem(L"TotVal", QevmsgData(qty * unit + 21.94));
      c.DeclareItem(L"CntNum", QevmsgData(plat::wformat(L"%010d", 5510200 + i)));
      c.DeclareItem(L"QtyBkd", QevmsgData(0.0));
    }
  }
  // The frame opens the portfolio by path, so it has to be on disk by now. A fatal assertion in a
  // helper leaves only the helper, and SetUp would carry on.
  ASSERT_TRUE(made.Store()->Save());
}

// Builds a whole program around one temporary folder: portfolio, workspace, configuration and a
// shown main frame. The scripted asker and chooser stand in for the user. The frame holds their
// addresses, so it must be gone before the fixture's members are.
class PortfolioGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a mutable string and not a
    // temporary.
    std::string tmpl = (fs::temp_directory_path() / "folio77-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    // State left by an earlier test in the same process is cleared before the runtime starts
    // again.
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    StartupZypmsg(64);
    CTavrinApp::RegisterClipboardFormats();
    RegisterPortfolioPanes();
    WriteFolio(dir / "Family.Kelmpfo");
    CTavrinApp::m_workspace.attachments.Clear();
    CTavrinApp::m_workspace.store = ZypmsgMgr::Factory(dir / "ws.Kelmws", 2, 2024, 0);
    ASSERT_NE(CTavrinApp::GetZypconfig(dir / "Vantelo.Zypconfig", dir / "Tavrin.Zypconfig"), nullptr);
    // The pane factories have to be set before the frame is there to call them.
    InstallFramePanes();
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create(asker));
    frame->SetAttachmentDialogs(&asker, &chooser);
    frame->SetSize(1500, 900);
    frame->Show();
    PumpOnce();
  }
  void TearDown() override {
    // The tab host goes first, while the frame still exists.
    host.reset();
    if (frame) frame->Destroy();
    // Destroying a top-level window is deferred to the event loop, so the loop runs until none is
    // left. Only then are the program's state and the runtime under those windows taken down.
    PumpUntil([] { return wxTopLevelWindows.IsEmpty(); });
    CTavrinApp::ResetForTests();
    CleanupZypmsg();
    std::error_code ec;
    // The error code overload keeps a failed clean-up from throwing out of TearDown.
    fs::remove_all(dir, ec);
  }

  fs::path dir;
  ScriptedAsker asker;
  ScriptedChooser chooser;
  CMainFrame* frame = nullptr;
  std::unique_ptr<Host> host = std::make_unique<Host>();
  std::vector<Posted> app;
};

TEST_F(PortfolioGui, AttachedFileOpensItsTransactionsListAndDeletingTheFolderClosesIt) {
  // The path is queued before the command runs, as the chooser answers from its script when Open
  // asks for a file.
  chooser.Push(W(dir / "Family.Kelmpfo"));
  frame->Attachments().OnOpen(AttachKind::Folio);
  auto* pane = dynamic_cast<CWSFolioPane*>(frame->AttachView(8));
  ASSERT_NE(pane, nullptr) << "the frame made the portfolio pane's own window";
  // The hook collects the pane's requests here, so nothing opens a tab until the test passes a
  // request on.
  pane->postApp = [this](UINT m, WPARAM w, LPARAM l) { app.push_back({m, w, l}); };
  CWSFolioView& core = pane->Folio();
  ASSERT_NE(core.Store(), nullptr);
  EXPECT_EQ(L"Portfolio Attachment - Family", core.Caption());
  EXPECT_EQ(30007u, core.Store()->r_Attr().SelectItem(L"$Version").c_uint());

  CZypmsgTreeCtrl* tree = pane->GetTree();
  // the sort menu button shows the image of the sort option in force; only 146 and 148 change it
  {
    // The sizes are compared before the pixels, so std::equal never reads past the second image.
    // The data is three bytes per pixel (RGB); an alpha channel is not compared.
    auto same = [](const wxBitmap& a, const wxBitmap& b) {
      const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
      return x.IsOk() && y.IsOk() && x.GetSize() == y.GetSize() &&
             std::equal(x.GetData(), x.GetData() + 3 * x.GetWidth() * x.GetHeight(), y.GetData());
    };
    // Fetched anew on each call, because the button's bitmap is what the commands replace.
    auto shown = [&] { return pane->GetToolBar()->FindById(CommandWxId(wsfolio::ID_SORT_ALPHA))->GetNormalBitmap(); };
    EXPECT_TRUE(same(shown(), SortCommandBitmap(145)));
    tree->SelectItem(tree->GetRootItem());
    // Each pair is a command and the image expected after it, and the order matters: 148 sets the
    // image and 147 leaves it, then 146 sets it and both 145 and 147 leave it.
    for (auto [command, image] : {std::pair{148u, 148u}, std::pair{147u, 148u}, std::pair{146u, 146u},
                                  std::pair{145u, 146u}, std::pair{147u, 146u}}) {
      pane->RunCommand(command);
      EXPECT_TRUE(same(shown(), SortCommandBitmap(image))) << command;
    }
  }
  QevmsgField root(*core.Store());
  QevmsgField account = root.SelectItem(L"Broker One");
  QevmsgField tx = account.SelectItem(L"Transactions");
  // Each level is expanded before an item of the next level is looked up by its store position.
  tree->Expand(tree->GetRootItem());
  const wxTreeItemId accItem = tree->MappedItem(account.GetZypos());
  ASSERT_TRUE(accItem.IsOk());
  tree->Expand(accItem);
  const wxTreeItemId txItem = tree->MappedItem(tx.GetZypos());
  ASSERT_TRUE(txItem.IsOk());
  tree->Expand(txItem);
  QevmsgField year = tx.r_Desc().GetAt(0);
  const wxTreeItemId yearItem = tree->MappedItem(year.GetZypos());
  ASSERT_TRUE(yearItem.IsOk());
  tree->Expand(yearItem);
  // The first contract of the first year is index 0 of the fixture, the BHP buy that the headings
  // and the first list row are checked against.
  QevmsgField contract = year.r_Desc().GetAt(0);
  const wxTreeItemId contractItem = tree->MappedItem(contract.GetZypos());
  ASSERT_TRUE(contractItem.IsOk());

  // the contract's menu, and its properties on selection
  const auto menu = pane->MenuFor(contractItem);
  ASSERT_EQ(4u, menu.size());
  EXPECT_EQ(40362u, menu[0].first);
  EXPECT_EQ(L"Contract Edit...", menu[0].second);
  EXPECT_EQ(L"Remove...", menu[1].second);
  tree->SelectItem(contractItem);
  PumpOnce();
  EXPECT_EQ(L"Account Contract - " + std::wstring(contract.c_name()) + L"[B-BHP]", pane->ShownProperties().heading);
  // the list on show for the contract is not built again for it; another contract's is
  CZypropertiesWnd* props = CZypropertiesWnd::GetDefaultWnd();
  ASSERT_NE(props, nullptr);
  EXPECT_EQ("Account Contract", props->GetComboBox()->GetValue());
  // A marker in the combo box: building the list again would replace it with the regular heading,
  // so its survival shows that nothing was rebuilt.
  props->SetComboTag(L"kept");
  // The event is sent by hand to repeat the selection of an item that is already selected.
  wxTreeEvent again(wxEVT_TREE_SEL_CHANGED, tree, contractItem);
  tree->GetEventHandler()->ProcessEvent(again);
  EXPECT_EQ("kept", props->GetComboBox()->GetValue());
  const wxTreeItemId nextContract = tree->MappedItem(year.r_Desc().GetAt(1).GetZypos());
  ASSERT_TRUE(nextContract.IsOk());
  tree->SelectItem(nextContract);
  EXPECT_EQ("Account Contract", props->GetComboBox()->GetValue());
  tree->SelectItem(contractItem);
  EXPECT_EQ(L"Account Contract - " + std::wstring(contract.c_name()) + L"[B-BHP]", pane->ShownProperties().heading);

  // a double click on the transactions folder asks for its list; the request opens the tab
  pane->DoubleClickItem(txItem);
  ASSERT_EQ(1u, app.size());
  EXPECT_EQ(appmsg::kReqFolioTrans, app[0].message);
  // The request carries the store's id and the folder's position, both plain numbers, from which
  // the receiver finds the folder.
  EXPECT_EQ(static_cast<WPARAM>(storeid::Of(core.Store())), app[0].w);
  EXPECT_EQ(static_cast<LPARAM>(tx.GetZypos()), app[0].l);
  EXPECT_TRUE(tree->IsBold(txItem));
  // The captured request is replayed through the tab host, which does the opening that the double
  // click only asked for.
  ASSERT_TRUE(HandleTabRequest(*host, app[0].message, app[0].w, app[0].l));
  ASSERT_EQ(1u, frame->GetTabs()->GetPageCount());
  EXPECT_EQ("Transactions", frame->GetTabs()->GetPageText(0));
  std::vector<ITabView*> views = AllTabViews();
  ASSERT_EQ(1u, views.size());
  auto* list = dynamic_cast<CWSFolioTransView*>(views[0]);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->List(), nullptr);
  // The folder's contracts from all its years in one list. The other account's 18 are not in it.
  EXPECT_EQ(18, list->List()->GetItemCount());
  // the owner-drawn serif header over a list without its own
  EXPECT_TRUE(list->List()->HasFlag(wxLC_NO_HEADER));
  ASSERT_NE(list->Header(), nullptr);
  std::vector<ListHeaderColumn> captions;
  // Captions and widths come from the list's own column table, so the check follows any change to
  // the columns.
  for (const auto& c : folist::Columns(folist::ListKind::FolioTrans)) captions.push_back({c.caption, c.width, 0});
  ExpectCaptionsFit(*list->Header(), captions);
  EXPECT_EQ(L"BHP", list->Rows().Cell(0, 0));
  EXPECT_EQ(wxString("Buy"), list->List()->GetItemText(0, 3));
  // asked again: the same tab
  ASSERT_TRUE(HandleTabRequest(*host, app[0].message, app[0].w, app[0].l));
  EXPECT_EQ(1u, frame->GetTabs()->GetPageCount());
  // the Buy filter leaves the sells
  list->OnCommand(ID_PORTFOLIO_FILTERS_BUY);
  // The command switches the buys off: 18 less 12 leaves the 6 sells. Given a second time, it
  // brings them back.
  EXPECT_EQ(6, list->List()->GetItemCount());
  list->OnCommand(ID_PORTFOLIO_FILTERS_BUY);
  EXPECT_EQ(18, list->List()->GetItemCount());

  // the account and folder commands open the real dialogs on their nodes
  for (auto [open, pos] : {std::pair{&CWSFolioView::EditAccount, account.GetZypos()},
                           std::pair{&CWSFolioView::EditTransactions, tx.GetZypos()}}) {
    wxString title;
    // Queued before the dialog opens, because the call below blocks until the dialog ends. The
    // dialog's own event loop runs this, while the captured title is still alive.
    wxTheApp->CallAfter([&] {
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* dlg = dynamic_cast<wxDialog*>(w); dlg && dlg->IsModal()) {
          title = dlg->GetTitle();
          // Ending with Cancel is what makes the blocked command return kIdCancel.
          dlg->EndModal(wxID_CANCEL);
        }
    });
    EXPECT_EQ(wsfolio::kIdCancel, (core.*open)(pos));
    // The title stays empty if no modal dialog was found, so this fails as well when the command
    // returns without showing one.
    EXPECT_TRUE(title.Contains("Portfolio Account")) << title;  // the dialog of the node was shown
  }

  frame->GetAuiManager().GetPane(frame->GetExplorerBook(false)).BestSize(420, 800).MinSize(420, 600);
  // Changed pane sizes take effect only when the AUI manager updates its layout.
  frame->GetAuiManager().Update();
  tree->SelectItem(contractItem);
  Shot("portfolio");

  // the folder removed from the file: the tab closes
  const std::size_t before = frame->GetTabs()->GetPageCount();
  // The list tab is still open on this folder when it is deleted; the folder's removal alone must
  // close it.
  core.Store()->TriggerDELETE(tx);
  tx.Drop();
  // The tab closes through the event loop, not inside the delete call, so the test pumps until one
  // page fewer is left.
  EXPECT_TRUE(PumpUntil([&] { return frame->GetTabs()->GetPageCount() + 1 == before; }));
  EXPECT_TRUE(AllTabViews().empty());
}

}  // namespace
