// The index and OHLCv data-set dialogs: defaults and upgrades, the ASX link rewrite, the Test
// buttons' addresses and what they may open, the settings block, the erase, and OK.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "dialogs/frame/fakecontrols.h"
#include "dialogs/sets/dsetdlgs.h"
#include "halvex/event.h"
#include "halvex/store.h"
#include "peer/testing/peertest.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// Records addresses by the way they would have been opened, so the tests can count them without
// starting a browser or a viewer. The comma expression stores the address and then reports
// success.
struct Opened : AddressOpener {
  std::vector<std::wstring> web, app, files;
  bool OpenWeb(const std::wstring& u) override { return web.push_back(u), true; }
  bool PostToApp(const std::wstring& u) override { return app.push_back(u), true; }
  bool OpenFile(const std::wstring& p) override { return files.push_back(p), true; }
};

// Stands in for the system clipboard. Reading needs both flags: the format must be on offer and
// this process must have copied a block, so a test can set one without the other.
struct FakeClipboard : SettingsClipboard {
  bool registered = false;  // this process has copied a block
  bool offered = false;     // the clipboard holds the format
  QevmsgField held{L""};
  void Copy(const wchar_t* name, const wchar_t* kind, const QevmsgField& settings) override {
    registered = offered = true;
    // The block carries the dialog's name as its own name and the kind as its value, with the
    // settings below it. The paste tests rely on both to tell one dialog's block from another's.
    held = QevmsgField(name, QevmsgData(kind));
    held.r_Desc() += settings.r_Desc();
  }
  bool Read(QevmsgField& block) override {
    if (!registered || !offered) return false;
    block = held;
    return true;
  }
};

// A market with its currency, a folder and one stock with two price records.
struct Market {
  QevmsgField root{L"Store"};
  QevmsgField market, folder, stock;
  // Builds Store / ASX / Banks / XYZ. The currency sits in the market's attributes, two levels
  // above the stock, so a dialog showing AUD must have found it by way of the market.
  Market() {
    market.Seat(root.DeclareItem(L"ASX"));
    market.r_Attr().DeclareItem(L"$Market");
    QevmsgField config = market.r_Attr().DeclareItem(L"Config");
    config.DeclareItem(L"CurrencyCode", QevmsgData(L"AUD"));
    folder.Seat(market.DeclareItem(L"Banks"));
    stock.Seat(folder.DeclareItem(L"XYZ"));
    stock.DeclareItem(L"20240102", QevmsgData(1.0));
    stock.DeclareItem(L"20240103", QevmsgData(2.0));
  }
};

// Holds one dialog with its fakes. The dialog is declared after the market, opener, clipboard and
// asker it uses, so it is destroyed before them.
template <class Dlg>
struct Rig {
  Market m;
  Opened opened;
  FakeClipboard clip;
  ScriptedAsker asker;
  std::unique_ptr<Dlg> dlg;
  std::unique_ptr<FakeControls> fc;
  explicit Rig(std::function<void(QevmsgField&)> prepare = {}) {
    // Runs before the dialog exists, so a test can store old or unusual attributes for the opening
    // to find.
    if (prepare) prepare(m.stock);
  }
  // The folder path decides whether the code box can be edited: left empty, the box is disabled.
  void Open(const std::wstring& folder = L"") {
    dlg = std::make_unique<Dlg>(m.folder, &m.stock);
    dlg->opener = &opened;
    dlg->clipboard = &clip;
    dlg->m_folderPath = folder;
    // The controls are built from the dialog's definition, so the dialog comes first, and they
    // must be attached before OnInitDialog fills them.
    fc = std::make_unique<FakeControls>(&dlg->Def());
    dlg->Attach(*fc, asker);
    dlg->OnInitDialog();
  }
};

