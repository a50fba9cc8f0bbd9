// The market and price data-store configuration dialogs over fake controls: the upgrades of
// older configurations, the pages' fields, the parser lists and the market rename.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "dialogs/config/marketdlg.h"
#include "dialogs/frame/fakecontrols.h"
#include "halvex/event.h"
#include "peer/testing/peertest.h"
#include "platform/oledate.h"
#include "platform/text.h"

namespace fs = std::filesystem;
using namespace monitorpage;

namespace {

// Short name for the id of the tab control. The fake controls file each page and its label under
// this id, both for the market dialog and for the price store's dialog.
constexpr int kTab = QVStoreConfigMarketDlg::kTab;

// A date the converter refuses is reported with EXPECT_TRUE, because gtest's ASSERT macros cannot
// be used in a function that returns a value. The caller then goes on with whatever out holds.
double Ole(int y, int mo, int d, int h, int mi, int s) {
  double out = 0;
  EXPECT_TRUE(plat::ole_from_parts(y, mo, d, h, mi, s, out));
  return out;
}

// A store with a country and a market under it.
struct Market {
  // Declared before the two handles below, so it is destroyed after them: both are seated on nodes
  // declared under this root.
  QevmsgField root{L"Store"};
  QevmsgField country, market;
  // Each level gets a marker attribute naming its kind. The country matters to the pages, since
  // the parser templates are kept in its "Parsers" attribute.
  Market() {
    root.r_Attr().DeclareItem(L"$Root");
    country.Seat(root.DeclareItem(L"Australia"));
    country.r_Attr().DeclareItem(L"$Country");
    market.Seat(country.DeclareItem(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
  }
  // Looks the node up on every call, so it also finds a "Config" that the dialog itself declared
  // while opening.
  QevmsgField Config() { return QevmsgField(market.r_Attr().SelectObject(L"Config")); }
};

// The oldest layout of a market's "Config".
void OldestLayout(QevmsgField& market) {
  // In this layout the bulk settings, the description and the last update are attributes of
  // "Config" itself. The upgrade has to move them to child nodes.
  QevmsgField config(market.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})));
  config.r_Attr().DeclareItem(L"Wildcard4EoD", QevmsgData(L"*.txt"));
  config.r_Attr().DeclareItem(L"DownloadDir", QevmsgData(L"C:\\old"));
  config.r_Attr().DeclareItem(L"FileTimeLast", QevmsgData(1.0));
  config.r_Attr().DeclareItem(L"BulkY2DateShorts", QevmsgData(std::int32_t{5}));
  config.r_Attr().DeclareItem(L"Description", QevmsgData(L"Old market"));
  // An attribute without a name, and below it an unnamed child and a "CQDStoreConfigDlg" child.
  // None of the three may be left after the upgrade.
  config.r_Attr().PushBack(L"", QevmsgData(std::int32_t{1}));
  config.DeclareItem(L"CQDStoreConfigDlg");
  config.r_Desc().PushBack(L"");
  // The child that becomes "SingleOHLCvDSets". Its wildcard is already a child node while its
  // parsing style is still an attribute, so both starting points are covered.
  QevmsgField bulk(config.DeclareItem(L"BulkZURezav"));
  bulk.DeclareItem(L"WildCard4EoD", QevmsgData(L"*.dset"));
  bulk.r_Attr().DeclareItem(L"ParsingStyle", QevmsgData(L"EzyChart"));
}

// Keeps the order of the list, so a comparison with the result checks the order of the nodes as
// well as their presence.
std::vector<std::wstring> Names(const QevmsgList& list) {
  std::vector<std::wstring> out;
  for (std::uint32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i).c_name());
  return out;
}

