// The bulk end-of-day import into stores whose data sets page in and out of their cache files.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "app/datastore/generator.h"
#include "dialogs/bulk/bulkohlcv.h"
#include "dialogs/bulk/bulkshorts.h"
#include "platform/oledate.h"
#include "platform/testing/longform.h"
#include "dialogs/bulk/tests/bulktest.h"

namespace {

using namespace bulktest;
using qvstest::StoreTest;

constexpr const wchar_t* kTag = L"StockEasy-TXT";  // <Code>,<YYYY><MM><DD>,<Open>,<High>,<Low>,<Close>,<Volume>

std::string Line(const std::string& code, int date, double base) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s,%d,%.2f,%.2f,%.2f,%.2f,%.0f\n", code.c_str(), date, base, base + 2, base - 1,
                base + 1, base * 100);
  return buf;
}

// The bar a file line of Line() gives.
void ExpectBar(const std::string& bytes, double base, const char* what) {
  dstore::Bar b = Decode(bytes);
  EXPECT_DOUBLE_EQ(b.open, base) << what;
  EXPECT_DOUBLE_EQ(b.high, base + 2) << what;
  EXPECT_DOUBLE_EQ(b.low, base - 1) << what;
  EXPECT_DOUBLE_EQ(b.close, base + 1) << what;
  EXPECT_DOUBLE_EQ(b.volume, base * 100) << what;
}

QevmsgField MarketOf(QVStoreCore& pane, std::uint64_t set) {
  QevmsgField at(pane.Store()->Zypos2Object(set));
  while (at.IsField() && !at.r_Attr().Exists(L"$Market")) at.Seat(at.GetParent());
  return at;
}

class BulkOHLCv : public StoreTest {
 protected:
  // Runs the dialog's steps on the start folder: parse the file, save at the level.
  CZURezavParseBulkOHLCvModel& Run(const QevmsgField& start, ZypmsgMgr* store, const fs::path& file, bool overwrite,
                                   int level = DRL_DAILY) {
    model = std::make_unique<CZURezavParseBulkOHLCvModel>(start);
    model->Serialise();
    model->Prepare(store, plat::from_utf8(file.string()), kTag);
    model->OnInitDialog();
    model->SetOverwrite(overwrite);
    model->OnBnClickedRadio(level);
    model->OnBnClickedParse();
    model->OnBnClickedSave();
    return *model;
  }
  std::unique_ptr<CZURezavParseBulkOHLCvModel> model;
};

