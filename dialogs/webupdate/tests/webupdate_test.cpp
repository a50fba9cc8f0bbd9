// The web-update dialogs without a display: the scan's entry rule, the scan question, the settings
// with their upgrades and the clipboard block, the data page, the monitor on its pump and the
// whole chain from a download to the saved bars.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "dialogs/webupdate/tests/webupdate_fixture.h"
#include "uihelpers/asker.h"

namespace wutest {
namespace {

using namespace webupdate;

// A dialog on a set, driven through fake controls, its clock fixed at t0.
template <class Dlg>
struct Opened {
  // The dialog is given the addresses of the ask and clip members, so an Opened has to stay where
  // it was built. With open false the caller runs Attach and OnInitDialog itself, after changing
  // the clock, setting an opener or registering with the hub.
  Opened(QevmsgField& set, const fs::path& downloads, std::time_t t0, bool open = true,
         const std::function<void(Dlg&)>& before = {})
      : dlg(set) {
    dlg.clock = [t0] { return Ole(t0); };
    dlg.username = [] { return std::wstring(L"tester"); };
    dlg.asker = &ask;
    dlg.clipboard = &clip;
    dlg.SetSettleMs(0);
    QevmsgField block = dlg.SettingsBlock();
    // the folder and wildcard a user would have stored, unless the test stored its own
    block.DeclareItem(L"DownloadDir", QevmsgData(w(downloads.string())), 0);
    // The two dialog kinds keep their wildcard under different item names, and the dialog's own
    // definition decides which one is filled.
    block.DeclareItem(dlg.Def().idd == 2047 ? L"Wildcard4SDSets" : L"Wildcard4IndexDSets",
                      QevmsgData(L"<stockcode>*.csv"), 0);
    // The last update lies 1000 seconds before the fixed clock: a file stamped t0 - 100 is new to
    // the scan, one stamped t0 - 1000 is not.
    block.DeclareItem(L"LastUpdate", QevmsgData(Ole(t0 - 1000)), 0);
    // Runs after the defaults above and before Serialise, so a test can replace a default by
    // passing 1 to DeclareItem, or plant old items for Serialise to upgrade.
    if (before) before(dlg);
    dlg.Serialise();
    fc = std::make_unique<FakeControls>(&dlg.Def());
    fc->caption = dlg.Def().caption;
    if (open) {
      dlg.Attach(*fc, ask);
      dlg.OnInitDialog();
    }
  }
  Dlg dlg;
  ScriptedAsker ask;
  FakeClipboard clip;
  std::unique_ptr<FakeControls> fc;
};

// ---- the scan's rule ---------------------------------------------------------------------------

TEST(WebUpdateScan, EntryRuleTable) {
  const std::time_t t0 = std::time(nullptr) - 10;
  const double last = Ole(t0 - 1000);
  struct Row {
    const char* what;
    // The values 0, 1 and 2 choose a kind of entry and cannot be mistaken for times, because the
    // real stamps in the table lie within a few hours of now.
    std::vector<std::pair<std::string, std::time_t>> files;  // name, mtime (0 read-only, 1 a directory, 2 a link)
    std::wstring wildcard;
    // Counts the matching files newer than the last update, those stamped in the future included;
    // candidate is the one file to offer and stays empty when none qualifies.
    int pending;
    std::string candidate;
  };
  // In the first row t0 - 100 and t0 - 200 both lie after last, t0 - 1000, so two are pending and
  // the older, BHP-a.csv, is offered. A stamp equal to last is already too old. In the last row
  // the default wildcard holds no placeholder that gets replaced, and it does not match even a
  // file bearing its name without the brackets.
  const std::vector<Row> rows = {
      {"two downloads: the older is offered",
       {{"BHP-b.csv", t0 - 100}, {"BHP-a.csv", t0 - 200}},
       L"<stockcode>*.csv", 2, "BHP-a.csv"},
      {"stamped in the future: counted, never offered",
       {{"BHP-future.csv", t0 + 3600}, {"BHP-now.csv", t0 - 5}},
       L"<stockcode>*.csv", 2, "BHP-now.csv"},
      {"only a future download", {{"BHP-future.csv", t0 + 3600}}, L"<stockcode>*.csv", 1, ""},
      {"equal stamps: the last listed wins",
       {{"BHP-1.csv", t0 - 50}, {"BHP-2.csv", t0 - 50}},
       L"<stockcode>*.csv", 2, "BHP-2.csv"},
      {"at or before the last update: ignored", {{"BHP-old.csv", t0 - 1000}, {"BHP-older.csv", t0 - 5000}},
       L"<stockcode>*.csv", 0, ""},
      {"dot-file", {{".BHP-hidden.csv", t0 - 50}}, L"*BHP*.csv", 0, ""},
      {"no write bit", {{"BHP-ro.csv", 0}}, L"<stockcode>*.csv", 0, ""},
      {"subdirectory", {{"BHP-dir.csv", 1}}, L"<stockcode>*.csv", 0, ""},
      {"symbolic link", {{"BHP-link.csv", 2}}, L"<stockcode>*.csv", 0, ""},
      {"placeholders in any case",
       {{"bhp_x.csv", t0 - 50}, {"xBHPy.txt", t0 - 60}},
       L"<STOCKCODE>_*.csv", 1, "bhp_x.csv"},
      {"<stock> too", {{"xBHPy.txt", t0 - 60}}, L"x<Stock>y.txt", 1, "xBHPy.txt"},
      {"the default wildcard matches nothing",
       {{"BHP.csv", t0 - 50}, {"Wildcard4SDSets", t0 - 50}},
       L"<Wildcard4SDSets>", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    for (const auto& [name, mtime] : row.files) {
      if (mtime == 0) {
        // The stamp is recent and the name matches, so the cleared write bit is the only thing
        // that can keep this file out of the count.
        dir.Write(name, t0 - 50);
        ::chmod((dir.path() / name).c_str(), 0444);
      } else if (mtime == 1) {
        fs::create_directories(dir.path() / name);
        // A new directory would be stamped with the present time, which is after t0; setting it
        // back to t0 - 50 leaves its being a directory as the only reason to ignore it.
        const timespec times[2] = {{t0 - 50, 0}, {t0 - 50, 0}};
        ::utimensat(AT_FDCWD, (dir.path() / name).c_str(), times, 0);
      } else if (mtime == 2) {
        // The target's own name does not match the wildcard, so a count of 0 speaks for the link
        // alone.
        dir.Write("target.txt", t0 - 50);
        fs::create_symlink(dir.path() / "target.txt", dir.path() / name);
      } else {
        dir.Write(name, mtime);
      }
    }
    std::vector<ScanEntry> entries;
    ASSERT_TRUE(ListFolder(dir.path().string(), {}, entries));
    // The placeholders are replaced before the match, as ScanEntries works on a plain wildcard;
    // the last two arguments are the last update and the present time, between which a file must
    // be stamped to be offered.
    const ScanResult r = ScanEntries(entries, ResolveWildcard(row.wildcard, L"BHP"), last, Ole(t0));
    EXPECT_EQ(r.pending, row.pending);
    EXPECT_EQ(r.candidate, row.candidate);
  }
}

TEST(WebUpdateScan, AFileStillBeingWrittenIsPassedOver) {
  const std::time_t t0 = std::time(nullptr) - 10;
  TempDir dir;
  dir.Write("BHP-a.csv", t0 - 100);
  dir.Write("BHP-b.csv", t0 - 50);
  std::vector<ScanEntry> entries;
  // The second argument names the files still being written. Without it BHP-a.csv, the older of
  // the two, would be the candidate and the count would be 2.
  ASSERT_TRUE(ListFolder(dir.path().string(), {"BHP-a.csv"}, entries));
  const ScanResult r = ScanEntries(entries, L"BHP*.csv", Ole(t0 - 1000), Ole(t0));
  EXPECT_EQ(r.pending, 1);
  EXPECT_EQ(r.candidate, "BHP-b.csv");
}

TEST(WebUpdateScan, FolderAndWildcardPlaceholders) {
  // The folder's placeholder is matched in its exact case, so <NAME> stays as it is, while the
  // wildcard below takes its placeholders in any case and replaces both of them.
  EXPECT_EQ(ResolveFolder(L"/home/<name>/Downloads/<NAME>", L"ann"), L"/home/ann/Downloads/<NAME>");
  EXPECT_EQ(ResolveWildcard(L"<StockCode>-<STOCK>.csv", L"BHP"), L"BHP-BHP.csv");
}

// The dialog: two downloads offered oldest first, then the newer with a pending count of 1; the
// candidate path keeps "<name>" unresolved, and the scan reaches the folder through it.
TEST(WebUpdateDialog, TwoDownloadsOfferedOldestFirst) {
  Store s;
  TempDir root;
  // The folder is named after the user name that Opened supplies, so "<name>" under root resolves
  // to it.
  const fs::path dl = root.path() / "tester";
  fs::create_directories(dl);
  const std::time_t t0 = std::time(nullptr) - 10;
  Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, dl, t0, true, [&](QVStoreOHLCvWebUpdateDlg& d) {
    d.SettingsBlock().DeclareItem(L"DownloadDir", QevmsgData(root.wpath() + L"/<name>"), 1);
  });
  // Stops the monitor before the files are written, so that only the scans ordered below look at
  // the folder and ask.
  o.dlg.ManageOHLCvPump(0);
  TempDir& dir = root;
  dir.Write("tester/BHP-new.csv", t0 - 100);
  dir.Write("tester/BHP-old.csv", t0 - 200);
  o.ask.Push(AskAnswer::Yes);
  o.dlg.OnCommand(kScan);
  ASSERT_EQ(o.ask.Asked().size(), 1u);
  EXPECT_EQ(o.ask.Asked()[0].caption, root.wpath() + L"/<name>/BHP-old.csv");
  EXPECT_EQ(o.ask.Asked()[0].text,
            L"New OHLCv file found in download directory.\nDo you wish to parse and update this file now?\n"
            L"NOTES\t: Alternatively, manually parse into QVStore later.\n\t: 2 Pending File(s)");
  EXPECT_EQ(o.dlg.Filename(), root.wpath() + L"/<name>/BHP-old.csv");
  // The question counted both files. Taking the older one moves the last update to t0 - 200, after
  // which only the file stamped t0 - 100 is still newer.
  EXPECT_EQ(o.dlg.Pending(), 1);
  EXPECT_EQ(o.fc->texts[kStatus], L"1 Updates Available");
  EXPECT_TRUE(o.fc->enabled[kUpdate]);
  o.ask.Push(AskAnswer::Yes);
  o.dlg.OnCommand(kScan);
  ASSERT_EQ(o.ask.Asked().size(), 2u);
  EXPECT_EQ(o.ask.Asked()[1].caption, root.wpath() + L"/<name>/BHP-new.csv");
  EXPECT_NE(o.ask.Asked()[1].text.find(L"\t: 1 Pending File(s)"), std::wstring::npos);
  EXPECT_EQ(o.dlg.Pending(), 0);
  EXPECT_EQ(o.fc->texts[kStatus], L"");
  // nothing new: no question, the pickers show the last update the scan used
  o.dlg.OnCommand(kScan);
  EXPECT_EQ(o.ask.Asked().size(), 2u);
  // The second file moved the last update to its own stamp, t0 - 100. Neither file is later than
  // that, so the third scan finds nothing to ask about.
  EXPECT_DOUBLE_EQ(o.fc->dates[kDate], Ole(t0 - 100));
}

// Yes, No and Cancel with auto-scan on and off.
TEST(WebUpdateDialog, QuestionTable) {
  // takes means that the file's name and stamp are adopted, posts1018 that kUpdate is posted to
  // start the import. No still takes the file, so it is not offered again; only Yes with auto-scan
  // on goes on to the import, and Cancel changes nothing.
  struct Row {
    AskAnswer answer;
    bool autoScan;
    bool takes;
    bool posts1018;
  };
  const Row rows[] = {
      {AskAnswer::Yes, true, true, true},    {AskAnswer::Yes, false, true, false},
      {AskAnswer::No, true, true, false},    {AskAnswer::No, false, true, false},
      {AskAnswer::Cancel, true, false, false}, {AskAnswer::Cancel, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.answer) << " auto " << row.autoScan);
    Store s;
    TempDir dir;
    const std::time_t t0 = std::time(nullptr) - 10;
    Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, dir.path(), t0);
    // A running monitor would post its own messages when the files appear and disturb the posted
    // log that is checked below.
    o.dlg.ManageOHLCvPump(0);
    dir.Write("BHP-a.csv", t0 - 100);
    dir.Write("BHP-b.csv", t0 - 50);
    int imports = 0;
    o.dlg.runImport = [&](ImportDialogModel&) { return ++imports, 2; };
    o.ask.Push(row.answer);
    o.fc->checks[kAutoScan] = row.autoScan;
    o.dlg.OnEdit(kAutoScan);  // with the box on, posts the scan that asks
    // Handling kScan asks the question, and after a Yes it posts kUpdate. The import count below
    // is checked after this single call, so messages posted during the dispatch have to be handled
    // in it too.
    const std::vector<int> ran = o.dlg.DispatchPosted();
    if (row.autoScan) {
      ASSERT_FALSE(ran.empty());
      EXPECT_EQ(ran[0], kScan);
    } else {
      EXPECT_TRUE(ran.empty());
      // With the box off the edit has posted nothing, so the scan is ordered by hand; the dispatch
      // after it would show an import that should not have been posted.
      o.dlg.OnCommand(kScan);
      o.dlg.DispatchPosted();
    }
    EXPECT_EQ(imports, row.posts1018 ? 1 : 0);
    const std::vector<int> log = o.dlg.PostedLog();
    const bool posted1018 = std::count(log.begin(), log.end(), kUpdate) > 0;
    EXPECT_EQ(posted1018, row.posts1018);
    EXPECT_EQ(o.dlg.Filename(), row.takes ? dir.wpath() + L"/BHP-a.csv" : L"");
    // Once BHP-a.csv is taken the last update is t0 - 100 and only BHP-b.csv, stamped t0 - 50, is
    // newer. After Cancel the last update is still t0 - 1000 and both count.
    EXPECT_EQ(o.dlg.Pending(), row.takes ? 1 : 2);
    // Both pickers are given the same full date and time, each showing its own half of it.
    EXPECT_DOUBLE_EQ(o.fc->dates[kDate], row.takes ? Ole(t0 - 100) : Ole(t0 - 1000));
    EXPECT_DOUBLE_EQ(o.fc->dates[kTime], row.takes ? Ole(t0 - 100) : Ole(t0 - 1000));
  }
}