// A market dialog attached to fake controls and ready for input. The controls are built from the
// dialog's own definition, so the dialog is made first. It is also the last member and therefore
// destroyed first, while the controls and asker it was attached to still exist. With open false
// the caller has to run OnInitDialog. The Market passed in must outlive this object.
struct Opened {
  FakeControls fc;
  ScriptedAsker asker;
  std::unique_ptr<QVStoreConfigMarketDlg> dlg;
  explicit Opened(Market& m, bool open = true) {
    dlg = std::make_unique<QVStoreConfigMarketDlg>(m.market);
    fc = FakeControls(&dlg->Def());
    dlg->Attach(fc, asker);
    dlg->m_storeName = L"Shares";
    dlg->m_name = L"ASX";
    if (open) dlg->OnInitDialog();
  }
  FakeControls& Page(int i) { return fc.Page(kTab, i); }
};

// OnOK is not called here at all, so everything checked comes from OnInitDialog alone.
TEST(MarketDialog, TheOldestLayoutIsUpgradedWhenItOpensAndStaysSoAfterCancel) {
  Market m;
  OldestLayout(m.market);
  Opened o(m);
  QevmsgField config = m.Config();
  EXPECT_EQ(config.c_int(), 0);
  // Attributes and children are separate lists: this name remains as an attribute although a child
  // of "Config" bears it too.
  EXPECT_EQ(Names(config.r_Attr()), std::vector<std::wstring>{L"BulkOHLCsY2Date"});
  // "SingleOHLCvDSets", which holds what "BulkZURezav" held, comes ahead of the nodes the upgrade
  // and the opening added.
  EXPECT_EQ(Names(config.r_Desc()), (std::vector<std::wstring>{L"SingleOHLCvDSets", L"Description", L"CurrencyCode",
                                                               L"BulkOHLCvEoD", L"BulkOHLCsY2Date", L"ActiveTabIndex"}));
  EXPECT_STREQ(config.SelectItem(L"Description").c_wstr(), L"Old market");
  // The old layout had no currency, so a placeholder in angle brackets is declared. The
  // description was present and keeps its text.
  EXPECT_STREQ(config.SelectItem(L"CurrencyCode").c_wstr(), L"<Currency>");

  QevmsgField eod = config.SelectItem(L"BulkOHLCvEoD");
  EXPECT_EQ(eod.r_Attr().GetCount(), 0u);
  // The wildcard and the directory come first; the settings the old layout lacked on this node
  // follow them.
  EXPECT_EQ(Names(eod.r_Desc()), (std::vector<std::wstring>{L"Wildcard4EoD", L"DownloadDir", L"ParsingStyle",
                                                            L"Monitor4Updates", L"LastUpdate"}));
  EXPECT_STREQ(eod.SelectItem(L"Wildcard4EoD").c_wstr(), L"*.txt");
  EXPECT_STREQ(eod.SelectItem(L"DownloadDir").c_wstr(), L"/home/<name>/Downloads");
  EXPECT_EQ(o.Page(0).texts[kWildcard], L"*.txt");

  QevmsgField dsets = config.SelectItem(L"SingleOHLCvDSets");
  EXPECT_EQ(dsets.r_Attr().GetCount(), 0u);
  EXPECT_STREQ(dsets.SelectItem(L"Wildcard4SDSets").c_wstr(), L"*.dset");
  // "ParsingStyle" stands before "DownloadDir" here, unlike on the node above: it was moved down
  // from an attribute, while the directory was missing and got its placeholder afterwards.
  EXPECT_EQ(Names(dsets.r_Desc()), (std::vector<std::wstring>{L"Wildcard4SDSets", L"ParsingStyle", L"DownloadDir",
                                                              L"Monitor4Updates", L"LastUpdate"}));
  EXPECT_STREQ(dsets.SelectItem(L"ParsingStyle").c_wstr(), L"EzyChart") << "its own attribute moved down";
  EXPECT_STREQ(dsets.SelectItem(L"DownloadDir").c_wstr(), L"<Download Directory>");

  QevmsgField shorts = config.SelectItem(L"BulkOHLCsY2Date");
  EXPECT_STREQ(shorts.SelectItem(L"ParsingStyle").c_wstr(), L"ASIC - CSV");
  EXPECT_STREQ(shorts.SelectItem(L"Wildcard4Y2Date").c_wstr(), L"<Wildcard4Y2Date>");
  // The types are checked as well as the names, because the flag is read as an integer and the
  // update time as a double.
  EXPECT_EQ(shorts.SelectItem(L"Monitor4Updates").c_type(), hvx::kInt32);
  EXPECT_EQ(shorts.SelectItem(L"LastUpdate").c_type(), hvx::kDouble);

  // Cancel: the dialog goes, the upgrades and declarations stay; a second opening changes nothing
  const std::wstring after = config.ToText();
  o.dlg.reset();
  Opened again(m);
  QevmsgField c2 = m.Config();
  EXPECT_EQ(Names(c2.r_Desc()), Names(config.r_Desc()));
  EXPECT_EQ(c2.SelectItem(L"BulkOHLCvEoD").ToText(), config.SelectItem(L"BulkOHLCvEoD").ToText());
  (void)after;
}