// One day's file into a generated store of 3,000 sets, half of them paged out, some with short
// positions and splits; saved and reopened between imports. Short form: 600 sets, which still hold
// hundreds of paged-out sets and sets with short positions and splits, the cases a fault would miss.
TEST_F(BulkOHLCv, OneDayIntoThreeThousandSetsKeepsEverythingElse) {
  const fs::path dir = tmp / "G.Kelmqvs";
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(dir);
  qvs::GeneratorOptions o;
  o.countries = 1;
  o.marketsPerCountry = 1;
  o.folderDepth = 3;
  const int sets = vtest::ShortOrLong(600, 3000);
  o.sets = sets;
  o.years = 0;
  o.months = 1;  // December 2025
  o.shortsShare = 0.3;
  o.otherSets = false;
  qvs::GeneratedStore made = qvs::GenerateQVStore(pane, o);
  ASSERT_GT(made.flushed.size(), std::size_t(sets) * 2 / 5);
  pane.SaveAttachmentMgr();

  // Reading a set costs a cache file: a quarter of the sets, and the special codes, are compared.
  auto sampled = [](std::size_t i) { return i % 4 == 0 || i == 5 || i == 9 || i == 11 || i == 13; };
  std::map<std::size_t, Content> before;
  std::size_t withShorts = 0, withSplits = 0, pagedOut = 0;
  for (std::size_t i = 0; i < made.sets.size(); ++i) {
    if (!sampled(i)) continue;
    before[i] = SetContent(pane, made.sets[i]);
    pagedOut += IsPagedOut(pane, made.sets[i]);
    for (auto& [k, v] : before[i]) {
      withShorts += v.size() >= 56;
      withSplits += v.ends_with("+split");
    }
  }
  ASSERT_GT(pagedOut, std::size_t(sets) / 10);
  ASSERT_GT(withShorts, std::size_t(sets) / 3);
  ASSERT_GT(withSplits, std::size_t(sets) / 60);

  // S9 only in lower case, S11 with an impossible date, S13 damaged; S5 twice.
  auto file = [&](int date, double offset) {
    std::string text = "Code,Date,Open,High,Low,Close,Volume\n";
    for (int i = 0; i < sets; ++i) {
      std::string code = "S" + std::to_string(i);
      if (i == 9) code = "s9";
      if (i == 11)
        text += Line(code, 20251332, 1);
      else if (i == 13)
        text += code + "," + std::to_string(date) + ",12.x,1,1,1,1\n";
      else
        text += Line(code, date, offset + i);
      if (i == 5) text += Line(code, date, 7777);
    }
    return text;
  };
  auto skipped = [](int i) { return i == 9 || i == 11 || i == 13; };
  const fs::path newDay = tmp / "new.txt", oldDay = tmp / "old.txt";
  WriteFile(newDay, file(20260102, 1000));
  WriteFile(oldDay, file(20251231, 5000));
  QevmsgField market = MarketOf(pane, made.sets[0]);

  {
    EventLog events;
    CZURezavParseBulkOHLCvModel& m = Run(market, pane.Store(), newDay, false);
    EXPECT_EQ(m.ParsedRows(), sets - 1);  // all codes but three, the second S5, and s9
    EXPECT_EQ(m.ParseErrors(), 3);    // heading, impossible date, damaged line
    EXPECT_EQ(m.Rows().size(), std::size_t(sets) - 2);
    EXPECT_EQ(m.DataSetsUpdated(), sets - 3);
    EXPECT_EQ(m.SaveErrors(), 0);
    EXPECT_EQ(m.ParseStatus(), L"Datasets:" + std::to_wstring(sets - 1) + L" Errors:3");
    EXPECT_EQ(m.SaveStatus(), L"Datasets:" + std::to_wstring(sets - 3));
    EXPECT_EQ(events.Messages(Zypevent::kInfo),
              (std::vector<std::wstring>{L"Parsing errors(=3) encountered",
                                        L"Updated OHLCvs DSets: " + std::to_wstring(sets - 3) + L"(OHLCv) Errors: 0"}));
    ASSERT_FALSE(events.entries.empty());
    EXPECT_EQ(events.entries[0].module, L"CZURezavParseBulkOHLCvDlg::OnBnClickedParse");
    EXPECT_EQ(events.entries[0].advice, (std::vector<std::wstring>{L"Refer list control 'Parsing Error' column for details",
                                                                   L"OHLCvs data sets with errors not updated"}));
    // paged-out sets are paged out again
    for (std::uint64_t pos : made.flushed) ASSERT_TRUE(IsPagedOut(pane, pos));
  }
  Run(market, pane.Store(), oldDay, false);
  EXPECT_EQ(model->DataSetsUpdated(), sets - 3);
  pane.SaveAttachmentMgr();
  pane.SaveCustomState();
  panes.clear();
  CTavrinApp::m_workspace.attachments.Clear();

  QVStoreCore& back = NewPane();
  back.RestoreQVStoreMgr(dir);
  for (auto& [i, expect] : before) {
    SCOPED_TRACE(i);
    Content now = SetContent(back, made.sets[i]);
    if (skipped(int(i))) {
      EXPECT_EQ(now, expect);
      continue;
    }
    const std::wstring day = L"Y2026/M01/D02", dec31 = L"Y2025/M12/D31";
    ASSERT_EQ(now.count(day), 1u);
    ExpectBar(now[day], i == 5 ? 1005 : 1000 + double(i), "new day");
    // Overwrite off: 31 December keeps its stored values and short positions, absent ones filled
    ASSERT_EQ(now.count(dec31), 1u);
    // (a set may lack the day: it gets the file's bar)
    const std::string held = expect.count(dec31) ? expect[dec31] : std::string();
    dstore::Bar want, file;
    want.date = 20251231;
    if (!held.empty()) want = Decode(held);
    file.open = 5000 + double(i), file.high = file.open + 2, file.low = file.open - 1, file.close = file.open + 1;
    file.volume = file.open * 100;
    dstore::MergeBar(want, file, false);
    dstore::Bar got = Decode(now[dec31]);
    EXPECT_TRUE(want.date == got.date && want.open == got.open && want.high == got.high && want.low == got.low &&
                want.close == got.close && want.volume == got.volume && want.hasShorts == got.hasShorts &&
                (!want.hasShorts || (want.shorts == got.shorts && want.share == got.share)));
    EXPECT_EQ(now[dec31].size(), held.empty() ? 44u : held.size());
    for (const wchar_t* k : {L"Y2026/M01/D02", L"Y2026/M01", L"Y2026", L"Y2025/M12/D31"}) {
      now.erase(k);
      expect.erase(k);
    }
    ASSERT_EQ(now, expect);
  }
}