// ---- settings ----------------------------------------------------------------------------------

TEST(WebUpdateSettings, UpgradesDefaultsAndOK) {
  Store s;
  TempDir dir;
  const std::time_t t0 = std::time(nullptr) - 10;
  // an older layout: the flag under its old name, items on the node and in the market block
  QevmsgField node = s.bhp;
  // These three items sit directly on the set's node, where the upgrade has to find them and move
  // them into the dialog's own block.
  node.r_Attr().DeclareItem(L"StockDPageURL", QevmsgData(L"https://quotes.example/<stockcode>"));
  node.r_Attr().DeclareItem(L"Filename", QevmsgData(L"/tmp/old-BHP.csv"));
  node.r_Attr().DeclareItem(L"Format", QevmsgData(L"Yahoo-CSV"));
  QevmsgField mblock(s.market.r_Attr().DeclareItem(L"QVStoreOHLCvWebUpdateDlg"));
  for (const wchar_t* old : {L"DownloadDir", L"Wildcard4SDSets", L"Monitor4Updates", L"Format", L"LastUpdate",
                             L"StockDPageURL", L"Filename", L"Parse"})
    mblock.DeclareItem(old, QevmsgData(L"old"));
  Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, dir.path(), t0, true, [](QVStoreOHLCvWebUpdateDlg& d) {
    // Stored before Serialise runs, so the old flag is present when the upgrade looks for it; its
    // value 1 has to survive under the name AutoScan.
    d.SettingsBlock().DeclareItem(L"Monitor4Updates", QevmsgData(std::int32_t(1)));
  });
  QevmsgField& block = o.dlg.SettingsBlock();
  EXPECT_FALSE(block.Exists(L"Monitor4Updates"));
  EXPECT_EQ(QevmsgField(block.SelectObject(L"AutoScan")).c_int(), 1);
  EXPECT_TRUE(o.dlg.AutoScan());
  EXPECT_EQ(std::wstring(QevmsgField(block.SelectObject(L"StockDPageURL")).c_wstr()),
            L"https://quotes.example/<stockcode>");
  EXPECT_EQ(o.dlg.PageURL(), L"https://quotes.example/<stockcode>");
  // The items are moved and not copied: one left on the node could be taken for a setting again at
  // the next opening.
  for (const wchar_t* moved : {L"StockDPageURL", L"Filename", L"Format"}) EXPECT_FALSE(node.r_Attr().Exists(moved));
  EXPECT_EQ(std::wstring(QevmsgField(block.SelectObject(L"Filename")).c_wstr()), L"/tmp/old-BHP.csv");
  // Parse leaves the market block in Serialise already; the other old items there are checked only
  // after OK, further down.
  EXPECT_FALSE(o.dlg.MarketBlock().Exists(L"Parse"));  // Serialise
  // the parser folder of the OHLCv dialog, with the FRED entry last
  std::vector<std::wstring> styles = o.fc->combos[kStyle].texts;
  ASSERT_FALSE(styles.empty());
  EXPECT_EQ(styles.back(), L"FRED-Simple-CSV");
  EXPECT_EQ(o.fc->title, L"Datastore Web Sourced OHLCv Period Update (" + Qevmsg_GetPath(s.bhp) + L")");

  // OK stores every item, the last update from both pickers
  o.fc->texts[kFolder] = L"/data/<name>/in";
  o.fc->texts[kWildcard] = L"<stock>-*.txt";
  o.fc->texts[kPageURL] = L"https://example.org/q?s=<stockcode>";
  o.fc->texts[kFilename] = L"/data/BHP.txt";
  o.fc->checks[kAutoScan] = false;
  ChooseStyle(*o.fc, L"Yahoo-CSV");
  double date = 0, time = 0;
  plat::ole_from_parts(2024, 3, 5, 0, 0, 0, date);
  // 30 December 1899 is day zero of OLE dates, so this value is only the fraction of a day:
  // 13:14:15 is 47655 of 86400 seconds, about 0.5516.
  plat::ole_from_parts(1899, 12, 30, 13, 14, 15, time);
  o.fc->dates[kDate] = date;
  o.fc->dates[kTime] = time;
  ASSERT_TRUE(o.dlg.OnOK());
  auto text = [&](const wchar_t* k) { return std::wstring(QevmsgField(block.SelectObject(k)).c_wstr()); };
  EXPECT_EQ(text(L"DownloadDir"), L"/data/<name>/in");
  EXPECT_EQ(text(L"Wildcard4SDSets"), L"<stock>-*.txt");
  EXPECT_EQ(text(L"StockDPageURL"), L"https://example.org/q?s=<stockcode>");
  EXPECT_EQ(text(L"Filename"), L"/data/BHP.txt");
  EXPECT_EQ(text(L"Format"), L"Yahoo-CSV");
  EXPECT_EQ(QevmsgField(block.SelectObject(L"AutoScan")).c_int(), 0);
  double expect = 0;
  // The date picker supplies the whole days and the time picker the fraction; OK has to join them
  // into one moment, 5 March 2024 at 13:14:15.
  plat::ole_from_parts(2024, 3, 5, 13, 14, 15, expect);
  EXPECT_DOUBLE_EQ(QevmsgField(block.SelectObject(L"LastUpdate")).c_double(), expect);
  for (const wchar_t* old : {L"DownloadDir", L"Wildcard4SDSets", L"Monitor4Updates", L"Format", L"LastUpdate",
                             L"StockDPageURL", L"Filename"})
    EXPECT_FALSE(o.dlg.MarketBlock().Exists(old)) << u8(old);
  // OK also ends the monitor, so no scan can reach the dialog after it has closed.
  EXPECT_EQ(o.dlg.PumpId(), 0u);
}