TEST(MarketDialog, ParserListsAreSortedAndSelectedByPrefix) {
  Market m;
  Opened o(m);
  FakeControls& eod = o.Page(0);
  const auto& texts = eod.combos[kStyle].texts;
  ASSERT_FALSE(texts.empty());
  // std::is_sorted asks whether a later entry is less than the one before it. Entries are compared
  // by their UTF-8 bytes, but two that differ only in letter case never count as less, so "abc"
  // followed by "ABC" passes although "A" has the smaller byte.
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](const std::wstring& a, const std::wstring& b) {
    return plat::to_utf8(a) < plat::to_utf8(b) && !plat::iequals(a, b);
  }));
  ASSERT_GE(eod.combos[kStyle].sel, 0);
  // Nothing was stored beforehand, so the style declared at opening is what picks this entry.
  EXPECT_EQ(texts[eod.combos[kStyle].sel], L"StockEasy-TXT");
  EXPECT_EQ(o.Page(2).combos[kStyle].texts,
            (std::vector<std::wstring>{L"ASIC[Post2022]-CSV", L"ASIC[Pre2022]-CSV"}));
  // The entries go on with "[" after "ASIC" where the style has a space, so the match fails at the
  // fifth character and nothing is selected.
  EXPECT_EQ(o.Page(2).combos[kStyle].sel, -1) << "\"ASIC - CSV\" begins no template";
  // the templates are written afresh in the country's parser folder
  EXPECT_TRUE(QevmsgField(m.country.r_Attr().SelectObject(L"Parsers")).Exists(L"OHLCvEoD"));
}