// Month and year bars of paged-out sets, judged against what their caches hold.
TEST_F(BulkOHLCv, MonthlyAndYearlyBarsOfPagedOutSetsFollowTheOverwriteRule) {
  struct Case {
    int level;
    bool overwrite;
    const wchar_t* node;
    bool changed;
  } cases[] = {
      {DRL_MONTHLY, false, L"Y2025/M12", false},
      {DRL_MONTHLY, true, L"Y2025/M12", true},
      {DRL_YEARLY, false, L"Y2025", false},
      {DRL_YEARLY, true, L"Y2025", true},
      {DRL_DAILY, false, L"Y2025/M12/D01", false},
      {DRL_DAILY, true, L"Y2025/M12/D01", true},
  };
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(tmp / "M.Kelmqvs");
  QevmsgField market = MakeMarket(pane);
  const fs::path file = tmp / "eod.txt";
  WriteFile(file, Line("BHP", 20251201, 50));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.overwrite);
    QevmsgField folder = MakeFolder(pane, market, (L"F" + std::to_wstring(c.level) + (c.overwrite ? L"o" : L"")).c_str());
    QevmsgField set = MakeSet(pane, folder, L"BHP",
                              {dstoretest::BarShorts(20251201, 9, 11, 8, 10, 900, 5000, 120),
                               dstoretest::Bar(20251202, 9, 11, 8, 10, 900)});
    // the period bars already held
    QevmsgField year(set.r_Desc().SelectObject(L"Y2025"));
    QevmsgField month(year.r_Desc().SelectObject(L"M12"));
    year.SetData(dstoretest::Record(dstore::Bar{20250101, 1, 3, 0.5, 2, 10000}));
    month.SetData(dstoretest::Record(dstore::Bar{20251201, 4, 6, 3.5, 5, 1000}));
    const std::uint64_t pos = set.GetZypos();
    ASSERT_EQ(pane.PageDatasetOut(pos, true), 0);
    const Content before = SetContent(pane, pos);

    Run(folder, pane.Store(), file, c.overwrite, c.level);
    EXPECT_EQ(model->DataSetsUpdated(), 1);
    EXPECT_TRUE(IsPagedOut(pane, pos));
    Content after = SetContent(pane, pos);
    if (c.changed) {
      ExpectBar(after[c.node], 50, "rewritten");
      EXPECT_EQ(after[c.node].substr(44), before.at(c.node).substr(44)) << "short positions kept";
    }
    else
      EXPECT_EQ(after[c.node], before.at(c.node));
    // no other node made, and the days (with their short positions) kept
    after.erase(c.node);
    Content rest = before;
    rest.erase(c.node);
    EXPECT_EQ(after, rest);
  }
}

