// The bulk short-position import: both report layouts, the save into existing day records of
// paged-out sets, and the reports it refuses.
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cmath>
#include <functional>

#include "dialogs/bulk/bulkshorts.h"
#include "dialogs/bulk/tests/bulktest.h"
#include "platform/oledate.h"
#include "platform/paths.h"

namespace {

using namespace bulktest;
using qvstest::StoreTest;

std::string Utf16LE(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

class BulkShorts : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    QVStoreCore& pane = NewPane();
    pane.NewQVStoreMgr(tmp / "S.Kelmqvs");
    p = &pane;
    market.Seat(MakeMarket(pane));
    QevmsgField folder = MakeFolder(pane, market, L"F");
    const std::vector<dstoretest::Day> days{dstoretest::Bar(20240103, 9, 11, 8, 10, 900),
                                            dstoretest::Bar(20240104, 9, 11, 8, 10, 900)};
    for (const wchar_t* code : {L"BHP", L"CBA", L"NAB"}) sets[code] = MakeSet(pane, folder, code, days).GetZypos();
    sets[L"RIO"] = MakeSet(pane, market, L"RIO", {days[0]}).GetZypos();  // no 4 January
    sets[L"WBC"] = MakeSet(pane, market, L"WBC", {dstoretest::BarShorts(20240103, 9, 11, 8, 10, 900, 999, 9)}).GetZypos();
    for (auto& [code, pos] : sets) ASSERT_EQ(pane.PageDatasetOut(pos, true), 0);
  }
  int Run(const std::string& bytes, const wchar_t* format, bool overwrite, int level = DRL_DAILY) {
    const fs::path file = tmp / "report.csv";
    WriteFile(file, bytes);
    if (afterWrite) afterWrite();
    model = std::make_unique<CZURezavParseBulkShortsModel>(market);
    model->Serialise();
    model->Prepare(p->Store(), plat::from_utf8(file.string()), format);
    model->OnInitDialog();
    model->SetOverwrite(overwrite);
    model->OnBnClickedRadio(level);
    model->OnBnClickedParse();
    if (!model->Rows().empty()) model->OnBnClickedSave();
    return model->DataSetsUpdated();
  }
  // Short positions and percentage of a day (or month) record; -1 when the record has none.
  std::pair<double, int> Shorts(const wchar_t* code, const wchar_t* node) {
    Content c = SetContent(*p, sets[code]);
    if (!c.count(node)) return {-2, -2};
    dstore::Bar b = Decode(c[node]);
    return b.hasShorts ? std::pair<double, int>{b.shorts, b.share} : std::pair<double, int>{-1, -1};
  }
  static DATE Ole(int y, int m, int d) {
    double out = 0;
    plat::ole_from_parts(y, m, d, 0, 0, 0, out);
    return out;
  }

  QVStoreCore* p = nullptr;
  QevmsgField market;
  std::map<std::wstring, std::uint64_t> sets;
  std::unique_ptr<CZURezavParseBulkShortsModel> model;
  std::function<void()> afterWrite;  // runs once the report is written
};

const char* const kOlder =
    "Trade Date\r\n"
    "\t\t03/01/2024\t\t04/01/2024\t\r\n"
    "\t\tReported Short Positions\t%\tReported Short Positions\t%\r\n"
    "Product\tProduct Code\r\n"
    "BHP GROUP\tBHP\t1234567\t0,96\t2000000\t4,57\r\n"
    "RIO TINTO\tRIO\t500\t\t600\t1,5\r\n"
    "NAB BANK\tNAB\t0\t0,5\t700\t0,07\r\n";