TEST(WebUpdateSettings, DefaultsOfANewSetAndCancelStoresNothing) {
  Store s;
  TempDir dir;
  const std::time_t t0 = std::time(nullptr) - 10;
  ::setenv("XDG_DOWNLOAD_DIR", dir.path().c_str(), 1);
  {
    // Built by hand because Opened would store a folder, a wildcard and a last update, and the
    // defaults for those would then not be used.
    QVStoreWebIndexUpdateDlg dlg(s.spx);
    ScriptedAsker ask;
    // The clock stands 0.4 seconds past t0, as 86400 seconds make one OLE day. The stored last
    // update is expected to be t0 itself, in whole seconds like the file stamps it is compared
    // with.
    dlg.clock = [t0] { return Ole(t0) + 0.4 / 86400; };
    dlg.Serialise();
    FakeControls fc(&dlg.Def());
    dlg.Attach(fc, ask);
    dlg.OnInitDialog();
    QevmsgField& block = dlg.SettingsBlock();
    auto text = [&](const wchar_t* k) { return std::wstring(QevmsgField(block.SelectObject(k)).c_wstr()); };
    EXPECT_EQ(text(L"DownloadDir"), dir.wpath());
    // The default is the item's own name in brackets, which the scan does not resolve as a
    // placeholder, so a new set has no useful wildcard until the user enters one.
    EXPECT_EQ(text(L"Wildcard4IndexDSets"), L"<Wildcard4IndexDSets>");
    EXPECT_EQ(text(L"Format"), L"Yahoo-BTC");
    EXPECT_EQ(QevmsgField(block.SelectObject(L"AutoScan")).c_int(), 0);
    EXPECT_DOUBLE_EQ(QevmsgField(block.SelectObject(L"LastUpdate")).c_double(), Ole(t0));
    EXPECT_EQ(fc.combos[kStyle].texts, std::vector<std::wstring>{L"FRED-Simple-CSV"});
    EXPECT_EQ(fc.combos[kStyle].sel, -1);  // "Yahoo-BTC" is no entry here
    dlg.ManageIndexDSetPump(0);
    // edits and Cancel: the dialog goes without OK
    fc.texts[kWildcard] = L"SPX*.csv";
    fc.texts[kFolder] = L"/elsewhere";
    dlg.OnEdit(kWildcard);
    // OnEdit works with the texts in the controls but leaves the block alone, which is what lets
    // the user drop the edits by closing without OK.
    EXPECT_EQ(text(L"Wildcard4IndexDSets"), L"<Wildcard4IndexDSets>");
    EXPECT_EQ(text(L"DownloadDir"), dir.wpath());
  }
  ::unsetenv("XDG_DOWNLOAD_DIR");
}