// Writes into a paged-out set touch nothing on disk; the Overwrite rule of each written value is
// applied against the stored bars at the next page-in or save, whichever comes first, field by
// field even when imports with Overwrite on and off wrote the same day.
TEST_F(BulkOHLCv, WritesBehindAPagedOutSetAreJudgedAtItsNextPageInOrSave) {
  using dstore::kMissing;
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(tmp / "W.Kelmqvs");
  QevmsgField market = MakeMarket(pane);
  auto bar = [](double o, double h, double l, double c, double v) { return dstore::Bar{0, o, h, l, c, v}; };
  auto date = [](int y, int m, int d) {
    double ole = 0;
    plat::ole_from_parts(y, m, d, 0, 0, 0, ole);
    return ole;
  };
  enum class Then { PageIn, Save, NoCacheFile };
  for (Then then : {Then::PageIn, Then::Save, Then::NoCacheFile}) {
    SCOPED_TRACE(int(then));
    QevmsgField folder = MakeFolder(pane, market, (L"F" + std::to_wstring(int(then))).c_str());
    QevmsgField set = MakeSet(pane, folder, L"BHP",
                              {dstoretest::BarShorts(20251201, 9, 11, 8, 10, 900, 5000, 120),
                               dstoretest::Bar(20251202, kMissing, 11, 8, 10, 0)});
    const std::uint64_t pos = set.GetZypos();
    ASSERT_EQ(pane.PageDatasetOut(pos, true), 0);
    const fs::path cache = *pane.GetItemDiskPath(set);
    if (then == Then::NoCacheFile) {
      // a set whose bars were never written: its own nodes are all there is
      fs::remove(cache);
    }
    const auto stamp = fs::exists(cache) ? fs::last_write_time(cache) : fs::file_time_type{};
    set.Seat(pane.Store()->Zypos2Object(pos));
    ZypmsgMgr* store = pane.Store();
    // 1 Dec: Overwrite on gives High, then Overwrite off fills nothing the cache holds
    DayRecords_WriteInto(store, set, date(2025, 12, 1), bar(kMissing, 70, kMissing, kMissing, kMissing), DRL_DAILY,
                         true);
    DayRecords_WriteInto(store, set, date(2025, 12, 1), bar(1, 2, 0.5, 1.5, 5), DRL_DAILY, false);
    // 2 Dec: Overwrite off fills Open and Volume, then Overwrite on gives Close; a second off
    // write finds Open taken by the first
    DayRecords_WriteInto(store, set, date(2025, 12, 2), bar(50, 52, 49, 51, 5000), DRL_DAILY, false);
    DayRecords_WriteInto(store, set, date(2025, 12, 2), bar(kMissing, kMissing, kMissing, 77, kMissing), DRL_DAILY,
                         true);
    DayRecords_WriteInto(store, set, date(2025, 12, 2), bar(60, 60, 60, 60, 6000), DRL_DAILY, false);
    // 3 Dec: a new day
    DayRecords_WriteInto(store, set, date(2025, 12, 3), bar(3, 4, 2, 3.5, 30), DRL_DAILY, false);

    EXPECT_TRUE(IsPagedOut(pane, pos));
    EXPECT_TRUE(store->PageState(set, 0, 0) & kZypPageModified);
    if (then != Then::NoCacheFile) {
      EXPECT_EQ(fs::last_write_time(cache), stamp) << "nothing written";
    }

    if (then == Then::NoCacheFile) {
      // the cache of a set saved before is gone: its writes alone are not the set, and reading it
      // as empty would let them replace it; it stays paged out, its writes kept, nothing written
      const std::wstring text = Raised([&] { pane.PageDatasetIn(pos); });
      EXPECT_NE(text.find(L"is missing"), std::wstring::npos) << plat::to_utf8(text);
      EXPECT_NE(text.find(plat::from_utf8(cache.string())), std::wstring::npos) << plat::to_utf8(text);
      EXPECT_TRUE(IsPagedOut(pane, pos));
      EXPECT_TRUE(store->PageState(set, 0, 0) & kZypPageModified);
      pane.SaveAttachmentMgr();
      EXPECT_FALSE(fs::exists(cache));
      EXPECT_TRUE(store->PageState(set, 0, 0) & kZypPageModified);
      continue;
    }
    if (then == Then::Save)
      pane.SaveAttachmentMgr();
    else
      pane.PageDatasetIn(pos);
    set.Seat(store->Zypos2Object(pos));
    if (then != Then::Save) {
      ZypmsgRecurs w(set);
      while (w.Next()) EXPECT_FALSE(w.r_Attr().Exists(dstore::kFillOnlyAttr)) << "in memory " << w.c_name();
      pane.PageDatasetOut(pos, true);
    }
    Content c = SetContent(pane, pos);
    std::unique_ptr<ZypmsgMgr> file(ZypmsgMgr::Factory(cache, 0));
    ASSERT_TRUE(file);
    ZypmsgRecurs w(*file);
    while (w.Next()) EXPECT_FALSE(w.r_Attr().Exists(dstore::kFillOnlyAttr)) << "on disk " << w.c_name();

    struct Want {
      const wchar_t* day;
      dstore::Bar bar;
      bool shorts;
    } wants[] = {
        {L"Y2025/M12/D01", {20251201, 9, 70, 8, 10, 900}, true},
        {L"Y2025/M12/D02", {20251202, 50, 11, 8, 77, 5000}, false},
        {L"Y2025/M12/D03", {20251203, 3, 4, 2, 3.5, 30}, false},
    };
    if (then == Then::NoCacheFile) {
      wants[0].bar = {20251201, 1, 70, 0.5, 1.5, 5};  // no stored bars: the writes alone
      wants[0].shorts = false;
      wants[1].bar = {20251202, 50, 52, 49, 77, 5000};
    }
    for (const Want& want : wants) {
      SCOPED_TRACE(want.day);
      ASSERT_EQ(c.count(want.day), 1u);
      const dstore::Bar got = Decode(c[want.day]);
      EXPECT_EQ(got.date, want.bar.date);
      EXPECT_EQ(got.open, want.bar.open);
      EXPECT_EQ(got.high, want.bar.high);
      EXPECT_EQ(got.low, want.bar.low);
      EXPECT_EQ(got.close, want.bar.close);
      EXPECT_EQ(got.volume, want.bar.volume);
      EXPECT_EQ(got.hasShorts, want.shorts);
      if (want.shorts) {
        EXPECT_TRUE(got.shorts == 5000 && got.share == 120);
      }
    }
  }
}