// Opening changes the stored attributes at once: the old name key moves to DSetName, Overwrite
// goes and absent keys get placeholders. The currency differs, as it reaches the control but stays
// empty in the node.
TEST(DSetDialogs, OpeningDeclaresDefaultsUpgradesOldKeysAndTakesTheMarketCurrency) {
  Rig<QVStoreOHLCvsetDlg> r([](QevmsgField& s) {
    s.r_Attr().DeclareItem(L"StockName", QevmsgData(L"Xyz Ltd"));
    s.r_Attr().DeclareItem(L"Overwrite", QevmsgData(std::int32_t{1}));
  });
  r.Open();
  QevmsgAttr& a = r.m.stock.r_Attr();
  EXPECT_FALSE(a.Exists(L"StockName"));
  EXPECT_FALSE(a.Exists(L"Overwrite"));
  EXPECT_STREQ(a.SelectItem(L"DSetName").c_wstr(), L"Xyz Ltd");
  EXPECT_STREQ(a.SelectItem(L"ExchangeCode").c_wstr(), L"<Exchange>");
  EXPECT_STREQ(a.SelectItem(L"StockComments").c_wstr(), L"<Stock comments>");
  EXPECT_EQ(a.SelectItem(L"StockBlog1URL").c_type(), hvx::kWText2);
  EXPECT_EQ(r.fc->texts[2088], L"AUD") << "the market's currency fills an empty one";
  EXPECT_STREQ(a.SelectItem(L"CurrencyCode").c_wstr(), L"") << "stored only by OK";
  EXPECT_EQ(r.fc->texts[2064], L"XYZ");
  EXPECT_EQ(r.fc->title, L"Datastore Market-OHLCvs Configuration Dialog - XYZ");
  EXPECT_FALSE(r.fc->enabled[2064]) << "no folder: the code cannot change";
  // the index dialog's keys and placeholder
  Rig<QVStoreIndexDSetDlg> i([](QevmsgField& s) { s.r_Attr().DeclareItem(L"IndexName", QevmsgData(L"All Ords")); });
  // With a folder given the code box is enabled, the opposite of the stock dialog above.
  i.Open(L"/somewhere");
  EXPECT_TRUE(i.fc->enabled[2064]);
  EXPECT_STREQ(i.m.stock.r_Attr().SelectItem(L"DSetName").c_wstr(), L"All Ords");
  EXPECT_STREQ(i.m.stock.r_Attr().SelectItem(L"ExchangeCode").c_wstr(), L"<Source>");
  EXPECT_NE(std::wstring(i.m.stock.r_Attr().SelectItem(L"IndexStat2URL").c_wstr()).find(L"<IndexCode>"),
            std::wstring::npos);
}

TEST(DSetDialogs, SetDefaultURLsRewritesOnlyAnAsxDataSetsOldLinks) {
  // The host names come from the dialog's own constants, so the expected links follow if those
  // change.
  const std::wstring h = dsethosts::kExchange, f = dsethosts::kForum;
  const std::wstring company = L"https://" + h + L"/markets/company/<stockcode>";
  const std::wstring forum = L"https://" + f + L"/asx/<stockcode>";
  const std::wstring oldShare = L"http://" + h + L"/asx/share-price/<stockcode>";
  struct Case {
    // r1 to r4 are the stored links, in the order first and second blog, first and second
    // statistics page; e1 to e4 are what the matching boxes must show after opening.
    const char* what;
    std::wstring exchange, r1, r2, r3, r4;
    std::wstring e1, e2, e3, e4;
  };
  // The exchange code is spelled asx, ASX and Asx, so the match must ignore case. An old share
  // price link turns into the company page in whichever statistics box holds it, and an empty
  // third box receives that page too. The NYSE row keeps even an old share price link, which shows
  // that the exchange is checked first.
  const Case cases[] = {
      {"old share price in 4", L"asx", forum, L"", L"https://other/x", oldShare, forum, L"", L"https://other/x", company},
      {"old share price in 3", L"ASX", forum, L"", L"http://" + h + L"/share-price/X", L"https://mine", forum, L"",
       company, L"https://mine"},
      {"3 empty takes it", L"Asx", forum, L"", L"", L"https://mine", forum, L"", company, L"https://mine"},
      {"another site in 1 is replaced", L"asx", L"https://blog.example/x", L"", L"x", L"y",
       L"https://" + f + L"/asx/<stockcode>", L"", L"x", L"y"},
      {"a forum address in 2 is rewritten, 1 stays", L"asx", L"https://blog.example/x",
       L"http://" + f + L"/asx/old/<stockcode>", L"x", L"y", L"https://blog.example/x", forum, L"x", L"y"},
      {"another exchange: nothing", L"NYSE", L"https://blog.example/x", L"", L"", oldShare, L"https://blog.example/x",
       L"", L"", oldShare},
  };
  for (const Case& c : cases) {
    Rig<QVStoreOHLCvsetDlg> r([&](QevmsgField& s) {
      QevmsgAttr& a = s.r_Attr();
      a.DeclareItem(L"ExchangeCode", QevmsgData(c.exchange));
      a.DeclareItem(L"StockBlog1URL", QevmsgData(c.r1));
      a.DeclareItem(L"StockBlog2URL", QevmsgData(c.r2));
      a.DeclareItem(L"StockStat1URL", QevmsgData(c.r3));
      a.DeclareItem(L"StockStat2URL", QevmsgData(c.r4));
    });
    // Opening alone triggers the rewrite; no button is pressed.
    r.Open();
    EXPECT_EQ(r.fc->texts[2068], c.e1) << c.what;
    EXPECT_EQ(r.fc->texts[2072], c.e2) << c.what;
    EXPECT_EQ(r.fc->texts[2082], c.e3) << c.what;
    EXPECT_EQ(r.fc->texts[2085], c.e4) << c.what;
  }
}