TEST_F(BulkShorts, OlderLayoutInUtf16WithTabsAndDecimalCommas) {
  EXPECT_EQ(Run(Utf16LE(kOlder), L"ASIC[Pre2022]-CSV", true), 2);
  EXPECT_EQ(model->Dates(), (std::vector<DATE>{0, 0, Ole(2024, 1, 3), Ole(2024, 1, 4)}));
  ASSERT_EQ(model->List().Columns().size(), 4u);
  EXPECT_EQ(model->List().Columns()[3].title, L"2024-01-04");
  EXPECT_EQ(model->List().GetItemText(0, 3), L"2000000-4.570");
  // a pair with one value fails RIO's row, its cells cleared
  EXPECT_EQ(model->Rows().count(L"RIO"), 0u);
  EXPECT_EQ(model->List().GetItemText(1, 1), L"");
  // 0.96 % is 96 and 4.57 % is 457
  EXPECT_EQ(Shorts(L"BHP", L"Y2024/M01/D03"), (std::pair<double, int>{1234567, 96}));
  EXPECT_EQ(Shorts(L"BHP", L"Y2024/M01/D04"), (std::pair<double, int>{2000000, 457}));
  // a zero shares figure writes nothing; the record is grown all the same
  EXPECT_EQ(Shorts(L"NAB", L"Y2024/M01/D03"), (std::pair<double, int>{0, 0}));
  EXPECT_EQ(Shorts(L"NAB", L"Y2024/M01/D04"), (std::pair<double, int>{700, 7}));
  EXPECT_EQ(Shorts(L"RIO", L"Y2024/M01/D03"), (std::pair<double, int>{-1, -1}));
  EXPECT_EQ(model->Progress(), L"Progress:NAB=2 (Completed)");
  QevmsgField bhp(p->Store()->Zypos2Object(sets[L"BHP"]));
  EXPECT_TRUE(bhp.r_Attr().Exists(L"$SHORTS"));
  EXPECT_TRUE(IsPagedOut(*p, sets[L"BHP"]));
}

TEST_F(BulkShorts, NewerLayoutPairsDashesAndAFaultInsideALine) {
  const std::string report =
      ",Trade Date,4/01/2024,4/01/2024,3/01/2024,3/01/2024\n"
      "Product,Product Code,Reported Short Positions,%,Reported Short Positions,%\n"
      "BHP GROUP,BHP,100,0.5,-,-\n"
      "CBA BANK,CBA,200,-,300,1.25\n"
      "NAB BANK,NAB,400,0.4,abc,1\n"
      "RIO TINTO,RIO,10,0.1,20,0.2\n"
      "WESTPAC,WBC,-,-,50,0.9\n";
  EventLog events;
  EXPECT_EQ(Run(report, L"ASIC[Post2022]-CSV", false), 5);
  EXPECT_EQ(model->Dates(), (std::vector<DATE>{0, 0, Ole(2024, 1, 4), Ole(2024, 1, 3)}));
  ASSERT_EQ(events.Messages(Zypevent::kError).size(), 1u);
  EXPECT_EQ(events.entries[0].module, L"CZURezavParseBulkShortsDlg::ParseFormat2");
  EXPECT_EQ(events.entries[0].advice, std::vector<std::wstring>{L"Stock code=[NAB] column=3"});
  struct Want {
    const wchar_t *code, *node;
    double shorts;
    int share;
  } wants[] = {
      {L"BHP", L"Y2024/M01/D04", 100, 50},  {L"BHP", L"Y2024/M01/D03", 0, 0},  // "-,-" leaves the day
      {L"CBA", L"Y2024/M01/D04", 200, 0},   {L"CBA", L"Y2024/M01/D03", 300, 125},
      {L"NAB", L"Y2024/M01/D04", 400, 40},  {L"NAB", L"Y2024/M01/D03", 0, 0},  // the pairs read stay
      {L"RIO", L"Y2024/M01/D03", 20, 20},   {L"WBC", L"Y2024/M01/D03", 999, 9},  // Overwrite off keeps
  };
  for (const Want& w : wants)
    EXPECT_EQ(Shorts(w.code, w.node), (std::pair<double, int>{w.shorts, w.share})) << plat::to_utf8(w.code);
  // RIO has no 4 January: nothing is made for it
  EXPECT_EQ(SetContent(*p, sets[L"RIO"]).count(L"Y2024/M01/D04"), 0u);

  // Overwrite on replaces; at the Monthly level the last date read wins, and off the first
  EXPECT_EQ(Run(report, L"ASIC[Post2022]-CSV", true), 5);
  EXPECT_EQ(Shorts(L"WBC", L"Y2024/M01/D03"), (std::pair<double, int>{50, 90}));
  Run(report, L"ASIC[Post2022]-CSV", false, DRL_MONTHLY);
  EXPECT_EQ(Shorts(L"CBA", L"Y2024/M01"), (std::pair<double, int>{200, 0}));
  Run(report, L"ASIC[Post2022]-CSV", true, DRL_MONTHLY);
  EXPECT_EQ(Shorts(L"CBA", L"Y2024/M01"), (std::pair<double, int>{300, 125}));
}