TEST_F(BulkOHLCv, CodesMatchSetsOfEveryFolderExactlyAndTheFirstLineOfACodeWins) {
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(tmp / "N.Kelmqvs");
  QevmsgField market = MakeMarket(pane);
  QevmsgField a = MakeFolder(pane, market, L"A");
  QevmsgField b = MakeFolder(pane, a, L"B");
  QevmsgField other = MakeFolder(pane, market, L"Other");
  const std::vector<dstoretest::Day> days{dstoretest::Bar(20240102, 1, 2, 0.5, 1.5, 100)};
  QevmsgField bhp1 = MakeSet(pane, a, L"BHP", days);
  QevmsgField bhp2 = MakeSet(pane, b, L"BHP", days);
  QevmsgField rio = MakeSet(pane, other, L"Rio", days);  // the file says RIO
  ASSERT_EQ(pane.PageDatasetOut(bhp2.GetZypos(), true), 0);
  QevmsgField notASet(a.r_Desc().PushBack(L"CBA"));  // a folder-less plain node of a file code
  const fs::path file = tmp / "eod.txt";
  WriteFile(file, Line("BHP", 20240103, 40) + Line("BHP", 20240103, 99) + Line("RIO", 20240103, 70) +
                      Line("CBA", 20240103, 20));

  Run(market, pane.Store(), file, false);
  EXPECT_EQ(model->ParsedRows(), 4);
  EXPECT_EQ(model->DataSetsUpdated(), 2);
  for (QevmsgField* set : {&bhp1, &bhp2}) {
    Content c = SetContent(pane, set->GetZypos());
    ASSERT_EQ(c.count(L"Y2024/M01/D03"), 1u);
    ExpectBar(c[L"Y2024/M01/D03"], 40, "first line of BHP");
  }
  EXPECT_EQ(SetContent(pane, rio.GetZypos()).count(L"Y2024/M01/D03"), 0u);
  EXPECT_EQ(QevmsgField(a.r_Desc().SelectObject(L"CBA")).r_Desc().GetCount(), 0u);

  // Without a store the records are written all the same, and no set counts as updated.
  CZURezavParseBulkOHLCvModel m(market);
  m.Serialise();
  m.Prepare(nullptr, plat::from_utf8(file.string()), kTag);
  m.OnInitDialog();
  m.SetOverwrite(true);
  m.OnBnClickedParse();
  m.OnBnClickedSave();
  EXPECT_EQ(m.DataSetsUpdated(), 0);
  ExpectBar(SetContent(pane, bhp1.GetZypos())[L"Y2024/M01/D03"], 40, "again");

  // A damaged line keeps in the list what it gave before the fault.
  WriteFile(file, "BHP,20240104,12.x,1,1,1,1\n");
  m.OnBnClickedParse();
  EXPECT_EQ(m.ParseErrors(), 1);
  const ParseListView& list = m.List();
  ASSERT_EQ(list.GetItemCount(), 1);
  std::vector<std::wstring> cells;
  for (int c = 0; c < int(list.Columns().size()); ++c) cells.push_back(list.GetItemText(0, c));
  EXPECT_EQ(cells[0], L"BHP");
  EXPECT_NE(std::find(cells.begin(), cells.end(), L"2024"), cells.end());

  // Codes in and out of order: each is kept once, with its first line's prices.
  WriteFile(file, Line("NAB", 20240105, 30) + Line("ANZ", 20240105, 10) + Line("WBC", 20240105, 50) +
                      Line("NAB", 20240105, 31) + Line("ZZZ", 20240105, 60) + Line("ANZ", 20240105, 11) +
                      Line("AB", 20240105, 5) + Line("WBC", 20240105, 51));
  CZURezavParseBulkOHLCvModel order(market);
  order.Serialise();
  order.Prepare(nullptr, plat::from_utf8(file.string()), kTag);
  order.OnInitDialog();
  order.OnBnClickedParse();
  std::vector<std::pair<std::wstring, double>> kept;
  for (const auto& [code, row] : order.Rows()) kept.emplace_back(std::wstring(code), row.open);
  EXPECT_EQ(kept, (std::vector<std::pair<std::wstring, double>>{
                      {L"AB", 5}, {L"ANZ", 10}, {L"NAB", 30}, {L"WBC", 50}, {L"ZZZ", 60}}));
}

TEST_F(BulkOHLCv, SettingsLeftoversAndTheHeadlessEntry) {
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(tmp / "S.Kelmqvs");
  QevmsgField market = MakeMarket(pane);
  QevmsgField country = market.GetParent();
  country.r_Desc().PushBack(L"OHLCvEOD");
  country.r_Attr().DeclareItem(L"OHLCvFormats", QevmsgData(L"old"));
  QevmsgField folder = MakeFolder(pane, market, L"F");
  for (const wchar_t* n : {L"Filename", L"Format", L"OHLCvFormats"}) folder.r_Attr().DeclareItem(n, QevmsgData(L"x"));
  folder.r_Desc().PushBack(L"CZURezavParseBulkOHLCvDlg");
  QevmsgField oldBlock(market.r_Attr().DeclareItem(L"CZURezavParseBulkOHLCvDlg"));
  oldBlock.r_Attr().DeclareItem(L"Overwrite", QevmsgData(std::uint32_t(1)));
  QevmsgField set = MakeSet(pane, folder, L"BHP", {dstoretest::Bar(20240102, 1, 2, 0.5, 1.5, 100)});
  const fs::path file = tmp / "eod.txt";
  WriteFile(file, Line("BHP", 20240102, 40));

  EventLog events;
  BulkImportCounts c = CZURezavParseBulkOHLCv_Run(pane.Store(), folder, plat::from_utf8(file.string()), kTag);
  EXPECT_EQ(c.parsed, 1);
  EXPECT_EQ(c.updated, 1);
  // Overwrite came from the block's older attribute, now a descendant
  ExpectBar(SetContent(pane, set.GetZypos())[L"Y2024/M01/D02"], 40, "overwritten");
  QevmsgField block(market.r_Attr().SelectObject(L"CZURezavParseBulkOHLCvDlg"));
  EXPECT_FALSE(block.r_Attr().Exists(L"Overwrite"));
  EXPECT_EQ(QevmsgField(block.SelectObject(L"Overwrite")).c_data().c_uint(), 1u);
  EXPECT_EQ(QevmsgField(block.SelectObject(L"Filename")).c_data().c_wstr(), plat::from_utf8(file.string()));
  EXPECT_EQ(QevmsgField(block.SelectObject(L"Format")).c_data().c_wstr(), std::wstring(kTag));
  for (const wchar_t* n : {L"Filename", L"Format", L"OHLCvFormats"}) EXPECT_FALSE(folder.r_Attr().Exists(n)) << n;
  EXPECT_FALSE(folder.Exists(L"CZURezavParseBulkOHLCvDlg"));
  EXPECT_FALSE(country.r_Attr().Exists(L"OHLCvFormats"));
  EXPECT_FALSE(country.Exists(L"OHLCvEOD"));
  EXPECT_TRUE(QevmsgField(market.r_Attr().SelectObject(L"Parsers")).Exists(L"OHLCvEoD"));

  // An unknown tag writes nothing and says so.
  events.entries.clear();
  WriteFile(file, Line("BHP", 20240102, 60));
  c = CZURezavParseBulkOHLCv_Run(pane.Store(), folder, plat::from_utf8(file.string()), L"NoSuchFormat");
  EXPECT_EQ(c.updated, 0);
  EXPECT_EQ(events.Messages(Zypevent::kError), std::vector<std::wstring>{L"Unknown parsing format [NoSuchFormat]"});
  ExpectBar(SetContent(pane, set.GetZypos())[L"Y2024/M01/D02"], 40, "kept");
}