TEST(WebUpdateSettings, CopyPasteBetweenDialogsOfOneKindOnly) {
  Store s;
  TempDir dir;
  const std::time_t t0 = std::time(nullptr) - 10;
  // A second set of the same kind in the same market, so that a paste between two separate OHLCv
  // dialogs can be tried.
  QevmsgField rio = Store::Set(s.market, L"RIO", L"$OHLCvs");
  Opened<QVStoreOHLCvWebUpdateDlg> a(s.bhp, dir.path(), t0);
  Opened<QVStoreOHLCvWebUpdateDlg> b(rio, dir.path(), t0);
  Opened<QVStoreWebIndexUpdateDlg> idx(s.spx, dir.path(), t0);
  // The three monitors are stopped first, so that no scan of the shared folder touches the
  // controls while they are compared.
  for (auto* d : {&a.dlg, &b.dlg}) d->ManageOHLCvPump(0);
  idx.dlg.ManageIndexDSetPump(0);
  // one clipboard for the three
  b.dlg.clipboard = &a.clip;
  idx.dlg.clipboard = &a.clip;
  // These values exist only in the controls and have not been stored, so the copy below shows that
  // the clipboard block is filled from what the user sees.
  a.fc->texts[kWildcard] = L"<stockcode>_daily.csv";
  a.fc->texts[kPageURL] = L"https://example.org/<stockcode>";
  a.fc->texts[kFolder] = L"/not/copied";
  a.fc->checks[kAutoScan] = true;
  ChooseStyle(*a.fc, L"MarketWatch-CSV");
  a.dlg.OnCommand(kCopy);
  // The block carries the dialog class as its name and the kind word as its value; the kind word
  // is what the paste button shows.
  EXPECT_EQ(a.clip.block.c_name(), std::wstring(L"QVStoreOHLCvWebUpdateDlg"));
  EXPECT_EQ(std::wstring(a.clip.block.c_wstr()), L"WebUpdate");
  // The folder, last update and file name stay with their own set: pasting them would change what
  // the other dialog counts as new.
  EXPECT_FALSE(a.clip.block.Exists(L"DownloadDir"));
  EXPECT_FALSE(a.clip.block.Exists(L"LastUpdate"));
  EXPECT_FALSE(a.clip.block.Exists(L"Filename"));
  EXPECT_EQ(b.dlg.PasteText(), L"Paste - WebUpdate");
  EXPECT_TRUE(b.dlg.MenuEnabled(kPaste));
  b.dlg.OnCommand(kPaste);
  EXPECT_EQ(b.fc->texts[kWildcard], L"<stockcode>_daily.csv");
  EXPECT_EQ(b.fc->texts[kPageURL], L"https://example.org/<stockcode>");
  EXPECT_TRUE(b.fc->checks[kAutoScan]);
  // The style travels as text and is looked up in the receiving list, so the two lists need not
  // have the entry at the same position.
  EXPECT_EQ(b.fc->combos[kStyle].texts[b.fc->combos[kStyle].sel], L"MarketWatch-CSV");
  EXPECT_NE(b.fc->texts[kFolder], L"/not/copied");
  // an OHLCv block is refused by the index dialog, and an index block by an OHLCv dialog
  EXPECT_FALSE(idx.dlg.MenuEnabled(kPaste));
  // A refused paste must leave the controls untouched, even when the command arrives although its
  // menu entry is disabled.
  const std::wstring before = idx.fc->texts[kWildcard];
  idx.dlg.OnCommand(kPaste);
  EXPECT_EQ(idx.fc->texts[kWildcard], before);
  idx.fc->texts[kWildcard] = L"SPX*.csv";
  idx.dlg.OnCommand(kCopy);
  EXPECT_EQ(std::wstring(a.clip.block.c_wstr()), L"WebUpdateIndex");
  EXPECT_TRUE(a.clip.block.Exists(L"Wildcard4IndexDSets"));
  // The button still names the kind found on the clipboard, so the user can see why the paste is
  // not available.
  EXPECT_EQ(b.dlg.PasteText(), L"Paste - WebUpdateIndex");
  EXPECT_FALSE(b.dlg.MenuEnabled(kPaste));
  b.dlg.OnCommand(kPaste);
  EXPECT_EQ(b.fc->texts[kWildcard], L"<stockcode>_daily.csv");
}