// The code is percent-encoded before it replaces the placeholder, whatever the placeholder's case.
// A&B=1 becomes A%26B%3D1 and stays one query value; in ../x y the slash and the space are
// encoded, so the code remains a single path segment.
TEST(DSetDialogs, TestButtonsPutTheEncodedCodeIntoReferencesOneToFourOnly) {
  struct Case {
    const char* what;
    const wchar_t* code;
    const wchar_t* ref1;
    const wchar_t* opened;
  };
  const Case cases[] = {
      {"capitals", L"XYZ", L"https://f.example/asx/<STOCKCODE>", L"https://f.example/asx/XYZ"},
      {"twice, both cases", L"XYZ", L"https://f.example/<stockcode>/<StockCode>", L"https://f.example/XYZ/XYZ"},
      {"an empty code leaves the placeholder", L"", L"https://f.example/<stockcode>",
       L"https://f.example/<stockcode>"},
      {"a code cannot add query fields", L"A&B=1", L"https://f.example/q?s=<stockcode>",
       L"https://f.example/q?s=A%26B%3D1"},
      {"nor leave the path", L"../x y", L"https://f.example/<stockcode>", L"https://f.example/..%2Fx%20y"},
  };
  for (const Case& c : cases) {
    Rig<QVStoreOHLCvsetDlg> r;
    // A folder is passed so that the code box is enabled for typing.
    r.Open(L"/folder");
    r.fc->Type(2064, c.code);
    r.fc->Type(2068, c.ref1);
    // Button 2073 opens the address in box 2068.
    r.dlg->OnCommand(2073);
    ASSERT_EQ(r.opened.web.size(), 1u) << c.what;
    EXPECT_EQ(r.opened.web[0], c.opened) << c.what;
  }
  // home and wiki pages open as typed
  Rig<QVStoreOHLCvsetDlg> r;
  // The code is still XYZ here, so the placeholder surviving in the opened address shows that this
  // button makes no replacement.
  r.Open();
  r.fc->Type(2069, L"https://h.example/<stockcode>");
  r.dlg->OnCommand(2075);
  EXPECT_EQ(r.opened.web.back(), L"https://h.example/<stockcode>");
}

TEST(DSetDialogs, StoredAddressesOpenOnlyUnderTheAddressRules) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("dsetaddr-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path doc = dir / "note.pdf", prog = dir / "run.sh", launcher = dir / "x.desktop";
  std::ofstream(doc) << "doc";
  std::ofstream(prog) << "#!/bin/sh";
  std::ofstream(launcher) << "[Desktop Entry]";
  // The script is refused for its execute permission. The launcher gets no such permission, so it
  // has to be refused on other grounds.
  fs::permissions(prog, fs::perms::owner_exec, fs::perm_options::add);
  const std::wstring docW = plat::from_utf8(doc.string());
  struct Case {
    // One address with the answer given to the question, then the number of web pages and files
    // that must have been opened.
    std::wstring address;
    AskAnswer answer;  // OK: no question expected
    int web, files;
  };
  // Web addresses open without a question, while an existing plain file opens only after Yes.
  // Programs, launchers, missing files, relative paths and other schemes are refused without
  // asking.
  const Case cases[] = {
      {L"https://example.com/a", AskAnswer::OK, 1, 0},
      {L"http://example.com/a", AskAnswer::OK, 1, 0},
      {L"javascript:alert(1)", AskAnswer::OK, 0, 0},
      {docW, AskAnswer::Yes, 0, 1},
      {L"file://" + docW, AskAnswer::No, 0, 0},
      {plat::from_utf8(prog.string()), AskAnswer::OK, 0, 0},
      {plat::from_utf8(launcher.string()), AskAnswer::OK, 0, 0},
      {plat::from_utf8((dir / "missing.pdf").string()), AskAnswer::OK, 0, 0},
      {L"relative/file.pdf", AskAnswer::OK, 0, 0},
      {L"smb://host/share", AskAnswer::OK, 0, 0},
  };
  for (const Case& c : cases) {
    Rig<QVStoreIndexDSetDlg> r;
    // An answer is queued only where a question is expected; the count of questions checked below
    // catches one too many or too few.
    if (c.answer != AskAnswer::OK) r.asker.Push(c.answer);
    r.Open();
    r.fc->Type(2085, c.address);
    peertest::TextLog log;
    r.dlg->OnCommand(2086);
    EXPECT_EQ(int(r.opened.web.size()), c.web) << plat::to_utf8(c.address);
    EXPECT_EQ(int(r.opened.files.size()), c.files) << plat::to_utf8(c.address);
    EXPECT_EQ(r.asker.Asked().size(), c.answer == AskAnswer::OK ? 0u : 1u) << plat::to_utf8(c.address);
    // An address refused without a question must leave a report naming the button's handler. A No
    // from the user is a choice, so that row is left out.
    if (c.web == 0 && c.answer == AskAnswer::OK) {
      EXPECT_TRUE(log.Has(L"QVStoreIndexDSetDlg::OnBtnClickedStat2URL")) << plat::to_utf8(c.address) << log.All();
    }
  }
  // Reached even when a check above fails, because EXPECT does not leave the test.
  fs::remove_all(dir);
}