// Descriptions and codes are read as the template parser reads "%T": a quoted description keeps
// its comma, trailing blanks go, and text too long for its 128-character field refuses the line
// ("Attempted buffer overrun") instead of keeping a cut code. Percentages are rounded: 0.29, 0.57
// and 2.01 times 100 fall just below 29, 57 and 201 in binary.
TEST_F(BulkShorts, QuotedAndOverlongTextAndRoundedPercentages) {
  const std::string fits(127, 'E'), overlong(128, 'D');
  const std::string report =
      ",Trade Date,3/01/2024,3/01/2024\n"
      "Product,Product Code,Reported Short Positions,%\n"
      "\"WESFARMERS LIMITED, ORDINARY\",BHP,100,0.29\n"
      "\"NATIONAL AUSTRALIA BANK  \",\"NAB\",200,0.57\n"
      "CBA BANK   ,CBA   ,300,2.01\n" +
      overlong + ",RIO,10,0.1\n" +
      "RIO TINTO," + overlong + ",10,0.1\n" + fits + ",WBC,50,0.9\n";
  EventLog events;
  EXPECT_EQ(Run(report, L"ASIC[Post2022]-CSV", true), 4);
  std::vector<std::wstring> codes;
  for (const auto& [code, row] : model->Rows()) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<std::wstring>{L"BHP", L"CBA", L"NAB", L"WBC"}));
  EXPECT_EQ(model->Rows().at(L"BHP").description, L"WESFARMERS LIMITED, ORDINARY");
  EXPECT_EQ(model->Rows().at(L"NAB").description, L"NATIONAL AUSTRALIA BANK");
  EXPECT_EQ(model->Rows().at(L"CBA").description, L"CBA BANK");
  EXPECT_EQ(model->List().GetItemText(0, 0), L"WESFARMERS LIMITED, ORDINARY");
  EXPECT_EQ(model->List().GetItemText(0, 2), L"100-0.290");
  EXPECT_EQ(events.Messages(Zypevent::kError),
            (std::vector<std::wstring>(2, L"Attempted buffer overrun (<128 chars)")));
  EXPECT_EQ(Shorts(L"BHP", L"Y2024/M01/D03"), (std::pair<double, int>{100, 29}));
  EXPECT_EQ(Shorts(L"NAB", L"Y2024/M01/D03"), (std::pair<double, int>{200, 57}));
  EXPECT_EQ(Shorts(L"CBA", L"Y2024/M01/D03"), (std::pair<double, int>{300, 201}));
  EXPECT_EQ(Shorts(L"RIO", L"Y2024/M01/D03"), (std::pair<double, int>{-1, -1})) << "an overlong line writes nothing";
  EXPECT_EQ(Shorts(L"WBC", L"Y2024/M01/D03"), (std::pair<double, int>{50, 90}));
}