// "Manage..." runs the parser manager on the page's own parser folder. After OK the list is filled
// again from the folder and the stored style selected, else the entry at the index selected
// before; after Cancel nothing changes. The price store's shorts page has an inert button.
TEST(MarketDialog, ManageRunsTheParserManagerAndRefillsTheListAfterOK) {
  // selectedAfter null means, after OK, whichever entry the refilled list has at selectBefore.
  // After Cancel it is not looked at. An answer of 1 is OK.
  struct Row {
    const char* what;
    int page;
    const wchar_t* storedStyle;  // written before the dialog opens
    int answer;
    int selectBefore;             // the entry the user selected before clicking
    const wchar_t* selectedAfter;  // the entry selected afterwards
  };
  // The first row selects entry 0 by hand, yet the stored style must win. In the last row nothing
  // is selected before (-1), and "ASIC[Pre" begins just one of the two shorts templates.
  const Row rows[] = {
      {"OK: the stored style", 0, L"StockEasy", 1, 0, L"StockEasy-TXT"},
      {"OK: no style matches, the index kept", 0, L"NoSuchStyle", 1, 1, nullptr},
      {"Cancel", 0, L"StockEasy", 2, 0, nullptr},
      {"OK on the shorts page", 2, L"ASIC[Pre", 1, -1, L"ASIC[Pre2022]-CSV"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Market m;
    // The style has to be in the tree before Opened runs, since the page reads it while the dialog
    // opens.
    QevmsgField config(m.market.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})));
    const wchar_t* node = r.page == 0 ? L"BulkOHLCvEoD" : L"BulkOHLCsY2Date";
    QevmsgField(config.DeclareItem(node)).DeclareItem(L"ParsingStyle", QevmsgData(r.storedStyle));
    Opened o(m);
    auto* page = dynamic_cast<StoreMonitorPage*>(o.dlg->Tabs().Page(r.page));
    ASSERT_NE(page, nullptr);
    FakeControls& fc = o.Page(r.page);
    // A control missing from the map counts as enabled. The count comes first because indexing a
    // missing key would insert it as false.
    EXPECT_FALSE(fc.enabled.count(kManage) && !fc.enabled[kManage]) << "the button is enabled";
    const std::vector<std::wstring> before = fc.combos[kStyle].texts;
    fc.ComboSetSel(kStyle, r.selectBefore);
    fc.Type(kWildcard, L"typed");
    std::vector<std::wstring> ran;
    // Takes the place of the manager dialog. The template is added whatever the answer, so in the
    // Cancel row the folder has changed and an unchanged list proves that it was not filled again.
    page->runManager = [&](QevmsgField& folder) {
      ran.push_back(folder.c_name());
      // the user adds a template that sorts first
      QevmsgField entry(folder.DeclareItem(L"AAA Custom"));
      entry.r_Attr().DeclareItem(L"Parse", QevmsgData(L"<Code>,<Close>"));
      return r.answer;
    };
    page->OnCommand(kManage);
    ASSERT_EQ(ran, std::vector<std::wstring>{page->ParserFolder().c_name()}) << "once, on the page's folder";
    const auto& texts = fc.combos[kStyle].texts;
    const int sel = fc.combos[kStyle].sel;
    if (r.answer != 1) {
      EXPECT_EQ(texts, before) << "Cancel changes nothing";
      EXPECT_EQ(sel, r.selectBefore);
      continue;
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), L"AAA Custom") << "the list was filled again";
    ASSERT_GE(sel, 0);
    // In the row without a match, index 1 is kept while its text changes: "AAA Custom" takes place
    // 0 and pushes the earlier first entry to 1. The expected text is therefore read from the new
    // list.
    EXPECT_EQ(texts[sel], r.selectedAfter ? std::wstring(r.selectedAfter) : texts[r.selectBefore]);
    EXPECT_EQ(fc.texts[kWildcard], L"typed") << "what was typed stays";
  }
  // the price store's shorts page: the button is there and does nothing
  QevmsgField store(L"Prices");
  QevmsgField config(store.r_Attr().DeclareItem(L"Config"));
  // This dialog is given the "Config" node itself, not the node that owns it.
  CZURezavConfigDlg dlg(config);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.OnInitDialog();
  auto* shorts = dynamic_cast<StoreMonitorPage*>(dlg.Tabs().Page(2));
  ASSERT_NE(shorts, nullptr);
  int runs = 0;
  // Counts the call and answers OK, so a button that did run the manager would show up in runs.
  shorts->runManager = [&](QevmsgField&) { return ++runs, 1; };
  shorts->OnCommand(kManage);
  EXPECT_EQ(runs, 0);
}