// ---- the data page -----------------------------------------------------------------------------

TEST(WebUpdatePage, AddressTable) {
  // One row is one press of the page button: the code and kind of the set, the address typed in,
  // the answer to a question if one is expected, and what must be opened or refused.
  struct Row {
    bool index;
    const wchar_t* code;
    const wchar_t* templ;
    const char* asks;  // "": no question; "yes"/"no": asked, answered so
    const wchar_t* opened;  // null: nothing opened
    bool refused;
  };
  // The code counts as present when a placeholder supplied it or when the text already holds it,
  // as in /BHP/home. In "A&B" the ampersand becomes %26, or it would begin a new query parameter.
  // <stockcode> means nothing to the index dialog, so that row is asked about. The file address
  // and the program path are refused even though they hold the placeholder.
  const Row rows[] = {
      {false, L"BHP", L"https://finance.example/q?s=<StockCode>&x=1", "", L"https://finance.example/q?s=BHP&x=1", false},
      {false, L"BHP", L"https://finance.example/", "no", nullptr, false},
      {false, L"BHP", L"https://finance.example/", "yes", L"https://finance.example/", false},
      {false, L"BHP", L"https://finance.example/BHP/home", "", L"https://finance.example/BHP/home", false},
      {false, L"A&B", L"https://finance.example/q?s=<stockcode>", "", L"https://finance.example/q?s=A%26B", false},
      {false, L"BHP", L"file:///etc/passwd?<stockcode>", "", nullptr, true},
      {false, L"BHP", L"/usr/bin/xterm <stockcode>", "", nullptr, true},
      {true, L"SPX", L"https://fred.example/series/<IndexCode>", "", L"https://fred.example/series/SPX", false},
      {true, L"SPX", L"https://fred.example/series/<stockcode>", "no", nullptr, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(u8(row.templ));
    Store s;
    TempDir dir;
    EventLog events;
    QevmsgField set = Store::Set(s.market, row.code, row.index ? L"$IndexDSet" : L"$OHLCvs");
    DownloadingOpener opener(0, dir.path());
    // The two dialog kinds give unrelated Opened types, so the shared steps are in a generic
    // lambda that either branch below can call.
    auto run = [&](auto& o) {
      o.dlg.opener = &opener;
      o.fc->texts[kPageURL] = row.templ;
      // An answer is queued only for rows that expect a question, and the count checked after the
      // command catches a question that is asked without need.
      if (*row.asks) o.ask.Push(std::string(row.asks) == "yes" ? AskAnswer::Yes : AskAnswer::No);
      o.dlg.OnCommand(kOpenURL);
      EXPECT_EQ(o.ask.Asked().size(), *row.asks ? 1u : 0u);
      if (*row.asks) {
        // The caption names the placeholder of the dialog's own kind, which tells the user what to
        // put into the address.
        EXPECT_EQ(o.ask.Asked()[0].caption, std::wstring(row.index ? L"<IndexCode>=" : L"<StockCode>=") + row.code);
        EXPECT_EQ(o.ask.Asked()[0].text,
                  L"\"" + std::wstring(row.code) + L"\" sequence does not exist in URL\nDo you wish to continue?");
      }
    };
    const std::time_t t0 = std::time(nullptr);
    if (row.index) {
      Opened<QVStoreWebIndexUpdateDlg> o(set, dir.path(), t0);
      run(o);
    } else {
      Opened<QVStoreOHLCvWebUpdateDlg> o(set, dir.path(), t0);
      run(o);
    }
    if (row.opened) {
      ASSERT_EQ(opener.opened.size(), 1u);
      EXPECT_EQ(opener.opened[0], row.opened);
    } else {
      EXPECT_TRUE(opener.opened.empty());
    }
    EXPECT_TRUE(opener.files.empty());
    // A refusal shows up in the event log only, so it is recognised by its error class and by the
    // start and end of the message around the address.
    bool refusal = false;
    for (const auto& e : events.Entries())
      refusal = refusal || (e.cls == Zypevent::kError && e.message.rfind(L"Address[", 0) == 0 &&
                            e.message.find(L"] is not opened") != std::wstring::npos);
    EXPECT_EQ(refusal, row.refused);
  }
}

// ---- the monitor and the chain -------------------------------------------------------------------

// A download from the local server, detected by the monitor, offered, imported with auto-scan.
template <class Dlg>
void EndToEnd(QevmsgField& set, const std::string& file, const std::string& csv, const std::wstring& style,
              const wchar_t* pageTemplate, int y, int m, int d, double close) {
  // These helpers are declared before the dialog and so outlive it; the dialog keeps a pointer to
  // the opener and is registered with the peer's hub.
  Peer peer;
  TempDir dir;
  EventLog events;
  // The page path is built from the set's name, so the template's placeholder has to resolve to
  // the same code: for BHP, /page/<stockcode> becomes /page/BHP, whose link leads to the file.
  LocalServer server({{"/page/" + u8(set.c_name()), "<html><a href=\"/files/" + file + "\">csv</a></html>"},
                      {"/files/" + file, csv}},
                     4);
  DownloadingOpener opener(server.port(), dir.path());
  const std::time_t t0 = std::time(nullptr);
  // Opened without its controls, because the clock, the opener and the hub registration have to be
  // in place before OnInitDialog starts the monitor.
  Opened<Dlg> o(set, dir.path(), t0, false, [&](Dlg& dl) {
    dl.SettingsBlock().DeclareItem(L"AutoScan", QevmsgData(std::int32_t(1)), 1);
    dl.SettingsBlock().DeclareItem(L"StockDPageURL",
                                   QevmsgData(L"http://127.0.0.1:" + std::to_wstring(server.port()) + pageTemplate), 1);
  });
  // now moves on: the download's stamp is not in the future
  o.dlg.clock = [] { return plat::ole_now() + 5.0 / 86400; };
  o.dlg.opener = &opener;
  peer.hub->RegisterTarget(&o.dlg, -127);
  int imports = 0;
  o.dlg.runImport = [&](ImportDialogModel& im) {
    ++imports;
    EXPECT_EQ(im.ImportPath(), dir.wpath() + L"/" + w(file));
    EXPECT_EQ(im.Tag(), style);
    // Drives the import dialog without a view, in the order a user would: fill it, parse the file,
    // then save what was parsed.
    im.OnInitDialog();
    im.OnBnClickedParse();
    im.OnBnClickedSave();
    return im.BarsUpdated() > 0 ? 1 : 2;
  };
  o.dlg.Attach(*o.fc, o.ask);
  o.dlg.OnInitDialog();
  ASSERT_TRUE(peertest::WaitUntil([&] { return o.dlg.Watching(); }));
  ChooseStyle(*o.fc, style);
  // ChooseStyle changes only the control; this call is the notice a real list would send, after
  // which the dialog works with the new format.
  o.dlg.OnCboSelChangeImportFormat();
  o.ask.Push(AskAnswer::Yes);  // for the scan's question: the page address holds the code
  o.dlg.OnCommand(kOpenURL);
  ASSERT_EQ(opener.saved.size(), 1u);
  ASSERT_TRUE(RunUntil(o.dlg, [&] { return imports == 1; })) << "posted: " << o.dlg.PostedLog().size();
  const std::vector<int> log = o.dlg.PostedLog();
  ASSERT_GE(log.size(), 3u);
  // The first three messages give the whole chain: the monitor reports a change, auto-scan turns
  // that into a scan, and the answer Yes into an update. Only the start of the log is compared, so
  // later messages do not matter.
  EXPECT_EQ(std::vector<int>(log.begin(), log.begin() + 3), (std::vector<int>{kDownloadsTrigger, kScan, kUpdate}));
  ASSERT_EQ(o.ask.Asked().size(), 1u);
  EXPECT_EQ(o.ask.Asked()[0].caption, dir.wpath() + L"/" + w(file));
  dstore::Bar bar;
  ASSERT_TRUE(ReadDay(set, y, m, d, bar));
  EXPECT_DOUBLE_EQ(bar.close, close);
  // the last update moved to the download, stored by OK with the format and file
  const double taken = o.dlg.LastUpdate();
  // The set was opened with t0 - 1000, so a later value can only come from the stamp of the file
  // that was taken.
  EXPECT_GT(taken, Ole(t0 - 1000));
  ASSERT_TRUE(o.dlg.OnOK());
  EXPECT_EQ(o.dlg.PumpId(), 0u);
  EXPECT_DOUBLE_EQ(QevmsgField(o.dlg.SettingsBlock().SelectObject(L"LastUpdate")).c_double(), taken);
  EXPECT_EQ(std::wstring(QevmsgField(o.dlg.SettingsBlock().SelectObject(L"Format")).c_wstr()), style);
  EXPECT_TRUE(events.Errors().empty()) << u8(events.Errors().front());
  peer.hub->RemoveTarget(&o.dlg);
}

TEST(WebUpdateChain, OHLCvDownloadToSavedBars) {
  Store s;
  // The close expected is that of the second row, so the import has to get past the header line
  // and the first day.
  EndToEnd<QVStoreOHLCvWebUpdateDlg>(s.bhp, "BHP.csv",
                                     "Date,Open,High,Low,Close,Adj Close,Volume\n"
                                     "2024-01-02,40.1,41.2,39.9,40.5,40.5,1200\n"
                                     "2024-01-03,40.5,42.0,40.0,41.75,41.75,1500\n",
                                     L"Yahoo-CSV", L"/page/<stockcode>", 2024, 1, 3, 41.75);
}

// The index twin with its built-in FRED template.
TEST(WebUpdateChain, IndexDownloadThroughTheFredTemplate) {
  Store s;
  // This format has one value for each day and no open, high or low; that value is expected back
  // as the close of the day's bar.
  EndToEnd<QVStoreWebIndexUpdateDlg>(s.spx, "SPX.csv",
                                     "DATE,SP500\n2024-01-02,4742.83\n2024-01-03,4704.81\n",
                                     L"FRED-Simple-CSV", L"/page/<IndexCode>", 2024, 1, 3, 4704.81);
}

// A new user's download folder does not exist until a browser makes it: the dialog opens on it
// without a report and finds nothing; a folder the user chose that is missing is reported.
TEST(WebUpdateDialog, AMissingDownloadFolderIsReportedOnlyWhenTheUserChoseIt) {
  Peer peer;
  Store s;
  TempDir home;
  EventLog events;
  const std::time_t t0 = std::time(nullptr) - 10;
  // Copied into a string before HOME is changed, because the text getenv points to may not outlast
  // a setenv.
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.path().c_str(), 1);
  ::unsetenv("XDG_DOWNLOAD_DIR");
  // With XDG_DOWNLOAD_DIR unset, the default download folder is the one below HOME; it is
  // deliberately not created here.
  const fs::path downloads = home.path() / "Downloads";
  ASSERT_FALSE(fs::exists(downloads));
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "a folder the user chose" : "the default folder");
    const fs::path folder = chosen ? home.path() / "Chosen" : downloads;
    // The log is shared by both passes, so its length is noted to tell whether this opening has
    // added anything.
    const std::size_t before = events.Entries().size();
    // the set keeps the folder of the first opening: each opening stores its own
    Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, folder, t0, false, [&](QVStoreOHLCvWebUpdateDlg& d) {
      d.SettingsBlock().DeclareItem(L"DownloadDir", QevmsgData(w(folder.string())), 1);
    });
    peer.hub->RegisterTarget(&o.dlg, -127);
    o.dlg.Attach(*o.fc, o.ask);
    o.dlg.OnInitDialog();
    if (chosen) {
      // The report follows from the attempt to use the folder and need not be there when
      // OnInitDialog returns, so the test waits for it.
      EXPECT_TRUE(peertest::WaitUntil([&] { return events.Has(L"[" + w(folder.string()) + L"] directory access failure"); }));
    } else {
      EXPECT_EQ(0u, o.dlg.PumpId()) << "a monitor on a folder that is not there";
      o.dlg.OnCommand(kScan);
      // On the default folder neither the opening nor a scan ordered by hand may add an entry; the
      // folder is simply treated as empty.
      EXPECT_EQ(before, events.Entries().size()) << events.Entries().back().message;
      EXPECT_EQ(L"", o.fc->texts[kStatus]);
    }
    // Ends the monitor before the target is removed and the dialog destroyed, as the next pass
    // opens a new dialog on the same set.
    o.dlg.ManageOHLCvPump(0);
    peer.hub->RemoveTarget(&o.dlg);
  }
  ::setenv("HOME", oldHome.c_str(), 1);
}