// Copy in one stock dialog, paste into a second one, then try the same block in an index dialog.
// The block's name and kind decide whether Paste is offered and what its menu text says.
TEST(DSetDialogs, TheSettingsBlockIsTakenOnlyByItsOwnDialog) {
  Rig<QVStoreOHLCvsetDlg> stock;
  stock.Open();
  // nothing copied in this process yet: Paste is greyed, even with the format on the clipboard
  stock.clip.offered = true;
  EXPECT_FALSE(stock.dlg->MenuEnabled(32797));
  auto menu = stock.dlg->OnContextMenu(-1, false);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].id, 32796);
  EXPECT_EQ(menu[1].text, L"Paste");
  EXPECT_TRUE(stock.dlg->MenuEnabled(32796));
  // Typed but not confirmed with OK: the copied block must still hold the values from the
  // controls.
  stock.fc->Type(2080, L"NZX");
  stock.fc->Type(2085, L"https://stat.example/<stockcode>");
  stock.dlg->OnCommand(32796);
  EXPECT_STREQ(stock.clip.held.c_name(), L"QVStoreOHLCvsetDlg");
  EXPECT_STREQ(stock.clip.held.c_wstr(), L"OHLCvsConfig");
  EXPECT_STREQ(stock.clip.held.SelectItem(L"StockStat2URL").c_wstr(), L"https://stat.example/<stockcode>");
  menu = stock.dlg->OnContextMenu(-1, false);
  EXPECT_EQ(menu[1].text, L"Paste - OHLCvsConfig");
  EXPECT_TRUE(stock.dlg->MenuEnabled(32797));

  // another stock dialog takes it
  Rig<QVStoreOHLCvsetDlg> other;
  // Sets the flags by hand, as if this process had copied the block, since each Rig has a
  // clipboard of its own.
  other.clip.registered = other.clip.offered = true;
  other.clip.held = stock.clip.held;
  other.Open();
  // The comments are not replaced by the pasted settings, so what was typed must survive.
  other.fc->Type(2067, L"typed comments stay");
  other.dlg->OnCommand(32797);
  EXPECT_EQ(other.fc->texts[2080], L"NZX");
  EXPECT_EQ(other.fc->texts[2085], L"https://stat.example/<stockcode>");
  EXPECT_EQ(other.fc->texts[2067], L"typed comments stay");

  // the index dialog refuses a stock block
  Rig<QVStoreIndexDSetDlg> index;
  index.clip.registered = index.clip.offered = true;
  index.clip.held = stock.clip.held;
  index.Open();
  const std::wstring before = index.fc->texts[2080];
  EXPECT_FALSE(index.dlg->MenuEnabled(32797));
  // Sent although the menu entry is disabled, to show that the command itself refuses a foreign
  // block too.
  index.dlg->OnCommand(32797);
  EXPECT_EQ(index.fc->texts[2080], before);
}