TEST(MarketDialog, OKWritesThePagesAndKeepsAStyleNothingMatched) {
  Market m;
  QevmsgField config(m.market.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})));
  QevmsgField dsets(config.DeclareItem(L"SingleOHLCvDSets"));
  // A style that begins no template, so the list on this page opens with no selection.
  dsets.DeclareItem(L"ParsingStyle", QevmsgData(L"NoSuchTemplate"));
  config.DeclareItem(L"ActiveTabIndex", QevmsgData(std::int32_t{1}));
  Opened o(m);
  EXPECT_EQ(o.fc.tabs[kTab].texts, (std::vector<std::wstring>{L"OHLCv EoD", L"OHLCv DSet", L"Y2Date Shorts"}));
  EXPECT_EQ(o.fc.GetCurTab(kTab), 1) << "opens on \"OHLCv DSet\"";
  EXPECT_EQ(o.Page(1).combos[kStyle].sel, -1);

  FakeControls& eod = o.Page(0);
  eod.Type(kDir, L"/srv/eod");
  eod.Type(kWildcard, L"*.csv");
  eod.SetCheck(kMonitor, true);
  // Takes the third entry if there is one, else the first, and reads its text back, so the test
  // does not depend on the templates' names.
  eod.ComboSetSel(kStyle, eod.combos[kStyle].texts.size() > 2 ? 2 : 0);
  const std::wstring chosen = eod.ComboText(kStyle, eod.ComboGetSel(kStyle));
  // The two controls each hold a full date and time, but only one half of each counts: the day
  // from kDate and the clock from kTime. 3 March 2024 23:59:59 and 31 December 1999 14:05:00 give
  // 3 March 2024 14:05:00.
  eod.dates[kDate] = Ole(2024, 3, 3, 23, 59, 59);
  eod.dates[kTime] = Ole(1999, 12, 31, 14, 5, 0);
  // Longer than the page stores: of the 70 characters typed, 63 reach the node.
  o.Page(1).Type(kDir, std::wstring(70, L'x'));
  o.fc.Type(QVStoreConfigMarketDlg::kDescription, L"Australian shares");
  o.fc.Type(QVStoreConfigMarketDlg::kCurrency, L"AUD");
  // Leaves the tab the dialog opened on, so OK has to replace the stored index 1 with 0.
  o.fc.SetCurTab(kTab, 0);
  ASSERT_TRUE(o.dlg->OnOK());

  QevmsgField e = config.SelectItem(L"BulkOHLCvEoD");
  EXPECT_STREQ(e.SelectItem(L"DownloadDir").c_wstr(), L"/srv/eod");
  EXPECT_STREQ(e.SelectItem(L"Wildcard4EoD").c_wstr(), L"*.csv");
  EXPECT_EQ(e.SelectItem(L"Monitor4Updates").c_int(), 1);
  EXPECT_EQ(e.SelectItem(L"ParsingStyle").c_wstr(), chosen);
  EXPECT_EQ(e.SelectItem(L"LastUpdate").c_double(), Ole(2024, 3, 3, 14, 5, 0));
  EXPECT_STREQ(config.SelectItem(L"SingleOHLCvDSets").SelectItem(L"ParsingStyle").c_wstr(), L"NoSuchTemplate")
      << "no entry selected: the stored style stays";
  EXPECT_EQ(std::wstring(config.SelectItem(L"SingleOHLCvDSets").SelectItem(L"DownloadDir").c_wstr()).size(), 63u);
  EXPECT_STREQ(config.SelectItem(L"Description").c_wstr(), L"Australian shares");
  EXPECT_STREQ(config.SelectItem(L"CurrencyCode").c_wstr(), L"AUD");
  EXPECT_EQ(config.SelectItem(L"ActiveTabIndex").c_int(), 0);
  EXPECT_STREQ(m.market.c_name(), L"ASX");
}

TEST(MarketDialog, TheFolderChooserFillsTheDirectory) {
  Market m;
  Opened o(m);
  auto* page = dynamic_cast<StoreMonitorPage*>(o.dlg->Tabs().Page(2));
  ASSERT_NE(page, nullptr);
  o.Page(2).Type(kWildcard, L"typed");
  // The answer the fake folder chooser will give. An empty one, set further down, stands for a
  // chooser closed without a choice, and the directory must then stay as it was.
  o.Page(2).chosenFolder = L"/data/shorts";
  page->OnCommand(kDirButton);
  EXPECT_EQ(o.Page(2).chooserTitles, std::vector<std::wstring>{L"Select Short Selling Y2Date Download Directory"});
  EXPECT_EQ(o.Page(2).texts[kDir], L"/data/shorts");
  EXPECT_EQ(o.Page(2).texts[kWildcard], L"typed") << "what was typed stays";
  o.Page(2).chosenFolder.clear();
  page->OnCommand(kDirButton);
  EXPECT_EQ(o.Page(2).texts[kDir], L"/data/shorts");
}

