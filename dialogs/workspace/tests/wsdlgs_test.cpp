// The workspace, scan and script-map dialogs over fake controls.
#include <gtest/gtest.h>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/workspace/wsdlgs.h"
#include "peer/testing/peertest.h"

namespace {

// Builds a dialog, its fake controls and a scripted asker, and leaves the dialog already
// initialised. The order of the members matters: fc is constructed from dlg.Def(), so dlg has to
// be declared, and therefore constructed, before it.
template <class Dlg>
struct Open {
  Dlg dlg;
  FakeControls fc;
  ScriptedAsker asker;
  template <class... A>
  explicit Open(A&&... a) : dlg(std::forward<A>(a)...), fc(&dlg.Def()) {
    // Attaching comes before OnInitDialog so that the initial texts land in fc, where the tests
    // read them straight after construction.
    dlg.Attach(fc, asker);
    dlg.OnInitDialog();
  }
};

// Opens the same node twice: once to show what opening alone changes, and once to follow edits
// through to OK.
TEST(WorkspaceConfig, ObsoleteKeysGoWhenItOpensAndTheAddressesAtOK) {
  QevmsgField root(L"Workspace");
  QevmsgField config(root.r_Attr().DeclareItem(L"Config"));
  for (const wchar_t* old : {L"Monitor4Update", L"CustomTA2", L"CustomTA3"})
    config.r_Attr().DeclareItem(old, QevmsgData(std::int32_t{1}));
  config.r_Attr().DeclareItem(L"NewsFeedURL2", QevmsgData(L"https://news.example/<stockcode>", hvx::kWText2));
  std::vector<std::wstring> posted;
  {
    // opened and cancelled
    Open<CWSChartsConfigDlg> o(config);
    // Of the four attributes declared above, only NewsFeedURL2 survives, so the count of five
    // means that four more are present after opening. No OK was given, so these changes outlast a
    // cancelled dialog.
    EXPECT_EQ(config.r_Attr().GetCount(), 5u);
    for (const wchar_t* old : {L"Monitor4Update", L"CustomTA2", L"CustomTA3"}) EXPECT_FALSE(config.r_Attr().Exists(old));
  }
  Open<CWSChartsConfigDlg> o(config);
  // Collects the addresses the Test buttons would send out, so the test can compare them in order.
  o.dlg.postUrl = [&](const std::wstring& u) { posted.push_back(u); };
  o.dlg.m_workspaceName = L"Sample";
  // The workspace name was set after OnInitDialog had run, so the title is refreshed by hand.
  o.dlg.DoStatusUpdate();
  EXPECT_EQ(o.fc.title, L"Workspace Explorer Configuration Dialog - Sample");
  EXPECT_FALSE(o.fc.enabled[CWSChartsConfigDlg::kName]);
  EXPECT_EQ(o.fc.texts[CWSChartsConfigDlg::kBroker], CWSChartsConfigDlg::kDefaultBroker);
  EXPECT_EQ(o.fc.texts[CWSChartsConfigDlg::kNews2], L"https://news.example/<stockcode>");
  // Test posts what the box holds, as typed
  o.fc.Type(CWSChartsConfigDlg::kBroker, L"http://broker.example/quote?c=<stockcode>");
  o.dlg.OnCommand(CWSChartsConfigDlg::kTestBroker);
  o.dlg.OnCommand(CWSChartsConfigDlg::kTestNews2);
  o.dlg.OnCommand(CWSChartsConfigDlg::kTestNews3);
  // The <stockcode> placeholder is passed on unreplaced, and the third address, which was never
  // configured, arrives as an empty string instead of being skipped.
  EXPECT_EQ(posted, (std::vector<std::wstring>{L"http://broker.example/quote?c=<stockcode>",
                                               L"https://news.example/<stockcode>", L""}));
  EXPECT_EQ(o.fc.texts[CWSChartsConfigDlg::kBroker], L"http://broker.example/quote?c=<stockcode>");
  // The typed address is still only in the box. The node holds the default, although the test
  // never declared StockTradingURL.
  EXPECT_STREQ(config.r_Attr().SelectItem(L"StockTradingURL").c_wstr(), CWSChartsConfigDlg::kDefaultBroker);
  o.fc.Type(CWSChartsConfigDlg::kName, L"Renamed");
  o.fc.Type(CWSChartsConfigDlg::kDescription, L"Long term");
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_STREQ(config.r_Attr().SelectItem(L"StockTradingURL").c_wstr(), L"http://broker.example/quote?c=<stockcode>");
  EXPECT_STREQ(config.r_Attr().SelectItem(L"Description").c_wstr(), L"Long term");
  // The name box is disabled, and text forced into it must not rename the workspace node even
  // though OK succeeds.
  EXPECT_STREQ(root.c_name(), L"Workspace");
}

// A null second argument opens the dialog for a folder that does not exist yet; OK then creates it
// under root.
TEST(WorkspaceFolder, ANewFolderIsAppendedUnlessTheNameIsTaken) {
  peertest::TextLog log;
  QevmsgField root(L"Workspace");
  root.DeclareItem(L"Banks");
  Open<CWSChartsConfigFolderDlg> o(root, nullptr);
  // Differs from the existing Banks only in case, so the refusal below shows that the name
  // comparison ignores case.
  o.fc.Type(CWSChartsConfigFolderDlg::kName, L"BANKS");
  o.dlg.OnEdtChanged();
  EXPECT_EQ(o.fc.title, L"Workspace Explorer Folder Configuration Dialog - BANKS");
  EXPECT_FALSE(o.dlg.OnOK());
  EXPECT_TRUE(log.Has({L"Workspace folder name already exists", L"CWSChartsConfigFolderDlg::OnOK"})) << log.All();
  // A refused OK adds nothing, and the same dialog can be corrected and confirmed again.
  EXPECT_EQ(root.r_Desc().GetCount(), 1u);
  o.fc.Type(CWSChartsConfigFolderDlg::kName, L"Miners");
  o.fc.Type(CWSChartsConfigFolderDlg::kDescription, L"Iron ore");
  ASSERT_TRUE(o.dlg.OnOK());
  ASSERT_EQ(root.r_Desc().GetCount(), 2u);
  // After OK the dialog's node is the newly created child, no longer the parent it was opened on.
  EXPECT_TRUE(o.dlg.Node().IsSame(root.SelectItem(L"Miners")));
  EXPECT_STREQ(root.SelectItem(L"Miners").r_Attr().SelectItem(L"Description").c_wstr(), L"Iron ore");
}

// The upgrade has two stages: opening removes stale entries, while the script reference is carried
// over only at OK, so cancelling cannot lose it.
TEST(ScanDialog, OldScanNodesAreUpgraded) {
  QevmsgField root(L"Workspace");
  QevmsgField scan(root.DeclareItem(L"Breakouts"));
  scan.DeclareItem(L"PythonScript", QevmsgData(L".Advisors.Breakout.py", hvx::kWText2));
  scan.DeclareItem(L"DatasetFolder", QevmsgData(L"old", hvx::kWText2));
  scan.r_Attr().DeclareItem(L"CopyrightStamp@Check", QevmsgData(std::int32_t{1}));
  scan.r_Attr().DeclareItem(L"EA", QevmsgData(std::int32_t{1}));
  Open<CWSChartsEAdvisorScanDlg> o(root, &scan);
  EXPECT_FALSE(scan.r_Desc().Exists(L"DatasetFolder"));
  EXPECT_FALSE(scan.r_Attr().Exists(L"CopyrightStamp@Check"));
  // The old folder value is dropped, not carried over, so the box starts with its placeholder.
  EXPECT_EQ(o.fc.texts[CWSChartsEAdvisorScanDlg::kFolder], L"<DatasetFolder>");
  EXPECT_EQ(o.fc.texts[CWSChartsEAdvisorScanDlg::kScript], L"<PythonScanScript>");
  EXPECT_TRUE(scan.r_Desc().Exists(L"PythonScript")) << "moved at OK";
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_FALSE(scan.r_Desc().Exists(L"PythonScript"));
  // The script box still showed its placeholder at OK, yet the old PythonScript value is what gets
  // stored. Here it is read from the scan's own items, whereas the next test reads EAdvisorScan
  // from the attributes of a new scan.
  EXPECT_STREQ(scan.SelectItem(L"EAdvisorScan").c_wstr(), L".Advisors.Breakout.py");
  EXPECT_STREQ(scan.r_Attr().SelectItem(L"EAdvisorFile").c_wstr(), L"<PythonScanFile>");
  EXPECT_FALSE(scan.r_Attr().Exists(L"EA"));
  EXPECT_FALSE(scan.r_Desc().Exists(L"EAscan")) << "marked only when created";
}

TEST(ScanDialog, TheButtonsFillTheFolderAndTheScriptWithItsFile) {
  peertest::TextLog log;
  QevmsgField root(L"Workspace");
  root.DeclareItem(L"Momentum");
  ZypmsgMgr advisors(L"Advisors");
  QevmsgField script(advisors.DeclareItem(L"Momentum.py", QevmsgData(L"/home/me/py/Momentum.py", hvx::kWText2)));
  OfferedStores offered{&advisors};
  std::vector<std::pair<std::wstring, std::list<std::wstring>>> asked;
  Open<CWSChartsEAdvisorScanDlg> o(root, nullptr);
  o.dlg.m_pListZypmsgMgr = &offered;
  // Stands in for the modal selection dialog: it records the starting path and filters, fills in a
  // choice and returns 1 for OK. The first filter tells which button opened it.
  o.dlg.runSelection = [&](CWSDataExplorerDlg& sel) {
    EXPECT_EQ(sel.m_pListZypmsgMgr, &offered);
    asked.emplace_back(sel.GetSelectedItemPath(), sel.m_listFilters);
    if (sel.m_listFilters.front() == L"$QVStore") {
      sel.GetSelectedItemPath() = L".Shares.ASX";
    } else {
      // The script choice needs both parts: the path fills the script box, and the selected
      // object's value supplies the file that ScriptFile returns.
      sel.GetSelectedItemPath() = advisors.Zypos2Path(script.GetZypos());
      sel.GetSelectedObject() = script;
    }
    return 1;
  };
  o.dlg.OnCommand(CWSChartsEAdvisorScanDlg::kFolderBtn);
  o.dlg.OnCommand(CWSChartsEAdvisorScanDlg::kScriptBtn);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].first, L"<DatasetFolder>");
  EXPECT_EQ(asked[0].second, std::list<std::wstring>{L"$QVStore"});
  EXPECT_EQ(asked[1].first, L".Shares.ASX") << "the script button starts at the data-sets folder";
  EXPECT_EQ(asked[1].second, std::list<std::wstring>{L"$WSAdvisors"});
  EXPECT_EQ(o.fc.texts[CWSChartsEAdvisorScanDlg::kFolder], L".Shares.ASX");
  EXPECT_EQ(o.fc.texts[CWSChartsEAdvisorScanDlg::kScript], L".Advisors.Momentum.py");
  EXPECT_EQ(o.dlg.ScriptFile(), L"/home/me/py/Momentum.py");
  // a new scan under a taken name is refused, then created with its marker
  o.fc.Type(CWSChartsEAdvisorScanDlg::kName, L"momentum");
  // Typed in lower case against the existing Momentum, so this check ignores case too.
  EXPECT_FALSE(o.dlg.OnOK());
  EXPECT_TRUE(log.Has({L"Python Advisor scan name already exists", L"CWSChartsEAdvisorScanDlg::OnOK"}));
  o.fc.Type(CWSChartsEAdvisorScanDlg::kName, L"Momentum ASX");
  ASSERT_TRUE(o.dlg.OnOK());
  QevmsgField scan = root.SelectItem(L"Momentum ASX");
  ASSERT_TRUE(scan.IsField());
  EXPECT_STREQ(scan.SelectItem(L"EAscan").c_wstr(), L"EAscan");
  EXPECT_STREQ(scan.r_Attr().SelectItem(L"DatasetFolder").c_wstr(), L".Shares.ASX");
  EXPECT_STREQ(scan.r_Attr().SelectItem(L"EAdvisorScan").c_wstr(), L".Advisors.Momentum.py");
  EXPECT_STREQ(scan.r_Attr().SelectItem(L"EAdvisorFile").c_wstr(), L"/home/me/py/Momentum.py");
}