// No and Cancel must both leave the records and the paging callbacks untouched. Yes pages the node
// in, removes its records and pages it out again, keeping the attributes.
TEST(DSetDialogs, EraseAsksThenRemovesTheRecordsThroughThePagingCalls) {
  for (AskAnswer answer : {AskAnswer::No, AskAnswer::Cancel, AskAnswer::Yes}) {
    ZypmsgMgr store(L"Store");
    QevmsgField market = store.DeclareItem(L"ASX");
    QevmsgField stock = market.DeclareItem(L"XYZ");
    stock.r_Attr().DeclareItem(L"DSetName", QevmsgData(L"Xyz Ltd"));
    stock.DeclareItem(L"20240102", QevmsgData(1.0));
    stock.DeclareItem(L"20240103", QevmsgData(2.0));
    std::vector<std::string> calls;
    // Starts at a value that neither the two records nor an empty node would give, so a page-out
    // that never ran cannot pass for one that saw 0.
    std::uint32_t countAtPageOut = 99;
    store.RegisterPaging(
        [&](std::uint64_t pos) {
          calls.push_back("in");
          EXPECT_EQ(pos, stock.GetZypos());
          return 1;
        },
        [&](std::uint64_t pos, bool drop) {
          calls.push_back(drop ? "out+drop" : "out");
          EXPECT_EQ(pos, stock.GetZypos());
          // the cache file is written from the node as it stands now
          countAtPageOut = stock.r_Desc().GetCount();
          return 1;
        });
    QVStoreOHLCvsetDlg dlg(market, &stock);
    dlg.m_store = &store;
    FakeControls fc(&dlg.Def());
    ScriptedAsker asker{answer};
    dlg.Attach(fc, asker);
    dlg.OnInitDialog();
    dlg.OnCommand(2173);
    ASSERT_EQ(asker.Asked().size(), 1u);
    EXPECT_EQ(asker.Asked()[0].caption, L"XYZ");
    EXPECT_EQ(asker.Asked()[0].buttons, AskButtons::YesNoCancel);
    EXPECT_EQ(asker.Asked()[0].icon, AskIcon::Question);
    EXPECT_NE(asker.Asked()[0].text.find(L"remove all OHLCvs data sets?"), std::wstring::npos);
    if (answer != AskAnswer::Yes) {
      EXPECT_EQ(stock.r_Desc().GetCount(), 2u);
      EXPECT_TRUE(calls.empty());
      continue;
    }
    EXPECT_EQ(stock.r_Desc().GetCount(), 0u);
    // The plain "out" also shows that the node was not asked to be dropped.
    EXPECT_EQ(calls, (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(countAtPageOut, 0u);
    EXPECT_STREQ(stock.r_Attr().SelectItem(L"DSetName").c_wstr(), L"Xyz Ltd") << "the attributes stay";
    EXPECT_NE(store.PageState(stock, 0, 0) & 1u, 0u) << "marked modified";
  }
}

TEST(DSetDialogs, OKForANewDataSetRefusesATakenOrHostileCode) {
  Market m;
  // A null data set makes this the dialog for a new one, so OK has to create the item in the
  // folder.
  QVStoreIndexDSetDlg dlg(m.folder, nullptr);
  FakeControls fc(&dlg.Def());
  ScriptedAsker asker;
  dlg.Attach(fc, asker);
  dlg.m_folderPath = L"/x";
  dlg.OnInitDialog();
  peertest::TextLog log;
  // Trimmed and compared without regard to case, this is the XYZ already in the folder.
  fc.Type(2064, L"  xyz ");
  EXPECT_FALSE(dlg.OnOK());
  EXPECT_TRUE(log.Has({L"QVStoreIndexDSetDlg::OnOK", L"IndexDSet name already exists"})) << log.All();
  fc.Type(2064, L"../../etc");
  EXPECT_FALSE(dlg.OnOK());
  // Neither refusal may leave a half-made item behind; the count is still the one stock.
  EXPECT_EQ(m.folder.r_Desc().GetCount(), 1u);
  fc.Type(2064, L" XAO ");
  fc.Type(2066, L"All Ordinaries");
  ASSERT_TRUE(dlg.OnOK());
  QevmsgField added = m.folder.SelectItem(L"XAO");
  ASSERT_TRUE(added.IsField()) << "the code is trimmed";
  EXPECT_STREQ(added.r_Attr().SelectItem(L"DSetName").c_wstr(), L"All Ordinaries");
  // The currency was never typed: the market's value, merely shown on opening, is stored once OK
  // succeeds.
  EXPECT_STREQ(added.r_Attr().SelectItem(L"CurrencyCode").c_wstr(), L"AUD");
}

}  // namespace