// The store file's part of an import (each matched set's "$SHORTS", the settings) is made whole
// before any cache is written: a full disk that stops the import at its first set leaves it all
// made, the bars in memory and every cache as it was. A process ended after the caches were written
// and before the store file was saved leaves "$SHORTS" in the caches only: the store takes it back
// from there.
TEST_F(BulkShorts, TheStoreFilesPartIsWholeOnAFullDiskAndFollowsTheCachesAfterAKill) {
  p->SaveAttachmentMgr();
  auto caches = [&] {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(tmp / "S.Kelmqvs"))
      if (e.is_regular_file() && e.path().extension() == ".KelmOHLCvs") out[e.path().string()] = qvstest::ReadAll(e.path());
    return out;
  };
  const auto before = caches();
  auto marked = [&](const wchar_t* code) {
    return p->Store()->Zypos2Object(sets[code]).IsField() &&
           QevmsgField(p->Store()->Zypos2Object(sets[code])).r_Attr().Exists(L"$SHORTS");
  };
  const pid_t child = ::fork();
  if (child == 0) {
    afterWrite = [] {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit tiny{64, RLIM_INFINITY};  // no cache fits
      ::setrlimit(RLIMIT_FSIZE, &tiny);
    };
    {
      EventLog quiet;
      Run(kOlder, L"ASIC[Pre2022]-CSV", true);
    }
    int code = 0;
    if (!marked(L"BHP") || !marked(L"NAB")) code = 10;
    else if (marked(L"CBA") || marked(L"WBC") || marked(L"RIO")) code = 11;  // RIO's line is refused
    else if (QevmsgField(model->SettingsBlock().SelectObject(L"Filename")).c_data().IsNull()) code = 12;
    else if (caches() != before) code = 13;
    else if (!(p->Store()->PageState(p->Store()->Zypos2Object(sets[L"BHP"]), 0, 0) & kZypPageModified)) code = 14;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 a matched set unmarked, 11 another set marked, 12 settings unwritten, "
                                       "13 a cache changed, 14 the first set's bars not held";

  // the caches written, the store file not: as a process killed before its save leaves them
  EXPECT_EQ(Run(kOlder, L"ASIC[Pre2022]-CSV", true), 2);
  const fs::path dir = tmp / "S.Kelmqvs";
  p->CloseStore(false);
  QVStoreCore& again = NewPane();
  again.OpenQVStoreMgr(dir);
  p = &again;
  for (const wchar_t* code : {L"BHP", L"NAB"}) {
    ASSERT_TRUE(p->Store()->Zypos2Object(sets[code]).IsField());
    EXPECT_FALSE(marked(code)) << "the store file was not saved";
  }
  // met by a page-in, or by a day written behind the paged-out set (which rewrites the cache's
  // attributes from the set's)
  ASSERT_EQ(p->Store()->PageIn(sets[L"BHP"]), 0);
  EXPECT_TRUE(marked(L"BHP"));
  QevmsgField nab(p->Store()->Zypos2Object(sets[L"NAB"]));
  dstoretest::AddDay(nab, dstoretest::Bar(20240105, 9, 11, 8, 10, 900));
  p->Store()->PageState(nab, kZypPageModified, 0);
  ASSERT_EQ(p->PageDatasetOut(sets[L"NAB"], true), 0);
  EXPECT_TRUE(marked(L"NAB"));
  {
    std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(*p->GetItemDiskPath(nab), 0));
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->r_Attr().Exists(L"$SHORTS"));
  }
  EXPECT_EQ(Shorts(L"BHP", L"Y2024/M01/D04"), (std::pair<double, int>{2000000, 457}));
  p->SaveAttachmentMgr();
  std::unique_ptr<ZypmsgMgr> root(ZypmsgMgr::Factory(p->RootFile(), 0));
  ASSERT_TRUE(root);
  for (const wchar_t* code : {L"BHP", L"NAB"}) {
    QevmsgField saved(root->Zypos2Object(sets[code]));
    ASSERT_TRUE(saved.IsField());
    EXPECT_TRUE(saved.r_Attr().Exists(L"$SHORTS")) << qvstest::S(code);
  }
}