// OK is enabled only when both texts are filled in; either one alone is not enough.
TEST(ScriptMap, OKNeedsANameAndAFolder) {
  struct Case {
    const wchar_t* name;
    const wchar_t* folder;
    bool ok;
  } cases[] = {{L"", L"", false}, {L"Scripts", L"", false}, {L"", L"/srv/py", false}, {L"Scripts", L"/srv/py", true}};
  for (const Case& c : cases) {
    QevmsgField root(L"Advisors");
    // Each case gets a fresh root and dialog, so no text carries over. The folder is typed even
    // when empty, because a new map opens with <Folder> in that box.
    Open<CMapEAdvisorsDlg> o(root, nullptr);
    o.fc.Type(CMapEAdvisorsDlg::kName, c.name);
    o.fc.Type(CMapEAdvisorsDlg::kFolder, c.folder);
    o.dlg.OnEdtChanged();
    EXPECT_EQ(o.fc.enabled[1], c.ok) << c.name << "|" << c.folder;
  }
}

TEST(ScriptMap, ANewMapIsMarkedAndHoldsItsFolder) {
  peertest::TextLog log;
  QevmsgField root(L"Advisors");
  root.DeclareItem(L"Taken");
  Open<CMapEAdvisorsDlg> o(root, nullptr);
  EXPECT_EQ(o.fc.texts[CMapEAdvisorsDlg::kFolder], L"<Folder>");
  o.fc.chosenFolder = L"/home/me/advisors";
  o.dlg.OnCommand(CMapEAdvisorsDlg::kFolderBtn);
  EXPECT_EQ(o.fc.chooserTitles, std::vector<std::wstring>{L"Select Python Advisors script Folder"});
  EXPECT_EQ(o.fc.texts[CMapEAdvisorsDlg::kFolder], L"/home/me/advisors");
  // An empty chosenFolder makes the fake chooser act as cancelled, which must not wipe the earlier
  // choice.
  o.fc.chosenFolder.clear();  // cancelled: the folder stays
  o.dlg.OnCommand(CMapEAdvisorsDlg::kFolderBtn);
  EXPECT_EQ(o.fc.texts[CMapEAdvisorsDlg::kFolder], L"/home/me/advisors");
  o.fc.Type(CMapEAdvisorsDlg::kName, L"Taken");
  EXPECT_FALSE(o.dlg.OnOK());
  EXPECT_TRUE(log.Has({L"Advisors map name[Taken] already exists", L"CMapEAdvisorsDlg::OnOK"})) << log.All();
  o.fc.Type(CMapEAdvisorsDlg::kName, L"Mine");
  o.fc.Type(CMapEAdvisorsDlg::kHints, L"Daily scans");
  ASSERT_TRUE(o.dlg.OnOK());
  QevmsgField map = root.SelectItem(L"Mine");
  ASSERT_TRUE(map.IsField());
  // The folder is kept twice, as the map's own value and as its MappeDirectory attribute, and the
  // two must agree.
  EXPECT_STREQ(map.c_wstr(), L"/home/me/advisors");
  EXPECT_STREQ(map.r_Attr().SelectItem(L"MappeDirectory").c_wstr(), L"/home/me/advisors");
  EXPECT_STREQ(map.r_Attr().SelectItem(L"Description").c_wstr(), L"Daily scans");
  EXPECT_EQ(map.r_Attr().SelectItem(L"$EAMap").c_int(), 0);
  EXPECT_TRUE(map.r_Attr().Exists(L"$Folder"));
}