TEST(WebUpdateMonitor, LifecycleAndFailures) {
  Peer peer;
  Store s;
  TempDir dir;
  EventLog events;
  const std::time_t t0 = std::time(nullptr);
  {
    // an empty folder text starts no monitor
    Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, dir.path(), t0, false, [](QVStoreOHLCvWebUpdateDlg& d) {
      // The 1 replaces the folder that Opened has just stored, leaving the monitor with nothing to
      // watch.
      d.SettingsBlock().DeclareItem(L"DownloadDir", QevmsgData(L""), 1);
    });
    peer.hub->RegisterTarget(&o.dlg, -127);
    o.dlg.Attach(*o.fc, o.ask);
    o.dlg.OnInitDialog();
    EXPECT_EQ(o.dlg.PumpId(), 0u);
    peer.hub->RemoveTarget(&o.dlg);
  }
  {
    // a folder that cannot be watched ends the monitor for the dialog's life
    Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, dir.path(), t0, false, [&](QVStoreOHLCvWebUpdateDlg& d) {
      d.SettingsBlock().DeclareItem(L"DownloadDir", QevmsgData(dir.wpath()), 1);
    });
    peer.hub->RegisterTarget(&o.dlg, -127);
    o.dlg.Attach(*o.fc, o.ask);
    o.dlg.OnInitDialog();
    // The folder is good at first, which shows that this dialog can start a monitor; the failure
    // further down is then due to the changed folder alone.
    ASSERT_NE(o.dlg.PumpId(), 0u);
    o.dlg.ManageOHLCvPump(0);
    // Hands the folder and wildcard directly to the dialog, past the controls, while no monitor is
    // running to read them.
    o.dlg.SetTexts(dir.wpath() + L"/missing", L"*.csv");
    o.dlg.ManageOHLCvPump(1);
    ASSERT_TRUE(peertest::WaitUntil([&] { return o.dlg.MonitorFailed(); }));
    // The failure flag and the end of the pump are waited for separately, since the flag may be
    // seen before the pump's number is cleared.
    ASSERT_TRUE(peertest::WaitUntil([&] { return o.dlg.PumpId() == 0; }));
    bool reported = false;
    for (const auto& e : events.Entries())
      if (e.message == L"FindFirstChangeNotification() failed") {
        reported = true;
        // Checked before the second line is read: an ASSERT stops the test here, while an EXPECT
        // would go on to read past a shorter list.
        ASSERT_EQ(e.lines.size(), 2u);
        EXPECT_EQ(e.lines[1], L"Download folder[" + dir.wpath() + L"/missing]");
        EXPECT_EQ(e.module, L"QVStoreOHLCvWebUpdateDlg::RunBulkOHLCvEoD");
      }
    EXPECT_TRUE(reported);
    // The folder is good again, yet the pump must stay at 0: after a failure, asking for a monitor
    // has no effect on this dialog.
    o.dlg.SetTexts(dir.wpath(), L"*.csv");
    o.dlg.ManageOHLCvPump(1);
    EXPECT_EQ(o.dlg.PumpId(), 0u);
    peer.hub->RemoveTarget(&o.dlg);
  }
  {
    // the folder removed under a running monitor: the scan's failure ends it
    TempDir gone;
    Opened<QVStoreWebIndexUpdateDlg> o(s.spx, gone.path(), t0, false);
    peer.hub->RegisterTarget(&o.dlg, -127);
    o.dlg.Attach(*o.fc, o.ask);
    o.dlg.OnInitDialog();
    ASSERT_TRUE(peertest::WaitUntil([&] { return o.dlg.Watching(); }));
    // Removed only once the watch is in place, so that the failure comes from a monitor that is
    // already running and not from its start.
    fs::remove_all(gone.path());
    ASSERT_TRUE(peertest::WaitUntil([&] { return o.dlg.MonitorFailed(); }));
    EXPECT_TRUE(events.Has(L"[" + w(gone.path().string()) + L"] directory access failure"));
    bool advised = false;
    // The advice lines are searched in every entry, because other events may have been logged
    // before and after the failure.
    for (const auto& e : events.Entries())
      for (const auto& a : e.advice)
        advised = advised || a == L"Automatic Single IndexDSet update sequences abandoned until manually restarted";
    EXPECT_TRUE(advised);
    peer.hub->RemoveTarget(&o.dlg);
  }
}