// The monitors' way in has no window to catch for it: a market whose parser settings cannot be
// read (a damaged section of its store) is reported, not thrown out of the monitor's thread.
TEST_F(BulkOHLCv, AHeadlessRunReportsUnreadableSettingsInsteadOfThrowing) {
  // the end-of-day import's way in, then the short-position import's, each over its own settings
  for (const bool shortsEntry : {false, true}) {
    SCOPED_TRACE(shortsEntry ? "short positions" : "end of day");
    const fs::path path = tmp / (shortsEntry ? "shorts.hvx" : "settings.hvx");
    {
      std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(path, 2, 2048, 0));
      QevmsgField market = s->DeclareItem(L"M");
      market.r_Attr().DeclareItem(L"$Market");
      if (shortsEntry) {
        CZURezavParseBulkShortsModel m(market);
        m.Serialise();
        m.FormatFolder().r_Desc().SetPermissions(4, 0);  // its own section, as a store may keep it
      } else {
        QevmsgField holder(market.r_Attr().DeclareItem(L"Parsers"));
        ParsingDefs4OHLCvEoD(holder, 1);
      }
      ASSERT_TRUE(s->Save());
    }
    qvstest::FlipNestedSection(path);
    std::unique_ptr<ZypmsgMgr> s(ZypmsgMgr::Factory(path, 0));
    ASSERT_TRUE(s);
    const fs::path file = tmp / "eod.txt";
    WriteFile(file, Line("BHP", 20240102, 40));
    EventLog events;
    int updated = -1;
    if (shortsEntry)
      EXPECT_NO_THROW(updated = CZURezavParseBulkShorts_Run(s.get(), s->SelectItem(L"M"), plat::from_utf8(file.string()),
                                                            L"ASIC[Post2022]-CSV"));
    else
      EXPECT_NO_THROW(updated = CZURezavParseBulkOHLCv_Run(s.get(), s->SelectItem(L"M"), plat::from_utf8(file.string()),
                                                           kTag).updated);
    EXPECT_EQ(updated, 0);
    EXPECT_FALSE(events.Messages(Zypevent::kError).empty());
    Zypevent::ClearZypevent();
  }
}