// Checks the key rule as a plain function. Keys 13 and 27 are Return and Escape, and 65 is an
// ordinary letter. With DialogOnly, Return is swallowed at the dialog but passes when aimed at a
// control; Frame swallows it even there, and ClassLibrary lets it through at the dialog.
TEST(ScriptMap, ReturnAndEscapeAreSwallowedOnlyWhenAimedAtTheDialog) {
  struct Case {
    DlgKeys keys;
    int key;
    bool atDialog, swallowed;
  } cases[] = {
      {DlgKeys::DialogOnly, 13, true, true},   {DlgKeys::DialogOnly, 27, true, true},
      {DlgKeys::DialogOnly, 13, false, false}, {DlgKeys::DialogOnly, 27, false, false},
      {DlgKeys::DialogOnly, 65, true, false},  {DlgKeys::Frame, 13, false, true},
      {DlgKeys::ClassLibrary, 13, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dlgframe::SwallowsKeyAt(c.keys, c.key, c.atDialog), c.swallowed) << c.key << c.atDialog;
  QevmsgField root(L"Advisors");
  // Ties the table to the real dialog: the script map has to declare DialogOnly for those rows to
  // apply to it.
  EXPECT_EQ(CMapEAdvisorsDlg(root, nullptr).Def().keys, DlgKeys::DialogOnly);
}

}  // namespace