// A file being written is offered only once it is closed; its ".part" name never matches.
TEST(WebUpdateMonitor, OffersAFileOnlyWhenItsWriterClosesIt) {
  Peer peer;
  Store s;
  TempDir dir;
  const std::time_t t0 = std::time(nullptr);
  Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, dir.path(), t0, false);
  // The files are stamped as they are written, after t0, so the clock has to run ahead of them or
  // they would count as coming from the future.
  o.dlg.clock = [] { return plat::ole_now() + 5.0 / 86400; };
  peer.hub->RegisterTarget(&o.dlg, -127);
  o.dlg.Attach(*o.fc, o.ask);
  o.dlg.OnInitDialog();
  ASSERT_TRUE(peertest::WaitUntil([&] { return o.dlg.Watching(); }));
  {
    std::ofstream out(dir.path() / "BHP-1.csv");
    // The flush puts the bytes into the file while it stays open, so the folder sees a change
    // without a close.
    out << "2024-01-02,1,2,0.5,1.5,1.5,100\n" << std::flush;
    // the writer holds it open: its changes bring no scan; another file's close does, and the
    // open one is passed over
    ASSERT_FALSE(o.dlg.WaitPosted(300));
    // Write closes its file before it returns, and that close triggers the scan. BHP-1.csv matches
    // the wildcard as well but is still open, which leaves a count of 1.
    dir.Write("BHP-2.csv");
    ASSERT_TRUE(o.dlg.WaitPosted(peertest::kBoundMs));
    // Auto-scan is off here, so the notice updates the count and the status but posts no scan and
    // asks no question.
    EXPECT_EQ(o.dlg.DispatchPosted(), std::vector<int>{kDownloadsTrigger});
    EXPECT_EQ(o.dlg.Pending(), 1);
  }
  // Leaving the block above closed BHP-1.csv, and that alone must bring the second notice, with
  // both files now counted.
  ASSERT_TRUE(o.dlg.WaitPosted(peertest::kBoundMs));
  EXPECT_EQ(o.dlg.DispatchPosted(), std::vector<int>{kDownloadsTrigger});
  EXPECT_EQ(o.dlg.Pending(), 2);
  EXPECT_EQ(o.fc->texts[kStatus], L"2 Updates Available");
  peer.hub->RemoveTarget(&o.dlg);
}