// Bulk imports in batches with a save after each, into a store with paged-out and loaded sets: the
// cache files every save writes hold the values they held when every cache was read whole before
// it was written (digests of what the files read as, every node's name, record and attributes),
// and the bytes pinned since a loaded set's save adds only what changed. Batches cross a month and
// a year, add days before the stored ones, fill and overwrite.
TEST_F(BulkOHLCv, SavesBetweenBatchesWriteTheCacheBytesTheyAlwaysWrote) {
  const fs::path dir = tmp / "D.Kelmqvs";
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(dir);
  qvs::GeneratorOptions o;
  o.countries = 1;
  o.marketsPerCountry = 1;
  o.folderDepth = 2;
  o.sets = 24;
  o.years = 0;
  o.months = 2;  // November and December 2025
  o.flushedShare = 0.5;
  o.shortsShare = 0.3;
  o.otherSets = false;
  qvs::GeneratedStore made = qvs::GenerateQVStore(pane, o);
  pane.SaveAttachmentMgr();
  QevmsgField market = MarketOf(pane, made.sets[0]);

  // FNV-1a over every cache file's name and bytes, in name order
  auto digest = [&] {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".KelmOHLCvs") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](const std::string& bytes) {
      for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    };
    for (const fs::path& f : files) {
      mix(f.lexically_relative(dir).string());
      std::ifstream in(f, std::ios::binary);
      std::string bytes(std::istreambuf_iterator<char>(in), {});
      // each save's record carries the time it was written (and its checksum over it): left out
      for (std::uint64_t at = 16, end = 0; at + 64 <= bytes.size() && bytes.compare(at, 8, "HVXSAVE\x1A") == 0; at = end) {
        std::memcpy(&end, bytes.data() + at + 16, 8);
        std::memset(bytes.data() + at + 32, 0, 8);
        std::memset(bytes.data() + at + 60, 0, 4);
        if (end <= at) break;
      }
      mix(bytes);
    }
    return h;
  };
  struct Batch {
    std::vector<int> dates;
    bool overwrite;
  };
  const Batch batches[] = {{{20251229, 20251230, 20251231}, false},
                           {{20260102, 20260105, 20260106}, false},
                           {{20260106, 20260107, 20260201}, true},
                           {{20251015, 20260202}, false}};
  // the same over what each cache file reads as, in name order
  auto values = [&] {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && e.path().extension() == ".KelmOHLCvs") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, std::size_t size) {
      for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    for (const fs::path& f : files) {
      std::unique_ptr<ZypmsgMgr> c(ZypmsgMgr::Factory(f, 0));
      if (!c) return std::uint64_t{0};
      std::vector<std::pair<QevmsgField, int>> work{{QevmsgField(*c), 0}};
      while (!work.empty()) {
        auto [node, depth] = work.back();
        work.pop_back();
        const std::wstring name = node.c_name();
        const QevmsgData v = node.c_data();
        const std::uint8_t type = v.c_type();
        mix(&depth, sizeof depth);
        mix(name.data(), name.size() * sizeof(wchar_t));
        mix(&type, 1);
        mix(v.data(), v.c_size());
        for (const QevmsgList* list :
             {static_cast<const QevmsgList*>(&node.r_Desc()), static_cast<const QevmsgList*>(&node.r_Attr())})
          for (std::uint32_t i = list->GetCount(); i-- > 0;)
            work.emplace_back(list->GetAt(i), depth * 2 + 1 + (list == &node.r_Attr()));
      }
    }
    return h;
  };
  std::vector<std::uint64_t> got, read;
  int n = 0;
  for (const Batch& b : batches) {
    for (int date : b.dates) {
      std::string text;
      for (int i = 0; i < o.sets; ++i) text += Line("S" + std::to_string(i), date, 50 + i + (n++ % 7));
      const fs::path file = tmp / "eod.txt";
      WriteFile(file, text);
      Run(market, pane.Store(), file, b.overwrite);
      ASSERT_EQ(model->DataSetsUpdated(), o.sets);
    }
    pane.SaveAttachmentMgr();
    got.push_back(digest());
    read.push_back(values());
  }
  // what the files read as, unchanged since the values were first pinned
  EXPECT_EQ(read, (std::vector<std::uint64_t>{0xfb195ae488c961d1ull, 0xed04d9f20e250b89ull, 0x670534e68141c69eull,
                                               0xb6d89eba932b55aaull}));
  // the last year and its months keep their bars in sections of their own, a day none, the year
  // before keeps its months' sections until the file is written whole, and a save adds what
  // changed at the file's end with the table's changes (the earlier digests were of whole
  // rewrites, then of
  // every day in a section, then the last two 0x2966b9327cbd9f15 and 0x279ed26cb2e15376 while a
  // loaded set's changed year was added whole, then 0x1a618bdad333071e, 0xc6cd2db86f7c4d90 and
  // 0xb4256a165f3aa836 while the year before was folded by the new year's first save and every
  // save added the whole table, then 0x26d85ca26269cc3d, 0xb226181adf333ce0 and 0x1ebdfc2949b81250
  // while it was folded on the set's own day of the new year's first 32, then 0x7f778bd3d83dd2f5,
  // 0x9d80d87431063e8d, 0xa9960428f9875490 and 0x184246379993e39d before every save began with a
  // record of its own)
  EXPECT_EQ(got, (std::vector<std::uint64_t>{0xe1cab4c56203e388ull, 0x7da9aedbc31fbf83ull, 0x5e2d0ae33eb684aeull,
                                              0xdec6252034ed3a02ull}));
}

