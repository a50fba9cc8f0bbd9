// The main frame's attachment panes without windows: the pane table, the New/Open/Release commands,
// closing every pane with the workspace, and the workspace restore.
#include "app/datastore/qvstoreview.h"
#include "app/datastore/tests/fixture.h"
#include "app/shell/viewrequests.h"
#include "app/shell/wsrestore.h"
#include "halvex/testing/eventlog.h"

namespace qvstest {
namespace {

using hvxtest::EventLog;

// Plays both the frame that owns the pane windows and the poster that tab restarts go through. It
// makes no windows: requests that matter to the tests are appended as plain strings, so a test can
// check their wording and order.
class RecordingHost : public CAttachPaneHost, public CRestartPoster {
 public:
  // Both are queues filled with Push before a command runs; afterwards Asked() and Shown() tell
  // what the command put to the user.
  ScriptedAsker asker;
  ScriptedChooser chooser;
  std::vector<std::wstring> calls;
  int failWindows = -1;  // fail the window of this kind
  bool failShow = false;
  std::wstring title;
  Asker& PaneAsker() override { return asker; }
  CFileChooser& PaneChooser() override { return chooser; }
  bool CreatePaneWindow(CAttachPaneCore& pane, std::size_t entry, const std::wstring& caption, int id) override {
    // Returning before the push_back below means a failed window leaves no "create" line in calls
    // and no window on the pane.
    if (failWindows == static_cast<int>(pane.Kind())) return false;
    // an identity only: no window is made headless
    pane.window = reinterpret_cast<CWSExplorerView*>(&pane);
    // The form is caption, entry, id: the first data store gives "create QVS1 0 277".
    calls.push_back(L"create " + caption + L" " + std::to_wstring(entry) + L" " + std::to_wstring(id));
    return true;
  }
  void DockAsTab(CAttachPaneCore& pane) override { calls.push_back(L"dock " + pane.PaneName()); }
  void ClosePaneWindow(CAttachPaneCore& pane) override { calls.push_back(L"close " + pane.PaneName()); }
  void RefreshWorkspacePane() override { calls.push_back(L"workspace pane refreshed"); }
  void ResetWorkspacePane() override { calls.push_back(L"workspace pane reset"); }
  // Throwing here gives a restore that fails after it has already made its panes.
  void ShowStandardPanes() override {
    if (failShow) throw std::runtime_error("show failed");
  }
  void SetFrameTitle(const std::wstring& t) override { title = t; }
  // CRestartPoster
  std::vector<std::wstring> posts;
  // A post is kept as the message's offset from WM_APP, the name of the store that the id in w
  // resolves to, and l as an unsigned number.
  void PostThread(UINT m, WPARAM w, LPARAM l) override {
    posts.push_back(plat::wformat(L"%u %s %llu", m - WM_APP, Name(storeid::Find(static_cast<std::uint64_t>(w))).c_str(),
                                  static_cast<unsigned long long>(l)));
  }
  void PostHtmlURL(const std::wstring& url, int external) override {
    posts.push_back(L"url " + url + L" " + std::to_wstring(external));
  }
  // The workspace store is compared first, so it reads "workspace" rather than its root name; an
  // id that finds no store reads "none".
  static std::wstring Name(ZypmsgMgr* s) {
    if (s == CTavrinApp::m_workspace.store) return L"workspace";
    return s ? s->GetRootname() : L"none";
  }
};

class Panes : public StoreTest {
 protected:
  // The table goes first, so its panes are destroyed before the base fixture takes down what it
  // set up.
  void TearDown() override {
    table.reset();
    StoreTest::TearDown();
  }
  // Gives 0 both for a list that is absent and for one that is empty, so a count of 0 does not
  // tell the two apart.
  std::size_t ListCount(const wchar_t* name) {
    QevmsgField l = CTavrinApp::m_workspace.AttachList(name, false);
    return l.IsField() ? l.r_Desc().GetCount() : 0;
  }
  std::wstring P(const fs::path& p) { return plat::from_utf8(p.string()); }
  RecordingHost host;
  QVStorePaneFactory factory;
  // Declared after host and factory because it is constructed from them; members are built in
  // declaration order and destroyed in reverse.
  std::unique_ptr<CAttachPaneTable> table = std::make_unique<CAttachPaneTable>(host, factory);
};

TEST_F(Panes, DataStoreLimitAndAFreedEntryReused) {
  EventLog log;
  // Entries 0 to 7 take the first eight stores; the pass with i = 8 is the one refused.
  for (int i = 0; i < 9; ++i) {
    host.chooser.Push(P(tmp / ("S" + std::to_string(i) + ".Kelmqvs")));
    table->OnNew(AttachKind::DataStore);
  }
  for (std::size_t i = 0; i < 8; ++i) {
    ASSERT_NE(nullptr, table->Entry(i));
    EXPECT_NE(nullptr, table->Entry(i)->Store());
  }
  EXPECT_TRUE(log.Has(L"Attempt to exceed Vantelo Data Store limit[=8]"));
  EXPECT_TRUE(log.Has(L"CMainFrame::OnNewQVStore"));
  EXPECT_EQ(8u, ListCount(L"QVStore")) << "the refused ninth is not listed";
  EXPECT_EQ(L"create QVS1 0 277", host.calls[0]);
  // Second from the end because exactly one more call is recorded after the eighth create. The
  // number in the caption is entry + 1 and the id is 277 + entry, so entry 7 gives QVS8 and 284.
  EXPECT_EQ(L"create QVS8 7 284", host.calls[host.calls.size() - 2]);
  // Release of the third: it leaves the list and its entry; the next store takes entry 2 and id 279
  CAttachPaneCore* third = table->Entry(2);
  // The pane is named by its window, which here is the value CreatePaneWindow stored. The pointer
  // in third is not used again once the entry has been released.
  EXPECT_EQ(1, table->OnDrop(AttachKind::DataStore, third->window, true));
  EXPECT_EQ(nullptr, table->Entry(2));
  EXPECT_EQ(7u, ListCount(L"QVStore"));
  EXPECT_EQ(7u, CTavrinApp::m_workspace.attachments.size());
  host.calls.clear();
  host.chooser.Push(P(tmp / "Again.Kelmqvs"));
  table->OnNew(AttachKind::DataStore);
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(L"create QVS3 2 279", host.calls[0]);
  // Open of a path naming ".Kelmpds" does nothing; a listed path is refused with the path as module
  host.calls.clear();
  host.chooser.Push(P(tmp / "x.KELMPDS"));
  table->OnOpen(AttachKind::DataStore);
  EXPECT_TRUE(host.calls.empty());
  // All eight entries are in use again by now. Freeing entry 0 makes sure the refusal below comes
  // from the duplicate path and not from the limit.
  table->OnDrop(AttachKind::DataStore, table->Entry(0)->window, false);
  // The path is put on the list by hand, with no pane or file behind it: being listed is enough
  // for the refusal.
  CTavrinApp::m_workspace.AttachList(L"QVStore", true).r_Desc().PushBack(L"QVS", QevmsgData(P(tmp / "Ghost.Kelmqvs")));
  // Differs from the listed path only in case, so the comparison has to ignore case for the
  // refusal to happen.
  host.chooser.Push(P(tmp / "GHOST.Kelmqvs"));
  log.texts.clear();
  table->OnNew(AttachKind::DataStore);
  EXPECT_TRUE(log.Has(L"Datastore already attached"));
  EXPECT_TRUE(log.Has(P(tmp / "GHOST.Kelmqvs"))) << "the path is the module";
  EXPECT_EQ(nullptr, table->Entry(0));
}

TEST_F(Panes, NewDataStoreOnAnExistingPathOffersRetry) {
  // An empty folder of that name is enough to count as an existing data store.
  fs::create_directory(tmp / "Taken.Kelmqvs");
  host.chooser.Push(P(tmp / "Taken.Kelmqvs"));
  host.asker.Push(AskAnswer::Retry);
  host.chooser.Push(P(tmp / "Taken.Kelmqvs"));
  host.asker.Push(AskAnswer::Retry);
  host.chooser.Push(P(tmp / "Free.Kelmqvs"));
  table->OnNew(AttachKind::DataStore);
  // Each Retry shows the file dialog again: Taken, Retry, Taken, Retry, Free makes three dialogs
  // and two questions.
  EXPECT_EQ(3u, host.chooser.Shown().size());
  ASSERT_EQ(2u, host.asker.Asked().size());
  EXPECT_EQ(L"Selected Datastore already exists\nNOTES: Manually remove or select alternative name.",
            host.asker.Asked()[0].text);
  EXPECT_EQ(AskButtons::RetryCancel, host.asker.Asked()[0].buttons);
  ASSERT_NE(nullptr, table->Entry(0));
  EXPECT_EQ(L"Free", table->Entry(0)->Store()->GetRootname());
  const CFileDialogSpec& s = host.chooser.Shown()[0];
  EXPECT_EQ(L"New Datastore root folder Name", s.title);
  EXPECT_EQ(L"Kelmqvs", s.defaultExt);
  EXPECT_TRUE(s.hideReadOnly && s.overwritePrompt && s.noRecent);
  // Cancel ends the command
  host.chooser.Push(P(tmp / "Taken.Kelmqvs"));
  host.asker.Push(AskAnswer::Cancel);
  table->OnNew(AttachKind::DataStore);
  // Entry 0 holds Free, so entry 1 is where a store would have gone had Cancel not ended the
  // command.
  EXPECT_EQ(nullptr, table->Entry(1));
}

TEST_F(Panes, PortfolioEntriesLimitAndListing) {
  EventLog log;
  for (const char* name : {"A", "B", "C"}) {
    host.chooser.Push(P(tmp / (std::string(name) + ".Kelmpfo")));
    table->OnNew(AttachKind::Folio);
  }
  // Portfolios use entries 8 and 9, after the eight data stores; C, the third, finds both taken.
  ASSERT_NE(nullptr, table->Entry(8));
  ASSERT_NE(nullptr, table->Entry(9));
  EXPECT_TRUE(log.Has(L"Attempt to exceed Workspace Folio limit[=2]"));
  EXPECT_EQ(2u, ListCount(L"WSFolio"));
  EXPECT_TRUE(table->Entry(8)->Store()->r_Attr().Exists(L"$WSFolio"));
  EXPECT_EQ(L"Portfolio Attachment - A", table->Entry(8)->Caption());
  // entry 8 freed, 9 used: the next takes 8
  table->OnDrop(AttachKind::Folio, table->Entry(8)->window, false);
  EXPECT_EQ(1u, ListCount(L"WSFolio"));
  host.calls.clear();
  host.chooser.Push(P(tmp / "D.Kelmpfo"));
  table->OnNew(AttachKind::Folio);
  // Entry 9 still holds B. Numbering follows the entry and not the order of opening, so D becomes
  // WSF1 with id 250, although it is the third portfolio made.
  EXPECT_EQ(L"create WSF1 8 250", host.calls.at(0));
  // a model path already listed is refused
  host.chooser.Push(P(tmp / "M.Kelmpmo"));
  table->OnNew(AttachKind::Model);
  host.chooser.Push(P(tmp / "M.Kelmpmo"));
  log.texts.clear();
  table->OnNew(AttachKind::Model);
  EXPECT_TRUE(log.Has(L"Workspace Modelling file already loaded"));
  // The first M went to entry 10. Entry 11 staying empty shows that the second command made no
  // pane.
  EXPECT_EQ(nullptr, table->Entry(11));
  // a portfolio file opened as a model is refused and not rewritten
  const std::string bytes = ReadAll(tmp / "A.Kelmpfo");
  host.chooser.Push(P(tmp / "A.Kelmpfo"));
  log.texts.clear();
  table->OnOpen(AttachKind::Model);
  EXPECT_TRUE(log.Has(L"Invalid or corrupted WSModel attachment file"));
  EXPECT_EQ(nullptr, table->Entry(11));
  EXPECT_EQ(1u, ListCount(L"WSModel"));
  EXPECT_EQ(bytes, ReadAll(tmp / "A.Kelmpfo"));
}

TEST_F(Panes, AReleaseWhoseSaveFailsStillRemovesThePane) {
  fs::create_directory(tmp / "sub");
  host.chooser.Push(P(tmp / "sub" / "F.Kelmpfo"));
  table->OnNew(AttachKind::Folio);
  ASSERT_NE(nullptr, table->Entry(8));
  // Gives the store an unsaved change, so that the release below has something to write.
  table->Entry(8)->Store()->DeclareItem(L"Edit");
  fs::remove_all(tmp / "sub");  // the save cannot write
  EventLog log;
  // The result is 1 even though the save fails; the failure shows only in the log.
  EXPECT_EQ(1, table->OnDrop(AttachKind::Folio, table->Entry(8)->window, true));
  EXPECT_TRUE(log.Has(L"CMainFrame::OnDropWSFolio"));
  // The pane has to go from three places: the table's entry, the workspace's saved list and its
  // set of live attachments.
  EXPECT_EQ(nullptr, table->Entry(8));
  EXPECT_EQ(0u, ListCount(L"WSFolio"));
  EXPECT_EQ(0u, CTavrinApp::m_workspace.attachments.size());
}

// A store found damaged at close asks; No must keep every save away from it, the pane's own
// destruction included.
TEST_F(Panes, CloseAttachmentsAsksForADamagedStoreAndHonoursNo) {
  // The same scenario runs once per answer, so everything the first pass leaves behind has to be
  // reset for the second.
  for (AskAnswer answer : {AskAnswer::No, AskAnswer::Yes}) {
    SCOPED_TRACE(int(answer));
    table = std::make_unique<CAttachPaneTable>(host, factory);
    CTavrinApp::m_workspace.attachments.Clear();
    // Files left from the first pass would make New find its names taken and ask about them, which
    // would upset the count of questions below.
    fs::remove_all(tmp / "set");
    fs::create_directory(tmp / "set");
    const fs::path folio = tmp / "set" / "F.Kelmpfo", model = tmp / "set" / "M.Kelmpmo";
    host.chooser.Push(P(tmp / "set" / "Q.Kelmqvs"));
    table->OnNew(AttachKind::DataStore);
    host.chooser.Push(P(folio));
    table->OnNew(AttachKind::Folio);
    host.chooser.Push(P(model));
    table->OnNew(AttachKind::Model);
    host.chooser.Push(P(tmp / "set" / "S.Kelmpsm"));
    table->OnNew(AttachKind::Advisor);
    // These are the first entries of the four kinds: data store, portfolio, model and advisor.
    for (std::size_t i : {0u, 8u, 10u, 12u}) ASSERT_NE(nullptr, table->Entry(i)) << i;
    // The portfolio and the model both get an unsaved change, but only the portfolio's file is
    // damaged. The model shows that an intact store is saved without a question.
    table->Entry(8)->Store()->DeclareItem(L"Unsaved");
    table->Entry(10)->Store()->DeclareItem(L"Unsaved");
    // Overwrites the file on disk while its pane still holds the store open.
    std::ofstream(folio, std::ios::binary | std::ios::trunc) << "damaged";
    host.asker.Push(answer);
    host.calls.clear();
    EXPECT_EQ(1, table->OnCloseAttachments());
    ASSERT_EQ(1u, host.asker.Asked().size());
    EXPECT_EQ(L"Workspace portfolio has become corrupted, Save changes?", host.asker.Asked()[0].text);
    EXPECT_EQ(L"F.Kelmpfo", host.asker.Asked()[0].caption);
    EXPECT_EQ(AskButtons::YesNo, host.asker.Asked()[0].buttons);
    // Read after the close has also destroyed the panes, so a save made by a pane's destructor
    // would show here as well.
    if (answer == AskAnswer::No)
      EXPECT_EQ("damaged", ReadAll(folio)) << "No leaves the file as it is";
    else
      EXPECT_TRUE(ZypmsgMgr_IsValid(folio));
    // Opens the model afresh from disk, so the check sees what was written and not what the closed
    // pane held in memory.
    std::unique_ptr<ZypmsgMgr> m(ZypmsgMgr::Factory(model, 0));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->Exists(L"Unsaved")) << "a valid store is saved";
    for (std::size_t i = 0; i < CAttachPaneTable::kEntries; ++i) EXPECT_EQ(nullptr, table->Entry(i));
    EXPECT_EQ(L"Vantelo", host.title);
    EXPECT_EQ(L"workspace pane reset", host.calls.back());
    // Unlike a release, closing leaves each path on its list, which is what a later restore reads.
    for (const wchar_t* list : {L"QVStore", L"WSFolio", L"WSModel", L"WScripts"}) EXPECT_EQ(1u, ListCount(list));
    EXPECT_EQ(0u, CTavrinApp::m_workspace.attachments.size());
    // A new asker starts with no recorded questions, so the second pass can again expect exactly
    // one.
    host.asker = ScriptedAsker();
    // The paths are the same in both passes; left on the lists, they would be refused as already
    // attached.
    for (const wchar_t* list : {L"QVStore", L"WSFolio", L"WSModel", L"WScripts"})
      CTavrinApp::m_workspace.AttachList(list, false).r_Desc().Truncate(0);
  }
}

// Restore: nine listed stores give eight panes (the ninth unlisted for the limit), three listed
// portfolios two, the older "WSAdvisor" list is renamed. No tab kind registered how its entries
// come back here: each entry is reported by its name and stays listed, nothing is asked for.
TEST_F(Panes, RestorePlan) {
  std::vector<fs::path> stores;
  for (int i = 0; i < 9; ++i) {
    stores.push_back(tmp / ("R" + std::to_string(i) + ".Kelmqvs"));
    QVStoreCore& core = NewPane();
    core.NewQVStoreMgr(stores.back());
    // This is the step that puts the store on the workspace's list; creating it alone does not.
    core.SaveCustomState();
  }
  // Drops the panes and the live attachments used to make the files, so the restore starts from
  // the lists and the files alone.
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();
  QevmsgField folios = workspace->r_Attr().DeclareItem(L"WSFolio");
  for (const char* n : {"P1", "P2", "P3"}) {
    CWSFileAttachCore made(asker, CTavrinApp::m_workspace, AttachKind::Folio);
    made.NewMgr(P(tmp / (std::string(n) + ".Kelmpfo")));
    folios.r_Desc().PushBack(L"WSFolio", QevmsgData(P(tmp / (std::string(n) + ".Kelmpfo"))));
  }
  {
    CWSFileAttachCore map(asker, CTavrinApp::m_workspace, AttachKind::Advisor);
    map.NewMgr(P(tmp / "Scripts.Kelmpsm"));
  }
  CTavrinApp::m_workspace.attachments.Clear();
  workspace->r_Attr().DeclareItem(L"WSAdvisor").r_Desc().PushBack(L"S", QevmsgData(P(tmp / "Scripts.Kelmpsm")));
  QevmsgField restarts = workspace->r_Attr().DeclareItem(L"Restarts");
  // Adds one entry to Restarts: a name, a number as its value and the kind as an attribute. It
  // returns the entry so that the caller can add further attributes.
  auto restart = [&](const wchar_t* name, std::uint64_t value, const wchar_t* kind) {
    QevmsgField r = restarts.r_Desc().PushBack(name, QevmsgData(value));
    r.r_Attr().DeclareItem(kind);
    return r;
  };
  restart(L"Chart1", 11, L"$COHLCvsChartView").r_Attr().DeclareItem(L"$TabViewActive");
  // No store called Absent is made here, while r1 and scripts below match made files apart from
  // case. It makes no difference to the result: all are reported in the same way.
  restart(L"List", 12, L"$CZURezavListView").r_Attr().DeclareItem(L"QVDStoreName", QevmsgData(L"Absent"));
  restart(L"List2", 13, L"$CTabViewListIndexDSet").r_Attr().DeclareItem(L"QVDStoreName", QevmsgData(L"r1"));
  restart(L"Web", 0, L"$TabViewWebView2").r_Attr().DeclareItem(L"WebView2URL", QevmsgData(L"https://example.org/a"));
  restart(L"Script", 14, L"$TabViewScriptPython").r_Attr().DeclareItem(L"QVScriptsmapName", QevmsgData(L"scripts"));
  restart(L"Scan", 15, L"$CWSAdvisorScanView");
  workspace->r_Attr().DeclareItem(L"Config").r_Attr().DeclareItem(L"StockTradingURL", QevmsgData(L"https://broker"));

  EventLog log;
  CFrameAddresses addresses;
  // Refusing the ninth store and the third portfolio does not make the restore fail; it still
  // returns 1.
  ASSERT_EQ(1, RestoreWorkspace(*table, host, addresses));
  EXPECT_TRUE(log.Has(L"Attempt to exceed Vantelo Data Store limit[=8]"));
  EXPECT_TRUE(log.Has(L"Attempt to exceed Workspace Folio limit[=2]"));
  EXPECT_EQ(8u, ListCount(L"QVStore"));
  EXPECT_EQ(2u, ListCount(L"WSFolio"));
  EXPECT_FALSE(workspace->r_Attr().Exists(L"WSAdvisor"));
  EXPECT_EQ(1u, ListCount(L"WScripts"));
  // Covers both ends of the data store range, both portfolios and the script map. Entry 10 is left
  // out because no model is listed.
  for (std::size_t i : {0u, 7u, 8u, 9u, 12u}) {
    ASSERT_NE(nullptr, table->Entry(i)) << i;
    EXPECT_NE(nullptr, table->Entry(i)->Store()) << i;
  }
  EXPECT_TRUE(host.posts.empty());
  for (const wchar_t* name : {L"Chart1", L"List", L"List2", L"Web", L"Script", L"Scan"})
    EXPECT_TRUE(log.Has(L"Tab \"" + std::wstring(name) + L"\" was not reopened: Vantelo does not know this kind of tab")) << name;
  EXPECT_EQ(6u, restarts.r_Desc().GetCount()) << "Restarts keeps what was not reopened";
  // The open workspace's file name comes before the program name; after a close the title is the
  // program name alone.
  EXPECT_EQ(L"ws.Kelmws - Vantelo", host.title);
  // The address comes from StockTradingURL under the workspace's Config attribute, set above.
  EXPECT_EQ(L"https://broker", addresses.trading.Get());
}

// A window that fails keeps its list entry; a later failure of the restore removes the panes it
// made, still listed.
TEST_F(Panes, RestoreFailuresKeepTheLists) {
  {
    QVStoreCore& core = NewPane();
    core.NewQVStoreMgr(tmp / "K.Kelmqvs");
    core.SaveCustomState();
  }
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();
  {
    CWSFileAttachCore f(asker, CTavrinApp::m_workspace, AttachKind::Folio);
    f.NewMgr(P(tmp / "F.Kelmpfo"));
  }
  CTavrinApp::m_workspace.attachments.Clear();
  workspace->r_Attr().DeclareItem(L"WSFolio").r_Desc().PushBack(L"WSFolio", QevmsgData(P(tmp / "F.Kelmpfo")));
  // a damaged model file is refused, kept byte for byte, and stays listed
  std::ofstream(tmp / "M.Kelmpmo", std::ios::binary) << "not a store";
  workspace->r_Attr().DeclareItem(L"WSModel").r_Desc().PushBack(L"WSModel", QevmsgData(P(tmp / "M.Kelmpmo")));
  QevmsgField restarts = workspace->r_Attr().DeclareItem(L"Restarts");
  QevmsgField web = restarts.r_Desc().PushBack(L"Web", QevmsgData(std::uint64_t{0}));
  web.r_Attr().DeclareItem(L"$TabViewWebView2");
  web.r_Attr().DeclareItem(L"WebView2URL", QevmsgData(L"https://example.org/w"));
  web.r_Attr().DeclareItem(L"$TabViewActive");
  QevmsgField chart = restarts.r_Desc().PushBack(L"Chart", QevmsgData(std::uint64_t{5}));
  chart.r_Attr().DeclareItem(L"$COHLCvsChartView");

  EventLog log;
  CFrameAddresses addresses;
  // Only portfolio windows fail, so the data store and the model still get their panes in the same
  // run.
  host.failWindows = static_cast<int>(AttachKind::Folio);
  ASSERT_EQ(1, RestoreWorkspace(*table, host, addresses));
  EXPECT_TRUE(log.Has(L"Failed to create Workspace Portfolio Window"));
  EXPECT_EQ(1u, ListCount(L"WSFolio")) << "a failed window keeps its entry";
  EXPECT_TRUE(log.Has(L"CWSModelView::RestoreWSModelMgr"));
  ASSERT_NE(nullptr, table->Entry(10));
  // The two failures end differently: a window that cannot be made is logged, while a store that
  // cannot be read leaves its pane in the table with a null Store().
  EXPECT_EQ(nullptr, table->Entry(10)->Store()) << "the pane stays, without a store";
  EXPECT_EQ(1u, ListCount(L"WSModel"));
  EXPECT_EQ("not a store", ReadAll(tmp / "M.Kelmpmo"));
  EXPECT_TRUE(host.posts.empty());

  // The second half restores the same workspace into a new table, which also shows that the lists
  // survived the first run in usable form.
  table = std::make_unique<CAttachPaneTable>(host, factory);
  CTavrinApp::m_workspace.attachments.Clear();
  host.failWindows = -1;
  host.failShow = true;
  // Set beforehand so that the last check means something: after the failed restore the address
  // reads empty, not this value.
  addresses.trading = L"kept?";
  ASSERT_EQ(0, RestoreWorkspace(*table, host, addresses));
  EXPECT_TRUE(log.Has(L"CMainFrame::OnRefreshWorkspace"));
  // Entries 0 and 8 are where the listed data store and portfolio would be; both are empty because
  // the failed restore takes its panes back out.
  EXPECT_EQ(nullptr, table->Entry(0));
  EXPECT_EQ(nullptr, table->Entry(8));
  EXPECT_EQ(1u, ListCount(L"QVStore")) << "the failure does not unlist";
  EXPECT_EQ(1u, ListCount(L"WSFolio"));
  EXPECT_EQ(L"", addresses.trading.Get());
}

}  // namespace
}  // namespace qvstest

namespace qvstest {
namespace {

// An older workspace keeps its store list as a root descendant named "QVStore".
TEST_F(Panes, RestoreReadsAnOlderWorkspacesStoreList) {
  {
    // SaveCustomState is left out on purpose here, since it would list the store in the newer
    // place, the root's attributes.
    QVStoreCore& core = NewPane();
    core.NewQVStoreMgr(tmp / "Old.Kelmqvs");
  }
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();
  // Declared on the workspace root itself and not through r_Attr(), which is where the other tests
  // find the list.
  workspace->DeclareItem(L"QVStore").r_Desc().PushBack(L"QVS", QevmsgData(P(tmp / "Old.Kelmqvs")));
  CFrameAddresses addresses;
  ASSERT_EQ(1, RestoreWorkspace(*table, host, addresses));
  ASSERT_NE(nullptr, table->Entry(0));
  EXPECT_NE(nullptr, table->Entry(0)->Store());
  EXPECT_FALSE(workspace->r_Attr().Exists(L"QVStore")) << "no second, empty list beside the old one";
}

}  // namespace
}  // namespace qvstest