// A full disk fails every set's cache alike: the import still updates every set, names every one
// not written, keeps each modified in memory, and the store's next save writes them all.
TEST_F(BulkShorts, AFullDiskNamesEverySetNotWrittenAndTheNextSaveWritesThemAll) {
  p->SaveAttachmentMgr();
  afterWrite = [] {
    plat::set_write_hook([](int, const void*, std::size_t) -> long {
      errno = ENOSPC;
      return -1;
    });
  };
  EventLog log;
  Run(kOlder, L"ASIC[Pre2022]-CSV", true);
  plat::set_write_hook({});
  std::wstring all;
  for (const std::wstring& t : log.Messages(Zypevent::kError)) all += t + L"\n";
  EXPECT_EQ(all, L"2 data set(s) not written: BHP, NAB\n");
  for (const wchar_t* code : {L"BHP", L"NAB"}) {
    SCOPED_TRACE(qvstest::S(code));
    EXPECT_TRUE(p->Store()->PageState(p->Store()->Zypos2Object(sets[code]), 0, 0) & kZypPageModified);
  }
  EXPECT_EQ(Shorts(L"NAB", L"Y2024/M01/D04"), (std::pair<double, int>{700, 7})) << "held in memory";
  p->SaveAttachmentMgr();
  for (const wchar_t* code : {L"BHP", L"NAB"}) {
    SCOPED_TRACE(qvstest::S(code));
    EXPECT_FALSE(p->Store()->PageState(p->Store()->Zypos2Object(sets[code]), 0, 0) & kZypPageModified);
    std::unique_ptr<ZypmsgMgr> cache(ZypmsgMgr::Factory(*p->GetItemDiskPath(QevmsgField(p->Store()->Zypos2Object(sets[code]))), 0));
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->r_Attr().Exists(L"$SHORTS"));
  }
  p->PageDatasetOut(sets[L"NAB"], true);
  EXPECT_EQ(Shorts(L"NAB", L"Y2024/M01/D04"), (std::pair<double, int>{700, 7})) << "read back from its cache";
  EXPECT_EQ(Shorts(L"BHP", L"Y2024/M01/D04"), (std::pair<double, int>{2000000, 457}));
}

TEST_F(BulkShorts, RefusedReportsWriteNothing) {
  p->SaveAttachmentMgr();
  auto files = [&] {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(tmp / "S.Kelmqvs"))
      if (e.is_regular_file() && e.path().extension() == ".KelmOHLCvs") out[e.path().string()] = qvstest::ReadAll(e.path());
    return out;
  };
  const auto before = files();
  ASSERT_EQ(before.size(), 5u);
  std::string wide = ",Trade Date";
  for (int i = 0; i < 2500; ++i) {
    const std::string d = std::to_string(1 + i % 28) + "/" + std::to_string(1 + i / 28 % 12) + "/" + std::to_string(2000 + i / 336);
    wide += "," + d + "," + d;
  }
  std::string line = "BHP GROUP,BHP";
  for (int i = 0; i < 2500; ++i) line += ",10,0.1";
  struct Case {
    std::string report;
    const wchar_t* format;
    const wchar_t* message;
  } cases[] = {
      {wide + "\nheadings\n" + line + "\n", L"ASIC[Post2022]-CSV", L"Report holds more than 2000 dates"},
      {",Trade Date,30/02/2024,30/02/2024\nh\nBHP GROUP,BHP,10,0.1\n", L"ASIC[Post2022]-CSV",
       L"Report date in column 2 is not a calendar date"},
      {"x\n,,03/01/2024,,2024-13-01\nh\nh\nBHP GROUP,BHP,10,0.1,10,0.1\n", L"ASIC[Pre2022]-CSV",
       L"Report date in column 3 is not a calendar date"},
      {",Trade Date,3/01/2024,3/01/2024\n", L"ASIC[Post2022]-CSV", L"Header line 2 missing"},
  };
  for (const Case& c : cases) {
    EventLog events;
    EXPECT_EQ(Run(c.report, c.format, true), 0);
    EXPECT_TRUE(model->Rows().empty());
    EXPECT_EQ(events.Messages(Zypevent::kError), std::vector<std::wstring>{c.message});
  }
  p->SaveAttachmentMgr();
  EXPECT_EQ(files(), before);
}

}  // namespace