// The monitor scans while the user-interface thread keeps changing the texts it reads.
TEST(WebUpdateMonitor, ScansWhileTheTextsChange) {
  Peer peer;
  Store s;
  TempDir dir;
  const std::time_t t0 = std::time(nullptr);
  Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, dir.path(), t0, false);
  o.dlg.clock = [] { return plat::ole_now() + 5.0 / 86400; };
  peer.hub->RegisterTarget(&o.dlg, -127);
  o.dlg.Attach(*o.fc, o.ask);
  o.dlg.OnInitDialog();
  ASSERT_TRUE(peertest::WaitUntil([&] { return o.dlg.Watching(); }));
  // Tells the writer to stop once the edits are done; it is atomic because the two threads share
  // it without a lock.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Seven names are written over and over, so the folder changes all the time but stays small;
    // the upper limit ends the thread even if done is never set.
    for (int i = 0; !done && i < 2000; ++i) dir.Write("BHP-" + std::to_string(i % 7) + ".csv");
  });
  for (int i = 0; i < 1000; ++i) {
    o.fc->texts[kWildcard] = i % 2 ? L"<stockcode>-*.csv" : L"*.txt";
    // With or without the closing slash the text names the same directory, so the edits force the
    // monitor to take in new texts without ever giving it a folder that cannot be read.
    o.fc->texts[kFolder] = dir.wpath() + (i % 2 ? L"" : L"/");
    o.dlg.OnEdit(kWildcard);
  }
  done = true;
  // The writer is joined before the clock is read, so the time measured covers only the stopping
  // of the monitor.
  writer.join();
  const auto start = std::chrono::steady_clock::now();
  o.dlg.ManageOHLCvPump(0);
  // The stop has to come back promptly even in the middle of a scan; two seconds is a generous
  // limit that still shows a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(o.dlg.PumpId(), 0u);
  EXPECT_FALSE(o.dlg.MonitorFailed());
  peer.hub->RemoveTarget(&o.dlg);
}

// The file-name question of C-Update, and the import seated on this dialog's block and folder.
TEST(WebUpdateDialog, UpdateAsksForAFileNameWithoutTheCode) {
  Store s;
  TempDir dir;
  const std::time_t t0 = std::time(nullptr);
  Opened<QVStoreOHLCvWebUpdateDlg> o(s.bhp, dir.path(), t0);
  o.dlg.ManageOHLCvPump(0);
  int runs = 0;
  o.dlg.runImport = [&](ImportDialogModel& im) {
    ++runs;
    // The import dialog must arrive with a usable settings block and the name of this set, since
    // it parses and saves on their behalf.
    EXPECT_TRUE(im.SettingsBlock().IsField());
    EXPECT_EQ(im.DataSetName(), L"BHP");
    return 1;
  };
  // typing a name does not enable the button until the next refresh
  EXPECT_FALSE(o.fc->enabled[kUpdate]);
  o.fc->texts[kFilename] = dir.wpath() + L"/prices.csv";
  EXPECT_FALSE(o.fc->enabled[kUpdate]);
  // A wildcard that matches nothing: the edit then only refreshes the buttons, with no download
  // found that could replace the typed name.
  o.fc->texts[kWildcard] = L"*.none";
  o.dlg.OnEdit(kWildcard);
  EXPECT_TRUE(o.fc->enabled[kUpdate]);
  o.ask.Push(AskAnswer::No);
  // "prices.csv" does not contain BHP, so the question comes up; No ends the command before the
  // import is run.
  o.dlg.OnCommand(kUpdate);
  ASSERT_EQ(o.ask.Asked().size(), 1u);
  EXPECT_EQ(o.ask.Asked()[0].caption, L"<StockCode>=BHP");
  EXPECT_EQ(o.ask.Asked()[0].text, L"\"BHP\" sequence does not exist in filename\nDo you wish to continue?");
  EXPECT_EQ(runs, 0);
  o.ask.Push(AskAnswer::Yes);
  ChooseStyle(*o.fc, L"Yahoo-CSV");
  o.dlg.OnCommand(kUpdate);
  EXPECT_EQ(runs, 1);
  // The update stores the file name and the format in the block at once, without waiting for OK.
  EXPECT_EQ(std::wstring(QevmsgField(o.dlg.SettingsBlock().SelectObject(L"Filename")).c_wstr()),
            dir.wpath() + L"/prices.csv");
  EXPECT_EQ(std::wstring(QevmsgField(o.dlg.SettingsBlock().SelectObject(L"Format")).c_wstr()), L"Yahoo-CSV");
}


// Parser management refills the list and keeps the format, else the remembered entry; a file
// chosen with "..." enables C-Update at once.
TEST(WebUpdateDialog, ManageParsersAndChooseFile) {
  Store s;
  TempDir dir;
  const std::time_t t0 = std::time(nullptr);
  Opened<QVStoreWebIndexUpdateDlg> o(s.spx, dir.path(), t0);
  o.dlg.ManageIndexDSetPump(0);
  std::wstring title;
  // Takes the place of the format management dialog and adds one entry to the folder it is given,
  // which the refilled list must then show after the first.
  o.dlg.runManage = [&](QevmsgField& folder, const std::wstring& t) {
    title = t;
    QevmsgField entry(folder.DeclareItem(L"Another-CSV"));
    entry.r_Attr().DeclareItem(L"Parse", QevmsgData(L"<YYYY>-<MM>-<DD>,<Index>"), 1);
    return 1;
  };
  ChooseStyle(*o.fc, L"FRED-Simple-CSV");
  o.dlg.OnCommand(kManage);
  EXPECT_EQ(title, L"IndexDSet Parsing - Period Formats Management Dialog");
  EXPECT_EQ(o.fc->combos[kStyle].texts, (std::vector<std::wstring>{L"FRED-Simple-CSV", L"Another-CSV"}));
  // the format ("Yahoo-BTC") is no entry: the remembered position stays selected
  EXPECT_EQ(o.fc->combos[kStyle].sel, 0);
  EXPECT_EQ(o.dlg.Format(), L"FRED-Simple-CSV");
  // Only the control is moved and the dialog is not told, so its format is still FRED-Simple-CSV;
  // refilling the list must go by that format and not by the position shown.
  o.fc->combos[kStyle].sel = 1;
  o.dlg.OnCommand(kManage);
  EXPECT_EQ(o.fc->combos[kStyle].sel, 0) << "the format chosen before is selected again";

  // The path is filled in and true means that a file was chosen. No such file is created, so the
  // button depends on the name alone.
  o.dlg.chooseFile = [&](std::wstring& path) {
    path = dir.wpath() + L"/SPX-manual.csv";
    return true;
  };
  EXPECT_FALSE(o.fc->enabled[kUpdate]);
  o.dlg.OnCommand(kBrowseFile);
  EXPECT_EQ(o.fc->texts[kFilename], dir.wpath() + L"/SPX-manual.csv");
  EXPECT_TRUE(o.fc->enabled[kUpdate]);
}

}  // namespace
}  // namespace wutest