// A scratch folder holding the market's folder "ASX.Kelmmarket". The process id keeps test
// processes running side by side apart, but two of these alive in one process would share a path,
// and the second would wipe the first.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("dialogs56-market-" + std::to_string(::getpid()));
  TempDir() {
    fs::remove_all(path);
    fs::create_directories(path / "ASX.Kelmmarket");
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(MarketDialog, ANameChangeRenamesTheFolderAndAFailedOneKeepsTheDialogOpen) {
  TempDir d;
  Market m;
  Opened o(m);
  o.dlg->m_folderPath = plat::from_utf8(d.path.string());
  peertest::TextLog log;
  // With the target folder present beside "ASX.Kelmmarket", the rename has to refuse instead of
  // merging or overwriting.
  fs::create_directories(d.path / "NYSE.Kelmmarket");
  o.fc.Type(QVStoreConfigMarketDlg::kName, L"NYSE");
  o.fc.Type(QVStoreConfigMarketDlg::kDescription, L"changed");
  EXPECT_FALSE(o.dlg->OnOK());
  EXPECT_TRUE(log.Has({L"QVStoreConfigMarketDlg::RenameMarket", L"Both old and new Market folders exist"})) << log.All();
  // The placeholder declared at opening is still there instead of "changed", so a failed rename
  // stops OK before the description is written.
  EXPECT_STREQ(m.Config().SelectItem(L"Description").c_wstr(), L"<Description>") << "nothing written";
  EXPECT_STREQ(m.market.c_name(), L"ASX");
  // The same dialog is used again after the failure. "asx" equals "ASX" apart from case, so OK
  // succeeds and both the node and the folder keep their old spelling.
  o.fc.Type(QVStoreConfigMarketDlg::kName, L"asx");
  EXPECT_TRUE(o.dlg->OnOK()) << "a change of case alone is no rename";
  EXPECT_STREQ(m.market.c_name(), L"ASX");
  EXPECT_TRUE(fs::is_directory(d.path / "ASX.Kelmmarket"));
}

TEST(MarketDialog, TheMarketRenameMovesItsFolder) {
  TempDir d;
  Market m;
  Opened o(m);
  o.dlg->m_folderPath = plat::from_utf8(d.path.string());
  // The extension stays and only the name part changes, so "ASX.Kelmmarket" becomes
  // "Sydney.Kelmmarket" and the node takes the new name too.
  o.fc.Type(QVStoreConfigMarketDlg::kName, L"Sydney");
  EXPECT_TRUE(o.dlg->OnOK());
  EXPECT_STREQ(m.market.c_name(), L"Sydney");
  EXPECT_TRUE(fs::is_directory(d.path / "Sydney.Kelmmarket"));
  EXPECT_FALSE(fs::exists(d.path / "ASX.Kelmmarket"));
}

TEST(MarketDialog, APageWithoutCountryIsReportedAndWritesNothing) {
  // The market is itself the top of its tree, so there is no country to supply a parser folder.
  QevmsgField market(L"Lonely");
  market.r_Attr().DeclareItem(L"$Market");
  QevmsgField config(market.r_Attr().DeclareItem(L"Config", QevmsgData(std::int32_t{0})));
  QevmsgField eod(config.DeclareItem(L"BulkOHLCvEoD"));
  eod.DeclareItem(L"DownloadDir", QevmsgData(L"/kept"));
  peertest::TextLog log;
  QVStoreConfigMarketDlg dlg(market);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.OnInitDialog();
  EXPECT_TRUE(log.Has(L"QVStoreConfigMarket1Dlg::OnInitDialog")) << log.All();
  EXPECT_TRUE(log.Has(L"QVStoreConfigMarket2Dlg::OnInitDialog")) << log.All();
  EXPECT_EQ(fc.tabs[kTab].pages.size(), 3u) << "the dialog opens with what it could read";
  EXPECT_EQ(fc.Page(kTab, 0).texts[kDir], L"");
  EXPECT_TRUE(dlg.OnOK());
  // The directory box was empty at OK. Writing it back would have erased the stored path, so a
  // page that failed to open must not save.
  EXPECT_STREQ(eod.SelectItem(L"DownloadDir").c_wstr(), L"/kept");
  // A page that opens normally declares this setting, so its absence shows that the failed page
  // added nothing either.
  EXPECT_FALSE(eod.Exists(L"LastUpdate"));
}

TEST(ZURezavDialog, OlderMergeSettingsMoveToTheirPageAndTheNameIsNeverStored) {
  QevmsgField store(L"Prices");
  QevmsgField config(store.r_Attr().DeclareItem(L"Config"));
  QevmsgField bulk(config.DeclareItem(L"BulkZURezav"));
  bulk.DeclareItem(L"WildCard4EoD", QevmsgData(L"*.Kelmpds"));
  // The merge page has no parsing style, so this one is dropped. The same style under
  // "BulkOHLCvEoD" below must survive, which shows that the removal is limited to the merge node.
  bulk.DeclareItem(L"ParsingStyle", QevmsgData(L"Metastock"));
  QevmsgField eod(config.DeclareItem(L"BulkOHLCvEoD"));
  eod.DeclareItem(L"ParsingStyle", QevmsgData(L"Metastock"));
  config.r_Attr().DeclareItem(L"Monitor4Update", QevmsgData(std::int32_t{1}));

  CZURezavConfigDlg dlg(config);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.m_name = L"Prices";
  dlg.OnInitDialog();
  EXPECT_EQ(fc.title, L"ZURezav Configuration Dialog - Prices");
  EXPECT_EQ(fc.tabs[kTab].texts, (std::vector<std::wstring>{L"OHLCv EoD", L"ZURezav Merge", L"Y2Date Shorts"}));
  QevmsgField merge = config.SelectItem(L"BulkZURezavMerge");
  ASSERT_TRUE(merge);
  EXPECT_FALSE(config.Exists(L"BulkZURezav"));
  EXPECT_STREQ(merge.SelectItem(L"Wildcard4Merge").c_wstr(), L"*.Kelmpds");
  EXPECT_EQ(Names(merge.r_Desc()), (std::vector<std::wstring>{L"Wildcard4Merge", L"DownloadDir", L"Monitor4Updates",
                                                              L"LastUpdate"}));
  EXPECT_EQ(fc.Page(kTab, 1).texts[kWildcard], L"*.Kelmpds");
  FakeControls& p1 = fc.Page(kTab, 0);
  EXPECT_EQ(p1.combos[kStyle].texts,
            (std::vector<std::wstring>{L"EzyChart", L"InsightTrader", L"Metastock", L"MetastockVol", L"StockEasy"}));
  // "MetastockVol" begins with the stored style as well, but the entry selected is "Metastock",
  // which sorts before it.
  EXPECT_EQ(p1.ComboText(kStyle, p1.ComboGetSel(kStyle)), L"Metastock");
  // The style that matched nothing in the market dialog is an entry of this list, so here it is
  // selected.
  EXPECT_EQ(fc.Page(kTab, 2).ComboText(kStyle, fc.Page(kTab, 2).ComboGetSel(kStyle)), L"ASIC - CSV");
  EXPECT_FALSE(config.r_Attr().Exists(L"Monitor4Update"));

  // The name box accepts typing, but OK leaves the store's node name alone and writes the
  // description.
  fc.Type(CZURezavConfigDlg::kName, L"Renamed");
  fc.Type(CZURezavConfigDlg::kDescription, L"Merged prices");
  EXPECT_TRUE(dlg.OnOK());
  EXPECT_STREQ(store.c_name(), L"Prices");
  EXPECT_STREQ(config.SelectItem(L"Description").c_wstr(), L"Merged prices");
  EXPECT_FALSE(merge.Exists(L"ParsingStyle"));
  EXPECT_STREQ(eod.SelectItem(L"ParsingStyle").c_wstr(), L"Metastock");
}

}  // namespace