// A save killed at random points after a bulk import leaves every set whole: as before the import
// or with its bar.
TEST_F(BulkOHLCv, KilledSaveAfterAnImportLeavesEverySetWhole) {
  const fs::path dir = tmp / "K.Kelmqvs";
  QVStoreCore& pane = NewPane();
  pane.NewQVStoreMgr(dir);
  qvs::GeneratorOptions o;
  o.countries = 1;
  o.marketsPerCountry = 1;
  o.sets = 100;
  o.years = 0;
  o.months = 1;
  o.flushedShare = 0.5;
  o.otherSets = false;
  qvs::GeneratedStore made = qvs::GenerateQVStore(pane, o);
  pane.SaveAttachmentMgr();
  std::vector<Content> before;
  for (std::uint64_t pos : made.sets) before.push_back(SetContent(pane, pos));
  QevmsgField market = MarketOf(pane, made.sets[0]);

  std::mt19937 rng(3);
  long whole = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::string text;
    for (int i = 0; i < o.sets; ++i) text += Line("S" + std::to_string(i), 20260105 + round, 300 + round);
    const fs::path file = tmp / "eod.txt";
    WriteFile(file, text);
    // loaded sets stay in memory, modified: the store's save writes them
    Run(market, pane.Store(), file, true);
    ASSERT_EQ(model->DataSetsUpdated(), o.sets);
    auto t0 = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
      try {
        pane.SaveAttachmentMgr();
      } catch (Zypevent*) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    if (round > 0) {
      const long wait = long(rng() % unsigned(whole + 1));
      timespec ts{wait / 1000000, (wait % 1000000) * 1000};
      ::nanosleep(&ts, nullptr);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (round == 0) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      whole = long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
    }

    std::unique_ptr<ZypmsgMgr> root(ZypmsgMgr::Factory(dir / "Kelmqvs.Kelmroot", 0));
    ASSERT_TRUE(root) << "the root file is whole";
    for (std::size_t i = 0; i < made.sets.size(); ++i) {
      QevmsgField set(pane.Store()->Zypos2Object(made.sets[i]));
      std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(*pane.GetItemDiskPath(set), 0));
      ASSERT_TRUE(cache) << i;
      QevmsgField croot;
      croot.Seat(*cache);
      Content c = ReadContent(croot);
      // every earlier day as generated; the import days present are whole bars
      for (auto& [k, v] : before[i]) ASSERT_EQ(c[k], v) << i;
      for (auto& [k, v] : c)
        if (!before[i].count(k) && k.size() == 13) {
          dstore::Bar b = Decode(v);
          ASSERT_TRUE(b.close > 300 && b.close < 400) << i;
        }
    }
  }
}

}  // namespace

// The rows of a parse against an ordered map that keeps the first row of a code (what each line's
// search into the rows gave): codes that pack into a number and codes that do not (long, wide
// characters, empty, case, prefixes of each other), rows added over several parses.
TEST(BulkOHLCvRows, CodeOrderAndTheFirstRowOfEachCode) {
  std::mt19937 rng(127);
  const std::vector<std::wstring> pieces = {L"",  L"A",  L"a",  L"B",  L"AB", L"S1", L"S10", L"S2", L"\u00ff", L"\u0100",
                                            L"\u20ac", L"\x01", L"ABCDEFGH", L"ABCDEFGHI", L"Z"};
  const std::wstring letters = L"AB\u00ff\x01";
  auto code = [&](int parts) {
    std::wstring c;
    if (parts == 0)  // up to eight characters of four: packed codes, many alike up to their last
      for (int k = int(rng() % 9); k > 0; --k) c += letters[rng() % letters.size()];
    for (int k = 0; k < parts; ++k) c += pieces[rng() % pieces.size()];
    return c;
  };
  struct Case {
    int batches, rows, parts;
  };
  // one piece a code packs unless a wide or long one comes up; three pieces seldom pack
  for (const Case& c : {Case{1, 0, 1}, Case{1, 1, 1}, Case{1, 40, 1}, Case{1, 400, 3}, Case{3, 60, 1}, Case{3, 300, 2},
                        Case{1, 3000, 0}, Case{2, 500, 0}})
    for (int round = 0; round < 20; ++round) {
      BulkOHLCvRows rows;
      std::map<std::wstring, BulkOHLCvRow> want;
      int line = 0;
      for (int b = 0; b < c.batches; ++b) {
        for (int r = 0; r < c.rows; ++r, ++line) {
          // codes that pack, now and then, in a batch of those that do not
          const std::wstring text = rng() % 4 || c.parts == 0 ? code(c.parts) : code(1);
          BulkOHLCvRow row;
          row.open = line;
          row.date = b;
          rows.Add(text, row);
          want.emplace(text, row);
        }
        rows.Finish();
        std::vector<std::pair<std::wstring, double>> got, expected;
        for (const auto& [k, row] : rows) got.emplace_back(std::wstring(k), row.open);
        for (const auto& [k, row] : want) expected.emplace_back(k, row.open);
        ASSERT_EQ(got, expected) << "batch " << b;
        for (const auto& [k, row] : want) {
          auto at = rows.find(k);
          ASSERT_NE(at, rows.end());
          EXPECT_EQ(at->second.open, row.open);
        }
      }
      for (const std::wstring& absent : {std::wstring(L"S3"), std::wstring(L"s1"), std::wstring(L"ABCDEFG")})
        EXPECT_EQ(rows.count(absent), want.count(absent));
    }
}
